// The editor's SVG elements of the rectangle, square, rounded rectangle, circle and
// ellipse, and their outlines.
#include <algorithm>
#include <cmath>

#include "figures/closed_figures.h"
#include "figures/rounded_wrap.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/svg_writer.h"

namespace {

// Saturates instead of wrapping. Callers subtract in 64 bits first, so a box centred at INT32_MIN
// with width 100 gets INT32_MIN as its x rather than a large positive number.
int32_t ClosedSvgClamp(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void ClosedSvgAttr(XmlCursor& markup, std::wstring_view tag, std::wstring_view name, int64_t value)
{
    markup.SetAttrib(name, SvgUtil::FormatIntAttribute(tag, name, ClosedSvgClamp(value)));
}

// Has to run before any attribute is written, because the SetAttrib calls that follow apply to the
// element added here. An empty role leaves jqv-role out altogether.
void ClosedSvgStart(XmlCursor& markup, std::wstring_view tag, std::wstring_view role)
{
    markup.AddElem(tag);
    if (!role.empty())
        markup.SetAttrib(L"jqv-role", role);
}

// A rotation worth writing: finite and not 0.
bool ClosedSvgTurned(double rotation) { return rotation != 0 && std::isfinite(rotation); }

} // namespace

void cfRect::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const
{
    (void)state;
    XmlCursor& markup = writer.Markup();
    ClosedSvgStart(markup, L"rect", role);
    // Any side below 5, negative ones included, is written as 4: 3 and -100 both become 4, while 5
    // stays 5. Only the markup is affected; m_box keeps its sizes.
    const int32_t w = m_box.width < 5 ? 4 : m_box.width;
    const int32_t h = m_box.height < 5 ? 4 : m_box.height;
    SPoint c = m_box.centre;
    if (ClosedSvgTurned(m_box.rotation)) {
        // The rotate() written below names no centre, so it turns about the origin. Turning the
        // centre back by the same angle first lets that rotation bring the box to its real place.
        c.RotateAbout(-m_box.rotation, SPoint(0, 0));
        markup.SetAttrib(L"transform", L"rotate(" + Scale::FormatFixed(Scale::ToDegrees(m_box.rotation), 6) + L")");
    }
    // The halves are whole numbers: a width of 5 about centre 0 starts at x = -2.
    ClosedSvgAttr(markup, L"rect", L"x", int64_t(c.x) - w / 2);
    ClosedSvgAttr(markup, L"rect", L"y", int64_t(c.y) - h / 2);
    ClosedSvgAttr(markup, L"rect", L"width", w);
    ClosedSvgAttr(markup, L"rect", L"height", h);
    ClosedSvgAttr(markup, L"rect", L"rx", 1);
    ClosedSvgAttr(markup, L"rect", L"ry", 1);
}

void cfRect::Dgm_AppendPath(std::wstring& text) const
{
    // The stored corners already include the rotation, so no transform is needed. The trailing
    // space lets another outline follow in the same string.
    const SPoint* p = m_box.corners.pt;
    text += L"M" + Scale::FormatPoint(p[0].x, p[0].y) + L" L" + Scale::FormatPoint(p[1].x, p[1].y) + L" L" +
            Scale::FormatPoint(p[2].x, p[2].y) + L" L" + Scale::FormatPoint(p[3].x, p[3].y) + L" z ";
}

void cfSq::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const
{
    cfRect::Dgm_ExportSvg(writer, state, role);
    // Must come after the base export, since it marks the rect element that call has just added.
    writer.Markup().SetAttrib(L"jqv-agent", L"square");
}

void cfRndRect::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const
{
    (void)state;
    XmlCursor& markup = writer.Markup();
    ClosedSvgStart(markup, L"rect", role);
    const int32_t w = m_box.width < 5 ? 4 : m_box.width;
    const int32_t h = m_box.height < 5 ? 4 : m_box.height;
    const SPoint c = m_box.centre;
    ClosedSvgAttr(markup, L"rect", L"x", int64_t(c.x) - w / 2);
    ClosedSvgAttr(markup, L"rect", L"y", int64_t(c.y) - h / 2);
    ClosedSvgAttr(markup, L"rect", L"width", w);
    ClosedSvgAttr(markup, L"rect", L"height", h);
    // Here rotate() names the centre, so unlike in cfRect x and y come from the centre as it
    // stands.
    if (ClosedSvgTurned(m_box.rotation))
        markup.SetAttrib(L"transform", L"rotate(" + Scale::FormatFixed(Scale::ToDegrees(m_box.rotation), 6) + L" " +
                                           std::to_wstring(c.x) + L"," + std::to_wstring(c.y) + L")");
    const int32_t r = m_radius != 0 ? m_radius : 1;
    ClosedSvgAttr(markup, L"rect", L"rx", r);
    ClosedSvgAttr(markup, L"rect", L"ry", r);
}

void cfCirc::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const
{
    (void)state;
    XmlCursor& markup = writer.Markup();
    ClosedSvgStart(markup, L"circle", role);
    const SPoint c = Centre();
    ClosedSvgAttr(markup, L"circle", L"cx", c.x);
    ClosedSvgAttr(markup, L"circle", L"cy", c.y);
    // Without an inner figure the radius is 0; an odd width rounds down, 101 giving 50.
    ClosedSvgAttr(markup, L"circle", L"r", m_inner ? m_inner->GetWidth() / 2 : 0);
}

void cfCirc::Dgm_AppendPath(std::wstring& text) const
{
    // The outline is whatever the inner figure appends; without one the text stays unchanged.
    if (m_inner)
        m_inner->Dgm_AppendPath(text);
}

void cfEllip::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const
{
    (void)state;
    XmlCursor& markup = writer.Markup();
    ClosedSvgStart(markup, L"ellipse", role);
    SPoint c = m_box.GetBoxCenter();
    const double rotation = m_box.GetRotation();
    if (ClosedSvgTurned(rotation)) {
        // Same turning back as in cfRect, using the full angle, while the text keeps two decimals:
        // 0.5 radians is written as 28.65.
        c.RotateAbout(-rotation, SPoint(0, 0));
        markup.SetAttrib(L"transform", L"rotate(" + Scale::FormatFixed(Scale::ToDegrees(rotation), 2) + L")");
    }
    ClosedSvgAttr(markup, L"ellipse", L"cx", c.x);
    ClosedSvgAttr(markup, L"ellipse", L"cy", c.y);
    // No minimum applies to the half axes, so a width of 1 gives rx 0.
    ClosedSvgAttr(markup, L"ellipse", L"rx", m_box.GetWidth() / 2);
    ClosedSvgAttr(markup, L"ellipse", L"ry", m_box.GetHeight() / 2);
}
