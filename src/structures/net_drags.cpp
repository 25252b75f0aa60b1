// Drags of the network containers: the whole container, a line moved or stretched by an
// end, an element slid along the lines.
#include <cmath>
#include <cstring>

#include "core/res_string.h"
#include "drawing/drawing.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style.h"
#include "shapes/style_elements.h"
#include "structures/net_container.h"

namespace {

// Runs the pointer drags of a network container, where the press decides between the whole frame,
// a line and an element. A drag lives in two trackers: the container's holds the body snapshot and
// the press point, and the active part's holds the kind of member drag. Ntfy_DragBegin or
// Qry_HandleHit sets them up, Ntfy_DragMove changes the live shape step by step, and Ntfy_DragEnd
// removes them and records the result in the command machine. Reloading a body may replace the
// members, so the code carries a member's id across it and looks the member up again.
constexpr uint32_t kNetDragMove = 1;

// Copies the bytes out instead of casting, so the scratch storage needs neither the type nor the
// alignment of a double. The value has meaning only after NetDragSetGrab stored it for an element
// drag.
double NetDragGrab(const ksDragTracker& t)
{
    double g;
    std::memcpy(&g, &t.Scratch[0], sizeof g);
    return g;
}

void NetDragSetGrab(ksDragTracker& t, double g)
{
    std::memcpy(&t.Scratch[0], &g, sizeof g);
}

// Widens to 64 bits before subtracting, as a span across the int32 range would overflow. The half
// is cut toward zero: -1000 to 9000 gives -1000 + 5000 = 4000.
SPoint NetDragBoxCentre(const WorldRect& b)
{
    return SPoint(int32_t(b.left + (int64_t(b.right) - b.left) / 2), int32_t(b.bottom + (int64_t(b.top) - b.bottom) / 2));
}

} // namespace

ksDragTracker* kNetworkShape::Ntfy_DragBegin(event_mouse& e)
{
    kToolContext* ctx = e.GetToolContext();
    // The pick comes first because it decides what is dragged: with an active part its tracker is
    // returned, without one the container's own.
    SelectPartAt(e.point, NetworkToolTolerance(ctx, 3), ctx);
    // The new pick is painted before any feedback is drawn over it.
    if (ctx && ctx->window)
        ctx->window->UpdateNow();
    GetStyle().BeginDrag(*this, Caches().frame.GetBoundRect(), kNetDragMove, e.point);
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return nullptr;
    // Taken before anything changes: a line drag goes back to this body at every step, and the
    // drop rebuilds the starting state from it.
    t->BodySnapshot = SaveBodyToMemory();
    t->StartPoint = e.point;
    t->LastPoint = e.point;
    kShape* part = nullptr;
    if (!GetActivePart(part))
        return t;
    part->GetStyle().BeginDrag(*part, part->GetBounds(), kNetDragMove, e.point);
    ksDragTracker* pt = DragTrackerOf(*part);
    // Remembers where along the element the press fell, so that sliding keeps that spot under the
    // pointer.
    if (pt && part->IsKindOf(Net().Family().elementClass))
        NetDragSetGrab(*pt, static_cast<kNetElement*>(part)->GrabOffsetAt(e.point));
    return pt;
}

bool kNetworkShape::Qry_HandleHit(const SPoint& point, SDC& dc)
{
    kShape* part = nullptr;
    if (!GetActivePart(part) || !part->IsKindOf(Net().Family().lineClass))
        return false;
    auto* line = static_cast<kNetLine*>(part);
    // The handles from the last to the first; the end whose handle takes the press.
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    line->BuildHandles(dc, handles);
    int kind = 0;
    for (size_t i = handles.size(); i-- > 0;)
        if (handles[i]->HitTest(point)) {
            const SPoint at = handles[i]->position;
            // The handle is matched to an end by its position: 2 for the start, 3 for the stop. A
            // handle at neither end gives 0, and the search stops there without trying the handles
            // before it.
            kind = at == line->drawnLine.PtStart ? 2 : at == line->drawnLine.PtStop ? 3 : 0;
            break;
        }
    if (!kind)
        return false;
    // Kind 0 gives the container a tracker for the snapshot and press point while DragTo leaves
    // its frame alone.
    GetStyle().BeginDrag(*this, Caches().frame.GetBoundRect(), 0, point);
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return false;
    t->BodySnapshot = SaveBodyToMemory();
    t->StartPoint = point;
    t->LastPoint = point;
    line->GetStyle().BeginDrag(*line, line->GetBounds(), uint32_t(kind), point);
    return true;
}

void kNetworkShape::DragTo(const SPoint& point)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t || t->DragKind != kNetDragMove)
        return;
    // The step is measured from the last point, not from the press, because the frame has already
    // taken the earlier steps. The members stay where they are until the recorded offset runs.
    const int32_t d[2] = {int32_t(int64_t(point.x) - t->LastPoint.x), int32_t(int64_t(point.y) - t->LastPoint.y)};
    Caches().frame.Offset(d);
    t->LastPoint = point;
}

void kNetworkShape::DragMemberLine(kNetLine& line, ksDragTracker& pt, event_mouse& e)
{
    const ksDragTracker* t = DragTrackerOf(*this);
    kLineNetwork net = Net();
    // The line's former place and the network's centre are copied before DragLine changes them;
    // the two corrections further down need the old values.
    const olLn R = line.planLine;
    const SPoint C0 = net.GetNetworkCentre();
    const double angle = NetworkAngle();
    const int kind = int(pt.DragKind);
    SPoint p = e.point;
    if (kind == 2 || kind == 3) {
        // F is the end that stays: the stop when the start is dragged, and the other way round.
        const SPoint F = kind == 2 ? line.drawnLine.PtStop : line.drawnLine.PtStart;
        p = SnapDraggedLineEnd(e, F, angle);
        // Within 9 pixels of another line the end goes onto it.
        const double reach = NetworkToolTolerance(e.GetToolContext(), 9);
        // The distance is taken to the edge of the line's stroke, half its width off the axis, and
        // is 0 inside it. The first line in collection order within reach wins, not the nearest.
        for (const kNetLine* k : net.CollectLines())
            if (k != &line && std::max(0.0, k->drawnLine.DistanceTo(p) - k->GetWidth() / 2.0) < reach) {
                p = k->drawnLine.GetNearestPoint(p);
                if (e.kind == MouseKind::Move)
                    ShowBandSnapMarker(e.GetToolContext(), p);
                break;
            }
    }
    // A level or upright line keeps its axis unless Alt is held.
    if (kind >= 1 && kind <= 3)
        net.DragLine(line, kind, ToNetworkPoint(p), ToNetworkPoint(t ? t->StartPoint : e.point),
                     NetworkAltHeld(e.GetToolContext()));
    net.FollowMovedLine(line, R);
    if (angle != 0) {
        // The picture stays in place while the network's centre moves.
        const SPoint C1 = net.GetNetworkCentre();
        if (C1 != C0) {
            // The lines are drawn turned about the network's centre, so a moved centre would shift
            // the whole picture. With a half turn and the centre going from (0,0) to (100,0), q is
            // (-100,0) and the members shift by (-200,0), which leaves the drawn points where they
            // were.
            SPoint q = C1;
            q.RotateAbout(angle, C0);
            const int32_t dx = int32_t(int64_t(q.x) - C1.x), dy = int32_t(int64_t(q.y) - C1.y);
            if (dx || dy)
                for (kShape* s : net.Collection().Shapes())
                    s->Offset(dx, dy);
        }
    }
    Recalc();
}

void kNetworkShape::DragMemberElement(kNetElement& element, ksDragTracker& pt, const SPoint& point)
{
    const kLineNetwork net = Net();
    // The element changes over to the nearest line before it slides, since the slide runs along
    // the line it is attached to.
    if (kNetLine* nearest = net.NearestLine(point); nearest && uint32_t(nearest->GetId()) != element.lineId) {
        element.lineId = uint32_t(nearest->GetId());
        element.AttachToLine(*nearest);
    }
    if (pt.DragKind == kNetDragMove)
        element.SlideAlongLine(point, NetDragGrab(pt));
    Recalc();
}

void kNetworkShape::Ntfy_DragMove(event_mouse& e, kCmdMachine& m)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    kShape* part = nullptr;
    if (!GetActivePart(part) || !part->Qry_IsBeingDragged()) {
        DragTo(e.point);
        return;
    }
    const kLineNetwork net = Net();
    if (part->IsKindOf(net.Family().lineClass)) {
        // Every step starts again from the state at the drag's start.
        if (t->BodySnapshot) {
            // A copy is loaded, which keeps the snapshot whole for the next step and for the drop.
            ShapeMemBlock snap = *t->BodySnapshot;
            const int32_t id = part->GetId();
            LoadBodyFromMemory(&snap);
            if (!net.Collection().Lookup(id, part))
                return;
        }
        if (ksDragTracker* pt = DragTrackerOf(*part))
            DragMemberLine(*static_cast<kNetLine*>(part), *pt, e);
    } else if (part->IsKindOf(net.Family().elementClass)) {
        if (ksDragTracker* pt = DragTrackerOf(*part))
            DragMemberElement(*static_cast<kNetElement*>(part), *pt, e.point);
    }
    (void)m;
}

void kNetworkShape::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    kToolContext* ctx = e.GetToolContext();
    const kLineNetwork net = Net();
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        if (!part->Qry_IsBeingDragged()) {
            GetStyle().RemoveDragTracker();
            return;
        }
        const int32_t id = part->GetId();
        const bool isLine = part->IsKindOf(net.Family().lineClass);
        // Kind and snapshot are taken out before the trackers are removed, as both live in them.
        const int kind = int(DragTrackerOf(*part)->DragKind);
        std::unique_ptr<ShapeMemBlock> before = std::move(t->BodySnapshot);
        part->GetStyle().RemoveDragTracker();
        GetStyle().RemoveDragTracker();
        std::unique_ptr<ShapeMemBlock> after = SaveBodyToMemory();
        if (!before || !after)
            return;
        // Both the dragged and the starting state are repainted.
        if (ctx)
            Invalidate(*ctx);
        // Goes back to the starting body just long enough to repaint it, measure the line and save
        // the full state for undo, then returns to the dragged body.
        LoadBodyFromMemory(before.get());
        if (ctx)
            Invalidate(*ctx);
        double startLength = 0;
        if (kNetLine* line = net.FindLine(uint32_t(id)))
            startLength = line->planLine.GetLength();
        std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
        LoadBodyFromMemory(after.get());
        kNetLine* line = isLine ? net.FindLine(uint32_t(id)) : nullptr;
        if (line && ElementsKeepFixedEnd() && (kind == 2 || kind == 3) && startLength > 0) {
            const double f = line->drawnLine.GetLength();
            if (f > 0 && f != startLength) {
                std::vector<kNetElement*> elements;
                net.GetElementsOfLine(uint32_t(id), elements);
                for (kNetElement* el : elements) {
                    el->AttachToLine(*line);
                    const double p = el->position;
                    // Positions are fractions from the start, so the distance to the end that
                    // stayed must be converted. A 1000-unit line cut to 800 by its start takes 0.5
                    // to (500 - 200) / 800 = 0.375; cut by its end, to 500 / 800 = 0.625.
                    el->PlaceAt(kind == 2 ? (p * startLength - (startLength - f)) / f : p * startLength / f);
                }
            }
        }
        if (line)
            SortLinesByCentreDistance();
        kShape* again = nullptr;
        if (net.Collection().Lookup(id, again)) {
            // The reloads may have left other objects in the collection, so the dragged member is
            // selected again by its id.
            kToolContext none;
            net.Collection().DeselectAll(ctx ? *ctx : none);
            net.Collection().SelectShape(again, ctx ? *ctx : none);
        }
        if (snap)
            m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5553)));
        return;
    }
    const uint32_t kind = t->DragKind;
    const SPoint start = NetDragBoxCentre(t->StartRect);
    const SPoint moved = NetDragBoxCentre(Caches().frame.GetBoundRect());
    GetStyle().RemoveDragTracker();
    // The frame was moved only as feedback. Its displacement is read first, then Recalc derives
    // the frame from the lines again, and the offset command makes the real move.
    Recalc();
    if (kind != kNetDragMove)
        return;
    const int32_t dx = int32_t(int64_t(moved.x) - start.x), dy = int32_t(int64_t(moved.y) - start.y);
    if (!dx && !dy)
        return;
    m.AddCommand(new kCmdOffset(m.GetOwner(), m.GetPath(), dx, dy));
    if (CarriesShapesOnIt())
        CarryShapesOnIt(m, dx, dy);
}

std::vector<std::vector<uint32_t>> CarriedShapePaths(const kShape& carrier, kCmdMachine& m,
                                                     const std::function<bool(const kShape&)>& skip)
{
    std::vector<std::vector<uint32_t>> out;
    auto* svc = dynamic_cast<kDrawingServices*>(m.GetOwner());
    if (!svc)
        return out;
    std::vector<std::vector<uint32_t>> paths;
    svc->CollectShapesInside(carrier, paths);
    for (const auto& p : paths) {
        // A path needs a layer id and a shape id; both are used below.
        if (p.size() < 2)
            continue;
        kShape* s = m.GetOwner()->FindByPath(p, 0, p.size());
        bool selected = false;
        if (auto* drawing = dynamic_cast<kDrawing*>(m.GetOwner()))
            selected = drawing->IsShapeSelected(p);
        else if (kShapeManager* layer = svc->GetLayerShapes(p[0]))
            selected = layer->IsSelected(int32_t(p[1]));
        // `skip` is tested before it is called because an empty std::function throws.
        if (s && s != &carrier && s->Qry_FollowsCarrier() && !(skip && skip(*s)) && !selected)
            out.push_back(p);
    }
    return out;
}

void kNetworkShape::CarryShapesOnIt(kCmdMachine& m, int32_t dx, int32_t dy)
{
    // The offsets go into the same machine as the container's own, so one undo takes them all
    // back.
    for (const auto& p : CarriedShapePaths(*this, m))
        m.AddCommand(new kCmdOffset(m.GetOwner(), p, dx, dy));
}

void kNetworkShape::DrawDragFeedback(SDC& dc, int pass)
{
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        if (part->Qry_IsBeingDragged())
            part->DrawDragFeedback(dc, pass);
        return;
    }
    dc.DrawPolygon(Caches().frame.Corners().pt, 4);
}
