// Wrapped-figure shapes drawn against their bare figures in the same run (half of the
// shapes carry a text, a quarter a blend fill), and against the bare figures plus the
// same blend meshes filled by cairo directly; text boxes dragged step by step, with
// a count of texts laid out again (none expected: a move carries the layout along).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/poly.h"
#include "figures/text_box.h"
#include "platform/gdi/device_context.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

namespace {

// Times the drawing and dragging of shapes on an off-screen canvas. The three drawing runs share
// one scene, built on first use and kept until the program ends, in which a wrapped shape and a
// bare figure with the same index have the same geometry. Each run makes its own canvas and does
// one untimed pass before its loop, so first-use work stays out of the figures. The drag run
// builds its own boxes and puts them back after each iteration, so that iterations start from the
// same place.
constexpr int kShapes = 10000;
constexpr int kWrapSide = 1600;
constexpr int kBoxes = 500;
constexpr int kSteps = 100;

// The kind follows from i modulo 4 and the numbers from rng, so equal generator states give equal
// figures. The caller owns the result. The order in which arguments are evaluated is the
// compiler's choice, so scenes may differ between compilers, but not between the two calls made
// for one index.
closedFigure* MakeFigure(int i, std::mt19937& rng)
{
    // Gives -8000 to 7999. The cast must come before the subtraction, because the generator's
    // result is unsigned and would wrap below zero.
    auto coord = [&] { return int32_t(rng() % 16000) - 8000; };
    auto size = [&] { return int32_t(rng() % 400) + 60; };
    const SPoint c(coord(), coord());
    switch (i % 4) {
    case 0: return new cfRect(c, size(), size(), 0.0);
    case 1: return new cfRect(c, size(), size(), 0.6);
    case 2: return new cfEllip(c, size(), size(), 0.3);
    default: {
        const int32_t s = size();
        return new cfPolyg(std::vector<SPoint>{{c.x - s, c.y}, {c.x, c.y + s}, {c.x + s, c.y}, {c.x, c.y - s / 2}});
    }
    }
}

// Entries with the same index in the two lists are twins; the blend run depends on that when it
// takes a clip box from the bare one.
struct WrapScene {
    std::vector<std::unique_ptr<kCfWrap>> shapes;
    std::vector<std::unique_ptr<closedFigure>> bare;
    WrapScene()
    {
        std::mt19937 rng(11);
        LOGFONTW lf;
        InitDefaultLogFont(lf);
        lf.lfHeight = 60;
        for (int i = 0; i < kShapes; ++i) {
            // The generator is copied before the first figure advances it, so the second call
            // draws the same numbers.
            std::mt19937 twin = rng;
            auto s = std::make_unique<kCfWrap>(MakeFigure(i, rng));
            bare.emplace_back(MakeFigure(i, twin));
            s->GetStyle().SetLineColorRGB(0x202020, 0);
            s->GetStyle().SetFillColorRGB(0xC0E0FF, 1, 0);
            // These 2500 shapes are the unrotated rectangles, whose bounding box is also their
            // outline; that lets the blend run clip to a box. Texts go to the odd indices, so no
            // shape has both.
            if (i % 4 == 0) {
                ksFill* f = s->GetFill();
                f->SetBlendStart(viColor(0xFF0000), 5);
                f->ColorList[3] = viColor(0x00FF00);
            }
            if (i % 2 == 1)
                s->GetStyle().EnsureTextStyle(lf, 1, 1, viColor(0), viColor(-1), 3)->SetText(L"Room " + std::to_wstring(i));
            shapes.push_back(std::move(s));
        }
    }
};

WrapScene& TheWrapScene()
{
    static WrapScene s;
    return s;
}

// The device context points at the image, so the image is declared first and destroyed last.
struct WrapCanvas {
    CDC image;
    std::unique_ptr<SDC> dc;
    WrapCanvas()
    {
        image.CreateImageDC(kWrapSide, kWrapSide);
        dc = std::make_unique<SDC>(&image, nullptr, 1);
        // The window spans 17000 units over 1600 pixels, about 10.6 units a pixel, with y growing
        // upwards. Centres stay within 8000 and no figure reaches 460 units from its centre, so
        // nothing falls outside.
        dc->FitWorldToDevice(RECT{0, 0, kWrapSide, kWrapSide}, WorldRect{-8500, 8500, 8500, -8500}, 0);
    }
};

void BM_DrawWrappedShapes(benchmark::State& state)
{
    WrapScene& scene = TheWrapScene();
    WrapCanvas canvas;
    for (auto& s : scene.shapes)  // lay the texts out once, as the first paint does
        s->Draw(*canvas.dc);
    for (auto _ : state)
        for (auto& s : scene.shapes)
            s->Draw(*canvas.dc);
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_DrawWrappedShapes)->Unit(benchmark::kMillisecond);

void BM_DrawBareFigures(benchmark::State& state)
{
    WrapScene& scene = TheWrapScene();
    WrapCanvas canvas;
    kStyle plain;
    plain.SetLineColorRGB(0x202020, 0);
    plain.SetFillColorRGB(0xC0E0FF, 1, 0);
    // One style stays selected for the whole run, so no style change per figure is timed.
    kStyleSelector sel(*canvas.dc, plain);
    for (auto& f : scene.bare)
        f->Draw(*canvas.dc);
    for (auto _ : state)
        for (auto& f : scene.bare)
            f->Draw(*canvas.dc);
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_DrawBareFigures)->Unit(benchmark::kMillisecond);

// One blend as the shape paints it: its mesh triangles in device pixels with their
// corner colours, clipped to its figure's device box.
struct DeviceBlend {
    std::vector<POINT> points;
    std::vector<std::array<double, 3>> colours;
    std::vector<GRADIENT_TRIANGLE> triangles;
    POINT clip[2];
};

// The floor a pixel-identical wrapped shape pays: the bare figures, then every blend's
// mesh filled by cairo directly inside its figure.
void BM_DrawBareFiguresAndBlends(benchmark::State& state)
{
    WrapScene& scene = TheWrapScene();
    WrapCanvas canvas;
    std::vector<DeviceBlend> blends;
    for (auto& s : scene.shapes)
        s->Draw(*canvas.dc);
    for (size_t i = 0; i < scene.shapes.size(); ++i) {
        // Selecting a shape's style leaves its blend mesh in the device context. The mesh is
        // copied before the next round selects another style over it.
        kStyleSelector sel(*canvas.dc, scene.shapes[i]->GetStyle());
        const std::vector<TRIVERTEX>& v = canvas.dc->m_gradientVertices;
        if (v.empty() || canvas.dc->m_gradientTriangles.empty())
            continue;
        DeviceBlend b;
        for (const TRIVERTEX& t : v) {
            POINT p{t.x, t.y};
            canvas.dc->LPtoDP(&p);
            b.points.push_back(p);
            // The channels are 16-bit with the colour in the high byte: 0xFF00 shifted gives 255
            // and so 1.0.
            b.colours.push_back({(t.Red >> 8) / 255.0, (t.Green >> 8) / 255.0, (t.Blue >> 8) / 255.0});
        }
        b.triangles = canvas.dc->m_gradientTriangles;
        const WorldRect r = scene.bare[i]->GetBoundRect();
        b.clip[0] = POINT{r.left, r.top};
        b.clip[1] = POINT{r.right, r.bottom};
        canvas.dc->LPtoDP(b.clip, 2);
        blends.push_back(std::move(b));
    }
    kStyle plain;
    plain.SetLineColorRGB(0x202020, 0);
    plain.SetFillColorRGB(0xC0E0FF, 1, 0);
    kStyleSelector sel(*canvas.dc, plain);
    cairo_t* cr = canvas.image.GetCairo();
    for (auto _ : state) {
        for (auto& f : scene.bare)
            f->Draw(*canvas.dc);
        cairo_save(cr);
        // The mesh points are already device pixels, so the world mapping must not be applied to
        // them again; the restore brings it back for the next round of figures.
        cairo_identity_matrix(cr);
        for (const DeviceBlend& b : blends) {
            // Clipping intersects with the clip in force, so without the reset each blend would be
            // cut by the boxes before it.
            cairo_reset_clip(cr);
            const double l = std::min(b.clip[0].x, b.clip[1].x), t = std::min(b.clip[0].y, b.clip[1].y);
            // Both corner pixels belong to the box, hence the added one: corners at 10 and 15
            // cover 6 pixels.
            cairo_rectangle(cr, l, t, std::abs(b.clip[1].x - b.clip[0].x) + 1.0, std::abs(b.clip[1].y - b.clip[0].y) + 1.0);
            cairo_clip(cr);
            cairo_pattern_t* p = cairo_pattern_create_mesh();
            long minX = LONG_MAX, minY = LONG_MAX, maxX = LONG_MIN, maxY = LONG_MIN;
            for (const GRADIENT_TRIANGLE& tri : b.triangles) {
                const uint32_t idx[3] = {tri.Vertex1, tri.Vertex2, tri.Vertex3};
                cairo_mesh_pattern_begin_patch(p);
                for (int k = 0; k < 3; ++k) {
                    const POINT& q = b.points[idx[k]];
                    minX = std::min<long>(minX, q.x);
                    minY = std::min<long>(minY, q.y);
                    maxX = std::max<long>(maxX, q.x);
                    maxY = std::max<long>(maxY, q.y);
                    if (k == 0)
                        cairo_mesh_pattern_move_to(p, q.x, q.y);
                    else
                        cairo_mesh_pattern_line_to(p, q.x, q.y);
                }
                // A mesh patch has four corners. For a triangle the fourth falls together with the
                // first, so corner 3 takes the first vertex's colour.
                for (int k = 0; k < 4; ++k) {
                    const auto& c = b.colours[idx[k == 3 ? 0 : k]];
                    cairo_mesh_pattern_set_corner_color_rgb(p, k, c[0], c[1], c[2]);
                }
                cairo_mesh_pattern_end_patch(p);
            }
            cairo_set_source(cr, p);
            cairo_rectangle(cr, double(minX), double(minY), double(maxX - minX) + 1, double(maxY - minY) + 1);
            cairo_fill(cr);
            cairo_pattern_destroy(p);
        }
        cairo_restore(cr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
    state.counters["blends"] = double(blends.size());
}
BENCHMARK(BM_DrawBareFiguresAndBlends)->Unit(benchmark::kMillisecond);

void BM_DragTextBoxes(benchmark::State& state)
{
    WrapCanvas canvas;
    kToolContext ctx;
    ctx.dc = canvas.dc.get();
    LOGFONTW lf;
    InitDefaultLogFont(lf);
    lf.lfHeight = 80;
    std::vector<std::unique_ptr<kCfTxt>> boxes;
    // Kept to compare addresses later; they are not read through.
    std::vector<const ksTextLayout*> layouts;
    for (int i = 0; i < kBoxes; ++i) {
        const int32_t x = (i % 25) * 600 - 7500, y = (i / 25) * 700 - 7000;
        auto b = std::make_unique<kCfTxt>(WorldRect{x, y + 400, x + 500, y});
        b->GetStyle().EnsureTextStyle(lf, 1, 1, viColor(0), viColor(-1), 3)->SetText(L"Exit " + std::to_wstring(i));
        b->Draw(*canvas.dc);
        layouts.push_back(b->GetTextElement()->GetLayout());
        boxes.push_back(std::move(b));
    }
    int64_t remeasured = 0, steps = 0;
    for (auto _ : state) {
        for (auto& b : boxes) {
            event_mouse down(&ctx, MouseKind::LeftDown, 0, SPoint(0, 0), SPoint());
            b->Ntfy_DragBegin(down);
        }
        for (int step = 1; step <= kSteps; ++step) {
            for (auto& b : boxes) {
                // The argument is the distance from the drag's start, not from the last step: step
                // 100 stands at (700, 300), which is what the Offset below takes back.
                b->DragTo(SPoint(step * 7, step * 3));
                benchmark::DoNotOptimize(b->GetExtent(*canvas.dc, false));
            }
            ++steps;
        }
        for (size_t i = 0; i < boxes.size(); ++i) {
            // A different address means that the text was laid out again; the comparison adds 0 or
            // 1.
            remeasured += boxes[i]->GetTextElement()->GetLayout() != layouts[i];
            boxes[i]->GetStyle().RemoveDragTracker();
            boxes[i]->Offset(-kSteps * 7, -kSteps * 3);
        }
    }
    // An inverted rate is the elapsed seconds divided by the value. With steps scaled by a
    // millionth that is microseconds per step: 10000 steps in one second give 1 / 0.01 = 100. A
    // step moves all 500 boxes.
    state.counters["us_per_step"] = benchmark::Counter(double(steps) * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["texts_laid_out_again"] = double(remeasured);
}
BENCHMARK(BM_DragTextBoxes)->Unit(benchmark::kMillisecond);

} // namespace
