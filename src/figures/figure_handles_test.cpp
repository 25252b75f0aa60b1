// Handle drags of the figures: the rectangle's corners and sides.
#include <gtest/gtest.h>

#include "figures/closed_figures.h"

namespace {

TEST(RectangleHandles, DragTable)
{
    struct Case {
        const char* name;
        double rotation;
        SPoint grab, to;
        int32_t width, height;
    };
    const Case cases[] = {
        {"corner keeps proportions", 0.0, {50, -20}, {80, -40}, 133, 53},
        {"side moves straight across", 0.0, {50, 0}, {80, 5}, 130, 40},
        {"top side", 0.0, {0, 20}, {7, 60}, 100, 80},
        {"side onto the opposite side", 0.0, {50, 0}, {-50, 0}, 100, 40},  // undone
        {"rotated corner", 0.5, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cfRect r({0, 0}, 100, 40, c.rotation);
        const SPoint opposite0 = r.Corners().pt[0];
        if (c.rotation != 0) {
            // Dragging corner 2 outwards along its diagonal keeps the opposite corner and the proportions.
            const SPoint c0 = r.Corners().pt[0], c2 = r.Corners().pt[2];
            SPoint to = c2;
            to.MoveToward(c0, -SPoint::Distance(c0, c2) * 0.5);
            int kind = 0, index = 0;
            double angle = 0;
            ASSERT_TRUE(r.FindHandle(c2, &kind, &index, &angle));
            r.MoveHandle(to, kind, index, angle);
            EXPECT_NEAR(r.GetWidth(), 150, 2);
            EXPECT_NEAR(r.GetHeight(), 60, 2);
            EXPECT_NEAR(r.Corners().pt[0].x, c0.x, 1);
            EXPECT_NEAR(r.Corners().pt[0].y, c0.y, 1);
            EXPECT_DOUBLE_EQ(r.GetRotation(), 0.5);
            continue;
        }
        int kind = 0, index = 0;
        double angle = 0;
        ASSERT_TRUE(r.FindHandle(c.grab, &kind, &index, &angle));
        r.MoveHandle(c.to, kind, index, angle);
        EXPECT_EQ(r.GetWidth(), c.width);
        EXPECT_EQ(r.GetHeight(), c.height);
        if (index != 3 || kind != 6) {
            EXPECT_EQ(r.Corners().pt[0], opposite0);
        }
    }
    // Other kinds change nothing.
    cfRect r({0, 0}, 100, 40, 0.0);
    r.MoveHandle({500, 500}, 2, 0, 0);
    EXPECT_EQ(r.GetWidth(), 100);
}

} // namespace
