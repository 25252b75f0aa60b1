/*
 * Translates scene types and locale names through fixed tables, and keeps the choice of native
 * digits per locale in the settings. The digit getter and setter both derive the id from the
 * user's current locale and build the same key from it, so each locale keeps its own choice.
 */
#include "core/diagram_util.h"

#include <utility>

#include "core/settings_mgr.h"
#include "core/text_util.h"

namespace DiagramUtil {

std::wstring GetSymbolKindName(int sceneType)
{
    switch (sceneType) {
    case 1: return L"Form";
    case 2: return L"Person";
    case 3: return L"Incident";
    case 4: return L"Circuit";
    case 5: return L"Vehicle";
    default: return L"Unspecified";
    }
}

int GetWindowsLocaleId(std::wstring_view localeName)
{
    static const std::pair<const wchar_t*, int> kIds[] = {
        {L"ar-EG", 3073}, {L"ar-SA", 1025}, {L"de-DE", 1031}, {L"en-AU", 3081}, {L"en-CA", 4105},
        {L"en-GB", 2057}, {L"en-US", 1033}, {L"es-ES", 3082}, {L"es-MX", 2058}, {L"fr-CA", 3084},
        {L"fr-FR", 1036}, {L"it-IT", 1040}, {L"ja-JP", 1041}, {L"nl-NL", 1043}, {L"pt-BR", 1046},
        {L"zh-CN", 2052},
    };
    for (const auto& [name, id] : kIds)
        if (GlobalUtil::EqualsNoCase(localeName, name))
            return id;
    return 0;
}

namespace {

// For de-DE, id 1031, the key is "LocaleDigitSubstitution1031".
std::wstring DigitSubstitutionKey(int localeId) { return L"LocaleDigitSubstitution" + std::to_wstring(localeId); }

} // namespace

bool GetDigitSubstitution(CSettingsMgr& settings)
{
    const int id = GetWindowsLocaleId(GlobalUtil::GetUserLocaleName());
    // Id 0 answers true before the settings are read.
    return id == 0 || settings.GetProfileIntW(L"Locale", DigitSubstitutionKey(id), 0) != 0;
}

void SetDigitSubstitution(CSettingsMgr& settings, int mode)
{
    const int id = GetWindowsLocaleId(GlobalUtil::GetUserLocaleName());
    if (id == 1033 || (mode != 1 && mode != 2))
        return;
    // Mode 2 stores an explicit 0 and leaves the key in place.
    settings.WriteProfileInt(L"Locale", DigitSubstitutionKey(id), mode == 1 ? 1 : 0);
}

} // namespace DiagramUtil
