// Text blocks of the editor's SVG form: the font size each sizing mode chooses, lines
// measured without a display (checked against Pillow's reading of the font the system
// gives for Arial), word wrapping and the bounds of what was written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

struct TextBlockRun {
    pugi::xml_document doc;
    pugi::xml_node group;
    std::vector<pugi::xml_node> lines;
    WorldRect bounds{};
};

// One text block written for a box shape holding the text in a font of the height.
std::unique_ptr<TextBlockRun> TextBlockWrite(const std::wstring& text, int32_t height, const WorldRect& box, int sizing,
                                             bool noWrap, bool fitLines = false, double angle = 0.0)
{
    OmbrelGlobals::EnsureStarted();
    kCfWrap shape(new cfRect(SPoint(0, 0), 100, 100, 0.0));
    LOGFONTW font{};
    font.lfHeight = -height;
    font.SetFaceName(L"Arial");
    ksText* style = shape.GetStyle().FindOrAddText(font, 1, 1);
    style->TheText = text;
    XmlCursor markup;
    markup.SetDoc(L"<svg/>");
    markup.FindElem();
    markup.IntoElem();
    SvgOptionMap options;
    SvgWriter writer(markup, options);
    auto run = std::make_unique<TextBlockRun>();
    SvgUtil::AddTextBlock(writer, &shape, *style, L"text", box, angle, sizing, noWrap, run->bounds, L"", fitLines);
    markup.OutOfElem();
    const std::string utf8 = Unicode::ToUtf8(markup.GetDoc());
    run->doc.load_buffer(utf8.data(), utf8.size());
    run->group = run->doc.child("svg").child("g");
    for (pugi::xml_node t : run->group.children("text"))
        run->lines.push_back(t);
    return run;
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
    auto lines = TextBlockWrite(L"one\ntwo", 300, box, 0, true, true);
    EXPECT_EQ(TextBlockInt(lines->group, "font-size"), 500);
    EXPECT_EQ(lines->lines.size(), 2u);
    // Shrink: from the box height, down until the widest line fits the width.
    auto shrunk = TextBlockWrite(L"A rather long label for a small box", 300, box, 1, false);
    const int size = TextBlockInt(shrunk->group, "font-size");
    EXPECT_LT(size, 1000);
    EXPECT_GT(size, 100);
    ASSERT_EQ(shrunk->lines.size(), 1u);
    EXPECT_LE(TextBlockInt(shrunk->lines[0], "textLength"), 6000);
    // A short text in a tall box keeps the box height.
    auto fits = TextBlockWrite(L"Hi", 300, box, 1, false);
    EXPECT_EQ(TextBlockInt(fits->group, "font-size"), 1000);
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
