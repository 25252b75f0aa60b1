// The implicit XML of form rows and items: one element per row (its child rows, or
// its items), one element per item named by its local name, with a "datatype"
// attribute and the value in children. Rows that repeat are created on reading as
// often as the XML holds them.
#include <algorithm>
#include <span>

#include "core/edit_table.h"
#include "core/log.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fe_item.h"
#include "forms/fi_cbox.h"
#include "forms/fi_combo.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_evid_link.h"
#include "forms/fi_form_row.h"
#include "forms/fi_highlight_rgn.h"
#include "forms/fi_rich_text.h"
#include "forms/fi_text.h"
#include "forms/form_helper.h"
#include "forms/form_services.h"
#include "forms/formula.h"
#include "platform/archive/archive.h"
#include "platform/richtext/rtf.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/text_style.h"

using namespace FormItemUtil;

namespace {

// Null for a shape that is not a row. Rows derive from formItem too, so a cast to formItem alone
// does not tell items from rows, and the loops over items use this to leave rows out.
fiFormRow* ImplicitXmlAsRow(kShape* s) { return dynamic_cast<fiFormRow*>(s); }

std::wstring ClassNameOf(const kShape& s)
{
    const CRuntimeClass* cls = s.GetRuntimeClass();
    return cls ? GlobalUtil::FromUtf8(cls->m_lpszClassName) : std::wstring();
}

void Unexpected(const char* scope, const std::wstring& name, const wchar_t* expected)
{
    LOG_SCOPE(Log::ERR, scope, L"Unexpected node found: " + name + L" expected " + expected);
}

// Adds the element of an item with its datatype (and identity); false without a name.
bool AddItemElement(const formItem& item, XmlCursor& xml, uint32_t options, const wchar_t* datatype,
                    bool navLabel = false)
{
    // On true the cursor rests on the new element, so the attributes and children that the caller
    // adds next belong to it. On false nothing was added, and the caller must not write its value,
    // as it would land on whatever element is current.
    const std::wstring name = item.GetImplicitXmlName();
    if (name.empty())
        return false;
    xml.AddElem(name);
    xml.SetAttrib(L"datatype", datatype);
    if (navLabel)
        xml.SetAttrib(L"modifiednavlabel", L"true");
    item.StoreImplicitXmlIdentity(xml, options);
    return true;
}

// Reads the children of the main element: `wanted` gives the value (a later one
// replaces an earlier), others are logged. Steps in and out.
std::wstring ReadSingleValue(XmlCursor& xml, const wchar_t* wanted, const char* scope, const wchar_t* expected)
{
    // Stays empty when no wanted child exists, so callers cannot tell a missing value from an
    // empty one. After the step out the cursor is back on the main element, and the caller's own
    // FindElem loop can go on to the next sibling.
    std::wstring value;
    xml.IntoElem();
    while (xml.FindElem()) {
        if (xml.GetTagName() == wanted)
            value = xml.GetData();
        else
            Unexpected(scope, xml.GetTagName(), expected);
    }
    xml.OutOfElem();
    return value;
}

// Turns lone line feeds into CR LF pairs: "a\nb" becomes "a\r\nb". Text without a line feed, or
// with at least one CR LF pair already in it, is returned as it is, so a second pass does not
// double the carriage returns.
std::wstring CrLf(std::wstring text)
{
    if (text.find(L'\n') == std::wstring::npos || text.find(L"\r\n") != std::wstring::npos)
        return text;
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\n')
            out += L'\r';
        out += c;
    }
    return out;
}

// The formset name comes first, the Name property stands in when it is empty. Storing and loading
// both go through this function, so a change here must keep names matching in XML that was written
// earlier.
std::wstring ElementNameOfLocal(const kShape& s)
{
    std::wstring local = s.GetProperty(RowProp::FormsetName);
    if (local.empty())
        local = s.GetProperty(ItemProp::Name);
    return GlobalUtil::MakeXmlElementName(local);
}

} // namespace

// ---- names and identity ----------------------------------------------------------------------

std::wstring formItem::GetImplicitXmlName() const
{
    // A dynamic row item is named by GetName() and not by its local name.
    if (StateBits & ItemMark::DynamicRow)
        return GlobalUtil::MakeXmlElementName(GetName());
    return ElementNameOfLocal(*this);
}

void formItem::StoreImplicitXmlIdentity(XmlCursor& xml, uint32_t options) const
{
    // Must run while the cursor is still on the element just added and before any step into it,
    // since the attributes go to the current element.
    if (!(options & ImplicitXmlOption::kIdentity))
        return;
    xml.SetAttrib(L"guid", GetProperty(ItemProp::FormItemGUID));
    xml.SetAttrib(L"aeIgnore", (FlagWord & ItemShapeFlag::IgnoreItem) ? L"yes" : L"no");
}

// A repeating row keeps its bare name, so its occurrences become equal elements told apart by
// order. A plain row takes its Row Key when a sibling has the same name, ignoring case: two plain
// rows "Address" with the keys 3 and 5 give "Address3" and "Address5". NamesRow accepts both forms
// on loading.
std::wstring fiFormRow::GetImplicitXmlName(const std::vector<kShape*>& siblings) const
{
    const std::wstring name = ElementNameOfLocal(*this);
    if (IsRepeating() || name.empty())
        return name;
    for (kShape* s : siblings)
        if (s != this && GlobalUtil::EqualsNoCase(ElementNameOfLocal(*s), name))
            return name + GetProperty(RowProp::FormsetRowKey);
    return name;
}

// ---- rows ----------------------------------------------------------------------------------

void formItem::StoreRowToImplicitXml(XmlCursor& xml, const kParentResources* context, const std::vector<kShape*>& rows,
                                     const std::vector<kShape*>& siblings, const std::vector<kShape*>& items,
                                     uint32_t options)
{
    // Declared on formItem but works for rows only; other items return without writing. A row
    // without a name is left out together with everything below it.
    auto* self = dynamic_cast<fiFormRow*>(this);
    if (!self)
        return;
    const std::wstring name = self->GetImplicitXmlName(siblings);
    if (name.empty())
        return;
    xml.AddElem(name);
    // The element named AllForm gets no guid or aeIgnore attributes, whatever the options say.
    if (name != L"AllForm")
        StoreImplicitXmlIdentity(xml, options);
    xml.IntoElem();
    std::vector<fiFormRow*> children;
    self->GetChildRows(rows, children);
    // Only a row without child rows writes items. A row with child rows writes just those and
    // leaves the items to the lowest level, the same split that LoadRowFromImplicitXml makes.
    if (children.empty()) {
        std::vector<kShape*> own;
        self->GetRowItems(items, own);
        for (kShape* s : own)
            if (auto* item = dynamic_cast<formItem*>(s); item && !ImplicitXmlAsRow(s)) {
                StepWorkbookBatchProgress();
                item->StoreImplicitXml(xml, context, options);
            }
    } else {
        // The children are handed down as each other's siblings, so that GetImplicitXmlName can
        // see a name clash among them.
        const std::vector<kShape*> childShapes(children.begin(), children.end());
        for (fiFormRow* child : children) {
            StepWorkbookBatchProgress();
            child->StoreRowToImplicitXml(xml, context, rows, childShapes, items, options);
        }
    }
    xml.OutOfElem();
}

namespace {

// An element names a child row by its local name; a plain row that shares its name
// with a sibling was written with its formset Row Key appended.
bool NamesRow(const fiFormRow& r, const std::wstring& name)
{
    const std::wstring own = ElementNameOfLocal(r);
    return GlobalUtil::EqualsNoCase(own, name) ||
           (!r.IsRepeating() && GlobalUtil::EqualsNoCase(own + r.GetProperty(RowProp::FormsetRowKey), name));
}

// The first child row of the name, unmarked or (lastAny) the last one whatever its mark.
fiFormRow* ChildNamed(const std::vector<fiFormRow*>& children, const std::wstring& name, bool lastAny)
{
    // Searching from the back gives the occurrence after which a new one is to be added; marks do
    // not matter here, as by then the rows of that name have usually been filled.
    if (lastAny) {
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (NamesRow(**it, name))
                return *it;
        return nullptr;
    }
    // Passing over marked rows spreads repeated elements over repeated rows: the second element of
    // a name goes to the second row and does not overwrite the first.
    for (fiFormRow* r : children)
        if (!(r->StateBits & RowMark::LoadedFromXml) && NamesRow(*r, name))
            return r;
    return nullptr;
}

// A new occurrence after the last one of the name, cloned from the template form;
// true when one was made.
bool AddOccurrence(fiFormRow& last, kDrawing& templateForm, const kParentResources& context, uint32_t options)
{
    kDrawing* form = FormOf(&context);
    if (!form || !FormRowUtil::Entry(*form))
        return false;
    CRowKey key = last.Key();
    // The new key is the last one with its lowest level raised by one, so a last level of 4
    // becomes 5. An empty key has no level to raise, and INT32_MAX would overflow.
    if (key.IsEmpty() || key.Levels().back() == INT32_MAX)
        return false;
    ++key.Levels().back();
    std::vector<kShape*> lines, entries;
    const int32_t height = templateForm.Form_CloneRowShapes(
        last.FormsetKey(), key, last.Bottom(), FormGlobals().GetFormsetMasterWorkbook(FormDocumentOf(&context)), lines,
        entries, nullptr);
    // The clones are not yet part of the form at this point, so a failed clone has to delete both
    // lists here. After InsertRowShapes they must not be deleted any more.
    if (height <= 0 || entries.empty()) {
        for (kShape* s : lines)
            delete s;
        for (kShape* s : entries)
            delete s;
        return false;
    }
    FormRowUtil::InsertRowShapes(*form, key, height, lines, entries);
    // Without this option the new row is inserted but its formulas are not compiled and its
    // dependencies are not registered. The rows are linked before the formulas are compiled, and
    // an item registers its dependencies only after its own formula was compiled.
    if (options & ImplicitXmlOption::kSetUpRows) {
        last.PrepareFirstUse(context, entries);
        FormRowUtil::LinkFormRows(*form, &context);
        for (kShape* s : entries)
            if (auto* item = dynamic_cast<formItem*>(s)) {
                std::wstring message;
                item->CompileFormula(context, message);
                item->RegisterDependencies(context);
            }
    }
    return true;
}

} // namespace

void formItem::LoadRowFromImplicitXml(XmlCursor& xml, kDrawing* templateForm, const kParentResources& context,
                                      std::vector<kShape*>& rows, std::vector<kShape*>& items, uint32_t options)
{
    // Expects the cursor already inside the element of this row, with its children still to be
    // read. Say the form has one row "Line" and the XML three such elements: the first fills the
    // row and marks it, the second finds no unmarked row and adds an occurrence after it, the
    // third adds one after that.
    auto* self = dynamic_cast<fiFormRow*>(this);
    if (!self)
        return;
    std::vector<fiFormRow*> children;
    self->GetChildRows(rows, children);
    // At the lowest level the elements are items. The row key picks this row's items, because the
    // list may hold those of other rows as well.
    if (children.empty()) {
        fiFormRow::DossekLoadFromImplicitXml(xml, context, self->Key(), items);
        return;
    }
    kDrawing* form = FormOf(&context);
    while (xml.FindElem()) {
        StepWorkbookBatchProgress();
        const std::wstring name = xml.GetTagName();
        // Fetched again on each pass, since loading a nested row can add occurrences and refill
        // the shared row list.
        self->GetChildRows(rows, children);
        fiFormRow* row = ChildNamed(children, name, false);
        // Without a template form no rows are added, and elements beyond the existing occurrences
        // are skipped.
        if (!row && templateForm) {
            fiFormRow* last = ChildNamed(children, name, true);
            if (last && AddOccurrence(*last, *templateForm, context, options) && form) {
                // Both lists are passed by reference through the whole recursion, so collecting
                // them here also brings the callers up to date. Only then can the second search
                // find the new row, which is still unmarked.
                FormRowUtil::CollectRowsAndItems(*form, rows, items);
                self->GetChildRows(rows, children);
                row = ChildNamed(children, name, false);
            }
        }
        if (!row)
            continue;
        xml.IntoElem();
        row->LoadRowFromImplicitXml(xml, templateForm, context, rows, items, options);
        xml.OutOfElem();
        // Marks the row as used, so that the next element of the same name moves on to another
        // occurrence.
        row->StateBits |= RowMark::LoadedFromXml;
    }
}

void fiFormRow::DossekLoadFromImplicitXml(XmlCursor& xml, const kParentResources& context, const CRowKey& key,
                                          const std::vector<kShape*>& items)
{
    while (xml.FindElem()) {
        StepWorkbookBatchProgress();
        const std::wstring name = xml.GetTagName();
        formItem* item = nullptr;
        // The first item with the same row key and the same name, ignoring case, takes the
        // element; the key check keeps equal names in other rows apart. Elements without a
        // matching item are skipped silently.
        for (kShape* s : items)
            if (auto* candidate = dynamic_cast<formItem*>(s); candidate && !ImplicitXmlAsRow(s) && KeyOf(*s).IsEqual(key) &&
                                                              GlobalUtil::EqualsNoCase(ElementNameOfLocal(*s), name)) {
                item = candidate;
                break;
            }
        if (!item)
            continue;
        const std::wstring datatype = xml.GetAttrib(L"datatype"), cls = ClassNameOf(*item);
        // The datatype must equal the runtime class name exactly, because each class reads its own
        // layout: fiCombo takes attributes, fiText a value child. On a mismatch the item keeps
        // what it had and a warning is logged.
        if (datatype == cls)
            item->LoadImplicitXml(xml, &context);
        else
            LOG_SCOPE(Log::WRN, "fiFormRow::DossekLoadFromImplicitXml",
                      L"Xml/Form datatype mismatch for: " + name + L" Xml datatype is: " + datatype +
                          L" and Form datatype is: " + cls);
    }
}

// Writes a flat element named after the helper's row shape, with the entry items directly below it
// in the order of entryIds. Nothing is written when the shape, its name or the entry layer is
// missing.
void kFormRowHelper::StoreToImplicitXml(XmlCursor& xml, kDrawing& form, const kParentResources* context,
                                        uint32_t options)
{
    kShape* rect = GetRowShape(form);
    kLayer* entry = FormRowUtil::Entry(form);
    const std::wstring name = rect ? rect->GetProperty(ItemProp::Name) : std::wstring();
    if (name.empty() || !entry)
        return;
    xml.AddElem(name);
    xml.IntoElem();
    for (int32_t id : entryIds) {
        // The cast gives null for an id whose shape is gone or is not a form item, and such ids
        // are skipped.
        auto* item = dynamic_cast<formItem*>(entry->FindShape(id));
        if (!item)
            continue;
        StepWorkbookBatchProgress();
        // An item without a local name is written under its Name.
        if (item->GetProperty(RowProp::FormsetName).empty()) {
            // The name is lent for the call only, since GetImplicitXmlName reads it from the
            // property. Emptying it afterwards restores the state that the test above found.
            item->SetProperty(RowProp::FormsetName, item->GetName());
            item->StoreImplicitXml(xml, context, options);
            item->SetProperty(RowProp::FormsetName, L"");
        } else {
            item->StoreImplicitXml(xml, context, options);
        }
    }
    xml.OutOfElem();
}

// ---- item kinds ------------------------------------------------------------------------------

void fiText::StoreImplicitXml(XmlCursor& xml, const kParentResources*, uint32_t options)
{
    if (AddItemElement(*this, xml, options, L"fiText", HasItemFlag(ItemFlag::ModifiedNavLabel)))
        xml.AddChildElem(L"value", GetDataText());
}

void fiText::LoadImplicitXml(XmlCursor& xml, const kParentResources* context)
{
    // The presence of the attribute counts, not its value. The item is cut from its linked item
    // and made read-only, and the flag makes the next store write the attribute again.
    if (xml.HasAttrib(L"modifiednavlabel")) {
        SetProperty(ItemProp::LinkItem, L"");
        ItemFlags |= ItemFlag::ReadOnly | ItemFlag::ModifiedNavLabel;
    }
    // An item without a text element gets one: the value is never dropped.
    const std::wstring text = CrLf(ReadSingleValue(xml, L"value", "fiText::LoadImplicitXml", L"<value>"));
    // Layout and dependents are touched only when SetItemText returns true.
    if (SetItemText(text, true)) {
        GetTextElement()->InvalidateLayout();
        if (context)
            RecalcDependents(*context);
    }
}

void fiRichText::StoreImplicitXml(XmlCursor& xml, const kParentResources*, uint32_t options)
{
    if (AddItemElement(*this, xml, options, L"fiRichText"))
        xml.AddChildElem(L"value", GetDataText());
}

void fiRichText::LoadImplicitXml(XmlCursor& xml, const kParentResources* context)
{
    const std::wstring text = CrLf(ReadSingleValue(xml, L"value", "fiRichText::LoadImplicitXml", L"<value>"));
    if (SetItemText(text, true)) {
        GetTextElement()->InvalidateLayout();
        // The length is that of the text read out of the rich text, not of the markup, so
        // formatting codes do not count.
        SetProperty(RichProp::PlainLength, std::to_wstring(richtext::ReadText(text).Length()));
        DropCache();
    }
    // Unlike in fiText, dependents are recalculated even when SetItemText returned false.
    if (context)
        RecalcDependents(*context);
}

void fiCombo::StoreImplicitXml(XmlCursor& xml, const kParentResources* context, uint32_t options)
{
    const std::wstring code = GetCode();
    std::wstring text = GetValueText();
    // The text of the edit table wins over the text held by the item, which stays only when no
    // table or no matching entry with a text is found.
    if (const kEditTable* table = FormGlobals().GetEditTableByName(context, GetProperty(ItemProp::EditTable))) {
        std::wstring found;
        int row = table->FindCode(code);
        std::wstring c;
        if (row >= 0)
            table->GetEntry(row, c, found);
        // With no text from the exact code, the first entry whose code contains it is taken: "12"
        // would match an entry "A12". An empty code must stay out of this search, as it is
        // contained in every code and would pick the first entry.
        if (found.empty() && !code.empty())
            for (int i = 0; i < table->GetCount(); ++i) {
                std::wstring ec, et;
                table->GetEntry(i, ec, et);
                if (ec.find(code) != std::wstring::npos) {
                    found = et;
                    break;
                }
            }
        if (!found.empty())
            text = found;
    }
    if (!AddItemElement(*this, xml, options, L"fiCombo"))
        return;
    xml.SetAttrib(L"code", code);
    xml.SetAttrib(L"text", text);
}

void fiCombo::LoadImplicitXml(XmlCursor& xml, const kParentResources* context)
{
    std::wstring code = xml.GetAttrib(L"code"), text = xml.GetAttrib(L"text");
    // Both attributes must read "(null)" for the item to be left wholly untouched, including the
    // classification step at the end.
    if (GlobalUtil::EqualsNoCase(code, L"(null)") && GlobalUtil::EqualsNoCase(text, L"(null)"))
        return;
    if (code.empty()) {
        // Text without a code is accepted only by a combo that is not limited to its list and
        // whose ComboOutVisual is 2.
        if (!text.empty() && !HasItemFlag(ItemFlag::LimitToList) && GetPropertyInt(ItemProp::ComboOutVisual) == 2) {
            SetProperty(ItemProp::ComboValueText, text);
            ShowDisplayText(false);
            if (context)
                RecalcDependents(*context);
        }
    } else {
        if (context) {
            // A formula beginning with prop(EditTable) computes the name of the table. It has to
            // run before the lookup below, otherwise the code would be searched in the previous
            // table.
            const std::wstring formula = GlobalUtil::TrimLeft(GetProperty(ItemProp::Formula));
            std::wstring message;
            if (GlobalUtil::StartsWithNoCase(formula, L"prop(EditTable)") && CompileFormula(*context, message))
                if (const std::wstring table = GetItemFormulaValue(*context, {}); !table.empty())
                    SetProperty(ItemProp::EditTable, table);
        }
        // When the table knows the code, its own code and text replace both values from the XML.
        // Otherwise the pair from the XML is set as it came.
        if (const kEditTable* table = FormGlobals().GetEditTableByName(context, GetProperty(ItemProp::EditTable)))
            if (const int row = table->FindCode(code); row >= 0)
                table->GetEntry(row, code, text);
        SetValue(code, text);
        ShowDisplayText(false);
        if (context)
            RecalcDependents(*context);
    }
    if (context && !GetProperty(ItemProp::ClassTargetRow).empty())
        ApplyClassificationTarget(GetProperty(ItemProp::ClassTargetRow), *context);
}

void fiCBox::StoreImplicitXml(XmlCursor& xml, const kParentResources* context, uint32_t options)
{
    kLayer* layer = EntryLayer(FormOf(context));
    if (!layer)
        return;
    const std::wstring group = GetGroup(), sel = GetProperty(CBoxProp::SelValue);
    // In a group only the leader writes an element for boxes that have a selection value, so the
    // group appears once and not once per box. A box without a selection value is not held back
    // here.
    if (!group.empty() && !sel.empty() && FindGroupLeader(group, layer) != this)
        return;
    // The value is settled in steps, each tried only while it is still empty: AutoChecked for a
    // checked group box without a selection value, then GetSingleBoxValue, then the data text of
    // the box itself or, in a group, of its checked member.
    std::wstring value = !group.empty() && sel.empty() && IsChecked() ? L"AutoChecked" : std::wstring();
    if (value.empty())
        value = GetSingleBoxValue(*layer);
    if (value.empty()) {
        if (group.empty())
            value = GetDataText();
        else if (fiCBox* checked = FindCheckedInGroup(group, layer))
            value = checked->GetDataText();
    }
    if (AddItemElement(*this, xml, options, L"fiCBox"))
        xml.AddChildElem(L"value", value);
}

void fiCBox::LoadImplicitXml(XmlCursor& xml, const kParentResources* context)
{
    if (GetImplicitXmlName().empty())
        return;
    std::wstring value = ReadSingleValue(xml, L"value", "fiCBox::LoadImplicitXml", L"<value>");
    const std::wstring sel = GetProperty(CBoxProp::SelValue), group = GetGroup();
    // Documents from mobile send "1" for a checked box; it is swapped for the selection value of
    // this box so that the comparisons below work on one form.
    if (kFormDocument* doc = FormDocumentOf(context); doc && doc->IsFromMobile() && value == L"1")
        value = sel;
    kLayer* layer = EntryLayer(FormOf(context));
    if (group.empty() || !layer) {
        SetChecked(value == sel);
    } else {
        const std::vector<kShape*> members = GroupMembers(group, *layer);
        // A group with a single member behaves as a plain on/off box: it is checked when the value
        // equals its selection value, or AutoChecked if it has none, and unchecked otherwise.
        if (members.size() == 1) {
            if (auto* only = dynamic_cast<fiCBox*>(members.front())) {
                const std::wstring own = only->GetProperty(CBoxProp::SelValue);
                only->SetChecked(GlobalUtil::EqualsNoCase(value, own.empty() ? L"AutoChecked" : own));
            }
        } else if (GlobalUtil::EqualsNoCase(value, L"AutoChecked") && sel.empty()) {
            SetChecked(true);
        } else if (value.empty() && sel.empty()) {
            SetChecked(false);
        } else {
            // One element stands for the whole group, so the value is compared with the selection
            // value of each member, ignoring case: "m" checks the box whose value is "M".
            for (kShape* s : members)
                if (auto* box = dynamic_cast<fiCBox*>(s); box && !box->IsChecked())
                    box->SetChecked(GlobalUtil::EqualsNoCase(box->GetProperty(CBoxProp::SelValue), value));
        }
    }
    if (context)
        RecalcDependents(*context);
}

void fiEvidLink::StoreImplicitXml(XmlCursor& xml, const kParentResources*, uint32_t options)
{
    if (!AddItemElement(*this, xml, options, L"fiEvidLink"))
        return;
    xml.AddChildElem(L"imageGuid", GetProperty(ItemProp::LinkEvidGuid));
    xml.AddChildElem(L"customImageTag", GetProperty(EvidProp::CustomImageTag));
}

void fiEvidLink::LoadImplicitXml(XmlCursor& xml, const kParentResources*)
{
    std::wstring guid;
    xml.IntoElem();
    while (xml.FindElem()) {
        const std::wstring tag = xml.GetTagName();
        if (tag == L"imageGuid")
            guid = xml.GetData();
        else if (tag == L"customImageTag")
            SetProperty(EvidProp::CustomImageTag, xml.GetData());
        else
            Unexpected("fiEvidLink::LoadImplicitXml", tag, L"<imageGuid>");
    }
    xml.OutOfElem();
    // Set after the loop, so XML without an imageGuid element clears the link. The customImageTag
    // is set inside the loop and keeps its old value when its element is absent.
    SetProperty(ItemProp::LinkEvidGuid, guid);
    ReleaseTransient();
}

// Takes nothing from the XML; the load only serves to recalculate what depends on the region.
void fiHighlightRgn::LoadImplicitXml(XmlCursor&, const kParentResources* context)
{
    if (context)
        RecalcDependents(*context);
}

void fiDrView::StoreImplicitXml(XmlCursor& xml, const kParentResources* context, uint32_t options)
{
    if (FormGlobals().GetAttachmentFilterType() == L"formOnly")
        return;
    if (!AddItemElement(*this, xml, options, L"fiDrView"))
        return;
    // Both attributes are left out for a view key of 0 or less, and loading treats any key below 1
    // as no view and clears both properties.
    if (GetPropertyInt(DrViewProp::ViewKey) > 0) {
        xml.SetAttrib(L"viewKey", GetProperty(DrViewProp::ViewKey));
        xml.SetAttrib(L"viewZoomTo", GetProperty(DrViewProp::ViewZoomTo));
    }
    // The diagram is written only when the option asks for it and a context is given to find the
    // linked scene; otherwise the element ends with its attributes.
    kDrawing* diagram = (options & ImplicitXmlOption::kDiagrams) && context ? Qry_LinkedScene(*context, false) : nullptr;
    if (!diagram)
        return;
    xml.IntoElem();
    // One CDATA section (the cursor splits a "]]>" inside across two).
    xml.AddElem(L"diagramSvg", diagram->GetDiagramSvg(), XmlCursor::MNF_WITHCDATA);
    // The attributes go to the diagramSvg element just added. Loading puts them back under the
    // same three property numbers, so both sides must change together.
    xml.SetAttrib(L"views", diagram->GetProperty(1026));
    xml.SetAttrib(L"description", diagram->GetProperty(1027));
    xml.SetAttrib(L"legenddata", diagram->GetProperty(1028));
    xml.OutOfElem();
}

void fiDrView::LoadImplicitXml(XmlCursor& xml, const kParentResources* context)
{
    const int32_t viewKey = FormulaReadInt(xml.GetAttrib(L"viewKey"));
    if (viewKey < 1) {
        SetProperty(DrViewProp::ViewKey, L"");
        SetProperty(DrViewProp::ViewZoomTo, L"");
    } else {
        SetPropertyInt(DrViewProp::ViewKey, viewKey);
        SetProperty(DrViewProp::ViewZoomTo, xml.GetAttrib(L"viewZoomTo"));
        kLayer* layer = EntryLayer(FormOf(context));
        kDrawing* form = FormOf(context);
        // Looks for the view body row that belongs to this item, first by the item's own key and
        // then through the enclosing repeating row. If neither is a view body row, no row is
        // changed.
        auto* row = layer ? ImplicitXmlAsRow(layer->FindRowByKey(fiFormRow::KeyOf(*this))) : nullptr;
        // The item may sit in a row inside the view body (its thumbnail).
        if (row && !IsViewBodyRow(*row))
            row = ImplicitXmlAsRow(FindEnclosingRepeatingRow(*this, *layer));
        if (row && IsViewBodyRow(*row) && form) {
            auto* parent = ImplicitXmlAsRow(row->GetRowKeyShape(*layer));
            for (fiFormRow* r : {row, parent})
                if (r)
                    r->FlagWord &= ~(ItemShapeFlag::HideInFrmEditor | ItemShapeFlag::SuppressPrint);
            // A collapsed parent opens again.
            if (parent && parent->GetPropertyInt(RowProp::RowHeightExpanded) > 0) {
                // The stored height is used before the property is emptied, and emptying it keeps
                // the row from being opened a second time by a later load.
                FormRowUtil::NotifyRowChange(*form, 6, parent->Key(), parent->GetPropertyInt(RowProp::RowHeightExpanded));
                parent->SetProperty(RowProp::RowHeightExpanded, L"");
            }
        }
    }
    xml.IntoElem();
    std::unique_ptr<kDrawing> diagram;
    std::wstring imageGuid;
    while (xml.FindElem()) {
        const std::wstring tag = xml.GetTagName();
        if (tag == L"diagramSvg") {
            const std::wstring views = xml.GetAttrib(L"views"), description = xml.GetAttrib(L"description"),
                               legend = xml.GetAttrib(L"legenddata");
            std::wstring svg = xml.GetData();
            // GetData gives nothing when the SVG stands in the element as nested markup and not as
            // character data. The element is then parsed on its own and its inner content taken.
            if (svg.empty()) {
                XmlCursor inner;
                if (inner.SetDoc(xml.GetSubDoc()) && inner.FindElem(L"diagramSvg"))
                    svg = inner.GetElemContent();
            }
            diagram = kDrawing::CreateNewDiagram();
            // Exactly one root element is required: the first FindElem must succeed and the second
            // must fail. Text that does not pass is emptied, but the diagram is still created and
            // linked, without the three properties.
            if (XmlCursor check; !check.SetDoc(svg) || !check.FindElem() || check.FindElem()) {
                LOG_SCOPE(Log::ERR, "fiDrView::LoadImplicitXml", L"Loaded <diagramSvg> is not well formed.");
                svg.clear();
            }
            diagram->SetDiagramSvg(svg);
            if (!svg.empty() && !views.empty()) {
                diagram->SetProperty(1026, views);
                diagram->SetProperty(1027, description);
                diagram->SetProperty(1028, legend);
            }
        } else if (tag == L"drawingStream") {
            // A legacy diagram: one archived drawing in Base64, linked with its own name.
            std::wstring text = xml.GetData();
            // Base64 text may be wrapped over several lines, so the line breaks are taken out
            // before decoding.
            std::erase_if(text, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
            std::vector<uint8_t> bytes;
            if (!text.empty() && XmlCursor::DecodeBase64(text, bytes))
                try {
                    // A damaged archive throws while it is read. Catching it here limits the loss
                    // to this element, and the remaining children are still loaded.
                    CArchive ar{std::span<const uint8_t>(bytes)};
                    if (std::unique_ptr<kDrawing> legacy = ar.ReadObject<kDrawing>())
                        LinkLoadedDiagram(std::move(legacy), context);
                } catch (const ArchiveException&) {
                    LOG_SCOPE(Log::ERR, "fiDrView::LoadImplicitXml", L"Unreadable <drawingStream> skipped");
                }
        } else if (tag == L"imageGuid") {
            // Only remembered here, because it may come before or after the diagram; it becomes
            // the name of the diagram once all children are read.
            imageGuid = xml.GetData();
        } else {
            Unexpected("fiDrView::LoadImplicitXml", tag, L"<diagramSvg> or <drawingStream>");
        }
    }
    xml.OutOfElem();
    if (!diagram)
        return;
    diagram->SetName(imageGuid.empty() ? GlobalUtil::NewGuidString() : imageGuid);
    LinkLoadedDiagram(std::move(diagram), context);
}

// Takes ownership of the diagram. Without a workbook or form the early return frees it and leaves
// the item unchanged.
void fiDrView::LinkLoadedDiagram(std::unique_ptr<kDrawing> diagram, const kParentResources* context)
{
    kWrkBk* workbook = WorkbookOf(context);
    kDrawing* form = FormOf(context);
    if (!diagram || !workbook || !form)
        return;
    // The diagram names its form and item and takes the form's group.
    diagram->SetProperty(1001, form->GetName());
    diagram->SetProperty(1002, GetName());
    // Scene names must stay unique in the workbook, since the item finds its diagram by name. The
    // clash has to be resolved before LinkScene is set, or the item would point to the other
    // scene.
    if (workbook->FindSceneByName(diagram->GetName()))
        diagram->SetName(GlobalUtil::NewGuidString());
    SetProperty(ItemProp::LinkScene, diagram->GetName());
    diagram->SetProperty(RowProp::FormGroupName, form->GetProperty(RowProp::FormGroupName));
    diagram->SetProperty(RowProp::FormGroupId, form->GetProperty(RowProp::FormGroupId));
    diagram->SetProperty(DrViewProp::SvgRevision, GlobalUtil::NewGuidString());
    const WorldRect extent = diagram->Qry_DiagramExtent();
    // One positive side is enough, so a purely horizontal or vertical line still gets a box. The
    // 64-bit arithmetic matters for wide extents: from -2000000000 to 2000000000 is 4000000000,
    // more than 32 bits can hold with a sign.
    if (int64_t(extent.right) - extent.left > 0 || int64_t(extent.top) - extent.bottom > 0)
        SetProperty(DrViewProp::DrawingBBox, GlobalUtil::FormatText(L"%d,%d,%d,%d", extent.left, extent.top,
                                                                    extent.right, extent.bottom));
    else
        SetProperty(DrViewProp::DrawingBBox, L"");
    // The list takes the raw pointer and the unique_ptr is empty afterwards, so everything that
    // reads the diagram has to come before this line. Dependents are recalculated last, when the
    // scene is already in the workbook.
    workbook->Scenes().AddTail(diagram.release());
    DropRendering();
    if (context)
        RecalcDependents(*context);
}
