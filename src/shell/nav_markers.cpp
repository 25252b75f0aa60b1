/*
 * Draws two small cairo pictures on a white ground and packs them as 24-bit DIBs; both are made on
 * the first call, whichever state it asks for.
 */
#include "shell/nav_markers.h"

#include <cairo.h>

#include <cmath>

#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/gdi_objects.h"

namespace {

std::vector<uint8_t> DrawMarker(int state)
{
    constexpr int kSize = 14;
    CBitmap picture;
    if (!picture.CreateImage(kSize, kSize, 0xFFFFFF) || !picture.Surface())
        return {};
    cairo_t* cr = cairo_create(picture.Surface());
    // The radius is 14 / 2 - 1.5 = 5.5, so the 1.5 wide ring reaches 6.25 and stays inside the
    // picture.
    cairo_arc(cr, kSize / 2.0, kSize / 2.0, kSize / 2.0 - 1.5, 0, 2 * M_PI);
    if (state == 1) {
        cairo_set_source_rgb(cr, 0x20 / 255.0, 0x60 / 255.0, 0xC0 / 255.0);
        cairo_fill(cr);
    } else {
        cairo_set_source_rgb(cr, 0xA0 / 255.0, 0xA0 / 255.0, 0xA0 / 255.0);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    // Pending drawing must reach the pixels before PackDib reads them.
    cairo_surface_flush(picture.Surface());
    return PackDib(picture, 24);
}

} // namespace

std::vector<uint8_t> EvidenceMarkerDib(int state)
{
    static const std::vector<uint8_t> linked = DrawMarker(1), other = DrawMarker(0);
    return state == 1 ? linked : other;
}
