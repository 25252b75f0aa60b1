/*
 * Checks how the options sheet's fields are read from and written to the settings store, with no
 * window involved. The tests load a small ini text, let ReadSettings fill the fields, change some
 * of them, call WriteSettings and then look at the raw text left in the store. Side effects go to
 * a recording object, so a test can also say what must not happen. One fixture carries the store,
 * fields, units and effects through a test, so a second load or write sees what the first one
 * left.
 */
#include "ui/propbar/options/core/options_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <vector>

#include "core/settings_mgr.h"
#include "tests/support/temp_dir.h"

namespace {

// Stands in for the application's side effects. Template and logo calls are logged in the order
// they come, so a comparison with the whole log also catches an extra call or a changed order;
// restart notices are only counted. Labels, digits and unit changes keep the empty base versions
// and leave no trace here.
struct RecordingEffects : options::IOptionEffects {
    void LogoChanged() override { log.push_back(L"logo"); }
    void MarkTemplateFolderRemoved(const std::wstring& f) override { log.push_back(L"mark " + f); }
    void UnmarkTemplateFolderRemoved(const std::wstring& f) override { log.push_back(L"unmark " + f); }
    void RunTemplateWork() override { log.push_back(L"run"); }
    void AskRestart() override { ++restartNotices; }
    // A name never stored gives false, the same answer the base class gives when there is no
    // secret store.
    bool LookupMapKey(const std::wstring& name, std::wstring& value) override
    {
        auto it = secrets.find(name);
        if (it == secrets.end())
            return false;
        value = it->second;
        return true;
    }
    bool StoreMapKey(const std::wstring& name, const std::wstring& value) override
    {
        secrets[name] = value;
        return true;
    }
    std::vector<std::wstring> log;
    std::map<std::wstring, std::wstring> secrets;
    int restartNotices = 0;
};

// Fixture for one test. GoogleTest builds a new one for each test, but the cases of a loop inside
// a test share it, and what one case leaves in the store or the fields is there for the next.
struct OptionsStore : ::testing::Test {
    // A store loaded from `ini`.
    void Load(const std::string& ini)
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // load below finds the complete text.
        std::ofstream(dir / "user.ini") << ini;
        // ASSERT_TRUE returns from the function it stands in, which is why Load has to return
        // void.
        ASSERT_TRUE(store.LoadPropertyTree(dir.File("user.ini")));
        options::ReadSettings(store, fields, app, options::kReloadInitial, fx);
    }
    std::wstring Get(const wchar_t* section, const wchar_t* key) { return store.GetProfileStringW(section, key, L"<none>"); }
    TempDir dir{"options_core_test"};
    CSettingsMgr store;
    options::OptionFields fields;
    options::AppUnits app;
    RecordingEffects fx;
};

TEST_F(OptionsStore, StoredChoicesMapBothWays)
{
    struct Case {
        const char* ini;
        const wchar_t* section;
        const wchar_t* key;
        int choice; // shown
        const wchar_t* stored; // written back
    };
    // The position shown is not the number stored: UomUsLinear 2 is choice 1 and goes back as 2,
    // while PPI 100 is taken as choice 2 and goes back as 75. A choice of -1 means nothing is
    // selected.
    const Case cases[] = {
        {"[WorldSettings]\nUomUsLinear=7\n", L"WorldSettings", L"UomUsLinear", 0, L"0"},
        {"[WorldSettings]\nUomUsLinear=1\n", L"WorldSettings", L"UomUsLinear", 3, L"1"},
        {"[WorldSettings]\nUomUsLinear=2\n", L"WorldSettings", L"UomUsLinear", 1, L"2"},
        {"[Export]\nPPI=100\n", L"Export", L"PPI", 2, L"75"},
        {"[Export]\nPPI=200\n", L"Export", L"PPI", -1, L"300"}, // no choice: written as 300
        {"[Export]\nPPI=300\n", L"Export", L"PPI", 0, L"300"},
        {"[StreetDefaults]\nAutoVehicleRotation=0\n", L"StreetDefaults", L"AutoVehicleRotation", 0, L"2"},
        {"[StreetDefaults]\nAutoVehicleRotation=1\n", L"StreetDefaults", L"AutoVehicleRotation", 1, L"1"},
        {"[StreetDefaults]\nAutoVehicleRotation=5\n", L"StreetDefaults", L"AutoVehicleRotation", -1, L"5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // Back to the defaults, so a choice from the case before cannot pass for one that was
        // read.
        fields = {};
        Load(c.ini);
        const std::wstring key = c.key;
        const int shown = key == L"UomUsLinear" ? fields.editor.usUnitChoice
                          : key == L"PPI"       ? fields.exportPage.ppiChoice
                                                : fields.street.vehicleRotationChoice;
        EXPECT_EQ(shown, c.choice);
        options::WriteSettings(store, fields, app, fx, false);
        EXPECT_EQ(Get(c.section, c.key), c.stored);
    }
}

TEST_F(OptionsStore, PrintChoicesAreWrittenBackAsStored)
{
    // Without the print page (reader mode) the stored values go back untouched.
    struct Case { const char* ini; const wchar_t* markers; const wchar_t* table; };
    // The second case has no InclFmTable and expects 0 although the case before left -1 in the
    // same fields, so a missing key has to reset its field.
    const Case cases[] = {
        {"[PrintMeasurements]\nInclFmMarkers=2\nInclFmTable=-1\n", L"2", L"-1"},
        {"[PrintMeasurements]\nInclFmMarkers=1\n", L"1", L"0"},
        {"[PrintMeasurements]\nInclFmMarkers=0\n", L"0", L"0"},
    };
    for (const Case& c : cases) {
        Load(c.ini);
        options::WriteSettings(store, fields, app, fx, false);
        EXPECT_EQ(Get(L"PrintMeasurements", L"InclFmMarkers"), c.markers);
        EXPECT_EQ(Get(L"PrintMeasurements", L"InclFmTable"), c.table);
    }
}

TEST_F(OptionsStore, VehicleSideOfAnotherValueLeavesNoSelectionOnReread)
{
    // Read again into the same fields, as an import does.
    Load("[StreetDefaults]\nAutoVehicleRotation=1\n");
    ASSERT_EQ(fields.street.vehicleRotationChoice, 1);
    Load("[StreetDefaults]\nAutoVehicleRotation=7\n");
    EXPECT_EQ(fields.street.vehicleRotationChoice, -1);
    options::WriteSettings(store, fields, app, fx, false);
    // With no selection the stored 7 stays, as there is no choice to replace it.
    EXPECT_EQ(Get(L"StreetDefaults", L"AutoVehicleRotation"), L"7");
}

TEST_F(OptionsStore, ExportResolutionOfAnotherValueLeavesNoSelectionOnReread)
{
    // Read again into the same fields, as an import does.
    Load("[Export]\nPPI=150\n");
    ASSERT_EQ(fields.exportPage.ppiChoice, 1);
    Load("[Export]\nPPI=200\n");
    EXPECT_EQ(fields.exportPage.ppiChoice, -1);
    options::WriteSettings(store, fields, app, fx, false);
    // Unlike the vehicle side, a resolution without a selection is not kept: 200 becomes 300.
    EXPECT_EQ(Get(L"Export", L"PPI"), L"300");
}

TEST_F(OptionsStore, GeocoderRules)
{
    Load("[MapSettings]\nGeoCodeBing=1\nGeoCodeESRI=1\n");
    // Bing and ESRI are both set in the file; reading keeps Bing and drops ESRI.
    EXPECT_EQ(fields.map.geoEsri, 0);
    struct Case {
        int google, bing, esri;
        const wchar_t* scheme;
        const wchar_t* set;
    };
    // Google goes before Bing and Bing before ESRI. With none of them the scheme is written empty
    // and its set flag is 0.
    for (const Case& c : {Case{0, 0, 0, L"", L"0"}, Case{1, 1, 0, L"Google", L"1"}, Case{0, 1, 1, L"Bing", L"1"},
                          Case{0, 0, 1, L"ESRI", L"1"}}) {
        fields.map.geoGoogle = c.google;
        fields.map.geoBing = c.bing;
        fields.map.geoEsri = c.esri;
        options::WriteSettings(store, fields, app, fx, false);
        // Asked separately, because a read with an empty default cannot tell an empty scheme from
        // a missing one.
        EXPECT_TRUE(store.HasKey(L"MapSettings", L"GeoCodeSchemeID"));
        EXPECT_EQ(store.GetProfileStringW(L"MapSettings", L"GeoCodeSchemeID", L""), c.scheme);
        EXPECT_EQ(Get(L"MapSettings", L"GeoCodeSchemeIDSet"), c.set);
    }
}

TEST_F(OptionsStore, LetterCaseOnlyFolderEditsWriteNothingButHiddenListIsExact)
{
    Load("[PrivTemplates]\nFolder1=/data/Templates\n[Folders]\nEvidencePath=/data/Evidence\n"
         "[FormsetCustomSettings]\nHideFormsetFileNames=|a+b|\n");
    fields.templateFolders[0] = L"/DATA/templates";
    fields.folders.evidence = L"/DATA/evidence";
    fields.hideFormsetFileNames = L"|A+b|";
    options::WriteSettings(store, fields, app, fx, false);
    EXPECT_EQ(Get(L"PrivTemplates", L"Folder1"), L"/data/Templates");
    EXPECT_EQ(Get(L"Folders", L"EvidencePath"), L"/data/Evidence");
    EXPECT_TRUE(fx.log.empty());
    // The list differs from the stored one only in the case of one letter, and is still written.
    EXPECT_EQ(Get(L"FormsetCustomSettings", L"HideFormsetFileNames"), L"|A+b|");

    fields.templateFolders[1] = L"/data/Mine";
    options::WriteSettings(store, fields, app, fx, false);
    // The second folder was unset, so an empty name is marked as removed before the new one is
    // unmarked. The template work runs once, after both.
    EXPECT_EQ(fx.log, (std::vector<std::wstring>{L"mark ", L"unmark /data/Mine", L"run"}));
    EXPECT_EQ(Get(L"PrivTemplates", L"Folder2"), L"/data/Mine");
    EXPECT_TRUE(store.HasKey(L"PrivTemplates", L"Folder2Name"));
    EXPECT_EQ(store.GetProfileStringW(L"PrivTemplates", L"Folder2Name", L""), L"");
}

TEST_F(OptionsStore, RestartNoticeOnceAndNeverQuiet)
{
    Load("");
    fields.localeChanged = true;
    fields.locale = L"en-US";
    fields.touchChanged = true;
    fields.overrideTouchScreen = 1;
    EXPECT_TRUE(options::WriteSettings(store, fields, app, fx, false));
    EXPECT_EQ(fx.restartNotices, 1);
    // The same changes written quietly still report that a restart is needed, but the count stays
    // at one.
    EXPECT_TRUE(options::WriteSettings(store, fields, app, fx, true));
    EXPECT_EQ(fx.restartNotices, 1);
    EXPECT_EQ(Get(L"TouchScreen", L"OverrideTouchScreen"), L"1");
}

TEST_F(OptionsStore, LogoChangeIsSeenOnceAndUnchangedLogoIsQuiet)
{
    Load("[Logo]\nUseCustomLogo=1\nLogoPath=/a.png\n");
    options::WriteSettings(store, fields, app, fx, false);
    EXPECT_TRUE(fx.log.empty());
    fields.useCustomLogo = 0;
    options::WriteSettings(store, fields, app, fx, false);
    EXPECT_EQ(fx.log, std::vector<std::wstring>{L"logo"});
}

TEST_F(OptionsStore, StreetLengthsReadInTheSystemAndBadTextKeepsTheStoredValue)
{
    Load("[StreetDefaults]\nShoulderWidth=abc\nTravelLaneWidth=12 ft\n");
    EXPECT_EQ(fields.street.lengths[3], L"abc");
    // The default units are feet and inches, so the stored "12 ft" is shown as 12'.
    EXPECT_EQ(fields.street.lengths[4], L"12'");
    fields.street.lengths[4] = L"abc";
    fields.street.lengths[5] = L"3.5 ft";
    options::WriteSettings(store, fields, app, fx, false);
    EXPECT_EQ(Get(L"StreetDefaults", L"ShoulderWidth"), L"abc");
    EXPECT_EQ(Get(L"StreetDefaults", L"TravelLaneWidth"), L"12 ft");
    // What is stored reads back as the same length.
    EXPECT_EQ(options::ReadLengthText(store, app, L"StreetDefaults", L"BreakLineSetback", L""), L"3' 6\"");
}

TEST_F(OptionsStore, MapKeysLeaveTheFileForTheSecretStore)
{
    Load("[MapSettings]\nMapAPIKeyBing=clear-key\n");
    EXPECT_EQ(fields.map.keys[3], L"clear-key");
    options::WriteSettings(store, fields, app, fx, false);
    EXPECT_EQ(fx.secrets[L"MapAPIKeyBing"], L"clear-key");
    EXPECT_EQ(store.GetProfileStringW(L"MapSettings", L"MapAPIKeyBing", L""), L"");
    EXPECT_FALSE(store.HasKey(L"MapSettings", L"MapAPIKeyGoogle"));

    // Fresh fields: the file's key is blank by now, so the value can only come from the secret
    // store.
    options::OptionFields again;
    options::ReadSettings(store, again, app, options::kReloadInitial, fx);
    EXPECT_EQ(again.map.keys[3], L"clear-key");
}

} // namespace
