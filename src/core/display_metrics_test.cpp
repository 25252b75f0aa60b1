/*
 * Checks the cached resolution, the defaults and the limits of the display queries. The provider
 * is shared by the process, so each test ends by installing an empty one.
 */
#include "core/display_metrics.h"

#include <gtest/gtest.h>

TEST(DisplayMetrics, MeasuredOnceElse120)
{
    SetDisplayMetricsProvider({});
    EXPECT_EQ(GetDisplayLogPixelsY(), 120);
    EXPECT_TRUE(IsTrueColorDisplay());

    int calls = 0;
    int dpi = 96;
    SetDisplayMetricsProvider({[&] { ++calls; return dpi; }, [] { return 16; }});
    EXPECT_EQ(GetDisplayLogPixelsY(), 96);
    // The provider would now answer 144, but the cached 96 must still come back without a second
    // call.
    dpi = 144;
    EXPECT_EQ(GetDisplayLogPixelsY(), 96);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IsTrueColorDisplay());

    // A new provider drops the cached 96; its 0 counts as unknown and gives 120.
    SetDisplayMetricsProvider({[] { return 0; }, [] { return 32; }});
    EXPECT_EQ(GetDisplayLogPixelsY(), 120);
    EXPECT_TRUE(IsTrueColorDisplay());
    SetDisplayMetricsProvider({});
}

TEST(DisplayMetrics, ScrollBarHeightElse17)
{
    SetDisplayMetricsProvider({});
    EXPECT_EQ(GetHorizontalScrollBarHeight(), 17);
    for (int measured : {0, -1}) {
        SetDisplayMetricsProvider({{}, {}, [=] { return measured; }});
        EXPECT_EQ(GetHorizontalScrollBarHeight(), 17);
    }
    SetDisplayMetricsProvider({{}, {}, [] { return 21; }});
    EXPECT_EQ(GetHorizontalScrollBarHeight(), 21);
    SetDisplayMetricsProvider({});
}
