// A page the preview draws matches the same page of the job's PDF rendered by poppler.
#include <gtest/gtest.h>

#include <cairo.h>
#include <cmath>
#include <poppler.h>

#include "platform/gdi/device_context.h"
#include "print/print_context.h"
#include "print/print_info.h"
#include "print/print_test_case.h"

namespace {
// Share of the inked pixels of a that have ink of b within one pixel. Ink is any pixel
// darker than white by more than 8: a PDF's hairlines render lighter than a preview's
// one-pixel lines, but in the same places.
double InkCovered(cairo_surface_t* a, cairo_surface_t* b)
{
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    auto ink = [](cairo_surface_t* s, int x, int y) {
        const unsigned char* p = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
        return p[0] < 247 || p[1] < 247 || p[2] < 247;
    };
    long inked = 0, covered = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!ink(a, x, y))
                continue;
            ++inked;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h && ink(b, x + dx, y + dy);
            covered += near;
        }
    return inked ? double(covered) / inked : 0.0;
}

cairo_surface_t* RenderWithPoppler(const std::string& pdf, int page, int width, int height, int dpi)
{
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, &error);
    PopplerDocument* doc = uri ? poppler_document_new_from_file(uri, nullptr, &error) : nullptr;
    g_free(uri);
    if (!doc) {
        if (error)
            g_error_free(error);
        return nullptr;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, dpi / 72.0, dpi / 72.0);
    if (PopplerPage* p = poppler_document_get_page(doc, page)) {
        poppler_page_render_for_printing(p, cr);
        g_object_unref(p);
    }
    cairo_destroy(cr);
    g_object_unref(doc);
    return s;
}
} // namespace

TEST(PrintPreview, PageMatchesPopplerRenderingOfThePdf)
{
    TempDir dir;
    print_test::PrintCase c(L"Office|2|1|7||||");
    c.AddDiagram(L"Scene");
    c.AddForm(L"Report", 8.5, 11, {L"Alpha", L"Bravo"});
    c.AddForm(L"Card", 5, 7.5, {L"Charlie"}, true);
    kPrintContext job(nullptr, c.document.get(), c.workbook);
    std::wstring error;
    ASSERT_TRUE(job.PrintToPdf(dir.File("case.pdf"), false, false, error)) << std::string(error.begin(), error.end());
    ASSERT_EQ(job.GetPageCount(), 3);

    const int dpi = 48;
    for (int i = 0; i < job.GetPageCount(); ++i) {
        const kPaperSize size = job.GetPageSize(i);
        const int w = int(size.widthInches * dpi), h = int(size.heightInches * dpi);
        CDC preview;
        ASSERT_TRUE(preview.CreateImageDC(w, h, dpi));
        kPrintInfo info;
        info.preview = true;
        info.curPage = unsigned(i + 1);
        job.PreparePage(preview, info);
        job.PrintPage(preview, info);
        cairo_surface_t* reference = RenderWithPoppler((dir / "case.pdf").string(), i, w, h, dpi);
        ASSERT_NE(reference, nullptr);
        // Both ways: nothing drawn in only one of them (a blank, shifted or scaled page
        // covers little of the other's ink).
        cairo_surface_t* ours = preview.GetImage()->Surface();
        EXPECT_GT(InkCovered(ours, reference), 0.97) << "page " << i + 1;
        EXPECT_GT(InkCovered(reference, ours), 0.97) << "page " << i + 1;
        cairo_surface_destroy(reference);
    }
}
