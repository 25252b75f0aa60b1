/*
 * Checks the text side of viColor: the SVG form of a colour, the mix of two colours and the
 * display name looked up by string id. Values hold red in the low byte, so 0x0000FF comes out as
 * "#FF0000". The name test installs its own string loader and takes it away at the end.
 */
#include "core/vi_color.h"

#include <map>

#include <gtest/gtest.h>

#include "core/res_string.h"

TEST(ViColorSvg, ColourTextAndMixTable)
{
    struct Case { int32_t colour; int16_t brightness; const wchar_t* text; } cases[] = {
        {-1, 40, L"transparent"},  {0x1000000, 0, L"transparent"}, {0, 50, L"#000000"},
        {0x0000FF, 0, L"#FF0000"}, {0xFFFFFF, -30, L"#FFFFFF"},    {0x123456, 0, L"#563412"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viColor(c.colour, c.brightness).ToSvgColor(), c.text) << c.colour;
    EXPECT_EQ(viColor::SmartMixColors(0x0000FF, 0xFF0000, 1.0, 50, 50), int32_t(0x800080));
    // Weights count by their share of the sum: 25 of 100 parts white gives green 255 * 0.25 =
    // 63.75, rounded to 0x40.
    EXPECT_EQ(viColor::SmartMixColors(0x0000FF, 0xFFFFFF, 1.0, 75, 25), int32_t(0x4040FF));
    EXPECT_EQ(viColor::SmartMixColors(-1, 0xFFFFFF, 1.0, 50, 50), -1);
    EXPECT_EQ(viColor::SmartMixColors(0x0000FF, 0xFF0000, 1.0, 0, 0), -1);
    EXPECT_EQ(viColor::SmartMixColors(0x808080, 0x808080, 0.5, 1, 1), int32_t(0x404040));
}

// Names come from the string table by the effective colour; a listed colour whose text is
// missing is "other", an unlisted one its SVG text.
TEST(ViColorSvg, ColourNamesThroughTheStringTable)
{
    // Static, so that the loader lambda can use it without a capture.
    static const std::map<uint32_t, std::wstring> table = {
        {5750, L"White"}, {5768, L"Red"}, {5785, L"Transparent"}, {5788, L"None"}};
    SetResStringLoader([](uint32_t id) {
        auto it = table.find(id);
        return it == table.end() ? std::wstring() : it->second;
    });
    // Brightness is applied before the lookup: 0x000080 at 100 becomes white, and red at -20 is
    // 255 * 0.8 = 0xCC, which is not listed.
    struct Case { int32_t colour; int16_t brightness; const wchar_t* name; } cases[] = {
        {0x0000FF, 0, L"Red"},      {0x000080, 100, L"White"},    {0x000000, 0, L"other"},
        {-1, 30, L"Transparent"},   {0x1000000, 0, L"None"},      {0x123456, 0, L"#563412"},
        {0x0000FF, -20, L"#CC0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viColor(c.colour, c.brightness).GetColorName(), c.name) << std::hex << c.colour;
    SetResStringLoader(nullptr);
}
