// Gives the drawing and the workbook what they ask of form items.
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "forms/fi_dr_view.h"
#include "forms/form_helper.h"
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
    kDrawing::SetFormHooks(std::move(hooks));
    return true;
}();

} // namespace
