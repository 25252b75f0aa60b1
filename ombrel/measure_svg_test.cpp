// The measurement writers of the editor's SVG form: station lines and triangulation
// networks, their symbols sized from the running bounds and their tables read back
// with Python's xml.etree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "capture/measure/measure_tables.h"
#include "core/res_string.h"
#include "capture/measure/station_ln.h"
#include "capture/measure/triang_net.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "ombrel/conversion.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/svg_export_test_util.h"
#include "ombrel/python_test_util.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/svg_writer.h"

namespace {

struct MeasureTestWritten {
    pugi::xml_document doc;
    pugi::xml_node group;
};

// The shape written on a layer of a drawing (the shape may be in that layer), with
// the running bounds given.
std::unique_ptr<MeasureTestWritten> MeasureTestWrite(kShape& shape, kDrawing& drawing, kLayer& layer, WorldRect bounds)
{
    auto out = std::make_unique<MeasureTestWritten>();
    out->doc = OmbrelSvgTest::Parse(OmbrelSvgTest::WrittenAlone(shape, drawing, layer, bounds));
    out->group = out->doc.child("svg").child("g");
    return out;
}

std::unique_ptr<kStationLn> MeasureTestStation(double angle)
{
    auto line = std::make_unique<kStationLn>();
    line->Origin = SPoint(1000, 500);
    line->Angle = angle;
    line->LengthPlus = 400;
    line->LengthMinus = 200;
    return line;
}

} // namespace

// Before conversion the measurement layer gathers the station lines, then the
// triangulation nets, of every other layer at its top, each kind in layer order; its
// other shapes go to the top of "Symbols".
TEST(StationLineSvgExport, PreparationGathersFieldMeasurements)
{
    kDrawing drawing(L"Scene", DgmScale(2, 2, 20.0, 762));
    kLayer* symbols = drawing.AddLayer(L"Symbols");
    kLayer* measures = drawing.AddLayer(L"Field Measurements");
    kLayer* other = drawing.AddLayer(L"Other");
    auto add = [](kLayer* layer, kShape* shape) {
        layer->GetShapes().AddTail(shape);
        return shape;
    };
    const kShape* ownStation = add(measures, MeasureTestStation(0.0).release());
    const kShape* box = add(measures, new kCfWrap(new cfRect(SPoint(0, 0), 400, 200, 0.0)));
    const kShape* ownNet = add(measures, new kTriangNet);
    const kShape* net1 = add(other, new kTriangNet);
    const kShape* station1 = add(other, MeasureTestStation(1.0).release());
    const kShape* kept = add(other, new kCfWrap(new cfRect(SPoint(0, 0), 400, 200, 0.0)));
    const kShape* station2 = add(other, MeasureTestStation(2.0).release());
    auto order = [](const kLayer* layer) {
        std::vector<const kShape*> shapes(layer->GetShapes().Shapes().begin(), layer->GetShapes().Shapes().end());
        return shapes;
    };

    // Gathered directly: stations first, then nets; itself is no source.
    kLayer target;
    target.GatherFieldMeasurements(*other);
    EXPECT_EQ(order(&target), (std::vector<const kShape*>{station1, station2, net1}));
    EXPECT_EQ(order(other), (std::vector<const kShape*>{kept}));
    target.GatherFieldMeasurements(target);
    EXPECT_EQ(target.GetShapes().GetCount(), 3u);
    for (const kShape* s : {station1, station2, net1})
        other->GetShapes().AddTail(target.GetShapes().RemoveById(s->GetId()));

    CMerrowindDoc doc;
    kBroadcastResources record;
    record.document = &doc;
    record.workbook = doc.GetWorkbook();
    SvgOptionMap options;
    drawing.Dgm_PrepareForSvg(record, options);
    EXPECT_EQ(order(measures), (std::vector<const kShape*>{ownStation, ownNet, station1, station2, net1}));
    EXPECT_EQ(order(symbols), (std::vector<const kShape*>{box}));
    EXPECT_EQ(order(other), (std::vector<const kShape*>{kept}));
}

TEST(StationLineSvgExport, SizesLettersCrossesAndList)
{
    kDrawing drawing(L"Scene", DgmScale(2, 2, 20.0, 100));
    kLayer* layer = drawing.AddLayer(L"Measures");
    auto line = MeasureTestStation(0.0);
    line->Stations.push_back(std::make_unique<kStationPt>(100, 50, L"M1", L"tyre mark"));
    line->Stations.push_back(std::make_unique<kStationPt>(-40, 0, L"", L"kerb"));
    const auto out = MeasureTestWrite(*line, drawing, *layer, WorldRect{0, 550, 1100, 0});
    const pugi::xml_node g = out->group;
    EXPECT_STREQ(g.attribute("jqv-agent").value(), "stationLine");
    EXPECT_EQ(OmbrelSvgTest::Meta(g, "sptZero"), "1000,500");
    EXPECT_EQ(OmbrelSvgTest::Meta(g, "sheadDirection"), "N");
    EXPECT_EQ(OmbrelSvgTest::Meta(g, "nrotation"), "0");
    EXPECT_EQ(OmbrelSvgTest::Meta(g, "nlenStation"), "10000");  // 100 feet
    EXPECT_EQ(OmbrelSvgTest::Meta(g, "balignToGrid"), "false");  // not in its layer
    const pugi::xml_node core = g.find_child_by_attribute("line", "jqv-role", "core");
    EXPECT_STREQ(core.attribute("x1").value(), "1400px");
    EXPECT_STREQ(core.attribute("stroke-width").value(), "0");
    EXPECT_STREQ(g.find_child_by_attribute("circle", "jqv-role", "zero").attribute("r").value(), "3px");
    // s = 10: the tick reaches 12 to either side, crosses have arms of 2.
    EXPECT_STREQ(g.find_child_by_attribute("path", "jqv-role", "drawPath").attribute("d").value(),
                 "M1400,500 L800,500 M1000,512 L1000,488");
    EXPECT_STREQ(g.find_child_by_attribute("path", "jqv-role", "markers").attribute("d").value(),
                 "M1098,550 L1102,550 M1100,552 L1100,548 M958,500 L962,500 M960,502 L960,498");
    const pugi::xml_node text = g.find_child_by_attribute("g", "jqv-role", "text");
    EXPECT_STREQ(text.attribute("font-size").value(), "10");
    std::vector<std::string> letters;
    for (pugi::xml_node t : text.children("text"))
        letters.push_back(t.text().get());
    EXPECT_EQ(letters, (std::vector<std::string>{"N", "S", "W", "R", "M1"}));
    // The head letter 10 further out than the head end; y negated and centred.
    EXPECT_STREQ(text.child("text").attribute("x").value(), "1410px");
    EXPECT_STREQ(text.child("text").attribute("y").value(), "-497px");
    // The arrow at the head end comes after the labels.
    EXPECT_EQ(std::string(text.next_sibling().attribute("jqv-role").value()), "startTerminator");
    EXPECT_EQ(OmbrelSvgTest::Meta(g, "sterminatorType"), "startOnly");

    // The station list, read with xml.etree.
    std::ostringstream saved;
    g.child("metadata").print(saved, "", pugi::format_raw);
    EXPECT_EQ(OmbrelPython::Run("import xml.etree.ElementTree as ET\n"
                                "m = ET.fromstring('''" + saved.str() + "''').find('markers')\n"
                                "print(m.get('type'), [(i.get('nstation'), i.get('noffset'), i.get('smarkerId'), "
                                "i.get('sdescription')) for i in m])\n"),
              "array [('100', '50', 'M1', 'tyre mark'), ('-40', '0', '', 'kerb')]\n");
}

TEST(StationLineSvgExport, EmptyBoundsSymbolLayerStrokeWidthAndGridAnchor)
{
    kDrawing feet(L"Scene", DgmScale(2, 2, 20.0, 100));
    kLayer* layer = feet.AddLayer(L"Measures");
    // No points, all-zero bounds: s = 0, no crosses, only the four letters on their points.
    auto bare = MeasureTestStation(std::numbers::pi / 2);
    auto out = MeasureTestWrite(*bare, feet, *layer, WorldRect{});
    EXPECT_FALSE(out->group.find_child_by_attribute("path", "jqv-role", "markers"));
    EXPECT_EQ(OmbrelSvgTest::Meta(out->group, "nrotation"), "90");
    EXPECT_FALSE(out->group.child("metadata").child("markers").first_child());
    EXPECT_STREQ(out->group.find_child_by_attribute("circle", "jqv-role", "zero").attribute("r").value(), "0px");

    // A 2 pi rotation writes 0; the line width in whole inches truncates.
    struct Case {
        DgmScale scale;
        int32_t width;
        const char* inches;
    } cases[] = {{DgmScale(2, 2, 20.0, 100), 8, "0"}, {DgmScale(4, 4, 1.0, 100), 250, "2"}};
    for (Case& c : cases) {
        kDrawing drawing(L"Scene", c.scale);
        kLayer* l = drawing.AddLayer(L"Measures");
        auto line = MeasureTestStation(2 * std::numbers::pi);
        line->GetStyle().SetLineWeight(c.width);
        out = MeasureTestWrite(*line, drawing, *l, WorldRect{0, 100, 100, 0});
        EXPECT_EQ(OmbrelSvgTest::Meta(out->group, "nstrokeWidth"), c.inches);
        EXPECT_EQ(OmbrelSvgTest::Meta(out->group, "nrotation"), "0");
    }

    // On a layer named "Symbol": centred on the origin, 1-inch line, s from 150 feet.
    kLayer* symbolLayer = feet.AddLayer(L"Symbol");
    auto symbol = MeasureTestStation(0.0);
    out = MeasureTestWrite(*symbol, feet, *symbolLayer, WorldRect{0, 10, 10, 0});
    EXPECT_EQ(symbol->Origin, SPoint(0, 0));
    EXPECT_EQ(symbol->GetStyle().GetDrawnLineWeight(), 8);
    EXPECT_STREQ(out->group.find_child_by_attribute("g", "jqv-role", "text").attribute("font-size").value(), "136");

    // Only the last station line of its layer anchors the grid.
    auto* first = MeasureTestStation(0.0).release();
    auto* last = MeasureTestStation(0.0).release();
    layer->GetShapes().AddTail(first);
    layer->GetShapes().AddTail(last);
    EXPECT_EQ(OmbrelSvgTest::Meta(MeasureTestWrite(*first, feet, *layer, WorldRect{})->group, "balignToGrid"), "false");
    EXPECT_EQ(OmbrelSvgTest::Meta(MeasureTestWrite(*last, feet, *layer, WorldRect{})->group, "balignToGrid"), "true");
}

// The head arrow is s / 2 wide, raised to twice the line width and cut to the axis length;
// a zero width (tiny extent) is left zero whatever the line width.
TEST(StationLineSvgExport, HeadArrowWidth)
{
    struct Case {
        WorldRect bounds;
        int32_t lineWidth;
        const char* width;
    } cases[] = {
        {WorldRect{0, 550, 1100, 0}, 0, "5"},          // s = 10
        {WorldRect{0, 550, 1100, 0}, 10, "20"},        // raised to twice the line width
        {WorldRect{0, 1000, 220000, 0}, 0, "600"},     // s / 2 = 1000, the axis is 600 long
        {WorldRect{0, 100, 100, 0}, 10, "50"},         // s = 0: 5 x the line width, not 20
    };
    for (const Case& c : cases) {
        kDrawing drawing(L"Scene", DgmScale(2, 2, 20.0, 100));
        kLayer* layer = drawing.AddLayer(L"Measures");
        auto line = MeasureTestStation(0.0);
        line->GetStyle().SetLineWeight(c.lineWidth);
        const auto out = MeasureTestWrite(*line, drawing, *layer, c.bounds);
        EXPECT_EQ(OmbrelSvgTest::Meta(out->group, "nterminatorWidth"), c.width) << c.bounds.right << " " << c.lineWidth;
        EXPECT_EQ(OmbrelSvgTest::Meta(out->group, "sterminatorStyle"), "arrowSimple");
    }
}

// Shape metrics count station lines and triangulation networks under their own words.
TEST(StationLineSvgExport, MetricPathsUnderTheirWords)
{
    std::vector<std::wstring> paths;
    MeasureTestStation(0.0)->AddMetricPaths(paths);
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), L"/*/stationline");
    paths.clear();
    kTriangNet net;
    net.AddMetricPaths(paths);
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), L"/*/triangulationnetwork");
}

TEST(TriangulationSvgExport, SymbolsTableAndUnplacedMarkers)
{
    kDrawing drawing(L"Scene", DgmScale(2, 2, 20.0, 100));
    kLayer* layer = drawing.AddLayer(L"Measures");
    kTriangNet net;
    net.UnitsPerMetre = 328;
    auto* a = new kRefPt;
    a->Position = SPoint(0, 0);
    a->Label = L"A";
    auto* b = new kRefPt;
    b->Position = SPoint(600, 0);
    b->Label = L"B";
    const int32_t ia = net.Refs.AddTail(a);
    const int32_t ib = net.Refs.AddTail(b);
    net.Refs.AddTail(new kShape);  // not a reference point: neither drawn nor listed
    auto marker = [&](int32_t r1, int32_t r2, bool left, const wchar_t* id) {
        auto* m = new kMarkerTrPt;
        m->Reference1 = r1;
        m->Reference2 = r2;
        m->Distance1 = 1.0;
        m->Distance2 = 1.0;
        m->Flags = left ? kMarkerTrPt::TakeLeft : 0;
        m->Identifier = id;
        net.Markers.AddTail(m);
    };
    marker(ia, ib, true, L"1");
    marker(ia, ib, false, L"2");
    marker(ia, 999, true, L"lost");
    const auto out = MeasureTestWrite(net, drawing, *layer, WorldRect{0, 1100, 2200, 0});
    const pugi::xml_node g = out->group;
    EXPECT_STREQ(g.attribute("jqv-agent").value(), "triangulationNetwork");
    EXPECT_STREQ(g.attribute("font-size").value(), "20");
    EXPECT_EQ(OmbrelSvgTest::Meta(g, "nversion"), "2");
    const pugi::xml_node refs = g.find_child_by_attribute("g", "jqv-role", "triangNetRefPts");
    EXPECT_STREQ(refs.attribute("stroke").value(), "#0000FF");
    EXPECT_EQ(std::distance(refs.children("g").begin(), refs.children("g").end()), 2);
    const pugi::xml_node first = refs.child("g");
    EXPECT_STREQ(first.child("circle").attribute("r").value(), "6px");
    EXPECT_STREQ(first.child("path").attribute("d").value(), "M-10,0 L10,0 M0,10 L0,-10 ");
    EXPECT_STREQ(first.child("text").attribute("y").value(), "6px");
    // The marker that cannot be placed is not drawn at the origin.
    const pugi::xml_node marks = g.find_child_by_attribute("g", "jqv-role", "triangNetMeasPts");
    EXPECT_EQ(std::distance(marks.children("g").begin(), marks.children("g").end()), 2);
    // Python's math places the markers: the circles of 328 about A and B meet at
    // x = 300, above the line for the left marker and below it for the other.
    const std::string expected = OmbrelPython::Run(
        "import math\n"
        "def rnd(v):\n"
        "    t=math.trunc(v); f=v-t\n"
        "    return int(t+(1 if f>0.5 else -1 if f<-0.5 else 0))\n"
        "h=math.sqrt(328**2-300**2)\n"
        "print(300, rnd(h), 300, rnd(-h))\n");
    std::stringstream places(expected);
    for (pugi::xml_node m : marks.children("g")) {
        const int x = std::stoi(m.child("text").attribute("x").value());
        const int y = -std::stoi(m.child("text").attribute("y").value()) + 10 - 4;  // back to the marker's y
        int ex = 0, ey = 0;
        ASSERT_TRUE(places >> ex >> ey) << expected;
        EXPECT_NEAR(x, ex, 1) << m.child("text").text().get();
        EXPECT_NEAR(y, ey, 1) << m.child("text").text().get();
    }

    std::ostringstream saved;
    g.child("metadata").print(saved, "", pugi::format_raw);
    EXPECT_EQ(OmbrelPython::Run("import xml.etree.ElementTree as ET\n"
                                "m = ET.fromstring('''" + saved.str() + "''')\n"
                                "print([(i.get('sptRef'), i.get('srefPtLabel')) for i in m.find('triangnetrefpts')])\n"
                                "print([(i.get('sid'), i.get('spt1'), i.get('spt2'), i.get('ndistance1'), "
                                "i.get('sdirection')) for i in m.find('triangnetmeaspts')])\n"),
              "[('0,0', 'A'), ('600,0', 'B')]\n[('1', 'A', 'B', '328', '1'), ('2', 'A', 'B', '328', '2')]\n");
    EXPECT_EQ(net.GetTypeWord(), L"triangulationnetwork");
}

// The print book's measurement tables from a diagram's converted SVG text alone: each
// station line's stations with side and distance, and the network's markers, every length
// in the drawing's scale.
TEST(MeasurementTablesFromSvg, StationsAndMarkersOfTheConvertedDiagram)
{
    OmbrelGlobals::EnsureStarted();
    SetResStringLoader([](uint32_t id) {
        return id == 8619 ? std::wstring(L"W") : id == 5587 ? std::wstring(L"Increment: ") : OmbrelGlobals::BuiltInString(id);
    });
    CMerrowindDoc doc;
    // 100 units to the foot; the SVG text is written at another scale.
    kDrawing drawing(L"Scene", DgmScale(2, 2, 20.0, 100));
    kLayer* layer = drawing.AddLayer(L"Field Measurements");
    auto* line = MeasureTestStation(0.0).release();
    line->Stations.push_back(std::make_unique<kStationPt>(1200, 350, L"M1", L"tyre mark"));
    line->Stations.push_back(std::make_unique<kStationPt>(-450, 0, L"K", L"kerb"));
    line->Stations.push_back(std::make_unique<kStationPt>(2550, -75, L"M2", L""));
    layer->AddShape(line, false);
    auto* net = new kTriangNet;
    net->UnitsPerMetre = 328;
    auto* a = new kRefPt;
    a->Position = SPoint(0, 0);
    a->Label = L"A";
    auto* b = new kRefPt;
    b->Position = SPoint(600, 0);
    b->Label = L"B";
    const int32_t ia = net->Refs.AddTail(a), ib = net->Refs.AddTail(b);
    auto* m = new kMarkerTrPt;
    m->Reference1 = ia, m->Reference2 = ib, m->Distance1 = 3.048, m->Distance2 = 1.524;
    m->Identifier = L"7", m->Description = L"glass";
    net->Markers.AddTail(m);
    layer->AddShape(net, false);
    const std::wstring svg = OmbrelConversion::ConvertDrawing(drawing, doc, OmbrelConversion::DiagramOptions(false), false);

    XmlCursor xml;
    xml.AddElem(L"AllForm");
    EXPECT_EQ(MeasureTables::WriteFieldMeasurementTables(
                  xml, MeasureTables::FieldMeasurementsFromSvg(svg), L"Scene"),
              4);
    std::ostringstream rows;
    pugi::xml_document out = OmbrelSvgTest::Parse(xml.GetDoc());
    for (pugi::xpath_node item : out.select_nodes("//Item")) {
        for (pugi::xml_node cell : item.node().children())
            rows << cell.child("value").text().get() << "|";
        rows << "\n";
    }
    EXPECT_EQ(rows.str(), "M1|tyre mark|12'|W|3' 6\"|\n"
                          "K|kerb|-4' 6\"||0'|\n"
                          "M2||25' 6\"|R|9\"|\n"
                          "7|glass|A|10'|B|5'|\n");
    EXPECT_STREQ(out.select_node("//StationLine/CH/DiagramLabel/value").node().text().get(), "Scene");
    EXPECT_STREQ(out.select_node("//StationLine/CH/Increment/value").node().text().get(), "Increment: 100'");
    // A diagram without measurements, or a text that is not SVG, lists none.
    for (const wchar_t* text : {L"<svg/>", L"<svg", L""})
        EXPECT_EQ(MeasureTables::FieldMeasurementsFromSvg(text),
                  LR"({"fieldMeasurements":{"stationLines":[],"triangulationMeasurements":{"markerPoints":[]},"xyMeasurements":[]}})");
    SetResStringLoader(&OmbrelGlobals::BuiltInString);
}
