// The callout: archives written by an independent struct script (own schema, the
// older arrow marker, clipboard data), the layout of its box, commands with undo,
// transforms that keep or recompute the text angle, drags and the creation gesture.
#include <numbers>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/wrap_test_support.h"
#include "lines/callout.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/style_elements.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/string_table.h"

namespace {


using namespace archive_fixtures;

class CalloutFixtures : public ScriptFixtures {
protected:
    static void SetUpTestSuite() { WriteFixtures("lines-b/write_fixtures.py"); }
};

TEST_F(CalloutFixtures, OwnSchemaAndOlderArrows)
{
    struct Case {
        const char* name;
        bool clipboard;
        uint8_t style;
        int32_t width;
        int16_t calloutStyle;
        const char* storedAs;  // the bytes a store gives
    } cases[] = {
        {"callout_s2", false, 3, 40, 3, "callout_s2"},
        {"callout_s1_arrow", false, 1, 16, 1, "callout_s1_arrow_saved"},
        {"callout_s1_plain", false, 0, 0, 0, nullptr},
        {"callout_clip", true, 1, 24, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<kShape> s = Load(Bytes(c.name), c.clipboard);
        auto* co = dynamic_cast<kCallout*>(s.get());
        ASSERT_TRUE(co);
        EXPECT_EQ(co->Term.Style, c.style);
        EXPECT_EQ(co->Term.WidthLu, c.width);
        EXPECT_EQ(co->CalloutStyle, c.calloutStyle);
        EXPECT_EQ(co->GetProperty(kCallout::kLegacyArrowProperty), L"");
        EXPECT_EQ(co->Leader.PtStop, SPoint(400, 300));
        EXPECT_TRUE(co->LayoutPending());
        if (c.storedAs) {
            EXPECT_EQ(Store(*co), Bytes(c.storedAs));
        }
    }
    // The clipboard form read as a file of the older class schema misreads the own
    // schema as the style: the archive decides, not the bytes.
    std::unique_ptr<kShape> wrong = Load(Bytes("callout_clip"), false);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(static_cast<kCallout*>(wrong.get())->Term.Style, 0);

    std::unique_ptr<kShape> nan = Load(Bytes("callout_nan_angle"));
    ASSERT_TRUE(nan);
    EXPECT_EQ(static_cast<kCallout*>(nan.get())->TextAngle, 0.0);

    // Cut short anywhere: the load fails with the archive's exception.
    const auto full = Bytes("callout_s2");
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
        EXPECT_THROW(Load(cut), ArchiveException) << n;
    }
}

struct Callout : ::testing::Test {
    wtDrawing d;
    kToolContext ctx;
    wtUi ui;
    wtCanvas canvas{400, 400};

    Callout() { ctx.drawing = &d; }

    int32_t Add(kCallout* s) { return d.Shapes().AddTail(s); }
    kCallout& Shape(int32_t id)
    {
        kShape* s = nullptr;
        d.Shapes().Lookup(id, s);
        return *dynamic_cast<kCallout*>(s);
    }
    std::unique_ptr<kCmdMachine> Attrib(int32_t id, const wchar_t* word, int value, const wchar_t* text = L"")
    {
        auto m = std::make_unique<kCmdMachine>(&d);
        m->PushId(1);
        m->PushId(uint32_t(id));
        event_shapeAttrib e(&ctx, word, L"", text, L"", value, 0, 0);
        Shape(id).Exec_Command(e, *m);
        if (m->CommandCount() == 0)
            return nullptr;
        EXPECT_TRUE(m->Execute(ctx));
        return m;
    }
    void UndoRedo(kCmdMachine& m, const ShapeMemBlock& before)
    {
        const ShapeMemBlock after = d.Bytes();
        m.Undo(ctx);
        EXPECT_EQ(d.Bytes(), before);
        EXPECT_TRUE(m.Execute(ctx));
        EXPECT_EQ(d.Bytes(), after);
    }
};

TEST_F(Callout, CommandsRecordOneStepEach)
{
    const int32_t id = Add(new kCallout(olLn({0, 0}, {400, 300})));
    Shape(id).GetStyle().SetLineWeight(4);
    struct Case {
        const wchar_t* word;
        int value;
        int16_t style;
        uint8_t arrow;
        int32_t width;
    } cases[] = {
        {L"STYLENEXT", 0, 1, 0, 0},
        {L"STYLENEXT", 0, 3, 0, 0},
        {L"STYLENEXT", 0, 0, 0, 0},
        {L"AR_STN", 0, 0, 1, 0},    // the terminator's own cycle: none, solid
        {L"AR_STN", 0, 0, 3, 0},    // barbed
        {L"AR_WIDTH", 3, 0, 3, 8},  // at least twice the weight
        {L"AR_WIDTH", 30, 0, 3, 30},
        {L"AR_STN", 0, 0, 0, 30},   // back to none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.word, c.word + wcslen(c.word)) << " " << c.value);
        const ShapeMemBlock before = d.Bytes();
        auto m = Attrib(id, c.word, c.value);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->CommandCount(), 1);
        EXPECT_EQ(Shape(id).CalloutStyle, c.style);
        EXPECT_EQ(Shape(id).Term.Style, c.arrow);
        if (c.width) {
            EXPECT_EQ(Shape(id).Term.WidthLu, c.width);
        }
        UndoRedo(*m, before);
    }
    Shape(id).CalloutStyle = 2;
    ASSERT_TRUE(Attrib(id, L"STYLENEXT", 0));
    EXPECT_EQ(Shape(id).CalloutStyle, 0);

    // The line weight carries the arrow along (30 at weight 5, then 12: 72).
    Shape(id).Term.Style = 1;
    Shape(id).Term.WidthLu = 30;
    Shape(id).GetStyle().SetLineWeight(5);
    ASSERT_TRUE(Attrib(id, L"LINEWIDTH", 12));
    EXPECT_EQ(Shape(id).GetStyle().LineWeightLu, 12);
    EXPECT_EQ(Shape(id).Term.WidthLu, 72);
}

TEST_F(Callout, SetTextDropsThePlaceholder)
{
    const int32_t id = Add(new kCallout(olLn({0, 0}, {400, 300})));
    ASSERT_TRUE(Attrib(id, L"SETTEXT", 0, L"(new note)Skid marks"));
    EXPECT_EQ(Shape(id).GetText(), L"Skid marks");
    EXPECT_FALSE(Attrib(id, L"SETTEXT", 0, L"Skid marks"));
}

TEST_F(Callout, ToolHintIsTheStringTables)
{
    test_strings::ScopedStringTable table({{5096, L"callout hint"}});
    std::wstring hint;
    EXPECT_TRUE(kCallout(olLn({0, 0}, {200, 0})).GetToolHint(hint));
    EXPECT_EQ(hint, L"callout hint");
}

TEST_F(Callout, BoxIsSizedForThePlaceholderAndFollowsStyleOne)
{
    kCallout c(olLn({0, 0}, {200, 0}));
    c.LayoutTextBox(*canvas.dc);
    const cfRect empty = c.Box();
    EXPECT_GT(empty.GetWidth(), 20);
    EXPECT_EQ(empty.GetBoxCenter(), SPoint(200, 0));
    // Style 1 on a horizontal leader puts the box's bottom on the leader.
    c.CalloutStyle = 1;
    c.LayoutTextBox(*canvas.dc);
    EXPECT_EQ(c.Box().GetBoundRect().bottom, 0);
    // A sloping leader keeps the box centred on its end.
    c.Leader.PtStart = SPoint(0, -100);
    c.LayoutTextBox(*canvas.dc);
    EXPECT_EQ(c.Box().GetBoxCenter(), SPoint(200, 0));
}

// The distance is the smaller of the leader's and the box outline's, inside the box too.
TEST_F(Callout, DistanceIsToTheLeaderOrTheBoxOutline)
{
    kCallout c(olLn({0, -1000}, {0, 0}));
    c.LayoutTextBox(*canvas.dc);
    const WorldRect b = c.Box().GetBoundRect();
    ASSERT_GT(b.right - b.left, 20);
    // A point inside the box, off the leader: its distance to the nearest edge.
    const SPoint inside(b.right - 5, (b.top + b.bottom) / 2);
    EXPECT_NEAR(c.DistanceTo(inside), 5.0, 1e-9);
    // On the leader: 0; far out: the nearer of the two.
    EXPECT_EQ(c.DistanceTo(SPoint(0, -500)), 0.0);
    EXPECT_NEAR(c.DistanceTo(SPoint(30, -500)), 30.0, 1e-9);
}

TEST_F(Callout, TurnsKeepTheTextAngleAndMatricesRecomputeIt)
{
    kCallout c(olLn({0, 0}, {200, 0}));
    c.LayoutTextBox(*canvas.dc);
    c.RotateAbout(std::numbers::pi / 2, c.GetCenter());
    EXPECT_EQ(c.Leader.PtStop, SPoint(0, 200));
    EXPECT_EQ(c.TextAngle, 0.0);
    c.MirrorAboutVertical(0);
    EXPECT_EQ(c.TextAngle, 0.0);

    kCallout t(olLn({0, 0}, {200, 0}));
    t.LayoutTextBox(*canvas.dc);
    Matrix m;
    m.Reset3x3(0);
    // A quarter turn counter-clockwise: (x, y) -> (-y, x).
    m.At(0, 1) = 1;
    m.At(1, 0) = -1;
    m.At(2, 2) = 1;
    t.Transform(m);
    EXPECT_NEAR(t.TextAngle, std::numbers::pi / 2, 1e-6);
    EXPECT_EQ(t.Leader.PtStop, SPoint(0, 200));
}

TEST_F(Callout, LeaderShorterThanTheArrowIsNotDrawnButTheArrowIs)
{
    kCallout c(olLn({50, -200}, {56, -200}));
    c.Term.Style = 1;
    c.Term.WidthLu = 40;
    c.GetStyle().SetLineColorRGB(0x0000FF, 0);
    c.Draw(*canvas.dc);
    // Clamped to the leader's length: a 6-unit arrow at the anchor.
    EXPECT_EQ(c.Term.WidthLu, 6);
    EXPECT_FALSE(c.Term.Figures().empty());
}

TEST_F(Callout, ArrowWithoutWidthTakesTheDrawingsDefaultSize)
{
    kDrawing scene(L"Scene", DgmScale(1, 1, 1.0, 1));
    kLayer* layer = scene.AddLayer(L"Notes");
    auto* c = new kCallout(olLn({0, 0}, {50000, 0}));
    c->Term.Style = 1;
    layer->AddShape(c, false);
    scene.Draw(*canvas.dc);
    const int32_t size = scene.GetDefaultTerminatorSize();
    ASSERT_GT(size, 0);
    EXPECT_EQ(c->Term.WidthLu, size);
    // Drawn outside a drawing it takes the height of the current font.
    kCallout loose(olLn({0, 0}, {20000, 0}));
    loose.Term.Style = 1;
    loose.Draw(*canvas.dc);
    LOGFONTW lf;
    canvas.dc->GetLogFont(lf);
    EXPECT_EQ(loose.Term.WidthLu, std::abs(lf.lfHeight));
}

TEST_F(Callout, LeaderRunsUnderTheArrowheadUpToItsWidth)
{
    // A barbed head of width 40 at x 20: its notch lies 40 back, its wings 60 back. The
    // leader is cut by the width, so it meets the notch and shows between notch and wings.
    for (const int x : {65, 70, 75}) {
        wtCanvas fresh(400, 400);
        kCallout c(olLn({20, -200}, {300, -200}));
        c.CalloutStyle = 3;
        c.Term.Style = 3;
        c.Term.WidthLu = 40;
        c.GetStyle().SetLineColorRGB(0x0000FF, 0);
        c.Draw(*fresh.dc);
        EXPECT_EQ(fresh.Px(x, 200), RGB(0xFF, 0, 0)) << x;
    }
}

TEST_F(Callout, DragsAndHandles)
{
    kCallout c(olLn({0, 0}, {200, 0}));
    c.LayoutTextBox(*canvas.dc);
    // A press inside the box drags the box (kind 3): the leader's end follows.
    event_mouse press(&ctx, MouseKind::LeftDown, 0, {200, 0}, {200, 0});
    ksDragTracker* t = c.Ntfy_DragBegin(press);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->DragKind, 3u);
    c.DragTo(SPoint(230, 20));
    EXPECT_EQ(c.Leader.PtStop, SPoint(230, 20));
    EXPECT_EQ(c.Leader.PtStart, SPoint(0, 0));
    c.GetStyle().RemoveDragTracker();
    // The rotation handle turns the text; near the horizontal it snaps to 0.
    c.LayoutTextBox(*canvas.dc);
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    c.BuildHandles(*canvas.dc, handles);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[0]->position, SPoint(0, 0));
    ASSERT_TRUE(c.Qry_HandleHit(handles[1]->position, *canvas.dc));
    c.DragTo(SPoint(230, 120));
    EXPECT_NEAR(c.TextAngle, std::numbers::pi / 2, 1e-9);
    c.DragTo(SPoint(330, 21));
    EXPECT_EQ(c.TextAngle, 0.0);
}

TEST_F(Callout, CreationGestureAndMenus)
{
    kCallout c(olLn({0, 0}, {5, 0}));
    kCmdMachine m(&d);
    event_mouse move(&ctx, MouseKind::Move, 0x1, {20, 20}, {10, 10});
    EXPECT_EQ(c.Ntfy_CreateMouse(move, &m), 0);
    event_mouse up(&ctx, MouseKind::LeftUp, 0, {300, 10}, {10, 10});
    EXPECT_EQ(c.Ntfy_CreateMouse(up, &m), 2);
    EXPECT_EQ(c.Leader.PtStart, SPoint(10, 10));
    ASSERT_EQ(ui.posted.size(), 1u);
    EXPECT_EQ(ui.posted[0].message, kCallout::kCreatedMessage);
    event_mouse esc(&ctx, 23, 0, {0, 0}, {0, 0});
    EXPECT_EQ(c.Ntfy_CreateMouse(esc, &m), 1);

    event_mouse right(&ctx, MouseKind::RightUp, KeyFlag::Shift | KeyFlag::Ctrl, {0, 0}, {0, 0});
    c.Ntfy_mouse(right, m);
    EXPECT_EQ(ui.menuId, 0);
    right.keyFlags = 0;
    c.Ntfy_mouse(right, m);
    EXPECT_EQ(ui.menuId, 2517);
}

} // namespace
