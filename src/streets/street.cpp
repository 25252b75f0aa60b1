/*
 * Implements a street as an axis outline plus a cross-section of components, in which stripes
 * border lanes, shoulders and dividers. The axis and the component widths are the source of the
 * geometry; LayOutComponents derives placement, end caps and cached bounds from them, and
 * PropagateStyle hands the street's style down. A command as a rule saves the old state,
 * invalidates the drawn area, changes the street, lays it out, invalidates again and records the
 * saved state, with a recalculation of the streets where geometry changed. Many events go to the
 * selected component first and reach the street itself only when none is selected.
 */
#include "streets/street.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "figures/figure_ui.h"
#include "figures/offset_arc.h"
#include "figures/intersect.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/poly_offset_arc.h"
#include "figures/tracer.h"
#include "lines/free_stripe.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "platform/archive/archive.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"
#include "core/vi_color.h"
#include "streets/curb_return.h"

IMPLEMENT_SERIAL(kStrt, kShape, 1)

namespace {

// The street's extent: both rectangles count, an all-zero one too (unlike RectUnion).
WorldRect ExtentUnion(const WorldRect& a, const WorldRect& b)
{
    // World y grows upward, so top takes the larger value and bottom the smaller. Left, top,
    // right, bottom of 50, 90, 80, 60 joined with an all-zero rectangle give 0, 90, 80, 0.
    return {std::min(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right), std::min(a.bottom, b.bottom)};
}

kDrawing* StreetDrawingOf(kCmdMachine& m)
{
    // Null when the owner is not a kDrawing; callers then work with a default DgmScale.
    return dynamic_cast<kDrawing*>(m.GetOwner());
}

// A new name label in the font of the text style in force for the street.
kSCName* NewStreetNameLabel(const std::wstring& text, kCmdMachine& m)
{
    return new kSCName(text, m.GetOwner(), m.GetPath());
}

// White drawn in exclusive-or mode inverts what lies below it, so drawing the same line a second
// time removes it. Creation feedback and DrawSelection depend on that.
void StreetXorStyle(kStyle& s)
{
    s.SetLineColorRGB(0xFFFFFF, 0);
    s.SetLinePattern(0);
    s.SetLineWeight(0);
    s.ClearFill();
    s.SetRop2(7);
    s.SetBkMode(1);
}

uint16_t StreetWeight(int32_t lu)
{
    // Line weights hold 16 bits. Without the clamp a length of 70000 would wrap to 4464.
    return uint16_t(std::clamp<int32_t>(lu, 0, 0xFFFF));
}

// The arc of an outline: an arc itself, or a chain of one arc.
olArc* SingleArcOf(outlineFigure& f)
{
    if (auto* a = dynamic_cast<olArc*>(&f))
        return a;
    // A chain of several arcs has no one radius or chord and gives null. The returned arc still
    // belongs to the figure.
    if (auto* chain = dynamic_cast<olPolyArc*>(&f); chain && chain->Segments.size() == 1)
        return chain->Segments.front().get();
    return nullptr;
}

} // namespace

// Falls back to def when the environment has no user settings store.
int StreetDefaultsInt(const wchar_t* key, int def)
{
    CSettingsMgr* store = DgmScale::Environment().userSettings;
    return store ? store->GetProfileIntW(L"StreetDefaults", key, def) : def;
}

// The axis is only a placeholder and there are no components yet; loading or CloneStreet puts the
// real ones in.
kStrt::kStrt() : axis(std::make_unique<olLn>(SPoint(0, 0), SPoint(100, 100))) {}

// Builds the cross-section from one edge to the other: a stripe first, then each band followed by
// its closing stripe. Two lanes with shoulders make four bands and five stripes. A lane count
// below 1 is taken as 1.
kStrt::kStrt(const SPoint& start, const SPoint& end, const DgmScale* scale, int lanes, int32_t width,
             int32_t shoulderWidth, int shoulders)
    : axis(std::make_unique<olArc>(start, end, uint8_t(0), SPoint(0, 0)))
{
    laneWidth = width;
    if (lanes < 1)
        lanes = 1;
    components.AddTail(new kSCStrp(start, end));
    if (shoulders) {
        components.AddTail(new kSCShldr(shoulderWidth));
        components.AddTail(new kSCStrp(start, end));
    }
    for (int i = 0; i < lanes; ++i) {
        components.AddTail(new kSCLane(width, 0));
        auto* s = new kSCStrp(start, end);
        // Stripes between two lanes get pattern 2 and the one after the last lane pattern 1; three
        // lanes give 2, 2, 1.
        s->SetSinglePattern(i < lanes - 1 ? 2 : 1, scale);
        components.AddTail(s);
    }
    if (shoulders) {
        components.AddTail(new kSCShldr(shoulderWidth));
        components.AddTail(new kSCStrp(start, end));
    }
    GetStyle().SetLineWeight(StreetWeight(StreetLengthSetting(scale, L"StripeWidth", L"4 in", 5)));
    // What loading would give it, so that a snapshot restores the same bytes.
    SetProperty(21, L"Street");
    SetPropertyInt(kSurfaceProperty, 10);
    LayOutComponents();
    // The components were created before the street's line weight was set, so they receive the
    // finished style here.
    PropagateStyle();
}

kStrt::~kStrt() = default;

// ---- archive ------------------------------------------------------------------------

void kStrt::Serialize(CArchive& ar)
{
    // The order of these calls is the stored format, and loading and storing share it up to the
    // lane width. A field added on one side must be added at the same place on the other.
    SerializeByte(ar, 1);
    kShape::Serialize(ar);
    axis.Serialize(ar);
    components.Serialize(ar);
    startCap.Serialize(ar);
    endCap.Serialize(ar);
    if (ar.IsStoring()) {
        ar << laneWidth;
        return;
    }
    ar >> laneWidth;
    // Nothing is laid out on loading: components and caps keep their stored geometry and only the
    // caches are rebuilt. The extent needs a drawing context and so stays empty until the street
    // is drawn.
    boundsCache = components.GetBounds();
    RectUnion(boundsCache, axis.GetBoundRect());
    extentCache = {};
    // A street stored without a surface gets one worked out from its border stripes and line
    // colour, which is why the components have to be read before this.
    if (GetProperty(kSurfaceProperty).empty())
        SetPropertyInt(kSurfaceProperty, GetStreetSurface());
    SetProperty(21, L"Street");
    breakLines.clear();
}

// The short form of the state, used for changes of position or shape: the axis is all it keeps,
// and loading derives the components from it again. A change of widths, patterns or the set of
// components needs the full state.
void kStrt::SerializeBody(CArchive& ar)
{
    axis.Serialize(ar);
    if (ar.IsLoading())
        LayOutComponents();
}

// ---- cross-section ------------------------------------------------------------------

void kStrt::LayOutComponents()
{
    // Stacks the components across the axis, centred on it, each placed by its own centre. Widths
    // of 0, 300, 0, 300, 0 add up to 600: the stripes land at 300, 0 and -300, the lanes at 150
    // and -150. The sums are 64-bit so that large widths cannot overflow before the clamp.
    int64_t W = 0;
    for (kStComp* c : components.Components())
        W += c->GetComponentWidth();
    int64_t a = W / 2;
    for (kStComp* c : components.Components()) {
        const int64_t w = c->GetComponentWidth();
        c->PlaceAlongAxis(axis, int32_t(std::clamp<int64_t>(a - w / 2, INT32_MIN, INT32_MAX)));
        a -= w;
    }
    kSCStrp* F = components.FirstStripe();
    kSCStrp* L = components.LastStripe();
    // Caps join two different border stripes at their starts and at their ends; with fewer than
    // two stripes the former caps stay.
    if (F && L && F != L) {
        startCap = olLn(F->mainOutline.GetStartPoint(), L->mainOutline.GetStartPoint());
        endCap = olLn(F->mainOutline.GetEndPoint(), L->mainOutline.GetEndPoint());
    }
    // The name stands two and a half lane widths outside the border: with lanes of 300 and a total
    // of 600 that is 750 + 300 = 1050 from the axis.
    if (kSCName* n = components.NameLabel())
        n->PlaceOnAxis(axis, laneWidth * 2.5 + double(W) * 0.5);
    boundsCache = components.GetBounds();
    RectUnion(boundsCache, axis.GetBoundRect());
    // The extent depends on a drawing context, so it is only dropped here; Draw measures it again.
    extentCache = {};
}

void kStrt::SetTravelLaneWidth(int32_t width)
{
    if (width == laneWidth)
        return;
    laneWidth = width;
    // Lanes of another kind than 0 keep a width of their own and do not follow the street's.
    for (kSCLane* l : components.OfKind<kSCLane>())
        if (l->laneKind == 0)
            l->width = width;
    LayOutComponents();
}

int32_t kStrt::GetSurfaceProperty() const
{
    // Empty text gives 0, and so does text that is no number or is too large, since std::stol
    // throws for both. Trailing characters are ignored: "20x" reads as 20.
    const std::wstring t = GetProperty(kSurfaceProperty);
    try {
        return t.empty() ? 0 : int32_t(std::stol(t));
    } catch (...) {
        return 0;
    }
}

// A stored code of 10, 20 or 30 decides. Otherwise the look does: pattern kind 7 at the front of
// both borders, as SetStreetSurface sets it for 20 and 30, means 20 with one of the two grey line
// colours and 30 with another. Without that pattern the answer is 10.
int32_t kStrt::GetStreetSurface() const
{
    const int32_t v = GetSurfaceProperty();
    if (v == 10 || v == 20 || v == 30)
        return v;
    kSCStrp* F = components.FirstStripe();
    kSCStrp* L = components.LastStripe();
    if (F && L && !F->mainOutline.Patterns.items.empty() && !L->mainOutline.Patterns.items.empty() &&
        F->mainOutline.Patterns.items.front()->kind == 7 && L->mainOutline.Patterns.items.front()->kind == 7) {
        viColor c;
        if (GetStyle().GetLineColor(c) && (c.GetColor() == 0xC0C0C0 || c.GetColor() == 0xF0F0F0))
            return 20;
        return 30;
    }
    return 10;
}

// Changes colours, line weight and patterns, for which it needs at least two stripes; the surface
// code is stored in either case.
void kStrt::SetStreetSurface(int32_t code, const DgmScale* scale)
{
    const std::vector<kSCStrp*> stripes = components.OfKind<kSCStrp>();
    if (stripes.size() >= 2) {
        kStrpPtrn border = kSCStrp::SolidPattern();
        if (code == 20 || code == 30) {
            if (code == 20) {
                GetStyle().SetFillColorRGB(0xF0F0F0, 1, 0);
                GetStyle().SetLineColorRGB(0xC0C0C0, 0);
            } else {
                GetStyle().SetFillColorRGB(0x66CCFF, 114, 0);
                GetStyle().SetFillBackColorRGB(0xFFFFFF, 0);
                GetStyle().SetLineColorRGB(0x66CCFF, 0);
            }
            GetStyle().SetLineWeight(StreetWeight(code == 20
                                                      ? StreetLengthSetting(scale, L"GravelStripeWidth", L"3 in", 190)
                                                      : StreetLengthSetting(scale, L"DirtStripeWidth", L"3 in", 190)));
            // Inner stripes lose their pattern on surfaces 20 and 30. Going back to 10 changes the
            // two borders only and does not bring the inner patterns back.
            for (size_t i = 1; i + 1 < stripes.size(); ++i)
                stripes[i]->SetSinglePattern(0, scale);
            kStrpPtrn::InitPattern(border, 7, scale);
            border.position = 0;
            border.mergeable = 1;
        } else if (code == 10) {
            // Any other code keeps the colours and only makes the borders solid.
            GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
            GetStyle().SetLineColorRGB(0, 0);
        }
        // The border's patterns are replaced as a whole, so a pattern set on part of a border does
        // not survive a change of surface.
        for (kSCStrp* s : {stripes.front(), stripes.back()}) {
            s->mainOutline.Patterns.RemoveAll();
            s->mainOutline.AddPattern(border);
        }
        PropagateStyle();
    }
    SetPropertyInt(kSurfaceProperty, code);
}

// The selection holds ids, of which the last counts. An id that no longer leads to a component
// gives null, the same as no selection.
kStComp* kStrt::GetSelectedComponent() const
{
    const auto& sel = components.Selection();
    if (sel.empty())
        return nullptr;
    kShape* s = nullptr;
    return components.Lookup(sel.back(), s) ? dynamic_cast<kStComp*>(s) : nullptr;
}

// On equal distances the earlier region wins. Without regions the result is null and the distance
// is the largest double.
kSCRgn* kStrt::FindNearestRegion(const SPoint& p, double* distance) const
{
    kSCRgn* best = nullptr;
    double d = std::numeric_limits<double>::max();
    for (kSCRgn* r : components.OfKind<kSCRgn>()) {
        const double x = r->DistanceTo(p);
        if (x < d) {
            d = x;
            best = r;
        }
    }
    if (distance)
        *distance = d;
    return best;
}

// Asks the components first. A point inside the street that none of them answers for, on a stripe
// for instance, is moved to the nearest region's centre line and asked again.
bool kStrt::Qry_VehicleRotation(const SPoint& p, double* angle) const
{
    if (components.Qry_VehicleRotation(p, angle))
        return true;
    if (!ContainsPoint(p))
        return false;
    kSCRgn* r = FindNearestRegion(p, nullptr);
    if (!r)
        return false;
    return components.Qry_VehicleRotation(r->centreLine.GetNearestPoint(p), angle);
}

// Tests the area between the two border stripes, not the label or other parts outside it. One
// stripe or none encloses nothing.
bool kStrt::ContainsPoint(const SPoint& p) const
{
    const WorldRect& b = boundsCache;
    if (p.x < b.left || p.x > b.right || p.y < b.bottom || p.y > b.top)
        return false;
    kSCStrp* F = components.FirstStripe();
    kSCStrp* L = components.LastStripe();
    if (!F || !L || F == L)
        return false;
    const outlineFigure& f = F->mainOutline;
    const outlineFigure& l = L->mainOutline;
    if (f.IsStraight() && l.IsStraight()) {
        // The corners go round the street: along the start, up one border, across the end and
        // back. Another order would make the sides cross.
        const SPoint q[4] = {f.GetStartPoint(), l.GetStartPoint(), l.GetEndPoint(), f.GetEndPoint()};
        return SPoint::IsInPolygon(p, q, 4);
    }
    // For curved borders a ray runs from the point at constant y to 1000 units beyond the right
    // bound. It is counted against both caps and both borders; an odd number of crossings means
    // inside.
    const SPoint far(SaturatingAdd(b.right, 1000), p.y);
    int count = 0;
    if (SPoint::SegmentsCross(p, far, f.GetStartPoint(), l.GetStartPoint()))
        ++count;
    if (SPoint::SegmentsCross(p, far, f.GetEndPoint(), l.GetEndPoint()))
        ++count;
    // Crossings counted half-open, so a joint of two segments counts once.
    class kIntersectCounter : public kIntersectColl {
    public:
        void AddIntersection(const SPoint& pt, const double&, const double&) override
        {
            // Only the point reported just before is compared, so the two reports of a joint have
            // to follow each other.
            if (!(pt == last && any))
                ++n;
            last = pt;
            any = true;
        }
        int n = 0;
        SPoint last;
        bool any = false;
    };
    const olLn ray(p, far);
    kIntersectCounter cf, cl;
    IntersectWith(f, ray, cf, 0);
    IntersectWith(l, ray, cl, 0);
    count += cf.n + cl.n;
    return (count & 1) != 0;
}

// Moves p onto the axis and gives the axis direction there in radians. When it returns false, both
// arguments keep their values.
bool kStrt::SnapPoint(SPoint& p, double& direction) const
{
    const double L = axis.GetLength();
    if (!(L > 0))
        return false;
    const SPoint n = axis.GetNearestPoint(p);
    const double at = axis.GetDistanceAlong(n);
    // A short chord through the point gives the direction; near the end it looks back.
    const double step = std::min(L / 100.0 + 1.0, L);
    SPoint a = axis.GetPointAtDistance(std::max(0.0, at - step / 2));
    SPoint b = axis.GetPointAtDistance(std::min(L, at + step / 2));
    // Samples can fall on the same whole coordinates. The chord of the entire axis then gives the
    // direction, and if its ends coincide too there is none.
    if (a == b) {
        a = axis.GetStartPoint();
        b = axis.GetEndPoint();
        if (a == b)
            return false;
    }
    direction = std::atan2(double(b.y) - a.y, double(b.x) - a.x);
    p = n;
    return true;
}

// ---- geometry -----------------------------------------------------------------------

WorldRect kStrt::GetExtent(SDC& dc, bool recompute) const
{
    // Uses the extent left by the last Draw unless a fresh one is asked for. A value computed here
    // is returned but not kept.
    if (!recompute && !extentCache.IsEmpty())
        return extentCache;
    return ExtentUnion(components.GetExtent(dc, true), axis.GetBoundRect());
}

bool kStrt::HitTest(const SPoint& p, int tolerance) const
{
    // Inside the borders counts as a hit whatever the tolerance. Outside, the bounds widened by
    // the tolerance rule out far points before the components are asked one by one.
    if (ContainsPoint(p))
        return true;
    WorldRect r = extentCache.IsEmpty() ? boundsCache : extentCache;
    const int32_t g = int32_t(std::ceil(std::max(0, tolerance)));
    // The sums are 64-bit, so a bound near the 32-bit limit cannot wrap when the tolerance is
    // added.
    if (p.x < int64_t(r.left) - g || p.x > int64_t(r.right) + g || p.y < int64_t(r.bottom) - g ||
        p.y > int64_t(r.top) + g)
        return false;
    return components.HitTestAny(p, tolerance);
}

double kStrt::DistanceTo(const SPoint& p) const
{
    // Without components the street is farther away than anything else, so a nearest-shape search
    // passes it over.
    if (components.IsEmpty())
        return std::numeric_limits<double>::max();
    return components.MinDistance(p);
}

// Only the axis is transformed and the layout follows from it. Component widths stay as they are,
// so an enlarging matrix does not widen the lanes; Scale does that.
void kStrt::Transform(const Matrix& m)
{
    axis.Transform(m);
    LayOutComponents();
}

void kStrt::Scale(double factor)
{
    GetStyle().Scale(factor);
    axis.Scale(factor);
    for (kStComp* c : components.Components())
        c->Scale(factor);
    // The street's lane width is kept apart from the widths of the lanes themselves. It has to be
    // scaled as well, or lanes added later would come out in the old width.
    laneWidth = RoundHalfTowardZero(double(laneWidth) * factor);
    LayOutComponents();
}

// Moves all parts directly instead of laying them out, so caps and cached rectangles have to be
// shifted by the same amount.
void kStrt::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    axis.Offset(d);
    for (kStComp* c : components.Components())
        c->Offset(dx, dy);
    startCap.Offset(d);
    endCap.Offset(d);
    auto move = [&](WorldRect& r) {
        r.left = SaturatingAdd(r.left, dx);
        r.right = SaturatingAdd(r.right, dx);
        r.top = SaturatingAdd(r.top, dy);
        r.bottom = SaturatingAdd(r.bottom, dy);
    };
    move(boundsCache);
    // An empty extent means not measured yet and has to stay that way.
    if (!extentCache.IsEmpty())
        move(extentCache);
}

void kStrt::RotateAbout(double angle, const SPoint& centre)
{
    axis.RotateAbout(angle, centre);
    // The kSCInt components are rotated in their own right before the layout runs; for the other
    // parts the turned axis is enough.
    for (kSCInt* a : components.OfKind<kSCInt>())
        a->RotateAbout(angle, centre);
    LayOutComponents();
}

// As in Transform, only the axis is mirrored; the order of the components in the list stays the
// same.
void kStrt::MirrorAboutVertical(int32_t x)
{
    axis.MirrorAboutVertical(x);
    LayOutComponents();
}

void kStrt::MirrorAboutHorizontal(int32_t y)
{
    axis.MirrorAboutHorizontal(y);
    LayOutComponents();
}

void kStrt::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    viColor fill;
    // The fill goes down before the components so that stripes and label lie on top of it. It
    // covers the space between the stripes, drawn without a line, and so needs at least two of
    // them.
    if (GetStyle().GetFillColor(fill) && components.OfKind<kSCStrp>().size() >= 2) {
        kStyle noLine;
        noLine.SetLineColorRGB(COLORREF(-1), 0);
        kStyleSelector inner(dc, noLine);
        kTracer t;
        t.TraceBetweenStripes(*this, dc);
        if (!t.points.empty())
            dc.DrawPolygon(t.points.data(), int(t.points.size()));
    }
    for (kStComp* c : components.Components())
        c->Draw(dc);
    // This is the one place that fills extentCache. It runs after the components have been drawn
    // and joins in the axis, which can reach beyond them.
    extentCache = ExtentUnion(components.GetExtent(dc, false), axis.GetBoundRect());
}

// During creation just the borders are shown. Later a selected component is shown alone, and only
// while it is being dragged; the whole street needs a drag tracker of its own and then shows its
// axis too.
void kStrt::DrawTracking(SDC& dc)
{
    const bool creating = Qry_IsBeingDrawn();
    if (!creating) {
        if (kStComp* c = GetSelectedComponent()) {
            if (!c->Qry_IsBeingDragged())
                return;
            if (auto* stripe = dynamic_cast<kSCStrp*>(c))
                stripe->DrawTracking(dc);
            else
                c->DrawSelection(dc);
            return;
        }
        if (!GetStyle().FindDragTracker())
            return;
    }
    kSCStrp* F = components.FirstStripe();
    kSCStrp* L = components.LastStripe();
    if (F)
        F->mainOutline.DrawTracking(dc);
    // A single stripe is both first and last. In inverting mode a second pass over it would wipe
    // it out again.
    if (L && L != F)
        L->mainOutline.DrawTracking(dc);
    if (!creating)
        axis.DrawTracking(dc);
}

void kStrt::DrawSelection(SDC& dc)
{
    // A selected component is marked in place of the street, never together with it.
    if (kStComp* c = GetSelectedComponent()) {
        c->DrawSelection(dc);
        return;
    }
    kStyle xorStyle;
    StreetXorStyle(xorStyle);
    kStyleSelector sel(dc, xorStyle);
    kSCStrp* F = components.FirstStripe();
    kSCStrp* L = components.LastStripe();
    if (F)
        F->mainOutline.DrawTracking(dc);
    if (L && L != F)
        L->mainOutline.DrawTracking(dc);
    axis.Draw(dc);
    startCap.Draw(dc);
    endCap.Draw(dc);
}

void kStrt::PropagateStyle()
{
    for (kStComp* c : components.Components())
        c->InheritStyle(GetStyle());
    // A new line weight or font can change the size of what is drawn, so the measured extent no
    // longer holds.
    extentCache = {};
}

// The street's style has to be complete before the components inherit from it.
void kStrt::InheritStyle(const kStyle& parent)
{
    GetStyle().InheritFrom(parent);
    PropagateStyle();
}

void kStrt::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    kShape::Ntfy_Broadcast(code, argument, record);
    // The street prepares itself for SVG before its components get the same message, so they find
    // the street already prepared.
    if (code == L"SVG_PRECONVERT_PREPARE")
        Dgm_PrepareForSvg();
    for (kStComp* c : components.Components()) {
        // Each component gets an empty record of its own; what it enters there does not reach the
        // caller's record.
        kBroadcastResources fresh;
        c->Ntfy_Broadcast(code, argument, fresh);
    }
    ReleaseTransient();
}

// Of the components only the selected one is told to let go of its transient state.
void kStrt::ReleaseTransient()
{
    if (kStComp* c = GetSelectedComponent())
        c->ReleaseTransient();
    extentCache = {};
    kShape::ReleaseTransient();
}

// Two lanes of 300 give "_rows_=2;_width_=300;", with lanes of any kind counted as rows. The keys
// are the words Exec_Command takes for SETDIMENSION.
std::wstring kStrt::Qry_DimensionString() const
{
    std::wstring out = L"_rows_=" + std::to_wstring(components.OfKind<kSCLane>().size()) + L";_width_=" +
                       std::to_wstring(laneWidth) + L";";
    kSCStrp* F = components.FirstStripe();
    kSCStrp* L = components.LastStripe();
    if (dynamic_cast<const olArc*>(&axis.Figure()) && F && L && F != L) {
        // The arc's figures come from the shorter border, which on a bend is the inner one. They
        // are left out unless its second outline is one single arc.
        kSCStrp* s = F->mainOutline.GetLength() < L->mainOutline.GetLength() ? F : L;
        if (const olArc* arc = SingleArcOf(s->secondOutline.Figure()))
            out += arc->GetDimensionString();
    }
    return out;
}

// Only a plain arc or line has a profile kind; chains and offset arcs give an empty string.
std::wstring kStrt::Qry_ProfileKind() const
{
    const outlineFigure& f = axis.Figure();
    if (dynamic_cast<const olArc*>(&f) || dynamic_cast<const olLn*>(&f))
        return f.IsStraight() ? L"arc_s" : L"arc_c";
    return {};
}

void kStrt::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    if (auto* arc = dynamic_cast<const olOffsetArc*>(&axis.Figure()))
        arc->AppendStatusText(out, scale);
}

// Returns a new street that the caller owns.
kShape* kStrt::CloneStreet() const
{
    auto* c = new kStrt();
    std::unique_ptr<kFigure> f(axis.Figure().Clone());
    // Ownership passes on only if the clone is an outline; otherwise it is freed here and the copy
    // keeps its default axis.
    if (auto* o = dynamic_cast<outlineFigure*>(f.get())) {
        f.release();
        c->axis.SetFigure(std::unique_ptr<outlineFigure>(o));
    }
    c->CopyAttributesFrom(*this);
    c->components = components;
    c->laneWidth = laneWidth;
    // The copied components are placed on the copy's own axis, which also gives it caps and
    // bounds.
    c->LayOutComponents();
    return c;
}

StreetGeometry* kStrt::CloneGeometry() const
{
    return static_cast<kStrt*>(CloneStreet());
}

// Writes the path that FindByPath follows back: the street's id, then whatever the selected
// component adds.
bool kStrt::CollectIds(std::vector<uint32_t>& ids) const
{
    ids.push_back(uint32_t(GetId()));
    if (kStComp* c = GetSelectedComponent())
        c->CollectIds(ids);
    return true;
}

// index points to the id of a component. When the path has ended, the street itself is meant; an
// unknown id gives null.
kShape* kStrt::FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end)
{
    if (index >= end)
        return this;
    kShape* s = nullptr;
    if (!components.Lookup(int32_t(path[index]), s))
        return nullptr;
    return s->FindByPath(path, index + 1, end);
}

void kStrt::Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                   std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    kShape::Qry_EditableProperties(category, ids, flags);
    ids.push_back(kSurfaceProperty);
}

int32_t kStrt::GetComponentWidth(int index) const
{
    // An index without a component gives 0, so callers may probe past the end.
    kStComp* c = components.At(index);
    return c ? c->GetComponentWidth() : 0;
}

// The pointers lead into the stripe itself, so they must not be kept once the component is
// removed. False means that the index holds no stripe, and both outputs are then untouched.
bool kStrt::GetStripeOutlines(int index, const outlineFigure** first, const outlineFigure** second) const
{
    auto* s = dynamic_cast<kSCStrp*>(components.At(index));
    if (!s)
        return false;
    if (first)
        *first = &s->mainOutline;
    if (second)
        *second = &s->secondOutline;
    return true;
}

bool kStrt::GetToolHint(std::wstring& out) const
{
    out = LoadResString(5089);
    return true;
}

std::wstring kStrt::GetText() const
{
    // The result is empty both for a street without a label and for a label without a text style.
    if (kSCName* n = components.NameLabel())
        if (auto* t = dynamic_cast<const ksText*>(n->GetStyle().FindText()))
            return t->TheText;
    return {};
}

// ---- commands -----------------------------------------------------------------------

void kStrt::RepaintDrawn(kToolContext* context)
{
    // Called before a change, while the cached extent still covers what is on the screen.
    if (context)
        Invalidate(*context);
}

void kStrt::Repaint(kToolContext* context)
{
    // Called after a change: the old extent goes first, so that the area invalidated is that of
    // the new shape.
    extentCache = {};
    if (context)
        Invalidate(*context);
}

// before must have been taken ahead of the change; the new command takes it over. The
// recalculation is queued after it and is left out for changes that do not move geometry, such as
// a name or a pattern.
void kStrt::RecordMorph(kCmdMachine& m, std::unique_ptr<ShapeMemBlock> before, const std::wstring& label, bool recalc)
{
    kShape* d = m.GetOwner();
    m.AddCommand(new kCmdMorphShape(d, m.GetPath(), std::move(before), label));
    if (recalc)
        m.AddCommand(new kCmdRecalcStreets(d, m.GetPath()));
}

// "_length_" on a straight arc axis keeps the end that alone carries intersection areas
// in place; "_radius_", "_chord_" and "_ordinate_" reshape the stripe's arc and rebuild
// the axis from it. False when nothing changed.
bool kStrt::SetAxisDimension(const std::wstring& key, int32_t value, int32_t stripeId, const DgmScale& scale)
{
    if (key == L"_length_") {
        auto* arc = dynamic_cast<olArc*>(&axis.Figure());
        if (!arc || !axis.IsStraight())
            return false;
        // The ends are noted before the arc is reshaped, as one of them may have to be put back.
        const SPoint s0 = arc->GetStartPoint(), e0 = arc->GetEndPoint();
        if (!olArc::SetDimension(*arc, scale, key, value))
            return false;
        bool atStart = false, atEnd = false;
        // Kind 1 marks an intersection area at the start of the street, kind 2 one at its end.
        for (kSCInt* a : components.OfKind<kSCInt>()) {
            atStart |= a->areaKind == 1;
            atEnd |= a->areaKind == 2;
        }
        SPoint from, to;
        // With areas only at the end, the new end is moved back onto the old one. If an axis
        // ending at (1000, 0) grows to end at (1200, 0), the street shifts by -200. With areas at
        // both ends or at neither, nothing is shifted.
        if (atEnd && !atStart) {
            from = arc->GetEndPoint();
            to = e0;
        } else if (atStart && !atEnd) {
            from = arc->GetStartPoint();
            to = s0;
        }
        const int32_t d[2] = {int32_t(std::clamp<int64_t>(int64_t(to.x) - from.x, INT32_MIN, INT32_MAX)),
                              int32_t(std::clamp<int64_t>(int64_t(to.y) - from.y, INT32_MIN, INT32_MAX))};
        if (d[0] || d[1])
            axis.Offset(d);
        LayOutComponents();
        return true;
    }
    kShape* found = nullptr;
    auto* stripe = components.Lookup(stripeId, found) ? dynamic_cast<kSCStrp*>(found) : nullptr;
    if (!stripe || !dynamic_cast<olArc*>(&axis.Figure()))
        return false;
    olArc* arc = SingleArcOf(stripe->secondOutline.Figure());
    if (!arc)
        return false;
    // Works on a copy, so a refused value leaves the street as it was.
    olArc shaped(*arc);
    if (!olArc::SetDimension(shaped, scale, key, value))
        return false;
    // Finds the stripe's offset from the axis the way LayOutComponents counts it. With widths 0,
    // 300, 0, 300, 0 the count starts at 300 and reaches -300 at the last stripe, so the new axis
    // is the parallel at +300 from that stripe's arc.
    int64_t a = 0;
    for (kStComp* c : components.Components())
        a += c->GetComponentWidth();
    a /= 2;
    for (kStComp* c : components.Components()) {
        if (c == stripe)
            break;
        a -= c->GetComponentWidth();
    }
    std::unique_ptr<outlineFigure> next(shaped.CreateParallel(int(std::clamp<int64_t>(-a, INT32_MIN, INT32_MAX))));
    // Only a plain arc is taken as the new axis; another kind of parallel is discarded and nothing
    // changes.
    if (!dynamic_cast<olArc*>(next.get()))
        return false;
    axis.SetFigure(std::move(next));
    LayOutComponents();
    return true;
}

// The command word is matched in any case, value1 only as written. Words not handled here, and
// SETDIMENSION with an unknown key, go on to the base class.
void kStrt::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    std::wstring word = e.command;
    for (auto& c : word)
        c = wchar_t(std::towupper(c));
    kDrawing* drawing = StreetDrawingOf(m);
    const DgmScale scale = drawing ? drawing->GetScale() : DgmScale();
    kToolContext* ctx = e.GetToolContext();
    if (word == L"SETDIMENSION" && e.value1 == L"_rows_") {
        // The count is held between 1 and 25, so 0 becomes 1 and 40 becomes 25.
        const int target = std::clamp(e.number1, 1, 25);
        const int n = int(components.OfKind<kSCLane>().size());
        if (target == n)
            return;
        auto before = SaveStateToMemory();
        if (!before)
            return;
        RepaintDrawn(ctx);
        // Only one of the two loops runs: from 2 to 4 lanes the first adds two, from 2 to 1 the
        // second removes one.
        for (int i = n; i < target; ++i)
            components.AddLane(laneWidth, &scale, GetStreetSurface(), nullptr);
        for (int i = target; i < n; ++i)
            components.RemoveLane();
        LayOutComponents();
        PropagateStyle();
        Repaint(ctx);
        RecordMorph(m, std::move(before), target > n ? LoadResString(5003) : LoadResString(5480), true);
        return;
    }
    if (word == L"SETDIMENSION" && e.value1 == L"_width_") {
        // A foot of at least 1 keeps the lower limit positive. With 100 world units per foot,
        // widths are held between 100 and 10000.
        const int32_t foot = std::max(1, cfCrossWalk::OneFoot(scale));
        const int32_t w = int32_t(std::clamp<int64_t>(e.number1, foot, int64_t(foot) * 100));
        if (w == laneWidth)
            return;
        auto before = SaveStateToMemory();
        if (!before)
            return;
        RepaintDrawn(ctx);
        // This lays the street out itself, so no separate layout follows.
        SetTravelLaneWidth(w);
        Repaint(ctx);
        RecordMorph(m, std::move(before), LoadResString(5528), true);
        return;
    }
    if (word == L"SETDIMENSION" &&
        (e.value1 == L"_length_" || e.value1 == L"_radius_" || e.value1 == L"_chord_" || e.value1 == L"_ordinate_")) {
        auto before = SaveStateToMemory();
        if (!before)
            return;
        RepaintDrawn(ctx);
        // A value that changes nothing leaves no command behind; the saved state is simply
        // dropped.
        if (!SetAxisDimension(e.value1, e.number1, e.number2, scale))
            return;
        PropagateStyle();
        Repaint(ctx);
        RecordMorph(m, std::move(before), L"", true);
        return;
    }
    if (word == L"SETDIVIDER") {
        auto before = SaveStateToMemory();
        if (!before)
            return;
        RepaintDrawn(ctx);
        // 0 takes the divider away; another number is the kind to set.
        if (e.number1 != 0) {
            const bool dividerSelected = dynamic_cast<kSCDiv*>(GetSelectedComponent()) != nullptr;
            components.SetDivider(e.number1, &scale);
            // The divider that replaced a selected one stays selected.
            if (dividerSelected)
                if (kSCDiv* div = components.OfKind<kSCDiv>().empty() ? nullptr : components.OfKind<kSCDiv>().front())
                    components.AddToSelection(div);
        } else
            components.RemoveDivider();
        LayOutComponents();
        PropagateStyle();
        Repaint(ctx);
        RecordMorph(m, std::move(before), e.number1 ? LoadResString(5524) : LoadResString(5479), true);
        return;
    }
    if (word == L"SETNAME" || word == L"SETTEXT") {
        auto before = SaveStateToMemory();
        if (!before)
            return;
        RepaintDrawn(ctx);
        if (kSCName* n = components.NameLabel()) {
            if (auto* t = dynamic_cast<ksText*>(n->GetStyle().FindText()); t && t->TheText != e.value1) {
                t->SetText(e.value1);
                // The stored size was that of the old text, so it is cleared together with it.
                n->lastExtent[0] = n->lastExtent[1] = 0;
            }
        } else {
            components.SetNameComponent(NewStreetNameLabel(e.value1, m));
        }
        Repaint(ctx);
        RecordMorph(m, std::move(before), LoadResString(5529), false);
        return;
    }
    if (word == L"REMOVEREGION") {
        auto before = SaveStateToMemory();
        if (!before)
            return;
        RepaintDrawn(ctx);
        std::wstring label = LoadResString(5481);
        kShape* c = nullptr;
        if (components.Lookup(e.number1, c))
            if (auto* band = dynamic_cast<kSCRgn*>(c))
                label = components.RemoveRegion(band->centreLine.GetStartPoint());
        LayOutComponents();
        PropagateStyle();
        Repaint(ctx);
        RecordMorph(m, std::move(before), label, true);
        return;
    }
    if (word == L"SETREGIONWIDTH") {
        kShape* c = nullptr;
        auto* band = components.Lookup(e.number1, c) ? dynamic_cast<kSCRgn*>(c) : nullptr;
        // Zero and negative widths are refused before a state is saved.
        if (!band || e.number2 <= 0)
            return;
        auto before = SaveStateToMemory();
        if (!before)
            return;
        RepaintDrawn(ctx);
        band->width = e.number2;
        const std::wstring label = dynamic_cast<kSCDiv*>(band)     ? LoadResString(5525)
                                   : dynamic_cast<kSCShldr*>(band) ? LoadResString(5531)
                                                                   : LoadResString(5528);
        LayOutComponents();
        Repaint(ctx);
        RecordMorph(m, std::move(before), label, true);
        return;
    }
    // number1 is a component id and number2 the new setting. Without a positive id the word goes
    // on to the base class.
    if (word == L"SUPPRESSSTRIPES" && e.number1 > 0) {
        auto before = SaveStateToMemory();
        if (!before)
            return;
        RepaintDrawn(ctx);
        kShape* s = nullptr;
        if (components.Lookup(e.number1, s))
            if (auto* area = dynamic_cast<kSCInt*>(s)) {
                area->suppressStripes = e.number2 != 0;
                area->componentFlags &= ~1u;
            }
        LayOutComponents();
        Repaint(ctx);
        RecordMorph(m, std::move(before), e.number2 ? LoadResString(5595) : LoadResString(5596), true);
        return;
    }
    kShape::Exec_Command(e, m);
}

// Tells whether a drop at the point would act on this street. SETPATTERN is matched in any case
// and measured to the nearest stripe; the other words must be in capitals and are measured to the
// whole street.
bool kStrt::Qry_AcceptsCommand(event_OLEDrag* e, int tolerance)
{
    if (!e)
        return false;
    std::wstring word = e->text1;
    for (auto& c : word)
        c = wchar_t(std::towupper(c));
    if (word == L"SETPATTERN") {
        double d = 0;
        return components.FindNearestStripe(e->point, &d) && d <= tolerance;
    }
    if (e->text1 == L"ADDLANE" || e->text1 == L"ADDDIVIDER" || e->text1 == L"ADDSHOULDER" ||
        e->text1 == L"REMOVE" || e->text1 == L"SETTEXT" || e->text1 == L"SETPROFILE")
        return DistanceTo(e->point) < tolerance;
    return false;
}

// Carries out a drop, and only for events of kind 2. CreateDropFeedback shows the user beforehand
// what would be affected.
void kStrt::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    if (e.kind != 2)
        return;
    std::wstring word = e.text1;
    for (auto& c : word)
        c = wchar_t(std::towupper(c));
    if (word == L"SETPROFILE") {
        // A dropped profile is turned into the matching menu command and handled by Ntfy_event, so
        // both routes build the same axis. An unknown profile word does nothing.
        const int id = e.text2 == L"LINE" ? 33243 : e.text2 == L"ARC" ? 33240 : e.text2 == L"OFFSET" ? 33244 : 0;
        if (!id)
            return;
        event_cmd profile(e.GetToolContext(), id, LoadResString(5535));
        profile.point = e.point;
        Ntfy_event(profile, m);
        return;
    }
    if (word != L"SETTEXT" && word != L"ADDLANE" && word != L"ADDDIVIDER" && word != L"ADDSHOULDER" &&
        word != L"REMOVE" && word != L"SETPATTERN")
        return;
    // On surfaces 20 and 30 SetStreetSurface dictates the stripe patterns, so single stripes take
    // a pattern only on surface 10.
    if (word == L"SETPATTERN" && GetStreetSurface() != 10)
        return;
    std::wstring argument = e.text2;
    for (auto& c : argument)
        c = wchar_t(std::towupper(c));
    if (word == L"SETTEXT" && argument != L"STREET")
        return;
    kDrawing* drawing = StreetDrawingOf(m);
    const DgmScale scale = drawing ? drawing->GetScale() : DgmScale();
    auto before = SaveStateToMemory();
    if (!before)
        return;
    kToolContext* ctx = e.GetToolContext();
    RepaintDrawn(ctx);
    std::wstring label;
    bool layout = true;
    // Ends on its own because the label is put where it was dropped; neither a layout nor a
    // recalculation follows.
    if (word == L"SETTEXT") {
        kSCName* n = components.NameLabel();
        if (!n) {
            n = NewStreetNameLabel(e.text3, m);
            components.SetNameComponent(n);
        } else if (auto* t = dynamic_cast<ksText*>(n->GetStyle().FindText()); t && t->TheText != e.text3) {
            t->SetText(e.text3);
            n->lastExtent[0] = n->lastExtent[1] = 0;
        }
        n->PlaceAtPoint(axis, e.point);
        Repaint(ctx);
        RecordMorph(m, std::move(before), LoadResString(5529), false);
        return;
    }
    if (word == L"ADDLANE") {
        if (e.text2 == L"BIKE") {
            components.AddBikeLane(StreetLengthSetting(&scale, L"BikeLaneWidth", L"4 ft", 50), e.point);
            label = LoadResString(5000);
        } else {
            components.AddLane(laneWidth, &scale, GetStreetSurface(), &e.point);
            label = LoadResString(5003);
        }
    } else if (word == L"ADDDIVIDER") {
        // A word other than these two gives divider kind 1.
        const int kind = e.text2 == L"PAINTED" ? 3 : e.text2 == L"2WAYLTLANE" ? 2 : 1;
        components.SetDivider(kind, &scale);
        label = LoadResString(5001);
    } else if (word == L"ADDSHOULDER") {
        const int32_t w = StreetLengthSetting(&scale, L"ShoulderWidth", L"4 ft", 50);
        if (e.text2 == L"BOTH") {
            const std::vector<kSCStrp*> st = components.OfKind<kSCStrp>();
            if (st.size() >= 2) {
                // Both edge points are read before the first shoulder goes in, because adding one
                // may change which stripes lie at the edge.
                const SPoint a = st.front()->mainOutline.GetStartPoint();
                const SPoint b = st.back()->mainOutline.GetStartPoint();
                components.AddShoulder(w, a);
                components.AddShoulder(w, b);
            }
            label = LoadResString(5005);
        } else {
            components.AddShoulder(w, e.point);
            label = LoadResString(5004);
        }
    } else if (word == L"REMOVE") {
        label = components.RemoveRegion(e.point);
    } else if (word == L"SETPATTERN") {
        double d = 0;
        kSCStrp* s = components.FindNearestStripe(e.point, &d);
        // Six pixels in world units, four times that on a touch screen: at 5 units per pixel 30,
        // or 120 by touch. Without a drawing context a pixel counts as one unit.
        const double t = (e.GetToolContext() && e.GetToolContext()->dc ? e.GetToolContext()->dc->GetWorldPerPixel() : 1.0) *
                         3 * 2 * (IsTouchScreen() ? 4.0 : 1.0);
        if (s && d <= t)
            s->SetPatternAt(e.text2, e.point, t, &scale);
        label = LoadResString(5536);
        // A pattern moves nothing, so the layout is skipped, and with it the recalculation in
        // RecordMorph below.
        layout = false;
    }
    if (layout) {
        LayOutComponents();
        PropagateStyle();
    }
    Repaint(ctx);
    RecordMorph(m, std::move(before), label, layout);
}

// Returns a new shape that marks what a drop at this point would affect, or null if it would
// affect nothing. The caller owns it.
kShape* kStrt::CreateDropFeedback(event_OLEDrag& e)
{
    kToolContext* ctx = e.GetToolContext();
    const double ratio = ctx && ctx->dc ? ctx->dc->GetWorldPerPixel() : 1.0;
    const double k = IsTouchScreen() ? 4.0 : 1.0;
    // Turns a multiple of the three-pixel pick size into world units. At 5 units per pixel t(1.5)
    // is 22.5, rounded to 22.
    auto t = [&](double f) { return RoundHalfTowardZero(ratio * 3 * k * f); };
    std::wstring word = e.text1;
    for (auto& c : word)
        c = wchar_t(std::towupper(c));
    // A stripe copy drawn solid, at the feedback weight.
    auto stripeCopy = [&](const kSCStrp* st) -> kShape* {
        if (!st)
            return nullptr;
        std::unique_ptr<kFigure> f(st->mainOutline.Figure().Clone());
        auto* out = new kFrStrp(static_cast<outlineFigure*>(f.release()));
        out->Stripe().Patterns.RemoveAll();
        out->Stripe().AddPattern(kSCStrp::SolidPattern());
        out->GetStyle().SetLineWeight(uint16_t(std::clamp(t(1.5), 0, 0xFFFF)));
        return out;
    };
    auto lineOf = [&](const kSCRgn& band, int32_t weight) -> kShape* {
        std::unique_ptr<kFigure> f(band.centreLine.Figure().Clone());
        auto* out = new kLnWrap(static_cast<outlineFigure*>(f.release()));
        out->GetStyle().SetLineWeight(uint16_t(std::clamp(weight, 0, 0xFFFF)));
        return out;
    };
    // SETPROFILE, SETTEXT and ADDSHOULDER in any case; the other words exactly.
    if (e.text1 == L"SETPATTERN") {
        double d = 0;
        kSCStrp* st = components.FindNearestStripe(e.point, &d);
        // Uses the same distance factors as the drop, six pixels by default, so that the preview
        // appears where the pattern would be set.
        if (GetStreetSurface() != 10 || !st || !(d < ratio * 3 * k * 2))
            return nullptr;
        DgmScale viewScale;
        if (ctx && ctx->dc)
            viewScale = ctx->dc->GetScale();
        kShape* fb = st->Qry_ContextFeedback(e.text2, e.point, ratio, k, &viewScale);
        fb->GetStyle().SetLineWeight(uint16_t(std::clamp(t(1.5), 0, 0xFFFF)));
        return fb;
    }
    std::wstring argument = e.text2;
    for (auto& c : argument)
        c = wchar_t(std::towupper(c));
    if (word == L"SETPROFILE" || (word == L"SETTEXT" && argument == L"STREET") ||
        (word == L"ADDSHOULDER" && e.text2 == L"BOTH")) {
        kSCStrp* F = components.FirstStripe();
        kSCStrp* L = components.LastStripe();
        if (!F || !L || F == L)
            return nullptr;
        // Commands for the whole street mark both borders. For a name a box at the pointer is
        // added to them.
        std::vector<kShape*> parts{stripeCopy(F), stripeCopy(L)};
        if (word == L"SETTEXT") {
            auto* box = new kCfWrap(new cfRect(e.point, 20 * t(2), 4 * t(2), 0.0));
            box->GetStyle().SetLineWeight(uint16_t(std::clamp(t(1.5), 0, 0xFFFF)));
            parts.push_back(box);
        }
        auto* group = new kRSymb(parts);
        group->GetStyle().SetLineWeight(uint16_t(std::clamp(t(1.5), 0, 0xFFFF)));
        return group;
    }
    if (e.text1 == L"ADDLANE") {
        bool before = false;
        return stripeCopy(components.FindInsertionStripe(e.point, &before));
    }
    if (word == L"ADDSHOULDER" && e.text2 != L"BOTH")
        return stripeCopy(components.FindShoulderStripe(e.point));
    if (e.text1 == L"ADDDIVIDER") {
        // The site is either a divider that would be replaced, marked by its centre line, or a
        // stripe at which one would go in. With neither the cast leaves null and so does
        // stripeCopy.
        kStComp* site = components.FindDividerSite();
        if (auto* div = dynamic_cast<kSCDiv*>(site))
            return lineOf(*div, t(2));
        return stripeCopy(dynamic_cast<kSCStrp*>(site));
    }
    if (e.text1 == L"REMOVE") {
        kSCRgn* band = FindNearestRegion(e.point, nullptr);
        // The line is never heavier than the band is wide, so it does not cover the neighbours of
        // a narrow band.
        return band ? lineOf(*band, std::min<int32_t>(band->width, t(2))) : nullptr;
    }
    return nullptr;
}

bool kStrt::Qry_CommandEnabled(int32_t command, std::wstring* text) const
{
    // While a component is selected it alone decides which commands are enabled.
    if (kStComp* c = GetSelectedComponent())
        return c->Qry_CommandEnabled(command, text);
    if ((command >= 33203 && command <= 33206) || command == 33209 || command == 33218 || command == 33219) {
        if (text)
            *text = LoadResString(5528);
        return true;
    }
    return kShape::Qry_CommandEnabled(command, text);
}

// The shape commands each build a new axis between the present end points and share the steps
// after the switch. Cases that leave the axis alone return from inside it.
void kStrt::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    const SPoint s = axis.GetStartPoint(), t = axis.GetEndPoint();
    std::unique_ptr<outlineFigure> next;
    std::wstring label = LoadResString(5535);
    switch (e.command) {
    case 33243:
        next = std::make_unique<olLn>(s, t);
        break;
    case 33240: {
        const double chord = SPoint::Distance(s, t);
        // Half the difference from the start, truncated.
        const SPoint mid(int32_t(s.x + (int64_t(t.x) - s.x) / 2), int32_t(s.y + (int64_t(t.y) - s.y) / 2));
        olLn ln(s, t);
        auto arc = std::make_unique<olArc>(s, t);
        // The arc rises an eighth of the chord above its middle: a chord of 800 gives 100.
        arc->SetThroughPoint(ln.OffsetPerpendicular(mid, chord / 8));
        next = std::move(arc);
        break;
    }
    case 33244: {
        kDrawing* drawing = StreetDrawingOf(m);
        const DgmScale scale = drawing ? drawing->GetScale() : DgmScale();
        const double w = 0.75 * StreetLengthSetting(&scale, L"TravelLaneWidth", L"10 ft", 50);
        const double chord = SPoint::Distance(s, t);
        // The offset is three quarters of a lane but at most a quarter of the chord. A lane of
        // 1000 gives 750; on a chord of 2000 the limit makes it 500.
        next = std::make_unique<olOffsetArc>(olArc(s, t), w <= 0.25 * chord ? w : 0.25 * chord, 1.33, 0.5);
        break;
    }
    case 33245:
        next = std::make_unique<olPolyArc>(std::vector<SPoint>{s, axis.GetMidPoint(), t});
        break;
    case 40080:
    case 40081:
        if (auto* chain = dynamic_cast<const olPolyArc*>(&axis.Figure())) {
            auto copy = std::make_unique<olPolyArc>(*chain);
            // When there is nothing to split or merge at the point, the command ends without a
            // trace.
            if (!(e.command == 40080 ? copy->SplitSegment(e.point) : copy->MergeSegments(e.point)))
                return;
            label = e.command == 40080 ? LoadResString(40080) : LoadResString(40081);
            next = std::move(copy);
        } else if (e.command == 40080 && dynamic_cast<const olArc*>(&axis.Figure())) {
            next = std::make_unique<olPolyArc>(std::vector<SPoint>{s, axis.GetMidPoint(), t});
        } else {
            return;
        }
        break;
    case 33350: {
        viColor fill;
        std::vector<uint32_t> pages{1021};
        if (GetStyle().GetFillColor(fill))
            pages.push_back(1020);
        // Style editing adds its own command and moves nothing, so no recalculation is queued. The
        // second page is offered only when the street has a fill.
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5813), pages));
        return;
    }
    case 33248: {
        const double L = axis.GetLength();
        // Passes through the points at one third and two thirds of the length, which keeps the
        // chain close to the old axis.
        next = std::make_unique<olPolyArc>(
            std::vector<SPoint>{s, axis.GetPointAtDistance(L / 3), axis.GetPointAtDistance(2 * L / 3), t});
        break;
    }
    default: {
        // The command count shows whether the base class recorded a change; only then do the
        // streets need recalculating.
        const size_t had = m.CommandCount();
        kShape::Ntfy_event(e, m);
        if (m.CommandCount() != had)
            m.AddCommand(new kCmdRecalcStreets(m.GetOwner(), m.GetPath()));
        return;
    }
    }
    // Only the axis is replaced from here on, so the short state is enough. Every case that gets
    // here has set next.
    auto before = SaveBodyToMemory();
    RepaintDrawn(e.GetToolContext());
    axis.SetFigure(std::move(next));
    LayOutComponents();
    Repaint(e.GetToolContext());
    kShape* d = m.GetOwner();
    m.AddCommand(new kCmdMorphPosition(d, m.GetPath(), std::move(before), label));
    m.AddCommand(new kCmdRecalcStreets(d, m.GetPath()));
}

// ---- creation and drags -------------------------------------------------------------

namespace {

// Creation feedback shows only once the axis is longer than about three world units.
bool StreetAxisLongEnough(const olWrap& axis)
{
    // The value compared is squared, so the limit is a length of about 3.16.
    return SPoint::DistanceSquared(axis.GetStartPoint(), axis.GetEndPoint()) > 10;
}

} // namespace

void kStrt::DrawToolFeedback(SDC& dc)
{
    const auto* t = dynamic_cast<const ksDrawTracker*>(GetStyle().FindDrawTracker());
    // Word stays 0 until the creation gesture has begun; before that there is no outline to show.
    if (t && t->Word && StreetAxisLongEnough(axis))
        DrawTracking(dc);
}

void kStrt::DrawDragFeedback(SDC& dc, int pass)
{
    (void)pass;
    if (Qry_IsBeingDragged())
        DrawTracking(dc);
}

// Passes the mouse events of creation to the axis figure. 0 means that the gesture goes on; any
// other result ends it and is handed to the caller.
int kStrt::Ntfy_CreateMouse(event_mouse& e, kCmdMachine* m)
{
    (void)m;
    if (e.kind == 23)
        return 1;
    // The tracker in the style carries the gesture from one event to the next and is made on the
    // first one.
    ksDrawTracker* t = dynamic_cast<ksDrawTracker*>(GetStyle().FindDrawTracker());
    if (!t)
        t = GetStyle().EnsureDrawTracker();
    if (!t)
        return 1;
    kToolContext* ctx = e.GetToolContext();
    SDC* dc = ctx ? ctx->dc : nullptr;
    // The outline is drawn inverted: drawn again where it stands, it goes.
    auto feedback = [&] {
        if (!dc)
            return;
        kStyle xorStyle;
        StreetXorStyle(xorStyle);
        kStyleSelector sel(*dc, xorStyle);
        DrawToolFeedback(*dc);
    };
    const bool wasActive = t->Word != 0;
    if (wasActive) {
        // The old outline has to be erased before the figure handles the event, because afterwards
        // the axis has changed and a second drawing would no longer cover the first.
        feedback();
        // The pointer lines up with the press point when it comes within three pixels.
        e.SnapToPoint(e.lastPoint);
    }
    const int r = axis.Figure().Ntfy_CreateMouse(e, *t);
    LayOutComponents();
    if (r == 0 && t->Word)
        feedback();
    // When the gesture ends the outline is not drawn again, so nothing inverted stays on the
    // screen.
    if (r != 0) {
        GetStyle().RemoveDrawTracker();
        if (r == 2)
            LayOutComponents();
        return r;
    }
    // The street cursor until the gesture begins, then the plain one.
    if (ctx)
        FigureUi().ProposeCursor(*ctx, uintptr_t(t->Word ? kShape::GetCursorId() : GetCursorId()), 5);
    return 0;
}

bool kStrt::Exec_CommitCreate(kToolContext& context, kCmdMachine& m, bool select)
{
    LayOutComponents();
    const std::vector<uint32_t>& path = m.GetPath();
    kLayer* layer = nullptr;
    if (kDrawing* d = StreetDrawingOf(m); d && !path.empty())
        layer = dynamic_cast<kLayer*>(d->FindByPath(path, 0, 1));
    // On a layer that is not a street layer the street is given the default stripe width and a
    // white fill of its own.
    if (layer && !IsKindOfNamed(*layer, "kStrtLayer")) {
        kDrawing* d = StreetDrawingOf(m);
        const DgmScale scale = d ? d->GetScale() : DgmScale();
        GetStyle().SetLineWeight(StreetWeight(StreetLengthSetting(&scale, L"StripeWidth", L"4 in", 5)));
        GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
    }
    // The recalculation is queued only after the base class has accepted the street.
    if (!kShape::Exec_CommitCreate(context, m, select))
        return false;
    m.AddCommand(new kCmdRecalcStreets(m.GetOwner(), m.GetPath()));
    return true;
}

namespace {

// The pick size of the street's parts: three device pixels, four times that on touch.
int StreetPick(const kToolContext* c)
{
    const double ratio = c && c->dc ? c->dc->GetWorldPerPixel() : 1.0;
    // Rounded up, so the size does not fall to zero at high zoom: 2.5 units per pixel give 8, or
    // 30 by touch.
    return int(std::ceil(ratio * 3 * (IsTouchScreen() ? 4 : 1)));
}

ksDragTracker* StreetDragTracker(kShape& s)
{
    return dynamic_cast<ksDragTracker*>(s.GetStyle().FindDragTracker());
}

} // namespace

// A press on the name label drags the label alone; with Ctrl held, or anywhere else, the street is
// dragged and a selected component is released first.
ksDragTracker* kStrt::Ntfy_DragBegin(event_mouse& e)
{
    kToolContext* ctx = e.GetToolContext();
    // An empty context takes the place of a missing one, so the calls below always have something
    // to refer to.
    kToolContext none;
    kToolContext& c = ctx ? *ctx : none;
    kSCName* label = components.NameLabel();
    if ((e.keyFlags & KeyFlag::Ctrl) || !label || !label->HitTest(e.point, StreetPick(ctx))) {
        if (GetSelectedComponent())
            components.DeselectAll(c);
        return kShape::Ntfy_DragBegin(e);
    }
    // The label has to be the only selection, since DragTo and Ntfy_DragEnd act on the selected
    // component.
    if (kStComp* sel = GetSelectedComponent(); sel && sel != label)
        components.DeselectAll(c);
    ClearHandles();
    Invalidate(c);
    if (GetSelectedComponent() != label)
        components.AddToSelection(label);
    return label->Ntfy_DragBegin(e);
}

bool kStrt::Qry_IsBeingDragged() const
{
    if (GetStyle().FindDragTracker())
        return true;
    kStComp* c = GetSelectedComponent();
    return c && c->Qry_IsBeingDragged();
}

void kStrt::DragTo(const SPoint& point)
{
    // A component being dragged goes first. The street has a tracker of its own during such a
    // drag, and without this order it would move as well.
    if (kStComp* c = GetSelectedComponent(); c && c->Qry_IsBeingDragged()) {
        c->DragTo(point);
        return;
    }
    ksDragTracker* t = StreetDragTracker(*this);
    if (!t)
        return;
    if (t->DragKind == 1) {
        FollowWholeDrag(*this, *t, point);
        return;
    }
    // Index and angle of the grabbed handle were stored by Qry_HandleHit in the tracker's two
    // scratch values and are turned back here.
    axis.MoveHandle(point, int(t->DragKind), int(int64_t(t->Scratch[0])), std::bit_cast<double>(t->Scratch[1]));
    LayOutComponents();
}

void kStrt::Ntfy_DragMove(event_mouse& e, kCmdMachine& m)
{
    // Kinds 0 and 1 are no handles of the axis. For the others the figure may correct the event's
    // point before the base class moves the drag on.
    if (ksDragTracker* t = StreetDragTracker(*this); t && t->DragKind != 0 && t->DragKind != 1) {
        kHandleDrag drag;
        drag.kind = int(t->DragKind);
        drag.index = int(int64_t(t->Scratch[0]));
        drag.angle = std::bit_cast<double>(t->Scratch[1]);
        drag.view = e.GetToolContext() ? e.GetToolContext()->dc : nullptr;
        axis.Figure().ConstrainHandleDrag(drag, e);
    }
    kShape::Ntfy_DragMove(e, m);
}

void kStrt::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    kStComp* sel = GetSelectedComponent();
    if (sel && sel->Qry_IsBeingDragged()) {
        // The component's id is on the path while it ends its drag, so the commands it adds are
        // addressed to it and not to the street.
        m.PushId(uint32_t(sel->GetId()));
        sel->Ntfy_DragEnd(e, m);
        m.PopId();
        GetStyle().RemoveDragTracker();
        if (sel == components.NameLabel()) {
            // A dropped label comes back within reach of the street.
            auto* label = static_cast<kSCName*>(sel);
            int64_t W = 0;
            for (kStComp* c : components.Components())
                W += c->GetComponentWidth();
            // First finds the place along the axis from where the box was dropped, then gives a
            // distance from the axis of half the total width plus half a lane: 450 for a width of
            // 600 and lanes of 300.
            label->PlaceAtPoint(axis, RectCenter(label->textBox.GetBoundRect()));
            label->PlaceOnAxis(axis, double((W + laneWidth) / 2));
            extentCache = {};
        }
    } else {
        extentCache = {};
        ksDragTracker* t = StreetDragTracker(*this);
        kToolContext* ctx = e.GetToolContext();
        axis.Figure().Ntfy_DragEnd(ctx ? ctx->dc : nullptr, e, t ? int(t->DragKind) : 0);
        if (t && (t->DragKind == 7 || t->DragKind == 8)) {
            kDrawing* drawing = StreetDrawingOf(m);
            const DgmScale scale = drawing ? drawing->GetScale() : DgmScale();
            // Offsets that a drag of kind 7 or 8 leaves below half a foot are removed: with 100
            // units per foot the limit is 50.
            const double limit = RoundHalfTowardZero(0.5 * cfCrossWalk::OneFoot(scale));
            if (auto* oa = dynamic_cast<olOffsetArc*>(&axis.Figure()))
                oa->RemoveOffsetsBelow(limit);
            else if (auto* poa = dynamic_cast<olPolyOffsetArc*>(&axis.Figure()))
                poa->RemoveOffsetsBelow(limit);
        }
        // The figure may have altered the axis just above, so the components are placed again
        // before the base class finishes the drag.
        LayOutComponents();
        kShape::Ntfy_DragEnd(e, m);
    }
    ClearHandles();
    m.AddCommand(new kCmdRecalcStreets(m.GetOwner(), m.GetPath()));
}

// Starts a drag if the point is on a handle. A selected component is asked alone, and the street's
// handles are then out of reach.
bool kStrt::Qry_HandleHit(const SPoint& point, SDC& dc)
{
    if (kStComp* c = GetSelectedComponent()) {
        if (!c->Qry_HandleHit(point, dc))
            return false;
        // Opens a tracker of kind 0 on the street beside the component's own; Ntfy_DragEnd removes
        // it.
        GetStyle().BeginDrag(*this, GetBounds(), 0, point);
        return true;
    }
    const CHandlePoint* h = FindHitHandle(point, &dc);
    if (!h)
        return false;
    int kind = 0, index = 0;
    double angle = 0;
    if (!axis.FindHandle(h->position, &kind, &index, &angle))
        return false;
    GetStyle().BeginDrag(*this, GetExtent(dc, false), uint32_t(kind), point);
    if (ksDragTracker* t = StreetDragTracker(*this)) {
        // The scratch values are plain 64-bit words. Going through int64_t keeps a negative index,
        // and the angle is stored bit for bit.
        t->Scratch[0] = uint64_t(int64_t(index));
        t->Scratch[1] = std::bit_cast<uint64_t>(angle);
    }
    return true;
}

void kStrt::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    axis.AddHandles(dc, out);
}

void kStrt::UpdateHandles(kToolContext& context, SDC& dc)
{
    // The selected component's handles take the place of the street's, here and in DrawHandles and
    // Qry_HandleCursor.
    if (kStComp* c = GetSelectedComponent())
        c->UpdateHandles(context, dc);
    else
        kShape::UpdateHandles(context, dc);
}

void kStrt::DrawHandles(SDC& dc)
{
    if (kStComp* c = GetSelectedComponent())
        c->DrawHandles(dc);
    else
        kShape::DrawHandles(dc);
}

bool kStrt::Qry_HandleCursor(kToolContext& context, kCursorRequest& request)
{
    if (kStComp* c = GetSelectedComponent())
        return c->Qry_HandleCursor(context, request);
    return kShape::Qry_HandleCursor(context, request);
}

void kStrt::ClearHandles()
{
    // Clears both sets, so that no handles of the earlier state remain when the selection changes
    // between street and component.
    if (kStComp* c = GetSelectedComponent())
        c->ClearHandles();
    kShape::ClearHandles();
}

// A right release opens the menu. Other events move or drop an existing selection; a first
// selection is made only on a left release.
void kStrt::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    kToolContext none;
    kToolContext& c = ctx ? *ctx : none;
    const double ratio = c.dc ? c.dc->GetWorldPerPixel() : 1.0;
    const int pick = int(std::ceil(ratio * 3 * (IsTouchScreen() ? 4 : 1)));
    if (e.kind == MouseKind::RightUp) {
        std::vector<kMenuItem> extra;
        SPoint at = e.point;
        if (c.dc) {
            std::vector<std::unique_ptr<CHandlePoint>> handles;
            BuildHandles(*c.dc, handles);
            // Handles are searched from last to first and only the first one hit counts.
            for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
                if (!(*it)->HitTest(e.point))
                    continue;
                const SPoint p = (*it)->position;
                const outlineFigure& f = axis.Figure();
                // On a chain, a handle between vertices offers a split and an inner vertex a
                // merge. The ends of the street offer neither.
                if (auto* chain = dynamic_cast<const olPolyArc*>(&f)) {
                    if (!chain->IsVertex(p))
                        extra.emplace_back(40080, LoadResString(40080));
                    else if (chain->Segments.size() >= 2 && !(p == chain->GetStartPoint()) && !(p == chain->GetEndPoint()))
                        extra.emplace_back(40081, LoadResString(40081));
                } else if (dynamic_cast<const olArc*>(&f) && !(p == f.GetStartPoint()) && !(p == f.GetEndPoint())) {
                    extra.emplace_back(40080, LoadResString(40080));
                }
                // The menu is opened for the exact position of the handle, so that a split or
                // merge aims at it and not at the pointer.
                if (!extra.empty())
                    at = p;
                break;
            }
        }
        FigureUi().ShowContextMenu(c, 2554, extra, at);
        return;
    }
    if (kStComp* sel = GetSelectedComponent()) {
        // A press on one of the part's handles belongs to the drag.
        if (sel->FindHitHandle(e.point, nullptr))
            return;
        kSCName* label = components.NameLabel();
        // The label goes before the present selection even where the two overlap.
        if (label && label != sel && label->HitTest(e.point, pick)) {
            components.DeselectAll(c);
            components.AddToSelection(label);
        } else if (!sel->HitTest(e.point, pick)) {
            components.DeselectAll(c);
            ClearHandles();
            // A press beside the selected part only releases it; it takes another click to select
            // a new one.
            Invalidate(c);
        } else if (dynamic_cast<kSCRgn*>(sel) || dynamic_cast<kSCInt*>(sel)) {
            // Stripes run along the edges of bands and areas, so a press there passes the
            // selection on to the stripe. The loop stops at the first, as one component at a time
            // is selected.
            for (kSCStrp* st : components.OfKind<kSCStrp>())
                if (st->HitTest(e.point, pick)) {
                    components.DeselectAll(c);
                    components.AddToSelection(st);
                    break;
                }
        }
        return;
    }
    if (e.kind != MouseKind::LeftUp)
        return;
    // Label, areas, stripes, then bands (only from inside).
    kStComp* hit = nullptr;
    if (kSCName* label = components.NameLabel(); label && label->HitTest(e.point, pick))
        hit = label;
    for (kSCInt* a : components.OfKind<kSCInt>())
        if (!hit && a->HitTest(e.point, pick))
            hit = a;
    for (kSCStrp* st : components.OfKind<kSCStrp>())
        if (!hit && st->HitTest(e.point, pick))
            hit = st;
    for (kSCRgn* r : components.OfKind<kSCRgn>())
        if (!hit && r->HitTest(e.point, 0))
            hit = r;
    if (hit) {
        components.AddToSelection(hit);
        ClearHandles();
        Invalidate(c);
    }
    (void)m;
}

void kStrt::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    // Only events of kind 0 are handled here.
    if (e.kind != 0) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    if (e.key == 0x74) {
        // F5 steps the name through the document's list of street names.
        kToolContext* ctx = e.GetToolContext();
        std::vector<std::wstring> names = ctx && ctx->document ? ctx->document->GetValueList(L"STREET") : std::vector<std::wstring>{};
        if (names.empty())
            return;
        const std::wstring current = GetText();
        // A name that is last in the list, or not in it, is followed by the first. With A, B and
        // C, B leads to C and C to A.
        auto it = std::find(names.begin(), names.end(), current);
        const std::wstring next = it == names.end() || it + 1 == names.end() ? names.front() : *(it + 1);
        event_shapeAttrib set(ctx, L"SETNAME", L"", next, L"", 0, 0, 0);
        // Goes through the SETNAME command, which also saves the state and records the change.
        Exec_Command(set, m);
        return;
    }
    kStComp* selected = GetSelectedComponent();
    // The Delete key takes a selected band out of the cross-section. A stripe is only made
    // invisible, since the bands beside it need it as their border. Other selected parts are left
    // alone.
    if (e.key == 0x2E && selected) {
        if (auto* band = dynamic_cast<kSCRgn*>(selected)) {
            auto before = SaveStateToMemory();
            if (!before)
                return;
            RepaintDrawn(e.GetToolContext());
            const std::wstring label = components.RemoveRegion(band->centreLine.GetStartPoint());
            LayOutComponents();
            PropagateStyle();
            Repaint(e.GetToolContext());
            RecordMorph(m, std::move(before), label, true);
        } else if (auto* stripe = dynamic_cast<kSCStrp*>(selected)) {
            auto before = SaveStateToMemory();
            if (!before)
                return;
            kDrawing* drawing = StreetDrawingOf(m);
            const DgmScale scale = drawing ? drawing->GetScale() : DgmScale();
            RepaintDrawn(e.GetToolContext());
            stripe->SetPatternAt(L"INVISIBLE", stripe->secondOutline.GetStartPoint(), 0, &scale);
            Repaint(e.GetToolContext());
            RecordMorph(m, std::move(before), LoadResString(5536), false);
        }
        return;
    }
    // Keys other than these leave a selected component alone.
    if (selected)
        return;
    // As in Ntfy_event, a recalculation follows only if the base class recorded something.
    const size_t had = m.CommandCount();
    kShape::Ntfy_keyboard(e, m);
    if (m.CommandCount() != had)
        m.AddCommand(new kCmdRecalcStreets(m.GetOwner(), m.GetPath()));
}

void kStrt::SelectPath(const std::vector<uint32_t>& path, size_t level, kToolContext& context)
{
    // level is the street's own place in the path. Exactly one id must follow it, that of a
    // component; shorter and longer paths are ignored.
    if (level + 2 != path.size())
        return;
    kShape* c = nullptr;
    if (!components.Lookup(int32_t(path[level + 1]), c))
        return;
    components.SelectById(int32_t(path[level + 1]), context);
    ClearHandles();
}

void kStrt::Ntfy_Selected(event_mouse& e)
{
    kSCName* label = components.NameLabel();
    // Moves and left releases only.
    if (GetSelectedComponent() || !label || (e.kind & ~MouseKind::LeftUp) != 0)
        return;
    kToolContext* ctx = e.GetToolContext();
    // Selecting the street by its name selects the label at once, without a second click.
    if (!label->HitTest(e.point, StreetPick(ctx)))
        return;
    kToolContext none;
    kToolContext& c = ctx ? *ctx : none;
    ClearHandles();
    components.AddToSelection(label);
    Invalidate(c);
}

void kStrt::Ntfy_Deselected(kToolContext& context)
{
    // Without this a component would stay selected inside an unselected street and go on taking
    // its events.
    components.DeselectAll(context);
    ClearHandles();
}

