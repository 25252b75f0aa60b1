// The editor's SVG form of the crosswalk: edit lines, items and painted stripes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "figures/crosswalk.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/dgm_scale.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

// Upper limit on the bars written for one crosswalk, the same number at which BarCount is capped.
constexpr int64_t kMaxBars = 100000;

// The new line stays the cursor's current element on return, so the caller can add further
// attributes to it with SetAttrib straight after the call.
void CrosswalkSvgLine(XmlCursor& markup, std::wstring_view role, const SPoint& a, const SPoint& b)
{
    markup.AddElem(L"line");
    markup.SetAttrib(L"jqv-role", role);
    markup.SetAttrib(L"x1", SvgUtil::FormatIntAttribute(L"line", L"x1", a.x));
    markup.SetAttrib(L"y1", SvgUtil::FormatIntAttribute(L"line", L"y1", a.y));
    markup.SetAttrib(L"x2", SvgUtil::FormatIntAttribute(L"line", L"x2", b.x));
    markup.SetAttrib(L"y2", SvgUtil::FormatIntAttribute(L"line", L"y2", b.y));
}

// Takes 64-bit values because a start plus an offset along a very long axis can leave the 32-bit
// range, and clamps them just before formatting. The rect stays current for the caller's fill or
// stroke attributes.
void CrosswalkSvgRect(XmlCursor& markup, int64_t x, int64_t y, int64_t w, int64_t h)
{
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    markup.AddElem(L"rect");
    markup.SetAttrib(L"x", SvgUtil::FormatIntAttribute(L"rect", L"x", clamp(x)));
    markup.SetAttrib(L"y", SvgUtil::FormatIntAttribute(L"rect", L"y", clamp(y)));
    markup.SetAttrib(L"width", SvgUtil::FormatIntAttribute(L"rect", L"width", clamp(w)));
    markup.SetAttrib(L"height", SvgUtil::FormatIntAttribute(L"rect", L"height", clamp(h)));
}

// The colour is set in here and not by the caller: when the band has no four corners no path is
// added, and an attribute set afterwards would land on the element before it.
void CrosswalkSvgBand(const SvgWriter& writer, const olLn& edge, int32_t width, int16_t a, int16_t b,
                      const std::wstring& colour)
{
    std::vector<SPoint> p;
    edge.GetBandCorners(width, a, b, p);
    if (p.size() != 4)
        return;
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"path");
    SvgUtil::SetPathData(writer, L"M" + Scale::FormatPoint(p[0].x, p[0].y) + L" L" + Scale::FormatPoint(p[1].x, p[1].y) +
                                     L" L" + Scale::FormatPoint(p[2].x, p[2].y) + L" L" +
                                     Scale::FormatPoint(p[3].x, p[3].y) + L" z");
    markup.SetAttrib(L"fill", colour);
    markup.SetAttrib(L"stroke-width", 0);
    markup.SetAttrib(L"stroke-opacity", 0);
}

} // namespace

void cfCrossWalk::Dgm_ExportCrosswalk(const SvgWriter& writer, int32_t lineWidth, bool snapToStreet,
                                      ShapePathContext& state)
{
    ksLn line;
    ksFill fill;
    ksText text;
    // Fills all three styles, of which the line's colour is used here: it paints both the bars and
    // the edge bands.
    state.ResolveStyles(line, fill, text);
    viColor paint(0, 0);
    line.GetLineColor(paint);
    const std::wstring colour = paint.ToSvgColor();

    XmlCursor& markup = writer.Markup();
    // These values belong to the caller's group, so they must be written before IntoElem makes the
    // group's children the target. Styles 1, 2 and 3 all become "vertical".
    SvgUtil::AddMetaString(markup, L"stripeType", style != 0 ? L"vertical" : L"horizontal");
    SvgUtil::SetMetaBool(markup, L"snapToStreet", snapToStreet);
    SvgUtil::SetMetaInt(markup, L"topLeftEndCapAngle", Slant(1));
    SvgUtil::SetMetaInt(markup, L"topRightEndCapAngle", Slant(2));
    SvgUtil::SetMetaInt(markup, L"bottomLeftEndCapAngle", Slant(3));
    SvgUtil::SetMetaInt(markup, L"bottomRightEndCapAngle", Slant(4));
    markup.IntoElem();

    const olLn& axis = Axis();
    CrosswalkSvgLine(markup, L"core", axis.PtStart, axis.PtStop);
    markup.SetAttrib(L"stroke-width", 0);
    markup.SetAttrib(L"stroke-opacity", 0);
    const SPoint centre = axis.GetMidPoint();
    const int32_t width = Width();
    // Both halves truncate toward zero, so the line stays centred for an odd width: 601 gives 300
    // and -300.
    CrosswalkSvgLine(markup, L"coreWidth", axis.OffsetPerpendicular(centre, double(width / 2)),
                     axis.OffsetPerpendicular(centre, double(width / -2)));
    markup.SetAttrib(L"stroke-width", 0);
    markup.SetAttrib(L"stroke-opacity", 0);
    CrosswalkSvgLine(markup, L"coreTop", LeftSide().PtStart, LeftSide().PtStop);
    SvgUtil::SetSelectionLineStyle(writer);
    CrosswalkSvgLine(markup, L"coreBottom", RightSide().PtStart, RightSide().PtStop);
    SvgUtil::SetSelectionLineStyle(writer);

    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"crosswalkStripes");
    const double rotation = GetRotation();
    // The rects below are laid out along x about the axis midpoint, and this transform turns them
    // as a group onto the real axis.
    if (rotation != 0 && std::isfinite(rotation))
        markup.SetAttrib(L"transform", L"rotate(" + Scale::FormatFixed(Scale::ToDegrees(rotation), 6) + L" " +
                                           std::to_wstring(centre.x) + L"," + std::to_wstring(centre.y) + L")");
    markup.IntoElem();
    const int64_t length = RoundHalfTowardZero(axis.GetLength());
    // Top left corner of the unturned body: a length of 1000 and a width of 600 about (500, 0)
    // give (0, -300).
    const int64_t x0 = int64_t(centre.x) - length / 2;
    const int64_t y0 = int64_t(centre.y) - width / 2;
    // The body is shortened by half a line width at both ends, so 1000 with a line of 30 starts at
    // 15 and is 970 long. A line as wide as the body is long takes nothing off.
    const int64_t lw = lineWidth < length ? lineWidth : 0;
    CrosswalkSvgRect(markup, x0 + lw / 2, y0, length - lw, width);
    markup.SetAttrib(L"stroke-width", 0);
    markup.SetAttrib(L"stroke-opacity", 0);
    if (style != 0) {
        const DgmScale* scale = state.scale;
        int64_t bar = 0;
        if (scale) {
            // A bar is one foot in world units: at 1000 units to the metre that is 304.8, rounded
            // to 305. Without a scale the bar stays 0.
            const double f = scale->worldUnit == 2 ? 1.0 : Scale::MetersPerUnit(2) / Scale::MetersPerUnit(scale->worldUnit);
            bar = Scale::RoundHalfDown(scale->unitsPerUnit * f);
        }
        const int64_t gap = bar * 3 / 2;
        // A bar of 0 would never advance: no bars then; a stored length far beyond any
        // street stops after as many bars as a layout ever draws.
        if (bar > 0) {
            int64_t written = 0;
            // The remainder after whole pitches is shared by both ends. Length 1000 with bar 120
            // and gap 180 leaves 100, so bars start at (180 + 100) / 2 = 140, 440 and 740, and the
            // last ends at 860, again 140 from the end.
            for (int64_t o = (gap + length % (bar + gap)) / 2; bar + o < length && written < kMaxBars;
                 o += bar + gap, ++written) {
                CrosswalkSvgRect(markup, x0 + o, y0, bar, width);
                markup.SetAttrib(L"fill", colour);
            }
        }
    } else {
        const bool turned = rotation != 0 && std::isfinite(rotation);
        // The stored sides already lie in turned position and the group's transform would turn
        // them a second time, so the figure is turned back while they are written. The condition
        // must match the one that wrote the transform.
        if (turned)
            RotateAbout(-rotation, centre);
        CrosswalkSvgBand(writer, LeftSide(), lineWidth, Slant(1), Slant(2), colour);
        CrosswalkSvgBand(writer, RightSide(), lineWidth, Slant(3), Slant(4), colour);
        if (turned)
            RotateAbout(rotation, centre);
    }
    // Two steps out pair with the two IntoElem calls, one for the stripes group and one for the
    // caller's group.
    markup.OutOfElem();
    markup.OutOfElem();
}
