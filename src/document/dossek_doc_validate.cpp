// The validation of a case's form values: every failing item of the visible forms'
// "Form Entry" layers, then those of the attachments' metadata forms.
#include <algorithm>

#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "forms/form_helper.h"
#include "forms/form_item.h"

namespace {

// The form marks its rows by rectangles: a "Form Rows" layer without a layout shape
// and with something on it.
bool FormMarksRowsByRectangles(kDrawing& form)
{
    kLayer* rows = form.FindLayer(L"Form Rows");
    if (!rows || rows->GetBounds().IsEmpty())
        return false;
    for (kShape* s : rows->GetShapes().Shapes())
        if (s && IsKindOfNamed(*s, "kFormLayout"))
            return false;
    return true;
}

// Ids of the entry items of the empty rows after the first.
std::vector<int32_t> ValidationSkippedRowItems(kDrawing& form)
{
    std::vector<int32_t> skipped;
    if (!FormMarksRowsByRectangles(form))
        return skipped;
    kFormHelper* helper = form.GetFormHelper();
    if (!helper || !helper->UsesDynamicRows())
        return skipped;
    if (helper->Rows().empty())
        helper->Build();
    auto& rows = helper->Rows();
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i] && rows[i]->IsRowEmpty(form))
            skipped.insert(skipped.end(), rows[i]->entryIds.begin(), rows[i]->entryIds.end());
    return skipped;
}

int ValidationRuleOf(const kShape& item)
{
    const std::wstring rule = GlobalUtil::Trim(item.GetProperty(ItemProp::ValidationRule));
    try {
        return rule.empty() ? 0 : std::stoi(rule);
    } catch (...) {
        return 0;
    }
}

} // namespace

void CDossekDoc::CollectValidationItems(int filter, std::vector<kValidationItem>& items)
{
    kWrkBk* workbook = GetWorkbook();
    for (uint32_t formId : workbook->GetFormIds()) {
        kDrawing* form = workbook->FindSceneById(int32_t(formId));
        if (!form || form->Qry_Flag(1, ItemShapeFlag::HideInFrmEditor))
            continue;
        form->UnpackLayers();
        kLayer* entry = form->FindLayer(L"Form Entry");
        if (!entry)
            continue;
        std::vector<formItem*> candidates;
        for (kShape* s : entry->GetShapes().Shapes())
            if (auto* item = dynamic_cast<formItem*>(s))
                candidates.push_back(item);
        const std::vector<int32_t> skipped = ValidationSkippedRowItems(*form);
        const kParentResources context(this, workbook, form, nullptr, nullptr);
        for (formItem* item : candidates) {
            if (std::find(skipped.begin(), skipped.end(), item->GetId()) != skipped.end())
                continue;
            if (filter == kValidateEssential && ValidationRuleOf(*item) < kValidateEssential)
                continue;
            std::wstring message;
            if (!item->ValidateValue(&context, message) && !message.empty())
                items.push_back({int32_t(formId), {uint32_t(entry->GetId()), uint32_t(item->GetId())}, message});
        }
    }
    m_attachments.CollectValidationItems(this, filter, items);
}
