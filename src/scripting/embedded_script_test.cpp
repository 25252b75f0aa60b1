// Script files: loading, their text rules, and the language check.
#include <gtest/gtest.h>

#include "scripting/embedded_script.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide_path.h"

TEST(EmbeddedScript, LoadsLinesAndReportsFailures)
{
    TempDir dir("embedded_script");
    struct Row {
        const char* name;
        const char* bytes;  // null: no file
        bool loaded;
        const wchar_t* text;
    };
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
    EXPECT_FALSE(folder.LoadFromFilepath(W(dir.path())));
    EXPECT_EQ(folder.GetResultCode(), -1);
    CEmbeddedScript none;
    EXPECT_FALSE(none.LoadFromFilepath(L""));
    EXPECT_EQ(none.GetLastError(), L"Unable to load script from empty filepath");
}

TEST(EmbeddedScript, OnlyLuaExecutes)
{
    CEmbeddedScript script;
    script.SetLanguage(CEmbeddedScript::kLanguageLua);
    EXPECT_EQ(script.ExecuteScript(), 0);
    script.SetLanguage(2);
    EXPECT_EQ(script.ExecuteScript(), -1);
    EXPECT_EQ(script.GetLastError(), L"Unrecognized/unsupported script language: 2");
}

TEST(EmbeddedScript, FilesAndFoldersAreFoundWithoutRegardToCase)
{
    TempDir dir("embedded_script_case");
    dir.Write("System/Script/Framework.LUA", "");
    dir.Write("System/Script/b.lua", "");
    dir.Write("System/Script/A.Lua", "");
    const std::wstring folder = ScriptText::FindFolderNoCase(W(dir.path() / "System"), L"script");
    EXPECT_EQ(folder, W(dir.path() / "System" / "Script"));
    EXPECT_EQ(ScriptText::FindFileNoCase(folder, L"framework.lua"), W(dir.path() / "System/Script/Framework.LUA"));
    const std::vector<std::wstring> files = ScriptText::ListLuaFiles(folder);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], W(dir.path() / "System/Script/A.Lua"));
    EXPECT_EQ(files[1], W(dir.path() / "System/Script/b.lua"));
    EXPECT_EQ(ScriptText::FindFolderNoCase(W(dir.path()), L"nothing"), L"");
}
