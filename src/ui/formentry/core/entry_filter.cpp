/*
 * Decides which typed or pasted characters a text field takes and what the text becomes. The
 * functions keep no state: the caller passes mode, text and selection each time.
 */
#include "ui/formentry/core/entry_filter.h"

#include <algorithm>

namespace {

// Only ASCII counts, so accented letters and other scripts' digits are refused.
bool EntryIsAsciiDigit(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }
bool EntryIsAsciiLetter(wchar_t ch) { return (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z'); }

} // namespace

namespace EntryFilter {

bool IsAllowed(int mode, wchar_t ch)
{
    switch (mode) {
    case kNoLineBreak: return ch != L'\t' && ch != L'\n' && ch != L'\r';
    case kDigits: return EntryIsAsciiDigit(ch);
    case kLetters: return EntryIsAsciiLetter(ch);
    case kLettersDigits: return EntryIsAsciiLetter(ch) || EntryIsAsciiDigit(ch);
    case kNumber: return EntryIsAsciiDigit(ch) || ch == L',' || ch == L'.';
    case kReadOnly: return false;
    default: return true;
    }
}

bool IsTextAllowed(int mode, std::wstring_view text)
{
    // Needed for empty text, which would otherwise pass because it holds no refused character.
    if (mode == kReadOnly)
        return false;
    return std::all_of(text.begin(), text.end(), [mode](wchar_t c) { return IsAllowed(mode, c); });
}

wchar_t Capitalise(std::wstring_view text, int selStart, int selEnd, wchar_t ch)
{
    if (ch < L'a' || ch > L'z')
        return ch;
    const int n = int(text.size());
    const int lo = std::clamp(std::min(selStart, selEnd), 0, n);
    const int hi = std::clamp(std::max(selStart, selEnd), 0, n);
    // The test for empty text comes first and keeps text[n - 1] in range. With "ab " and the caret
    // at 3, c becomes C.
    const bool upper = n == 0 || (lo == 0 && hi == n) || (lo == n && text[n - 1] == L' ');
    return upper ? wchar_t(ch - L'a' + L'A') : ch;
}

std::wstring Prospective(std::wstring_view text, int selStart, int selEnd, wchar_t ch)
{
    // Reversed or outlying ends are put in order and clamped: 9 and -4 over "ab" select 0 to 2,
    // the whole text.
    const int n = int(text.size());
    const int lo = std::clamp(std::min(selStart, selEnd), 0, n);
    const int hi = std::clamp(std::max(selStart, selEnd), 0, n);
    std::wstring out(text.substr(0, size_t(lo)));
    out += ch;
    out += text.substr(size_t(hi));
    return out;
}

bool IsCutKey(bool ctrl, bool shift, int keyCode)
{
    return ctrl && !shift && (keyCode == 'X' || keyCode == 'x' || keyCode == 24);
}

} // namespace EntryFilter
