// A case of 200 scenes of 1,000 shapes: loading and saving it untouched costs about
// what copying its bytes costs (the packed layers are copied, not inflated), measured
// against a plain memory copy of the same bytes; first use of one scene inflates that
// scene only.
#include <benchmark/benchmark.h>

#include <cstring>

#include "drawing/workbook.h"
#include "platform/archive/archive.h"

namespace {

const std::vector<uint8_t>& CaseBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        kWrkBk wb;
        for (int s = 0; s < 200; ++s) {
            auto* d = new kDrawing(L"Scene " + std::to_wstring(s), DgmScale(2, 2, 20.0, 100));
            d->SetProperty(82, L"3");
            kLayer* layer = d->AddLayer(L"Symbols");
            for (int i = 0; i < 1000; ++i) {
                auto* shape = new kShape();
                shape->SetProperty(17, L"Item " + std::to_wstring(i));
                shape->SetProperty(18, L"Scene " + std::to_wstring(s));
                layer->AddShape(shape, false);
            }
            wb.Scenes().AddTail(d);
        }
        CArchive ar;
        wb.Serialize(ar);
        return ar.TakeStoredBytes();
    }();
    return bytes;
}

void BM_LoadSaveUntouched(benchmark::State& state)
{
    const auto& bytes = CaseBytes();
    for (auto _ : state) {
        kWrkBk wb;
        CArchive in{std::span<const uint8_t>(bytes)};
        wb.Serialize(in);
        CArchive out;
        wb.Serialize(out);
        std::vector<uint8_t> saved = out.TakeStoredBytes();
        if (saved.size() != bytes.size())
            state.SkipWithError("untouched save changed the size");
        benchmark::DoNotOptimize(saved.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_LoadSaveUntouched)->Unit(benchmark::kMillisecond);

// The peer: the same bytes copied in and out once each.
void BM_MemcpyPeer(benchmark::State& state)
{
    const auto& bytes = CaseBytes();
    for (auto _ : state) {
        std::vector<uint8_t> in(bytes.size());
        std::memcpy(in.data(), bytes.data(), bytes.size());
        std::vector<uint8_t> out(in.size());
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MemcpyPeer)->Unit(benchmark::kMillisecond);

// Load the case and use one scene: only that scene inflates.
void BM_LoadAndUseOneScene(benchmark::State& state)
{
    const auto& bytes = CaseBytes();
    for (auto _ : state) {
        kWrkBk wb;
        CArchive in{std::span<const uint8_t>(bytes)};
        wb.Serialize(in);
        kDrawing* d = wb.GetSceneAt(100);
        benchmark::DoNotOptimize(d->FindLayer(L"Symbols")->GetShapes().GetCount());
        int packed = 0;
        for (kDrawing* s : wb.GetScenes())
            packed += s->IsPacked();
        if (packed != 199)
            state.SkipWithError("more than one scene inflated");
    }
}
BENCHMARK(BM_LoadAndUseOneScene)->Unit(benchmark::kMillisecond);

// For scale: the load that inflates every scene.
void BM_LoadAndUseAllScenes(benchmark::State& state)
{
    const auto& bytes = CaseBytes();
    for (auto _ : state) {
        kWrkBk wb;
        CArchive in{std::span<const uint8_t>(bytes)};
        wb.Serialize(in);
        for (kDrawing* s : wb.GetScenes())
            s->UnpackLayers();
    }
}
BENCHMARK(BM_LoadAndUseAllScenes)->Unit(benchmark::kMillisecond);

}  // namespace
