// The web-page hand-off request: its options, the local names and each operation on the
// local case cache, against a scripted case service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <map>

#include "caseservice/caseservice_test_util.h"
#include "caseservice/hand_off.h"
#include "core/log.h"
#include "platform/win32/unicode.h"

namespace fs = std::filesystem;

namespace {

// Writes each file transfer and check-in as one line into calls, in the order they came, so a test
// can compare the entire exchange at once. The three flags choose the outcome of later calls.
// AuthenticateUser is not recorded.
struct FakeExchange : ICaseExchange {
    bool downloadOk = true, uploadOk = true, checkInOk = true;
    std::vector<std::wstring> calls;
    bool AuthenticateUser(const std::wstring&, const std::wstring&, const std::wstring&) override { return true; }
    bool DownloadFileGET(const std::wstring& local, const std::wstring& location) override
    {
        calls.push_back(L"get " + location);
        // The file is written even when the download is to fail, so a caller that leaves a partial
        // copy behind is caught. The stream is a temporary and closes before the return. If local
        // names a folder, the open fails without notice and nothing is written; two tests below
        // rely on that.
        std::ofstream(Unicode::ToUtf8(local)) << (downloadOk ? "downloaded" : "partial");
        return downloadOk;
    }
    bool UploadFileFTP(const std::wstring& local, const std::wstring& target) override
    {
        // Only the file name of local is recorded, since the temporary folder differs from run to
        // run.
        calls.push_back(L"put " + fs::path(Unicode::ToUtf8(local)).filename().wstring() + L" " + target);
        return uploadOk;
    }
    bool CheckInDossek(const std::wstring& guid, const std::wstring& name) override
    {
        calls.push_back(L"checkin " + guid + L" " + name);
        return checkInOk;
    }
    // The line break at the end shows whether the text reaches the message box unchanged.
    std::wstring GetErrorText() const override { return L"refused\r\n"; }
};

using Options = std::map<std::string, std::wstring>;

// A complete set of options that passes for the operations used here; a test changes single
// entries to get its case. Its names lead to the local file Traffic_I-17.vqs, which Cache() below
// expects.
Options FullOptions(const wchar_t* operation)
{
    return {{"operation", operation},        {"serverId", L"s1"},         {"userId", L"bob"},
            {"password", L"pw-secret"},       {"caseGuid", L"G-1"},        {"incidentName", L"I-17"},
            {"formsetName", L"Traffic"},      {"dossekFilepath", L"https://host/cases/A1.vqs"},
            {"uploadFilepath", L"up/"}};
}

// An option that is absent reads as an empty string, so the parser sees no difference between
// missing and empty. The password comes back apart from the request and is dropped here.
bool Parse(const Options& options, HandOffRequest& request, std::vector<std::wstring>& messages)
{
    std::wstring password;
    return ParseCloudToDesktopCmdLine(request, password, messages, [&](const std::string& name) {
        auto it = options.find(name);
        return it == options.end() ? std::wstring() : it->second;
    });
}

TEST(HandOffOptions, MissingEmptyAndUnsafeValuesFailTheRequest)
{
    struct Case {
        const char* name;
        Options changes;
        bool ok;
        std::vector<std::wstring> messages;
        int operation;
    };
    const std::wstring M1 = L"CmdLine: --";
    const std::wstring M2 = L" was not specified and is required.";
    // An unknown word such as "view" leaves the operation at None but does not fail the request.
    // With two empty values both are reported, password first, so parsing goes on after a fault.
    // The operation is set even when the request fails, and an unusable name gets the same message
    // as a missing one. The option caseGuid is reported as dossekGuid.
    const std::vector<Case> cases = {
        {"complete View", {}, true, {}, HandOffRequest::View},
        {"lower-case word", {{"operation", L"view"}}, true, {}, HandOffRequest::None},
        {"CheckIn without upload", {{"operation", L"CheckIn"}, {"uploadFilepath", L""}}, false,
         {M1 + L"uploadFilepath" + M2}, HandOffRequest::CheckIn},
        {"empty values", {{"caseGuid", L""}, {"password", L""}}, false,
         {M1 + L"password" + M2, M1 + L"dossekGuid" + M2}, HandOffRequest::View},
        {"incident ../x", {{"incidentName", L"../x"}}, false, {M1 + L"incidentName" + M2}, HandOffRequest::View},
        {"incident ..\\x", {{"incidentName", L"..\\x"}}, false, {M1 + L"incidentName" + M2}, HandOffRequest::View},
        {"formset a:b", {{"formsetName", L"a:b"}}, false, {M1 + L"formsetName" + M2}, HandOffRequest::View},
        {"formset with NUL", {{"formsetName", std::wstring(L"a\0b", 3)}}, false, {M1 + L"formsetName" + M2},
         HandOffRequest::View},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so the changes of one case do not reach the next.
        Options options = FullOptions(L"View");
        for (const auto& [k, v] : c.changes)
            options[k] = v;
        HandOffRequest request;
        std::vector<std::wstring> messages;
        // Has to exist before Parse runs, so that the lines checked below for the password include
        // those of the parser.
        cs_test::LogLines log;
        EXPECT_EQ(Parse(options, request, messages), c.ok);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(request.operation, c.operation);
        for (const std::string& line : log.lines)
            EXPECT_EQ(line.find("pw-secret"), std::string::npos);
    }
}

TEST(HandOffPaths, TheLocalCopyLiesDirectlyInTheCache)
{
    struct Case {
        int operation;
        std::wstring formset, incident, location, local;
    } cases[] = {
        {HandOffRequest::View, L"Traffic", L"I-42", L"cases/abc.vqs", L"/u/Explorer/ViewOnly/Traffic_I-42.vqs"},
        {HandOffRequest::CheckOut, L"Traffic", L"I-17", L"C:\\cases\\A1.vqs", L"/u/Explorer/Traffic_I-17.vqs"},
        {HandOffRequest::View, L"Traffic", L"I-17", L"https://host/cases/A1", L"/u/Explorer/ViewOnly/Traffic_I-17"},
        {HandOffRequest::CheckOut, L"T", L"I", L"https://host/x.d/../../evil", L"/u/Explorer/T_I"},
        {HandOffRequest::CheckOut, L"T", L"I", L"https://host/x.a:b", L"/u/Explorer/T_I"},
        {HandOffRequest::CheckOut, L"..", L"..", L"x.vqs", L"/u/Explorer/.._...vqs"},
        {HandOffRequest::CheckOut, L"../x", L"I", L"x.vqs", L""},
        {HandOffRequest::CheckOut, L"a:b", L"I", L"x.vqs", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.formset + L" " + c.incident + L" " + c.location));
        HandOffRequest r;
        r.operation = c.operation;
        r.formsetName = c.formset;
        r.incidentName = c.incident;
        r.dossekFilepath = c.location;
        EXPECT_EQ(r.LocalPath(L"/u"), c.local);
    }
}

// Each test gets a new fixture, so the calls, the boxes and the folder start empty; within one
// test they add up until cleared.
class HandOffRunTest : public ::testing::Test {
protected:
    TempDir dir{"hand_off_run"};
    cs_test::ServiceStringTable strings;
    FakeExchange exchange;
    // The texts handed to the message callback, in order.
    std::vector<std::wstring> boxes;

    // Goes through the real parser, so the operations start from a request as the options produce
    // it. The check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    HandOffRequest Request(const wchar_t* operation)
    {
        HandOffRequest request;
        std::vector<std::wstring> messages;
        EXPECT_TRUE(Parse(FullOptions(operation), request, messages));
        return request;
    }
    // The user folder is "user" below the temporary folder, the same one that Cache() builds on.
    bool Run(const HandOffRequest& request, std::wstring& openPath)
    {
        return ProcessHandOffRequest(request, exchange, dir.File("user"), [this](const std::wstring& t) { boxes.push_back(t); },
                                     openPath);
    }
    // States the expected path without calling LocalPath, so a mistake there cannot hide itself.
    // An empty sub adds no second separator, which keeps the string comparisons exact.
    fs::path Cache(const char* sub = "") { return dir / "user" / "Explorer" / sub / "Traffic_I-17.vqs"; }
};

TEST_F(HandOffRunTest, ViewAndCheckOutFetchAFreshCopyToOpen)
{
    struct Case {
        const wchar_t* operation;
        const char* folder;
    } cases[] = {{L"View", "ViewOnly"}, {L"CheckOut", ""}};
    for (const Case& c : cases) {
        fs::create_directories(Cache(c.folder).parent_path());
        // An old copy is put in place first, so reading "downloaded" afterwards proves that it was
        // replaced.
        std::ofstream(Cache(c.folder)) << "old copy";
        exchange.calls.clear();
        std::wstring open;
        ASSERT_TRUE(Run(Request(c.operation), open));
        EXPECT_EQ(exchange.calls, std::vector<std::wstring>{L"get https://host/cases/A1.vqs"});
        EXPECT_EQ(cs_test::ReadBytes(Cache(c.folder)), "downloaded");
        EXPECT_EQ(open, Unicode::FromUtf8(Cache(c.folder).string()));
    }
    // A failed download opens nothing, drops what it left and shows the service's reason.
    exchange.downloadOk = false;
    std::wstring open;
    EXPECT_FALSE(Run(Request(L"CheckOut"), open));
    // Exactly one box also shows that the two successful rounds above displayed none.
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"refused\r\n"});
    EXPECT_TRUE(open.empty());
    EXPECT_FALSE(fs::exists(Cache()));

    // A folder left at the copy's path is no copy: the service is asked, nothing opens.
    fs::create_directories(Cache() / "inner");
    // The folder holds "inner", so a plain remove cannot clear it away, and downloadOk is still
    // false from the step before.
    exchange.calls.clear();
    boxes.clear();
    EXPECT_FALSE(Run(Request(L"CheckOut"), open));
    EXPECT_EQ(exchange.calls, std::vector<std::wstring>{L"get https://host/cases/A1.vqs"});
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"refused\r\n"});
    EXPECT_TRUE(open.empty());
}

TEST_F(HandOffRunTest, RequestLinesCarryTheApplicationsSourceName)
{
    Log::GetLogger().InitLogFile(dir.File("logs"), 0, L"hof");
    std::wstring open;
    ASSERT_TRUE(Run(Request(L"View"), open));
    const std::wstring logPath = Log::GetLogger().GetLogFilePath();
    // Closed before reading, so that the file is complete when its lines are searched.
    Log::GetLogger().Close();
    const std::string log = cs_test::ReadBytes(fs::path(Unicode::ToUtf8(logPath)));
    for (const char* text : {"Setting ViewOnly", "Performing View operation for dossek: ",
                             "Dossek download succeeded for case: "}) {
        const size_t at = log.find(text);
        ASSERT_NE(at, std::string::npos) << text;
        // Finds the start of the line that holds the text. On the first line rfind returns npos,
        // and adding 1 wraps to 0, the start of the file.
        const size_t start = log.rfind('\n', at) + 1;
        // Only the part of the line before the message is searched, so the source name has to be
        // in the prefix.
        EXPECT_NE(log.substr(start, at - start).find("CDossekApp::ProcessAERequest (DossekDesktop:"), std::string::npos)
            << log.substr(start, at - start);
    }
}

TEST_F(HandOffRunTest, ALockedOldCopyIsKeptAndOpenedAndOnlyAReadableFileOpens)
{
    struct Case {
        const wchar_t* operation;
        const char* folder;
    } cases[] = {{L"View", "ViewOnly"}, {L"CheckOut", ""}, {L"Cancel", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.operation));
        fs::create_directories(Cache(c.folder).parent_path());
        std::ofstream(Cache(c.folder)) << "old copy";
        // flock belongs to the open file, not to the process, so a second open of the copy in this
        // same process meets the lock as another program would.
        const int fd = ::open(Cache(c.folder).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // LOCK_NB makes a lock that cannot be had fail at once instead of hanging the test.
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        exchange.calls.clear();
        std::wstring open;
        EXPECT_TRUE(Run(Request(c.operation), open));
        ::close(fd);
        // A locked copy is not fetched again, as the download would write over a file in use.
        EXPECT_TRUE(exchange.calls.empty());
        EXPECT_EQ(cs_test::ReadBytes(Cache(c.folder)), "old copy");
        // Cancel also succeeds while the copy is locked and stays, but it has nothing to open.
        EXPECT_EQ(open, std::wstring(c.operation) == L"Cancel" ? L"" : Unicode::FromUtf8(Cache(c.folder).string()));
    }

    // A download that reports success but leaves no readable file opens nothing.
    fs::remove(Cache());
    // downloadOk is true here, but the fake cannot write over a folder, so success is reported
    // with no file behind it.
    fs::create_directories(Cache() / "inner");
    std::wstring open;
    EXPECT_FALSE(Run(Request(L"CheckOut"), open));
    EXPECT_TRUE(open.empty());
    // One box in total means that the three locked rounds showed none.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"The specified dossek file was not found in the cache: " + Unicode::FromUtf8(Cache().string()));
}

TEST_F(HandOffRunTest, CheckInUploadsThenChecksInAndCancelDropsTheCopy)
{
    fs::create_directories(Cache().parent_path());
    // The upload comes first, and a failed one means that no check-in is tried. The target takes
    // its name from the end of dossekFilepath, A1.vqs, not from the local file. The copy is
    // dropped only after both steps succeed, so edits survive a refusal.
    struct Case {
        bool upload, checkIn;
        std::vector<std::wstring> calls;
        std::wstring box;
        bool copyStays;
    } cases[] = {
        {false, true, {L"put Traffic_I-17.vqs up/A1.vqs"}, L"FTP Upload failed", true},
        {true, false, {L"put Traffic_I-17.vqs up/A1.vqs", L"checkin G-1 A1.vqs"}, L"Unable to check in dossek", true},
        {true, true, {L"put Traffic_I-17.vqs up/A1.vqs", L"checkin G-1 A1.vqs"}, L"", false},
    };
    for (const Case& c : cases) {
        // Written anew in each round, with the recordings cleared, so no round depends on what the
        // last one left.
        std::ofstream(Cache()) << "edited";
        exchange.uploadOk = c.upload;
        exchange.checkInOk = c.checkIn;
        exchange.calls.clear();
        boxes.clear();
        std::wstring open;
        // Run gives true even when the upload or check-in is refused; only the box tells of the
        // failure.
        EXPECT_TRUE(Run(Request(L"CheckIn"), open));
        EXPECT_EQ(exchange.calls, c.calls);
        // The service's reason follows the fixed text directly, with nothing between them.
        EXPECT_EQ(boxes.empty() ? L"" : boxes[0], c.box.empty() ? L"" : c.box + L"refused\r\n");
        EXPECT_EQ(fs::exists(Cache()), c.copyStays);
        EXPECT_TRUE(open.empty());
    }
    // The last round removed the copy, so Cancel needs a new one. It works on the cache alone and
    // makes no call to the service.
    std::ofstream(Cache()) << "edited";
    exchange.calls.clear();
    std::wstring open;
    EXPECT_TRUE(Run(Request(L"Cancel"), open));
    EXPECT_TRUE(exchange.calls.empty());
    EXPECT_FALSE(fs::exists(Cache()));
}

TEST_F(HandOffRunTest, UnsafeNamesTouchNothingOutsideTheCache)
{
    const fs::path outside = dir / "user" / "x.vqs";
    fs::create_directories(outside.parent_path());
    std::ofstream(outside) << "keep";
    // The names are changed after parsing, because the parser would refuse the slash; this tests
    // the second check, made when the request runs.
    HandOffRequest request = Request(L"Cancel");
    request.formsetName = L"..";
    request.incidentName = L"/../x"; // as if it had passed the options
    std::wstring open;
    // Cancel without a usable local path counts as done, while CheckOut fails before the service
    // is asked.
    EXPECT_TRUE(Run(request, open));
    request.operation = HandOffRequest::CheckOut;
    EXPECT_FALSE(Run(request, open));
    EXPECT_TRUE(exchange.calls.empty());
    EXPECT_EQ(cs_test::ReadBytes(outside), "keep");
}

} // namespace
