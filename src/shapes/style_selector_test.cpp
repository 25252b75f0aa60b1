/*
 * Checks selection, text layout and painted pixels against a 200 by 120 image. The recurring
 * pattern is to take a DcState, build a style chain, let a selector live in an inner block, draw
 * or read the context there, and compare with a second DcState afterwards. Surface supplies the
 * context, in which world y grows upward, so row 20 is y = -20. The pattern source, divisor
 * reporter and environment are shared hooks, so whoever sets one has to put it back for the tests
 * that follow.
 */
#include "shapes/style_selector.h"

#include <cstring>
#include <numbers>

#include <gtest/gtest.h>

#include "shapes/style_elements.h"
#include "shapes/text_style.h"

namespace {

// Everything a selection may change, read from the context.
struct DcState {
    SdcLogPen pen;
    LOGBRUSH brush;
    LOGFONTW font;
    COLORREF bk, dcText, text, textBk, deviceText, deviceBk;
    int bkMode, rop;
    uint8_t h, v;
    std::vector<TRIVERTEX> vertices;
    size_t triangles;
    int32_t gradientWidth;

    // Reads the context's own fields as well as the device's values, because a selection sets some
    // settings in both places and either could be left behind.
    explicit DcState(SDC& dc)
    {
        dc.GetLogPen(pen);
        dc.GetLogBrush(brush);
        dc.GetLogFont(font);
        bk = dc.m_bkColor;
        dcText = dc.m_dcTextColor;
        text = dc.m_textColor;
        textBk = dc.m_textBkColor;
        deviceText = dc.GetTextColor();
        deviceBk = dc.GetBkColor();
        bkMode = dc.GetBkMode();
        rop = dc.GetROP2();
        h = dc.m_hAlign;
        v = dc.m_vAlign;
        vertices = dc.m_gradientVertices;
        triangles = dc.m_gradientTriangles.size();
        gradientWidth = dc.m_gradientRect.width;
    }
    // Uses EXPECT throughout, so one mismatch does not hide the others. Pen and font are compared
    // as raw bytes, which covers fields not named here.
    void ExpectSame(const DcState& o) const
    {
        EXPECT_EQ(std::memcmp(&pen, &o.pen, sizeof pen), 0);
        EXPECT_EQ(brush.lbStyle, o.brush.lbStyle);
        EXPECT_EQ(brush.lbColor, o.brush.lbColor);
        EXPECT_EQ(brush.lbHatch, o.brush.lbHatch);
        EXPECT_EQ(std::memcmp(&font, &o.font, sizeof font), 0);
        EXPECT_EQ(bk, o.bk);
        EXPECT_EQ(dcText, o.dcText);
        EXPECT_EQ(text, o.text);
        EXPECT_EQ(textBk, o.textBk);
        // The device keeps mapped colours (a marker bit above the RGB bytes).
        EXPECT_EQ(deviceText & 0xFFFFFF, o.deviceText & 0xFFFFFF);
        EXPECT_EQ(deviceBk & 0xFFFFFF, o.deviceBk & 0xFFFFFF);
        EXPECT_EQ(bkMode, o.bkMode);
        EXPECT_EQ(rop, o.rop);
        EXPECT_EQ(h, o.h);
        EXPECT_EQ(v, o.v);
        EXPECT_EQ(vertices.size(), o.vertices.size());
        EXPECT_EQ(triangles, o.triangles);
        EXPECT_EQ(gradientWidth, o.gradientWidth);
    }
};

// A white image with a pixel-scale context: world y = -row.
struct Surface : ::testing::Test {
    CDC image;
    std::unique_ptr<SDC> dc;
    const DgmScale pixels{1, 1, 1.0, 1};
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running without an image.
        ASSERT_TRUE(image.CreateImageDC(200, 120));
        dc = std::make_unique<SDC>(&image, &pixels, 1);
        dc->SetWorldWindow(RECT{0, 0, 200, 120}, SPoint());
        // Light vertical: one set column in four.
        CGdiCacheBrush::SetPatternSource([](uint32_t id, uint8_t rows[8]) {
            if (id != 111)
                return false;
            // 0x88 is 1000 1000 in binary, so any eight neighbouring columns hold two set and six
            // clear bits. The pixel counts of 2 and 6 in the pattern tests come from this.
            std::memset(rows, 0x88, 8);
            return true;
        });
    }
    // The source is set through a static function, so it would otherwise stay in force after the
    // fixture is gone.
    void TearDown() override { CGdiCacheBrush::SetPatternSource(nullptr); }
    // Takes image coordinates, with rows counted downward, and masks off whatever lies above the
    // RGB bytes so that results compare with RGB values.
    COLORREF Px(int x, int y) { return image.GetImage()->GetPixel(x, y) & 0xFFFFFF; }
    // Paints a world rectangle with the chain's fill. GradientRect is set first because the
    // selector's constructor builds the mesh from it. Since y grows upward, the height is top
    // minus bottom: for {10, -10, 50, -40} the size is 40 by 30.
    void FillBox(kStyle& chain, const WorldRect& r)
    {
        if (auto* f = DynamicDowncast<ksFill>(chain.FindFill()))
            f->GradientRect = kRect(RectCenter(r), r.right - r.left, r.top - r.bottom, 0);
        kStyleSelector sel(*dc, chain);
        // A gradient is painted from the mesh held by the context, and other fills through the
        // selected brush. Both must happen while sel is alive, as its destructor takes them away.
        if (sel.GradientBuilt()) {
            dc->FillGradient();
            return;
        }
        const SPoint pts[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        dc->DrawPolygon(pts, 4);
    }
};

// Fills a chain with line, fill, text and draw mode settings, so that one selection changes many
// groups at once.
void FullChain(kStyle& head)
{
    head.SetLineWeight(4);
    head.SetLineColorRGB(RGB(200, 0, 0), 0);
    head.SetLineDash(20, 5);
    head.SetFillColorRGB(RGB(0, 0, 255), 111, 20);
    head.SetFillBackColorRGB(COLORREF(-1), 0);
    LOGFONTW lf;
    lf.lfHeight = 30;
    lf.SetFaceName(L"Liberation Serif");
    head.EnsureTextStyle(lf, 2, 1, viColor(RGB(0, 128, 0), 0), viColor(RGB(1, 2, 3), 0), 3);
    head.SetBkMode(TRANSPARENT);
}

} // namespace

TEST_F(Surface, SelectorRestoresExactlyAndNests)
{
    // A gradient already held by the context comes back after the selection.
    kRect r(SPoint(50, -50), 40, 40, 0);
    ASSERT_TRUE(dc->BuildLinearGradient(r, {{0, 0}, {1, 0xFF}}));
    const DcState before(*dc);

    kStyle outer;
    FullChain(outer);
    // Replaces the plain fill set by FullChain with a blend pattern, so the outer selection has a
    // mesh of its own to build over the one already in the context.
    outer.SetFillColorRGB(RGB(9, 9, 9), 5, 0);
    auto* fill = DynamicDowncast<ksFill>(outer.FindFill());
    fill->SetBlendStart(viColor(0xFF, 0), 5);
    fill->SetSecondColor(viColor(0xFF00, 0), 1);
    fill->GradientRect = kRect(SPoint(10, -10), 20, 20, 0);
    {
        kStyleSelector a(*dc, outer);
        EXPECT_TRUE(a.GradientBuilt());
        LOGFONTW f;
        dc->GetLogFont(f);
        EXPECT_EQ(f.FaceName(), L"Liberation Serif");
        EXPECT_EQ(dc->m_textColor, RGB(0, 128, 0));
        EXPECT_EQ(dc->m_hAlign, 2);
        EXPECT_EQ(dc->GetBkMode(), TRANSPARENT);
        // Taken while the outer selection is in force. The inner selector must return to this
        // state and not to the one before both.
        const DcState inside(*dc);
        {
            kStyle inner;
            inner.SetLineColorRGB(RGB(1, 1, 1), 0);
            // A plain fill still sets the outer mesh aside, so leaving this block also tests that
            // the outer gradient comes back.
            inner.SetFillColorRGB(RGB(3, 3, 3), 1, 0);
            inner.SetRop2(R2_XORPEN);
            kStyleSelector b(*dc, inner);
            EXPECT_EQ(dc->GetROP2(), R2_XORPEN);
        }
        // The inner selector has been destroyed by the brace above; the outer one is still alive.
        DcState(*dc).ExpectSame(inside);
    }
    DcState(*dc).ExpectSame(before);
    EXPECT_EQ(dc->m_gradientVertices.size(), before.vertices.size());
}

TEST_F(Surface, PenWeightAgainstPixelSize)
{
    struct Case {
        uint16_t weight;
        double worldPerPixel;
        LONG wantWidth;
        UINT wantStyle;
    };
    // The scale is compared with the weight. 5 >= 3 gives width 0 and keeps the dash; 1 < 3 keeps
    // width 3 and makes the pen solid; 1 >= 0 gives width 0 with the dash again.
    const Case cases[] = {{3, 5.0, 0, PS_DASH}, {3, 1.0, 3, PS_SOLID}, {0, 1.0, 0, PS_DASH}};
    for (const auto& c : cases) {
        kStyle head;
        head.SetLineWeight(c.weight);
        head.SetLinePattern(1);
        // Has to be set before the selector is built, since the choice between width and dash is
        // made in its constructor.
        dc->m_worldPerPixel = c.worldPerPixel;
        const DcState before(*dc);
        {
            kStyleSelector sel(*dc, head);
            SdcLogPen p;
            dc->GetLogPen(p);
            EXPECT_EQ(p.lopnWidth.x, c.wantWidth) << c.weight << " " << c.worldPerPixel;
            EXPECT_EQ(p.lopnStyle, c.wantStyle);
            // Pattern and unit survive both outcomes, although the width or the style has been
            // overridden.
            EXPECT_EQ(p.dashKind, 1);
            EXPECT_EQ(p.dashUnit, c.weight);
        }
        DcState(*dc).ExpectSame(before);
    }
    // A head alone with weight 0 changes the pen only.
    kStyle head;
    head.SetLineWeight(0);
    const DcState before(*dc);
    // Stays alive to the end of the test, so the state read next is the one under selection.
    kStyleSelector sel(*dc, head);
    const DcState during(*dc);
    EXPECT_EQ(during.brush.lbColor, before.brush.lbColor);
    EXPECT_EQ(during.bk, before.bk);
    EXPECT_EQ(std::memcmp(&during.font, &before.font, sizeof(LOGFONTW)), 0);
}

TEST_F(Surface, LastWriterWinsBackgroundColour)
{
    kStyle head;
    head.SetBkColor(viColor(RGB(1, 2, 3), 0));           // draw mode first
    head.SetFillColorRGB(RGB(40, 50, 60), 1, 0);        // then the fill
    // Both settings write the same background group, and the second replaces the first before
    // anything reaches the context.
    kStyleSelector sel(*dc, head);
    EXPECT_EQ(dc->m_bkColor, RGB(40, 50, 60));
}

TEST_F(Surface, PatternBlendAndDashPixels)
{
    // Pattern 111: set bits take the fill colour, clear bits the back colour.
    kStyle pattern;
    pattern.SetLineColorRGB(COLORREF(-1), 0);
    pattern.SetFillColorRGB(RGB(255, 0, 0), 111, 0);
    pattern.SetFillBackColorRGB(RGB(0, 0, 255), 0);
    // The box covers columns 10 to 50 and rows 10 to 40, so the samples at columns 20 to 27 of row
    // 20 lie well inside it. Eight columns span the pattern's full width, which makes the counts
    // independent of where it starts.
    FillBox(pattern, WorldRect{10, -10, 50, -40});
    int red = 0, blue = 0;
    for (int x = 20; x < 28; ++x) {
        red += Px(x, 20) == RGB(255, 0, 0);
        blue += Px(x, 20) == RGB(0, 0, 255);
    }
    EXPECT_EQ(red, 2);
    EXPECT_EQ(blue, 6);

    // Linear blend, red to blue from left to right.
    kStyle linear;
    linear.SetFillColorRGB(RGB(255, 0, 0), 5, 0);
    auto* lf = DynamicDowncast<ksFill>(linear.FindFill());
    lf->SetBlendStart(viColor(RGB(255, 0, 0), 0), 5);
    lf->SetSecondColor(viColor(RGB(0, 0, 255), 0), 1);
    // The blend runs over columns 60 to 160. Column 62 is 2% along, so red is about 250; column
    // 158 is 98% along, so blue is about 250; column 110 is half way, so red is near 128.
    FillBox(linear, WorldRect{60, -10, 160, -40});
    EXPECT_GT(GetRValue(Px(62, 25)), 230);
    EXPECT_GT(GetBValue(Px(158, 25)), 230);
    EXPECT_NEAR(GetRValue(Px(110, 25)), 128, 20);

    // Radial blend: focus colour at the focus point, border colour near the border.
    kStyle radial;
    radial.SetFillColorRGB(0, 21, 0);
    DynamicDowncast<ksFill>(radial.FindFill())
        ->SetGradient(viColor(RGB(0, 0, 0), 0), viColor(RGB(255, 255, 255), 0), 0.5, 0, std::numbers::pi / 12);
    // The box is centred on column 40, row 80, and reaches 30 pixels to each side. Column 12 is 28
    // pixels out, close to the black border colour.
    FillBox(radial, WorldRect{10, -50, 70, -110});
    EXPECT_GT(GetRValue(Px(40, 80)), 230);
    EXPECT_LT(GetRValue(Px(12, 80)), 128);

    // A custom dash of 10 and 10 on a one-pixel line; a pattern of zeros from a file
    // draws the plain line.
    kStyle dashed;
    dashed.SetLineColorRGB(0, 0);
    dashed.SetLineDash(10, 10);
    {
        kStyleSelector sel(*dc, dashed);
        const SPoint line[2] = {{80, -60}, {180, -60}};
        dc->Polyline(line, 2);
    }
    // The line starts at column 80 and the dash repeats every 20. Column 85 is 5 along and in the
    // dash, 95 is 15 along and in the gap, 105 is 25 along and so 5 into the next dash.
    EXPECT_EQ(Px(85, 60), 0u);
    EXPECT_EQ(Px(95, 60), 0xFFFFFFu);
    EXPECT_EQ(Px(105, 60), 0u);
    kStyle zeros;
    zeros.SetLineColorRGB(0, 0);
    zeros.SetLineDash(1, 1);
    auto* ln = DynamicDowncast<ksLn>(zeros.FindLine());
    // Written straight into the fields after the element exists, to get a period of zero.
    ln->Dash = 0;
    ln->Gap = 0;
    {
        kStyleSelector sel(*dc, zeros);
        const SPoint line[2] = {{80, -70}, {180, -70}};
        dc->Polyline(line, 2);
    }
    // Column 95, which fell into a gap on the line before, must be black here too.
    for (int x : {85, 95, 105, 150})
        EXPECT_EQ(Px(x, 70), 0u) << x;
}

namespace {

// Gives the chain a text element and returns a reference to it, which is usable only while head
// lives.
ksText& TextOf(kStyle& head, const std::wstring& text, int height)
{
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.SetFaceName(L"Liberation Sans");
    ksText* t = head.EnsureTextStyle(lf, 0, 0, viColor(0, 0), viColor(-1, 0), 3);
    t->SetText(text);
    return *t;
}

} // namespace

TEST_F(Surface, TextMarginsWrappingAndCache)
{
    kStyle head;
    ksText& t = TextOf(head, L"alpha beta gamma delta", 20);
    // Selects the text's font, so that the extent of "A" and the layouts below are measured with
    // it.
    kStyleSelector sel(*dc, head);

    // MarginPts 3 and 50 give the same rectangle; -50 shrinks by half the height of "A".
    SIZE a{};
    dc->GetTextExtentPoint32W(L"A", &a);
    const WorldRect box{10, -10, 190, -110};
    // ApplyMargin changes the rectangle it is given, so each margin gets its own copy.
    WorldRect m3 = box, m50 = box, mNeg = box;
    t.MarginPts = 3;
    t.ApplyMargin(*dc, m3);
    t.MarginPts = 50;
    t.ApplyMargin(*dc, m50);
    t.MarginPts = -50;
    t.ApplyMargin(*dc, mNeg);
    EXPECT_EQ(m3, m50);
    // The first two margins come to 20% of the height of "A", the negative one to 50%. For a
    // height of 20 that is 4 and 10 units, in integer division.
    EXPECT_EQ(m3.left - box.left, std::abs(a.cy) * 20 / 100);
    EXPECT_EQ(mNeg.left - box.left, std::abs(a.cy) * 50 / 100);
    // The top edge moves down, towards smaller y, hence the reversed subtraction.
    EXPECT_EQ(box.top - mNeg.top, std::abs(a.cy) * 50 / 100);
    // Without a margin the wrapping checks below work with the full width of 80.
    t.MarginPts = 0;

    // Wrapping modes: 0 keeps one line, 1 and 2 wrap at the width.
    for (uint8_t mode : {0, 1, 2}) {
        // The rectangle is passed by reference, so every mode starts from a fresh one.
        t.SetConstraints(mode);
        WorldRect r{10, -10, 90, -110};
        t.Layout(*dc, r, 0);
        ASSERT_NE(t.GetLayout(), nullptr);
        if (mode == 0)
            EXPECT_EQ(t.GetLayout()->lines.size(), 1u);
        else
            EXPECT_GT(t.GetLayout()->lines.size(), 1u) << int(mode);
    }
    // The same width re-uses the cache, also with another height.
    WorldRect r1{10, -10, 90, -110};
    // The loop left mode 2 set, so this layout wraps. Comparing the pointer afterwards shows
    // whether the layout was rebuilt.
    t.Layout(*dc, r1, 0);
    const ksTextLayout* cached = t.GetLayout();
    WorldRect r2{10, -10, 90, -60};
    t.Layout(*dc, r2, 0);
    EXPECT_EQ(t.GetLayout(), cached);
    // Blanks only draw nothing and keep the cache.
    t.TheText = L"    ";
    WorldRect r3{10, -10, 90, -60};
    t.Layout(*dc, r3, 0);
    EXPECT_EQ(t.GetLayout(), cached);
}

// Inheriting may replace the text style that a cached layout was made for, so the layout must go
// whether or not the parent has a text of its own.
TEST_F(Surface, InheritingDropsTheTextLayout)
{
    kStyle withText, withoutText;
    TextOf(withText, L"parent", 30);
    for (const kStyle* parent : {&withText, &withoutText}) {
        kStyle head;
        ksText& t = TextOf(head, L"alpha beta", 20);
        // The text is laid out first, so that a null layout after InheritFrom means it was dropped
        // and not that none existed.
        kStyleSelector sel(*dc, head);
        WorldRect r{10, -10, 190, -110};
        t.Layout(*dc, r, 0);
        ASSERT_NE(t.GetLayout(), nullptr);
        head.InheritFrom(*parent);
        EXPECT_EQ(t.GetLayout(), nullptr) << (parent == &withText ? "parent with text" : "parent without text");
    }
}

TEST_F(Surface, LayoutToFitShrinksBounded)
{
    DgmScale::SetDivisorReporter([](const char*, int) {});
    kStyle head;
    ksText& t = TextOf(head, L"the quick brown fox jumps over the lazy dog", 40);
    kStyleSelector sel(*dc, head);
    // The box is only as high as the font, 40 units. Two or more lines inside it therefore prove
    // that the font was shrunk.
    const WorldRect box{0, 0, 120, -40};
    t.LayoutToFit(*dc, box, 0, false, COLORREF(-1));
    ASSERT_NE(t.GetLayout(), nullptr);
    EXPECT_LE(t.GetLayout()->block.cx, 120);
    EXPECT_LE(t.GetLayout()->block.cy, 40);
    EXPECT_GT(t.GetLayout()->lines.size(), 1u);
    // The context's font comes back.
    LOGFONTW f;
    dc->GetLogFont(f);
    // The fitting tries smaller fonts in the context, which must hold the selected height again
    // afterwards.
    EXPECT_EQ(f.lfHeight, 40);

    // One long word cannot wrap: six passes at most, then it is drawn as it is.
    t.SetText(L"Supercalifragilisticexpialidocious");
    t.LayoutToFit(*dc, WorldRect{0, 0, 10, -100}, 0, false, COLORREF(-1));
    ASSERT_NE(t.GetLayout(), nullptr);
    EXPECT_EQ(t.GetLayout()->lines.size(), 1u);

    // A text zoom of 0 is reported and the text drawn once as overflow.
    int reports = 0;
    // The lambda refers to the local counter, so the reporter has to be removed before the test
    // ends.
    DgmScale::SetDivisorReporter([&](const char*, int) { ++reports; });
    dc->m_textZoom = 0;
    // Drops the layout left by the call before, so the non-null check below can be met only by a
    // new one.
    t.InvalidateLayout();
    t.LayoutToFit(*dc, box, 0, false, COLORREF(-1));
    EXPECT_GE(reports, 1);
    EXPECT_NE(t.GetLayout(), nullptr);
    dc->m_textZoom = 1;
    DgmScale::SetDivisorReporter(nullptr);

    // Scaling doubles a world-unit height; a point height stays.
    t.Font.lfHeight = 40;
    t.Scale(2);
    EXPECT_EQ(t.Font.lfHeight, 80);
    t.Font.lfHeight = -240;
    t.Scale(2);
    EXPECT_EQ(t.Font.lfHeight, -240);
}

// Needs no image or context, so it runs without the fixture.
TEST(TextElement, DefaultsCopyAndChainOperations)
{
    SdcEnvironment env;
    env.defaultFace = [] { return std::wstring(L"Liberation Sans Narrow"); };
    SDC::SetEnvironment(env);
    ksText t;
    EXPECT_EQ(t.Font.FaceName(), L"Liberation Sans Narrow");  // the whole face name
    EXPECT_EQ(t.Font.lfHeight, -240);
    EXPECT_EQ(t.Font.lfCharSet, DEFAULT_CHARSET);
    // Back to the default environment, so the face name supplied here does not reach later
    // elements.
    SDC::SetEnvironment({});

    ksText target;
    target.TheText = L"mine";
    t.TheText = L"theirs";
    t.SetTextColor(viColor(5, 0));
    // Copying overwrites the target's text as well as its colour, unlike InheritFrom below, which
    // takes over the style and keeps the text.
    t.CopyInto(target);
    EXPECT_EQ(target.TheText, L"theirs");
    EXPECT_EQ(target.IncludeBits, 1);
    EXPECT_EQ(target.TextColor.GetColor(), 5);

    kStyle head;
    LOGFONTW lf;
    InitDefaultLogFont(lf);
    head.FindOrAddText(lf, 1, 1)->SetText(L"x");
    // The text stays "x" and does not become "theirs", since the chain already holds a text
    // element.
    head.EnsureTextStyleFrom(t);  // already has one: nothing
    EXPECT_EQ(*head.GetTextString(), L"x");
    kStyle parent;
    parent.EnsureTextStyle(lf, 2, 2, viColor(7, 0), viColor(8, 0), 3);
    head.InheritFrom(parent);
    auto* own = DynamicDowncast<ksText>(head.FindText());
    // Colour 7 and alignment 2 come from the parent, replacing the alignment of 1 given above,
    // while the text "x" remains the child's own.
    EXPECT_EQ(own->TextColor.GetColor(), 7);
    EXPECT_EQ(own->AlignHorz, 2);
    EXPECT_EQ(own->TheText, L"x");
}

TEST_F(Surface, MeasureBoxLeavesTheContextAlone)
{
    kStyle head;
    ksText& t = TextOf(head, L"", 20);
    const WorldRect box{10, -10, 190, -110};
    const DcState before(*dc);
    WorldRect out;
    // No selector is made around this call, so whatever MeasureBox selects for measuring it must
    // also undo. The last check of the context covers both calls.
    t.MeasureBox(out, box, 0, *dc, head);
    EXPECT_EQ(out, box);  // no text: the rectangle itself
    t.SetText(L"alpha beta");
    t.MeasureBox(out, box, 0, *dc, head);
    EXPECT_FALSE(out.IsEmpty());
    EXPECT_GE(out.left, box.left - 1);
    EXPECT_LT(out.right - out.left, box.right - box.left);
    EXPECT_EQ(t.GetLayout(), nullptr);  // measuring draws and caches nothing
    DcState(*dc).ExpectSame(before);
    EXPECT_EQ(LinePattern::CaptionId(3), 6053);
    EXPECT_EQ(FillPattern::CaptionId(119), 6009);
    EXPECT_EQ(FillPattern::CaptionId(22), 0);
}

// A pattern whose back colour is none leaves what lies below in its clear bits.
TEST_F(Surface, PatternWithoutBackColourShowsTheBackground)
{
    kStyle green;
    green.SetLineColorRGB(COLORREF(-1), 0);
    green.SetFillColorRGB(RGB(0, 255, 0), 1, 0);
    // Lays down the green that the patterns painted next are combined with.
    FillBox(green, WorldRect{10, -10, 50, -40});
    kStyle pattern;
    pattern.SetLineColorRGB(COLORREF(-1), 0);
    pattern.SetFillColorRGB(RGB(255, 255, 0), 111, 0);
    pattern.SetFillBackColorRGB(COLORREF(-1), 0);
    ASSERT_EQ(DynamicDowncast<ksFill>(pattern.FindFill())->Pattern, 111);
    const DcState before(*dc);
    FillBox(pattern, WorldRect{10, -10, 50, -40});
    // The selector inside FillBox is gone by now, so the raster operation and colours used for the
    // see-through painting must be back as they were.
    DcState(*dc).ExpectSame(before);
    int greenPx = 0;
    for (int x = 20; x < 28; ++x)
        greenPx += Px(x, 20) == RGB(0, 255, 0);
    EXPECT_EQ(greenPx, 8);  // yellow AND green is green: every pixel stays green
    // Yellow over green cannot tell set bits from clear ones, as both end up green. Red can: red
    // AND green has no common bits and gives black.
    kStyle red;
    red.SetLineColorRGB(COLORREF(-1), 0);
    red.SetFillColorRGB(RGB(255, 0, 0), 111, 0);
    red.SetFillBackColorRGB(COLORREF(-1), 0);
    FillBox(red, WorldRect{10, -10, 50, -40});
    int black = 0;
    greenPx = 0;
    for (int x = 20; x < 28; ++x) {
        black += Px(x, 20) == 0;
        greenPx += Px(x, 20) == RGB(0, 255, 0);
    }
    EXPECT_EQ(black, 2);    // red AND green in the set bits
    EXPECT_EQ(greenPx, 6);  // the clear bits leave the green
}

// Unrotated linear blends paint as horizontal gradients, rotated ones as a mesh: both
// run from the start colour to the end colour along the blend axis.
TEST_F(Surface, LinearBlendRotatedAndUnrotated)
{
    for (double rotation : {0.0, std::numbers::pi / 2}) {
        SCOPED_TRACE(rotation);
        // Both passes sample the same square, so the first blend must not show through in the
        // second.
        image.FillSolidRect(RECT{0, 0, 200, 120}, 0xFFFFFF);
        kStyle linear;
        linear.SetFillColorRGB(RGB(255, 0, 0), 5, 0);
        auto* f = DynamicDowncast<ksFill>(linear.FindFill());
        f->SetBlendStart(viColor(RGB(255, 0, 0), 0), 5);
        f->SetSecondColor(viColor(RGB(0, 0, 255), 0), 1);
        // Set here directly because FillBox passes a rotation of 0. The square covers columns 60
        // to 140 and rows 20 to 100.
        f->GradientRect = kRect(SPoint(100, -60), 80, 80, rotation);
        {
            // The mesh is cleared when sel ends, so it is painted inside the block; the pixels
            // remain and are read after it.
            kStyleSelector sel(*dc, linear);
            ASSERT_TRUE(sel.GradientBuilt());
            dc->FillGradient();
        }
        // Rotated a quarter turn counter-clockwise, the start border is at the bottom.
        const COLORREF start = rotation == 0 ? Px(64, 60) : Px(100, 96);
        // Every sample lies 4 pixels inside its border, 5% of the 80 pixel side. Red is thus about
        // 242 at the start and 13 at the end, well within the limits below.
        const COLORREF end = rotation == 0 ? Px(136, 60) : Px(100, 24);
        EXPECT_GT(GetRValue(start), 200);
        EXPECT_GT(GetBValue(end), 200);
        EXPECT_LT(GetRValue(end), 60);
    }
}
