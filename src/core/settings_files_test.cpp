// Settings and profile files on a hostile or failing file system: entries that are no
// regular files, a full disk, read-only files, large files and two writers at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_util.h"
#include "core/log.h"
#include "core/private_profile.h"
#include "core/settings_mgr.h"
#include "tests/support/cpu_clock.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Collects every logged line while alive.
class LogLines {
public:
    // The old mask is saved before it is widened, so that the destructor can put it back. The
    // observer holds a pointer to this object, which therefore must not be copied or moved.
    LogLines()
    {
        m_mask = Log::GetLogger().GetMask();
        Log::GetLogger().EnableMask(Log::kDefaultMask);
        Log::GetLogger().SetLineObserver([this](std::string_view line) { m_text += std::string(line) + "\n"; });
    }
    ~LogLines()
    {
        // The observer goes first: a line logged after this object is gone would be appended to a
        // dead string.
        Log::GetLogger().SetLineObserver({});
        Log::GetLogger().SetMask(m_mask);
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    uint32_t m_mask = 0;
};

// A file-size limit as a full disk shows it: writes past limit fail with EFBIG.
class FullDisk {
public:
    // Lowers the soft limit and leaves the hard one, so the destructor may raise it again without
    // privileges. The limit holds for the whole process, so keep the object's scope small.
    explicit FullDisk(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // A write past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write returns EFBIG instead.
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit r = m_old;
        r.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler = SIG_DFL;
};

// Sorted, because a directory iterator gives its entries in no fixed order and the tests compare
// whole lists.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Each entry goes through the store's load and the in-place profile functions. A refusal has to
// name the path and the reason, both to the caller and in the log.
TEST(SettingsFiles, EntriesThatAreNoRegularFilesAreRefusedWithoutWaiting)
{
    TempDir dir("core_settings_files_test");
    fs::create_directories(dir / "folder.ini");
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    // The link leads to a device that has no end, so the reader has to judge the target's type and
    // not read until the file stops.
    fs::create_symlink("/dev/zero", dir / "zero.ini");
    fs::create_symlink(dir / "missing.ini", dir / "dangling.ini");
    {
        std::ofstream big(dir / "big.ini");
    }
    // One byte over the limit is the smallest size that has to be refused.
    fs::resize_file(dir / "big.ini", uint64_t(FileUtil::kSmallFileLimit) + 1);  // sparse
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"folder.ini", "is a folder"},
        {"fifo.ini", "is not a regular file"},
        {"zero.ini", "is not a regular file"},
        {"dangling.ini", "No such file or directory"},
        {"big.ini", "is larger than 64 MB"},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const auto& c : cases) {
        const std::wstring path = dir.File(c.name);
        LogLines log;
        CSettingsMgr store;
        // A value set before the failed load shows afterwards that the load left the store's
        // contents in place.
        store.WriteProfileStringW(L"User", L"Kept", L"1");
        std::wstring error;
        EXPECT_FALSE(store.LoadPropertyTree(path, &error)) << c.name;
        EXPECT_NE(error.find(path), std::wstring::npos) << c.name;
        EXPECT_NE(Unicode::ToUtf8(error).find(c.reason), std::string::npos) << Unicode::ToUtf8(error);
        EXPECT_EQ(store.GetProfileStringW(L"User", L"Kept", L""), L"1") << c.name;
        EXPECT_NE(log.Text().find(c.reason), std::string::npos) << c.name;
        // The in-place profile functions give their defaults and change nothing.
        EXPECT_EQ(GetPrivateProfileStringW(L"User", L"Name", L"def", path), L"def") << c.name;
        EXPECT_EQ(GetPrivateProfileIntW(L"User", L"N", 7, path), 7) << c.name;
        // The profile writer can create a file that is missing, so no refusal is asserted for the
        // dangling link.
        if (std::string(c.name) != "dangling.ini") {
            EXPECT_FALSE(WritePrivateProfileStringW(L"User", L"Name", L"x", path)) << c.name;
        }
    }
    // None of them may block (a FIFO opened for reading waits for a writer forever); the
    // bound only has to tell a hang from a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    // The refused writes must not have replaced the entries either: a rename over the FIFO would
    // have left a regular file in its place.
    EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.ini"));
    EXPECT_EQ(fs::file_size(dir / "big.ini"), uint64_t(FileUtil::kSmallFileLimit) + 1);
}

TEST(SettingsFiles, AFullDiskLeavesTheOldFileWholeAndSaysWhy)
{
    TempDir dir("core_settings_files_test");
    const std::string before = "[User]\nName=Ann\n";
    dir.Write("user.ini", before);
    // 8213 bytes, about twice the 4096 allowed below, so that the copy runs into the limit. It is
    // written while no limit is set yet.
    dir.Write("default.ini", "[User]\n" + std::string(8192, ';') + "\nName=Default\n");
    CSettingsMgr store;
    ASSERT_TRUE(store.LoadPropertyTree(dir.File("user.ini")));
    // Makes the saved text longer than the limit; the two lines in the file alone would still fit.
    store.WriteProfileStringW(L"User", L"Big", std::wstring(8192, L'x'));
    {
        LogLines log;
        // Declared after the log collector and so undone before it; the limit is gone when the
        // files are read back below.
        FullDisk full(4096);
        std::wstring error;
        EXPECT_FALSE(store.WritePropertyTree(dir.File("user.ini"), &error));
        EXPECT_NE(error.find(L"File too large"), std::wstring::npos) << Unicode::ToUtf8(error);
        // The in-place writer and the copy are tried under the same limit, since each has to clean
        // up its own partial output.
        EXPECT_FALSE(WritePrivateProfileStringW(L"User", L"Big", std::wstring(8192, L'y'), dir.File("user.ini")));
        std::wstring copyError;
        EXPECT_FALSE(FileUtil::CopyFileW(dir.File("default.ini"), dir.File("copy.ini"), copyError));
        EXPECT_NE(copyError.find(L"File too large"), std::wstring::npos);
        EXPECT_NE(log.Text().find("Unable to write profile file: " + (dir / "user.ini").string() + " (File too large)"),
                  std::string::npos);
    }
    EXPECT_EQ(dir.Read("user.ini"), before);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"default.ini", "user.ini"}));  // nothing half-written
}

TEST(SettingsFiles, ReadOnlyFilesAreLeftAlone)
{
    TempDir dir("core_settings_files_test");
    auto p = dir.Write("user.ini", "[User]\nName=Ann\n");
    // Replacing a file by rename needs write permission on the folder, not on the file. The mode
    // alone would not stop such a write, so the code has to check for it.
    fs::permissions(p, fs::perms::owner_read | fs::perms::group_read);
    CSettingsMgr store;
    ASSERT_TRUE(store.LoadPropertyTree(dir.File("user.ini")));
    store.WriteProfileStringW(L"User", L"Name", L"Bob");
    LogLines log;
    std::wstring error;
    EXPECT_FALSE(store.WritePropertyTree(dir.File("user.ini"), &error));
    EXPECT_FALSE(WritePrivateProfileStringW(L"User", L"Name", L"Cid", dir.File("user.ini")));
    // A read-only file is logged as a warning, while other write failures of the store are errors.
    EXPECT_NE(log.Text().find("[WRN]"), std::string::npos);
    EXPECT_NE(log.Text().find("Settings file is read-only and is left unchanged: " + p.string()), std::string::npos);
    EXPECT_EQ(dir.Read("user.ini"), "[User]\nName=Ann\n");
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST(SettingsFiles, LargeFilesLoadInLinearTime)
{
    // 200,000 keys in one section and 20,000 sections: a look-up per key over all keys
    // would take minutes.
    std::string text = "[Big]\n";
    for (int i = 0; i < 200000; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    for (int i = 0; i < 20000; ++i)
        text += "[S" + std::to_string(i) + "]\nk=v\n";
    // The section and the key return in other letter case. Both have to be found among the
    // existing names, so this line must neither open a second section nor change key7.
    text += "[big]\nkey7=repeated\n";
    TempDir dir("core_settings_files_test");
    dir.Write("big.ini", text);
    // CPU time of this thread and not wall time, so that a loaded machine does not fail the test.
    const auto start = test_support::ThreadCpuTime();
    CSettingsMgr store;
    ASSERT_TRUE(store.LoadPropertyTree(dir.File("big.ini")));
    EXPECT_EQ(store.GetProfileStringW(L"BIG", L"KEY199999", L""), L"199999");
    EXPECT_EQ(store.GetProfileStringW(L"Big", L"Key7", L""), L"7");  // the first wins
    EXPECT_EQ(store.GetProfileStringW(L"s19999", L"K", L""), L"v");
    // The target is the file the store was loaded from, so this write parses it again and looks up
    // some 220,000 keys for the merge. The time bound covers that as well.
    ASSERT_TRUE(store.WritePropertyTree(dir.File("big.ini")));
    // Well under a second of CPU; a quadratic look-up would take minutes.
    EXPECT_LT(test_support::ThreadCpuTime() - start, std::chrono::seconds(15));
}

TEST(SettingsFiles, ASectionIsRewrittenOnce)
{
    TempDir dir("core_settings_files_test");
    dir.Write("registry.ini", "[Other]\na=1\n[RecentFolders]\n; kept\n0=/old\n1=/older\n\n[Last]\nz=1\n");
    const std::wstring path = dir.File("registry.ini");
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    for (int i = 0; i < 2000; ++i)
        entries.emplace_back(std::to_wstring(i), L"/folder/" + std::to_wstring(i));
    // The name differs in case from the header in the file. The header's spelling and the comment
    // below it must stay, while the old keys are replaced and not merged: /older has to vanish.
    ASSERT_TRUE(WritePrivateProfileSection(L"recentfolders", entries, path));
    EXPECT_EQ(GetPrivateProfileStringW(L"RecentFolders", L"1999", L"", path), L"/folder/1999");
    EXPECT_EQ(GetPrivateProfileStringW(L"Last", L"z", L"", path), L"1");
    const std::string text = dir.Read("registry.ini");
    EXPECT_NE(text.find("[RecentFolders]\n; kept\n0=/folder/0\n"), std::string::npos);
    EXPECT_EQ(text.find("/older"), std::string::npos);
    // A section that the file does not have yet is added.
    ASSERT_TRUE(WritePrivateProfileSection(L"New", {{L"k", L"v"}}, path));
    EXPECT_EQ(GetPrivateProfileStringW(L"New", L"k", L"", path), L"v");
}

TEST(SettingsFiles, TwoProcessesWritingOneFileLoseNothing)
{
    // Each child adds its own keys through the in-place writer and the store's merge at
    // exit; without a lock across processes one read-modify-write undoes the other.
    for (int round = 0; round < 20; ++round) {
        // A new folder for each round, so that the lists of names and keys checked below come from
        // this round alone.
        TempDir dir("core_settings_files_test");
        dir.Write("user.ini", "[User]\nName=Ann\n");
        const std::wstring path = dir.File("user.ini");
        pid_t children[2];
        for (int c = 0; c < 2; ++c) {
            children[c] = ::fork();
            ASSERT_GE(children[c], 0);
            // The child must leave through _exit: returning would run the rest of the test twice
            // and let its TempDir delete the folder the other child still uses.
            if (children[c] == 0) {
                FileUtil::SetSyncWrites(false);  // the lock is under test, not the disk
                bool ok = true;
                // Ten separate read-modify-write cycles per child give the two many chances to
                // overlap. The call stands before "&& ok", so it runs even after an earlier
                // failure.
                for (int i = 0; i < 10; ++i)
                    ok = WritePrivateProfileStringW(L"Child" + std::to_wstring(c), L"K" + std::to_wstring(i), L"v",
                                                    path) && ok;
                CSettingsMgr store;
                ok = store.LoadPropertyTree(path) && ok;
                store.WriteProfileStringW(L"Store" + std::to_wstring(c), L"K", L"v");
                // The other child may have written since the load. The save has to take over keys
                // that are in the file but not in this store, or they would be lost.
                ok = store.WritePropertyTree(path) && ok;
                ::_exit(ok ? 0 : 1);
            }
        }
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            // Checks made in a child would not reach the parent's test result, so success travels
            // in the exit status.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << round;
        }
        CSettingsMgr store;
        ASSERT_TRUE(store.LoadPropertyTree(path));
        // 22 keys are expected: ten profile keys and one store key from each child.
        for (int c = 0; c < 2; ++c) {
            EXPECT_TRUE(store.HasKey(L"Store" + std::to_wstring(c), L"K")) << round;
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(store.HasKey(L"Child" + std::to_wstring(c), L"K" + std::to_wstring(i))) << round;
        }
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"user.ini"}) << round;  // no lock or temporary left
    }
}

TEST(SettingsFiles, LogLinesCannotBeForged)
{
    LogLines log;
    // The line break would otherwise start a line that looks like an entry of its own. The lone
    // surrogate DCE9 stands for the raw byte E9 and is shown as \xE9; a tab passes as it is.
    LOG_WRN(L"name\n[FTL] 00:00:00.000 forged\r\x01 \xDCE9 tab\tkept");
    EXPECT_NE(log.Text().find("name\\n[FTL] 00:00:00.000 forged\\r\\x01 \\xE9 tab\tkept\n"), std::string::npos)
        << log.Text();
    EXPECT_EQ(log.Text().find("\n[FTL]"), std::string::npos);
}

TEST(SettingsFiles, NamesThatAreNoUtf8StayNameable)
{
    TempDir dir("core_settings_files_test");
    // The byte E9 alone is not valid UTF-8. The escaped form carries it through the wide string,
    // so that the path turns back into the same bytes.
    const std::wstring path = Unicode::FromUtf8Escaped((dir / "caf\xE9.ini").string());
    ASSERT_TRUE(WritePrivateProfileStringW(L"User", L"Name", L"Ann", path));
    EXPECT_TRUE(fs::is_regular_file(dir / "caf\xE9.ini"));
    EXPECT_EQ(GetPrivateProfileStringW(L"User", L"Name", L"", path), L"Ann");
    CSettingsMgr store;
    ASSERT_TRUE(store.LoadPropertyTree(path));
    store.WriteProfileStringW(L"User", L"Name", L"Bob");
    ASSERT_TRUE(store.WritePropertyTree(path));
    // The save has to land on the same bytes and must not create a second file under a converted
    // name.
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"caf\xE9.ini"});
    std::vector<std::wstring> removed;
    EXPECT_TRUE(FileUtil::RemoveTreeNoFollow(path, &removed));
    // The removal reports the name in the same escaped form in which it was given.
    EXPECT_EQ(removed, std::vector<std::wstring>{path});
}
