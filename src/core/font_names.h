#pragma once
// The face names of the fonts installed on the system, as the font boxes list them.
#include <string>
#include <vector>

// Enumerated once per process (fontconfig), then the cached list: one entry per family,
// sorted without regard to case.
const std::vector<std::wstring>& GetInstalledFontNames();
// A fresh enumeration through the fontconfig configuration in force now.
std::vector<std::wstring> EnumerateInstalledFontNames();
