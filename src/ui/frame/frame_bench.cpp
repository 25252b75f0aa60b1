// Start of the program to its first painted case window, beside a bare wx frame started
// the same way (a process of its own under the same display). Needs DISPLAY.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

extern char** environ;

namespace {

constexpr const char* kBareFrameVariable = "VISTREL_BENCH_BARE_FRAME";
constexpr auto kStartLimit = std::chrono::seconds(60);

// The bare program: this executable started again with the variable set shows one frame
// and prints a line on its first paint.
class BareFrameApp : public wxApp {
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize(800, 600));
        frame->Bind(wxEVT_PAINT, [frame](wxPaintEvent& event) {
            event.Skip();
            static bool once = false;
            if (!once) {
                once = true;
                std::printf("painted\n");
                std::fflush(stdout);
                frame->CallAfter([] { std::_Exit(0); });
            }
        });
        frame->Show();
        return true;
    }
};

const bool g_bareFrameRun = [] {
    if (!std::getenv(kBareFrameVariable))
        return false;
    int argc = 1;
    char name[] = "bare_frame";
    char* argv[] = {name, nullptr};
    wxApp::SetInstance(new BareFrameApp);
    std::_Exit(wxEntry(argc, argv));
}();

std::filesystem::path BinFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child Spawn(const std::string& exe, const std::vector<std::string>& extraEnv, bool captureOut)
{
    // The extra entries replace inherited ones of the same name.
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extraEnv)
            replaced = replaced || x.starts_with(name);
        if (!replaced)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = exe;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (captureOut && ::pipe(pipeFds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Child c;
    if (posix_spawn(&c.pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);
    c.out = pipeFds[0];
    return c;
}

void End(Child& c)
{
    if (c.out >= 0)
        ::close(c.out);
    if (c.pid > 0) {
        ::kill(c.pid, SIGKILL);
        ::waitpid(c.pid, nullptr, 0);
    }
}

// Whether the program's log in the given home holds the frame's first paint.
bool LogShowsPaint(const std::filesystem::path& home)
{
    std::error_code ec;
    const std::filesystem::path logs = home / ".config" / "Vistrel 8.1" / "logs";
    for (const auto& entry : std::filesystem::directory_iterator(logs, ec)) {
        if (entry.path().extension() != ".log" || entry.path().string().ends_with("_cef.log"))
            continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("Frame painted") != std::string::npos)
            return true;
    }
    return false;
}

void BM_StartToFirstPaintedCaseWindow(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display");
        return;
    }
    const std::string exe = (BinFolder() / "Vistrel").string();
    for (auto _ : state) {
        state.PauseTiming();
        char tmpl[] = "/tmp/bench_frame-XXXXXX";
        const std::filesystem::path home = ::mkdtemp(tmpl);
        state.ResumeTiming();
        Child c = Spawn(exe, {"HOME=" + home.string()}, false);
        const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        bool painted = false;
        while (c.pid > 0 && !(painted = LogShowsPaint(home)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.PauseTiming();
        End(c);
        std::filesystem::remove_all(home);
        if (!painted) {
            state.SkipWithError("no painted case window");
            return;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstPaintedCaseWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_StartToFirstPaintedBareFrame(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display");
        return;
    }
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    for (auto _ : state) {
        Child c = Spawn(exe, {std::string(kBareFrameVariable) + "=1"}, true);
        char buffer[64];
        const ssize_t n = c.out >= 0 ? ::read(c.out, buffer, sizeof buffer) : -1;
        state.PauseTiming();
        End(c);
        if (n <= 0) {
            state.SkipWithError("the bare frame did not paint");
            return;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstPaintedBareFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
