// Script files: loading, their text rules, and the language check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/log.h"
#include "platform/win32/unicode.h"
#include "scripting/embedded_script.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide_path.h"

// The row without bytes is never written to the folder, which makes it the missing file.
TEST(EmbeddedScript, LoadsLinesAndReportsFailures)
{
    TempDir dir("embedded_script");
    struct Row {
        const char* name;
        const char* bytes;  // null: no file
        bool loaded;
        const wchar_t* text;
    };
    // An empty file is a success with no lines, so no "\n" is added. The lone E9 byte in
    // cp1252.lua is not valid UTF-8, so that file is read as Windows-1252 and gives U+00E9.
    const Row rows[] = {
        {"empty.lua", "", true, L""},
        {"no_end.lua", "a = 1\nb = 2", true, L"a = 1\nb = 2\n"},
        {"crlf.lua", "a = 1\r\nb = 2\r\n", true, L"a = 1\nb = 2\n"},
        {"bom.lua", "\xEF\xBB\xBF" "a = 1\n", true, L"a = 1\n"},
        {"cp1252.lua", "s = 'caf\xE9'\n", true, L"s = 'caf\u00e9'\n"},
        {"missing.lua", nullptr, false, L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.bytes)
            dir.Write(row.name, row.bytes);
        // A new object for each row, because a load appends to the text already held.
        CEmbeddedScript script;
        EXPECT_EQ(script.LoadFromFilepath(W(dir.path() / row.name)), row.loaded);
        EXPECT_EQ(script.GetScriptText(), row.text);
        if (!row.loaded) {
            EXPECT_EQ(script.GetResultCode(), -1);
            EXPECT_EQ(script.GetLastError(), L"Unable to load script - File not found: " + W(dir.path() / row.name));
        }
    }
    // A second load appends; a folder is no file; an empty path is refused.
    CEmbeddedScript twice;
    const std::wstring path = W(dir.path() / "no_end.lua");
    twice.LoadFromFilepath(path);
    twice.LoadFromFilepath(path);
    EXPECT_EQ(twice.GetScriptText(), L"a = 1\nb = 2\na = 1\nb = 2\n");
    CEmbeddedScript folder;
    // The folder exists, but it is not a file, so it is reported with the same message as a
    // missing one.
    EXPECT_FALSE(folder.LoadFromFilepath(W(dir.path())));
    EXPECT_EQ(folder.GetResultCode(), -1);
    EXPECT_EQ(folder.GetLastError(), L"Unable to load script - File not found: " + W(dir.path()));
    CEmbeddedScript none;
    EXPECT_FALSE(none.LoadFromFilepath(L""));
    EXPECT_EQ(none.GetLastError(), L"Unable to load script from empty filepath");
}

TEST(EmbeddedScript, OnlyLuaExecutes)
{
    CEmbeddedScript script;
    script.SetLanguage(CEmbeddedScript::kLanguageLua);
    EXPECT_EQ(script.ExecuteScript(), 0);
    // Stands for any language other than Lua; the number must appear in the message.
    script.SetLanguage(2);
    EXPECT_EQ(script.ExecuteScript(), -1);
    EXPECT_EQ(script.GetLastError(), L"Unrecognized/unsupported script language: 2");
}

TEST(EmbeddedScript, FilesAndFoldersAreFoundWithoutRegardToCase)
{
    TempDir dir("embedded_script_case");
    // The stored names mix upper and lower case, so on a file system that respects case the
    // lookups below fail the exact match and go through the folder scan.
    dir.Write("System/Script/Framework.LUA", "");
    dir.Write("System/Script/b.lua", "");
    dir.Write("System/Script/A.Lua", "");
    const std::wstring folder = ScriptText::FindFolderNoCase(W(dir.path() / "System"), L"script");
    EXPECT_EQ(folder, W(dir.path() / "System" / "Script"));
    EXPECT_EQ(ScriptText::FindFileNoCase(folder, L"framework.lua"), W(dir.path() / "System/Script/Framework.LUA"));
    const std::vector<std::wstring> files = ScriptText::ListLuaFiles(folder);
    ASSERT_EQ(files.size(), 3u);
    // Ignoring case gives A, b, Framework. A plain comparison would put Framework before b,
    // because capitals sort before small letters.
    EXPECT_EQ(files[0], W(dir.path() / "System/Script/A.Lua"));
    EXPECT_EQ(files[1], W(dir.path() / "System/Script/b.lua"));
    EXPECT_EQ(ScriptText::FindFolderNoCase(W(dir.path()), L"nothing"), L"");
}

TEST(EmbeddedScript, FailuresAreLoggedExceptAnOpenFailure)
{
    // The process log goes to a file of a temporary folder for the test.
    TempDir logs("embedded_script_log");
    auto& logger = Log::GetLogger();
    // The logger is shared by the whole process, so its state must be put back even when an
    // assertion or the skip leaves the test early. Being declared after logs, this object is
    // destroyed first and closes the log file while its folder still exists.
    struct Restore {
        decltype(logger)& log;
        uint32_t mask;
        ~Restore()
        {
            log.Close();
            log.SetMask(mask);
        }
    } restore{logger, logger.GetMask()};
    // The old mask is already stored in restore by now. The default mask lets the expected error
    // lines reach the file.
    logger.SetMask(Log::kDefaultMask);
    ASSERT_TRUE(logger.InitLogFile(W(logs.path()), 0, L"script"));
    // Flushes first, since lines still in the buffer would be missing from the file. It returns
    // the whole log so far, which makes two results comparable.
    auto logged = [&logger] {
        logger.Flush();
        std::ifstream in(std::filesystem::path(Unicode::ToUtf8(logger.GetLogFilePath())), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };

    CEmbeddedScript none;
    none.LoadFromFilepath(L"");
    CEmbeddedScript missing;
    missing.LoadFromFilepath(W(logs.path() / "missing.lua"));
    CEmbeddedScript other;
    other.SetLanguage(2);
    other.ExecuteScript();
    // Checked for the three expected failures, and kept so that the end of the test can show that
    // nothing was added.
    const std::string before = logged();
    EXPECT_NE(before.find("CEmbeddedScript::LoadFromFilepath"), std::string::npos) << before;
    EXPECT_NE(before.find("Unable to load script from empty filepath"), std::string::npos) << before;
    EXPECT_NE(before.find("File not found: "), std::string::npos) << before;
    EXPECT_NE(before.find("CEmbeddedScript::ExecuteScript"), std::string::npos) << before;

    // A regular file that cannot be opened (write-only even for the superuser): the
    // system's text, the result code kept, nothing logged.
    const std::wstring writeOnly = L"/proc/sys/vm/drop_caches";
    // Skips where the file is absent or can be read, since the open would then not fail in the way
    // this part needs.
    if (std::ifstream(Unicode::ToUtf8(writeOnly)).good() || !std::filesystem::is_regular_file(Unicode::ToUtf8(writeOnly))) {
        GTEST_SKIP() << "no unreadable regular file here";
    }
    CEmbeddedScript closed;
    // A value that no load sets, so finding it again proves that the open failure left the result
    // code alone.
    closed.SetResultCode(7);
    EXPECT_FALSE(closed.LoadFromFilepath(writeOnly));
    EXPECT_EQ(closed.GetResultCode(), 7);
    EXPECT_EQ(closed.GetLastError(), L"Permission denied");
    EXPECT_EQ(closed.GetScriptText(), L"");
    // The log must be identical to the earlier copy: this failure is reported only through the
    // return value and the error text.
    EXPECT_EQ(logged(), before);
}
