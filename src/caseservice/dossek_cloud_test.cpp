// The case service client against local peers: a scripted web service (HTTP and
// HTTPS with a test authority) and an FTP server.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <filesystem>

#include "caseservice/caseservice_test_util.h"
#include "caseservice/dossek_cloud.h"
#include "core/json_util.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/edit_history.h"

namespace fs = std::filesystem;

namespace {

using cs_test::Str;

// One line of requests.jsonl, cut down to what the tests compare. The values are held decoded, so
// a test can compare them directly with the text it handed to the client.
struct Request {
    std::wstring path;
    std::map<std::wstring, std::wstring> query; // first value of each key
};

// Runs a real client against a Python peer process on the local machine. StartService comes first,
// because it sets the port and the TLS switch that Client() then uses. The folder is declared
// first and so destroyed last, after the peer object whose script and request log lie in it.
class CloudPeerTest : public ::testing::Test {
protected:
    // libcurl's process-wide state has to exist before the first easy handle. The derived FTP
    // suite runs this pair again for itself, which the counting in GlobalInit and GlobalCleanup
    // allows.
    static void SetUpTestSuite() { CDossekCloud::GlobalInit(); }
    static void TearDownTestSuite() { CDossekCloud::GlobalCleanup(); }

    TempDir dir{"cloud_test"};
    cs_test::ServiceStringTable strings;
    // Takes the session bus away so that no secret store is reached from a test. The upload tests
    // depend on this: they expect the clear FtpPassword to stay in the settings.
    cs_test::EnvSetting noBus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    CSettingsMgr settings;
    std::unique_ptr<PeerProcess> http;
    // Held by pointer because a test may change it half-way; destroying it puts the earlier value
    // of the variable back.
    std::unique_ptr<cs_test::EnvSetting> caFile;
    // 0 until StartService has read the port from the peer.
    int port = 0;

    // Starts the web service with the script; TLS with the named certificate unless empty.
    void StartService(const std::string& script, const std::string& cert = "server", bool trustCa = true)
    {
        // Written before the process starts, since the peer is given the path on its command line.
        dir.Write("script.json", script);
        std::vector<std::string> args = {"/usr/bin/python3", cs_test::PeerScript(), "http",
                                         (dir / "script.json").string(), (dir / "requests.jsonl").string()};
        // The scheme is chosen here for both sides. An empty cert gives plain HTTP and sets
        // ExplorerNoSsl, which then stays set for the rest of the test, so a later call with a
        // certificate would still leave the client on http.
        if (!cert.empty()) {
            const fs::path ca = cs_test::TestCa();
            args.insert(args.end(), {"--cert", (ca / (cert + ".pem")).string(), "--key", (ca / (cert + ".key")).string()});
            caFile.reset(); // the earlier setting restores first
            // Assigning without the reset would construct the new setting while the old one still
            // stood. The old one's destructor would then run last and put its saved value over the
            // new one.
            caFile = std::make_unique<cs_test::EnvSetting>("VISTREL_CA_FILE",
                                                           trustCa ? (ca / "ca.pem").c_str() : nullptr);
        } else {
            settings.WriteProfileInt(L"Explorer", L"ExplorerNoSsl", 1);
        }
        // Replaces the peer of an earlier call. The new process is started before the old object
        // goes, so the two have different ports, and a client kept across the change needs
        // SetServerId(Host()) again.
        http = std::make_unique<PeerProcess>(args);
        port = http->ReadPort();
        // A failed ASSERT leaves this function but not the calling test, which runs on with port
        // 0.
        ASSERT_GT(port, 0);
    }
    // The server id carries the port, since the client builds its base URL from the id alone.
    std::wstring Host() const { return L"127.0.0.1:" + std::to_wstring(port); }
    // LoadSettings reads the TLS, workflow, option and verbose switches once, here. A test that
    // changes one of them has to do so before it calls this.
    std::unique_ptr<CDossekCloud> Client(CloudLimits limits = {})
    {
        auto cloud = std::make_unique<CDossekCloud>(limits);
        cloud->SetSettings(&settings);
        cloud->LoadSettings();
        cloud->SetServerId(Host());
        return cloud;
    }
    // Reads the whole log afresh on each call and keeps the order of arrival, so tests may index
    // the result or take its last element.
    std::vector<Request> Requests() const
    {
        std::vector<Request> out;
        std::istringstream lines(dir.Read("requests.jsonl"));
        for (std::string line; std::getline(lines, line);) {
            JsonDocument doc;
            // A line that does not parse as JSON, such as an empty one, is passed over and not
            // counted.
            if (!JsonUtil::ParseJson(Unicode::FromUtf8(line), doc))
                continue;
            Request r;
            r.path = doc[L"path"].GetString();
            // The peer logs each key with an array of values, because a query may repeat a key;
            // element 0 is the first one sent.
            for (auto& m : doc[L"query"].GetObject())
                r.query[m.name.GetString()] = m.value[0].GetString();
            out.push_back(r);
        }
        return out;
    }
};

// Builds one scripted answer as JSON text: Reply("<a/>", 500) gives {"status": 500, "body":
// "<a/>"}. Only double quotes are escaped, so a body must hold no backslash, line break or other
// control character, or the script stops being valid JSON.
std::string Reply(const std::string& body, int status = 200)
{
    std::string escaped;
    for (char c : body)
        escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    return "{\"status\": " + std::to_string(status) + ", \"body\": \"" + escaped + "\"}";
}

// Sends values full of URL syntax through two operations and compares what the peer decoded. The
// second operation takes no password argument, so its clientInfo shows that the account stored by
// the first one is used.
TEST_F(CloudPeerTest, QueryValuesArriveAsSentAndNoLogLineHoldsThePassword)
{
    const std::string ok = Reply("<return><code>0</code><message>done</message></return>");
    StartService("{\"ops\": {\"AuthenticateUser\": " + ok + ", \"CheckInDosSek\": " + ok + "}}");
    settings.WriteProfileInt(L"Explorer", L"ExplorerLogVerbose", 1);
    cs_test::LogLines log(1u << Log::DBG);
    auto cloud = Client();
    const std::wstring password = L"Pw&|# \u00e9%7Cx";
    ASSERT_TRUE(cloud->AuthenticateUser(L"bo b&", password)) << Unicode::ToUtf8(cloud->GetMessageText());
    ASSERT_TRUE(cloud->CheckInDossek(L"G&1#2", L"a b|\u00e9.vqs"));
    const std::vector<Request> sent = Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].path, L"/Services/BILL/ClientExplorer.asmx/AuthenticateUser");
    // The user name and password are joined by a bar before escaping, so a bar inside the password
    // arrives unchanged as part of the same value.
    EXPECT_EQ(sent[0].query.at(L"clientInfo"), L"bo b&|" + password);
    EXPECT_EQ(sent[1].query.at(L"caseGuid"), L"G&1#2");
    EXPECT_EQ(sent[1].query.at(L"dossekFilename"), L"a b|\u00e9.vqs");
    EXPECT_EQ(sent[1].query.at(L"clientInfo"), L"bo b&|" + password);
    EXPECT_TRUE(cloud->IsAuthenticated());
    EXPECT_TRUE(log.Has("Performing HTTP GET: https://"));
    EXPECT_TRUE(log.Has("libcurl debug info text"));
    EXPECT_TRUE(log.Has("********"));
    // Searches for two letters and not for the whole password: letters survive percent-encoding,
    // so this finds the escaped form in a logged URL as well as the clear one.
    for (const std::string& line : log.lines) {
        EXPECT_EQ(line.find("Pw"), std::string::npos) << line;
    }
}

// Compares the whole message list, so order and number count: first the HTTP status, then the
// service code with its text, then the closing verdict.
TEST_F(CloudPeerTest, RepliesAreJudgedByStatusAndServiceCode)
{
    struct Case {
        // Just a label for the failure trace; the operation requested is GetAEName in each case.
        const char* op;
        std::string answer;
        std::wstring name;
        std::vector<std::wstring> messages;
    };
    // Cases worth knowing: a missing message gets a standard text (B), a code with trailing
    // letters counts as -1 (C), and status 201 fails even with code 0 and a name (I). An HTML page
    // is reported as a wrong document even when its tags are not closed (J), while plain text is
    // reported as unreadable (F).
    const std::vector<Case> cases = {
        {"A", Reply("<return><message>fine</message><AESSName>Srv \u00e9</AESSName><code>0</code></return>"),
         L"Srv \u00e9", {L"200: OK", L"0: fine"}},
        {"B", Reply("<return><code>0</code></return>"), L"", {L"200: OK", L"0: " + Str(7417), Str(7416)}},
        {"C", Reply("<return><code>12a</code><message>bad</message></return>"), L"", {L"200: OK", L"-1: bad", Str(7419)}},
        {"D", Reply("<return><code>3</code><message>no</message></return>"), L"", {L"200: OK", L"3: no", Str(7419)}},
        {"E", Reply("<html><body>x</body></html>"), L"", {L"200: OK", Str(7420), Str(7416)}},
        {"F", Reply("not xml"), L"", {L"200: OK", Str(10036), Str(7419)}},
        {"G", Reply("not xml", 500), L"", {L"500: Internal Server Error", L"", Str(7419)}},
        {"H", "{\"mode\": \"continue500\"}", L"", {L"500: Internal Server Error", Str(7419)}},
        {"J", Reply("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Error</title></head><body>x<br></body></html>"),
         L"", {L"200: OK", Str(7420), Str(7416)}},
        {"K", Reply("<html><body>Server Error<br></body></html>", 500), L"", {L"500: Internal Server Error", Str(7419)}},
        {"I", Reply("<return><code>0</code><AESSName>n</AESSName></return>", 201), L"", {L"201: Created", L"0: " + Str(7417), Str(7419)}},
    };
    // The peer answers by the operation name, so each reply gets a peer of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        StartService("{\"ops\": {\"GetAEName\": " + c.answer + "}}", "");
        // A fresh client per case, so neither messages nor a server name carry over from the case
        // before.
        auto cloud = Client();
        EXPECT_EQ(cloud->GetNameFromServer(), c.name);
        EXPECT_EQ(cloud->GetMessages(), c.messages);
        // The name is remembered on success only; after a failed call it stays empty here.
        EXPECT_EQ(cloud->GetServerName(), c.name);
    }
}

// Signing in is stricter than the name query, which accepts a reply without any code element.
TEST_F(CloudPeerTest, AuthenticationNeedsTheCodeZero)
{
    // The code is compared as text: "00" is refused although its number is zero. A refusal ends
    // with the service's own message without a code in front, "odd" and not "00: odd".
    struct Case {
        std::string body;
        bool ok;
        std::wstring lastMessage;
    } cases[] = {
        {"<return><code>0</code><message>hi</message></return>", true, L"0: hi"},
        {"<return><code>00</code><message>odd</message></return>", false, L"odd"},
        {"<return><message>who</message></return>", false, L"who"},
        {"<html/>", false, Str(7420)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        StartService("{\"ops\": {\"AuthenticateUser\": " + Reply(c.body) + "}}", "");
        auto cloud = Client();
        EXPECT_EQ(cloud->AuthenticateUser(L"u", L"p"), c.ok);
        EXPECT_EQ(cloud->GetMessages().back(), c.lastMessage);
        // The user id is taken over after the reply has been judged good, so a refusal leaves it
        // empty on a new client.
        EXPECT_EQ(cloud->GetUserId(), c.ok ? L"u" : L"");
    }
}

// Keeps one client through three peers: a refusal with no account yet, a success, then a refusal
// of a different account.
TEST_F(CloudPeerTest, OnlyASuccessfulAuthenticationChangesTheAccount)
{
    const std::string checkIn = "\"CheckInDosSek\": " + Reply("<return><code>0</code></return>");
    const std::string refused = Reply("<return><code>00</code><message>no</message></return>");
    StartService("{\"ops\": {\"AuthenticateUser\": " + refused + "}}", "");
    auto cloud = Client();
    EXPECT_FALSE(cloud->AuthenticateUser(L"u0", L"p0"));
    EXPECT_FALSE(cloud->IsAuthenticated());
    EXPECT_EQ(cloud->GetUserId(), L"");

    StartService("{\"ops\": {\"AuthenticateUser\": " + Reply("<return><code>0</code></return>") + "}}", "");
    // The new peer listens on another port. Changing the server id does not drop the account,
    // which the last part of the test relies on.
    cloud->SetServerId(Host());
    ASSERT_TRUE(cloud->AuthenticateUser(L"u1", L"p1"));
    EXPECT_EQ(cloud->GetUserId(), L"u1");

    // A refused account leaves the earlier one in place, password included.
    StartService("{\"ops\": {\"AuthenticateUser\": " + refused + ", " + checkIn + "}}", "");
    cloud->SetServerId(Host());
    EXPECT_FALSE(cloud->AuthenticateUser(L"u2", L"p2"));
    EXPECT_TRUE(cloud->IsAuthenticated());
    EXPECT_EQ(cloud->GetUserId(), L"u1");
    ASSERT_TRUE(cloud->CheckInDossek(L"g", L"f.vqs")) << Unicode::ToUtf8(cloud->GetMessageText());
    const std::vector<Request> sent = Requests();
    ASSERT_FALSE(sent.empty());
    // The password has no getter, so a check-in is used to show which one is stored: u1|p1 means
    // that neither half of the refused pair was kept.
    EXPECT_EQ(sent.back().query.at(L"clientInfo"), L"u1|p1");
}

// One good combination and three that each break a single condition: the authority is not trusted,
// the certificate is not issued by it, or the host name does not match.
TEST_F(CloudPeerTest, CertificatesAreAlwaysChecked)
{
    struct Case {
        const char* cert;
        bool trustCa;
        bool ok;
    } cases[] = {{"server", true, true}, {"server", false, false}, {"selfsigned", true, false}, {"wronghost", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + (c.trustCa ? " trusted" : " untrusted"));
        // The reply would be accepted in each case, so an empty name can come only from the
        // connection being refused.
        StartService("{\"ops\": {\"GetAEName\": " + Reply("<return><AESSName>S</AESSName></return>") + "}}", c.cert,
                     c.trustCa);
        auto cloud = Client();
        EXPECT_EQ(cloud->GetNameFromServer(), c.ok ? L"S" : L"");
        if (!c.ok) {
            // A transfer that libcurl gives up ends with this one text whatever the cause; the
            // stalled reply below gets the same.
            EXPECT_EQ(cloud->GetMessages().back(), Str(7421));
        }
    }
}

TEST_F(CloudPeerTest, AStalledReplyAborts)
{
    StartService("{\"ops\": {\"GetAEName\": {\"mode\": \"stall\"}}}", "");
    // The fields are positional: 10 seconds to connect, then an abort once the rate stays below 1
    // byte per second for 1 second. With the default of 60 the test would hang for a minute.
    auto cloud = Client(CloudLimits{10, 1, 1});
    EXPECT_EQ(cloud->GetNameFromServer(), L"");
    EXPECT_EQ(cloud->GetMessages().back(), Str(7421));
}

// An empty server id stops each operation before a request is made. The reason goes to the log and
// not to the message list, so a caller has to look at the return value.
TEST_F(CloudPeerTest, WithoutAServerIdNothingIsSent)
{
    CDossekCloud cloud;
    cs_test::LogLines log;
    EXPECT_EQ(cloud.GetNameFromServer(), L"");
    EXPECT_FALSE(cloud.AuthenticateUser(L"u", L"p"));
    EXPECT_EQ(cloud.CheckOutDossek(L"g"), L"");
    EXPECT_FALSE(cloud.CheckInDossek(L"g", L"f"));
    EXPECT_FALSE(cloud.CancelDossekCheckOut(L"g"));
    // The "<All>" pair does not come from the server, so the list has one entry even when nothing
    // could be asked.
    EXPECT_EQ(cloud.GetAllFormsets().size(), 1u);
    EXPECT_TRUE(cloud.GetMessages().empty());
    EXPECT_TRUE(log.Has("Unable to create QX base server URL because ServerId is empty"));
    EXPECT_TRUE(log.Has("Unable to perform GetName because no valid URL could be constructed"));
}

TEST_F(CloudPeerTest, CaseOperationsReadTheirElements)
{
    StartService(R"({"ops": {
        "CheckOutDosSek": {"status": 200, "body": "<return><code>0</code><FileLocationGET>cases/A1.vqs</FileLocationGET><CheckoutUser>ann</CheckoutUser></return>"},
        "GetAllFormsets": {"status": 200, "body": "<return><ValueList><item label=\"A\">a</item><item label=\"B\"></item><item label=\"C\">c</item></ValueList></return>"},
        "GetInbox": {"status": 200, "body": "<return><code>0</code><ValueList><case id=\"1\"/></ValueList></return>"},
        "GetUploadLocation": {"status": 200, "body": "<return><code>0</code></return>"}}})",
                 "");
    // Has to come before Client(), which reads the switch; it is what later makes the inbox query
    // carry options=active.
    settings.WriteProfileInt(L"Explorer", L"Workflow", 1);
    auto cloud = Client();
    EXPECT_EQ(cloud->CheckOutDossek(L"G1"), L"cases/A1.vqs");
    // Uses the same CheckOutDosSek operation with an extra GetCheckOutUser key, so one scripted
    // reply serves both calls.
    EXPECT_EQ(cloud->GetCheckOutUserId(L"G1"), L"ann");
    const auto formsets = cloud->GetAllFormsets();
    // Three items are served but two pairs come back: the empty value of B ends the reading, so C
    // is missing although it has a value.
    ASSERT_EQ(formsets.size(), 2u);
    EXPECT_EQ(formsets[0], std::make_pair(std::wstring(L"<All>"), std::wstring(L"00000000-0000-0000-0000-000000000000")));
    EXPECT_EQ(formsets[1], std::make_pair(std::wstring(L"A"), std::wstring(L"a")));
    pugi::xml_document inbox;
    // An empty inbox id is refused, and the later GetInboxId check sees the id of the call that
    // succeeded.
    EXPECT_FALSE(cloud->GetInbox(L"", inbox));
    ASSERT_TRUE(cloud->GetInbox(L"in 1", inbox));
    EXPECT_TRUE(inbox.child("return").child("ValueList").child("case"));
    EXPECT_EQ(cloud->GetInboxId(), L"in 1");
    EXPECT_EQ(cloud->GetUploadLocationFromServer(), L"");
    // Code 0 alone is not enough: a good reply without the location element ends with the "no
    // data" text.
    EXPECT_EQ(cloud->GetMessages().back(), Str(7416));
    const auto sent = Requests();
    // Index 1 is the second call made above, the one asking for the user.
    EXPECT_EQ(sent[1].query.count(L"GetCheckOutUser"), 1u);
    EXPECT_EQ(sent.back().path, L"/Services/BILL/ClientExplorer.asmx/GetUploadLocation");
    // The upload location was asked for last, so the inbox request is the one before it.
    EXPECT_EQ(sent[sent.size() - 2].query.at(L"options"), L"active");
}

TEST_F(CloudPeerTest, FailedCaseRepliesEndWithTheirOwnMessages)
{
    // A check-out that was performed always ends with "no data" when it gave no location;
    // a formset list without its value list keeps only the first pair.
    struct Case {
        const char* name;
        std::string checkOut;
        std::vector<std::wstring> checkOutMessages;
    };
    // Compare the second case with the name query, where code 3 stops at text 7419: a check-out
    // adds 7416 after it. When the reply already ended with 7416, as in the other two cases, it is
    // not added twice.
    const std::vector<Case> cases = {
        {"no location", Reply("<return><code>0</code></return>"), {L"200: OK", L"0: " + Str(7417), Str(7416)}},
        {"http error", Reply("<return><code>3</code><message>no</message></return>"),
         {L"200: OK", L"3: no", Str(7419), Str(7416)}},
        {"not a return", Reply("<html><body>x</body></html>"), {L"200: OK", Str(7420), Str(7416)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartService("{\"ops\": {\"CheckOutDosSek\": " + c.checkOut +
                         ", \"GetAllFormsets\": " + Reply("<return><code>0</code></return>") + "}}",
                     "");
        auto cloud = Client();
        cs_test::LogLines log;
        EXPECT_EQ(cloud->CheckOutDossek(L"G1"), L"");
        // Has to be read before GetAllFormsets, because the list holds the messages of the current
        // request.
        EXPECT_EQ(cloud->GetMessages(), c.checkOutMessages);
        const auto formsets = cloud->GetAllFormsets();
        ASSERT_EQ(formsets.size(), 1u);
        EXPECT_EQ(formsets[0].first, L"<All>");
        ASSERT_FALSE(cloud->GetMessages().empty());
        // Even a "return" root with code 0 is reported as a wrong document when it lacks the value
        // list.
        EXPECT_EQ(cloud->GetMessages().back(), Str(7420));
        EXPECT_TRUE(log.Has("XML contained no formset names"));
    }
}

// The EditHistory stream of a case file as python3-olefile reads it: one line per entry.
std::string HistoryByOlefile(const TempDir& dir, const fs::path& file)
{
    // An independent reader, so a mistake shared by the program's own writer and loader would
    // still show. The stream is a 32-bit count, then per entry a 32-bit action and four strings. A
    // string starts with a one-byte length, so 03 53 72 76 is "Srv"; FF FE FF in front marks
    // UTF-16, and a length of FF means that a 16-bit length follows.
    return cs_test::RunPython(dir, R"(
import olefile, struct, sys
ole = olefile.OleFileIO(sys.argv[1])
data = ole.openstream('EditHistory').read()
pos = 0
def take(n):
    global pos
    part = data[pos:pos + n]
    pos += n
    return part
def string():
    n = take(1)[0]
    wide = False
    if n == 0xFF and data[pos:pos + 2] == b'\xfe\xff':
        take(2)
        wide = True
        n = take(1)[0]
    if n == 0xFF:
        n = struct.unpack('<H', take(2))[0]
    return take(n * 2).decode('utf-16-le') if wide else take(n).decode('latin-1')
count = struct.unpack('<i', take(4))[0]
print(count)
for i in range(count):
    action = struct.unpack('<i', take(4))[0]
    print(action, '|'.join(string() for _ in range(4)))
)",
                             {file.string()});
}

// Checks the entry written into a fetched case, then the distinct messages for files that are no
// case, and last that a local failure comes before any request.
TEST_F(CloudPeerTest, ADownloadedCaseGainsOneDownloadEntry)
{
    dir.Write("served/plain.vqs", "just text");
    cs_test::MakeCaseFile(dir / "served" / "A1.vqs");
    StoragePtr empty;
    // A valid compound file with none of a case's streams. It passes the test that plain text
    // fails and is caught by the next one, hence "not a readable" instead of "not a valid" dossek
    // below.
    ASSERT_EQ(StgCreateDocfile(dir / "served" / "empty.vqs", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, empty), S_OK);
    // Closes the file, which was opened exclusively, before the peer has to read it.
    empty.reset();
    StartService("{\"ops\": {\"AuthenticateUser\": " + Reply("<return><code>0</code></return>") +
                 ", \"GetAEName\": " + Reply("<return><AESSName>Main Srv</AESSName></return>") + "}, \"files\": {" +
                 "\"/cases/A1.vqs\": \"" + (dir / "served" / "A1.vqs").string() + "\", " +
                 "\"/cases/plain.vqs\": \"" + (dir / "served" / "plain.vqs").string() + "\", " +
                 "\"/cases/empty.vqs\": \"" + (dir / "served" / "empty.vqs").string() + "\"}}");
    auto cloud = Client();
    // Supplies the user name of the entry; the server name comes from the scripted GetAEName.
    ASSERT_TRUE(cloud->AuthenticateUser(L"bob", L"pw"));
    const fs::path local = dir / "local.vqs";
    ASSERT_TRUE(cloud->DownloadFileGET(Unicode::FromUtf8(local.string()), L"cases/A1.vqs"))
        << Unicode::ToUtf8(cloud->GetMessageText());
    const std::string history = HistoryByOlefile(dir, local);
    const std::string tail = "|Main Srv|bob|" + Unicode::ToUtf8(cloud->GetComputerName()) + "\n";
    // rfind with position 0 tests the beginning of the text: one entry, whose action is 4. The
    // first of its four strings follows and is left out of the comparison.
    EXPECT_EQ(history.rfind("1\n4 ", 0), 0u) << history;
    // Guards the subtraction below: with a shorter text it would wrap round and substr would
    // throw.
    ASSERT_GT(history.size(), tail.size());
    EXPECT_EQ(history.substr(history.size() - tail.size()), tail) << history;

    struct Bad {
        const char* remote;
        std::wstring message;
    } bad[] = {
        {"cases/plain.vqs", L"Downloaded file is not a valid dossek: "},
        {"cases/empty.vqs", L"Downloaded file is not a readable dossek: "},
        {"cases/none.vqs", Str(7419)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.remote);
        EXPECT_FALSE(cloud->DownloadFileGET(Unicode::FromUtf8(local.string()), Unicode::FromUtf8(b.remote)));
        // Only the beginning is compared, since two of the messages go on after the colon.
        EXPECT_EQ(cloud->GetMessages().back().rfind(b.message, 0), 0u) << Unicode::ToUtf8(cloud->GetMessageText());
    }
    // A local file that cannot be created sends nothing.
    const size_t before = Requests().size();
    EXPECT_FALSE(cloud->DownloadFileGET(Unicode::FromUtf8((dir / "no" / "dir" / "x.vqs").string()), L"cases/A1.vqs"));
    EXPECT_EQ(Requests().size(), before);
}

// The upload stamp without a server: each failing file gets one message and keeps its
// bytes; a readable case gains one upload entry per call, a damaged history none.
TEST_F(CloudPeerTest, PreparingAnUploadStampsOnlyReadableCases)
{
    constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    // Reads the list back with the program's own loader. The storage is released on return, so the
    // file can be opened exclusively again by the next step.
    auto history = [](const fs::path& file, kEditHistory& list) {
        StoragePtr root;
        std::wstring error;
        return StgOpenStorageEx(file, kRW, STGFMT_DOCFILE, 0, nullptr, root) == S_OK &&
               EditHistoryLoad(root.get(), list, error);
    };
    // STGM_CREATE replaces a stream of that name, so the old contents are gone even when the new
    // bytes are fewer.
    auto replaceStream = [&](const fs::path& file, const wchar_t* name, const std::vector<uint8_t>& bytes) {
        StoragePtr root;
        StreamPtr s;
        ASSERT_EQ(StgOpenStorageEx(file, kRW, STGFMT_DOCFILE, 0, nullptr, root), S_OK);
        ASSERT_EQ(root->CreateStream(name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE, s), S_OK);
        ASSERT_EQ(s->WriteAll(bytes.data(), bytes.size()), S_OK);
    };
    dir.Write("plain.vqs", "just text");
    StoragePtr bare;
    ASSERT_EQ(StgCreateDocfile(dir / "bare.vqs", STGM_CREATE | kRW, bare), S_OK);
    bare.reset();
    cs_test::MakeCaseFile(dir / "later.vqs");
    {
        StoragePtr root;
        StreamPtr s;
        ASSERT_EQ(StgOpenStorageEx(dir / "later.vqs", kRW, STGFMT_DOCFILE, 0, nullptr, root), S_OK);
        ASSERT_EQ(root->OpenStream(L"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s), S_OK);
        // Overwrites just the first byte of Contents with a version one above the newest this
        // program knows, leaving the rest of a good case in place.
        const uint8_t later = CDossekDocHdr::kCurrentVersion + 1;
        ASSERT_EQ(s->Write(&later, 1), S_OK);
    }
    cs_test::MakeCaseFile(dir / "held.vqs");
    StoragePtr held; // the case open in the editor
    // The exclusive open makes the file impossible to open a second time, so it gets the same
    // message as a missing file.
    ASSERT_EQ(StgOpenStorageEx(dir / "held.vqs", kRW, STGFMT_DOCFILE, 0, nullptr, held), S_OK);

    struct Bad {
        const char* file;
        uint32_t id;
        bool withMessage; // the readability message follows " - Message: "
    } bad[] = {{"none.vqs", 10040, false}, {"plain.vqs", 10042, false}, {"bare.vqs", 10041, false},
               {"later.vqs", 10041, true},  {"held.vqs", 10040, false}};
    CDossekCloud cloud;
    cs_test::LogLines log;
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.file);
        const fs::path file = dir / b.file;
        const std::wstring path = Unicode::FromUtf8(file.string());
        const std::string before = fs::exists(file) ? cs_test::ReadBytes(file) : "";
        // No request runs here to start a new message list, so the texts of successive calls pile
        // up and the test counts from the current size.
        const size_t count = cloud.GetMessages().size();
        EXPECT_FALSE(cloud.PrepareFileForUpload(path));
        ASSERT_EQ(cloud.GetMessages().size(), count + 1);
        const std::wstring message = cloud.GetMessages().back();
        std::wstring expected = GlobalUtil::ReplaceAll(Str(b.id), L"%1", path);
        if (b.id == 10041) {
            // What replaces %2 is not fixed, so the expected text is cut there and compared as a
            // beginning. Anything longer means that a readability message followed, which is so
            // for later.vqs but not for bare.vqs.
            expected.resize(expected.find(L"%2"));
            EXPECT_EQ(message.size() > expected.size(), b.withMessage) << Unicode::ToUtf8(message);
            EXPECT_EQ(message.substr(0, expected.size()), expected);
        } else {
            EXPECT_EQ(message, expected);
        }
        EXPECT_TRUE(log.Has(Unicode::ToUtf8(expected)));
        if (fs::exists(file)) {
            // A refused file must come back unchanged byte for byte, so the checks have to come
            // before the stamp is written.
            EXPECT_EQ(cs_test::ReadBytes(file), before);
        }
    }
    held.reset();

    const fs::path good = dir / "good.vqs";
    cs_test::MakeCaseFile(good);
    const std::wstring goodPath = Unicode::FromUtf8(good.string());
    ASSERT_TRUE(cloud.PrepareFileForUpload(goodPath));
    ASSERT_TRUE(cloud.PrepareFileForUpload(goodPath));
    kEditHistory list;
    ASSERT_TRUE(history(good, list));
    // The stamp is appended on each call, without a check for an earlier one: preparing twice
    // leaves two entries.
    ASSERT_EQ(list.size(), 2u);
    for (const kEditHistoryEntry& e : list) {
        EXPECT_EQ(e.action, kEditActionUploadPrepared);
        EXPECT_EQ(e.detail, L""); // no server id: no server name
        // Nobody signed in on this client, so the user name is empty too.
        EXPECT_EQ(e.userName, L"");
        EXPECT_EQ(e.computerName, cloud.GetComputerName());
    }
    // Equal times are allowed, because both calls may fall within the same clock step.
    EXPECT_LE(list[0].time, list[1].time);

    // A history that does not read is left as it was, and the upload goes ahead.
    const std::vector<uint8_t> damaged{0x05, 0x00, 0x00, 0x00, 0x03};
    // The bytes announce five entries (05 00 00 00) and then break off after one more byte, so
    // loading fails inside the first entry.
    replaceStream(good, L"EditHistory", damaged);
    EXPECT_TRUE(cloud.PrepareFileForUpload(goodPath));
    StoragePtr root;
    StreamPtr s;
    std::vector<uint8_t> kept;
    ASSERT_EQ(StgOpenStorageEx(good, kRW, STGFMT_DOCFILE, 0, nullptr, root), S_OK);
    ASSERT_EQ(root->OpenStream(L"EditHistory", STGM_READ | STGM_SHARE_EXCLUSIVE, s), S_OK);
    ASSERT_EQ(s->ReadAll(kept), S_OK);
    // Writing a new list over a history that could not be read would destroy what is left of it,
    // hence the comparison with the damaged bytes.
    EXPECT_EQ(kept, damaged);
}

// The figures need both conditions: the verbose switch and a transfer that succeeded.
TEST_F(CloudPeerTest, TransferFiguresAreLoggedOnlyForAVerboseSuccess)
{
    fs::create_directories(dir / "served");
    cs_test::MakeCaseFile(dir / "served" / "A1.vqs");
    StartService("{\"ops\": {\"GetAEName\": " + Reply("<return><AESSName>S</AESSName></return>") +
                     "}, \"files\": {\"/cases/A1.vqs\": \"" + (dir / "served" / "A1.vqs").string() + "\"}}",
                 "");
    struct Case {
        bool verbose;
        const char* remote;
        bool ok, logged;
    } cases[] = {{true, "cases/A1.vqs", true, true}, {false, "cases/A1.vqs", true, false}, {true, "cases/none.vqs", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.remote) + (c.verbose ? " verbose" : ""));
        // Written before Client(), which reads the switch once.
        settings.WriteProfileInt(L"Explorer", L"ExplorerLogVerbose", c.verbose ? 1 : 0);
        auto cloud = Client();
        cs_test::LogLines log;
        EXPECT_EQ(cloud->DownloadFileGET(Unicode::FromUtf8((dir / "local.vqs").string()), Unicode::FromUtf8(c.remote)),
                  c.ok);
        bool figures = false;
        // All four fragments have to stand on one line; spread over several lines they would not
        // count.
        for (const std::string& line : log.lines)
            figures = figures || (line.find("Successfully downloaded ") != std::string::npos &&
                                  line.find(" bytes of data in ") != std::string::npos &&
                                  line.find(" seconds at ") != std::string::npos &&
                                  line.find(" bytes per second") != std::string::npos);
        EXPECT_EQ(figures, c.logged);
    }
}

// Adds an FTP peer to the web service, because an upload also asks the service for its name. The
// process is a member of the derived class, so it is destroyed before the folder that holds its
// root.
class CloudFtpTest : public CloudPeerTest {
protected:
    std::unique_ptr<PeerProcess> ftp;
    int ftpPort = 0;
    // Plain FTP, or with tls explicit TLS required on the control and data connections
    // (the test authority's server certificate).
    void StartFtp(bool tls = false)
    {
        // The target folders are made beforehand: "in" is the path of the configured URL and "up"
        // the first part of the remote path.
        fs::create_directories(dir / "ftproot" / "in" / "up");
        std::vector<std::string> args{"/usr/bin/python3", cs_test::PeerScript(), "ftp", (dir / "ftproot").string(),
                                      "ftpuser", "ftp-secret", "--masquerade", "127.0.0.2"};
        if (tls) {
            const fs::path ca = cs_test::TestCa();
            args.insert(args.end(), {"--cert", (ca / "server.pem").string(), "--key", (ca / "server.key").string()});
        }
        ftp = std::make_unique<PeerProcess>(args);
        ftpPort = ftp->ReadPort();
        ASSERT_GT(ftpPort, 0);
    }
};

TEST_F(CloudFtpTest, AnUploadArrivesByteIdenticalAndStamped)
{
    // Serves the server name that goes into the upload entry. Starting without a certificate also
    // keeps the FTP connection plain.
    StartService("{\"ops\": {\"GetAEName\": " + Reply("<return><AESSName>Srv</AESSName></return>") + "}}", "");
    StartFtp();
    const std::wstring ftpHost = L"127.0.0.1:" + std::to_wstring(ftpPort);
    settings.WriteProfileStringW(L"Explorer", L"FtpUrl", L"ftp://" + ftpHost + L"/in");
    settings.WriteProfileStringW(L"Explorer", L"FtpUserName", L"ftpuser");
    settings.WriteProfileStringW(L"Explorer", L"FtpPassword", L"ftp-secret");
    settings.WriteProfileInt(L"Explorer", L"ExplorerLogVerbose", 1);
    cs_test::LogLines log(1u << Log::DBG);
    auto cloud = Client();
    const fs::path local = dir / "case.vqs";
    cs_test::MakeCaseFile(local, 300000);
    ASSERT_TRUE(cloud->UploadFileFTP(Unicode::FromUtf8(local.string()), L"up/case.vqs"))
        << Unicode::ToUtf8(cloud->GetMessageText());
    // The stamp is written into the local file before it is sent, so the arrived copy is compared
    // with the file as it is now, not as it was made.
    EXPECT_EQ(cs_test::ReadBytes(dir / "ftproot" / "in" / "up" / "case.vqs"), cs_test::ReadBytes(local));
    const std::string history = HistoryByOlefile(dir, local);
    EXPECT_EQ(history.rfind("1\n3 ", 0), 0u) << history;
    // The server name is followed by an empty user name, since this client never signed in.
    EXPECT_NE(history.find("|Srv||"), std::string::npos) << history;
    // Without a secret store the clear value is used and left where it is.
    EXPECT_EQ(settings.GetProfileStringW(L"Explorer", L"FtpPassword", L""), L"ftp-secret");
    // The verbose trace includes the FTP commands, so the password has to be masked in the PASS
    // line as well as in the URLs.
    EXPECT_TRUE(log.Has("PASS ********"));
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("ftp-secret"), std::string::npos) << line;
}

TEST_F(CloudFtpTest, AnFtpsUploadArrivesOverCheckedTls)
{
    // The service over HTTPS, so the client asks for TLS on the FTP connections too.
    StartService("{\"ops\": {\"GetAEName\": " + Reply("<return><AESSName>Srv</AESSName></return>") + "}}");
    StartFtp(true);
    // The scheme stays ftp: with explicit TLS the connection starts plain on the usual port and is
    // then upgraded.
    settings.WriteProfileStringW(L"Explorer", L"FtpUrl", L"ftp://127.0.0.1:" + std::to_wstring(ftpPort) + L"/in");
    settings.WriteProfileStringW(L"Explorer", L"FtpUserName", L"ftpuser");
    settings.WriteProfileStringW(L"Explorer", L"FtpPassword", L"ftp-secret");
    const fs::path local = dir / "case.vqs";
    cs_test::MakeCaseFile(local, 300000);
    ASSERT_TRUE(Client()->UploadFileFTP(Unicode::FromUtf8(local.string()), L"up/case.vqs"))
        << Unicode::ToUtf8(Client()->GetMessageText());
    EXPECT_EQ(cs_test::ReadBytes(dir / "ftproot" / "in" / "up" / "case.vqs"), cs_test::ReadBytes(local));
    // This libcurl loses the end of an upload to a TLS 1.3 data connection now and then.
    if (curl_version_info(CURLVERSION_NOW)->version_num < 0x080a00) {
        // libcurl packs its version as one byte per part, so 0x080a00 is 8.10.0. Below that the
        // data connection is held to TLS 1.2, and the exact text also shows that one data
        // connection was made.
        EXPECT_EQ(dir.Read("ftproot_data_tls.log"), "TLSv1.2\n");
    }
    // Without the test authority the server's certificate is refused and nothing arrives.
    fs::remove(dir / "ftproot" / "in" / "up" / "case.vqs");
    caFile = std::make_unique<cs_test::EnvSetting>("VISTREL_CA_FILE", nullptr);
    EXPECT_FALSE(Client()->UploadFileFTP(Unicode::FromUtf8(local.string()), L"up/case.vqs"));
    // Meaningful because the copy from the first upload was removed above.
    EXPECT_FALSE(fs::exists(dir / "ftproot" / "in" / "up" / "case.vqs"));
}

// With no FtpUrl the upload goes to the host of the server id, and the stored user name and
// password are released only if the IP setting names that host.
TEST_F(CloudFtpTest, CredentialsGoOnlyToTheConfiguredServer)
{
    // No operation is scripted, so no server name can be fetched; the third upload succeeds
    // without it. The plain start also leaves the client without TLS for FTP.
    StartService("{\"ops\": {}}", "");
    StartFtp();
    const std::wstring ftpHost = L"127.0.0.1:" + std::to_wstring(ftpPort);
    settings.WriteProfileStringW(L"Explorer", L"FtpUserName", L"ftpuser");
    settings.WriteProfileStringW(L"Explorer", L"FtpPassword", L"ftp-secret");
    const fs::path local = dir / "case.vqs";
    struct Case {
        std::wstring ftpUrl, ip, serverId;
        bool sent;
    } cases[] = {
        {L"", L"", L"elsewhere.invalid", false},
        {L"", L"files.invalid", ftpHost, false},
        {L"", L"127.0.0.1", ftpHost, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.serverId));
        // Made anew for each case, because preparing an upload changes the local file.
        cs_test::MakeCaseFile(local);
        settings.WriteProfileStringW(L"Explorer", L"FtpUrl", c.ftpUrl);
        settings.WriteProfileStringW(L"Explorer", L"IP", c.ip);
        auto cloud = Client();
        cloud->SetServerId(c.serverId);
        EXPECT_EQ(cloud->UploadFileFTP(Unicode::FromUtf8(local.string()), L"in/x.vqs"), c.sent)
            << Unicode::ToUtf8(cloud->GetMessageText());
        // Checks the server's folder too, so a file that arrived in spite of a reported failure
        // would be noticed.
        EXPECT_EQ(fs::exists(dir / "ftproot" / "in" / "x.vqs"), c.sent);
    }
}

} // namespace

namespace {

// Counts the progress calls in place of a dialog. The wait cursor calls keep their empty defaults.
struct CountingUi : ICaseServiceUi {
    int opened = 0, steps = 0, closed = 0;
    void OpenProgress() override { ++opened; }
    void StepProgress(int) override { ++steps; }
    void CloseProgress() override { ++closed; }
};

// Feeds the progress callback by hand, so no transfer and no libcurl set-up are needed.
TEST(CloudProgress, TheBarStepsOncePerPercentBegun)
{
    CDossekCloud cloud;
    CountingUi ui;
    cloud.SetUi(&ui);
    cloud.OnProgress(0, 0, 0, 0);
    // While no total is known there is nothing to measure against, so the dialog stays closed.
    EXPECT_EQ(ui.opened, 0);
    cloud.OnProgress(1000, 0, 0, 0);
    // A known total opens the dialog even before the first byte has come.
    EXPECT_EQ(ui.opened, 1);
    cloud.OnProgress(1000, 375, 0, 0);
    // 375 of 1000 is 37.5 percent: 37 whole steps and one for the percent begun.
    EXPECT_EQ(ui.steps, 38);
    cloud.OnProgress(1000, 376, 0, 0);
    // Steps are counted from the last figure, not from the last whole percent: going from 37.5 to
    // 37.6 begins another one.
    EXPECT_EQ(ui.steps, 39);
    cloud.OnProgress(1000, 376, 0, 0);
    // libcurl repeats its callback while nothing moves, so an unchanged figure must not advance
    // the bar.
    EXPECT_EQ(ui.steps, 39);
    EXPECT_EQ(ui.opened, 1);
}

TEST(CloudSettings, SwitchesAndTheCacheFolder)
{
    // ExplorerNoSsl changes just the scheme of the URL. Among these cases the active-only flag is
    // 1 only with Workflow on and OptionAll off; the first case differs from the third in
    // OptionAll alone.
    struct Case {
        int noSsl, workflow, optionAll;
        const wchar_t* urlStart;
        int workflowOut, activeOnly;
    } cases[] = {
        {0, 1, 1, L"https://s/Services/BILL/ClientExplorer.asmx/GetAEName", 1, 0},
        {1, 0, 1, L"http://s/Services/BILL/ClientExplorer.asmx/GetAEName", 0, 0},
        {0, 1, 0, L"https://s/Services/BILL/ClientExplorer.asmx/GetAEName", 1, 1},
    };
    for (const Case& c : cases) {
        CSettingsMgr settings;
        settings.WriteProfileInt(L"Explorer", L"ExplorerNoSsl", c.noSsl);
        settings.WriteProfileInt(L"Explorer", L"Workflow", c.workflow);
        settings.WriteProfileInt(L"Explorer", L"OptionAll", c.optionAll);
        CDossekCloud cloud;
        cloud.SetSettings(&settings);
        cloud.LoadSettings();
        cloud.SetServerId(L"s");
        EXPECT_EQ(cloud.GetURLForWebServiceOp(L"GetAEName"), c.urlStart);
        EXPECT_EQ(cloud.GetWorkflow(), c.workflowOut);
        EXPECT_EQ(cloud.GetActiveOnly(), c.activeOnly);
    }
    // A configured folder that cannot be made gives the default, named second.
    TempDir dir("cloud_cache");
    // Moves the default folder into the temporary one, so the test leaves the real configuration
    // of the user untouched.
    cs_test::EnvSetting config("XDG_CONFIG_HOME", (dir / "config").c_str());
    // A plain file stands where the configured path needs a directory, so "blocker/cases" cannot
    // be created whatever rights the test runs with.
    dir.Write("blocker", "a file");
    CSettingsMgr settings;
    const std::wstring configured = dir.File("blocker") + L"/cases";
    settings.WriteProfileStringW(L"Explorer", L"ExplorerCacheFolder", configured);
    CDossekCloud cloud;
    // LoadSettings is not called: the folder is looked up in the store when it is asked for.
    cloud.SetSettings(&settings);
    cs_test::LogLines log;
    const std::wstring folder = cloud.GetDossekExplorerCacheFolder();
    EXPECT_NE(folder, configured);
    EXPECT_EQ(folder, dir.File("config") + L"/DossekExplorer");
    // The log line is the trace of the fallback checked here, so it has to name both the refused
    // folder and the one used instead.
    EXPECT_TRUE(log.Has("The DossekExplorerCaseFolder ini setting: " + Unicode::ToUtf8(configured) +
                        " does not exist and cannot be created.  Setting to default folder: " + Unicode::ToUtf8(folder)));
}

} // namespace
