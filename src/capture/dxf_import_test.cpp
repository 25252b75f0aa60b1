// The DXF importer: drawings written by ezdxf checked against ezdxf's own math, a
// table of hand-written files read with LF and CR LF line ends, the unit rule, the
// palette, and a run under a German locale.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "capture/dxf_importer.h"
#include "core/res_string.h"
#include "core/vi_color.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/text_box.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "shapes/figure.h"
#include "shapes/text_style.h"
#include "tests/support/scoped_user_settings.h"
#include "tests/support/temp_dir.h"

namespace {

// The loader is in place only while this object lives, and the destructor puts an empty one back.
// The error checks in these tests compare against the strings given here, so a change of wording
// has to be made in both places.
struct DxfStrings {
    DxfStrings()
    {
        SetResStringLoader([](uint32_t id) -> std::wstring {
            switch (id) {
            case 5454: return L"Importing";
            case 6350: return L"Error opening DXF file (%1)";
            case 6351: return L"No shapes found in DXF file.";
            case 33132: return L"Import: Format error reading DXF file";
            default: return {};
            }
        });
    }
    ~DxfStrings() { SetResStringLoader({}); }
};

// A DXF text from (code, value) pairs with the given line end.
std::string DxfText(const std::vector<std::pair<int, std::string>>& pairs, const char* eol)
{
    std::string out;
    for (const auto& [code, value] : pairs)
        out += std::to_string(code) + eol + value + eol;
    return out;
}

using DxfPairs = std::vector<std::pair<int, std::string>>;

// The body is followed by ENDSEC and EOF, so in a Join this part has to come last, after any
// header, tables or blocks.
DxfPairs Section(const DxfPairs& body)
{
    DxfPairs out{{0, "SECTION"}, {2, "ENTITIES"}};
    out.insert(out.end(), body.begin(), body.end());
    out.push_back({0, "ENDSEC"});
    out.push_back({0, "EOF"});
    return out;
}

DxfPairs Line(double x0, double y0, double x1, double y1, DxfPairs extra = {})
{
    DxfPairs out{{0, "LINE"}, {8, "0"}};
    // The extra groups follow the default layer "0". As the importer takes the last of several
    // equal codes, an extra group 8 replaces that layer.
    out.insert(out.end(), extra.begin(), extra.end());
    auto num = [](double v) {
        std::ostringstream s;
        // The classic locale keeps the decimal point whatever the global C++ locale is, and 17
        // digits are enough to give back the same double.
        s.imbue(std::locale::classic());
        s.precision(17);
        s << v;
        return s.str();
    };
    out.insert(out.end(), {{10, num(x0)}, {20, num(y0)}, {11, num(x1)}, {21, num(y1)}});
    return out;
}

DxfPairs Join(std::initializer_list<DxfPairs> parts)
{
    DxfPairs out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class DxfImport : public ::testing::Test {
protected:
    // 1 world unit a foot unless a case says otherwise; DXF units are feet (default).
    std::unique_ptr<kRSymb> Run(const std::string& bytes, std::wstring& error, int16_t unitsPerUnit = 1)
    {
        DgmScale scale{2, 2, 10.0, unitsPerUnit};
        // A new importer for each run keeps state from leaking between cases. It stays in the
        // member afterwards so that a test can ask it for LastDivisor.
        importer = std::make_unique<CDxfImporter>();
        return std::unique_ptr<kRSymb>(importer->ImportBytes(bytes, &scale, error));
    }
    static std::vector<kShape*> Parts(const kRSymb& s)
    {
        // The pointers belong to the symbol and are valid only as long as it lives.
        return {s.Components.Shapes().begin(), s.Components.Shapes().end()};
    }
    static int32_t Colour(const kShape& s)
    {
        viColor c;
        // -1 stands for a shape without a line colour, which keeps it apart from black, 0.
        return s.GetStyle().GetLineColor(c) ? c.GetColor() : -1;
    }
    DxfStrings strings;
    ScopedUserSettings settings;
    std::unique_ptr<CDxfImporter> importer;
};

TEST_F(DxfImport, HandWrittenCasesInBothLineEnds)
{
    // The block is left open on purpose: a case appends the entities and then ENDBLK and ENDSEC.
    // Its base point (10, 10) is away from the origin, so a base that is ignored shows up in the
    // result.
    const DxfPairs block = {{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "Post"}, {8, "0"}, {10, "10"},
                            {20, "10"}};
    struct Case {
        const char* name;
        DxfPairs pairs;
        // The symbol may be null, as the failing cases expect, so a check that uses it has to
        // assert it first.
        std::function<void(const kRSymb*, const std::wstring&, const CDxfImporter&)> check;
    };
    const std::vector<Case> cases = {
        {"comment first", Join({{{999, "written by hand"}}, Section(Line(0, 0, 10, 0))}),
         [](const kRSymb* s, const std::wstring& e, const CDxfImporter&) {
             ASSERT_TRUE(s);
             EXPECT_TRUE(e.empty());
             // An imported symbol is centred on the origin. Other checks therefore measure sizes,
             // or positions relative to an anchor line, rather than the coordinates of the file.
             EXPECT_EQ(RectCenter(s->GetBounds()), SPoint(0, 0));
         }},
        {"no ENTITIES", {{0, "SECTION"}, {2, "HEADER"}, {0, "ENDSEC"}, {0, "EOF"}},
         [](const kRSymb* s, const std::wstring& e, const CDxfImporter&) {
             // A well-formed file without entities gives its own message, different from the one
             // for a format error.
             EXPECT_FALSE(s);
             EXPECT_EQ(e, L"No shapes found in DXF file.");
         }},
        {"not a section", {{0, "TABLE"}, {2, "ENTITIES"}, {0, "LINE"}, {10, "1"}, {0, "ENDSEC"}},
         [](const kRSymb* s, const std::wstring& e, const CDxfImporter&) {
             // The LINE and the name ENTITIES are there, but the file opens with TABLE instead of
             // SECTION, which is refused as a format error.
             EXPECT_FALSE(s);
             EXPECT_EQ(e, L"Import: Format error reading DXF file");
         }},
        {"colours 7 and 256",
         Join({{{0, "SECTION"}, {2, "TABLES"}, {0, "LAYER"}, {2, "White"}, {62, "7"}, {0, "LAYER"}, {2, "Again"},
                {0, "ENDSEC"}},
               Section(Join({Line(0, 0, 1, 0, {{62, "7"}}), Line(0, 0, 1, 0, {{62, "256"}}),
                             Line(0, 0, 1, 0, {{8, "White"}})}))}),
         [](const kRSymb* s, const std::wstring&, const CDxfImporter& imp) {
             ASSERT_TRUE(s);
             const auto parts = Parts(*s);
             ASSERT_EQ(parts.size(), 3u);
             // Index 7 is white, which is turned into black, and 256 lies outside the palette,
             // which also gives black. Both are written on the entity, so the flag is set. The
             // third line gets the same 0 from its layer, and its flag stays clear.
             EXPECT_EQ(Colour(*parts[0]), 0);
             EXPECT_TRUE(parts[0]->FlagWord & 8);
             EXPECT_EQ(Colour(*parts[1]), 0);
             EXPECT_TRUE(parts[1]->FlagWord & 8);
             EXPECT_EQ(Colour(*parts[2]), 0);
             EXPECT_FALSE(parts[2]->FlagWord & 8);
             (void)imp;
         }},
        {"5e8 gives divisor 24", Section(Join({Line(0, 0, 0, 1), Line(5e8, 0, 0, 0)})),
         [](const kRSymb* s, const std::wstring&, const CDxfImporter& imp) {
             ASSERT_TRUE(s);
             // The last group 10 is 5e8 and the last group 20 is 0. At 100 units, 5e10 /
             // 2147483647 = 23.28, which rounds up to 24.
             EXPECT_EQ(imp.LastDivisor(), 24.0);
             auto* line = dynamic_cast<kLnWrap*>(Parts(*s)[1]);
             ASSERT_TRUE(line);
             const WorldRect b = line->GetBaseFigure()->GetBoundRect();
             // The divided length is 2083333333, which fits 32 bits. The two units of tolerance
             // allow for the rounding of the line's ends.
             EXPECT_NEAR(double(b.right) - b.left, 5e8 * 100 / 24, 2.0);
         }},
        {"arcs", Section({{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0.6"}, {51, "359.4"},
                          {0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "10"}, {51, "11"},
                          {0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "360"}}),
         [](const kRSymb* s, const std::wstring&, const CDxfImporter&) {
             ASSERT_TRUE(s);
             const auto parts = Parts(*s);
             ASSERT_EQ(parts.size(), 3u);
             // The gap between 359.4 and 0.6 degrees is 1.2 degrees, below the limit of two, so
             // the arc closes into a circle.
             auto* circle = dynamic_cast<kCfWrap*>(parts[0]);
             ASSERT_TRUE(circle);
             EXPECT_TRUE(dynamic_cast<cfCirc*>(circle->GetFigure()));
             auto* arc = dynamic_cast<kLnWrap*>(parts[1]);
             ASSERT_TRUE(arc);
             auto* a = dynamic_cast<olArc*>(arc->GetBaseFigure());
             ASSERT_TRUE(a);
             EXPECT_EQ(a->ArcType, 2);
             // The start (100, 0) turned by 10 degrees lands on (98, 17), 99.46 from the centre.
             EXPECT_EQ(a->RadiusLu, 99);
             // 0 and 360 degrees both normalize to 0, so start and end coincide. The cross product
             // is then 0 and the entity stays an arc instead of becoming a circle.
             EXPECT_TRUE(dynamic_cast<kLnWrap*>(parts[2]));
         }},
        {"lwpolyline repeats",
         Section({{0, "LWPOLYLINE"}, {70, "1"}, {10, "0"}, {20, "0"}, {10, "4"}, {20, "0"}, {10, "4"}, {20, "3"},
                  {10, "4"}, {20, "3"},
                  {0, "LWPOLYLINE"}, {70, "1"}, {10, "0"}, {20, "0"}, {10, "0"}, {20, "0"}, {10, "4"}, {20, "0"}}),
         [](const kRSymb* s, const std::wstring&, const CDxfImporter&) {
             ASSERT_TRUE(s);
             const auto parts = Parts(*s);
             ASSERT_EQ(parts.size(), 2u);
             // The repeated (4, 3) is dropped, which leaves three points, enough for a closed
             // polygon.
             auto* polygon = dynamic_cast<kCfWrap*>(parts[0]);
             ASSERT_TRUE(polygon);
             EXPECT_TRUE(dynamic_cast<cfPolyg*>(polygon->GetFigure()));
             // Here the repeated (0, 0) leaves two points, so the closed flag has no effect and a
             // straight line results.
             auto* straight = dynamic_cast<kLnWrap*>(parts[1]);
             ASSERT_TRUE(straight);
             EXPECT_TRUE(dynamic_cast<olLn*>(straight->GetBaseFigure()));
         }},
        {"polyline without SEQEND",
         Section(Join({{{0, "POLYLINE"}, {70, "0"}, {0, "VERTEX"}, {10, "0"}, {20, "0"}, {0, "VERTEX"}, {10, "4"},
                        {20, "0"}, {0, "VERTEX"}, {10, "4"}, {20, "3"}},
                       Line(0, 0, 1, 0), {{0, "VERTEX"}, {10, "90"}, {20, "90"}}})),
         [](const kRSymb* s, const std::wstring&, const CDxfImporter&) {
             ASSERT_TRUE(s);
             const auto parts = Parts(*s);
             // The LINE ends the vertex walk. The stray VERTEX behind it is not an entity kind of
             // its own, so it adds neither a shape nor a point at (90, 90).
             ASSERT_EQ(parts.size(), 2u);
             auto* chain = dynamic_cast<kLnWrap*>(parts[0]);
             ASSERT_TRUE(chain);
             const WorldRect b = chain->GetBaseFigure()->GetBoundRect();
             // The chain spans 4 by 3 drawing units at 100 world units each; a wrongly added
             // vertex would make it larger.
             EXPECT_EQ(b.right - b.left, 400);
             EXPECT_EQ(b.top - b.bottom, 300);
         }},
        {"text ABCD", Section({{0, "TEXT"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "ABCD"}}),
         [](const kRSymb* s, const std::wstring&, const CDxfImporter&) {
             ASSERT_TRUE(s);
             auto* text = dynamic_cast<kCfTxt*>(Parts(*s)[0]);
             ASSERT_TRUE(text);
             // The text height of 100 grows by a quarter to 125, and four characters give 4 * 125
             // * 2 / 3 = 333 for the width.
             EXPECT_EQ(text->GetFigure()->GetHeight(), 125);
             EXPECT_EQ(text->GetFigure()->GetWidth(), 333);
             EXPECT_EQ(text->GetText(), L"ABCD");
         }},
        {"insert moved",
         Join({block, Line(10, 10, 20, 10), {{0, "ENDBLK"}, {0, "ENDSEC"}},
               Section(Join({Line(0, 0, 0, 1),
                             {{0, "INSERT"}, {2, "Post"}, {41, "2"}, {10, "100"}, {20, "0"}}}))}),
         [](const kRSymb* s, const std::wstring&, const CDxfImporter&) {
             ASSERT_TRUE(s);
             const auto parts = Parts(*s);
             ASSERT_EQ(parts.size(), 2u);
             // The block's line (1000,1000)-(2000,1000) scaled by 2 about the origin and
             // moved by (8000, -2000), beside the anchor line at the origin.
             const WorldRect anchor = parts[0]->GetBounds(), moved = parts[1]->GetBounds();
             EXPECT_NEAR(double(moved.left) - anchor.left, 10000, 1);
             EXPECT_NEAR(double(moved.right) - moved.left, 2002, 1);  // bounds grow 1 either side
             EXPECT_NEAR(double(moved.bottom) - anchor.bottom, 0, 1);
         }},
    };
    // The expectations are the same for both line ends, so a carriage return left in a value would
    // show up as a wrong name or number.
    for (const char* eol : {"\n", "\r\n"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (eol[0] == '\r' ? " CR LF" : " LF"));
            std::wstring error;
            // The scale is chosen by the name of the case. Renaming one of these, or adding a case
            // that needs 100 units, requires a change here too; otherwise it runs with 1.
            const int16_t units = std::string(c.name) == "insert moved" || std::string(c.name) == "5e8 gives divisor 24" ||
                                          std::string(c.name) == "arcs" || std::string(c.name) == "text ABCD" ||
                                          std::string(c.name) == "polyline without SEQEND"
                                      ? 100
                                      : 1;
            std::unique_ptr<kRSymb> s = Run(DxfText(c.pairs, eol), error, units);
            c.check(s.get(), error, *importer);
        }
    }
}

TEST(DxfAngles, FourTestsAtMost)
{
    // The function works in radians while the table is in degrees, so each row is converted on the
    // way in and back.
    const double d = 3.141592653589793 / 180;
    const struct {
        double degrees, expected;
    } rows[] = {{720, 0}, {-1000, 80}, {-1300, 0}, {360, 0}, {0.3, 0}, {90, 90}, {-90, 270}};
    // -1000 needs three added turns and passes the fourth test; -1300 would need a fifth and gives
    // 0. The tolerance covers the turn used for folding, which is slightly longer than 2 pi.
    for (const auto& r : rows)
        EXPECT_NEAR(DxfNormalizeAngle(r.degrees * d) / d, r.expected, 1e-4) << r.degrees;
}

TEST(DxfPalette, TellingRowsAndEzdxfPureHues)
{
    // Rows 10 to 19 walk through the ten steps of the first hue. Even ones are pure red at falling
    // brightness, and odd ones have the other channels raised to two thirds: 129 gives 86, 104
    // gives 69.
    const struct {
        int index;
        int r, g, b;
    } rows[] = {{0, 0, 0, 0},         {1, 255, 0, 0},       {7, 255, 255, 255},  {8, 65, 65, 65},
                {9, 128, 128, 128},   {10, 255, 0, 0},      {11, 255, 170, 170}, {12, 189, 0, 0},
                {13, 189, 126, 126},  {14, 129, 0, 0},      {15, 129, 86, 86},   {16, 104, 0, 0},
                {17, 104, 69, 69},    {18, 79, 0, 0},       {19, 79, 53, 53},    {250, 51, 51, 51},
                {254, 190, 190, 190}, {255, 255, 255, 255}};
    for (const auto& r : rows)
        EXPECT_EQ(DxfPaletteEntry(r.index), COLORREF(r.r | r.g << 8 | r.b << 16)) << r.index;
    // The two white entries become black, as do indexes just outside either end of the table.
    EXPECT_EQ(DxfColorOfIndex(7), 0u);
    EXPECT_EQ(DxfColorOfIndex(255), 0u);
    EXPECT_EQ(DxfColorOfIndex(256), 0u);
    EXPECT_EQ(DxfColorOfIndex(-1), 0u);
    // The pure hues at full brightness agree with ezdxf's table.
    FILE* f = popen("/usr/bin/python3 -c \"from ezdxf.colors import DXF_DEFAULT_COLORS as D\n"
                    "print(' '.join(str(D[i]) for i in range(10, 250, 10)))\"",
                    "r");
    ASSERT_TRUE(f);
    // The loop visits the same 24 indexes in the same order as the Python range, so each number
    // read belongs to the index at hand.
    for (int index = 10; index < 250; index += 10) {
        unsigned rgb = 0;
        ASSERT_EQ(std::fscanf(f, "%u", &rgb), 1);
        // ezdxf gives red in the high byte and a COLORREF keeps it in the low one, so the outer
        // bytes are exchanged: 0xFF0000 becomes 0x0000FF.
        const COLORREF expected = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
        EXPECT_EQ(DxfPaletteEntry(index), expected) << index;
    }
    pclose(f);
}

TEST_F(DxfImport, UnitRuleAndGermanLocale)
{
    // 12.5 feet in a drawing of feet with 100 units a foot, then in metres.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // German writes a decimal comma, so a parser that followed the C locale would stop at the
    // point in 12.5. If the locale is missing the test still runs and reports that at its end.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    CDxfPair p{10, "  12.5", nullptr};
    DxfUnits feet{1.0, 100};
    EXPECT_EQ(p.ToWorld(feet), 1250);
    // The ratio of the two unit sizes turns feet into metres: 12.5 feet are 3.81 metres, or 381
    // units at 100 each.
    DxfUnits metres{DgmScale::WorldUnitSize(2) / DgmScale::WorldUnitSize(3), 100};
    EXPECT_EQ(p.ToWorld(metres), 381);
    // A value halfway between two whole numbers gives 2 here rather than 3; past the half,
    // rounding goes to the nearer number on both sides of zero.
    EXPECT_EQ((DxfUnits{1.0, 1}.Convert(2.5)), 2);
    EXPECT_EQ((DxfUnits{1.0, 1}.Convert(2.6)), 3);
    EXPECT_EQ((DxfUnits{1.0, 1}.Convert(-2.6)), -3);
    // Text that is no finite number reads as 0, so neither infinity nor a NaN gets into a
    // coordinate.
    for (const char* text : {"inf", "nan", "-nan", "x1", ""})
        EXPECT_EQ((CDxfPair{10, text, nullptr}.Number()), 0.0) << text;
    // A number too large for a double ends at the top of the 32-bit range, the value
    // ConvertLwPolyline treats as a missing coordinate.
    EXPECT_EQ((CDxfPair{10, "1e999", nullptr}.ToWorld(feet)), 2147483647);
    std::wstring error;
    // The same 12.5 now goes through a whole import while the German locale is still set.
    std::unique_ptr<kRSymb> s = Run(DxfText(Section(Line(0, 0, 12.5, 0)), "\n"), error, 100);
    ASSERT_TRUE(s);
    auto* line = dynamic_cast<kLnWrap*>(Parts(*s)[0]);
    ASSERT_TRUE(line);
    const WorldRect b = line->GetBaseFigure()->GetBoundRect();
    EXPECT_EQ(b.right - b.left, 1250);
    // The old locale comes back before the last check, so later tests run as before even when that
    // check fails.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_TRUE(german) << "de_DE.UTF-8 is not installed";
}

TEST_F(DxfImport, HeaderPointMarkerAndLayerChain)
{
    // The extents' y from 0 to 200 give size 10; a missing y of EXTMIN reads as 0.
    for (const DxfPairs& extMin : {DxfPairs{{10, "0"}, {20, "0"}}, DxfPairs{{10, "0"}}}) {
        SCOPED_TRACE(extMin.size());
        // Layer B has no colour of its own and the POINT no group 62, so what colour the marker
        // shows depends on how B is filled in.
        const DxfPairs pairs =
            Join({{{0, "SECTION"}, {2, "HEADER"}, {9, "$PDMODE"}, {70, "3"}, {9, "$PDSIZE"}, {40, "0"}, {9, "$EXTMIN"}},
                  extMin,
                  {{9, "$EXTMAX"}, {10, "50"}, {20, "200"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "TABLES"},
                   {0, "LAYER"}, {2, "A"}, {62, "1"}, {0, "LAYER"}, {2, "B"}, {0, "ENDSEC"}},
                  Section({{0, "POINT"}, {8, "B"}, {10, "5"}, {20, "5"}})});
        std::wstring error;
        std::unique_ptr<kRSymb> s = Run(DxfText(pairs, "\n"), error, 100);
        ASSERT_TRUE(s) << error;
        // The X marker of half-size (10 x 100) / 2.
        EXPECT_NEAR(s->GetBounds().right - s->GetBounds().left, 1000, 2);
        auto* point = Parts(*s)[0];
        // The marker is red, which is layer A's index 1: a layer without group 62 takes the colour
        // of the layer before it.
        EXPECT_EQ(Colour(*point), 0x0000FF);
    }
}

TEST_F(DxfImport, DivisorFromTheLatestCoordinates)
{
    // 100 world units a foot: 5e8 feet overflow 32 bits 23 times over.
    struct Case {
        const char* name;
        DxfPairs entities;
        double divisor;
    };
    // Only the last 10 and the last 20 count. 6e8 gives 6e10 / 2147483647 = 27.94 and so 28. A 5e8
    // followed by a smaller x is ignored, x = -5e8 beside y = 0 has 0 as its larger value, and
    // without a group 20 no divisor is worked out.
    const std::vector<Case> cases = {
        {"latest x", Join({Line(0, 0, 0, 1), Line(5e8, 0, 0, 0)}), 24},
        {"larger x earlier", Join({Line(5e8, 0, 0, 0), Line(0, 0, 0, 1)}), 1},
        {"latest y", Join({Line(1, 0, 0, 0), {{0, "POINT"}, {10, "1"}, {20, "6e8"}}}), 28},
        {"negative x, y 0", Line(-5e8, 0, 0, 0), 1},
        {"both far below", {{0, "POINT"}, {10, "-5e8"}, {20, "-5e8"}, {0, "LINE"}, {10, "0"}, {20, "0"},
                            {11, "1"}, {21, "0"}, {0, "POINT"}, {10, "-5e8"}, {20, "-5e8"}}, 24},
        {"no group 20", {{0, "POINT"}, {10, "5e8"}, {0, "LINE"}, {11, "1"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring error;
        std::unique_ptr<kRSymb> s = Run(DxfText(Section(c.entities), "\n"), error, 100);
        // Only the divisor is checked, whatever the import returned; it can be read afterwards
        // because the fixture keeps the importer.
        EXPECT_EQ(importer->LastDivisor(), c.divisor);
    }
}

TEST_F(DxfImport, TurnsColoursAndEntitiesLeftOut)
{
    // 100 world units a foot. Each case adds its entity after an anchor line at the
    // origin, so that a drawing whose entity is left out still imports.
    const double quarter = 3.141592653589793 / 4;
    const DxfPairs block = {{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "Post"}, {8, "0"}, {10, "10"},
                            {20, "10"}};
    struct Case {
        const char* name;
        // The blocks go in front of the ENTITIES section, and an empty list leaves the BLOCKS
        // section out altogether.
        DxfPairs blocks, entity;
        int textSetting;  // [Import] DxfText
        std::function<void(const std::vector<kShape*>&)> check;
    };
    // Where the anchor line starts (the symbol moves its parts as a whole).
    const auto origin = [](const std::vector<kShape*>& parts) {
        // Using at() makes a missing part throw instead of reading past the vector.
        auto* anchor = dynamic_cast<kLnWrap*>(parts.at(0));
        const WorldRect b = anchor ? anchor->GetBaseFigure()->GetBoundRect() : WorldRect{};
        return SPoint(b.left, std::min(b.top, b.bottom));
    };
    const auto textRotation = [](const std::vector<kShape*>& parts) {
        auto* text = dynamic_cast<kCfTxt*>(parts.at(1));
        // -1 cannot be mistaken for one of the expected angles, so a part that is not a text fails
        // the comparison.
        return text ? text->GetFigure()->GetRotation() : -1.0;
    };
    const std::vector<Case> cases = {
        {"ellipse on a slant", {}, {{0, "ELLIPSE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}, {40, "0.5"}}, 1,
         [&](const std::vector<kShape*>& parts) {
             ASSERT_EQ(parts.size(), 2u);
             auto* wrap = dynamic_cast<kCfWrap*>(parts[1]);
             ASSERT_TRUE(wrap);
             auto* ellipse = dynamic_cast<cfEllip*>(wrap->GetFigure());
             ASSERT_TRUE(ellipse);
             // 2L = 282.84 and 2Lq = 141.42, made whole.
             EXPECT_EQ(ellipse->GetWidth(), 283);
             EXPECT_EQ(ellipse->GetHeight(), 141);
             // The axis runs from the centre to (100, 100), which is 45 degrees.
             EXPECT_NEAR(ellipse->GetRotation(), quarter, 1e-6);
         }},
        {"ellipse without ratio", {}, {{0, "ELLIPSE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}, 1,
         [](const std::vector<kShape*>& parts) { EXPECT_EQ(parts.size(), 1u); }},
        {"circle", {}, {{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {40, "3"}}, 1,
         [&](const std::vector<kShape*>& parts) {
             ASSERT_EQ(parts.size(), 2u);
             auto* wrap = dynamic_cast<kCfWrap*>(parts[1]);
             ASSERT_TRUE(wrap);
             auto* circle = dynamic_cast<cfCirc*>(wrap->GetFigure());
             ASSERT_TRUE(circle);
             // The radius of 3 becomes 300 units, so the box is 600 wide.
             EXPECT_EQ(circle->GetWidth(), 600);
             const SPoint o = origin(parts);
             // The centre is measured from the start of the anchor line, since the file's (0, 0)
             // is no longer at the origin after the symbol has been centred.
             EXPECT_EQ(circle->GetBoxCenter(), SPoint(o.x + 100, o.y + 200));
         }},
        // The angle at P between PQ and the x axis is unsigned: Q below P turns the box as Q above does.
        {"text aligned up", {}, {{0, "TEXT"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "AB"}, {11, "1"}, {21, "1"}}, 1,
         [&](const std::vector<kShape*>& parts) { EXPECT_NEAR(textRotation(parts), quarter, 1e-6); }},
        {"text aligned down", {}, {{0, "TEXT"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "AB"}, {11, "1"}, {21, "-1"}},
         1, [&](const std::vector<kShape*>& parts) { EXPECT_NEAR(textRotation(parts), quarter, 1e-6); }},
        {"text colour", {}, {{0, "TEXT"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "AB"}, {62, "1"}}, 1,
         [](const std::vector<kShape*>& parts) {
             ASSERT_EQ(parts.size(), 2u);
             auto* text = dynamic_cast<kCfTxt*>(parts[1]);
             ASSERT_TRUE(text);
             // The colour is looked for on the text element, because GiveColor does not set the
             // line colour of a text.
             auto* element = dynamic_cast<const ksText*>(text->GetStyle().FindText());
             ASSERT_TRUE(element);
             EXPECT_TRUE(element->IncludeBits & 1);
             EXPECT_EQ(element->TextColor.GetColor(), 0x0000FF);
             EXPECT_TRUE(text->FlagWord & 8);
         }},
        {"text switched off", {}, {{0, "TEXT"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "AB"}}, 0,
         [](const std::vector<kShape*>& parts) { EXPECT_EQ(parts.size(), 1u); }},
        {"insert turned", Join({block, Line(10, 10, 20, 10), {{0, "ENDBLK"}, {0, "ENDSEC"}}}),
         {{0, "INSERT"}, {2, "Post"}, {50, "90"}, {10, "0"}, {20, "0"}}, 1,
         [&](const std::vector<kShape*>& parts) {
             // The first part is the anchor and the second the inserted block.
             ASSERT_EQ(parts.size(), 2u);
             // (10,10)-(20,10) turned about the base point to (10,10)-(10,20), then moved
             // by (-10, -10): a vertical line from the origin.
             auto* line = dynamic_cast<kLnWrap*>(parts[1]);
             ASSERT_TRUE(line);
             const WorldRect b = line->GetBaseFigure()->GetBoundRect();
             const SPoint o = origin(parts);
             // The line should stand upright above the origin of the file, so its middle x is
             // compared. The tolerances allow for the rounding of the turned ends.
             EXPECT_NEAR((double(b.left) + b.right) / 2, o.x, 2);
             EXPECT_NEAR(std::min(b.top, b.bottom), o.y, 2);
             EXPECT_NEAR(std::abs(double(b.top) - b.bottom), 1000, 3);
         }},
        {"insert of an unknown block", {}, {{0, "INSERT"}, {2, "Post"}, {10, "0"}, {20, "0"}}, 1,
         [](const std::vector<kShape*>& parts) { EXPECT_EQ(parts.size(), 1u); }},
        {"polyline of skipped vertices", {},
         {{0, "POLYLINE"}, {70, "0"}, {0, "VERTEX"}, {70, "16"}, {10, "0"}, {20, "0"}, {0, "VERTEX"}, {70, "16"},
          {10, "4"}, {20, "0"}, {0, "VERTEX"}, {70, "16"}, {10, "4"}, {20, "3"}, {0, "SEQEND"}},
         1, [](const std::vector<kShape*>& parts) { EXPECT_EQ(parts.size(), 1u); }},
        {"point without point mode", {}, {{0, "POINT"}, {10, "5"}, {20, "5"}}, 1,
         [](const std::vector<kShape*>& parts) { EXPECT_EQ(parts.size(), 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting has to be written before Run creates the importer for this case.
        settings.store.WriteProfileInt(L"Import", L"DxfText", c.textSetting);
        std::wstring error;
        // The blocks come first because an INSERT finds only blocks already read. The anchor comes
        // before the entity, which is why the checks expect it at index 0.
        std::unique_ptr<kRSymb> s =
            Run(DxfText(Join({c.blocks, Section(Join({Line(0, 0, 0, 1), c.entity}))}), "\n"), error, 100);
        ASSERT_TRUE(s) << error;
        c.check(Parts(*s));
    }
}

TEST_F(DxfImport, TextsDecodeAsTheirVersionWrites)
{
    const struct {
        const char* version;
        // The literals are split after the escape because a hex escape takes in as many hex digits
        // as follow, and the "e" would be read as one.
        std::string text;
    } rows[] = {{"AC1015", "Stra\xDF" "e \xC4"}, {"AC1021", "Stra\xC3\x9F" "e \xC3\x84"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        // Nothing but the version in the header tells the importer how the bytes are encoded: the
        // first row holds one byte for each accented letter, the second two bytes in UTF-8.
        const DxfPairs pairs = Join({{{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, r.version}, {0, "ENDSEC"}},
                                     Section({{0, "TEXT"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, r.text}})});
        std::wstring error;
        std::unique_ptr<kRSymb> s = Run(DxfText(pairs, "\r\n"), error, 100);
        ASSERT_TRUE(s);
        auto* text = dynamic_cast<kCfTxt*>(Parts(*s)[0]);
        ASSERT_TRUE(text);
        // Both rows must arrive as the same text, with each accented letter as one character.
        EXPECT_EQ(text->GetText(), L"Stra\u00DFe \u00C4");
    }
}

TEST_F(DxfImport, InsertBudgetStopsNestedBlocks)
{
    // Each block holds two inserts of the one before: 2^30 lines.
    DxfPairs pairs = {{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B0"}};
    pairs = Join({pairs, Line(0, 0, 1, 0), {{0, "ENDBLK"}}});
    for (int i = 1; i <= 30; ++i)
        pairs = Join({pairs,
                      {{0, "BLOCK"}, {2, "B" + std::to_string(i)}, {0, "INSERT"}, {2, "B" + std::to_string(i - 1)},
                       {0, "INSERT"}, {2, "B" + std::to_string(i - 1)}, {10, "1"}, {0, "ENDBLK"}}});
    // One INSERT in the drawing is enough to ask for the whole tree.
    pairs = Join({pairs, {{0, "ENDSEC"}}, Section({{0, "INSERT"}, {2, "B30"}})});
    std::wstring error;
    std::unique_ptr<kRSymb> s = Run(DxfText(pairs, "\n"), error);
    // The import must give up with an error rather than return a partial drawing. The cost is
    // checked before a block is cloned, so the test does not depend on copying that many shapes.
    EXPECT_FALSE(s);
    EXPECT_EQ(error, L"Import: Format error reading DXF file");
}

// The budget weighs a shape by its points: a block of one long polyline inserted a few
// thousand times is refused, the same number of copies of a line is not (here with a
// smaller budget than an import's).
TEST_F(DxfImport, InsertBudgetWeighsShapesByTheirPoints)
{
    DxfPairs polyline = {{0, "LWPOLYLINE"}, {8, "0"}, {90, "2000"}};
    // x grows by one unit per point, so no two neighbours are equal and the polyline keeps its
    // 2000 points, that is 4000 pairs for the coordinates.
    for (int k = 0; k < 2000; ++k)
        polyline.insert(polyline.end(), {{10, std::to_string(k)}, {20, std::to_string(k % 7)}});
    for (const bool heavy : {false, true}) {
        SCOPED_TRACE(heavy);
        DxfPairs pairs = Join({{{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "P"}},
                               heavy ? polyline : Line(0, 0, 1, 0), {{0, "ENDBLK"}, {0, "ENDSEC"}}});
        DxfPairs inserts;
        // 5000 copies stay within a budget of 10000 as long as one weighs 2 at most, which holds
        // for the line but not for the polyline.
        for (int k = 0; k < 5000; ++k)
            inserts.insert(inserts.end(), {{0, "INSERT"}, {2, "P"}, {10, std::to_string(k)}});
        pairs = Join({pairs, Section(inserts)});
        std::wstring error;
        DgmScale scale{2, 2, 10.0, 1};
        CDxfImporter small;
        // Run makes an importer with the usual budget, so this test builds its own and lowers the
        // budget before importing.
        small.SetInsertBudget(10000);
        std::unique_ptr<kRSymb> s(small.ImportBytes(DxfText(pairs, "\n"), &scale, error));
        EXPECT_EQ(bool(s), !heavy) << error;
    }
}

TEST_F(DxfImport, DrawingsWrittenByEzdxf)
{
    TempDir dir("dxf_ezdxf");
    // The script leaves a drawing and a text file of expected facts for each version in the
    // temporary folder.
    const std::string cmd =
        (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/dxf/write_ezdxf.py ") + dir.path().string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* version : {"R12", "R2000"}) {
        SCOPED_TRACE(version);
        std::ifstream expected(dir.path() / (std::string("ezdxf_") + version + ".txt"));
        std::map<std::string, std::vector<double>> facts;
        std::map<std::string, int> layerColours;
        std::string word;
        // A "layer" line holds a name and a colour, an "aci" line an index and a colour. Any other
        // word is a fact with one number, except "extent", which has two: width and height.
        while (expected >> word) {
            if (word == "layer") {
                std::string name;
                int colour;
                expected >> name >> colour;
                layerColours[name] = colour;
            } else if (word == "aci") {
                int index, colour;
                expected >> index >> colour;
                // The colours in the file are compared as COLORREF values after white has become
                // black, since DxfColorOfIndex does that replacement.
                EXPECT_EQ(DxfColorOfIndex(index), COLORREF(colour)) << index;
            } else {
                double a = 0, b = 0;
                expected >> a;
                if (word == "extent")
                    expected >> b;
                facts[word] = {a, b};
            }
        }
        DgmScale scale{2, 2, 10.0, 100};
        CDxfImporter imp;
        int begun = 0, steps = 0, ended = 0;
        // The start counts only if it comes with 100 steps and the expected caption, so a wrong
        // argument shows up as a count of 0.
        imp.SetProgress({[&](const std::wstring& caption, int n) { begun += n == 100 && caption == L"Importing"; },
                         [&] { ++steps; }, [&] { ++ended; }});
        std::wstring error;
        const std::wstring path = (dir.path() / (std::string("ezdxf_") + version + ".dxf")).wstring();
        std::unique_ptr<kRSymb> s(imp.Import(path, &scale, error));
        ASSERT_TRUE(s) << std::string(error.begin(), error.end());
        EXPECT_EQ(begun, 1);
        // ReadEntities steps once for each percent passed up to the end marker, so the total is
        // 100 whatever the number of entities.
        EXPECT_EQ(steps, 100);
        EXPECT_EQ(ended, 1);
        const auto parts = Parts(*s);
        ASSERT_EQ(double(parts.size()), facts["count"][0]);
        WorldRect r;
        for (kShape* p : parts)
            if (!dynamic_cast<kCfTxt*>(p))
                RectUnion(r, p->GetBounds());
        EXPECT_NEAR(double(r.right) - r.left, facts["extent"][0], 3);
        EXPECT_NEAR(double(r.top) - r.bottom, facts["extent"][1], 3);
        // The parts keep the order of the entities in the file, so these indexes depend on the
        // order in which the script writes them. The second entity has index 3 of its own, which
        // goes before its layer's colour.
        EXPECT_EQ(Colour(*parts[0]), layerColours["Walls"]);
        EXPECT_EQ(Colour(*parts[2]), layerColours["Marks"]);
        EXPECT_EQ(Colour(*parts[1]), int32_t(DxfColorOfIndex(3)));
        EXPECT_EQ(RectCenter(s->GetBounds()), SPoint(0, 0));
    }
    std::wstring error;
    CDxfImporter imp;
    // The null scale does no harm here because opening the file fails first, and the message names
    // the full path.
    EXPECT_FALSE(imp.Import((dir.path() / "missing.dxf").wstring(), nullptr, error));
    EXPECT_EQ(error, L"Error opening DXF file (" + (dir.path() / "missing.dxf").wstring() + L")");
}

// The file is read only while no one else holds it, and only when it is a regular
// file: a pipe, a folder, a missing file and one held by another open all give 6350.
TEST_F(DxfImport, FileReadOnlyWhenRegularAndNotHeld)
{
    TempDir dir("dxf_files");
    const std::filesystem::path good = dir.path() / "one.dxf";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // an import reads it.
    std::ofstream(good, std::ios::binary) << DxfText(Section(Line(0, 0, 10, 0)), "\r\n");
    // Opening a pipe for reading normally waits until someone writes to it. Nobody does here, so
    // an importer that opened it in the ordinary way would hang rather than fail.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.dxf").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() / "folder.dxf");
    // A flock belongs to the open file, not to the process, so a lock taken through this
    // descriptor also stands against a second open made by the importer in the same process.
    const int holder = ::open(good.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    struct Case {
        const char* name;
        bool held, imports;
    } cases[] = {
        {"one.dxf", false, true}, {"one.dxf", true, false}, {"pipe.dxf", false, false},
        {"folder.dxf", false, false}, {"missing.dxf", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.held ? " held" : ""));
        // The lock is set or released anew for each case, so the held case does not affect those
        // after it.
        ASSERT_EQ(::flock(holder, c.held ? LOCK_EX : LOCK_UN), 0);
        const std::wstring path = (dir.path() / c.name).wstring();
        DgmScale scale{2, 2, 10.0, 1};
        std::wstring error;
        std::unique_ptr<kRSymb> s(CDxfImporter().Import(path, &scale, error));
        EXPECT_EQ(bool(s), c.imports);
        // On success the error text must stay empty; otherwise it is string 6350 with %1 replaced
        // by the path.
        EXPECT_EQ(error, c.imports ? L"" : L"Error opening DXF file (" + path + L")");
    }
    ::close(holder);
}

} // namespace
