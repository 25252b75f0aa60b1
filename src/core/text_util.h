#pragma once
// String helpers of the program (namespace GlobalUtil), the Windows-style text
// formatter and "%1".."%9" placeholder replacement.
//
// Formatting: FormatText(L"%s has %d items (%.1f%%)", name, count, pct).
// Format strings follow the Windows wide printf: %s and %ls are wide strings, %S and
// %hs narrow ones; any string argument (std::wstring, const wchar_t*, std::string as
// UTF-8, ...) prints under any of them. Conversions d i u o x X c e E f F g G a A p %
// with flags "-+ #0", width and precision (also "*"). Length modifiers (h hh l ll L
// I I32 I64 j z t w) are accepted and ignored: the argument's own type decides, so
// %x of a negative int prints its 32-bit two's complement. A missing argument prints
// nothing; a number under %s prints as "%d"/"%g" would.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/win32/unicode.h"

namespace GlobalUtil {

// UTF conversions, re-exported for callers of this header.
using Unicode::FromUtf16;
using Unicode::FromUtf16LEBytes;
using Unicode::FromUtf8;
using Unicode::FromWindows1252;
using Unicode::ToUtf16;
using Unicode::ToUtf16LEBytes;
using Unicode::ToUtf8;
using Unicode::ToWindows1252;

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// ---- formatting --------------------------------------------------------------

// One argument of FormatText, captured by value or by view (views live only for the
// duration of the FormatText call).
struct FormatArg {
    enum class Kind : uint8_t { Int, UInt, Double, WStr, Str, Char, Ptr };
    Kind kind = Kind::Int;
    uint8_t size = 0;          // byte size of the original integer type
    long long i = 0;           // Int, Char (code point)
    unsigned long long u = 0;  // UInt, Ptr
    double d = 0;
    std::wstring_view ws;
    std::string_view s;
    bool null = false;         // a null string pointer

    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, wchar_t>
                 && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>)
    FormatArg(T v)
        : size(uint8_t(sizeof(T)))
    {
        if constexpr (std::is_signed_v<T> || std::is_same_v<T, bool>) {
            kind = Kind::Int;
            i = static_cast<long long>(v);
        } else {
            kind = Kind::UInt;
            u = static_cast<unsigned long long>(v);
        }
    }
    template <typename T>
        requires std::is_enum_v<T>
    FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    template <typename T>
        requires std::is_floating_point_v<T>
    FormatArg(T v) : kind(Kind::Double), d(static_cast<double>(v)) {}
    FormatArg(char c) : kind(Kind::Char), size(1), i(static_cast<unsigned char>(c)) {}
    FormatArg(wchar_t c) : kind(Kind::Char), size(sizeof(wchar_t)), i(static_cast<long long>(c)) {}
    FormatArg(char16_t c) : kind(Kind::Char), size(2), i(c) {}
    FormatArg(const std::wstring& v) : kind(Kind::WStr), ws(v) {}
    FormatArg(std::wstring_view v) : kind(Kind::WStr), ws(v) {}
    FormatArg(const wchar_t* v) : kind(Kind::WStr), ws(v ? std::wstring_view(v) : std::wstring_view()), null(v == nullptr) {}
    FormatArg(wchar_t* v) : FormatArg(static_cast<const wchar_t*>(v)) {}
    FormatArg(const std::string& v) : kind(Kind::Str), s(v) {}
    FormatArg(std::string_view v) : kind(Kind::Str), s(v) {}
    FormatArg(const char* v) : kind(Kind::Str), s(v ? std::string_view(v) : std::string_view()), null(v == nullptr) {}
    FormatArg(char* v) : FormatArg(static_cast<const char*>(v)) {}
    FormatArg(const void* p) : kind(Kind::Ptr), u(reinterpret_cast<uintptr_t>(p)) {}
    FormatArg(std::nullptr_t) : kind(Kind::Ptr) {}
};

std::wstring FormatTextArgs(std::wstring_view fmt, const FormatArg* args, size_t count);

template <typename... Args>
std::wstring FormatText(std::wstring_view fmt, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return FormatTextArgs(fmt, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return FormatTextArgs(fmt, list, sizeof...(Args));
    }
}

// Replaces every "%n" (n = 1..9, not followed by another digit) with args[n-1] in one
// left-to-right pass; inserted text is not scanned again. Placeholders without an
// argument stay as they are.
std::wstring FormatPlaceholders(std::wstring_view text, std::initializer_list<std::wstring_view> args);
std::wstring FormatPlaceholders(std::wstring_view text, const std::vector<std::wstring>& args);
// Replaces every "%n" of text with value; returns whether one was found.
bool ReplacePlaceholder(std::wstring& text, int n, std::wstring_view value);

// "%d" text of a number.
std::wstring IntToString(long long value);

// ---- text helpers ------------------------------------------------------------

// True when find occurs in text (both upper-cased first when caseSensitive is false);
// false when either is empty.
bool ContainsText(std::wstring_view text, std::wstring_view find, bool caseSensitive);
std::wstring RemoveChar(std::wstring_view text, wchar_t ch);
// A copy holding only the characters of text that occur in set, in their order.
std::wstring KeepChars(std::wstring_view text, std::wstring_view set);

inline constexpr std::wstring_view kBlanks = L" \t\r\n";
std::wstring TrimLeft(std::wstring_view text, std::wstring_view chars = kBlanks);
std::wstring TrimRight(std::wstring_view text, std::wstring_view chars = kBlanks);
std::wstring Trim(std::wstring_view text, std::wstring_view chars = kBlanks);

std::wstring ToUpper(std::wstring_view text);
std::wstring ToLower(std::wstring_view text);
// Case-insensitive comparison (<0, 0, >0) and equality.
int CompareNoCase(std::wstring_view a, std::wstring_view b);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix);
bool EndsWithNoCase(std::wstring_view text, std::wstring_view suffix);
// Position of find in text ignoring case, npos when absent.
size_t FindNoCase(std::wstring_view text, std::wstring_view find, size_t from = 0);
std::wstring ReplaceAll(std::wstring_view text, std::wstring_view from, std::wstring_view to);

// Clears out and appends the parts of text between any of the delimiter characters,
// leaving out empty parts.
void Tokenize(std::wstring_view text, std::vector<std::wstring>& out, std::wstring_view delimiters);
std::vector<std::wstring> TokenizeToVector(std::wstring_view text, std::wstring_view delimiters);

// Match level of a search text against a candidate: 0 equal, 1..8 by word position
// and kind (equal, begins, contains), kNoMatch when nothing matches.
inline constexpr int kNoMatch = 2147483647;
int CompareWords(std::wstring_view candidate, std::wstring_view search);

// XML element name made from a text: bracketed parts dropped, only A-Z a-z 0-9 - _
// kept, "_" before a leading digit. May be empty.
std::wstring MakeXmlElementName(std::wstring_view text);

// True when text, after its first "." and its first "-" are removed and commas are
// trimmed from both ends, holds only decimal digits (an empty remainder too).
bool RemoveDotAndDash(std::wstring_view text);

// Text after the first "=" following key up to ";", CR or LF; def when key is absent.
std::wstring GetDelimitedValue(std::wstring_view text, std::wstring_view key, std::wstring_view def);

// ---- identifiers, time, user and locale ------------------------------------

// New random GUID, 36 upper-case characters in 8-4-4-4-12 groups; empty on failure.
std::wstring NewGuidString();
// True when text is a GUID in its 36-character form without braces.
bool IsGuidString(std::wstring_view text);

// Current UTC time "YYYY-MM-DD HH:MM:SS"; throws std::runtime_error
// "could not convert calendar time to UTC time" when the conversion fails.
std::wstring GetUtcTimeText();

// User locale from LC_ALL, else LANG ("en_US.UTF-8" gives "en-US"); empty for C/POSIX
// or none.
std::wstring GetUserLocaleName();
// System locale: LANG of /etc/default/locale or /etc/locale.conf, else the user's.
std::wstring GetSystemLocaleName();
// ISO 639 language / ISO 3166 country code of the user locale, empty when unknown.
std::wstring GetUserLanguageCode();
std::wstring GetUserCountryCode();
// Text after the "-" of a locale name ("US" for "en-US"); empty without one.
std::wstring GetLocaleRegionPart(std::wstring_view localeName);
// Login name of the current user; empty when unknown.
std::wstring GetUserNameEx();
// Browser protected mode does not exist here: always false.
bool IsIEProtectedMode();

} // namespace GlobalUtil

// The system's text for the calling thread's last error (errno).
std::wstring GetLastErrorText();
