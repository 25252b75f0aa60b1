// Storing and loading one million small objects, against a plain memory copy of
// the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/archive/archive.h"
#include "platform/archive/collections.h"

namespace {

class BPoint : public CObject {
    DECLARE_SERIAL(BPoint)
public:
    int32_t x = 0;
    int32_t y = 0;
    double weight = 0;
    void Serialize(CArchive& ar) override
    {
        SerializeByte(ar, 1);
        if (ar.IsStoring())
            ar << x << y << weight;
        else
            ar >> x >> y >> weight;
    }
};
IMPLEMENT_SERIAL(BPoint, CObject, 1)

constexpr int kObjects = 1000000;

OwnedObArray<BPoint> MakePoints()
{
    OwnedObArray<BPoint> points;
    points.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        auto p = std::make_unique<BPoint>();
        p->x = i;
        p->y = -i;
        p->weight = i * 0.5;
        points.push_back(std::move(p));
    }
    return points;
}

std::vector<uint8_t> StorePoints(const OwnedObArray<BPoint>& points)
{
    CArchive ar;
    StoreObjects(ar, points);
    return ar.TakeStoredBytes();
}

void BM_StoreMillionObjects(benchmark::State& state)
{
    OwnedObArray<BPoint> points = MakePoints();
    // The first store of a process faults in its tables and chunks (on a loaded
    // machine that alone can pass the minimum time, leaving one cold run measured):
    // store once before timing, so every measured store runs as later saves do.
    size_t bytes = StorePoints(points).size();
    for (auto _ : state) {
        std::vector<uint8_t> out = StorePoints(points);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_StoreMillionObjects)->Unit(benchmark::kMillisecond);

void BM_LoadMillionObjects(benchmark::State& state)
{
    std::vector<uint8_t> bytes = StorePoints(MakePoints());
    for (auto _ : state) {
        OwnedObArray<BPoint> points;
        points.reserve(kObjects);
        {
            CArchive ar(bytes);
            LoadObjects<BPoint>(ar, points);
        }
        benchmark::DoNotOptimize(points.data());
        state.PauseTiming();
        points.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_LoadMillionObjects)->Unit(benchmark::kMillisecond);

// The same objects allocated and filled without an archive: the floor for loading.
void BM_AllocateMillionObjects(benchmark::State& state)
{
    for (auto _ : state) {
        OwnedObArray<BPoint> points = MakePoints();
        benchmark::DoNotOptimize(points.data());
        state.PauseTiming();
        points.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_AllocateMillionObjects)->Unit(benchmark::kMillisecond);

// Copying the archive's bytes into a new buffer: the floor for storing, which also
// produces that many new bytes.
void BM_CopyIntoNewBuffer(benchmark::State& state)
{
    std::vector<uint8_t> bytes = StorePoints(MakePoints());
    for (auto _ : state) {
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CopyIntoNewBuffer)->Unit(benchmark::kMillisecond);

} // namespace
