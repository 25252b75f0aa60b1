// The straight line figure: exact answers of its outline operations.
#include <gtest/gtest.h>

#include <memory>

#include "platform/archive/archive.h"
#include "shapes/figure.h"

namespace {

TEST(LineFigure, GeometryTable)
{
    EXPECT_EQ(olLn({0, 0}, {3, -3}).GetMidPoint(), SPoint(1, -1));
    const olLn x({0, 0}, {100, 0});
    EXPECT_EQ(x.OffsetPerpendicular({0, 0}, 10), SPoint(0, 10));
    EXPECT_EQ(x.OffsetPerpendicular({0, 0}, 0.9), SPoint(0, 0));
    EXPECT_EQ(x.OffsetPerpendicular({0, 0}, -10), SPoint(0, -10));
    EXPECT_EQ(olLn({5, 5}, {5, 5}).OffsetPerpendicular({5, 5}, 10), SPoint(5, 5));
    EXPECT_EQ(x.GetPointAtDistance(0), SPoint(0, 0));
    EXPECT_EQ(x.GetPointAtDistance(150), SPoint(150, 0));
    EXPECT_EQ(x.GetPointAtDistance(-20), SPoint(-20, 0));
    EXPECT_EQ(x.GetPointAtDistanceFromEnd(30), SPoint(70, 0));
    EXPECT_EQ(x.GetPointAtDistanceAndOffset(50, 10), SPoint(50, 10));

    struct Dir {
        SPoint s, e;
        double angle;
    };
    const Dir dirs[] = {{{100, 0}, {0, 0}, 3.14159265}, {{0, 0}, {0, 100}, 1.57079633}, {{0, 0}, {100, 0}, 0.0}};
    for (const Dir& d : dirs)
        EXPECT_NEAR(olLn(d.s, d.e).GetDirection(), d.angle, 1e-7);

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
    EXPECT_TRUE(l.HitTest({50, 3}, 3));
    EXPECT_FALSE(l.HitTest({50, 4}, 3));
    EXPECT_FALSE(l.HitTest({104, 0}, 3));
    EXPECT_EQ(l.GetBoundRect(), (WorldRect{0, 0, 100, 0}));
    int kind = 0, index = -1;
    ASSERT_TRUE(l.FindHandle({100, 0}, &kind, &index, nullptr));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(index, 0);
    l.MoveHandle({0, 40}, 2, 0, 0);
    EXPECT_EQ(l.PtStart, SPoint(0, 40));
    l.MirrorAboutVertical(10);
    EXPECT_EQ(l.PtStop, SPoint(-80, 0));

    // Schema byte, then the points in their short and long forms.
    olLn big({1, 2}, {70000, -3});
    CArchive out;
    out.WriteObject(&big);
    auto bytes = out.TakeStoredBytes();
    CArchive in{std::span<const uint8_t>(bytes)};
    auto back = in.ReadObject<kFigure>();
    auto* ln = dynamic_cast<olLn*>(back.get());
    ASSERT_TRUE(ln);
    EXPECT_EQ(ln->PtStart, SPoint(1, 2));
    EXPECT_EQ(ln->PtStop, SPoint(70000, -3));
}

} // namespace
