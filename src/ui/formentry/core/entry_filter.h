#pragma once
// What the in-place text editors let through: the characters-allowed modes, capitalised
// words and the keys that cut.
#include <string>
#include <string_view>

namespace EntryFilter {

// Characters-allowed modes of a text item.
inline constexpr int kAnyChar = 0;
inline constexpr int kNoLineBreak = 1;
inline constexpr int kDigits = 2;
inline constexpr int kLetters = 3;
inline constexpr int kLettersDigits = 4;
inline constexpr int kNumber = 5;
inline constexpr int kReadOnly = 6;

// Whether a typed character is let through in the mode; a mode outside 0..6 counts 0.
bool IsAllowed(int mode, wchar_t ch);
// Whether a pasted text is let through: every character allowed, and the mode not 6.
bool IsTextAllowed(int mode, std::wstring_view text);

// Text case 3: the character to insert when ch is typed over the selection [selStart,
// selEnd) of text. Upper case when the text is empty, the selection covers it all, or
// the caret is at the end after a blank; only a to z change.
wchar_t Capitalise(std::wstring_view text, int selStart, int selEnd, wchar_t ch);

// Text after typing ch over the selection (what limit-to-list checks).
std::wstring Prospective(std::wstring_view text, int selStart, int selEnd, wchar_t ch);

// Only Ctrl+X cuts (never a plain letter key).
bool IsCutKey(bool ctrl, bool shift, int keyCode);

} // namespace EntryFilter
