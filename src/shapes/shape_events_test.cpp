#include <gtest/gtest.h>

#include "shapes/cmd_test_drawing.h"
#include "shapes/text_style.h"

namespace {

// A drawing with alignment lines at x = 100 and y = 200, shown unless the test clears
// flag group 2 bit 0x8.
class tsGuideDrawing : public tsDrawing {
public:
    uint32_t flags = 0x8;
    int32_t Qry_FlagGroup(uint32_t** word) override
    {
        if (word)
            *word = &flags;
        return 2;
    }
    bool GetAlignmentLines(std::vector<int32_t>& xs, std::vector<int32_t>& ys) override
    {
        xs = {100};
        ys = {200};
        return true;
    }
};

class tsMenuBox : public tsBox {
public:
    using tsBox::tsBox;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 777; }
};

// Remembers the machine's id path at each event and attribute command.
class tsPathBox : public tsBox {
public:
    using tsBox::tsBox;
    std::vector<uint32_t> eventPath, commandPath;
    void Ntfy_event(event_cmd&, kCmdMachine& m) override { eventPath = m.GetPath(); }
    void Exec_Command(event_shapeAttrib&, kCmdMachine& m) override { commandPath = m.GetPath(); }
};

// Remembers the passes of its drag feedback.
class tsFeedbackBox : public tsBox {
public:
    using tsBox::tsBox;
    std::vector<int> passes;
    void DrawDragFeedback(SDC&, int pass) override { passes.push_back(pass); }
};

struct EventTest : ::testing::Test {
    tsGuideDrawing d;
    kToolContext ctx;
    std::unique_ptr<kCmdMachine> m;
    void SetUp() override
    {
        d.L().shapes.AddTail(new tsBox({0, 10, 10, 0}));   // 1
        d.L().shapes.AddTail(new tsBox({50, 10, 60, 0}));  // 2
        Begin(1);
    }
    void Begin(uint32_t id)
    {
        m = std::make_unique<kCmdMachine>(&d);
        m->PushId(1);
        m->PushId(id);
    }
    kShape& S(uint32_t id) { return *d.Find({1, id}); }
    void Key(int key, int flags, int repeat = 1, int kind = 0)
    {
        event_keyboard e(&ctx, kind, key, repeat, flags);
        S(m->GetPath().back()).Ntfy_keyboard(e, *m);
    }
};

} // namespace

TEST_F(EventTest, KeysRecordTheirSteps)
{
    Key(0x27, KeyFlag::Shift, 3); // Shift+Right, repeat 3, one world unit per pixel
    ASSERT_EQ(m->CommandCount(), 1u);
    ASSERT_EQ(m->Execute(ctx), 1);
    EXPECT_EQ(S(1).GetBounds().left, 30);

    Begin(1);
    Key(0x27, KeyFlag::Ctrl);
    ASSERT_EQ(m->CommandCount(), 1u);
    EXPECT_EQ(m->GetDescription(), L"Rotate Shape.");

    // Locked shapes neither move nor rotate; undeletable ones stay.
    S(1).Exec_FlagSet(1, 0x4000 | 0x1000000, true);
    Begin(1);
    Key(0x25, 0);
    Key(0x25, KeyFlag::Ctrl);
    Key(0x2E, 0);
    EXPECT_EQ(m->CommandCount(), 0u);
    EXPECT_FALSE(S(1).Qry_CommandEnabled(33152));
    EXPECT_TRUE(S(2).Qry_CommandEnabled(33152));

    // Typing: backspace on an empty text records nothing; a character sets the text.
    Begin(2);
    Key(8, 0, 1, 1);
    EXPECT_EQ(m->CommandCount(), 0u);
    Key('a', 0, 1, 1);
    ASSERT_EQ(m->CommandCount(), 1u);
    EXPECT_EQ(m->GetDescription(), L"Set Text.");
    // Text equal to the stock symbol text is left alone.
    Begin(2);
    S(2).SetProperty(10, L"a");
    Key('b', 0, 1, 1);
    EXPECT_EQ(m->CommandCount(), 0u);

    // Tab (and F5 without a class) selects the next shape, wrapping round.
    Begin(2);
    Key(0x74, 0);
    EXPECT_EQ(d.L().shapes.Selection(), (std::vector<int32_t>{1}));
    Begin(1);
    Key(0x09, 0);
    EXPECT_EQ(d.L().shapes.Selection(), (std::vector<int32_t>{2}));
}

TEST_F(EventTest, CommandsBecomeSteps)
{
    struct Case {
        int id;
        const wchar_t* description;
    };
    const Case cases[] = {
        {33009, L"Delete Shape."}, {33280, L"Bring to Front."}, {33281, L"Send to Back."},
        {33350, L"Edit Style."},   {33152, L"Rotate Shape."},   {33022, L"Edit Text."},
        {33265, L"Align Left."},   {12345, nullptr},
    };
    d.L().shapes.SelectById(2, ctx);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Begin(1);
        event_cmd e(&ctx, c.id);
        S(1).Ntfy_event(e, *m);
        if (!c.description) {
            EXPECT_EQ(m->CommandCount(), 0u);
            continue;
        }
        ASSERT_EQ(m->CommandCount(), 1u);
        EXPECT_EQ(m->GetDescription(), c.description);
    }
    // Align left to the selected shape 2.
    Begin(1);
    event_cmd e(&ctx, 33265);
    S(1).Ntfy_event(e, *m);
    ASSERT_EQ(m->Execute(ctx), 1);
    EXPECT_EQ(S(1).GetBounds().left, 50);
}

TEST_F(EventTest, RightClickLeavesMenuOrRecordsProperties)
{
    event_mouse click(&ctx, MouseKind::RightUp, 0, SPoint(3, 4), SPoint(3, 4));
    S(1).Ntfy_mouse(click, *m);
    ASSERT_EQ(m->CommandCount(), 1u);
    EXPECT_EQ(ctx.contextMenu, 0u);
    tsMenuBox menu({0, 1, 1, 0});
    kCmdMachine m2(&d);
    menu.Ntfy_mouse(click, m2);
    EXPECT_EQ(m2.CommandCount(), 0u);
    EXPECT_EQ(ctx.contextMenu, 777u);
    EXPECT_EQ(ctx.menuX, 3);
}

TEST_F(EventTest, DragMovesSnapsAndUndoes)
{
    kShape& s = S(1);
    const ShapeMemBlock before = *s.SaveStateToMemory();
    event_mouse down(&ctx, MouseKind::LeftDown, 0, SPoint(5, 5), SPoint(5, 5));
    ksDragTracker* tracker = s.Ntfy_DragBegin(down);
    EXPECT_TRUE(s.Qry_IsBeingDragged());
    ASSERT_TRUE(tracker);
    EXPECT_EQ(tracker->Bounds, (WorldRect{0, 10, 10, 0}));
    EXPECT_EQ(tracker->Centre, SPoint(5, 5));
    // A second begin keeps the tracker of the drag under way.
    event_mouse again(&ctx, MouseKind::LeftDown, 0, SPoint(7, 7), SPoint(7, 7));
    EXPECT_EQ(s.Ntfy_DragBegin(again), tracker);
    EXPECT_EQ(tracker->LastPoint, SPoint(5, 5));
    // Right edge 10 + 88 = 98 is within 4 of the guide at 100: snaps to it.
    event_mouse move(&ctx, MouseKind::Move, 0, SPoint(93, 5), SPoint(5, 5));
    s.Ntfy_DragMove(move, *m);
    EXPECT_EQ(s.GetBounds().right, 100);
    event_mouse up(&ctx, MouseKind::LeftUp, 0, move.point, move.point);
    s.Ntfy_DragEnd(up, *m);
    EXPECT_FALSE(s.Qry_IsBeingDragged());
    ASSERT_EQ(m->CommandCount(), 1u);
    EXPECT_EQ(m->GetDescription(), L"Drag Shape.");
    ASSERT_EQ(m->Execute(ctx), 1);
    const ShapeMemBlock after = *s.SaveStateToMemory();
    m->Undo(ctx);
    EXPECT_EQ(*s.SaveStateToMemory(), before);
    m->Execute(ctx);
    EXPECT_EQ(*s.SaveStateToMemory(), after);
    // A drag end without a tracker records nothing.
    Begin(1);
    s.Ntfy_DragEnd(up, *m);
    EXPECT_EQ(m->CommandCount(), 0u);
}

// Alignment lines snap a drag only while the drawing shows them.
TEST_F(EventTest, HiddenAlignmentLinesDoNotSnap)
{
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        d.flags = shown ? 0x8 : 0;
        kShape& s = S(2);
        const WorldRect start = s.GetBounds();
        event_mouse down(&ctx, MouseKind::LeftDown, 0, SPoint(55, 5), SPoint(55, 5));
        ksDragTracker* tracker = s.Ntfy_DragBegin(down);
        ASSERT_TRUE(tracker);
        // Right edge 60 + 38 = 98, within 4 of the line at 100.
        event_mouse move(&ctx, MouseKind::Move, 0, SPoint(93, 5), SPoint(55, 5));
        s.SnapToGuides(move, *tracker, *m);
        EXPECT_EQ(move.point.x, shown ? 95 : 93);
        EXPECT_EQ(move.snappedX != 0, shown);
        s.Ntfy_DragMove(move, *m);
        EXPECT_EQ(s.GetBounds().right, shown ? 100 : 98);
        event_mouse up(&ctx, MouseKind::LeftUp, 0, move.point, move.point);
        s.Ntfy_DragEnd(up, *m);
        s.Offset(start.left - s.GetBounds().left, 0);
    }
}

TEST_F(EventTest, NewShapesBelowTenPixelsAreNotAdded)
{
    auto* small = new tsBox({0, 9, 9, 0});
    EXPECT_FALSE(small->Exec_CommitCreate(ctx, *m, true));
    delete small;
    auto* ok = new tsBox({0, 10, 9, 0});
    kCmdMachine add(&d);
    add.PushId(1);
    ASSERT_TRUE(ok->Exec_CommitCreate(ctx, add, true));
    EXPECT_EQ(add.GetPath(), (std::vector<uint32_t>{1}));
    ASSERT_EQ(add.Execute(ctx), 1);
    EXPECT_TRUE(d.L().shapes.IsSelected(ok->GetId()));
}

// A routed event sees the shape's id on the path; a command on a path sees the whole
// path; both leave the path as they found it.
TEST_F(EventTest, RoutedEventsAndPathCommandsPushTheirIds)
{
    auto* box = new tsPathBox({0, 1, 1, 0});
    d.L().shapes.AddTail(box);
    kCmdMachine routed(&d);
    routed.PushId(1);
    event_cmd e(&ctx, 12345);
    box->RouteEvent(e, routed);
    EXPECT_EQ(box->eventPath, (std::vector<uint32_t>{1, uint32_t(box->GetId())}));
    EXPECT_EQ(routed.GetPath(), std::vector<uint32_t>{1});
    kCmdMachine onPath(&d);
    event_shapeAttrib attrib(&ctx, L"SETTEXT", L"", L"x", L"", 0, 0, 0);
    box->ExecCommandOnPath(attrib, {1, uint32_t(box->GetId())}, onPath);
    EXPECT_EQ(box->commandPath, (std::vector<uint32_t>{1, uint32_t(box->GetId())}));
    EXPECT_TRUE(onPath.GetPath().empty());
}

TEST_F(EventTest, WindowStateRedrawsTheFeedbackOfADraggedShape)
{
    tsFeedbackBox box({0, 10, 10, 0});
    SDC dc;
    ctx.dc = &dc;
    auto notify = [&](int state) {
        event_drawWndState e(&ctx, state);
        box.Ntfy_DrawWndState(e);
    };
    for (int state : {0, 1, 2, 3})
        notify(state);
    EXPECT_TRUE(box.passes.empty()); // not dragged
    event_mouse down(&ctx, MouseKind::LeftDown, 0, SPoint(5, 5), SPoint(5, 5));
    box.Ntfy_DragBegin(down);
    ASSERT_TRUE(box.Qry_IsBeingDragged());
    for (int state : {0, 1, 2, 3})
        notify(state);
    // Erased before the change (pass 0), drawn again after it (pass 1).
    EXPECT_EQ(box.passes, (std::vector<int>{0, 1}));
    ctx.dc = nullptr;
}

// Ctrl turns a rotation drag (kind 14) in 15-degree steps about the tracker's centre,
// at the whole distance; other drags and pointers already snapped keep their point.
TEST_F(EventTest, CtrlRotationDragSnapsTheDirectionAboutTheCentre)
{
    struct Case {
        const char* name;
        uint32_t kind;
        int flags;
        bool snappedBefore;
        SPoint pointer, expected;
    };
    const Case cases[] = {
        {"ctrl", 14, KeyFlag::Ctrl, false, SPoint(100, 30), SPoint(100, 27)},       // 16.7 deg -> 15
        {"ctrl below the axis", 14, KeyFlag::Ctrl, false, SPoint(80, -10), SPoint(80, 0)},  // -7.1 deg -> 0
        {"no ctrl", 14, 0, false, SPoint(100, 30), SPoint(100, 30)},
        {"already snapped", 14, KeyFlag::Ctrl, true, SPoint(100, 30), SPoint(100, 30)},
        {"move drag", 1, KeyFlag::Ctrl, false, SPoint(20, 30), SPoint(20, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tsBox box({-50, 50, 50, -50});
        box.GetStyle().BeginDrag(box, box.GetBounds(), c.kind, SPoint(0, 70));  // pressed on the handle
        event_mouse move(&ctx, MouseKind::Move, c.flags, c.pointer, SPoint(0, 70));
        move.snappedX = c.snappedBefore ? 1 : 0;
        box.Ntfy_DragMove(move, *m);
        EXPECT_EQ(move.point, c.expected);
        EXPECT_EQ(move.snappedX != 0 && move.snappedY != 0, c.kind == 14 && c.flags && !c.snappedBefore);
        box.GetStyle().RemoveDragTracker();
    }
}
