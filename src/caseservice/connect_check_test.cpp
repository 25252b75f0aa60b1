// The connect dialog's check against two scripted service peers: which text lands where
// for each outcome, and a changed server id resolving its own name.
#include <gtest/gtest.h>

#include "caseservice/caseservice_test_util.h"
#include "caseservice/connect_check.h"
#include "caseservice/dossek_cloud.h"
#include "core/settings_mgr.h"

namespace {

using CaseConnect::ConnectFields;

const std::map<uint32_t, std::wstring>& ConnectStrings()
{
    static const std::map<uint32_t, std::wstring> table = [] {
        // Starts from a copy of the shared table and adds the dialog's texts, so the client's own
        // messages still resolve.
        std::map<uint32_t, std::wstring> t = cs_test::ServiceStrings();
        t[6325] = L"Connecting... Please wait...";
        t[6326] = L"Unable to connect to the specified Dossek Explorer instance";
        t[6327] = L"Server and user authentication successful";
        t[6328] = L"Enter a both user id and password";
        t[6329] = L"Enter a valid Dossek Explorer server Id";
        t[6332] = L"User authentication failed";
        return t;
    }();
    return table;
}

// The script file and the request log share one directory, declared before the process object so
// that it is destroyed after it.
struct ServicePeer {
    TempDir dir{"connect_peer"};
    std::unique_ptr<PeerProcess> http;
    std::wstring host;
    // A peer named `name` that signs in only user "u" with password "pw".
    explicit ServicePeer(const std::string& name)
    {
        // One answer serves both operations: the name lookup needs the AESSName element, and
        // sign-in needs the code 0.
        const std::string ok = "{\"status\": 200, \"body\": \"<return><code>0</code><message>m</message><AESSName>" +
                               name + "</AESSName></return>\"}";
        // The refusal also comes with HTTP status 200, so the client has to tell it from success
        // by the code in the body.
        const std::string bad = "{\"status\": 200, \"body\": \"<return><code>5</code><message>no</message></return>\"}";
        // Sign-in answers are chosen by the clientInfo value: "u|pw" gets the good answer, and any
        // other pair, such as "u|nope", falls to the default.
        dir.Write("script.json", "{\"ops\": {\"GetAEName\": " + ok + ", \"AuthenticateUser\": {\"by\": \"clientInfo\", "
                                 "\"answers\": {\"u|pw\": " + ok + "}, \"default\": " + bad + "}}}");
        http = std::make_unique<PeerProcess>(std::vector<std::string>{"/usr/bin/python3", cs_test::PeerScript(), "http",
                                                                      (dir / "script.json").string(),
                                                                      (dir / "requests.jsonl").string()});
        host = L"127.0.0.1:" + std::to_wstring(http->ReadPort());
    }
    // Counts occurrences of the text in the raw request log without parsing it, so op should be a
    // name that appears once per request.
    size_t RequestCount(const std::string& op) const
    {
        const std::string text = dir.Read("requests.jsonl");
        size_t n = 0;
        for (size_t at = text.find(op); at != std::string::npos; at = text.find(op, at + 1))
            ++n;
        return n;
    }
};

class ConnectCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CDossekCloud::GlobalInit(); }
    static void TearDownTestSuite() { CDossekCloud::GlobalCleanup(); }
    void SetUp() override
    {
        SetResStringLoader([](uint32_t id) {
            auto it = ConnectStrings().find(id);
            return it == ConnectStrings().end() ? std::wstring() : it->second;
        });
        // Needed before LoadSettings, since the peers speak plain HTTP.
        settings.WriteProfileInt(L"Explorer", L"ExplorerNoSsl", 1);
        cloud.SetSettings(&settings);
        cloud.LoadSettings();
    }
    void TearDown() override { SetResStringLoader({}); }
    // Removes the session bus address while the fixture lives. It stands before settings and
    // cloud, so it is in effect when they are constructed and is undone only after they are
    // destroyed.
    cs_test::EnvSetting noBus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    CSettingsMgr settings;
    CDossekCloud cloud;
};

// The rows share one client, and their order matters. The three middle rows use the same server
// id, so the name found by the first of them is reused; the unreachable server comes last because
// it changes the id.
TEST_F(ConnectCheckTest, EachOutcomeLandsInItsBox)
{
    ServicePeer peer("Alpha");
    struct Row {
        const char* name;
        std::wstring serverId, userId, password;
        std::wstring wantName, wantStatus;
        bool connected;
    } rows[] = {
        {"no server id", L"", L"u", L"pw", L"Enter a valid Dossek Explorer server Id", L"", false},
        {"no password", peer.host, L"u", L"", L"Alpha", L"Enter a both user id and password", false},
        {"wrong password", peer.host, L"u", L"nope", L"Alpha", L"User authentication failed", false},
        {"right", peer.host, L"u", L"pw", L"Alpha", L"Server and user authentication successful", true},
        {"no service", L"127.0.0.1:1", L"u", L"pw", L"", L"Unable to connect to the specified Dossek Explorer instance",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConnectFields f;
        f.serverId = row.serverId;
        f.userId = row.userId;
        f.password = row.password;
        // The user id is left out of the expectation because each row fills it in.
        EXPECT_EQ(CaseConnect::CanConnect(f), !row.serverId.empty() && !row.password.empty());
        int repaints = 0;
        // The callback reads the fields during the check, which proves that the waiting text is in
        // place before the blocking calls start.
        CaseConnect::VerifyConnection(cloud, f, [&] {
            ++repaints;
            EXPECT_EQ(f.status, L"Connecting... Please wait...");
        });
        EXPECT_EQ(f.serverName, row.wantName);
        EXPECT_EQ(f.status, row.wantStatus);
        EXPECT_EQ(f.connected, row.connected);
        // An empty server id returns before the repaint. The other rows get exactly one, even when
        // the check fails later.
        EXPECT_EQ(repaints, row.serverId.empty() ? 0 : 1);
    }
    // The name was asked for once while the server id stayed the same.
    EXPECT_EQ(peer.RequestCount("GetAEName"), 1u);
}

// Runs a successful check and then a failing one on the same client and fields, so a name or
// connected flag left over from the first server would show up.
TEST_F(ConnectCheckTest, AChangedServerIdResolvesItsOwnName)
{
    ServicePeer alpha("Alpha"), beta("Beta");
    ConnectFields f;
    f.serverId = alpha.host;
    f.userId = L"u";
    f.password = L"pw";
    CaseConnect::VerifyConnection(cloud, f);
    ASSERT_TRUE(f.connected);
    EXPECT_EQ(f.serverName, L"Alpha");
    f.serverId = beta.host;
    // A wrong password still lets the name resolve, which separates the new name from the outcome
    // of the sign-in.
    f.password = L"wrong";
    CaseConnect::VerifyConnection(cloud, f);
    EXPECT_EQ(f.serverName, L"Beta");
    EXPECT_FALSE(f.connected);
    // One request at each peer shows that the second sign-in went to the new server and not to the
    // old one.
    EXPECT_EQ(beta.RequestCount("AuthenticateUser"), 1u);
    EXPECT_EQ(alpha.RequestCount("AuthenticateUser"), 1u);
}

} // namespace
