// Enablement rules of form items: protect, unprotect and set-property rulesets read
// from the formset's editing rules.
#include "core/text_util.h"
#include "forms/fi_cbox.h"
#include "forms/form_item.h"
#include "forms/form_services.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_property_table.h"

using GlobalUtil::EqualsNoCase;
using GlobalUtil::StartsWithNoCase;

// Turns a named rule stored as XML into rulesets and carries them out on the form item that names
// it. LoadRule fetches the rule's element by the item's EnableRule property and ReadRule parses
// it. The result is then used in one of two ways: to register the item as a dependent of the items
// its rules read, or to apply the rulesets in their stored order. Applying picks a read-only
// switch or a property assignment by the action text, and both get their source values from
// ReadRuleValue.
kFormRuleset kFormRuleset::Read(XmlCursor& xml)
{
    kFormRuleset set;
    set.action = xml.GetAttrib(L"Action");
    set.defaultValue = xml.GetAttrib(L"Default");
    // OutOfElem brings the cursor back to the ruleset element, so that ReadRule's search can go on
    // with the next sibling.
    if (xml.IntoElem()) {
        while (xml.FindElem(L"Rule"))
            set.rules.push_back(kFormRule{xml.GetAttrib(L"Dep"), xml.GetAttrib(L"Value"), xml.GetAttrib(L"Mod"),
                                          xml.GetAttrib(L"EWP"), xml.GetAttrib(L"Prop")});
        xml.OutOfElem();
    }
    return set;
}

std::vector<kFormRuleset> kFormRuleset::ReadRule(XmlCursor& xml)
{
    std::vector<kFormRuleset> out;
    // Only an element without an Action attribute groups the rulesets under it.
    if (xml.HasAttrib(L"Action")) {
        out.push_back(Read(xml));
        return out;
    }
    if (xml.IntoElem()) {
        while (xml.FindElem(L"Ruleset"))
            out.push_back(Read(xml));
        xml.OutOfElem();
    }
    return out;
}

namespace {

// Splits at the last dot: "Weather.code" gives item "Weather" and modifier "code", and "A.B.code"
// gives item "A.B". Without a dot the modifier is empty.
void SplitDep(const std::wstring& dep, std::wstring& item, std::wstring& modifier)
{
    const size_t dot = dep.rfind(L'.');
    item = dot == std::wstring::npos ? dep : dep.substr(0, dot);
    modifier = dot == std::wstring::npos ? std::wstring() : dep.substr(dot + 1);
}

// False leaves out untouched: the item names no rule, or the rule is not found. A rule without
// rulesets still returns true, with an empty list.
bool LoadRule(const formItem& item, const kParentResources& resources, std::vector<kFormRuleset>& out)
{
    const std::wstring name = item.GetProperty(ItemProp::EnableRule);
    if (name.empty())
        return false;
    XmlCursor rule;
    if (!FormGlobals().GetEditingRule(FormDocumentOf(&resources), name, rule))
        return false;
    out = kFormRuleset::ReadRule(rule);
    return true;
}

} // namespace

void formItem::RegisterRuleDependencies(const kParentResources& resources, const kFormRuleset& ruleset)
{
    kDrawing* form = FormItemUtil::FormOf(&resources);
    for (const kFormRule& r : ruleset.rules) {
        std::wstring itemPart, modifier;
        SplitDep(r.dep, itemPart, modifier);
        if (itemPart.empty())
            continue;
        // The form id is stored as 0 when the resources lead to no form.
        if (formItem* source = FindLinkedItem(itemPart, resources))
            source->AddDependent(kDep{uint32_t(form ? form->GetId() : 0), uint32_t(GetId())});
    }
}

void formItem::RegisterEnableRuleDependencies(const kParentResources& resources)
{
    std::vector<kFormRuleset> sets;
    if (!LoadRule(*this, resources, sets))
        return;
    for (const kFormRuleset& set : sets)
        RegisterRuleDependencies(resources, set);
}

void formItem::ApplyEnableRule(const kParentResources& resources)
{
    std::vector<kFormRuleset> sets;
    if (!LoadRule(*this, resources, sets))
        return;
    for (const kFormRuleset& set : sets)
        ApplyRuleset(resources, set);
}

void formItem::ApplyRuleset(const kParentResources& resources, const kFormRuleset& set)
{
    if (EqualsNoCase(set.action, L"protect")) {
        ApplyProtectRules(resources, set, true);
    } else if (EqualsNoCase(set.action, L"unprotect")) {
        ApplyProtectRules(resources, set, false);
    } else if (StartsWithNoCase(set.action, L"setprop")) {
        // In "setprop(Label)" open is 7 and close is 13, so the name is the 5 characters from
        // position 8.
        const size_t open = set.action.find(L'(');
        const size_t close = open == std::wstring::npos ? open : set.action.find(L')', open);
        if (close == std::wstring::npos)
            return;
        const std::wstring name = set.action.substr(open + 1, close - open - 1);
        uint16_t id = 0;
        if (const ShapePropertyRow* row = FindPropertyByCodeName(name))
            id = row->id;
        // Captions are searched only while id is 0, so a code name wins over a caption and the
        // first matching caption is taken.
        for (size_t i = 0; id == 0 && i < ShapePropertyTable.size(); ++i)
            if (ShapePropertyTable[i].captionId &&
                EqualsNoCase(FormGlobals().GetPropertyDisplayName(ShapePropertyTable[i].id), name))
                id = ShapePropertyTable[i].id;
        if (id != 0)
            ApplySetPropRules(resources, set, id);
    }
}

namespace {

// The value and the modifier value a rule reads; false when its item is not found.
bool ReadRuleValue(const formItem& holder, const kParentResources& resources, const kFormRule& rule,
                   bool protectRule, std::wstring& value, std::wstring& modifierValue)
{
    std::wstring itemPart, modifier;
    SplitDep(rule.dep, itemPart, modifier);
    if (itemPart.empty())
        return false;
    kDrawing* form = nullptr;
    formItem* source = nullptr;
    if (!holder.Qry_LinkedDossekItem(itemPart, resources, form, source) || !source)
        return false;
    value = source->GetValueByModifier(modifier);
    if (protectRule) {
        // A box of a group reads as the group's checked box, when one is checked.
        if (auto* box = dynamic_cast<fiCBox*>(source); box && !box->GetGroup().empty()) {
            if (fiCBox* checked = fiCBox::FindCheckedInGroup(box->GetGroup(), FormItemUtil::EntryLayer(form)))
                value = checked->GetDataText();
        }
        modifierValue = source->RuleModifierValue(resources);
    }
    return true;
}

// A rule's change repaints the item in the resources' window, whatever form it shows.
void InvalidateInWindow(formItem& item, const kParentResources& resources)
{
    if (resources.parent)
        item.Invalidate(*resources.parent);
}

} // namespace

// The first matching rule decides. With protect true a match locks the item and no match unlocks
// it; with protect false it is the reverse, so an unprotect ruleset without rules locks the item.
void formItem::ApplyProtectRules(const kParentResources& resources, const kFormRuleset& set, bool protect)
{
    int matched = -1;
    for (size_t i = 0; i < set.rules.size() && matched < 0; ++i) {
        const kFormRule& r = set.rules[i];
        std::wstring value, modifierValue;
        if (!ReadRuleValue(*this, resources, r, true, value, modifierValue))
            continue;
        // A rule with a modifier text compares only that and ignores its value text.
        if (!r.mod.empty() ? r.mod == modifierValue : r.value == value)
            matched = int(i);
    }
    const bool readOnly = matched >= 0 ? protect : !protect;
    // Leaving here when nothing changes keeps a value that was set after locking from being
    // cleared again.
    if (readOnly == HasItemFlag(ItemFlag::ReadOnly))
        return;
    Exec_FlagSet(ItemFlag::kGroup, ItemFlag::ReadOnly, readOnly);
    if (readOnly) {
        // When the item is locked because no rule matched, the last rule decides whether the value
        // is cleared. With no rules at all the value is kept.
        const kFormRule* deciding = matched >= 0 ? &set.rules[size_t(matched)]
                                                 : (set.rules.empty() ? nullptr : &set.rules.back());
        if (deciding && !EqualsNoCase(deciding->ewp, L"false")) {
            // The value is cleared first so that the dependents are recalculated from the empty
            // value.
            ClearValue();
            RecalcDependents(resources);
        }
    }
    InvalidateInWindow(*this, resources);
}

// The first rule whose value equals the source's value supplies the new text, and without a match
// the ruleset's default does, even an empty one. A rule's modifier text plays no part here.
void formItem::ApplySetPropRules(const kParentResources& resources, const kFormRuleset& set, uint16_t property)
{
    std::wstring next = set.defaultValue;
    for (const kFormRule& r : set.rules) {
        std::wstring value, unused;
        if (ReadRuleValue(*this, resources, r, false, value, unused) && r.value == value) {
            next = r.prop;
            break;
        }
    }
    if (GetProperty(property) == next)
        return;
    SetProperty(property, next);
    if (property == ItemProp::EditTable)
        ClearValue();
    InvalidateInWindow(*this, resources);
}
