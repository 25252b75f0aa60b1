// A 6000 x 4000 photo read, fitted into 1600 x 1600 and written as JPEG at quality 75,
// against `gm convert` doing the same, with and without the JPEG size hint.
#include "capture/image/is_image.h"
#include "platform/win32/unicode.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {

// Both sides of the comparison take their input path from here. The static is filled on the first
// call, and a file already in the temp directory is reused, so the four benchmarks read the same
// picture.
const std::string& Photo()
{
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "vistrel_bench_plasma_6000x4000.jpg").string();
        if (!std::filesystem::exists(p))
            std::system(("/usr/bin/gm convert -size 6000x4000 plasma: " + p).c_str());
        return p;
    }();
    return path;
}

// Adds user and system time: 2 s + 1 s and 300000 + 200000 microseconds give 3.5. RUSAGE_SELF
// covers this process, RUSAGE_CHILDREN the children it has waited for.
double CpuSeconds(int who)
{
    rusage ru{};
    getrusage(who, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

std::string OutPath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

void Ours(benchmark::State& state, bool hint)
{
    const std::wstring in = Unicode::FromUtf8(Photo());
    const std::wstring out = Unicode::FromUtf8(OutPath("vistrel_bench_ours.jpg"));
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        CISImageEx img;
        // The image is new in each iteration, so the hint and the quality have to be set again
        // before reading.
        if (hint)
            img.m_jpegSizeHint = SIZE{1600, 1600};
        img.m_jpegQuality = 75;
        // The calls return 0 on success, so || stops at the first step that fails.
        if (img.ReadFile(in) || img.ResizeToFit(1600, 1600) || img.WriteFile(out, 1)) {
            state.SkipWithError("image pipeline failed");
            break;
        }
    }
    // The CPU time of the whole loop is shared among its iterations: 2 s over 5 iterations gives
    // 400 ms.
    state.counters["cpu_ms"] = (CpuSeconds(RUSAGE_SELF) - cpu0) * 1000 / double(state.iterations());
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Linux gives ru_maxrss in kilobytes, as the highest value the process has reached so far.
    state.counters["peak_MB"] = double(ru.ru_maxrss) / 1024;
}

void Gm(benchmark::State& state, bool hint)
{
    // Calling Photo() here, before the clock is read, keeps the making of the picture out of the
    // children's CPU time.
    const std::string cmd = std::string("/usr/bin/gm convert ") + (hint ? "-size 1600x1600 " : "") + Photo() +
                            " -resize 1600x1600 -quality 75 " + OutPath("vistrel_bench_gm.jpg");
    const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("gm failed");
            break;
        }
    // The children's peak memory would count the fork of this process: measure gm's
    // with /usr/bin/time instead.
    state.counters["cpu_ms"] = (CpuSeconds(RUSAGE_CHILDREN) - cpu0) * 1000 / double(state.iterations());
}

void BM_ReadFitWriteJpeg(benchmark::State& s) { Ours(s, false); }
void BM_ReadFitWriteJpeg_SizeHint(benchmark::State& s) { Ours(s, true); }
void BM_GmConvert(benchmark::State& s) { Gm(s, false); }
void BM_GmConvert_SizeHint(benchmark::State& s) { Gm(s, true); }

} // namespace

// Wall-clock time is compared because gm works in a child process, whose CPU time the benchmark's
// own timer would not see.
BENCHMARK(BM_ReadFitWriteJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GmConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReadFitWriteJpeg_SizeHint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GmConvert_SizeHint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
