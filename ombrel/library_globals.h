#pragma once
// The rendering library's own process state: its application name, product version
// text, its own string table (res/, compiled in) and the one lock every export holds.
#include <mutex>
#include <string>

namespace OmbrelGlobals {
// "KMWWeb".
const std::wstring& AppName();
// The product version text of the library ("ProductVersion" of its version block).
const std::wstring& ProductVersion();
// The product tag ("KMWWeb") and the version digits ("%d%d" of the major and minor
// product version numbers) that name the library in its results' locations.
const std::wstring& ProductTag();
const std::wstring& VersionDigits();
// Installs the library's string table, start-up settings and logger state in the
// library's own copy of the model (idempotent; the first export runs it).
void EnsureStarted();
// Held by every export for the length of its call.
std::mutex& CallLock();
// The text of a string id of the library's own table; empty when the table has none.
std::wstring BuiltInString(uint32_t id);
} // namespace OmbrelGlobals
