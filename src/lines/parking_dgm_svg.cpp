// The editor's SVG form of a row of parking stalls.
#include <algorithm>
#include <cmath>

#include "figures/ol_arc.h"
#include "lines/parking.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/dgm_scale.h"
#include "shapes/spoint.h"
#include "shapes/svg_writer.h"

namespace {

// Strips spaces, and only spaces, from both ends. An all-blank text is already empty after the
// first loop, and the caller then skips its paths.
void ParkingSvgTrim(std::wstring& text)
{
    while (!text.empty() && text.back() == L' ')
        text.pop_back();
    size_t b = 0;
    while (b < text.size() && text[b] == L' ')
        ++b;
    text.erase(0, b);
}

} // namespace

void kLnParking::AppendTeePaths(int32_t p, std::wstring& text) const
{
    for (const olLn& separator : StallLines) {
        // The stem covers the last p units of the stall line: a length of 500 and a p of 50 give
        // 450 to 500. When p reaches the stall length, the whole separator is the stem.
        const double from = std::max(0.0, double(StallLength) - p);
        olLn stem(from == 0 ? separator.PtStart : separator.GetPointAtDistance(from), separator.PtStop);
        stem.Dgm_AppendPath(text);
        const SPoint end = separator.PtStop;
        const SPoint mid = stem.GetMidPoint();
        const int32_t d[2] = {int32_t(int64_t(end.x) - mid.x), int32_t(int64_t(end.y) - mid.y)};
        // The bar is the stem shifted until its middle lies on the stall's end, then turned a
        // quarter about that end.
        olLn bar = stem;
        bar.Offset(d);
        bar.RotateAbout(1.5707963267948966, end);
        if (!(bar.PtStart == bar.PtStop)) {
            // Both ends are copied first because the first move changes PtStart. The distances are
            // negative, so the ends move apart by p / 2 each; a bar without length has no
            // direction and is left alone.
            const SPoint a = bar.PtStart, b = bar.PtStop;
            bar.PtStart.MoveToward(b, -p / 2.0);
            bar.PtStop.MoveToward(a, -p / 2.0);
        }
        bar.Dgm_AppendPath(text);
    }
}

void kLnParking::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    SvgUtil::UniteBounds(extent, GetBounds());
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"parkingStalls");
    SvgUtil::AddShapeMetadata(writer, this, state);
    const bool tee = StallStyle == 2;
    SvgUtil::AddMetaString(markup, L"separator", tee ? L"tee" : L"line");
    SvgUtil::SetMetaInt(markup, L"width", StallWidth);
    SvgUtil::SetMetaInt(markup, L"length", StallLength);
    // Measured from square and wrapped into one turn: a stall angle of 60 degrees gives 330, not
    // the 30 of the status text. An angle just short of square rounds up to 360 and is written as
    // 0.
    int rotation = RoundHalfTowardZero(NormalizeAngle(StallAngle - 1.5707963267948966) / 0.017453293);
    if (rotation == 360)
        rotation = 0;
    SvgUtil::SetMetaInt(markup, L"rotation", rotation);
    SvgUtil::AddMetaString(markup, L"type", StallLength < StallWidth ? (tee ? L"parallel2" : L"parallel1") : L"standard");
    markup.IntoElem();
    const outlineFigure& outline = Outline;
    outline.Dgm_ExportSvg(writer, state, L"core");
    markup.SetAttrib(L"stroke-opacity", L"0.0");
    markup.SetAttrib(L"fill", L"none");

    std::wstring d;
    if (StallLines.empty()) {
        outline.Dgm_AppendPath(d);
    } else {
        // The base line ends at the last stall, so a line of 100 with stalls every 30 is drawn to
        // 90. The through point is taken from the outline itself, which keeps a curved line on its
        // curve.
        olArc base(outline.GetStartPoint(), StallLines.back().PtStart);
        base.SetThroughPoint(outline.GetPointAtDistance(outline.GetLength() / 2));
        base.Dgm_AppendPath(d);
        if (tee) {
            double foot = 1.0;
            int units = 0;
            if (state.scale) {
                units = int16_t(state.scale->unitsPerUnit);
                if (state.scale->worldUnit != 2)
                    foot = Scale::MetersPerUnit(2) / Scale::MetersPerUnit(state.scale->worldUnit);
            }
            // Half a foot in drawing units: at 100 units a foot the tee size is 50. Without a
            // scale, units stays 0 and so does the size.
            AppendTeePaths(RoundHalfTowardZero(0.5 * units * foot), d);
        } else {
            for (const olLn& separator : StallLines)
                separator.Dgm_AppendPath(d);
        }
    }
    ParkingSvgTrim(d);
    if (!d.empty()) {
        markup.AddElem(L"path");
        markup.SetAttrib(L"jqv-role", L"drawPath");
        markup.SetAttrib(L"jqv-agent", L"polyArc");
        SvgUtil::SetPathData(writer, d);
        markup.SetAttrib(L"fill", L"none");
        markup.AddElem(L"path");
        markup.SetAttrib(L"jqv-role", L"selectable");
        markup.SetAttrib(L"jqv-agent", L"polyArc");
        SvgUtil::SetPathData(writer, d);
        SvgUtil::SetSelectionLineStyle(writer);
        markup.SetAttrib(L"fill", L"none");
    }
    markup.OutOfElem();
}
