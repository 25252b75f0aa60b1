#pragma once
// kDrawingEditWnd: the window a legacy diagram is shown and edited in. It maps window
// pixels to world units through its drawing context, turns the canvas's window calls into
// the drawing's mouse and keyboard events, paints the visible layers and the selection,
// zooms (commands and wheel) and scrolls within limits around the drawing, and scrolls by
// itself while a drag leaves the window.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/menu.h>

#include <wx/scrolbar.h>

#include "platform/cmd/msg_target.h"
#include "shapes/auto_scroll.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "ui/base/canvas_wnd.h"
#include "ui/base/drag_session.h"
#include "shapes/shape_path.h"
#include "ui/base/core/view_zoom.h"
#include "ui/frame/frame_drawing_ui.h"

class kDrawing;

namespace ui {

class kEditWndDropTarget;
class kGrid;

// The record of a button message (1812 to 1815): the button's path and, for 1813, its
// caption and tooltip as "caption|number|tooltip".
struct OverlayButtonPayload : ValuePayload<kShapePath> {
    OverlayButtonPayload(const kShapePath& path, std::wstring t) : ValuePayload(path), text(std::move(t)) {}
    std::wstring text;
};

class kDrawingEditWnd : public CCanvasWnd, public CMsgTarget, public kViewWindow, public IDropTarget,
                        public ISnapMarkerWindow {
    DECLARE_MESSAGE_MAP()
public:
    // Zoom modes as the window remembers them.
    // A form is first placed across the width (kZoomFormWidth), again at each resize
    // until the user zooms.
    enum ZoomMode { kZoomNone = 0, kZoomFit, kZoomIn, kZoomOut, kZoomWidth, kZoom100, kZoomRect, kZoomFormWidth };
    static constexpr UINT kMsgAutoScroll = 1728, kMsgZoomRect = 1734, kMsgRefit = 1781, kMsgNewBounds = 1726,
                          kMsgRunTool = 1766, kMsgLayout = 1725, kMsgHasButton = 1812, kMsgCreateButton = 1813,
                          kMsgRemoveButton = 1814, kMsgShowButton = 1815;
    static constexpr UINT kFirstButtonCmd = 38000, kLastButtonCmd = 39000;
    // The cursor resource shown while Shift and Ctrl are held over the drawing.
    static constexpr uintptr_t kShiftCtrlCursor = 2443;

    kDrawingEditWnd(wxWindow* parent, int id);
    ~kDrawingEditWnd() override;

    // The view's scroll bars (not owned); positions are world units.
    void SetScrollBars(wxScrollBar* horizontal, wxScrollBar* vertical);
    // The rulers and grid beside the window (not owned): told of scrolls, view changes
    // and the pointer; its grid picture is painted under the drawing.
    void SetGridWindow(kGrid* grid) { m_grid = grid; }
    // The pointer has moved in the window and not left it since.
    bool MouseTracked() const { return m_mouseTracked; }
    // While set, the wheel does not zoom.
    void SetWheelZoomOff(bool off) { m_wheelZoomOff = off; }
    bool WheelZoomOff() const { return m_wheelZoomOff; }

    // Shows `drawing` (of `document`'s workbook `workbook`), fitted; null shows nothing.
    void AttachDrawing(kDocumentServices* document, kWorkbookServices* workbook, kDrawing* drawing, void* owner);
    void DetachDrawing();
    kDrawing* GetDrawing() const { return m_drawing; }
    SDC& GetSDC() { return m_sdc; }
    const SDC& GetSDC() const { return m_sdc; }
    kToolContext& GetToolContext() { return m_tc; }
    // 1 for the window a form is filled in; the tool context copies it when built.
    virtual int IsFormEntryWindow() const { return 0; }
    int GetZoomMode() const { return m_zoomMode; }
    const view::ScrollLimits& GetScrollLimits() const { return m_limits; }

    void ComputeScrollLimits();
    // The drawing's bounds as the window scrolls over them; ReadBounds takes them from
    // the drawing again.
    const WorldRect& GetBoundsShown() const { return m_bounds; }
    void ReadBounds();
    void UpdateScrollBars();
    // Moves the picture by device pixels (positive dx: content to the right).
    void ScrollBy(int dx, int dy);
    void BroadcastWindowState();
    // The zoom and centre a scene was left at, and back; a mapping that is not usable
    // keeps the current one.
    void GetViewState(double& zoom, double& centreX, double& centreY) const;
    void RestoreViewState(double zoom, double centreX, double centreY);

    // Zoom commands.
    void OnZoomIn();
    void OnZoomOut();
    void OnZoomFit();
    void OnZoomWidth();
    void OnZoom100();
    void OnToolGroup();
    void ZoomToRect(const WorldRect& r);
    // Fits the share `fraction` of the drawing's width from its top-left corner, as tall
    // as the window's shape makes it; an empty drawing shows at 100 % about the origin.
    void ZoomToWidthFraction(double fraction);

    // Commands of its own map first; any other command goes to the shown drawing as a
    // command event (carrying the point of the last context menu once).
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
    // The popup menu a tool or shape asked for with the last event (null: none): the
    // menu of the tool context with the items the shape added at its end.
    std::unique_ptr<wxMenu> TakeToolMenu();
    // Gives the window the focus and sends the command to the shown drawing (carrying
    // the point of the last context menu once); false when nothing took it.
    bool RunToolCommand(UINT id);
    // The same with an integer argument, which travels as the command's third text
    // ("%d"; none for 0): the crop and callout variants, and message 1766.
    bool RunToolCommand(UINT id, int argument);
    // The callout tool's argument for the drawing: 1 with a layer named "Map" or a
    // picture covering more than half the drawing's bounds, else 0.
    static int CalloutArgument(kDrawing& drawing);

    // Sends a command with its text to the shown drawing as a tool command (a symbol's
    // double-click); false when nothing is shown.
    bool RouteTextCommand(int id, const std::wstring& text);
    // Drags over the window go to its drop target (kEditWndDropTarget): a symbol
    // document, a dimension line or a command record is shown while dragged and added
    // to the active layer at the drop point (one undo step); read-only cases refuse.
    int OnDragEnter(const DragData& data, const wxPoint& screen) override;
    int OnDragOver(const wxPoint& screen) override;
    void OnDragLeave() override;
    bool OnDragDrop(const DragData& data, const wxPoint& screen) override;
    kEditWndDropTarget& DropTarget() { return *m_dropTarget; }
    // The registered format names drops from other programs arrive in (document and
    // command formats); windows attaching a scene after this take them.
    static void SetDropFormats(std::vector<std::wstring> names);

    // kViewWindow
    void InvalidateDeviceRect(const RECT& r, bool erase) override;
    RECT GetClientRect() const override { return ClientRect(); }
    void UpdateNow() override { UpdateWindow(); }
    void CaptureMouse() override;
    void ReleaseMouse() override;

    // The measurement snap marker: the tool context's marker shape (a cyan circle about
    // the snapped point, SetSnapMarker) drawn over the scene, shown after the event when
    // the window shows no other feedback; the next pointer event takes it away.
    void ShowSnapMarker(const SPoint& centre, int32_t radius) override;
    bool SnapMarkerShown() const { return m_snapShown; }
    const kShape* SnapMarker() const { return m_snapMarker.get(); }

    // The overlay button made for a shape's path (message 1813), or null.
    wxWindow* FindOverlayButton(const kShapePath& path) const;
    // A click on the overlay button of the path: its command (OnButtonCommand).
    void ClickOverlayButton(const kShapePath& path);
    // Every overlay button goes, with its command.
    void ClearCommandButtons() { DestroyOverlayButtons(); }

    // The world point at a client point.
    SPoint ToWorld(POINT p) const { return SPoint(m_sdc.DeviceToWorldX(p.x), m_sdc.DeviceToWorldY(p.y)); }

protected:
    void OnPaintScene(CDC& dc, const RECT& rect) override;
    void OnLButtonDown(uint32_t flags, POINT p) override;
    void OnLButtonUp(uint32_t flags, POINT p) override;
    void OnLButtonDblClk(uint32_t flags, POINT p) override;
    void OnRButtonUp(uint32_t flags, POINT p) override;
    void OnMouseMove(uint32_t flags, POINT p) override;
    void OnMouseLeave() override;
    void OnMouseWheel(uint32_t flags, int delta, POINT p) override;
    // The left release of a press the drawing took, as it is: no drag is caught up.
    void RouteLeftRelease(uint32_t flags, POINT p);
    void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) override;
    void OnChar(uint32_t ch, uint32_t repeat, uint32_t flags) override;
    void OnCaptureLost() override;
    void OnSizeChanged(int cx, int cy) override;
    // Called after the picture moved by ScrollBy (device pixels); nothing here.
    virtual void OnViewScrolled(int dx, int dy) { (void)dx, (void)dy; }
    // How Zoom to Width places the scene vertically (`SDC::ZoomToRect` mode): centred here.
    virtual int WidthZoomPlacement() const { return 3; }
    // The bars' ranges (world units, y negated) UpdateScrollBars sets; false leaves the
    // bars as they are. Here: the scroll limits, or a form's page with a paper unit around.
    virtual bool ScrollRanges(view::ScrollRange& horizontal, view::ScrollRange& vertical) const;
    // The pixels a bar's line or page step moves the picture by (positive: right or down;
    // forward is a step right or down): a fixed 10 or 100 here.
    virtual int ScrollStep(bool vertical, bool page, bool forward) const;

private:
    // Routes a mouse event of `kind`; answers whether the tool snapped the point.
    bool RouteMouse(int kind, uint32_t flags, const SPoint& point, const SPoint& anchor, bool resetCursor = true);
    // The enabled and checked state of a command the shown drawing answers; false
    // leaves the command to the rest of the chain.
    bool UpdateCommandUi(UINT id, CCmdUI* ui);
    void OnStructureTool();
    void ApplyToolCursor();
    void ShowToolMenu();
    void SendWindowState(int state);
    LRESULT OnAutoScrollTick(WPARAM, LPARAM);
    // Message 1766: a shape or tool starts a tool (wParam) with an argument (lParam).
    LRESULT OnRunToolMsg(WPARAM id, LPARAM argument);
    // 1734: zoom to the posted world rectangle (the lasso zoom's record).
    LRESULT OnZoomRectMsg(WPARAM, MsgPayload* payload);
    // 1781: fit again while the zoom mode is Zoom to Fit.
    LRESULT OnRefitMsg(WPARAM, LPARAM);
    // Rotate all (33158 to 33160): every shape of the active layer, fitted after.
    void OnRotateAll(UINT id);
    // Crop variants (40516 to 40518): the Crop tool with the variant, or back to the
    // selection pointer when Crop is on.
    void OnCropVariant(UINT id);
    void OnCallout();
    // A form's placing: its shapes' width across the window, their top at the top.
    void PlaceForm();
    // The image sliders (40513 brightness, 40514 contrast, 40515 midtones): the first
    // picture of the active layer takes the position, rounded towards 0 to a step of 5.
    void OnImageSlider(NMHDR* header, LRESULT* result);
    // The first picture of the active layer (its layer's id and its own), or null.
    kShape* FirstImage(uint32_t* layerId = nullptr, uint32_t* shapeId = nullptr) const;
    void StopAutoScroll();
    // 1724: a command text from a shape or another window (ValuePayload<std::wstring>).
    LRESULT OnTextCommandMsg(WPARAM, MsgPayload* payload);
    // 1725: an empty diagram takes the default text height once; buttons follow shapes.
    LRESULT OnLayoutMsg(WPARAM, LPARAM);
    // 1726: the drawing's new bounds (ValuePayload<WorldRect>; none: nothing changes).
    LRESULT OnNewBoundsMsg(WPARAM, MsgPayload* payload);
    // 1812 to 1815: the shapes' command buttons (ValuePayload<kShapePath>).
    LRESULT OnHasButtonMsg(WPARAM, MsgPayload* payload);
    LRESULT OnCreateButtonMsg(WPARAM, MsgPayload* payload);
    LRESULT OnRemoveButtonMsg(WPARAM, MsgPayload* payload);
    LRESULT OnShowButtonMsg(WPARAM show, MsgPayload* payload);
    void OnButtonCommand(UINT id);
    // The shown overlay buttons just above their shapes' top edge, left to right.
    void PlaceOverlayButtons();
    void DestroyOverlayButtons();
    void EraseSnapMarker();
    // A shape offered a command record to drag out (a network line picked up with Ctrl):
    // the window starts dragging it, to be dropped where the user lets go.
    void StartDragOut();
    void HandleScroll(wxScrollEvent& e, bool vertical);
    SPoint ClientCentreWorld() const;

    SDC m_sdc;
    kToolContext m_tc;
    kDrawing* m_drawing = nullptr;
    SPoint m_anchor;
    int m_released = 1;
    // Whether a move with the button held reached the drawing since the last press.
    bool m_draggedSincePress = false;
    POINT m_pressPoint{0, 0};
    int m_zoomMode = kZoomNone;
    WorldRect m_bounds;
    view::ScrollLimits m_limits{-view::kCoordinateMax, view::kCoordinateMax, view::kCoordinateMax,
                                -view::kCoordinateMax};
    wxScrollBar* m_hbar = nullptr;
    wxScrollBar* m_vbar = nullptr;
    // The scroll position each bar's 0 stands for.
    int64_t m_hbarLow = 0, m_vbarLow = 0;
    kAutoScroll m_autoScroll;
    uintptr_t m_appliedCursor = 0;
    std::wstring m_appliedCursorName;
    bool m_menuPointPending = false;
    // Items a shape added to the menu it asked for (command id, 0: a separator; text).
    std::vector<std::pair<int, std::wstring>> m_menuExtra;
    friend class EditWndFigureUi;
    bool m_routing = false;
    std::unique_ptr<kEditWndDropTarget> m_dropTarget;
    bool m_dropEntered = false;
    // The image slider moved last ("IE_BR", "IE_CONT" or "IE_MT"): its next change merges.
    std::wstring m_lastSlider;
    kGrid* m_grid = nullptr;
    bool m_mouseTracked = false;
    bool m_wheelZoomOff = false;
    // A command button over a shape (path, value, command id, its window).
    struct CommandButton {
        kShapePath path;
        int value = 0;
        UINT id = 0;
        wxWindow* button = nullptr;
    };
    std::vector<CommandButton> m_buttons;
    UINT m_nextButtonId = kFirstButtonCmd;
    // The command-button event of an entry, to the shape at its path.
    void SendButtonEvent(const CommandButton& entry);
    // The snap marker asked for during the event being routed, and the one shown.
    bool m_snapPending = false, m_snapShown = false, m_routingMouse = false;
    SPoint m_snapPendingAt;
    // The tool context's marker slot.
    std::unique_ptr<kShape> m_snapMarker;
    void PlaceSnapMarker(const SPoint& at);
    void NotifyGrid(int event);
};

} // namespace ui
