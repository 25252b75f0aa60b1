// What the free stripe, the callout, the measuring tape and the parking stalls put on
// an image: pixels at the places their layouts decide.
#include <gtest/gtest.h>

#include "figures/ol_arc.h"
#include "figures/outline_stripe.h"
#include "figures/wrap_test_support.h"
#include "lines/callout.h"
#include "lines/free_stripe.h"
#include "lines/lines_test_util.h"
#include "lines/parking.h"
#include "lines/tape.h"
#include "shapes/style_elements.h"

namespace {

// World units are pixels; world (x, y) is pixel (x, -y).
COLORREF At(const wtCanvas& c, int x, int y) { return c.Px(x, -y); }

// 100 units a foot, 4 feet an inch of paper.
struct FeetCanvas {
    CDC image;
    const DgmScale feet{2, 2, 4.0, 100};
    std::unique_ptr<SDC> dc;
    FeetCanvas(int w, int h, bool interactive)
    {
        image.CreateImageDC(w, h);
        dc = std::make_unique<SDC>(&image, &feet, 1);
        dc->SetWorldWindow(RECT{0, 0, w, h}, SPoint());
        dc->m_interactive = interactive ? 1 : 0;
    }
    COLORREF Px(int x, int y) const
    {
        return image.GetImage()->GetPixel(dc->WorldToDeviceX(x), dc->WorldToDeviceY(y));
    }
};

TEST(LinePixels, StripePatterns)
{
    // A stripe 8 units wide along y = -100 from x = 20 to x = 380.
    const struct {
        const char* name;
        uint16_t kind;
        uint16_t innerGap;
        std::vector<std::pair<int, COLORREF>> onAxis;  // x on the axis and its colour
        int beside;                                    // units either side of the axis
        std::vector<std::pair<int, COLORREF>> offAxis; // x at `beside` and its colour
    } cases[] = {
        {"solid", 1, 0, {{30, kRed}, {200, kRed}, {370, kRed}}, 3, {{200, kRed}}},
        {"dashes 100 and gaps 50", 2, 0, {{60, kRed}, {145, kWhite}, {200, kRed}, {290, kWhite}}, 3,
         {{60, kRed}, {145, kWhite}}},
        {"double solid: two edges, nothing between", 3, 12, {{60, kWhite}, {200, kWhite}}, 5, {{200, kRed}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wtCanvas canvas(400, 200);
        kFrStrp s(new olArc(SPoint(20, -100), SPoint(380, -100)));
        kStrpPtrn p = olStrp::DefaultPattern();
        p.kind = c.kind;
        p.innerGap = c.innerGap;
        p.dash = p.firstDash = 100;
        p.gap = 50;
        p.firstGap = 0;
        kSPArray patterns;
        patterns.items.push_back(std::make_unique<kStrpPtrn>(p));
        s.Stripe().SetPatterns(patterns);
        s.GetStyle().SetLineColorRGB(kRed, 0);
        s.GetStyle().SetLineWeight(8);
        s.Draw(*canvas.dc);
        for (auto [x, colour] : c.onAxis)
            EXPECT_EQ(At(canvas, x, -100), colour) << x;
        for (auto [x, colour] : c.offAxis) {
            EXPECT_EQ(At(canvas, x, -100 + c.beside), colour) << x;
            EXPECT_EQ(At(canvas, x, -100 - c.beside), colour) << x;
        }
        // Nothing far from the stripe.
        EXPECT_EQ(At(canvas, 200, -140), kWhite);
        EXPECT_EQ(At(canvas, 200, -60), kWhite);
        EXPECT_EQ(At(canvas, 10, -100), kWhite);
    }
}

// A stripe drawn with the stripe tool's gesture (its seed segment stretched by a drag)
// paints along its new length, in the view's world units.
TEST(LinePixels, AStripeDrawnByItsGesturePaints)
{
    FeetCanvas canvas(600, 200, true);
    kFrStrp s(new olArc(SPoint(0, 0), SPoint(5, 0), 0, SPoint(0, 0)));
    s.GetStyle().SetLineWeight(8);
    kToolContext ctx;
    ctx.dc = canvas.dc.get();
    event_mouse move(&ctx, MouseKind::Move, 0x1, {300, -100}, {50, -100});
    ASSERT_EQ(s.Ntfy_CreateMouse(move, nullptr), 0);
    event_mouse up(&ctx, MouseKind::LeftUp, 0, {550, -100}, {50, -100});
    ASSERT_EQ(s.Ntfy_CreateMouse(up, nullptr), 2);
    s.DrawIfVisible(*canvas.dc, WorldRect{0, 0, 600, -200});
    for (int x : {100, 300, 500})
        EXPECT_NE(canvas.Px(x, -100), RGB(255, 255, 255)) << x;
}

TEST(LinePixels, CalloutStyles)
{
    // The leader runs from the anchor (40, -300) to the box centre (250, -300).
    const struct {
        const char* name;
        int16_t style;
        bool outlinedBox;
    } cases[] = {{"leader and outlined box", 0, true}, {"box on the leader, underlined", 1, false},
                 {"leader and filled box", 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wtCanvas canvas(400, 400);
        kCallout k(olLn({40, -300}, {250, -300}));
        k.CalloutStyle = c.style;
        k.GetStyle().SetLineColorRGB(kRed, 0);
        k.GetStyle().SetFillColorRGB(kGreen, FillPattern::Solid, 0);
        k.Draw(*canvas.dc);
        const WorldRect b = k.Box().GetBoundRect();
        ASSERT_GT(b.right - b.left, 10);
        ASSERT_GT(b.top - b.bottom, 5);
        // The leader between the anchor and the box.
        EXPECT_EQ(At(canvas, (40 + b.left) / 2, -300), kRed);
        // Inside the box (clear of the placeholder text): the fill.
        EXPECT_EQ(At(canvas, b.left + 2, (b.top + b.bottom) / 2 + 1), kGreen);
        // The top edge is outlined only in style 0; style 1 underlines the box on the leader.
        const COLORREF top = At(canvas, (b.left + b.right) / 2, b.top);
        EXPECT_EQ(top == kRed, c.outlinedBox);
        if (c.style == 1) {
            EXPECT_EQ(b.bottom, -300);
            EXPECT_EQ(At(canvas, (b.left + b.right) / 2, -300), kRed);
        }
        EXPECT_EQ(At(canvas, 20, -300), kWhite);
    }
    // An arrow at the anchor is filled there.
    wtCanvas canvas(400, 400);
    kCallout k(olLn({40, -300}, {250, -300}));
    k.Term.Style = 1;
    k.Term.WidthLu = 20;
    k.GetStyle().SetLineColorRGB(kRed, 0);
    k.Draw(*canvas.dc);
    EXPECT_EQ(At(canvas, 50, -300), kRed);
    EXPECT_EQ(At(canvas, 60, -305), kRed);
    EXPECT_EQ(At(canvas, 50, -318), kWhite);
}

TEST(LinePixels, TapeBandTicksAndLabels)
{
    // A 7-foot tape along y = -400.
    FeetCanvas c(400, 300, true);
    const COLORREF yellow = RGB(255, 255, 0);
    kLnTp tape(SPoint(0, -400), SPoint(700, -400), SPoint(0, 0));
    tape.GetStyle().SetLineColorRGB(yellow, 0);
    tape.Draw(*c.dc);
    const int d = tape.GetStyle().LineWeightLu;
    ASSERT_GT(d, 4 * c.dc->GetWorldPerPixel());
    // The band between ticks; a tick across it at every foot.
    EXPECT_EQ(c.Px(50, -400), yellow);
    EXPECT_EQ(c.Px(650, -400), yellow);
    for (int foot = 1; foot < 7; ++foot)
        EXPECT_EQ(c.Px(foot * 100, -400), kBlack) << foot;
    EXPECT_EQ(c.Px(750, -400), kWhite);
    // Ticks start at one edge of the band and cross it; the "0 ft" label lies beyond the
    // other edge: nothing is drawn beyond the first.
    int above = 0, below = 0;
    const double edge = d / 2.0 + 2 * c.dc->GetWorldPerPixel();
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const int wy = c.dc->DeviceToWorldY(y);
            if (std::abs(wy + 400) <= edge || c.image.GetImage()->GetPixel(x, y) == kWhite)
                continue;
            (wy > -400 ? above : below) += 1;
        }
    EXPECT_GT(above + below, 20);
    EXPECT_TRUE(above == 0 || below == 0) << above << " " << below;
    ASSERT_FALSE(tape.LastLabels().empty());
    EXPECT_EQ(tape.LastLabels()[0], L"0 ft");

    // Not printed: nothing at all on a print context.
    FeetCanvas print(400, 300, false);
    tape.Draw(*print.dc);
    for (int y = 0; y < 300; y += 2)
        for (int x = 0; x < 400; x += 2)
            ASSERT_EQ(print.image.GetImage()->GetPixel(x, y), kWhite) << x << "," << y;
}

TEST(LinePixels, ParkingStalls)
{
    // Stalls 100 wide and 200 long, square on the left of a line along y = -500; style 2
    // draws only the last six inches (50 units) of each with a bar across its end.
    for (uint8_t style : {uint8_t(0), uint8_t(2)}) {
        SCOPED_TRACE(int(style));
        FeetCanvas c(400, 300, false);
        kLnParking p(SPoint(50, -500), SPoint(650, -500), 100, 200, SPoint(0, 0));
        p.StallStyle = style;
        p.GetStyle().SetLineColorRGB(kRed, 0);
        p.Draw(*c.dc);
        EXPECT_EQ(c.Px(100, -500), kRed);  // the base line up to the last stall
        for (int x = 50; x <= 650; x += 100) {
            EXPECT_EQ(c.Px(x, -310), kRed) << x;
            EXPECT_EQ(c.Px(x, -480), style == 2 ? kWhite : kRed) << x;
            EXPECT_EQ(c.Px(x + 30, -300), style == 2 ? kRed : kWhite) << x;
        }
        EXPECT_EQ(c.Px(100, -400), kWhite);  // between stalls
        EXPECT_EQ(c.Px(150, -560), kWhite);  // the other side
        EXPECT_EQ(c.Px(700, -500), kWhite);  // past the end
    }
}

} // namespace
