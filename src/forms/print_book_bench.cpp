// The print book of a case holding one form of 1,000 rows, built for a 600-dpi PDF
// printer, against its floor: cloning the case's scenes (kShape::Clone) into a new
// workbook without any page preparation.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "drawing/print_book.h"
#include "drawing/workbook.h"
#include "forms/form_row_fixture.h"
#include "platform/gdi/device_context.h"

namespace {

constexpr int kBookRows = 1000;

// Holds the world by pointer so that the loops can destroy it while the timer is paused.
struct BookBenchCase {
    std::unique_ptr<form_test::World> world = std::make_unique<form_test::World>();

    BookBenchCase()
    {
        kDrawing* form = world->AddForm(L"Log", L"Log");
        form->AddLayer(L"Form Lines");
        for (int i = 0; i < kBookRows; ++i) {
            const std::wstring key = std::to_wstring(i);
            // Rows are stacked downwards 1000 units apart: row 3 starts at -3000 with When at its
            // top, What at -3450 and its line at -4000, where row 4 starts.
            const int32_t top = -1000 * i;
            row_test::AddRow(*form, key, L"Row" + key, top, 0);
            row_test::AddText(*form, key, L"When" + key, top, L"12:00", 400);
            row_test::AddText(*form, key, L"What" + key, top - 450, L"Observation " + key, 400);
            row_test::AddLine(*form, key, top - 1000);
        }
        auto res = world->Res(form);
        form->FindLayer(L"Form Entry")->LinkFormRows(&res);
        auto* diagram = new kDrawing(L"Scene", DgmScale(2, 2, 20.0, 100));
        diagram->SetPropertyInt(82, 3);
        world->workbook.Scenes().AddTail(diagram);
    }
};

// One fixed path, so each iteration overwrites the same file and the end of the benchmark can
// remove it.
const std::string& BookBenchPdf()
{
    static const std::string path = (std::filesystem::temp_directory_path() / "print_book_bench.pdf").string();
    return path;
}

void BM_PrintBook(benchmark::State& state)
{
    size_t pages = 0;
    for (auto _ : state) {
        // Each iteration prints a new case; building it and opening the printer stay outside the
        // measured time.
        state.PauseTiming();
        BookBenchCase c;
        CDC printer;
        printer.CreatePdfDC(BookBenchPdf(), 8.5, 11, 600);
        kPrintBookRequest request;
        request.printer = &printer;
        state.ResumeTiming();
        c.world->workbook.Qry_PrintBook(request);
        // Without a book the counter shows 0, which makes a failed build visible beside its time.
        pages = request.book ? request.book->GetSceneCount() : 0;
        state.PauseTiming();
        // The book, the case and the printer are released before the timer resumes, since the
        // destructors at the end of the loop body run after that and would otherwise be measured.
        request.book.reset();
        c.world.reset();
        printer.DeleteDC();
        state.ResumeTiming();
    }
    state.counters["pages"] = double(pages);
    std::error_code ec;
    // The error_code overload does not throw, so a file that cannot be removed does not end the
    // run.
    std::filesystem::remove(BookBenchPdf(), ec);
}
BENCHMARK(BM_PrintBook)->Unit(benchmark::kMillisecond);

void BM_CloneCaseScenes(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        BookBenchCase c;
        state.ResumeTiming();
        kWrkBk copy;
        // The same case as in BM_PrintBook, copied scene by scene with no printer involved, so the
        // difference between the two times is the cost of page preparation.
        for (kDrawing* scene : c.world->workbook.GetScenes())
            copy.Scenes().AddTail(static_cast<kDrawing*>(scene->Clone()));
        // Using the count keeps the compiler from dropping the copy as unused.
        benchmark::DoNotOptimize(copy.GetSceneCount());
        state.PauseTiming();
        c.world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloneCaseScenes)->Unit(benchmark::kMillisecond);

} // namespace
