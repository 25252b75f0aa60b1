// Chains with lane shifts at their ends: handle drags, recalculation and archives.
#include "figures/poly_offset_arc.h"

#include <gtest/gtest.h>

#include <cmath>

#include "figures/intersect.h"
#include "platform/archive/archive.h"
#include "shapes/dgm_scale.h"
#include "shapes/matrix.h"

namespace {

// One straight segment serves as both first and last of the chain, so a single shift has to answer
// for either end; tests of that case start here.
olPolyOffsetArc OneSegment()
{
    return olPolyOffsetArc(olPolyArc(std::vector<SPoint>{{0, 0}, {10000, 0}}));
}

// Handle kinds as used here: 7 is the arrow at the start, 8 the arrow at the end, 9 the middle
// handle of a shift.
TEST(PolyOffsetArc, EndArrowOfOneSegmentMakesStartShiftThenMovesToStop)
{
    olPolyOffsetArc f = OneSegment();
    int kind = 0, index = -1;
    ASSERT_TRUE(f.FindHandle({10000, 0}, &kind, &index, nullptr));
    EXPECT_EQ(kind, 8);
    // The path crosses from one side of its base to the other, so a sideways drag of 200 is stored
    // as half that, 100, on each side.
    f.MoveHandle({10000, 200}, 8, 0, 0);
    ASSERT_TRUE(f.StartOffset);
    EXPECT_FALSE(f.StopOffset);
    EXPECT_DOUBLE_EQ(f.StartOffset->HalfOffset, 100.0);
    EXPECT_DOUBLE_EQ(f.StartOffsetDist, 100.0);
    // The start stays; the end moved to the dragged position.
    EXPECT_EQ(f.GetStartPoint(), SPoint(0, 0));
    EXPECT_EQ(f.GetEndPoint(), SPoint(10000, 200));
    // A shifted segment is drawn as four pieces, so the single segment yields four.
    EXPECT_EQ(f.OutlinePath.Segments.size(), 4u);
    EXPECT_TRUE(f.HasOffsets());
    double a, b, c, d;
    // The one shift is held as the start shift but moves the end, so the first output stays 0 and
    // the third carries the 100.
    ASSERT_TRUE(f.GetEndOffsets(&a, &b, &c, &d));
    EXPECT_EQ(a, 0.0);
    EXPECT_DOUBLE_EQ(c, 100.0);  // acts at the end

    // A second segment: the shift becomes the stop shift.
    f.AssignPolyArc(olPolyArc(std::vector<SPoint>{{0, 0}, {10000, 0}, {20000, 0}}));
    EXPECT_FALSE(f.StartOffset);
    ASSERT_TRUE(f.StopOffset);
    EXPECT_DOUBLE_EQ(f.StopOffsetDist, 100.0);
    EXPECT_EQ(f.GetStartPoint(), SPoint(0, 0));
    // One plain piece for the first segment plus four for the shifted last one.
    EXPECT_EQ(f.OutlinePath.Segments.size(), 5u);
}

TEST(PolyOffsetArc, ShiftDraggedBackIsDroppedAtDragEnd)
{
    olPolyOffsetArc f = OneSegment();
    f.MoveHandle({10000, 200}, 8, 0, 0);
    // Returning to the chain in mid-drag leaves a shift of size zero in place; OnDragEnd is what
    // removes it and brings the outline back to one plain segment.
    f.MoveHandle({10000, 0}, 8, 0, 0);
    ASSERT_TRUE(f.StartOffset);
    EXPECT_EQ(f.StartOffset->HalfOffset, 0.0);
    EXPECT_EQ(f.StartOffsetDist, 0.0);
    f.OnDragEnd();
    EXPECT_FALSE(f.HasOffsets());
    ASSERT_EQ(f.OutlinePath.Segments.size(), 1u);
    EXPECT_EQ(f.GetEndPoint(), SPoint(10000, 0));
}

TEST(PolyOffsetArc, StartArrowKeepsTheEnd)
{
    olPolyOffsetArc f(olPolyArc(std::vector<SPoint>{{0, 0}, {10000, 0}, {20000, 0}}));
    int kind = 0, index = 0;
    ASSERT_TRUE(f.FindHandle({0, 0}, &kind, &index, nullptr));
    EXPECT_EQ(kind, 7);
    // The sign follows the crossing direction, not the side dragged to: going from y -200 up to 0
    // crosses from right to left, just as 0 to 200 did for the end arrow, so both give +100.
    f.MoveHandle({0, -200}, 7, 0, 0);
    ASSERT_TRUE(f.StartOffset);
    EXPECT_DOUBLE_EQ(f.StartOffset->HalfOffset, 100.0);
    EXPECT_EQ(f.GetStartPoint(), SPoint(0, -200));
    EXPECT_EQ(f.GetEndPoint(), SPoint(20000, 0));
    // The shift's middle handle is found on its inflection point.
    ASSERT_TRUE(f.FindHandle(f.StartOffset->PtInflection, &kind, &index, nullptr));
    EXPECT_EQ(kind, 9);
    // The index tells which shift the middle handle belongs to; 1 is the start shift.
    EXPECT_EQ(index, 1);
}

TEST(PolyOffsetArc, ScaleOffsetRotateAndStatus)
{
    olPolyOffsetArc f(olPolyArc(std::vector<SPoint>{{0, 0}, {10000, 0}, {20000, 0}}));
    f.MoveHandle({0, -200}, 7, 0, 0);
    f.MoveHandle({20000, 100}, 8, 0, 0);
    ASSERT_TRUE(f.StartOffset && f.StopOffset);
    // The distances are set directly because the text shows twice the stored value: 100 reads as
    // 200 and 50 as 100.
    f.StartOffsetDist = 100;
    f.StopOffsetDist = 50;
    const DgmScale scale(2, 2, 10.0, 100);
    EXPECT_EQ(f.GetStatusText(scale, L"Offset"),
              L"Offset 1: " + scale.FormatLu(200) + L"   Offset 2: " + scale.FormatLu(100));
    // With one distance at zero the numbering goes too, although the stop shift object still
    // exists: the text depends on the distances.
    f.StopOffsetDist = 0;
    EXPECT_EQ(f.GetStatusText(scale, L"Offset"), L"Offset: " + scale.FormatLu(200));

    f.StopOffsetDist = 50;
    f.Scale(0.5);
    EXPECT_DOUBLE_EQ(f.StartOffsetDist, 50.0);
    EXPECT_DOUBLE_EQ(f.StopOffsetDist, 25.0);

    olPolyOffsetArc g(olPolyArc(std::vector<SPoint>{{0, 0}, {10000, 0}}));
    g.MoveHandle({10000, 200}, 8, 0, 0);
    const size_t pieces = g.OutlinePath.Segments.size();
    const int32_t d[2] = {5, 7};
    g.Offset(d);
    EXPECT_EQ(g.GetStartPoint(), SPoint(5, 7));
    EXPECT_EQ(g.OutlinePath.Segments.size(), pieces);
    // Half a turn about the start takes the end from x 10005 to 2 * 5 - 10005 = -9995; the
    // tolerance covers rounding to whole units.
    g.RotateAbout(3.14159265358979323846, SPoint(5, 7));
    EXPECT_NEAR(g.GetEndPoint().x, -9995, 2);
}

// The copy trimmed for a line's terminators follows the shifted outline, not the chain.
TEST(PolyOffsetArc, TrimmedCopyIsOfTheComputedOutline)
{
    olPolyOffsetArc f(olPolyArc(std::vector<SPoint>{{0, 0}, {10000, 0}, {20000, 0}}));
    f.MoveHandle({0, -200}, 7, 0, 0);
    ASSERT_TRUE(f.StartOffset);
    // The caller owns the returned copy. 100 comes off the start, on the lane at y -200, and 300
    // off the end, which is still on the chain: 20000 - 300 = 19700.
    std::unique_ptr<outlineFigure> trimmed(f.GetTrimmedCopy(100, 300));
    ASSERT_TRUE(trimmed);
    EXPECT_NEAR(trimmed->GetLength(), f.GetLength() - 400, 1);
    EXPECT_EQ(trimmed->GetStartPoint(), SPoint(100, -200));
    EXPECT_EQ(trimmed->GetEndPoint(), SPoint(19700, 0));
    // Trimming away the whole length leaves no figure, so callers must expect null.
    EXPECT_EQ(f.GetTrimmedCopy(f.GetLength(), 0), nullptr);
}

TEST(PolyOffsetArc, ArchiveRoundTripAndBadDistances)
{
    olPolyOffsetArc f(olPolyArc(std::vector<SPoint>{{0, 0}, {10000, 0}, {20000, 0}}));
    f.MoveHandle({0, -200}, 7, 0, 0);
    CArchive out;
    out.WriteObject(&f);
    auto bytes = out.TakeStoredBytes();
    CArchive in{std::span<const uint8_t>(bytes)};
    // Reading through the base class checks that the archive restores the concrete type, and a
    // shift that was absent must stay absent.
    auto back = in.ReadObject<kFigure>();
    auto* g = dynamic_cast<olPolyOffsetArc*>(back.get());
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->StartOffset);
    EXPECT_FALSE(g->StopOffset);
    EXPECT_EQ(g->StartOffsetDist, f.StartOffsetDist);
    EXPECT_EQ(g->GetStartPoint(), f.GetStartPoint());
    EXPECT_EQ(g->OutlinePath.Segments.size(), f.OutlinePath.Segments.size());
    std::unique_ptr<kFigure> c(f.Clone());
    EXPECT_EQ(dynamic_cast<olPolyOffsetArc*>(c.get())->GetStartPoint(), SPoint(0, -200));

    // Intersections see the computed outline.
    kSingleIntersectColl coll;
    // This line crosses the bare chain as well, at (5000, 0), so only the y of the hit tells the
    // two outlines apart.
    const olLn cross({5000, -1000}, {5000, 1000});
    EXPECT_EQ(IntersectWith(f, cross, coll, 0), 1);
    EXPECT_EQ(coll.point, SPoint(5000, -200));  // still on the start lane
}

TEST(PolyOffsetArc, ParallelSegmentTable)
{
    const olArc straight({0, 0}, {100, 0});
    // Positive distances lie to the left of the direction of travel. For a counter-clockwise arc
    // that is towards the centre, so 10 shrinks the radius from 100 to 90 and -10 widens it to
    // 110.
    const olArc p = ParallelSegment(straight, 10);
    EXPECT_EQ(p.PtStart, SPoint(0, 10));
    EXPECT_EQ(p.PtStop, SPoint(100, 10));
    // Counter-clockwise half circle about the origin, radius 100.
    const olArc ccw({100, 0}, {-100, 0}, 2, {0, 0});
    const olArc out = ParallelSegment(ccw, -10);  // away from the centre
    EXPECT_EQ(out.RadiusLu, 110);
    EXPECT_EQ(out.ArcType, 2);
    const olArc in = ParallelSegment(ccw, 10);
    EXPECT_EQ(in.RadiusLu, 90);
    // Beyond the centre: the bulge side and type stay.
    const olArc through = ParallelSegment(ccw, 150);
    EXPECT_EQ(through.ArcType, 2);
}

} // namespace

namespace {

// A mirror gives the mirror image: shifts and their lateral moves change sides with
// the chain, and a second mirror brings the figure back.
TEST(PolyOffsetArc, MirrorsTurnTheShiftsOver)
{
    struct Case {
        const char* name;
        bool vertical;
    };
    for (const Case c : {Case{"about a vertical axis", true}, Case{"about a horizontal axis", false}}) {
        olPolyOffsetArc f(olPolyArc(std::vector<SPoint>{{0, 0}, {10000, 0}, {20000, 3000}}));
        f.MoveHandle({0, -400}, 7, 0, 0);
        f.MoveHandle({20000, 3300}, 8, 0, 0);
        ASSERT_TRUE(f.StartOffset && f.StopOffset) << c.name;
        f.StartOffsetDist = 150;
        // Writing the field bypasses MoveHandle, so the outline has to be rebuilt before it is
        // traced.
        f.Recalc();
        std::vector<SPoint> before;
        f.TraceRange(before, 50.0, 0.0, f.GetLength());
        auto mirrored = [&](SPoint p) {
            // Reflection about x = 500 maps x to 1000 - x, and about y = 700 maps y to 1400 - y;
            // whole numbers keep it exact.
            return c.vertical ? SPoint(2 * 500 - p.x, p.y) : SPoint(p.x, 2 * 700 - p.y);
        };
        auto mirror = [&](olPolyOffsetArc& g) {
            if (c.vertical)
                g.MirrorAboutVertical(500);
            else
                g.MirrorAboutHorizontal(700);
        };
        mirror(f);
        // Mirroring keeps the direction of travel: the old start maps to the new start, not to the
        // end.
        EXPECT_EQ(f.GetStartPoint(), mirrored(before.front())) << c.name;
        EXPECT_EQ(f.GetEndPoint(), mirrored(before.back())) << c.name;
        // Every traced point of the old outline lies on the new one, mirrored.
        for (const SPoint& p : before)
            EXPECT_LE(f.DistanceTo(mirrored(p)), 2.0) << c.name;
        mirror(f);
        EXPECT_DOUBLE_EQ(f.StartOffsetDist, 150.0) << c.name;
        // Exact equality is intended, since two mirrors must not let rounding creep into the end
        // points.
        EXPECT_EQ(f.GetStartPoint(), before.front()) << c.name;
        EXPECT_EQ(f.GetEndPoint(), before.back()) << c.name;
    }
}

} // namespace
