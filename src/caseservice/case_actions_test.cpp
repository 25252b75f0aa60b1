// The server case actions against the scripted web service and the FTP server, with
// the page, the message boxes and the open cases faked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "caseservice/case_actions.h"
#include "caseservice/caseservice_test_util.h"
#include "caseservice/dossek_cloud.h"
#include "core/settings_mgr.h"
#include "document/edit_history.h"

namespace fs = std::filesystem;

namespace {

using cs_test::Str;

// Stands in for the server case list page. The calls that would change the page are noted in
// events in the order they come, so a test can compare the whole list and also catch a call too
// many.
struct FakePage : IServerCasePage {
    ServerCaseMetadata meta;
    bool complete = true;
    std::wstring cacheFolder;
    std::vector<std::wstring> events;
    bool GetSelectedCaseMetadata(ServerCaseMetadata& m) override
    {
        // The metadata is handed out whatever complete says, so the action under test has to go by
        // the returned flag.
        m = meta;
        return complete;
    }
    std::wstring GetCacheFolder() override { return cacheFolder; }
    void RefillCaseList() override { events.push_back(L"cases"); }
    void RefillInboxList() override { events.push_back(L"inbox"); }
    void EndWizardWithCase(const std::wstring& path, const std::wstring& server, const std::wstring& id) override
    {
        // The path is cut down to its file name, which keeps the expected text free of the
        // temporary folder: "open A1.vqs Srv G1".
        events.push_back(L"open " + fs::path(Unicode::ToUtf8(path)).filename().wstring() + L" " + server + L" " + id);
    }
};

// Keeps the text of each box in one list, with the kind of box as its first character: none for a
// plain error, "+" for an error with details, "?" for a question. The details themselves are
// dropped.
struct FakeMessages : ICaseActionMessages {
    std::vector<std::wstring> shown;
    bool answer = true;
    void ShowError(const std::wstring& text) override { shown.push_back(text); }
    void ShowErrorWithDetails(const std::wstring& text, const std::wstring&) override { shown.push_back(L"+" + text); }
    bool AskYesNo(const std::wstring& text) override
    {
        shown.push_back(L"?" + text);
        return answer;
    }
};

// Plays a program with at most one open case, the one at path. Save and CloseFrame go into calls,
// so their order can be checked, while valid and saves set the outcome of the checks and of
// saving.
struct FakeOpenCases : IOpenCases {
    std::wstring path;
    bool valid = true, saves = true;
    std::vector<std::wstring> calls;
    // The path starts empty, so no real path has a frame until a test fills it in.
    bool HasFrame(const std::wstring& p) override { return p == path; }
    bool ValidateForSave(const std::wstring&) override { return valid; }
    bool Save(const std::wstring&) override
    {
        calls.push_back(L"save");
        return saves;
    }
    std::wstring GetCaseGuid(const std::wstring&) override { return L"G-ADD"; }
    void CloseFrame(const std::wstring&) override { calls.push_back(L"close"); }
};

// Builds one scripted reply: a JSON object whose body is the service's XML answer with code 0. The
// extra elements go inside the return element and are not escaped, so they must hold no double
// quotes or backslashes.
std::string Ok(const std::string& extra = "")
{
    return "{\"status\": 200, \"body\": \"<return><code>0</code><message>ok</message>" + extra + "</return>\"}";
}

class CaseActionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CDossekCloud::GlobalInit(); }
    static void TearDownTestSuite() { CDossekCloud::GlobalCleanup(); }

    TempDir dir{"case_actions"};
    cs_test::ServiceStringTable strings;
    cs_test::EnvSetting noBus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    CSettingsMgr settings;
    std::unique_ptr<PeerProcess> http, ftp;
    CDossekCloud cloud;
    FakePage page;
    FakeMessages messages;
    FakeOpenCases open;
    // Holds references to the cloud and the three fakes, so it is declared after them: members are
    // built in this order and destroyed in the reverse one.
    CServerCaseActions actions{cloud, &settings, page, messages, open};

    // Brings up both peers and logs in as bob. The ops text is the inside of a JSON object,
    // operation name to reply, and must include AuthenticateUser because the login at the end is
    // asserted.
    void Start(const std::string& ops)
    {
        cs_test::MakeCaseFile(dir / "served" / "A1.vqs");
        // Maps the URL path /cases/A1.vqs to the case file just made; a check-out reply that names
        // cases/A1.vqs leads the download there.
        dir.Write("script.json", "{\"ops\": {" + ops + "}, \"files\": {\"/cases/A1.vqs\": \"" +
                                     (dir / "served" / "A1.vqs").string() + "\"}}");
        http = std::make_unique<PeerProcess>(std::vector<std::string>{"/usr/bin/python3", cs_test::PeerScript(), "http",
                                                                      (dir / "script.json").string(),
                                                                      (dir / "requests.jsonl").string()});
        const int port = http->ReadPort();
        ASSERT_GT(port, 0);
        // Uploads in these tests go to in/, so the folder is made before the FTP peer starts.
        fs::create_directories(dir / "ftproot" / "in");
        ftp = std::make_unique<PeerProcess>(std::vector<std::string>{
            "/usr/bin/python3", cs_test::PeerScript(), "ftp", (dir / "ftproot").string(), "u", "p"});
        const int ftpPort = ftp->ReadPort();
        ASSERT_GT(ftpPort, 0);
        // The settings are all written before the cloud is told to load them. The FTP port is
        // known only once the peer runs, hence this late place.
        settings.WriteProfileInt(L"Explorer", L"ExplorerNoSsl", 1);
        settings.WriteProfileStringW(L"Explorer", L"FtpUrl", L"ftp://127.0.0.1:" + std::to_wstring(ftpPort));
        settings.WriteProfileStringW(L"Explorer", L"FtpUserName", L"u");
        settings.WriteProfileStringW(L"Explorer", L"FtpPassword", L"p");
        cloud.SetSettings(&settings);
        cloud.LoadSettings();
        cloud.SetServerId(L"127.0.0.1:" + std::to_wstring(port));
        ASSERT_TRUE(cloud.AuthenticateUser(L"bob", L"pw"));
        fs::create_directories(dir / "cache");
        page.cacheFolder = dir.File("cache");
        // In member order: case id, local path, holder, upload URL, file name. The empty holder
        // means that nobody has the case checked out; tests for a held case fill it in.
        page.meta = {L"G1", dir.File("cache/A1.vqs"), L"", L"in/A1.vqs", L"A1.vqs"};
    }
    // The HTTP peer's log so far, one line per request, from the login onwards.
    std::string Requests() const { return dir.Read("requests.jsonl"); }
};

TEST_F(CaseActionsTest, CheckOutDownloadsAndOpensTheCase)
{
    Start("\"AuthenticateUser\": " + Ok() + ", \"CheckOutDosSek\": " + Ok("<FileLocationGET>cases/A1.vqs</FileLocationGET>") +
          ", \"GetAEName\": " + Ok("<AESSName>Srv</AESSName>"));
    cs_test::LogLines log;
    // An old file already lies at the local path while nobody holds the case, so the check-out has
    // to replace it; the last check of this test relies on that text.
    std::ofstream(Unicode::ToUtf8(page.meta.localPath)) << "stale";
    actions.OnCaseCheckOut();
    // The single event shows that a successful check-out ends the wizard without refilling a list
    // first. "Srv" is the name from the GetAEName reply.
    EXPECT_EQ(page.events, std::vector<std::wstring>{L"open A1.vqs Srv G1"});
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(log.Has("Dossek check-out succeeded for case with ID G1"));
    EXPECT_TRUE(log.Has("Dossek download succeeded for case with ID G1"));
    EXPECT_TRUE(log.Has("CCaseSelectExplorerPg::LogDossekEvent"));
    EXPECT_NE(cs_test::ReadBytes(dir / "cache" / "A1.vqs"), "stale");
}

TEST_F(CaseActionsTest, CheckOutOfACaseAnotherUserHoldsReportsTheHolder)
{
    Start("\"AuthenticateUser\": " + Ok() + ", \"CheckOutDosSek\": " + Ok("<CheckoutUser>ann</CheckoutUser>"));
    actions.OnCaseCheckOut();
    // The reply has code 0 but names a holder and gives no file location, and that alone must
    // count as a refusal. The "+" marks a box with details.
    EXPECT_EQ(messages.shown, std::vector<std::wstring>{L"+The dossek is already checked out to: ann"});
    EXPECT_EQ(page.events, std::vector<std::wstring>{L"inbox"});
    EXPECT_FALSE(fs::exists(dir / "cache" / "A1.vqs"));

    // Held by this user already, without a cached copy: nothing is downloaded.
    page.events.clear();
    messages.shown.clear();
    // Differs from the login name bob only in case, so it must still be taken as the same user.
    page.meta.checkedOutUser = L"BOB";
    actions.OnCaseCheckOut();
    std::wstring notCached = Str(10046);
    // Message 10046 carries the path in place of %1, so the expected text is built the same way.
    notCached.replace(notCached.find(L"%1"), 2, page.meta.localPath);
    EXPECT_EQ(messages.shown, std::vector<std::wstring>{notCached});
    // The log covers both attempts, so this rules out a download in the first one too.
    EXPECT_EQ(Requests().find("/cases/A1.vqs"), std::string::npos);
}

TEST_F(CaseActionsTest, CheckInUploadsChecksInAndDropsTheCopy)
{
    Start("\"AuthenticateUser\": " + Ok() + ", \"CheckInDosSek\": " + Ok() + ", \"GetAEName\": " + Ok("<AESSName>S</AESSName>"));
    page.meta.checkedOutUser = L"bob";
    cs_test::MakeCaseFile(dir / "cache" / "A1.vqs");
    // Held open for writing (as an open case holds it): refused, nothing sent.
    {
        const int fd = ::open((dir / "cache" / "A1.vqs").c_str(), O_RDWR);
        // A flock lock belongs to the open file description, so this descriptor conflicts with the
        // one the action opens even though both are in the same process. Closing it releases the
        // lock for the second attempt.
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        actions.OnCaseCheckIn();
        ::close(fd);
    }
    ASSERT_EQ(messages.shown.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the beginning of the text
    // and leaves the rest, such as the path, open.
    EXPECT_EQ(messages.shown[0].rfind(L"Unable to open file ", 0), 0u);
    EXPECT_EQ(Requests().find("CheckInDosSek"), std::string::npos);
    const std::string before = cs_test::ReadBytes(dir / "cache" / "A1.vqs");
    messages.shown.clear();
    actions.OnCaseCheckIn();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(fs::exists(dir / "cache" / "A1.vqs"));
    // The place follows the metadata's upload URL, in/A1.vqs, below the FTP root.
    EXPECT_TRUE(fs::exists(dir / "ftproot" / "in" / "A1.vqs"));
    EXPECT_NE(Requests().find("dossekFilename\": [\"A1.vqs\"]"), std::string::npos);
    // The events are not cleared between the refused and the successful attempt, so the two
    // refills are the total of both.
    EXPECT_EQ(page.events, (std::vector<std::wstring>{L"cases", L"cases"}));
    (void)before;
}

TEST_F(CaseActionsTest, CancelAsksOnlyAfterChangesSinceTheDownload)
{
    Start("\"AuthenticateUser\": " + Ok() + ", \"CancelCheckOut\": " + Ok());
    // The last history entry and the user's answer go in; whether the question appears and whether
    // the request is sent come out. A case saved after its download is asked about, and the answer
    // No must leave everything as it was.
    struct Case {
        int32_t lastAction;
        bool answer;
        bool asked, sent;
    } cases[] = {{kEditActionDownloaded, true, false, true}, {kEditActionSaved, false, true, false}, {kEditActionSaved, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastAction);
        const fs::path local = dir / "cache" / "A1.vqs";
        cs_test::MakeCaseFile(local);
        {
            StoragePtr root;
            // The storage is opened for exclusive use, so the block must end and release it before
            // the action looks at the file.
            ASSERT_EQ(StgOpenStorage(local, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root), S_OK);
            kEditHistory list;
            EditHistoryAdd(kEditActionDownloaded, L"S", L"bob", L"pc", list);
            // The history begins with the download in each case. For a saved case a second entry
            // follows, so the last entry differs from the download and counts as a change.
            if (c.lastAction != kEditActionDownloaded)
                EditHistoryAdd(c.lastAction, L"", L"bob", L"pc", list);
            std::wstring error;
            ASSERT_TRUE(EditHistoryStore(root.get(), list, error));
        }
        messages.shown.clear();
        messages.answer = c.answer;
        const std::string earlier = Requests();
        // The log also holds the login and the requests of earlier rounds, so lines are counted
        // before and after, and the difference is what this cancel sent.
        const size_t sentBefore = std::count(earlier.begin(), earlier.end(), '\n');
        actions.OnCaseCancelCheckout();
        const std::string requests = Requests();
        const size_t sentAfter = std::count(requests.begin(), requests.end(), '\n');
        EXPECT_EQ(!messages.shown.empty() && messages.shown[0][0] == L'?', c.asked);
        EXPECT_EQ(sentAfter - sentBefore, c.sent ? 1u : 0u);
        // The local copy goes exactly when the cancel was sent; after a No it must still be there.
        EXPECT_EQ(fs::exists(local), !c.sent);
    }
}

// A compound file that is no readable case (no "Contents" stream, or a foreign header)
// is deleted without the question, whatever history it holds.
TEST_F(CaseActionsTest, CancelDeletesACompoundFileThatIsNoReadableCase)
{
    Start("\"AuthenticateUser\": " + Ok() + ", \"CancelCheckOut\": " + Ok());
    const fs::path local = dir / "cache" / "A1.vqs";
    // The first round leaves the "Contents" stream out; the second fills it with 120 letters z,
    // which are no case header.
    for (const bool foreignHeader : {false, true}) {
        SCOPED_TRACE(foreignHeader);
        {
            StoragePtr root;
            ASSERT_EQ(StgCreateDocfile(local, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, root), S_OK);
            if (foreignHeader) {
                StreamPtr s;
                ASSERT_EQ(root->CreateStream(L"Contents", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, s), S_OK);
                const std::string junk(120, 'z');
                ASSERT_EQ(s->Write(junk.data(), uint32_t(junk.size()), nullptr), S_OK);
            }
            kEditHistory list;
            // In a readable case this last entry would bring up the question, and the answer No
            // set below would keep the file. The file's removal therefore shows that the history
            // was not consulted.
            EditHistoryAdd(kEditActionSaved, L"", L"bob", L"pc", list);
            std::wstring error;
            ASSERT_TRUE(EditHistoryStore(root.get(), list, error));
        }
        cs_test::LogLines log;
        messages.shown.clear();
        messages.answer = false;
        actions.OnCaseCancelCheckout();
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_FALSE(fs::exists(local));
        EXPECT_TRUE(log.Has("Canceled checkout of dossek: "));
        // The log tells the two reasons apart, so each round must reach its own check.
        EXPECT_TRUE(log.Has(foreignHeader ? "Storage file is not a readable DossekDoc: "
                                          : "Storage file is missing stream: Contents"));
    }
}

TEST_F(CaseActionsTest, AddSavesClosesUploadsAndChecksInWithoutSpaces)
{
    Start("\"AuthenticateUser\": " + Ok() + ", \"CheckInDosSek\": " + Ok() + ", \"GetAEName\": " + Ok("<AESSName>S</AESSName>"));
    // Written after Start has made the cloud load its settings, so the action must pick the folder
    // up at the time of the add.
    settings.WriteProfileStringW(L"Explorer", L"FtpUploadFolder", L"in");
    const fs::path casePath = dir / "work" / "My Case.vqs";
    fs::create_directories(casePath.parent_path());
    cs_test::MakeCaseFile(casePath);
    // The space in this file name matters: the service must get "MyCase.vqs", while the local file
    // keeps its name.
    cloud.SetCaseToAdd(Unicode::FromUtf8(casePath.string()));

    // Not open in the program: nothing changes on the service.
    actions.OnCaseAdd();
    EXPECT_EQ(messages.shown, std::vector<std::wstring>{Str(6333)});
    open.path = cloud.GetCaseToAdd();
    // The case now has a frame but fails the checks before saving, which gives message 6334
    // instead of 6333.
    open.valid = false;
    messages.shown.clear();
    actions.OnCaseAdd();
    EXPECT_EQ(messages.shown, std::vector<std::wstring>{Str(6334)});
    EXPECT_EQ(Requests().find("CheckInDosSek"), std::string::npos);
    // A case file with the read-only mark is refused before it is saved.
    open.valid = true;
    messages.shown.clear();
    fs::permissions(casePath, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    actions.OnCaseAdd();
    // The write permission is given back so that the same file can go through the successful add
    // below.
    fs::permissions(casePath, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(messages.shown, std::vector<std::wstring>{Str(6334)});
    // The frame's checks pass this time, so the refusal comes from the file itself, and it must
    // come before Save is called.
    EXPECT_TRUE(open.calls.empty());
    EXPECT_EQ(Requests().find("CheckInDosSek"), std::string::npos);

    messages.shown.clear();
    actions.OnCaseAdd();
    EXPECT_TRUE(messages.shown.empty());
    // Saving has to come before closing, or the upload would miss the latest changes.
    EXPECT_EQ(open.calls, (std::vector<std::wstring>{L"save", L"close"}));
    EXPECT_TRUE(fs::exists(dir / "ftproot" / "in" / "MyCase.vqs"));
    // The search text runs on into the next key, which fixes the end of the file name as well.
    EXPECT_NE(Requests().find("\"dossekFilename\": [\"MyCase.vqs\"], \"clientInfo\""), std::string::npos);
    EXPECT_NE(Requests().find("\"caseGuid\": [\"G-ADD\"]"), std::string::npos);
    EXPECT_TRUE(cloud.GetCaseToAdd().empty());
    EXPECT_FALSE(fs::exists(dir / "cache" / "Stage" / "My Case.vqs"));
    // The events are never cleared in this test, so the three refused attempts and the successful
    // one together made one refill.
    EXPECT_EQ(page.events, std::vector<std::wstring>{L"cases"});
}

} // namespace
