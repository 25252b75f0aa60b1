/*
 * Writes a shape's line and fill as SVG attributes, where an effective colour of -1 becomes "none"
 * and 0x1000000 leaves the attribute out.
 */
#include "shapes/shape_svg_paint.h"

#include <cwchar>

#include "core/vi_color.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape.h"

std::wstring SvgColorText(int32_t c)
{
    // Room for seven characters and the terminator. Red is the low byte of the value, so 0x123456
    // becomes #563412.
    wchar_t buf[8];
    std::swprintf(buf, 8, L"#%02X%02X%02X", unsigned(c & 0xFF), unsigned((c >> 8) & 0xFF), unsigned((c >> 16) & 0xFF));
    return buf;
}

void WriteShapeSvgPaint(XmlCursor& xml, const kShape& shape)
{
    const kStyle& style = shape.GetStyle();
    viColor c;
    const bool width = (style.IncludeBits & 0x1) != 0;
    if (style.GetLineColor(c)) {
        const int32_t v = c.GetEffectiveColor();
        if (v == -1) {
            xml.SetAttrib(L"stroke", L"none");
        } else if (v != 0x1000000) {
            xml.SetAttrib(L"stroke", SvgColorText(v));
            if (width)
                xml.SetAttrib(L"stroke-width", int(style.LineWeightLu));
        }
    } else if (width) {
        xml.SetAttrib(L"stroke-width", int(style.LineWeightLu));
    }
    if (style.GetFillColor(c)) {
        const int32_t v = c.GetEffectiveColor();
        if (v == -1)
            xml.SetAttrib(L"fill", L"none");
        else if (v != 0x1000000)
            xml.SetAttrib(L"fill", SvgColorText(v));
    }
}
