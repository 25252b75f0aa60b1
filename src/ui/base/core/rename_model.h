#pragma once
// What the rename dialog's OK does with the typed name: accept it, suggest a cleaned
// copy, or refuse it.
#include <string>

namespace ui {

struct RenameCheck {
    enum Verdict { Accept, Suggest, Refuse } verdict = Refuse;
    std::wstring candidate; // the cleaned name (Accept: the name as typed)
};

// Drops "=;~" and line breaks, then cleans the rest as a file name (forbidden characters,
// surrounding blanks, reserved device names).
RenameCheck CheckRename(const std::wstring& typed);

// The suggestion question's text with %1 replaced by the candidate.
std::wstring RenameSuggestionText(const std::wstring& format, const std::wstring& candidate);

constexpr unsigned kRenameSuggestStringId = 105;
constexpr unsigned kRenameInvalidStringId = 5499;

} // namespace ui

namespace ui {
// The tooltip of a command string ("description\ncaption"): the part after the first
// line break, else the whole text; at most 79 characters (the notification's buffer).
std::wstring ToolTipTextOf(const std::wstring& commandString);
} // namespace ui
