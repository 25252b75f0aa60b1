/*
 * Keeps one segment, straight or circular, as two end points plus, when curved, a centre, a
 * rounded radius and a turn type, and answers length, position, distance, drawing and tracing
 * questions from them. Type 0 is straight, and type 2 turns counter-clockwise from start to stop.
 * Edits that move the ends first save the ordinate, its ratio to the chord or the middle point,
 * then rebuild the centre, radius and type through SetOrdinate and SetThroughPoint; a plain shift
 * carries the centre along instead. A curve that cannot be built falls back to straight through
 * MakeStraight.
 */
#include "figures/ol_arc.h"

#include <algorithm>
#include <cmath>

#include "figures/intersect.h"
#include "figures/tracer.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"

IMPLEMENT_SERIAL(olArc, outlineFigure, 1)

namespace {

class ArcView : public SdcArc {
public:
    explicit ArcView(const olArc& a) : m_a(a) {}
    bool IsStraight() const override { return m_a.IsStraight(); }
    SPoint GetStartPoint() const override { return m_a.PtStart; }
    SPoint GetEndPoint() const override { return m_a.PtStop; }
    SPoint GetCenter() const override { return m_a.PtCenter; }
    int32_t GetRadius() const override { return m_a.RadiusLu; }
    int GetDirection() const override { return m_a.ArcType == 2 ? 2 : 1; }
    double GetSagitta() const override { return m_a.GetOrdinate(); }
    int AppendPoints(std::vector<SPoint>& points, double step) const override
    {
        return m_a.AppendPoints(points, step);
    }

private:
    // Held by reference, so the view must not outlive the arc; Draw keeps it on the stack for a
    // single DrawArc call.
    const olArc& m_a;
};

double ArcSegmentDistance(const SPoint& p, const SPoint& a, const SPoint& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double px = double(p.x) - a.x, py = double(p.y) - a.y;
    const double len2 = dx * dx + dy * dy;
    // Clamping t to 0..1 makes the nearer end count for points beyond the segment. A segment of
    // zero length takes t = 0 and gives the distance to a. Nothing is rounded to whole coordinates
    // here, unlike the distance to a point from GetNearestPoint.
    const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - t * dx, py - t * dy);
}

bool LeftOf(const SPoint& s, const SPoint& e, const SPoint& p)
{
    // With y growing upward, a negative cross value puts p on the left of s to e. A point exactly
    // on the line counts as not left.
    return CrossValue(s, e, p) < 0;
}

} // namespace

olArc::olArc(const SPoint& start, const SPoint& stop, uint8_t type, const SPoint& centre)
    : PtStart(start), PtStop(stop), PtCenter(centre), ArcType(type)
{
    // The radius comes from the start point alone, so the caller must pass a stop at the same
    // distance from the centre. A centre that falls on the start gives radius 0 and a straight
    // segment, which keeps later divisions by the radius valid.
    RadiusLu = type != 0 ? RoundHalfTowardZero(SPoint::Distance(start, centre)) : 0;
    if (type != 0 && RadiusLu <= 0)
        MakeStraight();
}

void olArc::MakeStraight()
{
    PtCenter = SPoint();
    RadiusLu = 0;
    ArcType = 0;
}

void olArc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, 2);
        PtStart.Store(ar);
        PtStop.Store(ar);
        ar << ArcType;
        if (ArcType != 0) {
            PtCenter.Store(ar);
            ar << RadiusLu;
        }
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    PtStart.Load(ar);
    PtStop.Load(ar);
    // Schema 1 holds the centre and radius for straight segments too and puts the type last; the
    // layout written above puts the type first, so that a straight segment can leave both out. The
    // reads must follow these orders exactly.
    if (schema == 1) {
        PtCenter.Load(ar);
        ar >> RadiusLu >> ArcType;
    } else {
        ar >> ArcType;
        if (ArcType != 0) {
            PtCenter.Load(ar);
            ar >> RadiusLu;
        }
    }
    // A curved segment needs a radius; one without is read as straight.
    if (ArcType == 0 || RadiusLu <= 0)
        MakeStraight();
}

bool olArc::IsLargeArc() const
{
    if (IsStraight())
        return false;
    // The minor arc of a counter-clockwise segment has its centre on the left of the chord, that
    // of a clockwise one on the right. A centre on the other side means that the arc goes the long
    // way round. For a half circle either answer gives the same sweep and ordinate.
    return LeftOf(PtStart, PtStop, PtCenter) != (ArcType == 2);
}

double olArc::GetSweep() const
{
    if (IsStraight())
        return 0.0;
    const double a = AngleAtVertex(PtCenter, PtStart, PtStop);
    return IsLargeArc() ? kTwoPiModel - a : a;
}

double olArc::GetOrdinate() const
{
    if (IsStraight())
        return 0.0;
    const SPoint mid(int32_t((int64_t(PtStart.x) + PtStop.x) / 2), int32_t((int64_t(PtStart.y) + PtStop.y) / 2));
    const double d = SPoint::Distance(PtCenter, mid);
    // The ordinate is the height of the arc over its chord. With radius 100 and a chord of 160 the
    // centre is 60 from the chord's middle, so the small arc gives 100 - 60 = 40 and the large one
    // 100 + 60 = 160.
    return IsLargeArc() ? 2.0 * RadiusLu - (RadiusLu - d) : RadiusLu - d;
}

double olArc::GetOrdinateRatio() const
{
    const double chord = GetChord();
    return chord == 0.0 ? 0.0 : GetOrdinate() / chord;
}

double olArc::GetLength() const
{
    return IsStraight() ? GetChord() : RadiusLu * GetSweep();
}

SPoint olArc::GetPointAtDistance(double d) const
{
    // Zero and non-finite distances give the start itself. Other values are not limited to the
    // length: a negative one goes back before the start, and one past the length continues along
    // the line or circle.
    if (d == 0.0 || !std::isfinite(d))
        return PtStart;
    SPoint p = PtStart;
    if (IsStraight()) {
        if (!(PtStart == PtStop))
            p.MoveToward(PtStop, d);
        return p;
    }
    p.RotateAbout(ArcType == 2 ? d / RadiusLu : -d / RadiusLu, PtCenter);
    return p;
}

SPoint olArc::GetMidPoint() const
{
    if (IsStraight())
        return SPoint(int32_t((int64_t(PtStart.x) + PtStop.x) / 2), int32_t((int64_t(PtStart.y) + PtStop.y) / 2));
    return GetPointAtDistance(GetLength() * 0.5);
}

SPoint olArc::GetNearestPoint(const SPoint& p) const
{
    if (IsStraight())
        return ClosestPointOnSegment(p, PtStart, PtStop);
    // At the centre all points of the arc are equally far away and the projection below would
    // divide by zero, so the middle is chosen.
    if (p == PtCenter)
        return GetMidPoint();
    const double r = SPoint::Distance(PtCenter, PtStart);
    const double dist = SPoint::Distance(PtCenter, p);
    const SPoint q(RoundHalfTowardZero(PtCenter.x + (double(p.x) - PtCenter.x) * r / dist),
                   RoundHalfTowardZero(PtCenter.y + (double(p.y) - PtCenter.y) * r / dist));
    // The projection onto the full circle counts only if it lies on the arc's side of the chord:
    // right for type 2, left otherwise. If not, the nearer end is taken, the start on a tie.
    // Products of 32-bit coordinate differences can exceed 64 bits, hence the wide type.
    const __int128 cross = CrossValue(PtStart, PtStop, q);
    if (ArcType == 2 ? cross > 0 : cross < 0)
        return q;
    return SPoint::Distance(p, PtStop) < SPoint::Distance(p, PtStart) ? PtStop : PtStart;
}

double olArc::DistanceTo(const SPoint& p) const
{
    if (IsStraight())
        return ArcSegmentDistance(p, PtStart, PtStop);
    return SPoint::Distance(p, GetNearestPoint(p));
}

bool olArc::HitTest(const SPoint& p, double tol) const
{
    const double g = std::ceil(tol);
    // A cheap rejection by the ends' box, or the circle's, comes before the exact distance. The
    // tolerance is rounded up for it, so a point within tol is not lost here.
    if (IsStraight()) {
        if (double(p.x) < std::min(PtStart.x, PtStop.x) - g || double(p.x) > std::max(PtStart.x, PtStop.x) + g ||
            double(p.y) < std::min(PtStart.y, PtStop.y) - g || double(p.y) > std::max(PtStart.y, PtStop.y) + g)
            return false;
    } else {
        const double reach = double(RadiusLu) + g;
        if (std::fabs(double(p.x) - PtCenter.x) > reach || std::fabs(double(p.y) - PtCenter.y) > reach)
            return false;
    }
    return tol >= DistanceTo(p);
}

WorldRect olArc::GetBoundRect() const
{
    WorldRect r = RectFromPoints(PtStart, PtStop);
    if (IsStraight())
        return r;
    const int64_t rr = RadiusLu;
    const SPoint ext[4] = {SPoint(Clamp(int64_t(PtCenter.x) - rr), PtCenter.y), SPoint(Clamp(int64_t(PtCenter.x) + rr), PtCenter.y),
                           SPoint(PtCenter.x, Clamp(int64_t(PtCenter.y) - rr)), SPoint(PtCenter.x, Clamp(int64_t(PtCenter.y) + rr))};
    // The circle reaches furthest at these four points, and one widens the ends' rectangle only if
    // the arc passes through it, by the same side-of-chord test as in GetNearestPoint. Top is the
    // larger y.
    for (const SPoint& e : ext) {
        const __int128 cross = CrossValue(PtStart, PtStop, e);
        if (ArcType == 2 ? cross > 0 : cross < 0) {
            r.left = std::min(r.left, e.x);
            r.right = std::max(r.right, e.x);
            r.top = std::max(r.top, e.y);
            r.bottom = std::min(r.bottom, e.y);
        }
    }
    return r;
}

int32_t olArc::Clamp(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void olArc::AddHandles(SDC& view, FigureHandles& handles) const
{
    for (const SPoint& p : {PtStart, PtStop})
        handles.push_back(std::make_unique<CRectHandlePoint>(p, p, 0, kCursorCross, 0, 0, view, -1));
    const SPoint m = GetMidPoint();
    handles.push_back(std::make_unique<CDiamondHandlePoint>(m, m, 0, kCursorCross, 0, 0, view, -1));
}

void olArc::ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e)
{
    if (drag.kind != 4) {
        outlineFigure::ConstrainHandleDrag(drag, e);
        return;
    }
    const SDC* view = drag.view ? drag.view : (e.GetToolContext() ? e.GetToolContext()->dc : nullptr);
    if (!view)
        return;
    const double wpp = view->GetWorldPerPixel();
    olArc probe(*this);
    probe.SetThroughPoint(e.point);
    // If the arc through the pointer would rise less than 6 pixels, the pointer snaps to the
    // chord's middle, which SetThroughPoint turns into a straight segment. At 10 world units per
    // pixel, a rise of 59 snaps and one of 60 does not. The middle must be computed exactly as
    // there, since that test is for equality.
    if (wpp > 0 && std::trunc(probe.GetOrdinate()) / wpp < 6) {
        e.point = SPoint(int32_t((int64_t(PtStart.x) + PtStop.x) / 2), int32_t((int64_t(PtStart.y) + PtStop.y) / 2));
        e.snappedX = e.snappedY = 1;
    }
}

SPoint olArc::GetPointAtDistanceAndOffset(double d, double offset, double* angle) const
{
    const SPoint q = GetPointAtDistance(d);
    if (angle) {
        double a = 0.0;
        if (IsStraight()) {
            const double c = LineAngle(PtStart, PtStop);
            a = c != 0 ? kTwoPiModel - c : 0.0;
        } else {
            // The tangent is found from the left normal, taken 10000 units long so that rounding
            // its end to whole coordinates hardly turns it. LineAngle runs the opposite way to the
            // returned angle, hence the subtraction from a full turn; the quarter turn then leads
            // from normal to tangent.
            a = NormalizeAngle(kTwoPiModel - LineAngle(q, OffsetPerpendicular(q, 10000.0)) - 1.5707963267948966, 3);
        }
        *angle = a;
    }
    return offset != 0 ? OffsetPerpendicular(q, offset) : q;
}

olArc* olArc::CreateTrimmed(const double& a, const double& b) const
{
    const double len = GetLength();
    // Returns null when the cuts leave nothing or are not finite; otherwise the caller owns the
    // new segment. A curved piece keeps the centre and type, and its radius is measured again from
    // the new start.
    if (!std::isfinite(a) || !std::isfinite(b) || !(len > a + b))
        return nullptr;
    const SPoint s = a != 0 ? GetPointAtDistance(a) : PtStart;
    const SPoint e = b != 0 ? GetPointAtDistance(len - b) : PtStop;
    if (IsStraight())
        return new olArc(s, e);
    return new olArc(s, e, ArcType, PtCenter);
}

double olArc::DirectionAt(double d) const
{
    if (IsStraight() || RadiusLu <= 0) {
        if (PtStart == PtStop)
            return 0.0;
        return std::atan2(double(PtStop.y) - PtStart.y, double(PtStop.x) - PtStart.x);
    }
    if (!std::isfinite(d))
        d = 0.0;
    const double turn = d / RadiusLu;
    const double radial =
        std::atan2(double(PtStart.y) - PtCenter.y, double(PtStart.x) - PtCenter.x) + (ArcType == 2 ? turn : -turn);
    // The tangent is the radius direction turned a quarter in the direction of travel: a type 2
    // arc starting straight to the right of its centre heads at pi/2. The result is not brought
    // into one turn, unlike the angle from GetPointAtDistanceAndOffset.
    return radial + (ArcType == 2 ? 1.5707963267948966 : -1.5707963267948966);
}

bool olArc::FindHandle(const SPoint& p, int* kind, int* index, double*) const
{
    // Points must match exactly, and the start wins if several coincide. The numbers are those
    // MoveHandle takes: 2 start, 3 stop, 4 middle.
    int k = 0;
    if (p == PtStart)
        k = 2;
    else if (p == PtStop)
        k = 3;
    else if (p == GetMidPoint())
        k = 4;
    if (!k)
        return false;
    if (kind)
        *kind = k;
    if (index)
        *index = 0;
    return true;
}

void olArc::MoveHandle(const SPoint& p, int kind, int, double)
{
    if (kind == 2)
        SetStartPoint(p);
    else if (kind == 3)
        SetEndPoint(p);
    else if (kind == 4)
        SetThroughPoint(p);
}

double olArc::GetDistanceAlong(const SPoint& p) const
{
    if (IsStraight())
        return SPoint::Distance(PtStart, p);
    // Without this test a type 2 arc would give a full circle for its own start, since the cross
    // value of 0 counts as not left. Elsewhere p is expected on the arc; the side of the centre
    // decides whether the smaller angle or the rest of the turn was travelled.
    if (p == PtStart)
        return 0.0;
    const double a = AngleAtVertex(PtCenter, PtStart, p);
    return (ArcType == 2) == LeftOf(PtStart, p, PtCenter) ? RadiusLu * a : RadiusLu * (kTwoPiModel - a);
}

void olArc::SetThroughPoint(const SPoint& p)
{
    if (PtStart == PtStop) {
        MakeStraight();
        return;
    }
    const SPoint m(int32_t((int64_t(PtStart.x) + PtStop.x) / 2), int32_t((int64_t(PtStart.y) + PtStop.y) / 2));
    if (p == m) {
        MakeStraight();
        return;
    }
    // The chord, lengthened by the through point's distance beyond each end and turned
    // a quarter about its middle, is a stretch of the perpendicular bisector; the arc's
    // middle is the through point's projection on it.
    const double c = SPoint::Distance(p, m);
    // Lengthening by c makes the turned line reach at least as far from the chord's middle as p
    // does, so the projection falls inside it and is not cut off at an end.
    SPoint f = PtStart, g = PtStop;
    f.MoveToward(PtStop, -c);
    g.MoveToward(PtStart, -c);
    const SPoint pivot(int32_t((int64_t(f.x) + g.x) / 2), int32_t((int64_t(f.y) + g.y) / 2));
    f.RotateAbout(1.5707963267948966, pivot);
    g.RotateAbout(1.5707963267948966, pivot);
    const SPoint q = ClosestPointOnSegment(p, f, g);
    if (q == m) {
        MakeStraight();
        return;
    }
    const double half = AngleAtVertex(q, PtStart, PtStop) / 2;
    const double cosHalf = std::cos(half);
    if (half == 0 || !(std::fabs(cosHalf) > 0.001)) {
        MakeStraight();
        return;
    }
    // Half the angle at q fixes the radius. For a chord of 160 with q 40 away from it, the
    // distance from start to q is 89.44 and the half angle 63.43 degrees, so r = 89.44 / (2 *
    // 0.4472) = 100. A cosine near 0 means an almost flat arc, already returned as straight.
    const double r = SPoint::Distance(PtStart, q) / (2 * cosHalf);
    if (!(r <= 214748364.7) || r < 10) {
        MakeStraight();
        return;
    }
    // f, the start side turned a quarter counter-clockwise, is the bisector's end on the
    // right of start -> stop.
    const bool right = CrossValue(PtStart, PtStop, q) > 0;
    // The centre is measured from f, the right end. With the numbers above and q on the right, f
    // is 120 from the chord and toQ is 80, so 180 puts the centre 60 to the left; with q on the
    // left, toQ is 160 and 60 puts it 60 to the right.
    const double toQ = SPoint::Distance(f, q);
    SPoint centre = f;
    centre.MoveToward(q, right ? toQ + r : toQ - r);
    RadiusLu = RoundHalfTowardZero(r);
    PtCenter = centre;
    ArcType = right ? 2 : 1;
}

void olArc::SetOrdinate(double ordinate)
{
    if (ordinate == 0 || !std::isfinite(ordinate)) {
        MakeStraight();
        return;
    }
    if (PtStart == PtStop)
        return;
    // The through point lies the ordinate away from the chord midpoint, on the arc's side.
    const SPoint mid(int32_t((int64_t(PtStart.x) + PtStop.x) / 2), int32_t((int64_t(PtStart.y) + PtStop.y) / 2));
    // The current type chooses the side, so it must be set before this call; a negative ordinate
    // goes to the opposite side. A straight segment has no side yet, and a positive value bends it
    // to the left.
    SetThroughPoint(olLn(PtStart, PtStop).OffsetPerpendicular(mid, ArcType == 2 ? -ordinate : ordinate));
}

void olArc::Transform(const Matrix& m)
{
    if (IsStraight()) {
        PtStart.Transform(m);
        PtStop.Transform(m);
        return;
    }
    // The middle is taken while the ends and centre still agree, then the arc is refitted through
    // the three moved points. The result is therefore a circular arc even if the matrix stretches
    // the axes differently.
    SPoint mid = GetMidPoint();
    PtStart.Transform(m);
    PtStop.Transform(m);
    mid.Transform(m);
    if (PtStart == PtStop)
        MakeStraight();
    else
        SetThroughPoint(mid);
}

void olArc::Scale(const double& f)
{
    if (IsStraight()) {
        PtStart.Scale(f);
        PtStop.Scale(f);
        return;
    }
    SPoint mid = GetMidPoint();
    PtStart.Scale(f);
    PtStop.Scale(f);
    mid.Scale(f);
    if (PtStart == PtStop)
        MakeStraight();
    else
        SetThroughPoint(mid);
}

void olArc::Offset(const int32_t d[2])
{
    // A shift changes neither radius nor type, so the centre moves along and no refit is needed.
    // Sums stop at the coordinate limits instead of wrapping.
    for (SPoint* p : {&PtStart, &PtStop}) {
        p->x = SaturatingAdd(p->x, d[0]);
        p->y = SaturatingAdd(p->y, d[1]);
    }
    if (!IsStraight()) {
        PtCenter.x = SaturatingAdd(PtCenter.x, d[0]);
        PtCenter.y = SaturatingAdd(PtCenter.y, d[1]);
    }
}

void olArc::RotateAbout(double angle, const SPoint& c)
{
    // The ordinate is read before the ends move, because it depends on the old centre. The type is
    // unchanged, so SetOrdinate rebuilds the arc on the same side, and a large arc stays large.
    const double ord = GetOrdinate();
    PtStart.RotateAbout(angle, c);
    PtStop.RotateAbout(angle, c);
    if (!IsStraight())
        SetOrdinate(ord);
}

void olArc::MirrorAboutVertical(int32_t x)
{
    const double ord = GetOrdinate();
    for (SPoint* p : {&PtStart, &PtStop})
        if (p->x != x)
            p->x = RoundHalfTowardZero(2.0 * x - p->x);
    if (!IsStraight()) {
        // Mirroring reverses the turn, and the type has to be flipped before SetOrdinate, which
        // takes the side from it. An end at 30 mirrored about 50 lands at 70.
        ArcType = ArcType == 2 ? 1 : 2;
        SetOrdinate(ord);
    }
}

void olArc::MirrorAboutHorizontal(int32_t y)
{
    const double ord = GetOrdinate();
    for (SPoint* p : {&PtStart, &PtStop})
        if (p->y != y)
            p->y = RoundHalfTowardZero(2.0 * y - p->y);
    if (!IsStraight()) {
        ArcType = ArcType == 2 ? 1 : 2;
        SetOrdinate(ord);
    }
}

int olArc::AppendPoints(std::vector<SPoint>& points, double step) const
{
    const size_t before = points.size();
    auto add = [&points](const SPoint& p) {
        // A point equal to the last one in the list is skipped, so segments traced one after
        // another into the same list share their joint. The returned count leaves skipped points
        // out.
        if (points.empty() || !(points.back() == p))
            points.push_back(p);
    };
    add(PtStart);
    if (!IsStraight() && ArcType != 3 && RadiusLu > 0 && step > 0 && std::isfinite(step)) {
        // A point every step of arc length from the start; a step so fine that the trace
        // would pass its bound is widened to it.
        const double len = GetLength();
        step = std::max(step, len / double(kTracer::kMaxPoints));
        const double da = step / RadiusLu * (ArcType == 2 ? 1.0 : -1.0);
        const double x0 = double(PtStart.x) - PtCenter.x, y0 = double(PtStart.y) - PtCenter.y;
        int i = 1;
        // Each distance is step times i instead of a running sum, so rounding errors do not build
        // up. With length 250 and step 100, points fall at 100 and 200, and the exact stop is
        // added after the loop.
        for (double e = step; e < len; e = step * ++i) {
            const double a = da * i, ca = std::cos(a), sa = std::sin(a);
            add(SPoint(RoundHalfTowardZero(PtCenter.x + x0 * ca - y0 * sa),
                       RoundHalfTowardZero(PtCenter.y + x0 * sa + y0 * ca)));
        }
    }
    add(PtStop);
    return int(points.size() - before);
}

void olArc::Draw(SDC& dc)
{
    if (ArcType == 3)
        return;
    ArcView view(*this);
    dc.DrawArc(view);
}

void olArc::DrawTrimmed(SDC& dc, const double& a, const double& b)
{
    if (a == 0 && b == 0) {
        Draw(dc);
        return;
    }
    const double len = GetLength();
    if (!(len > a + b))
        return;
    if (IsStraight()) {
        olLn(PtStart, PtStop).DrawTrimmed(dc, a, b);
        return;
    }
    olArc cut(a != 0 ? GetPointAtDistance(a) : PtStart, b != 0 ? GetPointAtDistance(len - b) : PtStop, ArcType, PtCenter);
    cut.Draw(dc);
}

void olArc::AssignGeometry(const outlineFigure& other)
{
    olArc s(other.GetStartPoint(), other.GetEndPoint());
    // Only the ends and the middle of the other outline are used, so a longer path becomes one
    // segment. It is built in a local first, which keeps this valid when other is the object
    // itself.
    s.SetThroughPoint(other.GetMidPoint());
    *this = s;
}

void olArc::SetStartPoint(const SPoint& p)
{
    // Keeping the ratio of ordinate to chord keeps the arc's shape while an end moves. A chord of
    // 160 with ordinate 40 has ratio 0.25; stretched to 320 it gets ordinate 80, and the radius
    // doubles from 100 to 200.
    const double ratio = GetOrdinateRatio();
    PtStart = p;
    if (PtStart == PtStop)
        MakeStraight();
    else
        SetOrdinate(ratio * GetChord());
}

void olArc::SetEndPoint(const SPoint& p)
{
    const double ratio = GetOrdinateRatio();
    PtStop = p;
    if (PtStart == PtStop)
        MakeStraight();
    else
        SetOrdinate(ratio * GetChord());
}

olArc ParallelSegment(const olArc& s, int32_t d)
{
    const SPoint a = s.OffsetPerpendicular(s.PtStart, d), b = s.OffsetPerpendicular(s.PtStop, d);
    if (s.IsStraight())
        return olArc(a, b);
    // Positive d is to the left, which is where the centre of a type 2 arc lies. Up to the radius
    // the parallel arc shares the centre; at exactly the radius both ends meet there and the
    // constructor makes it straight.
    const bool inward = (s.ArcType == 2 && d > 0) || (s.ArcType == 1 && d < 0);
    if (!(inward && std::fabs(double(d)) > s.RadiusLu))
        return olArc(a, b, s.ArcType, s.PtCenter);
    // Past the centre the two ends have changed places, so they are swapped to keep the travel
    // direction. The new segment is still straight, so the sign given to the ratio makes it bend
    // to the same side as the original.
    olArc r(b, a);
    if (!(a == b)) {
        const double k = s.ArcType == 2 ? -s.GetOrdinateRatio() : s.GetOrdinateRatio();
        r.SetOrdinate(k * r.GetChord());
    }
    return r;
}

outlineFigure* olArc::CreateParallel(int d) const
{
    return new olArc(ParallelSegment(*this, d));
}

void olArc::TraceRange(std::vector<SPoint>& out, double step, const double& from, const double& to) const
{
    const double L = GetLength();
    // A range within one unit of the whole length uses the stored ends, which avoids a stop
    // shifted by rounding.
    if (from == 0 && std::fabs(L - to) < 1) {
        AppendPoints(out, step);
        return;
    }
    const SPoint p1 = GetPointAtDistance(from), p2 = GetPointAtDistance(to);
    if (IsStraight()) {
        out.push_back(from == 0 ? PtStart : p1);
        out.push_back(p2);
        return;
    }
    if (p1 == p2) {
        out.push_back(p1);
        return;
    }
    olArc part(p1, p2, ArcType, PtCenter);
    // Cut points in reverse order can make the part run round the rest of the circle. A part
    // longer than the whole segment, or without a usable radius, is replaced by its two ends.
    if (part.IsStraight() || part.GetLength() > L) {
        out.push_back(p1);
        out.push_back(p2);
        return;
    }
    part.AppendPoints(out, step);
}

bool olArc::EditPointAt(const SPoint& p)
{
    // The ratio has to be read before the end is edited in place. If p is neither end, or the edit
    // reports no success, the curve is not rebuilt and false is returned.
    const double ratio = GetOrdinateRatio();
    SPoint* end = p == PtStart ? &PtStart : (p == PtStop ? &PtStop : nullptr);
    if (!end || !end->EditPosition())
        return false;
    if (PtStart == PtStop)
        MakeStraight();
    else
        SetOrdinate(ratio * GetChord());
    return true;
}
