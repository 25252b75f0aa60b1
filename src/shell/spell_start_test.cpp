// The spell start-up thread of the application object.
#include <gtest/gtest.h>

#include "shell/app_common.h"
#include "shell/shell_test_util.h"
#include "spelling/spell_mgr.h"
#include "spelling/spell_util.h"

namespace {

// An installation with a small en_US dictionary; user and data folders in the same
// temporary folder.
struct SpellInstall {
    TempDir dir{"shell_spell_start"};
    ScopedEnv install{"VISTREL_INSTALL_DIR", (dir / "install").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv data{"XDG_DATA_HOME", (dir / "share").string()};
    ScopedEnv user{"VISTREL_USER_DIR", (dir / "user").string()};
    ScopedEnv locale{"LC_ALL", "en_US.UTF-8"};
    std::vector<std::wstring> oldFolders = SpellUtil::GetSystemDictionaryFolders();

    explicit SpellInstall(const std::string& aff = "SET UTF-8\n")
    {
        SpellUtil::SetSystemDictionaryFolders({});
        dir.Write("install/dic/en_US.aff", aff);
        dir.Write("install/dic/en_US.dic", "2\nhello\nworld\n");
    }
    ~SpellInstall() { SpellUtil::SetSystemDictionaryFolders(oldFolders); }
};

bool Correct(CSpellMgr& mgr, const std::wstring& word)
{
    std::vector<std::wstring> list;
    bool replaced = false;
    return mgr.CheckWord(word, list, false, replaced);
}

} // namespace

TEST(SpellStart, InteractiveRunStartsTheSpellManagerOnItsThread)
{
    SpellInstall s;
    CAppCommon app;
    app.InitSpellMgr();
    app.WaitSpellMgr();
    CSpellMgr& mgr = *app.GetSpellMgr();
    EXPECT_TRUE(mgr.m_mainDictionary.IsLoaded());
    EXPECT_TRUE(Correct(mgr, L"hello"));
    EXPECT_FALSE(Correct(mgr, L"helo"));
    EXPECT_EQ(mgr.m_options.GetLanguage(), L"EN_US");
}

TEST(SpellStart, ANeverStartedManagerFindsEveryWordCorrect)
{
    SpellInstall s;
    CAppCommon app;
    app.WaitSpellMgr();
    EXPECT_FALSE(app.GetSpellMgr()->m_mainDictionary.IsLoaded());
    EXPECT_TRUE(Correct(*app.GetSpellMgr(), L"helo"));
}

TEST(SpellStart, TheThreadStartsOncePerProcessWhateverTheActionBits)
{
    // The batch choice is the start-up's; a second call, even after the wait, starts nothing.
    SpellInstall s;
    std::filesystem::create_directories(s.dir / "config/EN_US_User.dic");
    CAppCommon app;
    app.m_actionBits = 2;
    std::vector<std::wstring> shown;
    app.SetMessageBoxPresenter([&](const MessageBoxRequest& r) {
        shown.push_back(r.content);
        return intptr_t(1);
    });
    app.InitSpellMgr();
    app.WaitSpellMgr();
    EXPECT_TRUE(app.GetSpellMgr()->m_mainDictionary.IsLoaded());
    EXPECT_EQ(shown.size(), 1u);
    app.InitSpellMgr();
    app.WaitSpellMgr();
    EXPECT_EQ(shown.size(), 1u);
}

TEST(SpellStart, StartUpMessagesWaitForTheEndOfStartUpAndFailuresDoNotEndTheRun)
{
    {
        SpellInstall s;
        // A user list that cannot be read (the globals are not created: the user folder falls back
        // to the application-data folder): its message is shown after the wait, on this thread.
        std::filesystem::create_directories(s.dir / "config/EN_US_User.dic");
        CAppCommon app;
        std::vector<std::wstring> shown;
        app.SetMessageBoxPresenter([&](const MessageBoxRequest& r) {
            shown.push_back(r.content);
            return intptr_t(1);
        });
        app.InitSpellMgr();
        app.WaitSpellMgr();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(L"Could not open/create user dictionary file"), std::wstring::npos);
    }
    {
        // A dictionary the engine cannot read: logged on the thread, no dictionary.
        SpellInstall s("SET X-NO-SUCH-ENCODING\n");
        CAppCommon app;
        app.InitSpellMgr();
        app.WaitSpellMgr();
        EXPECT_FALSE(app.GetSpellMgr()->m_mainDictionary.IsLoaded());
        EXPECT_TRUE(Correct(*app.GetSpellMgr(), L"helo"));
    }
}

TEST(SpellStart, ExitWritesChangedWordListsWhileTheirFailuresCanStillBeShown)
{
    SpellInstall s;
    std::vector<std::wstring> shown;
    std::filesystem::path written;
    {
        CAppCommon app;
        app.SetMessageBoxPresenter([&](const MessageBoxRequest& r) {
            shown.push_back(r.content);
            return intptr_t(1);
        });
        app.InitSpellMgr();
        app.WaitSpellMgr();
        CSpellMgr& mgr = *app.GetSpellMgr();
        ASSERT_TRUE(shown.empty());
        // A user list whose folder has gone cannot be created; the custom list can.
        mgr.m_userList.m_path = (s.dir / "gone" / "EN_US_User.dic").wstring();
        mgr.m_userList.AddWord(L"kept");
        written = s.dir / "custom.dic";
        mgr.m_customList.m_path = written.wstring();
        mgr.m_customList.m_words.insert(L"gamma");
        mgr.m_customList.m_changed = true;

        app.ExitInstance();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(L"Could not open/create user dictionary file " + mgr.m_userList.m_path + L"."),
                  std::wstring::npos);
        EXPECT_TRUE(std::filesystem::exists(written));
        // Written once: the application's end has nothing left to write.
        std::filesystem::remove(written);
    }
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(written));
}
