// Damaged and hostile files give a defined error, never a crash, hang or huge
// allocation.
#include "platform/storage/compound_file.h"

#include "platform/storage/cfb_file.h"
#include "platform/storage/storage_test_util.h"

#include <gtest/gtest.h>

#include <functional>

using namespace storage_test;

namespace {

// A small version-3 file and accessors to its structures.
struct Image {
    std::vector<uint8_t> b;

    Image()
    {
        auto bytes = CreateILockBytesOnMemory(nullptr, 0);
        StoragePtr root;
        EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | kRW, nullptr, root), S_OK);
        PutStream(*root, L"Big", Pattern(5000, 1));
        PutStream(*root, L"Small", Pattern(200, 2));
        PutStream(*root, L"Tiny", Pattern(10, 3));
        StoragePtr sub;
        EXPECT_EQ(root->CreateStorage(L"Sub", kRW, sub), S_OK);
        PutStream(*sub, L"X", Pattern(6000, 4));
        sub.reset();
        root.reset();
        b = bytes->CopyBytes();
    }
    uint32_t U32(size_t off) const { return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24; }
    void Set32(size_t off, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[off + i] = uint8_t(v >> (8 * i));
    }
    size_t SectorOffset(uint32_t s) const { return 512 + size_t(s) * 512; }
    size_t FatEntry(uint32_t s) const { return SectorOffset(U32(76 + 4 * (s / 128))) + 4 * (s % 128); }
    uint32_t Next(uint32_t s) const { return U32(FatEntry(s)); }
    size_t MiniFatEntry(uint32_t m) const { return SectorOffset(U32(60)) + 4 * m; }
    // Offset of the directory entry with that name (id 0 is the root).
    size_t Entry(const std::u16string& name, uint32_t* id = nullptr) const
    {
        uint32_t n = 0;
        for (uint32_t s = U32(48); s != cfb::kEndOfChain; s = Next(s)) {
            for (uint32_t i = 0; i < 4; ++i, ++n) {
                size_t e = SectorOffset(s) + i * 128;
                std::u16string entryName;
                for (size_t k = 0; k + 2 < b[e + 64]; k += 2)
                    entryName.push_back(char16_t(b[e + k] | b[e + k + 1] << 8));
                if (entryName == name) {
                    if (id)
                        *id = n;
                    return e;
                }
            }
        }
        ADD_FAILURE() << "no entry";
        return 0;
    }
};

// Opens the bytes and reads everything in them; the first failure's code.
HRESULT OpenAndWalk(const std::vector<uint8_t>& bytes)
{
    StoragePtr root;
    HRESULT hr = StgOpenStorageOnILockBytes(CreateILockBytesOnMemory(bytes.data(), bytes.size()),
                                            STGM_TRANSACTED | kRW, root);
    if (FAILED(hr))
        return hr;
    std::function<HRESULT(IStorage&)> walk = [&](IStorage& stg) -> HRESULT {
        std::vector<STATSTG> list;
        HRESULT r = stg.EnumElements(list);
        for (auto& e : list) {
            if (FAILED(r))
                break;
            if (e.type == STGTY_STORAGE) {
                StoragePtr sub;
                if (SUCCEEDED(r = stg.OpenStorage(e.pwcsName, kRO, sub)))
                    r = walk(*sub);
            } else {
                GetStream(stg, e.pwcsName, &r);
            }
        }
        return r;
    };
    return walk(*root);
}

StoragePtr OpenRoot(const LockBytesPtr& lb)
{
    StoragePtr root;
    EXPECT_EQ(StgOpenStorageOnILockBytes(lb, kRO, root), S_OK);
    return root;
}

} // namespace

TEST(CompoundFileDamage, StructuralDamageIsReportedAsCorrupt)
{
    ASSERT_EQ(OpenAndWalk(Image().b), S_OK);
    struct Case {
        const char* what;
        std::function<void(Image&)> damage;
        HRESULT expect;
    } cases[] = {
        {"signature", [](Image& m) { m.b[0] = 0; }, STG_E_FILEALREADYEXISTS},
        {"byte order", [](Image& m) { m.b[28] = 0; }, STG_E_INVALIDHEADER},
        {"version 5", [](Image& m) { m.b[26] = 5; }, STG_E_INVALIDHEADER},
        {"sector shift of version 4 in version 3", [](Image& m) { m.b[30] = 12; }, STG_E_INVALIDHEADER},
        {"huge FAT sector count", [](Image& m) { m.Set32(44, 0x7FFFFFFF); }, STG_E_DOCFILECORRUPT},
        {"FAT sector out of range", [](Image& m) { m.Set32(76, 0x00FFFFFF); }, STG_E_DOCFILECORRUPT},
        {"DIFAT chain looping on itself", [](Image& m) {
             m.Set32(44, 200);
             m.Set32(68, 0);
             m.Set32(72, 1);
         }, STG_E_DOCFILECORRUPT},
        {"directory chain cycle", [](Image& m) {
             uint32_t s = m.U32(48);
             while (m.Next(s) != cfb::kEndOfChain)
                 s = m.Next(s);
             m.Set32(m.FatEntry(s), m.U32(48));
         }, STG_E_DOCFILECORRUPT},
        {"directory start out of range", [](Image& m) { m.Set32(48, 0xFFFFFF00); }, STG_E_DOCFILECORRUPT},
        {"stream chain cycle", [](Image& m) {
             uint32_t start = m.U32(m.Entry(u"Big") + 116);
             m.Set32(m.FatEntry(m.Next(start)), start);
         }, STG_E_DOCFILECORRUPT},
        {"stream chain ends early", [](Image& m) {
             uint32_t start = m.U32(m.Entry(u"Big") + 116);
             m.Set32(m.FatEntry(start), cfb::kEndOfChain);
         }, STG_E_DOCFILECORRUPT},
        {"two streams share sectors", [](Image& m) {
             m.Set32(m.Entry(u"X") + 116, m.U32(m.Entry(u"Big") + 116));
         }, STG_E_DOCFILECORRUPT},
        {"stream start out of range", [](Image& m) { m.Set32(m.Entry(u"Big") + 116, 0x00FFFFFF); }, STG_E_DOCFILECORRUPT},
        {"stream size beyond the file", [](Image& m) { m.Set32(m.Entry(u"Big") + 120, 0x7FFFFFF0); }, STG_E_DOCFILECORRUPT},
        {"mini chain cycle", [](Image& m) {
             uint32_t start = m.U32(m.Entry(u"Small") + 116);
             m.Set32(m.MiniFatEntry(start + 1), start);
         }, STG_E_DOCFILECORRUPT},
        {"mini sector beyond the mini stream", [](Image& m) { m.Set32(m.Entry(u"Small") + 116, 100000); }, STG_E_DOCFILECORRUPT},
        {"mini stream size beyond the file", [](Image& m) { m.Set32(m.Entry(u"Root Entry") + 120, 0x7FFFFFC0); }, STG_E_DOCFILECORRUPT},
        {"sibling points at itself", [](Image& m) {
             uint32_t id;
             size_t e = m.Entry(u"Small", &id);
             m.Set32(e + 68, id);
         }, STG_E_DOCFILECORRUPT},
        {"child points back at the root entry", [](Image& m) { m.Set32(m.Entry(u"Sub") + 76, 0); }, STG_E_DOCFILECORRUPT},
        {"sibling id out of range", [](Image& m) { m.Set32(m.Entry(u"Tiny") + 72, 5000); }, STG_E_DOCFILECORRUPT},
        {"first entry is not the root", [](Image& m) { m.b[m.Entry(u"Root Entry") + 66] = 1; }, STG_E_DOCFILECORRUPT},
        {"unused entry in the tree", [](Image& m) { m.b[m.Entry(u"Tiny") + 66] = 0; }, STG_E_DOCFILECORRUPT},
        {"empty name", [](Image& m) { m.b[m.Entry(u"Tiny") + 64] = 2; }, STG_E_DOCFILECORRUPT},
        {"name length beyond the field", [](Image& m) { m.b[m.Entry(u"Tiny") + 64] = 200; }, STG_E_DOCFILECORRUPT},
        {"two elements of one name", [](Image& m) {
             size_t e = m.Entry(u"Tiny");
             std::memcpy(&m.b[e], u"BIG", 6);
             m.b[e + 64] = 8;
         }, STG_E_DOCFILECORRUPT},
    };
    for (auto& c : cases) {
        Image m;
        c.damage(m);
        EXPECT_EQ(OpenAndWalk(m.b), c.expect) << c.what;
    }
}

TEST(CompoundFileDamage, TruncatedFilesFailCleanly)
{
    const Image m;
    for (size_t len = 0; len < m.b.size(); len += 37) {
        std::vector<uint8_t> cut(m.b.begin(), m.b.begin() + long(len));
        HRESULT hr = OpenAndWalk(cut);
        if (hr == S_OK) // a short last sector reads as zeros (some writers leave one)
            EXPECT_GT(len, m.b.size() - 512) << len;
        else
            EXPECT_TRUE(hr == STG_E_FILEALREADYEXISTS || hr == STG_E_DOCFILECORRUPT) << len << " " << std::hex << hr;
    }
}

// The fixtures that fuzzing found, and the seeds, open without crashing (their
// replay runs them too; here any one that opens must also take a commit, and read
// as well afterwards as before: a damaged stream fails when it is first used).
TEST(CompoundFileDamage, FuzzFixturesOpenOrFail)
{
    const auto folder = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz" / "fuzz_storage";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP();
    for (auto& entry : std::filesystem::directory_iterator(folder)) {
        auto bytes = ReadFileBytes(entry.path());
        auto lb = CreateILockBytesOnMemory(bytes.data(), bytes.size());
        StoragePtr root;
        if (FAILED(StgOpenStorageOnILockBytes(lb, STGM_TRANSACTED | kRW, root)))
            continue;
        const bool whole = OpenAndWalk(bytes) == S_OK;
        PutStream(*root, L"Added", Pattern(5000, 1));
        EXPECT_EQ(root->Commit(), S_OK) << entry.path();
        root.reset();
        if (whole) {
            EXPECT_EQ(OpenAndWalk(lb->CopyBytes()), S_OK) << entry.path();
        }
        EXPECT_EQ(GetStream(*OpenRoot(lb), L"Added"), Pattern(5000, 1)) << entry.path();
    }
}

// Damage in one stream's chain shows when that stream is first used; the rest of the
// file reads, takes changes and commits, and the damaged stream stays as it was.
TEST(CompoundFileDamage, ADamagedChainFailsAtFirstUseOfItsStream)
{
    Image m;
    const uint32_t start = m.U32(m.Entry(u"Big") + 116);
    m.Set32(m.FatEntry(m.Next(start)), start); // a cycle
    auto lb = CreateILockBytesOnMemory(m.b.data(), m.b.size());
    StoragePtr root;
    ASSERT_EQ(StgOpenStorageOnILockBytes(lb, STGM_TRANSACTED | kRW, root), S_OK);
    StreamPtr s;
    EXPECT_EQ(root->OpenStream(L"Big", kRO, s), STG_E_DOCFILECORRUPT);
    EXPECT_EQ(root->OpenStream(L"Big", kRO, s), STG_E_DOCFILECORRUPT);
    EXPECT_EQ(GetStream(*root, L"Small"), Pattern(200, 2));
    PutStream(*root, L"Tiny", Pattern(20, 9));
    PutStream(*root, L"New", Pattern(9000, 8));
    ASSERT_EQ(root->Commit(), S_OK);
    root.reset();
    ASSERT_EQ(StgOpenStorageOnILockBytes(lb, kRO, root), S_OK);
    EXPECT_EQ(root->OpenStream(L"Big", kRO, s), STG_E_DOCFILECORRUPT);
    EXPECT_EQ(GetStream(*root, L"Tiny"), Pattern(20, 9));
    EXPECT_EQ(GetStream(*root, L"New"), Pattern(9000, 8));
    StoragePtr sub;
    ASSERT_EQ(root->OpenStorage(L"Sub", kRO, sub), S_OK);
    EXPECT_EQ(GetStream(*sub, L"X"), Pattern(6000, 4));
}

// The same for a small stream's chain in the mini stream: the file opens, only that
// stream fails, and after a commit it still fails, keeping its sectors (a loop into
// itself as it was; a link into another stream's sectors does not survive).
TEST(CompoundFileDamage, ADamagedSmallStreamFailsAtItsFirstUse)
{
    struct Case {
        const char* what;
        std::function<void(Image&)> damage;
    } cases[] = {
        {"cycle", [](Image& m) {
             const uint32_t start = m.U32(m.Entry(u"Small") + 116);
             m.Set32(m.MiniFatEntry(start + 1), start);
         }},
        {"ends early", [](Image& m) { m.Set32(m.MiniFatEntry(m.U32(m.Entry(u"Small") + 116)), cfb::kEndOfChain); }},
        {"start beyond the mini stream", [](Image& m) { m.Set32(m.Entry(u"Small") + 116, 100000); }},
        {"shares the sector of another stream", [](Image& m) {
             m.Set32(m.MiniFatEntry(m.U32(m.Entry(u"Small") + 116)), m.U32(m.Entry(u"Tiny") + 116));
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image m;
        c.damage(m);
        const uint32_t start = m.U32(m.Entry(u"Small") + 116);
        const uint32_t link = start < 100 ? m.U32(m.MiniFatEntry(start)) : 0;
        auto lb = CreateILockBytesOnMemory(m.b.data(), m.b.size());
        StoragePtr root;
        ASSERT_EQ(StgOpenStorageOnILockBytes(lb, STGM_TRANSACTED | kRW, root), S_OK);
        StreamPtr s;
        EXPECT_EQ(root->OpenStream(L"Small", kRO, s), STG_E_DOCFILECORRUPT);
        EXPECT_EQ(GetStream(*root, L"Big"), Pattern(5000, 1));
        PutStream(*root, L"New", Pattern(9000, 8));
        PutStream(*root, L"Short", Pattern(100, 7));
        ASSERT_EQ(root->Commit(), S_OK);
        root.reset();
        ASSERT_EQ(StgOpenStorageOnILockBytes(lb, kRO, root), S_OK);
        EXPECT_EQ(root->OpenStream(L"Small", kRO, s), STG_E_DOCFILECORRUPT);
        EXPECT_EQ(GetStream(*root, L"New"), Pattern(9000, 8));
        EXPECT_EQ(GetStream(*root, L"Short"), Pattern(100, 7));
        root.reset();
        if (std::string(c.what) == "cycle") {
            Image after;
            after.b = lb->CopyBytes();
            EXPECT_EQ(after.U32(after.Entry(u"Small") + 116), start);
            EXPECT_EQ(after.U32(after.MiniFatEntry(start)), link);
            EXPECT_EQ(after.U32(after.MiniFatEntry(start + 1)), start);
        }
    }
}

// A file cut inside its last sector: a stream that needs the missing bytes fails to
// read; a short last sector that holds only unused bytes or unused table entries
// reads as zeros.
TEST(CompoundFileDamage, AFileCutInsideItsLastSector)
{
    auto lb = CreateILockBytesOnMemory(nullptr, 0);
    {
        StoragePtr root;
        ASSERT_EQ(StgCreateDocfileOnILockBytes(lb, STGM_CREATE | STGM_TRANSACTED | kRW, nullptr, root), S_OK);
        PutStream(*root, L"Big", Pattern(5000, 1));
        ASSERT_EQ(root->Commit(), S_OK);
    }
    // Directory and table were written after the stream: the table is the last sector.
    const auto tableLast = lb->CopyBytes();
    ASSERT_EQ(tableLast.size(), 512u * 15);
    {
        StoragePtr root;
        ASSERT_EQ(StgOpenStorageOnILockBytes(lb, STGM_TRANSACTED | kRW, root), S_OK);
        ASSERT_EQ(root->SetClass(MakeClsid(5)), S_OK);
        ASSERT_EQ(root->Commit(), S_OK);
    }
    // The second commit moved them to the first sectors and left their old ones free
    // at the end: without those the stream ends the file.
    auto streamLast = lb->CopyBytes();
    ASSERT_GE(streamLast.size(), 512u * 13);
    streamLast.resize(512u * 13);
    const size_t used = 5000 - 9 * 512; // bytes of the stream in its last sector
    struct Case {
        const std::vector<uint8_t>* file;
        size_t cut; // bytes of the last sector kept
        HRESULT expect;
    } cases[] = {
        {&streamLast, used - 1, STG_E_DOCFILECORRUPT},
        {&streamLast, 100, STG_E_DOCFILECORRUPT},
        {&streamLast, used, S_OK},
        {&tableLast, 64, S_OK}, // 14 entries in use
    };
    for (auto& c : cases) {
        std::vector<uint8_t> cut(c.file->begin(), c.file->end() - long(512 - c.cut));
        StoragePtr root;
        ASSERT_EQ(StgOpenStorageOnILockBytes(CreateILockBytesOnMemory(cut.data(), cut.size()), kRO, root), S_OK);
        HRESULT hr = E_FAIL;
        auto data = GetStream(*root, L"Big", &hr);
        EXPECT_EQ(hr, c.expect) << c.cut;
        if (c.expect == S_OK) {
            EXPECT_EQ(data, Pattern(5000, 1));
        }
    }
}

// Names from other writers keep their UTF-16 units: an element whose name holds a
// lone surrogate is listed with it and opens, renames and goes by that name.
TEST(CompoundFileDamage, NamesWithLoneSurrogatesStayUsable)
{
    Image m;
    const size_t e = m.Entry(u"Tiny");
    m.b[e + 2] = 0x00; // "T\xD800ny"
    m.b[e + 3] = 0xD8;
    auto lb = CreateILockBytesOnMemory(m.b.data(), m.b.size());
    StoragePtr root;
    ASSERT_EQ(StgOpenStorageOnILockBytes(lb, STGM_TRANSACTED | kRW, root), S_OK);
    const std::wstring odd{L'T', wchar_t(0xD800), L'n', L'y'};
    std::vector<STATSTG> list;
    ASSERT_EQ(root->EnumElements(list), S_OK);
    bool listed = false;
    for (auto& st : list)
        listed |= st.pwcsName == odd;
    EXPECT_TRUE(listed);
    EXPECT_EQ(GetStream(*root, odd), Pattern(10, 3));
    const std::wstring odd2{wchar_t(0xDC01), L'x'};
    ASSERT_EQ(root->RenameElement(odd, odd2), S_OK);
    ASSERT_EQ(root->Commit(), S_OK);
    root.reset();
    ASSERT_EQ(StgOpenStorageOnILockBytes(lb, STGM_TRANSACTED | kRW, root), S_OK);
    EXPECT_EQ(GetStream(*root, odd2), Pattern(10, 3));
    ASSERT_EQ(root->DestroyElement(odd2), S_OK);
    StreamPtr s;
    EXPECT_EQ(root->OpenStream(odd2, kRO, s), STG_E_FILENOTFOUND);
    // A pair stays one character.
    PutStream(*root, std::wstring(1, wchar_t(0x1F600)), Pattern(5, 5));
    ASSERT_EQ(root->EnumElements(list), S_OK);
    bool pair = false;
    for (auto& st : list)
        pair |= st.pwcsName == std::wstring(1, wchar_t(0x1F600));
    EXPECT_TRUE(pair);
}
