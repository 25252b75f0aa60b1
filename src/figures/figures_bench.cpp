// Figures drawn through the drawing context against the same paths drawn directly
// with cairo; hit tests against a flat loop of the same distances; segment crossings.
// operator new below is replaced to count allocations; its delete frees with free().
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <numbers>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "figures/closed_figures.h"
#include "figures/intersect.h"
#include "figures/offset_arc.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/poly_offset_arc.h"
#include "shapes/drawing_context.h"

namespace {

// Counts the calls of the operator new at the end of the file. It is constant-initialised, so
// allocations made during start-up, before main, already find a valid counter.
std::atomic<long> g_allocations{0};

constexpr int kFigures = 100000;
constexpr int kSide = 2000;

// Five kinds take turns, so the index modulo 5 tells the kind: upright rectangle, turned
// rectangle, circle, turned ellipse, half-circle arc. The fixed seed repeats the scene from run to
// run.
struct Scene {
    std::vector<std::unique_ptr<kFigure>> figures;
    Scene()
    {
        std::mt19937 rng(5);
        auto coord = [&] { return int32_t(rng() % 20000) - 10000; };
        auto size = [&] { return int32_t(rng() % 300) + 20; };
        for (int i = 0; i < kFigures; ++i) {
            const SPoint c(coord(), coord());
            switch (i % 5) {
            case 0: figures.push_back(std::make_unique<cfRect>(c, size(), size(), 0.0)); break;
            case 1: figures.push_back(std::make_unique<cfRect>(c, size(), size(), 0.7)); break;
            case 2: figures.push_back(std::make_unique<cfCirc>(c, size() / 2)); break;
            case 3: figures.push_back(std::make_unique<cfEllip>(c, size(), size(), 0.4)); break;
            default: {
                // One radius for both ends keeps them on the circle about c: with c = (100, 50)
                // and r = 40 the arc runs from (140, 50) to (60, 50). The cairo peer draws a fixed
                // half turn and depends on this.
                const int32_t r = size();
                figures.push_back(std::make_unique<olArc>(SPoint(c.x + r, c.y), SPoint(c.x - r, c.y), 2, c));
            }
            }
        }
    }
};

Scene& TheScene()
{
    // Built on the first call and kept, so the benchmarks share the figures along with whatever
    // earlier drawing has traced in them. They call it before their timing loops, which keeps
    // construction out of the measured time.
    static Scene s;
    return s;
}

// dc is given the address of image, so image is declared first: members are destroyed in reverse
// order and the context goes before its image.
struct Canvas {
    CDC image;
    std::unique_ptr<SDC> dc;
    Canvas()
    {
        image.CreateImageDC(kSide, kSide);
        dc = std::make_unique<SDC>(&image, nullptr, 1);
        dc->SetWorldWindow(RECT{0, 0, kSide, kSide}, SPoint(0, 0));
    }
};

void BM_DrawFiguresSdc(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        Canvas canvas;  // cold tracers: a fresh canvas, figures re-traced only when dirty
        for (auto& f : scene.figures)
            f->Draw(*canvas.dc);
    }
    state.SetItemsProcessed(state.iterations() * kFigures);
}
BENCHMARK(BM_DrawFiguresSdc)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Peer: the same paths issued straight to cairo (device mapping done inline).
void BM_DrawFiguresCairo(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        Canvas canvas;
        cairo_t* cr = canvas.image.GetCairo();
        cairo_set_line_width(cr, 1.0);
        // The added half puts a coordinate on the middle of a pixel, where a line one unit wide
        // covers whole pixels instead of two halves.
        auto dx = [&](int x) { return double(canvas.dc->WorldToDeviceX(x)) + 0.5; };
        auto dy = [&](int y) { return double(canvas.dc->WorldToDeviceY(y)) + 0.5; };
        for (auto& f : scene.figures) {
            if (auto* r = dynamic_cast<cfRect*>(f.get())) {
                const SPointQuad& q = r->Corners();
                cairo_move_to(cr, dx(q.pt[0].x), dy(q.pt[0].y));
                for (int i = 1; i < 4; ++i)
                    cairo_line_to(cr, dx(q.pt[i].x), dy(q.pt[i].y));
                cairo_close_path(cr);
            } else if (auto* c = dynamic_cast<cfCirc*>(f.get())) {
                const SPoint o = c->Centre();
                cairo_new_sub_path(cr);
                cairo_arc(cr, dx(o.x), dy(o.y), c->HalfSide() * std::fabs(dx(1) - dx(0)), 0, 2 * std::numbers::pi);
            } else if (auto* e = dynamic_cast<cfEllip*>(f.get())) {
                const SPoint o = e->GetBoxCenter();
                const double sx = std::fabs(dx(1) - dx(0));
                cairo_save(cr);
                cairo_translate(cr, dx(o.x), dy(o.y));
                cairo_rotate(cr, -e->GetRotation());
                cairo_scale(cr, e->GetWidth() * 0.5 * sx, e->GetHeight() * 0.5 * sx);
                cairo_new_sub_path(cr);
                cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
                // The path keeps its shape when the matrix is restored, but the line width follows
                // the matrix in force at the stroke. Without restoring first, the ellipse's scale
                // would widen the line too, differently along its two axes.
                cairo_restore(cr);
            } else if (auto* a = dynamic_cast<olArc*>(f.get())) {
                const double sx = std::fabs(dx(1) - dx(0));
                cairo_new_sub_path(cr);
                // Runs from angle 0 at c.x + r through decreasing angles to -pi at c.x - r,
                // matching the arc's end points. As an open outline it is stroked here and skips
                // the fill below.
                cairo_arc_negative(cr, dx(a->PtCenter.x), dy(a->PtCenter.y), a->RadiusLu * sx, 0, -std::numbers::pi);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_stroke(cr);
                continue;
            }
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFigures);
}
BENCHMARK(BM_DrawFiguresCairo)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Warm pass: the same canvas, tracers already at this gap.
void BM_DrawFiguresSdcWarm(benchmark::State& state)
{
    Scene& scene = TheScene();
    // One canvas serves the whole benchmark and is drawn on once before timing, so neither its
    // set-up nor the first tracing is measured.
    Canvas canvas;
    for (auto& f : scene.figures)
        f->Draw(*canvas.dc);
    for (auto _ : state)
        for (auto& f : scene.figures)
            f->Draw(*canvas.dc);
    state.SetItemsProcessed(state.iterations() * kFigures);
}
BENCHMARK(BM_DrawFiguresSdcWarm)->Unit(benchmark::kMillisecond)->MinTime(1.0);

std::vector<SPoint> Probes()
{
    // The same range as the scene's centres, so the points fall among the figures; the fixed seed
    // gives both hit-test benchmarks the same points.
    std::mt19937 rng(9);
    std::vector<SPoint> p;
    for (int i = 0; i < 10000; ++i)
        p.emplace_back(int32_t(rng() % 20000) - 10000, int32_t(rng() % 20000) - 10000);
    return p;
}

void BM_HitTestFigures(benchmark::State& state)
{
    Scene& scene = TheScene();
    const auto probes = Probes();
    for (auto _ : state) {
        int hits = 0;
        // Steps of 1000 keep the index modulo 5, so a point meets 100 figures of one kind: point
        // 12 tests 2, 1002, 2002 and so on, all circles. The ten starting places spread the five
        // kinds evenly over the points.
        for (size_t i = 0; i < probes.size(); ++i)
            for (size_t k = i % 10; k < scene.figures.size(); k += 1000)  // 100 figures per point
                hits += scene.figures[k]->HitTest(probes[i], 50.0);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * 10000 * 100);
}
BENCHMARK(BM_HitTestFigures)->Unit(benchmark::kMillisecond);

// Peer: the same distances in one flat loop over plain records (segments and circles).
void BM_HitTestFlatLoop(benchmark::State& state)
{
    struct Flat {
        int kind;  // 0 polygon of 4, 1 circle, 2 ellipse foci, 3 arc circle
        // r depends on the kind: the radius for a circle or arc, the full major axis for an
        // ellipse, unused for a polygon. The arrays hold four corners, one centre or two foci.
        double x[4], y[4], r;
    };
    Scene& scene = TheScene();
    std::vector<Flat> flat;
    for (auto& f : scene.figures) {
        Flat g{};
        if (auto* r = dynamic_cast<cfRect*>(f.get())) {
            for (int i = 0; i < 4; ++i) {
                g.x[i] = r->Corners().pt[i].x;
                g.y[i] = r->Corners().pt[i].y;
            }
        } else if (auto* c = dynamic_cast<cfCirc*>(f.get())) {
            g.kind = 1;
            g.x[0] = c->Centre().x;
            g.y[0] = c->Centre().y;
            g.r = c->HalfSide();
        } else if (auto* e = dynamic_cast<cfEllip*>(f.get())) {
            g.kind = 2;
            SPoint f1, f2;
            e->ComputeFoci(f1, f2);
            g.x[0] = f1.x, g.y[0] = f1.y, g.x[1] = f2.x, g.y[1] = f2.y;
            g.r = std::max(e->GetWidth(), e->GetHeight());
        } else if (auto* a = dynamic_cast<olArc*>(f.get())) {
            g.kind = 3;
            g.x[0] = a->PtCenter.x, g.y[0] = a->PtCenter.y, g.r = a->RadiusLu;
        }
        flat.push_back(g);
    }
    const auto probes = Probes();
    for (auto _ : state) {
        int hits = 0;
        for (size_t i = 0; i < probes.size(); ++i) {
            const double px = probes[i].x, py = probes[i].y;
            for (size_t k = i % 10; k < flat.size(); k += 1000) {
                const Flat& g = flat[k];
                double d;
                if (g.kind == 0) {
                    d = 1e300;
                    for (int s = 0; s < 4; ++s) {
                        const double ax = g.x[s], ay = g.y[s], bx = g.x[(s + 1) % 4], by = g.y[(s + 1) % 4];
                        const double ex = bx - ax, ey = by - ay, l2 = ex * ex + ey * ey;
                        // t is the nearest place along the edge, 0 at a and 1 at b. For the edge
                        // (0, 0) to (100, 0) and the point (130, 40) it is 1.3, clamped to 1, and
                        // the distance is hypot(30, 40) = 50, still a hit. An edge of no length
                        // gets t = 0 to avoid dividing by zero.
                        double t = l2 > 0 ? ((px - ax) * ex + (py - ay) * ey) / l2 : 0;
                        t = std::clamp(t, 0.0, 1.0);
                        d = std::min(d, std::hypot(px - ax - t * ex, py - ay - t * ey));
                    }
                } else if (g.kind == 2) {
                    // On the ellipse the distances to the foci add up to the major axis; half the
                    // difference serves as the distance. With an axis of 100, a point 10 beyond
                    // its end has the sum 120 and gives 10. Away from the axes' lines this is an
                    // estimate.
                    d = std::fabs(g.r - std::hypot(px - g.x[0], py - g.y[0]) - std::hypot(px - g.x[1], py - g.y[1])) * 0.5;
                } else {
                    d = std::fabs(g.r - std::hypot(px - g.x[0], py - g.y[0]));
                }
                hits += d <= 50.0;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * 10000 * 100);
}
BENCHMARK(BM_HitTestFlatLoop)->Unit(benchmark::kMillisecond);

// The chain figures: polygons with a curved edge, poly-arcs, offset arcs and
// poly-offset-arcs with a shift, 10,000 of each.
struct ChainScene {
    std::vector<std::unique_ptr<kFigure>> figures;
    ChainScene()
    {
        std::mt19937 rng(7);
        auto coord = [&] { return int32_t(rng() % 20000) - 10000; };
        auto size = [&] { return int32_t(rng() % 300) + 40; };
        for (int i = 0; i < 40000; ++i) {
            const SPoint c(coord(), coord());
            const int32_t r = size();
            const std::vector<SPoint> zig{{c.x - r, c.y}, {c.x, c.y + r}, {c.x + r, c.y}, {c.x + r / 2, c.y - r}};
            switch (i % 4) {
            case 0: {
                olPolyArc chain(zig);
                // The through point must lie off the straight edge to bend it. With c = (0, 0) and
                // r = 120 it is (-40, 90), while the edge passes x = -40 at height 80.
                chain.Segments[0]->SetThroughPoint(SPoint(c.x - r / 3, c.y + r / 2 + r / 4));
                figures.push_back(std::make_unique<cfPolyg>(chain));
                break;
            }
            case 1: {
                auto chain = std::make_unique<olPolyArc>(zig);
                chain->Segments[1]->SetThroughPoint(SPoint(c.x + r / 2 + r / 5, c.y + r / 2 + r / 5));
                chain->Trace();
                figures.push_back(std::move(chain));
                break;
            }
            case 2:
                figures.push_back(
                    std::make_unique<olOffsetArc>(olArc(SPoint(c.x - r, c.y), SPoint(c.x + r, c.y)), r / 8.0, 1.33, 0.5));
                break;
            default: {
                auto f = std::make_unique<olPolyOffsetArc>(olPolyArc(zig));
                f->MoveHandle(SPoint(c.x - r, c.y + r / 6), 7, 0, 0);
                figures.push_back(std::move(f));
            }
            }
        }
    }
};

ChainScene& TheChains()
{
    static ChainScene s;
    return s;
}

// Tracers warm at the canvas's gap (the peer gets the same points traced beforehand).
void BM_DrawChainFiguresSdc(benchmark::State& state)
{
    ChainScene& scene = TheChains();
    {
        // The block ends before timing starts. The canvases in the loop have the same size and
        // world window, so their gap is the same and the figures traced here need no new tracing.
        Canvas warm;
        for (auto& f : scene.figures)
            f->Draw(*warm.dc);
    }
    for (auto _ : state) {
        Canvas canvas;
        for (auto& f : scene.figures)
            f->Draw(*canvas.dc);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(scene.figures.size()));
}
BENCHMARK(BM_DrawChainFiguresSdc)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Peer: the same traced points (at the canvas's arc gap, traced once beforehand) issued
// straight to cairo: polygons filled and stroked, outlines stroked.
void BM_DrawChainFiguresCairo(benchmark::State& state)
{
    ChainScene& scene = TheChains();
    struct Path {
        std::vector<SPoint> points;
        bool closed;
    };
    std::vector<Path> paths;
    {
        Canvas probe;
        // The points of a curve depend on the gap, so the peer takes it from a canvas set up like
        // the measured ones; another gap would give cairo a different number of line segments.
        const double gap = probe.dc->GetArcPixelGap();
        for (auto& f : scene.figures) {
            Path p;
            p.closed = false;
            if (auto* g = dynamic_cast<cfPolyg*>(f.get())) {
                g->AppendPoints(p.points, gap);
                p.closed = true;
            } else if (auto* c = dynamic_cast<olPolyArc*>(f.get())) {
                c->AppendAllPoints(p.points, gap);
            } else if (auto* o = dynamic_cast<olOffsetArc*>(f.get())) {
                o->OutlinePath.AppendAllPoints(p.points, gap);
            } else if (auto* m = dynamic_cast<olPolyOffsetArc*>(f.get())) {
                m->OutlinePath.AppendAllPoints(p.points, gap);
            }
            paths.push_back(std::move(p));
        }
    }
    for (auto _ : state) {
        Canvas canvas;
        cairo_t* cr = canvas.image.GetCairo();
        cairo_set_line_width(cr, 1.0);
        auto dx = [&](int x) { return double(canvas.dc->WorldToDeviceX(x)) + 0.5; };
        auto dy = [&](int y) { return double(canvas.dc->WorldToDeviceY(y)) + 0.5; };
        for (const Path& p : paths) {
            // Fewer than two points make no line, and an empty path has no first point to start
            // from.
            if (p.points.size() < 2)
                continue;
            cairo_move_to(cr, dx(p.points[0].x), dy(p.points[0].y));
            for (size_t i = 1; i < p.points.size(); ++i)
                cairo_line_to(cr, dx(p.points[i].x), dy(p.points[i].y));
            if (p.closed) {
                cairo_close_path(cr);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_fill_preserve(cr);
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(scene.figures.size()));
}
BENCHMARK(BM_DrawChainFiguresCairo)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_IntersectLinePairs(benchmark::State& state)
{
    std::mt19937 rng(3);
    std::vector<SPoint> pts(4 * 1000000);
    for (SPoint& p : pts)
        p = SPoint(int32_t(rng() % 200000) - 100000, int32_t(rng() % 200000) - 100000);
    long allocs = 0;
    for (auto _ : state) {
        // Taken before coll exists, so memory it asks for on creation counts too. coll serves the
        // million calls of one iteration and starts afresh in the next; the reported counter is
        // the total over the iterations, not an average.
        const long before = g_allocations.load();
        kSingleIntersectColl coll;
        int found = 0;
        for (size_t i = 0; i < pts.size(); i += 4)
            found += IntersectSegments(pts[i], pts[i + 1], pts[i + 2], pts[i + 3], coll, 0);
        benchmark::DoNotOptimize(found);
        allocs += g_allocations.load() - before;
    }
    state.counters["heap_allocations"] = double(allocs);
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_IntersectLinePairs)->Unit(benchmark::kMillisecond);

} // namespace

// Replacement operators must stand in the global namespace, and they serve the whole program. The
// default new[] calls this one, so arrays are counted too.
void* operator new(size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, while new must give a non-null address even for size 0, so at
    // least one byte is requested.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Blocks from the operator above come from malloc and must go back through free. The sized form is
// replaced as well, because the compiler may call either.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
