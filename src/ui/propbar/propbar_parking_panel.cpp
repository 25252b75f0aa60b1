#include "ui/propbar/propbar_parking_panel.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/res_string.h"
#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "lines/parking.h"
#include "shapes/dgm_scale.h"
#include "shapes/events.h"
#include "shapes/shape.h"
#include "ui/base/controls.h"
#include "ui/base/menus.h"
#include "ui/base/small_controls.h"
#include "ui/base/task_dialog.h"
#include "ui/propbar/propbar_width_dialog.h"

namespace ui {

namespace {
constexpr uint32_t kStrStallWidthForm = 5497, kStrLineWidthLabel = 5700, kStrLineWidthTitle = 2767,
                   kStrTrailingColon = 2768, kStrSmallWidthFormParking = 5498;
constexpr uint32_t kParkingErrorIcon = 0x10;
constexpr int kParkingMoreMenu = 2536;

std::function<int(CDlgWidth&, wxWindow*)>& ParkingWidthRunner()
{
    static std::function<int(CDlgWidth&, wxWindow*)> runner;
    return runner;
}
} // namespace

void kSALnParking::SetWidthDialogRunner(std::function<int(CDlgWidth&, wxWindow*)> runner)
{
    ParkingWidthRunner() = std::move(runner);
}

kSALnParking::kSALnParking(wxWindow* pane, std::function<kDrawing*()> scene, std::vector<uint32_t> path,
                           kToolContext* context)
    : CUiPanel(kTemplateId), m_scene(std::move(scene)), m_path(std::move(path)), m_context(context)
{
    // Control ids are no frame commands: no update pass enables or disables them.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    m_built = CreateFromTemplate(pane);
}

void kSALnParking::DeclareControls(ControlBinder& binder) { binder.Bind(kColorButton, m_picker); }

kShape* kSALnParking::FindParkingLine() const
{
    kDrawing* drawing = m_scene ? m_scene() : nullptr;
    kShape* s = drawing && !m_path.empty() ? drawing->FindByPath(m_path, 0, m_path.size()) : nullptr;
    return s && s->GetRuntimeClass()->IsDerivedFromNamed("kLnWrap") ? s : nullptr;
}

bool kSALnParking::OnInitDialog()
{
    for (int id : {kStallWidthSpin, kStallLengthSpin})
        if (auto* spin = GetDlgItem<CUpDownCtrl>(id)) {
            spin->SetRange32(0, 2);
            spin->SetPos32(1);
            const bool width = id == kStallWidthSpin;
            spin->onDelta = [this, spin, width](int32_t, int32_t delta) {
                if (wxWindow* edit = GetDlgItem(width ? kStallWidthEdit : kStallLengthEdit))
                    edit->SetFocus();
                ApplyStall(width, delta == -1 ? 2 : 1);
                CallAfter([spin] { spin->SetPos32(1); });
                return false;
            };
        }
    for (int id : {kLineWidthButton, kStyleButton, kMoreButton})
        if (auto* button = GetDlgItem<wxButton>(id))
            SetButtonIcon(button, 3000, 3000, false);
    if (m_picker) {
        m_picker->SetRole(1, this);
        if (wxWindow* summary = GetDlgItem(kSummary))
            summary->Move(13, 55);
    }
    for (int id : {kStallWidthEdit, kStallLengthEdit})
        if (wxWindow* edit = GetDlgItem(id))
            edit->Bind(wxEVT_KILL_FOCUS, [this, id](wxFocusEvent& e) {
                e.Skip();
                ApplyStall(id == kStallWidthEdit, 0);
            });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        const int id = TemplateIdOfWindow(e.GetId());
        if (id == kStyleButton)
            SendCommand(L"NEXTSTALLSTYLE", 0);
        else if (id == kLineWidthButton)
            EditLineWidth();
        else if (id == kMoreButton)
            OpenMoreMenu();
        else
            e.Skip();
    });
    RefreshColorAndWidth();
    return true;
}

void kSALnParking::SendCommand(const wchar_t* word, int32_t value)
{
    kDrawing* drawing = m_scene ? m_scene() : nullptr;
    if (!drawing)
        return;
    event_shapeAttrib e(m_context, word, L"", L"", L"", value, 0, 0);
    drawing->Exec_ShapeAttrib(e, m_path);
}

void kSALnParking::RefreshTexts()
{
    kDrawing* drawing = m_scene ? m_scene() : nullptr;
    auto* line = dynamic_cast<kLnParking*>(FindParkingLine());
    if (!drawing || !line)
        return;
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && (focus == GetDlgItem(kStallWidthEdit) || focus == GetDlgItem(kStallLengthEdit)))
        return;
    const DgmScale& scale = drawing->GetScale();
    const bool metric = DgmScale::UserIsMetric();
    auto setText = [this](int id, const std::wstring& text) {
        if (auto* edit = GetDlgItem<wxTextCtrl>(id); edit && edit->GetValue().ToStdWstring() != text)
            edit->ChangeValue(wxString(text));
        else if (auto* label = GetDlgItem<wxStaticText>(id); label && label->GetLabel().ToStdWstring() != text)
            label->SetLabel(wxString(text));
    };
    setText(kStallWidthEdit, scale.FormatLength(scale.LuToWorld(line->StallWidth), metric, true, DgmScale::UserUsStyle()));
    setText(kStallLengthEdit, scale.FormatLength(scale.LuToWorld(line->StallLength), metric, true, DgmScale::UserUsStyle()));
    setText(kSummary, L"   Shape: " + line->GetTypeName());
}

int32_t kSALnParking::LineWidthOf(kDrawing& drawing) const
{
    for (size_t d = m_path.size() + 1; d-- > 0;)
        if (kShape* s = drawing.FindByPath(m_path, 0, d); s && (s->GetStyle().IncludeBits & 1))
            return s->GetStyle().LineWeightLu;
    return 0;
}

void kSALnParking::RefreshColorAndWidth()
{
    kDrawing* drawing = m_scene ? m_scene() : nullptr;
    if (!drawing || !m_picker)
        return;
    int32_t colour = 0;
    for (size_t d = m_path.size() + 1; d-- > 0;) {
        viColor c;
        if (kShape* s = drawing->FindByPath(m_path, 0, d); s && s->GetStyle().GetLineColor(c)) {
            colour = c.GetColor();
            break;
        }
    }
    if (m_picker->GetColor() != colour)
        m_picker->SetColor(colour);
    const int32_t width = LineWidthOf(*drawing);
    const std::wstring text = LoadResString(kStrLineWidthLabel) + (width ? drawing->GetScale().FormatLu(width) : L"0");
    if (auto* label = GetDlgItem<wxStaticText>(kLineWidthLabel); label && label->GetLabel().ToStdWstring() != text)
        label->SetLabel(wxString(text));
}

void kSALnParking::ApplyStall(bool width, int step)
{
    kDrawing* drawing = m_scene ? m_scene() : nullptr;
    auto* edit = GetDlgItem<wxTextCtrl>(width ? kStallWidthEdit : kStallLengthEdit);
    if (!drawing || !edit)
        return;
    const bool metric = DgmScale::UserIsMetric();
    std::wstring shown, bare;
    int32_t lu = 0;
    if (!drawing->GetScale().ParseMeasurement(step, edit->GetValue().ToStdWstring(), (metric ? 1 : 0) | 2, shown, bare,
                                              lu, true, nullptr, DgmScale::GetUserUnitWords(), metric,
                                              DgmScale::UserUsStyle())) {
        // After the toolkit's focus change has finished.
        CallAfter([] { AppMessage(LoadResString(kStrStallWidthForm), kParkingErrorIcon); });
        return;
    }
    if (edit->GetValue().ToStdWstring() != shown)
        edit->ChangeValue(wxString(shown));
    auto* line = dynamic_cast<kLnParking*>(FindParkingLine());
    if (line && (width ? line->StallWidth : line->StallLength) == lu)
        return; // nothing changes: no empty undo step
    SendCommand(width ? L"STALLWIDTHCHANGE" : L"STALLLENGTHCHANGE", lu);
}

void kSALnParking::EditLineWidth()
{
    kDrawing* drawing = m_scene ? m_scene() : nullptr;
    if (!drawing)
        return;
    CDlgWidth dlg(drawing->GetScale());
    std::wstring title = LoadResString(kStrLineWidthTitle);
    const std::wstring colon = LoadResString(kStrTrailingColon);
    while (!colon.empty() && title.size() >= colon.size() && title.compare(title.size() - colon.size(), colon.size(), colon) == 0)
        title.resize(title.size() - colon.size());
    dlg.caption = title;
    dlg.unitFlags = (DgmScale::UserIsMetric() ? 1 : 0) | 4;
    dlg.stepUp = 3;
    dlg.stepDown = 4;
    dlg.errorMessage = kStrSmallWidthFormParking;
    const int32_t width = LineWidthOf(*drawing);
    dlg.widthText = width ? drawing->GetScale().FormatLu(width) : L"0";
    const wxRect r = GetScreenRect();
    dlg.anchorX = r.GetLeft();
    dlg.anchorY = r.GetBottom() + 1;
    const int result = ParkingWidthRunner() ? ParkingWidthRunner()(dlg, this) : dlg.DoModal(this);
    if (result == 1 && dlg.GetWidth() > 0)
        SendCommand(L"LINEWIDTH", dlg.GetWidth());
}

void kSALnParking::OpenMoreMenu()
{
    wxMenu* menu = LoadMenu(kParkingMoreMenu);
    if (!menu)
        return;
    std::unique_ptr<wxMenu> owned(menu);
    wxMenu* popup = menu;
    if (menu->GetMenuItemCount() > 0 && menu->FindItemByPosition(0)->GetSubMenu())
        popup = menu->FindItemByPosition(0)->GetSubMenu();
    wxWindow* more = GetDlgItem(kMoreButton);
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    auto* target = dynamic_cast<CCmdTarget*>(top);
    if (!more || !target)
        return;
    TrackPopupMenu(*popup, wxPoint(more->GetPosition().x + more->GetSize().x, more->GetPosition().y), *this, *target);
}

LRESULT kSALnParking::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    switch (msg) {
    case 1725: RefreshTexts(); return 0;
    case 1726: RefreshColorAndWidth(); RefreshTexts(); return 0;
    case kColorPicker::kChangedMsg:
        if (m_picker && m_picker->GetColor() != 0x1000000)
            SendCommand(L"LINECOLOR", m_picker->GetColor());
        return 0;
    default: return CUiPanel::WindowProc(msg, wParam, lParam, payload);
    }
}

bool kSALnParking::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    if (code == CN_COMMAND && !info && id == 4044) {
        if (m_picker && m_picker->GetColor() != 0x1000000)
            SendCommand(L"LINECOLOR", m_picker->GetColor());
        return true;
    }
    return CUiPanel::OnCmdMsg(id, code, extra, info);
}

} // namespace ui
