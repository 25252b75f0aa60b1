// Rows of a form layout of 1,000 tagged rows beside a flat loop over the same tag and
// line pairs; the recalculation of a 500-wire circuit beside a flat loop of the same
// end-to-wire distance tests.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "structures/circuit.h"
#include "structures/form_layout.h"

namespace {

constexpr int kBenchRows = 1000;
constexpr int32_t kBenchRowHeight = 100;

// Builds two vertical lines of height 100000, 1001 horizontal ones at every 100 units and one tag
// per row on the left vertical. The horizontals are added from the bottom up, an order
// BM_FlatTagLinePairs depends on.
std::unique_ptr<kFormLayout> TallLayout()
{
    auto l = std::make_unique<kFormLayout>();
    const int32_t top = kBenchRows * kBenchRowHeight;
    const olLn left(SPoint(0, 0), SPoint(0, top));
    // The id given by the network ties the tags below to this line.
    const int32_t leftId = l->Network.AddTail(new flLine(left.PtStart, left.PtStop));
    l->Network.AddTail(new flLine(SPoint(8000, 0), SPoint(8000, top)));
    for (int i = 0; i <= kBenchRows; ++i)
        l->Network.AddTail(new flLine(SPoint(0, i * kBenchRowHeight), SPoint(8000, i * kBenchRowHeight)));
    // 50.0 puts each tag at mid-row and makes the division floating: row 0 gives 0.0005 and row
    // 999 gives 0.9995. A size of 20 fits well inside the row height of 100.
    for (int i = 0; i < kBenchRows; ++i)
        l->Network.AddTail(new flElement(uint32_t(leftId), left, (i * kBenchRowHeight + 50.0) / top, 20));
    l->Recalc();
    return l;
}

void BM_FormLayoutBuildRows(benchmark::State& state)
{
    auto l = TallLayout();
    for (auto _ : state) {
        std::vector<fiFormRow*> rows;
        l->BuildRows(rows);
        benchmark::DoNotOptimize(rows.size());
        // BuildRows leaves the rows to the caller, so they are deleted on each pass, and that time
        // is part of the measurement.
        for (fiFormRow* r : rows)
            delete r;
    }
}
BENCHMARK(BM_FormLayoutBuildRows)->Unit(benchmark::kMillisecond);

void BM_FlatTagLinePairs(benchmark::State& state)
{
    auto l = TallLayout();
    const std::vector<flLine*> lines = l->CollectLines();
    const std::vector<flElement*> tags = l->CollectTags();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const flElement* t : tags) {
            const SPoint T = t->GetSegment().GetMidPoint();
            int32_t below = 0, above = 0;
            // With the lines in ascending y, the last one under the tag is the nearest below and
            // the first one over it is the nearest above. Zero can mean "not found yet" for above
            // because a line over a tag has y above 0. Row 0 gives 0 and 100.
            for (const flLine* x : lines) {
                const int32_t y = x->planLine.PtStart.y;
                if (x->IsHorizontal() && y < T.y)
                    below = y;
                else if (x->IsHorizontal() && y > T.y && !above)
                    above = y;
            }
            sum += above - below;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FlatTagLinePairs)->Unit(benchmark::kMillisecond);

std::unique_ptr<kCircuit> GridCircuit()
{
    // 250 horizontal wires in 10 rows of 25, then 250 vertical ones in 25 columns of 10. Wire 26
    // of the first set runs from (1000, 1000) to (2000, 1000).
    std::vector<kShape*> wires;
    constexpr int32_t cell = 1000;
    for (int i = 0; i < 250; ++i)
        wires.push_back(new ceWire(SPoint((i % 25) * cell, (i / 25) * cell), SPoint((i % 25 + 1) * cell, (i / 25) * cell)));
    for (int i = 0; i < 250; ++i)
        wires.push_back(new ceWire(SPoint((i / 10) * cell, (i % 10) * cell), SPoint((i / 10) * cell, (i % 10 + 1) * cell)));
    auto c = std::make_unique<kCircuit>(wires);
    // The weight is set before PropagateStyle, which hands the style on.
    c->GetStyle().SetLineWeight(40);
    c->PropagateStyle();
    return c;
}

void BM_CircuitRecalc(benchmark::State& state)
{
    auto c = GridCircuit();
    for (auto _ : state) {
        c->Recalc();
        benchmark::DoNotOptimize(c->WorldLines.size());
    }
}
BENCHMARK(BM_CircuitRecalc)->Unit(benchmark::kMillisecond);

void BM_FlatWireEndDistances(benchmark::State& state)
{
    auto c = GridCircuit();
    const std::vector<ceWire*> wires = c->CollectWires();
    for (auto _ : state) {
        // Ordered pairs of 500 wires without self-pairs make 249,500, with two end tests each.
        // Each true comparison adds 1, and DoNotOptimize keeps the count from being dropped.
        int near = 0;
        for (const ceWire* a : wires)
            for (const ceWire* b : wires)
                if (a != b) {
                    near += b->planLine.DistanceTo(a->planLine.PtStart) < b->GetHalfWidth();
                    near += b->planLine.DistanceTo(a->planLine.PtStop) < b->GetHalfWidth();
                }
        benchmark::DoNotOptimize(near);
    }
}
BENCHMARK(BM_FlatWireEndDistances)->Unit(benchmark::kMillisecond);

} // namespace
