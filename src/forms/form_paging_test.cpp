#include <gtest/gtest.h>

#include "core/log.h"
#include "core/res_string.h"
#include "core/vi_color.h"
#include "drawing/print_book_host.h"
#include "drawing/workbook.h"
#include "figures/closed_figures.h"
#include "forms/fi_dr_view.h"
#include "forms/form_paging.h"
#include "forms/form_row_fixture.h"
#include "shapes/drawing_context.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

using row_test::AddRow;
using row_test::AddText;
using row_test::kRowHeight;

namespace {
// A form with a header row (on every page, with a "continued" item) and one flowing
// row whose auto-growing text item holds `lines` numbered lines.
struct PagedForm : form_test::World {
    kDrawing* form = AddForm(L"Narrative", L"Narrative");
    fiFormRow* header = nullptr;
    fiFormRow* body = nullptr;
    fiText* text = nullptr;
    std::wstring full;

    // noteLines > 0: a second auto-growing text "Note" of that many lines in the row.
    explicit PagedForm(int lines, int32_t headerHeight = 100, int noteLines = 0)
    {
        form->SetScale(DgmScale(2, 2, 1.0, 100)); // a page is 1100 units high
        form->AddLayer(L"Form Lines");
        header = AddRow(*form, L"0", L"Header", 0, 0, headerHeight);
        header->SetPropertyInt(RowProp::FormRowAffinity, 10);
        AddText(*form, L"0", L"Title", 0, L"Statement", 40);
        AddText(*form, L"0", L"Continued", 0, L"", 40)->SetProperty(ItemProp::LinkItem, L"ContinuedFromPageNumber");
        body = AddRow(*form, L"1", L"Body", -headerHeight, 0, 100);
        body->ItemFlags |= ItemFlag::RowTextAuto;
        for (int i = 0; i < lines; ++i)
            full += (i ? L"\r\n" : L"") + std::wstring(L"Line ") + std::to_wstring(i);
        text = AddText(*form, L"1", L"Story", -headerHeight, full, 80);
        text->ItemFlags |= ItemFlag::RowTextAuto;
        if (noteLines > 0) {
            std::wstring note;
            for (int i = 0; i < noteLines; ++i)
                note += (i ? L"\r\n" : L"") + std::wstring(L"Note ") + std::to_wstring(i);
            AddText(*form, L"1", L"Note", -headerHeight, note, 80)->ItemFlags |= ItemFlag::RowTextAuto;
        }
        auto res = Res(form);
        form->FindLayer(L"Form Entry")->LinkFormRows(&res);
    }
    // Lines of the text on one page, from its copies of the text item.
    static std::vector<std::wstring> StoryLines(kDrawing& page, const std::wstring& name = L"Body:Story")
    {
        std::vector<std::wstring> out;
        for (kShape* s : page.FindLayer(L"Form Entry")->GetShapes().Shapes())
            if (auto* t = dynamic_cast<fiText*>(s); t && t->GetName() == name)
                for (const std::wstring& l : t->PageLines)
                    out.push_back(l);
        return out;
    }
    static int Count(kDrawing& page, const std::wstring& name)
    {
        int n = 0;
        for (kShape* s : page.FindLayer(L"Form Entry")->GetShapes().Shapes())
            n += s->GetProperty(ItemProp::Name) == name;
        return n;
    }
};

} // namespace

TEST(FormPaging, LongTextFlowsOverPagesWithAHeaderOnEach)
{
    SDC dc;
    // The lines one page holds below the header, as the text item measures them.
    PagedForm probe(3000);
    const int32_t pageH = probe.form->GetScale().TwipsToLu(15840);
    std::wstring rest;
    probe.text->SplitToHeight(dc, pageH - 100, rest);
    const int perPage = int(probe.text->PageLines.size());
    ASSERT_GT(perPage, 4);
    ASSERT_FALSE(rest.empty());

    PagedForm f(perPage * 2 + perPage / 2);
    auto pages = FormPaging::PrepareRowOutputPages(f.workbook, *f.form, dc);
    ASSERT_EQ(pages.size(), 3u);
    std::vector<std::wstring> joined;
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PagedForm::Count(*pages[i], L"Header"), 1);
        EXPECT_EQ(PagedForm::Count(*pages[i], L"Header:Title"), 1);
        EXPECT_EQ(PagedForm::Count(*pages[i], L"Header:Continued"), i == 0 ? 0 : 1);
        auto lines = PagedForm::StoryLines(*pages[i]);
        EXPECT_FALSE(lines.empty());
        joined.insert(joined.end(), lines.begin(), lines.end());
    }
    ASSERT_EQ(joined.size(), size_t(perPage * 2 + perPage / 2));
    for (size_t i = 0; i < joined.size(); ++i)
        EXPECT_EQ(joined[i], L"Line " + std::to_wstring(i));
    // The source row is back at its own size.
    EXPECT_EQ(f.body->Height(), 100);
}

TEST(FormPaging, ATextThatFittedIsNotRepeatedWhenItsRowGoesOn)
{
    SDC dc;
    PagedForm probe(3000);
    const int32_t pageH = probe.form->GetScale().TwipsToLu(15840);
    std::wstring rest;
    probe.text->SplitToHeight(dc, pageH - 100, rest);
    const int perPage = int(probe.text->PageLines.size());
    ASSERT_GT(perPage, 4);

    // The story runs onto a second page; the short note fits on the first.
    PagedForm f(perPage + perPage / 2, 100, 2);
    auto pages = FormPaging::PrepareRowOutputPages(f.workbook, *f.form, dc);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(PagedForm::StoryLines(*pages[0], L"Body:Note"), (std::vector<std::wstring>{L"Note 0", L"Note 1"}));
    std::vector<std::wstring> notes;
    for (kShape* s : pages[1]->FindLayer(L"Form Entry")->GetShapes().Shapes())
        if (auto* t = dynamic_cast<fiText*>(s); t && t->GetName() == L"Body:Note")
            notes.push_back(t->GetText());
    EXPECT_EQ(notes, std::vector<std::wstring>{L""});
    size_t story = 0;
    for (kDrawing* p : pages)
        story += PagedForm::StoryLines(*p).size();
    EXPECT_EQ(story, size_t(perPage + perPage / 2));
}

TEST(FormPaging, PagesLowerThanOneLineStillEnd)
{
    SDC dc;
    PagedForm probe(3000);
    const int32_t pageH = probe.form->GetScale().TwipsToLu(15840);
    std::wstring rest;
    probe.text->SplitToHeight(dc, pageH, rest);
    const int32_t line = pageH / int32_t(probe.text->PageLines.size());
    // The header leaves less than one line below it.
    PagedForm f(30, pageH - line / 2);
    auto pages = FormPaging::PrepareRowOutputPages(f.workbook, *f.form, dc);
    EXPECT_LE(pages.size(), 31u);
    std::vector<std::wstring> joined;
    for (kDrawing* p : pages)
        for (auto& l : PagedForm::StoryLines(*p))
            joined.push_back(l);
    ASSERT_EQ(joined.size(), 30u);
    EXPECT_EQ(joined.back(), L"Line 29");
}

TEST(FormPaging, SuppressedRowsAndPageBreaks)
{
    SDC dc;
    form_test::World w;
    kDrawing* form = w.AddForm(L"F", L"F");
    form->AddLayer(L"Form Lines");
    fiFormRow* a = AddRow(*form, L"0", L"A", 0, 0);
    AddText(*form, L"0", L"a", 0, L"x");
    fiFormRow* hidden = AddRow(*form, L"1", L"Hidden", -1000, 0);
    AddText(*form, L"1", L"h", -1000, L"y");
    hidden->FlagWord |= ItemShapeFlag::SuppressPrint;
    fiFormRow* brk = AddRow(*form, L"2", L"Brk", -2000, 0);
    brk->SetPropertyInt(RowProp::RowPageBrkBefor, 2);
    fiFormRow* first = AddRow(*form, L"3", L"First", -3000, 0);
    first->SetPropertyInt(RowProp::RowPageBrkBefor, 2);
    auto res = w.Res(form);
    form->FindLayer(L"Form Entry")->LinkFormRows(&res);
    form->FindLayer(L"Form Entry")->BringToFront(a->GetId());
    auto pages = FormPaging::PrepareRowOutputPages(w.workbook, *form, dc);
    // Brk comes first on page 0 and stays there; First breaks to page 1, A follows it.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(PagedForm::Count(*pages[0], L"Brk"), 1);
    EXPECT_EQ(PagedForm::Count(*pages[0], L"A"), 0);
    EXPECT_EQ(PagedForm::Count(*pages[1], L"First"), 1);
    EXPECT_EQ(PagedForm::Count(*pages[1], L"A"), 1);
    EXPECT_EQ(PagedForm::Count(*pages[1], L"A:a"), 1);
    EXPECT_FALSE(hidden->GetProperty(RowProp::PlacementPage).empty());
    for (kDrawing* p : pages)
        EXPECT_EQ(PagedForm::Count(*p, L"Hidden"), 0);
}

static WorldRect FigureBounds(const kCfWrap& s)
{
    WorldRect b;
    if (s.GetFigure())
        s.GetFigure()->GetBounds(b);
    return b;
}

// A row with two growing texts grows by the larger growth, whichever comes first, its
// texts keep their tops, and its row border on the page spans the grown row.
TEST(FormPaging, AGrowingRowTakesItsLargestTextGrowthAndItsBorderFollows)
{
    struct Case {
        int firstLines, secondLines;
    } cases[] = {{2, 8}, {8, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstLines << " then " << c.secondLines);
        SDC dc;
        form_test::World w;
        kDrawing* form = w.AddForm(L"F", L"F");
        form->SetScale(DgmScale(2, 2, 1.0, 100));
        form->AddLayer(L"Form Lines");
        fiFormRow* row = AddRow(*form, L"0", L"R", 0, 0, 100);
        row->ItemFlags |= ItemFlag::RowTextAuto;
        auto lines = [](int n) {
            std::wstring t;
            for (int i = 0; i < n; ++i)
                t += (i ? L"\r\n" : L"") + std::wstring(L"Line ") + std::to_wstring(i);
            return t;
        };
        for (auto [name, n] : {std::pair{L"One", c.firstLines}, std::pair{L"Two", c.secondLines}})
            AddText(*form, L"0", name, 0, lines(n), 40)->ItemFlags |= ItemFlag::RowTextAuto;
        auto* border = new kCfWrap(WorldRect{50, 0, 60, -100});
        border->SetProperty(RowProp::RowKey, L"0");
        border->SetProperty(ItemProp::Class, L"RowBorder");
        form->FindLayer(L"Form Lines")->AddShape(border, false);
        auto res = w.Res(form);
        form->FindLayer(L"Form Entry")->LinkFormRows(&res);

        auto pages = FormPaging::PrepareRowOutputPages(w.workbook, *form, dc);
        ASSERT_EQ(pages.size(), 1u);
        fiFormRow* placed = nullptr;
        std::vector<int32_t> tops, bottoms;
        for (kShape* s : pages[0]->FindLayer(L"Form Entry")->GetShapes().Shapes()) {
            if (auto* r = dynamic_cast<fiFormRow*>(s))
                placed = r;
            else if (auto* t = dynamic_cast<fiText*>(s)) {
                tops.push_back(FigureBounds(*t).top);
                bottoms.push_back(FigureBounds(*t).bottom);
            }
        }
        ASSERT_TRUE(placed);
        // The texts grow downwards only: they stay 10 units below the row's top.
        for (int32_t top : tops)
            EXPECT_EQ(top, placed->Top() - 10);
        ASSERT_EQ(bottoms.size(), 2u);
        ASSERT_NE(bottoms[0], bottoms[1]);
        // The row keeps the 50 units it had below its texts, under the lower one.
        EXPECT_EQ(placed->Bottom(), std::min(bottoms[0], bottoms[1]) - 50);
        const auto& pageLines = pages[0]->FindLayer(L"Form Lines")->GetShapes().Shapes();
        ASSERT_EQ(pageLines.size(), 1u);
        const WorldRect b = FigureBounds(*dynamic_cast<kCfWrap*>(pageLines.front()));
        EXPECT_EQ(b.top, placed->Top());
        EXPECT_EQ(b.bottom, placed->Bottom());
        EXPECT_EQ(row->Height(), 100); // the source row is shrunk back
    }
}

TEST(FormPaging, OutputPreparationExpandsRemovesEmptyOccurrencesAndCollapsesHiddenRows)
{
    row_test::RowWorld w;
    kToolContext ctx;
    ctx.document = &w.document;
    ctx.workbook = &w.workbook;
    auto res = w.Res(w.form);
    w.Row(L"0")->Exec_InsertRowAtBottom(res);
    w.Row(L"0")->Exec_InsertRowAtBottom(res);
    w.Link();
    w.Item(L"Vehicle[0]:Make")->SetText(nullptr, {}, L"Ford");
    w.Item(L"Vehicle[2]:Make")->SetText(nullptr, {}, L"Audi");
    w.Item(L"Notes:Note")->SetText(nullptr, {}, L"Wet road");
    // Collapsed in the editor: expanded for output.
    const auto expanded = w.Snapshot();
    w.Row(L"3")->Exec_ToggleCollapse(res);
    ASSERT_GT(w.Row(L"3")->GetPropertyInt(RowProp::RowHeightExpanded), 0);
    FormPaging::ExpandAllRows(*w.form);
    EXPECT_EQ(w.Snapshot(), expanded);
    EXPECT_TRUE(w.Row(L"3")->GetProperty(RowProp::RowHeightExpanded).empty());

    // The empty middle occurrence goes; the one below moves up into its place.
    FormPaging::RemoveEmptyRows(*w.form);
    w.Link();
    EXPECT_EQ(w.Item(L"Vehicle[1]:Make")->GetText(), L"Audi");
    EXPECT_EQ(w.Row(L"1")->Top(), -kRowHeight);
    EXPECT_EQ(w.Row(L"2")->GetName(), L"Notes");
    // A first occurrence stays even when empty.
    w.Item(L"Vehicle[0]:Make")->SetText(nullptr, {}, L"");
    FormPaging::RemoveEmptyRows(*w.form);
    EXPECT_NE(w.Row(L"0"), nullptr);
    EXPECT_EQ(w.Row(L"0")->GetPropertyInt(RowProp::RowCount), 2);

    // Hidden rows collapse for good; an empty "suppress if empty" row too.
    w.Row(L"2")->FlagWord |= ItemShapeFlag::SuppressPrint;
    w.Row(L"0")->RowFlags |= RowFlag::RowSupPrint;
    FormPaging::CollapseSuppressedRows(*w.form);
    EXPECT_EQ(w.Row(L"2")->GetProperty(RowProp::CollapsedBy), L"2");
    EXPECT_EQ(w.Row(L"2")->Height(), 0);
    EXPECT_TRUE(w.Row(L"2")->GetProperty(RowProp::RowHeightExpanded).empty());
    EXPECT_EQ(w.Row(L"0")->GetProperty(RowProp::CollapsedBy), L"0");
    EXPECT_EQ(w.Row(L"1")->Top(), 0);
    FormPaging::ExpandAllRows(*w.form); // leaves them collapsed
    EXPECT_EQ(w.Row(L"2")->Height(), 0);
}

// A row whose key has no levels (a stray row outside the row tree) is passed over by
// the remove and collapse passes, which end, even when it is an empty later occurrence
// marked to be left out.
TEST(FormPaging, OutputPreparationPassesOverARowWithoutAKey)
{
    row_test::RowWorld w;
    fiFormRow* stray = AddRow(*w.form, L"", L"Stray", -5 * kRowHeight, 10);
    stray->SetPropertyInt(RowProp::RowIndex, 1);
    stray->RowFlags |= RowFlag::RowSupPrint;
    stray->FlagWord |= ItemShapeFlag::SuppressPrint;
    const auto before = w.Snapshot();
    FormPaging::ExpandAllRows(*w.form);
    FormPaging::RemoveEmptyRows(*w.form);
    FormPaging::CollapseSuppressedRows(*w.form);
    EXPECT_TRUE(stray->GetProperty(RowProp::CollapsedBy).empty());
    EXPECT_EQ(stray->Height(), kRowHeight);
    EXPECT_EQ(w.Snapshot(), before);
}

TEST(FormPaging, PagingStartsFromThePreparedForm)
{
    SDC dc;
    row_test::RowWorld w;
    auto res = w.Res(w.form);
    w.Row(L"0")->Exec_InsertRowAtBottom(res);
    w.Link();
    w.Item(L"Vehicle[0]:Make")->SetText(nullptr, {}, L"Ford");
    w.Item(L"Notes:Note")->SetText(nullptr, {}, L"Wet road");
    w.Row(L"2")->Exec_ToggleCollapse(res);
    auto pages = FormPaging::PrepareRowOutputPages(w.workbook, *w.form, dc, &res);
    ASSERT_EQ(pages.size(), 1u);
    // The empty second vehicle is gone; the collapsed notes print.
    EXPECT_EQ(PagedForm::Count(*pages[0], L"Vehicle[0]"), 1);
    EXPECT_EQ(PagedForm::Count(*pages[0], L"Vehicle[1]"), 0);
    EXPECT_EQ(PagedForm::Count(*pages[0], L"Notes:Note"), 1);
}

namespace {
// A flowing row whose auto view takes the rest of the page, followed by the rows that
// hold its labels; its page is labelled from the diagram label item, or the view
// name when the view shows a view.
struct ViewForm : form_test::World {
    kDrawing* form = AddForm(L"Views", L"Views");
    fiFormRow* row = nullptr;
    fiDrView* view = nullptr;
    ViewForm()
    {
        form->SetScale(DgmScale(2, 2, 1.0, 100));
        form->AddLayer(L"Form Lines");
        row = AddRow(*form, L"0", L"Sketch", 0, 0, 200);
        row->ItemFlags |= ItemFlag::RowTextAuto;
        row->SetPropertyInt(RowProp::FormRowSpecialUse, 2);
        view = new fiDrView(WorldRect{10, -10, 500, -150}, L"View");
        view->SetProperty(RowProp::RowKey, L"0");
        view->ItemFlags |= ItemFlag::RowTextAuto;
        form->FindLayer(L"Form Entry")->AddShape(view, false);
        view->SaveFormsetValues();
        AddRow(*form, L"1", L"Diagram", -200, 0, 50);
        AddText(*form, L"1", L"DiagramLabel", -200, L"Scene 1", 40);
        AddRow(*form, L"2", L"Thumbnail", -250, 0, 50);
        AddText(*form, L"2", L"ViewName", -250, L"North view", 40);
        auto res = Res(form);
        form->FindLayer(L"Form Entry")->LinkFormRows(&res);
    }
};
} // namespace

TEST(FormPaging, AutoViewStretchesToThePageAndNamesIt)
{
    SDC dc;
    ViewForm f;
    const int32_t pageH = f.form->GetScale().TwipsToLu(15840), gap = f.form->GetScale().TwipsToLu(14);
    const int32_t margin = std::abs(f.form->GetBounds().top); // above and below
    auto pages = FormPaging::PrepareRowOutputPages(f.workbook, *f.form, dc);
    ASSERT_EQ(pages.size(), 2u);
    // The row fills the page but for the gap; the view grew by as much (a rectangle
    // figure keeps its centre in whole units).
    const int32_t body = pageH - 2 * margin;
    EXPECT_NEAR(f.row->Height(), body - gap, 1);
    WorldRect viewRect;
    f.view->GetFigure()->GetBounds(viewRect);
    EXPECT_NEAR(viewRect.bottom, -150 - (body - gap - 200), 1);
    EXPECT_EQ(PagedForm::Count(*pages[0], L"Sketch:View"), 1);
    EXPECT_EQ(PagedForm::Count(*pages[1], L"Diagram:DiagramLabel"), 1);
    EXPECT_EQ(pages[0]->GetProperty(1015), L"Scene 1");
    EXPECT_FALSE(pages[0]->Qry_Flag(2, 0x200)); // not the special-use label

    ViewForm g;
    g.view->SetPropertyInt(RowProp::ViewKey, 2);
    auto more = FormPaging::PrepareRowOutputPages(g.workbook, *g.form, dc);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0]->GetProperty(1015), L"North view");

    // A row that is already as high as asked stays as it is.
    ViewForm big;
    big.view->SetFailureImage(); // an image shown before the paging
    EXPECT_EQ(big.row->Form_GrowAutoView(*big.form, 200), 0);
    EXPECT_EQ(big.row->Form_GrowAutoView(*big.form, 150), 0);
    EXPECT_EQ(big.row->Form_GrowAutoView(*big.form, 260), 60);
    EXPECT_EQ(big.row->Height(), 260);
    EXPECT_NE(big.view->GetCachedImage(), nullptr); // kept, shown fitted until a new rendering
    EXPECT_EQ(dynamic_cast<fiFormRow*>(big.form->FindLayer(L"Form Entry")->FindRowByKey(CRowKey(L"1")))->Top(), -260);
}

// Keep-together sets while paging (the index remembers walks back over occurrences)
// equal those found by walking every time: keep-with-next headers before runs of
// occurrences, suppressed and empty occurrences, a second repeating row, child rows.
TEST(FormPaging, KeepTogetherSetsAreTheSameWithAndWithoutTheIndex)
{
    form_test::World w;
    kDrawing* form = w.AddForm(L"F", L"F");
    form->AddLayer(L"Form Lines");
    struct RowSpec {
        const wchar_t* key;
        int32_t type;
        int32_t affinity;
        const wchar_t* formsetKey;
        bool suppressed;
        bool filled;
    };
    const RowSpec specs[] = {
        {L"0", 0, 20, L"h0", false, true},      {L"1", 10, 0, L"A", false, true},  {L"2", 10, 0, L"A", true, true},
        {L"3", 10, 0, L"A", false, false},      {L"3.0", 10, 0, L"C", false, true}, {L"3.1", 10, 0, L"C", false, true},
        {L"4", 10, 0, L"A", false, true},       {L"5", 0, 30, L"h1", false, true},  {L"6", 10, 0, L"B", false, true},
        {L"7", 10, 0, L"B", false, true},       {L"8", 0, 40, L"t", false, true},   {L"9", 10, 0, L"A", false, true},
        {L"10", 0, 0, L"plain", false, true},   {L"11", 0, 20, L"h2", false, true}, {L"12", 10, 0, L"A", false, true},
        {L"13", 10, 0, L"A", false, true},      {L"14", 30, 0, L"A", false, true},  {L"15", 10, 0, L"A", false, true},
    };
    int32_t top = 0;
    for (const RowSpec& r : specs) {
        fiFormRow* row = AddRow(*form, r.key, std::wstring(L"R") + r.key, top, r.type);
        row->SetPropertyInt(RowProp::FormRowAffinity, r.affinity);
        row->SetProperty(RowProp::FormsetRowKey, r.formsetKey);
        if (r.suppressed)
            row->FlagWord |= ItemShapeFlag::SuppressPrint;
        if (r.filled)
            AddText(*form, r.key, std::wstring(L"T") + r.key, top, L"x");
        top -= kRowHeight;
    }
    std::vector<kShape*> rows, items, lines, entries;
    FormRowUtil::CollectRowsAndItems(*form, rows, items);
    auto setsOf = [&](bool indexed) {
        kRowShapeIndex index;
        index.Build(rows, items, lines, entries);
        const ScopedRowShapeIndex installed(indexed ? &index : nullptr);
        std::vector<std::vector<fiFormRow*>> sets;
        for (kShape* s : rows) {
            auto* row = dynamic_cast<fiFormRow*>(s);
            sets.emplace_back(1, row);
            row->CollectKeepTogetherRows(7, rows, items, sets.back());
        }
        return sets;
    };
    const auto walked = setsOf(false);
    EXPECT_EQ(setsOf(true), walked);
    // The headers go with the occurrences after them.
    auto has = [&](size_t set, size_t row) {
        return std::count(walked[set].begin(), walked[set].end(), static_cast<fiFormRow*>(rows[row])) == 1;
    };
    EXPECT_TRUE(has(6, 0));
    EXPECT_TRUE(has(15, 13));
}

namespace {
// The formset master's host page "Host": a title item at the top and the content area
// "body" (a text item named as given) below it on "Form Entry"; "withEntry" false
// leaves that layer out, "withLines" false the "Form Lines" layer.
std::unique_ptr<kDrawing> MasterHost(const std::wstring& bodyName, bool withEntry = true, bool withLines = true)
{
    auto page = std::make_unique<kDrawing>(L"Host", DgmScale(2, 2, 48.0, 100));
    page->SetPropertyInt(82, 1);
    if (withLines)
        page->AddLayer(L"Form Lines");
    if (!withEntry)
        return page;
    page->AddLayer(L"Form Entry");
    AddText(*page, L"", L"Title", 0, L"Host title", 400);
    AddText(*page, L"", bodyName, -3000, L"", 4000);
    return page;
}

// Pages of the form with what was logged and how often progress was called.
struct LoggedPaging {
    std::vector<kDrawing*> pages;
    std::string log;
    int progress = 0;
    LoggedPaging(kWrkBk& workbook, kDrawing& form, const kParentResources& res, kDocumentServices* job = nullptr)
    {
        SDC dc;
        Log::GetLogger().SetLineObserver([this](std::string_view line) { log += std::string(line) + "\n"; });
        pages = FormPaging::PrepareRowOutputPages(workbook, form, dc, &res, [this] { ++progress; }, job);
        Log::GetLogger().SetLineObserver({});
    }
};
} // namespace

// Which page the rows of a form go onto, by the host the form names: the master's copy
// with its body area taken out, or a blank page named after the form, with the log
// line that says why.
TEST(FormPaging, HostPagesComeFromTheFormsetMasterAndLayRowsInTheirBody)
{
    struct Case {
        const wchar_t* host;   // the form's MergePrtHost
        const wchar_t* master; // the master's host: "" none, "-" without "Form Entry", else its body's name
        const wchar_t* page;   // the first page's name
        const char* error;     // the ERR line logged, or nullptr
    } cases[] = {
        {L"Host", L"BODY", L"Host", nullptr},
        {L"Host", L"Frame", L"Crash_Print",
         "Failed to locate the Body shape in layer Form Entry of print host form Host"},
        {L"Host", L"-", L"Crash_Print", "Failed to locate the Body shape in layer Form Entry of print host form Host"},
        {L"Host", L"", L"Crash_Print", "Failed to clone host form for printing. Form name: Host"},
        {L"", L"Body", L"Crash_Print", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "host " << Unicode::ToUtf8(c.host) << ", master " << Unicode::ToUtf8(c.master));
        row_test::RowWorld w;
        if (*c.master)
            w.globals.masterForms[L"Host"] = [&c] {
                return MasterHost(c.master, std::wstring(c.master) != L"-");
            };
        w.form->SetProperty(1016, c.host);
        w.form->SetProperty(1015, L"Crash nav");
        w.form->Exec_FlagSet(1, ItemShapeFlag::SuppressPrint, true);
        w.form->FindLayer(L"Form Entry")->GetStyle().SetLineColorRGB(0x123456, 0);
        const LoggedPaging run(w.workbook, *w.form, w.Res(w.form));
        const auto& pages = run.pages;
        const std::string& log = run.log;
        ASSERT_EQ(pages.size(), 1u);
        kDrawing& page = *pages[0];
        EXPECT_EQ(page.GetName(), c.page);
        EXPECT_EQ(w.workbook.FindSceneById(page.GetId()), &page);
        EXPECT_EQ(run.progress, 1);
        EXPECT_NE(log.find("At top of page"), std::string::npos);
        if (c.error)
            EXPECT_NE(log.find(c.error), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("Failed to"), std::string::npos) << log;
        const bool hosted = std::wstring(c.page) == L"Host";
        EXPECT_EQ(PagedForm::Count(page, L"Title"), hosted ? 1 : 0);
        EXPECT_EQ(PagedForm::Count(page, c.master), 0); // the body marker never prints
        kShape* vehicle = nullptr;
        for (kShape* s : page.FindLayer(L"Form Entry")->GetShapes().Shapes())
            if (s->GetProperty(ItemProp::Name).rfind(L"Vehicle", 0) == 0 && !vehicle)
                vehicle = s;
        ASSERT_TRUE(vehicle);
        // The first row starts at the top of the body area, or of the page's margin.
        const int32_t bodyTop = MasterHost(L"Body")->FindLayer(L"Form Entry")->GetShapes().Shapes().back()->GetBounds().top;
        EXPECT_NEAR(vehicle->GetBounds().top, hosted ? bodyTop : -std::abs(w.form->GetBounds().top), 2);
        if (!hosted) {
            // A blank page takes the form's attributes and its row layers' styles.
            EXPECT_EQ(page.GetSceneType(), 1);
            EXPECT_EQ(page.GetProperty(1015), L"Crash nav");
            EXPECT_FALSE(page.Qry_Flag(1, ItemShapeFlag::SuppressPrint)); // yet it prints
            EXPECT_EQ(page.GetLayers()[0]->GetName(), L"Form Lines");
            viColor colour;
            EXPECT_TRUE(page.FindLayer(L"Form Entry")->GetStyle().GetLineColor(colour));
            EXPECT_EQ(colour.GetColor(), 0x123456);
        }
    }
}

// A host without "Form Lines" takes the rows' items but none of their lines, on
// every page.
TEST(FormPaging, AHostWithoutALinesLayerGetsNoLines)
{
    row_test::RowWorld w;
    w.globals.masterForms[L"Host"] = [] { return MasterHost(L"Body", true, false); };
    w.form->SetProperty(1016, L"Host");
    ASSERT_FALSE(w.Lines().GetShapes().Shapes().empty());
    const LoggedPaging run(w.workbook, *w.form, w.Res(w.form));
    ASSERT_FALSE(run.pages.empty());
    for (kDrawing* page : run.pages) {
        EXPECT_EQ(page->GetName().rfind(L"Host", 0), 0u);
        EXPECT_EQ(page->FindLayer(L"Form Lines"), nullptr);
    }
    int vehicle = 0;
    for (kShape* s : run.pages[0]->FindLayer(L"Form Entry")->GetShapes().Shapes())
        vehicle += s->GetProperty(ItemProp::Name).rfind(L"Vehicle", 0) == 0;
    EXPECT_GT(vehicle, 0);
    EXPECT_EQ(run.log.find("Failed to"), std::string::npos) << run.log;
}

// After the rows of a page are placed: its page border spans what prints on "Form
// Lines"; the diagram an auto-growing view shows takes the page's label when the
// measurement tables print; one "At top of page" and one progress call a page.
TEST(FormPaging, PagesFitTheirBordersAndLabelTheDiagramTheyShow)
{
    struct Host : kPrintBookHost {
        int tables = 0;
        int GetPrintMeasurementSetting(const std::wstring& key) override { return key == L"InclFmTable" ? tables : 0; }
    } host;
    kPrintBookHost* previous = SetPrintBookHost(&host);
    for (int tables : {0, 1}) {
        SCOPED_TRACE(tables);
        host.tables = tables;
        ViewForm f;
        // The diagram is the printed case's, not the print book's.
        form_test::FakeDocument printedCase;
        kWrkBk caseBook;
        printedCase.main = &caseBook;
        auto* diagram = new kDrawing(L"Scene A", DgmScale(2, 2, 1.0, 100));
        caseBook.Scenes().AddTail(diagram);
        f.view->SetProperty(ItemProp::LinkScene, L"Scene A");
        // The host's body is the content area a blank page would have.
        const DgmScale& scale = f.form->GetScale();
        const int32_t pageW = scale.TwipsToLu(12240), pageH = scale.TwipsToLu(15840);
        const WorldRect b = f.form->GetBounds();
        const int32_t margin = std::abs(b.top);
        const WorldRect content{std::max(0, b.left), -margin, pageW - std::max(0, pageW - b.right), margin - pageH};
        f.globals.masterForms[L"Bordered"] = [content] {
            auto page = std::make_unique<kDrawing>(L"Bordered", DgmScale(2, 2, 1.0, 100));
            auto* body = new kCfWrap(content);
            body->SetProperty(ItemProp::Name, L"Body");
            page->AddLayer(L"Form Entry")->AddShape(body, false);
            auto* border = new kCfWrap(WorldRect{0, 0, 10, -10});
            border->SetProperty(21, L"PageBorder");
            border->FlagWord |= ItemShapeFlag::SuppressPrint;
            page->AddLayer(L"Form Lines")->AddShape(border, false);
            return page;
        };
        f.form->SetProperty(1016, L"Bordered");
        row_test::AddLine(*f.form, L"0", -190);
        const LoggedPaging run(f.workbook, *f.form, f.Res(f.form), &printedCase);
        const auto& pages = run.pages;
        const std::string& log = run.log;
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(run.progress, 2);
        size_t tops = 0;
        for (size_t at = log.find("At top of page"); at != std::string::npos; at = log.find("At top of page", at + 1))
            ++tops;
        EXPECT_EQ(tops, 2u);
        EXPECT_EQ(diagram->GetProperty(1015), tables ? L"Scene 1" : L"");
        kLayer* lines = pages[0]->FindLayer(L"Form Lines");
        const std::vector<kShape*> shapes(lines->GetShapes().Shapes().begin(), lines->GetShapes().Shapes().end());
        ASSERT_EQ(shapes.size(), 2u);
        const WorldRect border = shapes[0]->GetBounds(), line = shapes[1]->GetBounds();
        EXPECT_NEAR(border.top, line.top, 2);
        EXPECT_NEAR(border.bottom, line.bottom, 2);
    }
    SetPrintBookHost(previous);
}

// The row question of the form-entry window: empty without "Form Entry" rows, else the
// row's own answer.
TEST(FormPaging, RowEmptinessAtTheFormLevel)
{
    row_test::RowWorld w;
    fiFormRow* notes = w.Row(L"1");
    EXPECT_TRUE(FormRowUtil::Form_QryRowIsEmpty(*w.form, *notes));
    w.Item(L"Notes:Note")->SetText(nullptr, {}, L"Wet road");
    EXPECT_FALSE(FormRowUtil::Form_QryRowIsEmpty(*w.form, *notes));
    kDrawing bare(L"Bare", DgmScale(2, 2, 48.0, 100));
    EXPECT_TRUE(FormRowUtil::Form_QryRowIsEmpty(bare, *notes));
}

// The style of "Form Entry" is in force in the printer while the pages are prepared (the
// rows measure their texts with it) and put back afterwards.
TEST(FormPaging, TheEntryLayersStyleIsSelectedWhilePagesArePrepared)
{
    SDC dc;
    PagedForm f(3);
    LOGFONTW font;
    InitDefaultLogFont(font);
    font.lfHeight = -777;
    f.form->FindLayer(L"Form Entry")->GetStyle().FindOrAddText(font, 0, 0)->SetFont(font);
    auto height = [&dc] {
        LOGFONTW f{};
        dc.GetLogFont(f);
        return f.lfHeight;
    };
    int32_t selected = 0;
    {
        kStyleSelector style(dc, f.form->FindLayer(L"Form Entry")->GetStyle());
        selected = height();
    }
    const int32_t before = height();
    ASSERT_NE(selected, before);
    std::vector<int32_t> heights;
    auto pages = FormPaging::PrepareRowOutputPages(f.workbook, *f.form, dc, nullptr,
                                                   [&] { heights.push_back(height()); });
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(heights, std::vector<int32_t>(pages.size(), selected));
    EXPECT_EQ(height(), before);
}

// The print-field word is read in any letter case: the continued field stays off the
// first page however it is spelled.
TEST(FormPaging, TheContinuedFieldStaysOffTheFirstPageInAnyLetterCase)
{
    SDC dc;
    for (const wchar_t* word : {L"ContinuedFromPageNumber", L"continuedFROMpagenumber"}) {
        PagedForm f(2);
        for (kShape* s : f.form->FindLayer(L"Form Entry")->GetShapes().Shapes())
            if (s->GetProperty(ItemProp::Name) == L"Header:Continued")
                s->SetProperty(ItemProp::LinkItem, word);
        auto pages = FormPaging::PrepareRowOutputPages(f.workbook, *f.form, dc);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(PagedForm::Count(*pages[0], L"Header:Continued"), 0) << word;
        EXPECT_EQ(PagedForm::Count(*pages[0], L"Header:Title"), 1) << word;
    }
}

TEST(FormPaging, SpecialUseRowsLabelTheirPage)
{
    // A thumbnail row holding the view name, then a flowing row of special use.
    struct Row {
        int specialUse;
        const wchar_t* itemName;
        const wchar_t* viewName;
        std::wstring label;
        bool outlineAlone;
    };
    const std::wstring extra = LoadResString(41099);
    const Row rows[] = {
        {5, L"ViewName", L"North", L"North - " + extra, true},
        {5, L"ViewName", L"", L" - " + extra, true},  // the item exists, its text is empty
        {5, L"Caption", L"North", L"", false},         // no view-name item: no label
        {3, L"ViewName", L"North", extra, true},
    };
    SDC dc;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        form_test::World w;
        kDrawing* form = w.AddForm(L"Extras", L"Extras");
        form->SetScale(DgmScale(2, 2, 1.0, 100));
        form->AddLayer(L"Form Lines");
        AddRow(*form, L"0", L"Thumbnail", 0, 0, 50);
        AddText(*form, L"0", row.itemName, 0, row.viewName, 40);
        AddRow(*form, L"1", L"Extra", -50, 0, 50)->SetPropertyInt(RowProp::FormRowSpecialUse, row.specialUse);
        auto res = w.Res(form);
        form->FindLayer(L"Form Entry")->LinkFormRows(&res);
        auto pages = FormPaging::PrepareRowOutputPages(w.workbook, *form, dc);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0]->GetProperty(1015), row.label);
        EXPECT_EQ(pages[0]->Qry_Flag(2, 0x200) != 0, row.outlineAlone);
    }
}

namespace {
WorldRect RowOnPage(kDrawing& page, const std::wstring& name)
{
    for (kShape* s : page.FindLayer(L"Form Entry")->GetShapes().Shapes())
        if (auto* r = dynamic_cast<fiFormRow*>(s); r && r->GetName() == name)
            return r->RowRect();
    return WorldRect{};
}
} // namespace

// Two occurrences of a group row each enclosing one flowing child: the page carries a
// copy of the group spanning its child, and a break before every occurrence but the
// first sends the second group to a new page.
TEST(FormPaging, EnclosingRowsFollowTheirChildrenAndBreakBeforeLaterOccurrences)
{
    for (int brk : {0, 3}) {
        SCOPED_TRACE(brk);
        SDC dc;
        form_test::World w;
        kDrawing* form = w.AddForm(L"Groups", L"Groups");
        form->SetScale(DgmScale(2, 2, 1.0, 100));
        form->AddLayer(L"Form Lines");
        fiFormRow* g0 = AddRow(*form, L"0", L"G0", 0, 0, 400);
        fiFormRow* c0 = AddRow(*form, L"0.0", L"C0", 0, 0, 400);
        fiFormRow* g1 = AddRow(*form, L"1", L"G1", -400, 0, 400);
        AddRow(*form, L"1.0", L"C1", -400, 0, 400);
        AddText(*form, L"1.0", L"t", -400, L"x", 40);
        auto res = w.Res(form);
        form->FindLayer(L"Form Entry")->LinkFormRows(&res);
        g0->SetPropertyInt(RowProp::RowIndex, 0);
        g1->SetPropertyInt(RowProp::RowIndex, 1);
        for (fiFormRow* g : {g0, g1})
            g->SetPropertyInt(RowProp::RowPageBrkBefor, brk);
        auto pages = FormPaging::PrepareRowOutputPages(w.workbook, *form, dc);
        ASSERT_EQ(pages.size(), brk ? 2u : 1u);
        kDrawing& second = *pages.back();
        EXPECT_EQ(PagedForm::Count(*pages[0], L"G0"), 1);
        EXPECT_EQ(PagedForm::Count(*pages[0], L"G0:C0"), 1);
        EXPECT_EQ(PagedForm::Count(second, L"G1"), 1);
        EXPECT_EQ(PagedForm::Count(second, L"G1:C1"), 1);
        EXPECT_EQ(PagedForm::Count(second, L"G1:C1:t"), 1);
        EXPECT_EQ(RowOnPage(second, L"G1").top, RowOnPage(second, L"G1:C1").top);
        EXPECT_EQ(RowOnPage(second, L"G1").bottom, RowOnPage(second, L"G1:C1").bottom);
        EXPECT_EQ(g1->GetProperty(RowProp::PlacementPage), std::to_wstring(second.GetId()));
        EXPECT_EQ(c0->GetProperty(RowProp::PlacementPage), std::to_wstring(pages[0]->GetId()));
    }
}

// A footer of affinity 50 sits at the bottom of every page; the flowing rows fill what
// is left above it.
TEST(FormPaging, FootersSitAtTheBottomOfEveryPage)
{
    SDC dc;
    form_test::World w;
    kDrawing* form = w.AddForm(L"Feet", L"Feet");
    form->SetScale(DgmScale(2, 2, 1.0, 100));
    form->AddLayer(L"Form Lines");
    const int32_t pageH = form->GetScale().TwipsToLu(15840);
    fiFormRow* foot = AddRow(*form, L"0", L"Foot", 0, 0, 100);
    foot->SetPropertyInt(RowProp::FormRowAffinity, 50);
    const int32_t h = (pageH - 100) / 2 - 10; // two rows fit above the footer, not three
    for (int i = 0; i < 3; ++i)
        AddRow(*form, std::to_wstring(i + 1), L"R" + std::to_wstring(i), -100 - i * h, 0, h);
    auto res = w.Res(form);
    form->FindLayer(L"Form Entry")->LinkFormRows(&res);
    const int32_t top = std::abs(form->GetBounds().top); // the top margin
    auto pages = FormPaging::PrepareRowOutputPages(w.workbook, *form, dc);
    ASSERT_EQ(pages.size(), 2u);
    for (kDrawing* p : pages) {
        EXPECT_EQ(PagedForm::Count(*p, L"Foot"), 1);
        EXPECT_EQ(RowOnPage(*p, L"Foot").bottom, top - pageH);
    }
    EXPECT_EQ(PagedForm::Count(*pages[0], L"R1"), 1);
    EXPECT_EQ(PagedForm::Count(*pages[1], L"R2"), 1);
    EXPECT_EQ(RowOnPage(*pages[1], L"R2").top, -top);
}

// An overlay row (type 40, affinity 40) goes onto the page with its flowing sibling,
// placed against its parent's position there, and takes no room of its own.
TEST(FormPaging, OverlayRowsFollowTheirParentWithoutTakingRoom)
{
    SDC dc;
    form_test::World w;
    kDrawing* form = w.AddForm(L"Over", L"Over");
    form->SetScale(DgmScale(2, 2, 1.0, 100));
    form->AddLayer(L"Form Lines");
    AddRow(*form, L"0", L"Top", 0, 0, 300);
    AddRow(*form, L"1", L"G", -300, 0, 400);
    AddRow(*form, L"1.0", L"C", -310, 0, 390);
    fiFormRow* o = AddRow(*form, L"1.1", L"O", -300, 40, 100);
    o->SetPropertyInt(RowProp::FormRowAffinity, 40); // goes with the row before it
    AddText(*form, L"1.1", L"mark", -300, L"m", 40);
    AddRow(*form, L"2", L"After", -700, 0, 300);
    auto res = w.Res(form);
    form->FindLayer(L"Form Entry")->LinkFormRows(&res);
    const int32_t top = std::abs(form->GetBounds().top);
    auto pages = FormPaging::PrepareRowOutputPages(w.workbook, *form, dc);
    ASSERT_EQ(pages.size(), 1u);
    kDrawing& page = *pages[0];
    EXPECT_EQ(PagedForm::Count(page, L"G:O"), 1);
    EXPECT_EQ(PagedForm::Count(page, L"G:O:mark"), 1);
    // The overlay starts at its parent's place on the page; the child follows at the
    // same top, and the row after the group takes the room the child left.
    EXPECT_EQ(RowOnPage(page, L"G:O").top, -top - 300);
    EXPECT_EQ(RowOnPage(page, L"G:C").top, -top - 300);
    EXPECT_EQ(RowOnPage(page, L"G").top, -top - 300);
    EXPECT_EQ(RowOnPage(page, L"After").top, -top - 690);
    EXPECT_FALSE(o->GetProperty(RowProp::PlacementPage).empty());
}

// A break before the first occurrence only: occurrence 0 starts a new page, the later
// occurrences flow on after it.
TEST(FormPaging, ABreakBeforeTheFirstOccurrenceLeavesTheOthersFlowing)
{
    SDC dc;
    form_test::World w;
    kDrawing* form = w.AddForm(L"Occ", L"Occ");
    form->SetScale(DgmScale(2, 2, 1.0, 100));
    form->AddLayer(L"Form Lines");
    AddRow(*form, L"0", L"A", 0, 0, 200);
    std::vector<fiFormRow*> occ;
    for (int i = 0; i < 3; ++i) {
        occ.push_back(AddRow(*form, std::to_wstring(i + 1), L"R" + std::to_wstring(i), -200 - 200 * i, 0, 200));
        AddText(*form, std::to_wstring(i + 1), L"t", -200 - 200 * i, L"x", 40);
    }
    auto res = w.Res(form);
    form->FindLayer(L"Form Entry")->LinkFormRows(&res);
    for (int i = 0; i < 3; ++i) {
        occ[size_t(i)]->SetPropertyInt(RowProp::RowIndex, i);
        occ[size_t(i)]->SetPropertyInt(RowProp::RowPageBrkBefor, 1);
    }
    auto pages = FormPaging::PrepareRowOutputPages(w.workbook, *form, dc);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(PagedForm::Count(*pages[0], L"A"), 1);
    for (const wchar_t* r : {L"R0", L"R1", L"R2"}) {
        EXPECT_EQ(PagedForm::Count(*pages[0], r), 0) << r;
        EXPECT_EQ(PagedForm::Count(*pages[1], r), 1) << r;
    }
}

// Rows left out of print take what they hold with them: the rows inside a hidden or
// type-20 group, and an empty row that is to be left out when empty, print nothing,
// and the next row takes the top of the page; a hidden row of a type-30 group that
// goes onto the page with its group leaves no shapes.
TEST(FormPaging, RowsCollapsedForOutputLeaveNothingOnThePage)
{
    enum Case { kSuppressedGroup, kType20Group, kEmptyLeftOutRow, kHiddenInAType30Group };
    for (Case c : {kSuppressedGroup, kType20Group, kEmptyLeftOutRow, kHiddenInAType30Group}) {
        SCOPED_TRACE(int(c));
        SDC dc;
        form_test::World w;
        kDrawing* form = w.AddForm(L"Groups", L"Groups");
        form->SetScale(DgmScale(2, 2, 1.0, 100));
        form->AddLayer(L"Form Lines");
        const int32_t type[] = {0, 20, 10, 30};
        fiFormRow* g0 = AddRow(*form, L"0", L"G0", 0, type[c], 400);
        fiFormRow* c0 = c != kEmptyLeftOutRow ? AddRow(*form, L"0.0", L"C0", 0, 0, 400) : nullptr;
        AddText(*form, c == kEmptyLeftOutRow ? L"0" : L"0.0", L"t", 0, c == kEmptyLeftOutRow ? L"" : L"x", 40);
        row_test::AddLine(*form, c == kEmptyLeftOutRow ? L"0" : L"0.0", -400);
        AddRow(*form, L"1", L"G1", -400, 0, 400);
        auto res = w.Res(form);
        form->FindLayer(L"Form Entry")->LinkFormRows(&res);
        if (c == kSuppressedGroup)
            g0->FlagWord |= ItemShapeFlag::SuppressPrint;
        if (c == kHiddenInAType30Group) // the group prints, the hidden row inside it not
            c0->FlagWord |= ItemShapeFlag::SuppressPrint;
        if (c == kEmptyLeftOutRow)
            g0->RowFlags |= RowFlag::RowSupPrint;
        auto pages = FormPaging::PrepareRowOutputPages(w.workbook, *form, dc);
        ASSERT_EQ(pages.size(), 1u);
        kDrawing& page = *pages[0];
        std::vector<std::wstring> names;
        for (kShape* s : page.FindLayer(L"Form Entry")->GetShapes().Shapes())
            names.push_back(s->GetProperty(ItemProp::Name));
        const std::vector<std::wstring> expected =
            c == kHiddenInAType30Group ? std::vector<std::wstring>{L"G0", L"G1"} : std::vector<std::wstring>{L"G1"};
        EXPECT_EQ(names, expected);
        EXPECT_TRUE(page.FindLayer(L"Form Lines")->GetShapes().Shapes().empty());
        if (c != kHiddenInAType30Group) {
            const WorldRect body = form->GetBounds();
            EXPECT_EQ(RowOnPage(page, L"G1").top, body.top < 0 ? body.top : -body.top);
        }
    }
}

// The drawing's entry point pages a form only with both row layers: an empty form
// gives one blank page, a form without "Form Lines" none, and progress is not called.
TEST(FormPaging, OutputPagesNeedBothRowLayers)
{
    struct Case {
        bool lines;
        size_t pages;
    } cases[] = {{true, 1}, {false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        form_test::World w;
        kDrawing* form = w.AddForm(L"Empty", L"Empty");
        if (!form->FindLayer(L"Form Entry"))
            form->AddLayer(L"Form Entry");
        if (c.lines)
            form->AddLayer(L"Form Lines");
        SDC dc;
        kWrkBk book;
        int progress = 0;
        form->Form_RowOutputPagesPrepare(dc, book, &w.document, [&] { ++progress; });
        EXPECT_EQ(book.Scenes().Shapes().size(), c.pages);
        EXPECT_EQ(progress, int(c.pages));
    }
}

// Which empty rows output preparation removes, by type, affinity and "suppress print
// if empty"; a row holding a value always stays.
TEST(FormPaging, EmptyRowsGoByTheirTypeAffinityAndPrintFlag)
{
    struct Case {
        int32_t type, affinity;
        bool supPrint, value, removed;
    } cases[] = {
        {0, 0, true, false, true},  {10, 0, true, false, false}, {0, 0, true, true, false},
        {0, 10, false, false, false}, {0, 10, true, false, true}, {30, 50, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " affinity " << c.affinity << " flag " << c.supPrint
                                        << " value " << c.value);
        row_test::RowWorld w;
        fiFormRow* row = AddRow(*w.form, L"2", L"Extra", -2 * kRowHeight, c.type, 500);
        row->SetPropertyInt(RowProp::FormRowAffinity, c.affinity);
        if (c.supPrint)
            row->RowFlags |= RowFlag::RowSupPrint;
        const int32_t item = AddText(*w.form, L"2", L"Value", -2 * kRowHeight, c.value ? L"Wet" : L"", 300)->GetId();
        w.Link();
        FormPaging::RemoveEmptyRows(*w.form);
        kShape* found = nullptr;
        EXPECT_EQ(w.Row(L"2") == nullptr, c.removed);
        EXPECT_EQ(!w.Entry().GetShapes().Lookup(item, found), c.removed);
    }
}
