/*
 * Turns figures into point rings, polygons, circles or ellipses, and turns rings into device
 * regions. Figure types are told apart by dynamic_cast, and wrappers are followed down to the
 * figure they hold. The outline code works in world coordinates, while RingToRegion maps a ring
 * through the drawing context and fills it row by row in device pixels. The conversions return new
 * objects, or null when no result can be made.
 */
#include "figures/wrap_outline.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>

#include "figures/closed_figures.h"
#include "figures/poly.h"
#include "figures/rounded_wrap.h"
#include "shapes/drawing_context.h"

void FigureOutline(const closedFigure& f, double gap, std::vector<SPoint>& out)
{
    out.clear();
    if (gap <= 0 || !std::isfinite(gap))
        gap = 1.0;
    // The first matching type wins, so the order of these tests decides how a figure matching
    // several of them is traced.
    if (auto* rr = dynamic_cast<const cfRndRect*>(&f)) {
        rr->TraceOutline(out, gap);
    } else if (auto* r = dynamic_cast<const cfRect*>(&f)) {
        out.assign(r->Corners().pt, r->Corners().pt + 4);
    } else if (auto* c = dynamic_cast<const cfCirc*>(&f)) {
        const double rad = std::max(1.0, c->HalfSide());
        // The step is an angle in radians, arc length over radius: gap 2 on radius 50 gives 0.04.
        // The clamp bounds the point count on huge circles and keeps tiny ones round.
        c->TraceCircle(out, std::clamp(gap / rad, 0.01, 0.5));
    } else if (auto* e = dynamic_cast<const cfEllip*>(&f)) {
        e->TraceAtGap(out, gap);
    } else if (auto* p = dynamic_cast<const cfPolyg*>(&f)) {
        p->AppendPoints(out, gap);
    } else if (auto* w = dynamic_cast<const cfWrap*>(&f); w && w->GetBaseFigure()) {
        FigureOutline(*w->GetBaseFigure(), gap, out);
    } else {
        kRect box(f.GetBoxCenter(), f.GetWidth(), f.GetHeight(), f.GetRotation());
        box.UpdateCorners();
        // With no size of its own, the figure is outlined by its bounding rectangle instead of a
        // box collapsed to one point.
        if (f.GetWidth() == 0 && f.GetHeight() == 0) {
            const SPointQuad q = QuadFromRect(f.GetBoundRect());
            out.assign(q.pt, q.pt + 4);
        } else {
            out.assign(box.corners.pt, box.corners.pt + 4);
        }
    }
    if (out.size() > kTracer::kMaxPoints)
        out.resize(kTracer::kMaxPoints);
}

// Stops at a circle even if that circle also counts as a wrapper, and at a wrapper with no base,
// which is itself returned. Null in gives null out.
const closedFigure* BaseFigureOf(const closedFigure* f)
{
    while (f && !dynamic_cast<const cfCirc*>(f)) {
        auto* w = dynamic_cast<const cfWrap*>(f);
        if (!w || !w->GetBaseFigure())
            break;
        f = w->GetBaseFigure();
    }
    return f;
}

closedFigure* BaseFigureOf(closedFigure* f)
{
    // The cast to const selects the other overload; without it this function would call itself
    // forever.
    return const_cast<closedFigure*>(BaseFigureOf(static_cast<const closedFigure*>(f)));
}

cfPolyg* FigureToPolygon(const closedFigure& f)
{
    // A plain wrapper keeps the closed-figure default: no polygon.
    if (typeid(f) == typeid(cfWrap))
        return nullptr;
    const closedFigure* base = BaseFigureOf(&f);
    if (auto* p = dynamic_cast<const cfPolyg*>(base))
        return NewOrNull<cfPolyg>(*p);
    if (auto* rr = dynamic_cast<const cfRndRect*>(base))
        return rr->ToPolygon();
    // A rectangle keeps its turned box.
    if (auto* r = dynamic_cast<const cfRect*>(base))
        return r->ToPolygon();
    std::vector<SPoint> pts;
    if (auto* c = dynamic_cast<const cfCirc*>(base)) {
        // One point every 10 degrees.
        c->TraceCircle(pts, 2 * 3.14159265358979323846 / 36);
    } else if (auto* e = dynamic_cast<const cfEllip*>(base)) {
        e->TracePoints(pts, 37);
    } else {
        return nullptr;
    }
    // Drops a closing point that repeats the first, which would add a zero-length edge.
    if (pts.size() > 1 && pts.front() == pts.back())
        pts.pop_back();
    if (pts.size() < 3)
        return nullptr;
    return NewOrNull<cfPolyg>(pts);
}

closedFigure* FigureToCircle(const closedFigure& f)
{
    // The square is only an intermediate, freed on return. Without one, the ellipse fills the
    // bounding rectangle and may not be circular.
    std::unique_ptr<cfSq> square(ClosedToSquare(f));
    if (!square)
        return NewOrNull<cfEllip>(cfRect(f.GetBoundRect()));
    return NewOrNull<cfEllip>(*square);
}

closedFigure* FigureToEllipse(const closedFigure& f)
{
    return ClosedToEllipse(f);
}

namespace {

// Half-open run of pixel columns: l is filled, r is not, matching how CreateRectRgn treats its
// right edge.
struct Span {
    int l, r;
};

// Unions rows pairwise so the work stays near n log n rectangle operations.
void UnionAll(std::vector<CRgn>& parts, CRgn& out)
{
    // Each pass halves the list, for example 5, 3, 2, 1, carrying an odd last part over. The list
    // must not be empty, since front() is read afterwards.
    while (parts.size() > 1) {
        std::vector<CRgn> next;
        for (size_t i = 0; i + 1 < parts.size(); i += 2) {
            CRgn u;
            // CombineRgn needs a destination region that already exists.
            u.CreateRectRgn(0, 0, 0, 0);
            u.CombineRgn(&parts[i], &parts[i + 1], RGN_OR);
            next.push_back(std::move(u));
        }
        if (parts.size() % 2)
            next.push_back(std::move(parts.back()));
        parts = std::move(next);
    }
    out = parts.front();
}

} // namespace

// Even-odd scanline fill. Returns false, leaving out untouched, for under three points, no visible
// rows, more than 65536 rows, or no covered pixel centre.
bool RingToRegion(SDC& dc, const std::vector<SPoint>& ring, CRgn& out)
{
    if (ring.size() < 3)
        return false;
    std::vector<double> xs(ring.size()), ys(ring.size());
    double minY = 1e300, maxY = -1e300;
    for (size_t i = 0; i < ring.size(); ++i) {
        xs[i] = dc.WorldToDeviceX(ring[i].x);
        ys[i] = dc.WorldToDeviceY(ring[i].y);
        minY = std::min(minY, ys[i]);
        maxY = std::max(maxY, ys[i]);
    }
    // Only the rows the context can show are built.
    RECT clip{};
    dc.GetClipBox(&clip);
    POINT pc[2] = {{clip.left, clip.top}, {clip.right, clip.bottom}};
    dc.LPtoDP(pc, 2);
    // Min and max cope with a mapping that flips the y axis; the extra pixel each side guards
    // against rounding at the clip edge.
    const double clipTop = std::min(pc[0].y, pc[1].y) - 1, clipBottom = std::max(pc[0].y, pc[1].y) + 1;
    const int y0 = int(std::floor(std::max(minY, clipTop))), y1 = int(std::ceil(std::min(maxY, clipBottom)));
    if (y1 <= y0 || y1 - y0 > 65536)
        return false;
    std::vector<CRgn> rows;
    std::vector<double> cuts;
    std::vector<Span> spans, prev;
    int bandStart = y0;
    // Emits one rectangle per span of the finished band, from bandStart up to but excluding yEnd.
    auto flush = [&](int yEnd) {
        for (const Span& s : prev) {
            CRgn r;
            r.CreateRectRgn(s.l, bandStart, s.r, yEnd);
            rows.push_back(std::move(r));
        }
    };
    const size_t n = ring.size();
    for (int y = y0; y < y1; ++y) {
        const double sy = y + 0.5;
        cuts.clear();
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const double ya = ys[i], yb = ys[j];
            // The half-open test counts a vertex lying on the sample line once and skips
            // horizontal edges, so the division never sees zero.
            if ((ya <= sy && yb > sy) || (yb <= sy && ya > sy))
                cuts.push_back(xs[i] + (sy - ya) / (yb - ya) * (xs[j] - xs[i]));
        }
        std::sort(cuts.begin(), cuts.end());
        spans.clear();
        for (size_t k = 0; k + 1 < cuts.size(); k += 2) {
            // Keeps columns whose centres lie between the cuts: 2.3 and 5.6 give l = 2, r = 6, so
            // columns 2 to 5.
            const int l = int(std::ceil(cuts[k] - 0.5)), r = int(std::ceil(cuts[k + 1] - 0.5));
            if (r > l)
                spans.push_back({l, r});
        }
        const bool same = spans.size() == prev.size() &&
                          std::equal(spans.begin(), spans.end(), prev.begin(),
                                     [](const Span& a, const Span& b) { return a.l == b.l && a.r == b.r; });
        if (!same) {
            // Must run before prev and bandStart change, as flush reads both. Equal rows merge
            // into one band, so an upright rectangle yields a single region.
            flush(y);
            prev = spans;
            bandStart = y;
        }
    }
    // The last band has no differing row after it to trigger its output.
    flush(y1);
    if (rows.empty())
        return false;
    UnionAll(rows, out);
    return true;
}
