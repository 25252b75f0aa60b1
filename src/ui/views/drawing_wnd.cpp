/*
 * Paints one drawing scaled into a control. Each paint starts from the public members: it fills
 * the background, finds the extent the drawing covers, picks one of four mappings from world to
 * device, clips to the client area and draws. Neither extent nor mapping is kept between paints,
 * so a changed member takes effect at the next repaint.
 */
#include "ui/views/drawing_wnd.h"

#include <algorithm>

#include "drawing/drawing.h"
#include "shapes/drawing_context.h"

namespace ui {

kDrawingWnd::kDrawingWnd(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : CCanvasWnd(parent, id, pos, size, style)
{
    CCanvasWnd::SetLayoutDirection(wxLayout_LeftToRight);
}

void kDrawingWnd::FillBackground(CDC& dc)
{
    dc.FillSolidRect(ClientRect(), m_background);
}

void kDrawingWnd::OnPaintScene(CDC& dc, const RECT& rect)
{
    (void)rect;
    // Counted before the early returns, so a paint without a drawing counts too.
    ++m_paints;
    if (m_erase)
        FillBackground(dc);
    if (!m_drawing)
        return;
    const RECT client = ClientRect();
    if (client.right <= 0 || client.bottom <= 0)
        return;
    // The rendered extent: the drawing drawn once off-screen at the window's size.
    WorldRect extent{};
    if (m_renderedExtent) {
        // Widened to 64 bits so the product cannot overflow; 320 px give 320 * 2540 / 100 = 8128.
        const auto himetric = [](int px) { return int32_t(int64_t(px) * 2540 / 100); };
        m_drawing->RenderToBitmap(32, 100, himetric(client.right), himetric(client.bottom), himetric(m_margin), 0,
                                  &extent, 0, nullptr);
    }
    // A zero width or height, as when the render was skipped, falls back to the drawing's bounds.
    if (extent.left == extent.right || extent.top == extent.bottom)
        extent = m_drawing->GetBounds();
    // The context has no option bits of its own: m_options is kept for the owners.
    SDC sdc(&dc, &m_drawing->GetScale());
    sdc.SetTextZoom(m_textZoom, m_textZoom);
    const bool none = extent.left == 0 && extent.top == 0 && extent.right == 0 && extent.bottom == 0;
    RECT device = client;
    if (none)
        sdc.SetWorldWindow(client, SPoint(0, 0));
    else if (m_fixedCentre)
        sdc.SetWorldWindow(client, m_centre);
    else if (m_topFit)
        sdc.ZoomToRect(1, device, extent);
    else
        sdc.FitWorldToDevice(client, extent, int16_t(m_margin));
    // The clip is given in the context's logical (world) units.
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    // Needs the mapping chosen above; min and max then keep the clip ordered if an axis is
    // flipped.
    sdc.DPtoLP(corners, 2);
    sdc.IntersectClipRect(std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                          std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y));
    m_drawing->Draw(sdc);
}

} // namespace ui
