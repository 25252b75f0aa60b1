// Broadcasts as form items answer them: GUIDs, remembered values, the case name
// field, recalculation, case notes and briefing entries, localisation of system
// forms, the formset property check and case creation from XML.
#include "core/resource_path.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_rich_text.h"
#include "forms/form_helper.h"
#include "forms/form_item.h"
#include "forms/form_services.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"

using GlobalUtil::EqualsNoCase;

namespace {

// Answers the named broadcasts that reach a form item. Ntfy_Broadcast compares the code in two
// steps: the first chain handles GUIDs, the ignore flag and remembered values and then falls
// through, so a code such as PrepareFirstUse is met again in the second part. There some codes
// return at once, while the rest end in the base class handler. Case notes and briefing entries
// are appended as Item elements to the XML cursor in record.issues, which the caller must have
// supplied.
bool IsKind(const kShape& s, const char* name)
{
    return IsKindOfNamed(s, name);
}

void InvalidateInRecordWindow(formItem& item, kBroadcastResources& record)
{
    // Drawings are compared only when both are known. A context without a drawing, or a record
    // without one, still leads to a repaint.
    kToolContext* ctx = record.toolContext;
    if (!ctx || (ctx->drawing && record.drawing && ctx->drawing != record.drawing))
        return;
    item.Invalidate(*ctx);
}

} // namespace

void formItem::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    const kParentResources* res = record.parentResources.get();

    if (code == BroadcastCode::AssignGuids) {
        // With an empty argument an existing GUID is kept and only a missing one is filled in. Any
        // other argument forces a new GUID.
        if (GetProperty(ItemProp::FormItemGUID).empty() || !argument.empty())
            SetProperty(ItemProp::FormItemGUID, GlobalUtil::ToUpper(GlobalUtil::NewGuidString()));
    } else if (code == BroadcastCode::CcIgnore) {
        if (IsKind(*this, "fiEvidLink") || IsKind(*this, "fiBtn") || IsKind(*this, "fiHighlightRgn") ||
            IsKind(*this, "fiDrView") || (FlagWord & ItemShapeFlag::HideInFrmEditor))
            FlagWord |= ItemShapeFlag::IgnoreItem;
    } else if (code == BroadcastCode::RememberSave || code == BroadcastCode::PrepareFirstUse ||
               code == BroadcastCode::ForgetMe) {
        const std::wstring name = GetName();
        // The argument becomes part of the storage key and the item name picks the entry, so both
        // must be present. This branch does not return: PrepareFirstUse goes on to the
        // recalculation below, which therefore runs after the remembered value was handled.
        if (HasItemFlag(ItemFlag::RememberMe) && !argument.empty() && !name.empty()) {
            const int kind = code == BroadcastCode::RememberSave ? 0 : code == BroadcastCode::PrepareFirstUse ? 1 : 2;
            RememberValue(kind, L"RememberMe_" + argument, name, res);
            if (kind == 1)
                InvalidateInRecordWindow(*this, record);
        }
    }

    if (code == BroadcastCode::DocNameChange) {
        // Only an item linked to PrintDossekName shows the title taken from the path in the
        // argument. If the path is not accepted the text stays, but the item is still repainted.
        if (EqualsNoCase(GetProperty(ItemProp::LinkItem), L"PrintDossekName")) {
            kResourcePath location;
            if (location.SetPath(argument))
                SetItemText(location.GetTitle(), false);
            InvalidateInRecordWindow(*this, record);
        }
        return;
    }
    if (code == BroadcastCode::Recalc || code == BroadcastCode::PrepareFirstUse) {
        // Items without a link, an enable rule or a formula have nothing to compute. The enable
        // rule is applied after the recalculation, and the base class does not see these two codes
        // in either case.
        if (res && (!GetProperty(ItemProp::LinkItem).empty() || !GetProperty(ItemProp::EnableRule).empty() ||
                    m_formula)) {
            Recalculate(*res);
            ApplyEnableRule(*res);
        }
        return;
    }
    if (code == BroadcastCode::FormRowPostLoad) {
        if (res)
            FireScriptEvent(7, *res);
        return;
    }
    // When there is no cursor or the item is not a case note, the code falls through to the base
    // class instead of returning.
    if (code == BroadcastCode::CaseNotesGet && record.issues && HasItemFlag(ItemFlag::CaseNote)) {
        AppendCaseNote(record);
        return;
    }
    if (code == BroadcastCode::TitlePptBriefingItemsGet || code == BroadcastCode::BriefingItemsGet) {
        if (record.issues)
            AppendBriefingEntry(code, record);
    } else if (code == BroadcastCode::LocalizeSystemForm) {
        Localize();
    } else if (code == BroadcastCode::FormValidateProperties) {
        ValidateProperties(record);
    } else if (code == BroadcastCode::CreatingDossekFromXml) {
        if (res) {
            // Event 9 fires before event 7, the one that FormRowPostLoad fires alone.
            FireScriptEvent(9, *res);
            FireScriptEvent(7, *res);
        }
    }
    kCfWrap::Ntfy_Broadcast(code, argument, record);
}

// Writes one Item element. For a check box the group label wins over the item's own label. Either
// a label or a text is enough for an entry; only when both are empty is nothing written.
void formItem::AppendCaseNote(kBroadcastResources& record)
{
    auto* layer = dynamic_cast<kLayer*>(record.layer);
    const std::wstring text = layer ? GetDisplayText(layer) : GetText();
    std::wstring label;
    if (IsKind(*this, "fiCBox"))
        label = GetProperty(ItemProp::CBoxGroupLabel);
    if (label.empty())
        label = GetProperty(ItemProp::Label);
    if (label.empty() && text.empty())
        return;
    XmlCursor& xml = *record.issues;
    xml.AddElem(L"Item");
    xml.SetAttrib(L"Name", GetName());
    xml.SetAttrib(L"Label", label);
    xml.SetAttrib(L"Text", text);
}

void formItem::AppendBriefingEntry(const std::wstring& code, kBroadcastResources& record)
{
    const int32_t type = GetPropertyInt(ItemProp::BriefingOutput);
    // A missing or zero output type means that the item takes no part in the briefing.
    if (type < 1)
        return;
    auto* layer = dynamic_cast<kLayer*>(record.layer);
    std::wstring text, rich;
    // For rich text the Text attribute gets the plain form, and the stored text goes separately
    // into RichText.
    if (auto* richItem = dynamic_cast<const fiRichText*>(this)) {
        text = richItem->GetPlainText();
        rich = GetText();
    } else {
        text = layer ? GetDisplayText(layer) : GetText();
    }
    std::wstring label;
    if (IsKind(*this, "fiCBox"))
        label = GetProperty(ItemProp::CBoxGroupLabel);
    if (label.empty())
        label = GetProperty(ItemProp::Label);
    if (label.empty())
        label = GetProperty(ItemProp::FormsetName);
    // A row-wise entry of an empty dynamic row is left out.
    if (type == 5 && (StateBits & ItemMark::DynamicRow))
        if (auto* form = dynamic_cast<kDrawing*>(record.drawing))
            if (kFormHelper* helper = form->GetFormHelper()) {
                // The rows may not have been built yet, and without them the emptiness test below
                // could not find the row. An index outside the rows does not suppress the entry.
                if (helper->UsesDynamicRows() && helper->Rows().empty())
                    helper->Build();
                const int32_t index = GetPropertyInt(ItemProp::DynRowIndex);
                if (index >= 0 && size_t(index) < helper->Rows().size() &&
                    helper->Rows()[size_t(index)]->IsRowEmpty(*form))
                    return;
            }
    const bool title = EqualsNoCase(GetProperty(ItemProp::Class), L"PptTitle");
    // Title items answer only the title request and other items only the general one, so no item
    // is listed in both.
    if (title != (code == BroadcastCode::TitlePptBriefingItemsGet))
        return;
    if (label.empty() && text.empty())
        return;
    std::wstring entry = GetProperty(ItemProp::LegacyName);
    if (entry.empty()) {
        entry = GetName();
        // A name with a colon is already qualified by its row, so the formset name is used
        // instead.
        if (entry.find(L':') != std::wstring::npos)
            entry = GetProperty(ItemProp::FormsetName);
    }
    XmlCursor& xml = *record.issues;
    xml.AddElem(L"Item");
    xml.SetAttrib(L"Name", entry);
    xml.SetAttrib(L"Label", label);
    xml.SetAttrib(L"Text", text);
    xml.SetAttrib(L"ClassificationCode", GetProperty(ItemProp::ClassCode));
    xml.SetAttrib(L"ClassificationText", GetProperty(ItemProp::Classification));
    if (!rich.empty())
        xml.SetAttrib(L"RichText", rich);
    xml.SetAttrib(L"OutputType", GetProperty(ItemProp::BriefingOutput));
    xml.SetAttrib(L"ItemType", GlobalUtil::FromUtf8(GetRuntimeClass()->m_lpszClassName));
    if (type == 5) {
        // Stored indexes count from 0 and the attribute from 1: index 0 gives row 1. The sum is
        // made in 64 bits, so an index of INT32_MAX does not overflow but fails the range check
        // below.
        int64_t row = 0;
        if (StateBits & ItemMark::DynamicRow)
            row = int64_t(GetPropertyInt(ItemProp::DynRowIndex)) + 1;
        else if (!GetProperty(ItemProp::RowKey).empty() && !GetProperty(ItemProp::BriefingRow).empty())
            row = int64_t(GetPropertyInt(ItemProp::BriefingRow)) + 1;
        if (row > 0 && row <= INT32_MAX) {
            xml.SetAttrib(L"Row", int(row));
            if (const size_t close = entry.find(L']'); close != std::wstring::npos) {
                const std::wstring after = entry.substr(close + 1);
                const int32_t column = FormulaReadInt(after);
                // For "Table-Cars[2]3" the text after the bracket gives column 3 and the text
                // before it gives the table name "Cars". Column 0 is written only if that text
                // starts with a 0, which keeps it apart from text without a number. The open >= 7
                // test demands at least one character after the six of "table-".
                if (column > 0 || (!after.empty() && after[0] == L'0'))
                    xml.SetAttrib(L"Column", column);
                const size_t open = entry.find(L'[');
                if (open != std::wstring::npos && open >= 7 && GlobalUtil::StartsWithNoCase(entry, L"table-"))
                    xml.SetAttrib(L"TableName", entry.substr(6, open - 6));
            }
        }
    }
    if (IsKind(*this, "fiEvidLink"))
        if (const std::wstring link = GetProperty(ItemProp::LinkEvidGuid); !link.empty())
            xml.SetAttrib(L"LinkId", link);
    // A diagram view names the diagram (and its view) that the briefing shows.
    const kParentResources* res = record.parentResources.get();
    if (auto* view = dynamic_cast<const fiDrView*>(this); view && res) {
        const int32_t key = GetPropertyInt(DrViewProp::ViewKey);
        // The Item element has been added by now, so returning here leaves out only the DgmLink
        // child.
        if (key == 0 && view->Qry_InViewBodyRow(*res))
            return;
        if (kDrawing* diagram = view->Qry_LinkedScene(*res, false); diagram && !diagram->GetDiagramSvg().empty())
            xml.AddChildElem(L"DgmLink", diagram->GetName() + (key > 0 ? L"-" + std::to_wstring(key) : L""));
    }
}

// Looks up the label by item name and the format by link name; a lookup that finds nothing leaves
// the property as it was. The label ends in a single space whatever the translation had at its
// end.
void formItem::Localize()
{
    if (const std::wstring name = GetName(); !name.empty()) {
        std::wstring label = FormGlobals().GetSystemFormLabel(name);
        if (!label.empty()) {
            label = GlobalUtil::TrimRight(label) + L" ";
            SetProperty(ItemProp::Label, label);
            StateBits |= ItemMark::Localized;
            SetItemText(label);
        }
    }
    if (const std::wstring link = GetProperty(ItemProp::LinkItem); !link.empty()) {
        const std::wstring format = FormGlobals().GetLocalizedString(L"SystemForm_Format", link, L"");
        if (!format.empty())
            SetProperty(ItemProp::Format, format);
    }
}
