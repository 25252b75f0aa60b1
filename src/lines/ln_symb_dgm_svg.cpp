// The editor's SVG form of the symbol line ("symbolLinear": hidden component source,
// axis, selection bands, placed components, text) and of its components, the
// multi-figure wrapper and the shadow line, alone and as components.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "figures/poly.h"
#include "lines/ln_shadow.h"
#include "lines/ln_symb.h"
#include "lines/multi_fig_wrap.h"
#include "lines/symb_dgm_svg.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_path.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

// Offsets and sizes here are added up in 64 bits and brought back through this, so an oversized
// value sticks at the 32-bit limit instead of wrapping to the other sign.
int32_t LnSymbSvgClamp(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Blanks trimmed at both ends, runs of blanks made single.
std::wstring LnSymbSvgSingleBlanks(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        // A blank is dropped when it would come first or follow another, so at most one can be
        // left at the end for the loop below to remove. Only the space character counts; tabs and
        // line breaks pass through.
        if (c == L' ' && (out.empty() || out.back() == L' '))
            continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == L' ')
        out.pop_back();
    return out;
}

void LnSymbSvgWriteComponent(const SvgWriter& writer, ShapePathContext& state, kShape& part, WorldRect& bounds)
{
    // The part has to be on the shape path while it exports, and the pop must balance the push, or
    // the next component would be written as if it lay inside this one.
    state.Push(&part);
    part.Dgm_ExportSvg(writer, state, bounds);
    state.PopShape();
}

} // namespace

// ---- multi-figure wrapper -----------------------------------------------------------

void kMultiFigWrap::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    // The bounds are added before the path is tested, so a wrapper whose figures give no path data
    // still enlarges the extent.
    SvgUtil::UniteBounds(extent, GetBounds());
    std::wstring path;
    // The figures all append to one string, so the whole row of repeats becomes a single path
    // element.
    for (const auto& figure : m_figures)
        if (figure)
            figure->Dgm_AppendPath(path);
    path = LnSymbSvgSingleBlanks(path);
    if (path.empty())
        return;
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-role", L"repeat");
    SvgUtil::SetPathData(writer, path);
    markup.SetAttrib(L"fill-rule", L"nonzero");
    SvgUtil::AddShapeMetadata(writer, this, state);
    // SVG fills open paths too unless told otherwise, so a unit that is only an outline needs an
    // explicit "none".
    if (dynamic_cast<const outlineFigure*>(Unit.get()))
        markup.SetAttrib(L"fill", L"none");
}

// Unlike Dgm_ExportSvg, which writes the laid-out copies, this writes the unit figure once
// together with the rule and offsets by which it is repeated.
void kMultiFigWrap::Dgm_ExportSvgWrapper(const SvgWriter& writer, ShapePathContext& state)
{
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"multiFigWrapper");
    SvgUtil::SetMetaInt(markup, L"version", 1);
    SvgUtil::SetMetaBool(markup, L"fillBoundary", Qry_Flag(1, 0x2000000) != 0);
    kMultiShapeWrap::Dgm_AddRepeatRule(markup, Mode);
    SvgUtil::SetMetaInt(markup, L"distFromStart", Placement.Along);
    SvgUtil::SetMetaInt(markup, L"normalOffset", Placement.Offset);
    markup.IntoElem();
    // Without a unit the group is still written with its attributes, but stays empty.
    if (Unit) {
        Unit->Dgm_ExportSvg(writer, state, L"");
        SvgUtil::AddShapeMetadata(writer, this, state);
    }
    markup.OutOfElem();
}

// ---- shadow line --------------------------------------------------------------------

void kLnShadow::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    SvgUtil::UniteBounds(extent, kLnWrap::GetBounds());
    Outline.Dgm_ExportSvg(writer, state, L"shadow");
    SvgUtil::AddShapeMetadata(writer, this, state);
}

// Stores the shadow with its connection offsets, as a component description; Dgm_ExportSvg above
// writes the same outline as a visible element and is the one that adds to the extent.
void kLnShadow::Dgm_ExportSvgWrapper(const SvgWriter& writer, ShapePathContext& state)
{
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"shadowWrapper");
    SvgUtil::SetMetaInt(markup, L"version", 1);
    SvgUtil::SetMetaBool(markup, L"fillBoundary", Qry_Flag(1, 0x2000000) != 0);
    SvgUtil::SetMetaInt(markup, L"distFromStart", Connection.Along);
    SvgUtil::SetMetaInt(markup, L"normalOffset", Connection.Offset);
    markup.IntoElem();
    Outline.Dgm_ExportSvg(writer, state, L"shadow");
    SvgUtil::AddShapeMetadata(writer, this, state);
    markup.OutOfElem();
}

// ---- symbol line --------------------------------------------------------------------

int32_t kLnSymb::GetSymbolWidth(int32_t& positive, int32_t& negative) const
{
    const olLn ref(SPoint(0, 0), SPoint(1000, 0));
    bool any = false;
    int64_t hi = 0, lo = 0;
    for (kShape* part : Parts.Shapes()) {
        int top = 0, bottom = 0;
        if (!part || !PartBand(*part, ref, 500, top, bottom))
            continue;
        // The first measured part seeds both limits, so the line itself is not counted in: spans
        // 50..20 and 80..60 give hi 80, lo 20 and width 60, while 50..20 and -10..-40 give width
        // 90.
        hi = any ? std::max<int64_t>(hi, top) : top;
        lo = any ? std::min<int64_t>(lo, bottom) : bottom;
        any = true;
    }
    // Both outputs are left untouched here, so callers must initialise them.
    if (!any)
        return 0;
    positive = LnSymbSvgClamp(hi);
    negative = LnSymbSvgClamp(lo);
    return LnSymbSvgClamp(hi - lo);
}

int64_t kLnSymb::TextClearance(const ksText& style, double along, bool positiveSide) const
{
    // A copy turned about the text's point so that the line runs level there with the
    // text's side up, its components laid out again.
    kLnSymb copy(*this);
    const SPoint p0 = copy.Outline.GetPointAtDistance(along);
    // The vector from p0 to p1 points from the line towards the text. Turning the copy by a
    // quarter turn minus its angle makes it point straight up; a text side facing right (angle 0)
    // is turned by 90 degrees. Since p0 is the centre of the turn, it still lies on the line
    // afterwards.
    const SPoint p1 = copy.Outline.GetPointAtDistanceAndOffset(along, positiveSide ? 1000.0 : -1000.0);
    const double direction = std::atan2(double(p1.y) - p0.y, double(p1.x) - p0.x);
    copy.RotateAbout(1.5707963267948966 - direction, p0);
    WorldRect box;
    double boxAngle = 0;
    // The base version is named on purpose: this class's GetTextBox calls TextClearance, so a
    // virtual call would recurse without end. It gives the usual place of the text, before any
    // clearance.
    if (!copy.kLnWrap::GetTextBox(style, box, boxAngle))
        return 0;
    // The line is level in the copy, so sharing a stretch of it means overlapping in x. Parts that
    // merely touch the side of the box do not count.
    auto overlaps = [&box](const WorldRect& r) { return r.left < box.right && r.right > box.left; };
    bool found = false;
    int64_t highest = 0;
    auto consider = [&](int64_t top) {
        highest = found ? std::max(highest, top) : top;
        found = true;
    };
    for (kShape* part : copy.Parts.Shapes()) {
        if (auto* figures = dynamic_cast<kMultiFigWrap*>(part)) {
            // Half the drawn line weight is added to each figure's bounds, whereas the placed
            // shapes below are taken by their own bounds.
            const int64_t half = figures->GetStyle().GetDrawnLineWeight() / 2;
            for (const auto& figure : figures->Figures())
                if (figure && overlaps(figure->GetBoundRect()))
                    consider(int64_t(figure->GetBoundRect().top) + half);
        } else if (auto* shapes = dynamic_cast<kMultiShapeWrap*>(part)) {
            for (kShape* placed : shapes->Copies().Shapes())
                if (placed && overlaps(placed->GetBounds()))
                    consider(placed->GetBounds().top);
        } else if (auto* shadow = dynamic_cast<kLnShadow*>(part)) {
            // A shadow runs beside the whole line, so no overlap test is made. Its outer edge
            // counts only if it falls on the text's side: offset 100 with weight 10 gives 105 for
            // the positive side, but 95 for the negative side, which is ignored. The magnitude is
            // then measured upwards from p0.
            const int64_t half = shadow->DrawnLineWeight() / 2;
            const int64_t edge = positiveSide ? int64_t(shadow->Connection.Offset) + half
                                              : int64_t(shadow->Connection.Offset) - half;
            if (positiveSide ? edge > 0 : edge < 0)
                consider(p0.y + std::llabs(edge));
        }
    }
    // The text has to rise until its lower edge meets the highest part: a part reaching 180 and a
    // box starting at 30 give 150. Parts that end below the box need no shift.
    return found && highest > box.bottom ? highest - box.bottom : 0;
}

bool kLnSymb::GetTextBox(const ksText& style, WorldRect& rect, double& angle) const
{
    const std::wstring text = GetText();
    if (text.empty())
        return false;
    const outlineFigure& outline = Outline;
    // The box is estimated from the font height, not measured: half a height per character plus
    // margins. With height 240 and 10 characters, w is 1200 + 96 + 2 = 1298 and b is 240 + 72 + 3
    // = 315. The height falls back to 240 when the style does not include one, and its sign is
    // ignored.
    const int64_t h = (style.IncludeBits & 16) ? std::llabs(int64_t(style.Font.lfHeight)) : 240;
    const int64_t n = int64_t(text.size());
    const int64_t w = n * h / 2 + (h * 20 / 100) * 2 + 2;
    const int64_t b = h + (h * 15 / 100) * 2 + 3;
    const int64_t c = b / 2 + GetStyle().GetDrawnLineWeight() / 2;
    const double length = std::isfinite(outline.GetLength()) ? outline.GetLength() : 0.0;
    double along = 0;
    // Positions 0 and 5 sit at the start, 1 and 4 at the middle, the others at the end. Values up
    // to 2 lie on the positive side of the path, higher ones on the negative side.
    switch (TextPosition) {
    case 0:
    case 5: along = double(w / 2); break;
    case 1:
    case 4: along = length / 2; break;
    default: along = length - double(w / 2); break;
    }
    const bool positiveSide = TextPosition <= 2;
    // c alone makes the box just clear the line's own stroke; the clearance pushes it past the
    // components. It is computed as a positive distance and negated afterwards for the other side.
    int64_t g = c + TextClearance(style, along, positiveSide);
    if (!positiveSide)
        g = -g;
    const SPoint p = outline.GetPointAtDistanceAndOffset(along, double(g));
    angle = OutlineDirectionAt(outline, along);
    if (!std::isfinite(angle))
        angle = 0;
    // The rectangle is the unturned box centred on p, with top above bottom because y grows
    // upwards; the turn is reported separately in angle.
    rect = WorldRect{LnSymbSvgClamp(p.x - (w + 1) / 2), LnSymbSvgClamp(p.y + b / 2), LnSymbSvgClamp(p.x + (w + 1) / 2),
                     LnSymbSvgClamp(p.y - b / 2)};
    if (angle != 0) {
        angle = NormalizeAngle(angle, 3);
        // Text running between 90 and 270 degrees would read upside down, so it is turned by half
        // a circle: 170 degrees becomes -10. Exactly 90 and 270 are kept.
        if (angle > 1.5707963267948966 && angle < 4.71238898038469)
            angle -= 3.141592653589793;
    }
    return true;
}

void kLnSymb::Dgm_ExportSvgSource(const SvgWriter& writer, ShapePathContext& state, WorldRect& bounds)
{
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"symbolSource");
    markup.SetAttrib(L"display", L"none");
    markup.IntoElem();
    // Only the three wrapper kinds have a source form; another kind of part is passed over, and so
    // is a null one, since the casts then give null.
    for (kShape* part : Parts.Shapes()) {
        if (auto* shapes = dynamic_cast<kMultiShapeWrap*>(part)) {
            state.Push(part);
            shapes->Dgm_ExportSvgWrapper(writer, state, bounds);
            state.PopShape();
        } else if (auto* figures = dynamic_cast<kMultiFigWrap*>(part)) {
            state.Push(part);
            figures->Dgm_ExportSvgWrapper(writer, state);
            state.PopShape();
        } else if (auto* shadow = dynamic_cast<kLnShadow*>(part)) {
            state.Push(part);
            shadow->Dgm_ExportSvgWrapper(writer, state);
            state.PopShape();
        }
    }
    markup.OutOfElem();
}

// Must be called while the axis element is current, because one branch below changes that element
// before it adds its own.
void kLnSymb::Dgm_ExportSvgSelectable(const SvgWriter& writer, ShapePathContext& state)
{
    XmlCursor& markup = writer.Markup();
    viColor colour;
    // With a visible fill colour and a closed boundary, the filled area itself serves as the
    // selection target and no bands are needed.
    if (GetStyle().GetFillColor(colour) && colour.IsColor() && FillBoundary) {
        FillBoundary->Dgm_ExportSvg(writer, state, L"interior");
        markup.SetAttrib(L"stroke", L"transparent");
        return;
    }
    int p = 0, n = 0;
    GetPartsSpan(p, n);
    const int64_t m = std::llabs(int64_t(n));
    const bool axis = Qry_Flag(4, 2) != 0;
    std::unique_ptr<outlineFigure> band;
    if (m == p) {
        // The parts reach equally far on both sides and the axis is invisible, so the axis element
        // can be widened to act as the first band: a reach of 60 each way gives a stroke of 120. A
        // drawn axis would show that width, so it gets separate bands from a clone.
        if (!axis) {
            markup.SetAttrib(L"stroke-width", LnSymbSvgClamp(2 * int64_t(p)));
            markup.SetAttrib(L"stroke-linecap", L"butt");
            Outline.Dgm_ExportSvg(writer, state, L"selectable");
            markup.SetAttrib(L"stroke", L"transparent");
            markup.SetAttrib(L"stroke-linecap", L"butt");
            markup.SetAttrib(L"class", L"jqv-selection-line");
            return;
        }
        band.reset(dynamic_cast<outlineFigure*>(Outline.Clone()));
    } else {
        // An uneven reach needs a band off the path, midway between the two limits: p 100 and n
        // -40 give an offset of 30 and a width of 140, which covers exactly -40 to 100.
        band.reset(Outline.CreateParallel(int((int64_t(n) + p) / 2)));
    }
    if (!band)
        return;
    // The outline is written twice: the first copy carries the full width, the second gets no
    // width here and carries the selection class instead.
    band->Dgm_ExportSvg(writer, state, L"selectable");
    markup.SetAttrib(L"stroke", L"transparent");
    markup.SetAttrib(L"stroke-width", LnSymbSvgClamp(m + p));
    markup.SetAttrib(L"stroke-linecap", L"butt");
    band->Dgm_ExportSvg(writer, state, L"selectable");
    markup.SetAttrib(L"stroke", L"transparent");
    markup.SetAttrib(L"stroke-linecap", L"butt");
    markup.SetAttrib(L"class", L"jqv-selection-line");
}

void kLnSymb::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"symbolLinear");
    SvgUtil::AddSymbolSource(writer, this);
    SvgUtil::AddShapeMetadata(writer, this, state);
    // The flag takes precedence over property 13. With neither, no alignment is written.
    if (Qry_Flag(1, 4)) {
        const std::wstring align = GetProperty(120);
        SvgUtil::AddMetaString(markup, L"symbolAlign", align.empty() ? L"street" : align);
    } else if (!GetProperty(13).empty()) {
        SvgUtil::AddMetaString(markup, L"symbolAlign", L"wall");
        SvgUtil::AddMetaString(markup, L"symbolAlignInfo", GetProperty(13));
    }
    const bool axis = Qry_Flag(4, 2) != 0;
    SvgUtil::SetMetaBool(markup, L"drawAxis", axis);

    markup.IntoElem();
    // These bounds are collected apart and not used further, so the hidden source group does not
    // enlarge the drawing's extent.
    WorldRect sourceBounds{};
    Dgm_ExportSvgSource(writer, state, sourceBounds);
    Outline.Dgm_ExportSvg(writer, state, L"core");
    SvgUtil::UniteBounds(extent, Outline.GetBoundRect());
    if (!axis)
        markup.SetAttrib(L"stroke", L"transparent");
    // The position is marked so that the axis can be found again once the components are written
    // and it is known whether they show anything.
    markup.SavePos(L"kLnSymb-axis");
    Dgm_ExportSvgSelectable(writer, state);
    WorldRect local{};
    for (kShape* part : Parts.Shapes())
        if (part)
            LnSymbSvgWriteComponent(writer, state, *part, local);
    if (local.right > local.left || local.top > local.bottom) {
        // A width or a height alone is enough to count as something visible.
        SvgUtil::UniteBounds(extent, local);
    } else if (!axis) {
        // Nothing was placed and the axis is transparent, so the symbol would be invisible. The
        // axis gets its stroke back, and the cursor then returns to where writing left off, or the
        // text would land at the wrong place.
        markup.SavePos(L"kLnSymb-continue");
        if (markup.RestorePos(L"kLnSymb-axis"))
            markup.RemoveAttrib(L"stroke");
        markup.RestorePos(L"kLnSymb-continue");
    }
    ksLn line;
    ksFill fill;
    ksText text;
    state.ResolveStyles(line, fill, text);
    WorldRect box;
    double angle = 0;
    if (GetTextBox(text, box, angle)) {
        text.AlignHorz = 1;
        text.IncludeBits |= 4;
        SvgUtil::AddTextBlock(writer, this, text, L"text", box, angle, 0, true, extent, L"");
    }
    // The group is current again from here, so the values below become its attributes rather than
    // those of its last child.
    markup.OutOfElem();
    SvgUtil::SetMetaInt(markup, L"txtPosition", TextPosition);
    // Zeros are needed here because GetSymbolWidth leaves both untouched when no part can be
    // measured.
    int32_t pos = 0, neg = 0;
    const int32_t width = GetSymbolWidth(pos, neg);
    SvgUtil::SetMetaInt(markup, L"width", width);
    SvgUtil::SetMetaInt(markup, L"extentPos", int(std::llabs(int64_t(pos))));
    SvgUtil::SetMetaInt(markup, L"extentNeg", int(std::llabs(int64_t(neg))));
}

void kLnSymb::AddMetricPaths(std::vector<std::wstring>& paths) const
{
    // Unlike the other line shapes, never a dimensions path.
    kShape::AddMetricPaths(paths);
    AddProfileMetricPath(paths);
    AddSourceFileMetricPath(paths);
}
