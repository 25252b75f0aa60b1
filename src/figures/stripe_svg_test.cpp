// SVG of stripes and of stretches of outlines: the elements each pattern kind writes
// inside a group that gives the stroke width, and a dashed stripe drawn by rsvg-convert.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "figures/figure_xml.h"
#include "figures/ol_arc.h"
#include "figures/outline_stripe.h"
#include "figures/poly.h"
#include "platform/xml/xml_cursor.h"
#include "tests/support/temp_dir.h"

namespace {

// Starts from the stripe's default pattern and overrides the fields that matter here. The first
// dash equals the dash and the first gap is 0, so the walk begins with a full dash at the start of
// the line.
kStrpPtrn SvgPattern(uint16_t kind, double pos, uint16_t innerGap = 0, double dash = 100, double gap = 50)
{
    kStrpPtrn p = olStrp::DefaultPattern();
    p.kind = kind;
    p.position = pos;
    p.innerGap = innerGap;
    p.dash = p.firstDash = dash;
    p.gap = gap;
    p.firstGap = 0;
    return p;
}

// Takes ownership of base, which is why callers pass a fresh new expression.
std::unique_ptr<olStrp> Stripe(outlineFigure* base, std::initializer_list<kStrpPtrn> patterns)
{
    auto s = std::make_unique<olStrp>(std::unique_ptr<outlineFigure>(base));
    kSPArray a;
    for (const kStrpPtrn& p : patterns)
        a.items.push_back(std::make_unique<kStrpPtrn>(p));
    s->SetPatterns(a);
    return s;
}

// The stripe's elements written inside <g stroke-width="w">, without the group.
std::wstring Inside(const olStrp& s, int strokeWidth)
{
    XmlCursor xml;
    xml.AddElem(L"g");
    // A width of 0 leaves the attribute off the group.
    if (strokeWidth)
        xml.SetAttrib(L"stroke-width", strokeWidth);
    xml.IntoElem();
    s.WriteSvg(xml, nullptr, 1);
    std::wstring doc = xml.GetDoc();
    // Line breaks are dropped so that the expected strings need not follow the writer's layout.
    std::erase(doc, L'\n');
    std::erase(doc, L'\r');
    // The first '>' ends the group's opening tag and the last "</g>" closes it. A group with no
    // content gives an empty string in either form, self-closed or with a closing tag, which the
    // irregular case relies on.
    const size_t open = doc.find(L'>'), close = doc.rfind(L"</g>");
    if (open == std::wstring::npos || close == std::wstring::npos || close < open)
        return {};
    return doc.substr(open + 1, close - open - 1);
}

// Builds the expected element with the exact attribute order and spacing, since the tests compare
// whole strings.
std::wstring Line(int x1, int y1, int x2, int y2)
{
    return L"<line x1=\"" + std::to_wstring(x1) + L"\" y1=\"" + std::to_wstring(y1) + L"\" x2=\"" +
           std::to_wstring(x2) + L"\" y2=\"" + std::to_wstring(y2) + L"\"/>";
}

// Dashes of 100 and gaps of 50 start at 0, 150 and 300. On a length of 360 the last is cut to 60
// and stays; on 310 only 10 would remain, under twice the width of 8, so it goes. On the chain the
// walk runs on past the corner: the first segment is 120 long, so the dash at 150 starts 30 into
// the second, and the one at 300 runs from 180 to its end at 200, a piece of 20 that is long
// enough to stay.
TEST(StripeSvg, ElementsOfEachPattern)
{
    const struct {
        const char* name;
        std::unique_ptr<olStrp> stripe;
        int strokeWidth;
        std::wstring expected;
    } cases[] = {
        {"solid", Stripe(new olLn({0, 0}, {360, 0}), {SvgPattern(1, 0)}), 8, Line(0, 0, 360, 0)},
        {"dashes 100, gaps 50, the last cut at the end", Stripe(new olLn({0, 0}, {360, 0}), {SvgPattern(2, 0)}), 8,
         Line(0, 0, 100, 0) + Line(150, 0, 250, 0) + Line(300, 0, 360, 0)},
        {"a last dash shorter than twice the width is left out", Stripe(new olLn({0, 0}, {310, 0}), {SvgPattern(2, 0)}),
         8, Line(0, 0, 100, 0) + Line(150, 0, 250, 0)},
        {"dashes that would not advance: one line", Stripe(new olLn({0, 0}, {360, 0}), {SvgPattern(2, 0, 0, 0, 0)}), 8,
         Line(0, 0, 360, 0)},
        {"double solid: both edges, 6 either side", Stripe(new olLn({0, 0}, {360, 0}), {SvgPattern(3, 0, 12)}), 8,
         Line(0, 6, 360, 6) + Line(0, -6, 360, -6)},
        {"dots every 150", Stripe(new olLn({0, 0}, {360, 0}), {SvgPattern(6, 0, 10, 100, 150)}), 8,
         L"<circle cx=\"0\" cy=\"0\" r=\"5\"/><circle cx=\"150\" cy=\"0\" r=\"5\"/>"
         L"<circle cx=\"300\" cy=\"0\" r=\"5\"/>"},
        {"solid, then invisible from the middle",
         Stripe(new olLn({0, 0}, {360, 0}), {SvgPattern(1, 0), SvgPattern(0, 0.5)}), 8, Line(0, 0, 180, 0)},
        {"irregular writes nothing", Stripe(new olLn({0, 0}, {360, 0}), {SvgPattern(7, 0)}), 8, L""},
        {"solid chain: one path",
         Stripe(new olPolyArc(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}}), {SvgPattern(1, 0)}), 8,
         L"<path d=\"M0,0 L100,0 L100,100\" fill=\"none\"/>"},
        {"dashed chain: pieces of each segment",
         Stripe(new olPolyArc(std::vector<SPoint>{{0, 0}, {120, 0}, {120, 200}}), {SvgPattern(2, 0)}), 8,
         Line(0, 0, 100, 0) + Line(120, 30, 120, 130) + Line(120, 180, 120, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The group supplies the stroke width, so the expected elements carry no stroke attributes
        // of their own.
        EXPECT_EQ(Inside(*c.stripe, c.strokeWidth), c.expected);
    }
}

// Checks stretches given as distances along an outline. On the chain, 50 to 150 covers the second
// half of the first segment and the first half of the next, written as two lines, while the full 0
// to 200 gives a single path.
TEST(StripeSvg, PartsOfOutlines)
{
    olArc curved({0, 0}, {200, 0});
    curved.SetThroughPoint({100, 100});  // a half circle of radius 100
    const olPolyArc chain(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}});
    const struct {
        const char* name;
        // Borrowed pointers to the outlines above; null selects the plain line declared after the
        // table.
        const outlineFigure* figure;
        // For the arc, 157.08 is half of pi times 100, a quarter of the full circle, so the
        // stretch ends at the top point (100, 100).
        double from, to;
        std::wstring expected;
    } cases[] = {
        {"line", nullptr, 10, 40, Line(10, 0, 40, 0)},
        {"line, empty stretch", nullptr, 40, 40, L""},
        {"chain across a corner", &chain, 50, 150, Line(50, 0, 100, 0) + Line(100, 0, 100, 50)},
        {"whole chain", &chain, 0, 200, L"<path d=\"M0,0 L100,0 L100,100\" fill=\"none\"/>"},
        // The arc through whole-unit points: radius 99.
        {"quarter of the half circle", &curved, 0, 157.07963267948966,
         L"<path d=\"M0,0 A99,99 0 0,0 100,100\" fill=\"none\"/>"},
    };
    const olLn line({0, 0}, {100, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlCursor xml;
        WriteSvgPart(c.figure ? *c.figure : line, xml, nullptr, c.from, c.to);
        std::wstring doc = xml.GetDoc();
        std::erase(doc, L'\n');
        std::erase(doc, L'\r');
        EXPECT_EQ(doc, c.expected);
    }
}

// A dashed stripe drawn by an independent renderer: red dashes where the walk puts them.
TEST(StripeSvg, DashesDrawnByRsvg)
{
    TempDir dir;
    // The stripe starts at x = 20, so its dashes cover 20 to 120, 170 to 270 and 320 to 380, the
    // last one cut by the end of the line.
    auto s = Stripe(new olLn({20, 50}, {380, 50}), {SvgPattern(2, 0)});
    XmlCursor svg;
    svg.AddElem(L"svg");
    svg.SetAttrib(L"xmlns", L"http://www.w3.org/2000/svg");
    // The view box matches the 400 by 100 output size, so one unit is one pixel and the script can
    // use stripe coordinates directly.
    svg.SetAttrib(L"viewBox", L"0 0 400 100");
    svg.IntoElem();
    svg.AddElem(L"g");
    svg.SetAttrib(L"stroke", L"#FF0000");
    svg.SetAttrib(L"stroke-width", 8);
    svg.IntoElem();
    s->WriteSvg(svg, nullptr, 1);
    ASSERT_TRUE(svg.Save((dir / "stripe.svg").wstring()));
    const std::string script = (dir / "check.py").string();
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before it runs. It samples the middle of each dash and gap and a point past the end. With a
    // width of 8 around y = 50 the stroke covers 46 to 54, hence red at 53 and white at 58.
    std::ofstream(script) << R"(import sys, subprocess
d = sys.argv[1]
subprocess.run(['rsvg-convert', '-w', '400', '-h', '100', '-b', 'white', '-o', d + '/stripe.png',
                d + '/stripe.svg'], check=True)
from PIL import Image
im = Image.open(d + '/stripe.png').convert('RGB')
red, white = (255, 0, 0), (255, 255, 255)
for x, c in ((70, red), (145, white), (220, red), (295, white), (350, red), (390, white)):
    assert im.getpixel((x, 50)) == c, (x, im.getpixel((x, 50)))
assert im.getpixel((70, 53)) == red and im.getpixel((70, 58)) == white
)";
    const std::string cmd = "/usr/bin/python3 " + script + " " + dir.path().string();
    // A failed assertion, a missing module or a failing rsvg-convert makes the script exit with a
    // non-zero status, which fails the test.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

} // namespace
