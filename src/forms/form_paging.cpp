/*
 * Lays out a form with rows on print pages and adds these to a workbook. PrepareRowOutputPages
 * first changes the form itself: it expands collapsed rows, deletes empty ones, collapses
 * suppressed ones and links the rest. Only then does it collect the shapes and build the index
 * used in placing, because the earlier steps delete shapes. It then makes one host page per round
 * and continues with the flowing rows where the page before stopped. The rows' PlacementPage
 * property carries that progress, and paging ends when each flowing row has one.
 */
#include "forms/form_paging.h"

#include <algorithm>
#include <optional>
#include <set>

#include "core/log.h"
#include "core/text_util.h"
#include "drawing/print_book_host.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fe_item.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_form_row.h"
#include "forms/form_services.h"
#include "shapes/drawing_context.h"
#include "shapes/style_selector.h"

namespace {
// Pages end when every row is placed; a row always goes onto an empty page, so this
// bound is only a guard against damaged forms.
constexpr size_t kMaxPages = 5000;

// Decides which rows are spread over the pages in sequence. Types 20 and 40 are out and type 30 is
// in, whatever their children; another row flows only with affinity 0 and no child rows, since a
// parent's children are placed in its stead.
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
// The diagram a placed row's auto-growing view shows takes the page's navigator label
// when field-measurement tables are printed (they are captioned with it).
void CaptionMeasuredDiagram(fiFormRow& row, kDrawing& form, kDrawing& page, const kParentResources& printed)
{
    // The cast also gives null when the row has no such view, so ordinary rows leave here.
    auto* view = dynamic_cast<fiDrView*>(row.GetAutoViewItem(form));
    if (!view)
        return;
    kFormDocument* doc = FormDocumentOf(&printed);
    // The resources passed in by the paging carry no workbook, so the linked scene is looked up in
    // the document's main one.
    kWrkBk* caseBook = doc ? doc->GetMainWorkbook() : nullptr;
    const kParentResources resources(printed.document, caseBook, &form, nullptr, nullptr);
    kDrawing* scene = view->Qry_LinkedScene(resources, true);
    const std::wstring label = page.GetProperty(1015);
    // A blank page label does not overwrite the scene's. The label is set on the linked scene
    // itself, so the last page that shows a diagram decides its caption.
    if (PrintBookHost().GetPrintMeasurementSetting(L"InclFmTable") == 1 && scene && !label.empty())
        scene->SetProperty(1015, label);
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
    // Valid only for the lists given here and installed only until this function returns.
    // RemoveEmptyRows calls again with new lists after each removal, so the index does not outlive
    // rows that are deleted.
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
        // Only rows without children are a starting point; enclosing rows are reached by climbing
        // the keys from them.
        if (R->Affinity() == 0 && (type == 0 || type == 10) && children.empty() && empty) {
            // The outermost empty later occurrence that encloses R.
            for (CRowKey k = R->Key().GetParentKey(); !k.IsEmpty(); k = k.GetParentKey()) {
                // The climb goes on after a match and each match replaces the one before, so the
                // outermost is kept and a whole empty occurrence goes in one step. A row index
                // above 0 is required, so the first occurrence stays even when it is empty.
                fiFormRow* a = RowWithKey(rows, k.Format());
                if (a && a->Affinity() == 0 && a->RowType() == 10 && a->GetPropertyInt(RowProp::RowIndex) > 0 &&
                    a->Qry_RowIsEmpty(rows, items))
                    candidate = a;
            }
            if (!candidate && type == 10 && R->GetPropertyInt(RowProp::RowIndex) > 0)
                candidate = R;
        }
        // Other empty rows go only if marked RowSupPrint. Type 10 is left out, so a marked first
        // occurrence remains for CollapseSuppressedRows.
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
        // Only a collapsed row with a saved height is expanded. The height is cleared after the
        // notification has used it, so a second run does not apply it again.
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
    // One row is removed per round and the lists are read anew, because a removal takes several
    // shapes with it and can leave an enclosing row empty in turn.
    for (;;) {
        std::vector<kShape*> rows, items;
        entry->GetFormRowsAndItems(rows, items);
        fiFormRow* candidate = EmptyRowCandidate(rows, items);
        if (!candidate)
            return;
        std::vector<kShape*> lines, entries;
        // The notification hands the shapes it took out to the two lists, and this function has to
        // delete them. The candidate must not be used after that.
        FormRowUtil::NotifyRowChange(form, 3, candidate->Key(), candidate->Height(), &lines, &entries);
        // The candidate is among the removed shapes.
        const bool removedAny = !entries.empty();
        for (kShape* removed : lines)
            delete removed;
        for (kShape* removed : entries)
            delete removed;
        // If nothing was taken out, the next round would find the same candidate again and the
        // loop would not end.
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
        // Read again in each round, since a notification can change the rows.
        entry->GetFormRowsAndItems(rows, items);
        fiFormRow* next = nullptr;
        for (kShape* s : rows) {
            fiFormRow* r = FormPagingAsRow(s);
            if (!r || r->Key().IsEmpty() || done.count(r->GetId()) || !r->GetProperty(RowProp::CollapsedBy).empty())
                continue;
            // Type 20 and print-suppressed rows collapse even with content; a RowSupPrint row only
            // when it is empty.
            if (r->RowType() == 20 || (r->FlagWord & ItemShapeFlag::SuppressPrint) ||
                (RowSupPrint(*r) && r->Qry_RowIsEmpty(rows, items))) {
                next = r;
                break;
            }
        }
        if (!next)
            return;
        // Noted before the notification. A row that is still without CollapsedBy afterwards is not
        // picked again, so each round uses up one row and the loop ends.
        done.insert(next->GetId());
        FormRowUtil::NotifyRowChange(form, 7, next->Key(), next->Height());
    }
}

// Gives one page to place rows on: a clone of the named host form, or else a plain page modelled
// on the form. The body area is set only for a host form; blank bounds tell the caller to use the
// form's own margins.
std::unique_ptr<kDrawing> FormPaging::CreatePrintHostPage(const kParentResources* context, kDrawing& form,
                                                          const std::wstring& hostName, WorldRect& body)
{
    body = WorldRect{};
    if (!hostName.empty()) {
        if (std::unique_ptr<kDrawing> page = FormGlobals().CloneFormsetMasterForm(FormDocumentOf(context), hostName)) {
            if (kLayer* entry = page->FindLayer(L"Form Entry"))
                for (kShape* s : entry->GetShapes().Shapes())
                    if (GlobalUtil::EqualsNoCase(s->GetProperty(ItemProp::Name), L"Body")) {
                        // The Body shape only marks the area, so its bounds are taken before it is
                        // deleted. Returning at once also keeps the loop from going on over a list
                        // that has just changed.
                        body = s->GetBounds();
                        delete entry->RemoveShape(s->GetId());
                        return page;
                    }
            // A host without a Body shape is dropped, and the plain page below is used instead.
            LOG_ERR(L"Failed to locate the Body shape in layer " + std::wstring(L"Form Entry") +
                    L" of print host form " + hostName);
        } else {
            LOG_ERR(L"Failed to clone host form for printing. Form name: " + hostName);
        }
    }
    // A form named "Claim" gives "Claim_Print" on every call; the caller makes the names unique.
    auto page = std::make_unique<kDrawing>(form.GetProperty(ItemProp::NameInFormset) + L"_Print", form.GetScale());
    page->CopyAttributesFrom(form);
    // The print book hides a form it lays out (the photo page even before): its pages print.
    page->Exec_FlagSet(1, ItemShapeFlag::SuppressPrint, false);
    page->SetPropertyInt(82, 1);
    kLayer* formLines = FormRowUtil::Lines(form);
    kLayer* formEntry = FormRowUtil::Entry(form);
    // The new layers take name and style from the form's but no shapes; those arrive as the rows
    // are placed.
    if (formLines && formEntry)
        for (kLayer* from : {formLines, formEntry}) {
            auto* layer = new kLayer(from->GetName());
            from->GetStyle().CopyTo(layer->GetStyle());
            layer->InheritStyle(page->GetStyle());
            page->Layers().AddTail(layer);
        }
    // Rows copy their shapes onto these layers; a host from the formset master keeps its own.
    for (const wchar_t* layer : {L"Form Lines", L"Form Entry"})
        if (!page->FindLayer(layer))
            page->AddLayer(layer);
    return page;
}

// Returns the pages in print order. They belong to the workbook's scenes, not to the caller's
// list. The form is changed for good, and there is at least one page even when no row flows.
std::vector<kDrawing*> FormPaging::PrepareRowOutputPages(kWrkBk& wb, kDrawing& form, SDC& dc,
                                                         const kParentResources* context,
                                                         const std::function<void()>& progress,
                                                         kDocumentServices* job)
{
    std::vector<kDrawing*> pages;
    // The style of "Form Entry" is in force in the printer for the whole preparation.
    std::optional<kStyleSelector> entryStyle;
    if (kLayer* entry = FormRowUtil::Entry(form))
        entryStyle.emplace(dc, entry->GetStyle());
    // The order matters: saved heights are restored first, so the later steps work on full rows,
    // and empty rows are gone before suppressed ones are collapsed. Nothing collected before these
    // calls could be kept.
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
    // 12240 by 15840 twips is 8.5 by 11 inches at 1440 to the inch.
    const int32_t pageW = scale.TwipsToLu(12240), pageH = scale.TwipsToLu(15840);
    int32_t left = 0, right = 0, top = 0;
    if (const WorldRect b = form.GetBounds(); !b.IsEmpty()) {
        // The margins follow from where the form's content lies. Content past the left or right
        // page edge gives a margin of 0, and a form with blank bounds gets none at all.
        left = b.left > 0 ? b.left : 0;
        right = pageW - b.right > 0 ? pageW - b.right : 0;
        top = b.top < 0 ? -b.top : b.top;
    }
    auto asRow = FormPagingAsRow;
    // Keys do not change while paging: rows find their shapes through an index.
    kRowShapeIndex index;
    index.Build(rows, items, lines, entries);
    index.entryLayer = FormRowUtil::Entry(form);
    // Stays in force until the function returns, so the rows' lookups during all pages use this
    // index.
    const ScopedRowShapeIndex installed(&index);
    // Which rows flow does not change while paging.
    std::vector<fiFormRow*> flowing;
    for (kShape* s : rows)
        if (fiFormRow* r = asRow(s); r && Flows(*r, rows))
            flowing.push_back(r);
    const std::wstring hostName = form.GetProperty(1016);
    // The case printed: its formset master holds the host, its workbook the diagrams.
    const kParentResources printed(job ? job : context ? context->document : nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
    for (size_t n = 0; n < kMaxPages; ++n) {
        LOG_INF(L"At top of page");
        if (progress)
            progress();
        WorldRect body;
        kDrawing* host = CreatePrintHostPage(&printed, form, hostName, body).release();
        // Each new page starts with the same name, so it is made unique before the page joins the
        // scenes.
        host->SetName(wb.MakeUniqueSceneName(host->GetName()));
        wb.Scenes().AddTail(host);
        pages.push_back(host);
        // Heights run downwards as negative numbers. With a top margin of 300 and a page height of
        // 15840 the area reaches from -300 to -15540, so the bottom margin equals the top one.
        WorldRect freeArea{left, -top, pageW - right, top - pageH};
        const WorldRect pageRect{0, 0, pageW, -pageH};
        for (int kind : {0, 1}) {
            // Kind 0 is placed on the first page only, kind 1 on each page. Both come before the
            // flowing rows and are measured against the whole page.
            if (kind == 0 && n != 0)
                continue;
            for (kShape* s : rows)
                if (fiFormRow* r = asRow(s); r && r->GetProperty(RowProp::CollapsedBy).empty())
                    r->Form_PlaceOnPage(kind, dc, form, *host, pageRect, freeArea, rows, lines, entries, items);
        }
        // A host's Body area replaces what the fixed rows have left, so on such a page it alone
        // bounds the flowing rows.
        if (!body.IsEmpty())
            freeArea = body;
        const WorldRect bodyArea = freeArea;
        for (fiFormRow* r : flowing) {
            // Rows placed on an earlier page are passed over, which is how a page takes up where
            // the last one ended.
            if (!r->GetProperty(RowProp::PlacementPage).empty())
                continue;
            const int placed = r->Form_PlaceOnPage(2, dc, form, *host, bodyArea, freeArea, rows, lines, entries, items);
            if (r->RowType() != 30)
                CaptionMeasuredDiagram(*r, form, *host, printed);
            // The first row that does not fit ends the page. Trying later, smaller rows would
            // print them out of order.
            if (placed == 0)
                break;
        }
        if (kLayer* pageLines = host->FindLayer(L"Form Lines"))
            pageLines->FitPageBorders();
        // Judged from the rows and not from how the loop ended, since a row can still be without
        // its PlacementPage after the loop has run through.
        bool done = true;
        for (fiFormRow* r : flowing)
            if (r->GetProperty(RowProp::PlacementPage).empty())
                done = false;
        if (done)
            return pages;
    }
    // Reached only at the page limit. The pages made so far are still returned, so the output can
    // be incomplete and the log entry is the only sign of it.
    LOG_SCOPE(Log::ERR, "FormPaging::PrepareRowOutputPages", L"Paging of " + form.GetName() + L" stopped at the page limit");
    return pages;
}
