// The shape writers of the editor's SVG form: figure elements and path data, segment
// pieces, trims and band corners, wrapped figures and line shapes, and whole drawings
// against the program's renderer through ink masks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <pugixml.hpp>
#include <sstream>
#include <tuple>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/rounded_wrap.h"
#include "figures/text_box.h"
#include "forms/fi_cbox.h"
#include "lines/artic.h"
#include "lines/callout.h"
#include "lines/ln_wrap.h"
#include "lines/parking.h"
#include "lines/r_symb.h"
#include "lines/tape.h"
#include "ombrel/block_seed_test_util.h"
#include "core/res_string.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/result.h"
#include "ombrel/svg_export_test_util.h"
#include "ombrel/svg_ink_test_util.h"
#include "platform/archive/runtime_class.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "core/settings_mgr.h"
#include "shapes/broadcast.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

// The element a figure writes, as XML text.
std::wstring FigureXml(const kFigure& figure, std::wstring_view role = L"")
{
    XmlCursor markup;
    // The figure needs a parent element, so the cursor first enters a bare root; the root is cut
    // off again below.
    markup.SetDoc(L"<svg/>");
    markup.FindElem();
    markup.IntoElem();
    SvgOptionMap options;
    SvgWriter writer(markup, options);
    ShapePathContext state;
    figure.Dgm_ExportSvg(writer, state, role);
    markup.OutOfElem();
    std::wstring doc = markup.GetDoc();
    // A root without children does not contain the text "<svg>", so a figure that wrote nothing
    // comes back as an empty string. The empty polygon relies on this.
    const size_t open = doc.find(L"<svg>");
    if (open == std::wstring::npos)
        return {};
    doc = doc.substr(open + 5);
    doc = doc.substr(0, doc.rfind(L"</svg>"));
    // Line breaks go at both ends only; everything inside stays as written, so the tests can
    // compare attribute order and blanks exactly.
    while (!doc.empty() && (doc.back() == L'\n' || doc.back() == L'\r'))
        doc.pop_back();
    while (!doc.empty() && (doc.front() == L'\n' || doc.front() == L'\r'))
        doc.erase(doc.begin());
    return doc;
}

// The drawing's document as the writers leave it (before the post-pass).
std::wstring WrittenSvg(kDrawing& drawing)
{
    return OmbrelSvgTest::WrittenDocument(drawing, {{L"legacyIsect", L"true"}});
}


std::unique_ptr<kDrawing> FeetDrawing()
{
    // World unit feet at 100 units per foot, with 20 feet to the inch on paper. Expected numbers
    // in many tests below rest on this scale, such as a crosswalk gap of 150 or a half foot of 50.
    auto drawing = std::make_unique<kDrawing>(L"Scene", DgmScale(2, 2, 20.0, 100));
    drawing->AddLayer(L"Symbols");
    return drawing;
}

// The drawing must already have a layer; for FeetDrawing this is the "Symbols" layer.
kLayer& Layer(kDrawing& d) { return *d.GetLayers().front(); }

} // namespace

// The expected XML is compared as text, so the order of attributes matters. A figure is given by
// its centre: 40 by 20 about (100, 50) starts at x 100 - 20 = 80 and y 50 - 10 = 40. The 3 by 0
// rectangle comes out as 4 by 4 about the same centre, from 98 and 48.
TEST(FigureSvgExport, ElementsOfTheClosedFigures)
{
    // The two rectangles turned by this angle differ in their pivot. The plain one turns about the
    // origin, so its centre (100, 0) is written as (0, -100), giving y -100 - 10 = -110. The
    // rounded one names its centre as the pivot and keeps x 80 and y -10.
    const double quarter = std::numbers::pi / 2;
    struct Case {
        std::unique_ptr<kFigure> figure;
        const wchar_t* role;
        const wchar_t* xml;
    } cases[] = {
        {std::make_unique<cfRect>(SPoint(100, 50), 40, 20, 0.0), L"core",
         L"<rect jqv-role=\"core\" x=\"80px\" y=\"40px\" width=\"40px\" height=\"20px\" rx=\"1px\" ry=\"1px\"/>"},
        {std::make_unique<cfRect>(SPoint(100, 50), 3, 0, 0.0), L"",
         L"<rect x=\"98px\" y=\"48px\" width=\"4px\" height=\"4px\" rx=\"1px\" ry=\"1px\"/>"},
        {std::make_unique<cfRect>(SPoint(100, 0), 40, 20, quarter), L"",
         L"<rect transform=\"rotate(90.000000)\" x=\"-20px\" y=\"-110px\" width=\"40px\" height=\"20px\" rx=\"1px\" "
         L"ry=\"1px\"/>"},
        {std::make_unique<cfRndRect>(SPoint(100, 0), 40, 20, quarter, 0), L"",
         L"<rect x=\"80px\" y=\"-10px\" width=\"40px\" height=\"20px\" transform=\"rotate(90.000000 100,0)\" rx=\"1px\" "
         L"ry=\"1px\"/>"},
        {std::make_unique<cfRndRect>(SPoint(0, 0), 40, 20, 0.0, 12), L"",
         L"<rect x=\"-20px\" y=\"-10px\" width=\"40px\" height=\"20px\" rx=\"12px\" ry=\"12px\"/>"},
        {std::make_unique<cfSq>(SPoint(0, 0), 10, 0.0), L"",
         L"<rect x=\"-5px\" y=\"-5px\" width=\"10px\" height=\"10px\" rx=\"1px\" ry=\"1px\" jqv-agent=\"square\"/>"},
        {std::make_unique<cfCirc>(SPoint(7, 9), 25), L"core", L"<circle jqv-role=\"core\" cx=\"7px\" cy=\"9px\" r=\"25px\"/>"},
        {std::make_unique<cfEllip>(SPoint(0, 0), 60, 20, std::numbers::pi / 6), L"",
         L"<ellipse transform=\"rotate(30.00)\" cx=\"0px\" cy=\"0px\" rx=\"30px\" ry=\"10px\"/>"},
        {std::make_unique<cfPolyg>(), L"core", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FigureXml(*c.figure, c.role), c.xml) << c.xml;
}

TEST(FigureSvgExport, PolygonPathHasSingleBlanksAndCloses)
{
    // The checks take the path in parts: the moves and lines, the closing z, and no doubled blank
    // anywhere in the element.
    const cfPolyg triangle(std::vector<SPoint>{{0, 0}, {10, 0}, {10, 10}});
    const std::wstring xml = FigureXml(triangle);
    EXPECT_NE(xml.find(L"jqv-agent=\"closedPolyArc\" d=\"M0,0 L10,0 L10,10"), std::wstring::npos) << xml;
    EXPECT_NE(xml.find(L" z\"/>"), std::wstring::npos) << xml;
    EXPECT_EQ(xml.find(L"  "), std::wstring::npos) << xml;
    // The circle appends its square's outline; the ellipse nothing.
    std::wstring path;
    // Radius 5 gives a square with corners at plus and minus 5. The trailing blank belongs to the
    // result, as it lets a further piece be appended directly.
    cfCirc(SPoint(0, 0), 5).Dgm_AppendPath(path);
    EXPECT_EQ(path, L"M-5,5 L-5,-5 L5,-5 L5,5 z ");
    path.clear();
    cfEllip(SPoint(0, 0), 60, 20, 0.0).Dgm_AppendPath(path);
    EXPECT_EQ(path, L"");
}

TEST(ArcSvgExport, PiecesFlagsAndRadius)
{
    // With true the piece starts with its own move to the start point; with false it continues
    // from the current point, as the two arcs below do.
    EXPECT_EQ(olArc(SPoint(0, 0), SPoint(100, 0)).GetPathData(true), L"M0,0 L100,0 ");
    // From (100, 0) to (0, 100) about the origin, kind 2 takes the quarter turn, so the large-arc
    // flag is 0 and the sweep flag 1. Kind 1 goes the other way round, three quarters of the
    // circle, and both flags change.
    const olArc ccw(SPoint(100, 0), SPoint(0, 100), 2, SPoint(0, 0));
    EXPECT_EQ(ccw.GetPathData(false), L"A100,100 0 0 1 0,100 ");
    const olArc cw(SPoint(100, 0), SPoint(0, 100), 1, SPoint(0, 0));
    EXPECT_EQ(cw.GetPathData(false), L"A100,100 0 1 0 0,100 ");
    // The radius is the start's distance to the centre, six decimals at most.
    const olArc half(SPoint(50, 50), SPoint(-50, -50), 2, SPoint(0, 0));
    EXPECT_NE(half.GetPathData(false).find(L"A70.710678,70.710678 "), std::wstring::npos);
    // The element drops the trailing blank that GetPathData leaves, and an open outline says fill
    // none so that it is not filled as an area.
    EXPECT_EQ(FigureXml(ccw, L"core"),
              L"<path jqv-role=\"core\" jqv-agent=\"polyArc\" d=\"M100,0 A100,100 0 0 1 0,100\" fill=\"none\"/>");
    EXPECT_EQ(FigureXml(olLn(SPoint(1, 2), SPoint(3, 4))), L"<line x1=\"1px\" y1=\"2px\" x2=\"3px\" y2=\"4px\"/>");
}

TEST(ArcSvgExport, PartialPathsAndTrims)
{
    std::wstring text;
    // A range of no length adds nothing, not even a move.
    olArc(SPoint(0, 0), SPoint(100, 0)).Dgm_AppendPartialPath(text, 10, 10);
    EXPECT_EQ(text, L"");
    olArc(SPoint(0, 0), SPoint(100, 0)).Dgm_AppendPartialPath(text, 10, 40);
    EXPECT_EQ(text, L"M10,0 L40,0 ");

    olArc straight(SPoint(0, 0), SPoint(100, 0));
    // The trims 60 and 50 together exceed the length 100, so the line stays whole. With 30 and 20
    // the ends move to 30 and 100 - 20 = 80.
    straight.TrimEnds(60, 50);
    EXPECT_EQ(straight.PtStart, SPoint(0, 0));
    EXPECT_EQ(straight.PtStop, SPoint(100, 0));
    straight.TrimEnds(30, 20);
    EXPECT_EQ(straight.PtStart, SPoint(30, 0));
    EXPECT_EQ(straight.PtStop, SPoint(80, 0));

    // A quarter circle of radius 1000 trimmed by 100 at each end: the ends turn by 0.1
    // radian toward each other about the centre.
    olArc arc(SPoint(1000, 0), SPoint(0, 1000), 2, SPoint(0, 0));
    // 1000 times the cosine of 0.1 is 995.004 and 1000 times the sine is 99.83, which round to 995
    // and 100.
    arc.TrimEnds(100, 100);
    EXPECT_EQ(arc.PtStart, SPoint(995, 100));
    EXPECT_EQ(arc.PtStop, SPoint(100, 995));
    // Radius 0, non-finite trims: nothing moves, nothing throws.
    olArc degenerate(SPoint(0, 0), SPoint(0, 0), 2, SPoint(0, 0));
    degenerate.TrimEnds(std::nan(""), 5);
    degenerate.TrimEnds(1, 1);
    EXPECT_EQ(degenerate.PtStart, SPoint(0, 0));
    // Where TrimEnds leaves a line alone, GetTrimmedCopy answers null: 20 + 40 is more than the
    // length 50. The caller owns a copy that is returned.
    std::unique_ptr<outlineFigure> none(olLn(SPoint(0, 0), SPoint(50, 0)).GetTrimmedCopy(20, 40));
    EXPECT_EQ(none, nullptr);
}

TEST(PolyArcSvgExport, ChainPathsAndPartialPaths)
{
    const olPolyArc chain(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}});
    // The element's path has two blanks between the pieces, the appended path below has one. Both
    // are exact expectations, so the two writers cannot simply be swapped.
    EXPECT_EQ(FigureXml(chain), L"<path jqv-agent=\"polyArc\" d=\"M0,0 L100,0  L100,100\" fill=\"none\"/>");
    std::wstring path;
    chain.Dgm_AppendPath(path);
    EXPECT_EQ(path, L"M0,0 L100,0 L100,100 ");
    std::wstring part;
    // Distances run along the whole chain of length 200. From 50 to 150 takes the second half of
    // the first segment and the first half of the second, and each piece begins with its own move.
    chain.Dgm_AppendPartialPath(part, 50, 150);
    EXPECT_EQ(part, L"M50,0 L100,0 M100,0 L100,50 ");
    std::wstring whole;
    // A range over the full length gives the joined path, without the second move that a cut range
    // has at the corner.
    chain.Dgm_AppendPartialPath(whole, 0, chain.GetLength());
    EXPECT_EQ(whole, path);
    EXPECT_EQ(FigureXml(olPolyArc(), L"core"), L"");
    // Trimming 120 from the start uses up the first segment of 100 and 20 of the second, so the
    // copy starts at (100, 20). The 20 at the other end leave (100, 80).
    std::unique_ptr<outlineFigure> trimmed(chain.GetTrimmedCopy(120, 20));
    ASSERT_NE(trimmed, nullptr);
    EXPECT_EQ(trimmed->GetStartPoint(), SPoint(100, 20));
    EXPECT_EQ(trimmed->GetEndPoint(), SPoint(100, 80));
}

TEST(BandCornersSvgExport, SquareSkewedAndDegenerate)
{
    std::vector<SPoint> p;
    // The order is left of the start, right of the start, right of the end, left of the end, going
    // round the band. Width 10 puts the corners 5 to each side of the axis.
    olLn(SPoint(0, 0), SPoint(100, 0)).GetBandCorners(10, 0, 0, p);
    EXPECT_EQ(p, (std::vector<SPoint>{{0, 5}, {0, -5}, {100, -5}, {100, 5}}));
    // An odd width cannot be halved in whole units: 11 splits into 5 and 6. The larger part lies
    // on the right at the start and on the left at the end, and the band is 11 wide at both.
    olLn(SPoint(0, 0), SPoint(100, 0)).GetBandCorners(11, 0, 0, p);
    EXPECT_EQ(p, (std::vector<SPoint>{{0, 5}, {0, -6}, {100, -5}, {100, 6}}));
    // A longer array is cut back to the four corners.
    std::vector<SPoint> longer(6, SPoint(7, 7));
    olLn(SPoint(0, 0), SPoint(100, 0)).GetBandCorners(11, 0, 0, longer);
    EXPECT_EQ(longer, p);
    // 60 degrees: each corner twice half the width from the end along the turned end.
    olLn(SPoint(0, 0), SPoint(100, 0)).GetBandCorners(10, 60, 60, p);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_NEAR(SPoint::Distance(p[0], SPoint(0, 0)), 10, 1);
    EXPECT_NEAR(SPoint::Distance(p[1], SPoint(0, 0)), 10, 1);
    EXPECT_NEAR(std::atan2(p[0].y, p[0].x), std::numbers::pi / 2 + std::numbers::pi / 3, 0.12);
    // 90 degrees: no division by a vanishing cosine.
    olLn(SPoint(0, 0), SPoint(100, 0)).GetBandCorners(10, 90, -90, p);
    for (const SPoint& q : p)
        EXPECT_LT(std::abs(q.x) + std::abs(q.y), 1000);
    const std::vector<SPoint> before = p;
    // A width of 0 returns before the array is touched, so the earlier corners must still be
    // there.
    olLn(SPoint(0, 0), SPoint(100, 0)).GetBandCorners(0, 0, 0, p);
    EXPECT_EQ(p, before);
}

TEST(WrapSvgExport, ClusterPlainAndSilentShapes)
{
    // The layer group may hold a single child group, that of the rectangle, although three shapes
    // were added.
    auto drawing = FeetDrawing();
    Layer(*drawing).GetShapes().AddTail(new kCfWrap(new cfRect(SPoint(500, 500), 400, 200, 0.0)));
    Layer(*drawing).GetShapes().AddTail(new kLnTp(SPoint(0, 0), SPoint(9000, 9000), SPoint(0, 0)));
    Layer(*drawing).GetShapes().AddTail(new kCfWrap(new cfPolyg()));
    const pugi::xml_document doc = OmbrelSvgTest::Parse(WrittenSvg(*drawing));
    const pugi::xml_node layer = doc.select_node("//g[@jqv-agent='layer']").node();
    ASSERT_TRUE(layer);
    int groups = 0;
    for (pugi::xml_node child : layer.children("g"))
        ++groups;
    EXPECT_EQ(groups, 1);  // the tape and the empty polygon write nothing
    const pugi::xml_node cluster = layer.child("g");
    EXPECT_STREQ(cluster.attribute("jqv-agent").value(), "cluster");
    EXPECT_STREQ(cluster.child("metadata").attribute("bautoNumber").value(), "false");
    // The rectangle spans x 300 to 700 and y 400 to 600, so the digits 9000 in the view box could
    // come only from the tape's far corner.
    EXPECT_STREQ(cluster.child("rect").attribute("jqv-role").value(), "core");
    // The tape did not widen the view.
    EXPECT_EQ(std::string(doc.child("svg").attribute("viewBox").value()).find("9000"), std::string::npos);
}

// A layer writes its shapes as siblings in drawing order inside its group and leaves the
// group current, so the next element follows the group; the container stack is restored.
TEST(WrapSvgExport, LayerShapesAreOrderedSiblingsAndTheGroupStaysCurrent)
{
    auto drawing = FeetDrawing();
    kLayer& layer = Layer(*drawing);
    layer.GetShapes().AddTail(new kCfWrap(new cfRect(SPoint(500, 500), 400, 200, 0.0)));
    layer.GetShapes().AddTail(new kCfWrap(new cfEllip(SPoint(900, 500), 400, 200, 0.0)));
    layer.GetShapes().AddTail(new kCfWrap(new cfCirc(SPoint(1500, 500), 100)));
    OmbrelGlobals::EnsureStarted();
    XmlCursor markup;
    // The cursor is left standing on the first element inside the root. The layer's group must
    // come after it, which shows that the writer adds at the current position.
    markup.SetDoc(L"<svg><first/></svg>");
    markup.FindElem();
    markup.IntoElem();
    markup.FindElem();
    SvgOptionMap options;
    SvgWriter writer(markup, options);
    ShapePathContext state;
    // The layer is written on its own here, so the test fills in the drawing, layer, name and
    // scale that the writers read from the state.
    state.drawing = drawing.get();
    state.layer = &layer;
    state.layerName = layer.GetName();
    state.scale = &drawing->GetScale();
    WorldRect bounds{0, 0, 0, 0};
    layer.Dgm_WriteSvg(writer, state, bounds);
    EXPECT_EQ(markup.GetTagName(), L"g");
    EXPECT_TRUE(state.shapes.empty());
    // AddElem puts the new element after the current one. Were the cursor left inside the group,
    // "next" would end up among the shapes and the list of top elements would lack it.
    markup.AddElem(L"next");
    const pugi::xml_document doc = OmbrelSvgTest::Parse(markup.GetDoc());
    std::vector<std::string> top;
    for (pugi::xml_node child : doc.child("svg").children())
        top.push_back(child.name());
    EXPECT_EQ(top, (std::vector<std::string>{"first", "g", "next"}));
    std::vector<std::string> kinds;
    for (pugi::xml_node child : doc.child("svg").child("g").children()) {
        if (std::string(child.name()) == "metadata")
            continue;
        // A shape may be written as a group around its figure or as the bare figure. The lookup
        // takes the core element of a group, else the child itself, so the list shows the figure
        // kinds in either form.
        const pugi::xml_node core = std::string(child.name()) == "g" ? child.find_child([](pugi::xml_node n) {
            return std::string(n.attribute("jqv-role").value()) == "core";
        })
                                                                      : child;
        kinds.push_back(core.name());
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"rect", "ellipse", "circle"}));
}

TEST(LineSvgExport, AxialFormsTrimsAndTerminators)
{
    auto drawing = FeetDrawing();
    auto* arrow = new kLnWrap(new olLn(SPoint(0, 0), SPoint(1000, 0)));
    // Both flags ask for a head at each end; style and width alone would not place one.
    arrow->FlagWord |= TermAtStart | TermAtStop;
    arrow->Terminator.Style = 2;
    arrow->Terminator.WidthLu = 40;
    auto* plain = new kLnWrap(new olLn(SPoint(0, 500), SPoint(1000, 500)));
    Layer(*drawing).GetShapes().AddTail(arrow);
    Layer(*drawing).GetShapes().AddTail(plain);
    const pugi::xml_document doc = OmbrelSvgTest::Parse(WrittenSvg(*drawing));
    const auto axials = doc.select_nodes("//g[@jqv-agent='axial']");
    // The nodes come in document order, which is the order the lines were added: the arrow first,
    // the plain line second.
    ASSERT_EQ(axials.size(), 2u) << Unicode::ToUtf8(WrittenSvg(*drawing));
    const pugi::xml_node a = axials[0].node();
    EXPECT_STREQ(a.attribute("stroke-linecap").value(), "butt");
    EXPECT_STREQ(a.child("metadata").attribute("sterminatorType").value(), "both");
    EXPECT_STREQ(a.child("metadata").attribute("sterminatorStyle").value(), "arrowTriangleLine");
    EXPECT_STREQ(a.child("metadata").attribute("nterminatorWidth").value(), "40");
    EXPECT_STREQ(a.child("metadata").attribute("nversion").value(), "2");
    // The core keeps the full line and the selection class, while the visible core is the
    // shortened stroke that is seen between the heads.
    const pugi::xml_node core = a.find_child_by_attribute("line", "jqv-role", "core");
    EXPECT_STREQ(core.attribute("class").value(), "jqv-selection-line");
    const pugi::xml_node visible = a.find_child_by_attribute("line", "jqv-role", "visibleCore");
    // Each end is pulled in by half the head's width: 40 / 2 = 20, so the visible line runs from
    // 20 to 1000 - 20 = 980.
    EXPECT_STREQ(visible.attribute("x1").value(), "20px");
    EXPECT_STREQ(visible.attribute("x2").value(), "980px");
    const pugi::xml_node stop = a.find_child_by_attribute("g", "jqv-role", "stopTerminator");
    ASSERT_TRUE(stop);
    EXPECT_STREQ(stop.attribute("fill").value(), "#000000");
    EXPECT_STREQ(stop.child("path").attribute("stroke-width").value(), "0");
    EXPECT_FALSE(stop.child("path").attribute("jqv-agent"));
    EXPECT_TRUE(stop.child("line"));
    // A top-level line without terminators draws its outline twice.
    const pugi::xml_node b = axials[1].node();
    EXPECT_STREQ(b.child("metadata").attribute("sterminatorType").value(), "none");
    // Without heads the style attribute is left out altogether, while the type is still written as
    // "none". The visible core then ends at the full 1000.
    EXPECT_FALSE(b.child("metadata").attribute("sterminatorStyle"));
    EXPECT_STREQ(b.find_child_by_attribute("line", "jqv-role", "visibleCore").attribute("x2").value(), "1000px");
}

TEST(CrosswalkSvgExport, BarsAtFootSpacing)
{
    auto drawing = FeetDrawing();
    auto* walk = new cfCrossWalk(olLn(SPoint(0, 0), SPoint(1000, 0)), 200);
    // Style 1 draws bars. One foot is 100 units and the gap one and a half feet, 150, so bars
    // repeat every 250.
    walk->style = 1;
    Layer(*drawing).GetShapes().AddTail(new kCfWrap(walk));
    const pugi::xml_document doc = OmbrelSvgTest::Parse(WrittenSvg(*drawing));
    const pugi::xml_node group = doc.select_node("//g[@jqv-agent='crosswalk']").node();
    ASSERT_TRUE(group);
    EXPECT_STREQ(group.child("metadata").attribute("sstripeType").value(), "vertical");
    const pugi::xml_node stripes = group.find_child_by_attribute("g", "jqv-role", "crosswalkStripes");
    ASSERT_TRUE(stripes);
    // An axis along +x needs no turn, so the stripes group has no transform attribute.
    EXPECT_FALSE(stripes.attribute("transform"));
    std::vector<std::string> xs;
    for (pugi::xml_node r : stripes.children("rect"))
        if (r.attribute("fill"))
            xs.push_back(r.attribute("x").value());
    // The first bar starts at (150 + 1000 mod 250) / 2 = 75, and the others follow in steps of
    // 250; the next would start at 1075, past the end.
    EXPECT_EQ(xs, (std::vector<std::string>{"75px", "325px", "575px", "825px"}));
}

// Edge bands, body length and bar spacing by scale, line width and crosswalk width.
TEST(CrosswalkSvgExport, BodyBandsAndBarsByScaleAndLineWidth)
{
    struct Case {
        int32_t world;  // the drawing's world unit: 2 feet, 4 inches
        int16_t unitsPerUnit;
        int32_t style;
        int32_t width;
        uint16_t lineWeight;
        // Half the line width comes off each end when the line is narrower than the crosswalk: a
        // width of 40 gives x 20 and a body of 1000 - 40 = 960.
        const char* body;  // x and width of the body rectangle
        std::vector<std::string> bars;
        size_t bands;
        // The width line stands at the middle of the axis, x 500, and reaches half the width to
        // either side: 200 gives 100 and -100.
        const char* coreWidth;  // x1,y1,x2,y2 of the width line
    } cases[] = {
        // Ten world units per inch: one foot is 120, the gap 180; (180 + 1000 mod 300) / 2 = 140.
        {4, 10, 1, 200, 0, "0px 1000px", {"140px", "440px", "740px"}, 0, "500px,100px,500px,-100px"},
        // A line of width 0 has no edge bands; the body keeps the full length.
        {2, 100, 0, 200, 0, "0px 1000px", {}, 0, "500px,100px,500px,-100px"},
        {2, 100, 0, 200, 40, "20px 960px", {}, 2, "500px,100px,500px,-100px"},
        // A line not narrower than the crosswalk leaves the body at the full length.
        {2, 100, 0, 200, 1000, "0px 1000px", {}, 2, "500px,100px,500px,-100px"},
        // Width 1: half of it moves neither end off the centre.
        {2, 100, 1, 1, 0, "0px 1000px", {"75px", "325px", "575px", "825px"}, 0, "500px,0px,500px,0px"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + std::string(" ") + std::to_string(c.world) + "/" + std::to_string(c.lineWeight));
        // The scale is built per case instead of taken from FeetDrawing, because the bar spacing
        // follows the world unit and the units per unit.
        auto drawing = std::make_unique<kDrawing>(L"Scene", DgmScale(2, c.world, 20.0, c.unitsPerUnit));
        drawing->AddLayer(L"Symbols");
        auto* walk = new cfCrossWalk(olLn(SPoint(0, 0), SPoint(1000, 0)), c.width);
        walk->style = c.style;
        auto* shape = new kCfWrap(walk);
        // The line width belongs to the wrapping shape, not to the crosswalk figure, so it is set
        // on the wrapper's style.
        shape->GetStyle().SetLineWeight(c.lineWeight);
        Layer(*drawing).GetShapes().AddTail(shape);
        const pugi::xml_document doc = OmbrelSvgTest::Parse(WrittenSvg(*drawing));
        const pugi::xml_node group = doc.select_node("//g[@jqv-agent='crosswalk']").node();
        ASSERT_TRUE(group);
        const pugi::xml_node w = group.find_child_by_attribute("line", "jqv-role", "coreWidth");
        EXPECT_EQ(std::string(w.attribute("x1").value()) + "," + w.attribute("y1").value() + "," +
                      w.attribute("x2").value() + "," + w.attribute("y2").value(),
                  c.coreWidth);
        const pugi::xml_node stripes = group.find_child_by_attribute("g", "jqv-role", "crosswalkStripes");
        // The first rectangle of the stripes group is the body. It is written before the bars, so
        // this lookup depends on that order.
        const pugi::xml_node body = stripes.child("rect");
        EXPECT_FALSE(body.attribute("fill"));
        EXPECT_EQ(std::string(body.attribute("x").value()) + " " + body.attribute("width").value(), c.body);
        std::vector<std::string> xs;
        for (pugi::xml_node r : stripes.children("rect"))
            if (r.attribute("fill")) {
                xs.push_back(r.attribute("x").value());
                EXPECT_STREQ(r.attribute("fill").value(), "#000000");
            }
        EXPECT_EQ(xs, c.bars);
        size_t bands = 0;
        for (pugi::xml_node p : stripes.children("path")) {
            ++bands;
            EXPECT_STREQ(p.attribute("fill").value(), "#000000");
        }
        EXPECT_EQ(bands, c.bands);
    }
}

// A turned crosswalk draws its edge bands in the stripes group's own frame: the same
// bands as the crosswalk laid along +x about the same centre; the top edge is on the
// left of the axis; the crosswalk is turned back afterwards.
TEST(CrosswalkSvgExport, TurnedBandsAreDrawnInTheStripesFrame)
{
    struct Case {
        // The three axes are each 1000 long and share the centre (0, 500), so after turning back
        // to +x they must give identical bands.
        olLn axis;
        const char* transform;
        // For the two upright axes the left side is half the width away from x 0: going up in y it
        // is -100, going down 100.
        const char* coreTopX;  // x1 of the top edge line
    } cases[] = {
        {olLn(SPoint(-500, 500), SPoint(500, 500)), "", "-5px"},
        {olLn(SPoint(0, 0), SPoint(0, 1000)), "rotate(90.000000 0,500)", "-100px"},
        {olLn(SPoint(0, 1000), SPoint(0, 0)), "rotate(270.000000 0,500)", "100px"},
    };
    std::vector<std::string> reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        auto drawing = FeetDrawing();
        auto* walk = new cfCrossWalk(c.axis, 200);
        // The slants make the two ends unequal, so a band turned by the wrong angle or mirrored
        // would differ from the reference. CalcEdges has to follow, since the edges saved next are
        // computed from the slants.
        walk->SetSlant(1, 30);
        walk->SetSlant(4, -20);
        walk->CalcEdges();
        // Copies of the edges before writing; the comparison at the end of the loop shows that the
        // writer has put the figure back.
        const olLn top = walk->LeftSide(), bottom = walk->RightSide();
        auto* shape = new kCfWrap(walk);
        shape->GetStyle().SetLineWeight(40);
        Layer(*drawing).GetShapes().AddTail(shape);
        const pugi::xml_document doc = OmbrelSvgTest::Parse(WrittenSvg(*drawing));
        const pugi::xml_node group = doc.select_node("//g[@jqv-agent='crosswalk']").node();
        ASSERT_TRUE(group);
        EXPECT_STREQ(group.find_child_by_attribute("line", "jqv-role", "coreTop").attribute("x1").value(), c.coreTopX);
        const pugi::xml_node stripes = group.find_child_by_attribute("g", "jqv-role", "crosswalkStripes");
        // For the level axis the expected text is empty, which is also what a missing attribute
        // reads as.
        EXPECT_STREQ(stripes.attribute("transform").value(), c.transform);
        std::vector<std::string> bands;
        for (pugi::xml_node p : stripes.children("path"))
            bands.push_back(p.attribute("d").value());
        ASSERT_EQ(bands.size(), 2u);
        // The first case, laid along +x, becomes the reference for the others, so it must stay
        // first in the table.
        if (reference.empty())
            reference = bands;
        else
            EXPECT_EQ(bands, reference);
        EXPECT_EQ(walk->Axis().PtStart, c.axis.PtStart);
        EXPECT_EQ(walk->Axis().PtStop, c.axis.PtStop);
        EXPECT_EQ(walk->LeftSide().PtStart, top.PtStart);
        EXPECT_EQ(walk->RightSide().PtStop, bottom.PtStop);
    }
}

// One drawing per family drawn by both renderers: catches sweep, rotation and y-flip
// faults of the writers.
TEST(InkSvgExport, WritersDrawWhatTheProgramDraws)
{
    auto drawing = FeetDrawing();
    kShapeColl& shapes = Layer(*drawing).GetShapes();
    shapes.AddTail(new kCfWrap(new cfRect(SPoint(1500, 6000), 1600, 500, 0.5)));
    shapes.AddTail(new kCfWrap(new cfEllip(SPoint(6000, 6000), 2400, 800, -0.7)));
    shapes.AddTail(new kCfWrap(new cfCirc(SPoint(8500, 2000), 700)));
    shapes.AddTail(new kCfWrap(new cfPolyg(std::vector<SPoint>{{500, 500}, {2500, 800}, {1200, 2500}})));
    // Arcs as the program makes them: through a point, a minor and a major one.
    auto* minor = new olArc(SPoint(4000, 1000), SPoint(6000, 3000));
    minor->SetThroughPoint(SPoint(4586, 2414));
    // The circle has radius 1000 about (3000, 4000), and the point is at 3000 - 707 = 2293 and
    // 4000 + 707 = 4707. It lies on the long side, so the arc covers three quarters and tests the
    // large-arc flag.
    auto* major = new olArc(SPoint(4000, 4000), SPoint(3000, 3000));
    major->SetThroughPoint(SPoint(2293, 4707));
    shapes.AddTail(new kLnWrap(minor));
    shapes.AddTail(new kLnWrap(major));
    // The width goes to every shape added so far, so this loop has to come after the last AddTail.
    for (kShape* s : shapes.Shapes())
        s->GetStyle().SetLineWeight(40);
    OmbrelSvgTest::ExpectInkMatches(*drawing, {{L"legacyIsect", L"true"}});
}

namespace {

void SvgTestSetText(kShape& shape, const std::wstring& text)
{
    // Gives the shape's own style a text element, adding one when it has none. A height of -240
    // stands for 12 points, 20 to the point.
    LOGFONTW font{};
    font.lfHeight = -240;
    font.SetFaceName(L"Arial");
    shape.GetStyle().FindOrAddText(font, 1, 1)->TheText = text;
}

// One drawing per writer family, with the awkward inputs outside archives carry.
std::vector<std::pair<std::string, std::unique_ptr<kDrawing>>> SvgTestFamilies()
{
    std::vector<std::pair<std::string, std::unique_ptr<kDrawing>>> out;
    {
        auto d = FeetDrawing();
        kShapeColl& s = Layer(*d).GetShapes();
        // The degenerate figures here are a rectangle of height 0, a circle of radius 0 and a
        // polygon without points; the others are turned by angles that are not right angles.
        s.AddTail(new kCfWrap(new cfRect(SPoint(0, 0), 3, 0, 0.0)));
        s.AddTail(new kCfWrap(new cfRndRect(SPoint(500, 0), 300, 200, 1.0, 30)));
        s.AddTail(new kCfWrap(new cfEllip(SPoint(900, 0), 200, 100, 2.0)));
        s.AddTail(new kCfWrap(new cfCirc(SPoint(1300, 0), 0)));
        s.AddTail(new kCfWrap(new cfPolyg()));
        auto* tagged = new kCfWrap(new cfSq(SPoint(0, 800), 200, 0.3));
        SvgTestSetText(*tagged, L"Area\r\nTwo");
        s.AddTail(tagged);
        out.emplace_back("figures", std::move(d));
    }
    {
        auto d = FeetDrawing();
        kShapeColl& s = Layer(*d).GetShapes();
        // One line per head style. Style 1 has a head at the stop alone and the others at both
        // ends, and the third line also carries a label.
        for (uint8_t style = 1; style <= 3; ++style) {
            auto* line = new kLnWrap(new olLn(SPoint(0, style * 300), SPoint(2000, style * 300)));
            line->FlagWord |= style == 1 ? TermAtStop : (TermAtStart | TermAtStop);
            line->Terminator.Style = style;
            line->Terminator.WidthLu = 60;
            if (style == 3)
                SvgTestSetText(*line, L"12 ft");
            s.AddTail(line);
        }
        auto* arc = new olArc(SPoint(0, 2000), SPoint(1000, 2000));
        arc->SetThroughPoint(SPoint(500, 2400));
        s.AddTail(new kLnWrap(arc));
        s.AddTail(new kLnWrap(new olPolyArc(std::vector<SPoint>{{0, 3000}, {500, 3000}, {500, 3500}})));
        auto* shortLine = new kLnWrap(new olLn(SPoint(0, 4000), SPoint(10, 4000)));
        shortLine->FlagWord |= TermAtStart | TermAtStop;
        shortLine->Terminator.Style = 1;
        shortLine->Terminator.WidthLu = 400;
        s.AddTail(shortLine);
        // Start and stop coincide, so the line has no direction and no length to divide by.
        s.AddTail(new kLnWrap(new olLn(SPoint(5, 5), SPoint(5, 5))));
        out.emplace_back("lines", std::move(d));
    }
    {
        auto d = FeetDrawing();
        kShapeColl& s = Layer(*d).GetShapes();
        // The length 1025 is no multiple of the 250 bar step, so the remainder enters the place of
        // the first bar, unlike in the tests with 1000.
        auto* bars = new cfCrossWalk(olLn(SPoint(0, 0), SPoint(1025, 0)), 300);
        bars->style = 1;
        s.AddTail(new kCfWrap(bars));
        auto* edges = new cfCrossWalk(olLn(SPoint(0, 1000), SPoint(700, 1700)), 200);
        edges->SetSlant(1, 30);
        // A slant of -90 degrees has a vanishing cosine, the same edge case that the band corner
        // test covers; here it goes through the whole writer.
        edges->SetSlant(4, -90);
        auto* edged = new kCfWrap(edges);
        edged->GetStyle().SetLineWeight(12);
        s.AddTail(edged);
        out.emplace_back("crosswalks", std::move(d));
    }
    return out;
}

} // namespace

// The fuzz seeds of the block reader are these drawings; set VISTREL_WRITE_SEEDS to
// write them again.
TEST(BlockSeedsSvgExport, EveryFamilyConvertsAndHasItsSeed)
{
    // The family's name is also the name of its seed file, so renaming or adding a family calls
    // for a seed under the new name.
    for (auto& [name, drawing] : SvgTestFamilies())
        OmbrelSvgTest::ExpectSeedConverts(name, *drawing, {{L"legacyIsect", L"true"}});
}

// Python's math as an independent oracle of the arc pieces and partial paths.
TEST(ArcSvgExport, MatchesPythonGeometry)
{
    // The upper half of the circle of radius 1000 about the origin. A distance d along it is the
    // angle d / 1000, which is what the script's at function uses.
    auto* arc = new olArc(SPoint(1000, 0), SPoint(-1000, 0));
    arc->SetThroughPoint(SPoint(0, 1000));
    const std::unique_ptr<olArc> owned(arc);
    std::wstring part;
    // The range 500 to 1500 starts at 0.5 radian, (878, 479) in whole units, and stops at 1.5
    // radian, (71, 997).
    arc->Dgm_AppendPartialPath(part, 500, 1500);
    // The piece passes through the points at 500, 1000 and 1500 along the arc; its
    // radius is about its start's distance to the (whole-unit) centre of that circle
    // (the piece's own construction rounds its middle to whole units on the way).
    const std::string script =
        "import math\n"
        "def at(d):\n"
        "    a=d/1000.0\n"
        "    return (round(1000*math.cos(a)), round(1000*math.sin(a)))\n"
        "p=at(500); q=at(1500); m=at(1000)\n"
        "ax,ay=p; bx,by=m; cx,cy=q\n"
        "d=2*(ax*(by-cy)+bx*(cy-ay)+cx*(ay-by))\n"
        "ux=((ax*ax+ay*ay)*(by-cy)+(bx*bx+by*by)*(cy-ay)+(cx*cx+cy*cy)*(ay-by))/d\n"
        "uy=((ax*ax+ay*ay)*(cx-bx)+(bx*bx+by*by)*(ax-cx)+(cx*cx+cy*cy)*(bx-ax))/d\n"
        "r=('%.6f' % math.hypot(ax-round(ux), ay-round(uy))).rstrip('0').rstrip('.')\n";
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's script and result.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("ombrel_arc_" + std::to_string(::getpid()) + ".py");
    const std::filesystem::path result = file.string() + ".out";
    // The script leaves its answer in a file, so the test needs no pipe to the child process.
    std::ofstream(file) << script << "open('" << result.string() << "','w').write('M%d,%d A%s,%s 0 0 1 %d,%d' % (p[0],p[1],r,r,q[0],q[1]))\n";
    const std::string path = file.string();
    const char* argv[] = {"/usr/bin/python3", path.c_str(), nullptr};
    pid_t pid = 0;
    int status = -1;
    // The interpreter is started by its full path, so the test fails on a machine where it is not
    // there. The empty environment is not used: the child gets this process's own.
    ASSERT_EQ(posix_spawn(&pid, "/usr/bin/python3", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    waitpid(pid, &status, 0);
    // Checked before the result is read, as a script that stopped early leaves no usable answer.
    ASSERT_EQ(status, 0);
    std::ifstream in(result);
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    std::filesystem::remove(result);
    std::string got = Unicode::ToUtf8(part);
    while (!got.empty() && got.back() == ' ')
        got.pop_back();
    double gotRx = 0, gotRy = 0, wantRx = 0, wantRy = 0;
    int gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0, wx0 = 0, wy0 = 0, wx1 = 0, wy1 = 0;
    // The pattern holds the flags 0 0 1 as fixed text, so a piece with another large-arc or sweep
    // flag yields fewer than six numbers and fails here.
    ASSERT_EQ(std::sscanf(got.c_str(), "M%d,%d A%lf,%lf 0 0 1 %d,%d", &gx0, &gy0, &gotRx, &gotRy, &gx1, &gy1), 6) << got;
    ASSERT_EQ(std::sscanf(expected.c_str(), "M%d,%d A%lf,%lf 0 0 1 %d,%d", &wx0, &wy0, &wantRx, &wantRy, &wx1, &wy1), 6)
        << expected;
    EXPECT_EQ(std::make_tuple(gx0, gy0, gx1, gy1), std::make_tuple(wx0, wy0, wx1, wy1)) << got << " / " << expected;
    EXPECT_EQ(gotRx, gotRy);
    // The end points must agree exactly, but the radius may differ by half a percent, 5 in 1000,
    // because of the rounded middle point.
    EXPECT_NEAR(gotRx, wantRx, wantRx * 0.005) << got << " / " << expected;
}

TEST(CalloutSvgExport, TypesTextSizingAndTerminator)
{
    // Type 2 has no word of its own: its metadata value is empty, and neither box nor underline is
    // visible.
    struct Case {
        int16_t type;
        const char* word;
        bool boxVisible, underlineVisible;
    } cases[] = {{0, "box", true, false}, {1, "underline", false, true}, {3, "bare", false, false}, {2, "", false, false}};
    for (const Case& c : cases) {
        auto drawing = FeetDrawing();
        auto* note = new kCallout(olLn(SPoint(0, 0), SPoint(1000, 500)));
        note->CalloutStyle = c.type;
        note->Term.Style = 2;
        note->Term.WidthLu = 40;
        if (c.type != 3)
            SvgTestSetText(*note, L"Skid");
        Layer(*drawing).GetShapes().AddTail(note);
        const pugi::xml_document doc = OmbrelSvgTest::Parse(WrittenSvg(*drawing));
        const pugi::xml_node g = doc.select_node("//g[@jqv-agent='callout']").node();
        ASSERT_TRUE(g) << c.word;
        EXPECT_STREQ(g.child("metadata").attribute("scalloutType").value(), c.word);
        EXPECT_STREQ(g.child("metadata").attribute("sterminatorType").value(), "startOnly");
        const pugi::xml_node box = g.find_child_by_attribute("rect", "jqv-role", "calloutRect");
        const pugi::xml_node under = g.find_child_by_attribute("line", "jqv-role", "calloutUnderline");
        ASSERT_TRUE(box && under) << c.word;
        // Box and underline are both written for every type. The one not shown gets a
        // stroke-opacity attribute, so a missing attribute means visible.
        EXPECT_EQ(!box.attribute("stroke-opacity"), c.boxVisible) << c.word;
        EXPECT_EQ(!under.attribute("stroke-opacity"), c.underlineVisible) << c.word;
        // The visible leader starts 20 units in (half the triangle's width).
        const pugi::xml_node visible = g.find_child_by_attribute("line", "jqv-role", "visibleCore");
        // The leader is about 1118 long for 1000 across, so 20 along it is 20 x 1000 / 1118 = 17.9
        // across, rounded to 18.
        EXPECT_STREQ(visible.attribute("x1").value(), "18px") << c.word;
        EXPECT_TRUE(g.find_child_by_attribute("g", "jqv-role", "startTerminator")) << c.word;
        const pugi::xml_node block = g.find_child_by_attribute("g", "jqv-agent", "text");
        EXPECT_EQ(bool(block), c.type != 3) << c.word;
        if (c.type == 3)  // no text: sized as "(new note)" all the same
            EXPECT_GT(std::atoi(box.attribute("width").value()), 50) << c.word;
        else
            EXPECT_STREQ(block.child("text").attribute("text-anchor").value(), "start");
    }
}

TEST(CalloutSvgExport, ExtentCoversTheTextBoxTurnedAboutTheLeadersEnd)
{
    // The box is measured from the callout's own text with the effective style; the
    // writer's "(new note)" stand-in does not count.
    struct Case {
        const char* name;
        const wchar_t* text;
        double angle;
    } cases[] = {{"level", L"Skid marks", 0.0}, {"quarter turn", L"Skid marks", 1.5707963267948966}, {"empty", L"", 0.0}};
    for (const Case& c : cases) {
        auto drawing = FeetDrawing();
        auto* note = new kCallout(olLn(SPoint(0, 0), SPoint(1000, 500)));
        note->TextAngle = c.angle;
        SvgTestSetText(*note, c.text);
        Layer(*drawing).GetShapes().AddTail(note);
        ShapePathContext state;
        state.drawing = drawing.get();
        state.layer = &Layer(*drawing);
        ksLn line;
        ksFill fill;
        ksText text;
        // Styles are resolved for the last shape pushed. The Pop restores the empty path, which
        // the final check on the state depends on.
        state.Push(note);
        state.ResolveStyles(line, fill, text);
        state.Pop();
        int32_t padding = 0;
        const WorldRect r = note->GetCalloutTextBox(text, c.text, padding);
        WorldRect want = note->GetBounds();
        const SPoint e(1000, 500);
        // A quarter turn about E maps (x, y) to (E.x - (y - E.y), E.y + (x - E.x)).
        const WorldRect box = c.angle == 0 ? r
                                           : WorldRect{e.x - (r.top - e.y), e.y + (r.right - e.x), e.x - (r.bottom - e.y),
                                                       e.y + (r.left - e.x)};
        // World rectangles have y going up, so the union takes the larger top and the smaller
        // bottom.
        want.left = std::min(want.left, box.left);
        want.right = std::max(want.right, box.right);
        want.top = std::max(want.top, box.top);
        want.bottom = std::min(want.bottom, box.bottom);
        // Guards the case itself: a text measured as narrow would leave the union equal to the
        // plain bounds and prove little. Empty text must add nothing to the bounds.
        if (*c.text)
            ASSERT_GT(r.right - r.left, 200) << c.name;  // the text is measured at all
        else
            EXPECT_EQ(want, note->GetBounds()) << c.name;
        EXPECT_EQ(note->Dgm_GetExtent(state), want) << c.name;
        EXPECT_TRUE(state.shapes.empty()) << c.name;
    }
}

TEST(ParkingSvgExport, ItemsRotationsAndTees)
{
    struct Case {
        // The rotation written is the stall angle less a quarter turn, kept within 0 to 360: 90
        // degrees gives 0, 180 gives 90, and 0 gives 270.
        double angle;
        int32_t width, length;
        uint8_t kind;
        const char* rotation;
        // A stall wider than it is long, 300 by 100, counts as parallel. Kind 0 then gives
        // "parallel1" and kind 2 "parallel2".
        const char* type;
    } cases[] = {{std::numbers::pi / 2, 100, 300, 0, "0", "standard"},
                 {std::numbers::pi, 100, 300, 0, "90", "standard"},
                 {0.0, 100, 300, 2, "270", "standard"},
                 {std::numbers::pi / 2, 300, 100, 0, "0", "parallel1"},
                 {std::numbers::pi / 2, 300, 100, 2, "0", "parallel2"}};
    for (const Case& c : cases) {
        auto drawing = FeetDrawing();
        auto* row = new kLnParking(SPoint(0, 0), SPoint(2000, 0), c.width, c.length, SPoint(0, 0));
        row->StallAngle = c.angle;
        row->StallStyle = c.kind;
        // Angle and kind are set after construction, so the stall lines must be laid out again
        // before they are written.
        row->LayoutStalls();
        Layer(*drawing).GetShapes().AddTail(row);
        const pugi::xml_document doc = OmbrelSvgTest::Parse(WrittenSvg(*drawing));
        const pugi::xml_node g = doc.select_node("//g[@jqv-agent='parkingStalls']").node();
        ASSERT_TRUE(g);
        const pugi::xml_node meta = g.child("metadata");
        EXPECT_STREQ(meta.attribute("sseparator").value(), c.kind == 2 ? "tee" : "line");
        EXPECT_STREQ(meta.attribute("nrotation").value(), c.rotation) << c.angle;
        EXPECT_STREQ(meta.attribute("stype").value(), c.type);
        const pugi::xml_node draw = g.find_child_by_attribute("path", "jqv-role", "drawPath");
        const pugi::xml_node pick = g.find_child_by_attribute("path", "jqv-role", "selectable");
        ASSERT_TRUE(draw && pick);
        // The visible path and the one used for picking must have the same data, else clicks would
        // miss what is drawn. The core element itself is fully transparent.
        EXPECT_STREQ(draw.attribute("d").value(), pick.attribute("d").value());
        EXPECT_STREQ(g.select_node("*[@jqv-role='core']").node().attribute("stroke-opacity").value(), "0.0");
    }
    // Not laid out: the outline alone.
    auto drawing = FeetDrawing();
    auto* bare = new kLnParking(SPoint(0, 0), SPoint(2000, 0), 100, 300, SPoint(0, 0));
    bare->StallLines.clear();
    Layer(*drawing).GetShapes().AddTail(bare);
    const pugi::xml_document doc = OmbrelSvgTest::Parse(WrittenSvg(*drawing));
    // With the stall lines cleared the path holds the base line alone, from (0, 0) to (2000, 0).
    EXPECT_STREQ(doc.select_node("//path[@jqv-role='drawPath']").node().attribute("d").value(), "M0,0 L2000,0");
}

TEST(ParkingSvgExport, TeeSizeFollowsTheFoot)
{
    // Two stalls 1000 wide; half a foot is 50 at 100 units per foot and 0 (an exact
    // half, toward zero) at 1 unit per foot; a stall shorter than that starts its stem
    // at the base line.
    struct Case {
        int16_t unitsPerFoot;
        int32_t length;
        // A tee is a stem and a bar. With length 300 and half a foot of 50, the stem runs from 300
        // - 50 = 250 to 300 and the bar from 50 to -50 across its end.
        const char* firstTee;
    } cases[] = {
        {100, 300, "M0,250 L0,300 M50,300 L-50,300"},
        {1, 300, "M0,300 L0,300 M0,300 L0,300"},
        {100, 30, "M0,0 L0,30 M40,30 L-40,30"},
    };
    for (const Case& c : cases) {
        auto drawing = std::make_unique<kDrawing>(L"Scene", DgmScale(2, 2, 20.0, c.unitsPerFoot));
        drawing->AddLayer(L"Symbols");
        auto* row = new kLnParking(SPoint(0, 0), SPoint(2000, 0), 1000, c.length, SPoint(0, 0));
        row->StallStyle = 2;
        row->LayoutStalls();
        // Two stalls need three separating lines, at x 0, 1000 and 2000.
        ASSERT_EQ(row->StallLines.size(), 3u);
        Layer(*drawing).GetShapes().AddTail(row);
        const pugi::xml_document doc = OmbrelSvgTest::Parse(WrittenSvg(*drawing));
        const std::string d = doc.select_node("//path[@jqv-role='drawPath']").node().attribute("d").value();
        // The base line comes first in the path, then the tees. The next check asks for the first
        // tee directly followed by the one at x 1000, so nothing may stand between them.
        EXPECT_EQ(d.rfind("M0,0 L2000,0 ", 0), 0u) << d;
        EXPECT_NE(d.find(std::string(" ") + c.firstTee + " M1000,"), std::string::npos) << c.unitsPerFoot << " " << d;
    }
}

TEST(LengthSvgExport, ParseLengthAndTwips)
{
    // The unit words are given by hand, so the parser does not depend on a unit table loaded
    // elsewhere. The numbers are the same unit kinds as in the scales: 2 feet, 4 inches, 3 metres.
    std::vector<std::shared_ptr<kWorldUnit>> units;
    for (auto [word, kind] : {std::pair{L"FT", 2}, std::pair{L"IN", 4}, std::pair{L"M", 3}})
        units.push_back(std::make_shared<kWorldUnit>(kWorldUnit{word, kind}));
    const DgmScale feet(2, 2, 20.0, 100);
    struct Case {
        const wchar_t* text;
        // The unit for numbers without a word; 0 means none, so "12" alone fails. With feet, "5 6"
        // reads as 5 feet 6 inches, 5.5 x 100 = 550. With inches the 6 adds nothing: 5 / 12 x 100
        // = 41.67 gives 42.
        int defaultUnit;
        bool ok;
        int32_t value;
    } cases[] = {
        {L"10 ft", 0, true, 1000},  {L"5 FT 6 IN", 0, true, 550}, {L"5 6", 2, true, 550}, {L"5 6", 4, true, 42},
        {L"0", 2, true, 0},         {L"0.0 ft", 0, true, 0},      {L"", 2, false, 0},    {L"ft", 2, false, 0},
        {L"-3 ft", 0, true, 0},     {L"12", 0, false, 0},         {L"1 m", 0, true, 328}, {L"0.0 x 1", 2, false, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that the parser writes its output even when it fails: the table
        // expects 0 there. A negative length is accepted but also comes out as 0.
        int32_t out = -1;
        EXPECT_EQ(Scale::ParseLength(feet, c.text, c.defaultUnit, out, units), c.ok) << Unicode::ToUtf8(c.text);
        EXPECT_EQ(out, c.value) << Unicode::ToUtf8(c.text);
    }
    // A word of unit 0 counts in metres (one per unit) and needs a one-to-one scale.
    units.push_back(std::make_shared<kWorldUnit>(kWorldUnit{L"PX", 0}));
    // One inch to the inch at 10 units per inch: 3 metres are 118.11 inches, so 1181 units. The
    // feet scale is 20 feet to the inch, not one to one, and is refused with 0.
    const DgmScale inches(2, 4, 1.0, 10);
    for (auto [scale, ok, value] : {std::tuple{&inches, true, 1181}, {&feet, false, 0}}) {
        int32_t out = -1;
        EXPECT_EQ(Scale::ParseLength(*scale, L"3 px", 0, out, units), ok);
        EXPECT_EQ(out, value);
    }
    EXPECT_EQ(Scale::TwipsToWorld(DgmScale(2, 2, 20.0, 100), 1440), 2000);
    EXPECT_EQ(Scale::TwipsToWorld(DgmScale(3, 3, 1.0, 100), 567), 100);
    // Screen pixels through 96 dots per inch.
    EXPECT_EQ(Scale::TwipsToWorld(DgmScale(1, 1, 1.0, 1), 1440), 96);
}

TEST(ResultSvgExport, LocationsAndArguments)
{
    OmbrelGlobals::EnsureStarted();
    // The first argument tells success from failure. On success the message number and the place
    // in the source are dropped.
    const ombrel::kResult fine(1, 7917, "loader.cpp", 76);
    EXPECT_EQ(fine.code, 0);
    EXPECT_TRUE(fine.message.empty() && fine.location.empty());
    // The version digits are the major and minor numbers of the library's version.
    const std::wstring& version = OmbrelGlobals::ProductVersion();
    const size_t dot = version.find(L'.');
    ASSERT_NE(dot, std::wstring::npos) << Unicode::ToUtf8(version);
    // The digits are the text before the first dot joined to the text up to the second: "12.3.4"
    // would give "123".
    EXPECT_EQ(OmbrelGlobals::VersionDigits(),
              version.substr(0, dot) + version.substr(dot + 1, version.find(L'.', dot + 1) - dot - 1));
    EXPECT_NE(OmbrelGlobals::VersionDigits(), L"0100");
    ombrel::kResult failed(0, 7917, "loader.cpp", 76);
    EXPECT_EQ(failed.location, L"[KMWWeb" + OmbrelGlobals::VersionDigits() + L"-7917-loader.cpp-76]");
    EXPECT_EQ(failed.message, L"File '%1' open failed - %2");
    // Message number 0 has no text, but the place is recorded all the same.
    const ombrel::kResult bare(0, 0, "loader.cpp", 9);
    EXPECT_EQ(bare.location, L"[KMWWeb" + OmbrelGlobals::VersionDigits() + L"-0-loader.cpp-9]");
    EXPECT_EQ(bare.message, L"");
    // Arguments fill the placeholders in the order they are added: the first call replaces %1, the
    // second %2. Text appended afterwards is joined with a full stop and a blank.
    failed.AddArg(L"a.kmw");
    failed.AddIntArg(5);
    EXPECT_EQ(failed.message, L"File 'a.kmw' open failed - 5");
    failed.AppendMessage(L"Again");
    EXPECT_EQ(failed.message, L"File 'a.kmw' open failed - 5. Again");
}

TEST(MetricsSvgExport, CountsTypeWordsAndTextHeights)
{
    XmlCursor metrics;
    metrics.SetDoc(L"<metrics/>");
    kBroadcastResources record;
    // The broadcast counts into this cursor, which must already hold a root element.
    record.issues = &metrics;
    kCfWrap rect(new cfRect(SPoint(0, 0), 10, 10, 0.0));
    SvgTestSetText(rect, L"A");
    // Bit 16 marks the element's font as its own, without which the font face below would not be
    // counted.
    static_cast<ksText*>(rect.GetStyle().FindText())->IncludeBits |= 16;
    kLnWrap line(new olLn(SPoint(0, 0), SPoint(10, 0)));
    kCallout note(olLn(SPoint(0, 0), SPoint(10, 0)));
    kLnTp tape(SPoint(0, 0), SPoint(10, 0), SPoint(0, 0));
    // The rectangle is listed twice, so its counts, and those of its text, must reach 2 instead of
    // a second element being added.
    for (kShape* s : std::initializer_list<kShape*>{&rect, &rect, &line, &note, &tape})
        s->Ntfy_Broadcast(L"GET_SHAPE_METRICS", L"", record);
    auto count = [&](const wchar_t* path) {
        // The search starts from the top each time, since the previous lookup left the cursor
        // elsewhere. A missing path reads as "-", which cannot be mistaken for a count.
        metrics.ResetPos();
        return metrics.FindElem(path) ? metrics.GetAttrib(L"count") : std::wstring(L"-");
    };
    EXPECT_EQ(count(L"/*/closedshape"), L"2");
    EXPECT_EQ(count(L"/*/closedshape/rectangle"), L"2");
    EXPECT_EQ(count(L"/*/text/content"), L"2");
    EXPECT_EQ(count(L"/*/text/fontface/Arial"), L"2");
    EXPECT_EQ(count(L"/*/linearshape/profile/line"), L"1");
    EXPECT_EQ(count(L"/*/callout/style/box"), L"1");
    EXPECT_EQ(count(L"/*/measuringtape"), L"1");
    // A count is read as it stands: a negative one goes up by one, a word counts as 0.
    metrics.ResetPos();
    ASSERT_TRUE(metrics.FindElem(L"/*/measuringtape"));
    metrics.SetAttrib(L"count", L"-5");
    tape.Ntfy_Broadcast(L"GET_SHAPE_METRICS", L"", record);
    EXPECT_EQ(count(L"/*/measuringtape"), L"-4");
    metrics.ResetPos();
    ASSERT_TRUE(metrics.FindElem(L"/*/measuringtape"));
    metrics.SetAttrib(L"count", L"many");
    tape.Ntfy_Broadcast(L"GET_SHAPE_METRICS", L"", record);
    EXPECT_EQ(count(L"/*/measuringtape"), L"1");
    // A kind without a word of its own is counted under its class name.
    std::unique_ptr<CObject> point(CRuntimeClass::FromName("kRefPt")->CreateObject());
    for (int i = 0; i < 2; ++i)
        static_cast<kShape*>(point.get())->Ntfy_Broadcast(L"GET_SHAPE_METRICS", L"", record);
    EXPECT_EQ(count(L"/*/kRefPt"), L"2");

    // Text heights: the library's fix gives points as world units; "TxtSize" keeps 4 points.
    SvgTestSetText(line, L"x");
    ksText* text = static_cast<ksText*>(line.GetStyle().FindText());
    text->IncludeBits |= 16;
    text->Font.lfHeight = -240;
    line.Ntfy_Broadcast(L"DGM_FIX_TEXT_HEIGHT", L"0.5000", record);
    // 240 x 0.5 = 120, and the sign turns positive. The repeated broadcast leaves 120 alone, so a
    // positive height counts as already fixed and is not halved twice.
    EXPECT_EQ(text->Font.lfHeight, 120);
    line.Ntfy_Broadcast(L"DGM_FIX_TEXT_HEIGHT", L"0.5000", record);
    EXPECT_EQ(text->Font.lfHeight, 120);
    // A factor that is not a number changes nothing.
    text->Font.lfHeight = -240;
    for (const wchar_t* bad : {L"", L"half", L" x0.5"}) {
        line.Ntfy_Broadcast(L"DGM_FIX_TEXT_HEIGHT", bad, record);
        EXPECT_EQ(text->Font.lfHeight, -240) << Unicode::ToUtf8(bad);
    }
    text->Font.lfHeight = -120;
    line.Ntfy_Broadcast(L"TxtSize", L"0.5", record);
    // 120 x 0.5 would be 60, that is 3 points, so the floor of 4 points holds it at 80. Unlike the
    // fix above, this message keeps the negative sign.
    EXPECT_EQ(text->Font.lfHeight, -80);
    text->Font.lfHeight = 10;
    // 10 x 1.01 = 10.1 goes up to 11, so a factor just above 1 still enlarges a small height.
    line.Ntfy_Broadcast(L"TxtSize", L"1.01", record);
    EXPECT_EQ(text->Font.lfHeight, 11);
}

TEST(ExtentSvgExport, TextHeightFitsTheExtentIntoTheSquarePrintBox)
{
    // The factor is the extent's height over its height fitted into 6.5 in by 6.5 in.
    struct Case {
        // The box side is 6.5 x 1440 = 9360 twips. For 1000 by 2000 the factor is 2000 / 9360, and
        // 10000 times that is 2137. For 2000 by 1000 the fitted height is 4680, and 1000 / 4680
        // gives the same.
        int32_t width, height, fixed;
    } cases[] = {
        {1000, 2000, 2137},  // tall: the fitted height is the whole box
        {1000, 1200, 1282},  // a little taller than wide
        {1000, 1000, 1068},  // square
        {2000, 1000, 2137},  // wide: the fitted height is half the box
    };
    for (const Case& c : cases) {
        auto drawing = FeetDrawing();
        auto* line = new kLnWrap(new olLn(SPoint(0, 0), SPoint(10, 0)));
        SvgTestSetText(*line, L"x");
        ksText* text = static_cast<ksText*>(line->GetStyle().FindText());
        text->IncludeBits |= 16;
        Layer(*drawing).AddShape(line, false);
        // The element is looked up again after AddShape, and once more after the fix, so the test
        // does not rely on an earlier pointer staying valid.
        text = static_cast<ksText*>(line->GetStyle().FindText());
        // A height of 10000 turns the factor into a whole number with four digits, so small
        // differences in the fitting become visible.
        text->Font.lfHeight = -10000;
        ShapePathContext state;
        state.drawing = drawing.get();
        WorldRect extent;
        extent.left = 0;
        extent.bottom = 0;
        extent.right = c.width;
        extent.top = c.height;
        drawing->Dgm_FixTextHeight(state, extent);
        EXPECT_EQ(static_cast<ksText*>(line->GetStyle().FindText())->Font.lfHeight, c.fixed)
            << c.width << " x " << c.height;
    }
}

TEST(TerminatorSvgExport, WidthsAndIncidentSceneStroke)
{
    struct Case {
        const wchar_t* sceneType;
        // A head width of 0 asks for the default, five times the line width: 5 x 3 = 15, in either
        // kind of scene.
        const char* width;
        // Outside an incident scene the stroke is a fifth of the line width in whole units, 3 / 5
        // = 0. Scene type 3 has a rule of its own and gives 8.
        const char* stroke;
    } cases[] = {{L"", "15", "0"}, {L"3", "15", "8"}};
    for (const Case& c : cases) {
        auto drawing = FeetDrawing();
        drawing->SetProperty(82, c.sceneType);
        auto* line = new kLnWrap(new olLn(SPoint(0, 0), SPoint(2000, 0)));
        line->GetStyle().SetLineWeight(3);
        line->FlagWord |= TermAtStop;
        line->Terminator.Style = 1;
        line->Terminator.WidthLu = 0;
        Layer(*drawing).GetShapes().AddTail(line);
        const pugi::xml_document doc = OmbrelSvgTest::Parse(WrittenSvg(*drawing));
        const pugi::xml_node axial = doc.select_node("//g[@jqv-agent='axial']").node();
        EXPECT_STREQ(axial.child("metadata").attribute("nterminatorWidth").value(), c.width);
        EXPECT_STREQ(axial.child("metadata").attribute("sterminatorType").value(), "stopOnly");
        const pugi::xml_node group = axial.find_child_by_attribute("g", "jqv-role", "stopTerminator");
        ASSERT_TRUE(group);
        EXPECT_STREQ(group.attribute("stroke-width").value(), c.stroke);
    }
}

TEST(TerminatorSvgExport, GroupStrokeDashAndStyles)
{
    // Styles 0 and 9 both read as "none" and write no head group, yet the metadata still says
    // "startOnly": the type follows the flags, not the style.
    struct Case {
        uint8_t style;
        uint16_t pattern;     // 0 keeps the line solid
        const char* styleWord;
        bool group;
        // On a patterned line the group says "none", which stops it from inheriting the dashes, so
        // the head stays solid. A solid line needs no such attribute.
        const char* dash;     // expected stroke-dasharray of the group, "" when absent
    } cases[] = {
        {1, 3, "arrowSimple", true, "none"},
        {2, 0, "arrowTriangleLine", true, ""},
        {0, 0, "none", false, ""},
        {9, 0, "none", false, ""},
    };
    for (const Case& c : cases) {
        auto drawing = FeetDrawing();
        auto* line = new kLnWrap(new olLn(SPoint(0, 0), SPoint(2000, 0)));
        line->GetStyle().SetLineWeight(30);
        if (c.pattern)
            line->GetStyle().SetLinePattern(c.pattern);
        line->FlagWord |= TermAtStart;
        line->Terminator.Style = c.style;
        line->Terminator.WidthLu = 200;
        Layer(*drawing).GetShapes().AddTail(line);
        const std::wstring svg = WrittenSvg(*drawing);
        const pugi::xml_document doc = OmbrelSvgTest::Parse(svg);
        const pugi::xml_node axial = doc.select_node("//g[@jqv-agent='axial']").node();
        ASSERT_TRUE(axial) << Unicode::ToUtf8(svg);
        EXPECT_STREQ(axial.child("metadata").attribute("sterminatorType").value(), "startOnly");
        EXPECT_STREQ(axial.child("metadata").attribute("sterminatorStyle").value(), c.styleWord);
        const pugi::xml_node group = axial.find_child_by_attribute("g", "jqv-role", "startTerminator");
        EXPECT_EQ(bool(group), c.group) << c.styleWord;
        if (!group) {
            // The line's own elements keep their attributes.
            const pugi::xml_node visible = axial.find_child_by_attribute("line", "jqv-role", "visibleCore");
            ASSERT_TRUE(visible);
            EXPECT_FALSE(visible.attribute("stroke-width"));
            EXPECT_FALSE(visible.attribute("jqv-agent"));
            continue;
        }
        // No colour set anywhere on the path: black; 30 / 5 outside an incident scene.
        EXPECT_STREQ(group.attribute("stroke").value(), "#000000");
        EXPECT_STREQ(group.attribute("fill").value(), "#000000");
        EXPECT_STREQ(group.attribute("stroke-width").value(), "6");
        EXPECT_STREQ(group.attribute("stroke-dasharray").value(), c.dash);
        EXPECT_STREQ(group.child("path").attribute("stroke-width").value(), "0");
        // Style 2 is a triangle with a line, so a line element follows the path. The simple arrow
        // has the path alone.
        if (c.style == 2)
            EXPECT_STREQ(group.child("path").next_sibling("line").attribute("stroke-width").value(), "10");
        else
            EXPECT_FALSE(group.child("line"));
    }
}

TEST(StylesSvgExport, ResolveAlongThePath)
{
    kDrawing drawing(L"Styles", DgmScale(2, 2, 20.0, 100));
    kLayer* layer = drawing.AddLayer(L"Symbols");
    LOGFONTW font{};
    font.lfHeight = -400;
    font.SetFaceName(L"Courier New");
    // The layer's font is marked as its own by bit 16. Neither the group nor the shape has a text
    // element, so this font is the one to be resolved.
    layer->GetStyle().FindOrAddText(font, 2, 2)->IncludeBits |= 16;
    kCfWrap group(new cfRect(SPoint(0, 0), 10, 10, 0.0));
    group.GetStyle().SetFillColorRGB(0x00FF00, 1, 0);
    group.GetStyle().SetLinePattern(3);
    kCfWrap shape(new cfRect(SPoint(0, 0), 10, 10, 0.0));
    shape.GetStyle().SetLineColorRGB(0x0000FF, 0);
    ShapePathContext state;
    state.drawing = &drawing;
    state.layer = layer;
    // Containers are pushed from the outside in, and the last one pushed is the shape whose styles
    // are asked for. Inner settings win over outer ones, property by property.
    state.Push(&group);
    state.Push(&shape);
    ksLn line;
    ksFill fill;
    ksText text;
    state.ResolveStyles(line, fill, text);
    viColor c;
    ASSERT_TRUE(line.GetLineColor(c));
    EXPECT_EQ(c.GetColor(), 0x0000FF);
    int16_t pattern = 0;
    ASSERT_TRUE(line.GetLinePattern(pattern));
    EXPECT_EQ(pattern, 3);  // the container's pattern under the shape's own colour
    ASSERT_TRUE(fill.GetFillColor(c));
    EXPECT_EQ(c.GetColor(), 0x00FF00);
    EXPECT_EQ(text.Font.lfHeight, -400);
    EXPECT_TRUE(text.IncludeBits & 16);
    EXPECT_TRUE(text.TheText.empty());  // only the shape's own text counts

    // Nothing set anywhere: the defaults, no include bits.
    ShapePathContext bare;
    kCfWrap alone(new cfRect(SPoint(0, 0), 10, 10, 0.0));
    // No drawing and no layer in this state, so nothing can be inherited: black line, white fill,
    // and Arial at 12 points.
    bare.Push(&alone);
    ksLn line2;
    ksFill fill2;
    ksText text2;
    bare.ResolveStyles(line2, fill2, text2);
    ASSERT_TRUE(line2.GetLineColor(c));
    EXPECT_EQ(c.GetColor(), 0);
    ASSERT_TRUE(fill2.GetFillColor(c));
    EXPECT_EQ(c.GetColor(), 0xFFFFFF);
    EXPECT_EQ(text2.Font.lfHeight, -240);
    EXPECT_EQ(text2.Font.FaceName(), L"Arial");
    EXPECT_EQ(text2.IncludeBits, 0);
    EXPECT_EQ(bare.GetEffectiveLineWidth(), 0);
    alone.GetStyle().SetLineWeight(7);
    // The width changed after the push, and the state reports the new one: it reads the shape's
    // style when asked and keeps no copy.
    EXPECT_EQ(bare.GetEffectiveLineWidth(), 7);
}

TEST(StylesSvgExport, ContainerWithoutFillEmptiesTheShapesInside)
{
    // A fill element of pattern 0 without a colour on the container: no fill below it,
    // unless the shape sets a colour of its own; a layer's fill further out is not reached.
    struct Case {
        const char* name;
        int32_t own;  // -2: the shape sets no fill
        // The colour -1 means no fill. It is a value that is set, so GetFillColor still answers
        // true.
        int32_t want;
    } cases[] = {{"inherits none", -2, -1}, {"own colour", 0x00FF00, 0x00FF00}};
    for (const Case& c : cases) {
        kDrawing drawing(L"Fills", DgmScale(2, 2, 20.0, 100));
        kLayer* layer = drawing.AddLayer(L"Symbols");
        layer->GetStyle().SetFillColorRGB(0x0000FF, 1, 0);
        kCfWrap group(new cfRect(SPoint(0, 0), 10, 10, 0.0));
        // ClearFill leaves an element behind that says there is no fill. That differs from having
        // no element, which would let the search go on to the layer's colour.
        group.GetStyle().ClearFill();
        kCfWrap shape(new cfRect(SPoint(0, 0), 10, 10, 0.0));
        if (c.own != -2)
            shape.GetStyle().SetFillColorRGB(COLORREF(c.own), 1, 0);
        ShapePathContext state;
        state.drawing = &drawing;
        state.layer = layer;
        state.Push(&group);
        state.Push(&shape);
        ksLn line;
        ksFill fill;
        ksText text;
        state.ResolveStyles(line, fill, text);
        viColor colour;
        ASSERT_TRUE(fill.GetFillColor(colour)) << c.name;
        EXPECT_EQ(colour.GetColor(), c.want) << c.name;
    }
}

TEST(InkSvgExport, ArrowsCrosswalkBarsAndCalloutLeader)
{
    auto drawing = FeetDrawing();
    kShapeColl& shapes = Layer(*drawing).GetShapes();
    for (uint8_t style = 1; style <= 3; ++style) {
        // The three lines slope and lie 1500 apart in y, so heads 400 wide do not run into each
        // other and a head turned the wrong way shows up as a difference.
        auto* line = new kLnWrap(new olLn(SPoint(500, 1000 + style * 1500), SPoint(4500, 1500 + style * 1500)));
        line->FlagWord |= TermAtStart | TermAtStop;
        line->Terminator.Style = style;
        line->Terminator.WidthLu = 400;
        shapes.AddTail(line);
    }
    for (kShape* s : shapes.Shapes())
        s->GetStyle().SetLineWeight(40);
    // The cast holds because the layer has nothing but line shapes at this point, so this loop
    // must stay ahead of the crosswalk and the callout.
    for (kShape* s : shapes.Shapes())
        static_cast<kLnWrap*>(s)->Recalc();  // the program draws the heads it built
    auto* walk = new cfCrossWalk(olLn(SPoint(6000, 1000), SPoint(6000, 5000)), 1200);
    walk->style = 1;
    auto* crossing = new kCfWrap(walk);
    crossing->GetStyle().SetLineWeight(40);
    shapes.AddTail(crossing);
    // A callout's leader and arrow (its box follows the text measurement, which the
    // library estimates: the box is checked by the callout's own test).
    auto* note = new kCallout(olLn(SPoint(6000, 6500), SPoint(8000, 8500)));
    note->Term.Style = 1;
    note->Term.WidthLu = 300;
    note->CalloutStyle = 3;
    note->GetStyle().SetLineWeight(40);
    // The callout has no counterpart of the Recalc loop above, so its head is rebuilt directly,
    // after style, width and line width are set.
    note->Term.Rebuild(*note, note->Leader, true, false);
    shapes.AddTail(note);
    OmbrelSvgTest::ExpectInkMatches(*drawing, {{L"legacyIsect", L"true"}});
}

namespace {

// A shape whose bounds and text block are given.
class BoxedShape : public kShape {
public:
    // World rectangles are listed as left, top, right, bottom, with the top above the bottom:
    // {150, 80, 350, 20} is 200 wide and 60 high.
    WorldRect bounds, box;
    double angle = 0;
    WorldRect GetBounds() const override { return bounds; }
    // Answers true even when the shape has no text, so whether the box counts is left to the
    // extent code; the case without a text element depends on this.
    bool GetTextBox(const ksText&, WorldRect& rect, double& turn) const override
    {
        rect = box;
        turn = angle;
        return true;
    }
};

} // namespace

TEST(ExtentSvgExport, TextBlockUnitedTurnedAboutItsCentre)
{
    struct Case {
        const char* name;
        WorldRect bounds, box;
        double angle;
        bool text;
        WorldRect want;
    } cases[] = {
        {"unturned box beside", {0, 100, 100, 0}, {150, 80, 350, 20}, 0.0, true, {0, 100, 350, 0}},
        // a 200 x 60 box about (250, 50) turned a quarter: 60 wide, 200 tall
        {"quarter turn", {0, 100, 100, 0}, {150, 80, 350, 20}, 1.5707963267948966, true, {0, 150, 280, -50}},
        // empty bounds are skipped: the extent is the text rectangle alone
        {"empty bounds", {}, {150, 80, 350, 20}, 0.0, true, {150, 80, 350, 20}},
        {"empty bounds, quarter turn", {}, {150, 80, 350, 20}, 1.5707963267948966, true, {220, 150, 280, -50}},
        {"empty text rectangle", {10, 100, 100, 50}, {}, 0.0, true, {10, 100, 100, 50}},
        {"no text element", {0, 100, 100, 0}, {150, 80, 350, 20}, 0.0, false, {0, 100, 100, 0}},
    };
    for (const Case& c : cases) {
        BoxedShape shape;
        shape.bounds = c.bounds;
        shape.box = c.box;
        shape.angle = c.angle;
        // Leaves the shape without a text element in one case. Its box is still on offer then, but
        // the extent must be the bare bounds.
        if (c.text)
            shape.SetText(nullptr, {}, L"Label");
        ShapePathContext state;
        EXPECT_EQ(shape.Dgm_GetExtent(state), c.want) << c.name;
        // The extent must leave the path of containers as it found it, here empty.
        EXPECT_TRUE(state.shapes.empty()) << c.name;
    }
}

TEST(ExtentSvgExport, ViewBoxHoldsALabelPastItsLine)
{
    // A short line with a long label: the label reaches past both ends of the line, so
    // the drawing's view box is wider than the line.
    auto drawing = FeetDrawing();
    auto* line = new kLnWrap(new olLn(SPoint(0, 0), SPoint(200, 0)));
    line->SetText(nullptr, {}, L"A label much longer than its line");
    Layer(*drawing).GetShapes().AddTail(line);
    ShapePathContext state;
    state.drawing = drawing.get();
    state.scale = &drawing->GetScale();
    // The drawing's own extent, without the margin that the view box adds around it; the label has
    // to reach beyond the line's 0 to 200 here already.
    const WorldRect extent = drawing->Qry_Extent(state);
    EXPECT_LT(extent.left, 0);
    EXPECT_GT(extent.right, 200);
    EXPECT_GT(extent.top, 0);
    const pugi::xml_document doc = OmbrelSvgTest::Parse(WrittenSvg(*drawing));
    std::istringstream box(doc.child("svg").attribute("viewBox").value());
    double x = 0, y = 0, w = 0, h = 0;
    box >> x >> y >> w >> h;
    // Compared as at most and at least, since the view box also has its margin. The y value has
    // the opposite sign to world y, so only the x direction is compared.
    EXPECT_LE(x, extent.left);
    EXPECT_GE(x + w, extent.right);
}

TEST(ExtentSvgExport, LayersThatCountTowardsTheViewBoxAndItsMargin)
{
    // Each layer holds at most one line; "a" lies at x 0..1000, "b" at x 5000..6000.
    struct Layer {
        const wchar_t* name;
        char line;  // 'a', 'b' or 0 for an empty layer
    };
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        // A "Field Measurements" layer is left out once a layer before it has filled the extent,
        // and counts otherwise. A "Thumbnail" layer that is not empty replaces a "Symbol" layer,
        // but no other.
        const char* from;  // the lines the extent holds
    } cases[] = {
        {"measurements after a filled layer", {{L"Symbols", 'a'}, {L"Field Measurements", 'b'}}, "a"},
        {"measurements first", {{L"Field Measurements", 'b'}, {L"Symbols", 'a'}}, "ab"},
        {"measurements after an empty layer", {{L"Symbols", 0}, {L"Field Measurements", 'b'}}, "b"},
        {"symbol with a thumbnail", {{L"Symbol", 'a'}, {L"Thumbnail", 'b'}}, "b"},
        {"symbol with an empty thumbnail", {{L"Symbol", 'a'}, {L"Thumbnail", 0}}, "a"},
        {"thumbnail without a symbol layer", {{L"Symbols", 'a'}, {L"Thumbnail", 'b'}}, "ab"},
    };
    auto addLine = [](kLayer& layer, char line) {
        const int32_t x = line == 'a' ? 0 : 5000;
        layer.GetShapes().AddTail(new kLnWrap(new olLn(SPoint(x, 0), SPoint(x + 1000, 300))));
    };
    // Builds a plain drawing with just the expected lines and takes its extent, so the table names
    // lines instead of coordinates and does not depend on how wide a line's bounds are.
    auto extentOf = [&](const char* lines) {
        kDrawing d(L"Scene", DgmScale(2, 2, 20.0, 100));
        kLayer* layer = d.AddLayer(L"Symbols");
        for (const char* c = lines; *c; ++c)
            addLine(*layer, *c);
        ShapePathContext state;
        state.drawing = &d;
        state.scale = &d.GetScale();
        return d.Qry_Extent(state);
    };
    for (const Case& c : cases) {
        kDrawing d(L"Scene", DgmScale(2, 2, 20.0, 100));
        for (const Layer& l : c.layers) {
            kLayer* layer = d.AddLayer(l.name);
            if (l.line)
                addLine(*layer, l.line);
        }
        ShapePathContext state;
        state.drawing = &d;
        state.scale = &d.GetScale();
        EXPECT_EQ(d.Qry_Extent(state), extentOf(c.from)) << c.name;
        // The extent visits the layers through the state and must leave no layer set behind.
        EXPECT_EQ(state.layer, nullptr) << c.name;
    }

    // The margin: a 75th of the larger side, less half the drawing's line width when
    // that is smaller; a symbol scene keeps the bare extent.
    struct Margin {
        const wchar_t* sceneType;
        uint16_t lineWidth;
        // The line is 6000 long, and 6000 / 75 = 80. A line width of 20 takes off 10 and leaves
        // 70. Half of 200 is 100, not smaller than 80, so the margin stays. Scene type 9 has none.
        int32_t margin;
    } margins[] = {{L"", 0, 80}, {L"", 20, 70}, {L"", 200, 80}, {L"9", 20, 0}};
    for (const Margin& c : margins) {
        kDrawing d(L"Scene", DgmScale(2, 2, 20.0, 100));
        d.SetProperty(82, c.sceneType);
        d.GetStyle().SetLineWeight(c.lineWidth);
        d.AddLayer(L"Symbols")->GetShapes().AddTail(new kLnWrap(new olLn(SPoint(0, 0), SPoint(6000, 300))));
        ShapePathContext state;
        state.drawing = &d;
        state.scale = &d.GetScale();
        WorldRect e = d.Qry_Extent(state);
        // The expected margins hold for a larger side of 6000 to 6074. This stops the test with a
        // clear message if the line's own extent ever changes.
        ASSERT_EQ((int64_t(e.right) - e.left) / 75, 80) << "the line's extent changed";
        e.left -= c.margin;
        e.bottom -= c.margin;
        e.right += c.margin;
        e.top += c.margin;
        // The view box starts at the top with y going down, so its second number is the negated
        // top. The sums are taken in 64 bits so that they cannot overflow.
        const std::string want = std::to_string(e.left) + " " + std::to_string(-int64_t(e.top)) + " " +
                                 std::to_string(int64_t(e.right) - e.left) + " " +
                                 std::to_string(int64_t(e.top) - e.bottom);
        const pugi::xml_document doc = OmbrelSvgTest::Parse(WrittenSvg(d));
        EXPECT_EQ(doc.child("svg").attribute("viewBox").value(), want) << "line width " << c.lineWidth << ", scene type " << Unicode::ToUtf8(c.sceneType);
    }
}

TEST(MetricsSvgExport, TypeWordsOfTheLibraryClasses)
{
    // Made by name as archives make them; "shape" is counted under the class name.
    const std::pair<const char*, const wchar_t*> words[] = {
        {"kDrawing", L"drawing"},          {"kLayer", L"layer"},
        {"kStrtLayer", L"layer"},          {"kCfWrap", L"closedshape"},
        {"kBM", L"closedshape"},           {"kImage", L"closedshape"},
        {"kLasso", L"closedshape"},        {"fiBtn", L"closedshape"},
        {"fiText", L"closedshape"},        {"kCfTxt", L"textbox"},
        {"kCallout", L"callout"},          {"kCustomListMarker", L"callout"},
        {"kRSymb", L"rectangularsymbol"},  {"kLinkSymb", L"rectangularsymbol"},
        {"kArtic", L"articulatingsymbol"}, {"kLnWrap", L"linearshape"},
        {"kLnShadow", L"linearshadow"},    {"kLnSymb", L"linearsymbol"},
        {"kLnParking", L"parkingstalls"},  {"kLnTp", L"measuringtape"},
        {"kFrStrp", L"freestripe"},        {"kMultiFigWrap", L"multifigure"},
        {"kMultiShapeWrap", L"multishape"}, {"kStationLn", L"stationline"},
        {"kTriangNet", L"triangulationnetwork"}, {"kStrt", L"street"},
        {"scStructure", L"shape"},         {"seWall", L"shape"},
    };
    for (const auto& [name, word] : words) {
        // Finds the class by its registered name, so a class that is not linked in or is renamed
        // shows up here as null.
        const CRuntimeClass* kind = CRuntimeClass::FromName(name);
        ASSERT_NE(kind, nullptr) << name;
        std::unique_ptr<CObject> made(kind->CreateObject());
        // The factory answers a plain object that the test owns. The cast checks that the class is
        // a shape, layers and drawings included.
        auto* shape = dynamic_cast<kShape*>(made.get());
        ASSERT_NE(shape, nullptr) << name;
        EXPECT_EQ(shape->GetTypeWord(), word) << name;
    }
}

TEST(MetricsSvgExport, TextPropertyPathsInOrder)
{
    SetResStringLoader(&OmbrelGlobals::BuiltInString);  // the library's own names
    auto element = [](uint8_t bits, const wchar_t* text) {
        auto t = std::make_unique<ksText>();
        t->IncludeBits = bits;
        t->TheText = text;
        t->Font.lfHeight = -240;
        // The part in brackets and the blanks are dropped from the metric path, which leaves
        // "TimesNewRoman"; blanks could not stand in an element name.
        t->Font.SetFaceName(L"Times New Roman [TT]");
        return t;
    };
    struct Case {
        const char* name;
        std::unique_ptr<ksText> text;
        std::vector<std::wstring> want;
    };
    std::vector<Case> cases;
    {
        // 31 sets all five bits, 1 to 16. The other cases leave bits out and show that a property
        // without its bit is not counted, even when its value is set.
        auto t = element(31, L"a\nb");
        t->Font.lfWeight = 700;
        t->Font.lfItalic = 1;
        t->Font.lfUnderline = 1;
        t->TextColor = viColor(0x0000FF);  // red
        t->BkColor = viColor(0xF0FBFF);    // off white
        t->AlignHorz = 2;
        t->AlignVert = 0;
        cases.push_back({"every bit", std::move(t),
                         {L"/*/text/attribute/bold", L"/*/text/attribute/italic", L"/*/text/attribute/underline",
                          L"/*/text/fontface/TimesNewRoman", L"/*/text/color/Red", L"/*/text/bgcolor/OffWhite",
                          L"/*/text/align/horz/right", L"/*/text/align/vert/top", L"/*/text/multiline",
                          L"/*/text/content"}});
    }
    {
        // An unnamed colour is named by its SVG text; transparent backgrounds add nothing;
        // an alignment outside the three adds nothing.
        auto t = element(1 | 2 | 4, L"");
        t->Font.lfWeight = 700;
        // The lowest byte of a colour is red, so 0x123456 reads 56 34 12 in SVG order. The
        // underscore stands in front because an element name cannot begin with a digit.
        t->TextColor = viColor(0x123456);
        t->BkColor = viColor(-1);
        t->AlignHorz = 7;
        cases.push_back({"unnamed colour, nothing else", std::move(t), {L"/*/text/color/_563412"}});
    }
    cases.push_back({"bits clear", element(0, L"x"), {L"/*/text/content"}});
    for (Case& c : cases) {
        kCfWrap shape(new cfRect(SPoint(0, 0), 10, 10, 0.0));
        shape.GetStyle().Append(std::move(c.text));
        std::vector<std::wstring> paths;
        shape.AddMetricPaths(paths);
        // The shape's kind comes first and the figure's word last, with the text paths in between.
        // Both are added here so that the table lists the text paths alone.
        c.want.insert(c.want.begin(), L"/*/closedshape");
        c.want.push_back(L"/*/closedshape/rectangle");
        EXPECT_EQ(paths, c.want) << c.name;
    }
}

TEST(LineSvgExport, NestedVehicleSymbolLayerAndStreetForms)
{
    OmbrelGlobals::EnsureStarted();
    auto drawing = FeetDrawing();
    kLayer& plans = Layer(*drawing);
    kLayer* symbol = drawing->AddLayer(L"Symbol");
    auto written = [&](kShape& shape, kLayer& layer, std::vector<kShape*> containers) {
        // Fresh bounds for each call, so one shape's extent does not carry over to the next. The
        // containers are the path around the shape, and an empty list places it directly on the
        // layer.
        WorldRect bounds{};
        return OmbrelSvgTest::Parse(OmbrelSvgTest::WrittenAlone(shape, *drawing, layer, bounds, std::move(containers)));
    };

    // Inside a placed symbol, without text or terminator: the bare outline with the metadata.
    kRSymb holder;
    kLnWrap nested(new olLn(SPoint(0, 0), SPoint(100, 0)));
    pugi::xml_document doc = written(nested, plans, {&holder});
    pugi::xml_node bare = doc.child("svg").first_child();
    EXPECT_STREQ(bare.name(), "line");
    // The bare form has no role, but its metadata is still written, inside the line element
    // itself, and nothing follows it.
    EXPECT_FALSE(bare.attribute("jqv-role"));
    EXPECT_TRUE(bare.child("metadata"));
    EXPECT_FALSE(bare.next_sibling());

    // Inside an articulated vehicle the same line is axial.
    kArtic vehicle;
    doc = written(nested, plans, {&vehicle});
    EXPECT_STREQ(doc.child("svg").first_child().attribute("jqv-agent").value(), "axial");

    // Street aligned: "street" when property 120 is empty, else its text.
    kLnWrap aligned(new olLn(SPoint(0, 0), SPoint(100, 0)));
    // Flag 4 makes the line street aligned. The alignment word is written again after property 120
    // is set, so both sources of the word are checked on one shape.
    aligned.FlagWord |= 4;
    doc = written(aligned, plans, {});
    EXPECT_EQ(OmbrelSvgTest::Meta(doc.child("svg").first_child(), "ssymbolAlign"), "street");
    aligned.SetProperty(120, L"curb");
    doc = written(aligned, plans, {});
    EXPECT_EQ(OmbrelSvgTest::Meta(doc.child("svg").first_child(), "ssymbolAlign"), "curb");

    // A top-level line of a symbol drawing: the text's size moves to the layer's group.
    kLnWrap labelled(new olLn(SPoint(0, 0), SPoint(1000, 0)));
    SvgTestSetText(labelled, L"Label");
    doc = written(labelled, *symbol, {});
    const pugi::xml_node layerGroup = doc.child("svg");
    const pugi::xml_node axial = layerGroup.first_child();
    const pugi::xml_node block = axial.find_child_by_attribute("g", "jqv-role", "text");
    ASSERT_TRUE(block);
    // The label's group has no size of its own and the metadata says "inherit", so the size must
    // be on the layer's group, or the label would have none.
    EXPECT_FALSE(block.attribute("font-size"));
    EXPECT_FALSE(block.child("text").attribute("textLength"));
    EXPECT_TRUE(layerGroup.attribute("font-size"));
    EXPECT_EQ(OmbrelSvgTest::Meta(axial, "sfontSizeRule"), "inherit");
    // The same line on another layer keeps its sizes.
    doc = written(labelled, plans, {});
    EXPECT_TRUE(doc.child("svg").first_child().find_child_by_attribute("g", "jqv-role", "text").attribute("font-size"));
    EXPECT_FALSE(doc.child("svg").attribute("font-size"));

    // A measuring tape writes nothing and leaves the running bounds alone.
    kLnTp tape(SPoint(0, 0), SPoint(500, 0), SPoint(0, 0));
    // Odd starting values, so that bounds reset to zero or widened by the tape's 500 would both be
    // noticed.
    WorldRect bounds{1, 2, 3, 0};
    const pugi::xml_document none =
        OmbrelSvgTest::Parse(OmbrelSvgTest::WrittenAlone(tape, *drawing, plans, bounds));
    EXPECT_FALSE(none.child("svg").first_child());
    EXPECT_EQ(bounds, (WorldRect{1, 2, 3, 0}));
}

TEST(LineSvgExport, TextBoxBySideEndAndTerminator)
{
    // "Label" at 12 points: 5 x 240 / 2 = 600 wide, 240 high (hb 120) without a margin.
    struct Case {
        const char* name;
        SPoint from, to;
        // 0, 1 and 2 put the text above the line at the start, centre and end; 3 is the end below
        // and 4 the centre below.
        uint8_t position;
        uint8_t termStyle;
        int32_t termWidth;
        int16_t margin;
        // Centred on 1000, a text 600 wide runs from 500 - 300 = 200 to 800. On the line of 700 it
        // runs from 50 to 650, raised by 40 / 2 = 20.
        WorldRect want;
    } cases[] = {
        {"centre above", {0, 0}, {1000, 0}, 1, 0, 0, 0, {200, 240, 800, 0}},
        {"centre below", {0, 0}, {1000, 0}, 4, 0, 0, 0, {200, 0, 800, -240}},
        {"start", {0, 0}, {1000, 0}, 0, 0, 0, 0, {0, 240, 600, 0}},
        {"end", {0, 0}, {1000, 0}, 2, 0, 0, 0, {400, 240, 1000, 0}},
        {"end below", {0, 0}, {1000, 0}, 3, 0, 0, 0, {400, 0, 1000, -240}},
        // the arrow leaves room: 2 x 60 + 600 < 1000, so no allowance in the middle
        {"centre, long line with arrow", {0, 0}, {1000, 0}, 1, 1, 40, 0, {200, 240, 800, 0}},
        // 2 x 60 + 600 >= 700: the text moves out by half the arrow width
        {"centre, short line with arrow", {0, 0}, {700, 0}, 1, 1, 40, 0, {50, 260, 650, 20}},
        {"start with arrow", {0, 0}, {1000, 0}, 0, 1, 40, 0, {0, 260, 600, 20}},
        // a margin widens by 2 x 48 + 2 and heightens by 2 x 36 + 2 (hb 157)
        {"margin", {0, 0}, {1000, 0}, 1, 0, 0, 1, {151, 314, 849, 0}},
        // running right to left: the left side is below, the angle turns upright to 0
        {"reversed", {1000, 0}, {0, 0}, 1, 0, 0, 0, {200, 0, 800, -240}},
    };
    for (const Case& c : cases) {
        kLnWrap line(new olLn(c.from, c.to));
        // A line width of 0 keeps the line's own thickness out of the expected boxes, so the text
        // rests directly on y 0.
        line.GetStyle().SetLineWeight(0);
        line.SetText(nullptr, {}, L"Label");
        line.TextPosition = c.position;
        line.Terminator.Style = c.termStyle;
        line.Terminator.WidthLu = c.termWidth;
        if (c.termStyle != 0)
            line.FlagWord |= TermAtStop;
        ksText style;
        style.IncludeBits |= 16;
        // The style is handed in as the writer would resolve it, so the height here decides the
        // box and not the font of the line's own text element.
        style.Font.lfHeight = -240;
        style.MarginPts = c.margin;
        WorldRect box;
        // A start value no case expects, so an angle that is not written would be noticed.
        double angle = 9;
        ASSERT_TRUE(line.GetTextBox(style, box, angle)) << c.name;
        EXPECT_EQ(box, c.want) << c.name << " " << box.left << "," << box.top << "," << box.right << "," << box.bottom;
        EXPECT_NEAR(angle, 0.0, 1e-9) << c.name;
    }
    kLnWrap silent(new olLn(SPoint(0, 0), SPoint(100, 0)));
    WorldRect box;
    double angle = 0;
    // A line without text answers false, and the box is then not to be used.
    EXPECT_FALSE(silent.GetTextBox(ksText(), box, angle));
}

TEST(MetricsSvgExport, SourceFilePathFromTheFileName)
{
    // The extension, a part in brackets, blanks and further dots are dropped, and a leading digit
    // gets an underscore. Only the last dot ends the name, so "semi.trailer.sym" gives
    // "semitrailer". No extension or nothing left over adds no path.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L" [v2] My Car 3.sym ", L"/*/articulatingsymbol/sourcefile/MyCar3"},
        {L"3axle.sym", L"/*/articulatingsymbol/sourcefile/_3axle"},
        {L"semi.trailer.sym", L"/*/articulatingsymbol/sourcefile/semitrailer"},
        {L"noext", nullptr},
        {L"[only].sym", nullptr},
        {L"", nullptr},
    };
    for (const auto& [file, want] : cases) {
        kArtic vehicle;
        vehicle.SetProperty(9, file);
        std::vector<std::wstring> paths;
        vehicle.AddSourceFileMetricPath(paths);
        // A null expectation stands for an empty list: the path is left out rather than written
        // with an empty last part.
        EXPECT_EQ(paths, want ? std::vector<std::wstring>{want} : std::vector<std::wstring>{}) << Unicode::ToUtf8(file);
    }
}

TEST(WrapSvgExport, FittedTextOfAConstrainedShapeKeepsItsFontHeight)
{
    auto drawing = FeetDrawing();
    struct Case {
        const char* name;
        bool textBox, constrain;
        // Null stands for a size fitted to the shape, which is checked as a range. "200" is the
        // element's own height, set as a positive number below.
        const char* fontSize;  // of the text block's lines
    } cases[] = {
        {"wrapped figure", false, false, nullptr},
        {"wrapped figure, constrained", false, true, "200"},
        {"text box", true, false, nullptr},
        {"text box, constrained", true, true, "200"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<kCfWrap> shape;
        if (c.textBox)
            shape = std::make_unique<kCfTxt>(WorldRect{0, 1000, 4000, 0});
        else
            shape = std::make_unique<kCfWrap>(new cfRect(SPoint(2000, 500), 4000, 1000, 0.0));
        SvgTestSetText(*shape, L"Hi");
        auto* text = static_cast<ksText*>(shape->GetStyle().FindText());
        text->IncludeBits |= 16;
        text->Font.lfHeight = 200;
        // Fitting is switched on in every case, and the constraint alone varies, so a difference
        // in size can come from the constraint only.
        shape->Exec_FlagSet(CfWrapFlag::kGroup, CfWrapFlag::TextFitToRect, true);
        shape->Exec_FlagSet(CfWrapFlag::kGroup, CfWrapFlag::TextConstrain, c.constrain);
        WorldRect bounds{};
        const pugi::xml_document doc =
            OmbrelSvgTest::Parse(OmbrelSvgTest::WrittenAlone(*shape, *drawing, Layer(*drawing), bounds));
        const pugi::xml_node block = doc.select_node("//g[@jqv-agent='text']").node();
        ASSERT_TRUE(block) << c.name;
        // The metadata says "shrink" with and without the constraint, so the constraint shows in
        // the font size and not in this word.
        EXPECT_EQ(OmbrelSvgTest::Meta(block, "stxtAutoSize"), "shrink") << c.name;
        const std::string size = block.attribute("font-size").value();
        if (c.fontSize)
            EXPECT_EQ(size, c.fontSize) << c.name;
        else
            EXPECT_GT(std::stoi(size), 600) << c.name;  // fitted to the 1000 high rectangle
    }
}

// A check box answers its value as its text; the picture has its frame only, nested or
// placed on the layer.
TEST(WrapSvgExport, ACheckBoxWritesItsFrameWithoutItsValue)
{
    auto drawing = FeetDrawing();
    kCfWrap container(new cfRect(SPoint(0, 0), 9000, 9000, 0.0));
    struct Case {
        bool nested, checked;
        // Inside a container the check box is the bare rectangle; on the layer the rectangle is
        // wrapped in a group.
        const char* element;
    } cases[] = {{true, false, "rect"}, {true, true, "rect"}, {false, false, "g"}, {false, true, "g"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nested ? "nested" : "top-level") + (c.checked ? ", checked" : ""));
        fiCBox box(WorldRect{0, 100, 100, 0}, L"Box");
        // The value is switched through the flag, so the checked cases have a text to answer that
        // must still not reach the picture.
        if (c.checked)
            box.ItemFlags |= ItemFlag::CBoxChecked;
        std::vector<kShape*> containers;
        if (c.nested)
            containers.push_back(&container);
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(
            OmbrelSvgTest::WrittenAlone(box, *drawing, Layer(*drawing), bounds, containers));
        const pugi::xml_node first = doc.child("svg").first_child();
        EXPECT_STREQ(first.name(), c.element);
        EXPECT_TRUE(first.next_sibling().empty());
        EXPECT_FALSE(doc.select_node("//g[@jqv-agent='text']"));
        EXPECT_FALSE(doc.select_node("//text"));
    }
}

TEST(WrapSvgExport, FormByPlacementTextAndClass)
{
    auto drawing = FeetDrawing();
    kCfWrap container(new cfRect(SPoint(0, 0), 9000, 9000, 0.0));
    struct Case {
        const char* name;
        bool nested;
        // Goes into property 12. It turns a nested rectangle into a text placement, while a
        // top-level shape keeps the core role whatever it holds.
        const wchar_t* txtPosn;
        int ownFont;  // height of a font set by the shape's own (textless) text element
        const wchar_t *cls, *subclass;
        const char* element;  // the element written first
        const char* role;     // of the rectangle
        const char* fontSize;
        // "true" needs both the class "tag" and the subclass "Area". Empty means that no such
        // attribute is written, as for the nested forms without a cluster group.
        const char* autoNumber;  // of the cluster group
    } cases[] = {
        {"top-level", false, L"", 0, L"", L"", "g", "core", "", "false"},
        {"area tag", false, L"", 0, L"tag", L"Area", "g", "core", "", "true"},
        {"other tag", false, L"", 0, L"TAG", L"Zone", "g", "core", "", "false"},
        {"nested", true, L"", 0, L"", L"", "rect", "", "", ""},
        {"nested placement", true, L"5", 0, L"", L"", "rect", "textPlacement", "", ""},
        {"nested placement, own font", true, L"5", 300, L"", L"", "rect", "textPlacement", "300", ""},
        {"top-level placement", false, L"5", 0, L"", L"", "g", "core", "", "false"},
    };
    for (const Case& c : cases) {
        kCfWrap shape(new cfRect(SPoint(500, 500), 400, 200, 0.0));
        shape.SetProperty(12, c.txtPosn);
        shape.SetProperty(21, c.cls);
        shape.SetProperty(22, c.subclass);
        if (c.ownFont) {
            LOGFONTW font{};
            font.lfHeight = c.ownFont;
            // The element is added for its font and stays without text, so the shape counts as
            // textless while bit 16 makes the height 300 its own.
            auto* text = shape.GetStyle().FindOrAddText(font, 1, 1);
            text->IncludeBits |= 16;
            text->Font.lfHeight = c.ownFont;
        }
        std::vector<kShape*> containers;
        if (c.nested)
            containers.push_back(&container);
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(
            OmbrelSvgTest::WrittenAlone(shape, *drawing, Layer(*drawing), bounds, containers));
        const pugi::xml_node first = doc.child("svg").first_child();
        EXPECT_STREQ(first.name(), c.element) << c.name;
        EXPECT_TRUE(first.next_sibling().empty()) << c.name;
        // The rectangle is either inside the cluster group or the first element itself, depending
        // on the form.
        const pugi::xml_node rect = std::string(c.element) == "g" ? first.child("rect") : first;
        ASSERT_TRUE(rect) << c.name;
        EXPECT_STREQ(rect.attribute("jqv-role").value(), c.role) << c.name;
        // A missing attribute reads as an empty string, so the empty entries of the table also
        // check that no font size is written.
        EXPECT_STREQ(rect.attribute("font-size").value(), c.fontSize) << c.name;
        if (std::string(c.role) == "textPlacement") {
            EXPECT_EQ(OmbrelSvgTest::Meta(rect, "stxtRotRule"), "noInvert") << c.name;
            EXPECT_EQ(OmbrelSvgTest::Meta(rect, "btxtAutoSize"), "false") << c.name;
        }
        if (*c.autoNumber)
            EXPECT_EQ(OmbrelSvgTest::Meta(first, "bautoNumber"), c.autoNumber) << c.name;
        else
            EXPECT_EQ(OmbrelSvgTest::Meta(first, "bautoNumber"), "") << c.name;
        // Every form grows the running bounds by the shape's bounds.
        EXPECT_EQ(bounds, shape.GetBounds()) << c.name;
    }
}
