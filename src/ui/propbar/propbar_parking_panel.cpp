/*
 * Runs a property panel for a parking line: it shows stall width, stall length, line width, colour
 * and a text summary, and turns user edits into commands. Data comes in through refresh messages,
 * which find the shape again on the current path and rewrite the controls. Edits go the other way:
 * text is parsed against the drawing's scale and sent as a command, so the code here does not
 * write to the shape's stall fields. The two stall boxes share one apply routine, used both by the
 * spin buttons and on loss of focus.
 */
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

// The function-local static is built on first use and shared by every panel, so a runner set once
// applies to all of them.
std::function<int(CDlgWidth&, wxWindow*)>& ParkingWidthRunner()
{
    static std::function<int(CDlgWidth&, wxWindow*)> runner;
    return runner;
}
} // namespace

// Passing an empty function restores the dialog's own modal loop, because EditLineWidth tests the
// runner before calling it.
void kSALnParking::SetWidthDialogRunner(std::function<int(CDlgWidth&, wxWindow*)> runner)
{
    ParkingWidthRunner() = std::move(runner);
}

kSALnParking::kSALnParking(wxWindow* pane, std::function<kDrawing*()> scene, std::vector<uint32_t> path,
                           kToolContext* context)
    : kSAFixedPanel(kTemplateId, std::move(scene), std::move(path), context)
{
    Build(pane);
}

void kSALnParking::DeclareControls(ControlBinder& binder) { binder.Bind(kColorButton, m_picker); }

kShape* kSALnParking::FindParkingLine() const { return FindShape("kLnWrap"); }

bool kSALnParking::OnInitDialog()
{
    for (int id : {kStallWidthSpin, kStallLengthSpin})
        if (auto* spin = GetDlgItem<CUpDownCtrl>(id)) {
            // The spin holds no measurement. Resting at 1 in a range of 0 to 2 leaves room for one
            // step either way, and the real value lives in the edit box.
            spin->SetRange32(0, 2);
            spin->SetPos32(1);
            const bool width = id == kStallWidthSpin;
            spin->onDelta = [this, spin, width](int32_t, int32_t delta) {
                // Focus goes to the matching box first. If the other stall box had it, its
                // focus-loss handler applies the text typed there.
                if (wxWindow* edit = GetDlgItem(width ? kStallWidthEdit : kStallLengthEdit))
                    edit->SetFocus();
                // A delta of -1 becomes step 2 and any other delta becomes step 1; step 0 is kept
                // for plain focus loss.
                ApplyStall(width, delta == -1 ? 2 : 1);
                // Recentring waits until this handler has returned; without it the spin could end
                // up at a limit and have no room for another step that way.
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
            summary->SetSize(wxRect(wxPoint(13, 55), GetClientSize()));
    }
    for (int id : {kStallWidthEdit, kStallLengthEdit})
        if (wxWindow* edit = GetDlgItem(id))
            edit->Bind(wxEVT_KILL_FOCUS, [this, id](wxFocusEvent& e) {
                // Skipping lets the native control finish its own focus handling.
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

// Does nothing while either stall box has focus, so a refresh cannot overwrite half-typed text.
// The summary waits too.
void kSALnParking::RefreshTexts()
{
    kDrawing* drawing = Scene();
    auto* line = dynamic_cast<kLnParking*>(FindParkingLine());
    if (!drawing || !line)
        return;
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && (focus == GetDlgItem(kStallWidthEdit) || focus == GetDlgItem(kStallLengthEdit)))
        return;
    const DgmScale& scale = drawing->GetScale();
    const bool metric = DgmScale::UserIsMetric();
    const int us = DgmScale::UserUsStyle();
    SetTextIfChanged(kStallWidthEdit, scale.FormatLength(scale.LuToWorld(line->StallWidth), metric, true, us));
    SetTextIfChanged(kStallLengthEdit, scale.FormatLength(scale.LuToWorld(line->StallLength), metric, true, us));
    std::wstring summary = line->Qry_AttributeText(scale);
    // Drops all leading commas, so ",,A" becomes "A". Text made only of commas becomes empty,
    // since the search returns npos and erase then removes everything.
    if (!summary.empty() && summary.front() == L',')
        summary.erase(0, summary.find_first_not_of(L','));
    SetTextIfChanged(kSummary, summary + L"   Shape: " + line->GetTypeName());
}

// Searches from the full path depth down to 0 and takes the first shape whose style has bit 0 of
// IncludeBits set. A path of two entries tries depths 2, 1 and 0. Returns 0 when none qualifies.
int32_t kSALnParking::LineWidthOf(kDrawing& drawing) const
{
    for (size_t d = m_path.size() + 1; d-- > 0;)
        if (kShape* s = drawing.FindByPath(m_path, 0, d); s && (s->GetStyle().IncludeBits & 1))
            return s->GetStyle().LineWeightLu;
    return 0;
}

void kSALnParking::RefreshColorAndWidth()
{
    kDrawing* drawing = Scene();
    // A line no longer at the path keeps the colour and width shown.
    if (!drawing || !m_picker || !FindParkingLine())
        return;
    RefreshLineColour(m_picker);
    const int32_t width = LineWidthOf(*drawing);
    SetTextIfChanged(kLineWidthLabel,
                     LoadResString(kStrLineWidthLabel) + (width ? drawing->GetScale().FormatLu(width) : L"0"));
}

// Parses the box's text, applying the given step, into a normalised string and a length in drawing
// units. Text that fails to parse stays in the box and no command is sent.
void kSALnParking::ApplyStall(bool width, int step)
{
    kDrawing* drawing = Scene();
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
    // ChangeValue, unlike SetValue, raises no text event.
    if (edit->GetValue().ToStdWstring() != shown)
        edit->ChangeValue(wxString(shown));
    auto* line = dynamic_cast<kLnParking*>(FindParkingLine());
    if (line && (width ? line->StallWidth : line->StallLength) == lu)
        return; // nothing changes: no empty undo step
    SendCommand(width ? L"STALLWIDTHCHANGE" : L"STALLLENGTHCHANGE", lu);
}

void kSALnParking::EditLineWidth()
{
    kDrawing* drawing = Scene();
    if (!drawing)
        return;
    CDlgWidth dlg(drawing->GetScale());
    std::wstring title = LoadResString(kStrLineWidthTitle);
    const std::wstring colon = LoadResString(kStrTrailingColon);
    // Strips repeated suffixes, so with ":" the title "Width::" becomes "Width". The empty check
    // matters: an empty suffix always matches and the loop would never end.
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
    // GetBottom is the last row inside the rectangle, so a panel at top 100 with height 40 gives
    // 139 and the dialog is anchored at 140.
    dlg.anchorY = r.GetBottom() + 1;
    const int result = ParkingWidthRunner() ? ParkingWidthRunner()(dlg, this) : dlg.DoModal(this);
    // Any result but 1 leaves the line alone, as does a width of zero or less.
    if (result == 1 && dlg.GetWidth() > 0)
        SendCommand(L"LINEWIDTH", dlg.GetWidth());
}

void kSALnParking::OpenMoreMenu()
{
    wxMenu* menu = LoadMenu(kParkingMoreMenu);
    if (!menu)
        return;
    // Owns the whole menu until tracking returns. The popup below may be a submenu belonging to
    // it, so it is only borrowed and must not be deleted separately.
    std::unique_ptr<wxMenu> owned(menu);
    wxMenu* popup = menu;
    if (menu->GetMenuItemCount() > 0 && menu->FindItemByPosition(0)->GetSubMenu())
        popup = menu->FindItemByPosition(0)->GetSubMenu();
    wxWindow* more = GetDlgItem(kMoreButton);
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    auto* target = dynamic_cast<CCmdTarget*>(top);
    if (!more || !target)
        return;
    // Opens at the button's top right corner; chosen commands go to the top window, not to this
    // panel.
    TrackPopupMenu(*popup, wxPoint(more->GetPosition().x + more->GetSize().x, more->GetPosition().y), *this, *target);
}

LRESULT kSALnParking::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    switch (msg) {
    case 1725: RefreshTexts(); return 0;
    case 1726: RefreshColorAndWidth(); return 0;
    case kColorPicker::kChangedMsg: SendPickedLineColour(m_picker); return 0;
    default: return kSAFixedPanel::WindowProc(msg, wParam, lParam, payload);
    }
}

bool kSALnParking::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    // Handles the command only when no handler info is requested; calls that pass info go on to
    // the base class.
    if (code == CN_COMMAND && !info && id == 4044) {
        SendPickedLineColour(m_picker);
        return true;
    }
    return kSAFixedPanel::OnCmdMsg(id, code, extra, info);
}

} // namespace ui
