// Whole-process runs of the batch actions beside their floors, in one run:
//   the XML export of a case by Vistrel beside a bare headless Chromium start and exit
//   (every batch run starts the browser once);
//   the images of twenty legacy diagrams by Vistrel beside rsvg-convert of the same SVG
//   texts at 1200 x 1200, one process per diagram.
// The cases are the end-to-end fixtures (tests/e2e/run_row.py --fixtures), made once;
// Vistrel and vistrel_make_cases must be built beside this program.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "ombrel/ombrel.h"
#include "platform/win32/bstr.h"
#include "platform/win32/unicode.h"
#include "shapes/shape.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Has to match the number of diagrams in diagrams20.vqs. It checks the fixture, names the last
// expected image and scales the item counts.
constexpr int kBatchBenchDiagrams = 20;

// Taken from the running program's own link in /proc, so the programs beside it are found whatever
// the working folder is.
fs::path BatchBenchBinFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Runs argv with env (stdout and stderr to /dev/null); the exit status, -1 when it did
// not start or end normally.
int BatchBenchRun(std::vector<std::string> args, const std::vector<std::string>& env, const fs::path& cwd)
{
    // These arrays only point into args and envCopy, so neither may change or go away before the
    // spawn. Both are copies because posix_spawn wants writable strings, and each array must end
    // with a null pointer.
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    for (std::string& e : envCopy)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string here = fs::current_path().string();
    // The child inherits the working folder, so the parent moves there for the spawn and returns
    // at once. The folder belongs to the whole process: no other thread may rely on relative paths
    // meanwhile.
    fs::current_path(cwd);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument has to be a path to the program.
    // Only the variables in envp reach the child.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    fs::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order of the tests matters: after a failed spawn pid is still 0, and waitpid would then
    // wait for any child in the process group. A child ended by a signal also gives -1.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The drawing archive of each diagram converted to SVG by the rendering library, as the
// program converts legacy diagrams when a case opens.
std::vector<std::string> BatchBenchDiagramSvgs(const fs::path& casePath)
{
    std::vector<std::string> svgs;
    CDossekDoc doc;
    std::wstring error;
    if (!doc.LoadFromFile(Unicode::FromUtf8(casePath.string()), error))
        throw std::runtime_error("the case does not load: " + Unicode::ToUtf8(error));
    kWrkBk* workbook = doc.GetWorkbook();
    for (int i = 0; workbook && i < workbook->CountDiagrams(); ++i) {
        kDrawing* diagram = workbook->GetDiagramAt(i);
        // A diagram that already carries its SVG is used as it is; only the others are serialized
        // and converted.
        if (!diagram->GetDiagramSvg().empty()) {
            svgs.push_back(Unicode::ToUtf8(diagram->GetDiagramSvg()));
            continue;
        }
        std::unique_ptr<ShapeMemBlock> block = SaveObjectToMemory(*diagram);
        wchar_t* out = nullptr;
        const int code = convertSingleDiagram(block.get(), &out, 0);
        // The result is a BSTR, so its length comes from SysStringLen. It is copied and freed
        // before the code is checked, so the throw below leaks nothing; SysFreeString accepts
        // null.
        const std::wstring text = out ? std::wstring(out, SysStringLen(out)) : std::wstring();
        SysFreeString(out);
        if (code != 0 || text.empty())
            throw std::runtime_error("a diagram does not convert");
        svgs.push_back(Unicode::ToUtf8(text));
    }
    return svgs;
}

struct BatchBenchFixtures {
    // Declared first because the paths below are built from it, and destroyed last.
    TempDir dir{"batch_bench"};
    fs::path fixtures = dir / "work" / "fixtures";
    fs::path run = dir / "run";
    std::vector<std::string> env;
    std::vector<fs::path> svgFiles;

    BatchBenchFixtures()
    {
        // The test data folder lies two levels below the source root: from /src/tests/data the two
        // parent steps lead to /src.
        const fs::path source = fs::path(VISTREL_TEST_DATA_DIR).parent_path().parent_path();
        const std::string bin = BatchBenchBinFolder().string();
        if (BatchBenchRun({"/usr/bin/python3", (source / "tests/e2e/run_row.py").string(), "--bin", bin, "--work",
                           (dir / "work").string(), "--source", source.string(), "--fixtures"},
                          {"PATH=/usr/bin:/bin"}, dir.path()) != 0)
            throw std::runtime_error("the end-to-end fixtures were not made");
        for (const char* sub : {"data", "user", "tmp", "profile"})
            fs::create_directories(run / sub);
        // This is the complete environment of the measured processes. Home, data, user and
        // temporary folders all point into the run folder, which keeps the user's own settings out
        // of the results.
        env = {"PATH=/usr/bin:/bin", "LC_ALL=en_US.UTF-8", "HOME=" + run.string(),
               "VISTREL_DATA_DIR=" + (run / "data").string(), "VISTREL_USER_DIR=" + (run / "user").string(),
               "TMPDIR=" + (run / "tmp").string()};
        const std::vector<std::string> svgs = BatchBenchDiagramSvgs(fixtures / "diagrams20.vqs");
        // The rates and the name of the last image assume twenty diagrams, so another count stops
        // the run here instead of giving wrong figures.
        if (svgs.size() != size_t(kBatchBenchDiagrams))
            throw std::runtime_error("the case does not hold twenty diagrams");
        for (size_t i = 0; i < svgs.size(); ++i) {
            svgFiles.push_back(run / ("diagram" + std::to_string(i + 1) + ".svg"));
            // The stream is a temporary, closed at the end of the statement, so each file is
            // complete before rsvg-convert reads it.
            std::ofstream(svgFiles.back(), std::ios::binary) << svgs[i];
        }
    }

    int Vistrel(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {(BatchBenchBinFolder() / "Vistrel").string()};
        all.insert(all.end(), args.begin(), args.end());
        return BatchBenchRun(all, env, run);
    }
};

BatchBenchFixtures& Fixtures()
{
    // Built on the first call and shared by the benchmarks. They call this before their timing
    // loop, so making the fixtures is not part of a measured time.
    static BatchBenchFixtures fixtures;
    return fixtures;
}

void BM_ExportDossekToXml(benchmark::State& state)
{
    BatchBenchFixtures& f = Fixtures();
    const std::string out = (f.run / "out.xml").string();
    for (auto _ : state) {
        // The old output is removed first, so finding the file afterwards proves that this run
        // wrote it.
        fs::remove(out);
        if (f.Vistrel({"exportdossektoxml", (f.fixtures / "case.vqs").string(), out}) != 0 || !fs::exists(out))
            state.SkipWithError("exportdossektoxml failed");
    }
}
// The work happens in child processes, whose CPU time is not this process's own, so wall-clock
// time is measured. The fixed iteration count keeps these slow runs short.
BENCHMARK(BM_ExportDossekToXml)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ChromiumStartAndExit(benchmark::State& state)
{
    BatchBenchFixtures& f = Fixtures();
    const char* chosen = std::getenv("VISTREL_CHROMIUM");
    // An unset or empty variable falls back to the usual path.
    const std::string chromium = chosen && *chosen ? chosen : "/usr/bin/chromium";
    for (auto _ : state) {
        // The blank page leaves only the browser's start and exit to be measured. The profile
        // folder is the same for each iteration.
        if (BatchBenchRun({chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                           "--user-data-dir=" + (f.run / "profile").string(), "--dump-dom", "about:blank"},
                          f.env, f.run) != 0)
            state.SkipWithError("chromium failed");
    }
}
BENCHMARK(BM_ChromiumStartAndExit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ExportDrawingToImage20(benchmark::State& state)
{
    BatchBenchFixtures& f = Fixtures();
    const fs::path out = f.run / "img.png";
    for (auto _ : state) {
        // The images are named after the output path: "img.png" leads to "img_Diagram 20.png" for
        // the last diagram, which is the one looked for.
        if (f.Vistrel({"exportdrawingtoimage", (f.fixtures / "diagrams20.vqs").string(), out.string()}) != 0 ||
            !fs::exists(f.run / ("img_Diagram " + std::to_string(kBatchBenchDiagrams) + ".png")))
            state.SkipWithError("exportdrawingtoimage failed");
    }
    // Three iterations of twenty diagrams make 60 items, so the rate is per diagram and comparable
    // with that of rsvg-convert.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatchBenchDiagrams);
}
BENCHMARK(BM_ExportDrawingToImage20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RsvgConvert20(benchmark::State& state)
{
    BatchBenchFixtures& f = Fixtures();
    for (auto _ : state) {
        for (const fs::path& svg : f.svgFiles) {
            // The extension is replaced on a copy: diagram1.svg stays in the shared list and
            // diagram1.png is written beside it.
            const fs::path png = fs::path(svg).replace_extension(".png");
            if (BatchBenchRun({"/usr/bin/rsvg-convert", "-w", "1200", "-h", "1200", "-b", "white", "-o", png.string(),
                               svg.string()},
                              f.env, f.run) != 0) {
                state.SkipWithError("rsvg-convert failed");
                break;
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatchBenchDiagrams);
}
BENCHMARK(BM_RsvgConvert20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
