// The "Shape Settings" grid of form items: columns from the Grid settings, cells as
// form items keyed by item and property or flag, and the write-back of changed cells.
#include "forms/shape_settings.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "core/edit_table.h"
#include "core/res_string.h"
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
constexpr uint16_t kDescription = 19;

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

} // namespace

std::vector<kGridSetting> ReadGridSettings()
{
    std::vector<kGridSetting> out;
    for (int n = 1;; ++n) {
        const std::wstring value = FormGlobals().GetProfileString(L"ShapeProperties", L"Grid" + std::to_wstring(n), L"");
        if (value.empty())
            break;
        kGridSetting s;
        const size_t comma = value.rfind(L',');
        s.name = GlobalUtil::Trim(value.substr(0, comma));
        if (comma != std::wstring::npos) {
            const double inches = wcstod(value.c_str() + comma + 1, nullptr);
            s.inches = std::isfinite(inches) ? std::clamp(inches, 0.5, 100.0) : 0.5;
        }
        out.push_back(s);
    }
    return out;
}

std::vector<std::wstring> GridChoices(const std::vector<kGridSetting>& settings)
{
    const std::wstring required = LoadResString(kRequiredValueCaption);
    std::vector<std::wstring> names;
    for (const kGridSetting& s : settings)
        if (s.name != required)
            names.push_back(s.name);
    return names;
}

std::wstring PropertyCaption(uint16_t id)
{
    const ShapePropertyRow* row = FindPropertyById(id);
    if (!row)
        return {};
    std::wstring caption = row->captionId ? LoadResString(uint32_t(row->captionId)) : std::wstring();
    return caption.empty() && row->codeName ? std::wstring(row->codeName) : caption;
}

std::wstring FlagCaption(uint32_t group, uint32_t mask)
{
    for (const ShapeFlagRow& row : ShapeFlagTable)
        if (row.group == group && row.mask == mask) {
            std::wstring caption = row.captionId ? FormGlobals().GetFlagCaption(row.captionId) : std::wstring();
            return caption.empty() && row.name ? std::wstring(row.name) : caption;
        }
    return {};
}

std::vector<kGridColumn> MakeGridColumns(const std::vector<std::wstring>& chosen,
                                         const std::vector<kGridSetting>& settings)
{
    std::vector<kGridColumn> columns{{kGridCodeType, 21600, L"Type"},
                                     {kGridCodeId, 9360, L"ID"},
                                     {ItemProp::Name, 54000, PropertyCaption(ItemProp::Name)}};
    for (const std::wstring& name : chosen)
        for (const kGridSetting& s : settings) {
            if (s.name != name)
                continue;
            kGridColumn c;
            c.width = InchesToUnits(s.inches);
            bool found = false;
            for (const ShapePropertyRow& row : ShapePropertyTable)
                if (EqualsNoCase(PropertyCaption(row.id), name)) {
                    if (row.id != 0) {
                        c.code = row.id;
                        c.header = PropertyCaption(row.id);
                        found = true;
                    }
                    break;
                }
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
    return L"P:" + std::to_wstring(itemId) + L";" + std::to_wstring(code);
}

std::wstring FlagCellKey(int32_t itemId, uint32_t group, uint32_t mask)
{
    return L"F:" + std::to_wstring(itemId) + L";" + std::to_wstring(group) + L";" + std::to_wstring(mask);
}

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
    // One to one, inches of kGridUnitsPerInch units.
    const DgmScale scale(2, 4, 1.0, int16_t(kGridUnitsPerInch));
    auto* grid = new kDrawing(L"Shape Settings", scale);
    grid->SetPropertyInt(82, 1);
    workbook.Scenes().AddTail(grid);
    kLayer* layer = grid->AddLayer(L"Form Entry");
    {
        // The layer's text: the drawing's, kGridTextHeight units high.
        const ksText* drawingText = grid->GetEffectiveTextStyle({});
        auto text = drawingText ? std::make_unique<ksText>(*drawingText) : std::make_unique<ksText>();
        LOGFONTW font;
        int32_t inherited = 0;
        grid->GetEffectiveFont(font, {}, inherited);
        font.lfHeight = kGridTextHeight;
        text->SetFont(font);
        layer->GetStyle().EnsureTextStyleFrom(*text);
    }

    int32_t totalWidth = 0;
    for (const kGridColumn& c : columns)
        totalWidth += c.width;
    const int32_t bottom = -kGridRowHeight * int32_t(items.size());

    // The frame first, so that it lies behind every cell.
    auto* frame = new kCfWrap(WorldRect{-1800, kGridRowHeight + 1800, totalWidth + 1800, bottom - 1800});
    frame->GetStyle().SetLineColorRGB(RGB(0, 0, 0), 0);
    layer->AddShape(frame, false);

    int32_t x = 0;
    for (const kGridColumn& c : columns) {
        auto* header = new kCfTxt(WorldRect{x, kGridRowHeight, x + c.width, 0});
        SetCellText(*header, c.header);
        if (ksText* t = header->GetTextElement()) {
            LOGFONTW font = t->Font;
            font.lfWeight = 700;
            t->SetFont(font);
        }
        header->GetStyle().SetLineColorRGB(kSettingsSilver, 0);
        layer->AddShape(header, false);
        x += c.width;
    }
    for (size_t r = 0; r < items.size(); ++r) {
        const formItem& item = *items[r];
        const int32_t top = -kGridRowHeight * int32_t(r), low = top - kGridRowHeight;
        x = 0;
        for (size_t ci = 0; ci < columns.size(); ++ci) {
            const kGridColumn& c = columns[ci];
            const WorldRect rect{x, top, x + c.width, low};
            x += c.width;
            kShape* cell = nullptr;
            const std::wstring cellName = L"col-" + std::to_wstring(ci) + L"-row[" + std::to_wstring(r) + L"]";
            if (c.code == kGridCodeType || c.code == kGridCodeId) {
                auto* box = new kCfTxt(rect);
                SetCellText(*box, c.code == kGridCodeType ? item.GetTypeName() : std::to_wstring(item.GetId()));
                if (c.code == kGridCodeType)
                    box->Flags |= CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain;
                else if (ksText* t = box->GetTextElement())
                    t->SetAlign(1, t->AlignVert);
                box->SetProperty(kDescription, PropertyCellKey(item.GetId(), c.code));
                cell = box;
            } else if (c.isFlag) {
                auto* combo = new fiCombo(rect, cellName);
                const bool on = item.Qry_Flag(c.group, c.mask) != 0;
                combo->SetProperty(ItemProp::EditTable, L"^Boolean");
                combo->SetProperty(ItemProp::ComboValueCode, on ? L"T" : L"F");
                combo->SetProperty(ItemProp::ComboValueText, on ? L"True" : L"False");
                for (uint16_t id : {ItemProp::ComboEditShow, ItemProp::ComboComplete, ItemProp::ComboOutVisual,
                                    ItemProp::ComboOutData})
                    combo->SetProperty(id, L"2");
                combo->SetProperty(kDescription, FlagCellKey(item.GetId(), c.group, c.mask));
                combo->Flags |= CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain;
                cell = combo;
            } else {
                const std::wstring value = item.GetProperty(uint16_t(c.code));
                const ShapePropertyRow* row = FindPropertyById(uint16_t(c.code));
                const std::wstring tableName =
                    row && row->codeName && *row->codeName ? L"^" + std::wstring(row->codeName) : std::wstring();
                const kEditTable* table =
                    tableName.empty() ? nullptr : FormGlobals().GetEditTableByName(nullptr, tableName);
                formItem* field = nullptr;
                if (table) {
                    auto* combo = new fiCombo(rect, cellName);
                    combo->SetProperty(ItemProp::EditTable, tableName);
                    for (uint16_t id : {ItemProp::ComboEditShow, ItemProp::ComboComplete, ItemProp::ComboOutVisual})
                        combo->SetProperty(id, L"2");
                    combo->SetProperty(ItemProp::ComboOutData, L"1");
                    if (!value.empty()) {
                        combo->SetProperty(ItemProp::ComboValueCode, value);
                        std::wstring code, text;
                        const int at = table->FindCode(value);
                        if (at >= 0)
                            table->GetEntry(at, code, text);
                        combo->SetProperty(ItemProp::ComboValueText, at >= 0 ? text : std::wstring());
                    }
                    field = combo;
                } else {
                    auto* text = new fiText(rect, cellName);
                    SetCellText(*text, value);
                    field = text;
                }
                field->SetProperty(kDescription, PropertyCellKey(item.GetId(), c.code));
                field->Flags |= CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain;
                cell = field;
            }
            cell->GetStyle().SetLineColorRGB(kSettingsSilver, 0);
            layer->AddShape(cell, false);
        }
    }
    return grid;
}

int WriteBackShapeSettings(kDrawing& grid, const std::vector<formItem*>& items, kDocumentServices* document)
{
    std::map<std::wstring, std::wstring> cells;
    for (formItem* cell : CollectFormItems(grid))
        cells[cell->GetProperty(kDescription)] = cell->GetDataText();
    auto find = [&](int32_t id) -> formItem* {
        for (formItem* item : items)
            if (item->GetId() == id)
                return item;
        return nullptr;
    };
    int changes = 0;
    for (const auto& [key, value] : cells) {
        if (key.size() < 2)
            continue;
        const std::wstring kind = GlobalUtil::ToLower(key.substr(0, 2));
        std::vector<std::wstring> fields;
        for (size_t at = 2;;) {
            const size_t semi = key.find(L';', at);
            fields.push_back(key.substr(at, semi == std::wstring::npos ? std::wstring::npos : semi - at));
            if (semi == std::wstring::npos)
                break;
            at = semi + 1;
        }
        auto num = [&](size_t i) { return i < fields.size() ? wcstoll(fields[i].c_str(), nullptr, 10) : 0LL; };
        formItem* item = find(int32_t(num(0)));
        if (!item)
            continue;
        if (kind == L"p:" && fields.size() >= 2) {
            const long long id = num(1);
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
            const bool wanted = EqualsNoCase(value, L"True");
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
