#pragma once
// kWndIcons: a child window showing an icon drawing (a kDrawing of icon layers). Icons are
// laid out in columns of the icon size, scroll vertically between the first row and the
// last, show their tooltips and a hover button, and start drags of their data into the
// editors and the form view. The owner hears clicks as message 1729 (wParam the kind of
// click, lParam the window); the parent hears the pointer leave as 1725.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/bmpbuttn.h>

#include "platform/cmd/msg_target.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "ui/base/canvas_wnd.h"
#include "ui/base/drag_session.h"

class kDrawing;
class kCommandRecord;
struct _cairo;

namespace ui {

// A background of the icon window: a solid colour, or the 8x8 pattern bitmap of the
// library.
struct kIconBrush {
    COLORREF colour = 0xFFFFFF;
    int patternId = 0;  // 0: solid
};

class kWndIcons : public CCanvasWnd, public CMsgTarget, public kViewWindow, public IDropTarget {
public:
    static constexpr UINT kMsgNotify = 1729, kMsgLeave = 1725;
    // wParam of 1729.
    enum Click { kLeftDown = 0, kLeftUp = 1, kRightDown = 2, kRightUp = 3, kDoubleClick = 4 };
    static constexpr int kHoverButtonId = 1001, kHoverIcon = 3001, kPatternBitmap = 109;
    // Scroll codes of the vertical bar (as the window's scroll messages number them).
    enum ScrollCode { kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumbPosition = 4, kThumbTrack = 5 };
    static constexpr int kScrollRange = 1000;
    static constexpr uint32_t kDefaultGradientStart = 16308674, kDefaultGradientStop = 14717030;

    // vertical: the window scrolls vertically (it has its own vertical bar).
    kWndIcons(wxWindow* parent, int id, bool vertical, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
    ~kWndIcons() override;

    // Shows a drawing (not owned; null shows nothing) over a background (null: the
    // gradient of the settings), with columns iconSize pixels wide; owner hears clicks.
    void SetIconDrawing(kDrawing* drawing, std::shared_ptr<const kIconBrush> background, int iconSize,
                        CMsgTarget* owner, bool dragAllowed);
    kDrawing* GetIconDrawing() const { return m_drawing; }
    // Moves with the left button held reach the drawing only while drags are allowed.
    void SetDragAllowed(bool allowed) { m_dragAllowed = allowed; }
    bool IsDragAllowed() const { return m_dragAllowed; }
    // Moves the contents by dy device pixels (the bar is left alone).
    void ScrollBy(int dy);
    // The bar's position from the contents' place.
    void UpdateScrollPos();
    // A vertical bar message (ScrollCode; thumb is the bar position of the thumb codes).
    void OnVScroll(int code, int thumb);
    // Places the hover button (made on first use) beside the icon with that id; its menu
    // comes from the menu item map, else menu resource menuId, sent to target.
    void ShowHoverButton(int iconId, int menuId, CCmdTarget* target);
    wxBitmapButton* HoverButton() const { return m_hover; }

    // Menu item map: command id to text, the hover button's menu when not empty.
    std::map<int, std::wstring> menuItems;
    // Lay the icons out in rows when the window is resized.
    bool layoutIcons = true;
    // Show the tooltips of the icon layer (rebuilt at the next move after a change).
    bool showToolTips = false;
    // Command blocks drag into the legacy editor too, in the command format (the
    // navigator's evidence items, which that editor's drop target takes).
    bool commandDragsToLegacy = false;

    int GetColumnCount() const { return m_columns; }
    int GetIconSize() const { return m_iconSize; }
    int GetScrollPosition() const;
    bool HasVerticalScrolling() const { return m_vertical; }
    SDC& GetSDC() { return m_sdc; }
    kToolContext& GetToolContext() { return m_tc; }
    // World y at the client's top edge.
    int TopWorldY() const { return m_sdc.DeviceToWorldY(0); }
    std::shared_ptr<const kIconBrush> GetBackground() const { return m_background; }
    int HoveredIcon() const { return m_hoveredIcon; }
    int MoveCounter() const { return m_moveCounter; }

    // Registered tooltips (text, client rectangle, id).
    struct Tool {
        std::wstring text;
        RECT rect;
        int id;
    };
    const std::vector<Tool>& ToolTips() const { return m_tools; }
    bool ToolTipsDirty() const { return m_tooltipsDirty; }

    // The background for a client and clip rectangle.
    void PaintBackground(_cairo* cr, const RECT& clip);

    // The process's shared icon background (null until the user picks one).
    static std::shared_ptr<const kIconBrush>& SharedBackground();
    // The registered drag format names of document and command blocks.
    static void SetDragFormats(std::wstring documentFormat, std::wstring commandFormat);
    // The colour dialog (tests script it): the chosen colour, or -1 when cancelled.
    static std::function<int64_t(wxWindow* parent, COLORREF initial)>& ColourChooser();

    // The drop list of the web editor's command drag: a file-drop block (20-byte header,
    // wide names) naming "*" + {"id": S1, "command": ...}.
    static std::wstring WebEditorCommandText(const kCommandRecord& record);
    static std::vector<uint8_t> FileDropBlock(const std::wstring& name);
    static constexpr const wchar_t* kFileDropFormat = L"CF_HDROP";
    // The last drag this window started (format and cursor name; empty: none).
    const DragData& LastDrag() const { return m_lastDrag; }
    // Starts drags through this (tests record them); default: the drag session.
    std::function<bool(wxWindow*, DragData)> startDrag;

    // kViewWindow
    void InvalidateDeviceRect(const RECT& r, bool erase) override;
    RECT GetClientRect() const override { return ClientRect(); }
    void UpdateNow() override { Update(); }
    void CaptureMouse() override;
    void ReleaseMouse() override;

    // IDropTarget: a palette shows the copy effect for document items and takes no drop.
    int OnDragEnter(const DragData& data, const wxPoint& screen) override;
    int OnDragOver(const wxPoint& screen) override;
    void OnDragLeave() override { m_dragEffect = kDropEffectNone; }
    bool OnDragDrop(const DragData& data, const wxPoint& screen) override;

    // Lays the icons out again for the client size (as a resize does).
    void Relayout();

    // The window's mouse calls (tests drive them as the translator does).
    void MouseCall(int kind, uint32_t flags, POINT p);
    void WheelCall(int delta);

protected:
    void OnPaintScene(CDC& dc, const RECT& rect) override;
    void OnLButtonDown(uint32_t flags, POINT p) override;
    void OnLButtonUp(uint32_t flags, POINT p) override;
    void OnLButtonDblClk(uint32_t flags, POINT p) override;
    void OnRButtonDown(uint32_t flags, POINT p) override;
    void OnRButtonUp(uint32_t flags, POINT p) override;
    void OnMouseMove(uint32_t flags, POINT p) override;
    void OnMouseLeave() override;
    void OnMouseWheel(uint32_t flags, int delta, POINT p) override;
    void OnSizeChanged(int cx, int cy) override;

private:
    SPoint ToWorld(POINT p) const { return SPoint(m_sdc.DeviceToWorldX(p.x), m_sdc.DeviceToWorldY(p.y)); }
    void Route(int kind, uint32_t flags, const SPoint& point);
    void Notify(int code);
    void ApplyCursor();
    void RebuildToolTips();
    void ShowToolTipAt(POINT p);
    void PlaceHoverButton();
    void StartIconDrag();
    void OnRightRelease(uint32_t flags);
    void ShowHoverMenu();
    // Half the client height and the bounds' height (H), both pixels.
    int HalfHeight() const;

    SDC m_sdc;
    kToolContext m_tc;
    kDrawing* m_drawing = nullptr;
    std::shared_ptr<const kIconBrush> m_background;
    int m_iconSize = 60;
    int m_dragEffect = kDropEffectNone;
    CMsgTarget* m_owner = nullptr;
    bool m_dragAllowed = true;
    bool m_vertical = false;
    bool m_tooltipsDirty = false;
    std::vector<Tool> m_tools;
    int m_shownTool = -1;
    wxBitmapButton* m_hover = nullptr;
    int m_hoveredIcon = 0;
    int m_hoverMenuId = 0;
    CCmdTarget* m_hoverTarget = nullptr;
    int m_columns = 1;
    SPoint m_anchor;
    int m_released = 1;
    bool m_mouseTracked = false;
    int m_moveCounter = 0;
    DragData m_lastDrag;
};

} // namespace ui
