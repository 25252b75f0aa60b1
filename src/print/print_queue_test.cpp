// A case printed on a queue of a private print server: the job the server keeps is our
// PDF, and failures say why and leave no working file behind.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "print/print_queue.h"
#include "print/print_server_fixture.h"
#include "print/print_test_case.h"
#include "tests/support/scoped_env.h"

namespace {

// An iterator opened on an empty folder already equals the end iterator, so a single leftover file
// makes this false.
bool FolderIsEmpty(const std::filesystem::path& folder)
{
    return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

} // namespace

TEST(PrintQueue, CasePagesBecomeOneJobOnTheNamedOrDefaultQueue)
{
    if (!print_test::PrivatePrintServer::Available())
        GTEST_SKIP() << "cupsd is not installed";
    print_test::PrivatePrintServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(server.AddQueue("Office", true));
    ASSERT_TRUE(server.AddQueue("Lab", false));
    TempDir working("print_queue_tmp");
    // QueueWorkingPdf asks temp_directory_path for its folder, which looks at TMPDIR first, so its
    // files land here, where a leftover one shows.
    const ScopedEnv tmp("TMPDIR", working.path().string());

    print_test::PrintCase c;
    c.document->SetPathName(L"/cases/incident.vqs", false);
    c.AddDiagram(L"Scene");
    c.AddForm(L"Report", 8.5, 11, {L"Alpha"});
    // Has no drawings, so its row gets past the printer lookup and fails while the PDF is made.
    print_test::PrintCase empty;

    struct Row {
        std::wstring queue;
        print_test::PrintCase* printed;
        std::string jobQueue;   // empty: no job
        std::wstring error;
    } rows[] = {
        {L"", &c, "Office", L""},
        {L"Lab", &c, "Lab", L""},
        {L"Gone", &c, "", L"The printer 'Gone' is not known to the printing system."},
        {L"", &empty, "", L"The case has no pages to print."},
    };
    // Counts the jobs taken so far. The new server numbers from 1, so the two good rows expect 1
    // and 2.
    int jobs = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.queue.begin(), r.queue.end()));
        // Starts at -1 so that the 0 expected after a failure must have been written by
        // PrintCaseToQueue.
        int id = -1;
        const kResult printed = PrintCaseToQueue(*r.printed->document, r.queue, &id);
        // Stands before the branch on the error so that it covers failed rows too.
        EXPECT_TRUE(FolderIsEmpty(working.path()));
        if (!r.error.empty()) {
            EXPECT_TRUE(printed.Failed());
            EXPECT_EQ(printed.GetMessageText(), r.error);
            EXPECT_EQ(id, 0);
            continue;
        }
        ASSERT_TRUE(printed.Succeeded()) << std::string(printed.GetMessageText().begin(),
                                                        printed.GetMessageText().end());
        EXPECT_EQ(id, ++jobs);
        EXPECT_EQ(server.JobCount(r.jobQueue), 1);
        // The queue passes the document on as it came: our two-page PDF.
        const std::string info = print_test::RunForOutput("pdfinfo '" + server.SpooledDocument(id).string() + "'");
        EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +2\n"))) << info;
    }
    // Counted again after the failing rows: they must not have left a job on either queue.
    EXPECT_EQ(server.JobCount("Office") + server.JobCount("Lab"), 2);
}

// Runs without cupsd: the socket path lies in a new folder where nothing listens, so the lookup
// finds no default and no PDF is begun.
TEST(PrintQueue, NoServerNoDefaultPrinter)
{
    TempDir dir;
    cupsSetServer((dir / "none.sock").string().c_str());
    print_test::PrintCase c;
    c.AddDiagram(L"Scene");
    const kResult printed = PrintCaseToQueue(*c.document, L"");
    // Goes back to the usual choice of server, so later tests in this process don't inherit the
    // dead socket.
    cupsSetServer(nullptr);
    EXPECT_EQ(printed.GetMessageText(), L"There is no default printer.");
}
