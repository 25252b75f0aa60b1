/*
 * Checks the colour conversions against known values, over a grid of colours and at out-of-range
 * input, then the mapping between pixels and values in both directions.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/base/core/color_space.h"

namespace {

using ui::ColorHsl;

TEST(ColorSpace, KnownColoursOnTheDialogScale)
{
    struct Case {
        int32_t rgb;
        ColorHsl hsl;
    } cases[] = {
        {ui::Rgb(255, 0, 0), {0, 240, 120}},     {ui::Rgb(0, 255, 0), {80, 240, 120}},
        {ui::Rgb(0, 0, 255), {160, 240, 120}},   {ui::Rgb(255, 255, 0), {40, 240, 120}},
        {ui::Rgb(0, 0, 0), {160, 0, 0}},         {ui::Rgb(255, 255, 255), {160, 0, 240}},
        {ui::Rgb(128, 128, 128), {160, 0, 120}}, {ui::Rgb(255, 0, 255), {200, 240, 120}},
        {ui::Rgb(128, 0, 0), {0, 240, 60}},
    };
    // These colours convert exactly both ways, so neither direction is given a tolerance.
    for (const Case& c : cases) {
        EXPECT_EQ(ui::HslOf(c.rgb), c.hsl) << std::hex << c.rgb;
        EXPECT_EQ(ui::ColorrefOf(c.hsl), c.rgb) << std::hex << c.rgb;
    }
}

TEST(ColorSpace, EveryColourComesBackWithinTheScalesSteps)
{
    int worst = 0;
    // Red and green reach both 0 and 255 with these steps, which keeps the edges covered without
    // trying all 16 million colours.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 7) {
                const int32_t back = ui::ColorrefOf(ui::HslOf(ui::Rgb(r, g, b)));
                worst = std::max({worst, std::abs(ui::RedOf(back) - r), std::abs(ui::GreenOf(back) - g),
                                  std::abs(ui::BlueOf(back) - b)});
            }
    EXPECT_LE(worst, 4); // 241 levels per component cannot hold 256
    // Out-of-range components clamp instead of wrapping.
    EXPECT_EQ(ui::ColorrefOf({500, -3, 999}), ui::Rgb(255, 255, 255));
    // Hue -1 becomes 0, red; wrapping would make it 239.
    EXPECT_EQ(ui::ColorrefOf({-1, 240, 120}), ui::Rgb(255, 0, 0));
}

TEST(ColorSpace, FieldAndBarGeometry)
{
    int hue = -1, sat = -1;
    // The third point is clamped to 0,199 first. At x = 100 the hue is (100 * 239 + 99) / 199 =
    // 120.
    struct Case {
        int x, y, hue, sat;
    } cases[] = {{0, 0, 0, 240}, {199, 199, 239, 0}, {-20, 500, 0, 0}, {100, 100, 120, 119}};
    for (const Case& c : cases) {
        ui::HueSatAt(c.x, c.y, 200, 200, hue, sat);
        EXPECT_EQ(hue, c.hue) << c.x << "," << c.y;
        EXPECT_EQ(sat, c.sat) << c.x << "," << c.y;
        // Starts from values a pixel produced, because 200 pixels cannot stand for all 240 hues
        // and an arbitrary hue might not come back.
        const ui::FieldPoint p = ui::PointOfHueSat(hue, sat, 200, 200);
        int h2, s2;
        ui::HueSatAt(p.x, p.y, 200, 200, h2, s2);
        EXPECT_EQ(h2, hue);
        EXPECT_EQ(s2, sat);
    }
    EXPECT_EQ(ui::LumAt(0, 121), 240);
    EXPECT_EQ(ui::LumAt(120, 121), 0);
    EXPECT_EQ(ui::LumAt(60, 121), 120);
    EXPECT_EQ(ui::YOfLum(120, 121), 60);
    // The y of 9 clamps to 0, the top of the bar, and so gives full luminance.
    EXPECT_EQ(ui::LumAt(9, 1), 240); // a bar one pixel high
    int h1, s1;
    ui::HueSatAt(0, 0, 1, 1, h1, s1);
    EXPECT_EQ(h1, 0);
}

} // namespace
