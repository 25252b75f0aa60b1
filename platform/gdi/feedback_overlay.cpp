/*
 * Keeps a list of the inverting drawings that are currently visible and paints them over a
 * window's picture. Toggle and Clear change the list and raise a generation number that a window
 * can compare to know when to repaint. Bounds gives the area the items touch, and Paint inverts
 * what lies below by blending white in difference mode, in device pixels whatever mapping the
 * context has.
 */
#include "platform/gdi/feedback_overlay.h"

#include "platform/gdi/gdi_internal.h"

#include <algorithm>

// Every field must match, points in the same order. Images compare by pointer, so erasing a drag
// image takes the same BitmapData object, not just equal pixels.
bool FeedbackOverlay::Item::operator==(const Item& o) const
{
    return kind == o.kind && points == o.points && width == o.width && penStyle == o.penStyle &&
           image == o.image && imageOrigin == o.imageOrigin;
}

void FeedbackOverlay::Toggle(Item item)
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it != m_items.end())
        m_items.erase(it);
    else
        m_items.push_back(std::move(item));
    // Raised on adding and on removing alike, since both change what is seen.
    ++m_generation;
}

void FeedbackOverlay::Clear()
{
    // Clearing an empty list leaves the number alone and so causes no needless repaint.
    if (!m_items.empty())
        ++m_generation;
    m_items.clear();
}

RECT FeedbackOverlay::Bounds() const
{
    RECT r{};
    bool any = false;
    for (const Item& i : m_items)
        for (const POINT& p : i.points) {
            // Half the pen plus a spare pixel, with right and bottom exclusive: a width of 3 at
            // (10, 10) gives 8 to 13 both ways.
            const int g = i.width / 2 + 1;
            RECT q{p.x - g, p.y - g, p.x + g + 1, p.y + g + 1};
            // The first box is taken as it is; a union with the zero rectangle would drag in the
            // origin.
            if (!any)
                r = q;
            else
                r = {std::min(r.left, q.left), std::min(r.top, q.top), std::max(r.right, q.right),
                     std::max(r.bottom, q.bottom)};
            any = true;
        }
    return r;
}

void FeedbackOverlay::Paint(CDC& dc) const
{
    cairo_t* cr = dc.GetCairo();
    if (!cr)
        return;
    // Inverted drawing over the picture: each item shows in the opposite colour of
    // what lies under it, as the inverting pen showed it.
    cairo_save(cr);
    // Device pixels of the window painted: the context's own transformation (a window
    // drawn into its parent's surface is offset there), without the drawing's mapping.
    if (const gdi::Device* device = dc.GetSafeHdc()) {
        cairo_set_matrix(cr, &device->baseMatrix);
        cairo_scale(cr, device->baseScale, device->baseScale);
    } else {
        cairo_identity_matrix(cr);
    }
    // Difference with white gives 1 minus the value below, so 0.2 becomes 0.8. Without
    // antialiasing no edge pixel is only partly inverted.
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (const Item& i : m_items) {
        cairo_new_path(cr);
        // Odd widths are centred on the pixel: a 1-pixel line at 10 runs at 10.5 and covers 10 to
        // 11.
        const double o = i.width % 2 ? 0.5 : 0.0;
        cairo_set_line_width(cr, std::max(1, i.width));
        static const double dot[] = {3, 3};
        // Thin non-solid pens share one pattern, 3 on and 3 off; wider ones are drawn solid.
        if ((i.penStyle & PS_STYLE_MASK) != PS_SOLID && i.width <= 1)
            cairo_set_dash(cr, dot, 2, 0);
        else
            cairo_set_dash(cr, nullptr, 0, 0);
        switch (i.kind) {
        case Kind::kPolyline:
        case Kind::kPolygonOutline:
        case Kind::kFilledPolygon:
            for (size_t k = 0; k < i.points.size(); ++k) {
                if (k == 0)
                    cairo_move_to(cr, i.points[k].x + o, i.points[k].y + o);
                else
                    cairo_line_to(cr, i.points[k].x + o, i.points[k].y + o);
            }
            if (i.kind == Kind::kPolyline) {
                cairo_stroke(cr);
            } else {
                cairo_close_path(cr);
                if (i.kind == Kind::kFilledPolygon)
                    cairo_fill(cr);
                else
                    cairo_stroke(cr);
            }
            break;
        case Kind::kEllipseOutline: {
            if (i.points.size() < 2)
                break;
            // Half a pixel is taken off so that a 1-pixel stroke stays inside the box: corners 0
            // and 20 give a radius of 9.5 around 10. Boxes too small for a positive radius draw
            // nothing.
            double rx = (i.points[1].x - i.points[0].x) / 2.0 - 0.5, ry = (i.points[1].y - i.points[0].y) / 2.0 - 0.5;
            if (rx <= 0 || ry <= 0)
                break;
            cairo_save(cr);
            cairo_translate(cr, (i.points[0].x + i.points[1].x) / 2.0, (i.points[0].y + i.points[1].y) / 2.0);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, 0, 6.283185307179586);
            // The scale is undone before stroking, or the pen would be stretched by the radii; the
            // path survives the restore.
            cairo_restore(cr);
            cairo_stroke(cr);
            break;
        }
        case Kind::kFilledRect:
            if (i.points.size() >= 2) {
                cairo_rectangle(cr, i.points[0].x, i.points[0].y, i.points[1].x - i.points[0].x,
                                i.points[1].y - i.points[0].y);
                cairo_fill(cr);
            }
            break;
        case Kind::kImage:
            if (i.points.size() >= 2 && i.image && i.image->surface) {
                // Shifts the surface so that pixel imageOrigin falls on the first corner: corner
                // (50, 40) with origin (5, 5) puts the surface at (45, 35).
                cairo_set_source_surface(cr, i.image->surface, i.points[0].x - i.imageOrigin.x,
                                         i.points[0].y - i.imageOrigin.y);
                cairo_rectangle(cr, i.points[0].x, i.points[0].y, i.points[1].x - i.points[0].x,
                                i.points[1].y - i.points[0].y);
                cairo_fill(cr);
                // The image replaced the white source, which the next items need again.
                cairo_set_source_rgb(cr, 1, 1, 1);
            }
            break;
        }
    }
    cairo_restore(cr);
}
