/*
 * Connects the template properties controls to the group list model and writes the result into the
 * caller's document. The host copies the caller's values into a dialog on the stack and copies
 * them back only when it ends with 1. Within the dialog m_list holds the true selection: the code
 * changes the model first and then calls ShowList, while a click in the list box goes the other
 * way through the bound handler.
 */
#include "ui/templates/template_props_dlg.h"

#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "core/res_string.h"
#include "platform/xml/xml_cursor.h"
#include "templates/svg_template_metadata.h"
#include "ui/base/edit_limit.h"
#include "ui/base/task_dialog.h"

namespace ui {

namespace {

// Shared by all dialogs the host opens, and kept until SetRunHook replaces it.
std::function<void(CTemplatePropertiesDlg&)> g_templatePropsRunHook;

} // namespace

std::wstring CTemplatePropertiesDlg::EditText(int id) const
{
    auto* e = GetDlgItem<wxTextCtrl>(id);
    return e ? e->GetValue().ToStdWstring() : std::wstring();
}

// Comparing counts is enough to notice a change, because after Fill the model only grows through
// AddGroup. Going from two items to three rebuilds the box; otherwise just the selection is set.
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
    // ChangeValue sets the text without sending a text event.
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
    // Must come after Fill, which clears the selection.
    m_list.SelectPrefix(group);
    ShowList();
    if (auto* list = GetDlgItem<wxListBox>(kGroups))
        list->Bind(wxEVT_LISTBOX, [this, list](wxCommandEvent& e) {
            e.Skip();
            // When the box has no selection it reports -1, which Select stores as no selection.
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
    // The check may have moved the selection to the group it found, so the box is updated before a
    // refusal can return.
    ShowList();
    if (refusal == 133) {
        AppMessage(LoadResString(133), kMbIconExclamation);
        if (wxWindow* e = GetDlgItem(kName))
            e->SetFocus();
        return;
    }
    if (refusal == 40841) {
        std::wstring text = LoadResString(40841);
        // A text without the placeholder is shown as it is. The group goes in untrimmed, so a
        // leading blank stays visible in the message.
        if (const size_t at = text.find(L"%1"); at != std::wstring::npos)
            text.replace(at, 2, newGroup);
        AppMessage(text, kMbIconExclamation);
        return;
    }
    description = EditText(kDescription);
    keywords = EditText(kKeywords);
    group = m_list.SelectedText();
    // Reached only after both checks have passed, so a refused OK leaves the document untouched.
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
    // CallAfter queues the hook, and the modal loop started below runs it. The reference to dlg
    // stays valid because ShowModal returns before dlg leaves scope.
    if (g_templatePropsRunHook)
        dlg.CallAfter([&dlg] { g_templatePropsRunHook(dlg); });
    // Leaving the dialog in another way keeps the caller's strings, even if a refused OK has
    // already changed dlg.name.
    if (dlg.ShowModal() != 1)
        return false;
    name = dlg.name;
    keywords = dlg.keywords;
    description = dlg.description;
    group = dlg.group;
    return true;
}

} // namespace ui
