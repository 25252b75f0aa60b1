#include "ui/views/drag_image.h"

#include <algorithm>

#include "shapes/shape.h"

namespace ui {

kDragImage::kDragImage() = default;
kDragImage::~kDragImage() = default;

void kDragImage::Discard()
{
    m_image.reset();
    m_width = m_height = 0;
}

bool kDragImage::Render(kShape& shape, SDC& window)
{
    Discard();
    const WorldRect ext = shape.GetExtent(window, true);
    int l = window.WorldToDeviceX(ext.left), r = window.WorldToDeviceX(ext.right);
    int t = window.WorldToDeviceY(ext.top), b = window.WorldToDeviceY(ext.bottom);
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    const int w = r - l + 4, h = b - t + 4;
    // A picture larger than a big screen is a fault of the shape's extent, not a drag.
    if (ext.right < ext.left || ext.top < ext.bottom || (w <= 4 && h <= 4) || w > 8192 || h > 8192)
        return false;
    auto image = std::make_unique<CDC>();
    if (!image->CreateImageDC(w, h))
        return false;
    image->PatBlt(0, 0, w, h, WHITENESS);
    {
        SDC dc(image.get(), &window.GetScale(), 1);
        dc.SetZoom(window.GetZoom());
        const SPoint centre(int32_t((int64_t(ext.left) + ext.right) / 2), int32_t((int64_t(ext.top) + ext.bottom) / 2));
        dc.SetWorldWindow(RECT{0, 0, w, h}, centre);
        dc.SetTextZoom(window.GetTextZoomX(), window.GetTextZoomY());
        shape.Draw(dc);
    }
    image->PatBlt(0, 0, w, h, DSTINVERT);
    // The covered world rectangle: the pixels' rectangle mapped back through the window.
    const int cx = (l + r) / 2, cy = (t + b) / 2;
    const int left = cx - w / 2, top = cy - h / 2;
    m_rect = WorldRect{window.DeviceToWorldX(left), window.DeviceToWorldY(top), window.DeviceToWorldX(left + w),
                       window.DeviceToWorldY(top + h)};
    m_image = std::move(image);
    m_width = w;
    m_height = h;
    ++m_renders;
    return true;
}

void kDragImage::MoveBy(int32_t dx, int32_t dy)
{
    m_rect.left += dx;
    m_rect.right += dx;
    m_rect.top += dy;
    m_rect.bottom += dy;
}

void kDragImage::Blit(SDC& window) const
{
    if (!m_image)
        return;
    const int x = window.WorldToDeviceX(m_rect.left), y = window.WorldToDeviceY(m_rect.top);
    // The copy is in pixels: the window's world mapping is set aside for it.
    const int saved = window.SaveDC();
    window.SetMapMode(MM_TEXT);
    window.SetWindowOrg(0, 0);
    window.SetViewportOrg(0, 0);
    window.BitBlt(x, y, m_width, m_height, m_image.get(), 0, 0, SRCINVERT);
    window.RestoreDC(saved);
}

} // namespace ui
