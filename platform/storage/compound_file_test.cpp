/*
 * Drives the storage API end to end: tests build compound files on disk or in memory blocks,
 * change them through storages and streams, then compare contents, status codes, sizes or raw
 * bytes, usually after a fresh open. The writing root often sits in an inner scope, because its
 * release gives up the file and, for a direct root, writes the changes that the later open reads.
 * Disk tests work in a temporary directory of their own, so no files pass from one test to the
 * next. Some tests go below the API and parse header, allocation table and directory bytes by
 * hand, or count the bytes read under the storage.
 */
#include "platform/storage/compound_file.h"

#include "platform/storage/cfb_file.h"
#include "platform/storage/lock_bytes.h"
#include "platform/storage/storage_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace storage_test;

namespace {

// Without STGM_TRANSACTED the root is direct: releasing it writes the changes, so tests with this
// mode can skip Commit.
constexpr DWORD kRootRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// With this mode, changes not committed are lost on release; tests that reopen the file must call
// Commit first.
constexpr DWORD kRootTx = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Checks with EXPECT because a gtest ASSERT cannot be used in a function that returns a value; the
// root may therefore be null after a failure. The default mode replaces an existing file, which
// the red-black tree test needs as it creates the same path once for each count.
StoragePtr CreateFile(const std::filesystem::path& p, DWORD mode = kRootRW | STGM_CREATE, uint32_t sectorSize = 512)
{
    STGOPTIONS opts;
    opts.ulSectorSize = sectorSize;
    StoragePtr root;
    EXPECT_EQ(StgCreateStorageEx(p, mode, STGFMT_DOCFILE, 0, &opts, root), S_OK);
    return root;
}

// For an expected failure the caller ignores the result. For a success the caller must keep the
// returned root as long as it uses the elements, since dropping it closes the file.
StoragePtr OpenFile(const std::filesystem::path& p, DWORD mode, HRESULT expect = S_OK)
{
    StoragePtr root;
    EXPECT_EQ(StgOpenStorageEx(p, mode, STGFMT_DOCFILE, 0, nullptr, root), expect);
    return root;
}

// The sizes around the mini-stream cutoff and the sector sizes.
const size_t kSizes[] = {0, 1, 63, 64, 65, 511, 512, 4095, 4096, 4097, 70000};

} // namespace

// Writes one tree with each sector size and reads it back through a new root. The pattern seeds
// differ by element (i in the root, i + 100 in the inner storage), so data that ends up in the
// wrong stream shows as a mismatch even where the sizes agree.
TEST(CompoundFile, RoundTripsTreeInBothSectorSizes)
{
    for (uint32_t sectorSize : {512u, 4096u}) {
        SCOPED_TRACE(sectorSize);
        TempDir dir("compound_file_test");
        const auto path = dir / "case.vqs";
        {
            StoragePtr root = CreateFile(path, kRootTx | STGM_CREATE, sectorSize);
            ASSERT_TRUE(root);
            ASSERT_EQ(root->SetClass(MakeClsid(1)), S_OK);
            StoragePtr att, inner;
            ASSERT_EQ(root->CreateStorage(L"Attachments", kRW, att), S_OK);
            ASSERT_EQ(att->SetClass(MakeClsid(2)), S_OK);
            // The mask 0xF selects the four low bits and 0x5 gives their new values, so a new
            // storage with no bits set ends up with 0x5, as checked after the reopen.
            ASSERT_EQ(att->SetStateBits(0x5, 0xF), S_OK);
            ASSERT_EQ(att->CreateStorage(L"Photo 1", kRW, inner), S_OK);
            ASSERT_EQ(inner->SetClass(MakeClsid(3)), S_OK);
            for (size_t i = 0; i < std::size(kSizes); ++i) {
                PutStream(*root, L"S" + std::to_wstring(i), Pattern(kSizes[i], unsigned(i)));
                PutStream(*inner, L"\u00e9l\u00e9ment " + std::to_wstring(i), Pattern(kSizes[i], unsigned(i + 100)));
            }
            // One commit on the root covers the nested storages and their streams, as these are
            // direct within it. Without it the transacted root would drop the whole tree at the
            // end of this scope.
            ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        }
        const auto bytes = ReadFileBytes(path);
        ASSERT_GE(bytes.size(), sectorSize);
        // Byte 26 is the low byte of the header's major version: 3 goes with 512-byte sectors, 4
        // with 4096-byte ones.
        EXPECT_EQ(bytes[26], sectorSize == 4096 ? 4 : 3);
        // The header fills a whole sector in the 4096-byte format too, so the file length is a
        // multiple of the sector size in both rounds.
        EXPECT_EQ(bytes.size() % sectorSize, 0u);

        StoragePtr root = OpenFile(path, kRO);
        ASSERT_TRUE(root);
        STATSTG st;
        ASSERT_EQ(root->Stat(st), S_OK);
        EXPECT_EQ(st.clsid, MakeClsid(1));
        EXPECT_EQ(st.type, STGTY_STORAGE);
        // Looks only for the file name, so the test does not depend on whether the root reports a
        // path in front of it.
        EXPECT_NE(st.pwcsName.find(L"case.vqs"), std::wstring::npos);
        StoragePtr att, inner;
        ASSERT_EQ(root->OpenStorage(L"attachments", kRO, att), S_OK); // names ignore case
        ASSERT_EQ(att->Stat(st), S_OK);
        EXPECT_EQ(st.clsid, MakeClsid(2));
        EXPECT_EQ(st.grfStateBits, 0x5u);
        EXPECT_NE(st.ctime.Value(), 0u);
        ASSERT_EQ(att->OpenStorage(L"Photo 1", kRO, inner), S_OK);
        for (size_t i = 0; i < std::size(kSizes); ++i) {
            EXPECT_EQ(GetStream(*root, L"S" + std::to_wstring(i)), Pattern(kSizes[i], unsigned(i))) << kSizes[i];
            EXPECT_EQ(GetStream(*inner, L"\u00e9l\u00e9ment " + std::to_wstring(i)), Pattern(kSizes[i], unsigned(i + 100)));
        }
        std::vector<STATSTG> list;
        ASSERT_EQ(inner->EnumElements(list), S_OK);
        ASSERT_EQ(list.size(), std::size(kSizes));
        for (auto& e : list)
            EXPECT_EQ(e.type, STGTY_STREAM);
    }
}

// Streams below 4096 bytes live in the mini stream, larger ones in sectors of their own. The sizes
// 5000, 100, 6000 and 9000 make the data move from one place to the other and back, and each move
// must keep the valid bytes and zero the rest.
TEST(CompoundFile, StreamResizesAcrossTheMiniStreamCutoff)
{
    TempDir dir("compound_file_test");
    const auto path = dir / "a.cfb";
    auto data = Pattern(9000, 7);
    {
        StoragePtr root = CreateFile(path);
        StreamPtr s;
        ASSERT_EQ(root->CreateStream(L"s", kRW, s), S_OK);
        ASSERT_EQ(s->Write(data.data(), 5000), S_OK);
        ASSERT_EQ(s->SetSize(100), S_OK);  // big -> small
        ASSERT_EQ(s->SetSize(6000), S_OK); // small -> big, the tail reads as zeros
        // Seeking past the end is allowed and by itself does not change the size; the write that
        // follows extends the stream from 6000 to 9000.
        ASSERT_EQ(s->Seek(8000, STREAM_SEEK_SET), S_OK);
        ASSERT_EQ(s->Write(data.data() + 8000, 1000), S_OK); // gap 6000..8000 reads as zeros
        uint64_t pos = 0;
        ASSERT_EQ(s->Seek(0, STREAM_SEEK_END, &pos), S_OK);
        EXPECT_EQ(pos, 9000u);
        // A negative target position is an error, not a clamp to zero.
        EXPECT_EQ(s->Seek(-1, STREAM_SEEK_SET), STG_E_INVALIDFUNCTION);
        ASSERT_EQ(root->Commit(), S_OK);
    }
    // Bytes 0..100 survive from the first write, 8000..9000 come from the second, and everything
    // between is zero. Bytes 100..5000 were written once but cut off by SetSize(100), so they must
    // not come back.
    std::vector<uint8_t> expect(9000, 0);
    std::copy(data.begin(), data.begin() + 100, expect.begin());
    std::copy(data.begin() + 8000, data.end(), expect.begin() + 8000);
    StoragePtr root = OpenFile(path, kRootRW);
    EXPECT_EQ(GetStream(*root, L"s"), expect);

    // Shrinking a committed big stream and growing it again never shows old bytes.
    StreamPtr s;
    ASSERT_EQ(root->OpenStream(L"s", kRW, s), S_OK);
    // Both sizes stay above the cutoff, so this covers the regular sectors. 4500 falls inside the
    // ninth 512-byte sector (4096..4608), so growing again has to clear the rest of that kept
    // sector as well as supply zeros for the added ones.
    ASSERT_EQ(s->SetSize(4500), S_OK);
    ASSERT_EQ(s->SetSize(9000), S_OK);
    std::fill(expect.begin() + 4500, expect.end(), 0);
    std::vector<uint8_t> got;
    ASSERT_EQ(s->ReadAll(got), S_OK);
    EXPECT_EQ(got, expect);
    // Starts at a value that Read cannot leave by chance: the check for 0 proves that a read past
    // the end sets the count, although it answers S_OK.
    uint32_t n = 99;
    uint8_t b;
    ASSERT_EQ(s->Seek(20000, STREAM_SEEK_SET), S_OK);
    EXPECT_EQ(s->Read(&b, 1, &n), S_OK);
    EXPECT_EQ(n, 0u);
}

// Covers three ways of leaving a transaction: Revert, release without Commit, and Commit followed
// by further changes and a Revert.
TEST(CompoundFile, TransactedChangesReachTheFileOnlyOnCommit)
{
    TempDir dir("compound_file_test");
    const auto path = dir / "t.vqs";
    // One version lies above the 4096-byte cutoff and the other below it, so replacing and
    // reverting also switches the stream between regular sectors and the mini stream.
    const auto v1 = Pattern(10000, 1), v2 = Pattern(300, 2);
    {
        StoragePtr root = CreateFile(path);
        PutStream(*root, L"Contents", v1);
    }
    {
        StoragePtr root = OpenFile(path, kRootTx);
        PutStream(*root, L"Contents", v2);
        PutStream(*root, L"EditHistory", v2);
        EXPECT_EQ(GetStream(*root, L"Contents"), v2); // visible through the open storage
        // Stays open across Revert to show that an element from the dropped state goes stale,
        // while the root itself can still be used.
        StreamPtr held;
        ASSERT_EQ(root->OpenStream(L"EditHistory", kRO, held), S_OK);
        ASSERT_EQ(root->Revert(), S_OK);
        EXPECT_EQ(GetStream(*root, L"Contents"), v1);
        HRESULT hr;
        GetStream(*root, L"EditHistory", &hr);
        EXPECT_EQ(hr, STG_E_FILENOTFOUND);
        uint8_t b;
        EXPECT_EQ(held->Read(&b, 1), STG_E_REVERTED);

        PutStream(*root, L"Contents", v2); // released without commit: dropped
    }
    {
        StoragePtr root = OpenFile(path, kRootTx);
        EXPECT_EQ(GetStream(*root, L"Contents"), v1);
        PutStream(*root, L"Contents", v2);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        // Changes made after the commit are reverted to v2, the last committed state, and not to
        // v1, which the file held when it was opened.
        PutStream(*root, L"Contents", v1);
        ASSERT_EQ(root->Revert(), S_OK);
        EXPECT_EQ(GetStream(*root, L"Contents"), v2);
    }
    StoragePtr root = OpenFile(path, kRO);
    EXPECT_EQ(GetStream(*root, L"Contents"), v2);
}

// No Commit is called here. att is declared after root and so goes first; the release of root then
// has to write the nested stream to the file.
TEST(CompoundFile, DirectModeWritesThroughOnRelease)
{
    TempDir dir("compound_file_test");
    const auto path = dir / "pending.vqs";
    {
        StoragePtr root = CreateFile(path, STGM_CREATE | kRootRW, 4096);
        StoragePtr att;
        ASSERT_EQ(root->CreateStorage(L"Attachments", kRW, att), S_OK);
        PutStream(*att, L"Contents", Pattern(50000, 3));
        EXPECT_EQ(root->Revert(), S_OK); // nothing to drop in direct mode
    }
    StoragePtr root = OpenFile(path, kRO);
    StoragePtr att;
    ASSERT_EQ(root->OpenStorage(L"Attachments", kRO, att), S_OK);
    EXPECT_EQ(GetStream(*att, L"Contents"), Pattern(50000, 3));
}

// Runs a table of refused operations against a root with one open storage and one open stream,
// then the permitted counterparts. The refused ones must leave nothing behind, because the list of
// names at the end is compared in full.
TEST(CompoundFile, ElementOperationsReportStorageErrors)
{
    TempDir dir("compound_file_test");
    StoragePtr root = CreateFile(dir / "e.cfb");
    StoragePtr sub;
    StreamPtr s, s2;
    ASSERT_EQ(root->CreateStorage(L"Sub", kRW, sub), S_OK);
    // s must stay open during the table: the cases that replace, reopen or rename "Str" expect
    // STG_E_ACCESSDENIED because of it.
    ASSERT_EQ(root->CreateStream(L"Str", kRW, s), S_OK);

    struct Case {
        const char* what;
        std::function<HRESULT()> op;
        HRESULT expect;
    } cases[] = {
        {"create existing", [&] { return root->CreateStream(L"str", kRW, s2); }, STG_E_FILEALREADYEXISTS},
        {"replace open", [&] { return root->CreateStream(L"Str", kRW | STGM_CREATE, s2); }, STG_E_ACCESSDENIED},
        {"open twice", [&] { return root->OpenStream(L"Str", kRO, s2); }, STG_E_ACCESSDENIED},
        {"open missing", [&] { return root->OpenStream(L"Nope", kRO, s2); }, STG_E_FILENOTFOUND},
        {"storage as stream", [&] { return root->OpenStream(L"Sub", kRO, s2); }, STG_E_FILENOTFOUND},
        {"empty name", [&] { return root->CreateStream(L"", kRW, s2); }, STG_E_INVALIDNAME},
        {"32 characters", [&] { return root->CreateStream(std::wstring(32, L'x'), kRW, s2); }, STG_E_INVALIDNAME},
        {"backslash", [&] { return root->CreateStream(L"a\\b", kRW, s2); }, STG_E_INVALIDNAME},
        {"exclamation", [&] { return root->CreateStream(L"a!", kRW, s2); }, STG_E_INVALIDNAME},
        {"not exclusive", [&] { return root->CreateStream(L"x", STGM_READWRITE | STGM_SHARE_DENY_WRITE, s2); }, STG_E_INVALIDFLAG},
        {"destroy missing", [&] { return root->DestroyElement(L"Nope"); }, STG_E_FILENOTFOUND},
        {"rename onto existing", [&] { return root->RenameElement(L"Sub", L"STR"); }, STG_E_ACCESSDENIED},
        {"rename open", [&] { return root->RenameElement(L"Str", L"Other"); }, STG_E_ACCESSDENIED},
        {"rename missing", [&] { return root->RenameElement(L"Nope", L"Other"); }, STG_E_FILENOTFOUND},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.op(), c.expect) << c.what;
    // 31 characters is the longest name accepted, one less than the case refused in the table. The
    // element stays and is expected last in the enumeration.
    EXPECT_EQ(root->CreateStream(std::wstring(31, L'x'), kRW, s2), S_OK);

    // The rename that was refused in the table succeeds once the stream is released.
    s.reset();
    ASSERT_EQ(root->RenameElement(L"Str", L"Renamed"), S_OK);
    ASSERT_EQ(root->OpenStream(L"renamed", kRW, s), S_OK);
    // Unlike a rename, destroying an element that is still open is not refused; the held storage
    // object becomes stale and answers STG_E_REVERTED.
    ASSERT_EQ(root->DestroyElement(L"Sub"), S_OK);
    EXPECT_EQ(sub->CreateStream(L"x", kRW, s2), STG_E_REVERTED);

    // Enumeration follows the format's order: shorter names first, then without case.
    for (const wchar_t* n : {L"bb", L"A", L"ab", L"c", L"Aa"})
        PutStream(*root, n, {1});
    std::vector<STATSTG> list;
    ASSERT_EQ(root->EnumElements(list), S_OK);
    std::vector<std::wstring> names;
    for (auto& e : list)
        names.push_back(e.pwcsName);
    // Length decides first, so "c" comes before "Aa" and "Renamed" after "bb". Within one length
    // case is ignored: "Aa" compares as AA and goes before "ab" as AB.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"A", L"c", L"Aa", L"ab", L"bb", L"Renamed", std::wstring(31, L'x')}));
}

// Checks access at three levels: a read-only root, a read-only storage or write-only stream below
// a writable root, and a file whose permissions forbid writing.
TEST(CompoundFile, ReadOnlyAccessIsEnforced)
{
    TempDir dir("compound_file_test");
    const auto path = dir / "r.cfb";
    {
        StoragePtr root = CreateFile(path);
        StoragePtr sub;
        ASSERT_EQ(root->CreateStorage(L"Sub", kRW, sub), S_OK);
        PutStream(*root, L"s", {1, 2, 3});
    }
    StoragePtr root = OpenFile(path, STGM_TRANSACTED | kRO);
    StreamPtr s;
    StoragePtr sub;
    EXPECT_EQ(root->CreateStream(L"new", kRW, s), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->OpenStream(L"s", kRW, s), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->DestroyElement(L"s"), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->SetClass(MakeClsid(9)), STG_E_ACCESSDENIED);
    ASSERT_EQ(root->OpenStream(L"s", kRO, s), S_OK);
    EXPECT_EQ(s->Write("x", 1), STG_E_ACCESSDENIED);
    // With nothing to write, Commit on a read-only root succeeds, so callers need not check the
    // mode before calling it.
    EXPECT_EQ(root->Commit(), S_OK);
    // The exclusive open that follows needs the file to be free. s may still refer to a stream
    // here, since releasing the root closes the file whatever elements are held.
    root.reset();

    // A writable root with a read-only sub-storage.
    root = OpenFile(path, kRootRW);
    ASSERT_EQ(root->OpenStorage(L"Sub", kRO, sub), S_OK);
    // The storage's own mode decides: the root is writable, yet creating below a storage opened
    // read-only is refused.
    EXPECT_EQ(sub->CreateStream(L"x", kRW, s), STG_E_ACCESSDENIED);
    // A write-only stream cannot be read.
    ASSERT_EQ(root->CreateStream(L"w", STGM_WRITE | STGM_SHARE_EXCLUSIVE, s), S_OK);
    uint8_t b;
    EXPECT_EQ(s->Read(&b, 1), STG_E_ACCESSDENIED);
    root.reset();

    // A file without write permission (the read-only attribute) opens only for reading.
    ::chmod(path.c_str(), 0444);
    OpenFile(path, kRootTx, STG_E_ACCESSDENIED);
    EXPECT_TRUE(OpenFile(path, STGM_TRANSACTED | kRO));
}

TEST(CompoundFile, OpenAndCreateReportFileErrors)
{
    TempDir dir("compound_file_test");
    // 2000 bytes are enough for a 512-byte header, so this file is turned down for its content;
    // the empty file covers the case where there is no header to read.
    WriteFileBytes(dir / "plain.txt", std::vector<uint8_t>(2000, 'a'));
    WriteFileBytes(dir / "empty", {});
    StoragePtr root;
    EXPECT_EQ(StgIsStorageFile(dir / "missing"), STG_E_FILENOTFOUND);
    EXPECT_EQ(StgIsStorageFile(dir / "plain.txt"), S_FALSE);
    EXPECT_EQ(StgIsStorageFile(dir / "empty"), S_FALSE);
    OpenFile(dir / "missing", kRO, STG_E_FILENOTFOUND);
    OpenFile(dir / "nodir" / "x", kRO, STG_E_FILENOTFOUND);
    OpenFile(dir / "plain.txt", kRO, STG_E_FILEALREADYEXISTS);
    OpenFile(dir / "empty", kRO, STG_E_FILEALREADYEXISTS);
    OpenFile(dir.path(), kRO, STG_E_ACCESSDENIED);
    EXPECT_EQ(StgCreateStorageEx(dir / "plain.txt", kRootRW, STGFMT_DOCFILE, 0, nullptr, root), STG_E_FILEALREADYEXISTS);
    // Creating needs write access, so a read-only mode is refused as a bad flag before the missing
    // file matters.
    EXPECT_EQ(StgCreateStorageEx(dir / "x", STGM_READ | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0, nullptr, root),
              STG_E_INVALIDFLAG);
    STGOPTIONS odd;
    // Only 512 and 4096 are valid sector sizes; a value between them is refused and not rounded.
    odd.ulSectorSize = 1024;
    EXPECT_EQ(StgCreateStorageEx(dir / "x", kRootRW, STGFMT_DOCFILE, 0, &odd, root), STG_E_INVALIDPARAMETER);
    // With STGM_CREATE even a file that is not a compound file is replaced, where the same path
    // without the flag was refused above.
    ASSERT_EQ(StgCreateStorageEx(dir / "plain.txt", kRootRW | STGM_CREATE, STGFMT_DOCFILE, 0, nullptr, root), S_OK);
    root.reset();
    EXPECT_EQ(StgIsStorageFile(dir / "plain.txt"), S_OK);
}

TEST(CompoundFile, ExclusiveOpenReportsSharingViolation)
{
    TempDir dir("compound_file_test");
    const auto path = dir / "locked.vqs";
    StoragePtr first = CreateFile(path, kRootTx | STGM_CREATE);
    PutStream(*first, L"Contents", {1, 2, 3});
    // Needed for the last check of the test: release alone would drop the stream of this
    // transacted root.
    ASSERT_EQ(first->Commit(), S_OK);

    OpenFile(path, kRootTx, STG_E_SHAREVIOLATION);
    // STGM_READ is zero, so this mode is a direct, exclusive reader. It conflicts with the writer
    // just as a second writer does.
    OpenFile(path, STGM_SHARE_EXCLUSIVE, STG_E_SHAREVIOLATION);
    StoragePtr other;
    // The refusal has to come before the file is emptied; the contents read at the end of the test
    // show that the failed create did no damage.
    EXPECT_EQ(StgCreateStorageEx(path, kRootRW | STGM_CREATE, STGFMT_DOCFILE, 0, nullptr, other), STG_E_SHAREVIOLATION);

    // Another process sees the same.
    pid_t child = ::fork();
    // An flock belongs to the open file description, so the child's new open conflicts even though
    // it inherited the parent's descriptor. The result travels as an exit code, since a gtest
    // failure in the child would not reach the parent. _exit skips destructors, which would
    // otherwise run on the child's copies of first and dir.
    if (child == 0) {
        StoragePtr s;
        HRESULT hr = StgOpenStorageEx(path, kRootTx, STGFMT_DOCFILE, 0, nullptr, s);
        ::_exit(hr == STG_E_SHAREVIOLATION ? 0 : 1);
    }
    // Waiting also makes sure the child's inherited copy of the locked descriptor is closed before
    // first is released; an flock can last as long as one copy stays open.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    first.reset();
    StoragePtr again = OpenFile(path, kRootTx);
    ASSERT_TRUE(again);
    EXPECT_EQ(GetStream(*again, L"Contents"), (std::vector<uint8_t>{1, 2, 3}));
}

// Copies a nested storage between files of different sector size, onto a target that already has
// elements. Source and target must not overlap, since a copy into its own source would add to the
// tree it is walking.
TEST(CompoundFile, CopyToCopiesElementsAndClassIds)
{
    TempDir dir("compound_file_test");
    StoragePtr src = CreateFile(dir / "src.cfb");
    StoragePtr dst = CreateFile(dir / "dst.cfb", kRootTx | STGM_CREATE, 4096);
    StoragePtr att, a1, inner;
    ASSERT_EQ(src->CreateStorage(L"Attachments", kRW, att), S_OK);
    ASSERT_EQ(att->CreateStorage(L"A1", kRW, a1), S_OK);
    ASSERT_EQ(a1->SetClass(MakeClsid(42)), S_OK);
    PutStream(*a1, L"Contents", Pattern(123456, 5));
    PutStream(*a1, L"WorkBk", Pattern(700, 6));
    ASSERT_EQ(a1->CreateStorage(L"Inner", kRW, inner), S_OK);
    PutStream(*inner, L"x", Pattern(10, 7));
    inner.reset();

    StoragePtr target, existing;
    ASSERT_EQ(dst->CreateStorage(L"A1", kRW, target), S_OK);
    // The old stream is far longer than its replacement (99999 against 700 bytes), so a copy that
    // overwrote without cutting the size would leave a tail.
    PutStream(*target, L"WorkBk", Pattern(99999, 8)); // replaced by the copy
    PutStream(*target, L"Keep", Pattern(5, 9));       // merged: stays
    ASSERT_EQ(a1->CopyTo(*target), S_OK);
    target.reset();
    // The target root is transacted, so the copied elements reach the file only through this
    // commit.
    ASSERT_EQ(dst->Commit(), S_OK);
    dst.reset();

    // Copying a storage into itself or into one of its own sub-storages is refused.
    EXPECT_EQ(att->CopyTo(*a1), STG_E_ACCESSDENIED);
    EXPECT_EQ(a1->CopyTo(*a1), STG_E_ACCESSDENIED);

    dst = OpenFile(dir / "dst.cfb", kRO);
    ASSERT_EQ(dst->OpenStorage(L"A1", kRO, target), S_OK);
    STATSTG st;
    ASSERT_EQ(target->Stat(st), S_OK);
    EXPECT_EQ(st.clsid, MakeClsid(42));
    EXPECT_EQ(GetStream(*target, L"Contents"), Pattern(123456, 5));
    EXPECT_EQ(GetStream(*target, L"WorkBk"), Pattern(700, 6));
    EXPECT_EQ(GetStream(*target, L"Keep"), Pattern(5, 9));
    ASSERT_EQ(target->OpenStorage(L"Inner", kRO, inner), S_OK);
    EXPECT_EQ(GetStream(*inner, L"x"), Pattern(10, 7));
}

TEST(CompoundFile, MemoryStoragesRoundTrip)
{
    LockBytesPtr bytes;
    ASSERT_EQ(CreateILockBytesOnMemory(bytes), S_OK);
    // A block without content is a valid question with the answer no, hence S_FALSE and not an
    // error code.
    EXPECT_EQ(StgIsStorageILockBytes(bytes), S_FALSE);
    {
        StoragePtr root;
        ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | kRootRW, nullptr, root), S_OK);
        PutStream(*root, L"Contents", Pattern(20000, 11));
        ASSERT_EQ(root->Commit(), S_OK);
    }
    EXPECT_EQ(StgIsStorageILockBytes(bytes), S_OK);
    // An embedded copy of the bytes (as in a file that carries a compound file).
    auto copy = bytes->CopyBytes();
    // This block has bytes of its own, so cutting copy down later does not touch the storage
    // opened on it.
    LockBytesPtr embedded = CreateILockBytesOnMemory(copy.data(), copy.size());
    StoragePtr root;
    ASSERT_EQ(StgOpenStorageOnILockBytes(embedded, kRootRW, root), S_OK);
    EXPECT_EQ(GetStream(*root, L"Contents"), Pattern(20000, 11));
    // 300 bytes cannot hold the 512-byte header, so the block counts as something other than a
    // compound file and not as a damaged one.
    copy.resize(300);
    EXPECT_EQ(StgOpenStorageOnILockBytes(CreateILockBytesOnMemory(copy.data(), copy.size()), kRootRW, root),
              STG_E_FILEALREADYEXISTS);
}

// Compares the file before and after a small change, sector by sector, to hold the promise that a
// commit costs what changed. Each of the 20 big streams takes 25 sectors of 4096 bytes, about 500
// in total.
TEST(CompoundFile, CommitRewritesOnlyWhatChanged)
{
    TempDir dir("compound_file_test");
    const auto path = dir / "big.vqs";
    {
        StoragePtr root = CreateFile(path, kRootRW | STGM_CREATE, 4096);
        for (int i = 0; i < 20; ++i)
            PutStream(*root, L"Big" + std::to_wstring(i), Pattern(100000, unsigned(i)));
        PutStream(*root, L"Small", Pattern(100, 1));
    }
    const auto before = ReadFileBytes(path);
    {
        StoragePtr root = OpenFile(path, kRootTx);
        // Both versions, 100 and 120 bytes, are far below the cutoff and take two 64-byte mini
        // sectors, so no big stream has a reason to move.
        PutStream(*root, L"Small", Pattern(120, 2));
        ASSERT_EQ(root->Commit(), S_OK);
    }
    const auto after = ReadFileBytes(path);
    size_t changed = 0;
    for (size_t i = 0; i < std::min(before.size(), after.size()); i += 4096)
        if (std::memcmp(before.data() + i, after.data() + i, std::min<size_t>(4096, before.size() - i)) != 0)
            ++changed;
    // The loop covers only the length both files share; sectors added or removed at the end are
    // counted here.
    changed += (std::max(before.size(), after.size()) - std::min(before.size(), after.size())) / 4096;
    // The limit leaves room for the header and the few data, directory and table sectors a small
    // save touches, but not for rewriting even one big stream with its 25 sectors.
    EXPECT_LE(changed, 6u) << "sectors rewritten out of " << before.size() / 4096;
    StoragePtr root = OpenFile(path, kRO);
    EXPECT_EQ(GetStream(*root, L"Small"), Pattern(120, 2));
    EXPECT_EQ(GetStream(*root, L"Big7"), Pattern(100000, 7));
}

// Memory bytes that count the bytes read from them.
class CountingBytes : public cfb::MemoryLockBytes {
public:
    // Adds up the bytes requested, not those delivered. The count runs on over the life of the
    // block, so callers take the difference between two readings.
    uint64_t bytesRead = 0;
    HRESULT ReadAt(uint64_t offset, void* buffer, size_t count, size_t* read) override
    {
        bytesRead += count;
        return MemoryLockBytes::ReadAt(offset, buffer, count, read);
    }
};

// Saves of one small stream, each on a fresh open of a file of many table sectors, read
// a few of them, not the whole table, and leave the file the size the first one made.
TEST(CompoundFile, SavesAfterAFreshOpenReadFewTableSectorsAndKeepTheSize)
{
    const auto photo = Pattern(1 << 20, 3);
    for (const uint32_t ss : {512u, 4096u}) {
        SCOPED_TRACE(ss);
        const int photos = ss == 512 ? 6 : 64; // 96 and 16 table sectors, no extension list
        // Size of the allocation table in bytes, at four bytes per sector: 6 MiB in 512-byte
        // sectors is 12288 entries or 49152 bytes, 64 MiB in 4096-byte sectors is 16384 entries or
        // 65536 bytes.
        const uint64_t table = uint64_t(photos) * (1 << 20) / ss * 4;
        auto bytes = std::make_shared<CountingBytes>();
        {
            STGOPTIONS opts;
            opts.ulSectorSize = ss;
            StoragePtr root;
            ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | kRootRW, &opts, root), S_OK);
            for (int i = 0; i < photos; ++i)
                PutStream(*root, L"Photo " + std::to_wstring(i), photo);
            PutStream(*root, L"EditHistory", Pattern(310, 1));
        }
        std::vector<uint64_t> sizes, reads;
        for (int save = 0; save < 8; ++save) {
            // The reading is taken before the open, so the cost of a save includes loading the
            // header and directory and not just the commit.
            const uint64_t before = bytes->bytesRead;
            StoragePtr root;
            ASSERT_EQ(StgOpenStorageOnILockBytes(bytes, kRootTx, root), S_OK);
            PutStream(*root, L"EditHistory", Pattern(310, unsigned(save + 2)));
            ASSERT_EQ(root->Commit(), S_OK);
            // Released before the measurements so that whatever the release itself reads or
            // resizes is included.
            root.reset();
            sizes.push_back(bytes->Size());
            reads.push_back(bytes->bytesRead - before);
        }
        // Save 1 is the baseline, so the first two saves may still grow the file: a commit may not
        // overwrite committed sectors, and a packed file has few free ones. Later saves should
        // find room in the sectors that earlier ones gave up.
        for (int save = 2; save < 8; ++save) { // the first save of a packed file looks for room
            EXPECT_EQ(sizes[save], sizes[1]) << "save " << save;
            EXPECT_LT(reads[save], table / 2) << "save " << save;
        }
        StoragePtr root;
        ASSERT_EQ(StgOpenStorageOnILockBytes(bytes, kRO, root), S_OK);
        EXPECT_EQ(GetStream(*root, L"EditHistory"), Pattern(310, 9));
        EXPECT_EQ(GetStream(*root, L"Photo 5"), photo);
    }
}

// A version-3 file whose extension list spans three sectors opens and reads back, also
// after a save in place.
TEST(CompoundFile, ExtensionListOfSeveralSectorsReadsBack)
{
    const int photos = 23; // 47,104 sectors: 368 table sectors, 109 in the header
    auto bytes = std::make_shared<cfb::MemoryLockBytes>();
    {
        StoragePtr root;
        ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | kRootRW, nullptr, root), S_OK);
        for (int i = 0; i < photos; ++i)
            PutStream(*root, L"Photo " + std::to_wstring(i), Pattern(1 << 20, unsigned(i)));
    }
    std::vector<uint8_t> image = bytes->CopyBytes();
    // Byte 72 is the low byte of the extension sector count. With 109 of at least 368 table
    // sectors listed in the header, 259 or more remain; an extension sector of 512 bytes lists 127
    // and links to the next, so two (254) are too few and three are needed.
    ASSERT_EQ(image[72], 3); // extension-list sectors
    // The second round opens what the first round's commit wrote, so the extension list is also
    // read back after an update.
    for (int round = 0; round < 2; ++round) {
        StoragePtr root;
        ASSERT_EQ(StgOpenStorageOnILockBytes(bytes, kRootTx, root), S_OK);
        // Reads photos 0, 11 and 22, the first, a middle and the last one. Photo 3, which each
        // round replaces, is not among them, so the original seeds stay valid.
        for (int i = 0; i < photos; i += 11)
            EXPECT_EQ(GetStream(*root, L"Photo " + std::to_wstring(i)), Pattern(1 << 20, unsigned(i))) << i;
        PutStream(*root, L"Photo 3", Pattern(1 << 20, 77));
        ASSERT_EQ(root->Commit(), S_OK);
    }
    StoragePtr root;
    ASSERT_EQ(StgOpenStorageOnILockBytes(bytes, kRO, root), S_OK);
    EXPECT_EQ(GetStream(*root, L"Photo 3"), Pattern(1 << 20, 77));
    EXPECT_EQ(GetStream(*root, L"Photo 22"), Pattern(1 << 20, 22));
}

// Destroys nine of ten equal streams and compacts the file while the tenth is open. The sectors
// under that open stream may move, and the root must keep both its elements and its lock.
TEST(CompoundFile, ConsolidatingCommitCompactsTheFile)
{
    TempDir dir("compound_file_test");
    const auto path = dir / "c.vqs";
    {
        StoragePtr root = CreateFile(path);
        for (int i = 0; i < 10; ++i)
            PutStream(*root, L"S" + std::to_wstring(i), Pattern(200000, unsigned(i)));
    }
    const auto full = std::filesystem::file_size(path);
    StoragePtr root = OpenFile(path, kRootTx);
    for (int i = 0; i < 9; ++i) // the last one keeps the file long without consolidation
        ASSERT_EQ(root->DestroyElement(L"S" + std::to_wstring(i)), S_OK);
    StreamPtr held;
    ASSERT_EQ(root->OpenStream(L"S9", kRO, held), S_OK);
    ASSERT_EQ(root->Commit(STGC_CONSOLIDATE), S_OK);
    // One stream of ten is left, about a tenth of the old size; the limit of a fifth leaves room
    // for tables and directory.
    EXPECT_LT(std::filesystem::file_size(path), full / 5);
    std::vector<uint8_t> got;
    ASSERT_EQ(held->ReadAll(got), S_OK); // open elements stay usable
    EXPECT_EQ(got, Pattern(200000, 9));
    OpenFile(path, kRootTx, STG_E_SHAREVIOLATION); // still held exclusively
    // A further change and a plain commit show that the root's working state still matches the
    // file after compaction.
    PutStream(*root, L"After", Pattern(10, 1));
    ASSERT_EQ(root->Commit(), S_OK);
    root.reset();
    held.reset();
    root = OpenFile(path, kRO);
    EXPECT_EQ(GetStream(*root, L"S9"), Pattern(200000, 9));
    EXPECT_EQ(GetStream(*root, L"After"), Pattern(10, 1));
    std::vector<STATSTG> list;
    root->EnumElements(list);
    EXPECT_EQ(list.size(), 2u);
}

TEST(CompoundFile, TimesAndStateBitsPersist)
{
    TempDir dir("compound_file_test");
    const auto path = dir / "t.cfb";
    // The two times differ by 123 units of 100 ns, about 12 microseconds, so rounding to
    // milliseconds anywhere on the way would fail the comparison.
    FILETIME ct = FILETIME::From(133000000000000000ull), mt = FILETIME::From(133000000000000123ull);
    {
        StoragePtr root = CreateFile(path);
        StoragePtr sub;
        ASSERT_EQ(root->CreateStorage(L"Sub", kRW, sub), S_OK);
        sub.reset();
        // The null access time asks for no change to that field; only the other two are checked
        // after the reopen.
        ASSERT_EQ(root->SetElementTimes(L"Sub", &ct, nullptr, &mt), S_OK);
        ASSERT_EQ(root->SetStateBits(0xF0, 0xFF), S_OK);
    }
    StoragePtr root = OpenFile(path, kRO);
    std::vector<STATSTG> list;
    ASSERT_EQ(root->EnumElements(list), S_OK);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ctime, ct);
    EXPECT_EQ(list[0].mtime, mt);
    STATSTG st;
    root->Stat(st);
    EXPECT_EQ(st.grfStateBits, 0xF0u);
}

// Every storage's children form a binary search tree in the format's name order that
// is a valid red-black tree.
TEST(CompoundFile, DirectoryIsARedBlackTreeInNameOrder)
{
    TempDir dir("compound_file_test");
    const auto path = dir / "rb.cfb";
    // Includes full trees (1, 3, 7) and sizes just past or short of one (2, 8), where the
    // colouring of an incomplete last level matters, then larger ones.
    for (int count : {1, 2, 3, 7, 8, 100, 1000}) {
        SCOPED_TRACE(count);
        {
            StoragePtr root = CreateFile(path);
            for (int i = 0; i < count; ++i) {
                StreamPtr s;
                // 7919 has no common factor with 1000, so the names are distinct for up to 1000
                // streams and arrive out of order: n0, n919, n838. Their lengths vary too, which
                // brings the length-first rule into play.
                ASSERT_EQ(root->CreateStream(L"n" + std::to_wstring(i * 7919 % 1000), kRW, s), S_OK);
            }
        }
        auto bytes = ReadFileBytes(path);
        // Reads a little-endian 32-bit value from the raw file, without the library's own parser,
        // so that a shared mistake cannot hide.
        auto u32 = [&](size_t off) { return uint32_t(bytes[off]) | uint32_t(bytes[off + 1]) << 8 | uint32_t(bytes[off + 2]) << 16 | uint32_t(bytes[off + 3]) << 24; };
        // Directory chain through the FAT (small files: FAT sectors listed in the header).
        std::vector<uint32_t> fat;
        // Offset 44 holds the number of table sectors and offset 76 starts their list. Sector n
        // begins at 512 + n * 512, because the header takes the first 512 bytes; each table sector
        // holds 128 entries.
        for (uint32_t i = 0; i < u32(44); ++i)
            for (uint32_t j = 0; j < 128; ++j)
                fat.push_back(u32(512 + size_t(u32(76 + 4 * i)) * 512 + 4 * j));
        std::vector<uint8_t> dirBytes;
        // Offset 48 gives the first directory sector and the table gives each next one. Joining
        // the chain into one array puts entry id at byte id * 128, wherever its sector lies in the
        // file.
        for (uint32_t s = u32(48); s != cfb::kEndOfChain; s = fat[s])
            dirBytes.insert(dirBytes.end(), bytes.begin() + 512 + s * 512, bytes.begin() + 1024 + s * 512);
        auto e32 = [&](uint32_t id, size_t off) { size_t o = id * 128 + off; return uint32_t(dirBytes[o]) | uint32_t(dirBytes[o + 1]) << 8 | uint32_t(dirBytes[o + 2]) << 16 | uint32_t(dirBytes[o + 3]) << 24; };
        // Byte 64 of an entry holds the name's length in bytes with the terminator, which the
        // condition i + 2 < length leaves out: for "n7" it is 6, and the loop takes the units at 0
        // and 2.
        auto name = [&](uint32_t id) {
            std::u16string n;
            for (size_t i = 0; i + 2 < size_t(dirBytes[id * 128 + 64]); i += 2)
                n.push_back(char16_t(dirBytes[id * 128 + i] | dirBytes[id * 128 + i + 1] << 8));
            return n;
        };
        std::vector<std::u16string> inorder;
        // Walks a subtree in order and returns its black height, counting a missing child as 1.
        // Offsets 68 and 72 hold the left and right siblings. Because the name is added between
        // the two calls, inorder comes out sorted exactly when the search-tree order holds.
        std::function<int(uint32_t, bool)> check = [&](uint32_t id, bool parentRed) -> int {
            if (id == cfb::kNoStream)
                return 1;
            // In a directory entry colour 0 is red and 1 is black.
            const bool red = dirBytes[id * 128 + 67] == 0;
            EXPECT_FALSE(red && parentRed) << "red node under red node";
            int lh = check(e32(id, 68), red);
            inorder.push_back(name(id));
            int rh = check(e32(id, 72), red);
            EXPECT_EQ(lh, rh) << "black heights differ";
            return lh + (red ? 0 : 1);
        };
        // Offset 76 of entry 0, the root storage, points to the top of the tree of its children.
        // With at least one stream in each round it refers to a real entry.
        const uint32_t top = e32(0, 76);
        EXPECT_EQ(dirBytes[top * 128 + 67], 1) << "the tree root is black";
        check(top, false);
        // A wrong link can cut off a subtree that is otherwise valid; the count shows that every
        // stream is reachable.
        ASSERT_EQ(inorder.size(), size_t(count));
        for (size_t i = 1; i < inorder.size(); ++i)
            EXPECT_LT(cfb::CompareNames(inorder[i - 1], inorder[i]), 0);
    }
}

// Tests the mapping function directly, since conditions such as a full disk or too many open files
// are hard to bring about with real files.
TEST(CompoundFile, FileErrorsMapToStorageCodes)
{
    const std::pair<int, HRESULT> cases[] = {
        {ENOENT, STG_E_FILENOTFOUND},         {ENOTDIR, STG_E_PATHNOTFOUND},   {ENAMETOOLONG, STG_E_PATHNOTFOUND},
        {EACCES, STG_E_ACCESSDENIED},         {EPERM, STG_E_ACCESSDENIED},     {EISDIR, STG_E_ACCESSDENIED},
        {EROFS, STG_E_DISKISWRITEPROTECTED},  {EWOULDBLOCK, STG_E_SHAREVIOLATION}, {ENOSPC, STG_E_MEDIUMFULL},
        {EDQUOT, STG_E_MEDIUMFULL},           {EFBIG, STG_E_MEDIUMFULL},       {EMFILE, STG_E_TOOMANYOPENFILES},
        {ENFILE, STG_E_TOOMANYOPENFILES},     {ENOMEM, STG_E_INSUFFICIENTMEMORY}, {EIO, STG_E_WRITEFAULT},
    };
    for (auto [err, hr] : cases)
        EXPECT_EQ(cfb::ErrnoToHresult(err), hr) << err;
}

TEST(CompoundFile, StreamCopyToStatCommitAndRevert)
{
    auto lb = CreateILockBytesOnMemory(nullptr, 0);
    StoragePtr root;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(lb, STGM_CREATE | kRW, nullptr, root), S_OK);
    const auto data = Pattern(10000, 3);
    PutStream(*root, L"Source", data);
    StreamPtr src, dst, small;
    ASSERT_EQ(root->OpenStream(L"Source", kRW, src), S_OK);
    ASSERT_EQ(root->CreateStream(L"Target", kRW, dst), S_OK);

    // From the seek position, for a count, then to the end.
    ASSERT_EQ(src->Seek(1000, STREAM_SEEK_SET), S_OK);
    uint64_t read = 0, written = 0;
    // Copying reads and writes at the two seek positions and advances both: this call moves bytes
    // 1000..4000, and the next takes the remaining 4000..10000 and appends them in the target.
    ASSERT_EQ(src->CopyTo(*dst, 3000, &read, &written), S_OK);
    EXPECT_EQ(read, 3000u);
    EXPECT_EQ(written, 3000u);
    ASSERT_EQ(src->CopyTo(*dst, UINT64_MAX, &read, &written), S_OK);
    EXPECT_EQ(read, 6000u);
    EXPECT_EQ(written, 6000u);
    uint64_t pos = 0;
    ASSERT_EQ(src->Seek(0, STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos, 10000u);
    ASSERT_EQ(src->CopyTo(*dst, 10, &read, &written), S_OK); // nothing left
    EXPECT_EQ(read, 0u);
    // Streams open only once at a time, so dst has to go before GetStream can open the same
    // stream.
    dst.reset();
    EXPECT_EQ(GetStream(*root, L"Target"), std::vector<uint8_t>(data.begin() + 1000, data.end()));

    // Into a small stream of another file, growing it across the small-stream limit.
    auto lb2 = CreateILockBytesOnMemory(nullptr, 0);
    StoragePtr other;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(lb2, STGM_CREATE | kRW, nullptr, other), S_OK);
    PutStream(*other, L"Small", Pattern(100, 4));
    ASSERT_EQ(other->OpenStream(L"Small", kRW, small), S_OK);
    // Moves to the end so that the copy appends: 100 + 5000 bytes make 5100, past the 4096-byte
    // cutoff. src must be rewound as well, as the earlier copies left it at its end.
    ASSERT_EQ(small->Seek(0, STREAM_SEEK_END), S_OK);
    ASSERT_EQ(src->Seek(0, STREAM_SEEK_SET), S_OK);
    ASSERT_EQ(src->CopyTo(*small, 5000, &read, &written), S_OK);
    auto expect = Pattern(100, 4);
    expect.insert(expect.end(), data.begin(), data.begin() + 5000);

    STATSTG st;
    ASSERT_EQ(small->Stat(st), S_OK);
    EXPECT_EQ(st.pwcsName, L"Small");
    EXPECT_EQ(st.type, STGTY_STREAM);
    EXPECT_EQ(st.cbSize, 5100u);
    EXPECT_EQ(st.grfMode, kRW);
    // st still holds the name from the previous call, so this also shows that STATFLAG_NONAME
    // clears it.
    ASSERT_EQ(small->Stat(st, STATFLAG_NONAME), S_OK);
    EXPECT_TRUE(st.pwcsName.empty());

    // Streams are direct: Commit and Revert change nothing.
    EXPECT_EQ(small->Commit(), S_OK);
    EXPECT_EQ(small->Revert(), S_OK);
    small.reset();
    EXPECT_EQ(GetStream(*other, L"Small"), expect);

    // After their root goes, they answer STG_E_REVERTED.
    root.reset();
    EXPECT_EQ(src->Stat(st), STG_E_REVERTED);
    // Commit and Revert do nothing on a live stream, yet they still report that the root is gone.
    EXPECT_EQ(src->Commit(), STG_E_REVERTED);
    EXPECT_EQ(src->Revert(), STG_E_REVERTED);
    // Source and target are the same stale stream, and the call must answer with the error before
    // it reads or writes.
    EXPECT_EQ(src->CopyTo(*src, 10, &read, &written), STG_E_REVERTED);
}
