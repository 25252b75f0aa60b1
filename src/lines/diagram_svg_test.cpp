// A diagram's SVG picture: the root with its view box, the mirroring group and one
// group per layer, read by an independent parser and drawn by an independent renderer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "drawing/drawing.h"
#include "drawing/diagram_svg.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "platform/xml/xml_cursor.h"
#include "tests/support/temp_dir.h"

namespace {

// The box is centred on (cx, cy), so FilledBox(100, 50, 200, 100, ...) spans x 0 to 200 and y 0 to
// 100. Line and fill share one colour, so a sampled pixel reads the same on the outline as inside.
kCfWrap* FilledBox(int cx, int cy, int w, int h, COLORREF colour)
{
    auto* b = new kCfWrap(new cfRect(SPoint(cx, cy), w, h, 0.0));
    b->GetStyle().SetFillColorRGB(colour, 1, 0);
    b->GetStyle().SetLineColorRGB(colour, 0);
    return b;
}

} // namespace

TEST(DiagramSvg, LayersBecomeGroupsInAMirroredViewport)
{
    TempDir dir;
    kDrawing drawing(L"Scene", DgmScale());
    // The two boxes together span x 0 to 350 and y 0 to 100. One unit around them and the flip of
    // y give the expected view box: left -1, top -101, width 352, height 102.
    drawing.AddLayer(L"Streets")->AddShape(FilledBox(100, 50, 200, 100, RGB(255, 0, 0)), false);
    drawing.AddLayer(L"Symbols");
    // This layer is expected to vanish from the picture, while "Symbols", just as empty, must keep
    // its group.
    drawing.AddLayer(L"Empty");
    drawing.AddLayer(L"2 Notes [old]")->AddShape(FilledBox(300, 50, 100, 100, RGB(0, 0, 255)), false);

    // Flag 0x100 without 1 must leave the cursor's document empty.
    XmlCursor nothing;
    DrawingSvg::WriteSvg(drawing, nothing, nullptr, 0x100);
    EXPECT_TRUE(nothing.GetDoc().empty());

    XmlCursor svg;
    DrawingSvg::WriteSvg(drawing, svg, nullptr, 1);
    ASSERT_TRUE(svg.Save((dir / "scene.svg").wstring()));
    // A drawing without shapes has no bounds, so its root must carry no viewBox.
    kDrawing empty(L"Empty", DgmScale());
    XmlCursor bare;
    DrawingSvg::WriteSvg(empty, bare, nullptr, 1);
    ASSERT_TRUE(bare.Save((dir / "empty.svg").wstring()));

    const std::string script = (dir / "check.py").string();
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python starts. The image is rendered at one pixel per unit: pixel (101, 51) is world
    // (100, 50), the red box's centre, and (226, 51) is x 225, in the gap between 200 and 250.
    std::ofstream(script) << R"(
import sys, subprocess
import xml.etree.ElementTree as ET
d = sys.argv[1]
ns = '{http://www.w3.org/2000/svg}'
root = ET.parse(d + '/scene.svg').getroot()
assert root.tag == ns + 'svg' and root.get('id') == 'svgroot', root.attrib
# The bounds hold the boxes' outlines: one unit around them.
assert root.get('viewBox') == '-1 -101 352 102', root.attrib
assert root.get('overflow') == 'hidden' and root.get('xlinkns') == 'http://www.w3.org/1999/xlink', root.attrib
(viewport,) = list(root)
assert viewport.get('data-dojo-attach-point') == 'viewport'
assert viewport.get('transform') == 'matrix(1 0 0 -1 0 0)'
ids = [g.get('id') for g in viewport]
assert ids == ['korrin-gLayer-Base', 'korrin-gLayer-Symbols', 'korrin-gLayer-_2Notes'], ids
assert [c.tag.replace(ns, '') for c in viewport[0]] == ['rect'] and len(viewport[1]) == 0
assert 'viewBox' not in ET.parse(d + '/empty.svg').getroot().attrib
subprocess.run(['rsvg-convert', '-w', '352', '-h', '102', '-b', 'white', '-o', d + '/scene.png',
                d + '/scene.svg'], check=True)
from PIL import Image
im = Image.open(d + '/scene.png').convert('RGB')
for p, c in {(101, 51): (255, 0, 0), (301, 51): (0, 0, 255), (226, 51): (255, 255, 255)}.items():
    assert im.getpixel(p) == c, (p, im.getpixel(p))
)";
    // A failed Python assert or a failing rsvg-convert ends the script with a non-zero status,
    // which fails the test here.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + dir.path().string()).c_str()), 0);
}
