// The form-entry window against the model alone (run under a display, e.g.
// tools/with-xvfb):
// - Tab across a form of 200 text items (each step ends one edit, writing its value, and
//   begins the next), beside the same 200 value writes through the form's
//   Exec_ShapeAttrib;
// - one keystroke's completion in a combo of 5,000 entries, beside a plain prefix scan
//   of the same list.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include "core/edit_table.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_text.h"
#include "shapes/events.h"
#include "ui/base/bench_toolkit.h"
#include "ui/formentry/core/combo_list.h"
#include "ui/formentry/form_entry_wnd.h"

namespace {

bool FormBenchToolkit() { return ui::bench::StartToolkit("bench_formentry"); }

void FormBenchPump() { ui::bench::Pump(20); }

// A case whose one form holds 200 text items in two columns.
struct FormBenchCase {
    std::unique_ptr<CDossekDoc> doc = std::make_unique<CDossekDoc>();
    kDrawing* form = nullptr;
    std::vector<fiText*> items;
    FormBenchCase()
    {
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        form = new kDrawing(L"Bench", DgmScale(2, 2, 48.0, 100));
        form->SetPropertyInt(82, 1);
        kLayer* layer = form->AddLayer(L"Form Entry");
        doc->GetWorkbook()->Scenes().AddTail(form);
        for (int i = 0; i < 200; ++i) {
            const int32_t x = (i % 2) * 4000, y = 100000 - (i / 2) * 1000;
            auto* t = new fiText(WorldRect{x + 100, y, x + 3900, y - 800}, L"T" + std::to_wstring(i));
            t->SetPropertyInt(ItemProp::ValidationRule, 0);
            layer->AddShape(t, false);
            t->EnsureTextElement(form, {uint32_t(layer->GetId()), uint32_t(t->GetId())});
            items.push_back(t);
        }
    }
};

void BM_TabAcross200Items(benchmark::State& state)
{
    if (!FormBenchToolkit()) {
        state.SkipWithError("no display");
        return;
    }
    FormBenchCase c;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(700, 900));
    auto* wnd = new ui::kWndFormEntry(frame, wxID_ANY);
    frame->Show();
    wnd->SetSize(frame->GetClientSize());
    wnd->SetForm(c.doc.get(), c.form->GetId(), 0, nullptr);
    FormBenchPump();
    int round = 0;
    for (auto _ : state) {
        wnd->ActivateEditor(0);
        for (int i = 0; i < 200; ++i) {
            // Each field gets a new value, as typed, then Tab.
            wnd->GetEditControl()->ChangeValue(wxString::Format("v%d-%d", round, i));
            wnd->MoveFocus(false);
        }
        wnd->EndEditing();
        ++round;
    }
    wnd->DetachForm();
    frame->Destroy();
    FormBenchPump();
}
BENCHMARK(BM_TabAcross200Items)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShapeAttrib200Writes(benchmark::State& state)
{
    FormBenchCase c;
    kToolContext tc;
    const uint32_t layer = uint32_t(c.form->FindLayer(L"Form Entry")->GetId());
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            fiText* t = c.items[size_t(i)];
            event_shapeAttrib ev(&tc, L"SETTEXT", L"FINAL", L"v" + std::to_wstring(round) + L"-" + std::to_wstring(i),
                                 t->GetText(), 0, 0, 0);
            c.form->Exec_ShapeAttrib(ev, {layer, uint32_t(t->GetId())});
        }
        ++round;
    }
}
BENCHMARK(BM_ShapeAttrib200Writes)->Unit(benchmark::kMillisecond)->UseRealTime();

kEditTable& FormBenchCombo()
{
    static kEditTable table = [] {
        kEditTable t(L"Big");
        for (int i = 0; i < 5000; ++i)
            t.AddRow(L"C" + std::to_wstring(i), L"Entry number " + std::to_wstring(i));
        return t;
    }();
    return table;
}

// The keystroke that makes "entry number 4999" (the last entry) match.
const std::wstring kFormBenchTyped = L"Entry number 4999";

void BM_ComboKeystroke5000(benchmark::State& state)
{
    kEditTable& t = FormBenchCombo();
    for (auto _ : state) {
        std::wstring last = kFormBenchTyped.substr(0, kFormBenchTyped.size() - 1);
        benchmark::DoNotOptimize(ComboList::CompleteTyping(t, 2, true, kFormBenchTyped, last));
    }
}
BENCHMARK(BM_ComboKeystroke5000)->Unit(benchmark::kMicrosecond);

void BM_PrefixScan5000(benchmark::State& state)
{
    kEditTable& t = FormBenchCombo();
    for (auto _ : state) {
        int found = -1;
        const auto& texts = t.GetTexts();
        for (size_t i = 0; i < texts.size() && found < 0; ++i)
            if (GlobalUtil::EqualsNoCase(std::wstring_view(texts[i]).substr(0, kFormBenchTyped.size()), kFormBenchTyped))
                found = int(i);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PrefixScan5000)->Unit(benchmark::kMicrosecond);

} // namespace
