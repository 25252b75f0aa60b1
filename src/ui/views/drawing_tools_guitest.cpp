// Windowed checks of the drawing tools in a case frame: the frame's update pass offers
// the street and structure tools and Undo as the shown drawing answers them, a street
// drawn with the pointer undoes and redoes through the frame's command route, and the
// Structure button starts the walls tool, and a stripe shows on the screen as soon as it
// is drawn, and the items a shape adds to its menu carry their commands' prompts.
#include <functional>

#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include "core/res_string.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/tools/figure_tools.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/poly.h"
#include "lines/artic.h"
#include "lines/r_symb.h"
#include "platform/resources/resource_library.h"
#include "platform/win32/unicode.h"
#include "shapes/cmd_machine.h"
#include "streets/street.h"
#include "streets/street_components.h"
#include "ui/base/clipboard_watch.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/ribbon_ctrl.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/frame_common.h"
#include "ui/views/drawing_edit_wnd.h"
#include "ui/views/view_dgm_editor.h"
#include "ui/views/views_guitest_support.h"

namespace {

using ui::test::WaitUntil;

using ToolViewServices = views_test::LegacyViewServices;

struct CommandState {
    bool enabled = false;
    int check = 0;
};

struct DrawingTools : ::testing::Test {
    ToolViewServices services;
    std::unique_ptr<CDossekDoc> doc;
    ui::kMainFrm* frame = nullptr;
    kDrawing* scene = nullptr;
    kLayer* layer = nullptr;

    static void SetUpTestSuite()
    {
        const auto lib = std::filesystem::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so";
        std::string error;
        const ResourceLibrary* l = ResourceLibrary::Open(lib, &error);
        ASSERT_NE(l, nullptr) << error;
        ResourceLibrary::SetCurrent(l);
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
    }
    static void TearDownTestSuite()
    {
        SetResStringLoader({});
        ResourceLibrary::SetCurrent(nullptr);
    }
    void SetUp() override
    {
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        ui::SetFrameAppServices(&services);
        doc = std::make_unique<CDossekDoc>();
        scene = new kDrawing(L"Sketch", DgmScale(2, 2, 10.0, 100));  // 10 ft to the inch
        scene->SetProperty(82, L"9");
        // A street layer, active, and a symbol layer whose rectangle gives the view its extent.
        layer = scene->AddLayer(L"Streets");
        scene->AddLayer(L"Symbols")->AddShape(new kCfWrap(new cfRect(SPoint(4000, 2000), 8000, 4000, 0)), false);
        ASSERT_EQ(scene->SetActiveLayer(L"Streets", nullptr), 1);
        doc->GetWorkbook()->Scenes().AddTail(scene);
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        frame = new ui::kMainFrm();
        *frame->GetDocumentSlot() = doc.get();
        ASSERT_TRUE(frame->CreateChrome());
        ui::CUiFrame::SetMainFrame(frame);
        frame->SetSize(0, 0, 1200, 800);
        frame->Show();
        ASSERT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen(); }));
        ASSERT_NE(services.view, nullptr);
        frame->ActivateScene(*scene);
        ASSERT_TRUE(WaitUntil([&] { return services.view->GetScene() == scene && Edit().GetClientSize().x > 100; }));
    }
    void TearDown() override
    {
        for (ui::CUiFrame* f : std::vector<ui::CUiFrame*>(ui::CUiFrame::Frames())) {
            if (auto* fr = dynamic_cast<ui::CFrameCommon*>(f))
                *fr->GetDocumentSlot() = nullptr;
            f->Destroy();
        }
        WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
        ui::CUiFrame::SetMainFrame(nullptr);
        ui::SetFrameAppServices(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
    }
    ui::kDrawingEditWnd& Edit() { return *services.view->GetEditWnd(); }
    // What the frame's update pass makes of a command (a ribbon button asks the same).
    CommandState State(UINT id)
    {
        CCmdUI ui(id);
        ui.DoUpdate(frame, true);
        return {ui.m_enabled, ui.m_check};
    }
    size_t Count(const char* className)
    {
        size_t n = 0;
        for (kShape* s : layer->GetShapes().Shapes())
            n += IsKindOfNamed(*s, className) ? 1 : 0;
        return n;
    }
    // A left-button drag across the editing window, from and to fractions of its size.
    void Drag(double x0, double y0, double x1, double y1)
    {
        const wxSize size = Edit().GetClientSize();
        const wxPoint origin = Edit().ClientToScreen(wxPoint(0, 0));
        auto at = [&](double fx, double fy) { return origin + wxPoint(int(size.x * fx), int(size.y * fy)); };
        wxUIActionSimulator sim;
        sim.MouseMove(at(x0, y0));
        WaitUntil([] { return false; }, std::chrono::milliseconds(50));
        sim.MouseDown();
        for (int step = 1; step <= 5; ++step) {
            sim.MouseMove(at(x0 + (x1 - x0) * step / 5, y0 + (y1 - y0) * step / 5));
            WaitUntil([] { return false; }, std::chrono::milliseconds(20));
        }
        sim.MouseUp();
    }
    // Dark pixels of the editing window's rows y - 12 to y + 12 between x0 and x1 as the X
    // server holds them (the band is wide: the window's place may be off by its frame).
    int DarkInBand(int y, int x0, int x1)
    {
        const wxImage im = ui::test::golden::Grab(frame);
        const wxPoint at = Edit().ClientToScreen(wxPoint(0, 0)) - frame->GetScreenPosition();
        int n = 0;
        for (int row = std::max(0, at.y + y - 12); row <= std::min(im.GetHeight() - 1, at.y + y + 12); ++row)
            for (int x = at.x + x0; x < std::min(im.GetWidth(), at.x + x1); ++x)
                n += im.GetRed(x, row) < 128 && im.GetGreen(x, row) < 128 && im.GetBlue(x, row) < 128;
        return n;
    }
};

TEST_F(DrawingTools, TheUpdatePassOffersTheToolsOfTheShownDrawing)
{
    // The street group, the Structure button and Undo with an empty history.
    const struct {
        UINT id;
        bool enabled;
    } rows[] = {{33430, true}, {33431, true}, {33432, true}, {33433, true}, {33806, true}, {33822, true},
                {33815, true}, {40891, true}, {33809, true}, {57643, false}, {57644, false}, {33009, false}};
    for (const auto& r : rows)
        EXPECT_EQ(State(r.id).enabled, r.enabled) << r.id;
    // A chosen tool shows checked, the others not.
    ASSERT_TRUE(frame->RouteCommand(33432));
    EXPECT_EQ(State(33432).check, 1);
    EXPECT_EQ(State(33430).check, 0);
    // The Structure button starts the walls tool of the layer.
    ASSERT_TRUE(frame->RouteCommand(40891));
    EXPECT_EQ(layer->GetToolId(), 33829);
    EXPECT_EQ(State(40891).check, 1);
    EXPECT_EQ(State(33432).check, 0);
    // Star and Blast Crater are offered only while the case may change.
    EXPECT_TRUE(State(33833).enabled);
    EXPECT_TRUE(State(33832).enabled);
    doc->SetReadOnly(true);
    EXPECT_FALSE(State(33833).enabled);
    EXPECT_FALSE(State(33832).enabled);
    doc->SetReadOnly(false);
    ASSERT_TRUE(frame->RouteCommand(33833));
    EXPECT_EQ(State(33833).check, 1);
    // The stripe eraser shows checked while it is armed; a second press ends it.
    ASSERT_TRUE(frame->RouteCommand(33809));
    EXPECT_EQ(State(33809).check, 1);
    ASSERT_TRUE(frame->RouteCommand(33809));
    EXPECT_EQ(State(33809).check, 0);
    // Without a drawing shown the window answers only for the image commands.
    services.view->GetEditWnd()->DetachDrawing();
    EXPECT_FALSE(State(40809).enabled);
    EXPECT_FALSE(State(33430).enabled);
}

// Paste and Paste Replace are the active layer's answers to what the clipboard offers:
// on "Field Measurements" a picture alone does not make Paste available.
TEST_F(DrawingTools, PasteCommandsFollowTheClipboardAndTheLayer)
{
    InstallFigureTools();  // the maker of pasted pictures
    const wxDataFormat shapes(wxString("application/x-vistrel-clip-c101"));  // the shape clipboard block
    const wxDataFormat picture(wxDF_BITMAP);
    scene->AddLayer(L"Field Measurements");
    const struct {
        const wchar_t* layer;
        std::vector<wxDataFormat> offered;
        bool paste, replace;
    } rows[] = {
        {L"Streets", {}, false, false},
        {L"Streets", {shapes}, true, false},
        {L"Streets", {picture}, true, true},
        {L"Field Measurements", {picture}, false, true},
        {L"Field Measurements", {shapes}, true, false},
    };
    for (const auto& r : rows) {
        ASSERT_EQ(scene->SetActiveLayer(r.layer, nullptr), 1);
        ui::ClipboardWatch::Offered(r.offered);
        const std::string at = Unicode::ToUtf8(r.layer) + " with " + std::to_string(r.offered.size()) + " format(s)";
        EXPECT_EQ(State(57637).enabled, r.paste) << "Paste on " << at;
        EXPECT_EQ(State(33139).enabled, r.replace) << "Paste Replace on " << at;
    }
    ui::ClipboardWatch::Offered({});
    ASSERT_EQ(scene->SetActiveLayer(L"Streets", nullptr), 1);
}

TEST_F(DrawingTools, AStreetDrawnWithThePointerUndoesAndRedoesThroughTheFrame)
{
    ASSERT_TRUE(frame->RouteCommand(33430));  // as Alt+S sends it
    ASSERT_EQ(scene->Qry_HasActiveTool(), 1);
    Drag(0.2, 0.5, 0.8, 0.5);
    ASSERT_TRUE(WaitUntil([&] { return Count("kStrt") == 1; }));
    // The street tool starts again after a street; Esc ends it.
    Edit().SetFocus();
    wxUIActionSimulator().Char(WXK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return scene->Qry_HasActiveTool() == 0; }));
    ASSERT_TRUE(State(57643).enabled);
    // The undo repaints where the street was.
    WaitUntil([] { return false; }, std::chrono::milliseconds(100));
    const uint64_t drawn = Edit().PixelsDrawn();
    ASSERT_TRUE(frame->RouteCommand(57643));
    EXPECT_EQ(Count("kStrt"), 0u);
    // No feedback of the street is left over the picture (inverted lines over the
    // street's own would hide the undo).
    EXPECT_TRUE(Edit().Overlay().Empty());
    EXPECT_TRUE(WaitUntil([&] { return Edit().PixelsDrawn() > drawn + uint64_t(Edit().GetClientSize().x / 2); }));
    EXPECT_TRUE(State(57644).enabled);
    ASSERT_TRUE(frame->RouteCommand(57644));
    EXPECT_EQ(Count("kStrt"), 1u);
}

TEST_F(DrawingTools, AStripeShowsAsSoonAsItIsDrawn)
{
    // Only the stripe's part of the window is drawn again: the stripe must show there
    // without a repaint of the whole window. (On the top layer: its sheet covers the
    // street layer's.)
    ASSERT_EQ(scene->SetActiveLayer(L"Symbols", nullptr), 1);
    layer = scene->FindLayer(L"Symbols");
    const wxSize size = Edit().GetClientSize();
    const int y = size.y * 3 / 10, x0 = size.x * 3 / 10, x1 = size.x * 7 / 10;
    ASSERT_TRUE(WaitUntil([&] { return DarkInBand(y, x0, x1) == 0; })) << DarkInBand(y, x0, x1);
    ASSERT_TRUE(frame->RouteCommand(33822));  // as Alt+F sends it
    Drag(0.2, 0.3, 0.8, 0.3);
    ASSERT_TRUE(WaitUntil([&] { return Count("kFrStrp") == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return DarkInBand(y, x0, x1) >= x1 - x0; }))
        << DarkInBand(y, x0, x1) << " dark pixels along " << x1 - x0;
    // Its undo takes it off the screen again.
    Edit().SetFocus();
    wxUIActionSimulator().Char(WXK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return scene->Qry_HasActiveTool() == 0; }));
    ASSERT_TRUE(frame->RouteCommand(57643));
    EXPECT_EQ(Count("kFrStrp"), 0u);
    EXPECT_TRUE(WaitUntil([&] { return DarkInBand(y, x0, x1) == 0; })) << DarkInBand(y, x0, x1);
}

// The stripe painter's tick follows the pointer over a lane line and its preview follows
// the drag, both over the picture; nothing of them stays once the stretch is painted.
TEST_F(DrawingTools, StripePainterShowsItsTickAndPreviewOverThePicture)
{
    const int32_t id = layer->AddShape(new kStrt(SPoint(1000, 2000), SPoint(7000, 2000), nullptr, 2, 1200, 480, 0), false);
    // The pattern of the line between the two lanes halfway along the street.
    auto laneKind = [&] {
        auto* street = dynamic_cast<kStrt*>(layer->FindShape(id));
        return street ? street->components.OfKind<kSCStrp>().at(1)->mainOutline.GetPatternKindAt(SPoint(4000, 2000)) : -1;
    };
    Edit().InvalidateRect(nullptr);
    ASSERT_EQ(laneKind(), 2);  // dashed
    ASSERT_TRUE(frame->RouteCommand(33366));  // Solid
    SDC& dc = Edit().GetSDC();
    auto at = [&](int x) {
        return Edit().ClientToScreen(wxPoint(dc.WorldToDeviceX(x), dc.WorldToDeviceY(2000)));
    };
    wxUIActionSimulator sim;
    sim.MouseMove(at(3000));
    EXPECT_TRUE(WaitUntil([&] { return Edit().Overlay().Items().size() == 1; }));
    sim.MouseMove(at(3200));
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(Edit().Overlay().Items().size(), 1u);  // the tick moved, not a second one
    sim.MouseDown();
    for (int x = 3400; x <= 5000; x += 400) {
        sim.MouseMove(at(x));
        WaitUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(WaitUntil([&] { return !Edit().Overlay().Empty(); }));
    sim.MouseUp();
    ASSERT_TRUE(WaitUntil([&] { return laneKind() == 1; }));
    EXPECT_TRUE(Edit().Overlay().Empty());
}

TEST_F(DrawingTools, WallsDrawnClickByClickFromTheStructureButtonCloseIntoAStructure)
{
    scene->FindLayer(L"Symbols")->AddShape(new kCfWrap(new cfRect(SPoint(14400, 9600), 28800, 19200, 0)), false);
    ASSERT_TRUE(frame->RouteCommand(33422));
    // The Structure button clicked on the ribbon.
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    ui::kRibbonBar& ribbon = *frame->GetRibbonBar();
    const wxRect button = ribbon.ControlRect(40891);
    ASSERT_FALSE(button.IsEmpty());
    wxUIActionSimulator sim;
    sim.MouseMove(ribbon.ClientToScreen(button.GetPosition() + wxPoint(button.width / 2, button.height / 2)));
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return layer->GetToolId() == 33829; }));
    const wxSize size = Edit().GetClientSize();
    const wxPoint origin = Edit().ClientToScreen(wxPoint(0, 0));
    uint64_t drawn = Edit().PixelsDrawn();
    const wxPoint corners[] = {{size.x * 3 / 10, size.y / 4}, {size.x * 7 / 10, size.y / 4},
                               {size.x * 7 / 10, size.y * 3 / 4}, {size.x * 3 / 10, size.y * 3 / 4},
                               {size.x * 3 / 10, size.y / 4}};
    for (const wxPoint& c : corners) {
        sim.MouseMove(origin + c);
        WaitUntil([] { return false; }, std::chrono::milliseconds(50));
        sim.MouseClick();
        WaitUntil([] { return false; }, std::chrono::milliseconds(50));
        if (&c != &corners[0]) {
            EXPECT_TRUE(WaitUntil([&] { return Edit().PixelsDrawn() > drawn; })) << c.x << "," << c.y;
            drawn = Edit().PixelsDrawn();
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return Count("scStructure") == 1; }));
    EXPECT_EQ(scene->Qry_HasActiveTool(), 0);
}

TEST_F(DrawingTools, APolygonsContextMenuConvertsItToAStructureThatUndoes)
{
    layer->AddShape(new kCfWrap(new cfPolyg(std::vector<SPoint>{{1000, 1000}, {6000, 1000}, {6000, 3000}, {1000, 3000}})),
                    false);
    ui::kDrawingEditWnd& edit = Edit();
    const SPoint edge(1000, 2000);  // on the left side
    // A right click selects the polygon and asks for its menu, with the conversion at its end.
    event_mouse right(&edit.GetToolContext(), MouseKind::RightUp, 0, edge, edge);
    scene->RouteMouseEvent(right);
    std::unique_ptr<wxMenu> menu = edit.TakeToolMenu();
    ASSERT_NE(menu, nullptr);
    const wxMenuItemList& items = menu->GetMenuItems();
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(ui::TemplateIdOfWindow(items.back()->GetId()), 33249);
    EXPECT_EQ(items.back()->GetItemLabelText(), wxString(LoadResString(33249)));
    EXPECT_TRUE(items[items.size() - 2]->IsSeparator());
    EXPECT_TRUE(State(33249).enabled);
    // The command from that menu: walls of a structure instead of the polygon.
    ASSERT_TRUE(frame->RouteCommand(33249));
    EXPECT_EQ(Count("scStructure"), 1u);
    EXPECT_EQ(Count("kCfWrap"), 0u);
    ASSERT_TRUE(frame->RouteCommand(57643));
    EXPECT_EQ(Count("scStructure"), 0u);
    EXPECT_EQ(Count("kCfWrap"), 1u);
    // A rectangle's menu does not offer it.
    layer->GetShapes().DeselectAll(edit.GetToolContext());
    delete layer->GetShapes().RemoveById(layer->GetShapes().Shapes().back()->GetId());
    layer->AddShape(new kCfWrap(new cfRect(SPoint(3000, 2000), 4000, 2000, 0)), false);
    scene->RouteMouseEvent(right);
    menu = edit.TakeToolMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(ui::TemplateIdOfWindow(menu->GetMenuItems().back()->GetId()), 33249);
}

// Ungroup chosen with Shift held keeps a symbol's placeholder parts (a text place with no
// line); chosen without it they are dropped.
TEST_F(DrawingTools, UngroupChosenWithShiftHeldKeepsTheSymbolsPlaceholderParts)
{
    wxUIActionSimulator sim;
    for (const bool shift : {false, true}) {
        SCOPED_TRACE(shift ? "Shift held" : "no Shift");
        layer->GetShapes().DeleteAll();
        auto* outline = new kCfWrap(new cfRect(SPoint(4000, 2000), 2000, 1000, 0));
        auto* place = new kCfWrap(new cfRect(SPoint(4000, 2000), 1000, 500, 0));
        place->SetProperty(SymbProp::TxtPosn, L"5");
        place->GetStyle().SetLineColorRGB(COLORREF(-1), 0);
        std::vector<kShape*> parts{outline, place};
        auto* symbol = new kRSymb(parts);
        layer->AddShape(symbol, false);
        kToolContext ctx;
        layer->GetShapes().SelectShape(symbol, ctx);
        if (shift)
            sim.KeyDown(WXK_SHIFT);
        ASSERT_TRUE(WaitUntil([&] { return wxGetKeyState(WXK_SHIFT) == shift; }));
        frame->RouteCommand(33356);
        if (shift)
            sim.KeyUp(WXK_SHIFT);
        ASSERT_TRUE(WaitUntil([] { return !wxGetKeyState(WXK_SHIFT); }));
        EXPECT_EQ(Count("kRSymb"), 0u);
        EXPECT_EQ(Count("kCfWrap"), shift ? 2u : 1u);
    }
}

TEST_F(DrawingTools, ItemsAShapeAddsToItsMenuShowTheirCommandsDescription)
{
    // Highlighting an item the shape added puts its command's description in the status bar.
    const struct {
        std::function<closedFigure*()> figure;
        int command;
        const wchar_t* prompt;
    } cases[] = {
        {[] { return new cfRect(SPoint(3500, 2000), 5000, 2000, 0); }, 33356, L"Break the selected shape into its component shapes."},
        {[] { return new cfPolyg(std::vector<SPoint>{{1000, 1000}, {6000, 1000}, {6000, 3000}, {1000, 3000}}); }, 33249,
         L"Convert to a Structure"},  // no line break: all of it
    };
    ui::kDrawingEditWnd& edit = Edit();
    const SPoint edge(1000, 2000);  // on the left side of both
    for (const auto& c : cases) {
        layer->GetShapes().DeselectAll(edit.GetToolContext());
        while (!layer->GetShapes().Shapes().empty())
            delete layer->GetShapes().RemoveById(layer->GetShapes().Shapes().back()->GetId());
        layer->AddShape(new kCfWrap(c.figure()), false);
        event_mouse right(&edit.GetToolContext(), MouseKind::RightUp, 0, edge, edge);
        scene->RouteMouseEvent(right);
        std::unique_ptr<wxMenu> menu = edit.TakeToolMenu();
        ASSERT_NE(menu, nullptr) << c.command;
        wxMenuItem* item = menu->FindItem(ui::WindowId(c.command));
        ASSERT_NE(item, nullptr) << c.command;
        EXPECT_EQ(item->GetHelp(), wxString(c.prompt)) << c.command;
        menu->SetInvokingWindow(&edit);
        frame->SetStatusText("-");
        wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, item->GetId(), menu.get());
        wxMenu::ProcessMenuEvent(menu.get(), highlight, &edit);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), wxString(c.prompt)) << c.command;
        wxMenuEvent close(wxEVT_MENU_CLOSE, wxID_ANY, menu.get());
        wxMenu::ProcessMenuEvent(menu.get(), close, &edit);
        menu->SetInvokingWindow(nullptr);
    }
}

TEST_F(DrawingTools, ADragToldOnlyByItsPressAndReleaseStillDrawsAStreet)
{
    // A busy program finds the press and the release in its queue with no motion
    // between them; the street still runs from the press to the release.
    ASSERT_TRUE(frame->RouteCommand(33430));
    const wxSize size = Edit().GetClientSize();
    const wxPoint from(size.x / 5, size.y / 2), to(size.x * 4 / 5, size.y / 2);
    for (auto [type, at] : {std::pair{wxEVT_LEFT_DOWN, from}, std::pair{wxEVT_LEFT_UP, to}}) {
        wxMouseEvent e(type);
        e.SetPosition(at);
        e.m_leftDown = type == wxEVT_LEFT_DOWN;
        e.SetEventObject(&Edit());
        Edit().GetEventHandler()->ProcessEvent(e);
    }
    ASSERT_EQ(Count("kStrt"), 1u);
    const WorldRect b = layer->GetShapes().Shapes().back()->GetBounds();
    const double tol = 3 * Edit().GetSDC().GetWorldPerPixel();
    EXPECT_NEAR(b.left, Edit().ToWorld(POINT{from.x, from.y}).x, tol);
    EXPECT_NEAR(b.right, Edit().ToWorld(POINT{to.x, to.y}).x, tol);
    // A click without a drag draws nothing.
    ASSERT_TRUE(frame->RouteCommand(33430));
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(size.x / 2, size.y / 4));
        e.m_leftDown = type == wxEVT_LEFT_DOWN;
        e.SetEventObject(&Edit());
        Edit().GetEventHandler()->ProcessEvent(e);
    }
    EXPECT_EQ(Count("kStrt"), 1u);
}

// Undo and redo of an action that pushed the drawing past the coordinate limit restore
// the whole drawing; the view shows it before the command returns.
TEST_F(DrawingTools, ARestoredDrawingIsPaintedBeforeUndoAndRedoReturn)
{
    CmdSettings().coordinateMax = 20000;
    struct Restore {
        ~Restore() { CmdSettings().coordinateMax = 16777216; }
    } restore;
    kLayer* symbols = scene->FindLayer(L"Symbols");
    ASSERT_NE(symbols, nullptr);
    const uint32_t rect = symbols->GetShapes().Shapes().front()->GetId();
    auto action = std::make_unique<kCmdMachine>(scene);
    action->AddCommand(new kCmdOffset(scene, {uint32_t(symbols->GetId()), rect}, 30000, 0));
    ASSERT_EQ(action->Execute(Edit().GetToolContext()), 1);
    ASSERT_TRUE(action->WasRecentred());
    scene->History().Add(std::move(action));
    for (UINT command : {57643u, 57644u}) {
        WaitUntil([] { return false; }, std::chrono::milliseconds(100));
        const uint64_t drawn = Edit().PixelsDrawn();
        ASSERT_TRUE(frame->RouteCommand(command));
        EXPECT_GE(Edit().PixelsDrawn(), drawn + uint64_t(Edit().GetClientSize().x) * uint64_t(Edit().GetClientSize().y))
            << command;
    }
}

} // namespace

namespace {

// An articulated symbol of a body and an arm, drawn with a heavy line.
kArtic* ArmedSymbol()
{
    auto part = [](int cx, int w, int h, const wchar_t* name) {
        auto* b = new kCfWrap(new cfRect(SPoint(cx, 2000), w, h, 0));
        if (name)
            b->SetProperty(17, name);
        return b;
    };
    kCfWrap* joint = part(2500, 100, 100, nullptr);
    joint->SetProperty(50, L"ArticPrimary");
    joint->SetProperty(51, L"Arm");
    std::vector<kShape*> parts{part(2000, 1000, 1000, L"ArticPrimary"), part(3000, 1000, 100, L"Arm"), joint};
    auto* a = new kArtic(parts);
    a->GetStyle().SetLineWeight(50);
    return a;
}

} // namespace

// Ungroup chosen while Shift is held keeps the parts' own styles; without Shift each part
// takes the symbol's line weight.
TEST_F(DrawingTools, UngroupChosenWithShiftHeldKeepsThePartsOwnStyles)
{
    ASSERT_EQ(scene->SetActiveLayer(L"Symbols", nullptr), 1);
    kLayer* symbols = scene->GetActiveLayer();
    ASSERT_NE(symbols, nullptr);
    wxUIActionSimulator sim;
    for (const bool shift : {false, true}) {
        SCOPED_TRACE(shift);
        symbols->GetShapes().DeselectAll(Edit().GetToolContext());
        symbols->AddShape(ArmedSymbol(), true);
        {
            // Shift goes up again however the step ends.
            struct Held {
                wxUIActionSimulator& sim;
                bool on;
                ~Held()
                {
                    if (on) {
                        sim.KeyUp(WXK_SHIFT);
                        WaitUntil([] { return !wxGetKeyState(WXK_SHIFT); });
                    }
                }
            } held{sim, shift};
            if (shift) {
                sim.KeyDown(WXK_SHIFT);
                ASSERT_TRUE(WaitUntil([] { return wxGetKeyState(WXK_SHIFT); }));
            }
            frame->RouteCommand(33356);
        }
        kShape* arm = nullptr;
        for (kShape* s : symbols->GetShapes().Shapes())
            if (s->GetProperty(17) == L"Arm")
                arm = s;
        ASSERT_NE(arm, nullptr);
        EXPECT_EQ(arm->GetStyle().GetDrawnLineWeight() == 50, !shift);
        symbols->GetShapes().DeselectAll(Edit().GetToolContext());
        std::vector<int32_t> released;
        for (kShape* s : symbols->GetShapes().Shapes())
            if (!s->GetProperty(17).empty())
                released.push_back(s->GetId());
        for (int32_t id : released)
            delete symbols->GetShapes().RemoveById(id);
    }
}

TEST_F(DrawingTools, ARibbonGroupsOwnIdIsTakenByTheWindowAndLeavesTheToolRunning)
{
    ASSERT_TRUE(Edit().RunToolCommand(33829));
    ASSERT_EQ(layer->GetToolId(), 33829);
    for (UINT group : {195u, 196u, 197u}) {
        EXPECT_TRUE(Edit().OnCmdMsg(group, CN_COMMAND, nullptr, nullptr)) << group;
        EXPECT_EQ(layer->GetToolId(), 33829) << group;
    }
}
