// Crossings of segments, arcs and circles: the behaviour table, and an
// independent oracle (exact fractions) over huge, collinear, touching and tangent cases.
#include "figures/intersect.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "figures/ol_arc.h"
#include "tests/support/temp_dir.h"

namespace {

// Keeps every hit in order, where kSingleIntersectColl would retain just the last, so tests can
// count the reports. The bases are set to zero because the default of -1 would shift the
// distances.
struct Recorder : kIntersectColl {
    struct Hit {
        SPoint p;
        double d1, d2;
    };
    std::vector<Hit> hits;
    Recorder()
    {
        SetBaseDistance1(0.0);
        SetBaseDistance2(0.0);
    }
    void AddIntersection(const SPoint& p, const double& d1, const double& d2) override { hits.push_back({p, d1, d2}); }
};

TEST(Intersect, SegmentTable)
{
    struct Case {
        SPoint s1, e1, s2, e2;
        int result;
        SPoint p;
    };
    // In the diagonal case both parameters are one half, and -2147483648 + 2147483647 gives -1. In
    // the last row the lines meet at height 0.5, which rounds to 0.
    const Case cases[] = {
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, 1, {5, 0}},
        {{0, 0}, {10, 0}, {10, 0}, {10, 7}, 1, {10, 0}},          // shared end point
        {{0, 0}, {10, 0}, {2, 0}, {20, 0}, 0, {}},                // collinear overlap
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, 0, {}},                // parallel
        {{0, 0}, {10, 0}, {11, -5}, {11, 5}, 0, {}},              // boxes apart
        {{0, 0}, {3, 0}, {1, 1}, {2, -1}, 1, {1, 0}},             // 1.5 rounds toward zero
        {{0, 0}, {0, 0}, {0, 0}, {5, 5}, 0, {}},                  // a point-sized segment
        {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, 1, {-1, -1}},  // offset 2147483647.5 rounds toward zero
        {{-2147483647, 0}, {2147483647, 1}, {-2147483647, 1}, {2147483647, 0}, 1, {0, 0}},  // near parallel, huge
    };
    for (const Case& c : cases) {
        kSingleIntersectColl coll;
        EXPECT_EQ(IntersectSegments(c.s1, c.e1, c.s2, c.e2, coll, 0), c.result)
            << c.s1.x << "," << c.s1.y << " " << c.e1.x << "," << c.e1.y;
        // Each case has a new collection, so a miss must leave found at 0.
        EXPECT_EQ(coll.found, c.result);
        if (c.result) {
            EXPECT_EQ(coll.point, c.p);
            // Distances are expected to the rounded point, not to the exact crossing.
            EXPECT_DOUBLE_EQ(coll.distance1, SPoint::Distance(c.s1, c.p));
            EXPECT_DOUBLE_EQ(coll.distance2, SPoint::Distance(c.s2, c.p));
        }
    }
}

TEST(Intersect, CollectionsAndSwap)
{
    kIntersectColl bare;
    EXPECT_EQ(bare.BaseDistance1(), -1.0);
    EXPECT_EQ(bare.BaseDistance2(), -1.0);
    kSingleIntersectColl single;
    EXPECT_EQ(single.found, 0);
    EXPECT_EQ(single.BaseDistance1(), 0.0);
    // The base is creatable by name under schema 1; the single-result one is not creatable.
    const CRuntimeClass* base = CRuntimeClass::FromName("kIntersectColl");
    // An assertion that stops the test, because the pointer is used on the next lines.
    ASSERT_EQ(base, RUNTIME_CLASS(kIntersectColl));
    EXPECT_TRUE(base->IsSerializable());
    EXPECT_EQ(base->GetSchema(), 1);
    EXPECT_FALSE(RUNTIME_CLASS(kSingleIntersectColl)->IsSerializable());
    EXPECT_EQ(RUNTIME_CLASS(kSingleIntersectColl)->CreateObject(), nullptr);

    olArc a({0, 0}, {10, 0}), b({5, -5}, {5, 5});
    // Moving the start makes the two distances differ, 5 along a and 2 along b. With (5,-5) both
    // would be 5 and the exchange could not be seen.
    b.PtStart = {5, -2};
    kSingleIntersectColl s0, s1;
    s0.SetBaseDistance1(100.0);
    EXPECT_EQ(IntersectWith(a, b, s0, 0), 1);
    // The base of 100 is added to the distance of 5 along a.
    EXPECT_DOUBLE_EQ(s0.distance1, 105.0);
    EXPECT_DOUBLE_EQ(s0.distance2, 2.0);
    EXPECT_EQ(IntersectWith(a, b, s1, 1), 1);
    EXPECT_DOUBLE_EQ(s1.distance1, 2.0);
    EXPECT_DOUBLE_EQ(s1.distance2, 5.0);
}

TEST(Intersect, SegmentCircleAndArcs)
{
    SPoint p1, p2;
    // Through the circle: the point farther from the start comes first.
    ASSERT_EQ(IntersectSegmentCircle({-20, 0}, {20, 0}, {0, 0}, 10.0, p1, p2), 2);
    EXPECT_EQ(p1, SPoint(10, 0));
    EXPECT_EQ(p2, SPoint(-10, 0));
    // Tangent: the same point twice; a zero-length segment: none.
    ASSERT_EQ(IntersectSegmentCircle({-20, 10}, {20, 10}, {0, 0}, 10.0, p1, p2), 2);
    // The discriminant is 0 here, so both roots are 0.5 and both points are (0,10), yet the count
    // is still 2.
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(IntersectSegmentCircle({3, 3}, {3, 3}, {0, 0}, 10.0, p1, p2), 0);

    // Upper half circle from (10, 0) to (-10, 0), counter-clockwise (type 2: right of its chord).
    const olArc upper({10, 0}, {-10, 0}, 2, {0, 0});
    // The radius follows from the centre and the ends; the checks below build on it being 10.
    ASSERT_EQ(upper.RadiusLu, 10);
    Recorder rec;
    EXPECT_EQ(IntersectSegmentArc({0, -20}, {0, 20}, upper, rec, 0), 1);
    ASSERT_EQ(rec.hits.size(), 1u);
    // The segment also meets the full circle at (0,-10), but that point is on the other side of
    // the chord and is not reported.
    EXPECT_EQ(rec.hits[0].p, SPoint(0, 10));
    // A quarter of the circle's length, about 15.708, measured from the arc's start at (10,0).
    EXPECT_NEAR(rec.hits[0].d2, 10.0 * 3.14159265 / 2, 1e-3);
    // A segment ending on a type-2 arc's end point reports nothing; on a type-1 arc's it does.
    Recorder r2, r1;
    // The segment ends exactly on the chord's line, where the cross value is 0 and type 2 requires
    // more than 0.
    EXPECT_EQ(IntersectSegmentArc({10, -5}, {10, 0}, upper, r2, 0), 0);
    const olArc lower1({10, 0}, {-10, 0}, 1, {0, 0});
    EXPECT_EQ(IntersectSegmentArc({10, -5}, {10, 0}, lower1, r1, 0), 1);

    // Two consecutive arcs sharing an end point do not report it; concentric, nested and
    // touching circles report nothing.
    const olArc next({-10, 0}, {-30, 0}, 2, {-20, 0});
    Recorder ra;
    // The centres are 20 apart and the radii add up to 20, so the circles are rejected as tangent
    // before any sweep is looked at.
    EXPECT_EQ(upper.IntersectArc(next, ra, 0), 0);
    const olArc concentric({5, 0}, {-5, 0}, 2, {0, 0});
    EXPECT_EQ(upper.IntersectArc(concentric, ra, 0), 0);
    const olArc touching({10, 0}, {30, 0}, 2, {20, 0});
    EXPECT_EQ(upper.IntersectArc(touching, ra, 0), 0);
    // Crossing arcs.
    const olArc other({5, -10}, {5, 10}, 1, {5, 0});  // left half of a circle round (5, 0)
    Recorder rc;
    EXPECT_EQ(upper.IntersectArc(other, rc, 0), 1);
    ASSERT_EQ(rc.hits.size(), 1u);
    // The full circles meet at x = 2.5 and y = 9.68 or -9.68. The upper half excludes the lower
    // point, and the tolerance of one unit allows for rounding to whole coordinates.
    EXPECT_NEAR(rc.hits[0].p.x, 2.5, 1.0);
    EXPECT_NEAR(rc.hits[0].p.y, 9.7, 1.0);
}

TEST(Intersect, NearTangentCirclesNeverYieldNaN)
{
    SPoint p1, p2;
    // Centre distance just inside rL + rM at large radii.
    const int n = IntersectCircles({0, 0}, 2000000000, {2147483647, 0}, 147483648, p1, p2);
    EXPECT_GE(n, 1);
    EXPECT_LE(p1.x, 2147483647);
    // These four give nothing for different reasons: the same centre, a distance equal to the sum
    // of the radii, a distance of 2 below the radius difference of 7, and a radius of zero.
    EXPECT_EQ(IntersectCircles({0, 0}, 10, {0, 0}, 10, p1, p2), 0);
    EXPECT_EQ(IntersectCircles({0, 0}, 10, {20, 0}, 10, p1, p2), 0);
    EXPECT_EQ(IntersectCircles({0, 0}, 10, {2, 0}, 3, p1, p2), 0);
    EXPECT_EQ(IntersectCircles({0, 0}, 0, {2, 0}, 3, p1, p2), 0);
    ASSERT_EQ(IntersectCircles({0, 0}, 5, {8, 0}, 5, p1, p2), 2);
    // Besides the 3-4-5 geometry, this fixes the order of the results: the point turned by the
    // positive angle comes first.
    EXPECT_EQ(p1, SPoint(4, 3));
    EXPECT_EQ(p2, SPoint(4, -3));
}

// Passes the cases to a Python script through files and returns what it printed. A failed run
// returns an empty string, so the caller's first read of an answer fails the test.
std::string RunOracle(const std::string& input)
{
    TempDir dir("figures_oracle");
    const auto in = dir.path() / "cases.txt", out = dir.path() / "answers.txt";
    // The temporary stream is destroyed at the end of this statement, so the file is written out
    // before the script opens it.
    std::ofstream(in) << input;
    const std::string cmd = (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/figures/intersect_oracle.py < ") + in.string() +
                            " > " + out.string();
    if (std::system(cmd.c_str()) != 0)
        return {};
    std::ifstream f(out);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(Intersect, SegmentsAgreeWithExactOracle)
{
    // The fixed seed keeps the random sequence the same from run to run, so a failing case can be
    // repeated.
    std::mt19937 rng(21);
    auto pick = [&](int kind) -> int32_t {
        switch (kind) {
        case 0: return int32_t(rng() % 41) - 20;                             // small: collinear, touching
        case 1: return int32_t(rng());                                        // full range
        // Stays within two units of either end of the 32-bit range, where differences between
        // coordinates are largest.
        default: return (rng() & 1) ? INT32_MAX - int32_t(rng() % 3) : INT32_MIN + int32_t(rng() % 3);
        }
    };
    std::vector<std::array<SPoint, 4>> cases;
    for (int i = 0; i < 3000; ++i) {
        const int kind = i % 3;
        std::array<SPoint, 4> c;
        for (SPoint& p : c)
            p = SPoint(pick(kind), pick(kind));
        if (i % 7 == 0)
            c[2] = c[1];  // shared end point
        if (i % 11 == 0) {  // nearly parallel
            // Starts one unit beside the first segment and ends on the same point, so the
            // directions hardly differ at large sizes. At INT32_MAX it steps down, since adding
            // one would overflow. This also replaces the shared end point set above when both
            // conditions hold.
            c[2] = SPoint(c[0].x, c[0].y == INT32_MAX ? c[0].y - 1 : c[0].y + 1);
            c[3] = c[1];
        }
        cases.push_back(c);
    }
    std::ostringstream in;
    for (const auto& c : cases)
        in << "seg " << c[0].x << ' ' << c[0].y << ' ' << c[1].x << ' ' << c[1].y << ' ' << c[2].x << ' ' << c[2].y
           << ' ' << c[3].x << ' ' << c[3].y << '\n';
    std::istringstream answers(RunOracle(in.str()));
    int hits = 0;
    for (const auto& c : cases) {
        int want = -1;
        // Answers come in the order of the cases, so stopping at the first missing one avoids
        // comparing against the wrong line.
        ASSERT_TRUE(answers >> want) << "oracle gave no answer";
        kSingleIntersectColl coll;
        const int got = IntersectSegments(c[0], c[1], c[2], c[3], coll, 0);
        ASSERT_EQ(got, want) << c[0].x << ' ' << c[0].y << ' ' << c[1].x << ' ' << c[1].y << ' ' << c[2].x << ' '
                             << c[2].y << ' ' << c[3].x << ' ' << c[3].y;
        // The oracle prints a point only after a hit; reading one after a miss would put all later
        // answers out of step.
        if (want) {
            int64_t x, y;
            answers >> x >> y;
            EXPECT_EQ(coll.point, SPoint(int32_t(x), int32_t(y)));
            ++hits;
        }
    }
    // Guards against a set of cases so one-sided that the point comparison hardly ever runs.
    EXPECT_GT(hits, 100);
}

TEST(Intersect, CirclesAgreeWithOracle)
{
    std::mt19937 rng(7);
    std::ostringstream in;
    struct C {
        SPoint a, b;
        int32_t ra, rb;
    };
    std::vector<C> cases;
    for (int i = 0; i < 2000; ++i) {
        // Alternates between spans of a thousand and a billion, so small and very large circles
        // are both covered. Centres lie around the origin and radii start at 1.
        const int32_t span = i % 2 ? 1000 : 1000000000;
        // Braces evaluate their parts from left to right, so the order of the rng calls is fixed.
        C c{{int32_t(rng() % span) - span / 2, int32_t(rng() % span) - span / 2},
            {int32_t(rng() % span) - span / 2, int32_t(rng() % span) - span / 2},
            int32_t(rng() % span) + 1, int32_t(rng() % span) + 1};
        // Circles with one centre never cross, whatever their radii, so the expected result is 0.
        if (i % 5 == 0)
            c.b = c.a;  // concentric
        cases.push_back(c);
        in << "circ " << c.a.x << ' ' << c.a.y << ' ' << c.ra << ' ' << c.b.x << ' ' << c.b.y << ' ' << c.rb << '\n';
    }
    std::istringstream answers(RunOracle(in.str()));
    for (const C& c : cases) {
        int want = -1;
        ASSERT_TRUE(answers >> want);
        SPoint p1, p2;
        const int got = IntersectCircles(c.a, c.ra, c.b, c.rb, p1, p2);
        // No coordinates follow a zero, so the loop moves on without reading more.
        if (want == 0) {
            EXPECT_EQ(got, 0);
            continue;
        }
        int64_t x1, y1, x2, y2;
        // The points are compared in order, p1 with the first pair and p2 with the second, so both
        // sides must list them alike.
        answers >> x1 >> y1 >> x2 >> y2;
        // Not compared with the oracle's count, because two close crossings may round to a single
        // point.
        EXPECT_GE(got, 1);
        // Both sides round in doubles: one unit apart at most.
        EXPECT_LE(std::llabs(p1.x - x1), 1);
        EXPECT_LE(std::llabs(p1.y - y1), 1);
        EXPECT_LE(std::llabs(p2.x - x2), 1);
        EXPECT_LE(std::llabs(p2.y - y2), 1);
    }
}

} // namespace
