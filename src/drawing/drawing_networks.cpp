// The drawing's side of the line-network containers: recalculating a network after one
// of its lines moved, and form rows built from a form layout.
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
    parent->Invalidate(context);
    return 1;
}

bool kDrawing::Form_BuildRowsFromLayout()
{
    const FormLayoutRowBuilder& build = FormLayoutRowBuilderSlot();
    if (!build || GetSceneType() != 1)
        return false;
    kLayer* rowsLayer = FindLayer(L"Form Rows");
    kLayer* entry = FindLayer(L"Form Entry");
    if (!rowsLayer || !entry)
        return false;
    std::vector<kShape*> rows;
    bool found = false;
    for (kShape* s : rowsLayer->GetShapes().Shapes())
        if (build(*s, rows)) {
            found = true;
            break;
        }
    if (!found)
        return false;
    std::vector<kShape*> previous;
    entry->GetFormRows(previous);
    for (kShape* r : previous)
        delete entry->GetShapes().RemoveById(r->GetId());
    entry->RecomputeMaxId();
    for (kShape* r : rows)
        entry->AddShape(r, false);
    entry->LinkFormRows();
    return true;
}
