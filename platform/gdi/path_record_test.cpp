// Paths to regions and clipping to a path, checked on image pixels.
#include "platform/gdi/path_record.h"

#include <gtest/gtest.h>

namespace {

GdiPath Squares(bool withHole)
{
    GdiPath p;
    p.BeginPath();
    const POINT outer[] = {{10, 10}, {60, 10}, {60, 60}, {10, 60}};
    p.AddPolygon(outer, 4);
    if (withHole) {
        p.MoveTo(20, 20);
        p.LineTo(40, 20);
        p.LineTo(40, 40);
        p.LineTo(20, 40);
        p.CloseFigure();
    }
    p.EndPath();
    return p;
}

TEST(PathRecord, RegionTable)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(100, 100));
    struct Case {
        POINT probe;
        bool hole, inside;
    };
    const Case cases[] = {{{15, 15}, false, true}, {{30, 30}, false, true}, {{30, 30}, true, false},
                          {{59, 59}, true, true},   {{60, 60}, true, false}, {{5, 30}, true, false}};
    for (const Case& c : cases) {
        CRgn r;
        ASSERT_TRUE(PathToRegion(dc, Squares(c.hole), r));
        EXPECT_EQ(r.PtInRegion(c.probe.x, c.probe.y), c.inside) << c.probe.x << "," << c.probe.y << " hole " << c.hole;
    }
    CRgn r;
    ASSERT_TRUE(PathToRegion(dc, Squares(false), r));
    RECT box;
    r.GetRgnBox(&box);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, 60);
    EXPECT_EQ(box.bottom, 60);

    // Nothing is recorded outside BeginPath and EndPath; a line encloses nothing.
    GdiPath idle;
    idle.MoveTo(0, 0);
    idle.LineTo(10, 10);
    EXPECT_TRUE(idle.IsEmpty());
    GdiPath line;
    line.BeginPath();
    const POINT pts[] = {{0, 0}, {50, 50}};
    line.AddPolyline(pts, 2);
    line.EndPath();
    CRgn none;
    EXPECT_FALSE(PathToRegion(dc, line, none));
    EXPECT_EQ(SelectClipPath(dc, line, RGN_COPY), RGN_ERROR);
}

TEST(PathRecord, ClipToPathLimitsPainting)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(100, 100));
    const GdiPath p = Squares(true);
    EXPECT_NE(SelectClipPath(dc, p, RGN_COPY), RGN_ERROR);
    dc.FillSolidRect(RECT{0, 0, 100, 100}, RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(15, 15), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(30, 30), RGB(255, 255, 255));  // the hole
    EXPECT_EQ(dc.GetPixel(80, 80), RGB(255, 255, 255));
    dc.SelectClipRgn(nullptr);
    dc.FillSolidRect(RECT{0, 0, 100, 100}, RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(80, 80), RGB(0, 0, 255));
}

// Drawing calls inside a context's path bracket record instead of drawing; the path
// then clips what follows.
TEST(PathRecord, ContextBracketRecordsAndClips)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(100, 100));
    EXPECT_EQ(dc.SelectClipPath(RGN_COPY), RGN_ERROR);  // no path yet
    ASSERT_TRUE(dc.BeginPath());
    dc.MoveTo(10, 10);
    dc.LineTo(60, 10);
    dc.LineTo(60, 60);
    dc.LineTo(10, 60);
    const POINT tri[] = {{70, 70}, {90, 70}, {90, 90}};
    dc.Polygon(tri, 3);
    dc.Rectangle(0, 80, 10, 90);
    EXPECT_EQ(dc.GetPixel(30, 10), RGB(255, 255, 255));  // nothing drawn while recording
    EXPECT_EQ(dc.SelectClipPath(RGN_COPY), RGN_ERROR);    // still recording
    ASSERT_TRUE(dc.EndPath());
    ASSERT_NE(dc.GetPath(), nullptr);
    EXPECT_EQ(dc.GetPath()->Figures().size(), 3u);
    EXPECT_NE(dc.SelectClipPath(RGN_COPY), RGN_ERROR);
    EXPECT_EQ(dc.GetPath(), nullptr);  // used up
    dc.FillSolidRect(RECT{0, 0, 100, 100}, RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(30, 30), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(85, 75), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(5, 85), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(65, 30), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(75, 88), RGB(255, 255, 255));  // outside the triangle
    EXPECT_FALSE(dc.EndPath());
    ASSERT_TRUE(dc.BeginPath());
    EXPECT_TRUE(dc.AbortPath());
    EXPECT_EQ(dc.GetPath(), nullptr);
}

} // namespace
