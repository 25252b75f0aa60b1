/*
 * Finds where two outlines cross and hands each point to a collection, with its distance along
 * both outlines. IntersectWith unwraps its arguments, then chooses a chain, arc or segment routine
 * by their dynamic types. Segment crossings are decided in 128-bit integers, circle crossings in
 * floating point, and both end as rounded 32-bit points. Whenever a routine is called with the two
 * outlines exchanged, swap is inverted, so that Report can restore the caller's order of
 * distances.
 */
#include "figures/intersect.h"

#include <algorithm>
#include <cmath>

#include "figures/offset_arc.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/poly_offset_arc.h"
#include "figures/rounded_wrap.h"
#include "shapes/figure.h"

IMPLEMENT_SERIAL(kIntersectColl, CObject, 1)
IMPLEMENT_DYNAMIC(kSingleIntersectColl, kIntersectColl)

using i128 = __int128;

// The base ignores the point, so a collection that wants the hits has to override this.
void kIntersectColl::AddIntersection(const SPoint&, const double&, const double&) {}

// The exchange comes before the bases are added, so m_base1 goes with the first reported distance
// in either order. With distances 5 and 2, swap set and bases 100 and 0, the report is 102 and 5.
void kIntersectColl::Report(const SPoint& p, double alongThis, double alongOther, int swap)
{
    if (swap)
        std::swap(alongThis, alongOther);
    AddIntersection(p, alongThis + m_base1, alongOther + m_base2);
}

// The base class starts both distances at -1, which would shift each result by one.
kSingleIntersectColl::kSingleIntersectColl()
{
    SetBaseDistance1(0.0);
    SetBaseDistance2(0.0);
}

// Each hit overwrites the one before, so the last reported point remains. Nothing here sets found
// back to 0, so a reused collection still shows an old hit.
void kSingleIntersectColl::AddIntersection(const SPoint& p, const double& d1, const double& d2)
{
    point = p;
    distance1 = d1;
    distance2 = d2;
    found = 1;
}

namespace {

// num / den rounded by the model's rule (ties toward zero), exactly; den != 0.
int64_t RoundQuotient(i128 num, i128 den)
{
    // With den positive, the sign of num alone tells which way to correct the quotient.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    i128 q = num / den;  // truncates toward zero
    i128 r = num % den;
    if (r < 0)
        r = -r;
    // The strict comparison sends ties toward zero: 3/2 stays 1, while 5/3 has remainder 2 and
    // becomes 2, and -5/3 becomes -2.
    if (2 * r > den)
        q += num < 0 ? -1 : 1;
    return int64_t(q);
}

int32_t Clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// True when p lies on the arc's side of its chord; `strict` drops points on the
// chord's line for both types (arc/arc), otherwise type 1 keeps them.
bool OnSweep(const olArc& arc, const SPoint& p, bool strict)
{
    // For the chord (10,0) to (-10,0) the point (0,10) gives 200, so it belongs to a type 2 arc.
    // An end point of the arc gives 0, which type 2 refuses.
    const i128 cross = CrossValue(arc.PtStart, arc.PtStop, p);
    if (arc.ArcType == 2)
        return cross > 0;
    if (strict)
        return arc.ArcType == 1 && cross < 0;
    return !(cross > 0);
}

} // namespace

i128 CrossValue(const SPoint& s, const SPoint& e, const SPoint& p)
{
    // Coordinate differences need 33 bits and their products exceed 64, so one factor is widened
    // before each multiplication.
    return i128(int64_t(e.y) - s.y) * (int64_t(p.x) - s.x) - i128(int64_t(p.y) - s.y) * (int64_t(e.x) - s.x);
}

int IntersectSegments(const SPoint& s1, const SPoint& e1, const SPoint& s2, const SPoint& e2,
                      kIntersectColl& coll, int swap)
{
    // The comparisons are strict, so boxes that merely touch go on to the exact test and shared
    // end points are found.
    if (std::min(s1.x, e1.x) > std::max(s2.x, e2.x) || std::max(s1.x, e1.x) < std::min(s2.x, e2.x) ||
        std::min(s1.y, e1.y) > std::max(s2.y, e2.y) || std::max(s1.y, e1.y) < std::min(s2.y, e2.y))
        return 0;
    const int64_t d1x = int64_t(e1.x) - s1.x, d1y = int64_t(e1.y) - s1.y;
    const int64_t d2x = int64_t(e2.x) - s2.x, d2y = int64_t(e2.y) - s2.y;
    const int64_t wx = int64_t(s1.x) - s2.x, wy = int64_t(s1.y) - s2.y;
    i128 den = i128(d1x) * d2y - i128(d1y) * d2x;
    // Zero means parallel, collinear or point-sized segments; overlapping collinear ones therefore
    // report nothing.
    if (den == 0)
        return 0;
    i128 numT = i128(d2x) * wy - i128(d2y) * wx;
    i128 numS = i128(d1x) * wy - i128(d1y) * wx;
    // A positive den lets the range test below check both parameters for 0..1 without dividing.
    // For (0,0)-(3,0) and (1,1)-(2,-1), den is -6 and both numerators -3, which become 6 and 3; x
    // is then 9/6, rounded to 1.
    if (den < 0) {
        den = -den;
        numT = -numT;
        numS = -numS;
    }
    if (numT < 0 || numT > den || numS < 0 || numS > den)
        return 0;
    // |numT| < 2^67 and |d1| < 2^33: the products stay far inside 128 bits.
    const SPoint p(Clamp32(int64_t(s1.x) + RoundQuotient(numT * d1x, den)),
                   Clamp32(int64_t(s1.y) + RoundQuotient(numT * d1y, den)));
    coll.Report(p, SPoint::Distance(s1, p), SPoint::Distance(s2, p), swap);
    return 1;
}

int IntersectSegmentCircle(const SPoint& s, const SPoint& e, const SPoint& c, double r, SPoint& p1, SPoint& p2)
{
    // Equal ends would make a zero, and the roots divide by it.
    if (s == e || !std::isfinite(r))
        return 0;
    using ld = long double;
    const ld dx = ld(e.x) - s.x, dy = ld(e.y) - s.y;
    const ld fx = ld(s.x) - c.x, fy = ld(s.y) - c.y;
    const ld a = dx * dx + dy * dy;
    const ld b = 2 * (fx * dx + fy * dy);
    const ld cc = fx * fx + fy * fy - ld(r) * r;
    const ld disc = b * b - 4 * a * cc;
    if (disc < 0)
        return 0;
    const ld root = std::sqrt(disc);
    // The larger root comes first, which puts the point farther from s into p1. From (-20,0) to
    // (20,0) with radius 10 at the origin, the roots are 0.75 and 0.25, giving x = 10 and x = -10.
    const ld ts[2] = {(-b + root) / (2 * a), (-b - root) / (2 * a)};
    int n = 0;
    for (ld t : ts) {
        // Written as a negated range so that a NaN root is skipped too. If only the second root is
        // on the segment, its point goes into p1.
        if (!(t >= 0 && t <= 1))
            continue;
        const SPoint p(Clamp32(int64_t(s.x) + RoundHalfTowardZero(double(t * dx))),
                       Clamp32(int64_t(s.y) + RoundHalfTowardZero(double(t * dy))));
        (n == 0 ? p1 : p2) = p;
        ++n;
    }
    return n;
}

int IntersectSegmentArc(const SPoint& s, const SPoint& e, const olArc& arc, kIntersectColl& coll, int swap)
{
    if (arc.IsStraight())
        return IntersectSegments(s, e, arc.PtStart, arc.PtStop, coll, swap);
    SPoint p[2];
    const int n = IntersectSegmentCircle(s, e, arc.PtCenter, double(arc.RadiusLu), p[0], p[1]);
    int reported = 0;
    for (int i = 0; i < n; ++i) {
        // The crossing was found against the full circle, so points on the far side of the chord
        // are dropped here.
        if (!OnSweep(arc, p[i], false))
            continue;
        coll.Report(p[i], SPoint::Distance(s, p[i]), arc.GetDistanceAlong(p[i]), swap);
        reported = 1;
    }
    return reported;
}

namespace {

// Steps a-d of the circle crossing with L the larger circle; false when none.
bool CirclePoints(const SPoint& cL, int32_t rL, const SPoint& cM, int32_t rM, SPoint& p1, SPoint& p2)
{
    const int64_t dx = int64_t(cM.x) - cL.x, dy = int64_t(cM.y) - cL.y;
    const i128 d2 = i128(dx) * dx + i128(dy) * dy;
    const i128 diff = i128(rL) - rM, sum = i128(rL) + rM;
    // Compared exactly in squared form, with equality dropping tangent circles. Concentric ones
    // are also caught here, so d is above zero in the divisions below.
    if (d2 <= diff * diff || d2 >= sum * sum)
        return false;
    const double d = std::sqrt(double(d2));
    const double RL = rL, RM = rM, D2 = double(d2);
    double cosA;
    // Both branches compute the same cosine. The first applies when the common chord lies beyond
    // the smaller circle's centre as seen from the larger one.
    if (RL * RL - RM * RM > D2)
        cosA = (d + (RL * RL - RM * RM - D2) / (2 * d)) / RL;
    else
        cosA = ((D2 + RL * RL - RM * RM) / (2 * d)) / RL;
    // Close to tangency, rounding can push the cosine just past 1, where acos would return NaN.
    const double alpha = std::acos(std::clamp(cosA, -1.0, 1.0));
    // This is the point of the larger circle facing the other centre; turning it both ways by
    // alpha gives the crossings. For radius 5 at (0,0) and (8,0), the cosine is 0.8 and (5,0)
    // turns into (4,3) and (4,-3).
    const SPoint q(Clamp32(int64_t(cL.x) + RoundHalfTowardZero(RL / d * double(dx))),
                   Clamp32(int64_t(cL.y) + RoundHalfTowardZero(RL / d * double(dy))));
    p1 = q;
    p2 = q;
    p1.RotateAbout(alpha, cL);
    p2.RotateAbout(-alpha, cL);
    return true;
}

} // namespace

int IntersectCircles(const SPoint& c1, int32_t r1, const SPoint& c2, int32_t r2, SPoint& p1, SPoint& p2)
{
    if (r1 <= 0 || r2 <= 0)
        return 0;
    const bool thisLarger = r1 >= r2;
    if (!CirclePoints(thisLarger ? c1 : c2, thisLarger ? r1 : r2, thisLarger ? c2 : c1, thisLarger ? r2 : r1, p1, p2))
        return 0;
    return p1 == p2 ? 1 : 2;
}

int olArc::IntersectLine(const outlineFigure& segment, kIntersectColl& coll, int swap) const
{
    // The segment goes first in this call although the arc is the receiver, so swap is inverted.
    return IntersectSegmentArc(segment.GetStartPoint(), segment.GetEndPoint(), *this, coll, swap ? 0 : 1);
}

int olArc::IntersectArc(const olArc& b, kIntersectColl& coll, int swap) const
{
    const olArc& a = *this;
    if (a.IsStraight() && b.IsStraight())
        return IntersectSegments(a.PtStart, a.PtStop, b.PtStart, b.PtStop, coll, swap);
    if (a.IsStraight())
        return IntersectSegmentArc(a.PtStart, a.PtStop, b, coll, swap);
    if (b.IsStraight())
        return IntersectSegmentArc(b.PtStart, b.PtStop, a, coll, swap ? 0 : 1);
    if (a.RadiusLu <= 0 || b.RadiusLu <= 0)
        return 0;
    const bool aLarger = a.RadiusLu >= b.RadiusLu;
    const olArc& L = aLarger ? a : b;
    const olArc& M = aLarger ? b : a;
    SPoint p[2];
    if (!CirclePoints(L.PtCenter, L.RadiusLu, M.PtCenter, M.RadiusLu, p[0], p[1]))
        return 0;
    int reported = 0;
    for (const SPoint& q : p) {
        // The strict test on both arcs leaves out points on either chord's line, end points
        // included.
        if (!OnSweep(M, q, true) || !OnSweep(L, q, true))
            continue;
        // Distances are taken from a and b, not from L and M, so which circle is larger has no
        // effect on their order.
        coll.Report(q, a.GetDistanceAlong(q), b.GetDistanceAlong(q), swap);
        reported = 1;
    }
    return reported;
}

namespace {

// The figure that answers for a wrapper or a computed outline.
const outlineFigure& Resolve(const outlineFigure& f)
{
    const outlineFigure* cur = &f;
    // The limit ends the walk even if wrappers lead back to each other; whatever has been reached
    // by then is used.
    for (int depth = 0; depth < 16; ++depth) {
        if (auto* w = dynamic_cast<const olWrap*>(cur))
            cur = &w->Figure();
        else if (auto* o = dynamic_cast<const olOffsetArc*>(cur))
            cur = &o->OutlinePath;
        else if (auto* po = dynamic_cast<const olPolyOffsetArc*>(cur))
            cur = &po->OutlinePath;
        else
            break;
    }
    return *cur;
}

} // namespace

int IntersectWith(const outlineFigure& a0, const outlineFigure& b0, kIntersectColl& coll, int swap)
{
    const outlineFigure& a = Resolve(a0);
    const outlineFigure& b = Resolve(b0);
    if (auto* chain = dynamic_cast<const olPolyArc*>(&a))
        return chain->IntersectWithFigure(b, coll, swap);
    // The chain is the receiver here but the caller's second outline, hence the inverted swap.
    if (auto* chain = dynamic_cast<const olPolyArc*>(&b))
        return chain->IntersectWithFigure(a, coll, swap ? 0 : 1);
    const auto* arcA = dynamic_cast<const olArc*>(&a);
    const auto* arcB = dynamic_cast<const olArc*>(&b);
    if (arcA && arcB)
        return arcA->IntersectArc(*arcB, coll, swap);
    if (arcA)
        return arcA->IntersectLine(b, coll, swap);
    if (arcB)
        return IntersectSegmentArc(a.GetStartPoint(), a.GetEndPoint(), *arcB, coll, swap);
    // An outline that is neither a chain nor an arc counts as the straight line between its ends.
    return IntersectSegments(a.GetStartPoint(), a.GetEndPoint(), b.GetStartPoint(), b.GetEndPoint(), coll, swap);
}
