#pragma once
// Message boxes of an interactive run: a task dialog built in code (main icon, bold
// instruction, content, an expander, footer, buttons in Windows order), or the plain
// toolkit box when there is no window to own it.
#include <cstdint>
#include <functional>
#include <string>

#include <wx/dialog.h>

#include "ui/base/core/task_dialog_model.h"

class wxCollapsiblePane;

namespace ui {

struct TaskDialogSpec {
    std::wstring content, mainInstruction, expandedInformation;
    std::wstring expandedControlText, collapsedControlText;
    std::wstring windowTitle, footer;
    uint32_t type = 0;
    void* owner = nullptr; // a wxWindow, or null for the main frame
    bool rightToLeft = false;
};

class CTaskDialog : public wxDialog {
public:
    CTaskDialog(wxWindow* owner, const TaskDialogSpec& spec);
    // The chosen button: IDOK 1, IDCANCEL 2, IDRETRY 4, IDYES 6 or IDNO 7.
    const TaskDialogLayout& Layout() const { return m_layout; }
    wxCollapsiblePane* Expander() const { return m_expander; }

private:
    TaskDialogLayout m_layout;
    wxCollapsiblePane* m_expander = nullptr;
};

// The window a box for `owner` belongs to: the owner, else the innermost modal dialog
// shown, else the main frame, else another frame, passing over windows closed but not yet deleted; null when there is none (the
// plain box is shown then).
wxWindow* MessageBoxOwner(void* owner);

// Shows the box and returns the chosen button id. While a window paints, holds the mouse
// or drags, nothing is shown: the box is logged and answered as without a display.
intptr_t PresentMessageBox(const TaskDialogSpec& spec);

// The application's common message box (text and MessageBox type), which the program
// installs; by default a task dialog titled "Vistrel".
using AppMessageBox = std::function<intptr_t(const std::wstring& text, uint32_t type)>;
void SetAppMessageBox(AppMessageBox box);
intptr_t AppMessage(const std::wstring& text, uint32_t type);

// Open while painting, capturing the mouse or dragging: message boxes are not shown.
class ScopedNoMessageBoxes {
public:
    ScopedNoMessageBoxes();
    ~ScopedNoMessageBoxes();
    ScopedNoMessageBoxes(const ScopedNoMessageBoxes&) = delete;
    ScopedNoMessageBoxes& operator=(const ScopedNoMessageBoxes&) = delete;
    static bool Active();
};

} // namespace ui
