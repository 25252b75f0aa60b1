// Page and row borders fitted to a height: rectangles take it, a line page border keeps
// its place, and a row border line runs down at its start.
#include <gtest/gtest.h>

#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "lines/ln_wrap.h"
#include "shapes/style.h"

namespace {

// Reads the rectangle of the figure inside the wrapper, since the fitted edges are checked to
// within half a line weight.
WorldRect FigureRect(const kCfWrap& s)
{
    WorldRect b;
    s.GetFigure()->GetBounds(b);
    return b;
}

// The shape flagged 0x2000 reaches far above and below the content, so the border would come out
// much taller if it were counted. The two borders spell their property in different case.
TEST(PageBorders, RectanglesSpanThePrintedShapesAndLinesKeepTheirPlace)
{
    kLayer layer(L"Form Lines");
    auto* content = new kCfWrap(WorldRect{100, -200, 900, -3000});
    auto* hidden = new kCfWrap(WorldRect{100, 5000, 900, -9000});
    hidden->Exec_FlagSet(1, 0x2000, true);
    auto* border = new kCfWrap(WorldRect{50, -1000, 950, -1500});
    border->SetProperty(21, L"PageBorder");
    auto* rule = new kLnWrap(new olLn(SPoint(60, -400), SPoint(940, -600)));
    rule->SetProperty(21, L"pageborder");
    for (kShape* s : std::initializer_list<kShape*>{content, hidden, border, rule})
        layer.AddShape(s, false);

    const WorldRect u = content->GetBounds();
    layer.FitPageBorders();
    // Each edge is expected half the line weight inside the content, so the stroke's outer side
    // meets the content's bounds.
    const int32_t half = int32_t(border->GetStyle().GetDrawnLineWeight() / 2);
    const WorldRect b = FigureRect(*border);
    EXPECT_EQ(b.top, u.top - half);
    EXPECT_EQ(b.bottom, u.bottom + half);
    EXPECT_EQ(b.left, 50);
    EXPECT_EQ(b.right, 950);
    EXPECT_EQ(rule->Outline.GetStartPoint(), SPoint(60, -400));
    EXPECT_EQ(rule->Outline.GetEndPoint(), SPoint(940, -600));
}

// Both ends take x 200 from the start point and y from the row's top and bottom; the slant and the
// old end x of 600 are dropped.
TEST(RowBorders, ALineRunsDownTheRowAtItsStart)
{
    kLnWrap slanted(new olLn(SPoint(200, -100), SPoint(600, -300)));
    slanted.SetVerticalSpan(WorldRect{0, -50, 1000, -900});
    EXPECT_EQ(slanted.Outline.GetStartPoint(), SPoint(200, -50));
    EXPECT_EQ(slanted.Outline.GetEndPoint(), SPoint(200, -900));
}

}  // namespace
