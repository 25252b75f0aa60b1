/*
 * Carries out Win32-style drawing calls with cairo and Pango. A call maps logical points to device
 * pixels, has Prepare reset matrix, clip, path and operator, lets ApplyPen or ApplyBrush set the
 * source, and then fills or strokes; that order matters because Prepare may discard earlier
 * settings. While a path is being recorded, the line and shape calls add to it instead, and
 * inverting drawing on a device with an overlay becomes an overlay item. Setters write to the
 * output and the attribute device, while most getters read the attribute device. Fonts, text
 * widths and solid colours are cached per device.
 */
#include "platform/gdi/device_context.h"

#include <numbers>
#include <climits>

#include "platform/gdi/feedback_overlay.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/path_record.h"
#include "platform/gdi/text_run.h"
#include "platform/win32/unicode.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <climits>
#include <functional>
#include <cstring>

using namespace gdi;

// The factor from the size a font is laid out at to its real size. It is 1 within the layout
// limits; an em of twice kMaxLayoutEm is laid out at kMaxLayoutEm and drawn at 2.
double gdi::LayoutScale(double em)
{
    return em / std::clamp(em, kMinLayoutEm, kMaxLayoutEm);
}

// Gives the layout the font at the clamped size, so whoever measures or draws with it must
// multiply by LayoutScale(em). The font's base description is shared and is therefore copied
// before the size is set. Underline and strikeout have no place in a font description and travel
// as attributes.
void gdi::SetLayoutFont(PangoLayout* layout, const FontData& f, double em)
{
    PangoFontDescription* desc = pango_font_description_copy(f.base);
    pango_font_description_set_absolute_size(desc, std::clamp(em, kMinLayoutEm, kMaxLayoutEm) * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    PangoAttrList* attrs = pango_attr_list_new();
    if (f.lf.lfUnderline)
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (f.lf.lfStrikeOut)
        pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
}

namespace {

// One set of options for all devices, built on first use and kept for the life of the process.
// With hinting off, glyph shapes and advances do not depend on the pixel grid, so a line laid out
// at one size can be scaled to another and still match its measured width.
cairo_font_options_t* TextOptions()
{
    static cairo_font_options_t* opts = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    return opts;
}

// Byte offset in UTF-8 of every character of a wide text (and one past the end),
// written into out (its storage is reused).
void Utf8WithOffsetsInto(std::string& out, std::wstring_view text, std::vector<int>* offsets)
{
    // Written through a pointer into room for the longest encoding, then cut to size.
    out.resize(text.size() * 4);
    char* const begin = out.data();
    char* o = begin;
    // One entry per character plus the end: "aé€" gives 0, 1, 3, 6, as the three characters take
    // one, two and three bytes.
    if (offsets) {
        offsets->clear();
        offsets->reserve(text.size() + 1);
    }
    for (wchar_t c : text) {
        if (offsets)
            offsets->push_back(int(o - begin));
        uint32_t u = uint32_t(c);
        // A zero would end the text early for code that reads it as a C string, as the strlen in
        // SetLayoutText does. Surrogates and values past U+10FFFF have no valid UTF-8 form. They
        // become U+FFFD, so each character still has its own offset.
        if (u == 0 || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF)
            u = 0xFFFD;
        // The lead byte carries the length and the top bits, and each following byte six more
        // bits. U+20AC, for example, becomes E2 82 AC.
        if (u < 0x80)
            *o++ = char(u);
        else if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        } else {
            *o++ = char(0xF0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3F));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    if (offsets)
        offsets->push_back(int(o - begin));
    // Shrinking keeps the string's capacity, so a caller that reuses its string stops allocating
    // once it has grown.
    out.resize(size_t(o - begin));
}

std::string Utf8WithOffsets(std::wstring_view text, std::vector<int>* offsets)
{
    std::string out;
    Utf8WithOffsetsInto(out, text, offsets);
    return out;
}

// Text output and measurement do not expand tabs: a tab takes a space's room. (The
// layout library's own tab stops also search without bound once a line's width
// overflows its units.)
void TabsAsSpaces(std::string& utf8)
{
    // Tab and space are one byte each, so offsets computed before this stay right.
    std::replace(utf8.begin(), utf8.end(), '\t', ' ');
}

// A box in device pixels. The right and bottom edges lie outside it.
struct DevRect {
    int l, t, r, b;
};

// Orders two mapped corners. A mapping with a negative extent swaps them: (10, 50) and (30, 20)
// become left 10, top 20, right 30, bottom 50. Callers rely on l <= r and t <= b.
DevRect Normalise(POINT a, POINT b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

} // namespace

std::string gdi::ToUtf8(std::wstring_view text)
{
    return Utf8WithOffsets(text, nullptr);
}

// ---------------------------------------------------------------- Device

Device::Device(Kind k, cairo_surface_t* s, cairo_t* c, const GdiDeviceInfo& i, double scale)
    : kind(k), surface(s), cr(c), info(i), baseScale(scale)
{
    // An attached context keeps the transformation its owner gave it (a print job's page
    // in its own units); new contexts start from the identity.
    cairo_get_matrix(cr, &baseMatrix);
    // Saves the state as it was before our clip. Prepare returns to it to replace a clip, so
    // whenever cr is exchanged the old context needs a restore and the new one a save.
    cairo_save(cr);
    // The stock objects fill the state from the start, so drawing works before anything has been
    // selected.
    st.penObj = GetStockPen(BLACK_PEN);
    st.pen = st.penObj->Data();
    st.brushObj = GetStockBrush(WHITE_BRUSH);
    st.brush = st.brushObj->Data();
    st.fontObj = GetStockFont(SYSTEM_FONT);
    st.font = st.fontObj->Data();
    pctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_font_options(pctx, TextOptions());
    // Fractional glyph positions keep the width of a line proportional to its size, which the
    // later scaling by LayoutScale depends on.
    pango_context_set_round_glyph_positions(pctx, FALSE);
    layout = pango_layout_new(pctx);
    // Line breaks in the text do not start a new line: one call draws one line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    // The base direction is not guessed from the text.
    pango_layout_set_auto_dir(layout, FALSE);
}

Device::~Device()
{
    for (SolidSource& s : solids)
        if (s.pattern)
            cairo_pattern_destroy(s.pattern);
    if (layout)
        g_object_unref(layout);
    if (pctx)
        g_object_unref(pctx);
    // Both are null after FinishPdf, which has released them itself. Image devices have no surface
    // here, since their pixels belong to the image member.
    if (cr) {
        cairo_restore(cr);
        cairo_destroy(cr);
    }
    if (surface) {
        // Finishing writes out what a file surface still holds, even if someone else keeps a
        // reference to it.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
}

namespace {
// One axis of the mapping: o + d * to / from, rounded, d being the offset from the
// origin mapped from. Extents of the same size give o + d or o - d, which the scaled
// form also rounds to (saturated as RoundMap does).
LONG MapOneAxis(LONG d, LONG from, LONG to, LONG o)
{
    // Widened to 64 bits, so neither negating the smallest LONG nor the sum can overflow. With
    // from 100, to -100, origin 20 and offset 5 this gives 15, the same as 5 * -100 / 100 + 20.
    if (from != 0 && (from == to || int64_t(from) == -int64_t(to))) {
        const int64_t n = from == to ? int64_t(o) + d : int64_t(o) - d;
        return LONG(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
    }
    return RoundMap(double(d) * to / from + o);
}
} // namespace

// Maps by origin and extent on each axis; in MM_TEXT the extents are both 1, so only the origins
// count. With window extent 100 and viewport extents 96 and -96, the point (200, 100) goes to
// (192, -96): y grows upwards in logical units.
POINT Device::ToDevice(POINT p) const
{
    const MappingState& m = st.map;
    if (m.mode == MM_TEXT)
        return {p.x - m.wOrg.x + m.vOrg.x, p.y - m.wOrg.y + m.vOrg.y};
    return {MapOneAxis(p.x - m.wOrg.x, m.wExt.cx, m.vExt.cx, m.vOrg.x),
            MapOneAxis(p.y - m.wOrg.y, m.wExt.cy, m.vExt.cy, m.vOrg.y)};
}

// The inverse of ToDevice, with window and viewport exchanged. Rounding makes it inexact where a
// pixel holds several units: at 2540 units to 96 pixels, 10 units are pixel 0, and pixel 0 comes
// back as 0.
POINT Device::ToLogical(POINT p) const
{
    const MappingState& m = st.map;
    if (m.mode == MM_TEXT)
        return {p.x - m.vOrg.x + m.wOrg.x, p.y - m.vOrg.y + m.wOrg.y};
    return {MapOneAxis(p.x - m.vOrg.x, m.vExt.cx, m.wExt.cx, m.wOrg.x),
            MapOneAxis(p.y - m.vOrg.y, m.vExt.cy, m.wExt.cy, m.wOrg.y)};
}

// In MM_ISOTROPIC a logical unit has the same physical size on both axes: the axis
// whose unit came out larger gets its viewport extent shrunk, keeping its sign and
// never reaching 0.
void Device::FixIsotropic()
{
    MappingState& m = st.map;
    // A zero extent has no unit size, and the divisions below need non-zero values.
    if (m.wExt.cx == 0 || m.wExt.cy == 0 || m.vExt.cx == 0 || m.vExt.cy == 0)
        return;
    const double unitX = std::fabs(double(m.vExt.cx) / m.wExt.cx) / info.dpiX;
    const double unitY = std::fabs(double(m.vExt.cy) / m.wExt.cy) / info.dpiY;
    // Only the viewport extent changes. With a window of 100 by 100, a viewport of 200 by 100 and
    // equal resolutions, x units are twice as large, so the viewport width becomes 200 * 1 / 2 =
    // 100.
    if (unitX > unitY) {
        LONG v = RoundMap(m.vExt.cx * unitY / unitX);
        m.vExt.cx = v ? v : (m.vExt.cx >= 0 ? 1 : -1);
    } else if (unitY > unitX) {
        LONG v = RoundMap(m.vExt.cy * unitX / unitY);
        m.vExt.cy = v ? v : (m.vExt.cy >= 0 ? 1 : -1);
    }
}

// The image being drawn on, or null for PDF, SVG and other foreign contexts. Callers take null to
// mean that there are no pixels to read or combine.
cairo_surface_t* Device::Target() const
{
    return IsImageTarget() ? image.Surface() : nullptr;
}

// The base transformation, scaled to device pixels. A scale of 1 is not applied: it
// leaves the matrix as it is but would mark it as not the identity, so that the 2D
// library maps every point through it and drops its chosen font each time.
void Device::SetBaseMatrix()
{
    cairo_set_matrix(cr, &baseMatrix);
    if (baseScale != 1.0)
        cairo_scale(cr, baseScale, baseScale);
}

// Brings the context to a known state before a drawing. Call it before ApplyPen, ApplyBrush or
// setting a source: when the clip has changed it goes back to the saved state, and source, line
// width and dashes set earlier are lost.
void Device::Prepare()
{
    if (clipDirty) {
        // cairo can only narrow a clip, so a changed one is put on afresh from the saved state.
        // That also keeps whatever clip the owner of an attached context had set.
        cairo_restore(cr);
        cairo_save(cr);
        SetBaseMatrix();
        if (st.clip) {
            cairo_new_path(cr);
            // The region is in device pixels, and the base matrix set just before turns them into
            // the surface's units.
            for (int i = 0, n = cairo_region_num_rectangles(st.clip); i < n; ++i) {
                cairo_rectangle_int_t r;
                cairo_region_get_rectangle(st.clip, i, &r);
                cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            }
            // An empty region has to hide everything, so the clip path gets a rectangle without
            // area.
            if (cairo_region_num_rectangles(st.clip) == 0)
                cairo_rectangle(cr, 0, 0, 0, 0);
            cairo_clip(cr);
        }
        clipDirty = false;
    }
    // Set even when the clip is unchanged, because a drawing may have left its own translation and
    // scale behind, as PaintScaled does. The operator is reset for the same reason: ApplyRop
    // changes it only for some modes.
    SetBaseMatrix();
    cairo_new_path(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void Device::SetSourceColor(COLORREF c)
{
    // Only image targets use the kept patterns; other surfaces are given the colour directly.
    if (!IsImageTarget()) {
        cairo_set_source_rgb(cr, RGBr(c), RGBg(c), RGBb(c));
        return;
    }
    // The same solid colour as cairo_set_source_rgb makes, from a kept pattern.
    const COLORREF rgb = c & 0xFFFFFF;
    for (const SolidSource& s : solids)
        if (s.pattern && s.colour == rgb) {
            cairo_set_source(cr, s.pattern);
            return;
        }
    // The slots are reused in turn. Destroying the evicted pattern is harmless to the context,
    // which holds its own reference to a source in use.
    SolidSource& s = solids[nextSolid++ % solids.size()];
    if (s.pattern)
        cairo_pattern_destroy(s.pattern);
    s.pattern = cairo_pattern_create_rgb(RGBr(c), RGBg(c), RGBb(c));
    s.colour = rgb;
    cairo_set_source(cr, s.pattern);
}

bool Device::PenVisible() const
{
    return st.pen && (st.pen->style & PS_STYLE_MASK) != PS_NULL && st.rop2 != R2_NOP;
}

// Pens of width 0 or 1 are one pixel at any scale. Wider ones follow the horizontal scale, rounded
// to whole pixels and at least 1: width 3 at scale 0.5 gives 1.5, hence 2.
double Device::PenWidthPx() const
{
    if (!st.pen || st.pen->width <= 1)
        return 1.0;
    double w = st.pen->width * std::fabs(ScaleX());
    return w < 1.0 ? 1.0 : std::round(w);
}

// Sets source and operator for the drawing mode. It relies on Prepare having chosen the plain OVER
// operator, which the copying cases leave alone. Modes without a case of their own are drawn as a
// copy of the colour.
void Device::ApplyRop(COLORREF penColor)
{
    switch (st.rop2) {
    case R2_NOT:
    case R2_XORPEN:
        // Inversion: exact and self-cancelling on image targets.
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        // The difference with white is the inverted channel: 200 becomes 55, and a second pass
        // brings back 200. The pen's colour plays no part.
        cairo_set_source_rgb(cr, 1, 1, 1);
        break;
    case R2_MASKPEN:
        // Destination AND source: exact where channels are 0 or 255 (a pattern's
        // white clear bits leave what lies below), a product otherwise.
        cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
        SetSourceColor(penColor);
        break;
    case R2_BLACK: SetSourceColor(0); break;
    case R2_WHITE: SetSourceColor(0xFFFFFF); break;
    default: SetSourceColor(penColor); break;
    }
}

// Sets width, dashes, caps, joins and colour for the next stroke. It belongs after Prepare, which
// may undo line settings.
void Device::ApplyPen(bool)
{
    const double w = PenWidthPx();
    cairo_set_line_width(cr, w);
    const UINT style = st.pen ? st.pen->style : PS_SOLID;
    // Without antialiasing a pixel is either fully covered or untouched. Inversion needs that to
    // cancel itself, and the pixel boxes written by AxisBoxWriter need it to look the same as a
    // stroke.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (w <= 1.0) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        // Lengths of dash and gap in turn, in device pixels. They serve one-pixel pens only, so
        // they do not grow with the width.
        static const double dash[] = {18, 6};
        static const double dot[] = {3, 3};
        static const double dashdot[] = {9, 6, 3, 6};
        static const double dashdotdot[] = {9, 3, 3, 3, 3, 3};
        switch (style & PS_STYLE_MASK) {
        case PS_DASH: cairo_set_dash(cr, dash, 2, 0); break;
        case PS_DOT: cairo_set_dash(cr, dot, 2, 0); break;
        case PS_DASHDOT: cairo_set_dash(cr, dashdot, 4, 0); break;
        case PS_DASHDOTDOT: cairo_set_dash(cr, dashdotdot, 6, 0); break;
        default: cairo_set_dash(cr, nullptr, 0, 0); break;
        }
    } else {
        // A wide pen of a dashed style is drawn solid, as wide Win32 pens are.
        cairo_set_dash(cr, nullptr, 0, 0);
        switch (style & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE: cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE); break;
        case PS_ENDCAP_FLAT: cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT); break;
        default: cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); break;
        }
        switch (style & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
        case PS_JOIN_MITER: cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER); break;
        default: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
        }
    }
    ApplyRop(st.pen ? st.pen->color : 0);
}

bool Device::BrushVisible() const
{
    return st.brush && st.brush->style != BS_NULL && st.rop2 != R2_NOP;
}

// Sets the source for the next fill. It dereferences the brush, so BrushVisible must have been
// true. Solid brushes go through ApplyRop; patterns and hatches become a small tile that repeats.
void Device::ApplyBrush()
{
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const BrushData& b = *st.brush;
    // Inversion ignores colour and pattern alike, so this comes before any tile is built.
    if (st.rop2 == R2_NOT || st.rop2 == R2_XORPEN) {
        ApplyRop(b.color);
        return;
    }
    if (b.style == BS_SOLID) {
        ApplyRop(b.color);
        return;
    }
    cairo_surface_t* tile = nullptr;
    if (b.style == BS_PATTERN && b.colorPattern && b.colorPattern->surface) {
        // Takes a reference, so that the one destroy at the end fits both the shared pattern
        // surface and a tile made here.
        tile = cairo_surface_reference(b.colorPattern->surface);
    } else {
        tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
        cairo_surface_flush(tile);
        uint8_t* d = cairo_image_surface_get_data(tile);
        const int stride = cairo_image_surface_get_stride(tile);
        auto argb = [](COLORREF c) {
            return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
        };
        // The gaps of a hatch show the background colour in opaque mode. Otherwise they stay fully
        // transparent and what lies below remains.
        const uint32_t bg = st.bkMode == OPAQUE ? argb(st.bkColor) : 0u;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                uint32_t v;
                if (b.style == BS_PATTERN) {
                    // The top bit of a row is its leftmost pixel. A set bit takes the background
                    // colour and a clear one the text colour: row 0xF0 gives four background
                    // pixels, then four text pixels.
                    bool set = (b.rows[y] & (0x80 >> x)) != 0;
                    v = set ? argb(st.bkColor) : argb(st.textColor);
                } else {
                    bool on = false;
                    // A straight hatch line runs through row or column 4 of the tile and so
                    // returns every 8 pixels. x == y falls from left to right, as y grows
                    // downwards. The last case draws both diagonals.
                    switch (b.hatch) {
                    case HS_HORIZONTAL: on = y == 4; break;
                    case HS_VERTICAL: on = x == 4; break;
                    case HS_FDIAGONAL: on = x == y; break;
                    case HS_BDIAGONAL: on = x == 7 - y; break;
                    case HS_CROSS: on = x == 4 || y == 4; break;
                    default: on = x == y || x == 7 - y; break;
                    }
                    v = on ? argb(b.color) : bg;
                }
                *reinterpret_cast<uint32_t*>(d + y * stride + x * 4) = v;
            }
        // The pixels were written behind cairo's back, so it has to be told before it uses the
        // tile.
        cairo_surface_mark_dirty(tile);
    }
    cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
    // The tile repeats from the device origin, not from the shape, so hatches of neighbouring
    // shapes join without a seam.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    // Tiles bypass ApplyRop, so the one other mode it treats specially is set here.
    if (st.rop2 == R2_MASKPEN)
        cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
    cairo_set_source(cr, p);
    // The context now refers to the pattern and the pattern to the tile; only our own references
    // are dropped.
    cairo_pattern_destroy(p);
    cairo_surface_destroy(tile);
}

// Em size in device pixels from the logical height. A negative height is the em itself: -16 at
// scale 2 gives 32. A positive one is the height of the cell and is divided by the font's
// cell-to-em ratio: 23 at ratio 1.15 gives 20. Zero means a default of 13 pixels.
double Device::FontEmPx(const FontData& f)
{
    const double dev = std::fabs(f.lf.lfHeight * ScaleY());
    if (f.lf.lfHeight < 0)
        return dev;
    if (f.lf.lfHeight == 0)
        return 13.0;
    if (f.cellPerEm <= 0) {
        // Measured once per font, at a size of 1000 so that rounding hardly counts, and kept in
        // the font data. That is why the const is cast away. A font that reports no height gets
        // 1.15.
        PangoFontDescription* d = pango_font_description_copy(f.base);
        pango_font_description_set_absolute_size(d, 1000.0 * PANGO_SCALE);
        PangoFontMetrics* m = pango_context_get_metrics(pctx, d, nullptr);
        double cell = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / double(PANGO_SCALE);
        pango_font_metrics_unref(m);
        pango_font_description_free(d);
        const_cast<FontData&>(f).cellPerEm = cell > 0 ? cell / 1000.0 : 1.15;
    }
    return dev / f.cellPerEm;
}

// Makes metrics, realisedFont and realisedEm describe the selected font at the present scale. Text
// functions call it first, since a changed mapping changes the em size as well. Repeated calls
// return at the first comparison.
bool Device::RealiseFont()
{
    if (!st.font) {
        CFont* sys = GetStockFont(SYSTEM_FONT);
        st.font = sys->Data();
        st.fontObj = sys;
    }
    FontData& f = *st.font;
    const double em = FontEmPx(f);
    // The address alone is not enough to recognise a font: the serial tells changed or different
    // data apart, and the size follows the mapping.
    if (realisedFont == &f && realisedSerial == f.serial && realisedEm == em)
        return true;
    // A second cache lies in the font data itself, so other devices using the same font at the
    // same size skip the measuring.
    if (f.measured.em != em) {
        const double layoutEm = std::clamp(em, kMinLayoutEm, kMaxLayoutEm);
        PangoFontDescription* d = pango_font_description_copy(f.base);
        pango_font_description_set_absolute_size(d, layoutEm * PANGO_SCALE);
        PangoFontMetrics* m = pango_context_get_metrics(pctx, d, nullptr);
        // Metrics are taken at the clamped size and scaled back by k, as drawing does with the
        // glyphs. For an em of twice kMaxLayoutEm, k is 2.
        const double k = em / layoutEm;
        FontMetricsPx fm;
        fm.ascent = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE) * k;
        fm.descent = pango_font_metrics_get_descent(m) / double(PANGO_SCALE) * k;
        const double height = pango_font_metrics_get_height(m) / double(PANGO_SCALE) * k;
        // What the font's line height leaves beyond ascent and descent, or 0 when it leaves
        // nothing.
        fm.lineGap = std::max(0.0, height - fm.ascent - fm.descent);
        fm.avgWidth = pango_font_metrics_get_approximate_char_width(m) / double(PANGO_SCALE) * k;
        // No real maximum is asked for; the em serves as the estimate (layoutEm * k is em again)
        // unless the average width is larger.
        fm.maxWidth = std::max(fm.avgWidth, layoutEm * k);
        fm.em = em;
        pango_font_metrics_unref(m);
        pango_font_description_free(d);
        f.measured = fm;
    }
    metrics = f.measured;
    realisedFont = &f;
    realisedSerial = f.serial;
    realisedEm = em;
    return true;
}

// Brings the shared layout up to the realised font. It is kept apart from RealiseFont because
// functions that need only metrics should not disturb the layout.
void Device::ApplyLayoutFont()
{
    RealiseFont();
    const FontData& f = *realisedFont;
    if (layoutFont == f.serial && layoutEm == realisedEm)
        return;
    // Only a font the layout is used with reaches it: switching fonts around a text
    // keeps the text's shaped lines.
    SetLayoutFont(layout, f, realisedEm);
    layoutFont = f.serial;
    layoutEm = realisedEm;
}

// Moves a memory device onto another bitmap. A cairo context is bound to its surface, so a new one
// is made, saved as Prepare expects, and marked so that the clip is applied again. Pen, brush,
// font and mapping live in st and carry over.
void Device::Select(CBitmap* bmp)
{
    selectedBitmap = bmp;
    image = *bmp;
    cairo_restore(cr);
    cairo_destroy(cr);
    cr = cairo_create(image.Surface());
    cairo_save(cr);
    SIZE s = image.GetSize();
    info.width = s.cx;
    info.height = s.cy;
    clipDirty = true;
}

// ---------------------------------------------------------------- Creation

CDC::CDC() = default;

CDC::~CDC()
{
    DeleteDC();
}

// Builds a device that draws on an image. The surface argument is null because the pixels belong
// to the image member, which the device must therefore hold for as long as its context is used.
static Device* MakeImageDevice(int w, int h, int dpi)
{
    CBitmap bmp;
    if (!bmp.CreateImage(w, h, 0xFFFFFF))
        return nullptr;
    GdiDeviceInfo info;
    info.dpiX = info.dpiY = dpi;
    info.width = w;
    info.height = h;
    auto* d = new Device(Device::kImage, nullptr, cairo_create(bmp.Surface()), info, 1.0);
    d->image = bmp;
    return d;
}

// The previous device is deleted first, so a refused size or resolution leaves the object without
// a device.
bool CDC::CreateImageDC(int width, int height, int dpi)
{
    DeleteDC();
    if (dpi <= 0)
        return false;
    m_owned = MakeImageDevice(width, height, dpi);
    m_hDC = m_hAttribDC = m_owned;
    return m_owned != nullptr;
}

// Starts as a single black pixel at the reference's resolution, or 96 without one. The kind
// kMemory is what allows a bitmap to be selected later, and the size becomes that bitmap's.
bool CDC::CreateCompatibleDC(const CDC* reference)
{
    DeleteDC();
    const int dpi = reference && reference->Attr() ? reference->Attr()->info.dpiX : 96;
    m_owned = MakeImageDevice(1, 1, dpi);
    if (!m_owned)
        return false;
    m_owned->kind = Device::kMemory;
    m_owned->image.SetPixel(0, 0, 0);
    m_hDC = m_hAttribDC = m_owned;
    return true;
}

// Opens a PDF or SVG file whose drawing units are pixels at the given dpi. The surface is measured
// in points, so the context is scaled by 72 / dpi. Letter paper at 300 dpi has 612 by 792 points,
// 2550 by 3300 pixels and a scale of 0.24.
static bool MakeFileDevice(CDC& dc, Device*& owned, bool pdf, const std::string& path, double wIn, double hIn,
                           int dpi)
{
    // Written as !(x > 0) so that a NaN is refused along with zero and negative sizes.
    if (dpi <= 0 || !(wIn > 0) || !(hIn > 0))
        return false;
    cairo_surface_t* s = pdf ? cairo_pdf_surface_create(path.c_str(), wIn * 72.0, hIn * 72.0)
                             : cairo_svg_surface_create(path.c_str(), wIn * 72.0, hIn * 72.0);
    // cairo returns a surface object even on failure, with the error in its status, and that
    // object still has to be destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    GdiDeviceInfo info;
    info.dpiX = info.dpiY = dpi;
    info.width = int(wIn * dpi);
    info.height = int(hIn * dpi);
    info.technology = DT_RASPRINTER;
    owned = new Device(pdf ? Device::kPdf : Device::kSvg, s, cairo_create(s), info, 72.0 / dpi);
    owned->printing = pdf;
    dc.m_hDC = dc.m_hAttribDC = owned;
    dc.m_bPrinting = pdf;
    return true;
}

bool CDC::CreatePdfDC(const std::string& path, double widthInches, double heightInches, int dpi)
{
    DeleteDC();
    return MakeFileDevice(*this, m_owned, true, path, widthInches, heightInches, dpi);
}

bool CDC::CreateSvgDC(const std::string& path, double widthInches, double heightInches, int dpi)
{
    DeleteDC();
    return MakeFileDevice(*this, m_owned, false, path, widthInches, heightInches, dpi);
}

// A printing device without a file: the PDF surface has no write function, so its output goes
// nowhere, while resolution, page size and text measuring work as for a real one. The limit of 200
// inches equals cairo's 14400 points.
bool CDC::CreatePrinterInfoDC(double widthInches, double heightInches, int dpi)
{
    DeleteDC();
    if (dpi <= 0 || !(widthInches > 0) || !(heightInches > 0) || widthInches > 200 || heightInches > 200)
        return false;
    cairo_surface_t* s = cairo_pdf_surface_create_for_stream(nullptr, nullptr, widthInches * 72.0, heightInches * 72.0);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    GdiDeviceInfo info;
    info.dpiX = info.dpiY = dpi;
    info.width = int(widthInches * dpi);
    info.height = int(heightInches * dpi);
    info.technology = DT_RASPRINTER;
    m_owned = new Device(Device::kPdf, s, cairo_create(s), info, 72.0 / dpi);
    m_owned->printing = true;
    m_hDC = m_hAttribDC = m_owned;
    m_bPrinting = true;
    return true;
}

// Ends the page and starts the next. Pen, font, mapping and clip stay as they are.
bool CDC::NewPage()
{
    if (!Out() || Out()->kind != Device::kPdf)
        return false;
    cairo_show_page(Out()->cr);
    ++Out()->pdfPage;
    return true;
}

// Changes the size of the current page, so call it before drawing on that page. The pixel size
// reported by GetDeviceCaps follows, and the clip is marked for a new application.
bool CDC::SetPdfPageSize(double widthPoints, double heightPoints)
{
    if (!Out() || Out()->kind != Device::kPdf || !std::isfinite(widthPoints) || !std::isfinite(heightPoints))
        return false;
    // cairo refuses pages beyond 14400 points (200 inches).
    const double w = std::clamp(widthPoints, 1.0, 14400.0), h = std::clamp(heightPoints, 1.0, 14400.0);
    Device& d = *Out();
    cairo_pdf_surface_set_size(d.surface, w, h);
    d.info.width = int(w / 72.0 * d.info.dpiX);
    d.info.height = int(h / 72.0 * d.info.dpiY);
    d.clipDirty = true;
    return cairo_surface_status(d.surface) == CAIRO_STATUS_SUCCESS;
}

int CDC::GetPdfPage() const
{
    return Out() && Out()->kind == Device::kPdf ? Out()->pdfPage : 0;
}

// Names are put between quotes inside a tag's attribute text, so quotes, blanks, brackets and
// backslashes must not occur. Letters, digits and the few signs listed are ASCII, at most 260 of
// them.
bool CDC::IsSafePdfName(std::wstring_view name)
{
    if (name.empty() || name.size() > 260)
        return false;
    for (wchar_t c : name) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                        std::wstring_view(L"-_.:{}").find(c) != std::wstring_view::npos;
        if (!ok)
            return false;
    }
    return true;
}

// Adds an entry for the current page. A positive step puts it under the last entry, zero beside
// it, and a negative step goes up one level and adds nothing. Steps 0 "A", +1 "B", -1, 0 "C" give
// A with B below it, then C beside A.
bool CDC::AddPdfOutline(int levelStep, std::wstring_view text)
{
    if (!Out() || Out()->kind != Device::kPdf)
        return false;
    Device& d = *Out();
    if (d.pdfOutlineParents.empty())
        d.pdfOutlineParents.push_back(CAIRO_PDF_OUTLINE_ROOT);
    if (levelStep < 0) {
        if (d.pdfOutlineParents.size() > 1) {
            // The parent being left becomes the last entry, so a later positive step opens below
            // it again.
            d.pdfOutlineLast = d.pdfOutlineParents.back();
            d.pdfOutlineParents.pop_back();
        }
        return true;
    }
    // With no entry yet there is nothing to go under, and the new one is placed at the current
    // level.
    if (levelStep > 0 && d.pdfOutlineLast != 0)
        d.pdfOutlineParents.push_back(d.pdfOutlineLast);
    // The outline text is shown as it is; control characters would spoil it.
    std::wstring clean(text);
    for (wchar_t& c : clean)
        if (c < 32)
            c = L' ';
    const std::string link = "page=" + std::to_string(d.pdfPage);
    d.pdfOutlineLast = cairo_pdf_surface_add_outline(d.surface, d.pdfOutlineParents.back(), ToUtf8(clean).c_str(),
                                                     link.c_str(), cairo_pdf_outline_flags_t(0));
    return cairo_surface_status(d.surface) == CAIRO_STATUS_SUCCESS;
}

namespace {
// Runs a tag in the page's own space (points from the top left).
void PdfTagInPoints(cairo_t* cr, const char* tag, const std::string& attributes)
{
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // A clip that leaves out the corner would swallow the mark below, and the tag with it.
    cairo_reset_clip(cr);
    // cairo leaves out the tags of a page nothing was drawn on: an invisible mark.
    cairo_set_source_rgba(cr, 1, 1, 1, 1.0 / 255);
    cairo_rectangle(cr, 0, 0, 0.01, 0.01);
    cairo_fill(cr);
    cairo_tag_begin(cr, tag, attributes.c_str());
    cairo_tag_end(cr, tag);
    cairo_restore(cr);
}

// Two decimals, with NaN and infinity written as 0.00 and large values limited to a million. The
// text therefore stays far below the buffer's size and contains nothing but a plain number.
std::string PdfNumber(double v)
{
    char text[64];
    snprintf(text, sizeof text, "%.2f", std::isfinite(v) ? std::clamp(v, -1e6, 1e6) : 0.0);
    return text;
}
} // namespace

// Makes a rectangle of the current page, in points from its top left, lead to a named destination.
// The name must pass IsSafePdfName, and the one given to AddPdfDestination must be the same.
bool CDC::AddPdfLink(double x, double y, double width, double height, std::wstring_view destination)
{
    if (!Out() || Out()->kind != Device::kPdf || !IsSafePdfName(destination) || !(width > 0) || !(height > 0))
        return false;
    PdfTagInPoints(Out()->cr, CAIRO_TAG_LINK,
                   "dest='" + ToUtf8(destination) + "' rect=[" + PdfNumber(x) + " " + PdfNumber(y) + " " +
                       PdfNumber(width) + " " + PdfNumber(height) + "]");
    return true;
}

bool CDC::AddPdfDestination(std::wstring_view name, double x, double y)
{
    if (!Out() || Out()->kind != Device::kPdf || !IsSafePdfName(name))
        return false;
    PdfTagInPoints(Out()->cr, CAIRO_TAG_DEST,
                   "name='" + ToUtf8(name) + "' x=" + PdfNumber(x) + " y=" + PdfNumber(y));
    return true;
}

bool CDC::SetPdfMetadata(std::wstring_view creator, std::wstring_view title)
{
    if (!Out() || Out()->kind != Device::kPdf)
        return false;
    // Empty texts are skipped and leave the corresponding field untouched.
    if (!creator.empty())
        cairo_pdf_surface_set_metadata(Out()->surface, CAIRO_PDF_METADATA_CREATOR, ToUtf8(creator).c_str());
    if (!title.empty())
        cairo_pdf_surface_set_metadata(Out()->surface, CAIRO_PDF_METADATA_TITLE, ToUtf8(title).c_str());
    return true;
}

// Closes the file and tells whether it was written. Only the device this object owns and currently
// draws on can be finished; afterwards the object has no device.
bool CDC::FinishPdf()
{
    if (!m_owned || m_owned->kind != Device::kPdf || Out() != m_owned)
        return false;
    Device& d = *m_owned;
    // The current page is ended even when nothing was drawn on it.
    cairo_show_page(d.cr);
    cairo_restore(d.cr);
    cairo_destroy(d.cr);
    d.cr = nullptr;
    // Errors in writing show up at this point, so the status is read after finishing and before
    // the surface is destroyed.
    cairo_surface_finish(d.surface);
    const bool ok = cairo_surface_status(d.surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(d.surface);
    // The null pointers keep the device's destructor, run by DeleteDC, from releasing context and
    // surface a second time.
    d.surface = nullptr;
    DeleteDC();
    m_bPrinting = false;
    return ok;
}

// Draws into a context that belongs to someone else. The device takes its own reference and saves
// the state, so the caller gets its context back unchanged once the device is deleted. The
// transformation found here stays below our mapping.
bool CDC::AttachCairo(cairo_t* cr, const GdiDeviceInfo& info, bool printing)
{
    DeleteDC();
    if (!cr || info.dpiX <= 0 || info.dpiY <= 0)
        return false;
    m_owned = new Device(Device::kExternal, nullptr, cairo_reference(cr), info, 1.0);
    m_owned->printing = printing;
    m_bPrinting = printing;
    m_hDC = m_hAttribDC = m_owned;
    return true;
}

// Points an attached device at another context while keeping pen, font, mapping and clip. The old
// context is restored to the state it came with before it is released.
bool CDC::RetargetCairo(cairo_t* cr)
{
    if (!m_owned || m_owned->kind != Device::kExternal || !cr)
        return false;
    Device& d = *m_owned;
    cairo_restore(d.cr);
    cairo_destroy(d.cr);
    d.cr = cairo_reference(cr);
    // The new context's own transformation (a child window's place in the window it
    // paints into) stays under our mapping.
    cairo_get_matrix(d.cr, &d.baseMatrix);
    cairo_save(d.cr);
    d.clipDirty = true;
    return true;
}

// A one-pixel scratch context stands in between paints, so that the object can measure text and
// take settings at any time. The context keeps the surface alive, so the local reference is
// dropped.
gdi::WindowDC::WindowDC(int dpi)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    m_scratch = cairo_create(s);
    cairo_surface_destroy(s);
    GdiDeviceInfo info;
    info.dpiX = info.dpiY = dpi > 0 ? dpi : 96;
    info.width = info.height = 1;
    AttachCairo(m_scratch, info);
}

gdi::WindowDC::~WindowDC()
{
    DeleteDC();
    cairo_destroy(m_scratch);
}

void gdi::WindowDC::BeginPaint(cairo_t* cr)
{
    if (cr && RetargetCairo(cr))
        m_painting = true;
}

// Goes back to the scratch context, so no reference to the window's context outlasts the paint.
// Settings made while painting are kept for the next one.
void gdi::WindowDC::EndPaint()
{
    if (m_painting)
        RetargetCairo(m_scratch);
    m_painting = false;
}

// Deletes the owned device only; one that came through Attach belongs to someone else and stays.
// Handles are cleared only where they point at the deleted device. Returns whether there was one
// to delete.
bool CDC::DeleteDC()
{
    if (m_hDC == m_owned)
        m_hDC = nullptr;
    if (m_hAttribDC == m_owned)
        m_hAttribDC = nullptr;
    bool had = m_owned != nullptr;
    delete m_owned;
    m_owned = nullptr;
    return had;
}

// Borrows a device for output and attributes. Whoever created it must keep it alive until Detach
// or another Attach.
bool CDC::Attach(HDC hdc)
{
    if (!hdc)
        return false;
    m_hDC = m_hAttribDC = hdc;
    m_bPrinting = hdc->printing;
    return true;
}

HDC CDC::Detach()
{
    HDC h = m_hDC;
    if (m_owned == h)
        m_owned = nullptr;  // the caller takes the device
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

CBitmap* CDC::GetImage() const
{
    return Out() && Out()->IsImageTarget() ? &Out()->image : nullptr;
}

cairo_t* CDC::GetCairo() const
{
    return Out() ? Out()->cr : nullptr;
}

void CDC::SetFeedbackOverlay(FeedbackOverlay* overlay)
{
    if (Out())
        Out()->overlay = overlay;
}

void CDC::Flush()
{
    if (Out()) {
        cairo_surface_flush(cairo_get_target(Out()->cr));
    }
}

// ---------------------------------------------------------------- State

int CDC::SaveDC()
{
    Device* d = Out();
    if (!d)
        return 0;
    d->saved.push_back(d->st);
    // A separate attribute device has its own stack. Both grow together, so one level number fits
    // the two in RestoreDC.
    if (Attr() != d)
        Attr()->saved.push_back(Attr()->st);
    return int(d->saved.size());
}

// Goes back to a saved level and drops it along with the later ones. Negative numbers count from
// the top: with three levels saved, -1 restores the third and leaves two, while 1 restores the
// first and leaves none. A level out of range changes nothing.
static bool RestoreDevice(Device* d, int saved)
{
    if (!d)
        return false;
    const int depth = int(d->saved.size());
    const int n = saved < 0 ? depth + saved + 1 : saved;
    if (n < 1 || n > depth)
        return false;
    d->st = d->saved[n - 1];
    d->saved.resize(n - 1);
    // The restored state may hold a different clip, which cairo does not know of yet.
    d->clipDirty = true;
    return true;
}

bool CDC::RestoreDC(int saved)
{
    bool ok = RestoreDevice(Out(), saved);
    if (Attr() != Out())
        ok = RestoreDevice(Attr(), saved) && ok;
    return ok;
}

int CDC::GetDeviceCaps(int index) const
{
    const Device* d = Attr();
    if (!d)
        return 0;
    const GdiDeviceInfo& i = d->info;
    switch (index) {
    case LOGPIXELSX: return i.dpiX;
    case LOGPIXELSY: return i.dpiY;
    case HORZRES: return i.width;
    case VERTRES: return i.height;
    // Without a physical size of its own, the sheet counts as large as the printable area.
    case PHYSICALWIDTH: return i.physicalWidth ? i.physicalWidth : i.width;
    case PHYSICALHEIGHT: return i.physicalHeight ? i.physicalHeight : i.height;
    case PHYSICALOFFSETX: return i.offsetX;
    case PHYSICALOFFSETY: return i.offsetY;
    case NUMCOLORS: return i.numColors;
    case BITSPIXEL: return i.numColors == 2 ? 1 : 24;
    case PLANES: return 1;
    case TECHNOLOGY: return i.technology;
    // Pixels to whole millimetres, cut off: 2550 pixels at 300 dpi are 215.9, hence 215.
    case HORZSIZE: return int(i.width * 25.4 / i.dpiX);
    case VERTSIZE: return int(i.height * 25.4 / i.dpiY);
    default: return 0;
    }
}

COLORREF CDC::GetNearestColor(COLORREF c) const
{
    c &= 0xFFFFFF;
    // On a two-colour device the sum of the channels decides, with 381 as half of 765: three times
    // 128 is 384 and white, three times 127 is 381 and black.
    if (Attr() && Attr()->info.numColors == 2)
        return GetRValue(c) + GetGValue(c) + GetBValue(c) > 381 ? 0xFFFFFF : 0;
    return c;
}

// ---------------------------------------------------------------- Mapping

// Each mapping setter applies to the output device and, when it differs, to the
// attribute device; the result comes from the attribute device.
template <class F>
static void ForBoth(CDC& dc, Device* out, Device* attr, F f)
{
    (void)dc;
    if (out)
        f(out);
    if (attr && attr != out)
        f(attr);
}

static void SetModeOn(Device* d, int mode)
{
    MappingState& m = d->st.map;
    const int dpiX = d->info.dpiX, dpiY = d->info.dpiY;
    // perInch logical units cover dpi pixels, and the negative height makes y grow upwards. In
    // MM_TWIPS at 96 dpi, 720 units are 48 pixels.
    auto fixed = [&](int perInch) {
        m.wExt = {perInch, perInch};
        m.vExt = {dpiX, -dpiY};
    };
    switch (mode) {
    case MM_TEXT: m.wExt = {1, 1}; m.vExt = {1, 1}; break;
    case MM_LOMETRIC: fixed(254); break;
    case MM_HIMETRIC: fixed(2540); break;
    case MM_LOENGLISH: fixed(100); break;
    case MM_HIENGLISH: fixed(1000); break;
    case MM_TWIPS: fixed(1440); break;
    case MM_ISOTROPIC:
        // Coming from a fixed mode, MM_ISOTROPIC starts with the extents of MM_LOMETRIC. A change
        // between the two scalable modes keeps the extents in place, as does entering
        // MM_ANISOTROPIC.
        if (m.mode != MM_ISOTROPIC && m.mode != MM_ANISOTROPIC)
            fixed(254);
        break;
    case MM_ANISOTROPIC: break;
    default: return;
    }
    m.mode = mode;
    if (mode == MM_ISOTROPIC)
        d->FixIsotropic();
}

int CDC::SetMapMode(int mode)
{
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC || !Attr())
        return 0;
    int old = Attr()->st.map.mode;
    ForBoth(*this, Out(), m_hAttribDC, [&](Device* d) { SetModeOn(d, mode); });
    return old;
}

int CDC::GetMapMode() const
{
    return Attr() ? Attr()->st.map.mode : 0;
}

// Sets the viewport or window origin (org) to {x, y}; returns the origin before.
static POINT SetOrigin(CDC& dc, Device* out, Device* attr, POINT MappingState::*org, POINT old, int x, int y)
{
    ForBoth(dc, out, attr, [&](Device* d) { d->st.map.*org = {x, y}; });
    return old;
}

POINT CDC::SetViewportOrg(int x, int y)
{
    // The argument GetViewportOrg() is evaluated before SetOrigin stores the new value, which is
    // how the earlier origin is returned.
    return SetOrigin(*this, Out(), m_hAttribDC, &MappingState::vOrg, GetViewportOrg(), x, y);
}

POINT CDC::OffsetViewportOrg(int dx, int dy)
{
    POINT o = GetViewportOrg();
    return SetViewportOrg(o.x + dx, o.y + dy);
}

static bool Scalable(const Device* d)
{
    return d->st.map.mode == MM_ISOTROPIC || d->st.map.mode == MM_ANISOTROPIC;
}

// Sets the viewport or window extent (ext) to {cx, cy} where the mapping mode scales;
// returns the extent before.
static SIZE SetExtent(CDC& dc, Device* out, Device* attr, SIZE MappingState::*ext, SIZE old, int cx, int cy)
{
    // Zero extents would leave the mapping without a scale, and the fixed modes keep theirs; both
    // requests are ignored.
    if (cx == 0 || cy == 0 || !attr || !Scalable(attr))
        return old;
    ForBoth(dc, out, attr, [&](Device* d) {
        d->st.map.*ext = {cx, cy};
        // Every change is fitted at once, and fitting shrinks the viewport extent for good. The
        // window extent should therefore be set before the viewport's, or the viewport is fitted
        // to the old window.
        if (d->st.map.mode == MM_ISOTROPIC)
            d->FixIsotropic();
    });
    return old;
}

// Extent e scaled by xNum/xDenom and yNum/yDenom through set; e itself when a
// denominator is zero.
template <class Set>
static SIZE ScaleExtent(SIZE e, int xNum, int xDenom, int yNum, int yDenom, Set set)
{
    if (xDenom == 0 || yDenom == 0)
        return e;
    // The product is formed in 64 bits and the quotient is cut off: 100 by 3/2 gives 150. If an
    // axis comes out as 0, as 2 by 1/3 does, SetExtent refuses the pair and the extents stay.
    return set(int(int64_t(e.cx) * xNum / xDenom), int(int64_t(e.cy) * yNum / yDenom));
}

SIZE CDC::SetViewportExt(int cx, int cy)
{
    return SetExtent(*this, Out(), Attr(), &MappingState::vExt, GetViewportExt(), cx, cy);
}

SIZE CDC::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom)
{
    return ScaleExtent(GetViewportExt(), xNum, xDenom, yNum, yDenom,
                       [&](int cx, int cy) { return SetViewportExt(cx, cy); });
}

SIZE CDC::SetWindowExt(int cx, int cy)
{
    return SetExtent(*this, Out(), Attr(), &MappingState::wExt, GetWindowExt(), cx, cy);
}

SIZE CDC::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom)
{
    return ScaleExtent(GetWindowExt(), xNum, xDenom, yNum, yDenom,
                       [&](int cx, int cy) { return SetWindowExt(cx, cy); });
}

POINT CDC::SetWindowOrg(int x, int y)
{
    return SetOrigin(*this, Out(), m_hAttribDC, &MappingState::wOrg, GetWindowOrg(), x, y);
}

POINT CDC::OffsetWindowOrg(int dx, int dy)
{
    POINT o = GetWindowOrg();
    return SetWindowOrg(o.x + dx, o.y + dy);
}

POINT CDC::GetViewportOrg() const { return Attr() ? Attr()->st.map.vOrg : POINT{}; }
SIZE CDC::GetViewportExt() const { return Attr() ? Attr()->st.map.vExt : SIZE{1, 1}; }
POINT CDC::GetWindowOrg() const { return Attr() ? Attr()->st.map.wOrg : POINT{}; }
SIZE CDC::GetWindowExt() const { return Attr() ? Attr()->st.map.wExt : SIZE{1, 1}; }

// Converts in place with the attribute device's mapping. Drawing uses the output device's, which
// has the same mapping as long as both were set through this object.
void CDC::LPtoDP(POINT* pts, int count) const
{
    if (!Attr() || !pts)
        return;
    for (int i = 0; i < count; ++i)
        pts[i] = Attr()->ToDevice(pts[i]);
}

void CDC::DPtoLP(POINT* pts, int count) const
{
    if (!Attr() || !pts)
        return;
    for (int i = 0; i < count; ++i)
        pts[i] = Attr()->ToLogical(pts[i]);
}

// ---------------------------------------------------------------- Objects

// A pen, brush or font in the state: objSlot holds the object, dataSlot its data, and
// the stock object (stock(stockIndex)) stands for it when none was selected.
template <class Obj, class Data>
struct DrawObjectSlot {
    Obj* DcState::*objSlot;
    Data DcState::*dataSlot;
    Obj* (*stock)(int);
    int stockIndex;

    Obj* Current(const Device* out) const
    {
        if (!out)
            return nullptr;
        // Without a selected object the stock one is reported, so the caller gets something it can
        // select again later.
        return out->st.*objSlot ? out->st.*objSlot : stock(stockIndex);
    }

    Obj* Select(CDC& dc, Device* out, Device* attr, Obj* obj) const
    {
        // A null or empty object is refused and the present one stays. The state keeps a plain
        // pointer to the object, so it has to live until another is selected; its data is held by
        // a shared pointer.
        if (!obj || obj->IsNull() || !out)
            return nullptr;
        Obj* old = out->st.*objSlot;
        ForBoth(dc, out, attr, [&](Device* d) {
            d->st.*objSlot = obj;
            d->st.*dataSlot = obj->Data();
        });
        return old ? old : stock(stockIndex);
    }
};

static const DrawObjectSlot<CPen, std::shared_ptr<const PenData>> kPenSlot{&DcState::penObj, &DcState::pen,
                                                                           GetStockPen, BLACK_PEN};
static const DrawObjectSlot<CBrush, std::shared_ptr<const BrushData>> kBrushSlot{
    &DcState::brushObj, &DcState::brush, GetStockBrush, WHITE_BRUSH};
static const DrawObjectSlot<CFont, std::shared_ptr<FontData>> kFontSlot{&DcState::fontObj, &DcState::font,
                                                                        GetStockFont, SYSTEM_FONT};

CPen* CDC::SelectObject(CPen* pen) { return kPenSlot.Select(*this, Out(), m_hAttribDC, pen); }
CBrush* CDC::SelectObject(CBrush* brush) { return kBrushSlot.Select(*this, Out(), m_hAttribDC, brush); }
CFont* CDC::SelectObject(CFont* font) { return kFontSlot.Select(*this, Out(), m_hAttribDC, font); }

// Only memory devices take a bitmap. The device then draws on it and has its size.
CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    Device* d = Out();
    if (!bitmap || bitmap->IsNull() || !d || d->kind != Device::kMemory)
        return nullptr;
    CBitmap* old = d->selectedBitmap;
    d->Select(bitmap);
    return old;
}

// Tries the index as a pen, then a brush, then a font, relying on the stock functions to return
// null for an index that is not theirs.
CGdiObject* CDC::SelectStockObject(int index)
{
    if (CPen* p = GetStockPen(index))
        return SelectObject(p);
    if (CBrush* b = GetStockBrush(index))
        return SelectObject(b);
    if (CFont* f = GetStockFont(index))
        return SelectObject(f);
    return nullptr;
}

CPen* CDC::GetCurrentPen() const { return kPenSlot.Current(Out()); }
CBrush* CDC::GetCurrentBrush() const { return kBrushSlot.Current(Out()); }
CFont* CDC::GetCurrentFont() const { return kFontSlot.Current(Out()); }

COLORREF CDC::SetBkColor(COLORREF c)
{
    COLORREF old = GetBkColor();
    ForBoth(*this, Out(), m_hAttribDC, [&](Device* d) { d->st.bkColor = c; });
    return old;
}

COLORREF CDC::GetBkColor() const { return Attr() ? Attr()->st.bkColor : CLR_INVALID; }

COLORREF CDC::SetTextColor(COLORREF c)
{
    COLORREF old = GetTextColor();
    ForBoth(*this, Out(), m_hAttribDC, [&](Device* d) { d->st.textColor = c; });
    return old;
}

COLORREF CDC::GetTextColor() const { return Attr() ? Attr()->st.textColor : CLR_INVALID; }

int CDC::SetBkMode(int mode)
{
    int old = GetBkMode();
    if (mode != OPAQUE && mode != TRANSPARENT)
        return 0;
    ForBoth(*this, Out(), m_hAttribDC, [&](Device* d) { d->st.bkMode = mode; });
    return old;
}

int CDC::GetBkMode() const { return Attr() ? Attr()->st.bkMode : 0; }

// Accepts the sixteen defined modes and returns 0 for others. Which of them differ in drawing is
// decided in ApplyRop.
int CDC::SetROP2(int mode)
{
    int old = GetROP2();
    if (mode < 1 || mode > 16)
        return 0;
    ForBoth(*this, Out(), m_hAttribDC, [&](Device* d) { d->st.rop2 = mode; });
    return old;
}

int CDC::GetROP2() const { return Attr() ? Attr()->st.rop2 : 0; }

UINT CDC::SetTextAlign(UINT align)
{
    UINT old = GetTextAlign();
    ForBoth(*this, Out(), m_hAttribDC, [&](Device* d) { d->st.align = align; });
    return old;
}

UINT CDC::GetTextAlign() const { return Attr() ? Attr()->st.align : 0; }

int CDC::SetPolyFillMode(int mode)
{
    int old = GetPolyFillMode();
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    ForBoth(*this, Out(), m_hAttribDC, [&](Device* d) { d->st.polyFill = mode; });
    return old;
}

int CDC::GetPolyFillMode() const { return Attr() ? Attr()->st.polyFill : 0; }

// ---------------------------------------------------------------- Lines and shapes

namespace {

// Overlay item for an inverting drawing on a window with a feedback overlay.
bool ToOverlay(Device* d, FeedbackOverlay::Kind kind, const std::vector<POINT>& pts)
{
    // False tells the caller to draw as usual. True means that the drawing is now an overlay item
    // and the surface must not be touched. The points have to be in device pixels already.
    if (!d->overlay || !d->XorMode())
        return false;
    FeedbackOverlay::Item item;
    item.kind = kind;
    item.points = pts;
    item.width = int(d->PenWidthPx());
    item.penStyle = d->st.pen ? d->st.pen->style : 0;
    d->overlay->Toggle(std::move(item));
    return true;
}

// Path through device points for a 1-pixel pen: pixel centres, and for an open path
// the first point pulled back and the last point pulled in by half a pixel, so a
// line covers its start pixel and leaves out its end pixel.
void AddPath(cairo_t* cr, const std::vector<POINT>& dev, bool closed, double width)
{
    // A stroke of odd width centred on pixel centres covers whole pixels; an even one does so from
    // pixel edges. Fills pass width 0 and stay unshifted.
    const bool odd = (int(width) % 2) == 1;
    const double o = odd ? 0.5 : 0.0;
    const size_t n = dev.size();
    auto at = [&](size_t i) { return std::pair<double, double>(dev[i].x + o, dev[i].y + o); };
    for (size_t i = 0; i < n; ++i) {
        auto [x, y] = at(i);
        if (!closed && width <= 1.0 && n >= 2 && (i == 0 || i == n - 1)) {
            size_t j = i == 0 ? 1 : n - 2;
            auto [xj, yj] = at(j);
            // Along an axis the length is the other difference, as hypot gives it.
            double dx = x - xj, dy = y - yj;
            const double len = dy == 0 ? std::fabs(dx) : dx == 0 ? std::fabs(dy) : std::hypot(dx, dy);
            // From (2, 5) to (6, 5) the centres are 2.5 and 6.5. Both ends move back by half a
            // pixel to 2 and 6, which covers pixels 2 to 5. Two equal points give no direction,
            // and the end stays at its centre.
            if (len > 0) {
                double s = i == 0 ? 0.5 : -0.5;
                x += dx / len * s;
                y += dy / len * s;
            }
        }
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    if (closed)
        cairo_close_path(cr);
}

// Device points of one drawing call in a per-thread list, so drawing allocates
// nothing once the list has grown.
std::vector<POINT>& DevicePoints(Device* d, const POINT* pts, int count)
{
    // The returned reference is to one list per thread: the next call overwrites it, so a caller
    // can hold only one result at a time.
    thread_local std::vector<POINT> dev;
    dev.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        dev[size_t(i)] = d->ToDevice(pts[i]);
    return dev;
}

// The points of an open path less those its stroke cannot tell apart from it: a point
// on a run along one axis, between the point kept before it and the one after it. The
// 2D library merges such points into their run as the path is built, so it keeps the
// same path (same points, same flags, same extents) and draws the same pixels. The
// first two and last two points stay: the ends of a thin line are placed from them.
// Only for a device whose transformation keeps the axes apart (no rotation or shear),
// where the mapping to device pixels keeps runs along an axis and the order on them.
const POINT* WithoutInnerRunPoints(const Device* d, const POINT* pts, int& count)
{
    // Up to four points there is no inner one, since two are kept at either end. On return count
    // is the length of the list returned, which is either pts itself or a per-thread copy.
    if (count < 5 || d->baseMatrix.xy != 0 || d->baseMatrix.yx != 0)
        return pts;
    thread_local std::vector<POINT> kept;
    kept.assign(pts, pts + 2);
    const auto between = [](LONG a, LONG b, LONG c) { return (a <= b && b <= c) || (a >= b && b >= c); };
    for (int i = 2; i < count - 2; ++i) {
        // Compared with the last point kept, not the last one seen. From x = 0, 1, 2, 3, 4, 5 on
        // one row, 2 and 3 are dropped and 0, 1, 4, 5 remain. A point where the line turns back is
        // not between its neighbours and stays.
        const POINT p = kept.back(), c = pts[i], n = pts[i + 1];
        if ((p.x == c.x && c.x == n.x && between(p.y, c.y, n.y)) ||
            (p.y == c.y && c.y == n.y && between(p.x, c.x, n.x)))
            continue;
        kept.push_back(c);
    }
    kept.insert(kept.end(), pts + count - 2, pts + count);
    count = int(kept.size());
    return kept.data();
}

} // namespace

bool CDC::Recording() const
{
    return m_path && m_path->IsRecording();
}

bool CDC::BeginPath()
{
    // The path object is created on first use and reused for later recordings until something
    // consumes or aborts it.
    if (!m_path)
        m_path = std::make_unique<GdiPath>();
    m_path->BeginPath();
    return true;
}

bool CDC::EndPath()
{
    if (!Recording())
        return false;
    m_path->EndPath();
    return true;
}

bool CDC::AbortPath()
{
    m_path.reset();
    return true;
}

namespace {
bool IsRecording(const CDC& dc)
{
    return dc.GetPath() && dc.GetPath()->IsRecording();
}
} // namespace

bool CloseFigure(CDC& dc)
{
    if (!IsRecording(dc))
        return false;
    // The path is the context's own; only the figure flag changes.
    const_cast<GdiPath*>(dc.GetPath())->CloseFigure();
    return true;
}

namespace {

// Points of an elliptic arc about (cx, cy) in device pixels, from angle a0 to a1 (a
// y-down frame), about two pixels apart.
void AppendArcPoints(std::vector<POINT>& out, double cx, double cy, double rx, double ry, double a0, double a1)
{
    // One segment for about two pixels of the larger radius's arc, at least 4 and at most 4096. A
    // quarter circle of radius 100 is 157.1 long and gets 79 segments, so 80 points, both ends
    // included.
    const double sweep = a1 - a0;
    const double length = std::fabs(sweep) * std::max(rx, ry);
    const int n = std::isfinite(length) ? int(std::clamp(std::ceil(length / 2.0), 4.0, 4096.0)) : 4;
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + sweep * i / n;
        const double x = cx + rx * std::cos(a), y = cy + ry * std::sin(a);
        // Limited to what an int can hold before the conversion.
        out.push_back(POINT{int(std::lround(std::clamp(x, -2e9, 2e9))), int(std::lround(std::clamp(y, -2e9, 2e9)))});
    }
}

} // namespace

// Records device points as a figure in logical units.
static void RecordDevicePoints(CDC& dc, GdiPath& path, std::vector<POINT> pts, bool closed)
{
    if (pts.empty())
        return;
    // Paths keep logical units and are mapped again when painted or used as a clip. The list came
    // by value, so converting it in place does not touch the caller's.
    dc.DPtoLP(pts.data(), int(pts.size()));
    if (closed)
        path.AddPolygon(pts.data(), int(pts.size()));
    else
        path.AddPolyline(pts.data(), int(pts.size()));
}

// Paints the recorded path and uses it up. Recording must have ended. The points are mapped with
// the mapping in force now, not the one at the time of recording.
static bool FillOrStrokePath(CDC& dc, bool fill, bool stroke)
{
    Device* d = dc.m_hDC;
    if (!d || !dc.GetPath() || dc.GetPath()->IsRecording())
        return false;
    // Copied because AbortPath deletes the original; the context is without a path from here on,
    // whatever the pen and brush draw.
    const auto path = std::make_unique<GdiPath>(*dc.GetPath());
    dc.AbortPath();
    std::vector<std::vector<POINT>> figures;
    for (const auto& f : path->Figures()) {
        std::vector<POINT> dev(f.size());
        for (size_t i = 0; i < f.size(); ++i)
            dev[i] = d->ToDevice(f[i]);
        figures.push_back(std::move(dev));
    }
    cairo_t* cr = d->cr;
    d->Prepare();
    if (fill && d->BrushVisible()) {
        d->ApplyBrush();
        cairo_set_fill_rule(cr, d->st.polyFill == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        // The figures go into one path so that the fill rule sees them together and an inner
        // figure can be a hole. Fewer than three points enclose nothing.
        for (const auto& f : figures)
            if (f.size() >= 3)
                AddPath(cr, f, true, 0);
        cairo_fill(cr);
    }
    // After the fill, so the outline lies on top of it.
    if (stroke && d->PenVisible()) {
        const double w = d->PenWidthPx();
        d->ApplyPen(true);
        for (size_t i = 0; i < figures.size(); ++i)
            if (figures[i].size() >= 2)
                AddPath(cr, figures[i], path->IsClosed(i), w);
        cairo_stroke(cr);
    }
    return true;
}

bool FillPath(CDC& dc)
{
    return FillOrStrokePath(dc, true, false);
}

bool StrokePath(CDC& dc)
{
    return FillOrStrokePath(dc, false, true);
}

bool StrokeAndFillPath(CDC& dc)
{
    return FillOrStrokePath(dc, true, true);
}

// Uses the path up as painting does, whatever the result. A path still being recorded is refused
// and kept.
int CDC::SelectClipPath(int mode)
{
    if (!m_path || m_path->IsRecording())
        return RGN_ERROR;
    const int kind = ::SelectClipPath(*this, *m_path, mode);
    m_path.reset();
    return kind;
}

// Moves the current position on both devices; during a recording it also goes into the path.
POINT CDC::MoveTo(int x, int y)
{
    if (Recording())
        m_path->MoveTo(x, y);
    POINT old = GetCurrentPosition();
    ForBoth(*this, Out(), m_hAttribDC, [&](Device* d) { d->st.cur = {x, y}; });
    return old;
}

POINT CDC::GetCurrentPosition() const
{
    return Attr() ? Attr()->st.cur : POINT{};
}

bool CDC::LineTo(int x, int y)
{
    Device* d = Out();
    if (!d)
        return false;
    POINT from = d->st.cur;
    if (Recording()) {
        // A path that starts with a line begins at the current position, which the path itself has
        // not seen.
        if (m_path->Figures().empty())
            m_path->MoveTo(from.x, from.y);
        m_path->LineTo(x, y);
        ForBoth(*this, Out(), m_hAttribDC, [&](Device* dv) { dv->st.cur = {x, y}; });
        return true;
    }
    // The position moves even when the pen is invisible or the line goes to the overlay, so it
    // comes before those exits. The start point was taken beforehand.
    MoveTo(x, y);
    if (!d->PenVisible())
        return true;
    const POINT ends[2] = {from, POINT{x, y}};
    std::vector<POINT>& dev = DevicePoints(d, ends, 2);
    if (ToOverlay(d, FeedbackOverlay::Kind::kPolyline, dev))
        return true;
    // A thin line covers its start but not its end, so one of no length has no pixel. A wide pen
    // still goes on to the stroke, where its caps may show.
    if (dev[0] == dev[1] && d->PenWidthPx() <= 1.0)
        return true;
    d->Prepare();
    d->ApplyPen(false);
    AddPath(d->cr, dev, false, d->PenWidthPx());
    cairo_stroke(d->cr);
    return true;
}

// Switches between pixel boxes and ordinary strokes. AxisBoxWriter reads it once, when it is made.
std::atomic<bool> gdi::g_axisLinesAsBoxes{true};

namespace {

// Thin copy-pen lines along the pixel axes on an image: the stroke covers whole pixels
// (a line from its first pixel up to its last point, that pixel left out; corners of a
// path filled by their joins), so they are written as pixel boxes of the pen's colour,
// clipped as the context clips, which costs a fraction of a stroke. The same for the
// inside of an upright rectangle with a solid brush. Taken only where nothing else can
// show: solid pen of at most one pixel or solid brush, copy mode, no overlay, the
// device's own image as the target with no transformation, offset or group.
class AxisBoxWriter {
public:
    enum class Paint { kPen, kBrush };
    // Checks the conditions and leaves m_surface null as soon as one fails; Usable then says no
    // and the caller strokes through cairo instead.
    explicit AxisBoxWriter(Device* d, Paint paint = Paint::kPen)
    {
        if (!g_axisLinesAsBoxes.load(std::memory_order_relaxed) || !d->IsImageTarget() || d->overlay ||
            d->st.rop2 != R2_COPYPEN || d->baseScale != 1.0)
            return;
        if (paint == Paint::kPen
                ? !d->st.pen || (d->st.pen->style & PS_STYLE_MASK) != PS_SOLID || d->PenWidthPx() > 1.0
                : !d->st.brush || d->st.brush->style != BS_SOLID)
            return;
        const cairo_matrix_t& m = d->baseMatrix;
        if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != 0 || m.y0 != 0)
            return;
        cairo_t* cr = d->cr;
        cairo_surface_t* s = cr ? cairo_get_target(cr) : nullptr;
        // Inside a pushed group, drawing goes to another surface than the context's target, and
        // writing to the target would be wrong.
        if (!s || cairo_status(cr) != CAIRO_STATUS_SUCCESS || cairo_get_group_target(cr) != s ||
            cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
            return;
        const cairo_format_t f = cairo_image_surface_get_format(s);
        // Both formats hold a pixel in 32 bits with the colours in the same places, which is how
        // m_pixel is put together below.
        if (f != CAIRO_FORMAT_RGB24 && f != CAIRO_FORMAT_ARGB32)
            return;
        double ox = 0, oy = 0, sx = 1, sy = 1;
        cairo_surface_get_device_offset(s, &ox, &oy);
        cairo_surface_get_device_scale(s, &sx, &sy);
        if (ox != 0 || oy != 0 || sx != 1 || sy != 1)
            return;
        // cairo may still have drawing pending for the surface; it has to be in the pixels before
        // they are written directly.
        cairo_surface_flush(s);
        m_bits = cairo_image_surface_get_data(s);
        if (!m_bits)
            return;
        m_surface = s;
        m_stride = cairo_image_surface_get_stride(s);
        m_width = cairo_image_surface_get_width(s);
        m_height = cairo_image_surface_get_height(s);
        // Borrowed from the device's state, so the clip must not change during the writer's life.
        m_clip = d->st.clip;
        const COLORREF c = paint == Paint::kPen ? d->st.pen->color : d->st.brush->color;
        m_pixel = 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    }
    // Tells cairo once, at the end, about the box around everything written.
    ~AxisBoxWriter()
    {
        if (m_surface && m_x0 < m_x1 && m_y0 < m_y1)
            cairo_surface_mark_dirty_rectangle(m_surface, m_x0, m_y0, m_x1 - m_x0, m_y1 - m_y0);
    }
    AxisBoxWriter(const AxisBoxWriter&) = delete;
    AxisBoxWriter& operator=(const AxisBoxWriter&) = delete;

    bool Usable() const { return m_surface != nullptr; }

    // Within this the 2D library places points exactly.
    static bool Near(POINT p) { return p.x >= -kLimit && p.x <= kLimit && p.y >= -kLimit && p.y <= kLimit; }

    // The pixels of the stroke of a line a -> b along an axis (a != b): those between
    // its ends, the pixel of a, not the pixel of b. An end at its pixel's centre instead
    // of the edge covers its pixel where the line leaves it (pixel centres on a box's
    // left or top edge are in, on its right or bottom edge out).
    void Line(POINT a, POINT b, bool fromCentre = false, bool toCentre = false)
    {
        // Right from 2 to 6 fills pixels 2 to 5. Left from 6 to 2 fills 3 to 6: the start is in,
        // the end is out. With fromCentre the line to the left also loses pixel 6, as a centre on
        // the box's right edge counts as outside.
        const bool along = a.y == b.y;
        const LONG u = along ? a.x : a.y, v = along ? b.x : b.y;
        const bool up = v > u;
        const bool withU = !fromCentre || up, withV = toCentre && !up;
        const LONG lo = up ? (withU ? u : u + 1) : (withV ? v : v + 1);
        const LONG hi = up ? v : (withU ? u + 1 : u);
        if (lo >= hi)
            return;
        if (along)
            Box(lo, a.y, hi, a.y + 1);
        else
            Box(a.x, lo, a.x + 1, hi);
    }

    // The pixels [x0, x1) x [y0, y1) the context's clip lets through.
    void Box(LONG x0, LONG y0, LONG x1, LONG y1)
    {
        if (!m_clip) {
            Fill(x0, y0, x1, y1);
            return;
        }
        // The parts of a region do not overlap, so no pixel is written twice.
        for (int i = 0, n = cairo_region_num_rectangles(m_clip); i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(m_clip, i, &r);
            Fill(std::max<LONG>(x0, r.x), std::max<LONG>(y0, r.y), std::min<LONG>(x1, LONG(r.x) + r.width),
                 std::min<LONG>(y1, LONG(r.y) + r.height));
        }
    }

private:
    static constexpr LONG kLimit = 1 << 20;

    // Limits the box to the image, which the direct writes depend on: a clip or a line may reach
    // beyond it.
    void Fill(LONG x0, LONG y0, LONG x1, LONG y1)
    {
        x0 = std::max<LONG>(x0, 0);
        y0 = std::max<LONG>(y0, 0);
        x1 = std::min<LONG>(x1, m_width);
        y1 = std::min<LONG>(y1, m_height);
        if (x0 >= x1 || y0 >= y1)
            return;
        for (LONG y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(m_bits + size_t(y) * size_t(m_stride));
            std::fill(row + x0, row + x1, m_pixel);
        }
        // An empty box is replaced by the first one written, and later ones widen it.
        if (m_x0 >= m_x1) {
            m_x0 = int(x0), m_y0 = int(y0), m_x1 = int(x1), m_y1 = int(y1);
        } else {
            m_x0 = std::min(m_x0, int(x0)), m_y0 = std::min(m_y0, int(y0));
            m_x1 = std::max(m_x1, int(x1)), m_y1 = std::max(m_y1, int(y1));
        }
    }

    cairo_surface_t* m_surface = nullptr;
    unsigned char* m_bits = nullptr;
    int m_stride = 0, m_width = 0, m_height = 0;
    const cairo_region_t* m_clip = nullptr;
    uint32_t m_pixel = 0;
    int m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;  // written so far
};

// Device points of an open thin path that AxisBoxWriter can write: each line along an
// axis, none turning back on the one before; lines of no length are dropped, as the 2D
// library drops them. An end whose neighbour is the same point is not moved to its
// pixel's edge: it stays at the pixel's centre (`fromCentre`, `toCentre`).
bool AxisPath(const std::vector<POINT>& dev, std::vector<POINT>& out, bool& fromCentre, bool& toCentre)
{
    const size_t n = dev.size();
    if (n < 2)
        return false;
    // These repeat what AddPath does: an end whose neighbour is the same point has no direction
    // and stays at its centre.
    fromCentre = dev[0] == dev[1];
    toCentre = dev[n - 2] == dev[n - 1];
    out.clear();
    out.push_back(dev[0]);
    for (size_t i = 1; i < n; ++i) {
        const POINT p = out.back(), q = dev[i];
        if (q == p)
            continue;
        // A slanted line, or a point too far out to be placed exactly, leaves the whole path to
        // the stroke.
        if ((p.x != q.x && p.y != q.y) || !AxisBoxWriter::Near(q))
            return false;
        if (out.size() >= 2) {
            // From 0 to 5 and then to 3 the differences are 5 and -2, whose signs disagree, so the
            // path doubles back and is refused. Going on from 5 to 8 is accepted.
            const POINT o = out[out.size() - 2];
            // Turning back along the same axis.
            if ((o.y == p.y && p.y == q.y && (p.x - o.x > 0) != (q.x - p.x > 0)) ||
                (o.x == p.x && p.x == q.x && (p.y - o.y > 0) != (q.y - p.y > 0)))
                return false;
        }
        out.push_back(q);
    }
    // The loop tests the later points, so the first is tested here. A path whose points are all
    // equal has no line and is refused.
    return out.size() >= 2 && AxisBoxWriter::Near(out[0]);
}

// Device points of a polygon that are an upright rectangle of some width and height:
// four corners, or five with the first again at the end.
bool UprightRectangle(const std::vector<POINT>& dev)
{
    const size_t n = dev.size();
    if (n != 4 && !(n == 5 && dev[4] == dev[0]))
        return false;
    const POINT a = dev[0], b = dev[1], c = dev[2], e = dev[3];
    // The corners may go round starting with a vertical or a horizontal side.
    const bool upright = (a.x == b.x && b.y == c.y && c.x == e.x && e.y == a.y) ||
                         (a.y == b.y && b.x == c.x && c.y == e.y && e.x == a.x);
    // Two different neighbouring pairs mean that neither width nor height is zero. a and c are
    // opposite corners, so testing them covers the other two.
    return upright && a != b && b != c && AxisBoxWriter::Near(a) && AxisBoxWriter::Near(c);
}

} // namespace

bool LineToEach(CDC& dc, const POINT* pts, int count)
{
    Device* d = dc.m_hDC;
    if (!d || !pts || count < 1)
        return false;
    // Inverting pens and paths take the calls one by one (joints invert per segment).
    if (IsRecording(dc) || d->st.rop2 != R2_COPYPEN) {
        for (int i = 0; i < count; ++i)
            dc.LineTo(pts[i].x, pts[i].y);
        return true;
    }
    // Taken before the move below overwrites it. The position ends at the last point, as after
    // single LineTo calls.
    const POINT start = d->st.cur;
    dc.MoveTo(pts[count - 1].x, pts[count - 1].y);
    if (!d->PenVisible())
        return true;
    const double w = d->PenWidthPx();
    thread_local std::vector<POINT> seg(2);
    seg.resize(2);
    POINT from = d->ToDevice(start);
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const POINT to = d->ToDevice(pts[i]);
        seg[0] = from;
        seg[1] = to;
        from = to;
        // Skipped as LineTo skips it; from has already moved on, so the next segment starts
        // correctly.
        if (seg[0] == seg[1] && w <= 1.0)
            continue;
        // The context is set up only once there is something to draw, and the segments are then
        // collected into a single stroke. With a copying pen, overlaps do not show.
        if (!any) {
            d->Prepare();
            d->ApplyPen(false);
            any = true;
        }
        AddPath(d->cr, seg, false, w);
    }
    if (any)
        cairo_stroke(d->cr);
    return true;
}

// Draws separate lines: ends holds two points for each pair. The result equals a MoveTo and LineTo
// for each.
bool LineToEachPair(CDC& dc, const POINT* ends, int pairs)
{
    Device* d = dc.m_hDC;
    if (!d || !ends || pairs < 1)
        return false;
    const double w = d->PenWidthPx();
    // A thin pen copies one colour onto the pixels a line covers, so the lines may be
    // stroked in any grouping; lines along the pixel axes are stroked at once (as boxes,
    // the pixels of the single calls), any other line on its own. Wide pens, inverting
    // pens, recording and surfaces other than images take the calls one by one.
    if (IsRecording(dc) || d->st.rop2 != R2_COPYPEN || w > 1.0 || !d->cr ||
        cairo_surface_get_type(cairo_get_target(d->cr)) != CAIRO_SURFACE_TYPE_IMAGE) {
        for (int i = 0; i < pairs; ++i) {
            dc.MoveTo(ends[2 * i].x, ends[2 * i].y);
            dc.LineTo(ends[2 * i + 1].x, ends[2 * i + 1].y);
        }
        return true;
    }
    // Leaves the position at the end of the last pair, as the single calls would.
    dc.MoveTo(ends[2 * pairs - 1].x, ends[2 * pairs - 1].y);
    if (!d->PenVisible())
        return true;
    thread_local std::vector<POINT> seg(2);
    thread_local std::vector<POINT> slanted;
    seg.resize(2);
    slanted.clear();
    bool any = false, prepared = false;
    AxisBoxWriter boxes(d);
    for (int i = 0; i < pairs; ++i) {
        seg[0] = d->ToDevice(ends[2 * i]);
        seg[1] = d->ToDevice(ends[2 * i + 1]);
        if (seg[0] == seg[1])
            continue;
        // Put aside and stroked one by one after the straight lines; changing the order is
        // possible because one colour is copied everywhere.
        if (seg[0].x != seg[1].x && seg[0].y != seg[1].y) {
            slanted.insert(slanted.end(), {seg[0], seg[1]});
            continue;
        }
        // The context is left prepared as a stroke leaves it, for whoever draws on it next.
        if (!prepared) {
            d->Prepare();
            d->ApplyPen(false);
            prepared = true;
        }
        // Lines too far out to be placed exactly are collected for the stroke below, as are those
        // on a device that cannot take boxes.
        if (boxes.Usable() && AxisBoxWriter::Near(seg[0]) && AxisBoxWriter::Near(seg[1])) {
            boxes.Line(seg[0], seg[1]);
            continue;
        }
        any = true;
        AddPath(d->cr, seg, false, w);
    }
    if (any)
        cairo_stroke(d->cr);
    for (size_t i = 0; i < slanted.size(); i += 2) {
        seg[0] = slanted[i];
        seg[1] = slanted[i + 1];
        d->Prepare();
        d->ApplyPen(false);
        AddPath(d->cr, seg, false, w);
        cairo_stroke(d->cr);
    }
    return true;
}

// Draws connected lines without reading or moving the current position. At least two points are
// needed.
bool CDC::Polyline(const POINT* pts, int count)
{
    Device* d = Out();
    if (!d || !pts || count < 2)
        return false;
    if (Recording()) {
        m_path->AddPolyline(pts, count);
        return true;
    }
    if (!d->PenVisible())
        return true;
    // Before the points are thinned out, so the overlay item gets the complete line.
    if (d->overlay && d->XorMode()) {
        ToOverlay(d, FeedbackOverlay::Kind::kPolyline, DevicePoints(d, pts, count));
        return true;
    }
    // count is changed here to the number of points kept, and the next line depends on it.
    const POINT* path = WithoutInnerRunPoints(d, pts, count);
    std::vector<POINT>& dev = DevicePoints(d, path, count);
    // The writer lives only inside this if, so it has reported its changes before a stroke further
    // down begins.
    if (AxisBoxWriter boxes(d); boxes.Usable()) {
        thread_local std::vector<POINT> axis;
        bool fromCentre = false, toCentre = false;
        // A single slanted or reversing line makes the whole path take the stroke.
        if (AxisPath(dev, axis, fromCentre, toCentre)) {
            // The context is left prepared as the stroke leaves it.
            d->Prepare();
            d->ApplyPen(false);
            const size_t last = axis.size() - 1;
            for (size_t i = 1; i <= last; ++i)
                boxes.Line(axis[i - 1], axis[i], i == 1 && fromCentre, i == last && toCentre);
            return true;
        }
    }
    d->Prepare();
    d->ApplyPen(false);
    AddPath(d->cr, dev, false, d->PenWidthPx());
    cairo_stroke(d->cr);
    return true;
}

// Fills with the brush, then strokes with the pen on top. The path is built twice, with false for
// the fill and true for the stroke, because filling uses it up and an outline sits half a pixel
// inside the filled edge.
template <class Path>
static void FillAndStroke(Device* d, const Path& path)
{
    cairo_t* cr = d->cr;
    d->Prepare();
    if (d->BrushVisible()) {
        d->ApplyBrush();
        cairo_set_fill_rule(cr, d->st.polyFill == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        path(false);
        cairo_fill(cr);
    }
    if (d->PenVisible()) {
        d->ApplyPen(true);
        path(true);
        cairo_stroke(cr);
    }
}

bool CDC::Polygon(const POINT* pts, int count)
{
    Device* d = Out();
    if (!d || !pts || count < 2)
        return false;
    if (Recording()) {
        m_path->AddPolygon(pts, count);
        return true;
    }
    std::vector<POINT>& dev = DevicePoints(d, pts, count);
    if (ToOverlay(d, d->BrushVisible() ? FeedbackOverlay::Kind::kFilledPolygon
                                       : FeedbackOverlay::Kind::kPolygonOutline,
                  dev))
        return true;
    const bool brush = d->BrushVisible(), pen = d->PenVisible();
    if ((brush || pen) && UprightRectangle(dev)) {
        AxisBoxWriter inside(d, AxisBoxWriter::Paint::kBrush), outline(d);
        // Each of the two that is visible must be able to write boxes. If one cannot, both go
        // through cairo, so fill and outline are not mixed from two methods.
        if ((!brush || inside.Usable()) && (!pen || outline.Usable())) {
            // The context is left prepared as the fill and stroke leave it.
            d->Prepare();
            if (brush) {
                d->ApplyBrush();
                cairo_set_fill_rule(d->cr, d->st.polyFill == WINDING ? CAIRO_FILL_RULE_WINDING
                                                                      : CAIRO_FILL_RULE_EVEN_ODD);
            }
            if (pen)
                d->ApplyPen(true);
            // Corners 0 and 2 lie opposite each other. The box leaves out its right and bottom
            // edge, as the fill of whole-number corners does.
            if (brush)
                inside.Box(std::min(dev[0].x, dev[2].x), std::min(dev[0].y, dev[2].y), std::max(dev[0].x, dev[2].x),
                           std::max(dev[0].y, dev[2].y));
            // Each side covers its start pixel and not its end, so going round the four sides
            // covers each corner: for (0,0), (3,0), (3,2), (0,2) the sides begin at all four of
            // them.
            if (pen)
                for (size_t i = 0; i < 4; ++i)
                    outline.Line(dev[i], dev[(i + 1) % 4]);
            return true;
        }
    }
    const double w = d->PenWidthPx();
    // A width of 0 for the fill switches off the half-pixel shift in AddPath.
    FillAndStroke(d, [&](bool stroke) {
        if (stroke)
            AddPath(d->cr, dev, true, w);
        else
            AddPath(d->cr, dev, true, 0);
    });
    return true;
}

bool CDC::PolyPolygon(const POINT* pts, const int* counts, int polygons)
{
    Device* d = Out();
    if (!d || !pts || !counts || polygons <= 0)
        return false;
    if (Recording()) {
        const POINT* p = pts;
        for (int i = 0; i < polygons; ++i) {
            if (counts[i] < 0)
                return false;
            m_path->AddPolygon(p, counts[i]);
            p += counts[i];
        }
        return true;
    }
    // The rings are checked and mapped before anything is drawn, so a count below 2 refuses the
    // call without leaving part of it on the surface.
    std::vector<std::vector<POINT>> rings;
    const POINT* p = pts;
    for (int i = 0; i < polygons; ++i) {
        if (counts[i] < 2)
            return false;
        std::vector<POINT> dev(counts[i]);
        for (int j = 0; j < counts[i]; ++j)
            dev[j] = d->ToDevice(p[j]);
        p += counts[i];
        rings.push_back(std::move(dev));
    }
    const double w = d->PenWidthPx();
    // One path for the rings together: with the alternate fill rule a ring inside another becomes
    // a hole, which filling them one after the other would not give.
    FillAndStroke(d, [&](bool stroke) {
        for (const auto& r : rings)
            AddPath(d->cr, r, true, stroke ? w : 0);
    });
    return true;
}

bool CDC::Rectangle(int l, int t, int r, int b)
{
    Device* d = Out();
    if (!d)
        return false;
    if (Recording()) {
        const POINT corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
        m_path->AddPolygon(corners, 4);
        return true;
    }
    DevRect rc = Normalise(d->ToDevice({l, t}), d->ToDevice({r, b}));
    // The outline runs through the last pixels inside, hence r - 1 and b - 1, while a filled item
    // is given by its two corners.
    if (ToOverlay(d, d->BrushVisible() ? FeedbackOverlay::Kind::kFilledRect
                                       : FeedbackOverlay::Kind::kPolygonOutline,
                  d->BrushVisible() ? std::vector<POINT>{{rc.l, rc.t}, {rc.r, rc.b}}
                                    : std::vector<POINT>{{rc.l, rc.t}, {rc.r - 1, rc.t}, {rc.r - 1, rc.b - 1},
                                                         {rc.l, rc.b - 1}}))
        return true;
    const double w = d->PenWidthPx();
    const bool inside = d->st.pen && (d->st.pen->style & PS_STYLE_MASK) == PS_INSIDEFRAME;
    FillAndStroke(d, [&](bool stroke) {
        if (!stroke) {
            cairo_rectangle(d->cr, rc.l, rc.t, double(rc.r) - rc.l, double(rc.b) - rc.t);
            return;
        }
        // The pen runs along the outermost pixels (1 pixel) or centred on them.
        double inset = inside ? w / 2.0 : 0.5;
        double x0 = rc.l + inset, y0 = rc.t + inset;
        double x1 = rc.r - inset, y1 = rc.b - inset;
        // An even width needs its centre line on a pixel edge. Width 2 runs at 10 and 20 and
        // covers whole pixels, two on either side.
        if (!inside && w > 1.0 && int(w) % 2 == 0) {
            x0 -= 0.5, y0 -= 0.5, x1 += 0.5, y1 += 0.5;
        }
        // A rectangle narrower than the pen's inset shrinks to nothing instead of turning inside
        // out.
        cairo_rectangle(d->cr, x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
    });
    return true;
}

// A unit circle under a scaled matrix. The matrix is restored before anyone strokes, as the pen
// would otherwise be stretched with the circle; the path keeps its shape. Radii of zero or less
// add nothing.
static void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry)
{
    if (rx <= 0 || ry <= 0)
        return;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

bool CDC::Ellipse(int l, int t, int r, int b)
{
    Device* d = Out();
    if (!d)
        return false;
    DevRect rc = Normalise(d->ToDevice({l, t}), d->ToDevice({r, b}));
    if (Recording()) {
        std::vector<POINT> pts;
        // A path has straight lines only, so the ellipse is recorded as a polygon. The sums are
        // made in doubles because they could exceed an int.
        AppendArcPoints(pts, (double(rc.l) + rc.r) / 2.0, (double(rc.t) + rc.b) / 2.0, (double(rc.r) - rc.l) / 2.0,
                        (double(rc.b) - rc.t) / 2.0, 0, 2 * std::numbers::pi);
        pts.pop_back();  // the first again
        RecordDevicePoints(*this, *m_path, std::move(pts), true);
        return true;
    }
    if (ToOverlay(d, FeedbackOverlay::Kind::kEllipseOutline, {{rc.l, rc.t}, {rc.r, rc.b}}))
        return true;
    const double cx = (double(rc.l) + rc.r) / 2.0, cy = (double(rc.t) + rc.b) / 2.0;
    const double rx = (double(rc.r) - rc.l) / 2.0, ry = (double(rc.b) - rc.t) / 2.0;
    const double w = d->PenWidthPx();
    const bool inside = d->st.pen && (d->st.pen->style & PS_STYLE_MASK) == PS_INSIDEFRAME;
    FillAndStroke(d, [&](bool stroke) {
        // The outline lies half a pixel inside the box, or half the pen width for an inside frame;
        // the fill uses the full box.
        double in = stroke ? (inside ? w / 2.0 : 0.5) : 0.0;
        EllipsePath(d->cr, cx, cy, rx - in, ry - in);
    });
    return true;
}

bool CDC::RoundRect(int l, int t, int r, int b, int cornerW, int cornerH)
{
    Device* d = Out();
    if (!d)
        return false;
    DevRect rc = Normalise(d->ToDevice({l, t}), d->ToDevice({r, b}));
    // The corner sizes are full widths and heights of an ellipse, halved into radii below. They
    // are limited to the rectangle: a corner 50 wide in a box 30 wide becomes 30, so the top is
    // one curve of radius 15.
    double ew = std::min(std::fabs(cornerW * d->ScaleX()), double(rc.r) - rc.l);
    double eh = std::min(std::fabs(cornerH * d->ScaleY()), double(rc.b) - rc.t);
    if (Recording()) {
        const double rx = ew / 2.0, ry = eh / 2.0;
        std::vector<POINT> pts;
        // Clockwise on the screen from the top right corner, with angles in a frame where y grows
        // downwards: -90 degrees is the top, 0 the right.
        AppendArcPoints(pts, rc.r - rx, rc.t + ry, rx, ry, -std::numbers::pi / 2, 0);
        AppendArcPoints(pts, rc.r - rx, rc.b - ry, rx, ry, 0, std::numbers::pi / 2);
        AppendArcPoints(pts, rc.l + rx, rc.b - ry, rx, ry, std::numbers::pi / 2, std::numbers::pi);
        AppendArcPoints(pts, rc.l + rx, rc.t + ry, rx, ry, std::numbers::pi, 3 * std::numbers::pi / 2);
        // Neighbouring arcs meet in one point when the corners use up a side, and rounding makes
        // further equal points; repeats in a row are dropped.
        pts.erase(std::unique(pts.begin(), pts.end(),
                              [](const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }),
                  pts.end());
        RecordDevicePoints(*this, *m_path, std::move(pts), true);
        return true;
    }
    FillAndStroke(d, [&](bool stroke) {
        double in = stroke ? 0.5 : 0.0;
        double x0 = rc.l + in, y0 = rc.t + in, x1 = rc.r - in, y1 = rc.b - in;
        double rx = ew / 2.0, ry = eh / 2.0;
        cairo_t* cr = d->cr;
        if (rx <= 0 || ry <= 0) {
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
            return;
        }
        // cairo_arc first draws a line from the current point to its start, so the four calls also
        // produce the straight sides. The scale is undone after each corner to keep the pen even.
        auto corner = [&](double cx, double cy, double a0) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, a0, a0 + std::numbers::pi / 2);
            cairo_restore(cr);
        };
        cairo_new_sub_path(cr);
        corner(x1 - rx, y0 + ry, -std::numbers::pi / 2);
        corner(x1 - rx, y1 - ry, 0);
        corner(x0 + rx, y1 - ry, std::numbers::pi / 2);
        corner(x0 + rx, y0 + ry, std::numbers::pi);
        cairo_close_path(cr);
    });
    return true;
}

namespace {
// An arc is an open line without a fill, a pie is closed through the centre, a chord from end to
// end.
enum class ArcKind { kArc, kPie, kChord };

// Elliptic arc counter-clockwise on the device from the radial through the start
// point to the radial through the end point.
bool DrawArcShape(Device* d, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    DevRect rc = Normalise(d->ToDevice({l, t}), d->ToDevice({r, b}));
    POINT s = d->ToDevice({xs, ys});
    POINT e = d->ToDevice({xe, ye});
    // In doubles: device boxes of huge arcs overflow int sums.
    const double cx = (double(rc.l) + rc.r) / 2.0, cy = (double(rc.t) + rc.b) / 2.0;
    const double rx = (double(rc.r) - rc.l) / 2.0, ry = (double(rc.b) - rc.t) / 2.0;
    if (rx <= 0 || ry <= 0)
        return false;
    // Angles on the unit circle in cairo's y-down frame.
    double a0 = std::atan2((s.y - cy) / ry, (s.x - cx) / rx);
    double a1 = std::atan2((e.y - cy) / ry, (e.x - cx) / rx);
    const double w = d->PenWidthPx();
    auto path = [&](bool stroke) {
        cairo_t* cr = d->cr;
        double in = stroke ? 0.5 : 0.0;
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        // A scale of zero would put the context into an error state, so very flat shapes keep a
        // tiny radius.
        cairo_scale(cr, std::max(0.01, rx - in), std::max(0.01, ry - in));
        if (kind == ArcKind::kPie)
            cairo_move_to(cr, 0, 0);
        else
            cairo_new_sub_path(cr);
        // Counter-clockwise on screen is decreasing angle in a y-down frame.
        double end = a1;
        // The end has to lie below the start. From 0 to 90 degrees it becomes -270, three quarters
        // of the ellipse by way of the top. Equal angles give a full turn.
        while (end >= a0)
            end -= 2 * std::numbers::pi;
        cairo_arc_negative(cr, 0, 0, 1, a0, end);
        if (kind != ArcKind::kArc)
            cairo_close_path(cr);
        cairo_restore(cr);
    };
    if (kind == ArcKind::kArc) {
        if (!d->PenVisible())
            return true;
        d->Prepare();
        d->ApplyPen(false);
        cairo_set_line_width(d->cr, w);
        path(true);
        cairo_stroke(d->cr);
        return true;
    }
    FillAndStroke(d, path);
    return true;
}
} // namespace

// Records an arc, pie or chord: counter-clockwise on the device as it is drawn.
static bool RecordArcShape(CDC& dc, Device* d, GdiPath& path, ArcKind kind, int l, int t, int r, int b, int xs,
                           int ys, int xe, int ye)
{
    DevRect rc = Normalise(d->ToDevice({l, t}), d->ToDevice({r, b}));
    POINT s = d->ToDevice({xs, ys});
    POINT e = d->ToDevice({xe, ye});
    const double cx = (double(rc.l) + rc.r) / 2.0, cy = (double(rc.t) + rc.b) / 2.0;
    const double rx = (double(rc.r) - rc.l) / 2.0, ry = (double(rc.b) - rc.t) / 2.0;
    if (rx <= 0 || ry <= 0)
        return false;
    const double a0 = std::atan2((s.y - cy) / ry, (s.x - cx) / rx);
    double a1 = std::atan2((e.y - cy) / ry, (e.x - cx) / rx);
    // The same rule as in DrawArcShape, so that a recorded shape covers the same part of the
    // ellipse as a drawn one.
    while (a1 >= a0)
        a1 -= 2 * std::numbers::pi;
    std::vector<POINT> pts;
    // The centre comes first; closing the figure then gives both straight sides.
    if (kind == ArcKind::kPie)
        pts.push_back(POINT{int(std::lround(cx)), int(std::lround(cy))});
    AppendArcPoints(pts, cx, cy, rx, ry, a0, a1);
    RecordDevicePoints(dc, path, std::move(pts), kind != ArcKind::kArc);
    return true;
}

bool CDC::Arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    if (Out() && Recording())
        return RecordArcShape(*this, Out(), *m_path, ArcKind::kArc, l, t, r, b, xs, ys, xe, ye);
    return Out() && DrawArcShape(Out(), ArcKind::kArc, l, t, r, b, xs, ys, xe, ye);
}

bool CDC::Pie(int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    if (Out() && Recording())
        return RecordArcShape(*this, Out(), *m_path, ArcKind::kPie, l, t, r, b, xs, ys, xe, ye);
    return Out() && DrawArcShape(Out(), ArcKind::kPie, l, t, r, b, xs, ys, xe, ye);
}

bool CDC::Chord(int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    if (Out() && Recording())
        return RecordArcShape(*this, Out(), *m_path, ArcKind::kChord, l, t, r, b, xs, ys, xe, ye);
    return Out() && DrawArcShape(Out(), ArcKind::kChord, l, t, r, b, xs, ys, xe, ye);
}

// Fills with the given brush without selecting it: brush and drawing mode are swapped in the state
// for the one fill and put back. The mode is set to copying, so an inverting mode has no effect
// here. The right and bottom edge stay unpainted.
void CDC::FillRect(const RECT& r, CBrush* brush)
{
    Device* d = Out();
    if (!d || !brush || brush->IsNull())
        return;
    DevRect rc = Normalise(d->ToDevice({r.left, r.top}), d->ToDevice({r.right, r.bottom}));
    auto savedBrush = d->st.brush;
    int savedRop = d->st.rop2;
    d->st.brush = brush->Data();
    d->st.rop2 = R2_COPYPEN;
    if (d->BrushVisible()) {
        d->Prepare();
        d->ApplyBrush();
        cairo_rectangle(d->cr, rc.l, rc.t, double(rc.r) - rc.l, double(rc.b) - rc.t);
        cairo_fill(d->cr);
    }
    d->st.brush = savedBrush;
    d->st.rop2 = savedRop;
}

void CDC::FillSolidRect(const RECT& r, COLORREF c)
{
    CBrush b(c);
    FillRect(r, &b);
}

// The region is taken in device pixels, without the mapping. Unlike FillRect this keeps the
// current drawing mode.
void CDC::FillRgn(const CRgn* rgn, CBrush* brush)
{
    Device* d = Out();
    if (!d || !rgn || rgn->IsNull() || !brush || brush->IsNull())
        return;
    auto saved = d->st.brush;
    d->st.brush = brush->Data();
    if (d->BrushVisible()) {
        d->Prepare();
        d->ApplyBrush();
        for (const RECT& r : rgn->GetRects())
            cairo_rectangle(d->cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_fill(d->cr);
    }
    d->st.brush = saved;
}

// Bitwise raster operation of a source image onto an image target, inside the clip.
static void ImageRop(Device* d, DevRect dst, cairo_surface_t* src, int sx, int sy, DWORD rop)
{
    cairo_surface_t* target = d->Target();
    const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    // The box is cut to the image first and to the clip next, so the loops below stay inside the
    // target's memory.
    cairo_rectangle_int_t whole{std::max(0, dst.l), std::max(0, dst.t), 0, 0};
    whole.width = std::min(dst.r, tw) - whole.x;
    whole.height = std::min(dst.b, th) - whole.y;
    if (whole.width <= 0 || whole.height <= 0)
        return;
    cairo_region_t* area = cairo_region_create_rectangle(&whole);
    if (d->st.clip)
        cairo_region_intersect(area, d->st.clip);
    cairo_surface_flush(target);
    if (src)
        cairo_surface_flush(src);
    uint8_t* td = cairo_image_surface_get_data(target);
    const int ts = cairo_image_surface_get_stride(target);
    const uint8_t* sd = src ? cairo_image_surface_get_data(src) : nullptr;
    const int ss = src ? cairo_image_surface_get_stride(src) : 0;
    const int sw = src ? cairo_image_surface_get_width(src) : 0, sh = src ? cairo_image_surface_get_height(src) : 0;
    for (int i = 0, n = cairo_region_num_rectangles(area); i < n; ++i) {
        cairo_rectangle_int_t rr;
        cairo_region_get_rectangle(area, i, &rr);
        for (int y = rr.y; y < rr.y + rr.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(td + size_t(y) * ts);
            for (int x = rr.x; x < rr.x + rr.width; ++x) {
                uint32_t s = 0;
                if (sd) {
                    // Counted from the uncut corner, so cutting does not shift the picture: with
                    // dst.l = -5 and sx = 0, column 0 takes source column 5. Where the source has
                    // no pixel, the target keeps its own.
                    int px = x - dst.l + sx, py = y - dst.t + sy;
                    if (px < 0 || py < 0 || px >= sw || py >= sh)
                        continue;
                    s = reinterpret_cast<const uint32_t*>(sd + size_t(py) * ss)[px] & 0xFFFFFF;
                }
                // The operation works on the 24 colour bits only, and the pixel is written back
                // opaque.
                uint32_t v = row[x] & 0xFFFFFF;
                switch (rop) {
                case SRCINVERT: v ^= s; break;
                case SRCAND: v &= s; break;
                case SRCPAINT: v |= s; break;
                case DSTINVERT: v ^= 0xFFFFFF; break;
                default: break;
                }
                row[x] = 0xFF000000u | v;
            }
        }
    }
    cairo_surface_mark_dirty(target);
    cairo_region_destroy(area);
}

void CDC::InvertRect(const RECT& r)
{
    Device* d = Out();
    if (!d)
        return;
    DevRect rc = Normalise(d->ToDevice({r.left, r.top}), d->ToDevice({r.right, r.bottom}));
    // With an overlay the inversion is handed to it in any drawing mode, since the call itself
    // means inverting.
    if (d->overlay) {
        FeedbackOverlay::Item item;
        item.kind = FeedbackOverlay::Kind::kFilledRect;
        item.points = {{rc.l, rc.t}, {rc.r, rc.b}};
        d->overlay->Toggle(std::move(item));
        return;
    }
    if (d->IsImageTarget()) {
        ImageRop(d, rc, nullptr, 0, 0, DSTINVERT);
        return;
    }
    // Other surfaces offer no pixels to change, so the difference with white does the inversion.
    d->Prepare();
    cairo_set_operator(d->cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(d->cr, 1, 1, 1);
    cairo_rectangle(d->cr, rc.l, rc.t, double(rc.r) - rc.l, double(rc.b) - rc.t);
    cairo_fill(d->cr);
}

bool CDC::PatBlt(int x, int y, int w, int h, DWORD rop)
{
    Device* d = Out();
    if (!d)
        return false;
    // Negative sizes are put in order later, when the corners are mapped.
    RECT r{x, y, x + w, y + h};
    switch (rop) {
    case PATCOPY:
        if (d->st.brush)
            FillRect(r, d->st.brushObj ? d->st.brushObj : GetStockBrush(WHITE_BRUSH));
        return true;
    case BLACKNESS: FillSolidRect(r, 0); return true;
    case WHITENESS: FillSolidRect(r, 0xFFFFFF); return true;
    // Both invert what is there; the brush takes no part in it.
    case DSTINVERT:
    case PATINVERT: InvertRect(r); return true;
    default: return false;
    }
}

bool CDC::GradientFill(const TRIVERTEX* v, uint32_t nv, const void* mesh, uint32_t nMesh, DWORD mode)
{
    Device* d = Out();
    if (!d || !v || !mesh || nv == 0)
        return false;
    auto col = [&](const TRIVERTEX& t, double* rgb) {
        // The channels have 16 bits, of which the upper eight are used: 0xFF00 gives 255 and so
        // 1.0.
        rgb[0] = (t.Red >> 8) / 255.0;
        rgb[1] = (t.Green >> 8) / 255.0;
        rgb[2] = (t.Blue >> 8) / 255.0;
    };
    d->Prepare();
    cairo_t* cr = d->cr;
    if (mode == GRADIENT_FILL_TRIANGLE) {
        const auto* tri = static_cast<const GRADIENT_TRIANGLE*>(mesh);
        // Triangles in device pixels, in a per-thread list so a warm fill allocates nothing.
        thread_local std::vector<MeshTriangle> tris;
        tris.clear();
        // Only the box of the mesh is painted, not the whole surface.
        long minX = LONG_MAX, minY = LONG_MAX, maxX = LONG_MIN, maxY = LONG_MIN;
        // The indices of all triangles are checked before anything is painted, so one bad index
        // leaves the surface as it was.
        for (uint32_t i = 0; i < nMesh; ++i) {
            const uint32_t idx[3] = {tri[i].Vertex1, tri[i].Vertex2, tri[i].Vertex3};
            if (idx[0] >= nv || idx[1] >= nv || idx[2] >= nv)
                return false;
            MeshTriangle& m = tris.emplace_back();
            for (int k = 0; k < 3; ++k) {
                const TRIVERTEX& t = v[idx[k]];
                const POINT q = d->ToDevice({t.x, t.y});
                minX = std::min<long>(minX, q.x);
                minY = std::min<long>(minY, q.y);
                maxX = std::max<long>(maxX, q.x);
                maxY = std::max<long>(maxY, q.y);
                m.p[k] = q;
                m.rgb[k][0] = uint8_t(t.Red >> 8);
                m.rgb[k][1] = uint8_t(t.Green >> 8);
                m.rgb[k][2] = uint8_t(t.Blue >> 8);
            }
        }
        // Tries the cached form first and builds a mesh pattern when that does not apply.
        if (nMesh > 0 && FillMeshCached(cr, tris.data(), tris.size(), minX, minY, maxX, maxY))
            return true;
        cairo_pattern_t* p = CreateMeshPattern(tris.data(), tris.size());
        cairo_set_source(cr, p);
        if (nMesh > 0) {
            // The largest coordinates are pixels that belong to the box, hence the 1 added to both
            // sizes.
            cairo_rectangle(cr, double(minX), double(minY), double(maxX - minX) + 1, double(maxY - minY) + 1);
            cairo_fill(cr);
        }
        cairo_pattern_destroy(p);
        return true;
    }
    if (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)
        return false;
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    // Rectangles are painted as they are checked: those before a bad index remain on the surface
    // when the call returns false.
    for (uint32_t i = 0; i < nMesh; ++i) {
        if (rects[i].UpperLeft >= nv || rects[i].LowerRight >= nv)
            return false;
        const TRIVERTEX& a = v[rects[i].UpperLeft];
        const TRIVERTEX& b = v[rects[i].LowerRight];
        POINT pa = d->ToDevice({a.x, a.y}), pb = d->ToDevice({b.x, b.y});
        // The colour changes along one axis only, so the other coordinate is left at 0. Exchanged
        // corners keep their colours, as the line runs between the mapped points themselves.
        cairo_pattern_t* p = mode == GRADIENT_FILL_RECT_H ? cairo_pattern_create_linear(pa.x, 0, pb.x, 0)
                                                          : cairo_pattern_create_linear(0, pa.y, 0, pb.y);
        double c0[3], c1[3];
        col(a, c0);
        col(b, c1);
        cairo_pattern_add_color_stop_rgb(p, 0, c0[0], c0[1], c0[2]);
        cairo_pattern_add_color_stop_rgb(p, 1, c1[0], c1[1], c1[2]);
        DevRect rc = Normalise(pa, pb);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, rc.l, rc.t, double(rc.r) - rc.l, double(rc.b) - rc.t);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
    return true;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    Device* d = Out();
    if (!d || !d->IsImageTarget())
        return CLR_INVALID;
    POINT p = d->ToDevice({x, y});
    return d->image.GetPixel(p.x, p.y);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF c)
{
    Device* d = Out();
    if (!d || !d->IsImageTarget())
        return CLR_INVALID;
    POINT p = d->ToDevice({x, y});
    // Writes straight to the image, past the context, so the clip has to be tested by hand.
    if (d->st.clip && !cairo_region_contains_point(d->st.clip, p.x, p.y))
        return CLR_INVALID;
    d->image.SetPixel(p.x, p.y, c);
    return c & 0xFFFFFF;
}

// ---------------------------------------------------------------- Bitmaps

bool CDC::BitBlt(int x, int y, int w, int h, const CDC* src, int xSrc, int ySrc, DWORD rop)
{
    Device* d = Out();
    if (!d)
        return false;
    if (rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT || rop == PATINVERT)
        return PatBlt(x, y, w, h, rop);
    if (!src || !src->Out())
        return false;
    Device* s = src->Out();
    cairo_surface_t* srcSurf = s->Target();
    if (!srcSurf)
        return false;
    DevRect dr = Normalise(d->ToDevice({x, y}), d->ToDevice({x + w, y + h}));
    // Source positions use the source's attribute device, since that is the mapping its caller
    // sees.
    const Device* sa = src->Attr();
    DevRect sr = Normalise(sa->ToDevice({xSrc, ySrc}), sa->ToDevice({xSrc + w, ySrc + h}));
    if (rop == SRCINVERT && d->overlay) {
        FeedbackOverlay::Item item;
        item.kind = FeedbackOverlay::Kind::kImage;
        item.points = {{dr.l, dr.t}, {dr.r, dr.b}};
        item.image = s->image.Data();
        item.imageOrigin = {sr.l, sr.t};
        d->overlay->Toggle(std::move(item));
        return true;
    }
    if (rop == SRCINVERT || rop == SRCAND || rop == SRCPAINT) {
        if (d->IsImageTarget()) {
            ImageRop(d, dr, srcSurf, sr.l, sr.t, rop);
            return true;
        }
        if (rop != SRCINVERT)
            return false;
        d->Prepare();
        cairo_set_operator(d->cr, CAIRO_OPERATOR_DIFFERENCE);
    } else if (rop == SRCCOPY) {
        d->Prepare();
        cairo_set_operator(d->cr, CAIRO_OPERATOR_SOURCE);
    } else {
        return false;
    }
    cairo_surface_t* use = srcSurf;
    bool temp = false;
    if (srcSurf == d->Target()) {
        // Copying within one image: take the source pixels first.
        use = cairo_surface_create_similar_image(srcSurf, CAIRO_FORMAT_RGB24, std::max(1, dr.r - dr.l),
                                                 std::max(1, dr.b - dr.t));
        cairo_t* c2 = cairo_create(use);
        // Shifted so that the wanted part starts at (0, 0) of the copy, which is why the source
        // origin is reset below.
        cairo_set_source_surface(c2, srcSurf, -sr.l, -sr.t);
        cairo_set_operator(c2, CAIRO_OPERATOR_SOURCE);
        cairo_paint(c2);
        cairo_destroy(c2);
        sr.l = sr.t = 0;
        temp = true;
    }
    // Places the source so that its pixel sr.l falls on dr.l: with 100 and 30 the shift is 70. The
    // size comes from the destination alone, and nothing is scaled.
    cairo_set_source_surface(d->cr, use, dr.l - sr.l, dr.t - sr.t);
    cairo_pattern_set_filter(cairo_get_source(d->cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(d->cr, dr.l, dr.t, dr.r - dr.l, dr.b - dr.t);
    cairo_fill(d->cr);
    if (temp)
        cairo_surface_destroy(use);
    return true;
}

static bool PaintScaled(Device* d, cairo_surface_t* surf, DevRect sr, DevRect dr)
{
    // An empty source would mean a division by zero below, and an empty destination has nothing to
    // show.
    if (sr.r <= sr.l || sr.b <= sr.t || dr.r <= dr.l || dr.b <= dr.t)
        return false;
    d->Prepare();
    cairo_t* cr = d->cr;
    // cairo_paint covers the whole clip, so the destination is made the clip. It is set before the
    // scaling, in device pixels.
    cairo_rectangle(cr, dr.l, dr.t, dr.r - dr.l, dr.b - dr.t);
    cairo_clip(cr);
    // Move to the destination corner, scale, then shift the source: a source 100 wide shown 50
    // wide is scaled by 0.5, and its corner lands on the destination's.
    cairo_translate(cr, dr.l, dr.t);
    cairo_scale(cr, double(dr.r - dr.l) / (sr.r - sr.l), double(dr.b - dr.t) / (sr.b - sr.t));
    cairo_set_source_surface(cr, surf, -sr.l, -sr.t);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    d->clipDirty = true;  // the extra clip goes with the next preparation
    return true;
}

bool CDC::StretchBlt(int x, int y, int w, int h, const CDC* src, int xSrc, int ySrc, int wSrc, int hSrc,
                     DWORD rop)
{
    Device* d = Out();
    if (!d || !src || !src->Out() || rop != SRCCOPY)
        return false;
    cairo_surface_t* surf = src->Out()->Target();
    // Scaling within one image is refused, as PaintScaled would read pixels it is just writing.
    if (!surf || surf == d->Target())
        return false;
    const Device* sa = src->Attr();
    DevRect sr = Normalise(sa->ToDevice({xSrc, ySrc}), sa->ToDevice({xSrc + wSrc, ySrc + hSrc}));
    DevRect dr = Normalise(d->ToDevice({x, y}), d->ToDevice({x + w, y + h}));
    return PaintScaled(d, surf, sr, dr);
}

bool CDC::DrawBitmap(const CBitmap& bmp, const RECT& dest)
{
    Device* d = Out();
    if (!d || bmp.IsNull())
        return false;
    SIZE s = bmp.GetSize();
    DevRect dr = Normalise(d->ToDevice({dest.left, dest.top}), d->ToDevice({dest.right, dest.bottom}));
    return PaintScaled(d, bmp.Surface(), {0, 0, s.cx, s.cy}, dr);
}

// ---------------------------------------------------------------- Clipping

// A context over someone else's cairo context (a window being painted) shows what that
// context's clip lets through, not the size it was attached with.
static cairo_rectangle_int_t ExternalPaintExtents(Device* d)
{
    // Applies our base matrix, so that the extents come back in device pixels.
    d->Prepare();
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(d->cr, &x0, &y0, &x1, &y1);
    const auto whole = [](double v) { return int(std::clamp(v, -1073741824.0, 1073741824.0)); };
    // Rounded outwards, so a pixel that is partly visible counts as visible.
    const int l = whole(std::floor(x0)), t = whole(std::floor(y0));
    return {l, t, whole(std::ceil(x1)) - l, whole(std::ceil(y1)) - t};
}

static cairo_region_t* DeviceBounds(const Device* d)
{
    if (d->kind == Device::kExternal) {
        const cairo_rectangle_int_t shown = ExternalPaintExtents(const_cast<Device*>(d));
        return cairo_region_create_rectangle(&shown);
    }
    // A device without a size counts as 1 << 24 pixels wide or high, enough to act as unbounded.
    cairo_rectangle_int_t r{0, 0, d->info.width > 0 ? d->info.width : 1 << 24,
                            d->info.height > 0 ? d->info.height : 1 << 24};
    return cairo_region_create_rectangle(&r);
}

// No clip at all counts as one rectangle, the whole device. That differs from an empty clip, which
// shows nothing and is reported as NULLREGION.
static int ClipKind(const Device* d)
{
    if (!d->st.clip)
        return SIMPLEREGION;
    int n = cairo_region_num_rectangles(d->st.clip);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Combines the clip with a region in device pixels on both devices. cairo learns of it at the next
// Prepare, through clipDirty. RGN_COPY without a region removes the clip.
int CDC::SelectClipRgn(const CRgn* rgn, int mode)
{
    int result = RGN_ERROR;
    ForBoth(*this, Out(), m_hAttribDC, [&](Device* d) {
        cairo_region_t* r = RegionOf(rgn);
        if (mode == RGN_COPY || !d->st.clip) {
            if (d->st.clip)
                cairo_region_destroy(d->st.clip);
            d->st.clip = nullptr;
            if (r) {
                // The clip is a copy, so the caller may change or delete its region afterwards.
                d->st.clip = mode == RGN_COPY || mode == RGN_AND || mode == RGN_OR ? cairo_region_copy(r) : nullptr;
                if (mode == RGN_DIFF || mode == RGN_XOR) {
                    // Taking a region away from no clip needs something to take it from: the
                    // bounds of the device stand in.
                    d->st.clip = DeviceBounds(d);
                    if (mode == RGN_DIFF)
                        cairo_region_subtract(d->st.clip, r);
                    else
                        cairo_region_xor(d->st.clip, r);
                }
            }
        } else if (r) {
            switch (mode) {
            case RGN_AND: cairo_region_intersect(d->st.clip, r); break;
            case RGN_OR: cairo_region_union(d->st.clip, r); break;
            case RGN_XOR: cairo_region_xor(d->st.clip, r); break;
            case RGN_DIFF: cairo_region_subtract(d->st.clip, r); break;
            default: break;
            }
        }
        d->clipDirty = true;
        result = ClipKind(d);
    });
    return result;
}

int CDC::IntersectClipRect(int l, int t, int r, int b)
{
    if (!Attr())
        return RGN_ERROR;
    // The corners are mapped here because SelectClipRgn expects device pixels. Later changes of
    // the mapping do not move the clip.
    DevRect rc = Normalise(Attr()->ToDevice({l, t}), Attr()->ToDevice({r, b}));
    CRgn rgn;
    rgn.CreateRectRgn(rc.l, rc.t, rc.r, rc.b);
    return SelectClipRgn(&rgn, RGN_AND);
}

int CDC::ExcludeClipRect(int l, int t, int r, int b)
{
    if (!Attr())
        return RGN_ERROR;
    DevRect rc = Normalise(Attr()->ToDevice({l, t}), Attr()->ToDevice({r, b}));
    CRgn rgn;
    rgn.CreateRectRgn(rc.l, rc.t, rc.r, rc.b);
    return SelectClipRgn(&rgn, RGN_DIFF);
}

int CDC::GetClipBox(RECT* r) const
{
    const Device* d = Attr();
    if (!d || !r)
        return RGN_ERROR;
    cairo_rectangle_int_t e;
    if (d->st.clip)
        cairo_region_get_extents(d->st.clip, &e);
    else if (d->kind == Device::kExternal)
        e = ExternalPaintExtents(const_cast<Device*>(d));
    else
        e = {0, 0, d->info.width, d->info.height};
    // The corners are mapped back but not reordered: under a mapping with y upwards the box has
    // its top greater than its bottom.
    POINT p[2] = {{e.x, e.y}, {e.x + e.width, e.y + e.height}};
    p[0] = d->ToLogical(p[0]);
    p[1] = d->ToLogical(p[1]);
    *r = {p[0].x, p[0].y, p[1].x, p[1].y};
    return ClipKind(d);
}

bool CDC::PtVisible(int x, int y) const
{
    const Device* d = Attr();
    if (!d)
        return false;
    POINT p = d->ToDevice({x, y});
    if (d->st.clip)
        return cairo_region_contains_point(d->st.clip, p.x, p.y);
    // A side without a size has no far limit.
    return p.x >= 0 && p.y >= 0 && (d->info.width <= 0 || p.x < d->info.width) &&
           (d->info.height <= 0 || p.y < d->info.height);
}

bool CDC::RectVisible(const RECT& r) const
{
    const Device* d = Attr();
    if (!d)
        return false;
    DevRect rc = Normalise(d->ToDevice({r.left, r.top}), d->ToDevice({r.right, r.bottom}));
    cairo_rectangle_int_t q{rc.l, rc.t, rc.r - rc.l, rc.b - rc.t};
    // A copy, so that both cases end with a region this function destroys. Partial overlap counts
    // as visible.
    cairo_region_t* area = d->st.clip ? cairo_region_copy(d->st.clip) : DeviceBounds(d);
    bool vis = cairo_region_contains_rectangle(area, &q) != CAIRO_REGION_OVERLAP_OUT;
    cairo_region_destroy(area);
    return vis;
}

// ---------------------------------------------------------------- Text

void Device::SetLayoutText(std::wstring_view text)
{
    // The font comes first, because the early return below keeps the layout as it is, and it has
    // to have the right font by then.
    ApplyLayoutFont();
    thread_local std::string u;
    Utf8WithOffsetsInto(u, text, nullptr);
    TabsAsSpaces(u);
    // The same text again keeps the lines pango has laid out (measuring, then drawing).
    const char* current = pango_layout_get_text(layout);
    // strlen sees the whole text, since zeros were replaced during the conversion.
    if (current && std::strlen(current) == u.size() && std::memcmp(current, u.data(), u.size()) == 0)
        return;
    pango_layout_set_text(layout, u.data(), int(u.size()));
}

// Width of the layout in device pixels (already scaled to the font's size).
static double LayoutWidthPx(Device* d)
{
    PangoRectangle logical;
    pango_layout_get_extents(d->layout, nullptr, &logical);
    // Pango's units to pixels, then from the layout size to the font's real size.
    return logical.width / double(PANGO_SCALE) * LayoutScale(d->metrics.em);
}

// LayoutWidthPx of text in the realised font, from the device's recent measurements
// when the same text was measured in the same font and size.
static double MeasuredWidthPx(Device* d, std::wstring_view text)
{
    thread_local std::string u;
    Utf8WithOffsetsInto(u, text, nullptr);
    TabsAsSpaces(u);
    const uint64_t font = d->st.font->serial;
    for (const Device::MeasuredWidth& m : d->measuredWidths)
        if (m.font == font && m.em == d->realisedEm && m.text == u)
            return m.widthPx;
    d->SetLayoutText(text);
    // The oldest slot is overwritten, in turn. The key includes the size because the same font has
    // other widths under another mapping. The font must have been realised before the call.
    Device::MeasuredWidth& slot = d->measuredWidths[d->nextMeasured++ % d->measuredWidths.size()];
    slot.font = font;
    slot.em = d->realisedEm;
    slot.text = u;
    slot.widthPx = LayoutWidthPx(d);
    return slot.widthPx;
}

bool CDC::TextOut(int x, int y, std::wstring_view text)
{
    return CDC::ExtTextOut(x, y, 0, nullptr, text);
}

namespace {
// Counted per thread, and raised only by ShowLayoutLine.
thread_local uint64_t g_textLinesSkipped = 0;

// True when the box of a text line (offsets from its reference point, before turning by
// `angle`), grown by a margin for antialiasing and hinting, misses the clip of an image
// target: drawing it would change no pixel.
bool TextLineOutsideClip(cairo_t* cr, POINT p, double angle, double l, double t, double r, double b)
{
    if (cairo_surface_get_type(cairo_get_group_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0)  // user units are pixels
        return false;
    // Two pixels plus a quarter of the line's height on each side. Too large a margin only draws a
    // line needlessly; too small a one would lose pixels.
    const double margin = 2 + 0.25 * (b - t);
    l -= margin, t -= margin, r += margin, b += margin;
    double x0 = l, y0 = t, x1 = r, y1 = b;
    if (angle != 0) {
        const double c = std::cos(angle), s = std::sin(angle);
        // The box starts inside out, then grows to hold the four turned corners, so the test stays
        // on upright boxes.
        x0 = y0 = HUGE_VAL;
        x1 = y1 = -HUGE_VAL;
        for (const double px : {l, r})
            for (const double py : {t, b}) {
                const double qx = px * c - py * s, qy = px * s + py * c;
                x0 = std::min(x0, qx), x1 = std::max(x1, qx);
                y0 = std::min(y0, qy), y1 = std::max(y1, qy);
            }
    }
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    // If the numbers are not finite the line is drawn. Boxes that merely touch the clip's edge
    // share no pixel with it.
    return !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)
               ? false
               : p.x + x1 <= cx0 || p.x + x0 >= cx1 || p.y + y1 <= cy0 || p.y + y0 >= cy1;
}
} // namespace

uint64_t gdi::TextLinesSkippedOutsideClip()
{
    return g_textLinesSkipped;
}

// Draws one laid-out line at a logical point. width and baseline are in device pixels, and k leads
// from layout units to them. Without ink extents the test for lines outside the clip is left out.
// The caller must have prepared the context and realised the font.
void gdi::ShowLayoutLine(Device* d, PangoLayout* layout, int x, int y, double width, double baseline, double k,
                         const PangoRectangle* ink)
{
    cairo_t* cr = d->cr;
    const double asc = d->metrics.ascent, desc = d->metrics.descent;
    POINT p = d->ToDevice({x, y});
    double dx = 0;
    // TA_CENTER includes the bit of TA_RIGHT, so it serves as the mask for the three horizontal
    // cases; TA_BASELINE does the same for the vertical ones.
    switch (d->st.align & TA_CENTER) {
    case TA_RIGHT: dx = -width; break;
    case TA_CENTER: dx = -width / 2; break;
    default: break;
    }
    double by = 0;  // baseline relative to the reference point
    switch (d->st.align & TA_BASELINE) {
    case TA_BASELINE: by = 0; break;
    case TA_BOTTOM: by = -desc; break;
    default: by = asc; break;
    }
    // Escapement turns counter-clockwise in logical space: under a y-up mapping that
    // is the other way round on the device.
    const double esc = d->st.font ? d->st.font->lf.lfEscapement : 0;
    // Escapement counts tenths of a degree: 900 becomes -90 degrees, a counter-clockwise quarter
    // turn where y points down. The sign changes when exactly one axis is mirrored.
    const double sense = d->ScaleX() * d->ScaleY() < 0 ? -1.0 : 1.0;
    const double angle = esc != 0 ? -sense * esc / 10.0 * std::numbers::pi / 180.0 : 0.0;
    if (ink && ink->width > 0 && ink->height > 0) {
        const double s = k / PANGO_SCALE, top = by - baseline;
        // Glyphs may reach beyond the line's nominal box, as slanted ones do, so the test uses
        // whichever goes further.
        const double l = std::min(dx, dx + ink->x * s), r = std::max(dx + width, dx + (ink->x + ink->width) * s);
        const double t = std::min(by - asc, top + ink->y * s), b = std::max(by + desc, top + (ink->y + ink->height) * s);
        if (TextLineOutsideClip(cr, p, angle, l, t, r, b)) {
            ++g_textLinesSkipped;
            return;
        }
    }
    cairo_save(cr);
    cairo_translate(cr, p.x, p.y);
    if (esc != 0)
        cairo_rotate(cr, angle);
    // The background is drawn after turning, so it turns with the text, and before the glyphs, so
    // it lies under them.
    if (d->st.bkMode == OPAQUE) {
        d->SetSourceColor(d->st.bkColor);
        cairo_rectangle(cr, dx, by - asc, width, asc + desc);
        cairo_fill(cr);
    }
    // The move is in device pixels and therefore comes before the scaling.
    cairo_translate(cr, dx, by - baseline);
    cairo_scale(cr, k, k);
    d->SetSourceColor(d->st.textColor);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

bool CDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, std::wstring_view text)
{
    Device* d = Out();
    if (!d)
        return false;
    // With this flag the given position is ignored, and the current one is used and later
    // advanced.
    if (d->st.align & TA_UPDATECP) {
        x = d->st.cur.x;
        y = d->st.cur.y;
    }
    d->RealiseFont();
    d->Prepare();
    cairo_t* cr = d->cr;
    if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
        DevRect rc = Normalise(d->ToDevice({rect->left, rect->top}), d->ToDevice({rect->right, rect->bottom}));
        if (options & ETO_OPAQUE) {
            d->SetSourceColor(d->st.bkColor);
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            cairo_rectangle(cr, rc.l, rc.t, double(rc.r) - rc.l, double(rc.b) - rc.t);
            cairo_fill(cr);
        }
        // Narrows the clip for this text only; marking it dirty makes the next Prepare remove it.
        if (options & ETO_CLIPPED) {
            cairo_rectangle(cr, rc.l, rc.t, double(rc.r) - rc.l, double(rc.b) - rc.t);
            cairo_clip(cr);
            d->clipDirty = true;
        }
    }
    // Tested only here, because a call without text is still used to paint or clip the rectangle.
    if (text.empty())
        return true;
    d->SetLayoutText(text);
    const double k = LayoutScale(d->metrics.em);
    const double width = LayoutWidthPx(d);
    const double baseline = pango_layout_get_baseline(d->layout) / double(PANGO_SCALE) * k;
    ShowLayoutLine(d, d->layout, x, y, width, baseline, k);
    if (d->st.align & TA_UPDATECP) {
        // The width goes back to logical units, 48 pixels at scale 2 being 24. The sum is made in
        // 64 bits and limited, and y does not change.
        const double advance = width / std::fabs(d->ScaleX());
        MoveTo(LONG(std::clamp<int64_t>(int64_t(x) + RoundMap(advance), INT32_MIN, INT32_MAX)), y);
    }
    return true;
}

bool CDC::GetTextMetricsW(TEXTMETRICW* tm) const
{
    Device* d = Attr();
    if (!d || !tm)
        return false;
    d->RealiseFont();
    const double sx = std::fabs(d->ScaleX()), sy = std::fabs(d->ScaleY());
    const FontMetricsPx& m = d->metrics;
    // The answer depends on font, measured values, scales and resolution, and all of them must
    // agree for a kept result to be reused.
    const auto same = [&](const Device::GivenMetrics& g) {
        return g.font == d->st.font->serial && std::memcmp(&g.metrics, &m, sizeof m) == 0 && g.sx == sx &&
               g.sy == sy && g.dpiX == d->info.dpiX && g.dpiY == d->info.dpiY;
    };
    // A font of 0 marks a slot not used yet.
    for (const Device::GivenMetrics& g : d->givenMetrics)
        if (g.font != 0 && same(g)) {
            *tm = g.tm;
            return true;
        }
    *tm = TEXTMETRICW{};
    tm->tmAscent = RoundMap(m.ascent / sy);
    tm->tmDescent = RoundMap(m.descent / sy);
    // Huge fonts saturate instead of overflowing.
    auto sat = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    tm->tmHeight = sat(int64_t(tm->tmAscent) + tm->tmDescent);
    // The part of the cell above the em: ascent 15 and descent 4 with an em of 16 give a height of
    // 19 and a leading of 3.
    tm->tmInternalLeading = std::max<LONG>(0, sat(int64_t(tm->tmHeight) - RoundMap(m.em / sy)));
    tm->tmExternalLeading = RoundMap(m.lineGap / sy);
    tm->tmAveCharWidth = RoundMap(m.avgWidth / sx);
    tm->tmMaxCharWidth = RoundMap(m.maxWidth / sx);
    const LOGFONTW& lf = d->st.font->lf;
    tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    tm->tmItalic = lf.lfItalic;
    tm->tmUnderlined = lf.lfUnderline;
    tm->tmStruckOut = lf.lfStrikeOut;
    tm->tmCharSet = lf.lfCharSet;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmDigitizedAspectX = d->info.dpiX;
    tm->tmDigitizedAspectY = d->info.dpiY;
    Device::GivenMetrics& g = d->givenMetrics[d->nextGivenMetrics++ % d->givenMetrics.size()];
    g.font = d->st.font->serial;
    g.metrics = m;
    g.sx = sx;
    g.sy = sy;
    g.dpiX = d->info.dpiX;
    g.dpiY = d->info.dpiY;
    g.tm = *tm;
    return true;
}

bool CDC::GetTextExtentPoint32W(std::wstring_view text, SIZE* size) const
{
    Device* d = Attr();
    if (!d || !size)
        return false;
    d->RealiseFont();
    const double sy = std::fabs(d->ScaleY());
    size->cx = text.empty() ? 0 : RoundMap(MeasuredWidthPx(d, text) / std::fabs(d->ScaleX()));
    // Rounded once, after adding. tmHeight adds two rounded values and can differ by one: 14.4 and
    // 3.4 give 18 here and 17 there.
    size->cy = RoundMap(d->metrics.ascent / sy + d->metrics.descent / sy);
    return true;
}

SIZE CDC::GetTextExtent(std::wstring_view text) const
{
    SIZE s;
    GetTextExtentPoint32W(text, &s);
    return s;
}

bool CDC::GetTextExtentExPointW(std::wstring_view text, int maxExtent, int* fit, std::vector<int>* dx,
                                SIZE* size) const
{
    Device* d = Attr();
    if (!d)
        return false;
    d->RealiseFont();
    // Offsets tie each character to its place in the UTF-8 text, which is what Pango's cluster
    // indices refer to.
    std::vector<int> offsets;
    std::string u = Utf8WithOffsets(text, &offsets);
    TabsAsSpaces(u);
    d->ApplyLayoutFont();
    pango_layout_set_text(d->layout, u.data(), int(u.size()));
    const double k = LayoutScale(d->metrics.em);
    const double sx = std::fabs(d->ScaleX());
    // Right edge of each character's cluster, in layout units, by byte index.
    std::vector<double> endAt(u.size() + 1, -1.0);
    // Clusters are the smallest units with a place of their own, such as a letter with its accent.
    // Bytes where no cluster starts keep -1.
    PangoLayoutIter* it = pango_layout_get_iter(d->layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_cluster_extents(it, nullptr, &logical);
        int idx = pango_layout_iter_get_index(it);
        if (idx >= 0 && idx < int(endAt.size()))
            endAt[idx] = double(logical.x + logical.width);
    } while (pango_layout_iter_next_cluster(it));
    pango_layout_iter_free(it);
    std::vector<int> ext(text.size());
    double last = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A character inside a cluster takes the cluster's right edge.
        double e = -1;
        // Goes back from the character's byte to the nearest start of a cluster. If none is found,
        // the previous extent is repeated.
        for (int b = offsets[i]; b >= 0 && e < 0; --b)
            e = endAt[b];
        if (e < 0)
            e = last;
        // The running maximum keeps the extents from falling, even where text running right to
        // left places later characters further left.
        last = std::max(last, e);
        ext[i] = RoundMap(last / PANGO_SCALE * k / sx);
    }
    if (fit) {
        // The number of leading characters that fit. As the extents do not fall, the first one too
        // wide ends the count.
        int n = 0;
        while (n < int(ext.size()) && ext[n] <= maxExtent)
            ++n;
        *fit = n;
    }
    if (size) {
        size->cx = ext.empty() ? 0 : ext.back();
        const double sy = std::fabs(d->ScaleY());
        size->cy = RoundMap(d->metrics.ascent / sy + d->metrics.descent / sy);
    }
    // Moved out last, because the count and the size above still read the list.
    if (dx)
        *dx = std::move(ext);
    return true;
}
