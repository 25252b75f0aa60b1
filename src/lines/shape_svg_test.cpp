// SVG of symbols and articulated symbols: one group per shape holding its parts in
// world space, drawn by an independent renderer; shapes without a writer write nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/ol_arc.h"
#include "lines/artic.h"
#include "lines/callout.h"
#include "lines/r_symb.h"
#include "lines/shape_svg.h"
#include "platform/xml/xml_cursor.h"
#include "tests/support/temp_dir.h"

namespace {

// The box is centred on (cx, cy), so a 200 by 100 box at (0, 0) spans -100..100 and -50..50. Line
// and fill share one colour, so a pixel probed near an edge cannot hit a contrasting outline.
kCfWrap* Filled(int cx, int cy, int w, int h, COLORREF colour)
{
    auto* b = new kCfWrap(new cfRect(SPoint(cx, cy), w, h, 0.0));
    b->GetStyle().SetFillColorRGB(colour, 1, 0);
    b->GetStyle().SetLineColorRGB(colour, 0);
    return b;
}

} // namespace

// The test writes both shapes into one document, then checks it twice: the element tree for
// nesting and attributes, and a rendered picture for position and paint.
TEST(ShapeSvg, SymbolsWriteTheirWorldCopiesAsNestedGroups)
{
    TempDir dir;
    // Red and blue boxes and a nested symbol holding a green box, moved by (100, 100).
    auto* inner = new kRSymb(static_cast<kShape*>(Filled(600, 0, 50, 50, RGB(0, 255, 0))));
    std::vector<kShape*> parts{Filled(0, 0, 200, 100, RGB(255, 0, 0)), Filled(300, 0, 100, 100, RGB(0, 0, 255)),
                               inner};
    // The offset has to reach the nested symbol too: the centres become (100, 100), (400, 100)
    // and, for the inner green box, (700, 100).
    kRSymb symbol(parts);
    symbol.Offset(100, 100);
    // The second limb is cyan on purpose. It must come out magenta, which shows that the figure's
    // paint replaces that of the part.
    std::vector<kShape*> limbs{Filled(0, 0, 100, 60, RGB(255, 0, 255)), Filled(200, 0, 60, 60, RGB(0, 255, 255))};
    limbs[0]->SetProperty(17, L"ArticPrimary");
    kArtic figure(limbs);
    // Parts without joints take the figure's own paint.
    figure.GetStyle().SetFillColorRGB(RGB(255, 0, 255), 1, 0);
    Matrix up(3, 3);
    up.MakeTranslation(400, 20);
    figure.Transform(up);

    XmlCursor svg;
    svg.AddElem(L"svg");
    svg.SetAttrib(L"xmlns", L"http://www.w3.org/2000/svg");
    svg.SetAttrib(L"viewBox", L"0 0 800 200");
    svg.IntoElem();
    svg.AddElem(L"g");
    // World y grows upwards and SVG y downwards, so this maps y to 200 - y: the limbs at world y
    // 20 appear at pixel row 180.
    svg.SetAttrib(L"transform", L"matrix(1 0 0 -1 0 200)");
    svg.IntoElem();
    WriteShapeSvg(symbol, svg, nullptr, 1);
    WriteShapeSvg(figure, svg, nullptr, 1);
    ASSERT_TRUE(svg.Save((dir / "symbols.svg").wstring()));

    // Nothing without the flag's low byte, nor for shapes that have no writer.
    XmlCursor none;
    // 0x100 is nonzero as an int but its low byte is 0, so a plain test for nonzero would fail
    // here.
    WriteShapeSvg(symbol, none, nullptr, 0x100);
    figure.WriteSvg(none, nullptr, 0);
    kCallout callout;
    WriteShapeSvg(callout, none, nullptr, 1);
    EXPECT_TRUE(none.IsEmpty());

    const std::string script = (dir / "check.py").string();
    // Rendering at 800 by 200 matches the viewBox, so one pixel is one unit. The white probes lie
    // in gaps: x 275 is between the red box ending at 200 and the blue one starting at 350.
    std::ofstream(script) << R"(import sys, subprocess, xml.etree.ElementTree as ET
d = sys.argv[1]
ns = '{http://www.w3.org/2000/svg}'
top = ET.parse(d + '/symbols.svg').getroot().find(ns + 'g')
symbol, figure = top.findall(ns + 'g')
kids = [c.tag.replace(ns, '') for c in symbol]
assert kids == ['rect', 'rect', 'g'], kids
red = symbol[0]
assert (red.get('x'), red.get('y'), red.get('width'), red.get('height')) == ('0', '50', '200', '100'), red.attrib
assert red.get('fill') == '#FF0000', red.attrib
assert [c.tag.replace(ns, '') for c in symbol[2]] == ['rect'], ET.tostring(symbol[2])
assert len(figure.findall(ns + 'rect')) == 2 and figure.get('fill') == '#FF00FF', ET.tostring(figure)
subprocess.run(['rsvg-convert', '-w', '800', '-h', '200', '-b', 'white', '-o', d + '/symbols.png',
                d + '/symbols.svg'], check=True)
from PIL import Image
im = Image.open(d + '/symbols.png').convert('RGB')
expect = {(100, 100): (255, 0, 0), (400, 100): (0, 0, 255), (700, 100): (0, 255, 0), (275, 100): (255, 255, 255),
          (400, 180): (255, 0, 255), (600, 180): (255, 0, 255), (500, 180): (255, 255, 255)}
for p, c in expect.items():
    assert im.getpixel(p) == c, (p, im.getpixel(p))
)";
    // A failed Python assert, a missing module or a failing renderer (check=True) ends the script
    // with a nonzero status, and any of them fails the test.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + dir.path().string()).c_str()), 0);
}
