#include "forms/diagram_views.h"

#include <algorithm>

#include "core/json_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_form_row.h"
#include "forms/form_item.h"

namespace {
// Row keys nest a few levels; a damaged case could loop.
constexpr int kMaxRowDepth = 64;

int32_t IntProperty(const kShape& shape, uint16_t id)
{
    return int32_t(std::wcstol(shape.GetProperty(id).c_str(), nullptr, 10));
}
} // namespace

std::vector<DiagramViewEntry> DiagramViews::GetViews(kDrawing& diagram, const kParentResources* resources)
{
    std::vector<DiagramViewEntry> views;
    DiagramViewEntry primary{0, diagram.GetDisplayName(), true, 0};
    bool hasPrimary = false;
    JsonDocument doc;
    const std::wstring json = diagram.GetProperty(DrViewProp::Views);
    if (!json.empty() && JsonUtil::ParseJson(json, doc))
        JsonUtil::ForEachArrayElement(doc, [&](const JsonValue& v) {
            if (!v.IsObject())
                return;
            DiagramViewEntry view;
            view.key = JsonUtil::GetInt(v, L"key", -1);
            view.name = JsonUtil::GetString(v, L"name");
            view.isPrimary = JsonUtil::GetBool(v, L"isPrimary", false);
            if (view.isPrimary) {
                primary = view;
                hasPrimary = true;
            } else {
                views.push_back(view);
            }
        });
    (void)hasPrimary;
    views.insert(views.begin(), primary);
    if (resources)
        OrderByRows(diagram, *resources, views);
    return views;
}

bool DiagramViews::FindDependentViews(kDrawing& diagram, const kParentResources& resources,
                                      std::vector<fiDrView*>& items, kDrawing*& form, kShape*& row,
                                      std::vector<kShape*>& otherRows)
{
    items.clear();
    otherRows.clear();
    form = nullptr;
    row = nullptr;
    auto* workbook = dynamic_cast<kWrkBk*>(resources.workbook);
    if (!workbook)
        return false;
    for (const kDep& dep : diagram.Dependents()) {
        kDrawing* scene = workbook->FindSceneById(int(dep.sceneId));
        kLayer* entry = scene ? scene->FindLayer(L"Form Entry") : nullptr;
        auto* item = entry ? dynamic_cast<fiDrView*>(entry->FindShape(int32_t(dep.itemId))) : nullptr;
        if (!item)
            continue;
        items.push_back(item);
        kShape* own = item->GetRowKeyShape(*entry);
        if (!own) {
            form = scene;
            continue;
        }
        if (own->FlagWord & ItemShapeFlag::SuppressPrint)
            continue;
        if (row || item->GetProperty(ItemProp::LinkScene).empty()) {
            otherRows.push_back(own);
        } else {
            form = scene;
            row = own;
        }
    }
    std::stable_sort(otherRows.begin(), otherRows.end(), [](const kShape* a, const kShape* b) {
        return IntProperty(*a, ItemProp::RowIndex) < IntProperty(*b, ItemProp::RowIndex);
    });
    return row != nullptr;
}

void DiagramViews::OrderByRows(kDrawing& diagram, const kParentResources& resources,
                               std::vector<DiagramViewEntry>& views)
{
    if (views.size() < 3)
        return;
    std::vector<fiDrView*> items;
    std::vector<kShape*> otherRows;
    kDrawing* form = nullptr;
    kShape* primaryRow = nullptr;
    FindDependentViews(diagram, resources, items, form, primaryRow, otherRows);
    kLayer* entry = form ? form->FindLayer(L"Form Entry") : nullptr;
    if (!entry)
        return;
    for (size_t i = 1; i < views.size(); ++i) {
        const auto item = std::find_if(items.begin(), items.end(), [&](fiDrView* v) {
            return !v->GetProperty(DrViewProp::ViewKey).empty() &&
                   IntProperty(*v, DrViewProp::ViewKey) == views[i].key;
        });
        if (item == items.end())
            continue;
        kShape* row = (*item)->GetRowKeyShape(*entry);
        if (!row || (row->FlagWord & ItemShapeFlag::HideInFrmEditor) || !fiDrView::IsViewBodyRow(*row))
            continue;
        int32_t index = 0;
        kShape* at = row;
        for (int depth = 0; at && depth < kMaxRowDepth; ++depth) {
            if (IntProperty(*at, ItemProp::FormRowType) == 10) {
                index = IntProperty(*at, ItemProp::RowIndex);
                break;
            }
            auto* asItem = dynamic_cast<formItem*>(at);
            at = asItem ? asItem->GetRowKeyShape(*entry) : nullptr;
        }
        views[i].order = index + 1;
    }
    std::stable_sort(views.begin() + 1, views.end(),
                     [](const DiagramViewEntry& a, const DiagramViewEntry& b) { return a.order < b.order; });
}
