/*
 * Exercises the settings store through files in a temporary folder and through values written in
 * memory, then checks the settings derived from them. Some reads also write, since an integer
 * default or a non-empty string default can go into the store, so the order of calls within a test
 * matters. Files are often read back into a second store, which shows what reached the disk rather
 * than what the first store still holds in memory. The locale provider and the formset counter are
 * static hooks shared by all stores, so a test that sets one clears it with nullptr before it
 * ends.
 */
#include "core/settings_mgr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "core/diagram_util.h"
#include "core/private_profile.h"
#include "core/settings_tree.h"
#include "core/text_util.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

TEST(SettingsMgr, CleanKeyName)
{
    EXPECT_EQ(CSettingsMgr::CleanKeyName(L"VersionApplied_Crash Report.zkvt"), L"VersionApplied_CrashReport");
    // The ".zkvt" part goes even from the middle of a name, and before dots become underscores:
    // the other order would give "a_bc_zkvt_d". Blanks are dropped, not replaced.
    EXPECT_EQ(CSettingsMgr::CleanKeyName(L"a.b c.zkvt.d"), L"a_bc_d");
    EXPECT_EQ(CSettingsMgr::CleanKeyName(L""), L"");
}

TEST(SettingsMgr, LoadFailuresKeepDefaults)
{
    TempDir dir("core_settings_test");
    CSettingsMgr s;
    std::wstring err;
    // An empty path is a failure with a message of its own, not an empty store.
    EXPECT_FALSE(s.LoadPropertyTree(L"", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(s.LoadPropertyTree(dir.File("missing.ini"), &err));
    EXPECT_NE(err.find(L"Unable to open file"), std::wstring::npos);

    // A good file is loaded first so that the failing imports below have a value they could
    // damage.
    dir.Write("good.ini", "[User]\nName=Ann\n");
    ASSERT_TRUE(s.LoadPropertyTree(dir.File("good.ini")));
    // One malformed line each: a section header without its closing bracket, a line without an
    // equals sign, and a value without a key name. Each has to reject the whole file.
    for (const char* bad : {"[User\nName=x\n", "[User]\njust text\n", "[User]\n=value\n"}) {
        dir.Write("bad.ini", bad);
        EXPECT_FALSE(s.ImportPropertyTree(dir.File("bad.ini"), err)) << bad;
        EXPECT_EQ(s.GetProfileStringW(L"User", L"Name", L"d"), L"Ann") << bad;  // tree unchanged
    }
    // The explicit length 4 is needed because the text starts with a zero byte; without it the
    // string would be empty and the file would hold nothing.
    dir.Write("binary.ini", std::string("\x00\x01\x02\xFF", 4));
    EXPECT_FALSE(s.LoadPropertyTree(dir.File("binary.ini"), &err));
    EXPECT_EQ(s.GetProfileIntW(L"Missing", L"Key", 5), 5);
}

TEST(SettingsMgr, MarkedUtf8WithBrokenBytesSavesStably)
{
    // The byte-order mark says UTF-8 but one value holds a stray Windows-1252 byte: it
    // reads as U+FFFD, and the written file reads back to the same text.
    TempDir dir("core_settings_test");
    // 0x94 has the form of a UTF-8 continuation byte and cannot start a character, so each of the
    // two becomes one U+FFFD.
    dir.Write("marked.ini", "\xEF\xBB\xBF[User]\nName=\x94quoted\x94\n");
    CSettingsMgr s;
    ASSERT_TRUE(s.LoadPropertyTree(dir.File("marked.ini")));
    EXPECT_EQ(s.GetProfileStringW(L"User", L"Name", L""), L"\uFFFDquoted\uFFFD");
    ASSERT_TRUE(s.WritePropertyTree(dir.File("out.ini")));
    // Checks the written bytes themselves: if 0x94 were copied through as it was read, the file
    // would not be valid UTF-8.
    EXPECT_TRUE(GlobalUtil::IsValidUtf8(dir.Read("out.ini")));
    CSettingsMgr again;
    ASSERT_TRUE(again.LoadPropertyTree(dir.File("out.ini")));
    EXPECT_EQ(again.GetProfileStringW(L"User", L"Name", L""), L"\uFFFDquoted\uFFFD");
}

TEST(SettingsMgr, RepeatedByteOrderMarksAreNotText)
{
    using namespace std::string_literals;
    TempDir dir("core_settings_test");
    // Little-endian UTF-16 with the mark FF FE written twice. The s suffix keeps the embedded zero
    // bytes; as a plain literal the text would end after the first bracket.
    const std::string utf16 = "\xFF\xFE\xFF\xFE[\0U\0s\0e\0r\0]\0\n\0N\0a\0m\0e\0=\0A\0n\0n\0"s;
    for (const std::string& bytes : {std::string("\xEF\xBB\xBF\xEF\xBB\xBF[User]\nName=Ann\n"), utf16}) {
        dir.Write("marks.ini", bytes);
        CSettingsMgr s;
        ASSERT_TRUE(s.LoadPropertyTree(dir.File("marks.ini")));
        EXPECT_EQ(s.GetProfileStringW(L"User", L"Name", L""), L"Ann");
    }
    // Here the mark stands at the start of the second line, as happens when two files are joined,
    // and must not become part of the section header.
    dir.Write("joined.ini", "; first file\n\xEF\xBB\xBF[User]\nName=Ann\n");
    CSettingsMgr joined;
    ASSERT_TRUE(joined.LoadPropertyTree(dir.File("joined.ini")));
    EXPECT_EQ(joined.GetProfileStringW(L"User", L"Name", L""), L"Ann");
    // A key named by a mark alone would lose its name when written first in a file.
    for (const char* bytes : {"\xEF\xBB\xBF\xEF\xBB\xBF  = t[", "; c\n\xEF\xBB\xBF=1\n"}) {
        // Once marks and blanks are dropped nothing is left before the equals sign, so both texts
        // fail like a line with an empty key, at the start of the file and further down.
        dir.Write("key.ini", bytes);
        CSettingsMgr s;
        EXPECT_FALSE(s.LoadPropertyTree(dir.File("key.ini"))) << bytes;
    }
}

TEST(SettingsMgr, ReadRulesAndReadThrough)
{
    TempDir dir("core_settings_test");
    dir.Write("app.ini",
              "[Export]\nPPI=300\nBad=12abc\nEmptyApp=\n[Document]\nOpenMax=8\n[Repeat]\nK=first\nK=second\n");
    dir.Write("user.ini", "[User]\nName=\nCount=x\n[Document]\nOpenMax=\n; comment\n# other\n");
    // app is declared first and so destroyed last, which keeps it alive for as long as user holds
    // it as fallback.
    CSettingsMgr app, user;
    ASSERT_TRUE(app.LoadPropertyTree(dir.File("app.ini")));
    ASSERT_TRUE(user.LoadPropertyTree(dir.File("user.ini")));
    user.SetFallback(&app);

    EXPECT_EQ(user.GetProfileIntW(L"Export", L"PPI", 150), 300);       // read through, not copied
    // HasKey looks at the store's own tree only, so it stays false after a value was read through
    // the fallback.
    EXPECT_FALSE(user.HasKey(L"Export", L"PPI"));
    // Of a repeated key the first value counts.
    EXPECT_EQ(user.GetProfileStringW(L"Repeat", L"K", L""), L"first");
    EXPECT_EQ(user.GetProfileStringW(L"export", L"ppi", L""), L"300");  // names match without case

    // Empty string value: replaced by a non-empty default in the user store.
    EXPECT_EQ(user.GetProfileStringW(L"User", L"Name", L""), L"");
    EXPECT_EQ(user.GetProfileStringW(L"User", L"Name", L"Bob"), L"Bob");
    // Asking again with an empty default shows that Bob was stored by the call before, not just
    // returned.
    EXPECT_EQ(user.GetProfileStringW(L"User", L"Name", L""), L"Bob");
    // Missing string key: default, nothing added.
    EXPECT_EQ(user.GetProfileStringW(L"User", L"Missing", L"dflt"), L"dflt");
    // This is where strings and integers differ: a missing integer key is added with its default,
    // as New/Value shows below.
    EXPECT_FALSE(user.HasKey(L"User", L"Missing"));

    // Integers: unusable values give the default, which goes into the user store.
    EXPECT_EQ(user.GetProfileIntW(L"User", L"Count", 4), 4);
    EXPECT_EQ(user.GetProfileStringW(L"User", L"Count", L""), L"4");
    // The text must be a number as a whole: 12abc gives the default 7, not 12.
    EXPECT_EQ(user.GetProfileIntW(L"Export", L"Bad", 7), 7);
    EXPECT_TRUE(user.HasKey(L"Export", L"Bad"));
    EXPECT_EQ(app.GetProfileStringW(L"Export", L"Bad", L""), L"12abc");  // program store untouched
    // The fallback holds 8, but the key exists in the user store, so its empty value is judged
    // there and gives the default 3.
    EXPECT_EQ(user.GetProfileIntW(L"Document", L"OpenMax", 3), 3);       // the user's own empty value wins
    EXPECT_EQ(user.GetProfileIntW(L"New", L"Value", -2), -2);
    EXPECT_TRUE(user.HasKey(L"New", L"Value"));
    // The stored -2 is found, so the new default 9 plays no part.
    EXPECT_EQ(user.GetProfileInt(L"New", L"Value", 9), -2);

    // Section and key names are cleaned on writing, so "Save Dir.zkvt" is found as SaveDir and
    // "Default.Folder" as Default_Folder. The value is left alone.
    user.WriteProfileStringW(L"Save Dir.zkvt", L"Default.Folder", L"/home/x");
    EXPECT_EQ(user.GetProfileStringW(L"SaveDir", L"Default_Folder", L""), L"/home/x");
    user.WriteProfileInt(L"Grid", L"Size", -12);
    EXPECT_EQ(user.GetProfileIntW(L"Grid", L"Size", 0), -12);

    // A life span is six digits, two each for days, hours and minutes, and is returned in seconds:
    // 010203 is 86400 + 7200 + 180 = 93780.
    struct Span {
        const wchar_t* text;
        int64_t want;
    };
    // Four digits, seven digits, a letter among the digits and an empty text all give the default
    // 99 handed to the call.
    const Span spans[] = {{L"010203", 86400 + 2 * 3600 + 3 * 60}, {L"000100", 3600}, {L"1234", 99},
                          {L"01a203", 99}, {L"", 99}, {L"9999999", 99}};
    for (const auto& c : spans) {
        user.WriteProfileStringW(L"TempFiles", L"Lifetime", c.text);
        EXPECT_EQ(user.GetProfileTimeSpan(L"TempFiles", L"Lifetime", 99), c.want) << c.text;
    }
}

TEST(SettingsMgr, WriteKeepsForeignKeysAndIsAtomic)
{
    TempDir dir("core_settings_test");
    dir.Write("user.ini", "[User]\nName=Ann\n");
    const std::wstring f = dir.File("user.ini");
    CSettingsMgr s;
    ASSERT_TRUE(s.LoadPropertyTree(f));
    // Written by the profile writer after the load: the store's tree lacks it.
    ASSERT_TRUE(WritePrivateProfileStringW(L"PreserveSettings", L"BuildVer", L"8.1.6.36462", f));
    // This key lands in a section the store does have, so merging must work key by key and not
    // only add whole missing sections.
    ASSERT_TRUE(WritePrivateProfileStringW(L"User", L"Source", L"/x/user.default.ini", f));
    s.WriteProfileStringW(L"User", L"Name", L"Bea");
    std::wstring err;
    ASSERT_TRUE(s.WritePropertyTree(f, &err)) << err;

    // A fresh store is used because s never saw the two foreign keys; only the file can supply
    // them.
    CSettingsMgr again;
    ASSERT_TRUE(again.LoadPropertyTree(f));
    EXPECT_EQ(again.GetProfileStringW(L"PreserveSettings", L"BuildVer", L""), L"8.1.6.36462");
    EXPECT_EQ(again.GetProfileStringW(L"User", L"Source", L""), L"/x/user.default.ini");
    EXPECT_EQ(again.GetProfileStringW(L"User", L"Name", L""), L"Bea");  // the store's value wins

    // Writing another file (an export) does not merge that file's old keys.
    dir.Write("export.ini", "[Old]\nKey=1\n");
    // The store was loaded from user.ini, not from this path, so the old content is replaced and
    // not merged.
    ASSERT_TRUE(s.WritePropertyTree(dir.File("export.ini")));
    EXPECT_EQ(dir.Read("export.ini").find("[Old]"), std::string::npos);

    // A failed write reports failure and leaves the old file intact.
    if (::geteuid() != 0) {
        const std::string before = dir.Read("user.ini");
        // Without write permission on the folder no file can be created or renamed in it, while
        // user.ini itself stays writable. Writing straight into the old file would therefore still
        // work; the expected failure shows that the new text goes to another file first.
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        s.WriteProfileStringW(L"User", L"Name", L"Cid");
        // EXPECT rather than ASSERT, so that a failure here still reaches the line that gives the
        // folder its permissions back.
        EXPECT_FALSE(s.WritePropertyTree(f, &err));
        EXPECT_EQ(err, L"Unable to open file: " + f);
        fs::permissions(dir.path(), fs::perms::owner_all);
        EXPECT_EQ(dir.Read("user.ini"), before);
    }
    // Missing parent folders are not created on the way.
    EXPECT_FALSE(s.WritePropertyTree(dir.File("no/such/dir/u.ini"), &err));
    // The inner folder makes isdir.ini non-empty, so a rename can't replace it.
    fs::create_directories(dir.path() / "isdir.ini/inner");  // rename over a folder fails
    EXPECT_FALSE(s.WritePropertyTree(dir.File("isdir.ini"), &err));
    EXPECT_TRUE(fs::is_directory(dir.path() / "isdir.ini/inner"));
    fs::remove_all(dir.path() / "isdir.ini");
    // Only user.ini and export.ini may remain; a temporary file left by one of the failed writes
    // would make it three or more.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // no temp left
}

TEST(SettingsMgr, CloneAndSetTree)
{
    CSettingsMgr s;
    // A store without any section clones to a null pointer, not to an empty tree.
    EXPECT_EQ(s.ClonePropertyTree(), nullptr);
    s.WriteProfileInt(L"Visual", L"StrokeWidth", 2);
    const CSettingsTreePtr saved = s.ClonePropertyTree();
    ASSERT_NE(saved, nullptr);
    // The tree is searched with UTF-8 names, unlike the store's wide ones, and here too case does
    // not matter. Numbers are held as text.
    ASSERT_NE(saved->Find("visual", "strokewidth"), nullptr);
    EXPECT_EQ(saved->Find("visual", "strokewidth")->value, "2");
    // Changing the store after cloning must not reach the saved tree; if the two shared values,
    // the next read would give 5 instead of 2.
    s.WriteProfileInt(L"Visual", L"StrokeWidth", 5);
    s.SetPropertyTree(saved);
    EXPECT_EQ(s.GetProfileIntW(L"Visual", L"StrokeWidth", 0), 2);
    // A null tree empties the store, the counterpart of cloning an empty one.
    s.SetPropertyTree(nullptr);
    EXPECT_FALSE(s.HasKey(L"Visual", L"StrokeWidth"));
    // A copy keeps values changed after the load when its source changes them again or ends.
    auto source = std::make_unique<CSettingsMgr>();
    source->WriteProfileInt(L"Visual", L"GrayInactiveLayers", 1);
    // The second write replaces a value that was itself put after a load, the case in which an
    // entry owns its text instead of viewing the loaded one.
    source->WriteProfileInt(L"Visual", L"GrayInactiveLayers", 0);
    source->WriteProfileStringW(L"Visual", L"Face", L"Arial");
    const CSettingsTreePtr copy = source->ClonePropertyTree();
    source->WriteProfileInt(L"Visual", L"GrayInactiveLayers", 7);
    source->WriteProfileStringW(L"Visual", L"Face", L"Courier New");
    // Ending the source frees the texts it owned. A copy whose views still pointed into them would
    // now read freed memory.
    source.reset();
    CSettingsMgr back;
    back.SetPropertyTree(copy);
    // Expected are the values at the time of cloning, 0 and Arial, not the later 7 and Courier
    // New.
    EXPECT_EQ(back.GetProfileIntW(L"Visual", L"GrayInactiveLayers", -1), 0);
    EXPECT_EQ(back.GetProfileStringW(L"Visual", L"Face", L""), L"Arial");
}

TEST(SettingsMgr, DerivedSettings)
{
    CSettingsMgr s;
    // The provider must be in place before the first unit query, because the locale decides
    // whether the US or the metric setting is consulted.
    CSettingsMgr::SetUserLocaleProvider([] { return std::wstring(L"en-US"); });
    EXPECT_EQ(s.GetEditorUnitType(), L"feetAndInches");
    s.WriteProfileInt(L"WorldSettings", L"UomUsLinear", 3);
    EXPECT_EQ(s.GetEditorUnitType(), L"feetAndEighthInches");
    // 9 matches no unit, and the result is an empty text rather than the default unit.
    s.WriteProfileInt(L"WorldSettings", L"UomUsLinear", 9);
    EXPECT_EQ(s.GetEditorUnitType(), L"");
    // A new store, so that nothing stored for the US case has a part in the metric one.
    CSettingsMgr metric;
    CSettingsMgr::SetUserLocaleProvider([] { return std::wstring(L"de-DE"); });
    EXPECT_EQ(metric.GetEditorUnitType(), L"meters");
    metric.WriteProfileInt(L"WorldSettings", L"UomMetricLinear", 1);
    EXPECT_EQ(metric.GetEditorUnitType(), L"metersAndHundredths");
    // Clears the hook, or later tests in this process would run with the German locale.
    CSettingsMgr::SetUserLocaleProvider(nullptr);

    CSettingsMgr m;
    // UnitType 3 gives measurement system 1. The second call, with UnitType 2, must not work it
    // out again, so a choice once stored survives.
    m.WriteProfileInt(L"WorldSettings", L"UnitType", 3);
    m.InitMeasurementSystem();
    EXPECT_EQ(m.GetProfileIntW(L"User", L"MeasurementSystem", -1), 1);
    m.WriteProfileInt(L"WorldSettings", L"UnitType", 2);
    m.InitMeasurementSystem();  // already set: unchanged
    EXPECT_EQ(m.GetProfileIntW(L"User", L"MeasurementSystem", -1), 1);

    // Starts at 7, a value no check expects, so that the first call has to write the choice for an
    // unset PPI.
    int choice = 7;
    s.GetExportPPI(choice);
    EXPECT_EQ(choice, 1);
    s.WriteProfileInt(L"Export", L"PPI", 100);
    s.GetExportPPI(choice);
    EXPECT_EQ(choice, 2);
    s.WriteProfileInt(L"Export", L"PPI", 123);
    s.GetExportPPI(choice);
    EXPECT_EQ(choice, 2);

    // With nothing stored the scheme counts as set; a stored 0 turns it off.
    EXPECT_TRUE(s.IsGeoCodeSchemeSet());
    s.WriteProfileInt(L"MapSettings", L"GeoCodeSchemeIDSet", 0);
    EXPECT_FALSE(s.IsGeoCodeSchemeSet());
}

TEST(SettingsMgr, ExportImageSize)
{
    // A null text means that the key is not written at all, which differs from an unusable text
    // such as "oops".
    struct Case {
        const wchar_t* width;
        const wchar_t* height;
        const wchar_t* margin;
        const wchar_t* ppi;
        int w, h, m, p;
    };
    // Plain numbers are pixels; lengths with a unit are turned into inches and multiplied by the
    // PPI. So 8 in at 100 gives 800, 2.54 cm at 150 gives 150, and 1 ft 6 in at 100 gives 18 * 100
    // = 1800. A missing or unusable width gives 1200. The margin without a usable setting is 10 in
    // the first row, where nothing is stored, and 15 in the other rows that lack one.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 1200, 1200, 10, 150},
        {L"800", L"600", L"5", L"300", 800, 600, 5, 300},
        {L"8 in", L"6 in", L"0.1 in", L"100", 800, 600, 10, 100},
        {nullptr, L"2.54 cm", nullptr, L"150", 1200, 150, 15, 150},
        {L"1 ft", L"6\"", L"15", L"100", 1200, 600, 15, 100},
        {L"1 ft 6 in", L"1'", nullptr, L"100", 1800, 1200, 15, 100},
        {L"oops", L"2 in", L"x", L"100", 1200, 200, 15, 100},
    };
    for (const auto& c : cases) {
        // A new store for each row, since a key left from the row before would hide a missing one.
        CSettingsMgr s;
        if (c.width) s.WriteProfileStringW(L"Export", L"Width", c.width);
        if (c.height) s.WriteProfileStringW(L"Export", L"Height", c.height);
        if (c.margin) s.WriteProfileStringW(L"Export", L"Margin", c.margin);
        if (c.ppi) s.WriteProfileStringW(L"Export", L"PPI", c.ppi);
        // No row expects 0, so an output that is not written fails its check.
        int w = 0, h = 0, m = 0, p = 0;
        s.GetExportImageSize(w, h, m, p);
        // A null pointer must not be streamed, hence the dash for a missing text.
        EXPECT_EQ(w, c.w) << (c.width ? c.width : L"-") << " / " << (c.height ? c.height : L"-");
        EXPECT_EQ(h, c.h) << (c.height ? c.height : L"-");
        EXPECT_EQ(m, c.m) << (c.margin ? c.margin : L"-");
        EXPECT_EQ(p, c.p);
    }
}

TEST(SettingsMgr, LengthsAndTextBox)
{
    CSettingsMgr s;
    struct Case {
        const wchar_t* text;
        int defUnit;
        bool ok;
        double inches;
    };
    // Parts add up, so 2 ft 6 in is 30. A bare number needs a default unit: 12 fails with 0 but is
    // 12 inches with 4. With unit 2, feet, the second number of "5 6" counts as inches: 5 * 12 + 6
    // = 66. A negative length is accepted and becomes 0.
    const Case cases[] = {
        {L"7.5 in", 0, true, 7.5},       {L"2 ft 6 in", 0, true, 30},  {L"2.54 cm", 0, true, 1},
        {L"72 pts", 0, true, 1},         {L"1 METER", 0, true, 39.3700787}, {L"0", 4, true, 0},
        {L"0.0 ft", 0, true, 0},         {L"ft", 0, false, 0},          {L"", 4, false, 0},
        {L"12", 0, false, 0},            {L"12", 4, true, 12},          {L"5 6", 2, true, 66},
        {L"-3 ft", 0, true, 0},
    };
    for (const auto& c : cases) {
        // Starts below 0 so that the rows expecting 0 show the value was written. After a failed
        // parse it is not looked at.
        double v = -1;
        EXPECT_EQ(s.ParseLengthInches(c.text, c.defUnit, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(v, c.inches, 1e-6) << c.text;
        }
    }
    double w = 0, h = 0;
    s.GetPrintTextBoxSize(w, h);
    EXPECT_DOUBLE_EQ(w, 7.5);
    EXPECT_DOUBLE_EQ(h, 7.5);
    // Unusable text and a missing key have different results: garbage gives 6.5, while the unset
    // width above gave 7.5. A height of 1 in comes out as 1.5.
    s.WriteProfileStringW(L"TextOptimize", L"PrtBoxWidth", L"garbage");
    s.WriteProfileStringW(L"TextOptimize", L"PrtBoxHeight", L"1 in");
    s.GetPrintTextBoxSize(w, h);
    EXPECT_DOUBLE_EQ(w, 6.5);
    EXPECT_DOUBLE_EQ(h, 1.5);
    // ASSERT, because the next line indexes the list and would run past its end if it were
    // shorter.
    ASSERT_EQ(s.GetWorldUnits().size(), 14u);
    EXPECT_EQ(s.GetWorldUnits()[2]->word, L"\"");
    EXPECT_EQ(s.GetPointWords().size(), 3u);
}

TEST(SettingsMgr, HideCaseWizard)
{
    CSettingsMgr s;
    // With neither a stored value nor a counter the wizard is shown.
    EXPECT_FALSE(s.GetHideCaseWizard());  // formset count unknown
    int count = 1;
    // The lambda refers to the local count, so each query sees its current value. The hook is
    // static and would outlive count, so it must be cleared before the test returns.
    CSettingsMgr::SetInstalledFormsetCounter([&] { return count; });
    EXPECT_TRUE(s.GetHideCaseWizard());
    count = 2;
    EXPECT_FALSE(s.GetHideCaseWizard());
    s.WriteProfileInt(L"FormsetCustomSettings", L"HideCaseWizard", 1);
    EXPECT_TRUE(s.GetHideCaseWizard());
    // A stored value wins in both directions: 1 hid the wizard with two formsets, and 0 shows it
    // with one, where the count alone would hide it.
    s.WriteProfileInt(L"FormsetCustomSettings", L"HideCaseWizard", 0);
    count = 1;
    EXPECT_FALSE(s.GetHideCaseWizard());
    CSettingsMgr::SetInstalledFormsetCounter(nullptr);
}

TEST(SettingsMgr, ConcurrentReadersAndWriters)
{
    CSettingsMgr app, user;
    user.SetFallback(&app);
    app.WriteProfileInt(L"GPS", L"StaticPort", 3);
    std::vector<std::thread> threads;
    // Even threads write and odd ones read, three of each. The number t is captured by value
    // because the loop changes it while threads are already running.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (t % 2 == 0) {
                    user.WriteProfileInt(L"GPS", L"DynaPort", i);
                    // This read is a write too: the missing integer is added to user, so up to
                    // seven new sections appear while other threads search or clone the tree.
                    user.GetProfileIntW(L"Missing" + std::to_wstring(i % 7), L"K", i);
                } else {
                    // Nobody writes to app after the threads start, so the value read through the
                    // fallback must be 3 each time. The reads of DynaPort have no fixed result and
                    // are made only to meet the writers.
                    EXPECT_EQ(user.GetProfileIntW(L"GPS", L"StaticPort", 0), 3);
                    user.GetProfileStringW(L"GPS", L"DynaPort", L"");
                    user.ClonePropertyTree();
                }
            }
        });
    // All threads must end before the stores they refer to are destroyed.
    for (auto& th : threads)
        th.join();
    EXPECT_TRUE(user.HasKey(L"GPS", L"DynaPort"));
}

namespace {

// LC_ALL for the scope (restored after).
struct UserLocaleScope {
    // A copy, since the text getenv returns may change or vanish with the next setenv. Meaningful
    // only when had is true.
    std::string old;
    // Tells a variable that was unset from one that was set to an empty text, so that the
    // destructor can restore either state.
    bool had;
    explicit UserLocaleScope(const char* value) : had(std::getenv("LC_ALL") != nullptr)
    {
        if (had)
            old = std::getenv("LC_ALL");
        ::setenv("LC_ALL", value, 1);
    }
    ~UserLocaleScope()
    {
        if (had)
            ::setenv("LC_ALL", old.c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }
};

} // namespace

TEST(SettingsMgr, DigitSubstitutionPerDesktopLocale)
{
    struct Case {
        const char* posix;
        // Modes applied in this order before the checks: for ar_EG mode 1 stores "1", a following
        // 2 turns it into "0", and 3 alone stores nothing.
        std::vector<int> modes;
        const wchar_t* arabicKey; // LocaleDigitSubstitution3073 after the modes, "-" absent
        bool expected;
    } cases[] = {
        {"ar_EG.UTF-8", {}, L"-", false},
        {"ar_EG.UTF-8", {1}, L"1", true},
        {"ar_EG.UTF-8", {1, 2}, L"0", false},
        {"ar_EG.UTF-8", {3}, L"-", false},
        {"en_US.UTF-8", {1}, L"-", false}, // nothing for 1033
        {"xx_YY.UTF-8", {}, L"-", true},   // an unknown locale id counts as on
    };
    for (const Case& c : cases) {
        // Set before the store is used, because both the setter and the getter depend on the
        // user's locale; it is restored at the end of each round.
        UserLocaleScope scope(c.posix);
        CSettingsMgr s;
        for (int mode : c.modes)
            DiagramUtil::SetDigitSubstitution(s, mode);
        // The dash comes back only when the key is absent. Reading a missing string adds nothing,
        // so this check doesn't influence the query below.
        EXPECT_EQ(s.GetProfileStringW(L"Locale", L"LocaleDigitSubstitution3073", L"-"), c.arabicKey)
            << c.posix << " " << c.modes.size();
        EXPECT_EQ(s.GetProfileStringW(L"Locale", L"LocaleDigitSubstitution1033", L"-"), L"-") << c.posix;
        EXPECT_EQ(DiagramUtil::GetDigitSubstitution(s), c.expected) << c.posix << " " << c.modes.size();
    }
}
