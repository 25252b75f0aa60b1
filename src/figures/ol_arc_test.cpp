// The arc segment's own geometry: through points, end moves that keep the bulge in
// proportion, and its tessellation step.
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "figures/ol_arc.h"
#include "shapes/dgm_scale.h"

namespace {

TEST(ArcSegment, ThroughPointTable)
{
    struct Case {
        SPoint start, stop, through;
        uint8_t type;
        SPoint centre;
        int32_t radius;
    };
    const Case cases[] = {
        // On the bisector, right of start -> stop: counter-clockwise, centre on the chord.
        {{100, 0}, {-100, 0}, {0, 100}, 2, {0, 0}, 100},
        {{100, 0}, {-100, 0}, {0, -100}, 1, {0, 0}, 100},
        // Off the bisector: the arc's middle is the point's projection onto it.
        {{100, 0}, {-100, 0}, {30, 100}, 2, {0, 0}, 100},
        {{100, 0}, {-100, 0}, {-60, -100}, 1, {0, 0}, 100},
        // A radius above 214748364.7 or below 10 leaves the segment straight.
        {{0, 0}, {100000, 0}, {50000, 5}, 0, {0, 0}, 0},
        {{0, 0}, {4, 0}, {2, 1}, 0, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        olArc a(c.start, c.stop);
        a.SetThroughPoint(c.through);
        EXPECT_EQ(a.ArcType, c.type) << c.through.x << "," << c.through.y;
        EXPECT_EQ(a.PtCenter, c.centre) << c.through.x << "," << c.through.y;
        EXPECT_EQ(a.RadiusLu, c.radius) << c.through.x << "," << c.through.y;
    }
}

TEST(ArcSegment, EndMovesKeepTheOrdinateRatio)
{
    // Chord 200, ordinate 50: a ratio of 0.25 that a chord of 400 turns into 100.
    olArc a({-100, 0}, {100, 0});
    a.SetOrdinate(50);
    ASSERT_EQ(a.ArcType, 1);
    ASSERT_NEAR(a.GetOrdinate(), 50, 1);
    olArc moved = a;
    moved.SetEndPoint({300, 0});
    EXPECT_NEAR(moved.GetOrdinate(), 100, 1);
    // The end handle moves the same way.
    olArc dragged = a;
    dragged.MoveHandle({300, 0}, 3, 0, 0);
    EXPECT_NEAR(dragged.GetOrdinate(), 100, 1);
    olArc start = a;
    start.MoveHandle({-300, 0}, 2, 0, 0);
    EXPECT_NEAR(start.GetOrdinate(), 100, 1);
    // Ends brought together make it straight.
    olArc closed = a;
    closed.SetStartPoint({100, 0});
    EXPECT_TRUE(closed.IsStraight());
}

TEST(ArcSegment, PointsFollowTheStepFromTheStart)
{
    // A half circle of radius 100 (length about 314): a point every 100 units of arc.
    olArc a({100, 0}, {-100, 0}, 2, {0, 0});
    std::vector<SPoint> pts;
    EXPECT_EQ(a.AppendPoints(pts, 100), 5);
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(pts[1], SPoint(RoundHalfTowardZero(100 * std::cos(1.0)), RoundHalfTowardZero(100 * std::sin(1.0))));
    EXPECT_EQ(pts[3], SPoint(RoundHalfTowardZero(100 * std::cos(3.0)), RoundHalfTowardZero(100 * std::sin(3.0))));
    EXPECT_EQ(pts[4], SPoint(-100, 0));
    // A segment that is never drawn adds no points between its ends.
    olArc hidden = a;
    hidden.ArcType = 3;
    pts.clear();
    EXPECT_EQ(hidden.AppendPoints(pts, 100), 2);
}

// Mirrors swap the turning sense and keep the bulge; a parallel further inward than the
// radius is rebuilt from the swapped offset ends and still bulges the original way.
TEST(ArcSegment, MirrorsAndInwardParallelKeepTheBulge)
{
    const olArc quarter({1000, 0}, {0, 1000}, 2, {0, 0});
    const double ordinate = quarter.GetOrdinate();
    struct Case {
        bool vertical;
        SPoint start, stop;
    };
    for (const Case& c : {Case{true, {-1000, 0}, {0, 1000}}, Case{false, {1000, 0}, {0, -1000}}}) {
        SCOPED_TRACE(c.vertical);
        olArc m = quarter;
        if (c.vertical)
            m.MirrorAboutVertical(0);
        else
            m.MirrorAboutHorizontal(0);
        EXPECT_EQ(m.PtStart, c.start);
        EXPECT_EQ(m.PtStop, c.stop);
        EXPECT_EQ(m.ArcType, 1);
        EXPECT_NEAR(m.PtCenter.x, 0, 1);
        EXPECT_NEAR(m.PtCenter.y, 0, 1);
        EXPECT_NEAR(m.GetOrdinate(), ordinate, 2);
    }
    // Offsets toward the centre: 100 stays concentric, 1500 passes it.
    std::unique_ptr<outlineFigure> near(quarter.CreateParallel(100));
    const auto& n = dynamic_cast<const olArc&>(*near);
    EXPECT_EQ(n.PtStart, SPoint(900, 0));
    EXPECT_EQ(n.PtStop, SPoint(0, 900));
    EXPECT_EQ(n.PtCenter, SPoint(0, 0));
    EXPECT_EQ(n.RadiusLu, 900);
    std::unique_ptr<outlineFigure> past(quarter.CreateParallel(1500));
    const auto& p = dynamic_cast<const olArc&>(*past);
    EXPECT_EQ(p.PtStart, SPoint(0, -500));
    EXPECT_EQ(p.PtStop, SPoint(-500, 0));
    EXPECT_EQ(p.ArcType, 2);
    EXPECT_NEAR(p.GetOrdinateRatio(), quarter.GetOrdinateRatio(), 0.01);
}

TEST(ArcSegment, DimensionSettingTable)
{
    // A quarter circle of radius 1000 (chord 1414.213562) and a straight chord of 100.
    const olArc quarter({1000, 0}, {0, 1000}, 2, {0, 0});
    const olArc straight({0, 0}, {100, 0});
    struct Case {
        const olArc* arc;
        const wchar_t* key;
        int value;
        bool result;
        uint8_t type;
        SPoint centre;
        int32_t radius;
        double chord;
    };
    const Case cases[] = {
        // The current chord is read as a whole number: 1414 is no change.
        {&quarter, L"_chord_", 1414, false, 2, {0, 0}, 1000, 1414.21},
        {&quarter, L"_chord_", 2828, true, 2, {0, 0}, 0, 2828.43},
        {&quarter, L"_length_", 500, false, 2, {0, 0}, 1000, 1414.21},
        {&straight, L"_chord_", 500, false, 0, {0, 0}, 0, 100},
        {&straight, L"_length_", 250, true, 0, {0, 0}, 0, 250},
        // Below half the chord (ceil 50) asks for the semicircle.
        {&straight, L"_radius_", 30, true, 2, {50, 0}, 50, 100},
        {&straight, L"_radius_", 49, true, 2, {50, 0}, 50, 100},
        {&straight, L"_radius_", 80, true, 2, {50, 62}, 80, 100},
        {&straight, L"_ordinate_", -50, true, 2, {50, 0}, 50, 100},
        {&quarter, L"_ordinate_", 0, true, 0, {0, 0}, 0, 1414.21},
        {&quarter, L"_Radius_", 500, false, 2, {0, 0}, 1000, 1414.21},
    };
    const DgmScale scale;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.key, c.key + std::wcslen(c.key)) << " " << c.value);
        olArc a = *c.arc;
        EXPECT_EQ(olArc::SetDimension(a, scale, c.key, c.value), c.result);
        EXPECT_EQ(a.ArcType, c.type);
        EXPECT_NEAR(a.GetChord(), c.chord, 2.0);
        if (c.radius) {
            EXPECT_EQ(a.RadiusLu, c.radius);
            EXPECT_NEAR(a.PtCenter.x, c.centre.x, 1);
            EXPECT_NEAR(a.PtCenter.y, c.centre.y, 1);
        }
    }
}

} // namespace

#include "figures/offset_arc.h"

namespace {

TEST(OffsetArcParameters, ABaseWithoutLengthReportsNoChange)
{
    olOffsetArc shift;
    shift.HalfOffset = 5;  // dropped to 0 on the way
    EXPECT_FALSE(shift.NormalizeParameters());
    EXPECT_EQ(shift.HalfOffset, 0.0);
    shift.BaseArc = olArc({0, 0}, {1000, 0});
    shift.HalfOffset = 5;
    EXPECT_TRUE(shift.NormalizeParameters());
}

TEST(OffsetArcParameters, ACentreLineWithoutRadiusIsReportedAndTheBasePointStands)
{
    olOffsetArc shift;
    shift.BaseArc = olArc({0, 0}, {2000, 0});
    shift.BaseArc.SetThroughPoint({1000, 400});
    ASSERT_FALSE(shift.BaseArc.IsStraight());
    shift.TransitionRadius = 100;
    olArc flat({0, 100}, {2000, 100});  // no radius
    std::vector<std::string> reports;
    DgmScale::SetDivisorReporter([&](const char* file, int) { reports.push_back(file); });
    const SPoint at = shift.ComputeInflectionPoint(flat, shift.BaseArc, -50, 50);
    DgmScale::SetDivisorReporter(nullptr);
    EXPECT_EQ(at, shift.BaseArc.GetPointAtDistance(shift.BaseArc.GetLength() * shift.InflectionRatio));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::string("Libraries/Common/olarc"));
}

// The reverse curve of a plain shift along a long straight base.
TEST(OffsetArcParameters, ShiftAlongAStraightBaseIsTwoLanesAndTwoArcs)
{
    olOffsetArc shift(olArc({0, 0}, {10000, 0}), 100, 1.33, 0.5);
    EXPECT_EQ(shift.TransitionRadius, 266);
    EXPECT_EQ(shift.GetStartPoint(), SPoint(0, -100));
    EXPECT_EQ(shift.GetEndPoint(), SPoint(10000, 100));
    const auto& seg = shift.OutlinePath.Segments;
    ASSERT_EQ(seg.size(), 4u);
    EXPECT_TRUE(seg[0]->IsStraight());
    EXPECT_EQ(seg[0]->PtStart.y, -100);
    EXPECT_EQ(seg[0]->PtStop.y, -100);
    EXPECT_TRUE(seg[3]->IsStraight());
    EXPECT_EQ(seg[3]->PtStart.y, 100);
    EXPECT_EQ(seg[3]->PtStop.y, 100);
    for (size_t i : {1u, 2u}) {
        EXPECT_FALSE(seg[i]->IsStraight()) << i;
        EXPECT_NEAR(seg[i]->RadiusLu, 266, 1) << i;
    }
    EXPECT_EQ(seg[1]->PtStop, seg[2]->PtStart);
    EXPECT_LE(SPoint::Distance(seg[1]->PtStop, SPoint(5000, 0)), 2.0);
}

// Guide lines cross the base at the shift handles, reach 2L/6/factor beyond the base, and
// move with a plain offset.
TEST(OffsetArcParameters, GuideLinesCrossTheBaseAtTheShiftHandles)
{
    struct Case { double factor; int32_t h; };
    for (const Case c : {Case{2.0, 1000}, Case{0.0, 2000}, Case{-1.0, 2000}}) {
        olOffsetArc shift(olArc({0, 0}, {6000, 0}), 100, c.factor, 0.5);
        EXPECT_EQ(shift.GuideLine1.PtStart, SPoint(750, c.h + 100)) << c.factor;
        EXPECT_EQ(shift.GuideLine1.PtStop, SPoint(750, -(c.h - 100))) << c.factor;
        EXPECT_EQ(shift.GuideLine2.PtStart, SPoint(5250, c.h - 100)) << c.factor;
        EXPECT_EQ(shift.GuideLine2.PtStop, SPoint(5250, -(c.h + 100))) << c.factor;
    }
    olOffsetArc shift(olArc({0, 0}, {6000, 0}), 100, 2.0, 0.5);
    const int32_t d[2] = {10, -20};
    shift.Offset(d);
    EXPECT_EQ(shift.GuideLine1.PtStart, SPoint(760, 1080));
    EXPECT_EQ(shift.GuideLine2.PtStop, SPoint(5260, -1120));
}

TEST(OffsetArcParameters, NormalisationTable)
{
    struct Case {
        SPoint stop;
        double half, curve, inflection;
        double wantHalf;
        int32_t wantRadius;
        double wantInflection;
    };
    const Case cases[] = {
        {{10000, 0}, 9.5, 1.33, 0.5, 0.0, 0, 0.5},                  // below 10 units: no shift
        {{400, 0}, 200, 1.33, 0.5, 200 / 2.66, 200, 0.5},           // too large for the chord
        {{1000, 0}, 50, 1.0, 0.01, 50, 100, 0.1},                   // centre raised off the start
        {{1000, 0}, 50, 1.0, 0.99, 50, 100, 0.9},                   // and lowered off the stop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.half);
        olOffsetArc shift(olArc({0, 0}, c.stop), c.half, c.curve, c.inflection);
        EXPECT_NEAR(shift.HalfOffset, c.wantHalf, 1e-9);
        EXPECT_EQ(shift.TransitionRadius, c.wantRadius);
        EXPECT_NEAR(shift.InflectionRatio, c.wantInflection, 1e-12);
        if (c.wantHalf == 0.0) {
            ASSERT_EQ(shift.OutlinePath.Segments.size(), 1u);
            EXPECT_EQ(shift.GetStartPoint(), SPoint(0, 0));
            EXPECT_EQ(shift.GetEndPoint(), c.stop);
        }
    }
}

// A shift arrow dragged sideways: the other end of the outline stays, the dragged side's
// lane runs through the pointer.
TEST(OffsetArcParameters, ShiftArrowsKeepTheOtherEnd)
{
    for (bool curved : {false, true}) {
        SCOPED_TRACE(curved);
        olArc base({0, 0}, {10000, 0});
        if (curved)
            base.SetThroughPoint({5000, 800});
        const olOffsetArc start0(base, 100, 1.33, 0.5);
        ASSERT_EQ(start0.OutlinePath.Segments.size(), 4u);

        olOffsetArc a(start0);
        const SPoint end = a.GetEndPoint();
        const SPoint grip = ::OffsetPerpendicular(a.BaseArc, a.BaseArc.GetPointAtDistance(1000), -300);
        a.MoveHandle(grip, 7, 0, 0);
        EXPECT_NE(a.HalfOffset, 100.0);
        EXPECT_LE(SPoint::Distance(a.GetEndPoint(), end), 1.5);
        EXPECT_LE(a.OutlinePath.DistanceTo(grip), 2.0);

        olOffsetArc b(start0);
        const SPoint start = b.GetStartPoint();
        const SPoint pull = ::OffsetPerpendicular(b.BaseArc, b.BaseArc.GetPointAtDistance(b.BaseArc.GetLength() - 1000), 300);
        b.MoveHandle(pull, 8, 0, 0);
        EXPECT_NE(b.HalfOffset, 100.0);
        EXPECT_LE(SPoint::Distance(b.GetStartPoint(), start), 1.5);
        EXPECT_LE(b.OutlinePath.DistanceTo(pull), 2.0);

        // A shift whose transition would pass a third of the chord is refused.
        olOffsetArc c(start0);
        c.MoveHandle(::OffsetPerpendicular(c.BaseArc, c.BaseArc.GetPointAtDistance(1000), -4000), 7, 0, 0);
        EXPECT_EQ(c.HalfOffset, 100.0);
    }
}

// The copy trimmed for a line's terminators follows the shifted outline, not the base.
TEST(OffsetArcParameters, TrimmedCopyIsOfTheDrawnOutline)
{
    olOffsetArc shift(olArc({0, 0}, {20000, 0}), 200, 1.33, 0.5);
    ASSERT_NE(shift.GetStartPoint().y, shift.GetEndPoint().y);
    std::unique_ptr<outlineFigure> trimmed(shift.GetTrimmedCopy(100, 300));
    ASSERT_TRUE(trimmed);
    EXPECT_NEAR(trimmed->GetLength(), shift.GetLength() - 400, 1);
    EXPECT_EQ(trimmed->GetStartPoint(), SPoint(100, shift.GetStartPoint().y));
    EXPECT_EQ(trimmed->GetEndPoint(), SPoint(19700, shift.GetEndPoint().y));
    EXPECT_EQ(shift.GetTrimmedCopy(shift.GetLength() / 2, shift.GetLength() / 2), nullptr);
}

} // namespace
