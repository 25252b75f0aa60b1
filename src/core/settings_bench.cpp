// Settings benchmarks: loading a 10 MB settings file into the store beside reading the
// same bytes with std::ifstream.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/settings_mgr.h"
#include "platform/win32/unicode.h"

namespace {

// About 10 MB: a few large sections and many small ones, as a grown user.ini looks.
const std::filesystem::path& BigSettingsFile()
{
    // The initializer of a static runs once, so the first call writes the file and later calls
    // only return its path.
    static const std::filesystem::path path = [] {
        std::string s = "\xEF\xBB\xBF; settings\r\n";
        int section = 0;
        // The size is tested between sections, so the file ends with a complete section slightly
        // past ten million bytes.
        while (s.size() < 10u * 1000 * 1000) {
            s += "[Section" + std::to_string(section) + "]\r\n";
            // Sections 0, 10, 20 and so on are the large ones, which makes Key4999 the last key of
            // Section10.
            const int keys = section % 10 == 0 ? 5000 : 20;
            for (int k = 0; k < keys; ++k)
                s += "Key" + std::to_string(k) + " = value " + std::to_string(section * 7919 + k) + " text\r\n";
            ++section;
        }
        auto p = std::filesystem::temp_directory_path() / "bench_core_settings_10mb.ini";
        std::ofstream(p, std::ios::binary) << s;
        return p;
    }();
    return path;
}

void BM_SettingsLoad10MB(benchmark::State& state)
{
    const std::wstring path = Unicode::FromUtf8(BigSettingsFile().string());
    for (auto _ : state) {
        // A new store for each pass, so its construction and destruction are part of the measured
        // time.
        CSettingsMgr store;
        if (!store.LoadPropertyTree(path))
            state.SkipWithError("load failed");
        // Looks up one late key and keeps the compiler from discarding the result.
        benchmark::DoNotOptimize(store.GetProfileStringW(L"Section10", L"Key4999", L""));
    }
    // Iterations times file size gives a rate in bytes per second that can be set beside the plain
    // read.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(BigSettingsFile())));
}
BENCHMARK(BM_SettingsLoad10MB)->Unit(benchmark::kMillisecond);

void BM_IfstreamRead10MB(benchmark::State& state)
{
    for (auto _ : state) {
        std::ifstream in(BigSettingsFile(), std::ios::binary);
        // These iterators copy raw characters without skipping white space. The extra parentheses
        // keep the line from being read as a function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(BigSettingsFile())));
}
BENCHMARK(BM_IfstreamRead10MB)->Unit(benchmark::kMillisecond);

} // namespace
