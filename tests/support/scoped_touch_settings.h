#pragma once
// A user settings store of the test's own installed as the drawing scale's environment,
// the one before put back at the end, and the decided touch-screen state dropped then.
#include "core/settings_mgr.h"
#include "shapes/dgm_scale.h"
#include "shapes/handles.h"

struct ScopedTouchSettings {
    CSettingsMgr store;
    DgmScaleEnvironment saved = DgmScale::Environment();
    ScopedTouchSettings()
    {
        DgmScaleEnvironment env = saved;
        env.userSettings = &store;
        DgmScale::SetEnvironment(env);
    }
    ~ScopedTouchSettings()
    {
        DgmScale::SetEnvironment(saved);
        ResetTouchScreen();
    }
    ScopedTouchSettings(const ScopedTouchSettings&) = delete;
    ScopedTouchSettings& operator=(const ScopedTouchSettings&) = delete;

    // Touch mode switched on by the override setting and decided afresh.
    void ForceTouch()
    {
        store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", 1);
        ResetTouchScreen();
    }
};
