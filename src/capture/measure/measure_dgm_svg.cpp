// The editor's SVG form of the measurements: the station line (axis, zero mark, tick,
// station crosses, letters, head arrow, station list in its metadata) and the
// triangulation network (reference points, markers, measurement table).
#include <algorithm>
#include <cmath>
#include <string>

#include "capture/measure/station_ln.h"
#include "capture/measure/triang_net.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/closed_figures.h"
#include "lines/ln_term.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/dgm_scale.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

// Writes station lines and triangulation networks as SVG groups through the writer's shared
// XmlCursor. Each group gets its attributes and metadata first, then the cursor steps inside for
// the visible children, so AddElem, SetAttrib, IntoElem and OutOfElem must keep their order.
// Tables for the metadata are built in a separate XmlCursor and then appended as text. Mark and
// font sizes are fractions of the longer side of the extent, and coordinate sums are made in 64
// bits and clamped to 32. Text is flipped with scale(1,-1), which is why its y values are negated.
int32_t MeasureSvgClamp(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Returns the path text of one segment built from an empty string, so callers can join several
// segments into a single d attribute.
std::wstring MeasureSvgLinePath(const SPoint& a, const SPoint& b)
{
    std::wstring text;
    olLn(a, b).Dgm_AppendPath(text);
    return text;
}

// Strips spaces only, not tabs or line breaks. Text made up of spaces comes back empty, which the
// callers test to leave out a path element.
std::wstring MeasureSvgTrim(const std::wstring& text)
{
    size_t b = 0, e = text.size();
    while (b < e && text[b] == L' ')
        ++b;
    while (e > b && text[e - 1] == L' ')
        --e;
    return text.substr(b, e - b);
}

// The longer side, taken in 64 bits because a rectangle over the full 32-bit range has a side of
// 4294967295. Height is top minus bottom, as y grows upward.
int64_t MeasureSvgSpan(const WorldRect& r)
{
    return std::max(int64_t(r.right) - r.left, int64_t(r.top) - r.bottom);
}

// Holds a reference to the cursor, so it must not outlive it, and it writes at the level the
// cursor has when WriteLabel is called. The caller must already be inside a group that carries the
// scale(1,-1) flip.
struct StationLabelWriter {
    XmlCursor& markup;
    int32_t size;
    std::wstring anchor;

    void WriteLabel(const std::wstring& text, const SPoint& point, const SPoint& away) const
    {
        markup.AddElem(L"text", text);
        markup.SetAttrib(L"text-anchor", anchor);
        SPoint q = point;
        // The negative distance pushes the label one font size further from `away`. When both
        // points are the same there is no direction to move in, so the label stays on the point.
        if (!(q == away))
            q.MoveToward(away, -double(size));
        markup.SetAttrib(L"x", SvgUtil::FormatIntAttribute(L"text", L"x", q.x));
        // The baseline goes 3/10 of the font size below the point so that the text sits roughly
        // centred on it. With q.y = 1000 and size = 100 the sum is 1000 + 20 - 50 = 970, written
        // as -970 for the flipped group.
        markup.SetAttrib(L"y", SvgUtil::FormatIntAttribute(L"text", L"y",
                                                           MeasureSvgClamp(-(int64_t(q.y) + size / 5 - size / 2))));
    }
};

} // namespace

// ---- station line -------------------------------------------------------------------

void kStationPt::WriteMarkerItem(XmlCursor& doc) const
{
    // The cursor is not moved into the item, so consecutive calls add siblings to the same list.
    doc.AddElem(L"item");
    doc.SetAttrib(L"nstation", Station);
    doc.SetAttrib(L"noffset", Offset);
    doc.SetAttrib(L"smarkerId", Identifier);
    doc.SetAttrib(L"sdescription", Description);
}

// True for just one station line of a layer: the last one in shape order. Adding another line
// after it therefore moves the anchor to the new one.
bool kStationLn::IsGridAnchor(const ShapePathContext& state) const
{
    const std::wstring name = state.GetLayerName();
    auto* drawing = dynamic_cast<kDrawing*>(state.drawing);
    if (!drawing)
        return false;
    for (kLayer* layer : drawing->GetLayers()) {
        if (!layer || layer->GetName() != name)
            continue;
        // `last` is overwritten on every match, so the final station line wins. The return inside
        // the loop means that only the first layer with the matching name is examined.
        const kShape* last = nullptr;
        for (kShape* s : layer->GetShapes().Shapes())
            if (dynamic_cast<const kStationLn*>(s))
                last = s;
        return last == this;
    }
    return false;
}

// Works on the shape itself, not on a copy: the fill is cleared on each export, and in the
// "Symbol" layer the line is also moved to the origin and given a new line weight.
void kStationLn::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    WorldRect area = extent;
    if (state.GetLayerName() == L"Symbol") {
        Offset(-Origin.x, -Origin.y);
        GetStyle().SetLineWeight(Scale::PhysicalToWorld(1.0, 4, state.scale));
        const int32_t half = Scale::PhysicalToWorld(75.0, 2, state.scale);
        // A symbol is sized from this fixed square around the origin instead of the extent passed
        // in, so its marks do not depend on what else is exported.
        area = WorldRect{-half, half, half, -half};
    }
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"stationLine");
    GetStyle().ClearFill();
    SvgUtil::AddShapeMetadata(writer, this, state);
    // The 16-bit increment is read as unsigned, so a setting of 40000, held as -25536, is written
    // from 40000 again.
    SvgUtil::SetMetaInt(markup, L"lenStation", Scale::PhysicalToWorld(double(uint16_t(Increment)), 2, state.scale));
    SvgUtil::SetMetaInt(markup, L"lenZeroHead", LengthPlus);
    SvgUtil::SetMetaInt(markup, L"lenZeroTail", LengthMinus);
    SvgUtil::AddMetaString(markup, L"headDirection", std::wstring(1, wchar_t(EndLabelPlus)));
    SvgUtil::AddMetaString(markup, L"ptZero", Scale::FormatPoint(Origin.x, Origin.y));
    SvgUtil::AddMetadataElement(markup, L"nrotation", Scale::FormatNumber(Scale::ToDegrees(Angle), 2));
    SvgUtil::SetMetaBool(markup, L"alignToGrid", IsGridAnchor(state));
    {
        const int32_t w = GetStyle().GetDrawnLineWeight();
        double inches = 0;
        // Without a scale, or with a zero unitsPerUnit that would be a divisor, the stroke width
        // stays 0. Otherwise the weight is divided back to the scale's own unit and converted by
        // the ratio of metres per unit. With unit 4 the ratio is 1, so a weight of 250 at 100
        // units gives 2.5 and is written as 2.
        if (state.scale && state.scale->unitsPerUnit != 0) {
            const int unit = state.scale->worldUnit;
            const double ratio = unit == 4 ? 1.0 : Scale::MetersPerUnit(unit) / Scale::MetersPerUnit(4);
            inches = double(w) / state.scale->unitsPerUnit * ratio;
        }
        SvgUtil::SetMetaInt(markup, L"strokeWidth", int(std::isfinite(inches) ? std::trunc(inches) : 0));
    }
    {
        // A scratch document keeps the list apart from the output cursor. The root element has to
        // be found and entered before AddElem can place the list below it, and the type attribute
        // must be set before IntoElem, while the list is still the current element.
        XmlCursor list;
        list.SetDoc(L"<root/>");
        list.FindElem();
        list.IntoElem();
        list.AddElem(L"markers");
        list.SetAttrib(L"type", L"array");
        list.IntoElem();
        for (const auto& point : Stations)
            if (point)
                point->WriteMarkerItem(list);
        SvgUtil::AppendChildrenToMetadata(markup, list.GetDoc());
    }
    // Up to here attributes and metadata went to the group itself; from here on elements become
    // its children.
    markup.IntoElem();
    // Letter height is 1/110 of the longer side and the other marks follow from it. A span of
    // 110000 gives s = 1000, r = 333, a cross arm of 250 and an arrow width of 500.
    const int32_t s = int32_t(std::min<int64_t>(MeasureSvgSpan(area) / 110, INT32_MAX));
    const int32_t r = s / 3;
    const olLn axis = GetBaseline();
    axis.Dgm_ExportSvg(writer, state, L"core");
    // SetAttrib acts on the current element, so these two lines must directly follow the axis
    // export. They hide the core line, and the visible stroke comes from the drawPath element
    // below.
    markup.SetAttrib(L"stroke-width", 0);
    markup.SetAttrib(L"stroke-opacity", 0);
    const cfCirc zero(Origin, r);  // on the square of side 2r
    zero.Dgm_ExportSvg(writer, state, L"");
    markup.SetAttrib(L"jqv-role", L"zero");
    // The zero tick reaches 4 r to either side of the origin, 2664 units in all for r = 333. Its
    // ends are kept because the left and right letters are placed from them.
    const SPoint t1 = axis.OffsetPerpendicular(Origin, -4.0 * r), t2 = axis.OffsetPerpendicular(Origin, 4.0 * r);
    const std::wstring drawn = MeasureSvgTrim(MeasureSvgLinePath(axis.PtStart, axis.PtStop) + MeasureSvgLinePath(t1, t2));
    if (!drawn.empty()) {
        markup.AddElem(L"path");
        markup.SetAttrib(L"jqv-role", L"drawPath");
        markup.SetAttrib(L"jqv-agent", L"polyArc");
        SvgUtil::SetPathData(writer, drawn);
        markup.SetAttrib(L"fill", L"none");
        // The same path is written a second time with the selection style, so a change to the
        // drawn outline must reach both elements.
        markup.AddElem(L"path");
        markup.SetAttrib(L"jqv-role", L"selectable");
        markup.SetAttrib(L"jqv-agent", L"polyArc");
        SvgUtil::SetPathData(writer, drawn);
        SvgUtil::SetSelectionLineStyle(writer);
        markup.SetAttrib(L"fill", L"none");
    }
    const int32_t q = (s / 2) / 2;
    // The crosses of all stations are collected into one path element; with no stations the text
    // stays empty and no element is written.
    std::wstring crosses;
    for (const auto& point : Stations) {
        if (!point)
            continue;
        const SPoint p = point->Position(Origin, Angle);
        // The arm is added in 64 bits and clamped, so a station near the edge of the 32-bit range
        // gets a shortened arm instead of wrapping round.
        crosses += MeasureSvgLinePath(SPoint(MeasureSvgClamp(int64_t(p.x) - q), p.y), SPoint(MeasureSvgClamp(int64_t(p.x) + q), p.y));
        crosses += MeasureSvgLinePath(SPoint(p.x, MeasureSvgClamp(int64_t(p.y) + q)), SPoint(p.x, MeasureSvgClamp(int64_t(p.y) - q)));
    }
    crosses = MeasureSvgTrim(crosses);
    if (!crosses.empty()) {
        markup.AddElem(L"path");
        markup.SetAttrib(L"jqv-role", L"markers");
        markup.SetAttrib(L"jqv-agent", L"polyArc");
        markup.SetAttrib(L"d", crosses);
        markup.SetAttrib(L"fill", L"none");
    }
    // The labels share one group, so the flip, colour and font size are set once. The flip keeps
    // letters upright in a drawing whose y axis points up.
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"text");
    SvgUtil::SetMetaBool(markup, L"autoWrap", false);
    SvgUtil::AddMetadataElement(markup, L"stext", L"");
    markup.SetAttrib(L"text-anchor", L"middle");
    markup.SetAttrib(L"transform", L"scale(1,-1)");
    markup.SetAttrib(L"fill", viColor(0).ToSvgColor());
    markup.SetAttrib(L"stroke-width", 0);
    markup.SetAttrib(L"stroke-opacity", 0);
    markup.SetAttrib(L"font-size", s);
    markup.IntoElem();
    const StationLabelWriter labels{markup, s, L"middle"};
    labels.WriteLabel(std::wstring(1, wchar_t(EndLabelPlus)), axis.PtStart, Origin);
    labels.WriteLabel(std::wstring(1, wchar_t(EndLabelMinus)), axis.PtStop, Origin);
    labels.WriteLabel(std::wstring(1, wchar_t(LeftLabel)), t1, Origin);
    labels.WriteLabel(std::wstring(1, wchar_t(RightLabel)), t2, Origin);
    for (const auto& point : Stations) {
        // A station without an identifier still has its cross but gets no text element.
        if (!point || point->Identifier.empty())
            continue;
        const SPoint p = point->Position(Origin, Angle);
        // The reference point lies diagonally down and left of the station, so the label moves up
        // and right by s in total, about 707 on each axis for s = 1000.
        labels.WriteLabel(point->Identifier, p, SPoint(MeasureSvgClamp(int64_t(p.x) - s), MeasureSvgClamp(int64_t(p.y) - s)));
    }
    // The first step leaves the text group and the second the station line group, so the arrow is
    // exported from the level of the group and not inside it.
    markup.OutOfElem();
    markup.OutOfElem();

    lnTerm arrow;
    arrow.Style = 1;
    arrow.WidthLu = s / 2;
    arrow.LineWidthMultiplier = 4.0;
    arrow.WidthUserRequestLu = 0;
    // A zero-width arrow (tiny extent) stays zero: it is not sized from the line.
    if (arrow.Style != 0 && arrow.WidthLu != 0) {
        const int32_t lineWidth = GetStyle().GetDrawnLineWeight();
        // The arrow is widened to at least twice the line weight and then limited to the axis
        // length, and the limit comes last so that it wins. With a width of 500, a weight of 300
        // gives 600, and an axis of 400 then brings it to 400. Either change clears the
        // multiplier, so the width set here is not combined with it.
        if (arrow.WidthLu < 2 * lineWidth) {
            arrow.WidthLu = 2 * lineWidth;
            arrow.LineWidthMultiplier = 0;
        }
        const double length = axis.GetLength();
        // The finite test comes first because converting an infinite or NaN length to int32_t is
        // undefined.
        if (std::isfinite(length) && arrow.WidthLu > int32_t(length)) {
            arrow.WidthLu = int32_t(length);
            arrow.LineWidthMultiplier = 0;
        }
    }
    arrow.Dgm_ExportSvg(writer, state, *this, true, false, axis);
}

// ---- triangulation network ----------------------------------------------------------

void kTriangNet::WriteRefPtItems(XmlCursor& doc) const
{
    // The cursor ends on the list element itself, one level up again, so the measurement list
    // added next becomes its sibling.
    doc.AddElem(L"triangnetrefpts");
    doc.SetAttrib(L"type", L"array");
    doc.IntoElem();
    for (kShape* s : Refs.Shapes())
        if (auto* ref = dynamic_cast<kRefPt*>(s)) {
            doc.AddElem(L"item");
            doc.SetAttrib(L"sptRef", Scale::FormatPoint(ref->Position.x, ref->Position.y));
            doc.SetAttrib(L"srefPtLabel", ref->Label);
        }
    doc.OutOfElem();
}

// Resolves both reference ids before it writes anything, so a marker with a missing reference adds
// no item and returns null. On success it returns the second reference point. The item names its
// references by label, not by id.
const kRefPt* kMarkerTrPt::WriteMeasItem(XmlCursor& doc, const DgmScale* scale, const kTriangNet& network) const
{
    // The first shape with the id decides: if it is not a reference point the result is null and
    // the search does not go on.
    auto find = [&network](int32_t id) -> const kRefPt* {
        for (kShape* s : network.Refs.Shapes())
            if (s && s->GetId() == id)
                return dynamic_cast<const kRefPt*>(s);
        return nullptr;
    };
    const kRefPt* first = find(Reference1);
    const kRefPt* second = find(Reference2);
    if (!first || !second)
        return nullptr;
    doc.AddElem(L"item");
    doc.SetAttrib(L"sid", Identifier);
    doc.SetAttrib(L"sdescription", Description);
    doc.SetAttrib(L"spt1", first->Label);
    doc.SetAttrib(L"spt2", second->Label);
    // A distance that is infinite or NaN is written as 0, so the table holds only numbers.
    doc.SetAttrib(L"ndistance1", Scale::FormatNumber(Scale::PhysicalToWorld(std::isfinite(Distance1) ? Distance1 : 0, 3, scale), 2));
    doc.SetAttrib(L"ndistance2", Scale::FormatNumber(Scale::PhysicalToWorld(std::isfinite(Distance2) ? Distance2 : 0, 3, scale), 2));
    doc.SetAttrib(L"sdirection", (Flags & TakeLeft) ? L"1" : L"2");
    return second;
}

void kRefPt::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    (void)state;
    // The crosshair arm is 1/220 of the span and the radius 1/330, so the arms stick out of the
    // circle by half its radius. A span of 110000 gives 500 and 333.
    const int64_t d = MeasureSvgSpan(extent);
    const int32_t e = int32_t(std::min<int64_t>(d / 220, INT32_MAX)), r = int32_t(std::min<int64_t>(d / 330, INT32_MAX));
    const SPoint p = Position;
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"referencePoint");
    markup.IntoElem();
    markup.AddElem(L"circle");
    markup.SetAttrib(L"jqv-role", L"circle");
    markup.SetAttrib(L"cx", SvgUtil::FormatIntAttribute(L"circle", L"cx", p.x));
    markup.SetAttrib(L"cy", SvgUtil::FormatIntAttribute(L"circle", L"cy", p.y));
    markup.SetAttrib(L"r", SvgUtil::FormatIntAttribute(L"circle", L"r", r));
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-role", L"crosshair");
    markup.SetAttrib(L"d", MeasureSvgLinePath(SPoint(MeasureSvgClamp(int64_t(p.x) - e), p.y), SPoint(MeasureSvgClamp(int64_t(p.x) + e), p.y)) +
                               MeasureSvgLinePath(SPoint(p.x, MeasureSvgClamp(int64_t(p.y) + e)), SPoint(p.x, MeasureSvgClamp(int64_t(p.y) - e))));
    markup.AddElem(L"text", Label);
    markup.SetAttrib(L"jqv-role", L"text");
    // The enclosing group sets a stroke colour for the marks; the text overrides it with black and
    // a zero stroke width, so only the fill shows.
    markup.SetAttrib(L"stroke", L"#000000");
    markup.SetAttrib(L"fill", L"#000000");
    markup.SetAttrib(L"stroke-width", 0);
    markup.SetAttrib(L"stroke-opacity", 0);
    markup.SetAttrib(L"transform", L"scale(1,-1)");
    markup.SetAttrib(L"x", SvgUtil::FormatIntAttribute(L"text", L"x", p.x));
    // For a span of 110000 the baseline is 500 - 200 = 300 below the point: p.y = 1000 gives 700,
    // written as -700 because of the flip. Marker names use the same offset.
    markup.SetAttrib(L"y", SvgUtil::FormatIntAttribute(L"text", L"y", MeasureSvgClamp(-(int64_t(p.y) - e + d / 550))));
    markup.OutOfElem();
}

void kTriangNet::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    const int32_t s = int32_t(std::min<int64_t>(MeasureSvgSpan(extent) / 110, INT32_MAX));
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"triangNetBaseShape");
    markup.SetAttrib(L"jqv-agent", L"triangulationNetwork");
    SvgUtil::AddShapeMetadata(writer, this, state);
    // Set on the outer group so that reference labels and marker names inherit it; neither sets a
    // font size of its own.
    markup.SetAttrib(L"font-size", s);
    SvgUtil::SetMetaInt(markup, L"version", GetSvgVersion());
    {
        XmlCursor table;
        table.SetDoc(L"<root/>");
        table.FindElem();
        table.IntoElem();
        // Reference points are written before the measurements, whose items refer to them by
        // label.
        WriteRefPtItems(table);
        table.AddElem(L"triangnetmeaspts");
        table.SetAttrib(L"type", L"array");
        table.IntoElem();
        for (kShape* m : Markers.Shapes())
            if (auto* marker = dynamic_cast<kMarkerTrPt*>(m))
                marker->WriteMeasItem(table, state.scale, *this);
        table.OutOfElem();
        SvgUtil::AppendChildrenToMetadata(markup, table.GetDoc());
    }
    markup.IntoElem();
    // This colour applies only when the network's style has no line colour of its own, and both
    // child groups then use the result.
    viColor stroke(0xFF0000);
    viColor own;
    if (GetStyle().GetLineColor(own))
        stroke = own;
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"triangNetRefPts");
    markup.SetAttrib(L"stroke", stroke.ToSvgColor());
    markup.IntoElem();
    for (kShape* m : Refs.Shapes())
        if (auto* ref = dynamic_cast<kRefPt*>(m)) {
            // The reference point is on the state's shape stack only during its own export; each
            // push needs its pop, or later shapes would be exported with a wrong parent.
            state.Push(ref);
            ref->Dgm_ExportSvg(writer, state, extent);
            state.PopShape();
        }
    markup.OutOfElem();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"triangNetMeasPts");
    markup.SetAttrib(L"stroke", stroke.ToSvgColor());
    markup.IntoElem();
    // Half the font size serves as the arm of the marker cross and as part of the text offset, so
    // the two change together.
    const int32_t f = s / 2;
    for (kShape* m : Markers.Shapes()) {
        auto* marker = dynamic_cast<kMarkerTrPt*>(m);
        SPoint p(0, 0);
        // A marker whose position cannot be had is not drawn (not at the origin).
        if (!marker || !marker->GetPosition(*this, p))
            continue;
        markup.AddElem(L"g");
        markup.IntoElem();
        markup.AddElem(L"path");
        markup.SetAttrib(L"d", MeasureSvgLinePath(SPoint(MeasureSvgClamp(int64_t(p.x) - f), p.y), SPoint(MeasureSvgClamp(int64_t(p.x) + f), p.y)) +
                                   MeasureSvgLinePath(SPoint(p.x, MeasureSvgClamp(int64_t(p.y) + f)), SPoint(p.x, MeasureSvgClamp(int64_t(p.y) - f))));
        markup.AddElem(L"text", marker->Identifier);
        markup.SetAttrib(L"stroke", L"#000000");
        markup.SetAttrib(L"fill", L"#000000");
        markup.SetAttrib(L"stroke-width", 0);
        markup.SetAttrib(L"stroke-opacity", 0);
        markup.SetAttrib(L"transform", L"scale(1,-1)");
        markup.SetAttrib(L"x", SvgUtil::FormatIntAttribute(L"text", L"x", p.x));
        markup.SetAttrib(L"y", SvgUtil::FormatIntAttribute(L"text", L"y", MeasureSvgClamp(-(int64_t(p.y) - f + s / 5))));
        // Leaves the marker's own group, so that the next marker becomes a sibling and not a
        // child.
        markup.OutOfElem();
    }
    markup.OutOfElem();
    markup.OutOfElem();
}
