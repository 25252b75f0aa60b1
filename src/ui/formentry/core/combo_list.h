#pragma once
// The combo editor's list work: matching typed text, completing it, the short list, the
// rows of the drop-down and the arrow keys.
#include <string>
#include <string_view>
#include <vector>

#include "core/edit_table.h"

namespace ComboList {

// Display modes (what the edit and the list show) and completion modes.
inline constexpr int kShowCode = 1;
inline constexpr int kShowText = 2;
inline constexpr int kShowCodeText = 3;
inline constexpr int kShowTextCode = 4;

// A mode outside 0..4 counts 0.
int ClampMode(int mode);

// The first row whose code (modes 1, 3) or text (mode 2; mode 3 after the codes)
// matches text ignoring case: the whole string when length is -1, else the first
// length characters of both. -1 when none (always for modes 0 and 4); matched gets the
// code or text that matched.
int FindMatch(const kEditTable& list, std::wstring_view text, int length, int mode, std::wstring* matched = nullptr);

// The rows of full whose code is one of the comma-separated codes of shortList (trimmed,
// empty pieces dropped) or the current code, in full's order. Empty when shortList is.
kEditTable BuildShortList(const kEditTable& full, std::wstring_view shortList, std::wstring_view currentCode);

struct Completion {
    int row = -1;               // the completed row, -1 when none
    std::wstring code, text;    // what the editor receives
    std::wstring editText;      // the edit's text afterwards
    int selStart = 0, selEnd = 0;  // the selection afterwards (only when row >= 0)
};

// One change of the edit's text: typed is the text now, lastTyped the text after the
// previous step (updated). Completes forward typing, never deletion.
Completion CompleteTyping(const kEditTable& list, int mode, bool hasDropDown, const std::wstring& typed,
                          std::wstring& lastTyped);

// Limit to list: whether prospective text begins some entry.
bool IsTypable(const kEditTable& list, int mode, std::wstring_view prospective);

// The row the edit starts on: by code when code is set, else by text, exact; -1 none.
int FindCurrentRow(const kEditTable& list, std::wstring_view code, std::wstring_view text);
// What the edit shows for a row (-1: from code and text as given).
std::wstring ShownText(const kEditTable& list, int displayMode, int row, std::wstring_view code,
                       std::wstring_view text);

struct DropRows {
    int columns = 1;
    std::vector<std::wstring> first, second;
};
// The drop-down's rows in list order; the suggested row carries hint.
DropRows FillRows(const kEditTable& list, int displayMode, int suggestedRow, std::wstring_view hint);
// The first row whose shown column equals text exactly; -1 for an empty text or none.
int SelectText(const DropRows& rows, int displayMode, std::wstring_view text);

enum class ArrowResult { Nothing, Open, Move, ShowFullList };
// Up or Down in the combo: the result and the new current row.
ArrowResult Arrow(bool down, int count, bool dropDownOpen, bool shortListShown, int& current);

} // namespace ComboList
