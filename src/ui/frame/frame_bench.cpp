// Start of the program to its first painted case window, and the close of that window to
// the end of the process, each beside a bare wx frame started and closed the same way (a
// process of its own under the same display). Needs DISPLAY.
#include <benchmark/benchmark.h>

// Before the X11 headers, whose macros clash with the model's.
#include "ui/frame/frame_bench_case.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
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
constexpr auto kExitLimit = std::chrono::seconds(60);

// The bare program: this executable started again with the variable set shows one frame
// and prints a line on its first paint; with the value "stay" it then waits to be closed.
class BareFrameApp : public wxApp {
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize(800, 600));
        const bool stay = std::string(std::getenv(kBareFrameVariable)) == "stay";
        frame->Bind(wxEVT_PAINT, [frame, stay](wxPaintEvent& event) {
            event.Skip();
            static bool once = false;
            if (!once) {
                once = true;
                std::printf("painted\n");
                std::fflush(stdout);
                if (!stay)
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

Child Spawn(const std::string& exe, const std::vector<std::string>& extraEnv, bool captureOut,
            const std::string& argument = {})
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
    std::string program = exe, arg = argument;
    char* argv[] = {program.data(), arg.empty() ? nullptr : arg.data(), nullptr};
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

// Sends every shown top-level window of the process the request a click on its close
// button sends (WM_DELETE_WINDOW). Returns how many windows were asked.
int AskWindowsToClose(pid_t pid)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 0;
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int count = 0;
    int asked = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(d, kids[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            const bool ours = XGetWindowProperty(d, kids[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                                 &items, &after, &data) == Success &&
                              data && format == 32 && items == 1 &&
                              pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
            if (data)
                XFree(data);
            if (!ours)
                continue;
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = kids[i];
            e.xclient.message_type = protocols;
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(deleteWindow);
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, kids[i], False, NoEventMask, &e);
            ++asked;
        }
        if (kids)
            XFree(kids);
    }
    XFlush(d);
    XCloseDisplay(d);
    return asked;
}

// Waits for the child to end (true) or for the limit (false; the child is then left running).
bool WaitForExit(Child& c, std::chrono::steady_clock::duration limit)
{
    const int fd = int(::syscall(SYS_pidfd_open, c.pid, 0));
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
    const bool ended = ::poll(&p, 1, ms) == 1;
    ::close(fd);
    if (ended) {
        ::waitpid(c.pid, nullptr, 0);
        c.pid = -1;
    }
    return ended;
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

// Whether the program's log in the given home holds the text.
bool LogShows(const std::filesystem::path& home, const char* what)
{
    std::error_code ec;
    const std::filesystem::path logs = home / ".config" / "Vistrel 8.1" / "logs";
    for (const auto& entry : std::filesystem::directory_iterator(logs, ec)) {
        if (entry.path().extension() != ".log" || entry.path().string().ends_with("_cef.log"))
            continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find(what) != std::string::npos)
            return true;
    }
    return false;
}

bool LogShowsPaint(const std::filesystem::path& home) { return LogShows(home, "Frame painted"); }

// A fresh home for one run of the program.
std::filesystem::path MakeHome()
{
    char tmpl[] = "/tmp/bench_frame-XXXXXX";
    return ::mkdtemp(tmpl);
}

// The case the program opens at start (a diagram; a start without a case shows the case
// wizard before any case window).
const std::string& SmallCase()
{
    static BenchCaseFile file(2);
    static const std::string path = file.ok ? file.path.string() : std::string();
    return path;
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
        const std::filesystem::path home = MakeHome();
        state.ResumeTiming();
        Child c = Spawn(exe, {"HOME=" + home.string()}, false, SmallCase());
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

// Whether the process is gone (not even a zombie).
bool ProcessGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return text.empty() || (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
}

// The program started as above; once its case window has painted every window of it is
// asked to close, and the time runs from that request to the end of the process. With
// range(0) 1 its browser never answers (a stand-in that only sleeps), so the rasterizer is
// still starting when the window closes; the stand-in must be gone with the program.
void BM_CloseCaseWindowToExit(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display");
        return;
    }
    const bool silentBrowser = state.range(0) == 1;
    const std::string exe = (BinFolder() / "Vistrel").string();
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path home = MakeHome();
        std::vector<std::string> env = {"HOME=" + home.string()};
        const std::filesystem::path browserPid = home / "browser.pid";
        if (silentBrowser) {
            const std::filesystem::path script = home / "silent-browser";
            std::ofstream(script) << "#!/bin/sh\necho $$ > '" << browserPid.string() << "'\nexec sleep 600\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
            env.push_back("VISTREL_CHROMIUM=" + script.string());
        }
        Child c = Spawn(exe, env, false, SmallCase());
        const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        bool painted = false;
        while (c.pid > 0 && !(painted = LogShowsPaint(home)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!painted) {
            End(c);
            std::filesystem::remove_all(home);
            state.SkipWithError("no painted case window");
            return;
        }
        state.ResumeTiming();
        const auto asked = std::chrono::steady_clock::now();
        bool ended = false;
        // A window asked while its program was still busy starting is asked again.
        while (!ended && AskWindowsToClose(c.pid) > 0 && std::chrono::steady_clock::now() - asked < kExitLimit)
            ended = WaitForExit(c, std::chrono::milliseconds(500));
        if (!ended)
            ended = WaitForExit(c, kExitLimit);
        state.PauseTiming();
        End(c);
        pid_t standIn = -1;
        if (std::ifstream in(browserPid); in)
            in >> standIn;
        const bool orphan = standIn > 0 && !ProcessGone(standIn);
        if (orphan)
            ::kill(standIn, SIGKILL);
        std::filesystem::remove_all(home);
        if (!ended || orphan) {
            state.SkipWithError(ended ? "the browser outlived the program" : "the program did not end");
            return;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloseCaseWindowToExit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CloseBareFrameToExit(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display");
        return;
    }
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    for (auto _ : state) {
        state.PauseTiming();
        Child c = Spawn(exe, {std::string(kBareFrameVariable) + "=stay"}, true);
        char buffer[64];
        const ssize_t n = c.out >= 0 ? ::read(c.out, buffer, sizeof buffer) : -1;
        if (n <= 0) {
            End(c);
            state.SkipWithError("the bare frame did not paint");
            return;
        }
        state.ResumeTiming();
        bool ended = AskWindowsToClose(c.pid) > 0 && WaitForExit(c, kExitLimit);
        state.PauseTiming();
        End(c);
        if (!ended) {
            state.SkipWithError("the bare frame did not end");
            return;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloseBareFrameToExit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
