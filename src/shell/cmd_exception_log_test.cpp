// The batch failure report, read back with Python's XML parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "shell/app_common.h"
#include "shell/shell_test_util.h"

namespace {

// Code, LogFile and the messages of a report, one a line, as Python's parser reads them.
std::string ReadReport(const std::filesystem::path& report)
{
    std::string cmd = "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
                      "print(r.tag); print(r.find('Code').text); print(r.find('LogFile').text); "
                      "[print(m.text) for m in r.find('Messages').findall('Message')]\" '" +
                      report.string() + "'";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    ::pclose(p);
    return out;
}

class CmdExceptionLog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Log::GetLogger().InitLogFile(dir.File("logs"), 0, L"report")); }
    void TearDown() override { Log::GetLogger().Close(); }
    TempDir dir{"cmd_exception_log_test"};
    CAppCommon app;
    std::filesystem::path report = dir / "logs" / "CmdException.xml";
};

} // namespace

TEST_F(CmdExceptionLog, ReportHoldsCodeItsOwnPathAndMessagesInOrder)
{
    app.GetGlobalsMgr().exitCode = 1704;
    app.WriteCmdExceptionLog({L"Failed to load <case> & \"more\"", L"One or more errors occurred during command "
                                                                   L"line processing - Aborting!"},
                             false);
    std::string text = ReadText(report);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
    EXPECT_EQ(ReadReport(report), "CmdException\n1704\n" + report.string() +
                                      "\nFailed to load <case> & \"more\"\nOne or more errors occurred during "
                                      "command line processing - Aborting!\n");

    // A second failed run replaces the report; an empty list gives the placeholder.
    app.GetGlobalsMgr().exitCode = 1702;
    app.WriteCmdExceptionLog({}, true);
    EXPECT_EQ(ReadReport(report), "CmdException\n1702\n" + report.string() + "\n(No messages}\n");
}

TEST_F(CmdExceptionLog, NoReportWhileTheExitCodeIsZero)
{
    app.GetGlobalsMgr().exitCode = 0;
    app.WriteCmdExceptionLog({L"text"}, false);
    EXPECT_FALSE(std::filesystem::exists(report));
}

TEST_F(CmdExceptionLog, FailedSaveIsLoggedUnderTheCommonLayersSourceName)
{
    std::vector<std::string> lines;
    Log::GetLogger().SetLineObserver([&lines](std::string_view line) { lines.emplace_back(line); });
    std::filesystem::create_directories(report); // a folder in the report's place
    app.GetGlobalsMgr().exitCode = 1705;
    app.WriteCmdExceptionLog({L"text"}, false);
    Log::GetLogger().SetLineObserver(nullptr);
    std::string found;
    for (const auto& l : lines)
        if (l.find("XML parser save error: ") != std::string::npos)
            found = l;
    EXPECT_NE(found.find("CAppCommon::WriteCmdExceptionLog (AppCommon:"), std::string::npos) << found;
    EXPECT_NE(found.find(" saving: " + report.string()), std::string::npos) << found;
}

#if defined(__GXX_ABI_VERSION)
// The report takes the virtual slot right after the version information (the
// Itanium member pointer of a virtual holds its table offset).
TEST(CmdExceptionLogSlot, FollowsLoadVersionInfo)
{
    auto slot = [](auto member) {
        uintptr_t v = 0;
        std::memcpy(&v, &member, sizeof v);
        return v;
    };
    EXPECT_EQ(slot(&CAppCommon::WriteCmdExceptionLog), slot(&CAppCommon::LoadVersionInfo) + sizeof(void*));
}
#endif
