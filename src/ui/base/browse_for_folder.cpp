/*
 * Wraps the toolkit's modal folder dialog and reaches the GTK file chooser under it to add and
 * read back side bar shortcuts. The dialog is built in the constructor and lives as long as the
 * picker, so the shortcut is in place before Show runs.
 */
#include "ui/base/browse_for_folder.h"

#include <gtk/gtk.h>

#include <wx/dirdlg.h>
#include <wx/window.h>

#include "core/res_string.h"
#include "platform/win32/unicode.h"

namespace ui {

namespace {
// Null when the dialog has no native widget or the widget is not a file chooser; the callers then
// do without shortcuts.
GtkFileChooser* ChooserOf(wxDirDialog& dialog)
{
    GtkWidget* widget = dialog.GetHandle();
    return widget && GTK_IS_FILE_CHOOSER(widget) ? GTK_FILE_CHOOSER(widget) : nullptr;
}
} // namespace

kBrowseForFolder::kBrowseForFolder(wxWindow* owner, const std::wstring& initialPath, uint32_t titleId)
    : m_dialog(std::make_unique<wxDirDialog>(owner ? owner : wxGetActiveWindow(), wxString(LoadResString(titleId)),
                                             wxString(initialPath)))
{
    if (initialPath.empty())
        return;
    // A place that cannot be added is left out.
    if (GtkFileChooser* chooser = ChooserOf(*m_dialog)) {
        GError* error = nullptr;
        gtk_file_chooser_add_shortcut_folder(chooser, Unicode::ToUtf8(initialPath).c_str(), &error);
        if (error)
            g_error_free(error);
    }
}

kBrowseForFolder::~kBrowseForFolder() = default;

std::wstring kBrowseForFolder::Show()
{
    return m_dialog->ShowModal() == wxID_OK ? m_dialog->GetPath().ToStdWstring() : std::wstring();
}

std::vector<std::wstring> kBrowseForFolder::Places() const
{
    std::vector<std::wstring> out;
    GtkFileChooser* chooser = ChooserOf(*m_dialog);
    if (!chooser)
        return out;
    // GTK hands over the list cells and their strings, so each string is freed after its
    // conversion and the cells after the loop.
    GSList* list = gtk_file_chooser_list_shortcut_folders(chooser);
    for (GSList* i = list; i; i = i->next) {
        out.push_back(Unicode::FromUtf8(static_cast<const char*>(i->data)));
        g_free(i->data);
    }
    g_slist_free(list);
    return out;
}

} // namespace ui
