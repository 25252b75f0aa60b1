// Form layouts and circuits edited through a drawing: tool drops, the Delete key, undo
// and redo compared as bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/res_string.h"
#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/drawing_ui.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "shapes/symbol_ring.h"
#include "shapes/text_style.h"
#include "lines/ln_symb.h"
#include "lines/r_symb.h"
#include "structures/circuit.h"
#include "structures/form_layout.h"
#include "tests/support/scoped_user_settings.h"

namespace {

// Drives form layouts and circuits in a real drawing and checks geometry, selection, undo labels
// and stored bytes. The fixture supplies a 400 by 400 pixel image, a window that records its
// repaints, a small symbol catalogue and fixed label texts. Some tests route events through the
// drawing and use its history; others call the shape's slots with a kCmdMachine of their own,
// whose pushed ids form the path from the layer to the shape. Undo and redo may rebuild shapes, so
// pointers are fetched again wherever a test goes on after them.
constexpr int kNetLeftButton = 0x1;

// Keeps what the shapes ask of the window.
class NetNullWindow : public kViewWindow {
public:
    void InvalidateDeviceRect(const RECT& r, bool) override { invalidated.push_back(r); }
    void UpdateNow() override { ++updates; }
    // Whether one of the invalidated rectangles holds the device point.
    bool Repaints(int x, int y) const
    {
        // The edges count as inside. The list grows until a test clears it, so a test that asks
        // about one gesture must empty it beforehand.
        for (const RECT& r : invalidated)
            if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
                return true;
        return false;
    }
    std::vector<RECT> invalidated;
    int updates = 0;
};

// A symbol library of two keys: "rail" a line symbol 600 long, "box" a plain line.
class NetFakeCatalogue : public kSymbolCatalogue {
public:
    bool FindSymbol(const std::wstring& path, kRingSymbol& out) override
    {
        // The key is copied even when it is unknown; the return value alone tells whether it was
        // found. LoadSymbolShape later chooses its shape by this copy.
        out.path = path;
        return path == L"rail" || path == L"box";
    }
    kShape* LoadSymbolShape(const kRingSymbol& symbol, const DgmScale&, std::wstring&) override
    {
        // A kLnWrap is a line but no kLnSymb, so this key can be found and loaded and still give
        // no usable line symbol.
        if (symbol.path == L"box")
            return new kLnWrap(SPoint(0, 0), SPoint(600, 0), SPoint(300, 0));
        auto* s = new kLnSymb();
        // The outline's length of 600 is what a dropped element gets as its size. Recalc follows
        // the outline because the symbol's parts are derived from it.
        s->SetOutline(new olLn(SPoint(0, 0), SPoint(600, 0)));
        s->Recalc();
        return s;
    }
};

class NetworkEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(image.CreateImageDC(400, 400));
        dc = std::make_unique<SDC>(&image, &drawing.GetScale(), 1);
        // 10000 world units on 400 pixels make 25 units a pixel, the figure behind the pixel
        // distances in these tests.
        dc->FitWorldToDevice(RECT{0, 0, 400, 400}, WorldRect{-1000, 9000, 9000, -1000}, 0);
        dc->m_interactive = 1;
        ctx.dc = dc.get();
        ctx.window = &window;
        ctx.drawing = &drawing;
        layer = drawing.AddLayer(L"Sketch");
        drawing.SetActiveLayer(L"Sketch", &ctx);
        // The catalogue is global, so the former one is kept and TearDown puts it back; otherwise
        // later tests would hold a pointer into a destroyed fixture.
        previousCatalogue = SetSymbolCatalogue(&catalogue);
        // Just the texts that the checks read are supplied. An undo label is built from two of
        // them, such as \"&Undo\" and \"Add Wire\"; other ids give an empty text.
        SetResStringLoader([](uint32_t id) -> std::wstring {
            switch (id) {
            case 5008: return L"Add Wire";
            case 5691: return L"&Undo";
            case 5009: return L"Add Item";
            case 5048: return L"Delete Side";
            case 5210: return L"Add Line";
            case 5211: return L"Add Tag";
            case 5553: return L"Move Shape.";
            case 5539: return L"Set Property.";
            default: return {};
            }
        });
    }
    void TearDown() override
    {
        SetResStringLoader({});
        SetSymbolCatalogue(previousCatalogue);
    }

    // Two level wires 6000 apart, the bottom one (0,0)-(8000,0) holding a 600-unit
    // inline element at its middle, selected; the circuit is on the layer.
    ceInline* AddCircuitWithSelectedInline(kCircuit*& circuit)
    {
        const olLn bottom(SPoint(0, 0), SPoint(8000, 0));
        // The wires are allocated here and handed over to the circuit, which keeps them as
        // members.
        std::vector<kShape*> wires{new ceWire(bottom.PtStart, bottom.PtStop),
                                   new ceWire(SPoint(0, 6000), SPoint(8000, 6000))};
        circuit = new kCircuit(wires);
        auto* symbol = new kLnSymb();
        symbol->SetOutline(new olLn(SPoint(0, 0), SPoint(600, 0)));
        symbol->Recalc();
        // The wire's id is read back from the circuit, which has numbered its members by now. At
        // 0.5 of 8000 the centre is 4000, so the element runs from 3700 to 4300.
        auto* element = new ceInline(uint32_t(circuit->CollectWires()[0]->GetId()), bottom, 0.5, 600, symbol);
        circuit->Network.AddTail(element);
        circuit->Recalc();
        layer->AddShape(circuit, false);
        // This selects the element inside the circuit; the circuit itself is not selected on the
        // layer, and a test that routes keys through the drawing must do that too.
        circuit->Network.SelectShape(element, ctx);
        return element;
    }
    std::vector<uint8_t> LayerBytes()
    {
        std::vector<uint8_t> out;
        // The shapes are joined in layer order, so a changed order shows in the comparison as well
        // as a changed shape.
        for (kShape* s : layer->GetShapes().Shapes()) {
            auto b = SaveObjectToMemory(*s);
            out.insert(out.end(), b->begin(), b->end());
        }
        return out;
    }
    void Command(int id)
    {
        // Goes through the drawing's routing, so 57643 and 57644 act on the drawing's history and
        // not on a machine a test has made itself.
        event_cmd e(&ctx, id);
        drawing.RouteCommand(e);
    }
    std::wstring UndoLabel()
    {
        std::wstring label;
        drawing.History().GetUndoLabel(label);
        return label;
    }
    // Needs the bytes from before the last recorded command, which must be the newest step in the
    // history. It leaves the drawing in the redone state, possibly with new shape objects.
    void ExpectUndoRedo(const std::vector<uint8_t>& before)
    {
        const std::vector<uint8_t> after = LayerBytes();
        Command(57643);
        EXPECT_EQ(LayerBytes(), before);
        Command(57644);
        EXPECT_EQ(LayerBytes(), after);
    }
    void Drop(const wchar_t* word, const wchar_t* arg, const SPoint& at, const wchar_t* key = L"")
    {
        // Kind 2 is the drop itself, while the feedback tests use 1 for a drag passing over. The
        // first text is the tool's word, the second its argument and the fifth the symbol key.
        event_OLEDrag drop(&ctx, 2, at);
        drop.text1 = word;
        drop.text2 = arg;
        drop.text5 = key;
        drawing.RouteContextCommand(drop);
    }
    kShape* First() { return layer->GetShapes().Shapes().front(); }
    // A drag of the container from one point to another through its drag slots; the
    // machine gets what the drop records.
    void DragContainer(kShape& s, kCmdMachine& m, const SPoint& from, const SPoint& to, bool byHandle = false)
    {
        // Plays press, one move and release on the shape directly, without the drawing's routing.
        // With `byHandle` a line must already be the active part, since Qry_HandleHit looks at
        // nothing else. A failed ASSERT leaves just this helper, and the calling test runs on.
        event_mouse down(&ctx, MouseKind::LeftDown, kNetLeftButton, from, from);
        if (byHandle) {
            ASSERT_TRUE(s.Qry_HandleHit(from, *dc));
        } else {
            ASSERT_TRUE(s.Ntfy_DragBegin(down));
        }
        event_mouse move(&ctx, MouseKind::Move, kNetLeftButton, to, from);
        s.Ntfy_DragMove(move, m);
        event_mouse up(&ctx, MouseKind::LeftUp, 0, to, from);
        s.Ntfy_DragEnd(up, m);
        // Whatever the drag did, the release must have removed the container's tracker.
        EXPECT_FALSE(s.Qry_IsBeingDragged());
    }

    NetFakeCatalogue catalogue;
    // Starts as null so that TearDown has a defined value to install even when SetUp stops at its
    // first assertion.
    kSymbolCatalogue* previousCatalogue = nullptr;
    // Declared before the device context that draws on it, so it is destroyed after it.
    CDC image;
    std::unique_ptr<SDC> dc;
    NetNullWindow window;
    kToolContext ctx;
    kDrawing drawing{L"d", DgmScale(2, 2, 48.0, 100)};
    kLayer* layer = nullptr;
};

// Follows one circuit through three drops: a wire, an element whose symbol is no line symbol, and
// an element with a proper one. Each goes on from the state the one before left.
TEST_F(NetworkEditing, AWireDroppedAcrossACircuitJoinsBothWiresAndUndoes)
{
    std::vector<kShape*> wires{new ceWire(SPoint(0, 0), SPoint(8000, 0)), new ceWire(SPoint(0, 6000), SPoint(8000, 6000))};
    layer->AddShape(new kCircuit(wires), false);
    // Another shape selected before the drop loses its selection to the circuit.
    auto* other = new kLnWrap(SPoint(-900, 8000), SPoint(-100, 8000), SPoint(-500, 8000));
    layer->AddShape(other, false);
    // The path is the layer's id followed by the shape's, the same form IsShapeSelected takes
    // below.
    drawing.SelectShapeByPath({uint32_t(layer->GetId()), uint32_t(other->GetId())}, ctx);
    const std::vector<uint8_t> before = LayerBytes();
    Drop(L"ADDWIRE", L"90", SPoint(4000, 3000));
    auto* c = dynamic_cast<kCircuit*>(First());
    ASSERT_TRUE(c);
    EXPECT_FALSE(drawing.IsShapeSelected({uint32_t(layer->GetId()), uint32_t(other->GetId())}));
    EXPECT_TRUE(drawing.IsShapeSelected({uint32_t(layer->GetId()), uint32_t(c->GetId())}));
    ASSERT_EQ(c->CollectWires().size(), 3u);
    kShape* added = nullptr;
    ASSERT_TRUE(c->GetActivePart(added));
    const olLn l = static_cast<ceWire*>(added)->planLine;
    // Which end counts as the start is left open, so the lower and upper ends are compared. The
    // wire must run from the bottom wire at 0 to the top one at 6000.
    EXPECT_EQ(std::min(l.PtStart.y, l.PtStop.y), 0);
    EXPECT_EQ(std::max(l.PtStart.y, l.PtStop.y), 6000);
    EXPECT_EQ(l.PtStart.x, 4000);
    EXPECT_EQ(UndoLabel(), L"&Undo Add Wire");
    ExpectUndoRedo(before);

    // No symbol source: the inline element adds nothing and is recorded all the same.
    c = dynamic_cast<kCircuit*>(First());
    const std::vector<uint8_t> beforeItem = LayerBytes();
    // A machine of its own keeps this step out of the drawing's history, which the next drop's
    // undo check relies on.
    kCmdMachine machine(&drawing);
    machine.PushId(uint32_t(layer->GetId()));
    machine.PushId(uint32_t(c->GetId()));
    event_OLEDrag drop(&ctx, 2, SPoint(2000, 0));
    drop.text1 = L"ADDINLINE";
    drop.text5 = L"box";
    EXPECT_TRUE(c->Qry_AcceptsCommand(&drop, 6));
    c->Exec_ContextCommand(drop, machine);
    // The description shows that a step was recorded, and the bytes below show that it changed
    // nothing.
    EXPECT_EQ(machine.GetDescription(), L"Add Item");
    EXPECT_EQ(LayerBytes(), beforeItem);

    // A line symbol sits on the wire under the drop, as long as its own line.
    Drop(L"ADDINLINE", L"", SPoint(2000, 0), L"rail");
    c = dynamic_cast<kCircuit*>(First());
    kShape* item = nullptr;
    ASSERT_TRUE(c->GetActivePart(item));
    auto* element = dynamic_cast<ceInline*>(item);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->size, 600.0);
    // The drop at x = 2000 on a wire of 8000 gives 2000 / 8000 = 0.25.
    EXPECT_DOUBLE_EQ(element->position, 0.25);
    EXPECT_EQ(UndoLabel(), L"&Undo Add Item");
    // The bytes from before the \"box\" attempt still serve as the starting state, because that
    // attempt left them unchanged.
    ExpectUndoRedo(beforeItem);
}

// Asks for the drop preview without dropping, then checks its bounds and that the circuit keeps
// its two wires.
TEST_F(NetworkEditing, DragsOverACircuitShowWhatTheDropWouldAdd)
{
    std::vector<kShape*> wires{new ceWire(SPoint(0, 0), SPoint(8000, 0)), new ceWire(SPoint(0, 6000), SPoint(8000, 6000))};
    auto* c = new kCircuit(wires);
    layer->AddShape(c, false);
    // Each preview is a new shape that belongs to the caller; the unique_ptr also lets a refused
    // word show up as null.
    auto feedback = [&](const wchar_t* word, const wchar_t* arg, const SPoint& at) {
        event_OLEDrag over(&ctx, 1, at);
        over.text1 = word;
        over.text2 = arg;
        return std::unique_ptr<kShape>(c->CreateDropFeedback(over));
    };
    // An element: two strokes 6 pixels (150 units here) either side of the wire; a
    // finger picks the wire from farther off, but the strokes stay where they are.
    for (const int touch : {0, 1}) {
        SCOPED_TRACE(touch);
        ScopedUserSettings settings;
        settings.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", touch);
        // The touch state is reset after the setting is written so that the next query takes the
        // new value.
        ResetTouchScreen();
        // With touch on, the point lies 400 units or 16 pixels off the wire, which the wider touch
        // tolerance must still reach.
        const SPoint at(2000, touch ? 400 : 0);
        std::unique_ptr<kShape> item = feedback(L"ADDINLINE", L"", at);
        ResetTouchScreen();
        ASSERT_TRUE(dynamic_cast<kRSymb*>(item.get()));
        const WorldRect b = item->GetBounds();
        EXPECT_NEAR(b.top, 150, 1);
        EXPECT_NEAR(b.bottom, -150, 1);
        // The span is centred as far along the wire as the drop is from its start.
        const double along = std::hypot(at.x, at.y);
        EXPECT_LT(b.left, along);
        EXPECT_GT(b.right, along);
    }
    // A wire spanning both wires at the drop.
    std::unique_ptr<kShape> wire = feedback(L"ADDWIRE", L"90", SPoint(4000, 3000));
    ASSERT_TRUE(dynamic_cast<kRSymb*>(wire.get()));
    const WorldRect w = wire->GetBounds();
    EXPECT_LE(w.bottom, 0);
    EXPECT_GE(w.top, 6000);
    EXPECT_EQ(c->CollectWires().size(), 2u);
    // This point lies midway between the wires, out of reach of both. The next word is a form
    // layout's tool, which a circuit does not answer even right on a wire.
    EXPECT_FALSE(feedback(L"ADDINLINE", L"", SPoint(2000, 3000)));
    EXPECT_FALSE(feedback(L"ADDTAG", L"", SPoint(2000, 0)));
}

// Compares the wire length under the drawing's scale with the length without a scale, and puts the
// tool where the two would give opposite answers.
TEST_F(NetworkEditing, AWireToolIsOfferedWhereTheDropWouldAddAWireOfTheDrawingsLength)
{
    std::vector<kShape*> wires{new ceWire(SPoint(0, 0), SPoint(8000, 0)), new ceWire(SPoint(0, 6000), SPoint(8000, 6000))};
    auto* c = new kCircuit(wires);
    layer->AddShape(c, false);
    // A level wire beside the circuit crosses none: its length alone decides whether it reaches it.
    auto length = [&](const DgmScale* scale) {
        const kCircuit::NewWire nw = c->PlaceNewWire(SPoint(0, 3000), 0, scale, 150);
        return int64_t(nw.end.x) - nw.start.x;
    };
    const int64_t drawn = length(&drawing.GetScale()), plain = length(nullptr);
    // With equal lengths the point below could not tell them apart and the test would prove
    // nothing.
    ASSERT_NE(drawn, plain);
    // Halfway between where either length would just reach the circuit's left side.
    const SPoint at(int32_t(-(drawn + plain) / 4), 3000);
    event_OLEDrag over(&ctx, 1, at);
    over.text1 = L"ADDWIRE";
    over.text2 = L"0";
    EXPECT_EQ(c->Qry_AcceptsCommand(&over, 6), drawn > plain);
    std::unique_ptr<kShape> preview(c->CreateDropFeedback(over));
    ASSERT_TRUE(preview);
    // The preview must reach past x = 0 in just the case where the tool is accepted, so offer and
    // picture agree.
    EXPECT_EQ(preview->GetBounds().right > 0, drawn > plain);
}

// Takes one layout through a dropped line, a dropped tag and a deleted rule. The first two go
// through the drawing's history, the deletion through a separate machine.
TEST_F(NetworkEditing, ALineDroppedOnAFormLayoutRunsBetweenItsRulesAndADeletedLineTakesItsTags)
{
    auto* layout = new kFormLayout();
    const olLn left(SPoint(0, 0), SPoint(0, 6000));
    // AddTail returns the id the member was given; the tag further down names its rule by it.
    const int32_t leftId = layout->Network.AddTail(new flLine(left.PtStart, left.PtStop));
    layout->Network.AddTail(new flLine(SPoint(8000, 0), SPoint(8000, 6000)));
    layout->Network.AddTail(new flLine(SPoint(0, 0), SPoint(8000, 0)));
    layout->Network.AddTail(new flElement(uint32_t(leftId), left, 0.5, 100));
    layout->Recalc();
    layer->AddShape(layout, false);
    const std::vector<uint8_t> before = LayerBytes();
    Drop(L"ADDLINE", L"0", SPoint(4000, 3000));
    auto* l = dynamic_cast<kFormLayout*>(First());
    ASSERT_TRUE(l);
    ASSERT_EQ(l->CollectLines().size(), 4u);
    kShape* added = nullptr;
    ASSERT_TRUE(l->GetActivePart(added));
    // The level line grows from the drop at x = 4000 both ways until it meets the upright rules at
    // 0 and 8000.
    EXPECT_EQ(static_cast<flLine*>(added)->planLine.PtStart, SPoint(0, 3000));
    EXPECT_EQ(static_cast<flLine*>(added)->planLine.PtStop, SPoint(8000, 3000));
    EXPECT_EQ(UndoLabel(), L"&Undo Add Line");
    ExpectUndoRedo(before);

    // A tag with its line symbol lands on the upright rule under the drop.
    const std::vector<uint8_t> beforeTag = LayerBytes();
    // Clears the selection first, so that the check below proves the drop itself selects the
    // layout.
    drawing.DeselectAllLayers(ctx);
    Drop(L"ADDTAG", L"", SPoint(8000, 1500), L"rail");
    l = dynamic_cast<kFormLayout*>(First());
    ASSERT_EQ(l->CollectTags().size(), 2u);
    auto* tag = dynamic_cast<flInline*>(l->CollectTags().back());
    ASSERT_TRUE(tag && tag->Symbol);
    // The layout is the selection and the new tag its active part.
    EXPECT_EQ(layer->GetShapes().Selection(), std::vector<int32_t>{l->GetId()});
    ASSERT_TRUE(l->GetActivePart(added));
    EXPECT_EQ(added, tag);
    EXPECT_EQ(tag->size, 600.0);
    EXPECT_EQ(UndoLabel(), L"&Undo Add Tag");
    ExpectUndoRedo(beforeTag);
    // ExpectUndoRedo ended in the redone state, so this takes the dropped tag off again and leaves
    // the one on the left rule.
    Command(57643);

    // Pick the left rule and delete it: its tag goes with it in one step.
    l = dynamic_cast<kFormLayout*>(First());
    // The tag on this rule covers 2950 to 3050, so a pick at y = 1000 finds the rule itself.
    ASSERT_TRUE(l->SelectPartAt(SPoint(0, 1000), 3, nullptr));
    kCmdMachine machine(&drawing);
    machine.PushId(uint32_t(layer->GetId()));
    machine.PushId(uint32_t(l->GetId()));
    // 46 is the Delete key, pressed once without modifiers. The four rules left after the line
    // drop allow a removal, which is refused for the last two.
    event_keyboard del(&ctx, 0, 46, 1, 0);
    l->Ntfy_keyboard(del, machine);
    EXPECT_EQ(l->CollectLines().size(), 3u);
    EXPECT_TRUE(l->CollectTags().empty());
    EXPECT_EQ(machine.GetDescription(), L"Delete Side");
}

// Places lines, tags and shapes on both sides of the selected rule at y = 5000 and checks which of
// them take the step. What lies wholly below it moves along; what reaches or lies above it stays.
TEST_F(NetworkEditing, ShiftCtrlArrowOnARulePushesTheFormBelowIt)
{
    auto* layout = new kFormLayout();
    const olLn tall(SPoint(0, 0), SPoint(0, 6000));
    const int32_t rule = layout->Network.AddTail(new flLine(SPoint(0, 5000), SPoint(8000, 5000)));
    layout->Network.AddTail(new flLine(SPoint(0, 1000), SPoint(8000, 1000)));
    layout->Network.AddTail(new flLine(SPoint(4000, 0), SPoint(4000, 3000)));
    const int32_t tallId = layout->Network.AddTail(new flLine(tall.PtStart, tall.PtStop));
    // The tags' places are written as heights over the rule's length: this one is at y = 2000,
    // below the selected rule, and the next at 5500, above it.
    layout->Network.AddTail(new flElement(uint32_t(tallId), tall, 2000.0 / 6000, 100));
    layout->Network.AddTail(new flElement(uint32_t(tallId), tall, 5500.0 / 6000, 100));
    layout->Recalc();
    layer->AddShape(layout, false);
    // The pushed shapes are on a second layer with this name, not among the layout's members, so
    // the step has to reach beyond the layout.
    kLayer* entry = drawing.AddLayer(L"Form Entry");
    kShape* low = new kLnWrap(SPoint(0, 2000), SPoint(100, 2000), SPoint(50, 2000));
    kShape* high = new kLnWrap(SPoint(0, 5500), SPoint(100, 5500), SPoint(50, 5500));
    entry->AddShape(low, false);
    entry->AddShape(high, false);
    const int32_t lowBottom = low->GetBounds().bottom, highBottom = high->GetBounds().bottom;
    kShape* part = nullptr;
    layout->Network.Lookup(rule, part);
    // An empty context is enough to select a member; no window or device context takes part.
    kToolContext none;
    layout->Network.SelectShape(part, none);

    kCmdMachine machine(&drawing);
    machine.PushId(uint32_t(layer->GetId()));
    machine.PushId(uint32_t(layout->GetId()));
    // 38 is the up arrow. With Shift and Ctrl held it pushes the lower part of the form along with
    // the rule.
    event_keyboard up(&ctx, 0, 38, 1, KeyFlag::Shift | KeyFlag::Ctrl);
    layout->Ntfy_keyboard(up, machine);
    machine.Execute(ctx);
    // One key step is a pixel in world units, rounded up to a whole unit: 25 here.
    const int32_t s = int32_t(std::ceil(dc->GetWorldPerPixel()));
    const auto lines = layout->CollectLines();
    EXPECT_EQ(lines[0]->planLine.PtStart.y, 5000 + s);
    EXPECT_EQ(lines[1]->planLine.PtStart.y, 1000 + s);
    EXPECT_EQ(lines[2]->planLine.PtStart.y, s);
    // This rule runs from 0 to 6000, past the selected one, and so keeps its place. Its lower tag
    // has to slide along it instead.
    EXPECT_EQ(lines[3]->planLine.PtStart.y, 0);
    EXPECT_GT(layout->CollectTags()[0]->position, 2000.0 / 6000);
    EXPECT_DOUBLE_EQ(layout->CollectTags()[1]->position, 5500.0 / 6000);
    EXPECT_EQ(low->GetBounds().bottom, lowBottom + s);
    EXPECT_EQ(high->GetBounds().bottom, highBottom);
}

// Sends widths below, above and within the limits to one picked rule and checks that the second
// rule keeps 50.
TEST_F(NetworkEditing, APickedRuleTakesAWidthWithinItsLimitsAndItsTagsFollow)
{
    auto* layout = new kFormLayout();
    const olLn left(SPoint(0, 0), SPoint(0, 6000));
    const int32_t leftId = layout->Network.AddTail(new flLine(left.PtStart, left.PtStop));
    layout->Network.AddTail(new flLine(SPoint(0, 0), SPoint(8000, 0)));
    layout->Network.AddTail(new flElement(uint32_t(leftId), left, 0.5, 100));
    layout->GetStyle().SetLineWeight(50);
    layout->PropagateStyle();
    layer->AddShape(layout, false);
    // The layout is selected on the layer and the rule inside the layout. Both are needed for a
    // path of three ids: layer, layout, rule.
    layer->GetShapes().SelectShape(layout, ctx);
    ASSERT_TRUE(layout->SelectPartAt(SPoint(0, 1000), 3, nullptr));
    const DgmScale& scale = drawing.GetScale();
    struct Row {
        int asked;
        int32_t weight;
    };
    // The limits are 20 and 200 twips: 1 is raised to the lower, 60000 is cut to the upper, and
    // 100 twips pass as asked.
    const Row rows[] = {{1, scale.TwipsToLu(20)}, {60000, scale.TwipsToLu(200)}, {scale.TwipsToLu(100), scale.TwipsToLu(100)}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.asked);
        // The property bar's route: the selection's path ends at the picked rule.
        const auto paths = layer->GetSelectionPaths();
        ASSERT_EQ(paths->Paths().front().size(), 3u);
        event_shapeAttrib width(&ctx, L"LINEWIDTH", L"", L"", L"", r.asked, 0, 0);
        drawing.Exec_ShapeAttrib(width, paths->Paths().front());
        const auto lines = layout->CollectLines();
        // Matched by id, so the check does not depend on the order of the lines.
        const flLine* picked = lines[0]->GetId() == leftId ? lines[0] : lines[1];
        const flLine* other = picked == lines[0] ? lines[1] : lines[0];
        EXPECT_EQ(picked->GetWidth(), r.weight);
        EXPECT_EQ(other->GetWidth(), 50) << "the other rule keeps the layout's width";
        EXPECT_EQ(layout->CollectTags()[0]->GetStyle().GetDrawnLineWeight(), r.weight) << "the tag follows its rule";
    }
    // One step each: undo gives the rule its width before the last command.
    Command(57643);
    kShape* rule = nullptr;
    ASSERT_TRUE(dynamic_cast<kFormLayout*>(First())->Network.Lookup(leftId, rule));
    EXPECT_EQ(static_cast<flLine*>(rule)->GetWidth(), scale.TwipsToLu(200));
}

TEST_F(NetworkEditing, AnIgnoredTextCommandStillPassesTheLayoutsStyleOn)
{
    auto* layout = new kFormLayout();
    layout->Network.AddTail(new flLine(SPoint(0, 0), SPoint(8000, 0)));
    layout->GetStyle().SetLineWeight(50);
    layout->PropagateStyle();
    layer->AddShape(layout, false);
    // Changed without PropagateStyle, so the line still has 50 and can reach 80 only through the
    // command below.
    layout->GetStyle().SetLineWeight(80);
    kCmdMachine machine(&drawing);
    event_shapeAttrib text(&ctx, L"SETTEXT", L"abc", L"", L"", 0, 0, 0);
    layout->Exec_Command(text, machine);
    EXPECT_EQ(machine.CommandCount(), 0u) << "the text itself is ignored";
    EXPECT_EQ(layout->CollectLines()[0]->GetStyle().GetDrawnLineWeight(), 80);
}

// Differs from a form layout, where a picked rule takes the width alone: here the command goes to
// the picked wire's path and both wires must change.
TEST_F(NetworkEditing, APickedWiresWidthGoesToEveryWireOfItsCircuit)
{
    std::vector<kShape*> wires{new ceWire(SPoint(0, 0), SPoint(8000, 0)), new ceWire(SPoint(0, 6000), SPoint(8000, 6000))};
    auto* circuit = new kCircuit(wires);
    circuit->GetStyle().SetLineWeight(50);
    circuit->PropagateStyle();
    layer->AddShape(circuit, false);
    layer->GetShapes().SelectShape(circuit, ctx);
    ASSERT_TRUE(circuit->SelectPartAt(SPoint(4000, 0), 3, nullptr));
    const DgmScale& scale = drawing.GetScale();
    struct Row {
        int asked;
        int32_t weight;
    };
    const Row rows[] = {{1, scale.TwipsToLu(20)}, {60000, scale.TwipsToLu(200)}, {scale.TwipsToLu(100), scale.TwipsToLu(100)}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.asked);
        const auto paths = layer->GetSelectionPaths();
        ASSERT_FALSE(paths->Paths().empty());
        event_shapeAttrib width(&ctx, L"LINEWIDTH", L"", L"", L"", r.asked, 0, 0);
        drawing.Exec_ShapeAttrib(width, paths->Paths().front());
        auto* c = dynamic_cast<kCircuit*>(First());
        ASSERT_NE(c, nullptr);
        // The loop runs over the wires of the circuit as it stands after the command, fetched
        // again from the layer.
        for (const kNetLine* w : c->Net().CollectLines())
            EXPECT_EQ(w->GetStyle().GetDrawnLineWeight(), r.weight);
    }
    // One step each, on the whole circuit.
    Command(57643);
    auto* c = dynamic_cast<kCircuit*>(First());
    ASSERT_NE(c, nullptr);
    for (const kNetLine* w : c->Net().CollectLines())
        EXPECT_EQ(w->GetStyle().GetDrawnLineWeight(), scale.TwipsToLu(200));

    // The width it has already: nothing recorded, but its wires take its style again.
    for (kNetLine* w : c->Net().CollectLines())
        w->GetStyle().LineWeightLu = 7;
    kCmdMachine machine(&drawing);
    machine.PushId(uint32_t(layer->GetId()));
    machine.PushId(uint32_t(c->GetId()));
    // 200 twips is the width the undo above restored, so the command asks for no change.
    event_shapeAttrib same(&ctx, L"LINEWIDTH", L"", L"", L"", scale.TwipsToLu(200), 0, 0);
    c->Exec_Command(same, machine);
    // An empty description means that the machine has recorded nothing.
    EXPECT_EQ(machine.GetDescription(), L"");
    for (const kNetLine* w : c->Net().CollectLines())
        EXPECT_EQ(w->GetStyle().GetDrawnLineWeight(), scale.TwipsToLu(200));
}

// Delete takes the picked member (a wire only while three are left, with the elements on
// it, in one undo step); a right click opens the circuit's menu only with nothing picked.
TEST_F(NetworkEditing, ACircuitsDeleteKeyAndRightClickFollowThePickedMember)
{
    kCircuit* circuit = nullptr;
    AddCircuitWithSelectedInline(circuit);
    // The key goes through the drawing, which needs the circuit as the selected shape; the helper
    // selected just the element inside it.
    layer->GetShapes().SelectShape(circuit, ctx);
    auto deleteKey = [&] {
        event_keyboard del(&ctx, 0, 46, 1, 0);
        drawing.RouteKeyboardEvent(del);
    };
    auto circuitNow = [&] { return dynamic_cast<kCircuit*>(First()); };

    // Two wires: the picked wire stays, nothing is recorded.
    ASSERT_TRUE(circuit->SelectPartAt(SPoint(1000, 0), 3, nullptr));
    const std::vector<uint8_t> twoWires = LayerBytes();
    const std::wstring label = UndoLabel();
    deleteKey();
    EXPECT_EQ(LayerBytes(), twoWires);
    EXPECT_EQ(UndoLabel(), label);

    // A third wire: the picked wire goes with the element on it.
    circuit->Network.AddTail(new ceWire(SPoint(0, 0), SPoint(0, 6000)));
    circuit->Recalc();
    ASSERT_TRUE(circuit->SelectPartAt(SPoint(1000, 0), 3, nullptr));
    const std::vector<uint8_t> before = LayerBytes();
    deleteKey();
    ASSERT_TRUE(circuitNow());
    EXPECT_EQ(circuitNow()->CollectWires().size(), 2u);
    // The element hung on the deleted wire, and an element without its line must not stay behind.
    EXPECT_TRUE(circuitNow()->Net().CollectElements().empty());
    EXPECT_EQ(UndoLabel(), L"&Undo Delete Side");
    ExpectUndoRedo(before);

    struct Row {
        const char* name;
        SPoint pick;
        uintptr_t menu;
    };
    // After the deletion the top wire and the upright one at x = 0 are left. The first point lies
    // on the top wire, the second on neither.
    const Row rows[] = {
        {"a picked wire opens no menu", SPoint(4000, 6000), 0},
        {"nothing picked opens the circuit's menu", SPoint(4000, 3000), kCircuit::kContextMenu},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        kCircuit* c = circuitNow();
        ASSERT_TRUE(c);
        // The result is not asserted, because the second row is meant to find nothing and so to
        // clear the pick.
        c->SelectPartAt(r.pick, 3, nullptr);
        // Reset for each row, so that a menu from an earlier row cannot pass for this one's.
        ctx.contextMenu = 0;
        kCmdMachine machine(&drawing);
        event_mouse right(&ctx, MouseKind::RightUp, 0, r.pick, r.pick);
        c->Ntfy_mouse(right, machine);
        EXPECT_EQ(ctx.contextMenu, r.menu);
    }
}

// Presses between the wires, where no member is in reach, so the drag falls to the container
// itself.
TEST_F(NetworkEditing, ACircuitDraggedWholeTakesWhatLiesOnItInOneStep)
{
    std::vector<kShape*> wires{new ceWire(SPoint(0, 0), SPoint(8000, 0)), new ceWire(SPoint(0, 6000), SPoint(8000, 6000))};
    auto* circuit = new kCircuit(wires);
    layer->AddShape(circuit, false);
    kShape* on = new kCfWrap(new cfRect(SPoint(2000, 3000), 500, 500, 0));
    // Lies far to the right of the circuit's edge at 8000 and must stay, which shows that just the
    // shapes on the circuit are carried.
    kShape* off = new kCfWrap(new cfRect(SPoint(20000, 3000), 500, 500, 0));
    layer->AddShape(on, false);
    layer->AddShape(off, false);
    const std::vector<uint8_t> before = LayerBytes();

    kCmdMachine machine(&drawing);
    machine.PushId(uint32_t(layer->GetId()));
    machine.PushId(uint32_t(circuit->GetId()));
    // The whole move is (300, -200), and each position checked below is the old one plus this.
    DragContainer(*circuit, machine, SPoint(1000, 3000), SPoint(1300, 2800));
    kShape* part = nullptr;
    EXPECT_FALSE(circuit->GetActivePart(part)) << "a press between the wires moves the whole circuit";
    // One offset for the circuit and one for the square on it. The members take it only when the
    // machine is executed, since the drag moved the frame alone.
    ASSERT_EQ(machine.CommandCount(), 2u);
    EXPECT_EQ(machine.GetDescription(), L"Move Shape.");
    machine.Execute(ctx);
    EXPECT_EQ(circuit->CollectWires()[0]->planLine.PtStart, SPoint(300, -200));
    EXPECT_EQ(on->GetCenter(), SPoint(2300, 2800));
    EXPECT_EQ(off->GetCenter(), SPoint(20000, 3000));
    machine.Undo(ctx);
    EXPECT_EQ(LayerBytes(), before);
}

// Drags a form rule by one end and a circuit wire as a whole, the two kinds of line drag with
// different rules for what follows.
TEST_F(NetworkEditing, DraggedMembersMoveAsTheirFamilyRulesSayInOneUndoStep)
{
    // A level rule stretched by its start keeps its tag's distance from the fixed end:
    // 0.5 of 1000 becomes (0.5 x 1000 - 200) / 800.
    auto* layout = new kFormLayout();
    const olLn upright(SPoint(0, 0), SPoint(0, 1000));
    const int32_t uprightId = layout->Network.AddTail(new flLine(upright.PtStart, upright.PtStop));
    layout->Network.AddTail(new flLine(SPoint(5000, 0), SPoint(5000, 1000)));
    layout->Network.AddTail(new flLine(SPoint(0, 5000), SPoint(5000, 5000)));
    layout->Network.AddTail(new flElement(uint32_t(uprightId), upright, 0.5, 100));
    layout->Recalc();
    layer->AddShape(layout, false);
    const std::vector<uint8_t> before = LayerBytes();
    ASSERT_TRUE(layout->SelectPartAt(SPoint(0, 500), 3, &ctx));
    kCmdMachine machine(&drawing);
    machine.PushId(uint32_t(layer->GetId()));
    machine.PushId(uint32_t(layout->GetId()));
    // The press is on the start handle, so the stop at y = 1000 stays and the length falls from
    // 1000 to 800.
    DragContainer(*layout, machine, SPoint(0, 0), SPoint(0, 200), true);
    kNetLine* stretched = layout->Net().FindLine(uint32_t(uprightId));
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->planLine.PtStart, SPoint(0, 200));
    EXPECT_EQ(stretched->planLine.PtStop, SPoint(0, 1000));
    EXPECT_DOUBLE_EQ(layout->CollectTags()[0]->position, 0.375);
    kShape* part = nullptr;
    ASSERT_TRUE(layout->GetActivePart(part));
    EXPECT_EQ(part, stretched) << "the dragged line stays selected";
    // One command holds the rule and its tag together, as the drop records the whole layout's
    // former state.
    ASSERT_EQ(machine.CommandCount(), 1u);
    EXPECT_EQ(machine.GetDescription(), L"Move Shape.");
    machine.Execute(ctx);
    machine.Undo(ctx);
    EXPECT_EQ(LayerBytes(), before);

    // An upright wire dragged aslant moves only sideways; the level wires it ends on stay.
    std::vector<kShape*> wires{new ceWire(SPoint(0, 0), SPoint(8000, 0)), new ceWire(SPoint(0, 6000), SPoint(8000, 6000)),
                               new ceWire(SPoint(4000, 0), SPoint(4000, 6000))};
    auto* circuit = new kCircuit(wires);
    layer->AddShape(circuit, false);
    kCmdMachine wireMachine(&drawing);
    wireMachine.PushId(uint32_t(layer->GetId()));
    wireMachine.PushId(uint32_t(circuit->GetId()));
    // Pressed on the wire and not on a handle, so it moves whole. Of the offset (500, 300) the
    // upright wire takes the 500, and its ends stay at 0 and 6000.
    DragContainer(*circuit, wireMachine, SPoint(4000, 3000), SPoint(4500, 3300));
    ASSERT_TRUE(circuit->GetActivePart(part));
    auto* moved = dynamic_cast<ceWire*>(part);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->planLine.PtStart, SPoint(4500, 0));
    EXPECT_EQ(moved->planLine.PtStop, SPoint(4500, 6000));
    for (ceWire* w : circuit->CollectWires())
        if (w != moved) {
            // The level wires must keep their length of 8000 although the wire that ends on them
            // has moved.
            EXPECT_EQ(w->planLine.PtStop.x - w->planLine.PtStart.x, 8000);
        }
    EXPECT_EQ(wireMachine.GetDescription(), L"Move Shape.");
}

// Sends a full click through the drawing, so that selecting the layout and picking its part happen
// in one gesture, as they do for a user.
TEST_F(NetworkEditing, AClickThatSelectsALayoutPicksThePartUnderIt)
{
    const struct {
        const char* what;
        SPoint click;
        int part;  // 0 none, 1 the left rule, 2 the tag
    } rows[] = {
        {"on the tag", {0, 3000}, 2},
        {"on the rule", {0, 1000}, 1},
        {"inside, off the parts", {4000, 3000}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto* layout = new kFormLayout();
        const olLn upright(SPoint(0, 0), SPoint(0, 6000));
        const int32_t id = layout->Network.AddTail(new flLine(upright.PtStart, upright.PtStop));
        layout->Network.AddTail(new flLine(SPoint(8000, 0), SPoint(8000, 6000)));
        auto* symbol = new kLnSymb();
        symbol->SetOutline(new olLn(SPoint(0, 0), SPoint(600, 0)));
        symbol->Recalc();
        // Centred at 3000 and 600 long, the tag covers 2700 to 3300. The click at 3000 meets both
        // tag and rule, and the tag must win; the one at 1000 meets the rule alone.
        auto* tag = new flInline(uint32_t(id), upright, 0.5, 600, symbol);
        layout->Network.AddTail(tag);
        layout->Recalc();
        layer->AddShape(layout, false);
        for (int kind : {MouseKind::Move, MouseKind::LeftDown, MouseKind::LeftUp}) {
            event_mouse e(&ctx, kind, kind == MouseKind::LeftDown ? kNetLeftButton : 0, r.click, r.click);
            drawing.RouteMouseEvent(e);
        }
        ASSERT_TRUE(layer->GetShapes().IsSelected(layout->GetId()));
        kShape* part = nullptr;
        // The answer is not tested here: `part` starts as null, which is just what the row without
        // a part expects.
        layout->GetActivePart(part);
        kShape* expected = r.part == 2 ? static_cast<kShape*>(tag) : r.part == 1 ? layout->Net().FindLine(uint32_t(id)) : nullptr;
        EXPECT_EQ(part, expected);
        kToolContext none;
        // The layout is deselected, taken off the layer and deleted by the test, since RemoveById
        // hands it back. Left in place it would lie under the next row's click.
        layer->GetShapes().DeselectAll(none);
        delete layer->GetShapes().RemoveById(layout->GetId());
    }
}

TEST_F(NetworkEditing, ThePickedPartsHandlesReplaceTheLayouts)
{
    auto* layout = new kFormLayout();
    layout->Network.AddTail(new flLine(SPoint(0, 0), SPoint(0, 6000)));
    layout->Network.AddTail(new flLine(SPoint(8000, 0), SPoint(8000, 6000)));
    layout->Recalc();
    layer->AddShape(layout, false);
    auto handles = [&] {
        // The handles are built again on each call, so the count reflects the part that is picked
        // at that moment.
        layout->UpdateHandles(ctx, *dc);
        auto* cache = DynamicDowncast<ksHandleCache>(layout->GetStyle().FindHandleCache());
        return cache ? cache->Handles.size() : size_t(0);
    };
    // The layout itself has none; its cache is built empty.
    const size_t own = handles();
    ASSERT_TRUE(layout->GetStyle().FindHandleCache());
    ASSERT_TRUE(layout->SelectPartAt(SPoint(0, 3000), 3, &ctx));
    std::vector<std::unique_ptr<CHandlePoint>> rule;
    // The expected number comes from the rule's own handles, so the test holds whatever number a
    // line has.
    layout->Net().FindLine(uint32_t(layout->CollectLines()[0]->GetId()))->BuildHandles(*dc, rule);
    EXPECT_EQ(handles(), rule.size());
    // A pick that meets nothing also drops the active part, which gives the layout its own handles
    // back.
    EXPECT_FALSE(layout->SelectPartAt(SPoint(4000, 3000), 3, &ctx));
    EXPECT_EQ(handles(), own);

    // Once the drag of the rule's end is recorded, its handles stand at its new end.
    ASSERT_TRUE(layout->SelectPartAt(SPoint(0, 3000), 3, &ctx));
    ASSERT_EQ(handles(), rule.size());
    kCmdMachine m(&drawing);
    m.PushId(uint32_t(layer->GetId()));
    m.PushId(uint32_t(layout->GetId()));
    DragContainer(*layout, m, SPoint(0, 6000), SPoint(0, 4000), true);
    m.Execute(ctx);
    // Built again after the step has run. Handles kept from before the drag would still stand at
    // (0, 6000).
    layout->UpdateHandles(ctx, *dc);
    auto* cache = DynamicDowncast<ksHandleCache>(layout->GetStyle().FindHandleCache());
    ASSERT_TRUE(cache);
    bool atNewEnd = false;
    for (const auto& h : cache->Handles)
        atNewEnd = atNewEnd || h->position == SPoint(0, 4000);
    EXPECT_TRUE(atNewEnd);
}

TEST_F(NetworkEditing, AStretchedRuleRepaintsWhereItWasAndItsTagSymbolsFollow)
{
    // The left rule's end pulled down from 8000 to 4000 while nothing was drawn yet:
    // the area of its old end is repainted, and the tag's symbol lies on the tag.
    auto* layout = new kFormLayout();
    const olLn upright(SPoint(0, 0), SPoint(0, 8000));
    const int32_t id = layout->Network.AddTail(new flLine(upright.PtStart, upright.PtStop));
    // Ends at 4000, so after the drag nothing of the layout reaches 7500, and a repaint there can
    // only be meant for the old end.
    layout->Network.AddTail(new flLine(SPoint(8000, 0), SPoint(8000, 4000)));
    auto* symbol = new kLnSymb();
    symbol->SetOutline(new olLn(SPoint(0, 0), SPoint(600, 0)));
    symbol->Recalc();
    layout->Network.AddTail(new flInline(uint32_t(id), upright, 0.25, 600, symbol));
    layout->Recalc();
    layer->AddShape(layout, false);
    // The tag covers 1700 to 2300 here, so this pick gets the rule, whose end handle the drag
    // needs.
    ASSERT_TRUE(layout->SelectPartAt(SPoint(0, 1000), 3, &ctx));
    kCmdMachine machine(&drawing);
    machine.PushId(uint32_t(layer->GetId()));
    machine.PushId(uint32_t(layout->GetId()));
    // Forgets the earlier repaints, so that those of the drag alone are judged.
    window.invalidated.clear();
    DragContainer(*layout, machine, SPoint(0, 8000), SPoint(0, 4000), true);
    const kNetLine* line = layout->Net().FindLine(uint32_t(id));
    ASSERT_TRUE(line);
    ASSERT_EQ(line->planLine.PtStop, SPoint(0, 4000));
    EXPECT_TRUE(window.Repaints(dc->WorldToDeviceX(0), dc->WorldToDeviceY(7500)));
    auto* tag = dynamic_cast<flInline*>(layout->CollectTags().front());
    ASSERT_TRUE(tag && tag->Symbol);
    // An end drag keeps the tag's distance from the start: 0.25 x 8000 / 4000.
    EXPECT_DOUBLE_EQ(tag->position, 0.5);
    const olLn* drawn = dynamic_cast<const olLn*>(tag->Symbol->GetBaseFigure());
    ASSERT_TRUE(drawn);
    // At 0.5 of the new length the tag is still centred at 2000, and the symbol's own line must
    // have been fitted to the tag's stretch again.
    EXPECT_EQ(drawn->PtStart, tag->GetSegment().PtStart);
    EXPECT_EQ(drawn->PtStop, tag->GetSegment().PtStop);

    // A press on the layout paints its new pick before the drag draws anything.
    const int before = window.updates;
    event_mouse down(&ctx, MouseKind::LeftDown, kNetLeftButton, SPoint(8000, 1000), SPoint(8000, 1000));
    ASSERT_TRUE(layout->Ntfy_DragBegin(down));
    EXPECT_GT(window.updates, before);
    // Ends the drag again, so that no tracker is left on the layout.
    event_mouse up(&ctx, MouseKind::LeftUp, 0, SPoint(8000, 1000), SPoint(8000, 1000));
    layout->Ntfy_DragEnd(up, machine);
}

TEST_F(NetworkEditing, ARuleIsStretchedByTheEndWhoseHandleTakesThePress)
{
    const double px = dc->GetWorldPerPixel();
    // At 25 units a pixel these are 50 and 100 units.
    const int32_t two = int32_t(2 * px), four = int32_t(4 * px);
    const struct {
        const char* what;
        SPoint press;
        bool taken;
        SPoint start, end;
    } rows[] = {
        // Both handles of a rule two pixels long take the press: the last (its end) wins.
        {"short rule", {4000, 4000 + two}, true, {4000, 4000}, {4000, 5000}},
        {"beside the handle", {4000 - four, 4000 + two}, false, {4000, 4000}, {4000, 4000 + two}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto* layout = new kFormLayout();
        const int32_t id = layout->Network.AddTail(new flLine(SPoint(4000, 4000), SPoint(4000, 4000 + two)));
        layout->Network.AddTail(new flLine(SPoint(0, 0), SPoint(0, 1000)));
        layout->Recalc();
        layer->AddShape(layout, false);
        ASSERT_TRUE(layout->SelectPartAt(SPoint(4000, 4000 + two / 2), 3, &ctx));
        // The press is put to the handles without a drag helper, because the second row expects a
        // refusal.
        EXPECT_EQ(layout->Qry_HandleHit(r.press, *dc), r.taken);
        // Only a handle that took the press has set up the trackers that the move and the release
        // work with.
        if (r.taken) {
            kCmdMachine m(&drawing);
            m.PushId(uint32_t(layer->GetId()));
            m.PushId(uint32_t(layout->GetId()));
            // The end goes to y = 5000 while the start at 4000 stays. Had the start's handle won,
            // the rule would run from 5000 to 4050 instead.
            event_mouse move(&ctx, MouseKind::Move, kNetLeftButton, SPoint(4000, 5000), r.press);
            layout->Ntfy_DragMove(move, m);
            event_mouse up(&ctx, MouseKind::LeftUp, 0, SPoint(4000, 5000), r.press);
            layout->Ntfy_DragEnd(up, m);
        }
        const kNetLine* line = layout->Net().FindLine(uint32_t(id));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->planLine.PtStart, r.start);
        EXPECT_EQ(line->planLine.PtStop, r.end);
    }
}

// The window's answer to "is Alt held".
class NetAltUi : public kDrawingUi {
public:
    bool alt = false;
    bool IsAltKeyDown(void*) override { return alt; }
};

// Drags the same upright rule by (500, 300) twice. Without Alt the 300 is dropped and the ends
// stay at 0 and 6000; with Alt the whole offset counts and they go to 300 and 6300.
TEST_F(NetworkEditing, AnUprightRuleDraggedAslantKeepsItsHeightUnlessAltIsHeld)
{
    NetAltUi ui;
    // The user interface object is global and this one lives on the stack, so the former one has
    // to be put back before the test ends.
    kDrawingUi* previous = SetDrawingUi(&ui);
    const struct {
        bool alt;
        SPoint start, end;
    } rows[] = {{false, {500, 0}, {500, 6000}}, {true, {500, 300}, {500, 6300}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.alt);
        auto* layout = new kFormLayout();
        const int32_t id = layout->Network.AddTail(new flLine(SPoint(0, 0), SPoint(0, 6000)));
        layout->Network.AddTail(new flLine(SPoint(8000, 0), SPoint(8000, 6000)));
        layout->Recalc();
        layer->AddShape(layout, false);
        // Set before the drag, because the key is asked for during each move step.
        ui.alt = r.alt;
        kCmdMachine m(&drawing);
        m.PushId(uint32_t(layer->GetId()));
        m.PushId(uint32_t(layout->GetId()));
        DragContainer(*layout, m, SPoint(0, 3000), SPoint(500, 3300));
        const kNetLine* line = layout->Net().FindLine(uint32_t(id));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->planLine.PtStart, r.start);
        EXPECT_EQ(line->planLine.PtStop, r.end);
    }
    SetDrawingUi(previous);
}

// Where the window was asked to show the snap marker.
class NetMarkerUi : public kDrawingUi {
public:
    void ShowSnapMarker(void*, const SPoint& centre, int32_t) override { markers.push_back(centre); }
    std::vector<SPoint> markers;
};

// Drags a line's end to a set number of pixels short of the top line and checks both where it
// lands and where the marker was shown.
TEST_F(NetworkEditing, AnEndDraggedNearAnotherLineLandsOnItAndShowsTheMarker)
{
    NetMarkerUi ui;
    kDrawingUi* previous = SetDrawingUi(&ui);
    const int32_t px = int32_t(dc->GetWorldPerPixel());
    // The end snaps within 9 pixels of another line: 4 pixels lie within that, 12 do not.
    const struct {
        const char* what;
        bool circuit;
        int32_t pixelsAway;
        bool snaps;
    } rows[] = {
        {"wire 4 px from a wire", true, 4, true},
        {"wire 12 px from a wire", true, 12, false},
        {"rule 4 px from a rule", false, 4, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ui.markers.clear();
        // An upright line from the bottom line up to 3000, dragged by its end toward the
        // top line at 6000.
        kNetworkShape* shape = nullptr;
        int32_t id = 0;
        if (r.circuit) {
            auto* circuit = new kCircuit();
            circuit->Network.AddTail(new ceWire(SPoint(0, 0), SPoint(8000, 0)));
            circuit->Network.AddTail(new ceWire(SPoint(0, 6000), SPoint(8000, 6000)));
            id = circuit->Network.AddTail(new ceWire(SPoint(2000, 0), SPoint(2000, 3000)));
            circuit->Recalc();
            shape = circuit;
        } else {
            auto* layout = new kFormLayout();
            layout->Network.AddTail(new flLine(SPoint(0, 0), SPoint(8000, 0)));
            layout->Network.AddTail(new flLine(SPoint(0, 6000), SPoint(8000, 6000)));
            id = layout->Network.AddTail(new flLine(SPoint(2000, 0), SPoint(2000, 3000)));
            layout->Recalc();
            shape = layout;
        }
        layer->AddShape(shape, false);
        ASSERT_TRUE(shape->SelectPartAt(SPoint(2000, 1500), 3, &ctx));
        kCmdMachine m(&drawing);
        m.PushId(uint32_t(layer->GetId()));
        m.PushId(uint32_t(shape->GetId()));
        // At 25 units a pixel the end is dropped at 5900 or at 5700. From 5900 it goes straight up
        // to the nearest point of the top line, (2000, 6000).
        const SPoint to(2000, 6000 - r.pixelsAway * px);
        DragContainer(*shape, m, SPoint(2000, 3000), to, true);
        const kNetLine* line = shape->Net().FindLine(uint32_t(id));
        ASSERT_TRUE(line);
        const SPoint landed = r.snaps ? SPoint(2000, 6000) : to;
        EXPECT_EQ(line->planLine.PtStop, landed);
        // Comparing the whole list also checks the count: the one move shows one marker when it
        // snaps and none otherwise, and the release adds none.
        EXPECT_EQ(ui.markers, r.snaps ? std::vector<SPoint>{landed} : std::vector<SPoint>{});
    }
    SetDrawingUi(previous);
}

TEST_F(NetworkEditing, ACircuitsTextStandsAboveItsFrameAndMovesWithIt)
{
    std::vector<kShape*> wires{new ceWire(SPoint(0, 0), SPoint(8000, 0)), new ceWire(SPoint(0, 6000), SPoint(8000, 6000))};
    auto* circuit = new kCircuit(wires);
    layer->AddShape(circuit, false);
    // Drawing is what places the label and sets LabelShown, so each check of it follows a Draw.
    circuit->Draw(*dc);
    EXPECT_FALSE(circuit->LabelShown) << "no text, no label";
    LOGFONTW font;
    InitDefaultLogFont(font);
    circuit->GetStyle().FindOrAddText(font, 1, 1)->SetText(L"Panel A");
    circuit->Draw(*dc);
    ASSERT_TRUE(circuit->LabelShown);
    // A copy, because the offset below changes the circuit's own corners.
    const SPointQuad corners = circuit->LabelCorners;
    for (const SPoint& c : corners.pt)
        EXPECT_GE(c.y, 6000) << "the label stands on the frame's top edge";
    // Opposite corners are averaged, which gives the middle of the box even if it is turned.
    const SPoint inside((corners.pt[0].x + corners.pt[2].x) / 2, (corners.pt[0].y + corners.pt[2].y) / 2);
    EXPECT_GT(inside.y, 6000);
    // The point is above the top wire and outside the frame, so only the label can answer the hit.
    EXPECT_TRUE(circuit->HitTest(inside, 1));
    EXPECT_GE(circuit->GetExtent(*dc, false).top, inside.y);
    circuit->Offset(100, -50);
    // Checked without drawing again: Offset itself must carry the corners, or a press on the label
    // would miss until the next Draw.
    EXPECT_EQ(circuit->LabelCorners.pt[0], SPoint(corners.pt[0].x + 100, corners.pt[0].y - 50));

    // A form layout keeps its text to itself.
    std::vector<kShape*> lines{new flLine(SPoint(0, 0), SPoint(8000, 0)), new flLine(SPoint(0, 6000), SPoint(8000, 6000))};
    // Built on the stack and drawn directly; it is not put on the layer.
    kFormLayout layout(lines);
    layout.GetStyle().FindOrAddText(font, 1, 1)->SetText(L"Rows");
    layout.Draw(*dc);
    EXPECT_FALSE(layout.LabelShown);
}

TEST_F(NetworkEditing, AnInlineElementFlipsItsSymbolAndTakesItsLineColourAsFill)
{
    kCircuit* circuit = nullptr;
    ceInline* element = AddCircuitWithSelectedInline(circuit);
    auto symbolStart = [&] { return element->Symbol->GetBaseFigure()->GetPointAtDistance(0); };
    // The element is centred at 4000 and 600 long, so its symbol begins at 4000 - 300.
    EXPECT_EQ(symbolStart(), SPoint(3700, 0));

    kCmdMachine machine(&drawing);
    machine.PushId(uint32_t(layer->GetId()));
    machine.PushId(uint32_t(circuit->GetId()));
    // The third id leads to the element, because the commands are sent to it and not to the
    // circuit.
    machine.PushId(uint32_t(element->GetId()));
    const std::vector<uint8_t> before = LayerBytes();
    struct Row {
        int command;
        uint32_t flags;
        SPoint start;
    };
    // Front to back turns the element's direction; the other flip keeps it.
    const Row rows[] = {{33354, ceElement::FrontToBack, SPoint(4300, 0)},
                        {33355, ceElement::FrontToBack, SPoint(4300, 0)},
                        {33354, 0, SPoint(3700, 0)}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        event_cmd flip(&ctx, r.command);
        element->Ntfy_event(flip, machine);
        EXPECT_EQ(element->elementFlags, r.flags);
        EXPECT_EQ(symbolStart(), r.start);
        EXPECT_EQ(element->GetSpan().GetLength(), 600.0);
    }
    EXPECT_EQ(machine.CommandCount(), 3u);
    EXPECT_TRUE(circuit->Qry_CommandEnabled(33354)) << "the selected element's flips are offered";
    // One undo of the machine has to take back all three flips, since the bytes are compared with
    // the state before the first.
    machine.Execute(ctx);
    machine.Undo(ctx);
    EXPECT_EQ(LayerBytes(), before);

    event_shapeAttrib red(&ctx, L"LINECOLOR", L"", L"", L"", 0x0000FF, 0, 0);
    kCmdMachine colour(&drawing);
    element->Exec_Command(red, colour);
    viColor fill;
    ASSERT_TRUE(element->GetStyle().GetFillColor(fill));
    // The mask keeps the three colour bytes and leaves the top byte out of the comparison.
    EXPECT_EQ(fill.GetColor() & 0xFFFFFF, 0x0000FFu);
}

// The arrow keys slide a selected circuit element along its wire, its symbol with it; the
// key's direction is judged by the wire's midpoint moved by the step.
TEST_F(NetworkEditing, ArrowKeysSlideACircuitElementAlongItsWire)
{
    kCircuit* circuit = nullptr;
    ceInline* element = AddCircuitWithSelectedInline(circuit);
    const int32_t s = int32_t(std::ceil(dc->GetWorldPerPixel()));
    const std::vector<uint8_t> before = LayerBytes();

    struct Row {
        int key, flags, repeat;
        double shift;  // world units the centre moves along the wire
    };
    // A step is 25 units, and Shift makes it ten times as long, so two repeats give 500 units or
    // 0.0625 of the wire. The last row runs into the limit: the centre stops 200 units from the
    // start, 3800 short of the middle.
    const Row rows[] = {
        {39, 0, 1, double(s)},           // right: toward the end
        {37, 0, 1, -double(s)},          // left: toward the start
        {38, 0, 1, double(s)},           // up on a level wire: not nearer the start
        {39, KeyFlag::Shift, 2, 20.0 * s},
        {37, 0, 100000, 600.0 / 3 - 4000},  // kept a third of its length from the start
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        // Puts the element and its symbol back to the middle, so that each row's shift is measured
        // from the same place.
        element->SetPosition(0.5);
        element->FitSymbol();
        kCmdMachine machine(&drawing);
        machine.PushId(uint32_t(layer->GetId()));
        machine.PushId(uint32_t(circuit->GetId()));
        event_keyboard key(&ctx, 0, r.key, r.repeat, r.flags);
        circuit->Ntfy_keyboard(key, machine);
        EXPECT_EQ(machine.CommandCount(), 1u);
        EXPECT_NEAR(element->position, 0.5 + r.shift / 8000, 1e-9);
        const SPoint start = element->Symbol->GetBaseFigure()->GetPointAtDistance(0);
        // The symbol's line must have moved by the same amount as the element. In the last row it
        // begins at 3700 - 3800 = -100, before the wire's own start.
        EXPECT_NEAR(start.x, 3700 + r.shift, 1.0) << "the symbol follows";
    }
    element->SetPosition(0.5);
    element->FitSymbol();
    // Makes sure the reset really leads back to the first state; the undo check below compares
    // with the same bytes.
    EXPECT_EQ(LayerBytes(), before);
    kCmdMachine machine(&drawing);
    machine.PushId(uint32_t(layer->GetId()));
    machine.PushId(uint32_t(circuit->GetId()));
    event_keyboard right(&ctx, 0, 39, 1, 0);
    circuit->Ntfy_keyboard(right, machine);
    machine.Execute(ctx);
    machine.Undo(ctx);
    EXPECT_EQ(LayerBytes(), before);
}

TEST_F(NetworkEditing, ATagsGuidAndXmlCommandsAreOfferedWhenTheyChangeSomethingAndUndo)
{
    auto* layout = new kFormLayout();
    const olLn upright(SPoint(0, 0), SPoint(0, 6000));
    const int32_t uprightId = layout->Network.AddTail(new flLine(upright.PtStart, upright.PtStop));
    layout->Network.AddTail(new flLine(SPoint(8000, 0), SPoint(8000, 6000)));
    auto* symbol = new kLnSymb();
    symbol->SetOutline(new olLn(SPoint(0, 0), SPoint(600, 0)));
    symbol->Recalc();
    auto* tag = new flInline(uint32_t(uprightId), upright, 0.5, 600, symbol);
    // A plain row, as a dropped tag gets it.
    tag->SetProperty(1901, L"0");
    // Set before the bytes are taken, so that the undo at the end has to bring these values back
    // too.
    tag->SetProperty(1908, L"0");
    layout->Network.AddTail(tag);
    layout->Recalc();
    layer->AddShape(layout, false);
    // The layout offers a tag's commands only through its selected member, so the tag is selected
    // inside the layout.
    layout->Network.SelectShape(tag, ctx);
    const std::vector<uint8_t> before = LayerBytes();

    kCmdMachine machine(&drawing);
    machine.PushId(uint32_t(layer->GetId()));
    machine.PushId(uint32_t(layout->GetId()));
    machine.PushId(uint32_t(tag->GetId()));
    struct Row {
        int command;
        bool guid, ignored;
    };
    // Each command is offered only where it changes something; the layout offers its
    // selected tag's commands.
    const Row rows[] = {{32820, true, false}, {32823, true, true}, {32833, true, false}, {32822, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        // The layout is asked, while the command below goes to the tag directly.
        EXPECT_TRUE(layout->Qry_CommandEnabled(r.command));
        event_cmd cmd(&ctx, r.command);
        tag->Ntfy_event(cmd, machine);
        EXPECT_EQ(!tag->GetProperty(1121).empty(), r.guid);
        EXPECT_EQ(tag->Qry_Flag(1, 0x40000000) != 0, r.ignored);
        EXPECT_FALSE(tag->Qry_CommandEnabled(r.command)) << "done once, not offered again";
    }
    EXPECT_EQ(machine.CommandCount(), 4u);
    EXPECT_EQ(machine.GetDescription(), L"Set Property.");
    machine.Execute(ctx);
    machine.Undo(ctx);
    EXPECT_EQ(LayerBytes(), before);

    // SETDIMENSION sets the length, at least 100 twips.
    tag = dynamic_cast<flInline*>(layout->CollectTags().front());
    ASSERT_TRUE(tag);
    kCmdMachine dims(&drawing);
    event_shapeAttrib length(&ctx, L"SETDIMENSION", L"", L"_length_", L"", 900, 0, 0);
    tag->Exec_Command(length, dims);
    EXPECT_EQ(tag->size, 900.0);
    // The symbol has to be refitted with the element, so its own line is measured as well.
    EXPECT_EQ(tag->Symbol->GetBaseFigure()->GetLength(), 900.0);
    event_shapeAttrib tiny(&ctx, L"SETDIMENSION", L"", L"_length_", L"", 1, 0, 0);
    tag->Exec_Command(tiny, dims);
    // A length of 1 is raised to the lower limit of 100 twips, converted with the drawing's scale.
    EXPECT_EQ(tag->size, double(drawing.GetScale().TwipsToLu(100)));
}

} // namespace

