// Tools of the figure family driven through a drawing: each gesture ends in one
// undoable add, and handle drags of the selected shape go through the layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "core/res_string.h"
#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "drawing/tools/figure_tools.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/path_record.h"
#include "figures/crosswalk.h"
#include "figures/figure_ui.h"
#include "figures/lasso.h"
#include "figures/poly.h"
#include "figures/text_box.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "forms/fi_evid_link.h"
#include "forms/fi_lt_seq.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_path.h"
#include "shapes/shape_property_table.h"
#include "shapes/style.h"

namespace {

// The keys value of events sent while the left button is held; releases and free moves pass 0.
constexpr int kLeft = 0x1;

// A window without a screen: repaint requests are dropped, and the capture state is kept so that a
// test can check that a finished gesture lets go of the pointer.
class NullWindow : public kViewWindow {
public:
    void InvalidateDeviceRect(const RECT&, bool) override {}
    // Whether the pointer is held (the window then turns Enter into a mouse event).
    void CaptureMouse() override { captured = true; }
    void ReleaseMouse() override { captured = false; }
    bool captured = false;
};

// The text dialog answers with a scripted text (none: cancelled).
class ScriptedText : public kCmdUi {
public:
    // Empty means that the user cancels, which is the state each test starts in.
    std::wstring answer;
    bool EditText(kShape& target, const std::vector<uint32_t>& path, kToolContext&) override
    {
        // Cancelling must leave the target untouched, so the test for it comes before SetText.
        if (answer.empty())
            return false;
        target.SetText(nullptr, path, answer);
        return true;
    }
};

// Runs a real drawing with one active layer on an in-memory image. Tests send commands, mouse
// events and keys through the drawing's own routing, then look at the layer's shapes and the undo
// history. The tool context ties the parts together by pointers to the fixture's members.
class FigureTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(image.CreateImageDC(400, 400));
        dc = std::make_unique<SDC>(&image, &drawing.GetScale(), 1);
        // 2000 world units fall on 400 pixels, so one pixel is about 5 units, and world y grows
        // upwards while device y grows downwards. Distances and tolerances in the tests follow
        // from this: a drag of 600 units covers about 120 pixels.
        dc->FitWorldToDevice(RECT{0, 0, 400, 400}, WorldRect{-500, 1500, 1500, -500}, 0);
        dc->m_interactive = 1;
        ctx.dc = dc.get();
        ctx.window = &window;
        ctx.drawing = &drawing;
        layer = drawing.AddLayer(L"Sketch");
        // The context must be filled in before this call, which receives it.
        drawing.SetActiveLayer(L"Sketch", &ctx);
        // The command UI is global, so the previous one is remembered for TearDown.
        oldCmdUi = SetCmdUi(&text);
        InstallFigureTools();
    }
    // The scripted UI is a member of the fixture; leaving it installed would keep a global pointer
    // to a destroyed object.
    void TearDown() override { SetCmdUi(oldCmdUi); }

    // The point p is where the pointer is now, press where the button went down; during a drag the
    // second stays fixed.
    void Mouse(int kind, int keys, SPoint p, SPoint press)
    {
        event_mouse e(&ctx, kind, keys, p, press);
        drawing.RouteMouseEvent(e);
    }
    // Sends a whole left-button drag. From (100, 900) to (700, 300) the first move goes to the
    // midpoint (400, 600), the second to the end, and the release comes there with no key held.
    void Drag(SPoint from, SPoint to)
    {
        Mouse(MouseKind::LeftDown, kLeft, from, from);
        Mouse(MouseKind::Move, kLeft, SPoint((from.x + to.x) / 2, (from.y + to.y) / 2), from);
        Mouse(MouseKind::Move, kLeft, to, from);
        Mouse(MouseKind::LeftUp, 0, to, from);
    }
    // The three texts are optional; among the tools here the crop command uses the third.
    void Command(int id, std::wstring t1 = {}, std::wstring t2 = {}, std::wstring t3 = {})
    {
        event_cmd e(&ctx, id, std::move(t1), std::move(t2), std::move(t3));
        drawing.RouteCommand(e);
    }
    // Joins the saved form of the layer's shapes in list order. Equal results before and after
    // undo or redo therefore mean the same shapes, in the same order, with the same saved data.
    std::vector<uint8_t> LayerBytes()
    {
        std::vector<uint8_t> out;
        for (kShape* s : layer->GetShapes().Shapes()) {
            auto b = SaveObjectToMemory(*s);
            out.insert(out.end(), b->begin(), b->end());
        }
        return out;
    }
    // This is the live list, not a copy: it changes under the caller when a gesture, an undo or
    // RemoveShape runs.
    const std::list<kShape*>& Shapes() { return layer->GetShapes().Shapes(); }

    // Declared before dc, which draws on it, so that it is destroyed after dc.
    CDC image;
    std::unique_ptr<SDC> dc;
    NullWindow window;
    kToolContext ctx;
    kDrawing drawing;
    kLayer* layer = nullptr;
    ScriptedText text;
    kCmdUi* oldCmdUi = nullptr;
};

// Runs the same drag through seven tools and checks the class of the result, the end of the tool,
// and an undo and redo round trip.
TEST_F(FigureTools, EachGestureEndsInOneUndoableAdd)
{
    struct Row {
        int command;
        const char* cls;
        // Zero leaves the type name unchecked, as for the command button.
        int typeId;
    };
    const Row rows[] = {
        {33818, "kCfWrap", 5466},  // rectangle
        {33820, "kCfWrap", 5566},  // square
        {33804, "kCfWrap", 5128},  // circle: a drawn circle is stored as an ellipse
        {33808, "kCfWrap", 5128},  // ellipse
        {33806, "kCfWrap", 5036},  // crosswalk
        {33805, "kCmdBtn", 0},     // command button
        {33831, "kLasso", 5221},   // lasso area
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        // RemoveShape gives the shape back to the caller, who must delete it. The front is fetched
        // anew in each round because the list shrinks.
        while (!Shapes().empty())
            delete layer->RemoveShape(Shapes().front()->GetId());
        // Starts the count from zero, so that the check for exactly one step concerns this row
        // alone.
        drawing.History().Clear();
        Command(r.command);
        ASSERT_EQ(drawing.Qry_HasActiveTool(), 1);
        Drag(SPoint(100, 900), SPoint(700, 300));
        // A tool serves one gesture: the release both adds the shape and switches the tool off.
        EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
        ASSERT_EQ(Shapes().size(), 1u);
        kShape* s = Shapes().front();
        EXPECT_STREQ(s->GetRuntimeClass()->m_lpszClassName, r.cls);
        if (r.typeId) {
            EXPECT_EQ(s->GetTypeNameId(), r.typeId);
        }
        const WorldRect b = s->GetBounds();
        // The drag is 600 units wide. Asking for more than 300 leaves room for the different ways
        // in which the figures turn a drag into geometry, yet still rules out a shape left at its
        // seed size.
        EXPECT_GT(b.right - b.left, 300);
        EXPECT_EQ(drawing.History().Count(), 1u);
        // Taken before the undo, as the redo must bring back these very bytes and not merely a
        // similar shape.
        const std::vector<uint8_t> added = LayerBytes();
        Command(57643);  // undo
        EXPECT_TRUE(Shapes().empty());
        Command(57644);  // redo
        EXPECT_EQ(LayerBytes(), added);
    }
}

// Checks what the makers put on a seed before the gesture, partly on finished shapes and partly on
// the tool shape while the tool is still on.
TEST_F(FigureTools, SeedsCarryTheirDefaults)
{
    // Crosswalk: line width from the settings' fallback, snapping to street borders.
    Command(33806);
    // A level drag gives the crosswalk only its length; its width comes from the settings.
    Drag(SPoint(0, 500), SPoint(800, 500));
    ASSERT_EQ(Shapes().size(), 1u);
    auto* cw = dynamic_cast<kCfWrap*>(Shapes().front());
    ASSERT_TRUE(cw);
    EXPECT_TRUE(cw->Flags & CfWrapFlag::SnapToStreetBdr);
    EXPECT_TRUE(dynamic_cast<cfCrossWalk*>(cw->GetBaseFigure()));
    EXPECT_GT(cw->GetStyle().GetDrawnLineWeight(), 0);

    // Lasso area: blue, not printed, keeps the selection.
    layer->GetShapes().SelectShape(cw, ctx);
    Command(33831);
    // Checked before the drag, so it concerns the command alone: starting the lasso tool must not
    // clear the selection made just above.
    EXPECT_EQ(layer->GetShapes().Selection().size(), 1u);
    Drag(SPoint(-200, 1200), SPoint(400, 700));
    ASSERT_EQ(Shapes().size(), 2u);
    // New shapes go to the end of the list, so the lasso is the last one and the crosswalk still
    // the first.
    kShape* lasso = Shapes().back();
    EXPECT_TRUE(lasso->Qry_Flag(1, ShapeFlag::SuppressPrint));
    viColor line;
    ASSERT_TRUE(lasso->GetStyle().GetLineColor(line));
    EXPECT_EQ(line.GetColor(), 0xFF0000);

    // The area tool: a hatched fill without a pattern background, recorded as
    // "Closed Shape"; choosing "Closed Shape" then starts that tool instead.
    Command(40002);
    // No gesture is needed here: the maker has run as soon as the command is routed, and its seed
    // is the layer's tool shape.
    auto* area = dynamic_cast<kRSect*>(layer->GetToolShape());
    ASSERT_TRUE(area);
    // The area tool is recorded under 33817 although it was started by 40002, so the id alone
    // cannot tell the two tools apart. The next command 33817 must replace the area seed; only the
    // one after that, which meets its own tool, switches it off.
    EXPECT_EQ(layer->GetToolId(), 33817);
    viColor fill;
    ASSERT_TRUE(area->GetStyle().GetFillColor(fill));
    EXPECT_EQ(fill.GetColor(), 0xF0CAA6u);
    Command(33817);
    ASSERT_NE(layer->GetToolShape(), nullptr);
    EXPECT_FALSE(dynamic_cast<kRSect*>(layer->GetToolShape()));
    Command(33817);  // chosen again: off
    EXPECT_EQ(layer->GetToolShape(), nullptr);
}

// Each row places corners by clicks, may take some back with Escape, then finishes by right click
// or Enter. The table covers both polygon commands, both Enter kinds and the cases with too few
// corners.
TEST_F(FigureTools, PolygonsAreDrawnCornerByCorner)
{
    // A click is a move without keys, a press and a release at one point, so the button is up
    // between corners, unlike in Drag.
    auto click = [&](SPoint p) {
        Mouse(MouseKind::Move, 0, p, p);
        Mouse(MouseKind::LeftDown, kLeft, p, p);
        Mouse(MouseKind::LeftUp, 0, p, p);
    };
    struct Row {
        int command;
        std::vector<SPoint> clicks;
        int finish;          // 5 right click, 24 Enter
        size_t escapes;      // Escapes before finishing
        size_t corners;      // 0: nothing added
        const char* cls;
    };
    // The fifth row's last click at (1, 1) is a fraction of a pixel away from the first corner at
    // (0, 0), so five clicks still give four corners. In the fourth row four clicks less one
    // Escape leave three.
    const Row rows[] = {
        {33817, {{0, 0}, {800, 0}, {400, 600}}, MouseKind::RightUp, 0, 3, "kCfWrap"},
        {33817, {{0, 0}, {800, 0}}, MouseKind::RightUp, 0, 0, ""},          // two clicks: no polygon
        {40002, {{0, 0}, {800, 0}, {800, 800}, {0, 800}}, 24, 0, 4, "kRSect"},
        // The last corner taken back by Escape: a triangle.
        {33817, {{0, 0}, {800, 0}, {800, 800}, {0, 800}}, MouseKind::RightUp, 1, 3, "kCfWrap"},
        // Finishing on the first corner closes the ring without an extra edge.
        {33817, {{0, 0}, {800, 0}, {800, 800}, {0, 800}, {1, 1}}, MouseKind::RightUp, 0, 4, "kCfWrap"},
        {33817, {{0, 0}, {800, 0}, {400, 600}}, MouseKind::CapturedEnter, 0, 3, "kCfWrap"},
        {33817, {{0, 0}, {800, 0}}, MouseKind::CapturedEnter, 0, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.command << " with " << r.clicks.size() << " clicks");
        while (!Shapes().empty())
            delete layer->RemoveShape(Shapes().front()->GetId());
        drawing.History().Clear();
        Command(r.command);
        for (const SPoint& p : r.clicks)
            click(p);
        // The window holds the pointer from the first corner on, so that Enter reaches the tool.
        EXPECT_TRUE(window.captured);
        // This is the last point clicked, even when an Escape has since taken that corner back.
        const SPoint last = r.clicks.back();
        for (size_t i = 0; i < r.escapes; ++i) {
            // Key code 27 is Escape; every press gets its own event object.
            event_keyboard esc(&ctx, 0, 27, 1, 0);
            drawing.RouteKeyboardEvent(esc);
        }
        // Three units are less than one pixel. The finishing event must not place a corner of its
        // own: in the fourth row it comes near the corner that was taken back, and the result is
        // still a triangle.
        Mouse(MouseKind::Move, 0, SPoint(last.x + 3, last.y + 3), last);
        Mouse(r.finish, 0, SPoint(last.x + 3, last.y + 3), last);
        EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
        // The pointer must be released whether or not a polygon came out of the gesture.
        EXPECT_FALSE(window.captured);
        // With too few corners the history stays empty as well, so nothing was added and then
        // taken out again.
        if (!r.corners) {
            EXPECT_TRUE(Shapes().empty());
            EXPECT_EQ(drawing.History().Count(), 0u);
            continue;
        }
        ASSERT_EQ(Shapes().size(), 1u);
        auto* wrap = dynamic_cast<kCfWrap*>(Shapes().front());
        ASSERT_TRUE(wrap);
        EXPECT_STREQ(wrap->GetRuntimeClass()->m_lpszClassName, r.cls);
        auto* poly = dynamic_cast<cfPolyg*>(wrap->GetBaseFigure());
        ASSERT_TRUE(poly);
        // The ring is closed, so it has as many segments as corners: the three clicks of the first
        // row give three segments, the closing one included.
        EXPECT_EQ(poly->Segments().size(), r.corners);
        std::vector<SPoint> corners;
        poly->GetVertices(corners);
        // Closing the ring must not shift its start; the first click remains the first vertex.
        EXPECT_EQ(corners.front(), SPoint(0, 0));
        EXPECT_EQ(drawing.History().Count(), 1u);
        const std::vector<uint8_t> added = LayerBytes();
        Command(57643);
        EXPECT_TRUE(Shapes().empty());
        Command(57644);
        EXPECT_EQ(LayerBytes(), added);
    }
    // Escape with only the first rubber band ends the tool.
    Command(33817);
    // With a single corner placed there is none to go back to, so Escape ends the whole tool and
    // frees the pointer.
    click(SPoint(0, 0));
    event_keyboard esc(&ctx, 0, 27, 1, 0);
    drawing.RouteKeyboardEvent(esc);
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
    EXPECT_FALSE(window.captured);
}

// A tool shows one cursor while hovering and another once drawing has begun. The rectangle is
// drawn with the button held and the polygon with it released, so the steps differ slightly by
// command.
TEST_F(FigureTools, DrawingToolsShowTheFigureCursorThenTheShapeCursor)
{
    // As the view does before each event: the arrow at no priority.
    auto move = [&](SPoint p, int keys, SPoint press) {
        // Cursor and priority live in the shared context; without this reset a proposal from the
        // previous move could still be standing and hide what this move proposes.
        ctx.cursor = kCursorArrow;
        ctx.cursorPriority = 0;
        Mouse(MouseKind::Move, keys, p, press);
        return ctx.cursor;
    };
    struct Row {
        int command;
        uintptr_t figureCursor;
    };
    const Row rows[] = {{33818, 4293}, {33817, 4292}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        Command(r.command);
        EXPECT_EQ(move(SPoint(0, 0), 0, SPoint(0, 0)), r.figureCursor);
        Mouse(MouseKind::LeftDown, kLeft, SPoint(0, 0), SPoint(0, 0));
        // The polygon's first corner is a full click, while the rectangle's button stays down.
        // That is also why the next move passes 0 keys for the one and the left button for the
        // other.
        if (r.command == 33817)
            Mouse(MouseKind::LeftUp, 0, SPoint(0, 0), SPoint(0, 0));
        // Once the figure has started: the shape's own cursor.
        EXPECT_EQ(move(SPoint(600, 400), r.command == 33817 ? 0 : kLeft, SPoint(0, 0)), 4117u);
        // Escape and then a right click bring either tool to an end, whatever state it is in,
        // before the next row begins.
        event_keyboard esc(&ctx, 0, 27, 1, 0);
        drawing.RouteKeyboardEvent(esc);
        Mouse(MouseKind::RightUp, 0, SPoint(600, 400), SPoint(0, 0));
        while (!Shapes().empty())
            delete layer->RemoveShape(Shapes().front()->GetId());
        // Choosing a running tool switches it off, and choosing an idle one starts it. If the tool
        // had already ended, this call starts it again, and the check that follows sends the
        // command once more to stop it.
        Command(r.command);  // off again when still on
        if (drawing.Qry_HasActiveTool())
            Command(r.command);
    }
}

// The status text must describe the edge being drawn, and must change when Escape moves the start
// of that edge.
TEST_F(FigureTools, PolygonStatusTextFollowsTheRubberBand)
{
    Command(33817);
    const SPoint corners[] = {{0, 0}, {800, 0}};
    for (const SPoint& p : corners) {
        Mouse(MouseKind::Move, 0, p, p);
        Mouse(MouseKind::LeftDown, kLeft, p, p);
        Mouse(MouseKind::LeftUp, 0, p, p);
    }
    // This is straight above the second corner, so the band is 600 units long; once that corner is
    // gone it runs from (0, 0) and is 1000 units long.
    const SPoint pointer(800, 600);
    Mouse(MouseKind::Move, 0, pointer, pointer);
    std::wstring band;
    // The expected text comes from the same kind of figure and the same scale, so the test does
    // not depend on how lengths are written out.
    olArc(SPoint(800, 0), pointer).AppendStatusText(band, drawing.GetScale());
    // Two empty texts would also be equal, and the comparison below would then prove nothing.
    ASSERT_FALSE(band.empty());
    EXPECT_EQ(drawing.Qry_StatusText(), band);
    // Its feedback is the open chain: nothing on the edge that would close it.
    auto* wrap = dynamic_cast<kCfWrap*>(layer->GetToolShape());
    ASSERT_TRUE(wrap);
    // Recording a path captures what the feedback draws, so that its shape can be examined instead
    // of its pixels.
    ASSERT_TRUE(dc->BeginPath());
    wrap->DrawCreateFeedback(*dc);
    ASSERT_TRUE(dc->EndPath());
    ASSERT_NE(dc->GetPath(), nullptr);
    ASSERT_EQ(dc->GetPath()->Figures().size(), 1u);
    EXPECT_FALSE(dc->GetPath()->IsClosed(0));
    // Escape takes the last corner back: the band then runs from the first corner.
    event_keyboard esc(&ctx, 0, 27, 1, 0);
    // No move follows the key, so the status text has to be renewed by the Escape itself.
    drawing.RouteKeyboardEvent(esc);
    band.clear();
    olArc(SPoint(0, 0), pointer).AppendStatusText(band, drawing.GetScale());
    EXPECT_EQ(drawing.Qry_StatusText(), band);
    // One corner is left at this point, too few for a polygon, and the right click just ends the
    // tool.
    Mouse(MouseKind::RightUp, 0, pointer, pointer);
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
}

// Three ways to end a gesture without a shape follow one another on the same layer: a drag that is
// too short, Escape and a right click.
TEST_F(FigureTools, TinyGesturesAndEscapeAddNothing)
{
    Command(33818);
    // Four units are less than one pixel at this scale.
    Drag(SPoint(100, 100), SPoint(104, 104));  // under ten pixels
    EXPECT_TRUE(Shapes().empty());
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
    Command(33818);
    Mouse(MouseKind::LeftDown, kLeft, SPoint(0, 0), SPoint(0, 0));
    Mouse(MouseKind::Move, kLeft, SPoint(600, 600), SPoint(0, 0));
    // The button is still down and no release follows, so the key alone must end the tool.
    event_keyboard esc(&ctx, 0, 27, 1, 0);
    drawing.RouteKeyboardEvent(esc);
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
    EXPECT_TRUE(Shapes().empty());
    // A right click abandons the drawn box.
    Command(33808);
    Mouse(MouseKind::LeftDown, kLeft, SPoint(0, 0), SPoint(0, 0));
    Mouse(MouseKind::Move, kLeft, SPoint(600, 600), SPoint(0, 0));
    Mouse(MouseKind::RightUp, 0, SPoint(600, 600), SPoint(0, 0));
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
    EXPECT_TRUE(Shapes().empty());
    // The history was never cleared in between, so this covers all three attempts.
    EXPECT_EQ(drawing.History().Count(), 0u);
}

// Draws the same box twice, first with the dialog cancelled and then with a text.
TEST_F(FigureTools, TextBoxIsAddedOnlyWithText)
{
    Command(33824);
    Drag(SPoint(0, 800), SPoint(800, 400));
    EXPECT_TRUE(Shapes().empty());  // the text dialog was cancelled
    // Read when the dialog is next asked for, so it applies from the second drag on.
    text.answer = L"Skid marks";
    Command(33824);
    Drag(SPoint(0, 800), SPoint(800, 400));
    ASSERT_EQ(Shapes().size(), 1u);
    EXPECT_TRUE(dynamic_cast<kCfTxt*>(Shapes().front()));
    EXPECT_EQ(Shapes().front()->GetText(), L"Skid marks");
    // A count of one also shows that the cancelled attempt left no step behind.
    EXPECT_EQ(drawing.History().Count(), 1u);
}

// What a press does depends on its place: on a handle of the selected shape it resizes, elsewhere
// inside the shape it moves.
TEST_F(FigureTools, HandleDragResizesTheSelectedShapeAsOneStep)
{
    Command(33818);
    Drag(SPoint(0, 800), SPoint(800, 0));
    ASSERT_EQ(Shapes().size(), 1u);
    kShape* s = Shapes().front();
    // Handles belong to the selection, so the test sets it explicitly and does not rely on what
    // the add left selected.
    layer->GetShapes().DeselectAll(ctx);
    layer->GetShapes().SelectShape(s, ctx);
    const WorldRect before = s->GetBounds();
    const std::vector<uint8_t> bytes = LayerBytes();
    // Drawing the rectangle has already made a step, so the drag is measured against this count.
    const size_t steps = drawing.History().Count();
    // Press on the top-right corner handle and drag it outwards.
    const SPoint corner(before.right, before.top);
    // A resize anchors the opposite corner, so left and bottom must stay exactly equal. The
    // dragged sides are checked loosely, more than 200 of the 300 units and more than 100 of the
    // 200, because the press point comes from the bounds and not from the handle itself.
    Drag(corner, SPoint(before.right + 300, before.top + 200));
    const WorldRect after = s->GetBounds();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_GT(after.right, before.right + 200);
    EXPECT_GT(after.top, before.top + 100);
    EXPECT_EQ(drawing.History().Count(), steps + 1);
    Command(57643);
    // One undo must restore the saved form completely. The shape object stays the same, so s
    // remains usable below.
    EXPECT_EQ(LayerBytes(), bytes);
    // A press inside the shape, away from its handles, moves it instead.
    Drag(SPoint(400, 400), SPoint(500, 400));
    // Both sides shift by the same 100 units, which tells a move from a resize.
    EXPECT_EQ(s->GetBounds().left, before.left + 100);
    EXPECT_EQ(s->GetBounds().right, before.right + 100);
}

// Counts the messages sent to the lasso's two buttons, first during the drag of a handle and then
// after its release.
TEST_F(FigureTools, LassoHidesItsButtonsWhileAHandleIsDragged)
{
    struct ButtonUi : kFigureUi {
        std::vector<std::pair<int, intptr_t>> sent;
        // Installs itself on construction and puts the previous UI back in its destructor, so the
        // global is also restored when an ASSERT leaves the test early.
        kFigureUi* previous = SetFigureUi(this);
        ~ButtonUi() override { SetFigureUi(previous); }
        intptr_t SendButtonMessage(kToolContext&, int message, intptr_t flag, const kShapePath&,
                                   std::unique_ptr<std::wstring>) override
        {
            sent.emplace_back(message, flag);
            return 0;
        }
    } ui;
    Command(33831);
    Drag(SPoint(0, 800), SPoint(800, 0));
    ASSERT_EQ(Shapes().size(), 1u);
    auto* lasso = dynamic_cast<kLasso*>(Shapes().front());
    ASSERT_TRUE(lasso);
    // This test sets no document in the context, so the lasso is given a path by hand.
    lasso->Ntfy_AddedToDocument(ctx, kShapePath(3, {1, 9}));
    layer->GetShapes().DeselectAll(ctx);
    layer->GetShapes().SelectShape(lasso, ctx);
    // Adding and selecting may have sent messages already; only those of the drag are to be
    // counted.
    ui.sent.clear();
    const WorldRect before = lasso->GetBounds();
    const SPoint corner(before.right, before.top);
    // Counts the 1815 messages with the given flag, where 0 hides a button and 1 shows it.
    const auto count = [&](intptr_t flag) {
        return std::count(ui.sent.begin(), ui.sent.end(), std::pair<int, intptr_t>{1815, flag});
    };
    // The drag of the corner handle starts with the first move: both buttons hide.
    Mouse(MouseKind::LeftDown, kLeft, corner, corner);
    const SPoint to(before.right + 100, before.top + 100);
    Mouse(MouseKind::Move, kLeft, to, corner);
    // One hide for each of the two buttons, and no show until the button is released.
    EXPECT_EQ(count(0), 2);
    EXPECT_EQ(count(1), 0);
    Mouse(MouseKind::LeftUp, 0, to, corner);
    EXPECT_EQ(count(1), 2);
    // Resized by its handle, not moved.
    EXPECT_EQ(lasso->GetBounds().left, before.left);
    // With the left side fixed, growth on the right means a resize; 50 of the 100 dragged units
    // are enough for the check.
    EXPECT_GT(lasso->GetBounds().right, before.right + 50);
}


// In a case document the lasso learns its path when the add runs, not from a caller:
// its buttons are made and shown under the drawing, layer and shape ids; the undo
// removes them, the redo makes them again without showing them, and activating the
// layer gives a lasso without a path its own. (The window answers as the program's
// does: it holds no buttons.)
TEST_F(FigureTools, LassoButtonsFollowTheAddItsUndoAndTheLayer)
{
    struct ButtonUi : kFigureUi {
        // Unlike in the previous test the path is kept too, since the point here is which button
        // each message addresses.
        std::vector<std::tuple<int, intptr_t, kShapePath>> sent;
        kFigureUi* previous = SetFigureUi(this);
        ~ButtonUi() override { SetFigureUi(previous); }
        intptr_t SendButtonMessage(kToolContext&, int message, intptr_t flag, const kShapePath& path,
                                   std::unique_ptr<std::wstring>) override
        {
            sent.emplace_back(message, flag, path);
            return 0;
        }
        // Picks the messages of the given kinds in the order they were sent; a flag of -1 accepts
        // any flag. The order matters, as the results are compared with whole lists.
        std::vector<std::pair<int, kShapePath>> Of(std::initializer_list<int> messages, intptr_t flag = -1) const
        {
            std::vector<std::pair<int, kShapePath>> out;
            for (const auto& [m, f, p] : sent)
                if (std::find(messages.begin(), messages.end(), m) != messages.end() && (flag < 0 || f == flag))
                    out.emplace_back(m, p);
            return out;
        }
    } ui;
    kDocumentServices document;
    kWorkbookServices workbook;
    // With both services in the context the add itself gives the lasso its path.
    ctx.document = &document;
    ctx.workbook = &workbook;
    drawing.SetId(4);  // as a workbook numbers its scenes

    Command(33831);
    Drag(SPoint(0, 800), SPoint(800, 0));
    ASSERT_EQ(Shapes().size(), 1u);
    auto* lasso = dynamic_cast<kLasso*>(Shapes().front());
    ASSERT_TRUE(lasso);
    const kShapePath print(drawing.GetId(), {uint32_t(layer->GetId()), uint32_t(lasso->GetId())});
    kShapePath exportPath = print;
    // The two button paths share the same ids and differ only in this part number.
    exportPath.partId = 1;
    EXPECT_EQ(lasso->PrintButtonPath, print);
    EXPECT_EQ(lasso->ExportButtonPath, exportPath);
    using Sent = std::vector<std::pair<int, kShapePath>>;
    // Both buttons are made before either is shown, the print button first each time.
    EXPECT_EQ(ui.Of({1813, 1815}), (Sent{{1813, print}, {1813, exportPath}, {1815, print}, {1815, exportPath}}));
    EXPECT_EQ(ui.Of({1815}, 1).size(), 2u);

    ui.sent.clear();
    Command(57643);
    ASSERT_TRUE(Shapes().empty());
    // The undo removes both buttons, using the same paths under which they were made.
    EXPECT_EQ(ui.Of({1814}), (Sent{{1814, print}, {1814, exportPath}}));

    ui.sent.clear();
    Command(57644);
    ASSERT_EQ(Shapes().size(), 1u);
    // Asking for 1815 as well makes this check that none was sent: the redo makes the buttons
    // without showing them.
    EXPECT_EQ(ui.Of({1813, 1815}), (Sent{{1813, print}, {1813, exportPath}}));

    // A lasso loaded without a path takes it when its layer becomes active again.
    auto* loaded = new kLasso(new cfRect(SPoint(100, 100), 50, 50, 0.0));
    // Added directly, without a tool or an undo step, so nothing has given it a path yet.
    layer->AddShape(loaded, false);
    ui.sent.clear();
    // The layer is already active; activating it again must still visit its shapes.
    drawing.SetActiveLayer(L"Sketch", &ctx);
    const kShapePath loadedPath(drawing.GetId(), {uint32_t(layer->GetId()), uint32_t(loaded->GetId())});
    EXPECT_EQ(loaded->PrintButtonPath, loadedPath);
    // The lassos are visited in list order, so the first message is for the one drawn earlier.
    EXPECT_EQ(ui.Of({1813}).front(), (std::pair<int, kShapePath>{1813, print}));
    // The new print button is made exactly once, with flag 0.
    EXPECT_EQ(std::count(ui.sent.begin(), ui.sent.end(), std::make_tuple(1813, intptr_t(0), loadedPath)), 1);
}

}  // namespace

namespace {
// A clipboard that holds only a picture.
class PictureClipboard : public kDrawingUi {
public:
    // Empty stands for a clipboard with nothing on it.
    std::vector<uint8_t> dib;
    bool GetClipboard(uint32_t f, std::vector<uint8_t>& out) override
    {
        // ClipboardHas applies the same two conditions, so the state of the paste command and the
        // paste itself agree.
        if (f != ClipFormat::Dib || dib.empty())
            return false;
        // Copied and not moved, so the same picture can be pasted repeatedly.
        out = dib;
        return true;
    }
    bool ClipboardHas(uint32_t f) override { return f == ClipFormat::Dib && !dib.empty(); }
};
}  // namespace

// A paste goes through the bitmap hook that builds a shape from a packed DIB, then becomes one
// undoable add.
TEST_F(FigureTools, PastedPictureBecomesABitmapShapeAtThePoint)
{
    PictureClipboard clip;
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateImage(8, 4, 0x0000FF));
    clip.dib = PackDib(bmp, 24);
    kDrawingUi* old = SetDrawingUi(&clip);
    std::wstring label;
    EXPECT_NE(drawing.Qry_CommandState(57637, label), 0);
    event_cmd paste(&ctx, 57637);
    // The picture's centre goes to this point, which the check of GetCenter below confirms.
    paste.point = SPoint(300, 200);
    drawing.RouteCommand(paste);
    ASSERT_EQ(Shapes().size(), 1u);
    EXPECT_STREQ(Shapes().front()->GetRuntimeClass()->m_lpszClassName, "kBM");
    EXPECT_EQ(Shapes().front()->GetCenter(), SPoint(300, 200));
    EXPECT_EQ(drawing.History().Count(), 1u);
    // Bytes that are no bitmap add nothing; the field-measurement layer takes none.
    clip.dib = {1, 2, 3};
    // The same event is sent again. Three bytes are shorter than any bitmap header, so no shape
    // can be made from them.
    drawing.RouteCommand(paste);
    EXPECT_EQ(Shapes().size(), 1u);
    clip.dib = PackDib(bmp, 24);
    // The name alone decides: after renaming, the command is disabled, and routing it anyway still
    // adds nothing.
    layer->SetName(L"Field Measurements");
    EXPECT_EQ(drawing.Qry_CommandState(57637, label), 0);
    drawing.RouteCommand(paste);
    EXPECT_EQ(Shapes().size(), 1u);
    // The clipboard object is local to this test and must not stay installed.
    SetDrawingUi(old);
}

namespace {
// Messages and a picture clipboard for the typed icon commands.
class IconUi : public PictureClipboard {
public:
    // Collected in order, so a test can read the latest message from the back.
    std::vector<std::wstring> messages;
    void ShowMessage(const std::wstring& text, uint32_t) override { messages.push_back(text); }
};
}  // namespace

// Goes through the three typed commands in turn: making an icon from the "Symbol" layer, copying
// it, and replacing its picture by a paste.
TEST_F(FigureTools, TypedIconCommands)
{
    IconUi ui;
    kDrawingUi* old = SetDrawingUi(&ui);
    // The builder is shared by all drawings. This one clones the layer's first shape, so the layer
    // must not be empty when it is called.
    kDrawing::SetSymbolShapeBuilder([](kLayer& l, const DgmScale&, kDrawing&) {
        return std::unique_ptr<kShape>(l.GetShapes().Shapes().front()->Clone());
    });
    drawing.Exec_TextCommand(ctx, L"iconmake");  // no "Symbol" layer: nothing
    EXPECT_EQ(drawing.GetIconShape(), nullptr);
    EXPECT_TRUE(ui.messages.empty());

    kLayer* symbol = drawing.AddLayer(L"Symbol");
    symbol->AddShape(new kCfWrap(new cfRect(WorldRect{0, 100, 100, 0})), false);
    // Upper case here and lower case above: the typed command is recognised in either.
    drawing.Exec_TextCommand(ctx, L"ICONMAKE");
    kShape* icon = drawing.GetIconShape();
    ASSERT_NE(icon, nullptr);
    EXPECT_STREQ(icon->GetRuntimeClass()->m_lpszClassName, "kBM");
    // The 56 x 32 picture on (0, 0)-(56, 32); bounds include the outline.
    EXPECT_EQ(icon->GetCenter(), SPoint(28, 16));
    // The tolerance of 2 takes in the outline that the bounds add to the 56 units.
    EXPECT_NEAR(icon->GetBounds().right - icon->GetBounds().left, 56, 2);
    EXPECT_NEAR(icon->GetBounds().top - icon->GetBounds().bottom, 32, 2);
    // The property holds the change counter as text, and right after the icon is made it equals
    // the current one.
    EXPECT_EQ(drawing.GetProperty(83), std::to_wstring(drawing.GetChangeCounter()));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], L"Icon was created.");

    drawing.Exec_TextCommand(ctx, L"iconcopy");
    EXPECT_EQ(ui.messages.back(), L"Icon was copied to the clipboard.");

    // A pasted picture goes into the bitmap icon in place.
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateImage(8, 4, 0x00FF00));
    ui.dib = PackDib(bmp, 24);
    drawing.Exec_TextCommand(ctx, L"iconpaste");
    // The same object is kept and only its picture changes, so pointers to the icon stay valid.
    // Its width goes from 56 to the 8 of the pasted picture.
    EXPECT_EQ(drawing.GetIconShape(), icon);
    const WorldRect b = icon->GetBounds();
    EXPECT_NEAR(b.right - b.left, 8, 2);
    EXPECT_EQ(ui.messages.back(), L"Icon pasted from the clipboard.");
    // Static, so it would otherwise outlive this test and affect later ones.
    kDrawing::SetSymbolShapeBuilder(nullptr);
    SetDrawingUi(old);
}

namespace {
// A stand-in of the image family's picture shape, found by its class name.
class kImage : public kCfWrap {
    // Gives the class its runtime name "kImage", which the lookup by class name needs.
    DECLARE_DYNAMIC(kImage)
public:
    kImage() : kCfWrap(new cfRect(WorldRect{0, 1000, 1000, 0})) {}
    kShape* Clone() const override { return new kImage(*this); }
};
IMPLEMENT_DYNAMIC(kImage, kCfWrap)

class NoScriptDocument : public kDocumentServices {};
}  // namespace

// Draws the crop box in three settings: on an ordinary layer, on one named "image" with a picture,
// and there again without a document. Only the second may reach the hook.
TEST_F(FigureTools, CropToolCropsTheImageLayersPicture)
{
    struct Crop {
        std::vector<uint32_t> path;
        WorldRect rect{};
        int action = -1;
    };
    std::vector<Crop> crops;
    // Records the calls instead of cropping. The lambda refers to a local vector, so it has to be
    // removed before the test returns.
    SetCropHook([&](kShape&, const WorldRect& rect, int action, kToolContext&, kCmdMachine& m) {
        crops.push_back({m.GetPath(), rect, action});
    });
    NoScriptDocument document;
    ctx.document = &document;
    // Not an image layer: the box is drawn and dropped.
    Command(33830, L"", L"", L"2");
    ASSERT_TRUE(layer->GetToolShape());
    EXPECT_EQ(layer->GetToolShape()->GetTypeNameId(), 5190);
    Drag(SPoint(100, 900), SPoint(700, 300));
    EXPECT_TRUE(crops.empty());
    EXPECT_TRUE(Shapes().empty());

    layer->SetName(L"image");
    // The id is kept because the hook reports its target by path, not by pointer.
    const int32_t picture = layer->AddShape(new kImage(), false);
    Command(33830, L"", L"", L"2");
    Drag(SPoint(100, 900), SPoint(700, 300));
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
    ASSERT_EQ(crops.size(), 1u);
    // The command's third text "2" arrives as the number 2.
    EXPECT_EQ(crops[0].action, 2);
    // The path names the layer and then the picture found on it, not the crop box.
    EXPECT_EQ(crops[0].path, (std::vector<uint32_t>{uint32_t(layer->GetId()), uint32_t(picture)}));
    // Five units are about one pixel, the precision with which a drawn box can be expected to
    // match.
    EXPECT_NEAR(crops[0].rect.left, 100, 5);
    EXPECT_NEAR(crops[0].rect.right, 700, 5);
    EXPECT_EQ(Shapes().size(), 1u);  // the box itself is never added
    // Without a document nothing is cropped.
    ctx.document = nullptr;
    Command(33830, L"", L"", L"1");
    Drag(SPoint(100, 900), SPoint(700, 300));
    // Still one call, the earlier one: this box was dropped without reaching the hook.
    EXPECT_EQ(crops.size(), 1u);
    SetCropHook(nullptr);
}

namespace {
class ZoomUi : public kDrawingUi {
public:
    std::vector<WorldRect> zooms;
    // Notes the rectangle and does not zoom, so the view keeps its scale.
    void PostZoomRect(void*, const WorldRect& r) override { zooms.push_back(r); }
};
}  // namespace

// The lasso-zoom box is a rectangle of its own kind, prompt and cursor that keeps the
// selection; the drawn box becomes the window's zoom and is never added.
TEST_F(FigureTools, LassoZoomDrawsABoxTheWindowZoomsTo)
{
    ZoomUi ui;
    kDrawingUi* old = SetDrawingUi(&ui);
    // Lies outside the box drawn below, so that the gesture does not touch it.
    auto* kept = new kCfWrap(new cfRect(WorldRect{-400, -100, -300, -200}));
    layer->AddShape(kept, false);
    layer->GetShapes().SelectShape(kept, ctx);
    Command(33810);
    auto* tool = dynamic_cast<kCfWrap*>(layer->GetToolShape());
    ASSERT_TRUE(tool);
    // The figure is checked by class, since a plain rectangle would have another type name, prompt
    // and cursor.
    EXPECT_TRUE(dynamic_cast<cfRectLasso*>(tool->GetFigure()));
    EXPECT_EQ(tool->GetTypeNameId(), 5217);
    EXPECT_EQ(tool->GetCursorId(), 4196);
    std::wstring prompt;
    EXPECT_EQ(tool->GetPromptText(prompt), 1);
    EXPECT_EQ(prompt, LoadResString(5218));
    EXPECT_EQ(layer->GetToolId(), 33810);
    EXPECT_EQ(layer->GetShapes().Selection().size(), 1u);
    Drag(SPoint(100, 900), SPoint(700, 300));
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
    // One request for the whole gesture, sent at its end and not on each move.
    ASSERT_EQ(ui.zooms.size(), 1u);
    EXPECT_NEAR(ui.zooms[0].left, 100, 5);
    EXPECT_NEAR(ui.zooms[0].top, 900, 5);
    EXPECT_NEAR(ui.zooms[0].right, 700, 5);
    EXPECT_NEAR(ui.zooms[0].bottom, 300, 5);
    // The shape kept from before is the only one on the layer.
    EXPECT_EQ(Shapes().size(), 1u);
    SetDrawingUi(old);
}

void InstallLayerFormHooks();  // the forms model's hooks of the layers

// Sets three links on a form: one that names the attachment, one that names an unknown one and one
// without a name. Only the first may be replaced.
TEST(EvidencePictures, LinksGiveWayToTheirAttachmentsPictures)
{
    InstallLayerFormHooks();
    // One attachment whose "Image" layer holds a picture twice as wide as high.
    kAttachColl attachments;
    auto* book = new kWrkBk();
    // Property 17 is the attachment's name, and a link refers to it through its own property 95.
    book->SetProperty(17, L"Photo 1");
    auto* scene = new kDrawing(L"Photo", DgmScale());
    kLayer* images = scene->AddLayer(L"Image");
    auto* picture = new kImage();
    // Replaces the square of the constructor by one of 2000 by 1000, so that fitting it into a
    // square link shows whether the proportions are kept.
    picture->SetFigure(new cfRect(WorldRect{0, 1000, 2000, 0}));
    images->AddShape(picture, false);
    book->Scenes().AddTail(scene);
    attachments.InsertAt(book, 0);

    kLayer form(L"Page");
    const int32_t before = form.AddShape(new kCfWrap(WorldRect{0, 10, 10, 0}), false);
    auto* link = new fiEvidLink(WorldRect{0, 1000, 1000, 0}, L"EvidLink1");
    link->SetProperty(95, L"Photo 1");
    // Set on the link only, to show below that the flag passes to the picture that replaces it.
    link->Exec_FlagSet(1, 0x4000000, true);
    const int32_t linkId = form.AddShape(link, false);
    auto* missing = new fiEvidLink(WorldRect{0, 1000, 1000, 0}, L"EvidLink2");
    missing->SetProperty(95, L"Photo 2");
    form.AddShape(missing, false);
    auto* unnamed = new fiEvidLink(WorldRect{0, 1000, 1000, 0}, L"EvidLink3");
    form.AddShape(unnamed, false);

    form.ReplaceEvidenceLinksWithImages(attachments);

    // Copied into a vector so that places in the order can be checked by index.
    std::vector<kShape*> shapes(form.GetShapes().Shapes().begin(), form.GetShapes().Shapes().end());
    // One link gave way to one picture, so the count stays at four, and the copy stands in the
    // link's old place, second in the order.
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes[0]->GetId(), before);
    auto* copy = dynamic_cast<kImage*>(shapes[1]);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, picture);
    // The copy gets an id of its own; the link's id is no longer found on the layer.
    EXPECT_NE(copy->GetId(), linkId);
    EXPECT_FALSE(form.FindShape(linkId));
    // Fitted into the link's square, centred: the full width, half the height.
    const WorldRect r = copy->GetFigure()->GetBoundRect();
    // The link is 1000 by 1000 and the picture 2000 by 1000, so the factor is 0.5 and the result
    // 1000 by 500. Centring leaves 250 units free above and below, hence 750 and 250.
    EXPECT_NEAR(r.left, 0, 1);
    EXPECT_NEAR(r.right, 1000, 1);
    EXPECT_NEAR(r.top, 750, 1);
    EXPECT_NEAR(r.bottom, 250, 1);
    EXPECT_NE(copy->Qry_Flag(1, 0x4000000), 0u);
    // Links without a known attachment stay.
    EXPECT_EQ(shapes[2], missing);
    EXPECT_EQ(shapes[3], unnamed);
    // The attachment's own picture is untouched.
    EXPECT_EQ(picture->GetFigure()->GetBoundRect().right, 2000);
}

// Typing an asterisk and a class name adds a sample of that class with a preset name and size. The
// table holds what each sample must look like.
TEST(FormSamples, TypedSamplesOfTheFormItems)
{
    InstallLayerFormHooks();
    kToolContext ctx;
    kLayer layer(L"Page");
    const struct {
        const wchar_t* text;
        const char* cls;
        const wchar_t* name;
        WorldRect rect;
    } rows[] = {
        {L"*fiLtSeq", "fiLtSeq", L"LtSeq1", {0, 0, 14400, -14400}},
        {L"*fiHighlightRgn", "fiHighlightRgn", L"item", {0, 0, 1440, -250}},
        {L"*fiFormRow", "fiFormRow", L"RowManager", {0, 0, 1440, -250}},
        {L"*fiText", "fiText", L"text1", {0, 0, 1440, -250}},
        {L"*FICBOX", "fiCBox", L"cbox1", {0, 0, 1440, -1440}},
        {L"*fiCombo", "fiCombo", L"Combo1", {0, 0, 14400, -14400}},
        {L"*fiEvidLink", "fiEvidLink", L"EvidLink1", {0, 0, 14400, -14400}},
        {L"*fiBtn", "fiBtn", L"Btn", {0, 0, 14400, -14400}},
    };
    for (const auto& r : rows) {
        // Names the class in each failure message, as the checks are the same for all rows.
        SCOPED_TRACE(r.cls);
        EXPECT_EQ(layer.Exec_TextCommand(ctx, r.text), 1);
        // Each sample is appended, so the one just made is the last.
        kShape* s = layer.GetShapes().Shapes().back();
        EXPECT_STREQ(s->GetRuntimeClass()->m_lpszClassName, r.cls);
        EXPECT_EQ(s->GetProperty(17), r.name);
        // Figure wraps are measured by the bare figure, because their bounds also take in the
        // outline; other shapes have only their bounds to compare.
        const WorldRect b = s->Qry_AsFigureWrap() ? s->Qry_AsFigureWrap()->GetFigure()->GetBoundRect() : s->GetBounds();
        EXPECT_EQ(b.left, r.rect.left);
        EXPECT_EQ(b.right, r.rect.right);
        // The larger value is taken as the top, so the check holds whichever way round the
        // rectangle stores its vertical sides. The samples hang down from 0, with bottoms such as
        // -14400.
        EXPECT_EQ(std::max(b.top, b.bottom), r.rect.top);
        EXPECT_EQ(std::min(b.top, b.bottom), r.rect.bottom);
    }
    kShape* text = layer.FindShapeByName(L"text1");
    ASSERT_TRUE(text);
    EXPECT_NE(text->Qry_Flag(6, 0x2000), 0u);
    // The light-sequence field answers the mouse in form entry and starts without lamps.
    kShape* signal = layer.FindShapeByName(L"LtSeq1");
    ASSERT_TRUE(signal);
    EXPECT_NE(signal->Qry_Flag(6, 0x10), 0u);
    // The static_cast relies on this name belonging to the fiLtSeq sample, whose class and name
    // were checked in the loop.
    EXPECT_TRUE(static_cast<fiLtSeq*>(signal)->Lamps.empty());
}
