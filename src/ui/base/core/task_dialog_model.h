#pragma once
// What a message box shows for a Windows MessageBox type: its common buttons in the
// order Windows lays them out, the default and Escape rules, its kind and main icon, and
// the answer given without a window.
#include <cstdint>
#include <vector>

namespace ui {

// Task-dialog common-button flags.
constexpr uint32_t kTdOk = 0x01, kTdYes = 0x02, kTdNo = 0x04, kTdCancel = 0x08, kTdRetry = 0x10, kTdClose = 0x20;
// Button ids.
constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7, kIdClose = 8,
              kIdTryAgain = 10, kIdContinue = 11;

enum class MessageKind { User, Information, Warning, Question, Error, Unspecified };
// Main icons as task dialogs number them.
constexpr int kIconWarning = -1, kIconError = -2, kIconInformation = -3, kIconShield = -4, kIconQuestion = -5;

// The common buttons of a type, first matching test wins (cancel-try-continue, retry-cancel,
// yes-no, yes-no-cancel, abort-retry-ignore, ok-cancel, ok).
uint32_t CommonButtonsOfType(uint32_t type);
// The button ids of common-button flags in layout order: OK, Yes, No, Retry, Cancel, Close.
std::vector<int> ButtonIdsOf(uint32_t commonButtons);
MessageKind KindOfType(uint32_t type);
int MainIconOf(MessageKind kind);

struct TaskDialogLayout {
    std::vector<int> buttons; // layout order
    int defaultButton = kIdOk; // the first button
    bool escapeCloses = false; // only when Cancel is offered; Escape answers IDCANCEL
    MessageKind kind = MessageKind::Unspecified;
    int icon = kIconWarning;
};
TaskDialogLayout LayoutOfType(uint32_t type);

// The plain box shown when no window can own a task dialog: the toolkit's box with up to
// three buttons in the roles OK, Yes, No and Cancel, relabelled where the type asks for
// others, each answering the button id the type's own box would.
struct PlainBoxRole {
    bool shown = false;
    int answer = 0;
    const wchar_t* label = nullptr; // null: the toolkit's own label
};
struct PlainBoxLayout {
    PlainBoxRole ok, yes, no, cancel;
    // The icon of the type's icon field (0x10, 0x20, 0x30, 0x40); Unspecified: none.
    MessageKind icon = MessageKind::Unspecified;
};
PlainBoxLayout PlainBoxOfType(uint32_t type);

// The answer of a box that is not shown: OK for MB_OK, No for yes/no questions, else Cancel.
int BatchAnswer(uint32_t type);

} // namespace ui
