// The text element's SVG writers: lines broken and measured on a small surface mapped
// onto the text box, so that the written lines and lengths follow the drawing's.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/xml/xml_cursor.h"
#include "shapes/drawing_context.h"
#include "shapes/spoint.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"
#include "shapes/world_rect.h"

namespace {

constexpr int kTextSvgSurfacePixels = 500;

// Sums in this file are made in 64 bits and narrowed here, so coordinates near the int32 limits
// saturate instead of wrapping round.
int32_t TextSvgClamp(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Half away from zero except exact halves, which go toward zero; a result that is not
// finite or too large for a device size gives 0.
int64_t TextSvgRound(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 1e15)
        return 0;
    return Scale::RoundHalfDown(v);
}

std::wstring TextSvgTrimRight(std::wstring text)
{
    while (!text.empty() && std::iswspace(text.back()))
        text.pop_back();
    return text;
}

// The style's font, or the default one when it sets none, with the face measured "Arial".
LOGFONTW TextSvgMeasuringFont(const ksText& style)
{
    LOGFONTW font{};
    // Bit 16 marks a font the style sets itself. Its height, weight and italic flag are kept,
    // since only the face is replaced below.
    if (style.IncludeBits & 16) {
        font = style.Font;
    } else {
        font.lfHeight = -240;
        font.lfCharSet = 1;
    }
    font.SetFaceName(L"Arial");
    return font;
}

// The box moved so that its centre is the centre turned back (by -angle) about the origin.
void TextSvgShiftForRotation(WorldRect& box, double angle)
{
    if (angle == 0 || !std::isfinite(angle))
        return;
    const SPoint centre(TextSvgClamp((int64_t(box.left) + box.right) / 2),
                        TextSvgClamp((int64_t(box.top) + box.bottom) / 2));
    SPoint turned = centre;
    turned.RotateAbout(-angle, SPoint(0, 0));
    // Both edges of a pair move by the same amount, so the box keeps its size and stays upright;
    // only its position follows the angle.
    const int64_t dx = int64_t(turned.x) - centre.x, dy = int64_t(turned.y) - centre.y;
    box.left = TextSvgClamp(box.left + dx);
    box.right = TextSvgClamp(box.right + dx);
    box.top = TextSvgClamp(box.top + dy);
    box.bottom = TextSvgClamp(box.bottom + dy);
}

// A surface keeping the box's aspect within 500 x 500 pixels, mapped isotropically so that
// measurements come back in world units about the box's centre.
bool TextSvgOpenSurface(kOffscreen& dc, const WorldRect& box)
{
    const int64_t W = int64_t(box.right) - box.left, H = int64_t(box.top) - box.bottom;
    int64_t width = kTextSvgSurfacePixels, height = kTextSvgSurfacePixels;
    if (W > 0 && H > 0) {
        // A box wider than it is high gives a > b and keeps the full width: for W = 2000 and H =
        // 1000, a is 0.5 and b is 0.25, so the height becomes 1000 * 0.25 = 250 pixels.
        const double a = double(kTextSvgSurfacePixels) / double(H), b = double(kTextSvgSurfacePixels) / double(W);
        if (a > b) {
            height = TextSvgRound(double(H) * b);
        } else {
            width = TextSvgRound(double(W) * a);
        }
        // A very thin box can round to 0 pixels, as 10000 by 5 does with a height of 0.25; that
        // side then takes the full 500.
        if (width <= 0)
            width = kTextSvgSurfacePixels;
        if (height <= 0)
            height = kTextSvgSurfacePixels;
    }
    if (!dc.Create(int(width), int(height)))
        return false;
    // GDI ignores extents set under a fixed mapping mode, and an isotropic mapping adjusts the
    // viewport to the window extent, so mode, window extent and viewport extent must follow in
    // this order.
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(TextSvgClamp(W), TextSvgClamp(H));
    // The negative height turns the y axis, so that world y grows upwards and a box's top is
    // greater than its bottom.
    dc.SetViewportExt(int(width), -int(height));
    dc.SetViewportOrg(int(width / 2), int(height / 2));
    dc.SetWindowOrg(TextSvgClamp((int64_t(box.left) + box.right) / 2), TextSvgClamp((int64_t(box.top) + box.bottom) / 2));
    return true;
}

int32_t TextSvgLineWidth(kOffscreen& dc, const std::wstring& line)
{
    SIZE size{};
    if (line.empty() || !dc.GetTextExtentPoint32W(line, &size))
        return 0;
    return std::abs(size.cx);
}

} // namespace

// Adds one text element per line inside the writer's current element and puts the attributes the
// lines share on that element. The font must already be selected in dc, because each line is
// measured again here. The line rectangles are united into bounds, which is not reset first.
void ksText::WriteSvgTextElements(const SvgWriter& writer, kOffscreen& dc, int32_t lineSpacing, const WorldRect& box,
                                  int32_t fontSize, const LOGFONTW& font, const std::vector<std::wstring>& lines,
                                  WorldRect& bounds, std::wstring_view anchor) const
{
    XmlCursor& markup = writer.Markup();
    // Without its include bit an alignment counts as 1, the centre, whatever the field holds.
    const int vertical = (IncludeBits & 8) ? AlignVert : 1;
    const int horizontal = (IncludeBits & 4) ? AlignHorz : 1;
    const int64_t f = fontSize, s = lineSpacing;
    const int64_t n = int64_t(lines.size());
    // A single line counts with its font size alone, so the gap between lines does not shift it.
    const int64_t block = n == 1 ? f : s * n;
    const int64_t span = int64_t(box.bottom) - box.top + block;
    // With top 1000, bottom 0 and two lines at a spacing of 264, block is 528 and span is -472.
    // The first line then starts at 1000 for vertical 0, at 764 when centred and at 528 for 2,
    // where the block ends on the bottom edge.
    const int64_t offset = vertical == 0 ? 0 : vertical == 2 ? span : span / 2;
    int64_t lineTop = box.top + offset;
    const int64_t x = horizontal == 0 ? int64_t(box.left)
                      : horizontal == 2 ? int64_t(box.right)
                                        : (int64_t(box.left) + box.right) / 2;
    // The baseline lies a fixed 85% of the font size below the line's top, 204 units for a size of
    // 240; the font's own ascent is not consulted.
    int64_t baseline = lineTop - TextSvgRound(0.85 * double(f));
    const int64_t pad = f * 15 / 100;

    markup.SetAttrib(L"font-size", TextSvgClamp(f));
    markup.IntoElem();
    for (std::wstring line : lines) {
        // SVG collapses runs of ordinary spaces by default, and no-break spaces keep them. This
        // comes before measuring, so the width belongs to the text as written.
        std::replace(line.begin(), line.end(), L' ', L'\u00A0');
        if (line.empty())
            line = L"\u00A0";
        const int64_t w = TextSvgLineWidth(dc, line);
        int64_t from = x - w / 2, to = x + w / 2;
        if (horizontal == 0) {
            from = x;
            // Doubling the halved width gives the same extent for each alignment: a width of 101
            // covers 100 units whether centred or set to a side.
            to = x + 2 * (w / 2);
        } else if (horizontal == 2) {
            from = x - 2 * (w / 2);
            to = x;
        }
        RectUnion(bounds, WorldRect{TextSvgClamp(from - pad), TextSvgClamp(lineTop), TextSvgClamp(to + pad),
                                    TextSvgClamp(lineTop - s)});
        markup.AddElem(L"text", line);
        markup.SetAttrib(L"text-anchor", anchor);
        markup.SetAttrib(L"x", SvgUtil::FormatIntAttribute(L"text", L"x", TextSvgClamp(x)));
        // SVG's y grows downwards, so the world baseline is negated.
        markup.SetAttrib(L"y", SvgUtil::FormatIntAttribute(L"text", L"y", TextSvgClamp(-baseline)));
        // The length makes a viewer fit its own font to the measured width. A line that measured 0
        // goes without it, as it would otherwise be given no room.
        if (w > 0)
            markup.SetAttrib(L"textLength", TextSvgClamp(w));
        baseline -= s;
        lineTop -= s;
    }
    // The attributes below belong to the enclosing element again, not to the last line.
    markup.OutOfElem();
    if (font.lfWeight == 700)
        markup.SetAttrib(L"font-weight", L"bold");
    if (font.lfItalic)
        markup.SetAttrib(L"font-style", L"italic");
    markup.SetAttrib(L"fill-opacity", L"1");
}

// Writes the text at its own font size, wrapped to the box unless noWrap is set. The caller's box
// may be enlarged; false means that no markup was written.
bool ksText::WriteSvgInBox(const SvgWriter& writer, WorldRect& box, double angle, bool noWrap, WorldRect& bounds,
                           std::wstring_view anchor) const
{
    const std::wstring text = TextSvgTrimRight(TheText);
    if (text.empty())
        return false;
    WorldRect layout = box;
    TextSvgShiftForRotation(layout, angle);
    LOGFONTW font = TextSvgMeasuringFont(*this);
    const int64_t own = font.lfHeight;
    const int64_t boxHeight = int64_t(box.top) - box.bottom;
    // A positive height beyond the box's grows the box evenly: 300 in a box of 200 adds 50 above
    // and below. layout was copied earlier, so the lines are still placed by the original box.
    if (own > 0 && own > boxHeight) {
        const int64_t grow = (own - boxHeight) / 2;
        box.top = TextSvgClamp(box.top + grow);
        box.bottom = TextSvgClamp(box.bottom - grow);
    }
    kOffscreen dc;
    if (!TextSvgOpenSurface(dc, box))
        return false;
    dc.SetFont(font);
    const int64_t h = std::abs(dc.GetTextExtent(L"Ay").cy);
    // A positive margin acts as a switch for fixed shares of the text height, whatever its value;
    // a negative one is itself the percentage. With h = 240 the insets are 48 and 36 for a
    // positive margin, and 24 on each side for -10.
    if (MarginPts > 0) {
        const int64_t dx = h * 20 / 100, dy = h * 15 / 100;
        layout = WorldRect{TextSvgClamp(layout.left + dx), TextSvgClamp(layout.top - dy), TextSvgClamp(layout.right - dx),
                           TextSvgClamp(layout.bottom + dy)};
    } else if (MarginPts < 0) {
        const int64_t d = std::llabs(h * MarginPts / 100);
        layout = WorldRect{TextSvgClamp(layout.left + d), TextSvgClamp(layout.top - d), TextSvgClamp(layout.right - d),
                           TextSvgClamp(layout.bottom + d)};
    }
    std::vector<std::wstring> lines;
    SIZE extent{};
    dc.BreakTextLines(extent, text, lines, layout, noWrap ? 0 : 2);
    if (lines.empty())
        return false;
    WriteSvgTextElements(writer, dc, dc.GetLineSpacing(), layout, TextSvgClamp(std::llabs(own)), font, lines, bounds,
                         anchor);
    return true;
}

// Shrinks the font until the wrapped text fits the box, starting from the style's height if
// keepHeight is set and otherwise from an equal share of the box for each paragraph.
bool ksText::WriteSvgFitted(const SvgWriter& writer, const WorldRect& given, double angle, bool keepHeight,
                            WorldRect& bounds, std::wstring_view anchor) const
{
    const int64_t W = int64_t(given.right) - given.left, H = int64_t(given.top) - given.bottom;
    if (TheText.empty() || W <= 0 || H <= 0)
        return false;
    const int64_t n = 1 + int64_t(std::count(TheText.begin(), TheText.end(), L'\r'));
    WorldRect box = given;
    TextSvgShiftForRotation(box, angle);
    kOffscreen dc;
    if (!TextSvgOpenSurface(dc, box))
        return false;
    LOGFONTW font = TextSvgMeasuringFont(*this);
    int64_t height = keepHeight ? int64_t(font.lfHeight) : std::llabs(H / n);
    font.lfHeight = TextSvgClamp(height);
    dc.SetFont(font);
    std::vector<std::wstring> lines;
    for (int pass = 1;; ++pass) {
        SIZE extent{};
        dc.BreakTextLines(extent, TheText, lines, box, 2);
        const int64_t E = extent.cx, D = extent.cy;
        // The sixth pass is accepted even if its lines overflow, which bounds the loop.
        if ((E <= W && D <= H) || pass == 6)
            break;
        double J = 1;
        bool jSet = false;
        const double count = double(lines.size());
        if (D > 0 && count > 0) {
            for (const std::wstring& line : lines) {
                if (line.find(L' ') != std::wstring::npos && TextSvgLineWidth(dc, line) > W) {
                    // A line with a space that is still too wide suggests one more line, so the
                    // scale aims at count + 1 lines. With H = 1000, four lines and D = 1200, J is
                    // 200 / 300, about 0.67.
                    J = std::min(0.9, double(H) / (count + 1) / (double(D) / count));
                    jSet = true;
                    break;
                }
            }
        }
        const double K = D > 0 ? double(H) / double(D) : 1.0;
        const double M = E > 0 ? double(W) / double(E) : 1.0;
        double L;
        // The scale follows the side that overflows, or the tighter one if both do, and J can only
        // raise it. With only the height over, H = 1000 and D = 1250 give 0.8, and the extra 0.95
        // turns a height of 240 into 182.
        if (W < E) {
            if (H < D) {
                L = std::min(M, K);
                if (jSet && J > L)
                    L = J;
            } else {
                L = jSet && J > M ? J : M;
            }
        } else {
            L = jSet && J > K ? J : K;
        }
        // Rounded down with its sign: a negative (character) height shrinks by one more.
        const double next = std::fabs(std::floor(double(height) * L * 0.95));
        height = std::isfinite(next) ? std::max<int64_t>(1, std::llabs(int64_t(std::min(next, 2e9)))) : 1;
        font.lfHeight = TextSvgClamp(height);
        dc.SetFont(font);
    }
    if (lines.empty())
        return false;
    WriteSvgTextElements(writer, dc, dc.GetLineSpacing(), box, TextSvgClamp(std::llabs(height)), font, lines, bounds,
                         anchor);
    return true;
}

// Writes one line for each carriage return without wrapping or shrinking, so a long line may run
// past the box.
bool ksText::WriteSvgLines(const SvgWriter& writer, const WorldRect& given, double angle, WorldRect& bounds,
                           std::wstring_view anchor) const
{
    const int64_t W = int64_t(given.right) - given.left, H = int64_t(given.top) - given.bottom;
    if (TheText.empty() || W <= 0 || H <= 0)
        return false;
    const int64_t n = 1 + int64_t(std::count(TheText.begin(), TheText.end(), L'\r'));
    LOGFONTW font = TextSvgMeasuringFont(*this);
    font.lfHeight = TextSvgClamp(std::llabs(H / n));
    WorldRect box = given;
    TextSvgShiftForRotation(box, angle);
    kOffscreen dc;
    if (!TextSvgOpenSurface(dc, box))
        return false;
    const int32_t size = TextSvgClamp(std::llabs(int64_t(font.lfHeight)));
    dc.SetFont(font);
    std::wstring text = TextSvgTrimRight(TheText);
    // Dropping line feeds makes a CR LF pair a single break. n was counted on the untrimmed text,
    // so trailing returns still reduce the font height although they add no lines.
    text.erase(std::remove(text.begin(), text.end(), L'\n'), text.end());
    std::vector<std::wstring> lines(1);
    for (wchar_t c : text) {
        if (c == L'\r')
            lines.emplace_back();
        else
            lines.back().push_back(c);
    }
    WriteSvgTextElements(writer, dc, dc.GetLineSpacing(), box, size, font, lines, bounds, anchor);
    return true;
}

// Measures the text as one unwrapped run in the style's own face and centres the result on the
// given point. Until the measuring succeeds the result is that point.
WorldRect ksText::GetTextExtent(const SPoint& at, uint32_t* margin) const
{
    WorldRect result{at.x, at.y, at.x, at.y};
    if (TheText.empty() || Font.lfHeight == 0)
        return result;
    const int64_t length = int64_t(TheText.size());
    const double c = double(length) * 50;
    int64_t width = kTextSvgSurfacePixels, height = kTextSvgSurfacePixels;
    if (c > 0) {
        // Each character is taken as half as wide as it is high. Ten characters give c = 500 and a
        // surface of 500 by 100 pixels; one gives c = 50 and 250 by 500.
        if (kTextSvgSurfacePixels / c < 5)
            height = TextSvgRound(kTextSvgSurfacePixels / c * 100);
        else
            width = TextSvgRound(c * 5);
        if (width <= 0)
            width = kTextSvgSurfacePixels;
        if (height <= 0)
            height = kTextSvgSurfacePixels;
    }
    kOffscreen dc;
    if (!dc.Create(int(width), int(height)))
        return result;
    const int64_t h = Font.lfHeight;
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(TextSvgClamp(length * h / 2), TextSvgClamp(h));
    dc.SetViewportExt(int(width), -int(height));
    dc.SetViewportOrg(int(width / 2), int(height / 2));
    dc.SetWindowOrg(TextSvgClamp(length * h / 4), TextSvgClamp(-h + h / 2));
    CFont font;
    if (!font.CreateFontIndirectW(&Font))
        return result;
    CFont* previous = dc.CDC::SelectObject(&font);
    SIZE size{};
    dc.GetTextExtentPoint32W(TheText, &size);
    int64_t cx = std::abs(size.cx), cy = std::abs(size.cy);
    TEXTMETRICW tm{};
    if (dc.GetTextMetricsW(&tm)) {
        // The margin is a sixth of the cell height on each side: a cell of 240 adds 40 per side,
        // 80 in all. Without metrics neither the extent nor the caller's margin is changed.
        const int64_t m = std::llabs(int64_t(tm.tmHeight) / 6);
        cx += 2 * m;
        cy += 2 * m;
        if (margin)
            *margin = uint32_t(std::min<int64_t>(m, UINT32_MAX));
    }
    // The font object is destroyed before dc, so it must be deselected first.
    dc.CDC::SelectObject(previous ? previous : GetStockFont(SYSTEM_FONT));
    result.left = TextSvgClamp(at.x - cx / 2);
    result.right = TextSvgClamp(at.x + cx / 2);
    result.top = TextSvgClamp(at.y + cy / 2);
    result.bottom = TextSvgClamp(at.y - cy / 2);
    return result;
}
