#pragma once
// ksText: the text element of a style chain: the shape's text with its font, colours,
// alignment, margin and wrapping mode, and a cache of the last line breaking and
// text box. It lays out and draws the text inside a rectangle at the font's size or
// shrunk until it fits.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/vi_color.h"
#include "platform/gdi/text_run.h"
#include "shapes/style.h"
#include "shapes/world_rect.h"

class SDC;
class SvgWriter;
class kOffscreen;

// The last layout of a text element.
struct ksTextLayout {
    int32_t width = 0;
    uint8_t constraints = 0;
    SIZE block{};
    SIZE keyExtent{};
    SPointQuad corners;
    std::vector<std::wstring> lines;
    int32_t fontHeight = 0;
    std::vector<gdi::TextRun> runs;  // the lines shaped for drawing, one per line
};

// The default font of shapes: -240 (12 points), DEFAULT_CHARSET and the shapes'
// typeface setting as the whole face name.
void InitDefaultLogFont(LOGFONTW& lf);
void CopyLogFont(LOGFONTW& to, const LOGFONTW& from);

class ksText : public kBaseStyle {
    DECLARE_SERIAL(ksText)
public:
    static constexpr uint8_t kSchema = 4;
    static constexpr uint8_t kFontVersion = 2;
    static constexpr const wchar_t* kKeySample = L"AEIOUW12345aeiouwl ";

    ksText();
    ksText(const LOGFONTW& font, uint8_t horizontal, uint8_t vertical);
    explicit ksText(const ksText& other);
    ~ksText() override;

    std::wstring TheText;
    std::vector<std::wstring> Strings;
    LOGFONTW Font;
    viColor TextColor{0, 0};
    viColor BkColor{-1, 0};
    uint8_t AlignHorz = 0;
    uint8_t AlignVert = 0;
    int16_t MarginPts = 3;
    uint8_t Constraints = 2;

    const ksTextLayout* GetLayout() const { return m_layout.get(); }

    void Serialize(CArchive& ar) override;
    kBaseStyle* Scale(double factor) override;
    void ApplyToSelector(kStyleSelector& selector) override;
    // Paths of the font's attributes and face, the colours, alignments, line breaks and
    // content the element sets, then the rest of the chain's.
    void CollectPropertyPaths(std::vector<std::wstring>& paths) const override;
    const kBaseStyle* FindText() const override { return this; }
    kBaseStyle* FindText() override { return this; }
    void ClearCaches() override;
    void CopyTo(kStyle& target) const override;
    const std::wstring* GetTextString() const override { return &TheText; }
    void InheritTextFrom(const kBaseStyle& parentText) override;
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;

    void InvalidateLayout() { m_layout.reset(); }
    // Moves the cached layout's corners with a shape that moves without a new layout.
    void OffsetLayout(int32_t dx, int32_t dy);
    ksText* SetText(const std::wstring& text);
    ksText* SetTextColor(const viColor& c);
    ksText* SetBkColorOwn(const viColor& c);
    ksText* SetFont(const LOGFONTW& font);
    ksText* SetAlign(uint8_t horizontal, uint8_t vertical);
    ksText* SetMargin(int16_t margin);
    ksText* SetConstraints(uint8_t constraints);
    void CopyInto(ksText& target) const;
    // Takes from `from` the attributes of `wanted` that it includes (include bits: text
    // colour 1, background 2, horizontal 4 and vertical alignment 8, font 16), setting
    // their bits here; answers the bits taken.
    uint8_t TakeIncludedFrom(const ksText& from, uint8_t wanted);

    // Lays out and draws the text; the rectangle comes back shrunk by the margin.
    void Layout(SDC& dc, WorldRect& rect, double rotation);
    // Shrinks the current font until the text fits (at most six passes), then draws.
    void LayoutToFit(SDC& dc, const WorldRect& rect, double rotation, bool keepSmaller, COLORREF background);
    // The rectangle the text would occupy, without drawing.
    void MeasureBox(WorldRect& out, const WorldRect& rect, double rotation, SDC& dc, const kBaseStyle& chain);

    // The margin rule applied to a rectangle (y up).
    void ApplyMargin(SDC& dc, WorldRect& rect) const;

    // ---- the editor's SVG form: one "text" element per line, added inside the current
    // element, which gets "font-size", "font-weight", "font-style" and "fill-opacity".
    // Lines are measured on a surface of at most 500 x 500 pixels mapped onto the box;
    // bounds (all zero: empty) grow by every line written, in the box's frame. A turned
    // box (angle in radians) is moved so that its centre is turned back about the origin.
    // The text word-wrapped (unless noWrap) at the style's own height, inset by the
    // margin; a positive font height above the box's height grows box about its middle.
    bool WriteSvgInBox(const SvgWriter& writer, WorldRect& box, double angle, bool noWrap, WorldRect& bounds,
                       std::wstring_view anchor) const;
    // The text shrunk until it fits the box (at most six layouts), starting from the
    // style's own height with keepHeight, else from the box's height shared by the lines.
    bool WriteSvgFitted(const SvgWriter& writer, const WorldRect& box, double angle, bool keepHeight,
                        WorldRect& bounds, std::wstring_view anchor) const;
    // One line per carriage return, the box's height shared by the lines.
    bool WriteSvgLines(const SvgWriter& writer, const WorldRect& box, double angle, WorldRect& bounds,
                       std::wstring_view anchor) const;
    void WriteSvgTextElements(const SvgWriter& writer, kOffscreen& dc, int32_t lineSpacing, const WorldRect& box,
                              int32_t fontSize, const LOGFONTW& font, const std::vector<std::wstring>& lines,
                              WorldRect& bounds, std::wstring_view anchor) const;
    // The rectangle the text takes in the style's own font, centred on at and grown by a
    // margin of a sixth of the font's cell height (handed back through margin when
    // known); the point itself for an empty text or when nothing can be measured.
    WorldRect GetTextExtent(const SPoint& at, uint32_t* margin = nullptr) const;

private:
    bool DrawableText() const;
    std::unique_ptr<ksTextLayout> m_layout;
};
