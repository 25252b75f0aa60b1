#pragma once
// The workbook side of formulas: finds forms and form items by shape id, expands
// row patterns and hands out code tables, over the workbook and form of a
// kParentResources record.
#include <cstdint>
#include <string>

#include "forms/formula.h"
#include "shapes/events.h"

class kDrawing;
class kWrkBk;

class kFormulaWorkbookEnv : public formulaEnv {
public:
    explicit kFormulaWorkbookEnv(const kParentResources& resources);

    // The context of the record's form, this env and the record.
    formulaContext Context();
    // The record for form formId of the same workbook (the record itself when that is
    // its form or the form is not found).
    static kParentResources ResourcesFor(const kParentResources& base, int32_t formId);
    static kDrawing* FindForm(const kParentResources& base, int32_t formId);

    formulaItem* FindFormulaItem(int32_t formId, int32_t itemId) override;
    bool FormHasDynamicRows(const formulaContext& ctx) override;
    int32_t FormRowCount(const formulaContext& ctx) override;
    int32_t FindFormNear(const formulaContext& ctx, const std::wstring& name) override;
    std::wstring ExpandItemPattern(int32_t formId, const std::wstring& pattern) override;
    const kEditTable* GetEditTableByName(const formulaContext& ctx, const std::wstring& name) override;
    bool CheckRequiredValue(formulaItem& item, int32_t formId, std::wstring& message) override;

private:
    const kParentResources& m_resources;
};

// kLayer::ExpandItemPattern over a form's "Form Entry" layer.
std::wstring ExpandFormItemPattern(kDrawing& form, const std::wstring& pattern);
// kDrawing::Form_HasDynamicRows.
bool FormHasDynamicRows(kDrawing& form);
