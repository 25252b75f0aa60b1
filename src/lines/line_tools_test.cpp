// Tools of the line family driven through a drawing: each gesture ends in one
// undoable add whose undo and redo restore the layer's bytes.
#include <gtest/gtest.h>

#include <functional>

#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "figures/poly.h"
#include "lines/callout.h"
#include "lines/crater.h"
#include "core/log.h"
#include "capture/image/is_image.h"
#include "drawing/icon_layer.h"
#include "figures/bitmap_shape.h"
#include "tests/support/temp_dir.h"
#include "lines/ln_shadow.h"
#include "lines/ln_symb.h"
#include "lines/multi_fig_wrap.h"
#include "core/settings_mgr.h"
#include "shapes/dgm_scale.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "figures/lasso.h"
#include "lines/free_stripe.h"
#include "lines/icon.h"
#include "lines/nav_item.h"
#include "shapes/text_style.h"
#include "lines/line_tools.h"
#include "lines/ln_wrap.h"
#include "lines/parking.h"
#include "lines/tape.h"
#include "platform/gdi/emf_recorder.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/style.h"

namespace {

// Held-button mask passed with presses and with the moves of a drag. Releases and hovering moves
// pass 0, so the gestures below differ in this argument as well as in the event kind.
constexpr int kLeft = 0x1;

// Swallows invalidation requests, so a tool can ask for a repaint although no real window exists.
// What a test wants to see of the drawing itself it reads from the pixels of the fixture's image.
class NullWindow : public kViewWindow {
public:
    void InvalidateDeviceRect(const RECT&, bool) override {}
};

// Joins one drawing, one active layer and a memory image through a tool context. A test picks a
// tool with Command, feeds it with Mouse or Drag, then reads the outcome from the layer's shape
// list, its tool shape and the undo history. The context holds plain pointers to the other
// members, so it must not be used beyond the fixture's life.
class LineTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs without a device context.
        ASSERT_TRUE(image.CreateImageDC(400, 400));
        dc = std::make_unique<SDC>(&image, &drawing.GetScale(), 1);
        // The world rectangle asked for spans 2000 units each way, from -500 to 1500, and the
        // gestures of these tests stay inside it.
        dc->FitWorldToDevice(RECT{0, 0, 400, 400}, WorldRect{-500, 1500, 1500, -500}, 0);
        dc->m_interactive = 1;
        ctx.dc = dc.get();
        ctx.window = &window;
        ctx.drawing = &drawing;
        layer = drawing.AddLayer(L"Sketch");
        // Takes the context, so its device context, window and drawing are filled in above before
        // the layer is activated.
        drawing.SetActiveLayer(L"Sketch", &ctx);
        // Repeated for each test, so the makers are present even if an earlier test in the same
        // process cleared them.
        InstallLineTools();
    }

    // The press point travels with every event, not just the press. The caller has to keep passing
    // the point where the button last went down, as Drag does with its start.
    void Mouse(int kind, int keys, SPoint p, SPoint press)
    {
        event_mouse e(&ctx, kind, keys, p, press);
        drawing.RouteMouseEvent(e);
    }
    // Sends press, a move to the midpoint, a move to the end and a release there. From (100, 900)
    // to (900, 300) the middle move lands on (500, 600), so a tool sees its shape stretched in two
    // steps before the release ends it.
    void Drag(SPoint from, SPoint to)
    {
        Mouse(MouseKind::LeftDown, kLeft, from, from);
        Mouse(MouseKind::Move, kLeft, SPoint((from.x + to.x) / 2, (from.y + to.y) / 2), from);
        Mouse(MouseKind::Move, kLeft, to, from);
        Mouse(MouseKind::LeftUp, 0, to, from);
    }
    // Sends a command with up to two texts; the first carries the symbol name for the symbol
    // command. The further argument that selects annotation mode cannot be passed here, so the
    // test for that mode builds its events itself.
    void Command(int id, std::wstring t1 = {}, std::wstring t2 = {})
    {
        event_cmd e(&ctx, id, std::move(t1), std::move(t2));
        drawing.RouteCommand(e);
    }
    // Joins the saved form of the shapes in list order, so a change of content or of order shows
    // up in a comparison. An empty layer gives an empty vector. Comparing bytes rather than
    // pointers lets redo bring back a different object as long as it saves the same.
    std::vector<uint8_t> LayerBytes()
    {
        std::vector<uint8_t> out;
        for (kShape* s : layer->GetShapes().Shapes()) {
            auto b = SaveObjectToMemory(*s);
            out.insert(out.end(), b->begin(), b->end());
        }
        return out;
    }
    const std::list<kShape*>& Shapes() { return layer->GetShapes().Shapes(); }
    // RemoveShape hands the shape back and the caller deletes it. The front is read anew on each
    // pass because the list shrinks. Clearing the history afterwards drops the steps made for the
    // deleted shapes and lets the next case count from 0.
    void ClearLayer()
    {
        while (!Shapes().empty())
            delete layer->RemoveShape(Shapes().front()->GetId());
        drawing.History().Clear();
    }

    // Declared before dc, which is built on its address, so dc is destroyed first.
    CDC image;
    std::unique_ptr<SDC> dc;
    NullWindow window;
    kToolContext ctx;
    kDrawing drawing;
    // The pointer AddLayer returned; the fixture borrows it and does not delete it.
    kLayer* layer = nullptr;
};

// Runs the same cycle for each tool: command, drag, one shape of the expected class, one history
// step, undo to an empty layer, redo to identical bytes. The layer and history are cleared per
// row, so the counts of 1 belong to that row alone.
TEST_F(LineTools, EachGestureEndsInOneUndoableAdd)
{
    struct Row {
        int command;
        const char* cls;
        // What GetToolId must report while the tool is active. It equals the command in these
        // rows, but it need not: the highlighter's command 33828 is recorded as 33816 in
        // SeedsCarryTheirDefaults.
        int recordedId;
    };
    const Row rows[] = {
        {33811, "kLnWrap", 33811},     // line
        {33801, "kLnWrap", 33801},     // arc
        {33807, "kLnWrap", 33807},     // dimension line
        {33812, "kLnTp", 33812},       // measuring tape
        {33822, "kFrStrp", 33822},     // stripe
        {33815, "kLnParking", 33815},  // parking stalls
        {33803, "kCallout", 33803},    // callout
        {33832, "kCrater", 33832},     // blast crater
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        ClearLayer();
        Command(r.command);
        // Fatal, because without an active tool the drag would not draw, and the later reading of
        // the first shape would have nothing to read.
        ASSERT_EQ(drawing.Qry_HasActiveTool(), 1);
        EXPECT_EQ(layer->GetToolId(), r.recordedId);
        EXPECT_TRUE(Shapes().empty());  // the seed is no part of the layer
        Drag(SPoint(100, 900), SPoint(900, 300));
        EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
        ASSERT_EQ(Shapes().size(), 1u);
        kShape* s = Shapes().front();
        EXPECT_STREQ(s->GetRuntimeClass()->m_lpszClassName, r.cls);
        const WorldRect b = s->GetBounds();
        // The drag is 800 units wide, from 100 to 900. The lower limit of 500 proves that the
        // shape followed the pointer while leaving room for classes whose bounds are not exactly
        // the dragged box.
        EXPECT_GT(b.right - b.left, 500);
        EXPECT_EQ(drawing.History().Count(), 1u);
        const std::vector<uint8_t> added = LayerBytes();
        Command(57643);  // undo
        EXPECT_TRUE(Shapes().empty());
        Command(57644);  // redo
        EXPECT_EQ(LayerBytes(), added);
    }
}

// Connected lines are drawn corner by corner: a click adds a corner, the pointer
// stretches the segment after it, Esc takes the corner placed last back, the right button
// or Enter ends the chain without the segment on the pointer; with fewer than two
// segments the tool ends with nothing. A held button draws freehand pieces, the last
// of which is the one on the pointer.
TEST_F(LineTools, ConnectedLinesAreDrawnCornerByCorner)
{
    // One event passed to Mouse. The kinds 23 and 24 used in the rows are the ones the row names
    // call Esc and Enter; they enter through the mouse route here, whereas
    // EscapeAndRightClickAddNothing sends a keyboard event.
    struct Ev {
        int kind;
        int keys;
        SPoint p;
    };
    // Turns each point into a hovering move, a press and a release, so four corners give twelve
    // events. The move comes first, so the segment on the pointer already reaches the corner when
    // the press fixes it.
    auto clicks = [](std::vector<SPoint> pts) {
        std::vector<Ev> out;
        for (const SPoint& p : pts) {
            out.push_back({MouseKind::Move, 0, p});
            out.push_back({MouseKind::LeftDown, kLeft, p});
            out.push_back({MouseKind::LeftUp, 0, p});
        }
        return out;
    };
    // Both lists are taken by value, so appending to the first leaves the caller's events
    // untouched.
    auto with = [](std::vector<Ev> a, std::vector<Ev> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Three sides of a square of 1000 units: three segments, hence four points in a finished
    // chain.
    const std::vector<SPoint> corners{{0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}};
    struct Row {
        const char* name;
        std::vector<Ev> events;
        bool toolLeft;
        // An empty list means that no shape may have been added, whether the tool is still active
        // or has ended.
        std::vector<SPoint> points;  // of the saved chain: every segment's start, then the end
    };
    // In the ending rows the last event lies at (500, 500), a point missing from the expected
    // chain because the segment on the pointer is dropped. Esc removes (0, 0) before Enter,
    // leaving three points. In the freehand row the moves to x 500 and 1000 make two pieces; the
    // second is still on the pointer at the right click, so the chain stops at (500, 1000).
    const Row rows[] = {
        {"Enter ends the chain at the last click", with(clicks(corners), {{24, 0, {500, 500}}}), false,
         {{0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}}},
        {"the right button ends it too", with(clicks(corners), {{MouseKind::RightUp, 0, {500, 500}}}), false,
         {{0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}}},
        {"Esc takes the last corner back", with(clicks(corners), {{23, 0, {500, 500}}, {24, 0, {500, 500}}}), false,
         {{0, 1000}, {1000, 1000}, {1000, 0}}},
        {"a release goes on drawing", with(clicks({{0, 1000}, {1000, 1000}}), {{MouseKind::Move, 0, {1000, 0}}}),
         true, {}},
        {"one click and Enter draw nothing",
         with(clicks({{0, 1000}}), {{MouseKind::Move, 0, {1000, 1000}}, {24, 0, {1000, 1000}}}), false, {}},
        {"Esc on the first segment ends the tool", with(clicks({{0, 1000}}), {{23, 0, {500, 1000}}}), false, {}},
        {"a held button draws freehand pieces",
         with({{MouseKind::LeftDown, kLeft, {0, 1000}}, {MouseKind::Move, kLeft, {500, 1000}},
               {MouseKind::Move, kLeft, {1000, 1000}}, {MouseKind::LeftUp, 0, {1000, 1000}}},
              {{MouseKind::RightUp, 0, {1000, 1000}}}),
         false, {{0, 1000}, {500, 1000}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The row that goes on drawing leaves its tool active. Choosing connected lines while they
        // are active switches them off, so without this the next row would end the old tool
        // instead of starting its own.
        if (drawing.Qry_HasActiveTool())
            layer->ClearTool();
        ClearLayer();
        const std::vector<uint8_t> before = LayerBytes();
        Command(33816);
        // Kept across the events of a row and changed only by a press, so moves and releases carry
        // the point of the latest click.
        SPoint press;
        for (const Ev& e : r.events) {
            if (e.kind == MouseKind::LeftDown)
                press = e.p;
            Mouse(e.kind, e.keys, e.p, press);
        }
        EXPECT_EQ(drawing.Qry_HasActiveTool() != 0, r.toolLeft);
        ASSERT_EQ(Shapes().size(), r.points.empty() ? 0u : 1u);
        // Rows that draw nothing stop here, since there is neither a chain to read nor a step to
        // undo.
        if (r.points.empty())
            continue;
        auto* line = dynamic_cast<kLnWrap*>(Shapes().front());
        ASSERT_TRUE(line);
        auto* chain = dynamic_cast<olPolyArc*>(line->GetUnwrappedOutline());
        ASSERT_TRUE(chain);
        // A segment gives its start here, so the chain's own end point is added after the loop:
        // three segments yield three starts plus one end, the four corners.
        std::vector<SPoint> points;
        for (const auto& seg : chain->Segments)
            points.push_back(seg->PtStart);
        points.push_back(chain->GetEndPoint());
        EXPECT_EQ(points, r.points);
        // One step, undone and redone as bytes.
        EXPECT_EQ(drawing.History().Count(), 1u);
        const std::vector<uint8_t> after = LayerBytes();
        Command(57643);
        EXPECT_EQ(LayerBytes(), before);
        Command(57644);
        EXPECT_EQ(LayerBytes(), after);
    }
    if (drawing.Qry_HasActiveTool())
        layer->ClearTool();
}

// Reads the shape each tool command prepares before any mouse event has touched it. The order of
// commands matters: repeating the command of an active tool of this group ends it, so most blocks
// switch their tool off before the next begins.
TEST_F(LineTools, SeedsCarryTheirDefaults)
{
    // Highlighter: yellow, marked, recorded as connected lines; connected lines then
    // ends it (same kind) and leaves no tool.
    Command(33828);
    ASSERT_EQ(drawing.Qry_HasActiveTool(), 1);
    EXPECT_EQ(layer->GetToolId(), 33816);
    auto* hl = dynamic_cast<kLnWrap*>(layer->GetToolShape());
    ASSERT_TRUE(hl);
    EXPECT_TRUE(dynamic_cast<olPolyArc*>(hl->GetUnwrappedOutline()));
    EXPECT_NE(hl->Qry_Flag(LnWrapFlag::kGroup, LnWrapFlag::HighlighterPrompt), 0u);
    viColor line;
    ASSERT_TRUE(hl->GetStyle().GetLineColor(line));
    // Colours hold red in the lowest byte and blue in the third, so 0x00FFFF is red plus green,
    // which is yellow, and the callout's 0x0000FF is pure red.
    EXPECT_EQ(line.GetColor(), 0x00FFFFu);
    // Six pixels expressed in world units and cut to an integer, so the seed's weight depends on
    // the view at the moment the tool is chosen.
    EXPECT_EQ(hl->GetStyle().GetDrawnLineWeight(), int32_t(2 * 3 * dc->GetWorldPerPixel()));
    Command(33816);
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);

    // Dimension line: nominal length, both arrowheads, the prompt flag.
    Command(33807);
    auto* dim = dynamic_cast<kLnWrap*>(layer->GetToolShape());
    ASSERT_TRUE(dim);
    EXPECT_EQ(dim->DimensionFlag, 1);
    EXPECT_TRUE(dim->AtStart() && dim->AtStop());
    EXPECT_NE(dim->Qry_Flag(LnWrapFlag::kGroup, LnWrapFlag::DimensionLinePrompt), 0u);
    // A lower limit with one unit of slack, because this measures the whole shape's bounds. The
    // exact length is checked on the bare figure in DrawingsMakeDefaultAndDimensionLines.
    EXPECT_EQ(dim->GetBounds().right - dim->GetBounds().left >= drawing.GetNominalSize() - 1, true);
    Command(33807);  // chosen again: off
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);

    // Callout: a red arrow, an empty text (the box is sized for the placeholder), no
    // step left behind.
    Command(33803);
    auto* co = dynamic_cast<kCallout*>(layer->GetToolShape());
    ASSERT_TRUE(co);
    EXPECT_EQ(co->Term.Style, 1);
    EXPECT_EQ(co->Term.WidthLu, lnTerm::DefaultSize(&drawing));
    ASSERT_TRUE(co->GetStyle().GetLineColor(line));
    EXPECT_EQ(line.GetColor(), 0x0000FFu);
    // Integer division: an arrowhead 104 units wide goes with a line weight of 20.
    EXPECT_EQ(co->GetStyle().GetDrawnLineWeight(), co->Term.WidthLu / 5);
    EXPECT_TRUE(co->GetText().empty());
    EXPECT_TRUE(Shapes().empty());
    EXPECT_EQ(drawing.History().Count(), 0u);
    // Leaves the layer without a tool and starts no other. Repeating the tool's own command is no
    // general substitute, because the crater restarts when chosen again.
    Command(33001);
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);

    // Parking stalls and stripe: stall sizes and stripe width from the settings.
    const DgmScale& scale = drawing.GetScale();
    Command(33815);
    auto* park = dynamic_cast<kLnParking*>(layer->GetToolShape());
    ASSERT_TRUE(park);
    // The expected sizes come from the same settings lookup, with the same key and fallbacks,
    // instead of fixed numbers. The test therefore holds for whatever stall and stripe sizes the
    // settings contain.
    EXPECT_EQ(park->StallWidth, scale.ReadLengthSetting(L"StreetDefaults", L"ParkingStallWidth", L"8.5 ft", 1020));
    EXPECT_EQ(park->StallLength, scale.ReadLengthSetting(L"StreetDefaults", L"ParkingStallLength", L"18 ft", 2160));
    const int32_t stripe = scale.ReadLengthSetting(L"StreetDefaults", L"StripeWidth", L"4 in", 5);
    EXPECT_EQ(park->GetStyle().GetDrawnLineWeight(), stripe);
    Command(33822);
    auto* strp = dynamic_cast<kFrStrp*>(layer->GetToolShape());
    ASSERT_TRUE(strp);
    EXPECT_EQ(strp->GetStyle().GetDrawnLineWeight(), stripe);
    Command(33822);
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
}

// Checks that the crater tool reads its text colour from the user settings, along with the fixed
// size, depth and font of the seed.
TEST_F(LineTools, CraterSeedIsABoldStarInTheCraterColour)
{
    // The environment is shared by all scales, so the test keeps a copy, swaps in its own settings
    // store for one command and puts the copy back at once. The store is a local object, and
    // restoring before the first assertion keeps the shared environment from pointing at it after
    // the test.
    const DgmScaleEnvironment saved = DgmScale::Environment();
    CSettingsMgr store;
    DgmScaleEnvironment env = saved;
    env.userSettings = &store;
    DgmScale::SetEnvironment(env);
    // Written before the command because the seed takes its colour when it is made. By the time
    // the colour is checked the old environment is back, so the value must have been stored in the
    // shape.
    store.WriteProfileInt(L"Colors", L"CraterToolText", 0x123456);
    Command(33832);
    DgmScale::SetEnvironment(saved);
    auto* crater = dynamic_cast<kCrater*>(layer->GetToolShape());
    ASSERT_TRUE(crater);
    EXPECT_EQ(layer->GetToolId(), 33832);
    const WorldRect b = crater->Ellipse.GetBoxBoundRect();
    // The seed is 1000 units wide; the crater added by the typed sample in
    // TypedSamplesOfTheLineKinds is 5000.
    EXPECT_EQ(b.right - b.left, 1000);
    EXPECT_EQ(crater->Depth, 2500.0);
    EXPECT_EQ(crater->GetText(), L"*");
    auto* text = dynamic_cast<ksText*>(crater->GetStyle().FindText());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->TextColor.GetColor(), 0x123456u);
    EXPECT_EQ(text->Font.lfWeight, 700);
    // In a Windows LOGFONT a negative height asks for the character height rather than the cell
    // height, and weight 700 is bold.
    EXPECT_EQ(text->Font.lfHeight, -400);
    // Chosen again: the crater tool restarts rather than switching off.
    Command(33832);
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 1);
}

// The last argument of the command event, "1", is what distinguishes these commands from the plain
// ones above. The second command is sent with the crater tool still active, so it also shows one
// tool replacing another.
TEST_F(LineTools, AnnotationModeStylesCraterAndCallout)
{
    const DgmScale& scale = drawing.GetScale();
    {
        event_cmd e(&ctx, 33832, L"", L"", L"1");
        drawing.RouteCommand(e);
    }
    ASSERT_TRUE(layer->GetToolShape());
    // A twip is a twentieth of a point, so the crater's 40 twips are a 2 point line and the
    // callout's 30 are 1.5 points, converted by the drawing's scale.
    EXPECT_EQ(layer->GetToolShape()->GetStyle().GetDrawnLineWeight(), scale.TwipsToLu(40));
    {
        event_cmd e(&ctx, 33803, L"", L"", L"1");
        drawing.RouteCommand(e);
    }
    kShape* co = layer->GetToolShape();
    ASSERT_TRUE(dynamic_cast<kCallout*>(co));
    EXPECT_EQ(co->GetStyle().GetDrawnLineWeight(), scale.TwipsToLu(30));
    viColor c;
    ASSERT_TRUE(co->GetStyle().GetLineColor(c));
    EXPECT_EQ(c.GetColor(), 0x0000FFu);
    ASSERT_TRUE(co->GetStyle().GetFillColor(c));
    EXPECT_EQ(c.GetColor(), 0xFFFFFFu);
    // The text colour is checked only if the style holds a text part; a callout without one passes
    // as well.
    if (auto* text = dynamic_cast<ksText*>(co->GetStyle().FindText())) {
        EXPECT_EQ(text->TextColor.GetColor(), 0u);
    }
}

// Asks the drawing directly for lines, with no tool or gesture. The results are not in the layer,
// so the unique pointers own them.
TEST_F(LineTools, DrawingsMakeDefaultAndDimensionLines)
{
    drawing.SetProperty(82, L"3");
    const uint32_t id = uint32_t(layer->GetId());
    std::unique_ptr<kShape> plain(drawing.CreateDefaultLine(id));
    std::unique_ptr<kShape> dim(drawing.CreateDimensionLine(id));
    auto* p = dynamic_cast<kLnWrap*>(plain.get());
    auto* d = dynamic_cast<kLnWrap*>(dim.get());
    ASSERT_TRUE(p && d);
    for (kLnWrap* l : {p, d}) {
        const outlineFigure* f = l->GetBaseFigure();
        ASSERT_TRUE(f);
        // Measures the bare figure instead of the shape's bounds, so line weight and arrowheads
        // play no part and the length can be compared exactly.
        EXPECT_EQ(f->GetBoundRect().right - f->GetBoundRect().left, drawing.GetNominalSize());
    }
    EXPECT_EQ(p->DimensionFlag, 0);
    EXPECT_FALSE(p->AtStart() || p->AtStop());
    EXPECT_EQ(d->DimensionFlag, 1);
    EXPECT_TRUE(d->GetText().empty());
}

// An icon built from a shape holds two components: a copy of the shape first, then a box with its
// label. Property 18 of the shape becomes the label text, and property 8 is carried over to the
// icon.
TEST(LabeledIcons, ShapeAboveItsLabelBox)
{
    kCfWrap shape(new cfRect(SPoint(500, 500), 80, 60, 0.0));
    shape.SetProperty(18, L"Cone");
    shape.SetProperty(8, L"cone.png");
    ksText style;
    std::unique_ptr<kShape> icon(shape.CreateLabeledIcon(100, 40, style));
    ASSERT_TRUE(icon);
    auto* i = dynamic_cast<kIcon*>(icon.get());
    ASSERT_TRUE(i);
    EXPECT_EQ(i->GetProperty(8), L"cone.png");
    ASSERT_EQ(i->Components.GetCount(), 2u);
    const kShape* copy = i->Components.Shapes().front();
    const kShape* box = i->Components.Shapes().back();
    // The source is centred at (500, 500); the copy is moved so that its top edge is at y 0 and
    // its centre at x 0, which gives the label box a fixed reference.
    EXPECT_EQ(copy->GetBounds().top, 0);
    EXPECT_EQ(copy->GetCenter().x, 0);
    // The 100 x 40 box lies one unit below the clone: for a clone 60 high its centre
    // is (0, -81) and its top edge -61.
    const WorldRect cb = copy->GetBounds();
    const int32_t height = cb.top - cb.bottom;
    // The bounds can exceed the rectangle's height of 60, so the label position below is worked
    // out from the measured height.
    EXPECT_GE(height, 60);
    EXPECT_EQ(box->GetCenter(), SPoint(0, -height - 20 - 1));
    auto* wrap = dynamic_cast<const kCfWrap*>(box);
    ASSERT_TRUE(wrap);
    EXPECT_EQ(wrap->GetBaseFigure()->GetHeight(), 40);
    EXPECT_EQ(wrap->GetBaseFigure()->GetBoxCenter().y + 40 / 2, cb.bottom - 1);  // top edge
    EXPECT_EQ(box->GetText(), L"Cone");
    auto* t = dynamic_cast<const ksText*>(const_cast<kShape*>(box)->GetStyle().FindText());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->AlignHorz, 1);
    EXPECT_EQ(t->AlignVert, 0);
    EXPECT_EQ(t->MarginPts, 0);
    EXPECT_EQ(t->Constraints, 1);
}

// A tip needs both the cut flag and a text. Of the four parts, two are not cut and one is cut but
// empty, so a single tip remains.
TEST(LabeledIcons, NavigatorItemsGiveTheTipsOfCutTexts)
{
    // Builds a text box and sets the cut flag by hand, so no text has to be laid out to find out
    // whether it fits. The box is handed to a navigator item and not deleted here.
    auto part = [](const std::wstring& text, bool cut) {
        auto* p = new kCfWrap(new cfRect(SPoint(0, 0), 100, 20, 0.0));
        p->SetText(nullptr, {}, text);
        if (cut)
            p->FlagWord |= NavProp::CutFlag;
        return static_cast<kShape*>(p);
    };
    kLayer layer(L"Icons");
    std::vector<kShape*> first{part(L"short", false), part(L"", true), part(L"A long title of a page", true)};
    layer.AddShape(new kNavItem(first), false);
    std::vector<kShape*> second{part(L"fits", false)};
    layer.AddShape(new kNavItem(second), false);
    std::vector<kIconToolTip> tips;
    layer.CollectToolTips(tips);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].text, L"A long title of a page");
    // The tip must also cover an area with some width, or no pointer position could bring it up.
    EXPECT_GT(tips[0].rect.right - tips[0].rect.left, 0);
}

// Breaks off three tools in mid-drag: the button is down and the pointer has moved when key 27,
// Escape, arrives, and no release follows. The history is checked once at the end, so it must have
// stayed empty through all three.
TEST_F(LineTools, EscapeAndRightClickAddNothing)
{
    for (int id : {33811, 33803, 33822}) {
        SCOPED_TRACE(id);
        Command(id);
        Mouse(MouseKind::LeftDown, kLeft, SPoint(0, 0), SPoint(0, 0));
        Mouse(MouseKind::Move, kLeft, SPoint(600, 600), SPoint(0, 0));
        event_keyboard esc(&ctx, 0, 27, 1, 0);
        drawing.RouteKeyboardEvent(esc);
        EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
        EXPECT_TRUE(Shapes().empty());
    }
    EXPECT_EQ(drawing.History().Count(), 0u);
}

// A line dragged whole or by a handle shows its outline in XOR while the button is held;
// each step erases the one before (on white: black marks). The view maps a unit to a pixel.
TEST_F(LineTools, DraggedLinesShowTheirOutline)
{
    // A press, two pointer positions, the pixel each outline must blacken, and the line's end
    // after the release. The line starts as (100, 100) to (300, 100). Moved whole by 100 and then
    // 200 units, its middle passes (200, 200) and (200, 300) and its end stops at (300, 300).
    // Pulled by the end to (300, 300), it crosses (200, 200); with the end at (300, 200) its
    // middle is (200, 150).
    struct Row {
        const char* name;
        SPoint press, first, second;
        POINT firstPx, secondPx;
        SPoint end;
    };
    const Row rows[] = {
        {"whole line", {200, 100}, {200, 200}, {200, 300}, {200, 200}, {200, 300}, {300, 300}},
        {"end handle", {300, 100}, {300, 300}, {300, 200}, {200, 200}, {200, 150}, {300, 200}},
    };
    const COLORREF black = RGB(0, 0, 0), white = RGB(0xFF, 0xFF, 0xFF);
    auto px = [&](POINT p) { return image.GetImage()->GetPixel(p.x, p.y); };
    // Returns nothing, so a failed assertion leaves just this lambda and the loop goes on with the
    // next row. The layer owns the line, and ClearLayer deletes it before the next case adds its
    // own.
    auto drag = [&](const Row& r) {
        auto* line = new kLnWrap(new olLn(SPoint(100, 100), SPoint(300, 100)));
        layer->AddShape(line, false);
        // A click selects the line, so that its handles take the next press.
        Mouse(MouseKind::LeftDown, kLeft, SPoint(200, 100), SPoint(200, 100));
        Mouse(MouseKind::LeftUp, 0, SPoint(200, 100), SPoint(200, 100));
        ASSERT_EQ(layer->GetShapes().Selection().size(), 1u);
        Mouse(MouseKind::LeftDown, kLeft, r.press, r.press);
        Mouse(MouseKind::Move, kLeft, r.first, r.press);
        // The line counts as dragged from the first move until the release, and its outline is
        // drawn during that span.
        ASSERT_TRUE(line->Qry_IsBeingDragged());
        EXPECT_EQ(px(r.firstPx), black);
        Mouse(MouseKind::Move, kLeft, r.second, r.press);
        // The same pixel was black one step earlier. White again means that the second move drew
        // the first outline over once more before showing the new one.
        EXPECT_EQ(px(r.firstPx), white);
        EXPECT_EQ(px(r.secondPx), black);
        Mouse(MouseKind::LeftUp, 0, r.second, r.press);
        EXPECT_FALSE(line->Qry_IsBeingDragged());
        EXPECT_EQ(line->Outline.GetEndPoint(), r.end);
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ClearLayer();
        drag(r);
    }
}

}  // namespace

namespace {
// A layer of line-symbol parts: an axis along x, then whatever the case adds.
struct LineSymbolLayer {
    kDrawing drawing;
    kLayer* layer = nullptr;
    kLnWrap* axis = nullptr;
    LineSymbolLayer()
    {
        // The symbol tests run without the LineTools fixture, so the makers are installed here.
        InstallLineTools();
        layer = drawing.AddLayer(L"Symbol");
        axis = new kLnWrap(new olLn(SPoint(0, 0), SPoint(1000, 0)));
        // This flag marks the line as the axis the other parts are measured from. It does not make
        // the axis visible; that takes LnSymbDrawAxis as well.
        axis->Exec_FlagSet(LnWrapFlag::kGroup, LnWrapFlag::LnSymbAxis, true);
        layer->AddShape(axis, false);
    }
    kLnWrap* AddLine(SPoint a, SPoint b, uint32_t flags)
    {
        auto* line = new kLnWrap(new olLn(a, b));
        if (flags)
            line->Exec_FlagSet(LnWrapFlag::kGroup, flags, true);
        layer->AddShape(line, false);
        return line;
    }
    kCfWrap* AddCircle(SPoint c)
    {
        auto* s = new kCfWrap();
        s->SetFigure(new cfCirc(c, 40));
        layer->AddShape(s, false);
        return s;
    }
    // The caller owns the result, which is null when the layer yields no part to draw. The layer
    // and its shapes stay as they are, so a test can still read them afterwards.
    std::unique_ptr<kShape> Build() { return layer->BuildSymbolShape(drawing.GetScale(), drawing); }
};
} // namespace

// Covers each way a shape can become a part. Stretched lines, and the axis if drawn, turn into
// kLnShadow parts with an offset from the axis; circles turn into kMultiFigWrap parts with a
// position along it and a Mode for their repetition. Parts keep the order in which the shapes were
// added, which the indices below rely on.
TEST(LineSymbols, PartsFollowTheAxis)
{
    LineSymbolLayer l;
    // Gives the axis a part of its own at index 0, making six parts from six shapes. Without the
    // flag the axis would only guide the others.
    l.axis->Exec_FlagSet(LnWrapFlag::kGroup, LnWrapFlag::LnSymbDrawAxis, true);
    l.AddLine(SPoint(0, 100), SPoint(1000, 100), LnWrapFlag::LnSymbStretch);
    l.AddLine(SPoint(300, -50), SPoint(900, -50), LnWrapFlag::LnSymbStretch);
    l.AddCircle(SPoint(200, 30));
    kCfWrap* stop = l.AddCircle(SPoint(500, 0));
    // This flag is what turns the circle's Mode into -2 below; without it, the circle would repeat
    // along the axis like the first one.
    stop->Exec_FlagSet(1, 0x80, true);
    kCfWrap* repeated = l.AddCircle(SPoint(100, 0));
    // The spacing is given as text in user units, so the expected Mode is obtained by parsing the
    // same text with the drawing's scale.
    repeated->SetProperty(28, L"250");
    std::unique_ptr<kShape> built = l.Build();
    auto* symbol = dynamic_cast<kLnSymb*>(built.get());
    ASSERT_TRUE(symbol);
    std::vector<kShape*> parts(symbol->Parts.Shapes().begin(), symbol->Parts.Shapes().end());
    ASSERT_EQ(parts.size(), 6u);
    auto* drawn = dynamic_cast<kLnShadow*>(parts[0]);
    auto* above = dynamic_cast<kLnShadow*>(parts[1]);
    auto* below = dynamic_cast<kLnShadow*>(parts[2]);
    ASSERT_TRUE(drawn && above && below);
    EXPECT_EQ(drawn->Connection.Offset, 0);
    // Each parallel lies on its line's side of the axis.
    EXPECT_EQ(above->GetBounds().top - above->DrawnLineWeight() / 2 - 1 > 0, true);
    EXPECT_EQ(std::abs(above->Connection.Offset), 100);
    EXPECT_EQ(std::abs(below->Connection.Offset), 50);
    // Fixes that the two sides have opposite signs without fixing which side is positive.
    EXPECT_NE(above->Connection.Offset > 0, below->Connection.Offset > 0);
    auto* once = dynamic_cast<kMultiFigWrap*>(parts[3]);
    auto* atEnd = dynamic_cast<kMultiFigWrap*>(parts[4]);
    auto* spaced = dynamic_cast<kMultiFigWrap*>(parts[5]);
    ASSERT_TRUE(once && atEnd && spaced);
    // The circle was placed at (200, 30) and the axis runs along x from 0, so its position splits
    // into 200 along the axis and 30 away from it.
    EXPECT_EQ(once->Placement.Along, 200);
    EXPECT_EQ(once->Placement.Offset, 30);
    EXPECT_EQ(once->Mode, 1000);  // once per axis length
    EXPECT_EQ(atEnd->Mode, -2);
    int32_t spacing = 0;
    ASSERT_TRUE(l.drawing.GetScale().ParseUserLength(L"250", spacing));
    EXPECT_EQ(spaced->Mode, spacing);
}

// A lone crosswalk or roof section is copied as it is, dressed in the symbol layer's
// attributes as any other single copied shape.
TEST(SymbolShapes, LoneCrosswalkAndRoofSectionTakeTheLayersAttributes)
{
    const std::function<kShape*()> makers[] = {
        [] { return static_cast<kShape*>(new kCfWrap(new cfCrossWalk(olLn(SPoint(0, 0), SPoint(400, 0)), 100))); },
        [] { return static_cast<kShape*>(new kRSect(new cfRect(SPoint(0, 0), 200, 100, 0.0))); },
    };
    // Each maker gets a fresh drawing, because the shape has to be alone in its layer for this
    // case to apply.
    for (const auto& make : makers) {
        kDrawing drawing;
        kLayer* layer = drawing.AddLayer(L"Symbol");
        layer->GetStyle().SetLineColorRGB(0x00FF00, 0);
        kShape* only = make();
        layer->AddShape(only, false);
        std::unique_ptr<kShape> built = layer->BuildSymbolShape(drawing.GetScale(), drawing);
        ASSERT_TRUE(built);
        // The result is a separate copy and the original still belongs to the layer, so both can
        // be asked for their class.
        EXPECT_EQ(built->GetRuntimeClass(), only->GetRuntimeClass());
        viColor c;
        ASSERT_TRUE(built->GetStyle().GetLineColor(c)) << built->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(c.GetColor(), 0x00FF00u);
    }
}

// A lone blast-radius circle is copied and keeps its flag; it is dressed in the layer's
// attributes only when the layer has a name (the nameless layer of a group passes nothing on).
TEST(SymbolShapes, LoneBlastRadiusCircleTakesOnlyANamedLayersAttributes)
{
    // The layer is green and the circle red. The named layer must turn the copy green, while the
    // nameless one must leave it red.
    const struct {
        const wchar_t* layerName;
        uint32_t colour;
    } cases[] = {{L"Symbol", 0x00FF00u}, {L"", 0x0000FFu}};
    for (const auto& c : cases) {
        kLayer layer(c.layerName);
        layer.GetStyle().SetLineColorRGB(0x00FF00, 0);
        auto* circle = new kCfWrap(new cfCirc(SPoint(0, 0), 400));
        circle->GetStyle().SetLineColorRGB(0x0000FF, 0);
        circle->Exec_FlagSet(5, CfWrapFlag::TextBlastRadius, true);
        layer.AddShape(circle, false);
        kDrawing target;
        std::unique_ptr<kShape> built = layer.BuildSymbolShape(target.GetScale(), target);
        ASSERT_TRUE(built) << c.layerName;
        EXPECT_EQ(built->GetRuntimeClass(), circle->GetRuntimeClass()) << c.layerName;
        EXPECT_TRUE(built->Qry_Flag(5, CfWrapFlag::TextBlastRadius)) << c.layerName;
        viColor colour;
        ASSERT_TRUE(built->GetStyle().GetLineColor(colour)) << c.layerName;
        EXPECT_EQ(colour.GetColor(), c.colour) << c.layerName;
    }
}

// Three small cases: an axis wins over a shape marked as primary, an axis alone builds nothing,
// and the layer's property 10 either switches dimensions on or becomes the symbol's text.
TEST(LineSymbols, AxisDecidesAndTextsSwitchDimensions)
{
    {
        // The axis comes first: a line symbol although a later shape is the primary part.
        LineSymbolLayer l;
        l.AddCircle(SPoint(200, 0))->SetProperty(17, L"articprimary");
        // This text acts as a switch and sets DimensionFlag to 1, while an ordinary one such as
        // "Fence" below leaves the flag at 0 and is kept as the symbol's text.
        l.layer->SetProperty(10, L"*Dimensions");
        std::unique_ptr<kShape> built = l.Build();
        auto* symbol = dynamic_cast<kLnSymb*>(built.get());
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->DimensionFlag, 1);
    }
    {
        // An axis alone, not drawn: nothing.
        LineSymbolLayer l;
        EXPECT_FALSE(l.Build());
    }
    {
        LineSymbolLayer l;
        l.AddCircle(SPoint(200, 0));
        l.layer->SetProperty(10, L"Fence");
        std::unique_ptr<kShape> built = l.Build();
        auto* symbol = dynamic_cast<kLnSymb*>(built.get());
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->DimensionFlag, 0);
        EXPECT_EQ(symbol->GetText(), L"Fence");
    }
}

namespace {
// Counts both calls separately, so a test can tell a wait cursor that was not ended from one that
// was shown repeatedly.
class WaitUi : public kDrawingUi {
public:
    int waits = 0, waitEnds = 0;
    void BeginWaitCursor() override { ++waits; }
    void EndWaitCursor() override { ++waitEnds; }
};

// Both image calls return 0 on success. No argument names the format, so the extension of the path
// is all that tells PNG, JPEG and BMP apart. A failed assertion leaves this helper only, and the
// calling test goes on.
void WritePicture(const std::filesystem::path& path, uint32_t w, uint32_t h, uint32_t bits)
{
    CISImageEx image;
    ASSERT_EQ(image.Allocate(w, h, bits), 0u);
    ASSERT_EQ(image.WriteFile(path.wstring()), 0u);
}

// Bitmap shapes from packed DIBs (the figure family's tools in the programs) and a waiting UI
// for a folder fill; both restored when it goes.
struct IconFolderHooks {
    IconFolderHooks()
    {
        kBitmapShapeHooks bitmaps;
        // Holds the shape in a unique pointer until the bitmap data has been accepted. Data that
        // is refused frees the shape and yields null; on success the caller takes ownership.
        bitmaps.fromDib = [](const std::vector<uint8_t>& dib) -> kShape* {
            auto shape = std::make_unique<kBM>(std::span<const uint8_t>());
            return shape->SetFromPackedDib(dib) ? shape.release() : nullptr;
        };
        SetBitmapShapeHooks(bitmaps);
        InstallLineTools();
        // Returns the UI that was set before, which the destructor needs. The new one is a member
        // of this object, so it has to be replaced before the object goes.
        previous = SetDrawingUi(&ui);
    }
    ~IconFolderHooks()
    {
        SetDrawingUi(previous);
        SetBitmapShapeHooks(saved);
    }
    // Initialised before the constructor body runs, so it holds the hooks as they were before that
    // body replaces them. Filling it later in the body would save the test's own hooks.
    const kBitmapShapeHooks saved = BitmapShapeHooks();
    WaitUi ui;
    kDrawingUi* previous = nullptr;
};
} // namespace

// Fills a palette from a folder of five files, of which three are readable pictures.
TEST(IconFolders, OneLabelledIconPerPicture)
{
    IconFolderHooks hooks;
    TempDir folder("icon_folder");
    // Written in the order b, a, c, so an icon list sorted by name cannot come about merely from
    // the order of creation.
    WritePicture(folder / "b_wide.png", 200, 100, 24);
    WritePicture(folder / "a_tall.jpg", 50, 100, 24);
    WritePicture(folder / "c_grey.bmp", 64, 64, 8);
    // Neither this file nor the next may give an icon: one has no picture extension, the other has
    // one but its content cannot be read as a picture. They must not stop the remaining files
    // either.
    folder.Write("notes.txt", "not a picture");
    folder.Write("broken.png", "not a picture either");

    kIconLayerEx palette(L"Pictures");
    palette.AddShape(new kCfWrap(WorldRect{0, 10, 10, 0}), false);  // an old icon goes
    ksText style;
    // Asks for pictures 64 units wide with a label box 20 high.
    palette.FillFromFolder(folder.path().wstring(), SIZE{64, 20}, style);

    std::vector<kShape*> icons(palette.GetShapes().Shapes().begin(), palette.GetShapes().Shapes().end());
    ASSERT_EQ(icons.size(), 3u);
    // Listed by name; the first listed is front-most (last in the list).
    EXPECT_EQ(icons[2]->GetProperty(8), (folder / "a_tall.jpg").wstring());
    EXPECT_EQ(icons[1]->GetProperty(8), (folder / "b_wide.png").wstring());
    EXPECT_EQ(icons[0]->GetProperty(8), (folder / "c_grey.bmp").wstring());
    EXPECT_EQ(icons[2]->GetProperty(18), L"a_tall");
    for (kShape* icon : icons) {
        EXPECT_TRUE(dynamic_cast<kIcon*>(icon));
        EXPECT_NEAR(double(icon->GetBounds().right - icon->GetBounds().left), 64, 2);  // with the line
    }
    // The tall picture keeps its proportions: 64 wide, 128 high, above the label box.
    const WorldRect tall = icons[2]->GetBounds();
    // The source is 50 by 100, so a width of 64 gives a height of 128. With the label box of 20
    // and the gap of 1 that makes 149, and the tolerance of 4 leaves room for line weight.
    EXPECT_NEAR(double(tall.top - tall.bottom), 128 + 20 + 1, 4);
    // One wait for the whole folder, not one per picture, and it is ended again.
    EXPECT_EQ(hooks.ui.waits, 1);
    EXPECT_EQ(hooks.ui.waitEnds, 1);
}

// Folders and pictures named outside ASCII give their icons whatever the process locale.
TEST(IconFolders, FoldersNamedOutsideAsciiGiveTheirIcons)
{
    IconFolderHooks hooks;
    TempDir root("icon_folder_names");
    for (const char* name : {"Werkzeug ä", "Straße", "Инструменты"}) {
        SCOPED_TRACE(name);
        const std::string folder(name);
        std::filesystem::create_directories(root / folder);
        // Written under a plain name and renamed afterwards, so the image writer does not have to
        // cope with the special name and a failure points to the folder fill.
        WritePicture(root / "plain.png", 40, 20, 24);
        std::filesystem::rename(root / "plain.png", root / folder / "ß.png");
        kIconLayerEx palette(L"Pictures");
        ksText style;
        palette.FillFromFolder(root.File(folder), SIZE{64, 20}, style);
        ASSERT_EQ(palette.GetShapes().Shapes().size(), 1u);
        const kShape* icon = palette.GetShapes().Shapes().front();
        EXPECT_EQ(icon->GetProperty(8), root.File(folder + "/ß.png"));
        // The title is the file name without its extension, while property 8 keeps the full path.
        EXPECT_EQ(icon->GetProperty(18), L"ß");
    }
}

TEST_F(LineTools, SymbolPaintMakesTheLibrarySymbolTheTool)
{
    // The library: one line symbol (an axis and a post) under "Fences\Picket".
    SetSymbolSceneSource([](const std::wstring& name, bool& found, std::wstring& error) -> std::unique_ptr<kDrawing> {
        // The source reports three things: whether the name exists, an error text and the scene.
        // "Empty" exists and returns null without an error; "Broken" exists but sets one. An
        // unknown name sets the same error text with found false, and the log check below shows
        // that the missing symbol is then reported instead.
        found = name == L"Fences\\Picket" || name == L"Fences\\Broken" || name == L"Fences\\Empty";
        if (name == L"Fences\\Empty")
            return nullptr;  // loaded, but the document holds no scene
        if (name != L"Fences\\Picket") {
            error = L"the symbol file cannot be read";
            return nullptr;
        }
        auto scene = std::make_unique<kDrawing>(L"Picket", DgmScale());
        // This file name and the scene's name "Picket" together form property 32 of the tool,
        // "picket.kmws\Picket".
        scene->SetProperty(8, L"picket.kmws");
        kLayer* symbol = scene->AddLayer(L"Symbol");
        auto* axis = new kLnWrap(new olLn(SPoint(0, 0), SPoint(2000, 0)));
        axis->Exec_FlagSet(LnWrapFlag::kGroup, LnWrapFlag::LnSymbAxis, true);
        symbol->AddShape(axis, false);
        auto* post = new kCfWrap();
        post->SetFigure(new cfCirc(SPoint(100, 0), 30));
        symbol->AddShape(post, false);
        return scene;
    });
    std::string log;
    // Collects the log lines in a local string captured by reference, so the observer must be
    // taken off before the test returns.
    Log::GetLogger().SetLineObserver([&](std::string_view line) { log += std::string(line) + "\n"; });

    // A selected shape that must lose its selection when the symbol becomes the tool, yet still be
    // in the layer at the end.
    const int32_t other = layer->AddShape(new kCfWrap(WorldRect{0, 10, 10, 0}), true);
    ASSERT_EQ(layer->GetShapes().Selection().size(), 1u);
    Command(33137, L"Fences\\Picket");
    auto* tool = dynamic_cast<kLnSymb*>(layer->GetToolShape());
    ASSERT_TRUE(tool);
    EXPECT_EQ(layer->GetToolId(), 33137);
    EXPECT_TRUE(layer->GetShapes().Selection().empty());
    auto* seed = dynamic_cast<olPolyArc*>(tool->GetUnwrappedOutline());
    ASSERT_TRUE(seed);
    EXPECT_EQ(seed->GetStartPoint(), SPoint(0, 0));
    // The tool starts from a chain 5 units long, not from the library axis of 2000 units: the
    // symbol supplies the parts, and the seed is a short outline of its own.
    EXPECT_EQ(seed->GetEndPoint(), SPoint(5, 0));
    EXPECT_EQ(tool->GetProperty(32), L"picket.kmws\\Picket");
    // Chosen again: a fresh symbol, not off.
    Command(33137, L"Fences\\Picket");
    EXPECT_TRUE(dynamic_cast<kLnSymb*>(layer->GetToolShape()));

    // The walls command with a symbol named paints that symbol; without a text it is walls.
    Command(33001);
    Command(33829, L"Fences\\Picket");
    EXPECT_TRUE(dynamic_cast<kLnSymb*>(layer->GetToolShape()));
    EXPECT_EQ(layer->GetToolId(), 33137);
    Command(33829);
    EXPECT_FALSE(dynamic_cast<kLnSymb*>(layer->GetToolShape()));
    EXPECT_NE(layer->GetToolId(), 33137);

    // Drops the walls tool first, so a missing tool shape after the failed command shows that no
    // symbol was made.
    Command(33001);
    Command(33137, L"Fences\\Unknown");
    EXPECT_FALSE(layer->GetToolShape());
    EXPECT_NE(log.find("Error processing ID_LSYMB_PAINT cmd - SymbolInstance object invalid"), std::string::npos);
    Command(33137, L"Fences\\Broken");
    EXPECT_FALSE(layer->GetToolShape());
    EXPECT_NE(log.find("Error processing ID_LSYMB_PAINT cmd - Error message: the symbol file cannot be read"),
              std::string::npos);
    // A symbol document without a scene leaves no tool and reports nothing.
    log.clear();
    Command(33137, L"Fences\\Empty");
    EXPECT_FALSE(layer->GetToolShape());
    // The failures above each logged a line with this command's name, so its absence shows that
    // the empty document was passed over silently.
    EXPECT_EQ(log.find("ID_LSYMB_PAINT"), std::string::npos) << log;
    EXPECT_TRUE(layer->FindShape(other));

    // Undoes both process-wide settings: the observer refers to the local string, and a later test
    // must not find this test's symbol source.
    Log::GetLogger().SetLineObserver({});
    SetSymbolSceneSource(nullptr);
}

// A typed text beginning with an asterisk adds sample shapes directly. Unlike a gesture, it leaves
// no undo step and selects nothing. Letter case does not matter for the star, which is typed as
// "*STAR" here and "*star" below.
TEST_F(LineTools, TypedSamplesOfTheLineKinds)
{
    const struct {
        const wchar_t* text;
        const char* cls;
        size_t count;
    } rows[] = {
        {L"*kcrater", "kCrater", 1},
        {L"*STAR", "kRSymb", 10},
        {L"*Body", "kArtic", 1},
        {L"*lasso", "kLasso", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.cls);
        ClearLayer();
        EXPECT_EQ(layer->Exec_TextCommand(ctx, r.text), 1);
        ASSERT_EQ(Shapes().size(), r.count);
        for (kShape* s : Shapes())
            EXPECT_STREQ(s->GetRuntimeClass()->m_lpszClassName, r.cls);
        EXPECT_TRUE(layer->GetShapes().Selection().empty());
        EXPECT_EQ(drawing.History().Count(), 0u);
    }
    ClearLayer();
    layer->Exec_TextCommand(ctx, L"*kcrater");
    const WorldRect crater = dynamic_cast<kCrater*>(Shapes().front())->Ellipse.GetBoxBoundRect();
    EXPECT_EQ(crater.right - crater.left, 5000);
    ClearLayer();
    layer->Exec_TextCommand(ctx, L"*star");
    // Each symbol one square further along the diagonal.
    const WorldRect first = Shapes().front()->GetBounds(), last = Shapes().back()->GetBounds();
    // Ten symbols stand nine steps apart from first to last, so 9000 units between the centres
    // means 1000 per step. Centres are compared so that the symbols' own widths drop out.
    EXPECT_NEAR((last.left + last.right) / 2 - (first.left + first.right) / 2, 9000, 60);
    // Kinds of families that are not linked in add nothing.
    ClearLayer();
    EXPECT_EQ(layer->Exec_TextCommand(ctx, L"*Circuit"), 0);
    EXPECT_TRUE(Shapes().empty());
}
