// 100,000 styled shapes (solid, dashed, linear blend, text) drawn to an image through
// their style chains and kStyleSelector, against the same paths drawn with raw cairo.
// The allocs_per_shape counter counts C++ allocations of the whole drawing path once
// the caches are warm. Argument -1 mixes the four styles, 0..3 draws one of them; for
// the raw peer 3 is cairo's own text call and 4 one cached pango layout (the text
// engine the device context uses); the styled side draws 4 as 3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <cstdlib>
#include <new>

#include "shapes/drawing_context.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

namespace {
// Counts calls to the replaced operator new. Cairo and pango are C libraries that allocate without
// it, so their memory does not show up here. Relaxed order is enough because only the total
// matters.
std::atomic<uint64_t> g_allocs{0};
}

// The replaced global allocation functions pair malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t n)
{
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure, so a request for 0 bytes asks
    // for 1.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

constexpr int kStyled = 100000;
constexpr int kSide = 1000;

struct Scene {
    // Declared before dc, which is built over it, so the members are constructed in that order.
    CDC image;
    std::unique_ptr<SDC> dc;
    const DgmScale pixels{1, 1, 1.0, 1};
    kStyle solid, dashed, blend, text;
    // blendFill and label do not own anything: they point into the chains of blend and text and
    // stay valid only while those chains keep the elements.
    ksFill* blendFill = nullptr;
    ksText* label = nullptr;

    Scene()
    {
        image.CreateImageDC(kSide, kSide);
        dc = std::make_unique<SDC>(&image, &pixels, 1);
        dc->SetWorldWindow(RECT{0, 0, kSide, kSide}, SPoint());
        solid.SetLineColorRGB(RGB(0, 0, 0), 0);
        solid.SetFillColorRGB(RGB(200, 30, 30), 1, 0);
        dashed.SetLineColorRGB(RGB(0, 0, 200), 0);
        dashed.SetLineDash(6, 4);
        dashed.ClearFill();
        blend.SetLineColorRGB(COLORREF(-1), 0);
        // The setter puts a fill element in the chain, which FindFill needs. SetBlendStart then
        // drops this colour and sets the pattern, and SetSecondColor goes last because it picks
        // the key to store under from that pattern.
        blend.SetFillColorRGB(RGB(255, 0, 0), 5, 0);
        blendFill = DynamicDowncast<ksFill>(blend.FindFill());
        blendFill->SetBlendStart(viColor(RGB(255, 0, 0), 0), 5);
        blendFill->SetSecondColor(viColor(RGB(0, 0, 255), 0), 1);
        LOGFONTW lf;
        lf.lfHeight = 9;
        lf.SetFaceName(L"Liberation Sans");
        label = text.EnsureTextStyle(lf, 0, 0, viColor(0, 0), viColor(-1, 0), 0);
        label->SetText(L"Ab");
    }

    static WorldRect Box(int i)
    {
        // Lays the boxes out on a grid of 90 by 90 cells, 11 apart. For i = 91 the column and row
        // are both 1, so the box runs from 11 to 20 across and from -11 down to -20, as world y
        // grows upward. The last cell ends at 89 * 11 + 9 = 988, inside the 1000 pixel image, and
        // from i = 8100 on the cells repeat.
        const int x = (i % 90) * 11, y = ((i / 90) % 90) * 11;
        return WorldRect{x, -y, x + 9, -(y + 9)};
    }

    // kind -1 mixes the four styles; 0..3 draws one of them.
    void DrawStyled(int i, int kind)
    {
        const WorldRect r = Box(i);
        const SPoint pts[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        switch (kind < 0 ? (i & 3) : std::min(kind, 3)) {
        case 0: {
            kStyleSelector sel(*dc, solid);
            dc->DrawPolygon(pts, 4);
            break;
        }
        case 1: {
            kStyleSelector sel(*dc, dashed);
            dc->Polyline(pts, 4);
            break;
        }
        case 2: {
            // One blend style serves all the boxes, so its gradient rectangle is moved to the
            // current box before the selector is built and the fill drawn. Height is top minus
            // bottom, which gives 9.
            blendFill->GradientRect.centre = RectCenter(r);
            blendFill->GradientRect.width = r.right - r.left;
            blendFill->GradientRect.height = r.top - r.bottom;
            kStyleSelector sel(*dc, blend);
            dc->FillGradient();
            break;
        }
        default: {
            kStyleSelector sel(*dc, text);
            WorldRect box = r;
            label->Layout(*dc, box, 0);
            break;
        }
        }
    }
};

Scene& SharedScene()
{
    // Built on first use and never deleted, so both benchmarks share one image and no destructor
    // runs at exit.
    static Scene* s = new Scene;
    return *s;
}

void BM_StyledShapesSelector(benchmark::State& state)
{
    Scene& s = SharedScene();
    const int kind = int(state.range(0));
    // Eight rounds reach each style twice when kind is -1, since i & 3 runs through 0..3 two
    // times.
    for (int i = 0; i < 8; ++i)  // warm the pen, brush and font caches and the text layout
        s.DrawStyled(i, kind);
    uint64_t allocs = 0;
    for (auto _ : state) {
        // The counter is read just around the drawing loop, so allocations made by the benchmark
        // loop itself stay out of the sum.
        const uint64_t before = g_allocs.load(std::memory_order_relaxed);
        for (int i = 0; i < kStyled; ++i)
            s.DrawStyled(i, kind);
        allocs += g_allocs.load(std::memory_order_relaxed) - before;
    }
    state.SetItemsProcessed(state.iterations() * kStyled);
    state.counters["allocs_per_shape"] = double(allocs) / double(state.iterations() * kStyled);
}
BENCHMARK(BM_StyledShapesSelector)->Unit(benchmark::kMillisecond)->DenseRange(-1, 4);

void BM_StyledShapesRawCairo(benchmark::State& state)
{
    Scene& s = SharedScene();
    cairo_t* cr = s.image.GetCairo();
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const double dash[2] = {6, 4};
    const int kind = int(state.range(0));
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Liberation Sans 9px");
    pango_layout_set_font_description(layout, font);
    // The layout keeps its own copy of the description, so this one can be freed at once.
    pango_font_description_free(font);
    pango_layout_set_text(layout, "Ab", -1);
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = g_allocs.load(std::memory_order_relaxed);
        for (int i = 0; i < kStyled; ++i) {
            const WorldRect r = Scene::Box(i);
            // Flips world y into image y: a box with top -11 and bottom -20 gives y = 11 and h =
            // 9.
            const double x = r.left, y = -r.top, w = r.right - r.left, h = r.top - r.bottom;
            cairo_set_line_width(cr, 1);
            switch (kind < 0 ? (i & 3) : kind) {
            case 0:
                cairo_rectangle(cr, x, y, w, h);
                cairo_set_source_rgb(cr, 200 / 255.0, 30 / 255.0, 30 / 255.0);
                // The preserving fill keeps the rectangle as the current path for the stroke
                // below; a plain fill would clear it and leave nothing to outline.
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_stroke(cr);
                break;
            case 1:
                cairo_set_dash(cr, dash, 2, 0);
                cairo_rectangle(cr, x, y, w, h);
                cairo_set_source_rgb(cr, 0, 0, 200 / 255.0);
                cairo_stroke(cr);
                // Turns dashing off again, or the outlines of case 0 would come out dashed in a
                // mixed run.
                cairo_set_dash(cr, nullptr, 0, 0);
                break;
            case 2: {
                cairo_pattern_t* p = cairo_pattern_create_linear(x, y, x + w, y);
                cairo_pattern_add_color_stop_rgb(p, 0, 1, 0, 0);
                cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1);
                cairo_rectangle(cr, x, y, w, h);
                cairo_set_source(cr, p);
                cairo_fill(cr);
                // The context holds its own reference to the pattern, so this drops only the one
                // from the create call.
                cairo_pattern_destroy(p);
                break;
            }
            case 3:
                cairo_set_source_rgb(cr, 0, 0, 0);
                // cairo places text by its baseline, hence the box's bottom edge at y + 9; the
                // pango case below starts from the layout's top left corner and uses y.
                cairo_move_to(cr, x, y + 9);
                cairo_show_text(cr, "Ab");
                break;
            default:
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_move_to(cr, x, y);
                pango_layout_set_text(layout, "Ab", -1);
                pango_cairo_show_layout(cr, layout);
                break;
            }
        }
        allocs += g_allocs.load(std::memory_order_relaxed) - before;
    }
    g_object_unref(layout);
    state.SetItemsProcessed(state.iterations() * kStyled);
    state.counters["allocs_per_shape"] = double(allocs) / double(state.iterations() * kStyled);
}
BENCHMARK(BM_StyledShapesRawCairo)->Unit(benchmark::kMillisecond)->DenseRange(-1, 4);

} // namespace
