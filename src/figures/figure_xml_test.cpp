// Model XML and SVG of the figures: round trips by class name, the documents read by
// an independent XML parser, and the SVG drawn by an independent renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/figure_xml.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/rounded_wrap.h"
#include "platform/archive/archive.h"
#include "figures/wrap_test_support.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/text_style.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes the figure under a root element and reads it back.
std::unique_ptr<kFigure> RoundTrip(const kFigure& f, const CRuntimeClass* base, std::wstring* doc = nullptr)
{
    // The figure is written below a root element and parsed again from the text by a second
    // cursor, so what comes back has passed through the document alone. Both cursors must stand
    // inside Geometry, because the figure's element is taken from the current level.
    XmlCursor out;
    out.AddElem(L"Geometry");
    out.IntoElem();
    WriteFigureElement(out, nullptr, &f);
    if (doc)
        *doc = out.GetDoc();
    XmlCursor in(out.GetDoc());
    in.FindElem(L"Geometry");
    in.IntoElem();
    return ReadFigureElement(in, nullptr, base);
}

TEST(FigureXml, RoundTripsByClassName)
{
    // The exact circle through these three points has its centre near (500, -266.7), which is no
    // whole-unit point. The comparisons of PtCenter and RadiusLu after the loop therefore ask for
    // the stored values themselves, not for a circle that is merely close.
    olArc arc({0, 0}, {1000, 0});
    arc.SetThroughPoint({500, 300});
    olWrap wrapped(std::make_unique<olArc>(arc));
    struct Case {
        const char* name;
        std::unique_ptr<kFigure> figure;
        const CRuntimeClass* base;
        const char* comesBackAs;  // null: nothing
    };
    Case cases[] = {
        {"rectangle", std::make_unique<cfRect>(SPoint(-7, 9), 120, 40, 0.5), RUNTIME_CLASS(closedFigure), "cfRect"},
        {"square reads as a rectangle", std::make_unique<cfSq>(SPoint(3, 3), 50, 0.0), RUNTIME_CLASS(closedFigure),
         "cfRect"},
        {"rounded rectangle reads as a rectangle", std::make_unique<cfRndRect>(SPoint(0, 0), 80, 30, 0.0, 5),
         RUNTIME_CLASS(closedFigure), "cfRect"},
        {"circle keeps its class", std::make_unique<cfCirc>(SPoint(10, 20), 30), RUNTIME_CLASS(closedFigure), "cfCirc"},
        {"ellipse has no data of its own", std::make_unique<cfEllip>(SPoint(1, 1), 40, 20, 0.0),
         RUNTIME_CLASS(closedFigure), "cfEllip"},
        {"polygon comes back without its ring",
         std::make_unique<cfPolyg>(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 50}, {-20, 80}}),
         RUNTIME_CLASS(closedFigure), "cfPolyg"},
        {"chain comes back without its segments",
         std::make_unique<olPolyArc>(std::vector<SPoint>{{0, 0}, {300, 0}, {300, 400}}), RUNTIME_CLASS(outlineFigure),
         "olPolyArc"},
        {"arc", std::make_unique<olArc>(arc), RUNTIME_CLASS(outlineFigure), "olArc"},
        {"line", std::make_unique<olLn>(SPoint(-5, 6), SPoint(70, -80)), RUNTIME_CLASS(outlineFigure), "olLn"},
        {"outline wrapper", std::make_unique<olWrap>(wrapped), RUNTIME_CLASS(outlineFigure), "olWrap"},
        {"a closed figure where an outline belongs", std::make_unique<cfRect>(SPoint(0, 0), 1, 1, 0.0),
         RUNTIME_CLASS(outlineFigure), nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<kFigure> back = RoundTrip(*c.figure, c.base);
        if (!c.comesBackAs) {
            EXPECT_EQ(back, nullptr);
            continue;
        }
        // Asserted, not expected: the next lines dereference back, and a null would crash the run
        // instead of failing the row.
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->GetRuntimeClass()->m_lpszClassName, c.comesBackAs);
        // Ellipses, polygons and chains write no data of their own.
        if (auto* ring = dynamic_cast<cfPolyg*>(back.get())) {
            EXPECT_TRUE(ring->Segments().empty());
        } else if (auto* chain = dynamic_cast<olPolyArc*>(back.get())) {
            EXPECT_TRUE(chain->Segments.empty());
        } else if (std::string(c.comesBackAs) != "cfEllip") {
            // Kinds that carry their data through are compared by bounding box. For cfSq and
            // cfRndRect this shows that position and size survive the change of class; the corner
            // radius is not compared. cfEllip is left out because it comes back without its centre
            // and size.
            EXPECT_EQ(back->GetBoundRect().left, c.figure->GetBoundRect().left);
            EXPECT_EQ(back->GetBoundRect().top, c.figure->GetBoundRect().top);
            EXPECT_EQ(back->GetBoundRect().right, c.figure->GetBoundRect().right);
            EXPECT_EQ(back->GetBoundRect().bottom, c.figure->GetBoundRect().bottom);
        }
    }
    // The angle is written with six decimals. 0.5 survives that exactly, so it can be compared as
    // a double; an angle such as 1/3 would come back slightly off.
    auto rect = RoundTrip(cfRect(SPoint(0, 0), 10, 10, 0.5), RUNTIME_CLASS(closedFigure));
    EXPECT_DOUBLE_EQ(static_cast<cfRect&>(*rect).GetRotation(), 0.5);
    auto circle = RoundTrip(cfCirc(SPoint(0, 0), 30), RUNTIME_CLASS(closedFigure));
    EXPECT_STREQ(static_cast<cfCirc&>(*circle).GetBaseFigure()->GetRuntimeClass()->m_lpszClassName, "cfRect");
    auto back = RoundTrip(arc, RUNTIME_CLASS(outlineFigure));
    const auto& a = static_cast<olArc&>(*back);
    EXPECT_EQ(a.PtCenter, arc.PtCenter);
    EXPECT_EQ(a.RadiusLu, arc.RadiusLu);
    EXPECT_EQ(a.ArcType, arc.ArcType);
}

TEST(FigureXml, HostileDocumentsReadSafely)
{
    // Wrong names and an empty element give null, whereas a known class with unusable numbers
    // still gives a figure, whose values are checked in the loop at the end.
    const struct {
        const char* name;
        const wchar_t* doc;
        bool figure;
    } cases[] = {
        {"unknown class", L"<Geometry><NoSuchFigure/></Geometry>", false},
        {"a shape class is no figure", L"<Geometry><kCfWrap/></Geometry>", false},
        {"empty", L"<Geometry/>", false},
        {"curved arc without a radius reads straight",
         L"<Geometry><olArc><olArc><olArcCore><ArcType>2</ArcType><RadiusLu>-5</RadiusLu></olArcCore></olArc></olArc>"
         L"</Geometry>",
         true},
        {"huge and odd numbers",
         L"<Geometry><cfRect><cfRect><cfRectCore><WidthLu>99999999999999</WidthLu><RotationRads>nan</RotationRads>"
         L"<PtCenter><X>-99999999999999</X></PtCenter></cfRectCore></cfRect></cfRect></Geometry>",
         true},
    };
    // Circles inside circles, deeper than any drawing: cut off, no stack exhaustion.
    std::wstring deep = L"<Geometry>";
    // Two elements open per round, so the text nests 4000 deep below Geometry, while reading is to
    // stop after 16 figures. The closing tags keep the text well-formed, so that the cut comes
    // from the limit and not from a parse error.
    for (int i = 0; i < 2000; ++i)
        deep += L"<cfCirc><InnerShape>";
    for (int i = 0; i < 2000; ++i)
        deep += L"</InnerShape></cfCirc>";
    deep += L"</Geometry>";
    XmlCursor nested(deep);
    nested.FindElem(L"Geometry");
    nested.IntoElem();
    auto outer = ReadFigureElement(nested, nullptr, RUNTIME_CLASS(kFigure));
    ASSERT_NE(outer, nullptr);
    int levels = 0;
    // Walks from the outermost circle inwards and counts the figures met; one that is no cfCirc
    // would count once and end the walk.
    for (const closedFigure* f = static_cast<cfCirc*>(outer.get()); f; ++levels) {
        auto* c = dynamic_cast<const cfCirc*>(f);
        f = c ? c->GetBaseFigure() : nullptr;
    }
    EXPECT_EQ(levels, kMaxFigureNesting);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlCursor in(c.doc);
        in.FindElem(L"Geometry");
        in.IntoElem();
        auto f = ReadFigureElement(in, nullptr, RUNTIME_CLASS(kFigure));
        EXPECT_EQ(f != nullptr, c.figure);
        // Type 2 asks for a curve but the radius is -5; without a positive radius the arc has to
        // act as a straight line.
        if (auto* a = dynamic_cast<olArc*>(f.get())) {
            EXPECT_TRUE(a->IsStraight());
        }
        // The row with the huge numbers is the one that yields a cfRect. Its width and x lie
        // beyond 32 bits and are held at the upper and lower limit, and the nan angle becomes 0.
        if (auto* r = dynamic_cast<cfRect*>(f.get())) {
            EXPECT_EQ(r->GetWidth(), INT32_MAX);
            EXPECT_EQ(r->GetRotation(), 0.0);
            EXPECT_EQ(r->GetBoxCenter().x, INT32_MIN);
        }
    }
}

// The arc's element reads as its archive does: any type with a radius stays curved (4 and
// up behave like 1), without a radius it is straight.
TEST(FigureXml, ArcTypesReadAsTheArchiveReadsThem)
{
    // {0, 50} is straight in spite of its radius and {7, 0} in spite of its type; 255 is the
    // largest value the type's byte can hold.
    const struct {
        int type, radius;
        bool straight;
    } cases[] = {{0, 50, true}, {1, 50, false}, {2, 50, false}, {3, 50, false},
                 {4, 50, false}, {255, 50, false}, {7, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        olArc stored({0, 0}, {100, 0});
        stored.PtCenter = SPoint(50, 0);
        stored.RadiusLu = c.radius;
        stored.ArcType = uint8_t(c.type);
        CArchive out;
        stored.Serialize(out);
        // The reading archive gets a span, which merely points at the bytes, so they need a named
        // vector that outlives it. Serialize is the same call in both directions; the archive
        // decides whether it stores or loads.
        const std::vector<uint8_t> bytes = out.TakeStoredBytes();
        CArchive in{std::span<const uint8_t>(bytes)};
        olArc archived;
        archived.Serialize(in);

        // Written by hand with the numbers of stored, so the reader is tested without the writer's
        // help. The outer olArc names the class; the inner one and olArcCore belong to the
        // figure's own exchange.
        const std::wstring doc = L"<Geometry><olArc><olArc><olArcCore><PtStart><X>0</X><Y>0</Y></PtStart>"
                                 L"<PtStop><X>100</X><Y>0</Y></PtStop><PtCenter><X>50</X><Y>0</Y></PtCenter>"
                                 L"<RadiusLu>" + std::to_wstring(c.radius) + L"</RadiusLu><ArcType>" +
                                 std::to_wstring(c.type) + L"</ArcType></olArcCore></olArc></olArc></Geometry>";
        XmlCursor xml(doc);
        xml.FindElem(L"Geometry");
        xml.IntoElem();
        auto read = ReadFigureElement(xml, nullptr, RUNTIME_CLASS(outlineFigure));
        auto* a = dynamic_cast<olArc*>(read.get());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->IsStraight(), c.straight);
        EXPECT_EQ(a->ArcType, archived.ArcType);
        EXPECT_EQ(a->RadiusLu, archived.RadiusLu);
        EXPECT_EQ(a->PtCenter, archived.PtCenter);
        EXPECT_EQ(a->GetLength(), archived.GetLength());
    }
}

TEST(FigureXml, SvgElementsTable)
{
    // Chord 100 and height 50 make a half circle of radius (50² + 50²) / 100 = 50 about (50, 0).
    // Sweep flag 0 in the expected path selects the half through (50, 50).
    olArc curved({0, 0}, {100, 0});
    curved.SetThroughPoint({50, 50});
    // Halves are taken in whole units while the full size is written: width 31 about x 10 starts
    // at 10 - 15 = -5, and an ellipse 41 wide gets rx 20. Angles turn from radians into degrees,
    // 0.5 into 28.647890.
    const struct {
        const char* name;
        std::unique_ptr<kFigure> figure;
        const wchar_t* expected;
    } cases[] = {
        {"rectangle turned", std::make_unique<cfRect>(SPoint(10, 20), 31, 11, 0.5),
         L"<rect x=\"-5\" y=\"15\" width=\"31\" height=\"11\" transform=\"rotate(28.647890 10 20)\"/>"},
        {"quarter turn, odd width", std::make_unique<cfRect>(SPoint(10, 20), 5, 4, 1.5707963267948966),
         L"<rect x=\"8\" y=\"18\" width=\"5\" height=\"4\" transform=\"rotate(90.000000 10 20)\"/>"},
        {"unturned", std::make_unique<cfRect>(SPoint(10, 20), 6, 4, 0.0),
         L"<rect x=\"7\" y=\"18\" width=\"6\" height=\"4\"/>"},
        {"rounded rectangle", std::make_unique<cfRndRect>(SPoint(0, 0), 40, 20, 0.0, 4),
         L"<rect x=\"-20\" y=\"-10\" width=\"40\" height=\"20\" rx=\"4\" ry=\"4\"/>"},
        {"circle", std::make_unique<cfCirc>(SPoint(5, 6), 30), L"<circle cx=\"5\" cy=\"6\" r=\"30\"/>"},
        {"ellipse", std::make_unique<cfEllip>(SPoint(0, 0), 41, 20, 0.0), L"<ellipse cx=\"0\" cy=\"0\" rx=\"20\" ry=\"10\"/>"},
        {"polygon", std::make_unique<cfPolyg>(std::vector<SPoint>{{0, 0}, {10, 0}, {10, 10}}),
         L"<path d=\"M0,0 L10,0 L10,10 L0,0\"/>"},
        {"straight arc is a line", std::make_unique<olArc>(SPoint(1, 2), SPoint(3, 4)),
         L"<line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\"/>"},
        {"curved arc", std::make_unique<olArc>(curved), L"<path d=\"M0,0 A50,50 0 0,0 100,0\" fill=\"none\"/>"},
        {"chain", std::make_unique<olPolyArc>(std::vector<SPoint>{{0, 0}, {5, 5}}),
         L"<path d=\"M0,0 L5,5\" fill=\"none\"/>"},
        {"empty chain writes nothing", std::make_unique<olPolyArc>(), L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlCursor out;
        c.figure->WriteSvg(out, nullptr, 1);
        std::wstring doc = out.GetDoc();
        while (!doc.empty() && (doc.back() == L'\n' || doc.back() == L'\r'))
            doc.pop_back();
        EXPECT_EQ(doc, c.expected);
        XmlCursor none;
        // 0x100 is non-zero as a whole, so this fails if a writer tests the full value instead of
        // its low byte.
        c.figure->WriteSvg(none, nullptr, 0x100);  // low byte clear
        EXPECT_TRUE(none.IsEmpty());
    }
}

// The closed shape's part read by Python's parser, and its SVG drawn by rsvg-convert.
TEST(FigureXml, ShapeDocumentsReadByIndependentTools)
{
    TempDir dir;
    kCfWrap s(SPoint(50, 50), 60, 30);
    s.Flags = 0x14;
    s.Rotate(0.5);
    // A COLORREF keeps red in its lowest byte, so 0x0000FF appears in the SVG as #FF0000, where
    // red comes first. The line colour COLORREF(-1) below comes out as stroke "none".
    s.GetStyle().SetFillColorRGB(0x0000FF, 1, 0);  // red
    s.GetStyle().SetLineColorRGB(COLORREF(-1), 0);

    XmlCursor model;
    model.AddElem(L"kCfWrap");
    model.IntoElem();
    s.XmlExchange(model, nullptr, true);
    ASSERT_TRUE(model.Save((dir / "shape.xml").wstring()));

    kCfWrap back;
    XmlCursor in(model.GetDoc());
    in.FindElem(L"kCfWrap");
    in.IntoElem();
    back.XmlExchange(in, nullptr, false);
    EXPECT_EQ(back.Flags, 0x14u);
    ASSERT_NE(back.GetFigure(), nullptr);
    EXPECT_EQ(back.GetFigure()->GetWidth(), 60);
    EXPECT_NEAR(back.GetFigure()->GetRotation(), 0.5, 1e-6);

    XmlCursor svg;
    svg.AddElem(L"svg");
    svg.SetAttrib(L"xmlns", L"http://www.w3.org/2000/svg");
    // The group's matrix negates y, because world y runs up and SVG y runs down. World heights 0
    // to 100 land on -100 to 0, the range of this view box: world (65, 72) becomes (65, -72),
    // which is pixel (65, 28) of the 100 by 100 image.
    svg.SetAttrib(L"viewBox", L"0 -100 100 100");
    svg.IntoElem();
    svg.AddElem(L"g");
    svg.SetAttrib(L"transform", L"matrix(1 0 0 -1 0 0)");
    svg.IntoElem();
    s.WriteSvg(svg, nullptr, 1);
    ASSERT_TRUE(svg.Save((dir / "shape.svg").wstring()));

    const std::string script = (dir / "check.py").string();
    // The stream is a temporary destroyed at the end of this statement, so the script is flushed
    // and closed before it is run.
    std::ofstream(script) << R"(import sys, subprocess, xml.etree.ElementTree as ET
d = sys.argv[1]
core = ET.parse(d + '/shape.xml').getroot().find('ClosedCore')
assert core.find('Version').text == '3'
assert core.find('Flags').text == '20'
r = core.find('Geometry/cfRect/cfRect/cfRectCore')
assert r.find('WidthLu').text == '60' and r.find('HeightLu').text == '30', ET.tostring(r)
assert r.find('RotationRads').text == '0.500000'
assert r.find('PtCenter/X').text == '50'
ns = '{http://www.w3.org/2000/svg}'
rect = ET.parse(d + '/shape.svg').getroot().find(ns + 'g/' + ns + 'rect')
assert rect.get('fill') == '#FF0000' and rect.get('stroke') == 'none', rect.attrib
subprocess.run(['rsvg-convert', '-w', '100', '-h', '100', '-b', 'white', '-o', d + '/shape.png',
                d + '/shape.svg'], check=True)
from PIL import Image
im = Image.open(d + '/shape.png').convert('RGB')
assert im.getpixel((50, 50)) == (255, 0, 0), im.getpixel((50, 50))
assert im.getpixel((3, 3)) == (255, 255, 255)
# Turned 0.5 rad counter-clockwise about (50, 50) in world units (y up): world
# (65, 72) lies inside only when turned that way; world (50, 25) lies outside.
assert im.getpixel((65, 28)) == (255, 0, 0), im.getpixel((65, 28))
assert im.getpixel((50, 75)) == (255, 255, 255), im.getpixel((50, 75))
)";
    const std::string cmd = "/usr/bin/python3 " + script + " " + dir.path().string();
    // A failed assert in the script gives a non-zero status. The telling pixel is world (65, 72),
    // offset (15, 22) from the centre: turned back by 0.5 radians it is about (23.7, 12.1), inside
    // the half sizes 30 and 15. Without the turn, 22 would lie beyond 15.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// The first text line as the last drawing laid it out follows the figure's element.
TEST(FigureXml, ShapeTextFollowsItsLayout)
{
    wtCanvas canvas(200, 200);
    kCfWrap s(SPoint(100, -100), 160, 80);
    LOGFONTW lf;
    InitDefaultLogFont(lf);
    ksText* t = s.GetStyle().EnsureTextStyle(lf, 1, 1, viColor(0), viColor(-1), 3);
    t->SetText(L"Skid\rmarks");
    // Writing leaves the cursor inside the group, so it is reset and taken back in; the caller's
    // searches then start at the group's first child.
    auto write = [&] {
        XmlCursor svg;
        svg.AddElem(L"g");
        svg.IntoElem();
        s.WriteSvg(svg, nullptr, 1);
        svg.ResetPos();
        svg.FindElem(L"g");
        svg.IntoElem();
        return svg;
    };
    XmlCursor before = write();
    EXPECT_TRUE(before.FindElem(L"rect"));
    EXPECT_FALSE(before.FindElem(L"text"));  // never laid out
    // Drawing is what lays the text out, so the layout is fetched and the second document written
    // after it.
    s.Draw(*canvas.dc);
    const ksTextLayout* layout = t->GetLayout();
    ASSERT_TRUE(layout && !layout->lines.empty());
    XmlCursor after = write();
    ASSERT_TRUE(after.FindElem(L"rect"));
    ASSERT_TRUE(after.FindElem(L"text"));
    EXPECT_EQ(after.GetData(), layout->lines.front());
    int minX = INT32_MAX, maxY = INT32_MIN;
    for (const SPoint& p : layout->corners.pt) {
        minX = std::min(minX, p.x);
        maxY = std::max(maxY, p.y);
    }
    EXPECT_EQ(after.GetAttrib(L"x"), std::to_wstring(minX));
    // The text carries scale(1, -1) to stand upright under the drawing's y flip, so its y is a
    // negated world height. With the top at -60 and a font height of 12 it is 12 + 60 = 72,
    // meaning world -72, one font height below the top. abs is needed because a font height may be
    // negative.
    EXPECT_EQ(after.GetAttrib(L"y"), std::to_wstring(std::abs(layout->fontHeight) - maxY));
    EXPECT_EQ(after.GetAttrib(L"font-family"), L"Verdana");
    EXPECT_EQ(after.GetAttrib(L"transform"), L"scale(1, -1)");
    EXPECT_FALSE(after.FindElem(L"text"));  // one line only
}

} // namespace
