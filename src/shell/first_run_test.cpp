// The first start of a version on the machine copies the utility files once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "core/file_util.h"
#include "core/log.h"
#include "shell/app_common.h"
#include "shell/shell_test_util.h"

namespace fs = std::filesystem;

namespace {

// Lays out an install folder with one entry for each rule of the copy: two locales, a generator
// folder spelled Utils, a formset with templates and one without.
class FirstRun : public RelocatedInstallTest {
protected:
    FirstRun() : RelocatedInstallTest("first_run_test", L"firstrun") {}
    void SetUp() override
    {
        RelocatedInstallTest::SetUp();
        dir.Write("install/Locale/en-US/QuickStart/Start.pdf", "quick");
        dir.Write("install/Locale/en-US/Attribution/sub/Notice.txt", "notice");
        dir.Write("install/Locale/de-DE/QuickStart/Start.pdf", "schnell");
        dir.Write("install/Forms/Utils/Parvex", "generator");
        dir.Write("install/Forms/Utils/lib/companion.so", "lib");
        dir.Write("install/Forms/Police/Briefing.PPTX", "slides");
        dir.Write("install/Forms/Police/Notes.txt", "n");
        // A template one level down, to show that subfolders of a formset are not searched.
        dir.Write("install/Forms/Police/deck/Inner.pptx", "inner");
        dir.Write("install/Forms/Fire/readme.txt", "r");
    }
    fs::path Util() const { return data / "Util"; }
    std::string LogText()
    {
        // Flushed first, so lines still held by the logger are in the file when it is read.
        Log::GetLogger().Flush();
        return ReadText(Unicode::ToUtf8(Log::GetLogger().GetLogFilePath()));
    }
};

} // namespace

TEST_F(FirstRun, CopiesDocumentsGeneratorAndTemplatesOncePerVersion)
{
    {
        CAppCommon app;
        CGlobalsMgr& g = app.GetGlobalsMgr();
        ASSERT_EQ(g.Create(), 1);
        std::wstring marker;
        ASSERT_TRUE(g.IsFirstRunMachineWide(marker));
        EXPECT_EQ(marker, FileUtil::JoinPath(g.GetUtilFolder(), L"firstrun_8_1_6_36462.marker"));
        EXPECT_TRUE(g.CopyUtilFiles());
        // The marker made above is found, so the same version no longer counts as a first run.
        EXPECT_FALSE(g.IsFirstRunMachineWide(marker));
    }
    EXPECT_EQ(ReadText(Util() / "en-US/QuickStart/Start.pdf"), "quick");
    EXPECT_EQ(ReadText(Util() / "en-US/Attribution/sub/Notice.txt"), "notice");
    EXPECT_EQ(ReadText(Util() / "de-DE/QuickStart/Start.pdf"), "schnell");
    // de-DE has only a QuickStart folder, and no empty one is made for the missing documents.
    EXPECT_FALSE(fs::exists(Util() / "de-DE/Attribution"));
    EXPECT_EQ(ReadText(Util() / "Forms/utils/Parvex"), "generator");
    EXPECT_EQ(ReadText(Util() / "Forms/utils/lib/companion.so"), "lib");
    // The source folder is spelled Utils, but only the lower-case target may appear.
    EXPECT_FALSE(fs::exists(Util() / "Forms/Utils"));
    // The upper-case extension is accepted and the file keeps its own spelling.
    EXPECT_EQ(ReadText(Util() / "Forms/Police/Briefing.PPTX"), "slides");
    EXPECT_FALSE(fs::exists(Util() / "Forms/Police/Notes.txt"));
    EXPECT_FALSE(fs::exists(Util() / "Forms/Police/deck"));
    // Fire holds no template, so not even its folder is made.
    EXPECT_FALSE(fs::exists(Util() / "Forms/Fire"));
    const std::string log = LogText();
    // The log line shows the version with dots, unlike the marker's name.
    EXPECT_NE(log.find("IsFirstRunMachineWide: created marker for version: 8.1.6.36462 at: "), std::string::npos);

    // A new copy replaces what the targets hold; no Locale folder: no copy and the ERR line.
    dir.Write("data/Util/en-US/QuickStart/Start.pdf", "edited");
    {
        CAppCommon app;
        ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
        EXPECT_TRUE(app.GetGlobalsMgr().CopyUtilFiles());
        EXPECT_EQ(ReadText(Util() / "en-US/QuickStart/Start.pdf"), "quick");
        // With the marker gone RunFirstRunCopy sees a first run again, and without Locale the copy
        // returns false, which leads to the ERR line.
        fs::remove(Util() / "firstrun_8_1_6_36462.marker");
        fs::rename(install / "Locale", dir / "Locale.away");
        app.GetGlobalsMgr().RunFirstRunCopy();
        fs::rename(dir / "Locale.away", install / "Locale");
    }
    EXPECT_NE(LogText().find("Failed to move util files to ProgramData folder."), std::string::npos);
}

TEST_F(FirstRun, TwoProgramsStartingTogetherCopyOnceAndBothStart)
{
    // Each child starts the globals and reports: 10 copied, 20 not the first, 1 failed.
    pid_t children[2];
    // The pipe is a starting gate. Nothing is written to it: read returns only when every write
    // end is closed, so each child closes its own and the parent closes the last one after both
    // forks.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(gate[1]);
            char c;
            (void)!::read(gate[0], &c, 1); // both go at once
            int status = 1;
            {
                // The inner block destroys the app before _exit, which runs no destructors.
                CAppCommon app;
                CGlobalsMgr& g = app.GetGlobalsMgr();
                std::wstring marker;
                // Only the child that made the marker goes on to copy, and a failed copy reports 1
                // like a failed start.
                if (g.Create() == 1)
                    status = g.IsFirstRunMachineWide(marker) ? (g.CopyUtilFiles() ? 10 : 1) : 20;
            }
            ::_exit(status);
        }
    }
    ::close(gate[0]);
    ::close(gate[1]); // releases both
    std::vector<int> codes;
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        codes.push_back(WEXITSTATUS(status));
    }
    // Either child may win, so the codes are sorted before the comparison.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{10, 20}));
    EXPECT_EQ(ReadText(Util() / "Forms/Police/Briefing.PPTX"), "slides");
    // Both settings files must exist after the two simultaneous starts.
    EXPECT_TRUE(fs::exists(data / "app.ini"));
    EXPECT_TRUE(fs::exists(user / "user.ini"));
}

TEST_F(FirstRun, TheGeneratorIsCopiedAlthoughTheFormsFolderCannotBeListed)
{
    // Forms can be passed through but not read: the listing fails, Forms/utils can be reached.
    dir.Write("install/Forms/utils/Parvex", "generator");
    // Only the exact spelling utils can be reached by name; Utils would need the listing, which is
    // about to fail.
    fs::remove_all(install / "Forms/Utils");
    CAppCommon app;
    CGlobalsMgr& g = app.GetGlobalsMgr();
    ASSERT_EQ(g.Create(), 1);
    const bool root = ::geteuid() == 0;
    if (root) { // root lists everything: the copy runs as an unprivileged user
        // The other user must be able to pass through the temporary folder to reach what lies
        // below it.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // The child has to write into the data folder, so its contents change owner. The iterator
        // does not yield data itself, which therefore follows separately.
        for (const auto& e : fs::recursive_directory_iterator(data))
            ASSERT_EQ(::chown(e.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
    }
    // Execute without read permission lets a path pass through Forms while listing it fails.
    fs::permissions(install / "Forms", fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_exec
                                           | fs::perms::others_exec);
    // The copy runs in a child because giving up root cannot be undone, and the parent still has
    // to restore the permissions.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since after setuid the process may no longer change it.
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        ::_exit(g.CopyUtilFiles() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Restored ahead of the remaining checks, which may leave the test early, so the folder can be
    // cleaned up.
    fs::permissions(install / "Forms", fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    // 3 says that the switch of user failed, so the copy never ran and there is nothing to judge.
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "no unprivileged user to run the copy as";
    EXPECT_EQ(WEXITSTATUS(status), 0); // the listing error ends the copy with false
    EXPECT_EQ(ReadText(Util() / "Forms/utils/Parvex"), "generator");
    // The locale documents are copied before Forms is touched, so the failed listing does not
    // affect them.
    EXPECT_EQ(ReadText(Util() / "en-US/QuickStart/Start.pdf"), "quick");
    // Formset folders are found only through the listing, so no templates arrive.
    EXPECT_FALSE(fs::exists(Util() / "Forms/Police"));
}
