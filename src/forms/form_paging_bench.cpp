// Row paging against its floor: 500 occurrences of a repeating row (a row item, two
// text items and a rule line each) laid out over output pages, against cloning the
// same shapes onto one page (clone, move, add to a layer) with no paging decisions.
#include <benchmark/benchmark.h>

#include <memory>

#include "forms/form_paging.h"
#include "forms/form_row_fixture.h"
#include "shapes/drawing_context.h"

namespace {

constexpr int kOccurrences = 500;

// The world owns the form, so the raw form pointer is valid only until world is reset.
struct BenchForm {
    std::unique_ptr<form_test::World> world = std::make_unique<form_test::World>();
    kDrawing* form = nullptr;

    BenchForm()
    {
        form = world->AddForm(L"Log", L"Log");
        form->AddLayer(L"Form Lines");
        for (int i = 0; i < kOccurrences; ++i) {
            const std::wstring key = std::to_wstring(i);
            // Y falls down the form: occurrence 3 starts at -3000 and its rule line lies at -4000,
            // where occurrence 4 starts.
            const int32_t top = -1000 * i;
            fiFormRow* r = row_test::AddRow(*form, key, L"Entry", top, 10);
            // Each row has its own row key but the same formset key, which makes them occurrences
            // of one repeating row.
            r->SetProperty(RowProp::FormsetRowKey, L"0");
            row_test::AddText(*form, key, L"When", top, L"12:00", 400);
            row_test::AddText(*form, key, L"What", top - 450, L"Observation", 400);
            row_test::AddLine(*form, key, top - 1000);
        }
        auto res = world->Res(form);
        form->FindLayer(L"Form Entry")->LinkFormRows(&res);
    }
};

void BM_PageOccurrences(benchmark::State& state)
{
    size_t pages = 0;
    for (auto _ : state) {
        // Paging writes placements and texts into the form it is given, so each iteration needs a
        // fresh one, built off the clock.
        state.PauseTiming();
        BenchForm b;
        SDC dc;
        state.ResumeTiming();
        pages = FormPaging::PrepareRowOutputPages(b.world->workbook, *b.form, dc).size();
        benchmark::DoNotOptimize(pages);
        state.PauseTiming();
        // Destroying the world here keeps its teardown out of the measurement; b.form dangles from
        // this point on.
        b.world.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_PageOccurrences)->Unit(benchmark::kMillisecond);

void BM_CloneOccurrenceShapes(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        BenchForm b;
        kDrawing page(L"Page", b.form->GetScale());
        kLayer* lines = page.AddLayer(L"Form Lines");
        kLayer* entry = page.AddLayer(L"Form Entry");
        state.ResumeTiming();
        // Clones go into the page's layers, not the source's, so the lists being walked stay
        // unchanged. One pass copies 500 rule lines, then 1500 row and text items.
        for (auto [from, to] : {std::pair{b.form->FindLayer(L"Form Lines"), lines},
                                std::pair{b.form->FindLayer(L"Form Entry"), entry}})
            for (kShape* s : from->GetShapes().Shapes()) {
                kShape* c = s->Clone();
                c->Offset(0, 17);
                to->AddShape(c, false);
            }
        benchmark::DoNotOptimize(entry->GetShapes().Shapes().size());
        state.PauseTiming();
        b.world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloneOccurrenceShapes)->Unit(benchmark::kMillisecond);

} // namespace
