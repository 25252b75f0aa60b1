#include "core/text_util.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <fstream>
#include <random>
#include <stdexcept>

#include "core/ctype_locale.h"
#include "core/element_path.h"

namespace GlobalUtil {
namespace {

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
    wchar_t conv = 0;
};

std::wstring Widen(const char* s)
{
    std::wstring out;
    for (; *s; ++s)
        out.push_back(static_cast<unsigned char>(*s));
    return out;
}

// Builds a narrow printf spec for the numeric conversions.
std::string NarrowSpec(const Spec& sp, const char* length, char conv)
{
    std::string f = "%";
    if (sp.left) f += '-';
    if (sp.plus) f += '+';
    if (sp.space) f += ' ';
    if (sp.alt) f += '#';
    if (sp.zero) f += '0';
    if (sp.width >= 0) f += std::to_string(sp.width);
    if (sp.precision >= 0) f += "." + std::to_string(sp.precision);
    f += length;
    f += conv;
    return f;
}

template <typename T>
std::wstring PrintfNumber(const std::string& f, T value)
{
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, f.c_str(), value);
    if (n < 0)
        return {};
    if (size_t(n) < sizeof buf)
        return Widen(buf);
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), f.c_str(), value);
    big.resize(size_t(n));
    return Widen(big.c_str());
}

std::wstring Pad(std::wstring text, const Spec& sp)
{
    if (sp.width > 0 && text.size() < size_t(sp.width)) {
        const size_t fill = size_t(sp.width) - text.size();
        if (sp.left)
            text.append(fill, L' ');
        else
            text.insert(0, fill, L' ');
    }
    return text;
}

unsigned long long AsUnsigned(const FormatArg& a)
{
    if (a.kind == FormatArg::Kind::UInt || a.kind == FormatArg::Kind::Ptr)
        return a.u;
    if (a.kind == FormatArg::Kind::Double)
        return static_cast<unsigned long long>(static_cast<long long>(a.d));
    // Two's complement in the argument's own width.
    const auto v = static_cast<unsigned long long>(a.i);
    switch (a.size) {
    case 1: return v & 0xFFu;
    case 2: return v & 0xFFFFu;
    case 4: return v & 0xFFFFFFFFu;
    default: return v;
    }
}

long long AsSigned(const FormatArg& a)
{
    switch (a.kind) {
    case FormatArg::Kind::UInt:
    case FormatArg::Kind::Ptr: return static_cast<long long>(a.u);
    case FormatArg::Kind::Double: return static_cast<long long>(a.d);
    default: return a.i;
    }
}

double AsDouble(const FormatArg& a)
{
    switch (a.kind) {
    case FormatArg::Kind::Double: return a.d;
    case FormatArg::Kind::UInt:
    case FormatArg::Kind::Ptr: return static_cast<double>(a.u);
    case FormatArg::Kind::Int:
    case FormatArg::Kind::Char: return static_cast<double>(a.i);
    default: return 0.0;
    }
}

std::wstring AsString(const FormatArg& a)
{
    switch (a.kind) {
    case FormatArg::Kind::WStr: return a.null ? std::wstring(L"(null)") : std::wstring(a.ws);
    case FormatArg::Kind::Str: return a.null ? std::wstring(L"(null)") : FromUtf8(a.s);
    case FormatArg::Kind::Char: return std::wstring(1, wchar_t(a.i));
    case FormatArg::Kind::Int: return std::to_wstring(a.i);
    case FormatArg::Kind::UInt: return std::to_wstring(a.u);
    case FormatArg::Kind::Double: return PrintfNumber("%g", a.d);
    case FormatArg::Kind::Ptr: return PrintfNumber("%016llX", a.u);
    }
    return {};
}

std::wstring FormatOne(const Spec& sp, const FormatArg& a)
{
    switch (sp.conv) {
    case L's':
    case L'S':
    case L'Z': {
        std::wstring text = AsString(a);
        if (sp.precision >= 0 && text.size() > size_t(sp.precision))
            text.resize(size_t(sp.precision));
        return Pad(std::move(text), sp);
    }
    case L'c':
    case L'C': {
        wchar_t c = 0;
        if (a.kind == FormatArg::Kind::WStr)
            c = a.ws.empty() ? 0 : a.ws[0];
        else if (a.kind == FormatArg::Kind::Str)
            c = a.s.empty() ? 0 : wchar_t(static_cast<unsigned char>(a.s[0]));
        else
            c = wchar_t(AsSigned(a));
        return Pad(c ? std::wstring(1, c) : std::wstring(), sp);
    }
    case L'd':
    case L'i':
        if (a.kind == FormatArg::Kind::WStr || a.kind == FormatArg::Kind::Str)
            return Pad(AsString(a), sp);
        if (a.kind == FormatArg::Kind::UInt)
            return PrintfNumber(NarrowSpec(sp, "ll", 'u'), a.u);
        return PrintfNumber(NarrowSpec(sp, "ll", 'd'), AsSigned(a));
    case L'u':
    case L'o':
    case L'x':
    case L'X':
        if (a.kind == FormatArg::Kind::WStr || a.kind == FormatArg::Kind::Str)
            return Pad(AsString(a), sp);
        return PrintfNumber(NarrowSpec(sp, "ll", char(sp.conv)), AsUnsigned(a));
    case L'e':
    case L'E':
    case L'f':
    case L'F':
    case L'g':
    case L'G':
    case L'a':
    case L'A':
        if (a.kind == FormatArg::Kind::WStr || a.kind == FormatArg::Kind::Str)
            return Pad(AsString(a), sp);
        return PrintfNumber(NarrowSpec(sp, "", char(sp.conv)), AsDouble(a));
    case L'p': {
        Spec p = sp;
        p.precision = -1;
        return Pad(PrintfNumber("%016llX", AsUnsigned(a)), p);
    }
    default:
        return {};
    }
}

bool IsConversion(wchar_t c)
{
    return std::wstring_view(L"diuoxXcCsSZeEfFgGaAp").find(c) != std::wstring_view::npos;
}

// Letters outside ASCII fold too, whatever locale the process runs in.
wchar_t UpperChar(wchar_t c) { return wchar_t(::towupper_l(wint_t(c), FixedCtypeLocale())); }
wchar_t LowerChar(wchar_t c) { return wchar_t(::towlower_l(wint_t(c), FixedCtypeLocale())); }

} // namespace

bool IsValidUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto b = uint8_t(s[i]);
        size_t extra;
        if (b < 0x80)
            extra = 0;
        else if (b >= 0xC2 && b < 0xE0)
            extra = 1;
        else if ((b & 0xF0) == 0xE0)
            extra = 2;
        else if (b >= 0xF0 && b < 0xF5)
            extra = 3;
        else
            return false;
        if (i + extra >= s.size() && extra > 0)
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80)
                return false;
        if (extra == 2) {
            const auto b1 = uint8_t(s[i + 1]);
            if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0))
                return false;
        } else if (extra == 3) {
            const auto b1 = uint8_t(s[i + 1]);
            if ((b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

std::wstring FormatTextArgs(std::wstring_view fmt, const FormatArg* args, size_t count)
{
    std::wstring out;
    out.reserve(fmt.size() + 16 * count);
    size_t next = 0;
    auto takeInt = [&](int& value) {
        if (next < count) {
            value = int(AsSigned(args[next++]));
        } else {
            value = 0;
        }
    };
    size_t i = 0;
    while (i < fmt.size()) {
        const wchar_t c = fmt[i];
        if (c != L'%') {
            out.push_back(c);
            ++i;
            continue;
        }
        const size_t start = i++;
        if (i < fmt.size() && fmt[i] == L'%') {
            out.push_back(L'%');
            ++i;
            continue;
        }
        Spec sp;
        for (; i < fmt.size(); ++i) {
            const wchar_t f = fmt[i];
            if (f == L'-') sp.left = true;
            else if (f == L'+') sp.plus = true;
            else if (f == L' ') sp.space = true;
            else if (f == L'#') sp.alt = true;
            else if (f == L'0') sp.zero = true;
            else break;
        }
        if (i < fmt.size() && fmt[i] == L'*') {
            takeInt(sp.width);
            if (sp.width < 0) {
                sp.left = true;
                sp.width = -sp.width;
            }
            ++i;
        } else {
            while (i < fmt.size() && fmt[i] >= L'0' && fmt[i] <= L'9') {
                sp.width = std::max(sp.width, 0) * 10 + (fmt[i] - L'0');
                sp.width = std::min(sp.width, 4096);
                ++i;
            }
        }
        if (i < fmt.size() && fmt[i] == L'.') {
            ++i;
            sp.precision = 0;
            if (i < fmt.size() && fmt[i] == L'*') {
                takeInt(sp.precision);
                if (sp.precision < 0)
                    sp.precision = -1;
                ++i;
            } else {
                while (i < fmt.size() && fmt[i] >= L'0' && fmt[i] <= L'9') {
                    sp.precision = std::min(sp.precision * 10 + (fmt[i] - L'0'), 4096);
                    ++i;
                }
            }
        }
        // Length modifiers: accepted and ignored.
        while (i < fmt.size()) {
            const wchar_t m = fmt[i];
            if (m == L'h' || m == L'l' || m == L'L' || m == L'j' || m == L'z' || m == L't' || m == L'w' || m == L'q') {
                ++i;
            } else if (m == L'I') {
                ++i;
                if (fmt.substr(i, 2) == L"64" || fmt.substr(i, 2) == L"32")
                    i += 2;
            } else {
                break;
            }
        }
        if (i >= fmt.size() || !IsConversion(fmt[i])) {
            // Not a conversion: keep the text as it stands.
            out.append(fmt.substr(start, i - start));
            continue;
        }
        sp.conv = fmt[i++];
        if (next < count)
            out += FormatOne(sp, args[next++]);
    }
    return out;
}

namespace {

template <typename Getter>
std::wstring ReplaceNumbered(std::wstring_view text, size_t argCount, Getter get)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'%' && i + 1 < text.size() && text[i + 1] >= L'1' && text[i + 1] <= L'9'
            && (i + 2 >= text.size() || text[i + 2] < L'0' || text[i + 2] > L'9')) {
            const size_t n = size_t(text[i + 1] - L'0');
            if (n <= argCount) {
                out += get(n - 1);
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

} // namespace

std::wstring FormatPlaceholders(std::wstring_view text, std::initializer_list<std::wstring_view> args)
{
    return ReplaceNumbered(text, args.size(), [&](size_t k) { return std::wstring(*(args.begin() + k)); });
}

std::wstring FormatPlaceholders(std::wstring_view text, const std::vector<std::wstring>& args)
{
    return ReplaceNumbered(text, args.size(), [&](size_t k) { return args[k]; });
}

bool ReplacePlaceholder(std::wstring& text, int n, std::wstring_view value)
{
    if (n < 1 || n > 9)
        return false;
    const wchar_t digit = wchar_t(L'0' + n);
    bool found = false;
    std::wstring out;
    out.reserve(text.size() + value.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == digit
            && (i + 2 >= text.size() || text[i + 2] < L'0' || text[i + 2] > L'9')) {
            out += value;
            ++i;
            found = true;
        } else {
            out.push_back(text[i]);
        }
    }
    if (found)
        text = std::move(out);
    return found;
}

std::wstring IntToString(long long value) { return std::to_wstring(value); }

// ---- text helpers ------------------------------------------------------------

bool ContainsText(std::wstring_view text, std::wstring_view find, bool caseSensitive)
{
    if (text.empty() || find.empty())
        return false;
    if (caseSensitive)
        return text.find(find) != std::wstring_view::npos;
    return ToUpper(text).find(ToUpper(find)) != std::wstring::npos;
}

std::wstring RemoveChar(std::wstring_view text, wchar_t ch)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text)
        if (c != ch)
            out.push_back(c);
    return out;
}

std::wstring KeepChars(std::wstring_view text, std::wstring_view set)
{
    std::wstring out;
    for (wchar_t c : text)
        if (set.find(c) != std::wstring_view::npos)
            out.push_back(c);
    return out;
}

std::wstring TrimLeft(std::wstring_view text, std::wstring_view chars)
{
    const size_t b = text.find_first_not_of(chars);
    return b == std::wstring_view::npos ? std::wstring() : std::wstring(text.substr(b));
}

std::wstring TrimRight(std::wstring_view text, std::wstring_view chars)
{
    const size_t e = text.find_last_not_of(chars);
    return e == std::wstring_view::npos ? std::wstring() : std::wstring(text.substr(0, e + 1));
}

std::wstring Trim(std::wstring_view text, std::wstring_view chars)
{
    const size_t b = text.find_first_not_of(chars);
    if (b == std::wstring_view::npos)
        return {};
    const size_t e = text.find_last_not_of(chars);
    return std::wstring(text.substr(b, e - b + 1));
}

std::wstring ToUpper(std::wstring_view text)
{
    std::wstring out(text);
    for (auto& c : out)
        c = UpperChar(c);
    return out;
}

std::wstring ToLower(std::wstring_view text)
{
    std::wstring out(text);
    for (auto& c : out)
        c = LowerChar(c);
    return out;
}

int CompareNoCase(std::wstring_view a, std::wstring_view b)
{
    const size_t n = std::min(a.size(), b.size());
    auto lowerAscii = [](wchar_t c) { return c >= L'a' && c <= L'z'; };
    for (size_t i = 0; i < n; ++i) {
        // Equal characters fold alike, and lower-case ASCII letters fold to themselves:
        // only other pairs ask the locale.
        if (a[i] == b[i])
            continue;
        if (lowerAscii(a[i]) && lowerAscii(b[i]))
            return a[i] < b[i] ? -1 : 1;
        const wchar_t x = LowerChar(a[i]);
        const wchar_t y = LowerChar(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::wstring_view text, std::wstring_view suffix)
{
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

size_t FindNoCase(std::wstring_view text, std::wstring_view find, size_t from)
{
    if (find.empty())
        return from <= text.size() ? from : std::wstring_view::npos;
    for (size_t i = from; i + find.size() <= text.size(); ++i)
        if (EqualsNoCase(text.substr(i, find.size()), find))
            return i;
    return std::wstring_view::npos;
}

std::wstring ReplaceAll(std::wstring_view text, std::wstring_view from, std::wstring_view to)
{
    if (from.empty())
        return std::wstring(text);
    std::wstring out;
    size_t pos = 0;
    for (;;) {
        const size_t hit = text.find(from, pos);
        if (hit == std::wstring_view::npos)
            break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

void Tokenize(std::wstring_view text, std::vector<std::wstring>& out, std::wstring_view delimiters)
{
    out.clear();
    size_t pos = 0;
    while (pos <= text.size()) {
        // One delimiter (the common case) is searched for directly rather than per character.
        size_t end = delimiters.size() == 1 ? text.find(delimiters[0], pos) : text.find_first_of(delimiters, pos);
        if (end == std::wstring_view::npos)
            end = text.size();
        if (end > pos)
            out.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
}

std::vector<std::wstring> TokenizeToVector(std::wstring_view text, std::wstring_view delimiters)
{
    std::vector<std::wstring> out;
    Tokenize(text, out, delimiters);
    return out;
}

int CompareWords(std::wstring_view candidate, std::wstring_view search)
{
    if (candidate == search)
        return 0;
    auto words = [](std::wstring_view text) {
        std::vector<std::wstring> parts = TokenizeToVector(text, L" _,/.&|");
        std::vector<std::wstring> out;
        for (auto& p : parts) {
            std::wstring t = Trim(p);
            if (!t.empty())
                out.push_back(std::move(t));
        }
        return out;
    };
    const std::vector<std::wstring> cand = words(candidate);
    const std::vector<std::wstring> find = words(search);
    if (cand.empty() || find.empty())
        return kNoMatch;
    const bool single = cand.size() == 1;
    int result = kNoMatch;
    for (const auto& w : find) {
        int level = kNoMatch;
        for (size_t k = 0; k < cand.size(); ++k) {
            const std::wstring& c = cand[k];
            int kindLevel = -1;  // 0 equal, 1 begins, 2 contains
            if (c == w)
                kindLevel = 0;
            else if (c.compare(0, w.size(), w) == 0)
                kindLevel = 1;
            else if (c.find(w, 1) != std::wstring::npos)
                kindLevel = 2;
            if (kindLevel < 0)
                continue;
            if (single)
                level = kindLevel * 3;
            else
                level = kindLevel * 3 + (k == 0 ? 1 : 2);
            break;
        }
        if (level == kNoMatch)
            continue;
        if (single)
            result = std::min(result, level);
        else
            result = level;
    }
    return result;
}

std::wstring MakeXmlElementName(std::wstring_view text)
{
    std::wstring t(text);
    for (;;) {
        const size_t close = t.find(L']');
        if (close == std::wstring::npos)
            break;
        const size_t open = t.rfind(L'[', close);
        if (open == std::wstring::npos || t.find(L'[') > close)
            break;
        t.erase(t.find(L'['), close - t.find(L'[') + 1);
    }
    std::wstring out;
    for (wchar_t c : t)
        if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_')
            out.push_back(c);
    if (!out.empty() && out[0] >= L'0' && out[0] <= L'9')
        out.insert(out.begin(), L'_');
    return out;
}

bool RemoveDotAndDash(std::wstring_view text)
{
    std::wstring t(text);
    if (const size_t p = t.find(L'.'); p != std::wstring::npos)
        t.erase(p, 1);
    if (const size_t p = t.find(L'-'); p != std::wstring::npos)
        t.erase(p, 1);
    t = Trim(t, L",");
    return std::all_of(t.begin(), t.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

std::wstring GetDelimitedValue(std::wstring_view text, std::wstring_view key, std::wstring_view def)
{
    const std::wstring pattern = std::wstring(key) + L"=";
    const size_t hit = text.find(pattern);
    if (key.empty() || hit == std::wstring_view::npos)
        return std::wstring(def);
    const size_t start = hit + pattern.size();
    size_t end = text.find_first_of(L";\r\n", start);
    if (end == std::wstring_view::npos)
        end = text.size();
    return std::wstring(text.substr(start, end - start));
}

// ---- identifiers, time, user and locale ------------------------------------

std::wstring NewGuidString()
{
    try {
        // One source per thread: opening one per GUID cost more than the GUID.
        thread_local std::random_device rd;
        uint8_t b[16];
        for (int k = 0; k < 16; k += 4) {
            const uint32_t r = rd();
            b[k] = uint8_t(r);
            b[k + 1] = uint8_t(r >> 8);
            b[k + 2] = uint8_t(r >> 16);
            b[k + 3] = uint8_t(r >> 24);
        }
        b[6] = uint8_t((b[6] & 0x0F) | 0x40);  // version 4
        b[8] = uint8_t((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
        char text[40];
        std::snprintf(text, sizeof text,
                      "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                      b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                      b[14], b[15]);
        return Widen(text);
    } catch (...) {
        return {};
    }
}

bool IsGuidString(std::wstring_view text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < 36; ++i) {
        const wchar_t c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != L'-')
                return false;
        } else if (!std::iswxdigit(wint_t(c)) || c > 0x7F) {
            return false;
        }
    }
    return true;
}

std::wstring GetUtcTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (now == std::time_t(-1) || !gmtime_r(&now, &utc))
        throw std::runtime_error("could not convert calendar time to UTC time");
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return Widen(text);
}

namespace {

// "en_US.UTF-8@euro" gives "en-US"; "C", "POSIX" and "" give "".
std::wstring LocaleFromPosix(std::string_view name)
{
    const size_t cut = name.find_first_of(".@");
    if (cut != std::string_view::npos)
        name = name.substr(0, cut);
    if (name.empty() || name == "C" || name == "POSIX")
        return {};
    std::wstring out;
    for (char c : name)
        out.push_back(c == '_' ? L'-' : wchar_t(static_cast<unsigned char>(c)));
    return out;
}

std::string EnvText(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

std::wstring GetUserLocaleName()
{
    for (const char* var : {"LC_ALL", "LANG"}) {
        const std::string v = EnvText(var);
        if (!v.empty())
            return LocaleFromPosix(v);
    }
    return {};
}

std::wstring GetSystemLocaleName()
{
    for (const char* file : {"/etc/default/locale", "/etc/locale.conf"}) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("LANG=", 0) == 0) {
                std::string v = line.substr(5);
                v.erase(std::remove(v.begin(), v.end(), '"'), v.end());
                std::wstring name = LocaleFromPosix(v);
                if (name.size() > 85)
                    name.resize(85);
                if (!name.empty())
                    return name;
            }
        }
    }
    return GetUserLocaleName();
}

std::wstring GetUserLanguageCode()
{
    const std::wstring name = GetUserLocaleName();
    return name.substr(0, name.find(L'-'));
}

std::wstring GetUserCountryCode() { return GetLocaleRegionPart(GetUserLocaleName()); }

std::wstring GetLocaleRegionPart(std::wstring_view localeName)
{
    const size_t dash = localeName.find(L'-');
    return dash == std::wstring_view::npos ? std::wstring() : std::wstring(localeName.substr(dash + 1));
}

std::wstring GetUserNameEx()
{
    struct passwd pwd {};
    struct passwd* result = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &pwd, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name)
        return FromUtf8(result->pw_name);
    return FromUtf8(EnvText("USER"));
}

bool IsIEProtectedMode() { return false; }

} // namespace GlobalUtil

std::wstring GetLastErrorText()
{
    const int code = errno;
    char buf[256];
    const char* text = strerror_r(code, buf, sizeof buf);
    return GlobalUtil::FromUtf8(text ? text : "");
}

std::wstring ToOneBasedElementPath(const std::wstring& path)
{
    if (path.find(L'[') == std::wstring::npos)
        return path;
    std::wstring out;
    size_t start = 0;
    bool first = true;
    while (true) {
        size_t next = path.find(L'[', start);
        std::wstring piece = path.substr(start, next == std::wstring::npos ? std::wstring::npos : next - start);
        if (first) {
            out = piece;
            first = false;
        } else {
            size_t close = piece.find(L']');
            if (close != std::wstring::npos) {
                long long n = 0;
                for (size_t i = 0; i < close && piece[i] >= L'0' && piece[i] <= L'9' && n < 1000000000; ++i)
                    n = n * 10 + (piece[i] - L'0');
                out += L"[" + GlobalUtil::IntToString(n + 1) + L"]" + piece.substr(close + 1);
            }
        }
        if (next == std::wstring::npos)
            break;
        start = next + 1;
    }
    return out;
}
