// The editor's SVG form of the callout: the leader (visible and selectable), the text
// block, the box and the underline, and the terminator at the leader's start.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "lines/callout.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

// Writes the callout as one group holding the leader twice, the text, a rectangle and an
// underline, with the terminator and metadata added after it. Both extent and export take their
// box from GetCalloutTextBox, which centres it on the leader's end; the text angle is applied
// later, about that same point. Rectangle and underline are written for each style, and the style
// decides which keeps its stroke. Sums are done in 64 bits and clamped back to 32.
const wchar_t* CalloutSvgTypeWord(int16_t type)
{
    switch (type) {
    case 0: return L"box";
    case 1: return L"underline";
    case 3: return L"bare";
    default: return L"";
    }
}

int32_t CalloutSvgClamp(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Only the stroke goes. The element stays in the markup and keeps a fill set before the call.
void CalloutSvgHide(XmlCursor& markup)
{
    markup.SetAttrib(L"stroke-width", 0);
    markup.SetAttrib(L"stroke-opacity", 0);
}

} // namespace

WorldRect kCallout::GetCalloutTextBox(const ksText& style, const std::wstring& text, int32_t& padding) const
{
    const SPoint e = Leader.PtStop;
    int64_t width = 0, height = 0;
    padding = 0;
    if (!text.empty()) {
        ksText measured(style);
        measured.TheText = text;
        // A height of 0 names no size, so the measuring copy takes -240; the caller's style is
        // left alone.
        if (measured.Font.lfHeight == 0)
            measured.Font.lfHeight = -240;
        uint32_t margin = 0;
        const WorldRect r = measured.GetTextExtent(SPoint(0, 0), &margin);
        padding = CalloutSvgClamp(margin);
        width = int64_t(r.right) - r.left;
        height = int64_t(r.top) - r.bottom;
    }
    const int64_t g = DrawnLineWeight() / 2;
    // The halves are split so that an odd size loses no unit: width 101 around x 400 with g 2
    // gives 348 to 453, which is 101 + 2 * 2. An empty text leaves only the g on each side.
    return WorldRect{CalloutSvgClamp(e.x - width / 2 - g), CalloutSvgClamp(e.y + height / 2 + g),
                     CalloutSvgClamp(e.x + (width - width / 2) + g), CalloutSvgClamp(e.y - (height - height / 2) - g)};
}

WorldRect kCallout::Dgm_GetExtent(ShapePathContext& state)
{
    WorldRect result = GetBounds();
    ksLn line;
    ksFill fill;
    ksText text;
    // Styles are resolved along the path, so the shape has to be on it for this call and off it
    // again afterwards. Dgm_ExportSvg resolves with the path as it is passed.
    state.Push(this);
    state.ResolveStyles(line, fill, text);
    state.Pop();
    int32_t padding = 0;
    const WorldRect r = GetCalloutTextBox(text, GetText(), padding);
    // Two opposite corners are enough while the box is upright; a turned one needs all four. An
    // angle that is no number counts as upright.
    if (TextAngle == 0 || !std::isfinite(TextAngle)) {
        SvgUtil::UnitePoint(result, r.left, r.top);
        SvgUtil::UnitePoint(result, r.right, r.bottom);
        return result;
    }
    for (SPoint corner : {SPoint(r.left, r.top), SPoint(r.left, r.bottom), SPoint(r.right, r.bottom), SPoint(r.right, r.top)}) {
        corner.RotateAbout(TextAngle, Leader.PtStop);
        SvgUtil::UnitePoint(result, corner.x, corner.y);
    }
    return result;
}

void kCallout::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    SvgUtil::UniteBounds(extent, GetBounds());
    ksLn line;
    ksFill fill;
    ksText text;
    state.ResolveStyles(line, fill, text);
    viColor boxColour(-1, 0);
    fill.GetFillColor(boxColour);
    text.MarginPts = 0;
    const std::wstring own = GetText();
    int32_t padding = 0;
    WorldRect r = GetCalloutTextBox(text, own.empty() ? std::wstring(L"(new note)") : own, padding);
    const int64_t g = DrawnLineWeight() / 2;

    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"callout");
    SvgUtil::AddMetaString(markup, L"calloutType", CalloutSvgTypeWord(CalloutStyle));
    markup.IntoElem();

    std::unique_ptr<outlineFigure> visible;
    // The visible leader stops short of the arrowhead: a width of 40 trims 20 for style 2 and 40
    // for the others. If no copy comes back, the whole leader is written instead.
    if (Term.Style != 0)
        visible.reset(Leader.GetTrimmedCopy(Term.Style == 2 ? Term.WidthLu / 2.0 : double(Term.WidthLu), 0));
    if (visible)
        visible->Dgm_ExportSvg(writer, state, L"visibleCore");
    else
        Leader.Dgm_ExportSvg(writer, state, L"visibleCore");
    // The untrimmed leader goes in as well, so selection covers the stretch beneath the arrowhead.
    Leader.Dgm_ExportSvg(writer, state, L"core");
    SvgUtil::SetSelectionLineStyle(writer);

    if (SvgUtil::AddTextBlock(writer, this, text, L"", r, TextAngle, 0, true, extent, L"text")) {
        markup.SavePos(L"calloutText");
        markup.IntoElem();
        markup.ResetMainPos();
        if (markup.FindElem(L"text")) {
            const long length = std::wcstol(markup.GetAttrib(L"textLength").c_str(), nullptr, 10);
            if (length > 0) {
                const int64_t cx = r.left + (int64_t(r.right) - r.left) / 2;
                // The box is refitted around its old middle to the length found in the markup.
                // With cx 400, length 101, padding 5 and g 2 it runs from 338 to 462.
                r.left = CalloutSvgClamp(cx - 2 * padding - length / 2 - g);
                r.right = CalloutSvgClamp(cx + 2 * padding + length / 2 + g);
                const std::wstring x = markup.GetAttrib(L"x");
                if (!x.empty()) {
                    const long at = std::wcstol(x.c_str(), nullptr, 10);
                    // The anchor changes to the start, so x has to move back by half the length:
                    // 400 becomes 350 for a length of 101.
                    markup.SetAttrib(L"x", SvgUtil::FormatIntAttribute(L"text", L"x", CalloutSvgClamp(int64_t(at) - length / 2)));
                    markup.SetAttrib(L"text-anchor", L"start");
                }
            }
        }
        markup.RestorePos(L"calloutText");
    }

    const SPoint centre(CalloutSvgClamp((int64_t(r.left) + r.right) / 2), CalloutSvgClamp((int64_t(r.bottom) + r.top) / 2));
    cfRect box(centre, CalloutSvgClamp(int64_t(r.right) - r.left), CalloutSvgClamp(int64_t(r.top) - r.bottom), 0.0);
    // The turn is about the leader's end, which need not be the centre of the refitted box.
    if (TextAngle != 0 && std::isfinite(TextAngle))
        box.RotateAbout(TextAngle, Leader.PtStop);
    box.Dgm_ExportSvg(writer, state, L"calloutRect");
    const int32_t corner = CalloutSvgClamp((int64_t(r.top) - r.bottom) / 4);
    const std::wstring tag = markup.GetTagName();
    markup.SetAttrib(L"rx", SvgUtil::FormatIntAttribute(tag, L"rx", corner));
    markup.SetAttrib(L"ry", SvgUtil::FormatIntAttribute(tag, L"ry", corner));
    markup.SetAttrib(L"fill", boxColour.ToSvgColor());
    if (CalloutStyle != 0)
        CalloutSvgHide(markup);
    // Taken from the corners after the turn, so the line follows the text angle.
    olLn underline(box.Corners().pt[1], box.Corners().pt[2]);
    underline.Dgm_ExportSvg(writer, state, L"calloutUnderline");
    if (CalloutStyle != 1)
        CalloutSvgHide(markup);
    markup.OutOfElem();

    Term.Dgm_ExportSvg(writer, state, *this, Term.Style != 0, false, Leader);
    SvgUtil::AddShapeMetadata(writer, this, state);
}

void kCallout::AddMetricPaths(std::vector<std::wstring>& paths) const
{
    kShape::AddMetricPaths(paths);
    const std::wstring word = CalloutSvgTypeWord(CalloutStyle);
    // Style 2 and unknown values have no word and add no path.
    if (!word.empty())
        paths.push_back(L"/*/" + GetTypeWord() + L"/style/" + word);
}
