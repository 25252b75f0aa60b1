// scStructure: archive, construction, copying, recalculation, transforms, drawing,
// hit tests, handles and drags; scStruct.
#include "structures/structure.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/res_string.h"
#include "figures/figure_ui.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"
#include "structures/net_container.h"

// Keeps a network of walls, with the doors and other elements that stand in them, as one shape
// that can be turned, drawn, measured and dragged. Walls carry a plan line in unturned coordinates
// and a drawn line; Rotation links the two, and Recalc rebuilds the drawn lines, Bounds and the
// cached copies from the plan after a change. Cached measures, the rotation handle and the label
// corners are dropped or refreshed as drawing needs them. The first selected member is the active
// part, and most mouse and selection work goes to it when there is one. Part drags replay from a
// snapshot at each step, while whole-structure drags preview on Bounds and end in an undoable
// command.
IMPLEMENT_SERIAL(scStructure, kShape, 1)
IMPLEMENT_SERIAL(scStruct, kShape, 1)

namespace {

constexpr double kStructTwoPi = 6.28318531;
constexpr double kStructPi = 3.141592653589793;
constexpr uint32_t kStructDragMove = 1, kStructDragRotate = 14;

SPoint StructRectCentre(const WorldRect& b)
{
    // The differences are taken in 64 bits, so a rectangle across most of the coordinate range
    // does not overflow. Left 150 and right 210 give 150 + 60 / 2 = 180; an odd width rounds
    // towards the left, an odd height towards the bottom.
    return SPoint(int32_t(b.left + (int64_t(b.right) - b.left) / 2), int32_t(b.bottom + (int64_t(b.top) - b.bottom) / 2));
}

double StructTrackerAngle(const ksDragTracker& t)
{
    // Scratch is raw storage, so the double is copied out bytewise rather than read through a cast
    // pointer. The slot has two uses: the handle's starting angle in a rotation drag, and the grab
    // offset in an element's slide.
    double a;
    std::memcpy(&a, &t.Scratch[0], sizeof a);
    return a;
}

void StructSetTrackerAngle(ksDragTracker& t, double a)
{
    std::memcpy(&t.Scratch[0], &a, sizeof a);
}

// A rotation that rounds to a quarter turn becomes that quarter turn exactly.
double StructSnapQuarter(double r)
{
    // The comparison is in whole degrees: 89.6 rounds to 90 and becomes exactly a quarter turn,
    // 89.4 rounds to 89 and is returned untouched. Negative angles match no case but zero, so the
    // caller normalizes first.
    const int d = RoundHalfAwayFromZero(r * 180.0 / kStructPi);
    switch (d) {
    case 0:
    case 360:
        return 0.0;
    case 90:
        return kStructPi / 2;
    case 180:
        return kStructPi;
    case 270:
        return 3 * kStructPi / 2;
    default:
        return r;
    }
}

} // namespace

// ---- the network collection -----------------------------------------------------------

void scShapeColl::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    // A network is always loaded whole (files, copies, undo snapshots): its highest id
    // is the stored one, so a restored snapshot stores back as it was taken.
    if (ar.IsLoading())
        m_maxId = 0;
    // The class check below has to follow this call, because the members exist only once the base
    // has read them.
    kShapeManager::Serialize(ar);
    if (ar.IsStoring())
        return;
    // Untrusted: a member outside the family fails the load.
    for (kShape* s : Shapes())
        if (!s->IsKindOf(RUNTIME_CLASS(seWall)) && !s->IsKindOf(RUNTIME_CLASS(seWallElement)))
            throw ArchiveException(ArchiveException::badClass, "wall network member of another class");
}

// ---- construction -----------------------------------------------------------------------

scStructure::scStructure() : Bounds(SPoint(0, 0), 0, 0, 0.0) {}

scStructure::scStructure(std::vector<kShape*>& walls) : scStructure()
{
    // An empty list leaves the structure as the default constructor made it, without a
    // recalculation.
    if (walls.empty())
        return;
    for (kShape* s : walls)
        Walls.AddTail(s);
    // The shapes now belong to the collection, so the caller's list is emptied to leave it no
    // second set of pointers.
    walls.clear();
    walls.shrink_to_fit();
    Recalc();
}

scStructure::~scStructure()
{
    RotateHandlePt.reset();
    DimLines.clear();
    WallLines.clear();
}

std::vector<seWall*> scStructure::CollectWalls() const
{
    // The pointers are borrowed and come in collection order. Recalc pairs them by index with
    // WallLines, and Transform with its own list, so that order must hold between the calls.
    std::vector<seWall*> out;
    for (kShape* s : Walls.Shapes())
        if (s->IsKindOf(RUNTIME_CLASS(seWall)))
            out.push_back(static_cast<seWall*>(s));
    return out;
}

std::vector<seWallElement*> scStructure::CollectElementsOf(int32_t wallId) const
{
    // An element is tied to its wall only by lineId, which holds the wall's id in the collection.
    // Whoever gives a wall a new id must rewrite lineId in its elements too, as CopyFrom does.
    std::vector<seWallElement*> out;
    for (kShape* s : Walls.Shapes())
        if (s->IsKindOf(RUNTIME_CLASS(seWallElement)) && static_cast<seWallElement*>(s)->lineId == uint32_t(wallId))
            out.push_back(static_cast<seWallElement*>(s));
    return out;
}

bool scStructure::GetActivePart(kShape*& part) const
{
    // The part is null whenever the answer is false. A selected id that no longer resolves counts
    // as no active part, so callers then treat the structure as a whole.
    part = nullptr;
    if (Walls.Selection().empty())
        return false;
    kShape* s = nullptr;
    if (!Walls.Lookup(Walls.Selection().front(), s))
        return false;
    part = s;
    return true;
}

void scStructure::CopyFrom(const scStructure& o)
{
    // The source must be another structure, because the members here are deleted before the
    // source's are read.
    CopyAttributesFrom(o);
    Walls.DeleteAll();
    kToolContext none;
    Walls.DeselectAll(none);
    for (seWall* w : o.CollectWalls()) {
        kShape* copy = w->Clone();
        // The copy gets its id from this collection, so the elements are relinked to it: if wall 7
        // is added here as 1, its doors change lineId from 7 to 1. Elements whose lineId matches
        // no wall in the source are not copied.
        const int32_t id = Walls.AddTail(copy);
        for (seWallElement* e : o.CollectElementsOf(w->GetId())) {
            auto* ec = static_cast<seWallElement*>(e->Clone());
            ec->lineId = uint32_t(id);
            Walls.AddTail(ec);
        }
    }
    Rotation = o.Rotation;
    DrawnExtent = o.DrawnExtent;
    DimPrintFlags = o.DimPrintFlags;
    RotateHandlePt.reset();
    Recalc();
}

kShape* scStructure::Clone() const
{
    // The new structure has no WallLines yet, so the recalculation in CopyFrom does not take the
    // copied walls for an edit and shift them. The caller owns the result.
    auto* s = new scStructure();
    s->CopyFrom(*this);
    s->CopyAttributesFrom(*this);
    s->DrawnExtent = DrawnExtent;
    s->Recalc();
    return s;
}

kShape* scStructure::FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end)
{
    // The index is the level reached and end is exclusive. With path {5, 3}, index 1 and end 2,
    // member 3 is looked up and then asked with index 2, where the path ends. An unknown id or a
    // path that is too short gives null.
    if (index == end)
        return this;
    if (index >= path.size())
        return nullptr;
    kShape* s = nullptr;
    if (!Walls.Lookup(int32_t(path[index]), s))
        return nullptr;
    return s->FindByPath(path, index + 1, end);
}

bool scStructure::CollectIds(std::vector<uint32_t>& ids) const
{
    // Builds the path that FindByPath follows, outermost id first: structure 5 with member 3
    // active gives 5, then whatever the member adds.
    ids.push_back(uint32_t(GetId()));
    kShape* part = nullptr;
    if (GetActivePart(part))
        part->CollectIds(ids);
    return true;
}

// ---- archive ---------------------------------------------------------------------------

void scStructure::ClearDerived()
{
    // Loading calls this before Recalc for a reason: WallLines left from the earlier state could
    // differ in count from the loaded walls, and Recalc would then shift a rotated network as if
    // walls had just been added or removed.
    RotateHandlePt.reset();
    FreeDimLines();
    FreeWallLines();
}

void scStructure::Serialize(CArchive& ar)
{
    SerializeByte(ar, kSchema);
    kShape::Serialize(ar);
    Walls.Serialize(ar);
    if (ar.IsStoring()) {
        ar << Rotation << DimPrintFlags;
        return;
    }
    ar >> Rotation >> DimPrintFlags;
    // A NaN or infinite angle would spread into every turned coordinate, so it is replaced by no
    // rotation before Recalc uses it.
    if (!std::isfinite(Rotation))
        Rotation = 0.0;
    // Only the exterior and interior bits are kept; a stored 6 becomes 2.
    DimPrintFlags &= 3;
    ClearDerived();
    Recalc();
}

void scStructure::SerializeBody(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << uint32_t(Walls.GetCount());
        for (kShape* s : Walls.Shapes())
            s->SerializeBody(ar);
        ar << Rotation << DimPrintFlags;
        return;
    }
    (void)ar.ReadValue<uint32_t>();
    // The members already in the collection read their own bodies in turn; none is created or
    // removed here. The data must therefore come from the same members in the same order, and the
    // count ahead of them is only read past.
    for (kShape* s : Walls.Shapes())
        s->SerializeBody(ar);
    ar >> Rotation >> DimPrintFlags;
    if (!std::isfinite(Rotation))
        Rotation = 0.0;
    DimPrintFlags &= 3;
    ClearDerived();
    Recalc();
}

void scStruct::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    kShape::Serialize(ar);
    Walls.Serialize(ar);
    if (ar.IsStoring()) {
        ar << Rotation << DimPrintFlags;
        return;
    }
    // Nothing is rebuilt after loading here, unlike in scStructure: the values are taken as
    // stored, apart from an angle that is not finite.
    ar >> Rotation >> DimPrintFlags;
    if (!std::isfinite(Rotation))
        Rotation = 0.0;
}

void scStruct::SerializeBody(CArchive& ar)
{
    // The body holds the angle and the print flags alone; the walls travel only in Serialize.
    if (ar.IsStoring()) {
        ar << Rotation << DimPrintFlags;
        return;
    }
    ar >> Rotation >> DimPrintFlags;
    if (!std::isfinite(Rotation))
        Rotation = 0.0;
}

// ---- recalculation -----------------------------------------------------------------------

SPoint scStructure::ToPlanPoint(const SPoint& p) const
{
    // Without rotation the point passes through unchanged, which also spares it the rounding of a
    // turn there and back.
    if (Rotation == 0)
        return p;
    const WorldRect b = PlanBounds();
    const SPoint C = StructRectCentre(b);
    const int64_t w = int64_t(b.right) - b.left, h = int64_t(b.top) - b.bottom;
    // The pivot lies far to the left of the plan. For a plan of 0..200 by 0..100 the centre is
    // (100, 50) and the pivot (100 - 4 * 300, 50) = (-1100, 50). The sum stops at the edge of the
    // coordinate range instead of wrapping.
    const SPoint F(SaturatingAdd(C.x, -4 * (w + h)), C.y);
    SPoint Cp = C;
    Cp.RotateAbout(Rotation, F);
    // Turning about the far pivot carries the centre away to Cp, so the pivot is moved back by the
    // same amount. In the example a quarter turn upwards puts Cp at (-1100, 1250) and F2 at (100,
    // -1150).
    const SPoint F2(SaturatingAdd(F.x, int64_t(C.x) - Cp.x), SaturatingAdd(F.y, int64_t(C.y) - Cp.y));
    SPoint q = p;
    q.RotateAbout(-Rotation, F2);
    // Adding the centre's displacement ends the inverse, so the centre maps to itself: in the
    // example it turns back to (1300, -1150), and adding (-1200, 1200) gives (100, 50) again.
    return SPoint(SaturatingAdd(q.x, int64_t(Cp.x) - C.x), SaturatingAdd(q.y, int64_t(Cp.y) - C.y));
}

SPoint scStructure::ToDrawnPoint(const SPoint& p) const
{
    if (Rotation == 0)
        return p;
    return kLineNetwork::RotateFarPivot(p, PlanBounds(), Rotation);
}

void scStructure::Recalc()
{
    const std::vector<seWall*> walls = CollectWalls();
    kLineNetwork net = Network();
    // A count that differs from WallLines means walls were added or removed since the last call.
    // That moves the plan's centre, about which everything is turned, so the walls that stayed
    // would jump in the drawing. An empty WallLines means there is no earlier drawing to hold on
    // to.
    if (Rotation != 0 && !walls.empty() && !WallLines.empty() && WallLines.size() != walls.size()) {
        const SPoint C = StructRectCentre(net.GetLineBounds());
        // Bounds still has the centre from before the edit, so this step must come before Bounds
        // is replaced below.
        const SPoint O = Bounds.GetBoxCenter();
        if (!(C == O)) {
            // The shift is the new centre turned about the old one, minus the new centre. With the
            // old centre at (100, 50), the new at (150, 50) and a quarter turn upwards, Cp is
            // (100, 100) and the plan moves by (-50, 50), which leaves the drawn walls in place.
            SPoint Cp = C;
            Cp.RotateAbout(Rotation, O);
            const int32_t dx = int32_t(int64_t(Cp.x) - C.x), dy = int32_t(int64_t(Cp.y) - C.y);
            for (kShape* s : Walls.Shapes())
                s->Offset(dx, dy);
        }
    }
    net.UpdateJunctions(Rotation);
    const WorldRect pb = net.GetLineBounds();
    cfRect r(pb);
    if (Rotation != 0)
        r.RotateAbout(Rotation, r.GetBoxCenter());
    // Bounds is the plan's box turned about its own centre, so its centre is the plan's centre
    // too. The handle is placed from Bounds and is dropped with the old value.
    Bounds = r;
    RotateHandlePt.reset();
    // The label is laid out again on the next draw.
    if (auto* t = dynamic_cast<ksText*>(GetStyle().FindText()))
        t->InvalidateLayout();
    FreeDimLines();
    // With an unchanged count the line objects are kept and only their values replaced. Otherwise
    // the list is rebuilt, which also records the new count for the next call's comparison.
    if (WallLines.size() == walls.size()) {
        for (size_t i = 0; i < walls.size(); ++i)
            *WallLines[i] = walls[i]->drawnLine;
    } else {
        FreeWallLines();
        for (seWall* w : walls)
            WallLines.push_back(std::make_unique<olLn>(w->drawnLine));
    }
}

void scStructure::SortWalls()
{
    std::vector<seWall*> walls = CollectWalls();
    if (walls.empty())
        return;
    const SPoint c = Bounds.GetBoxCenter();
    // A wall's key is the squared distance from the centre to its nearer end: ends 30 and 40 units
    // away give 900.
    auto key = [&](const seWall* w) {
        return std::min(SPoint::DistanceSquared(c, w->planLine.PtStart), SPoint::DistanceSquared(c, w->planLine.PtStop));
    };
    // Neighbours change places only when strictly out of order, so walls at equal distance keep
    // their order. If nothing moved, the collection is left untouched.
    bool swapped = false;
    for (size_t pass = 0; pass + 1 < walls.size(); ++pass)
        for (size_t i = 0; i + 1 < walls.size() - pass; ++i)
            if (key(walls[i]) > key(walls[i + 1])) {
                std::swap(walls[i], walls[i + 1]);
                swapped = true;
            }
    if (!swapped)
        return;
    // The farthest wall is sent back first and the nearest last, so the nearest ends up rearmost.
    // Sending C, B, A leaves A, B, C counted from the back, with the elements in front of them
    // all.
    for (auto it = walls.rbegin(); it != walls.rend(); ++it)
        Walls.SendToBack((*it)->GetId());
}

// ---- style ------------------------------------------------------------------------------

void scStructure::PropagateStyle()
{
    Network().PassStyleToParts(GetStyle());
    Recalc();
}

void scStructure::InheritStyle(const kStyle& parent)
{
    kStyle temp;
    parent.CopyTo(temp);
    // The parts get the parent's style with this structure's own line weight (bit 1) and line
    // colour (bit 2) laid over it where they are set. The mix is finished before the base class
    // inherits, so it reflects the settings as they stood.
    if (GetStyle().IncludeBits & 1)
        temp.SetLineWeight(GetStyle().LineWeightLu);
    viColor c;
    if ((GetStyle().IncludeBits & 2) && GetStyle().GetLineColor(c))
        temp.SetLineColor(c);
    kShape::InheritStyle(parent);
    Network().PassStyleToParts(temp);
    Recalc();
}

void scStructure::ReleaseTransient()
{
    kShape* part = nullptr;
    if (GetActivePart(part))
        part->ReleaseTransient();
    // An empty extent is skipped by GetExtent until the next draw. With WallLines gone, the next
    // Recalc rebuilds them and shifts nothing.
    DrawnExtent = WorldRect{};
    FreeDimLines();
    FreeWallLines();
    kShape::ReleaseTransient();
}

// ---- transforms --------------------------------------------------------------------------

void scStructure::Transform(const Matrix& m)
{
    const WorldRect pb = PlanBounds();
    const int32_t midY = StructRectCentre(pb).y;
    // A helper wall is laid from left to right through the middle of the plan. It is turned and
    // transformed along with the real walls, and its direction afterwards gives the new rotation.
    auto* ref = new seWall(SPoint(pb.left, midY), SPoint(pb.right, midY));
    const int32_t refId = Walls.AddTail(ref);
    Network().UpdateJunctions(Rotation);
    std::vector<std::pair<bool, bool>> axis;
    for (seWall* w : CollectWalls()) {
        // Notes which plan lines are level or upright before the change, so that this can be
        // restored exactly after the rounding further down.
        axis.push_back({w->planLine.PtStart.y == w->planLine.PtStop.y, w->planLine.PtStart.x == w->planLine.PtStop.x});
        w->drawnLine.Transform(m);
    }
    for (kShape* s : Walls.Shapes())
        if (s->IsKindOf(RUNTIME_CLASS(seWallElement)))
            s->Transform(m);
    // The helper's line ran straight to the right in the plan, so any angle it has now is the
    // structure's whole rotation, old and new together. Angles from LineAngle count the other way
    // round, hence the subtraction from a full turn.
    double r = kStructTwoPi - LineAngle(ref->drawnLine.PtStart, ref->drawnLine.PtStop);
    r = StructSnapQuarter(NormalizeAngle(r, 4));
    Rotation = r;
    WorldRect drawnUnion{};
    // The first wall sets the box outright; joining it to the zero rectangle would pull the origin
    // into the union and move the centre of the turn back.
    bool any = false;
    for (seWall* w : CollectWalls()) {
        const WorldRect b = w->drawnLine.GetBoundRect();
        drawnUnion = any ? WorldRect{std::min(drawnUnion.left, b.left), std::max(drawnUnion.top, b.top),
                                     std::max(drawnUnion.right, b.right), std::min(drawnUnion.bottom, b.bottom)}
                         : b;
        any = true;
    }
    const std::vector<seWall*> walls = CollectWalls();
    for (size_t i = 0; i < walls.size(); ++i) {
        seWall* w = walls[i];
        if (Rotation != 0) {
            // The inverse far-pivot turn about the centre of the drawn lines.
            w->planLine = olLn(kLineNetwork::RotateFarPivot(w->drawnLine.PtStart, drawnUnion, -Rotation),
                               kLineNetwork::RotateFarPivot(w->drawnLine.PtStop, drawnUnion, -Rotation));
        } else {
            w->planLine = w->drawnLine;
        }
        // Turning back rounds each end separately, so a level wall could come out as (0, 0) to
        // (200, 1). The stop takes the start's coordinate again and gives (200, 0). The indices
        // match because no wall has been added or removed since the flags were noted.
        if (axis[i].first)
            w->planLine.PtStop.y = w->planLine.PtStart.y;
        else if (axis[i].second)
            w->planLine.PtStop.x = w->planLine.PtStart.x;
    }
    // The helper must go before Recalc, or it would count as an added wall and widen the plan's
    // bounds.
    delete Walls.RemoveById(refId);
    Recalc();
}

void scStructure::Scale(double f)
{
    if (!std::isfinite(f))
        return;
    GetStyle().Scale(f);
    for (kShape* s : Walls.Shapes())
        s->Scale(f);
    Recalc();
}

void scStructure::Offset(int32_t dx, int32_t dy)
{
    for (kShape* s : Walls.Shapes())
        s->Offset(dx, dy);
    // The derived geometry is moved along instead of being recalculated, so any new cached
    // position needs its own step here. The handle is simply dropped and made again on demand.
    const int32_t d[2] = {dx, dy};
    Bounds.Offset(d);
    for (auto& l : DimLines)
        l->Offset(dx, dy);
    for (auto& l : WallLines)
        l->Offset(d);
    for (SPoint& c : LabelCorners.pt)
        c = SPoint(SaturatingAdd(c.x, dx), SaturatingAdd(c.y, dy));
    RotateHandlePt.reset();
}

void scStructure::RotateAbout(double a, const SPoint& point)
{
    if (!std::isfinite(a))
        return;
    // Any turn about a point equals a turn about the plan's own centre plus a move of that centre.
    // With the centre at (100, 50), the point at (0, 50) and a quarter turn upwards, the centre
    // goes to (0, 150): the walls move by (-100, 100) in the plan and Rotation takes up the
    // quarter turn.
    cfRect r(PlanBounds());
    const SPoint before = r.GetBoxCenter();
    r.RotateAbout(Rotation, r.GetBoxCenter());
    r.RotateAbout(a, point);
    const SPoint after = r.GetBoxCenter();
    const int32_t dx = int32_t(int64_t(after.x) - before.x), dy = int32_t(int64_t(after.y) - before.y);
    for (kShape* s : Walls.Shapes())
        s->Offset(dx, dy);
    Rotation = r.GetRotation();
    Recalc();
}

// ---- geometry ---------------------------------------------------------------------------

WorldRect scStructure::GetBounds() const
{
    return QuadBounds(Bounds.Corners());
}

WorldRect scStructure::GetExtent(SDC& dc, bool full) const
{
    // The full extent asks the members for theirs and places the label afresh with the given
    // context. The other one relies on what the last draw recorded, the label corners and
    // DrawnExtent, so it also covers where things were last painted.
    WorldRect r = GetBounds();
    for (kShape* s : Walls.Shapes())
        RectUnion(r, full ? s->GetExtent(dc, true) : s->GetBounds());
    // The label stands above the plan's top edge.
    if (full) {
        WorldRect box{};
        double angle = 0;
        if (PlaceLabel(dc, box, angle)) {
            const SPoint c(int32_t((int64_t(box.left) + box.right) / 2), int32_t((int64_t(box.top) + box.bottom) / 2));
            RectUnion(r, QuadBounds(cfRect(c, int32_t(int64_t(box.right) - box.left),
                                           int32_t(int64_t(box.top) - box.bottom), angle)
                                        .Corners()));
        }
    } else if (LabelShown) {
        RectUnion(r, QuadBounds(LabelCorners));
    }
    if (!full && !DrawnExtent.IsEmpty())
        RectUnion(r, DrawnExtent);
    // The measures are a cache that this const query may fill. They depend on the world size of a
    // pixel, so another zoom makes them stale.
    auto* self = const_cast<scStructure*>(this);
    if (dc.m_interactive) {
        // The editing window shows the exterior measures with the selection; measures
        // already shown count in every extent, so what repaints them also takes them off.
        if (full && (self->DimLines.empty() || self->DimLinesScale != dc.GetWorldPerPixel()))
            self->BuildDimLines(&dc, 0, false);
        for (const auto& l : self->DimLines)
            if (l->OutsideFlag)
                RectUnion(r, l->GetExtent(dc, true));
    } else if (DimPrintFlags & DimPrintExterior) {
        // Outside the editing window the measures are built for this context, used and freed at
        // once, so they do not stay behind for a window of another scale.
        self->BuildDimLines(&dc, 0, true);
        for (const auto& l : self->DimLines)
            if (l->OutsideFlag)
                RectUnion(r, l->GetExtent(dc, true));
        self->FreeDimLines();
    }
    return r;
}

bool scStructure::HitTest(const SPoint& p, int tolerance) const
{
    if (LabelShown && SPoint::IsInPolygon(p, LabelCorners.pt, 4))
        return true;
    if (Bounds.HitTest(p, tolerance))
        return true;
    // Elements are tested on their own because one can reach beyond the box, as an open door leaf
    // may.
    for (kShape* s : Walls.Shapes())
        if (s->IsKindOf(RUNTIME_CLASS(seWallElement)) && s->HitTest(p, tolerance))
            return true;
    return false;
}

double scStructure::DistanceTo(const SPoint& p) const
{
    double d = Bounds.DistanceTo(p);
    for (kShape* s : Walls.Shapes())
        d = std::min(d, s->DistanceTo(p));
    return d;
}

void scStructure::Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                         std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    kShape::Qry_EditableProperties(category, ids, flags);
    ids.push_back(LastWallLen);
}

// ---- drawing ----------------------------------------------------------------------------

void scStructure::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    WorldRect extent{};
    for (kShape* s : Walls.Shapes()) {
        s->Draw(dc);
        RectUnion(extent, s->GetBounds());
    }
    // Kept for GetExtent, together with the label corners below. Those corners keep old values
    // when no label is placed, so they may be read only while LabelShown is true.
    DrawnExtent = extent;
    WorldRect box{};
    double angle = 0;
    LabelShown = PlaceLabel(dc, box, angle);
    if (!LabelShown)
        return;
    const SPoint c(int32_t((int64_t(box.left) + box.right) / 2), int32_t((int64_t(box.top) + box.bottom) / 2));
    const int32_t w = int32_t(int64_t(box.right) - box.left), h = int32_t(int64_t(box.top) - box.bottom);
    LabelCorners = cfRect(c, w, h, angle).Corners();
    LabelWidth = w;
    if (auto* t = dynamic_cast<ksText*>(GetStyle().FindText()))
        t->Layout(dc, box, angle);
}

void scStructure::DrawSelection(SDC& dc)
{
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        part->DrawSelection(dc);
        // The elements in a selected wall are drawn again so that the wall's selection marks do
        // not cover them.
        if (part->IsKindOf(RUNTIME_CLASS(seWall)))
            for (seWallElement* e : CollectElementsOf(part->GetId()))
                e->Draw(dc);
        ShowPartDimTexts(*part, dc);
        return;
    }
    dc.DrawPolygon(Bounds.Corners().pt, 4);
    // The structure's own measures: every line whose text finds a place.
    if (DimLines.empty())
        BuildDimLines(&dc, 0, false);
    if (!RotateHandlePt)
        MakeRotateHandle(dc.GetWorldPerPixel());
    std::vector<kStructDimLine*> lines;
    for (auto& l : DimLines)
        lines.push_back(l.get());
    // Each line is tested against those still in the list. If B of A, B, C finds no place it is
    // erased, C slides into its index and is tested next, so the index must not advance. The
    // erased line stays in DimLines and is only left out of this drawing.
    for (size_t i = 0; i < lines.size();)
        if (lines[i]->RecalcFromStructure(lines, *this))
            ++i;
        else
            lines.erase(lines.begin() + std::ptrdiff_t(i));
    ShowDimTexts(dc, lines);
}

void scStructure::DrawDragFeedback(SDC& dc, int pass)
{
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        if (part->Qry_IsBeingDragged()) {
            part->DrawDragFeedback(dc, pass);
            // The moving part's measures follow it on the feedback overlay.
            if (pass != 0)
                ShowPartDimTexts(*part, dc);
        }
        return;
    }
    dc.DrawPolygon(Bounds.Corners().pt, 4);
    const ksDragTracker* t = DragTrackerOf(*this);
    // While rotating, a line from the centre to the pointer shows the angle being set.
    if (t && t->DragKind == kStructDragRotate)
        olLn(t->Centre, t->LastPoint).Draw(dc);
}

void scStructure::DrawOverlayPass(SDC& dc)
{
    if (!(DimPrintFlags & (DimPrintExterior | DimPrintInterior)))
        return;
    kStyleSelector own(dc, GetStyle());
    // The rotation handle is set aside while the measures are placed, so code that looks at the
    // structure meanwhile finds none. It is put back at the end, which makes an early return
    // between the two points lose it.
    std::unique_ptr<SPoint> handle = std::move(RotateHandlePt);
    double offset = LineWeight();
    int32_t weight = 0;
    TEXTMETRICW tm;
    if (dc.GetTextMetricsW(&tm)) {
        // The measures stand off by half the text height and their lines are a twentieth of it: a
        // height of 40 gives an offset of 20 and a weight of 2. Without text metrics the line
        // weight serves as the offset.
        offset = std::abs(tm.tmHeight) / 2.0;
        weight = std::abs(tm.tmHeight / 20);
    }
    // Blue measures, or the colour the structure's text carries.
    COLORREF colour = 0xFF0000;
    const auto* text = dynamic_cast<const ksText*>(GetStyle().FindText());
    if (text && (text->IncludeBits & 1) && text->TextColor.IsColor())
        colour = COLORREF(text->TextColor.GetColor());
    kStyle s;
    s.SetLineColorRGB(colour, 0);
    s.SetLinePattern(0);
    s.SetLineWeight(uint16_t(std::min<int32_t>(weight, 0xFFFF)));
    s.SetFillColorRGB(colour, 1, 0);
    kStyleSelector sel(dc, s);
    BuildDimLines(&dc, offset, true);
    // At least one flag is set by now, so when both are not, a clear exterior bit means interior
    // only. Comparing it with OutsideFlag then picks the right side in either case.
    const bool both = (DimPrintFlags & 3) == 3;
    std::vector<kStructDimLine*> candidates;
    for (auto& l : DimLines)
        if (both || bool(DimPrintFlags & DimPrintExterior) == bool(l->OutsideFlag))
            candidates.push_back(l.get());
    for (size_t i = 0; i < candidates.size();)
        if (candidates[i]->RecalcFromStructureAligned(candidates, *this))
            ++i;
        else
            candidates.erase(candidates.begin() + std::ptrdiff_t(i));
    std::vector<std::wstring> drawn;
    for (kStructDimLine* l : candidates) {
        // Of the lines that share a group key only the first is drawn; lines with an empty key are
        // all drawn.
        if (!l->GroupKey.empty() && std::find(drawn.begin(), drawn.end(), l->GroupKey) != drawn.end())
            continue;
        drawn.push_back(l->GroupKey);
        l->DrawInLayer(dc);
    }
    RotateHandlePt = std::move(handle);
    FreeDimLines();
}

void scStructure::MakeRotateHandle(double wpp)
{
    const SPoint c = Bounds.GetBoxCenter();
    // The handle sits 18 pixels to the right of the unturned box and is then turned with it. A
    // centre at (100, 50), a width of 200 and 2 units per pixel give x = 100 + 100 + 36 = 236.
    SPoint p(SaturatingAdd(c.x, int64_t(std::ceil(Bounds.GetWidth() * 0.5 + 18 * wpp))), c.y);
    p.RotateAbout(Bounds.GetRotation(), c);
    RotateHandlePt = std::make_unique<SPoint>(p);
}

void scStructure::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        part->BuildHandles(dc, out);
        return;
    }
    // Made anew each time, since its distance depends on the zoom. Qry_HandleHit later recognizes
    // the handle by comparing positions with this point.
    const_cast<scStructure*>(this)->MakeRotateHandle(dc.GetWorldPerPixel());
    const SPoint c = Bounds.GetBoxCenter();
    out.push_back(std::make_unique<CCircleHandlePoint>(*RotateHandlePt, c, 0, uintptr_t(4476), 1, 0, dc, -1));
}

// ---- handles and drags ------------------------------------------------------------------

bool scStructure::Qry_HandleHit(const SPoint& point, SDC& dc)
{
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        if (auto* door = dynamic_cast<seDoor*>(part)) {
            // The kind's handles, last to first, each by its own hit box (larger in touch
            // mode): a leaf or panel dragged from its line's start (kind 2) or its end (kind 3).
            std::vector<std::unique_ptr<CHandlePoint>> handles;
            door->BuildHandles(dc, handles);
            for (size_t i = handles.size(); i-- > 0;) {
                if (!handles[i]->HitTest(point))
                    continue;
                // The structure's own tracker gets kind 0 and holds the snapshot, while the part's
                // tracker holds the real kind. The snapshot is taken before the door prepares its
                // drag, so it has the state from before any change.
                GetStyle().BeginDrag(*this, GetBounds(), 0, point);
                if (ksDragTracker* t = DragTrackerOf(*this))
                    t->BodySnapshot = SaveBodyToMemory();
                const int kind = door->BeginHandleDrag(*handles[i]);
                if (!kind) {
                    GetStyle().RemoveDragTracker();
                    return false;
                }
                door->DefaultThickness(&dc.GetScale());
                door->GetStyle().BeginDrag(*door, door->GetBounds(), uint32_t(kind), point);
                return true;
            }
            return false;
        }
        auto* wall = dynamic_cast<seWall*>(part);
        if (!wall)
            return false;
        // The wall's handles as drawn now, searched from the last to the first with their
        // own hit boxes (larger in touch mode); the end under the handle names the kind.
        wall->GetStyle().RemoveHandleCache();
        const CHandlePoint* hit = wall->FindHitHandle(point, &dc);
        // The position is copied before the cache is cleared, because the handle found there may
        // not outlive it.
        const SPoint at = hit ? hit->position : SPoint();
        wall->GetStyle().RemoveHandleCache();
        // A handle at neither end of the drawn line gives 0 and starts no drag. If both ends
        // coincide, the start wins.
        const int kind = !hit ? 0 : at == wall->drawnLine.PtStart ? 2 : at == wall->drawnLine.PtStop ? 3 : 0;
        if (!kind)
            return false;
        GetStyle().BeginDrag(*this, GetBounds(), 0, point);
        if (ksDragTracker* t = DragTrackerOf(*this))
            t->BodySnapshot = SaveBodyToMemory();
        wall->GetStyle().BeginDrag(*wall, wall->GetBounds(), uint32_t(kind), point);
        return true;
    }
    // The rotation handle as its own hit box sees it (larger in touch mode).
    const CHandlePoint* hit = FindHitHandle(point, &dc);
    if (!RotateHandlePt)
        MakeRotateHandle(dc.GetWorldPerPixel());
    if (!hit || !(hit->position == *RotateHandlePt))
        return false;
    GetStyle().BeginDrag(*this, GetBounds(), kStructDragRotate, point);
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return false;
    const SPoint c = Bounds.GetBoxCenter();
    // The angle stored is that of the handle, not of the pointer; Ntfy_DragEnd subtracts it to get
    // the turn made.
    StructSetTrackerAngle(*t, kStructTwoPi - LineAngle(c, *RotateHandlePt));
    t->Centre = c;
    t->LastPoint = point;
    return true;
}

ksDragTracker* scStructure::Ntfy_DragBegin(event_mouse& e)
{
    kToolContext* ctx = e.GetToolContext();
    const double tol = ctx ? GetPickTolerance(*ctx) : 3.0;
    // Picking comes first because it settles the active part, which decides below whether the part
    // or the whole structure is dragged.
    PickPart(e.point, tol, ctx);
    // The part just picked shows selected before the drag draws over it.
    if (ctx && ctx->window)
        ctx->window->UpdateNow();
    GetStyle().BeginDrag(*this, GetBounds(), kStructDragMove, e.point);
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return nullptr;
    t->BodySnapshot = SaveBodyToMemory();
    t->LastPoint = e.point;
    t->StartPoint = e.point;
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        part->GetStyle().BeginDrag(*part, part->GetBounds(), kStructDragMove, e.point);
        // Where the element was grabbed is remembered, so that it slides with the pointer instead
        // of jumping to it.
        if (auto* el = dynamic_cast<seWallElement*>(part))
            if (ksDragTracker* pt = DragTrackerOf(*part))
                StructSetTrackerAngle(*pt, el->GrabOffsetAt(e.point));
        return DragTrackerOf(*part);
    }
    return t;
}

void scStructure::DragTo(const SPoint& point)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    // Only Bounds follows the pointer; the walls keep their place until the drag ends. A move adds
    // the step since LastPoint, while a rotation aims at an absolute angle: with Bounds at 30
    // degrees and a snapped target of 45, it turns by 15.
    if (t->DragKind == kStructDragMove) {
        const int32_t d[2] = {int32_t(int64_t(point.x) - t->LastPoint.x), int32_t(int64_t(point.y) - t->LastPoint.y)};
        Bounds.Offset(d);
    } else if (t->DragKind == kStructDragRotate) {
        const double r = SnapRotationAngle(kStructTwoPi - LineAngle(t->Centre, point));
        Bounds.RotateAbout(r - Bounds.GetRotation(), Bounds.GetBoxCenter());
    }
    t->LastPoint = point;
}

void scStructure::DragWallTo(seWall& wall, int kind, const SPoint& P, const SPoint& start, bool alt)
{
    Network().DragLine(wall, kind, P, start, alt);
}

void scStructure::Ntfy_DragMove(event_mouse& e, kCmdMachine& m)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    kShape* part = nullptr;
    if (!GetActivePart(part) || !part->Qry_IsBeingDragged()) {
        DragTo(e.point);
        return;
    }
    ksDragTracker* pt = DragTrackerOf(*part);
    // Every step starts again from the state at the drag's start.
    if (t->BodySnapshot) {
        // A copy is loaded, so the tracker's snapshot stays as it was for the next step. The part
        // is looked up again by its id afterwards, since the load may have replaced the object.
        ShapeMemBlock snap = *t->BodySnapshot;
        const std::vector<int32_t> sel = Walls.Selection();
        LoadBodyFromMemory(&snap);
        if (!Walls.Lookup(sel.empty() ? 0 : sel.front(), part))
            return;
    }
    if (auto* wall = dynamic_cast<seWall*>(part)) {
        const olLn R = wall->planLine;
        // The centre is noted before the wall moves, because it is the pivot the drawing was
        // turned about until now.
        const SPoint C0 = Network().GetNetworkCentre();
        SPoint p = e.point;
        const int kind = int(pt->DragKind);
        if (kind == 2 || kind == 3) {
            // The end that stays put is the reference for snapping: the stop when the start is
            // dragged (kind 2), the start when the stop is dragged (kind 3).
            const SPoint F = kind == 2 ? wall->drawnLine.PtStop : wall->drawnLine.PtStart;
            p = SnapDraggedLineEnd(e, F, Rotation);
        }
        // Dragging works on plan lines, so both the pointer and the starting point are first
        // turned back into the plan.
        if (kind >= 1 && kind <= 3)
            DragWallTo(*wall, kind, ToPlanPoint(p), ToPlanPoint(t->StartPoint), NetworkAltHeld(e.GetToolContext()));
        Network().FollowMovedLine(*wall, R);
        if (Rotation != 0) {
            const SPoint C1 = Network().GetNetworkCentre();
            if (!(C1 == C0)) {
                // The same correction as in Recalc, which does not make it here because the number
                // of walls is unchanged. If the centre goes from (100, 50) to (120, 50) under a
                // half turn, q is (80, 50) and the plan moves by (-40, 0), so the other walls stay
                // where they were drawn.
                SPoint q = C1;
                q.RotateAbout(Rotation, C0);
                const int32_t dx = int32_t(int64_t(q.x) - C1.x), dy = int32_t(int64_t(q.y) - C1.y);
                if (dx || dy)
                    for (kShape* s : Walls.Shapes())
                        s->Offset(dx, dy);
            }
        }
        Recalc();
    } else if (auto* door = dynamic_cast<seDoor*>(part); door && (pt->DragKind == 2 || pt->DragKind == 3)) {
        const int kind = int(pt->DragKind);
        // Ctrl turns the leaf in 15-degree steps from its closed place; a pointer not
        // snapped otherwise lets the angle catch at 0, 90 and -90.
        bool snapped = e.snappedX != 0 || e.snappedY != 0;
        SPoint hinge, freeEnd;
        if ((e.keyFlags & KeyFlag::Ctrl) && !snapped && door->GetSwingLine(kind, hinge, freeEnd)) {
            e.point = SnapTo15DegreesFromLine(e.point, hinge, freeEnd);
            e.snappedX = e.snappedY = 1;
            snapped = true;
        }
        door->SwingTo(kind, e.point);
        if (!snapped)
            door->SnapSwingAngle(kind);
        Recalc();
    } else if (auto* el = dynamic_cast<seWallElement*>(part)) {
        el->SlideTo(e.point, StructTrackerAngle(*pt));
        Recalc();
    }
    (void)m;
}

void scStructure::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    kShape* part = nullptr;
    if (GetActivePart(part) && part->Qry_IsBeingDragged()) {
        // The result and the selection are saved and the snapshot is moved out before the trackers
        // are removed, since the tracker pointer is dead after that.
        std::unique_ptr<ShapeMemBlock> after = SaveBodyToMemory();
        std::unique_ptr<ShapeMemBlock> before = std::move(t->BodySnapshot);
        const std::vector<int32_t> sel = Walls.Selection();
        part->GetStyle().RemoveDragTracker();
        GetStyle().RemoveDragTracker();
        if (!before || !after)
            return;
        // The state from before the drag is loaded briefly so that it can be saved in full for
        // undo, and then the result is put back. The order matters: saving first would make the
        // undo step hold the finished drag.
        LoadBodyFromMemory(before.get());
        std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
        LoadBodyFromMemory(after.get());
        // Only a dragged wall leads to a new order, as sorting depends on the ends of the walls
        // and not on their elements.
        if (Walls.Lookup(sel.empty() ? 0 : sel.front(), part) && part->IsKindOf(RUNTIME_CLASS(seWall)))
            SortWalls();
        if (snap)
            m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5553)));
        return;
    }
    // Everything needed from the tracker, and the previewed centre, is read first: the tracker is
    // about to go, and Recalc sets Bounds back to where the walls still are.
    const uint32_t kind = t->DragKind;
    const WorldRect start = t->StartRect;
    const SPoint centre = t->Centre;
    const double startAngle = StructTrackerAngle(*t);
    const SPoint last = t->LastPoint;
    const SPoint moved = Bounds.GetBoxCenter();
    GetStyle().RemoveDragTracker();
    Recalc();
    if (kind == kStructDragMove) {
        // The whole move is the previewed centre minus the starting one: (100, 50) to (130, 45)
        // gives (30, -5). A drag that comes back to its start adds no command.
        const SPoint s = StructRectCentre(start);
        const int32_t dx = int32_t(int64_t(moved.x) - s.x), dy = int32_t(int64_t(moved.y) - s.y);
        if (dx || dy)
            m.AddCommand(new kCmdOffset(m.GetOwner(), m.GetPath(), dx, dy));
    } else if (kind == kStructDragRotate) {
        // The turn is the snapped angle of the last pointer position minus the handle's starting
        // angle: ending at 90 degrees after starting at 30 turns by 60.
        const double a = SnapRotationAngle(kStructTwoPi - LineAngle(centre, last)) - startAngle;
        if (a != 0)
            m.AddCommand(new kCmdRotate(m.GetOwner(), m.GetPath(), a, centre));
    }
    (void)e;
}
