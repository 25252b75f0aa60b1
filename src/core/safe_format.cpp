/*
 * Checks a number format from outside the program before snprintf gets to see it. Find scans the
 * whole text and accepts it only with exactly one numeric conversion; Apply then hands that
 * conversion alone to snprintf and copies the literal text around it by itself. RowNumber stands
 * apart: it replaces "#" signs and uses no printf formatting.
 */
#include "core/safe_format.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace SafeFormat {
namespace {

struct Conversion {
    Kind kind = Kind::Invalid;
    size_t start = 0;  // of the "%"
    size_t end = 0;    // after the conversion letter
};

Conversion Find(std::wstring_view f)
{
    Conversion found;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == 0)
            return {};
        if (f[i] != L'%')
            continue;
        // The pair is stepped over as a whole, so its second "%" cannot start a conversion: "%%d"
        // is the literal text "%d".
        if (i + 1 < f.size() && f[i + 1] == L'%') {
            ++i;
            continue;
        }
        if (found.kind != Kind::Invalid)
            return {};  // a second conversion
        size_t j = i + 1;
        while (j < f.size() && (f[j] == L'-' || f[j] == L'+' || f[j] == L' ' || f[j] == L'0' || f[j] == L'#'))
            ++j;
        auto number = [&](size_t& k) {
            int v = 0;
            size_t begin = k;
            while (k < f.size() && f[k] >= L'0' && f[k] <= L'9') {
                v = v * 10 + int(f[k] - L'0');
                // Tested after each digit, so v never gets beyond 5129 and cannot overflow however
                // many digits follow. No digits at all also pass, since width and precision are
                // optional.
                if (v > kMaxField)
                    return false;
                ++k;
            }
            (void)begin;
            return true;
        };
        if (!number(j))
            return {};
        if (j < f.size() && f[j] == L'.') {
            ++j;
            if (!number(j))
                return {};
        }
        if (j >= f.size())
            return {};
        // The letter must come right after the flags, width and precision, so "*", "$" and length
        // modifiers such as "l" end up in the default case.
        switch (f[j]) {
        case L'd': case L'i': case L'u': case L'x': case L'X':
            found.kind = Kind::Integer;
            break;
        case L'f': case L'F': case L'e': case L'E': case L'g': case L'G':
            found.kind = Kind::Real;
            break;
        default:
            return {};
        }
        found.start = i;
        found.end = j + 1;
        // Goes on after the letter, because the rest of the text must still be searched for a
        // second conversion.
        i = j;
    }
    return found;
}

locale_t CLocale()
{
    // Made once, on first use, and kept for the life of the process.
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// Literal text with "%%" written as "%".
void AppendLiteral(std::wstring& out, std::wstring_view text)
{
    // Writes the first "%" of a pair and skips the second; a format accepted by Find has no single
    // "%" outside its conversion.
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L'%')
            ++i;
    }
}

// T must be the type that the conversion letter reads, since snprintf cannot check its variable
// arguments: int or unsigned for Integer, double for Real. The result is built in a local string
// and moved to out at the end, so a refusal leaves out as it was.
template <class T>
bool Apply(std::wstring_view format, Kind want, T value, std::wstring& out)
{
    Conversion c = Find(format);
    if (c.kind != want)
        return false;
    std::string conversion;
    for (size_t i = c.start; i < c.end; ++i)
        conversion += char(format[i]);
    char buf[kMaxField * 2 + 400];
    // uselocale changes the calling thread only, so other threads keep their decimal sign; the old
    // locale is put back right after the call.
    locale_t old = uselocale(CLocale());
    // snprintf returns the length of the full text without the terminator, even when the buffer
    // was too short to hold it.
    int n = std::snprintf(buf, sizeof buf, conversion.c_str(), value);
    uselocale(old);
    if (n < 0 || size_t(n) >= sizeof buf) {
        // %f of a huge double: too long for the buffer
        std::string big(size_t(n > 0 ? n : 0) + 1, '\0');
        if (n < 0)
            return false;
        old = uselocale(CLocale());
        std::snprintf(big.data(), big.size(), conversion.c_str(), value);
        uselocale(old);
        big.resize(size_t(n));
        std::wstring r;
        AppendLiteral(r, format.substr(0, c.start));
        r.append(big.begin(), big.end());
        AppendLiteral(r, format.substr(c.end));
        out = std::move(r);
        return true;
    }
    std::wstring r;
    AppendLiteral(r, format.substr(0, c.start));
    r.append(buf, buf + n);
    AppendLiteral(r, format.substr(c.end));
    out = std::move(r);
    return true;
}

} // namespace

Kind Classify(std::wstring_view format)
{
    return Find(format).kind;
}

bool FormatInt(std::wstring_view format, int32_t value, std::wstring& out)
{
    Conversion c = Find(format);
    if (c.kind != Kind::Integer)
        return false;
    wchar_t letter = format[c.end - 1];
    // These letters read an unsigned argument, so a negative value shows its 32-bit pattern: -1
    // with "%x" gives "ffffffff".
    if (letter == L'u' || letter == L'x' || letter == L'X')
        return Apply(format, Kind::Integer, static_cast<unsigned>(static_cast<uint32_t>(value)), out);
    return Apply(format, Kind::Integer, static_cast<int>(value), out);
}

bool FormatReal(std::wstring_view format, double value, std::wstring& out)
{
    return Apply(format, Kind::Real, value, out);
}

std::wstring RowNumber(std::wstring_view tmpl, int32_t first, int32_t second)
{
    std::wstring t(tmpl);
    if (t.find(L'#') == std::wstring::npos)
        t += L" #";
    std::wstring out;
    int used = 0;
    for (wchar_t ch : t) {
        // From the third "#" on, the sign is copied like other text.
        if (ch == L'#' && used < 2) {
            out += std::to_wstring(used == 0 ? first : second);
            ++used;
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace SafeFormat
