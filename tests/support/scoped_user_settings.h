#pragma once
// A fresh user settings store installed as the drawing scale's environment for one test,
// removed again at the end.
#include "core/settings_mgr.h"
#include "shapes/dgm_scale.h"

struct ScopedUserSettings {
    CSettingsMgr store;
    ScopedUserSettings()
    {
        DgmScaleEnvironment env;
        env.userSettings = &store;
        DgmScale::SetEnvironment(env);
    }
    ~ScopedUserSettings() { DgmScale::SetEnvironment({}); }
    ScopedUserSettings(const ScopedUserSettings&) = delete;
    ScopedUserSettings& operator=(const ScopedUserSettings&) = delete;
};
