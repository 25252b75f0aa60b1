// Output paging of form rows: headers and footers on every page, flowing rows with
// keep-together sets and page breaks, auto-growing texts carried over to later pages.
#include <algorithm>
#include <climits>

#include "core/log.h"
#include "core/res_string.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/closed_figures.h"
#include "forms/fe_item.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_form_row.h"
#include "forms/fi_text.h"
#include "shapes/drawing_context.h"

namespace {
fiFormRow* PagingAsRow(kShape* s) { return dynamic_cast<fiFormRow*>(s); }

// Takes 64-bit sums, so that a result out of range ends at the nearest int32 limit and does not
// wrap.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

WorldRect Moved(const WorldRect& r, int32_t dy)
{
    // Each edge is clamped by itself, so a rectangle pushed out of range loses height but its top
    // never ends up under its bottom.
    return WorldRect{r.left, Clamp32(int64_t(r.top) + dy), r.right, Clamp32(int64_t(r.bottom) + dy)};
}

std::wstring PageIdText(const kDrawing& host) { return std::to_wstring(host.GetId()); }

WorldRect PagingFigureRect(const kShape& s)
{
    // For a wrapped figure the bounds of the figure count, not those of the shape around it. These
    // are the bounds that SetFigure replaces when a text or view is resized.
    if (auto* w = dynamic_cast<const kCfWrap*>(&s); w && w->GetFigure()) {
        WorldRect b;
        w->GetFigure()->GetBounds(b);
        return b;
    }
    return s.GetBounds();
}

// The enclosing keys of a key, parent first.
std::vector<CRowKey> EnclosingKeys(const CRowKey& key)
{
    std::vector<CRowKey> out;
    // The key itself is left out: (2, 1, 3) gives (2, 1) and then (2). Form_PlaceRowInArea depends
    // on this order from inner to outer.
    for (CRowKey k = key.GetParentKey(); !k.IsEmpty(); k = k.GetParentKey())
        out.push_back(k);
    return out;
}

// The item a relative name resolves to from the row; null when none.
formItem* ItemByRelativeName(fiFormRow& row, kDrawing& form, const std::wstring& relative)
{
    kLayer* entry = FormRowUtil::Entry(form);
    const std::wstring name = row.ResolveRelativeName(relative);
    if (!entry || name.empty())
        return nullptr;
    return dynamic_cast<formItem*>(entry->FindShapeByName(name));
}

// The text of that item; empty when none.
std::wstring ItemTextByRelativeName(fiFormRow& row, kDrawing& form, const std::wstring& relative)
{
    formItem* item = ItemByRelativeName(row, form, relative);
    // A missing item and an empty one look the same here; Form_PlaceOnPage calls
    // ItemByRelativeName directly where it has to tell them apart.
    return item ? item->GetDataText() : std::wstring();
}
} // namespace

namespace {
// Not owned: whoever sets it must keep the index and its lists alive, and set null before they go.
// With null the copy methods scan whole lists. It is one pointer for all rows, so it serves one
// set of lists at a time.
const kRowShapeIndex* g_pagingIndex = nullptr;

// The shapes of the list with the key: from the index when it was built over the list.
const std::vector<kShape*>* Indexed(const std::vector<kShape*>& list, const std::wstring& key)
{
    // An empty list means the index has no shapes for the key, while null tells the caller to
    // scan. It is static so that the pointer handed out stays valid.
    static const std::vector<kShape*> none;
    if (!g_pagingIndex)
        return nullptr;
    // The list is recognised by its address, not its contents, so a copy of an indexed vector gets
    // null and is scanned.
    const std::unordered_map<std::wstring, std::vector<kShape*>>* map =
        &list == g_pagingIndex->lines ? &g_pagingIndex->linesByKey
        : &list == g_pagingIndex->entries ? &g_pagingIndex->entriesByKey
                                         : nullptr;
    if (!map)
        return nullptr;
    auto it = map->find(key);
    return it == map->end() ? &none : &it->second;
}
} // namespace

void fiFormRow::SetPagingIndex(const kRowShapeIndex* index) { g_pagingIndex = index; }
const kRowShapeIndex* fiFormRow::PagingIndex() { return g_pagingIndex; }

// Keeps pointers to the four lists, which must outlive the index, and groups shapes by the text of
// their RowKey. The maps are added to and not emptied, so each build needs a fresh index. A shape
// whose key changes later is still found under the old one.
void kRowShapeIndex::Build(const std::vector<kShape*>& r, const std::vector<kShape*>& i, const std::vector<kShape*>& l,
                           const std::vector<kShape*>& e)
{
    rows = &r, items = &i, lines = &l, entries = &e;
    for (kShape* s : i)
        itemsByKey[s->GetProperty(RowProp::RowKey)].push_back(s);
    for (kShape* s : l)
        linesByKey[s->GetProperty(RowProp::RowKey)].push_back(s);
    for (kShape* s : e)
        entriesByKey[s->GetProperty(RowProp::RowKey)].push_back(s);
    // Rows are listed under the text of their parent's key, so top-level rows share the entry of
    // the empty key. Rows without a key of their own are left out.
    for (kShape* s : r)
        if (fiFormRow* row = PagingAsRow(s); row && !row->Key().IsEmpty())
            childrenByParent[row->Key().GetParentKey().Format()].push_back(row);
}

size_t kRowShapeIndex::PositionOf(const kShape* row) const
{
    // Filled on the first call, which therefore needs Build to have run and fixes the positions as
    // they are then. An unknown row gives rows->size(), one past the last position, so test for it
    // before using the result as an index.
    if (positions.empty())
        for (size_t i = 0; i < rows->size(); ++i)
            positions.emplace((*rows)[i], i);
    auto it = positions.find(row);
    return it == positions.end() ? rows->size() : it->second;
}

void fiFormRow::Form_CopyRowLines(kDrawing& hostPage, const std::vector<kShape*>& lines, const std::wstring& rowKey,
                                  int32_t dy, const WorldRect& newRect)
{
    kLayer* layer = hostPage.FindLayer(L"Form Lines");
    if (!layer)
        return;
    const CRowKey key(rowKey);
    const std::vector<kShape*>* indexed = Indexed(lines, rowKey);
    // With an index only this row's lines are walked; without one each line of the form is tested
    // against the key.
    for (kShape* s : indexed ? *indexed : lines) {
        if (!indexed && !KeyOf(*s).IsEqual(key))
            continue;
        kShape* clone = s->Clone();
        if (!clone)
            continue;
        clone->Offset(0, dy);
        if (EqualsNoCase(clone->GetProperty(ItemProp::Class), L"rowborder")) {
            // A row border runs down the row at its start x.
            const WorldRect b = clone->GetBounds();
            // Offset has already moved the border, but it still has its length from the form.
            // Taking top and bottom from newRect makes it end at the row's edges on the page.
            clone->SetVerticalSpan(WorldRect{b.left, newRect.top, b.right, newRect.bottom});
        }
        layer->AddShape(clone, false);
    }
}

void fiFormRow::Form_CopyRowItems(kDrawing& hostPage, const std::vector<kShape*>& entries, const std::wstring& rowKey,
                                  int32_t dy) const
{
    kLayer* layer = hostPage.FindLayer(L"Form Entry");
    if (!layer)
        return;
    // The placing methods set PlacementPage only after the items are copied, so here it still
    // tells whether the row was placed earlier. The number of the page it continues from is left
    // out the first time.
    const bool placedBefore = !GetProperty(RowProp::PlacementPage).empty();
    const CRowKey key(rowKey);
    const std::vector<kShape*>* indexed = Indexed(entries, rowKey);
    for (kShape* s : indexed ? *indexed : entries) {
        if (!indexed && !KeyOf(*s).IsEqual(key))
            continue;
        if (EqualsNoCase(s->GetProperty(ItemProp::LinkItem), L"ContinuedFromPageNumber") && !placedBefore)
            continue;
        s->Duplicate(SPoint(0, dy), *layer);
    }
}

void fiFormRow::Form_PlaceOverlayRow(kDrawing& hostPage, WorldRect& freeArea, bool fromTop,
                                     const std::vector<kShape*>& rows, const std::vector<kShape*>& lines,
                                     const std::vector<kShape*>& entries)
{
    const std::wstring parentKey = Key().GetParentKey().Format();
    int64_t dy = 0;
    for (kShape* s : rows)
        if (fiFormRow* p = PagingAsRow(s); p && p->GetProperty(RowProp::RowKey) == parentKey && !parentKey.empty()) {
            // An overlay keeps its offset from the parent row: with the parent's top at 400 and
            // freeArea.top at 900, it moves by 500. If the parent is not among the rows, dy stays
            // 0 and the overlay lands where it lies on the form. freeArea is not reduced.
            dy = fromTop ? int64_t(freeArea.top) - p->Top() : int64_t(freeArea.bottom) - p->Bottom();
            break;
        }
    const std::wstring key = GetProperty(RowProp::RowKey);
    Form_CopyRowLines(hostPage, lines, key, Clamp32(dy), Moved(RowRect(), Clamp32(dy)));
    Form_CopyRowItems(hostPage, entries, key, Clamp32(dy));
    SetProperty(RowProp::PlacementPage, PageIdText(hostPage));
}

void fiFormRow::Form_PlaceRowInArea(kDrawing& form, kDrawing& hostPage, WorldRect& freeArea, bool fromTop,
                                    const std::vector<kShape*>& rows, const std::vector<kShape*>& lines,
                                    const std::vector<kShape*>& entries)
{
    (void)form;
    // A row left out of print that came with its set leaves no shapes.
    if ((FlagWord & ItemShapeFlag::SuppressPrint) || !GetProperty(RowProp::CollapsedBy).empty()) {
        // Counts as placed although nothing is drawn and no room is taken.
        SetProperty(RowProp::PlacementPage, PageIdText(hostPage));
        return;
    }
    if (RowType() == 40) {
        Form_PlaceOverlayRow(hostPage, freeArea, fromTop, rows, lines, entries);
        return;
    }
    const std::wstring key = GetProperty(RowProp::RowKey);
    if (key.empty())
        return;
    const int32_t h = Height();
    // A type 30 row works in two steps. The first call draws it and leaves freeArea alone, so what
    // follows can share its place. A later call, with PlacementPage set, draws nothing and only
    // takes the room: at height 200, freeArea.top goes from 1000 to 800.
    if (RowType() == 30 && !GetProperty(RowProp::PlacementPage).empty()) {
        if (fromTop)
            freeArea.top = Clamp32(int64_t(freeArea.top) - h);
        else
            freeArea.bottom = Clamp32(int64_t(freeArea.bottom) + h);
        return;
    }
    // Values of y fall down the page. With freeArea.top at 900 and a row from 400 to 300 on the
    // form, dy is 500, the copy runs from 900 to 800, and freeArea.top then drops to 800.
    const int32_t dy = Clamp32(fromTop ? int64_t(freeArea.top) - Top() : int64_t(freeArea.bottom) - Bottom());
    const WorldRect newRect = Moved(RowRect(), dy);
    Form_CopyRowLines(hostPage, lines, key, dy, newRect);
    Form_CopyRowItems(hostPage, entries, key, dy);
    if (RowType() != 30) {
        if (fromTop)
            freeArea.top = Clamp32(int64_t(freeArea.top) - h);
        else
            freeArea.bottom = Clamp32(int64_t(freeArea.bottom) + h);
    }
    kLayer* hostEntry = hostPage.FindLayer(L"Form Entry");
    for (const CRowKey& k : EnclosingKeys(Key())) {
        const std::wstring kt = k.Format();
        auto* onPage = hostEntry ? PagingAsRow(hostEntry->FindRowByKey(k)) : nullptr;
        // An enclosing row that is already on the page is stretched to take in the new row: a
        // frame from 900 to 700 and a row from 700 to 600 give 900 to 600.
        if (onPage) {
            const WorldRect r = onPage->RowRect();
            onPage->SetFigure(new cfRect(WorldRect{std::min(r.left, newRect.left), std::max(r.top, newRect.top),
                                                   std::max(r.right, newRect.right),
                                                   std::min(r.bottom, newRect.bottom)}));
            continue;
        }
        for (kShape* s : rows) {
            fiFormRow* src = PagingAsRow(s);
            if (!src || src->GetProperty(RowProp::RowKey) != kt)
                continue;
            auto* clone = PagingAsRow(src->Clone());
            if (!clone)
                continue;
            const WorldRect cr = clone->RowRect();
            // The first content on this page gives the frame its height; the width stays that of
            // the enclosing row. Rows placed later stretch it through the branch above.
            clone->SetFigure(new cfRect(WorldRect{cr.left, newRect.top, cr.right, newRect.bottom}));
            if (hostEntry) {
                hostEntry->AddShape(clone, false);
                // The frame must lie behind the rows it encloses. As the parent comes before its
                // own parent in the loop, outer frames end up behind inner ones.
                hostEntry->SendToBack(clone->GetId());
            } else {
                delete clone;
            }
            // Set on the source row, because Form_PlaceOnPage reads it there to see whether the
            // enclosing row's page break still counts.
            src->SetProperty(RowProp::PlacementPage, PageIdText(hostPage));
        }
    }
    SetProperty(RowProp::PlacementPage, PageIdText(hostPage));
}

// Cuts each text to the available height, notes what is left over in records and sends the row one
// height change for all texts together. records grows only if at least one text has to go on, so
// an empty list tells the caller that everything fitted.
void fiFormRow::Form_GrowAutoTexts(SDC& dc, kDrawing& form, int32_t available, const std::vector<fiText*>& texts,
                                   const std::vector<kShape*>& others, std::vector<TextAutoGrow>& records)
{
    bool haveLimit = false;
    int32_t limit = 0;
    for (kShape* o : others) {
        const int32_t b = PagingFigureRect(*o).bottom;
        // The smallest bottom belongs to the lowest of the other items, past which the row may not
        // shrink.
        limit = haveLimit ? std::min(limit, b) : b;
        haveLimit = true;
    }
    int32_t G = 0;
    bool first = true;
    const size_t firstRecord = records.size();
    bool leftOver = false;
    for (fiText* t : texts) {
        const WorldRect old = PagingFigureRect(*t);
        std::wstring rest;
        t->SplitToHeight(dc, std::max(available, 0), rest);
        if (!rest.empty()) {
            t->StateBits |= ItemMark::ContinuesOnNextPage;
            t->SetProperty(ItemProp::OverflowFrmNam, L"");
            leftOver = true;
        }
        // Every text has its record: when the row goes on, a text that fitted here
        // goes on with nothing (its rest), and is not shown again.
        records.push_back({t, rest, old});
        // g is the old bottom minus the new one: from 900 to 840 the text grew by 60. A text that
        // fits and ends higher, say at 930, is held down to limit: with another item ending at
        // 910, g is 900 - 910 = -10 and not -30.
        int32_t newBottom = PagingFigureRect(*t).bottom;
        if (rest.empty() && haveLimit && newBottom > old.bottom)
            newBottom = std::min(newBottom, limit);
        const int32_t g = Clamp32((int64_t(old.top) - newBottom) - (int64_t(old.top) - old.bottom));
        if (first || G == 0 || g >= G)
            G = g;
        first = false;
    }
    if (G != 0)
        FormRowUtil::NotifyRowChange(form, 8, Key(), G);
    // Drops just the records added by this call; entries the list already had stay.
    if (!leftOver)
        records.erase(records.begin() + long(firstRecord), records.end());
}

int32_t fiFormRow::Form_GrowAutoView(kDrawing& form, int32_t amount)
{
    formItem* view = GetAutoViewItem(form);
    if (!view)
        return 0;
    // amount is the height wanted for the whole row, not the growth: a row of 300 and an amount of
    // 800 give 500. The view is never made smaller, so a lower amount returns 0.
    const int64_t s = int64_t(amount) - Height();
    if (s <= 0)
        return 0;
    const WorldRect r = PagingFigureRect(*view);
    // Keeps the new bottom edge within int32: with the bottom 10 above INT32_MIN, the view grows
    // by 10 at most.
    const int32_t grow = Clamp32(std::min<int64_t>(s, int64_t(r.bottom) - INT32_MIN));
    if (grow <= 0)
        return 0;
    view->SetFigure(new cfRect(WorldRect{r.left, r.top, r.right, r.bottom - grow}));
    view->ReleaseTransient();
    if (auto* dv = dynamic_cast<fiDrView*>(view))
        dv->DropPending(); // the pending request was for the old size
    FormRowUtil::NotifyRowChange(form, 8, Key(), grow);
    return grow;
}

// Works in passes chosen by kind: 0 forgets the placement, 1 places rows of affinity 10 from the
// top and 50 from the bottom, and 2 lets the row flow into what is left. The result 1 means the
// row is done; 0 means it needs another page, for all of it or for the rest of its texts.
int fiFormRow::Form_PlaceOnPage(int kind, SDC& dc, kDrawing& form, kDrawing& hostPage, const WorldRect& bodyArea,
                                WorldRect& freeArea, const std::vector<kShape*>& rows,
                                const std::vector<kShape*>& lines, const std::vector<kShape*>& entries,
                                const std::vector<kShape*>& items)
{
    if (kind == 0) {
        SetProperty(RowProp::PlacementPage, L"");
        return 1;
    }
    if (kind == 1) {
        if (Affinity() == 10)
            Form_PlaceRowInArea(form, hostPage, freeArea, true, rows, lines, entries);
        else if (Affinity() == 50)
            Form_PlaceRowInArea(form, hostPage, freeArea, false, rows, lines, entries);
        return 1;
    }
    if (kind != 2)
        return 1;
    const std::wstring page = PageIdText(hostPage);
    // Rows left out of print, and rows inside them (collapsed for output), count as placed.
    if ((FlagWord & ItemShapeFlag::SuppressPrint) || !GetProperty(RowProp::CollapsedBy).empty()) {
        SetProperty(RowProp::PlacementPage, page);
        return 1;
    }
    // True while nothing has taken room from the body. On such a page neither a page break nor a
    // lack of height turns the row away, as it could otherwise be sent from page to page without
    // being placed.
    const bool pageEmpty = freeArea == bodyArea;
    std::vector<fiFormRow*> S{this};
    CollectKeepTogetherRows(hostPage.GetId(), rows, items, S);
    auto breakWanted = [](fiFormRow& r, bool allowThird) {
        // Value 1 breaks before the occurrence with index 0, 2 before every occurrence, and 3
        // before every one but index 0. Value 3 counts only for enclosing rows, since the row
        // itself is asked with allowThird false.
        const int32_t b = r.GetPropertyInt(RowProp::RowPageBrkBefor), i = r.GetPropertyInt(RowProp::RowIndex);
        return (b == 1 && i == 0) || b == 2 || (allowThird && b == 3 && i > 0);
    };
    bool B = breakWanted(*this, false);
    for (const CRowKey& k : EnclosingKeys(Key())) {
        const std::wstring kt = k.Format();
        for (kShape* s : rows) {
            fiFormRow* r = PagingAsRow(s);
            if (!r || r->GetProperty(RowProp::RowKey) != kt || r->Affinity() != 0)
                continue;
            r->CollectKeepTogetherRows(hostPage.GetId(), rows, items, S);
            // PlacementPage of an enclosing row is set as soon as a row inside it is placed, so
            // its break is taken only ahead of its first content.
            if (r->GetProperty(RowProp::PlacementPage).empty() && breakWanted(*r, true))
                B = true;
        }
    }
    if (B && !pageEmpty)
        return 0;
    int64_t H = 0;
    std::vector<fiFormRow*> distinct;
    for (fiFormRow* r : S)
        if (std::find(distinct.begin(), distinct.end(), r) == distinct.end()) {
            distinct.push_back(r);
            if (r->RowType() != 40)
                H += r->Height();
        }
    const int64_t freeHeight = int64_t(freeArea.top) - freeArea.bottom;
    if (H > freeHeight && !pageEmpty)
        return 0;

    // Remembers the row before its texts grow, so that the growth can be taken back once the page
    // has its copies.
    const WorldRect before = RowRect();
    std::vector<TextAutoGrow> records;
    bool grewTexts = false;
    if (HasItemFlag(ItemFlag::RowTextAuto)) {
        std::vector<fiText*> texts;
        std::vector<kShape*> others;
        CollectAutoTextItems(form, texts, others);
        if (!texts.empty()) {
            const int64_t textHeight = int64_t(PagingFigureRect(*texts.front()).top) - PagingFigureRect(*texts.front()).bottom;
            // H includes the text at its present height, so that height is added back. With 1000
            // free, H at 700 and a text of 200, the other parts need 500 and the text may use 500.
            int64_t available = freeHeight + textHeight - H;
            // On an empty page at least one line goes down, whatever the room.
            if (pageEmpty && dc.m_lineHeight > 0 && available < dc.m_lineHeight)
                available = dc.m_lineHeight;
            // Kept to see whether the split got anywhere. If each rest equals the full text even
            // on an empty page, another page would bring no progress either.
            std::vector<std::wstring> original;
            for (fiText* t : texts)
                original.push_back(t->GetText());
            Form_GrowAutoTexts(dc, form, Clamp32(available), texts, others, records);
            grewTexts = true;
            if (pageEmpty && !records.empty()) {
                bool progress = false;
                for (const TextAutoGrow& rec : records) {
                    auto at = std::find(texts.begin(), texts.end(), rec.item);
                    if (at != texts.end() && rec.rest != original[size_t(at - texts.begin())])
                        progress = true;
                }
                if (!progress) {
                    // Nothing of the text fits even an empty page: place the row clipped.
                    LOG_SCOPE(Log::ERR, "fiFormRow::Form_PlaceOnPage",
                              L"Row " + GetName() + L" does not fit an empty page; placed clipped");
                    for (const TextAutoGrow& rec : records)
                        rec.item->StateBits &= ~ItemMark::ContinuesOnNextPage;
                    records.clear();
                }
            }
        }
    }
    auto label = [&](const std::wstring& text) {
        hostPage.SetProperty(1015, text);
        hostPage.Exec_FlagSet(2, 0x200, true);
    };
    bool viewBranch = false;
    if (HasItemFlag(ItemFlag::RowTextAuto) && !grewTexts)
        if (formItem* view = GetAutoViewItem(form)) {
            // The view takes the rest of the page, less a small gap.
            viewBranch = true;
            // The row gets its own height plus what the whole set leaves free: with a height of
            // 300, 1000 free and H at 500 this is 800, less the gap.
            const int64_t amount =
                int64_t(Height()) + freeHeight - H - hostPage.GetScale().TwipsToLu(14);
            Form_GrowAutoView(form, Clamp32(amount));
            std::wstring pageLabel = ItemTextByRelativeName(*this, form, L"-1:Diagram:DiagramLabel");
            // A view name that is not empty takes the place of the diagram label; if both are
            // empty, the page keeps the label it has.
            if (view->GetPropertyInt(RowProp::ViewKey) > 0)
                if (std::wstring name = ItemTextByRelativeName(*this, form, L"-1:Thumbnail:ViewName"); !name.empty())
                    pageLabel = name;
            if (!pageLabel.empty())
                hostPage.SetProperty(1015, pageLabel);
        }
    // The view branch has dealt with the page label already, so the special use must not replace
    // it.
    switch (viewBranch ? 0 : GetPropertyInt(RowProp::FormRowSpecialUse)) {
    case 2:
    case 3: label(LoadResString(41099)); break;
    case 4:
    case 5: {
        // The view name may be empty; a missing item leaves the label alone.
        if (formItem* name = ItemByRelativeName(*this, form, GetPropertyInt(RowProp::FormRowSpecialUse) == 4
                                                                 ? L"-2:Thumbnail:ViewName"
                                                                 : L"-1:Thumbnail:ViewName"))
            label(name->GetDataText() + L" - " + LoadResString(41099));
        break;
    }
    default: break;
    }
    // The rows go in as listed, each starting at the freeArea.top that the ones before it have
    // left.
    for (fiFormRow* r : S)
        r->Form_PlaceRowInArea(form, hostPage, freeArea, true, rows, lines, entries);
    const WorldRect after = RowRect();
    if (grewTexts && !(after == before)) {
        // The growth was for this page's copies only. A row that went from 300 to 420 is sent 300
        // - 420 = -120 and has its old height again on the form.
        const int64_t oldH = int64_t(before.top) - before.bottom, newH = int64_t(after.top) - after.bottom;
        FormRowUtil::NotifyRowChange(form, 8, Key(), Clamp32(oldH - newH));
    }
    if (!records.empty()) {
        // The row goes on: with PlacementPage empty it can be offered again, and its texts get
        // their old size and only the rest as content. A text that fitted has an empty rest and
        // goes on blank.
        SetProperty(RowProp::PlacementPage, L"");
        for (const TextAutoGrow& rec : records) {
            rec.item->SetFigure(new cfRect(rec.oldRect));
            rec.item->StateBits &= ~ItemMark::ContinuesOnNextPage;
            rec.item->SetText(nullptr, {}, rec.rest);
        }
        // Leaves no height on this page, so that nothing further flows in below the unfinished
        // row.
        freeArea.bottom = freeArea.top;
        return 0;
    }
    return 1;
}
