#pragma once
// The toolkit of a windowed benchmark: one start for the whole run, the English resource
// library beside the executable, a pump of what waits in the event loop and a wait for
// a window's first paint. For *_bench.cpp files only (one executable each).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "core/res_string.h"
#include "platform/resources/resource_library.h"

namespace ui::bench {

// Starts the toolkit once for the run (with the application's OnInit when `init`);
// false without a display or when it does not start.
inline bool StartToolkit(const char* name, bool init = true)
{
    static const bool ready = [name, init] {
        if (!std::getenv("DISPLAY"))
            return false;
        static int argc = 1;
        static std::string program = name;
        static char* argv[] = {program.data(), nullptr};
        wxApp::SetInstance(new wxApp);
        return wxEntryStart(argc, argv) && (!init || wxTheApp->CallOnInit());
    }();
    return ready;
}

// A file installed beside the benchmark's executable.
inline std::filesystem::path BesideExecutable(const std::filesystem::path& relative)
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / relative;
}

// Makes the English resource library the current one and the source of strings.
inline bool UseEnglishLibrary(std::string& error)
{
    const ResourceLibrary* l = ResourceLibrary::Open(BesideExecutable("Locale/en-US/Lingpak_en-US.so"), &error);
    if (!l)
        return false;
    ResourceLibrary::SetCurrent(l);
    SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
    return true;
}

// Runs what waits in the event loop (paints included), `rounds` times; one loop for the
// whole run.
inline void Pump(int rounds = 1)
{
    static wxGUIEventLoop loop;
    static wxEventLoopActivator activate(&loop);
    for (int i = 0; i < rounds; ++i) {
        while (loop.Pending())
            loop.Dispatch();
        wxTheApp->ProcessPendingEvents();
    }
}

// Pumps (with `pump`, else Pump) until the window has painted once, at most 5 s.
template <class PumpFn>
bool FirstPaint(wxWindow* window, PumpFn pump)
{
    int paints = 0;
    auto count = [&paints](wxPaintEvent& e) {
        ++paints;
        e.Skip();
    };
    window->Bind(wxEVT_PAINT, count);
    window->Refresh();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (paints == 0 && std::chrono::steady_clock::now() < limit) {
        pump();
        wxMilliSleep(1);
    }
    window->Unbind(wxEVT_PAINT, count);
    return paints > 0;
}

inline bool FirstPaint(wxWindow* window)
{
    return FirstPaint(window, [] { Pump(); });
}

} // namespace ui::bench
