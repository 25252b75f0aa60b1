// The per-street step of the street recalculation: break lines where intersections
// begin and end, the intersection areas between them and the inner stripes hidden
// inside the areas.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "core/model_build.h"
#include "figures/intersect.h"
#include "shapes/dgm_scale.h"
#include "shapes/svg_writer.h"
#include "streets/curb_return.h"
#include "streets/street.h"

namespace {

// Cuts one stripe outline by the intersection areas: the last crossing reported with an
// area edge, as a distance along the outline, bounds the zone the area hides there.
class kAxisExtensionIntersectColl : public kIntersectColl {
public:
    // Distances are along the whole outline: no base is added to them.
    kAxisExtensionIntersectColl(kSCStrp& s, const outlineFigure& o) : stripe(&s), outline(&o), length(o.GetLength())
    {
        SetBaseDistance1(0.0);
        SetBaseDistance2(0.0);
    }
    // Later calls overwrite earlier ones, so an edge that crosses the outline several times leaves
    // just the last reported distance.
    void AddIntersection(const SPoint&, const double& d1, const double&) override { lastDistance = d1; }
    // Adds the zone the area hides on the outline; null when it hides none.
    kZone* AddAreaZone(const kSCInt& area) { return AddAreaZone(area, area.startEdge, area.endEdge); }
    // As above, crossing the outline with the given edges in place of the area's own.
    kZone* AddAreaZone(const kSCInt& area, const olLn& startEdge, const olLn& endEdge)
    {
        double start = 0, end = 0;
        // Kind 1 reaches from the outline's start to the end edge, kind 2 from the start edge to
        // the outline's end, and kind 3 lies between two edges. Kinds 1 and 2 hide nothing when
        // their one edge misses the outline. Kind 3 instead falls back to the outline's own end on
        // the side that was missed: with a length of 100, a start crossing at 70 and no end
        // crossing, the zone is 70 to 100.
        if (area.areaKind == 1) {
            end = CrossingWith(endEdge);
            if (end == 0)
                return nullptr;
        } else if (area.areaKind == 2) {
            start = CrossingWith(startEdge);
            if (start == 0)
                return nullptr;
            end = length;
        } else if (area.areaKind == 3) {
            start = CrossingWith(startEdge);
            end = CrossingWith(endEdge);
            if (end == 0)
                end = length;
            // An empty or reversed stretch gives no zone, for example a start crossing at 60 and
            // an end crossing at 40.
            if (!(end > start))
                return nullptr;
        } else {
            return nullptr;
        }
        // The collector owns the zone. The returned pointer is for adjusting it in place and goes
        // stale once the zone is erased from the list.
        zones.push_back(std::make_unique<kZone>(start, end, length));
        return zones.back().get();
    }

    // Neither the stripe nor the outline is owned; both must outlive the collector.
    kSCStrp* stripe;
    const outlineFigure* outline;
    double lastDistance = 0;
    double length = 0;
    OwnedObArray<kZone> zones;

private:
    double CrossingWith(const olLn& edge)
    {
        // The reset keeps the previous edge's distance from being read as a crossing of this one.
        // Zero therefore means "no crossing", and a crossing exactly at the outline's start counts
        // as none.
        lastDistance = 0;
        IntersectWith(*outline, edge, *this, 0);
        return std::isfinite(lastDistance) ? lastDistance : 0.0;
    }
};

bool IsDoubleKind(int k);

// An inner stripe's collector: its zones also join across short gaps between areas and
// mark the nose of a divider the stripe borders.
class kInnerStripeIntersectColl : public kAxisExtensionIntersectColl {
public:
    using kAxisExtensionIntersectColl::kAxisExtensionIntersectColl;
    // The rendering library lengthens both edges by this much at each end first.
    double edgeExtension = 0;
    // Cuts the stripe with the lengthened edges, then adds two things the base version lacks: the
    // join flag, which TrimInnerStripes reads later, and the nose points, which are written into
    // the area itself. That is why the area is not const here.
    kZone* AddAreaZone(kSCInt& area, double setback, const kSCInt* next, double joinDistance)
    {
        kZone* z = kAxisExtensionIntersectColl::AddAreaZone(area, Lengthened(area.startEdge),
                                                            Lengthened(area.endEdge));
        if (!z)
            return nullptr;
        // The gap is measured between the area's own edges, not the lengthened ones, and both ends
        // of the facing edges must be closer than joinDistance. A wedge that is narrow at just one
        // end stays open.
        if (next && area.suppressStripes && next->suppressStripes &&
            SPoint::Distance(area.endEdge.PtStart, next->startEdge.PtStart) < joinDistance &&
            SPoint::Distance(area.endEdge.PtStop, next->startEdge.PtStop) < joinDistance)
            z->flag = 1;
        if (stripe->adjoiningDividerKind != 1 && stripe->adjoiningDividerKind != 3)
            return z;
        const olStrp& o = stripe->mainOutline;
        // The first stripe to reach an area stores its zone limit c and the point u further inside
        // the zone. The next stripe appends its own pair in reverse, so the list runs c1, u1, u2,
        // c2: in along one side of the divider and back along the other.
        auto nose = [&](std::vector<SPoint>& list, uint16_t& cls, double at, double inward) {
            const SPoint c = o.GetPointAtDistance(at);
            const int kind = o.GetPatternKindAt(c);
            const SPoint u = o.GetPointAtDistance(inward);
            if (list.empty()) {
                list = {c, u};
                cls = uint16_t(kind);
            } else {
                list.push_back(u);
                list.push_back(c);
                // The first call left the raw pattern kind in cls; this one turns it into a class.
                // Stored 4 with kind 8 gives 3, as both are double; 4 with 1 gives 1, and 0 with 0
                // gives 0.
                cls = IsDoubleKind(cls) && IsDoubleKind(kind) ? 3 : (cls || kind) ? 1 : 0;
                kSCInt::TrimNosePoints(list);
            }
        };
        // A nose belongs to an end bounded by a break line. The cap end of kind 1 or 2 lies at the
        // street's own end and gets none. The setback is subtracted at ZoneTo and added at
        // ZoneFrom, so both inner points are taken towards the middle of the zone.
        if (area.areaKind == 1 || area.areaKind == 3)
            nose(area.endNosePoints, area.endNoseClass, z->ZoneTo, z->ZoneTo - setback);
        if (area.areaKind == 2 || area.areaKind == 3)
            nose(area.startNosePoints, area.startNoseClass, z->ZoneFrom, z->ZoneFrom + setback);
        return z;
    }

private:
    olLn Lengthened(const olLn& edge) const
    {
        // An edge whose two ends coincide has no direction to lengthen along, so it is returned as
        // it is.
        if (edgeExtension == 0 || (edge.PtStart.x == edge.PtStop.x && edge.PtStart.y == edge.PtStop.y))
            return edge;
        olLn out = edge;
        // A negative distance moves the point away from its target. Both moves aim at the
        // untouched input edge, so the first does not influence the second.
        out.PtStart.MoveToward(edge.PtStop, -edgeExtension);
        out.PtStop.MoveToward(edge.PtStart, -edgeExtension);
        return out;
    }
};

// One foot in the scale's world units (0 without a scale).
double OneFootInWorldUnits(const DgmScale* scale)
{
    if (!scale)
        return 0;
    // The ratio of the two metre values converts one foot to the world unit, and unitsPerUnit
    // scales that to drawing units. When the world unit is itself unit 2, the ratio is 1 and the
    // result is simply unitsPerUnit.
    return std::round(double(scale->unitsPerUnit) * Scale::MetersPerUnit(2) / Scale::MetersPerUnit(scale->worldUnit));
}

bool IsDoubleKind(int k)
{
    return k == 3 || k == 4 || k == 5 || k == 8;
}

// Compares neighbours from the back, so the lines must already be sorted by axis position. A line
// of kind 1 beats kinds 2 and 3. Two lines of the same kind 1 or 2 keep the shorter one. Kind 3
// crossing kind 2 or another kind 3 removes both, since neither is reliable enough to decide for.
void DropCrossingBreakLines(std::vector<std::unique_ptr<kBrkLn>>& lines)
{
    for (long j = long(lines.size()) - 1; j >= 1; --j) {
        const long i = j - 1;
        kBrkLn& later = *lines[size_t(j)];
        kBrkLn& earlier = *lines[size_t(i)];
        if (!SPoint::SegmentsCross(later.p1, later.p2, earlier.p1, earlier.p2))
            continue;
        bool dropI = false, dropJ = false;
        const int kj = later.kind, ki = earlier.kind;
        if (kj == 1) {
            // On equal lengths the earlier line goes here, while two lines of kind 2 drop the
            // later one.
            if (ki == 1)
                (later.Length() > earlier.Length() ? dropJ : dropI) = true;
            else
                dropI = true;
        } else if (kj == 2) {
            if (ki == 1)
                dropJ = true;
            else if (ki == 2)
                (earlier.Length() > later.Length() ? dropI : dropJ) = true;
            else
                dropI = dropJ = true;
        } else {
            if (ki == 1)
                dropJ = true;
            else
                dropI = dropJ = true;
        }
        // The higher index is erased first; erasing i before it would shift the later line and
        // make j name the wrong one.
        if (dropJ)
            lines.erase(lines.begin() + j);
        if (dropI)
            lines.erase(lines.begin() + i);
        // With two lines gone the next index could lie past the end. Of four lines with 2 and 3
        // dropped, two remain; the loop's own step would give j = 2, and the extra step gives the
        // valid 1.
        if (dropI && dropJ)
            --j;  // one extra position
    }
}

} // namespace

namespace {

// The inner stripes lose the stretches inside the areas that suppress them; stripes
// that draw on their second outline lose those stretches there too.
void TrimInnerStripes(const std::vector<kSCStrp*>& stripes, const std::vector<kSCInt*>& areas, kSCStrp& first,
                      kSCStrp& last, double setback, double joinDistance, double edgeExtension)
{
    // The first and last stripes are the street's borders and are left out here; the loop at the
    // end handles their second outline.
    for (size_t k = 1; k + 1 < stripes.size(); ++k) {
        kSCStrp& s = *stripes[k];
        // Pieces from an earlier run are cleared before the check for areas, so a street that has
        // lost its intersections gets whole stripes again.
        s.mainOutline.ClearPieces();
        s.secondOutline.ClearPieces();
        if (areas.empty())
            continue;
        kInnerStripeIntersectColl inner(s, s.mainOutline);
        inner.edgeExtension = edgeExtension;
        for (size_t a = 0; a < areas.size(); ++a)
            if (areas[a]->suppressStripes)
                inner.AddAreaZone(*areas[a], setback, a + 1 < areas.size() ? areas[a + 1] : nullptr, joinDistance);
        OwnedObArray<kZone>& zones = inner.zones;
        // Walking backwards lets a chain collapse in one pass. With zones 10-20, 22-30 and 31-40
        // and the first two flagged, the second becomes 22-40 and then the first becomes 10-40.
        for (size_t z = zones.size(); z-- > 1;)
            if (zones[z - 1]->flag) {
                zones[z - 1]->ZoneTo = zones[z]->ZoneTo;
                zones.erase(zones.begin() + long(z));
            }
        if (!zones.empty())
            s.mainOutline.SetPieces(zones);
        if (s.usesSecondOutline) {
            // The plain collector is used on purpose: the second outline is cut with the areas'
            // own edges, and the nose points, already gathered from the main outline, are not
            // added twice.
            kAxisExtensionIntersectColl second(s, s.secondOutline);
            for (kSCInt* area : areas)
                if (area->suppressStripes)
                    second.AddAreaZone(*area);
            if (!second.zones.empty())
                s.secondOutline.SetPieces(second.zones);
        }
    }
    // On the border stripes the main outline stays uncut, because the curb runs on past the area;
    // just the second outline loses its hidden stretches.
    for (kSCStrp* edge : {&first, &last}) {
        if (!edge->usesSecondOutline)
            continue;
        edge->secondOutline.ClearPieces();
        kAxisExtensionIntersectColl second(*edge, edge->secondOutline);
        for (kSCInt* area : areas)
            if (area->suppressStripes)
                second.AddAreaZone(*area);
        if (!second.zones.empty())
            edge->secondOutline.SetPieces(second.zones);
    }
}

} // namespace

kBrkLn::kBrkLn(int k, const outlineFigure& axis, const SPoint& a, uint32_t ia, const SPoint& b, uint32_t ib, int fwd)
    : p1(a), p2(b), id1(ia), id2(ib), opensForward(fwd), kind(k)
{
    // The difference is taken in 64 bits because it can exceed a 32-bit integer: from -2000000000
    // to 2000000000 it is 4000000000, and the midpoint comes out as 0.
    const SPoint m(int32_t(a.x + (int64_t(b.x) - a.x) / 2), int32_t(a.y + (int64_t(b.y) - a.y) / 2));
    // The axis point nearest the midpoint is a fallback for a line that does not cross the axis; a
    // real crossing replaces it below.
    SPoint ref = axis.GetNearestPoint(m);
    kSingleIntersectColl c;
    IntersectWith(axis, olLn(a, b), c, 0);
    if (c.found)
        ref = c.point;
    axisPosition = axis.GetDistanceAlong(ref);
    // The position is a sort key in RecalcIntersections, and a NaN there would break the ordering
    // that std::stable_sort requires.
    if (!std::isfinite(axisPosition))
        axisPosition = 0;
}

// ---- curb-return matchers ---------------------------------------------------------

bool kCrbRet::SideOn(const kStrt& street, double& cross, double& tangentPos, SPoint& tangent, uint32_t& border,
                     uint32_t& otherStreet, uint32_t& otherBorder) const
{
    // Presents the curb return as seen from the given street, whichever of its two sides that
    // street is. On false the outputs are left untouched, so callers must test the result before
    // reading them.
    const uint32_t id = uint32_t(street.GetId());
    if (streetA == id) {
        cross = crossA, tangentPos = tangentPosA, tangent = tangentA, border = borderA;
        otherStreet = streetB, otherBorder = borderB;
        return true;
    }
    if (streetB == id) {
        cross = crossB, tangentPos = tangentPosB, tangent = tangentB, border = borderB;
        otherStreet = streetA, otherBorder = borderA;
        return true;
    }
    return false;
}

// Starts at the apex and goes b towards the tangent point on this street. The apex itself is
// returned when the street is not part of the curb return, or when crossing and tangent share a
// position and so give no direction.
SPoint kCrbRet::BreakPoint(const kStrt& street, double b) const
{
    double x = 0, t = 0;
    SPoint T;
    uint32_t border = 0, os = 0, ob = 0;
    if (!SideOn(street, x, t, T, border, os, ob) || x == t)
        return apex;
    SPoint p = apex;
    p.MoveToward(T, b);
    return p;
}

// True when the tangent lies further along the street than the crossing, which puts the
// intersection before the break line. Such a line ends an area; one that opens backward begins an
// area.
bool kCrbRet::OpensForward(const kStrt& street) const
{
    double x = 0, t = 0;
    SPoint T;
    uint32_t border = 0, os = 0, ob = 0;
    return SideOn(street, x, t, T, border, os, ob) && t > x;
}

// Makes a line of kind 1 from two curb returns that meet the same border of the same other street
// and open the same way. Called with the return on the first stripe's border as this object, it
// puts p1 on that side.
std::unique_ptr<kBrkLn> kCrbRet::MatchBreakLine(const kStrt& street, const kCrbRet& other, double b) const
{
    double x, t;
    SPoint T;
    uint32_t border, os1, ob1, os2, ob2;
    if (!SideOn(street, x, t, T, border, os1, ob1) || !other.SideOn(street, x, t, T, border, os2, ob2))
        return nullptr;
    // x, t, T and border were overwritten by the second SideOn call, so the comparison rests on
    // the separately kept street and border ids.
    if (os1 != os2 || ob1 != ob2 || OpensForward(street) != other.OpensForward(street))
        return nullptr;
    return std::make_unique<kBrkLn>(1, street.axis, BreakPoint(street, b), uint32_t(GetId()),
                                    other.BreakPoint(street, b), uint32_t(other.GetId()), OpensForward(street) ? 1 : 0);
}

// The looser match, kind 2: the other street may differ, but both returns must open the same way
// and have tangent positions closer than the tolerance. The comparison is strict, so a tolerance
// of 0 matches nothing.
std::unique_ptr<kBrkLn> kCrbRet::MatchBreakLineNear(const kStrt& street, double tolerance, const kCrbRet& other,
                                                    double b) const
{
    double x1, t1, x2, t2;
    SPoint T;
    uint32_t border, os, ob;
    if (!SideOn(street, x1, t1, T, border, os, ob) || !other.SideOn(street, x2, t2, T, border, os, ob))
        return nullptr;
    if (OpensForward(street) != other.OpensForward(street) || !(std::fabs(t1 - t2) < tolerance))
        return nullptr;
    return std::make_unique<kBrkLn>(2, street.axis, BreakPoint(street, b), uint32_t(GetId()),
                                    other.BreakPoint(street, b), uint32_t(other.GetId()), OpensForward(street) ? 1 : 0);
}

// Last resort, kind 3, for a curb return without a partner. The missing end is the nearest point
// on the opposite border and gets id 0. In both cases p1 is on the first stripe and p2 on the
// last, like the paired lines and the cap lines.
std::unique_ptr<kBrkLn> kCrbRet::MakeSingleBreakLine(const kStrt& street, const kSCStrp& firstStripe,
                                                     const kSCStrp& lastStripe, double b) const
{
    double x, t;
    SPoint T;
    uint32_t border, os, ob;
    if (!SideOn(street, x, t, T, border, os, ob))
        return nullptr;
    const SPoint bp = BreakPoint(street, b);
    const int fwd = OpensForward(street) ? 1 : 0;
    if (border == uint32_t(firstStripe.GetId()))
        return std::make_unique<kBrkLn>(3, street.axis, bp, uint32_t(GetId()),
                                        lastStripe.mainOutline.GetNearestPoint(bp), 0, fwd);
    if (border == uint32_t(lastStripe.GetId()))
        return std::make_unique<kBrkLn>(3, street.axis, firstStripe.mainOutline.GetNearestPoint(bp), 0, bp,
                                        uint32_t(GetId()), fwd);
    return nullptr;
}

// ---- intersection areas -----------------------------------------------------------

void kSCInt::DecideSuppression(const kStrt& street, const std::vector<kStrt*>& group,
                               const std::vector<kCrbRet*>& curbReturns)
{
    // Gathers the curb returns at the area's corners. Id 0 is skipped because it marks an end
    // without a curb return, such as a street cap.
    std::vector<const kCrbRet*> C;
    for (const kCrbRet* c : curbReturns) {
        const uint32_t id = uint32_t(c->GetId());
        if (id && (id == startIds[0] || id == startIds[1] || id == endIds[0] || id == endIds[1]))
            C.push_back(c);
    }
    int k = 0;
    for (const kStrt* s : group) {
        const uint32_t sid = uint32_t(s->GetId());
        if (std::any_of(C.begin(), C.end(), [sid](const kCrbRet* c) { return c->streetA == sid || c->streetB == sid; }))
            ++k;
    }
    // Four corners shared by exactly two streets of the group form a full crossing, which
    // suppresses the stripes whatever the angle.
    if (areaKind == 3 && k == 2 && C.size() == 4) {
        suppressStripes = 1;
        return;
    }
    suppressStripes = 1;
    if (C.empty()) {
        suppressStripes = 0;
        return;
    }
    bool square = false;
    for (const kCrbRet* c : C) {
        double deg = AngleAtVertex(c->apex, c->tangentA, c->tangentB) * 180.0 / 3.14159265358979323846;
        if (deg == 360.0)
            deg = 0;
        // One corner strictly between 60 and 120 degrees is enough: 90 qualifies, 60 does not.
        // Without one, the streets meet too obliquely and the stripes run on.
        if (deg > 60.0 && deg < 120.0)
            square = true;
    }
    if (!square) {
        suppressStripes = 0;
        return;
    }
    if (C.size() == 2) {
        const kCrbRet& a = *C[0];
        const kCrbRet& b = *C[1];
        const bool samePair = (a.streetA == b.streetA && a.streetB == b.streetB) ||
                              (a.streetA == b.streetB && a.streetB == b.streetA);
        const uint32_t me = uint32_t(street.GetId());
        // Both corners join this street to the same other one. If the two axes do not cross, the
        // other street merely ends at the side, and this street keeps its stripes. When the other
        // street is not in the group, the stripes stay suppressed.
        if (samePair && (a.streetA == me || a.streetB == me)) {
            const uint32_t other = a.streetA == me ? a.streetB : a.streetA;
            for (const kStrt* s : group)
                if (uint32_t(s->GetId()) == other) {
                    kSingleIntersectColl coll;
                    IntersectWith(street.axis, s->axis, coll, 0);
                    if (!coll.found)
                        suppressStripes = 0;
                    break;
                }
        }
    }
}

// ---- the street's step ------------------------------------------------------------

void kStrt::CollectCurbReturnsByBorder(const std::vector<kCrbRet*>& curbReturns, const kSCStrp* firstStripe,
                                       std::vector<kCrbRet*>& list1, std::vector<kCrbRet*>& list2) const
{
    std::vector<std::pair<double, kCrbRet*>> l1, l2;
    for (kCrbRet* c : curbReturns) {
        double x, t;
        SPoint T;
        uint32_t border, os, ob;
        if (!c->SideOn(*this, x, t, T, border, os, ob))
            continue;
        // Without a first stripe, or with a border that is not the first stripe, the curb return
        // goes to the second list.
        auto& list = firstStripe && border == uint32_t(firstStripe->GetId()) ? l1 : l2;
        // Of several returns with exactly the same crossing position on one side, the first is
        // kept: 120, 40, 120 ends up as 40, 120.
        if (std::none_of(list.begin(), list.end(), [x](const auto& e) { return e.first == x; }))
            list.emplace_back(x, c);
    }
    auto order = [](auto& l, std::vector<kCrbRet*>& out) {
        std::stable_sort(l.begin(), l.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        out.clear();
        for (auto& e : l)
            out.push_back(e.second);
    };
    order(l1, list1);
    order(l2, list2);
}

// Works from the surest match to the weakest: exact pairs, then near pairs with a growing
// tolerance, then single lines. Matched returns leave the lists, so none is used twice, and both
// lists are empty on return.
void kStrt::BuildBreakLines(const DgmScale* scale, const kSCStrp& firstStripe, const kSCStrp& lastStripe,
                            std::vector<kCrbRet*>& list1, std::vector<kCrbRet*>& list2,
                            std::vector<std::unique_ptr<kBrkLn>>& out) const
{
    const double b = StreetLengthSetting(scale, L"BreakLineSetback", L"4 ft", 48);
    auto pairUp = [&](const std::function<std::unique_ptr<kBrkLn>(kCrbRet&, kCrbRet&)>& match) {
        // Walking backwards, erasing the matched pair keeps the indexes still to visit.
        for (size_t i = list1.size(); i-- > 0;) {
            for (size_t j = list2.size(); j-- > 0;) {
                if (auto line = match(*list1[i], *list2[j])) {
                    out.push_back(std::move(line));
                    list1.erase(list1.begin() + long(i));
                    list2.erase(list2.begin() + long(j));
                    // The inner loop must stop here, since list1[i] has just been erased and would
                    // now name another return or lie past the end.
                    break;
                }
            }
        }
    };
    pairUp([&](kCrbRet& a, kCrbRet& c) { return a.MatchBreakLine(*this, c, b); });
    if (list1.empty() && list2.empty())
        return;
    int64_t W = 0;
    for (kStComp* c : components.Components())
        W += c->GetComponentWidth();
    // The tolerance grows in fifths of the street's width, so the closest pairs are taken first: a
    // width of 1000 tries 200, 400 and so on up to 1000. The division is on integers, so a width
    // below 5 gives a step of 0 and no near pairs.
    const double step = double(W / 5);
    for (int n = 1; n <= 5 && !list1.empty() && !list2.empty(); ++n)
        pairUp([&](kCrbRet& a, kCrbRet& c) { return a.MatchBreakLineNear(*this, n * step, c, b); });
    for (auto* list : {&list1, &list2}) {
        for (kCrbRet* c : *list)
            if (auto line = c->MakeSingleBreakLine(*this, firstStripe, lastStripe, b))
                out.push_back(std::move(line));
        list->clear();
    }
}

void kStrt::ReplaceIntersectionAreas(const std::vector<kStrt*>& group, const std::vector<kCrbRet*>& curbReturns,
                                     std::vector<kSCInt*>& oldAreas, std::vector<std::unique_ptr<kSCInt>>& newAreas,
                                     const StreetOptions& options)
{
    // Both calls come before the old areas are deleted, because TakeOverFrom reads them.
    // Suppression is decided anew just for areas with bit 0 of componentFlags set; the others keep
    // the value they have by then.
    for (auto& a : newAreas) {
        a->TakeOverFrom(oldAreas, options);
        if (a->componentFlags & 1u)
            a->DecideSuppression(*this, group, curbReturns);
    }
    // The old areas must leave the street before the new ones go in; otherwise Exists would still
    // find an id carried over from one of them.
    for (kSCInt* o : oldAreas)
        components.RemoveAndDelete(o);
    oldAreas.clear();
    for (auto& a : newAreas) {
        a->InheritStyle(GetStyle());  // as every part of the street
        // Ownership passes to the street's components. An area without a positive id, with an id
        // already in use, or whose insertion fails is appended at the tail instead.
        kSCInt* area = a.release();
        const int32_t id = area->GetId();
        if (id > 0 && !components.Exists(id) && components.InsertBeforeId(area, 0))
            components.BringToFront(id);
        else
            components.AddTail(area);
    }
    newAreas.clear();
}

// Runs in a fixed order: break lines, sorting, dropping of crossing lines, areas, replacement of
// the old areas, then trimming of the stripes. The setback parameter places just the divider nose
// points; the break lines read their own setting.
void kStrt::RecalcIntersections(const std::vector<kStrt*>& group, const std::vector<kCrbRet*>& curbReturns,
                                const DgmScale* scale, const StreetOptions& options, int32_t setback)
{
    // 1. The first divider tells the stripes on its two sides its kind.
    for (kSCDiv* d : components.OfKind<kSCDiv>()) {
        kSCStrp* before = components.Before<kSCStrp>(d);
        kSCStrp* after = components.After<kSCStrp>(d);
        if (before && after)
            before->adjoiningDividerKind = after->adjoiningDividerKind = d->dividerKind;
        break;
    }
    std::vector<kSCInt*> oldAreas = components.OfKind<kSCInt>();
    const std::vector<kSCStrp*> stripes = components.OfKind<kSCStrp>();
    // With fewer than two stripes there are no two borders to span, so existing areas and break
    // lines stay as they were.
    if (stripes.size() < 2)
        return;
    kSCStrp& first = *stripes.front();
    kSCStrp& last = *stripes.back();
    std::vector<kCrbRet*> list1, list2;
    CollectCurbReturnsByBorder(curbReturns, &first, list1, list2);
    std::vector<std::unique_ptr<kBrkLn>> lines;
    BuildBreakLines(scale, first, last, list1, list2, lines);
    // Both DropCrossingBreakLines and the area loop below rely on this order along the axis.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a->axisPosition < b->axisPosition; });
    breakLines.clear();
    const bool debugLines = StreetOptionIsTrue(options, L"intersectionDebug");
    // Debug copies are taken before crossing lines are dropped, so they show the rejected ones
    // too.
    if (debugLines)
        for (const auto& l : lines)
            breakLines.push_back(std::make_shared<kBrkLn>(*l));
    DropCrossingBreakLines(lines);
    // The rendering library traces intersection surfaces along the kept lines.
    if (!debugLines && ModelBuild::IsRenderingLibrary())
        for (const auto& l : lines)
            breakLines.push_back(std::make_shared<kBrkLn>(*l));

    // Areas between the break lines.
    std::vector<std::unique_ptr<kSCInt>> areas;
    auto newArea = [&](uint8_t kind, const olLn& startEdge, const olLn& endEdge, uint32_t s1, uint32_t s2,
                       uint32_t e1, uint32_t e2) {
        auto a = std::make_unique<kSCInt>();
        a->areaKind = kind;
        a->startEdge = startEdge;
        a->endEdge = endEdge;
        a->startIds[0] = s1, a->startIds[1] = s2, a->endIds[0] = e1, a->endIds[1] = e2;
        a->suppressStripes = 1;
        areas.push_back(std::move(a));
    };
    // The caps run from the first stripe to the last, the same direction as p1 to p2, and close
    // areas that reach the street's start or end.
    const olLn startCapLine(first.mainOutline.GetStartPoint(), last.mainOutline.GetStartPoint());
    const olLn endCapLine(first.mainOutline.GetEndPoint(), last.mainOutline.GetEndPoint());
    for (size_t i = 0; i < lines.size(); ++i) {
        const kBrkLn& l = *lines[i];
        // A forward-opening first line means the street begins inside an intersection. Single
        // lines of kind 3 are too weak to bound an area on their own against a cap.
        if (i == 0 && l.opensForward && l.kind <= 2) {
            newArea(1, startCapLine, olLn(l.p1, l.p2), 0, 0, l.id1, l.id2);
        } else if (i + 1 == lines.size()) {
            if (!l.opensForward && l.kind <= 2)
                newArea(2, olLn(l.p1, l.p2), endCapLine, l.id1, l.id2, 0, 0);
        } else if (!l.opensForward) {
            size_t r = i + 1;
            while (r < lines.size() && !lines[r]->opensForward)
                ++r;
            if (r < lines.size()) {
                while (r + 1 < lines.size() && lines[r + 1]->opensForward)
                    ++r;
                newArea(3, olLn(l.p1, l.p2), olLn(lines[r]->p1, lines[r]->p2), l.id1, l.id2, lines[r]->id1,
                        lines[r]->id2);
                // Continues after the closing line, so the lines swallowed by this area cannot
                // start another one.
                i = r;
            }
        }
    }
    lines.clear();
    // From here the street owns the areas, and the trimming reads them back from the components
    // with their final suppressStripes values.
    ReplaceIntersectionAreas(group, curbReturns, oldAreas, areas, options);

    // Inner stripes hidden inside the areas that suppress them.
    TrimInnerStripes(stripes, components.OfKind<kSCInt>(), first, last, double(setback),
                     StreetLengthSetting(scale, L"BreakLineSetback", L"4 ft", 6096),
                     ModelBuild::IsRenderingLibrary() ? OneFootInWorldUnits(scale) : 0.0);
}
