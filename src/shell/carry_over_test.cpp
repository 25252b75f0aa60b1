// Carry-over of an earlier installation's settings and configuration files, in
// temporary folders laid out as the earlier versions left them.
#include "shell/carry_over.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/file_util.h"
#include "core/log.h"
#include "core/private_profile.h"
#include "core/text_util.h"
#include "platform/xml/xml_cursor.h"
#include "shell/app_common.h"
#include "shell/shell_test_util.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// These tests run the carry-over of an earlier installation in temporary folders and then read
// back the ini, dictionary and XML files it wrote. The fixture lays out an installation with its
// defaults and option list; a test adds the earlier version's files, runs the app half and then
// the user half, or calls a single step directly, and compares the files, the version found and
// the log. The log file is shared by all rows of a table and keeps growing within a test.
// Table-driven tests therefore clear the earlier folders between rows, or give a row its own user
// folder.
constexpr const char* kOptions =
    "General,Color\r\n"
    "Folders,EvidenceQuick\n"
    "Export,DefaultFormat\n"
    "Old Sec,Key.With Space,New Sec,Re.named\n"
    "Misc,Plain Key\n";

// Fixture with one temporary tree for a test: install holds options.dat, data the app files, user
// the user's files, and common and config are the roots below which earlier versions are looked
// for. The last two are not created here, so without further files no earlier installation exists.
class CarryOver : public ::testing::Test {
protected:
    // A failed assertion in here skips the test body, but TearDown still runs and restores the
    // logger.
    void SetUp() override
    {
        // The logger is one object for the whole test program, so its mask is remembered here and
        // put back in TearDown.
        m_mask = Log::GetLogger().GetMask();
        ASSERT_TRUE(Log::GetLogger().InitLogFile(dir.File("logs"), 0, L"carry"));
        // The list mixes CRLF and LF line ends and has lines with and without a new name, so a
        // carry-over that runs through it meets both forms. Only keys named there are taken from
        // an earlier file.
        dir.Write("install/options.dat", kOptions);
        // Color is in the option list and Other is not. After a rebuild Other therefore reads keep
        // whatever the earlier file held, while a file left in place shows its own Other; that is
        // how the tests tell a rebuilt app.ini from a kept one.
        dir.Write("data/app.default.ini", "[General]\nColor=default\nOther=keep\n");
        dir.Write("data/user.default.ini", "[General]\nColor=default\n[Folders]\nEvidenceQuick=\n");
        // The user folder exists but is empty, which is the state of a user who starts this
        // version for the first time.
        fs::create_directories(dir / "user");
    }
    // Runs before the temporary folder is destroyed, so the log file inside it is closed by the
    // time the folder goes.
    void TearDown() override
    {
        Log::GetLogger().SetMask(m_mask);
        Log::GetLogger().Close();
    }

    // The default version is an 8.1 build; tests pass another one to change which earlier versions
    // lie below it. The acronym is not set, so it stays QWZ and shows up in file names such as
    // QWZ5de.ini.
    CConfigCarryOver::Paths MakePaths(const std::wstring& version = L"8.1.6.36462")
    {
        CConfigCarryOver::Paths p;
        p.appVersion = CVersionInfo(version);
        p.installFolder = dir.File("install");
        p.appDataFolder = dir.File("data");
        p.userDataFolder = dir.File("user");
        p.appIniPath = dir.File("data/app.ini");
        p.userIniPath = dir.File("user/user.ini");
        p.appDefaultIniPath = dir.File("data/app.default.ini");
        p.userDefaultIniPath = dir.File("data/user.default.ini");
        p.commonDataRoot = dir.File("common");
        p.userConfigRoot = dir.File("config");
        return p;
    }
    std::wstring Get(const char* file, const wchar_t* section, const wchar_t* key)
    {
        return GetPrivateProfileStringW(section, key, L"<none>", dir.File(file));
    }
    // Flushes first, because lines still buffered would be missing from the file. The result is
    // the whole log since SetUp, so in a loop it also holds the lines of earlier rows.
    std::string LogText()
    {
        Log::GetLogger().Flush();
        std::string text;
        std::wstring reason;
        FileUtil::ReadSmallFile(Log::GetLogger().GetLogFilePath(), text, reason);
        return text;
    }
    // Runs both halves as the start-up does.
    CConfigCarryOver Run(const std::wstring& version = L"8.1.6.36462")
    {
        // One object does both halves and is handed back, so a test can still ask it for the
        // version and folders it found.
        CConfigCarryOver c(MakePaths(version));
        c.PreserveAppConfiguration();
        c.PreserveUserConfiguration();
        return c;
    }

    TempDir dir{"carry_over_test"};
    uint32_t m_mask = 0;
};

struct Case {
    const char* name;
    const char* version;                                  // of this program
    std::vector<std::pair<const char*, const char*>> files; // present before the start
    const char* prevVersion;                              // found (or kept) previous version
    const char* appColor;                                 // [General] Color of app.ini afterwards
    const char* appOther;                                 // [General] Other of app.ini afterwards
    const char* userColor;                                // [General] Color of user.ini afterwards
    const char* userQuick;                                // [Folders] CasesOnFileQuick of user.ini
    bool appPrev, userPrev;                               // app.prev.ini, user.prev.ini made
};

} // namespace

// Each row puts its files in place, runs both halves once and checks both settings files, so a row
// shows how the app and the user side can differ for the same start.
TEST_F(CarryOver, EarlierFilesAndVersionRelationDecideTheResultingFiles)
{
    const char* v81 = "8.1.6.36462";
    const char* v91 = "9.1.0.5";
    const Case cases[] = {
        {"no earlier installation", v81, {}, "0.0.0.0", "<none>", "<none>", "<none>", "<none>", false, false},
        {"8.0 only: app defaults, user values from its app.ini",
         v81,
         {{"common/Vistrel 8.0/app.ini", "[General]\nColor=old80\n[Folders]\nEvidenceQuick=/cases\n"}},
         "8.0.0.0", "default", "keep", "old80", "/cases", false, false},
        {"8.0 is found before 7.5",
         v81,
         {{"common/Vistrel 8.0/app.ini", "[General]\nColor=old80\n"},
          {"common/Vistrel 7.5/app.ini", "[General]\nColor=old75\n"}},
         "8.0.0.0", "default", "keep", "old80", "<none>", false, false},
        {"9.0 under 9.1: app and user values carried",
         v91,
         {{"common/Vistrel 9.0/app.ini", "[General]\nColor=app90\nOther=changed\n"},
          {"config/Vistrel 9.0/user.ini", "[General]\nColor=user90\n"}},
         "9.0.0.0", "app90", "keep", "user90", "<none>", false, false},
        {"build update keeps the machine's and the user's listed values",
         v81,
         {{"common/Vistrel 8.0/app.ini", "[General]\nColor=old80\n"},
          {"data/app.ini", "[General]\nColor=mine\nOther=gone\n[PreserveSettings]\nBuildVer=8.1.5.1\n"},
          {"user/user.ini", "[General]\nColor=myUser\n[PreserveSettings]\nBuildVer=8.1.5.1\n"}},
         v81, "mine", "keep", "myUser", "<none>", true, true},
        {"same build, other revision: app kept, user rebuilt",
         v81,
         {{"data/app.ini", "[General]\nColor=mine\nOther=mine\n[PreserveSettings]\nBuildVer=8.1.6.1\n"},
          {"user/user.ini", "[General]\nColor=myUser\nExtra=dropped\n[PreserveSettings]\nBuildVer=8.1.6.1\n"}},
         v81, "mine", "mine", "myUser", "<none>", false, true},
        {"matching build: nothing happens",
         v81,
         {{"data/app.ini", "[General]\nColor=mine\n[PreserveSettings]\nBuildVer=8.1.6.36462\n"},
          {"user/user.ini", "[General]\nColor=myUser\n[PreserveSettings]\nBuildVer=8.1.6.36462\n"}},
         "0.0.0.0", "mine", "<none>", "myUser", "<none>", false, false},
        {"earlier app.ini that is a folder gives the defaults",
         v91,
         {{"common/Vistrel 9.0/app.ini/x", "x"}, {"config/Vistrel 9.0/user.ini", "\x01\x02[General\nColor"}},
         "9.0.0.0", "default", "keep", "default", "<none>", false, false},
    };
    // The rows share one temporary tree, so the order of the steps matters: clear, write, run,
    // compare.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous row wrote or produced. A leftover app.ini would carry the
        // marker of this build and stop the next row's carry-over, and a leftover prev file would
        // satisfy its check. The default files stay.
        for (const char* stale : {"common", "config", "data/app.ini", "data/app.prev.ini", "user/user.ini",
                                  "user/user.prev.ini"})
            fs::remove_all(dir / stale);
        for (const auto& [name, bytes] : c.files)
            dir.Write(name, bytes);
        // The version text decides both the start of the search and the marker written to the
        // rebuilt files.
        CConfigCarryOver run = Run(Unicode::FromUtf8(c.version));
        EXPECT_EQ(Unicode::ToUtf8(run.PreviousVersion().GetVersionText()), c.prevVersion);
        EXPECT_EQ(Unicode::ToUtf8(Get("data/app.ini", L"General", L"Color")), c.appColor);
        EXPECT_EQ(Unicode::ToUtf8(Get("data/app.ini", L"General", L"Other")), c.appOther);
        EXPECT_EQ(Unicode::ToUtf8(Get("user/user.ini", L"General", L"Color")), c.userColor);
        EXPECT_EQ(Unicode::ToUtf8(Get("user/user.ini", L"Folders", L"CasesOnFileQuick")), c.userQuick);
        // The prev files appear where the program's own settings file was rebuilt. Values taken
        // from another version's folder leave none, because there was no current file to set
        // aside.
        EXPECT_EQ(fs::exists(dir / "data/app.prev.ini"), c.appPrev);
        EXPECT_EQ(fs::exists(dir / "user/user.prev.ini"), c.userPrev);
        // Whatever was rebuilt is marked for this build, so the next start keeps it.
        for (const char* file : {"data/app.ini", "user/user.ini"}) {
            // Rows whose app.ini ends with the colour mine started with settings files of their
            // own and are left out of this check. In the first row neither file exists, so there
            // is nothing to read.
            if (fs::exists(dir / file) && std::string(c.appColor) != "mine") {
                EXPECT_EQ(Unicode::ToUtf8(Get(file, L"PreserveSettings", L"BuildVer")), c.version) << file;
            }
        }
        // Nothing is left beside the settings files.
        for (const auto& e : fs::directory_iterator(dir / "data"))
            EXPECT_EQ(e.path().filename().string().find(".carry-"), std::string::npos);
    }
    // The log now covers all rows, so these texts need to appear once anywhere: the first comes
    // from the row without files, the second from the 8.0 rows and the third from the row whose
    // app.ini is a folder.
    const std::string log = LogText();
    EXPECT_NE(log.find("No prior installation was found - No settings preservation will be performed"),
              std::string::npos);
    EXPECT_NE(log.find("Skipping preserve app settings becuase previous version is < 8.1"), std::string::npos);
    EXPECT_NE(log.find("Skipping unreadable settings file: "), std::string::npos);
}

TEST_F(CarryOver, NextStartAfterACarryOverKeepsEverything)
{
    dir.Write("common/Vistrel 8.0/app.ini", "[General]\nColor=old80\n");
    Run();
    // Stands for a change the user makes between two starts. A second carry-over from 8.0 would
    // turn this value back into old80.
    WritePrivateProfileStringW(L"General", L"Color", L"changedLater", dir.File("user/user.ini"));
    ASSERT_TRUE(fs::exists(dir / "data/app.ini"));
    CConfigCarryOver again = Run();
    // Zeros show that the search was not even made, since it would have found 8.0 again.
    EXPECT_EQ(again.PreviousVersion().GetVersionText(), L"0.0.0.0");
    EXPECT_EQ(Get("user/user.ini", L"General", L"Color"), L"changedLater");
    // Color is a listed key, so a rebuild from the user's own file would keep changedLater as
    // well. The missing prev file is what proves that user.ini was not rebuilt.
    EXPECT_FALSE(fs::exists(dir / "user/user.prev.ini"));
}

// Sections lose their blanks and the .zkvt ending. A key without a new name is normalised too:
// dots become underscores and blanks go, so key.one two gives key_onetwo. When a new name follows,
// the old key stays exactly as written, because it must match the earlier file, and the new one is
// normalised instead. A single third field serves as both section and key, text after the third
// comma all belongs to the new key, and a line without a comma gives the same text for section and
// key.
TEST_F(CarryOver, OptionsLinesNameTheirSettings)
{
    struct Row {
        const wchar_t* line;
        const wchar_t *section, *key, *newSection, *newKey;
    } rows[] = {
        {L"Folders,EvidenceQuick", L"Folders", L"EvidenceQuick", L"", L""},
        {L"My Sec.zkvt,key.one two", L"MySec", L"key_onetwo", L"", L""},
        {L"S,Old key.x,New Sec,New.key", L"S", L"Old key.x", L"NewSec", L"New_key"},
        {L"S,k,,NewKey", L"S", L"k", L"", L"NewKey"},
        {L"S,k,Both", L"S", L"k", L"Both", L"Both"},
        {L"S,k,A,B,C", L"S", L"k", L"A", L"B,C"},
        {L"OnlySection", L"OnlySection", L"OnlySection", L"", L""},
    };
    for (const Row& r : rows) {
        auto e = CConfigCarryOver::ParseOptionsLine(r.line);
        EXPECT_EQ(e.section, r.section) << r.line;
        EXPECT_EQ(e.key, r.key) << r.line;
        EXPECT_EQ(e.newSection, r.newSection) << r.line;
        EXPECT_EQ(e.newKey, r.newKey) << r.line;
    }
    // The blank line between the two entries yields no entry, so two remain of three lines.
    EXPECT_EQ(CConfigCarryOver::ParseOptionsFile("a,b\r\n\r\nc,d").size(), 2u);
    EXPECT_TRUE(CConfigCarryOver::ParseOptionsFile("").empty());
}

// One earlier file exercises the whole path of a user value: decoding, finding the listed key,
// translating or renaming it, cutting it and writing it out.
TEST_F(CarryOver, UserValuesAreTranslatedRenamedCutAndDecoded)
{
    // A UTF-16LE earlier user file, under a program of 10.0 finding 9.5.
    std::u16string text = u"\xFEFF[Export]\r\nDefaultFormat=JPG\r\n[OldSec]\r\nKey.With Space=renamed\r\n"
                          u"[Misc]\r\nPlainKey=caf\u00E9 ";
    text += std::u16string(600, u'x') + u"\r\n";
    // The size is given in bytes, two for each UTF-16 unit, and the view keeps the embedded zero
    // bytes that a plain C string would end at. The byte order is that of the machine, which
    // matches the little-endian mark on the usual platforms.
    dir.Write("config/Vistrel 9.5/user.ini",
              std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    // An installation is recognised by its app folder, so without this file the user.ini of 9.5
    // would not be looked at.
    dir.Write("common/Vistrel 9.5/app.ini", "[General]\nColor=a\n");
    Run(L"10.0.1.2");
    // One old value turns into two new ones: JPG becomes the extension .jpg and the type
    // image/jpeg. The old key is not written beside them.
    EXPECT_EQ(Get("user/user.ini", L"Export", L"DefaultFormatExt"), L".jpg");
    EXPECT_EQ(Get("user/user.ini", L"Export", L"DefaultFormatImg"), L"image/jpeg");
    EXPECT_EQ(Get("user/user.ini", L"Export", L"DefaultFormat"), L"<none>");
    // The option line names Old Sec and New Sec, but the files use OldSec and NewSec because
    // blanks are removed from section names. The old key keeps its dot and blank, while Re.named
    // is written as Re_named.
    EXPECT_EQ(Get("user/user.ini", L"NewSec", L"Re_named"), L"renamed");
    const std::wstring plain = Get("user/user.ini", L"Misc", L"PlainKey");
    // The cut counts characters and not bytes: the accented letter takes two bytes in the written
    // file and still counts as one of the 519.
    EXPECT_EQ(plain.size(), CConfigCarryOver::kMaxValue);
    EXPECT_EQ(plain.substr(0, 5), L"caf\u00E9 ");
    // Written as UTF-8.
    EXPECT_NE(dir.Read("user/user.ini").find("caf\xC3\xA9"), std::string::npos);

    const std::wstring target = dir.File("t.ini");
    // Section and key are matched without regard to case, and the result goes under the canonical
    // spelling that the next line reads. The value bmp is translated to image/png.
    EXPECT_TRUE(CConfigCarryOver::TranslateSuccessorUserSetting(target, L"export", L"defaultformat", L"bmp"));
    EXPECT_EQ(GetPrivateProfileStringW(L"Export", L"DefaultFormatImg", L"", target), L"image/png");
    EXPECT_TRUE(CConfigCarryOver::TranslateSuccessorUserSetting(target, L"Folders", L"EvidencePath", L"/c"));
    EXPECT_EQ(GetPrivateProfileStringW(L"Folders", L"CasesOnFileFolder", L"", target), L"/c");
    // False tells the caller that nothing was translated. That holds for an empty value under a
    // known key and for a key that has no translation.
    EXPECT_FALSE(CConfigCarryOver::TranslateSuccessorUserSetting(target, L"Folders", L"EvidencePath", L""));
    EXPECT_FALSE(CConfigCarryOver::TranslateSuccessorUserSetting(target, L"Folders", L"Other", L"x"));
}

// The first row's bytes are not valid UTF-8 and must be read as Windows-1252, where 0x80 is the
// euro sign; read as Latin-1 it would become a control character. The second row is UTF-8 already
// and must not be encoded twice.
TEST_F(CarryOver, EarlierUserFilesOfEitherEncodingAreWrittenAsUtf8)
{
    struct Row {
        const char* folder;  // the earlier app folder, whose app.ini holds the user values
        const char* value;   // bytes of [General] Color there
        const char* written; // bytes of the value in user.ini afterwards
    } rows[] = {
        {"common/Vistrel 7.2", "caf\xE9 na\xEFve \x80", "caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC"},
        {"common/Vistrel 7.3", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.folder);
        for (const char* stale : {"common", "config", "data/app.ini", "user/user.ini"})
            fs::remove_all(dir / stale);
        // The bytes go in unchanged, and the CRLF lets the later comparison show that no carriage
        // return ends up in the value.
        dir.Write(std::string(r.folder) + "/app.ini", std::string("[General]\r\nColor=") + r.value + "\r\n");
        Run();
        // The raw file is compared, since reading through the profile functions would decode the
        // text and hide the encoding. The closing line feed pins the end of the value.
        EXPECT_NE(dir.Read("user/user.ini").find(std::string("Color=") + r.written + "\n"), std::string::npos);
    }
}

// The user's files come from the config folder of 8.0 and the form titles from its app folder. The
// name test for dictionaries is case-sensitive, so Upper.DIC stays behind, and subfolders are not
// searched, so Deep.dic does too. Title.xml replaces the one already in data, and other file types
// are not copied from there.
TEST_F(CarryOver, NewUserTakesDictionariesFavouritesAndCustomFormTitles)
{
    dir.Write("common/Vistrel 8.0/app.ini", "[General]\nColor=a\n");
    dir.Write("common/Vistrel 8.0/Title.xml", "<t/>");
    dir.Write("common/Vistrel 8.0/notes.txt", "n");
    dir.Write("data/Title.xml", "<old/>");
    dir.Write("config/Vistrel 8.0/English(United States)Custom.dic", "words");
    dir.Write("config/Vistrel 8.0/Upper.DIC", "no");
    dir.Write("config/Vistrel 8.0/SymbolFavorites.xml", "<fav/>");
    dir.Write("config/Vistrel 8.0/sub/Deep.dic", "no");
    Run();
    // The language in the old file name is replaced by its locale code, so English(United
    // States)Custom.dic becomes en_US_Custom.dic with the same content.
    EXPECT_EQ(dir.Read("user/en_US_Custom.dic"), "words");
    EXPECT_EQ(dir.Read("user/SymbolFavorites.xml"), "<fav/>");
    EXPECT_FALSE(fs::exists(dir / "user/Upper.DIC"));
    EXPECT_FALSE(fs::exists(dir / "user/Deep.dic"));
    EXPECT_EQ(dir.Read("data/Title.xml"), "<t/>");
    EXPECT_FALSE(fs::exists(dir / "data/notes.txt"));
}

// Replacement dictionaries of 6.5 and 6.6 are refused by the path they lie in; the name
// test is case-sensitive and other dictionaries of such a path are taken.
TEST_F(CarryOver, ReplaceDictionariesUnderSixFiveOrSixSixPathsAreRefused)
{
    dir.Write("common/Vistrel 8.0/app.ini", "[General]\nColor=a\n");
    struct Row {
        const char* root; // the user's configuration root
        const char* name;
        bool copied;
    };
    // The version folder is 8.0 in all rows, so the 6.5 or 6.6 that causes a refusal stands in the
    // root above it. The last two rows change one condition at a time: another name, then the same
    // name in lower case.
    const Row rows[] = {
        {"cfg 6.6", "MyReplace.dic", false}, {"cfg 6.5", "MyReplace.dic", false},
        {"cfg 6.7", "MyReplace.dic", true},  {"cfg 6.6", "Custom.dic", true},
        {"cfg 6.6", "myreplace.dic", true},
    };
    int n = 0;
    for (const Row& row : rows) {
        // A fresh user folder for each row makes the user new again; with the user.ini of the
        // previous row in place no files would be carried.
        const std::string user = "user" + std::to_string(++n);
        const std::string file = std::string(row.root) + "/Vistrel 8.0/" + row.name;
        dir.Write(file, "words");
        CConfigCarryOver::Paths p = MakePaths();
        p.userConfigRoot = dir.File(row.root);
        p.userDataFolder = dir.File(user);
        p.userIniPath = dir.File(user + "/user.ini");
        // Calls the user half alone, which shows that it finds the earlier installation without
        // the app half having run first.
        CConfigCarryOver(p).PreserveUserConfiguration();
        const std::string log = LogText();
        SCOPED_TRACE(file);
        EXPECT_EQ(fs::exists(dir / user / row.name), row.copied);
        // The log holds earlier rows too, but the full path differs from row to row, so a hit
        // belongs to this one. A file is either copied or named in the log, never both.
        EXPECT_EQ(log.find("File not copied: " + (dir / file).string()) == std::string::npos, row.copied);
        // Three rows use the cfg 6.6 root. If MyReplace.dic stayed there, it would be refused
        // again in the two later ones and the count below would be four instead of two.
        fs::remove(dir / file);
    }
    // One WRN pair per refused file.
    const std::string log = LogText();
    size_t warnings = 0;
    for (size_t at = log.find("This file is not valid."); at != std::string::npos;
         at = log.find("This file is not valid.", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u);
}

// For 6.5 the user's folder is the app folder itself. The settings are still carried from it, but
// my.dic lying beside them is not.
TEST_F(CarryOver, SixXInstallationCarriesNoConfigurationFiles)
{
    dir.Write("common/KVR/Vistrel 6.5/Desktop/app.ini", "[General]\nColor=old65\n");
    dir.Write("common/KVR/Vistrel 6.5/Desktop/my.dic", "w");
    CConfigCarryOver run = Run();
    EXPECT_EQ(run.PreviousVersion().GetVersionText(), L"6.5.0.0");
    EXPECT_EQ(run.PrevUserSettingsFile(), dir.File("common/KVR/Vistrel 6.5/Desktop/app.ini"));
    EXPECT_EQ(Get("user/user.ini", L"General", L"Color"), L"old65");
    EXPECT_FALSE(fs::exists(dir / "user/my.dic"));

    // 5.x keeps its user values in the acronym file of the shared folder of all 5.x.
    CConfigCarryOver five(MakePaths(L"5.4.0.0"));
    std::wstring app, user;
    fs::create_directories(dir / "common/Halvorix/Vistrel 5/Desktop");
    // The search starts one minor version below the given one. All 5.x share one folder, so
    // starting at 5.4 the first candidate, 5.3, already matches it.
    EXPECT_EQ(five.FindPreviousInstallation(CVersionInfo(L"5.4.0.0"), app, user).GetVersionText(), L"5.3.0.0");
    EXPECT_EQ(app, dir.File("common/Halvorix/Vistrel 5/Desktop"));
    EXPECT_EQ(user, app);
}

// Each earlier version is looked for below its company folder and, before 7.1, in a last
// "Desktop" folder; all minors of a major below 6, and 6.0 to 6.4, share one folder.
TEST_F(CarryOver, EarlierVersionsAreLookedForInTheirOwnFolders)
{
    struct Row {
        const char* folder;   // the one earlier app configuration folder present
        const char* found;    // version found from 8.1
        const char* user;     // its user configuration folder
        const char* userFile; // its user settings file
    };
    // Where versions share a folder, the highest one below the start is reported: 6.4 for the 6
    // folder, 5.9 for the 5 folder. From 7.0 on the user has a folder of his own below config; the
    // earlier rows give the app folder for both. Below 6 the user settings file is named from the
    // acronym and the major version, as in QWZ5de.ini. An empty user folder marks a row in which
    // nothing may be found.
    const Row rows[] = {
        {"common/Vistrel 8.0", "8.0.0.0", "config/Vistrel 8.0", "common/Vistrel 8.0/app.ini"},
        {"common/Vistrel 7.3", "7.3.0.0", "config/Vistrel 7.3", "common/Vistrel 7.3/app.ini"},
        {"common/KVR/Vistrel 7.0/Desktop", "7.0.0.0", "config/KVR/Vistrel 7.0/Desktop",
         "common/KVR/Vistrel 7.0/Desktop/app.ini"},
        {"common/Vistrel 6.9/Desktop", "6.9.0.0", "common/Vistrel 6.9/Desktop", "common/Vistrel 6.9/Desktop/app.ini"},
        {"common/KVR/Vistrel 6.7/Desktop", "6.7.0.0", "common/KVR/Vistrel 6.7/Desktop",
         "common/KVR/Vistrel 6.7/Desktop/app.ini"},
        {"common/Halvorix/Vistrel 6/Desktop", "6.4.0.0", "common/Halvorix/Vistrel 6/Desktop",
         "common/Halvorix/Vistrel 6/Desktop/app.ini"},
        {"common/Halvorix/Vistrel 5/Desktop", "5.9.0.0", "common/Halvorix/Vistrel 5/Desktop",
         "common/Halvorix/Vistrel 5/Desktop/QWZ5de.ini"},
        {"common/Belvarre/Vistrel 4/Desktop", "4.9.0.0", "common/Belvarre/Vistrel 4/Desktop",
         "common/Belvarre/Vistrel 4/Desktop/QWZ4de.ini"},
        {"common/Belvarre/Vistrel 3/Desktop", "3.9.0.0", "common/Belvarre/Vistrel 3/Desktop",
         "common/Belvarre/Vistrel 3/Desktop/QWZ3de.ini"},
        // laid out as a later version would be: not an installation of that version
        {"common/Vistrel 7.0", "0.0.0.0", "", ""},
        {"common/Vistrel 6.5/Desktop", "0.0.0.0", "", ""},
        {"common/Vistrel 5/Desktop", "0.0.0.0", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.folder);
        // The search goes from high to low, so the 8.0 folder of the first row would hide every
        // later one if it stayed.
        fs::remove_all(dir / "common");
        fs::remove_all(dir / "config");
        fs::create_directories(dir / r.folder);
        CConfigCarryOver c(MakePaths());
        // Does the search alone and writes no settings file, so an empty folder is enough to stand
        // for an installation.
        c.GetPrevConfigurationInfo();
        EXPECT_EQ(Unicode::ToUtf8(c.PreviousVersion().GetVersionText()), r.found);
        const bool found = *r.user != 0;
        // When nothing is found, all paths must be empty and not hold the last candidate tried.
        EXPECT_EQ(c.PrevAppConfigFolder(), found ? dir.File(r.folder) : L"");
        EXPECT_EQ(c.PrevUserConfigFolder(), found ? dir.File(r.user) : L"");
        EXPECT_EQ(c.PrevUserSettingsFile(), found ? dir.File(r.userFile) : L"");
    }
}

// The user's roaming folder stands in for the documents folder only when it can be used.
TEST_F(CarryOver, EarlierUserFoldersFallBackToTheDocumentsFolder)
{
    // A plain file in place of the roaming folder makes that folder unusable, since no directory
    // can be created at or below its path.
    dir.Write("not-a-folder", "x");
    fs::create_directories(dir / "docs");
    ScopedEnv docs("XDG_DOCUMENTS_DIR", (dir / "docs").string());
    CAppCommon app;
    // The cfg folder does not exist yet and is still accepted, so being absent does not count as
    // unusable. The second pair must fall back to docs.
    for (const auto& [config, root] : {std::pair{dir / "cfg", dir / "cfg"}, std::pair{dir / "not-a-folder", dir / "docs"}}) {
        // Has to be set before PathsOf is called. The same app object gives a different root in
        // each pass, so the variable is read at that call and not when the app is built.
        ScopedEnv home("XDG_CONFIG_HOME", config.string());
        EXPECT_EQ(CConfigCarryOver::PathsOf(app.GetGlobalsMgr()).userConfigRoot, Unicode::FromUtf8(root.string()));
    }
}

// The new canonical file decides which entries exist and in what order; the old file supplies only
// the choices. Entries are matched by id wherever they lie, so eu is found inside its group
// although the old file lists it at the top level.
TEST_F(CarryOver, SymbolChoicesAreMergedIntoTheNewCanonicalFiles)
{
    dir.Write("install/System/Symbols/Config/SymbolCollectionsCanonical.xml",
              "<SymbolCollectionInfo><SymbolCollectionList buildver=\"1\">"
              "<SymbolCollection id=\"cars\" active=\"1\" hidden=\"0\"/>"
              "<SymbolCollection id=\"trees\" active=\"0\" hidden=\"0\"/>"
              "<SymbolCollection id=\"signs\" active=\"1\" hidden=\"1\"/>"
              "<SymbolCollection id=\"new\" active=\"1\" hidden=\"1\"/>"
              "</SymbolCollectionList></SymbolCollectionInfo>");
    dir.Write("install/System/Symbols/Config/SymbolRegionConfig.xml",
              "<Regions buildver=\"1\"><Group><SymbolRegion id=\"eu\" active=\"0\"/></Group>"
              "<SymbolRegion id=\"us\" active=\"1\"/><SymbolRegion id=\"asia\" active=\"1\"/></Regions>");
    dir.Write("common/Vistrel 8.0/app.ini", "[General]\nColor=a\n");
    // New-format choices, an older-format entry (id as text) and an entry whose id
    // holds a quote.
    dir.Write("config/Vistrel 8.0/SymbolCollectionConfig.xml",
              "<SymbolCollectionList><SymbolCollection id=\"cars\" active=\"0\"/>"
              "<SymbolCollection id=\"trees\" active=\"1\" hidden=\"1\"/>"
              "<SymbolCollection active=\"YES\">SIGNS</SymbolCollection>"
              "<SymbolCollection id=\"x'y\" active=\"1\"/></SymbolCollectionList>");
    dir.Write("config/Vistrel 8.0/SymbolRegionConfig.xml",
              "<R><SymbolRegion id=\"eu\" active=\"1\"/><SymbolRegion id=\"us\" active=\"0\"/></R>");
    Run();

    XmlCursor collections;
    ASSERT_TRUE(collections.Load(dir.File("user/SymbolCollectionConfig.xml")));
    ASSERT_TRUE(collections.FindElem(L"SymbolCollectionInfo") && collections.IntoElem() &&
                collections.FindElem(L"SymbolCollectionList"));
    // The marker is that of the running program and replaces the 1 of the canonical file.
    EXPECT_EQ(collections.GetAttrib(L"buildver"), L"8.1.6.36462");
    std::wstring seen;
    collections.IntoElem();
    while (collections.FindElem(L"SymbolCollection"))
        seen += collections.GetAttrib(L"id") + L":" + collections.GetAttrib(L"active") + L"/" +
                collections.GetAttrib(L"hidden") + L" ";
    // The old cars entry has no hidden attribute, and the result reads as empty instead of the
    // canonical 0. Signs comes from the older form: its text SIGNS matches without regard to case,
    // YES becomes 1, and hidden keeps its canonical value. The entry new is unknown to the old
    // file and stays as delivered, while x'y is not in the canonical file and is not added.
    EXPECT_EQ(seen, L"cars:0/ trees:1/1 signs:1/1 new:1/1 ");

    XmlCursor regions;
    ASSERT_TRUE(regions.Load(dir.File("user/SymbolRegionConfig.xml")));
    ASSERT_TRUE(regions.FindElem());
    EXPECT_EQ(regions.GetAttrib(L"buildver"), L"8.1.6.36462");
    seen.clear();
    // The search for the root has moved the cursor, so it goes back to the start before the search
    // through all levels.
    regions.ResetPos();
    while (regions.FindElem(L"//SymbolRegion"))
        seen += regions.GetAttrib(L"id") + L":" + regions.GetAttrib(L"active") + L" ";
    EXPECT_EQ(seen, L"eu:1 us:0 asia:1 ");
    for (const auto& entry : fs::directory_iterator(dir / "user"))
        EXPECT_EQ(entry.path().string().find(".carry-"), std::string::npos) << entry.path();
}

// Three failures in turn: a canonical file without its list element, a canonical region file that
// is not installed, and an old file that is not well-formed. Each is logged, and the target keeps
// its content or is not created.
TEST_F(CarryOver, SymbolMergeFailuresLeaveTheUsersFileAlone)
{
    dir.Write("install/System/Symbols/Config/SymbolCollectionsCanonical.xml", "<SymbolCollectionInfo/>");
    dir.Write("user/SymbolCollectionConfig.xml", "<mine/>");
    dir.Write("old/SymbolCollectionConfig.xml", "<SymbolCollectionList/>");
    dir.Write("old/SymbolRegionConfig.xml", "<R/>");
    CConfigCarryOver c(MakePaths());
    c.PreserveSymbolCollections(dir.File("old/SymbolCollectionConfig.xml"), dir.File("user/SymbolCollectionConfig.xml"));
    c.PreserveSymbolRegions(dir.File("old/SymbolRegionConfig.xml"), dir.File("user/SymbolRegionConfig.xml"));
    // The element is never closed, so the load itself fails and no choices can be read.
    dir.Write("old/broken.xml", "<SymbolCollectionList>");
    c.PreserveSymbolCollections(dir.File("old/broken.xml"), dir.File("user/SymbolCollectionConfig.xml"));
    EXPECT_EQ(dir.Read("user/SymbolCollectionConfig.xml"), "<mine/>");
    EXPECT_FALSE(fs::exists(dir / "user/SymbolRegionConfig.xml"));
    const std::string log = LogText();
    EXPECT_NE(log.find("Did not find expected <SymbolCollectionList> element in: "), std::string::npos);
    EXPECT_NE(log.find("Error: Symbol Regions Config. not found: "), std::string::npos);
    EXPECT_NE(log.find("Error: Failure to load symbol collections source (old) file: "), std::string::npos);
}
