/*
 * Checks the logger from the text helpers up to the written file. Most tests build their own
 * Log::Logger, so mask, options and filters start from their defaults; the two that go through
 * LOG_ERR or Log::LogMemoryReport must use the shared Log::GetLogger() and put its mask back or
 * close it afterwards. Tests that look into a log file follow one order: InitLogFile, write,
 * Flush, then read the file back by the path the logger reports.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/text_util.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary mode, so line ends and UTF-8 bytes reach the comparisons unchanged. A file that
// cannot be opened gives an empty string, which makes the searches for expected text fail.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Counts how often its text is asked for, which shows whether a log statement evaluated its
// argument.
struct Probe {
    int evaluated = 0;
    std::wstring Text()
    {
        ++evaluated;
        return L"probe";
    }
};

} // namespace

TEST(Log, ScopeAndStem)
{
    struct Case {
        const char* signature;
        const char* scope;
    };
    // The inputs have the shapes compilers give a function signature. Blanks inside template
    // arguments, a "[with T = int]" tail and a lambda suffix each defeat a plain cut at the first
    // blank or last parenthesis; a bare name must come back unchanged.
    const Case cases[] = {
        {"bool FileUtil::EnsureDir(std::wstring_view)", "FileUtil::EnsureDir"},
        {"static std::wstring CGlobalsMgr::GetUserDataFolder()", "CGlobalsMgr::GetUserDataFolder"},
        {"const char* Log::SeverityName(int)", "Log::SeverityName"},
        {"std::vector<std::pair<int, int> > kLayer::Ntfy_event(const kEvent&)", "kLayer::Ntfy_event"},
        {"void Holder<T>::Run() [with T = int]", "Holder<T>::Run"},
        {"CopyFileContents", "CopyFileContents"},
        {"kShape::Exec_Move(int)::<lambda(int)>", "kShape::Exec_Move"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Log::ScopeName(c.signature), c.scope) << c.signature;
    EXPECT_EQ(Log::SourceStem("/work/src/core/log.cpp"), "log");
    EXPECT_EQ(Log::SourceStem("C:\\src\\DocScriptMgr.cpp"), "DocScriptMgr");
    EXPECT_STREQ(Log::SeverityName(Log::ERR), "ERR");
    EXPECT_STREQ(Log::SeverityName(Log::DBG5), "DBG5");
}

TEST(Log, GateOnMaskAndSourceFilter)
{
    Log::Logger logger;
    EXPECT_EQ(logger.GetMask(), Log::kDefaultMask);
    EXPECT_EQ(logger.GetOptions(0), 0x92u);
    EXPECT_TRUE(logger.IsEnabled(Log::DBG, ""));
    EXPECT_TRUE(logger.IsEnabled(Log::FTL, ""));
    EXPECT_FALSE(logger.IsEnabled(Log::TMG, ""));
    // Severities without a mask bit are refused. The mask is indexed as 1u << severity, and a
    // shift by -1 would be undefined.
    EXPECT_FALSE(logger.IsEnabled(15, ""));
    EXPECT_FALSE(logger.IsEnabled(-1, ""));

    logger.EnableMask(0x3F);
    EXPECT_FALSE(logger.IsEnabled(Log::DBG3, "/x/a.cpp"));  // empty filter: default flag (off)
    logger.SetDebugDefault(true);
    EXPECT_TRUE(logger.IsEnabled(Log::DBG3, "/x/a.cpp"));
    logger.AddSourceFilter("A.cpp");
    // The filter matches the file name alone, ignoring case and accepting either path separator.
    EXPECT_TRUE(logger.IsEnabled(Log::DBG3, "C:\\x\\a.CPP"));
    // Once the filter has an entry it decides by itself: the debug default is still on here, yet
    // b.cpp stays off.
    EXPECT_FALSE(logger.IsEnabled(Log::DBG3, "/x/b.cpp"));
    EXPECT_FALSE(logger.IsEnabled(Log::TMG, ""));
    logger.DisableMask(1u << Log::INF);
    EXPECT_FALSE(logger.IsEnabled(Log::INF, ""));
}

TEST(Log, DisabledStatementDoesNotBuildItsText)
{
    Probe probe;
    auto& logger = Log::GetLogger();
    const uint32_t mask = logger.GetMask();
    // With no mask bit set even an error is gated, so the macro has to test the gate before it
    // evaluates its argument.
    logger.SetMask(0);
    LOG_ERR(probe.Text());
    logger.SetMask(mask);
    EXPECT_EQ(probe.evaluated, 0);
}

TEST(Log, FileNameHeaderAndLines)
{
    TempDir dir("core_log_test");
    Log::Logger logger;
    logger.SetAppName(L"Vistrel");
    const fs::path folder = dir.path() / "logs" / "nested";
    ASSERT_TRUE(logger.InitLogFile(GlobalUtil::FromUtf8(folder.string()), 0, L""));
    const fs::path file(GlobalUtil::ToUtf8(logger.GetLogFilePath()));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(file.parent_path(), folder);
    const std::string name = file.filename().string();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(name.rfind("tmp-Vistrel-", 0), 0u) << name;
    EXPECT_NE(name.find("-" + std::to_string(::getpid()) + ".log"), std::string::npos) << name;

    logger.Write(Log::INF, "bool CGlobalsMgr::Create()", "/src/shell/globals_mgr.cpp", 120, L"Größe ok");
    logger.Write(Log::WRN, "Foo::Bar", "/src/x.cpp", 7, L"second");
    logger.Flush();
    const std::string text = ReadAll(file);
    for (const char* part : {"Start time", "Application : Vistrel", "Build date", "Thread", "Folder", "User"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_NE(text.find("[INF] "), std::string::npos);
    // The literal is split after \x9F because a hex escape takes every hex digit that follows, and
    // the "e" of "Größe" is one. The expected text also shows the signature cut to its scope and
    // the path to its stem.
    EXPECT_NE(text.find("CGlobalsMgr::Create (globals_mgr:120) Gr\xC3\xB6\xC3\x9F" "e ok"), std::string::npos) << text;
    EXPECT_NE(text.find("[WRN] "), std::string::npos);

    // Option word 0 without source and time: severity and text only.
    logger.SetOptions(Log::kOptSeverity);
    logger.Write(Log::INF, "Foo::Bar", "/src/x.cpp", 7, L"catalog line");
    logger.Flush();
    EXPECT_NE(ReadAll(file).find("[INF] catalog line\n"), std::string::npos);
    logger.Close();
}

TEST(Log, ConcurrentWritersKeepWholeLines)
{
    TempDir dir("core_log_test");
    Log::Logger logger;
    ASSERT_TRUE(logger.InitLogFile(GlobalUtil::FromUtf8(dir.path().string()), 0, L"mt"));
    std::vector<std::thread> threads;
    // Four threads write 200 lines each, 800 in total. The lambda takes t by value because the
    // loop changes it while the threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                logger.Write(Log::INF, "T::Run", "t.cpp", t, L"line-" + std::to_wstring(t) + L"-" + std::to_wstring(i) + L"-end");
        });
    for (auto& th : threads)
        th.join();
    logger.Flush();
    std::ifstream in(GlobalUtil::ToUtf8(logger.GetLogFilePath()));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        // Skips the header, and guarantees at least five characters, so size() - 4 below cannot
        // wrap around.
        if (line.find("line-") == std::string::npos)
            continue;
        ++count;
        EXPECT_EQ(line.substr(line.size() - 4), "-end");
    }
    EXPECT_EQ(count, 800);
    logger.Close();
}

TEST(Log, InitFailsOnUnusableFolder)
{
    TempDir dir("core_log_test");
    // A regular file stands where a parent folder is needed, so creating "file/logs" fails
    // whatever rights the user has.
    const fs::path blocker = dir.path() / "file";
    std::ofstream(blocker) << "x";
    Log::Logger logger;
    EXPECT_FALSE(logger.InitLogFile(GlobalUtil::FromUtf8((blocker / "logs").string()), 0, L""));
    EXPECT_EQ(logger.GetLogFilePath(), L"");
    logger.Write(Log::INF, "A::B", "a.cpp", 1, L"still safe");  // no sink: nothing happens
}

TEST(Log, MemoryReport)
{
    TempDir dir("core_log_test");
    auto& logger = Log::GetLogger();
    ASSERT_TRUE(logger.InitLogFile(GlobalUtil::FromUtf8(dir.path().string()), 0, L"mem"));
    Log::LogMemoryReport(L"Application Startup");
    logger.Flush();
    const std::string text = ReadAll(GlobalUtil::ToUtf8(logger.GetLogFilePath()));
    // The shared logger outlives this test, so it must let go of the file in the temporary folder.
    logger.Close();
    EXPECT_NE(text.find("Application Startup"), std::string::npos);
    // VmRSS and MemTotal are field names of Linux's /proc status and meminfo files.
    EXPECT_NE(text.find("VmRSS"), std::string::npos);
    EXPECT_NE(text.find("MemTotal"), std::string::npos);
}
