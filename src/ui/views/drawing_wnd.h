#pragma once
// kDrawingWnd: a whole drawing shown scaled into a dialog's static control, without
// interaction. The owning dialog sets the public members and repaints.
#include <cstdint>

#include "platform/win32/win_types.h"
#include "shapes/spoint.h"
#include "ui/base/canvas_wnd.h"

class kDrawing;

namespace ui {

class kDrawingWnd : public CCanvasWnd {
public:
    kDrawingWnd(wxWindow* parent, int id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0);
    // The drawing is not owned.
    ~kDrawingWnd() override = default;

    kDrawing* m_drawing = nullptr;
    double m_textZoom = 1.0;
    int m_fixedCentre = 0;
    int m_erase = 1;
    int m_topFit = 0;
    int m_options = 0;
    SPoint m_centre;
    COLORREF m_background = 0xFFFFFF;
    int m_margin = 10;
    int m_renderedExtent = 1;

    // The drawing is painted left to right in right-to-left windows too.
    void SetLayoutDirection(wxLayoutDirection) override { CCanvasWnd::SetLayoutDirection(wxLayout_LeftToRight); }

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
    // The client rectangle in the background colour.
    void FillBackground(CDC& dc);
    // Paints counted since construction (tests).
    int Paints() const { return m_paints; }

protected:
    void OnPaintScene(CDC& dc, const RECT& rect) override;

private:
    int m_paints = 0;
};

} // namespace ui
