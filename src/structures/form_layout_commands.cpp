// Editing a form layout: lines added where the tool is dropped, parts picked, deleted and
// nudged with the keys, a line picked up with Ctrl as a new line tool, the line width.
#include <algorithm>
#include <cmath>
#include <cwchar>

#include "core/res_string.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/icon_layer.h"
#include "figures/figure_ui.h"
#include "figures/ol_arc.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "lines/ln_symb.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "shapes/style.h"
#include "shapes/symbol_ring.h"
#include "structures/form_layout.h"

namespace {

// 6 pixels, 24 in touch mode.
double FormToolTolerance(kToolContext* ctx)
{
    return NetworkToolTolerance(ctx, 6);
}

const DgmScale* FormContextScale(kToolContext* ctx)
{
    // Null without a context or drawing; ComputeNewLine, FindTagPlace and FindTagPreview then use
    // a default scale.
    return ctx && ctx->drawing ? ctx->drawing->GetDrawingScale() : nullptr;
}

double FormSquared(const SPoint& a, const SPoint& b)
{
    // The difference is taken in doubles to avoid int overflow. The root is left out because the
    // results are just compared with each other.
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

// The key step: one pixel (rounded up) per repeat, ten with Shift alone.
int32_t FormKeyStep(const event_keyboard& e)
{
    kToolContext* ctx = e.GetToolContext();
    // Without a device context or a usable scale, one pixel counts as 1 unit.
    const double px = std::ceil(ctx && ctx->dc && ctx->dc->GetWorldPerPixel() > 0 ? ctx->dc->GetWorldPerPixel() : 1.0);
    const bool shiftOnly = (e.keyFlags & KeyFlag::Shift) && !(e.keyFlags & KeyFlag::Ctrl);
    // At 2.3 units per pixel, two repeats with Shift give 3 * 2 * 10 = 60. Ctrl together with
    // Shift leaves out the factor of ten, since flLine uses that pair to push down what lies
    // below.
    const double s = px * std::max(1, e.repeat) * (shiftOnly ? 10 : 1);
    return int32_t(std::clamp(s, 1.0, 1.0e6));
}

} // namespace

// ---- placing new lines and tags -----------------------------------------------------------

kFormLayout::NewLine kFormLayout::ComputeNewLine(const SPoint& P, double angle, const DgmScale* scale,
                                                 double tolerance) const
{
    const DgmScale fallback;
    const int32_t len = (scale ? *scale : fallback).ReadLengthSetting(L"FormLayout", L"NewLineLength", L"2 in", 28880);
    // Half the length is passed on because the line is laid out from P to both sides.
    const NewLineEnds ends = PlaceLineAcross(P, angle, len / 2, tolerance, false);
    NewLine out;
    out.start = ends.start;
    out.end = ends.end;
    out.startOnLine = ends.startOnLine;
    out.endOnLine = ends.endOnLine;
    return out;
}

bool kFormLayout::FindTagPlace(const std::wstring& lengthText, const SPoint& point, double tolerance,
                               const DgmScale* scale, int32_t& lineId, double& position, double& length) const
{
    const DgmScale fallback;
    const DgmScale& s = scale ? *scale : fallback;
    // A tenth of an inch unless the text says otherwise.
    const double unit = DgmScale::WorldUnitSize(s.worldUnit);
    // 0.00254 m is a tenth of an inch, turned into drawing units through the scale. A unit size of
    // 0 would divide by zero, so the default length is 0 then.
    length = ElementLength(lengthText, s, RoundHalfAwayFromZero(unit > 0 ? 0.00254 / unit * s.unitsPerUnit : 0.0));
    return FindLineUnder(point, tolerance, true, length, lineId, position);
}

bool kFormLayout::FindTagPreview(const std::wstring& lengthText, const SPoint& point, double tolerance,
                                 const DgmScale* scale, SPoint& start, SPoint& end) const
{
    const DgmScale fallback;
    const DgmScale& s = scale ? *scale : fallback;
    const double unit = DgmScale::WorldUnitSize(s.worldUnit);
    // The default here is 0.0127 m, half an inch, against the tenth used by FindTagPlace, so a
    // preview without a length text covers more than the search length of the drop.
    const double c = ElementLength(lengthText, s, RoundHalfAwayFromZero(unit > 0 ? 0.0127 / unit * s.unitsPerUnit : 0.0));
    int32_t lineId = 0;
    double position = 0;
    if (!FindLineUnder(point, tolerance, true, c, lineId, position))
        return false;
    const kNetLine* line = Net().FindLine(uint32_t(lineId));
    if (!line)
        return false;
    const olLn& l = line->planLine;
    // m is the distance from the line's start to the point. With length 1000, m 30 and c 100 the
    // stretch runs from 0 to 80: the part before the start is cut off, not shifted along the line.
    const double length = l.GetLength(), m = SPoint::Distance(l.PtStart, point);
    // Both ends begin at the line's start because the distances below are measured from there.
    start = end = l.PtStart;
    start.MoveToward(l.PtStop, std::max(0.0, m - c / 2));
    end.MoveToward(l.PtStop, std::min(length, m + c / 2));
    return true;
}

bool kFormLayout::AddTag(const std::wstring& lengthText, const std::wstring& symbolKey, const SPoint& point,
                         double tolerance, const DgmScale* scale)
{
    int32_t lineId = 0;
    double position = 0.5, length = 0;
    // The length found here is used to look for the place; the tag's size comes from the symbol's
    // figure further down. Each refusal returns before the network has been changed.
    if (!FindTagPlace(lengthText, point, tolerance, scale, lineId, position, length))
        return false;
    const kNetLine* line = Net().FindLine(uint32_t(lineId));
    if (!line)
        return false;
    const DgmScale fallback;
    std::unique_ptr<kLnSymb> symbol = LoadNetworkLineSymbol(symbolKey, scale ? *scale : fallback);
    if (!symbol)
        return false;
    const outlineFigure* own = symbol->GetBaseFigure();
    // A symbol without a base figure gives a tag of size 0.
    const double size = own ? own->GetLength() : 0.0;
    // Kept because release() hands the symbol to the tag, while its style and properties are still
    // to be read.
    kLnSymb* raw = symbol.get();
    auto* tag = new flInline(uint32_t(lineId), line->drawnLine, position, size, symbol.release());
    // The style is copied to the tag before DeleteSuccessors is called on the symbol's own; the
    // other way round there could be less to copy.
    raw->GetStyle().CopyTo(tag->GetStyle());
    raw->GetStyle().DeleteSuccessors();
    tag->CopyPropertiesFrom(*raw);
    // The split a stored tag without an affinity gets when read, so that a new tag
    // reads back as it was made.
    if (tag->GetProperty(1908).empty()) {
        int32_t type = 0, affinity = 0;
        // A symbol that carries row type 30 gives the tag type 0 and affinity 40, whose default
        // name is "TF".
        SplitOldFormRowType(FormTagPropertyInt(*tag, 1901), type, affinity);
        tag->SetProperty(1901, std::to_wstring(type));
        tag->SetProperty(1908, std::to_wstring(affinity));
    }
    tag->InheritStyle(GetStyle());
    kToolContext none;
    // Clearing the selection first leaves the new tag as the active part, which
    // Exec_ContextCommand looks up after this returns.
    Network.DeselectAll(none);
    Network.AddTail(tag);
    Recalc();
    Network.SelectShape(tag, none);
    return true;
}

// ---- commands ---------------------------------------------------------------------------

void kFormLayout::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    // SETTEXT does not go on to kShape::Exec_Command; the parts just get the style again.
    if (e.command == L"SETTEXT") {
        PropagateStyle();
        return;
    }
    if (e.command == L"LINEWIDTH") {
        int32_t w = e.number1;
        if (const DgmScale* scale = NetworkCmdScale(m)) {
            // The lower limit is a quarter of 20 twips, while flLine::Exec_Command holds a single
            // line to the full 20. Without a scale just the 16-bit range below applies.
            const int32_t lo = scale->TwipsToLu(20) / 4, hi = scale->TwipsToLu(200);
            if (w <= lo)
                w = lo;
            if (w >= hi)
                w = hi;
        }
        w = std::clamp(w, 0, 65535);
        // An unchanged width ends here, before anything is recorded. If RecordLineWidth reports
        // failure, the parts are not restyled either.
        if (w == GetStyle().GetDrawnLineWeight() || !RecordLineWidth(w, ctx, m))
            return;
        PropagateStyle();
        return;
    }
    kShape::Exec_Command(e, m);
    PropagateStyle();
}

bool kFormLayout::Qry_AcceptsCommand(event_OLEDrag* e, int tolerance)
{
    if (!e)
        return false;
    if (e->text1 == L"ADDLINE") {
        kToolContext* ctx = e->GetToolContext();
        const NewLine nl = ComputeNewLine(e->point, NetworkAngleArgument(e->text2), FormContextScale(ctx),
                                          FormToolTolerance(ctx));
        flLine temp(nl.start, nl.end);
        // A weight of at least 2 gives the trial line some thickness, so that its bounds can
        // overlap those of the layout in both directions.
        temp.GetStyle().SetLineWeight(uint16_t(std::max(2, int(GetStyle().GetDrawnLineWeight()))));
        const WorldRect a = temp.GetRectBounds(), b = Net().GetLineBounds();
        // Strict comparison asks for a real overlap: spans 0..100 and 100..200 just touch and are
        // refused.
        return std::min(a.right, b.right) > std::max(a.left, b.left) &&
               std::min(a.top, b.top) > std::max(a.bottom, b.bottom);
    }
    return HitTest(e->point, tolerance) && e->text1 == L"ADDTAG";
}

kShape* kFormLayout::CreateDropFeedback(event_OLEDrag& e)
{
    if (e.text1 == L"ADDTAG") {
        kToolContext* ctx = e.GetToolContext();
        const double t = FormToolTolerance(ctx);
        SPoint a, b;
        if (!FindTagPreview(e.text2, e.point, t, FormContextScale(ctx), a, b))
            return nullptr;
        // The stretch shown comes from the same FindLineUnder search that AddTag uses, so without
        // a vertical line under the pointer there is no preview.
        return NetworkSpanPreview(a, b, t);
    }
    if (e.text1 != L"ADDLINE")
        return nullptr;
    kToolContext* ctx = e.GetToolContext();
    const NewLine nl = ComputeNewLine(e.point, NetworkAngleArgument(e.text2), FormContextScale(ctx), FormToolTolerance(ctx));
    // The feedback is a plain wrapped figure, not a flLine, and never joins the network. Its ends
    // come from ComputeNewLine, as those of the dropped line do.
    auto* line = new kLnWrap(new olArc(nl.start, nl.end));
    line->GetStyle().SetLineWeight(uint16_t(GetStyle().GetDrawnLineWeight()));
    return line;
}

void kFormLayout::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    if (e.kind != 2 || (e.text1 != L"ADDLINE" && e.text1 != L"ADDTAG"))
        return;
    kToolContext* ctx = e.GetToolContext();
    // Taken before any change, since the morph command needs the earlier state to go back to.
    // Without it the drop is abandoned with the layout untouched.
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    if (ctx)
        Invalidate(*ctx);
    // The layout becomes the drawing's selection with the new part active in it.
    auto selectAdded = [&] {
        // Relies on the new part having been left active. The pointer is fetched before the layers
        // are deselected, and the part is selected again afterwards because deselecting can clear
        // it.
        kShape* added = nullptr;
        if (!GetActivePart(added))
            return;
        kToolContext none;
        kToolContext& context = ctx ? *ctx : none;
        // With an owner that does not offer drawing services the layer selection is skipped and
        // just the part is selected.
        if (auto* d = dynamic_cast<kDrawingServices*>(m.GetOwner())) {
            d->DeselectAllLayers(context);
            d->SelectShapeByPath(m.GetPath(), context);
        }
        Network.SelectShape(added, context);
    };
    if (e.text1 == L"ADDTAG") {
        if (AddTag(e.text2, e.text5, e.point, FormToolTolerance(ctx), NetworkCmdScale(m)))
            selectAdded();
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5211)));
        return;
    }
    const NewLine nl = ComputeNewLine(e.point, NetworkAngleArgument(e.text2), NetworkCmdScale(m), FormToolTolerance(ctx));
    AddNewLine(new flLine(nl.start, nl.end), ctx);
    selectAdded();
    // The snapshot moves into the command, so it cannot be used after this.
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5210)));
}

void kFormLayout::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    const double tol = NetworkToolTolerance(ctx, 3);
    if (e.kind == MouseKind::LeftUp) {
        SelectPartAt(e.point, tol, ctx);
        return;
    }
    // The rule pressed on, not the one under the pointer's first move away from it.
    if (e.kind == MouseKind::Move && (e.keyFlags & KeyFlag::Ctrl)) {
        // lastPoint is where the pointer was before this move.
        kShape* hit = SelectPartAt(e.lastPoint, tol, ctx);
        // The picked rule shows selected before the drag loop takes over.
        if (hit && hit->IsKindOf(RUNTIME_CLASS(flLine)) && ctx && ctx->window)
            ctx->window->UpdateNow();
        StartLineDragOut(hit, FormLayoutFamily(), ctx);
        return;
    }
    if (e.kind == MouseKind::RightUp) {
        kShape* part = nullptr;
        // An active line gets no menu from here. The menu opens for an active tag, or for the
        // layout when no part is active.
        if (GetActivePart(part) && !part->IsKindOf(RUNTIME_CLASS(flElement)))
            return;
        if (ctx)
            FigureUi().ShowContextMenu(*ctx, GetContextMenuId(&e, &m), {}, e.point);
        return;
    }
    kShape::Ntfy_mouse(e, m);
}

int kFormLayout::GetContextMenuId(kEvent* e, kCmdMachine* m)
{
    kShape* part = nullptr;
    // An active tag with a symbol answers with menu 2642; without an active part the layout gives
    // 2588.
    if (GetActivePart(part))
        return part->GetContextMenuId(e, m);
    return kContextMenu;
}

bool kFormLayout::GetToolHint(std::wstring& text) const
{
    text = LoadResString(5098);
    return true;
}

// ---- nudging parts --------------------------------------------------------------------------

void flLine::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    int32_t dx = 0, dy = 0;
    // Anything but an arrow press goes to the base class. On success dx and dy hold the step,
    // which the commands below share.
    if (e.kind != 0 || !ArrowKeyDelta(e.key, FormKeyStep(e), dx, dy)) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    // The offset goes in before the recalculation command, so that the layout is worked out for
    // the moved line.
    m.AddCommand(new kCmdOffset(m.GetOwner(), m.GetPath(), dx, dy));
    m.AddCommand(new kCmdRecalcFormLayout(m.GetOwner(), m.GetPath(), SaveNetworkLine(planLine)));
    const bool pushDown = (e.keyFlags & KeyFlag::Shift) && (e.keyFlags & KeyFlag::Ctrl);
    // A vertical line moves alone even with Shift and Ctrl, since "below" is judged from the
    // single y of a horizontal one.
    if (pushDown && IsHorizontal())
        PushDownBelow(e, m, dx, dy);
}

void flLine::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    // The base class sets the width first and the limits are applied to the result. With limits of
    // 20 and 200 units, a width of 5 becomes 20 and one of 300 becomes 200.
    kShape::Exec_Command(e, m);
    if (e.command == L"LINEWIDTH")
        if (const DgmScale* scale = NetworkCmdScale(m)) {
            const int32_t lo = scale->TwipsToLu(20), hi = scale->TwipsToLu(200);
            const int32_t w = GetStyle().LineWeightLu;
            if (w < lo)
                GetStyle().SetLineWeight(uint16_t(std::clamp(lo, 0, 65535)));
            else if (w > hi)
                GetStyle().SetLineWeight(uint16_t(std::clamp(hi, 0, 65535)));
        }
    const std::vector<uint32_t> path = m.GetPath();
    kShape* owner = m.GetOwner();
    // The path ends in this line's id and the layout's comes before it, so fewer than two ids
    // cannot lead to a layout.
    if (!owner || path.size() < 2)
        return;
    // Leaving off the last id leads to the layout that holds this line.
    auto* layout = dynamic_cast<kFormLayout*>(owner->FindByPath(path, 0, path.size() - 1));
    if (!layout)
        return;
    if (kToolContext* ctx = e.GetToolContext())
        layout->Invalidate(*ctx);
    kStyle style;
    // Just the first id is followed, and the style found there is the base that the layout lays
    // its own settings over. If nothing is found, a default style takes its place.
    if (kShape* target = owner->FindByPath(path, 0, 1))
        target->GetStyle().CopyTo(style);
    layout->ApplyStyle(style);
}

void flLine::PushDownBelow(event_keyboard& e, kCmdMachine& m, int32_t dx, int32_t dy)
{
    auto* drawing = dynamic_cast<kDrawing*>(m.GetOwner());
    const std::vector<uint32_t> path = m.GetPath();
    if (!drawing || path.empty())
        return;
    std::vector<uint32_t> layoutPath(path.begin(), path.end() - 1);
    auto* layout = dynamic_cast<kFormLayout*>(drawing->FindByPath(path, 0, path.size() - 1));
    if (!layout)
        return;
    const int32_t y0 = planLine.PtStart.y;
    // A margin of 144 twips, a tenth of an inch, above this line. The sum is 64-bit because y0
    // near the int limit would overflow.
    const int64_t limit = int64_t(y0) + drawing->GetScale().TwipsToLu(144);
    auto partPath = [&](int32_t id) {
        std::vector<uint32_t> p = layoutPath;
        p.push_back(uint32_t(id));
        return p;
    };
    for (flLine* other : layout->CollectLines()) {
        // This line already has its commands from Ntfy_keyboard; another round would move it
        // twice.
        if (other == this)
            continue;
        const olLn& l = other->planLine;
        if (other->IsHorizontal()) {
            // y grows upward, so a smaller y is below. A line at exactly the same height stays.
            if (l.PtStart.y < y0) {
                m.AddCommand(new kCmdOffset(drawing, partPath(other->GetId()), dx, dy));
                m.AddCommand(new kCmdRecalcFormLayout(drawing, partPath(other->GetId()), SaveNetworkLine(l)));
            }
        } else if (other->IsVertical()) {
            // A vertical line moves as a whole when both ends lie under the limit. One that
            // reaches higher stays, and just its tags below the limit are nudged along it.
            if (l.PtStart.y < limit && l.PtStop.y < limit) {
                m.AddCommand(new kCmdOffset(drawing, partPath(other->GetId()), dx, dy));
                continue;
            }
            std::vector<kNetElement*> tags;
            layout->Net().GetElementsOfLine(uint32_t(other->GetId()), tags);
            for (kNetElement* t : tags) {
                const WorldRect b = t->GetBounds();
                // The middle of the tag decides: bottom 100 and top 300 give 200. 64-bit
                // arithmetic keeps the difference from overflowing.
                if (int64_t(b.bottom) + (int64_t(b.top) - b.bottom) / 2 >= limit)
                    continue;
                // The last id of the machine's path is swapped for the tag's, because the tag
                // records its command under m.GetPath(). It must be put back before the next tag,
                // or later commands would name the wrong part.
                m.PopId();
                m.PushId(uint32_t(t->GetId()));
                t->Ntfy_keyboard(e, m);
                m.PopId();
                m.PushId(path.back());
            }
        }
    }
    // Form shapes outside the layout are found through these two layer names; a layer that is not
    // there is skipped.
    for (const wchar_t* name : {L"Form Lines", L"Form Entry"}) {
        kLayer* layer = drawing->FindLayer(name);
        if (!layer)
            continue;
        for (kShape* s : layer->GetShapes().Shapes()) {
            const WorldRect b = s->GetBounds();
            // Here the middle is compared with y0 itself, without the margin used for vertical
            // lines and tags.
            if (int64_t(b.bottom) + (int64_t(b.top) - b.bottom) / 2 < y0)
                m.AddCommand(new kCmdOffset(drawing, {uint32_t(layer->GetId()), uint32_t(s->GetId())}, dx, dy));
        }
    }
}

void flElement::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    if (e.kind != 0) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    // The snapshot must come before PlaceAt, as it is the state the morph command goes back to.
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    if (kToolContext* ctx = e.GetToolContext())
        Invalidate(*ctx);
    const int32_t s = FormKeyStep(e);
    int32_t dx = 0, dy = 0;
    ArrowKeyDelta(e.key, s, dx, dy);
    // The direction is found by moving the line's midpoint, not the tag, by the arrow step and
    // seeing which end it comes closer to. This works whichever way the line was drawn.
    SPoint t = lineCopy.GetMidPoint();
    t = SPoint(SaturatingAdd(t.x, dx), SaturatingAdd(t.y, dy));
    const double L = lineCopy.GetLength();
    // A line of no length has no relative step, and s / L would divide by zero.
    if (L > 0) {
        // On a line from (0, 0) to (0, 1000) a dy of -10 moves the midpoint to y 490, nearer the
        // start, so the position drops by 10 / 1000 = 0.01.
        const bool towardStart = FormSquared(t, lineCopy.PtStop) > FormSquared(t, lineCopy.PtStart);
        // PlaceAt is virtual: flInline overrides it to refit its symbol as well.
        PlaceAt(towardStart ? position - s / L : position + s / L);
    }
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5553)));
}

// ---- tag commands -----------------------------------------------------------------------------

namespace {

constexpr uint16_t kFormTagGuid = 1121;
constexpr uint32_t kFormTagIgnoreItem = 0x40000000;

} // namespace

void flInline::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    if (e.command != L"SETDIMENSION") {
        kNetInline<flElement>::Exec_Command(e, m);
        return;
    }
    if (e.value1 != L"_length_")
        return;
    double v = e.number1;
    // The minimum of 100 twips needs a scale to be converted; without one the number is taken as
    // given.
    if (const DgmScale* scale = NetworkCmdScale(m))
        v = std::max(v, double(scale->TwipsToLu(100)));
    kToolContext* ctx = e.GetToolContext();
    // Invalidated before and after the change, so that both the old and the new area are
    // repainted.
    if (ctx)
        Invalidate(*ctx);
    // The size is written directly, so SanitizePlacement has to run before the symbol is fitted to
    // the resulting segment.
    size = v;
    SanitizePlacement();
    RefitSymbol();
    if (ctx)
        Invalidate(*ctx);
}

void flInline::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    // The properties dialog is handled ahead of the enabled check and takes no snapshot; its own
    // command does the recording.
    if (e.command == 33350) {
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), L"Tag Properties", {1021, 1020, 1022}));
        return;
    }
    // The query that enables the menu items also guards them here, so 32820 cannot replace a GUID
    // that already exists.
    if (!Qry_CommandEnabled(e.command))
        return;
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    switch (e.command) {
    case 32820: SetProperty(kFormTagGuid, GlobalUtil::NewGuidString()); break;
    case 32822: SetProperty(kFormTagGuid, L""); break;
    case 32823: Exec_FlagSet(1, kFormTagIgnoreItem, true); break;
    case 32833: Exec_FlagSet(1, kFormTagIgnoreItem, false); break;
    // An enabled command that is not handled here leaves without an undo step, and the snapshot is
    // discarded.
    default: return;
    }
    if (kToolContext* ctx = e.GetToolContext())
        Invalidate(*ctx);
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5539)));
}

bool flInline::Qry_CommandEnabled(int32_t id, std::wstring* text) const
{
    // The four commands form two pairs. Exactly one of 32820 and 32822 is enabled, depending on
    // whether there is a GUID, and one of 32823 and 32833, depending on the ignore flag.
    const bool hasGuid = !GetProperty(kFormTagGuid).empty();
    const bool ignored = Qry_Flag(1, kFormTagIgnoreItem) != 0;
    switch (id) {
    case 32820: return !hasGuid;
    case 32822: return hasGuid;
    case 32823: return !ignored;
    case 32833: return ignored;
    default: return kShape::Qry_CommandEnabled(id, text);
    }
}
