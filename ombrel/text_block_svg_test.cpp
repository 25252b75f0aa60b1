// Text blocks of the editor's SVG form: the font size each sizing mode chooses, lines
// measured on the small surface mapped onto the box (checked against Pillow's reading of
// the font the system gives for Arial), word wrapping, margins, alignment, backgrounds,
// turns and the bounds of what was written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "ombrel/library_globals.h"
#include "ombrel/python_test_util.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/drawing_context.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

struct TextBlockRun {
    pugi::xml_document doc;
    pugi::xml_node group;
    std::vector<pugi::xml_node> lines;
    WorldRect bounds{};
};

// Options of one written block beyond text, height and box.
struct TextBlockSetup {
    int sizing = 0;
    bool noWrap = false;
    bool fitLines = false;
    double angle = 0.0;
    std::function<void(ksText&)> style;  // changes the text style before writing
};

// One text block written for a box shape holding the text in a font of the height (world
// units, as a prepared drawing holds them).
std::unique_ptr<TextBlockRun> TextBlockWrite(const std::wstring& text, int32_t height, const WorldRect& box,
                                             const TextBlockSetup& setup)
{
    OmbrelGlobals::EnsureStarted();
    kCfWrap shape(new cfRect(SPoint(0, 0), 100, 100, 0.0));
    LOGFONTW font{};
    font.lfHeight = height;
    font.SetFaceName(L"Arial");
    ksText* style = shape.GetStyle().FindOrAddText(font, 1, 1);
    style->SetFont(font);
    style->TheText = text;
    if (setup.style)
        setup.style(*style);
    XmlCursor markup;
    markup.SetDoc(L"<svg/>");
    markup.FindElem();
    markup.IntoElem();
    SvgOptionMap options;
    SvgWriter writer(markup, options);
    auto run = std::make_unique<TextBlockRun>();
    SvgUtil::AddTextBlock(writer, &shape, *style, L"text", box, setup.angle, setup.sizing, setup.noWrap, run->bounds,
                          L"", setup.fitLines);
    markup.OutOfElem();
    const std::string utf8 = Unicode::ToUtf8(markup.GetDoc());
    run->doc.load_buffer(utf8.data(), utf8.size());
    run->group = run->doc.child("svg").child("g");
    for (pugi::xml_node t : run->group.children("text"))
        run->lines.push_back(t);
    return run;
}

std::unique_ptr<TextBlockRun> TextBlockWrite(const std::wstring& text, int32_t height, const WorldRect& box, int sizing,
                                             bool noWrap, bool fitLines = false, double angle = 0.0)
{
    TextBlockSetup setup;
    setup.sizing = sizing;
    setup.noWrap = noWrap;
    setup.fitLines = fitLines;
    setup.angle = angle;
    return TextBlockWrite(text, height, box, setup);
}

int TextBlockInt(const pugi::xml_node& n, const char* name) { return std::atoi(n.attribute(name).value()); }

} // namespace

TEST(TextBlockSvgExport, FontSizePerSizingMode)
{
    const WorldRect box{0, 1000, 6000, 0};
    // In the box: the style's own height, whatever the box.
    auto inBox = TextBlockWrite(L"Bed", 300, box, 0, true);
    EXPECT_EQ(TextBlockInt(inBox->group, "font-size"), 300);
    ASSERT_EQ(inBox->lines.size(), 1u);
    // Lines: the box height shared by the lines.
    auto lines = TextBlockWrite(L"one\r\ntwo", 300, box, 0, true, true);
    EXPECT_EQ(TextBlockInt(lines->group, "font-size"), 500);
    EXPECT_EQ(lines->lines.size(), 2u);
    // Shrink: from the box height, down until the widest line fits the width.
    auto shrunk = TextBlockWrite(L"A rather long label for a small box", 300, box, 1, false);
    const int size = TextBlockInt(shrunk->group, "font-size");
    EXPECT_LT(size, 1000);
    EXPECT_GT(size, 100);
    ASSERT_GE(shrunk->lines.size(), 1u);
    for (const pugi::xml_node& line : shrunk->lines)
        EXPECT_LE(TextBlockInt(line, "textLength"), 6000);
    if (shrunk->lines.size() > 1) {  // the lines, a spacing each, fit the height
        EXPECT_LE(int(shrunk->lines.size()) * (size + std::max(2, (size + 9) / 10)), 1000);
    }
    // A short text starts from the box height and shrinks once: its cell (ascent and
    // descent) is taller than the character height.
    auto fits = TextBlockWrite(L"Hi", 300, box, 1, false);
    EXPECT_LT(TextBlockInt(fits->group, "font-size"), 1000);
    EXPECT_GT(TextBlockInt(fits->group, "font-size"), 750);
    // A style font given as a (negative) character height is written at 2000 in the box.
    auto legacy = TextBlockWrite(L"Bed", -300, box, 0, true);
    EXPECT_EQ(TextBlockInt(legacy->group, "font-size"), 2000);
}

// The measured lengths agree with Pillow's reading of the font the system gives for
// Arial (within 3 percent: both lay out the same font, with their own rounding).
TEST(TextBlockSvgExport, LineLengthsMatchPillow)
{
    const std::vector<std::wstring> samples = {L"Fence", L"First Avenue", L"WWWW", L"iiii", L"Bed 2"};
    std::string list;
    for (const std::wstring& s : samples)
        list += "'" + Unicode::ToUtf8(s) + "',";
    const std::string out = OmbrelPython::Run(
        "import subprocess\nfrom PIL import ImageFont\n"
        "path = subprocess.run(['fc-match', '-f', '%{file}', 'Arial'], capture_output=True, text=True).stdout\n"
        "font = ImageFont.truetype(path, 1000)\n"
        "print(' '.join(str(round(font.getlength(s))) for s in [" + list + "]))\n");
    std::stringstream in(out);
    for (const std::wstring& s : samples) {
        double pillow = 0;
        ASSERT_TRUE(in >> pillow) << out;
        auto run = TextBlockWrite(s, 1000, WorldRect{-50000, 1000, 50000, 0}, 0, true);
        ASSERT_EQ(run->lines.size(), 1u);
        const double written = TextBlockInt(run->lines[0], "textLength");
        EXPECT_NEAR(written, pillow, pillow * 0.03) << Unicode::ToUtf8(s);
    }
}

TEST(TextBlockSvgExport, WrapsWordsWithinTheBoxAndGrowsTheBounds)
{
    const WorldRect box{0, 4000, 3000, 0};
    auto wrapped = TextBlockWrite(L"the quick brown fox jumps over the lazy dog", 300, box, 0, false);
    ASSERT_GT(wrapped->lines.size(), 2u);
    std::wstring joined;
    int previousY = -1000000;
    for (const pugi::xml_node& t : wrapped->lines) {
        EXPECT_LE(TextBlockInt(t, "textLength"), 3000);
        const int y = TextBlockInt(t, "y");  // flipped: later lines lower, so larger
        EXPECT_GT(y, previousY);
        previousY = y;
        joined += Unicode::FromUtf8(t.text().get()) + L" ";
    }
    for (wchar_t& c : joined)
        if (c == L'\u00A0')
            c = L' ';
    EXPECT_EQ(joined, L"the quick brown fox jumps over the lazy dog ");
    // Without wrapping one line, wider than the box; centred on the box.
    auto single = TextBlockWrite(L"the quick brown fox jumps over the lazy dog", 300, box, 0, true);
    ASSERT_EQ(single->lines.size(), 1u);
    EXPECT_GT(TextBlockInt(single->lines[0], "textLength"), 3000);
    EXPECT_EQ(TextBlockInt(single->lines[0], "x"), 1500);
    // The bounds hold the written line (wider than the box) about the box's middle.
    EXPECT_LT(single->bounds.left, 0);
    EXPECT_GT(single->bounds.right, 3000);
    EXPECT_LT(single->bounds.top, 4000);
    EXPECT_GT(single->bounds.bottom, 0);
    // Turned a quarter: the bounds are the written line turned about the origin.
    auto turned = TextBlockWrite(L"Bed", 300, WorldRect{1000, 600, 2000, 0}, 0, true, false, std::acos(0.0));
    EXPECT_LE(turned->bounds.right - turned->bounds.left, 500);
    EXPECT_GE(turned->bounds.top - turned->bounds.bottom, 300);
    EXPECT_NEAR((turned->bounds.top + turned->bounds.bottom) / 2.0, 300, 120);
    EXPECT_NEAR((turned->bounds.left + turned->bounds.right) / 2.0, 1500, 120);
}

// The line forms: empty lines kept as one no-break space, blanks as no-break spaces, the
// weight and slant on the group, the first baseline 0.85 of the size below the line top.
TEST(TextBlockSvgExport, LinesBlanksWeightAndBaseline)
{
    auto three = TextBlockWrite(L"Car 1\r\n\r\nCar  2", 300, WorldRect{0, 3000, 9000, 0}, 0, true, true);
    ASSERT_EQ(three->lines.size(), 3u);
    EXPECT_EQ(Unicode::FromUtf8(three->lines[0].text().get()), L"Car\u00A01");
    EXPECT_EQ(Unicode::FromUtf8(three->lines[1].text().get()), L"\u00A0");
    EXPECT_EQ(Unicode::FromUtf8(three->lines[2].text().get()), L"Car\u00A0\u00A02");
    EXPECT_EQ(TextBlockInt(three->group, "font-size"), 1000);
    EXPECT_STREQ(three->group.attribute("fill-opacity").value(), "1");
    EXPECT_TRUE(three->group.attribute("font-weight").empty());
    // Line feeds alone do not end lines of the lines form.
    EXPECT_EQ(TextBlockWrite(L"one\ntwo", 300, WorldRect{0, 1000, 9000, 0}, 0, true, true)->lines.size(), 1u);

    struct {
        LONG weight;
        BYTE italic;
        const char* bold;
        const char* slant;
    } const faces[] = {{700, 0, "bold", ""}, {600, 0, "", ""}, {400, 1, "", "italic"}};
    for (const auto& f : faces) {
        TextBlockSetup setup;
        setup.style = [&f](ksText& t) {
            t.Font.lfWeight = f.weight;
            t.Font.lfItalic = f.italic;
        };
        auto run = TextBlockWrite(L"Bed", 300, WorldRect{0, 1000, 6000, 0}, setup);
        EXPECT_STREQ(run->group.attribute("font-weight").value(), f.bold) << f.weight;
        EXPECT_STREQ(run->group.attribute("font-style").value(), f.slant) << f.weight;
        EXPECT_STREQ(run->group.attribute("fill-opacity").value(), "1");
    }

    // Aligned to the bottom of a box as tall as the size: baseline 0.15 of the size above
    // the bottom (y is written flipped).
    TextBlockSetup bottom;
    bottom.fitLines = true;
    bottom.noWrap = true;
    bottom.style = [](ksText& t) { t.SetAlign(1, 2); };
    auto low = TextBlockWrite(L"Bed", 300, WorldRect{0, 1500, 6000, 500}, bottom);
    ASSERT_EQ(low->lines.size(), 1u);
    EXPECT_STREQ(low->lines[0].attribute("y").value(), "-650px");
    EXPECT_STREQ(low->lines[0].attribute("x").value(), "3000px");
}

// The in-box margin: none for code 0; the default 3 insets the sides by a fifth of the
// height of "Ay", the top by 15 percent of it.
TEST(TextBlockSvgExport, MarginInsetsTheLayoutBox)
{
    auto at = [](int16_t margin) {
        TextBlockSetup setup;
        setup.noWrap = true;
        setup.style = [margin](ksText& t) {
            t.SetAlign(0, 0);
            t.SetMargin(margin);
        };
        auto run = TextBlockWrite(L"Bed", 1000, WorldRect{0, 4000, 8000, 0}, setup);
        EXPECT_EQ(run->lines.size(), 1u);
        return std::make_pair(TextBlockInt(run->lines[0], "x"), -TextBlockInt(run->lines[0], "y"));
    };
    const auto none = at(0);
    const auto standard = at(3);
    EXPECT_EQ(none.first, 0);
    EXPECT_EQ(none.second, 4000 - 850);
    // "Ay" is a cell tall: between the character height and 1.3 times it.
    EXPECT_GE(standard.first, 200);
    EXPECT_LE(standard.first, 260);
    EXPECT_GE(none.second - standard.second, 150);
    EXPECT_LE(none.second - standard.second, 195);
}

// A background colour puts a rect behind the lines, first in the group, covering them;
// none with shrinking or with a colour that means none. A turn of -2 pi writes 0.00.
TEST(TextBlockSvgExport, BackgroundRectAndTurns)
{
    struct {
        int sizing;
        int32_t colour;
        bool rect;
    } const cases[] = {{0, 0x00FFFF, true}, {1, 0x00FFFF, false}, {0, -1, false}, {0, 0x1000000, false}};
    for (const auto& c : cases) {
        TextBlockSetup setup;
        setup.sizing = c.sizing;
        setup.style = [&c](ksText& t) { t.SetBkColorOwn(viColor(c.colour, 0)); };
        auto run = TextBlockWrite(L"Kerb line", 300, WorldRect{0, 1000, 6000, 0}, setup);
        const pugi::xml_node rect = run->group.child("rect");
        EXPECT_EQ(!rect.empty(), c.rect) << c.sizing << " " << c.colour;
        if (rect.empty())
            continue;
        EXPECT_EQ(rect.next_sibling(), run->lines.front());
        EXPECT_STREQ(rect.attribute("fill").value(), "#FFFF00");
        const int x = TextBlockInt(rect, "x"), width = TextBlockInt(rect, "width");
        const int length = TextBlockInt(run->lines[0], "textLength");
        EXPECT_LE(x, 3000 - length / 2);
        EXPECT_GE(x + width, 3000 + length / 2);
        EXPECT_EQ(TextBlockInt(rect, "height"), 330);  // one line spacing
    }
    auto full = TextBlockWrite(L"Bed", 300, WorldRect{0, 1000, 6000, 0}, 0, true, false, -2 * std::acos(-1.0));
    EXPECT_STREQ(full->group.attribute("transform").value(), "scale(1,-1), rotate(0.00)");
    auto one = TextBlockWrite(L"Bed", 300, WorldRect{0, 1000, 6000, 0}, 0, true, false, 1.0);
    EXPECT_STREQ(one->group.attribute("transform").value(), "scale(1,-1), rotate(-57.30)");
    EXPECT_STREQ(TextBlockWrite(L"Bed", 300, WorldRect{0, 1000, 6000, 0}, 0, true)->group.attribute("transform").value(),
                 "scale(1,-1)");
    EXPECT_TRUE(TextBlockWrite(L"   ", 300, WorldRect{0, 1000, 6000, 0}, 0, true)->group.empty());
}

// The label extent: the text measured in its own font about the point, a sixth of the
// cell around it; a point for an empty text.
TEST(TextBlockSvgExport, TextExtentAboutThePoint)
{
    OmbrelGlobals::EnsureStarted();
    ksText style;
    style.Font.lfHeight = -600;
    style.Font.SetFaceName(L"Arial");
    uint32_t margin = 99;
    EXPECT_EQ(style.GetTextExtent(SPoint(100, 200), &margin), (WorldRect{100, 200, 100, 200}));
    EXPECT_EQ(margin, 99u);
    style.TheText = L"Skid marks";
    const WorldRect r = style.GetTextExtent(SPoint(100, 200), &margin);
    EXPECT_GE(margin, 100u);  // a sixth of a cell of 600 to 780
    EXPECT_LE(margin, 130u);
    EXPECT_NEAR((r.left + r.right) / 2.0, 100, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2.0, 200, 1);
    EXPECT_NEAR(r.top - r.bottom, 690 + 2 * margin, 90);
    // Ten characters of Arial at 600: about 2,800 wide.
    EXPECT_GT(r.right - r.left, 2400 + 2 * int(margin));
    EXPECT_LT(r.right - r.left, 3200 + 2 * int(margin));
}

// The measuring surface: a font is kept by copy (0 as 1), made a character height and
// spaced |h| + max(2, ceil(|h| / 10)); a surface that was never made only keeps the copy.
TEST(TextBlockSvgExport, MeasuringSurfaceFontsAndSpacing)
{
    kOffscreen idle;
    LOGFONTW font{};
    font.lfHeight = 300;
    idle.SetFont(font);
    EXPECT_EQ(font.lfHeight, 300);
    EXPECT_EQ(idle.GetFont().lfHeight, 300);
    EXPECT_EQ(idle.GetLineSpacing(), 0);

    struct {
        int32_t height, stored, spacing;
    } const cases[] = {{300, 300, 330}, {-5, -5, 7}, {0, 1, 3}, {-21, -21, 24}};
    for (const auto& c : cases) {
        kOffscreen dc;
        ASSERT_TRUE(dc.Create(50, 20));
        LOGFONTW f{};
        f.lfHeight = c.height;
        f.SetFaceName(L"Arial");
        dc.SetFont(f);
        EXPECT_EQ(dc.GetFont().lfHeight, c.stored) << c.height;
        EXPECT_EQ(f.lfHeight, -std::abs(c.stored)) << c.height;
        EXPECT_EQ(dc.GetLineSpacing(), c.spacing) << c.height;
    }
}

// The shrink-to-fit writer keeping the style's height starts from the default character
// height (negative) and scales it by the width ratio x 0.95, rounded down before the sign
// goes: -125.3 gives 126, not 125.
TEST(TextBlockSvgExport, FittedShrinkRoundsTheSignedHeightDown)
{
    OmbrelGlobals::EnsureStarted();
    ksText style;  // no font set: the default -240
    style.IncludeBits = 0;
    style.MarginPts = 0;
    style.TheText = L"Wide";
    const WorldRect box{0, 2000, 300, 0};
    auto write = [&](bool fitted) {
        XmlCursor markup;
        markup.SetDoc(L"<svg><g/></svg>");
        markup.FindElem();
        markup.IntoElem();
        markup.FindElem();
        SvgOptionMap options;
        SvgWriter writer(markup, options);
        WorldRect bounds{}, given = box;
        if (fitted) {
            EXPECT_TRUE(style.WriteSvgFitted(writer, given, 0.0, true, bounds, L"middle"));
        } else {
            EXPECT_TRUE(style.WriteSvgInBox(writer, given, 0.0, true, bounds, L"middle"));
        }
        auto doc = std::make_unique<pugi::xml_document>();
        const std::string utf8 = Unicode::ToUtf8(markup.GetDoc());
        doc->load_buffer(utf8.data(), utf8.size());
        return doc;
    };
    // The width of the text at -240 on the same surface.
    const auto full = write(false);
    const pugi::xml_node g = full->child("svg").child("g");
    ASSERT_EQ(TextBlockInt(g, "font-size"), 240);
    const int E = TextBlockInt(g.child("text"), "textLength");
    ASSERT_GT(E, 300);
    const double scaled = -240.0 * (300.0 / E) * 0.95;
    ASSERT_NE(scaled, std::floor(scaled));
    const auto fitted = write(true);
    const pugi::xml_node f = fitted->child("svg").child("g");
    ASSERT_LE(TextBlockInt(f.child("text"), "textLength"), 300);  // one shrink fits
    EXPECT_EQ(TextBlockInt(f, "font-size"), int(std::llabs(int64_t(std::floor(scaled)))));
}
