// Parsing every dialog template and decoding every cursor, icon and bitmap of the English
// library, against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/resources/dialog_init.h"
#include "platform/resources/dialog_template.h"
#include "platform/resources/dib.h"
#include "platform/resources/icon_image.h"
#include "platform/resources/resource_library.h"

namespace {

// The spans own no bytes. They point into the data of the library that Load opens and leaves open,
// so they stay usable for the whole run. `bytes` is the combined size of the five lists.
struct Inputs {
    std::vector<std::span<const uint8_t>> dialogs, inits, cursors, icons, bitmaps;
    size_t bytes = 0;
};

const Inputs& Load()
{
    // Filled on the first call and shared by the benchmarks after that. Each one calls Load before
    // its timed loop, so opening the library is not measured.
    static Inputs in = [] {
        Inputs r;
        // The path starts from the running executable, so the working directory has no effect on
        // finding the library.
        const auto exe = std::filesystem::read_symlink("/proc/self/exe");
        const ResourceLibrary* lib =
            ResourceLibrary::Open(exe.parent_path() / "Locale" / "en-US" / "Lingpak_en-US.so");
        // Empty lists stand for a library that did not open; BM_ParseAndDecodeAll reports them as
        // a skip.
        if (!lib)
            return r;
        for (const auto& e : lib->Directory().Entries()) {
            // A named type has no number to switch on.
            if (e.type.IsName())
                continue;
            switch (e.type.Number()) {
            case RT_DIALOG: r.dialogs.push_back(e.data); break;
            case RT_DLGINIT: r.inits.push_back(e.data); break;
            case RT_CURSOR: r.cursors.push_back(e.data); break;
            case RT_ICON: r.icons.push_back(e.data); break;
            case RT_BITMAP: r.bitmaps.push_back(e.data); break;
            // `continue` goes on to the next entry and skips the addition below, so `bytes` covers
            // just the five kinds collected here.
            default: continue;
            }
            r.bytes += e.data.size();
        }
        return r;
    }();
    return in;
}

void BM_ParseAndDecodeAll(benchmark::State& state)
{
    const Inputs& in = Load();
    if (in.dialogs.empty()) {
        state.SkipWithError("English library not found beside the benchmark");
        return;
    }
    for (auto _ : state) {
        // The sizes of the results are summed and handed to DoNotOptimize, which keeps the
        // compiler from dropping the parsing as unused work.
        size_t n = 0;
        for (auto b : in.dialogs)
            n += DialogTemplate::Parse(b)->items.size();
        for (auto b : in.inits)
            n += DialogInit::Parse(b)->records.size();
        for (auto b : in.cursors)
            n += DecodeIconImage(b, true)->rgba.size();
        for (auto b : in.icons)
            n += DecodeIconImage(b, false)->rgba.size();
        for (auto b : in.bitmaps)
            n += Dib::Decode(b)->rgba.size();
        benchmark::DoNotOptimize(n);
    }
    // The rate is taken over input bytes, not decoded pixels, so it compares directly with
    // BM_PlainCopyAll.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.bytes));
}
BENCHMARK(BM_ParseAndDecodeAll)->Unit(benchmark::kMicrosecond);

// The two halves of the work, for locating its cost.
void BM_ParseTemplates(benchmark::State& state)
{
    // Dialog init records are not timed here or in BM_DecodeImages, just in BM_ParseAndDecodeAll.
    const Inputs& in = Load();
    size_t bytes = 0;
    for (auto b : in.dialogs)
        bytes += b.size();
    for (auto _ : state) {
        size_t n = 0;
        for (auto b : in.dialogs)
            n += DialogTemplate::Parse(b)->items.size();
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ParseTemplates)->Unit(benchmark::kMicrosecond);

void BM_DecodeImages(benchmark::State& state)
{
    const Inputs& in = Load();
    size_t bytes = 0;
    // Pointers in the list avoid copying the vectors.
    for (const auto* list : {&in.cursors, &in.icons, &in.bitmaps})
        for (auto b : *list)
            bytes += b.size();
    for (auto _ : state) {
        size_t n = 0;
        for (auto b : in.cursors)
            n += DecodeIconImage(b, true)->rgba.size();
        for (auto b : in.icons)
            n += DecodeIconImage(b, false)->rgba.size();
        for (auto b : in.bitmaps)
            n += Dib::Decode(b)->rgba.size();
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_DecodeImages)->Unit(benchmark::kMicrosecond);

void BM_PlainCopyAll(benchmark::State& state)
{
    const Inputs& in = Load();
    // Allocated once outside the timed loop. The copy walks the same five lists that `in.bytes`
    // sums, so `at` ends exactly at the buffer's size.
    std::vector<uint8_t> out(in.bytes);
    for (auto _ : state) {
        size_t at = 0;
        for (const auto* list : {&in.dialogs, &in.inits, &in.cursors, &in.icons, &in.bitmaps})
            for (auto b : *list) {
                std::memcpy(out.data() + at, b.data(), b.size());
                at += b.size();
            }
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so the memcpy calls stay in each
        // pass.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.bytes));
}
BENCHMARK(BM_PlainCopyAll)->Unit(benchmark::kMicrosecond);

} // namespace
