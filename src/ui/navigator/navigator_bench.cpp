// A navigator rebuild of a case of 200 forms and 500 photographs (the rows of both
// panels read from the case, then laid out as the panels paint them), beside laying out
// the same 700 rows alone. The ratio is Rebuild / LayoutAlone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "ui/navigator/navigator_dialog.h"

namespace {

constexpr int kBenchForms = 200, kBenchPhotos = 500;
constexpr int kBenchWidth = 180, kBenchIcon = 48, kBenchCaption = 18;

// Each form is a scene of the document's own workbook, while each photograph is a workbook of its
// own holding one page, so a rebuild has to open 500 workbooks for the attachments panel. Forms
// are numbered from 1: i = 0 gives "Page 1" both as name and as property 18.
struct NavBenchCase {
    std::unique_ptr<CDossekDoc> doc = std::make_unique<CDossekDoc>();
    NavBenchCase()
    {
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        for (int i = 0; i < kBenchForms; ++i) {
            auto* form = new kDrawing(L"Page " + std::to_wstring(i + 1), DgmScale());
            form->SetProperty(82, L"1");
            form->SetProperty(18, L"Page " + std::to_wstring(i + 1));
            doc->GetWorkbook()->Scenes().AddTail(form);
        }
        for (int i = 0; i < kBenchPhotos; ++i) {
            auto book = std::make_unique<kWrkBk>();
            wchar_t guid[40];
            // The index is padded to twelve digits, so i = 7 ends in 000000000007 and no two
            // attachments share a GUID. The text is 38 characters, which with its terminator fits
            // the 40 of the buffer.
            std::swprintf(guid, 40, L"{6AC27878-A6FA-4155-BA85-%012d}", i);
            book->SetProperty(60, guid);
            book->SetProperty(82, L"10");
            book->SetProperty(92, std::to_wstring(i + 1));
            auto* page = new kDrawing(L"photo" + std::to_wstring(i) + L".jpg", DgmScale());
            page->SetProperty(82, L"10");
            book->Scenes().AddTail(page);
            doc->Attachments().InsertAt(book.release(), i);
        }
    }
};

// The summed heights are returned so that DoNotOptimize has a value depending on each row.
int LayOut(size_t rows)
{
    int bottom = 0;
    for (size_t i = 0; i < rows; ++i)
        bottom += navcore::LayoutNavRow(int(i), kBenchWidth, kBenchIcon, kBenchCaption).height;
    return bottom;
}

void BM_NavigatorRebuild(benchmark::State& state)
{
    NavBenchCase c;
    for (auto _ : state) {
        const std::vector<navcore::NavRow> forms = ui::NavFormRows(*c.doc, true);
        const std::vector<navcore::NavRow> photos = ui::NavAttachmentRows(*c.doc);
        // A rebuild that dropped rows would run faster and flatter the ratio, so a wrong count
        // ends the run as an error. The case itself is built once, outside the timed loop.
        if (forms.size() != size_t(kBenchForms) || photos.size() != size_t(kBenchPhotos))
            state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(LayOut(forms.size()) + LayOut(photos.size()));
    }
    state.SetItemsProcessed(state.iterations() * (kBenchForms + kBenchPhotos));
}
BENCHMARK(BM_NavigatorRebuild)->Unit(benchmark::kMicrosecond);

void BM_NavigatorLayoutAlone(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LayOut(kBenchForms) + LayOut(kBenchPhotos));
    state.SetItemsProcessed(state.iterations() * (kBenchForms + kBenchPhotos));
}
BENCHMARK(BM_NavigatorLayoutAlone)->Unit(benchmark::kMicrosecond);

} // namespace
