// A case of 200 scenes of 1,000 shapes: loading and saving it untouched costs about
// what copying its bytes costs (the packed layers are copied, not inflated), measured
// against a plain memory copy of the same bytes; first use of one scene inflates that
// scene only.
#include <benchmark/benchmark.h>

#include <cstring>

#include <cairo.h>

#include "drawing/workbook.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/style_selector.h"

namespace {

// Times loading, saving, unpacking and repainting of drawings, with plain peers beside them as a
// yardstick. The storage runs share one serialized case, built once and kept in a function-local
// static, and pass it through Serialize, whose direction follows from how the archive was
// constructed. The repaint runs share a scene laid out purely from the shape index, so the raw
// cairo peer can recompute the same rectangles and colours without a drawing. Shared setup stands
// ahead of the timed loops, and what is inside the loop over state is measured.
const std::vector<uint8_t>& CaseBytes()
{
    // The lambda runs on the first call only, and later callers get the same vector. Benchmarks
    // fetch it before their loop, so building 200 x 1,000 shapes stays out of the timings.
    static const std::vector<uint8_t> bytes = [] {
        kWrkBk wb;
        for (int s = 0; s < 200; ++s) {
            auto* d = new kDrawing(L"Scene " + std::to_wstring(s), DgmScale(2, 2, 20.0, 100));
            d->SetProperty(82, L"3");
            kLayer* layer = d->AddLayer(L"Symbols");
            for (int i = 0; i < 1000; ++i) {
                auto* shape = new kShape();
                shape->SetProperty(17, L"Item " + std::to_wstring(i));
                // Property 17 differs from shape to shape while this one repeats through a scene,
                // so the layers hold both varying and repeating text.
                shape->SetProperty(18, L"Scene " + std::to_wstring(s));
                layer->AddShape(shape, false);
            }
            wb.Scenes().AddTail(d);
        }
        CArchive ar;
        wb.Serialize(ar);
        return ar.TakeStoredBytes();
    }();
    return bytes;
}

void BM_LoadSaveUntouched(benchmark::State& state)
{
    const auto& bytes = CaseBytes();
    for (auto _ : state) {
        // The workbook is local to the iteration, so its construction and destruction are timed
        // along with the load and save.
        kWrkBk wb;
        // A span does not own its bytes. The static vector behind it outlives the archive.
        CArchive in{std::span<const uint8_t>(bytes)};
        wb.Serialize(in);
        CArchive out;
        wb.Serialize(out);
        std::vector<uint8_t> saved = out.TakeStoredBytes();
        if (saved.size() != bytes.size())
            state.SkipWithError("untouched save changed the size");
        benchmark::DoNotOptimize(saved.data());
    }
    // Counts the case once per iteration although it is both read and written. The memcpy peer
    // counts the same way, so the two throughput figures can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_LoadSaveUntouched)->Unit(benchmark::kMillisecond);

// The peer: the same bytes copied in and out once each.
void BM_MemcpyPeer(benchmark::State& state)
{
    const auto& bytes = CaseBytes();
    for (auto _ : state) {
        // The buffers are allocated and zero-filled inside the timed loop, so that cost is part of
        // the peer's figure too.
        std::vector<uint8_t> in(bytes.size());
        std::memcpy(in.data(), bytes.data(), bytes.size());
        std::vector<uint8_t> out(in.size());
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MemcpyPeer)->Unit(benchmark::kMillisecond);

// Load the case and use one scene: only that scene inflates.
void BM_LoadAndUseOneScene(benchmark::State& state)
{
    const auto& bytes = CaseBytes();
    for (auto _ : state) {
        kWrkBk wb;
        CArchive in{std::span<const uint8_t>(bytes)};
        wb.Serialize(in);
        kDrawing* d = wb.GetSceneAt(100);
        // Reaching for the layer's shapes is what unpacks the scene, so this must come before the
        // count of packed scenes below.
        benchmark::DoNotOptimize(d->FindLayer(L"Symbols")->GetShapes().GetCount());
        int packed = 0;
        for (kDrawing* s : wb.GetScenes())
            packed += s->IsPacked();
        // 200 scenes less the one just used leaves 199. The number has to follow the scene count
        // in CaseBytes.
        if (packed != 199)
            state.SkipWithError("more than one scene inflated");
    }
}
BENCHMARK(BM_LoadAndUseOneScene)->Unit(benchmark::kMillisecond);

// For scale: the load that inflates every scene.
void BM_LoadAndUseAllScenes(benchmark::State& state)
{
    const auto& bytes = CaseBytes();
    for (auto _ : state) {
        kWrkBk wb;
        CArchive in{std::span<const uint8_t>(bytes)};
        wb.Serialize(in);
        // Unpacks explicitly rather than through a layer lookup, so the time over the one-scene
        // run is mainly that of the other 199 scenes.
        for (kDrawing* s : wb.GetScenes())
            s->UnpackLayers();
    }
}
BENCHMARK(BM_LoadAndUseAllScenes)->Unit(benchmark::kMillisecond);

// ---- repaint ----
// A filled, outlined four-corner shape that selects its own style, as drawn kinds do.
class BenchQuad : public kShape {
public:
    BenchQuad(int32_t l, int32_t t, int32_t r, int32_t b) : rect{l, t, r, b} {}
    WorldRect rect;
    WorldRect GetBounds() const override { return rect; }
    WorldRect GetExtent(SDC&, bool) const override { return rect; }
    // Moves opposite edges by the same amount, so the size is kept and a later move by the negated
    // distance restores the rectangle exactly.
    void Offset(int32_t dx, int32_t dy) override
    {
        rect.left += dx, rect.right += dx, rect.top += dy, rect.bottom += dy;
    }
    void Draw(SDC& dc) override
    {
        // A named local, so the selector stays alive until DrawPolygon has returned. An unnamed
        // temporary would be destroyed at the end of this statement.
        kStyleSelector sel(dc, GetStyle());
        // The corners run round the perimeter. Swapping two neighbours would make the outline
        // cross itself.
        const SPoint p[4] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom},
                             {rect.left, rect.bottom}};
        dc.DrawPolygon(p, 4);
    }
};

constexpr int kSide = 1000;          // image pixels
constexpr int32_t kWorld = 100000;   // world units across the scene
constexpr int kShapes = 10000;

// The multiplication is unsigned and wraps at 32 bits, then the low 24 bits are kept. For i = 1
// the product is 0x9E3779B1 and the colour 0x3779B1.
COLORREF ColourOf(int i) { return COLORREF((i * 2654435761u) & 0xFFFFFF); }

// Spreads the shapes repeatably, with y growing upwards so top is above bottom. For i = 1, x is
// 7919 and y is 104729 % 98500 = 6229, giving left 7919, top 7329, right 8979, bottom 6229. Widths
// reach 1360 and heights 1400, below the 1500 held back, so no shape leaves the world. The int
// product for y overflows from i = 20,506, which bounds how far kShapes can grow.
WorldRect RectOf(int i)
{
    const int32_t x = (i * 7919) % (kWorld - 1500), y = (i * 104729) % (kWorld - 1500);
    return WorldRect{x, y + 1000 + (i % 5) * 100, x + 1000 + (i % 7) * 60, y};
}

std::unique_ptr<kDrawing> RepaintScene()
{
    auto d = std::make_unique<kDrawing>(L"Repaint", DgmScale(2, 2, 20.0, 100));
    kLayer* l = d->AddLayer(L"Symbols");
    for (int i = 0; i < kShapes; ++i) {
        const WorldRect r = RectOf(i);
        auto* q = new BenchQuad(r.left, r.top, r.right, r.bottom);
        l->AddShape(q, false);
        q->GetStyle().SetFillColorRGB(ColourOf(i), 1, 0);
        q->GetStyle().SetLineColorRGB(0, 0);
    }
    return d;
}

// Full repaint of 10,000 shapes through the drawing, its layer and the device context.
void BM_RepaintScene(benchmark::State& state)
{
    auto d = RepaintScene();
    CDC img;
    img.CreateImageDC(kSide, kSide);
    // The context is given the addresses of the image and of the drawing's scale, so both are
    // declared ahead of it and outlive it.
    SDC dc(&img, &d->GetScale(), 1);
    // The world rectangle has its top at kWorld and its bottom at 0, which turns y over against
    // the device. One pixel covers 100 world units.
    dc.FitWorldToDevice(RECT{0, 0, kSide, kSide}, WorldRect{0, kWorld, kWorld, 0}, 0);
    for (auto _ : state) {
        img.FillSolidRect(RECT{0, 0, kSide, kSide}, 0xFFFFFF);
        d->DrawLayers(dc, 2);
    }
    state.counters["shapes"] = kShapes;
}
BENCHMARK(BM_RepaintScene)->Unit(benchmark::kMillisecond);

// The peer: the same rectangles filled and outlined by raw cairo on the same surface.
void BM_RepaintRawCairo(benchmark::State& state)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
    cairo_t* cr = cairo_create(s);
    const double k = double(kSide) / kWorld;
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_line_width(cr, 1.0);
        for (int i = 0; i < kShapes; ++i) {
            const WorldRect r = RectOf(i);
            // Rounds to a whole pixel and adds a half, so a one-pixel line lies on pixel centres
            // instead of being smeared over two columns. For i = 1 the left edge 7919 gives 79.19,
            // then 79.5.
            const double x0 = std::round(r.left * k) + 0.5, x1 = std::round(r.right * k) + 0.5;
            // Subtracting from kWorld turns y over, since cairo's y grows downwards. For i = 1 the
            // top 7329 gives 926.71, then 927.5.
            const double y0 = std::round((kWorld - r.top) * k) + 0.5, y1 = std::round((kWorld - r.bottom) * k) + 0.5;
            cairo_move_to(cr, x0, y0);
            cairo_line_to(cr, x1, y0);
            cairo_line_to(cr, x1, y1);
            cairo_line_to(cr, x0, y1);
            cairo_close_path(cr);
            const COLORREF c = ColourOf(i);
            // The low byte is red, then green, then blue, each brought from 0..255 to cairo's
            // 0..1.
            cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
            // Keeps the path for the outline. The stroke below then clears it, so the next shape
            // starts with an empty path.
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
        }
        cairo_surface_flush(s);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    state.counters["shapes"] = kShapes;
}
BENCHMARK(BM_RepaintRawCairo)->Unit(benchmark::kMillisecond);

// A drag of one shape repaints only the rectangle it left and the one it entered
// (each grown by the 28-pixel invalidation margin), not the whole scene.
void BM_DragRepaintDamaged(benchmark::State& state)
{
    auto d = RepaintScene();
    kLayer* l = d->FindLayer(L"Symbols");
    // The last shape added, index 9999. It starts with its right edge at 87,761, so a step of 2000
    // keeps it inside the world.
    kShape* moved = l->GetShapes().Shapes().back();
    CDC img;
    img.CreateImageDC(kSide, kSide);
    SDC dc(&img, &d->GetScale(), 1);
    dc.FitWorldToDevice(RECT{0, 0, kSide, kSide}, WorldRect{0, kWorld, kWorld, 0}, 0);
    int64_t touched = 0;
    int step = 0;
    for (auto _ : state) {
        const WorldRect before = moved->GetBounds();
        // Alternates right and left, so the shape is back at its start after every second
        // iteration and never drifts, however many iterations run.
        const int32_t dx = (step++ % 2) ? -2000 : 2000;
        moved->Offset(dx, 0);
        const WorldRect after = moved->GetBounds();
        // Reset per iteration, so the counters report one drag step and not a sum that grows with
        // the iteration count.
        touched = 0;
        for (const WorldRect& r : {before, after}) {
            // The margin is added in pixels, after conversion. This shape is about 12 by 14
            // pixels, so a damaged rectangle is about 68 by 70.
            RECT dev{dc.WorldToDeviceX(r.left) - 28, dc.WorldToDeviceY(r.top) - 28, dc.WorldToDeviceX(r.right) + 28,
                     dc.WorldToDeviceY(r.bottom) + 28};
            const WorldRect clip{dc.DeviceToWorldX(dev.left), dc.DeviceToWorldY(dev.top), dc.DeviceToWorldX(dev.right),
                                 dc.DeviceToWorldY(dev.bottom)};
            CRgn rgn;
            rgn.CreateRectRgn(dev.left, dev.top, dev.right, dev.bottom);
            dc.SelectClipRgn(&rgn);
            img.FillSolidRect(RECT{clip.left, clip.top, clip.right, clip.bottom}, 0xFFFFFF);
            d->DrawIfVisible(dc, clip);
            // Lifts the clip before the region goes out of scope and before the next rectangle is
            // handled.
            dc.SelectClipRgn(nullptr);
            // The step is only 20 pixels, so the two rectangles overlap and the shared part is
            // counted twice. Two of about 4,760 pixels make about 9,520, a share near 0.0095 of
            // the full image.
            touched += int64_t(dev.right - dev.left) * (dev.bottom - dev.top);
        }
    }
    state.counters["pixels_touched"] = double(touched);
    state.counters["full_scene_pixels"] = double(kSide) * kSide;
    state.counters["touched_share"] = double(touched) / (double(kSide) * kSide);
}
BENCHMARK(BM_DragRepaintDamaged)->Unit(benchmark::kMillisecond);

}  // namespace
