#pragma once
// Events that reach the model: mouse, keyboard, command, attribute, drag-and-drop,
// command-button, window-state and settings records, each pointing to the tool context
// of the window it came from. The window, menu, cursor and drag data a tool context
// names are opaque handles: the model never touches windowing types.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive/runtime_class.h"
#include "shapes/shape.h"
#include "shapes/spoint.h"
#include "shapes/world_rect.h"

class SDC;
class kShape;
class kMultShapePath;
class kShapeManager;
class kStyle;
struct CSettingsTree;

// What the case document, the workbook and the drawing give the model; their own
// libraries implement these and fill them in.
class kDocumentServices {
public:
    virtual ~kDocumentServices() = default;
    // Makes the document's script ready; false when it has none.
    virtual bool EnsureScriptReady() { return false; }
    // Hands an item event to the script manager; false when there is none.
    virtual bool FireItemEvent(int32_t eventId, std::shared_ptr<class kParentResources> record, kShape& shape,
                               const std::wstring& handler)
    {
        (void)eventId, (void)record, (void)shape, (void)handler;
        return false;
    }
    // The script's form-ready and form-print events for a form (its context: document,
    // workbook, form); nothing when the document has no script.
    virtual void RaiseScriptFormReady(std::shared_ptr<class kParentResources> form) { (void)form; }
    virtual void RaiseScriptFormPrint(std::shared_ptr<class kParentResources> form) { (void)form; }
    // SetModifiedFlag(TRUE) and the edit-history-pending flag.
    virtual void MarkModified() {}
    virtual bool IsReadOnly() const { return false; }
    // The case's attachment collection; null when the document has none.
    virtual class kAttachColl* GetAttachColl() { return nullptr; }
    // The value list of the document properties named `name` (empty when none).
    virtual std::vector<std::wstring> GetValueList(const std::wstring& name)
    {
        (void)name;
        return {};
    }
};
class kWorkbookServices {
public:
    virtual ~kWorkbookServices() = default;
};
class kDrawingServices {
public:
    virtual ~kDrawingServices() = default;
    // The drawing's scale (null when it has none).
    virtual const class DgmScale* GetDrawingScale() const { return nullptr; }
    // The id path of the current single selection (active layer id, then shape ids).
    virtual bool GetSelectionPath(std::vector<uint32_t>& ids) const
    {
        (void)ids;
        return false;
    }
    virtual std::wstring GetActiveLayerName() const { return {}; }
    // Takes the shape with the id out of the first layer with the name; null when none.
    virtual std::unique_ptr<kShape> RemoveShapeFromLayer(const std::wstring& layerName, int32_t id)
    {
        (void)layerName, (void)id;
        return nullptr;
    }

    // ---- what undo commands reach through the drawing ----
    // The shape manager and style of the layer with the id; null when there is none.
    virtual kShapeManager* GetLayerShapes(uint32_t layerId)
    {
        (void)layerId;
        return nullptr;
    }
    virtual const kStyle* GetLayerStyle(uint32_t layerId)
    {
        (void)layerId;
        return nullptr;
    }
    // Adds a new shape to the layer where its kind belongs (streets in order, structures
    // at the back, others in front) and answers its id; 0 when refused (the caller keeps
    // the shape). The default appends it to the layer's shapes.
    virtual int32_t AddShapeToLayer(uint32_t layerId, kShape* shape, bool select, kToolContext& context);
    // Puts a shape back under its own id before beforeId (0: in front); false when refused.
    virtual bool InsertShapeBefore(uint32_t layerId, kShape* shape, int32_t beforeId);
    // Command routing of the drawing (40828: list markers refreshed, document modified).
    virtual void RouteCommand(int32_t command, kToolContext& context) { (void)command, (void)context; }
    // After an image on the layer changed its look: a drawing whose icon is made from its
    // "Image" layer drops the icon (and its stamp, property 83) so that it is made again.
    virtual void DropImageLayerIcon(uint32_t layerId) { (void)layerId; }
    // Posts the command (WM_COMMAND) to the context's window, to run after the action.
    virtual void PostWindowCommand(uint32_t command, kToolContext& context) { (void)command, (void)context; }
    virtual bool SelectShapeByPath(const std::vector<uint32_t>& path, kToolContext& context)
    {
        (void)path, (void)context;
        return false;
    }
    virtual void DeselectAllLayers(kToolContext& context) { (void)context; }
    virtual void UpdateDependents(kToolContext& context, const WorldRect& extent) { (void)context, (void)extent; }
    virtual void ApplyTextHeightProperty() {}
    // World x of the vertical and y of the horizontal alignment lines while they are
    // shown; false when none.
    virtual bool GetAlignmentLines(std::vector<int32_t>& xs, std::vector<int32_t>& ys)
    {
        (void)xs, (void)ys;
        return false;
    }
    // Paths (layer id, shape id) of the shapes of every layer inside the carrier.
    virtual void CollectShapesInside(const kShape& carrier, std::vector<std::vector<uint32_t>>& paths)
    {
        (void)carrier, (void)paths;
    }
    // The text style in force for the id path (null: the default font, centred).
    virtual const class ksText* GetEffectiveTextStyle(const std::vector<uint32_t>& path)
    {
        (void)path;
        return nullptr;
    }
    virtual void SetActiveLayer(const std::wstring& name) { (void)name; }
    virtual bool HasLayerNamed(const std::wstring& name) const
    {
        (void)name;
        return false;
    }
    // The settings sheet's preview of the drawing (empty path) or of the layer the path
    // names: a new drawing with this one's scale and attributes and a layer holding a
    // sample square of `sampleSize` world units; `pagePath` names in it the object the
    // pages edit. Null when the drawing makes none.
    virtual std::unique_ptr<kShape> MakeSettingsPreview(const std::vector<uint32_t>& path, int32_t sampleSize,
                                                        std::vector<uint32_t>& pagePath)
    {
        (void)path, (void)sampleSize, (void)pagePath;
        return nullptr;
    }
    // Sets the world units per unit of the drawing's scale, rescaling every layer.
    virtual void SetUnitsPerUnit(int32_t unitsPerUnit) { (void)unitsPerUnit; }
    // A temporary layer appended to the drawing that holds a closed rectangle on area, so
    // that the area is rescaled with the drawing; false when none can be made.
    virtual bool AddTemporaryAreaLayer(const WorldRect& area)
    {
        (void)area;
        return false;
    }
    // The bounds of the temporary layer's shapes; the layer is deleted. False without one.
    virtual bool TakeTemporaryAreaLayer(WorldRect& bounds)
    {
        (void)bounds;
        return false;
    }
    // Recalculations of families built above the shape model; 0 when the path names no
    // such family (street layer, circuit or form layout, form rows).
    virtual int RecalcStreets(uint32_t layerId, kToolContext& context)
    {
        (void)layerId, (void)context;
        return 0;
    }
    virtual int RecalcNetwork(const std::vector<uint32_t>& path, const ShapeMemBlock* lineCopy, kToolContext& context)
    {
        (void)path, (void)lineCopy, (void)context;
        return 0;
    }
    virtual int RecalcFormRows(const std::vector<uint32_t>& path, int32_t action, kToolContext& context)
    {
        (void)path, (void)action, (void)context;
        return 0;
    }
};

// The window a tool context belongs to: the one thing the model asks of it.
class kViewWindow {
public:
    virtual ~kViewWindow() = default;
    // Invalidates a device rectangle, erasing the background when asked.
    virtual void InvalidateDeviceRect(const RECT& r, bool erase) = 0;
    virtual RECT GetClientRect() const { return RECT{0, 0, 0, 0}; }
    // Paints what is invalid at once rather than on the next turn of the event loop.
    virtual void UpdateNow() {}
    // Mouse capture while a rubber band or drag is under way: the window gets every
    // mouse event until it is released.
    virtual void CaptureMouse() {}
    virtual void ReleaseMouse() {}
};

// Standard cursor ids (the system's arrow and cross).
inline constexpr uintptr_t kCursorArrow = 32512;
inline constexpr uintptr_t kCursorCross = 32515;
// System cursor ids lie in this range; others name cursor resources.
inline bool IsSystemCursorId(uintptr_t id) { return id >= 0x7F00 && id <= 0x7F8B; }

// The record a drawing window passes with every event; shapes write the tool state.
class kToolContext {
public:
    kViewWindow* window = nullptr;
    SDC* dc = nullptr;
    void* owner = nullptr;
    kDocumentServices* document = nullptr;
    kWorkbookServices* workbook = nullptr;
    kDrawingServices* drawing = nullptr;
    uintptr_t cursor = kCursorArrow;  // a cursor id: system id or cursor resource
    std::wstring cursorName;           // a cursor resource by name; empty: use `cursor`
    int32_t cursorPriority = 0;
    int32_t hintNumber = 0;           // 0 before every pointer event the window routes
    uintptr_t contextMenu = 0;        // a menu id to pop up after the event; 0 none
    int32_t menuX = 0;
    int32_t menuY = 0;
    void* reserved = nullptr;
    std::vector<uint32_t> idPath;
    std::wstring toolHint;
    std::shared_ptr<std::vector<uint8_t>> dragData;
    uint32_t dragFormat = 0;
    // Set by the window when it is built: 1 for a form-entry window.
    int32_t formEntry = 0;

    // After the pointer left the window.
    void Reset();
};

// The shared context of a shape operation.
class kParentResources : public CObject {
public:
    kParentResources() = default;
    kParentResources(kDocumentServices* doc, kWorkbookServices* wb, kDrawingServices* dr, kToolContext* par,
                     void* win)
        : document(doc), workbook(wb), drawing(dr), parent(par), window(win)
    {
    }
    kDocumentServices* document = nullptr;
    kWorkbookServices* workbook = nullptr;
    kDrawingServices* drawing = nullptr;
    kToolContext* parent = nullptr;
    void* window = nullptr;

    // A shared record from a tool context whose document, workbook and drawing are all
    // set; an empty pointer otherwise.
    static std::shared_ptr<kParentResources> MakeChild(kToolContext* origin);
};

class kEvent {
public:
    explicit kEvent(kToolContext* origin);
    virtual ~kEvent();
    kEvent(const kEvent&) = delete;
    kEvent& operator=(const kEvent&) = delete;

    kToolContext* GetToolContext() const { return origin; }
    kParentResources* GetContext() const { return context.get(); }

    kToolContext* origin = nullptr;
    std::unique_ptr<kParentResources> context;
};

// Mouse event kinds as the senders use them.
namespace MouseKind {
inline constexpr int Move = 0;
inline constexpr int LeftDown = 1;
inline constexpr int LeftUp = 2;
inline constexpr int LeftDouble = 3;
inline constexpr int RightDown = 4;
inline constexpr int RightUp = 5;
inline constexpr int Leave = 7;
inline constexpr int InteractiveMove = 9;
inline constexpr int InteractiveDown = 10;
inline constexpr int InteractiveUp = 11;
inline constexpr int InteractiveDouble = 12;
inline constexpr int CapturedEnter = 24;
// One numbering: the form-entry kinds 17 (left down), 18 (left up), 19 (double click)
// and 21 (right up) read as 1, 2, 3 and 5; every other kind is itself.
constexpr int Normalized(int kind)
{
    switch (kind) {
    case 17: return LeftDown;
    case 18: return LeftUp;
    case 19: return LeftDouble;
    case 21: return RightUp;
    default: return kind;
    }
}
} // namespace MouseKind

class event_mouse : public kEvent {
public:
    event_mouse(kToolContext* origin, int kind, int keyFlags, const SPoint& point, const SPoint& lastPoint)
        : kEvent(origin), kind(kind), keyFlags(keyFlags), point(point), lastPoint(lastPoint)
    {
    }
    int32_t kind = 0;
    int32_t keyFlags = 0;
    SPoint point;
    SPoint lastPoint;
    int32_t snappedX = 0;
    int32_t snappedY = 0;

    // Lines the point up with a candidate within 4 device pixels per axis, or along a
    // line within 2 degrees of vertical or horizontal.
    void SnapToPoint(const SPoint& candidate);
    // Moves the point onto a handle within 4 device pixels in both axes.
    bool SnapToHandle(const SPoint& handlePoint);
};

// Key and mouse flags of the events (the system's MK_ values).
namespace KeyFlag {
inline constexpr int Shift = 0x4;
inline constexpr int Ctrl = 0x8;
} // namespace KeyFlag

class event_keyboard : public kEvent {
public:
    event_keyboard(kToolContext* origin, int kind, int key, int repeat, int keyFlags)
        : kEvent(origin), kind(kind), key(key), repeat(repeat), keyFlags(keyFlags)
    {
    }
    int32_t kind = 0;  // 0 key down, 1 character
    int32_t key = 0;
    int32_t repeat = 0;
    int32_t keyFlags = 0;
};

class event_cmd : public kEvent {
public:
    event_cmd(kToolContext* origin, int command, std::wstring t1 = {}, std::wstring t2 = {}, std::wstring t3 = {},
              std::wstring t4 = {}, std::wstring t5 = {});
    int32_t command = 0;
    std::wstring text1, text2, text3, text4, text5;
    SPoint point;
    int32_t keyFlags = 0;  // KeyFlag bits held when the command was chosen
};

class event_shapeAttrib : public kEvent {
public:
    event_shapeAttrib(kToolContext* origin, std::wstring command, std::wstring argument, std::wstring value1,
                      std::wstring value2, int number1, int number2, uintptr_t extra);
    std::wstring command;   // upper case
    std::wstring argument;  // upper case
    std::wstring value1;
    std::wstring value2;
    int32_t number1 = 0;
    int32_t number2 = 0;
    uintptr_t extra = 0;    // the LOGFONTW of the "Font" command, else 0
    uintptr_t reserved = 0;
};

class event_multShapeAttrib : public kEvent {
public:
    event_multShapeAttrib(kToolContext* origin, event_shapeAttrib* attribute, kMultShapePath* paths)
        : kEvent(origin), attribute(attribute), paths(paths)
    {
    }
    event_shapeAttrib* attribute = nullptr;
    kMultShapePath* paths = nullptr;
};

class event_OLEDrag : public kEvent {
public:
    event_OLEDrag(kToolContext* origin, int kind, const SPoint& point) : kEvent(origin), kind(kind), point(point) {}
    ~event_OLEDrag() override;
    int32_t kind = 0;  // 1 dragging over, 2 dropped
    SPoint point;
    std::vector<uint32_t> path;
    kShape* source = nullptr;
    std::wstring text1, text2, text3, text4, text5, text6;
    // Drop feedback the receiver supplies; the window takes it over.
    kShape* feedback = nullptr;
    double bestDistance = 2147483647.0;
    // The turn a receiver gives a shape dragged over it (radians); 2147483647.0: none.
    double rotation = 2147483647.0;
};

class event_cmdBtn : public kEvent {
public:
    event_cmdBtn(kToolContext* origin, std::vector<uint32_t> path, int value)
        : kEvent(origin), path(std::move(path)), value(value)
    {
    }
    // Scene, layer, shape and part ids of the shape that registered the command.
    std::vector<uint32_t> path;
    int32_t value = 0;
};

class event_drawWndState : public kEvent {
public:
    event_drawWndState(kToolContext* origin, int state) : kEvent(origin), state(state) {}
    int32_t state = 0;  // 1 before a size or mapping change, 2 after, 3 drawing released
};

class event_settingsChange : public kEvent {
public:
    event_settingsChange(kToolContext* origin, std::shared_ptr<CSettingsTree> settings)
        : kEvent(origin), settings(std::move(settings))
    {
    }
    std::shared_ptr<CSettingsTree> settings;
};
