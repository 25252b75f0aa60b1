/*
 * Checks the angle, snapping and polygon functions of the point code with tables of worked cases.
 * The tables concentrate on boundaries: rays without length, directions on an axis, angles just
 * inside and outside a limit, and coordinates at the ends of the int32 range. Failure messages
 * carry the input, so a broken row can be found without a debugger. One test installs a temporary
 * settings store and depends on the order of its steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/settings_mgr.h"
#include "shapes/dgm_scale.h"
#include "shapes/spoint.h"
#include "tests/support/scoped_user_settings.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

TEST(AngleAtVertex, Cases)
{
    struct Case {
        SPoint vertex, a, b;
        double expected;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {0, 10}, M_PI / 2},
        {{5, 5}, {15, 5}, {-5, 5}, M_PI},              // opposite rays
        {{0, 0}, {10, 0}, {20, 0}, 0.0},               // same direction
        {{0, 0}, {10, 0}, {7, -7}, M_PI / 4},          // unsigned: below the axis too
        {{0, 0}, {0, -10}, {10, 0}, M_PI / 2},         // order of a and b does not matter
        {{0, 0}, {9, 10}, {18, 20}, 0.0},              // dot product rounds above 1
        {{3, 3}, {3, 3}, {10, 0}, 0.0},                // a ray of no length
        {{3, 3}, {10, 0}, {3, 3}, 0.0},
        {{3, 3}, {3, 3}, {3, 3}, 0.0},
        {{INT32_MIN, 0}, {INT32_MAX, 0}, {INT32_MIN, INT32_MAX}, M_PI / 2},
    };
    for (const Case& c : cases) {
        double got = AngleAtVertex(c.vertex, c.a, c.b);
        // A NaN result is reported by itself, since it points to acos receiving a value above 1,
        // as the (9,10) and (18,20) row could provoke.
        EXPECT_FALSE(std::isnan(got));
        EXPECT_NEAR(got, c.expected, 1e-12) << c.vertex.x << "," << c.vertex.y << " a " << c.a.x << "," << c.a.y
                                            << " b " << c.b.x << "," << c.b.y;
    }
}

TEST(SnapToDiagonal, QuadrantsAxesAndDistance)
{
    struct Case {
        SPoint moving, origin, expected;
    };
    // A direction exactly on an axis belongs to the quadrant clockwise from it, so straight up
    // gives 45 and straight right gives 315. The expected offsets are the truncated distance times
    // 0.7071: 5 gives 3.54, rounded to 4.
    const Case cases[] = {
        {{13, 24}, {10, 20}, {14, 24}},      // distance 5 at 45: offsets round(3.54)
        {{7, 24}, {10, 20}, {6, 24}},        // 135
        {{7, 16}, {10, 20}, {6, 16}},        // 225
        {{13, 16}, {10, 20}, {14, 16}},      // 315
        {{100, 1}, {0, 0}, {71, 71}},        // distance 100.005 truncated to 100
        {{100, 0}, {0, 0}, {71, -71}},       // straight right: 315
        {{0, 100}, {0, 0}, {71, 71}},        // straight up: 45
        {{-100, 0}, {0, 0}, {-71, 71}},      // straight left: 135
        {{0, -100}, {0, 0}, {-71, -71}},     // straight down: 225
        {{1, 0}, {0, 0}, {1, -1}},           // distance 1: offsets round(0.707)
        {{42, -17}, {42, -17}, {42, -17}},   // equal points
    };
    for (const Case& c : cases) {
        SPoint got = SnapToDiagonal(c.moving, c.origin);
        EXPECT_EQ(got, c.expected) << c.moving.x << "," << c.moving.y << " -> " << got.x << "," << got.y;
    }
}

TEST(SnapToDiagonal, FarPointsDoNotWrap)
{
    // The distance exceeds the int32 range; the result is computed, then clamped.
    SPoint got = SnapToDiagonal(SPoint(-2000000000, 1), SPoint(2000000000, 0));
    double dist = std::trunc(std::hypot(4.0e9, 1.0));
    // The point lies to the upper left, so the direction is 135 degrees and x is about 2.0e9 -
    // 2.83e9 = -8.28e8. Clamping the offset before the addition would give about -1.47e8 instead.
    EXPECT_NEAR(got.x, 2.0e9 - dist * std::sqrt(0.5), 1.0);
    EXPECT_EQ(got.y, INT32_MAX);
}

TEST(SnapRotationAngle, OnlyNearQuadrantAngles)
{
    struct Case {
        double degrees, limit, expectedDegrees;
    };
    // The nearest quarter is chosen before the limit is applied: with a limit of 60, 50 degrees
    // goes to 90 and 40 goes to 0. Angles near a full turn go to 360 and not to 0, and a negative
    // limit switches snapping off.
    const Case cases[] = {
        {2.9, 3, 0},     {2.999, 3, 0},     {3.1, 3, 3.1},   {-2.0, 3, 0},      {-3.5, 3, -3.5},
        {87.5, 3, 90},   {86.9, 3, 86.9}, {93.1, 3, 93.1}, {92.9, 3, 90},     {181, 3, 180},
        {176.5, 3, 176.5}, {268, 3, 270}, {358, 3, 360},   {361.5, 3, 360},   {364, 3, 364},
        {45, 3, 45},     {15, 3, 15},     {90, 0, 90},     {89.9, 0, 89.9},   {50, 60, 90},
        {40, 60, 0},     {10, -1, 10},
    };
    for (const Case& c : cases) {
        double got = SnapRotationAngle(c.degrees * kDeg, c.limit);
        EXPECT_NEAR(got, c.expectedDegrees * kDeg, 1e-12) << c.degrees << " limit " << c.limit;
    }
    EXPECT_TRUE(std::isnan(SnapRotationAngle(NAN, 3)));
    // -0.01 radians is about -0.57 degrees and snaps to zero, which must not be a negative zero.
    EXPECT_FALSE(std::signbit(SnapRotationAngle(-0.01, 3)));
    // Exact equality holds because four times M_PI / 2 only changes the exponent of the double.
    EXPECT_EQ(SnapRotationAngle(359 * kDeg, 3), 2 * M_PI);
}

TEST(SnapRotationAngle, ReadsSnapRotationDegrees)
{
    // No store: the default of 3 degrees.
    EXPECT_DOUBLE_EQ(SnapRotationAngle(88 * kDeg), 90 * kDeg);
    // 85 degrees is 5 away from 90, outside the default limit but inside the 10 stored further
    // down, so the same angle shows both states.
    EXPECT_DOUBLE_EQ(SnapRotationAngle(85 * kDeg), 85 * kDeg);

    // From here to the end of the test the settings come from this store. It has no
    // RotationDegrees yet, so the default still applies.
    ScopedUserSettings s;
    EXPECT_DOUBLE_EQ(SnapRotationAngle(85 * kDeg), 85 * kDeg);
    s.store.WriteProfileInt(L"Snap", L"RotationDegrees", 10);
    EXPECT_DOUBLE_EQ(SnapRotationAngle(85 * kDeg), 90 * kDeg);
    EXPECT_DOUBLE_EQ(SnapRotationAngle(79 * kDeg), 79 * kDeg);
    s.store.WriteProfileInt(L"Snap", L"RotationDegrees", 0);
    // A stored 0 is honoured as a limit of zero and is not taken for a missing value.
    EXPECT_DOUBLE_EQ(SnapRotationAngle(89 * kDeg), 89 * kDeg);
    s.store.WriteProfileStringW(L"Snap", L"RotationDegrees", L"abc");
    // Text that is not a number falls back to the default: a limit of 0 would have left 88
    // unchanged.
    EXPECT_DOUBLE_EQ(SnapRotationAngle(88 * kDeg), 90 * kDeg);
}

TEST(IsInPolygonArray, Cases)
{
    const std::vector<SPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<SPoint> closedSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // Outer ring 0..30, then a hole 10..20 reached through a bridge (0,0)-(10,10) that the
    // closing edge runs back along;
    // even-odd counting leaves the hole outside.
    const std::vector<SPoint> withHole{{0, 0},   {30, 0},  {30, 30}, {0, 30},  {0, 0},
                                       {10, 10}, {10, 20}, {20, 20}, {20, 10}, {10, 10}};
    // Two squares chained through a there-and-back bridge along y = 0.
    const std::vector<SPoint> twoSquares{{0, 0},   {10, 0},  {10, 10}, {0, 10},  {0, 0},
                                         {20, 0},  {30, 0},  {30, 10}, {20, 10}, {20, 0}};
    // The polygon is held by pointer, so the vectors above must outlive the table.
    struct Case {
        const std::vector<SPoint>* polygon;
        SPoint p;
        bool inside;
    };
    // In withHole the ray from (15,15) crosses x = 20 and x = 30, an even count, so the hole is
    // outside; from (5,15) it also crosses x = 10, three in all. In twoSquares, (15,5) likewise
    // meets two edges. The bridges lie below these rays and add nothing.
    const Case cases[] = {
        {&square, {5, 5}, true},       {&square, {15, 5}, false},     {&square, {-1, 5}, false},
        {&square, {5, 11}, false},     {&closedSquare, {5, 5}, true}, {&closedSquare, {5, 15}, false},
        {&withHole, {5, 15}, true},    {&withHole, {25, 15}, true},   {&withHole, {15, 15}, false},
        {&withHole, {15, 25}, true},   {&twoSquares, {5, 5}, true},   {&twoSquares, {25, 5}, true},
        {&twoSquares, {15, 5}, false}, {&twoSquares, {35, 5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SPoint::IsInPolygonArray(c.p, *c.polygon), c.inside) << c.p.x << "," << c.p.y;

    // Fewer than three points never contain anything, not even their own points.
    const std::vector<SPoint> two{{0, 0}, {10, 10}};
    EXPECT_FALSE(SPoint::IsInPolygonArray(SPoint(5, 5), two));
    EXPECT_FALSE(SPoint::IsInPolygonArray(SPoint(0, 0), std::vector<SPoint>{}));
    // Same answers as the pointer form.
    for (int x = -2; x <= 32; x += 3)
        for (int y = -2; y <= 32; y += 3)
            EXPECT_EQ(SPoint::IsInPolygonArray(SPoint(x, y), withHole),
                      SPoint::IsInPolygon(SPoint(x, y), withHole.data(), int(withHole.size())));
}

} // namespace
