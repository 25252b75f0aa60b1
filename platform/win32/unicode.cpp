/*
 * Converts between wide text with one element per code point and UTF-8, UTF-16 and Windows-1252
 * bytes. UTF-8 input is read by one decoder, which FromUtf8 uses as it is and FromUtf8Escaped
 * wraps to keep broken bytes; both UTF-16 readers share DecodeUtf16 and differ only in how they
 * fetch a unit. Escaped bytes sit in the low surrogate range, so ToUtf8 can recognise them and
 * write the original bytes again. The code relies on a wchar_t wide enough for values above
 * 0xFFFF.
 */
#include "platform/win32/unicode.h"

#include <cstdint>

namespace Unicode {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Bytes 0x80..0xFF that are no UTF-8 are kept as U+DC80..U+DCFF (lone low surrogates,
// which no valid text holds).
constexpr char32_t kEscapeBase = 0xDC00;


// Decodes one UTF-8 sequence at text[i], advancing i; malformed bytes give U+FFFD.
char32_t NextUtf8(std::string_view text, size_t& i)
{
    const auto b0 = uint8_t(text[i++]);
    if (b0 < 0x80)
        return b0;
    int extra;
    char32_t c;
    // The smallest value that needs this length. It exposes overlong forms: C0 AF decodes to 0x2F,
    // below 0x80, and is refused.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) { extra = 1; c = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; c = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; c = b0 & 0x07; min = 0x10000; }
    else return kReplacement;
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks the sequence is not consumed, so it starts the next one: E2 82
        // followed by "a" gives one replacement and then "a".
        if (i >= text.size() || (uint8_t(text[i]) & 0xC0) != 0x80)
            return kReplacement;
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (uint8_t(text[i++]) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return kReplacement;
    return c;
}

template <typename Units>
std::wstring DecodeUtf16(size_t count, Units unitAt)
{
    std::wstring out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t u = unitAt(i);
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The bound on
        // i keeps a high surrogate at the very end from reading past the input.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            char32_t lo = unitAt(i + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                out.push_back(wchar_t(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)));
                ++i;
                continue;
            }
        }
        // A surrogate that reaches this point has no partner.
        if (u >= 0xD800 && u <= 0xDFFF)
            u = kReplacement;
        out.push_back(wchar_t(u));
    }
    return out;
}

// Indexed by byte minus 0x80; 0xFFFD marks bytes without a character.
constexpr char16_t k1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

} // namespace

void AppendUtf8(std::string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Starts at 0x80 because smaller bytes are valid UTF-8 by themselves and need no escape.
bool IsEscapedByte(wchar_t c) { return c >= wchar_t(kEscapeBase + 0x80) && c <= wchar_t(kEscapeBase + 0xFF); }

std::string ToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        // Must come before AppendUtf8, which would turn these surrogates into U+FFFD and lose the
        // byte.
        if (IsEscapedByte(c))
            out.push_back(char(uint8_t(c - kEscapeBase)));
        else
            AppendUtf8(out, char32_t(c));
    }
    return out;
}

std::wstring FromUtf8Escaped(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t at = i;
        const char32_t c = NextUtf8(bytes, i);
        // U+FFFD may also stand in the input itself as EF BF BD. Comparing the bytes tells that
        // case from a decoding failure, so it is kept as a character and not escaped.
        if (c == kReplacement && !(i - at == 3 && bytes.compare(at, 3, "\xEF\xBF\xBD") == 0)) {
            // Each byte of the broken sequence on its own, so that ToUtf8 gives them back.
            for (size_t k = at; k < i; ++k) {
                const auto b = uint8_t(bytes[k]);
                if (b < 0x80) {
                    i = k;
                    break;
                }
                out.push_back(wchar_t(kEscapeBase + b));
            }
            continue;
        }
        out.push_back(wchar_t(c));
    }
    return out;
}

std::wstring FromUtf8(std::string_view utf8)
{
    std::wstring out;
    out.reserve(utf8.size());
    size_t i = 0;
    // Each call consumes at least one byte, so the loop ends even on broken input.
    while (i < utf8.size())
        out.push_back(wchar_t(NextUtf8(utf8, i)));
    return out;
}

std::u16string ToUtf16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = char32_t(wc);
        if (c > 0x10FFFF)
            c = kReplacement;
        if (c >= 0x10000) {
            // The reverse of the joining above: 0x1F600 leaves 0xF600, whose upper bits give D83D
            // and lower ten bits DE00.
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

std::wstring FromUtf16(std::u16string_view utf16)
{
    return DecodeUtf16(utf16.size(), [&](size_t i) { return char32_t(utf16[i]); });
}

std::string ToUtf16LEBytes(std::wstring_view text)
{
    const std::u16string units = ToUtf16(text);
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        // The low byte goes first whatever the byte order of the machine.
        out.push_back(char(u & 0xFF));
        out.push_back(char(u >> 8));
    }
    return out;
}

std::wstring FromUtf16LEBytes(std::string_view bytes)
{
    // An odd last byte is ignored: five bytes give two units. The casts to uint8_t keep bytes from
    // 0x80 up from being sign-extended.
    return DecodeUtf16(bytes.size() / 2, [&](size_t i) {
        return char32_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    });
}

std::wstring FromWindows1252(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = uint8_t(ch);
        // Only 0x80 to 0x9F differ from the Unicode values, so other bytes are taken over
        // directly.
        out.push_back(b >= 0x80 && b < 0xA0 ? wchar_t(k1252High[b - 0x80]) : wchar_t(b));
    }
    return out;
}

std::string ToWindows1252(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if ((c < 0x80) || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(char(c));
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (k1252High[k] == char16_t(c) && c != 0xFFFD) {
                mapped = char(0x80 + k);
                break;
            }
        out.push_back(mapped);
    }
    return out;
}

} // namespace Unicode
