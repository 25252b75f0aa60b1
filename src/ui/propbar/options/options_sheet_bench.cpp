// The options sheet from construction to its first paint (fifteen pages read, the first
// made) beside the first page's template alone built in a frame and painted. Needs
// DISPLAY.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/utils.h>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "platform/resources/resource_library.h"
#include "ui/base/ui_dialog.h"
#include "ui/propbar/options/options_sheet.h"

namespace {

bool OptionsBenchToolkit()
{
    static const bool ready = [] {
        if (!std::getenv("DISPLAY"))
            return false;
        static int argc = 1;
        static char name[] = "bench_options_sheet";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
            return false;
        const auto lib = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Locale" / "en-US" /
                         "Lingpak_en-US.so";
        std::string error;
        const ResourceLibrary* l = ResourceLibrary::Open(lib, &error);
        if (!l)
            return false;
        ResourceLibrary::SetCurrent(l);
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
        return true;
    }();
    return ready;
}

void OptionsBenchPump()
{
    static wxGUIEventLoop loop;
    static wxEventLoopActivator activate(&loop);
    while (loop.Pending())
        loop.Dispatch();
    wxTheApp->ProcessPendingEvents();
}

bool OptionsBenchFirstPaint(wxWindow* window)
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
        OptionsBenchPump();
        wxMilliSleep(1);
    }
    window->Unbind(wxEVT_PAINT, count);
    return paints > 0;
}

struct BenchOptionsHost : options::IOptionsHost {
    CSettingsMgr& Settings() override { return store; }
    CSettingsMgr store;
};

void BM_OptionsSheet_FirstPaint(benchmark::State& state)
{
    if (!OptionsBenchToolkit()) {
        state.SkipWithError("no display");
        return;
    }
    BenchOptionsHost host;
    host.store.InitWorldUnits();
    for (auto _ : state) {
        auto* sheet = new options::kPropertySheet(host, 0);
        if (!sheet->Create(nullptr)) {
            state.SkipWithError("sheet not built");
            delete sheet;
            return;
        }
        sheet->Show();
        if (!OptionsBenchFirstPaint(sheet->ActivePage()))
            state.SkipWithError("no paint");
        sheet->PressCancel();
        delete sheet;
        OptionsBenchPump();
    }
}
BENCHMARK(BM_OptionsSheet_FirstPaint)->Unit(benchmark::kMillisecond);

// The editor page's template as a plain panel in a frame.
void BM_OptionsSheet_FirstPageAlone(benchmark::State& state)
{
    if (!OptionsBenchToolkit()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "page");
        auto* page = new ui::CUiPanel(224);
        if (!page->CreateFromTemplate(frame)) {
            state.SkipWithError("template not built");
            delete page;
            frame->Destroy();
            return;
        }
        frame->Show();
        if (!OptionsBenchFirstPaint(page))
            state.SkipWithError("no paint");
        frame->Destroy();
        OptionsBenchPump();
    }
}
BENCHMARK(BM_OptionsSheet_FirstPageAlone)->Unit(benchmark::kMillisecond);

} // namespace
