#pragma once
// Texts of the string table of the loaded resource library.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The text of string-table entry id; empty when there is none or no loader is installed.
std::wstring LoadResString(uint32_t id);

// Installs the function that answers LoadResString (the resource library's table; tests
// install a small table). An empty function removes it. Thread-safe.
void SetResStringLoader(std::function<std::wstring(uint32_t)> loader);

// [section] key of the localized-strings file of the user-interface locale (falling back
// to the English file), def when neither holds a value or no loader is installed. The
// globals manager installs the loader when it has found the locale's files.
std::wstring LoadLocalizedString(std::wstring_view section, std::wstring_view key, std::wstring_view def);
using LocalizedStringLoader =
    std::function<std::wstring(std::wstring_view section, std::wstring_view key, std::wstring_view def)>;
void SetLocalizedStringLoader(LocalizedStringLoader loader);
