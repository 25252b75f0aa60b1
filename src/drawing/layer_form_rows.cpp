// Form rows of a layer: linking, XML paths, cloning and key-ordered insertion of row
// shapes, page borders.
#include <algorithm>

#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "shapes/events.h"
#include "shapes/shape_property_table.h"
#include "shapes/style.h"

namespace {
// The hooks sit in a function-local static, built at first use, so another file's static
// initializer can already set them. One set serves all layers.
kLayer::RowTreeHooks& RowTreeHooksSlot()
{
    static kLayer::RowTreeHooks hooks;
    return hooks;
}
} // namespace

void kLayer::SetRowTreeHooks(RowTreeHooks hooks) { RowTreeHooksSlot() = std::move(hooks); }

const kLayer::RowTreeHooks& kLayer::GetRowTreeHooks() { return RowTreeHooksSlot(); }

void kLayer::RestoreFormsetRowKeys()
{
    constexpr auto formsetRowKey = uint16_t(ShapeProp::FormsetOffset + ShapeProp::RowKey);
    // A row key of the shape's own wins; the formset copy only fills an empty one, so a second run
    // changes nothing.
    for (kShape* s : m_shapes.Shapes())
        if (s->GetProperty(ShapeProp::RowKey).empty() && !s->GetProperty(formsetRowKey).empty())
            s->SetProperty(ShapeProp::RowKey, s->GetProperty(formsetRowKey));
}

void kLayer::LinkFormRows(const kParentResources* context)
{
    std::vector<kShape*> rows, items;
    GetFormRowsAndItems(rows, items);
    if (rows.empty() || !RowTreeHooksSlot().link)
        return;
    RowTreeHooksSlot().link(*this, rows, items, context);
}

void kLayer::PrepareBriefingRows()
{
    std::vector<kShape*> rows, items;
    GetFormRowsAndItems(rows, items);
    if (rows.empty())
        return;
    // Links are made before the briefing hook runs, so the hook gets linked rows.
    LinkFormRows();
    if (RowTreeHooksSlot().briefing)
        RowTreeHooksSlot().briefing(rows, items);
}

void kLayer::AssignRowXmlPaths(const kParentResources& context)
{
    std::vector<kShape*> rows, items;
    GetFormRowsAndItems(rows, items);
    // The cast also yields null for a null drawing, so both cases end in the return below.
    auto* form = dynamic_cast<kDrawing*>(context.drawing);
    if (rows.empty() || !RowTreeHooksSlot().xmlPaths || !form)
        return;
    const std::wstring path = form->GetProperty(1101);
    if (path.empty()) {
        RowTreeHooksSlot().xmlPaths(rows, items, L"", -1);
        return;
    }
    int32_t n = 0;
    if (auto* wb = dynamic_cast<kWrkBk*>(context.workbook)) {
        const std::wstring name = form->GetProperty(1003);
        for (kDrawing* d : wb->GetForms()) {
            if (d == form)
                break;
            // Counts the forms of the same name that stand directly before this one; another name
            // resets the count. With names A, B, B and this form last, n goes 0, 1, and a path of
            // "/x/y/" becomes "/x/y[1]".
            n = d->GetProperty(1003) == name ? n + 1 : 0;
        }
    }
    std::wstring root = GlobalUtil::TrimRight(path, L"/") + L"[" + std::to_wstring(n) + L"]";
    RowTreeHooksSlot().xmlPaths(rows, items, root, n);
}

// Clones the shapes at or below sourceKey and gives them keys under newKey. Neither the clones nor
// the copied scenes are put into a layer or workbook here: the caller receives them through the
// two lists and has to place or free them.
void kLayer::CloneRowShapes(const CRowKey& sourceKey, const CRowKey& newKey, const SPoint& offset, kWrkBk* workbook,
                            kDrawing* drawing, std::vector<kShape*>& clones, std::vector<kDrawing*>* newScenes)
{
    std::vector<kShape*> shapes(m_shapes.Shapes().begin(), m_shapes.Shapes().end());
    for (kShape* s : shapes) {
        // The saved key in 34972 decides, not the one in 508, which is where the clone's new key
        // goes.
        const CRowKey k(s->GetProperty(34972));
        const bool same = k.IsEqual(sourceKey);
        if (!same && !k.IsBelow(sourceKey))
            continue;
        kShape* clone = s->Clone();
        if (!clone)
            continue;
        // Levels past newKey's depth come from the shape's own key: with source 1.2 and new key
        // 1.3, a shape at 1.2.4 keeps its third level and becomes 1.3.4. Counting starts at the
        // new key's depth, so both keys need the same depth.
        CRowKey ck = newKey;
        for (size_t i = newKey.Depth(); i < k.Depth(); ++i)
            ck.Levels().push_back(k.Levels()[i]);
        clone->SetProperty(508, ck.Format());
        if (IsKindOfNamed(*clone, "fiFormRow"))
            clone->SetProperty(60, GlobalUtil::NewGuidString());
        if (IsKindOfNamed(*clone, "fiDrView")) {
            // Cleared first, so that the clone does not keep pointing to the source's scene; it
            // stays empty unless a scene copy is made below.
            clone->SetProperty(54, L"");
            if (newScenes && clone->GetProperty(93).empty() && drawing && workbook)
                if (kLayer* entry = drawing->FindLayer(L"Form Entry"))
                    for (kShape* v : entry->GetShapes().Shapes()) {
                        if (!IsKindOfNamed(*v, "fiDrView") || !EqualsNoCase(v->GetProperty(17), s->GetProperty(17)))
                            continue;
                        kDrawing* scene = workbook->FindSceneByName(v->GetProperty(54));
                        auto* copy = scene ? dynamic_cast<kDrawing*>(scene->Clone()) : nullptr;
                        if (!copy)
                            continue;
                        copy->SetName(GlobalUtil::NewGuidString());
                        newScenes->push_back(copy);
                        // The link is by name, so the copy must have its new GUID name before this
                        // line reads it.
                        clone->SetProperty(54, copy->GetName());
                        break;
                    }
        }
        clone->Offset(offset.x, offset.y);
        clones.push_back(clone);
    }
}

void kLayer::InsertRowShapes(const std::vector<kShape*>& shapes, const CRowKey& key, bool keepIds)
{
    // Zero stands for no later shape, and the new ones then go to the tail. Shapes without a key
    // cannot become the anchor. With keys 1, 2, 2.1, 3 and new key 2, the anchor is the shape at
    // 3.
    int32_t anchor = 0;
    for (kShape* s : m_shapes.Shapes()) {
        const std::wstring text = s->GetProperty(508);
        if (!text.empty() && CRowKey(text).Compare(key) == CRowKey::kLater) {
            anchor = s->GetId();
            break;
        }
    }
    // Each shape goes directly behind the anchor, so the array keeps its order.
    for (kShape* s : shapes) {
        s->InheritStyle(GetStyle());
        if (keepIds && m_shapes.InsertBeforeId(s, anchor))
            continue;
        if (anchor)
            m_shapes.AddBeforeId(s, anchor);
        else
            m_shapes.AddTail(s);
    }
}

void kLayer::FitPageBorders()
{
    WorldRect u;
    for (kShape* s : m_shapes.Shapes()) {
        if (s->Qry_Flag(1, 0x2000))
            continue;
        const WorldRect b = s->GetBounds();
        if (u.IsEmpty()) {
            u = b;
            continue;
        }
        u.left = std::min(u.left, b.left);
        u.bottom = std::min(u.bottom, b.bottom);
        u.right = std::max(u.right, b.right);
        u.top = std::max(u.top, b.top);
    }
    for (kShape* s : m_shapes.Shapes()) {
        // Closed figures take the height; lines keep theirs.
        if (!EqualsNoCase(s->GetProperty(21), L"pageborder") || IsKindOfNamed(*s, "kLnWrap"))
            continue;
        const int32_t half = int32_t(s->GetStyle().GetDrawnLineWeight() / 2);
        // Both edges move inward by half the drawn line weight, so the stroke's outer side meets
        // the union: weight 20 with top 100 and bottom 0 gives 90 and 10.
        s->SetVerticalSpan(WorldRect{u.left, u.top - half, u.right, u.bottom + half});
    }
}

namespace {
kDrawing::FormRowsHandler& RowsHandler()
{
    static kDrawing::FormRowsHandler handler;
    return handler;
}
} // namespace

void kDrawing::SetFormRowsHandler(FormRowsHandler handler) { RowsHandler() = std::move(handler); }

int kDrawing::RecalcFormRows(const std::vector<uint32_t>& path, int32_t action, kToolContext& context)
{
    return RowsHandler() ? RowsHandler()(*this, path, action, context) : 0;
}
