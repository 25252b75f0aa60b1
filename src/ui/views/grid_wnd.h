#pragma once
// kGrid: the rulers along the top and left of the legacy diagram editor's editing window
// and the grid picture the editing window paints under the drawing (a white sheet with
// grid lines, or for forms a grey desk with the page, its outline and shadow). Rulers
// count in feet or metres (inches or centimetres on forms). The three pictures are drawn
// once and rebuilt only when what they show changed; the pointer's place is marked on
// both rulers.
#include <functional>
#include <memory>
#include <string>

#include <wx/window.h>

#include "platform/cmd/msg_target.h"
#include "platform/gdi/device_context.h"
#include "ui/base/core/ruler_layout.h"
#include "ui/base/tool_bar.h"

class CSettingsMgr;

namespace ui {

class kDrawingEditWnd;

class kGrid : public wxWindow, public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr int kId = 4157;
    static constexpr UINT kMsgRebuild = 1725;
    static constexpr UINT kCmdShowGrid = 33121, kCmdShowGridOwn = 4159;
    // Events of message 1725.
    enum Event { kSceneShown = 0, kForced = 1, kScrolled = 2, kViewChanged = 3, kMouseMoved = 4, kMouseLeft = 5 };

    kGrid(wxWindow* parent, kDrawingEditWnd* edit);
    ~kGrid() override;

    // Lays the view's children out: rulers on when the grid exists and [Visual] ShowGrid
    // is 1. Any window may be null.
    static void PositionEditorWindows(wxWindow* view, wxWindow* edit, kGrid* grid, wxWindow* hbar, wxWindow* vbar);

    void SetEditWnd(kDrawingEditWnd* edit) { m_edit = edit; }
    bool ShowGridOn() const { return m_showGrid != 0; }
    int RulerThickness() const { return m_thickness; }
    void SetRulerThickness(int g) { m_thickness = g; }
    int FontSize() const { return m_fontSize; }
    // Where the scene's print settings text comes from (paper and orientation of forms).
    void SetPrintSettingsSource(std::function<std::wstring()> source) { m_printSettings = std::move(source); }
    // The grid picture the editing window paints under the drawing; null: none.
    CTransBmp* GridBitmap() const;
    // Toggles ShowGrid, keeps it, rebuilds, and has the editing window repaint.
    void OnShowGrid();
    LRESULT OnRebuild(WPARAM event, LPARAM);

    // For tests: the last layouts and where the marker stands (-1, -1: none).
    const view::RulerPicture& HorizontalRuler() const { return m_hpic; }
    const view::RulerPicture& VerticalRuler() const { return m_vpic; }
    POINT MarkerPosition() const { return m_marker; }
    int UnitKind() const { return m_unitKind; }

private:
    void DropBitmaps();
    void DrawBitmaps();
    void DrawRuler(CDC& dc, const view::RulerPicture& pic, bool vertical, CDC& grid);
    void UpdateMarker();
    void RefreshMarker(POINT p);
    void HandlePaint(wxPaintEvent&);
    static CSettingsMgr* Store();

    kDrawingEditWnd* m_edit;
    int m_fontSize = 7;
    int m_thickness = 18;
    int m_hOffset = 18, m_vOffset = 18;
    bool m_metric = false;
    int m_unitKind = 2;
    bool m_markerShown = false;
    POINT m_marker{-1, -1};
    int m_showGrid = 0, m_lockGrid = 0, m_squareGridDim = 2;
    RECT m_client{0, 0, 0, 0};
    int32_t m_world[4] = {0, 0, 0, 0};
    std::unique_ptr<CDC> m_hRuler, m_vRuler, m_grid;
    std::unique_ptr<CTransBmp> m_picture; // the grid context's pixels
    POINT m_origin{0, 0};
    // Until the first drawing decides: every tick kind and label shown, 50-pixel labels.
    view::RulerDensity m_density{true, true, true, false, true, 10, 50, 0};
    int m_lastEvent = 0;
    int m_sceneId = 0;
    int m_paper = 1, m_orientation = 1;
    view::RulerPicture m_hpic, m_vpic;
    std::function<std::wstring()> m_printSettings;
};

} // namespace ui
