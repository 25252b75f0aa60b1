// The line network of a structure: junctions and corner joins as one table, drawn
// lines of a turned network, lines and elements following a moved wall; the door
// cycles and swing drags.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/matrix.h"
#include "structures/circuit.h"
#include "structures/form_layout.h"
#include "structures/structure.h"

namespace {

struct WallSpec {
    SPoint a, b;
    uint16_t width;
};

// A network of walls with their own widths; answers the walls in order.
std::vector<seWall*> MakeNetwork(scShapeColl& coll, const std::vector<WallSpec>& specs)
{
    std::vector<seWall*> out;
    for (const WallSpec& s : specs) {
        auto* w = new seWall(s.a, s.b);
        w->GetStyle().SetLineWeight(s.width);
        coll.AddTail(w);
        out.push_back(w);
    }
    return out;
}

TEST(LineNetwork, JunctionsAndCornerJoins)
{
    struct Row {
        const char* name;
        std::vector<WallSpec> walls;
        std::vector<uint32_t> flags;                 // expected junction word per wall
        std::vector<std::vector<std::pair<uint16_t, const wchar_t*>>> props;  // extension texts
    };
    const Row rows[] = {
        {"ends within the larger width", {{{0, 0}, {100, 0}, 6}, {{109, 0}, {109, 100}, 10}}, {2, 1}, {}},
        {"ends beyond it", {{{0, 0}, {100, 0}, 6}, {{111, 0}, {111, 100}, 10}}, {0, 0}, {}},
        {"L corner", {{{0, 0}, {1000, 0}, 100}, {{1000, 0}, {1000, 1000}, 100}}, {2, 1},
         {{{seWall::ExtStopO, L"50.000"}}, {{seWall::ExtStartO, L"50.000"}}}},
        {"three walls meet", {{{0, 0}, {1000, 0}, 100}, {{1000, 0}, {1000, 1000}, 100}, {{1000, 0}, {2000, 0}, 100}},
         {2, 1, 1}, {{}, {}, {}}},
        {"acute corner", {{{0, 0}, {1000, 0}, 100}, {{1000, 0}, {0, 300}, 100}}, {2, 1}, {{}, {}}},
        {"T on the side", {{{0, 0}, {1000, 0}, 100}, {{500, 40}, {500, 1000}, 100}}, {0, 1}, {}},
        {"zero-length wall", {{{0, 0}, {0, 0}, 100}, {{0, 0}, {1000, 0}, 100}}, {3, 1}, {}},
        {"no width", {{{0, 0}, {1000, 0}, 0}, {{500, 0}, {500, 1000}, 0}}, {0, 0}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        scShapeColl coll;
        const auto walls = MakeNetwork(coll, r.walls);
        kLineNetwork(coll, StructureFamily()).UpdateJunctions(0.0);
        for (size_t i = 0; i < walls.size(); ++i) {
            EXPECT_EQ(walls[i]->junctionFlags, r.flags[i]) << i;
            EXPECT_EQ(walls[i]->drawnLine.PtStart, walls[i]->planLine.PtStart);
            std::vector<std::pair<uint16_t, const wchar_t*>> want;
            if (i < r.props.size())
                want = r.props[i];
            for (uint16_t id : {seWall::ExtStartN, seWall::ExtStartO, seWall::ExtStopN, seWall::ExtStopO}) {
                std::wstring expected;
                for (auto& [pid, text] : want)
                    if (pid == id)
                        expected = text;
                EXPECT_EQ(walls[i]->GetProperty(id), expected) << i << " " << id;
            }
        }
    }
}

TEST(LineNetwork, TurnedNetworkAndEmptyNetwork)
{
    scShapeColl coll;
    kLineNetwork net(coll, StructureFamily());
    EXPECT_EQ(net.GetLineBounds().right, 0);
    net.UpdateJunctions(1.0);
    const auto walls = MakeNetwork(coll, {{{0, 0}, {100, 0}, 0}});
    net.UpdateJunctions(1.5707963267948966);
    EXPECT_EQ(walls[0]->drawnLine.PtStart, SPoint(50, -50));
    EXPECT_EQ(walls[0]->drawnLine.PtStop, SPoint(50, 50));
}

TEST(LineNetwork, WallsFollowAMovedWall)
{
    scShapeColl coll;
    // A vertical wall at x = 0 with a horizontal wall starting on it and a parallel one.
    const auto walls = MakeNetwork(coll, {{{0, -100}, {0, 100}, 20}, {{0, 0}, {400, 0}, 20}, {{100, -100}, {100, 100}, 20}});
    auto* door = new seDoor(uint32_t(walls[1]->GetId()), walls[1]->drawnLine, 0.25, 10.0);
    coll.AddTail(door);
    kLineNetwork net(coll, StructureFamily());
    net.UpdateJunctions(0);
    const olLn old = walls[0]->planLine;
    walls[0]->planLine = olLn(SPoint(-400, -100), SPoint(-400, 100));
    net.FollowMovedLine(*walls[0], old);
    EXPECT_EQ(walls[1]->planLine.PtStart, SPoint(-400, 0));
    EXPECT_EQ(walls[1]->planLine.PtStop, SPoint(400, 0));
    EXPECT_DOUBLE_EQ(door->position, 0.625);  // 300 from the end that stayed
    EXPECT_EQ(walls[2]->planLine.PtStart, SPoint(100, -100));  // parallel: never stretched

    // The end moves instead: the distance from the start is kept.
    scShapeColl coll2;
    const auto w2 = MakeNetwork(coll2, {{{400, -100}, {400, 100}, 20}, {{0, 0}, {400, 0}, 20}});
    auto* d2 = new seDoor(uint32_t(w2[1]->GetId()), w2[1]->drawnLine, 0.25, 10.0);
    coll2.AddTail(d2);
    kLineNetwork net2(coll2, StructureFamily());
    net2.UpdateJunctions(0);
    const olLn old2 = w2[0]->planLine;
    w2[0]->planLine = olLn(SPoint(800, -100), SPoint(800, 100));
    net2.FollowMovedLine(*w2[0], old2);
    EXPECT_EQ(w2[1]->planLine.PtStop, SPoint(800, 0));
    EXPECT_DOUBLE_EQ(d2->position, 0.125);
}

// A wall as drawn: its sides half the width (shifted down a bit) from the drawn line,
// lengthened or shortened by the side extension texts (a text without a number counts
// as 0); bounds, picking and distance follow the outline.
TEST(Walls, OutlineSidesExtensionsAndPicking)
{
    struct Row {
        const char* name;
        uint16_t width;
        std::vector<std::pair<uint16_t, const wchar_t*>> ext;
        std::array<SPoint, 4> corners;  // left start, left end, right end, right start
    };
    const Row rows[] = {
        {"width 7", 7, {}, {SPoint(0, 3), SPoint(100, 3), SPoint(100, -3), SPoint(0, -3)}},
        {"width 1", 1, {}, {SPoint(0, 0), SPoint(100, 0), SPoint(100, 0), SPoint(0, 0)}},
        {"width 0", 0, {{seWall::ExtStartN, L"20"}}, {SPoint(-20, 0), SPoint(100, 0), SPoint(100, 0), SPoint(0, 0)}},
        {"extensions", 10,
         {{seWall::ExtStartN, L"5.000"}, {seWall::ExtStopN, L"abc"}, {seWall::ExtStopO, L"-2x"},
          {seWall::ExtStart, L"40"}},
         {SPoint(-5, 5), SPoint(100, 5), SPoint(98, -5), SPoint(0, -5)}},
        {"not decimal numbers", 10,
         {{seWall::ExtStartN, L"0x10"}, {seWall::ExtStopN, L"inf"}, {seWall::ExtStartO, L" 3"}},
         {SPoint(0, 5), SPoint(100, 5), SPoint(100, -5), SPoint(-3, -5)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        seWall w(SPoint(0, 0), SPoint(100, 0));
        w.planLine = olLn(SPoint(0, 500), SPoint(100, 500));  // the sides follow the drawn line
        w.GetStyle().SetLineWeight(r.width);
        for (const auto& [id, text] : r.ext)
            w.SetProperty(id, text);
        EXPECT_EQ(w.GetOutlinePolygon(), r.corners);
        const WorldRect b = w.GetBounds();
        EXPECT_EQ(b.left, std::min(r.corners[0].x, r.corners[3].x));
        EXPECT_EQ(b.right, std::max(r.corners[1].x, r.corners[2].x));
        EXPECT_EQ(b.top, r.corners[0].y);
        EXPECT_EQ(b.bottom, r.corners[3].y);
    }
    seWall w(SPoint(0, 0), SPoint(100, 0));
    w.GetStyle().SetLineWeight(10);
    EXPECT_TRUE(w.HitTest(SPoint(50, 6), 1)) << "the tolerance grows to half the width + 1";
    EXPECT_FALSE(w.HitTest(SPoint(50, 7), 1));
    EXPECT_DOUBLE_EQ(w.DistanceTo(SPoint(50, 8)), 3.0);
    EXPECT_DOUBLE_EQ(w.DistanceTo(SPoint(50, 2)), 0.0);
    const cfRect rect = w.GetOutlineRect();
    EXPECT_EQ(rect.GetWidth(), 100);
    EXPECT_EQ(rect.GetHeight(), 10);
    w.junctionFlags = seWall::JctAtStart | seWall::JctAtStop;
    std::unique_ptr<kShape> copy(w.Clone());
    auto* c = dynamic_cast<seWall*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->junctionFlags, 0u);
    EXPECT_EQ(c->GetWidth(), 10);
    EXPECT_EQ(c->drawnLine.PtStop, SPoint(100, 0));
}

// A wall is drawn filled in its colour, a patterned one with a white line along its
// middle; selected, its body is green inside a three-pixel edge in its colour and the
// pattern line is black. A wall without width still shows as a line.
TEST(Walls, DrawnAndSelectedColours)
{
    const DgmScale pixels{1, 1, 1.0, 1};
    struct Row {
        const char* name;
        bool selected;
        uint16_t width;
        uint32_t middle, inside, edge;  // colours on the middle row, 8 rows off it, 14 rows off it
        int middleAtLeast;               // pixels of 140 on the middle row (a dashed line has gaps)
    };
    const Row rows[] = {
        {"drawn", false, 30, 0xFFFFFF, 0x0000FF, 0x0000FF, 140},
        {"selected", true, 30, 0x000000, 0x00FF00, 0x0000FF, 70},
        {"no width", false, 0, 0x0000FF, 0xFFFFFF, 0xFFFFFF, 140},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CDC image;
        ASSERT_TRUE(image.CreateImageDC(200, 100));
        SDC dc(&image, &pixels, 1);
        dc.SetWorldWindow(RECT{0, 0, 200, 100}, SPoint());
        seWall w(SPoint(20, -50), SPoint(180, -50));
        w.GetStyle().SetLineWeight(r.width);
        w.GetStyle().SetLineColorRGB(0x0000FF, 0);
        if (r.width)
            w.GetStyle().SetLinePattern(2);
        if (r.selected)
            w.DrawSelection(dc);
        else
            w.Draw(dc);
        auto count = [&](int y, uint32_t colour) {
            int n = 0;
            for (int x = 30; x < 170; ++x)
                n += (image.GetImage()->GetPixel(x, y) & 0xFFFFFF) == colour;
            return n;
        };
        EXPECT_GE(count(50, r.middle), r.middleAtLeast);
        EXPECT_EQ(count(58, r.inside), 140);
        EXPECT_EQ(count(42, r.inside), 140);
        EXPECT_EQ(count(64, r.edge), 140);
    }
}

// Dragging a slanted wall whole lands its start on the centre line of a wall it reaches
// (within that wall's half width); an end dragged near a wall lands on its centre line.
TEST(Walls, DraggedWallsLandOnTheWallsTheyReach)
{
    scShapeColl coll;
    const auto walls = MakeNetwork(coll, {{{0, -1000}, {0, 1000}, 10}, {{100, 0}, {600, 400}, 10}});
    kLineNetwork net(coll, StructureFamily());
    struct Row {
        const char* name;
        int kind;
        SPoint to;  // from (1000, 1000)
        SPoint start, stop;
    };
    const Row rows[] = {
        {"whole, 5 from the centre line", 1, {905, 1000}, {0, 0}, {500, 400}},
        {"whole, 6 from it", 1, {906, 1000}, {6, 0}, {506, 400}},
        {"end, within reach", 2, {4, 300}, {0, 300}, {600, 400}},
        {"end, beyond it", 2, {6, 300}, {6, 300}, {600, 400}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        walls[1]->planLine = olLn(SPoint(100, 0), SPoint(600, 400));
        const SPoint from = r.kind == 1 ? SPoint(1000, 1000) : SPoint();
        net.DragLine(*walls[1], r.kind, r.to, from, false);
        EXPECT_EQ(walls[1]->planLine.PtStart, r.start);
        EXPECT_EQ(walls[1]->planLine.PtStop, r.stop);
    }
}

// Wires and form lines: an end on another line's side is a junction only a full width
// away from that line's ends; a wire names the line it meets.
TEST(LineNetwork, EndsOnTheSideOfWiresAndFormLines)
{
    struct Row {
        const char* name;
        SPoint end;     // start of the second line, which runs up from there
        bool junction;
    };
    // The first line runs from (0, 0) to (1000, 0); both lines are 100 wide.
    const Row rows[] = {
        {"middle of the side", {500, 40}, true},
        {"just a full width from the start", {92, 40}, true},   // 100.3 from (0, 0)
        {"just inside a full width", {91, 40}, false},           // 99.4
        {"near the far end", {950, 0}, false},
        {"on the half width", {500, 50}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ceColl wires;
        auto* a = new ceWire(SPoint(0, 0), SPoint(1000, 0));
        auto* b = new ceWire(r.end, SPoint(r.end.x, 1000));
        flLine* fa = new flLine(a->planLine.PtStart, a->planLine.PtStop);
        flLine* fb = new flLine(b->planLine.PtStart, b->planLine.PtStop);
        for (kNetLine* l : {static_cast<kNetLine*>(a), static_cast<kNetLine*>(b), static_cast<kNetLine*>(fa),
                            static_cast<kNetLine*>(fb)})
            l->GetStyle().SetLineWeight(100);
        wires.AddTail(a);
        wires.AddTail(b);
        feColl lines;
        lines.AddTail(fa);
        lines.AddTail(fb);
        kLineNetwork(wires, kCircuit::CircuitFamily()).UpdateJunctions(0.0);
        kLineNetwork(lines, kFormLayout::FormLayoutFamily()).UpdateJunctions(0.0);
        EXPECT_EQ(b->junctionFlags, r.junction ? ceWire::JctAtStart : 0u);
        EXPECT_EQ(b->GetProperty(ceWire::StartWireProp), r.junction ? std::to_wstring(a->GetId()) : L"");
        EXPECT_EQ(b->GetProperty(ceWire::StopWireProp), L"");
        EXPECT_EQ(a->junctionFlags, 0u);
        EXPECT_EQ(fb->junctionFlags, r.junction ? flLine::JctAtStart : 0u);
        EXPECT_EQ(fa->junctionFlags, 0u);
    }
}

// Ordered by position, equal positions in collection order, entries already given
// taking part; elements of other lines left out.
TEST(LineNetwork, ElementsOfALineInPositionOrder)
{
    ceColl coll;
    auto* wire = new ceWire(SPoint(0, 0), SPoint(1000, 0));
    const uint32_t id = uint32_t(coll.AddTail(wire));
    auto* other = new ceWire(SPoint(0, 500), SPoint(1000, 500));
    const uint32_t otherId = uint32_t(coll.AddTail(other));
    auto* late = new ceElement(id, wire->drawnLine, 0.7, 10);
    auto* first = new ceElement(id, wire->drawnLine, 0.4, 10);
    auto* elsewhere = new ceElement(otherId, other->drawnLine, 0.1, 10);
    auto* second = new ceElement(id, wire->drawnLine, 0.4, 10);
    for (kShape* s : {static_cast<kShape*>(late), static_cast<kShape*>(first), static_cast<kShape*>(elsewhere),
                      static_cast<kShape*>(second)})
        coll.AddTail(s);
    ceElement given(id, wire->drawnLine, 0.4, 10);
    std::vector<kNetElement*> out{&given};
    kLineNetwork(coll, kCircuit::CircuitFamily()).GetElementsOfLine(id, out);
    EXPECT_EQ(out, (std::vector<kNetElement*>{&given, first, second, late}));
}

TEST(WallElements, PositionsStayOnTheirWall)
{
    const olLn wall(SPoint(0, 0), SPoint(100, 0));
    struct Row {
        double size;
        SPoint drag;
        double expected;
    };
    const Row rows[] = {
        {30, {1000, 0}, 0.85}, {30, {-1000, 0}, 0.15}, {120, {70, 0}, 0.5}, {30, {60, 80}, 0.85},  // straight distance 100
    };
    for (const Row& r : rows) {
        seWin w(1, wall, 0.5, r.size);
        w.SlideTo(r.drag, 0.0);
        EXPECT_DOUBLE_EQ(w.position, r.expected) << r.size << " " << r.drag.x;
    }
    // Grabbed 10 after its centre, the door keeps that offset to the pointer.
    seDoor d(1, wall, 0.5, 30);
    const double grab = d.GrabOffsetAt(SPoint(60, 0));
    EXPECT_DOUBLE_EQ(grab, -10.0);
    d.SlideTo(SPoint(40, 0), grab);
    EXPECT_DOUBLE_EQ(d.position, 0.3);
    // A wall without length keeps the element in the middle.
    seWin z(1, olLn(SPoint(5, 5), SPoint(5, 5)), 0.2, 30);
    z.SlideTo(SPoint(50, 50), 0.0);
    EXPECT_DOUBLE_EQ(z.position, 0.5);
    // ELEMSIZE never lets an element leave its wall.
    seWin q(1, wall, 0.25, 10);
    EXPECT_DOUBLE_EQ(q.LimitedSize(500), 50.0);
}

TEST(WallElements, RectangleTurnsWithTheSegment)
{
    // Counter-clockwise direction of the segment; a horizontal one is unturned both ways.
    struct Row {
        SPoint a, b;
        double rotation;
    };
    const Row rows[] = {
        {{0, 0}, {100, 0}, 0.0},
        {{100, 0}, {0, 0}, 0.0},
        {{0, 0}, {0, 100}, 1.5707963268},
        {{0, 100}, {0, 0}, 4.7123889804},
        {{0, 0}, {100, 100}, 0.7853981634},
    };
    for (const Row& r : rows) {
        seWin w(1, olLn(r.a, r.b), 0.5, 30.2);
        w.GetStyle().SetLineWeight(12);
        const cfRect rect = w.GetElementRect(0, 0);
        EXPECT_NEAR(rect.GetRotation(), r.rotation, 1e-6) << r.b.x << "," << r.b.y;
        EXPECT_EQ(rect.GetWidth(), 31);
        EXPECT_EQ(rect.GetHeight(), 12);
    }
}

TEST(WallElements, AUniformScaleDoublesTheRoundedSizeAndTheWallCopy)
{
    Matrix m;
    m.SetScaleAbout(2, 2, SPoint(0, 0));
    const struct {
        double size, expected;
    } rows[] = {{30.0, 60.0}, {30.4, 60.0}, {30.5, 62.0}};
    for (const auto& r : rows) {
        seWin w(1, olLn(SPoint(10, 0), SPoint(110, 0)), 0.5, r.size);
        w.Transform(m);
        EXPECT_DOUBLE_EQ(w.size, r.expected) << r.size;
        EXPECT_EQ(w.lineCopy.PtStart, SPoint(20, 0));
        EXPECT_EQ(w.lineCopy.PtStop, SPoint(220, 0));
    }
}

TEST(Doors, StyleCycles)
{
    const olLn wall(SPoint(0, 0), SPoint(1000, 0));
    auto steps = [](seDoor& d, int n) {
        std::vector<std::tuple<int, int, int>> out;
        for (int i = 0; i < n; ++i) {
            d.StyleNext();
            out.push_back({d.style, d.angle1, d.angle2});
        }
        return out;
    };
    seDoor swing(1, wall, 0.5, 300);
    using T = std::tuple<int, int, int>;
    EXPECT_EQ(steps(swing, 15), (std::vector<T>{{1, 0, 0}, {1, 45, 0}, {1, 90, 0}, {1, 135, 0}, {1, -135, 0},
                                                {1, -90, 0}, {1, -45, 0}, {2, 0, 45}, {2, 0, 90}, {2, 0, 135},
                                                {2, 0, -135}, {2, 0, -90}, {2, 0, -45}, {0, 0, 0}, {1, 0, 0}}));
    seFrenchDoor french(1, wall, 0.5, 300);
    french.style = 3;
    EXPECT_EQ(steps(french, 7), (std::vector<T>{{3, 45, -45}, {3, 90, -90}, {3, 135, -135}, {3, -135, 135},
                                                {3, -90, 90}, {3, -45, 45}, {3, 0, 0}}));
    seSlidingDoor sliding(1, wall, 0.5, 300);
    sliding.style = 5;
    const auto s = steps(sliding, 21);
    EXPECT_EQ(s[9], T(5, 100, 0));
    EXPECT_EQ(s[10], T(5, 0, -10));
    EXPECT_EQ(s[19], T(5, 0, -100));
    EXPECT_EQ(s[20], T(5, 0, 0));
    sePocketDoor pocket(1, wall, 0.5, 300);
    pocket.style = 6;
    pocket.activePart = 1;
    steps(pocket, 10);
    EXPECT_EQ(pocket.angle1, 100);
    pocket.StyleNext();
    EXPECT_EQ(pocket.activePart, 2);
    EXPECT_EQ(pocket.angle1, 0);
    pocket.activePart = 1;
    pocket.angle1 = 40;
    pocket.Flip();
    EXPECT_EQ(pocket.activePart, 2);
    EXPECT_EQ(pocket.angle2, -40);
}

TEST(Doors, SwingDragsAndArcs)
{
    const olLn wall(SPoint(0, 0), SPoint(1000, 0));
    seDoor d(1, wall, 0.5, 400);  // opening from (300, 0) to (700, 0)
    d.thickness = 0;
    struct Row {
        int kind;
        SPoint to;
        int style, a1, a2;
    };
    const Row rows[] = {
        {3, {300, 400}, 1, 90, 0},    // end handle straight up from the hinge at 300
        {3, {300, -400}, 1, -90, 0},  // below the wall: negative
        {3, {700, 0}, 1, 0, 0},       // on the closed leaf: 0
        {3, {0, 0}, 1, -180, 0},      // behind the hinge: the strict side test gives -180
        {2, {700, -400}, 2, 0, 90},   // start handle: left of the end-to-start direction
    };
    for (const Row& r : rows) {
        d.style = 0;
        d.angle1 = d.angle2 = 0;
        d.SwingTo(r.kind, r.to);
        EXPECT_EQ(std::make_tuple(d.style, d.angle1, d.angle2), std::make_tuple(r.style, r.a1, r.a2)) << r.to.x;
    }
    d.style = 1;
    d.angle1 = 14;
    olArc arc;
    EXPECT_FALSE(d.GetSwingArc(arc, 0));
    d.angle1 = 15;
    EXPECT_TRUE(d.GetSwingArc(arc, 0));
    EXPECT_EQ(arc.RadiusLu, 400);
}

// A double door's bounds hold both swing arcs: opened to 135 degrees the arcs pass the
// point straight out from each hinge, beyond both leaves.
TEST(Doors, DoubleDoorBoundsHoldTheSwingArcs)
{
    seFrenchDoor d(1, olLn(SPoint(0, 0), SPoint(1000, 0)), 0.5, 400);
    d.style = 3;
    d.thickness = 20;
    d.angle1 = 135;
    d.angle2 = -135;
    const WorldRect b = d.GetBounds();
    for (int leaf = 1; leaf <= 2; ++leaf) {
        olArc arc;
        ASSERT_TRUE(d.GetSwingArc(arc, d.thickness, leaf));
        const WorldRect a = arc.GetBoundRect();
        EXPECT_LE(b.left, a.left) << leaf;
        EXPECT_GE(b.right, a.right) << leaf;
        EXPECT_GE(b.top, a.top) << leaf;
        EXPECT_LE(b.bottom, a.bottom) << leaf;
    }
}

// Points beside a doorway: inside its opening it is hit; on its outline only near the
// closed leaf's edges (the leaf is thicker than the opening here).
TEST(Doors, ADoorwayIsHitInsideItsOpeningAndOnItsClosedLeafsEdges)
{
    seDoor d(1, olLn(SPoint(0, 0), SPoint(1000, 0)), 0.5, 400);  // opening 300 .. 700
    d.thickness = 127;  // closed leaf 63 either side of the wall line
    struct Row {
        uint16_t weight;  // the opening's thickness across the wall
        SPoint p;
        bool hit;
    };
    const Row rows[] = {
        {100, {500, 0}, true},    // in the opening
        {100, {500, 70}, true},   // 7 beyond the closed leaf's edge
        {200, {500, 105}, false}, // near the opening's edge, far from the leaf's
        {200, {500, 64}, true},   // inside the opening, on the leaf's edge
    };
    for (const Row& r : rows) {
        d.GetStyle().SetLineWeight(r.weight);
        EXPECT_EQ(d.HitTest(r.p, 10), r.hit) << r.weight << " " << r.p.y;
    }
}

} // namespace
