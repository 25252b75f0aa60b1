/*
 * Builds the JSON settings of the editor from stored profile values and finds the credentials that
 * go into them. GetEditorUserSettings makes a complete text, whose map part comes from an
 * installed builder or else from BuildEditorMapSettings, while GetEditorVisualSettings adds its
 * values to the caller's document. Functions installed from outside are copied under the mutex and
 * called without it. JSON values are built with the allocator of the document that receives them.
 */
#include "core/settings_editor_json.h"

#include <map>
#include <mutex>

#include "core/text_util.h"

namespace {

using CredentialReader = std::function<std::wstring(std::wstring_view section, std::wstring_view key)>;

// Guards the builder, the credential reader and the session credentials. It is not recursive, so
// no code holding it may call a function here that locks it.
std::mutex g_builderMutex;
EditorMapSettingsBuilder g_builder;
CredentialReader g_credentialReader;
// Keyed by section and key, compared with exact case, and shared by all CSettingsMgr objects of
// the process.
std::map<std::pair<std::wstring, std::wstring>, std::wstring> g_sessionCredentials;

constexpr const wchar_t* kMap = L"MapSettings";

// Passing the allocator makes RapidJSON copy the characters, so the value may outlive the string
// it came from.
JsonValue Text(const std::wstring& text, JsonAllocator& a) { return JsonValue(text.c_str(), rapidjson::SizeType(text.size()), a); }

// One map source: {"name": name, "key": key} (no key member when key is null).
JsonValue Source(const wchar_t* name, const std::wstring* key, JsonAllocator& a)
{
    JsonValue source(rapidjson::kObjectType);
    source.AddMember(L"name", Text(name, a), a);
    // Null and empty differ: an empty key is still written, as an empty text.
    if (key)
        source.AddMember(L"key", Text(*key, a), a);
    return source;
}

} // namespace

void SetEditorMapSettingsBuilder(EditorMapSettingsBuilder builder)
{
    std::lock_guard lock(g_builderMutex);
    g_builder = std::move(builder);
}

void CSettingsMgr::SetCredentialReader(CredentialReader reader)
{
    std::lock_guard lock(g_builderMutex);
    g_credentialReader = std::move(reader);
}

// Keeps, replaces or, with an empty value, removes a credential for the running process. The
// result tells whether anything changed, so storing the same value again or removing an absent one
// gives false.
bool CSettingsMgr::KeepSessionCredential(std::wstring_view section, std::wstring_view key, const std::wstring& value)
{
    std::lock_guard lock(g_builderMutex);
    std::pair<std::wstring, std::wstring> name{section, key};
    auto it = g_sessionCredentials.find(name);
    if (value.empty()) {
        if (it == g_sessionCredentials.end())
            return false;
        g_sessionCredentials.erase(it);
        return true;
    }
    if (it != g_sessionCredentials.end() && it->second == value)
        return false;
    g_sessionCredentials[std::move(name)] = value;
    return true;
}

std::wstring CSettingsMgr::SessionCredential(std::wstring_view section, std::wstring_view key)
{
    std::lock_guard lock(g_builderMutex);
    auto it = g_sessionCredentials.find({std::wstring(section), std::wstring(key)});
    return it == g_sessionCredentials.end() ? std::wstring() : it->second;
}

// Takes the first value that is not empty: the session credential, then the installed reader's
// answer, then the stored setting. The result is empty when none of them has one.
std::wstring CSettingsMgr::GetCredential(std::wstring_view section, std::wstring_view key)
{
    if (std::wstring kept = SessionCredential(section, key); !kept.empty())
        return kept;
    CredentialReader reader;
    {
        std::lock_guard lock(g_builderMutex);
        // Copied so that the reader runs unlocked; it may then use the session credentials itself,
        // and replacing it meanwhile does not disturb this call.
        reader = g_credentialReader;
    }
    if (reader) {
        std::wstring value = reader(section, key);
        if (!value.empty())
            return value;
    }
    return GetProfileStringW(section, key, L"");
}

// Fills gis from the stored map settings, discarding what it held. The allocator must be that of
// the document gis will be placed in, because RapidJSON moves values and does not copy them.
void CSettingsMgr::BuildEditorMapSettings(JsonValue& gis, JsonAllocator& a)
{
    gis.SetObject();

    // The geolocation service and what it needs.
    const std::wstring stored = GetProfileStringW(kMap, L"GeoCodeSchemeID", L"");
    // Takes on the spelling of the known name, so a stored "bing" becomes "Bing". With an unknown
    // name it stays empty and no key or URL member is written.
    std::wstring scheme;
    for (const wchar_t* known : {L"Google", L"Bing", L"ESRI"})
        if (GlobalUtil::EqualsNoCase(stored, known))
            scheme = known;
    gis.AddMember(L"geoCodeScheme", Text(scheme, a), a);
    if (scheme == L"Google")
        gis.AddMember(L"geoCodeKey", Text(GetCredential(kMap, L"GeoCodeAPIKeyGoogle"), a), a);
    else if (scheme == L"Bing")
        gis.AddMember(L"geoCodeKey", Text(GetCredential(kMap, L"GeoCodeAPIKeyBing"), a), a);
    else if (scheme == L"ESRI")
        gis.AddMember(L"geoCodeUrl", Text(GetCredential(kMap, L"GeoCodeURLESRI"), a), a);

    // Every map source that is on.
    JsonValue sources(rapidjson::kArrayType);
    // A source is off unless its setting is a number other than 0. One that is on is listed even
    // when its key is empty.
    if (GetProfileIntW(kMap, L"MapServiceGoogle", 0) != 0) {
        const std::wstring key = GetCredential(kMap, L"MapAPIKeyGoogle");
        sources.PushBack(Source(L"Google", &key, a), a);
    }
    if (GetProfileIntW(kMap, L"MapServiceBing", 0) != 0) {
        const std::wstring key = GetCredential(kMap, L"MapAPIKeyBing");
        sources.PushBack(Source(L"Bing", &key, a), a);
    }
    if (GetProfileIntW(kMap, L"MapServiceNearMap", 0) != 0) {
        const std::wstring key = GetCredential(kMap, L"MapAPIKeyNearMap");
        JsonValue source = Source(L"NearMap", &key, a);
        // The map page lists "au" at index 0 and "us" at index 1 (the default).
        const bool au = GetProfileIntW(kMap, L"NearMapRegion", 1) == 0;
        // Any index other than 0 counts as "us".
        source.AddMember(L"region", Text(au ? L"au" : L"us", a), a);
        // PushBack moves the value and leaves source null, so the region has to be added before
        // this.
        sources.PushBack(source, a);
    }
    if (GetProfileIntW(kMap, L"MapServiceESRI", 0) != 0)
        sources.PushBack(Source(L"ESRI", nullptr, a), a);
    if (GetProfileIntW(kMap, L"MapServiceESRICustom", 0) != 0) {
        JsonValue source = Source(L"ESRICustom", nullptr, a);
        JsonValue urls(rapidjson::kArrayType);
        for (const wchar_t* key : {L"CustomLayerURLESRI1", L"CustomLayerURLESRI2"}) {
            // Trimmed first, so a URL of blanks counts as not set.
            const std::wstring url = GlobalUtil::Trim(GetProfileStringW(kMap, key, L""));
            if (!url.empty())
                urls.PushBack(Text(url, a), a);
        }
        // Added even when both URLs are blank; the source then has an empty list.
        source.AddMember(L"urls", urls, a);
        // The map page accepts whole numbers from 18 to 24; anything else stored gives 19.
        const std::wstring zoomText = GlobalUtil::Trim(GetProfileStringW(kMap, L"MaxEsriZoom", L"19"));
        int zoom = 19;
        // At most two characters, all digits, so stoi can neither throw nor overflow. "24" is
        // taken, while "17", "024" and "-20" leave 19.
        if (!zoomText.empty() && zoomText.size() <= 2 &&
            zoomText.find_first_not_of(L"0123456789") == std::wstring::npos) {
            const int v = std::stoi(zoomText);
            if (v >= 18 && v <= 24)
                zoom = v;
        }
        source.AddMember(L"maxZoom", zoom, a);
        sources.PushBack(source, a);
    }
    gis.AddMember(L"mapSources", sources, a);
}

// Returns the user settings as JSON text. The document lives only in this call and its allocator
// serves all the values, including those the builder adds.
std::wstring CSettingsMgr::GetEditorUserSettings()
{
    JsonDocument doc;
    doc.SetObject();
    auto& a = doc.GetAllocator();
    JsonUtil::SetNamedValues(
        doc, L"userSettings",
        {{L"minMapWidth", GetProfileIntW(L"MapSettings", L"MinMapWidth", 0)},
         {L"minMapHeight", GetProfileIntW(L"MapSettings", L"MinMapHeight", 0)},
         {L"streetDefaults/travelLaneWidth", GetProfileStringW(L"StreetDefaults", L"TravelLaneWidth", L"10 ft")},
         {L"streetDefaults/crossWalkBarWidth", GetProfileStringW(L"StreetDefaults", L"CrossWalkBarWidth", L"1 ft")},
         {L"streetDefaults/crossWalkBarGap", GetProfileStringW(L"StreetDefaults", L"CrossWalkBarGap", L"1.5 ft")}},
        a);
    JsonValue gis(rapidjson::kObjectType);
    EditorMapSettingsBuilder builder;
    {
        std::lock_guard lock(g_builderMutex);
        // The builder receives this object and may ask it for credentials, which locks the same
        // mutex, so it must run on a copy after the lock is released.
        builder = g_builder;
    }
    if (builder)
        builder(*this, gis, a);
    else
        BuildEditorMapSettings(gis, a);
    JsonUtil::SetValueByPath(doc, L"userSettings/gisConfiguration", gis, a);
    return JsonUtil::ToJsonString(doc);
}

void CSettingsMgr::GetEditorVisualSettings(JsonDocument& doc)
{
    // A document that is already an object is not reset, so the caller may have put other members
    // in it before.
    if (!doc.IsObject())
        doc.SetObject();
    auto& a = doc.GetAllocator();
    JsonValue user(rapidjson::kObjectType);
    // The stored number for inactive layers becomes a bool and counts as on when it is not set.
    JsonUtil::SetNamedValues(user, {},
                             {{L"strokeWidth", GetProfileStringW(L"Visual", L"StrokeWidth", L"4\"")},
                              {L"dimInactiveLayer", GetProfileIntW(L"Visual", L"GrayInactiveLayers", 1) != 0},
                              {L"uom", GetEditorUnitType()}},
                             a);
    JsonUtil::SetValueByPath(doc, L"userSettings", user, a);
}
