// The straight line figure: exact answers of its outline operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/figure.h"
#include "shapes/handles.h"
#include "shapes/k_rect.h"
#include "platform/gdi/path_record.h"

namespace {

TEST(LineFigure, GeometryTable)
{
    // The true midpoint is (1.5, -1.5). Both halves are cut toward zero, so y becomes -1 and not
    // -2.
    EXPECT_EQ(olLn({0, 0}, {3, -3}).GetMidPoint(), SPoint(1, -1));
    const olLn x({0, 0}, {100, 0});
    EXPECT_EQ(x.OffsetPerpendicular({0, 0}, 10), SPoint(0, 10));
    // Offsets are truncated as well: 0.9 moves the point by 0, where rounding would give 1.
    EXPECT_EQ(x.OffsetPerpendicular({0, 0}, 0.9), SPoint(0, 0));
    EXPECT_EQ(x.OffsetPerpendicular({0, 0}, -10), SPoint(0, -10));
    // Equal ends give no direction to be perpendicular to, so the point comes back unchanged.
    EXPECT_EQ(olLn({5, 5}, {5, 5}).OffsetPerpendicular({5, 5}, 10), SPoint(5, 5));
    EXPECT_EQ(x.GetPointAtDistance(0), SPoint(0, 0));
    // Distances are not limited to the segment: 150 lies past the stop and -20 before the start,
    // both on the extended line.
    EXPECT_EQ(x.GetPointAtDistance(150), SPoint(150, 0));
    EXPECT_EQ(x.GetPointAtDistance(-20), SPoint(-20, 0));
    EXPECT_EQ(x.GetPointAtDistanceFromEnd(30), SPoint(70, 0));
    EXPECT_EQ(x.GetPointAtDistanceAndOffset(50, 10), SPoint(50, 10));

    struct Dir {
        SPoint s, e;
        double angle;
    };
    // Angles are in radians from the positive x axis, with y growing upward: a line to (0, 100)
    // gives a quarter turn, the reversed x axis half a turn.
    const Dir dirs[] = {{{100, 0}, {0, 0}, 3.14159265}, {{0, 0}, {0, 100}, 1.57079633}, {{0, 0}, {100, 0}, 0.0}};
    for (const Dir& d : dirs)
        EXPECT_NEAR(olLn(d.s, d.e).GetDirection(), d.angle, 1e-7);

    // Cutting 60 and 50 from a length of 100 leaves nothing, so the result is null. Cutting 30 and
    // 20 leaves x from 30 to 80. The smart pointer takes over the returned object.
    std::unique_ptr<olLn> none(x.CreateTrimmed(60, 50));
    EXPECT_EQ(none, nullptr);
    std::unique_ptr<olLn> t(x.CreateTrimmed(30, 20));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->PtStart, SPoint(30, 0));
    EXPECT_EQ(t->PtStop, SPoint(80, 0));
}

TEST(LineFigure, DimensionStringTable)
{
    struct Case {
        SPoint e;
        const wchar_t* text;
    };
    // A direction of zero is written as a full turn, 6.283185, and so is that of a line without
    // length.
    const Case cases[] = {
        {{100, 0}, L"_length_=100;_rotation_=6.283185"},
        {{0, 100}, L"_length_=100;_rotation_=1.570796"},
        {{0, 0}, L"_length_=0;_rotation_=6.283185"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(olLn({0, 0}, c.e).GetDimensionString(), c.text);
}

TEST(LineFigure, HitHandlesAndArchive)
{
    olLn l({0, 0}, {100, 0});
    // A distance equal to the tolerance still hits. The third point is 4 past the stop, so the
    // distance is measured to the segment and not to the endless line.
    EXPECT_TRUE(l.HitTest({50, 3}, 3));
    EXPECT_FALSE(l.HitTest({50, 4}, 3));
    EXPECT_FALSE(l.HitTest({104, 0}, 3));
    EXPECT_EQ(l.GetBoundRect(), (WorldRect{0, 0, 100, 0}));
    int kind = 0, index = -1;
    ASSERT_TRUE(l.FindHandle({100, 0}, &kind, &index, nullptr));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(index, 0);
    // Handle kind 2 moves the start, while the search above reported kind 3 for the stop.
    l.MoveHandle({0, 40}, 2, 0, 0);
    EXPECT_EQ(l.PtStart, SPoint(0, 40));
    // The stop goes from x = 100 to 2 * 10 - 100 = -80 and keeps its y.
    l.MirrorAboutVertical(10);
    EXPECT_EQ(l.PtStop, SPoint(-80, 0));

    // Schema byte, then the points in their short and long forms.
    olLn big({1, 2}, {70000, -3});
    // 70000 does not fit into 16 bits, so the stop needs the long form, while (1, 2) fits the
    // short one.
    CArchive out;
    out.WriteObject(&big);
    auto bytes = out.TakeStoredBytes();
    // The span does not own its bytes, so they stay in a named variable that outlives the reading
    // archive.
    CArchive in{std::span<const uint8_t>(bytes)};
    auto back = in.ReadObject<kFigure>();
    auto* ln = dynamic_cast<olLn*>(back.get());
    ASSERT_TRUE(ln);
    EXPECT_EQ(ln->PtStart, SPoint(1, 2));
    EXPECT_EQ(ln->PtStop, SPoint(70000, -3));
}

TEST(LineFigure, LengthSettingTable)
{
    struct Case {
        int worldUnit;
        int16_t unitsPerUnit;
        int request;
        bool changed;
        // For the first three rows this is the resulting length, not a coordinate. The last two
        // rows are checked against fixed ends, 1000 and 750.
        int32_t endX;
    };
    const Case cases[] = {
        {5, 100, 2, true, 5},           // centimetres: at least 100 / 20
        {2, 100, 2, true, 4},           // feet: 100 / 24 = 4
        {2, 100, 20000000, true, 11430000},
        {2, 100, 1000, false, 1000},    // the current length
        {2, 100, 500, true, 750},       // about the centre (500, 0): 250 .. 750
    };
    for (const Case& c : cases) {
        olLn l({0, 0}, {1000, 0});
        const DgmScale scale(2, c.worldUnit, 1.0, c.unitsPerUnit);
        EXPECT_EQ(olLn::SetDimension(l, scale, L"_length_", c.request), c.changed) << c.request;
        // The line grows or shrinks about x = 500, so a length of 5 ends at 500 + 5 / 2 = 502 in
        // integer division.
        EXPECT_EQ(l.PtStop.x, c.request == 500 ? 750 : (c.request == 1000 ? 1000 : 500 + c.endX / 2)) << c.request;
    }
    olLn l({0, 0}, {1000, 0});
    EXPECT_FALSE(olLn::SetDimension(l, DgmScale(), L"_Length_", 50));
    // A slanted line keeps its direction and centre.
    olLn d({0, 0}, {600, 800});
    // The length falls from 1000 to 500 about (300, 400), which puts the ends near (150, 200) and
    // (450, 600). The tolerances below leave room for whole-number coordinates.
    ASSERT_TRUE(olLn::SetDimension(d, DgmScale(2, 2, 1.0, 100), L"_length_", 500));
    EXPECT_NEAR(d.GetLength(), 500, 1.5);
    EXPECT_NEAR(d.GetMidPoint().x, 300, 1);
    EXPECT_NEAR(d.GetMidPoint().y, 400, 1);
}

// A dialog interface that answers with fixed values.
class FixedPointUi : public kCmdUi {
public:
    // When false, EditPoint returns before it writes x or y, so the caller's values must survive.
    bool ok = true;
    bool EditPoint(int32_t& x, int32_t& y) override
    {
        if (!ok)
            return false;
        x = 11;
        y = -12;
        return true;
    }
};

TEST(LineFigure, PointDialogAndEndHandles)
{
    olLn l({0, 0}, {100, 0});
    // No dialog installed: unchanged.
    EXPECT_FALSE(l.EditPointAt({100, 0}));
    FixedPointUi ui;
    // The previous interface is kept and put back below, because ui is a local object and must not
    // stay installed after the test.
    kCmdUi* before = SetCmdUi(&ui);
    // (50, 0) lies on the line but is neither end, so there is no point to edit.
    EXPECT_FALSE(l.EditPointAt({50, 0}));
    EXPECT_TRUE(l.EditPointAt({100, 0}));
    EXPECT_EQ(l.PtStop, SPoint(11, -12));
    ui.ok = false;
    EXPECT_FALSE(l.EditPointAt({0, 0}));
    EXPECT_EQ(l.PtStart, SPoint(0, 0));
    // The point itself asks for its coordinates.
    SPoint p(3, 4);
    EXPECT_FALSE(p.EditPosition());
    EXPECT_EQ(p, SPoint(3, 4));
    ui.ok = true;
    EXPECT_TRUE(p.EditPosition());
    EXPECT_EQ(p, SPoint(11, -12));
    SetCmdUi(before);

    SDC view;
    FigureHandles h;
    l.AddEndHandle(view, h, 1, false, 5, 6);
    // With the flag set, the passed 5, 6 is not used: the handle sits at the start and refers to
    // the stop. The third call, with 3, adds no handle, hence the size of 2.
    l.AddEndHandle(view, h, 2, true, 5, 6);
    l.AddEndHandle(view, h, 3, false, 5, 6);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0]->position, SPoint(5, 6));
    EXPECT_EQ(h[0]->reference, SPoint(0, 0));
    EXPECT_EQ(h[0]->index, 1);
    EXPECT_EQ(h[1]->position, SPoint(0, 0));
    EXPECT_EQ(h[1]->reference, SPoint(11, -12));
}

// A wide line fills the corners of its rectangle figure: centred on the line's
// midpoint, ceil(length) by the pen width, turned along the line.
TEST(LineFigure, WideLineFillsItsRectangle)
{
    // The lengths are 103, 75 and about 103.005. The last one is rounded up to 104, so it shows
    // that the band uses the ceiling.
    const olLn lines[] = {olLn({1, 0}, {104, 0}), olLn({0, 0}, {60, 45}), olLn({30, 90}, {-31, 7})};
    for (const olLn& l : lines) {
        SCOPED_TRACE(testing::Message() << l.PtStart.x << "," << l.PtStart.y);
        std::vector<std::vector<POINT>> paths[2];
        // Pass 0 records the band and pass 1 the rectangle's polygon, each on its own context with
        // the same window and pen.
        for (int pass = 0; pass < 2; ++pass) {
            CDC image;
            ASSERT_TRUE(image.CreateImageDC(300, 300));
            SDC dc(&image, nullptr, 1);
            dc.SetWorldWindow(RECT{-100, 150, 200, -150}, SPoint(0, 0));
            SdcLogPen pen;
            dc.GetLogPen(pen);
            pen.lopnWidth = POINT{11, 0};
            dc.SelectLogPen(pen);
            ASSERT_TRUE(dc.BeginPath());
            if (pass == 0) {
                l.DrawAsBand(dc);
            } else {
                // The rectangle is turned by the line's angle with its sign reversed, brought back
                // into range by adding a full turn.
                const double a = NormalizeAngle(kTwoPiModel - LineAngle(l.PtStart, l.PtStop));
                const kRect r(l.GetMidPoint(), int32_t(std::ceil(l.GetLength())), 11, a);
                dc.DrawPolygon(r.corners.pt, 4);
            }
            ASSERT_TRUE(dc.EndPath());
            ASSERT_NE(dc.GetPath(), nullptr);
            // The figures are copied out because the context ends with this pass.
            paths[pass] = dc.GetPath()->Figures();
        }
        ASSERT_EQ(paths[0].size(), 1u);
        ASSERT_EQ(paths[0].size(), paths[1].size());
        ASSERT_EQ(paths[0][0].size(), paths[1][0].size());
        // Points are compared by position, so both outlines must start at the same corner and run
        // the same way round.
        for (size_t i = 0; i < paths[0][0].size(); ++i) {
            EXPECT_EQ(paths[0][0][i].x, paths[1][0][i].x);
            EXPECT_EQ(paths[0][0][i].y, paths[1][0][i].y);
        }
    }
}

// The band with slanted ends: its device path against the corners it must have; square
// ends give the plain band's corners (in another order); a zero pen draws nothing.
TEST(LineFigure, SlantedBandCorners)
{
    // Path points of one drawing on a fresh 300 by 300 context with the given pen width.
    const auto pathOf = [](int32_t width, const std::function<bool(SDC&)>& draw, bool* drew = nullptr) {
        CDC image;
        // The fatal ASSERT macros need a function returning void, so this lambda, which returns
        // the points, uses EXPECT.
        EXPECT_TRUE(image.CreateImageDC(300, 300));
        SDC dc(&image, nullptr, 1);
        dc.SetWorldWindow(RECT{-100, 150, 200, -150}, SPoint(0, 0));
        SdcLogPen pen;
        dc.GetLogPen(pen);
        pen.lopnWidth = POINT{width, 0};
        dc.SelectLogPen(pen);
        EXPECT_TRUE(dc.BeginPath());
        const bool result = draw(dc);
        if (drew)
            *drew = result;
        EXPECT_TRUE(dc.EndPath());
        std::vector<std::pair<long, long>> points;
        if (dc.GetPath())
            for (const auto& figure : dc.GetPath()->Figures())
                for (const POINT& p : figure)
                    points.emplace_back(p.x, p.y);
        return points;
    };
    const auto polygon = [](std::vector<SPoint> corners) {
        // The corners are captured by value, since the returned function outlives the parameter.
        return [corners](SDC& dc) {
            dc.DrawPolygon(corners.data(), int(corners.size()));
            return true;
        };
    };
    const olLn line({0, 0}, {100, 0});

    struct Case {
        int16_t startAngle, endAngle;
        std::vector<SPoint> corners;  // start +, start -, stop -, stop +
    };
    // Half the width is 10, so an end angle shifts its corners by 10 * tan(angle). 45 degrees
    // gives 10, hence x = -10 and 10. -30 degrees gives about 5.77, hence 94 and 106.
    const Case cases[] = {
        {45, 0, {{-10, 10}, {10, -10}, {100, -10}, {100, 10}}},
        {0, -30, {{0, 10}, {0, -10}, {94, -10}, {106, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startAngle << " " << c.endAngle);
        bool drew = false;
        const auto band = pathOf(20, [&](SDC& dc) { return line.DrawBandSlanted(dc, c.startAngle, c.endAngle); }, &drew);
        EXPECT_TRUE(drew);
        EXPECT_EQ(band, pathOf(20, polygon(c.corners)));
    }

    const olLn slope({0, 0}, {-60, 80});
    auto square = pathOf(20, [&](SDC& dc) { return slope.DrawBandSlanted(dc, 0, 0); });
    auto plain = pathOf(20, [&](SDC& dc) {
        slope.DrawAsBand(dc);
        return true;
    });
    ASSERT_EQ(square.size(), 4u);
    std::sort(square.begin(), square.end());
    std::sort(plain.begin(), plain.end());
    EXPECT_EQ(square, plain);

    // Starts as true so that the false expected below can only come from the drawing call.
    bool drew = true;
    EXPECT_TRUE(pathOf(0, [&](SDC& dc) { return line.DrawBandSlanted(dc, 45, 45); }, &drew).empty());
    EXPECT_FALSE(drew);
}

} // namespace
