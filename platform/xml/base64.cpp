/*
 * Turns bytes into Base64 text and back. The public functions are thin: the encoders share
 * EncodeInto, which differs between them only in the string type and in whether line breaks are
 * added, and both Decode overloads share DecodeInto, which reads narrow or wide characters through
 * one lookup table built at compile time. Decoding clears the output first and leaves it empty
 * whenever it returns false.
 */
#include "platform/xml/base64.h"

namespace Base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for alphabet characters, 64 for '=', 65 for skipped white space, 66 for bad.
struct DecodeTable {
    uint8_t v[256];
    constexpr DecodeTable() : v()
    {
        // The order matters: every entry starts as bad, then the alphabet, '=' and the blanks
        // overwrite their own.
        for (int i = 0; i < 256; ++i)
            v[i] = 66;
        for (int i = 0; i < 64; ++i)
            v[uint8_t(kAlphabet[i])] = uint8_t(i);
        v[uint8_t('=')] = 64;
        v[uint8_t('\r')] = v[uint8_t('\n')] = v[uint8_t(' ')] = v[uint8_t('\t')] = 65;
    }
};
constexpr DecodeTable kDecode;

template <class Out>
void EncodeInto(const uint8_t* data, size_t size, bool lines, Out& out)
{
    size_t chars = (size + 2) / 3 * 4;
    // Room for one break in front, one per full line and one at the end: 48 bytes give 64
    // characters and (1 + 2) * 2 = 6 more.
    out.reserve(chars + (lines ? (chars / 64 + 2) * 2 : 0));
    if (lines) {
        out.push_back('\r');
        out.push_back('\n');
    }
    size_t lineLen = 0;
    auto put = [&](char c) {
        out.push_back(typename Out::value_type(c));
        // A full line gets its break at once, so lineLen is 0 afterwards and the end adds no
        // second one.
        if (lines && ++lineLen == 64) {
            out.push_back('\r');
            out.push_back('\n');
            lineLen = 0;
        }
    };
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        uint32_t n = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        put(kAlphabet[(n >> 18) & 63]);
        put(kAlphabet[(n >> 12) & 63]);
        put(kAlphabet[(n >> 6) & 63]);
        put(kAlphabet[n & 63]);
    }
    size_t rest = size - i;
    if (rest) {
        uint32_t n = uint32_t(data[i]) << 16;
        if (rest == 2)
            n |= uint32_t(data[i + 1]) << 8;
        put(kAlphabet[(n >> 18) & 63]);
        put(kAlphabet[(n >> 12) & 63]);
        put(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        put('=');
        if (lines && lineLen != 0) {
            out.push_back('\r');
            out.push_back('\n');
        }
    }
}

template <class Ch>
bool DecodeInto(std::basic_string_view<Ch> text, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int have = 0;    // characters in the current group
    int padding = 0; // '=' seen
    for (Ch ch : text) {
        auto u = static_cast<std::make_unsigned_t<Ch>>(ch);
        // The table has 256 entries, so a wider character must be refused before it is used as an
        // index.
        if (u > 255)
            return out.clear(), false;
        uint8_t v = kDecode.v[u];
        if (v == 65)
            continue;
        if (v == 66)
            return out.clear(), false;
        if (v == 64) {
            // Padding completes a group of 2 or 3 characters.
            if (have + padding < 2)
                return out.clear(), false;
            ++padding;
            if (have + padding > 4)
                return out.clear(), false;
            continue;
        }
        if (padding)
            return out.clear(), false; // data after padding
        acc = (acc << 6) | v;
        if (++have == 4) {
            out.push_back(uint8_t(acc >> 16));
            out.push_back(uint8_t(acc >> 8));
            out.push_back(uint8_t(acc));
            acc = 0;
            have = 0;
        }
    }
    // "QQ=" has 2 + 1 and is refused; "QQ" without any padding passes.
    if (padding && have + padding != 4)
        return out.clear(), false;
    if (have == 1)
        return out.clear(), false;
    if (have == 2) {
        // Two characters carry 12 bits, of which the low 4 are dropped: "QQ" is 16 and 16, so acc
        // is 1040 and 1040 >> 4 is 65.
        out.push_back(uint8_t(acc >> 4));
    } else if (have == 3) {
        out.push_back(uint8_t(acc >> 10));
        out.push_back(uint8_t(acc >> 2));
    }
    return true;
}

} // namespace

std::string Encode(const uint8_t* data, size_t size)
{
    std::string s;
    EncodeInto(data, size, false, s);
    return s;
}

std::string EncodeLines(const uint8_t* data, size_t size)
{
    std::string s;
    EncodeInto(data, size, true, s);
    return s;
}

std::wstring EncodeLinesW(const uint8_t* data, size_t size)
{
    std::wstring s;
    EncodeInto(data, size, true, s);
    return s;
}

bool Decode(std::string_view text, std::vector<uint8_t>& out) { return DecodeInto(text, out); }
bool Decode(std::wstring_view text, std::vector<uint8_t>& out) { return DecodeInto(text, out); }

} // namespace Base64
