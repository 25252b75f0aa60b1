// One joint-drag step of a 60-part articulated symbol (a replay of its pose and the
// live turn of the dragged subtree) against copying its parts and transforming them
// once by the placement, in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "lines/artic.h"
#include "shapes/shape_manager.h"

namespace {

constexpr int kParts = 60;

// A body with a chain of 59 segments, every second one turned by a pose event.
std::unique_ptr<kArtic> MakeFigure()
{
    auto a = std::make_unique<kArtic>();
    for (int i = 0; i < kParts; ++i)
        a->parts.AddTail(new kCfWrap(new cfRect(SPoint(i * 100 + 50, 0), 100, 20, 0.0)));
    a->primaryPartId = 1;
    for (int i = 1; i < kParts; ++i)
        a->joints.push_back(std::make_unique<kArticConn>(i, i + 1, SPoint(i * 100, 0)));
    a->joints.push_back(std::make_unique<kArticConn>(kParts, 0, SPoint(kParts * 100, 0)));
    for (int i = 2; i <= kParts; i += 2)
        a->poseEvents.push_back(std::make_unique<kArticEvCR>(i, 0.05));
    a->IndexJoints();
    Matrix m(3, 3);
    m.MakeRotationAbout(0.3, SPoint(0, 0));
    a->Transform(m);
    a->ComputeModelBounds();
    a->RebuildPose();
    return a;
}

void BM_ArticJointDragStep(benchmark::State& state)
{
    auto a = MakeFigure();
    a->BeginJointDrag(size_t(kParts / 2), a->joints[kParts / 2]->posedPivot);
    int step = 0;
    for (auto _ : state) {
        const SPoint p(3000 + (step % 50) * 10, 1500 + (step % 30) * 10);
        a->DragTo(p);
        benchmark::DoNotOptimize(a->posedParts.GetCount());
        ++step;
    }
}
BENCHMARK(BM_ArticJointDragStep)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_CopyAndTransformParts(benchmark::State& state)
{
    auto a = MakeFigure();
    kShapeManager copy;
    for (auto _ : state) {
        copy = a->parts;
        for (kShape* s : copy.Shapes())
            s->Transform(a->placement);
        benchmark::DoNotOptimize(copy.GetCount());
    }
}
BENCHMARK(BM_CopyAndTransformParts)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace
