/*
 * Runs two fixed panels for parts of a street, working from a stored path of ids instead of a held
 * shape. The shape is looked up again when texts, colour or the stripe box are handled, so a part
 * that has gone turns these into no-ops. Changes leave as commands through SendCommand, while the
 * curb return's texts and colour are refreshed by messages 1725 and 1726.
 */
#include "ui/propbar/propbar_street_panels.h"

#include <wx/checkbox.h>

#include "drawing/drawing.h"
#include "streets/curb_return.h"
#include "shapes/handles.h"
#include "streets/street_components.h"
#include "ui/base/small_controls.h"

namespace ui {

kSAIntersectionAttrib::kSAIntersectionAttrib(wxWindow* pane, std::function<kDrawing*()> scene,
                                             std::vector<uint32_t> path, kToolContext* context)
    : kSAFixedPanel(kTemplateId, std::move(scene), std::move(path), context)
{
    // Clicks of other check boxes are skipped, so they travel on to handlers further up.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
        if (TemplateIdOfWindow(e.GetId()) == kSuppressBox)
            OnSuppressClicked();
        else
            e.Skip();
    });
    // In this constructor virtual calls already reach this class's overrides; inside the base
    // constructor they would not.
    Build(pane);
}

bool kSAIntersectionAttrib::OnInitDialog()
{
    auto* area = dynamic_cast<kSCInt*>(FindIntersection());
    // SetValue raises no wxEVT_CHECKBOX, so showing the stored state sends no command.
    if (auto* box = GetDlgItem<wxCheckBox>(kSuppressBox); box && area)
        box->SetValue(area->suppressStripes != 0);
    return true;
}

void kSAIntersectionAttrib::OnSuppressClicked()
{
    auto* box = GetDlgItem<wxCheckBox>(kSuppressBox);
    kShape* area = FindIntersection();
    // The street that holds the area takes the command; a path of one id has none.
    if (!box || !area || m_path.size() < 2)
        return;
    // Dropping the last id gives the holder: {7, 12, 30} sends the command to {7, 12}, with the
    // area's own id as an argument.
    const std::vector<uint32_t> street(m_path.begin(), m_path.end() - 1);
    SendCommand(street, L"SUPPRESSSTRIPES", area->GetId(), box->GetValue() ? 1 : 0);
}

kSACrbRet::kSACrbRet(wxWindow* pane, std::function<kDrawing*()> scene, std::vector<uint32_t> path,
                     kToolContext* context)
    : kSAFixedPanel(kTemplateId, std::move(scene), std::move(path), context)
{
    Build(pane);
}

void kSACrbRet::DeclareControls(ControlBinder& binder) { binder.Bind(kColorButton, m_picker); }

bool kSACrbRet::OnInitDialog()
{
    if (wxWindow* setbacks = GetDlgItem(kSetbackText))
        kSpinner::CreateBeside(setbacks, this, WindowId(kSpin), this, WM_COMMAND, kSpinUp, kSpinDown, 0,
                               ::IsTouchScreen() != 0);
    if (m_picker)
        m_picker->SetRole(1, this);
    RefreshColour();
    return true;
}

void kSACrbRet::RefreshTexts()
{
    kDrawing* drawing = Scene();
    auto* corner = dynamic_cast<kCrbRet*>(FindCurbReturn());
    if (!drawing || !corner)
        return;
    // Both texts are written in the drawing's scale, which is why a missing drawing ends the
    // refresh above.
    SetTextIfChanged(kSetbackText, corner->GetSetbackText(drawing->GetScale()));
    SetTextIfChanged(kRadiusText, corner->Qry_AttributeText(drawing->GetScale()));
}

void kSACrbRet::RefreshColour()
{
    // A curb return no longer at the path keeps the colour shown.
    if (FindCurbReturn())
        RefreshLineColour(m_picker);
}

LRESULT kSACrbRet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    switch (msg) {
    case 1725: RefreshTexts(); return 0;
    case 1726: RefreshColour(); return 0;
    case kColorPicker::kChangedMsg: SendPickedLineColour(m_picker); return 0;
    default: return kSAFixedPanel::WindowProc(msg, wParam, lParam, payload);
    }
}

bool kSACrbRet::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    // A null `info` marks a real run of the command; with `info` set the base class answers
    // instead.
    if (code == CN_COMMAND && !info && (id == kSpinUp || id == kSpinDown)) {
        SendCommand(id == kSpinUp ? L"INCSETBACK" : L"DECSETBACK", 0);
        return true;
    }
    return kSAFixedPanel::OnCmdMsg(id, code, extra, info);
}

} // namespace ui
