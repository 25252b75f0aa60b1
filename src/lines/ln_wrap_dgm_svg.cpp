// The editor's SVG form of the line shape: the "axial" group or the bare outline, and
// the estimated text rectangle along the outline.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "figures/poly.h"
#include "figures/ol_arc.h"
#include "lines/ln_wrap.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/spoint.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

// Compares names along the runtime class chain, so a derived class also matches its base's name. A
// null object gives false.
bool LineSvgIsKindOfNamed(const CObject* object, const char* name)
{
    for (const CRuntimeClass* c = object ? object->GetRuntimeClass() : nullptr; c; c = c->m_pBaseClass)
        if (std::strcmp(c->m_lpszClassName, name) == 0)
            return true;
    return false;
}

// How far an end's terminator cuts into the drawn line.
double LineSvgTrim(const lnTerm& term, bool flagged)
{
    // An end without its flag, or style 0, cuts nothing. Style 2 cuts half the width, other styles
    // all of it: WidthLu 300 gives 150 or 300.
    if (!flagged || term.Style == 0)
        return 0.0;
    return term.Style == 2 ? term.WidthLu / 2.0 : double(term.WidthLu);
}

} // namespace

// Estimates the box from character count and font height; no font is measured. The rectangle stays
// unrotated around its centre and the turn is handed back in angle. Empty text gives false and
// leaves both outputs untouched.
bool kLnWrap::GetTextBox(const ksText& style, WorldRect& rect, double& angle) const
{
    const std::wstring text = GetText();
    if (text.empty())
        return false;
    const outlineFigure& outline = Outline;
    const int64_t h = (style.IncludeBits & 16) ? std::llabs(int64_t(style.Font.lfHeight)) : 240;
    const int64_t n = int64_t(text.size());
    // Each character counts as half a height. Ten characters at height 240 give 1200 by 240; a
    // margin adds 98 and 74, making 1298 by 314.
    int64_t w = n * h / 2, b = h;
    if (style.MarginPts > 0) {
        w += (h * 20 / 100) * 2 + 2;
        b += (h * 15 / 100) * 2 + 2;
    }
    const int64_t hb = (b + 1) / 2;
    const double length = std::isfinite(outline.GetLength()) ? outline.GetLength() : 0.0;
    const bool flagged = AtStart() || AtStop();
    double d = 0;
    // The cap at a quarter of the length keeps a wide terminator from pushing text far off a short
    // line: width 600 on length 800 gives 200.
    if (flagged && Terminator.Style != 0)
        d = std::min(double(Terminator.WidthLu), length / 4);
    // Half the box plus half the line weight makes the text clear the drawn line's edge, not just
    // its axis.
    const double g = double(hb + DrawnLineWeight() / 2);
    double along = 0, offset = 0;
    // Positions 0 and 5 sit at the start, 1 and 4 in the middle, the rest at the end. Positions
    // above 2 change side further down.
    switch (TextPosition) {
    case 0:
    case 5:
        along = double(w / 2);
        offset = g + d / 2;
        break;
    case 1:
    case 4: {
        along = length / 2;
        offset = g;
        // Middle text needs extra clearance only when it would reach the terminators. With length
        // 2000, style 1 and WidthLu 300, m is 450, so a box 1100 or wider moves out by d / 2 =
        // 150.
        const double m = Terminator.Style == 2 ? Terminator.WidthLu * 0.5 : Terminator.Style != 0 ? Terminator.WidthLu * 1.5 : 0.0;
        if (flagged && 2 * m + double(w) >= length)
            offset = g + d / 2;
        break;
    }
    default:
        along = length - double(w / 2);
        offset = g + d / 2;
        break;
    }
    if (TextPosition > 2)
        offset = -offset;
    const SPoint p = outline.GetPointAtDistanceAndOffset(along, offset);
    angle = OutlineDirectionAt(outline, along);
    if (!std::isfinite(angle))
        angle = 0;
    const int64_t half = (w + 1) / 2;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    rect = WorldRect{clamp(p.x - half), clamp(p.y + hb), clamp(p.x + half), clamp(p.y - hb)};
    if (angle != 0) {
        // Directions strictly between a quarter and three quarters of a turn would put the text
        // upside down, so half a turn is taken off: 3.0 becomes about -0.14.
        angle = NormalizeAngle(angle);
        if (angle > 1.5707963267948966 && angle < 4.71238898038469)
            angle -= 3.141592653589793;
    }
    return true;
}

void kLnWrap::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    SvgUtil::UniteBounds(extent, GetBounds());
    XmlCursor& markup = writer.Markup();
    const outlineFigure& outline = Outline;
    const size_t depth = state.shapes.size();
    // The group form serves text, a terminator, a shape at depth 1, or one whose predecessor on
    // the stack is a kArtic. Testing depth first guards the unsigned subtraction.
    const bool axial = !GetText().empty() || depth == 1 || Terminator.Style != 0 ||
                       (depth >= 2 && LineSvgIsKindOfNamed(state.shapes[depth - 2], "kArtic"));
    if (!axial) {
        // An empty chain writes no element: nothing to carry the metadata.
        if (const auto* chain = dynamic_cast<const olPolyArc*>(&Outline.Figure()); chain && chain->Segments.empty())
            return;
        outline.Dgm_ExportSvg(writer, state, L"");
        SvgUtil::AddShapeMetadata(writer, this, state);
        return;
    }
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"axial");
    markup.SetAttrib(L"stroke-linecap", L"butt");
    ksLn line;
    ksFill fill;
    ksText text;
    state.ResolveStyles(line, fill, text);
    markup.IntoElem();
    // The core element carries the whole outline in the selection style; visibleCore carries the
    // outline shortened by the terminators.
    outline.Dgm_ExportSvg(writer, state, L"core");
    SvgUtil::SetSelectionLineStyle(writer);
    markup.SetAttrib(L"fill", L"none");
    const double startTrim = LineSvgTrim(Terminator, AtStart());
    const double stopTrim = LineSvgTrim(Terminator, AtStop());
    if (startTrim != 0 || stopTrim != 0) {
        std::unique_ptr<outlineFigure> visible(outline.GetTrimmedCopy(startTrim, stopTrim));
        if (visible)
            visible->Dgm_ExportSvg(writer, state, L"visibleCore");
    } else {
        outline.Dgm_ExportSvg(writer, state, L"visibleCore");
    }
    markup.OutOfElem();
    Terminator.Dgm_ExportSvg(writer, state, *this, AtStart(), AtStop(), Outline.Figure());

    markup.IntoElem();
    WorldRect box;
    double angle = 0;
    std::wstring keptFontSize;
    bool inheritFont = false;
    const bool symbolTop = state.GetLayerName() == L"Symbol" && depth <= 1;
    if (GetTextBox(text, box, angle)) {
        text.AlignHorz = (TextPosition == 0 || TextPosition == 5) ? 0 : (TextPosition == 1 || TextPosition == 4) ? 1 : 2;
        text.IncludeBits |= 4;
        markup.SavePos(L"shapeText");
        // For a top-level symbol, textLength and font-size come off so that the text can follow a
        // size set outside. Both branches step out again, so the metadata below starts from the
        // same cursor level.
        if (SvgUtil::AddTextBlock(writer, this, text, L"text", box, angle, 0, true, extent, L"") && symbolTop) {
            markup.IntoElem();
            markup.ResetMainPos();
            if (markup.FindElem(L"text")) {
                markup.RemoveAttrib(L"textLength");
                markup.OutOfElem();
                keptFontSize = markup.GetAttrib(L"font-size");
                markup.RemoveAttrib(L"font-size");
                inheritFont = true;
            } else {
                markup.OutOfElem();
            }
        }
    }
    markup.OutOfElem();
    SvgUtil::SetMetaInt(markup, L"txtPosition", TextPosition);
    SvgUtil::SetMetaBool(markup, L"showLength", DimensionFlag != 0);
    if (inheritFont)
        SvgUtil::AddMetaString(markup, L"fontSizeRule", L"inherit");
    if (Qry_Flag(1, 4)) {
        const std::wstring align = GetProperty(120);
        SvgUtil::AddMetaString(markup, L"symbolAlign", align.empty() ? L"street" : align);
    }
    SvgUtil::AddShapeMetadata(writer, this, state);
    SvgUtil::SetMetaInt(markup, L"version", 2);
    SvgUtil::SetMetaBool(markup, L"showInterval", false);
    if (symbolTop) {
        SvgUtil::AddSymbolSource(writer, this);
        if (!keptFontSize.empty()) {
            // The font size taken off the text goes on the element around the group, from which
            // the text inherits it. OutOfElem moves the cursor up a level, hence the saved
            // position.
            markup.SavePos(L"inShapeLnWrap");
            if (markup.OutOfElem())
                markup.SetAttrib(L"font-size", keptFontSize);
            markup.RestorePos(L"inShapeLnWrap");
        }
    }
}

void kLnWrap::AddMetricPaths(std::vector<std::wstring>& paths) const
{
    kShape::AddMetricPaths(paths);
    AddProfileMetricPath(paths);
    if (Qry_Flag(4, 8))
        paths.push_back(L"/*/" + GetTypeWord() + L"/dimensions");
}

void kLnWrap::AddProfileMetricPath(std::vector<std::wstring>& paths) const
{
    // The tests look at the figure inside the wrapper, and the first match wins. A straight olArc
    // reports as a line; a figure matching nothing keeps outlinefigure.
    const outlineFigure& outline = Outline.Figure();
    std::wstring profile = L"outlinefigure";
    if (LineSvgIsKindOfNamed(&outline, "olLn"))
        profile = L"line";
    else if (const auto* arc = dynamic_cast<const olArc*>(&outline))
        profile = arc->IsStraight() ? L"line" : L"arc";
    else if (LineSvgIsKindOfNamed(&outline, "olPolyOffsetArc"))
        profile = L"polyoffsetarc";
    else if (LineSvgIsKindOfNamed(&outline, "olOffsetArc"))
        profile = L"offsetarc";
    else if (LineSvgIsKindOfNamed(&outline, "olPolyArc"))
        profile = L"polyarc";
    else if (LineSvgIsKindOfNamed(&outline, "olStrp"))
        profile = L"outlinestripe";
    paths.push_back(L"/*/" + GetTypeWord() + L"/profile/" + profile);
}
