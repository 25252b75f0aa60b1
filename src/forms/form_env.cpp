/*
 * Answers what a formula asks about its surroundings: which form an id or a name stands for, which
 * item an id names, how many rows a form has and which items a row pattern covers. Lookups by id
 * go through FindForm, which tries the record's own form first and then the workbook; item lookups
 * go on to that form's entry layer. The env keeps a reference to the caller's record and puts its
 * own address into each Context, so the record must outlive the env, and the env every context
 * made from it.
 */
#include "forms/form_env.h"

#include "core/text_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/form_item.h"
#include "forms/form_services.h"

kFormulaWorkbookEnv::kFormulaWorkbookEnv(const kParentResources& resources) : m_resources(resources) {}

formulaContext kFormulaWorkbookEnv::Context()
{
    formulaContext c;
    c.env = this;
    if (kDrawing* form = FormItemUtil::FormOf(&m_resources))
        c.formId = form->GetId();
    c.resources = const_cast<kParentResources*>(&m_resources);
    return c;
}

kDrawing* kFormulaWorkbookEnv::FindForm(const kParentResources& base, int32_t formId)
{
    kDrawing* own = FormItemUtil::FormOf(&base);
    // The own form is compared before the workbook is searched, so its id resolves even when the
    // record has no workbook.
    if (own && own->GetId() == formId)
        return own;
    if (kWrkBk* wb = FormItemUtil::WorkbookOf(&base))
        return wb->FindSceneById(formId);
    return nullptr;
}

kParentResources kFormulaWorkbookEnv::ResourcesFor(const kParentResources& base, int32_t formId)
{
    kDrawing* form = FindForm(base, formId);
    return FormItemUtil::ResourcesForForm(base, form);
}

formulaItem* kFormulaWorkbookEnv::FindFormulaItem(int32_t formId, int32_t itemId)
{
    kLayer* layer = FormItemUtil::EntryLayer(FindForm(m_resources, formId));
    return layer ? dynamic_cast<formItem*>(layer->FindShape(itemId)) : nullptr;
}

bool FormHasDynamicRows(kDrawing& form)
{
    // Rows count as dynamic only when this layer has some extent and holds no kFormLayout shape; a
    // missing or empty layer gives false.
    kLayer* rows = form.FindLayer(L"Form Rows");
    if (!rows || rows->GetBounds().IsEmpty())
        return false;
    for (kShape* s : rows->GetShapes().Shapes())
        if (IsKindOfNamed(*s, "kFormLayout"))
            return false;
    return true;
}

bool kFormulaWorkbookEnv::FormHasDynamicRows(const formulaContext& ctx)
{
    kDrawing* form = FindForm(m_resources, ctx.formId);
    return form && ::FormHasDynamicRows(*form);
}

int32_t kFormulaWorkbookEnv::FormRowCount(const formulaContext& ctx)
{
    kDrawing* form = FindForm(m_resources, ctx.formId);
    return form ? FormulaReadInt(form->GetProperty(ItemProp::RowCount)) : 0;
}

int32_t kFormulaWorkbookEnv::FindFormNear(const formulaContext& ctx, const std::wstring& name)
{
    kWrkBk* wb = FormItemUtil::WorkbookOf(&m_resources);
    kDrawing* form = wb ? wb->FindSceneNear(name, ctx.formId) : nullptr;
    // When the workbook finds nothing, the context's form itself is tried, by its name or its name
    // in the form set, ignoring case and the white space around the wanted name. The result 0
    // means that no form was found.
    if (!form) {
        kDrawing* own = FindForm(m_resources, ctx.formId);
        if (own && (GlobalUtil::EqualsNoCase(GlobalUtil::Trim(name), own->GetName()) ||
                    GlobalUtil::EqualsNoCase(GlobalUtil::Trim(name), own->GetProperty(ItemProp::NameInFormset))))
            form = own;
    }
    return form ? form->GetId() : 0;
}

std::wstring ExpandFormItemPattern(kDrawing& form, const std::wstring& pattern)
{
    if (pattern.find(L"[*]") == std::wstring::npos)
        return {};
    // A form part or modifier is absent only without its "!" or "."; an empty one keeps
    // its mark.
    std::wstring rest = pattern, formPart, modifier;
    bool hasFormPart = false, hasModifier = false;
    // The first "!" and the last "." cut the pattern. "Cars!Driver[*].TEXT" gives the form part
    // "Cars", the modifier "TEXT" and the rest "Driver[*]"; if Driver[0] and Driver[1] match, the
    // result is "Cars!Driver[0].TEXT,Cars!Driver[1].TEXT".
    if (size_t bang = rest.find(L'!'); bang != std::wstring::npos) {
        hasFormPart = true;
        formPart = rest.substr(0, bang);
        rest = rest.substr(bang + 1);
    }
    if (size_t dot = rest.rfind(L'.'); dot != std::wstring::npos) {
        hasModifier = true;
        modifier = rest.substr(dot + 1);
        rest = rest.substr(0, dot);
    }
    kLayer* layer = FormItemUtil::EntryLayer(&form);
    if (!layer)
        return {};
    std::wstring out;
    for (kShape* s : layer->GetShapes().Shapes()) {
        auto* item = dynamic_cast<formItem*>(s);
        if (!item || !formItem::NameMatchesRowPattern(*item, rest))
            continue;
        if (!out.empty())
            out += L',';
        if (hasFormPart)
            out += formPart + L"!";
        out += item->GetName();
        if (hasModifier)
            out += L"." + modifier;
    }
    return out;
}

std::wstring kFormulaWorkbookEnv::ExpandItemPattern(int32_t formId, const std::wstring& pattern)
{
    kDrawing* form = FindForm(m_resources, formId);
    return form ? ExpandFormItemPattern(*form, pattern) : std::wstring();
}

const kEditTable* kFormulaWorkbookEnv::GetEditTableByName(const formulaContext&, const std::wstring& name)
{
    return FormGlobals().GetEditTableByName(&m_resources, name);
}

bool kFormulaWorkbookEnv::CheckRequiredValue(formulaItem& item, int32_t formId, std::wstring& message)
{
    // A check box of a group answers for the group, whose members are on the layer.
    if (auto* fi = dynamic_cast<formItem*>(&item))
        return fi->CheckRequiredValue(FormItemUtil::EntryLayer(FindForm(m_resources, formId)), message);
    return item.CheckRequiredValue(message);
}
