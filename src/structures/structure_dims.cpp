// scStructure: the dimension lines along both faces of every wall and from free wall
// ends, and what their text placement reads of the structure.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "shapes/cmd.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/style.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"
#include "structures/line_network.h"
#include "structures/structure.h"

namespace {

// A point on a wall's face line where one dimension line ends and the next begins. key is the id
// of the wall or element that causes the cut, along is the distance from the start of the face
// line and sets the order, and wall tells a wall's cut from an element's.
struct DimSplit {
    SPoint at;
    int32_t key = 0;
    double along = 0.0;
    bool wall = false;
};

// The fallback is static so that the returned reference stays valid after the call, which lets
// lines be built without a drawing context.
const DgmScale& DimScaleOf(SDC* dc)
{
    static const DgmScale fallback;
    return dc ? dc->GetScale() : fallback;
}

// The unsigned angle between two directions in radians, 0..pi.
double DimAngleBetween(const SPoint& a0, const SPoint& a1, const SPoint& b0, const SPoint& b1)
{
    // Widening to double before subtracting keeps far-apart int32 coordinates from overflowing.
    const double ux = double(a1.x) - a0.x, uy = double(a1.y) - a0.y;
    const double vx = double(b1.x) - b0.x, vy = double(b1.y) - b0.y;
    // A zero-length direction has no angle and counts as 0, so the near-right-angle test in
    // AddEndGapDimLines turns down a gap whose two ends coincide.
    if ((ux == 0 && uy == 0) || (vx == 0 && vy == 0))
        return 0.0;
    // atan2 of the cross and dot products gives a signed angle, and fabs drops the turning side:
    // (1,0) against (0,-1) gives -pi/2, returned as pi/2.
    return std::fabs(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy));
}

bool DimWithinWall(const seWall& w, const SPoint& p)
{
    return w.planLine.DistanceTo(p) <= double(w.GetWidth() / 2);
}

} // namespace

// Zero padding makes text order match number order for non-negative ids of up to eight digits, so
// 42 becomes 00000042 and sorts before 00000107. GetWallDimLines compares stored properties with
// this same text, so both sides must keep one format.
std::wstring DimIdText(int32_t id)
{
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%08d", id);
    return buf;
}

namespace {

// Builds one line with the id of the wall it belongs to and the ids found at its two ends. The end
// ids are put in text order, so the same pair measured from either side gives the same properties
// and group key.
std::unique_ptr<kStructDimLine> DimMakeLine(const SPoint& p, const SPoint& q, int32_t own, int32_t k1, int32_t k2,
                                            const DgmScale& scale)
{
    auto l = std::make_unique<kStructDimLine>(olLn(p, q));
    std::wstring a = DimIdText(k1), b = DimIdText(k2);
    if (b < a)
        std::swap(a, b);
    l->SetProperty(kStructDimLine::kWallId, DimIdText(own));
    l->SetProperty(kStructDimLine::kWallIdInt1, a);
    l->SetProperty(kStructDimLine::kWallIdInt2, b);
    // The group key joins both ids and the formatted length: ids 7 and 3 give "00000003 00000007 "
    // followed by the length. Lines that share it count as repeats, and ShowDimTexts draws only
    // the first of them.
    const int32_t len = RoundHalfAwayFromZero(SPoint::Distance(p, q));
    l->GroupKey = a + L" " + b + L" " + scale.FormatLu(len);
    return l;
}

} // namespace

// Collects the cuts that other walls, and on request the wall's own elements, make in one face
// line, sorted from its start, then emits a line for each section between neighbouring cuts. All
// tests run on the face itself; a section is moved out by the offset only once it is accepted.
void scStructure::AddFaceDimLines(const seWall& wall, const std::vector<seWall*>& walls, bool faceN, bool withElements,
                                  double offset, std::vector<std::unique_ptr<kStructDimLine>>& out, SDC* dc) const
{
    olLn left, right;
    wall.GetSideLines(left, right);
    olLn L = faceN ? left : right;
    const double signedOffset = faceN ? offset : -offset;
    // The offset becomes a fixed shift V, taken from the plan line's start point, so all sections
    // of this face move by the same amount. The sign of the offset selects the side that belongs
    // to the chosen face.
    const SPoint moved = wall.planLine.OffsetPerpendicular(wall.planLine.PtStart, signedOffset);
    const int32_t V[2] = {int32_t(int64_t(moved.x) - wall.planLine.PtStart.x),
                          int32_t(int64_t(moved.y) - wall.planLine.PtStart.y)};
    // Extensions need a direction, so a wall or face of zero length is left as it is.
    if (!(wall.planLine.PtStart == wall.planLine.PtStop) && !(L.PtStart == L.PtStop)) {
        // Both ends move relative to the untouched copy, so the second move does not depend on
        // where the first one put the start point.
        const olLn orig = L;
        const std::wstring es = wall.GetProperty(faceN ? seWall::ExtStartN : seWall::ExtStartO);
        const std::wstring ee = wall.GetProperty(faceN ? seWall::ExtStopN : seWall::ExtStopO);
        if (!es.empty())
            L.PtStart.MoveToward(orig.PtStop, -NetExtensionValue(es));
        if (!ee.empty())
            L.PtStop.MoveToward(orig.PtStart, -NetExtensionValue(ee));
    }
    const int32_t own = wall.GetId();
    std::vector<DimSplit> splits;
    // Inserts before the first cut that lies farther along, which keeps the list sorted and leaves
    // cuts at equal distance in the order they were added.
    auto addSplit = [&](const SPoint& p, int32_t key, bool isWall) {
        DimSplit s{p, key, SPoint::Distance(L.PtStart, p), isWall};
        auto at = std::find_if(splits.begin(), splits.end(), [&](const DimSplit& o) { return o.along > s.along; });
        splits.insert(at, s);
    };
    const WorldRect lb = L.GetBoundRect();
    for (const seWall* k : walls) {
        if (k == &wall)
            continue;
        // Only walls whose faces can reach the face line.
        const WorldRect kb = k->planLine.GetBoundRect();
        // Half the width plus one widens the other wall's box so that its faces are covered, not
        // just its axis. The sums use int64 so that coordinates near the int32 limits cannot wrap.
        const int64_t g = k->GetHalfWidth() + 1;
        if (int64_t(kb.left) - g > lb.right || int64_t(kb.right) + g < lb.left || int64_t(kb.bottom) - g > lb.top ||
            int64_t(kb.top) + g < lb.bottom)
            continue;
        olLn kl, kr;
        k->GetSideLines(kl, kr);
        SPoint x;
        // Each face of the crossing wall can cut separately, so a wall passing right through
        // leaves two cuts with the same key, and the section between them is the wall's own
        // thickness.
        if (SegmentIntersection(L, kl, x))
            addSplit(x, k->GetId(), true);
        if (SegmentIntersection(L, kr, x))
            addSplit(x, k->GetId(), true);
    }
    if (withElements) {
        const double planLength = wall.planLine.GetLength();
        for (seWallElement* e : CollectElementsOf(own)) {
            // position is a fraction of the plan length and marks the element's middle. With
            // length 4000, position 0.25 and size 900, d is 1000 and the edges lie at 550 and
            // 1450.
            const double d = planLength * e->position, h = e->size / 2;
            double nearEdge = d - h, farEdge = d + h;
            // For a pocket door with an active part of 1 or 2, only the half on one side of the
            // middle is measured: in the same example 550 to 1000 for part 1, or 1000 to 1450 for
            // part 2.
            if (auto* pocket = dynamic_cast<sePocketDoor*>(e)) {
                if (pocket->activePart == 1)
                    farEdge = d;
                else if (pocket->activePart == 2)
                    nearEdge = d;
            }
            addSplit(L.GetPointAtDistance(nearEdge), e->GetId(), false);
            addSplit(L.GetPointAtDistance(farEdge), e->GetId(), false);
        }
    }
    // Closes the list at the end of the face so that the last section is measured too. With no
    // cuts at all, this alone yields one line over the whole face, with the wall's own id at both
    // ends.
    if (splits.empty() || !(splits.back().at == L.PtStop))
        splits.push_back(DimSplit{L.PtStop, own, L.GetLength(), true});
    const DgmScale& scale = DimScaleOf(dc);
    // Returns null for an element's id, so the end checks below apply to walls only.
    auto wallOf = [&](int32_t key) -> const seWall* {
        for (const seWall* w : walls)
            if (w->GetId() == key)
                return w;
        return nullptr;
    };
    const int32_t lw = LineWeight();
    SPoint P = L.PtStart;
    int32_t kp = own;
    for (size_t i = 0; i < splits.size(); ++i) {
        const SPoint Q = splits[i].at;
        const int32_t kq = splits[i].key;
        bool skip = P == Q;
        // Equal keys at both ends mean the section spans a single wall or element. It is dropped
        // if another wall covers both its midpoint and its third point; the wall being measured
        // does not count, so an opening in it keeps its width. A face without cuts has its own id
        // at both ends and is exempt.
        if (!skip && kp == kq && kp != own) {
            // Each coordinate is halved before adding so that the sum cannot overflow.
            const SPoint mid((P.x / 2 + Q.x / 2), (P.y / 2 + Q.y / 2));
            const SPoint third(RoundHalfTowardZero(P.x + (double(Q.x) - P.x) / 3),
                               RoundHalfTowardZero(P.y + (double(Q.y) - P.y) / 3));
            for (const seWall* w : walls)
                if (w != &wall && w->planLine.DistanceTo(mid) <= w->GetWidth() / 2.0 &&
                    w->planLine.DistanceTo(third) <= w->GetWidth() / 2.0)
                    skip = true;
        }
        // At a corner, the face may start or end inside the wall that makes the neighbouring cut.
        // That first or last stub lies within the other wall's body and is not measured. A list
        // with a single cut skips this check, so an undivided face is kept.
        if (!skip && splits.size() > 1) {
            if (i == 0 && splits[i].wall)
                if (const seWall* w = wallOf(kq); w && w != &wall && DimWithinWall(*w, P))
                    skip = true;
            if (i + 1 == splits.size())
                if (const seWall* w = wallOf(kp); w && w != &wall && DimWithinWall(*w, Q))
                    skip = true;
        }
        // A section shorter than the line weight is dropped.
        if (!skip && SPoint::Distance(P, Q) < lw)
            skip = true;
        if (!skip) {
            auto line = DimMakeLine(P, Q, own, kp, kq, scale);
            line->Outline.Offset(V);
            // Checks whether a further step by the signed offset would lead back towards the wall.
            // If so, the end points are swapped, so that this perpendicular side of the line faces
            // away from the wall.
            const SPoint M = line->Outline.GetMidPoint();
            const SPoint N = wall.planLine.GetNearestPoint(M);
            const SPoint Mp = line->Outline.OffsetPerpendicular(M, signedOffset);
            if (SPoint::Distance(Mp, N) < SPoint::Distance(M, N))
                line->SetOutline(olLn(line->Outline.GetEndPoint(), line->Outline.GetStartPoint()));
            out.push_back(std::move(line));
        }
        // The start moves on even after a skipped section; otherwise the next line would also
        // cover the part just dropped.
        P = Q;
        kp = kq;
    }
}

// Measures from a wall end to the nearest walls around it, giving at most three lines. Candidates
// are tried by rising distance, and one that fails a test gives way to the next.
void scStructure::AddEndGapDimLines(const seWall& wall, const std::vector<seWall*>& walls, bool atStart, double offset,
                                    std::vector<std::unique_ptr<kStructDimLine>>& out, SDC* dc) const
{
    const SPoint E = atStart ? wall.planLine.PtStart : wall.planLine.PtStop;
    const SPoint other = atStart ? wall.planLine.PtStop : wall.planLine.PtStart;
    olLn faceN, faceO;
    wall.GetSideLines(faceN, faceO);
    const SPoint A = atStart ? faceN.PtStart : faceN.PtStop;
    const SPoint B = atStart ? faceO.PtStart : faceO.PtStop;
    std::vector<std::pair<double, const seWall*>> others;
    for (const seWall* k : walls) {
        if (k == &wall)
            continue;
        const double d = k->planLine.DistanceTo(E);
        // An end inside another wall's body is not free. The return comes before any line is made,
        // so nothing has been added to out.
        if (d < k->GetHalfWidth())
            return;
        others.push_back({d, k});
    }
    std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const int32_t lw = LineWeight();
    const DgmScale& scale = DimScaleOf(dc);
    int made = 0;
    for (const auto& [dist, W] : others) {
        if (made >= 3)
            break;
        const SPoint N = W->planLine.GetNearestPoint(E);
        // Whole degrees between the direction from the other wall to this end and the direction
        // along this wall. With the end at (0,0), the wall running to (1000,0) and the nearest
        // point at (-500,0), both point the same way and a is 0: the gap continues the wall's
        // axis.
        int a = RoundHalfAwayFromZero(DimAngleBetween(N, E, E, other) / 0.017453293);
        if (a == 360)
            a = 0;
        // Off the axis, the gap starts at whichever end corner is nearer to the other wall;
        // straight ahead, it starts at the N face corner.
        const SPoint S = a > 1 ? (W->planLine.DistanceTo(A) <= W->planLine.DistanceTo(B) ? A : B) : A;
        olLn wl, wr;
        W->GetSideLines(wl, wr);
        const SPoint T1 = wl.GetNearestPoint(S), T2 = wr.GetNearestPoint(S);
        const bool firstNearer = SPoint::Distance(S, T1) <= SPoint::Distance(S, T2);
        const SPoint T = firstNearer ? T1 : T2;
        const olLn& face = firstNearer ? wl : wr;
        const double toFace = DimAngleBetween(T, S, face.PtStart, face.PtStop);
        // The limits are 89 and 91 degrees, so only a gap that meets the other wall's face
        // squarely is measured.
        if (toFace < 1.5533430342749535 || toFace > 1.5882496193148399)
            continue;
        // Straight ahead, this order makes the line run from the wall's start towards its stop at
        // either end, so the perpendicular offset below falls on the same side for both.
        olLn line = atStart ? olLn(T, S) : olLn(S, T);
        if (a > 1) {
            // Below 15 degrees, a gap that is not straight ahead runs almost along the wall itself
            // and is passed over.
            if (DimAngleBetween(T, S, S, other) < 0.2617993877991494)
                continue;
        } else {
            line = olLn(line.OffsetPerpendicular(line.PtStart, offset), line.OffsetPerpendicular(line.PtStop, offset));
        }
        bool crossed = false;
        for (const seWall* k : walls) {
            SPoint x;
            // The measured wall and the target are left out because the line touches them by
            // design; any other wall's axis in between means the target is not directly reachable.
            if (k != W && k != &wall && SegmentIntersection(line, k->planLine, x))
                crossed = true;
        }
        // Compares squares in double, which saves a root and keeps lw * lw from overflowing.
        if (crossed || !(SPoint::DistanceSquared(line.PtStart, line.PtStop) > double(lw) * lw))
            continue;
        out.push_back(DimMakeLine(line.PtStart, line.PtStop, wall.GetId(), wall.GetId(), W->GetId(), scale));
        ++made;
    }
}

// Lines are measured in unrotated plan coordinates and turned here as the last geometric step.
// Callers must do this before placing text, since the text has to fit the drawn position.
void scStructure::RotateDimLinesToDrawn(std::vector<std::unique_ptr<kStructDimLine>>& lines,
                                        const WorldRect& planUnion) const
{
    if (Rotation == 0)
        return;
    for (auto& l : lines) {
        const olLn o(kLineNetwork::RotateFarPivot(l->Outline.GetStartPoint(), planUnion, Rotation),
                     kLineNetwork::RotateFarPivot(l->Outline.GetEndPoint(), planUnion, Rotation));
        l->SetOutline(o);
    }
}

// Rebuilds the whole set: measure every wall, rotate, order by group, then place texts one after
// another. The order of these steps matters, because each text is placed with regard to the lines
// handled before it.
void scStructure::BuildDimLines(SDC* dc, double offset, bool forPrint)
{
    const double s = dc && dc->GetWorldPerPixel() > 0 ? dc->GetWorldPerPixel() : 1.0;
    // Zero asks for the default of 12 pixels in world units: at 5 units per pixel that is 60.
    if (offset == 0)
        offset = 12 * s;
    FreeDimLines();
    DimLinesScale = s;
    const std::vector<seWall*> walls = CollectWalls();
    for (const seWall* w : walls) {
        AddFaceDimLines(*w, walls, true, false, offset, DimLines, dc);
        AddFaceDimLines(*w, walls, false, false, offset, DimLines, dc);
        if (!(w->junctionFlags & seWall::JctAtStart))
            AddEndGapDimLines(*w, walls, true, offset, DimLines, dc);
        if (!(w->junctionFlags & seWall::JctAtStop))
            AddEndGapDimLines(*w, walls, false, offset, DimLines, dc);
    }
    const WorldRect u = PlanBounds();
    // Twice the sum of plan width and height, so 14000 for a plan of 4000 by 3000. It is taken
    // from the unrotated plan bounds.
    const double reach = 2.0 * ((double(u.right) - u.left) + (double(u.top) - u.bottom));
    RotateDimLinesToDrawn(DimLines, u);
    if (DimLines.size() > 2) {
        std::map<std::wstring, int> count;
        for (const auto& l : DimLines)
            if (!l->GroupKey.empty())
                ++count[l->GroupKey];
        // Lines whose group key is unique or empty move to the front, keeping their order, and so
        // get their text placed before repeated ones. The flag pass below uses the same condition.
        std::stable_partition(DimLines.begin(), DimLines.end(), [&](const std::unique_ptr<kStructDimLine>& l) {
            return l->GroupKey.empty() || count[l->GroupKey] == 1;
        });
        for (auto& l : DimLines)
            if (l->GroupKey.empty() || count[l->GroupKey] == 1)
                l->FlagWord |= kStructDimLine::kOwnGroupBit;
    }
    LOGFONTW font{};
    if (dc && forPrint)
        dc->GetLogFont(font);
    std::vector<kStructDimLine*> placed;
    for (auto& l : DimLines) {
        if (dc && forPrint && !l->GetTextElement())
            l->GetStyle().InsertAfter(std::make_unique<ksText>(font, 1, 1));
        if (dc) {
            if (forPrint)
                l->PlaceTextAligned(*dc);
            else
                l->PlaceTextLevel(*dc);
        } else {
            // Without a drawing context no text can be placed, so only the length is written,
            // using the fallback scale.
            l->DimensionText = DimScaleOf(nullptr).FormatLu(RoundHalfAwayFromZero(l->Outline.GetLength()));
        }
        l->UpdateOutsideFlag(*this, reach);
        // The result is not used to drop lines here: every line stays in DimLines and joins
        // placed, whether or not its text found room.
        if (dc && l->OutsideFlag) {
            if (forPrint)
                l->RecalcFromStructureAligned(placed, *this);
            else
                l->RecalcFromStructure(placed, *this);
        }
        placed.push_back(l.get());
    }
}

// Returns the lines of other walls that end at this wall, then the wall's own, as requested. The
// pointers still belong to DimLines and must not be used after the set is rebuilt. With a drawing
// context, a line is returned only if its text can be placed; without one, all matches are.
std::vector<kStructDimLine*> scStructure::GetWallDimLines(const seWall& wall, bool touching, bool own, SDC* dc)
{
    // The set is built on first use and then reused, so the offset and scale of that first call
    // persist until the next rebuild.
    if (DimLines.empty())
        BuildDimLines(dc, 0, false);
    const std::wstring key = DimIdText(wall.GetId());
    std::vector<kStructDimLine*> all, out;
    for (auto& l : DimLines)
        all.push_back(l.get());
    auto pass = [&](kStructDimLine* l) {
        if (!dc || l->RecalcFromStructure(all, *this))
            out.push_back(l);
    };
    if (touching)
        for (auto& l : DimLines)
            if (l->GetProperty(kStructDimLine::kWallId) != key &&
                (l->GetProperty(kStructDimLine::kWallIdInt1) == key || l->GetProperty(kStructDimLine::kWallIdInt2) == key))
                pass(l.get());
    if (own)
        for (auto& l : DimLines)
            if (l->GetProperty(kStructDimLine::kWallId) == key)
                pass(l.get());
    return out;
}

// Measures the face of the element's wall that looks towards the middle of the plan, with the
// wall's elements as cuts. The lines are new and belong to the caller; the result is empty if
// lineId does not lead to a wall.
std::vector<std::unique_ptr<kStructDimLine>> scStructure::GetElementDimLines(const seWallElement& element,
                                                                              double offset, SDC* dc) const
{
    std::vector<std::unique_ptr<kStructDimLine>> out;
    kShape* s = nullptr;
    if (!Walls.Lookup(int32_t(element.lineId), s) || !s->IsKindOf(RUNTIME_CLASS(seWall)))
        return out;
    const auto* wall = static_cast<const seWall*>(s);
    const SPoint M = wall->planLine.GetMidPoint();
    const SPoint Mp = wall->planLine.OffsetPerpendicular(M, offset), Mm = wall->planLine.OffsetPerpendicular(M, -offset);
    const WorldRect pb = PlanBounds();
    const SPoint c(int32_t(pb.left + (int64_t(pb.right) - pb.left) / 2), int32_t(pb.bottom + (int64_t(pb.top) - pb.bottom) / 2));
    // Steps off the wall's midpoint to both sides and takes the side that comes closer to the
    // centre of the plan bounds.
    const bool faceN = SPoint::Distance(Mp, c) < SPoint::Distance(Mm, c);
    AddFaceDimLines(*wall, CollectWalls(), faceN, true, offset, out, dc);
    RotateDimLinesToDrawn(out, pb);
    if (!dc)
        return out;
    // Measure last to first; a line whose text finds no free place goes.
    std::vector<kStructDimLine*> all;
    for (auto& l : out)
        all.push_back(l.get());
    std::vector<std::unique_ptr<kStructDimLine>> kept;
    // The test compares before it decrements, so the unsigned index runs from size - 1 down to 0
    // without wrapping. Rejected lines stay owned by out until the return, which keeps the
    // pointers in all valid throughout.
    for (size_t i = out.size(); i-- > 0;) {
        out[i]->PlaceTextLevel(*dc);
        if (out[i]->RecalcFromStructure(all, *this))
            kept.push_back(std::move(out[i]));
    }
    // out keeps its size after its entries are moved from, so equal sizes mean nothing was
    // dropped. Face order is restored only then; otherwise the kept lines stay in last-to-first
    // order.
    if (kept.size() == out.size())
        std::reverse(kept.begin(), kept.end());
    return kept;
}

// ---- what the text placement reads ----------------------------------------------------

std::vector<olLn> scStructure::WallAxes() const
{
    // The wall lines are the drawn lines of the walls in wall order (kept by Recalc).
    std::vector<olLn> out;
    out.reserve(WallLines.size());
    for (const auto& l : WallLines)
        out.push_back(*l);
    return out;
}

std::vector<kDimStructure::DoorSwing> scStructure::DoorSwings() const
{
    std::vector<DoorSwing> out;
    for (kShape* s : Walls.Shapes()) {
        auto* d = dynamic_cast<seDoor*>(s);
        // Only styles 1 and 2 have a swing to report, and French doors are left out whatever their
        // style.
        if (!d || d->IsKindOf(RUNTIME_CLASS(seFrenchDoor)) || (d->style != 1 && d->style != 2))
            continue;
        DoorSwing swing;
        swing.kind = d->style;
        SPoint hinge;
        olLn leaf = d->GetLeafLine(hinge);
        // Each style reads its own angle, in degrees. The leaf is turned about the hinge after
        // conversion to radians, so 90 becomes about 1.571, while openingDegrees keeps the
        // unconverted value.
        const int32_t a = d->style == 1 ? d->angle1 : d->angle2;
        if (a != 0)
            leaf.RotateAbout(a * 3.141592653589793 / 180, hinge);
        swing.swing = leaf;
        swing.pivot = hinge;
        swing.openingDegrees = a;
        out.push_back(swing);
    }
    return out;
}

// Without walls there is no centre to report; at is then left unchanged and must not be read.
bool scStructure::ReferencePoint(SPoint& at) const
{
    if (CollectWalls().empty())
        return false;
    at = Network().GetNetworkCentre();
    return true;
}

bool scStructure::LabelBox(SPointQuad& corners, int32_t& width) const
{
    if (!LabelShown)
        return false;
    corners = LabelCorners;
    width = LabelWidth;
    return true;
}

// Draws one text per group key, the first in list order, so a distance measured from several faces
// appears once. Lines with an empty key are always drawn.
void scStructure::ShowDimTexts(SDC& dc, const std::vector<kStructDimLine*>& lines)
{
    std::vector<std::wstring> shown;
    for (kStructDimLine* l : lines) {
        if (!l->GroupKey.empty()) {
            if (std::find(shown.begin(), shown.end(), l->GroupKey) != shown.end())
                continue;
            shown.push_back(l->GroupKey);
        }
        l->DrawDimensionText(dc);
    }
}

void scStructure::ShowPartDimTexts(kShape& part, SDC& dc)
{
    kStyle s;
    s.SetLineColorRGB(0x00FFFF, 0);
    s.SetLinePattern(0);
    kStyleSelector sel(dc, s);
    if (auto* wall = dynamic_cast<seWall*>(&part)) {
        ShowDimTexts(dc, GetWallDimLines(*wall, true, true, &dc));
        return;
    }
    if (auto* element = dynamic_cast<seWallElement*>(&part)) {
        const double wpp = dc.GetWorldPerPixel() > 0 ? dc.GetWorldPerPixel() : 1.0;
        // These lines exist only for this call; owned must outlive the drawing because lines holds
        // bare pointers into it. A wall's lines, by contrast, come from the stored set.
        std::vector<std::unique_ptr<kStructDimLine>> owned = GetElementDimLines(*element, 12 * wpp, &dc);
        std::vector<kStructDimLine*> lines;
        for (auto& l : owned)
            lines.push_back(l.get());
        ShowDimTexts(dc, lines);
    }
}

// Recomputes the lines with the same 12-pixel offset that ShowPartDimTexts uses, so the
// invalidated areas match what it draws. Changing one offset means changing the other.
void scStructure::InvalidateElementDims(const seWallElement& element, kToolContext& context) const
{
    if (!context.dc)
        return;
    const double wpp = context.dc->GetWorldPerPixel() > 0 ? context.dc->GetWorldPerPixel() : 1.0;
    for (auto& l : GetElementDimLines(element, 12 * wpp, context.dc))
        InvalidateShapeArea(context, l.get());
}

bool scStructure::PlaceLabel(SDC& dc, WorldRect& box, double& angle) const
{
    return PlaceNetworkLabel(*this, Bounds, dc, box, angle);
}
