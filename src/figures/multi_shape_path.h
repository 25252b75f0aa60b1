#pragma once
// Keeps a multiple-selection record in line with the selection paths of a drawing's
// active layer. Written over the drawing's interface (layers listed in order, each
// with an id and a selection-path record) so that any drawing class can use it.
#include <memory>

#include "shapes/mult_shape_path.h"

// Walks the drawing's layers in order; for the first whose id is the active layer id,
// compares its selection paths with the record: *changed is 0 when they are equal
// (same paths, same ids, same order), else 1 and the record takes the layer's paths.
// Without an active layer (or a record from it): *changed is 1 when the record held
// paths, and the record is emptied.
template <class Drawing>
void SyncFromActiveLayer(kMultShapePath& record, Drawing& drawing, int* changed)
{
    const auto active = drawing.GetActiveLayerId();
    for (auto* layer : drawing.GetLayers()) {
        if (!layer || uint32_t(layer->GetId()) != uint32_t(active))
            continue;
        std::unique_ptr<kMultShapePath> theirs = layer->GetSelectionPaths();
        if (!theirs)
            break;
        const bool same = theirs->Paths() == record.Paths();
        if (changed)
            *changed = same ? 0 : 1;
        if (!same) {
            record.RemoveAll();
            for (const auto& p : theirs->Paths())
                record.AddPath(p);
        }
        return;
    }
    if (changed)
        *changed = record.Count() ? 1 : 0;
    record.RemoveAll();
}
