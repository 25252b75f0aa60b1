// Files we write are read by independent readers (python3-olefile, gsf), and files
// that libgsf writes are read by us.
#include "platform/storage/compound_file.h"

#include "platform/storage/storage_test_util.h"
#include "platform/win32/unicode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>

using namespace storage_test;

namespace {

// Only standard output is captured, so callers that want error text append "2>&1" to the command.
// Bytes are appended by count, which keeps zero bytes, so binary output of "gsf cat" can be
// compared whole. If the pipe can't be opened, the result is empty and *status keeps the value the
// caller gave it.
std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    // pclose waits for the command to end and gives its wait status, not a plain exit code; 0
    // still means that it exited with 0.
    int rc = ::pclose(p);
    if (status)
        *status = rc;
    return out;
}

// Uses the same interpreter path as the checks below, so a module installed for another Python
// does not count. Both probes discard their output and go by the exit status.
bool HaveOlefile() { return std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") == 0; }
bool HaveGsf() { return std::system("gsf --version >/dev/null 2>&1") == 0; }

// Reads a compound file with olefile and checks it against a folder that mirrors its
// streams (one file per stream, storages as folders) and a clsid list.
const char* kOlefileCheck = R"PY(
import os, sys, olefile
path, mirror, sector = sys.argv[1], sys.argv[2], int(sys.argv[3])
ole = olefile.OleFileIO(path)
errors = []
if ole.sectorsize != sector: errors.append('sector size %d' % ole.sectorsize)
streams = set('/'.join(e) for e in ole.listdir(streams=True, storages=False))
storages = set('/'.join(e) for e in ole.listdir(streams=False, storages=True))
want_streams, want_storages = set(), set()
for d, dirs, files in os.walk(mirror):
    rel = os.path.relpath(d, mirror)
    for f in files:
        if rel == '.' and f == 'clsids.txt': continue
        want_streams.add(f if rel == '.' else rel + '/' + f)
    for s in dirs: want_storages.add(s if rel == '.' else rel + '/' + s)
if streams != want_streams: errors.append('streams %s' % sorted(streams ^ want_streams))
if storages != want_storages: errors.append('storages %s' % sorted(storages ^ want_storages))
for s in streams & want_streams:
    if ole.openstream(s).read() != open(os.path.join(mirror, s), 'rb').read(): errors.append('content ' + s)
for line in open(os.path.join(mirror, 'clsids.txt')):
    name, clsid = line.split()
    if ole.getclsid(name).upper() != clsid: errors.append('clsid %s %s' % (name, ole.getclsid(name)))
print('\n'.join(errors) if errors else 'OK')
)PY";

// Replacing streams by streams of the same size, each save on a fresh open, does not
// make a file with an extension list (version 3) or of large sectors (version 4) grow
// save after save, and olefile reads what the last save wrote.
TEST(CompoundFileInterop, SameSizeReplacementsKeepTheFileSize)
{
    if (!HaveOlefile())
        GTEST_SKIP() << "python3-olefile missing";
    for (const uint32_t sectorSize : {512u, 4096u}) {
        SCOPED_TRACE(sectorSize);
        TempDir dir("cfb_interop_test");
        const auto path = dir / "same.vqs";
        const auto mirror = dir / "mirror";
        std::filesystem::create_directories(mirror);
        // Each stream goes into the storage and, under its UTF-8 name, into the mirror folder, so
        // the mirror is what olefile is expected to find.
        auto put = [&](IStorage& stg, const std::wstring& name, std::vector<uint8_t> data) {
            PutStream(stg, name, data);
            WriteFileBytes(mirror / Unicode::ToUtf8(name), data);
        };
        {
            // The storage is opened in direct mode, so no Commit is needed here: releasing root at
            // the end of this block closes the file, and that writes the changes.
            STGOPTIONS opts;
            opts.ulSectorSize = sectorSize;
            StoragePtr root;
            ASSERT_EQ(StgCreateStorageEx(path, STGM_CREATE | kRW, STGFMT_DOCFILE, 0, &opts, root), S_OK);
            // With 512-byte sectors the nine streams alone take 9 * 2048 = 18432 sectors. A table
            // sector has 128 entries, so 144 table sectors are needed, more than the 109 that the
            // header can list. With 4096-byte sectors it is 2304 sectors and no extension list.
            for (int i = 0; i < 9; ++i)
                put(*root, L"Photo " + std::to_wstring(i), Pattern(1 << 20, unsigned(i)));
            // 310 bytes is below the 4096-byte cutoff, so this one is kept as a small stream in
            // 64-byte mini sectors.
            put(*root, L"EditHistory", Pattern(310, 50));
        }
        // Ten saves of the small stream, then ten of a large one (whose new copy needs
        // room beside the old one until the header switches).
        auto saves = [&](bool large, int seed) {
            // Each round opens the file anew, so the space freed by the save before has to be
            // found again from the file itself and not from memory.
            std::vector<uintmax_t> sizes;
            for (int save = 0; save < 10; ++save) {
                StoragePtr root;
                // EXPECT is used in this lambda because gtest's ASSERT macros return without a
                // value, and the lambda returns the sizes.
                EXPECT_EQ(StgOpenStorageEx(path, STGM_TRANSACTED | kRW, STGFMT_DOCFILE, 0, nullptr, root), S_OK);
                if (large)
                    put(*root, L"Photo 4", Pattern(1 << 20, unsigned(seed + save)));
                else
                    put(*root, L"EditHistory", Pattern(310, unsigned(seed + save)));
                EXPECT_EQ(root->Commit(), S_OK);
                // The root must be released before the size is taken, so that the file is closed
                // and its length is final.
                root.reset();
                sizes.push_back(std::filesystem::file_size(path));
            }
            return sizes;
        };
        // The first save of a packed file takes room for the new copy (and, in version
        // 3, a pool below the extension list); later saves reuse it.
        const uintmax_t created = std::filesystem::file_size(path);
        const std::vector<uintmax_t> small = saves(false, 70);
        // The allowance is 64 sectors: 32768 bytes for 512-byte sectors, 262144 for 4096-byte
        // ones. The following loop then allows no growth at all over the first save.
        EXPECT_LE(small[0], created + 64 * sectorSize);
        for (size_t i = 1; i < small.size(); ++i)
            EXPECT_LE(small[i], small[0]) << "small save " << i;
        const std::vector<uintmax_t> large = saves(true, 80);
        // The larger of the first two saves is the settled size, since the second may still need
        // room that the first could not free before its header switched. From the third save on,
        // nothing may exceed it.
        const uintmax_t settled = std::max(large[0], large[1]);
        EXPECT_LE(settled, created + (2 << 20) + 64 * sectorSize);
        for (size_t i = 2; i < large.size(); ++i)
            EXPECT_LE(large[i], settled) << "large save " << i;
        // The script opens clsids.txt without a check, so the file must exist even when no class
        // id is to be compared. The script leaves this name out of the expected streams.
        WriteFileBytes(mirror / "clsids.txt", {});
        WriteFileBytes(dir / "check.py", std::vector<uint8_t>(kOlefileCheck, kOlefileCheck + std::strlen(kOlefileCheck)));
        // The script reports differences by printing them, not by its exit status, so the output
        // is what is compared. With error output merged in, a Python traceback also ends up in the
        // failure message.
        EXPECT_EQ(RunCommand("/usr/bin/python3 " + (dir / "check.py").string() + " " + path.string() + " " +
                             mirror.string() + " " + std::to_string(sectorSize) + " 2>&1"),
                  "OK\n");
    }
}

} // namespace

// Builds a file with nested storages, a class id and many streams, commits it, changes it and
// commits again in the same session, then has olefile and gsf read the result. The mirror folder
// and the class id list are changed in step with the storage, so they describe the state after the
// second commit only.
TEST(CompoundFileInterop, OlefileAndGsfReadOurFiles)
{
    if (!HaveOlefile() || !HaveGsf())
        GTEST_SKIP() << "python3-olefile or gsf missing";
    for (uint32_t sectorSize : {512u, 4096u}) {
        SCOPED_TRACE(sectorSize);
        TempDir dir("cfb_interop_test");
        const auto path = dir / "ours.vqs";
        const auto mirror = dir / "mirror";
        std::filesystem::create_directories(mirror / "Attachments" / "A1");
        std::filesystem::create_directories(mirror / "Many");
        std::string clsids;
        {
            STGOPTIONS opts;
            opts.ulSectorSize = sectorSize;
            StoragePtr root;
            ASSERT_EQ(StgCreateStorageEx(path, STGM_CREATE | STGM_TRANSACTED | kRW, STGFMT_DOCFILE, 0, &opts, root), S_OK);
            auto put = [&](IStorage& stg, const std::string& rel, const std::wstring& name, size_t size, unsigned seed) {
                auto data = Pattern(size, seed);
                PutStream(stg, name, data);
                WriteFileBytes(mirror / rel / Unicode::ToUtf8(name), data);
            };
            // 5000 bytes is above the 4096-byte cutoff and 300 below it, so the root starts with
            // one stream of each layout.
            put(*root, "", L"Contents", 5000, 1);
            put(*root, "", L"EditHistory", 300, 2);
            StoragePtr att, a1, many;
            ASSERT_EQ(root->CreateStorage(L"Attachments", kRW, att), S_OK);
            ASSERT_EQ(att->CreateStorage(L"A1", kRW, a1), S_OK);
            ASSERT_EQ(a1->SetClass(MakeClsid(0xABCDEF01)), S_OK);
            clsids += "Attachments/A1 ABCDEF01-1234-5678-0102-030405060708\n";
            put(*att, "Attachments", L".Directory", 150, 3);
            put(*a1, "Attachments/A1", L"Contents", 300000, 4);
            // Exactly 4096 bytes is the first size that is kept in regular sectors; the empty
            // stream after it has no sectors at all.
            put(*a1, "Attachments/A1", L"WorkBk", 4096, 5);
            put(*a1, "Attachments/A1", L"Thumbnail", 0, 6);
            ASSERT_EQ(root->CreateStorage(L"Many", kRW, many), S_OK);
            // Directory entries take 128 bytes, so 300 of them fill 75 sectors of 512 bytes or 10
            // of 4096. The sizes run from 0 at i = 0 through 4070 at i = 110 and 4107 at i = 111,
            // and so fall on both sides of the cutoff.
            for (int i = 0; i < 300; ++i) // several directory sectors
                put(*many, "Many", L"stream " + std::to_wstring(i), size_t(i * 37 % 5000), unsigned(100 + i));
            ASSERT_EQ(root->Commit(), S_OK);
            // A second commit that changes a little, as a save in place does.
            put(*root, "", L"EditHistory", 350, 7);
            ASSERT_EQ(att->DestroyElement(L"A1"), S_OK);
            // The handle outlives the element it was opened on; from the DestroyElement call on it
            // can only answer STG_E_REVERTED.
            a1.reset();
            std::filesystem::remove_all(mirror / "Attachments" / "A1");
            // The script looks up every listed name in the file, so the line of the destroyed A1
            // has to go.
            clsids.clear();
            StoragePtr a2;
            ASSERT_EQ(att->CreateStorage(L"A2", kRW, a2), S_OK);
            ASSERT_EQ(a2->SetClass(MakeClsid(0x11)), S_OK);
            std::filesystem::create_directories(mirror / "Attachments" / "A2");
            clsids += "Attachments/A2 00000011-1234-5678-1112-131415161718\n";
            put(*a2, "Attachments/A2", L"Contents", 10000, 8);
            // The root is transacted, so without this call the changes since the first commit
            // would be dropped when root is released.
            ASSERT_EQ(root->Commit(), S_OK);
        }
        WriteFileBytes(mirror / "clsids.txt", std::vector<uint8_t>(clsids.begin(), clsids.end()));
        WriteFileBytes(dir / "check.py", std::vector<uint8_t>(kOlefileCheck, kOlefileCheck + std::strlen(kOlefileCheck)));
        const std::string out = RunCommand("/usr/bin/python3 " + (dir / "check.py").string() + " " + path.string() + " " +
                                    mirror.string() + " " + std::to_string(sectorSize) + " 2>&1");
        EXPECT_EQ(out, "OK\n");

        const std::string listing = RunCommand("gsf list " + path.string() + " 2>&1");
        EXPECT_NE(listing.find("Attachments/A2/Contents"), std::string::npos) << listing;
        // gsf prints the size in front of the name, so this also checks the length in the
        // directory entry.
        EXPECT_NE(listing.find("10000 Attachments/A2/Contents"), std::string::npos) << listing;
        EXPECT_NE(listing.find("Many/stream 299"), std::string::npos);
        // Error output is not merged here, because the result is compared byte for byte with the
        // stream.
        const std::string cat = RunCommand("gsf cat " + path.string() + " Attachments/A2/Contents");
        EXPECT_TRUE(cat == std::string(reinterpret_cast<const char*>(Pattern(10000, 8).data()), 10000));
    }
}

// Goes the other way: gsf packs a folder into a compound file, each stream is opened by its path
// and compared with its source, and then one stream is replaced and the file read back with gsf.
TEST(CompoundFileInterop, WeReadFilesThatGsfWrites)
{
    if (!HaveGsf())
        GTEST_SKIP() << "gsf missing";
    TempDir dir("cfb_interop_test");
    const auto src = dir / "src";
    std::map<std::string, std::vector<uint8_t>> files = {
        {"Contents", Pattern(3000, 1)},
        {"Empty", {}},
        {"Attachments/.Directory", Pattern(64, 2)},
        {"Attachments/A1/Contents", Pattern(200000, 3)},
        {"Attachments/A1/WorkBk", Pattern(4096, 4)},
        {"Attachments/A2/Contents", Pattern(4095, 5)},
    };
    // Sizes grow in steps of 311, from 0 to 12129, and pass the cutoff between i = 13 (4043) and i
    // = 14 (4354).
    for (int i = 0; i < 40; ++i)
        files["Many/s" + std::to_string(i)] = Pattern(size_t(i * 311), unsigned(10 + i));
    for (auto& [rel, data] : files) {
        std::filesystem::create_directories((src / rel).parent_path());
        WriteFileBytes(src / rel, data);
    }
    const auto path = dir / "gsf.ole";
    int status = 0;
    // The command runs inside the source folder so that elements get names relative to it. With
    // "&&", a failed cd also gives a status other than 0.
    RunCommand("cd " + src.string() + " && gsf createole " + path.string() + " Contents Empty Attachments Many 2>&1", &status);
    ASSERT_EQ(status, 0);

    StoragePtr root;
    ASSERT_EQ(StgOpenStorageEx(path, STGM_TRANSACTED | kRW, STGFMT_DOCFILE, 0, nullptr, root), S_OK);
    size_t checked = 0;
    for (auto& [rel, data] : files) {
        StoragePtr stg = nullptr;
        IStorage* at = root.get();
        std::vector<StoragePtr> keep;
        std::string rest = rel;
        // Opens one storage per path part: "Attachments/A1/Contents" opens Attachments, then A1,
        // and leaves "Contents" in rest as the stream name.
        for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest = rest.substr(slash + 1)) {
            StoragePtr next;
            ASSERT_EQ(at->OpenStorage(Unicode::FromUtf8(rest.substr(0, slash)), kRO, next), S_OK) << rel;
            // at is a plain pointer, so keep has to own the storages while the path is followed.
            // It is emptied after each file, which matters too: a storage that still has a handle
            // can't be opened again for the next path.
            keep.push_back(next);
            at = next.get();
        }
        EXPECT_EQ(GetStream(*at, Unicode::FromUtf8(rest)), data) << rel;
        ++checked;
    }
    EXPECT_EQ(checked, files.size());

    // Changing the other writer's file and reading it back with olefile's view of it.
    PutStream(*root, L"Contents", Pattern(9000, 99));
    // Contents grows from 3000 to 9000 bytes and so moves from the small streams to regular
    // sectors, in a layout that another writer chose.
    ASSERT_EQ(root->Commit(), S_OK);
    root.reset();
    const std::string cat = RunCommand("gsf cat " + path.string() + " Contents");
    EXPECT_TRUE(cat == std::string(reinterpret_cast<const char*>(Pattern(9000, 99).data()), 9000));
    // This stream was not touched by the commit and must still be found at its full length.
    const std::string cat2 = RunCommand("gsf cat " + path.string() + " Attachments/A1/Contents");
    EXPECT_EQ(cat2.size(), 200000u);
}

// A version-3 file above 7 MB needs extension-list sectors for its allocation table.
// Saves in place (small and large changes, removals) keep it readable by olefile and
// gsf, and a small change rewrites a few sectors only.
TEST(CompoundFileInterop, FilesWithAnExtensionListStayReadable)
{
    if (!HaveOlefile() || !HaveGsf())
        GTEST_SKIP() << "python3-olefile or gsf missing";
    TempDir dir("cfb_interop_test");
    const auto path = dir / "large.vqs";
    const auto mirror = dir / "mirror";
    std::filesystem::create_directories(mirror);
    auto put = [&](IStorage& stg, const std::wstring& name, std::vector<uint8_t> data) {
        PutStream(stg, name, data);
        WriteFileBytes(mirror / Unicode::ToUtf8(name), data);
    };
    {
        StoragePtr root;
        ASSERT_EQ(StgCreateStorageEx(path, STGM_CREATE | kRW, STGFMT_DOCFILE, 0, nullptr, root), S_OK);
        for (int i = 0; i < 9; ++i)
            put(*root, L"Photo " + std::to_wstring(i), Pattern(1 << 20, unsigned(i)));
        put(*root, L"EditHistory", Pattern(310, 50));
    }
    ASSERT_GT(std::filesystem::file_size(path), 109u * 128 * 512); // past what the header lists
    for (int save = 0; save < 4; ++save) {
        StoragePtr root;
        ASSERT_EQ(StgOpenStorageEx(path, STGM_TRANSACTED | kRW, STGFMT_DOCFILE, 0, nullptr, root), S_OK);
        // The size goes from 300 to 303 and the seed changes with each save, so every round has a
        // real change to write.
        put(*root, L"EditHistory", Pattern(300 + size_t(save), unsigned(60 + save)));
        if (save == 1) {
            auto photo = Pattern(1 << 20, 3);
            std::memcpy(photo.data() + 700000, "changed", 7);
            // Overwrites 7 bytes in the middle of a committed stream. 700000 is byte 96 of the
            // stream's sector 1367, so a single data sector is affected; the mirror gets the same
            // edit on the pattern the stream was created with.
            StreamPtr s;
            ASSERT_EQ(root->OpenStream(L"Photo 3", kRW, s), S_OK);
            ASSERT_EQ(s->Seek(700000, STREAM_SEEK_SET), S_OK);
            ASSERT_EQ(s->Write("changed", 7), S_OK);
            WriteFileBytes(mirror / "Photo 3", photo);
        }
        if (save == 2) {
            // Removing the 1 MiB photo frees 2048 sectors, but the new 3 MiB one needs 6144, so
            // this save has to both reuse space and extend the file.
            ASSERT_EQ(root->DestroyElement(L"Photo 0"), S_OK);
            std::filesystem::remove(mirror / "Photo 0");
            put(*root, L"Photo 9", Pattern(3 << 20, 9));
        }
        const auto before = ReadFileBytes(path);
        ASSERT_EQ(root->Commit(), S_OK);
        root.reset();
        if (save == 3) { // a small change once the file has settled
            const auto after = ReadFileBytes(path);
            size_t changed = 0;
            // Counts the 512-byte blocks that differ at the same offset. It relies on both lengths
            // being multiples of 512, as memcmp reads whole blocks.
            for (size_t i = 0; i < std::min(before.size(), after.size()); i += 512)
                changed += std::memcmp(before.data() + i, after.data() + i, 512) != 0;
            // Blocks by which the file grew or shrank count as changed as well.
            changed += (std::max(before.size(), after.size()) - std::min(before.size(), after.size())) / 512;
            EXPECT_LE(changed, 8u);
        }
        WriteFileBytes(mirror / "clsids.txt", {});
        WriteFileBytes(dir / "check.py", std::vector<uint8_t>(kOlefileCheck, kOlefileCheck + std::strlen(kOlefileCheck)));
        EXPECT_EQ(RunCommand("/usr/bin/python3 " + (dir / "check.py").string() + " " + path.string() + " " +
                             mirror.string() + " 512 2>&1"),
                  "OK\n")
            << "after save " << save;
        std::filesystem::remove(mirror / "clsids.txt");
    }
    const auto photo9 = Pattern(3 << 20, 9);
    // Photo 9 was written by the third save, so this also shows that the fourth left it intact.
    // The quotes keep the shell from splitting the name.
    EXPECT_TRUE(RunCommand("gsf cat " + path.string() + " 'Photo 9'") ==
                std::string(reinterpret_cast<const char*>(photo9.data()), photo9.size()));
}
