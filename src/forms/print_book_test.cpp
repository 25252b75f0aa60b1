/*
 * Checks print books by building a case in memory, running Qry_PrintBook on its workbook and
 * examining the book the request gets back. Every test but the last works in a BookWorld, which
 * opens a PDF printer in a temporary directory and installs a recording host for as long as it
 * lives. Host templates have to be in place before the book is built, because pages are asked for
 * by name while it is being made. Where the printed words matter, the book is drawn to a PDF and
 * read back through pdftotext. The last test needs no printer and checks page sizes in inches.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "drawing/print_book.h"
#include "drawing/print_book_host.h"
#include "drawing/workbook.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_evid_link.h"
#include "forms/fi_rich_text.h"
#include "forms/form_row_fixture.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_defs.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_selector.h"
#include "shapes/style_elements.h"
#include "shapes/color_access.h"
#include "tests/support/temp_dir.h"

using row_test::AddRow;
using row_test::AddText;

namespace {

// Templates by name, composed pages recorded and refused, the case's images and lists.
struct RecordingBookHost : kPrintBookHost {
    // Factories rather than pages, because the caller takes ownership and an overflow chain can
    // ask for the same name many times. A name not listed gives null.
    std::map<std::wstring, std::function<std::unique_ptr<kDrawing>()>> templates;
    std::vector<std::pair<std::wstring, std::wstring>> composed;  // page name, XML
    std::vector<std::wstring> images;
    std::vector<kEvidenceLogList> lists;
    std::unique_ptr<kDrawing> CloneFormsetMasterForm(CDossekDoc*, const std::wstring& name) override
    {
        auto it = templates.find(name);
        return it == templates.end() ? nullptr : it->second();
    }
    std::unique_ptr<kDrawing> ComposeSupplementalPrintPage(kPrintDocument&, const std::wstring& pageName,
                                                           const std::wstring& xml, WorldRect&) override
    {
        // Parsing the XML and writing it out again gives one uniform form, and dropping the line
        // breaks lets a test compare it with a single string.
        XmlCursor pretty(xml);
        std::wstring flat = pretty.GetDoc();
        std::erase_if(flat, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
        composed.emplace_back(pageName, flat);
        return nullptr;
    }
    std::vector<std::wstring> GetImageGuids(CDossekDoc*) override { return images; }
    std::vector<kEvidenceLogList> GetCustomLists(CDossekDoc*) override { return lists; }
};

// Puts the earlier host back when it goes out of scope, so one test's host does not reach the
// next, even when an assertion returns early.
struct ScopedBookHost {
    kPrintBookHost* previous;
    explicit ScopedBookHost(kPrintBookHost* host) : previous(SetPrintBookHost(host)) {}
    ~ScopedBookHost() { SetPrintBookHost(previous); }
};

// The order of the members matters. The directory outlives the printer that writes into it, and
// scope, declared after host, restores the previous host before this one is destroyed.
struct BookWorld : form_test::World {
    TempDir dir{"print_book"};
    CDC printer;
    RecordingBookHost host;
    ScopedBookHost scope{&host};
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    BookWorld() { EXPECT_TRUE(printer.CreatePdfDC((dir.path() / "book.pdf").string(), 8.5, 11, 600)); }
    ~BookWorld() { printer.DeleteDC(); }

    kDrawing* AddDiagram(const std::wstring& name)
    {
        auto* d = new kDrawing(name, DgmScale(2, 2, 20.0, 100));
        d->SetPropertyInt(82, 3);
        d->AddLayer(L"Symbols");
        workbook.Scenes().AddTail(d);
        return d;
    }
    // A form whose rows hold the numbered texts "<prefix> n".
    kDrawing* AddRowForm(const std::wstring& name, int rows, const std::wstring& prefix)
    {
        kDrawing* form = AddForm(name, name);
        form->SetScale(DgmScale(2, 2, 1.0, 100));
        form->AddLayer(L"Form Lines");
        LOGFONTW font;
        // A negative lfHeight asks for the height of the characters rather than of the cell.
        font.lfHeight = -160;
        font.SetFaceName(L"Arial");
        form->FindLayer(L"Form Entry")->GetStyle().EnsureTextStyle(font, 0, 0, viColor(0, 0), viColor(-1, 0), 0);
        for (int i = 0; i < rows; ++i) {
            const std::wstring key = std::to_wstring(i);
            // Rows of 60 units are stacked downwards without gaps: row 2 spans -120 to -180.
            AddRow(*form, key, L"Row" + key, -60 * i, 0, 60);
            // The closing word marks where the number stops, so a search for "Occurrence 1 end"
            // does not hit "Occurrence 10 end".
            AddText(*form, key, L"Text" + key, -60 * i, prefix + L" " + key + L" end", 40);
        }
        auto res = Res(form);
        // Linked once all rows are on the layer, so that the links cover every one of them.
        form->FindLayer(L"Form Entry")->LinkFormRows(&res);
        return form;
    }
    std::vector<std::wstring> Names(const kWrkBk& book)
    {
        std::vector<std::wstring> names;
        for (kDrawing* d : book.GetScenes())
            names.push_back(d->GetName());
        return names;
    }
};

bool PrintSuppressed(const kDrawing& d) { return d.Qry_Flag(1, ShapeFlag::SuppressPrint) != 0; }

// The case mixes diagrams and forms, while the book puts both diagrams first and then the forms,
// each group in case order. The host's lists and images only lead to requests for composed pages,
// which it refuses.
TEST(PrintBook, PagesFollowTheCaseOrderAndLeaveTheCaseUnchanged)
{
    BookWorld w;
    w.AddDiagram(L"Scene A");
    w.AddForm(L"Plain");
    kDrawing* rows = w.AddRowForm(L"Narrative", 3, L"Occurrence");
    w.AddDiagram(L"Scene B");
    w.host.images = {L"G1", L"G2"};
    w.host.lists = {{L"Evidence", {{L"1", L"C1", L"Knife", L"Kitchen"}}}};
    const size_t caseScenes = w.workbook.GetSceneCount();

    int ticks = 0;
    kPrintBookRequest request;
    request.printer = &w.printer;
    request.progress = [&] { ++ticks; };
    ASSERT_TRUE(w.workbook.Qry_PrintBook(request).Succeeded());
    ASSERT_TRUE(request.book);
    const std::vector<std::wstring> names = w.Names(*request.book);
    // Four copied scenes and at least one output page of the row form. This has to be an ASSERT,
    // since begin() + 4 below would run past a shorter list.
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::vector<std::wstring>(names.begin(), names.begin() + 4),
              (std::vector<std::wstring>{L"Scene A", L"Scene B", L"Plain", L"Narrative"}));
    // the row form's copy stays out of print; its output pages follow it
    EXPECT_TRUE(PrintSuppressed(*request.book->GetSceneAt(3)));
    for (size_t i = 4; i < names.size(); ++i)
        EXPECT_FALSE(PrintSuppressed(*request.book->GetSceneAt(int(i))));
    // The case has four scenes, so progress must be reported more often than once for each of
    // them.
    EXPECT_GT(ticks, 4);
    std::vector<uint32_t> printed;
    request.book->GetPrintFormIds(printed);
    // The ids cover the forms that print, which leaves out the two diagrams and the suppressed
    // copy. A book of 5 pages gives 2 ids: Plain and one output page.
    EXPECT_EQ(printed.size(), names.size() - 3);

    // composed pages are asked for in order; without a composer none is added
    ASSERT_EQ(w.host.composed.size(), 2u);
    EXPECT_EQ(w.host.composed[0].first, L"Evidence Log");
    // The list's name becomes the header, and the four strings of its row become Id, Code, Name
    // and Description in that order.
    EXPECT_EQ(w.host.composed[0].second,
              L"<AllForm><EvidenceLogBody><EvidenceLog><CH><HeaderName datatype=\"fiText\"><value>Evidence</value>"
              L"</HeaderName></CH><Item><Id datatype=\"fiText\"><value>1</value></Id><Code datatype=\"fiText\">"
              L"<value>C1</value></Code><Name datatype=\"fiText\"><value>Knife</value></Name><Description "
              L"datatype=\"fiText\"><value>Kitchen</value></Description></Item></EvidenceLog></EvidenceLogBody>"
              L"</AllForm>");
    EXPECT_EQ(w.host.composed[1].first, L"Photo Page");
    // Both images go into one request, one Image element for each guid in the order the host gave
    // them.
    EXPECT_EQ(w.host.composed[1].second,
              L"<AllForm><ImageBody><Image><Viewport datatype=\"fiEvidLink\"><imageGuid>G1</imageGuid></Viewport>"
              L"</Image><Image><Viewport datatype=\"fiEvidLink\"><imageGuid>G2</imageGuid></Viewport></Image>"
              L"</ImageBody></AllForm>");

    EXPECT_EQ(w.workbook.GetSceneCount(), caseScenes);
    // Only the copy in the book is kept out of print; the flag must not reach the form it was
    // copied from.
    EXPECT_FALSE(PrintSuppressed(*rows));

    kPrintBookRequest noPrinter;
    EXPECT_TRUE(w.workbook.Qry_PrintBook(noPrinter).Failed());
    EXPECT_FALSE(noPrinter.book);
}

// Runs twice, once with the id of a real lasso and once with an id the scene lacks. Both give the
// same two pages, but only the first has a print area.
TEST(PrintBook, LassoPrintsTheAreaOnTheHostPage)
{
    for (bool known : {true, false}) {
        SCOPED_TRACE(known);
        BookWorld w;
        kDrawing* scene = w.AddDiagram(L"Crash");
        kLayer* layer = scene->FindLayer(L"Symbols");
        layer->AddShape(new fiText(WorldRect{0, 1000, 1000, 0}, L"Extent"), false);
        auto* lasso = new fiText(WorldRect{100, 900, 600, 200}, L"Lasso");
        const int32_t lassoId = layer->AddShape(lasso, false);
        // The view starts without a scene, so the name checked at the end can only have been set
        // while the book was built.
        w.host.templates[L"Diagram Page"] = [] {
            auto page = std::make_unique<kDrawing>(L"Diagram Page", DgmScale());
            page->SetPropertyInt(82, 1);
            page->AddLayer(L"Form Entry")->AddShape(new fiDrView(WorldRect{0, 100, 100, 0}, L"View"), false);
            return page;
        };
        kPrintBookRequest request;
        request.printer = &w.printer;
        request.lassoSceneId = scene->GetId();
        // AddShape returned the id of the last shape added, so an id 100 higher matches no shape
        // of the scene.
        request.lassoShapeId = known ? lassoId : lassoId + 100;
        ASSERT_TRUE(w.workbook.Qry_PrintBook(request).Succeeded());
        ASSERT_EQ(w.Names(*request.book), (std::vector<std::wstring>{L"Diagram Page", L"Crash"}));
        // The expected area comes from the bounds and not from the rectangle given above, because
        // bounds also take in the outline's pen.
        const WorldRect b = lasso->GetBounds();
        wchar_t area[64];
        std::swprintf(area, 64, L"%d,%d,%d,%d", b.left, b.top, b.right, b.bottom);
        // The area is stored as text in the order left, top, right, bottom. An unknown lasso
        // leaves it empty, yet the book still succeeds.
        EXPECT_EQ(request.book->GetSceneAt(1)->GetProperty(1007), known ? std::wstring(area) : L"");
        EXPECT_EQ(request.book->GetSceneAt(0)->GetDiagramViewItems().front()->GetProperty(54), L"Crash");
    }
}

// Draws every printed page of the book into its own PDF page at 600 dpi.
void DrawBook(kWrkBk& book, const std::string& path)
{
    CDC pdf;
    ASSERT_TRUE(pdf.CreatePdfDC(path, 8.5, 11, 600));
    for (kDrawing* page : book.GetScenes()) {
        // The row form's own copy is in the book beside its output pages; drawing it as well would
        // print every row text twice.
        if (PrintSuppressed(*page))
            continue;
        SDC dc(&pdf, &page->GetScale());
        const WorldRect b = page->GetBounds();
        // 12240 by 15840 twips is 8.5 by 11 inches at 1440 to the inch, converted to the units of
        // this page's scale.
        const int32_t w = page->GetScale().TwipsToLu(12240), h = page->GetScale().TwipsToLu(15840);
        // 8 * 600 + 300 is 5100 dots, or 8.5 inches at 600 dpi. The bottom is -h because world y
        // grows upwards while device y grows downwards.
        dc.FitWorldToDevice(RECT{0, 0, 8 * 600 + 300, 11 * 600}, WorldRect{0, 0, w, -h}, 0);
        (void)b;
        {
            // The inner block ends the selector's life before the page is sent out and the drawing
            // context goes away.
            kStyleSelector style(dc, page->GetStyle());
            page->Draw(dc);
        }
        // Cairo emits the page and starts an empty one, so the next scene does not draw over this
        // one.
        cairo_show_page(pdf.GetCairo());
    }
    // The PDF is complete only once the context is closed, and BookText reads it straight after
    // this function.
    pdf.DeleteDC();
}

// The book drawn to <stem>.pdf as pdftotext reads it (with its options); empty when
// pdftotext fails.
std::string BookText(kWrkBk& book, const std::filesystem::path& stem, const std::string& options)
{
    const std::string pdf = stem.string() + ".pdf", text = stem.string() + ".txt";
    DrawBook(book, pdf);
    // The quotes keep a path with spaces in one piece for the shell. Callers assert that the text
    // is not empty, so a missing pdftotext shows up as a failed test.
    if (std::system(("pdftotext " + options + " '" + pdf + "' '" + text + "'").c_str()) != 0)
        return {};
    std::ifstream in(text);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Draws the whole book and looks for each numbered text, which shows that the page breaks neither
// lose, repeat nor reorder rows.
TEST(PrintBook, FiveHundredRowOccurrencesPrintOnceInOrder)
{
    BookWorld w;
    w.AddRowForm(L"Log", 500, L"Occurrence");
    kPrintBookRequest request;
    request.printer = &w.printer;
    ASSERT_TRUE(w.workbook.Qry_PrintBook(request).Succeeded());
    // The suppressed copy is counted too, so more than 3 scenes means at least three output pages,
    // and the rows really cross page breaks.
    ASSERT_GT(request.book->GetSceneCount(), 3u);
    const std::string s = BookText(*request.book, w.dir.path() / "rows", "-layout");
    ASSERT_FALSE(s.empty());
    size_t at = 0;
    for (int i = 0; i < 500; ++i) {
        const std::string needle = "Occurrence " + std::to_string(i) + " end";
        // Starting behind the previous match proves the order; the second search, behind this
        // match, rules out a later repeat.
        const size_t found = s.find(needle, at);
        ASSERT_NE(found, std::string::npos) << needle;
        EXPECT_EQ(s.find(needle, found + 1), std::string::npos) << needle;
        at = found + needle.size();
    }
}

// A statement page whose item (text or rich text) names the overflow page "More";
// "More" holds an item of the same name, `height` units high, continuing on "More"
// itself unless `chained` is false.
struct OverflowWorld : BookWorld {
    static constexpr int32_t kWidth = 4000;
    LOGFONTW font;
    OverflowWorld()
    {
        font.lfHeight = -200;
        font.SetFaceName(L"Arial");
    }
    std::unique_ptr<kDrawing> Page(const std::wstring& name, bool rich, const std::wstring& itemName, int32_t height,
                                   const std::wstring& overflow, const std::wstring& text)
    {
        // 1440 units make an inch here, so 720 is a half-inch margin and a height of 2 * 1440 is
        // two inches.
        auto page = std::make_unique<kDrawing>(name, DgmScale(2, 4, 1.0, 1440));
        page->SetPropertyInt(82, 1);
        // The frame stays four inches high whatever the item's height, and without a fill it is a
        // bare outline.
        auto* frame = new kCfWrap(WorldRect{720, -720, 720 + kWidth, -720 - 4 * 1440});
        frame->GetStyle().ClearFill();
        page->AddLayer(L"Form Lines")->AddShape(frame, false);
        kLayer* entry = page->AddLayer(L"Form Entry");
        entry->GetStyle().EnsureTextStyle(font, 0, 0, viColor(0, 0), viColor(-1, 0), 0);
        const WorldRect r{720, -720, 720 + kWidth, -720 - height};
        // Both branches are cast because the conditional operator needs one common type for the
        // two classes.
        formItem* item = rich ? static_cast<formItem*>(new fiRichText(r, itemName))
                              : static_cast<formItem*>(new fiText(r, itemName));
        item->ItemFlags |= ItemFlag::TextMultiline;
        // An empty name means the item has no page to continue on, which ends a chain.
        item->SetProperty(ItemProp::OverflowFrmNam, overflow);
        entry->AddShape(item, false);
        // An empty text is stored as one blank, so the item of an overflow template starts out
        // with a single character.
        item->SetText(nullptr, {}, text.empty() ? std::wstring(L" ") : text);
        return page;
    }
};

// Numbered words let a test find gaps, repeats and wrong order: Words(2, false) gives "Statement1
// Statement2 ". For rich text they go into an RTF group, where fs20 means 10 points because RTF
// counts in half points.
std::wstring Words(int count, bool rtf)
{
    std::wstring text = rtf ? L"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Liberation Sans;}}\\f0\\fs20 " : L"";
    for (int i = 1; i <= count; ++i)
        text += L"Statement" + std::to_wstring(i) + L" ";
    return rtf ? text + L"\\par}" : text;
}

// Lists the items in page order. Pages made by OverflowWorld hold one item each unless a test adds
// more, so an index here is then also the page's index.
std::vector<formItem*> OverflowItems(kWrkBk& book)
{
    std::vector<formItem*> items;
    for (kDrawing* page : book.GetScenes())
        if (kLayer* entry = page->FindLayer(L"Form Entry"))
            for (kShape* s : entry->GetShapes().Shapes())
                if (auto* item = dynamic_cast<formItem*>(s))
                    items.push_back(item);
    return items;
}

// An overflow page keeps its template's name until the book holds it; the next one of
// the chain takes the next free number.
TEST(PrintBook, OverflowPagesKeepTheTemplatesNameWhileItIsFree)
{
    OverflowWorld w;
    w.workbook.Scenes().AddTail(w.Page(L"Statement", false, L"Account", 1440, L"More", Words(400, false)).release());
    // The page is asked for as More but calls itself Notes 2. The first copy keeps that name; the
    // second finds it taken and counts on to Notes 3 instead of adding another number behind the
    // 2.
    w.host.templates[L"More"] = [&w] { return w.Page(L"Notes 2", false, L"Account", 2 * 1440, L"More", L""); };
    kPrintBookRequest request;
    request.printer = &w.printer;
    ASSERT_TRUE(w.workbook.Qry_PrintBook(request).Succeeded());
    const std::vector<std::wstring> names = w.Names(*request.book);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[1], L"Notes 2");
    EXPECT_EQ(names[2], L"Notes 3");
}

// An overflow page is made ready for print as it goes in: an empty row that is to be left
// out when empty goes, a row holding text stays. Text and rich text alike.
TEST(PrintBook, OverflowPagesLeaveOutTheirEmptyRows)
{
    for (const bool rich : {false, true}) {
        SCOPED_TRACE(rich ? "rich text" : "text");
        OverflowWorld w;
        // 60 words are too many for a one-inch item but fit the four-inch one of the template, so
        // exactly one overflow page is made.
        w.workbook.Scenes().AddTail(w.Page(L"Statement", rich, L"Account", 1440, L"More", Words(60, rich)).release());
        w.host.templates[L"More"] = [&w, rich] {
            std::unique_ptr<kDrawing> page = w.Page(L"More", rich, L"Account", 4 * 1440, L"", L"");
            for (const wchar_t* key : {L"7", L"8"}) {
                const int32_t top = key[0] == L'7' ? -6000 : -7000;
                fiFormRow* row = AddRow(*page, key, std::wstring(L"Row") + key, top, 0, 500);
                // Both rows carry the flag, so what separates them is their text: row 7 has an
                // empty cell and row 8 holds "Kept".
                row->RowFlags |= RowFlag::RowSupPrint;
                AddText(*page, key, std::wstring(L"Cell") + key, top, key[0] == L'8' ? L"Kept" : L"", 300);
            }
            return page;
        };
        kPrintBookRequest request;
        request.printer = &w.printer;
        ASSERT_TRUE(w.workbook.Qry_PrintBook(request).Succeeded());
        ASSERT_EQ(request.book->GetSceneCount(), 2u);
        std::vector<std::wstring> names;
        for (kShape* s : request.book->GetSceneAt(1)->FindLayer(L"Form Entry")->GetShapes().Shapes())
            names.push_back(static_cast<formItem*>(s)->GetName());
        // Row 7 takes its cell with it. The cell of row 8 reports its name with the row's name in
        // front.
        EXPECT_EQ(names, (std::vector<std::wstring>{L"Account", L"Row8", L"Row8:Cell8"}));
    }
}

// The overflow passes tick once for every page of the book and every item they look at.
TEST(PrintBook, OverflowPassesTickForEveryPageAndItem)
{
    OverflowWorld w;
    w.AddDiagram(L"Scene");
    // Three words fit into one inch, so neither form grows an overflow page and the number of
    // ticks can be worked out exactly.
    w.workbook.Scenes().AddTail(w.Page(L"Statement", false, L"Account", 1440, L"More", Words(3, false)).release());
    w.workbook.Scenes().AddTail(w.Page(L"Notes", true, L"Remarks", 1440, L"", Words(3, true)).release());
    int ticks = 0;
    kPrintBookRequest request;
    request.printer = &w.printer;
    request.progress = [&] { ++ticks; };
    ASSERT_TRUE(w.workbook.Qry_PrintBook(request).Succeeded());
    // Checked before the ticks, because an extra page would change their number too.
    ASSERT_EQ(request.book->GetSceneCount(), 3u);
    // diagram 1, forms 2; rich-text pass 3 pages + 1 item; text pass 3 pages + 1 item
    EXPECT_EQ(ticks, 1 + 2 + 3 + 1 + 3 + 1);
}

// A rich-text part already laid out on an output page is no item of the overflow pass.
TEST(PrintBook, OverflowPassPassesOverLaidOutParts)
{
    OverflowWorld w;
    std::unique_ptr<kDrawing> page = w.Page(L"Notes", true, L"Remarks", 1440, L"", Words(3, true));
    auto* part = new fiRichText(WorldRect{720, -3000, 4720, -4000}, L"Remarks part");
    // Set before the book is built, so the mark has to survive the copying of the page for the
    // pass to see it.
    part->StateBits |= ItemMark::LaidOutPart;
    page->FindLayer(L"Form Entry")->AddShape(part, false);
    w.workbook.Scenes().AddTail(page.release());
    int ticks = 0;
    kPrintBookRequest request;
    request.printer = &w.printer;
    request.progress = [&] { ++ticks; };
    ASSERT_TRUE(w.workbook.Qry_PrintBook(request).Succeeded());
    // the form 1; rich-text pass 1 page + 1 item; text pass 1 page
    EXPECT_EQ(ticks, 1 + 2 + 1);
}

// Text and rich text that do not fit continue on overflow pages right after their page,
// each page going on where the last stopped; a page that shows nothing of the text, or
// has no item to take it, ends the chain.
TEST(PrintBook, OverflowPagesContinueTheTextInOrderAndEnd)
{
    struct Case {
        const char* what;
        bool rich;
        int32_t moreHeight;      // the overflow item's height
        const wchar_t* moreName; // the overflow item's name
        bool allShown;           // every word printed
        int minPages, maxPages;  // pages of the book
    };
    // An item 5 units high cannot show a line of the 200-unit font, so the chain stops at its
    // first overflow page: Statement, More and Summary make 3. When the page has no item named
    // Account it is not kept, which leaves 2. The limit of 40 is only a loose ceiling for a chain
    // that ends by itself.
    const Case cases[] = {
        {"text chain", false, 2 * 1440, L"Account", true, 3, 40},
        {"rich-text chain", true, 2 * 1440, L"Account", true, 3, 40},
        {"text: overflow page shows no line", false, 5, L"Account", false, 3, 3},
        {"rich text: overflow page shows nothing", true, 5, L"Account", false, 3, 3},
        {"text: overflow page has no such item", false, 2 * 1440, L"Other", false, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OverflowWorld w;
        const std::wstring text = Words(400, c.rich);
        w.workbook.Scenes().AddTail(w.Page(L"Statement", c.rich, L"Account", 1440, L"More", text).release());
        // Its text fits, so it gets no overflow page although it names one. Standing behind
        // Statement, it shows that overflow pages are inserted after their own page and not added
        // at the end.
        w.workbook.Scenes().AddTail(w.Page(L"Summary", c.rich, L"Short", 1440, L"More", L"Done").release());
        const bool rich = c.rich;
        const int32_t height = c.moreHeight;
        const std::wstring name = c.moreName;
        w.host.templates[L"More"] = [&w, rich, height, name] { return w.Page(L"More", rich, name, height, L"More", L""); };

        kPrintBookRequest request;
        request.printer = &w.printer;
        ASSERT_TRUE(w.workbook.Qry_PrintBook(request).Succeeded());
        const std::vector<std::wstring> names = w.Names(*request.book);
        // An ASSERT, because the code below takes the front and the back of the list and indexes
        // items from its end.
        ASSERT_GE(int(names.size()), c.minPages);
        EXPECT_LE(int(names.size()), c.maxPages);
        // Statement, its overflow pages, Summary.
        EXPECT_EQ(names.front(), L"Statement");
        EXPECT_EQ(names.back(), L"Summary");
        // rfind from position 0 tests for a prefix, since the later pages of a chain carry a
        // number behind the name.
        for (size_t i = 1; i + 1 < names.size(); ++i)
            EXPECT_EQ(names[i].rfind(L"More", 0), 0u) << i;
        // The case keeps its own text.
        EXPECT_EQ(static_cast<formItem*>(w.workbook.GetSceneAt(0)->FindLayer(L"Form Entry")->GetShapes().Shapes().front())
                      ->GetText(),
                  text);

        // The last item belongs to Summary and the one before it is the end of the chain, which is
        // why the loops below stop one or two short.
        const std::vector<formItem*> items = OverflowItems(*request.book);
        if (c.rich) {
            // each part starts where the one before stopped; the last shows the end
            int32_t start = -1;
            for (size_t i = 0; i + 1 < items.size(); ++i) {
                auto* part = dynamic_cast<fiRichText*>(items[i]);
                ASSERT_NE(part, nullptr);
                // The start value of -1 lets the first part begin at 0. After that each part must
                // begin further on, so a chain that repeats a position fails here.
                EXPECT_GT(std::max(0, part->GetPropertyInt(RichProp::ContinueFrom)), start) << i;
                start = std::max(0, part->GetPropertyInt(RichProp::ContinueFrom));
                if (i + 2 < items.size()) {
                    // The part must really have been laid out from the position it was told to
                    // continue from; the last part of the chain is not held to this.
                    EXPECT_EQ(part->StartChar(), start) << i;
                }
            }
            if (c.allShown) {
                // A NextChar of 0 or less means that no text is left over behind the last part.
                EXPECT_LE(static_cast<fiRichText*>(items[items.size() - 2])->NextChar(), 0);
            }
            // The rich-text cases are judged by their character positions alone; only plain text
            // is drawn and searched.
            continue;
        }
        // Every page of the chain but its last must be marked as going on. With two items there is
        // nothing to check.
        for (size_t i = 0; i + 2 < items.size(); ++i)
            EXPECT_TRUE(items[i]->StateBits & ItemMark::ContinuesOnNextPage) << i;
        const std::string s = BookText(*request.book, w.dir.path() / "overflow", "");
        ASSERT_FALSE(s.empty());
        size_t at = 0;
        int shown = 0;
        // "StatementN" not followed by another digit, from offset `from`
        auto findWord = [&s](const std::string& word, size_t from) {
            // A hit followed by a digit is passed over, so Statement4 is not found inside
            // Statement40. A hit at the very end of the text counts.
            for (size_t i = s.find(word, from); i != std::string::npos; i = s.find(word, i + 1))
                if (i + word.size() >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i + word.size()])))
                    return i;
            return std::string::npos;
        };
        // Stops at the first word that is missing, so shown is the length of the unbroken run from
        // Statement1, not the number of words found.
        for (int i = 1; i <= 400; ++i) {
            const std::string word = "Statement" + std::to_string(i);
            const size_t found = findWord(word, at);
            if (found == std::string::npos)
                break;
            // A word repeated where one page ends and the next begins would be found a second time
            // here.
            EXPECT_EQ(findWord(word, found + 1), std::string::npos) << word;
            at = found + word.size();
            shown = i;
        }
        // Even a chain that ends early must have printed the part that fits on the statement page.
        EXPECT_GT(shown, 10);
        // Works both ways: a full chain must reach word 400, and a chain cut short must not.
        EXPECT_EQ(shown == 400, c.allShown) << shown;
    }
}

} // namespace

// The photo viewport is the master's "Photo Page" picture link "Viewport" (any letter
// case), else its largest picture link; none without the page or a link. An image scene
// takes that size (5 by 4 inches without one); a diagram a form's view shows takes the
// view item's size. Sizes in inches of a page at one inch to the inch.
TEST(PrintBook, ImagesAndViewedDiagramsTakeTheirPrintedSize)
{
    // Gives out a master workbook of its own, or null while none is set, which lets one test go
    // from a case with a master to one without.
    struct MasterHost : kPrintBookHost {
        kWrkBk master;
        bool none = false;
        kWrkBk* GetFormsetMasterWorkbook(CDossekDoc*) override { return none ? nullptr : &master; }
    } host;
    const ScopedBookHost scoped(&host);
    // 100 units make an inch, so a link 650 wide and 400 high measures 6.5 by 4 inches.
    const DgmScale inches(2, 4, 1.0, 100);
    kWrkBk book;
    double w = 0, h = 0;
    // The master workbook is still empty here; the same call below fails with a Photo Page that
    // has no link yet.
    EXPECT_FALSE(book.GetPhotoViewportSize(nullptr, w, h));
    auto* page = new kDrawing(L"Photo Page", inches);
    page->SetPropertyInt(82, 1);
    kLayer* entry = page->AddLayer(L"Form Entry");
    host.master.Scenes().AddTail(page);
    EXPECT_FALSE(book.GetPhotoViewportSize(nullptr, w, h));

    entry->AddShape(new fiEvidLink(WorldRect{0, 0, 300, -200}, L"Small"), false);
    entry->AddShape(new fiEvidLink(WorldRect{0, -300, 650, -700}, L"Large"), false);
    // Neither link is called Viewport, so the larger one decides: 6.5 by 4 inches against 3 by 2.
    ASSERT_TRUE(book.GetPhotoViewportSize(nullptr, w, h));
    EXPECT_NEAR(w, 6.5, 0.02);
    EXPECT_NEAR(h, 4.0, 0.02);

    // At 2 by 1 inches this is the smallest of the three links, so it can win only by its name,
    // here in capitals.
    entry->AddShape(new fiEvidLink(WorldRect{0, -800, 200, -900}, L"VIEWPORT"), false);
    kDrawing image(L"photo", inches);
    image.SetPropertyInt(82, 10);
    image.UpdateViewSizeProperties(nullptr, &book);
    // Shape bounds take in the outline's pen.
    auto expectSize = [](kDrawing& scene, double width, double height) {
        EXPECT_NEAR(std::stod(scene.GetProperty(1008)), width, 0.03) << scene.GetProperty(1008);
        EXPECT_NEAR(std::stod(scene.GetProperty(1009)), height, 0.03) << scene.GetProperty(1009);
        // Two digits must follow the point: in "2.00" the point is at index 1 and the length is 4.
        EXPECT_EQ(scene.GetProperty(1008).size(), scene.GetProperty(1008).find(L'.') + 3);  // "%.2f"
    };
    expectSize(image, 2.0, 1.0);
    host.none = true;
    // The second call has to replace the 2 by 1 inches that the first one stored.
    image.UpdateViewSizeProperties(nullptr, &book);
    expectSize(image, 5.0, 4.0);

    auto* diagram = new kDrawing(L"Crash sketch", inches);
    book.Scenes().AddTail(diagram);
    diagram->UpdateViewSizeProperties(nullptr, &book);
    // No form in the book shows the diagram yet, so no size is written at all; the default of an
    // image scene does not apply to it.
    EXPECT_EQ(diagram->GetProperty(1008), L"");
    auto* form = new kDrawing(L"Report", inches);
    form->SetPropertyInt(82, 1);
    auto* view = new fiDrView(WorldRect{0, 0, 750, -325}, L"Sketch");
    // Property 54 holds the name of the scene the view shows, and that name is what connects the
    // view to the diagram.
    view->SetProperty(54, L"Crash sketch");
    form->AddLayer(L"Form Entry")->AddShape(view, false);
    book.Scenes().AddTail(form);
    // The same call now finds the view, 750 by 325 units, and stores 7.5 by 3.25 inches. The form
    // has to be in the book by then.
    diagram->UpdateViewSizeProperties(nullptr, &book);
    expectSize(*diagram, 7.5, 3.25);
}
