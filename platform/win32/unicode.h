#pragma once
// Conversions between model text (std::wstring, one element per character), UTF-8,
// UTF-16 and Windows-1252. Invalid input is replaced by U+FFFD, never rejected.
#include <string>
#include <string_view>

namespace Unicode {

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view utf8);
std::u16string ToUtf16(std::wstring_view text);
std::wstring FromUtf16(std::u16string_view utf16);
// Little-endian UTF-16 bytes without a byte-order mark.
std::string ToUtf16LEBytes(std::wstring_view text);
std::wstring FromUtf16LEBytes(std::string_view bytes);
std::wstring FromWindows1252(std::string_view bytes);
// Characters outside Windows-1252 become '?'.
std::string ToWindows1252(std::wstring_view text);

} // namespace Unicode
