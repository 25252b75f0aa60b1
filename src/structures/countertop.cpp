// Countertops: the chain archive, the mitred outline with its styled corners, drawing,
// hit testing, the transforms, the corner words, the handles and their drags.
#include "structures/countertop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/res_string.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/figure_ui.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/shape_manager.h"
#include "shapes/style.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "structures/line_network.h"
#include "structures/net_container.h"

// Models a countertop as a chain of sections laid end to end from an origin, each with a length, a
// depth and an angle. That chain and the corner table are the stored state; RebuildOutline derives
// the centre lines, edges and closed outline from them, and drawing, hit testing and handles read
// the derived geometry. Code that changes the chain or the corners therefore has to rebuild before
// reading geometry. A handle hit saves a snapshot in the drag tracker, drag moves start again from
// it, and the end of a move or rotation restores it and issues a command.
IMPLEMENT_SERIAL(kCtrSeg, CObject, 1)
IMPLEMENT_SERIAL(kCtrTop, kShape, 2)

namespace {

constexpr double kCtrPi = std::numbers::pi;
constexpr double kCtrMinLength = 25.0;
constexpr double kCtrPointLimit = 2147483647.0;

double CtrFinite(double v)
{
    // Clamping alone would let a NaN through, and the later conversion to int32_t needs a finite
    // value in range.
    if (!std::isfinite(v))
        return 0.0;
    return std::clamp(v, -kCtrPointLimit, kCtrPointLimit);
}

SPoint CtrMiddle(const SPoint& a, const SPoint& b)
{
    // The sum is taken in 64 bits because two large coordinates overflow 32: 2000000000 and
    // 2000000000 still give 2000000000.
    return SPoint(int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2));
}

SPoint CtrMoved(SPoint p, const SPoint& toward, double d)
{
    p.MoveToward(toward, d);
    return p;
}

// The counter-clockwise direction from a to b in [0, 2 pi), 0 straight to the right.
double CtrDirection(const SPoint& a, const SPoint& b)
{
    if (a == b)
        return 0.0;
    // Converting to double before subtracting keeps far apart points from overflowing. From (0, 0)
    // to (0, 10) the result is pi / 2.
    return NormalizeAngle(std::atan2(double(b.y) - a.y, double(b.x) - a.x), 3);
}

uint64_t CtrPackPoint(const SPoint& p)
{
    // x fills the high half and y the low half. The uint32_t casts stop a negative y from
    // spreading its sign bits over x: (1, -1) packs to 0x00000001FFFFFFFF.
    return (uint64_t(uint32_t(p.x)) << 32) | uint32_t(p.y);
}

SPoint CtrUnpackPoint(uint64_t v)
{
    return SPoint(int32_t(uint32_t(v >> 32)), int32_t(uint32_t(v)));
}

} // namespace

// ---- sections -------------------------------------------------------------------------

void kCtrSeg::Serialize(CArchive& ar)
{
    // The schema byte comes first and is read past without being examined, so both branches must
    // keep the same field order. Loaded numbers go through Sanitize before geometry is built from
    // them.
    if (ar.IsStoring()) {
        ar << kSchema << length << depth << angle;
        return;
    }
    (void)ar.ReadValue<uint8_t>();
    ar >> length >> depth >> angle;
    Sanitize();
}

void kCtrSeg::Sanitize()
{
    length = CtrFinite(length);
    depth = CtrFinite(depth);
    // The angle is only bounded here, not brought into one turn; RotateAbout does that with
    // NormalizeAngle.
    angle = std::isfinite(angle) ? std::clamp(angle, -1e6, 1e6) : 0.0;
}

SPoint kCtrSeg::GetEndPoint(const SPoint& s) const
{
    // The angle is rounded to whole degrees to recognise the axis directions, so a section within
    // half a degree of one runs exactly along it. At 89.75 degrees d is 90, and a length of 100.4
    // ends 100 units straight above s.
    int d = int16_t(RoundHalfAwayFromZero(angle * 180.0 / kCtrPi));
    if (d == 360)
        d = 0;
    const int32_t len = RoundHalfAwayFromZero(length);
    if (d == 0 || angle == 0)
        return SPoint(SaturatingAdd(s.x, len), s.y);
    if (d == 90)
        return SPoint(s.x, SaturatingAdd(s.y, len));
    if (d == 180)
        return SPoint(SaturatingAdd(s.x, -int64_t(len)), s.y);
    if (d == 270)
        return SPoint(s.x, SaturatingAdd(s.y, -int64_t(len)));
    // Other directions lay the section out to the right and turn it about its start by the
    // unrounded angle.
    SPoint e(SaturatingAdd(s.x, len), s.y);
    e.RotateAbout(angle, s);
    return e;
}

// ---- the countertop ---------------------------------------------------------------------

kCtrTop::~kCtrTop() = default;

void kCtrTop::AddSection(double length, double depth, double angle)
{
    // Only the chain grows here. The derived lines keep their old count until RebuildOutline runs,
    // which is why BuildHandles and HandleDragTo compare the two sizes first.
    sections.push_back(std::make_unique<kCtrSeg>(length, depth, angle));
    sections.back()->Sanitize();
}

// The pointer leads into the corners vector, so it must not be kept across SetCorner or
// RemoveCorner. Null means the corner is square.
const uint32_t* kCtrTop::FindCorner(uint32_t key) const
{
    for (const auto& c : corners)
        if (c.first == key)
            return &c.second;
    return nullptr;
}

// Replacing an existing entry keeps each key unique, which FindCorner relies on because it returns
// the first match.
void kCtrTop::SetCorner(uint32_t key, uint32_t value)
{
    for (auto& c : corners)
        if (c.first == key) {
            c.second = value;
            return;
        }
    corners.emplace_back(key, value);
}

void kCtrTop::RemoveCorner(uint32_t key)
{
    std::erase_if(corners, [&](const auto& c) { return c.first == key; });
}

void kCtrTop::RebuildOutline()
{
    centreLines.clear();
    leftLines.clear();
    rightLines.clear();
    m_ring.clear();
    // An empty chain still gets an outline object without segments; GetBounds and DistanceTo then
    // fall back to the origin.
    outline = std::make_unique<cfPolyg>();
    const size_t n = sections.size();
    if (n == 0)
        return;
    SPoint c = origin;
    double total = 0.0;
    for (const auto& s : sections) {
        const olLn centre(c, s->GetEndPoint(c));
        // The centre line runs through the middle of the depth, so a depth of 600 puts the edges
        // 300 to each side.
        const double half = s->depth / 2;
        centreLines.push_back(centre);
        leftLines.emplace_back(centre.OffsetPerpendicular(centre.PtStart, half),
                               centre.OffsetPerpendicular(centre.PtStop, half));
        rightLines.emplace_back(centre.OffsetPerpendicular(centre.PtStart, -half),
                                centre.OffsetPerpendicular(centre.PtStop, -half));
        c = centre.PtStop;
        total += s->length;
    }
    // Mitred joints: the left edges meet, the right corner is its reflection through
    // the joint.
    const double reach = std::min(10.0 * std::abs(total), kCtrPointLimit);
    for (size_t i = 0; i + 1 < n; ++i) {
        SPoint x;
        // A zero-length edge has no direction to intersect, so the joint keeps its plain offset
        // ends.
        if (leftLines[i].PtStart == leftLines[i].PtStop || leftLines[i + 1].PtStart == leftLines[i + 1].PtStop)
            continue;
        // Edges without a crossing, such as the parallel ones of a straight run, also keep their
        // offset ends.
        if (!SegmentIntersection(LengthenedLine(leftLines[i], reach), LengthenedLine(leftLines[i + 1], reach), x))
            continue;
        leftLines[i].PtStop = x;
        leftLines[i + 1].PtStart = x;
        SPoint y = x;
        // Left and right edges lie equally far from the centre line, so a half turn about the
        // joint maps one onto the other, even with unequal depths. For a joint at (1000, 0) and
        // depths of 200 turning from right to up, the left edges meet at (900, 100) and the right
        // corner is (1100, -100).
        y.RotateAbout(kCtrPi, centreLines[i].PtStop);
        rightLines[i].PtStop = y;
        rightLines[i + 1].PtStart = y;
    }
    // The corners: left 0..n forward, then right n..0 backward.
    struct CornerAt {
        SPoint at;
        uint32_t key;
    };
    std::vector<CornerAt> walk;
    // Each side contributes n + 1 corners, so the walk has 2n + 2 entries, four for a single
    // section. The keys follow position in the chain, so a styled corner keeps its key when
    // lengths or angles change.
    for (size_t i = 0; i <= n; ++i)
        walk.push_back({i < n ? leftLines[i].PtStart : leftLines[n - 1].PtStop, uint32_t(i)});
    for (size_t i = n + 1; i-- > 0;)
        walk.push_back({i < n ? rightLines[i].PtStart : rightLines[n - 1].PtStop, kRightCorner + uint32_t(i)});
    std::vector<SPoint> pts;
    std::vector<std::pair<size_t, SPoint>> centres;
    const size_t m = walk.size();
    for (size_t i = 0; i < m; ++i) {
        const SPoint V = walk[i].at;
        const uint32_t* value = FindCorner(walk[i].key);
        if (!value) {
            pts.push_back(V);
            continue;
        }
        // The neighbours wrap round the closed walk; adding m before subtracting 1 keeps the
        // unsigned index from going below zero.
        const SPoint P = walk[(i + m - 1) % m].at, Q = walk[(i + 1) % m].at;
        // The low 16 bits hold the setback, the distance cut off along both adjoining edges. The
        // high 16 bits are zero for a rounded corner and nonzero for an angled one.
        double s = double(*value & 0xFFFF);
        const double R = std::min(SPoint::Distance(V, P), SPoint::Distance(V, Q));
        // Half the shorter adjoining edge is the limit, so cuts at both ends of an edge cannot
        // overlap: with a 600 edge a setback of 960 becomes 300.
        if (R / 2 <= s)
            s = R / 2;
        const SPoint A = CtrMoved(V, P, s), B = CtrMoved(V, Q, s);
        pts.push_back(A);
        pts.push_back(B);
        // An angled corner needs no centre; the straight segment from A to B is its cut.
        if ((*value >> 16) != 0)
            continue;
        const SPoint M = CtrMiddle(A, B);
        const double h = AngleAtVertex(V, M, A);
        // The arc has to touch both edges at A and B, so its centre lies on the bisector at
        // distance VA / cos h. For a right angle and a setback of 300, h is 45 degrees, the centre
        // is about 424 from V and the radius is 300. The next test keeps a flat corner from
        // dividing by a zero cosine.
        const double cosh = std::sin(kCtrPi / 2 - h);
        if (h < kCtrPi / 2 && cosh != 0)
            centres.emplace_back(pts.size() - 1, CtrMoved(V, M, SPoint::Distance(V, A) / cosh));
    }
    olPolyArc chain;
    for (size_t f = 1; f < pts.size(); ++f) {
        const SPoint& A = pts[f - 1];
        const SPoint& B = pts[f];
        auto it = std::find_if(centres.begin(), centres.end(), [&](const auto& e) { return e.first == f; });
        if (it == centres.end()) {
            chain.Segments.push_back(std::make_unique<olArc>(A, B));
            continue;
        }
        const SPoint C = it->second;
        // The sign of the cross product of CA and CB gives the turning sense from A to B about C,
        // which selects arc type 2 or 1.
        const bool ccw = (double(B.y) - C.y) * (double(A.x) - C.x) > (double(A.y) - C.y) * (double(B.x) - C.x);
        auto arc = std::make_unique<olArc>(A, B, uint8_t(ccw ? 2 : 1), C);
        if (arc->ArcType != 0)
            arc->RadiusLu = RoundHalfAwayFromZero(SPoint::Distance(A, C));
        chain.Segments.push_back(std::move(arc));
    }
    // The loop above joins consecutive points only, so the last side back to the first point is
    // added here unless they already coincide.
    if (pts.size() > 1 && !(pts.back() == pts.front()))
        chain.Segments.push_back(std::make_unique<olArc>(pts.back(), pts.front()));
    if (!chain.Segments.empty()) {
        outline = std::make_unique<cfPolyg>(chain);
        outline->AppendPoints(m_ring, 1.0);
    }
}

std::vector<SPoint> kCtrTop::OutlinePoints() const
{
    std::vector<SPoint> out;
    if (!outline)
        return out;
    // Each segment gives its start only; a rounded corner appears as its two tangent points, not
    // as points along the curve.
    for (const auto& s : outline->Segments())
        out.push_back(s->PtStart);
    return out;
}

// Distances are measured to the mitred corners before any rounding or cutting, so a styled corner
// can still be found by its original point. On a tie the left side wins, as it is searched first.
// Without lines the distance stays at the largest double.
kCtrTop::Corner kCtrTop::FindNearestCorner(const SPoint& p) const
{
    Corner best;
    best.distance = std::numeric_limits<double>::max();
    const size_t n = leftLines.size();
    for (int side = 0; side < 2 && n > 0; ++side) {
        const std::vector<olLn>& lines = side == 0 ? leftLines : rightLines;
        for (size_t i = 0; i <= n; ++i) {
            const SPoint at = i < n ? lines[i].PtStart : lines[n - 1].PtStop;
            const double d = SPoint::Distance(at, p);
            if (d < best.distance) {
                best.point = at;
                best.key = uint32_t(i) + (side ? kRightCorner : 0);
                best.distance = d;
            }
        }
    }
    return best;
}

void kCtrTop::GetRotationHandle(double wpp, SPoint& handle, SPoint& centre) const
{
    // Fifteen pixels in world units keep the handle at the same screen distance at any zoom; half
    // the line weight clears the drawn border.
    double a = 15 * wpp + (DrawnWeight() / 2);
    if (centreLines.empty()) {
        handle = centre = origin;
        return;
    }
    if (sections.size() == 1) {
        // With one section the handle sits on the axis beyond the start, hence the negative
        // distance, and the section's midpoint is the centre.
        handle = CtrMoved(origin, centreLines[0].PtStop, -a);
        centre = centreLines[0].GetMidPoint();
        return;
    }
    size_t longest = 0;
    for (size_t i = 1; i < sections.size(); ++i)
        if (sections[i]->length > RoundHalfAwayFromZero(sections[longest]->length))
            longest = i;
    const double turn = sections[longest]->angle;
    // A clone is turned back so that the longest section lies level, letting its upright bounds
    // serve as the chain's box. The results are then turned forward again about the same origin,
    // and this shape itself stays unchanged.
    std::unique_ptr<kShape> copyShape(Clone());
    auto* copy = static_cast<kCtrTop*>(copyShape.get());
    copy->RotateAbout(-turn, origin);
    a += sections[longest]->depth / 2;
    const olLn& line = copy->centreLines[longest];
    const SPoint mid = line.GetMidPoint();
    const SPoint p1 = line.OffsetPerpendicular(mid, a), p2 = line.OffsetPerpendicular(mid, -a);
    const WorldRect b = copy->GetBounds();
    const SPoint c = CtrMiddle(SPoint(b.left, b.bottom), SPoint(b.right, b.top));
    // The side of the section farther from the box centre is taken, which puts the handle outside
    // the bend; its x is then aligned with the centre.
    SPoint h = SPoint::Distance(p1, c) > SPoint::Distance(p2, c) ? p1 : p2;
    h.x = c.x;
    h.RotateAbout(turn, origin);
    SPoint cc = c;
    cc.RotateAbout(turn, origin);
    handle = h;
    centre = cc;
}

bool kCtrTop::IsCornerWord(const std::wstring& w)
{
    return w == L"CORNERROUND" || w == L"CORNERANGLE" || w == L"CORNERSQUARE";
}

// ---- archive ----------------------------------------------------------------------------

void kCtrTop::SerializeChain(CArchive& ar)
{
    // The stream holds the origin, the sections, the corner count and then key and value pairs.
    // Derived geometry is not stored, so a loading caller has to run RebuildOutline.
    if (ar.IsStoring()) {
        origin.Store(ar);
        StoreObjects(ar, sections);
        ar.WriteCount(corners.size());
        for (const auto& c : corners)
            ar << c.first << c.second;
        return;
    }
    // Derived lines go too, so nothing from the previous chain remains beside the newly loaded
    // one.
    sections.clear();
    corners.clear();
    centreLines.clear();
    leftLines.clear();
    rightLines.clear();
    outline.reset();
    m_ring.clear();
    origin.Load(ar);
    LoadObjects<kCtrSeg>(ar, sections);
    const size_t count = ar.ReadCount(8);
    for (size_t i = 0; i < count; ++i) {
        uint32_t key = 0, value = 0;
        ar >> key >> value;
        // Going through SetCorner keeps keys unique: if a stream repeats a key, the last value
        // stands.
        SetCorner(key, value);
    }
}

void kCtrTop::Serialize(CArchive& ar)
{
    SerializeByte(ar, kSchema);
    kShape::Serialize(ar);
    SerializeChain(ar);
    if (ar.IsLoading())
        RebuildOutline();
}

// Carries the chain without the schema byte and without the kShape state that Serialize writes.
void kCtrTop::SerializeBody(CArchive& ar)
{
    SerializeChain(ar);
    if (ar.IsLoading())
        RebuildOutline();
}

kShape* kCtrTop::Clone() const
{
    auto* c = new kCtrTop();
    c->CopyAttributesFrom(*this);
    c->origin = origin;
    // Sections are owned through unique_ptr, so each is copied into a new object. The outline is
    // rebuilt instead of copied, and the caller owns the returned shape.
    for (const auto& s : sections)
        c->sections.push_back(std::make_unique<kCtrSeg>(*s));
    c->corners = corners;
    c->RebuildOutline();
    return c;
}

// ---- geometry ---------------------------------------------------------------------------

void kCtrTop::Transform(const Matrix& m)
{
    origin.Transform(m);
    for (auto& s : sections) {
        // Each section passes through the matrix as a rectangle at (0, 0), from which length,
        // depth and angle are read back. Its position follows from the origin and the sections
        // before it.
        cfRect r(SPoint(0, 0), RoundHalfAwayFromZero(s->length), RoundHalfAwayFromZero(s->depth), s->angle);
        r.Transform(m);
        s->length = r.GetWidth();
        s->depth = r.GetHeight();
        s->angle = r.GetRotation();
        s->Sanitize();
    }
    for (auto& c : corners) {
        // The setback is transformed as the length of a level line, so a shift leaves it alone and
        // doubling turns 960 into 1920. The high bits, which choose round or angled, are kept.
        olLn l(SPoint(0, 0), SPoint(int32_t(c.second & 0xFFFF), 0));
        l.Transform(m);
        const uint32_t setback = uint32_t(RoundHalfAwayFromZero(l.GetLength())) & 0xFFFF;
        c.second = (c.second & 0xFFFF0000u) | setback;
    }
    RebuildOutline();
}

void kCtrTop::Scale(double f)
{
    origin.Scale(f);
    for (auto& s : sections) {
        s->length *= f;
        s->depth *= f;
        s->Sanitize();
    }
    RebuildOutline();
}

// A shift changes no shape, so the derived geometry is moved along instead of rebuilt. Any further
// cached geometry would have to be moved here as well, or it would stay behind.
void kCtrTop::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    origin = SPoint(SaturatingAdd(origin.x, dx), SaturatingAdd(origin.y, dy));
    if (outline)
        outline->Offset(d);
    for (SPoint& p : m_ring)
        p = SPoint(SaturatingAdd(p.x, dx), SaturatingAdd(p.y, dy));
    for (auto* lines : {&centreLines, &leftLines, &rightLines})
        for (olLn& l : *lines)
            l.Offset(d);
}

void kCtrTop::RotateAbout(double angle, const SPoint& centre)
{
    // Turning all sections by the same angle and the origin about the centre rotates the chain
    // rigidly; joint angles and setbacks stay as they were.
    for (auto& s : sections)
        s->angle = NormalizeAngle(s->angle + angle, 3);
    origin.RotateAbout(angle, centre);
    RebuildOutline();
}

WorldRect kCtrTop::GetBounds() const
{
    if (!outline || outline->Segments().empty())
        return WorldRect{origin.x, origin.y, origin.x, origin.y};
    WorldRect r = outline->GetBoundRect();
    // Half the line weight plus one unit covers the drawn border: a weight of 10 widens the box by
    // 6 on each side.
    const int32_t g = DrawnWeight() / 2 + 1;
    r.left = SaturatingAdd(r.left, -int64_t(g));
    r.bottom = SaturatingAdd(r.bottom, -int64_t(g));
    r.right = SaturatingAdd(r.right, g);
    r.top = SaturatingAdd(r.top, g);
    return r;
}

bool kCtrTop::HitTest(const SPoint& p, int tolerance) const
{
    if (!outline || outline->Segments().empty())
        return false;
    // The interior counts as a hit. Outside it, the tolerance is never smaller than the border's
    // own half width, so the visible line can be picked at any zoom.
    if (InsideOutline(p))
        return true;
    return outline->HitTest(p, std::max(tolerance, DrawnWeight() / 2 + 1));
}

double kCtrTop::DistanceTo(const SPoint& p) const
{
    if (!outline || outline->Segments().empty())
        return SPoint::Distance(origin, p);
    if (InsideOutline(p))
        return 0.0;
    // The distance is measured to the border's outer side, and a point on the border itself gives
    // 0 rather than a negative number.
    return std::max(0.0, outline->DistanceTo(p) - DrawnWeight() / 2);
}

// ---- drawing ----------------------------------------------------------------------------

void kCtrTop::Draw(SDC& dc)
{
    // The scale is remembered because AppendStatusText gets no drawing context but needs it to
    // locate the rotation handle.
    m_worldPerPixel = dc.GetWorldPerPixel() > 0 ? dc.GetWorldPerPixel() : 1.0;
    if (!outline)
        return;
    kStyleSelector sel(dc, GetStyle());
    outline->Draw(dc);
}

void kCtrTop::DrawSelection(SDC& dc)
{
    if (outline)
        outline->Draw(dc);
    for (olLn& l : centreLines)
        l.Draw(dc);
}

void kCtrTop::DrawDragFeedback(SDC& dc, int)
{
    if (outline)
        outline->Draw(dc);
}

// ---- corner words -----------------------------------------------------------------------

bool kCtrTop::Qry_AcceptsCommand(event_OLEDrag* e, int tolerance)
{
    if (!e || !IsCornerWord(e->text1))
        return false;
    if (HitTest(e->point, tolerance))
        return true;
    // The mitred point of a rounded or cut corner lies off the outline, so HitTest can miss it.
    // This second test keeps such a corner reachable for another corner word.
    if (corners.empty())
        return false;
    return FindNearestCorner(e->point).distance < tolerance;
}

kShape* kCtrTop::CreateDropFeedback(event_OLEDrag& e)
{
    if (!IsCornerWord(e.text1) || centreLines.empty())
        return nullptr;
    kToolContext* ctx = e.GetToolContext();
    const double wpp = ctx && ctx->dc && ctx->dc->GetWorldPerPixel() > 0 ? ctx->dc->GetWorldPerPixel() : 1.0;
    // The ring has a radius of 15 pixels rounded up to whole units: at 2.5 units per pixel 37.5
    // becomes 38 and side is 76.
    const int32_t side = 2 * int32_t(std::ceil(15 * wpp));
    const SPoint c = FindNearestCorner(e.point).point;
    auto* wrap = new kCfWrap(new cfCirc(c, side / 2));
    wrap->GetStyle().SetLineWeight(0);
    wrap->GetStyle().SetLineColorRGB(0xFFFF00, 0);
    return wrap;
}

void kCtrTop::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    if (e.kind != 2 || e.text1.compare(0, 6, L"CORNER") != 0)
        return;
    const Corner corner = FindNearestCorner(e.point);
    // The snapshot has to precede the edit, since it becomes the earlier state held by the morph
    // command. If it cannot be made, the shape is left untouched.
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    if (kToolContext* ctx = e.GetToolContext())
        Invalidate(*ctx);
    if (e.text1 == L"CORNERSQUARE") {
        // Square is the absence of an entry, so the corner is removed from the table instead of
        // being given a value.
        RemoveCorner(corner.key);
    } else {
        // 960 applies when the owner offers no drawing services or no scale; otherwise the length
        // setting decides.
        int32_t setback = 960;
        if (auto* svc = dynamic_cast<kDrawingServices*>(m.GetOwner()))
            if (const DgmScale* scale = svc->GetDrawingScale())
                setback = scale->ReadLengthSetting(L"Structure", L"CounterCornerSetback", L"8 in", 960);
        // The mask keeps a large setting out of the high bits, where it would turn a rounded
        // corner into an angled one.
        uint32_t value = uint32_t(setback) & 0xFFFF;
        if (e.text1 != L"CORNERROUND")
            value += kAngledCorner;
        SetCorner(corner.key, value);
    }
    RebuildOutline();
    // The shape already has its new form here; the command receives the state from before the
    // edit.
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5015)));
}

void kCtrTop::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    if (e.command == 33350) {
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5821), {1020, 1021}));
        return;
    }
    kShape::Ntfy_event(e, m);
}

void kCtrTop::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (e.kind == MouseKind::RightUp) {
        if (kToolContext* ctx = e.GetToolContext())
            FigureUi().ShowContextMenu(*ctx, kContextMenu, {}, e.point);
        return;
    }
    kShape::Ntfy_mouse(e, m);
}

// ---- handles and drags ------------------------------------------------------------------

void kCtrTop::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    const size_t n = sections.size();
    if (centreLines.size() != n || n == 0)
        return;
    const WorldRect b = GetBounds();
    const SPoint middle = CtrMiddle(SPoint(b.left, b.bottom), SPoint(b.right, b.top));
    constexpr uintptr_t kCross = 32515, kRound = 4476;
    for (size_t f = 0; f < n; ++f) {
        const olLn& c = centreLines[f];
        const double dir = sections[f]->angle;
        // At an inner joint the arrow is pulled back by half the neighbour's depth, clear of the
        // area where the sections overlap: a neighbour 600 deep moves it 300. The true end is
        // passed along as well, so the drag can make up the difference.
        const SPoint start = f == 0 ? c.PtStart : CtrMoved(c.PtStart, c.PtStop, sections[f - 1]->depth / 2);
        const SPoint end = f + 1 == n ? c.PtStop : CtrMoved(c.PtStop, c.PtStart, sections[f + 1]->depth / 2);
        // The handle index holds the kind in the high 16 bits and the section number in the low
        // 16, the layout HandleDragTo takes apart.
        out.push_back(std::make_unique<CArrowHandlePoint>(start, c.PtStart, NormalizeAngle(dir + kCtrPi, 3),
                                                          int(kStartArrow << 16 | f), kCross, 1, 0, dc));
        out.push_back(std::make_unique<CArrowHandlePoint>(end, c.PtStop, dir, int(kEndArrow << 16 | f), kCross, 1, 0, dc));
        // Only the first and last sections have a free end to swing, and a single section is
        // turned by the rotation handle instead. The circle sits a quarter of the length from that
        // free end.
        if (n >= 2 && (f == 0 || f + 1 == n)) {
            const SPoint t = f == 0 ? c.GetPointAtDistance(c.GetLength() / 4)
                                    : c.GetPointAtDistance(c.GetLength() * 3 / 4);
            out.push_back(std::make_unique<CCircleHandlePoint>(t, t, int(kTurnHandle << 16 | f), kRound, 1, 0, dc, -1));
        }
        const SPoint lm = leftLines[f].GetMidPoint(), rm = rightLines[f].GetMidPoint();
        // The depth arrow goes on the edge nearer the middle of the bounds, so each section has
        // one, on the inner side of a bend.
        if (SPoint::Distance(lm, middle) < SPoint::Distance(rm, middle))
            out.push_back(std::make_unique<CArrowHandlePoint>(lm, lm, NormalizeAngle(dir + kCtrPi / 2, 3),
                                                              int(kLeftDepth << 16 | f), kCross, 1, 0, dc));
        else
            out.push_back(std::make_unique<CArrowHandlePoint>(rm, rm, NormalizeAngle(dir + 3 * kCtrPi / 2, 3),
                                                              int(kRightDepth << 16 | f), kCross, 1, 0, dc));
    }
    SPoint handle, centre;
    GetRotationHandle(dc.GetWorldPerPixel() > 0 ? dc.GetWorldPerPixel() : 1.0, handle, centre);
    out.push_back(std::make_unique<CCircleHandlePoint>(handle, handle, 0, kRound, 1, 0, dc, -1));
}

bool kCtrTop::Qry_HandleHit(const SPoint& point, SDC& dc)
{
    m_worldPerPixel = dc.GetWorldPerPixel() > 0 ? dc.GetWorldPerPixel() : 1.0;
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    BuildHandles(dc, handles);
    // Searched from the back, so the rotation handle, built last, wins where handles overlap.
    for (size_t i = handles.size(); i-- > 0;) {
        const CHandlePoint& h = *handles[i];
        if (!h.HitTest(point))
            continue;
        SPoint rotHandle, centre;
        GetRotationHandle(m_worldPerPixel, rotHandle, centre);
        // The rotation handle is recognised by its point, not its index. GetRotationHandle
        // therefore has to get the same scale BuildHandles used, or the comparison fails.
        const bool rotation = h.reference == rotHandle;
        GetStyle().BeginDrag(*this, GetBounds(), rotation ? kDragRotate : kDragHandle, point);
        ksDragTracker* t = DragTrackerOf(*this);
        if (!t)
            return false;
        t->BodySnapshot = SaveBodyToMemory();
        if (rotation) {
            t->Scratch[3] = CtrPackPoint(rotHandle);
            t->Centre = centre;
        } else {
            const uint32_t id = uint32_t(h.index);
            const size_t f = id & 0xFFFF;
            // Scratch holds raw 64-bit words: 0 the handle id, 1 the section's starting angle, 2
            // the distance between the arrow and the true end, 3 the packed rotation handle.
            // Doubles are stored bit for bit, so readers must use the matching bit_cast.
            t->Scratch[0] = id;
            t->Scratch[1] = std::bit_cast<uint64_t>(f < sections.size() ? sections[f]->angle : 0.0);
            t->Scratch[2] = std::bit_cast<uint64_t>(SPoint::Distance(h.reference, h.position));
        }
        t->LastPoint = point;
        return true;
    }
    return false;
}

// Gives the angle between an end section and its neighbour at their shared joint: pi for a
// straight run, pi / 2 for a square bend. Inner sections and a lone section yield 0, which
// AppendStatusText takes as nothing to show.
double kCtrTop::JointAngle(uint32_t f) const
{
    const size_t n = centreLines.size();
    if (n < 2)
        return 0.0;
    if (f == 0)
        return AngleAtVertex(centreLines[0].PtStop, centreLines[0].PtStart, centreLines[1].PtStop);
    if (f + 1 == n)
        return AngleAtVertex(centreLines[f].PtStart, centreLines[f].PtStop, centreLines[f - 1].PtStart);
    return 0.0;
}

// Expects the chain as it was when the drag began, because p and grab are measured against those
// lines; DragTo restores it beforehand.
void kCtrTop::HandleDragTo(uint32_t id, const SPoint& p, double grab)
{
    const uint32_t kind = id >> 16;
    const size_t f = id & 0xFFFF, n = sections.size();
    if (f >= n || centreLines.size() != n)
        return;
    kCtrSeg& s = *sections[f];
    const SPoint S = centreLines[f].PtStart, E = centreLines[f].PtStop;
    if (kind == kStartArrow) {
        // grab adds back the gap between arrow and true end. With the arrow 300 inside the joint,
        // a pointer 700 from E means a length of 1000. The lower limit stops the section from
        // collapsing.
        s.length = std::max(kCtrMinLength, SPoint::Distance(p, E) + grab);
        // The far end stays: the origin takes the start's movement.
        SPoint newStart = E;
        newStart.MoveToward(S, s.length);
        origin = SPoint(SaturatingAdd(origin.x, int64_t(newStart.x) - S.x),
                        SaturatingAdd(origin.y, int64_t(newStart.y) - S.y));
        RebuildOutline();
        return;
    }
    if (kind == kEndArrow) {
        // Here the section's start stays, and the sections after it shift along with the new end.
        s.length = std::max(kCtrMinLength, SPoint::Distance(p, S) + grab);
        RebuildOutline();
        return;
    }
    if (kind == kTurnHandle && n >= 2 && f + 1 == n) {
        const double old = s.angle;
        s.angle = CtrDirection(S, p);
        RebuildOutline();
        // JointAngle reads the centre lines, so the new angle has to be built before it can be
        // judged. A joint sharper than 30 degrees is refused by putting the old angle back.
        if (JointAngle(uint32_t(f)) < kCtrPi / 6) {
            s.angle = old;
            RebuildOutline();
        }
        return;
    }
    if (kind == kTurnHandle && n >= 2 && f == 0) {
        const SPoint J = E;
        const double old = s.angle;
        SPoint Q(SaturatingAdd(J.x, RoundHalfAwayFromZero(s.length)), J.y);
        // Q is where the free start would lie, at the section's length from the joint in the
        // pointer's direction. The stored angle runs from start to joint, so it is taken from Q to
        // J: a pointer straight left of J gives 0.
        Q.RotateAbout(CtrDirection(J, p), J);
        s.angle = CtrDirection(Q, J);
        RebuildOutline();
        if (JointAngle(0) < kCtrPi / 6) {
            s.angle = old;
            RebuildOutline();
        }
        // The rebuild kept the origin and so moved the joint; shifting the origin by the
        // difference returns the joint, and the sections behind it, to their place.
        const SPoint newJ = centreLines[0].PtStop;
        origin = SPoint(SaturatingAdd(origin.x, int64_t(J.x) - newJ.x), SaturatingAdd(origin.y, int64_t(J.y) - newJ.y));
        RebuildOutline();
        return;
    }
    if (kind == kLeftDepth || kind == kRightDepth) {
        // This has to be a copy: RebuildOutline refills the edge vectors, and the old lengths and
        // start point are still needed afterwards.
        const std::vector<olLn> opposite0 = kind == kLeftDepth ? rightLines : leftLines;
        auto oppositeLen = [&](const std::vector<olLn>& lines, size_t i) { return lines[i].GetLength(); };
        double d = opposite0[f].DistanceTo(p);
        // The depth stops at 90 percent of the neighbour's edge on the opposite side, so the
        // widened section does not use it up: an edge of 1000 allows 900.
        if (f > 0 && oppositeLen(opposite0, f - 1) > 0)
            d = std::min(d, 0.9 * oppositeLen(opposite0, f - 1));
        if (f + 1 < n && oppositeLen(opposite0, f + 1) > 0)
            d = std::min(d, 0.9 * oppositeLen(opposite0, f + 1));
        s.depth = std::max(kCtrMinLength, d);
        RebuildOutline();
        const std::vector<olLn>& opposite1 = kind == kLeftDepth ? rightLines : leftLines;
        for (size_t i = f == 0 ? 0 : f - 1; i <= f + 1 && i < n; ++i) {
            if (i != f && !(oppositeLen(opposite0, i) > 0))
                continue;
            // Depth grows to both sides of the centre line, which moves the mitres and changes the
            // opposite edges. The length difference is added back to the section and its
            // neighbours. At a square bend, going from 200 to 300 shortens the neighbour's
            // opposite edge by 50, so its length gains 50.
            sections[i]->length = double(RoundHalfAwayFromZero(sections[i]->length)) +
                                  RoundHalfAwayFromZero(oppositeLen(opposite0, i) - oppositeLen(opposite1, i));
        }
        if (f == 0) {
            // For the first section the opposite edge has also moved sideways, by 50 in that
            // example, and shifting the origin brings it back. opposite1 refers to live lines, so
            // it is read before the final rebuild.
            const SPoint before = opposite0[0].PtStart, after = opposite1[0].PtStart;
            origin = SPoint(SaturatingAdd(origin.x, int64_t(before.x) - after.x),
                            SaturatingAdd(origin.y, int64_t(before.y) - after.y));
        }
        RebuildOutline();
    }
}

void kCtrTop::DragTo(const SPoint& point)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    if (t->DragKind == 1) {
        kShape::DragTo(point);
        return;
    }
    if (t->DragKind != kDragHandle && t->DragKind != kDragRotate)
        return;
    // Each move starts again from the state saved at the hit, so rounding does not build up and a
    // limit reached on the way leaves no trace once the pointer returns.
    if (t->BodySnapshot) {
        const ShapeMemBlock snap = *t->BodySnapshot;
        LoadBodyFromMemory(&snap);
    }
    if (t->DragKind == kDragRotate) {
        // The handle's place from the moment of the hit is used, so the turn is measured from the
        // restored state and not from the previous move.
        const SPoint handle = CtrUnpackPoint(t->Scratch[3]);
        RotateAbout(LineAngle(t->Centre, handle) - LineAngle(t->Centre, point), t->Centre);
    } else if (sections.size() == centreLines.size()) {
        HandleDragTo(uint32_t(t->Scratch[0]), point, std::bit_cast<double>(t->Scratch[2]));
    }
    t->LastPoint = point;
}

void kCtrTop::Ntfy_DragMove(event_mouse& e, kCmdMachine& m)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (t && t->DragKind == kDragHandle && (e.keyFlags & KeyFlag::Ctrl) && (uint32_t(t->Scratch[0]) >> 16) == kTurnHandle &&
        !centreLines.empty()) {
        // The joint of the first section and the start of the last one stay in place
        // through the drag.
        const size_t f = uint32_t(t->Scratch[0]) & 0xFFFF, n = centreLines.size();
        bool pivoted = false;
        SPoint pivot;
        if (f == 0) {
            pivot = centreLines[0].PtStop;
            pivoted = true;
        } else if (f + 1 == n) {
            pivot = centreLines[n - 1].PtStart;
            pivoted = true;
        }
        if (pivoted) {
            // The point is snapped around the fixed joint before the base class handles the move,
            // so the drag works with the snapped position.
            e.point = SnapTo15Degrees(e.point, pivot);
            e.snappedX = e.snappedY = 1;
        }
    }
    kShape::Ntfy_DragMove(e, m);
}

void kCtrTop::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    auto carry = [&](auto make) {
        const auto noCountertop = [](const kShape& s) { return s.IsKindOf(RUNTIME_CLASS(kCtrTop)); };
        for (const auto& p : CarriedShapePaths(*this, m, noCountertop))
            m.AddCommand(make(p));
    };
    if (t->DragKind == 1) {
        const WorldRect now = GetBounds(), start = t->StartRect;
        // The move is read as the shift between the box centres: from (500, 300) to (620, 300)
        // gives dx 120 and dy 0.
        const SPoint a = CtrMiddle(SPoint(now.left, now.bottom), SPoint(now.right, now.top));
        const SPoint b = CtrMiddle(SPoint(start.left, start.bottom), SPoint(start.right, start.top));
        const int32_t dx = int32_t(int64_t(a.x) - b.x), dy = int32_t(int64_t(a.y) - b.y);
        // The snapshot is moved out of the tracker before the tracker is removed. The shape then
        // returns to its starting state, so that the command's offset is not applied on top of the
        // dragged position.
        std::unique_ptr<ShapeMemBlock> before = std::move(t->BodySnapshot);
        GetStyle().RemoveDragTracker();
        if (before)
            LoadBodyFromMemory(before.get());
        m.AddCommand(new kCmdOffset(m.GetOwner(), m.GetPath(), dx, dy));
        // A symmetric drag clears its flag and ends here, without offset commands for the carried
        // shapes.
        if (FlagWord & SymmetricDrag) {
            FlagWord &= ~SymmetricDrag;
            return;
        }
        carry([&](const std::vector<uint32_t>& p) { return new kCmdOffset(m.GetOwner(), p, dx, dy); });
        return;
    }
    if (t->DragKind == kDragRotate) {
        const SPoint centre = t->Centre;
        std::unique_ptr<ShapeMemBlock> before = std::move(t->BodySnapshot);
        GetStyle().RemoveDragTracker();
        if (sections.empty())
            return;
        // A rotation turns all sections equally, so the first one tells the angle. It is read
        // before the restore and compared after it: 2.0 against 0.5 gives 1.5. A pass through zero
        // may give -5.9 instead of 0.38, which is the same turn.
        const double now = sections[0]->angle;
        if (before)
            LoadBodyFromMemory(before.get());
        const double angle = now - sections[0]->angle;
        m.AddCommand(new kCmdRotate(m.GetOwner(), m.GetPath(), angle, centre));
        carry([&](const std::vector<uint32_t>& p) { return new kCmdRotate(m.GetOwner(), p, angle, centre); });
        return;
    }
    kShape::Ntfy_DragEnd(e, m);
}

void kCtrTop::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    const int32_t w = DrawnWeight();
    const size_t n = sections.size();
    // The line weight is added to both sizes, so the text gives the outer measure including the
    // drawn border.
    if (n == 1)
        out += scale.FormatLu(SaturatingAdd(RoundHalfAwayFromZero(sections[0]->depth), w)) + LoadResString(5693) +
               scale.FormatLu(SaturatingAdd(RoundHalfAwayFromZero(sections[0]->length), w));
    const auto* t = dynamic_cast<const ksDragTracker*>(GetStyle().FindDragTracker());
    if (!t)
        return;
    if (t->DragKind == kDragRotate) {
        SPoint handle, centre;
        GetRotationHandle(m_worldPerPixel, handle, centre);
        if (n == 1)
            out += L", ";
        out += LoadResString(5699);
        // Rounding can reach 360, which is shown as 0. Directions past 180 are given as the rest
        // of the turn with the other side's word: 270 reads as 90 with string 5721, while 90 uses
        // 5720.
        int deg = RoundHalfAwayFromZero(CtrDirection(centre, handle) * 180.0 / kCtrPi);
        if (deg == 360 || deg % 360 == 0)
            out += L"0" + LoadResString(5722);
        else if (deg == 180)
            out += L"180" + LoadResString(5722);
        else if (deg > 179)
            out += std::to_wstring(360 - deg) + LoadResString(5722) + L" " + LoadResString(5721);
        else
            out += std::to_wstring(deg) + LoadResString(5722) + L" " + LoadResString(5720);
        return;
    }
    if (t->DragKind != kDragHandle)
        return;
    const uint32_t id = uint32_t(t->Scratch[0]), kind = id >> 16;
    const size_t f = id & 0xFFFF;
    if (f >= n || centreLines.size() != n)
        return;
    if ((kind == kStartArrow || kind == kEndArrow) && n >= 2) {
        // Mitring makes the two edges unequal, and the longer one is reported: with edges of 900
        // and 1100 the text shows 1100 plus the line weight.
        const double longer = std::max(leftLines[f].GetLength(), rightLines[f].GetLength());
        out += LoadResString(7271) + scale.FormatLu(SaturatingAdd(RoundHalfAwayFromZero(longer), w));
    } else if (kind == kTurnHandle) {
        const double a = JointAngle(uint32_t(f));
        if (a != 0) {
            int deg = RoundHalfAwayFromZero(a * 180.0 / kCtrPi);
            if (deg == 360)
                deg = 0;
            out += LoadResString(7270) + std::to_wstring(deg) + LoadResString(5722);
        }
    } else if ((kind == kLeftDepth || kind == kRightDepth) && n >= 2) {
        out += LoadResString(7272) + scale.FormatLu(SaturatingAdd(RoundHalfAwayFromZero(sections[f]->depth), w));
    }
}
