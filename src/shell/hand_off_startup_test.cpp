// The web-page hand-off at start-up: the action reads the options and authenticates,
// and the start-up opens the copy the request fetched.
#include <gtest/gtest.h>

#include "core/log.h"
#include "core/res_string.h"
#include "shell/dossek_app.h"
#include "shell/shell_test_util.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the case service: it logs each request as one line of text in call order, and the
// four flags decide which step fails.
struct FakeExchange : ICaseExchange {
    bool authOk = true, downloadOk = true, uploadOk = true, checkInOk = true;
    std::vector<std::wstring> calls;
    bool AuthenticateUser(const std::wstring& server, const std::wstring& user, const std::wstring& password) override
    {
        calls.push_back(L"auth " + server + L" " + user + L" " + password);
        return authOk;
    }
    bool DownloadFileGET(const std::wstring& local, const std::wstring& location) override
    {
        // The local path is left out of the log because it lies in the test's temporary folder;
        // the tests check that file directly.
        calls.push_back(L"get " + location);
        // The file is written only on success, so its presence and content show whether a download
        // took place.
        if (downloadOk)
            std::ofstream(Unicode::ToUtf8(local)) << "downloaded";
        return downloadOk;
    }
    bool UploadFileFTP(const std::wstring& local, const std::wstring& target) override
    {
        calls.push_back(L"put " + FileUtil::GetFileName(local) + L" " + target);
        return uploadOk;
    }
    bool CheckInDossek(const std::wstring& guid, const std::wstring& name) override
    {
        calls.push_back(L"checkin " + guid + L" " + name);
        return checkInOk;
    }
    std::wstring GetErrorText() const override { return L"refused\r\n"; }
};

// Gives each test its own data and user folders. The folder is declared before the environment
// overrides that need its path, and is therefore destroyed after them. The exchange belongs to the
// fixture, so it outlives the apps that tests create as locals and that hold a pointer to it.
class HandOffTest : public ::testing::Test {
protected:
    TempDir dir{"hand_off_test"};
    ScopedEnv data{"VISTREL_DATA_DIR", (dir / "data").string()};
    ScopedEnv user{"VISTREL_USER_DIR", (dir / "user").string()};
    FakeExchange exchange;
    std::vector<std::wstring> boxes;

    // Builds an app whose command line is already parsed; the caller still has to run
    // ProcessCmdLine. A non-empty extra replaces the whole default option set, which lets a test
    // leave options out.
    std::unique_ptr<CDossekApp> App(const std::string& operation, std::vector<std::string> extra = {})
    {
        auto app = std::make_unique<CDossekApp>();
        EXPECT_TRUE(app->GetGlobalsMgr().InitProgramResourceFolders());
        // Message boxes are recorded and answered with 1 at once, so no test waits for a user.
        app->SetMessageBoxPresenter([this](const MessageBoxRequest& r) {
            boxes.push_back(r.content);
            return intptr_t(1);
        });
        std::vector<std::wstring> args = {L"Vistrel", L"--action", L"ae2brisko", L"--operation",
                                          Unicode::FromUtf8(operation)};
        if (extra.empty())
            extra = {"--serverId", "s1", "--userId", "bob", "--password", "pw", "--caseGuid", "G-1",
                     "--incidentName", "I-17", "--formsetName", "Traffic", "--dossekFilepath",
                     "https://host/cases/A1.vqs", "--uploadFilepath", "ftp://up/"};
        for (const std::string& e : extra)
            args.push_back(Unicode::FromUtf8(e));
        app->SetProcessArgs(args);
        app->SetCaseExchange(&exchange);
        EXPECT_TRUE(app->ParseCommandLineArgs(app->PreprocessCmdLine()));
        return app;
    }
    // The expected local copy: formset "Traffic", incident "I-17" and the extension of "A1.vqs".
    // An empty sub means the Explorer folder itself.
    fs::path Cache(const char* sub = "") { return dir / "user" / "Explorer" / sub / "Traffic_I-17.vqs"; }
};

TEST_F(HandOffTest, OptionsAreCheckedAndTheUserAuthenticated)
{
    auto app = App("CheckOut");
    EXPECT_TRUE(app->ProcessCmdLine());
    // Exactly one entry: processing the command line logs in but does not download yet.
    EXPECT_EQ(exchange.calls, std::vector<std::wstring>{L"auth s1 bob pw"});
    EXPECT_EQ(app->GetHandOffRequest().operation, HandOffRequest::CheckOut);
    exchange.authOk = false;
    EXPECT_FALSE(App("View")->ProcessCmdLine());

    auto missing = App("View", {"--serverId", "s1", "--userId", "bob", "--password", "pw"});
    EXPECT_FALSE(missing->ProcessCmdLine());
    EXPECT_EQ(missing->m_cmdLineMessages.size(), 4u);
    EXPECT_EQ(missing->m_cmdLineMessages[0], L"CmdLine: --dossekGuid was not specified and is required.");

    // without a case service the request fails
    auto none = App("View");
    none->SetCaseExchange(nullptr);
    EXPECT_FALSE(none->ProcessCmdLine());
}

// Records the close the dispatch asks for.
struct ClosingDocs : IAppDocManager {
    std::vector<bool> closes; // endSession of each CloseAllDocuments
    void OpenNewDocument(const std::wstring&, const std::wstring&, std::wstring&) override {}
    void FileOpen() override {}
    bool OpenRecentFile(unsigned) override { return false; }
    bool HasRecentFile(unsigned) const override { return false; }
    void CloseAllDocuments(bool endSession) override { closes.push_back(endSession); }
};

TEST_F(HandOffTest, DispatchClosesDocumentsExceptForTheActionsTheStartUpCarriesOn)
{
    // The full option set without the user id, so parsing fails before a login can be tried.
    const std::vector<std::string> noUser = {"--serverId", "s1", "--password", "pw", "--caseGuid", "G-1",
                                             "--incidentName", "I-17", "--formsetName", "Traffic",
                                             "--dossekFilepath", "d", "--uploadFilepath", "u"};
    struct Case {
        const char* name;
        int32_t bits;             // 0: as parsed (1024)
        bool authOk;
        std::vector<std::string> extra;
        bool result;
        bool closed;
        bool authTried;
        bool parseErrorLogged;
    };
    // Bits 512 and 4096 leave the documents open, while 2048 and the hand-off close them. The last
    // two rows show that the close happens even when the request itself fails, be it at the login
    // or at a missing option.
    const Case cases[] = {
        {"import list", 512, true, {}, true, false, false, false},
        {"create", 4096, true, {}, true, false, false, false},
        {"unknown bits", 2048, true, {}, true, true, false, false},
        {"hand-off", 0, true, {}, true, true, true, false},
        {"refused login", 0, false, {}, false, true, true, false},
        {"missing userId", 0, true, noUser, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exchange.calls.clear();
        exchange.authOk = c.authOk;
        auto app = App("View", c.extra);
        // Replaced after parsing, so the rows differ in the action bits and not in the action on
        // the command line.
        if (c.bits)
            app->m_actionBits = c.bits;
        ClosingDocs docs;
        app->SetDocManager(&docs);
        std::vector<std::string> lines;
        // The observer refers to the local vector, and the logger outlives this loop pass, so it
        // is removed right after the call under test.
        Log::GetLogger().SetLineObserver([&](std::string_view l) { lines.emplace_back(l); });
        const bool result = app->ProcessCmdLine();
        Log::GetLogger().SetLineObserver({});
        // docs is declared after app and so is destroyed first; clearing the pointer keeps the app
        // from holding a dead object.
        app->SetDocManager(nullptr);
        EXPECT_EQ(result, c.result);
        // Compares the whole list: one close with endSession set, or no close at all.
        EXPECT_EQ(docs.closes, c.closed ? std::vector<bool>{true} : std::vector<bool>{});
        EXPECT_EQ(!exchange.calls.empty(), c.authTried);
        // This line is expected for a missing option but not for a refused login, which tells the
        // two failures apart.
        const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("Error parsing AE2BRISKO Command Line") != std::string::npos;
        });
        EXPECT_EQ(logged, c.parseErrorLogged);
        if (c.parseErrorLogged) {
            EXPECT_FALSE(app->m_cmdLineMessages.empty());
        }
    }
}

TEST_F(HandOffTest, ViewAndCheckOutDownloadAFreshCopyToOpen)
{
    struct Case {
        const char* operation;
        // View copies go to a subfolder of their own, CheckOut copies directly into the Explorer
        // folder.
        const char* folder;
    } cases[] = {{"View", "ViewOnly"}, {"CheckOut", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        auto app = App(c.operation);
        ASSERT_TRUE(app->ProcessCmdLine());
        fs::create_directories(Cache(c.folder).parent_path());
        // A stale copy is planted first, so that finding "downloaded" later proves it was replaced
        // and not reused.
        std::ofstream(Cache(c.folder)) << "old copy";
        // Drops the login entry, so that the comparison below covers the download alone.
        exchange.calls.clear();
        ASSERT_TRUE(app->ProcessAERequest());
        EXPECT_EQ(exchange.calls, std::vector<std::wstring>{L"get https://host/cases/A1.vqs"});
        EXPECT_EQ(ReadText(Cache(c.folder)), "downloaded");
        EXPECT_EQ(app->m_shellCmd.command, CDossekApp::ShellCommandInfo::FileOpen);
        EXPECT_EQ(app->m_shellCmd.fileName, Unicode::FromUtf8(Cache(c.folder).string()));
    }

    // a failed download opens nothing and tells the user the service's reason
    exchange.downloadOk = false;
    auto app = App("CheckOut");
    ASSERT_TRUE(app->ProcessCmdLine());
    EXPECT_FALSE(app->ProcessAERequest());
    // One box in total, so the two successful rows above showed none.
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"refused\r\n"});
    // The CheckOut row left a copy at this path. Its absence shows that the old copy is removed
    // even when the new download fails, so an outdated case cannot be opened by mistake.
    EXPECT_FALSE(fs::exists(Cache()));
}

TEST_F(HandOffTest, CheckInUploadsThenChecksInAndCancelDropsTheCopy)
{
    // Supplies the two message texts by id, so the test does not depend on the program's string
    // table.
    SetResStringLoader([](uint32_t id) {
        return id == 6330 ? std::wstring(L"FTP Upload failed") : id == 10051 ? L"Unable to check in dossek" : L"";
    });
    fs::create_directories(Cache().parent_path());
    struct Case {
        bool upload, checkIn;
        std::vector<std::wstring> calls;
        std::wstring box;
        bool copyStays;
    } cases[] = {
        {false, true, {L"put Traffic_I-17.vqs ftp://up/A1.vqs"}, L"FTP Upload failed", true},
        {true, false, {L"put Traffic_I-17.vqs ftp://up/A1.vqs", L"checkin G-1 A1.vqs"}, L"Unable to check in dossek", true},
        {true, true, {L"put Traffic_I-17.vqs ftp://up/A1.vqs", L"checkin G-1 A1.vqs"}, L"", false},
    };
    for (const Case& c : cases) {
        // Written anew for each row, because a successful check-in deletes it.
        std::ofstream(Cache()) << "edited";
        exchange.uploadOk = c.upload;
        exchange.checkInOk = c.checkIn;
        auto app = App("CheckIn");
        ASSERT_TRUE(app->ProcessCmdLine());
        exchange.calls.clear();
        boxes.clear();
        // True even in the failing rows; the failure shows in the message box and in the copy that
        // stays.
        EXPECT_TRUE(app->ProcessAERequest());
        EXPECT_EQ(exchange.calls, c.calls);
        // The box joins the program's text and the service's reason without a separator, as in
        // "FTP Upload failedrefused".
        EXPECT_EQ(boxes.empty() ? L"" : boxes[0], c.box.empty() ? L"" : c.box + L"refused\r\n");
        EXPECT_EQ(fs::exists(Cache()), c.copyStays);
    }
    // The last row removed the copy, so Cancel needs a new one to delete.
    std::ofstream(Cache()) << "edited";
    auto cancel = App("Cancel");
    ASSERT_TRUE(cancel->ProcessCmdLine());
    exchange.calls.clear();
    EXPECT_TRUE(cancel->ProcessAERequest());
    // Cancel is purely local: no request reaches the service after the login.
    EXPECT_TRUE(exchange.calls.empty());
    EXPECT_FALSE(fs::exists(Cache()));
    // The loader is global, so it is reset for the tests that follow.
    SetResStringLoader({});
}

} // namespace
