// The web editor in its host view: a 10,000-shape diagram through loadDiagram and
// storeDiagram beside the same page parsing and serialising that text by itself; an
// editor's first ready beside a bare web view loading a small document from our page
// scheme. Needs DISPLAY and the editor resource database the build makes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/utils.h>
#include <wx/webview.h>

#include "platform/chromium/headless_chromium.h"
#include "ui/base/ui_dialog.h"
#include "ui/base/bench_toolkit.h"
#include "ui/frame/frame_common.h"
#include "ui/webeditor/core/page_query.h"
#include "ui/webeditor/svg_editor_view.h"

namespace {

// The static is filled once, on the first call, and holds failure as well as success. A benchmark
// that finds no display or database therefore skips, and the later ones skip too without trying
// the start again.
bool WebEditorBenchToolkit()
{
    static const bool ready = [] {
        if (!ui::bench::StartToolkit("bench_webeditor"))
            return false;
        std::string error;
        return ui::SetWebEditorResourceDb(ui::bench::BesideExecutable("System/editor_resource_prod.db").string(), error);
    }();
    return ready;
}

// Waiting code has to drive both loops: a wait that turned only one of them could stall on work
// queued in the other.
void WebEditorBenchPump()
{
    ui::bench::Pump();
    DrainMessages();
}

// The condition is tested before the clock, so one that already holds returns true without a pump
// round. The sleep keeps the wait from spinning, at the price of about a millisecond of grain in
// whatever is timed through it.
template <class Done>
bool PumpUntil(Done done, int seconds = 60)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        WebEditorBenchPump();
        wxMilliSleep(1);
    }
    return true;
}

// Lays the shapes out 100 to a row, 20 units apart. Shape 250 lands at x = 50 * 20 = 1000, y = 2 *
// 20 = 40. The last of 10,000 starts at 1980, 1980 and ends at 1995, just inside the 2000-unit
// view box; a larger count would run out below it.
std::string ManyShapes(int count)
{
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000" viewBox="0 0 2000 2000">)"
                      R"(<g id="layer1">)";
    for (int i = 0; i < count; ++i)
        svg += "<rect x=\"" + std::to_string(i % 100 * 20) + "\" y=\"" + std::to_string(i / 100 * 20) +
               R"(" width="15" height="15" fill="#ffffff" stroke="#000000" stroke-width="1"/>)";
    return svg + "</g></svg>";
}

// A case frame (no case) holding one editor view.
struct EditorBench {
    ui::kMainFrm* frame = nullptr;
    ui::CSvgEditorHostView* view = nullptr;

    // Returns true once the view reports its diagram loaded, or false after the default 60
    // seconds. After a failure the frame still exists and is left to the destructor.
    bool Open()
    {
        frame = new ui::kMainFrm();
        frame->SetSize(0, 0, 1200, 900);
        view = new ui::CSvgEditorHostView(*frame, frame, ui::WindowId(ui::CFrameCommon::kFirstWebViewId), 1);
        view->SetSize(frame->GetClientSize());
        frame->Show();
        view->Show();
        view->StartEditor();
        return PumpUntil([this] { return view->IsDiagramLoaded(); });
    }
    // Destroy() on a top-level window defers the deletion to the event loop, so a pump round
    // follows to give it a chance to run before the next case.
    ~EditorBench()
    {
        if (frame)
            frame->Destroy();
        WebEditorBenchPump();
    }
};

// Opening the editor and building the text happen before the loop, so the measured time is the
// round trip of the text alone.
void BM_EditorLoadAndStore(benchmark::State& state)
{
    if (!WebEditorBenchToolkit()) {
        state.SkipWithError("needs a display and the editor resource database");
        return;
    }
    EditorBench bench;
    if (!bench.Open()) {
        state.SkipWithError("the editor did not become ready");
        return;
    }
    const std::string svg = ManyShapes(10000);
    const auto pump = [] { WebEditorBenchPump(); };
    for (auto _ : state) {
        std::string error, out;
        // The store runs only if the load returned 0, so error holds the message of whichever call
        // failed.
        if (bench.view->Proxy().loadDiagram(svg, error, pump, 60000) != 0 ||
            bench.view->Proxy().storeDiagram(out, error, "{}", pump, 60000) != 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(out.size());
    }
}
// Real time is used because WebKit runs the page in another process, whose work would not show in
// this process's CPU time. The fixed count stops the library from searching for one by repeated
// runs.
BENCHMARK(BM_EditorLoadAndStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same text parsed and serialised by the page's own DOM, nothing else.
void BM_PageParseAndSerialize(benchmark::State& state)
{
    if (!WebEditorBenchToolkit()) {
        state.SkipWithError("needs a display and the editor resource database");
        return;
    }
    EditorBench bench;
    if (!bench.Open()) {
        state.SkipWithError("the editor did not become ready");
        return;
    }
    // The quoted text is embedded in the script as a string literal. Only the length is returned,
    // so the serialised text does not have to travel back to the host.
    const std::string script = "(function(){var d=new DOMParser().parseFromString(" +
                               Chromium::JsonQuote(ManyShapes(10000)) +
                               ",'image/svg+xml');return new XMLSerializer().serializeToString(d).length;})()";
    auto* native = static_cast<WebKitWebView*>(bench.view->GetWebView()->GetNativeBackend());
    for (auto _ : state) {
        bool done = false;
        // The call returns at once and its callback arrives through the main loop, so the
        // iteration has to pump until the flag is set.
        webkit_web_view_evaluate_javascript(
            native, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer flag) {
                // The finish call hands over a reference to the value, which must be released
                // here.
                if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
                    g_object_unref(value);
                *static_cast<bool*>(flag) = true;
            },
            &done);
        if (!PumpUntil([&done] { return done; })) {
            state.SkipWithError("the page did not answer");
            return;
        }
    }
}
BENCHMARK(BM_PageParseAndSerialize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Frame, view and editor are built anew in each iteration. The bench object is destroyed inside
// the loop body, so the time includes the teardown too.
void BM_EditorFirstReady(benchmark::State& state)
{
    if (!WebEditorBenchToolkit()) {
        state.SkipWithError("needs a display and the editor resource database");
        return;
    }
    for (auto _ : state) {
        EditorBench bench;
        if (!bench.Open()) {
            state.SkipWithError("the editor did not become ready");
            return;
        }
    }
}
BENCHMARK(BM_EditorFirstReady)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A bare web view loading a small document (the editor's style sheet) from our scheme.
void BM_BareWebViewLoad(benchmark::State& state)
{
    if (!WebEditorBenchToolkit()) {
        state.SkipWithError("needs a display and the editor resource database");
        return;
    }
    {
        // The scheme is registered with the first editor.
        EditorBench first;
        // This editor is gone at the end of the block, before timing begins.
        if (!first.Open()) {
            state.SkipWithError("the editor did not become ready");
            return;
        }
    }
    const wxString url = wxString::FromUTF8(webeditor::PageSchemeUrl("http://localhost/cef_editor.css"));
    for (auto _ : state) {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare", wxPoint(0, 0), wxSize(1200, 900));
        wxWebView* web = wxWebView::New(frame, wxID_ANY, wxString(), wxPoint(0, 0), wxSize(1200, 900));
        bool loaded = false;
        // Both handlers are bound before LoadURL, so an early event is not missed.
        web->Bind(wxEVT_WEBVIEW_LOADED, [&loaded](wxWebViewEvent&) { loaded = true; });
        web->Bind(wxEVT_WEBVIEW_ERROR, [&loaded](wxWebViewEvent&) { loaded = true; });
        frame->Show();
        web->LoadURL(url);
        const bool ok = PumpUntil([&loaded] { return loaded; });
        // The teardown comes before the result is checked, so a timeout also disposes of the
        // window.
        frame->Destroy();
        WebEditorBenchPump();
        if (!ok) {
            state.SkipWithError("the page did not load");
            return;
        }
    }
}
BENCHMARK(BM_BareWebViewLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
