/*
 * Builds small forms of named bands in memory, lays them out with BuildDynamicRowPages and checks
 * which band landed on which host page. MergedForm stacks the bands downward, and MakeForm and
 * MakeStoryForm use it to make plain and rich-text forms. PageTexts then turns a finished book
 * into one string per page, so an expected layout reads as a list of words. The forms are passed
 * as raw pointers and have to outlive the call, while the book holds the pages that the checks
 * look into.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/dyn_row_output.h"
#include "forms/fi_rich_text.h"
#include "forms/fi_text.h"
#include "forms/form_item.h"

namespace {
// A form of dynamic rows: bands of 1000 units (header and footer bands only when named
// in bands), content rows of 2000 units holding one text each; every band holds a
// text showing the band's name.
struct MergedForm {
    std::unique_ptr<kDrawing> form;
    // The y at which the next band starts. It begins at 0 and falls with each band, because y
    // grows upward.
    int32_t top = 0;
    // The rectangle of the band drawn last. Row properties such as the page break belong on it and
    // not on the text item that Band returns.
    kShape* lastRect = nullptr;

    explicit MergedForm(const std::wstring& name) : form(std::make_unique<kDrawing>(name, DgmScale(2, 2, 48.0, 100)))
    {
        form->SetPropertyInt(82, 1);
        form->SetProperty(1003, name);
        form->AddLayer(L"Form Lines");
        form->AddLayer(L"Form Rows");
        form->AddLayer(L"Form Entry");
    }
    // Adds one band as a rectangle on "Form Rows", whose name is its kind, and a text on "Form
    // Entry", then moves top down. With top at -1000 and a height of 2000 the rectangle runs from
    // -1000 to -3000, the text from -1050 to -2950, and top becomes -3000.
    kShape* Band(const std::wstring& kind, int32_t height, const std::wstring& text)
    {
        auto* r = new kCfWrap(WorldRect{0, top, 8000, top - height});
        r->SetProperty(ItemProp::Name, kind);
        form->FindLayer(L"Form Rows")->AddShape(r, false);
        lastRect = r;
        // The text keeps 50 units from the band's upper and lower edge, so that it lies within
        // this band alone and not on a border shared with a neighbour.
        auto* item = new fiText(WorldRect{100, top - 50, 6000, top - height + 50}, text);
        item->SetText(nullptr, {}, text);
        form->FindLayer(L"Form Entry")->AddShape(item, false);
        top -= height;
        return item;
    }
};

// name: rows; headers P (page header), R (row header), I (initial header), F (row
// footer), G (page footer) as letters in bands.
std::unique_ptr<kDrawing> MakeForm(const std::wstring& name, int rows, const std::wstring& bands,
                                   int pageBreakAfter = 0)
{
    MergedForm f(name);
    auto has = [&](wchar_t c) { return bands.find(c) != std::wstring::npos; };
    // The order of these blocks fixes the order of the bands on the form, since each band starts
    // where the last ended. The order of the letters in bands has no effect.
    if (has(L'P')) {
        // The page header has to stay the first band: the extra item below is placed at fixed
        // heights, -50 to -950, which lie in the header only while it covers 0 to -1000.
        f.Band(L"DYNPAGEHEADER", 1000, L"P");
        // Shown only on the pages after the one the form's first row starts on.
        auto* item = new fiText(WorldRect{6100, -50, 7900, -950}, L"cont");
        item->SetText(nullptr, {}, L"cont");
        item->SetProperty(ItemProp::LinkItem, L"ContinuedFromPageNumber");
        f.form->FindLayer(L"Form Entry")->AddShape(item, false);
    }
    if (has(L'I'))
        f.Band(L"DYNINITIALHEADER", 1000, name + L".I");
    if (has(L'R'))
        f.Band(L"DYNROWHEADER", 1000, name + L".R");
    for (int i = 1; i <= rows; ++i) {
        f.Band(L"DYNROWCONTENT", 2000, name + std::to_wstring(i));
        // The break is set on the row's rectangle, right after Band made it, because the next call
        // replaces lastRect.
        if (pageBreakAfter)
            f.lastRect->SetPropertyInt(11004, pageBreakAfter);
    }
    if (has(L'F'))
        f.Band(L"DYNROWFOOTER", 1000, name + L".F");
    if (has(L'G'))
        f.Band(L"DYNPAGEFOOTER", 1000, L"G");
    // The form is a member of f, not a local variable, so it is not moved implicitly and a
    // unique_ptr cannot be copied.
    return std::move(f.form);
}

// The area starts 1000 units below the page's top, so a height of 9000 gives -1000 to -10000. The
// host has no "Form Entry" layer of its own.
std::unique_ptr<kDrawing> MakeHost(int32_t areaHeight)
{
    auto host = std::make_unique<kDrawing>(L"Host", DgmScale(2, 2, 48.0, 100));
    host->SetPropertyInt(82, 1);
    auto* area = new kCfWrap(WorldRect{0, -1000, 8000, -1000 - areaHeight});
    area->SetProperty(ItemProp::Name, L"MERGEHOST");
    host->AddLayer(L"Form Lines")->AddShape(area, false);
    return host;
}

// The names of the items of each page's "Form Entry" (each band's item is named by its
// text), top to bottom, joined by spaces.
std::vector<std::wstring> PageTexts(kWrkBk& book)
{
    std::vector<std::wstring> pages;
    for (kDrawing* page : book.GetScenes()) {
        std::vector<kShape*> items;
        // A page without the layer still yields an empty string, which keeps the strings in step
        // with the page numbers.
        if (kLayer* entry = page->FindLayer(L"Form Entry"))
            items.assign(entry->GetShapes().Shapes().begin(), entry->GetShapes().Shapes().end());
        // The higher top comes first. The sort has to be stable because "P" and "cont" both start
        // 50 units below the header's top, and only their order in the layer puts "P" first.
        std::stable_sort(items.begin(), items.end(),
                         [](kShape* a, kShape* b) { return a->GetBounds().top > b->GetBounds().top; });
        std::wstring text;
        for (kShape* s : items)
            text += (text.empty() ? L"" : L" ") + s->GetProperty(ItemProp::Name);
        pages.push_back(text);
    }
    return pages;
}

struct Layout {
    const char* what;
    int32_t area;
    // A plain function pointer, so the lambdas in the table cannot capture anything. Each call
    // makes fresh forms.
    std::vector<std::unique_ptr<kDrawing>> (*forms)();
    std::vector<std::wstring> pages;
};

// Collects one or two forms by moving them, as an initializer list could only copy its elements. A
// null second form is left out.
std::vector<std::unique_ptr<kDrawing>> Forms(std::unique_ptr<kDrawing> a, std::unique_ptr<kDrawing> b = nullptr)
{
    std::vector<std::unique_ptr<kDrawing>> out;
    out.push_back(std::move(a));
    if (b)
        out.push_back(std::move(b));
    return out;
}
} // namespace

TEST(MergedRowPages, RowsAndBandsFillHostPagesInOrder)
{
    // The areas are chosen to the unit. In the second case 1000 + 1000 + 3 x 2000 leaves just the
    // 1000 for the page footer out of 9000, so row 4 moves on. In the third, 1000 + 3 x 2000
    // leaves 1000 of 8000, too little for a row of 2000. The first case needs 16000 of its 20000.
    const Layout cases[] = {
        {"two forms on one page: initial and row header of the second, footers of each, page footer once",
         20000, [] { return Forms(MakeForm(L"A", 2, L"PIRFG"), MakeForm(L"B", 2, L"PIRFG")); },
         {L"P A.I A.R A1 A2 A.F B.I B.R B1 B2 B.F G"}},
        {"a row that does not fit starts a page with page and row header again; the continued item shows there",
         9000, [] { return Forms(MakeForm(L"A", 4, L"PRFG")); },
         {L"P A.R A1 A2 A3 G", L"P cont A.R A4 A.F G"}},
        {"no page header band: none printed", 8000, [] { return Forms(MakeForm(L"A", 4, L"R")); },
         {L"A.R A1 A2 A3", L"A.R A4"}},
        {"page break after 2: every row on a page of its own", 20000,
         [] { return Forms(MakeForm(L"A", 3, L"R", 2)); }, {L"A.R A1", L"A.R A2", L"A.R A3"}},
        {"page break after 1: only the form's last row breaks", 20000,
         [] { return Forms(MakeForm(L"A", 2, L"R", 1), MakeForm(L"B", 1, L"R")); },
         {L"A.R A1 A2", L"B.R B1"}},
    };
    for (const Layout& c : cases) {
        std::vector<std::unique_ptr<kDrawing>> forms = c.forms();
        std::vector<kDrawing*> raw;
        for (auto& f : forms)
            raw.push_back(f.get());
        // Counted before the layout runs, to show afterwards that it took no shape away from the
        // forms.
        std::vector<size_t> before;
        for (auto& f : forms)
            before.push_back(f->FindLayer(L"Form Entry")->GetShapes().Shapes().size());
        kWrkBk book;
        const int32_t area = c.area;
        FormPaging::BuildDynamicRowPages(raw, MakeHost(area), [area] { return MakeHost(area); }, book);
        EXPECT_EQ(PageTexts(book), c.pages) << c.what;
        // Each page a row went to names the series' last page.
        const std::vector<kDrawing*> pages = book.GetScenes();
        // The loop below calls pages.back(), which is undefined for an empty vector, so this has
        // to stop the test.
        ASSERT_FALSE(pages.empty()) << c.what;
        for (kDrawing* page : pages)
            EXPECT_EQ(page->GetProperty(1020), std::to_wstring(pages.back()->GetId())) << c.what;
        // The forms lose nothing: the pages hold copies.
        for (size_t i = 0; i < forms.size(); ++i)
            EXPECT_EQ(forms[i]->FindLayer(L"Form Entry")->GetShapes().Shapes().size(), before[i]) << c.what;
    }
}

TEST(MergedRowPages, EmptyRowsPrintTheFirstAloneAndAHostWithoutAreaPrintsNothing)
{
    MergedForm f(L"A");
    // Two rows without text need 4000 of the 9000 units, so the single item expected below comes
    // from skipping the second row and not from a lack of room.
    f.Band(L"DYNROWCONTENT", 2000, L"");
    f.Band(L"DYNROWCONTENT", 2000, L"");
    kWrkBk book;
    FormPaging::BuildDynamicRowPages({f.form.get()}, MakeHost(9000), nullptr, book);
    ASSERT_EQ(book.GetSceneCount(), 1u);
    EXPECT_EQ(book.GetSceneAt(0)->FindLayer(L"Form Entry")->GetShapes().Shapes().size(), 1u);

    kWrkBk none;
    // The first host has no "MERGEHOST" shape. The factory could supply hosts that have one, yet
    // no page is expected.
    auto bare = std::make_unique<kDrawing>(L"Host", DgmScale(2, 2, 48.0, 100));
    FormPaging::BuildDynamicRowPages({f.form.get()}, std::move(bare), [] { return MakeHost(9000); }, none);
    EXPECT_EQ(none.GetSceneCount(), 0u);
}

namespace {
// A form whose one row is a rich text of `paragraphs` numbered paragraphs, between a
// page header, a row header and a row footer.
std::unique_ptr<kDrawing> MakeStoryForm(const std::wstring& name, int paragraphs)
{
    MergedForm f(name);
    f.Band(L"DYNPAGEHEADER", 1000, L"P");
    f.Band(L"DYNROWHEADER", 1000, name + L".R");
    // The row is built by hand because Band would put a plain text into it. For the same reason
    // top is lowered by the row's 3000 units further down, so that the footer starts right below.
    auto* row = new kCfWrap(WorldRect{0, f.top, 8000, f.top - 3000});
    row->SetProperty(ItemProp::Name, L"DYNROWCONTENT");
    f.form->FindLayer(L"Form Rows")->AddShape(row, false);
    // RTF gives font sizes in half points, so \fs24 is a 12-point face.
    std::wstring rtf = L"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Liberation Sans;}}\\f0\\fs24 ";
    for (int i = 1; i <= paragraphs; ++i)
        rtf += L"Paragraph " + std::to_wstring(i) + L" of the story.\\par ";
    rtf += L"}";
    auto* story = new fiRichText(WorldRect{100, f.top - 50, 7900, f.top - 2950}, name + L".story");
    story->SetText(nullptr, {}, rtf);
    f.form->FindLayer(L"Form Entry")->AddShape(story, false);
    f.top -= 3000;
    f.Band(L"DYNROWFOOTER", 1000, name + L".F");
    return std::move(f.form);
}

// Lists the rich texts in page order. The pointers lead into the book and are valid only while it
// lives, and each page needs a "Form Entry" layer.
std::vector<fiRichText*> StoryParts(kWrkBk& book)
{
    std::vector<fiRichText*> parts;
    for (kDrawing* page : book.GetScenes())
        for (kShape* s : page->FindLayer(L"Form Entry")->GetShapes().Shapes())
            if (auto* rich = dynamic_cast<fiRichText*>(s))
                parts.push_back(rich);
    return parts;
}
} // namespace

TEST(MergedRowPages, ALongRichTextRowGoesOnOverHostPagesWithoutLosingACharacter)
{
    auto form = MakeStoryForm(L"A", 80);
    kWrkBk book;
    FormPaging::BuildDynamicRowPages({form.get()}, MakeHost(9000), [] { return MakeHost(9000); }, book);
    const std::vector<std::wstring> pages = PageTexts(book);
    // Three pages at least, so that one of them neither starts nor ends the text.
    ASSERT_GE(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i], i + 1 < pages.size() ? L"P A.R A.story" : L"P A.R A.story A.F") << i;
    // Each part starts where the one before stopped; only the last reaches the end.
    const std::vector<fiRichText*> parts = StoryParts(book);
    ASSERT_EQ(parts.size(), pages.size());
    // The character the next part has to start at. Taking it from the part before makes both a gap
    // and a repeated character fail.
    int32_t expected = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(parts[i]->StateBits & ItemMark::LaidOutPart) << i;
        EXPECT_EQ(parts[i]->StartChar(), expected) << i;
        ASSERT_NE(parts[i]->CachedMetafile(), nullptr) << i;
        // Each part but the last has to move forward, or the text would never end. The last
        // reports zero or less, meaning nothing is left.
        if (i + 1 < parts.size()) {
            EXPECT_GT(parts[i]->NextChar(), expected) << i;
        } else {
            EXPECT_LE(parts[i]->NextChar(), 0);
        }
        expected = parts[i]->NextChar();
    }
}

TEST(MergedRowPages, AShortRichTextRowTakesTheHeightOfItsLines)
{
    // The text's height, not the row's drawn 3000 units nor nothing: the footer and the
    // next form's rows follow right under the lines.
    std::vector<int32_t> heights;
    // Two lengths are measured so that their difference leaves out any fixed margin around the
    // lines.
    for (int paragraphs : {1, 3}) {
        auto a = MakeStoryForm(L"A", paragraphs);
        auto b = MakeForm(L"B", 1, L"R");
        kWrkBk book;
        FormPaging::BuildDynamicRowPages({a.get(), b.get()}, MakeHost(20000), [] { return MakeHost(20000); }, book);
        ASSERT_EQ(PageTexts(book), std::vector<std::wstring>{L"P A.R A.story A.F B.R B1"}) << paragraphs;
        const fiRichText* story = StoryParts(book).front();
        EXPECT_LE(story->NextChar(), 0) << paragraphs;
        const WorldRect text = story->GetBounds();
        heights.push_back(text.top - text.bottom);
        for (kShape* s : book.GetSceneAt(0)->FindLayer(L"Form Entry")->GetShapes().Shapes())
            if (s->GetProperty(ItemProp::Name) == L"A.F") {
                // The footer's text sits 50 units below the top of its band, so this places the
                // band itself at the story's lower edge, give or take 10 units.
                EXPECT_NEAR(s->GetBounds().top, text.bottom - 50, 10) << paragraphs;
            }
    }
    EXPECT_GT(heights[0], 0);
    // Two more paragraphs of two 12-point lines each (the box is 1.6 in wide): about
    // 3,700 units at 4,800 units an inch.
    EXPECT_NEAR(heights[1] - heights[0], 3700, 400);
}

TEST(MergedRowPages, TheBuilderIsARegisteredClassThatIsNotMadeByName)
{
    const CRuntimeClass* cls = CRuntimeClass::FromName("kDynRowContentOutputBuilder");
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->IsDerivedFrom(RUNTIME_CLASS(CObject)));
    // The class can be looked up by name, but its runtime class makes no object, so callers
    // construct the builder directly.
    EXPECT_EQ(cls->CreateObject(), nullptr);
    EXPECT_FALSE(cls->IsSerializable());
    const kDynRowContentOutputBuilder builder;
    EXPECT_EQ(builder.GetRuntimeClass(), cls);
}
