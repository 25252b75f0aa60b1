// The print job: paper from the case's print setup, its pages written as PDF and read
// back by other programs (pdfinfo, pdftotext, pypdf), and what a failed PDF leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "drawing/print_book.h"
#include "platform/win32/unicode.h"
#include "shapes/drawing_context.h"
#include "platform/gdi/device_context.h"
#include "print/paper.h"
#include "print/pdf_export.h"
#include "print/print_book_seam.h"
#include "print/printer_dc.h"
#include "print/print_context.h"
#include "print/print_host.h"
#include "print/print_info.h"
#include "print/print_test_case.h"

namespace {
using print_test::PrintCase;
using print_test::RunForOutput;
using print_test::RunPython;

// Page sizes (points) that pdfinfo reports, in page order.
std::vector<std::string> PdfPageSizes(const std::filesystem::path& pdf)
{
    // The explicit page range makes pdfinfo print one size line per page; without it a single
    // "Page size" line comes out, which the pattern below does not match. 999 is also the most
    // pages this can report.
    const std::string out = RunForOutput("pdfinfo -f 1 -l 999 '" + pdf.string() + "'");
    std::vector<std::string> sizes;
    // The sizes stay text as pdfinfo prints them, so callers compare strings: "Page 1 size: 612 x
    // 792 pts" becomes "612x792". Anything after "pts", such as a paper name, is ignored.
    static const std::regex line(R"(Page +\d+ size: +([0-9.]+) x ([0-9.]+) pts)");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        sizes.push_back((*it)[1].str() + "x" + (*it)[2].str());
    return sizes;
}

// A print host that records what the job asked for.
struct RecordingPrintHost : kPrintHost {
    // An empty optional is the answer of a cancelled save dialog, and it is the default: a test
    // that wants a file must set a path first.
    std::optional<std::wstring> path;
    std::wstring askedFolder;
    std::vector<std::wstring> messages;
    std::vector<std::wstring> opened;
    int progressOpened = 0;
    std::optional<std::wstring> AskPdfPath(const std::wstring& folder) override
    {
        askedFolder = folder;
        return path;
    }
    // Returns null, so a job that shows progress has to run without a progress object; the count
    // alone tells that one was asked for.
    std::unique_ptr<kPrintProgress> OpenProgress(uint32_t) override
    {
        ++progressOpened;
        return nullptr;
    }
    void ShowStopMessage(const std::wstring& text) override { messages.push_back(text); }
    void OpenFile(const std::wstring& p) override { opened.push_back(p); }
};

// Puts its own host in place for its lifetime. The destructor restores the one before, so the
// print code is not left with a pointer to a destroyed host.
struct ScopedPrintHost {
    RecordingPrintHost host;
    kPrintHost* previous = SetPrintHost(&host);
    ~ScopedPrintHost() { SetPrintHost(previous); }
};

// Swaps the function that builds print books until the end of the scope. Nested ones unwind in
// reverse order, each giving back the builder it replaced, so the extent of the enclosing block
// decides which jobs see the substitute.
struct ScopedBuilder {
    PrintBookBuilder previous;
    explicit ScopedBuilder(PrintBookBuilder b) : previous(SetPrintBookBuilder(std::move(b))) {}
    ~ScopedBuilder() { SetPrintBookBuilder(std::move(previous)); }
};

// Sorted because directory iteration has no fixed order. Subfolders are listed too, and comparing
// the whole list also catches working files left beside the target.
std::vector<std::string> FilesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A shape that notes how the context it is drawn in draws arcs.
class tArcProbe : public kShape {
public:
    // Static, so the record can be read without keeping a pointer to the shape on the page. It
    // also outlasts a test, which is why the test clears it before its job starts.
    static inline std::vector<int> noGdiArcs;
    WorldRect GetBounds() const override { return WorldRect{0, 4000, 6000, 0}; }
    bool HitTest(const SPoint&, int) const override { return false; }
    void Offset(int32_t, int32_t) override {}
    kShape* Clone() const override { return new tArcProbe; }
    // One entry per draw, so the length of the list tells how often the shape was drawn as well as
    // in which mode.
    void Draw(SDC& dc) override { noGdiArcs.push_back(dc.m_noGdiArcs); }
};

// A shape that notes the attachments of the context it is drawn in.
class tOwnerProbe : public kShape {
public:
    static inline std::vector<const kAttachColl*> attachments;
    WorldRect GetBounds() const override { return WorldRect{0, 4000, 6000, 0}; }
    bool HitTest(const SPoint&, int) const override { return false; }
    void Offset(int32_t, int32_t) override {}
    kShape* Clone() const override { return new tOwnerProbe; }
    void Draw(SDC& dc) override { attachments.push_back(dc.m_attachments); }
};

// Each call makes a fresh job over all pages, so nothing built by an earlier call is reused. The
// view is null, since PDF output here runs without the view's preparation, and progress and
// opening the file are off.
bool WritePdf(PrintCase& c, const std::wstring& target, std::wstring& error)
{
    kPrintContext job(nullptr, c.document.get(), c.workbook);
    job.SetOutputMode(kPrintContext::kOutputPdf);
    return job.PrintToPdf(target, false, false, error);
}
} // namespace

// Rows show which fields count: the second turns the page (2 swaps the sides, so legal becomes 14
// x 8.5), the third picks the paper (1 letter, 5 legal, 9 A4). The first field does not matter.
// Text that is empty, too short, not numeric or of unknown paper falls back to letter.
TEST(PrintPaper, PrintSetupTextGivesThePage)
{
    struct Row {
        std::wstring setup;
        double width, height;
    } rows[] = {
        {L"", 8.5, 11},
        {L"Office|1|1|7||||", 8.5, 11},
        {L"Office|1|5|7||||", 8.5, 14},
        {L"Office|2|5|7||||", 14, 8.5},
        {L"Office|1|9|-1|a|b|c|d", 210 / 25.4, 297 / 25.4},
        {L"Office|1|999|7||||", 8.5, 11},   // unknown paper
        {L"Office|1|5|7", 8.5, 11},         // fields missing
        {L"Office|x|5|7||||", 8.5, 11},     // not a number
        {L"\xFFFF|1|5|7||||", 8.5, 14},
    };
    for (const Row& r : rows) {
        const kPaperSize s = Paper::FromPrintSetup(r.setup);
        EXPECT_NEAR(s.widthInches, r.width, 1e-9) << std::string(r.setup.begin(), r.setup.end());
        EXPECT_NEAR(s.heightInches, r.height, 1e-9);
    }
    EXPECT_EQ(Paper::CodeOfName("iso_a4_210x297mm"), Paper::kA4);
    EXPECT_EQ(Paper::CodeOfName("na_legal"), Paper::kLegal);
    EXPECT_EQ(Paper::CodeOfName("custom_weird"), 0);
    // A page lying on its side is still recognised: 11 x 8.5 gives the same code as 8.5 x 11.
    EXPECT_EQ(Paper::CodeOfSize(11, 8.5), Paper::kLetter);
    // Each side is limited on its own, so a huge width and a negative height end at opposite
    // limits.
    EXPECT_EQ(Paper::Clamp({1e9, -3}), (kPaperSize{Paper::kMaxInches, Paper::kMinInches}));
    // One side that is not a number discards both: the 3 is not kept and the default size comes
    // back.
    EXPECT_EQ(Paper::Clamp({std::nan(""), 3}), kPaperSize{});
}

// Expected sizes are inches times 72: legal is 8.5 x 14, so 612x1008, and the 5 x 7.5 card is
// 360x540. The Report form is created as 8.5 x 11 yet follows the case's paper, because only the
// card is marked as having its own size.
TEST(PrintPdf, PagesKeepTheirSizes)
{
    struct Row {
        std::wstring setup;
        std::string paper;
    } rows[] = {
        {L"", "612x792"},
        {L"Office|1|5|7||||", "612x1008"},
        {L"Office|2|1|7||||", "792x612"},
    };
    for (const Row& r : rows) {
        TempDir dir;
        PrintCase c(r.setup);
        c.AddDiagram(L"Scene");
        c.AddForm(L"Report", 8.5, 11, {L"One"});
        c.AddForm(L"Card", 5, 7.5, {L"Two"}, true);  // its own page size
        std::wstring error;
        ASSERT_TRUE(WritePdf(c, dir.File("out.pdf"), error)) << std::string(error.begin(), error.end());
        EXPECT_EQ(PdfPageSizes(dir / "out.pdf"), (std::vector<std::string>{r.paper, r.paper, "360x540"}));
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"out.pdf"});
    }
}

// Forms that share property 75 are gathered under one outline entry of that name, each titled by
// property 1015. The diagram is listed by its name and the Notes form by property 18. Property 60
// of the diagram becomes a named destination in the PDF.
TEST(PrintPdf, FormValuesOutlineAndDestinations)
{
    TempDir dir;
    PrintCase c;
    c.AddDiagram(L"Scene")->SetProperty(60, L"{0A1B-scene}");
    kDrawing* first = c.AddForm(L"Report", 8.5, 11, {L"Alpha", L"Bravo"});
    first->SetProperty(1015, L"Incident Report");
    first->SetProperty(75, L"Reports");
    kDrawing* second = c.AddForm(L"Supplement", 8.5, 11, {L"Charlie"});
    second->SetProperty(1015, L"Supplement");
    second->SetProperty(75, L"Reports");
    c.AddForm(L"Notes", 8.5, 11, {L"Delta"})->SetProperty(18, L"Officer notes");
    c.AddForm(L"Hidden", 8.5, 11, {L"Echo"})->FlagWord |= 0x2000;  // SuppressPrint

    std::wstring error;
    ASSERT_TRUE(WritePdf(c, dir.File("case.pdf"), error));
    const std::string text = RunForOutput("pdftotext -layout '" + (dir / "case.pdf").string() + "' -");
    const size_t a = text.find("Alpha"), b = text.find("Bravo"), ch = text.find("Charlie"), d = text.find("Delta");
    ASSERT_NE(a, std::string::npos) << text;
    EXPECT_LT(a, b);
    EXPECT_LT(b, ch);
    EXPECT_LT(ch, d);
    EXPECT_EQ(text.find("Echo"), std::string::npos);

    // pypdf gives the children of an outline entry as a nested list following it, hence the depth
    // added on recursion. Its page numbers start at 0, so 1 is added to match the expected text.
    const std::string out = RunPython(dir, R"(
import sys, pypdf
r = pypdf.PdfReader(sys.argv[1])
def walk(items, depth):
    for it in items:
        if isinstance(it, list):
            walk(it, depth + 1)
        else:
            print("%d %s p%d" % (depth, it.title, r.get_destination_page_number(it) + 1))
walk(r.outline, 0)
print("dests", sorted(r.named_destinations.keys()))
print("creator", r.metadata.get("/Creator"))
)", (dir / "case.pdf").string());
    // Searched as one string, so order, depth and page are checked together. The Reports group
    // points to page 2, the first of its forms, and the suppressed form takes neither an entry nor
    // a page number.
    EXPECT_NE(out.find("0 Scene p1\n0 Reports p2\n1 Incident Report p2\n1 Supplement p3\n0 Officer notes p4\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("dests ['{0A1B-scene}']"), std::string::npos) << out;
    EXPECT_NE(out.find("creator Vistrel"), std::string::npos) << out;
}

TEST(PrintPdf, FailureLeavesNoFileAndSaysWhy)
{
    TempDir dir;
    PrintCase c;
    c.AddForm(L"Report", 8.5, 11, {L"Alpha"});
    std::filesystem::create_directory(dir / "folder");
    // The temporary stream closes at the end of this statement, so "old" is on disk before any job
    // runs.
    std::ofstream(dir / "kept.pdf") << "old";
    // No path is set on this host yet, so the row with an empty target meets a cancelled dialog.
    ScopedPrintHost scoped;
    struct Row {
        std::wstring target;
        std::wstring errorPart;
    } rows[] = {
        {dir.File("missing/out.pdf"), L"Cannot create a file in the folder of"},
        {dir.File("folder"), L"is not a file name"},
        {L"", L"Save window cancelled"},  // the save dialog was cancelled
    };
    for (const Row& r : rows) {
        std::wstring error;
        EXPECT_FALSE(WritePdf(c, r.target, error));
        EXPECT_NE(error.find(r.errorPart), std::wstring::npos) << std::string(error.begin(), error.end());
    }
    {
        // A print book that cannot be built: its reason, and the old file stays.
        ScopedBuilder failing([](kWrkBk&, kPrintBookRequest&) {
            // A result built from 0 is a failure and one from 1 a success, as the other builders
            // here return. The message added to it must reach the caller unchanged.
            kResult r(0);
            r.AddMessageText(L"Before you can print, you need to install a printer.");
            return r;
        });
        std::wstring error;
        EXPECT_FALSE(WritePdf(c, dir.File("kept.pdf"), error));
        EXPECT_EQ(error, L"Before you can print, you need to install a printer.");
    }
    // Checked after all four failed runs: only the two entries made at the start remain, so
    // neither a partial PDF nor a working file was left.
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"folder", "kept.pdf"}));
    EXPECT_EQ(print_test::RunForOutput("cat '" + (dir / "kept.pdf").string() + "'"), "old");

    // The dialog's answer is used, and the file opened when asked.
    scoped.host.path = dir.File("chosen.pdf");
    // The failing builder went out of scope with its block, so this job gets a real print book
    // again.
    kPrintContext job(nullptr, c.document.get(), c.workbook);
    std::wstring error;
    EXPECT_TRUE(job.PrintToPdf(L"", true, true, error));
    EXPECT_EQ(scoped.host.progressOpened, 1);
    EXPECT_EQ(scoped.host.opened, std::vector<std::wstring>{dir.File("chosen.pdf")});
}

TEST(PrintPdf, ArcsAreDrawnAsPolylinesOnlyInThePdf)
{
    TempDir dir;
    PrintCase c;
    ScopedBuilder book([](kWrkBk&, kPrintBookRequest& request) {
        // The request owns the book, so the substitute fills request.book and returns success; the
        // job then takes its pages from there. The single page holds just the probe, so whatever
        // is recorded comes from that shape.
        request.book = std::make_unique<kWrkBk>();
        auto* page = new kDrawing(L"Scene", DgmScale(2, 2, 48.0, 100));
        page->AddLayer(L"Layer 1")->AddShape(new tArcProbe, false);
        request.book->Scenes().AddTail(page);
        return kResult(1);
    });
    tArcProbe::noGdiArcs.clear();
    kPrintContext job(nullptr, c.document.get(), c.workbook);
    std::wstring error;
    ASSERT_TRUE(job.PrintToPdf(dir.File("arcs.pdf"), false, false, error)) << std::string(error.begin(), error.end());
    EXPECT_EQ(tArcProbe::noGdiArcs, std::vector<int>{1});
    // The print preview draws arcs as arcs.
    CDC preview;
    // 408 x 528 pixels at 48 per inch is 8.5 x 11 inches, a letter page.
    ASSERT_TRUE(preview.CreateImageDC(408, 528, 48));
    kPrintInfo info;
    info.preview = true;
    // curPage counts from 1, whereas GetPage and DrawPage take an index from 0.
    info.curPage = 1;
    job.PreparePage(preview, info);
    job.PrintPage(preview, info);
    // The list was not cleared after the PDF run: the 1 is from that run and the 0 from the
    // preview.
    EXPECT_EQ(tArcProbe::noGdiArcs, (std::vector<int>{1, 0}));
}

// Printed and previewed pages are drawn with the case's attachments, from which link
// symbols take their exhibit labels.
TEST(PrintPdf, PagesAreDrawnWithTheCasesAttachments)
{
    TempDir dir;
    PrintCase c;
    ScopedBuilder book([](kWrkBk&, kPrintBookRequest& request) {
        request.book = std::make_unique<kWrkBk>();
        auto* page = new kDrawing(L"Scene", DgmScale(2, 2, 48.0, 100));
        page->AddLayer(L"Layer 1")->AddShape(new tOwnerProbe, false);
        request.book->Scenes().AddTail(page);
        return kResult(1);
    });
    tOwnerProbe::attachments.clear();
    kPrintContext job(nullptr, c.document.get(), c.workbook);
    std::wstring error;
    ASSERT_TRUE(job.PrintToPdf(dir.File("owner.pdf"), false, false, error)) << std::string(error.begin(), error.end());
    CDC preview;
    ASSERT_TRUE(preview.CreateImageDC(408, 528, 48));
    kPrintInfo info;
    info.preview = true;
    info.curPage = 1;
    job.PreparePage(preview, info);
    job.PrintPage(preview, info);
    // Compared by address, so both runs must be given the document's own collection and not an
    // equal copy.
    const kAttachColl* expected = &c.document->Attachments();
    EXPECT_EQ(tOwnerProbe::attachments, (std::vector<const kAttachColl*>{expected, expected}));
}

// The two failure texts name different things: a failed export gives the case name passed in, a
// failed print book gives the target path.
TEST(PrintPdf, CasePdfOfTheBatchActionNamesTheFailedStep)
{
    TempDir dir;
    // A case read from its wrapped form has no path of its own: the text names the input.
    PrintCase c;
    c.AddForm(L"Report", 8.5, 11, {L"Alpha"});
    EXPECT_TRUE(WriteCasePdf(*c.document, dir.File("ok.pdf"), L"cases/incident.ole").Succeeded());
    EXPECT_EQ(PdfPageSizes(dir / "ok.pdf").size(), 1u);

    const kResult missing = WriteCasePdf(*c.document, dir.File("no/such.pdf"), L"cases/incident.ole");
    EXPECT_TRUE(missing.Failed());
    const std::wstring missingText = missing.GetMessageText();
    // A search backwards from position 0 can match only at the start, so this tests the prefix and
    // leaves the rest of the message, after "in the folder of", open.
    EXPECT_EQ(missingText.rfind(L"Failure occurred exporting dossek to PDF file (cases/incident.ole) "
                                             L"error is: Cannot create a file in the folder of",
                                             0),
              0u)
        << Unicode::ToUtf8(missingText);
    // Declared only now because it stays in force to the end of the test; the two calls above need
    // a book that can be built.
    ScopedBuilder failing([](kWrkBk&, kPrintBookRequest&) {
        kResult r(0);
        r.AddMessageText(L"no printer");
        return r;
    });
    EXPECT_EQ(WriteCasePdf(*c.document, dir.File("x.pdf"), L"cases/incident.ole").GetMessageText(),
              L"Failure occurred preparing print book for PDF export (" + dir.File("x.pdf") + L") error is: no printer");
}

TEST(PrintJob, PreparePrintingCountsPagesOrAbandons)
{
    PrintCase c;
    c.AddDiagram(L"Scene");
    c.AddForm(L"A", 8.5, 11, {L"1"});
    c.AddForm(L"B", 8.5, 11, {L"2"});
    struct View : kPrintView {
        int prepared = 0;
        bool DoPreparePrinting(kPrintInfo&) override { return ++prepared, true; }
    } view;
    {
        // No print server here: the book is laid out on a letter page as a printer's.
        ScopedBuilder onPage([](kWrkBk& workbook, kPrintBookRequest& request) {
            // The request holds a plain pointer to this context, so the context must live until
            // the book is laid out. The pointer is cleared before returning because the context is
            // destroyed here while the request lives on in the caller.
            const std::unique_ptr<CDC> page = CreatePrinterPageDC(kPaperSize{}, 600);
            request.printer = page.get();
            kResult r = workbook.Qry_PrintBook(request);
            request.printer = nullptr;
            return r;
        });
        // Pages 2 to 3 of Scene, A and B leave two pages, and index 0 is then A: indexes count
        // within the range, not within the whole book.
        kPrintContext job(&view, c.document.get(), c.workbook, 2, 3);
        kPrintInfo info;
        info.preview = true;
        EXPECT_TRUE(job.PreparePrinting(info));
        EXPECT_EQ(info.maxPage, 2u);
        EXPECT_EQ(job.GetPage(0)->GetName(), L"A");
        EXPECT_EQ(view.prepared, 1);
    }
    ScopedPrintHost scoped;
    ScopedBuilder failing([](kWrkBk&, kPrintBookRequest&) {
        kResult r(0);
        r.AddMessageText(L"no pages");
        return r;
    });
    kPrintContext job(&view, c.document.get(), c.workbook);
    kPrintInfo info;
    info.direct = true;
    EXPECT_FALSE(job.PreparePrinting(info));
    EXPECT_TRUE(job.IsAbandoned());
    EXPECT_EQ(scoped.host.messages, std::vector<std::wstring>{L"no pages"});
    // Still 1 from the first job: when the book fails, the view's preparation is not run.
    EXPECT_EQ(view.prepared, 1);
}

// The engine expects InitializeEx, BeginDoc, then StartPageEx and EndPage for each page, and
// EndDoc last. A call out of turn returns false, or null for DC. Each engine lives in its own
// block because its destructor does the clean-up that the directory checks rely on.
TEST(PdfEngine, CallsOutOfOrderFailAndUnfinishedDocumentsLeaveNothing)
{
    TempDir dir;
    const std::wstring target = dir.File("doc.pdf");
    {
        CPDFExport engine;
        ASSERT_TRUE(engine.IsLoaded());
        EXPECT_FALSE(engine.BeginDoc(target));  // not initialised
        EXPECT_FALSE(engine.StartPageEx(612, 792));
        EXPECT_EQ(engine.DC(), nullptr);
        ASSERT_TRUE(engine.InitializeEx(L"Vistrel"));
        ASSERT_TRUE(engine.BeginDoc(target));
        EXPECT_FALSE(engine.EndPage());  // no page started
        EXPECT_FALSE(engine.EndDoc(0));  // no pages: discarded
        EXPECT_NE(engine.GetErrorText().find(L"no pages"), std::wstring::npos);
    }
    {
        CPDFExport engine;
        ASSERT_TRUE(engine.InitializeEx(L"Vistrel"));
        ASSERT_TRUE(engine.BeginDoc(target));
        ASSERT_TRUE(engine.StartPageEx(612, 792));
        ASSERT_NE(engine.DC(), nullptr);
        engine.DC()->Rectangle(0, 0, 1000, -1000);
        // Abandoned in the middle of a page: the working file goes too.
    }
    // Covers both blocks above: the document ended without pages and the one dropped in mid-page.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    {
        CPDFExport engine;
        ASSERT_TRUE(engine.InitializeEx(L"Vistrel"));
        ASSERT_TRUE(engine.BeginDoc(target));
        for (int page = 0; page < 2; ++page) {
            ASSERT_TRUE(engine.StartPageEx(612, 792));
            // The refused call must leave the open page intact: EndPage still succeeds after it,
            // and the finished file has two pages, not four.
            EXPECT_FALSE(engine.StartPageEx(612, 792));  // one page at a time
            EXPECT_TRUE(engine.EndPage());
        }
        EXPECT_TRUE(engine.EndDoc(2));
    }
    EXPECT_EQ(PdfPageSizes(dir / "doc.pdf"), (std::vector<std::string>{"612x792", "612x792"}));
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"doc.pdf"});
}

TEST(PrintPdf, OnlyPrintedShapesReachThePage)
{
    TempDir dir;
    PrintCase c;
    kDrawing* form = c.AddForm(L"Report", 8.5, 11, {L"Alpha", L"Bravo", L"Charlie"});
    kLayer* entry = form->FindLayer(L"Form Entry");
    // Property 17 holds the field name. The test relies on AddForm naming the fields in the order
    // of their texts, so Field2 is Bravo and Field3 is Charlie.
    for (kShape* s : entry->GetShapes().Shapes()) {
        if (s->GetProperty(17) == L"Field2")
            s->FlagWord |= 0x2000;  // SuppressPrint
        if (s->GetProperty(17) == L"Field3")
            s->SetProperty(509, L"1");  // collapsed by row 1
    }
    using print_test::kInch;
    // The rectangle is given as left, top, right, bottom with y falling down the page, so the note
    // spans 1 to 6 inches across and lies between -6 and -7 inches.
    auto* notes = new fiText(WorldRect{kInch, -6 * kInch, 6 * kInch, -7 * kInch}, L"Note");
    notes->SetText(nullptr, {}, L"Delta");
    kLayer* hidden = form->AddLayer(L"Notes");
    hidden->AddShape(notes, false);
    // Set on the layer only; the note itself carries no flag, so its absence shows that a
    // suppressed layer hides its shapes.
    hidden->FlagWord |= 0x2000;

    std::wstring error;
    ASSERT_TRUE(WritePdf(c, dir.File("case.pdf"), error)) << std::string(error.begin(), error.end());
    const std::string text = RunForOutput("pdftotext -layout '" + (dir / "case.pdf").string() + "' -");
    // Finding Alpha proves that the page was drawn and its text can be extracted; otherwise an
    // empty page would satisfy the checks for absent words.
    EXPECT_NE(text.find("Alpha"), std::string::npos) << text;
    for (const char* absent : {"Bravo", "Charlie", "Delta"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
}
