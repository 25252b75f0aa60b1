#pragma once
// Editor settings as JSON for the web diagram editor and the rasterizer.
// CSettingsMgr::GetEditorVisualSettings(doc) adds "userSettings" = {"strokeWidth":
// [Visual] StrokeWidth (default 4"), "dimInactiveLayer": [Visual] GrayInactiveLayers
// != 0 (default 1), "uom": the editor unit type} to doc (made an object when it is not
// one), replacing a member of that name.
// CSettingsMgr::GetEditorUserSettings (declared with the store) gives
//   {"userSettings":{"minMapWidth":n,"minMapHeight":n,
//                    "streetDefaults":{"travelLaneWidth":t,"crossWalkBarWidth":t,"crossWalkBarGap":t},
//                    "gisConfiguration":{...}}}
// with [MapSettings] MinMapWidth/MinMapHeight (default 0: no minimum), the
// [StreetDefaults] length texts and the map configuration
// (CSettingsMgr::BuildEditorMapSettings, or the installed builder):
//   {"geoCodeScheme": "Google" | "Bing" | "ESRI" | "",
//    "geoCodeKey": key (Google, Bing) | "geoCodeUrl": server address (ESRI, empty: public),
//    "mapSources": [{"name":"Google","key":k}, {"name":"Bing","key":k},
//                   {"name":"NearMap","key":k,"region":"au"|"us"}, {"name":"ESRI"},
//                   {"name":"ESRICustom","urls":[...],"maxZoom":18..24}]}
// holding only the sources that are on. Keys come through CSettingsMgr::GetCredential.
#include <functional>

#include "core/json_util.h"
#include "core/settings_mgr.h"

// Replaces the map configuration builder (tests, other editors); none installed:
// CSettingsMgr::BuildEditorMapSettings.
using EditorMapSettingsBuilder = std::function<void(CSettingsMgr&, JsonValue&, JsonAllocator&)>;
void SetEditorMapSettingsBuilder(EditorMapSettingsBuilder builder);
