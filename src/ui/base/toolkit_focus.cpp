#include "ui/base/toolkit_focus.h"

#include <gtk/gtk.h>

#include <wx/window.h>

namespace ui {

bool HasKeyboardWidget(wxWindow& topLevel)
{
    GtkWidget* widget = topLevel.GetHandle();
    return widget && GTK_IS_WINDOW(widget) && gtk_window_get_focus(GTK_WINDOW(widget)) != nullptr;
}

} // namespace ui
