// Event routing of a drawing and the mouse, key and command handling of its layers.
#include <algorithm>
#include <cmath>
#include <optional>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/drawing_event_kinds.h"
#include "drawing/drawing_ui.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "drawing/network_container.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"
#include "core/vi_color.h"
#include "platform/xml/xml_cursor.h"
#include "tests/support/temp_dir.h"
#include "tests/support/string_table.h"

IMPLEMENT_SERIAL(tQuad, kShape, 1)
IMPLEMENT_SERIAL(tGroup, kShape, 1)
IMPLEMENT_SERIAL(fiText, formItem, 1)

// A stand-in of the custom list marker family.
class kCustomListMarker : public tQuad {
    DECLARE_SERIAL(kCustomListMarker)
public:
    kCustomListMarker() : tQuad(900, 900, 950, 850) {}
};
IMPLEMENT_SERIAL(kCustomListMarker, tQuad, 1)

// A stand-in of the articulated symbol family.
class kArtic : public tQuad {
    DECLARE_SERIAL(kArtic)
public:
    kArtic() = default;
};
IMPLEMENT_SERIAL(kArtic, tQuad, 1)

// Stand-ins of the structure and countertop families.
class scStructure : public tQuad {
    DECLARE_SERIAL(scStructure)
public:
    scStructure() = default;
    scStructure(int32_t l, int32_t t, int32_t r, int32_t b) : tQuad(l, t, r, b) {}
};
IMPLEMENT_SERIAL(scStructure, tQuad, 1)

class kCtrTop : public tQuad {
    DECLARE_SERIAL(kCtrTop)
public:
    kCtrTop() = default;
    kCtrTop(int32_t l, int32_t t, int32_t r, int32_t b) : tQuad(l, t, r, b) {}
};
IMPLEMENT_SERIAL(kCtrTop, tQuad, 1)

// A family that pastes only onto the field-measurement layer and marks the step it adds
// there, as the triangulation network keeps to its layer.
class tFieldOnly : public tQuad {
    DECLARE_SERIAL(tFieldOnly)
public:
    tFieldOnly() = default;
    tFieldOnly(int32_t l, int32_t t, int32_t r, int32_t b) : tQuad(l, t, r, b) {}
    void Ntfy_event(event_cmd& e, kCmdMachine& m) override
    {
        if (e.command == 57637) {
            auto* drawing = dynamic_cast<kDrawing*>(m.GetOwner());
            kLayer* layer = drawing ? drawing->GetActiveLayer() : nullptr;
            if (!layer || layer->GetName() != L"Field Measurements")
                return;
            SetProperty(18, L"pasted by its family");
        }
        tQuad::Ntfy_event(e, m);
    }
};
IMPLEMENT_SERIAL(tFieldOnly, tQuad, 1)

namespace {

constexpr int kLeft = 0x1;

class FakeDocument : public kDocumentServices {
public:
    int modified = 0;
    bool readOnly = false;
    void MarkModified() override { ++modified; }
    bool IsReadOnly() const override { return readOnly; }
};

class ScriptedUi : public kDrawingUi {
public:
    std::vector<std::wstring> messages;
    std::vector<std::wstring> answers;  // prompt answers, first first
    std::map<uint32_t, std::vector<uint8_t>> clipboard;
    std::vector<std::pair<uint32_t, uintptr_t>> posted;
    std::vector<WorldRect> zooms;
    std::vector<std::wstring> commandTexts;
    std::optional<POINT> pointer;  // the pointer in the window's client area, when known
    bool GetCursorClientPos(void*, POINT& at) override
    {
        if (pointer)
            at = *pointer;
        return pointer.has_value();
    }
    void ShowMessage(const std::wstring& text, uint32_t) override { messages.push_back(text); }
    bool PromptText(const std::wstring&, std::wstring& text) override
    {
        if (answers.empty())
            return false;
        text = answers.front();
        answers.erase(answers.begin());
        return true;
    }
    bool SetClipboard(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& items) override
    {
        clipboard.clear();
        for (const auto& [f, b] : items)
            clipboard[f] = b;
        return true;
    }
    bool GetClipboard(uint32_t f, std::vector<uint8_t>& out) override
    {
        auto it = clipboard.find(f);
        if (it == clipboard.end())
            return false;
        out = it->second;
        return true;
    }
    bool ClipboardHas(uint32_t f) override { return clipboard.count(f) != 0; }
    void PostCommand(void*, uint32_t msg, uintptr_t w, intptr_t) override { posted.emplace_back(msg, w); }
    void PostZoomRect(void*, const WorldRect& r) override { zooms.push_back(r); }
    std::vector<std::pair<SPoint, int32_t>> markers;
    void ShowSnapMarker(void*, const SPoint& c, int32_t r) override { markers.emplace_back(c, r); }
    void RunCommandText(void*, const std::wstring& t) override { commandTexts.push_back(t); }
    int settingsChanges = 0;
    void SettingsChanged() override { ++settingsChanges; }
    int waitBegins = 0, waitEnds = 0;
    void BeginWaitCursor() override { ++waitBegins; }
    void EndWaitCursor() override { ++waitEnds; }
};

class NullWindow : public kViewWindow {
public:
    int captures = 0, releases = 0, paints = 0;
    bool captured = false;
    void InvalidateDeviceRect(const RECT&, bool) override {}
    void UpdateNow() override { ++paints; }
    void CaptureMouse() override { ++captures, captured = true; }
    void ReleaseMouse() override
    {
        if (captured)
            ++releases;
        captured = false;
    }
};

// A group builder: the group holds clones of the layer's shapes.
std::unique_ptr<kShape> BuildGroup(kLayer& layer, const DgmScale&, kDrawing&)
{
    auto g = std::make_unique<tGroup>();
    for (kShape* s : layer.GetShapes().Shapes())
        g->parts.emplace_back(s->Clone());
    return g;
}

class DrawingEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(image.CreateImageDC(400, 400));
        dc = std::make_unique<SDC>(&image, &drawing.GetScale(), 1);
        dc->FitWorldToDevice(RECT{0, 0, 400, 400}, WorldRect{-500, 1500, 1500, -500}, 0);
        dc->m_interactive = 1;
        ctx.dc = dc.get();
        ctx.window = &window;
        ctx.document = &doc;
        ctx.drawing = &drawing;
        layer = drawing.AddLayer(L"Symbols");
        drawing.SetActiveLayer(L"Symbols", &ctx);
        oldUi = SetDrawingUi(&ui);
        kDrawing::SetSymbolShapeBuilder(BuildGroup);
    }
    void TearDown() override
    {
        SetDrawingUi(oldUi);
        kDrawing::SetSymbolShapeBuilder(nullptr);
        ClearToolMakers();
    }

    tQuad* AddQuad(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        auto* q = new tQuad(l, t, r, b);
        layer->AddShape(q, false);
        return q;
    }
    void Mouse(int kind, int keys, SPoint p, SPoint press)
    {
        event_mouse e(&ctx, kind, keys, p, press);
        drawing.RouteMouseEvent(e);
    }
    void Click(SPoint p, int keys = 0)
    {
        Mouse(MouseKind::LeftDown, keys | kLeft, p, p);
        Mouse(MouseKind::LeftUp, keys, p, p);
    }
    int32_t Command(int id, std::wstring t1 = {}, std::wstring t2 = {})
    {
        event_cmd e(&ctx, id, std::move(t1), std::move(t2));
        return drawing.RouteCommand(e);
    }
    void Key(int key, int flags = 0)
    {
        event_keyboard e(&ctx, 0, key, 1, flags);
        drawing.RouteKeyboardEvent(e);
    }
    // The archive of every shape in list order (ids included; the layer's id counter,
    // which never goes back, left out).
    std::vector<uint8_t> LayerBytes()
    {
        std::vector<uint8_t> out;
        for (kShape* s : layer->GetShapes().Shapes()) {
            auto b = SaveObjectToMemory(*s);
            out.insert(out.end(), b->begin(), b->end());
        }
        return out;
    }
    std::vector<int32_t> Selection() { return layer->GetShapes().Selection(); }
    bool Enabled(int id)
    {
        std::wstring label;
        return drawing.Qry_CommandState(uint32_t(id), label) != 0;
    }

    CDC image;
    std::unique_ptr<SDC> dc;
    NullWindow window;
    FakeDocument doc;
    kToolContext ctx;
    kDrawing drawing;
    kLayer* layer = nullptr;
    ScriptedUi ui;
    kDrawingUi* oldUi = nullptr;
};

TEST_F(DrawingEvents, ScriptedSessionUndoesAndRedoesToTheSameBytes)
{
    tQuad* a = AddQuad(0, 100, 100, 0);
    AddQuad(300, 100, 400, 0);
    const std::vector<uint8_t> s0 = LayerBytes();

    // A press and release on a shape selects it on release.
    Mouse(MouseKind::LeftDown, kLeft, SPoint(50, 50), SPoint(50, 50));
    EXPECT_TRUE(Selection().empty());
    Mouse(MouseKind::LeftUp, 0, SPoint(50, 50), SPoint(50, 50));
    ASSERT_EQ(Selection(), std::vector<int32_t>{a->GetId()});

    // Drag it by (100, 30): one undo step.
    Mouse(MouseKind::Move, kLeft, SPoint(60, 50), SPoint(50, 50));
    Mouse(MouseKind::Move, kLeft, SPoint(150, 80), SPoint(50, 50));
    Mouse(MouseKind::LeftUp, 0, SPoint(150, 80), SPoint(50, 50));
    EXPECT_EQ(a->GetBounds(), (WorldRect{100, 130, 200, 30}));
    ASSERT_EQ(drawing.History().Count(), 1u);
    const std::vector<uint8_t> s1 = LayerBytes();

    // Rotate left 90 degrees about its own centre.
    Command(33152);
    EXPECT_EQ(a->GetBounds(), (WorldRect{100, 130, 200, 30}));
    EXPECT_EQ(a->p[0], SPoint(100, 30));
    const std::vector<uint8_t> s2 = LayerBytes();
    EXPECT_NE(s1, s2);

    // Shift-click adds the second shape; group them.
    Click(SPoint(350, 50), KeyFlag::Shift);
    ASSERT_EQ(Selection().size(), 2u);
    EXPECT_TRUE(Enabled(33351));
    Command(33351);
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 1u);
    auto* g = dynamic_cast<tGroup*>(layer->GetShapes().Shapes().front());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->parts.size(), 2u);
    ASSERT_EQ(Selection(), std::vector<int32_t>{g->GetId()});
    const std::vector<uint8_t> s3 = LayerBytes();

    // Ungroup through the selected shape; its undo step reads its name from the strings.
    EXPECT_TRUE(Enabled(33356));
    {
        test_strings::ScopedStringTable table({{5554, L"T5554"}});
        Command(33356);
    }
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 2u);
    EXPECT_EQ(drawing.History().Machine(0)->GetDescription(), L"T5554");
    const std::vector<uint8_t> s4 = LayerBytes();
    EXPECT_EQ(drawing.History().Count(), 4u);

    Command(57643);
    EXPECT_EQ(LayerBytes(), s3);
    Command(57643);
    EXPECT_EQ(LayerBytes(), s2);
    Command(57643);
    EXPECT_EQ(LayerBytes(), s1);
    Command(57644);
    EXPECT_EQ(LayerBytes(), s2);
    Command(57644);
    Command(57644);
    EXPECT_EQ(LayerBytes(), s4);
    Command(57643), Command(57643), Command(57643), Command(57643);
    EXPECT_EQ(LayerBytes(), s0);
    // Every action, undo and redo marks the case modified.
    EXPECT_GE(doc.modified, 4 + 9);
}

// Copy, Cut and Select All show the wait cursor while they work (and put it back);
// Cut with nothing selected and Paste do not.
TEST_F(DrawingEvents, ClipboardCommandsShowTheWaitCursor)
{
    tQuad* a = AddQuad(0, 100, 100, 0);
    AddQuad(300, 100, 400, 0);
    const struct {
        int command;
        bool selected;
        int waits;
    } cases[] = {{57634, true, 1}, {57642, false, 1}, {57635, false, 0}, {57637, false, 0}, {57635, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " selected " << c.selected);
        layer->GetShapes().DeselectAll(ctx);
        if (c.selected)
            layer->GetShapes().SelectShape(a, ctx);
        ui.waitBegins = ui.waitEnds = 0;
        Command(c.command);
        EXPECT_EQ(ui.waitBegins, c.waits);
        EXPECT_EQ(ui.waitEnds, c.waits);
    }
}

TEST_F(DrawingEvents, ReadOnlyCaseDropsEditorEvents)
{
    AddQuad(0, 100, 100, 0);
    Click(SPoint(50, 50));
    doc.readOnly = true;
    Key(0x2E);  // Delete
    EXPECT_EQ(layer->GetShapes().Shapes().size(), 1u);
    EXPECT_EQ(Command(33009), 0);
    EXPECT_EQ(drawing.History().Count(), 0u);
    // Another window's context is not the editor's: the key is routed.
    dc->m_interactive = 0;
    Key(0x2E);
    EXPECT_EQ(layer->GetShapes().Shapes().size(), 0u);
}

TEST_F(DrawingEvents, UndoWithNothingToUndoCountsButKeepsPosition)
{
    const int32_t before = drawing.GetChangeCounter();
    EXPECT_EQ(Command(57643), 1);
    EXPECT_EQ(drawing.GetChangeCounter(), before + 1);
    EXPECT_EQ(drawing.History().GetPosition(), -1);
    std::wstring label;
    EXPECT_FALSE(drawing.Qry_CommandState(57643, label));
    EXPECT_EQ(label, L"&Undo the last action.");
}

TEST_F(DrawingEvents, RubberBandSelectsWhatLiesInside)
{
    tQuad* a = AddQuad(0, 100, 100, 0);
    tQuad* b = AddQuad(200, 100, 300, 0);
    AddQuad(600, 100, 700, 0);
    Mouse(MouseKind::Move, kLeft, SPoint(350, 150), SPoint(-50, -50));
    ASSERT_NE(layer->GetRubberBand(), nullptr);
    EXPECT_FALSE(Enabled(33818));  // tools wait while a band is dragged
    Mouse(MouseKind::LeftUp, 0, SPoint(350, 150), SPoint(-50, -50));
    EXPECT_EQ(layer->GetRubberBand(), nullptr);
    EXPECT_EQ(Selection(), (std::vector<int32_t>{a->GetId(), b->GetId()}));
    EXPECT_EQ(drawing.History().Count(), 0u);
}

// The window's state notifications around a scroll or zoom: code 1 erases the band's XOR
// outline in the old view, code 2 draws it in the new one, so one outline stays shown;
// codes 0 and 3 draw nothing.
TEST_F(DrawingEvents, ScrollPairKeepsOneRubberBandOutline)
{
    Mouse(MouseKind::Move, kLeft, SPoint(350, 150), SPoint(-50, -50));
    ASSERT_NE(layer->GetRubberBand(), nullptr);
    auto pixels = [&] {
        std::vector<COLORREF> out;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                out.push_back(image.GetPixel(x, y));
        return out;
    };
    auto notify = [&](int code) {
        event_drawWndState e(&ctx, code);
        drawing.DrawToolFeedback(e);
    };
    const std::vector<COLORREF> shown = pixels();
    // The drag has drawn the band once.
    EXPECT_NE(std::count(shown.begin(), shown.end(), shown.front()), std::ptrdiff_t(shown.size()));
    notify(1);
    const std::vector<COLORREF> erased = pixels();
    EXPECT_NE(erased, shown);
    notify(0);
    notify(3);
    EXPECT_EQ(pixels(), erased);
    notify(2);
    EXPECT_EQ(pixels(), shown);
    Mouse(MouseKind::LeftUp, 0, SPoint(350, 150), SPoint(-50, -50));
}

// After a band the one shape it selected is the current one; with several there is
// none, so alignment goes by their common bounds.
TEST_F(DrawingEvents, RubberBandSetsTheCurrentShapeOnlyForASingleShape)
{
    tQuad* a = AddQuad(0, 100, 100, 0);
    tQuad* b = AddQuad(200, 100, 300, 0);
    Mouse(MouseKind::Move, kLeft, SPoint(150, 150), SPoint(-50, -50));
    Mouse(MouseKind::LeftUp, 0, SPoint(150, 150), SPoint(-50, -50));
    ASSERT_EQ(Selection(), std::vector<int32_t>{a->GetId()});
    EXPECT_EQ(layer->GetShapes().GetFocusId(), a->GetId());

    Mouse(MouseKind::Move, kLeft, SPoint(350, 150), SPoint(-50, -50));
    Mouse(MouseKind::LeftUp, 0, SPoint(350, 150), SPoint(-50, -50));
    ASSERT_EQ(Selection(), (std::vector<int32_t>{a->GetId(), b->GetId()}));
    EXPECT_EQ(layer->GetShapes().GetFocusId(), 0);
    Command(33265);  // align left
    EXPECT_EQ(a->GetBounds().left, 0);
    EXPECT_EQ(b->GetBounds().left, 0);
}

TEST_F(DrawingEvents, LockedShapeSelectsButDoesNotMove)
{
    tQuad* a = AddQuad(0, 100, 100, 0);
    a->FlagWord |= 0x4000;
    Click(SPoint(50, 50));
    EXPECT_EQ(Selection().size(), 1u);
    Mouse(MouseKind::Move, kLeft, SPoint(80, 80), SPoint(50, 50));
    EXPECT_NE(layer->GetRubberBand(), nullptr);
    Mouse(MouseKind::LeftUp, 0, SPoint(80, 80), SPoint(50, 50));
    EXPECT_EQ(a->GetBounds(), (WorldRect{0, 100, 100, 0}));
}

TEST_F(DrawingEvents, CtrlDragCopiesAndLeavesTheSources)
{
    tQuad* a = AddQuad(0, 100, 100, 0);
    tQuad* b = AddQuad(200, 100, 300, 0);
    Click(SPoint(50, 50));
    Click(SPoint(250, 50), KeyFlag::Shift);
    Mouse(MouseKind::Move, kLeft | KeyFlag::Ctrl, SPoint(50, 400), SPoint(50, 50));
    Mouse(MouseKind::Move, kLeft | KeyFlag::Ctrl, SPoint(50, 550), SPoint(50, 50));
    Mouse(MouseKind::LeftUp, KeyFlag::Ctrl, SPoint(50, 550), SPoint(50, 50));
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 4u);
    EXPECT_EQ(a->GetBounds(), (WorldRect{0, 100, 100, 0}));
    EXPECT_EQ(b->GetBounds(), (WorldRect{200, 100, 300, 0}));
    auto it = std::next(layer->GetShapes().Shapes().begin(), 2);
    EXPECT_EQ((*it)->GetBounds(), (WorldRect{0, 600, 100, 500}));
    EXPECT_EQ((*std::next(it))->GetBounds(), (WorldRect{200, 600, 300, 500}));
    EXPECT_FALSE(layer->GetShapes().IsSelected(a->GetId()));
    // The copies and their drag undo as one step.
    Command(57643);
    EXPECT_EQ(layer->GetShapes().Shapes().size(), 2u);
}

// Only the copies of structures and countertops carry the structure-copy mark.
TEST_F(DrawingEvents, CtrlDragMarksCopiesOfStructuresAndCountertops)
{
    kShape* sources[] = {new scStructure(0, 100, 100, 0), new kCtrTop(200, 100, 300, 0), AddQuad(400, 100, 500, 0)};
    layer->AddShape(sources[0], false);
    layer->AddShape(sources[1], false);
    Click(SPoint(50, 50));
    Click(SPoint(250, 50), KeyFlag::Shift);
    Click(SPoint(450, 50), KeyFlag::Shift);
    ASSERT_EQ(Selection().size(), 3u);
    Mouse(MouseKind::Move, kLeft | KeyFlag::Ctrl, SPoint(50, 400), SPoint(50, 50));
    Mouse(MouseKind::LeftUp, KeyFlag::Ctrl, SPoint(50, 400), SPoint(50, 50));
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 6u);
    std::map<const CRuntimeClass*, bool> marked;
    for (kShape* s : layer->GetShapes().Shapes()) {
        const bool mark = (s->StateBits & ToolMark::StructureCopy) != 0;
        if (std::find(std::begin(sources), std::end(sources), s) != std::end(sources))
            EXPECT_FALSE(mark) << s->GetRuntimeClass()->m_lpszClassName;
        else
            marked[s->GetRuntimeClass()] = mark;
    }
    EXPECT_EQ(marked, (std::map<const CRuntimeClass*, bool>{{RUNTIME_CLASS(scStructure), true},
                                                             {RUNTIME_CLASS(kCtrTop), true},
                                                             {RUNTIME_CLASS(tQuad), false}}));
}

TEST_F(DrawingEvents, TabWalksTheListAndRightClickPicksAMenu)
{
    tQuad* a = AddQuad(0, 100, 100, 0);
    tQuad* b = AddQuad(200, 100, 300, 0);
    Key(9);
    EXPECT_EQ(Selection(), std::vector<int32_t>{a->GetId()});
    Click(SPoint(250, 50), KeyFlag::Shift);
    Key(9);
    EXPECT_EQ(Selection(), std::vector<int32_t>{b->GetId()});

    Click(SPoint(1000, 1000));
    EXPECT_TRUE(Selection().empty());
    Mouse(MouseKind::RightUp, 0, SPoint(1000, 1000), SPoint(1000, 1000));
    EXPECT_EQ(ctx.contextMenu, 2607u);
    layer->SetName(L"Image");
    Mouse(MouseKind::RightUp, 0, SPoint(1000, 1000), SPoint(1000, 1000));
    EXPECT_EQ(ctx.contextMenu, 2599u);
    drawing.SetProperty(82, L"1");
    Mouse(MouseKind::RightUp, 0, SPoint(1000, 1000), SPoint(1000, 1000));
    EXPECT_EQ(ctx.contextMenu, 2603u);
    drawing.SetProperty(82, L"3");
    Click(SPoint(50, 50));
    Click(SPoint(250, 50), KeyFlag::Shift);
    Mouse(MouseKind::RightUp, 0, SPoint(1000, 1000), SPoint(1000, 1000));
    EXPECT_EQ(ctx.contextMenu, 2541u);
}

// Ctrl with a right click on a form puts the clicked item right after the selected one;
// an item already there keeps its place.
TEST_F(DrawingEvents, CtrlRightClickOnAFormOrdersItemsAfterTheSelectedOne)
{
    struct Case {
        int selected, clicked;
        std::vector<int> order;  // indexes into the items a, b, c, d afterwards
    };
    const Case cases[] = {
        {0, 1, {0, 1, 2, 3}},  // already next
        {0, 2, {0, 2, 1, 3}},
        {1, 0, {1, 0, 2, 3}},
        {3, 0, {1, 2, 3, 0}},  // after the last: to the tail
        {2, 3, {0, 1, 2, 3}},
    };
    drawing.SetProperty(82, L"1");
    for (const Case& c : cases) {
        layer->GetShapes().DeselectAll(ctx);
        layer->GetShapes().DeleteAll();
        std::vector<int32_t> ids;
        for (int i = 0; i < 4; ++i) {
            auto* item = new fiText(i * 200, 100, i * 200 + 100, 0);
            layer->AddShape(item, false);
            ids.push_back(item->GetId());
        }
        Click(SPoint(c.selected * 200 + 50, 50));
        Mouse(MouseKind::RightUp, KeyFlag::Ctrl, SPoint(c.clicked * 200 + 50, 50), SPoint(c.clicked * 200 + 50, 50));
        std::vector<int32_t> order, expected;
        for (kShape* s : layer->GetShapes().Shapes())
            order.push_back(s->GetId());
        for (int i : c.order)
            expected.push_back(ids[size_t(i)]);
        EXPECT_EQ(order, expected) << c.selected << " then " << c.clicked;
        EXPECT_EQ(Selection(), std::vector<int32_t>{ids[size_t(c.clicked)]});
    }
}

// A shape that counts the selection notices it gets.
class tNoticed : public tQuad {
public:
    using tQuad::tQuad;
    int notices = 0, tabNotices = 0, keys = 0;
    void Ntfy_Select(kToolContext&) override { ++notices; }
    void Ntfy_TabSelected(kToolContext&) override { ++tabNotices; }
    void Ntfy_keyboard(event_keyboard&, kCmdMachine&) override { ++keys; }
};

// Tab moves the selection along the list and tells the shape it picked; a single
// selection gets the key instead.
TEST_F(DrawingEvents, TabMovesTheSelectionAndTellsTheShapeItPicked)
{
    struct Case {
        std::vector<int> selected;
        int picked;  // -1: the key goes to the one selected shape
    } cases[] = {{{}, 0}, {{0, 1}, 1}, {{1, 2}, 2}, {{2}, -1}, {{1}, -1}, {{0, 2}, 1}, {{2, 0}, 1}};
    for (const Case& c : cases) {
        layer->GetShapes().DeselectAll(ctx);
        layer->GetShapes().DeleteAll();
        std::vector<tNoticed*> shapes;
        for (int i = 0; i < 3; ++i) {
            shapes.push_back(new tNoticed(i * 200, 100, i * 200 + 100, 0));
            layer->AddShape(shapes.back(), false);
        }
        for (int i : c.selected)
            layer->GetShapes().AddToSelection(shapes[size_t(i)]);
        Key(9);
        for (int i = 0; i < 3; ++i) {
            const tNoticed* s = shapes[size_t(i)];
            const bool single = c.picked < 0 && c.selected[0] == i;
            EXPECT_EQ(s->tabNotices, i == c.picked ? 1 : 0) << i;
            EXPECT_EQ(s->keys, single ? 1 : 0) << i;
            EXPECT_EQ(s->notices, 0) << i;
        }
        EXPECT_EQ(Selection(), std::vector<int32_t>{shapes[size_t(c.picked < 0 ? c.selected[0] : c.picked)]->GetId()});
    }
}

// Tab selects without the notice a click gives.
TEST_F(DrawingEvents, TabSelectsWithoutTheClicksNotice)
{
    auto* a = new tNoticed(0, 100, 100, 0);
    layer->AddShape(a, false);
    Key(9);
    EXPECT_EQ(Selection(), std::vector<int32_t>{a->GetId()});
    EXPECT_EQ(a->notices, 0);
    Click(SPoint(1000, 1000));
    Click(SPoint(50, 50));
    EXPECT_EQ(a->notices, 1);
}

// A move or copy drag holds the pointer until the release; what waits to be painted is
// painted when a shape is picked by the press and before each step of the drag.
TEST_F(DrawingEvents, DragsHoldThePointerUntilTheRelease)
{
    struct Case {
        int keys;
        size_t shapesAfter;
    } cases[] = {{0, 1u}, {KeyFlag::Ctrl, 2u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        layer->GetShapes().DeleteAll();
        window = NullWindow();
        tQuad* a = AddQuad(0, 100, 100, 0);
        Mouse(MouseKind::Move, kLeft | c.keys, SPoint(80, 80), SPoint(50, 50));
        EXPECT_EQ(window.captures, 1);
        EXPECT_TRUE(window.captured);
        EXPECT_EQ(window.paints, 1);  // the picked shape shows selected at once
        Mouse(MouseKind::Move, kLeft | c.keys, SPoint(90, 90), SPoint(50, 50));
        EXPECT_EQ(window.paints, 2);
        EXPECT_TRUE(window.captured);
        Mouse(MouseKind::LeftUp, c.keys, SPoint(90, 90), SPoint(50, 50));
        EXPECT_FALSE(window.captured);
        EXPECT_EQ(window.releases, 1);
        EXPECT_EQ(layer->GetShapes().Shapes().size(), c.shapesAfter);
        EXPECT_EQ(a->GetBounds().left, c.keys ? 0 : 40);
    }
    // a band lets the pointer go at its release too
    window = NullWindow();
    Mouse(MouseKind::Move, kLeft, SPoint(1400, 1400), SPoint(1300, 1300));
    Mouse(MouseKind::LeftUp, 0, SPoint(1400, 1400), SPoint(1300, 1300));
    EXPECT_FALSE(window.captured);
}

// A circle tool whose gesture drags out a square around the press point.
class tCircleTool : public tQuad, public kToolGesture {
public:
    int kind = 5035;
    int GetTypeNameId() const override { return kind; }
    int Ntfy_CreateMouse(event_mouse& e, kCmdMachine*) override
    {
        if (e.kind == 23)
            return 1;
        if (e.kind == MouseKind::LeftUp) {
            const SPoint c = e.lastPoint;
            const int32_t r = std::abs(e.point.x - c.x);
            const tQuad q(c.x - r, c.y + r, c.x + r, c.y - r);
            std::copy(std::begin(q.p), std::end(q.p), p);
            return 2;
        }
        return 0;
    }
};

// ESC ends a tool with an event at the pointer, where a wall tool's band ends.
TEST_F(DrawingEvents, EscapeReachesTheToolAtThePointer)
{
    static SPoint seen;
    seen = SPoint(-1, -1);
    class tEscTool : public tCircleTool {
    public:
        int Ntfy_CreateMouse(event_mouse& e, kCmdMachine* m) override
        {
            if (e.kind == 23)
                seen = e.point;
            return tCircleTool::Ntfy_CreateMouse(e, m);
        }
    };
    SetToolMaker(33804, [](int32_t, kLayer&, event_cmd&, kCmdMachine&) -> kShape* { return new tEscTool(); });
    Command(33804);
    Mouse(MouseKind::Move, 0, SPoint(300, 400), SPoint(0, 0));
    Key(27);
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
    EXPECT_EQ(seen, SPoint(300, 400));

    // Where the pointer can be read, the event is where it is now.
    Command(33804);
    Mouse(MouseKind::Move, 0, SPoint(300, 400), SPoint(0, 0));
    ui.pointer = POINT{200, 100};
    Key(27);
    ui.pointer.reset();
    SPoint now(200, 100);
    dc->DeviceToWorld(now);
    EXPECT_EQ(seen, now);
    EXPECT_NE(seen, SPoint(300, 400));
}

TEST_F(DrawingEvents, ToolsStartSwitchOffAndCommit)
{
    EXPECT_FALSE(Enabled(33804));  // no maker: the tool is disabled
    SetToolMaker(33804, [](int32_t, kLayer&, event_cmd&, kCmdMachine&) { return new tCircleTool(); });
    SetToolMaker(33808, [](int32_t, kLayer&, event_cmd&, kCmdMachine&) {
        auto* t = new tCircleTool();
        t->kind = 5128;
        return t;
    });
    EXPECT_TRUE(Enabled(33804));
    Command(33804);
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 1);
    EXPECT_EQ(layer->GetToolId(), 33804);
    Command(33804);  // chosen again: switched off
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
    Command(33804);
    Command(33808);  // another tool replaces it
    EXPECT_EQ(layer->GetToolId(), 33808);
    EXPECT_EQ(drawing.History().Count(), 0u);

    // ESC with the button up ends the tool; with it held it does not.
    Key(27, kLeft);
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 1);
    Key(27);
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);

    Command(33804);
    Mouse(MouseKind::LeftDown, kLeft, SPoint(0, 0), SPoint(0, 0));
    Mouse(MouseKind::LeftUp, 0, SPoint(200, 0), SPoint(0, 0));
    EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 1u);
    EXPECT_EQ(layer->GetShapes().Shapes().front()->GetBounds(), (WorldRect{-200, 200, 200, -200}));
    EXPECT_EQ(drawing.History().Count(), 1u);
    Command(57643);
    EXPECT_TRUE(layer->GetShapes().Shapes().empty());
}

TEST_F(DrawingEvents, MeasurementPointsAndSnapping)
{
    // Shapes named "FM..." offer their centre as a measurement point.
    AddMeasurementPointFinder([](const kShape& s, const SPoint&, SPoint& out) {
        if (s.GetProperty(17).rfind(L"FM", 0) != 0)
            return false;
        out = s.GetCenter();
        return true;
    });
    kLayer* fm = drawing.AddLayer(L"Field Measurements");
    SPoint nearest(-1, -1);
    EXPECT_FALSE(fm->FindNearestMeasurementPoint(SPoint(0, 0), nearest));
    EXPECT_EQ(nearest, SPoint(-1, -1));
    auto add = [&](int32_t cx, int32_t cy, const wchar_t* name) {
        auto* q = new tQuad(cx - 10, cy + 10, cx + 10, cy - 10);
        q->SetProperty(17, name);
        fm->AddShape(q, false);
    };
    add(500, 500, L"FM1");
    add(300, 300, L"Other");  // offers nothing
    add(700, 500, L"FM2");    // as near to (600, 500) as FM1: the one further back wins
    ASSERT_TRUE(fm->FindNearestMeasurementPoint(SPoint(600, 500), nearest));
    EXPECT_EQ(nearest, SPoint(500, 500));
    ASSERT_TRUE(fm->FindNearestMeasurementPoint(SPoint(690, 480), nearest));
    EXPECT_EQ(nearest, SPoint(700, 500));

    // Pointer moves snap only while a tool draws, within the handle distance.
    const int px = int(dc->GetWorldPerPixel());
    auto move = [&](SPoint p) {
        event_mouse e(&ctx, MouseKind::Move, 0, p, p);
        drawing.RouteMouseEvent(e);
    };
    move(SPoint(500 + px, 500));
    EXPECT_TRUE(ui.markers.empty());
    SetToolMaker(33804, [](int32_t, kLayer&, event_cmd&, kCmdMachine&) { return new tCircleTool(); });
    Command(33804);
    move(SPoint(500 + px, 500 - px));
    ASSERT_EQ(ui.markers.size(), 1u);
    EXPECT_EQ(ui.markers[0].first, SPoint(500, 500));
    EXPECT_EQ(ui.markers[0].second, int32_t(std::ceil(15 * dc->GetWorldPerPixel())));
    move(SPoint(500 + 6 * px, 500));
    EXPECT_EQ(ui.markers.size(), 1u);
    // The release that ends the tool's gesture snaps too (the tool keeps its point),
    // without a marker: the circle's radius reaches the measured point's x exactly.
    Mouse(MouseKind::LeftDown, kLeft, SPoint(0, 500), SPoint(0, 500));
    Mouse(MouseKind::LeftUp, 0, SPoint(500 + px, 500 - px), SPoint(0, 500));
    EXPECT_EQ(ui.markers.size(), 1u);
    ASSERT_FALSE(layer->GetShapes().Shapes().empty());
    EXPECT_EQ(layer->GetShapes().Shapes().back()->GetBounds(), (WorldRect{-500, 1000, 500, 0}));
    ClearMeasurementPointFinders();
}

TEST_F(DrawingEvents, ListMarkersRefreshAfterUndoAndRedo)
{
    drawing.SetProperty(82, L"2");
    std::vector<kLayer*> refreshed;
    kDrawing::SetListMarkerRefresh([&](kLayer& l) { refreshed.push_back(&l); });
    AddQuad(0, 100, 100, 0);
    auto* marker = new kCustomListMarker();
    layer->AddShape(marker, false);
    Click(SPoint(50, 50));
    Mouse(MouseKind::Move, kLeft, SPoint(80, 50), SPoint(50, 50));
    Mouse(MouseKind::LeftUp, 0, SPoint(80, 50), SPoint(50, 50));
    ASSERT_EQ(drawing.History().Count(), 1u);
    refreshed.clear();
    Command(57643);
    EXPECT_EQ(refreshed, std::vector<kLayer*>{layer});
    refreshed.clear();
    Command(57644);
    ASSERT_FALSE(refreshed.empty());
    EXPECT_EQ(std::count(refreshed.begin(), refreshed.end(), layer), std::ptrdiff_t(refreshed.size()));
    delete layer->RemoveShape(marker->GetId());
    refreshed.clear();
    Command(57643);
    EXPECT_TRUE(refreshed.empty()); // no marker on the layer: nothing to place
    kDrawing::SetListMarkerRefresh(nullptr);
}

// An action that pushed the drawing past the coordinate limit undoes and redoes from
// whole-drawing snapshots: the history running it stays, and the change count goes on.
TEST_F(DrawingEvents, RecentredActionUndoesAndRedoesWithinItsHistory)
{
    CmdSettings().coordinateMax = 1000;
    struct Restore {
        ~Restore() { CmdSettings().coordinateMax = 16777216; }
    } restore;
    drawing.SetProperty(82, L"2");
    AddQuad(0, 100, 100, 0);
    const std::vector<uint8_t> before = LayerBytes();
    Click(SPoint(50, 50));
    Mouse(MouseKind::Move, kLeft, SPoint(1500, 50), SPoint(50, 50));
    Mouse(MouseKind::LeftUp, 0, SPoint(1500, 50), SPoint(50, 50));
    ASSERT_EQ(drawing.History().Count(), 1u);
    ASSERT_TRUE(drawing.History().Machine(0)->WasRecentred());
    const std::vector<uint8_t> after = LayerBytes();
    const int32_t counted = drawing.GetChangeCounter();
    // The restores make the layers anew.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Command(57643), 1);
        EXPECT_EQ(drawing.History().Count(), 1u);
        EXPECT_EQ(drawing.History().GetPosition(), 1);
        ASSERT_NE(layer = drawing.FindLayer(L"Symbols"), nullptr);
        EXPECT_EQ(LayerBytes(), before);
        EXPECT_EQ(Command(57644), 1);
        EXPECT_EQ(drawing.History().GetPosition(), 0);
        ASSERT_NE(layer = drawing.FindLayer(L"Symbols"), nullptr);
        EXPECT_EQ(LayerBytes(), after);
        EXPECT_EQ(drawing.GetChangeCounter(), counted + 2 * (round + 1));
    }
}

// A settings change from the options is one undo step, and the windows are told of it.
TEST_F(DrawingEvents, SettingsChangeIsOneStepAndTellsTheWindows)
{
    const size_t steps = drawing.History().Count();
    event_settingsChange e(&ctx, nullptr);
    drawing.RecordSettingsChange(e);
    EXPECT_EQ(drawing.History().Count(), steps + 1);
    EXPECT_EQ(ui.settingsChanges, 1);
}

// A text set names its layer exactly; without it the result names the layer.
TEST(DrawingTextSet, TheLayerIsNamedExactly)
{
    kDrawing drawing;
    drawing.AddLayer(L"Form Entry");
    const kResult missing = drawing.Exec_TextSet(L"form entry", L"Name", L"x");
    EXPECT_TRUE(missing.Failed());
    EXPECT_EQ(missing.GetMessageText(),
              GlobalUtil::FormatPlaceholders(LoadResString(5122), {std::wstring(L"form entry")}));
    EXPECT_EQ(missing.GetLogText().rfind(L"[drawing : kDrawing::Exec_TextSet : ", 0), 0u) << missing.GetLogText();
    // The layer answers for its items.
    const kResult item = drawing.Exec_TextSet(L"Form Entry", L"Name", L"x");
    EXPECT_TRUE(item.Failed());
    EXPECT_EQ(item.GetMessageText(),
              GlobalUtil::FormatPlaceholders(LoadResString(5220), {std::wstring(L"Name"), std::wstring(L"Form Entry")}));
}

TEST_F(DrawingEvents, LassoZoomPostsOnlyBoxesAboveTenPixels)
{
    const int px = int(dc->GetWorldPerPixel());
    for (auto [dx, posts] : {std::pair{11 * px, 1}, std::pair{10 * px, 0}}) {
        ui.zooms.clear();
        Command(33810);
        ASSERT_EQ(drawing.Qry_HasActiveTool(), 1);
        std::wstring hint;
        EXPECT_TRUE(layer->Qry_ToolMessage(hint));
        EXPECT_EQ(hint, LoadResString(5218));
        Mouse(MouseKind::LeftDown, kLeft, SPoint(0, 0), SPoint(0, 0));
        Mouse(MouseKind::Move, kLeft, SPoint(dx, 0), SPoint(0, 0));
        Mouse(MouseKind::LeftUp, 0, SPoint(dx, 0), SPoint(0, 0));
        EXPECT_EQ(int(ui.zooms.size()), posts) << dx;
        EXPECT_EQ(drawing.Qry_HasActiveTool(), 0);
    }
}

TEST_F(DrawingEvents, CommandEnablingPerSelection)
{
    struct Row {
        int command;
        bool none, one, two;
    };
    const Row rows[] = {
        {33009, false, true, true},    // Delete
        {57634, false, true, true},    // Copy
        {57642, true, true, true},     // Select All (the layer has shapes)
        {33261, false, false, true},   // Align Bottom
        {33356, false, false, false},  // Ungroup: plain shapes cannot
        {33152, false, true, true},    // Rotate Left 90
        {33351, false, true, true},    // Group
        {33001, true, true, true},     // selection pointer
        {57637, false, false, false},  // Paste: empty clipboard
        {33135, true, true, true},     // Layer Properties (a layer is active)
    };
    AddQuad(0, 100, 100, 0);
    AddQuad(200, 100, 300, 0);
    for (int state = 0; state < 3; ++state) {
        if (state == 1)
            Click(SPoint(50, 50));
        if (state == 2)
            Click(SPoint(250, 50), KeyFlag::Shift);
        for (const Row& r : rows)
            EXPECT_EQ(Enabled(r.command), state == 0 ? r.none : state == 1 ? r.one : r.two)
                << r.command << " state " << state;
    }
    // A locked shape refuses rotation; one accepting shape enables it.
    layer->GetShapes().Shapes().front()->FlagWord |= 0x4000;
    EXPECT_TRUE(Enabled(33152));
    // The field-measurement layer offers no drawing tools.
    SetToolMaker(33818, [](int32_t, kLayer&, event_cmd&, kCmdMachine&) { return new tCircleTool(); });
    EXPECT_TRUE(Enabled(33818));
    layer->SetName(L"Field Measurements");
    EXPECT_FALSE(Enabled(33818));
    // "Erase && Start Over" by scene type.
    for (auto [type, on] : {std::pair{L"1", false}, std::pair{L"3", true}, std::pair{L"5", false}}) {
        drawing.SetProperty(82, type);
        EXPECT_EQ(Enabled(33144), on) << type;
    }
}

// A refusing shape disables the all-shapes commands, a list marker disables grouping, and
// the layer's name and a rubber band being dragged decide the tools and file imports.
TEST_F(DrawingEvents, CommandEnablingByRefusalsMarkersLayerNamesAndTheBand)
{
    struct tNoFlip : tQuad {
        using tQuad::tQuad;
        bool Qry_CommandEnabled(int32_t id, std::wstring* text = nullptr) const override
        {
            return id != 33110 && tQuad::Qry_CommandEnabled(id, text);
        }
    };
    AddQuad(0, 100, 100, 0);
    layer->AddShape(new tNoFlip(200, 100, 300, 0), false);
    Click(SPoint(50, 50));
    Click(SPoint(250, 50), KeyFlag::Shift);
    ASSERT_EQ(Selection().size(), 2u);
    EXPECT_FALSE(Enabled(33110));  // Flip Horizontal
    EXPECT_TRUE(Enabled(33112));   // Flip Vertically
    EXPECT_TRUE(Enabled(202));
    auto* marker = new kCustomListMarker();
    layer->AddShape(marker, false);
    layer->GetShapes().AddToSelection(marker);
    EXPECT_FALSE(Enabled(202));    // Align
    EXPECT_FALSE(Enabled(33351));  // Group
    EXPECT_TRUE(Enabled(33261));   // Align Bottom counts shapes only

    const auto tool = [](int32_t, kLayer&, event_cmd&, kCmdMachine&) -> kShape* { return new tCircleTool(); };
    SetToolMaker(33818, tool);
    SetToolMaker(33824, tool);
    const ImportHook old = GetImportHook(40809) ? *GetImportHook(40809) : ImportHook();
    SetImportHook(40809, [](int32_t, const std::wstring&, kLayer&, kToolContext&, std::wstring&) -> kShape* {
        return nullptr;
    });
    const struct {
        const wchar_t* name;
        bool rectangle, textBox, image;
    } names[] = {
        {L"Symbols", true, true, true},
        {L"Field Measurements", false, false, false},
        {L"Circuit", false, true, true},
        {L"circuit", true, true, true},  // names compare exactly
        {L"Image", true, true, false},
    };
    for (const auto& n : names) {
        layer->SetName(n.name);
        EXPECT_EQ(Enabled(33818), n.rectangle) << int(&n - names);
        EXPECT_EQ(Enabled(33824), n.textBox) << int(&n - names);
        EXPECT_EQ(Enabled(40809), n.image) << int(&n - names);
    }
    layer->SetName(L"Symbols");
    // A drag from empty space pulls a rubber band until the button goes up.
    Mouse(MouseKind::LeftDown, kLeft, SPoint(1200, 1200), SPoint(1200, 1200));
    Mouse(MouseKind::Move, kLeft, SPoint(1300, 1300), SPoint(1200, 1200));
    EXPECT_FALSE(Enabled(33818));
    EXPECT_FALSE(Enabled(33824));
    EXPECT_FALSE(Enabled(40809));
    Mouse(MouseKind::LeftUp, 0, SPoint(1300, 1300), SPoint(1200, 1200));
    EXPECT_TRUE(Enabled(33818));
    EXPECT_TRUE(Enabled(40809));
    SetImportHook(40809, old);
}

TEST_F(DrawingEvents, CopyPasteAndCutThroughTheShapeClipboard)
{
    AddQuad(0, 100, 100, 0);
    Click(SPoint(50, 50));
    Command(57634);
    ASSERT_TRUE(ui.ClipboardHas(ClipFormat::Shapes));
    EXPECT_TRUE(Enabled(57637));
    event_cmd paste(&ctx, 57637);
    paste.point = SPoint(1000, 1000);
    drawing.RouteCommand(paste);
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 2u);
    EXPECT_EQ(layer->GetShapes().Shapes().back()->GetBounds(), (WorldRect{950, 1050, 1050, 950}));
    Command(57635);  // cut the pasted (selected) copy
    EXPECT_EQ(layer->GetShapes().Shapes().size(), 1u);
    // Copies carry a picture for other programs: 120 pixels per inch plus the margin,
    // or the size the settings impose.
    {
        CBitmap picture;
        ASSERT_TRUE(ui.ClipboardHas(ClipFormat::Dib));
        const std::vector<uint8_t>& dib = ui.clipboard[ClipFormat::Dib];
        ASSERT_TRUE(picture.CreateFromDib(dib.data(), dib.size()));
        EXPECT_GT(picture.GetSize().cx, 10);
        CSettingsMgr store;
        DgmScaleEnvironment env;
        env.userSettings = &store;
        DgmScale::SetEnvironment(env);
        store.WriteProfileInt(L"Clipboard", L"xBitmapDimOverride", 64);
        store.WriteProfileInt(L"Clipboard", L"yBitmapDimOverride", 32);
        Click(SPoint(50, 50));
        Command(57634);
        DgmScale::SetEnvironment({});
        const std::vector<uint8_t>& fixed = ui.clipboard[ClipFormat::Dib];
        ASSERT_TRUE(picture.CreateFromDib(fixed.data(), fixed.size()));
        EXPECT_EQ(picture.GetSize().cx, 64);
        EXPECT_EQ(picture.GetSize().cy, 32);
    }
    // A picture alone pastes only when a bitmap family is installed.
    ui.clipboard.erase(ClipFormat::Shapes);
    EXPECT_FALSE(Enabled(57637));
    // A clipboard block from another program that does not read adds nothing and says so.
    ui.clipboard[ClipFormat::Shapes] = {1, 2, 3, 4, 5};
    ui.messages.clear();
    Command(57637);
    EXPECT_EQ(layer->GetShapes().Shapes().size(), 1u);
    EXPECT_EQ(ui.messages, std::vector<std::wstring>{LoadResString(5910)});
}

// A component of a carrier (a street's part) copied alone is no top-level shape: only
// its picture goes to the clipboard.
TEST_F(DrawingEvents, ACopiedComponentAloneOffersOnlyItsPicture)
{
    struct tPart : tQuad {
        using tQuad::tQuad;
        bool Qry_IsSubComponent() const override { return true; }
    };
    auto* part = new tPart(0, 100, 100, 0);
    layer->AddShape(part, false);
    layer->GetShapes().AddToSelection(part);
    ui.clipboard.clear();
    Command(57634);
    EXPECT_FALSE(ui.ClipboardHas(ClipFormat::Shapes));
    EXPECT_TRUE(ui.ClipboardHas(ClipFormat::Dib));
}

// Paste hands every pasted shape the Paste command: its family adds it (or declines).
TEST_F(DrawingEvents, PastedShapesAddThemselvesThroughTheirOwnPaste)
{
    layer->AddShape(new tFieldOnly(0, 100, 100, 0), false);
    Command(57642);
    Command(57634);
    const struct {
        const wchar_t* layerName;
        size_t shapesAfter;
    } cases[] = {{L"Symbols", 1}, {L"Field Measurements", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layerName);
        layer->SetName(c.layerName);
        const size_t steps = drawing.History().Count();
        Command(57637);
        ASSERT_EQ(layer->GetShapes().Shapes().size(), c.shapesAfter);
        EXPECT_EQ(drawing.History().Count(), steps + (c.shapesAfter - 1));
        if (c.shapesAfter == 2) {
            EXPECT_EQ(layer->GetShapes().Shapes().back()->GetProperty(18), L"pasted by its family");
        }
    }
}

TEST_F(DrawingEvents, RotationAboutCommonCentreIsOneStep)
{
    tQuad* a = AddQuad(0, 100, 100, 0);
    tQuad* b = AddQuad(300, 100, 400, 0);
    Click(SPoint(50, 50));
    Click(SPoint(350, 50), KeyFlag::Shift);
    Command(33156);  // 180 degrees about (200, 50)
    EXPECT_EQ(a->GetBounds(), (WorldRect{300, 100, 400, 0}));
    EXPECT_EQ(b->GetBounds(), (WorldRect{0, 100, 100, 0}));
    EXPECT_EQ(drawing.History().Count(), 1u);
    // APPLYTOALL rotates every shape that accepts it, selected or not.
    Click(SPoint(1000, 1000));
    Command(33156, L"APPLYTOALL");
    EXPECT_EQ(a->GetBounds(), (WorldRect{0, 100, 100, 0}));
}

TEST_F(DrawingEvents, RotateAllThenZoomToFitAsksTheViewAndUndoesTheZoom)
{
    AddQuad(0, 100, 100, 0);
    ui.posted.clear();
    const double zoom = dc->GetZoom();
    Command(33156, L"APPLYTOALL", L"ZOOMTOFIT");
    EXPECT_EQ(std::count(ui.posted.begin(), ui.posted.end(), std::pair<uint32_t, uintptr_t>(0x0111, 33422)), 1);
    dc->SetZoom(zoom * 4);  // as the view's zoom to fit does
    Command(57643);
    EXPECT_DOUBLE_EQ(dc->GetZoom(), zoom);
}

TEST_F(DrawingEvents, EmptiedInvisibleTextShapeIsDeletedAsTheNextAction)
{
    // The text dialog answers OK and leaves the text empty.
    struct OkText : kCmdUi {
        bool EditText(kShape&, const std::vector<uint32_t>&, kToolContext&) override { return true; }
    } okText;
    struct Restore {
        kCmdUi* old;
        ~Restore() { SetCmdUi(old); }
    } restore{SetCmdUi(&okText)};

    tQuad* bordered = AddQuad(300, 100, 400, 0);
    tQuad* blank = AddQuad(0, 100, 100, 0);
    blank->GetStyle().SetLineColorRGB(0xFFFFFF, 0);
    const int32_t blankId = blank->GetId();
    // A visible border keeps the shape; the edit is the one step recorded.
    Click(SPoint(350, 50));
    Command(33022);
    EXPECT_EQ(layer->FindShape(bordered->GetId()), bordered);
    EXPECT_EQ(drawing.History().Count(), 1u);

    // Without visible line or fill it goes, as one "Delete Shape." action that undoes.
    Click(SPoint(50, 50));
    Command(33022);
    EXPECT_EQ(layer->FindShape(blankId), nullptr);
    EXPECT_EQ(layer->FindShape(bordered->GetId()), bordered);
    ASSERT_EQ(drawing.History().Count(), 2u);
    std::wstring label;
    ASSERT_TRUE(drawing.History().GetUndoLabel(label));
    EXPECT_NE(label.find(LoadResString(7100)), std::wstring::npos);
    Command(57643);
    EXPECT_NE(layer->FindShape(blankId), nullptr);
}

// A prepared scene keeps its point-size text pending while it is drawn; the first action
// that leaves text turns the font into a world height at the view's text zoom.
TEST_F(DrawingEvents, FirstEnteredTextFixesThePendingTextHeight)
{
    struct SetsText : kCmdUi {
        bool EditText(kShape& s, const std::vector<uint32_t>&, kToolContext& c) override
        {
            s.SetText(c.drawing ? dynamic_cast<kShape*>(c.drawing) : nullptr, {}, L"Skid marks");
            return true;
        }
    } setsText;
    struct Restore {
        kCmdUi* old;
        ~Restore() { SetCmdUi(old); }
    } restore{SetCmdUi(&setsText)};
    drawing.SetScale(DgmScale(2, 2, 20.0, 100));
    dc->SetScaleRecord(drawing.GetScale());
    LOGFONTW font{};
    font.lfHeight = -200;  // 10 points
    drawing.GetStyle().EnsureTextStyle(font, 1, 1, viColor(0, 0), viColor(-1, 0), 3);
    drawing.DrawingFlags |= 0x1;
    drawing.DrawLayers(*dc, 0);
    EXPECT_TRUE(drawing.Qry_Flag(2, 0x1));
    AddQuad(0, 100, 100, 0);
    Click(SPoint(50, 50));
    Command(33022);
    const auto* text = dynamic_cast<const ksText*>(drawing.GetStyle().FindText());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Font.lfHeight, dc->GetScale().TwipsToLu(int32_t(std::lround(200 * dc->GetTextZoomX()))));
    EXPECT_GT(text->Font.lfHeight, 0);
    EXPECT_FALSE(drawing.Qry_Flag(2, 0x1));
    EXPECT_EQ(drawing.GetProperty(15), L"");
}

TEST_F(DrawingEvents, ImageAdjustmentOnTheImageLayerDropsTheDrawingIcon)
{
    struct tPicture : tQuad, kImageAdjust {
        tPicture() : tQuad(0, 100, 100, 0) {}
        int16_t b = 0, c = 0, m = 0, v = 0;
        void GetAdjustments(int16_t& b1, int16_t& c1, int16_t& m1) const override { b1 = b, c1 = c, m1 = m; }
        void SetAdjustments(int16_t b1, int16_t c1, int16_t m1) override { b = b1, c = c1, m = m1; }
        int16_t GetVisibility() const override { return v; }
        void SetVisibility(int16_t v1) override { v = v1; }
    };
    kLayer* image = drawing.AddLayer(L"Image");
    // Only a layer named "Image" (exactly) makes the icon.
    for (const auto& [host, dropped] : {std::pair{layer, false}, std::pair{image, true}}) {
        auto* pic = new tPicture;
        host->AddShape(pic, false);
        drawing.SetIconShape(std::make_unique<tQuad>(0, 32, 56, 0));
        drawing.SetProperty(83, L"7");
        const std::vector<uint32_t> path{uint32_t(host->GetId()), uint32_t(pic->GetId())};
        kCmdMachine m(&drawing);
        m.AddCommand(new kCmdImageEffect(&drawing, path, L"", 0, {}, {12, 0, 0, 0}));
        EXPECT_EQ(m.Execute(ctx), 1);
        EXPECT_EQ(pic->b, 12);
        EXPECT_EQ(drawing.GetIconShape() == nullptr, dropped) << host->GetName();
        EXPECT_EQ(drawing.GetProperty(83).empty(), dropped) << host->GetName();
    }
}

// The area the streets covered is repainted from their kept extent, the area they cover
// afterwards from the recomputed one.
TEST_F(DrawingEvents, StreetRecalculationRepaintsTheAreasBeforeAndAfter)
{
    // A street answers the extent of its last paint unless asked to recompute it.
    struct tDrawnStreet : tQuad {
        using tQuad::tQuad;
        WorldRect drawn{0, 100, 100, 0};
        WorldRect GetExtent(SDC&, bool recompute) const override { return recompute ? GetBounds() : drawn; }
    };
    struct tStreetLayer : kLayer {
        using kLayer::kLayer;
        bool RecalcStreets(const DgmScale*, const std::map<std::wstring, std::wstring>&) override
        {
            for (kShape* s : GetShapes().Shapes())
                s->Offset(1000, 0);
            return true;
        }
    };
    struct Recording : NullWindow {
        std::vector<RECT> rects;
        void InvalidateDeviceRect(const RECT& r, bool) override { rects.push_back(r); }
    } recording;
    auto* streets = new tStreetLayer(L"Streets");
    drawing.Layers().AddTail(streets);
    streets->AddShape(new tDrawnStreet(0, 100, 100, 0), false);
    ctx.window = &recording;
    kCmdRecalcStreets step(&drawing, {uint32_t(streets->GetId())});
    EXPECT_EQ(step.Execute(ctx), 1);
    ctx.window = &window;
    auto covered = [&](int32_t left, int32_t right) {
        const int x0 = dc->WorldToDeviceX(left), x1 = dc->WorldToDeviceX(right);
        return std::any_of(recording.rects.begin(), recording.rects.end(),
                           [&](const RECT& r) { return r.left <= x0 && r.right >= x1; });
    };
    EXPECT_TRUE(covered(0, 100));
    EXPECT_TRUE(covered(1000, 1100));
}

// After a network recalculates, its recomputed extent is repainted: what the lines
// carry along (element labels) may lie outside the extent of the last paint.
TEST_F(DrawingEvents, NetworkRecalculationRepaintsTheRecomputedExtent)
{
    struct tNetwork : tQuad, kNetworkContainer {
        using tQuad::tQuad;
        tQuad line{0, 10, 100, 0};
        WorldRect drawn{0, 100, 100, 0};
        WorldRect GetExtent(SDC&, bool recompute) const override { return recompute ? GetBounds() : drawn; }
        kShape* FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end) override
        {
            return index == end ? this : index + 1 == end && path[index] == 7 ? &line : nullptr;
        }
        bool RecalcNetworkAfterMove(kShape& moved, const ShapeMemBlock*) override
        {
            if (&moved != &line)
                return false;
            Offset(1000, 0);
            return true;
        }
    };
    struct Recording : NullWindow {
        std::vector<RECT> rects;
        void InvalidateDeviceRect(const RECT& r, bool) override { rects.push_back(r); }
    } recording;
    auto* network = new tNetwork(0, 100, 100, 0);
    layer->AddShape(network, false);
    ctx.window = &recording;
    kCmdRecalcCircuit step(&drawing, {uint32_t(layer->GetId()), uint32_t(network->GetId()), 7}, nullptr);
    EXPECT_EQ(step.Execute(ctx), 1);
    ctx.window = &window;
    const int x0 = dc->WorldToDeviceX(1000), x1 = dc->WorldToDeviceX(1100);
    EXPECT_TRUE(std::any_of(recording.rects.begin(), recording.rects.end(),
                            [&](const RECT& r) { return r.left <= x0 && r.right >= x1; }));
}

TEST_F(DrawingEvents, DrawingCommandsAndGuides)
{
    drawing.SetProperty(82, L"1");
    event_cmd v(&ctx, 40091);
    v.point = SPoint(0, 0);
    drawing.RouteCommand(v);
    EXPECT_EQ(drawing.GetProperty(1004), L"0.000 in");
    EXPECT_TRUE(drawing.DrawingFlags & 0x8);
    drawing.RouteCommand(v);
    EXPECT_EQ(drawing.GetProperty(1004), L"0.000 in;0.000 in");

    // The drawing properties edit is one undoable step (the dialog is cancelled here).
    EXPECT_EQ(Command(33015), 1);
    // The drawing command prompt hands its text to the interpreter.
    ui.answers = {L"addlayer: Notes "};
    Command(40021);
    EXPECT_NE(drawing.FindLayer(L"Notes"), nullptr);
    // The layer prompt likewise.
    ui.answers = {L"?name"};
    Command(40022);
    EXPECT_EQ(ui.messages.back(), L"Symbols");
}

TEST_F(DrawingEvents, DropAddsTheDraggedShapeAtThePoint)
{
    event_OLEDrag over(&ctx, 1, SPoint(500, 500));
    over.text1 = L"ADDSHAPE";
    EXPECT_EQ(drawing.RouteContextCommand(over), 0);
    event_OLEDrag drop(&ctx, 2, SPoint(500, 500));
    drop.text1 = L"ADDSHAPE";
    drop.source = new tQuad(0, 100, 100, 0);
    EXPECT_EQ(drawing.RouteContextCommand(drop), 1);
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 1u);
    EXPECT_EQ(layer->GetShapes().Shapes().front()->GetBounds(), (WorldRect{450, 550, 550, 450}));
    EXPECT_EQ(drawing.History().Machine(0)->GetDescription(), L"Add Shape.");
}

TEST_F(DrawingEvents, DroppedTagsTakeTheirSizeFromTheDrawing)
{
    // A drawing 3300 wide: a tag takes 1/33 of it by default, 1/2 at 50 %, and keeps its
    // size at 0 % and above 100 %. Each tag stays inside the drawing's box.
    AddQuad(0, 1000, 3300, 0);
    CSettingsMgr store;
    DgmScaleEnvironment env;
    env.userSettings = &store;
    DgmScale::SetEnvironment(env);
    const struct {
        int pct;  // -1: not set
        int32_t width;
    } rows[] = {{-1, 100}, {50, 1650}, {0, 40}, {101, 40}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pct);
        if (r.pct >= 0)
            store.WriteProfileInt(L"Symbols", L"TagIconSizingPct", r.pct);
        event_OLEDrag drop(&ctx, 2, SPoint(2000, 500));
        drop.text1 = L"ADDSHAPE";
        auto* tag = new tQuad(0, 20, 40, 0);
        tag->SetProperty(21, L"tag");
        drop.source = tag;
        EXPECT_EQ(drawing.RouteContextCommand(drop), 1);
        const WorldRect b = tag->GetBounds();
        EXPECT_EQ(b.right - b.left, r.width);
        EXPECT_EQ(b.left + (b.right - b.left) / 2, 2000);
    }
    DgmScale::SetEnvironment({});
}

TEST_F(DrawingEvents, InteractiveClickRunsTheDrawingsCommand)
{
    AddQuad(0, 100, 100, 0);
    auto cmd = std::make_unique<ksCmd>();
    cmd->First = L"CMDID: 33001";
    drawing.GetStyle().Append(std::move(cmd));
    Mouse(MouseKind::InteractiveUp, 0, SPoint(50, 50), SPoint(50, 50));
    EXPECT_EQ(ui.commandTexts, std::vector<std::wstring>{L"CMDID: 33001"});
    Mouse(MouseKind::InteractiveUp, 0, SPoint(500, 50), SPoint(500, 50));
    EXPECT_EQ(ui.commandTexts.size(), 1u);
}

TEST_F(DrawingEvents, SelectionAttributesForThePropertyBar)
{
    tQuad* a = AddQuad(0, 100, 100, 0);
    tQuad* b = AddQuad(200, 100, 300, 0);
    a->GetStyle().SetLineColorRGB(0x0000FF, 0);
    b->GetStyle().SetLineColorRGB(0x0000FF, 0);
    b->GetStyle().SetLineWeight(40);
    const uint32_t lid = uint32_t(layer->GetId());
    kSelectionAttributes at;
    ASSERT_TRUE(drawing.Qry_SelectionAttributes({{lid, uint32_t(a->GetId())}, {lid, uint32_t(b->GetId())}}, at));
    EXPECT_EQ(at.lineColour, 0x0000FF);
    EXPECT_TRUE(at.differ & 0x1);         // both agree on the colour
    EXPECT_FALSE(at.explicitBits & 0x1);  // and set it themselves
    EXPECT_FALSE(at.differ & 0x2);        // the weights differ
    EXPECT_EQ(at.lineWeight, 0);          // the first path's value
    EXPECT_EQ(at.fillColour, 0xFFFFFF);
    EXPECT_FALSE(drawing.Qry_SelectionAttributes({{9999, 1}}, at));
    EXPECT_FALSE(drawing.Qry_SelectionAttributes({}, at));
}

// A fill the layer does not set comes from the drawing, marked inherited; a shape's own
// fill is not.
TEST_F(DrawingEvents, SelectionFillIsInheritedOnlyWhenNoShapeSetsIt)
{
    tQuad* a = AddQuad(0, 100, 100, 0);
    tQuad* b = AddQuad(200, 100, 300, 0);
    b->GetStyle().SetFillColorRGB(0x00FF00, 1, 0);
    drawing.GetStyle().SetFillColorRGB(0x0000FF, 1, 0);
    const uint32_t lid = uint32_t(layer->GetId());
    const std::vector<uint32_t> pa{lid, uint32_t(a->GetId())}, pb{lid, uint32_t(b->GetId())};
    const struct {
        std::vector<std::vector<uint32_t>> paths;
        int32_t fill;
        bool inherited;
    } rows[] = {
        {{pa}, 0x0000FF, true},       // the drawing's fill
        {{pb}, 0x00FF00, false},      // the shape's own
        {{pb, pa}, 0x00FF00, false},  // the first path's value
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.paths.size());
        kSelectionAttributes at;
        ASSERT_TRUE(drawing.Qry_SelectionAttributes(r.paths, at));
        EXPECT_EQ(at.fillColour, r.fill);
        EXPECT_EQ(at.fillInherited, r.inherited);
    }
}

// The text colour: the shapes' own when they set it, else the layer's effective text
// style's; shapes agreeing keep the differ bit.
TEST_F(DrawingEvents, SelectionAttributesCarryTheTextColour)
{
    tQuad* a = AddQuad(0, 100, 100, 0);
    tQuad* b = AddQuad(200, 100, 300, 0);
    tQuad* c = AddQuad(400, 100, 500, 0);
    const auto textOf = [](kShape& s) -> ksText& {
        if (!s.GetStyle().FindText())
            s.GetStyle().Append(std::make_unique<ksText>());
        return *static_cast<ksText*>(s.GetStyle().FindText());
    };
    textOf(*a).SetTextColor(viColor(0x0000FF));
    textOf(*b).SetTextColor(viColor(0x0000FF));
    textOf(*layer).SetTextColor(viColor(0x00FF00));
    const uint32_t lid = uint32_t(layer->GetId());
    const std::vector<uint32_t> pa{lid, uint32_t(a->GetId())}, pb{lid, uint32_t(b->GetId())},
        pc{lid, uint32_t(c->GetId())};
    const struct {
        std::vector<std::vector<uint32_t>> paths;
        int32_t colour;
        bool uniform, inherited;
    } rows[] = {
        {{pa, pb}, 0x0000FF, true, false},  // both set red
        {{pc}, 0x00FF00, true, true},       // the layer's colour
        {{pa, pc}, 0x0000FF, false, false}, // red against the layer's green
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.paths.size());
        kSelectionAttributes at;
        ASSERT_TRUE(drawing.Qry_SelectionAttributes(r.paths, at));
        EXPECT_EQ(at.textColour, r.colour);
        EXPECT_EQ((at.differ & 0x100) != 0, r.uniform);
        EXPECT_EQ((at.explicitBits & 0x100) != 0, r.inherited);
    }
}

// A compound shape that selects its parts along a path.
class tCompound : public tQuad {
public:
    using tQuad::tQuad;
    void ForwardOnPath(const std::vector<uint32_t>& path, size_t index, size_t end, kToolContext&) override
    {
        forwarded.assign(path.begin() + std::ptrdiff_t(index) + 1, path.begin() + std::ptrdiff_t(end) + 1);
    }
    std::vector<uint32_t> forwarded;
};

// Selecting by path makes the named shape the whole selection, in every layer; a longer
// path goes on to the shape's parts.
TEST_F(DrawingEvents, SelectingByPathReplacesTheSelection)
{
    tQuad* a = AddQuad(0, 100, 100, 0);
    tQuad* b = AddQuad(200, 100, 300, 0);
    kLayer* other = drawing.AddLayer(L"Other");
    auto* c = new tQuad(400, 100, 500, 0);
    other->AddShape(c, false);
    other->GetShapes().SelectShape(c, ctx);
    layer->GetShapes().SelectShape(a, ctx);
    EXPECT_TRUE(drawing.SelectShapeByPath({uint32_t(layer->GetId()), uint32_t(b->GetId())}, ctx));
    EXPECT_EQ(Selection(), std::vector<int32_t>{b->GetId()});
    EXPECT_TRUE(other->GetShapes().Selection().empty());
    // A path without a shape only clears the selection.
    EXPECT_FALSE(drawing.SelectShapeByPath({uint32_t(layer->GetId())}, ctx));
    EXPECT_TRUE(Selection().empty());

    auto* compound = new tCompound(600, 100, 700, 0);
    layer->AddShape(compound, false);
    const uint32_t id = uint32_t(compound->GetId());
    EXPECT_TRUE(drawing.SelectShapeByPath({uint32_t(layer->GetId()), id, 7, 9}, ctx));
    EXPECT_EQ(Selection(), std::vector<int32_t>{compound->GetId()});
    EXPECT_EQ(compound->forwarded, (std::vector<uint32_t>{7, 9}));
    // Two ids name the shape itself: nothing goes on to its parts.
    compound->forwarded.clear();
    EXPECT_TRUE(drawing.SelectShapeByPath({uint32_t(layer->GetId()), id}, ctx));
    EXPECT_TRUE(compound->forwarded.empty());
}

TEST_F(DrawingEvents, FillProfileDropReadsOnlyFromItsFolder)
{
    TempDir dir;
    const std::filesystem::path root(dir.path());
    std::filesystem::create_directories(root / "SymbDev");
    std::ofstream(root / "SymbDev" / "Warm.xml") << "<Fill/>";
    std::ofstream(root / "Evil.xml") << "<Fill/>";
    kLayer::SetResourceFolder(root);
    int read = 0;
    kLayer::SetFillProfileReader([&](kStyle&, XmlCursor&) { ++read; });
    layer->SetName(L"symbol");
    for (const wchar_t* name : {L"..\\Evil", L"../Evil", L"Missing", L"Warm"}) {
        event_OLEDrag drop(&ctx, 2, SPoint(5000, 5000));
        drop.text1 = L"SETPROPERTY";
        drop.text2 = L"symbolfillprofile";
        drop.text3 = name;
        drawing.RouteContextCommand(drop);
    }
    kLayer::SetResourceFolder({});
    kLayer::SetFillProfileReader(nullptr);
    EXPECT_EQ(read, 1);
    ASSERT_EQ(drawing.History().Count(), 1u);
    EXPECT_EQ(drawing.History().Machine(0)->GetDescription(), L"Set Property.");
    viColor fill;
    ASSERT_TRUE(layer->GetStyle().GetFillColor(fill));
    EXPECT_EQ(fill.GetColor(), 0xFFFFFF);
}

// A step that always fails, and a shape whose attribute command moves it and then fails.
class tFailStep : public kCmd {
public:
    using kCmd::kCmd;
    int Execute(kToolContext&) override { return 0; }
    void Undo(kToolContext&) override {}
};
class tFailingQuad : public tQuad {
public:
    using tQuad::tQuad;
    void Exec_Command(event_shapeAttrib&, kCmdMachine& m) override
    {
        m.AddCommand(new kCmdOffset(m.GetOwner(), m.GetPath(), 500, 0));
        m.AddCommand(new tFailStep(m.GetOwner(), m.GetPath(), L"Fail."));
    }
};

TEST_F(DrawingEvents, FailedActionLeavesTheModelAndHistoryAsBefore)
{
    auto* q = new tFailingQuad(0, 100, 100, 0);
    layer->AddShape(q, false);
    event_shapeAttrib a(&ctx, L"ANY", L"", L"", L"", 0, 0, 0);
    EXPECT_EQ(drawing.Exec_ShapeAttrib(a, {uint32_t(layer->GetId()), uint32_t(q->GetId())}), 0);
    EXPECT_EQ(q->GetBounds(), (WorldRect{0, 100, 100, 0}));
    EXPECT_EQ(drawing.History().Count(), 0u);
    EXPECT_EQ(drawing.Exec_ShapeAttrib(a, {uint32_t(layer->GetId()), 9999}), 0);
}

} // namespace

namespace {

TEST_F(DrawingEvents, GroupingIntoAnArticulatedSymbolGivesItATenthOfAnInchOfLine)
{
    drawing.SetScale(DgmScale(2, 4, 1.0, 1000));  // world inches, 1000 units each
    const int32_t tenth = drawing.GetScale().UnitToLu(0.1, 4);
    ASSERT_EQ(tenth, 100);
    struct Case {
        int32_t weight;
        int32_t expected;
    };
    for (const Case& c : {Case{1, tenth}, Case{tenth - 1, tenth}, Case{tenth, tenth}, Case{tenth * 3, tenth * 3}}) {
        SCOPED_TRACE(c.weight);
        static int32_t given;
        given = c.weight;
        kDrawing::SetSymbolShapeBuilder([](kLayer&, const DgmScale&, kDrawing&) -> std::unique_ptr<kShape> {
            auto a = std::make_unique<kArtic>();
            a->GetStyle().SetLineWeight(uint16_t(given));
            return a;
        });
        AddQuad(0, 100, 100, 0);
        AddQuad(300, 100, 400, 0);
        Command(57642);
        Command(33351);
        ASSERT_EQ(layer->GetShapes().Shapes().size(), 1u);
        auto* g = dynamic_cast<kArtic*>(layer->GetShapes().Shapes().front());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetStyle().LineWeightLu, c.expected);
    }
}

} // namespace

namespace {

TEST_F(DrawingEvents, GuidCommandsChangeTheSelectionWithoutAnUndoStep)
{
    tQuad* fresh = AddQuad(0, 100, 100, 0);
    tQuad* tagged = AddQuad(300, 100, 400, 0);
    tQuad* unselected = AddQuad(600, 100, 700, 0);
    tagged->SetProperty(1121, L"KEEP");
    Click(SPoint(50, 50));
    Click(SPoint(350, 50), KeyFlag::Shift);
    Command(32790);  // Create GUID
    EXPECT_FALSE(fresh->GetProperty(1121).empty());
    EXPECT_EQ(tagged->GetProperty(1121), L"KEEP");
    EXPECT_TRUE(unselected->GetProperty(1121).empty());
    Command(32789);  // Clear GUID
    EXPECT_TRUE(fresh->GetProperty(1121).empty());
    EXPECT_TRUE(tagged->GetProperty(1121).empty());
    EXPECT_EQ(drawing.History().Count(), 0u);
}

TEST_F(DrawingEvents, ImportedPictureLargerThanHalfTheDrawingShrinks)
{
    AddQuad(0, 1000, 2000, 0);  // the drawing: 2000 x 1000
    struct Case {
        int32_t width, height;
        int32_t expectedWidth, expectedHeight;
    } cases[] = {
        {8000, 1000, 4000, 500},  // both oversized: the less oversized side becomes half
        {4000, 4000, 1000, 1000},
        {500, 8000, 500, 8000},   // fits half the width: kept
        {4000, 400, 4000, 400},   // fits half the height: kept
    };
    const ImportHook old = GetImportHook(40809) ? *GetImportHook(40809) : ImportHook();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SetImportHook(40809, [&](int32_t, const std::wstring&, kLayer&, kToolContext&, std::wstring&) -> kShape* {
            return new tQuad(1000 - c.width / 2, 500 + c.height / 2, 1000 + c.width / 2, 500 - c.height / 2);
        });
        Command(40809, L"/pictures/scene.png");  // no pointer: an image shape, not an attachment
        kShape* picture = layer->GetShapes().Shapes().back();
        const WorldRect b = picture->GetBounds();
        EXPECT_EQ(b.right - b.left, c.expectedWidth);
        EXPECT_EQ(b.top - b.bottom, c.expectedHeight);
        EXPECT_EQ(picture->GetCenter(), SPoint(1000, 500));
        Command(57643);  // undo the import
    }
    SetImportHook(40809, old);
}

} // namespace
