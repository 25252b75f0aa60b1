// Button items: settings by action, entry element and row target, the row-tag check,
// qualified destinations and the button's formula.
#include "forms/fi_btn.h"

#include "core/log.h"

#include "core/text_util.h"
#include "drawing/layer.h"
#include "forms/fe_item.h"
#include "forms/form_services.h"
#include "platform/archive/archive.h"
#include "platform/cmd/msg_target.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/drawing_context.h"
#include "shapes/row_key.h"

IMPLEMENT_SERIAL(fiBtn, formItem, 1)

using GlobalUtil::EqualsNoCase;
using namespace FormItemUtil;

namespace {

// Reads the leading decimal number of a property's text. Empty or non-numeric text gives 0, which
// the callers below take as row type 0 or as "no maximum".
int32_t IntOf(const kShape& s, uint16_t id)
{
    return int32_t(wcstol(s.GetProperty(id).c_str(), nullptr, 10));
}

// The key one level up (empty for a top-level key).
CRowKey ParentOf(const CRowKey& key)
{
    std::wstring text;
    const auto& levels = key.Levels();
    // Stops before the last level, so 3.1.2 becomes 3.1. Writing the bound as i + 1 also keeps an
    // empty key from wrapping the unsigned size.
    for (size_t i = 0; i + 1 < levels.size(); ++i)
        text += (i ? L"." : L"") + std::to_wstring(levels[i]);
    return CRowKey(text);
}

// The actions that have a last chosen moment to store, load and replay. The XML methods and the
// broadcast handler share this test, so what is stored is also read back.
bool IsDateAction(int32_t action)
{
    return action == 1 || action == 10 || action == 11;
}

} // namespace

void fiBtn::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    formItem::XmlExchange(xml, context, storing);
    XmlExchangeKindCore(xml, L"fiBtnCore", kSchema, storing);
}

void fiBtn::Serialize(CArchive& ar)
{
    // The schema byte precedes the base data in the stream. Loading makes the same two calls in
    // the same order, since an archive is read sequentially; the byte is not used to tell versions
    // apart here.
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        formItem::Serialize(ar);
        return;
    }
    SerializeByte(ar, 0);
    formItem::Serialize(ar);
}

void fiBtn::Draw(SDC& dc)
{
    // One failing condition is enough to leave the button undrawn: it shows only on an interactive
    // surface outside form entry, never in PDF or offscreen drawing.
    if (dc.m_interactive && !dc.m_formEntry && !dc.m_pdfTarget && !dc.m_offscreen)
        formItem::Draw(dc);
}

kShape* fiBtn::Clone() const
{
    // The cast selects the constructor that takes the base part; CopyFrom is then given the whole
    // button. The caller takes over the new object.
    auto* copy = new fiBtn(static_cast<const kCfWrap&>(*this));
    copy->CopyFrom(*this);
    return copy;
}

void fiBtn::SaveFormsetValues()
{
    formItem::SaveFormsetValues();
    // Each value is kept a second time under its id plus the formset offset. The list covers every
    // id that QualifyForRow passes on, whichever action the button has now.
    for (uint16_t id : {1307, 1308, 1309, 1310, 1311, 1312, 1313, 1324, 1315, 1316, 1317, 1318, 1323, 1325, 1326, 1327})
        SetProperty(uint16_t(id + ItemProp::FormsetOffset), GetProperty(id));
}

void fiBtn::GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const
{
    ids.insert(ids.end(), {ItemProp::Label, BtnProp::ToolTip, ItemProp::PromptText});
}

void fiBtn::Qry_EditableProperties(const std::wstring&, std::vector<uint16_t>& ids,
                                   std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    // The list is built in three parts: ids common to all buttons, ids that depend on the action,
    // and a common tail. Action 11 offers the date destinations of action 1 together with the time
    // destination of action 10, plus 1314.
    ids.insert(ids.end(), {1121, 17, 18, 21, 508, 1301});
    switch (GetAction()) {
    case 1: ids.insert(ids.end(), {1307, 1308, 1309, 1310, 1311, 1312, 1313}); break;
    case 2:
        ids.insert(ids.end(), {1318, 1315, 1316, 1317});
        flags.emplace_back(1, ItemShapeFlag::HideInFrmEditor);
        break;
    case 3: ids.push_back(1322); break;
    case 7: ids.push_back(1323); break;
    case 8:
    case 9: ids.push_back(1113); break;
    case 10: ids.push_back(1324); break;
    case 11: ids.insert(ids.end(), {1307, 1308, 1309, 1310, 1311, 1312, 1313, 1324, 1314}); break;
    case 12: ids.push_back(1325); break;
    case 13: ids.insert(ids.end(), {1326, 1327, 1328}); break;
    case 15:
    case 16:
    case 17:
    case 18:
    case 19: ids.push_back(1329); break;
    default: break;
    }
    ids.insert(ids.end(), {1302, 1303, 1104, 1103});
    flags.emplace_back(ItemFlag::kGroup, ItemFlag::ReadOnly);
    flags.emplace_back(1, ItemShapeFlag::IgnoreItem);
}

// The empty override keeps a button out of the XML output, in line with IsOutputEnabled returning
// false.
void fiBtn::StoreToXmlOutput(XmlCursor&, kFormDocument*, kDrawing*, const std::wstring&, kXmlInstanceList&, int32_t,
                             const kParentResources*, kXmlErrorMap*)
{
}

void fiBtn::StoreImplicitXml(XmlCursor& xml, const kParentResources*, uint32_t options)
{
    const std::wstring name = GetImplicitXmlName();
    // A button without an implicit name has no element to be found under, so nothing is written,
    // not even an empty element.
    if (!IsDateAction(GetAction()) || name.empty())
        return;
    xml.AddElem(name);
    xml.SetAttrib(L"datatype", L"fiBtn");
    StoreImplicitXmlIdentity(xml, options);
    xml.AddChildElem(L"valueLastSelected", GetProperty(BtnProp::LastSelected));
}

void fiBtn::LoadImplicitXml(XmlCursor& xml, const kParentResources* context)
{
    // Must return before the cursor moves: a button that stored nothing has no element to enter.
    if (!IsDateAction(GetAction()) || GetImplicitXmlName().empty())
        return;
    std::wstring value;
    // Every IntoElem needs the OutOfElem below, or the caller's cursor would stay one level too
    // deep. Unexpected nodes are logged and skipped. If the value node is missing, the empty text
    // clears the last chosen moment.
    xml.IntoElem();
    while (xml.FindElem()) {
        if (xml.GetTagName() == L"valueLastSelected")
            value = xml.GetData();
        else
            LOG_SCOPE(Log::ERR, "fiBtn::LoadImplicitXml",
                      L"Unexpected node found: " + xml.GetTagName() + L" expected <valueLastSelected>");
    }
    xml.OutOfElem();
    SetProperty(BtnProp::LastSelected, value);
    if (context)
        RecalcDependents(*context);
}

void fiBtn::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    if (code == L"CREATING_DOSSEK_FROM_XML" && IsDateAction(GetAction()) &&
        !GetProperty(BtnProp::LastSelected).empty() && record.parentResources) {
        // The destinations are filled before the script event fires, so that the script finds the
        // new values. The base class gets the broadcast in either case.
        Exec_SetDateTimeFormats(*record.parentResources);
        FireScriptEvent(5, *record.parentResources); // as after a click on the button
    }
    formItem::Ntfy_Broadcast(code, argument, record);
}

// ---- rows ---------------------------------------------------------------------------------

bool fiBtn::FindRowTarget(kLayer& layer, int32_t& rowId) const
{
    // Only the lookups touch the layer; the choice itself is made in ChooseRowTarget, which can
    // therefore run over any source of rows.
    return ChooseRowTarget([&](const CRowKey& k) { return layer.FindRowByKey(k); },
                           [&](const CRowKey& k) { return layer.FindRepeatingRowForKey(k); }, rowId);
}

bool fiBtn::ChooseRowTarget(const RowLookup& findRow, const RowLookup& findRepeating, int32_t& rowId) const
{
    rowId = 0;
    const int32_t action = GetAction();
    const CRowKey key(GetProperty(ItemProp::RowKey));
    kShape* own = key.IsEmpty() ? nullptr : findRow(key);
    // A button outside a row, or whose row is not found, still gets an element, with row id 0.
    // This holds for the row actions too, because the check at the end is not reached.
    if (!own)
        return true;
    const std::wstring tag = GetProperty(BtnProp::RowTag);
    // The first row from the own one outwards whose formset Name is the tag.
    kShape* tagged = nullptr;
    // With the key 3.1.2 this tries 3.1.2, then 3.1, then 3, and takes the nearest match. A
    // missing row ends the walk, even if rows further out exist.
    for (CRowKey k = key; !k.IsEmpty(); k = ParentOf(k)) {
        kShape* row = findRow(k);
        if (!row)
            break;
        if (EqualsNoCase(row->GetProperty(ItemProp::FormsetName), tag)) {
            tagged = row;
            break;
        }
    }
    kShape* target = nullptr;
    const int32_t ownType = IntOf(*own, ItemProp::FormRowType);
    switch (action) {
    // Without a row of type 10 the target stays empty, but the element is still made.
    case 6:
        if (ownType == 10)
            target = own;
        break;
    case 14:
        // The own row serves if its type is 10 or 0, and a blank type reads as 0. Otherwise only
        // the direct parent is tried, under the same condition; no row further out is considered.
        if (ownType == 10 || ownType == 0) {
            target = own;
        } else if (const CRowKey up = ParentOf(key); !up.IsEmpty()) {
            // A top-level row has no parent (a row without a key is none).
            if (kShape* parent = findRow(up)) {
                const int32_t t = IntOf(*parent, ItemProp::FormRowType);
                if (t == 10 || t == 0)
                    target = parent;
            }
        }
        if (!target)
            return false;
        break;
    case 15:
    case 17: {
        // The repeating row is taken when the tag is blank or names it and its count is below the
        // maximum. With a maximum of 3, a count of 2 passes and 3 does not; a maximum of 0 or
        // blank sets no limit.
        kShape* s = findRepeating(key);
        const int32_t max = s ? IntOf(*s, BtnProp::RowOccursMax) : 0;
        if (s && (tag.empty() || EqualsNoCase(s->GetProperty(ItemProp::FormsetName), tag)) &&
            (max == 0 || IntOf(*s, ItemProp::RowCount1907) < max))
            target = s;
        else if (tagged)
            target = tagged;
        else
            return false;
        break;
    }
    case 16:
        // The count must exceed 1, so a row with a single occurrence left gets no element. A blank
        // tag means the own row, a given tag the nearest row that carries it.
        if (tag.empty() && ownType == 10 && IntOf(*own, ItemProp::RowCount1907) > 1)
            target = own;
        else if (!tag.empty() && tagged && IntOf(*tagged, ItemProp::RowCount1907) > 1)
            target = tagged;
        else
            return false;
        break;
    default:
        break;
    }
    rowId = target ? target->GetId() : 0;
    // Actions 14 to 17 cannot work without a row, so an id of 0 refuses the element; for other
    // actions 0 simply means no target.
    return !(action >= 14 && action <= 17 && rowId == 0);
}

std::unique_ptr<feItem> fiBtn::CreateEntryEditor(kDrawing& form, uint32_t layerId)
{
    if (FlagWord & ItemShapeFlag::HideInFrmEditor)
        return nullptr;
    int32_t row = 0;
    // A layer that is not found leaves the row at 0 and the element is still made; only a refusal
    // by the row choice suppresses it.
    if (kLayer* layer = form.FindLayerById(int32_t(layerId)))
        if (!FindRowTarget(*layer, row))
            return nullptr;
    auto element = std::make_unique<feBtnEntry>(GetBounds(), GetName(), layerId, uint32_t(GetId()), GetAction());
    // The row is kept as a number and as text, and both must name the same row. The element holds
    // copies of the property texts, so later changes to the button do not reach it.
    element->rowTargetId = row;
    element->rowTarget = std::to_wstring(row);
    element->action = GetProperty(BtnProp::Action);
    element->label = GetProperty(ItemProp::Label);
    element->image = GetProperty(BtnProp::Image);
    element->toolTip = GetProperty(BtnProp::ToolTip);
    return element;
}

void fiBtn::ValidateProperties(kBroadcastResources& record)
{
    formItem::ValidateProperties(record);
    const std::wstring tag = GetProperty(BtnProp::RowTag);
    if (tag.empty() || !record.issues)
        return;
    kDrawing* form = dynamic_cast<kDrawing*>(record.drawing);
    // The form may come directly in the record or through its parent resources; a drawing of
    // another kind casts to null and ends the check.
    if (!form && record.parentResources)
        form = dynamic_cast<kDrawing*>(record.parentResources->drawing);
    kLayer* layer = form ? form->FindLayer(L"Form Entry") : nullptr;
    if (!layer)
        return;
    std::vector<kShape*> rows;
    layer->GetFormRows(rows);
    if (RowTagIsAmbiguous(rows, tag))
        AddPropertyIssue(*record.issues, L"Error", ItemProp::Name, tag,
                         L"Multiple rows have this tag name. Button cannot identify a unique row target");
}

bool fiBtn::RowTagIsAmbiguous(const std::vector<kShape*>& rows, const std::wstring& tag)
{
    CRowKey remembered;
    for (kShape* row : rows) {
        if (!EqualsNoCase(row->GetProperty(ItemProp::FormsetName), tag))
            continue;
        // Compares formset keys, not the keys of the rows themselves: repeated occurrences that
        // all stem from formset row 2 are one target, while tagged rows from 2 and 5 are
        // ambiguous. An empty key is not remembered, so the first non-empty one becomes the
        // reference.
        const CRowKey key(row->GetProperty(uint16_t(ItemProp::RowKey + ItemProp::FormsetOffset)));
        if (remembered.IsEmpty())
            remembered = key;
        else if (!key.IsSameKey(remembered))
            return true;
    }
    return false;
}

void fiBtn::QualifyForRow(formItem& row, const std::wstring& index)
{
    formItem::QualifyForRow(row, index);
    std::vector<uint16_t> ids;
    // Only destinations that belong to the current action are qualified; values left over from
    // another action stay as they are.
    switch (GetAction()) {
    case 1:
    case 10:
    case 11: ids = {1307, 1308, 1309, 1310, 1311, 1312, 1313, 1324}; break;
    case 2: ids = {1315, 1316, 1317, 1318}; break;
    case 7: ids = {1323}; break;
    case 13: ids = {1326, 1327}; break;
    default: break;
    }
    for (uint16_t id : ids)
        QualifyProperty(id, row);
}

void fiBtn::Recalculate(const kParentResources& resources)
{
    // The window is null when there is no parent or when it cannot receive messages; ApplyFormula
    // then does nothing.
    kViewWindow* view = resources.parent ? resources.parent->window : nullptr;
    ApplyFormula(dynamic_cast<CMsgTarget*>(view), resources);
}

void fiBtn::ApplyFormula(CMsgTarget* window, const kParentResources& resources)
{
    ftFormula* f = GetFormula();
    const std::wstring text = GetProperty(ItemProp::Formula);
    if (!f || text.empty() || !window)
        return;
    // The value is set before the message goes out, so descendants that react to 1806 already find
    // the new result.
    SetFormulaTarget(resources, GetItemFormulaValue(resources, L""), text);
    SendToDescendants(window, 1806, 0, 0);
}
