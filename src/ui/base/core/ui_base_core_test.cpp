/*
 * Checks the dialog unit mapping and the splash model with fixed numbers and no window. Rectangles
 * and tick values are passed in directly, so neither a font nor the clock affects the outcome.
 */
#include <gtest/gtest.h>

#include "ui/base/core/dialog_units.h"
#include "ui/base/core/splash_model.h"

namespace {

TEST(DialogUnits, MapsTemplateRectanglesLikeWindows)
{
    // With base units 6 and 13, x 47 gives 47 * 6 / 4 = 70.5, expected as 71, and y 22 gives 22 *
    // 13 / 8 = 35.75, expected as 36.
    const ui::DialogBaseUnits u{6, 13};
    struct Case {
        int x, y, cx, cy;
        RECT px;
    } cases[] = {
        {47, 22, 50, 14, {71, 36, 146, 59}}, // an edit of dialog 1091
        {0, 0, 0, 0, {0, 0, 0, 0}},
        {10, 161, 200, 8, {15, 262, 315, 275}},
        {-4, -8, 4, 8, {-6, -13, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::MapDialogItem(c.x, c.y, c.cx, c.cy, u), c.px) << c.x << "," << c.y;
    EXPECT_EQ(ui::BaseUnitsFromMetrics(6 * 52 + 20, 13).x, 6);
    EXPECT_EQ(ui::BaseUnitsFromMetrics(0, 0).x, 1); // degenerate font
    // A zero divisor yields -1, as with the Windows function of that name.
    EXPECT_EQ(ui::MulDiv(5, 1, 0), -1);
}

TEST(SplashClock, DueAfterMinimumShortenedByPressesAcrossTheWrap)
{
    // Each press adds 3500 ms to the elapsed time. For the hidden start, three presses give 1500 +
    // 10500 = 12000, short of 15000, while four give 1000 + 14000 = 15000, just due. Across the
    // wrap, 0x500 - 0xFFFFFF00 is 1536, past the 1500 minimum.
    struct Case {
        uint32_t start;
        bool hidden;
        int presses;
        uint32_t now;
        bool due;
    } cases[] = {
        {1000, false, 0, 2499, false},
        {1000, false, 0, 2500, true},
        {1000, false, 1, 1000, true},          // a press makes it due at once
        {0xFFFFFF00u, false, 0, 0x500, true},  // tick count wrapped
        {0xFFFFFF00u, false, 0, 0x100, false},
        {1000, true, 0, 2500, false},          // hidden start waits 15 s
        {1000, true, 3, 2500, false},
        {1000, true, 4, 2000, true},
    };
    for (const Case& c : cases) {
        ui::SplashClock clock;
        clock.Start(c.start, c.hidden);
        for (int i = 0; i < c.presses; ++i)
            clock.OnPress();
        EXPECT_EQ(clock.Due(c.now), c.due) << c.start << " " << c.now;
    }
}

TEST(SplashLayout, FieldsStackAndStayInsideTheClient)
{
    const RECT notice{15, 262, 315, 275}, maker{15, 278, 315, 291}, version{15, 292, 200, 305};
    const auto plain = ui::ComputeSplashLayout(std::nullopt, notice, maker, version, false);
    EXPECT_EQ(plain.client, (SIZE{360, 180}));
    // The untouched template place would end at 307, so this holds only because the lines are
    // moved up.
    EXPECT_LE(plain.version.bottom, 180);
    EXPECT_EQ(plain.maker.top - plain.notice.top, 16);
    EXPECT_EQ(plain.version.top - plain.notice.top, 32);
    EXPECT_EQ(plain.version.right - plain.version.left, 185); // sizes kept

    const auto pic = ui::ComputeSplashLayout(SIZE{519, 312}, notice, maker, version, false);
    EXPECT_EQ(pic.client, (SIZE{519, 312}));
    // With a picture the notice keeps its place exactly, and the maker line follows 16 below, at
    // 278.
    EXPECT_EQ(pic.notice, notice);
    EXPECT_EQ(pic.maker.top, 278);

    const auto rtl = ui::ComputeSplashLayout(SIZE{500, 312}, notice, maker, version, true);
    // The shift is 58 % of the 500 pixel client, 290.
    EXPECT_EQ(rtl.notice.left, 15 + 290);
    EXPECT_EQ(rtl.version.left, 15 + 290);
}

TEST(SplashText, VersionLine)
{
    EXPECT_EQ(ui::SplashVersionText(L"8.1.0.12"), L"8.1.0.12 (64-bit)");
    EXPECT_EQ(ui::SplashVersionText(L""), L"?.?.?.? (64-bit)");
    // Half of 159 is cut to 79 by integer division.
    EXPECT_EQ(ui::AboutPictureOffset(519, 360), 79);
}

} // namespace
