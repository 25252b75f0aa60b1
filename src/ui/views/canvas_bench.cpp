// The legacy editing window over a scene of 10,000 rectangles, its scene cache on: a
// 10 px scroll (the cached picture moved, the strip uncovered drawn) beside a full
// repaint, in time and in pixels drawn; and the full paint beside raw cairo stroking the
// same rectangles onto an image surface of the window's size. Compare the times of one
// run. Needs DISPLAY.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <cairo.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/utils.h>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "ui/base/bench_toolkit.h"
#include "ui/views/drawing_edit_wnd.h"

namespace {

constexpr int kSide = 100, kPitch = 1000, kWidth = 1200, kHeight = 800;

bool CanvasBenchToolkit() { return ui::bench::StartToolkit("bench_canvas"); }

// A frame whose editing window shows the scene fitted, painted once.
struct CanvasBenchWindow {
    std::unique_ptr<kDrawing> scene = std::make_unique<kDrawing>(L"Bench", DgmScale(2, 2, 10.0, 100));
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "canvas", wxPoint(0, 0), wxSize(kWidth, kHeight));
    ui::kDrawingEditWnd* edit = nullptr;
    bool ready = false;

    CanvasBenchWindow()
    {
        kLayer* layer = scene->AddLayer(L"Layer 1");
        for (int i = 0; i < kSide * kSide; ++i)
            layer->AddShape(new kCfWrap(new cfRect(SPoint(i % kSide * kPitch, i / kSide * kPitch), 800, 400, 0)),
                            false);
        edit = new ui::kDrawingEditWnd(frame, wxID_ANY);
        edit->SetSceneCache(true);
        frame->Show();
        edit->SetSize(0, 0, frame->GetClientSize().x, frame->GetClientSize().y);
        edit->AttachDrawing(nullptr, nullptr, scene.get(), nullptr);
        const uint64_t copied = edit->PixelsCopied();
        edit->Refresh();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (edit->PixelsCopied() == copied && std::chrono::steady_clock::now() < limit) {
            ui::bench::Pump();
            wxMilliSleep(1);
        }
        ready = edit->PixelsCopied() != copied;
    }
    ~CanvasBenchWindow()
    {
        edit->DetachDrawing();
        frame->Destroy();
        ui::bench::Pump();
    }
    // Runs the change, then pumps until the window has copied its picture again (a
    // change that paints at once needs no pump).
    template <class Change>
    void Paint(Change change)
    {
        const uint64_t copied = edit->PixelsCopied();
        change();
        for (int i = 0; i < 100000 && edit->PixelsCopied() == copied; ++i)
            ui::bench::Pump();
    }
};

// The window of a benchmark; null (the reason given to the run) without a display or
// a first paint.
std::unique_ptr<CanvasBenchWindow> CanvasBenchStart(benchmark::State& state)
{
    if (!CanvasBenchToolkit()) {
        state.SkipWithError("needs a display");
        return nullptr;
    }
    auto w = std::make_unique<CanvasBenchWindow>();
    if (!w->ready) {
        state.SkipWithError("the window did not paint");
        return nullptr;
    }
    return w;
}

// Each iteration one change painted; the pixels drawn per change as a counter.
template <class Change>
void CanvasBenchPaints(benchmark::State& state, Change change)
{
    auto w = CanvasBenchStart(state);
    if (!w)
        return;
    const uint64_t drawn = w->edit->PixelsDrawn();
    for (auto _ : state)
        w->Paint([&] { change(*w->edit); });
    state.counters["px_drawn"] = double(w->edit->PixelsDrawn() - drawn) / double(state.iterations());
}

void BM_CanvasScroll10px(benchmark::State& state)
{
    int step = 10;
    CanvasBenchPaints(state, [&](ui::kDrawingEditWnd& edit) {
        step = -step;
        edit.ScrollBy(step, 0);
    });
}
BENCHMARK(BM_CanvasScroll10px)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CanvasFullRepaint(benchmark::State& state)
{
    CanvasBenchPaints(state, [](ui::kDrawingEditWnd& edit) { edit.InvalidateRect(nullptr); });
}
BENCHMARK(BM_CanvasFullRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same rectangles, mapped as the window maps them, stroked by cairo
// straight onto an image surface of the window's size.
void BM_CairoSamePaths(benchmark::State& state)
{
    auto w = CanvasBenchStart(state);
    if (!w)
        return;
    SDC& dc = w->edit->GetSDC();
    const RECT c = w->edit->ClientRect();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, c.right - c.left, c.bottom - c.top);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        for (int i = 0; i < kSide * kSide; ++i) {
            const int x = i % kSide * kPitch, y = i / kSide * kPitch;
            const double l = dc.WorldToDeviceX(x - 400), r = dc.WorldToDeviceX(x + 400);
            const double t = dc.WorldToDeviceY(y + 200), b = dc.WorldToDeviceY(y - 200);
            cairo_rectangle(cr, l + 0.5, t + 0.5, r - l, b - t);
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoSamePaths)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
