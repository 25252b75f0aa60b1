// A 6000 x 4000 photograph drawn at fit zoom into a 1200 x 800 window, then scrolled
// 100 steps of 24 pixels at 400 %, against stretching the cached processed pixels of
// the whole picture onto the same places in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "capture/image/is_image.h"
#include "figures/closed_figures.h"
#include "lines/image.h"
#include "shapes/drawing_context.h"

namespace {

constexpr int kW = 6000, kH = 4000, kViewW = 1200, kViewH = 800, kSteps = 100, kStep = 24;

std::vector<uint8_t> Photo()
{
    static const std::vector<uint8_t> bytes = [] {
        CISImageEx img;
        img.Allocate(kW, kH, 24);
        for (uint32_t y = 0; y < kH; ++y) {
            uint8_t* row = img.Row(y);
            for (uint32_t x = 0; x < kW; ++x) {
                row[3 * x] = uint8_t(x * 255 / kW);
                row[3 * x + 1] = uint8_t(y * 255 / kH);
                row[3 * x + 2] = uint8_t((x ^ y) & 0xFF);
            }
        }
        ISDest dest;
        img.WriteToDest(dest, 1);
        return dest.Bytes();
    }();
    return bytes;
}

struct Window {
    CDC image;
    DgmScale scale{1, 1, 1.0, 1};
    std::unique_ptr<SDC> dc;
    Window()
    {
        image.CreateImageDC(kViewW, kViewH);
        dc = std::make_unique<SDC>(&image, &scale, 0);
        dc->m_interactive = 1;
    }
    // One world unit a pixel at fit zoom (the picture's figure is the window), four
    // pixels a unit at 400 %.
    void Zoom(double z)
    {
        dc->SetZoom(z);
        dc->SetWorldWindow(RECT{0, 0, kViewW, kViewH}, SPoint());
        dc->SetWindowExt(int(kViewW / z), int(kViewH / z));
        dc->CacheMapping();
    }
};

// The figure covers the window at fit zoom: world (0, 0) .. (1200, -800).
const WorldRect kFitRect{0, 0, kViewW, -kViewH};

void ImageFitThenScroll(benchmark::State& state)
{
    Window w;
    kImage img(Photo(), kFitRect);
    img.FormatCode = 1;
    std::wstring error;
    img.EnsureDecoded(error);
    for (auto _ : state) {
        img.EmptyCache();
        w.Zoom(1.0);
        img.Draw(*w.dc);
        w.Zoom(4.0);
        for (int i = 0; i < kSteps; ++i) {
            w.dc->ScrollBy(nullptr, -kStep, i % 2 ? -kStep / 2 : 0);
            img.Draw(*w.dc);
        }
    }
    state.counters["cache_state"] = img.CacheState();
}
BENCHMARK(ImageFitThenScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peer: the processed whole picture kept once, stretched onto the figure at every
// step (what drawing without the part cache costs).
void StretchCachedPixels(benchmark::State& state)
{
    Window w;
    kImage img(Photo(), kFitRect);
    img.FormatCode = 1;
    std::wstring error;
    img.EnsureDecoded(error);
    CISImageEx cached;
    img.MakeProcessed(cached);
    const RECT target{kFitRect.left, kFitRect.top, kFitRect.right, kFitRect.bottom};
    for (auto _ : state) {
        w.Zoom(1.0);
        cached.StretchDraw(w.dc.get(), target);
        w.Zoom(4.0);
        for (int i = 0; i < kSteps; ++i) {
            w.dc->ScrollBy(nullptr, -kStep, i % 2 ? -kStep / 2 : 0);
            cached.StretchDraw(w.dc.get(), target);
        }
    }
}
BENCHMARK(StretchCachedPixels)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
