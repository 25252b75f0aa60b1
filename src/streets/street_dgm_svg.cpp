// The editor's SVG form of streets: the street group with its metadata and components
// list, the axis, the stripes, median end caps and the name; the shared surface groups
// of incident scenes and the interior path; the components' entries and metric paths.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <limits>
#include <memory>

#include "drawing/drawing.h"
#include "figures/offset_arc.h"
#include "figures/poly.h"
#include "figures/poly_offset_arc.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/dgm_scale.h"
#include "shapes/style.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"
#include "streets/street.h"

namespace {

// Works in place. Blank text ends up empty, which is what the callers test for before they write
// or fall back.
void StreetSvgTrimRight(std::wstring& text)
{
    while (!text.empty() && std::iswspace(text.back()))
        text.pop_back();
}

// Takes its own copy, so the caller's text keeps its blanks. For blank text the loop starts at
// size 0 and substr(0) gives an empty string.
std::wstring StreetSvgTrimmed(std::wstring text)
{
    StreetSvgTrimRight(text);
    size_t b = 0;
    while (b < text.size() && std::iswspace(text[b]))
        ++b;
    return text.substr(b);
}

// Empty when the figure appends nothing but blanks. Callers rely on that: the metadata writers
// skip the attribute, and the street falls back from the divider stripe to its axis.
std::wstring StreetSvgPathOf(const kFigure& figure)
{
    std::wstring d;
    figure.Dgm_AppendPath(d);
    StreetSvgTrimRight(d);
    return d;
}

std::wstring StreetSvgPoint(const SPoint& p) { return Scale::FormatPoint(p.x, p.y); }

// The segments of an outline in running order (a stripe answers for its figure).
void StreetSvgSegments(const outlineFigure& f, std::vector<olArc>& out, int depth = 0)
{
    // Wrappers and offset figures can nest, and each level of unwrapping adds one to depth. Levels
    // 0 to 8 are followed; anything deeper adds no segments and reports nothing, just like a
    // figure of an unlisted type.
    if (depth > 8)
        return;
    if (auto* arc = dynamic_cast<const olArc*>(&f)) {
        out.push_back(*arc);
    } else if (auto* line = dynamic_cast<const olLn*>(&f)) {
        // A line becomes an arc built from its two ends, so that callers handle one segment type
        // only.
        out.emplace_back(line->PtStart, line->PtStop);
    } else if (auto* chain = dynamic_cast<const olPolyArc*>(&f)) {
        for (const auto& s : chain->Segments)
            if (s)
                out.push_back(*s);
    } else if (auto* shift = dynamic_cast<const olOffsetArc*>(&f)) {
        // An offset figure contributes the segments of its OutlinePath, not those of the path it
        // is offset from.
        StreetSvgSegments(shift->OutlinePath, out, depth + 1);
    } else if (auto* shifted = dynamic_cast<const olPolyOffsetArc*>(&f)) {
        StreetSvgSegments(shifted->OutlinePath, out, depth + 1);
    } else if (auto* wrap = dynamic_cast<const olWrap*>(&f)) {
        StreetSvgSegments(wrap->Figure(), out, depth + 1);
    }
}

// Gives the same segment run from its other end. Swapping the ends alone would bend an arc to the
// wrong side, so types 1 and 2 change places too; any other type is kept.
olArc StreetSvgReversed(const olArc& a)
{
    olArc r = a;
    std::swap(r.PtStart, r.PtStop);
    if (r.ArcType == 1)
        r.ArcType = 2;
    else if (r.ArcType == 2)
        r.ArcType = 1;
    return r;
}

// The word is both the surfaceType metadata and part of the key under which streets share a
// surface group. Any code other than 20 and 30, including 0, counts as paved.
const wchar_t* StreetSvgSurfaceName(int32_t code)
{
    switch (code) {
    case 20: return L"gravel";
    case 30: return L"dirt";
    default: return L"paved";
    }
}

// Must distinguish the same codes as StreetSvgSurfaceName. A shared group takes its colour from
// the street that creates it, so a code with its own colour but no word of its own would be filled
// in the colour of whichever paved street came first.
const wchar_t* StreetSvgSurfaceColour(int32_t code)
{
    switch (code) {
    case 20: return L"#F0F0F0";
    case 30: return L"#FFF2D8";
    default: return L"#FFFFFF";
    }
}

// Names the saved cursor position of a surface group. The layer name is part of it, so streets on
// different layers do not fill one group; without a layer the surface word alone decides, as in
// "streetsurfacegravel".
std::wstring StreetSvgSurfaceKey(const std::wstring& surface, const ShapePathContext& state)
{
    return L"streetsurface" + surface + (state.layer ? state.GetLayerName() : std::wstring());
}

// Gives 0 when there is no drawing or it is another kind of shape. The export then takes neither
// the branch for scene 3 nor the one for scene 9.
int StreetSvgSceneType(const ShapePathContext& state)
{
    if (auto* drawing = dynamic_cast<const kDrawing*>(state.drawing))
        return drawing->GetSceneType();
    return 0;
}

std::wstring StreetSvgWord(const kShape& street) { return L"/*/" + street.GetTypeWord(); }

} // namespace

// ---- components ---------------------------------------------------------------------

void kStComp::Dgm_WriteComponentMeta(XmlCursor& markup) const { markup.SetAttrib(L"nkey", int(GetId())); }

// Derived bands call this first and then add their own attributes to the same entry, so the cursor
// must still be on that entry on return. Profile and travel direction are left out when empty, not
// written blank.
void kSCRgn::Dgm_WriteComponentMeta(XmlCursor& markup) const
{
    kStComp::Dgm_WriteComponentMeta(markup);
    markup.SetAttrib(L"nwidth", int(width));
    const std::wstring profile = StreetSvgPathOf(centreLine);
    if (!profile.empty())
        SvgUtil::SetMetaString(markup, L"profile", profile);
    const std::wstring direction = GetProperty(5201);
    if (!direction.empty())
        SvgUtil::SetMetaString(markup, L"travelDir", direction);
}

void kSCLane::Dgm_WriteComponentMeta(XmlCursor& markup) const
{
    kSCRgn::Dgm_WriteComponentMeta(markup);
    markup.SetAttrib(L"nlaneType", int(laneKind));
}

// Kind 1 is reported whatever its width. Kind 0 is reported only when its width differs from the
// street's: with a laneWidth of 1200, a lane of 1000 adds the path and one of 1200 adds nothing.
// Other kinds add nothing.
void kSCLane::AddComponentMetricPaths(std::vector<std::wstring>& paths, const kShape& street) const
{
    if (laneKind == 1) {
        paths.push_back(StreetSvgWord(street) + L"/lane/custom/type/bike");
    } else if (laneKind == 0) {
        auto* s = dynamic_cast<const kStrt*>(&street);
        if (s && width != s->laneWidth)
            paths.push_back(StreetSvgWord(street) + L"/lane/custom/width");
    }
}

void kSCShldr::AddComponentMetricPaths(std::vector<std::wstring>& paths, const kShape& street) const
{
    paths.push_back(StreetSvgWord(street) + L"/lane/custom/type/shoulder");
}

void kSCDiv::Dgm_WriteComponentMeta(XmlCursor& markup) const
{
    kSCRgn::Dgm_WriteComponentMeta(markup);
    markup.SetAttrib(L"ndivider", int(dividerKind));
}

void kSCDiv::AddComponentMetricPaths(std::vector<std::wstring>& paths, const kShape& street) const
{
    // Indexed by dividerKind, so the order is fixed: kind 2 gives "/divider/twowayleftturnlane".
    // The bound in the test below has to follow the length of this table; a kind of 4 or more adds
    // no path.
    static const wchar_t* const names[] = {L"none", L"raiseddepressed", L"twowayleftturnlane", L"painted"};
    if (dividerKind < 4)
        paths.push_back(StreetSvgWord(street) + L"/divider/" + names[dividerKind]);
}

void kSCStrp::Dgm_WriteComponentMeta(XmlCursor& markup) const
{
    kStComp::Dgm_WriteComponentMeta(markup);
    const bool turnBay = usesSecondOutline != 0;
    if (markup.IntoElem()) {
        markup.ResetMainPos();
        // The profile is set while the new part is still the current element; only then does the
        // cursor step inside for the pattern list. The closing OutOfElem makes the next part a
        // sibling instead of a child.
        auto part = [&](const wchar_t* name, const olStrp& outline) {
            markup.AddElem(name);
            const std::wstring profile = StreetSvgPathOf(outline.Figure());
            if (!profile.empty())
                SvgUtil::SetMetaString(markup, L"profile", profile);
            markup.IntoElem();
            markup.ResetMainPos();
            outline.Dgm_AddPatternList(markup);
            markup.OutOfElem();
        };
        part(L"primary", mainOutline);
        if (turnBay)
            part(L"axis", secondOutline);
        markup.OutOfElem();
    }
    // The cursor is back on the stripe's own entry here, so the offset metadata belongs to the
    // entry and not to its "axis" part.
    if (turnBay)
        mainOutline.Figure().Dgm_AddOffsetMetadata(markup);
}

void kSCStrp::AddComponentMetricPaths(std::vector<std::wstring>& paths, const kShape& street) const
{
    const std::wstring root = StreetSvgWord(street);
    if (usesSecondOutline)
        paths.push_back(root + L"/turnbay");
    // The count is that of the main outline's list, empty slots included: two items give
    // "/stripe/basepatterns/n2". Patterns of the second outline are not counted. The loop below
    // adds one path per pattern, so a kind used twice is reported twice, and kinds above 8 are
    // passed over.
    paths.push_back(root + L"/stripe/basepatterns/n" + std::to_wstring(mainOutline.Patterns.items.size()));
    for (const auto& p : mainOutline.Patterns.items)
        if (p && p->kind <= 8)
            paths.push_back(root + L"/pattern/" + kStrpPtrn::GetPatternName(p->kind));
}

void kSCStrp::Dgm_ExportSvgInStreet(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role)
{
    (void)role;
    XmlCursor& markup = writer.Markup();
    // This group is left as the current element on return. The street depends on that, because it
    // sets the group's jqv-agent right after the call.
    markup.AddElem(L"g");
    SvgUtil::AddShapeMetadata(writer, this, state);
    SvgUtil::SetMetaInt(markup, L"key", int(GetId()));
    markup.IntoElem();
    markup.ResetMainPos();
    const int w = GetStyle().GetDrawnLineWeight();
    // The edges are brought up to date before the outline is written. The halving is done in
    // integers first: a weight of 5 gives 2 * 3 = 6, and a weight of 1 gives 0.
    mainOutline.RecalcEdges((w / 2) * 3);
    mainOutline.Dgm_ExportSvg(writer, state, L"visibleCore");
    if (usesSecondOutline)
        secondOutline.Dgm_ExportSvg(writer, state, L"");
    markup.OutOfElem();
}

void kSCInt::Dgm_WriteComponentMeta(XmlCursor& markup) const
{
    kStComp::Dgm_WriteComponentMeta(markup);
    markup.SetAttrib(L"nstartB1key", int(startIds[0]));
    markup.SetAttrib(L"nstartB2key", int(startIds[1]));
    markup.SetAttrib(L"nstopB1key", int(endIds[0]));
    markup.SetAttrib(L"nstopB2key", int(endIds[1]));
    markup.SetAttrib(L"nintLocation", int(areaKind));
    markup.SetAttrib(L"bsuppressStripes", suppressStripes ? L"true" : L"false");
    // The two lowest bits of componentFlags are independent. The second one also decides whether
    // Dgm_ExportSvgInStreet draws the end caps at all.
    markup.SetAttrib(L"bstripeVisibilityAuto", (componentFlags & 1) ? L"true" : L"false");
    markup.SetAttrib(L"bmedianEndCapAuto", (componentFlags & 2) ? L"true" : L"false");
    // Unlike a band's profile, the borders are written even when their path is empty.
    markup.SetAttrib(L"sborder1", StreetSvgPathOf(startEdge));
    markup.SetAttrib(L"sborder2", StreetSvgPathOf(endEdge));
}

void kSCInt::AddComponentMetricPaths(std::vector<std::wstring>& paths, const kShape& street) const
{
    // suppressStripes starts as 1, so an area adds this path only after its stripes have been
    // switched on.
    if (!suppressStripes)
        paths.push_back(StreetSvgWord(street) + L"/showStripesInIntersection");
}

void kSCInt::Dgm_ExportSvgInStreet(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role)
{
    (void)role;
    if (!(componentFlags & 2))
        return;
    // One width serves both caps. The street pushes the area onto the state before this call and
    // pops it afterwards.
    const int32_t w = state.GetEffectiveLineWidth();
    Dgm_ExportMedianEndCap(*this, writer, startNosePoints, w, int16_t(startNoseClass));
    Dgm_ExportMedianEndCap(*this, writer, endNosePoints, w, int16_t(endNoseClass));
}

void kSCInt::Dgm_ExportMedianEndCap(const kSCInt& area, const SvgWriter& writer, const std::vector<SPoint>& points,
                                    int32_t w, int16_t kind)
{
    // The curve needs one start point, two control points and one end point, so a list of any
    // other length is skipped as a whole, without leaving an empty group behind.
    if (points.size() != 4 || kind == 0)
        return;
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"medianEndcap");
    markup.IntoElem();
    const std::wstring d = L"M" + StreetSvgPoint(points[0]) + L" C" + StreetSvgPoint(points[1]) + L" " +
                           StreetSvgPoint(points[2]) + L" " + StreetSvgPoint(points[3]);
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-role", L"visibleCore");
    markup.SetAttrib(L"d", d);
    markup.SetAttrib(L"fill", L"none");
    // Kind 3 is drawn as a double line: one wide stroke, then the same curve in white on top to
    // split it. With w = 20 the stroke is 50 and the separator 10, which leaves two lines of 20.
    // The separator has to come second, since SVG paints in document order. Other kinds set no
    // stroke width here.
    if (w != 0 && kind == 3) {
        // The sum is formed in 64 bits, because 2 * w could overflow 32 bits.
        markup.SetAttrib(L"stroke-width", int(int64_t(2) * w + w / 2));
        markup.SetAttrib(L"stroke-linecap", L"butt");
        markup.AddElem(L"path");
        markup.SetAttrib(L"jqv-role", L"separator");
        markup.SetAttrib(L"d", d);
        markup.SetAttrib(L"stroke-width", int(w / 2));
        markup.SetAttrib(L"stroke", L"#FFFFFF");
        markup.SetAttrib(L"fill", L"none");
    }
    markup.OutOfElem();
    // Set after leaving the group, so that version and key describe the cap's group and not its
    // last path.
    SvgUtil::SetMetaInt(markup, L"version", 1);
    SvgUtil::SetMetaInt(markup, L"key", int(area.GetId()));
}

void kSCName::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    XmlCursor& markup = writer.Markup();
    // The anchor goes to the element that is current on entry, which is the street's group. It is
    // written before the blank test, so a label without visible text still exports its position.
    SvgUtil::AddMetadataElement(markup, L"ntxtPosnAxisPct", Scale::FormatNumber(position, 4));
    SvgUtil::AddMetadataElement(markup, L"ntxtPosnAxisNorm", Scale::FormatNumber(offset, 4));
    if (StreetSvgTrimmed(GetText()).empty())
        return;
    markup.IntoElem();
    markup.ResetMainPos();
    const WorldRect box = GetBounds();
    SvgUtil::UniteBounds(extent, box);
    ksLn line;
    ksFill fill;
    ksText text;
    state.ResolveStyles(line, fill, text);
    if (SvgUtil::AddTextBlock(writer, this, text, L"text", box, 0.0, 0, true, extent, L"")) {
        // A stored label position near the written one replaces it.
        const std::wstring stored = GetProperty(73);
        // The property is read as "x,y", for example "1200,-340". Without a comma it is ignored
        // and the computed position stays.
        const size_t comma = stored.find(L',');
        markup.ResetChildPos();
        if (comma != std::wstring::npos && markup.FindChildElem(L"text")) {
            wchar_t* end = nullptr;
            const long sx = std::wcstol(stored.c_str(), &end, 10);
            // At least one digit must have been read and reading must have stopped no later than
            // the comma, so ",30" is rejected. For y, text after the number is tolerated.
            const bool xOk = end && end != stored.c_str() && size_t(end - stored.c_str()) <= comma;
            const wchar_t* ys = stored.c_str() + comma + 1;
            const long sy = std::wcstol(ys, &end, 10);
            const bool yOk = end && end != ys;
            if (xOk && yOk) {
                const double x = std::wcstod(markup.GetChildAttrib(L"x").c_str(), nullptr);
                const double y = std::wcstod(markup.GetChildAttrib(L"y").c_str(), nullptr);
                // The comparison below is strict, so a threshold of 0 keeps the computed position.
                // That is the result without a scale or with a ratio that is not finite.
                double threshold = 0;
                if (state.scale && std::isfinite(state.scale->ratio)) {
                    const int unit = state.scale->worldUnit;
                    // Converts a length in unit 2 to the drawing's world unit; for unit 2 itself
                    // the factor is exactly 1.
                    const double k = unit == 2 ? 1.0 : Scale::MetersPerUnit(2) / Scale::MetersPerUnit(unit);
                    threshold =
                        RoundHalfTowardZero(double(int16_t(std::clamp(state.scale->ratio, -32768.0, 32767.0))) * k);
                }
                // With a ratio of 50.7 and world unit 2, the cast drops the fraction and the
                // threshold is 50. A stored point 30 and 39 away (about 49.2) replaces the written
                // one; one 30 and 40 away (exactly 50) does not.
                if (std::hypot(x - double(sx), y - double(sy)) < threshold) {
                    // long is 64 bits wide on some platforms, so the value is limited before it is
                    // narrowed to int.
                    const auto clampInt = [](long v) { return int(std::clamp<long>(v, INT32_MIN, INT32_MAX)); };
                    markup.SetChildAttrib(L"x", SvgUtil::FormatIntAttribute(L"text", L"x", clampInt(sx)));
                    markup.SetChildAttrib(L"y", SvgUtil::FormatIntAttribute(L"text", L"y", clampInt(sy)));
                }
            }
        }
        // The size is dropped only when the label has a text element of its own whose IncludeBits
        // lack 0x10. A label without such an element keeps the attribute.
        if (const auto* own = static_cast<const ksText*>(GetStyle().FindText()); own && !(own->IncludeBits & 0x10))
            markup.RemoveAttrib(L"font-size");
    }
    markup.OutOfElem();
}

std::wstring kStCompColl::GetDividerStripePath(const SPoint& reference) const
{
    const auto list = Components();
    // The stripes directly before and after the component at i.
    kSCStrp* before = nullptr;
    kSCStrp* after = nullptr;
    const auto around = [&](size_t i) {
        before = i > 0 ? dynamic_cast<kSCStrp*>(list[i - 1]) : nullptr;
        after = i + 1 < list.size() ? dynamic_cast<kSCStrp*>(list[i + 1]) : nullptr;
    };
    // The list size stands for "no divider". The loop stops once the value changes, so the first
    // divider wins.
    size_t divider = list.size();
    for (size_t i = 0; i < list.size() && divider == list.size(); ++i)
        if (dynamic_cast<kSCDiv*>(list[i]))
            divider = i;
    if (divider < list.size()) {
        around(divider);
    } else {
        // No divider: the stripe at the reference point, else the stripes around the
        // band nearest to it.
        kSCStrp* nearest = FindNearestStripe(reference, nullptr);
        if (!nearest)
            return {};
        // Only the nearest stripe is tested, and its second outline must start exactly at the
        // reference point.
        if (nearest->secondOutline.GetStartPoint() == reference)
            return StreetSvgPathOf(nearest->secondOutline.Figure());
        kSCRgn* band = nullptr;
        double bandDistance = std::numeric_limits<double>::max();
        for (kSCRgn* r : OfKind<kSCRgn>()) {
            const double d = r->DistanceTo(reference);
            // Strictly less, so of two bands at equal distance the earlier one in the list is
            // kept.
            if (d < bandDistance) {
                bandDistance = d;
                band = r;
            }
        }
        if (!band)
            return {};
        around(size_t(IndexOf(band)));
    }
    // Both neighbours must be stripes. A band at the end of the list, or one beside another kind
    // of component, gives an empty path.
    if (!before || !after)
        return {};
    const kSCStrp* chosen = after;
    // When exactly one neighbour has a turn bay, the other one is taken. Otherwise the one whose
    // second outline starts closer to the reference wins, and a tie goes to the stripe after. With
    // the reference at (0, 0), starts at (0, 100) before and (0, -50) after compare as 10000 and
    // 2500, so the stripe after stays chosen.
    if ((before->usesSecondOutline != 0) != (after->usesSecondOutline != 0)) {
        chosen = before->usesSecondOutline ? after : before;
    } else {
        const auto squared = [&](const kSCStrp* s) {
            const SPoint p = s->secondOutline.GetStartPoint();
            // The coordinates are widened to double before subtracting, so distant points cannot
            // overflow.
            const double dx = double(p.x) - reference.x, dy = double(p.y) - reference.y;
            return dx * dx + dy * dy;
        };
        if (squared(before) < squared(after))
            chosen = before;
    }
    return StreetSvgPathOf(chosen->secondOutline.Figure());
}

// ---- the street ---------------------------------------------------------------------

std::wstring kStrt::Dgm_BuildSurfaceOutline(const outlineFigure& a, const outlineFigure& b)
{
    // Runs along a, crosses to the end of b and comes back along b to its start. Both outlines are
    // expected in the same running direction; with opposite ones the crossing lines would
    // intersect.
    std::vector<olArc> forward, backward;
    StreetSvgSegments(a, forward);
    StreetSvgSegments(b, backward);
    if (forward.empty() || backward.empty())
        return {};
    // Reversing takes both steps: the order of the segments and each segment itself. A to B, B to
    // C becomes C to B, B to A.
    std::reverse(backward.begin(), backward.end());
    for (olArc& s : backward)
        s = StreetSvgReversed(s);
    std::wstring text;
    for (size_t i = 0; i < forward.size(); ++i)
        text += forward[i].GetPathData(i == 0) + L" ";
    // Joins the end of a to the end of b. No closing command is added at the other end, since an
    // SVG fill closes an open path by itself.
    text += L"L" + StreetSvgPoint(backward.front().PtStart) + L" ";
    for (const olArc& s : backward)
        text += s.GetPathData(false) + L" ";
    StreetSvgTrimRight(text);
    // The search resumes at the same place after each erasure, so a run of three blanks also
    // shrinks to one.
    for (size_t at = text.find(L"  "); at != std::wstring::npos; at = text.find(L"  ", at))
        text.erase(at, 1);
    return text;
}

void kStrt::Dgm_AddSurfacePath(const SvgWriter& writer, int32_t streetId, const std::wstring& path) const
{
    // Lets Dgm_ExportSurface pass the turn-bay outline without checking it; that text is empty
    // when neither outer stripe has a turn bay.
    if (path.empty())
        return;
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"path");
    markup.SetAttrib(L"d", path);
    // Streets of one surface share a group, so each path carries the id of the street it belongs
    // to.
    markup.SetAttrib(L"jqv-link", int(streetId));
    markup.SetAttrib(L"jqv-role", L"streetFill");
}

void kStrt::Dgm_ExportSurface(const SvgWriter& writer, ShapePathContext& state)
{
    kSCStrp* first = components.FirstStripe();
    kSCStrp* last = components.LastStripe();
    // An area needs two different border stripes; with a single stripe, first and last are the
    // same object.
    if (!first || !last || first == last)
        return;
    const std::wstring outer = Dgm_BuildSurfaceOutline(first->mainOutline, last->mainOutline);
    if (outer.empty())
        return;
    std::wstring turnBay;
    // One turn bay is enough. The second outlines of both outer stripes then bound the area, even
    // if only one of them is in use.
    if (first->usesSecondOutline || last->usesSecondOutline)
        turnBay = Dgm_BuildSurfaceOutline(first->secondOutline, last->secondOutline);
    const int32_t code = GetStreetSurface();
    const std::wstring surface = StreetSvgSurfaceName(code);
    const std::wstring key = StreetSvgSurfaceKey(surface, state);
    XmlCursor& markup = writer.Markup();
    markup.SavePos(L"streetstart");
    // Succeeds when an earlier street has already opened the group for this surface and layer. The
    // paths are added there, the position is saved again behind them for the next street, and the
    // cursor returns to where this street's own group belongs.
    if (markup.RestorePos(key)) {
        Dgm_AddSurfacePath(writer, GetId(), outer);
        Dgm_AddSurfacePath(writer, GetId(), turnBay);
        markup.SavePos(key);
        markup.RestorePos(L"streetstart");
        return;
    }
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"streetSurface");
    markup.SetAttrib(L"fill", StreetSvgSurfaceColour(code));
    markup.SetAttrib(L"stroke-width", 0);
    markup.SetAttrib(L"stroke-opacity", 0);
    SvgUtil::SetMetaInt(markup, L"version", 1);
    SvgUtil::AddMetaString(markup, L"surfaceType", surface);
    markup.IntoElem();
    markup.ResetMainPos();
    Dgm_AddSurfacePath(writer, GetId(), outer);
    Dgm_AddSurfacePath(writer, GetId(), turnBay);
    // Saved while the cursor is still inside the group; after OutOfElem, later streets would add
    // their paths beside the group instead of in it.
    markup.SavePos(key);
    markup.OutOfElem();
}

void kStrt::Dgm_ExportInterior(const SvgWriter& writer, const std::wstring& fill) const
{
    kSCStrp* first = components.FirstStripe();
    kSCStrp* last = components.LastStripe();
    if (!first || !last || first == last)
        return;
    const std::wstring outline = Dgm_BuildSurfaceOutline(first->mainOutline, last->mainOutline);
    if (outline.empty())
        return;
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-role", L"interior");
    markup.SetAttrib(L"d", outline);
    markup.SetAttrib(L"stroke", L"none");
    markup.SetAttrib(L"stroke-width", L"0");
    // An empty fill becomes "transparent", so the path always states its own fill instead of
    // inheriting one.
    markup.SetAttrib(L"fill", fill.empty() ? std::wstring(L"transparent") : fill);
}

void kStrt::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    SvgUtil::UniteBounds(extent, boundsCache);
    const int scene = StreetSvgSceneType(state);
    // Comes before the street's group is added, so the surface precedes the lines in the document
    // and is painted beneath them. Later streets that join the same group have their fill beneath
    // these lines as well.
    if (scene == 3)
        Dgm_ExportSurface(writer, state);
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"street");
    markup.SetAttrib(L"stroke-linecap", L"butt");
    if (scene == 3)
        SvgUtil::SetMetaInt(markup, L"key", int(GetId()));
    SvgUtil::SetMetaInt(markup, L"laneWidth", int(laneWidth));
    std::wstring border = components.GetDividerStripePath(axis.GetStartPoint());
    if (border.empty())
        border = StreetSvgPathOf(axis.Figure());
    SvgUtil::AddMetadataElement(markup, L"stravelDirBorder", border);
    SvgUtil::AddMetaString(markup, L"surfaceType", StreetSvgSurfaceName(GetStreetSurface()));
    const std::wstring preDivider = GetProperty(5902);
    if (!preDivider.empty())
        SvgUtil::AddMetaString(markup, L"patternPreDivider",
                               kStrpPtrn::GetPatternName(int(std::wcstol(preDivider.c_str(), nullptr, 10))));
    // The list is built in a document of its own and then appended to the group's metadata in one
    // piece, so the main cursor stays on the street's group.
    XmlCursor list;
    list.AddElem(L"components");
    list.SetAttrib(L"type", L"array");
    list.IntoElem();
    for (kStComp* c : components.Components()) {
        const std::wstring word = c ? c->GetTypeWord() : std::wstring();
        // An empty type word means no entry. The name label is left out this way, as it defines no
        // type key; its anchor is written by its own export.
        if (word.empty())
            continue;
        list.AddElem(word);
        c->Dgm_WriteComponentMeta(list);
    }
    list.OutOfElem();
    SvgUtil::AppendToMetadata(markup, list.GetDoc());
    const std::vector<kSCStrp*> stripes = components.OfKind<kSCStrp>();
    SvgUtil::AddShapeMetadata(writer, this, state);
    // Read while the street's group is still current, since the interior path needs it after the
    // cursor has moved inside. In scene 3 the group then loses the attribute, because the shared
    // surface group carries the fill.
    const std::wstring fill = markup.GetAttrib(L"fill");
    if (scene == 3)
        markup.RemoveAttrib(L"fill");

    // The axis: an invisible selection line, first after the metadata.
    markup.IntoElem();
    markup.ResetMainPos();
    const outlineFigure& figure = axis.Figure();
    if (auto* shift = dynamic_cast<const olOffsetArc*>(&figure)) {
        shift->Dgm_ExportGroup(writer, state, L"axis");
    } else {
        markup.AddElem(L"path");
        markup.SetAttrib(L"jqv-role", L"axis");
        markup.SetAttrib(L"jqv-agent", L"polyArc");
        SvgUtil::SetPathData(writer, StreetSvgPathOf(figure));
        markup.SetAttrib(L"fill", L"none");
    }
    // These settings apply to whichever element the branch above left current, the offset arc's
    // group or the plain path.
    markup.SetAttrib(L"fill", L"none");
    markup.SetAttrib(L"stroke-width", 0);
    markup.SetAttrib(L"stroke-opacity", 0);
    markup.SetAttrib(L"class", L"jqv-selection-line");
    markup.SetAttrib(L"stroke-linecap", L"butt");

    // Placed after the axis and before the stripes, so the filled area does not cover the stripes.
    if (scene == 9)
        Dgm_ExportInterior(writer, fill);
    if (stripes.size() >= 2) {
        // One level is opened for all stripes and SetTop points it at each in turn, so a single
        // Pop balances it.
        state.Push(nullptr);
        for (kSCStrp* s : stripes) {
            state.SetTop(s);
            s->Dgm_ExportSvgInStreet(writer, state, L"");
            markup.SetAttrib(L"jqv-agent", L"stripe");
        }
        state.Pop();
    }
    for (kSCInt* area : components.OfKind<kSCInt>()) {
        state.Push(area);
        area->Dgm_ExportSvgInStreet(writer, state, L"");
        state.Pop();
    }
    // Makes the street's group current again; the name label writes its anchor metadata there and
    // then steps inside by itself.
    markup.OutOfElem();
    if (kSCName* name = components.NameLabel()) {
        state.Push(name);
        name->Dgm_ExportSvg(writer, state, extent);
        state.Pop();
    }
}

void kStrt::AddMetricPaths(std::vector<std::wstring>& paths) const
{
    kShape::AddMetricPaths(paths);
    paths.push_back(L"/*/street/profile/" + axis.Figure().GetProfileWord());
    for (kStComp* c : components.Components())
        if (c)
            c->AddComponentMetricPaths(paths, *this);
}

void kStrt::Dgm_PrepareForSvg()
{
    if (kSCName* name = components.NameLabel()) {
        // The label is placed again from the centre of its present box. The differences are taken
        // in 64 bits because a box spanning much of the 32-bit range would overflow, while the
        // centre itself lies between the edges and fits. Left 10 and right 15 give 12.
        const WorldRect b = name->GetBounds();
        const SPoint centre(int32_t(b.left + (int64_t(b.right) - b.left) / 2),
                            int32_t(b.bottom + (int64_t(b.top) - b.bottom) / 2));
        name->PlaceAtPoint(axis, centre);
    }
    // A lone turn-bay pattern is no paintable run for the editor.
    for (kSCStrp* s : components.OfKind<kSCStrp>())
        if (s->usesSecondOutline && s->secondOutline.Patterns.items.size() == 1)
            s->secondOutline.Patterns.items.front()->mergeable = 0;
}
