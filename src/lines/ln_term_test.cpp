// Terminator settings, archive bytes written by an independent script, the width
// rules and the built marks (geometry and pixels).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "lines/ln_term.h"
#include "platform/archive/archive.h"
#include "platform/gdi/gdi_objects.h"
#include "shapes/drawing_context.h"
#include "shapes/matrix.h"
#include "shapes/style.h"
#include "shapes/style_selector.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<uint8_t> StoreTerm(lnTerm& t)
{
    CArchive ar;
    t.Serialize(ar);
    return ar.TakeStoredBytes();
}

void LoadTerm(lnTerm& t, const std::vector<uint8_t>& bytes)
{
    CArchive ar{std::span<const uint8_t>(bytes)};
    t.Serialize(ar);
}

std::vector<SPoint> PolyPoints(const lnTerm& t, size_t i)
{
    std::vector<SPoint> v;
    dynamic_cast<const cfPolyg&>(*t.Figures().at(i)).GetVertices(v);
    return v;
}

TEST(LnTerm, FixturesLoadAndStoreBackByteForByte)
{
    TempDir dir("term_fixtures");
    const std::string cmd =
        (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/lines/write_fixtures.py ") + dir.path().string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto bytes = [&](const char* name) { return archive_fixtures::ReadAll(dir.path() / (std::string(name) + ".bin")); };

    struct Case {
        const char* name;
        int style, width;
        double mult;
        int request;
        bool roundTrip;
    };
    const Case cases[] = {
        {"term_absent", 0, 0, 0.0, 0, true},
        {"term_style0_width", 0, 25, 0.0, 0, true},
        {"term_following", 3, 72, 6.0, 30, true},
        {"term_present2", 0, 0, 0.0, 0, false},
        {"term_nan", 1, 40, 0.0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lnTerm t;
        t.Style = 2;
        t.WidthLu = 9;
        t.LineWidthMultiplier = 1.5;
        t.WidthUserRequestLu = 4;
        LoadTerm(t, bytes(c.name));
        EXPECT_EQ(t.Style, c.style);
        EXPECT_EQ(t.WidthLu, c.width);
        EXPECT_EQ(t.LineWidthMultiplier, c.mult);
        EXPECT_EQ(t.WidthUserRequestLu, c.request);
        if (c.roundTrip) {
            EXPECT_EQ(StoreTerm(t), bytes(c.name));
        }
    }
    lnTerm none;
    EXPECT_EQ(StoreTerm(none), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(StoreTerm(none).size(), 2u);
}

TEST(LnTerm, WidthFollowsTheLineWeight)
{
    olLn line(SPoint(0, 0), SPoint(10000, 0));
    lnTerm t;
    t.Style = 1;
    t.WidthLu = 30;
    struct Step {
        int from, to;
        int width;
        double mult;
        int request;
    };
    // 30 -> 72 while following, back to 30 with the multiplier kept, then 5 -> 3
    // would give 18 < 30: the requested 30 returns and following ends.
    const Step steps[] = {{5, 12, 72, 6.0, 30}, {12, 5, 30, 6.0, 30}, {5, 3, 30, 0.0, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.to);
        t.AdjustToLineWeight(line, s.from, s.to, nullptr, false, true);
        EXPECT_EQ(t.WidthLu, s.width);
        EXPECT_EQ(t.LineWidthMultiplier, s.mult);
        EXPECT_EQ(t.WidthUserRequestLu, s.request);
    }
    // A zero width becomes three weights.
    lnTerm z;
    z.Style = 1;
    z.AdjustToLineWeight(line, 0, 7, nullptr, true, false);
    EXPECT_EQ(z.WidthLu, 21);
    // Style 0 does not follow.
    lnTerm off;
    off.WidthLu = 10;
    off.AdjustToLineWeight(line, 1, 50, nullptr, true, true);
    EXPECT_EQ(off.WidthLu, 10);
}

TEST(LnTerm, ClampsOnRebuild)
{
    struct Case {
        int length, width, weight;
        bool both;
        int want;
        size_t figures;
    };
    const Case cases[] = {
        {1000, 10, 8, false, 16, 1},  // raised to twice the weight
        {40, 100, 0, false, 40, 1},   // cut to the length
        {100, 60, 0, true, 25, 2},    // both ends: a quarter
        {10, 5, 20, true, 2, 2},      // the length beats 2 x weight
        {0, 30, 5, false, 0, 0},      // zero-length line: no mark
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        olLn line(SPoint(0, 0), SPoint(c.length, 0));
        lnTerm t;
        t.Style = 1;
        t.WidthLu = c.width;
        t.LineWidthMultiplier = 2.0;
        t.WidthUserRequestLu = 3;
        t.RebuildWithWeight(c.weight, line, true, c.both);
        EXPECT_EQ(t.WidthLu, c.want);
        EXPECT_EQ(t.Figures().size(), c.figures);
        if (c.want != c.width) {
            EXPECT_EQ(t.LineWidthMultiplier, 0.0);
        }
        WorldRect r;
        t.AccumulateBounds(r);
        EXPECT_LE(r.left, r.right);
        EXPECT_FALSE(std::isnan(t.DistanceTo(SPoint(3, 3))));
    }
}

TEST(LnTerm, MarksOfEachStyle)
{
    olLn line(SPoint(0, 0), SPoint(100, 0));
    lnTerm t;
    t.WidthLu = 10;
    t.Style = 1;
    t.RebuildWithWeight(0, line, false, true);
    EXPECT_EQ(PolyPoints(t, 0), (std::vector<SPoint>{{100, 0}, {85, 5}, {85, -5}}));
    t.Style = 3;
    t.RebuildWithWeight(0, line, true, false);
    EXPECT_EQ(PolyPoints(t, 0), (std::vector<SPoint>{{0, 0}, {15, 5}, {10, 0}, {15, -5}}));
    t.Style = 2;
    t.RebuildWithWeight(0, line, true, false);
    ASSERT_EQ(t.Figures().size(), 2u);
    EXPECT_EQ(PolyPoints(t, 0), (std::vector<SPoint>{{0, 0}, {5, 5}, {5, -5}}));
    const auto& bar = dynamic_cast<const olLn&>(*t.Figures()[1]);
    EXPECT_EQ(bar.PtStart, SPoint(0, 5));
    EXPECT_EQ(bar.PtStop, SPoint(0, -5));

    // Width 1: the wings stay on the outline.
    t.Style = 1;
    t.WidthLu = 1;
    t.RebuildWithWeight(0, line, true, false);
    EXPECT_EQ(PolyPoints(t, 0), (std::vector<SPoint>{{0, 0}, {1, 0}}));
    EXPECT_TRUE(t.HitTest(SPoint(0, 0), 0.5));

    // On an arc the base lies along the arc.
    olArc arc(SPoint(100, 0), SPoint(-100, 0), 2, SPoint(0, 0));
    t.WidthLu = 20;
    t.RebuildWithWeight(0, arc, true, false);
    const auto pts = PolyPoints(t, 0);
    const double a = 30.0 / 100.0;
    const SPoint base(RoundHalfTowardZero(100 * std::cos(a)), RoundHalfTowardZero(100 * std::sin(a)));
    EXPECT_NEAR(std::hypot(pts[1].x - base.x, pts[1].y - base.y), 10, 1.5);
    EXPECT_NEAR(std::hypot(pts[2].x - base.x, pts[2].y - base.y), 10, 1.5);

    // One end on a short line: the base lies past the far end, still no NaN.
    olLn shortLine(SPoint(0, 0), SPoint(10, 0));
    t.WidthLu = 50;
    t.RebuildWithWeight(0, shortLine, true, false);
    EXPECT_EQ(t.WidthLu, 10);
    EXPECT_EQ(PolyPoints(t, 0)[1], SPoint(15, 5));

    lnTerm empty;
    EXPECT_EQ(empty.DistanceTo(SPoint(1, 1)), std::numeric_limits<double>::max());
    EXPECT_FALSE(empty.HitTest(SPoint(0, 0), 100));
}

TEST(LnTerm, CommandsAndScaling)
{
    // The cycle of CycleStyle: none, solid, barbed, none; style 2 goes to barbed.
    const std::pair<int, int> cycle[] = {{0, 1}, {1, 3}, {2, 3}, {3, 0}, {7, 0}};
    for (auto [from, to] : cycle) {
        lnTerm t;
        t.Style = uint8_t(from);
        t.WidthLu = 5;
        t.CycleStyle(nullptr);
        EXPECT_EQ(t.Style, to) << from;
    }
    lnTerm r;
    r.RequestWidth(10, 8, nullptr);
    EXPECT_EQ(r.Style, 1);
    EXPECT_EQ(r.WidthLu, 16);
    r.Style = 2;
    r.RequestWidth(40, 8, nullptr);
    EXPECT_EQ(r.Style, 2);
    EXPECT_EQ(r.WidthLu, 40);

    lnTerm s;
    s.WidthLu = 5;
    s.LineWidthMultiplier = 3;
    s.ScaleWidth(0.5);  // 2.5 -> 2, halves toward zero
    EXPECT_EQ(s.WidthLu, 2);
    EXPECT_EQ(s.LineWidthMultiplier, 0.0);

    Matrix m;
    m.SetScaleAbout(2, 3, SPoint(0, 0));
    lnTerm tr;
    tr.WidthLu = 10;
    tr.TransformWidth(m);
    EXPECT_EQ(tr.WidthLu, 20);  // the smaller side of the transformed square

    EXPECT_EQ(RoundHalfAwayFromZero(2.5), 3);
    EXPECT_EQ(RoundHalfAwayFromZero(-2.5), -3);
    EXPECT_EQ(RoundHalfTowardZero(2.5), 2);
    EXPECT_EQ(RoundHalfTowardZero(-2.5), -2);
    EXPECT_EQ(RoundHalfAwayFromZero(std::nan("")), 0);
}

}  // namespace

namespace {
struct Canvas {
    CDC image;
    std::unique_ptr<SDC> dc;
    DgmScale pixels{1, 1, 1.0, 1};
    Canvas(int w, int h)
    {
        image.CreateImageDC(w, h);
        dc = std::make_unique<SDC>(&image, &pixels, 1);
        dc->SetWorldWindow(RECT{0, 0, w, h}, SPoint());
    }
    COLORREF Px(int x, int y) const { return image.GetImage()->GetPixel(x, y); }
    // The box of the pixels of one colour: left, top, right, bottom; -1s when none.
    RECT Box(COLORREF c, int w, int h) const
    {
        RECT r{-1, -1, -1, -1};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (Px(x, y) == c) {
                    if (r.left < 0 || x < r.left)
                        r.left = x;
                    if (r.top < 0)
                        r.top = y;
                    r.right = std::max<int>(r.right, x);
                    r.bottom = y;
                }
        return r;
    }
};
}  // namespace

TEST(LnTerm, ArrowheadPixels)
{
    const COLORREF red = RGB(255, 0, 0);
    for (int style = 1; style <= 3; ++style) {
        for (int width : {1, 2, 40}) {
            SCOPED_TRACE(testing::Message() << "style " << style << " width " << width);
            Canvas canvas(200, 200);
            olLn line(SPoint(20, -100), SPoint(180, -100));
            lnTerm t;
            t.Style = uint8_t(style);
            t.WidthLu = width;
            t.RebuildWithWeight(0, line, false, true);
            kStyle pen;
            pen.SetLineColorRGB(red, 0);
            pen.SetLineWeight(8);
            {
                kStyleSelector sel(*canvas.dc, pen);
                t.Draw(*canvas.dc);
            }
            const RECT b = canvas.Box(red, 200, 200);
            ASSERT_GE(b.left, 0);
            if (width < 40) {
                // Tiny marks stay at the tip (the end at pixel 180, 100).
                EXPECT_GE(b.left, 176);
                EXPECT_LE(b.right, 182);
                EXPECT_GE(b.top, 97);
                EXPECT_LE(b.bottom, 102);
                continue;
            }
            // Wings 1.5 W (or 0.5 W for style 2) back, W/2 to either side.
            EXPECT_NEAR(b.left, style == 2 ? 160 : 120, 1);
            EXPECT_NEAR(b.right, 180, 1);
            EXPECT_NEAR(b.top, 80, 1);
            EXPECT_NEAR(b.bottom, 120, 1);
            // The solid head is filled on the axis behind the notch; the barbed one is not.
            EXPECT_EQ(canvas.Px(125, 100) == red, style == 1);
            EXPECT_EQ(canvas.Px(150, 100) == red, style != 2);
            // Style 2's bar across the tip (a quarter of the pen weight of 8).
            EXPECT_EQ(canvas.Px(180, 84) == red, style == 2);
            EXPECT_NE(canvas.Px(183, 90), red);  // not the full pen weight
        }
    }
}

// A pen without a colour draws the mark black, filled like any other.
TEST(LnTerm, PenWithoutColourDrawsBlack)
{
    Canvas canvas(200, 200);
    olLn line(SPoint(20, -100), SPoint(180, -100));
    lnTerm t;
    t.Style = 1;
    t.WidthLu = 40;
    t.RebuildWithWeight(0, line, false, true);
    kStyle pen;
    pen.SetLineColorRGB(COLORREF(-1), 0);
    {
        kStyleSelector sel(*canvas.dc, pen);
        t.Draw(*canvas.dc);
    }
    const RECT b = canvas.Box(RGB(0, 0, 0), 200, 200);
    EXPECT_NEAR(b.left, 120, 1);
    EXPECT_NEAR(b.right, 180, 1);
    EXPECT_EQ(canvas.Px(150, 100), RGB(0, 0, 0));
}
