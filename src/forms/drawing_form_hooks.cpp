// Gives the drawing and the workbook what they ask of form items.
#include "core/edit_table.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_form_row.h"
#include "forms/form_helper.h"
#include "forms/form_index.h"
#include "forms/form_paging.h"
#include "forms/form_item.h"
#include "forms/form_services.h"

namespace {

kDrawing* LinkedScene(kShape& shape, const kParentResources& resources, bool direct)
{
    if (auto* view = dynamic_cast<fiDrView*>(&shape))
        return view->Qry_LinkedScene(resources, direct);
    auto* item = dynamic_cast<formItem*>(&shape);
    if (!item || !item->GetProperty(ItemProp::LinkIntermed).empty())
        return nullptr;
    kWrkBk* workbook = FormItemUtil::WorkbookOf(&resources);
    const std::wstring name = item->GetProperty(ItemProp::LinkScene);
    return workbook && !name.empty() ? workbook->FindSceneByName(name) : nullptr;
}

const bool kInstalled = [] {
    kFormHooks hooks;
    hooks.makeFormHelper = [](kDrawing& form) { return std::make_shared<kFormHelper>(form); };
    hooks.linkedScene = LinkedScene;
    hooks.diagramLabel = [](kShape& shape, const kParentResources& resources, std::wstring& label) {
        auto* view = dynamic_cast<fiDrView*>(&shape);
        if (view)
            label = view->GetDiagramLabel(resources);
        return view != nullptr;
    };
    hooks.documentType = [](kDocumentServices* document) {
        auto* doc = dynamic_cast<kFormDocument*>(document);
        return doc ? doc->GetDocType() : 0;
    };
    hooks.validateItem = [](kShape& shape, const kParentResources& resources, std::wstring& message) {
        auto* item = dynamic_cast<formItem*>(&shape);
        return !item || item->ValidateValue(&resources, message);
    };
    hooks.metadataForm = [](kDocumentServices* document, bool image) -> std::unique_ptr<kDrawing> {
        auto* doc = dynamic_cast<kFormDocument*>(document);
        const std::wstring name = FormGlobals().GetFormsetMasterProperty(doc, image ? 16 : 17);
        return name.empty() ? nullptr : FormGlobals().CloneFormsetMasterForm(doc, name);
    };
    hooks.systemTableText = [](kDocumentServices* document, const std::wstring& table, const std::wstring& code) {
        const kParentResources context(document, nullptr, nullptr, nullptr, nullptr);
        if (const kEditTable* t = FormGlobals().GetEditTableByName(&context, table))
            for (size_t i = 0; i < t->GetCodes().size() && i < t->GetTexts().size(); ++i)
                if (t->GetCodes()[i] == code)
                    return t->GetTexts()[i];
        return std::wstring();
    };
    hooks.makeFormIndex = [](kDrawing& form) -> std::shared_ptr<CObject> {
        return std::make_shared<kFormIndex>(form);
    };
    hooks.prepareRows = [](kDrawing& form) { FormRowUtil::PrepareRows(form); };
    hooks.rowOutputPages = [](kDrawing& form, SDC& printer, kWrkBk& book, const kParentResources& context) {
        FormPaging::PrepareRowOutputPages(book, form, printer, &context);
    };
    hooks.inViewBodyRow = [](kShape& shape, kDrawing& form) {
        auto* item = dynamic_cast<formItem*>(&shape);
        kLayer* entry = form.FindLayer(L"Form Entry");
        kShape* row = item && entry ? item->GetRowKeyShape(*entry) : nullptr;
        return row && fiDrView::IsViewBodyRow(*row);
    };
    kDrawing::SetFormHooks(std::move(hooks));
    return true;
}();

} // namespace

// Installs the kFormHooks; programs call it at start-up (a unit nothing references is left
// out of a static link, and its initialiser with it).
void InstallDrawingFormHooks() { (void)kInstalled; }
