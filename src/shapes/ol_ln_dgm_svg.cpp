// The editor's SVG form of the straight line: its element, path data, partial path,
// trimmed copy and the corners of a skewed band along it.
#include <cmath>

#include "platform/xml/xml_cursor.h"
#include "shapes/figure.h"
#include "shapes/svg_writer.h"

void olLn::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const
{
    (void)state;
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"line");
    if (!role.empty())
        markup.SetAttrib(L"jqv-role", role);
    markup.SetAttrib(L"x1", SvgUtil::FormatIntAttribute(L"line", L"x1", PtStart.x));
    markup.SetAttrib(L"y1", SvgUtil::FormatIntAttribute(L"line", L"y1", PtStart.y));
    markup.SetAttrib(L"x2", SvgUtil::FormatIntAttribute(L"line", L"x2", PtStop.x));
    markup.SetAttrib(L"y2", SvgUtil::FormatIntAttribute(L"line", L"y2", PtStop.y));
}

void olLn::Dgm_AppendPath(std::wstring& text) const
{
    // The text is appended with a trailing space, so further path pieces can follow directly.
    text += L"M" + Scale::FormatPoint(PtStart.x, PtStart.y) + L" L" + Scale::FormatPoint(PtStop.x, PtStop.y) + L" ";
}

void olLn::Dgm_AppendPartialPath(std::wstring& text, double from, double to) const
{
    if (!std::isfinite(from) || !std::isfinite(to))
        return;
    // Both distances are measured from the start. If they round to the same point, no path is
    // added.
    const SPoint p = from == 0 ? PtStart : GetPointAtDistance(from);
    const SPoint q = to == 0 ? PtStart : GetPointAtDistance(to);
    if (p == q)
        return;
    olLn(p, q).Dgm_AppendPath(text);
}

outlineFigure* olLn::GetTrimmedCopy(double atStart, double atEnd) const
{
    // Minus infinity would pass the length test in CreateTrimmed, so non-finite trims are refused
    // here. The caller owns the copy, which is null if the trims use up the line.
    if (!std::isfinite(atStart) || !std::isfinite(atEnd))
        return nullptr;
    return CreateTrimmed(atStart, atEnd);
}

void olLn::GetBandCorners(int32_t width, int16_t startSkew, int16_t stopSkew, std::vector<SPoint>& points) const
{
    // Without a positive width the list keeps its old contents; otherwise it is resized to exactly
    // four points.
    if (width <= 0)
        return;
    points.resize(4);
    // A cosine this small is a right angle: dividing by it would throw the corners past
    // the coordinate range.
    auto reach = [width](double turn) {
        // Stretching by 1 / cos keeps the band's thickness at a skewed end: width 10 at 60 degrees
        // reaches 10 along the cut, which is 5 across the line.
        const double c = std::cos(std::fabs(turn));
        return std::fabs(c) < 1e-9 ? width * 0.5 : (width * 0.5) / c;
    };
    const SPoint s = PtStart;
    if (startSkew == 0) {
        // The half width truncates but the step back uses the full width: for 7, one corner lies 3
        // from the line and the other 4, so the thickness stays 7.
        const SPoint p = OffsetPerpendicular(s, double(width / 2));
        points[0] = p;
        points[1] = p;
        points[1].MoveToward(s, double(width));
    } else {
        const double t = startSkew * 3.141592653589793 / 180;
        SPoint p = OffsetPerpendicular(s, double(width / 2));
        // The turned point only supplies the direction; the corner is then measured afresh from s.
        p.RotateAbout(t, s);
        const double e = reach(t);
        points[0] = s;
        points[0].MoveToward(p, e);
        points[1] = points[0];
        points[1].MoveToward(s, 2 * e);
    }
    const SPoint e0 = PtStop;
    // The negative offset puts corner 2 on the same side as corner 1, so the four points go round
    // the band without crossing.
    const double k = -(width / 2);
    if (stopSkew == 0) {
        const SPoint q = OffsetPerpendicular(e0, k);
        points[2] = q;
        points[3] = q;
        points[3].MoveToward(e0, double(width));
    } else {
        const double u = stopSkew * 3.141592653589793 / 180;
        SPoint q = OffsetPerpendicular(e0, k);
        q.RotateAbout(u, e0);
        const double e = reach(u);
        points[2] = e0;
        points[2].MoveToward(q, e);
        points[3] = points[2];
        points[3].MoveToward(e0, 2 * e);
    }
}
