/*
 * Draws into small image contexts and checks the pixels read back, along with mapping, text
 * measures, blits, regions and file output. Some tests compare with values worked out by hand.
 * Others produce the same scene by two routes, such as a fresh and a reused context or single and
 * batched calls, and count the pixels that differ. Those picture comparisons also require a
 * minimum of painted pixels, so two blank images cannot pass. The last two line tests switch the
 * global g_axisLinesAsBoxes and set it back through a destructor, so that later tests are not
 * affected.
 */
#include "platform/gdi/device_context.h"
#include "platform/gdi/feedback_overlay.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/path_record.h"
#include "platform/gdi/text_run.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0;
// RGB puts red in the low byte, so this is 0x0000FF. White and black read the same in either byte
// order, which makes red the colour that would show swapped channels.
constexpr COLORREF kRed = RGB(255, 0, 0);

// Gives each test a new 40 x 30 context. The tests count on its white image, black one-pixel pen
// and one logical unit per pixel.
struct ImageDC : ::testing::Test {
    CDC dc;
    // A fatal failure here keeps the test body from running on a context without an image.
    void SetUp() override { ASSERT_TRUE(dc.CreateImageDC(40, 30)); }
    // Reads the image itself, so x and y are device pixels whatever mapping or clip the test has
    // set on dc.
    COLORREF Px(int x, int y) { return dc.GetImage()->GetPixel(x, y); }
    // The bounds must match the size made in SetUp: a pixel outside the image reads as CLR_INVALID
    // and would be counted as not white.
    int CountNonWhite()
    {
        int n = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                n += Px(x, y) != kWhite;
        return n;
    }
};

// A negative height asks for that em size, a positive one for that cell height.
LOGFONTW Font(int height, const wchar_t* face = L"Arial")
{
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.SetFaceName(face);
    return lf;
}

} // namespace

TEST(GdiMapping, IsotropicShrinksTheLargerUnit)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(10, 10));
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(800, -600);
    // The scales asked for are 800 / 1000 across and 600 / 1000 down; the larger is cut to 0.6, so
    // the width becomes 600.
    EXPECT_EQ(dc.GetViewportExt(), (SIZE{600, -600}));
    // An axis already the smaller one keeps its extent; the sign is kept.
    dc.SetWindowExt(2000, 1000);
    // Across, 600 / 2000 = 0.3 is now the smaller scale, so the height is cut to 0.3 x 1000 = 300
    // and stays negative.
    EXPECT_EQ(dc.GetViewportExt(), (SIZE{600, -300}));
    // Anisotropic keeps what it is given.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportExt(800, -600);
    EXPECT_EQ(dc.GetViewportExt(), (SIZE{800, -600}));
    // Extents are fixed in MM_TEXT; zero extents are refused.
    dc.SetWindowExt(0, 5);
    // The refused call changes neither axis, although 5 would have been valid on its own.
    EXPECT_EQ(dc.GetWindowExt(), (SIZE{2000, 1000}));
    dc.SetMapMode(MM_TEXT);
    dc.SetWindowExt(7, 7);
    EXPECT_EQ(dc.GetWindowExt(), (SIZE{1, 1}));
}

TEST(GdiMapping, LPtoDPRoundsHalfUp)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(10, 10));
    dc.SetMapMode(MM_ANISOTROPIC);
    // Half a pixel per unit with y upward, so odd coordinates land exactly between two pixels and
    // show which way a half is rounded, on both signs.
    dc.SetWindowExt(2, 2);
    dc.SetViewportExt(1, -1);
    dc.SetViewportOrg(100, 100);
    struct Case { POINT lp; POINT dp; } cases[] = {
        {{1, 1}, {101, 100}},   // 0.5 -> 1, -0.5 -> 0
        {{-1, -1}, {100, 101}},
        {{3, 3}, {102, 99}},    // 1.5 -> 2, -1.5 -> -1
        {{0, 0}, {100, 100}},
    };
    for (const auto& c : cases) {
        POINT p = c.lp;
        dc.LPtoDP(&p);
        EXPECT_EQ(p, c.dp) << c.lp.x;
    }
    POINT d{103, 97};
    dc.DPtoLP(&d);
    // The way back: (103 - 100) x 2 = 6 and (97 - 100) x -2 = 6.
    EXPECT_EQ(d, (POINT{6, 6}));
    dc.SetMapMode(MM_HIMETRIC);  // 2540 units per inch at 96 dpi, y up
    POINT q{2540, 2540};
    // Sets the origin used above back to zero, so that q shows the bare scale: one inch is 96
    // pixels, and upward is negative.
    dc.SetViewportOrg(0, 0);
    dc.LPtoDP(&q);
    EXPECT_EQ(q, (POINT{96, -96}));
}

TEST_F(ImageDC, LineCoversItsPixelsAndLeavesOutTheEnd)
{
    dc.MoveTo(2, 5);
    dc.LineTo(12, 5);
    // Ten pixels, 2 to 11, are painted; the end point at 12 is left for a following line to start
    // on.
    for (int x = 2; x < 12; ++x)
        EXPECT_EQ(Px(x, 5), kBlack) << x;
    EXPECT_EQ(Px(12, 5), kWhite);
    EXPECT_EQ(Px(1, 5), kWhite);
    // The rows above and below stay fully white, so a thin line must fall on one pixel row without
    // soft edges.
    EXPECT_EQ(Px(6, 4), kWhite);
    EXPECT_EQ(Px(6, 6), kWhite);
    dc.MoveTo(20, 2);
    dc.LineTo(20, 10);
    EXPECT_EQ(Px(20, 2), kBlack);
    EXPECT_EQ(Px(20, 9), kBlack);
    EXPECT_EQ(Px(20, 10), kWhite);
    // The position moves to the end point even though that pixel was not painted.
    EXPECT_EQ(dc.GetCurrentPosition(), (POINT{20, 10}));
}

TEST_F(ImageDC, WidePenAndNullPen)
{
    CPen wide(PS_SOLID, 5, kRed);
    CPen* old = dc.SelectObject(&wide);
    // Selecting returns the object it replaces. Comparing addresses works because each stock pen
    // exists once.
    EXPECT_EQ(old, GetStockPen(BLACK_PEN));
    dc.MoveTo(5, 15);
    dc.LineTo(30, 15);
    // Five pixels centred on row 15 cover rows 13 to 17. The probes at 11 and 19 leave one row
    // between, so they do not depend on the exact edge.
    EXPECT_EQ(Px(15, 13), kRed);
    EXPECT_EQ(Px(15, 17), kRed);
    EXPECT_EQ(Px(15, 11), kWhite);
    EXPECT_EQ(Px(15, 19), kWhite);
    dc.SelectStockObject(NULL_PEN);
    dc.MoveTo(0, 25);
    dc.LineTo(39, 25);
    EXPECT_EQ(Px(10, 25), kWhite);
}

TEST_F(ImageDC, RectangleFillsInsideAndOutlinesTheEdge)
{
    CBrush red(kRed);
    dc.SelectObject(&red);
    dc.Rectangle(2, 2, 10, 8);
    EXPECT_EQ(Px(2, 2), kBlack);    // outline on the outermost pixels
    EXPECT_EQ(Px(9, 7), kBlack);
    EXPECT_EQ(Px(5, 5), kRed);
    EXPECT_EQ(Px(10, 5), kWhite);   // right and bottom edges excluded
    EXPECT_EQ(Px(5, 8), kWhite);
    // Without an outline the fill has to reach the outermost pixels itself, here columns 20 to 29
    // and rows 2 to 11.
    dc.SelectStockObject(NULL_PEN);
    dc.Rectangle(20, 2, 30, 12);
    EXPECT_EQ(Px(20, 2), kRed);
    EXPECT_EQ(Px(29, 11), kRed);
    EXPECT_EQ(Px(30, 11), kWhite);
    // FillRect on a y-up mapping fills the same device pixels as its corners.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportExt(1, -1);
    // Device y is 30 minus logical y, so logical 3 and 0 become the edges 27 and 30.
    dc.SetViewportOrg(0, 30);
    dc.FillSolidRect({0, 3, 4, 0}, kBlack);  // device rows 27..29
    EXPECT_EQ(Px(0, 29), kBlack);
    EXPECT_EQ(Px(3, 27), kBlack);
    EXPECT_EQ(Px(3, 26), kWhite);
    EXPECT_EQ(Px(4, 28), kWhite);
}

TEST_F(ImageDC, PolygonFillModes)
{
    // A pentagram: its middle is covered twice.
    const POINT star[] = {{20, 2}, {31, 28}, {5, 11}, {35, 11}, {9, 28}};
    // No outline, so that the probes see the fill alone.
    dc.SelectStockObject(NULL_PEN);
    dc.SelectStockObject(BLACK_BRUSH);
    dc.SetPolyFillMode(ALTERNATE);
    dc.Polygon(star, 5);
    // The outline winds twice around the middle: an even count leaves it open under ALTERNATE,
    // while WINDING fills any count other than zero.
    EXPECT_EQ(Px(20, 16), kWhite);
    EXPECT_EQ(Px(20, 6), kBlack);
    dc.SetPolyFillMode(WINDING);
    // Painted over the first star without clearing; the middle is what changes.
    dc.Polygon(star, 5);
    EXPECT_EQ(Px(20, 16), kBlack);
}

TEST_F(ImageDC, EllipsePieAndArc)
{
    dc.SelectStockObject(NULL_PEN);
    dc.SelectStockObject(BLACK_BRUSH);
    dc.Ellipse(0, 0, 20, 20);
    EXPECT_EQ(Px(10, 10), kBlack);
    // The corner pixel of the bounding box lies about 12 from the centre of a circle with radius
    // 10.
    EXPECT_EQ(Px(1, 1), kWhite);
    EXPECT_EQ(Px(10, 1), kBlack);
    // Pie counter-clockwise from the right (east) to the top (north): the upper right
    // quadrant only.
    CBrush red(kRed);
    dc.SelectObject(&red);
    // The last four numbers are two points that give directions from the centre (30, 10): the
    // first to the right, the second upward. The probes then look into three of the four
    // quadrants.
    dc.Pie(20, 0, 40, 20, 40, 10, 30, 0);
    EXPECT_EQ(Px(34, 6), kRed);
    EXPECT_EQ(Px(26, 6), kWhite);
    EXPECT_EQ(Px(34, 14), kWhite);
    dc.SelectStockObject(BLACK_PEN);
    dc.Arc(0, 20, 10, 30, 10, 25, 5, 20);  // quarter arc, upper right
    int dark = 0;
    for (int y = 20; y < 25; ++y)
        for (int x = 5; x < 10; ++x)
            dark += Px(x, y) == kBlack;
    // A lower bound, since the exact pixels of a curve depend on how it is rasterised.
    EXPECT_GT(dark, 2);
    EXPECT_EQ(Px(1, 28), kWhite);
}

TEST_F(ImageDC, HatchAndPatternBrushes)
{
    // Whole rows alternate between set and clear, so a probe's row alone decides its colour. Row 8
    // repeats row 0, which shows that the pattern starts again after eight.
    const uint8_t rows[8] = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
    CBrush pattern;
    ASSERT_TRUE(pattern.CreateMonoPatternBrush(rows, 106));
    dc.SetTextColor(kRed);   // clear bits
    dc.SetBkColor(kBlack);   // set bits
    dc.FillRect({0, 0, 16, 16}, &pattern);
    EXPECT_EQ(Px(3, 0), kBlack);
    EXPECT_EQ(Px(3, 1), kRed);
    EXPECT_EQ(Px(3, 8), kBlack);
    LOGBRUSH lb;
    ASSERT_TRUE(pattern.GetLogBrush(&lb));
    EXPECT_EQ(lb.lbStyle, BS_PATTERN);
    // The id has no effect on the drawing; it has to come back unchanged.
    EXPECT_EQ(lb.lbHatch, 106u);

    CBrush hatch;
    ASSERT_TRUE(hatch.CreateHatchBrush(HS_HORIZONTAL, kRed));
    dc.SetBkMode(TRANSPARENT);
    dc.FillRect({20, 0, 36, 16}, &hatch);
    // Pins the hatch line to the fifth row of its cell. The next row must show the background.
    EXPECT_EQ(Px(22, 4), kRed);
    EXPECT_EQ(Px(22, 5), kWhite);  // transparent background keeps what was there
}

TEST_F(ImageDC, ClippingAndSaveRestore)
{
    int saved = dc.SaveDC();
    // The return value is the depth of the saved states, 1 for the first.
    EXPECT_EQ(saved, 1);
    // Set while one unit is one pixel. The clip must stay at these device pixels when the mapping
    // changes below.
    dc.IntersectClipRect(5, 5, 10, 10);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportExt(2, 2);
    // At two pixels per unit this covers the whole 40 x 30 image, so the white around the square
    // comes from the clip alone.
    dc.FillSolidRect({0, 0, 20, 15}, kBlack);
    EXPECT_EQ(Px(5, 5), kBlack);
    EXPECT_EQ(Px(9, 9), kBlack);
    EXPECT_EQ(Px(10, 9), kWhite);
    EXPECT_EQ(Px(4, 5), kWhite);
    RECT box;
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{3, 3, 5, 5}));  // logical units of the 2x mapping (5/2 -> 3)
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    // Proves that both clip and mapping came back: the place lies outside the old clip and is
    // given in unscaled units.
    dc.FillSolidRect({30, 20, 32, 22}, kBlack);
    EXPECT_EQ(Px(31, 21), kBlack);
    EXPECT_FALSE(dc.RestoreDC(-1));  // nothing left to restore
}

TEST(GdiWindowDC, ClipBoxIsWhatThePaintContextLetsThrough)
{
    // A window's context is attached to a one-pixel scratch and retargeted to each paint
    // context; its clip box is the painted area, in logical units of its mapping.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    cairo_t* cr = cairo_create(s);
    // The clip covers device columns 40 to 100 and rows 20 to 50. Times ten, with y negated, that
    // is the box expected while painting.
    cairo_rectangle(cr, 40, 20, 60, 30);
    cairo_clip(cr);
    gdi::WindowDC dc(96);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(10, 10);
    dc.SetViewportExt(1, -1);  // ten logical units a pixel, y up
    // Before, during and after one paint. The first and last rows expect the single scratch pixel,
    // so EndPaint has to drop the paint context's area.
    const struct {
        bool painting;
        RECT box;
    } rows[] = {{false, {0, 0, 10, -10}}, {true, {400, -200, 1000, -500}}, {false, {0, 0, 10, -10}}};
    for (const auto& r : rows) {
        if (r.painting)
            dc.BeginPaint(cr);
        RECT box{};
        EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
        EXPECT_EQ(box, r.box) << r.painting;
        // A clip of its own still answers for itself.
        if (r.painting) {
            // In device pixels columns 50 to 60 and rows 30 to 40, well inside the painted area,
            // so the answer is this clip unchanged.
            dc.IntersectClipRect(500, -300, 600, -400);
            EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
            EXPECT_EQ(box, (RECT{500, -300, 600, -400}));
            // Removes the clip made here, so the last row is asked without one.
            dc.SelectClipRgn(nullptr);
            dc.EndPaint();
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

TEST_F(ImageDC, InvertingDrawingTwiceLeavesNoTrace)
{
    dc.FillSolidRect({0, 0, 40, 30}, RGB(10, 200, 30));
    // Inverting the destination undoes itself when the same pixels are hit with full strength
    // twice; a softened edge pixel would leave a trace.
    dc.SetROP2(R2_NOT);
    dc.MoveTo(3, 3);
    dc.LineTo(30, 20);
    EXPECT_GT(CountNonWhite(), 0);
    dc.MoveTo(3, 3);
    dc.LineTo(30, 20);
    // Checks the whole image, and stops at the first wrong pixel instead of reporting up to 1200
    // of them.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(Px(x, y), RGB(10, 200, 30)) << x << "," << y;
}

TEST_F(ImageDC, FeedbackOverlayTakesInvertingDrawing)
{
    FeedbackOverlay overlay;
    dc.SetFeedbackOverlay(&overlay);
    dc.SetROP2(R2_NOT);
    // Leaves the outline as the single thing drawn, so the overlay is expected to hold one item.
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(2, 2, 20, 12);
    EXPECT_EQ(CountNonWhite(), 0);  // nothing on the picture itself
    ASSERT_EQ(overlay.Items().size(), 1u);
    // Kept in order to see that erasing counts as a change too, although the overlay ends up
    // empty.
    const uint64_t g = overlay.Generation();
    dc.Rectangle(2, 2, 20, 12);     // second drawing erases
    EXPECT_TRUE(overlay.Empty());
    EXPECT_GT(overlay.Generation(), g);
    dc.MoveTo(0, 0);
    dc.LineTo(10, 0);
    RECT b = overlay.Bounds();
    // The bounds must cover the line but may be wider, so a margin for the pen does not fail the
    // test.
    EXPECT_LE(b.left, 0);
    EXPECT_GE(b.right, 10);
    // Copy drawing still goes to the picture.
    dc.SetROP2(R2_COPYPEN);
    // The overlay is still attached, so the raster operation alone decides where a line goes.
    dc.MoveTo(0, 20);
    dc.LineTo(10, 20);
    EXPECT_EQ(Px(5, 20), kBlack);
    // The window paints the overlay over its picture.
    overlay.Paint(dc);
    EXPECT_EQ(Px(5, 0), kBlack);  // white inverted
}

TEST(GdiBlit, CopyAndXorBetweenContexts)
{
    CDC screen;
    ASSERT_TRUE(screen.CreateImageDC(20, 20));
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateImage(10, 10, RGB(0, 0, 255)));
    // A memory context has no bitmap of its own at first, so there is none to return.
    EXPECT_EQ(mem.SelectObject(&bmp), nullptr);
    // Makes the left half red and leaves the right half blue, so a shifted or mirrored copy would
    // show.
    mem.FillSolidRect({0, 0, 5, 10}, kRed);
    ASSERT_TRUE(screen.BitBlt(5, 5, 10, 10, &mem, 0, 0, SRCCOPY));
    EXPECT_EQ(screen.GetPixel(5, 5), kRed);
    // Comes from source pixel (9, 9), the last one of the blue half; the next pixel down and right
    // lies outside the copy.
    EXPECT_EQ(screen.GetPixel(14, 14), RGB(0, 0, 255));
    EXPECT_EQ(screen.GetPixel(15, 15), kWhite);
    // XOR twice restores the pixels exactly.
    ASSERT_TRUE(screen.BitBlt(0, 0, 10, 10, &mem, 0, 0, SRCINVERT));
    // White combined with red by XOR turns off the red channel and leaves green and blue.
    EXPECT_EQ(screen.GetPixel(1, 1), RGB(0, 255, 255));
    ASSERT_TRUE(screen.BitBlt(0, 0, 10, 10, &mem, 0, 0, SRCINVERT));
    EXPECT_EQ(screen.GetPixel(1, 1), kWhite);
    // This pixel was red from the first copy, so the double XOR is also checked on a background
    // that is not white.
    EXPECT_EQ(screen.GetPixel(7, 7), kRed);
}

// A run-length encoded picture of a few bytes cannot claim a huge size; a small one
// whose data ends early is made, the rest at index 0.
TEST(GdiBlit, RunLengthDibSizeIsBoundedByItsBytes)
{
    // 32767 x 32767 is over a thousand million pixels, past both 16 M and the 4 x 256 that four
    // data bytes allow, so it is refused. 64 x 64 is below the 16 M floor and is made.
    for (const int side : {32767, 64}) {
        SCOPED_TRACE(side);
        // Header, two colour entries of 4 bytes and four bytes of encoded data.
        std::vector<uint8_t> dib(40 + 8 + 4, 0);
        BITMAPINFOHEADER h;
        h.biWidth = side;
        h.biHeight = side;
        h.biBitCount = 8;
        h.biCompression = 1;
        h.biClrUsed = 2;
        std::memcpy(dib.data(), &h, 40);
        // The table starts at 40, so entry 1 is at 44; bytes run blue, green, red, hence the
        // offset 2.
        dib[44 + 2] = 255;  // entry 1 red
        const uint8_t data[4] = {3, 1, 0, 1};  // three red pixels, end of picture
        std::memcpy(dib.data() + 48, data, 4);
        CBitmap bmp;
        const bool made = bmp.CreateFromDib(dib.data(), dib.size());
        EXPECT_EQ(made, side == 64);
        if (made) {
            // The first encoded row is the bottom one. The run covers x = 0 to 2, and the pixel
            // after it shows entry 0, which is black.
            EXPECT_EQ(bmp.GetPixel(2, side - 1), kRed);
            EXPECT_EQ(bmp.GetPixel(3, side - 1), RGB(0, 0, 0));
        }
    }
}

TEST(GdiBlit, DibAndGradient)
{
    // 2 x 2, 24 bits, bottom-up: bottom row red, blue; top row green, white.
    std::vector<uint8_t> dib(40 + 16);
    BITMAPINFOHEADER h;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biBitCount = 24;
    std::memcpy(dib.data(), &h, 40);
    // Each row has 6 bytes of colour and 2 of padding, and each pixel is stored as blue, green,
    // red.
    const uint8_t bits[16] = {0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0};
    std::memcpy(dib.data() + 40, bits, 16);
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateFromDib(dib.data(), dib.size()));
    EXPECT_EQ(bmp.GetPixel(0, 1), kRed);
    EXPECT_EQ(bmp.GetPixel(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(bmp.GetPixel(0, 0), RGB(0, 255, 0));
    // After the header 10 bytes remain where 16 are needed.
    EXPECT_FALSE(bmp.CreateFromDib(dib.data(), 50));  // bits cut short

    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(30, 30));
    TRIVERTEX v[3];
    // Vertex colours have 16 bits per channel, so 0xFF00 is full red. Equal corners make the
    // inside one exact colour.
    v[0] = {0, 0, 0xFF00, 0, 0, 0};
    v[1] = {30, 0, 0xFF00, 0, 0, 0};
    v[2] = {0, 30, 0xFF00, 0, 0, 0};
    GRADIENT_TRIANGLE t{0, 1, 2};
    ASSERT_TRUE(dc.GradientFill(v, 3, &t, 1, GRADIENT_FILL_TRIANGLE));
    EXPECT_EQ(dc.GetPixel(5, 5), kRed);
    // Lies beyond the slanted side, which runs along x + y = 30.
    EXPECT_EQ(dc.GetPixel(28, 28), kWhite);
    // Vertex 7 does not exist among the three, so the call has to refuse it instead of reading
    // past the array.
    GRADIENT_TRIANGLE bad{0, 1, 7};
    EXPECT_FALSE(dc.GradientFill(v, 3, &bad, 1, GRADIENT_FILL_TRIANGLE));
}

TEST(GdiText, MetricsFollowTheHeightSign)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(200, 60));
    CFont em;
    LOGFONTW lf = Font(-20);
    ASSERT_TRUE(em.CreateFontIndirectW(&lf));
    dc.SelectObject(&em);
    TEXTMETRICW tm;
    ASSERT_TRUE(dc.GetTextMetricsW(&tm));
    // Liberation Sans (Arial metrics): ascent 0.905 em, descent 0.212 em.
    EXPECT_EQ(tm.tmAscent, 18);
    EXPECT_EQ(tm.tmDescent, 4);
    EXPECT_EQ(tm.tmHeight, 22);
    EXPECT_EQ(tm.tmInternalLeading, 2);
    // A positive height is the cell height.
    CFont cell;
    lf = Font(22);
    ASSERT_TRUE(cell.CreateFontIndirectW(&lf));
    dc.SelectObject(&cell);
    ASSERT_TRUE(dc.GetTextMetricsW(&tm));
    EXPECT_EQ(tm.tmHeight, 22);
    // Logical units follow the mapping: twice as many units per pixel.
    dc.SelectObject(&em);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(2, 2);
    dc.SetViewportExt(1, 1);
    LOGFONTW lf40 = Font(-40);
    CFont f40;
    f40.CreateFontIndirectW(&lf40);
    dc.SelectObject(&f40);
    TEXTMETRICW tm2;
    ASSERT_TRUE(dc.GetTextMetricsW(&tm2));
    // 40 units are 20 pixels here, so the cell of 22 pixels measures 44 units. The tolerance
    // leaves room for rounding.
    EXPECT_NEAR(tm2.tmHeight, 44, 1);
}

TEST(GdiText, ExtentsAndFit)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(200, 60));
    CFont mono;
    LOGFONTW lf = Font(-20, L"Courier New");
    ASSERT_TRUE(mono.CreateFontIndirectW(&lf));
    dc.SelectObject(&mono);
    // Liberation Mono advances 0.6 em.
    SIZE s = dc.GetTextExtent(L"abcde");
    // At 20 pixels per em each character advances 12, so five take 60.
    EXPECT_EQ(s.cx, 60);
    EXPECT_EQ(dc.GetTextExtent(L"").cx, 0);
    int fit = -1;
    std::vector<int> dx;
    ASSERT_TRUE(dc.GetTextExtentExPointW(L"abcde", 37, &fit, &dx, &s));
    // Three characters take 36 of the 37 units; a fourth would need 48.
    EXPECT_EQ(fit, 3);
    // Positions are given for the whole text, not just for the part that fits, and each is the
    // running total up to that character's end.
    ASSERT_EQ(dx.size(), 5u);
    EXPECT_EQ(dx[0], 12);
    EXPECT_EQ(dx[4], 60);
    // A width too small for one character is still a success with a fit of 0, and results not
    // wanted may be null.
    ASSERT_TRUE(dc.GetTextExtentExPointW(L"abc", 5, &fit, nullptr, nullptr));
    EXPECT_EQ(fit, 0);
}

// Sizes from damaged files: a long line at a font of a million pixels still measures
// in proportion, and a tab is not expanded (it takes a space's room).
TEST(GdiText, HugeFontsMeasureLongLinesAndTabs)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(40, 30));
    CFont mono;
    // An em of 1048576 pixels. At this size small rounding errors in a line would add up to
    // visible ones.
    LOGFONTW lf = Font(-(1 << 20), L"Courier New");
    ASSERT_TRUE(mono.CreateFontIndirectW(&lf));
    dc.SelectObject(&mono);
    const std::wstring line = std::wstring(30, L'a') + L'\t' + std::wstring(29, L'b');
    // 1229 / 2048 of 1048576 is 1229 x 512 = 629248. Sixty of them are 37754880, which still fits
    // an int.
    const int advance = 1229 * 512;  // Liberation Mono: 1229 of 2048 units per em
    EXPECT_EQ(dc.GetTextExtent(line).cx, 60 * advance);
    EXPECT_EQ(dc.GetTextExtent(line).cx, dc.GetTextExtent(std::wstring(30, L'a') + L' ' + std::wstring(29, L'b')).cx);
    int fit = -1;
    std::vector<int> dx;
    // The limit is exactly the end of the tab, the 31st character, so a character that ends on the
    // limit must count as fitting.
    ASSERT_TRUE(dc.GetTextExtentExPointW(line, 31 * advance, &fit, &dx, nullptr));
    EXPECT_EQ(fit, 31);
    EXPECT_EQ(dx[30], 31 * advance);
}

TEST(GdiText, TextLandsWhereAligned)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(200, 60));
    CFont f;
    LOGFONTW lf = Font(-30);
    f.CreateFontIndirectW(&lf);
    dc.SelectObject(&f);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_BASELINE | TA_RIGHT);
    ASSERT_TRUE(dc.TextOut(100, 40, L"HHH"));
    const CBitmap* img = dc.GetImage();
    // Starts as an empty box turned inside out. If nothing were drawn, right and bottom would stay
    // at -1 and the checks would fail.
    int left = 200, right = -1, top = 60, bottom = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (GetRValue(img->GetPixel(x, y)) < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_LE(right, 100);
    EXPECT_GE(right, 95);
    // The baseline is the line between rows 39 and 40, so the last inked row is 39.
    EXPECT_EQ(bottom, 39);             // capitals sit on the baseline
    // 0.716 x 30 is 21.5 pixels.
    EXPECT_NEAR(40 - top, 21, 2);      // cap height 0.716 em
    // Three letters of 0.722 x 30 make 65 pixels, and the first stem begins about 2 further in.
    EXPECT_NEAR(left, 100 - 65 + 2, 2);  // 3 x 0.722 em wide, side bearing
}

// One context measuring and drawing texts in turn in several fonts, sizes and scales
// gives at every step what a fresh context gives: nothing measured or laid out for
// one font, size or text is used for another, also when a font is made again.
TEST(GdiText, ReusedContextMatchesAFreshOneAtEveryStep)
{
    // The underlined font differs from the plain one in that single flag, so anything kept under
    // face and size alone would be mixed up between them.
    LOGFONTW plain = Font(-20), under = Font(-20), serif = Font(-20, L"Times New Roman"), big = Font(-40);
    under.lfUnderline = 1;
    std::vector<LOGFONTW> kinds = {plain, under, serif, big};
    std::vector<std::unique_ptr<CFont>> fonts;
    for (const LOGFONTW& lf : kinds) {
        fonts.push_back(std::make_unique<CFont>());
        ASSERT_TRUE(fonts.back()->CreateFontIndirectW(&lf));
    }
    // remake: the slot's font is replaced by a new one of the given kind first.
    const struct {
        // The table revisits a font after others, changes scale and text in between, and sets a
        // tab against a space. A remake of -1 keeps the slot's font.
        int slot, scale;
        const wchar_t* text;
        int remake;
    } steps[] = {{0, 1, L"Ab", -1},        {1, 1, L"Ab", -1},       {0, 1, L"Ab", -1},      {2, 1, L"Ab", -1},
                 {3, 1, L"Ab", -1},        {0, 2, L"Ab", -1},       {0, 1, L"Ab", -1},      {0, 1, L"Ab\tcd", -1},
                 {0, 1, L"Ab cd", -1},     {1, 1, L"Wide text", -1}, {0, 1, L"Wide text", -1}, {0, 1, L"Ab", 1},
                 {0, 1, L"Ab", 0},         {3, 1, L"Ab", 2},        {3, 1, L"Ab", -1}};
    // Sets everything that affects the picture and then clears it. At scale 2 the cleared area is
    // larger than the image, which does no harm.
    auto prepare = [](CDC& dc, CFont& font, int scale) {
        dc.SelectObject(&font);
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(1, 1);
        dc.SetViewportExt(scale, scale);
        dc.SetBkMode(TRANSPARENT);
        dc.PatBlt(0, 0, 300, 100, WHITENESS);
    };
    CDC reused;
    ASSERT_TRUE(reused.CreateImageDC(300, 100));
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        const int slot = steps[i].slot;
        if (steps[i].remake >= 0) {
            // The kind is replaced as well, so it lasts. Slot 0 becomes underlined in the step
            // with remake 1, and the following step, with remake 0, makes the underlined kind once
            // more.
            kinds[slot] = kinds[steps[i].remake];
            fonts[slot] = std::make_unique<CFont>();
            ASSERT_TRUE(fonts[slot]->CreateFontIndirectW(&kinds[slot]));
        }
        // The fresh context gets its own font object of the same kind, so it shares neither
        // context nor font with the reused one.
        CFont own;
        ASSERT_TRUE(own.CreateFontIndirectW(&kinds[slot]));
        CDC fresh;
        ASSERT_TRUE(fresh.CreateImageDC(300, 100));
        prepare(reused, *fonts[slot], steps[i].scale);
        prepare(fresh, own, steps[i].scale);
        const SIZE r = reused.GetTextExtent(steps[i].text), f = fresh.GetTextExtent(steps[i].text);
        EXPECT_EQ(r.cx, f.cx);
        EXPECT_EQ(r.cy, f.cy);
        ASSERT_TRUE(reused.TextOut(5, 5, steps[i].text));
        ASSERT_TRUE(fresh.TextOut(5, 5, steps[i].text));
        int inked = 0, differ = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 300; ++x) {
                const COLORREF p = reused.GetImage()->GetPixel(x, y);
                inked += p != kWhite;
                differ += p != fresh.GetImage()->GetPixel(x, y);
            }
        EXPECT_GT(inked, 20);
        EXPECT_EQ(differ, 0);
        // Takes the slot's font out of the context before a later step may destroy it by replacing
        // the slot.
        reused.SelectObject(GetStockFont(SYSTEM_FONT));
    }
}

// One run kept across fonts, sizes, texts, alignments, backgrounds, escapements and
// mappings draws and measures what the context's own text output does at each step.
TEST(GdiText, RunMatchesTheContextsOwnTextAtEveryStep)
{
    LOGFONTW plain = Font(-20), under = Font(-20), turned = Font(-20), serif = Font(-24, L"Times New Roman");
    under.lfUnderline = 1;
    // In tenths of a degree, so the text is turned by 30 degrees.
    turned.lfEscapement = turned.lfOrientation = 300;
    // The second step repeats the first, so the run can draw from what it kept; the following ones
    // change something each time and must not get old results.
    const struct {
        const LOGFONTW* font;
        int scale;  // negative: y up
        const wchar_t* text;
        UINT align;
        bool opaque;
    } steps[] = {{&plain, 1, L"Room 12", TA_BASELINE | TA_CENTER, false},
                 {&plain, 1, L"Room 12", TA_BASELINE | TA_CENTER, false},
                 {&plain, 1, L"Room 13", TA_LEFT, true},
                 {&under, 1, L"Room 13", TA_RIGHT | TA_BOTTOM, false},
                 {&serif, 2, L"Wide\ttext", TA_BASELINE | TA_LEFT, false},
                 {&turned, 1, L"Turned", TA_BASELINE | TA_CENTER, true},
                 {&plain, -1, L"Room 13", TA_BASELINE | TA_CENTER, false},
                 {&plain, 1, L"Room 13", TA_UPDATECP, false}};
    // The contexts and fonts last across the steps, so the run is also drawn again unshaped.
    std::vector<std::unique_ptr<CFont>> fonts;
    // This order is the one fontOf uses for its indices; change both together.
    for (const LOGFONTW* lf : {&plain, &under, &turned, &serif}) {
        fonts.push_back(std::make_unique<CFont>());
        ASSERT_TRUE(fonts.back()->CreateFontIndirectW(lf));
    }
    auto fontOf = [&](const LOGFONTW* lf) {
        return fonts[lf == &plain ? 0 : lf == &under ? 1 : lf == &turned ? 2 : 3].get();
    };
    gdi::TextRun run;
    CDC dc[2];
    for (CDC& d : dc)
        ASSERT_TRUE(d.CreateImageDC(300, 200));
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        for (CDC& d : dc) {
            // Origin and mapping go back to plain pixels before clearing, or the scale and origin
            // of the step before would decide which part is cleared.
            d.SetViewportOrg(0, 0);
            d.SetMapMode(MM_TEXT);
            d.PatBlt(0, 0, 300, 200, WHITENESS);
            d.SelectObject(fontOf(steps[i].font));
            d.SetBkMode(steps[i].opaque ? OPAQUE : TRANSPARENT);
            d.SetBkColor(RGB(200, 220, 0));
            d.SetTextColor(RGB(0, 0, 160));
            d.SetTextAlign(steps[i].align);
            d.SetMapMode(MM_ANISOTROPIC);
            d.SetWindowExt(1, 1);
            d.SetViewportExt(std::abs(steps[i].scale), steps[i].scale);
            // With y upward and the origin at row 150, the text at logical 60 lands on row 90,
            // inside the image.
            d.SetViewportOrg(0, steps[i].scale < 0 ? 150 : 0);
            // TA_UPDATECP takes its start from this position instead of the coordinates passed to
            // TextOut.
            d.MoveTo(20, 40);
        }
        SIZE own{}, shaped{};
        ASSERT_TRUE(dc[0].GetTextExtentPoint32W(steps[i].text, &own));
        // dc[0] is the reference and gets the context's own calls; dc[1] is measured and drawn
        // through the run. Measuring first lets the run reuse its layout for drawing.
        ASSERT_TRUE(run.GetTextExtentPoint32W(dc[1], steps[i].text, &shaped));
        EXPECT_EQ(own.cx, shaped.cx);
        EXPECT_EQ(own.cy, shaped.cy);
        ASSERT_TRUE(dc[0].TextOut(100, 60, steps[i].text));
        ASSERT_TRUE(run.TextOut(dc[1], 100, 60, steps[i].text));
        // Shows whether the run moves the position as the context does, which matters for the
        // TA_UPDATECP step.
        EXPECT_EQ(dc[0].GetCurrentPosition().x, dc[1].GetCurrentPosition().x);
        int inked = 0, differ = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                const COLORREF p = dc[0].GetImage()->GetPixel(x, y);
                inked += p != kWhite;
                differ += p != dc[1].GetImage()->GetPixel(x, y);
            }
        EXPECT_GT(inked, 20);
        EXPECT_EQ(differ, 0);
        for (CDC& d : dc)
            d.SelectObject(GetStockFont(SYSTEM_FONT));
    }
}

TEST(GdiFiles, PdfAndSvgNeedNoDisplay)
{
    TempDir dir("gdi_test");
    for (bool pdf : {true, false}) {
        const auto path = (dir / (pdf ? "a.pdf" : "a.svg")).string();
        {
            // Lives in an inner block because the file has to be finished, by the context going
            // away, before it is read below.
            CDC dc;
            ASSERT_TRUE(pdf ? dc.CreatePdfDC(path, 8.5, 11) : dc.CreateSvgDC(path, 4, 3));
            EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), pdf ? 300 : 96);
            EXPECT_EQ(dc.IsPrinting(), pdf);
            dc.MoveTo(10, 10);
            dc.LineTo(200, 200);
            CFont f;
            LOGFONTW lf = Font(-40);
            f.CreateFontIndirectW(&lf);
            dc.SelectObject(&f);
            dc.TextOut(50, 100, L"Scene");
            if (pdf) {
                // Pages are tried for the PDF alone.
                EXPECT_TRUE(dc.NewPage());
            }
        }
        std::ifstream in(path, std::ios::binary);
        // Both signatures are five characters long. With a missing or empty file the string keeps
        // its zero bytes and the comparison fails.
        std::string head(5, '\0');
        in.read(head.data(), 5);
        EXPECT_EQ(head, pdf ? "%PDF-" : "<?xml");
    }
}

TEST(GdiObjects, RegionsAndStockObjects)
{
    CRgn a, b, c;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateRectRgn(5, 5, 15, 15);
    c.CreateRectRgn(0, 0, 1, 1);
    // The squares share the part from 5 to 10 on both axes, a single rectangle, whereas their
    // union needs several.
    EXPECT_EQ(c.CombineRgn(&a, &b, RGN_AND), SIMPLEREGION);
    RECT box;
    c.GetRgnBox(&box);
    EXPECT_EQ(box, (RECT{5, 5, 10, 10}));
    EXPECT_EQ(c.CombineRgn(&a, &b, RGN_OR), COMPLEXREGION);
    EXPECT_TRUE(c.PtInRegion(12, 12));
    // Lies inside the bounding box of the union but in neither square, so a test against the box
    // alone would fail here.
    EXPECT_FALSE(c.PtInRegion(12, 2));
    // Taking a region from itself leaves a region with no rectangles, which is a valid result and
    // not an error.
    EXPECT_EQ(c.CombineRgn(&a, &a, RGN_DIFF), NULLREGION);
    LOGPEN lp;
    ASSERT_TRUE(GetStockPen(NULL_PEN)->GetLogPen(&lp));
    EXPECT_EQ(lp.lopnStyle, PS_NULL);
    EXPECT_EQ(GdiMapFaceName(L"Times New Roman"), "Liberation Serif");
    EXPECT_EQ(GdiMapFaceName(L"ARIAL"), "Liberation Sans");
    EXPECT_EQ(GdiMapFaceName(L"DejaVu Sans"), "DejaVu Sans");
}

// Segments stroked at once give the picture of the single LineTo calls, for thin, wide,
// dotted and inverting pens, and leave the current position at the last point.
TEST(GdiLines, LineToEachDrawsAsTheSingleCalls)
{
    // The first point comes twice, which gives a segment of no length between two real ones.
    const POINT pts[] = {{10, 10}, {10, 10}, {80, 15}, {40, 70}, {90, 90}, {12, 88}};
    const struct {
        int style, width, rop;
    } pens[] = {{PS_SOLID, 1, R2_COPYPEN}, {PS_SOLID, 6, R2_COPYPEN}, {PS_DOT, 1, R2_COPYPEN},
                {PS_SOLID, 3, R2_NOT}};
    for (const auto& p : pens) {
        SCOPED_TRACE(testing::Message() << "style " << p.style << " width " << p.width << " rop " << p.rop);
        CDC single, batched;
        for (CDC* dc : {&single, &batched}) {
            ASSERT_TRUE(dc->CreateImageDC(100, 100));
            CPen pen(p.style, p.width, RGB(200, 0, 0));
            dc->SelectObject(&pen);
            dc->SetROP2(p.rop);
            // The start of the first segment, so six points make six segments; the batched call
            // begins at the same position.
            dc->MoveTo(5, 50);
            if (dc == &single) {
                for (const POINT& q : pts)
                    dc->LineTo(q.x, q.y);
            } else {
                // The count must match the number of entries in pts.
                ASSERT_TRUE(LineToEach(*dc, pts, 6));
            }
            EXPECT_EQ(dc->GetCurrentPosition().x, 12);
            EXPECT_EQ(dc->GetCurrentPosition().y, 88);
        }
        int painted = 0, differ = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const COLORREF a = single.GetPixel(x, y), b = batched.GetPixel(x, y);
                painted += a != RGB(255, 255, 255);
                differ += a != b;
            }
        EXPECT_GT(painted, 100);
        // Only where segments overlap may edge shading be laid once instead of twice;
        // inverting pens take the single calls.
        const int limit = p.rop != R2_COPYPEN ? 0 : p.width > 1 ? 40 : 2;
        // The limits come out as 2 for the thin solid and dotted pens, 40 for the width of 6, and
        // 0 for the inverting pen, where a pixel inverted once instead of twice would be plainly
        // wrong.
        EXPECT_LE(differ, limit) << differ << " of " << painted;
    }
}

// Pairs drawn at once give the picture of the MoveTo and LineTo calls one pair at a
// time: parallel, touching, crossing, slanted, repeated and single-pixel pairs.
TEST(GdiLines, LineToEachPairDrawsAsTheSingleCalls)
{
    // The slanted pair from (5, 5) to (95, 60) is listed twice and one pair starts and ends at
    // (40, 20), so repeats and lines without length are covered.
    std::vector<POINT> ends = {{10, 10}, {10, 40}, {11, 10}, {11, 30}, {12, 40}, {12, 10}, {5, 5},   {95, 60},
                               {90, 5},  {8, 70},  {40, 20}, {40, 20}, {60, 80}, {61, 81}, {5, 5},   {95, 60},
                               {30, 90}, {70, 90}, {70, 92}, {30, 92}, {20, 50}, {80, 53}, {20, 51}, {80, 51}};
    // Adds two pairs for each x. Every fifth tick is 12 long and the others 6, as on a ruler, so
    // neighbours touch along most of their length.
    for (int x = 0; x < 20; ++x) {  // ticks a pixel apart, long and short, upright and slanted
        ends.push_back(POINT{50 + x, 60});
        ends.push_back(POINT{50 + x, 60 + (x % 5 == 0 ? 12 : 6)});
        ends.push_back(POINT{50 + x, 20 + x / 3});
        ends.push_back(POINT{50 + x + x / 4, 20 + x / 3 + (x % 5 == 0 ? 12 : 6)});
    }
    // Points are read two at a time, so their number must stay even: 24 listed and 80 added make
    // 52 pairs.
    const int pairs = int(ends.size() / 2);
    const struct {
        int style, width, rop;
    } pens[] = {{PS_SOLID, 1, R2_COPYPEN}, {PS_SOLID, 0, R2_COPYPEN}, {PS_SOLID, 4, R2_COPYPEN},
                {PS_DOT, 1, R2_COPYPEN},   {PS_SOLID, 3, R2_NOT}};
    for (const auto& p : pens) {
        SCOPED_TRACE(testing::Message() << "style " << p.style << " width " << p.width << " rop " << p.rop);
        CDC single, batched;
        for (CDC* dc : {&single, &batched}) {
            ASSERT_TRUE(dc->CreateImageDC(100, 100));
            CPen pen(p.style, p.width, RGB(0, 0, 0));
            dc->SelectObject(&pen);
            dc->SetROP2(p.rop);
            if (dc == &single) {
                for (int i = 0; i < pairs; ++i) {
                    dc->MoveTo(ends[2 * i].x, ends[2 * i].y);
                    dc->LineTo(ends[2 * i + 1].x, ends[2 * i + 1].y);
                }
            } else {
                ASSERT_TRUE(LineToEachPair(*dc, ends.data(), pairs));
            }
            // The batched call has to leave the position at the second point of the last pair, as
            // the last LineTo does.
            EXPECT_EQ(dc->GetCurrentPosition().x, ends.back().x);
            EXPECT_EQ(dc->GetCurrentPosition().y, ends.back().y);
        }
        int painted = 0, differ = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const COLORREF a = single.GetPixel(x, y), b = batched.GetPixel(x, y);
                painted += a != RGB(255, 255, 255);
                differ += a != b;
            }
        EXPECT_GT(painted, 200);
        // No tolerance here, unlike the test of joined segments: overlapping pairs must come out
        // exactly as if drawn one after another.
        EXPECT_EQ(differ, 0) << differ << " of " << painted;
    }
}

TEST(GdiText, RunOutsideTheClipIsSkippedAndPaintsAsTheContext)
{
    // Lines around the edges of a clip, from well inside to far outside, in several
    // fonts, turns and mappings: the run skips what lies outside and paints the same
    // pixels as the context's own text.
    LOGFONTW plain = Font(-20), under = Font(-26), turned = Font(-22), italic = Font(-40, L"Times New Roman");
    under.lfUnderline = 1;
    // 45 degrees, where the upright box around a text is much larger than the text itself.
    turned.lfEscapement = turned.lfOrientation = 450;
    italic.lfItalic = 1;
    std::vector<std::unique_ptr<CFont>> fonts;
    for (const LOGFONTW* lf : {&plain, &under, &turned, &italic}) {
        fonts.push_back(std::make_unique<CFont>());
        ASSERT_TRUE(fonts.back()->CreateFontIndirectW(lf));
    }
    const RECT clip{120, 80, 280, 170};
    // The counter runs on across tests, so just its growth is compared.
    const uint64_t skippedBefore = gdi::TextLinesSkippedOutsideClip();
    for (size_t f = 0; f < fonts.size(); ++f)
        for (int scale : {1, -1}) {
            SCOPED_TRACE(testing::Message() << "font " << f << " scale " << scale);
            CDC dc[2];
            // One run for each text, so none of them can draw from an earlier layout.
            std::vector<gdi::TextRun> runs;
            for (CDC& d : dc) {
                ASSERT_TRUE(d.CreateImageDC(400, 260));
                // Cleared before the clip is set, so the area outside it is white in both images
                // and counts in the comparison.
                d.PatBlt(0, 0, 400, 260, WHITENESS);
                d.IntersectClipRect(clip);
                d.SelectObject(fonts[f].get());
                // The underlined font is drawn on a filled background, which widens what a line
                // paints beyond its letters.
                d.SetBkMode(f == 1 ? OPAQUE : TRANSPARENT);
                d.SetBkColor(RGB(200, 220, 0));
                d.SetTextColor(RGB(0, 0, 160));
                d.SetTextAlign(TA_BASELINE | (f == 2 ? TA_LEFT : TA_CENTER));
                d.SetMapMode(MM_ANISOTROPIC);
                d.SetWindowExt(1, 1);
                d.SetViewportExt(1, scale);
                d.SetViewportOrg(0, scale < 0 ? 260 : 0);
            }
            // 49 rows of 23 texts are drawn for each font and scale, from beyond the left and top
            // edges of the image to beyond the right and bottom ones.
            for (int y = -40; y <= 300; y += 7)
                for (int x = -60; x <= 460; x += 23) {
                    // With the origin at row 260 and y upward, logical 260 - y is device row y, so
                    // both scales place their texts at the same spots.
                    const int ly = scale < 0 ? 260 - y : y;
                    const wchar_t* text = (x + y) % 2 ? L"Room 12" : L"Wjg";
                    ASSERT_TRUE(dc[0].TextOut(x, ly, text));
                    runs.emplace_back();
                    ASSERT_TRUE(runs.back().TextOut(dc[1], x, ly, text));
                }
            int inked = 0, differ = 0;
            for (int y = 0; y < 260; ++y)
                for (int x = 0; x < 400; ++x) {
                    const COLORREF p = dc[0].GetImage()->GetPixel(x, y);
                    inked += p != kWhite;
                    differ += p != dc[1].GetImage()->GetPixel(x, y);
                }
            EXPECT_GT(inked, 200);
            EXPECT_EQ(differ, 0);
        }
    // Guards the shortcut itself: equal pictures alone would also result if nothing were ever
    // skipped. The floor is far below the 9016 texts drawn through runs.
    EXPECT_GT(gdi::TextLinesSkippedOutsideClip(), skippedBefore + 500);
}

// Thin lines along the axes written as pixels give the bytes of their strokes: random
// walks of polylines (lines of no length, a first or last point twice, reversals, a few
// slanted lines, closed paths, points off the image), lone pairs and rectangles filled
// and outlined with the pens and brushes that take the strokes, under clips and a
// scaling mapping.
TEST(GdiLines, AxisLinesWrittenAsPixelsMatchTheirStrokes)
{
    // A destructor puts the switch back even when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { gdi::g_axisLinesAsBoxes = true; }
    } restore;
    constexpr int kSide = 64;
    // Copies the raw bytes because the context and its image are gone by the time the two pictures
    // are compared. Comparing bytes also catches a difference that GetPixel would mask out.
    const auto bytesOf = [](CDC& dc) {
        cairo_surface_t* s = cairo_get_target(dc.GetCairo());
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        return std::vector<unsigned char>(data, data + size_t(cairo_image_surface_get_stride(s)) * kSide);
    };
    // A fixed seed, so the round number in a failure message is enough to get the same scene
    // again.
    std::mt19937 rng(4711);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int painted = 0;
    for (int round = 0; round < 400; ++round) {
        // Divisors are chosen so that nine rounds pass through all pairs of clip and mapping.
        // Round 14, for example, has clip 2, mapping 1 and width 1.
        const int clip = round % 3, mapping = (round / 3) % 3, width = round % 5 == 4 ? 1 : 0;
        std::vector<POINT> path;
        POINT at{pick(-8, kSide + 8), pick(-8, kSide + 8)};
        path.push_back(at);
        for (int i = 0, n = pick(1, 9); i < n; ++i) {
            // Kind 0 gives a slanted line, 2 to 4 a level one and 6 to 9 an upright one; 1 and 5
            // repeat the point. Steps of either sign also make the path turn back on itself.
            const int step = pick(-20, 20), kind = pick(0, 9);
            if (kind == 0)
                at = POINT{at.x + step, at.y + pick(-20, 20)};
            else if (kind < 5)
                at.x += kind == 1 ? 0 : step;
            else
                at.y += kind == 5 ? 0 : step;
            path.push_back(at);
        }
        if (round % 4 == 1)  // back to the start
            path.push_back(path.front());
        if (round % 7 < 2) {  // the first or the last point twice
            // Taken as a copy, since inserting may move the vector's elements.
            const POINT twice = round % 7 == 0 ? path.front() : path.back();
            path.insert(round % 7 == 0 ? path.begin() : path.end(), twice);
        }
        const COLORREF colour = RGB(pick(0, 255), pick(0, 255), pick(0, 255));
        // An upright rectangle (at times of no width, or with its first corner again at
        // the end), a slanted four-sided polygon or a five-sided one.
        const POINT corner{pick(-8, kSide), pick(-8, kSide)};
        // A width of 0 is possible in each eleventh round; h may be 0 or negative in any.
        const int w = pick(round % 11 == 0 ? 0 : 1, 30), h = pick(-30, 30);
        std::vector<POINT> rect = {corner, POINT{corner.x + w, corner.y}, POINT{corner.x + w, corner.y + h},
                                   POINT{corner.x + (round % 13 == 0 ? 2 : 0), corner.y + h}};
        // Keeps the first corner and reverses the rest, so the outline runs the other way round.
        if (round % 2 == 0)
            std::reverse(rect.begin() + 1, rect.end());
        if (round % 5 == 0)
            rect.push_back(rect.front());
        else if (round % 5 == 3)  // a fifth corner elsewhere
            rect.push_back(POINT{corner.x + 5, corner.y - 9});
        std::vector<unsigned char> images[2];
        // First as strokes, then as pixels. All random choices are made before this loop; drawing
        // one inside it would give the two pictures different scenes.
        for (int boxes = 0; boxes < 2; ++boxes) {
            gdi::g_axisLinesAsBoxes = boxes == 1;
            CDC dc;
            ASSERT_TRUE(dc.CreateImageDC(kSide, kSide));
            CPen pen(PS_SOLID, width, colour);
            dc.SelectObject(&pen);
            if (clip == 1) {
                dc.IntersectClipRect(5, 7, 50, 41);
            } else if (clip == 2) {
                CRgn a, b, both;
                a.CreateRectRgn(0, 0, 30, 30);
                b.CreateRectRgn(20, 25, 60, 60);
                both.CreateRectRgn(0, 0, 1, 1);
                // Two overlapping squares make a clip of several rectangles, so a line may be cut
                // into more than one piece.
                both.CombineRgn(&a, &b, RGN_OR);
                dc.SelectClipRgn(&both);
            }
            if (mapping == 1) {
                dc.SetViewportOrg(3, -4);
            } else if (mapping == 2) {
                dc.SetMapMode(MM_ANISOTROPIC);
                dc.SetWindowExt(2, 2);
                // One unit is 1.5 pixels with y upward: logical (10, 10) lands on (25, 35), and
                // odd coordinates fall on halves.
                dc.SetViewportExt(3, -3);
                dc.SetViewportOrg(10, 50);
            }
            dc.Polyline(path.data(), int(path.size()));
            // Leaves out the last point of an odd path, because the pairs need an even number.
            std::vector<POINT> ends(path.begin(), path.end() - (path.size() % 2));
            if (ends.size() >= 2)
                LineToEachPair(dc, ends.data(), int(ends.size() / 2));
            CBrush solid(RGB(10, 200, 90)), hatched;
            hatched.CreateHatchBrush(HS_CROSS, RGB(0, 0, 255));
            CPen wide(PS_SOLID, 3, colour), dotted(PS_DOT, 1, colour);
            // The null entry stands for the stock object that draws nothing, here and in the list
            // of pens.
            CBrush* brushes[] = {&solid, &hatched, nullptr};
            CPen* pens[] = {&pen, &wide, &dotted, nullptr};
            dc.SelectObject(brushes[round % 3] ? brushes[round % 3] : GetStockBrush(NULL_BRUSH));
            dc.SelectObject(pens[round % 4] ? pens[round % 4] : GetStockPen(NULL_PEN));
            dc.Polygon(rect.data(), int(rect.size()));
            images[boxes] = bytesOf(dc);
        }
        // Walks pixels of four bytes and looks at the three that hold colour.
        for (size_t i = 0; i + 3 < images[0].size(); i += 4)
            painted += (images[0][i] != 255 || images[0][i + 1] != 255 || images[0][i + 2] != 255);
        EXPECT_EQ(images[0], images[1]) << "round " << round;
        // One failing round is enough to examine; the rest would bury it in output.
        if (HasFailure())
            break;
    }
    // Summed over all rounds, since a single one may lie wholly off the image or outside its clip.
    EXPECT_GT(painted, 5000);
}

// Written as pixels or stroked, a line, pairs and a rectangle leave the context's state
// (operator, clip, pen, source) as the stroke leaves it for whoever draws on it next.
TEST(GdiLines, AxisLinesWrittenAsPixelsLeaveTheContextAsStrokesDo)
{
    struct Restore {
        ~Restore() { gdi::g_axisLinesAsBoxes = true; }
    } restore;
    const POINT line[] = {{5, 5}, {30, 5}, {30, 20}};
    const POINT rect[] = {{8, 8}, {20, 8}, {20, 18}, {8, 18}};
    // One pass each for the polyline, the lone pair, which uses the first two points of line, and
    // the rectangle.
    for (int call = 0; call < 3; ++call) {
        std::vector<double> states[2];
        for (int boxes = 0; boxes < 2; ++boxes) {
            gdi::g_axisLinesAsBoxes = boxes == 1;
            CDC dc;
            ASSERT_TRUE(dc.CreateImageDC(40, 40));
            CPen pen(PS_SOLID, 1, RGB(0, 90, 200));
            CBrush brush(RGB(250, 10, 10));
            dc.SelectObject(&pen);
            dc.SelectObject(&brush);
            dc.SetROP2(R2_NOT);  // leaves an inverting operator on the context
            // Gives the context a history, so a route that fails to set its own operator would end
            // with a different one from the stroke.
            dc.MoveTo(0, 39);
            dc.LineTo(39, 0);
            dc.SetROP2(R2_COPYPEN);
            dc.IntersectClipRect(2, 3, 35, 36);
            if (call == 0)
                dc.Polyline(line, 3);
            else if (call == 1)
                LineToEachPair(dc, line, 1);
            else
                dc.Polygon(rect, 4);
            cairo_t* cr = dc.GetCairo();
            double x0, y0, x1, y1, r, g, b, a = 0;
            cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
            cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a);
            // Everything is turned into doubles so that one comparison covers the whole state.
            // Exact equality is wanted, as both passes make the same calls.
            states[boxes] = {double(cairo_get_operator(cr)), x0, y0, x1, y1, cairo_get_line_width(cr),
                             double(cairo_get_antialias(cr)), double(cairo_get_fill_rule(cr)), r, g, b, a};
        }
        EXPECT_EQ(states[0], states[1]) << "call " << call;
    }
}
