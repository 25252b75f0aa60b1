// kCfWrap: handles (figure, rotation, blend stops, focus point), handle drags, the
// tracking feedback and the creation gesture.
#include <algorithm>
#include <bit>
#include <cmath>

#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/figure_ui.h"
#include "figures/poly.h"
#include "figures/wrap_outline.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/shape_manager.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_elements.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// The shape's second cursor operation: the default shape cursor.
constexpr uintptr_t kShapeCursor = 4117;

// The slot is unsigned, but the index was widened with its sign, so a stored -1 comes back as -1.
int TrackerIndex(const ksDragTracker& t)
{
    return int(int64_t(t.Scratch[0]));
}

// The slot holds the bits of the double. A numeric conversion would cut 0.5 to 0.
double TrackerAngle(const ksDragTracker& t)
{
    return std::bit_cast<double>(t.Scratch[1]);
}

// The one writer of both slots. It must run after BeginDrag, which provides the tracker. What the
// angle means depends on the drag kind: for a rotation it is the angle at the start, for a figure
// handle the value FindHandle gave.
void SetTrackerValues(ksDragTracker& t, int index, double angle)
{
    t.Scratch[0] = uint64_t(int64_t(index));
    t.Scratch[1] = std::bit_cast<uint64_t>(angle);
}

} // namespace

// BeginHandleDrag depends on what is set here: code 12 marks a blend stop, code 11 the focus
// point, and the rotation handle is known by its position alone. Though const, the method updates
// m_rotatePoint through self.
void kCfWrap::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    if (!m_figure)
        return;
    auto* self = const_cast<kCfWrap*>(this);
    // A size lock takes away the figure's own handles only; rotation, stops and focus can still be
    // offered.
    if (!Qry_Flag(1, ShapeFlag::SizeLocked))
        m_figure->AddHandles(dc, out);
    // The 15 pixels are turned into world units, so the handle keeps its distance on screen: at 2
    // units per pixel it lies 30 units out.
    if (Qry_AddsRotateHandle())
        self->m_rotatePoint =
            std::make_unique<SPoint>(m_figure->GetRotateHandlePoint(15.0 * dc.GetWorldPerPixel()));
    if (m_rotatePoint)
        out.push_back(std::make_unique<CCircleHandlePoint>(*m_rotatePoint, *m_rotatePoint, -1, 4476, 3, 0, dc, -1));
    const ksFill* fill = GetFill();
    if (fill && FillPattern::IsLinear(fill->Pattern)) {
        std::vector<GradientTransition> stops;
        olLn axis, top, bottom;
        // The outer two stops are fixed and get no handle, so a blend needs at least three. With
        // four stops, handles appear for indices 1 and 2.
        if (fill->GetGradientTransitions(stops) && stops.size() >= 3 && GetBoxAxes(axis, top, bottom)) {
            const double len = SPoint::Distance(axis.GetStartPoint(), axis.GetEndPoint());
            const double angle = m_figure->GetRotation() + fill->GetFillAngle();
            for (size_t i = 1; i + 1 < stops.size(); ++i) {
                SPoint p = axis.GetStartPoint();
                // A stop at position 0, or an axis without length, leaves the point on the axis
                // start.
                if (len * stops[i].position != 0)
                    p.MoveToward(axis.GetEndPoint(), len * stops[i].position);
                auto h = std::make_unique<CSplitHandlePoint>(p, angle, int(i), 4117, 2, dc, -1);
                h->code = 12;
                out.push_back(std::move(h));
            }
        }
    } else if (fill && FillPattern::IsRadial(fill->Pattern)) {
        SPoint focus;
        if (fill->GetGradientFocus(*this, focus))
            out.push_back(std::make_unique<CCircleHandlePoint>(focus, focus, -1, 4117, 2, 11, dc, -1));
    }
}

// Classifies the hit handle in a fixed order: figure handle by its reference, then stop or focus
// by code, then rotation by position. The chosen kind is what DragTo and DrawTracking later switch
// on.
bool kCfWrap::BeginHandleDrag(const SPoint& point, SDC& dc)
{
    if (!m_figure)
        return false;
    const CHandlePoint* h = FindHitHandle(point, &dc);
    if (!h)
        return false;
    // Figure handles may be drawn beside the point they move (their reference).
    const SPoint at = h->position;
    // Copied now so that h is not read again once BeginDrag has run.
    const int code = h->code, hIndex = h->index;
    int kind = 0, index = 0;
    double angle = 0;
    // The kind found here becomes the drag kind itself, so DragTo can hand it back to MoveHandle
    // together with the stored index and angle.
    if (m_figure->FindHandle(h->reference, &kind, &index, &angle)) {
        GetStyle().BeginDrag(*this, GetExtent(dc, false), uint32_t(kind), point);
        if (ksDragTracker* t = DragTrackerOf(*this))
            SetTrackerValues(*t, index, angle);
        return true;
    }
    if (code == 11) {
        GetStyle().BeginDrag(*this, GetExtent(dc, false), CfWrapDrag::Focus, point);
    } else if (code == 12) {
        GetStyle().BeginDrag(*this, GetExtent(dc, false), CfWrapDrag::Stop, point);
        if (ksDragTracker* t = DragTrackerOf(*this))
            SetTrackerValues(*t, hIndex, 0);
    } else if (m_rotatePoint && at == *m_rotatePoint) {
        GetStyle().BeginDrag(*this, GetExtent(dc, false), CfWrapDrag::Rotate, point);
        if (ksDragTracker* t = DragTrackerOf(*this)) {
            // Centre and start angle are fixed at the press. Each later step measures its turn
            // against them and not against the box as already turned.
            const SPoint c = m_figure->GetBoxCenter();
            SetTrackerValues(*t, 0, LineAngle(c, *m_rotatePoint));
            t->Centre = c;
        }
    } else {
        return false;
    }
    return DragTrackerOf(*this) != nullptr;
}

// Applies one step of the running drag. Kinds not named in the switch belong to the figure and go
// to its MoveHandle. Without a tracker or a figure nothing happens.
void kCfWrap::DragTo(const SPoint& point)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t || !m_figure)
        return;
    switch (t->DragKind) {
    case CfWrapDrag::Move:
        FollowWholeDrag(*this, *t, point);
        return;
    case CfWrapDrag::Rotate: {
        const double current = SnapRotationAngle(LineAngle(t->Centre, point));
        // The body is restored from the snapshot of the drag's start on every step.
        std::unique_ptr<ShapeMemBlock> snap(t->BodySnapshot ? new ShapeMemBlock(*t->BodySnapshot) : nullptr);
        const SPoint centre = t->Centre;
        const double start = TrackerAngle(*t);
        // A copy of the snapshot is loaded, while the original is moved aside with the tracker's
        // other values, so that both outlive the load.
        if (snap) {
            // Loading ends with ReleaseTransient, which would drop the tracker: keep it.
            std::unique_ptr<ShapeMemBlock> keep = std::move(t->BodySnapshot);
            const uint32_t kind = t->DragKind;
            const uint64_t s0 = t->Scratch[0], s1 = t->Scratch[1];
            const WorldRect startRect = t->StartRect, bounds = t->Bounds;
            const SPoint startPoint = t->StartPoint;
            LoadBodyFromMemory(snap.get());
            // The old pointer may no longer be valid after the load. If the tracker is gone, a new
            // one is begun and gets its index, angle, bounds and centre back; without them the
            // next step would turn from a wrong start.
            t = DragTrackerOf(*this);
            if (!t) {
                GetStyle().BeginDrag(*this, startRect, kind, startPoint);
                t = DragTrackerOf(*this);
                if (!t)
                    return;
                t->Scratch[0] = s0, t->Scratch[1] = s1;
                t->Bounds = bounds;
                t->Centre = centre;
            }
            // Put back for the next step, which has to begin from the same unturned body.
            t->BodySnapshot = std::move(keep);
        }
        // This is the whole turn since the press, which fits because the body was just restored.
        // With a start of 1.0 and a current angle of 1.5 it is -0.5, however many steps came
        // before.
        RotateAbout(start - current, centre);
        t = DragTrackerOf(*this);
        if (t)
            t->LastPoint = point;
        return;
    }
    case CfWrapDrag::Focus: {
        ksFill* fill = GetFill();
        if (!fill || !FillPattern::IsRadial(fill->Pattern))
            return;
        // A pointer outside the figure's rectangle form is ignored, and the focus stays where the
        // last step inside put it.
        std::unique_ptr<cfRect> r(ClosedToRectangle(*m_figure));
        if (r && r->Contains(point))
            fill->UpdateGradientBox(*this, point);
        return;
    }
    case CfWrapDrag::Stop: {
        ksFill* fill = GetFill();
        if (!fill || !FillPattern::IsLinear(fill->Pattern))
            return;
        std::vector<GradientTransition> stops;
        olLn axis, top, bottom;
        const int index = TrackerIndex(*t);
        // The index dates from the press, so it is checked against the stops as they are now.
        // Leaving out the first and last also keeps the neighbour accesses below in range.
        if (!fill->GetGradientTransitions(stops) || stops.size() < 3 || index <= 0 ||
            index >= int(stops.size()) - 1 || !GetBoxAxes(axis, top, bottom))
            return;
        const SPoint a = axis.GetStartPoint(), b = axis.GetEndPoint();
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        const double d = std::hypot(dx, dy);
        if (!(d > 0))
            return;
        // Projects the pointer onto the axis, so movement across it has no effect. For an axis
        // from (0,0) to (200,0) and a pointer at (50,80), e is 50 and the position 0.25.
        const double e = ((double(point.x) - a.x) * dx + (double(point.y) - a.y) * dy) / d;
        const double lo = stops[size_t(index) - 1].position + 0.05, hi = stops[size_t(index) + 1].position - 0.05;
        double pos = e / d;
        // A stop keeps 0.05 away from both neighbours: between 0.2 and 0.6 it can go from 0.25 to
        // 0.55. When the neighbours are too close for that, lo exceeds hi and lo wins; std::clamp
        // does not allow such bounds.
        pos = std::max(lo, std::min(pos, hi));
        // Positions are stored in ten-thousandths, 0.25 as 2500, and under the stop's key, which
        // need not equal its index in the list.
        fill->PlacementList[stops[size_t(index)].key] = int16_t(RoundHalfAwayFromZero(pos * 10000));
        return;
    }
    default: {
        const int kind = int(t->DragKind), index = TrackerIndex(*t);
        const double angle = TrackerAngle(*t);
        m_figure->MoveHandle(point, kind, index, angle);
        if (Qry_Flag(1, ShapeFlag::SymmetricDrag))
            if (auto* polygon = dynamic_cast<cfPolyg*>(GetBaseFigure()))
                polygon->MoveMirroredHandle(point, kind, index, angle);
        t = DragTrackerOf(*this);
        if (t)
            t->LastPoint = point;
        return;
    }
    }
}

// Corrects the pointer in e step by step: crosswalk direction first, then guides, then the
// figure's own constraint. The base class comes last, so it receives the final point.
void kCfWrap::Ntfy_DragMove(event_mouse& e, kCmdMachine& m)
{
    ksDragTracker* t = DragTrackerOf(*this);
    closedFigure* base = GetBaseFigure();
    if (t && m_figure && CrosswalkOps::Is(base) && (t->DragKind == 2 || t->DragKind == 3)) {
        CrosswalkOps& ops = CrosswalkOps::Get();
        SPoint s, en;
        double dir = 0;
        if (ops.axisEnds && ops.streetDirectionAt && ops.axisEnds(*base, s, en) &&
            ops.streetDirectionAt(m, e.point, dir)) {
            // Kind 2 turns about en and kind 3 about s.
            const SPoint pivot = t->DragKind == 2 ? en : s;
            // Adds a quarter turn to the street's direction. The pointer is turned back by this
            // angle, snapped relative to the pivot in that upright frame, and turned forward
            // again; the two turns add up to a full circle.
            const double x = dir + kHalfPi;
            // A pointer on the pivot gives no direction to snap.
            if (!(e.point == pivot)) {
                SPoint turned = e.point;
                turned.RotateAbout(6.28318531 - x, pivot);
                const SPoint before = turned;
                event_mouse probe(e.GetToolContext(), e.kind, e.keyFlags, turned, e.lastPoint);
                probe.SnapToPoint(pivot);
                // Only a point that really snapped is turned back. Otherwise the rounding of two
                // rotations could shift the pointer although nothing was snapped.
                if (!(probe.point == before)) {
                    SPoint back = probe.point;
                    back.RotateAbout(x, pivot);
                    e.point = back;
                }
            }
        }
    }
    if (t && m_figure) {
        SnapToGuides(e, *t, m);
        kHandleDrag drag;
        drag.kind = int(t->DragKind);
        drag.index = TrackerIndex(*t);
        drag.angle = TrackerAngle(*t);
        drag.view = e.GetToolContext() ? e.GetToolContext()->dc : nullptr;
        m_figure->ConstrainHandleDrag(drag, e);
    }
    kShape::Ntfy_DragMove(e, m);
}

void kCfWrap::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    const ksDragTracker* t = DragTrackerOf(*this);
    // Read before the base class handles the end of the drag, after which the tracker may be gone.
    // Figure and crosswalk are both told this kind, or 0 if no drag was running.
    const uint32_t kind = t ? t->DragKind : 0;
    kShape::Ntfy_DragEnd(e, m);
    if (m_figure)
        m_figure->Ntfy_ShapeDragEnd(this, m.FindTargetLayer(), int(kind));
    closedFigure* base = GetBaseFigure();
    if (CrosswalkOps::Is(base) && CrosswalkOps::Get().shapeDragEnd)
        CrosswalkOps::Get().shapeDragEnd(*base, m.FindTargetLayer(), kind, (Flags & CfWrapFlag::SnapToStreetBdr) != 0);
}

void kCfWrap::DrawDragFeedback(SDC& dc, int pass)
{
    (void)pass;
    if (DragTrackerOf(*this))
        DrawTracking(dc);
}

void kCfWrap::Ntfy_DrawWndState(event_drawWndState& e)
{
    const auto* t = dynamic_cast<const ksDrawTracker*>(GetStyle().FindDrawTracker());
    kToolContext* ctx = e.GetToolContext();
    // The lowest bit of Word also selects the cursor in ProposeCreateCursor, so outline and drag
    // cursor go together. Before it is set there is nothing to draw.
    if ((e.state == 1 || e.state == 2) && t && (t->Word & 1) && ctx && ctx->dc)
        DrawCreateFeedback(*ctx->dc);
}

// Without a tracker the figure draws its plain tracking outline. A rotation adds the line from the
// centre to the last pointer, while focus and stop drags draw just their own mark.
void kCfWrap::DrawTracking(SDC& dc)
{
    if (!m_figure)
        return;
    const ksDragTracker* t = DragTrackerOf(*this);
    if (!t) {
        m_figure->DrawTracking(dc);
        return;
    }
    switch (t->DragKind) {
    case CfWrapDrag::Rotate:
        m_figure->DrawTracking(dc);
        dc.MoveTo(t->Centre);
        dc.LineTo(t->LastPoint);
        return;
    case CfWrapDrag::Focus: {
        SPoint focus;
        const ksFill* fill = GetFill();
        if (!fill || !fill->GetGradientFocus(*this, focus))
            return;
        // The radius is 4 points in device pixels: 96 dots per inch give 5.33, rounded to 5. At 2
        // world units per pixel that makes r equal to 10.
        const int px = int(std::lround(4.0 * dc.GetDeviceCaps(LOGPIXELSY) / 72.0));
        const int32_t r = int32_t(std::ceil(px * dc.GetWorldPerPixel()));
        dc.CDC::Ellipse(focus.x - r, focus.y + r, focus.x + r, focus.y - r);
        return;
    }
    case CfWrapDrag::Stop: {
        const ksFill* fill = GetFill();
        std::vector<GradientTransition> stops;
        olLn axis, top, bottom;
        const int index = TrackerIndex(*t);
        // Only this one stop is read, so the first and last index are acceptable here, unlike in
        // DragTo.
        if (!fill || !fill->GetGradientTransitions(stops) || index < 0 || index >= int(stops.size()) ||
            !GetBoxAxes(axis, top, bottom))
            return;
        const SPoint a = axis.GetStartPoint(), b = axis.GetEndPoint();
        const double d = SPoint::Distance(a, b);
        if (!(d > 0))
            return;
        SPoint p = a;
        if (d * stops[size_t(index)].position != 0)
            p.MoveToward(b, d * stops[size_t(index)].position);
        // The box's other axis runs across the blend axis (corner 0 to corner 1).
        const double reach = SPoint::Distance(top.GetStartPoint(), bottom.GetStartPoint()) + d;
        // The line stands at a right angle to the blend axis, whatever the box's rotation.
        const double ang = std::atan2(double(b.y) - a.y, double(b.x) - a.x) + kHalfPi;
        const SPoint p1(RoundHalfTowardZero(p.x + reach * std::cos(ang)), RoundHalfTowardZero(p.y + reach * std::sin(ang)));
        const SPoint p2(RoundHalfTowardZero(p.x - reach * std::cos(ang)), RoundHalfTowardZero(p.y - reach * std::sin(ang)));
        std::vector<SPoint> ring;
        // The outline is approximated to about a pixel, but no finer than one world unit.
        FigureOutline(*m_figure, std::max(1.0, dc.GetWorldPerPixel()), ring);
        CRgn region;
        // The clip region must not outlast this line, so the state is saved here and restored
        // after drawing. If no region can be made, the line is drawn at its full reach.
        const int saved = dc.CDC::SaveDC();
        if (RingToRegion(dc, ring, region))
            dc.SelectClipRgn(&region, RGN_AND);
        dc.MoveTo(p1);
        dc.LineTo(p2);
        dc.CDC::RestoreDC(saved);
        return;
    }
    default:
        m_figure->DrawTracking(dc);
        return;
    }
}

void kCfWrap::DrawCreateFeedback(SDC& dc)
{
    if (m_figure)
        m_figure->DrawCreateFeedback(dc);
}

// Runs the creation gesture one mouse event at a time. An answer of 0 means it goes on; other
// answers end it and drop the draw tracker. It gives 1 when there is no figure or tracker, and 2
// when a plain click finished the figure.
int kCfWrap::Qry_CreateCursor(event_mouse& e, kCmdMachine& m)
{
    (void)m;
    if (!m_figure)
        return 1;
    ksDrawTracker* t = dynamic_cast<ksDrawTracker*>(GetStyle().FindDrawTracker());
    if (!t)
        t = GetStyle().EnsureDrawTracker();
    if (!t)
        return 1;
    int answer = 0;
    // Both tracker points start at the press, so a release without a drag still has First to span
    // the figure from.
    if (e.kind == MouseKind::LeftDown) {
        // The press only places the figure: its outline shows from the first move on.
        t->First = t->Second = e.point;
        m_figure->SetFromDrag(e.point, e.point);
    } else if (e.kind == MouseKind::LeftUp && !(t->Word & 1)) {
        // A click without a drag finishes the figure over the press and release points
        // (a text box then takes its one-inch click size).
        t->Second = e.point;
        m_figure->SetFromDrag(t->First, e.point);
        answer = 2;
    } else {
        // The figure follows the drag with its inverted outline and holds the pointer.
        answer = m_figure->Ntfy_CreateMouse(e, *t);
    }
    if (answer) {
        GetStyle().RemoveDrawTracker();
        return answer;
    }
    ProposeCreateCursor(e);
    return 0;
}

void kCfWrap::ProposeCreateCursor(event_mouse& e) const
{
    kToolContext* ctx = e.GetToolContext();
    const auto* t = dynamic_cast<const ksDrawTracker*>(GetStyle().FindDrawTracker());
    if (!ctx)
        return;
    // The later tests override this choice: state bit 0x1 comes first, then 0x200, and only
    // without both does the drag or creation cursor hold.
    uintptr_t cursor = t && (t->Word & 1) ? kShapeCursor : uintptr_t(GetCursorId());
    if (StateBits & 0x1)
        cursor = 4196;
    else if (StateBits & 0x200)
        cursor = 4477;
    FigureUi().ProposeCursor(*ctx, cursor, 5);
}

// Last adjustments to the figure before the base class commits the shape; they have to come first
// so that the committed shape already has its final figure.
bool kCfWrap::Exec_CommitCreate(kToolContext& context, kCmdMachine& m, bool select)
{
    if (!m_figure)
        return false;
    closedFigure* base = GetBaseFigure();
    if (CrosswalkOps::Is(base)) {
        // Set for a new crosswalk even if no fitToStreet operation is registered.
        Exec_FlagSet(CfWrapFlag::kGroup, CfWrapFlag::SnapToStreetBdr, true);
        if (CrosswalkOps::Get().fitToStreet)
            CrosswalkOps::Get().fitToStreet(*base, m.FindTargetLayer());
    }
    if (IsCircleFigure(m_figure.get())) {
        if (closedFigure* e = FigureToEllipse(*m_figure)) {
            // The ellipse replaces the circle, which is deleted here, so base must not be used
            // beyond this point. ReleaseTransient then drops the state kept for the old figure. If
            // no ellipse could be made, the circle stays.
            m_figure.reset(e);
            ReleaseTransient();
        }
    }
    return kShape::Exec_CommitCreate(context, m, select);
}
