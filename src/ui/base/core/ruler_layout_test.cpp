#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "ui/base/core/ruler_layout.h"

namespace {

using namespace ui::view;

constexpr int kG = 18;
constexpr double kLuPerUnit = 100;  // world units per ruler unit

// A linear mapping: `ppu` pixels per ruler unit, the client's left edge at world `low`.
RulerAxis Axis(double ppu, int32_t low, int width, int32_t origin = 0)
{
    RulerAxis a;
    a.unitWorld = kLuPerUnit;
    a.origin = origin;
    a.low = low;
    a.high = int32_t(low + width * kLuPerUnit / ppu);
    a.worldToDevice = [=](int32_t w) { return int(std::lround((w - low) * ppu / kLuPerUnit)); };
    a.deviceToWorld = [=](int x) { return int32_t(low + x * kLuPerUnit / ppu); };
    return a;
}

RulerSetup MakeSetup(int width, bool metric = false, int kind = 2, bool form = false)
{
    RulerSetup s;
    s.form = form;
    s.metric = metric;
    s.unitKind = kind;
    s.unitLabel = kind == 2 ? L"ft" : kind == 3 ? L"m" : kind == 4 ? L"in" : L"cm";
    s.length = width;
    s.scrollBar = 0;
    s.xHeight = 3;
    s.format = [](double v) { return std::to_wstring(int(v)); };
    s.textWidth = [](const std::wstring& t) { return int(t.size()) * 5; };
    return s;
}

std::set<int> TicksTo(const RulerPicture& p, int to)
{
    std::set<int> xs;
    for (const RulerTick& t : p.ticks)
        if (t.to == to)
            xs.insert(t.pos);
    return xs;
}

TEST(RulerLayout, DensityFollowsTheUnitWidth)
{
    // Pixels per foot -> subdivisions, unit ticks, five-unit ticks, labels at every unit.
    struct Case {
        double ppu;
        int xHeight;
        bool subs, units, fives, every;
    } cases[] = {
        {11, 3, false, true, true, true},     // 11 / 12 is 0: no subdivisions
        {11, 4, false, true, true, false},    // labels crowd: only the fives and steps
        {200, 8, true, true, true, true},     // 200 / 12 > 10
        {8, 3, false, false, true, false},
        {3, 3, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ppu);
        RulerSetup s = MakeSetup(600);
        s.xHeight = c.xHeight;
        RulerDensity d;
        const RulerPicture p = LayoutHorizontalRuler(s, Axis(c.ppu, 0, 600), d);
        EXPECT_EQ(d.subdivisions, c.subs);
        EXPECT_EQ(d.units, c.units);
        EXPECT_EQ(d.fives, c.fives);
        EXPECT_EQ(d.everyLabel, c.every);
        EXPECT_FALSE(p.ticks.empty());
    }
}

TEST(RulerLayout, ElevenPixelFeetTickEveryUnitShortAndLabelEachOne)
{
    RulerSetup s = MakeSetup(600);
    RulerDensity d;
    const RulerPicture p = LayoutHorizontalRuler(s, Axis(11, 0, 600), d);
    // Unit ticks reach 2g/3, fives g/3, steps the full height; no subdivision ticks.
    EXPECT_TRUE(TicksTo(p, kG * 2 / 3).count(11 * 7));
    EXPECT_TRUE(TicksTo(p, kG / 3).count(11 * 5));
    EXPECT_TRUE(TicksTo(p, 0).count(11 * 10));
    EXPECT_TRUE(TicksTo(p, kG * 3 / 4).empty());
    // A label at every unit right of the edge, without the unit except at zero.
    bool seven = false;
    for (const RulerLabel& l : p.labels) {
        EXPECT_GT(l.pos, 0);
        seven |= l.pos == 77 && l.text == L"7";
    }
    EXPECT_TRUE(seven);
    // Grid lines at every unit (no subdivisions shown).
    EXPECT_TRUE(std::count(p.gridLines.begin(), p.gridLines.end(), 33) >= 1);
}

TEST(RulerLayout, MetricFormLabelsCentimetresWithTenSubdivisions)
{
    RulerSetup s = MakeSetup(800, true, 5, true);
    RulerDensity d;
    const RulerPicture p = LayoutHorizontalRuler(s, Axis(150, 0, 800), d);
    ASSERT_TRUE(d.subdivisions);
    EXPECT_EQ(RulerSubdivisions(true, 5), 10);
    // Ten subdivision ticks per centimetre: 15 px apart.
    EXPECT_TRUE(TicksTo(p, kG * 3 / 4).count(15));
    EXPECT_TRUE(TicksTo(p, kG * 3 / 4).count(135));
    bool two = false;
    for (const RulerLabel& l : p.labels)
        two |= l.pos == 300 && l.text == L"2 cm";
    EXPECT_TRUE(two);
    EXPECT_EQ(RulerSubdivisions(false, 4), 8);
    EXPECT_EQ(RulerSubdivisions(false, 2), 12);
}

TEST(RulerLayout, LockedGridFallsOnEverySecondUnitFromTheZero)
{
    RulerSetup s = MakeSetup(600);
    s.lockGrid = true;
    s.squareGridDim = 2;
    RulerDensity d;
    // The zero 100 px from the left edge; 20 px a foot.
    const RulerPicture p = LayoutHorizontalRuler(s, Axis(20, -500, 600), d);
    ASSERT_TRUE(d.lockedLines);
    std::set<int> lines(p.gridLines.begin(), p.gridLines.end());
    EXPECT_TRUE(lines.count(100));
    EXPECT_TRUE(lines.count(140));
    EXPECT_TRUE(lines.count(60));
    EXPECT_TRUE(lines.count(20));
    EXPECT_FALSE(lines.count(120));
    EXPECT_FALSE(lines.count(80));
    for (int x : lines)
        EXPECT_EQ((x - 100) % 40, 0) << x;

    // The window wholly left of the zero: the lines still count from it, the zero's own
    // line included.
    const RulerPicture left = LayoutHorizontalRuler(s, Axis(20, -1000, 170), d);
    ASSERT_EQ(left.end, 0);
    std::set<int> leftLines(left.gridLines.begin(), left.gridLines.end());
    EXPECT_TRUE(leftLines.count(200));
    EXPECT_TRUE(leftLines.count(160));
    EXPECT_FALSE(leftLines.count(180));
}

// The part of a ruler over the other scroll bar shows the five-unit and step ticks but
// no unit or subdivision ticks.
TEST(RulerLayout, OnlyLongTicksReachOverTheScrollBar)
{
    RulerSetup s = MakeSetup(560);
    s.scrollBar = 15;  // ticks from 545 on lie over the scroll bar
    RulerDensity d;
    const RulerPicture p = LayoutHorizontalRuler(s, Axis(11, 0, 560), d);
    ASSERT_FALSE(d.subdivisions);
    EXPECT_TRUE(TicksTo(p, kG * 2 / 3).count(539));
    EXPECT_FALSE(TicksTo(p, kG * 2 / 3).count(550));
    EXPECT_TRUE(TicksTo(p, kG / 3).count(550));
    EXPECT_TRUE(TicksTo(p, 0).count(550));

    RulerSetup fine = MakeSetup(560);
    fine.scrollBar = 15;
    const RulerPicture q = LayoutHorizontalRuler(fine, Axis(200, 0, 560), d);
    ASSERT_TRUE(d.subdivisions);
    for (const RulerTick& t : q.ticks)
        if (t.to == kG * 3 / 4) {
            EXPECT_LT(t.pos, 545);
        }
}

TEST(RulerLayout, ZeroMovesWithTheOriginAndLabelsPastTheEndAreLeftOut)
{
    RulerSetup s = MakeSetup(200);
    RulerDensity d;
    const RulerPicture p = LayoutHorizontalRuler(s, Axis(20, 0, 200, 300), d);
    // World 300 is the zero: 60 px.
    bool zero = false;
    for (const RulerLabel& l : p.labels) {
        zero |= l.pos == 60 && l.text == L"0 ft";
        EXPECT_LE(l.pos + 3 + int(l.text.size()) * 5, 200) << l.pos;
    }
    EXPECT_TRUE(zero);
}

TEST(RulerLayout, FarOutZoomTakesALargerLabelStepAndScrollingKeepsOnlyTheDensity)
{
    RulerSetup s = MakeSetup(600);
    s.format = [](double v) { return std::to_wstring(int64_t(v)) + L"000"; };  // wide labels
    RulerDensity d;
    LayoutHorizontalRuler(s, Axis(0.5, 0, 600), d);
    EXPECT_EQ(d.step, 100);
    EXPECT_EQ(d.labelSpacing, 47);
    // Scrolling on to narrow labels: the step follows them.
    s.scrolling = true;
    s.format = nullptr;
    LayoutHorizontalRuler(s, Axis(0.5, 1000, 600), d);
    EXPECT_EQ(d.labelSpacing, 12);
    EXPECT_EQ(d.step, 50);

    // The density flags stay as the last full drawing left them.
    RulerSetup t = MakeSetup(600);
    RulerDensity e;
    LayoutHorizontalRuler(t, Axis(20, 0, 600), e);
    ASSERT_TRUE(e.units);
    ASSERT_TRUE(e.everyLabel);
    t.scrolling = true;
    t.xHeight = 10;  // would crowd the labels if measured again
    LayoutHorizontalRuler(t, Axis(20, 2000, 600), e);
    EXPECT_TRUE(e.everyLabel);
}

TEST(RulerLayout, VerticalRulerReadsTheHorizontalDensity)
{
    RulerSetup s = MakeSetup(400);
    RulerDensity d;
    LayoutHorizontalRuler(s, Axis(11, 0, 600), d);
    // y up: world top at the window's top edge.
    RulerAxis a;
    a.unitWorld = kLuPerUnit;
    a.low = -4000;
    a.high = 0;
    a.worldToDevice = [](int32_t w) { return int(std::lround(-w * 11 / kLuPerUnit)); };
    a.deviceToWorld = [](int y) { return int32_t(-y * kLuPerUnit / 11); };
    const RulerPicture p = LayoutVerticalRuler(s, a, d);
    EXPECT_TRUE(TicksTo(p, kG * 2 / 3).count(11 * 3));
    for (const RulerLabel& l : p.labels)
        EXPECT_GE(l.pos - int(l.text.size()) * 5 - 2, 0);
    EXPECT_FALSE(p.labels.empty());
}

TEST(RulerLayout, BrokenMappingsDrawNothing)
{
    RulerSetup s = MakeSetup(600);
    RulerDensity d;
    RulerAxis a = Axis(11, 0, 600);
    a.unitWorld = 0;
    EXPECT_TRUE(LayoutHorizontalRuler(s, a, d).ticks.empty());
    a.unitWorld = std::nan("");
    EXPECT_TRUE(LayoutHorizontalRuler(s, a, d).ticks.empty());
    a = Axis(11, 0, 600);
    a.worldToDevice = nullptr;
    EXPECT_TRUE(LayoutVerticalRuler(s, a, d).ticks.empty());
}

TEST(RulerLayout, FormPageSizes)
{
    struct Case {
        int paper, orientation;
        double formW, formH, shapes;
        double w, h;
    } cases[] = {
        {1, 1, 0, 0, 0, 8.5, 11},       // letter
        {5, 2, 0, 0, 0, 14, 8.5},       // legal landscape
        {17, 1, 0, 0, 0, 11, 17},       // tabloid
        {1, 1, 0, 0, 12, 8.5, 12.5},    // shapes 12 inches high grow the page
        {1, 1, 7, 9, 0, 7, 9},          // the form's own size
        {1, 1, 7, 0, 0, 8.5, 11},       // only one size set: the paper's
        {1, 2, 7, 9, 20, 11, 8.5},      // landscape: neither form size nor growth
    };
    for (const Case& c : cases) {
        const PageInches p = FormPageInches(c.paper, c.orientation, c.formW, c.formH, c.shapes);
        EXPECT_DOUBLE_EQ(p.width, c.w) << c.paper << "/" << c.orientation;
        EXPECT_DOUBLE_EQ(p.height, c.h) << c.paper << "/" << c.orientation;
    }
}

TEST(RulerLayout, EditorWindowsWithAndWithoutRulers)
{
    const EditorLayout on = PositionEditorWindows(800, 600, 15, 14, 18, true);
    EXPECT_EQ(on.edit.x, 19);
    EXPECT_EQ(on.edit.y, 19);
    EXPECT_EQ(on.edit.w, 800 - 14 - 18 - 2);
    EXPECT_EQ(on.edit.h, 600 - 15 - 18 - 2);
    EXPECT_EQ(on.hbar.y, 600 - 15 - 1);
    EXPECT_EQ(on.vbar.x, 800 - 14 - 1);
    // The bars meet the editing window's edges.
    EXPECT_EQ(on.hbar.x, on.edit.x);
    EXPECT_EQ(on.hbar.w, on.edit.w);
    EXPECT_EQ(on.vbar.y, on.edit.y);
    const EditorLayout off = PositionEditorWindows(800, 600, 15, 14, 18, false);
    EXPECT_EQ(off.edit.y, -3);
    EXPECT_EQ(off.edit.y + off.edit.h, off.hbar.y);
    EXPECT_EQ(off.grid.w, 798);
}

// 7-point ruler text: 9 pixels at 96 ppi make 15, raised to 18; 120 ppi rounds 11.67
// up to 12 (20); wide scroll bars win.
TEST(RulerLayout, RulerThicknessFromTheFontAndTheScrollBars)
{
    struct Case {
        int points, ppi, vbar, hbar, want;
    };
    for (const Case& c : {Case{7, 96, 15, 15, 18}, Case{7, 120, 15, 15, 20}, Case{7, 144, 15, 15, 23},
                          Case{7, 192, 15, 15, 31}, Case{7, 96, 22, 15, 22}, Case{7, 96, 15, 25, 25},
                          Case{0, 96, 0, 0, 18}})
        EXPECT_EQ(RulerThickness(c.points, c.ppi, c.vbar, c.hbar), c.want) << c.points << " pt at " << c.ppi;
}

} // namespace
