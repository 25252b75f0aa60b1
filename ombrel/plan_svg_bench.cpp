// A floor plan of 2,000 walls with 4,000 doors and windows: the structure writers
// against the program's renderer drawing the same plan into an SVG device context.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "ombrel/conversion.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/svg_bench_util.h"
#include "platform/gdi/device_context.h"
#include "shapes/drawing_context.h"
#include "structures/structure.h"
#include "structures/wall.h"
#include "structures/wall_elements.h"

namespace {

// A grid of rooms: 1,000 horizontal and 1,000 vertical walls, a door and a window on each.
std::unique_ptr<kDrawing> PlanBenchDrawing()
{
    auto drawing = std::make_unique<kDrawing>(L"Plan", DgmScale(2, 2, 20.0, 100));
    kLayer* layer = drawing->AddLayer(L"Plans");
    std::vector<kShape*> walls;
    constexpr int32_t cell = 1500;
    // Each cell adds its edge along x and its edge along y, so neighbours share a wall instead of
    // doubling it: 25 * 40 cells give 1,000 walls of each direction, and the grid's far edges stay
    // open.
    for (int j = 0; j < 25; ++j)
        for (int i = 0; i < 40; ++i) {
            walls.push_back(new seWall(SPoint(i * cell, j * cell), SPoint((i + 1) * cell, j * cell)));
            walls.push_back(new seWall(SPoint(i * cell, j * cell), SPoint(i * cell, (j + 1) * cell)));
        }
    auto* structure = new scStructure(walls);
    structure->GetStyle().SetLineWeight(60);
    structure->PropagateStyle();
    // The ids and plan lines are copied out first, because the loop that adds the doors and
    // windows appends to the same list that is walked here.
    std::vector<std::pair<int32_t, olLn>> lines;
    for (kShape* s : structure->Walls.Shapes())
        if (auto* w = dynamic_cast<seWall*>(s))
            lines.emplace_back(w->GetId(), w->planLine);
    for (const auto& [id, line] : lines) {
        // On a wall 1500 long the door is asked for at 450, spanning 300 to 600, and the window at
        // 1050, spanning 850 to 1250, so their gaps do not overlap.
        auto* door = new seDoor(uint32_t(id), line, 0.3, 300);
        door->style = 1;
        door->angle1 = 90;
        door->thickness = 17;
        structure->Walls.AddTail(door);
        structure->Walls.AddTail(new seWin(uint32_t(id), line, 0.7, 400));
    }
    layer->GetShapes().AddTail(structure);
    return drawing;
}

} // namespace

static void BM_PlanSvgWriters(benchmark::State& state)
{
    // Start-up and the building of the plan stay outside the timed loop; the document made inside
    // it is part of the measured time.
    OmbrelGlobals::EnsureStarted();
    auto drawing = PlanBenchDrawing();
    for (auto _ : state) {
        CMerrowindDoc doc;
        benchmark::DoNotOptimize(OmbrelConversion::ConvertDrawing(*drawing, doc, OmbrelConversion::DiagramOptions(false), false));
    }
}
// The count is fixed at one, so the figure is a single pass.
BENCHMARK(BM_PlanSvgWriters)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_PlanProgramRendererToSvgDC(benchmark::State& state)
{
    auto drawing = PlanBenchDrawing();
    OmbrelBench::RenderToSvgDC(state, "plan_svg_bench", *drawing);
}
BENCHMARK(BM_PlanProgramRendererToSvgDC)->Unit(benchmark::kMillisecond)->Iterations(1);
