/*
 * Builds, draws and hit-tests the handles of a shape, and keeps them in a cache inside the shape's
 * style chain. A handle fixes its outline when it is constructed, using the device context of that
 * moment: the size is chosen in pixels and then converted to world coordinates. Drawing and hit
 * tests use those stored coordinates, so a change of scale needs a rebuild. RefreshHandles fills
 * the cache and thins out overlapping handles, and the shape methods at the end build it when it
 * is absent and then search it. The handle radius is shared by all threads, while the touch
 * decision is kept per thread.
 */
#include "shapes/handles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <set>

#include "core/settings_mgr.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/shape.h"
#include "shapes/style_elements.h"

IMPLEMENT_DYNAMIC(CHandlePoint, CObject)
IMPLEMENT_DYNAMIC(CRectHandlePoint, CHandlePoint)
IMPLEMENT_DYNAMIC(CCircleHandlePoint, CHandlePoint)
IMPLEMENT_DYNAMIC(CDiamondHandlePoint, CHandlePoint)
IMPLEMENT_DYNAMIC(CSplitHandlePoint, CHandlePoint)
IMPLEMENT_DYNAMIC(CBarHandlePoint, CHandlePoint)
IMPLEMENT_DYNAMIC(CArrowHandlePoint, CHandlePoint)

namespace {

// Measured in pixels and held between 3 and 5 by SetHandleRadius. A new value affects only handles
// constructed later.
std::atomic<int> g_radius{3};

// Touch decision per thread: decided (-1 not yet) and the override value.
thread_local int t_touchDecided = -1;
thread_local int t_touchOverride = 0;

constexpr COLORREF kGreen = 0x00FF00;

SPoint ToWorld(const SDC& dc, const POINT& p)
{
    return SPoint(dc.DeviceToWorldX(p.x), dc.DeviceToWorldY(p.y));
}

POINT ToDevice(const SDC& dc, const SPoint& p)
{
    return POINT{dc.WorldToDeviceX(p.x), dc.WorldToDeviceY(p.y)};
}

// Borrows the world rotation for device points. Because device y grows downward, a positive angle
// looks clockwise on the screen.
POINT RotateDevice(const POINT& p, const POINT& c, double angle)
{
    SPoint s(p.x, p.y);
    s.RotateAbout(angle, SPoint(c.x, c.y));
    return POINT{s.x, s.y};
}

// Device centre of a box with integer halves.
POINT BoxCentre(const RECT& b)
{
    // Integer division cuts toward zero, so the two axes round differently. A box from 7 to 14
    // both ways gives x = 3 + 7 = 10 but y = 14 - 3 = 11.
    return POINT{(b.right - b.left) / 2 + b.left, b.bottom + (b.top - b.bottom) / 2};
}

// p0, p1 and q of the split and arrow handles, rotated by pi/2 - angle.
void SideStrokes(const RECT& b, double angle, POINT& p0, POINT& p1, POINT& q)
{
    const POINT c = BoxCentre(b);
    // At an angle of pi/2 the turn is zero and the strokes lie flat along the top and bottom of
    // the box, each reaching 5 pixels past its sides. Other angles turn them about the box centre.
    const double turn = std::numbers::pi / 2 - angle;
    p0 = RotateDevice(POINT{b.left - 5, b.top}, c, turn);
    p1 = RotateDevice(POINT{b.right + 5, b.top}, c, turn);
    q = RotateDevice(POINT{b.left - 5, b.bottom}, c, turn);
}

// Draws with a solid pen of the given colour, device width and style bits (end caps),
// then restores the pen.
template <class F>
void WithPen(SDC& dc, COLORREF colour, int deviceWidth, F draw, UINT style = PS_SOLID)
{
    // The caller's pen is kept here because Draw methods may go on drawing with it after this
    // call.
    SdcLogPen saved;
    dc.GetLogPen(saved);
    SdcLogPen pen;
    pen.lopnStyle = style;
    pen.lopnColor = colour;
    // Pens take their width in world units, so the pixel width is multiplied by the world size of
    // a pixel.
    pen.lopnWidth.x = RoundHalfTowardZero(deviceWidth * dc.GetWorldPerPixel());
    pen.dashKind = 0;
    // The field has 16 bits; clamping keeps a wide pen at zoomed-out scales from wrapping to a
    // small unit.
    pen.dashUnit = uint16_t(std::clamp(pen.lopnWidth.x, 0, 0xFFFF));
    dc.SelectLogPen(pen);
    draw();
    dc.SelectLogPen(saved);
}

} // namespace

int HandleRadius()
{
    return g_radius.load(std::memory_order_relaxed);
}

void SetHandleRadius(int r)
{
    g_radius.store(std::clamp(r, 3, 5), std::memory_order_relaxed);
}

void LoadHandleRadius(CSettingsMgr* settings)
{
    // The current radius serves as the default, so an absent entry changes nothing, and a stored
    // value still passes through the clamp.
    if (settings)
        SetHandleRadius(settings->GetProfileIntW(L"Visual", L"HandleRadius", HandleRadius()));
}

int IsTouchScreen()
{
    // A decision of 0 or 1 stands for this thread until ResetTouchScreen is called on it, so a
    // later change of the setting goes unnoticed until then.
    if (t_touchDecided >= 0)
        return t_touchDecided;
    CSettingsMgr* s = DgmScale::Environment().userSettings;
    const int v = s ? s->GetProfileIntW(L"TouchScreen", L"OverrideTouchScreen", 0) : 0;
    // Touch is decided by the setting alone; no pointer devices are enumerated.
    if (v == 1) {
        t_touchDecided = t_touchOverride = 1;
        return 1;
    }
    if (v == -1) {
        t_touchDecided = t_touchOverride = -1;
        return -1;
    }
    // Values other than 1, -1 and 0 switch touch off.
    if (v != 0) {
        t_touchDecided = t_touchOverride = 0;
        return 0;
    }
    // Reached when the setting is 0 or there are no settings at all; the decision is then 0.
    t_touchDecided = t_touchOverride >= 0 ? t_touchOverride : 0;
    return t_touchDecided;
}

int TouchOverrideState() { return t_touchOverride; }

void ResetTouchScreen()
{
    t_touchDecided = -1;
    t_touchOverride = 0;
}

// ---- CHandlePoint -----------------------------------------------------------------

CHandlePoint::CHandlePoint(const SPoint& pos, const SPoint& ref, const int& idx, uintptr_t cur, int prio, int cd,
                           SDC& dc, int pt)
    : position(pos), reference(ref), cursor(cur), cursorPriority(prio), code(cd), index(idx), part(pt)
{
    const int r = HandleRadius();
    const POINT p = ToDevice(dc, position);
    // The far edges get one pixel more, so radius 3 around x = 10 gives 7 to 14, a width of 7
    // centred on pixel 10. Saturating keeps positions near the integer limits from overflowing.
    deviceBox = RECT{SaturatingAdd(p.x, -r), SaturatingAdd(p.y, -r), SaturatingAdd(p.x, r + 1), SaturatingAdd(p.y, r + 1)};
    // The corners are converted as they are and may come out in either order, so code that
    // compares edges has to sort them first, as TouchBox does.
    hitBox.left = dc.DeviceToWorldX(deviceBox.left);
    hitBox.top = dc.DeviceToWorldY(deviceBox.top);
    hitBox.right = dc.DeviceToWorldX(deviceBox.right);
    hitBox.bottom = dc.DeviceToWorldY(deviceBox.bottom);
}

CHandlePoint::~CHandlePoint() = default;

void CHandlePoint::Draw(SDC&) {}

WorldRect CHandlePoint::TouchBox() const
{
    WorldRect b{std::min(hitBox.left, hitBox.right), std::max(hitBox.top, hitBox.bottom),
                std::max(hitBox.left, hitBox.right), std::min(hitBox.top, hitBox.bottom)};
    if (IsTouchScreen()) {
        // For touch, each side moves out by three box widths: 0 to 10 becomes -30 to 40. The width
        // is computed in 64 bits because the edges may be far apart.
        const int64_t g = 3 * (int64_t(b.right) - b.left);
        b.left = SaturatingAdd(b.left, -g);
        b.right = SaturatingAdd(b.right, g);
        b.top = SaturatingAdd(b.top, g);
        b.bottom = SaturatingAdd(b.bottom, -g);
    }
    return b;
}

bool CHandlePoint::HitTest(const SPoint& p) const
{
    const WorldRect b = TouchBox();
    // Points exactly on an edge count as hits.
    return b.left <= p.x && p.x <= b.right && b.bottom <= p.y && p.y <= b.top;
}

void CRectHandlePoint::Draw(SDC& dc)
{
    dc.Rectangle(hitBox.left, hitBox.top, hitBox.right, hitBox.bottom);
}

void CCircleHandlePoint::Draw(SDC& dc)
{
    dc.Ellipse(hitBox.left, hitBox.top, hitBox.right, hitBox.bottom);
}

CDiamondHandlePoint::CDiamondHandlePoint(const SPoint& pos, const SPoint& ref, const int& idx, uintptr_t cur,
                                         int prio, int cd, SDC& dc, int pt)
    : CHandlePoint(pos, ref, idx, cur, prio, cd, dc, pt)
{
    // The tips reach one pixel beyond the radius. Hit tests still use the square box of the base
    // class, not the diamond.
    const int a = HandleRadius() + 1;
    const POINT p = ToDevice(dc, position);
    points[0] = POINT{p.x, p.y - a};
    points[1] = POINT{p.x + a, p.y};
    points[2] = POINT{p.x, p.y + a};
    points[3] = POINT{p.x - a, p.y};
    for (int i = 0; i < 4; ++i)
        m_world[i] = ToWorld(dc, points[i]);
}

void CDiamondHandlePoint::Draw(SDC& dc)
{
    dc.DrawPolygon(m_world, 4);
}

CSplitHandlePoint::CSplitHandlePoint(const SPoint& pos, const double& a, const int& idx, uintptr_t cur, int prio,
                                     SDC& dc, int pt)
    : CHandlePoint(pos, pos, idx, cur, prio, 0, dc, pt), angle(a)
{
    POINT p0, p1, q;
    SideStrokes(deviceBox, angle, p0, p1, q);
    points[0] = p0;
    points[1] = p1;
    // The fourth corner is p1 + q - p0, which completes the parallelogram. The points run round
    // its outline in order, as the polygon test in HitTest needs.
    points[2] = POINT{p1.x + q.x - p0.x, p1.y + q.y - p0.y};
    points[3] = q;
    for (int i = 0; i < 4; ++i)
        worldPoints[i] = ToWorld(dc, points[i]);
}

void CSplitHandlePoint::Draw(SDC& dc)
{
    auto strokes = [&](bool reversed) {
        dc.MoveTo(worldPoints[0]);
        dc.LineTo(worldPoints[1]);
        dc.MoveTo(worldPoints[reversed ? 3 : 2]);
        dc.LineTo(worldPoints[reversed ? 2 : 3]);
    };
    // The green strokes, 3 pixels wide, come first. WithPen then restores the caller's pen, and
    // the second pass draws over them with it.
    WithPen(dc, kGreen, 3, [&] { strokes(false); });
    strokes(true);
}

bool CSplitHandlePoint::HitTest(const SPoint& p) const
{
    // The whole area between the two strokes counts as a hit. The touch enlargement of the base
    // class does not apply here.
    return SPoint::IsInPolygon(p, worldPoints, 4);
}

CBarHandlePoint::CBarHandlePoint(const SPoint& pos, const double& a, const int& idx, uintptr_t cur, SDC& dc,
                                 int minThickness)
    : CHandlePoint(pos, pos, idx, cur, 2, 1, dc, -1), angle(a)
{
    // The thickness is in world units: the box width, raised to minThickness, less two pixels, and
    // at most twice minThickness. At one unit per pixel with radius 3 and minThickness 3 this is 7
    // - 2 = 5, under the limit of 6.
    int64_t t = std::llabs(int64_t(hitBox.right) - hitBox.left);
    if (t < minThickness)
        t = minThickness;
    t -= RoundHalfTowardZero(2 * dc.GetWorldPerPixel());
    if (t > 2 * int64_t(minThickness))
        t = 2 * int64_t(minThickness);
    thickness = int32_t(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
    const int boxWidth = deviceBox.right - deviceBox.left;
    // Converts the thickness back to pixels by measuring between two points on either side of
    // zero, which cancels the origin of the device context.
    const int spanDevice = std::abs(dc.WorldToDeviceX(thickness / 2) - dc.WorldToDeviceX(-(thickness / 2)));
    const int w = std::max(boxWidth, spanDevice);
    penWidth = w - 2;
    // Makes the bar 3.5 times as long as its width. With w = 7 this is 24.5, rounded to 24, so
    // each half is 12 pixels.
    const double m = std::max(3.0 * boxWidth, 3.5 * w);
    const int half = RoundHalfTowardZero(m) / 2;
    const POINT c{(deviceBox.left + deviceBox.right) / 2, (deviceBox.top + deviceBox.bottom) / 2};
    const double turn = std::numbers::pi / 2 - angle;
    const POINT e0 = RotateDevice(POINT{c.x - half, c.y}, c, turn);
    const POINT e1 = RotateDevice(POINT{c.x + half, c.y}, c, turn);
    worldEnds[0] = ToWorld(dc, e0);
    worldEnds[1] = ToWorld(dc, e1);
    // Derived from the rounded world ends rather than from e0 and e1, so both sets describe the
    // same bar.
    deviceEnds[0] = ToDevice(dc, worldEnds[0]);
    deviceEnds[1] = ToDevice(dc, worldEnds[1]);
}

void CBarHandlePoint::Draw(SDC& dc)
{
    // Flat ends: the bar ends where its end points are.
    WithPen(
        dc, kGreen, std::max(penWidth, 1),
        [&] {
            dc.MoveTo(worldEnds[0]);
            dc.LineTo(worldEnds[1]);
        },
        PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT);
}

bool CBarHandlePoint::HitTest(const SPoint& p) const
{
    // Measures to the nearest point of the segment, so the hit area is rounded and reaches half a
    // thickness past the flat ends that Draw shows.
    const SPoint c = ClosestPointOnSegment(p, worldEnds[0], worldEnds[1]);
    return SPoint::Distance(c, p) <= thickness * 0.5;
}

CArrowHandlePoint::CArrowHandlePoint(const SPoint& pos, const SPoint& ref, const double& a, const int& idx,
                                     uintptr_t cur, int prio, int cd, SDC& dc)
    : CHandlePoint(pos, ref, idx, cur, prio, cd, dc, -1), angle(a)
{
    POINT p0, p1, q;
    SideStrokes(deviceBox, angle, p0, p1, q);
    points[0] = p0;
    points[1] = p1;
    // The tip is the middle of the far side, q + (p1 - p0) / 2, which makes a triangle with p0 to
    // p1 as its base. At an angle of pi/2 it points down on the screen.
    points[2] = POINT{q.x + (p1.x - p0.x) + (p0.x - p1.x) / 2, q.y + (p1.y - p0.y) + (p0.y - p1.y) / 2};
    for (int i = 0; i < 3; ++i)
        worldPoints[i] = ToWorld(dc, points[i]);
}

void CArrowHandlePoint::Draw(SDC& dc)
{
    dc.DrawPolygon(worldPoints, 3);
}

bool CArrowHandlePoint::HitTest(const SPoint& p) const
{
    return SPoint::IsInPolygon(p, worldPoints, 3);
}

// ---- the handle cache of a chain ----------------------------------------------------

ksHandleCache::ksHandleCache() = default;
ksHandleCache::~ksHandleCache() = default;

namespace {
// Boxes that only touch also meet. Both must already be sorted by Normal, or the comparisons fail.
bool BoxesMeet(const WorldRect& a, const WorldRect& b)
{
    return std::max(a.left, b.left) <= std::min(a.right, b.right) &&
           std::max(a.bottom, b.bottom) <= std::min(a.top, b.top);
}
WorldRect Normal(const WorldRect& r)
{
    return WorldRect{std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right),
                     std::min(r.top, r.bottom)};
}
} // namespace

// Rebuilds the handle list in place and reuses the cache if the chain has one. The old handles are
// destroyed, so pointers obtained from FindHitHandle become invalid.
void kBaseStyle::RefreshHandles(const kShape& shape, SDC& dc)
{
    auto* cache = DynamicDowncast<ksHandleCache>(FindHandleCache());
    if (!cache) {
        auto fresh = std::make_unique<ksHandleCache>();
        // Taken before the move below, which leaves fresh empty and gives the chain ownership.
        cache = fresh.get();
        InsertAfter(std::move(fresh));
    }
    auto& h = cache->Handles;
    h.clear();
    shape.BuildHandles(dc, h);
    const bool touch = IsTouchScreen() != 0;
    std::set<int32_t> groups;
    // Walks from the last handle down and compares each with the one before it. If the earlier one
    // is removed, the later one slides into its place and is compared with the next neighbour.
    for (size_t i = h.size(); i-- > 1;) {
        if (i >= h.size())
            continue;
        WorldRect later = Normal(h[i]->hitBox);
        if (touch) {
            // Under touch only the later box grows, by one width on each side, less than the three
            // widths TouchBox adds for hit tests.
            const int64_t g = int64_t(later.right) - later.left;
            later = WorldRect{SaturatingAdd(later.left, -g), SaturatingAdd(later.top, g),
                              SaturatingAdd(later.right, g), SaturatingAdd(later.bottom, -g)};
        }
        if (!BoxesMeet(later, Normal(h[i - 1]->hitBox)))
            continue;
        // The handle with the lower cursor priority goes; on a tie it is the later one.
        const size_t gone = h[i]->cursorPriority <= h[i - 1]->cursorPriority ? i : i - 1;
        // Handles sharing a nonzero index stand or fall together: losing one with index 2 removes
        // the others with index 2 as well. Index 0 marks no group.
        if (h[gone]->index != 0)
            groups.insert(h[gone]->index);
        h.erase(h.begin() + std::ptrdiff_t(gone));
    }
    // Done after the loop, so that the pairwise walk does not lose handles from under its index.
    if (!groups.empty())
        std::erase_if(h, [&](const std::unique_ptr<CHandlePoint>& p) { return groups.count(p->index) != 0; });
}

// ---- shape defaults -----------------------------------------------------------------

void kShape::BuildHandles(SDC&, std::vector<std::unique_ptr<CHandlePoint>>&) const {}

void kShape::UpdateHandles(kToolContext&, SDC& dc)
{
    // An existing cache is kept as it is, even if the scale of dc has changed since it was built.
    if (!m_style.FindHandleCache())
        m_style.RefreshHandles(*this, dc);
}

void kShape::DrawHandles(SDC& dc)
{
    // Nothing is built here; without a cache nothing is drawn.
    auto* cache = DynamicDowncast<ksHandleCache>(m_style.FindHandleCache());
    if (!cache)
        return;
    for (auto& h : cache->Handles)
        h->Draw(dc);
}

const CHandlePoint* kShape::FindHitHandle(const SPoint& p, SDC* dc)
{
    // With a null dc only a cache that already exists can be searched.
    if (!m_style.FindHandleCache() && dc)
        m_style.RefreshHandles(*this, *dc);
    auto* cache = DynamicDowncast<ksHandleCache>(m_style.FindHandleCache());
    if (!cache)
        return nullptr;
    // Searches backwards because later handles are drawn over earlier ones, so the topmost hit is
    // returned. The cache keeps ownership of it.
    for (auto it = cache->Handles.rbegin(); it != cache->Handles.rend(); ++it)
        if ((*it)->HitTest(p))
            return it->get();
    return nullptr;
}

bool kShape::Qry_HandleCursor(kToolContext& context, kCursorRequest& request)
{
    if (!m_style.FindHandleCache() && context.dc)
        m_style.RefreshHandles(*this, *context.dc);
    auto* cache = DynamicDowncast<ksHandleCache>(m_style.FindHandleCache());
    if (!cache)
        return false;
    bool hit = false;
    for (size_t i = cache->Handles.size(); i-- > 0;) {
        const CHandlePoint& h = *cache->Handles[i];
        if (!h.HitTest(request.point))
            continue;
        hit = true;
        // Only a strictly higher priority replaces the cursor, so on a tie the later handle, or an
        // answer already in the request, wins. The method returns true for a hit even when the
        // request stays unchanged.
        if (h.cursorPriority > request.priority) {
            request.priority = h.cursorPriority;
            request.cursor = h.cursor;
        }
    }
    return hit;
}
