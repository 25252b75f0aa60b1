#pragma once
// What the figure shapes ask of the user interface (popup menus, the clipboard, the
// drawing window's overlay buttons, the point dialog, message boxes) and the shapes
// of other families they make (image, structure). The user interface and those
// families install their parts at start-up; until then the defaults answer "no".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shapes/shape_path.h"
#include "shapes/spoint.h"
#include "shapes/world_rect.h"

class kShape;
class kToolContext;

// A menu item appended to a popup: command id (0: a separator) and its text.
using kMenuItem = std::pair<int, std::wstring>;

// Private messages of the drawing window for overlay buttons.
namespace LassoMsg {
inline constexpr int HasButton = 1812;
inline constexpr int CreateButton = 1813;
inline constexpr int RemoveButton = 1814;
inline constexpr int ShowButton = 1815;
inline constexpr int PrintArea = 1816;
inline constexpr int ExportArea = 1817;
} // namespace LassoMsg

class kFigureUi {
public:
    virtual ~kFigureUi() = default;
    // Pops up menu `menuId` of the resource library with the extra items appended at
    // the world point. The default leaves the menu id and point in the tool context.
    virtual void ShowContextMenu(kToolContext& context, int menuId, const std::vector<kMenuItem>& extra,
                                 const SPoint& point);
    // Sends a message about an overlay button to the context's window; `text` is the
    // caption and tooltip the window keeps (1813 only). Answers the window's result.
    virtual intptr_t SendButtonMessage(kToolContext& context, int message, intptr_t flag, const kShapePath& path,
                                       std::unique_ptr<std::wstring> text)
    {
        (void)context, (void)message, (void)flag, (void)path, (void)text;
        return 0;
    }
    // Posts a message to the main window with a copy of the path that the receiver
    // owns; false when there is no main window.
    virtual bool PostMainMessage(int message, std::unique_ptr<kShapePath> path)
    {
        (void)message, (void)path;
        return false;
    }
    // Posts a message (wParam 0) to the frame of the context's window; false without one.
    virtual bool PostFrameMessage(kToolContext& context, int message)
    {
        (void)context, (void)message;
        return false;
    }
    // Puts Unicode text on the clipboard.
    virtual bool SetClipboardText(const std::wstring& text)
    {
        (void)text;
        return false;
    }
    // Puts the shape block (program format) and, when not empty, a packed DIB.
    virtual bool SetClipboardShapes(const std::vector<uint8_t>& shapes, const std::vector<uint8_t>& dib)
    {
        (void)shapes, (void)dib;
        return false;
    }
    // The packed DIB on the clipboard; false when it offers none.
    virtual bool GetClipboardDib(std::vector<uint8_t>& dib)
    {
        (void)dib;
        return false;
    }
    // The point position dialog; true for OK (the point then holds the values).
    virtual bool EditPoint(SPoint& point)
    {
        (void)point;
        return false;
    }
    virtual void ShowError(const std::wstring& text) { (void)text; }
    // The application's symbol-editing mode: its start-up switch when one is installed,
    // else [User] SymbEdit = 1 in the user settings.
    virtual bool IsSymbolEditMode() const;
    // The current cursor priority of the window and a proposed cursor.
    virtual void ProposeCursor(kToolContext& context, uintptr_t cursor, int priority);
};

kFigureUi* SetFigureUi(kFigureUi* ui);
kFigureUi& FigureUi();
// The application's symbol-editing switch (read once at start-up); empty restores the
// settings read.
void SetSymbolEditSwitch(std::function<bool()> isOn);

// Shapes of other families made by the figure shapes.
struct WrapNeighbourMakers {
    // An image shape from a packed DIB; `error` is set when the image cannot be made.
    using ImageMaker = std::function<kShape*(const std::vector<uint8_t>& dib, std::wstring& error)>;
    // A structure of walls (pairs of points) with the given wall width.
    using StructureMaker =
        std::function<kShape*(const std::vector<std::pair<SPoint, SPoint>>& walls, int32_t wallWidth)>;
    static void SetImage(ImageMaker maker);
    static void SetStructure(StructureMaker maker);
    static const ImageMaker& Image();
    static const StructureMaker& Structure();
};

// Helpers of the drawing window's tool context used while shapes are dragged.
// Invalidates the world rectangle grown by 28 device pixels (erasing); 0 without a
// window.
int InvalidateShapeRect(kToolContext& context, const WorldRect& rect);
// 3 x world units per pixel, 4 times that with touch handling.
double GetPickTolerance(const kToolContext& context);
// The snap marker: a cyan circle of 15 pixels at p, kept when none is held yet.
void SetSnapMarker(kToolContext& context, std::unique_ptr<kShape>& slot, const SPoint& p);

class closedFigure;
class kShapeManager;
class kCmdMachine;

// The crosswalk operations the figure shapes call; installed with the crosswalk
// figure. A figure is a crosswalk only when `isCrosswalk` says so.
struct CrosswalkOps {
    std::function<bool(const closedFigure&)> isCrosswalk;
    std::function<void(closedFigure&)> cycleStyle;
    // Fits the crosswalk to the streets of the layer (null: no layer).
    std::function<void(closedFigure&, kShapeManager* layer)> fitToStreet;
    std::function<void(closedFigure&)> calcEdges;
    std::function<void(closedFigure&, int32_t)> setWidth;
    // A street under the point on the street layer that heads the machine's id path: its
    // direction there (radians). False on any other layer.
    std::function<bool(kCmdMachine& machine, const SPoint& p, double& direction)> streetDirectionAt;
    // After a drag of the shape that owns the crosswalk (drag kind; 0 without one), with
    // the shape's snap-to-street flag.
    std::function<void(closedFigure&, kShapeManager* layer, uint32_t dragKind, bool snapToStreet)> shapeDragEnd;
    // The two ends of the crosswalk's axis.
    std::function<bool(const closedFigure&, SPoint& start, SPoint& end)> axisEnds;
    static CrosswalkOps& Get();
    static bool Is(const closedFigure* f) { return f && Get().isCrosswalk && Get().isCrosswalk(*f); }
};
