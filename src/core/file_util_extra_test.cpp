// Text file appending, the desktop's display name and extension tests of paths.
#include <gtest/gtest.h>

#include <sstream>

#include "core/file_util.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

// Runs one file with mixed line ends through the append, then three paths that can't be opened,
// checking both the bytes written and the error text.
TEST(AppendTextFileContents, WritesLinesWithoutTheirEnds)
{
    TempDir dir("core_append_text_test");
    // Holds CR LF, a bare LF, an empty line and a last line with no end; the two UTF-8 bytes of
    // the accented letter must come through unchanged.
    dir.Write("header.htm", "<html>\r\n<head>\n\n<title>T\xC3\xA9</title>\r\n</head>");
    std::ostringstream out;
    out << "start|";
    // Preset so that the check below proves a successful call clears the text.
    std::wstring error = L"stale";
    kResult res = AppendTextFileContents(out, dir.File("header.htm"), error);
    EXPECT_TRUE(res.Succeeded());
    EXPECT_EQ(error, L"");
    EXPECT_EQ(out.str(), "start|<html><head><title>T\xC3\xA9</title></head>");

    for (const std::wstring& bad : {dir.File("missing.htm"), dir.File(), std::wstring()}) {
        std::ostringstream untouched;
        untouched << "kept";
        kResult fail = AppendTextFileContents(untouched, bad, error);
        EXPECT_TRUE(fail.Failed()) << Unicode::ToUtf8(bad);
        EXPECT_NE(error.find(L"Unable to open file"), std::wstring::npos);
        EXPECT_EQ(fail.GetMessageText(), error);
        EXPECT_EQ(untouched.str(), "kept");
    }
}

TEST(GetDisplayNameOfSpecialFolder, NamesTheDesktopFolder)
{
    TempDir dir("core_desktop_name_test");
    // An empty value unsets the variable, so "" below means absent, not set to nothing.
    auto setEnv = [](const char* name, const std::string& value) {
        if (value.empty())
            ::unsetenv(name);
        else
            ::setenv(name, value.c_str(), 1);
    };
    // The environment belongs to the whole process, so the three variables are saved here and put
    // back at the end; had keeps "unset" apart from "set but empty".
    const char* keep[] = {"XDG_DESKTOP_DIR", "XDG_CONFIG_HOME", "HOME"};
    std::string old[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(keep[i]);
        had[i] = v != nullptr;
        old[i] = v ? v : "";
    }
    setEnv("XDG_DESKTOP_DIR", "");
    setEnv("HOME", dir.path().string());
    setEnv("XDG_CONFIG_HOME", (dir / "cfg").string());
    EXPECT_EQ(FileUtil::GetDisplayNameOfSpecialFolder(), L"Desktop");
    // The "#" line is skipped, $HOME is accepted inside the quotes and the trailing "/" does not
    // count, leaving Schreibtisch as the last component.
    dir.Write("cfg/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch/\"\n");
    EXPECT_EQ(FileUtil::GetDisplayNameOfSpecialFolder(), L"Schreibtisch");
    // The variable wins although user-dirs.dirs still names another folder.
    setEnv("XDG_DESKTOP_DIR", "/srv/Bureau");
    EXPECT_EQ(FileUtil::GetDisplayNameOfSpecialFolder(), L"Bureau");
    setEnv("XDG_DESKTOP_DIR", "");
    setEnv("HOME", "");
    setEnv("XDG_CONFIG_HOME", "");
    EXPECT_EQ(FileUtil::GetDisplayNameOfSpecialFolder(), L"");
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            ::setenv(keep[i], old[i].c_str(), 1);
        else
            ::unsetenv(keep[i]);
    }
}

TEST(HasExtension, TakesAnExtensionOrAPath)
{
    const std::vector<std::wstring> list = {L".png", L"jpg"};
    struct Case {
        const wchar_t* arg;
        bool has;
    };
    // "photo.Jpg" counts as a path because its dot comes after the first character; in
    // "/img.png/noext" the dot belongs to the folder, so there is no extension to match.
    const Case cases[] = {
        {L"png", true},           {L".PNG", true},          {L"JPG", true},
        {L"photo.Jpg", true},     {L"C:\\img\\a.png", true}, {L"/img/a.gif", false},
        {L"/img.png/noext", false}, {L"", false},           {L"gif", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUtil::HasExtension(c.arg, list), c.has) << Unicode::ToUtf8(c.arg);
}
