#pragma once
// Whether a top-level window has a widget that takes its keys when it is active. The
// toolkit's own focus widget counts, also one of an embedded foreign widget (a web view's
// page) that the application's focus tracking does not see.
class wxWindow;

namespace ui {

bool HasKeyboardWidget(wxWindow& topLevel);

// Whether a modal dialog stands on screen. Giving a widget of another window the focus
// then brings that window above the dialog, and the keys typed for the dialog go astray.
bool ModalDialogShown();

} // namespace ui
