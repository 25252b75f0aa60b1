// The street recalculation of a 10 x 10 grid (400 curb returns), first run and rerun,
// beside the same border-pair intersections in a flat loop; 200 streets drawn through
// the drawing context beside their surfaces and stripe lines drawn straight with cairo.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>
#include <vector>

#include "figures/intersect.h"
#include "shapes/drawing_context.h"
#include "streets/curb_return.h"
#include "streets/street.h"
#include "streets/street_layer.h"

namespace {

// Ten streets each way cross 100 times, and four corners at each crossing make the 400 curb
// returns.
constexpr int kGrid = 10;
constexpr int32_t kSpacing = 10000;
// Also the item count reported for each pass, so both street lists must hold exactly this many.
constexpr int kDrawn = 200;
constexpr int kSide = 1600;

// The caller owns the returned layer; the benchmarks put it straight into a unique_ptr.
kStrtLayer* MakeGrid()
{
    auto* layer = new kStrtLayer(L"Streets", nullptr);
    const int32_t span = kGrid * kSpacing;
    for (int i = 0; i < kGrid; ++i) {
        // The half-step offset puts the streets at 5000, 15000 and so on up to 95000 of 100000, so
        // no crossing falls on a street's end.
        const int32_t at = kSpacing / 2 + i * kSpacing;
        layer->GetShapes().AddTail(new kStrt(SPoint(0, at), SPoint(span, at), nullptr, 2, 1200, 480, 0));
        layer->GetShapes().AddTail(new kStrt(SPoint(at, 0), SPoint(at, span), nullptr, 2, 1200, 480, 0));
    }
    return layer;
}

void BM_RecalcGridFirstRun(benchmark::State& state)
{
    // Kept outside the loop because each pass destroys its layer, and the counter is reported
    // afterwards.
    size_t curbs = 0;
    for (auto _ : state) {
        // Each pass needs a fresh grid, since a layer recalculated before already has its curb
        // returns. Building it stays off the clock.
        state.PauseTiming();
        std::unique_ptr<kStrtLayer> layer(MakeGrid());
        state.ResumeTiming();
        layer->RecalcStreets(nullptr, {{L"legacyIsect", L"true"}});
        curbs = layer->CurbReturns().size();
    }
    state.counters["curbReturns"] = double(curbs);
}
BENCHMARK(BM_RecalcGridFirstRun)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RecalcGridRerun(benchmark::State& state)
{
    std::unique_ptr<kStrtLayer> layer(MakeGrid());
    // One untimed run first, so that every timed run meets the curb returns of an earlier one.
    layer->RecalcStreets(nullptr, {{L"legacyIsect", L"true"}});
    for (auto _ : state)
        layer->RecalcStreets(nullptr, {{L"legacyIsect", L"true"}});
    state.counters["curbReturns"] = double(layer->CurbReturns().size());
}
BENCHMARK(BM_RecalcGridRerun)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Peer: the same border pairs crossed in a flat loop, no claiming or zones.
void BM_BorderPairsFlat(benchmark::State& state)
{
    // The grid is not recalculated here. The layer must outlive borders, which points into its
    // streets.
    std::unique_ptr<kStrtLayer> layer(MakeGrid());
    std::vector<std::pair<kStrt*, const outlineFigure*>> borders;
    // The first and last stripe are a street's two borders, so 20 streets give 40 entries.
    for (kStrt* s : layer->Streets())
        for (kSCStrp* b : {s->components.FirstStripe(), s->components.LastStripe()})
            borders.emplace_back(s, &b->mainOutline.Figure());
    size_t found = 0;
    for (auto _ : state) {
        kIntersectColl sink;
        // Reset in each pass, so the counter shows the crossings of one pass and not a running
        // total.
        found = 0;
        // Starting j after i takes each pair once: 780 pairs, less the 20 within one street, leave
        // 760 calls. Only the 400 pairs of a horizontal and a vertical border can cross.
        for (size_t i = 0; i < borders.size(); ++i)
            for (size_t j = i + 1; j < borders.size(); ++j)
                if (borders[i].first != borders[j].first)
                    found += size_t(IntersectWith(*borders[i].second, *borders[j].second, sink, 0));
        // Keeps the compiler from dropping the loop as unused work.
        benchmark::DoNotOptimize(found);
    }
    state.counters["crossings"] = double(found);
}
BENCHMARK(BM_BorderPairsFlat)->Unit(benchmark::kMillisecond)->MinTime(1.0);

struct StreetCanvas {
    // Member order matters: dc is built on the addresses of image and scale, and being declared
    // last it is destroyed first.
    CDC image;
    DgmScale scale{2, 2, 96.0 / 100.0, 100};
    std::unique_ptr<SDC> dc;
    // Without a world rectangle one world unit is one pixel around (0, 0).
    explicit StreetCanvas(const WorldRect* world = nullptr)
    {
        image.CreateImageDC(kSide, kSide);
        dc = std::make_unique<SDC>(&image, &scale, 1);
        if (world)
            dc->FitWorldToDevice(RECT{0, 0, kSide, kSide}, *world, 0);
        else
            dc->SetWorldWindow(RECT{0, 0, kSide, kSide}, SPoint(0, 0));
    }
};

// Built once at the first call and shared by both benchmarks of the pair. The call is evaluated as
// an argument, before the timed loop starts.
std::vector<std::unique_ptr<kStrt>>& DrawnStreets()
{
    static std::vector<std::unique_ptr<kStrt>> streets = [] {
        std::vector<std::unique_ptr<kStrt>> v;
        for (int i = 0; i < kDrawn; ++i) {
            // The first street starts at y 2000, already past a canvas of 1600 pixels at one unit
            // a pixel; the others start farther out.
            const int32_t y = 2000 + i * 800;
            auto s = std::make_unique<kStrt>(SPoint(1000, y), SPoint(150000, y + 20000), nullptr, 2, 300, 120, 1);
            s->GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
            // Comes after the colour is set, so that the style passed on includes it.
            s->PropagateStyle();
            v.push_back(std::move(s));
        }
        return v;
    }();
    return streets;
}

// The streets a user sees: a 20 x 10 grid of 140-foot streets with 12-foot lanes,
// 4-foot shoulders and the scale's stripe patterns, the whole grid on the canvas (about
// a foot a pixel).
std::vector<std::unique_ptr<kStrt>>& VisibleStreets()
{
    static std::vector<std::unique_ptr<kStrt>> streets = [] {
        const DgmScale scale{2, 2, 96.0 / 100.0, 100};
        std::vector<std::unique_ptr<kStrt>> v;
        for (int i = 0; i < kDrawn; ++i) {
            // The remainder picks one of 10 columns, the quotient one of 20 rows: street 57 is
            // column 7, row 5, at (31200, -39000). The last column ends at 76400 and the last row
            // at 72200, inside the 80000 limit.
            const int32_t x = -78000 + (i % 10) * 15600, y = -78000 + (i / 10) * 7800;
            auto s = std::make_unique<kStrt>(SPoint(x, y), SPoint(x + 14000, y + 2000), &scale, 2, 1200, 400, 1);
            s->GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
            s->PropagateStyle();
            v.push_back(std::move(s));
        }
        return v;
    }();
    return streets;
}

// 160000 units over 1600 pixels make 100 units a pixel.
const WorldRect kVisibleWorld{-80000, 80000, 80000, -80000};

// The canvas is set up once and drawn over in every pass without clearing, so setup stays outside
// the measured loop.
void DrawStreetsSdc(benchmark::State& state, std::vector<std::unique_ptr<kStrt>>& streets, const WorldRect* world)
{
    StreetCanvas canvas(world);
    for (auto _ : state)
        for (auto& s : streets)
            s->Draw(*canvas.dc);
    state.SetItemsProcessed(state.iterations() * kDrawn);
    state.counters["worldPerPixel"] = canvas.dc->GetWorldPerPixel();
}

// Peer: each street's surface polygon and its stripe lines (dashed ones with cairo's
// dash pattern at the same lengths) in device pixels straight to cairo.
void DrawStreetsCairo(benchmark::State& state, std::vector<std::unique_ptr<kStrt>>& streets, const WorldRect* world)
{
    // The same canvas and view as the other side of the comparison, so both draw at the same
    // pixels. All conversion happens before the timed loop, which leaves only cairo calls in it.
    StreetCanvas canvas(world);
    // lines and dashes run in parallel: entry k of one belongs to entry k of the other, so both
    // must be filled together.
    struct Item {
        std::vector<std::pair<double, double>> ring;
        std::vector<std::pair<std::pair<double, double>, std::pair<double, double>>> lines;
        std::vector<std::pair<double, double>> dashes;  // on, off in pixels; 0, 0 solid
    };
    std::vector<Item> items;
    // The half pixel moves a point to the pixel's centre, where an upright or level line one pixel
    // wide fills one row instead of half-covering two.
    auto dx = [&](int x) { return double(canvas.dc->WorldToDeviceX(x)) + 0.5; };
    auto dy = [&](int y) { return double(canvas.dc->WorldToDeviceY(y)) + 0.5; };
    for (auto& s : streets) {
        Item it;
        kSCStrp* f = s->components.FirstStripe();
        kSCStrp* l = s->components.LastStripe();
        // Out along the first stripe and back along the last; taking both in the same direction
        // would make the outline cross itself.
        for (const SPoint& p : {f->mainOutline.GetStartPoint(), f->mainOutline.GetEndPoint(),
                                l->mainOutline.GetEndPoint(), l->mainOutline.GetStartPoint()})
            it.ring.emplace_back(dx(p.x), dy(p.y));
        for (kSCStrp* st : s->components.OfKind<kSCStrp>()) {
            const SPoint a = st->mainOutline.GetStartPoint(), b = st->mainOutline.GetEndPoint();
            it.lines.push_back({{dx(a.x), dy(a.y)}, {dx(b.x), dy(b.y)}});
            const auto& P = st->mainOutline.Patterns.items;
            // Pixels per world unit: at 100 units a pixel a dash of 150 becomes 1.5 pixels.
            const double px = 1.0 / canvas.dc->GetWorldPerPixel();
            // Only the first pattern is looked at; a stripe with none, or with another kind, is
            // drawn solid.
            if (!P.empty() && P[0]->kind == 2)
                it.dashes.emplace_back(P[0]->dash * px, P[0]->gap * px);
            else
                it.dashes.emplace_back(0.0, 0.0);
        }
        items.push_back(std::move(it));
    }
    cairo_t* cr = canvas.image.GetCairo();
    for (auto _ : state)
        for (const Item& it : items) {
            // Set again for each street, because the stripes of the one before left the colour
            // black.
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_move_to(cr, it.ring[0].first, it.ring[0].second);
            for (size_t i = 1; i < it.ring.size(); ++i)
                cairo_line_to(cr, it.ring[i].first, it.ring[i].second);
            cairo_close_path(cr);
            // Filling also clears the path, so the surface outline is not stroked with the
            // stripes.
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_set_line_width(cr, 1.0);
            for (size_t k = 0; k < it.lines.size(); ++k) {
                const auto& ln = it.lines[k];
                const double on_off[2] = {it.dashes[k].first, it.dashes[k].second};
                // A count of 0 switches dashing off, so a solid line does not inherit the dashes
                // of the line before. Two zero lengths with a count of 2 would put cairo into an
                // error state.
                cairo_set_dash(cr, on_off, on_off[0] > 0 ? 2 : 0, 0);
                cairo_move_to(cr, ln.first.first, ln.first.second);
                cairo_line_to(cr, ln.second.first, ln.second.second);
                // Each line is stroked on its own because the dash setting applies to the whole
                // path.
                cairo_stroke(cr);
            }
        }
    state.SetItemsProcessed(state.iterations() * kDrawn);
}

// Long streets with a dash every 150 world units, all beyond the canvas.
void BM_DrawStreetsSdc(benchmark::State& state) { DrawStreetsSdc(state, DrawnStreets(), nullptr); }
BENCHMARK(BM_DrawStreetsSdc)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_DrawStreetsCairo(benchmark::State& state) { DrawStreetsCairo(state, DrawnStreets(), nullptr); }
// Both runs of this pair pass no world rectangle, so a dash of 150 units is 150 pixels long.
BENCHMARK(BM_DrawStreetsCairo)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// The visible grid.
void BM_DrawVisibleStreetsSdc(benchmark::State& state) { DrawStreetsSdc(state, VisibleStreets(), &kVisibleWorld); }
BENCHMARK(BM_DrawVisibleStreetsSdc)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_DrawVisibleStreetsCairo(benchmark::State& state) { DrawStreetsCairo(state, VisibleStreets(), &kVisibleWorld); }
// Shares streets and world rectangle with the run above, so the two times can be set side by side.
BENCHMARK(BM_DrawVisibleStreetsCairo)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
