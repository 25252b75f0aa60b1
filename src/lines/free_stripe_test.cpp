// The free stripe over a small drawing: profile, pattern and dimension commands each
// record one step whose undo and redo give the archive bytes back; commands that
// change nothing record nothing; menus, previews and the creation gesture.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <vector>

#include "figures/offset_arc.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/wrap_test_support.h"
#include "core/model_build.h"
#include "lines/free_stripe.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"
#include "shapes/cmd.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"

namespace {

// Holds a new drawing for each test. The helpers add a shape, run one of its handlers in a command
// machine and hand that machine back already executed, so that a test can look at the shape and
// then undo the step.
struct FreeStripe : ::testing::Test {
    wtDrawing d;  // feet, 100 units a foot
    kToolContext ctx;
    wtUi ui;

    FreeStripe() { ctx.drawing = &d; }

    int32_t Add(kFrStrp* s) { return d.Shapes().AddTail(s); }
    int32_t AddLine(SPoint a, SPoint b) { return Add(new kFrStrp(new olArc(a, b))); }
    // Finds the shape by its id on each call, so tests need not keep a pointer across commands.
    // The id must belong to a free stripe, because the cast result is dereferenced directly.
    kFrStrp& Shape(int32_t id)
    {
        kShape* s = nullptr;
        d.Shapes().Lookup(id, s);
        return *dynamic_cast<kFrStrp*>(s);
    }
    // Runs the handler in a machine for the shape; null when it recorded nothing.
    std::unique_ptr<kCmdMachine> Act(int32_t id, const std::function<void(kFrStrp&, kCmdMachine&)>& act)
    {
        auto m = std::make_unique<kCmdMachine>(&d);
        m->PushId(1);
        m->PushId(uint32_t(id));
        act(Shape(id), *m);
        // A post command counts as recorded work too. With neither, the null result is what the
        // EXPECT_FALSE checks on Attrib and Context rely on.
        if (m->CommandCount() == 0 && !m->HasPostCommand())
            return nullptr;
        // Recorded commands run here, after the handler has returned, so the caller sees their
        // effect on the shape only once Act is done.
        EXPECT_TRUE(m->Execute(ctx));
        return m;
    }
    // Expects a machine that has been executed once. It compares the bytes of the whole drawing,
    // so a side effect on another shape would show as well, and it ends with the command redone,
    // so a test can go on from the changed state.
    void UndoRedo(kCmdMachine& m, const ShapeMemBlock& before)
    {
        const ShapeMemBlock after = d.Bytes();
        m.Undo(ctx);
        EXPECT_EQ(d.Bytes(), before);
        EXPECT_TRUE(m.Execute(ctx));
        EXPECT_EQ(d.Bytes(), after);
    }
    std::unique_ptr<kCmdMachine> Attrib(int32_t id, const wchar_t* word, const wchar_t* key, int value)
    {
        return Act(id, [&](kFrStrp& s, kCmdMachine& m) {
            event_shapeAttrib e(&ctx, word, L"", key, L"Size", value, 0, 0);
            s.Exec_Command(e, m);
        });
    }
    std::unique_ptr<kCmdMachine> Context(int32_t id, const wchar_t* word, const wchar_t* arg, SPoint at = {})
    {
        return Act(id, [&](kFrStrp& s, kCmdMachine& m) {
            event_OLEDrag e(&ctx, 2, at);
            e.text1 = word;
            e.text2 = arg;
            s.Exec_ContextCommand(e, m);
        });
    }
};

TEST_F(FreeStripe, ProfilesKeepThePatternsAndUndo)
{
    const int32_t id = AddLine({0, 0}, {1000, 0});
    // The count is set directly on the stripe before the snapshot, so undoing the profile change
    // must bring back a stripe that already has two patterns.
    Shape(id).Stripe().SetPatternCount(2);
    const size_t patterns = Shape(id).Stripe().Patterns.GetSize();
    const ShapeMemBlock before = d.Bytes();

    auto m = Context(id, L"setprofile", L"POLYARC");
    ASSERT_TRUE(m);
    auto* chain = dynamic_cast<olPolyArc*>(&Shape(id).Stripe().Figure());
    ASSERT_TRUE(chain);
    // The new chain halves the line: 1000 units give two segments that meet at 500.
    ASSERT_EQ(chain->Segments.size(), 2u);
    EXPECT_EQ(chain->Segments[0]->PtStop, SPoint(500, 0));
    EXPECT_EQ(chain->Segments[1]->PtStart, SPoint(500, 0));
    EXPECT_EQ(Shape(id).Stripe().Patterns.GetSize(), patterns);
    EXPECT_EQ(m->CommandCount(), 1);
    UndoRedo(*m, before);

    // The lane width is 10 ft (1000 units): a quarter of the chord while that is not
    // above half the lane, else half the lane.
    struct Case {
        int32_t length;
        double half;
    } cases[] = {{1000, 250}, {2000, 500}, {4000, 500}};
    // Worked through: 1000 / 4 = 250 and 2000 / 4 = 500 are within half the lane (500), while 4000
    // / 4 = 1000 is above it and becomes 500.
    for (const Case& c : cases) {
        const int32_t s = AddLine({0, 0}, {c.length, 0});
        ASSERT_TRUE(Context(s, L"SETPROFILE", L"OFFSET"));
        auto* oa = dynamic_cast<olOffsetArc*>(&Shape(s).Stripe().Figure());
        ASSERT_TRUE(oa) << c.length;
        // The figure fits the offset to its chord as it would for that half offset.
        const olOffsetArc expected(olArc({0, 0}, {c.length, 0}, 0, {0, 0}), c.half, 1.33, 0.5);
        EXPECT_DOUBLE_EQ(oa->HalfOffset, expected.HalfOffset) << c.length;
    }
    // Unknown arguments and a line profile.
    EXPECT_FALSE(Context(id, L"SETPROFILE", L"line"));
    // The command word is accepted in either case, but the argument is not: "line" above recorded
    // nothing, while "LINE" replaces the chain on the same shape.
    ASSERT_TRUE(Context(id, L"SETPROFILE", L"LINE"));
    EXPECT_TRUE(dynamic_cast<olLn*>(&Shape(id).Stripe().Figure()));
    EXPECT_EQ(Shape(id).GetKindWord(), L"");
    ASSERT_TRUE(Context(id, L"SETPROFILE", L"ARC"));
    EXPECT_EQ(Shape(id).GetKindWord(), L"arc_s");
}

// The attribute bar asks any shape for its filter key: the profile's kind word.
TEST_F(FreeStripe, AttributeBarKeyIsTheProfileKind)
{
    const struct {
        const wchar_t* profile;
        const wchar_t* key;
    } cases[] = {{L"ARC", L"arc_s"}, {L"OFFSET", L"arc_oa"}, {L"LINE", L""}, {L"POLYARC", L""}};
    for (const auto& c : cases) {
        const int32_t id = AddLine({0, 0}, {1000, 0});
        ASSERT_TRUE(Context(id, L"SETPROFILE", c.profile));
        // Asking through a const kShape reference goes by way of the virtual function, as a caller
        // that knows only the base class would.
        const kShape& shape = Shape(id);
        EXPECT_EQ(shape.GetPropBarFilterKey(), c.key) << Unicode::ToUtf8(c.profile);
    }
    // The profile commands in the table give only arc_s, arc_oa or an empty key, so the arc_c case
    // needs an arc built by hand.
    const int32_t curved = Add(new kFrStrp(new olArc(SPoint(0, 0), SPoint(1000, 0), 1, SPoint(500, -500))));
    EXPECT_EQ(static_cast<const kShape&>(Shape(curved)).GetPropBarFilterKey(), L"arc_c");
}

TEST_F(FreeStripe, DashAndGapClamps)
{
    const int32_t id = AddLine({0, 0}, {1000, 0});
    // The stripe gets a dash pattern first, so that the dash and gap commands below have something
    // to change.
    ASSERT_TRUE(Context(id, L"SETPATTERN", L"DASH", SPoint(100, 0)));
    // Kept from before the loop because the first three rows change the dash alone and must leave
    // this gap as it was.
    const double gap0 = Shape(id).Stripe().Patterns.items[0]->gap;
    struct Case {
        const wchar_t* key;
        int value;
        double dash, gap;  // gap -1: as before
    } cases[] = {
        {L"_dash_", 250, 250, -1},
        {L"_dash_", 40, 100, -1},    // below one foot: one foot
        {L"_dash_", 950, 900, -1},   // above 90 % of the length: lowered
        {L"_gap_", 300, 900, 300},
        {L"_gap_", 2, 900, 100},
    };
    // The rows run in order on one shape, and UndoRedo leaves each change in place. That is why
    // the gap rows expect a dash of 900, the result of the third row. Each row must also differ
    // from the state before it, or nothing is recorded and the assertion stops the test.
    for (const Case& c : cases) {
        const ShapeMemBlock before = d.Bytes();
        auto m = Attrib(id, L"SETDIMENSION", c.key, c.value);
        ASSERT_TRUE(m) << c.value;
        for (const auto& p : Shape(id).Stripe().Patterns.items) {
            EXPECT_DOUBLE_EQ(p->dash, c.dash);
            EXPECT_DOUBLE_EQ(p->gap, c.gap < 0 ? gap0 : c.gap);
        }
        UndoRedo(*m, before);
    }
    // The same value as now records nothing.
    EXPECT_FALSE(Attrib(id, L"SETDIMENSION", L"_gap_", 100));
    // 950 is first lowered to 900, which is already the dash, so the comparison with the present
    // value has to use the limited number and not the one typed.
    EXPECT_FALSE(Attrib(id, L"SETDIMENSION", L"_dash_", 950));
    // A key that is neither dash nor gap leaves this stripe alone, even with a plausible value.
    EXPECT_FALSE(Attrib(id, L"SETDIMENSION", L"_width_", 300));
}

TEST_F(FreeStripe, RotationNeedsARotationInTheDimensions)
{
    const int32_t line = AddLine({0, 0}, {1000, 0});
    auto m = Attrib(line, L"SETDIMENSION", L"_rotation_", 90);
    ASSERT_TRUE(m);
    // The line turns about its middle, (500, 0). Its end lay 500 units to the right of that point
    // and after 90 degrees lies 500 units along y.
    EXPECT_EQ(Shape(line).Stripe().GetEndPoint(), SPoint(500, 500));

    const int32_t chain = AddLine({0, 0}, {1000, 0});
    ASSERT_TRUE(Context(chain, L"SETPROFILE", L"POLYARC"));
    // The dimension string decides what can be set: a chain lists no rotation there, so the same
    // event that turned the line records nothing.
    EXPECT_EQ(Shape(chain).Qry_DimensionString().find(L"_rotation_"), std::wstring::npos);
    EXPECT_FALSE(Attrib(chain, L"SETDIMENSION", L"_rotation_", 90));
}

TEST_F(FreeStripe, PatternWordsAndCounts)
{
    const int32_t id = AddLine({0, 0}, {1000, 0});
    const ShapeMemBlock before = d.Bytes();
    auto m = Attrib(id, L"SETNPATTERNS", L"", 3);
    ASSERT_TRUE(m);
    EXPECT_EQ(Shape(id).Stripe().Patterns.GetSize(), 3u);
    EXPECT_EQ(m->GetDescription(), L"Split Pattern");
    UndoRedo(*m, before);
    // Runs on the stripe that UndoRedo left with three patterns. One step takes the first of them
    // to kind 3.
    auto next = Attrib(id, L"NEXTPATTERN", L"", 0);
    ASSERT_TRUE(next);
    EXPECT_EQ(Shape(id).Stripe().Patterns.items[0]->kind, 3);
}

TEST_F(FreeStripe, ContextMenuOffersSplitAndMerge)
{
    const int32_t id = AddLine({0, 0}, {900, 0});
    ASSERT_TRUE(Context(id, L"SETPROFILE", L"POLYARC"));
    // The 900-unit line became two segments of 450. Splitting the first at its middle, 225, leaves
    // joints at 225 and 450, and the menu cases below depend on these positions.
    ASSERT_TRUE(Act(id, [&](kFrStrp& s, kCmdMachine& m) {
        event_cmd e(&ctx, 40080);
        e.point = SPoint(225, 0);  // the first segment's middle
        s.Ntfy_event(e, m);
    }));
    ASSERT_EQ(dynamic_cast<olPolyArc*>(&Shape(id).Stripe().Figure())->Segments.size(), 3u);

    wtCanvas canvas(1000, 100);
    ctx.dc = canvas.dc.get();
    struct Case {
        SPoint at;
        int item;
    } cases[] = {{{225, 0}, 40081}, {{0, 0}, 0}, {{900, 0}, 0}, {{112, 0}, 40080}, {{300, 300}, 0}};
    // A joint between segments (225) offers the merge, and a point within a segment (112, about
    // the middle of 0 to 225) offers the split. The two outer ends have nothing to merge, and
    // (300, 300) is off the stripe, so these add no item.
    for (const Case& c : cases) {
        // Handles and menu items left by the previous click are dropped, so each case is judged by
        // its own point.
        Shape(id).ClearHandles();
        ui.menuItems.clear();
        kCmdMachine m(&d);
        event_mouse e(&ctx, MouseKind::RightUp, 0, c.at, c.at);
        Shape(id).Ntfy_mouse(e, m);
        // The same menu is opened at every point; only the added items differ.
        EXPECT_EQ(ui.menuId, 2529);
        if (c.item) {
            ASSERT_EQ(ui.menuItems.size(), 2u) << c.at.x;
            EXPECT_EQ(ui.menuItems[1].first, c.item) << c.at.x;
        } else {
            EXPECT_TRUE(ui.menuItems.empty()) << c.at.x;
        }
    }
    // The canvas is local to this test while the context belongs to the fixture, so the pointer is
    // cleared before the canvas goes away.
    ctx.dc = nullptr;
}

TEST_F(FreeStripe, CreationGestureAndAbandon)
{
    // Either of these events ends the gesture with 1, even when no drawing has begun.
    for (int kind : {MouseKind::RightUp, 23}) {
        kFrStrp s(new olArc({0, 0}, {5, 0}));
        kCmdMachine m(&d);
        event_mouse e(&ctx, kind, 0, {10, 10}, {10, 10});
        EXPECT_EQ(s.Ntfy_CreateMouse(e, &m), 1);
    }
    kFrStrp s(new olArc({0, 0}, {5, 0}));
    kCmdMachine m(&d);
    // The pointer is already at 110, but the stripe must start at 100, the event's second point.
    // The 5-unit line given to the constructor is replaced by the drawn one.
    event_mouse down(&ctx, MouseKind::Move, 0x1, {110, 20}, {100, 20});
    EXPECT_EQ(s.Ntfy_CreateMouse(down, &m), 0);
    EXPECT_TRUE(s.Qry_IsBeingDrawn());
    event_mouse up(&ctx, MouseKind::LeftUp, 0, {600, 20}, {100, 20});
    EXPECT_EQ(s.Ntfy_CreateMouse(up, &m), 2);
    EXPECT_FALSE(s.Qry_IsBeingDrawn());
    EXPECT_EQ(s.Stripe().GetStartPoint(), SPoint(100, 20));
    EXPECT_EQ(s.Stripe().GetEndPoint(), SPoint(600, 20));
    // Once the drawing has started the shape's own cursor is proposed.
    EXPECT_EQ(ctx.cursor, uintptr_t(4117));
}

// A pattern boundary has the stripe's split handle (cross cursor) and, while it is
// dragged, the stripe's magenta boundary feedback.
TEST_F(FreeStripe, PatternBoundaryHandleAndDragFeedback)
{
    kFrStrp s(new olLn({10, -60}, {100, -60}));
    s.Stripe().SetPatternCount(2);
    wtCanvas canvas(120, 120);
    SDC& dc = *canvas.dc;
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    s.BuildHandles(dc, handles);
    ASSERT_FALSE(handles.empty());
    // The boundary handle is expected last in the list, after the handles of the outline itself.
    auto* split = dynamic_cast<CSplitHandlePoint*>(handles.back().get());
    ASSERT_TRUE(split);
    EXPECT_EQ(split->cursor, kCursorCross);
    EXPECT_EQ(split->code, 3);
    ASSERT_TRUE(s.Qry_HandleHit(split->position, dc));
    ASSERT_TRUE(DragTrackerOf(s));
    EXPECT_EQ(DragTrackerOf(s)->DragKind, 12u);
    // The boundary follows the pointer during the drag; the drag's end keeps it there.
    s.DragTo(SPoint(82, -60));
    // The line runs from x = 10 to x = 100, so x = 82 is (82 - 10) / 90 = 0.8 of its length. The
    // tolerance of 0.02 is 1.8 units.
    EXPECT_NEAR(s.Stripe().Patterns.items[1]->position, 0.8, 0.02);
    // The feedback has to be drawn before the drag ends, while the tracker still describes the
    // boundary. The pixels stay on the canvas and are counted further down.
    s.DrawTracking(dc);
    kCmdMachine m(&d);
    event_mouse end(&ctx, MouseKind::LeftUp, 0, SPoint(82, -60), SPoint(82, -60));
    s.Ntfy_DragEnd(end, m);
    ASSERT_EQ(s.Stripe().Patterns.items.size(), 2u);
    EXPECT_NEAR(s.Stripe().Patterns.items[1]->position, 0.8, 0.02);
    int magenta = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            magenta += canvas.Px(x, y) == RGB(0xFF, 0, 0xFF);
    EXPECT_GT(magenta, 0);
}

TEST_F(FreeStripe, PreviewsAndQueries)
{
    const int32_t id = AddLine({0, 0}, {1000, 0});
    kFrStrp& s = Shape(id);
    s.Stripe().SetPatternCount(2);
    // At 800 of 1000 the point lies on the second of the two patterns.
    event_OLEDrag e(&ctx, 1, SPoint(800, 0));
    e.text1 = L"SetPattern";
    e.text2 = L"INVISIBLE";
    EXPECT_TRUE(s.Qry_AcceptsCommand(&e, 3));
    std::unique_ptr<kShape> preview(s.CreateDropFeedback(e));
    auto* p = dynamic_cast<kFrStrp*>(preview.get());
    ASSERT_TRUE(p);
    const auto& P = p->Stripe().Patterns.items;
    ASSERT_EQ(P.size(), 2u);
    // The preview shows only the pattern under the pointer: the first one is made invisible (kind
    // 0), and the second gets kind 1 although INVISIBLE was asked for, so there is something to
    // see.
    EXPECT_EQ(P[0]->kind, 0);
    EXPECT_EQ(P[1]->kind, 1);
    EXPECT_EQ(p->GetStyle().LineWeightLu, 4);  // 3 units a pixel x 1.5, halves toward zero

    // 50 units beside the line is far outside the tolerance of 3, so the same command is refused
    // here.
    e.point = SPoint(500, 50);
    EXPECT_FALSE(s.Qry_AcceptsCommand(&e, 3));
    e.text1 = L"ADDLANE";
    EXPECT_EQ(s.CreateDropFeedback(e), nullptr);
    EXPECT_FALSE(s.Qry_FollowsCarrier());
    EXPECT_EQ(s.GetTypeNameId(), 5171);

    // Bounds grow by half the weight plus one; hits honour at least that.
    s.GetStyle().SetLineWeight(10);
    // Half of 10 plus one is 6 units on each side. Top is greater than bottom because y grows
    // upwards.
    EXPECT_EQ(s.GetBounds(), (WorldRect{-6, 6, 1006, -6}));
    // The reach is the larger of the tolerance, 2, and the 6 units from the weight, so 6 is a hit
    // and 8 is not.
    EXPECT_TRUE(s.HitTest(SPoint(500, 6), 2));
    EXPECT_FALSE(s.HitTest(SPoint(500, 8), 2));
    // Measured from the edge of that 6-unit band and not from the centre line: 10 - 6 = 4.
    EXPECT_DOUBLE_EQ(s.DistanceTo(SPoint(500, 10)), 4.0);
}

TEST_F(FreeStripe, ArchiveAndCloneKeepTheStripe)
{
    kFrStrp s(new olArc({0, 0}, {1000, 0}));
    s.Stripe().SetPatternCount(2);
    s.GetStyle().SetLineWeight(4);
    auto bytes = SaveObjectToMemory(s);
    std::unique_ptr<kShape> back = LoadObjectFromMemory(bytes.get());
    ASSERT_TRUE(dynamic_cast<kFrStrp*>(back.get()));
    // Comparing stored bytes covers whatever the archive holds, with no need to list the fields
    // one by one.
    EXPECT_EQ(*SaveObjectToMemory(*back), *bytes);
    std::unique_ptr<kShape> copy(s.Clone());
    EXPECT_EQ(*SaveObjectToMemory(*copy), *bytes);
}

// The rendering library stamps schema 2 where the program stamps 1; the body is the same
// and either reads back in either build.
TEST_F(FreeStripe, SchemaByteFollowsTheBuild)
{
    kFrStrp s(new olArc({0, 0}, {1000, 0}));
    s.Stripe().SetPatternCount(2);
    // The build flag is global, so the destructor puts the old value back even when a failed
    // assertion leaves the test early; later tests then see the flag unchanged.
    struct LibraryBuild {
        explicit LibraryBuild(bool on) : was(ModelBuild::IsRenderingLibrary()) { ModelBuild::SetRenderingLibrary(on); }
        ~LibraryBuild() { ModelBuild::SetRenderingLibrary(was); }
        bool was;
    };
    std::vector<uint8_t> stored[2];
    for (bool library : {false, true}) {
        LibraryBuild build(library);
        CArchive ar;
        s.Serialize(ar);
        // The bool serves as the index: 0 holds the program's bytes and 1 the library's.
        stored[library] = ar.TakeStoredBytes();
        ASSERT_FALSE(stored[library].empty());
        EXPECT_EQ(stored[library][0], library ? 2 : 1) << library;
    }
    // Skips the schema byte at the front; everything after it must match.
    EXPECT_TRUE(std::equal(stored[0].begin() + 1, stored[0].end(), stored[1].begin() + 1, stored[1].end()));
    for (bool library : {false, true}) {
        // Each archive is read in the opposite build and stored again there, so the result has to
        // equal that build's own bytes, schema byte included.
        LibraryBuild build(!library);
        kFrStrp back;
        CArchive in(std::span<const uint8_t>(stored[library]));
        back.Serialize(in);
        CArchive again;
        back.Serialize(again);
        EXPECT_TRUE(std::equal(stored[!library].begin(), stored[!library].end(), again.GetStoredBytes().begin(),
                               again.GetStoredBytes().end()))
            << library;
    }
}

} // namespace
