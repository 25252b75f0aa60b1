/*
 * Asks GTK for the focus widget of a window and searches the toolkit's top-level windows for a
 * shown modal dialog, keeping no state between calls.
 */
#include "ui/base/toolkit_focus.h"

#include <gtk/gtk.h>

#include <wx/dialog.h>
#include <wx/window.h>

namespace ui {

bool HasKeyboardWidget(wxWindow& topLevel)
{
    GtkWidget* widget = topLevel.GetHandle();
    return widget && GTK_IS_WINDOW(widget) && gtk_window_get_focus(GTK_WINDOW(widget)) != nullptr;
}

bool ModalDialogShown()
{
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(top); dialog && dialog->IsModal() && dialog->IsShown())
            return true;
    return false;
}

} // namespace ui
