#pragma once
// A filesystem path as the wide text the program's calls take.
#include <filesystem>
#include <string>

#include "platform/win32/unicode.h"

inline std::wstring W(const std::filesystem::path& p) { return Unicode::FromUtf8(p.string()); }
