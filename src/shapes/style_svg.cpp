// The SVG form of the line and fill elements of a style chain.
#include <cstdio>
#include <cstdlib>

#include "platform/xml/xml_cursor.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

// The two shares serve different cases: percent weighs the main colour against visible marks,
// while opacity is used when the marks colour is kNone and there is nothing to blend with.
struct StyleShadeRow {
    uint16_t pattern;
    int percent;
    double opacity;
};

// Shade and line patterns: the main colour's share and the opacity over transparent marks.
constexpr StyleShadeRow kStyleShadeRows[] = {
    {112, 95, 0.95}, {103, 90, 0.9}, {104, 75, 0.75}, {106, 50, 0.5}, {114, 20, 0.2}, {111, 75, 0.75},
    {118, 75, 0.75}, {107, 66, 0.66}, {119, 66, 0.66}, {115, 50, 0.5}, {117, 50, 0.5},
};

// Gives null for a pattern that has no row, such as 105. Callers then skip the blend, or keep the
// opacity at 1.
const StyleShadeRow* StyleFindShade(uint16_t pattern)
{
    for (const StyleShadeRow& row : kStyleShadeRows)
        if (row.pattern == pattern)
            return &row;
    return nullptr;
}

// Leaves out untouched and returns false when the key is absent, so a missing entry stays distinct
// from a stored colour whose value is kNone. WriteSvgFill depends on that difference.
bool StyleColorAt(const ksFill& fill, int16_t key, viColor& out)
{
    auto it = fill.ColorList.find(key);
    if (it == fill.ColorList.end())
        return false;
    out = it->second;
    return true;
}

// Formats into a fixed buffer and widens the result byte by byte, which suits the plain ASCII
// numbers and names passed here.
std::wstring StyleFormat(const char* format, auto... args)
{
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n <= 0)
        return {};
    // snprintf returns the length the full text would have had, so a result of 300 must be cut to
    // the 255 characters that the buffer really holds.
    const std::string text(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
    return std::wstring(text.begin(), text.end());
}

int16_t StyleClampBrightness(int value) { return int16_t(std::clamp(value, -32768, 32767)); }

} // namespace

// Writes the colour, the dash array and, inside a layer, the name of the line pattern as metadata.
// A width of zero leaves the pattern unread, so such a line is named solid.
void ksLn::WriteSvgStroke(const SvgWriter& writer, int width, bool topLevel, const ShapePathContext& state) const
{
    XmlCursor& markup = writer.Markup();
    viColor colour;
    if (GetLineColor(colour)) {
        if (!colour.IsColor()) {
            // A line colour that is no colour is expressed by zero width and zero opacity, and no
            // stroke attribute is written.
            markup.SetAttrib(L"stroke-width", 0);
            markup.SetAttrib(L"stroke-opacity", 0);
        } else {
            markup.SetAttrib(L"stroke", colour.ToSvgColor());
        }
    }
    std::wstring name = L"solid";
    std::wstring dashes;
    int16_t pattern = 0;
    if (width > 0 && GetLinePattern(pattern)) {
        // Dashes scale with the line width: dots and gaps are twice the width, long dashes eight
        // times. Width 3 gives d = 6 and D = 24, so pattern 3 becomes "24,6,6,6". The long long
        // factors keep a large width from overflowing int.
        const long long d = 2LL * width, D = 8LL * width;
        switch (pattern) {
        case 1:
            dashes = StyleFormat("%lld,%lld", D, d);
            name = L"dashes";
            break;
        case 2:
            dashes = StyleFormat("%lld,%lld", d, d);
            name = L"dots";
            break;
        case 3:
            dashes = StyleFormat("%lld,%lld,%lld,%lld", D, d, d, d);
            name = L"dashdot";
            break;
        case 4:
            dashes = StyleFormat("%lld,%lld,%lld,%lld,%lld,%lld", D, d, d, d, d, d);
            name = L"dashdotdot";
            break;
        default: break;
        }
    }
    // stroke-dasharray is inherited in SVG, so a nested shape in a layer states "none" to keep a
    // dashed ancestor from showing through. At top level the attribute is simply left out.
    if (dashes.empty() && state.layer && !topLevel)
        dashes = L"none";
    if (!dashes.empty())
        markup.SetAttrib(L"stroke-dasharray", dashes);
    if (state.layer)
        SvgUtil::AddMetaString(markup, L"strokePattern", name);
}

// Reduces a two-colour pattern to one solid colour. The text stays as passed when either colour is
// missing or no colour, or the pattern has no row, so the caller starts with an empty string and
// tests for that.
void ksFill::GetPatternBlendColor(std::wstring& text) const
{
    viColor main, marks;
    if (!GetFillColor(main) || !StyleColorAt(*this, 1, marks) || !main.IsColor() || !marks.IsColor())
        return;
    const StyleShadeRow* row = StyleFindShade(Pattern);
    if (!row)
        return;
    const int p = row->percent;
    viColor result = main;
    // White and black are handled as brightness changes of the other colour, so its base colour
    // survives. White main with red marks at 75 percent gives red at brightness 75, which is
    // #FFBFBF. The white tests come first, so white main with black marks yields brightened black.
    if (main.GetColor() == 0xFFFFFF) {
        result = marks;
        result.SetBrightness(int16_t(p));
    } else if (marks.GetColor() == 0xFFFFFF) {
        result.SetBrightness(int16_t(100 - p));
    } else if (main.GetColor() == 0) {
        result = marks;
        result.SetBrightness(int16_t(-p));
    } else if (marks.GetColor() != 0) {
        // With neither colour black or white, the effective colours are mixed in the ratio p to
        // 100 - p, for example 66 to 34 for pattern 107.
        const int32_t mixed =
            viColor::SmartMixColors(main.GetEffectiveColor(), marks.GetEffectiveColor(), 1.0, p, 100 - p);
        result.SetColor(mixed);
        result.SetFlags(0);
        if (mixed == viColor::kNone)
            result.SetBrightness(0);
    } else {
        // Black marks darken the main colour by their own share: p = 75 gives brightness -25.
        result.SetBrightness(int16_t(p - 100));
    }
    text = result.ToSvgColor();
}

void ksFill::WriteSvgGradient(const SvgWriter& writer, std::wstring& fill) const
{
    fill.clear();
    viColor a, b;
    const double angle = GetFillAngle();
    std::wstring gradient;
    int form = 0;  // 4 two-colour linear, 5 with placements, 6 multi-stop
    double p = 0, p1 = 0, p2 = 0;
    if (Pattern == 5 && StyleColorAt(*this, 2, a) && StyleColorAt(*this, 3, b)) {
        p = 100.0;
        form = 4;
    } else if (Pattern == 6 && StyleColorAt(*this, 2, a) && StyleColorAt(*this, 4, b) && HasPlacement(4)) {
        // Placements are stored in ten-thousandths, so 2500 becomes 0.25. The HasPlacement test in
        // the condition must come before this at(), which throws on a missing key.
        p = PlacementList.at(4) / 10000.0;
        form = 4;
    } else if (GetGradientEnds(a, b, p1, p2)) {
        form = 5;
    } else if (Pattern == 7) {
        std::vector<GradientTransition> stops;
        GetGradientTransitions(stops);
        // At least two stops are needed because the first two are read below; further stops have
        // no influence on the result.
        if (stops.size() < 2)
            return;
        a = stops[0].colour;
        b = stops[1].colour;
        form = 6;
    } else {
        return;
    }
    // The metadata form holds one base colour and two brightness values, so it is written when
    // both ends share a base. Red to blue yields just the mixed solid colour.
    if (a.GetColor() == b.GetColor()) {
        const std::string base = [&] {
            const std::wstring c = viColor(a.GetColor(), 0).ToSvgColor();
            return std::string(c.begin(), c.end());
        }();
        if (form == 4)
            gradient = StyleFormat("linear2,%s,%d,%d,%.2f,%.2f", base.c_str(), int(a.GetBrightness()),
                                   int(b.GetBrightness()), p, angle);
        else if (form == 5)
            gradient = StyleFormat("radial,%s,%d,%d,%.2f,%.2f,%.2f", base.c_str(), int(a.GetBrightness()),
                                   int(b.GetBrightness()), p1, p2, angle);
        else
            gradient = StyleFormat("linearc,%s,%d,%d,%.2f", base.c_str(), int(a.GetBrightness()),
                                   int(b.GetBrightness()), angle);
    }
    viColor result = a;
    if (a.IsColor() && b.IsColor()) {
        if (a.GetColor() == b.GetColor()) {
            // The solid colour takes the mean brightness, with small sums snapped to zero: 10 and
            // 30 give 20, while 4 and 5 sum to 9 and give 0. If either end is no colour, the
            // result stays the first end.
            const int sum = a.GetBrightness() + b.GetBrightness();
            result.SetBrightness(std::abs(sum) <= 10 ? int16_t(0) : StyleClampBrightness(sum / 2));
        } else {
            const int32_t mixed =
                viColor::SmartMixColors(a.GetEffectiveColor(), b.GetEffectiveColor(), 1.0, 50, 50);
            result.SetColor(mixed);
            result.SetFlags(0);
            if (mixed == viColor::kNone)
                result.SetBrightness(0);
        }
    }
    fill = result.ToSvgColor();
    if (!gradient.empty())
        SvgUtil::AddMetaString(writer.Markup(), L"gradient", gradient);
}

// Chooses between a gradient's solid colour, a see-through shade and a blended shade. The main
// colour is the fallback for each, and nothing is written when GetFillColor fails.
void ksFill::WriteSvgFill(const SvgWriter& writer) const
{
    viColor colour;
    if (!GetFillColor(colour))
        return;
    std::wstring value = colour.ToSvgColor();
    double opacity = 1.0;
    if (Pattern == 5 || Pattern == 6 || Pattern == 7 || Pattern == 21 || Pattern == 22) {
        std::wstring solid;
        WriteSvgGradient(writer, solid);
        if (!solid.empty())
            value = solid;
    } else {
        viColor marks;
        // Marks stored as kNone let the background through, so the shade becomes opacity: pattern
        // 114 gives 0.2. If key 1 is absent, the other branch runs and its blend leaves the main
        // colour unchanged.
        if (StyleColorAt(*this, 1, marks) && marks.GetColor() == viColor::kNone) {
            const StyleShadeRow* row = StyleFindShade(Pattern);
            opacity = row ? row->opacity : 1.0;
        } else {
            std::wstring blended;
            GetPatternBlendColor(blended);
            if (!blended.empty())
                value = blended;
        }
    }
    XmlCursor& markup = writer.Markup();
    if (opacity < 1.0)
        markup.SetAttrib(L"fill-opacity", Scale::FormatNumber(opacity, 2));
    markup.SetAttrib(L"fill", value);
}

// Passes the collection along the chain. An override adds its own paths and then calls this one,
// so paths come out in chain order; leaving out that call would drop all later elements.
void kBaseStyle::CollectPropertyPaths(std::vector<std::wstring>& paths) const
{
    if (const kBaseStyle* next = GetNext())
        next->CollectPropertyPaths(paths);
}

void ksText::CollectPropertyPaths(std::vector<std::wstring>& paths) const
{
    if (IncludeBits & 16) {
        // The weight must be exactly 700: fonts of weight 600 or 800 get no bold path.
        if (Font.lfWeight == 700)
            paths.push_back(L"/*/text/attribute/bold");
        if (Font.lfItalic)
            paths.push_back(L"/*/text/attribute/italic");
        if (Font.lfUnderline)
            paths.push_back(L"/*/text/attribute/underline");
        const std::wstring face = Scale::MakeIdentifier(Font.FaceName());
        if (!face.empty())
            paths.push_back(L"/*/text/fontface/" + face);
    }
    // Colour values -1 and 0x1000000 produce no path even when the include bit is set.
    auto named = [](const viColor& colour) {
        return colour.GetColor() != -1 && colour.GetColor() != 0x1000000;
    };
    if ((IncludeBits & 1) && named(TextColor))
        paths.push_back(L"/*/text/color/" + Scale::MakeIdentifier(TextColor.GetColorName()));
    if ((IncludeBits & 2) && named(BkColor))
        paths.push_back(L"/*/text/bgcolor/" + Scale::MakeIdentifier(BkColor.GetColorName()));
    static const wchar_t* const kHorizontal[] = {L"left", L"center", L"right"};
    static const wchar_t* const kVertical[] = {L"top", L"center", L"bottom"};
    // The comparison guards the three-entry name table; an alignment of 3 or more adds no path.
    if ((IncludeBits & 4) && AlignHorz < 3)
        paths.push_back(std::wstring(L"/*/text/align/horz/") + kHorizontal[AlignHorz]);
    if ((IncludeBits & 8) && AlignVert < 3)
        paths.push_back(std::wstring(L"/*/text/align/vert/") + kVertical[AlignVert]);
    // Text with a line break gets this path and the content path below, so "a\nb" adds two.
    if (TheText.find(L'\n') != std::wstring::npos)
        paths.push_back(L"/*/text/multiline");
    if (!TheText.empty())
        paths.push_back(L"/*/text/content");
    kBaseStyle::CollectPropertyPaths(paths);
}
