/*
 * Checks the id, z-order, ownership and archive rules of both collections. The typed tests run the
 * same steps against the plain and the indexed collection, so the two must agree on each result.
 * Most checks compare the ids in list order, tail last, with an expected sequence. The untyped
 * tests cover archive input: a stored fixture, repeated ids and truncated data. Shapes handed back
 * by a collection are put in a unique_ptr or deleted by hand, since the caller owns them from then
 * on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <iterator>

#include "shapes/shape_coll.h"
#include "shapes/shape_test_kinds.h"

namespace {

tsBox* CollBox(int32_t x)
{
    // The order is left, top, right, bottom with y pointing up, so x = 10 gives the unit square
    // from (10, 10) to (11, 11).
    return new tsBox({x, x + 1, x + 1, x});
}

std::vector<int32_t> Ids(const kShapeColl& c)
{
    std::vector<int32_t> ids;
    for (const kShape* s : c.Shapes())
        ids.push_back(s->GetId());
    return ids;
}

// A part that follows its owner in the z-order.
class tsPart : public tsBox {
public:
    bool Qry_IsSubComponent() const override { return true; }
};

template <class T>
struct CollTest : ::testing::Test {
    T coll;
};
using Kinds = ::testing::Types<kShapeColl, kNdxOrdShapeColl>;
TYPED_TEST_SUITE(CollTest, Kinds);

} // namespace

TYPED_TEST(CollTest, IdsAreNeverReused)
{
    auto& c = this->coll;
    EXPECT_EQ(c.AddTail(CollBox(0)), 1);
    EXPECT_EQ(c.AddHead(CollBox(1)), 2);
    c.DeleteAll();
    // DeleteAll keeps the counter at 2, so the next id is 3 although the list is empty.
    EXPECT_EQ(c.AddTail(CollBox(0)), 3);
    tsBox* seven = CollBox(7);
    seven->SetId(7);
    EXPECT_TRUE(c.InsertBeforeId(seven, 5)); // unknown neighbour: front
    EXPECT_EQ(c.AddTail(CollBox(0)), 8);
    EXPECT_EQ(Ids(c), (std::vector<int32_t>{3, 7, 8}));
    // Lives on the stack, which works only because both inserts are refused; a collection that
    // took it would later delete it.
    tsBox dup;
    dup.SetId(7);
    EXPECT_FALSE(c.InsertBeforeId(&dup, 3)); // refused: caller keeps it
    EXPECT_FALSE(c.InsertBeforeId(&dup, 0));
    EXPECT_EQ(c.GetCount(), 3u);
    EXPECT_EQ(c.AddTail(nullptr), 0);
}

// A collection whose highest id is the largest there is (only a crafted file) hands out
// the lowest id no shape holds, so every shape can still be found and moved.
TYPED_TEST(CollTest, IdsStayUniqueAfterTheLargestId)
{
    auto& c = this->coll;
    // Each insert uses beforeId 0, so the shapes land at the tail in this order and the counter
    // ends at the largest id.
    for (int32_t id : {1, 2, 4, std::numeric_limits<int32_t>::max()}) {
        tsBox* b = CollBox(id % 100);
        b->SetId(id);
        ASSERT_TRUE(c.InsertBeforeId(b, 0));
    }
    // Ids 1, 2 and 4 are taken, so the gap at 3 is filled first, and the following adds get 5, 6
    // and 7.
    EXPECT_EQ(c.AddTail(CollBox(0)), 3);
    EXPECT_EQ(c.AddBeforeId(CollBox(0), 1), 5);
    EXPECT_EQ(c.AddAfterId(CollBox(0), 1), 6);
    EXPECT_EQ(c.AddHead(CollBox(0)), 7);
    EXPECT_EQ(c.GetMaxId(), std::numeric_limits<int32_t>::max());
    std::vector<int32_t> ids = Ids(c);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_TRUE(c.MoveBeforeId(5, 0));
    EXPECT_EQ(c.GetCount(), 8u);
}

TYPED_TEST(CollTest, ZOrderOperations)
{
    auto& c = this->coll;
    for (int i = 0; i < 4; ++i)
        c.AddTail(CollBox(i)); // 1 2 3 4 (4 in front)
    // Shape 4 is already at the tail, so nothing follows it and 0 comes back; shape 2 below
    // reports its old neighbour 3.
    EXPECT_EQ(c.BringToFront(4), 0);
    EXPECT_EQ(c.BringToFront(2), 3);
    EXPECT_EQ(Ids(c), (std::vector<int32_t>{1, 3, 4, 2}));
    EXPECT_EQ(c.SendToBack(4), 2);
    EXPECT_EQ(Ids(c), (std::vector<int32_t>{4, 1, 3, 2}));
    c.MoveBefore(4, 2); // 2 is front-most: 4 goes to the very front
    EXPECT_EQ(Ids(c), (std::vector<int32_t>{1, 3, 2, 4}));
    c.MoveBefore(1, 3); // directly in front of 3
    EXPECT_EQ(Ids(c), (std::vector<int32_t>{3, 1, 2, 4}));
    // No shape has id 99, so 3 goes to the tail.
    c.MoveBefore(3, 99);
    EXPECT_EQ(Ids(c), (std::vector<int32_t>{1, 2, 4, 3}));
    EXPECT_EQ(c.AddAfterId(CollBox(9), 1), 5);
    EXPECT_EQ(c.AddBeforeId(CollBox(9), 1), 6);
    EXPECT_EQ(Ids(c), (std::vector<int32_t>{6, 1, 5, 2, 4, 3}));
    EXPECT_EQ(c.BringToFront(77), 0);
    EXPECT_FALSE(c.MoveBeforeId(77, 1));
    EXPECT_TRUE(c.MoveBeforeId(5, 5)); // before itself: stays
    EXPECT_EQ(Ids(c), (std::vector<int32_t>{6, 1, 5, 2, 4, 3}));
    // The same-id shortcut still has to report that 77 is not listed.
    EXPECT_FALSE(c.MoveBeforeId(77, 77));
    kShape* found = nullptr;
    EXPECT_TRUE(c.Lookup(5, found));
    EXPECT_EQ(found->GetId(), 5);
    std::unique_ptr<kShape> gone(c.RemoveById(5));
    EXPECT_FALSE(c.Exists(5));
    EXPECT_EQ(c.RemoveById(5), nullptr);
}

TYPED_TEST(CollTest, DetachSkipsSubComponents)
{
    auto& c = this->coll;
    c.AddTail(CollBox(0));
    c.AddTail(new tsPart);
    // Starts at -1 to tell a written 0 from an untouched value. The only follower is a
    // sub-component, so 0 is written; the unknown id 42 leaves -1 in place.
    int32_t next = -1;
    std::unique_ptr<kShape> s(c.Detach(1, &next));
    EXPECT_EQ(next, 0);
    next = -1;
    EXPECT_EQ(c.Detach(42, &next), nullptr);
    EXPECT_EQ(next, -1);
}

TYPED_TEST(CollTest, MemoryRoundTripAndQueries)
{
    auto& c = this->coll;
    EXPECT_EQ(c.MinDistance(SPoint(0, 0)), 1.7976931348623157e308);
    EXPECT_TRUE(c.GetBounds().IsEmpty());
    c.AddTail(CollBox(10));
    c.AddTail(CollBox(-5));
    c.AddTail(new tsBox); // all-zero bounds are skipped
    // Uses up ids 1 to 3, which is why the two boxes added next are 4 and 5 in the checks below.
    c.DeleteAll();
    c.AddTail(CollBox(10));
    c.AddTail(CollBox(-5));
    EXPECT_EQ(c.GetBounds(), (WorldRect{-5, 11, 11, -5}));
    EXPECT_TRUE(c.HitTestAny(SPoint(11, 11), 1));
    EXPECT_FALSE(c.HitTestAny(SPoint(50, 50), 1));
    // The point lies straight below the left edge of the box whose bottom is at -5, so the
    // distance is -5 - (-8) = 3.
    EXPECT_DOUBLE_EQ(c.MinDistance(SPoint(-5, -8)), 3.0);

    auto block = c.SaveToMemory();
    TypeParam back;
    // The block was written by the same collection type, so its leading schema byte fits the
    // reader.
    back.LoadFromMemory(block.get());
    EXPECT_EQ(Ids(back), (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(back.GetMaxId(), 5);
    EXPECT_EQ(back.AddTail(CollBox(0)), 6);
    kShape* s = nullptr;
    ASSERT_TRUE(back.Lookup(4, s));
    EXPECT_EQ(s->GetBounds(), (WorldRect{10, 11, 11, 10}));

    TypeParam copy;
    copy.CopyFrom(c);
    EXPECT_EQ(Ids(copy), (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(copy.GetMaxId(), 5);
    std::vector<kShape*> all;
    copy.MoveAllTo(all);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_FALSE(copy.Exists(4));
    // MoveAllTo passed ownership to the array, so the shapes have to be deleted here.
    for (kShape* p : all)
        delete p;
}

TEST(NdxOrdShapeColl, ReadsSchemaOneFixture)
{
    std::ifstream in(std::string(VISTREL_TEST_DATA_DIR) + "/shapes/ndx_coll_schema1.bin", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    kNdxOrdShapeColl c;
    CArchive ar{std::span<const uint8_t>(bytes)};
    c.Serialize(ar);
    // Nothing may be left over, which shows that the trailing integers of the older layout were
    // read too.
    EXPECT_EQ(ar.BytesLeft(), 0u);
    EXPECT_EQ(Ids(c), (std::vector<int32_t>{3, 8}));
    EXPECT_TRUE(c.Exists(8));
    EXPECT_EQ(c.AddTail(CollBox(0)), 9);
}

TEST(NdxOrdShapeColl, RepeatedIdsGetNewIds)
{
    kShapeColl plain;
    plain.AddTail(CollBox(0));
    plain.AddTail(CollBox(1));
    const_cast<kShape*>(plain.Shapes().back())->SetId(1); // corrupt: two shapes with id 1
    auto block = plain.SaveToMemory();
    // A leading 2 turns the plain collection's block into the layout the indexed collection reads.
    std::vector<uint8_t> bytes{2};
    bytes.insert(bytes.end(), block->begin(), block->end());
    kNdxOrdShapeColl c;
    CArchive ar{std::span<const uint8_t>(bytes)};
    c.Serialize(ar);
    // The stored counter is 2, so the second shape with id 1 is renumbered to 3.
    EXPECT_EQ(Ids(c), (std::vector<int32_t>{1, 3}));
    std::unique_ptr<kShape> a(c.RemoveById(1)), b(c.RemoveById(3));
    EXPECT_TRUE(a && b);
    EXPECT_TRUE(c.IsEmpty());
}

TEST(ShapeColl, TruncatedArchivesThrowAndLeak)
{
    kShapeColl c;
    for (int i = 0; i < 3; ++i)
        c.AddTail(CollBox(i));
    auto block = c.SaveToMemory();
    // Tries each length from 0 up to one byte short of the full block. The schema byte in front
    // stays whole, so the cut falls inside the base archive.
    for (size_t n = 0; n < block->size(); ++n) {
        std::vector<uint8_t> cut(block->begin(), block->begin() + long(n));
        kNdxOrdShapeColl back;
        std::vector<uint8_t> with{2};
        with.insert(with.end(), cut.begin(), cut.end());
        CArchive ar{std::span<const uint8_t>(with)};
        EXPECT_THROW(back.Serialize(ar), ArchiveException);
    }
}
