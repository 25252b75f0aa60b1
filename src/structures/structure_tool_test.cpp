// Structures driven through a drawing as a user drives them: the walls tool as event
// tables, walls, doors and windows dropped on a structure, deleting parts, converting
// a polygon; every step undone and redone compared as bytes; the dimension lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "core/res_string.h"
#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/icon_layer.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "figures/cf_wrap.h"
#include "figures/figure_ui.h"
#include "figures/poly.h"
#include "figures/wrap_test_support.h"
#include "lines/r_symb.h"
#include "lines/struct_dim.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style.h"
#include "shapes/text_style.h"
#include "structures/circuit.h"
#include "structures/form_layout.h"
#include "structures/structure.h"
#include "platform/win32/unicode.h"
#include "tests/support/scoped_user_settings.h"
#include "tests/support/string_table.h"

namespace {

constexpr int kLeftButton = 0x1;

// Keeps the device rectangles the model asks to repaint.
class StructNullWindow : public kViewWindow {
public:
    void InvalidateDeviceRect(const RECT& r, bool) override { invalidated.push_back(r); }
    void UpdateNow() override { ++paintsNow; }
    int paintsNow = 0;
    bool Repainted(POINT p) const
    {
        for (const RECT& r : invalidated)
            if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
                return true;
        return false;
    }
    std::vector<RECT> invalidated;
};

class Structures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(image.CreateImageDC(400, 400));
        dc = std::make_unique<SDC>(&image, &drawing.GetScale(), 1);
        dc->FitWorldToDevice(RECT{0, 0, 400, 400}, WorldRect{-1000, 3000, 3000, -1000}, 0);
        dc->m_interactive = 1;
        ctx.dc = dc.get();
        ctx.window = &window;
        ctx.drawing = &drawing;
        layer = drawing.AddLayer(L"Sketch");
        drawing.SetActiveLayer(L"Sketch", &ctx);
        InstallStructureTools();
        SetResStringLoader([](uint32_t id) -> std::wstring {
            switch (id) {
            case 5701: return L"Angle between walls: ";
            case 5722: return L"\u00b0";
            case 5465: return L"Open: %1\u00b0";
            case 5698: return L"Length: ";
            default: return {};
            }
        });
    }
    void TearDown() override { SetResStringLoader({}); }

    struct Ev {
        int kind;
        int keys;
        SPoint p;
    };
    void Run(const std::vector<Ev>& events)
    {
        for (const Ev& e : events) {
            if (e.kind == MouseKind::LeftDown)
                press = e.p;
            event_mouse m(&ctx, e.kind, e.keys, e.p, press);
            drawing.RouteMouseEvent(m);
        }
    }
    // Down and up at each point, with a move there first.
    static std::vector<Ev> Clicks(const std::vector<SPoint>& pts, int keys = 0)
    {
        std::vector<Ev> out;
        for (const SPoint& p : pts) {
            out.push_back({MouseKind::Move, keys, p});
            out.push_back({MouseKind::LeftDown, keys | kLeftButton, p});
            out.push_back({MouseKind::LeftUp, keys, p});
        }
        return out;
    }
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
    scStructure* Tool() { return dynamic_cast<scStructure*>(layer->GetToolShape()); }
    scStructure* First() { return Shapes().empty() ? nullptr : dynamic_cast<scStructure*>(Shapes().front()); }
    void ClearLayer()
    {
        if (drawing.Qry_HasActiveTool())
            layer->ClearTool();
        while (!Shapes().empty())
            delete layer->RemoveShape(Shapes().front()->GetId());
        drawing.History().Clear();
    }
    // A new rectangle structure on an emptied layer with a door of that kind added at
    // (1000, 2000), the door its active part; null when it cannot be added.
    seDoor* AddDoorToNewRectangle(const wchar_t* word, scStructure*& s)
    {
        ClearLayer();
        s = static_cast<scStructure*>(AddRectangle());
        kShape* part = nullptr;
        if (!s->AddElement(word, SPoint(1000, 2000), 10, 800, L"") || !s->GetActivePart(part))
            return nullptr;
        return static_cast<seDoor*>(part);
    }
    void Command(int id)
    {
        event_cmd e(&ctx, id);
        drawing.RouteCommand(e);
    }
    // Undo and redo of the last step give back the bytes before and after it.
    void ExpectUndoRedo(const std::vector<uint8_t>& before)
    {
        const std::vector<uint8_t> after = LayerBytes();
        Command(57643);
        EXPECT_EQ(LayerBytes(), before);
        Command(57644);
        EXPECT_EQ(LayerBytes(), after);
    }
    kShape* AddRectangle()
    {
        kShape* s = MakeStructureFromWalls(
            {{{0, 2000}, {2000, 2000}}, {{2000, 2000}, {2000, 0}}, {{2000, 0}, {0, 0}}, {{0, 0}, {0, 2000}}}, 100);
        layer->AddShape(s, false);
        return s;
    }

    CDC image;
    std::unique_ptr<SDC> dc;
    StructNullWindow window;
    kToolContext ctx;
    kDrawing drawing;
    kLayer* layer = nullptr;
    SPoint press;
};

TEST_F(Structures, WallsToolDrawsAClosedRectangle)
{
    // A shape already on the layer stays in front of the new floor plan.
    layer->AddShape(new kCfWrap(new cfRect(WorldRect{400, 600, 600, 400})), false);
    const std::vector<uint8_t> before = LayerBytes();
    Command(33829);
    ASSERT_EQ(drawing.Qry_HasActiveTool(), 1);
    ASSERT_TRUE(Tool());
    const int32_t width = Tool()->GetStyle().GetDrawnLineWeight();
    EXPECT_GT(width, 0);
    // Clockwise corners, then the button released a little off the start corner.
    auto events = Clicks({{0, 2000}, {2000, 2000}, {2000, 0}, {0, 0}});
    events.push_back({MouseKind::Move, 0, {3, 1994}});
    events.push_back({MouseKind::LeftDown, kLeftButton, {3, 1994}});
    events.push_back({MouseKind::LeftUp, 0, {3, 1994}});
    Run(events);
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
    ASSERT_EQ(Shapes().size(), 2u);
    scStructure* s = First();
    ASSERT_TRUE(s);
    const auto walls = s->CollectWalls();
    ASSERT_EQ(walls.size(), 4u);
    // Closed: the first wall starts where the last one ends, level with the start.
    EXPECT_EQ(walls[0]->planLine.PtStart, walls[3]->planLine.PtStop);
    EXPECT_EQ(walls[0]->planLine.PtStart.y, walls[0]->planLine.PtStop.y);
    for (const seWall* w : walls) {
        EXPECT_EQ(w->junctionFlags, 3u);
        EXPECT_EQ(w->GetWidth(), width);
    }
    EXPECT_TRUE(s->GetProperty(scStructure::LastWallLen).empty());
    EXPECT_EQ(drawing.History().Count(), 1u);
    ExpectUndoRedo(before);
}

TEST_F(Structures, WallsBeingDrawnRepaintWhereTheyNowLie)
{
    Command(33829);
    ASSERT_TRUE(Tool());
    // Each step of the gesture repaints the walls as they are after it: the middle of
    // the wall just stretched, and of a wall pulled far out by one move.
    Run(Clicks({{0, 2000}}));
    window.invalidated.clear();
    Run({{MouseKind::Move, 0, {2000, 2000}}});
    EXPECT_TRUE(window.Repainted(POINT{dc->WorldToDeviceX(1000), dc->WorldToDeviceY(2000)}));
    Run({{MouseKind::LeftDown, kLeftButton, {2000, 2000}}, {MouseKind::LeftUp, 0, {2000, 2000}}});
    window.invalidated.clear();
    Run({{MouseKind::Move, 0, {2000, -800}}});
    EXPECT_TRUE(window.Repainted(POINT{dc->WorldToDeviceX(2000), dc->WorldToDeviceY(600)}));
    layer->ClearTool();
}

TEST_F(Structures, WallsToolEventTables)
{
    struct Row {
        const char* name;
        std::vector<Ev> events;
        bool toolLeft;  // the gesture still runs
        size_t shapes;
        size_t walls;   // of the structure left (tool or shape)
    };
    auto clicks = [](std::vector<SPoint> p, int keys = 0) { return Clicks(p, keys); };
    auto with = [](std::vector<Ev> a, std::vector<Ev> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Row rows[] = {
        {"right click after two clicks cancels", with(clicks({{0, 0}, {1000, 0}}), {{MouseKind::RightUp, 0, {1000, 500}}}),
         false, 0, 0},
        {"right click after three clicks finishes an open outline",
         with(clicks({{0, 0}, {1000, 0}, {1000, -1000}}), {{MouseKind::RightUp, 0, {500, -1000}}}), false, 1, 2},
        {"Enter finishes like the right button",
         with(clicks({{0, 0}, {1000, 0}, {1000, -1000}}), {{24, 0, {500, -1000}}}), false, 1, 2},
        {"Esc takes the rubber band back", with(clicks({{0, 0}, {1000, 0}, {1000, -1000}}), {{23, 0, {500, -1000}}}),
         true, 0, 2},
        {"Esc with only the rubber band does nothing", with(clicks({{0, 0}}), {{23, 0, {500, 0}}}), true, 0, 1},
        {"Shift near the start adds a wall", clicks({{0, 0}, {1000, 0}, {1000, -1000}, {0, -1000}, {5, -8}}, KeyFlag::Shift),
         true, 0, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ClearLayer();
        Command(33829);
        ASSERT_TRUE(Tool());
        Run(r.events);
        EXPECT_EQ(drawing.Qry_HasActiveTool() != 0, r.toolLeft);
        EXPECT_EQ(Shapes().size(), r.shapes);
        scStructure* s = r.toolLeft ? Tool() : First();
        if (r.walls) {
            ASSERT_TRUE(s);
            EXPECT_EQ(s->CollectWalls().size(), r.walls);
        }
    }
}

// On the "Circuit" layer the walls tool draws a circuit wire by wire with the same
// gesture: closed by a click on the start, ended by the right button or Enter, cancelled
// with fewer than three clicks; Esc takes the rubber band back; one undo step.
TEST_F(Structures, WallsToolOnTheCircuitLayerDrawsACircuit)
{
    layer->SetName(L"Circuit");
    EXPECT_TRUE(layer->Qry_CommandEnabled(33829));
    EXPECT_FALSE(layer->Qry_CommandEnabled(33811));  // other drawing tools stay off there
    auto with = [](std::vector<Ev> a, std::vector<Ev> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<SPoint> square{{0, 2000}, {2000, 2000}, {2000, 0}, {0, 0}};
    struct Row {
        const char* name;
        std::vector<Ev> events;
        bool toolLeft;
        size_t shapes;
        size_t wires;
        bool closed;
    };
    const Row rows[] = {
        {"a click near the start closes the circuit", with(Clicks(square), Clicks({{1, 1998}})), false, 1, 4, true},
        {"Enter ends an open circuit", with(Clicks(square), {{24, 0, {0, 0}}}), false, 1, 3, false},
        {"the right button ends it too", with(Clicks(square), {{MouseKind::RightUp, 0, {0, 0}}}), false, 1, 3, false},
        {"two clicks and Enter draw nothing", with(Clicks({{0, 0}, {1000, 0}}), {{24, 0, {1000, 0}}}), false, 0, 0,
         false},
        {"Esc takes the rubber band back", with(Clicks(square), {{23, 0, {0, 500}}}), true, 0, 3, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ClearLayer();
        const std::vector<uint8_t> before = LayerBytes();
        Command(33829);
        ASSERT_TRUE(dynamic_cast<kCircuit*>(layer->GetToolShape()));
        Run(r.events);
        EXPECT_EQ(drawing.Qry_HasActiveTool() != 0, r.toolLeft);
        ASSERT_EQ(Shapes().size(), r.shapes);
        auto* c = dynamic_cast<kCircuit*>(r.toolLeft ? layer->GetToolShape() : r.shapes ? Shapes().front() : nullptr);
        if (!r.wires)
            continue;
        ASSERT_TRUE(c);
        const auto wires = c->CollectWires();
        ASSERT_EQ(wires.size(), r.wires);
        // Each wire starts where the one before it ends; closed, the first starts at the last's end.
        for (size_t i = 1; i < wires.size(); ++i)
            EXPECT_EQ(wires[i]->planLine.PtStart, wires[i - 1]->planLine.PtStop);
        EXPECT_EQ(wires.front()->planLine.PtStart == wires.back()->planLine.PtStop, r.closed);
        if (r.closed) {
            EXPECT_EQ(wires.front()->planLine.PtStart, SPoint(0, 2000));
        }
        if (!r.toolLeft) {
            EXPECT_EQ(drawing.History().Count(), 1u);
            ExpectUndoRedo(before);
        }
    }
    ClearLayer();
    // The angle read-out while drawing, and the hint.
    Command(33829);
    Run(Clicks({{0, 0}, {1000, 0}}));
    // While drawing, the window is offered the shape's drawing cursor, not the arrow.
    ctx.cursor = 0;
    ctx.cursorPriority = 0;
    Run({{MouseKind::Move, 0, {1000, -1000}}});
    EXPECT_EQ(ctx.cursor, uintptr_t(4117));
    EXPECT_EQ(ctx.cursorPriority, 5);
    std::wstring text;
    layer->GetToolShape()->AppendStatusText(text, drawing.GetScale());
    EXPECT_EQ(text, L"Angle between walls: 90\u00b0");
    layer->ClearTool();
}

TEST_F(Structures, WallsToolSnapsDirectionsUnlessCtrl)
{
    Command(33829);
    Run(Clicks({{0, 0}}));
    Run({{MouseKind::Move, 0, {1000, 100}}});  // 6 degrees: snapped level
    EXPECT_EQ(Tool()->CollectWalls().back()->planLine.PtStop, SPoint(1004, 0));
    Run({{MouseKind::Move, KeyFlag::Ctrl, {1000, 100}}});
    EXPECT_EQ(Tool()->CollectWalls().back()->planLine.PtStop, SPoint(1000, 100));
    // The angle read-out between two walls.
    Run(Clicks({{1000, 0}}));
    Run({{MouseKind::Move, 0, {1000, -1000}}});
    std::wstring text;
    Tool()->AppendStatusText(text, drawing.GetScale());
    EXPECT_EQ(text, L"Angle between walls: 90\u00b0");
}

// Keeps the snap markers the tool asks the window to show; installed for its lifetime.
class MarkerUi : public kDrawingUi {
public:
    MarkerUi() : m_old(SetDrawingUi(this)) {}
    ~MarkerUi() override { SetDrawingUi(m_old); }
    void ShowSnapMarker(void*, const SPoint& c, int32_t) override { markers.push_back(c); }
    std::vector<SPoint> markers;

private:
    kDrawingUi* m_old;
};

// While drawing, a pointer move repaints at once, the tool offers the shape's cursor,
// and the closing and alignment snaps show the snap marker where the band now ends
// (button presses show none); the closing reach is four times wider in touch mode.
TEST_F(Structures, WallsToolSnapsShowTheMarkerAndTouchWidensTheReach)
{
    MarkerUi ui;
    // The tolerances read ten world units a pixel: a mouse reaches 45 units, a finger 180.
    dc->m_worldPerPixel = 10;
    struct Row {
        const char* name;
        int touch;
        std::vector<SPoint> corners;
        Ev last;
        std::function<bool(SPoint)> marker;  // where it shows; none when empty
        bool closing;  // the button up closes the outline
    };
    const std::vector<SPoint> three = {{0, 2000}, {2000, 2000}, {2000, 0}};
    // Level with or below the first corner.
    auto startX = [](SPoint p) { return p.x == 0; };
    auto startY = [](SPoint p) { return p.y == 2000; };
    const Row rows[] = {
        {"a plain move shows nothing", 0, three, {MouseKind::Move, 0, {1000, 0}}, {}, false},
        {"aligned with the start", 0, three, {MouseKind::Move, 0, {15, 0}}, startX, false},
        {"Shift keeps the pointer", 0, three, {MouseKind::Move, KeyFlag::Shift, {15, 0}}, {}, false},
        {"a press aligned shows nothing", 0, three, {MouseKind::LeftDown, kLeftButton, {15, 0}}, {}, false},
        {"closing near the start", 0, {{0, 2000}, {2000, 2000}, {2000, 0}, {0, 0}}, {MouseKind::Move, 0, {0, 1980}},
         startY, true},
        {"too far to close with a mouse", 0, {{0, 2000}, {2000, 2000}, {2000, 0}, {0, 0}},
         {MouseKind::Move, 0, {0, 1900}}, {}, false},
        {"close enough with a finger", 1, {{0, 2000}, {2000, 2000}, {2000, 0}, {0, 0}},
         {MouseKind::Move, 0, {0, 1900}}, startY, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedUserSettings settings;
        settings.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", r.touch);
        ResetTouchScreen();
        ClearLayer();
        Command(33829);
        ASSERT_TRUE(Tool());
        Tool()->GetStyle().SetLineWeight(10);
        Run(Clicks(r.corners));
        ui.markers.clear();
        window.paintsNow = 0;
        ctx.cursor = kCursorArrow;
        ctx.cursorPriority = 0;
        Run({r.last});
        if (r.marker) {
            ASSERT_FALSE(ui.markers.empty());
            EXPECT_TRUE(r.marker(ui.markers.back()));
        } else {
            EXPECT_TRUE(ui.markers.empty());
        }
        if (r.last.kind == MouseKind::Move) {
            EXPECT_GT(window.paintsNow, 0);
            EXPECT_EQ(ctx.cursor, uintptr_t(Tool()->GetCursorId()));
        }
        Run({{MouseKind::LeftUp, 0, r.last.p}});
        EXPECT_EQ(drawing.Qry_HasActiveTool() == 0, r.closing);
        ResetTouchScreen();
    }
    ClearLayer();
}

// Drawing a circuit: a snapped band end shows the snap marker on moves, at the step's
// end for a step, never on button events; a finger reaches four times as far; every
// move while drawing repaints at once.
TEST_F(Structures, CircuitToolSnapsShowTheMarkerAndTouchWidensTheReach)
{
    layer->SetName(L"Circuit");
    MarkerUi ui;
    // Ten world units a pixel: closing reaches 45 units (a finger 180), alignment 22 (90).
    dc->m_worldPerPixel = 10;
    struct Row {
        const char* name;
        int touch;
        std::vector<SPoint> corners;
        Ev last;
        std::function<bool(SPoint)> marker;  // where it shows; none when empty
        bool closing;                        // the button up closes the circuit
    };
    const std::vector<SPoint> three = {{0, 2000}, {2000, 2000}, {2000, 0}};
    const std::vector<SPoint> square = {{0, 2000}, {2000, 2000}, {2000, 0}, {0, 0}};
    // Up, right, up: the band mirrors the first wire's step.
    const std::vector<SPoint> stairs = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 2000}};
    auto startX = [](SPoint p) { return p.x == 0; };
    auto startY = [](SPoint p) { return p == SPoint(0, 2000); };
    auto stepEnd = [](SPoint p) { return p == SPoint(0, 2000); };
    const Row rows[] = {
        {"nothing drawn yet", 0, {}, {MouseKind::Move, 0, {15, 0}}, {}, false},
        {"a plain move shows nothing", 0, three, {MouseKind::Move, 0, {1000, 0}}, {}, false},
        {"aligned with the start", 0, three, {MouseKind::Move, 0, {15, 0}}, startX, false},
        {"Shift keeps the pointer", 0, three, {MouseKind::Move, KeyFlag::Shift, {15, 0}}, {}, false},
        {"a press aligned shows nothing", 0, three, {MouseKind::LeftDown, kLeftButton, {15, 0}}, {}, false},
        {"too far to align with a mouse", 0, three, {MouseKind::Move, 0, {60, 0}}, {}, false},
        {"aligned with a finger", 1, three, {MouseKind::Move, 0, {60, 0}}, startX, false},
        {"a step shows the band's end", 0, stairs, {MouseKind::Move, 0, {10, 2000}}, stepEnd, false},
        {"closing near the start", 0, square, {MouseKind::Move, 0, {0, 1980}}, startY, true},
        {"a press near the start shows nothing", 0, square, {MouseKind::LeftDown, kLeftButton, {0, 1980}}, {}, true},
        {"too far to close with a mouse", 0, square, {MouseKind::Move, 0, {0, 1900}}, {}, false},
        {"close enough with a finger", 1, square, {MouseKind::Move, 0, {0, 1900}}, startY, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedUserSettings settings;
        settings.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", r.touch);
        ResetTouchScreen();
        ClearLayer();
        Command(33829);
        auto* c = dynamic_cast<kCircuit*>(layer->GetToolShape());
        ASSERT_TRUE(c);
        c->GetStyle().SetLineWeight(10);
        Run(Clicks(r.corners));
        ui.markers.clear();
        window.paintsNow = 0;
        Run({r.last});
        if (r.marker) {
            EXPECT_FALSE(ui.markers.empty());
            EXPECT_TRUE(!ui.markers.empty() && r.marker(ui.markers.back()));
        } else {
            EXPECT_TRUE(ui.markers.empty());
        }
        if (r.last.kind == MouseKind::Move) {
            EXPECT_EQ(window.paintsNow > 0, !r.corners.empty());
        }
        if (r.corners.empty())
            continue;
        Run({{MouseKind::LeftUp, 0, r.last.p}});
        EXPECT_EQ(drawing.Qry_HasActiveTool() == 0, r.closing);
        ResetTouchScreen();
    }
    ResetTouchScreen();
    ClearLayer();
}

TEST_F(Structures, TypedLengthSetsThePreviousWall)
{
    Command(33829);
    Run(Clicks({{0, 0}, {1000, 0}}));
    scStructure* s = Tool();
    s->SetProperty(scStructure::LastWallLen, L"12");
    Run({{MouseKind::Move, 0, {1000, -1000}}});
    int32_t want = 0;
    ASSERT_TRUE(drawing.GetScale().ParseUserLength(L"12 ft", want));
    const auto walls = s->CollectWalls();
    ASSERT_EQ(walls.size(), 2u);
    kStructDimLine* left = s->GetLeftDimLine(*walls[0], nullptr);
    ASSERT_TRUE(left);
    EXPECT_NEAR(left->Outline.GetLength(), want, 1.5);
    // The current wall moved along with the end of the previous one.
    EXPECT_EQ(walls[1]->planLine.PtStart, walls[0]->planLine.PtStop);
}

TEST_F(Structures, DimensionLinesOfARectangleAndAFreeWall)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    s->BuildDimLines(nullptr, 12, false);
    std::map<int32_t, std::vector<int32_t>> lengths;  // wall id -> line lengths
    for (const auto& l : s->DimLines)
        lengths[int32_t(std::wcstol(l->GetProperty(kStructDimLine::kWallId).c_str(), nullptr, 10))].push_back(
            RoundHalfAwayFromZero(l->Outline.GetLength()));
    ASSERT_EQ(lengths.size(), 4u);
    for (auto& [id, v] : lengths) {
        std::sort(v.begin(), v.end());
        EXPECT_EQ(v, (std::vector<int32_t>{1900, 2100})) << id;
    }
    int exterior = 0;
    for (const auto& l : s->DimLines)
        exterior += l->OutsideFlag;
    EXPECT_EQ(exterior, 4);

    // A free wall inside: its own two faces and lines from its free ends to the walls.
    std::vector<kShape*> walls{new seWall({0, 2000}, {2000, 2000}), new seWall({2000, 2000}, {2000, 0}),
                               new seWall({2000, 0}, {0, 0}), new seWall({0, 0}, {0, 2000}),
                               new seWall({500, 1000}, {1500, 1000})};
    scStructure free(walls);
    free.GetStyle().SetLineWeight(100);
    free.PropagateStyle();
    free.BuildDimLines(nullptr, 12, false);
    std::vector<int32_t> gaps;
    for (const auto& l : free.DimLines)
        if (l->GetProperty(kStructDimLine::kWallId) == DimIdText(5) && l->GetProperty(kStructDimLine::kWallIdInt1) != DimIdText(5) + L"x")
            gaps.push_back(RoundHalfAwayFromZero(l->Outline.GetLength()));
    std::sort(gaps.begin(), gaps.end());
    // Faces of 1000 and gaps of 450 to the side walls' inner faces.
    EXPECT_TRUE(std::count(gaps.begin(), gaps.end(), 1000) == 2) << gaps.size();
    EXPECT_GE(std::count(gaps.begin(), gaps.end(), 450), 2);
}

TEST(StructureDims, GroupingKeysGiveLengthsInTheContextsUnits)
{
    wtCanvas canvas(600, 600);
    const DgmScale& scale = canvas.dc->GetScale();
    ASSERT_NE(scale.FormatLu(2100), DgmScale().FormatLu(2100));
    std::unique_ptr<kShape> shape(MakeStructureFromWalls(
        {{{0, 2000}, {2000, 2000}}, {{2000, 2000}, {2000, 0}}, {{2000, 0}, {0, 0}}, {{0, 0}, {0, 2000}},
         {{500, 1000}, {1500, 1000}}},
        100));
    auto* s = static_cast<scStructure*>(shape.get());
    s->BuildDimLines(canvas.dc.get(), 12, false);
    ASSERT_FALSE(s->DimLines.empty());
    for (const auto& l : s->DimLines) {
        const std::wstring& key = l->GroupKey;
        const std::wstring length = key.substr(std::min(key.size(), size_t(18)));
        EXPECT_EQ(length, scale.FormatLu(RoundHalfAwayFromZero(l->Outline.GetLength()))) << key;
    }
}

TEST(StructurePrint, MeasuresAppearOnTheirSideInTheirColour)
{
    // One world unit a pixel; the plan's faces lie 5 units either side of its walls. Either
    // winding prints both faces' measures, each on its own side.
    struct Case {
        uint8_t flags;
        COLORREF textColour;  // 0: the structure's text has no colour of its own
        bool counterClockwise;
        bool outside, inside;
    } cases[] = {
        {scStructure::DimPrintExterior, 0, false, true, false},
        {scStructure::DimPrintInterior, 0, false, false, true},
        {scStructure::DimPrintExterior, 0, true, true, false},
        {scStructure::DimPrintInterior, 0, true, false, true},
        {scStructure::DimPrintExterior | scStructure::DimPrintInterior, 0, false, true, true},
        {scStructure::DimPrintExterior | scStructure::DimPrintInterior, 0, true, true, true},
        {scStructure::DimPrintExterior, RGB(255, 0, 0), true, true, false},
    };
    for (const Case& c : cases) {
        wtCanvas canvas(600, 600);
        std::vector<std::pair<SPoint, SPoint>> walls{
            {{100, -100}, {500, -100}}, {{500, -100}, {500, -500}},
            {{500, -500}, {100, -500}}, {{100, -500}, {100, -100}}};
        if (c.counterClockwise)
            for (auto& w : walls)
                w = {w.second, w.first};
        std::unique_ptr<kShape> shape(MakeStructureFromWalls(walls, 10));
        auto* s = static_cast<scStructure*>(shape.get());
        s->DimPrintFlags = c.flags;
        LOGFONTW font;
        InitDefaultLogFont(font);
        auto text = std::make_unique<ksText>(font, 1, 1);
        text->IncludeBits |= 0x10;
        if (c.textColour)
            text->SetTextColor(viColor(int32_t(c.textColour)));
        s->GetStyle().InsertAfter(std::move(text));
        s->DrawOverlayPass(*canvas.dc);
        const COLORREF colour = c.textColour ? c.textColour : RGB(0, 0, 255);
        int outside = 0, inside = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 600; ++x)
                if ((canvas.Px(x, y) & 0xFFFFFF) == colour) {
                    outside += x < 94 || x > 506 || y < 94 || y > 506;
                    inside += x > 106 && x < 494 && y > 106 && y < 494;
                }
        EXPECT_EQ(outside > 0, c.outside) << int(c.flags) << " " << c.textColour;
        EXPECT_EQ(inside > 0, c.inside) << int(c.flags) << " " << c.textColour;
        EXPECT_TRUE(s->DimLines.empty());
    }
}

TEST_F(Structures, EndGapLinesOfASlightlyTiltedWall)
{
    // A wall tilted 10 degrees off the perpendicular: its end near the other wall gets no gap
    // line (under 15 degrees to the wall itself); its far end, pointing back, does.
    std::vector<kShape*> walls{new seWall({0, 0}, {4000, 0}), new seWall({2000, 1000}, {2176, 2000})};
    scStructure s(walls);
    s.GetStyle().SetLineWeight(100);
    s.PropagateStyle();
    s.BuildDimLines(nullptr, 12, false);
    int nearEnd = 0, farEnd = 0;
    for (const auto& l : s.DimLines) {
        if (l->GetProperty(kStructDimLine::kWallId) != DimIdText(2) ||
            l->GetProperty(kStructDimLine::kWallIdInt1) != DimIdText(1))
            continue;
        const int32_t top = std::max(l->Outline.GetStartPoint().y, l->Outline.GetEndPoint().y);
        (top < 1500 ? nearEnd : farEnd)++;
    }
    EXPECT_EQ(nearEnd, 0);
    EXPECT_EQ(farEnd, 1);
}

TEST_F(Structures, SelectedDoorsMeasuresAreMeasured)
{
    scStructure* s = nullptr;
    seDoor* door = AddDoorToNewRectangle(L"DOORSTDADD", s);
    ASSERT_TRUE(door);
    const double wpp = dc->GetWorldPerPixel();
    // Without a context the lines stay unmeasured; with one every kept line has its text.
    const auto bare = s->GetElementDimLines(*door, 12 * wpp);
    ASSERT_GE(bare.size(), 3u);
    const auto lines = s->GetElementDimLines(*door, 12 * wpp, dc.get());
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), bare.size());
    for (const auto& l : lines)
        EXPECT_TRUE(l->HasText());
}

TEST_F(Structures, DropsAddWallsDoorsAndWindowsUndoably)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    const std::vector<uint32_t> path{uint32_t(layer->GetId())};
    struct Row {
        const wchar_t* word;
        const wchar_t* arg;
        SPoint at;
        const char* cls;
    };
    const Row rows[] = {
        // Dropped on the outer face: the structure is hit at its outline.
        {L"DOORSTDADD", L"", {1000, 2048}, "seDoor"},
        {L"ADDWINDOW", L"", {2048, 1000}, "seWin"},
        {L"DOORPOCKETRIGHTADD", L"", {1000, -48}, "sePocketDoor"},
        {L"ADDWALL", L"90", {1000, 1000}, "seWall"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cls);
        const std::vector<uint8_t> before = LayerBytes();
        const size_t count = s->Walls.GetCount();
        event_OLEDrag hover(&ctx, 1, r.at);
        hover.text1 = r.word;
        hover.text2 = r.arg;
        EXPECT_TRUE(s->Qry_AcceptsCommand(&hover, 60));
        event_OLEDrag drop(&ctx, 2, r.at);
        drop.text1 = r.word;
        drop.text2 = r.arg;
        drawing.DeselectAllLayers(ctx);
        drawing.RouteContextCommand(drop);
        ASSERT_EQ(s->Walls.GetCount(), count + 1);
        // The structure is the selection, the new part active in it.
        EXPECT_EQ(layer->GetShapes().Selection(), std::vector<int32_t>{s->GetId()});
        kShape* added = nullptr;
        ASSERT_TRUE(s->GetActivePart(added));
        EXPECT_STREQ(added->GetRuntimeClass()->m_lpszClassName, r.cls);
        ExpectUndoRedo(before);
        s = First();
    }
    // The door is 3 feet wide when no size is given; the wall across ends on both walls.
    const auto walls = s->CollectWalls();
    ASSERT_EQ(walls.size(), 5u);
    bool across = false;
    for (const seWall* w : walls)
        if (w->planLine.PtStart.x == 1000 && w->planLine.PtStop.x == 1000)
            across = std::min(w->planLine.PtStart.y, w->planLine.PtStop.y) == 0 &&
                     std::max(w->planLine.PtStart.y, w->planLine.PtStop.y) == 2000;
    EXPECT_TRUE(across);
    // Far from the structure a wall is not accepted.
    event_OLEDrag far(&ctx, 1, SPoint(20000, 20000));
    far.text1 = L"ADDWALL";
    EXPECT_FALSE(s->Qry_AcceptsCommand(&far, 20));
}

TEST_F(Structures, ANarrowedWindowRepaintsWhereItWasAndUndoes)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    event_OLEDrag drop(&ctx, 2, SPoint(2048, 1000));
    drop.text1 = L"ADDWINDOW";
    drawing.RouteContextCommand(drop);
    kShape* part = nullptr;
    ASSERT_TRUE(s->GetActivePart(part));
    auto* win = dynamic_cast<seWin*>(part);
    ASSERT_NE(win, nullptr);
    std::vector<uint32_t> path;
    ASSERT_TRUE(drawing.GetSelectionPath(path));
    ASSERT_EQ(path.size(), 3u);
    event_shapeAttrib widen(&ctx, L"ELEMSIZE", L"", L"", L"", 1200, 0, 0);
    drawing.Exec_ShapeAttrib(widen, path);
    const double wide = First()->CollectElementsOf(int32_t(win->lineId)).front()->size;
    ASSERT_EQ(wide, 1200);
    const std::vector<uint8_t> before = LayerBytes();
    window.invalidated.clear();
    event_shapeAttrib e(&ctx, L"ELEMSIZE", L"", L"", L"", 200, 0, 0);
    drawing.Exec_ShapeAttrib(e, path);
    EXPECT_EQ(First()->CollectElementsOf(int32_t(win->lineId)).front()->size, 200);
    // 10 world units a pixel; the window stood on the right wall around (2000, 1000):
    // its old ends, now bare wall, are repainted with the 28 pixel margin.
    const LONG x = dc->WorldToDeviceX(2000), y = dc->WorldToDeviceY(1000);
    const LONG reach = LONG(wide / 2 / 10);
    EXPECT_TRUE(window.Repainted(POINT{x, y - reach - 20}));
    EXPECT_TRUE(window.Repainted(POINT{x, y + reach + 20}));
    ExpectUndoRedo(before);
}

// Narrowing a door or window repaints its measures along the wall as they were and as
// they are now, far from the element itself.
TEST_F(Structures, ANarrowedElementRepaintsItsMeasures)
{
    // An incident diagram: its actions do not repaint the whole view afterwards.
    drawing.SetProperty(82, L"3");
    for (const wchar_t* word : {L"DOORSTDADD", L"DOORWAYADD", L"ADDWINDOW"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(word)));
        ClearLayer();
        auto* s = static_cast<scStructure*>(AddRectangle());
        ASSERT_TRUE(s->AddElement(word, SPoint(1500, 2000), 10, 400, L""));
        kShape* part = nullptr;
        ASSERT_TRUE(s->GetActivePart(part));
        auto* element = static_cast<seWallElement*>(part);
        const double wpp = dc->GetWorldPerPixel();
        auto centres = [&] {
            std::vector<SPoint> out;
            for (const auto& l : s->GetElementDimLines(*element, 12 * wpp, dc.get())) {
                const WorldRect r = l->GetExtent(*dc, false);
                out.emplace_back((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            }
            return out;
        };
        std::vector<SPoint> shown = centres();
        ASSERT_FALSE(shown.empty());
        window.invalidated.clear();
        event_shapeAttrib e(&ctx, L"ELEMSIZE", L"", L"", L"", 100, 0, 0);
        drawing.Exec_ShapeAttrib(e, {uint32_t(layer->GetId()), uint32_t(s->GetId()), uint32_t(part->GetId())});
        ASSERT_EQ(element->size, 100);
        const std::vector<SPoint> now = centres();
        shown.insert(shown.end(), now.begin(), now.end());
        // The measure left of the element lies well away from it.
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const SPoint& p) { return p.x < 1000; }));
        for (const SPoint& p : shown)
            EXPECT_TRUE(window.Repainted(POINT{dc->WorldToDeviceX(p.x), dc->WorldToDeviceY(p.y)})) << p.x << "," << p.y;
    }
}

// A wall dragged over a structure shows, with itself, the measures of the walls it would
// end on: here the top and bottom walls each split at the middle.
TEST_F(Structures, WallFeedbackShowsTheMeasuresOfTheWallsItEndsOn)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    event_OLEDrag hover(&ctx, 1, SPoint(1000, 1000));
    hover.text1 = L"ADDWALL";
    hover.text2 = L"90";
    std::unique_ptr<kShape> feedback(s->CreateDropFeedback(hover));
    auto* symbol = dynamic_cast<kRSymb*>(feedback.get());
    ASSERT_TRUE(symbol);
    const auto& parts = symbol->Components.Shapes();
    ASSERT_GE(parts.size(), 2u);
    const auto* wall = dynamic_cast<const seWall*>(parts.front());
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->planLine.PtStart.x, 1000);
    EXPECT_EQ(wall->planLine.PtStop.x, 1000);
    std::vector<std::wstring> keys;
    for (auto it = std::next(parts.begin()); it != parts.end(); ++it) {
        const auto* line = dynamic_cast<const kStructDimLine*>(*it);
        ASSERT_TRUE(line);
        EXPECT_FALSE(line->DimensionText.empty());
        if (!line->GroupKey.empty()) {
            EXPECT_EQ(std::count(keys.begin(), keys.end(), line->GroupKey), 0) << "one line a key";
            keys.push_back(line->GroupKey);
        }
    }
    feedback->DrawDragImage(*dc);
    // The structure itself gained nothing.
    EXPECT_EQ(s->CollectWalls().size(), 4u);
}

// The hover feedback measures a door in the drawing's units, as the drop does.
TEST_F(Structures, DoorFeedbackHasTheWidthTheDropGives)
{
    drawing.SetScale(DgmScale(2, 2, 10.0, 50)); // 50 units a foot
    auto* s = static_cast<scStructure*>(AddRectangle());
    event_OLEDrag hover(&ctx, 1, SPoint(1000, 2048));
    hover.text1 = L"DOORSTDADD";
    hover.text2 = L"4 ft";
    std::unique_ptr<kShape> feedback(s->CreateDropFeedback(hover));
    ASSERT_TRUE(feedback);
    const WorldRect b = feedback->GetBounds();
    EXPECT_NEAR(b.right - b.left, 200, 2);
    event_OLEDrag drop(&ctx, 2, SPoint(1000, 2048));
    drop.text1 = hover.text1;
    drop.text2 = hover.text2;
    drawing.RouteContextCommand(drop);
    kShape* added = nullptr;
    ASSERT_TRUE(First()->GetActivePart(added));
    ASSERT_TRUE(dynamic_cast<seDoor*>(added));
    EXPECT_DOUBLE_EQ(static_cast<seDoor*>(added)->size, 200);
}

// Touch screens place windows four times as far from a wall: 6 pixels with a mouse, 24
// with touch (thin walls, so the wall's own width does not decide).
TEST_F(Structures, TouchModePlacesWindowsFartherFromTheWall)
{
    const double wpp = ctx.dc->GetWorldPerPixel();
    for (int touchMode : {0, 1}) {
        SCOPED_TRACE(touchMode);
        ScopedUserSettings settings;
        settings.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", touchMode);
        ResetTouchScreen();
        ClearLayer();
        kShape* shape = MakeStructureFromWalls(
            {{{0, 2000}, {2000, 2000}}, {{2000, 2000}, {2000, 0}}, {{2000, 0}, {0, 0}}, {{0, 0}, {0, 2000}}}, 2);
        layer->AddShape(shape, false);
        auto* s = static_cast<scStructure*>(shape);
        kCmdMachine m(&drawing);
        m.PushId(uint32_t(layer->GetId()));
        m.PushId(uint32_t(s->GetId()));
        event_OLEDrag drop(&ctx, 2, SPoint(1000, 2000 + int32_t(15 * wpp)));
        drop.text1 = L"ADDWINDOW";
        s->Exec_ContextCommand(drop, m);
        EXPECT_EQ(s->Walls.GetCount(), touchMode ? 5u : 4u);
        EXPECT_EQ(m.CommandCount(), 1u) << "recorded even when no wall is found";
        ResetTouchScreen();
    }
}

TEST_F(Structures, DeletingAWallTakesItsElementsAndUndoes)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    const auto walls = s->CollectWalls();
    ASSERT_TRUE(s->AddElement(L"DOORSTDADD", SPoint(1000, 2000), 10, 300, L""));
    ASSERT_TRUE(s->AddElement(L"ADDWINDOW", SPoint(1500, 2000), 10, 200, L""));
    layer->GetShapes().SelectShape(s, ctx);
    kToolContext none;
    s->Walls.DeselectAll(none);
    s->Walls.SelectShape(walls[0], none);
    const std::vector<uint8_t> before = LayerBytes();
    event_keyboard del(&ctx, 0, 46, 1, 0);
    drawing.RouteKeyboardEvent(del);
    s = First();
    EXPECT_EQ(s->CollectWalls().size(), 3u);
    EXPECT_EQ(s->Walls.GetCount(), 3u);
    ExpectUndoRedo(before);
    EXPECT_EQ(drawing.History().Count(), 1u);
    // Two walls stay: deleting one of them is refused.
    scStructure two;
    two.Walls.AddTail(new seWall({0, 0}, {1000, 0}));
    two.Walls.AddTail(new seWall({1000, 0}, {1000, 1000}));
    two.Walls.SelectShape(two.CollectWalls()[0], none);
    EXPECT_FALSE(two.DeleteActivePart());
}

TEST_F(Structures, PolygonConvertsToAStructure)
{
    auto* poly = new kCfWrap(new cfPolyg(std::vector<SPoint>{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}));
    layer->AddShape(poly, false);
    layer->GetShapes().SelectShape(poly, ctx);
    const std::vector<uint8_t> before = LayerBytes();
    Command(33249);
    ASSERT_EQ(Shapes().size(), 1u);
    scStructure* s = First();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->CollectWalls().size(), 4u);
    for (const seWall* w : s->CollectWalls())
        EXPECT_EQ(w->junctionFlags, 3u);
    ExpectUndoRedo(before);
}

TEST_F(Structures, TransformsKeepPlanWallsAxisParallel)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    s->RotateAbout(0.3, SPoint(0, 0));
    EXPECT_NEAR(s->Rotation, 0.3, 1e-9);
    Matrix m;
    m.MakeReflection(SPoint(1000, 0), SPoint(1000, 1000));
    s->Transform(m);
    for (const seWall* w : s->CollectWalls())
        EXPECT_TRUE(w->planLine.PtStart.x == w->planLine.PtStop.x || w->planLine.PtStart.y == w->planLine.PtStop.y);
    s->RotateAbout(-s->Rotation, s->GetCenter());
    EXPECT_EQ(s->Rotation, 0.0);
}

TEST_F(Structures, SampleStructureCommand)
{
    EXPECT_EQ(layer->Exec_TextCommand(ctx, L"*struct"), 1);
    ASSERT_EQ(Shapes().size(), 1u);
    scStructure* s = First();
    ASSERT_TRUE(s);
    const auto walls = s->CollectWalls();
    ASSERT_EQ(walls.size(), 2u);
    EXPECT_EQ(walls[0]->planLine.PtStop, SPoint(8000, 0));
    EXPECT_EQ(walls[1]->planLine.PtStart, SPoint(0, 6000));
    EXPECT_EQ(walls[1]->GetWidth(), 100);
}

TEST_F(Structures, WallWidthLimitsAndDoorWords)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    const std::vector<uint32_t> path{uint32_t(layer->GetId()), uint32_t(s->GetId())};
    int32_t inch = 0, tenFeet = 0;
    WallWidthLimits(drawing.GetScale(), inch, tenFeet);
    ASSERT_GT(tenFeet, inch);
    struct Row {
        int value;
        int32_t weight;
        size_t steps;  // history entries after the command
    };
    const Row rows[] = {{0, inch, 1}, {tenFeet + 500, tenFeet, 2}, {tenFeet, tenFeet, 2}};
    for (const Row& r : rows) {
        event_shapeAttrib e(&ctx, L"LINEWIDTH", L"", L"", L"", r.value, 0, 0);
        drawing.Exec_ShapeAttrib(e, path);
        s = First();
        EXPECT_EQ(s->GetStyle().GetDrawnLineWeight(), r.weight) << r.value;
        for (const seWall* w : s->CollectWalls())
            EXPECT_EQ(w->GetWidth(), r.weight);
        EXPECT_EQ(drawing.History().Count(), r.steps) << r.value;
    }
    // A door's words reach it through the structure's path and undo as one step.
    ASSERT_TRUE(s->AddElement(L"DOORSTDADD", SPoint(1000, 2000), 10, 300, L""));
    kShape* door = nullptr;
    ASSERT_TRUE(s->GetActivePart(door));
    const std::vector<uint8_t> before = LayerBytes();
    event_shapeAttrib next(&ctx, L"STYLENEXT", L"", L"", L"", 0, 0, 0);
    drawing.Exec_ShapeAttrib(next, {path[0], path[1], uint32_t(door->GetId())});
    kShape* found = nullptr;
    ASSERT_TRUE(First()->Walls.Lookup(door->GetId(), found));
    EXPECT_EQ(static_cast<seDoor*>(found)->angle1, 135);
    ExpectUndoRedo(before);
}

TEST_F(Structures, WidthOfAWallWithoutLineIsTheMinimum)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    layer->GetShapes().SelectShape(s, ctx);
    kShape* part = s->PickPart(SPoint(1000, 2000), 10, &ctx);
    ASSERT_NE(part, nullptr);
    part->GetStyle().FlagBits |= 2;
    ASSERT_EQ(static_cast<seWall*>(part)->GetWidth(), 0);
    std::vector<uint32_t> path;
    ASSERT_TRUE(drawing.GetSelectionPath(path));
    int32_t inch = 0, tenFeet = 0;
    WallWidthLimits(drawing.GetScale(), inch, tenFeet);
    event_shapeAttrib e(&ctx, L"LINEWIDTH", L"", L"", L"", 300, 0, 0);
    drawing.Exec_ShapeAttrib(e, path);
    kShape* wall = nullptr;
    ASSERT_TRUE(First()->Walls.Lookup(part->GetId(), wall));
    // The width read back under the mark is 0: the minimum, not the value asked for.
    EXPECT_EQ(wall->GetStyle().LineWeightLu, inch);
}

TEST_F(Structures, AColourGivenToOneWallReachesItsDoors)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    layer->GetShapes().SelectShape(s, ctx);
    ASSERT_TRUE(s->AddElement(L"DOORSTDADD", SPoint(1000, 2000), 10, 300, L""));
    kShape* door = nullptr;
    ASSERT_TRUE(s->GetActivePart(door));
    const int32_t doorId = door->GetId();
    ASSERT_NE(s->PickPart(SPoint(500, 2000), 10, &ctx), nullptr);
    std::vector<uint32_t> path;
    ASSERT_TRUE(drawing.GetSelectionPath(path));
    ASSERT_EQ(path.size(), 3u);
    const std::vector<uint8_t> before = LayerBytes();
    event_shapeAttrib e(&ctx, L"LINECOLOR", L"", L"", L"", 0x0000FF, 0, 0);
    drawing.Exec_ShapeAttrib(e, path);
    kShape* found = nullptr;
    ASSERT_TRUE(First()->Walls.Lookup(doorId, found));
    EXPECT_EQ(static_cast<seWallElement*>(found)->lineColor, 0x0000FF);
    // One step, undone for the wall and its door together.
    EXPECT_EQ(drawing.History().Count(), 1u);
    Command(57643);
    ASSERT_TRUE(First()->Walls.Lookup(doorId, found));
    EXPECT_NE(static_cast<seWallElement*>(found)->lineColor, 0x0000FF);
    EXPECT_EQ(LayerBytes(), before);
}

// A door's word repaints what the door covered before it (the open leaf a SHOWDOOR
// closes, the wall a smaller door gives back) and, for the style words, its structure.
TEST_F(Structures, DoorWordsRepaintTheOldDoorAndItsStructure)
{
    struct Row {
        const wchar_t* word;
        int value;
        std::optional<SPoint> repainted;  // outside the changed door's new area; none: the open leaf's middle
    };
    const Row rows[] = {
        {L"SHOWDOOR", 0, std::nullopt},
        {L"SHOWDOOR", 0, SPoint(1000, 0)},      // the far wall of the structure
        {L"ELEMSIZE", 200, SPoint(650, 2000)},  // the old door's end on its wall
    };
    // An incident diagram: its actions do not repaint the whole view afterwards.
    drawing.SetProperty(82, L"3");
    for (const Row& r : rows) {
        ClearLayer();
        auto* s = static_cast<scStructure*>(AddRectangle());
        ASSERT_TRUE(s->AddElement(L"DOORSTDADD", SPoint(1000, 2000), 10, 800, L""));
        kShape* door = nullptr;
        ASSERT_TRUE(s->GetActivePart(door));
        auto* d = static_cast<seDoor*>(door);
        ASSERT_EQ(d->style, 1);
        ASSERT_EQ(d->angle1, 90);
        cfRect leaf;
        ASSERT_TRUE(d->GetLeafRect(leaf));
        const SPoint p = r.repainted ? *r.repainted : leaf.GetCenter();
        const POINT at{dc->WorldToDeviceX(p.x), dc->WorldToDeviceY(p.y)};
        window.invalidated.clear();
        event_shapeAttrib e(&ctx, r.word, L"", L"", L"", r.value, 0, 0);
        drawing.Exec_ShapeAttrib(e, {uint32_t(layer->GetId()), uint32_t(s->GetId()), uint32_t(door->GetId())});
        ASSERT_EQ(drawing.History().Count(), 1u) << r.word;
        EXPECT_TRUE(window.Repainted(at)) << r.value << " at " << p.x << "," << p.y;
    }
}

// A leaf or panel taken by its handle shows, as drag feedback, the rectangles that drag
// turns or slides; the kinds without such a drag keep the opening's outline.
TEST_F(Structures, DoorHandleDragsShowTheirLeavesOrPanels)
{
    using Rects = std::function<std::vector<cfRect>(seDoor&)>;
    auto rect = [](auto get) {
        cfRect r;
        EXPECT_TRUE(get(r));
        return r;
    };
    struct Row {
        const wchar_t* word;
        Rects expected;
    };
    const Row rows[] = {
        {L"DOORSTDADD", [&](seDoor& d) { return std::vector{rect([&](cfRect& r) { return d.GetLeafRect(r); })}; }},
        {L"DOORFRENCHADD",
         [&](seDoor& d) {
             auto& f = static_cast<seFrenchDoor&>(d);
             return std::vector{rect([&](cfRect& r) { return f.GetLeafRect(r, 1); }),
                                rect([&](cfRect& r) { return f.GetLeafRect(r, 2); })};
         }},
        {L"DOORSLIDINGADD",
         [&](seDoor& d) {
             auto& s = static_cast<seSlidingDoor&>(d);
             return std::vector{rect([&](cfRect& r) { return s.GetPanelRect(r, 1); }),
                                rect([&](cfRect& r) { return s.GetPanelRect(r, 2); })};
         }},
        {L"DOORPOCKETRIGHTADD",
         [&](seDoor& d) {
             return std::vector{rect([&](cfRect& r) { return static_cast<sePocketDoor&>(d).GetPanelRect(r, 2); })};
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Unicode::ToUtf8(r.word));
        scStructure* s = nullptr;
        seDoor* added = AddDoorToNewRectangle(r.word, s);
        ASSERT_NE(added, nullptr);
        auto& door = *added;
        std::vector<std::unique_ptr<CHandlePoint>> handles;
        door.BuildHandles(*dc, handles);
        ASSERT_FALSE(handles.empty());
        ASSERT_TRUE(s->Qry_HandleHit(handles.back()->position, *dc));
        ASSERT_TRUE(dc->BeginPath());
        s->DrawDragFeedback(*dc, 0);
        ASSERT_TRUE(dc->EndPath());
        ASSERT_TRUE(dc->GetPath());
        const auto& figures = dc->GetPath()->Figures();
        const std::vector<cfRect> expected = r.expected(door);
        ASSERT_EQ(figures.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            for (int c = 0; c < 4; ++c) {
                const SPoint w = expected[i].Corners().pt[c];
                ASSERT_GE(figures[i].size(), 4u);
                EXPECT_NEAR(figures[i][size_t(c)].x, dc->WorldToDeviceX(w.x), 1) << i << " corner " << c;
                EXPECT_NEAR(figures[i][size_t(c)].y, dc->WorldToDeviceY(w.y), 1) << i << " corner " << c;
            }
    }
}

// A leaf dragged with Ctrl turns in 15-degree steps from its closed place; without Ctrl
// it catches at 90 within 3 degrees; a pointer that arrives snapped is taken as it is.
TEST_F(Structures, DoorLeafDragsSnapTheirAngle)
{
    struct Row {
        const wchar_t* word;
        int keys;
        bool arrivesSnapped;
        double degrees;  // pointer direction from the hinge, from the closed leaf
        int angle;       // the dragged leaf's angle
    };
    const Row rows[] = {
        {L"DOORSTDADD", KeyFlag::Ctrl, false, 50, 45},
        {L"DOORSTDADD", KeyFlag::Ctrl, false, 100, 105},
        {L"DOORSTDADD", 0, false, 88, 90},
        {L"DOORSTDADD", 0, false, 50, 50},
        {L"DOORSTDADD", 0, true, 88, 88},
        {L"DOORSTDADD", KeyFlag::Ctrl, true, 50, 50},
        {L"DOORFRENCHADD", KeyFlag::Ctrl, false, 50, 45},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.degrees);
        scStructure* s = nullptr;
        seDoor* added = AddDoorToNewRectangle(r.word, s);
        ASSERT_NE(added, nullptr);
        auto& door = *added;
        std::vector<std::unique_ptr<CHandlePoint>> handles;
        door.BuildHandles(*dc, handles);
        ASSERT_FALSE(handles.empty());
        // The standard door's end handle (kind 3) or the double door's second leaf handle
        // (kind 3): both turn about the leaf's hinge end.
        ASSERT_TRUE(s->Qry_HandleHit(handles.back()->position, *dc));
        SPoint hinge, freeEnd;
        ASSERT_TRUE(door.GetSwingLine(3, hinge, freeEnd));
        const double base = std::atan2(double(freeEnd.y) - hinge.y, double(freeEnd.x) - hinge.x);
        const double sign = door.IsKindOf(RUNTIME_CLASS(seFrenchDoor)) ? -1 : 1;  // leaf 2 opens the other way
        const double a = base + sign * r.degrees * 3.141592653589793 / 180;
        const SPoint to(RoundHalfAwayFromZero(hinge.x + 500 * std::cos(a)), RoundHalfAwayFromZero(hinge.y + 500 * std::sin(a)));
        event_mouse e(&ctx, MouseKind::Move, r.keys | kLeftButton, to, press);
        if (r.arrivesSnapped)
            e.snappedX = e.snappedY = 1;
        kCmdMachine m(&drawing);
        s->Ntfy_DragMove(e, m);
        kShape* part = nullptr;
        ASSERT_TRUE(First()->GetActivePart(part));
        const auto& moved = *static_cast<seDoor*>(part);
        EXPECT_EQ(door.IsKindOf(RUNTIME_CLASS(seFrenchDoor)) ? -moved.angle2 : moved.angle1, r.angle);
    }
}

// A selected door's status is its length; while a leaf or panel is dragged it is how far
// that leaf or panel is open (the panels in percent), and the length again when closed.
TEST_F(Structures, DoorStatusShowsTheOpeningWhileALeafOrPanelIsDragged)
{
    struct Row {
        const wchar_t* word;
        double along;  // pointer: the hinge end turned by this many degrees, or for panels
                       // this share of the panel line from its start
        std::wstring status;
    };
    const Row rows[] = {
        {L"DOORSTDADD", 50, L"Open: 50\u00b0"},
        {L"DOORSTDADD", 0, L"Length: "},
        {L"DOORSLIDINGADD", 0.4, L"Open: 40\u00b0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Unicode::ToUtf8(r.status));
        scStructure* s = nullptr;
        seDoor* added = AddDoorToNewRectangle(r.word, s);
        ASSERT_NE(added, nullptr);
        auto& door = *added;
        std::wstring idle;
        s->AppendStatusText(idle, drawing.GetScale());
        EXPECT_EQ(idle.rfind(L"Length: ", 0), 0u);
        std::vector<std::unique_ptr<CHandlePoint>> handles;
        door.BuildHandles(*dc, handles);
        ASSERT_FALSE(handles.empty());
        SPoint to;
        if (auto* sliding = dynamic_cast<seSlidingDoor*>(&door)) {
            ASSERT_TRUE(s->Qry_HandleHit(handles.front()->position, *dc));  // panel 1 from its start
            const olLn l = sliding->GetPanelLine(1);
            to = SPoint(RoundHalfAwayFromZero(l.PtStart.x + r.along * (double(l.PtStop.x) - l.PtStart.x)),
                        RoundHalfAwayFromZero(l.PtStart.y + r.along * (double(l.PtStop.y) - l.PtStart.y)));
        } else {
            ASSERT_TRUE(s->Qry_HandleHit(handles.back()->position, *dc));
            SPoint hinge, freeEnd;
            ASSERT_TRUE(door.GetSwingLine(3, hinge, freeEnd));
            const double a = std::atan2(double(freeEnd.y) - hinge.y, double(freeEnd.x) - hinge.x) +
                             r.along * 3.141592653589793 / 180;
            to = SPoint(RoundHalfAwayFromZero(hinge.x + 500 * std::cos(a)), RoundHalfAwayFromZero(hinge.y + 500 * std::sin(a)));
        }
        event_mouse e(&ctx, MouseKind::Move, kLeftButton, to, press);
        kCmdMachine m(&drawing);
        s->Ntfy_DragMove(e, m);
        std::wstring dragging;
        First()->AppendStatusText(dragging, drawing.GetScale());
        EXPECT_EQ(dragging.substr(0, r.status.size()), r.status);
    }
}

// A door's extent holds its swing arcs as drawn: half the arcs' 0.1-inch pen beyond the
// arcs' bounds (50 world units at 1000 units an inch).
TEST_F(Structures, DoorExtentHoldsTheDrawnArcs)
{
    const DgmScale inches(2, 4, 1.0, 1000);
    SDC fine(&image, &inches, 1);
    fine.FitWorldToDevice(RECT{0, 0, 400, 400}, WorldRect{-1000, 3000, 3000, -1000}, 0);
    seDoor d(1, olLn(SPoint(0, 0), SPoint(2000, 0)), 0.5, 1000);
    d.style = 1;
    d.angle1 = 135;
    d.thickness = 40;
    olArc arc;
    ASSERT_TRUE(d.GetSwingArc(arc, d.thickness));
    const WorldRect a = arc.GetBoundRect();
    const WorldRect e = d.GetExtent(fine, true);
    EXPECT_LE(e.left, a.left - 45);
    EXPECT_GE(e.right, a.right + 45);
    EXPECT_GE(e.top, a.top + 45);
    EXPECT_LE(e.bottom, a.bottom - 45);
}

TEST_F(Structures, WidthOfOneWallRefreshesItsStructure)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    layer->GetShapes().SelectShape(s, ctx);
    ASSERT_NE(s->PickPart(SPoint(1000, 2000), 10, &ctx), nullptr);
    std::vector<uint32_t> path;
    ASSERT_TRUE(drawing.GetSelectionPath(path));
    ASSERT_EQ(path.size(), 3u) << "the selected wall is part of the selection path";
    auto topOfLeftWall = [&] {
        int32_t top = INT32_MIN;
        for (const seWall* w : First()->CollectWalls())
            if (w->planLine.PtStart.x == 0 && w->planLine.PtStop.x == 0)
                for (const SPoint& p : w->GetOutlinePolygon())
                    top = std::max(top, p.y);
        return top;
    };
    ASSERT_EQ(topOfLeftWall(), 2050);
    First()->BuildDimLines(dc.get(), 0, false);
    ASSERT_FALSE(First()->DimLines.empty());
    auto measures = [&] {
        std::vector<std::pair<SPoint, SPoint>> out;
        for (const auto& l : First()->DimLines)
            out.emplace_back(l->Outline.GetStartPoint(), l->Outline.GetEndPoint());
        return out;
    };
    const auto measuredBefore = measures();
    const std::vector<uint8_t> before = LayerBytes();
    event_shapeAttrib e(&ctx, L"LINEWIDTH", L"", L"", L"", 300, 0, 0);
    drawing.Exec_ShapeAttrib(e, path);
    // Only the top wall widens; the corner of the wall joined to it follows at once.
    for (const seWall* w : First()->CollectWalls())
        EXPECT_EQ(w->GetWidth(), w->planLine.PtStart.y == 2000 && w->planLine.PtStop.y == 2000 ? 300 : 100);
    EXPECT_EQ(topOfLeftWall(), 2150);
    // The measures of the old width are gone (the window's extent may measure again).
    EXPECT_NE(measures(), measuredBefore);
    EXPECT_EQ(drawing.History().Count(), 1u);
    ExpectUndoRedo(before);
    Command(57643);
    EXPECT_EQ(topOfLeftWall(), 2050);
}

// The width step of one wall repaints what its structure shows: the label above the plan
// and the measures on screen, where they were and where they go.
TEST_F(Structures, WidthOfOneWallRepaintsTheLabelAndMeasures)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    LOGFONTW font;
    InitDefaultLogFont(font);
    font.lfHeight = -600;
    s->GetStyle().FindOrAddText(font, 1, 1)->SetText(L"Kitchen");
    layer->GetShapes().SelectShape(s, ctx);
    kShape* wall = s->PickPart(SPoint(1000, 2000), 10, &ctx);
    ASSERT_NE(wall, nullptr);
    std::vector<uint32_t> path;
    ASSERT_TRUE(drawing.GetSelectionPath(path));
    auto shown = [&] {
        // The label's top middle and the middle of each exterior measure.
        std::vector<SPoint> out;
        First()->Draw(*dc);
        if (First()->LabelShown) {
            const SPointQuad& c = First()->LabelCorners;
            const SPoint* top = &c.pt[0];
            for (const SPoint& p : c.pt)
                if (p.y > top->y)
                    top = &p;
            out.push_back(SPoint(c.pt[0].x / 2 + c.pt[2].x / 2, top->y - 1));
        }
        First()->BuildDimLines(dc.get(), 0, false);
        for (const auto& l : First()->DimLines)
            if (l->OutsideFlag) {
                const WorldRect e = l->GetExtent(*dc, true);
                out.push_back(SPoint(e.left / 2 + e.right / 2, e.top / 2 + e.bottom / 2));
            }
        return out;
    };
    std::vector<SPoint> points = shown();
    ASSERT_GE(points.size(), 2u);
    window.invalidated.clear();
    // The wall's own step, before the history runs it (which repaints the whole view).
    kCmdMachine m(&drawing);
    event_shapeAttrib e(&ctx, L"LINEWIDTH", L"", L"", L"", 600, 0, 0);
    wall->ExecCommandOnPath(e, path, m);
    ASSERT_EQ(m.CommandCount(), 1u);
    for (const SPoint& p : shown())
        points.push_back(p);
    for (const SPoint& p : points)
        EXPECT_TRUE(window.Repainted(POINT{dc->WorldToDeviceX(p.x), dc->WorldToDeviceY(p.y)})) << p.x << "," << p.y;
}

// The round handle beside the plan turns the structure: its hit box grows in touch mode,
// and a turn within three degrees of a quarter ends on the quarter exactly.
TEST_F(Structures, TheRotationHandleTurnsTheStructureByQuarters)
{
    struct Row {
        const char* name;
        int touch;
        int pixelsAbove;  // the press, above the handle (a world unit a pixel)
        bool taken;
    };
    const Row rows[] = {
        {"on the handle", 0, 0, true},
        {"beside it with a mouse", 0, 12, false},
        {"beside it with a finger", 1, 12, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedUserSettings settings;
        settings.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", r.touch);
        ResetTouchScreen();
        ClearLayer();
        auto* s = static_cast<scStructure*>(AddRectangle());
        std::vector<std::unique_ptr<CHandlePoint>> handles;
        s->BuildHandles(*dc, handles);
        ASSERT_EQ(handles.size(), 1u);
        const SPoint h = handles[0]->position;
        EXPECT_EQ(s->Qry_HandleHit(SPoint(h.x, h.y + r.pixelsAbove), *dc), r.taken);
        s->GetStyle().RemoveDragTracker();
        ResetTouchScreen();
    }
    // Pressed on the handle, dragged to two degrees short of a quarter turn about the centre.
    ClearLayer();
    auto* s = static_cast<scStructure*>(AddRectangle());
    layer->GetShapes().SelectShape(s, ctx);
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    s->BuildHandles(*dc, handles);
    const SPoint h = handles[0]->position;
    const double a = 88 * 3.141592653589793 / 180, d = h.x - 1000.0;
    const SPoint to(int32_t(std::lround(1000 + d * std::cos(a))), int32_t(std::lround(1000 + d * std::sin(a))));
    Run({{MouseKind::LeftDown, kLeftButton, h}, {MouseKind::Move, kLeftButton, to}, {MouseKind::LeftUp, 0, to}});
    ASSERT_EQ(drawing.History().Count(), 1u);
    const double quarter = 3.141592653589793 / 2;
    const double turns = First()->Rotation / quarter;
    EXPECT_NE(First()->Rotation, 0.0);
    EXPECT_NEAR(turns, std::round(turns), 1e-9);
}

TEST_F(Structures, TheLabelSitsAboveThePlanAndNeverReadsUpsideDown)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    s->Draw(*dc);
    EXPECT_FALSE(s->LabelShown) << "no text, no label";
    LOGFONTW font;
    InitDefaultLogFont(font);
    s->GetStyle().FindOrAddText(font, 1, 1)->SetText(L"Kitchen");
    s->Draw(*dc);
    ASSERT_TRUE(s->LabelShown);
    // What repaints the structure repaints its label too.
    for (bool full : {false, true}) {
        const WorldRect extent = s->GetExtent(*dc, full);
        for (const SPoint& c : s->LabelCorners.pt)
            EXPECT_TRUE(c.x >= extent.left && c.x <= extent.right && c.y >= extent.bottom && c.y <= extent.top)
                << (full ? "full" : "cached");
    }
    // Any change of the walls drops the label's cached layout.
    auto* label = dynamic_cast<ksText*>(s->GetStyle().FindText());
    ASSERT_TRUE(label && label->GetLayout());
    s->Recalc();
    EXPECT_FALSE(label->GetLayout());
    SPointQuad corners;
    int32_t width = 0;
    ASSERT_TRUE(s->LabelBox(corners, width));
    for (const SPoint& c : corners.pt)
        EXPECT_GE(c.y, 2000) << "the label box stands on the top edge";
    const SPoint inside((corners.pt[0].x + corners.pt[2].x) / 2, (corners.pt[0].y + corners.pt[2].y) / 2);
    EXPECT_TRUE(s->HitTest(inside, 1));
    EXPECT_FALSE(s->HitTest(SPoint(1000, 1000), 1)) << "the middle of a room is no hit";
    s->Offset(100, 0);
    SPointQuad moved;
    ASSERT_TRUE(s->LabelBox(moved, width));
    EXPECT_EQ(moved.pt[0].x, corners.pt[0].x + 100);
    // Turned by 200 degrees, the label reads at 20 degrees.
    s->RotateAbout(200 * 3.141592653589793 / 180, SPoint(1000, 1000));
    WorldRect box{};
    double angle = 0;
    ASSERT_TRUE(s->PlaceLabel(*dc, box, angle));
    EXPECT_NEAR(angle * 180 / 3.141592653589793, 20.0, 1e-6);
}

TEST_F(Structures, ADraggedWallShowsItsMeasuresOnTheFeedback)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    layer->GetShapes().SelectShape(s, ctx);
    ASSERT_NE(s->PickPart(SPoint(1000, 2000), 10, &ctx), nullptr);
    s->DrawSelection(*dc);
    size_t shown = 0;
    for (const auto& l : s->DimLines)
        shown += l->DrawnFlag != 0;
    EXPECT_GT(shown, 0u) << "the selected wall's texts are on screen";
    // While its wall is dragged the texts are drawn again for the moved wall.
    event_mouse down(&ctx, MouseKind::LeftDown, kLeftButton, SPoint(1000, 2000), SPoint(1000, 2000));
    ASSERT_TRUE(s->Ntfy_DragBegin(down));
    kCmdMachine m(&drawing);
    event_mouse move(&ctx, MouseKind::Move, kLeftButton, SPoint(1000, 2300), SPoint(1000, 2000));
    s->Ntfy_DragMove(move, m);
    s->DrawDragFeedback(*dc, 1);
    shown = 0;
    for (const auto& l : s->DimLines)
        shown += l->DrawnFlag != 0;
    EXPECT_GT(shown, 0u);
    std::vector<std::wstring> texts;
    for (const auto& l : s->DimLines)
        if (l->DrawnFlag)
            texts.push_back(l->DimensionText);
    EXPECT_FALSE(texts.empty());
}

TEST_F(Structures, AWallEndIsTakenWhereItsHandleBoxIs)
{
    // The top wall runs from (0, 2000) to (2000, 2000); presses beside its ends, in pixels.
    const int32_t wpp = int32_t(dc->GetWorldPerPixel());
    struct Row {
        int touchMode;
        int32_t x;  // pixels left of the start (negative: right of the end)
        int kind;   // 0: not taken
    };
    const Row rows[] = {
        {0, 3, 2}, {0, 5, 0}, {0, -3, 3}, {0, -5, 0}, {1, 20, 2}, {1, -20, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.touchMode << " " << r.x);
        ScopedUserSettings settings;
        settings.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", r.touchMode);
        ResetTouchScreen();
        ClearLayer();
        auto* s = static_cast<scStructure*>(AddRectangle());
        kShape* part = s->PickPart(SPoint(1000, 2000), 10, &ctx);
        ASSERT_NE(part, nullptr);
        const SPoint press = r.x > 0 ? SPoint(-r.x * wpp, 2000) : SPoint(2000 - r.x * wpp, 2000);
        EXPECT_EQ(s->Qry_HandleHit(press, *dc), r.kind != 0);
        const ksDragTracker* t = DragTrackerOf(*part);
        EXPECT_EQ(t ? int(t->DragKind) : 0, r.kind);
        ResetTouchScreen();
    }
}

// A door's leaf handle takes a press inside the handle's own box, which touch mode widens.
TEST_F(Structures, ADoorHandleIsTakenWhereItsHandleBoxIs)
{
    const int32_t wpp = int32_t(dc->GetWorldPerPixel());
    struct Row {
        int touchMode;
        int32_t x;  // pixels right of the handle (negative: left)
        bool taken;
    };
    const Row rows[] = {{0, 3, true}, {0, -3, true}, {0, 5, false}, {0, -5, false}, {1, 20, true}, {1, -20, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.touchMode << " " << r.x);
        ScopedUserSettings settings;
        settings.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", r.touchMode);
        ResetTouchScreen();
        scStructure* s = nullptr;
        seDoor* door = AddDoorToNewRectangle(L"DOORSTDADD", s);
        ASSERT_TRUE(door);
        std::vector<std::unique_ptr<CHandlePoint>> handles;
        door->BuildHandles(*dc, handles);
        ASSERT_EQ(handles.size(), 2u);
        const SPoint at = handles.back()->position;
        EXPECT_EQ(s->Qry_HandleHit(SPoint(at.x + r.x * wpp, at.y), *dc), r.taken);
        const ksDragTracker* t = DragTrackerOf(*door);
        EXPECT_EQ(t ? int(t->DragKind) : 0, r.taken ? 3 : 0);
        ResetTouchScreen();
    }
}

TEST_F(Structures, CtrlDragsAPartOutAsATool)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    ASSERT_TRUE(s->AddElement(L"DOORSTDADD", SPoint(1000, 0), 10, 400, L""));
    ASSERT_TRUE(s->AddElement(L"ADDWINDOW", SPoint(2000, 1000), 10, 300, L""));
    struct Row {
        SPoint at;
        const wchar_t* cmd;
        std::wstring arg;
        const wchar_t* cursor;
    };
    const Row rows[] = {
        {{1000, 0}, L"DOORSTDADD", drawing.GetScale().FormatLu(400), L"ADDDOOR"},
        {{2000, 1000}, L"ADDWINDOW", drawing.GetScale().FormatLu(300), L"ADDWINDOW"},
        {{0, 1000}, L"ADDWALL", L"90", L"ADDWALL"},
        {{500, 2000}, L"ADDWALL", L"0", L"ADDWALL"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(r.cmd)));
        ctx.dragData.reset();
        kCmdMachine m(&drawing);
        event_mouse e(&ctx, MouseKind::Move, KeyFlag::Ctrl | kLeftButton, r.at, r.at);
        s->Ntfy_mouse(e, m);
        ASSERT_TRUE(ctx.dragData);
        EXPECT_EQ(ctx.dragFormat, ClipFormat::Command);
        kCommandRecord rec;
        ASSERT_TRUE(kCommandRecord::Read(*ctx.dragData, rec));
        EXPECT_EQ(rec.cmd, r.cmd);
        EXPECT_EQ(rec.subCmd, r.arg);
        EXPECT_EQ(rec.dragCursor, r.cursor);
    }
    // Without Ctrl a move only picks.
    ctx.dragData.reset();
    kCmdMachine m(&drawing);
    event_mouse plain(&ctx, MouseKind::Move, kLeftButton, SPoint(1000, 0), SPoint(1000, 0));
    s->Ntfy_mouse(plain, m);
    EXPECT_FALSE(ctx.dragData);
}

// The picked part is painted before the drag record is made (the drag loop holds the window).
TEST_F(Structures, ACtrlMovePaintsThePickBeforeThePartIsDraggedOut)
{
    struct PaintWindow : StructNullWindow {
        kToolContext* context = nullptr;
        std::vector<bool> paints;  // whether the drag record was made at each forced paint
        void UpdateNow() override { paints.push_back(context->dragData != nullptr); }
    };
    auto* s = static_cast<scStructure*>(AddRectangle());
    struct Row {
        const char* what;
        SPoint at;
        size_t paints;
        bool record;
    };
    const Row rows[] = {
        {"a wall", {1000, 2000}, 1, true},
        {"nothing", {1000, 1000}, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        PaintWindow paint;
        paint.context = &ctx;
        ctx.window = &paint;
        ctx.dragData.reset();
        kCmdMachine m(&drawing);
        event_mouse e(&ctx, MouseKind::Move, KeyFlag::Ctrl | kLeftButton, r.at, r.at);
        s->Ntfy_mouse(e, m);
        ctx.window = &window;
        ASSERT_EQ(paint.paints.size(), r.paints);
        if (r.paints) {
            EXPECT_FALSE(paint.paints.front());
        }
        EXPECT_EQ(ctx.dragData != nullptr, r.record);
    }
}

TEST_F(Structures, ShapesThatAlignToWallsTurnWithTheNearestWall)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    // The top wall runs left to right, the left wall upward, the right wall downward.
    struct Row {
        const wchar_t* align;
        SPoint at;
        double degrees;
    };
    const Row rows[] = {
        {L"B", {1000, 2100}, 0},   {L"B", {1000, 1900}, 180}, {L"T", {1000, 2100}, 180},
        {L"L", {1000, 2100}, 90},  {L"R", {1000, 2100}, 270}, {L"B", {-100, 1000}, 90},
        {L"B", {1900, 1000}, 90},  {L"X", {1000, 1900}, 180},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(r.align)) + " " + std::to_string(r.at.x));
        double rotation = -1;
        ASSERT_TRUE(s->WallAlignment(r.align, r.at, rotation));
        EXPECT_NEAR(rotation * 180 / 3.141592653589793, r.degrees, 1e-5);
    }
    double none = 0;
    EXPECT_FALSE(s->WallAlignment(L"", SPoint(0, 0), none));

    // A 200 x 100 symbol dropped on the outer edge of the right wall stands along it.
    auto* symbol = new kCfWrap(new cfRect(WorldRect{0, 100, 200, 0}));
    symbol->SetProperty(scStructure::AlignToWall, L"B");
    event_OLEDrag drop(&ctx, 2, SPoint(2050, 1000));
    drop.text1 = L"ADDSHAPE";
    drop.source = symbol;
    drawing.RouteContextCommand(drop);
    kShape* added = nullptr;
    for (kShape* x : Shapes())
        if (dynamic_cast<kCfWrap*>(x))
            added = x;
    ASSERT_TRUE(added);
    const WorldRect b = added->GetBounds();
    EXPECT_NEAR(b.right - b.left, 100, 2);
    EXPECT_NEAR(b.top - b.bottom, 200, 2);
}

TEST_F(Structures, DraggingADoorLeafSwingsItAndUndoes)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    // A standard door on the bottom wall, opened 45 degrees.
    ASSERT_TRUE(s->AddElement(L"DOORSTDADD", SPoint(1000, 0), 10, 400, L""));
    kShape* part = nullptr;
    ASSERT_TRUE(s->GetActivePart(part));
    auto* door = static_cast<seDoor*>(part);
    door->SetSettings({0, 1, 45, 0, 40, 0, 1, 1});
    layer->GetShapes().SelectShape(s, ctx);
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    door->BuildHandles(*dc, handles);
    ASSERT_EQ(handles.size(), 2u);
    const SPoint grab = handles[1]->position;
    SPoint hinge;
    const olLn closed = door->GetLeafLine(hinge);
    const std::vector<uint8_t> before = LayerBytes();
    // Dragged to 88 degrees from the closed leaf: snapped to a quarter turn.
    SPoint to = closed.PtStop;
    to.RotateAbout(3.141592653589793 * 88 / 180, closed.PtStart);
    Run({{MouseKind::LeftDown, kLeftButton, grab}, {MouseKind::Move, kLeftButton, to}, {MouseKind::LeftUp, 0, to}});
    kShape* after = nullptr;
    ASSERT_TRUE(First()->Walls.Lookup(door->GetId(), after));
    EXPECT_EQ(static_cast<seDoor*>(after)->style, 1);
    EXPECT_EQ(static_cast<seDoor*>(after)->angle1, 90);
    EXPECT_EQ(drawing.History().Count(), 1u);
    ExpectUndoRedo(before);
}

TEST_F(Structures, EachDoorKindDragsByItsOwnHandles)
{
    struct Row {
        const wchar_t* word;
        size_t handles;
        int activePart;  // after the drag
        bool firstAngle; // the drag sets angle1 (else angle2)
    };
    const Row rows[] = {
        {L"DOORFRENCHADD", 2, 2, false},
        {L"DOORSLIDINGADD", 2, 2, false},
        {L"DOORPOCKETLEFTADD", 1, 1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(r.word)));
        ClearLayer();
        auto* s = static_cast<scStructure*>(AddRectangle());
        ASSERT_TRUE(s->AddElement(r.word, SPoint(1000, 0), 10, 400, L""));
        kShape* part = nullptr;
        ASSERT_TRUE(s->GetActivePart(part));
        auto* door = static_cast<seDoor*>(part);
        door->thickness = 40;
        layer->GetShapes().SelectShape(s, ctx);
        std::vector<std::unique_ptr<CHandlePoint>> handles;
        door->BuildHandles(*dc, handles);
        ASSERT_EQ(handles.size(), r.handles);
        const CHandlePoint& h = *handles.back();
        // A leaf is swung to the side, a panel slid halfway along its line.
        SPoint to(h.position.x, h.position.y + 150);
        if (auto* sliding = dynamic_cast<seSlidingDoor*>(door))
            to = sliding->GetPanelLine(h.index).GetMidPoint();
        else if (auto* pocket = dynamic_cast<sePocketDoor*>(door))
            to = pocket->GetPanelLine(h.index).GetMidPoint();
        const std::vector<uint8_t> before = LayerBytes();
        Run({{MouseKind::LeftDown, kLeftButton, h.position}, {MouseKind::Move, kLeftButton, to},
             {MouseKind::LeftUp, 0, to}});
        kShape* after = nullptr;
        ASSERT_TRUE(First()->Walls.Lookup(door->GetId(), after));
        const auto* d = static_cast<seDoor*>(after);
        EXPECT_EQ(d->activePart, r.activePart);
        EXPECT_NE(r.firstAngle ? d->angle1 : d->angle2, 0);
        EXPECT_EQ(r.firstAngle ? d->angle2 : d->angle1, 0);
        EXPECT_EQ(drawing.History().Count(), 1u);
        ExpectUndoRedo(before);
    }
}

TEST_F(Structures, DraggingAWallMovesTheJoinedWallsInOneStep)
{
    auto* s = static_cast<scStructure*>(AddRectangle());
    layer->GetShapes().SelectShape(s, ctx);
    const std::vector<uint8_t> before = LayerBytes();
    // Pressed on the top wall's outer face, moved up and a little sideways.
    window.paintsNow = 0;
    Run({{MouseKind::LeftDown, kLeftButton, {1000, 2049}}, {MouseKind::Move, kLeftButton, {1100, 2300}}});
    // The wall picked by the drag shows selected before the drag goes on.
    EXPECT_GT(window.paintsNow, 0);
    Run({{MouseKind::Move, kLeftButton, {1200, 2545}}, {MouseKind::LeftUp, 0, {1200, 2545}}});
    s = First();
    ASSERT_TRUE(s);
    const auto walls = s->CollectWalls();
    int top = 0;
    for (const seWall* w : walls)
        if (w->planLine.PtStart.y == 2496 && w->planLine.PtStop.y == 2496)
            ++top;
    EXPECT_EQ(top, 1);  // by the pointer's rise only: a level wall moves up and down
    int reaching = 0;
    for (const seWall* w : walls)
        if (w->planLine.PtStart.x == w->planLine.PtStop.x &&
            std::max(w->planLine.PtStart.y, w->planLine.PtStop.y) == 2496)
            ++reaching;
    EXPECT_EQ(reaching, 2);  // both side walls followed
    EXPECT_EQ(drawing.History().Count(), 1u);
    ExpectUndoRedo(before);
}

} // namespace

TEST_F(Structures, ArrowKeysCarryTheShapesOnTheStructureButNotAnotherStructure)
{
    kShape* outer = AddRectangle();
    // Centred on the structure's outline at the top: a box, and a small structure that
    // stays where it is.
    const int32_t cx = 1000, top = outer->GetBounds().top;
    auto* box = new kCfWrap(new cfRect(WorldRect{cx - 100, top + 100, cx + 100, top - 100}));
    layer->AddShape(box, false);
    kShape* inner = MakeStructureFromWalls({{{cx - 300, top + 300}, {cx + 300, top + 300}},
                                            {{cx + 300, top + 300}, {cx + 300, top - 300}},
                                            {{cx + 300, top - 300}, {cx - 300, top - 300}},
                                            {{cx - 300, top - 300}, {cx - 300, top + 300}}},
                                           100);
    layer->AddShape(inner, false);
    kCmdMachine m(&drawing);
    m.PushId(uint32_t(layer->GetId()));
    m.PushId(uint32_t(outer->GetId()));
    event_keyboard right(&ctx, 0, 0x27, 1, 0);
    outer->Ntfy_keyboard(right, m);
    std::vector<std::vector<uint32_t>> moved;
    for (size_t i = 0; i < m.CommandCount(); ++i)
        if (auto* off = dynamic_cast<kCmdOffset*>(m.Command(i)))
            moved.push_back(off->GetPath());
    const uint32_t l = uint32_t(layer->GetId());
    EXPECT_EQ(moved, (std::vector<std::vector<uint32_t>>{{l, uint32_t(outer->GetId())}, {l, uint32_t(box->GetId())}}));

    kFormLayout layout;
    EXPECT_FALSE(layout.Qry_CommandEnabled(33152)) << "a form layout does not rotate";
}

// The drawing hint of structures and circuits has a mouse and a touch wording.
TEST(StructureHints, TouchModeHasItsOwnWording)
{
    test_strings::ScopedStringTable table;
    const std::wstring mouse = LoadResString(5094), touch = LoadResString(5299);
    ASSERT_NE(mouse, touch);
    for (int touchMode : {0, 1}) {
        ScopedUserSettings settings;
        settings.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", touchMode);
        ResetTouchScreen();
        std::wstring structure, circuit;
        EXPECT_TRUE(scStructure().GetToolHint(structure));
        EXPECT_TRUE(kCircuit().GetToolHint(circuit));
        EXPECT_EQ(structure, touchMode ? touch : mouse);
        EXPECT_EQ(circuit, touchMode ? touch : mouse);
        ResetTouchScreen();
    }
}
// The click that selects a structure also picks the wall or door under the pointer.
TEST_F(Structures, TheSelectingClickPicksThePartUnderIt)
{
    struct Row {
        const char* name;
        SPoint at;
        const char* cls;
    };
    const Row rows[] = {
        {"the outer face of a wall", {500, 2049}, "seWall"},
        {"a door", {1000, 2000}, "seDoor"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ClearLayer();
        auto* s = static_cast<scStructure*>(AddRectangle());
        ASSERT_TRUE(s->AddElement(L"DOORSTDADD", SPoint(1000, 2000), 10, 300, L""));
        s->Ntfy_Deselected(ctx);
        kShape* part = nullptr;
        ASSERT_FALSE(s->GetActivePart(part));
        Run({{MouseKind::Move, 0, r.at}, {MouseKind::LeftDown, kLeftButton, r.at}, {MouseKind::LeftUp, 0, r.at}});
        ASSERT_TRUE(layer->GetShapes().IsSelected(s->GetId()));
        ASSERT_TRUE(s->GetActivePart(part));
        EXPECT_STREQ(part->GetRuntimeClass()->m_lpszClassName, r.cls);
    }
}
