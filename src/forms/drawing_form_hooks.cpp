// Gives the drawing and the workbook what they ask of form items.
#include <algorithm>

#include "core/log.h"
#include "core/edit_table.h"
#include "drawing/drawing.h"
#include "drawing/print_book.h"
#include "drawing/workbook.h"
#include "forms/dyn_row_output.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_form_row.h"
#include "forms/fi_rich_text.h"
#include "forms/fi_text.h"
#include "forms/form_helper.h"
#include "forms/form_index.h"
#include "forms/form_paging.h"
#include "forms/form_item.h"
#include "forms/form_services.h"
#include "shapes/drawing_context.h"
#include "shapes/style_selector.h"

namespace {

// Resolves the drawing a shape links to. A fiDrView answers for itself and is the sole user of
// direct; another form item is looked up by its LinkScene name in the workbook behind resources.
// Null covers a shape that is no form item, an empty name and a missing workbook alike.
kDrawing* LinkedScene(kShape& shape, const kParentResources& resources, bool direct)
{
    if (auto* view = dynamic_cast<fiDrView*>(&shape))
        return view->Qry_LinkedScene(resources, direct);
    auto* item = dynamic_cast<formItem*>(&shape);
    // A value in LinkIntermed rules the link out here, even when LinkScene names a scene.
    if (!item || !item->GetProperty(ItemProp::LinkIntermed).empty())
        return nullptr;
    kWrkBk* workbook = FormItemUtil::WorkbookOf(&resources);
    const std::wstring name = item->GetProperty(ItemProp::LinkScene);
    return workbook && !name.empty() ? workbook->FindSceneByName(name) : nullptr;
}

// A rich-text item of a printed page rendered from its first shown character (so it
// prints from there); true with the rest when it does not fit and names its overflow page.
bool RichTextOverflow(kShape& shape, const DgmScale& scale, kOverflowPart& rest)
{
    auto* rich = dynamic_cast<fiRichText*>(&shape);
    // PlaceRichTextContent sets LaidOutPart on what it has already cut to a page; such a part must
    // not be split a second time.
    if (!rich || (rich->StateBits & ItemMark::LaidOutPart))
        return false;
    const int32_t start = std::max(0, rich->GetPropertyInt(RichProp::ContinueFrom));
    std::wstring text;
    // Rendered before the overflow page is checked, because an item that names none needs it too.
    // The result is the first character that did not fit, or zero or less when all did.
    const int32_t next = rich->RenderToMetafile(scale, text, start, true);
    rest.page = rich->GetProperty(ItemProp::OverflowFrmNam);
    if (next <= 0 || rest.page.empty())
        return false;
    // With start 400 and next 400 the overflow page would get the same text again without end, so
    // the chain is cut here; with next 900 it goes on from 900.
    if (next <= start) {
        LOG_ERR(L"Overflow page " + rest.page + L" shows none of the text of " + rich->GetName());
        return false;
    }
    // This is the whole text, and next is an offset into it. TextOverflow differs: its rest.text
    // holds just the remaining characters and rest.next is left alone.
    rest.text = std::move(text);
    rest.next = next;
    return true;
}

// A text item naming its overflow page, split at its bounds in the page's printer
// layout: the lines that fit print here; true with the rest when there is one.
bool TextOverflow(kShape& shape, SDC& layout, kOverflowPart& rest)
{
    auto* item = dynamic_cast<fiText*>(&shape);
    if (!item)
        return false;
    rest.page = item->GetProperty(ItemProp::OverflowFrmNam);
    if (rest.page.empty())
        return false;
    // Cleared before the text is looked at, so an item whose text has become empty keeps no lines
    // from an earlier split.
    item->PageLines.clear();
    const std::wstring text = item->GetText();
    if (text.empty())
        return false;
    std::wstring fitting;
    {
        kStyleSelector style(layout, item->GetStyle());
        layout.SplitTextToFit(text, item->GetBounds(), fitting, rest.text, &item->PageLines);
    }
    if (rest.text.empty() || !item->GetTextElement())
        return false;
    // A rest as long as the text means that nothing fitted. Of 500 characters, a rest of 500 is
    // refused, while a rest of 320 goes on to the overflow page.
    if (rest.text.size() >= text.size()) {
        LOG_ERR(L"Overflow page " + rest.page + L" shows none of the text of " + item->GetName());
        return false;
    }
    return true;
}

// The overflow page's item that continues the source: for rich text the first whose
// name occurs in the source's name, for text the one of the same name.
bool ContinueOverflow(kShape& source, kDrawing& page, const kOverflowPart& rest)
{
    kLayer* entry = page.FindLayer(L"Form Entry");
    const std::wstring name = source.GetProperty(ItemProp::Name);
    if (!entry || name.empty())
        return false;
    const bool rich = dynamic_cast<fiRichText*>(&source) != nullptr;
    for (kShape* shape : entry->GetShapes().Shapes()) {
        const std::wstring other = shape->GetProperty(ItemProp::Name);
        if (rich) {
            auto* target = dynamic_cast<fiRichText*>(shape);
            // A source named "Remarks2" finds a target named "Remarks", but not the reverse. An
            // unnamed target is passed over because the empty string occurs in every name.
            if (!target || other.empty() || name.find(other) == std::wstring::npos)
                continue;
            if (target->GetText() != rest.text) {
                target->SetText(nullptr, {}, rest.text);
                target->DropCache();
            }
            // Set even when the text was unchanged, since the same whole text may have to go on
            // from another character.
            target->SetPropertyInt(RichProp::ContinueFrom, rest.next);
            return true;
        }
        auto* target = dynamic_cast<fiText*>(shape);
        if (!target || other != name)
            continue;
        if (target->GetText() != rest.text) {
            target->SetText(nullptr, {}, rest.text);
            target->ReleaseTransient();
        }
        source.StateBits |= ItemMark::ContinuesOnNextPage;
        return true;
    }
    return false;
}

// The lambda runs when this unit is initialised and hands the filled table to kDrawing. The value
// is there to make it run; true does not report that anything was checked.
const bool kInstalled = [] {
    kFormHooks hooks;
    hooks.makeFormHelper = [](kDrawing& form) { return std::make_shared<kFormHelper>(form); };
    hooks.linkedScene = LinkedScene;
    hooks.diagramLabel = [](kShape& shape, const kParentResources& resources, std::wstring& label) {
        auto* view = dynamic_cast<fiDrView*>(&shape);
        if (view)
            label = view->GetDiagramLabel(resources);
        // Tells whether the shape is a view, not whether the label has text; for other shapes
        // label stays as it was.
        return view != nullptr;
    };
    hooks.documentType = [](kDocumentServices* document) {
        auto* doc = dynamic_cast<kFormDocument*>(document);
        return doc ? doc->GetDocType() : 0;
    };
    hooks.validateItem = [](kShape& shape, const kParentResources& resources, std::wstring& message) {
        auto* item = dynamic_cast<formItem*>(&shape);
        // Shapes that are no form items count as valid and leave message untouched.
        return !item || item->ValidateValue(&resources, message);
    };
    hooks.metadataForm = [](kDocumentServices* document, bool image) -> std::unique_ptr<kDrawing> {
        auto* doc = dynamic_cast<kFormDocument*>(document);
        const std::wstring name = FormGlobals().GetFormsetMasterProperty(doc, image ? 16 : 17);
        return name.empty() ? nullptr : FormGlobals().CloneFormsetMasterForm(doc, name);
    };
    hooks.systemTableText = [](kDocumentServices* document, const std::wstring& table, const std::wstring& code) {
        // "^" names a system table, not one of the formset's.
        const kParentResources context(document, nullptr, nullptr, nullptr, nullptr);
        // The first matching code wins, and the index is held within both lists in case their
        // lengths differ. A missing table and an unknown code both give an empty string.
        if (const kEditTable* t = FormGlobals().GetEditTableByName(&context, L"^" + table))
            for (size_t i = 0; i < t->GetCodes().size() && i < t->GetTexts().size(); ++i)
                if (t->GetCodes()[i] == code)
                    return t->GetTexts()[i];
        return std::wstring();
    };
    hooks.makeFormIndex = [](kDrawing& form) -> std::shared_ptr<CObject> {
        return std::make_shared<kFormIndex>(form);
    };
    hooks.prepareRows = [](kDrawing& form) { FormRowUtil::PrepareRows(form); };
    hooks.rowOutputPages = [](kDrawing& form, SDC& printer, kWrkBk& book, const kParentResources& context,
                              const std::function<void()>& progress, kDocumentServices* job) {
        FormPaging::PrepareRowOutputPages(book, form, printer, &context, progress, job);
    };
    hooks.dynamicRowPages = FormPaging::BuildDynamicRowPages;
    hooks.inViewBodyRow = [](kShape& shape, kDrawing& form) {
        auto* item = dynamic_cast<formItem*>(&shape);
        kLayer* entry = form.FindLayer(L"Form Entry");
        // Any missing link in the chain from item to entry layer to row shape ends in false.
        kShape* row = item && entry ? item->GetRowKeyShape(*entry) : nullptr;
        return row && fiDrView::IsViewBodyRow(*row);
    };
    hooks.rowRect = [](kShape& row) {
        auto* r = dynamic_cast<fiFormRow*>(&row);
        // RowRect is asked only of a row that has a figure; other shapes fall back to their
        // bounds.
        return r && r->GetFigure() ? r->RowRect() : row.GetBounds();
    };
    hooks.richTextOverflow = RichTextOverflow;
    hooks.textOverflow = TextOverflow;
    hooks.continueOverflow = ContinueOverflow;
    kDrawing::SetFormHooks(std::move(hooks));
    SetPrintRowPreparation(FormPaging::RemoveEmptyRows);
    return true;
}();

} // namespace

// Installs the kFormHooks; programs call it at start-up (a unit nothing references is left
// out of a static link, and its initialiser with it).
void InstallDrawingFormHooks() { (void)kInstalled; }
