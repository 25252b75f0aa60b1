/*
 * Lets figure code run in tests without the real drawing, user interface or shape makers. A shape
 * path enters the drawing, which picks a layer by the first id and hands the rest down to that
 * layer and its shapes. Calls to the user interface end up in plain fields, which a test reads
 * afterwards or sets beforehand to choose the answers. The helpers for the interface, the outline
 * maker and the crosswalk operations change shared hooks in their constructors and reset them in
 * their destructors, so they must stay alive while the tested code runs.
 */
#pragma once
// A small drawing of layers for the figure shape tests, a recording user interface,
// a line shape and a structure for the neighbour makers, and a pixel canvas.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/figure_ui.h"
#include "figures/shape_makers.h"
#include "platform/archive/archive.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/shape_manager.h"

class wtLayer : public kShape {
public:
    kShapeManager shapes;
    kShape* FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end) override
    {
        if (index == end)
            return this;
        kShape* s = nullptr;
        // Each level consumes one id. For the path {1, 7} the drawing uses 1, this layer looks up
        // 7, and the shape is called with index 2, equal to end. An unknown id gives null.
        return shapes.Lookup(int32_t(path[index]), s) ? s->FindByPath(path, index + 1, end) : nullptr;
    }
    WorldRect GetBounds() const override { return shapes.GetBounds(); }
};

class wtDrawing : public kShape, public kDrawingServices {
public:
    // Keyed by layer id, so loops over the layers, and with them the order of Bytes(), go by
    // ascending id.
    std::map<uint32_t, std::unique_ptr<wtLayer>> layers;
    DgmScale scale{2, 2, 48.0, 100};

    wtDrawing()
    {
        layers[1] = std::make_unique<wtLayer>();
        layers[1]->SetId(1);
    }
    // The default id is the layer the constructor makes. An id with no layer throws from at(),
    // unlike GetLayerShapes, which returns null.
    kShapeManager& Shapes(uint32_t id = 1) { return layers.at(id)->shapes; }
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
    // The archive bytes of every shape in layer order.
    ShapeMemBlock Bytes() const
    {
        ShapeMemBlock out;
        for (auto& [id, l] : layers)
            for (const kShape* s : l->shapes.Shapes()) {
                // The blocks are joined with no separators or layer marks, so the result suits
                // comparing two states of the drawing, not finding a single shape in it.
                auto b = SaveObjectToMemory(*s);
                out.insert(out.end(), b->begin(), b->end());
            }
        return out;
    }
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
    bool SelectShapeByPath(const std::vector<uint32_t>& path, kToolContext& ctx) override
    {
        // The path must hold at least a layer id and a shape id; ids after the second are ignored.
        if (path.size() < 2 || !GetLayerShapes(path[0]))
            return false;
        GetLayerShapes(path[0])->SelectById(int32_t(path[1]), ctx);
        // True means the layer exists. The result does not tell whether the layer holds a shape
        // with that id.
        return true;
    }
    void DeselectAllLayers(kToolContext& ctx) override
    {
        for (auto& [id, l] : layers)
            l->shapes.DeselectAll(ctx);
    }
};

// What the shapes asked of the user interface.
class wtUi : public kFigureUi {
public:
    // Sent and posted messages share this record; posted ones carry a zero flag and an empty text.
    struct Message {
        int message;
        intptr_t flag;
        kShapePath path;
        std::wstring text;
    };
    std::vector<Message> sent, posted;
    std::vector<kMenuItem> menuItems;
    int menuId = 0;
    SPoint menuPoint;
    std::wstring clipboardText, error;
    std::vector<uint8_t> clipboardDib, clipboardShapes;
    bool hasButtons = false;
    bool editOk = true;
    SPoint editTo;
    kFigureUi* previous = nullptr;

    // The interface installed before is kept and put back by the destructor, so nested instances
    // must be destroyed in reverse order of creation.
    wtUi() { previous = SetFigureUi(this); }
    ~wtUi() override { SetFigureUi(previous); }

    void ShowContextMenu(kToolContext&, int id, const std::vector<kMenuItem>& extra, const SPoint& p) override
    {
        menuId = id;
        menuItems = extra;
        menuPoint = p;
    }
    intptr_t SendButtonMessage(kToolContext&, int message, intptr_t flag, const kShapePath& path,
                               std::unique_ptr<std::wstring> text) override
    {
        // The text is copied because the pointer is owned by this call and freed on return. A null
        // text is recorded as an empty string.
        sent.push_back({message, flag, path, text ? *text : std::wstring()});
        if (message == LassoMsg::CreateButton)
            hasButtons = true;
        if (message == LassoMsg::RemoveButton)
            hasButtons = false;
        // The create and remove messages above keep hasButtons current, so a later query gets a
        // consistent answer. Other messages return 0.
        return message == LassoMsg::HasButton ? intptr_t(hasButtons) : 0;
    }
    bool PostMainMessage(int message, std::unique_ptr<kShapePath> path) override
    {
        posted.push_back({message, 0, path ? *path : kShapePath(), {}});
        return true;
    }
    bool PostFrameMessage(kToolContext&, int message) override
    {
        posted.push_back({message, 0, kShapePath(), {}});
        return true;
    }
    bool SetClipboardText(const std::wstring& text) override
    {
        clipboardText = text;
        return true;
    }
    bool SetClipboardShapes(const std::vector<uint8_t>& shapes, const std::vector<uint8_t>& dib) override
    {
        clipboardShapes = shapes;
        clipboardDib = dib;
        return true;
    }
    bool GetClipboardDib(std::vector<uint8_t>& dib) override
    {
        dib = clipboardDib;
        // An empty bitmap counts as none on the clipboard. A test can fill clipboardDib directly
        // or through SetClipboardShapes.
        return !dib.empty();
    }
    bool EditPoint(SPoint& p) override
    {
        // With editOk false the point is left untouched, as when a user cancels.
        if (editOk)
            p = editTo;
        return editOk;
    }
    void ShowError(const std::wstring& text) override { error = text; }
};

// A line shape for the outline maker: it keeps the outline's ends.
class wtLine : public kShape {
public:
    SPoint start, end;
    WorldRect GetBounds() const override { return RectFromPoints(start, end); }
    void Serialize(CArchive& ar) override
    {
        kShape::Serialize(ar);
        if (ar.IsStoring()) {
            start.Store(ar);
            end.Store(ar);
        }
    }
};

// Installs the outline maker for the life of the object.
struct wtLineMaker {
    wtLineMaker()
    {
        // The maker takes ownership of the figure: both ends are read before it is deleted, and
        // the caller receives a new line in its place.
        FigureShapeMakers::SetOutline([](outlineFigure* f) -> kShape* {
            auto* l = new wtLine;
            l->start = f->GetStartPoint();
            l->end = f->GetEndPoint();
            delete f;
            return l;
        });
    }
    // Clears the maker instead of restoring an earlier one, so these objects should not be nested.
    ~wtLineMaker() { FigureShapeMakers::SetOutline(nullptr); }
};

// A crosswalk stand-in: a rectangle the crosswalk operations recognise; its style
// number is kept in the width's last decimal digit for the tests.
class wtCrossWalk : public cfRect {
    DECLARE_SERIAL(wtCrossWalk)
public:
    using cfRect::cfRect;
    // Copies keep this type, which the dynamic_cast in isCrosswalk relies on.
    kFigure* Clone() const override { return new wtCrossWalk(*this); }
};

// Installs crosswalk operations over wtCrossWalk for the life of the object.
struct CrosswalkKnown {
    // Copied before the constructor body replaces the operations; the destructor writes this copy
    // back.
    CrosswalkOps saved = CrosswalkOps::Get();
    int fits = 0, edges = 0;
    CrosswalkKnown()
    {
        CrosswalkOps& ops = CrosswalkOps::Get();
        // Starts from default operations, so nothing installed earlier remains beside the ones set
        // below.
        ops = CrosswalkOps{};
        ops.isCrosswalk = [](const closedFigure& f) { return dynamic_cast<const wtCrossWalk*>(&f) != nullptr; };
        ops.cycleStyle = [](closedFigure& f) {
            auto& c = static_cast<wtCrossWalk&>(f);
            // The last digit cycles through 0 to 3 while the tens stay: 120 becomes 121, and 123
            // becomes 120 because (3 + 1) % 4 is 0. The rotation is reset to zero, whereas
            // setWidth keeps it.
            c.Set(c.GetBoxCenter(), c.GetWidth() / 10 * 10 + (c.GetWidth() % 10 + 1) % 4, c.GetHeight(), 0.0);
        };
        // The lambda holds this object's address, so the counts reach the original object only,
        // and it must not be moved or copied while installed.
        ops.fitToStreet = [this](closedFigure&, kShapeManager*) { ++fits; };
        ops.calcEdges = [this](closedFigure&) { ++edges; };
        ops.setWidth = [](closedFigure& f, int32_t w) {
            auto& c = static_cast<wtCrossWalk&>(f);
            c.Set(c.GetBoxCenter(), w, c.GetHeight(), c.GetRotation());
        };
    }
    ~CrosswalkKnown() { CrosswalkOps::Get() = saved; }
};

// A white image whose context maps one world unit to one pixel, world y = -row.
struct wtCanvas {
    CDC image;
    std::unique_ptr<SDC> dc;
    DgmScale pixels{1, 1, 1.0, 1};
    wtCanvas(int w, int h)
    {
        image.CreateImageDC(w, h);
        dc = std::make_unique<SDC>(&image, &pixels, 1);
        dc->SetWorldWindow(RECT{0, 0, w, h}, SPoint());
    }
    // Takes image coordinates with rows counted downwards: the world point (10, -20) is read as
    // Px(10, 20).
    COLORREF Px(int x, int y) const { return image.GetImage()->GetPixel(x, y); }
};
