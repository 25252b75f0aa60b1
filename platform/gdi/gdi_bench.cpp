// The device-context layer against the same drawing made directly through cairo and
// pango in the same run: compare BM_*_Layer with BM_*_Cairo.
#include "platform/gdi/device_context.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

namespace {

constexpr int kSize = 1000;
constexpr int kSegments = 100000;
constexpr int kTextRuns = 10000;

// Spreads points over the surface in a repeatable way, so both variants draw the same: i = 30
// gives (110, 730). The sequence repeats after 1000 points, as 37 and 91 share no factor with
// 1000.
POINT SegmentPoint(int i)
{
    return {(i * 37) % kSize, (i * 91) % kSize};
}

// Measures mapping alone, with a scale of 0.008 and y flipped around (400, 400): logical (9700,
// -3100) lands near (478, 425).
void BM_LPtoDP(benchmark::State& state)
{
    CDC dc;
    dc.CreateImageDC(16, 16);
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(100000, 100000);
    dc.SetViewportExt(800, -800);
    dc.SetViewportOrg(400, 400);
    POINT pts[1000];
    for (auto _ : state) {
        // LPtoDP converts in place, so the points are refilled in each pass; otherwise the next
        // pass would map device points again. The refill is part of the measured time.
        for (int i = 0; i < 1000; ++i)
            pts[i] = {i * 97, -i * 31};
        dc.LPtoDP(pts, 1000);
        benchmark::DoNotOptimize(pts);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LPtoDP);

// Uses the context's initial pen. MoveTo is called for each segment, although it starts where the
// last one ended, to match the move and stroke in the cairo variant.
void BM_Lines_Layer(benchmark::State& state)
{
    CDC dc;
    dc.CreateImageDC(kSize, kSize);
    for (auto _ : state) {
        for (int i = 0; i < kSegments; ++i) {
            POINT a = SegmentPoint(i), b = SegmentPoint(i + 1);
            dc.MoveTo(a.x, a.y);
            dc.LineTo(b.x, b.y);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_Lines_Layer)->Unit(benchmark::kMillisecond);

void BM_Lines_Cairo(benchmark::State& state)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (auto _ : state) {
        for (int i = 0; i < kSegments; ++i) {
            POINT a = SegmentPoint(i), b = SegmentPoint(i + 1);
            // The half pixel puts the 1-pixel stroke on pixel centres rather than across the edge
            // between two pixels.
            cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
            cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
            cairo_stroke(cr);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_Lines_Cairo)->Unit(benchmark::kMillisecond);

// 500 different texts, so each comes up 20 times in 10000 runs, with far more texts in between
// than the eight measured widths a Device keeps.
std::wstring Label(int i)
{
    return L"Station " + std::to_wstring(i % 500);
}

void BM_Text_Layer(benchmark::State& state)
{
    CDC dc;
    dc.CreateImageDC(kSize, kSize);
    LOGFONTW lf;
    // A negative height asks for the em size, here 14 pixels, which the cairo variant matches with
    // its absolute size.
    lf.lfHeight = -14;
    lf.lfWeight = FW_NORMAL;
    lf.SetFaceName(L"Arial");
    CFont f;
    f.CreateFontIndirectW(&lf);
    dc.SelectObject(&f);
    // No background is filled behind the text, as the cairo variant fills none.
    dc.SetBkMode(TRANSPARENT);
    for (auto _ : state) {
        for (int i = 0; i < kTextRuns; ++i) {
            POINT p = SegmentPoint(i);
            dc.TextOut(p.x, p.y, Label(i));
        }
    }
    state.SetItemsProcessed(state.iterations() * kTextRuns);
}
BENCHMARK(BM_Text_Layer)->Unit(benchmark::kMillisecond);

void BM_Text_Cairo(benchmark::State& state)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
    cairo_t* cr = cairo_create(s);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* d = pango_font_description_from_string("Liberation Sans");
    // Absolute sizes are in device units, so the resolution of the pango context does not change
    // them.
    pango_font_description_set_absolute_size(d, 14 * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (auto _ : state) {
        for (int i = 0; i < kTextRuns; ++i) {
            POINT p = SegmentPoint(i);
            // The string is built inside the loop, as Label does for the other variant, so both
            // times include that cost.
            std::string text = "Station " + std::to_string(i % 500);
            pango_layout_set_text(layout, text.data(), int(text.size()));
            cairo_move_to(cr, p.x, p.y);
            pango_cairo_show_layout(cr, layout);
        }
    }
    // The layout holds its own copy of the description, so freeing this one first is fine.
    pango_font_description_free(d);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    state.SetItemsProcessed(state.iterations() * kTextRuns);
}
BENCHMARK(BM_Text_Cairo)->Unit(benchmark::kMillisecond);

} // namespace
