#pragma once
// Conversions between model text (std::wstring, one element per character), UTF-8,
// UTF-16 and Windows-1252. Invalid input is replaced by U+FFFD, never rejected, except
// by FromUtf8Escaped, which keeps undecodable bytes for ToUtf8 to give back.
#include <string>
#include <string_view>

namespace Unicode {

// U+DC80..U+DCFF (escaped bytes of FromUtf8Escaped) become the bytes 0x80..0xFF.
std::string ToUtf8(std::wstring_view text);
// One code point as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t c);
std::wstring FromUtf8(std::string_view utf8);
// For native byte strings (arguments, file names): valid UTF-8 is decoded; every other
// byte b becomes U+DC00 + b, so that ToUtf8 gives back the same bytes.
std::wstring FromUtf8Escaped(std::string_view bytes);
// c is such an escaped byte.
bool IsEscapedByte(wchar_t c);
std::u16string ToUtf16(std::wstring_view text);
std::wstring FromUtf16(std::u16string_view utf16);
// Little-endian UTF-16 bytes without a byte-order mark.
std::string ToUtf16LEBytes(std::wstring_view text);
std::wstring FromUtf16LEBytes(std::string_view bytes);
std::wstring FromWindows1252(std::string_view bytes);
// Characters outside Windows-1252 become '?'.
std::string ToWindows1252(std::wstring_view text);

} // namespace Unicode
