#include "forms/form_paging.h"

#include <algorithm>
#include <set>

#include "core/log.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "shapes/drawing_context.h"

namespace {
// Pages end when every row is placed; a row always goes onto an empty page, so this
// bound is only a guard against damaged forms.
constexpr size_t kMaxPages = 5000;

kDrawing* NewHostPage(kWrkBk& wb, kDrawing& form)
{
    kDrawing* host = nullptr;
    if (const std::wstring name = form.GetProperty(1016); !name.empty())
        if (kDrawing* templ = wb.FindSceneByName(name))
            host = dynamic_cast<kDrawing*>(templ->Clone());
    if (!host) {
        host = new kDrawing(form.GetName(), form.GetScale());
        host->SetProperty(82, form.GetProperty(82));
    }
    host->SetName(wb.MakeUniqueSceneName(form.GetName()));
    for (const wchar_t* layer : {L"Form Lines", L"Form Entry"})
        if (!host->FindLayer(layer))
            host->AddLayer(layer);
    wb.Scenes().AddTail(host);
    return host;
}

bool Flows(fiFormRow& r, const std::vector<kShape*>& rows)
{
    if (r.RowType() == 20 || r.RowType() == 40)
        return false;
    if (r.RowType() == 30)
        return true;
    std::vector<fiFormRow*> children;
    r.GetChildRows(rows, children);
    return r.Affinity() == 0 && children.empty();
}
} // namespace

namespace {
fiFormRow* FormPagingAsRow(kShape* s) { return dynamic_cast<fiFormRow*>(s); }

bool RowSupPrint(const fiFormRow& r) { return (r.RowFlags & RowFlag::RowSupPrint) != 0; }

// The row of the list whose Row Key text is `key`; null when none.
fiFormRow* RowWithKey(const std::vector<kShape*>& rows, const std::wstring& key)
{
    for (kShape* s : rows)
        if (fiFormRow* r = FormPagingAsRow(s); r && r->GetProperty(RowProp::RowKey) == key)
            return r;
    return nullptr;
}

// The row RemoveEmptyRows takes next; null when none.
fiFormRow* EmptyRowCandidate(const std::vector<kShape*>& rows, const std::vector<kShape*>& items)
{
    // Nothing changes while the candidate is sought.
    const std::vector<kShape*> none;
    kRowShapeIndex index;
    index.Build(rows, items, none, none);
    const ScopedRowShapeIndex installed(&index);
    for (kShape* s : rows) {
        fiFormRow* R = FormPagingAsRow(s);
        if (!R || R->Key().IsEmpty())
            continue;
        fiFormRow* candidate = nullptr;
        std::vector<fiFormRow*> children;
        R->GetChildRows(rows, children);
        const int32_t type = R->RowType();
        const bool empty = R->Qry_RowIsEmpty(rows, items);
        if (R->Affinity() == 0 && (type == 0 || type == 10) && children.empty() && empty) {
            // The outermost empty later occurrence that encloses R.
            for (CRowKey k = R->Key().GetParentKey(); !k.IsEmpty(); k = k.GetParentKey()) {
                fiFormRow* a = RowWithKey(rows, k.Format());
                if (a && a->Affinity() == 0 && a->RowType() == 10 && a->GetPropertyInt(RowProp::RowIndex) > 0 &&
                    a->Qry_RowIsEmpty(rows, items))
                    candidate = a;
            }
            if (!candidate && type == 10 && R->GetPropertyInt(RowProp::RowIndex) > 0)
                candidate = R;
        }
        if (!candidate && RowSupPrint(*R) && empty && type != 10)
            candidate = R;
        if (candidate)
            return candidate;
    }
    return nullptr;
}
} // namespace

void FormPaging::ExpandAllRows(kDrawing& form)
{
    kLayer* entry = FormRowUtil::Entry(form);
    if (!entry)
        return;
    std::vector<kShape*> rows;
    entry->GetFormRows(rows);
    for (kShape* s : rows) {
        fiFormRow* r = FormPagingAsRow(s);
        if (!r || r->Key().IsEmpty() || r->GetProperty(RowProp::CollapsedBy).empty())
            continue;
        if (const int32_t h = r->GetPropertyInt(RowProp::RowHeightExpanded); h > 0) {
            FormRowUtil::NotifyRowChange(form, 6, r->Key(), h);
            r->SetProperty(RowProp::RowHeightExpanded, L"");
        }
    }
}

void FormPaging::RemoveEmptyRows(kDrawing& form)
{
    kLayer* entry = FormRowUtil::Entry(form);
    if (!entry)
        return;
    for (;;) {
        std::vector<kShape*> rows, items;
        entry->GetFormRowsAndItems(rows, items);
        fiFormRow* candidate = EmptyRowCandidate(rows, items);
        if (!candidate)
            return;
        std::vector<kShape*> lines, entries;
        FormRowUtil::NotifyRowChange(form, 3, candidate->Key(), candidate->Height(), &lines, &entries);
        // The candidate is among the removed shapes.
        const bool removedAny = !entries.empty();
        for (kShape* removed : lines)
            delete removed;
        for (kShape* removed : entries)
            delete removed;
        if (!removedAny)
            return;
    }
}

void FormPaging::CollapseSuppressedRows(kDrawing& form)
{
    kLayer* entry = FormRowUtil::Entry(form);
    if (!entry)
        return;
    std::set<int32_t> done; // a row collapses once, whatever its notification did
    for (;;) {
        std::vector<kShape*> rows, items;
        entry->GetFormRowsAndItems(rows, items);
        fiFormRow* next = nullptr;
        for (kShape* s : rows) {
            fiFormRow* r = FormPagingAsRow(s);
            if (!r || r->Key().IsEmpty() || done.count(r->GetId()) || !r->GetProperty(RowProp::CollapsedBy).empty())
                continue;
            if (r->RowType() == 20 || (r->FlagWord & ItemShapeFlag::SuppressPrint) ||
                (RowSupPrint(*r) && r->Qry_RowIsEmpty(rows, items))) {
                next = r;
                break;
            }
        }
        if (!next)
            return;
        done.insert(next->GetId());
        FormRowUtil::NotifyRowChange(form, 7, next->Key(), next->Height());
    }
}

std::vector<kDrawing*> FormPaging::PrepareRowOutputPages(kWrkBk& wb, kDrawing& form, SDC& dc,
                                                         const kParentResources* context)
{
    std::vector<kDrawing*> pages;
    ExpandAllRows(form);
    RemoveEmptyRows(form);
    CollapseSuppressedRows(form);
    FormRowUtil::LinkFormRows(form, context);
    std::vector<kShape*> rows, items, lines, entries;
    FormRowUtil::CollectRowsAndItems(form, rows, items);
    if (kLayer* l = FormRowUtil::Lines(form))
        l->GetShapes().CollectAll(lines);
    if (kLayer* l = FormRowUtil::Entry(form))
        l->GetShapes().CollectAll(entries);

    const DgmScale& scale = form.GetScale();
    const int32_t pageW = scale.TwipsToLu(12240), pageH = scale.TwipsToLu(15840);
    int32_t left = 0, right = 0, top = 0;
    if (const WorldRect b = form.GetBounds(); !b.IsEmpty()) {
        left = b.left > 0 ? b.left : 0;
        right = pageW - b.right > 0 ? pageW - b.right : 0;
        top = b.top < 0 ? -b.top : b.top;
    }
    auto asRow = FormPagingAsRow;
    // Keys do not change while paging: rows find their shapes through an index.
    kRowShapeIndex index;
    index.Build(rows, items, lines, entries);
    const ScopedRowShapeIndex installed(&index);
    // Which rows flow does not change while paging.
    std::vector<fiFormRow*> flowing;
    for (kShape* s : rows)
        if (fiFormRow* r = asRow(s); r && Flows(*r, rows))
            flowing.push_back(r);
    for (size_t n = 0; n < kMaxPages; ++n) {
        kDrawing* host = NewHostPage(wb, form);
        pages.push_back(host);
        WorldRect freeArea{left, -top, pageW - right, top - pageH};
        const WorldRect body{};
        for (int kind : {0, 1}) {
            if (kind == 0 && n != 0)
                continue;
            for (kShape* s : rows)
                if (fiFormRow* r = asRow(s); r && r->GetProperty(RowProp::CollapsedBy).empty())
                    r->Form_PlaceOnPage(kind, dc, form, *host, body, freeArea, rows, lines, entries, items);
        }
        const WorldRect bodyArea = freeArea;
        for (fiFormRow* r : flowing) {
            if (!r->GetProperty(RowProp::PlacementPage).empty())
                continue;
            if (r->Form_PlaceOnPage(2, dc, form, *host, bodyArea, freeArea, rows, lines, entries, items) == 0)
                break;
        }
        bool done = true;
        for (fiFormRow* r : flowing)
            if (r->GetProperty(RowProp::PlacementPage).empty())
                done = false;
        if (done)
            return pages;
    }
    LOG_SCOPE(Log::ERR, "FormPaging::PrepareRowOutputPages", L"Paging of " + form.GetName() + L" stopped at the page limit");
    return pages;
}
