// The application's command map, its update states and the start-up services' hooks.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/cmd/cmd_routing.h"
#include "shell/app_common.h"

namespace {

// Records each call as text so a test can compare the sequence. The number after "new" is the
// combined length of both arguments, so "new 0" shows that the command passed empty strings. Only
// the recent files 0 and 1 exist.
struct FakeDocManager : IAppDocManager {
    std::vector<std::string> calls;
    void OpenNewDocument(const std::wstring& wb, const std::wstring& xml, std::wstring&) override
    {
        calls.push_back("new " + std::to_string(wb.size() + xml.size()));
    }
    void FileOpen() override { calls.push_back("open"); }
    bool OpenRecentFile(unsigned i) override
    {
        calls.push_back("recent " + std::to_string(i));
        return true;
    }
    bool HasRecentFile(unsigned i) const override { return i < 2; }
};

// Runs one update pass for the command and reads back the resulting state. As in MFC, the true
// argument disables a command that has no handler.
bool Enabled(CCmdTarget& target, UINT id)
{
    CCmdUI ui(id);
    ui.DoUpdate(&target, true);
    return ui.m_enabled;
}

TEST(AppCommands, StatesWithAndWithoutADocumentManager)
{
    CAppCommon app;
    // Ids from 57616 on are recent files, with the index counted from there: 57616 and 57617 give
    // 0 and 1, which the fake has, while 57618 and 57631 give 2 and 15, which it lacks.
    struct Case {
        UINT id;
        bool without, with;
    } cases[] = {
        {57664, true, true},   // About
        {40088, true, true},   // the empty handler keeps it enabled
        {57600, false, true}, {40418, false, true}, {57601, false, true}, {40419, false, true},
        {57616, false, true}, {57617, false, true}, {57618, false, false}, {57631, false, false},
        {40150, false, false}, // enabled once a prompt is installed
    };
    for (const Case& c : cases)
        EXPECT_EQ(Enabled(app, c.id), c.without) << c.id;
    FakeDocManager docs;
    app.SetDocManager(&docs);
    for (const Case& c : cases)
        EXPECT_EQ(Enabled(app, c.id), c.with) << c.id;

    int about = 0;
    app.SetAboutPresenter([&] { ++about; });
    // Seven commands leave five recorded calls: About goes to its presenter and 40088 does
    // nothing. Both ids of New and both of Open reach the same handler, and 57617 arrives as
    // recent file 1.
    for (UINT id : {57664u, 57600u, 40418u, 57601u, 40419u, 57617u, 40088u})
        EXPECT_TRUE(app.RouteCommand(id)) << id;
    EXPECT_EQ(about, 1);
    EXPECT_EQ(docs.calls, (std::vector<std::string>{"new 0", "new 0", "open", "open", "recent 1"}));
    // The fake is declared after the application and destroyed before it, so the pointer is taken
    // back first.
    app.SetDocManager(nullptr);
}

// A cancelled prompt and a blank code show no box; a code with any other text shows exactly one.
TEST(AppCommands, FeatureCodePromptRefusesEveryCode)
{
    CAppCommon app;
    std::vector<std::wstring> shown;
    app.SetMessageBoxPresenter([&](const MessageBoxRequest& r) {
        shown.push_back(r.content);
        return intptr_t(1);
    });
    struct Case {
        bool ok;
        const wchar_t* typed;
        size_t boxes;
    } cases[] = {{false, L"ABC-123", 0}, {true, L"  ", 0}, {true, L"ABC-123", 1}};
    for (const Case& c : cases) {
        shown.clear();
        std::wstring title, message;
        // Installed anew for each case, because it refers to the title, message and case of the
        // current pass.
        app.SetTextPrompt([&](const std::wstring& t, const std::wstring& m, std::wstring& text) {
            title = t, message = m;
            text = c.typed;
            return c.ok;
        });
        EXPECT_TRUE(Enabled(app, 40150));
        EXPECT_TRUE(app.RouteCommand(40150));
        EXPECT_EQ(title, L"Feature Activation");
        EXPECT_EQ(message, L"Enter a feature code");
        ASSERT_EQ(shown.size(), c.boxes) << c.typed;
    }
    // Both callbacks refer to locals that are destroyed before the application, so they are
    // removed here.
    app.SetTextPrompt({});
    app.SetMessageBoxPresenter({});
}

// The frame does not handle About itself; the command must reach the application through the
// registered target.
TEST(AppCommands, FrameChainEndsAtTheApplication)
{
    CAppCommon app;
    CFrameCmdTarget frame;
    SetAppCmdTarget(&app);
    int about = 0;
    app.SetAboutPresenter([&] { ++about; });
    EXPECT_TRUE(frame.RouteCommand(57664));
    EXPECT_EQ(about, 1);
    // The target is global and would otherwise outlive this test's application.
    SetAppCmdTarget(nullptr);
}

TEST(AppStartServices, TemplateStarterFailureIsShownAndLoggedAndOleIsFine)
{
    CAppCommon app;
    // With this flag at zero the message would only be logged and the presenter not called.
    app.GetGlobalsMgr().userInterface = 1;
    std::vector<std::wstring> shown;
    app.SetMessageBoxPresenter([&](const MessageBoxRequest& r) {
        shown.push_back(r.content);
        return intptr_t(1);
    });
    app.InitTemplateDbMgr(); // nothing installed: nothing happens
    EXPECT_TRUE(shown.empty());
    int runs = 0;
    app.SetTemplateDbStarter([&](CAppCommon&) {
        ++runs;
        throw std::runtime_error("database folder is read-only");
    });
    // The starter's exception must be caught inside the call; its text then reaches the message
    // box unchanged.
    app.InitTemplateDbMgr();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"database folder is read-only"}));
    EXPECT_TRUE(app.InitOLE());

    // The exit closes the database first, and only in an interactive run; then the
    // rendering library ends, waiting messages run and the frames close.
    int closes = 0;
    std::string order;
    app.SetTemplateDbCloser([&] { ++closes, order += "db "; });
    app.m_finalizeOmbrel = [&] { order += "ombrel "; };
    app.m_closeFramesAtExit = [&] { order += "frames"; };
    app.ExitInstance();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(order, "db ombrel frames");
    // The two hooks are dropped before the second exit, which then checks only that a batch run
    // skips the database closer, leaving the count at 1.
    app.m_finalizeOmbrel = {};
    app.m_closeFramesAtExit = {};
    app.SetBatchRun(true);
    app.ExitInstance();
    EXPECT_EQ(closes, 1);
}

} // namespace

#include "shell/shell_test_util.h"

namespace {

class ProfileDelete : public RelocatedInstallTest {
protected:
    ProfileDelete() : RelocatedInstallTest("profile_delete_test", L"profile") {}
};

TEST_F(ProfileDelete, ExitDoesNotWriteADeletedUserIniAgain)
{
    CAppCommon app;
    // The globals must exist before the path of the user's settings file can be asked for; 1 means
    // success.
    ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
    const std::filesystem::path ini(app.GetGlobalsMgr().GetUserIniPath());
    app.ExitInstance(); // the store is written on exit
    ASSERT_TRUE(std::filesystem::exists(ini)) << ini;
    // Besides removing the file, this redirects the store and marks the profile as deleted, which
    // the next steps depend on.
    EXPECT_TRUE(app.DeleteUserProfile());
    EXPECT_FALSE(std::filesystem::exists(ini));
    // A store write during the rest of the run (the options sheet's OK) goes to the
    // scratch profile beside it.
    CSettingsMgr& store = app.GetSettingsMgr();
    store.WriteProfileStringW(L"PrivTemplates", L"Folder1", L"/kept");
    ASSERT_FALSE(store.GetFilePath().empty());
    EXPECT_TRUE(store.WritePropertyTree(store.GetFilePath()));
    EXPECT_FALSE(std::filesystem::exists(ini));
    EXPECT_EQ(std::filesystem::path(store.GetFilePath()), ini.parent_path() / "_halvorix.tmp");
    // The second exit would write to the original path, not to the scratch file, so it is the
    // deletion mark that must stop it.
    app.ExitInstance();
    EXPECT_FALSE(std::filesystem::exists(ini));
    EXPECT_FALSE(app.DeleteUserProfile()); // nothing left to delete
}

} // namespace
