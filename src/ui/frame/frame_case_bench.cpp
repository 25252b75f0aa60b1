// In this process, under the display: opening a case of 200 scenes to its first painted
// case window, beside opening the same file headless (the document only); and a client
// switch of the frame (form to diagram and back), beside a bare Freeze, show, hide and
// Thaw of the same windows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/panel.h>

#include "core/appdata_path.h"
#include "core/res_string.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/workbook_coll.h"
#include "platform/resources/resource_library.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"
#include "ui/base/bench_toolkit.h"
#include "ui/base/pane_manager.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/frame_bench_case.h"
#include "ui/frame/frame_common.h"

namespace {

// Gives one form and 199 diagrams, 4000 shapes in all.
constexpr int kBenchScenes = 200;

// The file is written on the first call and then shared by all benchmarks here, so none of them
// may change it.
BenchCaseFile& BenchCase()
{
    static BenchCaseFile file(kBenchScenes);
    return file;
}

struct FrameBenchHost : DossekDocHost {
    std::wstring GetProductName() const override { return L"Vistrel"; }
};

struct FrameBenchServices : ui::IFrameAppServices {
    std::wstring AppTitle() override { return L"Vistrel 8.1"; }
    CSettingsMgr* UserSettings() override { return nullptr; }
    void OpenNewDocument(const std::wstring&) override {}
    std::optional<std::wstring> HelpDocumentPath(UINT) override { return std::nullopt; }
    // Plain panels stand for the form view and the diagram editor.
    wxWindow* CreateClientView(ui::CFrameCommon&, int childId, wxWindow* parent) override
    {
        // Any other id gets no view. The bare benchmark below looks up its two windows by these
        // same ids.
        if (childId != ui::CFrameCommon::kFormViewId && childId != ui::CFrameCommon::kLegacyViewId)
            return nullptr;
        return new wxPanel(parent, ui::WindowId(childId));
    }
};

// The toolkit, the resource library, the document host and the frame services, set up
// once for the run; what is missing, or empty when all is there.
const std::string& FrameBenchMissing()
{
    // The lambda runs once and its result is kept, so a failed setup makes each benchmark skip
    // with the same text instead of trying again.
    static const std::string missing = []() -> std::string {
        if (!std::getenv("DISPLAY"))
            return "needs a display";
        if (!ui::bench::StartToolkit("bench_frame", false))
            return "the toolkit did not start";
        std::string error;
        if (!ui::bench::UseEnglishLibrary(error))
            return "no resource library: " + error;
        // This folder, the host and the services are static because they are used long after the
        // lambda returns: the last two are registered by address.
        static TempDir data("bench_frame_data");
        const std::wstring folder = Unicode::FromUtf8(data.path().string());
        kAppdataPath::SetDataFolderProvider([folder] { return folder; });
        static FrameBenchHost host;
        SetDossekDocHost(&host);
        static FrameBenchServices services;
        ui::SetFrameAppServices(&services);
        // The benchmarks close their only frame and later open another in the same process, so
        // closing the last one must do nothing here.
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        // Calling BenchCase() here also writes the file during setup, before any timed loop
        // starts.
        return BenchCase().ok ? std::string() : std::string("the case file was not written");
    }();
    return missing;
}

// Dispatches the toolkit's events until done() holds (or a minute passes).
bool PumpUntil(const std::function<bool()>& done)
{
    // The condition is tested before the limit, so one that already holds returns true without
    // dispatching anything. The limit is looked at only between yields and cannot interrupt a
    // handler that is running.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        // With true, a nested call returns quietly instead of raising an assertion.
        wxTheApp->Yield(true);
    }
    return true;
}

// Takes a frame whose document belongs to the caller. The slot is cleared first so that the frame
// no longer points to a document about to be closed. Destroy() only schedules the deletion of a
// top-level window, so events are pumped until the frame list is empty; this relies on no other
// frame being open.
void DestroyBenchFrame(ui::kMainFrm* frame)
{
    *frame->GetDocumentSlot() = nullptr;
    frame->Destroy();
    PumpUntil([] { return ui::CUiFrame::Frames().empty(); });
}

void BM_OpenCaseHeadless(benchmark::State& state)
{
    // Asked before the loop, so the one-time setup stays out of the measured time.
    if (const std::string& missing = FrameBenchMissing(); !missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    const std::wstring path = Unicode::FromUtf8(BenchCase().path.string());
    for (auto _ : state) {
        CDossekDoc doc;
        if (!doc.OnOpenDocument(path)) {
            state.SkipWithError("the case did not open");
            return;
        }
        // Keeps the compiler from dropping the scene count as an unused result.
        benchmark::DoNotOptimize(doc.GetWorkbook()->GetSceneCount());
        // Closing is left out of the measurement, as it is in the frame benchmark, so the two
        // results differ by the cost of the frame.
        state.PauseTiming();
        doc.OnCloseDocument();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenCaseHeadless)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_OpenCaseToFirstPaintedFrame(benchmark::State& state)
{
    if (const std::string& missing = FrameBenchMissing(); !missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    const std::wstring path = Unicode::FromUtf8(BenchCase().path.string());
    for (auto _ : state) {
        CDossekDoc doc;
        if (!doc.OnOpenDocument(path)) {
            state.SkipWithError("the case did not open");
            return;
        }
        auto* frame = new ui::kMainFrm();
        *frame->GetDocumentSlot() = &doc;
        // The handler holds a reference to this local, so the frame has to be gone before the
        // iteration ends.
        bool painted = false;
        // Set before the frame is created and shown, so that the first paint cannot be missed.
        frame->SetFirstPaintHandler([&painted] { painted = true; });
        if (!frame->CreateChrome()) {
            state.SkipWithError("the frame was not made");
            return;
        }
        frame->SetSize(0, 0, 1280, 800);
        frame->Show();
        frame->ActivateFrame();
        const bool done = PumpUntil([&painted] { return painted; });
        // The clock stops as soon as the paint is seen or the wait gives up. The result is checked
        // only after the teardown, so a timeout also leaves no frame or open document behind.
        state.PauseTiming();
        DestroyBenchFrame(frame);
        doc.OnCloseDocument();
        if (!done) {
            state.SkipWithError("the frame did not paint");
            return;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenCaseToFirstPaintedFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// One frame over the case, showing its form; each step switches to a diagram and back.
struct SwitchingFrame {
    CDossekDoc doc;
    // Stays null if the document does not open, which the destructor tests for.
    ui::kMainFrm* frame = nullptr;
    // Returns false at the first step that fails and cleans up nothing itself; the destructor
    // handles a half-opened state.
    bool Open()
    {
        if (!doc.OnOpenDocument(Unicode::FromUtf8(BenchCase().path.string())))
            return false;
        frame = new ui::kMainFrm();
        *frame->GetDocumentSlot() = &doc;
        if (!frame->CreateChrome())
            return false;
        frame->SetSize(0, 0, 1280, 800);
        frame->Show();
        frame->ActivateFrame();
        // Waits until the frame counts as shown, not until it has painted.
        return PumpUntil([this] { return frame->IsShownOnScreen(); });
    }
    // The frame goes first and the document second, because the frame works on the document until
    // it is destroyed.
    ~SwitchingFrame()
    {
        if (frame)
            DestroyBenchFrame(frame);
        doc.OnCloseDocument();
    }
};

void BM_ClientSwitchFormToDiagramAndBack(benchmark::State& state)
{
    if (const std::string& missing = FrameBenchMissing(); !missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    SwitchingFrame f;
    if (!f.Open()) {
        state.SkipWithError("the frame did not show");
        return;
    }
    kWrkBk* wb = f.doc.GetWorkbook();
    for (auto _ : state) {
        // Scene 1 is a diagram and scene 0 the form, so each iteration ends where it began and the
        // next one measures the same two switches.
        f.frame->ActivateScene(*wb->GetSceneAt(1));
        f.frame->ActivateScene(*wb->GetSceneAt(0));
        // Events the switches left pending are dispatched inside the measured time.
        wxTheApp->Yield(true);
    }
}
// No iteration count is fixed, so the library repeats the step until the timing is stable; opening
// the frame happens once, before the loop.
BENCHMARK(BM_ClientSwitchFormToDiagramAndBack)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareFreezeShowHideThawOfTheSameWindows(benchmark::State& state)
{
    if (const std::string& missing = FrameBenchMissing(); !missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    SwitchingFrame f;
    if (!f.Open()) {
        state.SkipWithError("the frame did not show");
        return;
    }
    // The windows and the pane manager are fetched up front, so the lookups are not measured.
    wxWindow* form = f.frame->GetClientView(ui::CFrameCommon::kFormViewId);
    wxWindow* diagram = f.frame->GetClientView(ui::CFrameCommon::kLegacyViewId);
    ui::CPaneManager* panes = f.frame->GetPaneManager();
    for (auto _ : state) {
        // First to the diagram with both panes shown, then back to the form with both closed,
        // which restores the state for the next iteration.
        for (bool toDiagram : {true, false}) {
            // Holds back repainting until the matching Thaw(), so the steps between are not drawn
            // one by one. The calls are counted, so each Freeze() needs its Thaw().
            f.frame->Freeze();
            form->Show(!toDiagram);
            diagram->Show(toDiagram);
            if (toDiagram) {
                panes->ShowPane(ui::CFrameCommon::kSymbolPaneId);
                panes->ShowPane(ui::CFrameCommon::kPropertiesPaneId);
            } else {
                panes->ClosePane(ui::CFrameCommon::kSymbolPaneId);
                panes->ClosePane(ui::CFrameCommon::kPropertiesPaneId);
            }
            panes->Update();
            f.frame->Layout();
            f.frame->Thaw();
        }
        // One yield for both directions, as in the scene switch above, to keep the two figures
        // comparable.
        wxTheApp->Yield(true);
    }
}
BENCHMARK(BM_BareFreezeShowHideThawOfTheSameWindows)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
