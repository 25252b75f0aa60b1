#include "core/settings_editor_json.h"

#include <mutex>

namespace {
std::mutex g_builderMutex;
EditorMapSettingsBuilder g_builder;
} // namespace

void SetEditorMapSettingsBuilder(EditorMapSettingsBuilder builder)
{
    std::lock_guard lock(g_builderMutex);
    g_builder = std::move(builder);
}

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
        builder = g_builder;
    }
    if (builder)
        builder(*this, gis, a);
    JsonUtil::SetValueByPath(doc, L"userSettings/gisConfiguration", gis, a);
    return JsonUtil::ToJsonString(doc);
}

void CSettingsMgr::GetEditorVisualSettings(JsonDocument& doc)
{
    if (!doc.IsObject())
        doc.SetObject();
    auto& a = doc.GetAllocator();
    JsonValue user(rapidjson::kObjectType);
    JsonUtil::SetNamedValues(user, {},
                             {{L"strokeWidth", GetProfileStringW(L"Visual", L"StrokeWidth", L"4\"")},
                              {L"dimInactiveLayer", GetProfileIntW(L"Visual", L"GrayInactiveLayers", 1) != 0},
                              {L"uom", GetEditorUnitType()}},
                             a);
    JsonUtil::SetValueByPath(doc, L"userSettings", user, a);
}
