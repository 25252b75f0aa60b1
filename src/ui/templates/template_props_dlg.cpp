#include "ui/templates/template_props_dlg.h"

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "core/res_string.h"
#include "platform/xml/xml_cursor.h"
#include "templates/svg_template_metadata.h"
#include "ui/base/task_dialog.h"

namespace ui {

namespace {

std::function<void(CTemplatePropertiesDlg&)> g_templatePropsRunHook;

struct TemplateLimit {
    size_t limit;
    gulong handler;
};

void TemplateLimitFree(gpointer data, GClosure*) { delete static_cast<TemplateLimit*>(data); }

void TemplateEntryInsert(GtkEditable* editable, gchar* text, gint length, gint* position, gpointer data)
{
    auto* limit = static_cast<TemplateLimit*>(data);
    const size_t current = size_t(g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(editable)), -1));
    const glong inserted = g_utf8_strlen(text, length);
    const size_t fits = TemplateInsertFits(current, 0, size_t(inserted), limit->limit);
    if (fits >= size_t(inserted))
        return;
    g_signal_stop_emission_by_name(editable, "insert-text");
    if (fits == 0)
        return;
    const gint bytes = gint(g_utf8_offset_to_pointer(text, glong(fits)) - text);
    g_signal_handler_block(editable, limit->handler);
    gtk_editable_insert_text(editable, text, bytes, position);
    g_signal_handler_unblock(editable, limit->handler);
}

void TemplateBufferInsert(GtkTextBuffer* buffer, GtkTextIter* location, gchar* text, gint length, gpointer data)
{
    auto* limit = static_cast<TemplateLimit*>(data);
    const size_t current = size_t(gtk_text_buffer_get_char_count(buffer));
    const glong inserted = g_utf8_strlen(text, length);
    const size_t fits = TemplateInsertFits(current, 0, size_t(inserted), limit->limit);
    if (fits >= size_t(inserted))
        return;
    g_signal_stop_emission_by_name(buffer, "insert-text");
    if (fits == 0)
        return;
    const gint bytes = gint(g_utf8_offset_to_pointer(text, glong(fits)) - text);
    g_signal_handler_block(buffer, limit->handler);
    gtk_text_buffer_insert(buffer, location, text, bytes);
    g_signal_handler_unblock(buffer, limit->handler);
}

} // namespace

void LimitEditInsertions(wxTextCtrl* edit, size_t limit)
{
    if (!edit)
        return;
    GtkWidget* w = edit->GetConnectWidget();
    auto* data = new TemplateLimit{limit, 0};
    if (GTK_IS_ENTRY(w)) {
        data->handler = g_signal_connect_data(w, "insert-text", G_CALLBACK(TemplateEntryInsert), data,
                                              TemplateLimitFree, GConnectFlags(0));
    } else if (GTK_IS_TEXT_VIEW(w)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
        data->handler = g_signal_connect_data(buffer, "insert-text", G_CALLBACK(TemplateBufferInsert), data,
                                              TemplateLimitFree, GConnectFlags(0));
    } else {
        delete data;
    }
}

std::wstring CTemplatePropertiesDlg::EditText(int id) const
{
    auto* e = GetDlgItem<wxTextCtrl>(id);
    return e ? e->GetValue().ToStdWstring() : std::wstring();
}

void CTemplatePropertiesDlg::ShowList()
{
    auto* list = GetDlgItem<wxListBox>(kGroups);
    if (!list)
        return;
    if (list->GetCount() != m_list.Items().size()) {
        list->Clear();
        for (const auto& item : m_list.Items())
            list->Append(wxString(item));
    }
    list->SetSelection(m_list.Selected() >= 0 ? m_list.Selected() : wxNOT_FOUND);
}

bool CTemplatePropertiesDlg::OnInitDialog()
{
    m_list.Fill(groups ? *groups : std::set<std::string>(), group);
    if (auto* e = GetDlgItem<wxTextCtrl>(kName))
        e->ChangeValue(wxString(name));
    if (auto* e = GetDlgItem<wxTextCtrl>(kDescription))
        e->ChangeValue(wxString(description));
    if (auto* e = GetDlgItem<wxTextCtrl>(kKeywords))
        e->ChangeValue(wxString(keywords));
    // The limits apply to what is inserted from now on: a longer text given by the
    // caller stays whole.
    LimitEditInsertions(GetDlgItem<wxTextCtrl>(kName), kTemplateNameLimit);
    LimitEditInsertions(GetDlgItem<wxTextCtrl>(kDescription), kTemplateDescriptionLimit);
    m_list.SelectPrefix(group);
    ShowList();
    if (auto* list = GetDlgItem<wxListBox>(kGroups))
        list->Bind(wxEVT_LISTBOX, [this, list](wxCommandEvent& e) {
            e.Skip();
            m_list.Select(list->GetSelection());
        });
    return true;
}

bool CTemplatePropertiesDlg::OnControlCommand(int id)
{
    if (id != kAddGroup)
        return false;
    OnAddGroup();
    return true;
}

void CTemplatePropertiesDlg::OnAddGroup()
{
    m_list.AddGroup(EditText(kNewGroup));
    ShowList();
}

void CTemplatePropertiesDlg::OnOK()
{
    name = EditText(kName);
    const std::wstring newGroup = EditText(kNewGroup);
    const uint32_t refusal = CheckTemplatePropsOk(name, newGroup, m_list);
    ShowList();
    if (refusal == 133) {
        AppMessage(LoadResString(133), kMbIconExclamation);
        if (wxWindow* e = GetDlgItem(kName))
            e->SetFocus();
        return;
    }
    if (refusal == 40841) {
        std::wstring text = LoadResString(40841);
        if (const size_t at = text.find(L"%1"); at != std::wstring::npos)
            text.replace(at, 2, newGroup);
        AppMessage(text, kMbIconExclamation);
        return;
    }
    description = EditText(kDescription);
    keywords = EditText(kKeywords);
    group = m_list.SelectedText();
    if (document)
        WriteTemplateMetadata(*document, name, description, keywords, group);
    EndDialog(1);
}

void CTemplatePropertiesDialogHost::SetRunHook(std::function<void(CTemplatePropertiesDlg&)> hook)
{
    g_templatePropsRunHook = std::move(hook);
}

bool CTemplatePropertiesDialogHost::ShowModal(XmlCursor& doc, std::wstring& name, const std::set<std::string>& groups,
                                              std::wstring& description, std::wstring& keywords, std::wstring& group)
{
    CTemplatePropertiesDlg dlg;
    dlg.document = &doc;
    dlg.name = name;
    dlg.groups = &groups;
    dlg.description = description;
    dlg.keywords = keywords;
    dlg.group = group;
    if (!dlg.CreateFromTemplate(wxTheApp ? wxTheApp->GetTopWindow() : nullptr))
        return false;
    if (g_templatePropsRunHook)
        dlg.CallAfter([&dlg] { g_templatePropsRunHook(dlg); });
    if (dlg.ShowModal() != 1)
        return false;
    name = dlg.name;
    keywords = dlg.keywords;
    description = dlg.description;
    group = dlg.group;
    return true;
}

} // namespace ui
