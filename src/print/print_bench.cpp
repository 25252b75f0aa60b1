// Print jobs beside their floors, in one run:
// - a 100-page print book written as PDF, beside drawing the same pages to cairo
//   recording surfaces (what drawing costs without any file);
// - a preview page turn (one page drawn at screen resolution), beside poppler
//   rendering the same page of the PDF at the same resolution.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <poppler.h>

#include "platform/gdi/device_context.h"
#include "print/print_context.h"
#include "print/print_info.h"
#include "print/print_test_case.h"

namespace {
constexpr int kBookPages = 100;
constexpr int kPreviewDpi = 96;

// The shared input of all four benchmarks: a temporary folder, the test case and a job whose book
// is already built. Members are destroyed in reverse order, so job goes before the document and
// workbook it points to.
struct BenchCase {
    TempDir dir{"print_bench"};
    print_test::PrintCase c;
    std::unique_ptr<kPrintContext> job;
    BenchCase()
    {
        for (int i = 0; i < kBookPages; ++i) {
            // Indexes 0, 10, up to 90 become diagrams, which gives 10 diagrams and 90 forms.
            kDrawing* form = i % 10 == 0 ? c.AddDiagram(L"Scene " + std::to_wstring(i))
                                         : c.AddForm(L"Form " + std::to_wstring(i), 8.5, 11,
                                                     {L"Value one of " + std::to_wstring(i), L"Second value",
                                                      L"Third value with more words in it", L"Fourth"});
            form->SetProperty(1015, L"Page " + std::to_wstring(i));
        }
        job = std::make_unique<kPrintContext>(nullptr, c.document.get(), c.workbook);
        // Must be set before BuildPrintBook: in PDF mode the job lays pages out on a substitute
        // device when there is no default printer.
        job->SetOutputMode(kPrintContext::kOutputPdf);
        kResult r;
        job->BuildPrintBook(r);
    }
    std::string Pdf() const { return (dir / "book.pdf").string(); }
};

// The local static is built at the first call. The benchmarks call this ahead of their timing
// loops, so building the book is not measured.
BenchCase& Case()
{
    static BenchCase c;
    return c;
}

void BM_BookToPdf(benchmark::State& state)
{
    BenchCase& b = Case();
    for (auto _ : state) {
        std::wstring error;
        // The book exists already, so an iteration covers drawing the pages, writing the PDF and
        // renaming it over the previous one.
        if (!b.job->PrintToPdf(b.dir.File("book.pdf"), false, false, error))
            state.SkipWithError("PDF failed");
    }
    // Counting pages as items lets the rate be compared with the recording-surface benchmark.
    state.SetItemsProcessed(state.iterations() * b.job->GetPageCount());
}
BENCHMARK(BM_BookToPdf)->Unit(benchmark::kMillisecond);

void BM_BookToRecordingSurfaces(benchmark::State& state)
{
    BenchCase& b = Case();
    for (auto _ : state) {
        for (int i = 0; i < b.job->GetPageCount(); ++i) {
            const kPaperSize size = b.job->GetPageSize(i);
            // The extents are in points: a letter page is 612 x 792.
            const cairo_rectangle_t extents{0, 0, size.widthInches * 72, size.heightInches * 72};
            cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
            cairo_t* cr = cairo_create(s);
            // DrawPage works in pixels at kPdfDpi; this scale brings them back to points, so the
            // drawing fills the extents.
            cairo_scale(cr, 72.0 / kPrintContext::kPdfDpi, 72.0 / kPrintContext::kPdfDpi);
            GdiDeviceInfo info;
            info.dpiX = info.dpiY = kPrintContext::kPdfDpi;
            info.width = int(size.widthInches * info.dpiX);
            info.height = int(size.heightInches * info.dpiY);
            info.technology = DT_RASPRINTER;
            {
                // The inner scope ends the CDC before the cairo context attached to it is
                // destroyed.
                CDC dc;
                dc.AttachCairo(cr, info, true);
                // With pdf false, DrawPage leaves out the PDF target, the replayed rich text and
                // the named destination.
                b.job->DrawPage(dc, i, false);
            }
            cairo_destroy(cr);
            cairo_surface_destroy(s);
        }
    }
    state.SetItemsProcessed(state.iterations() * b.job->GetPageCount());
}
BENCHMARK(BM_BookToRecordingSurfaces)->Unit(benchmark::kMillisecond);

void BM_PreviewPageTurn(benchmark::State& state)
{
    BenchCase& b = Case();
    int page = 1;
    for (auto _ : state) {
        const kPaperSize size = b.job->GetPageSize(page - 1);
        CDC dc;
        // Creating the image is part of the measured turn. A letter page at 96 dpi is 816 x 1056
        // pixels.
        dc.CreateImageDC(int(size.widthInches * kPreviewDpi), int(size.heightInches * kPreviewDpi), kPreviewDpi);
        kPrintInfo info;
        info.preview = true;
        info.curPage = unsigned(page);
        b.job->PreparePage(dc, info);
        b.job->PrintPage(dc, info);
        // Page numbers here start at 1, hence the page - 1 above. With 100 pages, 99 leads to 100
        // and 100 back to 1.
        page = page % b.job->GetPageCount() + 1;
    }
}
BENCHMARK(BM_PreviewPageTurn)->Unit(benchmark::kMicrosecond);

void BM_PopplerPageRender(benchmark::State& state)
{
    BenchCase& b = Case();
    std::wstring error;
    // Writes the PDF itself, outside the timed loop, so this benchmark also works when it is run
    // alone.
    b.job->PrintToPdf(b.dir.File("book.pdf"), false, false, error);
    gchar* uri = g_filename_to_uri(b.Pdf().c_str(), nullptr, nullptr);
    PopplerDocument* doc = poppler_document_new_from_file(uri, nullptr, nullptr);
    g_free(uri);
    if (!doc) {
        state.SkipWithError("poppler cannot open the PDF");
        return;
    }
    const int pages = poppler_document_get_n_pages(doc);
    int page = 0;
    for (auto _ : state) {
        PopplerPage* p = poppler_document_get_page(doc, page);
        double w = 0, h = 0;
        poppler_page_get_size(p, &w, &h);
        // Poppler reports points, so 612 x 792 becomes 816 x 1056 pixels, the size of the preview
        // image.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(w * kPreviewDpi / 72),
                                                        int(h * kPreviewDpi / 72));
        cairo_t* cr = cairo_create(s);
        // A new RGB24 image is black and poppler does not paint the paper, so the white background
        // is laid down first.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, kPreviewDpi / 72.0, kPreviewDpi / 72.0);
        poppler_page_render(p, cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        g_object_unref(p);
        // Poppler counts pages from 0, so the plain remainder wraps the last page to the first.
        page = (page + 1) % pages;
    }
    g_object_unref(doc);
}
BENCHMARK(BM_PopplerPageRender)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
