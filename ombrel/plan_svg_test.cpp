// The floor plan writers of the editor's SVG form: structures, walls with their gaps
// and corner triangles, windows, the door kinds and countertops, checked as markup,
// with Python's math and xml.etree, and against the program's renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "core/model_build.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "ombrel/block_seed_test_util.h"
#include "ombrel/library_globals.h"
#include "ombrel/python_test_util.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/svg_export_test_util.h"
#include "ombrel/svg_ink_test_util.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"
#include "capture/measure/station_ln.h"
#include "capture/measure/triang_net.h"
#include "structures/countertop.h"
#include "structures/structure.h"
#include "structures/wall.h"
#include "structures/wall_elements.h"

namespace {

// 100 units to the foot: the 2-inch leaf depth given on conversion is 200 / 12 = 16.7, written as
// 17, and half an inch is 4.2, used as 4. The depths, dashes and overlaps expected below change
// with this scale.
DgmScale PlanTestFeet() { return DgmScale(2, 2, 20.0, 100); }

// One shape written alone on a layer (running bounds handed back).
std::wstring PlanTestShapeXml(kShape& shape, WorldRect& bounds, const DgmScale& scale = PlanTestFeet(),
                              const wchar_t* layerName = L"Plans")
{
    // The drawing and its layer last for this call alone; they give the writer its scale and layer
    // name, while the shape stays the caller's and can be written again.
    kDrawing drawing(L"Scene", scale);
    kLayer* layer = drawing.AddLayer(layerName);
    return OmbrelSvgTest::WrittenAlone(shape, drawing, *layer, bounds);
}


// A structure of one wall from (0, 0) to (100, 0) of width w with the given elements
// (their wall key set to the wall's).
std::unique_ptr<scStructure> PlanTestWall(int32_t w, std::vector<seWallElement*> elements)
{
    std::vector<kShape*> walls{new seWall(SPoint(0, 0), SPoint(100, 0))};
    walls[0]->GetStyle().SetLineWeight(w);
    auto structure = std::make_unique<scStructure>(walls);
    // The key is read from the structure's own list once the wall is in it, since this is the id
    // an element's lineId has to equal to belong to the wall.
    const int32_t wallId = structure->Walls.Shapes().front()->GetId();
    for (seWallElement* e : elements) {
        e->lineId = uint32_t(wallId);
        e->lineCopy = olLn(SPoint(0, 0), SPoint(100, 0));
        // Elements carry the wall's width as their own line weight; the writers derive stroke
        // widths from it, for example 14 for a window's render path on a wall of 12.
        e->GetStyle().SetLineWeight(w);
        structure->Walls.AddTail(e);
    }
    return structure;
}

// Walks svg, the outer structure group, then the core group that holds walls and elements. A
// missing step gives pugixml's null node, whose attributes read as empty text, so a test that
// expects "" has to assert the node first. The node points into doc and is valid only as long as
// doc is.
pugi::xml_node PlanTestCore(const pugi::xml_document& doc)
{
    return doc.child("svg").child("g").find_child_by_attribute("g", "jqv-agent", "structureCore");
}

} // namespace

// The wall's render path is cut where its elements sit: each element takes half its length on
// either side of its centre, and what is left of the wall becomes one move and line per piece.
// Without an extension text the wall gets no join path.
TEST(PlanSvgExport, RenderPathsLeaveGapsForElements)
{
    // On the wall of 100, position 0.5 with length 20 is the gap 40 to 60. At position 0 the gap
    // is -10 to 10, so the path starts at 10. In the first overlapping case the spans are 25 to 35
    // and 20 to 80: taken by position, the first ends the piece at 25, the second leaves no piece
    // before it, and the last piece starts at 80.
    struct Case {
        std::vector<std::pair<double, double>> elements;  // position, length
        const char* render;
    } cases[] = {
        {{}, "M0,0 L100,0"},
        {{{0.5, 20}}, "M0,0 L40,0 M60,0 L100,0"},
        {{{0.0, 20}}, "M10,0 L100,0"},
        // Overlapping spans: the gap after them starts where the later one in position ends.
        {{{0.5, 60}, {0.3, 10}}, "M0,0 L25,0 M80,0 L100,0"},
        {{{0.6, 10}, {0.3, 50}}, "M0,0 L5,0 M65,0 L100,0"},
    };
    for (const Case& c : cases) {
        std::vector<seWallElement*> elements;
        for (const auto& [position, length] : c.elements)
            elements.push_back(new seWin(0, olLn(SPoint(0, 0), SPoint(100, 0)), position, length));
        auto structure = PlanTestWall(10, elements);
        // The list holds the wall as well as the elements, so its indices do not match the case's;
        // the pointers kept in the vector tell which position and length belong to which element.
        for (kShape* s : structure->Walls.Shapes())
            if (auto* e = dynamic_cast<seWallElement*>(s)) {
                // Placed exactly, past the model's margin rule.
                for (size_t i = 0; i < c.elements.size(); ++i)
                    if (elements[i] == e) {
                        e->position = c.elements[i].first;
                        e->size = c.elements[i].second;
                    }
            }
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(PlanTestShapeXml(*structure, bounds));
        const pugi::xml_node wall = PlanTestCore(doc).find_child_by_attribute("g", "jqv-role", "wall");
        ASSERT_TRUE(wall) << c.render;
        EXPECT_STREQ(wall.find_child_by_attribute("path", "jqv-role", "render").attribute("d").value(), c.render);
        EXPECT_FALSE(wall.find_child_by_attribute("path", "jqv-role", "join")) << c.render;
        // Walls come before every element.
        EXPECT_STREQ(PlanTestCore(doc).find_child_by_attribute("g", "jqv-agent", "structureWall").previous_sibling("g").name(), "");
    }

    // A wall written outside a structure ignores every element.
    seWall alone(SPoint(0, 0), SPoint(100, 0));
    EXPECT_EQ(alone.BuildRenderPath(ShapePathContext{}), L"M0,0 L100,0");
}

// A wall end whose side is extended gets a filled triangle from the side at y = -5, through the
// extended point, to the side at y = 5. An extension text that reads as 0 still gives a flat
// triangle, while no text at all gives none.
TEST(PlanSvgExport, JoinTrianglesOfExtendedSides)
{
    // With N at y = 5 and O at y = -5, N extended by 12 at the start puts the middle point at
    // (-12, 5), and O extended by 7 puts it at (-7, -5). When both are given at one end, N
    // decides: 12 and 30 give the same path as 12 alone. At the stop the length is added, so 4
    // reaches 104 and -3 falls back to 97. A unit after the number is ignored, and 1e999, too
    // large for a double, counts as 0.
    struct Case {
        std::vector<std::pair<uint16_t, const wchar_t*>> extensions;
        int32_t width;
        const wchar_t* join;
    } cases[] = {
        {{{seWall::ExtStartN, L"12"}}, 10, L"M0,-5 L-12,5 L0,5 Z"},
        {{{seWall::ExtStartN, L"12"}, {seWall::ExtStartO, L"30"}}, 10, L"M0,-5 L-12,5 L0,5 Z"},
        {{{seWall::ExtStartO, L"7 in"}}, 10, L"M0,-5 L-7,-5 L0,5 Z"},
        {{{seWall::ExtStopN, L"4"}}, 10, L"M100,-5 L104,5 L100,5 Z"},
        {{{seWall::ExtStartN, L"0"}, {seWall::ExtStopO, L"x"}}, 0, L"M0,0 L0,0 L0,0 Z M100,0 L100,0 L100,0 Z"},
        // Only a decimal number counts: the hexadecimal, infinite and "nan" forms are 0.
        {{{seWall::ExtStartN, L"0x10"}}, 10, L"M0,-5 L0,5 L0,5 Z"},
        {{{seWall::ExtStartN, L" inf"}, {seWall::ExtStopN, L"nan"}}, 10, L"M0,-5 L0,5 L0,5 Z M100,-5 L100,5 L100,5 Z"},
        {{{seWall::ExtStartN, L"1e999"}}, 10, L"M0,-5 L0,5 L0,5 Z"},
        {{{seWall::ExtStartN, L"  .5e1 ft"}, {seWall::ExtStopN, L"-3"}}, 10, L"M0,-5 L-5,5 L0,5 Z M100,-5 L97,5 L100,5 Z"},
        {{}, 10, L""},
    };
    for (const Case& c : cases) {
        seWall wall(SPoint(0, 0), SPoint(100, 0));
        // The side lines lie half this width off the wall, so it is set before they are asked for:
        // 10 gives y = 5 and y = -5, and 0 puts both sides on the wall line itself.
        wall.GetStyle().SetLineWeight(c.width);
        for (const auto& [id, text] : c.extensions)
            wall.SetProperty(id, text);
        olLn n, o;
        wall.GetSideLines(n, o);
        EXPECT_EQ(wall.BuildJoinPath(n, o), c.join);
    }
}

// A wall names a stroke on its group only when it has a colour of its own; otherwise the attribute
// is absent and the core group's stroke applies. The join triangle is a fill, so it needs the
// wall's colour as its fill in both cases.
TEST(PlanSvgExport, WallGroupMetadataJoinPaintAndOwnStroke)
{
    struct Case {
        bool ownColour;
        const char* stroke;  // of the wall group; "" for none
        const char* fill;    // of the join path
    } cases[] = {{false, "", "#000000"}, {true, "#0000FF", "#0000FF"}};
    for (const Case& c : cases) {
        auto structure = PlanTestWall(10, {});
        auto* wall = static_cast<seWall*>(structure->Walls.Shapes().front());
        // The value is in COLORREF order with red in the low byte, so 0xFF0000 is blue and is
        // written as #0000FF.
        if (c.ownColour)
            wall->GetStyle().SetLineColorRGB(0xFF0000, 0);  // blue
        // O is the side at y = -5, so 6 at the stop end gives the triangle's middle point (106,
        // -5).
        wall->SetProperty(seWall::ExtStopO, L"6");
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(PlanTestShapeXml(*structure, bounds));
        const pugi::xml_node group = PlanTestCore(doc).find_child_by_attribute("g", "jqv-role", "wall");
        ASSERT_TRUE(group);
        EXPECT_STREQ(group.first_child().name(), "metadata");
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "nversion"), "1");
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "nkey"), std::to_string(wall->GetId()));
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "sprofile"), "M0,0 L100,0 ");  // trailing blank kept
        EXPECT_STREQ(group.attribute("stroke").value(), c.stroke);
        const pugi::xml_node join = group.find_child_by_attribute("path", "jqv-role", "join");
        ASSERT_TRUE(join);
        EXPECT_STREQ(join.attribute("d").value(), "M100,-5 L106,-5 L100,5 Z");
        EXPECT_STREQ(join.attribute("fill").value(), c.fill);
        // The triangle has no outline: one would take the stroke of the groups around it and make
        // the corner larger than the extended side.
        EXPECT_STREQ(join.attribute("stroke-width").value(), "0");
        EXPECT_STREQ(join.attribute("stroke-opacity").value(), "0");
        // The join path comes directly after the render path, so it is painted over the wall's
        // end.
        EXPECT_STREQ(join.previous_sibling().attribute("jqv-role").value(), "render");
    }
}

// A window is two paths on one line: a grey one in the wall's width or a little wider, and a white
// opening over it. Its metadata keeps the centre as a fraction of the wall with four decimals, the
// full length, and the key of the wall it sits in.
TEST(PlanSvgExport, WindowsOpeningsAndMetadata)
{
    // Length 30 at 0.5 spans 35 to 65. At width 12 the grey path is 2 wider than the wall and the
    // opening is 1 shorter at each end, which leaves a grey rim; at width 5 both paths are equal.
    // At 0.123456 the centre is 12.35, so the span -2.65 to 27.35 rounds to -3 and 27, and the
    // fraction is written as 0.1235.
    struct Case {
        int32_t width;
        double position;
        const char* render;
        const char* renderWidth;
        const char* opening;
        const char* positionPct;
    } cases[] = {
        {12, 0.5, "M35,0 L65,0 ", "14", "M36,0 L64,0 ", "0.5"},
        {5, 0.5, "M35,0 L65,0 ", "5", "M35,0 L65,0 ", "0.5"},
        {0, 0.123456, "M-3,0 L27,0 ", "0", "M-3,0 L27,0 ", "0.1235"},
    };
    for (const Case& c : cases) {
        auto* window = new seWin(0, olLn(SPoint(0, 0), SPoint(100, 0)), c.position, 30);
        auto structure = PlanTestWall(c.width, {window});
        // Set again after the structure has taken the window, so that the case's exact place is
        // written, even the one whose span begins before the wall does.
        window->position = c.position;
        window->size = 30;
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(PlanTestShapeXml(*structure, bounds));
        const pugi::xml_node group = PlanTestCore(doc).find_child_by_attribute("g", "jqv-role", "window");
        ASSERT_TRUE(group);
        EXPECT_STREQ(group.attribute("jqv-agent").value(), "structureWindowStandard");
        const pugi::xml_node render = group.find_child_by_attribute("path", "jqv-role", "render");
        const pugi::xml_node opening = group.find_child_by_attribute("path", "jqv-role", "opening");
        EXPECT_STREQ(render.attribute("d").value(), c.render);
        EXPECT_STREQ(render.attribute("stroke-width").value(), c.renderWidth);
        EXPECT_STREQ(render.attribute("stroke").value(), "#808080");
        EXPECT_STREQ(opening.attribute("d").value(), c.opening);
        EXPECT_STREQ(opening.attribute("stroke").value(), "#FFFFFF");
        // The order of the attributes is part of the expected markup, not just their values, so
        // both paths are compared name by name in sequence.
        for (const pugi::xml_node& path : {render, opening}) {
            std::string order;
            for (const pugi::xml_attribute& a : path.attributes())
                order += std::string(a.name()) + " ";
            EXPECT_EQ(order, "jqv-role jqv-agent d stroke stroke-width ");
        }
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "npositionPct"), c.positionPct);
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "nlength"), "30");
        // The first group of the core is the wall, so this ties the window's parent key to the key
        // written for that wall.
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "nparentWallKey"), OmbrelSvgTest::Meta(PlanTestCore(doc).child("g"), "nkey"));
        // The element itself is not changed by the shorter opening.
        EXPECT_EQ(window->size, 30);
    }
}

TEST(PlanSvgExport, WallsAreWrittenBeforeTheirElements)
{
    // The window lies behind its wall in z-order; the wall is still written first.
    for (const bool windowFirst : {false, true}) {
        SCOPED_TRACE(windowFirst ? "window at the back" : "window in front");
        auto* window = new seWin(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 30);
        auto structure = PlanTestWall(6, {window});
        window->position = 0.5;
        window->size = 30;
        // SendToBack puts the window at the head of the list, which is the back of the z-order; a
        // writer that simply followed the list would then write it before the wall.
        if (windowFirst)
            structure->Walls.SendToBack(window->GetId());
        // Makes sure the list really has the order the case asks for; otherwise the case with the
        // window at the back could pass without testing anything.
        ASSERT_EQ(structure->Walls.Shapes().front() == window, windowFirst);
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(PlanTestShapeXml(*structure, bounds));
        std::string roles;
        for (const pugi::xml_node& g : PlanTestCore(doc).children("g"))
            roles += std::string(g.attribute("jqv-role").value()) + " ";
        // Both list orders must give the same sequence. Painted the other way round, a wall could
        // cover the openings of its own elements.
        EXPECT_EQ(roles, "wall window ");
    }
}

namespace {

// A door of a kind on the one-wall structure, written after the conversion's
// preparation reached it; the door's group.
struct PlanTestDoorOut {
    // Kept together with the group because the group is only a handle into this document's nodes.
    pugi::xml_document doc;
    pugi::xml_node group;
    WorldRect bounds{};
};

// Puts the door on a wall of 100, sends the preparation broadcast, then writes the structure and
// picks the door's group out of it. The structure ends with the call and the door was handed to
// it, so a caller works with the returned markup and passes a new door each time.
std::unique_ptr<PlanTestDoorOut> PlanTestDoor(seDoor* door, const DgmScale& scale = PlanTestFeet(), int32_t width = 6)
{
    door->position = 0.5;
    door->size = 36;
    auto structure = PlanTestWall(width, {door});
    // The same two values as before the door joined the wall: they are put back here so that the
    // span is exactly 32 to 68 whatever the model did to them on the way in.
    door->position = 0.5;
    door->size = 36;
    kDrawing drawing(L"Scene", scale);
    // The record carries the drawing because the preparation turns a real size into drawing units:
    // 2 inches become 17 at 100 units per foot and 200 at 100 units per inch. It has to be sent
    // before the writing, or the doors would be written with the depth they were made with.
    kBroadcastResources record;
    record.drawing = &drawing;
    structure->Ntfy_Broadcast(L"SVG_PRECONVERT_PREPARE", L"", record);
    auto out = std::make_unique<PlanTestDoorOut>();
    out->doc = OmbrelSvgTest::Parse(PlanTestShapeXml(*structure, out->bounds, scale));
    for (pugi::xml_node n : PlanTestCore(out->doc).children("g")) {
        // A door of style 0 is a plain opening and carries the role "doorway", so both roles are
        // accepted; the structure holds one element, so at most one group matches.
        const std::string role = n.attribute("jqv-role").value();
        if (role == "door" || role == "doorway")
            out->group = n;
    }
    return out;
}

} // namespace

// The door kinds share the version and the position in their metadata and differ in agent, further
// fields and list of paths. The list is compared in order, since a later path is painted over an
// earlier one.
TEST(PlanSvgExport, DoorKindsMetadataAndLeafDepth)
{
    struct Case {
        const char* name;
        seDoor* door;
        const char* agent;
        std::vector<std::pair<const char*, const char*>> meta;
        std::vector<const char*> roles;
    };
    // Style 0 is an opening without a leaf, 1 hinges the leaf at the start and reads angle1, 2
    // hinges it at the stop and reads angle2. The angle that is not in use is written as 0: style
    // 1 with 90 and -45 gives nopenAtStart 90 and nopenAtStop 0. The swing appears from 15 degrees
    // on, which the pair 14 and 15 pins down.
    auto standard = [](int32_t mode, int32_t a1, int32_t a2) {
        auto* d = new seDoor(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 36);
        d->style = mode;
        d->angle1 = a1;
        d->angle2 = a2;
        return d;
    };
    auto french = new seFrenchDoor(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 36);
    french->angle1 = 90;
    // The second leaf's angle is written with its sign turned, so 90 here is expected as
    // nopenAtStop -90.
    french->angle2 = 90;
    auto garage = new seGarageDoor(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 36);
    // For a garage door the depth is the reach of the open door from the wall, written as nheight;
    // it is apart from the leaf depth.
    garage->depth = 40;
    garage->overheadShown = 1;
    auto pocket = new sePocketDoor(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 36);
    // activePart 1 puts the opening in the half at the start. The angle fields of pocket and
    // sliding doors hold percentages, so 100 is expected as the fraction 1.
    pocket->activePart = 1;
    pocket->angle1 = 100;
    auto sliding = new seSlidingDoor(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 36);
    sliding->angle1 = 50;
    // The second panel moves toward the start and its percentage is negative; the metadata drops
    // the sign, so -25 becomes 0.25.
    sliding->angle2 = -25;
    Case cases[] = {
        {"doorway", standard(0, 90, 0), "structureWallOpening", {{"nlength", "36"}}, {"opening"}},
        {"standard 90", standard(1, 90, -45), "structureDoorStandard",
         {{"ndepth", "17"}, {"nopenAtStart", "90"}, {"nopenAtStop", "0"}}, {"opening", "render", "sweep"}},
        {"standard -45", standard(2, 30, -45), "structureDoorStandard", {{"nopenAtStart", "0"}, {"nopenAtStop", "-45"}},
         {"opening", "render", "sweep"}},
        {"standard 14", standard(1, 14, 0), "structureDoorStandard", {{"nopenAtStart", "14"}}, {"opening", "render"}},
        {"standard 15", standard(1, 15, 0), "structureDoorStandard", {{"nopenAtStart", "15"}}, {"opening", "render", "sweep"}},
        {"french", french, "structureDoorFrench", {{"nopenAtStart", "90"}, {"nopenAtStop", "-90"}},
         {"opening", "door1", "sweep1", "door2", "sweep2"}},
        {"garage", garage, "structureDoorGarage", {{"nheight", "40"}, {"bshowOverhead", "true"}},
         {"render", "opening", "door", "overheadFill", "overheadVisual"}},
        {"pocket", pocket, "structureDoorPocket", {{"bwallOpeningAtStart", "true"}, {"ndoorPositionPct", "1"}},
         {"opening", "pocket", "render"}},
        {"sliding", sliding, "structureDoorSliding", {{"npctOpenDoor1", "0.5"}, {"npctOpenDoor2", "0.25"}},
         {"opening", "door1", "door2"}},
    };
    // Taken by reference, and each door is used once, because PlanTestDoor hands it to a structure
    // that does not outlast the call.
    for (Case& c : cases) {
        const auto out = PlanTestDoor(c.door);
        ASSERT_TRUE(out->group) << c.name;
        EXPECT_STREQ(out->group.attribute("jqv-agent").value(), c.agent) << c.name;
        EXPECT_EQ(OmbrelSvgTest::Meta(out->group, "nversion"), "1") << c.name;
        EXPECT_EQ(OmbrelSvgTest::Meta(out->group, "npositionPct"), "0.5") << c.name;
        for (const auto& [name, value] : c.meta)
            EXPECT_EQ(OmbrelSvgTest::Meta(out->group, name), value) << c.name << " " << name;
        std::vector<std::string> roles;
        for (pugi::xml_node n : out->group.children("path")) {
            roles.push_back(n.attribute("jqv-role").value());
            // A swing is the arc's own outline: a move, one arc command and its blank.
            if (roles.back().rfind("sweep", 0) == 0) {
                // "sweep", "sweep1" and "sweep2" all start with the same five letters, so one
                // check covers the single doors and both French leaves.
                const std::string d = n.attribute("d").value();
                EXPECT_TRUE(d.size() > 1 && d.front() == 'M' && d.back() == ' ') << c.name << " " << d;
                EXPECT_EQ(std::count(d.begin(), d.end(), 'A'), 1) << c.name << " " << d;
            }
        }
        EXPECT_EQ(roles, std::vector<std::string>(c.roles.begin(), c.roles.end())) << c.name;
        // The doorway has no leaf to draw in grey, so the stroke on the group is asked of the
        // other kinds only.
        if (std::string(c.name) != "doorway") {
            EXPECT_STREQ(out->group.attribute("stroke").value(), "#808080") << c.name;
        }
    }
}

// Each French leaf swings to the side its angle's sign gives: a positive angle turns
// the first leaf (hinged at the start) to the left of the wall and the second (hinged
// at the stop) to the right; the sweep follows its leaf with its own arc direction.
TEST(PlanSvgExport, FrenchLeavesSwingToTheirSides)
{
    // The side of a path: the sign of the y of its first and last points.
    auto side = [](const pugi::xml_node& path) {
        // The path data separates its points by blanks, so stream extraction gives tokens such as
        // "M36,0" and "64,0", and drops the trailing blank.
        std::istringstream in(path.attribute("d").value());
        std::vector<std::string> tokens;
        for (std::string t; in >> t;)
            tokens.push_back(t);
        // Strips one leading command letter and reads the number behind the comma: "L64,-28" gives
        // -28.
        auto y = [](std::string t) {
            if (!t.empty() && std::isalpha(static_cast<unsigned char>(t[0])))
                t.erase(0, 1);
            return std::stoi(t.substr(t.find(',') + 1));
        };
        const int a = y(tokens.front()), b = y(tokens.back());
        // A zero counts for either side, so an end on the wall line leaves the decision to the
        // other end. Ends on opposite sides give '?', which none of the expected strings contains.
        return a >= 0 && b >= 0 ? '+' : a <= 0 && b <= 0 ? '-' : '?';
    };
    // The second leaf turns the opposite way for the same sign: 90 and 90 put the leaves on
    // opposite sides, while 90 and -45 put both at positive y. The flags follow the sign of each
    // leaf's own angle, 0 for positive and 1 for negative.
    struct Case {
        int32_t start, stop;
        const char* sides;  // door1 sweep1 door2 sweep2
        const char* sweepFlags;
    } cases[] = {
        {90, 90, "++--", "00"},
        {-90, -90, "--++", "11"},
        {90, -45, "++++", "01"},
    };
    for (const Case& c : cases) {
        auto* french = new seFrenchDoor(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 36);
        french->angle1 = c.start;
        french->angle2 = c.stop;
        const auto out = PlanTestDoor(french);
        ASSERT_TRUE(out->group);
        std::string sides, flags;
        for (const char* role : {"door1", "sweep1", "door2", "sweep2"}) {
            const pugi::xml_node path = out->group.find_child_by_attribute("path", "jqv-role", role);
            ASSERT_TRUE(path) << role;
            sides += side(path);
            if (role[0] == 's') {
                // "M" x,y "A" rx,ry rotation large sweep x,y
                std::istringstream in(path.attribute("d").value());
                std::string t;
                // Five reads leave the fifth token in t: the start point, the radii, the rotation,
                // the large-arc flag and then the sweep flag, which is the one wanted.
                for (int i = 0; i < 5 && in >> t; ++i) {
                }
                flags += t;
            }
        }
        EXPECT_EQ(sides, c.sides) << c.start << " " << c.stop;
        EXPECT_EQ(flags, c.sweepFlags) << c.start << " " << c.stop;
    }
}

// The inward side is 1 for the left of the door's line and -1 for the right, judged by where the
// centre of the network lies. Turning the door's line round therefore turns the sign, although the
// wall stays in the same place.
TEST(PlanSvgExport, GarageOverheadFacesTheInsideOfTheStructure)
{
    // A door on the wall (0,0)-(100,0) or its reverse; a second wall up the y axis puts
    // the network's centre above the door's wall, to the left of (0,0) -> (100,0).
    struct Case {
        const char* name;
        bool reversed;
        bool inStructure;
        int side;
    } cases[] = {
        {"left is inside", false, true, 1},
        {"right is inside", true, true, -1},
        {"no structure", true, false, 1},
    };
    for (const Case& c : cases) {
        const SPoint a = c.reversed ? SPoint(100, 0) : SPoint(0, 0), b = c.reversed ? SPoint(0, 0) : SPoint(100, 0);
        // The second wall is what moves the centre off the door's line; with the door's wall alone
        // there would be no side to prefer.
        std::vector<kShape*> walls{new seWall(a, b), new seWall(SPoint(0, 0), SPoint(0, 200))};
        scStructure structure(walls);
        auto* garage = new seGarageDoor(0, olLn(a, b), 0.5, 36);
        // The door is tied to its wall by hand here, key and copied line both, because this
        // structure is not built by PlanTestWall.
        garage->lineId = uint32_t(structure.Walls.Shapes().front()->GetId());
        garage->lineCopy = olLn(a, b);
        garage->position = 0.5;
        garage->size = 36;
        garage->depth = 40;
        structure.Walls.AddTail(garage);
        ShapePathContext state;
        // The side is found through the shapes on the path, from the outermost to the door. With
        // the structure left out, the door has no network to measure against and answers 1, even
        // on the reversed line.
        if (c.inStructure)
            state.Push(&structure);
        state.Push(garage);
        EXPECT_EQ(garage->GetInwardSide(state), c.side) << c.name;
    }
}

// Checks numbers that the kinds test leaves open: the depth in another scale, the garage door's
// strokes and dashes, the two halves of a pocket door, and the radius on which a swing starts.
TEST(PlanSvgExport, DoorGeometryChecks)
{
    // Depth on conversion: 2 inches; 200 in an inch drawing of 100 units per inch.
    auto* door = new seDoor(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 36);
    door->style = 1;
    door->angle1 = 90;
    // This scale has 100 units to the inch instead of the foot, so the same 2 inches are 200
    // instead of 17.
    auto inches = PlanTestDoor(door, DgmScale(4, 4, 1.0, 100));
    EXPECT_EQ(OmbrelSvgTest::Meta(inches->group, "ndepth"), "200");

    // The garage door's dashes: u = 4 in a foot drawing of 100 units per foot.
    auto* garage = new seGarageDoor(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 36);
    garage->depth = 40;
    // An odd wall width shows the rounding: the render path is 13 + 2 = 15 wide, and the door's is
    // 13 / 2 = 6, rounded down.
    const auto g = PlanTestDoor(garage, PlanTestFeet(), 13);
    const pugi::xml_node visual = g->group.find_child_by_attribute("path", "jqv-role", "overheadVisual");
    EXPECT_STREQ(visual.attribute("stroke-width").value(), "4");
    // The dash is eight times and the gap two times the stroke width of 4.
    EXPECT_STREQ(visual.attribute("stroke-dasharray").value(), "32,8");
    EXPECT_STREQ(g->group.find_child_by_attribute("path", "jqv-role", "render").attribute("stroke-width").value(), "15");
    EXPECT_STREQ(g->group.find_child_by_attribute("path", "jqv-role", "door").attribute("stroke-width").value(), "6");
    // The wall's network is centred on the wall line: a tie gives the right side (-1).
    EXPECT_STREQ(visual.attribute("d").value(), "M32,-6 L32,-40 L68,-40 L68,-6 L32,-40 M32,-6 L68,-40");
    // Its four line paths name role and agent before the path data.
    for (const char* role : {"render", "opening", "door", "overheadFill"}) {
        std::vector<std::string> names;
        for (pugi::xml_attribute a : g->group.find_child_by_attribute("path", "jqv-role", role).attributes())
            names.push_back(a.name());
        // Fatal, because the next check builds a vector from the first three names and may not
        // read past the end.
        ASSERT_GE(names.size(), 3u) << role;
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
                  (std::vector<std::string>{"jqv-role", "jqv-agent", "d"})) << role;
        EXPECT_EQ(names.back(), "stroke-width") << role;
    }

    // Pocket spans: 60..100 with the opening at the start, 100..140 otherwise.
    sePocketDoor pocket(0, olLn(SPoint(0, 0), SPoint(200, 0)), 0.5, 80);
    pocket.position = 0.5;
    pocket.size = 80;
    double s = 0, e = 0;
    pocket.activePart = 1;
    // The wall length is passed in and the centre taken from it: 0.5 of 200 is 100, and 80 around
    // it is 60 to 140. activePart then picks the half that is the opening.
    pocket.GetSpan(200, s, e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(60.0, 100.0));
    pocket.activePart = 2;
    pocket.GetSpan(200, s, e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(100.0, 140.0));

    // The swing of a standard door, checked with Python's math: the arc runs about the
    // hinge from the leaf's free end, trimmed by 1.5 and 0.5 depth.
    const pugi::xml_node sweep = PlanTestDoor([] {
                                     auto* d = new seDoor(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 36);
                                     d->style = 1;
                                     d->angle1 = 90;
                                     return d;
                                 }())
                                     ->group.find_child_by_attribute("path", "jqv-role", "sweep");
    ASSERT_TRUE(sweep);
    const std::string d = sweep.attribute("d").value();
    // Segment 32..68 shortened by 17 / 4 = 4 at each end, hinged at (36, 0) pushed 8.5
    // to the left: the swing's start stays on the circle of the 28-unit leaf.
    const std::string program = "import math,re\n"
                                "nums=[int(v) for v in re.findall(r'-?\\d+', '" + d + "')]\n"
                                "print(abs(math.hypot(nums[0]-36, nums[1]-8.5)-28)<=1.5)\n";
    const std::string out = OmbrelPython::Run(program);
    EXPECT_EQ(out, "True\n") << d;
}

// The leaf is the door's span shortened by a quarter of its thickness at each end, and the bounds
// are a rectangle of that length and of the full thickness. The opening is written too but does
// not enter the bounds.
TEST(PlanSvgExport, StandardDoorLeafOnItsOwnLine)
{
    // A standard door written alone (its own line is the render line), leaf 16 thick:
    // the leaf line and the running bounds, which hold only the leaf's rectangle.
    struct Case {
        const char* name;
        olLn line;
        double size;
        int32_t mode, start, stop;
        const char* render;
        std::vector<std::string> roles;
        WorldRect bounds;
    } cases[] = {
        // A mode without a hinge keeps the leaf closed on the wall, without a swing.
        {"mode 3", olLn(SPoint(0, 0), SPoint(100, 0)), 36, 3, 45, 90, "M36,0 L64,0 ", {"opening", "render"}, {36, 8, 64, -8}},
        // Shorter than the leaf's end trims: the stop end moves toward the moved start.
        {"short", olLn(SPoint(0, 0), SPoint(100, 0)), 2, 1, 0, 0, "M53,0 L55,0 ", {"opening", "render"}, {53, 8, 55, -8}},
        // A leaf running toward -x with an odd coordinate sum: centre 65 + (36 - 65) / 2.
        {"reversed", olLn(SPoint(101, 0), SPoint(0, 0)), 37, 1, 0, 0, "M65,0 L36,0 ", {"opening", "render"}, {37, 8, 65, -8}},
    };
    for (const Case& c : cases) {
        seDoor door(0, c.line, 0.5, c.size);
        door.position = 0.5;
        door.size = c.size;
        door.style = c.mode;
        door.angle1 = c.start;
        door.angle2 = c.stop;
        // No preparation broadcast is sent in this test, so the thickness set here is the one that
        // is written.
        door.thickness = 16;
        door.GetStyle().SetLineWeight(6);
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(PlanTestShapeXml(door, bounds));
        const pugi::xml_node group = doc.child("svg").child("g");
        EXPECT_STREQ(group.attribute("jqv-agent").value(), "structureDoorStandard") << c.name;
        std::vector<std::string> roles;
        for (pugi::xml_node n : group.children("path"))
            roles.push_back(n.attribute("jqv-role").value());
        EXPECT_EQ(roles, c.roles) << c.name;
        EXPECT_STREQ(group.find_child_by_attribute("path", "jqv-role", "render").attribute("d").value(), c.render) << c.name;
        // WorldRect is compared field by field through vectors, so a failure prints all four
        // numbers. The top is the larger y, as y grows upward in the world.
        EXPECT_EQ(std::vector<int32_t>({bounds.left, bounds.top, bounds.right, bounds.bottom}),
                  std::vector<int32_t>({c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom}))
            << c.name;
    }
}

// Both kinds move their panels along the wall by a percentage. A case lists only the paths and
// fields that matter to it, and the loop checks just those.
TEST(PlanSvgExport, PocketAndSlidingPanelsOnTheirOwnLine)
{
    // Element 40 long at the middle of (0,0)-(100,0): the segment 30..70, halves 20.
    // A pocket door's panel is one half long and slides into the pocket; a sliding
    // door's panels (depth 17, overlap half an inch = 4 in a foot drawing of 100 units
    // per foot) are 24 long, one on each face of the wall, 8.5 off it (halves round
    // down).
    struct Case {
        const char* name;
        bool sliding;
        int32_t side, start, stop;
        std::vector<std::pair<const char*, const char*>> paths;  // role, path data
        std::vector<std::pair<const char*, const char*>> meta;
        WorldRect bounds;
    } cases[] = {
        {"pocket at start, closed", false, 1, 0, 0,
         {{"opening", "M30,0 L50,0 "}, {"pocket", "M50,0 L70,0 "}, {"render", "M30,0 L50,0 "}},
         {{"bwallOpeningAtStart", "true"}, {"ndoorPositionPct", "0"}, {"nlength", "40"}}, {}},
        {"pocket at start, half open", false, 1, 50, 0, {{"render", "M40,0 L60,0 "}}, {{"ndoorPositionPct", "0.5"}}, {}},
        {"pocket at start, in the pocket", false, 1, 100, 0, {{"render", "M50,0 L70,0 "}},
         {{"ndoorPositionPct", "1"}}, {}},
        {"pocket at stop, closed", false, 2, 0, 0,
         {{"opening", "M50,0 L70,0 "}, {"pocket", "M30,0 L50,0 "}, {"render", "M50,0 L70,0 "}},
         {{"bwallOpeningAtStart", "false"}, {"ndoorPositionPct", "1"}}, {}},
        {"pocket at stop, in the pocket", false, 2, 0, -100, {{"render", "M30,0 L50,0 "}},
         {{"ndoorPositionPct", "0"}}, {}},
        {"sliding closed", true, 0, 0, 0,
         {{"opening", "M30,0 L70,0 "}, {"door1", "M30,8 L54,8 "}, {"door2", "M46,-8 L70,-8 "}},
         {{"npctOpenDoor1", "0"}, {"npctOpenDoor2", "0"}}, {30, 8, 54, 8}},
        {"sliding open", true, 0, 100, -100, {{"door1", "M46,8 L70,8 "}, {"door2", "M30,-8 L54,-8 "}},
         {{"npctOpenDoor1", "1"}, {"npctOpenDoor2", "1"}}, {46, 8, 70, 8}},
        {"sliding partly", true, 0, 25, -75, {{"door1", "M34,8 L58,8 "}, {"door2", "M34,-8 L58,-8 "}},
         {{"npctOpenDoor1", "0.25"}, {"npctOpenDoor2", "0.75"}}, {34, 8, 58, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const olLn line(SPoint(0, 0), SPoint(100, 0));
        std::unique_ptr<seDoor> door;
        if (c.sliding)
            door = std::make_unique<seSlidingDoor>(0, line, 0.5, 40);
        else
            door = std::make_unique<sePocketDoor>(0, line, 0.5, 40);
        door->position = 0.5;
        door->size = 40;
        // Used by the pocket door to choose its half; the sliding cases leave it 0.
        door->activePart = c.side;
        door->angle1 = c.start;
        door->angle2 = c.stop;
        door->thickness = 17;
        door->GetStyle().SetLineWeight(6);
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(PlanTestShapeXml(*door, bounds));
        const pugi::xml_node group = doc.child("svg").child("g");
        for (const auto& [role, d] : c.paths)
            EXPECT_STREQ(group.find_child_by_attribute("path", "jqv-role", role).attribute("d").value(), d) << role;
        for (const auto& [name, value] : c.meta)
            EXPECT_EQ(OmbrelSvgTest::Meta(group, name), value) << name;
        const char* panel = c.sliding ? "door1" : "pocket";
        EXPECT_STREQ(group.find_child_by_attribute("path", "jqv-role", panel).attribute("stroke-width").value(),
                     c.sliding ? "17" : "25");
        EXPECT_STREQ(group.find_child_by_attribute("path", "jqv-role", "opening").attribute("stroke-width").value(), "6");
        // The pocket door adds nothing to the running bounds. The sliding door adds the line of
        // its first panel alone, without its thickness, so top and bottom are both 8 and the
        // second panel at y = -8 is left out.
        EXPECT_EQ(std::vector<int32_t>({bounds.left, bounds.top, bounds.right, bounds.bottom}),
                  std::vector<int32_t>({c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom}));
    }
}

// Covers what belongs to the structure as a whole: its rotation, the next free key, the default
// paint of the core, and the label, with its angle and its place above the frame.
TEST(PlanSvgExport, StructureTransformNextKeyAndLabel)
{
    // The turn is written about the centre of the wall, (50, 0), and in degrees. A rotation of
    // exactly 0 gives the short form; a full turn is not 0, so it keeps the long form with its
    // angle reduced to 0. 0.005 radians is 0.286479 degrees.
    struct Case {
        double rotation;
        const char* transform;
    } cases[] = {
        {0.0, "translate(0,0)"},
        {std::numbers::pi / 2, "translate(50,0), rotate(90.000000), translate(-50,0)"},
        {2 * std::numbers::pi, "translate(50,0), rotate(0.000000), translate(-50,0)"},
        // Below the label's snap, but the walls still turn.
        {0.005, "translate(50,0), rotate(0.286479), translate(-50,0)"},
    };
    for (const Case& c : cases) {
        auto structure = PlanTestWall(10, {});
        structure->Rotation = c.rotation;
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(PlanTestShapeXml(*structure, bounds));
        EXPECT_STREQ(PlanTestCore(doc).attribute("transform").value(), c.transform);
    }
    auto structure = PlanTestWall(10, {new seWin(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 20)});
    structure->Walls.AddTail(new kShape);  // neither wall nor element: not written
    LOGFONTW font{};
    font.lfHeight = -240;
    font.SetFaceName(L"Arial");
    structure->GetStyle().FindOrAddText(font, 1, 1)->TheText = L"Garage";
    structure->GetStyle().SetLineWeight(6);
    WorldRect bounds{};
    const pugi::xml_document doc = OmbrelSvgTest::Parse(PlanTestShapeXml(*structure, bounds));
    const pugi::xml_node outer = doc.child("svg").child("g");
    EXPECT_STREQ(outer.attribute("jqv-agent").value(), "structure");
    // The next key comes from the highest id in the list, which includes the plain shape that is
    // not written, so it cannot be worked out from the written groups alone.
    EXPECT_EQ(OmbrelSvgTest::Meta(PlanTestCore(doc), "nnextKey"), std::to_string(structure->Walls.GetMaxId() + 1));
    // The list holds three shapes and two are written: the wall and the window.
    EXPECT_EQ(std::distance(PlanTestCore(doc).children("g").begin(), PlanTestCore(doc).children("g").end()), 2);
    // The label is the outer group's next sibling, a text box above the frame.
    const pugi::xml_node label = outer.next_sibling("g");
    ASSERT_TRUE(label);
    EXPECT_STREQ(label.attribute("jqv-agent").value(), "cluster");
    EXPECT_STREQ(label.child("rect").attribute("jqv-agent").value(), "textBox");
    EXPECT_STREQ(label.find_child_by_attribute("g", "jqv-agent", "text").child("text").text().get(), "Garage");
    // No line colour anywhere: black walls, butt ends, no fill.
    const pugi::xml_node core = PlanTestCore(doc);
    for (auto [name, value] : {std::pair{"stroke", "#000000"}, {"stroke-width", "6"}, {"stroke-linecap", "butt"},
                               {"fill", "none"}})
        EXPECT_STREQ(core.attribute(name).value(), value) << name;
    EXPECT_EQ(OmbrelSvgTest::Meta(outer, "nversion"), "1");
    EXPECT_EQ(OmbrelSvgTest::Meta(core, "nversion"), "1");
    // A background colour of the text fills the label's box instead.
    static_cast<ksText*>(structure->GetStyle().FindText())->SetBkColorOwn(viColor(0x00FFFF, 0));
    WorldRect filledBounds{};
    const pugi::xml_document filled = OmbrelSvgTest::Parse(PlanTestShapeXml(*structure, filledBounds));
    // This label still belongs to the document written before the background was set, so it shows
    // that the yellow comes from the background colour.
    EXPECT_STRNE(label.attribute("fill").value(), "#FFFF00");
    // The colour was given as 0x00FFFF with red in the low byte, which is red and green together,
    // written as #FFFF00.
    EXPECT_STREQ(filled.child("svg").child("g").next_sibling("g").attribute("fill").value(), "#FFFF00");

    // The label's angle: 3 radians reads 3 - pi; 0.005 snaps to 0.
    ksText text;
    text.TheText = L"x";
    // A label is turned by half a turn where it would otherwise stand upside down, so 3 radians
    // become about -0.14. A very small angle is dropped and the text stays level.
    for (auto [rotation, expected] : {std::pair{3.0, 3.0 - std::numbers::pi}, std::pair{0.005, 0.0}}) {
        structure->Bounds.Set(SPoint(0, 0), 100, 50, rotation);
        WorldRect box;
        // A value that neither case expects, so an angle left unset would be noticed.
        double angle = 9;
        ASSERT_TRUE(structure->GetTextBox(text, box, angle));
        EXPECT_NEAR(angle, expected, 1e-9);
    }

    // The label sits above the frame's top edge by half the line and half the text height
    // (grown by the margin); a turned frame turns that anchor about its centre.
    struct Anchor {
        int16_t margin;
        uint16_t lineWidth;
        double rotation;
        SPoint centre;
    } anchors[] = {
        {0, 0, 0.0, {0, 25 + 120}},
        {5, 6, 0.0, {0, 25 + 3 + 157}},
        {0, 0, std::numbers::pi / 2, {-145, 0}},
    };
    for (const Anchor& a : anchors) {
        structure->Bounds.Set(SPoint(0, 0), 100, 50, a.rotation);
        structure->GetStyle().SetLineWeight(a.lineWidth);
        text.MarginPts = a.margin;
        WorldRect box;
        double angle = 9;
        ASSERT_TRUE(structure->GetTextBox(text, box, angle));
        // The sum is taken in double so that an odd width keeps its half; the tolerance covers box
        // edges rounded to whole units.
        EXPECT_NEAR((double(box.left) + box.right) / 2, a.centre.x, 0.5) << a.margin << " " << a.rotation;
        EXPECT_NEAR((double(box.top) + box.bottom) / 2, a.centre.y, 0.5) << a.margin << " " << a.rotation;
    }
    // The structure's own label is emptied while the text passed in still reads "x", so it is the
    // label in the structure's style that decides whether there is a box.
    static_cast<ksText*>(structure->GetStyle().FindText())->TheText.clear();
    WorldRect none;
    double noAngle = 0;
    EXPECT_FALSE(structure->GetTextBox(text, none, noAngle));
}

// The program's structure ignores every broadcast but its own; the library's structure
// answers them as every shape does: it is counted under its class name and its label's
// point size becomes world units.
TEST(PlanSvgExport, StructureAnswersTheShapeBroadcastsInTheLibrary)
{
    // The flag belongs to the whole process, so the value found here is kept and set again after
    // the loop.
    const bool was = ModelBuild::IsRenderingLibrary();
    for (const bool library : {false, true}) {
        SCOPED_TRACE(library ? "library" : "program");
        // Set before the structure is built, so that building it and answering the broadcasts both
        // run in the same mode.
        ModelBuild::SetRenderingLibrary(library);
        auto structure = PlanTestWall(10, {});
        LOGFONTW font{};
        font.lfHeight = -240;
        font.SetFaceName(L"Arial");
        ksText* text = structure->GetStyle().FindOrAddText(font, 1, 1);
        ASSERT_TRUE(text);
        text->TheText = L"Kitchen";
        text->IncludeBits |= 16;
        XmlCursor metrics;
        // The broadcast counts into this document, so it needs a root element before the structure
        // can add its own entry below it.
        metrics.SetDoc(L"<metrics/>");
        kBroadcastResources record;
        record.issues = &metrics;
        structure->Ntfy_Broadcast(L"GET_SHAPE_METRICS", L"", record);
        structure->Ntfy_Broadcast(L"DGM_FIX_TEXT_HEIGHT", L"0.5000", record);
        // The search starts from the top again, so it does not depend on where the broadcasts left
        // the cursor.
        metrics.ResetPos();
        const bool counted = metrics.FindElem(L"/*/scStructure") && metrics.GetAttrib(L"count") == L"1";
        EXPECT_EQ(counted, library);
        // The factor arrives as text: 240 points' worth of height times 0.5 gives 120, and the
        // sign changes from negative to positive. The program leaves the font as it was.
        EXPECT_EQ(text->Font.lfHeight, library ? 120 : -240);
    }
    ModelBuild::SetRenderingLibrary(was);
}

// Checks the countertop's paths and the sub-document in its metadata: one entry per section, one
// per corner that has a vertex, and the alignment, which depends on where the shape is placed.
TEST(CountertopSvgExport, SegmentDocumentCornersAndCentreLine)
{
    kCtrTop top;
    top.origin = SPoint(0, 0);
    // A section is a length, a width and a direction, each starting where the last one ended: (0,
    // 0) to (100, 0), up to (100, 50), then back to (60, 50).
    top.AddSection(100, 25.5, 0);
    top.AddSection(50, 25.5, std::numbers::pi / 2);
    top.AddSection(40, 30, std::numbers::pi);
    top.RebuildOutline();
    // The low part of a corner's value is the setback and bit 16 makes it not rounded: 96 is
    // written as 96.00 with brounded true, and the same value with the bit set as brounded false.
    // Keys from kRightCorner on name the other side, so the ids are p1 and n1.
    top.SetCorner(1, 96);
    top.SetCorner(kCtrTop::kRightCorner + 1, 96 | (1u << 16));
    top.SetCorner(7, 50);  // beyond the vertices: never written
    WorldRect bounds{};
    const pugi::xml_document doc = OmbrelSvgTest::Parse(PlanTestShapeXml(top, bounds, PlanTestFeet(), L"symbol"));
    const pugi::xml_node group = doc.child("svg").child("g");
    EXPECT_STREQ(group.attribute("jqv-agent").value(), "counterTop");
    EXPECT_STREQ(group.first_child().name(), "metadata");
    EXPECT_FALSE(group.child("metadata").attribute("ssymbolAlign"));  // no AlignToWall
    const std::string path = group.find_child_by_attribute("path", "jqv-role", "core").attribute("d").value();
    // A prefix match, so the test fixes the first two sections and leaves the rest of the outline
    // open.
    EXPECT_EQ(path.rfind("M0,0 L100,0 L100,50", 0), 0u) << path;
    EXPECT_EQ(std::string(group.find_child_by_attribute("path", "jqv-role", "selectable").attribute("d").value()), path);
    EXPECT_STREQ(group.find_child_by_attribute("jqv-role", "drawPath").attribute("jqv-agent").value(), "polyArc");

    // xml.etree reads the sub-document out of the metadata.
    std::ostringstream saved;
    // Raw format adds no indentation or line breaks, so the text goes into the Python program as
    // it is.
    group.child("metadata").print(saved, "", pugi::format_raw);
    const std::string program = "import xml.etree.ElementTree as ET\n"
                                "m = ET.fromstring('''" + saved.str() + "''')\n"
                                "print([i.get('nwidth') for i in m.find('counterSegments')])\n"
                                "print([(i.get('scornerId'), i.get('nsetback'), i.get('brounded')) for i in m.find('corners')])\n";
    // Widths and setbacks are expected with two decimals, 25.5 as 25.50. The corner set on vertex
    // 7 must not appear, so the list has two entries.
    const std::string out = OmbrelPython::Run(program);
    EXPECT_EQ(out, "['25.50', '25.50', '30.00']\n[('p1', '96.00', 'true'), ('n1', '96.00', 'false')]\n");

    // Symbol alignment on a layer named "symbol"; none for an empty countertop's corners.
    top.SetProperty(13, L"back");
    const pugi::xml_document aligned = OmbrelSvgTest::Parse(PlanTestShapeXml(top, bounds, PlanTestFeet(), L"symbol"));
    EXPECT_EQ(OmbrelSvgTest::Meta(aligned.child("svg").child("g"), "ssymbolAlignInfo"), "back");
    // Only directly on a layer named "Symbol" (any case).
    kCtrTop holder;
    struct AlignCase {
        const wchar_t* layer;
        bool inContainer;
        const char* align;
    } alignCases[] = {{L"SYMBOL", false, "wall"}, {L"Plans", false, ""}, {L"Symbols", false, ""}, {L"Symbol", true, ""}};
    for (const AlignCase& c : alignCases) {
        kDrawing drawing(L"Scene", PlanTestFeet());
        kLayer* layer = drawing.AddLayer(c.layer);
        std::vector<kShape*> containers;
        if (c.inContainer)
            containers.push_back(&holder);
        const pugi::xml_document d =
            OmbrelSvgTest::Parse(OmbrelSvgTest::WrittenAlone(top, drawing, *layer, bounds, containers));
        EXPECT_EQ(OmbrelSvgTest::Meta(d.child("svg").child("g"), "ssymbolAlign"), c.align)
            << Unicode::ToUtf8(c.layer) << " " << c.inContainer;
    }
    // Without sections the counterSegments element is still written, empty, while corners is left
    // out and the path data is empty text.
    kCtrTop empty;
    const pugi::xml_document bare = OmbrelSvgTest::Parse(PlanTestShapeXml(empty, bounds));
    EXPECT_TRUE(bare.child("svg").child("g").child("metadata").child("counterSegments"));
    EXPECT_FALSE(bare.child("svg").child("g").child("metadata").child("corners"));
    EXPECT_STREQ(bare.child("svg").child("g").find_child_by_attribute("path", "jqv-role", "core").attribute("d").value(), "");
}

// Draws a closed room through both ways of output and compares the ink. The other tests look at
// the markup; this one checks that the walls end up where the program puts them.
TEST(InkSvgExport, FloorPlanMatchesTheProgram)
{
    auto drawing = std::make_unique<kDrawing>(L"Scene", PlanTestFeet());
    drawing->AddLayer(L"Plans");
    // Each wall starts where the one before it ends and the last returns to (1000, 1000), so all
    // four corners are joined ones.
    std::vector<kShape*> walls{new seWall(SPoint(1000, 1000), SPoint(8000, 1000)), new seWall(SPoint(8000, 1000), SPoint(8000, 7000)),
                               new seWall(SPoint(8000, 7000), SPoint(1000, 7000)), new seWall(SPoint(1000, 7000), SPoint(1000, 1000))};
    auto* structure = new scStructure(walls);
    structure->GetStyle().SetLineWeight(120);
    // The width is set on the structure; this passes it on to the walls, which were made without
    // one.
    structure->PropagateStyle();
    drawing->GetLayers().front()->GetShapes().AddTail(structure);
    OmbrelSvgTest::ExpectInkMatches(*drawing);
}

namespace {

// One drawing per family of these writers, with the awkward inputs archives can carry:
// elements naming no wall or longer than their wall, corner keys beyond the vertices,
// markers whose reference points are missing.
std::vector<std::pair<std::string, std::unique_ptr<kDrawing>>> PlanTestSeedFamilies()
{
    std::vector<std::pair<std::string, std::unique_ptr<kDrawing>>> out;
    {
        auto d = std::make_unique<kDrawing>(L"Scene", PlanTestFeet());
        kLayer* layer = d->AddLayer(L"Plans");
        std::vector<seWallElement*> elements;
        auto* door = new seDoor(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 36);
        // Style 2 reads angle2, so this door is hinged at the stop and opens by 90 degrees.
        door->style = 2;
        door->angle2 = -90;
        elements.push_back(door);
        elements.push_back(new seFrenchDoor(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 40));
        auto* garage = new seGarageDoor(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 30);
        // Deeper than the wall is long, so the overhead reaches far outside the plan.
        garage->depth = 200;
        elements.push_back(garage);
        elements.push_back(new sePocketDoor(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 40));
        elements.push_back(new seSlidingDoor(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 40));
        // Four times as long as the wall, so its gap runs past both ends.
        elements.push_back(new seWin(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 400));
        auto structure = PlanTestWall(12, elements);
        // Added after PlanTestWall, which would otherwise replace its key with the wall's; 9999 is
        // the key of no wall here.
        auto* orphan = new seWin(0, olLn(SPoint(0, 0), SPoint(100, 0)), 0.5, 20);
        orphan->lineId = 9999;
        structure->Walls.AddTail(orphan);
        structure->Rotation = 0.7;
        structure->Walls.Shapes().front()->SetProperty(seWall::ExtStartN, L"12");
        LOGFONTW font{};
        font.lfHeight = -240;
        font.SetFaceName(L"Arial");
        structure->GetStyle().FindOrAddText(font, 1, 1)->TheText = L"House";
        // The layer takes the structure over, so the pointer is released first; otherwise it would
        // be deleted at the end of the block while the drawing still holds it.
        layer->GetShapes().AddTail(structure.release());
        auto* top = new kCtrTop;
        top->AddSection(100, 25, 0);
        top->AddSection(60, 25, std::numbers::pi / 2);
        top->RebuildOutline();
        top->SetCorner(1, 96);
        // A corner key on the other side, far beyond the few vertices of two sections.
        top->SetCorner(kCtrTop::kRightCorner + 40000, 5);
        layer->GetShapes().AddTail(top);
        out.emplace_back("floor_plans", std::move(d));
    }
    {
        auto d = std::make_unique<kDrawing>(L"Scene", PlanTestFeet());
        kLayer* layer = d->AddLayer(L"Measures");
        auto* line = new kStationLn;
        line->Origin = SPoint(100, 100);
        line->Angle = 0.3;
        line->LengthPlus = 2000;
        line->LengthMinus = 500;
        line->Stations.push_back(std::make_unique<kStationPt>(300, -40, L"1", L"debris"));
        layer->GetShapes().AddTail(line);
        auto* net = new kTriangNet;
        // 3.28 feet to the metre at 100 units per foot.
        net->UnitsPerMetre = 328;
        auto* a = new kRefPt;
        a->Label = L"A";
        auto* b = new kRefPt;
        b->Position = SPoint(600, 0);
        b->Label = L"B";
        // AddTail returns the id the list gave the point, and the markers refer to their points by
        // these ids.
        const int32_t ia = net->Refs.AddTail(a), ib = net->Refs.AddTail(b);
        // The first marker has both reference points; the second names 4242, which is no point of
        // the net.
        for (int32_t second : {ib, 4242}) {
            auto* m = new kMarkerTrPt;
            m->Reference1 = ia;
            m->Reference2 = second;
            m->Distance1 = m->Distance2 = 1.0;
            m->Identifier = L"M";
            net->Markers.AddTail(m);
        }
        layer->GetShapes().AddTail(net);
        out.emplace_back("measurements", std::move(d));
    }
    return out;
}

} // namespace

// The fuzz seeds of the block reader for these families; set VISTREL_WRITE_SEEDS to
// write them again.
TEST(BlockSeedsPlanSvgExport, EveryFamilyConvertsAndHasItsSeed)
{
    // The family's name goes along with its drawing to identify the seed, so renaming a family
    // above means writing its seed again.
    for (auto& [name, drawing] : PlanTestSeedFamilies())
        OmbrelSvgTest::ExpectSeedConverts(name, *drawing);
}
