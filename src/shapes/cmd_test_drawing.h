/*
 * Builds a small tree: the drawing owns layers by id, each layer owns a shape manager, and a path
 * of ids is walked one level per element. Bounds, offset, scaling and saving fan out over the
 * layers in id order. Routing and recalculation requests are only counted, with a preset result
 * for the recalculations, so a test can check that a command asked for them. Bytes() flattens the
 * shapes into one block for comparing states.
 */
#pragma once
// A small drawing for the undo tests: layers of shape managers behind the drawing
// interface the commands use.
#include <map>
#include <memory>

#include "shapes/dgm_scale.h"
#include "platform/archive/archive.h"
#include "shapes/cmd_machine.h"
#include "shapes/events.h"
#include "shapes/shape_manager.h"
#include "shapes/shape_test_kinds.h"

class tsLayer : public kShape {
public:
    kShapeManager shapes;
    // The element at index names a child of this layer, and that child resolves the rest. For {1,
    // 7, 3} the drawing takes 1, the layer looks up 7, and shape 7 continues at index 2. An
    // unknown id gives null.
    kShape* FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end) override
    {
        if (index == end)
            return this;
        kShape* s = nullptr;
        return shapes.Lookup(int32_t(path[index]), s) ? s->FindByPath(path, index + 1, end) : nullptr;
    }
    WorldRect GetBounds() const override { return shapes.GetBounds(); }
    void Offset(int32_t dx, int32_t dy) override
    {
        for (kShape* s : shapes.Shapes())
            s->Offset(dx, dy);
    }
};

class tsImage : public tsBox, public kImageAdjust {
public:
    using tsBox::tsBox;
    int16_t b = 0, c = 0, m = 0, v = 100;
    void GetAdjustments(int16_t& br, int16_t& co, int16_t& mi) const override { br = b, co = c, mi = m; }
    void SetAdjustments(int16_t br, int16_t co, int16_t mi) override { b = br, c = co, m = mi; }
    int16_t GetVisibility() const override { return v; }
    void SetVisibility(int16_t vis) override { v = vis; }
    void SerializeBody(CArchive& ar) override
    {
        // Storing and loading must keep the same order, base body first, or the values land in the
        // wrong fields.
        tsBox::SerializeBody(ar);
        if (ar.IsStoring())
            ar << b << c << m << v;
        else
            ar >> b >> c >> m >> v;
    }
    void Serialize(CArchive& ar) override
    {
        kShape::Serialize(ar);
        SerializeBody(ar);
    }
};

class tsDrawing : public kShape, public kDrawingServices {
public:
    std::map<uint32_t, std::unique_ptr<tsLayer>> layers;
    // Paper inches, world feet, 48 feet per inch and 100 Lu per foot, so one paper inch covers
    // 4800 Lu.
    DgmScale scale{2, 2, 48.0, 100};
    int routed = 0, streets = 0, networks = 0, rows = 0, recalcResult = 1;
    int32_t unitsSet = 0;

    tsDrawing()
    {
        layers[1] = std::make_unique<tsLayer>();
        layers[1]->SetId(1);
    }
    // Throws std::out_of_range for an unknown id, where GetLayerShapes answers null.
    tsLayer& L(uint32_t id = 1) { return *layers.at(id); }
    kShape* Find(std::vector<uint32_t> path) { return FindByPath(path, 0, path.size()); }

    kShape* FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end) override
    {
        if (index == end)
            return this;
        auto it = layers.find(path[index]);
        return it == layers.end() ? nullptr : it->second->FindByPath(path, index + 1, end);
    }
    WorldRect GetBounds() const override
    {
        WorldRect r;
        for (auto& [id, l] : layers)
            RectUnion(r, l->GetBounds());
        return r;
    }
    void Offset(int32_t dx, int32_t dy) override
    {
        for (auto& [id, l] : layers)
            l->Offset(dx, dy);
    }
    void Serialize(CArchive& ar) override
    {
        kShape::Serialize(ar);
        if (ar.IsStoring()) {
            ar << uint32_t(layers.size());
            for (auto& [id, l] : layers) {
                ar << id;
                l->shapes.Serialize(ar);
            }
        } else {
            // Loading replaces every layer with a new object, so pointers to the earlier layers
            // must not be kept across it.
            layers.clear();
            uint32_t n = ar.ReadValue<uint32_t>();
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t id = ar.ReadValue<uint32_t>();
                auto l = std::make_unique<tsLayer>();
                l->SetId(int32_t(id));
                l->shapes.Serialize(ar);
                layers[id] = std::move(l);
            }
        }
    }
    // The archive bytes of every shape in layer order (the id counters left out: ids
    // are never reused, so an undone add still raises them).
    ShapeMemBlock Bytes() const
    {
        CArchive ar;
        // The qualified call bypasses this class's own override, which would also write the layer
        // count and the managers. The cast is needed because Serialize serves loading too and so
        // is not const.
        const_cast<tsDrawing*>(this)->kShape::Serialize(ar);
        ShapeMemBlock out = ar.TakeStoredBytes();
        for (auto& [id, l] : layers)
            for (const kShape* s : l->shapes.Shapes()) {
                auto b = s->SaveStateToMemory();
                out.insert(out.end(), b->begin(), b->end());
            }
        return out;
    }

    // ---- kDrawingServices ----
    const DgmScale* GetDrawingScale() const override { return &scale; }
    kShapeManager* GetLayerShapes(uint32_t id) override
    {
        auto it = layers.find(id);
        return it == layers.end() ? nullptr : &it->second->shapes;
    }
    const kStyle* GetLayerStyle(uint32_t id) override
    {
        auto it = layers.find(id);
        return it == layers.end() ? nullptr : &it->second->GetStyle();
    }
    void RouteCommand(int32_t, kToolContext&) override { ++routed; }
    bool SelectShapeByPath(const std::vector<uint32_t>& path, kToolContext& ctx) override
    {
        // Only the first two path elements are used, a layer id and a shape id. True means that
        // the layer exists, not that a shape was found in it.
        if (path.size() < 2 || !GetLayerShapes(path[0]))
            return false;
        GetLayerShapes(path[0])->SelectById(int32_t(path[1]), ctx);
        return true;
    }
    void DeselectAllLayers(kToolContext& ctx) override
    {
        for (auto& [id, l] : layers)
            l->shapes.DeselectAll(ctx);
    }
    void SetUnitsPerUnit(int32_t v) override
    {
        // The factor must be taken before the old value is overwritten. Going from 100 to 200
        // gives 2, and doubling the shapes' Lu keeps their world size the same.
        const double f = double(v) / scale.unitsPerUnit;
        scale.unitsPerUnit = int16_t(v);
        unitsSet = v;
        for (auto& [id, l] : layers)
            for (kShape* s : l->shapes.Shapes())
                s->Scale(f);
    }
    int RecalcStreets(uint32_t, kToolContext&) override { return ++streets, recalcResult; }
    int RecalcNetwork(const std::vector<uint32_t>&, const ShapeMemBlock*, kToolContext&) override
    {
        return ++networks, recalcResult;
    }
    int RecalcFormRows(const std::vector<uint32_t>&, int32_t, kToolContext&) override { return ++rows, recalcResult; }
};

class tsDocument : public kDocumentServices {
public:
    int modified = 0;
    bool readOnly = false;
    void MarkModified() override { ++modified; }
    bool IsReadOnly() const override { return readOnly; }
};
