// Paths to regions and clipping to a path, checked on image pixels.
#include "platform/gdi/path_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Builds an ended path of one square from 10 to 60 and, when asked, a second figure from 20 to 40
// inside it. The outer square goes in through AddPolygon and the inner one through MoveTo, LineTo
// and CloseFigure, so the tests built on it cover both ways of recording.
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
    // (30, 30) lies inside the outer square alone when there is no hole, so it is in the region;
    // with the hole it lies inside two figures and the alternate fill drops it. (59, 59) and (60,
    // 60) pin the edge: right and bottom are outside, as in a polygon fill.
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
    // After the copy the clip is the area between the two squares, so one fill of the whole image
    // answers for it, the hole and the outside in the three probes.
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
    // These four points are left open. Nothing calls CloseFigure, yet the clip below treats them
    // as a square, since a figure is closed when its area is taken.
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
    // The triangle's slanting edge runs from (70, 70) to (90, 90), and points with x above y lie
    // on its inner side.
    EXPECT_EQ(dc.GetPixel(85, 75), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(5, 85), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(65, 30), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(75, 88), RGB(255, 255, 255));  // outside the triangle
    EXPECT_FALSE(dc.EndPath());
    ASSERT_TRUE(dc.BeginPath());
    EXPECT_TRUE(dc.AbortPath());
    EXPECT_EQ(dc.GetPath(), nullptr);
}

// Curves recorded into a path and filled or stroked give the picture the direct calls
// draw, under a y-up mapping too; arcs stay open, pies and chords close.
TEST(PathRecord, CurvesRecordAsTheyDraw)
{
    enum Kind { kEllipse, kRoundRect, kArc, kPie, kChord };
    auto draw = [](CDC& dc, Kind k) {
        switch (k) {
        // The boxes are symmetric about 50, so the y-up mapping, which turns y into 100 - y, puts
        // them on the same device rows.
        case kEllipse: return dc.Ellipse(10, 80, 90, 20);
        case kRoundRect: return dc.RoundRect(10, 80, 90, 20, 30, 20);
        // On the device the sweep runs counter-clockwise from the right-hand point (90, 50). With
        // y down, (50, 90) is the bottom and the arc covers three quarters; with y up it is the
        // top and the arc covers one quarter.
        case kArc: return dc.Arc(10, 90, 90, 10, 90, 50, 50, 90);
        case kPie: return dc.Pie(10, 90, 90, 10, 90, 50, 50, 90);
        case kChord: return dc.Chord(10, 90, 90, 10, 90, 50, 50, 90);
        }
        return false;
    };
    for (Kind k : {kEllipse, kRoundRect, kArc, kPie, kChord}) {
        for (bool yUp : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(k) << " y up " << yUp);
            CDC direct, recorded;
            for (CDC* dc : {&direct, &recorded}) {
                ASSERT_TRUE(dc->CreateImageDC(100, 100));
                if (yUp) {
                    // Logical y up from the bottom edge.
                    dc->SetMapMode(MM_ANISOTROPIC);
                    // Window 100 against viewport -100 turns the y axis, and the origin at 100
                    // moves it back into the image: logical y 20 lands on device row 80.
                    dc->SetWindowExt(100, 100);
                    dc->SetViewportExt(100, -100);
                    dc->SetViewportOrg(0, 100);
                }
                CPen pen(PS_SOLID, 3, RGB(255, 0, 0));
                CBrush brush(RGB(0, 0, 255));
                dc->SelectObject(&pen);
                dc->SelectObject(&brush);
                if (dc == &direct) {
                    ASSERT_TRUE(draw(*dc, k));
                } else {
                    ASSERT_TRUE(dc->BeginPath());
                    ASSERT_TRUE(draw(*dc, k));
                    ASSERT_TRUE(dc->EndPath());
                    EXPECT_EQ(dc->GetPath()->IsClosed(0), k != kArc);
                    // An arc drawn directly has no interior. StrokeAndFillPath would fill the open
                    // figure as though it were closed, so the arc is only stroked.
                    ASSERT_TRUE(k == kArc ? StrokePath(*dc) : StrokeAndFillPath(*dc));
                    EXPECT_EQ(dc->GetPath(), nullptr);  // used up
                }
            }
            // Painted pixels of one picture with no painted pixel of the other within one
            // pixel (strokes may sit half a pixel apart).
            auto ink = [](const CDC& dc, int x, int y) {
                // The bounds test comes first, so neighbours beyond the image edge count as
                // unpainted and GetPixel is never called for them.
                return x >= 0 && y >= 0 && x < 100 && y < 100 && dc.GetPixel(x, y) != RGB(255, 255, 255);
            };
            auto near = [&](const CDC& dc, int x, int y) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (ink(dc, x + dx, y + dy))
                            return true;
                return false;
            };
            int painted = 0, differ = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 100; ++x) {
                    painted += ink(direct, x, y);
                    // Counted both ways, so a pixel missing from the recorded picture and an extra
                    // one in it both show.
                    differ += (ink(direct, x, y) && !near(recorded, x, y)) ||
                              (ink(recorded, x, y) && !near(direct, x, y));
                }
            if (k != kArc) {
                EXPECT_EQ(recorded.GetPixel(50, 50), direct.GetPixel(50, 50));
            }
            // Keeps two empty pictures from passing as equal. The smallest picture is the quarter
            // arc: radius 40 gives a length of about 63 pixels, and a pen of width 3 makes that
            // about 188.
            EXPECT_GT(painted, 150);
            EXPECT_LE(differ, 8);  // a few corner pixels
        }
    }
}

TEST(PathRecord, FillPathUsesTheFillModeAndNeedsAnEndedPath)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(100, 100));
    CBrush brush(RGB(0, 0, 255));
    dc.SelectObject(&brush);
    EXPECT_FALSE(FillPath(dc));  // no path
    ASSERT_TRUE(dc.BeginPath());
    dc.Rectangle(10, 10, 90, 90);
    dc.Ellipse(30, 30, 70, 70);
    EXPECT_FALSE(FillPath(dc));  // still recording
    EXPECT_EQ(dc.GetPixel(20, 20), RGB(255, 255, 255));
    ASSERT_TRUE(dc.EndPath());
    ASSERT_TRUE(FillPath(dc));
    EXPECT_EQ(dc.GetPixel(20, 20), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(50, 50), RGB(255, 255, 255));  // alternate fill: the hole
    // An ellipse path clips what follows.
    ASSERT_TRUE(dc.BeginPath());
    dc.Ellipse(0, 0, 100, 100);
    ASSERT_TRUE(dc.EndPath());
    EXPECT_NE(dc.SelectClipPath(RGN_COPY), RGN_ERROR);
    dc.FillSolidRect(RECT{0, 0, 100, 100}, RGB(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(50, 50), RGB(0, 255, 0));
    // (2, 2) is about 68 pixels from the centre of a circle of radius 50, so it stays white.
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(255, 255, 255));
}

} // namespace
