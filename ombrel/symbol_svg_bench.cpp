// A 6000 x 4000 photograph in the image writer: embedded as stored against Base64 of
// its bytes alone, and turned a quarter against GraphicsMagick's "gm convert -rotate
// 90" plus Base64 of its output.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "capture/image/is_image.h"
#include "figures/closed_figures.h"
#include "lines/image.h"
#include "ombrel/library_globals.h"
#include "platform/xml/base64.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/svg_writer.h"

// POSIX leaves this declaration to the program; it hands the benchmark's own environment to gm.
extern char** environ;

namespace {

// Built on the first call and shared afterwards, so the benchmarks work on the same bytes. Callers
// that need to give the bytes away must copy them.
const std::vector<uint8_t>& SymbBenchPhoto()
{
    static const std::vector<uint8_t> bytes = [] {
        CISImageEx image;
        image.Allocate(6000, 4000, 24);
        for (uint32_t y = 0; y < 4000; ++y) {
            uint8_t* row = image.Row(y);
            for (uint32_t x = 0; x < 6000; ++x) {
                // Three bytes per pixel from a fixed formula, so runs are comparable: x = 100, y =
                // 50 gives 750 & 255 = 238, then 150, then 100 ^ 50 = 86.
                row[3 * x] = uint8_t((x * 7 + y) & 0xFF);
                row[3 * x + 1] = uint8_t((y * 3) & 0xFF);
                row[3 * x + 2] = uint8_t((x ^ y) & 0xFF);
            }
        }
        std::vector<uint8_t> out;
        image.EncodeToMemory(out, 1);
        return out;
    }();
    return bytes;
}

// Opens the root element first, so the image is written inside svg. Asking for the document's size
// at the end keeps the written text in use.
void SymbBenchWrite(kImage& picture)
{
    XmlCursor markup;
    markup.SetDoc(L"<svg/>");
    markup.FindElem();
    markup.IntoElem();
    SvgOptionMap options;
    SvgWriter writer(markup, options);
    ShapePathContext state;
    state.Push(&picture);
    WorldRect bounds{};
    picture.Dgm_ExportSvg(writer, state, bounds);
    benchmark::DoNotOptimize(markup.GetDoc().size());
}

} // namespace

static void BM_SymbSvgPhotoEmbedded(benchmark::State& state)
{
    OmbrelGlobals::EnsureStarted();
    SymbBenchPhoto();  // made once, outside the measured loop
    for (auto _ : state) {
        // The picture takes over its bytes, so this copy has to be made anew, and its time counts
        // in the result.
        std::vector<uint8_t> copy = SymbBenchPhoto();
        kImage picture(std::move(copy), WorldRect{0, 4000, 6000, 0});
        picture.FormatCode = 1;
        SymbBenchWrite(picture);
    }
}
// Fixed at one iteration, so the figure is a single run and not an average.
BENCHMARK(BM_SymbSvgPhotoEmbedded)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor for the embedding benchmark: what that one takes beyond this is the copy and the
// writer's own work.
static void BM_SymbSvgPhotoBase64Only(benchmark::State& state)
{
    SymbBenchPhoto();
    for (auto _ : state) {
        const std::vector<uint8_t>& bytes = SymbBenchPhoto();
        benchmark::DoNotOptimize(Base64::Encode(bytes.data(), bytes.size()).size());
    }
}
BENCHMARK(BM_SymbSvgPhotoBase64Only)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_SymbSvgPhotoTurned(benchmark::State& state)
{
    OmbrelGlobals::EnsureStarted();
    SymbBenchPhoto();  // made once, outside the measured loop
    for (auto _ : state) {
        std::vector<uint8_t> copy = SymbBenchPhoto();
        kImage picture(std::move(copy), WorldRect{0, 4000, 6000, 0});
        picture.FormatCode = 1;
        // (3000, 2000) is the middle of the 6000 x 4000 rectangle, and pi / 2 is the quarter turn.
        // This line is what separates the benchmark from the embedded one.
        picture.SetFigure(new cfRect(SPoint(3000, 2000), 6000, 4000, std::numbers::pi / 2));
        SymbBenchWrite(picture);
    }
}
BENCHMARK(BM_SymbSvgPhotoTurned)->Unit(benchmark::kMillisecond)->Iterations(1);

// The timed part covers starting gm, its file reading and writing, reading the result back and
// encoding it; writing the input is left out.
static void BM_SymbSvgGmRotatePlusBase64(benchmark::State& state)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("symb_svg_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string in = (folder / "in.jpg").string(), out = (folder / "out.jpg").string();
    {
        const std::vector<uint8_t>& bytes = SymbBenchPhoto();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // gm opens it.
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    for (auto _ : state) {
        const char* argv[] = {"gm", "convert", in.c_str(), "-rotate", "90", out.c_str(), nullptr};
        pid_t pid = 0;
        // Starting at -1 makes a failed spawn look like a failed gm run, so one test below covers
        // both.
        int status = -1;
        if (posix_spawnp(&pid, "gm", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
            waitpid(pid, &status, 0);
        if (status != 0) {
            // SkipWithError does not leave the loop by itself, hence the break; the folder is
            // still removed below.
            state.SkipWithError("gm convert failed");
            break;
        }
        std::ifstream file(out, std::ios::binary);
        const std::vector<uint8_t> rotated((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(Base64::Encode(rotated.data(), rotated.size()).size());
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_SymbSvgGmRotatePlusBase64)->Unit(benchmark::kMillisecond)->Iterations(1);
