// Custom-list records and markers: archives from the struct script, the older link
// schema, the marker's placement beside its shape, and the words it ignores.
#include <gtest/gtest.h>

#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/wrap_test_support.h"
#include "lines/list_marker.h"
#include "tests/support/archive_fixtures.h"

namespace {

using namespace archive_fixtures;

// Checks list records and markers against archives written by a fixture script, mostly by loading
// an object, testing its fields and storing it again for a byte comparison. LoadAs and StoreObject
// do this for the plain records, while markers go through the inherited Load and Store. The last
// test needs no archive: it builds a layer by hand and runs PlaceListMarkers on it.
class ListFixtures : public ScriptFixtures {
protected:
    static void SetUpTestSuite() { WriteFixtures("lines-img/write_fixtures.py"); }
    template <class T>
    static std::unique_ptr<T> LoadAs(const std::string& name)
    {
        // The archive only views these bytes through a span, so the vector must live until
        // ReadObject is done.
        const auto bytes = Bytes(name);
        CArchive ar{std::span<const uint8_t>(bytes)};
        return ar.ReadObject<T>();
    }
    static std::vector<uint8_t> StoreObject(const CObject& o)
    {
        CArchive ar;
        ar.WriteObject(&o);
        return ar.TakeStoredBytes();
    }
};

TEST_F(ListFixtures, LinksOfBothSchemasStoreAsTwo)
{
    auto old = LoadAs<kShapeListLink>("link_s1");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->text, L"a");
    EXPECT_EQ(old->value0, 0);
    EXPECT_EQ(old->value1, 5);
    EXPECT_EQ(old->value2, 6);
    EXPECT_EQ(old->text2, L"c");
    auto now = LoadAs<kShapeListLink>("link_s2");
    EXPECT_EQ(now->value0, 4);
    EXPECT_EQ(StoreObject(*now), Bytes("link_s2"));
    // The older link came without value0, which loaded as 0. Given the 4 of link_s2 it must store
    // to the same bytes, which shows that stores use the newer schema.
    old->value0 = 4;
    EXPECT_EQ(StoreObject(*old), Bytes("link_s2"));
}

TEST_F(ListFixtures, ItemCollectionRoundTrips)
{
    auto coll = LoadAs<kCustomListItemColl>("item_coll");
    ASSERT_TRUE(coll);
    ASSERT_EQ(coll->items.size(), 2u);
    EXPECT_EQ(coll->items.front()->name, L"Name");
    EXPECT_EQ(coll->items.back()->id, L"ID2");
    EXPECT_EQ(StoreObject(*coll), Bytes("item_coll"));
    coll->DeleteAll();
    EXPECT_TRUE(coll->items.empty());
}

TEST_F(ListFixtures, MarkerStandsBesideItsShapeAndIgnoresText)
{
    std::unique_ptr<kShape> s = Load(Bytes("marker_unplaced"));
    auto* mk = dynamic_cast<kCustomListMarker*>(s.get());
    ASSERT_TRUE(mk);
    EXPECT_EQ(mk->Label, L"lbl");
    EXPECT_EQ(mk->ListNumber, 3);
    wtCanvas canvas(200, 200);
    mk->Draw(*canvas.dc);
    // Unplaced means all four marked bounds are 0, so Draw returns early and the sampled pixels,
    // one in ten each way, stay white.
    for (int y = 0; y < 200; y += 10)
        for (int x = 0; x < 200; x += 10)
            ASSERT_EQ(canvas.Px(x, y), 0xFFFFFFu);
    // Placed: left, right, top, bottom as stored; the box's centre sits right of the shape.
    std::unique_ptr<kShape> p = Load(Bytes("marker_placed"));
    auto* placed = dynamic_cast<kCustomListMarker*>(p.get());
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->MarkedLeft, 100);
    EXPECT_EQ(placed->MarkedRight, 300);
    EXPECT_EQ(placed->MarkedTop, 500);
    EXPECT_EQ(placed->MarkedBottom, 200);
    // Compared before Draw, which changes the leader and may change the line colour.
    EXPECT_EQ(Store(*placed), Bytes("marker_placed"));
    // A line colour of none makes Draw take the branch that puts black into the style.
    placed->GetStyle().SetLineColorRGB(COLORREF(-1), 0);
    placed->Draw(*canvas.dc);
    EXPECT_EQ(placed->Leader.PtStart, placed->Leader.PtStop);
    const WorldRect box = placed->Box().GetBoundRect();
    EXPECT_GT(box.left, 300);
    EXPECT_EQ(placed->Leader.PtStop.y, 500 + (box.top - box.bottom) / 2);
    viColor line;
    ASSERT_TRUE(placed->GetStyle().GetLineColor(line));
    EXPECT_EQ(line.GetColor(), 0);  // kept black
    // SETTEXT is ignored entirely; other words reach the base.
    wtDrawing d;
    kToolContext ctx;
    kCmdMachine m(&d);
    event_shapeAttrib set(&ctx, L"SETTEXT", L"", L"new", L"", 0, 0, 0);
    placed->Exec_Command(set, m);
    // No command means no undo step was recorded for the swallowed word.
    EXPECT_EQ(m.CommandCount(), 0u);
    EXPECT_EQ(placed->GetText(), L"");
    EXPECT_FALSE(placed->Qry_CommandEnabled(33350));
    std::unique_ptr<kShape> copy(placed->Clone());
    EXPECT_EQ(dynamic_cast<kCustomListMarker&>(*copy).MarkedRight, 300);
}

TEST(ListMarkers, PlacedFromTheirCompanionShapes)
{
    kDrawing drawing(L"Scene", DgmScale());
    kLayer* layer = drawing.AddLayer(L"Main");
    auto* marker = new kCustomListMarker();
    layer->GetShapes().AddTail(marker);
    auto* shape = new kCfWrap(new cfRect(WorldRect{10, 90, 60, 40}));
    layer->GetShapes().AddTail(shape);
    // The link runs from the labelled shape to its marker; the marker itself knows nothing of the
    // shape.
    shape->SetCompanionId(marker->GetId());
    PlaceListMarkers(*layer);
    const WorldRect b = shape->GetBounds();
    // Measured against GetBounds, which PlaceListMarkers reads, rather than the numbers given to
    // the figure.
    EXPECT_EQ(marker->MarkedLeft, b.left);
    EXPECT_EQ(marker->MarkedTop, b.top);
    EXPECT_EQ(marker->MarkedRight, b.right);
    EXPECT_EQ(marker->MarkedBottom, b.bottom);
}

} // namespace
