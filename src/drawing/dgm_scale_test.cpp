/*
 * Pins down DgmScale: the arithmetic between twips, logical units (Lu), paper and world lengths,
 * the parsing and stepping of typed lengths, their formatting, and the fitting of a drawing to a
 * page. Two constant scales, one in feet and one in metres, serve as the common ground, and Parse
 * gathers the many outputs of ParseMeasurement into one value. The expected numbers follow from
 * the scale definitions and can be worked out by hand. The divisor reporter and the environment
 * are process-wide, so the tests that set them take them back before their locals go away.
 */
#include "drawing/dgm_scale.h"

#include "platform/gdi/device_context.h"
#include "tests/support/string_table.h"

#include <cairo.h>
#include <gtest/gtest.h>

namespace {

// The arguments are paper unit, world unit, ratio and Lu per world unit. In kUs one paper inch of
// 1440 twips is 20 ft or 2000 Lu, so one Lu is 0.72 twips.
const DgmScale kUs(2, 2, 20.0, 100);      // 1 inch = 20 feet, 100 Lu per foot
const DgmScale kMetric(3, 3, 2.5, 100);   // 1 cm = 2.5 m, 100 Lu per metre

struct Parsed {
    bool ok = false;
    int32_t lu = 0;
    std::wstring with, without;
    int kind = -1;
};

// The defaults parse without stepping, read a bare number as feet (kind 2) and take a negative
// length as zero.
Parsed Parse(const DgmScale& s, const std::wstring& text, int step = 0, int defKind = 2, bool metric = false,
             int style = 0, bool nonNegative = true)
{
    // Built on the first call and kept as a value, so the settings store it came from may go out
    // of scope.
    static const kWorldUnitList table = [] {
        CSettingsMgr store;
        store.InitWorldUnits();
        return store.GetWorldUnits();
    }();
    Parsed p;
    p.ok = s.ParseMeasurement(step, text, defKind, p.with, p.without, p.lu, nonNegative, &p.kind, table, metric,
                              style);
    return p;
}

} // namespace

TEST(DgmScale, ConversionsRoundLuHalfTowardZeroAndTruncateTwips)
{
    EXPECT_EQ(kUs.TwipsToLu(200), 278);    // 277.78
    EXPECT_EQ(kUs.LuToTwips(278), 200);    // 200.16 truncated
    EXPECT_EQ(kUs.LuToTwips(-278), -200);
    // One Lu per inch puts the halves at round twip values: 2160 twips are exactly 1.5 Lu and go
    // to 1, or to -1 when negative, while 2304 twips are 1.6 Lu and go to 2.
    const DgmScale inch(2, 4, 1.0, 1);
    EXPECT_EQ(inch.TwipsToLu(2160), 1);    // 1.5
    EXPECT_EQ(inch.TwipsToLu(-2160), -1);
    EXPECT_EQ(inch.TwipsToLu(2304), 2);    // 1.6
    EXPECT_TRUE(inch.IsOneToOne());
    EXPECT_TRUE(DgmScale(1, 1, 1.0, 1).IsOneToOne());
    // Inch to foot is not one to one although both unit numbers are 2: paper units and world units
    // are numbered separately, and a world inch is 4.
    EXPECT_FALSE(DgmScale(2, 2, 1.0, 1).IsOneToOne());
    EXPECT_DOUBLE_EQ(DgmScale::WorldUnitSize(2), 0.30479999999999996);
    EXPECT_DOUBLE_EQ(kMetric.TwipsToPaper(1440), 2.54);
    EXPECT_EQ(kUs.UnitToLu(1, 4), 8);      // one inch: 8.33 Lu
    // 100 Lu are one foot or 304.8 mm, and himetric counts hundredths of a millimetre. The factor
    // 0.3048 further down is the same foot measured in metres.
    EXPECT_EQ(kUs.LuToHimetric(100), 30480);
    EXPECT_NEAR(kUs.LuToUnit(100, 3), 0.3048, 1e-12);
    EXPECT_NEAR(kUs.ScaleFactorTo(kMetric), 0.3048, 1e-12);
    EXPECT_EQ(DgmScale(1, 1, 1.0, 1).TwipsToLu(1440), 96);  // headless display: 96 dpi
}

TEST(DgmScale, ZeroDivisorsAreReportedAndGiveZero)
{
    int reports = 0;
    DgmScale::SetDivisorReporter([&](const char*, int) { ++reports; });
    const DgmScale noUnits(2, 2, 20.0, 0);
    EXPECT_EQ(noUnits.LuToWorld(500), 0.0);
    EXPECT_EQ(reports, 1);
    const DgmScale noRatio(2, 2, 0.0, 100);
    EXPECT_EQ(noRatio.LuToTwips(500), 0);
    EXPECT_EQ(reports, 2);
    // The scale factor falls back to 1 and not to 0, so that a rescale by it would leave sizes as
    // they are; the zero divisor is reported all the same.
    EXPECT_EQ(noUnits.ScaleFactorTo(kUs), 1.0);
    EXPECT_EQ(reports, 3);
    // The reporter refers to the local counter and has to go before the test returns.
    DgmScale::SetDivisorReporter(nullptr);
    // NaN becomes 0 and a value beyond the 32-bit range stops at its end, where a plain cast would
    // be undefined.
    EXPECT_EQ(DgmScale::Truncate(std::nan("")), 0);
    EXPECT_EQ(DgmScale::Truncate(1e300), 2147483647);
}

TEST(DgmScale, Describe)
{
    // A whole ratio is written without decimals (20), a fractional one with two (2.50).
    EXPECT_EQ(kUs.Describe(), L"Drawing scale: 1 in = 20 ft\r\nResolution: 100 logical units per ft");
    EXPECT_EQ(DgmScale(3, 3, 2.5, 100).Describe(),
              L"Drawing scale: 1 cm = 2.50 m\r\nResolution: 100 logical units per m");
    EXPECT_EQ(DgmScale::GetUnitLabel(9), L"*");
}

TEST(DgmScale, ParseLengths)
{
    struct Case { std::wstring text; bool ok; int32_t lu; std::wstring with; };
    // The numbers are feet times 100: 5 ft 6 in is 5.5 ft or 550 Lu. 2.5 m is 8.202 ft, hence 820
    // Lu, and comes back as 8' 2". 15 cm is 0.492 ft, hence 49 Lu, which is 5.9 inches and is
    // written as 6".
    const Case cases[] = {
        {L"5 FT 6 IN", true, 550, L"5' 6\""},
        {L"5'6\"", true, 550, L"5' 6\""},
        {L" 10 ft ", true, 1000, L"10'"},
        {L"2.5 M", true, 820, L"8' 2\""},
        {L"12 PTS", true, 1, L"0'"},       // a sixth of an inch: below the 2 Lu tolerance
        {L"5 6", true, 550, L"5' 6\""},    // feet and inches without words
        {L"15 CM", true, 49, L"6\""},      // "CM" before the "M" inside it
        {L"abc", false, 0, L""},
        {L"", false, 0, L""},
        {L"FT 5", false, 0, L""},          // a non-zero digit but no value
        {L"0", true, 0, L"0'"},
        {L"0 FT", true, 0, L"0'"},
        {L"5 POINT", true, 1, L"0'"},     // "POINT" starts before the "IN" inside it
        {L"-3 FT", true, 0, L"0'"},        // non-negative
        {L"21474836 FT", true, 2147483600, L"21474836'"},
        {L"21474837 FT", false, 0, L""},   // beyond 32-bit logical units
        {std::wstring(308, L'9') + L" FT", false, 0, L""},
    };
    for (const auto& c : cases) {
        Parsed p = Parse(kUs, c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text;
        EXPECT_EQ(p.lu, c.lu) << c.text;
        EXPECT_EQ(p.with, c.with) << c.text;
    }
    EXPECT_EQ(Parse(kUs, L"5 FT 6 IN").without, L"5  6");
    EXPECT_EQ(Parse(kUs, L"12 PTS").kind, 6);
    EXPECT_EQ(Parse(kUs, L"5 POINT").kind, 6);
    EXPECT_EQ(Parse(kUs, L"7").kind, 2);
    // With a default kind of 0 there is no unit to fall back on, so the bare 7 that passes one
    // line earlier is refused.
    EXPECT_FALSE(Parse(kUs, L"7", 0, 0).ok);  // a unit word is required
}

TEST(DgmScale, ParseSteps)
{
    // From 5.25 ft, steps 1 and 2 go to the next whole foot up and down, 3 and 4 move by an inch
    // (5' 4" is 533 Lu, 5' 2" is 517), 5 and 6 go to the neighbouring tenths 5.3 and 5.2, and 9
    // leaves the value alone.
    struct Case { int step; int32_t lu; } cases[] = {
        {1, 600}, {2, 500}, {3, 533}, {4, 517}, {5, 530}, {6, 520}, {9, 525},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(kUs, L"5.25 FT", c.step).lu, c.lu) << c.step;
    EXPECT_EQ(Parse(kUs, L"5.25 FT", 3, 2, false, 1).lu, 535);  // decimal feet step 0.1
    // A step that leaves the finite range is refused, not turned into "inf".
    const DgmScale onePixel(1, 1, 1.0, 1);
    EXPECT_FALSE(Parse(onePixel, std::wstring(308, L'9') + L"PT", 6, 0).ok);
    EXPECT_FALSE(Parse(onePixel, std::wstring(308, L'9') + L"PT", 5, 0).ok);
    // In metric the small step is a centimetre: 2.5 m becomes 2.51 m, which is 251 Lu.
    EXPECT_EQ(Parse(kMetric, L"2.5 M", 3, 2, true).lu, 251);
    // Points in a one-to-one scale step by a tenth and format as points.
    const DgmScale points(2, 6, 1.0, 1);
    EXPECT_FALSE(points.IsOneToOne());
    const DgmScale pixels(1, 1, 1.0, 10);
    Parsed p = Parse(pixels, L"10 PT", 3);
    EXPECT_EQ(p.with, L"10.10 Pts");
    // This scale has 10 Lu per pixel, so 13.47 pixels come to 134.7 Lu and round to 135.
    EXPECT_EQ(p.lu, 135);  // 10.1 pt at 96 dpi = 13.47 pixels
}

TEST(DgmScale, ReadLengthSettingNeedsAUnitWord)
{
    CSettingsMgr store;
    store.InitWorldUnits();
    DgmScaleEnvironment env;
    env.userSettings = &store;
    DgmScale::SetEnvironment(env);
    store.WriteProfileStringW(L"Test", L"Len", L"10 FT");
    EXPECT_EQ(kUs.ReadLengthSetting(L"Test", L"Len", L"", 7), 1000);
    store.WriteProfileStringW(L"Test", L"Len", L"10");
    // The stored "10" has no unit word, so the fallback of 7 Lu is returned and not 10 ft.
    EXPECT_EQ(kUs.ReadLengthSetting(L"Test", L"Len", L"", 7), 7);
    // A missing entry takes the default text instead: 2 inches are 16.67 Lu, rounded to 17.
    EXPECT_EQ(kUs.ReadLengthSetting(L"Test", L"Missing", L"2 IN", 7), 17);
    int32_t lu = 0;
    EXPECT_TRUE(kUs.ParseSettingLength(L"3", lu));  // feet by default
    EXPECT_EQ(lu, 300);
    // The environment holds a pointer to the local store and must be emptied before the store is
    // destroyed.
    DgmScale::SetEnvironment({});
}

TEST(DgmScale, FormatLengths)
{
    struct Case { double v; bool metric; bool units; int style; std::wstring text; };
    // Style 0 writes feet and inches, 1 decimal feet with one place, 2 whole feet; an unknown
    // style gives an empty text. A negative length carries its sign even when the feet part is
    // zero, as in -6".
    const Case cases[] = {
        {5.5, false, true, 0, L"5' 6\""},
        {5.5, false, false, 0, L"5  6"},
        {0.5, false, true, 0, L"6\""},
        {-5.5, false, true, 0, L"-5' 6\""},
        {-0.5, false, true, 0, L"-6\""},
        {10.0, false, true, 0, L"10'"},
        {5.99, false, true, 2, L"6'"},
        {5.26, false, true, 1, L"5.3'"},
        {10.0, false, true, 1, L"10'"},
        {5.0, false, true, 7, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kUs.FormatLength(c.v, c.metric, c.units, c.style), c.text) << c.v;
    // Lengths such as 0.35 m are written in centimetres when units are asked for, but 0.005 m,
    // less than one centimetre, stays in metres.
    struct MCase { double v; bool units; std::wstring text; } metric[] = {
        {2.5, true, L"2.5 m"}, {1.0, true, L"1 m"}, {0.35, true, L"35 cm"}, {0.35, false, L"0.35"},
        {0.005, true, L"0.005 m"}, {-0.35, true, L"-35 cm"},
    };
    for (const auto& c : metric)
        EXPECT_EQ(kMetric.FormatLength(c.v, true, c.units, 0), c.text) << c.v;
    EXPECT_EQ(DgmScale::FormatPoints(10, true), L"10 Pts");
    EXPECT_EQ(DgmScale::FormatPoints(10.5, true), L"10.50 Pts");
    EXPECT_EQ(DgmScale::FormatPoints(0.001, false), L"0");
    EXPECT_EQ(DgmScale::FormatInches(3), L"3\"");
    EXPECT_EQ(DgmScale::FormatInches(2.54), L"2.5\"");
    EXPECT_EQ(DgmScale::FormatCentimetres(2.54), L"2.5 cm");
    EXPECT_EQ(kUs.FormatLuAsPoints(50), L"6\"");      // half a foot
    EXPECT_EQ(kUs.FormatLuAsPoints(550), L"5' 6\"");
    EXPECT_EQ(DgmScale(1, 1, 1.0, 1).FormatLuAsPoints(96), L"72 Pts");
}

// Labels and marks are the string table's texts, whatever they are; a table without
// them gives none.
TEST(DgmScale, UnitTextsComeFromTheStringTable)
{
    {
        test_strings::ScopedStringTable table({{6652, L"pie"}, {6653, L"p"}, {6656, L"pg"}, {6651, L"cms"},
                                               {6659, L"pt."}});
        EXPECT_EQ(DgmScale::GetUnitLabel(2), L"pie");
        EXPECT_EQ(kUs.FormatLength(5.5, false, true, 0), L"5 p 6 pg");
        EXPECT_EQ(kMetric.FormatLength(0.35, true, true, 0), L"35 cms");
        EXPECT_EQ(DgmScale::FormatPoints(10, true), L"10 pt.");
        std::wstring result, number;
        // The words passed in recognise the typed unit, while the text written back comes from the
        // table: "10 PTS" is read and "11 pt." is written.
        ASSERT_TRUE(kUs.StepPointSize(1, L"10 PTS", result, number, {L"PT", L"PTS", L"POINT"}));
        EXPECT_EQ(result, L"11 pt.");
    }
    SetResStringLoader({});
    EXPECT_EQ(DgmScale::GetUnitLabel(2), L"");
    EXPECT_EQ(DgmScale::GetUnitLabel(1), L"");
    // Without mark texts the numbers remain, and so does the blank that FormatPoints puts after
    // its number.
    EXPECT_EQ(kUs.FormatLength(10.0, false, true, 0), L"10");
    EXPECT_EQ(DgmScale::FormatPoints(10, true), L"10 ");
}

TEST(DgmScale, StepPointSizeAndUnitKinds)
{
    std::wstring result, number;
    const std::vector<std::wstring> words{L"PT", L"PTS", L"POINT"};
    ASSERT_TRUE(kUs.StepPointSize(1, L"12 PTS", result, number, words));
    // Sizes stay within 4 to 72 points here: stepping down from 4 or up from 72 gives the same
    // size back.
    EXPECT_EQ(result, L"13 Pts");
    EXPECT_EQ(number, L"13");
    ASSERT_TRUE(kUs.StepPointSize(2, L"4 pt", result, number, words));
    EXPECT_EQ(result, L"4 Pts");
    ASSERT_TRUE(kUs.StepPointSize(3, L"72 pt", result, number, words));
    EXPECT_EQ(result, L"72 Pts");
    EXPECT_FALSE(kUs.StepPointSize(1, L"12", result, number, words));
    // A size beyond the int range steps from the largest size, not around to the smallest.
    ASSERT_TRUE(kUs.StepPointSize(1, L"99999999999 pt", result, number, words));
    EXPECT_EQ(result, L"72 Pts");
    const DgmScale pixels(1, 1, 1.0, 1);
    ASSERT_TRUE(pixels.StepPointSize(3, L"10.5 PTS", result, number, words));
    // In the pixel scale step 3 moves by a tenth of a point, while step 1 still moves by a whole
    // one.
    EXPECT_EQ(result, L"10.6 Pts");
    ASSERT_TRUE(pixels.StepPointSize(1, L"10.0 PTS", result, number, words));
    EXPECT_EQ(result, L"11 Pts");

    CSettingsMgr store;
    store.InitWorldUnits();
    EXPECT_EQ(DgmScale::GetUnitKindOfText(L"12 pts", store.GetWorldUnits(), words), 6);
    EXPECT_EQ(DgmScale::GetUnitKindOfText(L"15 cm", store.GetWorldUnits(), words), 5);
    EXPECT_EQ(DgmScale::GetUnitKindOfText(L"abc", store.GetWorldUnits(), words), 0);
}

TEST(DgmScale, PrintableRectAndFitToPage)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    cairo_t* cr = cairo_create(s);
    GdiDeviceInfo info;
    info.dpiX = info.dpiY = 600;
    info.width = 4800;
    info.height = 6300;
    info.physicalWidth = 5100;
    info.physicalHeight = 6600;
    info.offsetX = info.offsetY = 150;
    info.technology = DT_RASPRINTER;
    CDC printer;
    ASSERT_TRUE(printer.AttachCairo(cr, info, true));
    // Half an inch is 300 pixels at 600 dpi. Measured from the printable corner, which lies 150
    // pixels into the sheet, the left edge is 300 - 150 = 150 and the right edge 5100 - 300 - 150
    // = 4650.
    EXPECT_EQ(DgmScale::ComputePrintableRect(&printer, 0.5, 0.5, 0.5, 0.5), (RECT{150, 150, 4650, 6150}));
    // Margins inside the unprintable border are taken as the border.
    EXPECT_EQ(DgmScale::ComputePrintableRect(&printer, 0.1, 0.1, 0.1, 0.1), (RECT{0, 0, 4800, 6300}));

    auto fit = DgmScale::FitToPageZoom(L"8", L"10", WorldRect{0, 1000, 2000, 0}, kUs, &printer);
    EXPECT_GT(fit.first, 0);
    EXPECT_EQ(fit.first, fit.second);
    // An empty drawing has nothing to fit; the pair (1, 0) stands for that case.
    EXPECT_EQ(DgmScale::FitToPageZoom(L"8", L"10", WorldRect{}, kUs, &printer), (std::pair<double, double>{1, 0}));
    EXPECT_EQ(printer.GetMapMode(), MM_TEXT);  // the printer's state is given back
    printer.DeleteDC();
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
