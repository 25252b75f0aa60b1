/*
 * Keeps the corners between crossing streets in step with the streets themselves. RecalcStreets
 * sorts the streets by surface group and runs IntersectStreetBorders per group, which has border
 * crossings reported to AddIntersection; there an old curb return is reused or a new one made, and
 * the ends of other streets leave break distances on the borders they cut. Breaks and curb returns
 * then feed BuildZones, which marks the hidden stretches of a border. That order matters, as later
 * steps read what earlier ones settled. The rest places new streets by surface, restores curb
 * returns on load and routes dropped commands.
 */
#include "streets/street_layer.h"

#include <algorithm>
#include <cmath>

#include "core/model_build.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "core/vi_color.h"
#include "drawing/layer_tools.h"
#include "platform/archive/archive.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/events.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "streets/curb_return.h"
#include "streets/street.h"

IMPLEMENT_SERIAL(kStrtLayer, kLayer, 1)

int32_t StreetGroupOf(const kShape& street)
{
    const std::wstring t = street.GetProperty(kStrt::kSurfaceProperty);
    int32_t v = 0;
    // std::stol throws on text without a leading number and on overflow; both end as 0 and so in
    // group 10. Text after the number is ignored, so "20x" still gives 20.
    try {
        v = t.empty() ? 0 : int32_t(std::stol(t));
    } catch (...) {
        v = 0;
    }
    return v == 20 || v == 30 ? v : 10;
}

// ---- borders ------------------------------------------------------------------------

bool kBorderManager::Is(uint32_t streetId, uint32_t borderId) const
{
    return uint32_t(street->GetId()) == streetId && uint32_t(border->GetId()) == borderId;
}

// Keeps breaks ascending and free of exact duplicates, which BuildZones relies on when it reads
// neighbours as intervals.
void kBorderManager::AddBreak(double distance)
{
    // A NaN compares false with everything and would break the sort order; an infinity would give
    // an interval without usable sample points.
    if (!std::isfinite(distance))
        return;
    for (auto it = breaks.begin(); it != breaks.end(); ++it) {
        if (*it == distance)
            return;
        if (*it > distance) {
            breaks.insert(it, distance);
            return;
        }
    }
    breaks.push_back(distance);
}

// Cuts the border at its breaks, tests each interval for being hidden and hands the hidden ones to
// the outline as zones. The breaks must be complete by now, since an interval is hidden or shown
// as a whole.
void kBorderManager::BuildZones(const std::vector<kStrt*>& group, const std::vector<kCrbRet*>& newCurbReturns)
{
    olStrp& outline = border->mainOutline;
    outline.ClearPieces();
    const double L = outline.GetLength();
    // Frame the breaks with the border's two ends, so that breaks {100, 150} on a border of length
    // 300 give the intervals 0-100, 100-150 and 150-300. An end that is already there is not added
    // again.
    if (breaks.empty() || breaks.front() > 0)
        breaks.insert(breaks.begin(), 0.0);
    if (L > breaks.back())
        breaks.push_back(L);
    OwnedObArray<kZone> zones;
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
        const double a = breaks[i], b = breaks[i + 1];
        // Sample at one third and two thirds, away from the ends, because the ends are the
        // crossings themselves and lie on the edge of another street. For 100-150 the samples are
        // about 116.7 and 133.3. One covered sample is enough to hide the interval.
        const double p1 = a + (b - a) / 3, p2 = a + 2 * (b - a) / 3;
        const SPoint q1 = outline.GetPointAtDistance(p1), q2 = outline.GetPointAtDistance(p2);
        bool hidden = false;
        for (kStrt* s : group)
            if (s != street && (s->ContainsPoint(q1) || s->ContainsPoint(q2))) {
                hidden = true;
                break;
            }
        if (!hidden)
            for (kCrbRet* c : newCurbReturns)
                if (c->CoversBorderPosition(*this, p1) || c->CoversBorderPosition(*this, p2)) {
                    hidden = true;
                    break;
                }
        if (!hidden)
            continue;
        // Neighbouring hidden intervals merge into one zone: 100-150 and 150-300 become 100-300.
        // The exact comparison works because both sides come from the same entry in breaks.
        if (!zones.empty() && zones.back()->ZoneTo == a)
            zones.back()->ZoneTo = b;
        else
            zones.push_back(std::make_unique<kZone>(a, b, L));
    }
    if (!zones.empty())
        outline.SetPieces(zones);
}

// ---- crossings ----------------------------------------------------------------------

void kBorderIntersectColl::AddIntersection(const SPoint& point, const double& distance1, const double& distance2)
{
    // With a cap line set, the crossing is between a border and the end of another street. It
    // makes no curb return, just a break on border1, and none if a third street covers the point.
    // border2 is null in this mode and must not be touched.
    if (capLine) {
        for (kStrt* t : streets)
            if (t != border1->street && uint32_t(t->GetId()) != capStreetId && t->ContainsPoint(point))
                return;
        border1->AddBreak(distance1);
        return;
    }
    // A joint reported by both segments that meet there is one crossing.
    if (std::find(seen.begin(), seen.end(), point) != seen.end())
        return;
    seen.push_back(point);
    // A crossing inside a third street lies within the paving, so there is no corner to round.
    for (kStrt* t : streets)
        if (t != border1->street && t != border2->street && t->ContainsPoint(point))
            return;
    const uint32_t s1 = uint32_t(border1->street->GetId()), b1 = uint32_t(border1->border->GetId());
    const uint32_t s2 = uint32_t(border2->street->GetId()), b2 = uint32_t(border2->border->GetId());
    kCrbRet* claimed = nullptr;
    size_t claimedAt = 0;
    double best = 0;
    // Look for an old curb return between the same two borders, in either order of its sides. Two
    // borders may cross more than once, so the one whose apex is nearest to this crossing wins;
    // squared distances suffice for that comparison.
    for (size_t i = 0; i < oldCurbReturns.size(); ++i) {
        kCrbRet* c = oldCurbReturns[i];
        const bool same = (c->streetA == s1 && c->borderA == b1 && c->streetB == s2 && c->borderB == b2) ||
                          (c->streetA == s2 && c->borderA == b2 && c->streetB == s1 && c->borderB == b1);
        if (!same)
            continue;
        const double d = SPoint::DistanceSquared(c->apex, point);
        if (!claimed || d < best) {
            claimed = c;
            claimedAt = i;
            best = d;
        }
    }
    double f = defaultSetback, e = defaultSetback;
    if (claimed) {
        // The old curb return may have stored the two borders the other way round, so its setbacks
        // are matched by border, not by side: f belongs to border1, e to border2.
        const bool aIsOne = claimed->streetA == s1 && claimed->borderA == b1;
        f = aIsOne ? claimed->setbackA : claimed->setbackB;
        e = aIsOne ? claimed->setbackB : claimed->setbackA;
    }
    f = std::fabs(f), e = std::fabs(e);
    const olStrp& o1 = border1->border->mainOutline;
    const olStrp& o2 = border2->border->mainOutline;
    const SPoint Q1 = border1->street->axis.GetNearestPoint(point);
    const SPoint Q2 = border2->street->axis.GetNearestPoint(point);
    const double o = distance1, t = distance2;
    // Steps along the border by the setback in both directions and keeps the position farther from
    // the other street's axis, so the curb return opens away from that street. With a crossing at
    // 400 and a setback of 50 the choice is between 350 and 450; on a tie it is 450.
    auto pick = [](const olStrp& line, double at, double by, const SPoint& away) {
        const SPoint plus = line.GetPointAtDistance(at + by), minus = line.GetPointAtDistance(at - by);
        return SPoint::DistanceSquared(minus, away) > SPoint::DistanceSquared(plus, away) ? at - by : at + by;
    };
    double W = pick(o1, o, f, Q2);
    double X = pick(o2, t, e, Q1);
    const double ds = defaultSetback;
    // A tangent position may run past either end of its border, but by no more than the default
    // setback: a length of 300 with a setback of 50 allows -50 to 350. The inner max keeps the
    // upper bound from falling below the lower one, which std::clamp requires.
    W = std::clamp(W, -ds, std::max(-ds, o1.GetLength() + ds));
    X = std::clamp(X, -ds, std::max(-ds, o2.GetLength() + ds));
    kCrbRet* c = claimed;
    if (c) {
        // Taking the claimed curb return off the old list keeps a second crossing from claiming it
        // and keeps IntersectStreetBorders from deleting it with the leftovers.
        oldCurbReturns.erase(oldCurbReturns.begin() + long(claimedAt));
        c->ReleaseTransient();
    } else {
        c = new kCrbRet();
        c->arcCentre = point;
    }
    c->apex = point;
    c->streetA = s1, c->borderA = b1, c->crossA = o, c->tangentPosA = W;
    c->streetB = s2, c->borderB = b2, c->crossB = t, c->tangentPosB = X;
    // A reused curb return stores the setback that remains after clamping: a crossing at 20 with
    // setback 100 and default 50 moves the tangent from -80 to -50 and stores 70. A new one stores
    // the default even if its tangent was clamped.
    c->setbackA = claimed ? std::fabs(o - W) : defaultSetback;
    c->setbackB = claimed ? std::fabs(t - X) : defaultSetback;
    c->linePattern = 1;
    c->isArc = 0;
    // The tangent points are taken from the clamped positions and set before the arc centre is
    // computed and the orientation normalized.
    c->tangentA = o1.GetPointAtDistance(W);
    c->tangentB = o2.GetPointAtDistance(X);
    c->ResetTracer();
    c->ComputeArcCentre(*border1->border, *border2->border);
    c->NormalizeOrientation();
    newCurbReturns.push_back(c);
}

// The first pair of sides on the same street and border decides, even when the answer is no; later
// pairs are then not tried. The caller uses the result to choose which pairs go to ResolveOverlap.
bool OverlapOnFirstSharedBorder(const kCrbRet& k, const kCrbRet& l)
{
    struct Side {
        uint32_t street, border;
        double cross, tangent;
    };
    const Side kA{k.streetA, k.borderA, k.crossA, k.tangentPosA}, kB{k.streetB, k.borderB, k.crossB, k.tangentPosB};
    const Side lA{l.streetA, l.borderA, l.crossA, l.tangentPosA}, lB{l.streetB, l.borderB, l.crossB, l.tangentPosB};
    const std::pair<const Side*, const Side*> tries[3] = {
        {&kA, &lA}, {&kA, &lB}, {&kB, l.streetA != k.streetB ? &lB : &lA}};
    for (const auto& [a, b] : tries)
        if (a->street == b->street && a->border == b->border)
            return (b->cross > a->cross && a->tangent > b->tangent) || (b->cross <= a->cross && b->tangent > a->tangent);
    return false;
}

// ---- layer --------------------------------------------------------------------------

kStrtLayer::kStrtLayer() = default;

kStrtLayer::kStrtLayer(const std::wstring& name, const DgmScale* scale) : kLayer(name)
{
    // Without a scale the weight is 5. The clamp comes before the cast because a 16-bit value
    // would wrap: 70000 becomes 65535 instead of 4464.
    GetStyle().SetLineWeight(uint16_t(std::clamp<int32_t>(
        scale ? scale->ReadLengthSetting(L"StreetDefaults", L"LayerLineWidth", L".1 in", 5) : 5, 0, 0xFFFF)));
}

void kStrtLayer::Serialize(CArchive& ar)
{
    // The leading byte is part of the stored layout, so it must stay ahead of the base data for
    // saving and loading alike.
    SerializeByte(ar, 1);
    kLayer::Serialize(ar);
    // This has to follow the base call, since the curb returns and the streets they refer to by id
    // are looked up in the loaded layer.
    if (ar.IsLoading())
        for (kCrbRet* c : CurbReturns()) {
            c->RefreshArcCentre(*this);
            // Not archived: unpaved corners draw irregular right after loading too.
            kStrt *sa, *sb;
            kSCStrp *ba, *bb;
            c->LookUp(*this, &sa, &ba, &sb, &bb);
            if (sa && sb && sa->GetStreetSurface() != 10 && sb->GetStreetSurface() != 10)
                c->linePattern = 7;
        }
}

kShape* kStrtLayer::Clone() const
{
    // Copies by a round trip through memory: the layer is saved to a block and a new object is
    // loaded from it. The release passes ownership to the caller.
    std::unique_ptr<ShapeMemBlock> block = SaveObjectToMemory(*this);
    return LoadObjectFromMemory(block.get()).release();
}

std::vector<kStrt*> kStrtLayer::Streets() const
{
    // The result keeps the layer's shape order, which InsertInOrder and FindStreetAt depend on.
    // The pointers stay owned by the layer.
    std::vector<kStrt*> out;
    for (kShape* s : GetShapes().Shapes())
        if (auto* st = dynamic_cast<kStrt*>(s))
            out.push_back(st);
    return out;
}

std::vector<kCrbRet*> kStrtLayer::CurbReturns() const
{
    // This is a snapshot, so RecalcStreets can remove curb returns from the layer while it walks
    // the list.
    std::vector<kCrbRet*> out;
    for (kShape* s : GetShapes().Shapes())
        if (auto* c = dynamic_cast<kCrbRet*>(s))
            out.push_back(c);
    return out;
}

// Keeps streets with higher surface codes earlier in the shape list. Given streets 30, 20, 10, a
// new 20 goes in front of the 10 and behind the existing 20. A shape that is not a street is
// placed as if its code were 10.
int32_t kStrtLayer::InsertInOrder(kShape* shape, bool select)
{
    const std::vector<kStrt*> streets = Streets();
    if (streets.empty())
        return AddShapeAtBack(shape, select);
    shape->InheritStyle(GetStyle());
    auto* asStreet = dynamic_cast<kStrt*>(shape);
    const int32_t code = asStreet ? asStreet->GetStreetSurface() : 10;
    kToolContext none;
    for (kStrt* s : streets)
        if (s->GetStreetSurface() < code) {
            const int32_t id = GetShapes().AddBeforeId(shape, s->GetId());
            if (select) {
                GetShapes().SelectShape(shape, none);
                RestyleCurbReturns();
            }
            return id;
        }
    // No street has a lower code, so the shape goes behind the last street.
    const int32_t id = GetShapes().AddAfterId(shape, streets.back()->GetId());
    if (select)
        GetShapes().SelectShape(shape, none);
    return id;
}

void kStrtLayer::RestyleCurbReturns()
{
    for (kCrbRet* c : CurbReturns())
        c->InheritStreetStyle(*this);
}

bool kStrtLayer::FindStreetAt(const SPoint& p, std::vector<uint32_t>& path) const
{
    const std::vector<kStrt*> streets = Streets();
    // Search from the end of the list, so where streets overlap the later one in shape order is
    // found. The path is left untouched when nothing is hit.
    for (auto it = streets.rbegin(); it != streets.rend(); ++it)
        if ((*it)->ContainsPoint(p)) {
            path = {uint32_t(GetId()), uint32_t((*it)->GetId())};
            return true;
        }
    return false;
}

bool kStrtLayer::Qry_ToolMessage(std::wstring& out) const
{
    if (stripeTool.state != 0) {
        out = LoadResString(5090);
        return true;
    }
    return kLayer::Qry_ToolMessage(out);
}

void kStrtLayer::ApplyDefaultLaneWidth(const DgmScale* scale)
{
    if (!(LayerFlags & 1))
        return;
    // The flag is cleared before the setting is read, so the default is applied once at most, even
    // if there is no scale or the width comes back as 0.
    LayerFlags &= ~1u;
    const int32_t w = scale ? scale->ReadLengthSetting(L"StreetDefaults", L"TravelLaneWidth", L"10 ft", 0) : 0;
    if (w)
        for (kStrt* s : Streets())
            s->SetTravelLaneWidth(w);
}

// Streets of different surface groups are not intersected with each other; each group is processed
// alone with its own setback setting.
bool kStrtLayer::RecalcStreets(const DgmScale* scale, const StreetOptions& options)
{
    std::vector<kStrt*> groups[3];
    for (kStrt* s : Streets()) {
        const int32_t g = StreetGroupOf(*s);
        groups[g == 20 ? 1 : g == 30 ? 2 : 0].push_back(s);
    }
    const wchar_t* keys[3] = {L"curbReturnSetback_paved", L"curbReturnSetback_gravel", L"curbReturnSetback_dirt"};
    // The rendering library reads no settings: paved corners get 5 ft, unpaved 2.5 ft.
    const bool library = ModelBuild::IsRenderingLibrary();
    for (int i = 0; i < 3; ++i) {
        const wchar_t* fixed = i == 0 || !library ? L"5 ft" : L"2.5 ft";
        const int32_t setback = scale ? scale->ReadLengthSetting(L"StreetDefaults", keys[i], fixed, 50) : 50;
        IntersectStreetBorders(groups[i], scale, options, setback);
    }
    // An empty group returns early and leaves its curb returns in place, so those that lost their
    // streets are cleared here, after all three groups have run. RemoveById gives the shape back
    // and it is deleted here.
    for (kCrbRet* c : CurbReturns())
        if (c->IsOrphaned(*this))
            delete GetShapes().RemoveById(c->GetId());
    // Beside unpaved streets the library paints paved streets without a fill white.
    if (library && (!groups[1].empty() || !groups[2].empty()))
        for (kStrt* s : groups[0]) {
            viColor fill;
            if (!s->GetStyle().GetFillColor(fill))
                s->GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
        }
    // Restyles the curb returns, which must wait until the new ones are in the layer and the
    // street fills are settled.
    Ntfy_Refresh();
    return true;
}

void kStrtLayer::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    const bool addShape = GlobalUtil::EqualsNoCase(e.text1, std::wstring(L"ADDSHAPE"));
    if (!addShape && e.kind == 2) {
        ExecContextCommandAtPoint(e, m);
        return;
    }
    // Remember the dropped street before the base call, because the test below compares e.source
    // with it afterwards. If e.source still points at the street, nothing more is recorded.
    kStrt* added = addShape && e.kind == 2 ? dynamic_cast<kStrt*>(e.source) : nullptr;
    kLayer::Exec_ContextCommand(e, m);
    if (!added || e.source == added)
        return;
    kShape* d = m.GetOwner();
    m.AddCommand(new kCmdRecalcStreets(d, m.GetPath()));
    kBroadcastResources none;
    added->Ntfy_Broadcast(L"CONFORM_STRIPES", L"", none);
    std::vector<kStrt*> all = Streets();
    // Streets() is read before the street is added to the list, so it is appended here to take
    // part in the unpaved test and the fill below.
    all.push_back(added);
    bool unpaved = false;
    for (kStrt* s : all)
        if (StreetGroupOf(*s) != 10)
            unpaved = true;
    if (!unpaved)
        return;
    for (kStrt* s : all) {
        viColor fill;
        if (StreetGroupOf(*s) != 10 || s->GetStyle().GetFillColor(fill))
            continue;
        // A street already in the layer has its state saved in a command before the fill changes;
        // saved later, the command would hold the new fill. The pushed id makes the command's path
        // lead to that street. The added street gets no such command.
        if (s != added) {
            m.PushId(uint32_t(s->GetId()));
            m.AddCommand(new kCmdMorphShape(d, m.GetPath(), s->SaveStateToMemory(), LoadResString(5535)));
            m.PopId();
        }
        s->GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
        s->PropagateStyle();
    }
}

void kStrtLayer::ExecContextCommandAtPoint(event_OLEDrag& e, kCmdMachine& m)
{
    kToolContext none;
    kToolContext& ctx = e.GetToolContext() ? *e.GetToolContext() : none;
    // The shape's id is on the machine's path while it handles the command, so commands it records
    // there are addressed through it. Push and pop must stay paired.
    auto pass = [&](kShape* s) {
        m.PushId(uint32_t(s->GetId()));
        s->Exec_ContextCommand(e, m);
        m.PopId();
    };
    if (kShape* target = GetShapes().FindCommandTarget(e, 2.0 * PickTolerance(&ctx))) {
        pass(target);
        return;
    }
    if (ctx.dc && ctx.dc->m_formEntry)
        return;
    // A fresh plain click picks what lies at the point; the stripe tool never sees it.
    GetShapes().DeselectAll(ctx);
    // Calling kLayer's handler by name bypasses this class's Ntfy_mouse. The press and release
    // form a complete click at the drop point.
    event_mouse press(e.GetToolContext(), MouseKind::LeftDown, 1, e.point, e.point);
    kLayer::Ntfy_mouse(press, m);
    event_mouse release(e.GetToolContext(), MouseKind::LeftUp, 0, e.point, e.point);
    kLayer::Ntfy_mouse(release, m);
    // With nothing or several shapes selected there is no clear receiver, and the command is
    // dropped.
    if (GetShapes().Selection().size() == 1)
        if (kShape* s = FindShape(GetShapes().Selection()[0]))
            pass(s);
}

// Rebuilds the curb returns and hidden zones of one surface group. The managers and the collector
// live for this call alone; curb returns end up in the layer, either reused, new or deleted.
void kStrtLayer::IntersectStreetBorders(const std::vector<kStrt*>& group, const DgmScale* scale,
                                        const StreetOptions& options, int32_t setback)
{
    if (group.empty())
        return;
    kBorderIntersectColl coll;
    coll.layer = this;
    coll.streets = group;
    coll.defaultSetback = setback;
    // Gather the curb returns that touch this group on either side. The break matters: with both
    // streets in the group a curb return would otherwise be listed twice and deleted twice below.
    for (kCrbRet* c : CurbReturns())
        for (kStrt* s : group)
            if (c->streetA == uint32_t(s->GetId()) || c->streetB == uint32_t(s->GetId())) {
                coll.oldCurbReturns.push_back(c);
                break;
            }
    std::vector<std::unique_ptr<kBorderManager>> owned;
    std::vector<kBorderManager*> borders;
    for (kStrt* s : group) {
        kSCStrp* F = s->components.FirstStripe();
        kSCStrp* L = s->components.LastStripe();
        // A street needs two distinct edge stripes to have borders. One without them gets no
        // managers, yet its caps still cut other borders further down.
        if (!F || !L || F == L)
            continue;
        for (kSCStrp* b : {F, L}) {
            owned.push_back(std::make_unique<kBorderManager>(s, b));
            borders.push_back(owned.back().get());
        }
    }
    // Each pair of borders is visited once, leaving out the two borders of one street. Two streets
    // have four borders and six pairs, of which four are intersected.
    for (size_t i = 0; i < borders.size(); ++i)
        for (size_t j = i + 1; j < borders.size(); ++j) {
            if (borders[i]->street->GetId() == borders[j]->street->GetId())
                continue;
            coll.border1 = borders[i];
            coll.border2 = borders[j];
            coll.capLine = nullptr;
            // Repeated points are filtered within one pair of borders, so the list starts empty
            // for each pair.
            coll.seen.clear();
            IntersectWith(borders[i]->border->mainOutline.Figure(), borders[j]->border->mainOutline.Figure(), coll, 0);
        }
    // Second pass: the end caps of each street against the borders of the others. Setting capLine
    // switches AddIntersection to adding breaks alone.
    for (kStrt* S : group)
        for (kBorderManager* B : borders) {
            if (B->street == S)
                continue;
            coll.border1 = B;
            coll.border2 = nullptr;
            coll.capStreetId = uint32_t(S->GetId());
            for (const olLn* cap : {&S->startCap, &S->endCap}) {
                coll.capLine = cap;
                IntersectWith(B->border->mainOutline.Figure(), *cap, coll, 0);
            }
        }
    coll.capLine = nullptr;
    std::vector<kCrbRet*>& fresh = coll.newCurbReturns;
    // Overlaps are settled before the curb returns put their breaks on the borders, so that breaks
    // and zones follow the final curb returns.
    for (size_t k = 0; k < fresh.size(); ++k)
        for (size_t l = k + 1; l < fresh.size(); ++l)
            if (OverlapOnFirstSharedBorder(*fresh[k], *fresh[l]))
                fresh[k]->ResolveOverlap(*this, *fresh[l]);
    const int32_t top = group.back()->GetId();
    for (kCrbRet* c : fresh) {
        c->AddBreaksToBorders(borders);
        kShape* existing = nullptr;
        if (c->GetId() && GetShapes().Lookup(c->GetId(), existing) && existing == c) {
            // Directly above the group's top street.
            int32_t next = 0;
            // A reused curb return is moved in two steps. It is first inserted before the top
            // street, then the street is moved before it, which turns "curb, top" into "top,
            // curb".
            kShape* detached = GetShapes().Detach(c->GetId(), &next);
            if (!GetShapes().InsertBeforeId(detached, top))
                delete detached;
            else
                GetShapes().MoveBeforeId(top, c->GetId());
        } else {
            GetShapes().AddAfterId(c, top);
        }
    }
    // What is still on the old list was not claimed by a crossing, so its corner no longer exists.
    for (kCrbRet* c : coll.oldCurbReturns)
        delete GetShapes().RemoveById(c->GetId());
    coll.oldCurbReturns.clear();
    // Zones need the breaks from crossings, caps and curb returns, so they are built once these
    // are complete, and the streets recalculate last.
    for (kBorderManager* b : borders)
        b->BuildZones(group, fresh);
    for (kStrt* s : group)
        s->RecalcIntersections(group, fresh, scale, options, setback);
}
