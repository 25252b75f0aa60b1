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
// [StreetDefaults] length texts and the map configuration of the installed builder.
#include <functional>

#include "core/json_util.h"
#include "core/settings_mgr.h"

// Fills "gisConfiguration" from the map settings; installed by the option pages' layer
// (the map configuration is built there). Without one the object stays empty.
using EditorMapSettingsBuilder = std::function<void(CSettingsMgr&, JsonValue&, JsonAllocator&)>;
void SetEditorMapSettingsBuilder(EditorMapSettingsBuilder builder);
