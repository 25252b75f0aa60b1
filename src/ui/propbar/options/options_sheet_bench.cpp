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
#include "ui/base/bench_toolkit.h"
#include "ui/base/ui_dialog.h"
#include "ui/propbar/options/options_sheet.h"

namespace {

// Gives the result of a setup that is tried once per process. Both benchmarks call it first and
// skip when it is false.
bool OptionsBenchToolkit()
{
    // The static initialiser runs on the first call only, so a failure is remembered and not
    // retried. The && leaves the language library alone when the toolkit did not start.
    static const bool ready = [] {
        std::string error;
        return ui::bench::StartToolkit("bench_options_sheet") && ui::bench::UseEnglishLibrary(error);
    }();
    return ready;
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
    // Done before the first sheet, whose constructor reads this store.
    host.store.InitWorldUnits();
    for (auto _ : state) {
        auto* sheet = new options::kPropertySheet(host, 0);
        if (!sheet->Create(nullptr)) {
            state.SkipWithError("sheet not built");
            delete sheet;
            return;
        }
        sheet->Show();
        // A failed paint does not leave the loop body, so the sheet is still cancelled and
        // deleted.
        if (!ui::bench::FirstPaint(sheet->ActivePage()))
            state.SkipWithError("no paint");
        // Cancel puts the store back as it was when the sheet opened, so the next pass starts from
        // the same settings.
        sheet->PressCancel();
        delete sheet;
        ui::bench::Pump();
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
            // Deleted before its frame, because a wx window destroys its children and the page
            // could otherwise be freed twice.
            delete page;
            frame->Destroy();
            return;
        }
        frame->Show();
        if (!ui::bench::FirstPaint(page))
            state.SkipWithError("no paint");
        // Takes the page with it as a child; wx may defer deleting a top-level window until events
        // are processed.
        frame->Destroy();
        ui::bench::Pump();
    }
}
BENCHMARK(BM_OptionsSheet_FirstPageAlone)->Unit(benchmark::kMillisecond);

} // namespace
