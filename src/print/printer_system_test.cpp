// The default printer as a private CUPS server reports it, and no printer without one.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include "platform/gdi/device_context.h"
#include "print/printer_dc.h"
#include "print/printer_record.h"
#include "print/print_server_fixture.h"

TEST(PrinterSystem, NoServerMeansNoPrinter)
{
    // The socket path lies in a fresh directory where this test starts no server, so each query
    // below has to cope with a failed connection.
    TempDir dir;
    cupsSetServer((dir / "none.sock").string().c_str());
    kPrinterInfo info;
    EXPECT_FALSE(QueryDefaultPrinter(info));
    EXPECT_EQ(CreateDefaultPrinterDC(), nullptr);
    EXPECT_FALSE(GetPrinterSystem().DefaultPrinter().has_value());
    kPrtSettingsEx wanted;
    wanted.printerName = L"Office";
    EXPECT_FALSE(GetPrinterSystem().OpenPrinter(wanted).has_value());
    // Null puts the CUPS library back on its default server; otherwise the dead socket path would
    // stay set for later tests in this process.
    cupsSetServer(nullptr);
}

TEST(PrinterSystem, DefaultQueueOfAPrivateServer)
{
    if (!print_test::PrivatePrintServer::Available())
        GTEST_SKIP() << "cupsd is not installed";
    print_test::PrivatePrintServer server;
    ASSERT_TRUE(server.Running());
    {
        // A server without queues has no default printer.
        kPrinterInfo none;
        EXPECT_FALSE(QueryDefaultPrinter(none));
    }
    // Lab goes in first but only Office is added with true, so the checks below tell the default
    // queue from the first one.
    ASSERT_TRUE(server.AddQueue("Lab", false));
    ASSERT_TRUE(server.AddQueue("Office", true));

    kPrinterInfo info;
    ASSERT_TRUE(QueryDefaultPrinter(info));
    EXPECT_EQ(info.name, "Office");
    EXPECT_EQ(info.paper, kPaperSize{});  // a queue that names no paper: letter
    std::unique_ptr<CDC> dc = CreateDefaultPrinterDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSX), 300);
    // At 300 dots per inch a letter page 8.5 inches wide gives 2550 pixels.
    EXPECT_EQ(dc->GetDeviceCaps(HORZRES), int(info.paper.widthInches * 300));

    std::optional<kPrinterRecord> office = GetPrinterSystem().DefaultPrinter();
    ASSERT_TRUE(office.has_value());
    EXPECT_EQ(office->printerName, L"Office");
    kPrtSettingsEx wanted;
    wanted.printerName = L"Lab";
    wanted.orientation = 2;
    wanted.paperSize = 5;
    std::optional<kPrinterRecord> lab = GetPrinterSystem().OpenPrinter(wanted);
    ASSERT_TRUE(lab.has_value());
    // The fields read name, orientation, paper, source and four empty texts. The source was not
    // set above, yet 7, the automatic source, is expected.
    EXPECT_EQ(lab->ToSettings().ToString(), L"Lab|2|5|7||||");
    wanted.printerName = L"Gone";
    EXPECT_FALSE(GetPrinterSystem().OpenPrinter(wanted).has_value());
}
