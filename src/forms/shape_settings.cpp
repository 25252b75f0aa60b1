// The "Shape Settings" grid of form items: columns from the Grid settings, cells as
// form items keyed by item and property or flag, and the write-back of changed cells.
#include "forms/shape_settings.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <map>
#include <memory>

#include "core/edit_table.h"
#include "core/res_string.h"
#include "core/vi_color.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "forms/form_item.h"
#include "drawing/workbook.h"
#include "figures/text_box.h"
#include "forms/fi_combo.h"
#include "forms/fi_text.h"
#include "forms/form_services.h"
#include "shapes/shape_property_table.h"
#include "shapes/text_style.h"

using GlobalUtil::EqualsNoCase;

namespace {

constexpr COLORREF kSettingsSilver = RGB(192, 192, 192);
constexpr uint32_t kRequiredValueCaption = 8242;  // caption of the required-value flag
// Property of a grid cell that holds the key of what the cell edits. BuildShapeSettingsGrid writes
// it and WriteBackShapeSettings finds the item and the property or flag from it alone.
constexpr uint16_t kDescription = 19;

// Widths below half an inch are raised to half an inch. The result is rounded to the nearest unit,
// with an exact half going down: 100.5 gives 100 and 100.6 gives 101.
int32_t InchesToUnits(double inches)
{
    const double units = std::max(inches, 0.5) * kGridUnitsPerInch;
    const double whole = std::trunc(units);
    return int32_t(units - whole > 0.5 ? whole + 1 : whole);
}

void SetCellText(kShape& cell, const std::wstring& text)
{
    cell.SetText(nullptr, {}, text);
}

// A True/False combo showing whether a flag is set.
fiCombo* MakeFlagCell(const WorldRect& rect, const std::wstring& name, bool on)
{
    auto* combo = new fiCombo(rect, name);
    combo->SetProperty(ItemProp::EditTable, L"^Boolean");
    combo->SetProperty(ItemProp::ComboValueCode, on ? L"T" : L"F");
    combo->SetProperty(ItemProp::ComboValueText, on ? L"True" : L"False");
    // ComboOutData is 2 here but 1 in MakePropertyCell. The write-back compares the data text of a
    // flag cell with "True", while that of a property cell is stored as the property value itself.
    for (uint16_t id : {ItemProp::ComboEditShow, ItemProp::ComboComplete, ItemProp::ComboOutVisual,
                        ItemProp::ComboOutData})
        combo->SetProperty(id, L"2");
    combo->Flags |= CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain;
    return combo;
}

// The value of a property: a combo of its system table's codes when there is one, else
// a text item holding the value.
formItem* MakePropertyCell(const WorldRect& rect, const std::wstring& name, uint16_t code, const std::wstring& value)
{
    const kEditTable* table = FormGlobals().GetSystemTableByProperty(code);
    formItem* field = nullptr;
    if (table) {
        const std::wstring tableName = L"^" + table->GetName();
        auto* combo = new fiCombo(rect, name);
        combo->SetProperty(ItemProp::EditTable, tableName);
        for (uint16_t id : {ItemProp::ComboEditShow, ItemProp::ComboComplete, ItemProp::ComboOutVisual})
            combo->SetProperty(id, L"2");
        combo->SetProperty(ItemProp::ComboOutData, L"1");
        // An empty value leaves the combo without code and text. A code that the table does not
        // know is still kept as the code, with a blank text, so the value is not lost from the
        // cell.
        if (!value.empty()) {
            combo->SetProperty(ItemProp::ComboValueCode, value);
            std::wstring c, text;
            const int at = table->FindCode(value);
            if (at >= 0)
                table->GetEntry(at, c, text);
            combo->SetProperty(ItemProp::ComboValueText, at >= 0 ? text : std::wstring());
        }
        field = combo;
    } else {
        auto* text = new fiText(rect, name);
        SetCellText(*text, value);
        field = text;
    }
    // Both kinds of cell get the same fitting flags, so a long value is held to its rectangle.
    field->Flags |= CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain;
    return field;
}

// A one-to-one "Shape Settings" form scene in inches with its "Form Entry" layer, whose
// text is `textHeight` units high.
kLayer* AddGridScene(kWrkBk& workbook, kDrawing*& grid)
{
    const DgmScale scale(2, 4, 1.0, int16_t(kGridUnitsPerInch));
    // The new scene goes back through the reference parameter, and the layer is the return value;
    // both grid builders need the two of them.
    grid = new kDrawing(L"Shape Settings", scale);
    grid->SetPropertyInt(82, 1);
    workbook.Scenes().AddTail(grid);
    kLayer* layer = grid->AddLayer(L"Form Entry");
    // Works on a copy of the scene's effective text style, or on a default one when there is none,
    // so the changes below do not touch the scene's own style.
    const ksText* drawingText = grid->GetEffectiveTextStyle({});
    auto text = drawingText ? std::make_unique<ksText>(*drawingText) : std::make_unique<ksText>();
    LOGFONTW font;
    int32_t inherited = 0;
    grid->GetEffectiveFont(font, {}, inherited);
    // Set after GetEffectiveFont has filled the structure, so only the height differs from the
    // effective font.
    font.lfHeight = kGridTextHeight;
    text->SetFont(font);
    layer->GetStyle().EnsureTextStyleFrom(*text);
    return layer;
}

} // namespace

// Reads Grid1, Grid2 and so on until the first empty entry. The numbers must therefore run without
// a gap: when Grid3 is missing, Grid4 is not read.
std::vector<kGridSetting> ReadGridSettings()
{
    std::vector<kGridSetting> out;
    for (int n = 1;; ++n) {
        const std::wstring value = FormGlobals().GetProfileString(L"ShapeProperties", L"Grid" + std::to_wstring(n), L"");
        if (value.empty())
            break;
        kGridSetting s;
        // The last comma separates the width, so a name may contain commas itself: "Size, inner,
        // 2" gives the name "Size, inner" and 2 inches. Without a comma the whole value is the
        // name.
        const size_t comma = value.rfind(L',');
        s.name = GlobalUtil::Trim(value.substr(0, comma));
        if (comma != std::wstring::npos) {
            const double inches = wcstod(value.c_str() + comma + 1, nullptr);
            // wcstod gives 0 for text that is no number, which the clamp raises to 0.5. Infinity
            // and NaN are caught before it, since a clamp would let NaN through.
            s.inches = std::isfinite(inches) ? std::clamp(inches, 0.5, 100.0) : 0.5;
        }
        out.push_back(s);
    }
    return out;
}

std::vector<std::wstring> GridChoices(const std::vector<kGridSetting>& settings)
{
    // The required-value flag is not offered as a choice. It is recognised by its caption in the
    // string table, with an exact comparison.
    const std::wstring required = LoadResString(kRequiredValueCaption);
    std::vector<std::wstring> names;
    for (const kGridSetting& s : settings)
        if (s.name != required)
            names.push_back(s.name);
    return names;
}

std::wstring PropertyCaption(uint16_t id)
{
    // An unknown id gives an empty string. A known one gives its string-table caption, or its code
    // name when the caption is missing or empty.
    const ShapePropertyRow* row = FindPropertyById(id);
    if (!row)
        return {};
    std::wstring caption = row->captionId ? LoadResString(uint32_t(row->captionId)) : std::wstring();
    return caption.empty() && row->codeName ? std::wstring(row->codeName) : caption;
}

std::wstring FlagCaption(uint32_t group, uint32_t mask)
{
    // The first row that matches both group and mask decides, and its name stands in for an empty
    // caption. FlagRowCaption below has no such substitute.
    for (const ShapeFlagRow& row : ShapeFlagTable)
        if (row.group == group && row.mask == mask) {
            std::wstring caption = row.captionId ? FormGlobals().GetFlagCaption(row.captionId) : std::wstring();
            return caption.empty() && row.name ? std::wstring(row.name) : caption;
        }
    return {};
}

// Begins with three fixed columns, then adds the chosen names in the order of the choice. Each
// name needs an entry in the settings, which supplies the width; a name without one, or one that
// matches neither a property nor a flag, gets no column.
std::vector<kGridColumn> MakeGridColumns(const std::vector<std::wstring>& chosen,
                                         const std::vector<kGridSetting>& settings)
{
    std::vector<kGridColumn> columns{{kGridCodeType, 21600, L"Type"},
                                     {kGridCodeId, 9360, L"ID"},
                                     {ItemProp::Name, 54000, PropertyCaption(ItemProp::Name)}};
    for (const std::wstring& name : chosen)
        for (const kGridSetting& s : settings) {
            // Exact comparison, unlike the caption searches below, which ignore case. Settings
            // that share a name each add a column.
            if (s.name != name)
                continue;
            kGridColumn c;
            c.width = InchesToUnits(s.inches);
            bool found = false;
            // By caption; else by code name, which settings written while a property
            // had no caption of its own hold.
            const ShapePropertyRow* property = nullptr;
            for (const ShapePropertyRow& row : ShapePropertyTable)
                if (EqualsNoCase(PropertyCaption(row.id), name)) {
                    property = &row;
                    break;
                }
            if (!property)
                property = FindPropertyByCodeName(name);
            // A row with id 0 does not count as found, so the name can still match a flag.
            if (property && property->id != 0) {
                c.code = property->id;
                c.header = PropertyCaption(property->id);
                found = true;
            }
            // Flags are searched only after the properties, so a property wins when both have the
            // same caption.
            if (!found)
                for (const ShapeFlagRow& row : ShapeFlagTable)
                    if (EqualsNoCase(FlagCaption(row.group, row.mask), name)) {
                        c.isFlag = true;
                        c.group = row.group;
                        c.mask = row.mask;
                        c.header = FlagCaption(row.group, row.mask);
                        found = true;
                        break;
                    }
            if (found)
                columns.push_back(c);
        }
    return columns;
}

std::wstring PropertyCellKey(int32_t itemId, int32_t code)
{
    // Item 12 and property 504 give "P:12;504". WriteBackShapeSettings splits this text again, so
    // both must keep the same format.
    return L"P:" + std::to_wstring(itemId) + L";" + std::to_wstring(code);
}

std::wstring FlagCellKey(int32_t itemId, uint32_t group, uint32_t mask)
{
    // The mask is written in decimal, as the write-back reads it: item 12, group 6 and mask 0x80
    // give "F:12;6;128".
    return L"F:" + std::to_wstring(itemId) + L";" + std::to_wstring(group) + L";" + std::to_wstring(mask);
}

// Returns the form items of the "Form Entry" layer in the order the layer holds them, as pointers
// to its own shapes. Other shapes are passed over, and a form without that layer gives an empty
// list.
std::vector<formItem*> CollectFormItems(kDrawing& form)
{
    std::vector<formItem*> items;
    if (kLayer* layer = form.FindLayer(L"Form Entry"))
        for (kShape* s : layer->GetShapes().Shapes())
            if (auto* item = dynamic_cast<formItem*>(s))
                items.push_back(item);
    return items;
}

kDrawing* BuildShapeSettingsGrid(kWrkBk& workbook, const std::vector<formItem*>& items,
                                 const std::vector<kGridColumn>& columns)
{
    kDrawing* grid = nullptr;
    kLayer* layer = AddGridScene(workbook, grid);

    // The header row lies above y = 0 and the items go down from there, so the bottom edge is
    // negative. The three fixed columns alone are 21600 + 9360 + 54000 = 84960 units wide, and the
    // frame then runs from -1800 to 86760.
    int32_t totalWidth = 0;
    for (const kGridColumn& c : columns)
        totalWidth += c.width;
    const int32_t bottom = -kGridRowHeight * int32_t(items.size());

    // The frame first, so that it lies behind every cell.
    auto* frame = new kCfWrap(WorldRect{-1800, kGridRowHeight + 1800, totalWidth + 1800, bottom - 1800});
    frame->GetStyle().SetLineColorRGB(RGB(0, 0, 0), 0);
    layer->AddShape(frame, false);

    // Stays null when the layer has no text style; the headers then make their own font bold.
    const auto* layerText = dynamic_cast<const ksText*>(layer->GetStyle().FindText());
    int32_t x = 0;
    for (const kGridColumn& c : columns) {
        auto* header = new kCfTxt(WorldRect{x, kGridRowHeight, x + c.width, 0});
        SetCellText(*header, c.header);
        if (ksText* t = header->GetTextElement()) {
            // Bold on the layer's text style.
            LOGFONTW font = layerText ? layerText->Font : t->Font;
            font.lfWeight = 700;
            t->SetFont(font);
        }
        header->GetStyle().SetLineColorRGB(kSettingsSilver, 0);
        layer->AddShape(header, false);
        x += c.width;
    }
    for (size_t r = 0; r < items.size(); ++r) {
        const formItem& item = *items[r];
        // Row 0 runs from 0 down to one row height below it, and row 2 begins two row heights
        // below 0.
        const int32_t top = -kGridRowHeight * int32_t(r), low = top - kGridRowHeight;
        x = 0;
        for (size_t ci = 0; ci < columns.size(); ++ci) {
            const kGridColumn& c = columns[ci];
            const WorldRect rect{x, top, x + c.width, low};
            x += c.width;
            kShape* cell = nullptr;
            // The name tells only the place in the grid: "col-3-row[0]" is the first chosen column
            // of the first item. The write-back does not use it.
            const std::wstring cellName = L"col-" + std::to_wstring(ci) + L"-row[" + std::to_wstring(r) + L"]";
            // Type and ID are plain text boxes instead of form items with a combo or text field,
            // because they identify the row and are not edited.
            if (c.code == kGridCodeType || c.code == kGridCodeId) {
                auto* box = new kCfTxt(rect);
                SetCellText(*box, c.code == kGridCodeType ? item.GetTypeName() : std::to_wstring(item.GetId()));
                if (c.code == kGridCodeType)
                    box->Flags |= CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain;
                else if (ksText* t = box->GetTextElement())
                    t->SetAlign(1, t->AlignVert);
                // These cells get a key too, but the write-back passes over the codes for type and
                // ID.
                box->SetProperty(kDescription, PropertyCellKey(item.GetId(), c.code));
                cell = box;
            } else if (c.isFlag) {
                cell = MakeFlagCell(rect, cellName, item.Qry_Flag(c.group, c.mask) != 0);
                cell->SetProperty(kDescription, FlagCellKey(item.GetId(), c.group, c.mask));
            } else {
                // The cell starts with the item's present value, so a cell nobody edits compares
                // equal in the write-back.
                formItem* field = MakePropertyCell(rect, cellName, uint16_t(c.code), item.GetProperty(uint16_t(c.code)));
                field->SetProperty(kDescription, PropertyCellKey(item.GetId(), c.code));
                cell = field;
            }
            cell->GetStyle().SetLineColorRGB(kSettingsSilver, 0);
            layer->AddShape(cell, false);
        }
    }
    return grid;
}

// Collects the cells by key, then compares each with the item it belongs to and sets only what
// differs. Returns the number of changes. The document may be null; otherwise it is marked as
// modified at each change.
int WriteBackShapeSettings(kDrawing& grid, const std::vector<formItem*>& items, kDocumentServices* document)
{
    // A map, so cells with the same key count once and the last one collected wins. Changes are
    // applied in the order of the key text, flags before properties, and not in the order of the
    // grid.
    std::map<std::wstring, std::wstring> cells;
    for (formItem* cell : CollectFormItems(grid))
        cells[cell->GetProperty(kDescription)] = cell->GetDataText();
    // Items are found by id among those passed in, so a cell whose item is no longer in the list
    // is skipped.
    auto find = [&](int32_t id) -> formItem* {
        for (formItem* item : items)
            if (item->GetId() == id)
                return item;
        return nullptr;
    };
    int changes = 0;
    for (const auto& [key, value] : cells) {
        // Cells without a description share the empty key and drop out here.
        if (key.size() < 2)
            continue;
        const std::wstring kind = GlobalUtil::ToLower(key.substr(0, 2));
        std::vector<std::wstring> fields;
        // Splits what follows the two-letter prefix at the semicolons: "F:12;6;128" gives 12, 6
        // and 128.
        for (size_t at = 2;;) {
            const size_t semi = key.find(L';', at);
            fields.push_back(key.substr(at, semi == std::wstring::npos ? std::wstring::npos : semi - at));
            if (semi == std::wstring::npos)
                break;
            at = semi + 1;
        }
        // A missing or non-numeric field reads as 0.
        auto num = [&](size_t i) { return i < fields.size() ? wcstoll(fields[i].c_str(), nullptr, 10) : 0LL; };
        formItem* item = find(int32_t(num(0)));
        if (!item)
            continue;
        if (kind == L"p:" && fields.size() >= 2) {
            const long long id = num(1);
            // The id must fit the 16 bits that GetProperty takes, checked before the cast could
            // cut it down to another property. The type and ID columns are display only.
            if (id <= 0 || id > 0xFFFF || id == kGridCodeType || id == kGridCodeId)
                continue;
            if (item->GetProperty(uint16_t(id)) != value) {
                item->SetProperty(uint16_t(id), value);
                ++changes;
                if (document)
                    document->MarkModified();
            }
        } else if (kind == L"f:" && fields.size() >= 3) {
            const uint32_t group = uint32_t(num(1)), mask = uint32_t(num(2));
            // Only "True", in any case, sets the flag; other text, blank included, clears it.
            const bool wanted = EqualsNoCase(value, L"True");
            // A mask can cover several bits, so the result is reduced to set or not set before the
            // comparison.
            if ((item->Qry_Flag(group, mask) != 0) != wanted) {
                item->Exec_FlagSet(group, mask, wanted);
                ++changes;
                if (document)
                    document->MarkModified();
            }
        }
    }
    return changes;
}

namespace {
// Right edges of the label and value columns; labels begin at 0, which leaves the values 57600
// units.
constexpr int32_t kLabelRight = 43200, kValueRight = 100800;

// Rows a property's value cell spans.
int RowsOfProperty(uint16_t id)
{
    // Only the value cell grows; its label stays one row high. Property 504 also gets a flag of
    // its own in BuildShapePropertyGrid.
    switch (id) {
    case 11:
    case 1102:
    case 1104:
    case 1303: return 2;
    case 504: return 5;
    default: return 1;
    }
}

bool IsReadOnlyProperty(uint16_t id)
{
    // Consulted only for text cells; a property shown as a combo does not get the flag that this
    // sets.
    return id == 68 || id == 69 || id == 510 || id == 1116 || id == 1119;
}

// The string-table caption of the flag row with this group and mask, without the code
// name in its place: empty when no row matches or its text is missing.
std::wstring FlagRowCaption(uint32_t group, uint32_t mask)
{
    // An empty result keeps the flag out of the property grid, which is why the code name is not
    // put in its place.
    for (const ShapeFlagRow& row : ShapeFlagTable)
        if (row.group == group && row.mask == mask)
            return row.captionId ? LoadResString(uint32_t(row.captionId)) : std::wstring();
    return {};
}
} // namespace

// Builds a two-column grid for one shape, label left and value right: first the editable
// properties, then the flags. Each value cell's name says what it edits, and
// WriteBackShapePropertyGrid reads the change back from that name.
kDrawing* BuildShapePropertyGrid(kWrkBk& workbook, const kShape& target, const std::wstring& layerName)
{
    kDrawing* grid = nullptr;
    kLayer* layer = AddGridScene(workbook, grid);
    // Changes the layer's own text style in place, before any cell is added.
    if (ksText* t = const_cast<ksText*>(dynamic_cast<const ksText*>(layer->GetStyle().FindText()))) {
        t->SetAlign(0, 0);
        t->SetTextColor(viColor(0, 0));
        t->BkColor = viColor(-1, 0);
        t->MarginPts = -20;
    }
    std::vector<uint16_t> ids;
    std::vector<std::pair<uint32_t, uint32_t>> flags;
    target.Qry_EditableProperties(layerName, ids, flags);

    // Upper edge of the next row, shared by the lambdas and loops below. It starts at 0 and falls.
    // addLabel draws at it without moving it, so the value cell lands beside its label.
    int32_t top = 0;
    auto addCell = [&](kShape* cell) {
        cell->GetStyle().SetLineColorRGB(kSettingsSilver, 0);
        layer->AddShape(cell, false);
    };
    auto addLabel = [&](const std::wstring& caption) {
        auto* label = new kCfTxt(WorldRect{0, top, kLabelRight, top - kGridRowHeight});
        SetCellText(*label, caption);
        addCell(label);
    };
    for (uint16_t id : ids) {
        const std::wstring caption = PropertyCaption(id);
        if (caption.empty())
            continue;
        addLabel(caption);
        // A property whose system table cannot be had is shown but not edited.
        if (FormGlobals().PropertyHasSystemTable(id) && !FormGlobals().GetSystemTableByProperty(id)) {
            // Only the label was drawn, so one row is used up whatever RowsOfProperty says.
            top -= kGridRowHeight;
            continue;
        }
        // With 504 the value cell reaches five rows down, and the next label starts below it.
        const int32_t low = top - kGridRowHeight * RowsOfProperty(id);
        const std::wstring value = target.GetProperty(id);
        formItem* field = MakePropertyCell(WorldRect{kLabelRight, top, kValueRight, low},
                                           L"S " + std::to_wstring(id), id, value);
        // MakePropertyCell puts the value into the text of text items only, so a combo gets it
        // here.
        if (dynamic_cast<fiCombo*>(field))
            SetCellText(*field, value);
        if (dynamic_cast<fiText*>(field)) {
            field->Exec_FlagSet(6, 0x2, id == 504);
            field->Exec_FlagSet(6, 0x2000, true);
            field->Exec_FlagSet(6, 0x80, IsReadOnlyProperty(id));
        }
        addCell(field);
        top = low;
    }
    // Pairs already drawn, so that a flag listed twice gets one row and its cell name stays
    // unique.
    std::vector<std::pair<uint32_t, uint32_t>> shown;
    for (const auto& flag : flags) {
        const std::wstring caption = FlagRowCaption(flag.first, flag.second);
        if (caption.empty() || std::find(shown.begin(), shown.end(), flag) != shown.end())
            continue;
        shown.push_back(flag);
        addLabel(caption);
        // Group 6 with mask 0x80 gives the name "P,6,128", the numbers in decimal.
        addCell(MakeFlagCell(WorldRect{kLabelRight, top, kValueRight, top - kGridRowHeight},
                             L"P," + std::to_wstring(flag.first) + L"," + std::to_wstring(flag.second),
                             target.Qry_Flag(flag.first, flag.second) != 0));
        top -= kGridRowHeight;
    }
    // Items as a designed form holds them: a text element on every text and combo item.
    for (formItem* item : CollectFormItems(*grid))
        item->EnsureTextElement(grid, {uint32_t(layer->GetId()), uint32_t(item->GetId())});
    return grid;
}

// Matches cells to the shape by name and sets only values that differ. Returns the number of
// changes; it has no document to mark as modified, so the count is all the caller gets.
int WriteBackShapePropertyGrid(kDrawing& grid, kShape& target)
{
    std::map<std::wstring, std::wstring> values;
    for (formItem* item : CollectFormItems(grid))
        values[item->GetProperty(ItemProp::Name)] = item->GetDataText();
    int changes = 0;
    for (const auto& [name, value] : values) {
        if (name.empty())
            continue;
        if (name[0] == L'S') {
            // The number starts at the third character, behind "S" and a blank: "S 504" gives 504.
            // A shorter name gives 0 and is skipped.
            const long long id = name.size() > 2 ? wcstoll(name.c_str() + 2, nullptr, 10) : 0;
            if (id <= 0 || id > 0xFFFF || target.GetProperty(uint16_t(id)) == value)
                continue;
            target.SetProperty(uint16_t(id), value);
            ++changes;
        } else if (name[0] == L'P') {
            // In "P,6,128" the commas are at 1 and 3, so the group is read from 2 and the mask
            // from 4. A name with fewer than two commas is skipped.
            const size_t a = name.find(L','), b = a == std::wstring::npos ? a : name.find(L',', a + 1);
            if (b == std::wstring::npos)
                continue;
            const uint32_t group = uint32_t(wcstoul(name.c_str() + a + 1, nullptr, 10));
            const uint32_t mask = uint32_t(wcstoul(name.c_str() + b + 1, nullptr, 10));
            // The first letter decides, in either case, so "T" and "True" are equal. Unlike in
            // WriteBackShapeSettings, a blank or other text leaves the flag as it is.
            const wchar_t first = value.empty() ? 0 : wchar_t(std::towlower(value[0]));
            if (mask == 0 || (first != L't' && first != L'f'))
                continue;
            if ((target.Qry_Flag(group, mask) != 0) == (first == L't'))
                continue;
            target.Exec_FlagSet(group, mask, first == L't');
            ++changes;
        }
    }
    return changes;
}
