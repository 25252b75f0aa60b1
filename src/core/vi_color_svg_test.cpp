#include "core/vi_color.h"

#include <gtest/gtest.h>

TEST(ViColorSvg, ColourTextAndMixTable)
{
    struct Case { int32_t colour; int16_t brightness; const wchar_t* text; } cases[] = {
        {-1, 40, L"transparent"},  {0x1000000, 0, L"transparent"}, {0, 50, L"#000000"},
        {0x0000FF, 0, L"#FF0000"}, {0xFFFFFF, -30, L"#FFFFFF"},    {0x123456, 0, L"#563412"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viColor(c.colour, c.brightness).ToSvgColor(), c.text) << c.colour;
    EXPECT_EQ(viColor::SmartMixColors(0x0000FF, 0xFF0000, 1.0, 50, 50), int32_t(0x800080));
    EXPECT_EQ(viColor::SmartMixColors(0x0000FF, 0xFFFFFF, 1.0, 75, 25), int32_t(0x4040FF));
    EXPECT_EQ(viColor::SmartMixColors(-1, 0xFFFFFF, 1.0, 50, 50), -1);
    EXPECT_EQ(viColor::SmartMixColors(0x0000FF, 0xFF0000, 1.0, 0, 0), -1);
    EXPECT_EQ(viColor::SmartMixColors(0x808080, 0x808080, 0.5, 1, 1), int32_t(0x404040));
}
