/*
 * Tests the work item alone, the start-up and exit functions around it, and a real manager that is
 * queried or closed while it refreshes a folder. A gate holds a callback in mid-run, so the order
 * of submit, cancel and release does not hang on timing. The manager tests stretch the refresh
 * through the fake converter's delay and read the LoadTemplates setting to see whether it was
 * completed.
 */
#include "templates/template_work.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "core/log.h"
#include "core/settings_mgr.h"
#include "templates/template_database_manager.h"
#include "templates/template_test_util.h"

namespace {

using namespace template_test;
namespace fs = std::filesystem;

// A callback that blocks until released.
struct Gate {
    // Counts the caller in before blocking, so WaitEntered can tell that a run has begun. Once
    // opened the gate stays open, and later runs pass straight through.
    void Enter()
    {
        std::unique_lock lock(mutex);
        ++entered;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        ++finished;
    }
    void WaitEntered(int n)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered >= n; });
    }
    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    int finished = 0;
    bool open = false;
};

TEST(TemplateWorkItem, QueuedRunIsCancelledRunningOneWaitedFor)
{
    Gate gate;
    CTemplateWorkItem work([&] { gate.Enter(); });
    ASSERT_TRUE(work.Submit());
    // Until the worker has taken the first run, both would be in the queue and the waiter's cancel
    // would drop both.
    gate.WaitEntered(1);
    ASSERT_TRUE(work.Submit()); // queued behind the running one
    std::thread waiter([&] { work.WaitForCallbacks(true); });
    while (work.PendingRuns() != 0) // the waiter has dropped the queued run
        std::this_thread::yield();
    // Opened only after the cancel; earlier, the worker could finish the first run and start the
    // second before the waiter dropped it.
    gate.Open();
    waiter.join();
    {
        std::lock_guard lock(gate.mutex);
        EXPECT_EQ(gate.finished, 1); // the running run was waited for
    }
    EXPECT_EQ(work.StartedRuns(), 1); // the queued one never started

    ASSERT_TRUE(work.Submit());
    // Without cancelling, so the run just queued is carried out and raises the count from 1 to 2.
    work.WaitForCallbacks(false);
    EXPECT_EQ(work.StartedRuns(), 2);
    work.Close();
    EXPECT_FALSE(work.Submit());
}

TEST(TemplateWorkItem, CallbackLogsStartAndEndWithItsThreadId)
{
    TempDir dir;
    Log::Logger& logger = Log::GetLogger();
    ASSERT_TRUE(logger.InitLogFile(dir.File(), 0, L"work"));
    {
        // The inner scope ends the worker thread before the log is flushed and read.
        std::unique_ptr<CTemplateWorkItem> work;
        // A provider that returns null leaves the callback with nothing to do but write its two
        // log lines.
        CTemplateThreadProc::InitTemplateWork(work, [] { return std::shared_ptr<CTemplateDatabaseManager>(); });
        ASSERT_TRUE(work);
        work->Submit();
        work->WaitForCallbacks(false);
    }
    logger.Flush();
    std::ifstream in(GlobalUtil::ToUtf8(logger.GetLogFilePath()));
    logger.Close();
    std::vector<std::string> lines;
    // Each wanted line names the callback twice, first as the log scope and then in the message.
    // Searching from one character past the first match finds the message.
    for (std::string line; std::getline(in, line);)
        if (line.find("TemplateWorkCallback ") != std::string::npos)
            lines.push_back(line.substr(line.find("TemplateWorkCallback ", line.find("TemplateWorkCallback") + 1)));
    ASSERT_EQ(lines.size(), 2u);
    // The prefix with its space is 21 characters long, so the id runs from index 21 to the next
    // space: in "TemplateWorkCallback 4711 is starting." that space is at 25, which gives 4
    // characters.
    const std::string id = lines[0].substr(21, lines[0].find(' ', 21) - 21);
    EXPECT_EQ(lines[0], "TemplateWorkCallback " + id + " is starting.");
    EXPECT_EQ(lines[1], "TemplateWorkCallback " + id + " is finished.");
}

TEST(TemplateStart, AFailedStartIsShownLoggedAsTheAppsStepAndSubmitsNothing)
{
    InstalledFakes fakes;
    TempDir dir;
    CSettingsMgr settings;
    int runs = 0;
    CTemplateWorkItem work([&] { ++runs; });
    std::vector<std::string> lines;
    Log::GetLogger().SetLineObserver([&lines](std::string_view line) { lines.emplace_back(line); });
    // The hook throws after the manager is made but before its database is opened, so start-up
    // never reaches Submit.
    auto manager = InitTemplateDbMgr(dir.File("db"), dir.File("shared"), settings, &work,
                                     [](const std::shared_ptr<CTemplateDatabaseManager>&) {
                                         throw std::runtime_error("database folder is read-only");
                                     });
    // The observer refers to the local lines, so it must be removed before they go out of scope.
    Log::GetLogger().SetLineObserver(nullptr);
    // Lets a run that had been queued by mistake finish, so that the counts below would show it.
    work.WaitForCallbacks(false);
    EXPECT_TRUE(manager); // made before the failure, so the caller keeps it
    EXPECT_EQ(work.StartedRuns(), 0);
    EXPECT_EQ(runs, 0);
    // The fake host prints the type in decimal, so kMbIconError, 0x10, appears as 16.
    EXPECT_EQ(fakes.host->shown, (std::vector<std::wstring>{L"text/16:database folder is read-only"}));
    std::string found;
    for (const auto& l : lines)
        if (l.find("database folder is read-only") != std::string::npos)
            found = l;
    EXPECT_NE(found.find("CAppCommon::InitTemplateDbMgr ("), std::string::npos) << found;
    EXPECT_NE(found.find("EXC"), std::string::npos) << found;
}

class TemplateWorkRun : public ::testing::Test {
protected:
    TemplateWorkRun()
    {
        settings.WriteProfileStringW(L"PrivTemplates", L"Folder1", dir.File("T"));
        // Odd numbers go to the group Odd, so "fire 59" is the last template there, and the tests
        // search for it.
        for (int i = 0; i < 60; ++i)
            dir.Write("T/t" + std::to_string(i) + ".svg",
                      TemplateSvg(i % 2 ? "Odd" : "Even", "fire " + std::to_string(i), "skeywords=\"truck\""));
        for (int i = 0; i < 20; ++i)
            dir.Write("T/L/legacy" + std::to_string(i) + ".qlpt", "legacy");
        manager = std::make_shared<CTemplateDatabaseManager>(dir.File("db"), dir.File("shared"), settings);
        manager->SetDatabaseLocale("en-US");
        CTemplateThreadProc::InitTemplateWork(work, [this] { return manager; });
    }
    // Joins the worker while the manager, settings and fakes used by its callback still exist.
    ~TemplateWorkRun() override { work.reset(); }

    InstalledFakes fakes;
    TempDir dir;
    CSettingsMgr settings;
    std::shared_ptr<CTemplateDatabaseManager> manager;
    std::unique_ptr<CTemplateWorkItem> work;
};

TEST_F(TemplateWorkRun, EditorQueriesDuringRefresh)
{
    // With no work item, start-up opens the database and submits nothing; this manager is released
    // before the fixture's own opens the same folder.
    auto started = InitTemplateDbMgr(dir.File("db"), dir.File("shared"), settings, nullptr);
    ASSERT_TRUE(started);
    started.reset();
    ASSERT_TRUE(manager->CreateTemplateDatabase());
    fakes.converter->delay = std::chrono::milliseconds(1);
    ASSERT_TRUE(work->Submit());
    int answers = 0;
    for (int i = 0; i < 200; ++i) {
        answers += !manager->GetSearchTemplates("fire", "").empty();
        answers += !manager->GetTemplateGroups().empty();
        answers += !manager->GetTemplatesInGroup("Odd").empty();
        answers += int(manager->GetTemplateFolders().size() <= 3);
    }
    // Four checks in each of 200 rounds make 800; one empty answer during the refresh would lower
    // the sum.
    EXPECT_EQ(answers, 800);
    work->WaitForCallbacks(false);
    EXPECT_EQ(settings.GetProfileIntW(L"PrivTemplates", L"LoadTemplates", 0), 0);
    EXPECT_NE(manager->GetTemplatesInGroup("L").find("legacy19"), std::string::npos);
    EXPECT_NE(manager->GetSearchTemplates("truck", "Odd").find("fire 59"), std::string::npos);
}

TEST_F(TemplateWorkRun, ExitStopsRunningRefreshAndKeepsItsRequest)
{
    ASSERT_TRUE(manager->CreateTemplateDatabase());
    // Twenty conversions of 30 ms take about 600 ms one after another, which leaves time for the
    // exit to come before the last one.
    fakes.converter->delay = std::chrono::milliseconds(30);
    ASSERT_TRUE(work->Submit());
    // The exit comes once the refresh is converting.
    const auto converting = [&] {
        std::lock_guard lock(fakes.converter->mutex);
        return !fakes.converter->calls.empty();
    };
    // The limit of 30 seconds makes a refresh that never converts fail at the assertion below
    // instead of hanging the test.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !converting() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(converting());
    CloseTemplateDbMgr(manager.get(), work.get());
    {
        std::lock_guard lock(fakes.converter->mutex);
        EXPECT_LT(fakes.converter->calls.size(), 20u);
    }
    // The stopped refresh leaves the setting at 1, which is how the request outlives the exit.
    EXPECT_EQ(settings.GetProfileIntW(L"PrivTemplates", L"LoadTemplates", 0), 1);
    EXPECT_EQ(manager->GetTemplatesInGroup(""), ""); // closed

    // the next start carries the request out
    fakes.converter->delay = std::chrono::milliseconds(0);
    ASSERT_TRUE(manager->CreateTemplateDatabase());
    // Called on the test's own thread, so the results are there on return.
    manager->RunTemplateWork();
    EXPECT_EQ(settings.GetProfileIntW(L"PrivTemplates", L"LoadTemplates", 0), 0);
    EXPECT_NE(manager->GetTemplatesInGroup("L").find("legacy19"), std::string::npos);
}

} // namespace
