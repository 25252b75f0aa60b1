// The drawing's side of the line-network containers: recalculating a network after one
// of its lines moved, and form rows built from a form layout.
#include <algorithm>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/network_container.h"

namespace {

kDrawing::FormLayoutRowBuilder& FormLayoutRowBuilderSlot()
{
    static kDrawing::FormLayoutRowBuilder builder;
    return builder;
}

} // namespace

void kDrawing::SetFormLayoutRowBuilder(FormLayoutRowBuilder builder)
{
    FormLayoutRowBuilderSlot() = std::move(builder);
}

int kDrawing::RecalcNetwork(const std::vector<uint32_t>& path, const ShapeMemBlock* lineCopy, kToolContext& context)
{
    if (path.size() < 2)
        return 0;
    kShape* line = FindByPath(path, 0, path.size());
    kShape* parent = FindByPath(path, 0, path.size() - 1);
    auto* network = dynamic_cast<kNetworkContainer*>(parent);
    if (!line || !network || !network->RecalcNetworkAfterMove(*line, lineCopy))
        return 0;
    InvalidateShapeArea(context, parent);
    return 1;
}

namespace {

bool EmptyBounds(const WorldRect& r) { return r.right - int64_t(r.left) <= 0 && r.top - int64_t(r.bottom) <= 0; }

} // namespace

void kDrawing::Form_RebuildRowsForSave(kBroadcastResources& record)
{
    kLayer* entry = FindLayer(L"Form Entry");
    kLayer* rowsLayer = FindLayer(L"Form Rows");
    const kLayer::RowTreeHooks& hooks = kLayer::GetRowTreeHooks();
    // A form without both layers keeps the rows, keys and formset values it has: keying
    // its shapes from no rows would empty every formset row key, and the keys the
    // layers just dropped are what its rows and items are matched by in every case.
    if (!entry || !rowsLayer) {
        for (kLayer* l : GetLayers())
            l->RestoreFormsetRowKeys();
        return;
    }
    std::vector<kShape*> rows;
    WorldRect bounds{0, 0, 0, 0};
    {
        entry->GetFormRows(rows);
        for (kShape* r : rows)
            delete entry->GetShapes().RemoveById(r->GetId());
        rows.clear();
        bounds = entry->GetBounds();
        if (kLayer* lines = FindLayer(L"Form Lines")) {
            const WorldRect l = lines->GetBounds();
            if (!EmptyBounds(bounds) && !EmptyBounds(l))
                bounds = WorldRect{std::min(bounds.left, l.left), std::max(bounds.top, l.top),
                                   std::max(bounds.right, l.right), std::min(bounds.bottom, l.bottom)};
        }
        if (const FormLayoutRowBuilder& build = FormLayoutRowBuilderSlot())
            for (kShape* s : rowsLayer->GetShapes().Shapes()) {
                std::vector<kShape*> made;
                if (!build(*s, made))
                    continue;
                for (kShape* r : made)
                    entry->AddShape(r, false);
                break;
            }
        entry->GetFormRows(rows);
        if (!rows.empty() && hooks.preSave) {
            hooks.preSave(*entry, rows, GetBounds(), record);
            rows.clear();
            entry->GetFormRows(rows);
        }
    }
    for (kLayer* l : GetLayers())
        l->AssignShapesToRows(rows);
    if (hooks.clip)
        for (kShape* r : rows)
            hooks.clip(*r, bounds);
}

void kDrawing::Form_RemoveSaveRows()
{
    // Only rows built for the save go; a form without "Form Rows" had its own.
    kLayer* entry = FindLayer(L"Form Entry");
    if (!entry || !FindLayer(L"Form Rows"))
        return;
    std::vector<kShape*> rows;
    entry->GetFormRows(rows);
    for (kShape* r : rows)
        delete entry->GetShapes().RemoveById(r->GetId());
    entry->RecomputeMaxId();
}
