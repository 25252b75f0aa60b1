/*
 * Implements a form row: a rectangle on a form that groups entry items and nests in other rows
 * through a dotted Row Key such as "0.1.2". Before a form set is saved, nesting is worked out from
 * the rectangles and written into the keys; later passes rebuild the tree from the keys alone.
 * Those passes walk from parent to child and hand down names, XML paths, indexes and
 * classification, so a row must be qualified before its children. Callers pass the layer's rows
 * and items as two vectors, and while paging an index built for those same vectors replaces the
 * searches. The rest covers drawing, the row menu, timestamps, rows kept together on a page, and
 * checks on the design.
 */
#include "forms/fi_form_row.h"

#include <algorithm>
#include <climits>
#include <ctime>

#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/closed_figures.h"
#include "forms/fe_item.h"
#include "forms/fi_text.h"
#include "forms/form_services.h"
#include "platform/archive/archive.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/cmd_machine.h"
#include "shapes/events.h"
#include "shapes/drawing_context.h"
#include "shapes/style.h"
#include "shapes/style_elements.h"

IMPLEMENT_SERIAL(fiFormRow, formItem, 1)

using GlobalUtil::EqualsNoCase;
using GlobalUtil::Trim;
using GlobalUtil::TrimRight;

namespace {
// Yields null for a null pointer as well as for a shape that is not a row, so callers need one
// test.
fiFormRow* AsRow(kShape* s) { return dynamic_cast<fiFormRow*>(s); }

bool IsDiagramView(const kShape& s) { return IsKindOfNamed(s, "fiDrView"); }

// Centre of bounds with halves truncated toward zero.
void CentreOf(const WorldRect& b, int32_t& x, int32_t& y)
{
    // The subtraction is done in 64 bits because an extent such as -2000000000 to 2000000000 does
    // not fit in 32. With left 10 and right 15 the centre is 10 + 5 / 2 = 12.
    x = int32_t(b.left + (int64_t(b.right) - b.left) / 2);
    y = int32_t(b.bottom + (int64_t(b.top) - b.bottom) / 2);
}

// World y grows upward, so bottom is the smaller value. Points on an edge count as inside.
bool Contains(const WorldRect& r, int32_t x, int32_t y)
{
    return r.left <= x && x <= r.right && r.bottom <= y && y <= r.top;
}

// Works in double because the product of two 32-bit extents can overflow an integer.
double Area(const WorldRect& r) { return (double(r.right) - r.left) * (double(r.top) - r.bottom); }

// Replaces a token (already lower case in `text`) by a value.
std::wstring ReplaceToken(std::wstring text, const std::wstring& token, const std::wstring& value)
{
    // The search goes on behind the inserted value, so a value that contains the token itself is
    // not expanded again and the loop ends.
    for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
    return text;
}
} // namespace

// ---- archive, copies, flags ------------------------------------------------------------

void fiFormRow::Serialize(CArchive& ar)
{
    // The order is schema byte, flags, then the base part; the loading branch below must read in
    // the same order.
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        uint32_t flags = RowFlags;
        SerializeOptionalUInt(ar, flags, kSchema, 2);
        formItem::Serialize(ar);
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    // Schema 0 and schemas newer than this code knows are refused before anything else is read.
    if (schema == 0 || schema > kSchema)
        throw ArchiveException(ArchiveException::badSchema, "fiFormRow schema");
    uint32_t flags = 0;
    SerializeOptionalUInt(ar, flags, schema, 2);
    formItem::Serialize(ar);
    // Flags are held in a local until the base part has loaded, so an exception there leaves
    // RowFlags unchanged.
    RowFlags = flags;
    // Rows stored before schema 3 kept this setting as a flag bit. It becomes the value 20 of the
    // property and the bit is cleared, so storing the row again does not carry both. This runs
    // after the base part has loaded, so nothing read later can overwrite the property.
    if (schema < 3 && (RowFlags & RowFlag::ObsoleteAutoAdd)) {
        SetPropertyInt(RowProp::FormRowAutoAdd, 20);
        RowFlags &= ~RowFlag::ObsoleteAutoAdd;
    }
}

// The caller owns the returned row. Both flag words are assigned after CopyFrom, so the copy
// carries them whatever CopyFrom itself transfers.
kShape* fiFormRow::Clone() const
{
    auto* copy = new fiFormRow(static_cast<const kCfWrap&>(*this));
    copy->CopyFrom(*this);
    copy->ItemFlags = ItemFlags;
    copy->RowFlags = RowFlags;
    return copy;
}

// A shape without a key yields one shared empty key, which spares callers a null test. The result
// is a reference, good only while the shape holds that key object.
const CRowKey& fiFormRow::KeyOf(const kShape& shape)
{
    static const CRowKey empty;
    const CRowKey* k = shape.GetRowKey().get();
    return k ? *k : empty;
}

// Gives the figure's own rectangle without the pen width, unlike GetBounds. A row without a figure
// yields a default WorldRect.
WorldRect fiFormRow::RowRect() const
{
    WorldRect b;
    if (GetFigure())
        GetFigure()->GetBounds(b);
    return b;
}

// A positive amount lowers the bottom edge, since y grows upward; a negative one raises it, but
// not past the top. With top 1000 and bottom 400, an amount of 100 gives bottom 300, while -900
// would give 1300 and is held at 1000, a row of height 0. Whatever figure the row had is replaced
// by a rectangle.
void fiFormRow::Exec_ResizeRow(int32_t bottomDown)
{
    if (!GetFigure() || bottomDown == 0)
        return;
    WorldRect b;
    GetFigure()->GetBounds(b);
    // Computed in 64 bits so that the clamp sees the true value rather than a wrapped one.
    const int64_t bottom = int64_t(b.bottom) - bottomDown;
    SetFigure(new cfRect(WorldRect{b.left, b.top, b.right, int32_t(std::clamp<int64_t>(bottom, INT32_MIN, b.top))}));
}

// Returns the masked bits, not 0 or 1. The row's own flag group is answered from RowFlags; other
// groups belong to the base class.
uint32_t fiFormRow::Qry_Flag(uint32_t group, uint32_t mask) const
{
    if (group == RowFlag::kGroup)
        return RowFlags & mask;
    return formItem::Qry_Flag(group, mask);
}

void fiFormRow::Exec_FlagSet(uint32_t group, uint32_t mask, bool on)
{
    if (group != RowFlag::kGroup) {
        formItem::Exec_FlagSet(group, mask, on);
        return;
    }
    RowFlags = on ? RowFlags | mask : RowFlags & ~mask;
}

// RowFlags change only when the source is a row too; from another kind of shape just the base
// attributes are taken.
void fiFormRow::CopyAttributesFrom(const kShape& other)
{
    if (auto* row = dynamic_cast<const fiFormRow*>(&other))
        RowFlags = row->RowFlags;
    formItem::CopyAttributesFrom(other);
}

// Appends to both lists without clearing them. In each flag pair the first number is the group
// that Qry_Flag and Exec_FlagSet switch on, so pairs with kGroup reach RowFlags and the others go
// to the base class.
void fiFormRow::Qry_EditableProperties(const std::wstring&, std::vector<uint16_t>& ids,
                                       std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    ids.insert(ids.end(), {1121, 17, 18, 21, 1901, 1908, 1301, 508, 509});
    // These properties are offered for repeating rows alone.
    if (IsRepeating())
        ids.insert(ids.end(), {1902, 1903, 1906, 1907, 1912});
    ids.insert(ids.end(), {1914, 60, 1103, 1101, 1119, 1116, 1915});
    flags.insert(flags.end(), {{1, ItemShapeFlag::HideInFrmEditor},
                               {1, ItemShapeFlag::SuppressPrint},
                               {RowFlag::kGroup, RowFlag::RowGuidInXml},
                               {RowFlag::kGroup, RowFlag::RowSupPrint},
                               {1, ItemShapeFlag::ExcludeRowEmpty},
                               {1, ItemShapeFlag::IgnoreItem}});
}

// Guids are exchanged in two rounds over a map shared through the record. The first round enters a
// new guid for each old one, the second looks the old one up and swaps it, so the first must have
// finished before the second starts. The codes handled here are not passed on to the base class.
void fiFormRow::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    if (code == L"FORMSET_PRESAV") {
        // An emptied guid is filled again by RenumberChildRows, which creates one for each child
        // row that has none.
        SetProperty(ItemProp::Guid, L"");
        return;
    }
    if (code == L"GUIDS_PRE_REPLACE") {
        // Rows that share a guid also share one map entry, so they end up with the same new guid.
        if (record.guidMap && !GetProperty(ItemProp::Guid).empty())
            (*record.guidMap)[GetProperty(ItemProp::Guid)] = GlobalUtil::NewGuidString();
        return;
    }
    if (code == L"GUIDS_NOW_REPLACE") {
        if (record.guidMap && !GetProperty(ItemProp::Guid).empty()) {
            auto it = record.guidMap->find(GetProperty(ItemProp::Guid));
            // A guid that was not entered in the first round stays as it is.
            if (it != record.guidMap->end() && !it->second.empty())
                SetProperty(ItemProp::Guid, it->second);
        }
        return;
    }
    formItem::Ntfy_Broadcast(code, argument, record);
}

void fiFormRow::Draw(SDC& dc)
{
    // The designer shows rows as outlines; everywhere else (form entry, printed and
    // exported pages) a row shows only while the form-entry window marks it.
    const bool marked = (StateBits & RowMark::Highlighted) != 0;
    // Interactive drawing alone does not mean the designer, because the form-entry window is
    // interactive as well.
    const bool designer = dc.m_interactive && !dc.m_formEntry;
    if (!designer && !marked)
        return;
    kCfWrap outline(RowRect());
    if (marked && !designer) {
        outline.GetStyle().SetLineColorRGB(RGB(0xFF, 0xFF, 0x99), 0);
        // The line is six screen pixels wide at any zoom: with 10 world units per pixel the weight
        // is 60. The clamp keeps the result within the 16 bits of a line weight.
        outline.GetStyle().SetLineWeight(uint16_t(std::clamp<int64_t>(int64_t(2 * 3 * dc.m_worldPerPixel), 0, 0xFFFF)));
    }
    outline.Draw(dc);
}

// Draws the classification frame, and just outside the designer. Both the frame description and a
// classification must be present.
void fiFormRow::DrawOverlay(SDC& dc)
{
    if ((dc.m_interactive && !dc.m_formEntry) || GetProperty(RowProp::RowClassRect).empty() ||
        GetProperty(ItemProp::Classification).empty())
        return;
    const DgmScale& scale = dc.GetScale();
    WorldRect r = RowRect();
    // This width holds unless the fifth piece of the description gives another.
    int32_t width = scale.TwipsToLu(50);
    const std::wstring pieces = GetProperty(RowProp::RowClassRect);
    size_t start = 0;
    // The description holds up to five comma-separated lengths: insets for left, top, right and
    // bottom, then the line width. An empty or unreadable piece keeps its default but still uses
    // up its position, so in "a,,b" the b is the right inset.
    for (int piece = 0; piece < 5 && start <= pieces.size(); ++piece) {
        size_t comma = pieces.find(L',', start);
        if (comma == std::wstring::npos)
            comma = pieces.size();
        const std::wstring text = Trim(pieces.substr(start, comma - start));
        start = comma + 1;
        int32_t lu = 0;
        if (text.empty() || !scale.ParseUserLength(text, lu))
            continue;
        switch (piece) {
        case 0: r.left += lu; break;
        case 1: r.top -= lu; break;
        case 2: r.right -= lu; break;
        case 3: r.bottom += lu; break;
        // Cut to 16 bits here so that the cast to a line weight further down loses nothing.
        default: width = int32_t(uint32_t(lu) & 0xFFFF); break;
        }
    }
    // The line is centred on its path, so the path moves inward by half the width to keep the
    // frame within the rectangle. A width of 10 moves each side by 5.
    const int32_t half = width / 2;
    kCfWrap outline(WorldRect{r.left + half, r.top - half, r.right - half, r.bottom + half});
    if (viColor colour; GetStyle().GetLineColor(colour))
        outline.GetStyle().SetLineColor(colour);
    outline.GetStyle().SetLineWeight(uint16_t(width));
    outline.Draw(dc);
}

// ---- item operations ---------------------------------------------------------------------

void fiFormRow::WriteXmlValue(XmlCursor& xml, kFormDocument*, kDrawing*, const kParentResources*, kXmlErrorMap*)
{
    // The guid is the value a row contributes to the XML. AssignXmlPaths decides whether the row
    // has a path to write it under.
    xml.SetData(GetProperty(ItemProp::Guid));
}

// The last value of each entry is true when the command does not apply at present. With a maximum
// of 3, a count of 3 and index 2, the two inserts, Clone, Move Down and Move to Bottom are marked,
// while Delete is not.
std::unique_ptr<kFormMenu> fiFormRow::CreateRowContextMenu() const
{
    auto menu = std::make_unique<kFormMenu>();
    menu->menuId = 2612;
    const int32_t max = GetPropertyInt(RowProp::RowOccursMax), count = GetPropertyInt(RowProp::RowCount),
                  index = GetPropertyInt(RowProp::RowIndex);
    // A maximum of 0 or less means no limit. The index is widened before 1 is added so that it
    // cannot overflow.
    const bool full = max > 0 && count >= max, first = index == 0, last = int64_t(index) + 1 == count;
    const bool viewBody = IsViewBodyRow();
    // An ordinary row can be deleted unless it is the single occurrence left. For a view body row
    // the NewViews state bit decides instead, and the insert and clone commands are not offered at
    // all.
    const bool canDelete = viewBody ? (StateBits & RowMark::NewViews) != 0 : count != 1;
    if (!viewBody)
        menu->entries.push_back({40507, L"Insert", full});
    menu->entries.push_back({40503, L"Delete", !canDelete});
    if (!viewBody) {
        menu->entries.push_back({40504, L"Insert at Bottom", full});
        menu->entries.push_back({40510, L"Clone", full});
    }
    menu->entries.push_back({40501, L"Move Up", first});
    menu->entries.push_back({40502, L"Move Down", last});
    menu->entries.push_back({40505, L"Move to Top", first});
    menu->entries.push_back({40506, L"Move to Bottom", last});
    return menu;
}

// The base class stores the classification. The colour is used as a fill only on rows that
// describe a classification frame.
void fiFormRow::SetClassification(const kParentResources* resources, const std::wstring& code,
                                  const std::wstring& text, int32_t colour)
{
    formItem::SetClassification(resources, code, text, colour);
    if (GetProperty(RowProp::RowClassRect).empty())
        return;
    // This value is one above the highest 24-bit colour, 0xFFFFFF, so it cannot clash with a real
    // colour; it takes the fill away.
    if (colour == 0x1000000)
        GetStyle().RemoveElement(RUNTIME_CLASS(ksFill));
    else
        GetStyle().SetFillColorRGB(COLORREF(colour), 1, 0);
    ReleaseTransient();
}

// Finds the row one level up. The result is null for a top-level row, whose parent key is empty,
// which ends the climb in StampRowTimestamps.
kShape* fiFormRow::GetRowKeyShape(kLayer& layer) const
{
    const CRowKey parent = Key().GetParentKey();
    return parent.IsEmpty() ? nullptr : layer.FindRowByKey(parent);
}

// Does nothing unless there is a compiled formula, formula text and an entry layer. The value is
// worked out first and then passed on together with the formula text, which SetFormulaTarget
// receives as its last argument.
void fiFormRow::Recalculate(const kParentResources& resources)
{
    kDrawing* form = FormItemUtil::FormOf(&resources);
    if (!m_formula || GetProperty(ItemProp::Formula).empty() || !FormItemUtil::EntryLayer(form))
        return;
    const std::wstring value = GetItemFormulaValue(resources, L"");
    SetFormulaTarget(resources, value, GetProperty(ItemProp::Formula));
}

// Builds the full name from the parent's full name, so the parent must have been qualified
// already. Parent "Order", own name "Line" and index "2" give "Order:Line[2]". It starts from
// FormsetName and not from the current name, so repeated calls do not pile up prefixes.
void fiFormRow::QualifyName(formItem& parent, const std::wstring& index)
{
    std::wstring name = Trim(GetProperty(RowProp::FormsetName));
    if (name.empty())
        name = L"unnamed";
    if (IsRepeating() && !index.empty())
        name += L"[" + index + L"]";
    const std::wstring parentName = parent.GetName();
    SetProperty(ItemProp::Name, parentName.empty() ? name : TrimRight(parentName, L":") + L":" + name);
}

void fiFormRow::QualifyForRow(formItem& parent, const std::wstring& index)
{
    QualifyName(parent, index);
    // Classification flows down from the parent unless the row has a frame description of its own.
    // As RenumberChildRows goes from the top down, a code set on an upper row reaches rows several
    // levels below in one pass.
    if (!parent.GetProperty(ItemProp::ClassCode).empty() && GetProperty(RowProp::RowClassRect).empty()) {
        SetProperty(ItemProp::ClassCode, parent.GetProperty(ItemProp::ClassCode));
        SetProperty(ItemProp::Classification, parent.GetProperty(ItemProp::Classification));
    }
}

void fiFormRow::QualifyProperty(uint16_t id, formItem& parent)
{
    if (id == ItemProp::Name)
        QualifyName(parent, L"");
}

void fiFormRow::QualifyXmlPath(formItem& parent) { QualifyXmlPath(parent, L""); }

// A path that starts with a slash stands alone and ignores the parent; any other is appended to
// the parent's path. Parent "/form/", own path "line" and index "2" give "/form/line[2]".
void fiFormRow::QualifyXmlPath(formItem& parent, const std::wstring& index)
{
    std::wstring f = TrimRight(GetProperty(RowProp::FormsetXmlPath), L"/");
    const std::wstring p = TrimRight(parent.GetProperty(ItemProp::XmlPath), L"/");
    if (IsRepeating()) {
        if (f.empty())
            return;
        f += L"[" + index + L"]";
    }
    // Without a parent path a relative path has nothing to hang on, so the result is empty. A row
    // with no path of its own passes the parent's path through, which lets its items still find
    // their place.
    if (!f.empty() && f[0] == L'/')
        SetProperty(ItemProp::XmlPath, f);
    else if (p.empty())
        SetProperty(ItemProp::XmlPath, L"");
    else
        SetProperty(ItemProp::XmlPath, f.empty() ? p : p + L"/" + f);
}

// ---- queries -------------------------------------------------------------------------------

bool fiFormRow::CanAddRow() const
{
    const int32_t max = GetPropertyInt(RowProp::RowOccursMax);
    return IsRepeating() && (max <= 0 || max > GetPropertyInt(RowProp::RowCount));
}

// Either the special-use setting or the name, in any letter case, makes a row a view body.
bool fiFormRow::IsViewBodyRow() const
{
    return GetPropertyInt(RowProp::FormRowSpecialUse) == 1 || EqualsNoCase(GetProperty(RowProp::FormsetName), L"ViewBody");
}

void fiFormRow::GetChildRows(const std::vector<kShape*>& rows, std::vector<fiFormRow*>& children) const
{
    children.clear();
    // The index is matched by the address of the vector, so passing a copy of the rows falls back
    // to the walk. If the index applies but has no entry for the key, the row has no children and
    // no walk follows.
    if (const kRowShapeIndex* index = PagingIndex(); index && index->rows == &rows) {
        if (auto it = index->childrenByParent.find(GetProperty(RowProp::RowKey)); it != index->childrenByParent.end())
            for (fiFormRow* r : it->second)
                if (r != this)
                    children.push_back(r);
        return;
    }
    const CRowKey& k = Key();
    for (kShape* s : rows) {
        fiFormRow* r = AsRow(s);
        if (!r || r == this)
            continue;
        const CRowKey& rk = r->Key();
        if (rk.Depth() == k.Depth() + 1 && rk.IsBelow(k))
            children.push_back(r);
    }
}

// Finds the shapes that carry the same key as this row. Other rows are not filtered out here, so
// callers that want fields must test for them.
void fiFormRow::GetRowItems(const std::vector<kShape*>& items, std::vector<kShape*>& rowItems) const
{
    rowItems.clear();
    if (const kRowShapeIndex* index = PagingIndex(); index && index->items == &items) {
        if (auto it = index->itemsByKey.find(GetProperty(RowProp::RowKey)); it != index->itemsByKey.end())
            for (kShape* s : it->second)
                if (s != this)
                    rowItems.push_back(s);
        return;
    }
    const CRowKey& k = Key();
    for (kShape* s : items)
        if (s && s != this && KeyOf(*s).IsEqual(k))
            rowItems.push_back(s);
}

// A row with children is judged by its children alone, and items directly on it do not count. A
// row without children is empty when none of its items has a value, which includes having no
// items.
bool fiFormRow::Qry_RowIsEmpty(const std::vector<kShape*>& rows, const std::vector<kShape*>& items) const
{
    std::vector<fiFormRow*> children;
    GetChildRows(rows, children);
    if (!children.empty()) {
        for (fiFormRow* c : children)
            if (!c->Qry_RowIsEmpty(rows, items))
                return false;
        return true;
    }
    std::vector<kShape*> own;
    GetRowItems(items, own);
    for (kShape* s : own)
        if (auto* item = dynamic_cast<formItem*>(s); item && !AsRow(s) && !item->IsValueEmpty())
            return false;
    return true;
}

// Returns 0 when there is no entry layer or no match. The first match in layer order wins,
// read-only items and buttons included, which differs from GetLastEntryItemId.
int32_t fiFormRow::GetFirstEntryItemId(kDrawing& form) const
{
    kLayer* layer = FormRowUtil::Entry(form);
    if (!layer)
        return 0;
    std::vector<kShape*> all;
    layer->GetShapes().CollectAll(all);
    const std::wstring k = GetProperty(RowProp::RowKey);
    for (kShape* s : all)
        if (auto* item = dynamic_cast<formItem*>(s); item && !AsRow(s) && s->GetProperty(RowProp::RowKey) == k &&
                                                     item->Qry_NotCollapsed())
            return s->GetId();
    return 0;
}

int32_t fiFormRow::GetLastEntryItemId(kDrawing& form) const
{
    kLayer* layer = FormRowUtil::Entry(form);
    if (!layer)
        return 0;
    std::vector<kShape*> all;
    layer->GetShapes().CollectAll(all);
    const std::wstring k = GetProperty(RowProp::RowKey);
    // Walks backward, so the first item to pass the tests is the last one on the row that can be
    // filled in.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        auto* item = dynamic_cast<formItem*>(*it);
        if (!item || AsRow(*it) || (*it)->GetProperty(RowProp::RowKey) != k || !item->Qry_NotCollapsed())
            continue;
        if (item->HasItemFlag(ItemFlag::ReadOnly) || IsKindOfNamed(**it, "fiBtn"))
            continue;
        return (*it)->GetId();
    }
    return 0;
}

void fiFormRow::GetDescendantRows(kDrawing& form, std::vector<fiFormRow*>& out) const
{
    out.clear();
    kLayer* layer = FormRowUtil::Entry(form);
    if (!layer)
        return;
    std::vector<kShape*> rows;
    layer->GetFormRows(rows);
    const CRowKey k = Key();
    for (kShape* s : rows)
        if (fiFormRow* r = AsRow(s); r && r->Key().IsBelow(k))
            out.push_back(r);
    // Deepest rows come first, so a caller going through the list meets a row's descendants before
    // the row itself. Rows of equal depth keep their layer order.
    std::stable_sort(out.begin(), out.end(),
                     [](fiFormRow* a, fiFormRow* b) { return a->Key().Depth() > b->Key().Depth(); });
}

// ---- row tree ------------------------------------------------------------------------------

void fiFormRow::RenumberChildRows(const kParentResources* context, const std::vector<kShape*>& rows,
                                  const std::vector<kShape*>& items, int32_t index)
{
    std::vector<fiFormRow*> children;
    GetChildRows(rows, children);
    if (children.empty()) {
        const std::wstring text = IsRepeating() && index >= 0 ? std::to_wstring(index) : std::wstring();
        std::vector<kShape*> own;
        GetRowItems(items, own);
        for (kShape* s : own)
            if (auto* item = dynamic_cast<formItem*>(s); item && !AsRow(s))
                item->QualifyForRow(*this, text);
        return;
    }
    // Counts neighbouring repeats that share a FormsetRowKey. Children A, A, B, A with B not
    // repeating get 0, 1, none, 0, because B ends the run.
    int32_t c = -1;
    fiFormRow* previous = nullptr;
    for (fiFormRow* child : children) {
        std::wstring text;
        if (child->IsRepeating()) {
            const bool sameRun = previous && previous->IsRepeating() && c >= 0 &&
                                 previous->GetProperty(RowProp::FormsetRowKey) == child->GetProperty(RowProp::FormsetRowKey);
            c = sameRun ? c + 1 : 0;
            text = std::to_wstring(c);
        } else {
            c = -1;
        }
        // The child is qualified before the recursion, since the rows and items below build their
        // names from its name.
        child->QualifyForRow(*this, text);
        child->RenumberChildRows(context, rows, items, child->IsRepeating() ? c : -1);
        if (child->IsRepeating())
            child->SetPropertyInt(RowProp::RowIndex, c);
        previous = child;
    }
    const CRowKey k = Key();
    for (fiFormRow* child : children) {
        // The second pass needs the RowIndex values set above, as index 0 marks the head of a run.
        // The head collects its group and writes index and count to each member, so three repeats
        // get 0, 1, 2 and a count of 3.
        if (child->IsRepeating() && child->GetPropertyInt(RowProp::RowIndex) == 0 && !child->FormsetKey().IsEmpty()) {
            std::vector<kShape*> group;
            kLayer::FilterRowsByParentKey(k, child->FormsetKey(),
                                          std::vector<kShape*>(children.begin(), children.end()), group);
            for (size_t i = 0; i < group.size(); ++i) {
                group[i]->SetPropertyInt(RowProp::RowIndex, int32_t(i));
                group[i]->SetPropertyInt(RowProp::RowCount, int32_t(group.size()));
            }
        }
        // A guid that is already there is kept, so renumbering does not change the identity of a
        // row.
        if (child->GetProperty(ItemProp::Guid).empty())
            child->SetProperty(ItemProp::Guid, GlobalUtil::NewGuidString());
    }
}

// Turns the drawn layout into the key tree. A row is a child when its centre lies in this row, its
// area is smaller, and no row of a size between the two also holds that centre.
void fiFormRow::Exec_FormsetPreSave(kLayer& layer, const std::vector<kShape*>& rows, kFormDocument* document)
{
    if (GetName().empty())
        SetProperty(ItemProp::Name, L"unnamed");
    if (IsViewBodyRow()) {
        if (document)
            document->SetDocProperty(kDocPropLassoViewsSupported, L"1");
        LOG_SCOPE(Log::INF, "fiFormRow::Exec_FormsetPreSave",
                  L"Setting DOCPROP_FORMSET_LASSO_VIEWS_SUPPORTED property to true");
    }
    // Nesting is judged on the rows' shape bounds, pens included.
    const WorldRect R = GetBounds();
    const double areaR = Area(R);
    std::vector<fiFormRow*> children;
    for (kShape* s : rows) {
        fiFormRow* S = AsRow(s);
        if (!S || S == this)
            continue;
        const WorldRect b = S->GetBounds();
        int32_t x, y;
        CentreOf(b, x, y);
        const double areaS = Area(b);
        // The area must be strictly smaller, so two rows of equal size do not contain each other,
        // and the recursion ends because areas shrink at each level.
        if (!Contains(R, x, y) || !(areaS < areaR))
            continue;
        bool nearer = false;
        for (kShape* t : rows) {
            fiFormRow* T = AsRow(t);
            if (!T || T == this || T == S)
                continue;
            const WorldRect tb = T->GetBounds();
            const double areaT = Area(tb);
            // With areas of 10000 for this row, 2500 for T and 100 for S, and the centre of S
            // inside both, S is left for T to claim when the recursion reaches T.
            if (Contains(tb, x, y) && areaT > areaS && areaT < areaR) {
                nearer = true;
                break;
            }
        }
        if (!nearer)
            children.push_back(S);
    }
    std::stable_sort(children.begin(), children.end(), [](fiFormRow* a, fiFormRow* b) {
        // Reading order goes by the rectangles themselves, whatever the pens.
        const WorldRect ba = a->RowRect(), bb = b->RowRect();
        // The higher top comes first because y grows upward; rows at the same height go from left
        // to right.
        if (ba.top != bb.top)
            return ba.top > bb.top;
        return ba.left < bb.left;
    });
    const std::wstring own = GetProperty(RowProp::RowKey);
    for (size_t i = 0; i < children.size(); ++i) {
        // The parent is raised before the recursion raises its children, so inner rows end up in
        // front of the outer row.
        layer.BringToFront(children[i]->GetId());
        // Below key "0.1" the children get "0.1.0", "0.1.1" and so on; below an empty key they get
        // "0", "1". The key must be set before the recursion, which builds the next level on it.
        children[i]->SetProperty(RowProp::RowKey, own.empty() ? std::to_wstring(i) : own + L"." + std::to_wstring(i));
        children[i]->Exec_FormsetPreSave(layer, rows, document);
    }
}

// Only the left and right edges are cut. A row from 0 to 1000 and a limit from 100 to 800 give 100
// to 800, with top and bottom as before. A limit with neither width nor height is ignored.
void fiFormRow::ClipHorizontally(const WorldRect& rect)
{
    // Only a rectangle is cut back: another figure keeps its outline.
    if (!(rect.right - int64_t(rect.left) > 0 || rect.top - int64_t(rect.bottom) > 0) ||
        !dynamic_cast<const cfRect*>(GetFigure()))
        return;
    WorldRect b;
    GetFigure()->GetBounds(b);
    const WorldRect clipped{std::max(b.left, rect.left), b.top, std::min(b.right, rect.right), b.bottom};
    // When nothing changes the figure stays in place, and ReleaseTransient is not called for
    // nothing.
    if (clipped == b)
        return;
    SetFigure(new cfRect(clipped));
    ReleaseTransient();
}

// Gives items their output paths from the top down. The row's own XmlPath must be set before the
// call, because items and child rows are qualified under it. An index of kRowLeftOut clears the
// paths of the whole subtree.
void fiFormRow::AssignXmlPaths(const std::vector<kShape*>& rows, const std::vector<kShape*>& items, int32_t index)
{
    std::vector<fiFormRow*> children;
    GetChildRows(rows, children);
    if (children.empty()) {
        const std::wstring text = IsRepeating() && index >= 0 && index != kRowLeftOut ? std::to_wstring(index) : L"";
        std::vector<kShape*> own;
        GetRowItems(items, own);
        for (kShape* s : own) {
            auto* item = dynamic_cast<formItem*>(s);
            if (!item || AsRow(s))
                continue;
            if (item->IsOutputEnabled() && index != kRowLeftOut) {
                item->QualifyXmlPath(*this);
                // The item's own index follows from the row path it was qualified under.
                (void)text;
            } else {
                item->SetProperty(ItemProp::XmlPath, L"");
            }
        }
        return;
    }
    int32_t b = -1;
    std::wstring previousKey;
    for (fiFormRow* child : children) {
        if (index == kRowLeftOut) {
            child->SetProperty(ItemProp::XmlPath, L"");
            child->AssignXmlPaths(rows, items, kRowLeftOut);
            continue;
        }
        if (!child->IsRepeating()) {
            b = -1;
            // An empty repeat is left out once a repeat has been counted. The first one stays even
            // when empty, so the structure still appears once in the output.
            previousKey.clear();
        } else if (b >= 0 && child->Qry_RowIsEmpty(rows, items)) {
            child->SetProperty(ItemProp::XmlPath, L"");
            child->AssignXmlPaths(rows, items, kRowLeftOut);
            continue;
        }
        std::wstring text;
        if (child->IsRepeating()) {
            const std::wstring key = child->GetProperty(RowProp::FormsetRowKey);
            // Left-out repeats do not advance the counter, so full, empty, full gives 0, left out,
            // 1 and the output has no gaps.
            b = (b == -1 || key != previousKey) ? 0 : b + 1;
            text = std::to_wstring(b);
            previousKey = key;
        }
        child->QualifyXmlPath(*this, text);
        child->AssignXmlPaths(rows, items, child->IsRepeating() ? b : -1);
        // A row's path is needed only while its subtree is qualified. Afterwards it is replaced by
        // the place of the row's guid, or emptied when no guid is wanted, so this has to follow
        // the recursion.
        const std::wstring path = child->GetProperty(ItemProp::XmlPath);
        child->SetProperty(ItemProp::XmlPath,
                           (child->RowFlags & RowFlag::RowGuidInXml) && !path.empty() ? path + L"/RowGuid" : L"");
    }
}

// Sets the briefing number and row index on items. Unlike the XML pass, it handles the row's own
// items even when the row has children.
void fiFormRow::NumberBriefingItems(const std::vector<kShape*>& rows, const std::vector<kShape*>& items,
                                    int32_t index, int32_t parentIndex)
{
    std::wstring rowText = IsRepeating() && index >= 0 && index < kRowLeftOut ? std::to_wstring(index) : L"";
    std::vector<kShape*> own;
    GetRowItems(items, own);
    for (kShape* s : own) {
        auto* item = dynamic_cast<formItem*>(s);
        if (!item || AsRow(s))
            continue;
        std::wstring briefing = item->GetProperty(RowProp::FormsetBriefing);
        // A briefing entry that does not read as a non-zero number counts as none, and a left-out
        // row clears its items' entries too.
        if (FormulaReadInt(briefing) == 0 || index == kRowLeftOut)
            briefing.clear();
        std::wstring text = rowText;
        if (!text.empty())
            item->SetPptNameIndex(text);
        else if (RowType() == 0 && parentIndex >= 0 && parentIndex < kRowLeftOut) {
            // Items on a type 0 row without an index of its own take that of the repeating parent.
            text = std::to_wstring(parentIndex);
            item->SetPptNameIndex(text);
        }
        item->SetProperty(ItemProp::BriefingOutput, briefing);
        item->SetProperty(ItemProp::BriefingRow, text);
    }
    std::vector<fiFormRow*> children;
    GetChildRows(rows, children);
    // Only a repeating row hands its index down, and just one level: a non-repeating row in
    // between passes on -1.
    const int32_t handed = IsRepeating() && index >= 0 ? index : -1;
    int32_t n = -1;
    const fiFormRow* previous = nullptr;
    for (fiFormRow* child : children) {
        if (index == kRowLeftOut) {
            child->NumberBriefingItems(rows, items, kRowLeftOut, kRowLeftOut);
            continue;
        }
        if (!child->IsRepeating()) {
            n = -1;
            child->NumberBriefingItems(rows, items, n, handed);
        } else if (!child->Qry_RowIsEmpty(rows, items) || n < 0) {
            const bool sameRun = previous && n >= 0 &&
                                 previous->GetProperty(RowProp::FormsetRowKey) == child->GetProperty(RowProp::FormsetRowKey);
            n = sameRun ? n + 1 : 0;
            child->NumberBriefingItems(rows, items, n, handed);
        } else {
            child->NumberBriefingItems(rows, items, kRowLeftOut, kRowLeftOut);
            continue;
        }
        previous = child;
    }
}

void fiFormRow::StampRowTimestamps(const kParentResources& resources)
{
    // A row is stamped once. A stamp already present also stops the climb to the parents, as it
    // happens before that step.
    if (!GetProperty(RowProp::Timestamp).empty())
        return;
    const std::time_t now = std::time(nullptr);
    if (now != std::time_t(-1))
        SetProperty(RowProp::Timestamp, std::to_wstring(int64_t(now)));
    const std::wstring targets = GetProperty(RowProp::RowTimestampTgt);
    size_t start = 0;
    // Goes through a comma-separated list of item names, with empty pieces skipped.
    while (start <= targets.size()) {
        size_t comma = targets.find(L',', start);
        if (comma == std::wstring::npos)
            comma = targets.size();
        std::wstring piece = TrimRight(targets.substr(start, comma - start));
        start = comma + 1;
        if (piece.empty())
            continue;
        bool utc = false;
        // The suffix, in any letter case, asks for UTC and is cut off before the item is looked
        // up: "Created(GMT)" fills the item "Created" in UTC, while "Created" alone uses local
        // time.
        if (piece.size() >= 5 && EqualsNoCase(piece.substr(piece.size() - 5), L"(gmt)")) {
            utc = true;
            piece.erase(piece.size() - 5);
        }
        formItem* item = FindLinkedItem(piece, resources);
        // Text already in a target is kept.
        if (!item || !item->GetDataText().empty())
            continue;
        std::wstring format = item->GetProperty(ItemProp::Format);
        if (format.empty())
            format = L"%c";
        std::tm tm{};
        if (utc)
            gmtime_r(&now, &tm);
        else
            localtime_r(&now, &tm);
        wchar_t buf[129];
        // If the formatted time does not fit, wcsftime returns 0, and the length n then makes the
        // committed text empty.
        const size_t n = std::wcsftime(buf, 128, format.c_str(), &tm);
        if (!resources.parent)
            continue;
        // As the form-entry window commits a value (dependents recalculate), in a command
        // machine that is thrown away: the stamp leaves no undo step.
        kDrawing* form = FormItemUtil::FormOf(&resources);
        kLayer* layer = FormItemUtil::EntryLayer(form);
        kCmdMachine machine(form);
        // The path names the layer first and the item second, from the outside in.
        if (layer)
            machine.PushId(uint32_t(layer->GetId()));
        machine.PushId(uint32_t(item->GetId()));
        item->EnsureTextElement(form, machine.GetPath()); // a field never typed in has none yet
        event_shapeAttrib e(resources.parent, L"SETTEXT", L"FINAL", std::wstring(buf, n), L"", 0, 0, 0);
        // The event owns a copy of the resources, so it does not depend on the caller's object.
        e.context = std::make_unique<kParentResources>(resources);
        item->Exec_Command(e, machine);
    }
    // The climb goes up one parent at a time until it meets a row that is already stamped or there
    // is no parent row.
    if (kLayer* layer = FormItemUtil::EntryLayer(FormItemUtil::FormOf(&resources)))
        if (fiFormRow* parent = AsRow(GetRowKeyShape(*layer)))
            parent->StampRowTimestamps(resources);
}

// Keeps a list that is sorted from the highest top to the lowest in that order. Into tops 900 and
// 500, a row at 700 goes between them, and another 900 goes behind the first.
void fiFormRow::InsertByTop(std::vector<fiFormRow*>& list)
{
    const int32_t top = Top();
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->Top() < top) {
            list.insert(it, this);
            return;
        }
    list.push_back(this);
}

// Finds the rows that must share a page with this one. It widens a range around the row's
// position, first backward and then forward, and then tests each row in the range by its affinity.
void fiFormRow::CollectKeepTogetherRows(int32_t pageId, const std::vector<kShape*>& rows,
                                        const std::vector<kShape*>& items, std::vector<fiFormRow*>& list)
{
    const CRowKey& K = Key();
    const int32_t T = RowType();
    // While paging, rows and their settings stay as they are: the index remembers walks.
    const kRowShapeIndex* index = PagingIndex();
    if (index && index->rows != &rows)
        index = nullptr;
    const size_t position = index ? index->PositionOf(this)
                                  : size_t(std::find(rows.begin(), rows.end(), static_cast<kShape*>(this)) - rows.begin());
    if (position == rows.size())
        return;
    // Signed positions let the backward loop count past 0 and stop.
    const ptrdiff_t P = ptrdiff_t(position);
    ptrdiff_t start = P, end = P;
    const std::wstring fsKey = GetProperty(RowProp::FormsetRowKey);
    auto suppressed = [](fiFormRow& r) { return (r.FlagWord & ItemShapeFlag::SuppressPrint) != 0; };
    for (ptrdiff_t i = P - 1; i >= 0; --i) {
        fiFormRow* R = AsRow(rows[size_t(i)]);
        if (!R)
            continue;
        const CRowKey& rk = R->Key();
        if (K.GetRelation(rk) != CRowKey::kSibling) {
            // A row above this one in the tree ends the walk, as siblings cannot lie before their
            // parent; rows nested in other siblings are just stepped over.
            if (K.IsBelow(rk))
                break;
            continue;
        }
        if (suppressed(*R))
            continue;
        if (!R->IsRepeating()) {
            // Affinities 20 and 30 pull the start back to that row. 0 and 40 end the walk, and
            // other values are passed over without moving the start.
            const int32_t a = R->Affinity();
            if (a == 0 || a == 40)
                break;
            if (a == 20 || a == 30)
                start = i;
            continue;
        }
        if (T == 10 && R->GetProperty(RowProp::FormsetRowKey) == fsKey) {
            // An earlier occurrence of the same row walked on from here as this walk does.
            if (index)
                if (auto below = index->keepStartBelow.find(R); below != index->keepStartBelow.end()) {
                    if (below->second >= 0)
                        start = below->second;
                    break;
                }
            continue;
        }
        break;
    }
    // Stored for type 10 rows alone, because the lookup above is reached just by them; -1 records
    // that the start did not move.
    if (index && T == 10)
        index->keepStartBelow[this] = start != P ? start : -1;
    for (size_t i = size_t(P) + 1; i < rows.size(); ++i) {
        fiFormRow* R = AsRow(rows[i]);
        if (!R)
            continue;
        // Going forward, the first row that is not a sibling ends the walk, whereas the backward
        // walk steps over nested rows.
        if (K.GetRelation(R->Key()) != CRowKey::kSibling)
            break;
        if (suppressed(*R))
            continue;
        if (R->IsRepeating()) {
            // Later repeats of the same row that hold no values do not separate it from the rows
            // that follow.
            if (T == 10 && R->GetProperty(RowProp::FormsetRowKey) == fsKey && R->Qry_RowIsEmpty(rows, items))
                continue;
            break;
        }
        // The end moves only across an unbroken series of affinity 40 rows.
        if (R->Affinity() == 40)
            end = ptrdiff_t(i);
        else
            break;
    }
    std::vector<fiFormRow*> myChildren;
    GetChildRows(rows, myChildren);
    const std::wstring page = std::to_wstring(pageId);
    for (ptrdiff_t i = start; i <= end; ++i) {
        fiFormRow* R = AsRow(rows[size_t(i)]);
        // Rows already placed on this page are passed over, so calling again for the same page
        // does not list them twice.
        if (!R || R == this || R->RowType() == 20 || suppressed(*R) || R->GetProperty(RowProp::PlacementPage) == page)
            continue;
        bool add = false;
        switch (R->Affinity()) {
        // Affinity 20 joins only while it has no page yet, 30 joins as a sibling, and 40 joins
        // only if this row has no children.
        case 20: add = R->GetProperty(RowProp::PlacementPage).empty(); break;
        case 30: add = K.GetRelation(R->Key()) == CRowKey::kSibling; break;
        case 40: add = myChildren.empty(); break;
        default: break;
        }
        if (add && std::find(list.begin(), list.end(), R) == list.end())
            R->InsertByTop(list);
    }
    // A type 30 row brings its whole subtree and is itself added behind it. With children c1 and
    // c2, a list of A and this row becomes A, row, c1, c2, row; if the row was not listed, A
    // becomes A, c1, c2, row.
    if (T == 30) {
        auto self = std::find(list.begin(), list.end(), this);
        size_t q = self == list.end() ? list.size() : size_t(self - list.begin()) + 1;
        for (kShape* s : rows)
            if (fiFormRow* r = AsRow(s); r && r->Key().IsBelow(K))
                list.insert(list.begin() + ptrdiff_t(q++), r);
        list.insert(list.begin() + ptrdiff_t(q), this);
    }
}

namespace {
// The shapes of the layer whose Row Key text is `key`, in layer order: from the paging
// index when it lists the layer, else found by a walk over the layer.
const std::vector<kShape*>& ShapesWithKey(const kLayer& layer, const std::wstring& key, std::vector<kShape*>& found)
{
    if (const kRowShapeIndex* index = fiFormRow::PagingIndex(); index && index->entryLayer == &layer) {
        static const std::vector<kShape*> none;
        auto it = index->entriesByKey.find(key);
        return it == index->entriesByKey.end() ? none : it->second;
    }
    layer.FindShapesByProperty(RowProp::RowKey, key, found);
    return found;
}
} // namespace

// Splits the shapes on this row, other rows aside, into texts filled automatically and the
// remainder. Both lists are appended to, not cleared.
void fiFormRow::CollectAutoTextItems(kDrawing& form, std::vector<fiText*>& autoTexts, std::vector<kShape*>& others) const
{
    kLayer* layer = FormRowUtil::Entry(form);
    if (!layer)
        return;
    std::vector<kShape*> found;
    for (kShape* s : ShapesWithKey(*layer, GetProperty(RowProp::RowKey), found)) {
        if (AsRow(s))
            continue;
        auto* text = dynamic_cast<fiText*>(s);
        if (text && text->HasItemFlag(ItemFlag::RowTextAuto))
            autoTexts.push_back(text);
        else
            others.push_back(s);
    }
}

// Takes the first automatic diagram view on the row, or null if there is none.
formItem* fiFormRow::GetAutoViewItem(kDrawing& form) const
{
    kLayer* layer = FormRowUtil::Entry(form);
    if (!layer)
        return nullptr;
    std::vector<kShape*> found;
    for (kShape* s : ShapesWithKey(*layer, GetProperty(RowProp::RowKey), found))
        if (auto* item = dynamic_cast<formItem*>(s); item && IsDiagramView(*s) && item->HasItemFlag(ItemFlag::RowTextAuto))
            return item;
    return nullptr;
}

std::vector<std::wstring> fiFormRow::CollectLinkedSceneNames(const kParentResources& resources) const
{
    std::vector<std::wstring> names;
    kDrawing* form = FormItemUtil::FormOf(&resources);
    kWrkBk* wb = FormItemUtil::WorkbookOf(&resources);
    kLayer* layer = FormItemUtil::EntryLayer(form);
    if (!layer || !wb)
        return names;
    std::vector<kShape*> all;
    layer->GetShapes().CollectAll(all);
    const CRowKey k = Key();
    for (kShape* s : all) {
        if (!IsDiagramView(*s))
            continue;
        const CRowKey sk(s->GetProperty(RowProp::RowKey));
        // A row with an empty key takes the views of the whole layer; otherwise a view must sit on
        // this row or below it.
        if (!k.IsEmpty() && !sk.IsEqual(k) && !sk.IsBelow(k))
            continue;
        const std::wstring scene = s->GetProperty(ItemProp::LinkScene);
        // Names without a matching scene are dropped and repeated ones are listed once, in layer
        // order.
        if (!scene.empty() && wb->FindSceneByName(scene) &&
            std::find(names.begin(), names.end(), scene) == names.end())
            names.push_back(scene);
    }
    return names;
}

// Appends to the caller's list. Names are already unique, so a scene is not added twice within one
// call.
void fiFormRow::CollectLinkedSceneIds(const kParentResources& resources, std::vector<int32_t>& ids) const
{
    kWrkBk* wb = FormItemUtil::WorkbookOf(&resources);
    if (!wb)
        return;
    for (const std::wstring& name : CollectLinkedSceneNames(resources))
        if (kDrawing* d = wb->FindSceneByName(name))
            ids.push_back(d->GetId());
}

std::wstring fiFormRow::GetRememberFilePath(const kParentResources& resources) const
{
    std::wstring t = Trim(GetProperty(RowProp::RowRememberPath));
    if (t.empty())
        t = L"&FldrUserData\\&FormsetName_&Formname_&Tagname.xml";
    // Lower case makes the placeholders match however they were typed. Names put in later keep
    // their own case, because the replacement follows.
    t = GlobalUtil::ToLower(t);
    std::replace(t.begin(), t.end(), L'\\', L'/');
    std::wstring folder = FileUtil::GetParentPath(t);
    // Only the two data folders may receive remembered rows, and never a way out of them.
    std::wstring base;
    // The erased lengths, 13 and 12, are those of the two folder placeholders, so what remains is
    // the subfolder.
    if (folder.rfind(L"&fldruserdata", 0) == 0)
        base = FileUtil::GetAppDataProductFolder(), folder.erase(0, 13);
    else if (folder.rfind(L"&fldrpgmdata", 0) == 0)
        base = kAppdataPath::GetDataFolder(), folder.erase(0, 12);
    else
        return {};
    // What is left must be empty or begin with a slash, which rules out text stuck to the
    // placeholder such as "&fldruserdatax". A remaining ampersand means an unknown placeholder.
    if (base.empty() || folder.find(L"..") != std::wstring::npos || folder.find(L'&') != std::wstring::npos ||
        (!folder.empty() && folder[0] != L'/'))
        return {};
    std::wstring file = FileUtil::GetFileName(t);
    std::wstring formsetName;
    if (kFormDocument* doc = FormDocumentOf(&resources))
        formsetName = FileUtil::GetStem(FormGlobals().GetFormsetMasterProperty(doc, 1));
    kDrawing* form = FormItemUtil::FormOf(&resources);
    file = ReplaceToken(file, L"&formsetname", formsetName);
    file = ReplaceToken(file, L"&formname", form ? form->GetProperty(ItemProp::NameInFormset) : std::wstring());
    file = ReplaceToken(file, L"&tagname", GetProperty(RowProp::FormsetName));
    // Checked after the replacement, since the inserted names can bring in characters a file name
    // may not have. An empty result tells the caller there is no path to use.
    if (!FileUtil::IsValidFileName(file))
        return {};
    // With the default pattern, form set "Orders", form "Page1" and row "Line" give the file
    // "Orders_Page1_Line.xml" directly in the user data folder.
    return FileUtil::JoinPath(TrimRight(base, L"/") + folder, file);
}

void fiFormRow::CheckChildRows(XmlCursor& issues, kDrawing& form)
{
    std::vector<kShape*> rows, items;
    FormRowUtil::CollectRowsAndItems(form, rows, items);
    std::vector<fiFormRow*> children;
    GetChildRows(rows, children);
    if (!children.empty() && Affinity() != 0)
        AddPropertyIssue(issues, L"Error", ItemProp::Name, GetName(),
                         L"Row \"" + GetName() +
                             L"\" has an affinity value other than <b>None</b> but has children rows. Parent rows must use "
                             L"the <b>None</b> affinity setting");
    std::vector<std::wstring> seen;
    for (fiFormRow* c : children) {
        const std::wstring fsName = c->GetProperty(RowProp::FormsetName);
        // Names are compared as lower-case XML element names, so two that differ only in letter
        // case count as the same.
        const std::wstring element = GlobalUtil::ToLower(GlobalUtil::MakeXmlElementName(fsName));
        if (std::find(seen.begin(), seen.end(), element) != seen.end()) {
            // Later repeats of a repeating row naturally share its name; they are told apart by a
            // RowIndex other than 0 and not reported.
            if (!(c->IsRepeating() && c->GetPropertyInt(RowProp::RowIndex) != 0))
                AddPropertyIssue(issues, L"Error", ItemProp::Name, fsName,
                                 L"Row name \"" + fsName + L"\" is used for more than one child row.");
        } else {
            seen.push_back(element);
        }
    }
}

// The base checks run first, even when there is no issue list. The child checks need a drawing of
// the right type and are skipped without one.
void fiFormRow::ValidateProperties(kBroadcastResources& record)
{
    formItem::ValidateProperties(record);
    if (!record.issues)
        return;
    if (auto* form = dynamic_cast<kDrawing*>(record.drawing))
        CheckChildRows(*record.issues, *form);
    if (FlagWord & ItemShapeFlag::HideInFrmEditor)
        AddPropertyIssue(*record.issues, L"Warning", ItemProp::Name, GetName(),
                         L"Row \"" + GetName() + L"\" is hidden in the form editor. Is this intended?");
}
