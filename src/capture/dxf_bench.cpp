// A 50 MB DXF drawing made from a fixed seed: imported, beside splitting it into lines
// with memchr (the floor of any reader) and beside ezdxf.readfile in a Python process.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "capture/dxf_importer.h"
#include "lines/r_symb.h"

namespace {

// The static path is filled once, on the first call, and later calls hand back the same file. The
// stream closes when the lambda returns, so a caller finds the drawing complete on disk.
const std::filesystem::path& BenchDxf()
{
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::temp_directory_path() / "vistrel_bench_capture.dxf";
        std::ofstream out(p, std::ios::binary);
        // The same seed repeats the drawing from run to run with one standard library; how the
        // distribution turns the generator's numbers into coordinates is left to that library.
        std::mt19937 rng(66);
        std::uniform_real_distribution<double> coord(-5000.0, 5000.0);
        out << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n"
               "0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nWalls\n70\n0\n62\n1\n6\nCONTINUOUS\n0\nENDTAB\n"
               "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
        // The longest record, a LINE with a three-digit colour and four negative coordinates,
        // takes 86 characters, so snprintf's result is also the number of bytes to write.
        char buf[256];
        size_t written = 0;
        // The loop stops after the record that reaches 52,428,800 bytes, so no record is cut. One
        // circle comes to two lines: circles take their colour from the layer, lines carry an
        // index from 1 to 200.
        for (int i = 0; written < 50u * 1024 * 1024; ++i) {
            const int n = (i % 3 == 0)
                              ? std::snprintf(buf, sizeof buf, "0\nCIRCLE\n8\nWalls\n10\n%.6f\n20\n%.6f\n40\n%.6f\n",
                                              coord(rng), coord(rng), 1 + std::fabs(coord(rng)) / 100)
                              : std::snprintf(buf, sizeof buf,
                                              "0\nLINE\n8\nWalls\n62\n%d\n10\n%.6f\n20\n%.6f\n11\n%.6f\n21\n%.6f\n",
                                              1 + i % 200, coord(rng), coord(rng), coord(rng), coord(rng));
            out.write(buf, n);
            written += size_t(n);
        }
        out << "0\nENDSEC\n0\nEOF\n";
        return p;
    }();
    return path;
}

void BM_DxfImport(benchmark::State& state)
{
    const DgmScale scale(2, 2, 10.0, 100);
    // Fetching the path before the loop keeps the writing of the drawing out of the measured time.
    const std::wstring path = BenchDxf().wstring();
    for (auto _ : state) {
        // The importer and the symbol live for one iteration, so building and freeing them are
        // both timed.
        CDxfImporter importer;
        std::wstring error;
        std::unique_ptr<kRSymb> s(importer.Import(path, &scale, error));
        if (!s)
            state.SkipWithError("import failed");
        benchmark::DoNotOptimize(s.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(BenchDxf())));
}

void BM_SplitLinesMemchr(benchmark::State& state)
{
    for (auto _ : state) {
        std::ifstream in(BenchDxf(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        size_t lines = 0;
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        // At the end of the buffer memchr searches zero bytes and returns null, which ends the
        // loop.
        while (const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) {
            ++lines;
            p = nl + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(BenchDxf())));
}

void BM_EzdxfReadfile(benchmark::State& state)
{
    // A new Python process runs per iteration, so its start and the import of ezdxf are part of
    // the time.
    const std::string cmd = "/usr/bin/python3 -c \"import sys, ezdxf; d = ezdxf.readfile(sys.argv[1]); "
                            "print(len(d.modelspace()))\" " +
                            BenchDxf().string();
    for (auto _ : state) {
        FILE* f = popen(cmd.c_str(), "r");
        long n = 0;
        if (!f || std::fscanf(f, "%ld", &n) != 1)
            state.SkipWithError("ezdxf failed");
        if (f)
            pclose(f);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(BenchDxf())));
}

} // namespace

BENCHMARK(BM_DxfImport)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SplitLinesMemchr)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// Real time matters here because the work happens in a child process, whose CPU time is not this
// one's.
BENCHMARK(BM_EzdxfReadfile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
