#pragma once
// Tool shapes: the nearly empty shape a tool command makes, which grows into the drawn
// shape under the mouse gesture. The shape families that own the drawn kinds install
// a maker per command; a command without a maker makes no tool and is disabled.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shapes/events.h"
#include "shapes/shape.h"

class kCmdMachine;
class kDrawing;
class kLayer;
class kStyle;

// The gesture side of a tool shape (a kShape that also derives from this).
class kToolGesture {
public:
    virtual ~kToolGesture() = default;
    // 0: the gesture goes on; 1: it ended without a shape; 2: it is complete.
    virtual int Ntfy_CreateMouse(event_mouse& event, kCmdMachine* machine) = 0;
    virtual void DrawToolFeedback(SDC& dc) { (void)dc; }
    // Structures, form layouts and circuits draw their feedback with the layer.
    virtual bool Qry_DrawToolWithLayer() const { return false; }
};
kToolGesture* AsToolGesture(kShape* shape);

// Creation gestures and handle drags of shape families whose shapes do not derive from
// kToolGesture: each family adds its hooks at start-up; the first hook that answers
// wins. createMouse answers 0 (goes on), 1 (ended without a shape), 2 (complete) or
// -1 (not this family's shape), any other answer ending the tool without a shape;
// handleDragStart starts a drag on the handle under the
// press point and answers whether it did.
struct kShapeGestureHooks {
    std::function<int(kShape& shape, event_mouse& event, kCmdMachine& machine)> createMouse;
    std::function<bool(kShape& shape, const SPoint& press, SDC& dc)> handleDragStart;
};
// Returns a key for RemoveShapeGestureHooks.
int AddShapeGestureHooks(kShapeGestureHooks hooks);
void RemoveShapeGestureHooks(int key);
// One creation step of a tool shape: its own gesture, else the families' hooks; 1 when
// nothing drives it.
int ShapeCreateMouse(kShape& shape, event_mouse& event, kCmdMachine& machine);
// Starts a handle drag at the press point: the shape's Qry_HandleHit and
// Ntfy_HandleDragStart, else the families' hooks.
bool ShapeHandleDragStart(kShape& shape, const SPoint& press, kToolContext& context);

// Transient marks of tool shapes (kShape::StateBits).
namespace ToolMark {
inline constexpr uint32_t LassoZoom = 0x1;
inline constexpr uint32_t StructureCopy = 0x2;
inline constexpr uint32_t OutlineDrawn = 0x4;
inline constexpr uint32_t Crop = 0x200;
} // namespace ToolMark

// One tool command as data: how it is ended when chosen again, whether it clears the
// selection, and the id it records.
struct kToolRow {
    int32_t command;
    int32_t stopKind;    // >0: stop when the tool kind (GetTypeNameId) is this id
    int32_t stopToolId;  // >0: stop when the current tool id is this id
    bool deselect;
    int32_t recordedId;
    bool noEndTest;      // replaces any tool without a repeat test
};
const kToolRow* FindToolRow(int32_t command);

// Makes the seed shape of a tool command (caller owns it); null for none.
using ToolMaker = std::function<kShape*(int32_t command, kLayer& layer, event_cmd& event, kCmdMachine& machine)>;
void SetToolMaker(int32_t command, ToolMaker maker);
bool HasToolMaker(int32_t command);
kShape* MakeToolShape(int32_t command, kLayer& layer, event_cmd& event, kCmdMachine& machine);
void ClearToolMakers();
// The makers of the tools whose families are linked in run at start-up; tests that
// cleared the makers call them again.
using ToolMakerInstaller = void (*)();
void AddToolMakerInstaller(ToolMakerInstaller installer);
void InstallToolMakers();

// Import of a file onto a layer (40809 image, 40810 DXF), installed by the capture
// family: the new shape (caller owns it) or null with an error text.
using ImportHook = std::function<kShape*(int32_t command, const std::wstring& path, kLayer& layer,
                                         kToolContext& context, std::wstring& error)>;
void SetImportHook(int32_t command, ImportHook hook);
const ImportHook* GetImportHook(int32_t command);

// The crop of an image shape to a world rectangle, installed by the image family;
// action is the crop tool's property 11001 read as an integer.
using CropHook = std::function<void(kShape& image, const WorldRect& rect, int action, kToolContext& context,
                                    kCmdMachine& machine)>;
void SetCropHook(CropHook hook);
const CropHook& GetCropHook();

// Bitmap shapes, installed by their family: a new one from a packed DIB (caller owns
// it; null when the bytes make none), a DIB taken in place (false when the shape is no
// bitmap shape or the bytes make none) and a copy of one to the clipboard (false when
// the shape is no bitmap shape).
struct kBitmapShapeHooks {
    std::function<kShape*(const std::vector<uint8_t>& packedDib)> fromDib;
    std::function<bool(kShape& shape, const std::vector<uint8_t>& packedDib)> replaceDib;
    std::function<bool(const kShape& shape, const DgmScale& scale)> copyToClipboard;
};
void SetBitmapShapeHooks(kBitmapShapeHooks hooks);
const kBitmapShapeHooks& BitmapShapeHooks();
kShape* MakeDibShape(const std::vector<uint8_t>& packedDib);
bool HasDibShapeMaker();

// The inverted look of interaction feedback (rubber bands, drag outlines): white, solid,
// one pixel, no fill, XOR pen.
void FeedbackXorStyle(kStyle& s);

// The rubber band of a press-and-move on empty space: a rectangle spanning the press
// point and the pointer.
class kRubberBand : public kShape, public kToolGesture {
public:
    kRubberBand(const SPoint& a, const SPoint& b) { Span(a, b); }
    void Span(const SPoint& a, const SPoint& b);
    WorldRect GetBounds() const override { return m_rect; }
    int Ntfy_CreateMouse(event_mouse& event, kCmdMachine* machine) override;
    void DrawToolFeedback(SDC& dc) override;
    void Draw(SDC& dc) override { DrawToolFeedback(dc); }

private:
    WorldRect m_rect;
    bool m_shown = false;
    bool m_captured = false;
};

// The symbol-paint tool (33137, layer_tools_symbol.cpp). The symbol family installs
// the source of a library symbol's scene: the first scene of the document of the
// symbol the command text names, its File (8) the symbol's file name (caller owns
// it). found false: no such symbol; null with found true: the document did not load,
// error telling why, or (error empty) it holds no scene.
using SymbolSceneSource =
    std::function<std::unique_ptr<kDrawing>(const std::wstring& symbol, bool& found, std::wstring& error)>;
void SetSymbolSceneSource(SymbolSceneSource source);
// Gives a line shape the paint tool's outline, one straight segment (0,0)-(5,0)
// (installed by the line family); false for other shapes.
using LineSeedOutline = std::function<bool(kShape& shape)>;
void SetLineSeedOutline(LineSeedOutline outline);
// The paint tool's shape: the symbol built from the scene at the machine's drawing's
// scale; null (and an ERR line) when there is none.
kShape* MakeSymbolPaintTool(event_cmd& event, kCmdMachine& machine);

// Pick tolerance: 3 device pixels in world units (times 4 on touch screens).
int32_t PickTolerance(const kToolContext* context);
