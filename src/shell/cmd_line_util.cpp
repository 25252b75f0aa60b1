#include "shell/cmd_line_util.h"

#include <algorithm>
#include <cwctype>

namespace CmdLineUtil {

namespace {

bool IsSplitSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f';
}

bool StartsWithNoCase(std::wstring_view text, size_t pos, std::wstring_view part)
{
    if (pos + part.size() > text.size())
        return false;
    for (size_t i = 0; i < part.size(); ++i)
        if (std::towlower(text[pos + i]) != std::towlower(part[i]))
            return false;
    return true;
}

std::wstring ReplaceAll(std::wstring text, std::wstring_view from, std::wstring_view to)
{
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::wstring::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

void TrimBlanks(std::wstring& s)
{
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b]))
        ++b;
    size_t e = s.size();
    while (e > b && IsBlank(s[e - 1]))
        --e;
    s = s.substr(b, e - b);
}

// Length of a separator token at pos (blank, tab, '=', '"', %20, %3D, %22), 0 if none.
size_t SeparatorAt(std::wstring_view text, size_t pos)
{
    if (pos >= text.size())
        return 0;
    wchar_t c = text[pos];
    if (c == L' ' || c == L'\t' || c == L'=' || c == L'"')
        return 1;
    if (StartsWithNoCase(text, pos, L"%20") || StartsWithNoCase(text, pos, L"%3D") ||
        StartsWithNoCase(text, pos, L"%22"))
        return 3;
    return 0;
}

// True when an option ("--") starts at pos after a word boundary.
bool OptionStartsAt(std::wstring_view text, size_t pos)
{
    if (text.compare(pos, 2, L"--") != 0 || pos == 0)
        return false;
    wchar_t before = text[pos - 1];
    if (before == L' ' || before == L'\t' || before == L'"')
        return true;
    return pos >= 3 && (StartsWithNoCase(text, pos - 3, L"%20") || StartsWithNoCase(text, pos - 3, L"%22"));
}

// End of a password keyword at pos, or npos when none starts there.
size_t PasswordKeywordEnd(std::wstring_view text, size_t pos)
{
    static constexpr std::wstring_view kWord = L"password";
    if (StartsWithNoCase(text, pos, kWord))
        return pos + kWord.size();
    if (text.compare(pos, 2, L"--") == 0) {
        size_t n = 0;
        while (pos + 2 + n < text.size() && std::iswalpha(text[pos + 2 + n]))
            ++n;
        if (n >= 2 && n <= kWord.size() && StartsWithNoCase(kWord, 0, text.substr(pos + 2, n)))
            return pos + 2 + n;
    }
    return std::wstring_view::npos;
}

} // namespace

std::vector<std::string> SplitWinCmdLine(std::string_view cmdLine)
{
    std::vector<std::string> words;
    std::string current;
    bool inWord = false;
    bool quoted = false;
    size_t backslashes = 0;
    for (char c : cmdLine) {
        if (c == '\\') {
            ++backslashes;
            inWord = true;
            continue;
        }
        if (c == '"') {
            current.append(backslashes / 2, '\\');
            if (backslashes % 2 == 1)
                current += '"';
            else
                quoted = !quoted;
            backslashes = 0;
            inWord = true;
            continue;
        }
        current.append(backslashes, '\\');
        backslashes = 0;
        if (IsSplitSpace(c) && !quoted) {
            if (inWord)
                words.push_back(std::move(current));
            current.clear();
            inWord = false;
            continue;
        }
        current += c;
        inWord = true;
    }
    current.append(backslashes, '\\');
    if (inWord)
        words.push_back(std::move(current));
    return words;
}

std::wstring JoinWinCmdLine(const std::vector<std::wstring>& words)
{
    std::wstring out;
    for (const auto& w : words) {
        if (!out.empty())
            out += L' ';
        bool needQuotes = w.empty() || w.find_first_of(L" \t\n\r\v\f\"") != std::wstring::npos;
        if (!needQuotes) {
            out += w;
            continue;
        }
        out += L'"';
        size_t backslashes = 0;
        for (wchar_t c : w) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            if (c == L'"') {
                out.append(backslashes * 2 + 1, L'\\');
                out += L'"';
            } else {
                out.append(backslashes, L'\\');
                out += c;
            }
            backslashes = 0;
        }
        out.append(backslashes * 2, L'\\');
        out += L'"';
    }
    return out;
}

const std::vector<std::wstring>& UrlSchemes()
{
    static const std::vector<std::wstring> schemes = {
        L"dossekdesktop://", L"brisko://", L"zwp://",     L"kelmund://",
        L"tesly://",         L"vistrel://", L"qorvane://"};
    return schemes;
}

std::wstring FindUrlScheme(std::wstring_view text)
{
    for (const auto& s : UrlSchemes())
        if (text.find(s) != std::wstring_view::npos)
            return s;
    return {};
}

CleansedUrl CleanseUrlText(std::wstring_view afterScheme)
{
    CleansedUrl r;
    std::wstring text(afterScheme);
    size_t dashes = text.find(L"--");
    if (dashes != std::wstring::npos)
        text.erase(0, dashes);
    size_t blank = text.find(L' ');
    if (blank != std::wstring::npos)
        r.firstWord = text.substr(0, blank + 1);
    text = ReplaceAll(std::move(text), L"%20", L" ");
    text = ReplaceAll(std::move(text), L"%22", L"\"");
    text = ReplaceAll(std::move(text), L"\"\"", L"");
    TrimBlanks(text);
    size_t b = text.find_first_not_of(L'"');
    text.erase(0, b == std::wstring::npos ? text.size() : b);
    size_t e = text.find_last_not_of(L'"');
    text.erase(e == std::wstring::npos ? 0 : e + 1);
    TrimBlanks(text);
    if (!text.empty() && text.back() != L'"')
        text += L'"';
    r.text = std::move(text);
    return r;
}

namespace {

bool IsQuoteAt(std::wstring_view text, size_t pos)
{
    return pos < text.size() && (text[pos] == L'"' || StartsWithNoCase(text, pos, L"%22"));
}

// End of a word at pos: a blank, a tab, "%20" or a quote.
bool WordEndsAt(std::wstring_view text, size_t pos)
{
    if (pos >= text.size())
        return true;
    return text[pos] == L' ' || text[pos] == L'\t' || StartsWithNoCase(text, pos, L"%20") || IsQuoteAt(text, pos);
}

std::wstring Mask(std::wstring_view text, std::vector<std::wstring>* values)
{
    std::wstring out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t keyEnd = PasswordKeywordEnd(text, pos);
        if (keyEnd == std::wstring_view::npos) {
            out += text[pos++];
            continue;
        }
        size_t valueStart = keyEnd;
        bool quoted = false;
        while (size_t n = SeparatorAt(text, valueStart)) {
            quoted = quoted || IsQuoteAt(text, valueStart);
            valueStart += n;
        }
        if (valueStart == keyEnd) { // no separator: not the option ("passwords", "password/")
            out.append(text.substr(pos, keyEnd - pos));
            pos = keyEnd;
            continue;
        }
        size_t valueEnd = valueStart;
        if (quoted) {
            // A quoted value runs to its closing quote, whatever it holds ("ab --x").
            while (valueEnd < text.size() && !(IsQuoteAt(text, valueEnd) && text[valueEnd - 1] != L'\\'))
                ++valueEnd;
        } else {
            // The first word is the value even when it looks like an option ("--x"); further
            // words run to the next option or the end of the text.
            while (!WordEndsAt(text, valueEnd))
                ++valueEnd;
            while (valueEnd < text.size() && !OptionStartsAt(text, valueEnd))
                ++valueEnd;
        }
        // Separators before the end stay visible.
        size_t trimmed = valueEnd;
        for (;;) {
            if (trimmed > valueStart && (text[trimmed - 1] == L' ' || text[trimmed - 1] == L'\t' ||
                                         text[trimmed - 1] == L'"'))
                --trimmed;
            else if (trimmed >= valueStart + 3 && (StartsWithNoCase(text, trimmed - 3, L"%20") ||
                                                   StartsWithNoCase(text, trimmed - 3, L"%22")))
                trimmed -= 3;
            else
                break;
        }
        out.append(text.substr(pos, valueStart - pos));
        if (trimmed > valueStart) {
            out += L"********";
            if (values)
                values->emplace_back(text.substr(valueStart, trimmed - valueStart));
        }
        out.append(text.substr(trimmed, valueEnd - trimmed));
        pos = valueEnd;
    }
    return out;
}

} // namespace

std::wstring MaskPassword(std::wstring_view text) { return Mask(text, nullptr); }

std::vector<std::wstring> PasswordValues(std::wstring_view text)
{
    std::vector<std::wstring> values;
    Mask(text, &values);
    return values;
}

std::wstring MaskSecrets(std::wstring_view text, const std::vector<std::wstring>& secrets)
{
    std::wstring out = MaskPassword(text);
    for (const auto& secret : secrets) {
        if (secret.empty())
            continue;
        for (size_t at = out.find(secret); at != std::wstring::npos; at = out.find(secret, at + 8))
            out.replace(at, secret.size(), L"********");
    }
    return out;
}

} // namespace CmdLineUtil
