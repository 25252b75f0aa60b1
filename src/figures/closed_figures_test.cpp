// Closed figures and arc segments: the behaviour tables of their geometry.
#include "figures/closed_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "core/log.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/tracer.h"
#include "figures/wrap_outline.h"
#include "platform/gdi/path_record.h"
#include "platform/win32/unicode.h"
#include "shapes/drawing_context.h"
#include "shapes/matrix.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ClosedFigures, RectangleBasics)
{
    cfRect r({0, 0}, 5, 3, 0.0);
    const SPoint want[4] = {{-2, 1}, {-2, -1}, {2, -1}, {2, 1}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.Corners().pt[i], want[i]);
    EXPECT_EQ(r.GetBoundRect(), (WorldRect{-2, 1, 2, -1}));
    EXPECT_TRUE(r.Contains({0, 0}));
    EXPECT_FALSE(r.Contains({3, 0}));
    EXPECT_TRUE(r.HitTest({2, 0}, 0.5));
    EXPECT_DOUBLE_EQ(r.DistanceTo({5, 0}), 3.0);
    // The centre is the stored one, also where the corners are cut at the range edge;
    // a turn goes about it.
    cfRect edge({INT32_MAX - 10, 0}, 100, 20, 0.0);
    EXPECT_EQ(edge.GetCenter(), SPoint(INT32_MAX - 10, 0));
    edge.Rotate(0.5);
    EXPECT_EQ(edge.GetBoxCenter(), SPoint(INT32_MAX - 10, 0));

    cfRect d({0, 0}, 100, 40, 0.0);
    EXPECT_EQ(d.GetDimensionString(0), L"_height_=40;_width_=100;_rotation_=0.000000;_rcorner_=0;_area_=4000.0");
    // The pad (the drawn line weight) counts in the area as in the sizes.
    EXPECT_EQ(d.GetDimensionString(10), L"_height_=50;_width_=110;_rotation_=0.000000;_rcorner_=0;_area_=5500.0");
    // The area is the product of the sizes, sign and all.
    cfRect flipped(WorldRect{100, 40, 0, 0});
    EXPECT_EQ(flipped.GetDimensionString(0), L"_height_=40;_width_=-100;_rotation_=0.000000;_rcorner_=0;_area_=-4000.0");
}

TEST(ClosedFigures, RotationTable)
{
    struct Case {
        double start, by, want;
    };
    const Case cases[] = {{0.0, 0.004, 0.0}, {0.0, -0.1, 6.18318531}, {0.0, 7.0, 0.71681469}, {0.5, 0.0, 0.5}};
    for (const Case& c : cases) {
        cfRect r({0, 0}, 10, 10, c.start);
        if (c.by == 7.0)
            r.SetRotation(7.0);
        else
            r.RotateAbout(c.by, r.GetBoxCenter());
        EXPECT_NEAR(r.GetRotation(), c.want, 1e-8) << c.start << " by " << c.by;
    }
    // Reset from a world rectangle: its centre and sizes, unturned.
    cfRect reset({50, 50}, 10, 10, 0.5);
    reset.SetFromRect(WorldRect{-3, 4, 5, -2});
    EXPECT_EQ(reset.GetBoxCenter(), SPoint(1, 1));
    EXPECT_EQ(reset.GetWidth(), 8);
    EXPECT_EQ(reset.GetHeight(), 6);
    EXPECT_EQ(reset.GetRotation(), 0.0);
    EXPECT_EQ(reset.GetBoundRect(), (WorldRect{-3, 4, 5, -2}));
    // Setting a rotation takes the angle itself, not the old one plus the difference.
    cfRect set({0, 0}, 10, 10, 0.7);
    set.SetRotation(2.9);
    EXPECT_EQ(set.GetRotation(), 2.9);
    cfRect m({0, 0}, 10, 4, 0.5);
    m.MirrorAboutVertical(0);
    EXPECT_EQ(m.GetBoxCenter(), SPoint(0, 0));
    EXPECT_NEAR(m.GetRotation(), 5.78318531, 1e-8);
    // Scaling keeps a turn of less than one degree short of a full turn (-0.7 degrees);
    // only a turn within one degree of none in the positive sense is dropped.
    cfRect slight({0, 0}, 10000, 4000, 6.2709);
    slight.Scale(2.0);
    EXPECT_NEAR(slight.GetRotation(), 6.2709, 1e-3);
    cfRect tiny({0, 0}, 10000, 4000, 0.012);
    tiny.Scale(2.0);
    EXPECT_EQ(tiny.GetRotation(), 0.0);
}

TEST(ClosedFigures, SquareAndConversions)
{
    cfSq sq;
    sq.SetFromDrag({0, 0}, {100, 30});
    EXPECT_EQ(sq.GetWidth(), 74);
    EXPECT_EQ(sq.GetHeight(), 74);
    EXPECT_EQ(sq.GetBoxCenter(), SPoint(37, 37));

    cfRect r({0, 0}, 100, 40, 0.5);
    std::unique_ptr<cfSq> s(ClosedToSquare(r));
    EXPECT_EQ(s->GetWidth(), 70);
    EXPECT_NEAR(s->GetRotation(), 0.5, 1e-12);
    std::unique_ptr<cfEllip> e(ClosedToEllipse(r));
    EXPECT_EQ(e->GetWidth(), 100);
    EXPECT_EQ(e->GetHeight(), 40);
    // "Convert to a Circle" gives an ellipse with equal axes in the square of the box,
    // also from a circle; the centre and the rotation stay.
    struct {
        std::unique_ptr<closedFigure> from;
        int32_t side;
        double rotation;
    } circles[] = {{std::make_unique<cfRect>(SPoint(0, 0), 100, 40, 0.5), 70, 0.5},
                   {std::make_unique<cfCirc>(SPoint(10, 20), 25), 50, 0.0}};
    for (const auto& c : circles) {
        std::unique_ptr<closedFigure> round(FigureToCircle(*c.from));
        ASSERT_TRUE(round);
        EXPECT_EQ(round->GetTypeName(), L"ellip");
        EXPECT_EQ(round->GetWidth(), c.side);
        EXPECT_EQ(round->GetHeight(), c.side);
        EXPECT_NEAR(round->GetRotation(), c.rotation, 1e-12);
        EXPECT_EQ(round->GetBoxCenter(), c.from->GetBoxCenter());
    }
    // A plain wrapper has no polygon of its own; a circle (a wrapper of its square) has.
    EXPECT_EQ(std::unique_ptr<cfPolyg>(FigureToPolygon(cfWrap(std::make_unique<cfRect>(r)))), nullptr);
    EXPECT_NE(std::unique_ptr<cfPolyg>(FigureToPolygon(cfCirc(SPoint(10, 20), 25))), nullptr);
    EXPECT_NE(std::unique_ptr<cfPolyg>(FigureToPolygon(r)), nullptr);
    // A turned rectangle converts to its four corners and keeps its turned box.
    const cfRect turned({100, 50}, 200, 100, 0.5);
    std::unique_ptr<cfPolyg> four(FigureToPolygon(turned));
    ASSERT_TRUE(four);
    std::vector<SPoint> vertices;
    four->GetVertices(vertices);
    ASSERT_EQ(vertices.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(vertices[i], turned.Corners().pt[i]);
    EXPECT_NEAR(four->GetRotation(), 0.5, 1e-12);
    EXPECT_EQ(four->GetWidth(), 200);
    EXPECT_EQ(four->GetHeight(), 100);
    EXPECT_EQ(four->GetBoxCenter(), SPoint(100, 50));

    // A square transformed by a non-uniform scale keeps itself square with the smaller side.
    cfSq t({0, 0}, 100, 0.0);
    Matrix m;
    m.Reset3x3(0.0);
    m.At(0, 0) = 2.0;
    m.At(1, 1) = 1.0;
    m.At(2, 2) = 1.0;
    t.Transform(m);
    EXPECT_EQ(t.GetWidth(), 100);
    EXPECT_EQ(t.GetHeight(), 100);
    // Its transformed copy is a rectangle twice as wide; an even scale keeps a square.
    std::unique_ptr<closedFigure> wide(cfSq({0, 0}, 100, 0.0).CloneTransformed(m));
    ASSERT_EQ(wide->GetTypeName(), L"rect");
    EXPECT_EQ(wide->GetWidth(), 200);
    EXPECT_EQ(wide->GetHeight(), 100);
    Matrix even;
    even.SetScaleAbout(2, 2, SPoint(0, 0));
    std::unique_ptr<closedFigure> big(cfSq({0, 0}, 100, 0.0).CloneTransformed(even));
    ASSERT_EQ(big->GetTypeName(), L"sq");
    EXPECT_EQ(big->GetWidth(), 200);
}

// A turned rectangle's edges are measured as lines: from the nearest grid point of the
// edge, so a point 1.08 from the exact edge is 1.41 away and missed at tolerance 1.2.
TEST(ClosedFigures, RotatedRectangleEdgesMeasureAsLines)
{
    cfRect r({0, 0}, 100, 40, 0.5);
    ASSERT_EQ(r.Corners().pt[0], SPoint(-53, -6));
    ASSERT_EQ(r.Corners().pt[1], SPoint(-34, -42));
    EXPECT_DOUBLE_EQ(r.DistanceTo({-50, -14}), std::sqrt(2.0));
    EXPECT_FALSE(r.HitTest({-50, -14}, 1.2));
    EXPECT_TRUE(r.HitTest({-50, -14}, 1.5));
}

// A transform whose sizes leave the 32-bit range gives the width and height INT32_MIN;
// a size just inside the range is kept.
TEST(ClosedFigures, RectangleTransformSizeBeyondTheIntRange)
{
    struct Case {
        double factor;
        int32_t want;
    };
    const Case cases[] = {{1.0e7, INT32_MIN}, {1.0e6, 1000000000}};
    for (const Case& c : cases) {
        cfRect r({0, 0}, 1000, 1000, 0.0);
        Matrix m;
        m.SetScaleAbout(c.factor, c.factor, SPoint(0, 0));
        r.Transform(m);
        EXPECT_EQ(r.GetWidth(), c.want) << c.factor;
        EXPECT_EQ(r.GetHeight(), c.want) << c.factor;
    }
}

// A transformed square snaps a slight clockwise tilt of its bottom edge to level (one
// degree), while a counter-clockwise one is only levelled within half a degree.
TEST(ClosedFigures, SquareTiltSnapsOnlyWithinItsWindows)
{
    Matrix identity;
    identity.SetScaleAbout(1, 1, SPoint(0, 0));
    const struct {
        double rotation;
        double expected;
    } cases[] = {
        {6.275, 0.0},
        {6.2832 - 0.016, 0.0},
        {6.2832 - 0.02, 6.2832 - 0.02},
        {0.01, 0.01},
        {0.005, 0.0},
        {0.3, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        cfSq sq({500, 500}, 1000, c.rotation);
        sq.Transform(identity);
        EXPECT_NEAR(sq.GetRotation(), c.expected, 2e-3);
        // The corners are whole points: a turned square's edges come back within a unit.
        EXPECT_NEAR(sq.GetWidth(), 1000, 1);
        EXPECT_EQ(sq.GetHeight(), sq.GetWidth());
        cfSq scaled({500, 500}, 1000, c.rotation);
        scaled.Scale(2.0);
        EXPECT_NEAR(scaled.GetRotation(), c.expected, 2e-3);
        EXPECT_NEAR(scaled.GetWidth(), 2000, 1);
        EXPECT_EQ(scaled.GetBoxCenter(), SPoint(1000, 1000));
    }
}

TEST(ClosedFigures, CircleTable)
{
    cfCirc c;
    c.SetFromDrag({0, 0}, {30, 40});
    c.SetFromDrag({0, 0}, {30, 40});  // a circle made by name has no square yet
    cfCirc d({0, 0}, 1);
    d.SetFromDrag({0, 0}, {30, 40});
    EXPECT_EQ(d.GetWidth(), 100);
    EXPECT_EQ(d.GetRadius(), 50);
    EXPECT_EQ(d.GetBoundRect(), (WorldRect{-50, 50, 50, -50}));
    EXPECT_TRUE(d.Contains({0, 49}));
    EXPECT_FALSE(d.Contains({40, 40}));

    cfCirc mirrored({10, 0}, 5);
    mirrored.MirrorAboutVertical(0);
    EXPECT_EQ(mirrored.Centre(), SPoint(-10, 0));

    // Side 101: the reported radius rounds 50.5 toward zero, the geometry keeps 50.5.
    cfCirc odd;
    odd.SetFromFigure(cfSq({0, 0}, 101, 0.0));
    EXPECT_EQ(odd.GetDimensionString(0), L"_radius_=50");
    EXPECT_DOUBLE_EQ(odd.DistanceTo({0, 0}), 50.5);
    // Stretched unevenly: the transformed copy is an ellipse, the circle itself stays
    // a circle of the smaller side.
    Matrix wide;
    wide.SetScaleAbout(2, 1, SPoint(0, 0));
    std::unique_ptr<closedFigure> stretched(d.CloneTransformed(wide));
    ASSERT_NE(dynamic_cast<cfEllip*>(stretched.get()), nullptr);
    EXPECT_EQ(stretched->GetWidth(), 200);
    EXPECT_EQ(stretched->GetHeight(), 100);
    cfCirc kept({0, 0}, 50);
    kept.Transform(wide);
    EXPECT_EQ(kept.GetWidth(), 100);
    EXPECT_EQ(kept.GetRotation(), 0.0);

    std::vector<SPoint> pts;
    // n = 0 and n = 1: only the first point (nothing turns it round the circle).
    for (double step : {7.0, 3.2}) {
        d.TraceCircle(pts, step);
        EXPECT_EQ(pts, std::vector<SPoint>{SPoint(50, 0)}) << step;
    }
    d.TraceCircle(pts, 0.0);
    EXPECT_TRUE(pts.empty());
    d.TraceCircle(pts, kTwoPiModel / 5);
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(pts.front(), SPoint(50, 0));
    EXPECT_NEAR(pts.back().x, 50, 1);
}

TEST(ClosedFigures, EllipseTable)
{
    cfEllip e({0, 0}, 100, 60, 0.0);
    SPoint f1, f2;
    e.ComputeFoci(f1, f2);
    EXPECT_EQ(f1, SPoint(40, 0));
    EXPECT_EQ(f2, SPoint(-40, 0));
    EXPECT_TRUE(e.Contains({49, 0}));
    EXPECT_FALSE(e.Contains({51, 0}));
    EXPECT_EQ(e.GetBoundRect(), (WorldRect{-50, 30, 50, -30}));

    cfEllip round({0, 0}, 100, 100, 0.0);
    EXPECT_FALSE(round.Contains({42, 42}));  // 59.4 from the centre
    EXPECT_DOUBLE_EQ(round.DistanceTo({0, 70}), 20.0);

    cfEllip turned({0, 0}, 100, 60, 0.78539816);
    const WorldRect b = turned.GetBoundRect(), box = turned.GetBoxBoundRect();
    EXPECT_GT(b.left, box.left);
    EXPECT_LT(b.top, box.top);

    std::vector<SPoint> pts;
    e.TraceAtGap(pts, 1e-300);  // deep zoom: capped
    EXPECT_EQ(pts.size(), kTracer::kMaxPoints);
    e.TraceAtGap(pts, 1e9);
    EXPECT_EQ(pts.size(), 8u);
    // Asked for a count, the ellipse gives that many points (the gap form caps it).
    e.TracePoints(pts, int(kTracer::kMaxPoints) + 10);
    EXPECT_EQ(pts.size(), kTracer::kMaxPoints + 10);
    // The ellipse maker of the rotated rectangle record is installed.
    kRect k({0, 0}, 10, 6, 0.0);
    std::unique_ptr<kFigure> made(k.CreateEllipse());
    EXPECT_NE(dynamic_cast<cfEllip*>(made.get()), nullptr);
}

TEST(Tracer, CacheFollowsZoom)
{
    kTracer t;
    int builds = 0;
    auto append = [&](std::vector<SPoint>& out, double) {
        ++builds;
        out.push_back({0, 0});
        out.push_back({1, 1});
    };
    EXPECT_TRUE(t.UpdateAt(10.0, append));
    EXPECT_FALSE(t.UpdateAt(20.0, append));  // zoomed out: kept
    EXPECT_TRUE(t.UpdateAt(5.0, append));    // zoomed in: rebuilt
    t.dirty = 1;
    EXPECT_TRUE(t.UpdateAt(50.0, append));
    EXPECT_EQ(builds, 3);

    kTracer r;
    r.points = {{0, 0}, {50, 0}, {100, 0}};
    r.Roughen(5.0);
    EXPECT_EQ(r.points, (std::vector<SPoint>{{0, 0}, {100, 0}}));
    kTracer a, b;
    for (int i = 0; i <= 20; ++i)
        a.points.push_back({i * 100, 0});
    b = a;
    a.Roughen(10.0);
    b.Roughen(10.0);
    EXPECT_EQ(a.points, b.points);
    for (size_t i = 1; i + 1 < a.points.size(); ++i)
        EXPECT_LE(std::abs(a.points[i].y), 10);
    // Jitter below a whole unit moves no point, as a line's sideways move.
    kTracer fine;
    for (int i = 0; i <= 20; ++i)
        fine.points.push_back({i * 10, 0});
    fine.Roughen(0.9);
    for (const SPoint& p : fine.points)
        EXPECT_EQ(p.y, 0) << p.x;
    // A repeated point is skipped only while it lies nearer than 2.5 amplitudes; with no
    // amplitude it is kept, unmoved.
    const struct {
        double amplitude;
        std::vector<SPoint> want;
    } repeats[] = {
        {5.0, {{0, 0}, {100, 0}}},
        {0.0, {{0, 0}, {0, 0}, {100, 0}}},
        {-1.0, {{0, 0}, {0, 0}, {100, 0}}},
    };
    for (const auto& c : repeats) {
        kTracer d;
        d.points = {{0, 0}, {0, 0}, {50, 0}, {100, 0}};
        d.Roughen(c.amplitude);
        EXPECT_EQ(d.points, c.want) << c.amplitude;
    }
}

TEST(Tracer, BezierSegmentsAndEnds)
{
    kTracer t;
    // A chord shorter than 2.5 gaps: exactly 4 segments, ending on the last control point.
    EXPECT_TRUE(t.TraceBezier({0, 0}, {10, 10}, {20, 0}, 10.0));
    EXPECT_GE(t.points.size(), 5u);
    EXPECT_LE(t.points.size(), 6u);
    EXPECT_EQ(t.points.front(), SPoint(0, 0));
    EXPECT_EQ(t.points.back(), SPoint(20, 0));
    EXPECT_EQ(t.points[2], SPoint(10, 5));  // the curve's middle
    // Coordinates round toward the chord's midpoint in whole units: here (-2, 0), as
    // -3 + 3 / 2 truncates; the curve's middle x = -1.75 rounds down to it.
    kTracer left;
    EXPECT_TRUE(left.TraceBezier({-3, 0}, {-2, 10}, {0, 0}, 10.0));
    ASSERT_GE(left.points.size(), 3u);
    EXPECT_EQ(left.points[2].x, -2);
    EXPECT_FALSE(t.TraceBezier({0, 0}, {10, 10}, {20, 0}, 20.0));  // zoomed out: kept
    kTracer fine;
    fine.TraceBezier({0, 0}, {500, 500}, {1000, 0}, 1e-12);  // deep zoom: capped
    EXPECT_LE(fine.points.size(), kTracer::kMaxPoints);
    EXPECT_EQ(fine.points.back(), SPoint(1000, 0));
    kTracer none;
    EXPECT_THROW(none.UpdateBezier({}, 5.0), std::invalid_argument);
}

// Drawn from both ends with a context that dashes by itself, the points go out as two
// polylines, one from each end, so that each keeps one run of its pattern.
TEST(Tracer, DrawnFromBothEndsAsTwoRuns)
{
    kTracer t;
    for (int i = 0; i < 7; ++i)
        t.points.emplace_back(i * 30, (i % 2) * 30);
    const int n = int(t.points.size()), half = n / 2;
    for (int16_t dashKind : {int16_t(5), int16_t(1)}) {
        SCOPED_TRACE(dashKind);
        std::vector<std::vector<POINT>> paths[2];
        for (int pass = 0; pass < 2; ++pass) {
            CDC image;
            ASSERT_TRUE(image.CreateImageDC(300, 300));
            SDC dc(&image, nullptr, 1);
            dc.SetWorldWindow(RECT{0, 0, 300, 300}, SPoint(100, 15));
            dc.m_dashKind = dashKind;
            dc.m_dashLength = 7;
            dc.m_gapLength = 5;
            dc.m_dashUnit = 1;
            ASSERT_TRUE(dc.BeginPath());
            if (pass == 0) {
                t.Draw(dc, true);
            } else {
                std::vector<SPoint> back(t.points.rbegin(), t.points.rend() - half);
                dc.Polyline(t.points.data(), std::min(half + 2, n));
                dc.Polyline(back.data(), int(back.size()));
            }
            ASSERT_TRUE(dc.EndPath());
            ASSERT_NE(dc.GetPath(), nullptr);
            paths[pass] = dc.GetPath()->Figures();
        }
        ASSERT_FALSE(paths[1].empty());
        ASSERT_EQ(paths[0].size(), paths[1].size());
        for (size_t f = 0; f < paths[0].size(); ++f) {
            ASSERT_EQ(paths[0][f].size(), paths[1][f].size()) << f;
            for (size_t i = 0; i < paths[0][f].size(); ++i) {
                EXPECT_EQ(paths[0][f][i].x, paths[1][f][i].x);
                EXPECT_EQ(paths[0][f][i].y, paths[1][f][i].y);
            }
        }
    }
}

TEST(Arc, GeometryTable)
{
    // Upper half circle of radius 50, counter-clockwise.
    const olArc half({50, 0}, {-50, 0}, 2, {0, 0});
    EXPECT_FALSE(half.IsStraight());
    EXPECT_NEAR(half.GetLength(), 50 * 3.14159265, 1e-5);
    EXPECT_DOUBLE_EQ(half.GetOrdinate(), 50.0);
    EXPECT_EQ(half.GetBoundRect(), (WorldRect{-50, 50, 50, 0}));
    EXPECT_EQ(half.GetMidPoint(), SPoint(0, 50));
    EXPECT_NEAR(half.GetDistanceAlong({0, 50}), 50 * 3.14159265 / 2, 1e-3);
    EXPECT_NEAR(half.DistanceTo({0, 60}), 10.0, 1e-9);
    EXPECT_TRUE(half.HitTest({0, 52}, 2.0));
    EXPECT_FALSE(half.HitTest({0, -50}, 2.0));

    olArc large({30, 0}, {-30, 0}, 1, {0, -40});  // arc and centre below the chord: a large arc
    EXPECT_TRUE(large.IsLargeArc());
    EXPECT_DOUBLE_EQ(large.GetOrdinate(), 90.0);

    olArc s({0, 0}, {100, 0});
    EXPECT_EQ(s.GetLength(), 100.0);
    s.SetThroughPoint({50, 10});
    EXPECT_EQ(s.ArcType, 1);  // through point left of the chord: clockwise
    s.SetThroughPoint({50, 0});
    EXPECT_TRUE(s.IsStraight());

    // A curved type with no radius is straight.
    olArc bad({0, 0}, {10, 0}, 2, {0, 0});
    EXPECT_TRUE(bad.IsStraight());

    std::vector<SPoint> pts;
    half.AppendPoints(pts, 1e-12);
    EXPECT_LE(pts.size(), kTracer::kMaxPoints + 2);
    pts.clear();
    half.AppendPoints(pts, 10.0);
    EXPECT_EQ(pts.front(), half.PtStart);
    EXPECT_EQ(pts.back(), half.PtStop);
    for (const SPoint& p : pts)
        EXPECT_NEAR(std::hypot(p.x, p.y), 50.0, 1.0);
}

} // namespace

#include "figures/shape_makers.h"
#include "shapes/drawing_context.h"
#include "figures/cf_wrap.h"
#include "shapes/shape.h"

namespace {

kShape* g_lastShape = nullptr;
kFigure* g_lastFigure = nullptr;

TEST(ClosedFigures, CreateShapeGoesThroughInstalledMakers)
{
    cfRect r({0, 0}, 10, 10, 0.0);
    // The figures install the wrapped-figure shape for closed figures.
    std::unique_ptr<kShape> wrapped(r.CreateShape());
    auto* w = dynamic_cast<kCfWrap*>(wrapped.get());
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->GetFigure(), &r);
    EXPECT_EQ(olArc({0, 0}, {5, 0}).CreateShape(), nullptr);  // no line shape yet
    FigureShapeMakers::Set(
        [](closedFigure* f) -> kShape* {
            g_lastFigure = f;
            return g_lastShape = new kShape;
        },
        [](outlineFigure* f) -> kShape* {
            g_lastFigure = f;
            return g_lastShape = new kShape;
        });
    std::unique_ptr<kShape> s(r.CreateShape());
    EXPECT_EQ(s.get(), g_lastShape);
    std::unique_ptr<kFigure> owned(g_lastFigure);
    EXPECT_NE(dynamic_cast<cfRect*>(owned.get()), &r);  // a clone, handed over
    std::unique_ptr<kShape> line(olArc({0, 0}, {5, 0}).CreateShape());
    std::unique_ptr<kFigure> ownedLine(g_lastFigure);
    EXPECT_NE(dynamic_cast<olArc*>(ownedLine.get()), nullptr);
    FigureShapeMakers::Set([](closedFigure* f) -> kShape* { return new kCfWrap(f); }, nullptr);
}

TEST(ClosedFigures, DrawingPaintsTheOutline)
{
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(100, 100));
    SDC dc(&image, nullptr, 1);
    dc.SetWorldWindow(RECT{0, 0, 100, 100}, SPoint(0, 0));
    const SPoint probe(40, 0);
    const int x = dc.WorldToDeviceX(probe.x), y = dc.WorldToDeviceY(probe.y);
    const COLORREF before = image.GetPixel(x, y);
    cfEllip e({0, 0}, 80, 40, 0.3);  // rotated: drawn from the traced points
    e.Draw(dc);
    EXPECT_EQ(e.Tracer().dirty, 0);
    EXPECT_GE(e.Tracer().points.size(), 8u);
    cfCirc c({0, 0}, 40);
    c.Draw(dc);
    bool changed = false;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            changed |= image.GetPixel(x + dx, y + dy) != before;
    EXPECT_TRUE(changed);
}

// A circle of no size drawn with a patterned pen has no radius to trace: the context
// logs the zero divisor and draws nothing.
TEST(ClosedFigures, AZeroCircleUnderAPatternedPenIsReportedAndSkipped)
{
    TempDir dir("zero_circle_log");
    Log::Logger& logger = Log::GetLogger();
    const uint32_t mask = logger.GetMask();
    logger.SetMask(Log::kDefaultMask);
    logger.InitLogFile(Unicode::FromUtf8(dir.path().string()), 0, L"fig");
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(20, 20));
    SDC dc(&image, nullptr, 1);
    dc.SetWorldWindow(RECT{0, 0, 20, 20}, SPoint(0, 0));
    SdcLogPen pen{};
    pen.lopnStyle = PS_SOLID;
    pen.lopnWidth.x = 3;
    pen.dashKind = 2;
    dc.SelectLogPen(pen);
    cfCirc round({5, 5}, 4), none({5, 5}, 0);
    round.Draw(dc);
    none.Draw(dc);
    logger.Flush();
    std::ifstream in(Unicode::ToUtf8(logger.GetLogFilePath()), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    logger.Close();
    logger.SetMask(mask);
    size_t reports = 0;
    for (size_t at = text.find("Divisor is 0 at"); at != std::string::npos; at = text.find("Divisor is 0 at", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << text;
}

TEST(ClosedFigures, CircleConvertsThroughItsSquaresBounds)
{
    // A circle of odd side 75: its square's corners lie 37 either side of the centre,
    // so its rectangle, square and ellipse are 74 wide.
    cfCirc c;
    c.SetFromFigure(cfRect(SPoint(10, 20), 75, 75, 0.0));
    ASSERT_EQ(c.GetWidth(), 75);
    std::unique_ptr<cfRect> r(ClosedToRectangle(c));
    std::unique_ptr<cfSq> s(ClosedToSquare(c));
    std::unique_ptr<closedFigure> e(FigureToEllipse(c)), round(FigureToCircle(c));
    const closedFigure* made[] = {r.get(), s.get(), e.get(), round.get()};
    for (const closedFigure* f : made) {
        ASSERT_NE(f, nullptr);
        const std::wstring kind = f->GetTypeName();
        SCOPED_TRACE(std::string(kind.begin(), kind.end()));
        EXPECT_EQ(f->GetWidth(), 74);
        EXPECT_EQ(f->GetHeight(), 74);
        EXPECT_EQ(f->GetBoxCenter(), SPoint(10, 20));
        EXPECT_EQ(f->GetRotation(), 0.0);
    }
}

TEST(ClosedFigures, EllipseConvertedToEllipseKeepsItsTrace)
{
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(100, 100));
    SDC dc(&image, nullptr, 1);
    dc.SetWorldWindow(RECT{0, 0, 100, 100}, SPoint(0, 0));
    cfEllip e({0, 0}, 80, 40, 0.3);
    e.Draw(dc);  // traced at the view's gap
    const int32_t d[2] = {7, -3};
    e.Offset(d);
    for (closedFigure* made : {static_cast<closedFigure*>(ClosedToEllipse(e)), FigureToEllipse(e)}) {
        std::unique_ptr<closedFigure> copy(made);
        auto* ellipse = dynamic_cast<cfEllip*>(copy.get());
        ASSERT_NE(ellipse, nullptr);
        EXPECT_EQ(ellipse->Tracer().points, e.Tracer().points);
        EXPECT_EQ(ellipse->Tracer().gap, e.Tracer().gap);
        EXPECT_EQ(ellipse->Tracer().dirty, 0);
        EXPECT_EQ(ellipse->GetBoxCenter(), SPoint(7, -3));
    }
}

} // namespace
