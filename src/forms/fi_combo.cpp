// Combo fields: code and text values, display and data texts, live and committed
// choices, cascading and dynamic tables, classification targets, sample and
// remembered values.
#include "forms/fi_combo.h"

#include "core/edit_table.h"
#include "core/rand_util.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fe_item.h"
#include "forms/fi_text.h"
#include "forms/form_env.h"
#include "forms/form_services.h"
#include "platform/archive/archive.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_property_table.h"
#include "shapes/text_style.h"

// Keeps a combo's choice as a code and a text, and derives from that pair what is drawn, exported
// and checked. New choices come from commands, formulas, XML, samples or the profile; the pair is
// stored first, because the shown text is built from it. Typing arrives as live commands that
// preview a value while m_savedCode and m_savedText hold the committed pair, and a FINAL command
// then records one undoable step. The table of choices is named directly, picked by another combo
// through EditTableXref, or marked with a leading * as dynamic, in which case the code points to a
// form item. Recalculating dependents also passes the choice on to a classification row.
IMPLEMENT_SERIAL(fiCombo, formItem, 1)

using GlobalUtil::EqualsNoCase;
using namespace FormItemUtil;

namespace {

// An empty name means no table and is not looked up. The callers handle null, and each decides
// whether that keeps or empties the value.
const kEditTable* TableOf(const std::wstring& name, const kParentResources* resources)
{
    return name.empty() ? nullptr : FormGlobals().GetEditTableByName(resources, name);
}

// An unknown code gives an empty text, so a caller cannot tell it from a row whose text is empty.
std::wstring TextOfCode(const kEditTable& table, const std::wstring& code)
{
    const int row = table.FindCode(code);
    if (row < 0)
        return {};
    std::wstring c, t;
    table.GetEntry(row, c, t);
    return t;
}

std::wstring ExtraOfCode(const kEditTable& table, const std::wstring& code)
{
    const int row = table.FindCode(code);
    // The extras may be fewer than the rows, so the row is checked against their count as well.
    return row >= 0 && size_t(row) < table.GetExtras().size() ? table.GetExtras()[size_t(row)] : std::wstring();
}

// Reads a six-digit id at the given place, so "000012000345" read from 6 gives 345. Zero stands
// for no id: a short code or any character other than a digit ends there.
int32_t Digits(const std::wstring& code, size_t from)
{
    // Tested before substr, which throws when the start lies beyond the end of the string.
    if (code.size() < from + 6)
        return 0;
    const std::wstring part = code.substr(from, 6);
    if (part.find_first_not_of(L"0123456789") != std::wstring::npos)
        return 0;
    return FormulaReadInt(part);
}

} // namespace

void fiCombo::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    formItem::XmlExchange(xml, context, storing);
    XmlExchangeKindCore(xml, L"fiComboCore", kSchema, storing);
}

void fiCombo::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The schema byte goes ahead of the base fields, the order in which loading reads them
        // back.
        SerializeByte(ar, kSchema);
        formItem::Serialize(ar);
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    if (schema == 0 || schema > kSchema)
        throw ArchiveException(ArchiveException::badSchema, "fiCombo schema");
    formItem::Serialize(ar);
    // Schema 2 kept the pair as two strings after the item. They are read after the base, so
    // properties loaded there cannot overwrite them, and no other schema may read here or the
    // archive position would be lost.
    if (schema == 2) {
        const std::wstring code = ar.ReadString();
        const std::wstring text = ar.ReadString();
        SetValue(code, text);
    }
}

// Changes the two properties and leaves the shown text alone; a caller that needs it current calls
// ShowDisplayText next, otherwise Draw catches up.
void fiCombo::SetValue(const std::wstring& code, const std::wstring& text)
{
    SetProperty(ItemProp::ComboValueCode, code);
    SetProperty(ItemProp::ComboValueText, text);
}

void fiCombo::ShowDisplayText(bool create)
{
    SetItemText(FormatDisplayText(), create);
}

std::wstring fiCombo::FormatDisplayText() const
{
    const std::wstring code = GetCode(), text = GetValueText();
    // 1 shows the code, 2 the text, 3 both; any other setting shows nothing, even when a value is
    // chosen.
    switch (GetPropertyInt(ItemProp::ComboOutVisual)) {
    case 1:
        return code;
    case 2:
        return text;
    case 3: {
        if (code.empty() && text.empty())
            return {};
        const std::wstring format = GetProperty(ItemProp::Format);
        // Without a placeholder the format is ignored and the two parts are joined by a space,
        // which stays when one part is empty: no code and the text "Red" give " Red".
        if (format.find(L"%1") == std::wstring::npos && format.find(L"%2") == std::wstring::npos)
            return code + L" " + text;
        // One pass: text put in for "%1" is not searched again for "%2".
        std::wstring out;
        // With the format "%2 (%1)", code "R" and text "Red", the result is "Red (R)". A percent
        // sign before any other character is copied as it is.
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] == L'%' && i + 1 < format.size() && (format[i + 1] == L'1' || format[i + 1] == L'2')) {
                out += format[i + 1] == L'1' ? code : text;
                ++i;
            } else {
                out += format[i];
            }
        }
        return out;
    }
    default:
        return {};
    }
}

std::wstring fiCombo::GetDisplayText(kLayer*) const
{
    return FormatDisplayText();
}

std::wstring fiCombo::GetDataText() const
{
    switch (GetPropertyInt(ItemProp::ComboOutData)) {
    case 1: {
        const std::wstring code = GetCode();
        // Text typed freely has no code, so it stands in as the data. A combo limited to its list
        // returns the empty code instead.
        if (code.empty() && !HasItemFlag(ItemFlag::LimitToList))
            return GetValueText();
        return code;
    }
    case 2:
        return GetValueText();
    default:
        return {};
    }
}

std::wstring fiCombo::GetValueByModifier(const std::wstring& modifier) const
{
    if (EqualsNoCase(modifier, L"code"))
        return GetCode();
    if (EqualsNoCase(modifier, L"text"))
        return GetValueText();
    // An unknown modifier reads as the data text, unlike ApplyKindModifier, which reports it as
    // not handled.
    return GetDataText();
}

std::wstring fiCombo::GetModifierText(const kParentResources* resources) const
{
    const std::wstring code = GetCode();
    const kEditTable* table = TableOf(GetProperty(ItemProp::EditTable), resources);
    return table && !code.empty() ? ExtraOfCode(*table, code) : std::wstring();
}

std::wstring fiCombo::RuleModifierValue(const kParentResources& resources) const
{
    return GetModifierText(&resources);
}

// Returns false and leaves out untouched for an unknown modifier, so the caller can go on to other
// kinds.
bool fiCombo::ApplyKindModifier(const std::wstring& modifier, std::wstring& out, const kParentResources* resources)
{
    if (EqualsNoCase(modifier, L"code"))
        out = GetCode();
    else if (EqualsNoCase(modifier, L"text"))
        out = GetValueText();
    else if (EqualsNoCase(modifier, L"modifier"))
        out = GetModifierText(resources);
    else
        return false;
    return true;
}

std::wstring fiCombo::GetProperty(uint16_t id) const
{
    std::wstring value = kShape::GetProperty(id);
    // A dynamic table name that starts with "*:" or "*<" is relative. The star is set aside while
    // the rest is resolved and then put back, since other methods recognise a dynamic table by it.
    if (id == ItemProp::EditTable && value.size() >= 2 && value[0] == L'*' && (value[1] == L':' || value[1] == L'<'))
        return L"*" + ResolveRelativeName(value.substr(1));
    return value;
}

// ---- commands ------------------------------------------------------------------------------

void fiCombo::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    if (e.command != L"SETTEXT") {
        formItem::Exec_Command(e, m);
        return;
    }
    if (e.argument != L"FINAL") {
        // The pair is saved on the first live command only. With A committed and then B and C
        // typed, the saved value stays A, which is what the undo step has to return to.
        if (!(StateBits & ItemMark::LiveEdit)) {
            StateBits |= ItemMark::LiveEdit;
            m_savedCode = GetCode();
            m_savedText = GetValueText();
        }
        SetValue(e.value1, e.value2);
        EnsureTextElement(m.GetOwner(), m.GetPath());
        ShowDisplayText(true);
        return;
    }
    const bool live = (StateBits & ItemMark::LiveEdit) != 0;
    // The last live command may have stored the final value already, so comparing values would
    // find no change. The live flag makes sure that such an edit is still recorded.
    if (e.value1 != GetCode() || e.value2 != GetValueText() || live) {
        if (e.number1 == 1 && e.GetToolContext())
            Invalidate(*e.GetToolContext());
        if (GetTextElement()) {
            if (live) {
                // Goes back to the committed pair before the snapshot is taken; otherwise undo
                // would return to the last previewed text.
                SetValue(m_savedCode, m_savedText);
                ShowDisplayText(false);
            }
            // Has to sit between the restore above and the new value below, as RecordMorph uses it
            // as the state before the change.
            auto snapshot = SaveStateToMemory();
            SetValue(e.value1, e.value2);
            ShowDisplayText(false);
            GetStyle().ClearFill();
            RecordMorph(m, std::move(snapshot), FormText::SetText());
            if (IsInDynamicRowOrRow())
                QueueRowRecalc(m, 1);
            if (const kParentResources* ctx = e.GetContext()) {
                RecalcDependents(*ctx);
                // With a dynamic table the new code may point to a different item, so this combo
                // has to be registered there as a dependent.
                if (!GetProperty(ItemProp::EditTable).empty() && GetProperty(ItemProp::EditTable)[0] == L'*')
                    RegisterDependencies(*ctx);
            }
        }
    }
    // Reached for an unchanged value too, so each FINAL ends the live edit and the next one saves
    // a fresh pair.
    StateBits &= ~ItemMark::LiveEdit;
    m_savedCode.clear();
    m_savedText.clear();
}

void fiCombo::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    if (e.command != 40156) {
        kCfWrap::Ntfy_event(e, m);
        return;
    }
    // This command replaces the combo with a text field: the new item takes over the shared
    // attributes, and the delete and the add are recorded in the same machine.
    auto* text = new fiText(static_cast<const kCfWrap&>(*this));
    text->CopyAttributesFrom(*this);
    text->Flags |= CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain;
    kShape* d = m.GetOwner();
    m.AddCommand(new kCmdDelete(d, m.GetPath(), LoadResString(40156)));
    // Drops the shape's own id and puts 0 in its place, so {layer, shape} becomes {layer, 0}. An
    // empty path has nothing to drop and gives {0}.
    std::vector<uint32_t> layerPath(m.GetPath().begin(), m.GetPath().end() - (m.GetPath().empty() ? 0 : 1));
    layerPath.push_back(0);
    m.AddCommand(new kCmdAddShape(d, layerPath, text, true, true, LoadResString(5559)));
}

void fiCombo::Draw(SDC& dc)
{
    // Recalculate can change the pair without refreshing the text, so drawing brings the text in
    // line first and touches it only when it differs.
    const std::wstring display = FormatDisplayText();
    if (GetText() != display)
        SetItemText(display, false);
    formItem::Draw(dc);
}

// Ends a live edit without restoring the saved pair, so the value shown at that moment stays.
// SetValueCode relies on this after it has stored its own value.
void fiCombo::ReleaseTransient()
{
    formItem::ReleaseTransient();
    m_savedCode.clear();
    m_savedText.clear();
    StateBits &= ~ItemMark::LiveEdit;
}

kShape* fiCombo::Clone() const
{
    auto* copy = new fiCombo(static_cast<const kCfWrap&>(*this));
    copy->CopyFrom(*this);
    // The copy starts outside any live edit. If it kept the flag, its first live command would not
    // save the copy's own pair.
    copy->StateBits &= ~ItemMark::LiveEdit;
    copy->m_savedCode.clear();
    copy->m_savedText.clear();
    return copy;
}

void fiCombo::SaveFormsetValues()
{
    formItem::SaveFormsetValues();
    // The table reference is kept beside the values the base saves, under its own id shifted by
    // FormsetOffset.
    SetProperty(uint16_t(ItemProp::EditTableXref + ItemProp::FormsetOffset), GetProperty(ItemProp::EditTableXref));
}

void fiCombo::QualifyForRow(formItem& row, const std::wstring& index)
{
    formItem::QualifyForRow(row, index);
    QualifyProperty(ItemProp::EditTableXref, row);
}

void fiCombo::GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const
{
    ids.insert(ids.end(), {ItemProp::Label, ItemProp::Format, ItemProp::PromptText, ItemProp::ToolTip,
                           ItemProp::ComboSuggestion});
}

void fiCombo::Qry_EditableProperties(const std::wstring&, std::vector<uint16_t>& ids,
                                     std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    ids.insert(ids.end(), {1121, 17, 1117, 18, 21, 1122, 1101, 1104, 1102, 1802, 1803, 63, 1103, 1801, 1107, 1401,
                           1113, 68, 69, 64, 65, 66, 59, 67, 1114, 1115, 1120, 1119, 1116});
    for (const wchar_t* n : {L"CaseNote", L"LimitToList", L"DynamicUnique", L"RememberMe", L"ReadOnly", L"ShellCheck",
                             L"TextConstrain", L"TextFitToRect", L"TextFitVertical", L"HideInFrmEditor",
                             L"SuppressPrint", L"SuppressXmlOut", L"SuppressXmlVal", L"RowCloneEmpty",
                             L"ExcludeRowEmpty", L"IgnoreItem"})
        if (const ShapeFlagRow* row = FindFlagByName(n))
            flags.emplace_back(row->group, row->mask);
}

// ---- values, checks, colours --------------------------------------------------------------

void fiCombo::ReadXmlValue(XmlCursor& xml, const kParentResources* resources)
{
    const kEditTable* table = TableOf(GetProperty(ItemProp::EditTable), resources);
    if (!table)
        return;
    const std::wstring value = xml.GetData();
    const int32_t data = GetPropertyInt(ItemProp::ComboOutData);
    // The value is looked up among codes or texts, whichever the data setting exports. With
    // another setting, no table or an unknown value, the present choice is left as it is.
    const int row = data == 1 ? table->FindCode(value) : data == 2 ? table->FindText(value) : -1;
    if (row < 0)
        return;
    std::wstring code, text;
    // Both halves are taken from the row found, so code and text agree even though the XML holds
    // just one of them.
    table->GetEntry(row, code, text);
    SetValue(code, text);
    ShowDisplayText(false);
}

std::unique_ptr<feItem> fiCombo::CreateEntryEditor(kDrawing&, uint32_t layerId)
{
    // Values outside 0 to 4 fall back to 0: a stored 7 becomes 0, while 4 is kept.
    auto setting = [&](uint16_t id) {
        const int32_t v = GetPropertyInt(id);
        return v < 0 || v > 4 ? 0 : v;
    };
    return std::make_unique<feCombo>(GetBounds(), GetName(), layerId, uint32_t(GetId()),
                                     GetProperty(ItemProp::EditTable), setting(ItemProp::ComboEditShow),
                                     setting(ItemProp::ComboComplete), setting(ItemProp::ComboOutVisual),
                                     HasItemFlag(ItemFlag::LimitToList), GetPropertyInt(ItemProp::MaxChars));
}

bool fiCombo::CheckRequiredValue(kLayer*, std::wstring& message)
{
    message.clear();
    if (HasItemFlag(ItemFlag::ReadOnly))
        return true;
    // A text without a code is not an entry of the list, so a limited combo fails here whatever
    // its validation rule says.
    if (HasItemFlag(ItemFlag::LimitToList) && GetCode().empty() && !GetValueText().empty()) {
        message = GetRequiredMessage();
        return false;
    }
    // Blanks alone count as empty, and an empty value fails from rule 32 upward.
    if (GlobalUtil::Trim(GetDataText(), L" \t\r\n").empty() && GetPropertyInt(ItemProp::ValidationRule) >= 32) {
        message = GetRequiredMessage();
        return false;
    }
    return true;
}

// The item's own tooltip replaces the built-in messages. Without one, a limited combo lacking a
// code gets the message about selecting, which has to be tested before the general one for an
// empty value.
std::wstring fiCombo::GetRequiredMessage() const
{
    const std::wstring tip = GetProperty(ItemProp::ToolTip);
    if (!tip.empty())
        return tip;
    if (HasItemFlag(ItemFlag::LimitToList) && GetCode().empty())
        return GlobalUtil::FormatPlaceholders(FormText::MustSelect(), {GetDisplayLabel()});
    if (GlobalUtil::Trim(GetDataText(), L" \t\r\n").empty())
        return GlobalUtil::FormatPlaceholders(FormText::Required(), {GetDisplayLabel()});
    return {};
}

std::wstring fiCombo::GetToolTip() const
{
    const std::wstring suggestion = GetProperty(ItemProp::ComboSuggestion);
    // The part after the bar is the tip: "Colour|Pick a colour" gives "Pick a colour". Without a
    // bar the ordinary tooltip is used.
    const size_t bar = suggestion.find(L'|');
    return bar == std::wstring::npos ? GetProperty(ItemProp::ToolTip) : suggestion.substr(bar + 1);
}

void fiCombo::ClearValue()
{
    formItem::ClearValue();
    // The pair has to go as well, or the next Draw would build the old text again from it.
    SetValue(L"", L"");
}

// A result of -1 means that the check supplies no colour, as for a read-only or linked combo.
int32_t fiCombo::ValidationBackgroundColor(SDC& dc)
{
    if (HasItemFlag(ItemFlag::ReadOnly) || !GetProperty(ItemProp::LinkItem).empty())
        return -1;
    kFormGlobals& g = FormGlobals();
    if (HasItemFlag(ItemFlag::LimitToList) && GetCode().empty() && !GetValueText().empty())
        return g.GetFormColor(kFormColor::BgValidationErr);
    const int32_t rule = GetPropertyInt(ItemProp::ValidationRule);
    // The three bits 0x10, 0x20 and 0x40 choose the colour, and they count only during form entry
    // with a workbook at hand.
    if ((rule & 0x70) && dc.m_formEntry && dc.m_workbook) {
        if (kLayer* layer = EntryLayer(dc.m_workbook->FindSceneById(dc.m_sceneId))) {
            std::wstring message;
            if (CheckRequiredValue(layer, message)) {
                // Rule 16 lies below 32, so an empty value passes the check above; the warning
                // colour is given here all the same.
                if (FormatDisplayText().empty() && (rule & 0x10))
                    return g.GetFormColor(kFormColor::BgIfInvalidWarning);
            } else if (rule & 0x40) {
                // The strongest bit wins: a failing value under rule 96, which is 0x40 and 0x20
                // together, gets the colour for saving.
                return g.GetFormColor(kFormColor::BgRequiredForSave);
            } else if (rule & 0x20) {
                return g.GetFormColor(kFormColor::BgIfInvalidError);
            } else if (rule & 0x10) {
                return g.GetFormColor(kFormColor::BgIfInvalidWarning);
            }
        }
    }
    viColor fill;
    // A fill set on the item itself goes before the general colours for required and optional
    // fields.
    if (GetStyle().GetFillColor(fill) && !fill.IsNone())
        return -1;
    return g.GetFormColor(rule < 32 ? kFormColor::BgRequiredNo : kFormColor::BgRequiredYes);
}

// ---- recalculation and dependents -----------------------------------------------------------

formItem* fiCombo::DynamicCodeItem(const kParentResources& resources) const
{
    const std::wstring code = GetCode();
    // The code of a dynamic choice begins with two ids of six digits: "000012000345" means item
    // 345 on form 12. When both are zero it points to nothing.
    const int32_t formId = Digits(code, 0), itemId = Digits(code, 6);
    if (formId == 0 && itemId == 0)
        return nullptr;
    kLayer* layer = EntryLayer(kFormulaWorkbookEnv::FindForm(resources, formId));
    return layer ? dynamic_cast<formItem*>(layer->FindShape(itemId)) : nullptr;
}

void fiCombo::Recalculate(const kParentResources& resources)
{
    const std::wstring table = GetProperty(ItemProp::EditTable);
    if (!table.empty() && table[0] == L'*') {
        if (formItem* item = DynamicCodeItem(resources)) {
            const std::wstring text = item->GetText();
            // The item's text may have changed since it was chosen, so the stored text follows it
            // while the code stays.
            if (text != GetValueText()) {
                SetProperty(ItemProp::ComboValueText, text);
                // The saved text is updated too, so the end of a live edit does not bring the
                // outdated one back.
                m_savedText = text;
                SetItemText(text, false);
                InvalidateIn(&resources);
            }
        }
    } else if (const std::wstring xref = GetProperty(ItemProp::EditTableXref); !xref.empty()) {
        // The source's data value is looked up as a code in the table the reference names, and the
        // text found is the name of the new table. If any part is missing, next stays empty and
        // the combo loses its table.
        std::wstring next, tableName, formName, itemName;
        fiCombo* source = FindXrefSource(xref, resources);
        if (source && !source->GetDataText().empty() && ParseXrefSpec(xref, tableName, formName, itemName))
            if (const kEditTable* t = TableOf(tableName, &resources))
                next = TextOfCode(*t, source->GetDataText());
        // Acts on a real change only, so an ordinary recalculation keeps the choice. When the
        // table does change, the old code belongs to the former table and is cleared.
        if (next != table) {
            SetProperty(ItemProp::EditTable, next);
            ClearValue();
            RecalcDependents(resources);
            InvalidateIn(&resources);
        }
    }
    if (!m_formula || m_formula->GetTarget().empty())
        return;
    const std::wstring target(m_formula->GetTarget());
    const std::wstring value = GetItemFormulaValue(resources, L"");
    if (!EqualsNoCase(target, L"prop(ComboValueCode)")) {
        SetFormulaTarget(resources, value, target);
        return;
    }
    const kEditTable* t = TableOf(GetProperty(ItemProp::EditTable), &resources);
    // An unchanged code stops here, so the dependents are not recalculated again for nothing.
    if (value == GetCode() || !t)
        return;
    SetValue(value, TextOfCode(*t, value));
    // A value set by the formula ends any live edit; otherwise the next FINAL would first return
    // to a pair older than the formula's.
    m_savedCode.clear();
    m_savedText.clear();
    StateBits &= ~ItemMark::LiveEdit;
    InvalidateIn(&resources);
    RecalcDependents(resources);
}

void fiCombo::RegisterDependencies(const kParentResources& resources)
{
    kDrawing* form = FormOf(&resources);
    // Identifies this combo by form and item id, with form 0 when the resources give no form. The
    // item it reads from keeps this pair and can reach the combo when it changes.
    const kDep me{uint32_t(form ? form->GetId() : 0), uint32_t(GetId())};
    const std::wstring table = GetProperty(ItemProp::EditTable);
    if (!table.empty() && table[0] == L'*') {
        if (formItem* item = DynamicCodeItem(resources))
            item->AddDependent(me);
    } else if (const std::wstring xref = GetProperty(ItemProp::EditTableXref); !xref.empty()) {
        if (fiCombo* source = FindXrefSource(xref, resources))
            source->AddDependent(me);
    }
    formItem::RegisterDependencies(resources);
}

void fiCombo::RecalcDependents(const kParentResources& resources)
{
    formItem::RecalcDependents(resources);
    // Comes after the ordinary dependents, so a classified row sees them already recalculated.
    if (const std::wstring tag = GetProperty(ItemProp::ClassTargetRow); !tag.empty())
        ApplyClassificationTarget(tag, resources);
}

void fiCombo::ApplyClassificationTarget(const std::wstring& tag, const kParentResources& resources)
{
    kLayer* layer = EntryLayer(FormOf(&resources));
    kShape* row = layer ? FindEnclosingRowByTag(*layer, tag) : nullptr;
    if (row) {
        if (auto* rowItem = dynamic_cast<formItem*>(row))
            rowItem->ClassifyRow(resources, GetProperty(ItemProp::EditTable), GetCode(), GetValueText());
        viColor fill;
        if (ksText* t = GetTextElement(); t && row->GetStyle().GetFillColor(fill)) {
            const int32_t c = fill.GetColor();
            // The text takes the row's fill colour; where the row has no fill or a white one, it
            // becomes 0, which is black.
            t->SetTextColor(viColor(fill.IsNone() || c == 0xFFFFFF ? 0 : c));
        }
        return;
    }
    kFormDocument* doc = FormDocumentOf(&resources);
    kWrkBk* main = doc ? doc->GetMainWorkbook() : nullptr;
    kWrkBk* own = WorkbookOf(&resources);
    // The choice is sent to the main workbook only when no row was found here and this is a
    // different workbook; the main workbook does not broadcast to itself.
    if (!main || !own || main == own)
        return;
    kBroadcastResources record;
    record.firstText = GetProperty(ItemProp::EditTable);
    record.secondText = GetCode();
    record.thirdText = GetValueText();
    record.document = resources.document;
    // The sending workbook is named by its Guid, and the record carries table, code and text so
    // that the receiver need not find this combo.
    main->Ntfy_Broadcast(std::wstring(BroadcastCode::AttachClassChange), own->GetProperty(ItemProp::Guid), record);
}

void fiCombo::SetValueCode(const std::wstring& code, const kParentResources& resources)
{
    // The same code is skipped only if a text element exists.
    if (GetTextElement() && code == GetCode())
        return;
    const kEditTable* table = TableOf(GetProperty(ItemProp::EditTable), &resources);
    if (!table)
        return;
    // A code the table does not know is stored with an empty text.
    SetValue(code, TextOfCode(*table, code));
    ReleaseTransient();
    ShowDisplayText(false);
    InvalidateIn(&resources);
    if (resources.document)
        resources.document->MarkModified();
    // Calls the row classification directly; the other dependents are not recalculated on this
    // path.
    if (const std::wstring tag = GetProperty(ItemProp::ClassTargetRow); !tag.empty())
        ApplyClassificationTarget(tag, resources);
}

// Splits "#Cities#Page1!Country" into table Cities, form Page1 and item Country. In
// "#Cities#Country" the form stays empty, which FindXrefSource takes as the combo's own form.
bool fiCombo::ParseXrefSpec(const std::wstring& spec, std::wstring& table, std::wstring& form, std::wstring& item)
{
    table.clear();
    form.clear();
    item.clear();
    if (spec.empty() || spec[0] != L'#')
        return false;
    const size_t second = spec.find(L'#', 1);
    // The second mark must leave at least one character for the table name, so "##Country" is
    // refused.
    if (second == std::wstring::npos || second < 2)
        return false;
    table = spec.substr(1, second - 1);
    const std::wstring rest = spec.substr(second + 1);
    if (const size_t bang = rest.find(L'!'); bang != std::wstring::npos) {
        form = rest.substr(0, bang);
        item = rest.substr(bang + 1);
    } else {
        item = rest;
    }
    return !table.empty() && !item.empty();
}

fiCombo* fiCombo::FindXrefSource(const std::wstring& spec, const kParentResources& resources) const
{
    std::wstring table, formName, itemName;
    if (!ParseXrefSpec(spec, table, formName, itemName))
        return nullptr;
    kDrawing* own = FormOf(&resources);
    kDrawing* form = own;
    if (!formName.empty()) {
        kWrkBk* wb = WorkbookOf(&resources);
        // The search gets the id of the combo's own form as its reference point, so without an own
        // form a named one is not looked up.
        form = wb && own ? wb->FindSceneNear(formName, own->GetId()) : nullptr;
    }
    kLayer* layer = EntryLayer(form);
    if (!layer)
        return nullptr;
    // The first form item with the name decides, upper and lower case being equal. If it is not a
    // combo the result is null, and the search does not go on to a later one.
    for (kShape* s : layer->GetShapes().Shapes())
        if (dynamic_cast<formItem*>(s) && EqualsNoCase(s->GetProperty(ItemProp::Name), itemName))
            return dynamic_cast<fiCombo*>(s);
    return nullptr;
}

// ---- broadcasts, samples, remembered values --------------------------------------------------

void fiCombo::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    const std::wstring table = GetProperty(ItemProp::EditTable);
    if (code == BroadcastCode::GuidsNowReplace && record.guidMap && !table.empty() && table[0] == L'*') {
        auto replace = [&](const std::wstring& value) {
            // Such a code has its twelve digits, an underscore at place 12 and the guid from 13
            // on. Only the guid is exchanged; a code of another shape or a guid missing from the
            // map stays as it is.
            if (value.size() > 13 && value[12] == L'_')
                if (auto it = record.guidMap->find(value.substr(13)); it != record.guidMap->end())
                    return value.substr(0, 13) + it->second;
            return value;
        };
        SetProperty(ItemProp::ComboValueCode, replace(GetCode()));
        // The saved code gets the same exchange, so ending a live edit cannot bring back an old
        // guid.
        if (!m_savedCode.empty())
            m_savedCode = replace(m_savedCode);
    }
    formItem::Ntfy_Broadcast(code, argument, record);
    // Runs after the base has handled the broadcast, so a form that starts with a chosen code
    // classifies its row without a user's action.
    if (code == BroadcastCode::PrepareFirstUse && record.parentResources)
        if (const std::wstring tag = GetProperty(ItemProp::ClassTargetRow); !tag.empty() && !GetCode().empty())
            ApplyClassificationTarget(tag, *record.parentResources);
}

void fiCombo::FillSampleValue(const std::wstring&, const kParentResources* resources)
{
    // A code already chosen is kept; samples fill empty combos only.
    if (!GetCode().empty())
        return;
    const kEditTable* table = TableOf(GetProperty(ItemProp::EditTable), resources);
    if (!table || table->GetCount() == 0)
        return;
    std::wstring code, text;
    // The remainder gives a row from 0 to count - 1. The test for an empty table has to come
    // first, as a remainder by zero is undefined.
    table->GetEntry(CrtRandom::Rand() % table->GetCount(), code, text);
    SetValue(code, text);
    ShowDisplayText(false);
    if (resources)
        RecalcDependents(*resources);
}

void fiCombo::RememberValue(int kind, const std::wstring& section, const std::wstring& key,
                            const kParentResources* context)
{
    kFormGlobals& g = FormGlobals();
    const std::wstring codeKey = key + L"_code", textKey = key + L"_text";
    // Kind 0 stores the pair in the profile, 1 brings it back and 2 forgets it.
    if (kind == 0) {
        g.WriteProfileString(section, codeKey, GetCode());
        g.WriteProfileString(section, textKey, GetValueText());
    } else if (kind == 1) {
        // A missing entry reads as empty, so bringing back a value that was not stored clears the
        // present choice.
        const std::wstring code = g.GetProfileString(section, codeKey, L"");
        const std::wstring text = g.GetProfileString(section, textKey, L"");
        if (code != GetCode() || text != GetValueText()) {
            SetValue(code, text);
            ShowDisplayText(false);
            if (context)
                RecalcDependents(*context);
        }
    } else if (kind == 2) {
        // Empties the combo only while it still shows the remembered text, so a different choice
        // survives. The comparison must come before the entries are blanked below.
        if (g.GetProfileString(section, textKey, L"") == GetValueText()) {
            SetValue(L"", L"");
            ShowDisplayText(false);
        }
        g.WriteProfileString(section, codeKey, L"");
        g.WriteProfileString(section, textKey, L"");
    }
}
