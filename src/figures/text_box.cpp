/*
 * Implements a box of text carried by a rectangle figure, from its creation on the page to its
 * drawing. While the user draws it, Qry_CreateCursor settles the rectangle and Exec_CommitCreate
 * then runs the text editor, keeping the box only if something was typed. From then on Draw refits
 * an auto-sized box to its text before the base class paints it. Fitting replaces the figure, so
 * pointers to the old one must not be kept across a draw.
 */
#include "figures/text_box.h"

#include <algorithm>
#include <cwctype>

#include "core/res_string.h"
#include "figures/closed_figures.h"
#include "figures/figure_ui.h"
#include "platform/archive/archive.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/shape_manager.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

IMPLEMENT_SERIAL(kCfTxt, kCfWrap, 1)

kCfTxt::kCfTxt()
{
    InitStyle();
}

kCfTxt::kCfTxt(const WorldRect& rect) : kCfWrap(new cfRect(rect))
{
    InitStyle();
}

kCfTxt::kCfTxt(const ksText& text, const WorldRect& rect, double rotation) : kCfWrap(new cfRect(rect))
{
    InitStyle();
    // The given text style is used only when the style has no text element yet.
    if (!GetStyle().FindText())
        GetStyle().EnsureTextStyleFrom(text);
    if (rotation != 0)
        RotateAbout(rotation, GetFigure()->GetCenter());
}

kCfTxt::kCfTxt(const kCfTxt& other) : kCfWrap(other), AutoSize(other.AutoSize)
{
    CopyAttributesFrom(other);
}

void kCfTxt::InitStyle()
{
    GetStyle().ClearFill();
    GetStyle().SetLineColorRGB(COLORREF(-1), 0);
}

void kCfTxt::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        ar << AutoSize;
        kCfWrap::Serialize(ar);
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    // Records before schema 2 have no auto-size flag and load with it off. The flag precedes the
    // base class data, so it must be read first.
    AutoSize = schema >= 2 ? ar.ReadValue<uint8_t>() : 0;
    kCfWrap::Serialize(ar);
}

kShape* kCfTxt::Clone() const
{
    return new kCfTxt(*this);
}

void kCfTxt::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    if (e.command == 33350) {
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5817), {1022, 1021, 1020}));
        return;
    }
    kCfWrap::Ntfy_event(e, m);
}

void kCfTxt::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (e.kind == MouseKind::LeftDouble) {
        m.AddCommand(new kCmdEditText(m.GetOwner(), m.GetPath()));
        return;
    }
    if (e.kind == MouseKind::RightUp) {
        if (kToolContext* ctx = e.GetToolContext())
            FigureUi().ShowContextMenu(*ctx, 2518, {}, e.point);
        // The event counts as handled even when there is no tool context to open the menu in.
        return;
    }
    kCfWrap::Ntfy_mouse(e, m);
}

// Measures the text with its style selected, then builds a rectangle of that size which keeps the
// edge or centre the alignment calls for.
void kCfTxt::FitToText(SDC& dc)
{
    ksText* t = GetTextElement();
    const std::wstring text = t ? t->TheText : std::wstring();
    // A missing text element gives an empty string and returns here, so t is not null below.
    if (!AutoSize || text.empty() || !GetFigure())
        return;
    m_laidOut = text;
    // Taken before the figure is replaced, because the alignment at the end needs the old edges.
    const WorldRect old = GetBounds();
    int32_t width = 0, height = 0;
    uint8_t hAlign = 1, vAlign = 1;
    {
        kStyleSelector sel(dc, GetStyle());
        SIZE single{};
        if (!dc.GetTextExtentPoint32W(text, &single) || single.cx <= 0)
            single.cx = 1;
        // The line limit is twice the width of the text measured as one line, computed in 64 bits
        // and capped so that very long text cannot overflow.
        const int64_t limit = std::min<int64_t>(int64_t(single.cx) * 2, INT32_MAX / 2);
        std::vector<std::wstring> lines;
        SIZE extent{};
        dc.BreakTextLines(extent, text, lines, WorldRect{0, 0, int32_t(limit), 0}, t->Constraints);
        width = extent.cx;
        height = extent.cy;
        if (t->MarginPts) {
            // The margins follow the text height: a letter 20 high gives h = 100, which adds 4 * 2
            // + 2 = 10 to the width and 2 * 2 + 2 = 6 to the height.
            const int64_t h = int64_t(dc.GetTextExtent(L"A").cy) * 5;
            width = int32_t(std::min<int64_t>(width + (h * 4 / 100) * 2 + 2, INT32_MAX));
            height = int32_t(std::min<int64_t>(height + (h * 2 / 100) * 2 + 2, INT32_MAX));
        }
        // Copied out while the style is still selected; the selector ends with this block.
        hAlign = dc.m_hAlign;
        vAlign = dc.m_vAlign;
    }
    const double rotation = dynamic_cast<const cfRect*>(GetFigure()) ? GetFigure()->GetRotation() : 0.0;
    // The fitted box, placed as the alignment below will place it.
    cfRect fitted(RectCenter(old), width, height, rotation);
    const WorldRect was = GetFigure()->GetBoundRect(), now = fitted.GetBoundRect();
    // Alignment 0 holds the left or top edge, 2 the right or bottom, and other values the centre.
    // A box from 0 to 100 fitted to 60 is centred at 20 to 80; alignment 0 moves it by -20 to 0 to
    // 60, and 2 by +20 to 40 to 100.
    const int32_t d[2] = {hAlign == 0 ? int32_t(int64_t(was.left) - now.left)
                          : hAlign == 2 ? int32_t(int64_t(was.right) - now.right)
                                        : 0,
                          vAlign == 0 ? int32_t(int64_t(was.top) - now.top)
                          : vAlign == 2 ? int32_t(int64_t(was.bottom) - now.bottom)
                                        : 0};
    fitted.Offset(d);
    // A box that already fits keeps its figure (and with it its handles).
    if (auto* r = dynamic_cast<const cfRect*>(GetFigure());
        r && r->GetBoxCenter() == fitted.GetBoxCenter() && r->GetWidth() == fitted.GetWidth() &&
        r->GetHeight() == fitted.GetHeight() && r->GetRotation() == fitted.GetRotation())
        return;
    SetFigure(new cfRect(RectCenter(old), width, height, rotation));
    if (hAlign == 0)
        AlignLeft(old.left);
    else if (hAlign == 2)
        AlignRight(old.right);
    if (vAlign == 0)
        AlignTop(old.top);
    else if (vAlign == 2)
        AlignBottom(old.bottom);
}

void kCfTxt::Draw(SDC& dc)
{
    // Fitted at every draw; a box being dragged waits for the drag's end.
    if (AutoSize && !GetStyle().FindDragTracker())
        FitToText(dc);
    kCfWrap::Draw(dc);
}

int kCfTxt::Qry_CreateCursor(event_mouse& e, kCmdMachine& m)
{
    const ksDrawTracker* t = dynamic_cast<const ksDrawTracker*>(GetStyle().FindDrawTracker());
    // Read before the base class handles the event, so the result does not depend on what that
    // does to the tracker. Without a tracker the distance is 0 and counts as a click.
    const SPoint first = t ? t->First : e.point;
    const int answer = kCfWrap::Qry_CreateCursor(e, m);
    if (answer != 2)
        return answer;
    kToolContext* ctx = e.GetToolContext();
    const SDC* dc = ctx ? ctx->dc : nullptr;
    // Measured in device units when a drawing context exists, so the click threshold does not
    // change with the zoom; otherwise in world units.
    const int dw = dc ? std::abs(dc->WorldToDeviceX(e.point.x) - dc->WorldToDeviceX(first.x))
                      : std::abs(e.point.x - first.x);
    const int dh = dc ? std::abs(dc->WorldToDeviceY(e.point.y) - dc->WorldToDeviceY(first.y))
                      : std::abs(e.point.y - first.y);
    // Both sides must be small: a drag of 200 by 3 keeps its drawn rectangle.
    if (dw < 10 && dh < 10) {
        // A click: a box of 1.5 by 0.5 paper inches.
        DgmScale s;
        if (dc)
            s = dc->GetScale();
        else if (auto* svc = dynamic_cast<kDrawingServices*>(m.GetOwner()); svc && svc->GetDrawingScale())
            s = *svc->GetDrawingScale();
        const double perInch = s.paperUnit == 2 ? 1.0 : DgmScale::PaperUnitSize(2) / DgmScale::PaperUnitSize(s.paperUnit);
        // World units in one paper inch. If that is 100, the box becomes 150 by 50, centred on the
        // clicked point.
        const int32_t u = RoundHalfTowardZero(double(uint16_t(s.unitsPerUnit)) * s.ratio * perInch);
        SetFigure(new cfRect(e.point, u * 3 / 2, u / 2, 0.0));
    }
    return answer;
}

// Returns true once the add command is queued. On false the box is in no layer and still belongs
// to the caller.
bool kCfTxt::Exec_CommitCreate(kToolContext& context, kCmdMachine& m, bool select)
{
    if (m.GetPath().empty())
        return false;
    // The box stands in its layer while its text is typed: a temporary add, undone below.
    m.PushId(0);
    kCmdAddShape shown(m.GetOwner(), m.GetPath(), this, false, false);
    m.PopId();
    if (!shown.Execute(context)) {
        shown.ReleaseHeldShape(); // the caller discards the box
        return false;
    }
    // A grey outline marks the box during typing; the colour is put back before the box is added
    // for good.
    GetStyle().SetLineColorRGB(0x808080, 0);
    // The editor finds the box by its path, so the box's own id must be on the path while the
    // command is built and run.
    m.PushId(uint32_t(GetId()));
    bool ok = false;
    {
        kCmdEditText edit(m.GetOwner(), m.GetPath());
        if (edit.Execute(context)) {
            std::wstring text = GetText();
            // Spaces are removed from a local copy just to test for blank text; the stored text
            // keeps them.
            text.erase(std::remove(text.begin(), text.end(), L' '), text.end());
            ok = !text.empty();
        }
    }
    m.PopId();
    GetStyle().SetLineColorRGB(COLORREF(-1), 0);
    shown.Undo(context); // the box leaves the layer again
    // The temporary command must let go of the box before it goes out of scope, since the box
    // passes to the command below or back to the caller.
    shown.ReleaseHeldShape();
    if (!ok)
        return false;
    m.PushId(0);
    // Only this add reaches the command machine. The typed text is already in the box, so the
    // temporary add and the edit leave no commands of their own there.
    m.AddCommand(new kCmdAddShape(m.GetOwner(), m.GetPath(), this, select, select));
    m.PopId();
    return true;
}
