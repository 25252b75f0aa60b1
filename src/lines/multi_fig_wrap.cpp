/*
 * Repeats a unit figure along an outline and treats the copies as one shape. LayOut turns Unit,
 * Placement and Mode into m_figures, which drawing, hit testing, distances and segment collection
 * then read. m_bounds boxes those figures, while m_extent caches the box with line weight and is
 * empty when it must be computed again. The path comes from the caller, so after loading there are
 * no figures, and after Scale the old ones remain, until LayOut is called with a path.
 */
#include "lines/multi_fig_wrap.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <limits>

#include "figures/offset_arc.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/poly_offset_arc.h"
#include "figures/rounded_wrap.h"
#include "lines/ln_wrap.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"

IMPLEMENT_SERIAL(kMultiFigWrap, kShape, 1)

namespace {


double LengthOf(const outlineFigure& f)
{
    const double l = f.GetLength();
    return std::isfinite(l) && l > 0 ? l : 0.0;
}

// Peels up to 16 nested olWrap layers. The class must match exactly, so a class derived from
// olWrap is returned as it stands. A figure that is no outline gives null.
const outlineFigure* Unwrapped(const kFigure* f)
{
    const auto* o = dynamic_cast<const outlineFigure*>(f);
    for (int i = 0; o && i < 16 && o->GetRuntimeClass() == RUNTIME_CLASS(olWrap); ++i)
        o = &static_cast<const olWrap*>(o)->Figure();
    return o;
}

// Top is the larger y, so growing adds to it and takes from bottom. Sums run in 64 bits and stop
// at the int32 limits instead of wrapping.
WorldRect MultiFigGrow(WorldRect r, int64_t g)
{
    auto sat = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    return WorldRect{sat(r.left - g), sat(r.top + g), sat(r.right + g), sat(r.bottom - g)};
}

} // namespace

// Appends new arcs owned by the caller, after whatever out already holds. With reversed, both the
// segment order and the ends of each segment are swapped.
void AppendOutlineSegments(const outlineFigure& f0, std::vector<std::unique_ptr<olArc>>& out, bool reversed)
{
    const outlineFigure* f = Unwrapped(&f0);
    if (!f)
        return;
    // Shifted outlines give the segments of the outline they computed.
    if (auto* shift = dynamic_cast<const olOffsetArc*>(f))
        f = &shift->OutlinePath;
    else if (auto* shifts = dynamic_cast<const olPolyOffsetArc*>(f))
        f = &shifts->OutlinePath;
    std::vector<std::unique_ptr<olArc>> mine;
    if (auto* chain = dynamic_cast<const olPolyArc*>(f)) {
        for (const auto& s : chain->Segments)
            mine.push_back(std::make_unique<olArc>(*s));
    } else if (auto* arc = dynamic_cast<const olArc*>(f)) {
        // A segment or line without length adds nothing.
        if (arc->GetLength() > 0)
            mine.push_back(std::make_unique<olArc>(*arc));
    } else if (auto* ln = dynamic_cast<const olLn*>(f)) {
        if (!(ln->PtStart == ln->PtStop))
            mine.push_back(std::make_unique<olArc>(ln->PtStart, ln->PtStop));
    } else {
        std::vector<SPoint> pts;
        f->TraceRange(pts, 1.0, 0.0, LengthOf(*f));
        for (size_t i = 1; i < pts.size() && i <= size_t(kMaxLaidOutCopies); ++i)
            mine.push_back(std::make_unique<olArc>(pts[i - 1], pts[i]));
    }
    if (reversed) {
        std::reverse(mine.begin(), mine.end());
        for (auto& s : mine) {
            // Swapping the ends alone would lose the curve, so the old midpoint is set again:
            // (0,0) to (10,0) through (5,3) becomes (10,0) to (0,0) through (5,3).
            auto r = std::make_unique<olArc>(s->PtStop, s->PtStart);
            if (!s->IsStraight())
                r->SetThroughPoint(s->GetMidPoint());
            s = std::move(r);
        }
    }
    for (auto& s : mine)
        out.push_back(std::move(s));
}

SPoint PointAlong(const outlineFigure& f, double d, double off)
{
    const SPoint p = f.GetPointAtDistance(d);
    return off != 0 ? f.OffsetPerpendicular(p, off) : p;
}

// A distance beyond either end takes the direction at that end; a non-finite distance or angle
// counts as 0.
double DirectionAt(const outlineFigure& f, double s)
{
    const double L = LengthOf(f);
    if (!std::isfinite(s))
        s = 0.0;
    double a = 0.0;
    f.GetPointAtDistanceAndOffset(std::clamp(s, 0.0, std::max(L, 0.0)), 0, &a);
    return std::isfinite(a) ? a : 0.0;
}

// Works on its own clone of the unit. An outline running right to left is rebuilt from reversed
// copies of its segments to run left to right; with no segments the clone stays.
kMultiFigWrap::kMultiFigWrap(const kFigure& unit, const outlineFigure& path, int along, int offset, int mode)
    : Placement(along, offset), Mode(mode)
{
    Unit.reset(unit.Clone());
    if (auto* o = dynamic_cast<outlineFigure*>(Unit.get()))
        if (o->GetStartPoint().x > o->GetEndPoint().x) {
            std::vector<std::unique_ptr<olArc>> segs;
            AppendOutlineSegments(*o, segs, true);
            if (segs.size() == 1) {
                Unit = std::move(segs[0]);
            } else if (segs.size() > 1) {
                auto chain = std::make_unique<olPolyArc>();
                for (auto& s : segs)
                    chain->Segments.push_back(std::move(s));
                chain->Trace();
                Unit = std::move(chain);
            }
        }
    LayOut(path);
}

kMultiFigWrap::~kMultiFigWrap() = default;

void kMultiFigWrap::Place(const outlineFigure& path, double s, bool mirrored)
{
    if (!Unit)
        return;
    std::unique_ptr<kFigure> c(Unit->Clone());
    if (!c)
        return;
    // Mirroring comes before the turn, while the unit's own axis is still vertical. The 64-bit sum
    // keeps the midpoint from overflowing.
    if (mirrored) {
        const WorldRect b = c->GetBoundRect();
        c->MirrorAboutVertical(int32_t((int64_t(b.left) + b.right) / 2));
    }
    c->MoveCenterTo(PointAlong(path, s, Placement.Offset));
    const double dir = DirectionAt(path, s);
    if (dir != 0)
        c->Rotate(dir);
    m_figures.push_back(std::move(c));
}

// Mode -1 puts a copy at each end, the far one mirrored; -2 puts one measured from the far end, 0
// one from the start, and a positive Mode is the spacing of repeated copies.
void kMultiFigWrap::LayOut(const outlineFigure& path)
{
    m_figures.clear();
    const double L = std::trunc(LengthOf(path));
    const double a = Placement.Along, b = Placement.Offset;
    if (Unit) {
        if (Mode == -1) {
            Place(path, a, false);
            Place(path, L - a, true);
        } else if (Mode == -2) {
            Place(path, L - a, false);
        } else if (Mode == 0) {
            Place(path, a, false);
        } else if (Mode > 0) {
            if (auto* chain = dynamic_cast<const olPolyArc*>(Unwrapped(Unit.get()))) {
                WorldRect u;
                bool any = false;
                for (const auto& sg : chain->Segments) {
                    const WorldRect r = sg->GetBoundRect();
                    if (!any) {
                        u = r;
                        any = true;
                    } else {
                        u = WorldRect{std::min(u.left, r.left), std::max(u.top, r.top), std::max(u.right, r.right),
                                      std::min(u.bottom, r.bottom)};
                    }
                }
                // x inside the unit becomes distance along the path, and height above its middle
                // becomes offset. For a box from x 100 to 300 and y -50 to 50, point (250, 50) at
                // s = 400 maps to distance 550 and offset b + 50.
                const double x0 = u.left, y0 = (double(u.top) + u.bottom) / 2, h = (double(u.right) - u.left) / 2;
                auto map = [&](const SPoint& p, double s) {
                    return PointAlong(path, s + (p.x - x0), b + (p.y - y0));
                };
                int n = 0;
                // The first copy is laid on any path with length; later ones need more than half a
                // unit of room. With L 1000, h 100 and Mode 200, copies start at 0, 200, 400, 600
                // and 800. The count limit bounds a tiny spacing.
                for (double s = 0; L > 0 && (n == 0 || s < L - h) && n < kMaxLaidOutCopies; s += Mode, ++n)
                    for (const auto& sg : chain->Segments) {
                        const SPoint p0 = map(sg->PtStart, s), p1 = map(sg->PtStop, s);
                        if (sg->IsStraight()) {
                            m_figures.push_back(std::make_unique<olLn>(p0, p1));
                        } else {
                            auto arc = std::make_unique<olArc>(p0, p1);
                            arc->SetThroughPoint(map(sg->GetMidPoint(), s));
                            m_figures.push_back(std::move(arc));
                        }
                    }
            } else {
                double h = 0;
                int n = 0;
                // The half width is known only once the first copy is placed, so that copy is
                // tested against L alone. With a 100, L 1000, Mode 300 and h 50, copies sit at
                // 100, 400 and 700.
                for (double s = a; s < L - h && n < kMaxLaidOutCopies; s += Mode, ++n) {
                    Place(path, s, false);
                    if (n == 0 && !m_figures.empty()) {
                        const WorldRect r = m_figures.front()->GetBoundRect();
                        h = (double(r.right) - r.left) / 2;
                    }
                }
            }
        }
    }
    RecomputeBounds();
}

// Estimates what LayOut would make, ignoring its count limit. A three-segment chain with L 1000
// and Mode 200 gives (5 + 1) * 3 = 18, a little above the 15 laid out when h is 100.
double kMultiFigWrap::RequestedFigures(const outlineFigure& path) const
{
    if (!Unit)
        return 0;
    if (Mode <= 0)
        return Mode == -1 ? 2 : 1;
    const double L = std::trunc(LengthOf(path));
    if (auto* chain = dynamic_cast<const olPolyArc*>(Unwrapped(Unit.get())))
        return (L / Mode + 1) * double(std::max<size_t>(chain->Segments.size(), 1));
    return std::max(0.0, L - Placement.Along) / Mode + 1;
}

void kMultiFigWrap::RecomputeBounds()
{
    m_bounds = {};
    for (const auto& f : m_figures)
        RectUnion(m_bounds, f->GetBoundRect());
    m_extent = {};
}

bool kMultiFigWrap::GetUnitBand(const outlineFigure& path, int& top, int& bottom) const
{
    if (!Unit)
        return false;
    std::unique_ptr<kFigure> c(Unit->Clone());
    if (!c)
        return false;
    const double half = LengthOf(path) * 0.5;
    // A clone is placed unrotated at the middle of the path and its box widened by half the line
    // weight: -60 to 60 with weight 20 gives bottom -70 and top 70.
    c->MoveCenterTo(PointAlong(path, RoundHalfTowardZero(half), Placement.Offset));
    const WorldRect r = c->GetBoundRect();
    const int w = GetStyle().GetDrawnLineWeight();
    top = r.top + w / 2;
    bottom = r.bottom - w / 2;
    return true;
}

void kMultiFigWrap::CollectSegments(std::vector<std::unique_ptr<olArc>>& out, bool reversed) const
{
    const size_t n = m_figures.size();
    for (size_t i = 0; i < n; ++i) {
        // The figures are walked backwards too, since reversing only inside each one would break
        // the run.
        const kFigure* f = m_figures[reversed ? n - 1 - i : i].get();
        if (auto* o = dynamic_cast<const outlineFigure*>(f))
            AppendOutlineSegments(*o, out, reversed);
    }
}

void kMultiFigWrap::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    kShape::Serialize(ar);
    Placement.Serialize(ar);
    // Reading must follow the order of writing. The laid-out figures are not stored, hence the
    // clearing after loading.
    if (ar.IsStoring()) {
        ar.WriteObject(Unit.get());
        ar << Mode;
        return;
    }
    Unit.reset();
    Unit = ar.ReadObject<kFigure>();
    ar >> Mode;
    m_figures.clear();
    m_bounds = {};
    m_extent = {};
}

void kMultiFigWrap::Transform(const Matrix& m)
{
    for (auto& f : m_figures)
        f->Transform(m);
    RecomputeBounds();
}

// Unlike Transform, this changes the unit and its placement, not the laid-out copies. Modes of 0
// and below are codes, not distances, and stay. Spacing is kept at 1 or more so that LayOut's
// loops advance: 200 with factor -1.5 becomes 300, 3 with 0.1 becomes 1.
void kMultiFigWrap::Scale(double factor)
{
    GetStyle().Scale(factor);
    if (Unit)
        Unit->Scale(factor);
    Placement.Scale(factor);
    // The spacing is a distance: a negative factor turns the shape, not the spacing.
    if (Mode > 0)
        Mode = std::max(1, RoundHalfTowardZero(Mode * std::fabs(factor)));
    m_extent = {};
}

void kMultiFigWrap::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    for (auto& f : m_figures)
        f->Offset(d);
    auto move = [&](WorldRect& r) {
        r.left = int32_t(int64_t(r.left) + dx);
        r.right = int32_t(int64_t(r.right) + dx);
        r.top = int32_t(int64_t(r.top) + dy);
        r.bottom = int32_t(int64_t(r.bottom) + dy);
    };
    move(m_bounds);
    // An empty extent stays empty, so GetExtent still computes it from the moved figures.
    if (!m_extent.IsEmpty())
        move(m_extent);
}

void kMultiFigWrap::RotateAbout(double angle, const SPoint& centre)
{
    for (auto& f : m_figures)
        f->RotateAbout(angle, centre);
    RecomputeBounds();
}

void kMultiFigWrap::MirrorAboutVertical(int32_t x)
{
    for (auto& f : m_figures)
        f->MirrorAboutVertical(x);
    RecomputeBounds();
}

void kMultiFigWrap::MirrorAboutHorizontal(int32_t y)
{
    for (auto& f : m_figures)
        f->MirrorAboutHorizontal(y);
    RecomputeBounds();
}

WorldRect kMultiFigWrap::FiguresExtent() const
{
    WorldRect r;
    const int g = GetStyle().GetDrawnLineWeight() / 2 + 1;
    for (const auto& f : m_figures) {
        const WorldRect b = f->GetBoundRect();
        if (!b.IsEmpty())
            RectUnion(r, MultiFigGrow(b, g));
    }
    return r;
}

void kMultiFigWrap::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    for (auto& f : m_figures)
        f->Draw(dc);
    m_extent = FiguresExtent();
}

void kMultiFigWrap::ReleaseTransient()
{
    GetStyle().RemoveHandleCache();
    m_extent = {};
}

WorldRect kMultiFigWrap::GetExtent(SDC&, bool force) const
{
    if (force || m_extent.IsEmpty())
        return FiguresExtent();
    return m_extent;
}

bool kMultiFigWrap::HasFill() const
{
    viColor c;
    return GetStyle().GetFillColor(c) && !(GetStyle().FlagBits & 1);
}

bool kMultiFigWrap::HitTest(const SPoint& p, int tolerance) const
{
    // The tolerance is at least half the line weight plus 1, so weight 20 raises 5 to 11. The box
    // grown by it turns away far points before the figures are asked.
    const double t = std::max<double>(tolerance, GetStyle().GetDrawnLineWeight() / 2 + 1);
    const WorldRect r = MultiFigGrow(m_bounds, int64_t(std::ceil(t)));
    if (p.x < r.left || p.x > r.right || p.y < r.bottom || p.y > r.top)
        return false;
    if (HasFill())
        for (const auto& f : m_figures)
            if (f->Contains(p))
                return true;
    for (const auto& f : m_figures)
        if (f->HitTest(p, t))
            return true;
    return false;
}

double kMultiFigWrap::DistanceTo(const SPoint& p) const
{
    if (HasFill())
        for (const auto& f : m_figures)
            if (f->Contains(p))
                return 0.0;
    double best = std::numeric_limits<double>::max();
    for (const auto& f : m_figures)
        best = std::min(best, f->DistanceTo(p));
    // Without figures the maximum goes back unreduced, as a mark of no distance. Otherwise half
    // the weight plus 1 comes off, down to 0 at least: 15 with weight 20 gives 4.
    if (best == std::numeric_limits<double>::max())
        return best;
    const double d = best - (GetStyle().GetDrawnLineWeight() / 2 + 1);
    return d > 0 ? d : 0.0;
}

kShape* kMultiFigWrap::Clone() const
{
    auto* c = new kMultiFigWrap();
    if (Unit)
        c->Unit.reset(Unit->Clone());
    c->Placement.Along = Placement.Along;
    c->Placement.Offset = Placement.Offset;
    c->Mode = Mode;
    c->CopyAttributesFrom(*this);
    // The figures are cloned rather than laid out again, because no path is at hand; the copied
    // bounds therefore still fit.
    for (const auto& f : m_figures)
        if (kFigure* k = f->Clone())
            c->m_figures.emplace_back(k);
    c->m_bounds = m_bounds;
    c->m_extent = m_extent;
    return c;
}

kShape* kMultiFigWrap::CloneExploded() const
{
    // The result is null when no maker is set or no figure yields a shape.
    const auto& maker = LineNeighbourMakers::Symbol();
    if (!maker)
        return nullptr;
    std::vector<std::unique_ptr<kShape>> shapes;
    for (const auto& f : m_figures)
        if (kShape* s = f->CreateShape())
            shapes.emplace_back(s);
    if (shapes.empty())
        return nullptr;
    kShape* sym = maker(shapes);
    if (sym)
        sym->CopyAttributesFrom(*this);
    return sym;
}
