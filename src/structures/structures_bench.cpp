// A 200-wall floor plan (a grid of rooms): its recalculation with all dimension lines
// beside a flat loop of the wall-pair end-to-wall distance tests the junction pass
// needs; one wall drag step (snapshot restored, wall moved, joined walls following,
// recalculation, dimension lines), to be read against a 16 ms frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "structures/structure.h"

namespace {

std::unique_ptr<scStructure> GridPlan()
{
    std::vector<kShape*> walls;
    constexpr int32_t cell = 3000;
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i)
            walls.push_back(new seWall(SPoint(i * cell, j * cell), SPoint((i + 1) * cell, j * cell)));
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            walls.push_back(new seWall(SPoint(i * cell, j * cell), SPoint(i * cell, (j + 1) * cell)));
    auto s = std::make_unique<scStructure>(walls);
    s->GetStyle().SetLineWeight(100);
    s->PropagateStyle();
    return s;
}

void BM_RecalcWithDimLines(benchmark::State& state)
{
    auto s = GridPlan();
    for (auto _ : state) {
        s->Recalc();
        s->BuildDimLines(nullptr, 12, false);
        benchmark::DoNotOptimize(s->DimLines.size());
    }
}
BENCHMARK(BM_RecalcWithDimLines)->Unit(benchmark::kMillisecond);

void BM_FlatWallPairDistances(benchmark::State& state)
{
    auto s = GridPlan();
    const std::vector<seWall*> walls = s->CollectWalls();
    for (auto _ : state) {
        int near = 0;
        for (const seWall* a : walls)
            for (const seWall* b : walls)
                if (a != b) {
                    near += b->planLine.DistanceTo(a->planLine.PtStart) < b->GetHalfWidth();
                    near += b->planLine.DistanceTo(a->planLine.PtStop) < b->GetHalfWidth();
                }
        benchmark::DoNotOptimize(near);
    }
}
BENCHMARK(BM_FlatWallPairDistances)->Unit(benchmark::kMillisecond);

void BM_WallDragStep(benchmark::State& state)
{
    auto s = GridPlan();
    seWall* wall = s->CollectWalls()[55];
    const std::unique_ptr<ShapeMemBlock> before = s->SaveBodyToMemory();
    const SPoint start = wall->planLine.GetMidPoint();
    int step = 0;
    for (auto _ : state) {
        s->LoadBodyFromMemory(before.get());
        const olLn old = wall->planLine;
        s->DragWallTo(*wall, 1, SPoint(start.x, start.y + 200 + (step++ % 50)), start, false);
        s->Network().FollowMovedLine(*wall, old);
        s->Recalc();
        s->BuildDimLines(nullptr, 12, false);
        benchmark::DoNotOptimize(s->DimLines.size());
    }
}
BENCHMARK(BM_WallDragStep)->Unit(benchmark::kMillisecond);

} // namespace
