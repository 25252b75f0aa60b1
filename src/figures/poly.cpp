/*
 * Implements an open chain and a closed ring, both made of straight or curved olArc segments laid
 * end to end. Questions about a point take the best answer among the segments, and questions about
 * a distance walk them, subtracting lengths. Changes go to the segments first; then neighbours are
 * joined again, since rounding or an edit can part them, and the traced points used for drawing
 * are renewed or marked stale. The ring also keeps a possibly rotated box, which has to be
 * refitted or moved along with the segments. The last part makes stars, regular polygons and
 * transformed rectangles.
 */
#include "figures/poly.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "figures/intersect.h"
#include "figures/rounded_wrap.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/cmd.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "shapes/matrix.h"

// Registers the classes by name so that an archive can create them while loading. The layout of
// the stored body is told by a byte that the Serialize methods write themselves.
IMPLEMENT_SERIAL(olPolyArc, outlineFigure, 1)
IMPLEMENT_SERIAL(cfPolyg, closedFigure, 1)

namespace {

// The y axis points up, so top takes the maximum and bottom the minimum. The first segment seeds
// the result, because starting from the zero rectangle would pull the origin into the bounds.
// Without segments the zero rectangle is returned.
WorldRect UnionBounds(const olArcArray& segs)
{
    WorldRect r{};
    bool first = true;
    for (const auto& s : segs) {
        const WorldRect b = s->GetBoundRect();
        if (first) {
            r = b;
            first = false;
            continue;
        }
        r.left = std::min(r.left, b.left);
        r.right = std::max(r.right, b.right);
        r.top = std::max(r.top, b.top);
        r.bottom = std::min(r.bottom, b.bottom);
    }
    return r;
}

// Without segments the result is the largest double, so an empty figure loses against any real
// distance.
double MinDistance(const olArcArray& segs, const SPoint& p)
{
    double d = std::numeric_limits<double>::max();
    for (const auto& s : segs)
        d = std::min(d, s->DistanceTo(p));
    return d;
}

bool AnyHit(const olArcArray& segs, const SPoint& p, double tol)
{
    return std::any_of(segs.begin(), segs.end(), [&](const auto& s) { return s->HitTest(p, tol); });
}

// The first segment that reports a handle wins, so a corner shared by two segments is looked up in
// the lower one first. The segment's own index is replaced by its place in the chain, which is
// what MoveHandle expects back.
bool FindSegmentHandle(const olArcArray& segs, const SPoint& p, int* kind, int* index, double* angle)
{
    for (size_t i = 0; i < segs.size(); ++i)
        if (segs[i]->FindHandle(p, kind, index, angle)) {
            if (index)
                *index = int(i);
            if (angle)
                *angle = 0.0;
            return true;
        }
    return false;
}

// Each coordinate a + (b - a) / 2, truncated toward zero.
// The midpoint with halves toward zero.
SPoint MidPoint(const SPoint& a, const SPoint& b)
{
    // The sum is formed in 64 bits, since two large coordinates would overflow 32. For -3 and 0
    // this gives -3 / 2 = -1.
    return SPoint(int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2));
}

// Truncates the half difference rather than the half sum, so the order of the points matters: from
// -3 to 0 it gives -3 + 1 = -2, from 0 to -3 it gives -1.
SPoint HalfWay(const SPoint& a, const SPoint& b)
{
    return SPoint(int32_t(a.x + (int64_t(b.x) - a.x) / 2), int32_t(a.y + (int64_t(b.y) - a.y) / 2));
}

void AppendStraight(olArcArray& segs, const SPoint& a, const SPoint& b)
{
    segs.push_back(std::make_unique<olArc>(a, b));
}

} // namespace

// Closes the gaps that rounding leaves between neighbours by moving one end onto the other. A
// straight piece gives way to a curved one, since moving its end does not change a curve. Between
// two straight pieces the later one moves. Between two arcs the one with the larger radius does:
// after radius 50, an arc of radius 200 gets a new start. With closed set, the last and the first
// segment are joined too.
void ReconnectSegments(olArcArray& segs, bool closed)
{
    const size_t n = segs.size();
    for (size_t i = closed ? 0 : 1; i < n; ++i) {
        olArc& prev = *segs[i == 0 ? n - 1 : i - 1];
        olArc& cur = *segs[i];
        if (prev.PtStop == cur.PtStart)
            continue;
        const bool curGives = (prev.IsStraight() && cur.IsStraight()) || (!prev.IsStraight() && cur.IsStraight()) ||
                              (!prev.IsStraight() && !cur.IsStraight() && prev.RadiusLu < cur.RadiusLu);
        if (curGives)
            cur.SetStartPoint(prev.PtStop);
        else
            prev.SetEndPoint(cur.PtStart);
    }
}

// ---- olPolyArc

olPolyArc::olPolyArc(const std::vector<SPoint>& points)
{
    // One segment fewer than points, so a single point or none leaves the chain empty.
    for (size_t i = 1; i < points.size(); ++i)
        AppendStraight(Segments, points[i - 1], points[i]);
    Trace();
}

olPolyArc::olPolyArc(const olArc& arc)
{
    Segments.push_back(std::make_unique<olArc>(arc));
    Trace();
}

olPolyArc::olPolyArc(const olPolyArc& o) : outlineFigure()
{
    // Segments are owned by their chain, so a copy needs its own. The traced points are computed
    // anew instead of copied.
    for (const auto& s : o.Segments)
        Segments.push_back(std::make_unique<olArc>(*s));
    Trace();
}

// Builds the chain from mouse events. The last segment is a rubber band that follows the pointer,
// so it is not yet part of the result. Bit 1 of the tracker word says a chain is under way, bit 2
// that the last move drew freehand. The result is 0 to go on, 1 when there is nothing to keep and
// 2 when the chain is complete.
int olPolyArc::Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t)
{
    constexpr uint64_t kActive = 1, kFreehand = 2;
    t.Word &= ~kFreehand;
    kToolContext* ctx = e.GetToolContext();
    kViewWindow* window = ctx ? ctx->window : nullptr;
    const bool active = (t.Word & kActive) != 0;
    if ((e.keyFlags & KeyFlag::Ctrl) && active && !Segments.empty() &&
        (e.kind == MouseKind::Move || e.kind == MouseKind::LeftDown)) {
        // With Ctrl the rubber band turns in 15-degree steps about its own start. The point is
        // changed before the switch, so clicks and moves both see the snapped one.
        e.point = SnapTo15Degrees(e.point, Segments.back()->PtStart);
        e.snappedX = e.snappedY = 1;
    }
    switch (e.kind) {
    case MouseKind::LeftDown:
        if (!active) {
            Segments.clear();
            t.First = t.Second = e.point;
            t.Word |= kActive;
            if (window)
                window->CaptureMouse();
        } else {
            t.Second = e.point;
        }
        // The first click gives a segment of no length at the click; a later one starts a new
        // rubber band where the last ended.
        AppendStraight(Segments, Segments.empty() ? e.point : Segments.back()->PtStop, e.point);
        Trace();
        return 0;
    case MouseKind::Move:
        if (!active || Segments.empty())
            return 0;
        if (e.keyFlags & 0x1) {
            t.Word |= kFreehand;
            const double gap = ctx && ctx->dc ? ctx->dc->GetArcPixelGap() : 1.0;
            olArc& last = *Segments.back();
            // Freehand points closer than five pixel gaps to the last one are skipped, which keeps
            // the number of segments down. Without a device context the gap counts as 1, so the
            // limit is 5 units.
            if (SPoint::Distance(last.PtStop, e.point) <= 5.0 * gap)
                return 0;
            // The segment of no length from the first click is stretched instead of being left
            // behind as an empty piece at the start.
            if (last.PtStart == last.PtStop)
                last.SetEndPoint(e.point);
            else
                AppendStraight(Segments, last.PtStop, e.point);
        } else {
            Segments.back()->SetEndPoint(e.point);
        }
        Trace();
        return 0;
    case MouseKind::RightUp:
    case MouseKind::CapturedEnter:
        if (window)
            window->ReleaseMouse();
        // One segment is just the rubber band, so there is no chain to keep. Otherwise the rubber
        // band is dropped and the clicked segments stay.
        if (Segments.size() < 2)
            return 1;
        Segments.pop_back();
        Trace();
        return 2;
    case 23: {
        if (Segments.size() < 2) {
            if (window)
                window->ReleaseMouse();
            CmdUi().Beep();
            return 1;
        }
        // Takes back the last clicked vertex: the rubber band goes and the segment before it
        // becomes the new one, reaching to where the pointer was.
        const SPoint end = Segments.back()->PtStop;
        Segments.pop_back();
        Segments.back()->SetEndPoint(end);
        Trace();
        return 0;
    }
    default:
        return 0;
    }
}

void olPolyArc::Trace()
{
    // Reset comes first because AppendAllPoints adds to what is there, and old points would stay
    // in front of the new ones.
    Tracer.Reset();
    AppendAllPoints(Tracer.points, kTracer::kNoGap);
}

// Adds to the given list, which may already hold points. A point equal to the one before it is
// left out, so a corner shared by two segments appears once. At kMaxPoints the tracing stops and
// the rest of the chain is missing from the list.
void olPolyArc::AppendAllPoints(std::vector<SPoint>& out, double resolution) const
{
    std::vector<SPoint> pts;
    for (const auto& s : Segments) {
        pts.clear();
        s->AppendPoints(pts, resolution);
        for (const SPoint& p : pts) {
            if (out.size() >= kTracer::kMaxPoints)
                return;
            if (out.empty() || !(out.back() == p))
                out.push_back(p);
        }
    }
}

void olPolyArc::Serialize(CArchive& ar)
{
    // The leading byte is written as 1; on loading it is read past and its value is not used. The
    // traced points are not stored, so they are computed after the segments are in.
    SerializeByte(ar, 1);
    SerializeObjects<olArc>(ar, Segments);
    if (ar.IsLoading())
        Trace();
}

bool olPolyArc::HitTest(const SPoint& p, double tol) const
{
    return AnyHit(Segments, p, tol);
}

double olPolyArc::DistanceTo(const SPoint& p) const
{
    return MinDistance(Segments, p);
}

WorldRect olPolyArc::GetBoundRect() const
{
    return UnionBounds(Segments);
}

// Puts a square handle on the start of each segment and a diamond on its middle. An open chain
// needs closeEnd for the handle on its last point; in a ring that point is already the start of
// the first segment.
void AddSegmentHandles(const olArcArray& segments, SDC& view, FigureHandles& handles, bool closeEnd)
{
    for (const auto& s : segments) {
        handles.push_back(std::make_unique<CRectHandlePoint>(s->PtStart, s->PtStart, 0, kCursorCross, 0, 3, view, -1));
        const SPoint m = s->GetMidPoint();
        handles.push_back(std::make_unique<CDiamondHandlePoint>(m, m, 0, kCursorCross, 0, 2, view, -1));
    }
    if (closeEnd && !segments.empty()) {
        const SPoint e = segments.back()->PtStop;
        handles.push_back(std::make_unique<CRectHandlePoint>(e, e, 0, kCursorCross, 0, 3, view, -1));
    }
}

// A distance that falls exactly on a corner belongs to the segment before it. Past the end the
// direction at the last point is given, and an empty chain answers 0.
double olPolyArc::DirectionAt(double d) const
{
    if (Segments.empty())
        return 0.0;
    for (const auto& s : Segments) {
        const double len = s->GetLength();
        if (d <= len)
            return s->DirectionAt(d);
        d -= len;
    }
    return Segments.back()->DirectionAt(Segments.back()->GetLength());
}

// Arcs, chains and straight lines know their direction, and a wrapped outline passes the question
// on to the figure inside. A line of no length has no direction and gives 0.
double OutlineDirectionAt(const outlineFigure& f, double d)
{
    if (auto* a = dynamic_cast<const olArc*>(&f))
        return a->DirectionAt(d);
    if (auto* p = dynamic_cast<const olPolyArc*>(&f))
        return p->DirectionAt(d);
    if (auto* l = dynamic_cast<const olLn*>(&f))
        return l->PtStart == l->PtStop ? 0.0 : std::atan2(double(l->PtStop.y) - l->PtStart.y, double(l->PtStop.x) - l->PtStart.x);
    if (auto* w = dynamic_cast<const olWrap*>(&f))
        return OutlineDirectionAt(w->Figure(), d);
    // Any other outline: the chord over a short stretch about d.
    const double len = f.GetLength();
    // The half width is a thousandth of the length but at least 1, so a length of 5000 looks 5
    // units to both sides. Near an end the stretch is cut off there and becomes one-sided.
    const double h = std::max(1.0, len * 1e-3);
    const double a = std::max(0.0, d - h), b = std::min(len, d + h);
    const SPoint p = f.GetPointAtDistance(a), q = f.GetPointAtDistance(b);
    if (p == q)
        return 0.0;
    return std::atan2(double(q.y) - p.y, double(q.x) - p.x);
}

bool olPolyArc::FindHandle(const SPoint& p, int* kind, int* index, double* angle) const
{
    return FindSegmentHandle(Segments, p, kind, index, angle);
}

double olPolyArc::GetLength() const
{
    double len = 0.0;
    for (const auto& s : Segments)
        len += s->GetLength();
    return len;
}

SPoint olPolyArc::GetPointAtDistance(double d) const
{
    if (Segments.empty())
        return {};
    // Past the total length the last segment answers with what remains.
    for (size_t i = 0; i + 1 < Segments.size(); ++i) {
        const double len = Segments[i]->GetLength();
        if (d <= len)
            return Segments[i]->GetPointAtDistance(d);
        d -= len;
    }
    return Segments.back()->GetPointAtDistance(d);
}

SPoint olPolyArc::GetPointAtDistanceAndOffset(double d, double offset, double* angle) const
{
    if (Segments.empty()) {
        if (angle)
            *angle = 0.0;
        return {};
    }
    // The same walk as in GetPointAtDistance; a point exactly on a corner takes its angle and
    // offset from the segment before the corner.
    for (size_t i = 0; i + 1 < Segments.size(); ++i) {
        const double len = Segments[i]->GetLength();
        if (d <= len)
            return Segments[i]->GetPointAtDistanceAndOffset(d, offset, angle);
        d -= len;
    }
    return Segments.back()->GetPointAtDistanceAndOffset(d, offset, angle);
}

namespace {

// Cuts a at the front and b at the back off a chain: whole segments shorter than what
// is left of the cut go.
void CutChain(olArcArray& segs, const double& a, const double& b)
{
    // With two segments of 100 and a cut of 150, the first is removed, 50 remain, and the second
    // then starts 50 further on. A segment exactly as long as the cut is not removed but shrinks
    // to a point.
    double cut = a;
    while (cut > 0 && !segs.empty()) {
        const double len = segs.front()->GetLength();
        if (len < cut) {
            cut -= len;
            segs.erase(segs.begin());
            continue;
        }
        olArc& s = *segs.front();
        // Type and centre are handed on so that the shortened piece stays on the same curve; a
        // piece built from two points alone would be straight.
        s = olArc(s.GetPointAtDistance(cut), s.PtStop, s.ArcType, s.PtCenter);
        break;
    }
    cut = b;
    while (cut > 0 && !segs.empty()) {
        const double len = segs.back()->GetLength();
        if (cut > len) {
            cut -= len;
            segs.pop_back();
            continue;
        }
        olArc& s = *segs.back();
        s = olArc(s.PtStart, s.GetPointAtDistance(len - cut), s.ArcType, s.PtCenter);
        break;
    }
}

} // namespace

// The caller owns the result. It is null when the chain is empty, a cut is not finite or nothing
// would be left. A chain of one segment answers with that segment's own trimmed outline, so the
// result is not necessarily a chain.
outlineFigure* olPolyArc::CreateTrimmed(const double& a, const double& b) const
{
    if (Segments.empty() || !std::isfinite(a) || !std::isfinite(b) || !(GetLength() > a + b))
        return nullptr;
    if (Segments.size() == 1)
        return Segments.front()->CreateTrimmed(a, b);
    auto copy = std::make_unique<olPolyArc>(*this);
    CutChain(copy->Segments, a, b);
    if (copy->Segments.empty())
        return nullptr;
    copy->Trace();
    return copy.release();
}

// Draws what CreateTrimmed would return without handing out an object. The cutting is done on a
// local copy, so the chain itself stays whole, and where nothing would be left nothing is drawn.
void olPolyArc::DrawTrimmed(SDC& dc, const double& a, const double& b)
{
    if (a == 0 && b == 0) {
        Draw(dc);
        return;
    }
    if (Segments.empty() || !std::isfinite(a) || !std::isfinite(b) || !(GetLength() > a + b))
        return;
    if (Segments.size() == 1) {
        Segments.front()->DrawTrimmed(dc, a, b);
        return;
    }
    olPolyArc cut(*this);
    CutChain(cut.Segments, a, b);
    if (cut.Segments.size() == 1) {
        cut.Segments.front()->Draw(dc);
        return;
    }
    cut.Trace();
    cut.Draw(dc);
}

void olPolyArc::AssignGeometry(const outlineFigure& other)
{
    if (auto* chain = dynamic_cast<const olPolyArc*>(&other)) {
        // A chain assigned to itself or given an empty one keeps its segments. Otherwise the
        // copies are complete before the old segments are replaced.
        if (chain == this || chain->Segments.empty()) {
            Trace();
            return;
        }
        olArcArray copies;
        for (const auto& s : chain->Segments)
            copies.push_back(std::make_unique<olArc>(*s));
        Segments = std::move(copies);
    } else {
        // Another kind of outline is reduced to one arc through its start, middle and end, so a
        // more complicated shape is not reproduced.
        auto s = std::make_unique<olArc>(other.GetStartPoint(), other.GetEndPoint());
        s->SetThroughPoint(other.GetMidPoint());
        Segments.clear();
        Segments.push_back(std::move(s));
    }
    Trace();
}

void olPolyArc::SetSegments(olArcArray& segments)
{
    // Takes over the segments and leaves the caller's array empty. An empty array does not clear
    // the chain, it just has it traced again.
    if (!segments.empty()) {
        Segments = std::move(segments);
        segments.clear();
    }
    Trace();
}

SPoint olPolyArc::GetNearestPoint(const SPoint& p) const
{
    SPoint best;
    double bestD = std::numeric_limits<double>::max();
    for (const auto& s : Segments) {
        const SPoint q = s->GetNearestPoint(p);
        const double d = SPoint::DistanceSquared(q, p);
        // The strict comparison lets the earlier segment win a tie, such as at a shared corner.
        // Without segments the default point is returned.
        if (d < bestD) {
            bestD = d;
            best = q;
        }
    }
    return best;
}

void olPolyArc::TraceRange(std::vector<SPoint>& out, double step, const double& from, const double& to) const
{
    // The full range takes the shorter way, which also drops repeated corner points and respects
    // the point limit.
    if (from == 0.0 && to == GetLength()) {
        AppendAllPoints(out, step);
        return;
    }
    if (Segments.size() == 1) {
        Segments[0]->TraceRange(out, step, from, to);
        return;
    }
    // Both limits are kept relative to the start of the segment being looked at. From 50 to 150
    // over two segments of 100: the first gives 50 to 100 and leaves an end of 50, the second
    // gives 0 to 50 and the loop stops.
    double s = from, e = to;
    for (size_t i = 0; i < Segments.size(); ++i) {
        const double len = Segments[i]->GetLength();
        if (s > len) {
            s -= len;
            e -= len;
            continue;
        }
        const double a = std::max(s, 0.0);
        if (s > 0)
            s = 0;
        double b = e;
        const bool toEnd = len < e;
        if (toEnd) {
            b = len;
            e -= len;
        } else {
            e = 0;
        }
        Segments[i]->TraceRange(out, step, a, b);
        if (e <= 0 || out.size() >= kTracer::kMaxPoints)
            break;
        // The next segment starts with the same point.
        if (toEnd && i + 1 < Segments.size() && !out.empty())
            out.pop_back();
    }
}

namespace {

// A new start or end: a straight piece moves it, an arc keeps its centre and turn.
void MoveSegmentEnds(olArc& s, const SPoint& start, const SPoint& end)
{
    if (s.IsStraight()) {
        s.SetStartPoint(start);
        s.SetEndPoint(end);
    } else {
        s = olArc(start, end, s.ArcType, s.PtCenter);
    }
}

} // namespace

// Shifts each segment by d, to the left for a positive d, then mends the joins in order. The
// caller owns the new chain; an empty source gives null.
outlineFigure* olPolyArc::CreateParallel(int d) const
{
    olArcArray out;
    for (const auto& source : Segments) {
        const olArc& S = *source;
        // An arc the offset would turn inside out is left out (never the first).
        const bool shrinks = (S.ArcType == 2 && d > 0) || (S.ArcType == 1 && d < 0);
        // An arc of radius 50 shifted by 80 towards its centre would come out with its radius
        // below zero. The segments around it are then joined directly.
        if (!out.empty() && !S.IsStraight() && shrinks && std::fabs(double(d)) > S.RadiusLu)
            continue;
        auto O = std::make_unique<olArc>(ParallelSegment(S, d));
        if (!out.empty() && !(out.back()->PtStop == O->PtStart)) {
            olArc& P = *out.back();
            kSingleIntersectColl meet;
            // If the shifted neighbours cross, both are cut back to the crossing, which makes a
            // sharp inner corner.
            if (P.IntersectArc(*O, meet, 0) && meet.found) {
                MoveSegmentEnds(P, P.PtStart, meet.point);
                MoveSegmentEnds(*O, meet.point, O->PtStop);
            } else if (SPoint::Distance(P.PtStop, O->PtStart) < 1000.0) {
                // A small gap is closed by moving both ends to the point halfway between them,
                // without an extra segment.
                const SPoint m = HalfWay(P.PtStop, O->PtStart);
                P.SetEndPoint(m);
                O->SetStartPoint(m);
            } else {
                // Round the corner about the source chain's vertex.
                const SPoint& pe = P.PtStop;
                const SPoint& os = O->PtStart;
                const SPoint& v = S.PtStart;
                // The sign of the cross product tells which way the corner turns. With the vertex
                // at (0, 0) and ends at (0, -1000) and (1000, 0) it is 0 * 0 + 1000 * 1000, above
                // zero, so the arc runs counter-clockwise as type 2.
                const bool left = (double(pe.x) - v.x) * (double(os.y) - v.y) > (double(pe.y) - v.y) * (double(os.x) - v.x);
                out.push_back(std::make_unique<olArc>(pe, os, left ? 2 : 1, v));
            }
        }
        out.push_back(std::move(O));
    }
    if (out.empty())
        return nullptr;
    auto* r = new olPolyArc();
    r->Segments = std::move(out);
    r->Trace();
    return r;
}

// The segment nearest to the point decides the direction of the shift. Without segments the point
// comes back unchanged.
SPoint olPolyArc::OffsetPerpendicular(const SPoint& p, const double& d) const
{
    const olArc* best = nullptr;
    double bestD = std::numeric_limits<double>::max();
    for (const auto& s : Segments) {
        const double q = SPoint::Distance(s->GetNearestPoint(p), p);
        if (q < bestD) {
            bestD = q;
            best = s.get();
        }
    }
    return best ? best->OffsetPerpendicular(p, d) : p;
}

double olPolyArc::GetDistanceAlong(const SPoint& p) const
{
    if (Segments.size() == 1)
        return Segments[0]->GetDistanceAlong(p);
    double best = std::numeric_limits<double>::max(), before = 0.0, answer = 0.0;
    for (const auto& s : Segments) {
        const double d = SPoint::DistanceSquared(s->GetNearestPoint(p), p);
        // The answer is the length of the segments before the nearest one plus the distance along
        // it. On equal distances the earlier segment is kept.
        if (d < best) {
            best = d;
            answer = before + s->GetDistanceAlong(p);
        }
        before += s->GetLength();
    }
    return answer;
}

// Intersections are found segment by segment, and the collection adds its base distance to what it
// records. The base is raised by the length already walked, so that a hit 20 into the second
// segment after one of 100 counts as 120. With swap this chain is the second figure. Both bases
// are put back at the end, since the caller may go on using the collection.
int olPolyArc::IntersectWithFigure(const outlineFigure& other, kIntersectColl& coll, int swap) const
{
    const double b1 = coll.BaseDistance1(), b2 = coll.BaseDistance2();
    double walked = 0.0;
    int any = 0;
    for (const auto& s : Segments) {
        // The distance along this chain is distance 1 unless swapped.
        if (swap)
            coll.SetBaseDistance2(b2 + walked);
        else
            coll.SetBaseDistance1(b1 + walked);
        any |= IntersectWith(*s, other, coll, swap);
        walked += s->GetLength();
    }
    coll.SetBaseDistance1(b1);
    coll.SetBaseDistance2(b2);
    return any;
}

void olPolyArc::Transform(const Matrix& m)
{
    for (auto& s : Segments)
        s->Transform(m);
    // The segments were transformed and rounded one by one, so shared corners can differ by a unit
    // until they are joined again. The traced points are just marked stale and are renewed at the
    // next drawing.
    Reconnect();
    Tracer.dirty = 1;
}

void olPolyArc::Scale(const double& f)
{
    for (auto& s : Segments)
        s->Scale(f);
    Reconnect();
    Tracer.dirty = 1;
}

// A whole-number shift moves shared corners alike, so no joining is needed and the traced points
// can move along instead of being computed again.
void olPolyArc::Offset(const int32_t d[2])
{
    for (auto& s : Segments)
        s->Offset(d);
    Tracer.OffsetPoints(d[0], d[1]);
}

void olPolyArc::RotateAbout(double angle, const SPoint& c)
{
    for (auto& s : Segments)
        s->RotateAbout(angle, c);
    Reconnect();
    Tracer.dirty = 1;
}

void olPolyArc::MirrorAboutVertical(int32_t x)
{
    for (auto& s : Segments)
        s->MirrorAboutVertical(x);
    Reconnect();
    Tracer.dirty = 1;
}

void olPolyArc::MirrorAboutHorizontal(int32_t y)
{
    for (auto& s : Segments)
        s->MirrorAboutHorizontal(y);
    Reconnect();
    Tracer.dirty = 1;
}

void olPolyArc::Draw(SDC& dc)
{
    if (Segments.size() == 1) {
        Segments[0]->Draw(dc);
        return;
    }
    // The callback fills in the points when the tracer finds that they no longer suit the
    // resolution or are marked stale.
    Tracer.Update(dc, [this](std::vector<SPoint>& out, double g) { AppendAllPoints(out, g); });
    if (Tracer.points.size() >= 2)
        dc.Polyline(Tracer.points.data(), int(Tracer.points.size()));
}

// ---- cfPolyg

cfPolyg::cfPolyg(const std::vector<SPoint>& points)
{
    // A ring needs at least one point. A single point is accepted but gives no segments, and its
    // box comes from the zero bounds.
    if (points.empty())
        throw std::invalid_argument("cfPolyg: no points");
    if (points.size() >= 2) {
        for (size_t i = 1; i < points.size(); ++i)
            AppendStraight(m_segments, points[i - 1], points[i]);
        // The closing side is added only if the last point differs from the first, so both open
        // and closed point lists work.
        if (!(points.back() == points.front()))
            AppendStraight(m_segments, points.back(), points.front());
    }
    BoxFromBounds();
    Retrace();
}

cfPolyg::cfPolyg(const olPolyArc& chain)
{
    for (const auto& s : chain.Segments)
        m_segments.push_back(std::make_unique<olArc>(*s));
    // An open chain gets a straight side from its end back to its start; the joining after it
    // evens out the corners all the way round.
    if (!m_segments.empty() && !(m_segments.back()->PtStop == m_segments.front()->PtStart))
        AppendStraight(m_segments, m_segments.back()->PtStop, m_segments.front()->PtStart);
    ReconnectSegments(m_segments, true);
    BoxFromBounds();
    Retrace();
}

cfPolyg::cfPolyg(const cfPolyg& o) : closedFigure(), m_box(o.m_box)
{
    for (const auto& s : o.m_segments)
        m_segments.push_back(std::make_unique<olArc>(*s));
    m_box.UpdateCorners();
    Retrace();
}

void cfPolyg::BoxFromBounds()
{
    m_box.InitFromBounds(GetBoundRect());
}

// Adds the points of the segments in turn up to kMaxPoints. The limit is checked between segments,
// so the last one may run over and the surplus is cut off afterwards.
void cfPolyg::AppendPoints(std::vector<SPoint>& out, double resolution) const
{
    for (const auto& s : m_segments) {
        if (out.size() >= kTracer::kMaxPoints)
            break;
        s->AppendPoints(out, resolution);
    }
    if (out.size() > kTracer::kMaxPoints)
        out.resize(kTracer::kMaxPoints);
}

void cfPolyg::Retrace()
{
    m_tracer.Reset();
    AppendPoints(m_tracer.points, kTracer::kNoGap);
}

bool cfPolyg::UpdateTrace(double gap)
{
    return m_tracer.UpdateAt(gap, [this](std::vector<SPoint>& out, double g) { AppendPoints(out, g); });
}

// Stores version 3, with the box as it stands. Older bodies have no box: version 1 takes it from
// the bounds, and version 2 carries a byte that is read past and two points that give the
// rotation. The traced points are computed after loading in each case.
void cfPolyg::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, 3);
        StoreObjects(ar, m_segments);
        m_box.Serialize(ar);
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    m_segments.clear();
    LoadObjects<olArc>(ar, m_segments);
    if (schema == 1) {
        BoxFromBounds();
    } else if (schema == 2) {
        (void)SerializeByte(ar, 0);
        SPoint a, b;
        a.Load(ar);
        b.Load(ar);
        // The stored line's angle is taken off a full turn, so a LineAngle of a quarter turn gives
        // a rotation of three quarters.
        const double rot = NormalizeAngle(6.283185307179586 - LineAngle(a, b));
        if (rot == 0.0)
            BoxFromBounds();
        else
            FitBox(rot, RectCenter(GetBoundRect()));
    } else {
        m_box.Serialize(ar);
        // The rotation comes from the file, so it is cleaned before the corners are worked out
        // from it.
        m_box.rotation = SanitizeRotation(m_box.rotation);
        m_box.UpdateCorners();
    }
    Retrace();
}

// Finds the tightest box at rotation r. A copy of the ring is turned back by r so that the box
// lies level, the copy is measured, and the box's centre is turned forward again about the same
// pivot. The ring's own segments do not change.
void cfPolyg::FitBox(double r, const SPoint& pivot)
{
    cfPolyg copy(*this);
    for (auto& s : copy.m_segments)
        s->RotateAbout(-r, pivot);
    ReconnectSegments(copy.m_segments, true);
    kRect box;
    box.InitFromBounds(copy.GetBoundRect());
    m_box.centre = box.centre;
    m_box.width = box.width;
    m_box.height = box.height;
    if (!(m_box.centre == pivot))
        m_box.centre.RotateAbout(r, pivot);
    m_box.rotation = NormalizeAngle(r);
    m_box.UpdateCorners();
}

// The handle sits at the middle of the side between corners 2 and 3. The negative distance moves
// it away from the centre, out of the box. The corners are worked out on a copy, since the method
// must not change the figure.
SPoint cfPolyg::GetRotateHandlePoint(double distance) const
{
    kRect box = m_box;
    box.UpdateCorners();
    SPoint p = MidPoint(box.corners.pt[2], box.corners.pt[3]);
    if (distance != 0.0)
        p.MoveToward(box.centre, -distance);
    return p;
}

// After a drag of kind 2, 3 or 4 the box no longer fits the moved segments, as MoveHandle leaves
// it alone. An unrotated box is simply taken from the bounds.
void cfPolyg::Ntfy_ShapeDragEnd(kShape*, kShapeManager*, int dragKind)
{
    if (dragKind < 2 || dragKind > 4)
        return;
    const double r = m_box.rotation;
    if (r == 0.0) {
        BoxFromBounds();
        return;
    }
    kRect box = m_box;
    box.UpdateCorners();
    const SPoint edge = MidPoint(box.corners.pt[2], box.corners.pt[3]);
    std::vector<SPoint> v;
    GetVertices(v);
    if (v.empty())
        return;
    // The pivot for the refit is the vertex farthest from the side that carries the rotation
    // handle; the strict comparison keeps the first of several equally far.
    SPoint pivot = v.front();
    double best = SPoint::DistanceSquared(pivot, edge);
    for (const SPoint& q : v)
        if (const double d = SPoint::DistanceSquared(q, edge); d > best)
            best = d, pivot = q;
    FitBox(r, pivot);
}

cfRect* cfPolyg::ToRectangle() const
{
    if (m_box.rotation == 0.0)
        return new cfRect(GetBoundRect());
    // The refit is done on a copy because this method must leave the ring's own box as it is. The
    // caller owns the rectangle.
    cfPolyg copy(*this);
    copy.FitBox(m_box.rotation, GetCenter());
    return new cfRect(copy.m_box.centre, copy.m_box.width, copy.m_box.height, copy.m_box.rotation);
}

// Takes over the segments unless the array is empty. They are not joined here, so they must
// already form a closed ring. The new box is unrotated, whatever the old rotation was.
void cfPolyg::SetSegments(olArcArray& segments)
{
    if (!segments.empty()) {
        m_segments = std::move(segments);
        segments.clear();
    }
    BoxFromBounds();
    Retrace();
}

// Finds the first segment touching the given corner and lets it change its point; the neighbour
// that shares the corner then follows. The corner must match exactly. The result is 1 after a
// change and 0 otherwise, and box and traced points are renewed just in the first case.
int cfPolyg::EditVertex(const SPoint& p)
{
    const size_t n = m_segments.size();
    int result = 0;
    if (n == 1) {
        result = m_segments[0]->EditPointAt(p) ? 1 : 0;
    } else {
        for (size_t i = 0; i < n; ++i) {
            olArc& s = *m_segments[i];
            const bool atStart = s.PtStart == p;
            if (!atStart && !(s.PtStop == p))
                continue;
            if (!s.EditPointAt(p))
                return 0;
            result = 1;
            // The index wraps round, so the start of segment 0 is shared with the end of the last
            // one.
            if (atStart)
                m_segments[(i + n - 1) % n]->SetEndPoint(s.PtStart);
            else
                m_segments[(i + 1) % n]->SetStartPoint(s.PtStop);
            break;
        }
    }
    if (!result)
        return 0;
    BoxFromBounds();
    Retrace();
    return result;
}

int cfPolyg::DeleteVertex(const SPoint& p)
{
    // A ring keeps at least three corners: a triangle stays a triangle.
    const size_t n = m_segments.size();
    if (n < 4)
        return 0;
    for (size_t i = 0; i < n; ++i) {
        if (!(m_segments[i]->PtStart == p))
            continue;
        // In a ring A, B, C, D without B, the side from A to B is led on to C and the side from B
        // to C is erased. The end must be moved first, while the erased segment can still be read.
        m_segments[(i + n - 1) % n]->SetEndPoint(m_segments[i]->PtStop);
        m_segments.erase(m_segments.begin() + std::ptrdiff_t(i));
        BoxFromBounds();
        Retrace();
        return 1;
    }
    return 0;
}

// Makes an open chain by leaving out the side whose middle is nearest to the point. The rest is
// copied starting just after the gap: with four sides and side 1 left out, the order is 2, 3, 0.
// The ring stays as it is and the caller owns the chain.
olPolyArc* cfPolyg::OpenAtNearestEdge(const SPoint& p) const
{
    const size_t n = m_segments.size();
    if (n < 2)
        return nullptr;
    size_t nearest = 0;
    double best = SPoint::DistanceSquared(m_segments[0]->GetMidPoint(), p);
    for (size_t i = 1; i < n; ++i)
        if (const double d = SPoint::DistanceSquared(m_segments[i]->GetMidPoint(), p); d < best)
            best = d, nearest = i;
    auto* chain = new olPolyArc;
    for (size_t k = 1; k < n; ++k)
        chain->Segments.push_back(std::make_unique<olArc>(*m_segments[(nearest + k) % n]));
    chain->Trace();
    return chain;
}

bool cfPolyg::Contains(const SPoint& p) const
{
    // The test runs on the traced points. While these are marked stale, as after Transform or
    // RotateAbout, the answer is false until they are renewed.
    if (m_tracer.dirty)
        return false;
    return SPoint::IsInPolygonArray(p, m_tracer.points);
}

bool cfPolyg::HitTest(const SPoint& p, double tol) const
{
    return AnyHit(m_segments, p, tol);
}

double cfPolyg::DistanceTo(const SPoint& p) const
{
    return MinDistance(m_segments, p);
}

WorldRect cfPolyg::GetBoundRect() const
{
    return UnionBounds(m_segments);
}

namespace {

// 15-degree steps for a vertex handle about the given origin (Ctrl held).
void SnapVertex(event_mouse& e, const SPoint& origin)
{
    e.point = SnapTo15Degrees(e.point, origin);
    e.snappedX = e.snappedY = 1;
}

// The counter-clockwise direction of a to b in 0..2 pi; 0 when they lie level.
double AxisAngle(const SPoint& a, const SPoint& b)
{
    if (a.y == b.y)
        return 0.0;
    double t = std::atan2(double(b.y) - a.y, double(b.x) - a.x);
    if (t < 0)
        t += 2 * 3.141592653589793;
    return t;
}

// p mirrored across the line through c at angle a turned a quarter (the axis).
SPoint MirrorAcross(SPoint p, const SPoint& c, double a)
{
    if (a != 0.0)
        p.RotateAbout(-a, c);
    // After the turn the axis is vertical, so mirroring changes x alone: with the centre at 10, an
    // x of 14 becomes 6. The 64-bit sum is clamped so that far points do not overflow.
    p.x = int32_t(std::clamp<int64_t>(2 * int64_t(c.x) - p.x, INT32_MIN, INT32_MAX));
    if (a != 0.0)
        p.RotateAbout(a, c);
    return p;
}

// The axis of symmetry through c (perpendicular to p-q), lengthened at both ends by d;
// `to` taken onto it.
SPoint OntoAxis(const SPoint& to, SPoint p, SPoint q, const SPoint& c, double d)
{
    // A quarter turn about the centre brings both points of the pair onto the axis of symmetry.
    p.RotateAbout(1.5707963267948966, c);
    q.RotateAbout(1.5707963267948966, c);
    if (!(p == q)) {
        // The original places are kept because each point is moved away from the other, and the
        // first move would otherwise shift the target of the second. If the points coincide there
        // is no direction to lengthen and the step is left out.
        const SPoint p0 = p, q0 = q;
        p.MoveToward(q0, -d);
        q.MoveToward(p0, -d);
    }
    return ClosestPointOnSegment(to, p, q);
}

} // namespace

// Handle kind 2 is a segment's start and kind 3 its end. When such a corner moves, the neighbour
// sharing it must follow or the chain would break. The outer ends have no neighbour, and other
// kinds change just the one segment.
void olPolyArc::MoveHandle(const SPoint& to, int kind, int index, double angle)
{
    const int n = int(Segments.size());
    if (index >= 0 && index < n) {
        Segments[size_t(index)]->MoveHandle(to, kind, index, angle);
        if (kind == 2 && index > 0)
            Segments[size_t(index) - 1]->SetEndPoint(to);
        else if (kind == 3 && index < n - 1)
            Segments[size_t(index) + 1]->SetStartPoint(to);
    }
    Trace();
}

void olPolyArc::ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e)
{
    const int n = int(Segments.size());
    if (drag.index < 0 || drag.index >= n)
        return;
    olArc& s = *Segments[size_t(drag.index)];
    if (drag.kind == 4) {
        s.ConstrainHandleDrag(drag, e);
        return;
    }
    const bool ctrl = (e.keyFlags & KeyFlag::Ctrl) != 0;
    if (drag.kind == 3) {
        if (ctrl) {
            // Ctrl turns the dragged side in 15-degree steps about its far end and takes the place
            // of the snapping to points below.
            SnapVertex(e, s.PtStart);
        } else if (drag.index == n - 1) {
            // The last vertex can close the chain on its start.
            if (n > 2)
                e.SnapToHandle(GetStartPoint());
            e.SnapToPoint(s.PtStart);
        }
    } else if (drag.kind == 2) {
        if (ctrl) {
            // A start handle turns about the start of the previous segment. The first segment has
            // none before it, so its own end serves.
            SnapVertex(e, drag.index == 0 ? Segments[0]->PtStop : Segments[size_t(drag.index) - 1]->PtStart);
        } else if (drag.index == 0) {
            if (n > 2)
                e.SnapToHandle(GetEndPoint());
            e.SnapToPoint(Segments[0]->PtStop);
        }
    }
}

// Keeps a symmetrical chain symmetrical while a handle is dragged, by moving the partner on the
// other side. An even number of segments is needed, because then a vertex lies on the axis: the
// start of segment n / 2. Just the partner is moved here, except for that middle vertex.
void olPolyArc::MoveMirroredHandle(const SPoint& to, int kind, int index, double angle)
{
    const int n = int(Segments.size());
    if (n == 0 || n % 2 != 0)
        return;
    auto start = [&](int k) { return Segments[size_t(k)]->PtStart; };
    auto end = [&](int k) { return Segments[size_t(k)]->PtStop; };
    const SPoint M = start(n / 2);
    SPoint P, Q;
    // The axis is derived from a pair of vertices that mirror each other. If the dragged vertex is
    // an end of the chain, the ends are no longer symmetrical, so the next pair inwards is used.
    if ((kind == 2 && index == 0) || (kind == 3 && index == n - 1)) {
        P = end(0);
        Q = start(n - 1);
    } else {
        P = GetStartPoint();
        Q = GetEndPoint();
    }
    for (int k = 1; k <= 3; ++k) {
        const int l = n - 1 - k;
        if (k >= l)
            break;
        const bool owns = (kind == 2 && (index == k + 1 || index == l)) || (kind == 3 && (index == k || index == l - 1));
        // Of the pairs further in, the one lying farthest apart is preferred, as rounding then
        // disturbs the angle least. Pairs that contain the dragged vertex are passed over.
        if (!owns && SPoint::DistanceSquared(end(k), start(l)) > SPoint::DistanceSquared(P, Q)) {
            P = end(k);
            Q = start(l);
        }
    }
    const SPoint C = HalfWay(P, Q);
    const double A = AxisAngle(P, Q);
    // The middle vertex is its own mirror image, so it has no partner; it is held on the axis
    // instead.
    if ((kind == 2 && index == n / 2) || (kind == 3 && index == n / 2 - 1)) {
        MoveHandle(OntoAxis(to, P, Q, C, SPoint::Distance(C, M)), kind, index, angle);
        return;
    }
    const int m = n - 1 - index;
    if (m < 0 || m == index)
        return;
    // Mirroring reverses the direction, so a start becomes an end. With four segments, the start
    // of segment 1 has the end of segment 4 - 1 - 1 = 2 as its partner.
    MoveHandle(MirrorAcross(to, C, A), kind == 2 ? 3 : kind == 3 ? 2 : kind, m, angle);
}

void cfPolyg::MoveHandle(const SPoint& to, int kind, int index, double angle)
{
    const int n = int(m_segments.size());
    if (index < 0 || index >= n)
        return;
    m_segments[size_t(index)]->MoveHandle(to, kind, index, angle);
    // In a ring the start of segment 0 is also the end of the last one. The box is not refitted
    // during the drag; that happens when the drag ends.
    if (kind == 2)
        m_segments[size_t(index == 0 ? n - 1 : index - 1)]->SetEndPoint(to);
    else if (kind == 3 && index < n - 1)
        m_segments[size_t(index) + 1]->SetStartPoint(to);
    Retrace();
}

void cfPolyg::ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e)
{
    const int n = int(m_segments.size());
    if (drag.index < 0 || drag.index >= n)
        return;
    olArc& s = *m_segments[size_t(drag.index)];
    if (drag.kind == 4) {
        s.ConstrainHandleDrag(drag, e);
        return;
    }
    if (!(e.keyFlags & KeyFlag::Ctrl))
        return;
    if (drag.kind == 2)
        SnapVertex(e, m_segments[size_t(drag.index == 0 ? n - 1 : drag.index - 1)]->PtStart);
    else if (drag.kind == 3)
        SnapVertex(e, s.PtStart);
}

// The ring's version needs an odd number of sides, so that a vertex faces the last side across the
// axis. With five sides vertex 2 lies on the axis, and vertices 0 and 4 as well as 1 and 3 are
// pairs.
void cfPolyg::MoveMirroredHandle(const SPoint& to, int kind, int index, double angle)
{
    const int n = int(m_segments.size());
    if (n <= 2 || n % 2 == 0)
        return;
    auto V = [&](int k) { return m_segments[size_t(k)]->PtStart; };
    // When vertex 0 or the last one is being dragged, that pair is no longer symmetrical and the
    // next pair, 1 and n - 2, gives the axis.
    const bool atEnds = (kind == 2 && index == 0) || index == n - 1 || (kind == 3 && index == n - 2);
    const SPoint A = atEnds ? V(1) : V(0), B = atEnds ? V(n - 2) : V(n - 1);
    const SPoint mid(int32_t((int64_t(A.x) + B.x) / 2), int32_t((int64_t(A.y) + B.y) / 2));
    const double angleAB = AxisAngle(A, B);
    const int m = (n - 1) / 2;
    if ((kind == 2 && index == m) || (kind == 3 && index == m - 1)) {
        MoveHandle(OntoAxis(to, A, B, mid, SPoint::Distance(mid, V(m))), kind, index, angle);
        return;
    }
    // With five sides, the start of side 1 is vertex 1, and its partner is vertex 3, the end of
    // side 5 - 1 - 2 = 2. A negative number means there is no partner side to move.
    const int partner = n - index - 2;
    if (partner < 0 || partner == index)
        return;
    MoveHandle(MirrorAcross(to, mid, angleAB), kind == 2 ? 3 : kind == 3 ? 2 : kind, partner, angle);
}

bool cfPolyg::FindHandle(const SPoint& p, int* kind, int* index, double* angle) const
{
    return FindSegmentHandle(m_segments, p, kind, index, angle);
}

// The box is transformed along with the segments instead of being refitted, which keeps its
// rotation. The corners are worked out last, from the final rotation.
void cfPolyg::Transform(const Matrix& m)
{
    for (auto& s : m_segments)
        s->Transform(m);
    ReconnectSegments(m_segments, true);
    m_tracer.dirty = 1;
    m_box.Transform(m);
    m_box.rotation = SanitizeRotation(m_box.rotation);
    m_box.UpdateCorners();
}

void cfPolyg::Scale(const double& f)
{
    for (auto& s : m_segments)
        s->Scale(f);
    ReconnectSegments(m_segments, true);
    m_tracer.Reset();
    m_box.Scale(f);
    m_box.UpdateCorners();
}

void cfPolyg::Offset(const int32_t d[2])
{
    for (auto& s : m_segments)
        s->Offset(d);
    m_tracer.OffsetPoints(d[0], d[1]);
    // The centre stops at the limits of 32 bits instead of wrapping round to the other side.
    m_box.centre.x = SaturatingAdd(m_box.centre.x, d[0]);
    m_box.centre.y = SaturatingAdd(m_box.centre.y, d[1]);
    m_box.UpdateCorners();
}

void cfPolyg::RotateAbout(double angle, const SPoint& c)
{
    for (auto& s : m_segments)
        s->RotateAbout(angle, c);
    ReconnectSegments(m_segments, true);
    m_tracer.dirty = 1;
    m_box.RotateAbout(angle, c);
    m_box.UpdateCorners();
}

void cfPolyg::MirrorAboutVertical(int32_t x)
{
    for (auto& s : m_segments)
        s->MirrorAboutVertical(x);
    ReconnectSegments(m_segments, true);
    m_tracer.MirrorAboutVertical(x);
    if (m_box.centre.x != x)
        m_box.centre.x = RoundHalfTowardZero(2.0 * x - m_box.centre.x);
    m_box.UpdateCorners();
}

void cfPolyg::MirrorAboutHorizontal(int32_t y)
{
    for (auto& s : m_segments)
        s->MirrorAboutHorizontal(y);
    ReconnectSegments(m_segments, true);
    m_tracer.MirrorAboutHorizontal(y);
    if (m_box.centre.y != y)
        m_box.centre.y = RoundHalfTowardZero(2.0 * y - m_box.centre.y);
    m_box.UpdateCorners();
}

void cfPolyg::Draw(SDC& dc)
{
    if (m_segments.empty())
        return;
    // A single segment is drawn as an open line; drawing its points as a polygon would join its
    // two ends.
    if (m_segments.size() == 1) {
        std::vector<SPoint> pts;
        m_segments[0]->AppendPoints(pts, dc.GetArcPixelGap());
        if (pts.size() >= 2)
            dc.Polyline(pts.data(), int(pts.size()));
        return;
    }
    UpdateTrace(dc.GetArcPixelGap());
    if (!m_tracer.points.empty())
        dc.DrawPolygon(m_tracer.points.data(), int(m_tracer.points.size()));
}

void cfPolyg::DrawCreateFeedback(SDC& dc)
{
    UpdateTrace(dc.GetArcPixelGap());
    if (m_tracer.points.size() >= 2)
        dc.Polyline(m_tracer.points.data(), int(m_tracer.points.size()));
}

// Takes the start of each segment and leaves out repeats in a row, such as those from segments of
// no length. Curves count as the chords between their ends.
void cfPolyg::GetVertices(std::vector<SPoint>& out) const
{
    out.clear();
    for (const auto& s : m_segments)
        if (out.empty() || !(out.back() == s->PtStart))
            out.push_back(s->PtStart);
}

// Cuts one corner after another off the polygon and sums up the triangles, adding those that bulge
// outwards and subtracting those that point inwards. Curved sides count as their chords. Fewer
// than three vertices give 0.
double cfPolyg::ComputeArea() const
{
    std::vector<SPoint> v;
    GetVertices(v);
    const size_t n0 = v.size();
    if (n0 < 3)
        return 0.0;
    // True for (0, 0), (100, 0), (100, 100). The count below and the cutting further down use the
    // same test, so what matters is that they agree, not which side it calls right.
    auto rightTurn = [](const SPoint& prev, const SPoint& cur, const SPoint& next) {
        return (double(next.y) - prev.y) * (double(cur.x) - prev.x) > (double(cur.y) - prev.y) * (double(next.x) - prev.x);
    };
    int left = 0, right = 0;
    // Finds the ring's sense of turning by a vote. A point a little inside each corner is tested;
    // where it lies within the polygon the corner points outwards, and its turn is counted. The
    // more frequent turn is the outward one.
    for (size_t i = 1; i < n0; ++i) {
        const SPoint& prev = v[i - 1];
        const SPoint& cur = v[i];
        const SPoint& next = v[(i + 1) % n0];
        const SPoint m1(int32_t((int64_t(cur.x) + next.x) / 2), int32_t((int64_t(cur.y) + next.y) / 2));
        const SPoint m2(int32_t((int64_t(cur.x) + prev.x) / 2), int32_t((int64_t(cur.y) + prev.y) / 2));
        const SPoint m(int32_t((int64_t(m1.x) + m2.x) / 2), int32_t((int64_t(m1.y) + m2.y) / 2));
        if (SPoint::IsInPolygonArray(m, v))
            (rightTurn(prev, cur, next) ? right : left)++;
    }
    auto unit = [](const SPoint& from, const SPoint& to, double& ux, double& uy) {
        ux = double(to.x) - from.x;
        uy = double(to.y) - from.y;
        const double len = std::hypot(ux, uy);
        if (len > 0) {
            ux /= len;
            uy /= len;
        }
    };
    double area = 0.0;
    while (v.size() > 2) {
        const size_t n = v.size();
        double smallest = 3.141592653589793;
        size_t cand = 0;
        // Looks for a corner to cut and stops at the first of 90 degrees or less; otherwise the
        // sharpest is taken. Vertex 0 is not considered, so 0 can mean that none was found.
        for (size_t i = 1; i < n && smallest > 1.5707963267948966; ++i) {
            double ax, ay, bx, by;
            unit(v[i], v[i - 1], ax, ay);
            unit(v[i], v[(i + 1) % n], bx, by);
            const double ang = std::acos(std::clamp(ax * bx + ay * by, -1.0, 1.0));
            if (ang < smallest) {
                smallest = ang;
                cand = i;
            }
        }
        if (cand == 0)
            break;  // every corner straight: collinear vertices add nothing
        const SPoint a = v[cand - 1], b = v[cand], c = v[(cand + 1) % n];
        const bool turn = rightTurn(a, b, c);
        const bool positive = left >= right ? !turn : turn;
        // Turn the longest side horizontal; half the box of the three points.
        SPoint t[3] = {a, b, c};
        int longest = 0;
        double best = -1.0;
        for (int k = 0; k < 3; ++k) {
            const double d = SPoint::DistanceSquared(t[k], t[(k + 1) % 3]);
            if (d > best) {
                best = d;
                longest = k;
            }
        }
        const SPoint pivot = t[longest];
        // With the longest side level, the triangle fills half of its bounding box. Sides of 30,
        // 40 and 50 give a box of 50 by 24 and an area of 0.5 * 50 * 24 = 600, up to the rounding
        // of the turned points.
        const double ang = LineAngle(pivot, t[(longest + 1) % 3]);
        if (ang != 0.0)
            for (int k = 0; k < 3; ++k)
                if (k != longest)
                    t[k].RotateAbout(ang, pivot);
        const double w = double(std::max({t[0].x, t[1].x, t[2].x})) - std::min({t[0].x, t[1].x, t[2].x});
        const double h = double(std::max({t[0].y, t[1].y, t[2].y})) - std::min({t[0].y, t[1].y, t[2].y});
        area += (positive ? 0.5 : -0.5) * w * h;
        v.erase(v.begin() + std::ptrdiff_t(cand));
    }
    // The sign depends on how the corners were counted and says nothing to the caller, so it is
    // dropped.
    return std::fabs(area);
}

std::wstring cfPolyg::GetDimensionString() const
{
    wchar_t buf[120];
    std::swprintf(buf, 120, L"_area_=%.1f;_rotation_=%f", ComputeArea(), GetRotation());
    return buf;
}

// Alternates outer and inner points about the origin, the inner ones half a step further round,
// then moves the ring to the figure's centre. Width 200 and five points give an outer radius of
// 100 and an inner one of 38. Fewer than three points or a lack of memory gives null; otherwise
// the caller owns the result.
cfPolyg* cfPolyg::CreateStar(const closedFigure& f, uint16_t n)
{
    if (n < 3)
        return nullptr;
    const double k = n == 5 ? 0.3819653016466596 : n == 6 ? 0.5773502691896258 : 0.333;
    const double R = f.GetWidth() * 0.5;
    const SPoint outer(0, int32_t(std::trunc(R)));
    const SPoint inner(0, RoundHalfTowardZero(R * k));
    const double e = kTwoPiModel / n;
    try {
        std::vector<SPoint> pts;
        for (int i = 0; i < n; ++i) {
            SPoint o = outer, in = inner;
            o.RotateAbout(i * e, SPoint());
            in.RotateAbout((i + 0.5) * e, SPoint());
            pts.push_back(o);
            pts.push_back(in);
        }
        std::unique_ptr<cfPolyg> p(new cfPolyg(pts));
        p->MoveCenterTo(f.GetBoxCenter());
        return p.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

cfPolyg* cfPolyg::CreateRegularPolygon(const closedFigure& f, uint16_t n, const double& start)
{
    if (n < 3)
        return nullptr;
    // The radius is half the width with the fraction cut off, so a width of 101 gives 50. The
    // first corner is straight above the centre, turned by the start angle.
    const SPoint top(0, int32_t(std::trunc(f.GetWidth() * 0.5)));
    try {
        std::vector<SPoint> pts;
        for (int i = 0; i < n; ++i) {
            SPoint p = top;
            p.RotateAbout(i * (kTwoPiModel / n) + start, SPoint());
            pts.push_back(p);
        }
        std::unique_ptr<cfPolyg> p(new cfPolyg(pts));
        p->MoveCenterTo(f.GetBoxCenter());
        return p.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

cfPolyg* cfRect::ToPolygon() const
{
    // The ring is built from the level rectangle and turned afterwards. That way its box takes on
    // the rotation; built from the turned corners it would get a level box around them.
    const cfRect flat(m_box.centre, m_box.width, m_box.height, 0.0);
    const SPoint* c = flat.Corners().pt;
    try {
        std::unique_ptr<cfPolyg> p(new cfPolyg(std::vector<SPoint>{c[0], c[1], c[2], c[3]}));
        if (m_box.rotation != 0)
            p->RotateAbout(m_box.rotation, m_box.centre);
        return p.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

closedFigure* cfRect::CloneTransformed(const Matrix& m) const
{
    SPoint c[4];
    for (int i = 0; i < 4; ++i) {
        c[i] = m_box.corners.pt[i];
        c[i].Transform(m);
    }
    const double d1 = SPoint::Distance(c[0], c[2]), d2 = SPoint::Distance(c[1], c[3]);
    // A rectangle has diagonals of equal length, so a difference above two percent means the
    // matrix skewed it and a polygon must take over. With diagonals of 100 and 103 the difference
    // of 3 exceeds 2.06; with 100 and 101 it stays a rectangle.
    if (std::fabs(d1 - d2) > 0.02 * d2) {
        std::unique_ptr<cfPolyg> p(ToPolygon());
        try {
            if (p)
                p->Transform(m);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return p.release();
    }
    auto* r = static_cast<cfRect*>(Clone());
    if (r)
        r->Transform(m);
    return r;
}

closedFigure* cfSq::CloneTransformed(const Matrix& m) const
{
    // The work is done by a temporary rectangle with the square's measures. The result becomes a
    // square again only if width and height come out exactly equal; otherwise the rectangle, the
    // polygon or null is passed on as it is.
    std::unique_ptr<closedFigure> r(cfRect(GetBoxCenter(), GetWidth(), GetHeight(), GetRotation()).CloneTransformed(m));
    auto* rect = dynamic_cast<cfRect*>(r.get());
    if (!rect || rect->GetWidth() != rect->GetHeight())
        return r.release();
    return NewOrNull<cfSq>(rect->GetBoxCenter(), rect->GetWidth(), rect->GetRotation());
}
