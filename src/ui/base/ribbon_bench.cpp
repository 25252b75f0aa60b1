// A client switch of the ribbon (state, layout and paint) beside a toolkit ribbon bar
// with the same tabs and buttons switching its page; and the share of a backstage list
// repainted when the pointer moves from one entry to the next. Needs DISPLAY.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/utils.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>

#include "core/res_string.h"
#include "platform/resources/resource_library.h"
#include "ui/base/backstage_ctrl.h"
#include "ui/base/bench_toolkit.h"
#include "ui/base/ribbon_ctrl.h"

namespace {

// One toolkit start for the whole run, with the English resource library.
bool RibbonBenchToolkit()
{
    // The static runs the start once and remembers its result, so after a failure each benchmark
    // skips instead of trying again.
    static const bool ready = [] {
        if (!ui::bench::StartToolkit("bench_ribbon"))
            return false;
        std::string error;
        ui::bench::UseEnglishLibrary(error);
        return true;
    }();
    return ready;
}

// Paints seen by a window while it lives in a benchmark.
struct RibbonBenchPaints {
    wxWindow* window;
    long long count = 0;
    explicit RibbonBenchPaints(wxWindow* w) : window(w)
    {
        window->Bind(wxEVT_PAINT, &RibbonBenchPaints::OnPaint, this);
    }
    ~RibbonBenchPaints() { window->Unbind(wxEVT_PAINT, &RibbonBenchPaints::OnPaint, this); }
    void OnPaint(wxPaintEvent& e)
    {
        ++count;
        // Without Skip the event would end here, the window's own paint handler would not run, and
        // the benchmark would time an empty paint.
        e.Skip();
    }
};

constexpr int kWebCase = 0x40 | 0x8000, kFormCase = 0x8 | 0x8000 | 0x80000;

void BM_RibbonClientSwitch(benchmark::State& state)
{
    if (!RibbonBenchToolkit()) {
        state.SkipWithError("needs a display");
        return;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "ribbon", wxPoint(0, 0), wxSize(1600, 300));
    auto* ribbon = new ui::kRibbonBar(frame, false);
    ribbon->CreateRibbon(false);
    ribbon->SetQuickAccess({57600, 57601, 57603, 57643, 57644});
    ribbon->SetSize(0, 0, 1600, ribbon->Metrics().Height());
    frame->Show();
    // Waits for the first paint before timing, so that creating the window and its initial layout
    // stay out of the result.
    if (!ui::bench::FirstPaint(ribbon)) {
        state.SkipWithError("the ribbon did not paint");
        frame->Destroy();
        return;
    }
    // Created after the first paint, so only paints caused by the switches are counted.
    RibbonBenchPaints paints(ribbon);
    bool web = false;
    for (auto _ : state) {
        // Alternates the two states, so that each pass asks for a real change and not the state
        // already set.
        web = !web;
        ribbon->SetRibbonState(web ? kWebCase : kFormCase, true);
        // Update and Pump bring the painting into the timed pass; otherwise it could be put off
        // and run together with a later switch.
        ribbon->Update();
        ui::bench::Pump(); // the paint
    }
    // The average over the run: 200 paints in 100 passes give 2 per switch.
    state.counters["paints_per_switch"] = double(paints.count) / double(state.iterations());
    frame->Destroy();
    ui::bench::Pump();
}
// Real time is reported, so waiting for the display counts as well as processor time.
BENCHMARK(BM_RibbonClientSwitch)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ToolkitRibbonPageSwitch(benchmark::State& state)
{
    if (!RibbonBenchToolkit()) {
        state.SkipWithError("needs a display");
        return;
    }
    // The same 11 tabs, their groups and buttons, as the toolkit's ribbon builds them.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "wxribbon", wxPoint(0, 0), wxSize(1600, 300));
    auto* bar = new wxRibbonBar(frame, wxID_ANY, wxPoint(0, 0), wxSize(1600, 140));
    // The settings object supplies the tabs, groups and items as plain data, so the toolkit bar is
    // filled without creating the other ribbon.
    ui::CIconRegistry registry;
    ui::CRibbonSettings settings(registry);
    settings.DefineRibbon(false);
    settings.LoadRibbon();
    // One bitmap serves all the buttons, so this side of the comparison includes no icon loading.
    const wxBitmap icon = wxBitmap(wxSize(32, 32));
    for (const auto& tab : settings.Tabs()) {
        auto* page = new wxRibbonPage(bar, wxID_ANY, wxString(tab->caption));
        for (const auto& group : tab->groups) {
            auto* panel = new wxRibbonPanel(page, wxID_ANY, wxString(group->caption));
            auto* buttons = new wxRibbonButtonBar(panel);
            for (const auto& item : group->items)
                buttons->AddButton(wxID_ANY, wxString(item.caption), icon);
        }
    }
    // Pages and buttons added to the bar are laid out only by Realise, so it must follow the loops
    // and come before the first paint.
    bar->Realise();
    frame->Show();
    if (!ui::bench::FirstPaint(bar)) {
        state.SkipWithError("the toolkit ribbon did not paint");
        frame->Destroy();
        return;
    }
    RibbonBenchPaints paints(bar);
    // Web case: HOME; form case: the other HOME, one tab further.
    bool first = false;
    for (auto _ : state) {
        first = !first;
        // Switches between the first two pages, starting with page 0. As in the client benchmark,
        // the paint is forced within the pass.
        bar->SetActivePage(size_t(first ? 0 : 1));
        bar->Update();
        ui::bench::Pump();
    }
    state.counters["paints_per_switch"] = double(paints.count) / double(state.iterations());
    frame->Destroy();
    ui::bench::Pump();
}
BENCHMARK(BM_ToolkitRibbonPageSwitch)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Pixels repainted per pointer move between two entries, against the list's area.
void BM_BackstageHoverRepaint(benchmark::State& state)
{
    if (!RibbonBenchToolkit()) {
        state.SkipWithError("needs a display");
        return;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "hover", wxPoint(0, 0), wxSize(400, 400));
    auto* list = new ui::CBackstageListBox(frame, wxID_ANY, wxPoint(0, 0), wxSize(320, 330));
    for (int i = 0; i < 6; ++i) {
        ui::CBackstageListBoxItem item;
        // Gives five large entries with a separator at index 3. The pointer moves stay above it,
        // between the first two entries.
        item.kind = i == 3 ? ui::CBackstageListBoxItem::kSeparator : ui::CBackstageListBoxItem::kLarge;
        item.text = L"Entry";
        list->AddItem(item);
    }
    frame->Show();
    if (!ui::bench::FirstPaint(list)) {
        state.SkipWithError("the list did not paint");
        frame->Destroy();
        return;
    }
    long long repainted = 0, moves = 0;
    // Adds the full area of an entry each time the hook runs for it: an entry 55 high in a list
    // 320 wide adds 17600 pixels.
    list->paintHook = [&](int index) { repainted += list->GetItem(index)->GetHeight() * list->GetClientSize().x; };
    bool top = false;
    for (auto _ : state) {
        top = !top;
        wxMouseEvent move(wxEVT_MOTION);
        // With entries 55 high, y is 20 in the first and 75 in the second, so each pass crosses
        // one boundary.
        move.SetPosition(wxPoint(40, top ? 20 : 55 + 20));
        // The event goes straight to the list's handlers, so the result doesn't depend on where
        // the real pointer is.
        list->ProcessWindowEvent(move);
        list->Update();
        ui::bench::Pump();
        ++moves;
    }
    const double area = double(list->GetClientSize().x) * list->GetClientSize().y;
    // Mean pixels per move as a fraction of the list; the test avoids dividing by zero when no
    // pass ran.
    state.counters["repainted_share"] = moves ? double(repainted) / moves / area : 0.0;
    // The yardstick for the measured share: the entry left and the entry reached, painted once
    // each. With a client height of 330 this is 110 / 330, about 0.33.
    state.counters["two_entries_share"] = (55.0 + 55.0) * list->GetClientSize().x / area;
    // The hook refers to local variables, and Destroy may delete the frame later, so it is removed
    // before the window can paint again.
    list->paintHook = {};
    frame->Destroy();
    ui::bench::Pump();
}
BENCHMARK(BM_BackstageHoverRepaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
