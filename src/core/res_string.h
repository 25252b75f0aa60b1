#pragma once
// Texts of the string table of the loaded resource library.
#include <cstdint>
#include <functional>
#include <string>

// The text of string-table entry id; empty when there is none or no loader is installed.
std::wstring LoadResString(uint32_t id);

// Installs the function that answers LoadResString (the resource library's table; tests
// install a small table). An empty function removes it. Thread-safe.
void SetResStringLoader(std::function<std::wstring(uint32_t)> loader);
