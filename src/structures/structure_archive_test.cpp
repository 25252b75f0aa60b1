// Wall, door, window and structure archives written by an independent Python script:
// loaded, checked and stored back byte for byte; untrusted archives fail cleanly.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/archive/archive.h"
#include "structures/structure.h"
#include "tests/support/archive_fixtures.h"

namespace {

// Hands the fixture script to WriteFixtures once for the whole suite, before the first test; the
// tests then fetch archives by name through Bytes. One test compares stored bytes, and the others
// load a shape, cast it to its class and read its fields. Because loading a structure also
// recalculates it, the structure tests check derived data such as wall lines and turned wall ends
// as well as stored values.
class StructureArchives : public archive_fixtures::ScriptFixtures {
protected:
    static void SetUpTestSuite() { WriteFixtures("structures/write_fixtures.py"); }
};

TEST_F(StructureArchives, EveryClassStoresBackByteForByte)
{
    // Each row names the archive to load, the class expected and the archive whose bytes the
    // stored shape must match. Where the first and third names differ, as in door_s1 and
    // door_s1_as3, the older form is expected to be stored in the newer one.
    ExpectStoresBack({
        {"wall_s2", "seWall", "wall_s2"},
        {"wall_s2_drawn", "seWall", "wall_s2_drawn"},
        {"wall_s1", "seWall", "wall_s1_as2"},
        {"door_s3", "seDoor", "door_s3"},
        {"door_s2", "seDoor", "door_s2_as3"},
        {"door_s1", "seDoor", "door_s1_as3"},
        {"french_s3", "seFrenchDoor", "french_s3"},
        {"garage_s3", "seGarageDoor", "garage_s3"},
        {"sliding_s3", "seSlidingDoor", "sliding_s3"},
        {"pocket_s3", "sePocketDoor", "pocket_s3"},
        {"pocket_s1", "sePocketDoor", "pocket_s1_as3"},
        {"win_s1", "seWin", "win_s1"},
        {"structure", "scStructure", "structure"},
        {"struct", "scStruct", "struct"},
    });
}

TEST_F(StructureArchives, FieldsComeBackAsWritten)
{
    auto wall = archive_fixtures::Load(Bytes("wall_s2_drawn"));
    auto* w = dynamic_cast<seWall*>(wall.get());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->planLine.PtStop, SPoint(1000, 0));
    EXPECT_EQ(w->drawnLine.PtStart, SPoint(500, -500));
    EXPECT_EQ(w->GetWidth(), 100);
    auto old = archive_fixtures::Load(Bytes("wall_s1"));
    EXPECT_EQ(dynamic_cast<seWall*>(old.get())->junctionFlags, 0u);
    EXPECT_EQ(dynamic_cast<seWall*>(old.get())->drawnLine.PtStop, SPoint(70000, 0));

    auto d1 = archive_fixtures::Load(Bytes("door_s1"));
    auto* door = dynamic_cast<seDoor*>(d1.get());
    ASSERT_TRUE(door);
    EXPECT_EQ(door->thickness, 0);
    EXPECT_EQ(door->overheadShown, 1);
    EXPECT_EQ(door->refPoint, SPoint(0, 0));
    EXPECT_EQ(door->lineColor, 0x1000000);
    auto p1 = archive_fixtures::Load(Bytes("pocket_s1"));
    // BuildDragOut maps activePart 1 and 2 to the left and right pocket door words. The 0 expected
    // here matches neither, so a door with a non-zero style and this value gives no drag-out.
    EXPECT_EQ(dynamic_cast<sePocketDoor*>(p1.get())->activePart, 0);
    auto p3 = archive_fixtures::Load(Bytes("pocket_s3"));
    EXPECT_EQ(dynamic_cast<sePocketDoor*>(p3.get())->activePart, 2);
    EXPECT_EQ(dynamic_cast<sePocketDoor*>(p3.get())->angle2, -40);

    auto st = archive_fixtures::Load(Bytes("structure"));
    auto* s = dynamic_cast<scStructure*>(st.get());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->CollectWalls().size(), 2u);
    // Two of the five members are walls, so CollectWalls has to leave out the other three.
    EXPECT_EQ(s->Walls.GetCount(), 5u);
    EXPECT_EQ(s->DimPrintFlags, scStructure::DimPrintExterior);
    EXPECT_EQ(s->WallLines.size(), 2u);
    EXPECT_TRUE(s->DimLines.empty());
    // The recalculation gives every element the network centre and its wall's line.
    for (kShape* m : s->Walls.Shapes())
        if (auto* e = dynamic_cast<seWallElement*>(m)) {
            EXPECT_EQ(e->refPoint, SPoint(4000, 3000));
        }
}

TEST_F(StructureArchives, ATurnedStructureDrawsItsPlanTurned)
{
    auto st = archive_fixtures::Load(Bytes("structure_turned"));
    auto* s = dynamic_cast<scStructure*>(st.get());
    ASSERT_TRUE(s);
    const auto walls = s->CollectWalls();
    ASSERT_EQ(walls.size(), 2u);
    // Plan centre (4000, 3000) with walls 100 thick; a quarter turn about it.
    EXPECT_EQ(walls[0]->drawnLine.PtStart, SPoint(7000, -1000));
    // Both ends lie 5000 from the centre, at offsets (3000, -4000) and (3000, 4000), and the drawn
    // wall is 8000 long.
    EXPECT_EQ(walls[0]->drawnLine.PtStop, SPoint(7000, 7000));
    EXPECT_EQ(walls[1]->drawnLine.PtStart, SPoint(1000, -1000));
}

TEST_F(StructureArchives, UntrustedArchivesFailOrBecomeDefined)
{
    for (const char* bad : {"bad_member", "bad_truncated"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(archive_fixtures::Load(Bytes(bad)), ArchiveException);
    }
    auto orphan = archive_fixtures::Load(Bytes("orphan"));
    auto* s = dynamic_cast<scStructure*>(orphan.get());
    ASSERT_TRUE(s);
    // The window names no wall: it keeps its own line copy and is not placed.
    kShape* win = nullptr;
    // Lookup by id proves that the element stays in the collection although no wall claims it.
    ASSERT_TRUE(s->Walls.Lookup(6, win));
    EXPECT_EQ(static_cast<seWin*>(win)->lineCopy.PtStop, SPoint(1000, 0));

    auto nan = archive_fixtures::Load(Bytes("nan_values"));
    auto* n = dynamic_cast<scStructure*>(nan.get());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->Rotation, 0.0);
    // The pointer is fetched again because the earlier one belongs to the other structure. The
    // position expected is the middle of the wall, which FindElementPlacement also falls back to.
    ASSERT_TRUE(n->Walls.Lookup(6, win));
    EXPECT_EQ(static_cast<seWin*>(win)->position, 0.5);
    EXPECT_EQ(static_cast<seWin*>(win)->size, 0.0);
}

} // namespace
