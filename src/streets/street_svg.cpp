// The plain SVG picture of the street classes, reached through the shape dispatcher.
#include <cmath>
#include <cwchar>

#include "figures/ol_arc.h"
#include "lines/shape_svg.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_svg_paint.h"
#include "shapes/style.h"
#include "streets/curb_return.h"

namespace {

bool WriteStreetShapeSvg(const kShape& shape, XmlCursor& xml, void* context, int flag)
{
    if (auto* curb = dynamic_cast<const kCrbRet*>(&shape)) {
        curb->WriteSvg(xml, context, flag);
        return true;
    }
    return false;
}

const bool g_streetSvgInstalled = (SetShapeSvgExtension(&WriteStreetShapeSvg), true);

} // namespace

void kCrbRet::WriteSvg(XmlCursor& xml, void* context, int flag) const
{
    if (!(flag & 0xFF))
        return;
    const SPoint &s = tangentA, &e = tangentB, &c = apex, &o = arcCentre;
    const int weight = GetStyle().GetDrawnLineWeight();
    if (!(c == o) && std::fabs(SPoint::Distance(o, s) - SPoint::Distance(o, e)) < weight * 0.25) {
        const double turn = (double(e.y) - s.y) * (double(c.x) - s.x) - (double(c.y) - s.y) * (double(e.x) - s.x);
        olArc(s, e, turn > 0 ? 2 : 1, o).WriteSvg(xml, context, flag);
    } else {
        wchar_t d[160];
        std::swprintf(d, 160, L"M%d,%d Q%d,%d %d,%d", s.x, s.y, c.x, c.y, e.x, e.y);
        xml.AddElem(L"path");
        xml.SetAttrib(L"d", d);
        xml.SetAttrib(L"fill", L"none");
    }
    xml.SetAttrib(L"data-korrinproxy", L"curbreturn");
    WriteShapeSvgPaint(xml, *this);
    xml.SetAttrib(L"stroke-width", weight);
}
