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

// Every character of a password value hidden: the value after each keyword anywhere in
// the text (also inside another value), computed in linear time.
std::wstring Mask(std::wstring_view text, std::vector<std::wstring>* values)
{
    const size_t n = text.size();
    // From each position: the end of a run of separators (and whether it holds a quote),
    // the next unescaped quote, the next word end and the next option start.
    std::vector<size_t> sepEnd(n + 1), nextQuote(n + 1), nextWordEnd(n + 1), nextOption(n + 1);
    std::vector<char> sepQuoted(n + 1, 0);
    sepEnd[n] = nextQuote[n] = nextWordEnd[n] = nextOption[n] = n;
    for (size_t i = n; i-- > 0;) {
        if (size_t len = SeparatorAt(text, i)) {
            sepEnd[i] = sepEnd[std::min(n, i + len)];
            sepQuoted[i] = char(IsQuoteAt(text, i) || sepQuoted[std::min(n, i + len)]);
        } else {
            sepEnd[i] = i;
        }
        nextQuote[i] = IsQuoteAt(text, i) && (i == 0 || text[i - 1] != L'\\') ? i : nextQuote[i + 1];
        nextWordEnd[i] = WordEndsAt(text, i) ? i : nextWordEnd[i + 1];
        nextOption[i] = OptionStartsAt(text, i) ? i : nextOption[i + 1];
    }
    // Where trailing separators before position e begin.
    std::vector<size_t> trimBack(n + 1);
    for (size_t e = 0; e <= n; ++e) {
        trimBack[e] = e;
        if (e >= 1 && (text[e - 1] == L' ' || text[e - 1] == L'\t' || text[e - 1] == L'"'))
            trimBack[e] = trimBack[e - 1];
        else if (e >= 3 && (StartsWithNoCase(text, e - 3, L"%20") || StartsWithNoCase(text, e - 3, L"%22")))
            trimBack[e] = trimBack[e - 3];
    }
    std::vector<int> cover(n + 1, 0);  // +1 where a hidden range starts, -1 where it ends
    for (size_t pos = 0; pos < n; ++pos) {
        const size_t keyEnd = PasswordKeywordEnd(text, pos);
        if (keyEnd == std::wstring_view::npos || keyEnd >= n)
            continue;
        const size_t valueStart = sepEnd[keyEnd];
        if (valueStart == keyEnd) // no separator: not the option ("passwords", "password/")
            continue;
        size_t valueEnd;
        if (sepQuoted[keyEnd]) {
            // A quoted value runs to its closing quote, whatever it holds ("ab --x").
            valueEnd = nextQuote[valueStart];
        } else {
            // The first word is the value even when it looks like an option ("--x");
            // further words run to the next option or the end of the text.
            valueEnd = nextOption[nextWordEnd[valueStart]];
        }
        // Separators before the end stay visible.
        const size_t trimmed = std::max(trimBack[valueEnd], valueStart);
        if (trimmed > valueStart) {
            ++cover[valueStart];
            --cover[trimmed];
            if (values && values->size() < 256)
                values->emplace_back(text.substr(valueStart, std::min<size_t>(trimmed - valueStart, 4096)));
        }
    }
    std::wstring out;
    out.reserve(n);
    int depth = 0;
    for (size_t i = 0; i < n; ++i) {
        const int before = depth;
        depth += cover[i];
        if (before == 0 && depth > 0)
            out += L"********";
        if (depth == 0)
            out += text[i];
    }
    return out;
}

} // namespace

std::wstring MaskPassword(std::wstring_view text) { return Mask(text, nullptr); }

std::vector<std::wstring> PasswordValues(std::wstring_view text)
{
    std::vector<std::wstring> raw;
    Mask(text, &raw);
    // The parser drops quotes and splits at blanks: each of those forms may be echoed.
    std::vector<std::wstring> values;
    for (const auto& v : raw) {
        values.push_back(v);
        std::wstring unquoted = ReplaceAll(ReplaceAll(v, L"%22", L""), L"\"", L"");
        unquoted = ReplaceAll(std::move(unquoted), L"%20", L" ");
        values.push_back(unquoted);
        size_t pos = 0;
        while (pos < unquoted.size()) {
            const size_t blank = unquoted.find_first_of(L" \t", pos);
            const size_t end = blank == std::wstring::npos ? unquoted.size() : blank;
            if (end > pos)
                values.push_back(unquoted.substr(pos, end - pos));
            pos = end + 1;
        }
    }
    std::sort(values.begin(), values.end(),
              [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

std::wstring MaskSecrets(std::wstring_view text, const std::vector<std::wstring>& secrets)
{
    std::wstring out = MaskPassword(text);
    std::vector<std::wstring_view> longestFirst(secrets.begin(), secrets.end());
    std::sort(longestFirst.begin(), longestFirst.end(),
              [](std::wstring_view a, std::wstring_view b) { return a.size() > b.size(); });
    for (const auto& secret : longestFirst) {
        // A value of one or two characters would blot out ordinary words of the message.
        if (secret.size() < 3)
            continue;
        for (size_t at = out.find(secret); at != std::wstring::npos; at = out.find(secret, at + 8))
            out.replace(at, secret.size(), L"********");
    }
    return out;
}

} // namespace CmdLineUtil
