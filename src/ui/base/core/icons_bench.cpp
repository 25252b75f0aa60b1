// Every vector icon of the English library at 32 pixels: parsed and drawn from cold,
// then from the render cache, beside a plain cairo fill of as many 32x32 surfaces.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/resources/resource_library.h"
#include "ui/base/core/vector_icons.h"

namespace {

// Opened once and kept for the whole run, a null result included, so a failed open is not tried
// again. The path starts from the executable itself, which makes the benchmark independent of the
// working directory.
const ResourceLibrary* Library()
{
    static const ResourceLibrary* lib = [] {
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
        return ResourceLibrary::Open(exe.parent_path() / "Locale" / "en-US" / "Lingpak_en-US.so");
    }();
    return lib;
}

// Only entries of the named type RT_XAML with a numeric id count, since Render is called with a
// number. The list is empty when the library did not open.
std::vector<uint32_t> IconIds()
{
    std::vector<uint32_t> ids;
    if (const ResourceLibrary* lib = Library())
        for (const ResourceDirectory::Entry& e : lib->Directory().Entries())
            if (e.type.IsName() && e.type.Name() == RT_XAML && !e.id.IsName())
                ids.push_back(e.id.Number());
    return ids;
}

void BM_IconsCold(benchmark::State& state)
{
    const std::vector<uint32_t> ids = IconIds();
    // After SkipWithError the timed loop ends at once, so no cache is built on a null library.
    if (ids.empty())
        state.SkipWithError("no resource library");
    for (auto _ : state) {
        // A new cache in each pass keeps earlier renderings from being reused; building and
        // destroying it is part of the measured time.
        ui::VectorIconCache cache(Library());
        for (uint32_t id : ids)
            benchmark::DoNotOptimize(cache.Render(id, 32));
    }
    // Counting icons rather than passes makes the items-per-second figures of the three benchmarks
    // comparable.
    state.SetItemsProcessed(state.iterations() * int64_t(ids.size()));
}
BENCHMARK(BM_IconsCold)->Unit(benchmark::kMillisecond);

void BM_IconsCached(benchmark::State& state)
{
    const std::vector<uint32_t> ids = IconIds();
    ui::VectorIconCache cache(Library());
    // Fills the cache before timing starts, so the loop measures lookups alone.
    for (uint32_t id : ids)
        cache.Render(id, 32);
    for (auto _ : state)
        for (uint32_t id : ids)
            benchmark::DoNotOptimize(cache.Render(id, 32));
    state.SetItemsProcessed(state.iterations() * int64_t(ids.size()));
}
BENCHMARK(BM_IconsCached)->Unit(benchmark::kMillisecond);

// The peer: one 32x32 ARGB surface per icon, filled with one rectangle.
void BM_CairoFillSurfaces(benchmark::State& state)
{
    const size_t count = IconIds().size();
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
            cairo_t* cr = cairo_create(s);
            cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
            cairo_rectangle(cr, 2, 2, 28, 28);
            cairo_fill(cr);
            cairo_destroy(cr);
            // Cairo requires a flush before the pixels are read directly.
            cairo_surface_flush(s);
            benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
            cairo_surface_destroy(s);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(count));
}
BENCHMARK(BM_CairoFillSurfaces)->Unit(benchmark::kMillisecond);

} // namespace
