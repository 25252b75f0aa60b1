// Loads untrusted bytes as shape clipboard blocks, shape paths, shape manager archives
// and repeated-shape archives, then pastes, deletes, undoes and redoes what was read.
// The first byte picks the reader. Every failure must be an archive exception.
#include <cstddef>
#include <cstdint>
#include <span>

#include "shapes/dgm_scale.h"
#include "platform/archive/archive.h"
#include "shapes/cmd_machine.h"
#include "shapes/events.h"
#include "shapes/matrix.h"
#include "shapes/shape_manager.h"
#include "shapes/shape_path.h"

namespace {

// One layer behind the drawing interface.
class FuzzDrawing : public kShape, public kDrawingServices {
public:
    kShapeManager layer;
    // Resolves a path in steps: a leading 1 stands for the one layer, and the next number is the
    // key looked up in it. For {1, 1} the shape found under 1 is asked with index 2, which equals
    // end. An empty range or a lone 1 gives the drawing itself; another layer number or a failed
    // lookup gives null.
    kShape* FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end) override
    {
        if (index == end)
            return this;
        if (path[index] != 1)
            return nullptr;
        if (index + 1 == end)
            return this;
        kShape* s = nullptr;
        return layer.Lookup(int32_t(path[index + 1]), s) ? s->FindByPath(path, index + 2, end) : nullptr;
    }
    kShapeManager* GetLayerShapes(uint32_t id) override { return id == 1 ? &layer : nullptr; }
};

void PasteAndUndo(std::vector<std::unique_ptr<kShape>>& shapes, const std::vector<uint32_t>* path)
{
    // Declared before the history and the machines so that it is destroyed after them, since the
    // commands are built with its address.
    FuzzDrawing d;
    kToolContext ctx;
    kCmdHistory h;
    auto add = std::make_unique<kCmdMachine>(&d);
    // Each command receives its shape through release(), so the vector holds only null pointers
    // after this loop.
    for (auto& s : shapes)
        add->AddCommand(new kCmdAddShape(&d, {1, 0}, s.release(), true, false));
    // The history takes a machine only if it executed; otherwise the local pointer frees it on
    // return.
    if (add->Execute(ctx))
        h.Add(std::move(add));
    auto del = std::make_unique<kCmdMachine>(&d);
    del->AddCommand(new kCmdDelete(&d, path ? *path : std::vector<uint32_t>{1, 1}));
    del->AddCommand(new kCmdOffset(&d, {1, 2}, 3, 0));
    if (del->Execute(ctx))
        h.Add(std::move(del));
    // When both machines ran, the first undo takes back the delete and offset, the second the
    // paste, and the redo pastes again.
    h.UndoStep(ctx);
    h.UndoStep(ctx);
    h.RedoStep(ctx);
}

void LoadOne(uint8_t mode, std::span<const uint8_t> bytes)
{
    switch (mode % 4) {
    case 0: {
        DgmScale scale;
        std::vector<std::unique_ptr<kShape>> shapes;
        ReadShapeClipboardBlock(bytes, scale, shapes);
        PasteAndUndo(shapes, nullptr);
        break;
    }
    case 1: {
        CArchive ar(bytes);
        kShapePath p;
        p.Serialize(ar);
        // The numbers come straight from the input, so the path may lead to no shape. The default
        // shape pasted below gives a matching path something to delete.
        std::vector<uint32_t> path = p.IndexPath();
        std::vector<std::unique_ptr<kShape>> shapes;
        shapes.push_back(std::make_unique<kShape>());
        PasteAndUndo(shapes, &path);
        break;
    }
    case 2: {
        CArchive ar(bytes);
        kShapeManager m;
        m.Serialize(ar);
        kToolContext ctx;
        m.SelectAll(ctx);
        m.BringToFront(1);
        m.SaveToMemory();
        break;
    }
    default: {
        CArchive ar(bytes);
        std::unique_ptr<kShape> s = ar.ReadObject<kShape>();
        if (s) {
            s->Offset(1, 1);
            std::unique_ptr<kShape> c(s->Clone());
            s->SaveStateToMemory();
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a mode byte there is nothing to pick a reader with, and size - 1 would wrap round.
    if (size < 1)
        return 0;
    try {
        LoadOne(data[0], std::span<const uint8_t>(data + 1, size - 1));
    } catch (const ArchiveException&) {
    } catch (MatrixEx* e) {
        e->Delete();
    }
    return 0;
}
