/*
 * Checks the two JSON exports of a settings store: the user settings, a text parsed back and read
 * by path, and the visual settings, put into a document that already has members. Values written
 * before the calls must show up, and unwritten ones must come out as defaults.
 */
#include "core/settings_editor_json.h"

#include <gtest/gtest.h>

TEST(SettingsEditorJson, UserAndVisualSettings)
{
    CSettingsMgr s;
    s.WriteProfileInt(L"MapSettings", L"MinMapWidth", 640);
    s.WriteProfileStringW(L"StreetDefaults", L"TravelLaneWidth", L"3.5 m");
    s.WriteProfileInt(L"Visual", L"GrayInactiveLayers", 0);
    // The builder is shared by the process, so the stub is taken out again right after the one
    // call that needs it.
    SetEditorMapSettingsBuilder([](CSettingsMgr&, JsonValue& gis, JsonAllocator& a) {
        JsonUtil::SetNamedValue(gis, L"geoCodeSchemeId", 2, a);
    });
    JsonDocument user;
    ASSERT_TRUE(JsonUtil::ParseJson(s.GetEditorUserSettings(), user));
    SetEditorMapSettingsBuilder(nullptr);
    EXPECT_EQ(JsonUtil::GetInt(user, L"userSettings/minMapWidth"), 640);
    EXPECT_EQ(JsonUtil::GetInt(user, L"userSettings/minMapHeight", -1), 0);
    EXPECT_EQ(JsonUtil::GetString(user, L"userSettings/streetDefaults/travelLaneWidth"), L"3.5 m");
    EXPECT_EQ(JsonUtil::GetString(user, L"userSettings/streetDefaults/crossWalkBarGap"), L"1.5 ft");
    EXPECT_EQ(JsonUtil::GetInt(user, L"userSettings/gisConfiguration/geoCodeSchemeId"), 2);

    JsonDocument opts;
    // The old userSettings is a string, so its replacement by an object is tested too.
    ASSERT_TRUE(JsonUtil::ParseJson(LR"({"keep":1,"userSettings":"old"})", opts));
    s.GetEditorVisualSettings(opts);
    EXPECT_EQ(JsonUtil::GetInt(opts, L"keep"), 1);
    EXPECT_EQ(JsonUtil::GetString(opts, L"userSettings/strokeWidth"), L"4\"");
    EXPECT_FALSE(JsonUtil::GetBool(opts, L"userSettings/dimInactiveLayer", true));
    EXPECT_EQ(JsonUtil::GetString(opts, L"userSettings/uom"), s.GetEditorUnitType());
}
