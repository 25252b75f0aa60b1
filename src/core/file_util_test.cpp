/*
 * Exercises the path, file, folder and stream helpers against real files in temporary folders,
 * with tables of inputs and expected results for the pure text functions. Tests that touch the
 * disk build their own folder first and then query, copy or delete inside it, so the order of
 * steps within a test matters. Some of them change state shared by the whole process, namely the
 * umask, the folder provider and the string loader, and put it back before they end. Permission
 * checks that root would bypass run only for other users.
 */
#include "core/file_util.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/res_string.h"
#include "core/text_util.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

TEST(FileUtil, PathText)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* parent;
        const wchar_t* name;
        const wchar_t* stem;
        const wchar_t* ext;
    };
    // Only the last dot starts an extension, so "case.tar.gz" splits into "case.tar" and ".gz",
    // and a leading dot as in ".hidden" starts none. A path ending in a separator has an empty
    // file name. Parents come back with "/" even when the input used "\".
    const Case cases[] = {
        {L"/a/b/c.vqs", L"/a/b", L"c.vqs", L"c", L".vqs"},
        {L"C:\\Data\\case.tar.gz", L"C:/Data", L"case.tar.gz", L"case.tar", L".gz"},
        {L"/a/b/", L"/a", L"", L"", L""},
        {L"/a//b", L"/a", L"b", L"b", L""},
        {L"/file", L"/", L"file", L"file", L""},
        {L"/", L"/", L"", L"", L""},
        {L"name.txt", L"", L"name.txt", L"name", L".txt"},
        {L"/x/.hidden", L"/x", L".hidden", L".hidden", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileUtil::GetParentPath(c.path), c.parent) << c.path;
        EXPECT_EQ(FileUtil::GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(FileUtil::GetStem(c.path), c.stem) << c.path;
        EXPECT_EQ(FileUtil::GetExtension(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(FileUtil::GetExtension(L"a/case.vqs", true), L"vqs");
    EXPECT_EQ(FileUtil::ReplaceExtension(L"/a/b.xml", L".svg"), L"/a/b.svg");
    // An extension passed without its dot gets one.
    EXPECT_EQ(FileUtil::ReplaceExtension(L"/a/b", L"svg"), L"/a/b.svg");
    // The separators on both sides of the joint collapse into one.
    EXPECT_EQ(FileUtil::JoinPath(L"/a/", L"/b"), L"/a/b");
    EXPECT_TRUE(FileUtil::HasExtension(L"VQS", {L".wvq", L".vqs"}));
    EXPECT_FALSE(FileUtil::HasExtension(L".vq", {L".vqs"}));
    EXPECT_EQ(FileUtil::GetAttachmentMediaKind(L"clip.MP4"), 2);
    EXPECT_EQ(FileUtil::GetAttachmentMediaKind(L"a.wav"), 3);
    EXPECT_EQ(FileUtil::GetAttachmentMediaKind(L"a.pdf"), 4);
    EXPECT_EQ(FileUtil::GetAttachmentMediaKind(L"noext"), 5);
}

TEST(FileUtil, IsValidFileNameCleans)
{
    struct Case {
        const wchar_t* in;
        bool ok;
        const wchar_t* out;
    };
    // Forbidden characters are dropped, not replaced: "..\..\etc" loses its two separators and
    // becomes "....etc". A rejected name stays exactly as passed, blanks included. Device names
    // match in any case and with an extension, but only with a single digit from 1 to 9, so COM0
    // and LPT12 pass.
    const Case cases[] = {
        {L"  My: Case?*.vqs ", true, L"My Case.vqs"},
        {L"a/b\\c|d\"e<f>g", true, L"abcdefg"},
        {L"..\\..\\etc", true, L"....etc"},
        {L" <> ", false, L" <> "},
        {L"CON", false, L"CON"},
        {L"con.txt", false, L"con.txt"},
        {L"CONSOLE", true, L"CONSOLE"},
        {L"LPT1", false, L"LPT1"},
        {L"com9.log", false, L"com9.log"},
        {L"COM0", true, L"COM0"},
        {L"LPT12", true, L"LPT12"},
    };
    for (const auto& c : cases) {
        std::wstring name = c.in;
        EXPECT_EQ(FileUtil::IsValidFileName(name), c.ok) << c.in;
        EXPECT_EQ(name, c.out) << c.in;
    }
}

TEST(FileUtil, ExistenceQueries)
{
    TempDir dir("core_file_util_test");
    dir.Write("f.txt", "abc");
    dir.Write("sub/locked.txt", "x");
    EXPECT_TRUE(FileUtil::FileExists(dir.File("f.txt")));
    EXPECT_TRUE(FileUtil::FileExists(dir.File("sub")));  // folders count
    EXPECT_FALSE(FileUtil::FileExists(dir.File("missing")));
    EXPECT_FALSE(FileUtil::FileExists(L""));
    EXPECT_TRUE(FileUtil::IsFile(dir.File("f.txt")));
    EXPECT_FALSE(FileUtil::IsFile(dir.File("sub")));
    EXPECT_TRUE(FileUtil::IsDir(dir.File("sub")));
    EXPECT_FALSE(FileUtil::IsDir(dir.File("f.txt")));
    EXPECT_EQ(FileUtil::GetFileSize(dir.File("f.txt")), 3);
    EXPECT_EQ(FileUtil::GetFileSize(dir.File("missing")), -1);
    EXPECT_TRUE(FileUtil::IsLocalDrive(dir.File("f.txt")));

    // An exclusively locked file still exists but is not shareable.
    const int fd = ::open((dir.path() / "sub/locked.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The lock belongs to this open file and lasts until every descriptor for it is closed,
    // including the copy the child inherits from fork.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(FileUtil::FileExists(dir.File("sub/locked.txt")));
    const pid_t child = ::fork();  // flock is per open file: ask from another process
    // The child exits with 1 when the file looks shareable, so 0 is the expected answer. _exit
    // leaves without running the test program's exit handlers or flushing its buffers a second
    // time.
    if (child == 0)
        ::_exit(FileUtil::IsFileShareable(dir.File("sub/locked.txt")) ? 1 : 0);
    // Waiting also ensures the child's inherited descriptor is gone, so the close below really
    // drops the lock before the file is asked about again.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(fd);
    EXPECT_TRUE(FileUtil::IsFileShareable(dir.File("sub/locked.txt")));

    if (::geteuid() != 0) {  // root reads everything
        // Looking up an entry needs search permission on its parent, not on the entry itself, so
        // the closed folder must still be reported as existing.
        fs::permissions(dir.path() / "sub", fs::perms::none);
        EXPECT_TRUE(FileUtil::FileExists(dir.File("sub")));
        fs::permissions(dir.path() / "sub", fs::perms::owner_all);
    }
    // The length is given because the text contains a NUL, where a plain C string would end; the
    // file gets FF FE, "[" and 00.
    dir.Write("u16.ini", std::string("\xFF\xFE[\0", 4));
    EXPECT_TRUE(FileUtil::IsUTF16LEFile(dir.File("u16.ini")));
    EXPECT_FALSE(FileUtil::IsUTF16LEFile(dir.File("f.txt")));
}

TEST(FileUtil, CreateCopyRemove)
{
    TempDir dir("core_file_util_test");
    EXPECT_TRUE(FileUtil::EnsureDir(dir.File("a/b/c")));
    // Repeated on purpose: a folder that already exists counts as success.
    EXPECT_TRUE(FileUtil::EnsureDir(dir.File("a/b/c")));
    dir.Write("blocker", "x");
    // A regular file already holds this name, so no folder can exist there.
    EXPECT_FALSE(FileUtil::EnsureDir(dir.File("blocker")));
    EXPECT_FALSE(FileUtil::EnsureDir(L""));
    EXPECT_TRUE(FileUtil::EnsureWritable(dir.File("a")));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "a"), fs::directory_iterator()), 1);  // no TMP left

    std::wstring err;
    EXPECT_FALSE(FileUtil::CopyFileW(dir.File("nope"), dir.File("x"), err));
    EXPECT_NE(err.find(L"does not exist"), std::wstring::npos);
    dir.Write("src.txt", "payload");
    dir.Write("dst/old.txt", "old");
    EXPECT_TRUE(FileUtil::CopyFileW(dir.File("src.txt"), dir.File("dst/old.txt"), err)) << err;
    // Neither new nor new/deep exists yet; the copy has to create both.
    EXPECT_TRUE(FileUtil::CopyFileW(dir.File("src.txt"), dir.File("new/deep/x.txt"), err)) << err;
    // 7 is the length of "payload"; the 3 bytes of "old" were replaced, not appended to.
    EXPECT_EQ(FileUtil::GetFileSize(dir.File("dst/old.txt")), 7);

    dir.Write("tree/one.txt", "1");
    dir.Write("tree/sub/two.TXT", "2");
    FileUtil::CopyFolderTree(dir.File("tree"), dir.File("copy"));
    EXPECT_TRUE(fs::exists(dir.path() / "copy/sub/two.TXT"));
    std::vector<std::wstring> found;
    // Matches in any case, so ".txt" finds one.txt and two.TXT; FindFilesInFolder below finds only
    // the first.
    FileUtil::GetFilesInFolder(dir.File("tree"), {L".txt"}, found);
    EXPECT_EQ(found.size(), 2u);
    // FindFilesInFolder appends, so earlier results would be counted again.
    found.clear();
    FileUtil::FindFilesInFolder(dir.File("tree"), L".txt", found);
    EXPECT_EQ(found.size(), 1u);  // case counts
    EXPECT_EQ(FileUtil::FindFileInFolderTree((dir.path() / "tree").string(), ".TXT").size(), 1u);
    // A missing start folder gives an empty list instead of an exception.
    EXPECT_TRUE(FileUtil::FindFileInFolderTree((dir.path() / "none").string(), ".txt").empty());

    EXPECT_TRUE(FileUtil::Remove(dir.File("src.txt")));
    // The file is already gone, so this fails; false keeps the expected failure out of the log.
    EXPECT_FALSE(FileUtil::Remove(dir.File("src.txt"), false));
    EXPECT_TRUE(FileUtil::RemoveAll(dir.File("copy")));
    EXPECT_FALSE(fs::exists(dir.path() / "copy"));

    EXPECT_TRUE(FileUtil::WriteFileAtomic(dir.File("atomic.txt"), "v1"));
    EXPECT_TRUE(FileUtil::WriteFileAtomic(dir.File("atomic.txt"), "v2"));
    EXPECT_TRUE(FileUtil::FileInheritParentPermissions(dir.File("atomic.txt")));
    std::ifstream in(dir.path() / "atomic.txt");
    std::string v;
    in >> v;
    EXPECT_EQ(v, "v2");
    // Unlike CopyFileW, WriteFileAtomic does not create missing folders.
    EXPECT_FALSE(FileUtil::WriteFileAtomic(dir.File("no/such/dir/f.txt"), "x"));
}

// The mask is read without being changed: a file another thread creates meanwhile
// always gets it.
TEST(FileUtil, UmaskIsReadWithoutLoweringIt)
{
    // umask can only be read by setting it, so this call both fixes a known start value and keeps
    // the old one for the end.
    const mode_t old = ::umask(022);
    for (mode_t mask : {mode_t(027), mode_t(002), mode_t(077)}) {
        ::umask(mask);
        EXPECT_EQ(FileUtil::ProcessUmask(), unsigned(mask));
        // umask returns the previous mask; setting the same value again makes this check without
        // changing anything.
        EXPECT_EQ(::umask(mask), mask);  // left as it was
    }
    TempDir dir;
    ::umask(027);
    const std::wstring target = dir.File("target.txt");
    ASSERT_TRUE(FileUtil::WriteFileAtomic(target, "x"));
    std::atomic<bool> stop{false};
    // Keeps the permission code, which depends on the mask, running while the loop below creates
    // files. A mask lowered even briefly would show up in one of them.
    std::thread chmodder([&] {
        while (!stop)
            FileUtil::FileInheritParentPermissions(target);
    });
    int loose = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string path = (dir.path() / ("f" + std::to_string(i))).string();
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ::fstat(fd, &st);
        ::close(fd);
        ::unlink(path.c_str());
        // With mask 027 a file asked for as 0666 gets 0640, which shares no bit with 027. Created
        // under a mask of 0 it would keep 0666, and 0666 & 027 is 026, so it counts as loose.
        loose += (st.st_mode & 027) != 0;
    }
    // Must come before the join, since the thread loops until it sees the flag.
    stop = true;
    chmodder.join();
    ::umask(old);
    EXPECT_EQ(loose, 0);
}

TEST(FileUtil, FolderMap)
{
    TempDir dir("core_file_util_test");
    fs::create_directories(dir.path() / "templates/sub");
    fs::create_directories(dir.path() / "templates2");
    // The stored folder ends with "/" while the queries do not; the two forms must still match.
    const std::map<std::wstring, std::wstring> folders = {{L"t", dir.File("templates") + L"/"}};
    EXPECT_TRUE(FileUtil::IsFolderInFolderMap(dir.File("templates"), folders));
    EXPECT_TRUE(FileUtil::IsFolderInFolderMap(dir.File("templates/sub"), folders));
    EXPECT_TRUE(FileUtil::IsFolderInFolderMap(dir.File("templates/sub/../sub"), folders));
    // Shares its leading text with "templates" but is a sibling, so a plain prefix comparison
    // would wrongly accept it.
    EXPECT_FALSE(FileUtil::IsFolderInFolderMap(dir.File("templates2"), folders));
    EXPECT_FALSE(FileUtil::IsFolderInFolderMap(dir.File(), folders));
}

TEST(FileUtil, ExpandFolderTokensOnePass)
{
    // The folders themselves contain "&" and even a whole token. Scanning inserted text again
    // would expand &PgmFldr inside its own replacement, so the expected results keep it literally.
    // The third function returns nothing, which stands for an unknown folder.
    FileUtil::SetFolderProvider({[] { return std::wstring(L"/opt/R&D &PgmFldr"); },
                                 [] { return std::wstring(L"/opt/R&D &PgmFldr/system"); },
                                 [] { return std::wstring(); }});
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    const Case cases[] = {
        {L"&SysFldr\\rings.ini", L"/opt/R&D &PgmFldr/system/rings.ini"},
        {L"&sysfldr/x", L"/opt/R&D &PgmFldr/system/x"},
        {L"&PgmFldr", L"/opt/R&D &PgmFldr"},
        {L"/data/R&D/&Other/a", L"/data/R&D/&Other/a"},
        {L"&SysDataFldr/s.xml", L"&SysDataFldr/s.xml"},  // folder unknown: token stays
        {L"no tokens", L"no tokens"},
        {L"&", L"&"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandFolderTokens(c.in), c.out) << c.in;
    // Empty functions bring back the defaults, which the next check relies on and later tests then
    // see.
    FileUtil::SetFolderProvider({});
    EXPECT_EQ(ExpandFolderTokens(L"&SysFldr"), FileUtil::GetInstallFolder() + L"/system");
}

TEST(FileUtil, StreamCopies)
{
    // 600 KiB takes two full pieces of 256 KiB and a rest of 88 KiB, so both the loop and a short
    // last piece are covered.
    std::string big(600 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    std::stringstream src(big), dst;
    // Starting at 100 shows that the copy goes back to the beginning first; otherwise the first
    // 100 bytes would be missing from dst.
    src.seekg(100);
    kResult r = CopyFileContents(src, dst);
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(dst.str(), big);
    EXPECT_EQ(dst.tellp(), 0);
    EXPECT_EQ(src.tellg(), 0);

    std::ofstream bad;  // never opened: writes fail
    std::stringstream small("abc");
    kResult f = CopyFileContents(small, bad);
    EXPECT_TRUE(f.Failed());
    EXPECT_FALSE(f.GetMessageText().empty());

    std::wstring text;
    // C3 A9 is valid UTF-8 for é. A lone E9 at the end is not, so the second text is read as
    // Windows-1252, where E9 is the same letter.
    std::stringstream utf8("caf\xC3\xA9"), ansi("caf\xE9");
    EXPECT_TRUE(CopyFileContentsToString(utf8, text));
    EXPECT_EQ(text, L"café");
    EXPECT_TRUE(CopyFileContentsToString(ansi, text));
    EXPECT_EQ(text, L"café");
    std::stringstream nib(std::string("\x12\xF0", 2));
    EXPECT_EQ(FileToNibbleText(nib, text), 4u);
    // The low nibble comes first: 0x12 gives 'A'+2 and 'A'+1, "CB", and 0xF0 gives 'A'+0 and
    // 'A'+15, "AP".
    EXPECT_EQ(text, L"CBAP");
}

TEST(FileUtil, WriteErrorMessage)
{
    TempDir dir("core_file_util_test");
    // Supplies fixed texts for the three messages, so the comparisons below do not depend on a
    // loaded string table.
    SetResStringLoader([](uint32_t id) -> std::wstring {
        switch (id) {
        case 7040: return L"An error occurred writing to file %1";
        case 7041: return L"Unable to open file %1. The file is currently opened in another application.";
        case 7042: return L"Unable to open file %1 due to permission settings.";
        default: return {};
        }
    });
    std::wstring text;
    // The folder is missing, which is neither a permission nor a lock problem, so the general
    // message 7040 is chosen.
    EXPECT_TRUE(GetFileWriteErrorMessage(dir.File("missing/x.pdf"), text));
    EXPECT_EQ(text, L"An error occurred writing to file " + dir.File("missing/x.pdf"));
    dir.Write("ro.pdf", "x");
    fs::permissions(dir.path() / "ro.pdf", fs::perms::owner_read);
    // Root may write despite the mode bits, so the permission message can be expected only for
    // other users.
    if (::geteuid() != 0) {
        EXPECT_TRUE(GetFileWriteErrorMessage(dir.File("ro.pdf"), text));
        EXPECT_NE(text.find(L"permission settings"), std::wstring::npos);
    }
    // The loader is shared by the whole process; clearing it keeps these texts out of later tests.
    SetResStringLoader(nullptr);
}
