/*
 * Checks points, angles, matrices, rectangles and figure defaults against small results worked out
 * by hand. The expected values fix the conventions that the geometry code shares: y grows upward,
 * a positive rotation is counterclockwise, and a world rectangle lists left, top, right, bottom
 * with top not below bottom. Rounding sends halves toward zero, which is why many results can be
 * compared exactly. Archive tests store and load through memory, and the loads must follow the
 * order of the stores. Matrix errors arrive as pointers that the catcher has to release with
 * Delete.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>

#include "shapes/matrix.h"
#include "shapes/spoint.h"
#include "shapes/world_rect.h"
#include "shapes/drawing_context.h"

TEST(RoundHalfTowardZero, HalvesGoTowardZero)
{
    // Only an exact half goes toward zero: 2.5 gives 2, but 2.500001 gives 3. Values outside the
    // 32-bit range stop at its limits, and NaN gives 0.
    struct Case {
        double v;
        int32_t want;
    } cases[] = {{2.5, 2}, {-2.5, -2}, {2.500001, 3}, {2.51, 3}, {-0.7, -1}, {0.5, 0},
                 {-0.5, 0}, {0.0, 0}, {1e300, INT32_MAX}, {-1e300, INT32_MIN}, {NAN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfTowardZero(c.v), c.want) << c.v;
}

TEST(SPoint, RotateAboutUsesFreshSineAfterZero)
{
    SPoint p(10, 0);
    p.RotateAbout(M_PI / 2, SPoint(0, 0));
    EXPECT_EQ(p, SPoint(0, 10));
    SPoint q(10, 0);
    // A zero angle straight after a quarter turn must not reuse the earlier sine and cosine, which
    // would move (10, 0) to (0, 10).
    q.RotateAbout(0.0, SPoint(0, 0));
    EXPECT_EQ(q, SPoint(10, 0));
    SPoint r(5, 5);
    r.RotateAbout(M_PI, SPoint(5, 5)); // rotating about itself changes nothing
    EXPECT_EQ(r, SPoint(5, 5));
}

TEST(SPoint, RotationCacheIsPerThread)
{
    // Two threads rotating by different angles must each see their own sine/cosine.
    auto worker = [](double angle, SPoint want, bool* ok) {
        *ok = true;
        // The many rounds give the two threads time to overlap. Each one writes only its own flag,
        // which is read after both joins.
        for (int i = 0; i < 20000; ++i) {
            SPoint p(1000, 0);
            p.RotateAbout(angle, SPoint(0, 0));
            if (!(p == want))
                *ok = false;
        }
    };
    bool ok1 = false, ok2 = false;
    std::thread a(worker, M_PI / 2, SPoint(0, 1000), &ok1);
    std::thread b(worker, M_PI, SPoint(-1000, 0), &ok2);
    a.join();
    b.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

TEST(SPoint, MoveToward)
{
    SPoint p(0, 0);
    // The step of 10.5 ends on a half and rounds toward zero to 10. The negative distance below
    // then moves away from the target, from 10 to -10.
    p.MoveToward(SPoint(0, 100), 10.5);
    EXPECT_EQ(p, SPoint(0, 10));
    p.MoveToward(SPoint(0, 100), -20);
    EXPECT_EQ(p, SPoint(0, -10));
    SPoint d(0, 0);
    // The distance from (0, 0) to (30, 40) is 50, so a step of 10 covers a fifth of each offset:
    // (6, 8).
    d.MoveToward(SPoint(30, 40), 10);
    EXPECT_EQ(d, SPoint(6, 8));
    SPoint same(3, 3);
    // Equal points give no direction, so the point must stay where it is.
    same.MoveToward(SPoint(3, 3), 10);
    EXPECT_EQ(same, SPoint(3, 3));
}

TEST(SPoint, TransformAndScale)
{
    Matrix t;
    t.MakeTranslation(5, -7);
    SPoint p(1, 2);
    p.Transform(t);
    EXPECT_EQ(p, SPoint(6, -5));
    p.Scale(1.5); // 9, -7.5 -> -7
    EXPECT_EQ(p, SPoint(9, -7));
    // A 2 by 3 matrix cannot transform a point, and the error must be code 1, the same code as for
    // a product whose sizes do not fit.
    Matrix bad(2, 3);
    try {
        p.Transform(bad);
        FAIL();
    } catch (MatrixEx* e) {
        EXPECT_EQ(e->code, 1);
        e->Delete();
    }
}

TEST(LineAngle, ClockwiseFromPositiveX)
{
    EXPECT_DOUBLE_EQ(LineAngle(SPoint(0, 0), SPoint(5, 0)), 0.0);
    EXPECT_DOUBLE_EQ(LineAngle(SPoint(0, 0), SPoint(-5, 0)), M_PI);
    // Straight down is a quarter turn because the angle runs clockwise while y grows upward.
    EXPECT_NEAR(LineAngle(SPoint(0, 0), SPoint(0, -5)), M_PI / 2, 1e-12);
    // The full turn is the constant 6.28318531, not 2 * M_PI. The two differ by about 3e-9, which
    // the tolerance of 1e-12 would notice.
    EXPECT_NEAR(LineAngle(SPoint(0, 0), SPoint(0, 5)), 6.28318531 - M_PI / 2, 1e-12);
}

TEST(SPoint, SegmentsCrossOnlyStrictly)
{
    EXPECT_TRUE(SPoint::SegmentsCross({0, 0}, {10, 10}, {0, 10}, {10, 0}));
    EXPECT_FALSE(SPoint::SegmentsCross({0, 0}, {10, 10}, {10, 10}, {20, 0})); // touching end
    EXPECT_FALSE(SPoint::SegmentsCross({0, 0}, {10, 0}, {5, 0}, {15, 0}));   // collinear
    EXPECT_FALSE(SPoint::SegmentsCross({0, 0}, {10, 0}, {5, 0}, {5, 10}));   // T junction
    // Extreme coordinates do not overflow.
    EXPECT_TRUE(SPoint::SegmentsCross({INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX},
                                      {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}));
}

TEST(SPoint, IsInPolygon)
{
    const SPoint square[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}; // closing duplicate
    EXPECT_TRUE(SPoint::IsInPolygon({5, 5}, square, 5));
    EXPECT_FALSE(SPoint::IsInPolygon({15, 5}, square, 5));
    EXPECT_FALSE(SPoint::IsInPolygon({-1, 5}, square, 5));
    EXPECT_FALSE(SPoint::IsInPolygon({5, 11}, square, 5));
    // The outline dips to (5, 5) between two horns that reach y = 10, so at x = 5 the inside ends
    // at 5 and (5, 8) lies outside.
    const SPoint concave[] = {{0, 0}, {0, 10}, {5, 5}, {10, 10}, {10, 0}};
    EXPECT_TRUE(SPoint::IsInPolygon({5, 2}, concave, 5));
    EXPECT_FALSE(SPoint::IsInPolygon({5, 8}, concave, 5)); // in the notch
    // A null array is allowed together with a count of zero and contains no point.
    EXPECT_FALSE(SPoint::IsInPolygon({5, 5}, nullptr, 0));
}

TEST(SPoint, ClosestPointAndSnap)
{
    EXPECT_EQ(ClosestPointOnSegment({5, 5}, {0, 0}, {10, 0}), SPoint(5, 0));
    // The foot of the perpendicular would fall at x = -5, off the segment, so the nearer end is
    // returned. The next check does the same at the other end.
    EXPECT_EQ(ClosestPointOnSegment({-5, 5}, {0, 0}, {10, 0}), SPoint(0, 0));
    EXPECT_EQ(ClosestPointOnSegment({50, 5}, {0, 0}, {10, 0}), SPoint(10, 0));
    // 37 degrees rounds to 30 (remainder 7), 38 to 45 (remainder 8).
    SPoint o(0, 0);
    auto at = [](double deg) {
        return SPoint(int32_t(std::lround(1000 * std::cos(deg * M_PI / 180))),
                      int32_t(std::lround(1000 * std::sin(deg * M_PI / 180))));
    };
    SPoint s37 = SnapTo15Degrees(at(37), o);
    // The snapped point is rounded to whole coordinates, so its angle is checked to a tenth of a
    // degree only.
    EXPECT_NEAR(std::atan2(s37.y, s37.x) * 180 / M_PI, 30, 0.1);
    SPoint s38 = SnapTo15Degrees(at(38), o);
    EXPECT_NEAR(std::atan2(s38.y, s38.x) * 180 / M_PI, 45, 0.1);
    // A point on the pivot has no angle to snap and comes back unchanged.
    EXPECT_EQ(SnapTo15Degrees(o, o), o);
}

TEST(NormalizeAngle, SnapsNearZeroAndFullTurn)
{
    EXPECT_EQ(NormalizeAngle(0.008), 0.0);
    // 6.28 falls about 0.003 short of a full turn and so counts as zero, just as 0.008 does from
    // the other side.
    EXPECT_EQ(NormalizeAngle(6.2800), 0.0);
    EXPECT_NEAR(NormalizeAngle(-M_PI / 2), 6.28318531 - M_PI / 2, 1e-12);
    EXPECT_NEAR(NormalizeAngle(7.0), 7.0 - 6.28318531, 1e-12);
    // Three full turns take 100 down to about 81.15, still more than one turn, so the result falls
    // back to 0.
    EXPECT_EQ(NormalizeAngle(100.0), 0.0); // still outside after three corrections
    EXPECT_EQ(NormalizeAngle(INFINITY), 0.0);
}

TEST(Matrix, ErrorsAndProduct)
{
    // Runs the callable and returns the code of the matrix exception it throws, after releasing
    // the exception. The result is -1 when nothing is thrown, so a missing error cannot match an
    // expected code.
    auto code = [](auto fn) {
        try {
            fn();
        } catch (MatrixEx* e) {
            int c = e->code;
            e->Delete();
            return c;
        }
        return -1;
    };
    // Code 5 is a zero dimension, code 1 a product whose inner sizes differ (3 columns against 2
    // rows), and code 4 a size too large to hold.
    EXPECT_EQ(code([] { Matrix(0, 5); }), 5);
    EXPECT_EQ(code([] { Matrix(1, 3) * Matrix(2, 3); }), 1);
    EXPECT_EQ(code([] { Matrix(UINT64_MAX, 2); }), 4);
    // A catcher of the common base frees it the same way.
    try {
        Matrix(3, 0);
        FAIL();
    } catch (CException* e) {
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CException)));
        ASSERT_NE(dynamic_cast<MatrixEx*>(e), nullptr);
        EXPECT_EQ(dynamic_cast<MatrixEx*>(e)->code, 5);
        e->Delete();
    }
    Matrix d;
    // A default matrix is one by one and holds zero; it is not an identity.
    EXPECT_EQ(d.Rows(), 1u);
    EXPECT_EQ(d.At(0, 0), 0.0);
    std::ostringstream os;
    // WriteText hands back the stream it was given, and a code it has no text for, here 9, gets
    // the general message.
    EXPECT_EQ(&MatrixEx(9).WriteText(os), &os);
    EXPECT_EQ(os.str(), "Unknown matrix exception");
}

TEST(Matrix, ReflectionMirrorsAcrossLine)
{
    Matrix m;
    m.MakeReflection(SPoint(0, 0), SPoint(10, 10)); // the diagonal y = x
    SPoint p(7, 2);
    p.Transform(m);
    EXPECT_EQ(p, SPoint(2, 7));
    // A vertical line has no finite slope, so it needs its own check: x = 8 lies 3 to the right of
    // 5 and lands 3 to the left, at 2.
    m.MakeReflection(SPoint(5, 0), SPoint(5, 10)); // vertical x = 5
    SPoint q(8, 3);
    q.Transform(m);
    EXPECT_EQ(q, SPoint(2, 3));
}

TEST(WorldRect, Helpers)
{
    // The corners may come in any order; the result is sorted to left 2, top 9, right 5, bottom 1.
    EXPECT_EQ(RectFromPoints({5, 1}, {2, 9}), (WorldRect{2, 9, 5, 1}));
    EXPECT_EQ(RectAroundPoint({10, 10}, 2, 3), (WorldRect{8, 13, 12, 7}));
    EXPECT_EQ(RectToText({1, 2, 3, -4}), L"1,2,3,-4");
    EXPECT_EQ(RectCenter({-3, 4, 0, 0}), SPoint(-2, 2)); // (3/2) + -3 = -2
    WorldRect acc;
    // An empty rectangle adds nothing to a union, whether it is the accumulator or the operand.
    // Without that rule its zeros would pull the bounds toward the origin.
    RectUnion(acc, {});
    EXPECT_TRUE(acc.IsEmpty());
    RectUnion(acc, {1, 5, 3, 2});
    RectUnion(acc, {});
    RectUnion(acc, {-1, 4, 2, 0});
    EXPECT_EQ(acc, (WorldRect{-1, 5, 3, 0}));
    WorldRect wide{0, 10, 40, 0};
    RectFitAspect(wide, {0, 10, 10, 0}); // 4:1 into 1:1 -> 10 wide, centred
    EXPECT_EQ(wide, (WorldRect{15, 10, 25, 0}));
    SPointQuad a = QuadFromRect({0, 10, 10, 0});
    SPointQuad b = QuadFromRect({5, 15, 15, 5});
    SPointQuad c = QuadFromRect({20, 30, 30, 20});
    EXPECT_TRUE(QuadsCross(a, b));
    EXPECT_FALSE(QuadsCross(a, c));
    EXPECT_EQ(QuadBounds(b), (WorldRect{5, 15, 15, 5}));
}

#include "platform/archive/archive.h"
#include "shapes/k_rect.h"

TEST(WorldRect, QuadOutlineIsClosedFromCornerZero)
{
    // Records the pen moves instead of drawing them, so the test sees both the order of the
    // corners and the closing line back to the first.
    struct Recorder : SDC {
        std::vector<std::pair<char, SPoint>> calls;
        void MoveTo(const SPoint& p) override { calls.push_back({'M', p}); }
        BOOL LineTo(const SPoint& p) override
        {
            calls.push_back({'L', p});
            return TRUE;
        }
    } dc;
    const SPointQuad q{{{0, 0}, {0, -10}, {20, -10}, {20, 0}}};
    DrawQuadOutline(q, dc);
    const std::vector<std::pair<char, SPoint>> want = {
        {'M', q.pt[0]}, {'L', q.pt[1]}, {'L', q.pt[2]}, {'L', q.pt[3]}, {'L', q.pt[0]}};
    EXPECT_EQ(dc.calls, want);
}

TEST(SPointArchive, ShortAndLongForms)
{
    struct Case {
        SPoint p;
        // The short form is a marker byte and two 16-bit values, 5 bytes; the long form has two
        // 32-bit values, 9 bytes. One coordinate outside the 16-bit range is enough to make both
        // long, as (32768, 0) shows.
        size_t bytes;
    } cases[] = {{{32767, -32768}, 5}, {{32768, 0}, 9}, {{0, -32769}, 9}};
    for (const Case& c : cases) {
        CArchive ar;
        c.p.Store(ar);
        std::vector<uint8_t> b = ar.TakeStoredBytes();
        EXPECT_EQ(b.size(), c.bytes);
        CArchive in{std::span<const uint8_t>(b)};
        SPoint back;
        back.Load(in);
        EXPECT_EQ(back, c.p);
    }
    // Marker 1 is the short form, low byte first. FF FF must be sign-extended to -1 and not read
    // as 65535.
    const uint8_t minusOne[] = {1, 0xFF, 0xFF, 2, 0};
    CArchive in{std::span<const uint8_t>(minusOne)};
    SPoint p;
    p.Load(in);
    EXPECT_EQ(p, SPoint(-1, 2));
    const uint8_t unknown[] = {7, 1, 2};
    CArchive u{std::span<const uint8_t>(unknown)};
    SPoint q(4, 4);
    // An unknown marker uses up its own byte only: the point keeps its value and the two bytes
    // behind it stay unread.
    q.Load(u);
    EXPECT_EQ(q, SPoint(4, 4));
    EXPECT_EQ(u.BytesLeft(), 2u);
}

TEST(KRect, ArchiveAndMatrixArchive)
{
    kRect r(SPoint(100000, -5), 40, 20, 1.25);
    CArchive ar;
    r.Serialize(ar);
    Matrix m;
    m.MakeRotationAbout(0.5, SPoint(3, 4));
    m.Serialize(ar);
    std::vector<uint8_t> b = ar.TakeStoredBytes();
    CArchive in{std::span<const uint8_t>(b)};
    kRect back;
    back.Serialize(in);
    Matrix mb;
    mb.Serialize(in);
    EXPECT_EQ(back.centre, r.centre);
    EXPECT_EQ(back.width, 40);
    EXPECT_EQ(back.rotation, 1.25);
    // The corners must agree after loading too, not just the centre, size and angle.
    EXPECT_EQ(back.corners.pt[2], r.corners.pt[2]);
    EXPECT_EQ(mb.Rows(), 3u);
    EXPECT_EQ(mb.At(2, 1), m.At(2, 1));

    // A count that does not match the dimensions is a corrupt archive.
    const uint8_t bad[] = {1, 3, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    CArchive bin{std::span<const uint8_t>(bad)};
    Matrix x;
    // The header gives 3 by 3, which needs 9 values, but the count says 2.
    EXPECT_THROW(x.Serialize(bin), ArchiveException);
    const uint8_t empty[] = {1, 3, 0, 3, 0, 0, 0};
    CArchive ein{std::span<const uint8_t>(empty)};
    Matrix kept;
    kept.SetIdentity();
    // A count of zero is accepted, unlike other mismatches such as the 2 above, and the matrix has
    // three rows afterwards.
    kept.Serialize(ein);
    EXPECT_EQ(kept.Rows(), 3u);
}

TEST(KRect, EnclosingEllipseAndAngleRules)
{
    kRect r(SPoint(0, 0), 10, 4, 0.0);
    kRect e;
    ASSERT_TRUE(r.GetEnclosingEllipseRect(e));
    // The corners lie on the ellipse to within the rounding of its size: (10/12)^2 + (4/7)^2 is
    // about 1.02.
    EXPECT_EQ(e.width, 12);
    EXPECT_EQ(e.height, 7);
    // A rectangle without width has no enclosing ellipse, so the call reports failure.
    EXPECT_FALSE(kRect(SPoint(0, 0), 0, 4, 0.0).GetEnclosingEllipseRect(e));
    EXPECT_EQ(r.CreateEnclosingEllipse(), nullptr); // no ellipse maker installed

    kRect t(SPoint(0, 0), 10, 4, 0.0);
    // The new angle follows the NormalizeAngle rule, so a turn this small leaves the rotation at
    // exactly 0.
    t.RotateAbout(0.008, SPoint(0, 0));
    EXPECT_EQ(t.rotation, 0.0);
    t.RotateAbout(M_PI / 2, SPoint(100, 0));
    EXPECT_NEAR(t.rotation, M_PI / 2, 1e-9);
    // The centre lies 100 to the left of the pivot, and a counterclockwise quarter turn puts it
    // 100 below.
    EXPECT_EQ(t.centre, SPoint(100, -100));

    kRect big(SPoint(0, 0), 10000, 2000, 0.0087); // half a degree
    big.Scale(1.0);
    // Scaling drops a tilt of half a degree even at a factor of 1, while the 0.5 radians below
    // survive.
    EXPECT_EQ(big.rotation, 0.0);
    kRect tilted(SPoint(0, 0), 10000, 2000, 0.5);
    tilted.Scale(2.0);
    EXPECT_NEAR(tilted.rotation, 0.5, 1e-3);
    EXPECT_NEAR(tilted.width, 20000, 2);
    EXPECT_NEAR(tilted.height, 4000, 2);

    Matrix m;
    m.MakeRotationAbout(M_PI / 2, SPoint(0, 0));
    kRect u(SPoint(10, 0), 40, 20, 0.0);
    u.Transform(m);
    EXPECT_EQ(u.centre, SPoint(0, 10));
    EXPECT_NEAR(u.rotation, M_PI / 2, 1e-6);
    EXPECT_EQ(u.width, 40);
}

#include "shapes/figure.h"

TEST(FigureDefaults, EmptyFigureAndLine)
{
    // Counts the calls to show that Rotate goes through the virtual RotateAbout with the figure's
    // own centre, which is the origin for an empty figure.
    struct Spinning : kFigure {
        int turns = 0;
        void RotateAbout(double, const SPoint& c) override
        {
            ++turns;
            EXPECT_EQ(c, SPoint(0, 0));
        }
    } f;
    EXPECT_EQ(f.GetCenter(), SPoint(0, 0));
    f.Rotate(1.0);
    EXPECT_EQ(f.turns, 1);
    WorldRect out{1, 1, 1, 1};
    EXPECT_TRUE(f.GetBounds(out).IsEmpty());
    outlineFigure o;
    EXPECT_EQ(o.GetKindWord(), L"");
    EXPECT_EQ(o.GetTypeName(), L"outlinefigure");
    EXPECT_EQ(o.GetDimensionString(), L"");
    EXPECT_EQ(o.GetLength(), 0.0);
    olLn ln(SPoint(1, 2), SPoint(3, 4));
    EXPECT_EQ(ln.GetEndPoint(), SPoint(3, 4));
    EXPECT_EQ(ln.GetKindWord(), L"line");
    EXPECT_EQ(ln.GetTypeNameId(), 5385);
}
