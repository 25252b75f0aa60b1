#include "shell/rtf_text.h"

#include <cstdint>

#include "platform/win32/unicode.h"

namespace {

bool IsLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Gives -1 for a character that is no hex digit, so that the caller can tell it from a valid 0.
int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Destinations whose content is never shown.
bool IsHiddenDestination(std::wstring_view word)
{
    // The comparison is case-sensitive and takes the whole word. The caller asks only about the
    // first control word of a group, so the same word later in a group hides nothing.
    static constexpr std::wstring_view kHidden[] = {
        L"fonttbl", L"colortbl", L"stylesheet", L"info", L"pict", L"header", L"footer", L"headerl",
        L"headerr", L"headerf", L"footerl", L"footerr", L"footerf", L"object", L"objdata", L"themedata",
        L"datastore", L"latentstyles", L"listtable", L"listoverridetable", L"rsidtbl", L"generator",
        L"xmlnstbl", L"mmathPr", L"colorschememapping", L"filetbl", L"revtbl", L"pgdsctbl", L"fldinst",
        L"bkmkstart", L"bkmkend", L"nonshppict", L"blipuid", L"pntext", L"listtext"};
    for (std::wstring_view h : kHidden)
        if (word == h)
            return true;
    return false;
}

struct GroupState {
    bool hidden = false;
    int skipAfterUnicode = 1; // \ucN
};

} // namespace

// A text shorter than five characters gives a shorter substr, which simply compares unequal;
// nothing throws, even for an empty text.
bool IsRtfText(std::wstring_view text)
{
    return text.substr(0, 5) == L"{\\rtf";
}

std::wstring RtfToPlainText(std::wstring_view rtf)
{
    if (!IsRtfText(rtf))
        return std::wstring(rtf);
    std::wstring out;
    // The bottom entry stands for the level outside all groups. Since the text begins with a
    // brace, a second entry is pushed at once, and the loop ends when only the bottom one is left,
    // so stack.back() is valid throughout.
    std::vector<GroupState> stack{GroupState{}};
    int pendingSkip = 0; // characters still to drop after a \u
    bool groupStart = false;
    size_t i = 0;
    auto emit = [&](wchar_t c) {
        // The skip is counted before visibility is looked at, and every emitted unit counts as
        // one, whether it came from a plain character, a \'xx byte or a word such as \tab.
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (!stack.back().hidden)
            out += c;
    };
    while (i < rtf.size()) {
        const wchar_t c = rtf[i];
        if (c == L'{') {
            stack.push_back(stack.back());
            pendingSkip = 0;
            groupStart = true;
            ++i;
            continue;
        }
        if (c == L'}') {
            stack.pop_back();
            if (stack.size() <= 1)
                break; // the document's group ends the text
            pendingSkip = 0;
            groupStart = false;
            ++i;
            continue;
        }
        // The flag is taken and cleared here, so it is true only for the first item after an
        // opening brace. Both \* and the hidden destinations depend on that position.
        const bool atGroupStart = groupStart;
        groupStart = false;
        if (c == L'\r' || c == L'\n') {
            ++i;
            continue;
        }
        if (c != L'\\') {
            emit(c);
            ++i;
            continue;
        }
        ++i;
        if (i >= rtf.size())
            break;
        const wchar_t s = rtf[i];
        if (!IsLetter(s)) {
            ++i;
            switch (s) {
            case L'\'': {
                int hi = i < rtf.size() ? HexValue(rtf[i]) : -1;
                int lo = i + 1 < rtf.size() ? HexValue(rtf[i + 1]) : -1;
                // For \'e9 the digits give 14 * 16 + 9 = 233, which Windows-1252 maps to U+00E9.
                // When either digit is missing or not hex, only the \' is dropped and what follows
                // is read as ordinary text.
                if (hi >= 0 && lo >= 0) {
                    i += 2;
                    const char byte = char(hi * 16 + lo);
                    const std::wstring w = Unicode::FromWindows1252(std::string_view(&byte, 1));
                    if (!w.empty())
                        emit(w[0]);
                }
                break;
            }
            case L'*':
                // Hides the rest of the group, including groups nested in it, because they copy
                // this state.
                if (atGroupStart)
                    stack.back().hidden = true;
                break;
            case L'~': emit(L'\u00A0'); break;
            case L'-': break;
            case L'_': emit(L'\u2011'); break;
            case L'\r':
            case L'\n': emit(L'\n'); break;
            default: emit(s); // \\, \{, \} and other symbols stand for themselves
            }
            continue;
        }
        size_t start = i;
        while (i < rtf.size() && IsLetter(rtf[i]) && i - start < 32)
            ++i;
        const std::wstring_view word = rtf.substr(start, i - start);
        bool hasParam = false;
        bool negative = false;
        int64_t param = 0;
        // A minus sign belongs to the control word only when a digit follows; otherwise it stays
        // in the input and is shown as text.
        if (i < rtf.size() && rtf[i] == L'-' && i + 1 < rtf.size() && IsDigit(rtf[i + 1])) {
            negative = true;
            ++i;
        }
        size_t digits = 0;
        while (i < rtf.size() && IsDigit(rtf[i])) {
            // Digits after the tenth are consumed but not added, so param stays within
            // 9,999,999,999 and cannot overflow its 64 bits.
            if (digits++ < 10)
                param = param * 10 + (rtf[i] - L'0');
            hasParam = true;
            ++i;
        }
        if (negative)
            param = -param;
        // One space ends the control word and is part of it; a second space is text.
        if (i < rtf.size() && rtf[i] == L' ')
            ++i;

        if (word == L"par" || word == L"line" || word == L"sect" || word == L"page")
            emit(L'\n');
        else if (word == L"tab")
            emit(L'\t');
        else if (word == L"emdash")
            emit(L'\u2014');
        else if (word == L"endash")
            emit(L'\u2013');
        else if (word == L"bullet")
            emit(L'\u2022');
        else if (word == L"lquote")
            emit(L'\u2018');
        else if (word == L"rquote")
            emit(L'\u2019');
        else if (word == L"ldblquote")
            emit(L'\u201C');
        else if (word == L"rdblquote")
            emit(L'\u201D');
        else if (word == L"uc" && hasParam)
            stack.back().skipAfterUnicode = int(param < 0 ? 0 : (param > 8 ? 8 : param));
        else if (word == L"u" && hasParam) {
            long v = long(param);
            if (v < 0)
                v += 65536;
            pendingSkip = 0;
            if (v > 0 && v < 0xD800)
                emit(wchar_t(v));
            else if (v >= 0xE000 && v <= 0xFFFD)
                emit(wchar_t(v));
            pendingSkip = stack.back().skipAfterUnicode;
        } else if (atGroupStart && IsHiddenDestination(word))
            stack.back().hidden = true;
    }
    return out;
}

std::vector<std::wstring> RichTextLines(std::wstring_view text)
{
    const std::wstring plain = RtfToPlainText(text);
    std::vector<std::wstring> lines;
    size_t at = 0;
    // The bound includes plain.size(), so an empty text gives one empty line and a text ending in
    // a line end gives a last empty line. "a\nb" gives "a" and "b", after which at is 4 and the
    // loop ends.
    while (at <= plain.size()) {
        size_t end = plain.find_first_of(L"\r\n", at);
        if (end == std::wstring::npos)
            end = plain.size();
        lines.push_back(plain.substr(at, end - at));
        // CR LF, LF and a lone CR each end a line.
        at = end + (plain.compare(end, 2, L"\r\n") == 0 ? 2 : 1);
    }
    return lines;
}
