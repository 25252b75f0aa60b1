#include "shapes/drawing_context.h"

#include "core/settings_mgr.h"
#include "shapes/text_hyphen.h"
#include "tests/support/scoped_user_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <vector>

#include "platform/win32/unicode.h"

namespace {

// A white image with a pixel-scale context over it: one world unit is one pixel, y up
// from the top edge, so world y = -row.
struct PixelSdc : ::testing::Test {
    CDC image;
    std::unique_ptr<SDC> dc;
    const DgmScale pixels{1, 1, 1.0, 1};
    void SetUp() override
    {
        ASSERT_TRUE(image.CreateImageDC(200, 120));
        dc = std::make_unique<SDC>(&image, &pixels, 1);
        dc->SetWorldWindow(RECT{0, 0, 200, 120}, SPoint());
    }
    COLORREF Px(int x, int y) { return image.GetImage()->GetPixel(x, y); }
    void SelectMono(int height)
    {
        LOGFONTW lf;
        lf.lfHeight = height;
        lf.SetFaceName(L"Courier New");
        dc->SelectLogFont(lf);
    }
};

} // namespace

TEST(SdcColor, MapColorByGrayMode)
{
    SDC dc;
    EXPECT_EQ(dc.MapColor(0x123456), 0x02123456u);
    EXPECT_EQ(dc.MapColor(0xFFFFFFFF), 0x02FFFFFFu);
    dc.m_grayMode = 1;
    EXPECT_EQ(dc.MapColor(0), 0x808080u);
    EXPECT_EQ(dc.MapColor(0xFFFFFF), 0xFFFFFFu);
    EXPECT_EQ(dc.MapColor(RGB(255, 255, 0)), RGB(226, 226, 226));  // L = (30*255 + 59*255) / 100
    EXPECT_EQ(dc.MapColor(RGB(0, 0, 255)), 0x808080u);             // L = 28
    dc.m_grayMode = 3;
    EXPECT_EQ(dc.MapColor(RGB(255, 0, 0)), 0x808080u);
    EXPECT_EQ(dc.MapColor(RGB(255, 200, 184)), 0xC0C0C0u);  // sum 639
    EXPECT_EQ(dc.MapColor(0), 0u);
    EXPECT_EQ(dc.MapColor(0xFFFFFFFF), 0xFFFFFFFFu);
    // Mode 2 changes nothing on a device with many colours.
    CDC img;
    img.CreateImageDC(4, 4);
    SDC over(&img, nullptr, 1);
    over.m_grayMode = 2;
    EXPECT_EQ(over.MapColor(RGB(255, 0, 0)), RGB(255, 0, 0));
    // Form entry, or gray drawing switched off, leaves colours alone in mode 1.
    dc.m_grayMode = 1;
    dc.m_formEntry = 1;
    EXPECT_EQ(dc.MapColor(0), 0x02000000u);
    dc.m_formEntry = 0;
    dc.m_grayInactiveLayers = 0;
    EXPECT_EQ(dc.MapColor(0), 0x02000000u);
}

TEST(SdcColor, GrayTextNeverVanishesIntoItsBackground)
{
    SDC dc;
    dc.m_grayMode = 1;
    dc.SetTextColor(0);              // maps to 0x808080
    dc.m_textBkColor = RGB(0, 0, 10); // maps to 0x808080 too
    EXPECT_EQ(dc.GetTextDrawColor(), 0xC0C0C0u);
    dc.m_textBkColor = 0xFFFFFFFF;   // falls back to the brush colour (white)
    EXPECT_EQ(dc.GetTextDrawColor(), 0x808080u);
}

TEST(SdcCache, CapacityComesFromTheSettings)
{
    for (auto [stored, expected] : {std::pair{0, 10}, {51, 10}, {1, 1}, {25, 25}}) {
        ScopedUserSettings s;
        s.store.WriteProfileInt(L"GDI", L"CacheSize", stored);
        SDC dc;
        EXPECT_EQ(dc.m_penCache.Capacity(), expected) << stored;
        EXPECT_EQ(dc.m_fontCache.Capacity(), expected);
        EXPECT_EQ(s.store.GetProfileIntW(L"GDI", L"CacheSize", -1), expected == 10 ? 10 : stored);
    }
}

TEST(SdcCache, LeastRecentlyUsedPenGoesFirst)
{
    CDC img;
    ASSERT_TRUE(img.CreateImageDC(8, 8));
    SDC dc(&img, nullptr, 1);
    ASSERT_EQ(dc.m_penCache.Capacity(), 10);
    auto select = [&](COLORREF c) {
        SdcLogPen p;
        p.lopnColor = c;
        dc.SelectLogPen(p);
        return dc.m_currentPen;
    };
    for (COLORREF c = 1; c <= 10; ++c)
        select(c);
    CPen* second = select(2);  // cached: moved to the front
    EXPECT_EQ(dc.m_penCache.Size(), 10);
    select(11);               // evicts pen 1, the least recently used
    auto keys = dc.m_penCache.Keys();
    ASSERT_EQ(keys.size(), 10u);
    EXPECT_EQ(keys[0].lopnColor, 0x0200000Bu);
    EXPECT_EQ(keys[1].lopnColor, 0x02000002u);
    for (const auto& k : keys)
        EXPECT_NE(k.lopnColor, 0x02000001u);
    EXPECT_EQ(select(2), second);
    select(1);                // re-created; now pen 3 is the oldest
    keys = dc.m_penCache.Keys();
    EXPECT_EQ(keys[0].lopnColor, 0x02000001u);
    for (const auto& k : keys)
        EXPECT_NE(k.lopnColor, 0x02000003u);
    // The context reports the logical colour, not the mapped one.
    SdcLogPen out;
    dc.GetLogPen(out);
    EXPECT_EQ(out.lopnColor, 1u);
}

// One brush cache entry: the brush made last serves the same style and colour again;
// a brush that stops being current is deleted, so an earlier colour is made anew.
TEST(SdcCache, BrushCacheHoldsTheBrushMadeLast)
{
    CDC img;
    ASSERT_TRUE(img.CreateImageDC(8, 8));
    SDC dc(&img, nullptr, 1);
    auto select = [&](COLORREF c) {
        LOGBRUSH lb;
        lb.lbColor = c;
        dc.SelectLogBrush(lb);
        LOGBRUSH made{};
        EXPECT_EQ(dc.m_currentBrush, dc.m_brushCache.Held()) << c;
        if (dc.m_currentBrush)
            dc.m_currentBrush->GetLogBrush(&made);
        return made.lbColor;
    };
    EXPECT_EQ(select(RGB(255, 0, 0)), 0x020000FFu);
    CBrush* red = dc.m_currentBrush;
    select(RGB(255, 0, 0));
    EXPECT_EQ(dc.m_currentBrush, red);  // same key: nothing made
    EXPECT_EQ(select(RGB(0, 0, 255)), 0x02FF0000u);
    EXPECT_EQ(select(RGB(255, 0, 0)), 0x020000FFu);  // made again
    LOGBRUSH out;
    dc.GetLogBrush(out);
    EXPECT_EQ(out.lbColor, RGB(255, 0, 0));
}

TEST(SdcMapping, ConversionsUseTheCacheAndRoundHalfTowardZero)
{
    SDC none;
    EXPECT_EQ(none.WorldToDeviceX(100), 0);
    EXPECT_EQ(none.DeviceToWorldY(100), 0);
    CDC img;
    ASSERT_TRUE(img.CreateImageDC(8, 8));
    SDC dc(&img, nullptr, 1);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(2, 2);
    dc.SetViewportExt(1, -1);
    dc.CacheMapping();
    EXPECT_EQ(dc.WorldToDeviceX(1), 0);    // 0.5
    EXPECT_EQ(dc.WorldToDeviceX(3), 1);    // 1.5
    EXPECT_EQ(dc.WorldToDeviceX(-3), -1);  // -1.5
    EXPECT_EQ(dc.WorldToDeviceY(3), -1);
    EXPECT_EQ(dc.DeviceToWorldX(5), 10);
    EXPECT_DOUBLE_EQ(dc.m_worldPerPixel, 2.0);
}

TEST(SdcMapping, WorldWindowAndFit)
{
    CDC img;
    ASSERT_TRUE(img.CreateImageDC(400, 300));
    const DgmScale scale(2, 2, 20.0, 100);  // 1 inch = 20 feet, 100 Lu per foot
    SDC dc(&img, &scale, 1);
    dc.SetWorldWindow(RECT{0, 0, 400, 300}, SPoint(1000, 2000));
    EXPECT_EQ(dc.m_mapMode, MM_ISOTROPIC);
    EXPECT_EQ(dc.m_windowExt, (SIZE{8333, 6250}));  // 4.17 in x 2000 Lu per inch
    EXPECT_EQ(dc.WorldToDeviceX(1000), 200);
    EXPECT_EQ(dc.WorldToDeviceY(2000), 150);
    EXPECT_LT(dc.WorldToDeviceY(2100), 150);         // y up
    EXPECT_NEAR(dc.m_zoom, 1.0, 0.001);

    // Zero width, positive height: the height decides.
    dc.FitWorldToDevice(RECT{0, 0, 400, 300}, WorldRect{0, 10000, 0, 0}, 0);
    EXPECT_NEAR(dc.DeviceToWorldY(0) - dc.DeviceToWorldY(300), 10000, 40);
    // Nothing to fit: the mapping stays.
    const SIZE before = dc.m_windowExt;
    dc.FitWorldToDevice(RECT{0, 0, 400, 300}, WorldRect{5, 5, 5, 5}, 0);
    EXPECT_EQ(dc.m_windowExt, before);
    // A tiny world: a world unit is never larger than 4 pixels, 2 when editing.
    dc.FitWorldToDevice(RECT{0, 0, 400, 300}, WorldRect{0, 3, 3, 0}, 0);
    EXPECT_NEAR(dc.m_worldPerPixel, 0.25, 0.005);
    dc.m_interactive = 1;
    dc.FitWorldToDevice(RECT{0, 0, 400, 300}, WorldRect{0, 3, 3, 0}, 0);
    EXPECT_NEAR(dc.m_worldPerPixel, 0.5, 0.005);
}

TEST(SdcMapping, ZoomToRectWithoutWidthPlacesAtZoomOne)
{
    CDC img;
    ASSERT_TRUE(img.CreateImageDC(400, 300));
    const DgmScale scale(2, 2, 20.0, 100);
    SDC dc(&img, &scale, 1);
    dc.m_zoom = 3.0;
    RECT device{0, 0, 400, 300};
    dc.ZoomToRect(1, device, WorldRect{500, 10000, 500, 0}); // top: the world's top meets the device's
    EXPECT_NEAR(dc.m_zoom, 1.0, 0.001);
    EXPECT_NEAR(dc.DeviceToWorldY(device.top), 10000, 25); // within a pixel
    EXPECT_EQ(dc.WorldToDeviceX(500), 200);
}

TEST(SdcMapping, UnitKindsZeroLeaveTheMappingAlone)
{
    CDC img;
    ASSERT_TRUE(img.CreateImageDC(100, 100));
    SDC dc(&img, nullptr, 1);
    dc.SetWorldWindow(RECT{0, 0, 100, 100}, SPoint(5, 5));
    EXPECT_EQ(dc.m_mapMode, MM_TEXT);
    EXPECT_EQ(dc.WorldToDeviceX(5), 5);
}

TEST(SdcFont, HeightsInTwipsAndWorldUnits)
{
    CDC img;
    ASSERT_TRUE(img.CreateImageDC(100, 100));
    const DgmScale scale(2, 2, 20.0, 100);
    SDC dc(&img, &scale, 1);
    LOGFONTW lf;
    lf.lfHeight = -200;  // 10 points
    lf.SetFaceName(L"Arial");
    dc.SelectLogFont(lf);
    EXPECT_EQ(dc.m_fontHeight, 278);  // 200 twips at 2000 Lu per inch
    EXPECT_EQ(dc.m_lineHeight, 278 + 28);
    dc.m_textZoom = 2.0;
    dc.SelectLogFont(lf);
    EXPECT_EQ(dc.m_fontHeight, 556);
    LOGFONTW out;
    dc.GetLogFont(out);
    EXPECT_EQ(out.lfHeight, -200);
    lf.lfHeight = 500;
    dc.SelectLogFont(lf);
    EXPECT_EQ(dc.m_fontHeight, 500);
    EXPECT_EQ(dc.m_lineHeight, 550);
    dc.GetLogFont(out);
    EXPECT_EQ(out.lfHeight, 500);

    CFont f;
    LOGFONTW ansi;
    ansi.lfCharSet = ANSI_CHARSET;
    EXPECT_TRUE(dc.CreateFont(f, &ansi));
    EXPECT_EQ(ansi.lfCharSet, DEFAULT_CHARSET);
}

// The font cache creates its fonts from the record as selected: an ANSI_CHARSET font
// keeps its character set (only SDC::CreateFont changes it) and is found again.
TEST(SdcFont, CachedFontsKeepTheCharacterSetTheyWereSelectedWith)
{
    CDC img;
    ASSERT_TRUE(img.CreateImageDC(100, 100));
    const DgmScale scale(2, 2, 20.0, 100);
    SDC dc(&img, &scale, 1);
    LOGFONTW lf;
    lf.lfHeight = -200;
    lf.lfCharSet = ANSI_CHARSET;
    lf.SetFaceName(L"Arial");
    dc.SelectLogFont(lf);
    dc.SelectLogFont(lf);
    ASSERT_EQ(dc.m_fontCache.Size(), 1);
    EXPECT_EQ(dc.m_fontCache.Keys().front().lfCharSet, ANSI_CHARSET);
    LOGFONTW made;
    ASSERT_NE(dc.m_currentFont, nullptr);
    ASSERT_TRUE(dc.m_currentFont->GetLogFont(&made));
    EXPECT_EQ(made.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(made.lfHeight, -278);
}

TEST(SdcFont, DefaultFontKeepsTheWholeFaceName)
{
    SdcEnvironment env;
    env.defaultFace = [] { return std::wstring(L"Times New Roman"); };
    SDC::SetEnvironment(env);
    SDC dc;
    LOGFONTW lf;
    dc.GetLogFont(lf);
    EXPECT_EQ(lf.FaceName(), L"Times New Roman");
    EXPECT_EQ(lf.lfHeight, 200);
    // Without a scale 200 twips are 0 Lu: the font is made with GDI height 0, the
    // device's default size.
    LOGFONTW made;
    ASSERT_NE(dc.m_currentFont, nullptr);
    ASSERT_TRUE(dc.m_currentFont->GetLogFont(&made));
    EXPECT_EQ(made.lfHeight, 0);
    SDC::SetEnvironment({});
}

TEST(SdcText, FormatTwipsAsPoints)
{
    EXPECT_EQ(FormatTwipsAsPoints(200), L"10");
    EXPECT_EQ(FormatTwipsAsPoints(210), L"10.5");
    EXPECT_EQ(FormatTwipsAsPoints(-200), L"10");
}

TEST(SdcDash, PatternRunsOnAcrossVertices)
{
    SDC dc;
    dc.m_dashUnit = 10;
    std::vector<double> pattern;
    dc.GetDashPattern(3, pattern);
    EXPECT_EQ(pattern, (std::vector<double>{80, 20, 20, 20}));
    std::vector<SPoint> list;
    size_t index = 0;
    double offset = 0;
    SDC::AppendDashPoints(SPoint(0, 0), SPoint(100, 0), pattern, index, offset, list);
    EXPECT_EQ(list, (std::vector<SPoint>{{0, 0}, {80, 0}, {100, 0}}));
    list.push_back(SPoint(100, 0));
    list.push_back(SPoint(100, 0));
    SDC::AppendDashPoints(SPoint(100, 0), SPoint(100, 100), pattern, index, offset, list);
    // The dot begun at (100,0) ends at (100,20); the next dash starts at (100,40).
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[5], SPoint(100, 20));
    EXPECT_EQ(list[6], SPoint(100, 40));
    dc.m_dashLength = 30;
    dc.m_gapLength = 0;
    dc.GetDashPattern(5, pattern);
    EXPECT_EQ(pattern, (std::vector<double>{80, 20}));
    dc.GetDashPattern(9, pattern);
    EXPECT_TRUE(pattern.empty());
}

namespace {
// The drawn pieces of a dash list (pairs from an even start) along the x axis, cut to [lo, hi].
std::vector<std::pair<int, int>> DashesWithin(const std::vector<SPoint>& list, int lo, int hi)
{
    std::vector<std::pair<int, int>> out;
    for (size_t i = 1; i < list.size(); i += 2) {
        const int a = std::max(std::min(list[i - 1].x, list[i].x), lo);
        const int b = std::min(std::max(list[i - 1].x, list[i].x), hi);
        if (a <= b)
            out.emplace_back(a, b);
    }
    return out;
}
} // namespace

TEST(SdcDash, WalkOverTheShownPartKeepsItsDashes)
{
    const std::vector<double> pattern{80, 20, 20, 20};
    struct Case {
        const char* name;
        int length;             // from (0,0) along +x
        double shownFrom, shownTo;
        size_t index;
        double offset;
    };
    const Case cases[] = {
        {"all shown", 1000, 0, 1000, 0, 0},
        {"middle shown", 100000, 50010, 50230, 0, 0},
        {"start shown", 100000, 0, 95, 1, 7},
        {"end shown", 100000, 99990, 100000, 2, 3.5},
        {"nothing shown", 100000, 100000, 100000, 3, 0},
        {"span edge on a dash end", 100000, 40080, 40160, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SPoint> full, shown;
        size_t fullIndex = c.index, shownIndex = c.index;
        double fullOffset = c.offset, shownOffset = c.offset;
        // Start with a dash open or not, as a corner of a path leaves it.
        if (c.index % 2) {
            full.push_back(SPoint(0, 0));
            shown.push_back(SPoint(0, 0));
        }
        SDC::AppendDashPoints(SPoint(0, 0), SPoint(c.length, 0), pattern, fullIndex, fullOffset, full);
        SDC::AppendDashPoints(SPoint(0, 0), SPoint(c.length, 0), pattern, shownIndex, shownOffset, shown,
                              c.shownFrom, c.shownTo);
        full.push_back(SPoint(c.length, 0));
        shown.push_back(SPoint(c.length, 0));
        EXPECT_EQ(DashesWithin(shown, int(c.shownFrom), int(c.shownTo)),
                  DashesWithin(full, int(c.shownFrom), int(c.shownTo)));
        // The next segment goes on in the same phase.
        EXPECT_EQ(shownIndex, fullIndex);
        EXPECT_DOUBLE_EQ(shownOffset, fullOffset);
        // Points only for the shown part and a cycle either side of it.
        EXPECT_LE(shown.size(), size_t((c.shownTo - c.shownFrom) / 20) + 4 * pattern.size());
    }
}

// A dashed line running millions of pattern cycles past the image draws what a short one
// in the same phase draws, and walks only the part over the image; however many cycles lie
// off the image, the part over it keeps its dashes.
TEST_F(PixelSdc, DashesFarPastTheImageAreNotWalked)
{
    SdcLogPen p;
    p.lopnWidth.x = 3;
    p.lopnColor = 0;
    p.dashKind = 1;
    const int far = 39000000;
    // A 40-unit cycle (975,000 cycles along the line) and a 20-unit one (1,950,000); the
    // lengths are whole cycles, so x = 0 is in phase 0 on both lines.
    for (const int unit : {4, 2}) {
        SCOPED_TRACE(unit);
        p.dashUnit = uint16_t(unit);
        CDC farImage, nearImage;
        ASSERT_TRUE(farImage.CreateImageDC(200, 120));
        ASSERT_TRUE(nearImage.CreateImageDC(200, 120));
        SDC farDc(&farImage, &pixels, 1), nearDc(&nearImage, &pixels, 1);
        for (SDC* d : {&farDc, &nearDc}) {
            d->SetWorldWindow(RECT{0, 0, 200, 120}, SPoint());
            d->SelectLogPen(p);
            d->SetBkMode(TRANSPARENT);
        }
        farDc.MoveTo(-far, -50);
        farDc.LineTo(SPoint(240, -50));
        nearDc.MoveTo(-40, -50);
        nearDc.LineTo(SPoint(240, -50));
        // A path turning on the image: both segments mostly off it, the corner in phase 20.
        const SPoint farPath[] = {{-far / 2, -90}, {100, -90}, {100, -far / 2}};
        const SPoint nearPath[] = {{-40, -90}, {100, -90}, {100, -200}};
        farDc.Polyline(farPath, 3);
        nearDc.Polyline(nearPath, 3);
        int differing = 0, inked = 0, gaps = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x) {
                const COLORREF c = farImage.GetImage()->GetPixel(x, y);
                differing += c != nearImage.GetImage()->GetPixel(x, y);
                inked += c == 0;
            }
        for (int x = 0; x < 200; ++x)
            gaps += farImage.GetImage()->GetPixel(x, 50) == 0xFFFFFFu;
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 400);
        EXPECT_GT(gaps, 5);

        double shownFrom = 0, shownTo = HUGE_VAL;
        ASSERT_TRUE(farDc.ShownSpan(SPoint(-far, -50), SPoint(240, -50), 3, shownFrom, shownTo));
        EXPECT_NEAR(shownFrom, far, 10);
        EXPECT_NEAR(shownTo, far + 200, 10);
        std::vector<double> pattern;
        farDc.GetDashPattern(1, pattern);
        std::vector<SPoint> list;
        size_t index = 0;
        double offset = 0;
        SDC::AppendDashPoints(SPoint(-far, -50), SPoint(240, -50), pattern, index, offset, list, shownFrom,
                              shownTo);
        EXPECT_LT(list.size(), size_t(1200 / (10 * unit)));
    }
}

TEST_F(PixelSdc, WideDashedLineLeavesGaps)
{
    SdcLogPen p;
    p.lopnWidth.x = 3;
    p.lopnColor = 0;
    p.dashKind = 1;
    p.dashUnit = 4;  // 32 drawn, 8 open
    dc->SelectLogPen(p);
    dc->SetBkMode(TRANSPARENT);
    dc->MoveTo(0, -50);
    dc->LineTo(100, -50);
    EXPECT_EQ(Px(10, 50), 0u);
    EXPECT_EQ(Px(36, 50), 0xFFFFFFu);
    EXPECT_EQ(Px(50, 50), 0u);
    // With an opaque background the gaps show the background colour.
    dc->SetBkMode(OPAQUE);
    dc->SetBkColor(RGB(255, 0, 0));
    dc->MoveTo(0, -80);
    dc->LineTo(100, -80);
    EXPECT_EQ(Px(36, 80), RGB(255, 0, 0));
    EXPECT_EQ(Px(10, 80), 0u);
}

TEST_F(PixelSdc, AllZeroPatternDrawsThePlainLine)
{
    SdcLogPen p;
    p.lopnWidth.x = 3;
    p.dashKind = 5;  // no custom lengths and a zero unit: 8u, 2u of zero
    dc->SelectLogPen(p);
    dc->MoveTo(0, -50);
    EXPECT_TRUE(dc->LineTo(100, -50));
    EXPECT_EQ(Px(50, 50), 0u);
    const SPoint pts[] = {{0, -90}, {150, -90}};
    EXPECT_TRUE(dc->Polyline(pts, 2));
    EXPECT_EQ(Px(120, 90), 0u);
}

// One point is no line for the device: the paths that hand the points to the device
// polyline pass its refusal on, the context's own paths answer TRUE.
// A quarter circle from the left of its circle to the top, counting its tracings.
struct QuarterArc : SdcArc {
    SPoint c;
    int32_t r = 80;
    mutable int traced = 0;
    bool IsStraight() const override { return false; }
    SPoint GetStartPoint() const override { return SPoint(c.x - r, c.y); }
    SPoint GetEndPoint() const override { return SPoint(c.x, c.y + r); }
    SPoint GetCenter() const override { return c; }
    int32_t GetRadius() const override { return r; }
    int GetDirection() const override { return 1; }
    double GetSagitta() const override { return r * (1 - std::sqrt(0.5)); }
    int AppendPoints(std::vector<SPoint>& points, double) const override
    {
        ++traced;
        const int32_t d = int32_t(r * std::sqrt(0.5));
        points.insert(points.end(), {GetStartPoint(), SPoint(c.x - d, c.y + d), GetEndPoint()});
        return 3;
    }
};

// An arc whose circle's box passes the coordinate range cannot go to GDI: it is drawn
// from its points, as when GDI's Arc fails.
TEST_F(PixelSdc, ArcBoxPastTheCoordinateRangeIsDrawnFromItsPoints)
{
    const struct {
        SPoint centre;
        int traced;
    } cases[] = {
        {{100, -100}, 0},             // in range: GDI's arc
        {{INT32_MAX - 50, -100}, 1},  // right side past the range
        {{100, INT32_MIN + 50}, 1},   // bottom past the range
    };
    for (const auto& c : cases) {
        QuarterArc arc;
        arc.c = c.centre;
        EXPECT_TRUE(dc->DrawArc(arc));
        EXPECT_EQ(arc.traced, c.traced) << c.centre.x << "," << c.centre.y;
    }
}

TEST_F(PixelSdc, OnePointPolylineResultByPath)
{
    struct Case {
        const char* name;
        int width, dashKind, dashUnit, rop;
        int points;
        BOOL result;
    };
    const Case cases[] = {
        {"solid copy pen moves and draws to itself", 3, 0, 0, R2_COPYPEN, 1, TRUE},
        {"solid xor pen goes to the device", 0, 0, 0, R2_XORPEN, 1, FALSE},
        {"thin dashed pen goes to the device", 0, 1, 4, R2_COPYPEN, 1, FALSE},
        {"wide all-zero pattern falls back to the device", 3, 5, 0, R2_COPYPEN, 1, FALSE},
        {"wide dashed pen walks its own dashes", 3, 1, 4, R2_COPYPEN, 1, TRUE},
        {"thin dashed pen with two points", 0, 1, 4, R2_COPYPEN, 2, TRUE},
    };
    const SPoint pts[] = {{20, -20}, {120, -20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SdcLogPen p;
        p.lopnWidth.x = c.width;
        p.dashKind = uint16_t(c.dashKind);
        p.dashUnit = uint16_t(c.dashUnit);
        dc->SelectLogPen(p);
        const int before = dc->SetROP2(c.rop);
        EXPECT_EQ(dc->Polyline(pts, c.points), c.result);
        dc->SetROP2(before);
    }
}

TEST_F(PixelSdc, PolygonFillsAndXorBlitRestores)
{
    LOGBRUSH lb;
    lb.lbColor = RGB(0, 0, 255);
    dc->SelectLogBrush(lb);
    const SPoint tri[] = {{10, -10}, {60, -10}, {10, -60}};
    dc->DrawPolygon(tri, 3);
    EXPECT_EQ(Px(20, 20), RGB(0, 0, 255));
    EXPECT_EQ(Px(55, 55), 0xFFFFFFu);

    CDC other;
    ASSERT_TRUE(other.CreateImageDC(200, 120));
    other.FillSolidRect(RECT{0, 0, 200, 120}, RGB(0, 255, 0));
    SDC src(&other, &pixels, 1);
    RECT memo{};
    const RECT world{0, 0, 50, -50};
    ASSERT_TRUE(dc->XorBlitFrom(src, world, &memo));
    EXPECT_EQ(memo, (RECT{0, 0, 50, 50}));
    EXPECT_EQ(Px(20, 20), RGB(0, 255, 255));
    ASSERT_TRUE(dc->XorBlitFrom(src, RECT{99, 99, 99, 99}, &memo));  // the memo decides
    EXPECT_EQ(Px(20, 20), RGB(0, 0, 255));
    EXPECT_EQ(Px(45, 45), 0xFFFFFFu);
    EXPECT_EQ(dc->m_mapMode, MM_ISOTROPIC);  // mapping given back
}

TEST_F(PixelSdc, GradientMeshes)
{
    kRect r(SPoint(100, -60), 100, 60, 0);
    EXPECT_FALSE(dc->BuildLinearGradient(r, {{0, RGB(255, 0, 0)}}));
    EXPECT_TRUE(dc->BuildLinearGradient(r, {{0, RGB(255, 0, 0)}, {0.5, 0}, {1, RGB(0, 0, 255)}}));
    EXPECT_EQ(dc->m_gradientVertices.size(), 8u);
    EXPECT_EQ(dc->m_gradientTriangles.size(), 4u);
    EXPECT_EQ(dc->m_gradientVertices[0].Red, 0xFF00);
    for (auto [angle, points] : {std::pair{0.2618, 24}, {0.0174533, 45}, {3.0, 3}}) {
        EXPECT_TRUE(dc->BuildRadialGradient(r, 0.5, 0, 0, 0xFFFFFF, angle));
        EXPECT_EQ(dc->m_gradientVertices.size(), size_t(points + 1)) << angle;
        EXPECT_EQ(dc->m_gradientTriangles.size(), size_t(points));
    }
    EXPECT_TRUE(dc->FillGradient());
    EXPECT_EQ(Px(100, 60), 0u);  // the focus colour at the centre
    dc->ClearGradient();
    EXPECT_TRUE(dc->m_gradientVertices.empty());
}

TEST_F(PixelSdc, SetGrayedRebuildsThePen)
{
    SdcLogPen p;
    p.lopnColor = 0;
    dc->SelectLogPen(p);
    dc->SetGrayed(1);
    LOGPEN lp;
    ASSERT_TRUE(dc->m_currentPen->GetLogPen(&lp));
    EXPECT_EQ(lp.lopnColor, 0x808080u);
    dc->MoveTo(0, -10);
    dc->LineTo(50, -10);
    EXPECT_EQ(Px(20, 10), 0x808080u);
}

TEST_F(PixelSdc, BreakTextLinesModes)
{
    SelectMono(20);  // 12 world units per character
    ASSERT_GT(dc->m_lineHeight, 0);
    const WorldRect wide{0, 0, 1000, -1000};
    SIZE extent;
    std::vector<std::wstring> lines;
    dc->BreakTextLines(extent, L"   \r\n  ", lines, wide, 1);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(extent, (SIZE{0, 0}));

    dc->BreakTextLines(extent, L"ab\r\n\r\ncd", lines, wide, 1);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"ab", L"", L"cd"}));
    EXPECT_EQ(extent.cy, 3 * dc->m_lineHeight);

    const WorldRect narrow{0, 0, 70, -1000};  // five characters
    dc->BreakTextLines(extent, L"abcd-efghij", lines, narrow, 1);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"abcd-", L"efghi", L"j"}));
    dc->BreakTextLines(extent, L"abcdefg", lines, WorldRect{0, 0, 5, -1000}, 1);
    EXPECT_EQ(lines.size(), 7u);  // at least one character a line
    dc->BreakTextLines(extent, L"abcd-efghij", lines, narrow, 2);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"abcd-efghij"}));
    dc->BreakTextLines(extent, L"one two three", lines, WorldRect{0, 0, 10, -10}, 0);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"one two three"}));
    dc->BreakTextLines(extent, L"aa bb cc", lines, narrow, 1);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"aa bb", L"cc"}));

    // Two lines of room for eight words: re-balanced into two lines of half the width.
    const WorldRect low{0, 0, 40, -(2 * dc->m_lineHeight)};
    dc->BreakTextLines(extent, L"aa bb cc dd ee ff gg hh", lines, low, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"aa bb cc dd ee");
    EXPECT_EQ(lines[1], L"ff gg hh ");
    EXPECT_GE(extent.cx, 138);

    // 53 characters (636 units) re-balanced into 13 lines: a line is complete only at
    // 636 / 13 = 48.9 units, so the four-letter first word (48) does not end a line.
    const std::wstring many = L"aaaa bb bb bb bb bb bb bb bb bb bb bb bb bb bb bb c c";
    ASSERT_EQ(many.size(), 53u);
    dc->BreakTextLines(extent, many, lines, WorldRect{0, 0, 24, -(13 * dc->m_lineHeight)}, 2);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], L"aaaa bb");
}

TEST_F(PixelSdc, BreakTextLinesCutsAfterTheInstalledHyphen)
{
    SelectMono(20);
    const WorldRect sixChars{0, 0, 75, -1000};
    SetTextBreakHyphen([] { return L'~'; });
    SIZE extent;
    std::vector<std::wstring> lines;
    dc->BreakTextLines(extent, L"abc~efghij", lines, sixChars, 1);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"abc~", L"efghij"}));
    dc->BreakTextLines(extent, L"abc-efghij", lines, sixChars, 1);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"abc-ef", L"ghij"}));
    SetTextBreakHyphen(nullptr);
    dc->BreakTextLines(extent, L"abc-efghij", lines, sixChars, 1);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"abc-", L"efghij"}));
}

TEST_F(PixelSdc, SplitTextToFit)
{
    std::wstring fitting, overflow;
    std::vector<std::wstring> lines;
    dc->SplitTextToFit(L"aaa bbb", WorldRect{0, 0, 500, -5}, fitting, overflow, &lines);
    EXPECT_EQ(overflow, L"aaa bbb");  // no font yet: nothing fits
    SelectMono(20);
    const int lh = dc->m_lineHeight;
    dc->SplitTextToFit(L"aaa bbb\r\n", WorldRect{0, 0, 500, -(lh - 1)}, fitting, overflow, &lines);
    EXPECT_EQ(fitting, L"");
    EXPECT_EQ(overflow, L"aaa bbb");
    dc->SplitTextToFit(L"aaa bbb", WorldRect{0, 0, 500, -(3 * lh)}, fitting, overflow, &lines);
    EXPECT_EQ(fitting, L"aaa bbb");
    EXPECT_EQ(overflow, L"");
    // Room for two lines of four characters and a text of four: one line fits.
    dc->SplitTextToFit(L"aaa bbb ccc ddd", WorldRect{0, 0, 48, -(2 * lh)}, fitting, overflow, &lines);
    EXPECT_EQ(fitting, L"aaa ");
    EXPECT_EQ(overflow, L"bbb ccc ddd");
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"aaa "}));
}

TEST(SdcWrap, WrapTextToLinesContract)
{
    auto perChar = [](const std::wstring& s, int w) { return std::min<int>(int(s.size()), w); };
    std::vector<std::wstring> lines;
    // A word that fills the width keeps the space after it; the next word starts the
    // next line whole.
    const struct {
        const wchar_t* text;
        int width;
        std::vector<std::wstring> lines;
    } words[] = {
        {L"ab cd ef", 5, {L"ab cd ", L"ef"}},
        {L"aaaa bbbb", 4, {L"aaaa ", L"bbbb"}},
        {L"ab cdefg", 4, {L"ab ", L"cdef", L"g"}},
        {L"abcdefghijkl", 5, {L"abcde", L"fghij", L"kl"}},
    };
    for (const auto& w : words) {
        EXPECT_EQ(WrapTextToLines(w.text, w.width, 10, perChar, lines), int(std::wcslen(w.text)));
        EXPECT_EQ(lines, w.lines) << Unicode::ToUtf8(w.text);
    }
    EXPECT_EQ(WrapTextToLines(L"ab\r\n\r\ncd", 5, 10, perChar, lines), 8);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"ab", L"", L"cd"}));
    EXPECT_EQ(WrapTextToLines(L"abcdefgh", 3, 0, perChar, lines), 3);  // 0 lines count as 1
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"abc"}));
    EXPECT_EQ(WrapTextToLines(L"ab cd", 3, 2, perChar, lines), 5);  // the last line ends the text
    // Nothing fits: one character a line; the second line would not end the text.
    EXPECT_EQ(WrapTextToLines(L"abc", 3, 2, [](const std::wstring&, int) { return 0; }, lines), 1);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"a"}));
    // An empty text gives no line at all; an empty paragraph between two gives one.
    lines.assign(1, L"stale");
    EXPECT_EQ(WrapTextToLines(L"", 5, 3, perChar, lines), 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(WrapTextToLines(L"a\r\n\r\nb", 5, 3, perChar, lines), 6);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"a", L"", L"b"}));
}

TEST(SdcOffscreen, FontCopyCharacterHeightAndLineSpacing)
{
    // Line spacing |h| + max(2, ceil(|h| / 10)) of the kept height (0 kept as 1).
    const struct {
        int32_t given, kept, spacing;
    } cases[] = {{0, 1, 3}, {5, 5, 7}, {20, 20, 22}, {-21, -21, 24}, {25, 25, 28}, {101, 101, 112}};
    for (const auto& c : cases) {
        kOffscreen surface;
        ASSERT_TRUE(surface.Create(50, 40));
        LOGFONTW font{};
        font.lfHeight = c.given;
        font.SetFaceName(L"Arial");
        surface.SetFont(font);
        EXPECT_EQ(surface.GetFont().lfHeight, c.kept) << c.given;
        EXPECT_EQ(surface.GetLineSpacing(), c.spacing) << c.given;
        if (c.given != 0)
            EXPECT_EQ(font.lfHeight, -std::abs(c.given)) << c.given;  // a character height
    }
    // A surface that was not made keeps only the copy: no spacing, the caller's font untouched.
    kOffscreen none;
    LOGFONTW font{};
    font.lfHeight = 0;
    none.SetFont(font);
    EXPECT_EQ(none.GetFont().lfHeight, 1);
    EXPECT_EQ(font.lfHeight, 0);
    EXPECT_EQ(none.GetLineSpacing(), 0);
    font.lfHeight = 30;
    none.SetFont(font);
    EXPECT_EQ(font.lfHeight, 30);
    EXPECT_EQ(none.GetLineSpacing(), 0);
}

TEST_F(PixelSdc, TextLinesAngleAndAlignment)
{
    SelectMono(20);
    const WorldRect rect{20, -10, 180, -100};
    const std::vector<std::wstring> lines{L"abc", L"de"};
    SPointQuad plain, nearZero, seven, direct;
    dc->MeasureTextLines(plain, lines, rect, 0, 0);
    dc->MeasureTextLines(nearZero, lines, rect, 0.004, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(nearZero.pt[i], plain.pt[i]);
    dc->MeasureTextLines(seven, lines, rect, 7.0, 0);
    dc->MeasureTextLines(direct, lines, rect, 7.0 - 6.28318531, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(seven.pt[i], direct.pt[i]);
    EXPECT_NE(seven.pt[0], plain.pt[0]);

    // Right-aligned right-to-left text moves left by a quarter of the cell height.
    dc->m_hAlign = 2;
    SPointQuad measured, drawn;
    dc->MeasureTextLines(measured, lines, rect, 0, 0);
    dc->m_textAlignExtra = TA_RTLREADING;
    dc->DrawTextLines(drawn, lines, rect, 0);
    TEXTMETRICW tm;
    dc->GetTextMetricsW(&tm);
    EXPECT_EQ(drawn.pt[2].x - 2, measured.pt[2].x - tm.tmHeight / 4);
    dc->m_textAlignExtra = 0;
}

TEST_F(PixelSdc, DrawTextAtBottomAlignsLeft)
{
    SelectMono(20);
    dc->m_vAlign = 2;
    dc->m_hAlign = 1;  // ignored for bottom alignment
    ASSERT_TRUE(dc->DrawTextAt(100, -60, L"HHH"));
    int left = 200, bottom = -1;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
            if (GetRValue(Px(x, y)) < 128) {
                left = std::min(left, x);
                bottom = std::max(bottom, y);
            }
    EXPECT_GE(left, 100);
    EXPECT_LE(left, 104);
    EXPECT_LT(bottom, 60);
    EXPECT_EQ(image.GetTextAlign(), 0u);  // alignment reset
}

// A rotated block's background is filled without an outline, whatever pen the context
// holds: none yet (its default would be selected), or a wide dashed one.
TEST_F(PixelSdc, RotatedTextBackgroundIgnoresTheContextPen)
{
    SelectMono(20);
    dc->m_textBkColor = RGB(0, 255, 0);
    dc->m_penColor = RGB(255, 0, 0);
    SdcLogPen dashed;
    dashed.lopnWidth.x = 6;
    dashed.lopnColor = RGB(255, 0, 0);
    dashed.dashKind = 1;
    dashed.dashUnit = 4;
    for (const bool wideDashes : {false, true}) {
        image.FillSolidRect(RECT{-5000, -5000, 5000, 5000}, RGB(255, 255, 255));
        if (wideDashes)
            dc->SelectLogPen(dashed);
        SPointQuad box;
        dc->DrawTextLines(box, {L"HHHH", L"HH"}, WorldRect{40, -20, 160, -100}, 0.5);
        int red = 0, green = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x) {
                const COLORREF c = Px(x, y);
                red += GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) < 80;
                green += GetGValue(c) > 200 && GetRValue(c) < 80;
            }
        EXPECT_EQ(red, 0) << wideDashes;
        EXPECT_GT(green, 1500) << wideDashes;  // the whole block is painted
    }
}
