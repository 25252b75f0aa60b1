// Line shapes drawn through the drawing context against the same paths and texts
// drawn straight with cairo in the same run (half of the lines carry arrows, a quarter
// a dimension text); a 100 km measuring tape at 1,000 units a pixel against one plain
// band of the same length and against the band and the ticks on the canvas stroked
// straight with cairo, and the tape's first layout.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lines/ln_wrap.h"
#include "lines/tape.h"
#include "shapes/drawing_context.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

namespace {

constexpr int kLines = 10000;
constexpr int kSide = 2000;

struct Scene {
    std::vector<std::unique_ptr<kLnWrap>> lines;
    Scene()
    {
        std::mt19937 rng(23);
        LOGFONTW lf;
        InitDefaultLogFont(lf);
        lf.lfHeight = 120;
        for (int i = 0; i < kLines; ++i) {
            auto coord = [&] { return int32_t(rng() % 18000) - 9000; };
            const SPoint a(coord(), coord());
            const SPoint b(a.x + int32_t(rng() % 2000) - 1000, a.y + int32_t(rng() % 2000) - 1000);
            auto l = std::make_unique<kLnWrap>(new olLn(a, b));
            l->GetStyle().SetLineColorRGB(0x202020, 0);
            l->GetStyle().SetLineWeight(10);
            if (i % 2 == 0) {
                l->FlagWord |= TermAtStart | TermAtStop;
                l->Terminator.Style = 1;
                l->Terminator.WidthLu = 60;
            }
            if (i % 4 == 1) {
                l->DimensionFlag = 1;
                l->GetStyle().EnsureTextStyle(lf, 1, 1, viColor(0), viColor(-1), 3)->SetText(L"");
            }
            l->Recalc();
            lines.push_back(std::move(l));
        }
    }
};

Scene& TheScene()
{
    static Scene s;
    return s;
}

struct Canvas {
    CDC image;
    DgmScale scale{2, 2, 96.0 / 10.0, 100};  // ten units a pixel, feet
    std::unique_ptr<SDC> dc;
    explicit Canvas(double ratio = 96.0 / 10.0)
    {
        scale.ratio = ratio;
        image.CreateImageDC(kSide, kSide);
        dc = std::make_unique<SDC>(&image, &scale, 1);
        dc->SetWorldWindow(RECT{0, 0, kSide, kSide}, SPoint(0, 0));
    }
};

void BM_DrawLinesSdc(benchmark::State& state)
{
    Scene& scene = TheScene();
    Canvas canvas;
    for (auto& l : scene.lines)  // the texts are laid out once, as the first paint does
        l->Draw(*canvas.dc);
    for (auto _ : state)
        for (auto& l : scene.lines)
            l->Draw(*canvas.dc);
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DrawLinesSdc)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Peer: the same trimmed lines, arrowhead polygons and texts straight to cairo.
void BM_DrawLinesCairo(benchmark::State& state)
{
    Scene& scene = TheScene();
    Canvas canvas;
    struct Item {
        std::vector<std::pair<double, double>> line;
        std::vector<std::vector<std::pair<double, double>>> arrows;
        std::string text;
        double tx = 0, ty = 0;
    };
    // Paths and texts taken from the shapes once (what the shapes compute), in device
    // pixels.
    std::vector<Item> items;
    auto dx = [&](int x) { return double(canvas.dc->WorldToDeviceX(x)) + 0.5; };
    auto dy = [&](int y) { return double(canvas.dc->WorldToDeviceY(y)) + 0.5; };
    for (auto& l : scene.lines) {
        Item it;
        SPoint a = l->Outline.GetStartPoint(), b = l->Outline.GetEndPoint();
        if (l->AtStart()) {
            a.MoveToward(l->Outline.GetEndPoint(), l->Terminator.WidthLu);
            b.MoveToward(l->Outline.GetStartPoint(), l->Terminator.WidthLu);
        }
        it.line = {{dx(a.x), dy(a.y)}, {dx(b.x), dy(b.y)}};
        for (const auto& f : l->Terminator.Figures()) {
            std::vector<std::pair<double, double>> poly;
            const WorldRect r = f->GetBoundRect();
            poly = {{dx(r.left), dy(r.top)}, {dx(r.right), dy(r.top)}, {dx(r.right), dy(r.bottom)}};
            it.arrows.push_back(poly);
        }
        if (l->DimensionFlag) {
            it.text = std::to_string(int(std::lround(l->Outline.GetLength())));
            const SPoint m = l->Outline.GetMidPoint();
            it.tx = dx(m.x);
            it.ty = dy(m.y);
        }
        items.push_back(std::move(it));
    }
    cairo_t* cr = canvas.image.GetCairo();
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12.0);
    for (auto _ : state) {
        for (const Item& it : items) {
            cairo_set_source_rgb(cr, 0.125, 0.125, 0.125);
            cairo_set_line_width(cr, 1.0);
            for (const auto& poly : it.arrows) {
                cairo_move_to(cr, poly[0].first, poly[0].second);
                for (size_t i = 1; i < poly.size(); ++i)
                    cairo_line_to(cr, poly[i].first, poly[i].second);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
            cairo_move_to(cr, it.line[0].first, it.line[0].second);
            cairo_line_to(cr, it.line[1].first, it.line[1].second);
            cairo_stroke(cr);
            if (!it.text.empty()) {
                cairo_text_extents_t ext;
                cairo_text_extents(cr, it.text.c_str(), &ext);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_rectangle(cr, it.tx - ext.width / 2, it.ty - 14, ext.width, 14);
                cairo_fill(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_move_to(cr, it.tx - ext.width / 2, it.ty - 2);
                cairo_show_text(cr, it.text.c_str());
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DrawLinesCairo)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// 100 km = 328,084 ft = 32,808,399 units at 100 units a foot; 1,000 units a pixel.
constexpr int32_t kTapeUnits = 32808399;

void BM_LongTape(benchmark::State& state)
{
    Canvas canvas(96.0 * 1000.0 / 100.0);
    kLnTp tape(SPoint(-kTapeUnits / 2, 0), SPoint(kTapeUnits / 2, 0), SPoint(0, 0));
    tape.FlagWord &= ~0x2000u;
    for (auto _ : state)
        tape.Draw(*canvas.dc);
    state.counters["ticks"] = tape.LastTickCount();
    state.counters["labels"] = double(tape.LastLabels().size());
    state.counters["units_per_pixel"] = canvas.dc->GetWorldPerPixel();
}
BENCHMARK(BM_LongTape)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The first layout of the same tape, walking its ticks and placing its labels: what a
// new tape or a change of zoom costs once before the draws above.
void BM_LongTapeFirstLayout(benchmark::State& state)
{
    Canvas canvas(96.0 * 1000.0 / 100.0);
    for (auto _ : state) {
        kLnTp tape(SPoint(-kTapeUnits / 2, 0), SPoint(kTapeUnits / 2, 0), SPoint(0, 0));
        WorldRect out;
        tape.LayoutTape(out, *canvas.dc, false);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_LongTapeFirstLayout)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_LongPlainBand(benchmark::State& state)
{
    Canvas canvas(96.0 * 1000.0 / 100.0);
    kLnTp probe(SPoint(0, 0), SPoint(10, 0), SPoint(0, 0));
    WorldRect out;
    probe.LayoutTape(out, *canvas.dc, false);  // the band width the tape takes
    kStyle band;
    band.SetLineColorRGB(0x00FFFF, 0);
    band.SetLineWeight(probe.GetStyle().LineWeightLu);
    const olLn line(SPoint(-kTapeUnits / 2, 0), SPoint(kTapeUnits / 2, 0));
    for (auto _ : state) {
        kStyleSelector sel(*canvas.dc, band);
        line.DrawAsBand(*canvas.dc);
    }
}
BENCHMARK(BM_LongPlainBand)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The floor of what the long tape shows on the canvas: its band, and one stroked
// line for every tick on the canvas (a tick a pixel), straight to cairo.
void BM_LongTapeVisibleTicksCairo(benchmark::State& state)
{
    Canvas canvas(96.0 * 1000.0 / 100.0);
    kLnTp probe(SPoint(0, 0), SPoint(10, 0), SPoint(0, 0));
    WorldRect out;
    probe.LayoutTape(out, *canvas.dc, false);
    const double band = std::max(1.0, double(probe.GetStyle().LineWeightLu) / canvas.dc->GetWorldPerPixel());
    cairo_t* cr = canvas.image.GetCairo();
    const double y = double(canvas.dc->WorldToDeviceY(0)) + 0.5;
    int ticks = 0;
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0, 1, 1);
        cairo_set_line_width(cr, band);
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, kSide, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1.0);
        ticks = 0;
        for (int x = 0; x < kSide; ++x, ++ticks) {
            cairo_move_to(cr, x + 0.5, y - band / 2);
            cairo_line_to(cr, x + 0.5, y + band);
            cairo_stroke(cr);
        }
        benchmark::ClobberMemory();
    }
    state.counters["ticks"] = ticks;
}
BENCHMARK(BM_LongTapeVisibleTicksCairo)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
