#pragma once
// Diagram helpers of the core (namespace DiagramUtil); the document-level ones live
// with the documents.
#include <string>
#include <string_view>

class CSettingsMgr;

namespace DiagramUtil {

// "Form" for scene type 1, "Person" 2, "Incident" 3, "Circuit" 4, "Vehicle" 5, else
// "Unspecified".
std::wstring GetSymbolKindName(int sceneType);

// The Windows locale id of a locale name such as en-US (ignoring case); 0 when unknown.
int GetWindowsLocaleId(std::wstring_view localeName);
// Whether native digits are chosen for the user's locale: [Locale]
// LocaleDigitSubstitution<decimal locale id> is not 0 (default 0); true for id 0.
bool GetDigitSubstitution(CSettingsMgr& settings);
// Mode 1 chooses native digits for the user's locale, mode 2 ends that; nothing for
// the locale id 1033 or another mode.
void SetDigitSubstitution(CSettingsMgr& settings, int mode);

} // namespace DiagramUtil
