// The editor's SVG form of the wrapped figure (also bitmaps and form items) and of the
// text box, and the text rectangle of the family.
#include <algorithm>
#include <memory>

#include "core/text_util.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "figures/poly.h"
#include "figures/text_box.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

// Box edges are computed in 64 bits, where a line weight or a widening may carry them past the
// 32-bit range. They saturate at its ends here, since a plain cast would wrap to the other side.
int32_t WrapSvgClamp(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The answer -1 stands for an attribute the style does not include, which keeps it apart from a
// real alignment of 0.
int WrapSvgAlignKey(const ksText& text, uint8_t bit, uint8_t value) { return (text.IncludeBits & bit) ? value : -1; }

// Shared by both exports below. The caller must already stand inside the group element, because
// the text is written at the cursor's current level. The drawn text can enlarge extent, which is
// handed on for that.
void WrapSvgTextBlock(const SvgWriter& writer, const kCfWrap& shape, ksText& text, WorldRect& extent, bool noWrap)
{
    // Only the style's text is drawn: a check box answers its value, which is no part of
    // the picture.
    if (shape.kShape::GetText().empty())
        return;
    WorldRect rect;
    double angle = 0;
    if (!shape.GetTextBox(text, rect, angle))
        return;
    const int sizing = shape.Qry_Flag(CfWrapFlag::kGroup, CfWrapFlag::TextFitToRect) ? 1 : 0;
    // A constrained text keeps its font height while it is fitted.
    SvgUtil::AddTextBlock(writer, const_cast<kCfWrap*>(&shape), text, L"", rect, angle, sizing, noWrap, extent, L"text",
                          shape.Qry_Flag(CfWrapFlag::kGroup, CfWrapFlag::TextFitVertical),
                          shape.Qry_Flag(CfWrapFlag::kGroup, CfWrapFlag::TextConstrain));
}

} // namespace

// Gives the text rectangle unrotated, with the figure's rotation returned apart in angle. On
// false, for a missing figure or one without a rectangle form, rect and angle stay as the caller
// set them.
bool kCfWrap::GetTextBox(const ksText& style, WorldRect& rect, double& angle) const
{
    const closedFigure* figure = GetFigure();
    if (!figure)
        return false;
    // Owns the rectangle that ClosedToRectangle makes. A figure that is a cfRect already is used
    // in place and stays the shape's, so it must not get into this pointer.
    std::unique_ptr<cfRect> owned;
    const cfRect* box = dynamic_cast<const cfRect*>(figure);
    if (!box) {
        owned.reset(ClosedToRectangle(*figure));
        box = owned.get();
    }
    if (!box)
        return false;
    const int64_t w = box->GetWidth(), h = box->GetHeight();
    const SPoint c = box->GetBoxCenter();
    // Halves are rounded up: a width of 101 gives 51 on each side, so the rectangle is at most one
    // unit wider than the box and never narrower. Y grows upward, so top is the larger value.
    int64_t left = c.x - (w + 1) / 2, right = c.x + (w + 1) / 2;
    int64_t top = c.y + (h + 1) / 2, bottom = c.y - (h + 1) / 2;
    angle = box->GetRotation();
    // The text keeps clear of the inner half of the outline. With a weight of 20, a box of 100 by
    // 60 shrinks to 80 by 40. If either side is 20 or less nothing is taken off, as the rectangle
    // would collapse or turn over.
    const int64_t a = DrawnLineWeight() / 2;
    if (right - left > 2 * a && top - bottom > 2 * a) {
        left += a;
        right -= a;
        top -= a;
        bottom += a;
    }
    // The least width follows from the height left after the inset. For a height of 400 it is 40,
    // or 200 with vertical fitting; otherwise a font height of 120 in the style makes it 60.
    int64_t least = (top - bottom) / 10;
    if (Qry_Flag(CfWrapFlag::kGroup, CfWrapFlag::TextFitVertical))
        least = (top - bottom) / 2;
    else if ((style.IncludeBits & 16) && style.Font.lfHeight > 0)
        least = style.Font.lfHeight / 2;
    // A rectangle that is too narrow grows away from its aligned edge: 0 holds the left edge, 2
    // the right, and other values hold the centre. A style without alignment counts as centred.
    if (right - left < least) {
        const int horizontal = (style.IncludeBits & 4) ? style.AlignHorz : 1;
        if (horizontal == 0) {
            right = left + least;
        } else if (horizontal == 2) {
            left = right - least;
        } else {
            // The half is truncated, so an odd shortage leaves the width one short: from 20 to a
            // least of 51, each side grows by 15 and the result is 50.
            const int64_t grow = (least - (right - left)) / 2;
            left -= grow;
            right += grow;
        }
    }
    rect = WorldRect{WrapSvgClamp(left), WrapSvgClamp(top), WrapSvgClamp(right), WrapSvgClamp(bottom)};
    return true;
}

// Writes one of three forms: a crosswalk group, a group of figure and text, or the bare figure
// element. Each branch must leave the cursor on its outermost element, because the shape metadata
// at the end goes there.
void kCfWrap::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    // Done before the early return, so a shape that writes no element still counts in the extent.
    SvgUtil::UniteBounds(extent, GetBounds());
    closedFigure* figure = GetFigure();
    // An empty polygon writes no element: nothing to carry the metadata.
    if (auto* polygon = dynamic_cast<const cfPolyg*>(figure); !figure || (polygon && polygon->Segments().empty()))
        return;
    ksLn line;
    ksFill fill;
    ksText text;
    state.ResolveStyles(line, fill, text);
    XmlCursor& markup = writer.Markup();
    // The path of shapes ends with this one, so a size of 1 means that no parent encloses it, and
    // the entry before the last is its direct parent.
    const bool topLevel = state.shapes.size() == 1;
    // The articulated vehicle lives in a library above this one: tested by class name.
    const bool inVehicle =
        state.shapes.size() >= 2 && state.shapes[state.shapes.size() - 2]->GetRuntimeClass()->IsDerivedFromNamed("kArtic");

    if (auto* crosswalk = dynamic_cast<cfCrossWalk*>(figure)) {
        markup.AddElem(L"g");
        markup.SetAttrib(L"jqv-agent", L"crosswalk");
        crosswalk->Dgm_ExportCrosswalk(writer, DrawnLineWeight(),
                                       Qry_Flag(CfWrapFlag::kGroup, CfWrapFlag::SnapToStreetBdr) != 0, state);
        // Text must become a child of the group, while the metadata after it belongs to the group
        // itself; hence the step in and out around the text block.
        markup.IntoElem();
        WrapSvgTextBlock(writer, *this, text, extent, true);
        markup.OutOfElem();
        if (topLevel && GlobalUtil::EqualsNoCase(state.GetLayerName(), L"Symbol")) {
            SvgUtil::AddMetaString(markup, L"symbolAlign", L"street");
            SvgUtil::SetMetaInt(markup, L"rotateExtra", -90);
        }
    } else if (!kShape::GetText().empty() || topLevel || inVehicle) {
        // Figure and text are siblings, so they need a common parent. An outermost shape or a
        // vehicle part gets the same group even without text, and WrapSvgTextBlock then adds
        // nothing.
        markup.AddElem(L"g");
        markup.SetAttrib(L"jqv-agent", L"cluster");
        SvgUtil::AddTextAlignMetadata(writer, WrapSvgAlignKey(text, 4, text.AlignHorz),
                                      WrapSvgAlignKey(text, 8, text.AlignVert));
        markup.IntoElem();
        figure->Dgm_ExportSvg(writer, state, L"core");
        WrapSvgTextBlock(writer, *this, text, extent, false);
        markup.OutOfElem();
        SvgUtil::SetMetaBool(markup, L"autoNumber",
                             GlobalUtil::EqualsNoCase(GetProperty(21), L"TAG") && GlobalUtil::EqualsNoCase(GetProperty(22), L"AREA"));
    } else {
        // With no group around it, the figure's own element stays current and takes the attributes
        // and metadata below.
        figure->Dgm_ExportSvg(writer, state, L"");
        if (GetProperty(12) == L"5") {
            markup.SetAttrib(L"jqv-role", L"textPlacement");
            // Flag 16 wins over flag 32: with both set the rule is noRotate. Flag 32 alone gives
            // withShape, and neither gives noInvert.
            const wchar_t* rule = Qry_Flag(1, 16) ? L"noRotate" : !Qry_Flag(1, 32) ? L"noInvert" : L"withShape";
            SvgUtil::AddMetaString(markup, L"txtRotRule", rule);
            SvgUtil::SetMetaBool(markup, L"txtAutoSize", Qry_Flag(CfWrapFlag::kGroup, CfWrapFlag::TextFitToRect) != 0);
            const WorldRect b = GetBounds();
            // The order of these three steps decides the size. Half the bounds' height is the
            // default (300 to 100 gives 100), a nested shape drops it, and a font height in the
            // shape's own style is set last, nested or not.
            markup.SetAttrib(L"font-size", WrapSvgClamp((int64_t(b.top) - b.bottom) / 2));
            if (state.shapes.size() >= 2)
                markup.RemoveAttrib(L"font-size");
            if (const auto* own = static_cast<const ksText*>(GetStyle().FindText());
                own && (own->IncludeBits & 16) && own->Font.lfHeight > 0)
                markup.SetAttrib(L"font-size", int(own->Font.lfHeight));
        }
    }
    SvgUtil::AddShapeMetadata(writer, this, state);
}

// Unlike the wrapped figure, a text box writes its group whether or not it has text or a parent.
void kCfTxt::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    SvgUtil::UniteBounds(extent, GetBounds());
    closedFigure* figure = GetFigure();
    if (!figure)
        return;
    ksLn line;
    ksFill fill;
    ksText text;
    state.ResolveStyles(line, fill, text);
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"cluster");
    SvgUtil::AddTextAlignMetadata(writer, WrapSvgAlignKey(text, 4, text.AlignHorz), WrapSvgAlignKey(text, 8, text.AlignVert));
    markup.IntoElem();
    figure->Dgm_ExportSvg(writer, state, L"core");
    // Must directly follow the figure's export, while the core element is still current; after the
    // text block it would no longer mark the figure.
    markup.SetAttrib(L"jqv-agent", L"textBox");
    WrapSvgTextBlock(writer, *this, text, extent, false);
    markup.OutOfElem();
    SvgUtil::SetMetaBool(markup, L"autoNumber", false);
    SvgUtil::AddShapeMetadata(writer, this, state);
}

// Adds at most one path behind those of the base class, ending for example in "/rectangle". A
// shape without a figure adds none.
void kCfWrap::AddMetricPaths(std::vector<std::wstring>& paths) const
{
    kShape::AddMetricPaths(paths);
    const closedFigure* figure = GetFigure();
    if (!figure)
        return;
    // The first matching test decides, so a derived figure class has to be tested before its base.
    // Figures that match none keep this general word.
    std::wstring kind = L"closedfigure";
    if (const auto* crosswalk = dynamic_cast<const cfCrossWalk*>(figure))
        kind = crosswalk->style != 0 ? L"crosswalk/style/bar" : L"crosswalk/style/line";
    else if (dynamic_cast<const cfRect*>(figure))
        kind = L"rectangle";
    else if (dynamic_cast<const cfCirc*>(figure))
        kind = L"circle";
    else if (dynamic_cast<const cfPolyg*>(figure))
        kind = L"polygon";
    paths.push_back(L"/*/" + GetTypeWord() + L"/" + kind);
}
