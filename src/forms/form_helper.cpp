/*
 * Groups the shapes of a form drawing into horizontal bands and lets its data rows be added,
 * moved, deleted, numbered and stored as XML. Build finds the band rectangles on one layer, then
 * gives lines and entry items to the band that holds their centre. Bands keep shape ids and look
 * the shapes up again for each operation. World y grows upward, so rows stack towards smaller
 * values and a row's bottom is the next row's top. Row operations update geometry and the band's
 * index; SetRowIndex rewrites the bracketed names and paths. The free functions build lookup
 * tables from row values and refresh a workbook's forms.
 */
#include "forms/form_helper.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>

#include "core/appdata_path.h"
#include "core/edit_table.h"
#include "core/file_util.h"
#include <cwchar>
#include "core/safe_path.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "forms/form_services.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "core/fs_path.h"

IMPLEMENT_DYNAMIC(kFormRowHelper, CObject)
IMPLEMENT_DYNAMIC(kFormHelper, CObject)

namespace {
// Parallel to kBandCodes and to the bands array in Build: entry b must mean the same band in all
// three, and the loops over them run to a fixed 5. A new band needs a change in each.
constexpr const wchar_t* kBandNames[] = {L"DYNPAGEHEADER", L"DYNINITIALHEADER", L"DYNROWHEADER", L"DYNROWFOOTER",
                                         L"DYNPAGEFOOTER"};
constexpr int32_t kBandCodes[] = {DynBand::PageHeader, DynBand::InitialHeader, DynBand::RowHeader, DynBand::RowFooter,
                                  DynBand::PageFooter};

kLayer* Layer(kDrawing& form, const wchar_t* name) { return form.FindLayer(name); }

// Takes the inner figure's bounds when a wrap has one, otherwise the shape's own. Rows are stacked
// by these values, so a pen width does not open gaps or overlaps between neighbours.
WorldRect FigureBounds(const kShape& s)
{
    if (auto* w = dynamic_cast<const kCfWrap*>(&s); w && w->GetFigure()) {
        WorldRect b;
        w->GetFigure()->GetBounds(b);
        return b;
    }
    return s.GetBounds();
}

std::wstring UpperGuid()
{
    std::wstring g = GlobalUtil::NewGuidString();
    for (wchar_t& c : g)
        c = wchar_t(std::towupper(c));
    return g;
}

int32_t IntProp(const kShape& s, uint16_t id) { return FormulaReadInt(s.GetProperty(id)); }

// Records the rectangle's id and bounds only. The line and entry ids stay empty until Build or
// AddRow fills them.
std::unique_ptr<kFormRowHelper> MakeBand(kShape& rect, int32_t index)
{
    auto band = std::make_unique<kFormRowHelper>();
    band->rowShapeId = rect.GetId();
    band->bounds = FigureBounds(rect);
    band->index = index;
    return band;
}
} // namespace

// ---- one band ------------------------------------------------------------------------------

kShape* kFormRowHelper::GetRowShape(kDrawing& form) const
{
    // The shape is fetched by id on each call, so null comes back once it has left the layer, and
    // callers have to check for it. An id of 0 stands for no rectangle.
    kLayer* rows = Layer(form, L"Form Rows");
    return rows && rowShapeId ? rows->FindShape(rowShapeId) : nullptr;
}

std::wstring kFormRowHelper::GetRowGuid(kDrawing& form) const
{
    kShape* s = GetRowShape(form);
    return s ? s->GetProperty(ItemProp::Guid) : std::wstring();
}

std::vector<formItem*> kFormRowHelper::Items(kDrawing& form) const
{
    // Keeps the order of entryIds and drops ids that no longer resolve or whose shape is not a
    // formItem, so the result may be shorter than entryIds.
    std::vector<formItem*> out;
    if (kLayer* entry = Layer(form, L"Form Entry"))
        for (int32_t id : entryIds)
            if (auto* item = dynamic_cast<formItem*>(entry->FindShape(id)))
                out.push_back(item);
    return out;
}

// Swaps the text inside the last bracket pair and leaves earlier ones alone: "A[0].B[3]" with "5"
// becomes "A[0].B[5]". A value without a complete pair, or already holding the text, is not
// written back.
void ReplaceLastRowIndex(kShape& shape, uint16_t propertyId, const std::wstring& text)
{
    std::wstring value = shape.GetProperty(propertyId);
    const size_t open = value.rfind(L'[');
    if (value.empty() || open == std::wstring::npos)
        return;
    const size_t close = value.find(L']', open);
    if (close == std::wstring::npos || value.compare(open + 1, close - open - 1, text) == 0)
        return;
    value.replace(open + 1, close - open - 1, text);
    shape.SetProperty(propertyId, value);
}

// Renumbers the shapes of the band, not the band itself: the index field stays as it was. The
// count is stored on each entry shape, so when rows come or go every row needs this call again,
// not just the changed one.
void kFormRowHelper::SetRowIndex(kDrawing& form, int32_t idx, int32_t count)
{
    const std::wstring t = std::to_wstring(idx);
    kShape* rect = GetRowShape(form);
    // The limit sits on the row's rectangle and is copied to each item. Without a rectangle it is
    // 0, which CanAddRow treats as no limit.
    const int32_t limit = rect ? IntProp(*rect, 11005) : 0;
    if (kLayer* lines = Layer(form, L"Form Lines"))
        for (int32_t id : lineIds)
            if (kShape* s = lines->FindShape(id))
                s->StateBits |= ItemMark::DynamicRow;
    if (kLayer* entry = Layer(form, L"Form Entry"))
        for (int32_t id : entryIds) {
            kShape* s = entry->FindShape(id);
            if (!s)
                continue;
            s->StateBits |= ItemMark::DynamicRow;
            s->SetPropertyInt(ItemProp::DynRowIndex, idx);
            s->SetPropertyInt(ItemProp::DynRowCount, count);
            s->SetPropertyInt(ItemProp::DynRowLimit, limit);
            ReplaceLastRowIndex(*s, ItemProp::Name, t);
            ReplaceLastRowIndex(*s, ItemProp::LinkIntermed, t);
            // XML paths carry a plus sign before the number, so row 2 gives "[+2]" here while the
            // name gets "[2]". WriteXml uses the same form when it swaps indexes for output.
            ReplaceLastRowIndex(*s, ItemProp::XmlPath, L"+" + t);
            if (IsKindOfNamed(*s, "fiCBox"))
                ReplaceLastRowIndex(*s, ItemProp::Group, t);
            else if (IsKindOfNamed(*s, "fiCombo"))
                ReplaceLastRowIndex(*s, ItemProp::EditTableXref, t);
            else if (IsKindOfNamed(*s, "fiBtn")) {
                std::vector<uint16_t> ids;
                // The action decides which properties of a button can hold bracketed item names.
                // Actions not listed leave ids empty, so only the common properties above are
                // renumbered for them.
                switch (IntProp(*s, ItemProp::BtnAction)) {
                case 1:
                case 10:
                case 11: ids = {1307, 1308, 1309, 1310, 1311, 1312, 1313, 1324}; break;
                case 2: ids = {1315, 1316, 1317, 1318}; break;
                case 7: ids = {1323}; break;
                case 12: ids = {1325}; break;
                case 13: ids = {1326, 1327}; break;
                default: break;
                }
                for (uint16_t p : ids)
                    ReplaceLastRowIndex(*s, p, t);
            }
        }
    if (rect)
        rect->StateBits |= ItemMark::DynamicRow;
}

// Moves the lines, the entry items, the rectangle and the stored bounds together. A positive dy
// moves the band up. Later calls place neighbours from the stored bounds, so these must never lag
// behind the shapes.
void kFormRowHelper::Offset(kDrawing& form, int32_t dx, int32_t dy)
{
    if (kLayer* lines = Layer(form, L"Form Lines"))
        for (int32_t id : lineIds)
            if (kShape* s = lines->FindShape(id))
                s->Offset(dx, dy);
    if (kLayer* entry = Layer(form, L"Form Entry"))
        for (int32_t id : entryIds)
            if (kShape* s = entry->FindShape(id))
                s->Offset(dx, dy);
    bounds = WorldRect{bounds.left + dx, bounds.top + dy, bounds.right + dx, bounds.bottom + dy};
    if (kShape* rect = GetRowShape(form)) {
        rect->Offset(dx, dy);
        // For a wrap the bounds are read back from the moved figure, which replaces the sum
        // computed above. Other shapes, or a band without a rectangle, keep the computed value.
        if (dynamic_cast<kCfWrap*>(rect))
            bounds = FigureBounds(*rect);
    }
}

// RemoveShape hands the shape back and it is deleted here. The ids are cleared afterwards, so a
// second call finds nothing to delete. The bounds stay, but a caller that needs the height for
// closing the gap can simply read it first, as DeleteRow does.
void kFormRowHelper::DeleteShapes(kDrawing& form)
{
    if (kLayer* lines = Layer(form, L"Form Lines"))
        for (int32_t id : lineIds)
            delete lines->RemoveShape(id);
    if (kLayer* entry = Layer(form, L"Form Entry"))
        for (int32_t id : entryIds)
            delete entry->RemoveShape(id);
    if (kLayer* rows = Layer(form, L"Form Rows"); rows && rowShapeId)
        delete rows->RemoveShape(rowShapeId);
    lineIds.clear();
    entryIds.clear();
    rowShapeId = 0;
}

// Clones keep their place relative to the band's top: with the band at 100 and a target of 60,
// each moves by -40. They belong to no layer yet, so the caller owns the raw pointers until it
// adds them to one or deletes them.
void kFormRowHelper::CloneShapesAt(kDrawing& form, int32_t top, std::vector<kShape*>& lines,
                                   std::vector<kShape*>& entries) const
{
    const int32_t dy = top - bounds.top;
    auto cloneFrom = [&](const wchar_t* layerName, const std::vector<int32_t>& ids, std::vector<kShape*>& out) {
        kLayer* layer = Layer(form, layerName);
        if (!layer)
            return;
        for (int32_t id : ids)
            if (kShape* s = layer->FindShape(id))
                if (kShape* c = s->Clone()) {
                    c->Offset(0, dy);
                    out.push_back(c);
                }
    };
    cloneFrom(L"Form Lines", lineIds, lines);
    cloneFrom(L"Form Entry", entryIds, entries);
}

// Raises the rectangle and the entry items in entryIds order, so their order among themselves is
// kept. Lines are left where they are.
void kFormRowHelper::BringToFront(kDrawing& form)
{
    if (kLayer* rows = Layer(form, L"Form Rows"); rows && rowShapeId)
        rows->BringToFront(rowShapeId);
    if (kLayer* entry = Layer(form, L"Form Entry"))
        for (int32_t id : entryIds)
            entry->BringToFront(id);
}

void kFormRowHelper::ApplyEnableRules(kDrawing& form, const kParentResources& resources)
{
    for (formItem* item : Items(form))
        item->ApplyEnableRule(resources);
}

// Decides which rows are saved, when loading stops and whether a blank row must be appended. Items
// with a link or a formula do not count, as their text need not have been entered in the row. Text
// made only of trailing space counts as empty, and a form without the entry layer has only empty
// rows.
bool kFormRowHelper::IsRowEmpty(kDrawing& form) const
{
    if (!Layer(form, L"Form Entry"))
        return true;
    for (formItem* item : Items(form)) {
        // An evidence link is judged by its GUID alone; its display text is not looked at.
        if (IsKindOfNamed(*item, "fiEvidLink")) {
            if (!item->GetProperty(ItemProp::LinkEvidGuid).empty())
                return false;
            continue;
        }
        if (item->GetProperty(ItemProp::LinkItem).empty() && item->GetProperty(ItemProp::Formula).empty() &&
            !FormItemUtil::TrimTrailingSpace(item->GetDataText()).empty())
            return false;
    }
    return true;
}

// Returns the id of the first button whose action is 6, or 0. CanAddRow asks this of the first
// row, so a form whose first row lacks such a button cannot grow.
int32_t kFormRowHelper::FindRowActionButton(kDrawing& form) const
{
    for (formItem* item : Items(form))
        if (IsKindOfNamed(*item, "fiBtn") && IntProp(*item, ItemProp::BtnAction) == 6)
            return item->GetId();
    return 0;
}

// Returns the first entry shape that still exists and is not a button, or 0 when there is none.
// The shape need not be a formItem.
int32_t kFormRowHelper::FindFirstInputItem(kDrawing& form) const
{
    kLayer* entry = Layer(form, L"Form Entry");
    if (!entry)
        return 0;
    for (int32_t id : entryIds)
        if (kShape* s = entry->FindShape(id); s && !IsKindOfNamed(*s, "fiBtn"))
            return id;
    return 0;
}

// Writes the row under outIndex, which may differ from its index on the form, because callers can
// skip empty rows. An empty group selects the items enabled for output and adds the row GUID;
// otherwise only items whose RememberGroup matches, ignoring case, are written.
void kFormRowHelper::WriteXml(XmlCursor& xml, const std::wstring& group, kFormDocument* document, kDrawing& form,
                              const std::wstring& root, int32_t outIndex, kXmlInstanceList& instances,
                              int32_t groupKey, const kParentResources* context, kXmlErrorMap* errors)
{
    kLayer* entry = Layer(form, L"Form Entry");
    if (!entry)
        return;
    std::vector<formItem*> items = Items(form);
    // The row's GUID goes beside the first item that has a path.
    std::unique_ptr<formItem> guidItem;
    const std::wstring guid = GetRowGuid(form);
    if (group.empty() && !guid.empty()) {
        for (formItem* item : items) {
            std::wstring path = item->GetProperty(ItemProp::XmlPath);
            if (path.empty())
                continue;
            // Backslashes are unified first so that one search finds the last separator.
            // "CASE\Row[+0]\Name" then yields "CASE/Row[+0]/RowGuid", which puts the GUID in the
            // same row element as its sibling.
            std::replace(path.begin(), path.end(), L'\\', L'/');
            if (size_t slash = path.rfind(L'/'); slash != std::wstring::npos) {
                guidItem = std::make_unique<formItem>(bounds, L"_TEMP_");
                guidItem->SetProperty(ItemProp::XmlPath, path.substr(0, slash + 1) + L"RowGuid");
                guidItem->SetText(nullptr, {}, guid);
            }
            // Only the first item with a path is tried. If that path has no separator, the row is
            // written without a GUID.
            break;
        }
    }
    auto write = [&](formItem& item) {
        if (outIndex == index) {
            item.StoreToXmlOutput(xml, document, &form, root, instances, groupKey, context, errors);
            return;
        }
        // The path is changed just for this write and then put back. A row with index 2 written as
        // 1 goes from "[+2]" to "[+1]" and returns to "[+2]". The restore uses index, so index and
        // the item paths must agree before the call.
        ReplaceLastRowIndex(item, ItemProp::XmlPath, L"+" + std::to_wstring(outIndex));
        item.StoreToXmlOutput(xml, document, &form, root, instances, groupKey, context, errors);
        ReplaceLastRowIndex(item, ItemProp::XmlPath, L"+" + std::to_wstring(index));
    };
    if (guidItem)
        write(*guidItem); // never added to the layer: nothing to take back off it
    for (formItem* item : items) {
        const bool selected = group.empty() ? item->IsOutputEnabled()
                                            : GlobalUtil::EqualsNoCase(item->GetProperty(ItemProp::RememberGroup), group);
        if (selected)
            write(*item);
    }
}

// Each item reads from its own XmlPath, so SetRowIndex has to point the row at the wanted entry
// first. Items outside the group keep their values.
void kFormRowHelper::ReadXml(XmlCursor& xml, const std::wstring& group, kDrawing& form,
                             const kParentResources* resources, const std::wstring& root)
{
    for (formItem* item : Items(form))
        if (group.empty() || GlobalUtil::EqualsNoCase(item->GetProperty(ItemProp::RememberGroup), group))
            item->LoadFromXmlInput(xml, resources, root);
}

// ---- the model ------------------------------------------------------------------------------

void kFormHelper::Clear()
{
    m_rows.clear();
    m_pageHeader.reset();
    m_initialHeader.reset();
    m_rowHeader.reset();
    m_rowFooter.reset();
    m_pageFooter.reset();
}

// The pointer is owned by the helper and dies with the next Clear or Build. Null means that the
// form has no such band or the code is unknown.
kFormRowHelper* kFormHelper::Band(int32_t code) const
{
    switch (code) {
    case DynBand::PageHeader: return m_pageHeader.get();
    case DynBand::InitialHeader: return m_initialHeader.get();
    case DynBand::RowHeader: return m_rowHeader.get();
    case DynBand::RowFooter: return m_rowFooter.get();
    case DynBand::PageFooter: return m_pageFooter.get();
    default: return nullptr;
    }
}

// Starts from nothing, so earlier band pointers become invalid. Rows take the order of their
// rectangles in the layer, not their height on the page. Without the "Form Rows" layer the helper
// stays empty.
void kFormHelper::Build()
{
    Clear();
    kLayer* rowsLayer = Layer(m_form, L"Form Rows");
    if (!rowsLayer)
        return;
    const auto& shapes = rowsLayer->GetShapes().Shapes();
    int32_t position = 0;
    for (kShape* s : shapes) {
        if (s->GetProperty(ItemProp::Name) != L"DYNROWCONTENT")
            continue;
        // Only wraps become rows, but position counts each shape with this name.
        if (dynamic_cast<kCfWrap*>(s))
            m_rows.push_back(MakeBand(*s, position));
        ++position;
    }
    std::unique_ptr<kFormRowHelper>* bands[] = {&m_pageHeader, &m_initialHeader, &m_rowHeader, &m_rowFooter,
                                               &m_pageFooter};
    for (size_t b = 0; b < 5; ++b)
        for (kShape* s : shapes)
            if (s->GetProperty(ItemProp::Name) == kBandNames[b]) {
                if (dynamic_cast<kCfWrap*>(s))
                    *bands[b] = MakeBand(*s, kBandCodes[b]);
                // The first shape with the name settles the band. If it is not a wrap, the band
                // stays absent even when a later shape has the same name.
                break;
            }
    // Order matters in assign, where the first band containing a point wins: headers, then rows,
    // then footers.
    std::vector<kFormRowHelper*> order;
    for (auto* b : {m_pageHeader.get(), m_initialHeader.get(), m_rowHeader.get()})
        if (b)
            order.push_back(b);
    for (auto& r : m_rows)
        order.push_back(r.get());
    for (auto* b : {m_rowFooter.get(), m_pageFooter.get()})
        if (b)
            order.push_back(b);
    // A shape joins a band by its centre, so one that sticks out slightly still belongs to it. A
    // shape whose centre lies in no band is left out and will not move with any row.
    auto assign = [&](const wchar_t* layerName, bool lines) {
        kLayer* layer = Layer(m_form, layerName);
        if (!layer)
            return;
        for (kShape* s : layer->GetShapes().Shapes()) {
            const WorldRect b = s->GetBounds();
            // The difference is taken in 64 bits, since left and right at opposite ends of the
            // range would overflow 32. Left 10 and right 30 give 20.
            const int32_t x = int32_t(b.left + (int64_t(b.right) - b.left) / 2);
            const int32_t y = int32_t(b.bottom + (int64_t(b.top) - b.bottom) / 2);
            for (kFormRowHelper* band : order) {
                const WorldRect& r = band->bounds;
                // Both edges count as inside. With rows at 100 to 80 and 80 to 60, a centre at y
                // 80 matches both and goes to the earlier one.
                if (r.left <= x && x <= r.right && r.bottom <= y && y <= r.top) {
                    (lines ? band->lineIds : band->entryIds).push_back(s->GetId());
                    break;
                }
            }
        }
    };
    assign(L"Form Lines", true);
    assign(L"Form Entry", false);
}

// A single kFormLayout on the "Form Rows" layer rules out dynamic rows. An empty layer still
// counts as dynamic; a missing one does not.
bool kFormHelper::UsesDynamicRows() const
{
    kLayer* rows = Layer(m_form, L"Form Rows");
    if (!rows)
        return false;
    for (kShape* s : rows->GetShapes().Shapes())
        if (IsKindOfNamed(*s, "kFormLayout"))
            return false;
    return true;
}

int32_t kFormHelper::RowLimit() const
{
    kShape* rect = m_rows.empty() ? nullptr : m_rows.front()->GetRowShape(m_form);
    return rect ? IntProp(*rect, 11005) : 0;
}

// May call Build when no rows are known yet, so a negative answer can still change the helper. A
// limit of 0 or less means unlimited; with a limit of 5, a sixth row is refused.
bool kFormHelper::CanAddRow()
{
    if (!UsesDynamicRows())
        return false;
    if (m_rows.empty())
        Build();
    if (m_rows.empty())
        return false;
    const int32_t limit = RowLimit();
    if (limit > 0 && int64_t(m_rows.size()) >= limit)
        return false;
    return m_rows.front()->FindRowActionButton(m_form) != 0;
}

// BuildDynamicTable and others read the count from the drawing and not from m_rows, so this must
// follow each change to the number of rows.
void kFormHelper::SetRowCountProperty() { m_form.SetPropertyInt(ItemProp::RowCount, int32_t(m_rows.size())); }

// Appends a copy of the master form's row below the last one and pushes the footers down. It
// reports nothing, so callers compare the row count before and after. The new row still carries
// the master's bracketed names until SetRowIndex runs over all rows.
void kFormHelper::AddRow(const kParentResources& context)
{
    if (!CanAddRow())
        return;
    kLayer* lines = Layer(m_form, L"Form Lines");
    kLayer* entry = Layer(m_form, L"Form Entry");
    kLayer* rowsLayer = Layer(m_form, L"Form Rows");
    if (lines && entry && rowsLayer) {
        int32_t top = 0;
        if (!m_rows.empty())
            top = m_rows.back()->bounds.bottom;
        else if (m_rowHeader)
            top = m_rowHeader->bounds.bottom;
        else if (m_initialHeader)
            top = m_initialHeader->bounds.bottom;
        else if (m_pageHeader)
            top = m_pageHeader->bounds.bottom;
        else if (m_rowFooter)
            top = m_rowFooter->bounds.top;
        else if (m_pageFooter)
            top = m_pageFooter->bounds.top;
        std::unique_ptr<kDrawing> master = FormRowUtil::MasterForm(context, m_form);
        std::vector<kShape*> newLines, newEntries;
        std::unique_ptr<kShape> rect;
        // The temporary helper builds its own bands from the master. The clones do not depend on
        // it and move on to this form's layers.
        if (master && kFormHelper(*master).CloneBand(L"DYNROWCONTENT", top, newLines, newEntries, rect)) {
            auto band = std::make_unique<kFormRowHelper>();
            band->index = int32_t(m_rows.size());
            // Each row needs its own GUID, since it goes into the table keys and the XML output
            // that tell rows apart.
            rect->SetProperty(ItemProp::Guid, UpperGuid());
            band->bounds = FigureBounds(*rect);
            // The layer takes the shape and returns the id under which it is found from now on, so
            // ids are recorded from AddShape and not from the clone.
            band->rowShapeId = rowsLayer->AddShape(rect.release(), false);
            for (kShape* s : newLines)
                band->lineIds.push_back(lines->AddShape(s, false));
            for (kShape* s : newEntries)
                band->entryIds.push_back(entry->AddShape(s, false));
            m_rows.push_back(std::move(band));
            const int32_t rowBottom = m_rows.back()->bounds.bottom;
            if (m_rowFooter) {
                // The shift is measured against the footer's present top, so a footer already in
                // place is not moved and repeated calls do not add up.
                if (m_rowFooter->bounds.top != rowBottom)
                    m_rowFooter->Offset(m_form, 0, rowBottom - m_rowFooter->bounds.top);
                m_rowFooter->BringToFront(m_form);
            }
            if (m_pageFooter) {
                // The page footer follows the row footer when there is one, so the row footer must
                // have been moved first.
                const int32_t target = m_rowFooter ? m_rowFooter->bounds.bottom : rowBottom;
                if (m_pageFooter->bounds.top != target)
                    m_pageFooter->Offset(m_form, 0, target - m_pageFooter->bounds.top);
                m_pageFooter->BringToFront(m_form);
            }
        } else {
            for (auto* list : {&newLines, &newEntries})
                for (kShape* s : *list)
                    delete s;
        }
    }
    SetRowCountProperty();
}

// Returns true only if a row was really added. Nothing happens when the last row is still blank or
// no further row is allowed.
bool kFormHelper::EndWithEmptyRow(const kParentResources& context)
{
    if (!UsesDynamicRows())
        return false;
    if (m_rows.empty())
        Build();
    if (!context.document || !context.workbook)
        return false;
    if (!m_rows.empty() && (m_rows.back()->IsRowEmpty(m_form) || !CanAddRow()))
        return false;
    const size_t before = m_rows.size();
    AddRow(context);
    if (m_rows.size() == before)
        return false;
    // All rows are renumbered, not just the new one, because each item also stores the total
    // count.
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->SetRowIndex(m_form, int32_t(i), int32_t(m_rows.size()));
    // The workbook readies the new row's formulas and dependencies as every other row's.
    if (auto* workbook = dynamic_cast<kWrkBk*>(context.workbook))
        UpdateFormRows(*workbook, context);
    return true;
}

// Moves one row and closes the gap it leaves. The shifts use the moved row's height for all rows
// in between, so they fit rows of equal height. With h 20, moving 0 to 2 sends row 0 down by 40
// and rows 1 and 2 up by 20.
void kFormHelper::MoveRow(int32_t from, int32_t to)
{
    if (from == to)
        return;
    if (m_rows.empty())
        Build();
    const int32_t n = int32_t(m_rows.size());
    if (from < 0 || from >= n || to < 0 || to >= n)
        return;
    const int32_t h = m_rows[size_t(from)]->Height();
    m_rows[size_t(from)]->Offset(m_form, 0, (from - to) * h);
    if (from < to)
        for (int32_t i = from + 1; i <= to; ++i)
            m_rows[size_t(i)]->Offset(m_form, 0, h);
    else
        for (int32_t i = to; i < from; ++i)
            m_rows[size_t(i)]->Offset(m_form, 0, -h);
    auto moved = std::move(m_rows[size_t(from)]);
    m_rows.erase(m_rows.begin() + from);
    // The target is valid in both directions after the erase: in A B C, moving 0 to 2 leaves B C
    // and inserts A at the end.
    m_rows.insert(m_rows.begin() + to, std::move(moved));
    // Build reads row order from the layer, so the rows from the first changed place onward are
    // raised in their new order to keep the two in step.
    for (size_t i = size_t(std::min(from, to)); i < m_rows.size(); ++i)
        m_rows[i]->BringToFront(m_form);
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->index = int32_t(i);
}

// A sole remaining row is never deleted, because a form keeps at least one to work with. An index
// out of range deletes nothing but still realigns the footers and refreshes the row count.
bool kFormHelper::DeleteRow(int32_t index)
{
    if (m_rows.empty())
        Build();
    if (m_rows.size() == 1)
        return false;
    bool deleted = false;
    if (index >= 0 && size_t(index) < m_rows.size()) {
        // The height is read before the row goes; rows below then move up by it. With tops at 100,
        // 80 and 60, deleting row 1 brings the last one to 80.
        const int32_t h = m_rows[size_t(index)]->Height();
        m_rows[size_t(index)]->DeleteShapes(m_form);
        m_rows.erase(m_rows.begin() + index);
        for (size_t i = size_t(index); i < m_rows.size(); ++i) {
            m_rows[i]->index = int32_t(i);
            m_rows[i]->Offset(m_form, 0, h);
        }
        deleted = true;
    }
    if (!m_rows.empty()) {
        const int32_t last = m_rows.back()->bounds.bottom;
        if (m_rowFooter && m_rowFooter->bounds.top != last)
            m_rowFooter->Offset(m_form, 0, last - m_rowFooter->bounds.top);
        const int32_t target = m_rowFooter ? m_rowFooter->bounds.bottom : last;
        if (m_pageFooter && m_pageFooter->bounds.top != target)
            m_pageFooter->Offset(m_form, 0, target - m_pageFooter->bounds.top);
    }
    SetRowCountProperty();
    return deleted;
}

// On success the caller owns the rectangle and the cloned shapes. On failure the lists are left
// untouched and the rectangle is null. For content rows the first row serves as the pattern.
bool kFormHelper::CloneBand(const std::wstring& kindName, int32_t top, std::vector<kShape*>& lines,
                            std::vector<kShape*>& entries, std::unique_ptr<kShape>& rectangle)
{
    rectangle.reset();
    if (m_rows.empty())
        Build();
    kFormRowHelper* band = nullptr;
    if (GlobalUtil::EqualsNoCase(kindName, L"DYNROWCONTENT"))
        band = m_rows.empty() ? nullptr : m_rows.front().get();
    else
        for (size_t b = 0; b < 5; ++b)
            if (GlobalUtil::EqualsNoCase(kindName, kBandNames[b]))
                band = Band(kBandCodes[b]);
    if (!band)
        return false;
    kShape* source = band->GetRowShape(m_form);
    std::unique_ptr<kShape> rect(source ? source->Clone() : nullptr);
    // A band needs a wrap as its rectangle, since Build accepts nothing else, so a missing or
    // different source is replaced by a plain wrap over the band's bounds.
    if (!rect || !dynamic_cast<kCfWrap*>(rect.get()))
        rect = std::make_unique<kCfWrap>(band->bounds);
    band->CloneShapesAt(m_form, top, lines, entries);
    // The band's top is its figure's, as the stored bounds are (not the pen-grown bounds).
    rect->Offset(0, int32_t(std::clamp<int64_t>(int64_t(top) - FigureBounds(*rect).top, INT32_MIN, INT32_MAX)));
    rect->SetProperty(ItemProp::Name, kindName);
    rectangle = std::move(rect);
    return true;
}

// Returns an empty path when the key cannot be used. A key that the name check would alter is
// refused instead of being stored under another name.
std::wstring kFormHelper::RememberFile(const std::wstring& key)
{
    // Keys come from case data: a bare name only, never a way out of the data folder.
    if (FileUtil::CheckedFileName(key).empty())
        return {};
    std::wstring name = key + L".xml";
    std::wstring cleaned = name;
    if (!FileUtil::IsValidFileName(cleaned) || cleaned != name)
        return {};
    const std::wstring folder = kAppdataPath::GetDataFolder();
    return folder.empty() ? std::wstring() : FileUtil::JoinPath(folder, name);
}

// Saves or restores the items of one RememberGroup, with the key serving both as group name and as
// file name. Loading replaces the present rows.
void kFormHelper::RememberRows(const kParentResources& resources, const std::wstring& key, bool save)
{
    if (key.empty() || !UsesDynamicRows())
        return;
    const std::wstring file = RememberFile(key);
    if (file.empty())
        return;
    kFormDocument* doc = FormDocumentOf(&resources);
    // Saving and loading share this root, as the item paths are resolved under it both times.
    std::wstring root = FormGlobals().GetFormsetMasterProperty(doc, 5);
    if (root.empty())
        root = L"CASE";
    if (save) {
        if (m_rows.empty())
            Build();
        XmlCursor xml;
        kXmlInstanceList instances;
        kXmlErrorMap errors;
        int32_t n = 0;
        for (auto& row : m_rows)
            if (!row->IsRowEmpty(m_form))
                row->WriteXml(xml, key, doc, m_form, root, n++, instances, 0, &resources, &errors);
        // With nothing to keep, the old file is removed so that a later load does not bring back
        // stale rows. The error code keeps a missing file from throwing.
        std::error_code ec;
        if (n > 0)
            xml.Save(file);
        else
            std::filesystem::remove(FileUtil::FsPathOf(file), ec);
        return;
    }
    // The new row is added before the old ones go, because DeleteRow refuses to remove the last
    // one and AddRow needs an existing row to check. When the form is already full, the last old
    // row stays instead.
    AddRow(resources);
    if (m_rows.empty())
        Build();
    // Runs backwards from the last but one, so each deletion leaves the smaller indexes valid.
    for (int32_t i = int32_t(m_rows.size()) - 2; i >= 0; --i)
        DeleteRow(i);
    if (!m_rows.empty())
        m_rows.back()->SetRowIndex(m_form, 0, 1);
    XmlCursor xml;
    if (xml.Load(file)) {
        // Each pass fills the last row from entry i and appends another. It ends when a row stays
        // blank, which leaves that row for new input, or when no row can be added. Two stored
        // entries give two filled rows and a blank third.
        for (int32_t i = 0; !m_rows.empty(); ++i) {
            kFormRowHelper& last = *m_rows.back();
            // The paths must name entry i before reading, and the cursor goes back to the start
            // because the previous row has moved it.
            last.SetRowIndex(m_form, i, int32_t(m_rows.size()));
            xml.ResetPos();
            last.ReadXml(xml, key, m_form, &resources, root);
            if (last.IsRowEmpty(m_form))
                break;
            const size_t before = m_rows.size();
            AddRow(resources);
            if (m_rows.size() == before)
                break;
        }
    }
    if (m_rows.empty())
        return;
    SetRowCountProperty();
    // During loading the rows got the count of that moment, so all are numbered again with the
    // final total.
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->SetRowIndex(m_form, int32_t(i), int32_t(m_rows.size()));
}

// Collects the value that one item has in each row. Null means that no row had a value, so callers
// must check. A pattern with a colon is matched by name instead.
std::unique_ptr<kEditTable> kFormHelper::BuildDynamicTable(const std::wstring& namePattern)
{
    if (namePattern.find(L':') != std::wstring::npos)
        return Form_BuildRowValueTable(m_form, namePattern);
    const int32_t n = IntProp(m_form, ItemProp::RowCount);
    if (n <= 0)
        return nullptr;
    kLayer* entry = Layer(m_form, L"Form Entry");
    if (!entry)
        return nullptr;
    std::unique_ptr<kEditTable> table;
    // Whatever stands in the first bracket pair is replaced by the row number: "Rate[*]" is looked
    // up as "Rate[0]", "Rate[1]" and so on. The table name drops the brackets and gains the form's
    // name in front.
    const size_t open = namePattern.find(L'['), close = open == std::wstring::npos ? open : namePattern.find(L']', open);
    const bool bracket = open != std::wstring::npos && close != std::wstring::npos;
    const std::wstring tableName = bracket ? m_form.GetProperty(ItemProp::NameInFormset) + L"_" +
                                                namePattern.substr(0, open) + namePattern.substr(close + 1)
                                          : std::wstring();
    for (int32_t r = 0; r < n; ++r) {
        const std::wstring name =
            bracket ? namePattern.substr(0, open + 1) + std::to_wstring(r) + namePattern.substr(close) : namePattern;
        auto* item = dynamic_cast<formItem*>(entry->FindFormItemByName(name, false));
        if (!item)
            continue;
        const std::wstring value = item->GetDataText();
        // Rows that are blank or hold only spaces add no entry.
        if (value.find_first_not_of(L' ') == std::wstring::npos)
            continue;
        wchar_t buf[40];
        // Form 12 and item 345 give "000012000345". Padding is a minimum width, and two 32-bit
        // numbers take at most 22 characters, so the buffer is large enough.
        std::swprintf(buf, 40, L"%06d%06d", int(m_form.GetId()), int(item->GetId()));
        std::wstring key = buf;
        if (size_t(r) < m_rows.size())
            if (const std::wstring guid = m_rows[size_t(r)]->GetRowGuid(m_form); !guid.empty())
                key += L"_" + guid;
        if (!table)
            table = std::make_unique<kEditTable>(tableName);
        table->AddRow(key, value, item->GetProperty(ItemProp::ComboValueCode));
    }
    return table;
}

// Keeps a choice from being offered twice across rows. It applies only to items flagged
// DynamicUnique, and the item's current code stays in the list so that its own selection remains
// valid.
void RemoveCodesTakenByOtherRows(kDrawing& form, const formItem& item, const std::wstring& currentCode,
                                 kEditTable& list)
{
    if (!item.HasItemFlag(ItemFlag::DynamicUnique))
        return;
    kFormHelper* helper = form.GetFormHelper();
    if (!helper)
        return;
    std::wstring pattern = item.GetName();
    if (!(item.StateBits & ItemMark::DynamicRow)) {
        const size_t open = pattern.rfind(L'[');
        const size_t close = open == std::wstring::npos ? open : pattern.find(L']', open);
        if (close == std::wstring::npos)
            return;
        // The last bracket pair turns into a wildcard: "Item[2]" becomes "Item[*]". A name without
        // brackets has no sibling rows to compare with, so the list is left alone.
        pattern = pattern.substr(0, open + 1) + L"*" + pattern.substr(close);
    }
    const std::unique_ptr<kEditTable> taken = helper->BuildDynamicTable(pattern);
    if (!taken)
        return;
    for (const std::wstring& code : taken->GetExtras())
        if (code != currentCode)
            list.RemoveRow(list.FindCode(code));
}

// Does the same for items matched by a name pattern, using keys of the same shape as
// BuildDynamicTable. The GUID comes from the fiFormRow on the entry layer that shares the item's
// RowKey; without one the key has just the two ids.
std::unique_ptr<kEditTable> Form_BuildRowValueTable(kDrawing& form, const std::wstring& namePattern)
{
    kLayer* entry = Layer(form, L"Form Entry");
    if (!entry)
        return nullptr;
    std::unique_ptr<kEditTable> table;
    const auto& shapes = entry->GetShapes().Shapes();
    for (kShape* s : shapes) {
        auto* item = dynamic_cast<formItem*>(s);
        if (!item || !formItem::NameMatchesRowPattern(*item, namePattern))
            continue;
        std::wstring guid;
        const std::wstring key = item->GetProperty(ItemProp::RowKey);
        if (!key.empty())
            for (kShape* other : shapes)
                if (dynamic_cast<fiFormRow*>(other) && other->GetProperty(ItemProp::RowKey) == key) {
                    guid = other->GetProperty(ItemProp::Guid);
                    break;
                }
        const std::wstring value = item->GetDataText();
        if (value.find_first_not_of(L' ') == std::wstring::npos)
            continue;
        wchar_t ids[40];
        std::swprintf(ids, 40, L"%06d%06d", int(form.GetId()), int(item->GetId()));
        std::wstring code = ids;
        if (!guid.empty())
            code += L"_" + guid;
        if (!table)
            table = std::make_unique<kEditTable>();
        table->AddRow(code, value, item->GetProperty(ItemProp::ComboValueCode));
    }
    return table;
}

// Works in passes over all the forms: number rows and compile formulas, register dependencies,
// register what the enable rules read, then apply the rules. Keep them separate, since an item may
// refer to another form that an earlier pass must have prepared.
void UpdateFormRows(kWrkBk& workbook, const kParentResources& resources)
{
    kFormDocument* document = FormDocumentOf(&resources);
    if (!document || document->GetDocType() != 7)
        return;
    const std::vector<kDrawing*> forms = workbook.GetForms();
    auto resourcesFor = [&](kDrawing* form) {
        // Each form needs its own resources, with the form itself as context; the rest is taken
        // over from the caller.
        return kParentResources(resources.document, &workbook, form, resources.parent, resources.window);
    };
    for (kDrawing* form : forms) {
        const kParentResources r = resourcesFor(form);
        kFormHelper* helper = form->Form_HasRowLayout() ? form->GetFormHelper() : nullptr;
        if (helper) {
            // Existing bands are reused, so a form whose shapes changed behind the helper's back
            // needs a Build beforehand.
            if (helper->UsesDynamicRows() && helper->Rows().empty())
                helper->Build();
            const int32_t count = int32_t(helper->Rows().size());
            for (int32_t k = 0; k < count; ++k)
                helper->Rows()[size_t(k)]->SetRowIndex(*form, k, count);
            form->SetPropertyInt(ItemProp::RowCount, count);
        } else {
            FormRowUtil::LinkFormRows(*form, &r);
        }
        if (kLayer* entry = FormItemUtil::EntryLayer(form))
            for (kShape* s : entry->GetShapes().Shapes())
                if (auto* item = dynamic_cast<formItem*>(s)) {
                    std::wstring message;
                    item->CompileFormula(r, message);
                }
    }
    for (kDrawing* form : forms) {
        const kParentResources r = resourcesFor(form);
        if (kLayer* entry = FormItemUtil::EntryLayer(form))
            for (kShape* s : entry->GetShapes().Shapes())
                if (auto* item = dynamic_cast<formItem*>(s))
                    item->RegisterDependencies(r);
    }
    // What the enable rules read gets their items as dependents, so a change there
    // applies the rules again.
    for (kDrawing* form : forms) {
        const kParentResources r = resourcesFor(form);
        if (kLayer* entry = FormItemUtil::EntryLayer(form))
            for (kShape* s : entry->GetShapes().Shapes())
                if (auto* item = dynamic_cast<formItem*>(s); item && !item->GetProperty(ItemProp::EnableRule).empty())
                    item->RegisterEnableRuleDependencies(r);
    }
    // The enable rules last, once every item's value and dependencies stand.
    for (kDrawing* form : forms) {
        const kParentResources r = resourcesFor(form);
        if (kLayer* entry = FormItemUtil::EntryLayer(form))
            for (kShape* s : entry->GetShapes().Shapes())
                if (auto* item = dynamic_cast<formItem*>(s); item && !item->GetProperty(ItemProp::EnableRule).empty())
                    item->ApplyEnableRule(r);
    }
}

// The script event fires even without a workbook. The broadcast comes last, because the
// recalculation needs the row numbers, compiled formulas and dependencies that UpdateFormRows sets
// up.
void RecalcFormAfterReload(kDrawing& form, const kParentResources& resources)
{
    form.History().Clear();
    form.ResetFormIndex();
    form.FireScriptEvent(9, resources);
    kWrkBk* workbook = FormItemUtil::WorkbookOf(&resources);
    if (!workbook)
        return;
    UpdateFormRows(*workbook, resources);
    kBroadcastResources record;
    record.document = resources.document;
    record.toolContext = resources.parent;
    record.workbook = workbook;
    workbook->Ntfy_Broadcast(L"RECALC", L"", record);
}
