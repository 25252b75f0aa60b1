// Hit-testing, bounds and archiving over a collection of 100,000 shapes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "platform/archive/archive.h"
#include "shapes/shape_coll.h"

namespace {

// A shape with only a rectangle, so the timings mostly show the cost of the base class and the
// collection.
class BenchBox : public kShape {
    DECLARE_SERIAL(BenchBox)
public:
    WorldRect box;
    WorldRect GetBounds() const override { return box; }
    double DistanceTo(const SPoint& p) const override
    {
        // The gap on an axis is 0 while the point lies within the box's span, so a point inside
        // gives distance 0.
        double dx = std::max({double(box.left) - p.x, 0.0, double(p.x) - box.right});
        double dy = std::max({double(box.bottom) - p.y, 0.0, double(p.y) - box.top});
        return std::sqrt(dx * dx + dy * dy);
    }
    void Serialize(CArchive& ar) override
    {
        // The base part comes first on both paths, and the four edges follow in one fixed order.
        kShape::Serialize(ar);
        if (ar.IsStoring())
            ar << box.left << box.top << box.right << box.bottom;
        else
            ar >> box.left >> box.top >> box.right >> box.bottom;
    }
};
// Lets the archive create boxes by class when a collection is loaded, which the load benchmark
// depends on.
IMPLEMENT_SERIAL(BenchBox, kShape, 1)

constexpr int kShapes = 100000;

void Fill(kShapeColl& c)
{
    for (int i = 0; i < kShapes; ++i) {
        auto* s = new BenchBox;
        // Lays the boxes out in 400 columns and 250 rows, 100 units apart and 50 wide, so they
        // never touch. Box 401 has its lower left corner at (100, 100).
        int x = (i % 400) * 100, y = (i / 400) * 100;
        s->box = {x, y + 50, x + 50, y};
        s->SetProperty(17, L"Shape");
        s->GetStyle().SetLineWeight(4);
        c.AddTail(s);
    }
}

kNdxOrdShapeColl& Shared()
{
    // Built on first use and then shared. The benchmarks call this before their timed loops, so
    // filling the collection isn't measured, and it is kept until the process ends. None of them
    // may change it, or the later results would no longer be comparable.
    static kNdxOrdShapeColl* c = [] {
        auto* coll = new kNdxOrdShapeColl;
        Fill(*coll);
        return coll;
    }();
    return *c;
}

void BM_HitTestAnyMiss(benchmark::State& state)
{
    kNdxOrdShapeColl& c = Shared();
    // The point is more than 1000 units from the nearest box, so no early hit can end the search.
    for (auto _ : state)
        benchmark::DoNotOptimize(c.HitTestAny(SPoint(-1000, -1000), 3));
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_HitTestAnyMiss)->Unit(benchmark::kMillisecond);

void BM_MinDistance(benchmark::State& state)
{
    kNdxOrdShapeColl& c = Shared();
    // The point is the centre of the box in column 200 and row 125, so the smallest distance is 0.
    for (auto _ : state)
        benchmark::DoNotOptimize(c.MinDistance(SPoint(20025, 12525)));
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_MinDistance)->Unit(benchmark::kMillisecond);

void BM_GetBounds(benchmark::State& state)
{
    kNdxOrdShapeColl& c = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.GetBounds());
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_GetBounds)->Unit(benchmark::kMillisecond);

void BM_IntersectsRectQuery(benchmark::State& state)
{
    kNdxOrdShapeColl& c = Shared();
    // The view covers columns and rows 100 to 200. Boxes that only touch its edge count too, which
    // gives 101 x 101 = 10201 hits out of 100,000.
    WorldRect view{10000, 20000, 20000, 10000};
    for (auto _ : state) {
        int n = 0;
        for (const kShape* s : c.Shapes())
            n += s->Qry_IntersectsRect(view);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_IntersectsRectQuery)->Unit(benchmark::kMillisecond);

void BM_LookupIndexed(benchmark::State& state)
{
    kNdxOrdShapeColl& c = Shared();
    int32_t id = 1;
    for (auto _ : state) {
        kShape* s = nullptr;
        benchmark::DoNotOptimize(c.Lookup(id, s));
        // Steps through the ids 1 to 100,000 and then starts again at 1, since 100000 % 100000 + 1
        // is 1.
        id = id % kShapes + 1;
    }
}
BENCHMARK(BM_LookupIndexed);

void BM_ArchiveStore(benchmark::State& state)
{
    kNdxOrdShapeColl& c = Shared();
    size_t bytes = 0;
    for (auto _ : state) {
        // A new archive for each round means that the growth of its buffer is part of the measured
        // time.
        CArchive ar;
        c.Serialize(ar);
        bytes = ar.GetStoredBytes().size();
        benchmark::DoNotOptimize(bytes);
    }
    // The size is taken from the last round. The collection doesn't change, so it holds for the
    // others as well.
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ArchiveStore)->Unit(benchmark::kMillisecond);

void BM_ArchiveLoad(benchmark::State& state)
{
    CArchive out;
    // The input is stored once, outside the timed loop, so only loading is measured.
    Shared().Serialize(out);
    std::vector<uint8_t> bytes = out.TakeStoredBytes();
    for (auto _ : state) {
        // The collection is created and destroyed inside the loop, so the time includes both and
        // each load starts from an empty one.
        kNdxOrdShapeColl c;
        CArchive in{std::span<const uint8_t>(bytes)};
        c.Serialize(in);
        benchmark::DoNotOptimize(c.GetCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ArchiveLoad)->Unit(benchmark::kMillisecond);

} // namespace
