/*
 * Exercises the shape manager with small box shapes: selection order, command targets, archiving
 * and the clipboard block. The fixture gives each test a fresh manager and context. Ids count up
 * from 1 in the order of AddTail, and the tests name shapes by these numbers. Steps within a test
 * build on the state left by the ones before, so moving or inserting one changes the values
 * expected later.
 */
#include <gtest/gtest.h>
#include <algorithm>

#include "platform/archive/archive.h"
#include "shapes/dgm_scale.h"
#include "shapes/events.h"
#include "shapes/shape_manager.h"
#include "shapes/shape_test_kinds.h"

namespace {

// A 10 by 10 square with its lower left corner at (x, x): ManagerBox(20) has left 20, top 30,
// right 30 and bottom 20.
tsBox* ManagerBox(int32_t x)
{
    return new tsBox({x, x + 10, x + 10, x});
}

// Accepts commands everywhere.
class tsTarget : public tsBox {
public:
    using tsBox::tsBox;
    // Ignores the tolerance, so distance alone decides between two targets.
    bool Qry_AcceptsCommand(event_OLEDrag*, int) override { return true; }
};

// A picture kind that copies itself when copied alone.
class tsPicture : public tsBox {
public:
    using tsBox::tsBox;
    int copies = 0;
    // Kept so that a test can compare it with the head of a full block.
    std::vector<uint8_t> header;
    bool Exec_CopyAlone(SDC*, const DgmScale& scale) override
    {
        ++copies;
        header = ShapeClipboardHeader(scale);
        return true;
    }
};

struct ManagerTest : ::testing::Test {
    kShapeManager m;
    kToolContext ctx;
    kShape* Get(int32_t id)
    {
        kShape* s = nullptr;
        m.Lookup(id, s);
        return s;
    }
};

} // namespace

TEST_F(ManagerTest, SelectionFollowsListOrder)
{
    for (int i = 0; i < 9; ++i)
        m.AddTail(ManagerBox(i * 20)); // ids 1..9
    // List order 9, 2, 5 (back to front) among the three.
    m.SendToBack(9);
    m.BringToFront(5);
    // The list is now 9, 1, 2, 3, 4, 6, 7, 8, 5. Selecting from front to back puts each new id
    // ahead of the earlier ones, so a selection that merely appended would fail here.
    m.SelectById(5, ctx);
    m.SelectById(2, ctx);
    m.SelectById(9, ctx);
    EXPECT_EQ(m.Selection(), (std::vector<int32_t>{9, 2, 5}));
    EXPECT_EQ(m.GetFocusId(), 9);
    // Selecting again adds no second entry but moves the focus.
    m.SelectById(2, ctx);
    EXPECT_EQ(m.Selection(), (std::vector<int32_t>{9, 2, 5}));
    EXPECT_EQ(m.GetFocusId(), 2);
    m.SelectById(77, ctx); // unknown: nothing
    EXPECT_EQ(m.GetFocusId(), 2);

    // Bringing a selected shape to the front moves it to the end of the selection.
    m.BringToFront(9);
    EXPECT_EQ(m.Selection(), (std::vector<int32_t>{2, 5, 9}));
    m.SendToBack(5);
    EXPECT_EQ(m.Selection(), (std::vector<int32_t>{5, 2, 9}));
    // The list goes from 5, 1, 2, 3, 4, 6, 7, 8, 9 to 1, 2, 3, 4, 6, 7, 8, 9, 5.
    EXPECT_TRUE(m.MoveBeforeId(5, 0)); // to the front
    EXPECT_EQ(m.Selection(), (std::vector<int32_t>{2, 9, 5}));
    EXPECT_TRUE(m.MoveBeforeId(2, 2)); // before itself: order and selection stay
    EXPECT_EQ(m.Selection(), (std::vector<int32_t>{2, 9, 5}));

    // Removing the focus shape clears focus and the selection entry.
    m.SelectById(9, ctx);
    // RemoveById hands the shape to the caller, so the unique_ptr frees it.
    std::unique_ptr<kShape> gone(m.RemoveById(9));
    EXPECT_EQ(m.GetFocusId(), 0);
    EXPECT_EQ(m.Selection(), (std::vector<int32_t>{2, 5}));
    // Box 2 is {20, 30, 30, 20} and box 5 is {80, 90, 90, 80}; the unknown 77 adds nothing.
    EXPECT_EQ(m.GetBoundsOfIds({2, 77, 5}), (WorldRect{20, 30 + 60, 90, 20}));

    m.DeselectShape(Get(2), ctx);
    EXPECT_EQ(m.Selection(), (std::vector<int32_t>{5}));
    m.DeselectAll(ctx);
    EXPECT_TRUE(m.Selection().empty());
    m.SelectAll(ctx);
    // Nine shapes less the removed one. With several selected, SelectAll leaves no focus.
    EXPECT_EQ(m.Selection().size(), 8u);
    EXPECT_EQ(m.GetFocusId(), 0);
    std::vector<int32_t> dragged;
    EXPECT_FALSE(m.GetSelectionFiltered(dragged));
    m.DeleteAll();
    EXPECT_TRUE(m.Selection().empty());
}

TEST_F(ManagerTest, CommandTargetPrefersFrontOnTies)
{
    m.AddTail(new tsTarget({0, 10, 10, 0}));   // 1
    m.AddTail(new tsTarget({20, 10, 30, 0}));  // 2
    m.AddTail(ManagerBox(12));                        // 3 refuses
    // x = 15 lies 5 from the right edge of target 1 and 5 from the left edge of target 2, a tie
    // that the later shape wins.
    event_OLEDrag e(&ctx, 2, SPoint{15, 5});
    EXPECT_EQ(m.FindCommandTarget(e, 6.0)->GetId(), 2);
    // x = 9 falls within target 1 and lies 11 from target 2, so here distance beats list order.
    e.point = SPoint{9, 5};
    EXPECT_EQ(m.FindCommandTarget(e, 6.0)->GetId(), 1);
}

TEST_F(ManagerTest, ArchiveAndClipboardBlock)
{
    m.AddTail(ManagerBox(0));
    m.AddTail(ManagerBox(50));
    m.SelectById(2, ctx);
    CArchive out;
    m.Serialize(out);
    auto bytes = out.TakeStoredBytes();
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 1); // own schema, then the indexed collection's
    EXPECT_EQ(bytes[1], 2);

    kShapeManager back;
    // The reader starts with a shape and a selection of its own, which the load must replace.
    back.AddTail(ManagerBox(3));
    back.SelectById(1, ctx);
    CArchive in{std::span<const uint8_t>(bytes)};
    back.Serialize(in);
    EXPECT_EQ(back.GetCount(), 2u);
    EXPECT_TRUE(back.Selection().empty());
    EXPECT_EQ(back.GetFocusId(), 0);

    kShapeManager copy;
    copy = m;
    EXPECT_EQ(copy.GetCount(), 2u);
    EXPECT_TRUE(copy.Exists(2));
    EXPECT_TRUE(copy.Selection().empty());

    DgmScale scale(2, 2, 48.0, 100);
    // The unknown 99 is skipped, and the shapes come back in the order asked for, so shapes[0] is
    // box 2.
    auto block = m.CopyShapes(scale, {2, 99, 1});
    ASSERT_GE(block.size(), 24u);
    DgmScale readScale;
    std::vector<std::unique_ptr<kShape>> shapes;
    ReadShapeClipboardBlock(block, readScale, shapes);
    EXPECT_EQ(readScale, scale);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]->GetBounds(), m.GetBoundsOfIds({2}));
    EXPECT_TRUE(m.CopyShapes(scale, {99}).empty());
    // Every truncation fails cleanly.
    for (size_t n = 0; n < block.size(); ++n) {
        std::vector<std::unique_ptr<kShape>> part;
        EXPECT_THROW(ReadShapeClipboardBlock(std::span<const uint8_t>(block.data(), n), readScale, part),
                     ArchiveException)
            << n;
    }
}

TEST_F(ManagerTest, APictureCopiedAloneUsesItsOwnCopy)
{
    auto* picture = new tsPicture({0, 10, 10, 0});
    m.AddTail(picture);  // id 1
    m.AddTail(ManagerBox(50));  // id 2
    const DgmScale scale(2, 2, 48.0, 100);
    EXPECT_FALSE(m.CopySelectedPicture(nullptr, scale));  // nothing selected
    m.SelectById(1, ctx);
    EXPECT_TRUE(m.CopySelectedPicture(nullptr, scale));
    EXPECT_EQ(picture->copies, 1);
    // The head is the block's own: the first 24 bytes of a shape block.
    const std::vector<uint8_t> block = m.CopyShapes(scale, {2});
    // Box 2 can stand in the block instead of the picture because the header depends on the scale
    // alone.
    ASSERT_EQ(picture->header.size(), 24u);
    EXPECT_TRUE(std::equal(picture->header.begin(), picture->header.end(), block.begin()));

    m.SelectById(2, ctx);  // with another shape: the shapes' block
    EXPECT_FALSE(m.CopySelectedPicture(nullptr, scale));
    m.DeselectAll(ctx);
    m.SelectById(2, ctx);  // a plain shape alone
    EXPECT_FALSE(m.CopySelectedPicture(nullptr, scale));
    // Still 1: with two shapes selected the picture is not asked, and in the last call box 2 is
    // asked instead.
    EXPECT_EQ(picture->copies, 1);
}
