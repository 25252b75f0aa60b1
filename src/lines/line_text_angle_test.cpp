// The angle of a line's text and of the figures laid along a path follows the
// outline's own direction at that point (the tangent of an arc, not a chord).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "figures/ol_arc.h"
#include "lines/ln_wrap.h"
#include "lines/multi_fig_wrap.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"

namespace {

TEST(LineTextAngle, FollowsTheTangentOfAnArc)
{
    constexpr double kPi = std::numbers::pi;
    // A counter-clockwise quarter circle of radius 10000 from +x to +y.
    const olArc quarter(SPoint(10000, 0), SPoint(0, 10000), 2, SPoint(0, 0));
    const double L = quarter.GetLength();
    struct Case {
        double along, direction;
    };
    const Case cases[] = {{0, kPi / 2}, {L / 4, 5 * kPi / 8}, {L / 2, 3 * kPi / 4}, {L, kPi}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.along);
        EXPECT_NEAR(DirectionAt(quarter, c.along), c.direction, 2e-4);
    }

    // The text in the middle: heading up-left, turned by half a turn to stay upright.
    kLnWrap line(new olArc(quarter));
    line.TextPosition = 1;
    line.EnsureTextElement(nullptr, {})->SetText(L"12 ft");
    WorldRect box{};
    double angle = 1;
    ASSERT_TRUE(line.PlaceTextFor(SIZE{10, 20}, box, angle, false));
    EXPECT_NEAR(angle, 3 * kPi / 4 - kPi, 2e-4);
}

} // namespace
