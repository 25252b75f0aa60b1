// The toolkit's print loop over a print job: the bridge's pages as the loop asks for
// them, and the printer record in the toolkit's print settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "print/print_context.h"
#include "print/print_server_fixture.h"
#include "print/print_test_case.h"
#include "print/printer_record.h"
#include "ui/views/print_bridge.h"

namespace {
// Share of non-white pixels in a band of rows of an image.
double InkInRows(const wxImage& image, int top, int bottom)
{
    long ink = 0, all = 0;
    for (int y = std::max(0, top); y < std::min(image.GetHeight(), bottom); ++y)
        for (int x = 0; x < image.GetWidth(); ++x, ++all)
            ink += image.GetRed(x, y) < 200 || image.GetGreen(x, y) < 200 || image.GetBlue(x, y) < 200;
    return all ? double(ink) / all : 0.0;
}
} // namespace

TEST(PrintBridge, LoopGetsTheJobsPagesDrawnOnItsPage)
{
    print_test::PrintCase c;
    c.AddDiagram(L"Scene");
    c.AddForm(L"Report", 8.5, 11, {L"Alpha", L"Bravo"});
    c.AddForm(L"Notes", 8.5, 11, {L"Charlie"});
    kPrintContext job(nullptr, c.document.get(), c.workbook);
    // No print server here: the book is laid out on a page of the job's paper, as for a PDF.
    job.SetOutputMode(kPrintContext::kOutputPdf);
    kResult built;
    job.BuildPrintBook(built);
    ASSERT_TRUE(built.Succeeded());

    ui::CPrintBridge bridge(job, "case");
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    bridge.GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ((std::vector<int>{minPage, maxPage, from, to}), (std::vector<int>{1, 3, 1, 3}));
    EXPECT_FALSE(bridge.HasPage(4));

    // A letter page at 50 pixels an inch, as the print loop hands it over. Page 2 is a
    // form whose fields lie one inch apart from one inch down, framed half an inch in.
    const int w = 425, h = 550;
    wxBitmap page(w, h, 24);
    {
        wxMemoryDC dc(page);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        bridge.SetDC(&dc);
        bridge.SetPPIPrinter(50, 50);
        bridge.SetPageSizePixels(w, h);
        EXPECT_TRUE(bridge.OnPrintPage(2));
        EXPECT_FALSE(bridge.OnPrintPage(4));
        bridge.SetDC(nullptr);
    }
    const wxImage image = page.ConvertToImage();
    EXPECT_GT(InkInRows(image, 23, 28), 0.15);  // the frame's top edge (one row of five)
    EXPECT_GT(InkInRows(image, 50, 76), 0.01);  // the first field
    EXPECT_LT(InkInRows(image, 80, 95), 0.03);  // between the fields: the frame's sides only
    EXPECT_EQ(bridge.PagesPrinted(), 1);
}

TEST(PrintBridge, PrintingWithoutTheDialogLandsOneJobInTheQueue)
{
    if (!print_test::PrivatePrintServer::Available())
        GTEST_SKIP() << "cupsd is not installed";
    print_test::PrivatePrintServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(server.AddQueue("Office", true));
    setenv("CUPS_SERVER", server.Socket().c_str(), 1);
    // The toolkit's printing goes to the print system only.
    GtkSettings* gtk = gtk_settings_get_default();
    gchar* backends = nullptr;
    g_object_get(gtk, "gtk-print-backends", &backends, nullptr);
    g_object_set(gtk, "gtk-print-backends", "cups", nullptr);

    print_test::PrintCase c;
    c.AddForm(L"Report", 8.5, 11, {L"Alpha"});
    c.AddForm(L"Notes", 8.5, 11, {L"Charlie"});
    kPrintContext job(nullptr, c.document.get(), c.workbook);
    kResult built;
    job.BuildPrintBook(built);
    ASSERT_TRUE(built.Succeeded());
    kPrinterRecord office;
    office.printerName = L"Office";
    wxPrintData data;
    ui::ApplyPrinterRecord(office, data);
    EXPECT_TRUE(ui::RunPrintJob(nullptr, job, data, false));
    // The job is spooled once the print run has returned.
    for (int i = 0; i < 500 && server.JobCount("Office") == 0; ++i)
        wxYield();
    EXPECT_EQ(server.JobCount("Office"), 1);
    // The server keeps the job's document: the case's pages as PDF.
    for (int i = 0; i < 500 && server.JobCount("Office", CUPS_WHICHJOBS_COMPLETED) == 0; ++i)
        wxMilliSleep(10);
    ASSERT_EQ(server.JobCount("Office", CUPS_WHICHJOBS_COMPLETED), 1);
    const std::string printed = server.SpooledDocument(1).string();
    const std::string info = print_test::RunForOutput("pdfinfo '" + printed + "'");
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +2\n"))) << info;
    const std::string text = print_test::RunForOutput("pdftotext '" + printed + "' -");
    EXPECT_LT(text.find("Alpha"), text.find("Charlie")) << text;
    EXPECT_NE(text.find("Charlie"), std::string::npos) << text;

    g_object_set(gtk, "gtk-print-backends", backends, nullptr);
    g_free(backends);
    unsetenv("CUPS_SERVER");
}

TEST(PrintBridge, PrinterRecordRoundTripsThroughTheToolkitSettings)
{
    kPrinterRecord r;
    r.printerName = L"Lab";
    r.orientation = 2;
    r.paperSize = 5;
    wxPrintData data;
    ui::ApplyPrinterRecord(r, data);
    EXPECT_EQ(data.GetPrinterName(), wxString("Lab"));
    EXPECT_EQ(data.GetOrientation(), wxLANDSCAPE);
    kPrinterRecord back;
    ui::ReadPrinterRecord(data, back);
    EXPECT_EQ(back.printerName, L"Lab");
    EXPECT_EQ(back.orientation, 2);
    EXPECT_EQ(back.paperSize, 5);
}
