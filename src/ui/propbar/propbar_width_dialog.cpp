/*
 * Runs a small modal entry of one width, kept as text. The caller fills the public fields before
 * the dialog opens; the spin rewrites the text through ParseWidth, and OK closes with 1 once the
 * text parses. GetWidth parses the stored text again, so that text is the state the result comes
 * from.
 */
#include "ui/propbar/propbar_width_dialog.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/textctrl.h>

#include "core/res_string.h"
#include "shapes/handles.h"
#include "ui/base/small_controls.h"
#include "ui/base/task_dialog.h"

namespace ui {

namespace {
constexpr uint32_t kWidthDialogErrorIcon = 0x10;
}

bool CDlgWidth::ParseWidth(int step, std::wstring& shown, int32_t& lu) const
{
    std::wstring bare;
    return m_scale.ParseMeasurement(step, widthText, unitFlags, shown, bare, lu, true, nullptr,
                                    DgmScale::GetUserUnitWords(), DgmScale::UserIsMetric(), DgmScale::UserUsStyle());
}

int32_t CDlgWidth::GetWidth() const
{
    std::wstring shown;
    int32_t lu = 0;
    return ParseWidth(0, shown, lu) ? lu : 0;
}

bool CDlgWidth::OnInitDialog()
{
    auto* edit = GetDlgItem<wxTextCtrl>(kEditId);
    if (edit) {
        edit->ChangeValue(wxString(widthText));
        kSpinner::CreateBeside(edit, this, WindowId(kSpinId), this, WM_COMMAND, kCmdUp, kCmdDown, 0,
                               ::IsTouchScreen() != 0);
    }
    if (wxWindow* label = GetDlgItem(kLabelId))
        label->SetLabel(wxString(caption + L":"));
    SetTitle(wxString(caption));
    // Bottom-left at the anchor, inside the work area.
    const wxSize size = GetSize();
    // An anchor that lies on no display falls back to display 0.
    int display = wxDisplay::GetFromPoint(wxPoint(anchorX, anchorY));
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    // With anchorX 1900, a dialog 200 wide and a work area whose last pixel is 1919, x becomes
    // 1919 + 1 - 200 = 1720. The left clamp follows, so a dialog wider than the area starts at its
    // left edge.
    int x = std::min(anchorX, area.GetRight() + 1 - size.x);
    x = std::max(x, area.GetLeft());
    int y = std::max(anchorY - size.y, area.GetTop());
    y = std::min(y, area.GetBottom() + 1 - size.y);
    Move(x, y);
    return true;
}

void CDlgWidth::StepWidth(int kind)
{
    auto* edit = GetDlgItem<wxTextCtrl>(kEditId);
    if (!edit)
        return;
    widthText = edit->GetValue().ToStdWstring();
    std::wstring shown;
    int32_t lu = 0;
    // Text that cannot be stepped stays in the box without a message; OnOK is where it is
    // reported.
    if (!ParseWidth(kind, shown, lu))
        return;
    widthText = shown;
    edit->ChangeValue(wxString(widthText));
}

void CDlgWidth::OnOK()
{
    if (auto* edit = GetDlgItem<wxTextCtrl>(kEditId))
        widthText = edit->GetValue().ToStdWstring();
    std::wstring shown;
    int32_t lu = 0;
    if (!ParseWidth(0, shown, lu)) {
        AppMessage(LoadResString(errorMessage), kWidthDialogErrorIcon);
        // Returning without EndDialog keeps the dialog open for another try.
        return;
    }
    EndDialog(1);
}

bool CDlgWidth::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    if (code == CN_COMMAND && !info && (id == kCmdUp || id == kCmdDown)) {
        StepWidth(id == kCmdUp ? stepUp : stepDown);
        return true;
    }
    return CUiDialog::OnCmdMsg(id, code, extra, info);
}

} // namespace ui
