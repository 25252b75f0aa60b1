/*
 * Builds and runs the settings sheet of a shape, with pages for line, interior, text and a
 * settings grid. The pages share one target: a drawing, a path in it and the shape at that path.
 * The line, interior and text pages write a change into the target as soon as it is made and
 * redraw the preview, whereas the grid page gathers its values in a form document and writes them
 * back on OK. RunShapeSettingsSheet creates the window, then shows it modally or passes it to an
 * installed runner.
 */
#include "ui/propbar/shape_sheet.h"

#include <algorithm>
#include <typeinfo>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/ctrlsub.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/scrolbar.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "core/font_names.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/rounded_wrap.h"
#include "forms/shape_settings.h"
#include "lines/link_symb.h"
#include "lines/ln_wrap.h"
#include "shapes/cmd.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/shape.h"
#include "shapes/style.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"
#include "ui/base/core/rename_model.h"
#include "ui/base/core/ribbon_layout.h"
#include "ui/base/small_controls.h"
#include "ui/base/task_dialog.h"
#include "ui/base/tool_bar.h"
#include "ui/formentry/form_entry_wnd.h"
#include "ui/frame/frame_drawing_ui.h"
#include "ui/propbar/shape_text_dialogs.h"

namespace ui {

namespace {

constexpr uint32_t kSheetStopIcon = 0x10;
constexpr uint32_t kSheetWidthMessage = 5498, kSheetSizeMessage = 5494;

// The static is built on first use, so a runner can be installed even while other static objects
// are still being set up. An empty runner means the sheet is shown modally.
ShapeSheetRun& SheetRunStorage()
{
    static ShapeSheetRun run;
    return run;
}

// The function returns a reference, so the fallback scale has to be static to outlive the call. It
// serves a target whose drawing is null or no kDrawing.
const DgmScale& SheetScaleOf(const propbar::SheetTarget& t)
{
    static const DgmScale fallback;
    if (auto* d = dynamic_cast<kDrawing*>(t.drawing))
        return d->GetScale();
    return fallback;
}

wxTextCtrl* SheetEdit(const CTemplateHost& host, int id)
{
    return host.GetDlgItem<wxTextCtrl>(id);
}

// A missing control reads as empty text, just like an empty box. A caller that must tell the two
// apart tests SheetEdit first, as ApplyWidth does.
std::wstring SheetEditText(const CTemplateHost& host, int id)
{
    wxTextCtrl* e = SheetEdit(host, id);
    return e ? e->GetValue().ToStdWstring() : std::wstring();
}

void SheetSetEditText(const CTemplateHost& host, int id, const std::wstring& text)
{
    // Equal text is left alone, which keeps the caret and selection in place, and ChangeValue
    // raises no text event that could start another round of handling.
    if (wxTextCtrl* e = SheetEdit(host, id); e && e->GetValue().ToStdWstring() != text)
        e->ChangeValue(wxString(text));
}

void SheetEnable(const CTemplateHost& host, int id, bool on)
{
    if (wxWindow* w = host.GetDlgItem(id))
        w->Enable(on);
}

void SheetShow(const CTemplateHost& host, int id, bool on)
{
    if (wxWindow* w = host.GetDlgItem(id))
        w->Show(on);
}

// The pattern box classes take no template item; the template's height is that of the
// open list, the box itself is one item high.
template <class T>
ControlBinder::Factory SheetComboFactory(T*& out)
{
    // The pointer is written when the control is made, not when the factory is. `out` is held by
    // reference, so it must still exist then; the callers pass members of the page.
    return [&out](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size, const DialogItem&) -> wxWindow* {
        out = new T(p, wxId, pos, wxSize(size.x, -1));
        return out;
    };
}

// Keeps the present width and takes the best height. The pages call it after filling the list, so
// the height is worked out for a box that already has its rows.
void SheetFitComboHeight(wxWindow* combo)
{
    if (combo)
        combo->SetSize(wxSize(combo->GetSize().x, combo->GetBestSize().y));
}

} // namespace

// ---- preview -----------------------------------------------------------------------------------

CShapeSheetPreview::CShapeSheetPreview(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : kDrawingWnd(parent, id, pos, size, wxBORDER_SIMPLE)
{
    // No scene cache: every change of the copy is drawn in full.
    SetSceneCache(false);
}

void CShapeSheetPreview::SetDrawing(kShape* drawing)
{
    // A shape that is no kDrawing becomes null here, so the preview then has no drawing to show.
    m_drawing = dynamic_cast<kDrawing*>(drawing);
    Redraw();
}

void CShapeSheetPreview::Redraw() { InvalidateRect(nullptr); }

// ---- shared page -------------------------------------------------------------------------------

void CShapeSheetPage::DeclareControls(ControlBinder& binder)
{
    // The factory runs when the template's preview item is created. The pages test m_preview
    // before using it, so they also work without that item.
    binder.Bind(kPreviewId, [this](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size,
                                   const DialogItem&) -> wxWindow* {
        m_preview = new CShapeSheetPreview(p, wxId, pos, size);
        return m_preview;
    });
}

// The derived pages call this before they set up their own controls. By then the preview has its
// zoom and drawing, and a page can still adjust it, as the interior page does.
bool CShapeSheetPage::OnInitDialog()
{
    // Control ids are no frame commands: no update pass enables or disables them.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    if (m_preview) {
        m_preview->m_textZoom = m_viewZoom;
        m_preview->SetDrawing(m_target.drawing);
    }
    // With an empty path there is no parent to take defaults from. The OnRestoreDefaults methods
    // of the line, interior and text pages make the same test themselves.
    SheetEnable(*this, kRestoreId, !m_target.path.empty());
    return true;
}

void CShapeSheetPage::RedrawPreview()
{
    if (m_preview)
        m_preview->Redraw();
}

// Pages that write their changes as they are made have nothing left to store on OK. What remains
// is to have the window of the tool context repaint its client area; without a context or window
// nothing happens.
void CShapeSheetPage::OnOK()
{
    if (m_context && m_context->window)
        m_context->window->InvalidateDeviceRect(m_context->window->GetClientRect(), false);
}

bool CShapeSheetPage::Metric()
{
    return DgmScale::UserIsMetric();
}

int CShapeSheetPage::UsStyle()
{
    return DgmScale::UserUsStyle();
}

// ---- line page ---------------------------------------------------------------------------------

CPgShapePropLine::CPgShapePropLine(propbar::SheetTarget target, kToolContext* context, int titleId)
    : CShapeSheetPage(kTemplateId, std::move(target), context), m_titleId(titleId)
{
}

std::wstring CPgShapePropLine::Caption() const
{
    // A title id of 0 falls back to the page's own caption.
    return m_titleId ? LoadResString(uint32_t(m_titleId)) : CUiPage::Caption();
}

void CPgShapePropLine::DeclareControls(ControlBinder& binder)
{
    CShapeSheetPage::DeclareControls(binder);
    binder.Bind(kColorId, m_picker);
    binder.Bind(kPatternId, SheetComboFactory(m_pattern));
}

// typeid compares the exact class, where dynamic_cast would also accept classes derived from these
// two. That matters because ApplyCornerRadius replaces the figure with a new cfRect or cfRndRect,
// and a derived figure would lose whatever it adds.
bool CPgShapePropLine::IsBox() const
{
    auto* wrap = dynamic_cast<kCfWrap*>(m_target.target);
    closedFigure* figure = wrap ? wrap->GetFigure() : nullptr;
    return figure && (typeid(*figure) == typeid(cfRect) || typeid(*figure) == typeid(cfRndRect));
}

// Lists, spins and handlers are set up first and LoadValues comes near the end, because selecting
// a pattern needs a filled list. The corner radius controls are shown and wired up just for boxes.
bool CPgShapePropLine::OnInitDialog()
{
    // The tab keeps the caller's caption; the page's own text is the border's.
    SetLabel(wxString(LoadResString(5019)));
    CShapeSheetPage::OnInitDialog();
    if (m_picker)
        m_picker->SetRole(1, this);
    if (m_pattern) {
        m_pattern->FillPatterns();
        SheetFitComboHeight(m_pattern);
        m_pattern->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
            // The row number is turned into a pattern through PatternAt, so the order of the list
            // need not follow the pattern values. A selection below 0 means that no row is chosen.
            const int sel = m_pattern->GetSelection();
            if (sel < 0 || !m_target.target)
                return;
            m_target.target->GetStyle().SetLinePattern(uint16_t(m_pattern->PatternAt(sel)));
            m_target.target->PropagateStyle();
            RedrawPreview();
        });
    }
    if (wxTextCtrl* width = SheetEdit(*this, kWidthId)) {
        kSpinner::CreateBeside(width, this, WindowId(kWidthSpin), this, WM_COMMAND, kWidthUp, kWidthDown, 0,
                               ::IsTouchScreen() != 0);
        // Skip lets the edit control finish its own focus handling. The width is applied by
        // CallAfter once the event is over, because ApplyWidth may open a message box, and that
        // would move the focus again in the middle of the change.
        width->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            CallAfter([this] { ApplyWidth(0); });
        });
    }
    if (IsBox()) {
        if (wxTextCtrl* corner = SheetEdit(*this, kCornerId)) {
            kSpinner::CreateBeside(corner, this, WindowId(kCornerSpin), this, WM_COMMAND, kCornerUp, kCornerDown, 0,
                                   ::IsTouchScreen() != 0);
            corner->Show();
            corner->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
                e.Skip();
                CallAfter([this] { ApplyCornerRadius(0); });
            });
        }
        SheetShow(*this, kCornerLabel, true);
        // IsBox has already proved that the target is a kCfWrap with a figure, so the cast and
        // GetFigure need no test here. A plain cfRect has no radius and shows as 0.
        auto* wrap = static_cast<kCfWrap*>(m_target.target);
        const auto* rounded = dynamic_cast<const cfRndRect*>(wrap->GetFigure());
        const DgmScale& scale = SheetScaleOf(m_target);
        SheetSetEditText(*this, kCornerId,
                         scale.FormatLength(scale.LuToWorld(rounded ? rounded->GetRadius() : 0), Metric(), true, UsStyle()));
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        if (TemplateIdOfWindow(e.GetId()) == kRestoreId)
            OnRestoreDefaults();
        else
            e.Skip();
    });
    LoadValues();
    return true;
}

void CPgShapePropLine::LoadValues()
{
    if (m_picker)
        m_picker->SetColor(propbar::SheetLineColorInForce(m_target));
    if (m_pattern)
        m_pattern->SelectPattern(propbar::SheetLinePatternInForce(m_target));
    // The weight is shown in points. ApplyWidth formats it the same way after a write, so a width
    // typed in another unit comes back as points.
    m_widthText = SheetScaleOf(m_target).FormatLuAsPoints(propbar::SheetWeightInForce(m_target));
    SheetSetEditText(*this, kWidthId, m_widthText);
}

// Takes the text from the box, lets PlanSheetLineWidth parse or step it, and writes the weight if
// the plan asks for that. Step 0 means as typed, 3 is up and 4 is down. It runs from the spin, on
// loss of focus and on leaving the page, so one entry can pass through here more than once.
void CPgShapePropLine::ApplyWidth(int step)
{
    if (!m_target.target || !SheetEdit(*this, kWidthId))
        return;
    m_widthText = SheetEditText(*this, kWidthId);
    const DgmScale& scale = SheetScaleOf(m_target);
    const kStyle& own = m_target.target->GetStyle();
    const propbar::SheetWidthEntry e =
        propbar::PlanSheetLineWidth(scale, step, m_widthText, propbar::SheetLineUnit(m_target, Metric()), Metric(),
                                    UsStyle(), propbar::SheetWeightInForce(m_target), own.GetDrawnLineWeight());
    // After the message the bad text stays in the box and the shape keeps its width.
    if (!e.parsed) {
        AppMessage(LoadResString(kSheetWidthMessage), kSheetStopIcon);
        return;
    }
    // This comes before the write test, so the text from the plan is shown even when the weight is
    // not written.
    if (e.shown != m_widthText) {
        m_widthText = e.shown;
        SheetSetEditText(*this, kWidthId, m_widthText);
    }
    if (!e.write)
        return;
    propbar::WriteSheetLineWidth(m_target, e.weight);
    // The weight is read back from the target instead of taken from e.weight, so the box shows
    // what is in force after the write.
    m_widthText = scale.FormatLuAsPoints(propbar::SheetWeightInForce(m_target));
    SheetSetEditText(*this, kWidthId, m_widthText);
    RedrawPreview();
}

// Changes the radius by giving the wrap a new figure of the same centre, size and rotation. The
// step codes are those of ApplyWidth. Text that does not parse brings up the message and leaves
// the figure as it is.
void CPgShapePropLine::ApplyCornerRadius(int step)
{
    auto* wrap = dynamic_cast<kCfWrap*>(m_target.target);
    if (!IsBox() || !wrap)
        return;
    const DgmScale& scale = SheetScaleOf(m_target);
    std::wstring shown, bare;
    int32_t lu = 0;
    if (!scale.ParseMeasurement(step, SheetEditText(*this, kCornerId), propbar::SheetLineUnit(m_target, Metric()), shown,
                                bare, lu, true, nullptr, DgmScale::GetUserUnitWords(), Metric(), UsStyle())) {
        AppMessage(LoadResString(kSheetWidthMessage), kSheetStopIcon);
        return;
    }
    const closedFigure* figure = wrap->GetFigure();
    const int32_t w = figure->GetWidth(), h = figure->GetHeight();
    // The radius may reach half the shorter side. A box of 300 by 200 allows 200 / 2 = 100, so an
    // entry of 150 becomes 100 and a negative one becomes 0. The outer max keeps the upper bound
    // of the clamp from falling below its lower bound.
    const int32_t largest = std::max<int32_t>(0, std::min(w, h) / 2);
    const int32_t radius = std::clamp<int32_t>(lu, 0, largest);
    SheetSetEditText(*this, kCornerId, scale.FormatLength(scale.LuToWorld(radius), Metric(), true, UsStyle()));
    // Centre and rotation are read, like the size above, before SetFigure replaces the figure they
    // come from.
    const SPoint c = figure->GetBoxCenter();
    const double rot = figure->GetRotation();
    // A radius of 0 gives a plain cfRect. Both results pass the exact class test of IsBox, so the
    // radius can be raised again later. The new figure is handed to the wrap and is not deleted
    // here.
    wrap->SetFigure(radius > 0 ? static_cast<closedFigure*>(new cfRndRect(c, w, h, rot, radius))
                               : static_cast<closedFigure*>(new cfRect(c, w, h, rot)));
    wrap->ReleaseTransient();
    RedrawPreview();
}

// Takes the line back to the parent's look. The parent is required because the line weight is
// copied from its style.
void CPgShapePropLine::OnRestoreDefaults()
{
    kShape* parent = m_target.Parent();
    if (m_target.path.empty() || !m_target.target || !parent)
        return;
    kStyle& style = m_target.target->GetStyle();
    style.RemoveElement(RUNTIME_CLASS(ksLn));
    // uint8_t(~1) is 0xFE, so bit 0 is cleared and the other seven bits keep their values.
    style.IncludeBits &= uint8_t(~1);
    style.LineWeightLu = parent->GetStyle().LineWeightLu;
    m_target.target->PropagateStyle();
    // The values are loaded after the style has been reset and propagated, so the controls show
    // the restored line.
    LoadValues();
    RedrawPreview();
}

bool CPgShapePropLine::OnKillActive()
{
    // A width that was typed but not yet applied is taken before the page is left. Whether the
    // page may be left is the base class's answer.
    ApplyWidth(0);
    return CShapeSheetPage::OnKillActive();
}

LRESULT CPgShapePropLine::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    // This page binds a single picker, so it does not look at the role in wParam; the interior and
    // text pages, with two pickers, do.
    if (msg == kColorPicker::kChangedMsg) {
        if (m_target.target && m_picker) {
            m_target.target->GetStyle().SetLineColorRGB(COLORREF(m_picker->GetColor()), 0);
            m_target.target->PropagateStyle();
            RedrawPreview();
        }
        return 0;
    }
    return CShapeSheetPage::WindowProc(msg, wParam, lParam, payload);
}

bool CPgShapePropLine::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    // The spin's commands become the step codes 3 for up and 4 for down. A call with `info` set
    // runs nothing here and goes to the base class.
    if (code == CN_COMMAND && !info) {
        switch (id) {
        case kWidthUp: ApplyWidth(3); return true;
        case kWidthDown: ApplyWidth(4); return true;
        case kCornerUp: ApplyCornerRadius(3); return true;
        case kCornerDown: ApplyCornerRadius(4); return true;
        default: break;
        }
    }
    return CShapeSheetPage::OnCmdMsg(id, code, extra, info);
}

// ---- interior page -----------------------------------------------------------------------------

void CPgShapePropInterior::DeclareControls(ControlBinder& binder)
{
    CShapeSheetPage::DeclareControls(binder);
    binder.Bind(kMainPicker, m_main);
    binder.Bind(kSecondPicker, m_second);
    binder.Bind(kPatternId, SheetComboFactory(m_pattern));
}

bool CPgShapePropInterior::OnInitDialog()
{
    CShapeSheetPage::OnInitDialog();
    for (int id : {kMainTrack, kSecondTrack})
        if (auto* track = GetDlgItem<wxSlider>(id)) {
            track->SetRange(-100, 100);
            track->SetValue(0);
            track->SetLineSize(1);
            track->SetPageSize(5);
            track->SetTickFreq(20);
            // Scroll codes: 0..3 line and page steps, 4 released, 5 dragging; the toolkit's
            // closing "changed" after each of them is the end of the scroll (8).
            const std::pair<wxEventTypeTag<wxScrollEvent>, int> codes[] = {
                {wxEVT_SCROLL_LINEUP, 0},       {wxEVT_SCROLL_LINEDOWN, 1},    {wxEVT_SCROLL_PAGEUP, 2},
                {wxEVT_SCROLL_PAGEDOWN, 3},     {wxEVT_SCROLL_THUMBRELEASE, 4}, {wxEVT_SCROLL_THUMBTRACK, 5},
                {wxEVT_SCROLL_CHANGED, 8}};
            // The id and code are captured by value, because the loop variables and the table are
            // gone by the time the slider reports.
            for (const auto& [type, code] : codes)
                track->Bind(type, [this, id, code](wxScrollEvent& e) { OnBrightnessSlider(id, code, e.GetPosition()); });
        }
    for (int id : {kMainArrows, kSecondArrows, kAngleArrows})
        if (auto* bar = GetDlgItem<wxScrollBar>(id)) {
            // A range of 201 with a thumb of 1 gives the positions 0 to 200, so 100 is the exact
            // middle and leaves room for a step either way. The position carries no value; just
            // the direction of the step is used.
            bar->SetScrollbar(100, 1, 201, 1);
            // Back to the middle after each step: a bar at its end would stop reporting.
            for (const bool up : {true, false})
                bar->Bind(up ? wxEVT_SCROLL_LINEUP : wxEVT_SCROLL_LINEDOWN, [this, id, bar, up](wxScrollEvent&) {
                    OnBrightnessSpin(id, up);
                    bar->SetThumbPosition(100);
                });
        }
    if (m_main)
        m_main->SetRole(0, this);
    if (m_second)
        m_second->SetRole(3, this);
    const propbar::SheetBlendRows blends = propbar::SheetBlendRowsFor(m_target);
    const propbar::SheetFill fill = propbar::ReadSheetFill(m_target);
    if (m_preview) {
        // The preview paints over white itself; a closed figure's own blend is fitted by
        // its bounds, not by what it draws.
        m_preview->m_erase = 0;
        const int own = propbar::SheetOwnFillPattern(m_target);
        if (dynamic_cast<kCfWrap*>(m_target.target) && own >= 5 && own <= 7)
            m_preview->m_renderedExtent = 0;
    }
    if (m_pattern) {
        // The rows offered depend on which blends the target allows, so the list is filled before
        // its height is fitted and the current pattern is selected.
        m_pattern->FillPatterns(blends.twoColour, blends.gradients);
        SheetFitComboHeight(m_pattern);
        m_pattern->SelectPattern(fill.pattern);
        m_pattern->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnPatternChange(); });
    }
    // The fallback colour is read once, when the page opens. Later pattern choices are given this
    // kept colour, whatever fill has been written in between.
    m_fallback = propbar::SheetFallbackColor(m_target);
    m_angle = fill.angle;
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        if (TemplateIdOfWindow(e.GetId()) == kRestoreId)
            OnRestoreDefaults();
        else
            e.Skip();
    });
    RefreshControls();
    return true;
}

void CPgShapePropInterior::ShowBrightness(int trackId, int valueId, const viColor& c)
{
    // A colour that brightness does not apply to shows 0 on both the slider and the number beside
    // it. Its stored brightness is not changed by this.
    const int b = propbar::SheetBrightnessApplies(c) ? c.GetBrightness() : 0;
    if (auto* track = GetDlgItem<wxSlider>(trackId); track && track->GetValue() != b)
        track->SetValue(b);
    if (wxWindow* text = GetDlgItem(valueId))
        text->SetLabel(wxString::Format("%d", b));
}

// Reads the fill from the target again instead of relying on what the caller just wrote, so the
// controls show the stored state. An unset colour is shown as white without being written. The
// pattern list is left alone here.
void CPgShapePropInterior::RefreshControls()
{
    const propbar::SheetFill f = propbar::ReadSheetFill(m_target);
    if (m_main)
        m_main->SetColor(f.main.IsSet() ? f.main.GetColor() : 0xFFFFFF);
    ShowBrightness(kMainTrack, kMainValue, f.main);
    if (m_second)
        m_second->SetColor(f.second.IsSet() ? f.second.GetColor() : 0xFFFFFF);
    ShowBrightness(kSecondTrack, kSecondValue, f.second);
    UpdateAngleLabel();
    UpdateLabels(f);
}

void CPgShapePropInterior::UpdateAngleLabel()
{
    const int id = propbar::SheetAngleTextId(m_target);
    // A text id of 0 gives an empty label. Otherwise %1 is replaced by the angle: with a text
    // "Angle %1" and m_angle 45 the label reads "Angle 45".
    const std::wstring text = id ? GlobalUtil::ReplaceAll(LoadResString(uint32_t(id)), L"%1", std::to_wstring(m_angle))
                                 : std::wstring();
    if (wxWindow* label = GetDlgItem(kAngleText); label && label->GetLabel().ToStdWstring() != text)
        label->SetLabel(wxString(text));
}

// Captions, the second picker and the angle controls follow the fill pattern. The brightness rows
// follow their own colour instead, so a row can be off while the picker beside it can still be
// used.
void CPgShapePropInterior::UpdateLabels(const propbar::SheetFill& f)
{
    const propbar::SheetFillLabels l = propbar::SheetFillLabelsFor(f.pattern);
    if (wxWindow* g = GetDlgItem(kMainGroup))
        g->SetLabel(wxString(LoadResString(uint32_t(l.mainCaption))));
    if (wxWindow* g = GetDlgItem(kSecondGroup))
        g->SetLabel(wxString(LoadResString(uint32_t(l.secondCaption))));
    SheetEnable(*this, kSecondPicker, l.secondEnabled);
    SheetShow(*this, kAngleText, l.angleShown);
    SheetShow(*this, kAngleArrows, l.angleShown);
    const bool mainOn = propbar::SheetBrightnessApplies(f.main), secondOn = propbar::SheetBrightnessApplies(f.second);
    for (int id : {kMainLabel, kMainTrack, kMainValue, kMainArrows})
        SheetEnable(*this, id, mainOn);
    for (int id : {kSecondLabel, kSecondTrack, kSecondValue, kSecondArrows})
        SheetEnable(*this, id, secondOn);
    SheetEnable(*this, kRestoreId, !m_target.path.empty());
}

// Pattern, colour, slider and arrow changes end here, which keeps m_angle in step with the stored
// fill. Just the angle label is refreshed; callers that change a pattern or colour call
// RefreshControls afterwards.
void CPgShapePropInterior::Write(const propbar::SheetFill& fill)
{
    propbar::WriteSheetFill(m_target, fill);
    m_angle = fill.angle;
    UpdateAngleLabel();
    RedrawPreview();
}

void CPgShapePropInterior::OnPatternChange()
{
    // A missing list is treated like a list without a selection.
    const int sel = m_pattern ? m_pattern->GetSelection() : -1;
    if (sel < 0 || !m_target.target)
        return;
    const propbar::SheetFill f = propbar::ReadSheetFill(m_target);
    Write(propbar::ChooseSheetPattern(f, m_pattern->PatternAt(sel), m_fallback, propbar::SheetIsUnitSide(m_target)));
    RefreshControls();
}

// `kind` is the role given to the pickers in OnInitDialog, 0 for the main and 3 for the second,
// and arrives as wParam of the change message. The controls are refreshed afterwards because a new
// colour can switch its brightness row on or off.
void CPgShapePropInterior::OnColorChosen(int kind)
{
    kColorPicker* picker = Picker(kind);
    if (!picker || !m_target.target)
        return;
    const propbar::SheetFill chosen = propbar::ChooseSheetColor(propbar::ReadSheetFill(m_target), kind, picker->GetColor());
    Write(chosen);
    RefreshControls();
}

// Works with the scroll codes set up in OnInitDialog. For 4 and 5 the reported position is cut and
// the slider is moved to the cut value, for 0 to 3 the slider's own value counts, and for 8 the
// stored brightness is kept and written once more.
void CPgShapePropInterior::OnBrightnessSlider(int trackId, int code, int position)
{
    if (trackId != kMainTrack && trackId != kSecondTrack)
        return;
    propbar::SheetFill f = propbar::ReadSheetFill(m_target);
    // `c` refers into the local fill, so setting its brightness changes the very fill that Write
    // stores below.
    viColor& c = trackId == kMainTrack ? f.main : f.second;
    auto* track = GetDlgItem<wxSlider>(trackId);
    int value = c.GetBrightness();
    if (code == 4 || code == 5) {
        const int cut = propbar::CutSheetBrightness(position);
        if (track && track->GetValue() != cut)
            track->SetValue(cut);
        if (code == 4 || cut != c.GetBrightness())
            value = cut;
    } else if (code >= 0 && code <= 3 && track) {
        value = track->GetValue();
    }
    c.SetBrightness(int16_t(value));
    if (wxWindow* text = GetDlgItem(trackId == kMainTrack ? kMainValue : kSecondValue))
        text->SetLabel(wxString::Format("%d", value));
    Write(f);
}

// The angle arrows step the angle by a rule that depends on the pattern. The other two move the
// brightness by 1 from where its slider stands, so slider, number and stored colour change
// together.
void CPgShapePropInterior::OnBrightnessSpin(int arrowsId, bool up)
{
    propbar::SheetFill f = propbar::ReadSheetFill(m_target);
    if (arrowsId == kAngleArrows) {
        f.angle = propbar::StepSheetAngle(f.angle, up, f.pattern);
    } else {
        const bool main = arrowsId == kMainArrows;
        auto* track = GetDlgItem<wxSlider>(main ? kMainTrack : kSecondTrack);
        if (!track)
            return;
        const int at = track->GetValue();
        // Stops at the ends of the slider's range: from 99 a step up gives 100, while at 100 it
        // returns without writing.
        if ((up && at > 99) || (!up && at < -99))
            return;
        const int value = at + (up ? 1 : -1);
        track->SetValue(value);
        (main ? f.main : f.second).SetBrightness(int16_t(value));
        if (wxWindow* text = GetDlgItem(main ? kMainValue : kSecondValue))
            text->SetLabel(wxString::Format("%d", value));
    }
    Write(f);
}

void CPgShapePropInterior::OnRestoreDefaults()
{
    if (m_target.path.empty() || !m_target.target || !m_target.Parent())
        return;
    propbar::RestoreSheetFill(m_target);
    // RefreshControls does not touch the pattern list, so the restored pattern has to be selected
    // here.
    if (m_pattern)
        m_pattern->SelectPattern(propbar::ReadSheetFill(m_target).pattern);
    // Set before RefreshControls, which writes m_angle into the angle label.
    m_angle = 0;
    RefreshControls();
    RedrawPreview();
}

LRESULT CPgShapePropInterior::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    if (msg == kColorPicker::kChangedMsg) {
        OnColorChosen(int(wParam));
        return 0;
    }
    return CShapeSheetPage::WindowProc(msg, wParam, lParam, payload);
}

// ---- formatting bar ----------------------------------------------------------------------------

kToolBar* MakeTextFormatBar(wxWindow* parent, bool constrain)
{
    using T = CPgShapePropText;
    // The bar is a child window of `parent`, which destroys it along with its other children, so
    // callers keep the pointer without deleting it.
    auto* bar = new kToolBar(parent, WindowId(T::kBarId), wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
    const wxBitmap strip = LoadPatternBitmap(2559);
    // The tile width follows from the strip: a strip 15 pixels high has tiles 16 wide.
    const int tile = strip.IsOk() ? strip.GetHeight() + 1 : 16;
    auto image = [&](int index) {
        // An index beyond the strip gets a 16 by 16 stand-alone bitmap. With tiles of 16 and a
        // strip 160 wide, index 9 ends at (9 + 1) * 16 = 160 and still fits, while index 10 does
        // not.
        if (!strip.IsOk() || (index + 1) * tile > strip.GetWidth())
            return wxBitmap(16, 16);
        return strip.GetSubBitmap(wxRect(index * tile, 0, tile, strip.GetHeight()));
    };
    struct BarButton {
        int command;
        int image;
        bool check;
    };
    // The alignment buttons are push buttons that still show the alignment in force pressed;
    // only a toggle tool can show that, and the owner's bar update keeps it in step.
    const BarButton buttons[] = {{T::kBold, 0, true},   {T::kItalic, 1, true},  {T::kUnderline, 2, true},
                                 {0, 0, false},         {T::kLeft, 3, true},    {T::kCentre, 4, true},
                                 {T::kRight, 5, true},  {0, 0, false},          {T::kTop, 6, true},
                                 {T::kMiddle, 7, true}, {T::kBottom, 8, true},  {0, 0, false},
                                 {T::kConstrain, 9, true}};
    for (const BarButton& b : buttons) {
        // The constrain button is the last entry of the table, so leaving the loop here drops no
        // other button.
        if (b.command == T::kConstrain && !constrain)
            break;
        if (!b.command) {
            bar->AddSeparator();
            continue;
        }
        // Tooltip: the command's caption; status prompt: its description.
        const std::wstring entry = LoadResString(uint32_t(b.command));
        bar->AddTool(WindowId(b.command), wxString(), image(b.image), wxNullBitmap,
                     b.check ? wxITEM_CHECK : wxITEM_NORMAL, wxString(ui::ToolTipTextOf(entry)),
                     wxString(ui::CommandStringDescription(entry)));
    }
    // Realize has to follow the last AddTool, as the toolbar lays out the tools added so far.
    bar->Realize();
    return bar;
}

// `font` is a copy of the font in force, so a toggle starts from the look the user sees, even
// where that is inherited, and SetFont then stores the result on this text. Alignment and
// constrain return early because they leave the font alone. An unknown id gives false and changes
// nothing.
bool ApplyTextFormat(ksText& text, LOGFONTW font, int id)
{
    using T = CPgShapePropText;
    switch (id) {
    case T::kBold: font.lfWeight = propbar::ToggleSheetBold(font.lfWeight); break;
    case T::kItalic: font.lfItalic = font.lfItalic ? 0 : 1; break;
    case T::kUnderline: font.lfUnderline = font.lfUnderline ? 0 : 1; break;
    case T::kLeft:
    case T::kCentre:
    case T::kRight:
        // Bit 4 goes with the horizontal alignment and bit 8 with the vertical one; the colour
        // handler of the text page uses 1 and 2. The bit is added with |= so that the others stay
        // as they are.
        text.IncludeBits |= 4;
        text.AlignHorz = uint8_t(id == T::kLeft ? 0 : id == T::kCentre ? 1 : 2);
        text.InvalidateLayout();
        return true;
    case T::kTop:
    case T::kMiddle:
    case T::kBottom:
        text.IncludeBits |= 8;
        text.AlignVert = uint8_t(id == T::kTop ? 0 : id == T::kMiddle ? 1 : 2);
        text.InvalidateLayout();
        return true;
    case T::kConstrain:
        // Switches between 1 and 2, and a value that is neither becomes 1. TextFormatChecked shows
        // the button pressed at 1.
        text.Constraints = text.Constraints == 1 ? 2 : 1;
        text.InvalidateLayout();
        return true;
    default: return false;
    }
    text.SetFont(font);
    text.InvalidateLayout();
    return true;
}

// Names are compared in upper case and by their beginning, and the first entry that starts with
// the face is selected. An empty face therefore matches the first entry. Without a match the
// selection stays as it was.
void SelectFontFace(wxItemContainer& fonts, const LOGFONTW& font)
{
    std::wstring faceName;
    // The units are copied one at a time because wchar_t is wider than 16 bits on some platforms.
    // The loop also ends at the array's size, so a name that fills the array without a closing
    // zero is not read past its end.
    for (size_t i = 0; i < std::size(font.lfFaceName) && font.lfFaceName[i]; ++i)
        faceName += wchar_t(font.lfFaceName[i]);
    const std::wstring face = GlobalUtil::ToUpper(faceName);
    for (unsigned i = 0; i < fonts.GetCount(); ++i)
        if (GlobalUtil::ToUpper(fonts.GetString(i).ToStdWstring()).rfind(face, 0) == 0) {
            fonts.SetSelection(int(i));
            return;
        }
}

LOGFONTW WithFaceName(LOGFONTW font, const std::wstring& face)
{
    const std::wstring cut = propbar::CutSheetFaceName(face);
    // The array is cleared first and the copy stops one short of its size, so the name ends with a
    // zero: 32 places take at most 31 units. The font came in by value, so the caller's own stays
    // unchanged.
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), char16_t(0));
    for (size_t i = 0; i < cut.size() && i + 1 < std::size(font.lfFaceName); ++i)
        font.lfFaceName[i] = char16_t(cut[i]);
    return font;
}

// Font and alignment are judged by what is in force, inherited or not. Constrain is read from the
// text element itself and shows unpressed without one. The alignment numbers are the ones
// ApplyTextFormat writes.
bool TextFormatChecked(const propbar::SheetTextInForce& f, const ksText* text, int id)
{
    using T = CPgShapePropText;
    switch (id) {
    case T::kBold: return f.font.lfWeight == 700;
    case T::kItalic: return f.font.lfItalic != 0;
    case T::kUnderline: return f.font.lfUnderline != 0;
    case T::kLeft: return f.horizontal == 0;
    case T::kCentre: return f.horizontal == 1;
    case T::kRight: return f.horizontal == 2;
    case T::kTop: return f.vertical == 0;
    case T::kMiddle: return f.vertical == 1;
    case T::kBottom: return f.vertical == 2;
    case T::kConstrain: return text && text->Constraints == 1;
    default: return false;
    }
}

// ---- text page ---------------------------------------------------------------------------------

void CPgShapePropText::DeclareControls(ControlBinder& binder)
{
    CShapeSheetPage::DeclareControls(binder);
    binder.Bind(kTextPicker, m_textPicker);
    binder.Bind(kBackPicker, m_backPicker);
}

bool CPgShapePropText::OnInitDialog()
{
    CShapeSheetPage::OnInitDialog();
    if (!m_target.target)
        return true;
    // The handlers of this page edit through m_text, so it is fetched before the controls can
    // report anything. OnRestoreDefaults removes the element and has to fetch the pointer again.
    m_text = propbar::EnsureSheetText(m_target);
    if (wxTextCtrl* size = SheetEdit(*this, kSizeId)) {
        kSpinner::CreateBeside(size, this, WindowId(kSizeSpin), this, WM_COMMAND, kSizeUp, kSizeDown, 0,
                               ::IsTouchScreen() != 0);
        // The size is applied after the focus event is over, because a bad entry opens a message
        // and sends the focus back to this box.
        size->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            CallAfter([this] { ApplyFontSize(0); });
        });
    }
    if (!m_textPicker || !m_backPicker)
        return true;
    m_textPicker->SetRole(2, this);
    m_backPicker->SetRole(4, this);

    // The formatting bar, 5 pixels below the font box.
    m_bar = MakeTextFormatBar(this, true);
    // The bar keeps its left-to-right order under a right-to-left layout.
    if (m_bar->GetLayoutDirection() == wxLayout_RightToLeft)
        m_bar->SetLayoutDirection(wxLayout_LeftToRight);
    if (wxWindow* font = GetDlgItem(kFontId)) {
        const wxRect r = font->GetRect();
        const wxSize fixed = m_bar->GetBestSize();
        // Half of the bar's spare height is taken as its side margin. A bar 30 high with tools 24
        // high gives (30 - 24) / 2 = 3, so it starts 3 pixels left of the font box, but not left
        // of the page's edge.
        const int left = std::max(0, r.GetLeft() - (fixed.y - m_bar->GetToolSize().y) / 2);
        // Five free pixels between the box and the bar.
        m_bar->SetSize(left, r.y + r.height + 5, fixed.x + 2, fixed.y + 2);
    }
    m_bar->Bind(wxEVT_TOOL, [this](wxCommandEvent& e) { RunFormatCommand(TemplateIdOfWindow(e.GetId())); });

    if (auto* fonts = dynamic_cast<wxItemContainer*>(GetDlgItem(kFontId))) {
        for (const std::wstring& name : GetInstalledFontNames())
            fonts->Append(wxString(name));
        // The cast above accepts different kinds of list, and they report differently: a wxChoice
        // sends wxEVT_CHOICE, a wxComboBox wxEVT_COMBOBOX. Both are bound, so either control
        // works.
        GetDlgItem(kFontId)->Bind(wxEVT_CHOICE, [this, fonts](wxCommandEvent&) {
            OnFaceChosen(fonts->GetStringSelection().ToStdWstring());
        });
        GetDlgItem(kFontId)->Bind(wxEVT_COMBOBOX, [this, fonts](wxCommandEvent&) {
            OnFaceChosen(fonts->GetStringSelection().ToStdWstring());
        });
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        const int id = TemplateIdOfWindow(e.GetId());
        if (id == kRestoreId)
            OnRestoreDefaults();
        else if (id == kEditTextId)
            OnEditText();
        else
            e.Skip();
    });
    // Comes after the font names are added, since the face in force is looked up in that list.
    UpdateControls();
    UpdateBar();
    // Layers, lines labelled with their own length and linked symbols have no text to edit.
    const bool linked = dynamic_cast<kLinkSymb*>(m_target.target) != nullptr;
    const auto* line = dynamic_cast<kLnWrap*>(m_target.target);
    const bool showsLength = line && line->DimensionFlag == 1;
    SheetEnable(*this, kEditTextId, m_target.path.size() >= 2 && !linked && !showsLength);
    return true;
}

void CPgShapePropText::UpdateControls()
{
    const propbar::SheetTextInForce f = propbar::SheetTextFor(m_target.drawing, m_target.path, m_target.target);
    if (auto* fonts = dynamic_cast<wxItemContainer*>(GetDlgItem(kFontId)))
        SelectFontFace(*fonts, f.font);
    // Remembers the text put into the size box, so OnKillActive can tell a new entry from the
    // value shown.
    m_sizeShown = propbar::FormatSheetFontSize(SheetScaleOf(m_target), f.font.lfHeight, Metric(), UsStyle());
    SheetSetEditText(*this, kSizeId, m_sizeShown);
    if (m_textPicker)
        m_textPicker->SetColor(f.textColor);
    if (m_backPicker)
        m_backPicker->SetColor(f.backColor);
}

bool CPgShapePropText::IsChecked(int id) const
{
    return TextFormatChecked(propbar::SheetTextFor(m_target.drawing, m_target.path, m_target.target), m_text, id);
}

void CPgShapePropText::UpdateBar()
{
    if (!m_bar)
        return;
    // ToggleTool raises no wxEVT_TOOL, so bringing the buttons into step runs no format command.
    for (int id : {kBold, kItalic, kUnderline, kLeft, kCentre, kRight, kTop, kMiddle, kBottom, kConstrain})
        m_bar->ToggleTool(WindowId(id), IsChecked(id));
}

void CPgShapePropText::WriteFont(const LOGFONTW& font)
{
    if (!m_text)
        return;
    m_text->SetFont(font);
    // A layout measured with the old font no longer fits, so it is dropped before the preview
    // redraws.
    m_text->InvalidateLayout();
    RedrawPreview();
}

// A clicked toggle button has already flipped itself when this runs. UpdateBar then sets the
// buttons from the text again, which releases the old alignment button and keeps the chosen one
// pressed even if it is clicked twice.
void CPgShapePropText::RunFormatCommand(int id)
{
    if (!m_text ||
        !ApplyTextFormat(*m_text, propbar::SheetTextFor(m_target.drawing, m_target.path, m_target.target).font, id))
        return;
    RedrawPreview();
    UpdateBar();
}

void CPgShapePropText::OnFaceChosen(const std::wstring& face)
{
    if (!m_text || face.empty())
        return;
    WriteFont(WithFaceName(propbar::SheetTextFor(m_target.drawing, m_target.path, m_target.target).font, face));
}

// Parses or steps the text in the size box, then puts the new height into the font in force, so
// face, weight and the other font settings stay as they were.
void CPgShapePropText::ApplyFontSize(int step)
{
    if (!m_text)
        return;
    const propbar::SheetFontSize r =
        propbar::PlanSheetFontSize(SheetScaleOf(m_target), step, SheetEditText(*this, kSizeId), Metric(), UsStyle());
    if (!r.parsed) {
        // A typed size that does not parse is reported and the focus returns to the box for
        // another try. A failed spin step ends without a message.
        if (step == 0) {
            AppMessage(LoadResString(kSheetSizeMessage), kSheetStopIcon);
            if (wxTextCtrl* size = SheetEdit(*this, kSizeId))
                size->SetFocus();
        }
        return;
    }
    LOGFONTW font = propbar::SheetTextFor(m_target.drawing, m_target.path, m_target.target).font;
    font.lfHeight = r.height;
    m_sizeShown = r.shown;
    SheetSetEditText(*this, kSizeId, r.shown);
    WriteFont(font);
}

bool CPgShapePropText::OnKillActive()
{
    // If the box still holds the text last put there, nothing is applied, so leaving the page does
    // not write a font nobody changed.
    if (m_text && SheetEdit(*this, kSizeId) && SheetEditText(*this, kSizeId) != m_sizeShown)
        ApplyFontSize(0);
    return CShapeSheetPage::OnKillActive();
}

// Editing needs a path of at least two ids, the condition that also enables the button. Without a
// drawing context the zoom counts as 1.0. The preview is redrawn whatever the dialog's outcome.
void CPgShapePropText::OnEditText()
{
    if (m_target.target && m_target.path.size() >= 2)
        RunShapeTextDialog(*m_target.target, m_target.path, m_target.drawing,
                           m_context && m_context->dc ? m_context->dc->GetZoom() : 1.0, this, m_zoom);
    RedrawPreview();
}

// Drops the shape's own text formatting and takes font and alignment from the parent, but keeps
// the words. The parent's path is the path without its last id, so {3, 17} gives {3}. A path of
// one id leaves an empty parent path, and then no words are kept.
void CPgShapePropText::OnRestoreDefaults()
{
    if (!m_target.target || m_target.path.empty())
        return;
    std::vector<uint32_t> parentPath = m_target.path;
    parentPath.pop_back();
    const propbar::SheetTextInForce parent =
        propbar::SheetTextFor(m_target.drawing, parentPath, m_target.Parent());
    // The words are copied before RemoveElement, because m_text may point to the element that is
    // about to go.
    const std::wstring kept = parentPath.empty() || !m_text ? std::wstring() : m_text->TheText;
    kStyle& style = m_target.target->GetStyle();
    style.RemoveElement(RUNTIME_CLASS(ksText));
    // The old pointer must not be used after the removal. If the style still finds a text, that
    // one is taken; otherwise a new one is made with the parent's font and alignment.
    m_text = dynamic_cast<ksText*>(style.FindText());
    if (!m_text)
        m_text = style.FindOrAddText(parent.font, parent.horizontal, parent.vertical);
    if (!kept.empty() && m_text->TheText != kept) {
        m_text->SetText(kept);
        m_text->InvalidateLayout();
    }
    UpdateControls();
    UpdateBar();
    RedrawPreview();
}

LRESULT CPgShapePropText::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    if (msg == kColorPicker::kChangedMsg) {
        // wParam carries the role given in OnInitDialog, 2 for the text colour and 4 for the
        // background. Bits 1 and 2 of IncludeBits are set together with the matching colour.
        if (m_text && wParam == 2 && m_textPicker) {
            m_text->TextColor = viColor(m_textPicker->GetColor(), 0);
            m_text->IncludeBits |= 1;
        } else if (m_text && wParam == 4 && m_backPicker) {
            m_text->BkColor = viColor(m_backPicker->GetColor(), 0);
            m_text->IncludeBits |= 2;
        }
        if (m_text)
            m_text->InvalidateLayout();
        RedrawPreview();
        return 0;
    }
    return CShapeSheetPage::WindowProc(msg, wParam, lParam, payload);
}

bool CPgShapePropText::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    if (code == CN_COMMAND && !info && (id == kSizeUp || id == kSizeDown)) {
        ApplyFontSize(id == kSizeUp ? 3 : 4);
        return true;
    }
    return CShapeSheetPage::OnCmdMsg(id, code, extra, info);
}

// ---- the sheet ---------------------------------------------------------------------------------

// ---- settings grid ---------------------------------------------------------------

CPgShapePropGrid::CPgShapePropGrid(propbar::SheetTarget target, kToolContext* context)
    : CShapeSheetPage(kTemplateId, std::move(target), context)
{
}

// Members are destroyed after this body has run, so m_doc still exists while the form window is
// detached from it.
CPgShapePropGrid::~CPgShapePropGrid()
{
    // The window lets go of the form before the form's document goes.
    if (m_form) {
        m_form->DetachForm();
        m_form->Destroy();
    }
}

// Without a target neither the form nor its document is made, which is why PlaceForm, OnOK and the
// destructor test for them.
bool CPgShapePropGrid::OnInitDialog()
{
    kShape* target = m_target.target;
    if (!target)
        return true;
    CShapeSheetPage::OnInitDialog();
    m_form = new kWndFormEntry(this, WindowId(kFormId));
    m_hbar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    m_vbar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    m_form->SetScrollBars(m_hbar, m_vbar);
    // Placed once at once, so the layout does not depend on a later size event.
    PlaceForm();
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        PlaceForm();
    });
    // The grid lives in a document of this page's own. Values edited there do not reach the shape
    // until OnOK writes them back.
    m_doc = std::make_unique<CDossekDoc>();
    // The layer that holds the target names its list; none for the drawing or a layer.
    std::wstring layerName;
    if (target != m_target.drawing && !target->Qry_IsLayer())
        if (auto* layer = dynamic_cast<kLayer*>(m_target.At(1)))
            layerName = layer->GetName();
    m_grid = BuildShapePropertyGrid(*m_doc->GetWorkbook(), *target, layerName);
    m_form->SetForm(m_doc.get(), m_grid->GetId(), 1, nullptr);
    return true;
}

// Gives the form what the two scroll bars leave. A client area of 300 by 200 with bars 17 thick
// makes the form 283 by 183, with the vertical bar at x 283 and the horizontal one at y 183. The
// form keeps at least 1 pixel either way, and its scroll bars are updated last, from the new size.
void CPgShapePropGrid::PlaceForm()
{
    if (!m_form || !m_hbar || !m_vbar)
        return;
    const wxSize client = GetClientSize();
    const int bw = std::min(client.x, m_vbar->GetBestSize().x), bh = std::min(client.y, m_hbar->GetBestSize().y);
    const int w = std::max(client.x - bw, 1), h = std::max(client.y - bh, 1);
    m_form->SetSize(0, 0, w, h);
    m_vbar->SetSize(w, 0, bw, h);
    m_hbar->SetSize(0, h, w, bh);
    m_form->UpdateScrollBars();
}

void CPgShapePropGrid::OnOK()
{
    if (!m_target.target || !m_grid)
        return;
    // A value still being typed has to be closed into the grid first, or the write back would miss
    // it.
    if (m_form)
        m_form->EndEditing();
    WriteBackShapePropertyGrid(*m_grid, *m_target.target);
}

// Picks the page class by id; an unknown id is passed over, so a sheet can end up without pages.
// m_pages owns the pages while AddPage gets a plain pointer. That pointer stays valid as the
// vector grows, because the pages themselves do not move.
CShapeSettingsSheet::CShapeSettingsSheet(kShapeSheet& sheet, kToolContext& context) : CUiSheet(sheet.title)
{
    const propbar::SheetTarget target{sheet.previewDrawing, sheet.pagePath, sheet.preview};
    for (const kSheetPage& p : sheet.pages) {
        std::unique_ptr<CShapeSheetPage> page;
        if (p.id == 1020)
            page = std::make_unique<CPgShapePropInterior>(target, &context);
        else if (p.id == 1021)
            page = std::make_unique<CPgShapePropLine>(target, &context, p.titleId);
        else if (p.id == 1022)
            page = std::make_unique<CPgShapePropText>(target, &context, sheet.textZoom);
        else if (p.id == 1025)
            page = std::make_unique<CPgShapePropGrid>(target, &context);
        if (!page)
            continue;
        // The zoom has to be in place before the page window is created, as OnInitDialog passes it
        // to the preview.
        page->SetViewZoom(sheet.textZoom);
        AddPage(page.get());
        m_pages.push_back(std::move(page));
    }
}

CShapeSettingsSheet::~CShapeSettingsSheet() = default;

// The page stays owned by the sheet, so the pointer is valid while the sheet lives. An id without
// a page gives null.
CShapeSheetPage* CShapeSettingsSheet::PageById(int templateId) const
{
    for (const auto& p : m_pages)
        if (p->TemplateId() == templateId)
            return p.get();
    return nullptr;
}

// An empty runner brings back the modal showing.
void SetShapeSheetRun(ShapeSheetRun run)
{
    SheetRunStorage() = std::move(run);
}

// False covers a sheet without a preview, without a usable page or without a window, as well as
// one not closed with 1. The pages edit the shape that `sheet` refers to, so the caller finds the
// changes there.
bool RunShapeSettingsSheet(kShapeSheet& sheet, kToolContext& context)
{
    if (!sheet.preview)
        return false;
    CShapeSettingsSheet dlg(sheet, context);
    if (dlg.PageCount() == 0)
        return false;
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (!dlg.Create(parent))
        return false;
    // The line page's tab is titled by the kind of the edited object.
    for (size_t i = 0; i < dlg.PageCount(); ++i)
        if (auto* line = dynamic_cast<CPgShapePropLine*>(dlg.Page(i)); line && dlg.Book())
            dlg.Book()->SetPageText(i, wxString(line->Caption()));
    // The runner gets a sheet that is fully created and has its tab titles, and its answer is
    // returned as the result.
    if (SheetRunStorage())
        return SheetRunStorage()(dlg);
    return dlg.ShowModal() == 1;
}

} // namespace ui
