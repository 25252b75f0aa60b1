// Storing and loading one million small objects, against a plain memory copy of
// the same number of bytes and a plain loop writing the same bytes from the objects.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <span>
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

// The same bytes written from the same objects by a plain loop into a new vector (no
// archive: no object table, no virtual calls): how much of a store is reading the
// objects and writing their bytes.
std::vector<uint8_t> WriteByHand(const OwnedObArray<BPoint>& points, std::span<const uint8_t> head, size_t size)
{
    std::vector<uint8_t> out(size);
    std::memcpy(out.data(), head.data(), head.size());
    uint8_t* o = out.data() + head.size();
    for (size_t i = 0; i < points.size(); ++i) {
        const BPoint& p = *points[i];
        if (i) {  // the first object follows its class record
            const uint16_t tag = 0x8001;
            std::memcpy(o, &tag, 2);
            o += 2;
        }
        o[0] = 1;
        std::memcpy(o + 1, &p.x, 4);
        std::memcpy(o + 5, &p.y, 4);
        std::memcpy(o + 9, &p.weight, 8);
        o += 17;
    }
    return out;
}

void BM_WriteFieldsByHand(benchmark::State& state)
{
    OwnedObArray<BPoint> points = MakePoints();
    const std::vector<uint8_t> stored = StorePoints(points);
    const std::span<const uint8_t> head(stored.data(), 6 + 12);  // count, class record "BPoint"
    if (WriteByHand(points, head, stored.size()) != stored) {
        state.SkipWithError("bytes differ from the archive's");
        return;
    }
    for (auto _ : state) {
        std::vector<uint8_t> out = WriteByHand(points, head, stored.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * stored.size()));
}
BENCHMARK(BM_WriteFieldsByHand)->Unit(benchmark::kMillisecond);

} // namespace
