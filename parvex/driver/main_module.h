#pragma once
// Text and path helpers of the generator's start-up module.
#include <string>
#include <string_view>

class PrivateProfileSnapshot;

namespace parvex {

// The path up to and including its last "\", else its last "/", else empty.
std::wstring FolderOfPath(std::wstring_view path);
// The file name without its last extension.
std::wstring BaseNameOfPath(std::wstring_view path);
// Every occurrence of find replaced, left to right; inserted text is not searched again.
// An empty find returns the text unchanged.
std::wstring ReplaceAll(std::wstring_view text, std::wstring_view find, std::wstring_view replacement);
// A key of an INI file with the private-profile rules; values cut at 32767 characters.
std::wstring ReadIniValue(std::wstring_view section, std::wstring_view key, std::wstring_view def,
                          const std::wstring& file);

} // namespace parvex
