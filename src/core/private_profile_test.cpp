/*
 * Runs the INI functions on real files in a temporary directory and checks both the values read
 * back and, where encoding or layout matters, the raw bytes. A round trip alone would not show a
 * changed encoding or a moved line. Each test has its own TempDir, but the steps inside a test
 * build on the file the earlier steps left, so their order matters. One test also hands the
 * written file to the system's Python, so that reader and writer cannot agree on a shared mistake.
 */
#include "core/private_profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/text_util.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Output of a Python script run with the system interpreter.
std::string Python(const std::string& script)
{
    // The shell receives the script between single quotes, so the script itself must hold none;
    // its Python strings use double quotes. Sending stderr to the pipe puts a traceback into the
    // returned text, where a failed Python assert then shows up in the comparison.
    const std::string cmd = "/usr/bin/python3 -c '" + script + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return "popen failed";
    std::string out;
    char buf[512];
    // A short read still appends exactly n bytes; a count of zero, at the end of the output or on
    // an error, ends the loop.
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    ::pclose(p);
    return out;
}

} // namespace

TEST(PrivateProfile, ReadRules)
{
    TempDir dir("core_private_profile_test");
    // The fixture sets one trap per rule: a key ahead of any section, a quote that is never
    // closed, a key repeated in other case, a section repeated with blanks inside its brackets,
    // and a value that itself holds an equals sign.
    dir.Write("a.ini",
              "; comment\r\n"
              "top=ignored\r\n"
              "[Locale]\r\n"
              "  LayoutRTL = 1 \r\n"
              "Quoted=\"  spaced  \"\r\n"
              "Single='x'\r\n"
              "Half=\"open\r\n"
              "layoutrtl=2\r\n"
              "[ locale ]\r\n"
              "Other=3\r\n"
              "[Next]\r\n"
              "Key=v=w\r\n");
    const std::wstring f = dir.File("a.ini");
    EXPECT_EQ(GetPrivateProfileStringW(L"LOCALE", L"layoutRTL", L"d", f), L"1");  // case-insensitive, first wins
    EXPECT_EQ(GetPrivateProfileStringW(L"Locale", L"Quoted", L"d", f), L"  spaced  ");
    EXPECT_EQ(GetPrivateProfileStringW(L"Locale", L"Single", L"d", f), L"x");
    // Quotes are removed only as a pair, so the lone opening quote stays part of the value.
    EXPECT_EQ(GetPrivateProfileStringW(L"Locale", L"Half", L"d", f), L"\"open");
    EXPECT_EQ(GetPrivateProfileStringW(L"Locale", L"Other", L"d", f), L"d");  // only the first section counts
    EXPECT_EQ(GetPrivateProfileStringW(L"Next", L"Key", L"d", f), L"v=w");
    // The key top stands before the first header and so belongs to no section; a lookup through a
    // real section must not pick it up.
    EXPECT_EQ(GetPrivateProfileStringW(L"Next", L"top", L"d", f), L"d");
    EXPECT_EQ(GetPrivateProfileStringW(L"Next", L"Key", L"d", dir.File("missing.ini")), L"d");
    EXPECT_EQ(GetPrivateProfileIntW(L"Locale", L"LayoutRTL", 0, f), 1);
    // The stored value is x, which has no leading digits, so the default comes back just as it
    // does for the missing key below.
    EXPECT_EQ(GetPrivateProfileIntW(L"Locale", L"Single", 9, f), 9);
    EXPECT_EQ(GetPrivateProfileIntW(L"Locale", L"Nope", 9, f), 9);
}

TEST(PrivateProfile, Utf16FileStaysUtf16)
{
    TempDir dir("core_private_profile_test");
    const std::wstring f = dir.File("control.ini");
    // This must come first: a file that the write function creates itself is UTF-8, and it is the
    // mark put here that makes the later writes use UTF-16LE.
    ASSERT_TRUE(CreateUtf16ProfileFile(f));
    ASSERT_TRUE(WritePrivateProfileStringW(L"General", L"Title", L"Straße – Ω", f));
    ASSERT_TRUE(WritePrivateProfileStringW(L"General", L"Count", L"3", f));
    ASSERT_TRUE(WritePrivateProfileStringW(L"Diagram1", L"whr", L"1.5", f));
    // Section and key differ in case from the stored names. If they were added instead of matched,
    // configparser below would either list a second section or reject the repeated option, since
    // it lowers option names but not section names.
    ASSERT_TRUE(WritePrivateProfileStringW(L"general", L"COUNT", L"4", f));  // replaces in place
    ASSERT_TRUE(WritePrivateProfileStringW(L"General", L"Empty", L"", f));

    const std::string bytes = dir.Read("control.ini");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(GetPrivateProfileStringW(L"General", L"Title", L"", f), L"Straße – Ω");
    EXPECT_EQ(GetPrivateProfileIntW(L"General", L"Count", 0, f), 4);

    // An independent reader sees the same file.
    const std::string script =
        "import configparser,sys\n"
        "data=open(sys.argv[1] if len(sys.argv)>1 else \"" + (dir.path() / "control.ini").string() + "\",\"rb\").read()\n"
        "assert data[:2]==bytes([0xff,0xfe])\n"
        "text=data[2:].decode(\"utf-16-le\")\n"
        "assert \"\\r\\n\" in text\n"
        "c=configparser.ConfigParser(); c.read_string(text)\n"
        "print(c[\"General\"][\"title\"].encode(\"unicode_escape\").decode(), c[\"General\"][\"count\"], c[\"Diagram1\"][\"whr\"], repr(c[\"General\"][\"empty\"]), list(c.sections()))\n";
    EXPECT_EQ(Python(script), "Stra\\xdfe \\u2013 \\u03a9 4 1.5 '' ['General', 'Diagram1']\n");
}

TEST(PrivateProfile, WritePreservesRestOfFile)
{
    TempDir dir("core_private_profile_test");
    const std::string original =
        "; settings\n"
        "[User]\n"
        "Name=Ann\n"
        "\n"
        "[Folders]\n"
        "AppData=/x\n";
    dir.Write("user.ini", original);
    const std::wstring f = dir.File("user.ini");
    // The new key must land directly after Name=Ann and ahead of the blank line that separates the
    // sections, and it must take the file's bare LF rather than CR LF.
    ASSERT_TRUE(WritePrivateProfileStringW(L"User", L"Locale", L"en-US", f));
    ASSERT_TRUE(WritePrivateProfileStringW(L"PreserveSettings", L"BuildVer", L"8.1.6.36462", f));
    ASSERT_TRUE(WritePrivateProfileStringW(L"Folders", L"AppData", L"/y", f));
    EXPECT_EQ(dir.Read("user.ini"),
              "; settings\n"
              "[User]\n"
              "Name=Ann\n"
              "Locale=en-US\n"
              "\n"
              "[Folders]\n"
              "AppData=/y\n"
              "[PreserveSettings]\n"
              "BuildVer=8.1.6.36462\n");
    ASSERT_TRUE(DeletePrivateProfileKey(L"User", L"Name", f));
    // An empty key means the whole section. The last check of this test relies on [Folders] being
    // gone.
    ASSERT_TRUE(DeletePrivateProfileKey(L"Folders", L"", f));
    EXPECT_EQ(GetPrivateProfileStringW(L"User", L"Name", L"-", f), L"-");
    EXPECT_EQ(GetPrivateProfileStringW(L"Folders", L"AppData", L"-", f), L"-");
    EXPECT_EQ(GetPrivateProfileStringW(L"PreserveSettings", L"BuildVer", L"-", f), L"8.1.6.36462");
    // A value cannot break the line structure.
    ASSERT_TRUE(WritePrivateProfileStringW(L"User", L"Evil", L"a\r\n[Folders]\r\nAppData=/z", f));
    // Had the line breaks been written as given, the value would have opened a new [Folders]
    // section with AppData=/z. As the real section was deleted above, this lookup would then find
    // /z instead of the default.
    EXPECT_EQ(GetPrivateProfileStringW(L"Folders", L"AppData", L"-", f), L"-");
}

TEST(PrivateProfile, EightBitFiles)
{
    TempDir dir("core_private_profile_test");
    // The byte E9 followed by CR is not valid UTF-8, so the file can only be taken as
    // Windows-1252.
    dir.Write("ansi.ini", "[S]\r\nName=Caf\xE9\r\n");
    const std::wstring f = dir.File("ansi.ini");
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"Name", L"", f), L"Café");
    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"Other", L"Ü", f));
    EXPECT_EQ(dir.Read("ansi.ini"), "[S]\r\nName=Caf\xE9\r\nOther=\xDC\r\n");  // stays Windows-1252
    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"Greek", L"Ω", f));        // not in 1252: file becomes UTF-8
    // The whole file is converted, not just the new line: the old E9 becomes C3 A9 and DC becomes
    // C3 9C. Mixing both encodings would make the earlier values unreadable.
    EXPECT_EQ(dir.Read("ansi.ini"), "[S]\r\nName=Caf\xC3\xA9\r\nOther=\xC3\x9C\r\nGreek=\xCE\xA9\r\n");
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"Name", L"", f), L"Café");

    // The last line has no line end, so the write has to supply one first; otherwise the two keys
    // would run together as A=1B=2.
    dir.Write("bom.ini", "\xEF\xBB\xBF[S]\nA=1");
    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"B", L"2", dir.File("bom.ini")));
    EXPECT_EQ(dir.Read("bom.ini"), "\xEF\xBB\xBF[S]\nA=1\nB=2\n");

    ASSERT_TRUE(WritePrivateProfileStringW(L"New", L"K", L"v", dir.File("created.ini")));
    // A file created by a write has CR LF line ends and no byte-order mark.
    EXPECT_EQ(dir.Read("created.ini"), "[New]\r\nK=v\r\n");
    // Missing parent directories are not created, so the write reports failure.
    EXPECT_FALSE(WritePrivateProfileStringW(L"New", L"K", L"v", dir.File("no/dir/x.ini")));
}

TEST(PrivateProfile, RepeatedByteOrderMarkIsNotPartOfTheFirstSection)
{
    TempDir dir("core_private_profile_test");
    // If only the first mark were dropped, the second would stay in front of the bracket and the
    // first line would no longer read as a header.
    const auto utf8 = dir.Write("utf8.ini", "\xEF\xBB\xBF\xEF\xBB\xBF[Main]\r\nkey=one\r\n");
    const auto utf16 = dir.Write("utf16.ini", std::string("\xFF\xFE\xFF\xFE", 4) +
                                                  GlobalUtil::ToUtf16LEBytes(L"[Main]\r\nkey=two\r\n"));
    EXPECT_EQ(GetPrivateProfileStringW(L"Main", L"key", L"", GlobalUtil::FromUtf8(utf8.string())), L"one");
    EXPECT_EQ(GetPrivateProfileStringW(L"Main", L"key", L"", GlobalUtil::FromUtf8(utf16.string())), L"two");
    // A write finds the section instead of adding a second copy.
    ASSERT_TRUE(WritePrivateProfileStringW(L"Main", L"key", L"three", GlobalUtil::FromUtf8(utf8.string())));
    const std::string text = dir.Read("utf8.ini");
    // Equal first and last positions mean the header occurs once. They would also be equal if it
    // were absent, which the read below rules out.
    EXPECT_EQ(text.find("[Main]"), text.rfind("[Main]"));
    EXPECT_EQ(GetPrivateProfileStringW(L"Main", L"key", L"", GlobalUtil::FromUtf8(utf8.string())), L"three");
}
