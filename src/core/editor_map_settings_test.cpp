// The web editor's map configuration built from [MapSettings].
#include <gtest/gtest.h>

#include "core/settings_editor_json.h"

namespace {

JsonDocument Build(CSettingsMgr& s)
{
    JsonDocument doc;
    // The document must be an object before the builder can add members to it.
    doc.SetObject();
    s.BuildEditorMapSettings(doc, doc.GetAllocator());
    return doc;
}

// The source named name, or null.
const JsonValue* SourceNamed(const JsonValue& gis, const wchar_t* name)
{
    // The result points into gis, so it can be used only while that document lives and stays
    // unchanged.
    const JsonValue* list = JsonUtil::FindValueByPath(gis, L"mapSources");
    if (!list || !list->IsArray())
        return nullptr;
    for (const JsonValue& v : list->GetArray())
        if (JsonUtil::GetString(v, L"name") == name)
            return &v;
    return nullptr;
}

} // namespace

TEST(EditorMapSettings, NothingChosenGivesNoSchemeAndNoSources)
{
    CSettingsMgr s;
    JsonDocument gis = Build(s);
    // The fallback "x" tells a missing member from an empty one: getting "" shows that
    // geoCodeScheme is present and empty.
    EXPECT_EQ(JsonUtil::GetString(gis, L"geoCodeScheme", L"x"), L"");
    EXPECT_EQ(JsonUtil::FindValueByPath(gis, L"geoCodeKey"), nullptr);
    // The list must exist even when it has no entries.
    ASSERT_NE(JsonUtil::FindValueByPath(gis, L"mapSources"), nullptr);
    EXPECT_EQ(JsonUtil::FindValueByPath(gis, L"mapSources")->Size(), 0u);
}

TEST(EditorMapSettings, SchemeWithItsKeyAndEachSourceThatIsOn)
{
    CSettingsMgr s;
    const wchar_t* m = L"MapSettings";
    // Written in lower case here but expected as "Bing" below, so the scheme is matched without
    // regard to case and given out in its fixed spelling.
    s.WriteProfileStringW(m, L"GeoCodeSchemeID", L"bing");
    s.WriteProfileStringW(m, L"GeoCodeAPIKeyBing", L"geo-bing");
    // A key for a scheme that is not chosen; geoCodeKey must not pick it up.
    s.WriteProfileStringW(m, L"GeoCodeAPIKeyGoogle", L"geo-google");
    s.WriteProfileInt(m, L"MapServiceGoogle", 1);
    s.WriteProfileStringW(m, L"MapAPIKeyGoogle", L"map-google");
    // Switched off although it has a key, so the key alone must not bring the source into the
    // list.
    s.WriteProfileInt(m, L"MapServiceBing", 0);
    s.WriteProfileStringW(m, L"MapAPIKeyBing", L"unused");
    s.WriteProfileInt(m, L"MapServiceNearMap", 1);
    s.WriteProfileStringW(m, L"MapAPIKeyNearMap", L"near");
    s.WriteProfileInt(m, L"MapServiceESRICustom", 1);
    // Only the second address is set. The list below must hold it at index 0, without a gap for
    // the first.
    s.WriteProfileStringW(m, L"CustomLayerURLESRI2", L"https://layers.example/a");
    s.WriteProfileStringW(m, L"MaxEsriZoom", L"22");

    JsonDocument gis = Build(s);
    EXPECT_EQ(JsonUtil::GetString(gis, L"geoCodeScheme"), L"Bing");
    EXPECT_EQ(JsonUtil::GetString(gis, L"geoCodeKey"), L"geo-bing");
    // Google, NearMap and ESRICustom are on. Bing is off, and ESRI was never set, which counts as
    // off.
    EXPECT_EQ(JsonUtil::FindValueByPath(gis, L"mapSources")->Size(), 3u);
    ASSERT_NE(SourceNamed(gis, L"Google"), nullptr);
    EXPECT_EQ(JsonUtil::GetString(*SourceNamed(gis, L"Google"), L"key"), L"map-google");
    EXPECT_EQ(SourceNamed(gis, L"Bing"), nullptr);
    EXPECT_EQ(SourceNamed(gis, L"ESRI"), nullptr);
    // The default region index 1 is "us".
    EXPECT_EQ(JsonUtil::GetString(*SourceNamed(gis, L"NearMap"), L"region"), L"us");
    const JsonValue& custom = *SourceNamed(gis, L"ESRICustom");
    EXPECT_EQ(JsonUtil::GetInt(custom, L"maxZoom"), 22);
    ASSERT_EQ(JsonUtil::FindValueByPath(custom, L"urls")->Size(), 1u);
    EXPECT_EQ(JsonUtil::GetString(custom, L"urls/0"), L"https://layers.example/a");

    // Index 0 of the map page's region list is "au"; a bad zoom falls back to 19; an
    // unknown scheme names no service.
    s.WriteProfileInt(m, L"NearMapRegion", 0);
    s.WriteProfileStringW(m, L"MaxEsriZoom", L"2x");
    s.WriteProfileStringW(m, L"GeoCodeSchemeID", L"Other");
    // Replacing the document ends the life of what custom refers to, so the checks below look
    // their sources up again.
    gis = Build(s);
    EXPECT_EQ(JsonUtil::GetString(*SourceNamed(gis, L"NearMap"), L"region"), L"au");
    // "2x" is refused as a whole and not read as 2.
    EXPECT_EQ(JsonUtil::GetInt(*SourceNamed(gis, L"ESRICustom"), L"maxZoom"), 19);
    EXPECT_EQ(JsonUtil::GetString(gis, L"geoCodeScheme", L"x"), L"");
    EXPECT_EQ(JsonUtil::FindValueByPath(gis, L"geoCodeKey"), nullptr);
}

TEST(EditorMapSettings, KeysComeFromTheCredentialReaderFirst)
{
    CSettingsMgr s;
    s.WriteProfileStringW(L"MapSettings", L"GeoCodeSchemeID", L"ESRI");
    s.WriteProfileStringW(L"MapSettings", L"GeoCodeURLESRI", L"https://old.example");
    s.WriteProfileInt(L"MapSettings", L"MapServiceBing", 1);
    s.WriteProfileStringW(L"MapSettings", L"MapAPIKeyBing", L"from-file");
    // Answers for one key and returns an empty text for the others. The address must therefore
    // come from the reader despite the stored one, while the empty answer for Bing's key falls
    // back to the stored "from-file".
    CSettingsMgr::SetCredentialReader([](std::wstring_view, std::wstring_view key) {
        return key == L"GeoCodeURLESRI" ? std::wstring(L"https://secret.example") : std::wstring();
    });
    JsonDocument gis = Build(s);
    // The reader is static and so shared by all settings objects. It is removed once the document
    // is built, because the build is what asks it.
    CSettingsMgr::SetCredentialReader(nullptr);
    EXPECT_EQ(JsonUtil::GetString(gis, L"geoCodeUrl"), L"https://secret.example");
    EXPECT_EQ(JsonUtil::GetString(*SourceNamed(gis, L"Bing"), L"key"), L"from-file");

    // The user settings for the editor carry the same configuration.
    JsonDocument user;
    ASSERT_TRUE(JsonUtil::ParseJson(s.GetEditorUserSettings(), user));
    // With the reader gone, the stored address shows again, so the reader's answer was not written
    // into the settings.
    EXPECT_EQ(JsonUtil::GetString(user, L"userSettings/gisConfiguration/geoCodeUrl"), L"https://old.example");
    EXPECT_EQ(JsonUtil::GetString(user, L"userSettings/gisConfiguration/mapSources/0/name"), L"Bing");

    // A key kept for the session comes before the reader and the file; forgotten, the
    // file's shows again.
    CSettingsMgr::SetCredentialReader([](std::wstring_view, std::wstring_view) { return std::wstring(L"from-reader"); });
    // The result tells whether the kept value changed: true for the new "typed", false when the
    // same text is kept again.
    EXPECT_TRUE(CSettingsMgr::KeepSessionCredential(L"MapSettings", L"MapAPIKeyBing", L"typed"));
    EXPECT_FALSE(CSettingsMgr::KeepSessionCredential(L"MapSettings", L"MapAPIKeyBing", L"typed"));
    // The reader still answers "from-reader" for every key here, so "typed" shows that the
    // session's value is asked first.
    EXPECT_EQ(JsonUtil::GetString(*SourceNamed(Build(s), L"Bing"), L"key"), L"typed");
    CSettingsMgr::SetCredentialReader(nullptr);
    // An empty text forgets the kept key; the second call finds nothing to forget and returns
    // false. The kept key is static too, so leaving it would affect later tests.
    EXPECT_TRUE(CSettingsMgr::KeepSessionCredential(L"MapSettings", L"MapAPIKeyBing", L""));
    EXPECT_FALSE(CSettingsMgr::KeepSessionCredential(L"MapSettings", L"MapAPIKeyBing", L""));
    EXPECT_EQ(JsonUtil::GetString(*SourceNamed(Build(s), L"Bing"), L"key"), L"from-file");
}
