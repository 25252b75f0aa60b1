// Screen, output and off-screen drawing of a drawing and its layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "drawing/drawing.h"
#include "drawing/drawing_event_kinds.h"
#include "drawing/drawing_test_kinds.h"
#include "shapes/style_elements.h"
#include "shapes/drawing_context.h"
#include "tests/support/temp_dir.h"

namespace {

std::filesystem::path DataDir()
{
    const char* d = std::getenv("VISTREL_TEST_DATA_DIR");
    return std::filesystem::path(d ? d : VISTREL_TEST_DATA_DIR) / "drawing";
}

tQuad* Quad(kLayer* l, int32_t a, int32_t t, int32_t r, int32_t b, COLORREF fill, COLORREF line = 0)
{
    auto* q = new tQuad(a, t, r, b);
    l->AddShape(q, false);
    q->GetStyle().SetFillColorRGB(fill, 1, 0);
    q->GetStyle().SetLineColorRGB(line, 0);
    return q;
}

// The fixture scene: a street-grey band, a red square, a blue square over it, and a
// shape that is left out of printed output.
std::unique_ptr<kDrawing> Scene()
{
    auto d = std::make_unique<kDrawing>(L"Render", DgmScale(2, 2, 20.0, 100));
    kLayer* back = d->AddLayer(L"Streets");
    kLayer* front = d->AddLayer(L"Symbols");
    Quad(back, -1000, 200, 3000, -200, 0x808080);
    Quad(front, 0, 1500, 1000, 500, 0x0000FF);
    Quad(front, 600, 1100, 1600, 100, 0xFF0000, 0x00FF00);
    Quad(front, 2000, 1500, 2500, 1000, 0x00FFFF)->FlagWord |= 0x2000;  // SuppressPrint
    return d;
}

// A box with a caption above it whose height follows the text zoom, as a label's text
// does: its extent with text and its drawing both reach the caption's top.
class tCaptioned : public tQuad {
public:
    tCaptioned(int32_t l, int32_t t, int32_t r, int32_t b, int32_t caption) : tQuad(l, t, r, b), caption(caption) {}
    int32_t caption;
    int32_t CaptionTop(const SDC& dc) const { return p[0].y + int32_t(std::lround(caption * dc.GetTextZoomX())); }
    WorldRect GetExtent(SDC& dc, bool withText) const override
    {
        WorldRect r = GetBounds();
        if (withText)
            r.top = CaptionTop(dc);
        return r;
    }
    void Draw(SDC& dc) override
    {
        kStyleSelector sel(dc, GetStyle());
        const int32_t top = CaptionTop(dc);
        const SPoint q[4] = {SPoint(p[0].x, top), SPoint(p[1].x, top), p[2], p[3]};
        dc.DrawPolygon(q, 4);
    }
};

// A wide black box with a caption as high as the box at text zoom 1.
std::unique_ptr<kDrawing> Captioned()
{
    auto d = std::make_unique<kDrawing>(L"Captioned", DgmScale(2, 2, 20.0, 100));
    auto* c = new tCaptioned(0, 1000, 10000, 0, 1000);
    d->AddLayer(L"Symbols")->AddShape(c, false);
    c->GetStyle().SetFillColorRGB(0, 1, 0);
    c->GetStyle().SetLineColorRGB(0, 0);
    return d;
}

// Share of pixels whose channels differ by more than tolerance.
double DifferentShare(cairo_surface_t* a, const CBitmap& b, int tolerance)
{
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (b.GetSize().cx != w || b.GetSize().cy != h)
        return 1.0;
    cairo_surface_flush(a);
    const uint8_t* d = cairo_image_surface_get_data(a);
    const int stride = cairo_image_surface_get_stride(a);
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = *reinterpret_cast<const uint32_t*>(d + y * stride + x * 4);
            const COLORREF c = b.GetPixel(x, y);
            const int dr = std::abs(int((v >> 16) & 0xFF) - int(c & 0xFF));
            const int dg = std::abs(int((v >> 8) & 0xFF) - int((c >> 8) & 0xFF));
            const int db = std::abs(int(v & 0xFF) - int((c >> 16) & 0xFF));
            if (std::max({dr, dg, db}) > tolerance)
                ++differ;
        }
    return double(differ) / (w * h);
}

TEST(DrawingRender, BitmapMatchesTheGoldenImage)
{
    auto d = Scene();
    WorldRect fitted;
    std::unique_ptr<CBitmap> bmp = d->RenderToBitmap(0, 96, 2 * 2540, 2 * 2540, 254, 1, &fitted, 0, nullptr);
    ASSERT_NE(bmp, nullptr);
    // Fitted to the printed content: wide and low.
    EXPECT_EQ(bmp->GetSize().cx, 192);
    EXPECT_LT(bmp->GetSize().cy, 192);
    EXPECT_EQ(fitted, (WorldRect{-1000, 1500, 3000, -200}));
    const std::filesystem::path golden = DataDir() / "render_golden.png";
    if (std::getenv("VISTREL_WRITE_GOLDEN"))
        bmp->WritePng(golden.string());
    cairo_surface_t* g = cairo_image_surface_create_from_png(golden.string().c_str());
    ASSERT_EQ(cairo_surface_status(g), CAIRO_STATUS_SUCCESS) << golden;
    EXPECT_LT(DifferentShare(g, *bmp, 24), 0.01);
    // The picture is what the golden shows: blue over red over grey, no suppressed shape.
    EXPECT_EQ(bmp->GetPixel(96, bmp->GetSize().cy - 16), 0x808080u);
    cairo_surface_destroy(g);
}

TEST(DrawingRender, BitmapSizesFollowTheRequest)
{
    auto d = Scene();
    struct Case {
        int dpi, width, height, margin, fit;
        long cx, cy;
        COLORREF corner;
    } cases[] = {
        {96, 1482, 847, 100, 0, 56, 32, 0xC0C0C0},      // icon size: grey, no minimum
        {100, 1270, 1270, 100, 0, 100, 100, 0xFFFFFF},  // half an inch at 100 dpi
        {100, 1270, 1270, 0, 0, 104, 104, 0xFFFFFF},    // margin 0 grows by 4
        {96, 254, 254, 25, 0, 100, 100, 0xFFFFFF},      // below the minimum
        // fit: the wide, low scene (4000 x 1700 units) in a square: 180 px of content
        // across, 1700 / 4000 of that high, plus twice the 10 px margin
        {100, 5080, 5080, 254, 1, 200, 96, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        auto bmp = d->RenderToBitmap(0, int16_t(c.dpi), c.width, c.height, c.margin, c.fit, nullptr, 0, nullptr);
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(bmp->GetSize().cx, c.cx) << c.width;
        EXPECT_EQ(bmp->GetSize().cy, c.cy) << c.width;
        EXPECT_EQ(bmp->GetPixel(0, 0), c.corner) << c.width;
    }
    kDrawing empty(L"Empty", DgmScale(2, 2, 20.0, 100));
    empty.AddLayer(L"Symbols");
    EXPECT_EQ(empty.RenderToBitmap(0, 96, 2540, 2540, 0, 0, nullptr, 0, nullptr), nullptr);
    EXPECT_TRUE(empty.Qry_Bitmap(0, 96, 2540, 2540, 0, 0, nullptr).empty());
    std::vector<uint8_t> emf;
    int32_t w = 2540, h = 2540;
    EXPECT_FALSE(empty.CreateEnhancedMetafile(emf, &w, &h, 0, 1));
}

// A form's alignment lines: drawn in the interactive editor only, from the two lists
// (empty items skipped), across the 8.5 x 11 inch page.
TEST(DrawingRender, AlignmentLinesOnlyInTheInteractiveEditor)
{
    kDrawing d(L"Form", DgmScale(2, 4, 1.0, 1000));  // world inches, 1000 units each
    d.SetProperty(82, L"1");
    int32_t in = 0;
    ASSERT_TRUE(d.GetScale().ParseUserLength(L"1 in", in));
    Quad(d.AddLayer(L"Form Entry"), in, -in, 2 * in, -2 * in, 0xFFFFFF, 0xFFFFFF);
    d.SetProperty(1004, L"1 in;;3 in");
    d.SetProperty(1005, L"5 in");
    d.DrawingFlags |= 0x8;
    {
        std::vector<int32_t> xs, ys;
        d.GetAlignmentLines(xs, ys);
        int32_t three = 0, five = 0;
        ASSERT_TRUE(d.GetScale().ParseUserLength(L"3 in", three));
        ASSERT_TRUE(d.GetScale().ParseUserLength(L"5 in", five));
        ASSERT_EQ(xs, (std::vector<int32_t>{in, three}));
        ASSERT_EQ(ys, (std::vector<int32_t>{-five}));
    }
    struct Case {
        int interactive, formEntry;
        bool output;
        int columns, rows;
    } cases[] = {{1, 0, false, 2, 1}, {1, 1, false, 0, 0}, {0, 0, false, 0, 0}, {1, 0, true, 0, 0}};
    for (const Case& c : cases) {
        CDC img;
        ASSERT_TRUE(img.CreateImageDC(425, 550));
        img.FillSolidRect(RECT{0, 0, 425, 550}, 0xFFFFFF);
        {
            SDC dc(&img, &d.GetScale(), 1);
            dc.m_interactive = c.interactive;
            dc.m_formEntry = c.formEntry;
            dc.FitWorldToDevice(RECT{0, 0, 425, 550}, WorldRect{0, 0, int32_t(8.5 * in), -11 * in}, 0);
            if (c.output)
                d.DrawLayers(dc, 0);
            else
                d.Draw(dc);
        }
        const CBitmap* bmp = img.GetImage();
        ASSERT_NE(bmp, nullptr);
        auto blue = [&](int x, int y) {
            const COLORREF p = bmp->GetPixel(x, y);
            return ((p >> 16) & 0xFF) > 0xC0 && (p & 0xFF) < 0xA0 && ((p >> 8) & 0xFF) < 0xA0;
        };
        int columns = 0, rows = 0;
        for (int x = 1; x < 425; ++x)
            columns += blue(x, 400) && !blue(x - 1, 400);
        for (int y = 1; y < 550; ++y)
            rows += blue(300, y) && !blue(300, y - 1);
        EXPECT_EQ(columns, c.columns) << c.interactive << c.formEntry << c.output;
        EXPECT_EQ(rows, c.rows) << c.interactive << c.formEntry << c.output;
        // The vertical lines run the page's whole height.
        if (c.columns) {
            EXPECT_TRUE(blue(50, 2) || blue(49, 2) || blue(51, 2));
        }
    }
}

// A monochrome request holds only black and white; any other is drawn in colour.
TEST(DrawingRender, MonochromeRequestGivesABlackAndWhiteBitmap)
{
    auto d = Scene();
    for (int16_t bits : {int16_t(1), int16_t(24)}) {
        auto bmp = d->RenderToBitmap(bits, 96, 2540, 2540, 100, 0, nullptr, 0, nullptr);
        ASSERT_NE(bmp, nullptr);
        size_t other = 0;
        for (int y = 0; y < bmp->GetSize().cy; ++y)
            for (int x = 0; x < bmp->GetSize().cx; ++x) {
                const COLORREF c = bmp->GetPixel(x, y) & 0xFFFFFF;
                other += c != 0 && c != 0xFFFFFF;
            }
        if (bits == 1) {
            EXPECT_EQ(other, 0u);
        } else {
            EXPECT_GT(other, 0u);
        }
    }
}

TEST(DrawingRender, RegionDrawsOnlyWhatItCovers)
{
    auto d = Scene();
    WorldRect out;
    const WorldRect region{5000, 6000, 6000, 5000};  // far from the drawing
    auto bmp = d->RenderToBitmap(0, 96, 2540, 2540, 100, 0, &out, 0, &region);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(out, region);
    for (int y = 0; y < bmp->GetSize().cy; y += 7)
        for (int x = 0; x < bmp->GetSize().cx; x += 7)
            ASSERT_EQ(bmp->GetPixel(x, y), 0xFFFFFFu);
}

TEST(DrawingRender, PackedDibHasHeaderAndBottomUpRows)
{
    auto d = Scene();
    std::vector<uint8_t> dib = d->Qry_Bitmap(8, 96, 2540, 2540, 100, 0, nullptr);
    ASSERT_GE(dib.size(), 40u);
    auto u32 = [&](size_t at) { return uint32_t(dib[at]) | uint32_t(dib[at + 1]) << 8 | uint32_t(dib[at + 2]) << 16 | uint32_t(dib[at + 3]) << 24; };
    EXPECT_EQ(u32(0), 40u);
    EXPECT_EQ(u32(4), 100u);
    EXPECT_EQ(u32(8), 100u);
    EXPECT_EQ(dib[14], 24);
    EXPECT_EQ(u32(24), 0u);  // no resolution
    EXPECT_EQ(u32(28), 0u);
    EXPECT_EQ(dib.size(), 40u + 300u * 100u);
    std::vector<uint8_t> mono = d->Qry_Bitmap(1, 96, 2540, 2540, 100, 0, nullptr);
    ASSERT_GE(mono.size(), 48u);
    EXPECT_EQ(mono[14], 1);
    EXPECT_EQ(mono.size(), 48u + 16u * 100u);
}

TEST(DrawingRender, FormPageSizeIsReadAndClamped)
{
    kDrawing d(L"Form", DgmScale(2, 2, 20.0, 100));
    struct {
        const wchar_t *w, *h;
        double ew, eh;
    } cases[] = {{L"", L"", 8.5, 11}, {L"9.5 in", L"", 9.5, 11}, {L"2", L"40", 4, 36}, {L"wide", L"12 in", 8.5, 12}};
    for (const auto& c : cases) {
        d.SetProperty(1010, c.w);
        d.SetProperty(1011, c.h);
        double w = 0, h = 0;
        d.GetFormPageSize(w, h);
        EXPECT_DOUBLE_EQ(w, c.ew) << c.w;
        EXPECT_DOUBLE_EQ(h, c.eh) << c.h;
    }
}

TEST(DrawingRender, ListedShapesAndInactiveLayers)
{
    auto d = Scene();
    CDC img;
    ASSERT_TRUE(img.CreateImageDC(200, 200));
    SDC dc(&img, &d->GetScale(), 1);
    dc.FitWorldToDevice(RECT{0, 0, 200, 200}, d->GetBounds(), 4);
    kLayer* symbols = d->FindLayer(L"Symbols");
    std::vector<int32_t> ids;
    for (kShape* s : symbols->GetShapes().Shapes())
        ids.push_back(s->GetId());
    EXPECT_TRUE(d->DrawLayerShapes(dc, L"Symbols", ids));
    ids.push_back(999);
    EXPECT_FALSE(d->DrawLayerShapes(dc, L"Symbols", ids));
    EXPECT_FALSE(d->DrawLayerShapes(dc, L"Nowhere", {}));

    // In the interactive editor the layers other than the active one are grey.
    d->SetActiveLayer(L"Symbols", nullptr);
    dc.m_interactive = 1;
    img.FillSolidRect(RECT{0, 0, 200, 200}, 0xFFFFFF);
    d->Draw(dc);
    const CBitmap& px = *img.GetImage();
    const int rx = dc.WorldToDeviceX(1400), ry = dc.WorldToDeviceY(300);
    EXPECT_EQ(px.GetPixel(rx, ry), 0xFF0000u);  // the active layer keeps its colours
    // The other way round the blue square turns grey.
    d->SetActiveLayer(L"Streets", nullptr);
    d->Draw(dc);
    EXPECT_EQ(px.GetPixel(rx, ry), 0x808080u);
}

TEST(DrawingRender, ArrangeInGridAndRows)
{
    kLayer l(L"Icons");
    std::vector<tQuad*> q;
    for (int i = 0; i < 5; ++i) {
        q.push_back(new tQuad(0, 100, 100, 0));
        l.AddShape(q.back(), false);
    }
    l.ArrangeInGrid(3, 200, 300);
    // The fourth from the front starts the second row.
    EXPECT_EQ(q[1]->GetBounds(), (WorldRect{50, -303, 150, -403}));
    EXPECT_EQ(q[4]->GetBounds(), (WorldRect{50, -3, 150, -103}));
    CDC img;
    ASSERT_TRUE(img.CreateImageDC(10, 10));
    DgmScale scale(2, 2, 20.0, 100);
    SDC dc(&img, &scale, 1);
    l.ArrangeInRows(2, 200, scale, dc);
    const int32_t gap = int32_t(std::lround(scale.TwipsToPaper(70) * scale.ratio * scale.unitsPerUnit));
    EXPECT_EQ(q[4]->GetBounds().top, -gap);
    EXPECT_EQ(q[2]->GetBounds().top, -gap - gap - 100);
    // The row gap is a scale conversion: an exact half goes toward zero (3.5 -> 3).
    DgmScale half(2, 2, 72.0, 1);
    ASSERT_EQ(half.TwipsToPaper(70) * half.ratio * half.unitsPerUnit, 3.5);
    l.ArrangeInRows(2, 200, half, dc);
    EXPECT_EQ(q[4]->GetBounds().top, -3);
    EXPECT_EQ(q[2]->GetBounds().top, -3 - 3 - 100);
}

// The records of an enhanced metafile (type, offset) and a 32-bit value in it; no records
// when a size runs past the end.
uint32_t EmfU32(const std::vector<uint8_t>& emf, size_t at)
{
    return uint32_t(emf[at]) | uint32_t(emf[at + 1]) << 8 | uint32_t(emf[at + 2]) << 16 | uint32_t(emf[at + 3]) << 24;
}
std::vector<std::pair<uint32_t, size_t>> EmfRecords(const std::vector<uint8_t>& emf)
{
    std::vector<std::pair<uint32_t, size_t>> out;
    size_t at = 0;
    while (at + 8 <= emf.size()) {
        const uint32_t size = EmfU32(emf, at + 4);
        if (size < 8 || at + size > emf.size() || size % 4)
            return {};
        out.emplace_back(EmfU32(emf, at), at);
        at += size;
    }
    return at == emf.size() ? out : std::vector<std::pair<uint32_t, size_t>>{};
}
// The union of the polygon bounds (left, top, right, bottom) filled with a brush of colour.
std::array<int32_t, 4> EmfFilledBounds(const std::vector<uint8_t>& emf, COLORREF colour)
{
    std::array<int32_t, 4> box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    COLORREF brush = 0xFFFFFFFF;
    for (auto [type, at] : EmfRecords(emf)) {
        if (type == 39)  // EMR_CREATEBRUSHINDIRECT: ihBrush, style, colour
            brush = EmfU32(emf, at + 16);
        if ((type == 3 || type == 8) && brush == colour)  // EMR_POLYGON, EMR_POLYPOLYGON
            for (int i = 0; i < 4; ++i) {
                const int32_t v = int32_t(EmfU32(emf, at + 8 + 4 * size_t(i)));
                box[size_t(i)] = i < 2 ? std::min(box[size_t(i)], v) : std::max(box[size_t(i)], v);
            }
    }
    return box;
}

TEST(DrawingRender, EnhancedMetafileRecordsAreWellFormed)
{
    auto d = Scene();
    std::vector<uint8_t> emf;
    int32_t w = 2 * 2540, h = 2 * 2540;
    ASSERT_TRUE(d->CreateEnhancedMetafile(emf, &w, &h, 0, 1));
    // Fitted: wide and low, margins of 80 on each side.
    EXPECT_EQ(w, 2 * 2540);
    EXPECT_LT(h, 2 * 2540);
    ASSERT_GE(emf.size(), 108u);
    EXPECT_EQ(EmfU32(emf, 0), 1u);
    EXPECT_EQ(EmfU32(emf, 40), 0x464D4520u);
    EXPECT_EQ(EmfU32(emf, 48), emf.size());
    // Each size stays inside the file, the header counts them all, the last is the end.
    const auto records = EmfRecords(emf);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(EmfU32(emf, 52), records.size());
    EXPECT_EQ(records.back().first, 14u);
    // Drawn as vector records: the squares are brushes and polygons, no picture; every
    // pen and brush made is deleted again; the shape left out of print is not there.
    std::map<uint32_t, int> count;
    for (auto [type, at] : records)
        ++count[type];
    EXPECT_EQ(count[81], 0);
    EXPECT_EQ(count[40], count[38] + count[39]);
    const int32_t right = int32_t(EmfU32(emf, 16)), bottom = int32_t(EmfU32(emf, 20));
    const std::array<int32_t, 4> red = EmfFilledBounds(emf, 0x0000FF), blue = EmfFilledBounds(emf, 0xFF0000);
    EXPECT_GT(red[2], red[0]);
    EXPECT_GT(blue[2], blue[0]);
    EXPECT_LT(red[0], blue[0]);  // the red square lies left of the blue one and above it
    EXPECT_LT(red[1], blue[1]);
    EXPECT_GE(red[0], 0);
    EXPECT_LE(blue[3], bottom);
    EXPECT_LE(std::max(red[2], blue[2]), right);
    EXPECT_EQ(EmfFilledBounds(emf, 0x00FFFF)[2], INT32_MIN);
}

TEST(DrawingRender, EnhancedMetafileSizeRoundsHalvesTowardZero)
{
    // The content's proportion cuts one side of the asked size; an exact half is dropped.
    struct Case {
        int32_t right, top, width, height, ew, eh;
    } cases[] = {
        {1024, 512, 1185, 2000, 1185, 672},  // 512 x 1025 / 1024 = 512.5 high
        {512, 1024, 2000, 1185, 672, 1185},  // 512.5 wide
    };
    for (const Case& c : cases) {
        kDrawing d(L"Half", DgmScale(2, 2, 20.0, 100));
        Quad(d.AddLayer(L"Symbols"), 0, c.top, c.right, 0, 0x0000FF);
        std::vector<uint8_t> emf;
        int32_t w = c.width, h = c.height;
        ASSERT_TRUE(d.CreateEnhancedMetafile(emf, &w, &h, 80, 1));
        EXPECT_EQ(w, c.ew) << c.right;
        EXPECT_EQ(h, c.eh) << c.right;
    }
}

TEST(DrawingRender, MetafilesFitTheExtentMeasuredAtTheirTextZoom)
{
    auto d = Captioned();
    // The Windows metafile takes the proportion of the extent measured with its text at
    // the zoom it draws with (here the caption grows with it), not at text zoom 1.
    const int32_t width = 4 * 2540, height = 4 * 2540, g = 80;
    CDC measureDc;
    ASSERT_TRUE(measureDc.CreateImageDC(1, 1, 300));
    SDC measure(&measureDc, &d->GetScale(), 1);
    const WorldRect atOne = d->MeasureExtent(measure);
    measure.FitWorldToDevice(RECT{0, 0, int((width / 2540.0 - 2.0 * g / 2540.0) * 300),
                                  int((height / 2540.0 - 2.0 * g / 2540.0) * 300)},
                             atOne, 0);
    const double u = 1.0 / measure.GetZoom();
    measure.SetTextZoom(u, u);
    const WorldRect atU = d->MeasureExtent(measure);
    ASSERT_GT(atU.top - atOne.top, 100);  // the caption does grow
    std::vector<uint8_t> wmf;
    SIZE picture{};
    ASSERT_TRUE(d->CreateWindowsMetafile(wmf, width, height, g, &picture));
    EXPECT_EQ(picture.cx, width);
    EXPECT_EQ(picture.cy, int32_t(double(width) * (atU.top - atU.bottom) / (atU.right - atU.left)));

    // The enhanced metafile draws the whole caption inside its margins.
    std::vector<uint8_t> emf;
    int32_t w = width, h = height;
    ASSERT_TRUE(d->CreateEnhancedMetafile(emf, &w, &h, g, 1));
    // The black box with its caption: its polygons inside the picture's margins.
    const int ph = int(EmfU32(emf, 20)) + 1;  // the header's bounds
    const std::array<int32_t, 4> ink = EmfFilledBounds(emf, 0x000000);
    // Polygon edges: the lowest one closes the last row of ink.
    const int inkTop = ink[1], inkBottom = ink[3] - 1;
    const int marginPx = int(g / 2540.0 * 300);
    ASSERT_GE(inkBottom, 0);
    EXPECT_GE(inkTop, marginPx - 1);
    EXPECT_LE(inkBottom, ph - marginPx);
}

} // namespace

namespace {

// A box that notes where it is drawn and the scale it is drawn with; its copies note
// into the same list.
struct DrawnAt {
    WorldRect bounds;
    int16_t unitsPerUnit;
};
class tNoted : public tQuad {
public:
    tNoted(int32_t l, int32_t t, int32_t r, int32_t b, std::vector<DrawnAt>* log) : tQuad(l, t, r, b), log(log) {}
    std::vector<DrawnAt>* log;
    void Draw(SDC& dc) override
    {
        log->push_back({GetBounds(), dc.GetScale().unitsPerUnit});
        tQuad::Draw(dc);
    }
    kShape* Clone() const override
    {
        auto* c = new tNoted(0, 0, 0, 0, log);
        std::copy(std::begin(p), std::end(p), c->p);
        c->CopyAttributesFrom(*this);
        c->SetId(GetId());
        return c;
    }
};

} // namespace

// Far from the origin the Windows metafile is drawn from a copy centred on it, scaled
// down past 20000 units a side; the drawing keeps its coordinates and scale.
TEST(DrawingRender, WindowsMetafileOfAFarDrawingIsDrawnFromACentredCopy)
{
    const struct {
        WorldRect box;         // left, top, right, bottom
        WorldRect drawn;       // where the copy's box is drawn
        int16_t unitsPerUnit;  // the scale it is drawn with
    } rows[] = {
        {{1000, 3000, 9000, -5000}, {1000, 3000, 9000, -5000}, 100},       // near: the drawing itself
        {{11000, 2000, 15000, -2000}, {-2000, 2000, 2000, -2000}, 100},   // reaches x = 15000
        {{-10001, 500, -9998, -499}, {-1, 500, 2, -499}, 100},            // just past -10000, odd sizes
        {{10000, 40000, 50000, 0}, {-9000, 9000, 9000, -9000}, 45},       // 40000 a side: 18000
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.box.right);
        std::vector<DrawnAt> log;
        kDrawing d(L"Far", DgmScale(2, 2, 20.0, 100));
        auto* box = new tNoted(r.box.left, r.box.top, r.box.right, r.box.bottom, &log);
        d.AddLayer(L"Symbols")->AddShape(box, false);
        box->GetStyle().SetLineColorRGB(0, 0);
        std::vector<uint8_t> wmf;
        ASSERT_TRUE(d.CreateWindowsMetafile(wmf, 4 * 2540, 4 * 2540, 80));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().bounds, r.drawn);
        EXPECT_EQ(log.back().unitsPerUnit, r.unitsPerUnit);
        EXPECT_EQ(box->GetBounds(), r.box);
        EXPECT_EQ(d.GetScale().unitsPerUnit, 100);
    }
}

TEST(DrawingRender, SymbolLayerGradientSpansTheWholeSymbol)
{
    kDrawing d(L"S", DgmScale());
    for (const wchar_t* name : {L"symbol", L"Other"}) {
        kLayer* layer = d.AddLayer(name);
        layer->GetStyle().SetFillColorRGB(0x0000FF, 5, 0);
        layer->AddShape(new tBox(0, 100, 200, 0), false);
        layer->AddShape(new tBox(300, 400, 400, 300), false);
    }
    CDC img;
    ASSERT_TRUE(img.CreateImageDC(50, 50));
    SDC dc(&img, &d.GetScale(), 1);
    dc.FitWorldToDevice(RECT{0, 0, 50, 50}, WorldRect{0, 400, 400, 0}, 0);
    for (kLayer* l : d.GetLayers())
        l->Draw(dc);
    auto* fill = dynamic_cast<ksFill*>(d.FindLayer(L"symbol")->GetStyle().FindFill());
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->GradientRect.centre, SPoint(200, 200));
    EXPECT_EQ(fill->GradientRect.width, 400);
    EXPECT_EQ(fill->GradientRect.height, 400);
    auto* other = dynamic_cast<ksFill*>(d.FindLayer(L"Other")->GetStyle().FindFill());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->GradientRect.width, 0);
}

namespace {

// A box that notes the pen colour in force when its extent is asked for.
class ExtentProbe : public tBox {
public:
    using tBox::tBox;
    mutable COLORREF seen = 0xFFFFFFFF;
    WorldRect GetExtent(SDC& dc, bool withText) const override
    {
        SdcLogPen pen;
        dc.GetLogPen(pen);
        seen = pen.lopnColor;
        return tBox::GetExtent(dc, withText);
    }
};

TEST(DrawingRender, ExtentIsMeasuredWithTheLayerStyleSelected)
{
    kDrawing d(L"S", DgmScale());
    kLayer* layer = d.AddLayer(L"Lines");
    layer->GetStyle().SetLineColorRGB(0x00AA00, 0);
    auto* probe = new ExtentProbe(0, 100, 200, 0);
    layer->AddShape(probe, false);
    CDC img;
    ASSERT_TRUE(img.CreateImageDC(50, 50));
    SDC dc(&img, &d.GetScale(), 1);
    WorldRect r{};
    layer->AccumulateExtent(dc, true, r);
    EXPECT_EQ(probe->seen, COLORREF(0x00AA00));
}

} // namespace
