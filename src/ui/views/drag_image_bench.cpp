// Drag-over moves of a dragged crosswalk over a 1200 x 800 window picture: the picture
// rendered once and moved by inverting copies (erase, move, draw), beside rendering it
// with cairo again on every move. Compare the two per-move times of one run.
#include <benchmark/benchmark.h>

#include <memory>

#include "figures/cf_wrap.h"
#include "figures/crosswalk.h"
#include "shapes/drawing_context.h"
#include "ui/views/drag_image.h"

namespace {

constexpr int kDragMoves = 1000;

// Back and forth across the window: 40 moves one way, 40 the other.
int DragBenchStep(int i) { return (i / 40) % 2 ? -160 : 160; }

struct DragBenchWindow {
    CDC screen;
    DgmScale scale{2, 2, 10.0, 100};
    std::unique_ptr<SDC> dc;
    std::unique_ptr<kShape> walk;
    DragBenchWindow()
    {
        screen.CreateImageDC(1200, 800);
        screen.PatBlt(0, 0, 1200, 800, WHITENESS);
        dc = std::make_unique<SDC>(&screen, &scale, 1);
        dc->SetWorldWindow(RECT{0, 0, 1200, 800}, SPoint(12000, 8000));
        auto* wrap = new kCfWrap(new cfCrossWalk(olLn(SPoint(-1200, 0), SPoint(1200, 0)), 600));
        wrap->GetStyle().SetLineWeight(80);
        walk.reset(wrap);
        walk->MoveCenterTo(SPoint(4000, 8000));
    }
};

void BM_DragOverImageRenderedOnce(benchmark::State& state)
{
    DragBenchWindow w;
    for (auto _ : state) {
        ui::kDragImage image;
        image.Render(*w.walk, *w.dc);
        image.Blit(*w.dc);
        for (int i = 0; i < kDragMoves; ++i) {
            image.Blit(*w.dc);
            image.MoveBy(DragBenchStep(i), 4 * (i % 3 - 1));
            image.Blit(*w.dc);
        }
        image.Blit(*w.dc);
        benchmark::DoNotOptimize(image.RenderCount());
    }
    state.SetItemsProcessed(state.iterations() * kDragMoves);
}
BENCHMARK(BM_DragOverImageRenderedOnce)->Unit(benchmark::kMillisecond);

void BM_DragOverRenderedEveryMove(benchmark::State& state)
{
    DragBenchWindow w;
    for (auto _ : state) {
        ui::kDragImage image;
        SPoint at(4000, 8000);
        image.Render(*w.walk, *w.dc);
        image.Blit(*w.dc);
        for (int i = 0; i < kDragMoves; ++i) {
            image.Blit(*w.dc);
            at = SPoint(at.x + DragBenchStep(i), at.y + 4 * (i % 3 - 1));
            w.walk->MoveCenterTo(at);
            image.Render(*w.walk, *w.dc);
            image.Blit(*w.dc);
        }
        image.Blit(*w.dc);
        benchmark::DoNotOptimize(image.RenderCount());
    }
    state.SetItemsProcessed(state.iterations() * kDragMoves);
}
BENCHMARK(BM_DragOverRenderedEveryMove)->Unit(benchmark::kMillisecond);

} // namespace
