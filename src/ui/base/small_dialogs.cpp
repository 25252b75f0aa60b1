/*
 * Fills the small dialogs when they open and carries the user's answer back when they end. The
 * rename box leaves its result in m_name, the check list writes through a reference into the
 * caller's vector, and PromptText copies the typed text out of a local dialog. An accepted run
 * ends with code 1. In the rename box OK first passes the name through CheckRename, so a refused
 * name keeps the dialog open.
 */
#include "ui/base/small_dialogs.h"

#include <wx/display.h>
#include <wx/textctrl.h>

#include "platform/resources/resource_library.h"
#include "ui/base/core/rename_model.h"
#include "ui/base/core/task_dialog_model.h"
#include "ui/base/edit_limit.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_frame.h"

namespace ui {

namespace {
constexpr uint32_t kMbIconError = 0x10, kMbYesNo = 0x4, kMbIconQuestion = 0x20;
}

bool CDlgRename::OnInitDialog()
{
    // Only typing is held back: a longer name stays whole.
    if (m_maxLength != 0)
        LimitEditInsertions(GetDlgItem<wxTextCtrl>(kEditId), m_maxLength);
    if (m_anchor) {
        const wxSize size = GetSize();
        // The main window is laid out right to left when the application is.
        CUiFrame* frame = CUiFrame::MainFrame();
        const bool rightToLeft = frame && frame->GetLayoutDirection() == wxLayout_RightToLeft;
        // With an anchor spanning x 100 to 149 the dialog starts at 150. Right to left, an anchor
        // starting at 500 and a dialog 200 wide give 288, which leaves a 12 pixel gap.
        int x = rightToLeft ? m_anchor->GetLeft() - size.x - 12 : m_anchor->GetRight() + 1;
        int y = m_anchor->GetTop();
        // Kept inside the main window's bottom edge (4 pixels above it) and the screen.
        if (frame)
            y = std::min(y, frame->GetScreenRect().GetBottom() - size.y - 4);
        const int display = wxDisplay::GetFromPoint(m_anchor->GetTopLeft());
        // GetFromPoint gives a negative value when the anchor's corner lies on no display; display
        // 0 then supplies the bounds.
        const wxRect screen = wxDisplay(display < 0 ? 0u : unsigned(display)).GetClientArea();
        // The far edge is applied first and the near edge last, so a dialog larger than the screen
        // keeps its top left corner visible.
        y = std::max(screen.GetTop(), std::min(y, screen.GetBottom() - size.y));
        x = std::max(screen.GetLeft(), std::min(x, screen.GetRight() - size.x));
        Move(x, y);
    }
    return true;
}

void CDlgRename::OnOK()
{
    // Brings the typed text into m_name, which the check below reads.
    UpdateData(true);
    const RenameCheck check = CheckRename(m_name);
    switch (check.verdict) {
    case RenameCheck::Refuse:
        AppMessage(ResourceLibrary::LoadCurrentString(kRenameInvalidStringId), kMbIconError);
        return;
    case RenameCheck::Accept:
        EndDialog(1);
        return;
    case RenameCheck::Suggest: {
        const std::wstring question =
            RenameSuggestionText(ResourceLibrary::LoadCurrentString(kRenameSuggestStringId), check.candidate);
        // Any answer but Yes leaves the dialog open with the typed name. After Yes the candidate
        // goes into the field and is read back, so m_name holds what the caller will see.
        if (AppMessage(question, kMbYesNo | kMbIconQuestion) == kIdYes) {
            ChangeValueWhole(GetDlgItem<wxTextCtrl>(kEditId), wxString(check.candidate));
            UpdateData(true);
            EndDialog(1);
        }
        return;
    }
    }
}

void kChecklistDlg::DeclareControls(ControlBinder& b)
{
    b.Bind(kListId, [this](wxWindow* parent, int wxId, const wxPoint& pos, const wxSize& size, const DialogItem&) -> wxWindow* {
        m_list = new wxCheckListBox(parent, wxId, pos, size);
        return m_list;
    });
}

bool kChecklistDlg::OnInitDialog()
{
    if (auto* prompt = GetDlgItem<wxTextCtrl>(kPromptId))
        prompt->ChangeValue(wxString(m_prompt));
    if (m_list)
        for (const std::wstring& item : m_items)
            m_list->Append(wxString(item));
    return true;
}

bool kChecklistDlg::OnControlCommand(int id)
{
    // The loop below serves both buttons: the id itself decides whether each row is set or
    // cleared.
    if ((id != kSelectAllId && id != kSelectNoneId) || !m_list)
        return false;
    for (unsigned i = 0; i < m_list->GetCount(); ++i)
        m_list->Check(i, id == kSelectAllId);
    return true;
}

void kChecklistDlg::OnOK()
{
    if (m_list) {
        // The texts are gathered apart and moved in at the end, in list order. Until OK the
        // caller's vector is untouched, and it must outlive the dialog because only a reference is
        // held.
        std::vector<std::wstring> checked;
        for (unsigned i = 0; i < m_list->GetCount(); ++i)
            if (m_list->IsChecked(i))
                checked.push_back(m_list->GetString(i).ToStdWstring());
        m_items = std::move(checked);
    }
    EndDialog(1);
}

bool kCommandDlg::OnInitDialog()
{
    SetTitle(wxString(m_title));
    if (auto* message = GetDlgItem<wxTextCtrl>(kMessageId))
        message->ChangeValue(wxString(m_message));
    if (auto* edit = GetDlgItem<wxTextCtrl>(kTextId)) {
        // With the whole text selected, the first key typed replaces it.
        edit->SetFocus();
        edit->SelectAll();
    }
    return true;
}

bool PromptText(wxWindow* parent, const std::wstring& title, std::wstring& text, const std::wstring& message)
{
    kCommandDlg dlg(title, text, message);
    if (dlg.DoModal(parent) != 1)
        return false;
    text = dlg.m_text;
    return true;
}

} // namespace ui
