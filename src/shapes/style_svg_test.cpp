// The SVG form of line and fill elements.
#include <gtest/gtest.h>

#include "platform/xml/xml_cursor.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"

namespace {

// Members are initialised in declaration order, so markup and options must stay above the writer
// that is constructed from them.
struct StyleSvgFixture {
    XmlCursor markup;
    SvgOptionMap options;
    SvgWriter writer{markup, options};
    StyleSvgFixture()
    {
        // The cursor has to stand on the path element before a writer call, because attributes are
        // set on the current element.
        markup.SetDoc(L"<path/>");
        markup.FindElem();
    }
    // Looks into the metadata child and returns to the saved position, so attribute checks before
    // and after it see the same element. Without a metadata child the result is empty. Names are
    // read with a leading s: "strokePattern" is found as "sstrokePattern".
    std::wstring Meta(const wchar_t* name)
    {
        markup.SavePos(L"t");
        std::wstring v;
        if (markup.FindChildElem(L"metadata"))
            v = markup.GetChildAttrib(name);
        markup.RestorePos(L"t");
        return v;
    }
};

} // namespace

// Covers each dash pattern, an unlisted pattern inside and outside the top level, and zero width.
// An empty string in the table means that the attribute or the metadata is absent.
TEST(StyleSvg, StrokeTable)
{
    struct Case {
        int16_t pattern;
        int width;
        bool layer, top;
        const wchar_t* dashes;
        const wchar_t* name;
    } cases[] = {
        {3, 3, true, false, L"24,6,6,6", L"dashdot"},     {1, 2, true, true, L"16,4", L"dashes"},
        {2, 1, true, true, L"2,2", L"dots"},              {4, 1, false, false, L"8,2,2,2,2,2", L""},
        {5, 3, true, false, L"none", L"solid"},           {5, 3, true, true, L"", L"solid"},
        {1, 0, true, true, L"", L"solid"},
    };
    // The stroke code tests the layer pointer for null and reads nothing from the shape, so one
    // default shape serves all rows.
    kShape layer;
    for (const Case& c : cases) {
        StyleSvgFixture f;
        ksLn line;
        // Bit 1 includes the colour and bit 2 the pattern; both are needed for the dash rows.
        line.IncludeBits = 3;
        // The low byte is red, so 0x0000FF is written as #FF0000.
        line.LineColor = viColor(0x0000FF);
        line.Pattern = uint16_t(c.pattern);
        ShapePathContext state;
        state.layer = c.layer ? &layer : nullptr;
        line.WriteSvgStroke(f.writer, c.width, c.top, state);
        EXPECT_EQ(f.markup.GetAttrib(L"stroke"), L"#FF0000");
        EXPECT_EQ(f.markup.GetAttrib(L"stroke-dasharray"), c.dashes) << c.pattern;
        EXPECT_EQ(f.Meta(L"sstrokePattern"), c.name) << c.pattern;
    }
    StyleSvgFixture f;
    ksLn clear;
    clear.IncludeBits = 1;
    // A colour of -1 must give zero width and opacity with no stroke attribute at all.
    clear.LineColor = viColor(-1);
    clear.WriteSvgStroke(f.writer, 3, true, ShapePathContext());
    EXPECT_EQ(f.markup.GetAttrib(L"stroke-width"), L"0");
    EXPECT_EQ(f.markup.GetAttrib(L"stroke-opacity"), L"0");
    EXPECT_FALSE(f.markup.HasAttrib(L"stroke"));
}

// Runs each fill through WriteSvgFill and checks the solid colour, the opacity and the gradient
// metadata together. Brightness 10 and 30 average to 20, and 20 percent of 255 is 51, or 0x33,
// hence #FF3333 for red.
TEST(StyleSvg, FillTable)
{
    // An empty opacity or gradient string expects nothing to have been written. Colours and
    // placements are keyed by the same small numbers that the fill code looks up.
    struct Case {
        uint16_t pattern;
        std::map<int16_t, viColor> colours;
        std::map<int16_t, int16_t> placements;
        const wchar_t* fill;
        const wchar_t* opacity;
        const wchar_t* gradient;
    } cases[] = {
        {1, {{0, viColor(0x00FF00)}}, {}, L"#00FF00", L"", L""},
        {114, {{0, viColor(0x00FF00)}, {1, viColor(-1)}}, {}, L"#00FF00", L"0.2", L""},
        {105, {{0, viColor(0x00FF00)}, {1, viColor(-1)}}, {}, L"#00FF00", L"", L""},
        {104, {{0, viColor(0xFFFFFF)}, {1, viColor(0x0000FF)}}, {}, L"#FFBFBF", L"", L""},
        {5, {{2, viColor(0x0000FF, 10)}, {3, viColor(0x0000FF, 30)}}, {}, L"#FF3333", L"",
         L"linear2,#FF0000,10,30,100.00,0.00"},
        {5, {{2, viColor(0x0000FF, 4)}, {3, viColor(0x0000FF, 5)}}, {}, L"#FF0000", L"",
         L"linear2,#FF0000,4,5,100.00,0.00"},
        {5, {{2, viColor(0x0000FF)}, {3, viColor(0xFF0000)}}, {}, L"#800080", L"", L""},
        // The focus line's placement, the radial ends with the default angle of a twelfth
        // of a half turn, and the custom blend's first two stops at a stored angle of 90.
        {6, {{2, viColor(0x0000FF, 10)}, {4, viColor(0x0000FF, 30)}}, {{4, 2500}}, L"#FF3333", L"",
         L"linear2,#FF0000,10,30,0.25,0.00"},
        {21, {{2, viColor(0x0000FF, 10)}, {4, viColor(0x0000FF, 30)}}, {{4, 5000}, {5, 2500}}, L"#FF3333", L"",
         L"radial,#FF0000,10,30,0.50,0.25,0.26"},
        {7, {{2, viColor(0x0000FF, 10)}, {3, viColor(0x0000FF, 30)}}, {{6, 5400}}, L"#FF3333", L"",
         L"linearc,#FF0000,10,30,1.57"},
        // Pattern 6 without its placement: no gradient, the main colour (brightness 10) stays.
        {6, {{2, viColor(0x0000FF, 10)}, {4, viColor(0x0000FF, 30)}}, {}, L"#FF1A1A", L"", L""},
        {0, {}, {}, L"transparent", L"", L""},
    };
    for (const Case& c : cases) {
        // A fresh document for each row keeps attributes and metadata of one row from satisfying
        // the checks of the next.
        StyleSvgFixture f;
        ksFill fill;
        fill.Pattern = c.pattern;
        fill.ColorList = c.colours;
        fill.PlacementList = c.placements;
        fill.WriteSvgFill(f.writer);
        EXPECT_EQ(f.markup.GetAttrib(L"fill"), c.fill) << c.pattern;
        EXPECT_EQ(f.markup.GetAttrib(L"fill-opacity"), c.opacity) << c.pattern;
        EXPECT_EQ(f.Meta(L"sgradient"), c.gradient) << c.pattern;
    }
}
