// The structure shape itself: building from a list of walls, copying with the elements
// of each wall, body snapshots, the drawn position kept when walls are added to a
// turned structure, and the wall order.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

#include "structures/structure.h"

namespace {

bool StructTestSame(const olLn& a, const olLn& b) { return a.PtStart == b.PtStart && a.PtStop == b.PtStop; }

// The ids of the network in list order.
std::vector<int32_t> StructTestIds(const scStructure& s)
{
    std::vector<int32_t> ids;
    for (kShape* m : s.Walls.Shapes())
        ids.push_back(m->GetId());
    return ids;
}

seWin* StructTestWindow(uint32_t wallId, double position)
{
    auto* w = new seWin(wallId, olLn(SPoint(0, 0), SPoint(1000, 0)), position, 200);
    w->position = position;
    w->size = 200;
    return w;
}

TEST(StructureShape, AnEmptyListGivesAnEmptyStructure)
{
    std::vector<kShape*> none;
    none.reserve(4);
    scStructure s(none);
    EXPECT_EQ(s.Walls.GetCount(), 0u);
    EXPECT_EQ(s.Bounds.GetBoxCenter(), SPoint(0, 0));
    EXPECT_EQ(s.Bounds.GetWidth(), 0);
    EXPECT_EQ(s.Bounds.GetHeight(), 0);
    EXPECT_GE(none.capacity(), 4u) << "an empty list is left as it was";

    std::vector<kShape*> walls{new seWall(SPoint(0, 0), SPoint(1000, 0)), new seWall(SPoint(0, 600), SPoint(1000, 600))};
    scStructure full(walls);
    EXPECT_TRUE(walls.empty());
    EXPECT_EQ(StructTestIds(full), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(full.WallLines.size(), 2u);
}

TEST(StructureShape, ACopyPutsEachWallBeforeItsElementsAndDropsOrphans)
{
    std::vector<kShape*> walls{new seWall(SPoint(0, 0), SPoint(1000, 0)), new seWall(SPoint(0, 600), SPoint(1000, 600))};
    scStructure s(walls);
    s.Walls.AddTail(StructTestWindow(2, 0.25));   // 3: on the second wall
    s.Walls.AddTail(StructTestWindow(99, 0.5));   // 4: names no wall
    s.Walls.AddTail(StructTestWindow(1, 0.75));   // 5: on the first wall
    s.Walls.AddTail(StructTestWindow(2, 0.6));    // 6: on the second wall
    s.Rotation = std::numbers::pi / 2;
    s.DimPrintFlags = scStructure::DimPrintInterior;
    s.Recalc();

    std::unique_ptr<kShape> clone(s.Clone());
    auto* c = dynamic_cast<scStructure*>(clone.get());
    ASSERT_TRUE(c);
    struct Member {
        bool wall;
        uint32_t lineId;  // elements: the parent wall id
        double position;
    };
    const Member want[] = {{true, 0, 0}, {false, 1, 0.75}, {true, 0, 0}, {false, 3, 0.25}, {false, 3, 0.6}};
    ASSERT_EQ(c->Walls.GetCount(), std::size(want));
    size_t i = 0;
    for (kShape* m : c->Walls.Shapes()) {
        SCOPED_TRACE(i);
        auto* e = dynamic_cast<seWallElement*>(m);
        EXPECT_EQ(e == nullptr, want[i].wall);
        if (e) {
            EXPECT_EQ(e->lineId, want[i].lineId);
            EXPECT_EQ(e->position, want[i].position);
        }
        ++i;
    }
    EXPECT_EQ(c->Rotation, s.Rotation);
    EXPECT_EQ(c->DimPrintFlags, scStructure::DimPrintInterior);
    EXPECT_TRUE(StructTestSame(c->CollectWalls()[1]->drawnLine, s.CollectWalls()[1]->drawnLine));
}

TEST(StructureShape, ABodySnapshotRestoresTheWallsAndTheRotation)
{
    std::vector<kShape*> walls{new seWall(SPoint(0, 0), SPoint(1000, 0)), new seWall(SPoint(0, 600), SPoint(1000, 600))};
    scStructure s(walls);
    s.Rotation = 0.3;
    s.Recalc();
    const std::unique_ptr<ShapeMemBlock> before = s.SaveBodyToMemory();
    ASSERT_TRUE(before);
    const olLn drawn = s.CollectWalls()[0]->drawnLine;

    s.CollectWalls()[0]->SetBothLines(SPoint(-500, 0), SPoint(1500, 0));
    s.Rotation = 0.0;
    s.Recalc();
    ASSERT_FALSE(StructTestSame(s.CollectWalls()[0]->drawnLine, drawn));

    s.LoadBodyFromMemory(before.get());
    EXPECT_EQ(s.Rotation, 0.3);
    EXPECT_TRUE(StructTestSame(s.CollectWalls()[0]->planLine, olLn(SPoint(0, 0), SPoint(1000, 0))));
    EXPECT_TRUE(StructTestSame(s.CollectWalls()[0]->drawnLine, drawn));
    EXPECT_EQ(s.WallLines.size(), 2u);
    EXPECT_TRUE(StructTestSame(*s.WallLines[0], drawn));
}

TEST(StructureShape, WallsAddedToATurnedStructureLeaveTheOthersWhereTheyAreDrawn)
{
    // Two walls apart (no joins), a quarter or an odd turn; a third wall moves the
    // centre of the plan bounds, and with it the pivot of the turn.
    for (const double rotation : {std::numbers::pi / 2, 0.7}) {
        SCOPED_TRACE(rotation);
        std::vector<kShape*> walls{new seWall(SPoint(0, 0), SPoint(1000, 0)),
                                   new seWall(SPoint(0, 1000), SPoint(1000, 1000))};
        scStructure s(walls);
        s.Rotation = rotation;
        s.Recalc();
        const olLn a = s.CollectWalls()[0]->drawnLine, b = s.CollectWalls()[1]->drawnLine;
        s.Walls.AddTail(new seWall(SPoint(3000, 0), SPoint(3000, 1000)));
        s.Recalc();
        const auto now = s.CollectWalls();
        ASSERT_EQ(now.size(), 3u);
        for (const auto& [was, is] : {std::pair{a, now[0]->drawnLine}, std::pair{b, now[1]->drawnLine}}) {
            EXPECT_NEAR(is.PtStart.x, was.PtStart.x, 1);
            EXPECT_NEAR(is.PtStart.y, was.PtStart.y, 1);
            EXPECT_NEAR(is.PtStop.x, was.PtStop.x, 1);
            EXPECT_NEAR(is.PtStop.y, was.PtStop.y, 1);
        }
        EXPECT_EQ(s.WallLines.size(), 3u);
    }
}

TEST(StructureShape, SortingPutsTheWallsNearestTheCentreFirst)
{
    // Walls by their nearer end's distance from the centre of the bounds (500, 500);
    // elements keep their relative order behind the walls once anything moved.
    struct Case {
        const char* name;
        std::vector<std::pair<SPoint, SPoint>> walls;  // ids 1.. in this order
        std::vector<int32_t> before;                   // list order, the element put before wall 2
        std::vector<int32_t> after;
    };
    const Case cases[] = {
        // Already ascending: nothing moves, though the element sits between walls.
        {"ascending", {{{400, 400}, {600, 400}}, {{0, 0}, {1000, 0}}, {{0, 1000}, {1000, 1000}}}, {1, 4, 2, 3},
         {1, 4, 2, 3}},
        // Equal keys keep their order.
        {"ties", {{{0, 0}, {1000, 0}}, {{0, 1000}, {1000, 1000}}}, {1, 3, 2}, {1, 3, 2}},
        {"reversed", {{{0, 0}, {1000, 0}}, {{0, 1000}, {1000, 1000}}, {{400, 400}, {600, 400}}}, {1, 4, 2, 3},
         {3, 1, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<kShape*> walls;
        for (const auto& [a, b] : c.walls)
            walls.push_back(new seWall(a, b));
        scStructure s(walls);
        const int32_t element = s.Walls.AddTail(StructTestWindow(1, 0.5));
        s.Walls.MoveBeforeId(element, 2);
        ASSERT_EQ(StructTestIds(s), c.before);
        s.SortWalls();
        EXPECT_EQ(StructTestIds(s), c.after);
    }
}

} // namespace
