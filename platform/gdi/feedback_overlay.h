#pragma once
// Rubber bands and drag images drawn over a window's picture. The drawing code draws
// them with inverting raster operations, relying on "drawing the same thing twice
// erases it". Cairo cannot invert a window's pixels in place, so a window context with
// an overlay attached records those drawings here instead: drawing an item that is
// already present removes it, drawing it once more puts it back. The window paints its
// picture, then the overlay on top (Paint), and repaints when Generation changes.
#include "platform/gdi/gdi_defs.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDC;
namespace gdi { struct BitmapData; }

class FeedbackOverlay {
public:
    enum class Kind { kPolyline, kPolygonOutline, kFilledPolygon, kEllipseOutline, kFilledRect, kImage };
    struct Item {
        Kind kind = Kind::kPolyline;
        std::vector<POINT> points;  // device pixels; kEllipseOutline, kFilledRect, kImage: 2 corners
        int width = 1;              // pen width in pixels
        UINT penStyle = 0;          // PS_ style of the pen (dash pattern of the band)
        std::shared_ptr<gdi::BitmapData> image;  // kImage: inverted onto the window
        POINT imageOrigin;                       // kImage: source pixel at the first corner
        bool operator==(const Item& o) const;
    };

    // Adds the item, or removes it when an equal item is present.
    void Toggle(Item item);
    void Clear();
    bool Empty() const { return m_items.empty(); }
    const std::vector<Item>& Items() const { return m_items; }
    // Device rectangle that covers every item (empty when there is none).
    RECT Bounds() const;
    uint64_t Generation() const { return m_generation; }
    // Draws the items inverted over what the context shows (the context's mapping is
    // ignored: items are in device pixels).
    void Paint(CDC& dc) const;

private:
    std::vector<Item> m_items;
    uint64_t m_generation = 0;
};
