// Value checks, validation colours and the formset property check of form items.
#include "core/text_util.h"
#include "core/vi_color.h"
#include "figures/closed_figures.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/form_env.h"
#include "forms/form_item.h"
#include "forms/form_services.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_property_table.h"

using GlobalUtil::StartsWithNoCase;
using namespace FormItemUtil;

// Returns false only when the script handler answers 0 or CheckRequiredValue refuses the value. An
// item with a handler under key 3 is judged by the script alone; CheckRequiredValue is asked only
// when there is no such handler, and a form without an entry layer passes.
bool formItem::ValidateValue(const kParentResources* resources, std::wstring& message)
{
    message.clear();
    auto handler = ScriptEvents().find(3);
    if (handler != ScriptEvents().end()) {
        // A handler that cannot run, for want of resources, a document or a ready script, lets the
        // value pass, so such a state does not block the user. The required check is not used as a
        // substitute.
        if (!resources || !resources->document || !resources->document->EnsureScriptReady())
            return true;
        kFormDocument* doc = FormDocumentOf(resources);
        // Without a form document the answer is -1, which counts as a pass because only 0 means
        // refused.
        const int answer = doc ? doc->ValidateItem(*this, resources, handler->second, message) : -1;
        return answer != 0;
    }
    kLayer* layer = EntryLayer(FormOf(resources));
    return layer ? CheckRequiredValue(layer, message) : true;
}

// Accepts any value and does not use the layer. With this version ValidateValue passes whenever
// there is no handler, and of the rule bits in ValidationBackgroundColor only 0x10 can have an
// effect.
bool formItem::CheckRequiredValue(kLayer*, std::wstring& message)
{
    message.clear();
    return true;
}

std::wstring formItem::GetRequiredMessage() const
{
    // A tooltip set on the item doubles as its message; the general text with the item's label
    // filled in serves only items without one.
    const std::wstring tip = GetProperty(ItemProp::ToolTip);
    if (!tip.empty())
        return tip;
    return GlobalUtil::FormatPlaceholders(FormText::Required(), {GetDisplayLabel()});
}

namespace {

// True both when the style yields no fill colour at all and when it yields one that stands for no
// colour.
bool ValidateHasNoFill(const kShape& s)
{
    viColor c;
    return !s.GetStyle().GetFillColor(c) || c.IsNone();
}

} // namespace

// Returns the colour to paint behind the item, or -1 when nothing is to be painted. The validation
// rule can pick a colour only while a form is being filled in; otherwise an item without a fill of
// its own gets one of two standing colours, chosen by the rule's size.
int32_t formItem::ValidationBackgroundColor(SDC& dc)
{
    // Read-only and linked items take no input here, so they get no colour whatever their rule
    // says.
    if (HasItemFlag(ItemFlag::ReadOnly) || !GetProperty(ItemProp::LinkItem).empty())
        return -1;
    const int32_t rule = GetPropertyInt(ItemProp::ValidationRule);
    // 0x70 covers the three bits tested below, 0x10, 0x20 and 0x40. A rule with none of them skips
    // the value check and goes straight to the fill test.
    if ((rule & 0x70) && dc.m_formEntry && dc.m_workbook) {
        if (kLayer* layer = EntryLayer(dc.m_workbook->FindSceneById(dc.m_sceneId))) {
            std::wstring message;
            int32_t colour = -1;
            bool chosen = false;
            // An accepted value is coloured only if its text is blank and 0x10 is set. For a
            // refused value 0x40 is tested before 0x20, so a rule of 0x60 gives BgRequiredForSave
            // and not BgIfInvalidError.
            if (CheckRequiredValue(layer, message)) {
                if (GetDisplayText(layer).empty() && (rule & 0x10)) {
                    colour = FormGlobals().GetFormColor(kFormColor::BgIfInvalidWarning);
                    chosen = true;
                }
            } else if (rule & 0x40) {
                colour = FormGlobals().GetFormColor(kFormColor::BgRequiredForSave);
                chosen = true;
            } else if (rule & 0x20) {
                colour = FormGlobals().GetFormColor(kFormColor::BgIfInvalidError);
                chosen = true;
            }
            // The flag, not the colour's value, tells whether a branch was taken. When none was,
            // as for a filled-in value that is accepted, control goes on to the standing colours
            // below.
            if (chosen)
                return colour;
        }
    }
    // A fill chosen for the item itself stays visible; the standing colours are for items without
    // one.
    if (!ValidateHasNoFill(*this))
        return -1;
    // The limit is the value of bit 0x20: a rule of 0x10 (16) still gives BgRequiredNo, while 0x20
    // (32) and above give BgRequiredYes.
    return FormGlobals().GetFormColor(rule < 32 ? kFormColor::BgRequiredNo : kFormColor::BgRequiredYes);
}

void formItem::PaintValidationBackground(SDC& dc)
{
    // Any negative colour means that nothing is painted, which covers the -1 of
    // ValidationBackgroundColor. The figure is tested as well because it is cloned next.
    const int32_t colour = ValidationBackgroundColor(dc);
    if (colour < 0 || !GetFigure())
        return;
    // The colour goes onto a temporary shape around a clone of the figure, so painting leaves the
    // item's own style unchanged. The cast is unchecked and relies on the item's figure being a
    // closed one.
    kCfWrap fill(static_cast<closedFigure*>(GetFigure()->Clone()));
    fill.GetStyle().SetFillColorRGB(COLORREF(colour), 1, 0);
    fill.GetStyle().FlagBits |= 2;  // no outline
    fill.kCfWrap::Draw(dc);
}

// ---- ItemIssue records ------------------------------------------------------------------

void formItem::AddPropertyIssue(XmlCursor& xml, const std::wstring& severity, uint16_t property,
                                const std::wstring& value, const std::wstring& message) const
{
    // One ItemIssue element per finding. AddFlagIssue writes the same attributes in the same
    // order, so a reader can treat both kinds alike; a new attribute belongs in both.
    xml.AddElem(L"ItemIssue");
    xml.SetAttrib(L"Severity", severity);
    xml.SetAttrib(L"QualifiedName", GetName());
    xml.SetAttrib(L"ShortName", GetProperty(ItemProp::FormsetName));
    xml.SetAttrib(L"ItemType", GetTypeName());
    xml.SetAttrib(L"PropertyOrFlag", FormGlobals().GetPropertyDisplayName(property));
    xml.SetAttrib(L"Value", value);
    xml.SetAttrib(L"Indication", message);
}

void formItem::AddFlagIssue(XmlCursor& xml, const std::wstring& severity, uint32_t group, uint32_t mask,
                            const std::wstring& message) const
{
    // Stays blank when the table has no row with both this group and this mask; the issue is
    // written all the same.
    std::wstring caption;
    for (const ShapeFlagRow& row : ShapeFlagTable)
        if (row.group == group && row.mask == mask) {
            caption = FormGlobals().GetFlagCaption(row.captionId);
            break;
        }
    xml.AddElem(L"ItemIssue");
    xml.SetAttrib(L"Severity", severity);
    xml.SetAttrib(L"QualifiedName", GetName());
    xml.SetAttrib(L"ShortName", GetProperty(ItemProp::FormsetName));
    xml.SetAttrib(L"ItemType", GetTypeName());
    xml.SetAttrib(L"PropertyOrFlag", caption);
    // The flag's present state is read from the item, so the caller passes only group and mask.
    xml.SetAttrib(L"Value", Qry_Flag(group, mask) ? L"True" : L"False");
    xml.SetAttrib(L"Indication", message);
}

// ---- formset property check ------------------------------------------------------------

void formItem::ValidateProperties(kBroadcastResources& record)
{
    // The findings have nowhere else to go, so without an issue list the whole check is skipped.
    if (!record.issues)
        return;
    XmlCursor& xml = *record.issues;
    // Stands in when the broadcast brings no parent resources. The reference below may bind to
    // this local, so it has to live as long as that reference is used.
    const kParentResources own(record.document, record.workbook, record.drawing, record.toolContext, nullptr);
    const kParentResources& res = record.parentResources ? *record.parentResources : own;
    // An item with a Row Key is held to stricter character rules in steps 1 and 5.
    const bool inRow = !GetProperty(ItemProp::RowKey).empty();
    const std::wstring name = GetName();

    // 1. name
    const std::wstring shortName = GetProperty(ItemProp::FormsetName);
    // Square brackets are refused only for items in a row: "Qty[1]" passes for an item outside
    // rows and is an error for one inside.
    if (shortName.find_first_of(inRow ? L"()'\\/*:#\"[]" : L"()'\\/*:#\"") != std::wstring::npos)
        AddPropertyIssue(xml, L"Error", ItemProp::Name, shortName, L"Invalid character(s) in name property");

    // 2. formula
    if (const std::wstring formula = GetProperty(ItemProp::Formula); !formula.empty()) {
        // The first character can be read because the formula is known not to be blank. The two
        // prefixes count in any letter case, so "PROP(x)" goes on to be compiled, while "A+1" is
        // reported here and not compiled.
        if (formula[0] != L'=' && !StartsWithNoCase(formula, L"prop(") && !StartsWithNoCase(formula, L"flag(")) {
            AddPropertyIssue(xml, L"Error", ItemProp::Formula, formula,
                             L"A formula must start with \"=\" or \"prop\" or \"flag\"");
        } else {
            kFormulaWorkbookEnv env(res);
            std::wstring error, text = formula;
            // "[]" is the item's own row, as in CompileFormula.
            if (const std::wstring index = GetProperty(ItemProp::DynRowIndex); !index.empty())
                text = GlobalUtil::ReplaceAll(text, L"[]", L"[" + index + L"]");
            // With a row index of 2, "=Qty[]*2" is compiled as "=Qty[2]*2". The issue quotes the
            // formula as stored, since that is the text the form designer can find and change.
            if (!CompileFormulaText(text, env.Context(), this, error))
                AddPropertyIssue(xml, L"Error", ItemProp::Formula, formula, error);
        }
    }

    // 3. enablement rule
    if (const std::wstring rule = GetProperty(ItemProp::EnableRule); !rule.empty()) {
        XmlCursor found;
        // A rule name that the formset does not know gives a single issue; the terms can be
        // checked only once the rule's XML has been read.
        if (!FormGlobals().GetEditingRule(FormDocumentOf(&res), rule, found)) {
            AddPropertyIssue(xml, L"Error", ItemProp::EnableRule, rule, L"Enablement rule not found in formset");
        } else {
            for (const kFormRuleset& set : kFormRuleset::ReadRule(found))
                for (const kFormRule& r : set.rules) {
                    // Only the text after the last dot is cut off: "Total.Value" is looked up as
                    // "Total", "A.B.C" as "A.B", and a term without a dot as it stands. Each term
                    // that is not found adds an issue, so one rule can give several.
                    const size_t dot = r.dep.rfind(L'.');
                    const std::wstring part = dot == std::wstring::npos ? r.dep : r.dep.substr(0, dot);
                    if (!FindLinkedItem(part, res))
                        AddPropertyIssue(
                            xml, L"Error", ItemProp::EnableRule, rule,
                            GlobalUtil::FormatText(L"Enablement rule source item is not found. Rule term is %s", part));
                }
        }
    }

    // 4. links
    const std::wstring link = GetProperty(ItemProp::LinkItem);
    // Print fields are left out, as they do not name a form item. A direct link is followed to its
    // source item; a link through an intermediary is checked only as far as that intermediary.
    if (!link.empty() && !IsPrintField(link)) {
        const std::wstring inter = GetProperty(ItemProp::LinkIntermed);
        if (inter.empty()) {
            const std::wstring scene = GetProperty(ItemProp::LinkScene);
            // A link "Total" with the scene "Page2" is looked up as "Page2!Total"; without a scene
            // the bare name is used.
            const std::wstring ref = scene.empty() ? link : scene + L"!" + link;
            // A reference with a bracket gets a second chance through its first row, so a link
            // into a repeating row is not reported merely because the exact name is not found.
            const bool resolves = FindLinkedItem(ref, res) ||
                                  (ref.find(L'[') != std::wstring::npos && ResolveFirstRowReferenceText(ref, res));
            if (!resolves) {
                AddPropertyIssue(xml, L"Error", ItemProp::LinkItem, ref, L"Link source item is not found");
            } else if (m_dependents.empty()) {
                // The two hiding flags are looked at only for an item without dependents, and at
                // most one of them is reported, the form editor's first.
                if (FlagWord & ItemShapeFlag::HideInFrmEditor)
                    AddPropertyIssue(xml, L"Error", ItemProp::LinkItem, ref,
                                     L"A linked item cannot be hidden in the form editor.");
                else if (FlagWord & ItemShapeFlag::SuppressPrint)
                    AddPropertyIssue(xml, L"Error", ItemProp::LinkItem, ref,
                                     L"A linked item cannot be hidden in the print/pdf output.");
            } else {
                std::wstring message =
                    L"A linked item cannot be reliably used as a source item for a formula or enablement rule."
                    L"\r\nDependent form items:";
                // Dependents whose item cannot be found are left out of the list, but the issue is
                // still written, even with no names under its heading.
                for (const kDep& d : m_dependents) {
                    kDrawing* form = kFormulaWorkbookEnv::FindForm(res, int32_t(d.sceneId));
                    kLayer* layer = EntryLayer(form);
                    kShape* item = layer ? layer->FindShape(int32_t(d.itemId)) : nullptr;
                    if (item)
                        message += L"\r\n\t" + item->GetProperty(ItemProp::FormsetName) + L" in form " +
                                   form->GetProperty(ItemProp::NameInFormset);
                }
                AddPropertyIssue(xml, L"Error", ItemProp::LinkItem, ref, message);
            }
        } else {
            kDrawing* form = FormOf(&res);
            if (!form || !FindLinkIntermediary(*form))
                AddPropertyIssue(xml, L"Error", ItemProp::LinkItem, inter, L"Link intermediary item is not found");
        }
    }

    // 5. XML path
    const std::wstring path = GetProperty(ItemProp::XmlPath);
    kDrawing* form = FormOf(&res);
    // Built like the key under which StoreToXmlOutput files its errors: form display name, "::",
    // item name. If either side changes its form, recorded errors are no longer found here.
    const std::wstring key = (form ? form->GetDisplayName() : std::wstring()) + L"::" + name;
    auto* errors = record.secondMap;
    // An error recorded during output takes the place of the character check, so the path gets one
    // issue at most from this branch.
    if (errors && errors->count(key)) {
        AddPropertyIssue(xml, L"Error", ItemProp::XmlPath, path, errors->at(key));
    } else {
        // For an item in a row the property at the formset offset is checked instead of the plain
        // one. Brackets and "*" are refused there, so an instance selector such as "Line[2]"
        // passes only outside rows.
        const std::wstring checked =
            inRow ? GetProperty(uint16_t(ItemProp::XmlPath + ItemProp::FormsetOffset)) : path;
        if (checked.find_first_of(inRow ? L"()':\\\"[]*" : L"()':\\\"") != std::wstring::npos)
            AddPropertyIssue(xml, L"Error", ItemProp::XmlPath, checked, L"Invalid character(s) in XML path property");
    }
    // Independent of the check above: a path that already has an error can get this warning too.
    if (HasItemFlag(ItemFlag::SuppressXmlVal) && !path.empty())
        AddFlagIssue(xml, L"Warning", ItemFlag::kGroup, ItemFlag::SuppressXmlVal,
                     L"Suppress XML Output flag is True but the XML Path property is not empty");

    // 6. overflow form
    if (const std::wstring overflow = GetProperty(ItemProp::OverflowFrmNam); !overflow.empty()) {
        // The overflow form is cloned only to be searched and is freed at the end of this block.
        // Overflow works by equal names, so the clone must hold an item named like this one.
        std::unique_ptr<kDrawing> copy = FormGlobals().CloneFormsetMasterForm(FormDocumentOf(&res), overflow);
        if (!copy) {
            AddPropertyIssue(xml, L"Error", ItemProp::OverflowFrmNam, overflow, L"Overflow form not found in formset");
        } else {
            kLayer* layer = EntryLayer(copy.get());
            if (!layer || !layer->FindFormItemByName(name, false))
                AddPropertyIssue(xml, L"Error", ItemProp::OverflowFrmNam, overflow,
                                 L"Overflow item (" + name + L") not found in overflow form");
        }
    }

    // 7. remember me
    const std::wstring group = GetProperty(ItemProp::RememberGroup);
    if (HasItemFlag(ItemFlag::RememberMe) || !group.empty()) {
        // Both stay false when the form has no entry layer, so the warnings below then apply.
        bool rememberButton = false, listButton = false;
        if (kLayer* layer = EntryLayer(form))
            for (kShape* s : layer->GetShapes().Shapes()) {
                if (!IsKindOfNamed(*s, "fiBtn"))
                    continue;
                // Action 4 counts as the Remember Me button and action 8 as a Remember List
                // button. The latter must also carry the same group name, so a list button of
                // another group does not satisfy this item.
                const int32_t action = FormulaReadInt(s->GetProperty(ItemProp::BtnAction));
                rememberButton |= action == 4;
                listButton |= action == 8 && s->GetProperty(ItemProp::RememberGroup) == group;
            }
        // The flag and the group are judged separately; an item with both and a form with neither
        // button gets two warnings.
        if (HasItemFlag(ItemFlag::RememberMe) && !rememberButton)
            AddFlagIssue(xml, L"Warning", ItemFlag::kGroup, ItemFlag::RememberMe,
                         L"Remember Me flag is True but form has no Remember Me button");
        if (!group.empty() && !listButton)
            AddPropertyIssue(xml, L"Warning", ItemProp::RememberGroup, group,
                             L"Form has no Remember List button with the specified Remember Group Name");
    }

    // 8. GUID
    const std::wstring guid = GetProperty(ItemProp::FormItemGUID);
    // A blank GUID is told apart from a malformed one, so an item gets one of the two messages and
    // not both.
    if (guid.empty())
        AddPropertyIssue(xml, L"Error", ItemProp::FormItemGUID, guid, L"Form Item's GUID is empty");
    else if (!GlobalUtil::IsGuidString(guid))
        AddPropertyIssue(xml, L"Error", ItemProp::FormItemGUID, guid, L"Form Item's GUID is invalid");
}
