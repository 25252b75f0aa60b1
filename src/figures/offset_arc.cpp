/*
 * Builds an S-shaped outline around a base arc or line: it starts on a parallel lane at one side,
 * crosses the base at an inflection point through two opposite arcs, and ends on the lane at the
 * other side. The base, half offset, curve ratio and inflection ratio are the stored state; lanes,
 * handles, guide lines and outline are derived from them. Edits to the stored state therefore end
 * in Recalc, which first normalizes the parameters and falls back to the plain base when no
 * transition fits. A plain move is the exception and shifts the derived geometry directly. Handle
 * kinds 7 and 8 drag the lanes, and kind 9 slides the inflection point.
 */
#include "figures/offset_arc.h"

#include <algorithm>
#include <cmath>

#include "figures/intersect.h"
#include "platform/archive/archive.h"
#include "shapes/dgm_scale.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"

IMPLEMENT_SERIAL(olOffsetArc, outlineFigure, 1)

namespace {

double SafeDouble(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

} // namespace

// Moves p by d across the base. On a line from (0,0) to (100,0), d = 20 takes (50,0) to (50,20).
// On an arc the point moves along its radius, towards the centre for type 2 with positive d and
// away from it for the other type. Shifts smaller than one unit, a base without a chord and a
// non-finite d return p unchanged.
SPoint OffsetPerpendicular(const olArc& b, const SPoint& p, double d)
{
    if ((d > -1.0 && d < 1.0) || b.PtStart == b.PtStop || !std::isfinite(d))
        return p;
    // A point on the centre itself has no radius direction and would divide by zero, so it uses
    // the chord's normal below.
    if (!b.IsStraight() && !(p == b.PtCenter)) {
        const double k = b.ArcType == 2 ? d : -d;
        const double len = SPoint::Distance(p, b.PtCenter);
        return SPoint(RoundHalfTowardZero(p.x + (double(b.PtCenter.x) - p.x) * k / len),
                      RoundHalfTowardZero(p.y + (double(b.PtCenter.y) - p.y) * k / len));
    }
    const double len = b.GetChord();
    const double nx = -(double(b.PtStop.y) - b.PtStart.y) / len, ny = (double(b.PtStop.x) - b.PtStart.x) / len;
    return SPoint(RoundHalfTowardZero(p.x + nx * d), RoundHalfTowardZero(p.y + ny * d));
}

olOffsetArc::olOffsetArc(const olArc& base, double halfOffset, double curveRatio, double inflectionRatio)
    : outlineFigure(), BaseArc(base), HalfOffset(halfOffset), CurveRatio(curveRatio), InflectionRatio(inflectionRatio)
{
    Recalc();
}

void olOffsetArc::Serialize(CArchive& ar)
{
    // Only the base and three numbers are stored, in this order; the rest is worked out again by
    // Recalc after loading. Non-finite stored values are replaced first so they cannot spread into
    // the geometry.
    SerializeByte(ar, 1);
    BaseArc.Serialize(ar);
    if (ar.IsStoring()) {
        ar << HalfOffset << CurveRatio << InflectionRatio;
        return;
    }
    ar >> HalfOffset >> CurveRatio >> InflectionRatio;
    HalfOffset = SafeDouble(HalfOffset, 0.0);
    CurveRatio = SafeDouble(CurveRatio, 1.33);
    InflectionRatio = SafeDouble(InflectionRatio, 0.5);
    Recalc();
}

// Brings the stored parameters into a range the outline can be built from, and adjusts
// TransitionRadius along with them. Recalc must set TransitionRadius beforehand, since the tests
// below read it.
bool olOffsetArc::NormalizeParameters()
{
    bool changed = false;
    // A half offset smaller than 10 units either way is dropped to none.
    if (HalfOffset > -10 && HalfOffset < 10 && HalfOffset != 0.0) {
        HalfOffset = 0.0;
        changed = true;
    }
    const double chord = BaseArc.GetChord();
    if (HalfOffset != 0.0 && chord * 0.5 < TransitionRadius) {
        // A zero curve ratio has no transition to fit: the shift stays as it is.
        if (CurveRatio != 0.0) {
            // Picks the half offset whose transition radius is exactly half the chord, keeping its
            // side. With chord 400, curve ratio 1 and half offset 150 the radius would be 300; the
            // half offset becomes 100 and the radius 200.
            HalfOffset = std::copysign((chord * 0.5) / (2 * CurveRatio), HalfOffset);
            // Damaged stored values give no number: no shift and no transition then.
            if (!std::isfinite(HalfOffset))
                HalfOffset = 0.0;
            const double radius = std::fabs(2 * CurveRatio * HalfOffset);
            TransitionRadius = std::isfinite(radius) ? int32_t(std::min(radius, 2147483647.0)) : 0;
            changed = true;
        }
    }
    const double L = BaseArc.GetLength();
    // A base without length has no usable ratio, and the division below would fail.
    if (!(L > 0))
        return false;
    // Keeps the inflection at least one transition radius away from both ends, measured along the
    // base. A radius of 200 on a length of 1000 allows ratios from 0.2 to 0.8.
    const double f = TransitionRadius / L;
    if (InflectionRatio < f) {
        InflectionRatio = f;
        changed = true;
    } else if (InflectionRatio > 1 - f) {
        InflectionRatio = 1 - f;
        changed = true;
    }
    // A very flat base is turned into a straight one before its radius and the transition radius
    // together grow past this bound.
    if (!BaseArc.IsStraight() && double(TransitionRadius) + BaseArc.RadiusLu > 1073741823.5) {
        BaseArc.MakeStraight();
        changed = true;
    }
    return changed;
}

// The fallback for a missing shift or a failed intersection: the outline is one copy of the base,
// the transition radius is 0 and the inflection point lies on the base at its ratio.
void olOffsetArc::ResetOutline()
{
    OutlinePath.Segments.clear();
    OutlinePath.Segments.push_back(std::make_unique<olArc>(BaseArc));
    OutlinePath.Trace();
    TransitionRadius = 0;
    PtInflection = BaseArc.GetPointAtDistance(BaseArc.GetLength() * InflectionRatio);
}

// Divisor reports of the offset arc name the common arc library's source.
constexpr const char* kOffsetArcSource = "Libraries/Common/olarc";

SPoint olOffsetArc::ComputeInflectionPoint(const olArc& lineA, const olArc& lineB, double offA, double offB) const
{
    const olArc& B = BaseArc;
    const SPoint m = B.GetPointAtDistance(B.GetLength() * InflectionRatio);
    // On a straight base the two transition centres lie symmetrically about the base, so the point
    // at the ratio already serves.
    if (B.IsStraight())
        return m;
    const double R1 = std::max(lineA.RadiusLu, lineB.RadiusLu), R2 = std::min(lineA.RadiusLu, lineB.RadiusLu);
    // A centre line without a radius has no angle to turn by: reported, then the
    // point on the base stands.
    if (!(R1 > 0) || !(R2 > 0)) {
        DgmScale::ReportDivisorZero(kOffsetArcSource, __LINE__);
        return m;
    }
    const double p2 = 2.0 * TransitionRadius;
    // A near-tangent pair would leave acos outside its domain.
    const double theta = std::acos(std::clamp((R1 - (R1 * R1 + p2 * p2 - R2 * R2) / (2 * R1)) / R2, -1.0, 1.0));
    SPoint a = ::OffsetPerpendicular(B, m, offA), b = ::OffsetPerpendicular(B, m, offB);
    const SPoint mid = B.GetMidPoint();
    a.RotateAbout(theta / 2, mid);
    b.RotateAbout(-theta / 2, mid);
    // The sum is formed in 64 bits, since two large 32-bit coordinates could overflow before the
    // halving.
    return SPoint(int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2));
}

void olOffsetArc::Recalc()
{
    // The radius is twice the half offset times the curve ratio, cut to a whole number: 100 and
    // 1.5 give 300.
    const double radius = std::fabs(std::trunc(2 * HalfOffset * CurveRatio));
    // Values that give no number make no transition.
    TransitionRadius = radius < 2147483647.0 ? int32_t(radius) : radius >= 2147483647.0 ? 2147483647 : 0;
    // Must run before the locals below are read, because it can change the offset, the ratio, the
    // transition radius and even the base.
    NormalizeParameters();
    const olArc& B = BaseArc;
    const double o = HalfOffset, L = B.GetLength(), t = InflectionRatio;
    const int32_t p = TransitionRadius;
    // The start lies on the lane at -o and the stop on the lane at +o, so a negative half offset
    // mirrors the shape across the base.
    PtOffsetStart = ::OffsetPerpendicular(B, B.PtStart, -o);
    PtOffsetStop = ::OffsetPerpendicular(B, B.PtStop, o);
    // Each lane handle sits a quarter of the way from its own end to the inflection. With length
    // 1000 and ratio 0.4 they are at 100 and 850 along the base.
    PtStartHandle = ::OffsetPerpendicular(B, B.GetPointAtDistance(L * t * 0.25), -o);
    PtStopHandle = ::OffsetPerpendicular(B, B.GetPointAtDistance(L - (1 - t) * 0.25 * L), o);
    StartHandleAngle = B.DirectionAt(L * t * 0.25);
    StopHandleAngle = B.DirectionAt(L - (1 - t) * 0.25 * L);
    InflectionAngle = B.DirectionAt(L * t);
    // The guide lines mark how far the lane handles can travel on a straight base, matching the
    // limit in MoveHandle. With length 600, ratio 1 and o = 50, h is 200 and the first line runs
    // from 250 to -150; dragging the start handle to 250 gives a total shift of -200, just at the
    // limit.
    const double h = CurveRatio > 0 ? 2 * L / 6 / CurveRatio : 2 * L / 6;
    const SPoint g1 = B.GetPointAtDistance(L * t * 0.25), g2 = B.GetPointAtDistance(L - (1 - t) * 0.25 * L);
    GuideLine1 = olLn(::OffsetPerpendicular(B, g1, h + o), ::OffsetPerpendicular(B, g1, -(h - o)));
    GuideLine2 = olLn(::OffsetPerpendicular(B, g2, h - o), ::OffsetPerpendicular(B, g2, -(h + o)));
    if (CurveRatio == 0.0 || o == 0.0 || p == 0) {
        ResetOutline();
        return;
    }
    // The transition centres lie one radius away from their lanes, on parallels at -s and +s. With
    // o = 100 and p = 200, s is -100: the lane at -100 has its centre line at +100, which is 200
    // away.
    const double s = (o < 0 ? -1.0 : 1.0) * (std::fabs(o) - p);
    auto parallel = [&B](const SPoint& a, const SPoint& b) {
        return B.IsStraight() ? olArc(a, b) : olArc(a, b, B.ArcType, B.PtCenter);
    };
    const olArc laneA = parallel(::OffsetPerpendicular(B, B.PtStart, -o), ::OffsetPerpendicular(B, B.PtStop, -o));
    const olArc laneB = parallel(::OffsetPerpendicular(B, B.PtStart, o), ::OffsetPerpendicular(B, B.PtStop, o));
    // The centre lines run two radii past both ends, so a centre near or beyond an end can still
    // be found. On a curved base each extension is held to a quarter of the unused part of the
    // circle, so the lengthened arcs do not meet.
    double N = 2.0 * p;
    if (!B.IsStraight())
        N = std::min(N, (B.RadiusLu * kTwoPiModel - L) * 0.25);
    const SPoint q1 = B.GetPointAtDistance(-N), q2 = B.GetPointAtDistance(L + N);
    const olArc lineA = parallel(::OffsetPerpendicular(B, q1, -s), ::OffsetPerpendicular(B, q2, -s));
    const olArc lineB = parallel(::OffsetPerpendicular(B, q1, s), ::OffsetPerpendicular(B, q2, s));
    PtInflection = ComputeInflectionPoint(lineA, lineB, -s, s);
    const SPoint top = ::OffsetPerpendicular(B, PtInflection, p), bottom = ::OffsetPerpendicular(B, PtInflection, -p);
    // Two halves of one circle of radius p around the inflection point, sharing their end points
    // and told apart by type. Where a centre line crosses its half, the point is one radius from
    // both the lane and the inflection point, as a transition centre must be.
    olArc circleA(top, bottom), circleB(top, bottom);
    circleA.PtCenter = circleB.PtCenter = PtInflection;
    circleA.RadiusLu = circleB.RadiusLu = p;
    circleA.ArcType = 2;
    circleB.ArcType = 1;

    olArcArray pieces;
    kSingleIntersectColl hitA;
    lineA.IntersectArc(circleA, hitA, 0);
    if (!hitA.found) {
        ResetOutline();
        return;
    }
    // The point of the lane nearest to the centre is where the lane runs smoothly into the
    // transition arc.
    const SPoint c1 = hitA.point, e1 = laneA.GetNearestPoint(c1);
    if (!(PtOffsetStart == e1))
        pieces.push_back(std::make_unique<olArc>(parallel(PtOffsetStart, e1)));
    auto transition = [&](const SPoint& from, const SPoint& to, const SPoint& centre, uint8_t type, const SPoint& rim) {
        auto a = std::make_unique<olArc>(from, to);
        a->PtCenter = centre;
        a->ArcType = type;
        a->RadiusLu = RoundHalfTowardZero(SPoint::Distance(rim, centre));
        // A radius that rounds to nothing cannot describe an arc, so the piece becomes a straight
        // one.
        if (a->RadiusLu <= 0)
            a->MakeStraight();
        pieces.push_back(std::move(a));
    };
    transition(e1, PtInflection, c1, o < 0 ? 1 : 2, e1);
    kSingleIntersectColl hitB;
    lineB.IntersectArc(circleB, hitB, 0);
    if (!hitB.found) {
        ResetOutline();
        return;
    }
    const SPoint c2 = hitB.point, e2 = laneB.GetNearestPoint(c2);
    // The second arc takes the opposite type to the first, which makes the outline an S; both
    // types swap with the sign of the offset.
    transition(PtInflection, e2, c2, o < 0 ? 2 : 1, PtInflection);
    if (!(e2 == PtOffsetStop))
        pieces.push_back(std::make_unique<olArc>(parallel(e2, PtOffsetStop)));
    // A complete outline is lane, arc, arc, lane. With fewer pieces, as when a lane part has no
    // length, the base alone is drawn.
    if (pieces.size() == 4) {
        OutlinePath.Segments = std::move(pieces);
        OutlinePath.Trace();
    } else {
        OutlinePath.Segments.clear();
        OutlinePath.Segments.push_back(std::make_unique<olArc>(B));
        OutlinePath.Trace();
    }
}

// Gives the signed distance of p from the base, positive on the side where OffsetPerpendicular
// puts positive shifts, so MoveHandle can compare it with the half offset.
double olOffsetArc::LateralDistance(const SPoint& p, int kind) const
{
    const olArc& B = BaseArc;
    const SPoint n = B.GetNearestPoint(p);
    const double d = SPoint::Distance(p, n);
    const SPoint& end = kind == 7 ? B.PtStart : B.PtStop;
    if (n == end) {
        // Beyond that end: the share of the drag across the base.
        const SPoint plus = ::OffsetPerpendicular(B, end, d), minus = ::OffsetPerpendicular(B, end, -d);
        const bool plusNearer = SPoint::DistanceSquared(p, plus) <= SPoint::DistanceSquared(p, minus);
        // Only the part of the drag that runs across the base counts; movement along it past the
        // end is projected away.
        const double l = d * std::cos(AngleAtVertex(end, p, plusNearer ? plus : minus));
        return plusNearer ? l : -l;
    }
    // For kind 8 the line of sight runs back from the stop end, so the sign test is reversed
    // compared with kind 7.
    const bool left = kind == 7 ? !(CrossValue(B.PtStart, n, p) > 0) : CrossValue(B.PtStop, n, p) > 0;
    return left ? d : -d;
}

WorldRect olOffsetArc::GetBoundRect() const
{
    WorldRect r = OutlinePath.GetBoundRect();
    // DrawSelection draws the base as well as the outline, so both belong to the bounds.
    RectUnion(r, BaseArc.GetBoundRect());
    return r;
}

void olOffsetArc::DrawSelection(SDC& dc)
{
    OutlinePath.Draw(dc);
    BaseArc.DrawSelection(dc);
}

void olOffsetArc::ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e)
{
    // The offset arc's own handles move unconstrained here; MoveHandle and NormalizeParameters
    // apply their limits.
    if (drag.kind == 7 || drag.kind == 8 || drag.kind == 9)
        return;
    BaseArc.ConstrainHandleDrag(drag, e);
}

void olOffsetArc::AddHandles(SDC& view, FigureHandles& handles) const
{
    BaseArc.AddHandles(view, handles);
    AddSecondaryHandles(view, handles);
}

void olOffsetArc::AddInflectionHandle(SDC& view, FigureHandles& handles) const
{
    if (HalfOffset == 0.0)
        return;
    handles.push_back(std::make_unique<CArrowHandlePoint>(PtInflection, PtInflection, NormalizeAngle(InflectionAngle), 0,
                                                          4001, 3, 0, view));
}

void olOffsetArc::AddSecondaryHandles(SDC& view, FigureHandles& handles) const
{
    AddInflectionHandle(view, handles);
    // The two lane arrows are turned a quarter circle in opposite directions from the base
    // direction, so they point across it.
    handles.push_back(std::make_unique<CArrowHandlePoint>(
        PtStartHandle, PtStartHandle, NormalizeAngle(StartHandleAngle + 1.5707963267948966), 0, 4000, 2, 0, view));
    handles.push_back(std::make_unique<CArrowHandlePoint>(
        PtStopHandle, PtStopHandle, NormalizeAngle(StopHandleAngle - 1.5707963267948966), 0, 4000, 2, 0, view));
}

bool olOffsetArc::FindSecondaryHandle(const SPoint& p, int* kind, int* index) const
{
    int k = 0;
    // Without a shift the centre sits on the base's middle handle, which must win.
    if (HalfOffset != 0.0 && p == PtInflection)
        k = 9;
    else if (p == PtStartHandle)
        k = 7;
    else if (p == PtStopHandle)
        k = 8;
    if (!k)
        return false;
    *kind = k;
    *index = 0;
    return true;
}

bool olOffsetArc::FindHandle(const SPoint& p, int* kind, int* index, double* angle) const
{
    // The shifted inflection point is tested before the base's handles, so it wins where the two
    // coincide; the lane handles come last.
    if (HalfOffset != 0.0 && p == PtInflection) {
        *kind = 9;
        *index = 0;
        return true;
    }
    if (BaseArc.FindHandle(p, kind, index, angle))
        return true;
    return FindSecondaryHandle(p, kind, index);
}

void olOffsetArc::MoveHandle(const SPoint& p, int kind, int index, double angle)
{
    if (kind == 7 || kind == 8) {
        const double lambda = LateralDistance(p, kind);
        const double o = HalfOffset;
        // D is the full distance between the lanes with the other lane held still. With o = 100
        // and the start handle dragged from -100 to -200, D is 300 and the new half offset 150.
        // Drags beyond a third of the chord, or that give no number, are ignored.
        const double D = kind == 7 ? o - lambda : o + lambda;
        if (!std::isfinite(D) || std::fabs(D * CurveRatio) > BaseArc.GetChord() / 3)
            return;
        HalfOffset = D / 2;
        if (!BaseArc.IsStraight()) {
            // A curved base is rebuilt around its old centre, halfway between the new lanes. In
            // the example above it moves by -50, which leaves the other lane at +100.
            const double by = kind == 7 ? o - HalfOffset : HalfOffset - o;
            const SPoint s = ::OffsetPerpendicular(BaseArc, BaseArc.PtStart, by);
            const SPoint e = ::OffsetPerpendicular(BaseArc, BaseArc.PtStop, by);
            BaseArc = olArc(s, e, BaseArc.ArcType, BaseArc.PtCenter);
        }
        // The end on the undragged side is noted before Recalc, and the whole figure is then moved
        // so that this end stays in place. This also shifts a straight base and takes up rounding
        // on a curved one.
        const SPoint keep = kind == 7 ? GetEndPoint() : GetStartPoint();
        Recalc();
        const SPoint now = kind == 7 ? GetEndPoint() : GetStartPoint();
        const int32_t d[2] = {int32_t(int64_t(keep.x) - now.x), int32_t(int64_t(keep.y) - now.y)};
        if (d[0] != 0 || d[1] != 0)
            Offset(d);
        return;
    }
    if (kind == 9) {
        const double L = BaseArc.GetLength();
        // The ratio may leave its allowed range here; Recalc brings it back through
        // NormalizeParameters.
        if (L > 0)
            InflectionRatio = BaseArc.GetDistanceAlong(p) / L;
    } else {
        BaseArc.MoveHandle(p, kind, index, angle);
    }
    Recalc();
}

void olOffsetArc::AssignGeometry(const outlineFigure& other)
{
    if (auto* arc = dynamic_cast<const olArc*>(&other)) {
        BaseArc = *arc;
    } else if (auto* off = dynamic_cast<const olOffsetArc*>(&other)) {
        BaseArc = off->BaseArc;
        HalfOffset = off->HalfOffset;
        CurveRatio = off->CurveRatio;
        InflectionRatio = off->InflectionRatio;
    } else {
        // Any other outline is approximated by an arc through its start, middle and end points,
        // while the present offset and ratios stay.
        olArc a(other.GetStartPoint(), other.GetEndPoint());
        a.SetThroughPoint(other.GetMidPoint());
        BaseArc = a;
    }
    Recalc();
}

void olOffsetArc::RemoveOffsetsBelow(const double& limit)
{
    // An offset exactly equal to the limit is kept.
    if (limit > std::fabs(HalfOffset)) {
        HalfOffset = 0.0;
        Recalc();
    }
}

void olOffsetArc::Transform(const Matrix& m)
{
    BaseArc.Transform(m);
    Recalc();
}

void olOffsetArc::Scale(const double& f)
{
    BaseArc.Scale(f);
    // The half offset is a length and scales with the base; the two ratios have no unit and stay.
    // A half offset of 16 scaled by 0.5 becomes 8, which Recalc then drops to 0.
    HalfOffset *= f;
    Recalc();
}

void olOffsetArc::Offset(const int32_t d[2])
{
    // A plain move: the outline moves with its base, nothing is worked out again.
    BaseArc.Offset(d);
    OutlinePath.Offset(d);
    GuideLine1.Offset(d);
    GuideLine2.Offset(d);
    // These points are moved by hand because Recalc is not run; the angles, radius and ratios do
    // not change in a move. MoveHandle also depends on this, as a fresh Recalc could round the
    // held end away again.
    for (SPoint* p : {&PtOffsetStart, &PtOffsetStop, &PtStartHandle, &PtStopHandle, &PtInflection}) {
        p->x = SaturatingAdd(p->x, d[0]);
        p->y = SaturatingAdd(p->y, d[1]);
    }
}

void olOffsetArc::RotateAbout(double angle, const SPoint& c)
{
    BaseArc.RotateAbout(angle, c);
    Recalc();
}

void olOffsetArc::MirrorAboutVertical(int32_t x)
{
    BaseArc.MirrorAboutVertical(x);
    // A mirror swaps the two sides of the base, so the offset changes sign to keep each lane with
    // its own end.
    HalfOffset = -HalfOffset;
    Recalc();
}

void olOffsetArc::MirrorAboutHorizontal(int32_t y)
{
    BaseArc.MirrorAboutHorizontal(y);
    HalfOffset = -HalfOffset;
    Recalc();
}
