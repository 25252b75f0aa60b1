/*
 * Implements the parts of a street's cross-section: an ordered list of stripes with bands (lanes,
 * shoulders, a divider) between them, plus the name label and the intersection areas. Edits look
 * for a stripe or band near a point, then insert a band together with a new stripe, or remove a
 * band together with one of its two stripes, so that stripes and bands keep alternating. A new
 * part only gets its rank in the list; its real position comes from PlaceAlongAxis with an offset
 * from the axis. A stripe has a main outline that may carry offsets and a second, plain parallel
 * one, whose patterns are worked out from those offsets.
 */
#include "streets/street_components.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <array>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "core/vi_color.h"
#include "figures/crosswalk.h"
#include "figures/figure_ui.h"
#include "figures/poly.h"
#include "figures/poly_offset_arc.h"
#include "lines/free_stripe.h"
#include "figures/offset_arc.h"
#include "platform/archive/archive.h"
#include "shapes/dgm_scale.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"
#include "streets/street.h"

// A loading archive can create the concrete kinds by their class; kStComp is registered for type
// tests only.
IMPLEMENT_DYNAMIC(kStComp, kShape)
IMPLEMENT_SERIAL(kSCRgn, kStComp, 1)
IMPLEMENT_SERIAL(kSCLane, kSCRgn, 1)
IMPLEMENT_SERIAL(kSCShldr, kSCRgn, 1)
IMPLEMENT_SERIAL(kSCDiv, kSCRgn, 1)
IMPLEMENT_SERIAL(kSCStrp, kStComp, 1)
IMPLEMENT_SERIAL(kSCName, kStComp, 1)
IMPLEMENT_SERIAL(kSCInt, kStComp, 1)

namespace {

constexpr double kStreetPi = 3.14159265358979323846;

// Turns NaN and infinities into 0, so loaded label positions and stripe cuts stay usable in later
// arithmetic.
double StreetFinite(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

int StreetSettingInt(const wchar_t* section, const wchar_t* key, int def)
{
    // The settings store is optional: without one in the environment the caller's default is
    // returned.
    CSettingsMgr* store = DgmScale::Environment().userSettings;
    return store ? store->GetProfileIntW(section, key, def) : def;
}

// Half the drawn line width plus one.
double StreetReachOf(const kStyle& s)
{
    return s.GetDrawnLineWeight() / 2.0 + 1.0;
}

kStrpPtrn InitialisedPattern(uint16_t kind, const DgmScale* scale)
{
    kStrpPtrn p;
    kStrpPtrn::InitPattern(p, kind, scale);
    // Position and mergeable are set after InitPattern, so they hold whatever that call left in
    // them: the pattern begins at the start of the stripe.
    p.position = 0.0;
    p.mergeable = 1;
    return p;
}

// The pattern of a new solid side stripe (bike lanes, shoulders).
kStrpPtrn PlainSolidPattern()
{
    kStrpPtrn p;
    p.kind = 1;
    p.position = 0.0;
    p.dash = 100;
    p.gap = 50;
    p.firstDash = 100;
    p.firstGap = 0;
    p.innerGap = 0;
    p.mergeable = 1;
    return p;
}

// The old patterns are dropped first, so p covers the whole stripe whatever was set before.
void OnlyPattern(olStrp& s, const kStrpPtrn& p)
{
    s.Patterns.RemoveAll();
    s.AddPattern(p);
}

} // namespace

int32_t StreetLengthSetting(const DgmScale* scale, const std::wstring& key, const std::wstring& defText,
                            int32_t fallback)
{
    // Without a scale a text such as "10 ft" can't be turned into world units, so the plain number
    // in fallback is used and defText is ignored.
    return scale ? scale->ReadLengthSetting(L"StreetDefaults", key, defText, fallback) : fallback;
}

// A missing key counts as false. Case is ignored, so "True" passes, but other words such as "1" or
// "yes" are false too.
bool StreetOptionIsTrue(const StreetOptions& options, const std::wstring& key)
{
    auto it = options.find(key);
    if (it == options.end())
        return false;
    std::wstring v = it->second;
    for (auto& c : v)
        c = wchar_t(std::towlower(c));
    return v == L"true";
}

// ---- component list -----------------------------------------------------------------

kStCompColl& kStCompColl::operator=(const kStCompColl& other)
{
    kShapeManager::operator=(other);
    return *this;
}

void kStCompColl::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    // A restored list takes the stored id counter back, so snapshots restore exactly.
    if (ar.IsLoading()) {
        // The list is emptied before the base reads, so loading into a used list does not mix old
        // components with the restored ones.
        DeleteAll();
        m_maxId = 0;
    }
    kShapeManager::Serialize(ar);
    // Components() and At() cast without a check, so a shape of another class has to be refused
    // here, before anyone uses the list.
    if (ar.IsLoading())
        for (kShape* s : m_shapes)
            if (!dynamic_cast<kStComp*>(s))
                throw ArchiveException(ArchiveException::badClass, "street component of another class");
}

// Joins the boxes of the components but leaves out intersection areas. Empty boxes are skipped and
// the first real box starts the result; otherwise the zeroed rectangle would pull the origin into
// it. With nothing to join, the zeroed rectangle comes back.
WorldRect kStCompColl::GetBounds() const
{
    WorldRect r{};
    bool any = false;
    for (kShape* s : m_shapes) {
        if (dynamic_cast<kSCInt*>(s))
            continue;
        const WorldRect b = s->GetBounds();
        if (b.IsEmpty())
            continue;
        if (!any) {
            r = b;
            any = true;
        } else {
            RectUnion(r, b);
        }
    }
    return r;
}

// Follows the same rules as GetBounds, but asks each component for its extent on the device, which
// lets the name label measure its text when withText is set.
WorldRect kStCompColl::GetExtent(SDC& dc, bool withText) const
{
    WorldRect r{};
    bool any = false;
    for (kShape* s : m_shapes) {
        if (dynamic_cast<kSCInt*>(s))
            continue;
        const WorldRect b = s->GetExtent(dc, withText);
        if (b.IsEmpty())
            continue;
        if (!any) {
            r = b;
            any = true;
        } else {
            RectUnion(r, b);
        }
    }
    return r;
}

// The pointers come in list order, which is the order across the street. They still belong to the
// list and go stale when a component is removed.
std::vector<kStComp*> kStCompColl::Components() const
{
    std::vector<kStComp*> out;
    for (kShape* s : m_shapes)
        out.push_back(static_cast<kStComp*>(s));
    return out;
}

// Gives -1 when c is not in the list.
int kStCompColl::IndexOf(const kStComp* c) const
{
    int i = 0;
    for (kShape* s : m_shapes) {
        if (s == c)
            return i;
        ++i;
    }
    return -1;
}

// An index outside the list gives null, so callers may probe past the ends.
kStComp* kStCompColl::At(int index) const
{
    if (index < 0 || size_t(index) >= m_shapes.size())
        return nullptr;
    auto it = m_shapes.begin();
    std::advance(it, index);
    return static_cast<kStComp*>(*it);
}

kSCStrp* kStCompColl::FirstStripe() const
{
    for (kShape* s : m_shapes)
        if (auto* st = dynamic_cast<kSCStrp*>(s))
            return st;
    return nullptr;
}

kSCStrp* kStCompColl::LastStripe() const
{
    for (auto it = m_shapes.rbegin(); it != m_shapes.rend(); ++it)
        if (auto* st = dynamic_cast<kSCStrp*>(*it))
            return st;
    return nullptr;
}

kSCName* kStCompColl::NameLabel() const
{
    for (kShape* s : m_shapes)
        if (auto* n = dynamic_cast<kSCName*>(s))
            return n;
    return nullptr;
}

// The place is found by the id of at, so at must already be in this list.
void kStCompColl::InsertBefore(kStComp* add, const kStComp* at)
{
    AddBeforeId(add, at->GetId());
}

void kStCompColl::InsertAfter(kStComp* add, const kStComp* at)
{
    AddAfterId(add, at->GetId());
}

// The component is destroyed here; c and other pointers to it must not be used afterwards.
void kStCompColl::RemoveAndDelete(kStComp* c)
{
    delete RemoveById(c->GetId());
}

void kStCompColl::SetNameComponent(kSCName* name)
{
    // The old label is deleted even when name is null, so passing null removes the label. For the
    // same reason name must not be the label already in the list. The new one goes to the tail,
    // behind the stripes and bands.
    if (kSCName* old = NameLabel())
        RemoveAndDelete(old);
    if (name)
        AddTail(name);
}

// Distances are measured to the drawn edge and stop at 0, so overlapping stripes can tie; the
// first in list order then wins. Without stripes the result is null and the distance is the
// largest double.
kSCStrp* kStCompColl::FindNearestStripe(const SPoint& p, double* distance) const
{
    kSCStrp* best = nullptr;
    double bestD = std::numeric_limits<double>::max();
    for (kSCStrp* s : OfKind<kSCStrp>()) {
        const double d = s->DistanceTo(p);
        if (d < bestD) {
            bestD = d;
            best = s;
        }
    }
    if (distance)
        *distance = bestD;
    return best;
}

// Gives the heading for a vehicle dropped at p, from the direction of the band under it. Lanes on
// the two sides of the divider get opposite headings; without a divider the lanes are split in the
// middle. False means that the setting turns this off or that p lies on no lane or divider.
bool kStCompColl::Qry_VehicleRotation(const SPoint& p, double* angle) const
{
    const int setting = StreetSettingInt(L"StreetDefaults", L"AutoVehicleRotation", 2);
    if (setting == 0)
        return false;
    // Setting 1 adds a full turn, which leaves the line's own direction A; other nonzero settings
    // add half a turn, which reverses it. This swaps the headings of both sides of the street.
    const double t = setting == 1 ? 2.0 : 1.0;
    // The band's direction angle at the point's foot on its centre line.
    auto direction = [&](const kSCRgn& band, SPoint& n) {
        const outlineFigure& line = band.centreLine;
        n = line.GetNearestPoint(p);
        double a = 0.0;
        // The point this returns is not needed: the call is made for the angle it writes to a. The
        // angle is taken at n, the foot of p on the line.
        line.GetPointAtDistanceAndOffset(line.GetDistanceAlong(n), 1000.0, &a);
        return a;
    };
    auto normalise = [](double x) { return NormalizeAngle(x, 4); };
    kSCDiv* div = nullptr;
    for (kSCDiv* d : OfKind<kSCDiv>()) {
        div = d;
        break;
    }
    if (div && div->HitTest(p, 0)) {
        SPoint n;
        const double A = direction(*div, n);
        const double e = SPoint::Distance(n, p);
        // The side of p is found by stepping the same distance e to both sides of the foot and
        // seeing which step lands nearer to p. The two halves of a divider differ by half a turn
        // (t against t - 1). A point right on the centre line takes the second branch, because the
        // comparison is strict.
        const SPoint plus = div->centreLine.OffsetPerpendicular(n, e);
        const SPoint minus = div->centreLine.OffsetPerpendicular(n, -e);
        if (SPoint::DistanceSquared(p, plus) < SPoint::DistanceSquared(p, minus))
            *angle = normalise(t * kStreetPi + A);
        else
            *angle = normalise((t - 1) * kStreetPi + A);
        return true;
    }
    const std::vector<kSCLane*> lanes = OfKind<kSCLane>();
    kSCLane* hit = nullptr;
    size_t hitIndex = 0;
    for (size_t i = 0; i < lanes.size(); ++i)
        if (lanes[i]->HitTest(p, 0)) {
            hit = lanes[i];
            hitIndex = i;
            break;
        }
    if (!hit)
        return false;
    SPoint n;
    const double A = direction(*hit, n);
    const double c = normalise(t * kStreetPi + A);
    const double f = normalise(c + kStreetPi);
    if (div) {
        // Whichever of the two comes first in the list tells the side: reaching the lane before
        // the divider means it lies ahead of it and keeps c, otherwise it gets the opposite f.
        for (kShape* s : m_shapes) {
            if (s == hit) {
                *angle = c;
                return true;
            }
            if (s == div) {
                *angle = f;
                return true;
            }
        }
        return false;
    }
    // With 4 lanes m is 1, so lanes 0 and 1 get c and lanes 2 and 3 get f. With 3 lanes m is 1 as
    // well, and the middle lane goes with the first.
    const size_t m = (lanes.size() - 1) / 2;
    *angle = hitIndex <= m ? c : f;
    return true;
}

// Finds the nearest stripe beside which a lane may be added and tells on which side of it. AddLane
// and AddBikeLane rely on this pair of answers to keep new lanes between the outer borders.
kSCStrp* kStCompColl::FindInsertionStripe(const SPoint& p, bool* before) const
{
    double best = std::numeric_limits<double>::max();
    kSCStrp* result = nullptr;
    bool b = false;
    for (kSCStrp* s : OfKind<kSCStrp>()) {
        const double d = s->DistanceTo(p);
        // Written as a negated comparison so that a NaN distance is skipped too. On a tie the
        // earlier stripe stays.
        if (!(d < best))
            continue;
        kSCRgn* B = Before<kSCRgn>(s);
        kSCRgn* F = After<kSCRgn>(s);
        const bool bq = dynamic_cast<kSCDiv*>(B) || dynamic_cast<kSCLane*>(B);
        const bool fq = dynamic_cast<kSCDiv*>(F) || dynamic_cast<kSCLane*>(F);
        // A stripe that touches neither a lane nor a divider, such as the outer edge of a
        // shoulder, is passed over, so the lane can't land outside the shoulder.
        if (!bq && !fq)
            continue;
        result = s;
        best = d;
        // At the last border the band before is a lane, so the new lane goes before the stripe; at
        // the first border only the band after is a lane, so it goes after. Both stay inside the
        // street. Next to a divider the lane goes on the side away from it.
        b = dynamic_cast<kSCDiv*>(F) || dynamic_cast<kSCLane*>(B);
    }
    if (before)
        *before = result ? b : false;
    return result;
}

// Only the first and the last stripe can take a shoulder. Equal distances choose the first, and
// fewer than two stripes give null.
kSCStrp* kStCompColl::FindShoulderStripe(const SPoint& p) const
{
    const std::vector<kSCStrp*> s = OfKind<kSCStrp>();
    if (s.size() < 2)
        return nullptr;
    const double df = s.front()->mainOutline.DistanceTo(p);
    const double dl = s.back()->mainOutline.DistanceTo(p);
    return dl < df ? s.back() : s.front();
}

// Returns either the divider already present or the stripe at which a new one should go;
// SetDivider tells the two apart by class. Null means no lane of kind 0, or a middle lane without
// a stripe on both sides.
kStComp* kStCompColl::FindDividerSite() const
{
    for (kSCDiv* d : OfKind<kSCDiv>())
        return d;
    std::vector<kSCLane*> travel;
    for (kSCLane* l : OfKind<kSCLane>())
        if (l->laneKind == 0)
            travel.push_back(l);
    if (travel.empty())
        return nullptr;
    // With 4 such lanes index 1 is taken, so the site is the stripe between the second and third.
    // With 3 it is also index 1, which leaves two lanes before the site and one after.
    kSCLane* mid = travel[(travel.size() - 1) / 2];
    if (!Before<kSCStrp>(mid))
        return nullptr;
    return After<kSCStrp>(mid);
}

// Adds a lane and its stripe near the given point or, without one, where the street stays most
// balanced. The new stripe gets a pattern that fits the bands now on its two sides.
void kStCompColl::AddLane(int32_t width, const DgmScale* scale, int32_t surface, const SPoint* point)
{
    SPoint at;
    if (point) {
        at = *point;
    } else {
        const std::vector<kSCStrp*> stripes = OfKind<kSCStrp>();
        kSCDiv* div = nullptr;
        for (kSCDiv* d : OfKind<kSCDiv>()) {
            div = d;
            break;
        }
        bool found = false;
        if (div) {
            int L = 0, R = 0;
            bool past = false;
            for (kShape* s : m_shapes) {
                if (s == div)
                    past = true;
                else if (dynamic_cast<kSCLane*>(s))
                    (past ? R : L)++;
            }
            kSCStrp* sb = Before<kSCStrp>(div);
            kSCStrp* sa = After<kSCStrp>(div);
            if (sb && sa) {
                // The side with fewer lanes gets the new one: L = 2 and R = 1 choose the stripe
                // after the divider. On a tie it goes before the divider, and RemoveLane, which
                // takes from the fuller side, would take it from there again.
                at = (R < L ? sa : sb)->mainOutline.GetStartPoint();
                found = true;
            }
        }
        if (!found) {
            if (stripes.size() >= 2) {
                const SPoint a = stripes.front()->mainOutline.GetStartPoint();
                const SPoint b = stripes.back()->mainOutline.GetStartPoint();
                // The difference is taken in 64 bits because two 32-bit coordinates of opposite
                // sign can be further apart than an int32_t can hold.
                at = SPoint(int32_t(a.x + (int64_t(b.x) - a.x) / 2), int32_t(a.y + (int64_t(b.y) - a.y) / 2));
            } else {
                at = RectCenter(GetBounds());
            }
        }
    }
    bool before = false;
    kSCStrp* S = FindInsertionStripe(at, &before);
    if (!S)
        return;
    auto* lane = new kSCLane(width, 0);
    // The new stripe borrows the end points of S as a starting shape; its real line is set by
    // PlaceAlongAxis.
    auto* stripe = new kSCStrp(S->mainOutline.GetStartPoint(), S->mainOutline.GetEndPoint());
    // Both orders keep stripes and bands alternating: before S the list becomes stripe, lane, S;
    // after S it becomes S, lane, stripe.
    if (before) {
        InsertBefore(stripe, S);
        InsertBefore(lane, S);
    } else {
        InsertAfter(lane, S);
        InsertAfter(stripe, lane);
    }
    uint16_t kind = 1;
    // The neighbours are looked up after the insertion, because the pattern depends on what lies
    // on each side of the new stripe.
    kSCRgn* B = Before<kSCRgn>(stripe);
    kSCRgn* F = After<kSCRgn>(stripe);
    if (auto* d = dynamic_cast<kSCDiv*>(B)) {
        // These kinds match SetDivider: beside a divider of kind 2 the stripe after it gets 4 and
        // the stripe before it 5, and beside kind 3 both get 3. Between two lanes of kind 0 the
        // stripe gets kind 2, and in the remaining cases 1.
        kind = d->dividerKind == 2 ? 4 : d->dividerKind == 3 ? 3 : 1;
    } else if (auto* d2 = dynamic_cast<kSCDiv*>(F)) {
        kind = d2->dividerKind == 2 ? 5 : d2->dividerKind == 3 ? 3 : 1;
    } else {
        auto* bl = dynamic_cast<kSCLane*>(B);
        auto* fl = dynamic_cast<kSCLane*>(F);
        if (bl && fl && bl->laneKind == 0 && fl->laneKind == 0)
            kind = 2;
    }
    // On a surface other than 10 the choice above is overruled with kind 0, the kind
    // InvisiblePattern uses.
    if (surface != 10)
        kind = 0;
    stripe->SetSinglePattern(kind, scale);
}

void kStCompColl::AddBikeLane(int32_t width, const SPoint& point)
{
    bool before = false;
    kSCStrp* S = FindInsertionStripe(point, &before);
    if (!S)
        return;
    auto* lane = new kSCLane(width, 1);
    auto* stripe = new kSCStrp(S->mainOutline.GetStartPoint(), S->mainOutline.GetEndPoint());
    OnlyPattern(stripe->mainOutline, PlainSolidPattern());
    // The existing stripe is made solid as well, so the lane is bounded by solid lines on both
    // sides; whatever patterns S had are lost.
    OnlyPattern(S->mainOutline, PlainSolidPattern());
    if (before) {
        InsertBefore(stripe, S);
        InsertBefore(lane, S);
    } else {
        InsertAfter(lane, S);
        InsertAfter(stripe, lane);
    }
}

// Puts a shoulder inside the nearer outer stripe, which remains the border and keeps its pattern;
// the new solid stripe separates the shoulder from its neighbour. Nothing happens if that side
// already has a shoulder.
void kStCompColl::AddShoulder(int32_t width, const SPoint& point)
{
    kSCStrp* S = FindShoulderStripe(point);
    if (!S)
        return;
    // A band before S means that S is the last stripe. The list then ends stripe, shoulder, S; at
    // the first stripe it begins S, shoulder, stripe.
    if (kSCRgn* band = Before<kSCRgn>(S)) {
        if (dynamic_cast<kSCShldr*>(band))
            return;
        auto* stripe = new kSCStrp(S->mainOutline.GetStartPoint(), S->mainOutline.GetEndPoint());
        OnlyPattern(stripe->mainOutline, PlainSolidPattern());
        InsertBefore(stripe, S);
        InsertBefore(new kSCShldr(width), S);
        return;
    }
    kSCRgn* band = After<kSCRgn>(S);
    if (!band || dynamic_cast<kSCShldr*>(band))
        return;
    auto* stripe = new kSCStrp(S->mainOutline.GetStartPoint(), S->mainOutline.GetEndPoint());
    OnlyPattern(stripe->mainOutline, PlainSolidPattern());
    auto* shoulder = new kSCShldr(width);
    InsertAfter(shoulder, S);
    InsertAfter(stripe, shoulder);
}

// Replaces the present divider or opens the middle of the street for a new one, then sets the
// patterns of the two stripes beside it. The width comes from the settings according to the kind,
// with 100, 50 or 200 as fallback numbers.
void kStCompColl::SetDivider(int32_t kind, const DgmScale* scale)
{
    uint16_t p1 = 1, p2 = 1;
    int32_t width = 0;
    if (kind == 2) {
        p1 = 5, p2 = 4;
        width = StreetLengthSetting(scale, L"2WayLeftTurnLaneDividerWidth", L"10 ft", 100);
    } else if (kind == 3) {
        p1 = p2 = 3;
        width = StreetLengthSetting(scale, L"PaintedDividerWidth", L"4 ft", 50);
    } else {
        width = StreetLengthSetting(scale, L"RaisedDepressedDividerWidth", L"20 ft", 200);
    }
    kStComp* X = FindDividerSite();
    if (!X)
        return;
    auto* div = new kSCDiv(width, uint8_t(kind));
    if (auto* old = dynamic_cast<kSCDiv*>(X)) {
        // The new divider goes in before the old one is deleted, because the old one marks the
        // place.
        InsertBefore(div, old);
        RemoveAndDelete(old);
    } else if (auto* st = dynamic_cast<kSCStrp*>(X)) {
        // The lanes on both sides need a stripe of their own, so the middle stripe is doubled:
        // lane, stripe becomes lane, new stripe, divider, stripe.
        auto* stripe = new kSCStrp(st->mainOutline.GetStartPoint(), st->mainOutline.GetEndPoint());
        InsertBefore(stripe, st);
        InsertBefore(div, st);
    } else {
        // The divider has not entered the list on this branch, so it has to be freed here.
        delete div;
        return;
    }
    kSCStrp* sb = Before<kSCStrp>(div);
    kSCStrp* sa = After<kSCStrp>(div);
    if (sb && sa) {
        // Both stripes are reset even when one divider replaces another, so patterns set by hand
        // beside it are replaced.
        OnlyPattern(sb->mainOutline, InitialisedPattern(p1, scale));
        OnlyPattern(sa->mainOutline, InitialisedPattern(p2, scale));
    }
}

// Removes the band nearest to the point together with one of its stripes and returns the label for
// the command. The result is empty when there is no band, or when the nearest one is the last
// lane, which must stay.
std::wstring kStCompColl::RemoveRegion(const SPoint& point)
{
    kSCRgn* D = nullptr;
    double best = std::numeric_limits<double>::max();
    for (kSCRgn* r : OfKind<kSCRgn>()) {
        const double d = r->DistanceTo(point);
        if (d < best) {
            best = d;
            D = r;
        }
    }
    if (!D)
        return {};
    const std::vector<kSCLane*> lanes = OfKind<kSCLane>();
    if (lanes.size() == 1 && lanes.front() == D)
        return {};
    // The label is read now because D is deleted below.
    const std::wstring label = D->GetRemoveLabel();
    kSCStrp* S1 = Before<kSCStrp>(D);
    kSCStrp* S2 = After<kSCStrp>(D);
    if (!S1 || !S2)
        return label;
    kSCRgn* before = Before<kSCRgn>(S1);
    kSCRgn* after = After<kSCRgn>(S2);
    // The stripe facing a lane goes and the one that borders something else stays. With a divider
    // before and a lane after, S1, the divider's edge, is kept; with a lane before and a shoulder
    // or the border after, S2 is kept. If no lane is on either side, a divider before also keeps
    // S1.
    const bool keepFirst = dynamic_cast<kSCLane*>(after) ||
                           (!dynamic_cast<kSCLane*>(before) && !dynamic_cast<kSCLane*>(after) &&
                            dynamic_cast<kSCDiv*>(before));
    RemoveAndDelete(D);
    RemoveAndDelete(keepFirst ? S2 : S1);
    return label;
}

// Removes a lane from the fuller side of the divider or, without a divider, the band nearest to
// the middle. The last lane is never taken. The choice is passed on as a point, and RemoveRegion
// does the work.
void kStCompColl::RemoveLane()
{
    if (OfKind<kSCLane>().size() < 2)
        return;
    SPoint p;
    kSCDiv* div = nullptr;
    for (kSCDiv* d : OfKind<kSCDiv>()) {
        div = d;
        break;
    }
    if (div) {
        int L = 0, R = 0;
        bool past = false;
        for (kShape* s : m_shapes) {
            if (s == div)
                past = true;
            else if (dynamic_cast<kSCLane*>(s))
                (past ? R : L)++;
        }
        kSCStrp* sb = Before<kSCStrp>(div);
        kSCStrp* sa = After<kSCStrp>(div);
        if (sb && sa) {
            // The lane next to the divider on the side with more lanes is taken; equal counts take
            // from the side after the divider.
            kSCRgn* band = L > R ? Before<kSCRgn>(sb) : After<kSCRgn>(sa);
            if (auto* lane = dynamic_cast<kSCLane*>(band))
                p = lane->centreLine.GetStartPoint();
        }
    } else {
        const std::vector<kSCStrp*> st = OfKind<kSCStrp>();
        if (st.size() >= 2) {
            const SPoint a = st.front()->mainOutline.GetStartPoint();
            const SPoint b = st.back()->mainOutline.GetStartPoint();
            p = SPoint(int32_t(a.x + (int64_t(b.x) - a.x) / 2), int32_t(a.y + (int64_t(b.y) - a.y) / 2));
        } else {
            p = RectCenter(GetBounds());
        }
    }
    // A point still at its default means that no lane was picked above, so the centre of the
    // street is tried instead.
    if (p == SPoint())
        p = RectCenter(GetBounds());
    RemoveRegion(p);
}

void kStCompColl::RemoveDivider()
{
    for (kSCDiv* d : OfKind<kSCDiv>()) {
        // Going through RemoveRegion removes one of the divider's stripes too, so two stripes are
        // not left side by side. The loop ends at once, since d no longer exists.
        RemoveRegion(d->centreLine.GetStartPoint());
        return;
    }
}

// ---- bands --------------------------------------------------------------------------

kSCRgn::kSCRgn(int32_t w) : width(w), centreLine(std::make_unique<olLn>(SPoint(0, 0), SPoint(100, 100))) {}

kSCRgn::kSCRgn(const kSCRgn& o) : kStComp(), width(o.width), centreLine(o.centreLine)
{
    CopyAttributesFrom(o);
}

// Kind 1 moves the whole band. For other kinds the tracker carries the handle index in Scratch[0]
// and, as raw bits, the angle in Scratch[1].
void kSCRgn::DragTo(const SPoint& point)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    if (t->DragKind == 1) {
        FollowWholeDrag(*this, *t, point);
        return;
    }
    centreLine.MoveHandle(point, int(t->DragKind), int(int64_t(t->Scratch[0])), std::bit_cast<double>(t->Scratch[1]));
}

// Shared by the lane, shoulder and divider, which write their own byte first and their own field
// last. The order here is the archive format and must be the same for storing and loading.
void kSCRgn::SerializeRegion(CArchive& ar)
{
    SerializeByte(ar, 1);
    kShape::Serialize(ar);
    centreLine.Serialize(ar);
    if (ar.IsStoring()) {
        ar << width;
    } else {
        ar >> width;
        // The flags are not stored, so a loaded band starts without them.
        componentFlags = 0;
    }
}

void kSCRgn::Serialize(CArchive& ar)
{
    SerializeRegion(ar);
}

// Covers the line alone; the width is not part of the body and keeps its present value when a body
// is restored.
void kSCRgn::SerializeBody(CArchive& ar)
{
    centreLine.Serialize(ar);
}

void kSCRgn::Scale(double f)
{
    GetStyle().Scale(f);
    // The width stays a whole number, so scaling by a factor and back again may not give exactly
    // the old width.
    width = RoundHalfTowardZero(double(width) * f);
    centreLine.Scale(f);
}

void kSCRgn::DrawSelection(SDC& dc)
{
    kStyle temp;
    temp.SetLineColorRGB(0xFF00FF, 0);
    temp.SetLinePattern(0);
    temp.ClearFill();
    // Nine pixels in world units: at 2.5 units per pixel that is 22.5, cut to 22. The clamp keeps
    // the value inside uint16_t before the cast, as an extreme zoom could exceed it.
    temp.SetLineWeight(uint16_t(std::clamp<double>(std::trunc(dc.GetWorldPerPixel() * 9), 0, 65535)));
    temp.SetBkMode(1);
    temp.SetRop2(7);
    kStyleSelector sel(dc, temp);
    centreLine.Draw(dc);
}

std::wstring kSCRgn::Qry_DimensionString() const
{
    return L"_width_=" + std::to_wstring(width);
}

bool kSCRgn::Qry_CommandEnabled(int32_t command, std::wstring* text) const
{
    static constexpr int32_t kWidthIds[] = {33201, 33203, 33204, 33205, 33206, 33208,
                                            33209, 33211, 33214, 33217, 33218, 33219};
    // Only the listed ids are answered here, as enabled and with a text of their own; the rest go
    // to the base class.
    if (std::find(std::begin(kWidthIds), std::end(kWidthIds), command) == std::end(kWidthIds))
        return kShape::Qry_CommandEnabled(command, text);
    if (text)
        *text = LoadResString(5533);
    return true;
}

bool kSCRgn::HitTest(const SPoint& p, int tolerance) const
{
    // The larger of the two values counts, not their sum: a width of 100 with a tolerance of 8
    // reaches 50 from the centre line. The halving is in whole numbers, so a width of 101 also
    // gives 50.
    return centreLine.HitTest(p, std::max<double>(tolerance, width / 2));
}

double kSCRgn::DistanceTo(const SPoint& p) const
{
    // Measured to the band's edge, so points within the band have distance 0. RemoveRegion depends
    // on this to find the band under a point.
    const double d = centreLine.DistanceTo(p) - width / 2;
    return d < 0 ? 0.0 : d;
}

void kSCRgn::PlaceAlongAxis(const outlineFigure& axis, int32_t offset)
{
    std::unique_ptr<outlineFigure> copy(axis.CreateParallel(offset));
    // If no parallel can be made at this offset, the band keeps its previous line.
    if (copy)
        centreLine.SetFigure(std::move(copy));
}

void kSCLane::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    SerializeRegion(ar);
    if (ar.IsStoring())
        ar << laneKind;
    else
        ar >> laneKind;
}

kShape* kSCLane::Clone() const
{
    auto* c = new kSCLane();
    c->width = width;
    // The figure itself is cloned, so the copy owns its line and can be moved without touching the
    // original.
    c->centreLine.SetFigure(std::unique_ptr<outlineFigure>(static_cast<outlineFigure*>(centreLine.Figure().Clone())));
    c->CopyAttributesFrom(*this);
    c->laneKind = laneKind;
    return c;
}

std::wstring kSCLane::GetRemoveLabel() const
{
    return LoadResString(5480);
}

void kSCShldr::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    SerializeRegion(ar);
}

kShape* kSCShldr::Clone() const
{
    auto* c = new kSCShldr();
    c->width = width;
    c->centreLine.SetFigure(std::unique_ptr<outlineFigure>(static_cast<outlineFigure*>(centreLine.Figure().Clone())));
    c->CopyAttributesFrom(*this);
    return c;
}

std::wstring kSCShldr::GetRemoveLabel() const
{
    return LoadResString(5482);
}

void kSCDiv::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    SerializeRegion(ar);
    if (ar.IsStoring())
        ar << dividerKind;
    else
        ar >> dividerKind;
}

kShape* kSCDiv::Clone() const
{
    auto* c = new kSCDiv();
    c->width = width;
    c->centreLine.SetFigure(std::unique_ptr<outlineFigure>(static_cast<outlineFigure*>(centreLine.Figure().Clone())));
    c->CopyAttributesFrom(*this);
    c->dividerKind = dividerKind;
    return c;
}

std::wstring kSCDiv::GetRemoveLabel() const
{
    return LoadResString(5479);
}

// ---- stripes ------------------------------------------------------------------------

kStrpPtrn kSCStrp::InvisiblePattern()
{
    // Differs from the solid pattern in its kind alone; the dash and gap lengths stay the same.
    kStrpPtrn p = PlainSolidPattern();
    p.kind = 0;
    return p;
}

kStrpPtrn kSCStrp::SolidPattern()
{
    return PlainSolidPattern();
}

kSCStrp::kSCStrp()
    : mainOutline(std::make_unique<olLn>(SPoint(0, 0), SPoint(100, 100))),
      secondOutline(std::make_unique<olLn>(SPoint(0, 0), SPoint(100, 100)))
{
    // Leaves both outlines without patterns, ready to be filled by Clone or by an archive.
    mainOutline.Patterns.RemoveAll();
    secondOutline.Patterns.RemoveAll();
}

kSCStrp::kSCStrp(const SPoint& start, const SPoint& end)
    : mainOutline(std::make_unique<olLn>(start, end)), secondOutline(std::make_unique<olLn>(start, end))
{
    // The main outline is left without a pattern on purpose: the caller sets one next, as AddLane
    // and AddBikeLane do. The second outline starts hidden.
    mainOutline.Patterns.RemoveAll();
    OnlyPattern(secondOutline, InvisiblePattern());
}

void kSCStrp::SetSinglePattern(uint16_t kind, const DgmScale* scale)
{
    OnlyPattern(mainOutline, InitialisedPattern(kind, scale));
}

void kSCStrp::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    kShape::Serialize(ar);
    SerializeBody(ar);
}

// The second outline is written only while it is in use, so its flag has to come first in the
// archive. When it was not stored, loading derives it from the main outline and hides it.
void kSCStrp::SerializeBody(CArchive& ar)
{
    mainOutline.Serialize(ar);
    if (ar.IsStoring()) {
        ar << reservedByte << usesSecondOutline;
        if (usesSecondOutline)
            secondOutline.Serialize(ar);
        return;
    }
    ar >> reservedByte >> usesSecondOutline;
    componentFlags = 0;
    if (usesSecondOutline) {
        secondOutline.Serialize(ar);
        mainOutline.RecalcEdges();
        secondOutline.RecalcEdges();
        // Comes last because the marks depend on the offsets of the main outline and on the
        // patterns of the second.
        ApplyMergeableMarks();
    } else {
        secondOutline.CopyFrom(mainOutline);
        // CopyFrom takes the main outline as a whole, so the patterns have to be replaced
        // afterwards to keep the copy from showing.
        OnlyPattern(secondOutline, InvisiblePattern());
        mainOutline.RecalcEdges();
    }
}

// The second outline is moved along even while it is unused, so it lies in the right place when
// the stripe begins to need it. The other moving methods do the same.
void kSCStrp::Transform(const Matrix& m)
{
    mainOutline.Transform(m);
    secondOutline.Transform(m);
}

void kSCStrp::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    mainOutline.Offset(d);
    secondOutline.Offset(d);
}

void kSCStrp::RotateAbout(double a, const SPoint& c)
{
    mainOutline.RotateAbout(a, c);
    secondOutline.RotateAbout(a, c);
}

void kSCStrp::MirrorAboutVertical(int32_t x)
{
    mainOutline.MirrorAboutVertical(x);
    secondOutline.MirrorAboutVertical(x);
}

void kSCStrp::MirrorAboutHorizontal(int32_t y)
{
    mainOutline.MirrorAboutHorizontal(y);
    secondOutline.MirrorAboutHorizontal(y);
}

void kSCStrp::Scale(double f)
{
    GetStyle().Scale(f);
    mainOutline.Scale(f);
    secondOutline.Scale(f);
}

void kSCStrp::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    mainOutline.Draw(dc);
    if (usesSecondOutline)
        secondOutline.Draw(dc);
}

void kSCStrp::DrawSelection(SDC& dc)
{
    mainOutline.DrawSelection(dc);
    if (usesSecondOutline)
        secondOutline.DrawSelection(dc);
}

void kSCStrp::DrawTracking(SDC& dc)
{
    const ksDragTracker* t = DragTrackerOf(*this);
    // Kinds 12 and 13 are drags of a pattern boundary, on the main and on the second outline. Just
    // that handle is drawn; an index that no longer fits falls back to the first pattern.
    if (t && (t->DragKind == 12 || t->DragKind == 13)) {
        const olStrp& o = t->DragKind == 12 ? mainOutline : secondOutline;
        const size_t n = o.Patterns.items.size();
        if (n == 0)
            return;
        int index = int(int64_t(t->Scratch[0]));
        if (index < 0 || size_t(index) >= n)
            index = 0;
        o.AddPatternHandle(dc, index);
        return;
    }
    mainOutline.DrawTracking(dc);
}

void kSCStrp::DrawDragFeedback(SDC& dc, int pass)
{
    (void)pass;
    if (DragTrackerOf(*this))
        DrawTracking(dc);
}

void kSCStrp::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    mainOutline.AddHandles(dc, out);
    mainOutline.AddSecondaryHandles(dc, out);
    mainOutline.AddPatternHandles(dc, out);
}

// Turns the handle under the point into a drag. The figure's own handles are tried first, then the
// pattern boundaries of the main outline (kind 12) and, when in use, of the second (kind 13).
bool kSCStrp::Qry_HandleHit(const SPoint& point, SDC& dc)
{
    const CHandlePoint* h = FindHitHandle(point, &dc);
    if (!h)
        return false;
    int kind = 0, index = 0;
    double angle = 0;
    if (!mainOutline.Figure().FindHandle(h->position, &kind, &index, &angle)) {
        angle = 0;
        if (mainOutline.FindPatternHandle(h->position, &kind, &index))
            kind = 12;
        else if (usesSecondOutline && secondOutline.FindPatternHandle(h->position, &kind, &index))
            kind = 13;
        else
            return false;
    }
    // The tracker exists only after BeginDrag, so the index and angle are stored in it afterwards.
    // The angle goes in as raw bits, and DragTo reads both back the same way.
    GetStyle().BeginDrag(*this, GetBounds(), uint32_t(kind), point);
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return false;
    t->Scratch[0] = uint64_t(int64_t(index));
    t->Scratch[1] = std::bit_cast<uint64_t>(angle);
    return true;
}

void kSCStrp::DragTo(const SPoint& point)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    const int index = int(int64_t(t->Scratch[0]));
    if (t->DragKind == 1) {
        FollowWholeDrag(*this, *t, point);
    } else if (t->DragKind == 13) {
        // Kind 13 merely says which outline is meant; to the outline itself this is an ordinary
        // pattern handle, so 12 is passed on.
        secondOutline.MoveHandle(point, 12, index, 0.0);
    } else {
        mainOutline.MoveHandle(point, int(t->DragKind), index, std::bit_cast<double>(t->Scratch[1]));
    }
}

// Finishes the drag on the outline it belonged to, brings the second outline into line and queues
// a recalculation of the streets. That command is added even when no tracker was active.
void kSCStrp::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    if (ksDragTracker* t = DragTrackerOf(*this)) {
        kToolContext* ctx = e.GetToolContext();
        SDC* dc = ctx ? ctx->dc : nullptr;
        const int kind = int(t->DragKind);
        if (kind == 13) {
            secondOutline.OnDragEnd();
        } else {
            if (kind == 12)
                mainOutline.MovePatternBoundary(int(int64_t(t->Scratch[0])), t->StartPoint, e.point);
            mainOutline.Ntfy_DragEnd(dc, e, kind);
            if (kind == 7 || kind == 8) {
                const auto* services = dynamic_cast<kDrawingServices*>(m.GetOwner());
                // The device's scale is preferred, then that of the drawing, then a default one,
                // so the limit below can be computed without a device.
                const DgmScale scale = dc ? dc->GetScale()
                                       : services && services->GetDrawingScale() ? *services->GetDrawingScale()
                                                                                  : DgmScale{};
                if (auto* poa = dynamic_cast<olPolyOffsetArc*>(&mainOutline.Figure())) {
                    // Offsets under half a foot are dropped: if a foot is 25 units, 12.5 rounds to
                    // 13 as the limit. The edges must then be computed anew, because the outline
                    // has changed.
                    poa->RemoveOffsetsBelow(std::round(0.5 * cfCrossWalk::OneFoot(scale)));
                    mainOutline.RecalcEdges();
                }
            }
            RefreshSecondOutline();
        }
    }
    auto* poa = dynamic_cast<const olPolyOffsetArc*>(&mainOutline.Figure());
    // The second outline is in use exactly as long as the main one has offsets; without them both
    // would lie on the same line.
    usesSecondOutline = poa && poa->HasOffsets() ? 1 : 0;
    kShape::Ntfy_DragEnd(e, m);
    m.AddCommand(new kCmdRecalcStreets(m.GetOwner(), m.GetPath()));
}

// When the second outline is an arc, its dimensions come first and the dash and gap text follows
// after a semicolon; otherwise the dash and gap text stands alone.
std::wstring kSCStrp::Qry_DimensionString() const
{
    const std::wstring dashGap = mainOutline.GetDashGapString();
    if (auto* arc = dynamic_cast<const olArc*>(&secondOutline.Figure())) {
        std::wstring out = arc->GetDimensionString();
        if (!dashGap.empty())
            out += L";" + dashGap;
        return out;
    }
    return dashGap;
}

std::wstring kSCStrp::Qry_ProfileKind() const
{
    if (auto* arc = dynamic_cast<const olArc*>(&secondOutline.Figure()))
        return arc->GetKindWord();
    return {};
}

double kSCStrp::Reach() const
{
    return StreetReachOf(GetStyle());
}

WorldRect kSCStrp::GetBounds() const
{
    WorldRect r = mainOutline.GetBoundRect();
    // The reach is cut to whole units: a drawn weight of 5 gives 3.5 and grows the box by 3. The
    // saturating sums keep a box at the coordinate limits from wrapping round.
    const int32_t g = int32_t(Reach());
    r.left = SaturatingAdd(r.left, -g);
    r.bottom = SaturatingAdd(r.bottom, -g);
    r.right = SaturatingAdd(r.right, g);
    r.top = SaturatingAdd(r.top, g);
    if (usesSecondOutline)
        RectUnion(r, secondOutline.GetBoundRect());
    return r;
}

bool kSCStrp::HitTest(const SPoint& p, int tolerance) const
{
    if (mainOutline.HitTest(p, tolerance))
        return true;
    return usesSecondOutline && secondOutline.HitTest(p, tolerance);
}

double kSCStrp::DistanceTo(const SPoint& p) const
{
    double d = mainOutline.DistanceTo(p);
    if (usesSecondOutline)
        d = std::min(d, secondOutline.DistanceTo(p));
    // Measured to the painted edge rather than the line's middle, and never below 0.
    d -= Reach();
    return d < 0 ? 0.0 : d;
}

kShape* kSCStrp::Clone() const
{
    auto* c = new kSCStrp();
    c->mainOutline.CopyFrom(mainOutline);
    c->secondOutline.CopyFrom(secondOutline);
    c->usesSecondOutline = usesSecondOutline;
    c->adjoiningDividerKind = adjoiningDividerKind;
    c->CopyAttributesFrom(*this);
    return c;
}

// Lays both outlines parallel to the axis at the given offset. The parallel is built as an arc
// chain C, handed to the main outline and then moved into the second, so C must not be used after
// that.
void kSCStrp::PlaceAlongAxis(const outlineFigure& axis0, int32_t offset)
{
    const outlineFigure* axis = &axis0;
    // A wrapped axis is opened first, since the class tests below need to see the actual figure.
    if (auto* w = dynamic_cast<const olWrap*>(axis))
        axis = &w->Figure();
    std::unique_ptr<olPolyArc> C;
    if (auto* chain = dynamic_cast<const olPolyArc*>(axis)) {
        C.reset(static_cast<olPolyArc*>(chain->CreateParallel(offset)));
    } else if (auto* oa = dynamic_cast<const olOffsetArc*>(axis)) {
        C.reset(static_cast<olPolyArc*>(oa->OutlinePath.CreateParallel(offset)));
    } else if (axis->IsStraight()) {
        const SPoint a = axis->OffsetPerpendicular(axis->GetStartPoint(), offset);
        const SPoint b = axis->OffsetPerpendicular(axis->GetEndPoint(), offset);
        C = std::make_unique<olPolyArc>(olArc(a, b));
    } else {
        const SPoint a = axis->OffsetPerpendicular(axis->GetStartPoint(), offset);
        const SPoint b = axis->OffsetPerpendicular(axis->GetEndPoint(), offset);
        const SPoint m = axis->OffsetPerpendicular(axis->GetMidPoint(), offset);
        olArc arc(a, b);
        // An axis that is neither a chain, an offset arc nor straight is rebuilt from three
        // shifted points: its start, end and middle.
        arc.SetThroughPoint(m);
        C = std::make_unique<olPolyArc>(arc);
    }
    // Without a parallel the stripe stays where it was.
    if (!C)
        return;
    if (auto* poa = dynamic_cast<olPolyOffsetArc*>(&mainOutline.Figure())) {
        // A figure of the right class is given the new path instead of being replaced by a fresh
        // one.
        poa->AssignPolyArc(*C);
    } else {
        mainOutline.SetFigure(std::make_unique<olPolyOffsetArc>(*C));
    }
    mainOutline.RecalcEdges();
    secondOutline.SetFigure(std::move(C));
    secondOutline.RecalcEdges();
    // Has to come last: it reads the cuts of the new main outline and the length of the new second
    // one.
    RefreshSecondOutline();
}

// Reads the offsets at the start (s) and end (e) of the main outline and the distances along it
// that go with them (ds, de). The outputs are zeroed first, so they are defined even when the
// result is false. True means that at least one end is offset.
bool kSCStrp::GetCuts(double& s, double& ds, double& e, double& de) const
{
    s = ds = e = de = 0.0;
    auto* poa = dynamic_cast<const olPolyOffsetArc*>(&mainOutline.Figure());
    if (!poa || !poa->HasOffsets())
        return false;
    poa->GetEndOffsets(&s, &ds, &e, &de);
    s = StreetFinite(s), ds = StreetFinite(ds), e = StreetFinite(e), de = StreetFinite(de);
    return s != 0.0 || e != 0.0;
}

// Shows the second outline only near the ends where the main one departs from it, and hides it in
// between. Pattern positions are fractions of the length, so the cuts are converted first. Where
// the existing patterns still fit, their boundaries are moved instead of making new ones.
void kSCStrp::RefreshSecondOutline()
{
    if (!usesSecondOutline) {
        OnlyPattern(secondOutline, InvisiblePattern());
        return;
    }
    double s, ds, e, de;
    if (GetCuts(s, ds, e, de)) {
        const double L = secondOutline.GetLength();
        if (!(L > 0))
            return;
        // With L = 1000, s = 40 and ds = 300, b is 300 - 100 = 200 and h is 0.2. With e = 40 and
        // de = 700, d is 800 and g is 0.8: visible up to 0.2, hidden to 0.8, visible again to the
        // end. An end without a cut gives b = 0 or d = L, so no visible piece there.
        const double b = s == 0 ? 0.0 : std::max(0.0, ds - 2.5 * std::fabs(s));
        const double d = e == 0 ? L : std::min(L, de + 2.5 * std::fabs(e));
        const double h = b / L, g = d / L;
        auto& P = secondOutline.Patterns.items;
        const size_t n = P.size();
        // The list is made anew if it has under two patterns, if an end without a cut has a
        // visible pattern, or if both ends are cut but just two patterns exist, one of them
        // hidden.
        const bool rebuild = n < 2 || (s == 0 && P.front()->kind != 0) ||
                             (s != 0 && e != 0 && n == 2 && (P[0]->kind == 0 || P[1]->kind == 0)) ||
                             (e == 0 && P.back()->kind != 0);
        auto at = [](uint16_t kind, double pos) {
            kStrpPtrn p = PlainSolidPattern();
            p.kind = kind;
            p.position = pos;
            return p;
        };
        if (rebuild) {
            kSPArray list;
            if (b > 0)
                list.items.push_back(std::make_unique<kStrpPtrn>(at(1, 0.0)));
            list.items.push_back(std::make_unique<kStrpPtrn>(at(0, h)));
            if (d < L)
                list.items.push_back(std::make_unique<kStrpPtrn>(at(1, g)));
            secondOutline.SetPatterns(list);
        } else if (b == 0) {
            if (P.front()->kind != 0)
                P.insert(P.begin(), std::make_unique<kStrpPtrn>(at(1, 0.0)));
            // The last pattern that begins at or before g becomes the visible end piece, and those
            // between the first and it go. Positions 0, 0.5, 0.7, 0.9 with g = 0.8 become 0, 0.8,
            // 0.9.
            size_t endIdx = 1;
            for (size_t i = 2; i < P.size(); ++i)
                if (P[i]->position <= g)
                    endIdx = i;
            if (endIdx < P.size()) {
                P[endIdx]->position = g;
                P.erase(P.begin() + 1, P.begin() + long(endIdx));
            }
        } else if (d == L) {
            if (P.back()->kind == 0)
                P.back()->position = h;
            else
                P.push_back(std::make_unique<kStrpPtrn>(at(1, h)));
            // Patterns between the first one at or past h and the last go.
            size_t from = 1;
            // The search runs backwards over the inner patterns for the last one that begins
            // before h. Positions 0, 0.1, 0.3 and a hidden last one, with h = 0.2, end as 0, 0.1,
            // 0.2.
            for (size_t i = P.size() - 1; i-- > 1;)
                if (P[i]->position < h) {
                    from = i + 1;
                    break;
                }
            if (from < P.size() - 1)
                P.erase(P.begin() + long(from), P.end() - 1);
        } else if (P.size() >= 3) {
            // Zero serves as "none found", which is unambiguous because the search starts at index
            // 1.
            size_t inv = 0;
            for (size_t i = 1; i + 1 < P.size(); ++i)
                if (P[i]->kind == 0) {
                    inv = i;
                    break;
                }
            if (inv) {
                P[inv]->position = h;
                // Visible patterns ahead of the hidden one that now begin past h are removed.
                // Going backwards keeps the remaining indices valid, and inv is lowered with each
                // removal so that it still points at the hidden pattern.
                for (size_t i = inv; i-- > 1;)
                    if (P[i]->position > h) {
                        P.erase(P.begin() + long(i));
                        --inv;
                    }
                // The same rule as for a street cut at its end only: the last pattern at or before
                // g starts the visible end piece, and what lies between it and the hidden pattern
                // goes.
                size_t endIdx = inv + 1;
                for (size_t i = inv + 1; i < P.size(); ++i)
                    if (P[i]->position <= g)
                        endIdx = i;
                if (endIdx < P.size()) {
                    P[endIdx]->position = g;
                    P.erase(P.begin() + long(inv + 1), P.begin() + long(endIdx));
                }
            }
        }
    }
    ApplyMergeableMarks();
}

// Clears mergeable on the pieces that belong to a cut: the first for the start, the last for the
// end and, when both ends are cut, the hidden ones between. Marks are only cleared here, not set
// again.
void kSCStrp::ApplyMergeableMarks()
{
    double s, ds, e, de;
    auto& P = secondOutline.Patterns.items;
    if (!usesSecondOutline || !GetCuts(s, ds, e, de) || P.size() < 2)
        return;
    if (s != 0)
        P.front()->mergeable = 0;
    if (e != 0)
        P.back()->mergeable = 0;
    if (s != 0 && e != 0 && P.size() >= 3)
        for (size_t i = 1; i + 1 < P.size(); ++i)
            if (P[i]->kind == 0)
                P[i]->mergeable = 0;
}

bool kSCStrp::Qry_OnMainOutline(const SPoint& p) const
{
    // Without a second outline in use the answer is yes, and equal distances also count for the
    // main one.
    return !usesSecondOutline || mainOutline.DistanceTo(p) <= secondOutline.DistanceTo(p);
}

// The main outline has priority: the second is returned only if the point misses the main one by
// more than t and lies within t of the second.
olStrp& kSCStrp::ChooseOutline(const SPoint& p, double t)
{
    if (usesSecondOutline) {
        const double dm = mainOutline.DistanceTo(p) - Reach();
        if (dm > t && secondOutline.DistanceTo(p) - Reach() <= t)
            return secondOutline;
    }
    return mainOutline;
}

void kSCStrp::SetPatternAt(const std::wstring& word, const SPoint& p, double tolerance, const DgmScale* scale)
{
    ChooseOutline(p, tolerance).SetPatternKindAt(word, p, scale);
}

// Builds a separate shape that previews the pattern, so the stripe itself stays unchanged. The
// caller owns the result.
kShape* kSCStrp::Qry_ContextFeedback(const std::wstring& word, const SPoint& p, double perPixel, double k,
                                     const DgmScale* scale)
{
    const olStrp& chosen = ChooseOutline(p, perPixel * 3 * k * 2);
    std::unique_ptr<kFigure> f(chosen.Figure().Clone());
    auto out = std::make_unique<kFrStrp>(static_cast<outlineFigure*>(f.release()));
    out->Stripe().CopyFrom(chosen);
    // An invisible pattern would show nothing.
    out->Stripe().SetPatternKindAt(word == L"INVISIBLE" ? std::wstring(L"SINGLESOLID") : word, p, scale);
    // The pick distance is clamped before the cast because it is passed as a 16-bit number, which
    // a far zoomed-out view could exceed.
    out->Stripe().PickPatternAt(p, int16_t(std::clamp(std::ceil(9 * perPixel * k), 0.0, 32767.0)));
    return out.release();
}

// Marks the stripe and a margin of 28 pixels around it for repainting; at 2.5 units per pixel that
// is 70 units. Exec_Command calls it before and after a change, so both the old and the new
// picture are covered.
void kSCStrp::InvalidateGrown(kToolContext* ctx) const
{
    if (!ctx)
        return;
    WorldRect r = GetBounds();
    const double perPixel = ctx->dc ? ctx->dc->GetWorldPerPixel() : 1.0;
    const int32_t g = int32_t(std::clamp(std::ceil(28 * perPixel), 0.0, 1e6));
    r.left = SaturatingAdd(r.left, -g);
    r.right = SaturatingAdd(r.right, g);
    r.top = SaturatingAdd(r.top, g);
    r.bottom = SaturatingAdd(r.bottom, -g);
    InvalidateShapeRect(*ctx, r);
}

// Handles the pattern commands itself: check, take a snapshot, change, and hand the snapshot to a
// morph command. Other words go to the base class, except that dimensions other than dash and gap
// are dropped.
void kSCStrp::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    const std::wstring& w = e.command;
    const auto* services = dynamic_cast<kDrawingServices*>(m.GetOwner());
    const DgmScale scale = ctx && ctx->dc ? ctx->dc->GetScale()
                           : services && services->GetDrawingScale() ? *services->GetDrawingScale()
                                                                      : DgmScale{};
    const bool next = GlobalUtil::EqualsNoCase(w, L"NEXTPATTERN"), count = GlobalUtil::EqualsNoCase(w, L"SETNPATTERNS");
    const bool dims = GlobalUtil::EqualsNoCase(w, L"SETDIMENSION");
    if (dims && e.value1 != L"_dash_" && e.value1 != L"_gap_")
        return;
    if (next || count || dims) {
        int64_t planned = 0;
        // The new length is checked and worked out before anything is touched, so a refused value
        // leaves neither a change nor a command behind.
        if (dims && !mainOutline.PlanDashOrGap(e.value1 == L"_dash_", e.number1, cfCrossWalk::OneFoot(scale), planned))
            return;
        // Has to be taken before the first change, since it holds the state that the command keeps
        // as "before". Without a snapshot nothing is changed.
        SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
        if (!snap)
            return;
        InvalidateGrown(ctx);
        std::wstring label = e.value2;
        if (next) {
            mainOutline.NextPatternKind(e.number1, &scale);
            label = LoadResString(5401);
        } else if (count) {
            // The street drops its handles: they stand on the old pattern boundaries.
            const auto& path = m.GetPath();
            if (path.size() > 1 && m.GetOwner())
                if (kShape* owner = m.GetOwner()->FindByPath(path, 0, path.size() - 1))
                    owner->ClearHandles();
            mainOutline.SetPatternCount(e.number1);
            label = LoadResString(e.number1 == 1 ? 5201 : 5565);
        } else {
            mainOutline.SetDashOrGap(e.value1 == L"_dash_", double(planned));
        }
        InvalidateGrown(ctx);
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), label));
        return;
    }
    const size_t had = m.CommandCount();
    kStComp::Exec_Command(e, m);
    // A grown command count shows that the base really changed the width; only then do the streets
    // need to be recalculated.
    if (GlobalUtil::EqualsNoCase(w, L"LINEWIDTH") && m.CommandCount() != had)
        m.AddCommand(new kCmdRecalcStreets(m.GetOwner(), m.GetPath()));
}

// Sets the dash and gap lengths of the main outline's patterns to the configured defaults.
void kSCStrp::Ntfy_Broadcast(const std::wstring& code, const std::wstring&, kBroadcastResources&)
{
    if (code != L"CONFORM_STRIPES")
        return;
    const bool metric = DgmScale::Environment().isMetric && DgmScale::Environment().isMetric();
    // The measurement system's own scale: metres of centimetres, or feet of inches.
    const DgmScale scale = metric ? DgmScale(3, 3, 2.5, 100) : DgmScale(2, 2, 20.0, 100);
    const int32_t dash = scale.ReadLengthSetting(L"StreetDefaults", L"DashLength", L"8 ft", 100);
    const int32_t gap = scale.ReadLengthSetting(L"StreetDefaults", L"GapLength", L"4 ft", 50);
    for (auto& p : mainOutline.Patterns.items) {
        p->dash = dash;
        // A first dash or first gap of 0 means that the pattern has none, so it must stay 0;
        // PlainSolidPattern, for one, has no first gap.
        if (p->firstDash > 0)
            p->firstDash = dash;
        p->gap = gap;
        if (p->firstGap > 0)
            p->firstGap = gap;
    }
    // The pieces computed from the old lengths are discarded before the edges are computed again.
    mainOutline.ClearPieces();
    mainOutline.RecalcEdges();
}

// ---- name label ---------------------------------------------------------------------

kSCName::kSCName() = default;

kSCName::kSCName(const std::wstring& text) : kSCName(text, nullptr) {}

// Uses the font of the text style in force if that style includes one (bit 16), otherwise the
// default font. The negative height asks for a character height of 240, not a cell height.
kSCName::kSCName(const std::wstring& text, const ksText* inForce)
{
    GetStyle().SetLineColorRGB(COLORREF(-1), 0);
    GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
    LOGFONTW font;
    if (inForce && (inForce->IncludeBits & 16)) {
        font = inForce->Font;
    } else {
        InitDefaultLogFont(font);
        font.lfHeight = -240;
    }
    // The text style must be ensured before the text is stored, as the text is kept inside it.
    GetStyle().EnsureTextStyle(font, 1, 1, viColor(0, 0), viColor(-1, 0), 3);
    if (auto* t = dynamic_cast<ksText*>(GetStyle().FindText()))
        t->TheText = text;
}

kSCName::kSCName(const std::wstring& text, kShape* drawing, const std::vector<uint32_t>& path)
    : kSCName(text, dynamic_cast<kDrawingServices*>(drawing)
                        ? dynamic_cast<kDrawingServices*>(drawing)->GetEffectiveTextStyle(path)
                        : nullptr)
{
    const auto* street = drawing ? dynamic_cast<const kStrt*>(drawing->FindByPath(path, 0, path.size())) : nullptr;
    if (!street)
        return;
    // For a lane width of 100 and components 400 wide in total, the label starts 50 from the axis
    // and may lie up to 250 + 200 = 450 away from it. If the path does not lead to a street, the
    // label is left unplaced.
    offset = street->laneWidth / 2;
    int64_t W = 0;
    for (const kStComp* c : street->components.Components())
        W += c->GetComponentWidth();
    PlaceOnAxis(street->axis, street->laneWidth * 2.5 + double(W) * 0.5);
}

void kSCName::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    kShape::Serialize(ar);
    SerializeBody(ar);
}

void kSCName::SerializeBody(CArchive& ar)
{
    textBox.Serialize(ar);
    if (ar.IsStoring()) {
        ar << position << offset;
        return;
    }
    ar >> position >> offset;
    // Non-finite values would spread into each later placement, so they become 0.
    position = StreetFinite(position);
    offset = StreetFinite(offset);
    componentFlags = 0;
    // Forgetting the last measured size makes the next Draw fit the box again.
    lastExtent[0] = lastExtent[1] = 0;
}

void kSCName::Scale(double f)
{
    GetStyle().Scale(f);
    // The offset is a length and scales; position is a fraction of the axis length and so stays as
    // it is.
    offset *= f;
    textBox.Scale(f);
}

bool kSCName::HitTest(const SPoint& p, int tolerance) const
{
    if (textBox.Contains(p))
        return true;
    const double t = std::max<double>(tolerance, StreetReachOf(GetStyle()));
    // A cheap test against the grown box comes before the exact one. The sums use 64 bits so that
    // a box near the coordinate limits can't overflow.
    const int32_t g = int32_t(std::ceil(t));
    WorldRect r = GetBounds();
    if (p.x < int64_t(r.left) - g || p.x > int64_t(r.right) + g || p.y < int64_t(r.bottom) - g ||
        p.y > int64_t(r.top) + g)
        return false;
    return textBox.HitTest(p, t);
}

kShape* kSCName::Clone() const
{
    auto* c = new kSCName();
    c->position = position;
    c->offset = offset;
    c->textBox = cfRect(textBox.GetBoxCenter(), textBox.GetWidth(), textBox.GetHeight(), textBox.GetRotation());
    c->CopyAttributesFrom(*this);
    return c;
}

// Puts the box at its stored position and offset relative to the axis, after limiting both. The
// limit applies to the corner nearest to the axis, not to the box's centre.
void kSCName::PlaceOnAxis(const outlineFigure& axis, double limit)
{
    const double L = axis.GetLength();
    const int32_t a = textBox.GetHeight();
    if (a < 1 || !(L > 0))
        position = std::clamp(position, 0.0, 1.0);
    else
        position = std::clamp(position, -2.0 * a / L, 1.0 + 2.0 * a / L);
    auto place = [&] {
        const SPoint target = axis.GetPointAtDistanceAndOffset(position * L, offset);
        const SPoint c = RectCenter(textBox.GetBoundRect());
        textBox.Offset(std::array<int32_t, 2>{int32_t(int64_t(target.x) - c.x), int32_t(int64_t(target.y) - c.y)}.data());
    };
    place();
    double c = std::numeric_limits<double>::max();
    for (const SPoint& k : textBox.Box().corners.pt)
        c = std::min(c, SPoint::Distance(k, axis.GetNearestPoint(k)));
    if (c > limit) {
        // The excess is taken off the offset towards the axis, whichever side the label is on:
        // with offset -600, nearest corner at 500 and limit 450 the offset becomes -550.
        offset += offset < 0 ? (c - limit) : -(c - limit);
        place();
    }
}

// The reverse of PlaceOnAxis: derives position and offset from a point, so the label can follow
// the axis later. No limits are applied here.
void kSCName::PlaceAtPoint(const outlineFigure& axis, const SPoint& point)
{
    const double L = axis.GetLength();
    const SPoint n = axis.GetNearestPoint(point);
    position = L > 0 ? axis.GetDistanceAlong(n) / L : 0.0;
    offset = SPoint::Distance(point, n);
    // The distance has no sign, so both sides are tried and the one nearer to the point decides
    // it. On a tie the offset stays positive.
    const SPoint plus = axis.OffsetPerpendicular(n, offset);
    const SPoint minus = axis.OffsetPerpendicular(n, -offset);
    if (SPoint::DistanceSquared(point, minus) < SPoint::DistanceSquared(point, plus))
        offset = -offset;
    const SPoint target = axis.GetPointAtDistanceAndOffset(position * L, offset);
    textBox.MoveCenterTo(target);
}

namespace {
int32_t NameClamp(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
} // namespace

WorldRect kSCName::SizeTextBox(SDC& dc) const
{
    if (!GetStyle().FindText())
        return {};
    return FittedBox(dc).GetBoundRect();
}

// Works out the box for the text as measured on this device, without changing the label. The
// current box only serves as the anchor, and the result is not rotated.
cfRect kSCName::FittedBox(SDC& dc) const
{
    auto* text = dynamic_cast<const ksText*>(GetStyle().FindText());
    if (!text)
        return {};
    // The style must be selected before measuring, and it stays selected because the alignment is
    // read from the device further down.
    kStyleSelector sel(dc, GetStyle());
    // Empty text is measured as one letter, so the box does not shrink to nothing.
    const std::wstring s = text->TheText.empty() ? std::wstring(L"X") : text->TheText;
    SIZE ext{1, 1};
    if (!dc.GetTextExtentPoint32W(s, &ext))
        ext = SIZE{1, 1};
    int32_t w = ext.cx, h = ext.cy;
    if (text->Constraints > 0) {
        // Both margins come from the text height: a text of 300 by 100 gives a height of 100 + 20
        // + 2 = 122 and a width of 300 + 40 + 2 = 342.
        h = ext.cy + 2 * ((ext.cy * 10) / 100) + 2;
        w = ext.cx + 2 * ((ext.cy * 20) / 100) + 2;
    }
    const WorldRect cur = textBox.GetBoundRect();
    cfRect box(RectCenter(cur), w, h, 0.0);
    const WorldRect b = box.GetBoundRect();
    int64_t dx = 0, dy = 0;
    // The new box starts on the old centre and is then shifted so that the aligned edge stays put:
    // 0 keeps the left or top edge, 2 the right or bottom, and other values leave it centred.
    if (dc.m_hAlign == 0)
        dx = int64_t(cur.left) - b.left;
    else if (dc.m_hAlign == 2)
        dx = int64_t(cur.right) - b.right;
    if (dc.m_vAlign == 0)
        dy = int64_t(cur.top) - b.top;
    else if (dc.m_vAlign == 2)
        dy = int64_t(cur.bottom) - b.bottom;
    if (dx || dy) {
        const int32_t d[2] = {NameClamp(dx), NameClamp(dy)};
        box.Offset(d);
    }
    return box;
}

WorldRect kSCName::GetExtent(SDC& dc, bool withText) const
{
    return withText ? SizeTextBox(dc) : textBox.GetBoundRect();
}

void kSCName::Draw(SDC& dc)
{
    auto* text = dynamic_cast<const ksText*>(GetStyle().FindText());
    if (!text || text->TheText.empty())
        return;
    kStyleSelector sel(dc, GetStyle());
    SIZE ext{1, 1};
    if (!dc.GetTextExtentPoint32W(text->TheText, &ext))
        ext = SIZE{1, 1};
    // The box is fitted again only when the measured text size differs from the last drawing, for
    // example after a change of text or font.
    if (ext.cx != lastExtent[0] || ext.cy != lastExtent[1]) {
        textBox = FittedBox(dc);
        lastExtent[0] = ext.cx;
        lastExtent[1] = ext.cy;
    }
    textBox.Draw(dc);
    WorldRect r = textBox.GetBoundRect();
    if (textBox.GetRotation() != 0) {
        // Laid out unturned in the box's own width and height.
        const SPoint c = textBox.GetBoxCenter();
        // The halves are rounded up, so an odd width such as 101 gives 51 and the text has no less
        // room than the box.
        const int64_t hw = (int64_t(textBox.GetWidth()) + 1) / 2, hh = (int64_t(textBox.GetHeight()) + 1) / 2;
        r = WorldRect{NameClamp(c.x - hw), NameClamp(c.y + hh), NameClamp(c.x + hw), NameClamp(c.y - hh)};
    }
    const_cast<ksText*>(text)->Layout(dc, r, 0.0);
}

// ---- intersection areas -------------------------------------------------------------

kSCInt::kSCInt() : startEdge(SPoint(0, 0), SPoint(100, 0)), endEdge(SPoint(0, 0), SPoint(100, 0)) {}

void kSCInt::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    kShape::Serialize(ar);
    if (ar.IsStoring()) {
        ar << startIds[0] << startIds[1] << endIds[0] << endIds[1] << areaKind << suppressStripes;
    } else {
        ar >> startIds[0] >> startIds[1] >> endIds[0] >> endIds[1] >> areaKind >> suppressStripes;
        componentFlags = 0;
    }
    // The edges follow the ids both when storing and when loading, so this call stands outside the
    // branches.
    SerializeBody(ar);
}

void kSCInt::SerializeBody(CArchive& ar)
{
    startEdge.Serialize(ar);
    endEdge.Serialize(ar);
}

void kSCInt::Transform(const Matrix& m)
{
    startEdge.Transform(m);
    endEdge.Transform(m);
}

void kSCInt::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    startEdge.Offset(d);
    endEdge.Offset(d);
}

void kSCInt::RotateAbout(double a, const SPoint& c)
{
    startEdge.RotateAbout(a, c);
    endEdge.RotateAbout(a, c);
}

void kSCInt::MirrorAboutVertical(int32_t x)
{
    startEdge.MirrorAboutVertical(x);
    endEdge.MirrorAboutVertical(x);
}

void kSCInt::MirrorAboutHorizontal(int32_t y)
{
    startEdge.MirrorAboutHorizontal(y);
    endEdge.MirrorAboutHorizontal(y);
}

void kSCInt::Scale(double f)
{
    GetStyle().Scale(f);
    startEdge.Scale(f);
    endEdge.Scale(f);
}

void kSCInt::DrawSelection(SDC& dc)
{
    startEdge.DrawSelection(dc);
    endEdge.DrawSelection(dc);
}

WorldRect kSCInt::GetBounds() const
{
    WorldRect r = startEdge.GetBoundRect();
    RectUnion(r, endEdge.GetBoundRect());
    return r;
}

// Goes along the start edge and back along the end edge, so the four points form a ring that does
// not cross itself, provided both edges run the same way across the street.
void kSCInt::Corners(SPoint out[4]) const
{
    out[0] = startEdge.PtStart;
    out[1] = startEdge.PtStop;
    out[2] = endEdge.PtStop;
    out[3] = endEdge.PtStart;
}

// Tests the area between the two edges; the tolerance is ignored.
bool kSCInt::HitTest(const SPoint& p, int) const
{
    SPoint c[4];
    Corners(c);
    return SPoint::IsInPolygon(p, c, 4);
}

// Measures to the nearer edge, so a point in the middle of the area does not get 0.
double kSCInt::DistanceTo(const SPoint& p) const
{
    return std::min(startEdge.DistanceTo(p), endEdge.DistanceTo(p));
}

// Lets a newly computed area continue an old one with the same four ids, taking over its id and
// its low two flags. Without a match it keeps the flags set on the first line: 3 for area kind 3,
// otherwise 2.
void kSCInt::TakeOverFrom(const std::vector<kSCInt*>& old, const StreetOptions& options)
{
    componentFlags = (areaKind == 3 ? 1u : 0u) | 2u;
    for (kSCInt* o : old) {
        // The ids must agree in order; the same ids with start and end swapped do not match. The
        // first match ends the search.
        if (o->startIds[0] == startIds[0] && o->startIds[1] == startIds[1] && o->endIds[0] == endIds[0] &&
            o->endIds[1] == endIds[1]) {
            componentFlags = (componentFlags & ~3u) | (o->componentFlags & 3u);
            // The stripe setting is taken over only if the old area has bit 1 clear; otherwise the
            // new area keeps its own.
            if (!(o->componentFlags & 1u))
                suppressStripes = o->suppressStripes;
            SetId(o->GetId());
            break;
        }
    }
    // Applied last, so that this option also clears flags just taken over from an old area.
    if (StreetOptionIsTrue(options, L"legacyIsect"))
        componentFlags &= ~3u;
}

// Shortens a four-point outline whose side from 0 to 1 is longer than its width from 0 to 3. With
// a width of 40 and a side of 100, points 1 and 2 move to 40 from points 0 and 3. Lists of another
// size are left alone.
void kSCInt::TrimNosePoints(std::vector<SPoint>& list)
{
    if (list.size() != 4)
        return;
    const double w = SPoint::Distance(list[0], list[3]);
    if (w < SPoint::Distance(list[0], list[1])) {
        // Both new points are computed from the old ones before either is stored.
        SPoint p1 = list[0];
        p1.MoveToward(list[1], w);
        SPoint p2 = list[3];
        p2.MoveToward(list[2], w);
        list[1] = p1;
        list[2] = p2;
    }
}
