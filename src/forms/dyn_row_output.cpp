/*
 * Merges the rows of several forms onto shared host pages, with header and footer bands around
 * them, and adds the finished pages to a workbook. BuildDynamicRowPages makes a builder for each
 * row to print; Init clones the row's and the bands' shapes into it, and PlaceRow later shifts
 * them onto a page and returns the area still free. Heights run downwards from a larger top to a
 * smaller bottom. A row of one rich text may span pages: PlaceRow then returns true and the same
 * builder is placed again on the next host. Shapes belong to the builder until a page layer takes
 * them.
 */
#include "forms/dyn_row_output.h"

#include <algorithm>
#include <cwchar>

#include "core/log.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/closed_figures.h"
#include "forms/fi_rich_text.h"
#include "forms/form_helper.h"
#include "forms/form_item.h"
#include "platform/richtext/rtf.h"

namespace {
constexpr uint16_t kPropLabel = 18;
constexpr uint16_t kPropNameInFormset = 1003;
constexpr uint16_t kPropNavLabel = 1015;
// Receives, as decimal text, the id of the last page that got a row; it is written once all pages
// are done, when that page is known.
constexpr uint16_t kPropContinuedPage = 1020;
constexpr uint16_t kPropPageBreakBefore = 11003;
constexpr uint16_t kPropPageBreakAfter = 11004;
// A row that goes on over pages stops at this many placements.
constexpr int32_t kMaxPlacements = 100;
// Every page holds at least one placement; this bounds a damaged host.
constexpr size_t kMaxHostPages = 5000;

using Builder = kDynRowContentOutputBuilder;

kLayer* PageLayer(kDrawing& page, const wchar_t* name)
{
    kLayer* layer = page.FindLayer(name);
    return layer ? layer : page.AddLayer(name);
}

// The host's output area: the first "MERGEHOST" shape of its "Form Lines".
kShape* MergeHostShape(kDrawing& page)
{
    // Null when there is no such layer or shape, which makes BuildDynamicRowPages stop.
    if (kLayer* lines = page.FindLayer(L"Form Lines"))
        for (kShape* s : lines->GetShapes().Shapes())
            if (s->GetProperty(ItemProp::Name) == L"MERGEHOST")
                return s;
    return nullptr;
}

// A setting of 2 breaks at every row, 1 only at the form's first row (break before) or last row
// (break after). With 1, the second of three rows breaks on neither side. Missing or non-numeric
// text reads as 0, no break.
bool BreakSetting(const kShape* row, uint16_t id, bool firstOrLast)
{
    const int v = row ? int(std::wcstol(row->GetProperty(id).c_str(), nullptr, 10)) : 0;
    return v == 2 || (v == 1 && firstOrLast);
}
} // namespace

IMPLEMENT_DYNAMIC(kDynRowContentOutputBuilder, CObject)

kDynRowContentOutputBuilder::~kDynRowContentOutputBuilder()
{
    // Frees what no page has taken, such as the bands of a row that was never placed. PlaceBand
    // empties the lists it hands over, so nothing is deleted twice.
    for (BandShapes& b : bands) {
        DeleteShapes(b.lineShapes);
        DeleteShapes(b.entryShapes);
    }
}

// Copies all that placing needs, because the caller's helper and its rows are gone before PlaceRow
// runs. first and last count among the rows to print, not all rows of the form.
void kDynRowContentOutputBuilder::Init(kDrawing& form, kFormHelper& helper, kFormRowHelper& row, bool first,
                                       bool last)
{
    firstRow = first;
    lastRow = last;
    const kShape* rowShape = row.GetRowShape(form);
    pageBreakBefore = BreakSetting(rowShape, kPropPageBreakBefore, first);
    pageBreakAfter = BreakSetting(rowShape, kPropPageBreakAfter, last);
    formName = form.GetName();
    formNameInFormset = form.GetProperty(kPropNameInFormset);
    navLabelPattern = form.GetProperty(kPropNavLabel);
    label = form.GetProperty(kPropLabel);
    const std::pair<Band, int32_t> others[] = {{PageHeader, DynBand::PageHeader},
                                               {InitialHeader, DynBand::InitialHeader},
                                               {RowHeader, DynBand::RowHeader},
                                               {RowFooter, DynBand::RowFooter},
                                               {PageFooter, DynBand::PageFooter}};
    for (const auto& [band, code] : others)
        if (kFormRowHelper* source = helper.Band(code)) {
            // Cloned at the band's own top, so shapes and rect share one position and a single
            // vertical shift later moves the band into place.
            source->CloneShapesAt(form, source->bounds.top, bands[band].lineShapes, bands[band].entryShapes);
            bands[band].rect = source->bounds;
        }
    BandShapes& content = bands[RowContent];
    row.CloneShapesAt(form, row.bounds.top, content.lineShapes, content.entryShapes);
    content.rect = row.bounds;
    // A lone rich text takes the height of its text when placed.
    singleRichText = content.entryShapes.size() == 1 && dynamic_cast<fiRichText*>(content.entryShapes.front());
    // Zero height keeps the text out of the space check in BuildDynamicRowPages, so the row may
    // start wherever its headers and footers fit and then fill what is left.
    if (singleRichText)
        content.rect.bottom = content.rect.top;
}

void kDynRowContentOutputBuilder::DeleteShapes(std::vector<kShape*>& shapes)
{
    for (kShape* s : shapes)
        delete s;
    shapes.clear();
}

// With copy set, the page gets clones and the lists stay for later pages; otherwise the shapes
// themselves go to the page and the lists end empty. skipLinkItem leaves out entry shapes linked
// to that item, ignoring case; an empty value skips none.
void kDynRowContentOutputBuilder::PlaceBand(std::vector<kShape*>& lineShapes, std::vector<kShape*>& entryShapes,
                                            bool copy, const std::wstring& skipLinkItem, kDrawing& page, int32_t dy)
{
    auto place = [&](std::vector<kShape*>& shapes, const wchar_t* layerName, bool entry) {
        kLayer* layer = PageLayer(page, layerName);
        for (kShape*& s : shapes) {
            const bool skip =
                entry && !skipLinkItem.empty() && GlobalUtil::EqualsNoCase(s->GetProperty(ItemProp::LinkItem), skipLinkItem);
            if (skip) {
                if (!copy) {
                    // When moving, a skipped shape has no further owner, so it is deleted here.
                    delete s;
                    s = nullptr;
                }
                continue;
            }
            kShape* placed = copy ? s->Clone() : s;
            if (!placed)
                continue;
            placed->Offset(0, dy);
            layer->AddShape(placed, false);
            if (!copy)
                s = nullptr;
        }
        if (!copy)
            shapes.clear();
    };
    place(lineShapes, L"Form Lines", false);
    place(entryShapes, L"Form Entry", true);
}

// Places the row at the top of area and sets remaining to what is left; true asks for another call
// with a new page. With area from 10000 to 1000, headers of 500, content of 2000 and a row footer
// of 300, the content starts at 9500, the footer at 7500, and remaining.top becomes 7200.
bool kDynRowContentOutputBuilder::PlaceRow(kDrawing& target, bool topOfPage, bool withRowFooter, bool withPageFooter,
                                           const WorldRect& area, WorldRect& remaining)
{
    page = &target;
    ++placeCount;
    remaining = area;
    const bool usePageHeader = topOfPage && !bands[PageHeader].Empty();
    const bool useInitialHeader = firstRow && !bands[InitialHeader].Empty();
    const bool useRowHeader = (topOfPage || firstRow) && !bands[RowHeader].Empty();
    const int32_t headers = (usePageHeader ? bands[PageHeader].Height() : 0) +
                            (useInitialHeader ? bands[InitialHeader].Height() : 0) +
                            (useRowHeader ? bands[RowHeader].Height() : 0);
    // On the row's first page nothing precedes it, so the continued-from number is left out.
    // Clearing firstRow further down brings it back on the following pages.
    const std::wstring skip = firstRow ? L"ContinuedFromPageNumber" : L"";
    int32_t footers = withRowFooter ? bands[RowFooter].Height() : 0;
    if (withPageFooter)
        footers += bands[PageFooter].Height();
    const int32_t contentTop = area.top - headers;
    BandShapes& content = bands[RowContent];
    int32_t contentHeight = content.Height();
    bool continues = false;
    // Content goes before the headers because only its outcome tells whether the bands are needed
    // again and must be copied rather than moved.
    if (singleRichText && !content.entryShapes.empty()) {
        WorldRect used{};
        // The box stops above the footers: with area.bottom at 1000 and footers of 500 it ends at
        // 1500.
        const WorldRect box{area.left, contentTop, area.right, area.bottom + footers};
        continues = PlaceRichTextContent(content.lineShapes, content.entryShapes, target, box, used);
        contentHeight = continues ? box.top - box.bottom : used.top - used.bottom;
    } else {
        PlaceBand(content.lineShapes, content.entryShapes, false, L"", target, contentTop - content.rect.top);
    }
    int32_t y = remaining.top;
    for (auto [band, used] : {std::pair{PageHeader, usePageHeader}, std::pair{InitialHeader, useInitialHeader},
                              std::pair{RowHeader, useRowHeader}})
        if (used) {
            BandShapes& b = bands[band];
            PlaceBand(b.lineShapes, b.entryShapes, continues, skip, target, y - b.rect.top);
            y -= b.Height();
        }
    remaining.top = y - contentHeight;
    // The row footer closes the row, so it waits for the page where the text ends.
    if (BandShapes& footer = bands[RowFooter]; withRowFooter && !footer.Empty() && !continues) {
        PlaceBand(footer.lineShapes, footer.entryShapes, false, skip, target, remaining.top - footer.rect.top);
        remaining.top -= footer.Height();
    }
    if (BandShapes& footer = bands[PageFooter]; withPageFooter && !footer.Empty()) {
        PlaceBand(footer.lineShapes, footer.entryShapes, continues, skip, target, area.bottom - footer.rect.bottom);
        // The raised bottom keeps later rows off the footer, and BuildDynamicRowPages takes the
        // change as the sign that a page footer was placed.
        remaining.bottom = area.bottom + footer.Height();
    }
    if (continues) {
        firstRow = false;
        // No height is left, as the text has used the page down to its footers.
        remaining.top = remaining.bottom;
        // At the limit the row reports itself finished and the rest of its text is not placed.
        return placeCount < kMaxPlacements;
    }
    // The row is done; bands that had no use on this page, such as a page header below the top,
    // are freed now.
    for (BandShapes& b : bands) {
        DeleteShapes(b.lineShapes);
        DeleteShapes(b.entryShapes);
        b.rect = WorldRect{};
    }
    return false;
}

// Renders the text from ContinueFrom into area. False means it ended here, with used set to the
// box it took, or that there is no rich text; true means a part was placed and the item stays in
// entryShapes with ContinueFrom moved on.
bool kDynRowContentOutputBuilder::PlaceRichTextContent(std::vector<kShape*>& lineShapes,
                                                       std::vector<kShape*>& entryShapes, kDrawing& page,
                                                       const WorldRect& area, WorldRect& used)
{
    used = WorldRect{};
    auto* item = entryShapes.empty() ? nullptr : dynamic_cast<fiRichText*>(entryShapes.front());
    if (!item)
        return false;
    const DgmScale& scale = page.GetScale();
    // EndsText is set first, so the trial render treats this page as the last one.
    item->StateBits |= ItemMark::DynamicRow | RichMark::EndsText;
    item->SetFigure(new cfRect(area));
    const int32_t start = std::max(0, item->GetPropertyInt(RichProp::ContinueFrom));
    std::wstring text;
    kLayer* entry = PageLayer(page, L"Form Entry");
    if (item->RenderToMetafile(scale, text, start, true) <= 0) {
        // The rest fits: the item takes the height of its lines (the whole area when a
        // tighter box would lose a line to rounding).
        WorldRect textRect, strip;
        item->GetTextRect(scale, textRect, strip);
        const richtext::FormatResult laid = richtext::FormatRange(
            richtext::ReadText(text), size_t(start), scale.LuToTwips(textRect.right - textRect.left),
            scale.LuToTwips(textRect.top - textRect.bottom));
        // The gap above the text plus the laid-out lines, with 20 twips (one point) to spare.
        const int32_t height = (area.top - textRect.top) + scale.TwipsToLu(laid.usedHeight + 20);
        if (height < area.top - area.bottom) {
            item->SetFigure(new cfRect(WorldRect{area.left, area.top, area.right, area.top - height}));
            if (item->RenderToMetafile(scale, text, start, true) > 0) {
                item->SetFigure(new cfRect(area));
                item->RenderToMetafile(scale, text, start, true);
            }
        }
        // Keeps RichTextOverflow from splitting the item again when the page is printed.
        item->StateBits |= ItemMark::LaidOutPart;
        // Taken off the list before the layer gets it; otherwise DeleteShapes below would delete a
        // shape the page owns.
        entryShapes.erase(entryShapes.begin());
        entry->AddShape(item, false);
        used = item->GetFigure()->GetBoundRect();
        DeleteShapes(lineShapes);
        DeleteShapes(entryShapes);
        return false;
    }
    // A part up to the page's end, with the continued note; the item goes on from the
    // first character the part could not take.
    auto* part = static_cast<fiRichText*>(item->Clone());
    part->StateBits = (item->StateBits & ~RichMark::EndsText) | ItemMark::LaidOutPart;
    // Rendered anew without EndsText, so the next start comes from what this part really holds and
    // not from the trial.
    const int32_t next = part->RenderToMetafile(scale, text, start, true);
    entry->AddShape(part, false);
    // A part that took nothing leaves the start where it was, and the next page tries again;
    // kMaxPlacements ends such a run.
    item->SetPropertyInt(RichProp::ContinueFrom, next > start ? next : start);
    return true;
}

// Fills host first and asks nextHost for each further page. A finished page passes to book; the
// builders keep plain pointers to it, which are used again at the end.
void FormPaging::BuildDynamicRowPages(const std::vector<kDrawing*>& forms, std::unique_ptr<kDrawing> host,
                                      const std::function<std::unique_ptr<kDrawing>()>& nextHost, kWrkBk& book)
{
    std::vector<std::unique_ptr<Builder>> builders;
    for (kDrawing* form : forms) {
        kFormHelper helper(*form);
        helper.Build();
        std::vector<kFormRowHelper*> printed;
        for (auto& row : helper.Rows())
            if (!row->IsRowEmpty(*form))
                printed.push_back(row.get());
        // A form whose rows are all empty still prints its first one; a form without rows adds
        // nothing.
        if (printed.empty() && !helper.Rows().empty())
            printed.push_back(helper.Rows().front().get());
        for (size_t i = 0; i < printed.size(); ++i) {
            builders.push_back(std::make_unique<Builder>());
            builders.back()->Init(*form, helper, *printed[i], i == 0, i + 1 == printed.size());
        }
    }
    std::unique_ptr<kDrawing> page = std::move(host);
    kShape* mergeHost = nullptr;
    WorldRect area{};
    int32_t pageTop = 0;
    std::wstring lastFormName;
    bool footerPlaced = false;
    size_t pages = 0;
    // k moves on only when a row is finished. A row that did not fit, or whose text goes on, meets
    // the next page with the same builder.
    for (size_t k = 0; k < builders.size();) {
        Builder& b = *builders[k];
        // Without a further host the rows still waiting are not placed.
        if (!page && !(page = nextHost ? nextHost() : nullptr))
            break;
        // The first row on the page gives the label, unless the host brought its own.
        if (page->GetProperty(kPropLabel).empty())
            page->SetProperty(kPropLabel, b.label.empty() ? b.navLabelPattern : b.label);
        if (!mergeHost) {
            if (!(mergeHost = MergeHostShape(*page)))
                break;
            area = mergeHost->GetBounds();
            pageTop = area.top;
        }
        // True until something placed has taken height from the area.
        const bool topOfPage = area.top == pageTop;
        if (topOfPage)
            page->SetName(b.formNameInFormset);
        const bool newSection = topOfPage || b.formName != lastFormName;
        const bool lastBuilder = k + 1 == builders.size();
        const bool lastOfForm = lastBuilder || builders[k + 1]->formName != b.formName;
        const bool withPageFooter = newSection && !footerPlaced;
        // With 3000 free, content of 2000, a row header of 400 and a row footer of 300 need 2700
        // and fit; content of 2400 would need 3100 and move to the next page.
        int64_t needed = b.bands[Builder::RowContent].Height();
        if (newSection)
            needed += (topOfPage ? b.bands[Builder::PageHeader].Height() : 0) +
                      (b.firstRow ? b.bands[Builder::InitialHeader].Height() : 0) +
                      (topOfPage || b.firstRow ? b.bands[Builder::RowHeader].Height() : 0);
        if (lastOfForm)
            needed += b.bands[Builder::RowFooter].Height();
        bool finishPage = true;
        // lastFormName is empty on a fresh page, and there the row is placed whatever its height;
        // a row taller than the page would otherwise ask for new pages forever.
        if (lastFormName.empty() || int64_t(area.top) - area.bottom >= needed) {
            WorldRect remaining{};
            const bool continues = b.PlaceRow(*page, topOfPage, lastOfForm, withPageFooter, area, remaining);
            if (remaining.bottom != area.bottom)
                footerPlaced = true;
            area = remaining;
            lastFormName = b.formName;
            // lastBuilder is tested before builders[k + 1] is read, and k is raised only
            // afterwards, so the index stays in range.
            finishPage = continues || lastBuilder || b.pageBreakAfter || builders[k + 1]->pageBreakBefore;
            if (!continues)
                ++k;
        }
        if (finishPage) {
            // Made unique just before the page joins the book, as rows of one form give several
            // pages the same name.
            page->SetName(book.MakeUniqueSceneName(page->GetName()));
            book.Scenes().AddTail(page.release());
            mergeHost = nullptr;
            lastFormName.clear();
            footerPlaced = false;
            if (++pages >= kMaxHostPages) {
                LOG_ERR(L"Merged row pages stopped at the page limit");
                break;
            }
        }
    }
    // A page never finished is dropped with what was placed on it.
    for (auto& b : builders)
        if (page && b->page == page.get())
            b->page = nullptr;
    // Builders stand in placing order, so the last one with a page points to the last page filled.
    kDrawing* last = nullptr;
    for (auto& b : builders)
        if (b->page)
            last = b->page;
    if (last) {
        const std::wstring id = std::to_wstring(last->GetId());
        for (auto& b : builders)
            if (b->page)
                b->page->SetProperty(kPropContinuedPage, id);
    }
}
