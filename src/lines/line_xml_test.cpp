// Model XML of line shapes read back by Python's parser and by the shape itself, hostile
// values clamped, and the SVG of lines and free stripes drawn by rsvg-convert.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "figures/ol_arc.h"
#include "figures/outline_stripe.h"
#include "figures/poly.h"
#include "lines/free_stripe.h"
#include "lines/ln_wrap.h"
#include "platform/xml/xml_cursor.h"
#include "tests/support/temp_dir.h"

namespace {

// Wraps the record in the kLnWrap element that LoadXml looks for. The line is not const because
// XmlExchange is the same call for reading and writing.
std::wstring StoreXml(kLnWrap& line)
{
    XmlCursor xml;
    xml.AddElem(L"kLnWrap");
    xml.IntoElem();
    line.XmlExchange(xml, nullptr, true);
    return xml.GetDoc();
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the
// calling test goes on with the line unloaded.
void LoadXml(kLnWrap& line, const std::wstring& doc)
{
    XmlCursor xml(doc);
    ASSERT_TRUE(xml.FindElem(L"kLnWrap"));
    xml.IntoElem();
    line.XmlExchange(xml, nullptr, false);
}

// Stores each shape, loads it into a fresh line and compares, then has Python check the element
// layout, which a matching pair of writer and reader errors could otherwise hide.
TEST(LineXml, RoundTripsAndReadsAsWritten)
{
    olArc curved({0, 0}, {1000, 0});
    // The point lies 300 off the middle of a 1000-unit chord, so the arc is truly bent and its
    // shape has to survive the trip, not just its two ends.
    curved.SetThroughPoint({500, 300});
    const struct {
        const char* name;
        outlineFigure* outline;
        bool keepsOutline;  // a chain's segments are not part of the model XML
    } cases[] = {
        {"line", new olLn({0, 0}, {300, 400}), true},
        {"curved arc", new olArc(curved), true},
        {"chain", new olPolyArc(std::vector<SPoint>{{0, 0}, {300, 0}, {300, 400}, {-100, 400}}), false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kLnWrap line(c.outline);
        // Values that differ from one another and from zero, so a field that is dropped or swapped
        // with a neighbour shows up.
        line.Flags = 0x24;
        line.DimensionFlag = 1;
        line.TextPosition = 2;
        line.Terminator.Style = 2;
        line.Terminator.WidthLu = 40;
        line.Terminator.WidthUserRequestLu = 30;
        line.Terminator.LineWidthMultiplier = 1.5;
        const std::wstring doc = StoreXml(line);
        kLnWrap back;
        LoadXml(back, doc);
        EXPECT_EQ(back.Flags, 0x24u);
        EXPECT_EQ(back.DimensionFlag, 1);
        EXPECT_EQ(back.TextPosition, 2);
        // Style is checked for every case, the widths only further down, because recalculating the
        // empty chain may change them.
        EXPECT_EQ(back.Terminator.Style, 2);
        if (!c.keepsOutline) {
            // The chain reloads empty, and the empty line recalculates its terminator.
            EXPECT_EQ(back.Outline.GetLength(), 0.0);
            EXPECT_EQ(back.Outline.GetStartPoint(), SPoint());
            continue;
        }
        EXPECT_EQ(back.Terminator.WidthUserRequestLu, 30);
        EXPECT_EQ(back.Terminator.LineWidthMultiplier, 1.5);
        EXPECT_EQ(back.Outline.GetStartPoint(), line.Outline.GetStartPoint());
        EXPECT_EQ(back.Outline.GetEndPoint(), line.Outline.GetEndPoint());
        EXPECT_NEAR(back.Outline.GetLength(), line.Outline.GetLength(), 1e-6);
        // Storing the loaded line again must give the same text, which also covers fields not
        // compared above, such as WidthLu.
        EXPECT_EQ(StoreXml(back), doc);
    }
    // An independent parser sees the records where they belong.
    kLnWrap line(new olLn({0, 0}, {300, 400}));
    line.Terminator.Style = 1;
    XmlCursor xml(StoreXml(line));
    ASSERT_TRUE(xml.Save((dir / "line.xml").wstring()));
    // Without a style the terminator is an empty "Terminator".
    line.Terminator.Style = 0;
    // A width without a style: the script still wants no children under Terminator, which shows
    // that Style alone decides whether the core is written.
    line.Terminator.WidthLu = 25;
    ASSERT_TRUE(XmlCursor(StoreXml(line)).Save((dir / "plain.xml").wstring()));
    const std::string script = (dir / "check.py").string();
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before it runs. TextPosition 1 and a multiplier of 0.0 are what a line holds when the
    // test sets neither. TerminatorCore must not sit directly under LinearCore, as that is the
    // other nesting.
    std::ofstream(script) << R"(import sys, xml.etree.ElementTree as ET
core = ET.parse(sys.argv[1] + '/line.xml').getroot().find('LinearCore')
assert core.find('Version').text == '5'
assert core.find('TextPosition').text == '1'
assert core.find('Geometry').find('.//olLnCore/PtStop/Y').text == '400'
assert core.find('TerminatorCore') is None
t = core.find('Terminator/TerminatorCore')
assert t.find('Style').text == '1' and t.find('LineWidthMultiplier').text.startswith('0.0'), ET.tostring(t)
plain = ET.parse(sys.argv[1] + '/plain.xml').getroot().find('LinearCore/Terminator')
assert plain is not None and len(plain) == 0, ET.tostring(plain)
)";
    // A failed Python assert ends the script with a nonzero status, and that is what fails the
    // test here.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + dir.path().string()).c_str()), 0);
}

TEST(LineXml, HostileValuesAreClamped)
{
    kLnWrap line(new olLn({5, 5}, {50, 5}));
    // The terminator comes with TerminatorCore outside and Terminator inside, so this input also
    // runs the fallback branch of the loader. Each number is out of range for its field: Style
    // 70000 would wrap to 112 in a byte, but has to come out as 255.
    LoadXml(line, L"<kLnWrap><LinearCore><Flags>-1</Flags><DimensionFlag>999</DimensionFlag>"
               L"<TextPosition>-3</TextPosition><TerminatorCore><Terminator><Style>70000</Style>"
               L"<WidthLu>-7</WidthLu><WidthUserRequestLu>99999999999</WidthUserRequestLu>"
               L"<LineWidthMultiplier>nan</LineWidthMultiplier></Terminator></TerminatorCore>"
               L"</LinearCore></kLnWrap>");
    EXPECT_EQ(line.DimensionFlag, 255);
    EXPECT_EQ(line.TextPosition, 0);
    EXPECT_EQ(line.Terminator.Style, 255);
    EXPECT_EQ(line.Terminator.WidthUserRequestLu, INT32_MAX);
    // The text nan has to load as zero, because a NaN would pass through std::clamp unchanged and
    // spread into later arithmetic.
    EXPECT_EQ(line.Terminator.LineWidthMultiplier, 0.0);
    // The loader turns -7 into 0, but Recalc runs afterwards and may set a width of its own, so
    // only the sign is checked.
    EXPECT_GE(line.Terminator.WidthLu, 0);
    // No outline record: the old outline stays.
    EXPECT_EQ(line.Outline.GetEndPoint(), SPoint(50, 5));
    // A record of a closed figure is no outline.
    LoadXml(line, L"<kLnWrap><LinearCore><Geometry><cfRect><cfRect><cfRectCore><WidthLu>4</WidthLu>"
               L"</cfRectCore></cfRect></cfRect></Geometry></LinearCore></kLnWrap>");
    EXPECT_EQ(line.Outline.GetEndPoint(), SPoint(50, 5));
}

// An empty "Terminator" (no style) leaves the terminator as it was; a full one sets it.
TEST(LineXml, EmptyTerminatorKeepsTheValues)
{
    kLnWrap line(new olLn({0, 0}, {3000, 0}));
    line.Terminator.Style = 3;
    line.Terminator.WidthLu = 40;
    // The loader enters Terminator, finds no core inside and reads nothing, so 3 and 40 must
    // remain.
    LoadXml(line, L"<kLnWrap><LinearCore><Terminator/></LinearCore></kLnWrap>");
    EXPECT_EQ(line.Terminator.Style, 3);
    EXPECT_EQ(line.Terminator.WidthLu, 40);
    LoadXml(line, L"<kLnWrap><LinearCore><Terminator><TerminatorCore><Style>2</Style><WidthLu>30</WidthLu>"
                  L"</TerminatorCore></Terminator></LinearCore></kLnWrap>");
    EXPECT_EQ(line.Terminator.Style, 2);
    EXPECT_EQ(line.Terminator.WidthLu, 30);
}

// A red line and a dashed blue stripe as SVG, drawn by an independent renderer.
TEST(LineXml, SvgDrawnByRsvg)
{
    TempDir dir;
    kLnWrap line(new olLn({20, 20}, {380, 20}));
    line.GetStyle().SetLineColorRGB(RGB(255, 0, 0), 0);
    line.GetStyle().SetLineWeight(6);
    line.GetStyle().IncludeBits |= 0x1;
    kFrStrp stripe(new olLn({20, 70}, {380, 70}));
    kStrpPtrn p = olStrp::DefaultPattern();
    p.kind = 2;
    kSPArray patterns;
    patterns.items.push_back(std::make_unique<kStrpPtrn>(p));
    stripe.Stripe().SetPatterns(patterns);
    stripe.GetStyle().SetLineColorRGB(RGB(0, 0, 255), 0);
    stripe.GetStyle().SetLineWeight(8);
    stripe.GetStyle().IncludeBits |= 0x1;

    XmlCursor svg;
    svg.AddElem(L"svg");
    // ElementTree puts this namespace in front of each tag name, which is why the script searches
    // with the ns prefix.
    svg.SetAttrib(L"xmlns", L"http://www.w3.org/2000/svg");
    // The picture is rendered at 400 by 100 pixels, so one unit is one pixel and the script can
    // sample at shape coordinates.
    svg.SetAttrib(L"viewBox", L"0 0 400 100");
    svg.IntoElem();
    line.WriteSvg(svg, nullptr, 1);
    stripe.WriteSvg(svg, nullptr, 1);
    XmlCursor none;
    // Both calls have a zero low byte in the flag, one with a higher bit set, and neither may add
    // anything to the document.
    line.WriteSvg(none, nullptr, 0x100);
    stripe.WriteSvg(none, nullptr, 0);
    EXPECT_TRUE(none.IsEmpty());
    ASSERT_TRUE(svg.Save((dir / "lines.svg").wstring()));
    const std::string script = (dir / "check.py").string();
    // The line at y 20 is 6 wide and covers 17 to 23, so (200, 26) must be background. The stripe
    // runs from x 20 to 380 in three dashes: 70, 220 and 350 fall on blue, 145 and 295 in the
    // gaps. The white background option makes the gaps plain white instead of transparent, and
    // check=True turns a renderer failure into a failed script.
    std::ofstream(script) << R"(import sys, subprocess, xml.etree.ElementTree as ET
d = sys.argv[1]
ns = '{http://www.w3.org/2000/svg}'
root = ET.parse(d + '/lines.svg').getroot()
line = root.find(ns + 'line')
assert line.get('stroke') == '#FF0000' and line.get('stroke-width') == '6', line.attrib
g = root.find(ns + 'g')
assert g.get('stroke-width') == '8' and len(g.findall(ns + 'line')) == 3, ET.tostring(g)
subprocess.run(['rsvg-convert', '-w', '400', '-h', '100', '-b', 'white', '-o', d + '/lines.png',
                d + '/lines.svg'], check=True)
from PIL import Image
im = Image.open(d + '/lines.png').convert('RGB')
assert im.getpixel((200, 20)) == (255, 0, 0), im.getpixel((200, 20))
assert im.getpixel((200, 26)) == (255, 255, 255)
blue, white = (0, 0, 255), (255, 255, 255)
for x, c in ((70, blue), (145, white), (220, blue), (295, white), (350, blue)):
    assert im.getpixel((x, 70)) == c, (x, im.getpixel((x, 70)))
)";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + dir.path().string()).c_str()), 0);
}

} // namespace
