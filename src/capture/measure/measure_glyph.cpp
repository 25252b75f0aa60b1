// The drawing rules shared by measured points, station lines and triangulation networks.
#include "capture/measure/measure_glyph.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/settings_mgr.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"

namespace MeasureRules {

namespace {

// Turns point sizes and settings into world-unit geometry and draws the common marks with it.
// Sizes take one of two paths, chosen by m_interactive: the screen path goes through pixels and
// world units per pixel, the output path through twips and the drawing's scale. Results pass
// through saturating conversions such as this one, which expects a value that is not NaN; callers
// test for finite values first where one could occur. A label is measured, boxed and drawn in the
// current font, so a LabelStyleScope has to be alive before LabelBox is called.
int32_t SaturateMeasure(double r)
{
    if (r >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

// MulDiv(n, dpi, 72): the product over 72, rounded half away from zero.
int32_t PointsToPixels(int points, int dpi)
{
    return RoundHalfAway(double(points) * double(dpi) / 72.0);
}

// A context that reports no usable resolution is treated as 96 dpi, which keeps marker sizes above
// zero.
int VerticalDpi(SDC& dc)
{
    const int dpi = dc.GetDeviceCaps(LOGPIXELSY);
    return dpi > 0 ? dpi : 96;
}

} // namespace

int32_t RoundHalfAway(double v)
{
    if (!std::isfinite(v))
        return 0;
    // Negative values are mirrored, because floor(v + 0.5) alone would take -2.5 to -2; this way
    // 2.5 gives 3 and -2.5 gives -3.
    return SaturateMeasure(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

int32_t Truncate(double v)
{
    if (!std::isfinite(v))
        return 0;
    return SaturateMeasure(std::trunc(v));
}

int SettingInt(const wchar_t* section, const wchar_t* key, int def)
{
    CSettingsMgr* store = DgmScale::Environment().userSettings;
    return store ? store->GetProfileIntW(section, key, def) : def;
}

bool MarkersIncluded()
{
    return SettingInt(L"PrintMeasurements", L"InclFmMarkers", 0) != 0;
}

int32_t MarkerHalfSize(SDC& dc, int points)
{
    // On screen the size is fixed in whole pixels first and then scaled to world units, rounded
    // up. Three points at 96 dpi are 4 pixels, or 400 units at 100 units per pixel.
    if (dc.m_interactive) {
        const double px = double(PointsToPixels(points, VerticalDpi(dc)));
        const double wpp = dc.GetWorldPerPixel();
        return std::max<int32_t>(0, SaturateMeasure(std::isfinite(wpp) ? std::ceil(px * wpp) : 0.0));
    }
    const double zoom = std::isfinite(dc.GetTextZoomX()) ? dc.GetTextZoomX() : 1.0;
    // One point is 20 twips, so three points at zoom 1 are 60 twips, which the scale then takes to
    // paper size and on to world units.
    const int32_t twips = RoundHalfAway(points * 20.0 * zoom);
    const DgmScale& s = dc.GetScale();
    return RoundHalfAway(s.TwipsToPaper(twips) * s.ratio * s.unitsPerUnit);
}

void DrawGlyph(SDC& dc, const SPoint& p, int32_t h, int markerKind, int enclosureKind)
{
    // The edges are computed in 64 bits, so a point near the 32-bit limit gives a clipped glyph
    // and not one with swapped sides.
    const int64_t l64 = int64_t(p.x) - h, r64 = int64_t(p.x) + h, t64 = int64_t(p.y) + h, b64 = int64_t(p.y) - h;
    const int l = SaturateMeasure(double(l64)), r = SaturateMeasure(double(r64));
    const int t = SaturateMeasure(double(t64)), b = SaturateMeasure(double(b64));
    // The enclosure is drawn before the marker, since a filled shape drawn later would cover it.
    // Unknown kinds draw nothing.
    if (enclosureKind == 1) {
        dc.Ellipse(l, t, r, b);
    } else if (enclosureKind == 2) {
        dc.Rectangle(l, t, r, b);
    } else if (enclosureKind == 3) {
        dc.Rectangle(l, t, r, b);
        dc.Ellipse(l, t, r, b);
    }
    switch (markerKind) {
    case 1:
        // Uses colour 0, not the pen colour, and marks a single pixel whatever h is.
        dc.CDC::SetPixel(p.x, p.y, 0);
        break;
    case 2:
        dc.MoveTo(p.x, t);
        dc.LineTo(p.x, b);
        dc.MoveTo(l, p.y);
        dc.LineTo(r, p.y);
        break;
    case 3:
        dc.MoveTo(l, t);
        dc.LineTo(r, b);
        dc.MoveTo(r, t);
        dc.LineTo(l, b);
        break;
    default:
        break;
    }
}

void DrawPlusMark(SDC& dc, const WorldRect& box)
{
    const SPoint c = RectCenter(box);
    dc.MoveTo(c.x, box.top);
    dc.LineTo(c.x, box.bottom);
    dc.MoveTo(box.left, c.y);
    dc.LineTo(box.right, c.y);
}

SIZE MeasureLabel(SDC& dc, const std::wstring& text)
{
    SIZE ext{1, 1};
    // The size is set again on failure, so nothing the failed call may have stored is used.
    if (!dc.GetTextExtentPoint32W(text, &ext))
        ext = SIZE{1, 1};
    return ext;
}

WorldRect LabelBox(SDC& dc, const SPoint& p, int32_t h, const std::wstring& label)
{
    if (label.empty())
        return {};
    const SIZE ext = MeasureLabel(dc, label);
    // The box sits up and to the right of the point by 4/3 h, with its bottom centre there. For a
    // point at 0,0 with h = 300 and text of 200 by 50, left is 300, right 500, bottom 400 and top
    // 450.
    const int64_t lift = (4 * int64_t(h)) / 3;
    const int64_t cx = p.x + lift;
    const int64_t bottom = p.y + lift;
    const int64_t half = ext.cx / 2;
    WorldRect r;
    r.bottom = SaturateMeasure(double(bottom));
    r.top = SaturateMeasure(double(bottom + ext.cy));
    r.left = SaturateMeasure(double(cx - half));
    r.right = SaturateMeasure(double(cx + half));
    return r;
}

void DrawLabelText(SDC& dc, const WorldRect& box, const std::wstring& label)
{
    if (label.empty())
        return;
    const SPoint c = RectCenter(box);
    dc.DrawTextAt(c.x, c.y, label);
}

void DrawLabelWithLeader(SDC& dc, const SPoint& from, const WorldRect& box, const std::wstring& label)
{
    if (label.empty())
        return;
    DrawLabelText(dc, box, label);
    const int32_t mid = RectCenter(box).x;
    dc.MoveTo(from.x, from.y);
    dc.LineTo(mid, box.bottom);
    dc.MoveTo(box.left, box.bottom);
    dc.LineTo(box.right, box.bottom);
}

int32_t LabelFontTwips(SDC& dc, const wchar_t* section)
{
    double twips = double(SettingInt(section, L"FontHeightPts", 7)) * 20.0;
    // On screen the height is divided by both zoom factors. Seven points are 140 twips; zoom 2
    // makes that 70, text zoom 2 makes it 35, and -35 is returned. An unusable text zoom is
    // reported and the division left out.
    if (dc.m_interactive) {
        const double zoom = dc.GetZoom();
        if (std::isfinite(zoom) && zoom > 0)
            twips = std::ceil(twips / zoom);
        const double textZoom = dc.GetTextZoomX();
        if (textZoom == 0 || !std::isfinite(textZoom))
            DgmScale::ReportDivisorZero(__FILE__, __LINE__);
        else
            twips = RoundHalfAway(twips / textZoom);
    }
    // The lower bound of 1 matters because a LOGFONT height of 0 selects a default size, while a
    // negative one asks for character height.
    return -std::clamp(RoundHalfAway(twips), 1, 1 << 20);
}

LabelStyleScope::LabelStyleScope(SDC& dc, const wchar_t* section)
    : m_dc(dc), m_hAlign(dc.m_hAlign), m_vAlign(dc.m_vAlign), m_textBk(dc.m_textBkColor)
{
    // The font is read before the new one is selected, because m_font is what the destructor puts
    // back.
    dc.GetLogFont(m_font);
    LOGFONTW lf = m_font;
    lf.lfHeight = LabelFontTwips(dc, section);
    dc.SelectLogFont(lf);
    dc.m_hAlign = 1;
    dc.m_vAlign = 1;
    dc.m_textBkColor = 0xFFFFFFFF;
    dc.SetTextColor(dc.m_penColor);
}

LabelStyleScope::~LabelStyleScope()
{
    m_dc.SelectLogFont(m_font);
    m_dc.m_hAlign = m_hAlign;
    m_dc.m_vAlign = m_vAlign;
    m_dc.m_textBkColor = m_textBk;
}

int32_t OutputLineWeight(SDC& dc)
{
    const double zoom = std::isfinite(dc.GetTextZoomX()) ? dc.GetTextZoomX() : 1.0;
    // Zoom 1 gives 10 twips, half a point; fractions round up, so 1.25 gives 13.
    const int32_t twips = SaturateMeasure(std::ceil(zoom * 10.0));
    return dc.GetScale().TwipsToLu(twips);
}

WorldRect GrowRect(const WorldRect& r, int32_t g)
{
    // g is widened before it is negated, as the smallest 32-bit value has no positive counterpart.
    return WorldRect{SaturatingAdd(r.left, -int64_t(g)), SaturatingAdd(r.top, g), SaturatingAdd(r.right, g),
                     SaturatingAdd(r.bottom, -int64_t(g))};
}

WorldRect SquareAround(const SPoint& p, int32_t h)
{
    return GrowRect(WorldRect{p.x, p.y, p.x, p.y}, h);
}

bool RectHolds(const WorldRect& r, const SPoint& p)
{
    // Points on the edges count as inside. An empty rectangle holds no point, so the empty box of
    // an unlabelled mark cannot be hit.
    return !r.IsEmpty() && r.left <= p.x && p.x <= r.right && r.bottom <= p.y && p.y <= r.top;
}

} // namespace MeasureRules
