// Windowed checks of drags over the diagram window, driven through the drag session as
// the symbol windows start them: a crosswalk turns along the street it is dragged across
// and lands that way, a small symbol is shown enlarged while dragged but inserted at its
// size, a symbol with a drag image shows that image while dragged, a door dropped on a
// wall goes into it, an evidence link sends one command, a read-only case refuses, and
// an icon naming a document drags that document out. The picture is rendered once and
// only moved while nothing it shows changes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <wx/uiaction.h>

#include "core/res_string.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/icon_layer.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "platform/archive/archive.h"
#include "platform/resources/resource_library.h"
#include "streets/street.h"
#include "streets/street_layer.h"
#include "structures/structure.h"
#include "ui/base/drag_session.h"
#include "ui/base/drop_target_base.h"
#include "ui/base/gui_test_support.h"
#include "ui/frame/frame_common.h"
#include "ui/views/drawing_edit_wnd.h"
#include "ui/views/edit_wnd_drop_target.h"
#include "ui/views/view_dgm_editor.h"
#include "ui/views/views_guitest_support.h"

namespace {

using ui::test::WaitUntil;

constexpr wchar_t kDocFormat[] = L"VTR163_Doc";
constexpr wchar_t kCmdFormat[] = L"VTR163_Cmd";
constexpr double kHalfTurn = 3.14159265358979323846;

// A layer that counts the evidence-link commands reaching it.
class LinkCountingLayer : public kLayer {
public:
    using kLayer::kLayer;
    void Ntfy_event(event_cmd& e, kCmdMachine& m) override
    {
        if (e.command == ui::kEditWndDropTarget::kCmdLinkEvidence) {
            ++links;
            texts = {e.text3, e.text4, e.text5};
        }
        kLayer::Ntfy_event(e, m);
    }
    void Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m) override
    {
        overs += e.kind == 1;
        kLayer::Exec_ContextCommand(e, m);
    }
    int links = 0;
    int overs = 0; // drag events of kind 1 (dragged over)
    std::vector<std::wstring> texts;
};

// The bytes of a symbol document whose "Symbol" layer holds the shape.
// A symbol file of one shape; a symbol's own flags stand on its "Symbol" layer.
std::vector<uint8_t> SymbolDocumentBytes(kShape* shape, uint32_t symbolFlags = 0)
{
    CDossekDoc doc;
    auto* scene = new kDrawing(L"symbol", DgmScale(2, 2, 10.0, 100));
    kLayer* layer = scene->AddLayer(L"Symbol");
    layer->FlagWord |= symbolFlags;
    layer->AddShape(shape, false);
    doc.GetWorkbook()->Scenes().AddTail(scene);
    CArchive ar;
    doc.StoreArchive(ar, L"");
    return ar.TakeStoredBytes();
}

// A symbol file whose "Drag Image" layer holds the shapes shown while it is dragged.
std::vector<uint8_t> SymbolWithDragImageBytes(kShape* shape, const std::vector<kShape*>& dragImage)
{
    CDossekDoc doc;
    auto* scene = new kDrawing(L"symbol", DgmScale(2, 2, 10.0, 100));
    scene->AddLayer(L"Symbol")->AddShape(shape, false);
    kLayer* drag = scene->AddLayer(L"Drag Image");
    for (kShape* s : dragImage)
        drag->AddShape(s, false);
    doc.GetWorkbook()->Scenes().AddTail(scene);
    CArchive ar;
    doc.StoreArchive(ar, L"");
    return ar.TakeStoredBytes();
}

std::vector<uint8_t> CommandBytes(const std::wstring& cmd, const std::wstring& s1 = L"", const std::wstring& cursor = L"")
{
    kCommandRecord r;
    r.cmd = cmd;
    r.s1 = s1;
    r.s2 = L"photo.jpg";
    r.dragCursor = cursor;
    return r.Write();
}

struct DropTarget : ::testing::Test {
    views_test::LegacyViewServices services;
    std::unique_ptr<CDossekDoc> doc;
    ui::kMainFrm* frame = nullptr;
    kDrawing* scene = nullptr;
    kLayer* streets = nullptr;
    kLayer* symbols = nullptr;
    LinkCountingLayer* links = nullptr;

    static void SetUpTestSuite()
    {
        const auto lib = std::filesystem::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so";
        std::string error;
        const ResourceLibrary* l = ResourceLibrary::Open(lib, &error);
        ASSERT_NE(l, nullptr) << error;
        ResourceLibrary::SetCurrent(l);
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
        InstallStructureTools();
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
        // A street along x through the middle of the view, a structure of four walls to
        // its right, and the rectangle that gives the view its extent.
        streets = scene->AddLayer(L"Streets");
        streets->AddShape(new kStrt(SPoint(0, 6000), SPoint(16000, 6000), nullptr, 2, 1200, 480, 0), false);
        ASSERT_NE(dynamic_cast<kStrtLayer*>(streets), nullptr);
        static_cast<kStrtLayer*>(streets)->RecalcStreets(nullptr, {});
        symbols = scene->AddLayer(L"Symbols");
        symbols->AddShape(new kCfWrap(new cfRect(SPoint(12000, 6000), 24000, 12000, 0)), false);
        symbols->AddShape(MakeStructureFromWalls({{{18000, 2000}, {22000, 2000}},
                                                  {{22000, 2000}, {22000, 10000}},
                                                  {{22000, 10000}, {18000, 10000}},
                                                  {{18000, 10000}, {18000, 2000}}},
                                                 100),
                          false);
        links = new LinkCountingLayer(L"Evidence");
        links->GetStyle().InheritFrom(scene->GetStyle());
        scene->Layers().AddTail(links);
        ASSERT_EQ(scene->SetActiveLayer(L"Streets", nullptr), 1);
        doc->GetWorkbook()->Scenes().AddTail(scene);
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        frame = views_test::ShowMainFrame(*doc);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(services.view, nullptr);
        frame->ActivateScene(*scene);
        ASSERT_TRUE(WaitUntil([&] { return services.view->GetScene() == scene && Edit().GetClientSize().x > 100; }));
    }
    void TearDown() override
    {
        if (ui::DragSession* s = ui::DragSession::Current())
            s->Cancel();
        views_test::CloseAllFrames();
        ui::SetFrameAppServices(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
    }
    ui::kDrawingEditWnd& Edit() { return *services.view->GetEditWnd(); }
    ui::kEditWndDropTarget& Target() { return Edit().DropTarget(); }
    // The screen point of a world point in the window.
    wxPoint Screen(const SPoint& world)
    {
        SDC& dc = Edit().GetSDC();
        return Edit().ClientToScreen(wxPoint(dc.WorldToDeviceX(world.x), dc.WorldToDeviceY(world.y)));
    }
    ui::DragSession& Start(const wchar_t* format, std::vector<uint8_t> bytes)
    {
        ui::DragData data;
        data.format = format;
        data.bytes = std::move(bytes);
        EXPECT_TRUE(ui::StartDrag(frame, std::move(data)));
        return *ui::DragSession::Current();
    }
    double PixelsOf(const WorldRect& b)
    {
        return std::max(b.right - b.left, b.top - b.bottom) / Edit().GetSDC().GetWorldPerPixel();
    }
    template <class T> std::vector<T*> ShapesOf(kLayer& layer)
    {
        std::vector<T*> out;
        for (kShape* s : layer.GetShapes().Shapes())
            if (auto* t = dynamic_cast<T*>(s))
                out.push_back(t);
        return out;
    }
};

TEST_F(DropTarget, ACrosswalkDraggedAcrossAStreetTurnsAlongItAndUndoes)
{
    auto* walk = new kCfWrap(new cfCrossWalk(olLn(SPoint(-600, 0), SPoint(600, 0)), 600));
    const size_t before = streets->GetShapes().GetCount();
    ui::DragSession& session = Start(kDocFormat, SymbolDocumentBytes(walk, 0x4));  // AlignToStreet

    // Over the street, off its axis: the picture turns across the street and spans it.
    EXPECT_EQ(session.MoveTo(Screen(SPoint(6000, 6300))), ui::kDropEffectCopy);
    ASSERT_TRUE(Target().DragShape());
    EXPECT_NEAR(std::fmod(Target().Rotation(), kHalfTurn), kHalfTurn / 2, 1e-6);
    EXPECT_GT(Target().StreetOffset(), 0);
    EXPECT_EQ(Target().Image().RenderCount(), 1);
    EXPECT_FALSE(Edit().Overlay().Empty());
    // Moves along the street move the same picture; the pointer held still does nothing.
    for (int x = 6100; x <= 7000; x += 100)
        session.MoveTo(Screen(SPoint(x, 6300)));
    session.MoveTo(Screen(SPoint(7000, 6300)));
    EXPECT_EQ(Target().Image().RenderCount(), 1);
    EXPECT_EQ(Edit().Overlay().Items().size(), 1u);
    // Off the street it is upright again (a new picture), and back on it turns again.
    session.MoveTo(Screen(SPoint(6000, 1000)));
    EXPECT_EQ(Target().Rotation(), 0.0);
    EXPECT_EQ(Target().StreetOffset(), 0);
    EXPECT_EQ(Target().Image().RenderCount(), 2);
    session.MoveTo(Screen(SPoint(8000, 5800)));
    EXPECT_EQ(Target().Image().RenderCount(), 3);

    ASSERT_TRUE(session.DropAt(Screen(SPoint(8000, 5800))));
    EXPECT_TRUE(Edit().Overlay().Empty());
    ASSERT_EQ(streets->GetShapes().GetCount(), before + 1);
    const kShape* dropped = streets->GetShapes().Shapes().back();
    const WorldRect b = dropped->GetBounds();
    // Across the street: its long side runs along y, centred on the street's axis.
    EXPECT_GT(b.top - b.bottom, b.right - b.left);
    EXPECT_NEAR((b.top + b.bottom) / 2.0, 6000, 60);
    ASSERT_TRUE(frame->RouteCommand(57643));
    EXPECT_EQ(streets->GetShapes().GetCount(), before);
}

TEST_F(DropTarget, ASmallSymbolIsShownAtThirtyPixelsAndInsertedAtItsSize)
{
    ASSERT_EQ(scene->SetActiveLayer(L"Symbols", nullptr), 1);
    const double wpp = Edit().GetSDC().GetWorldPerPixel();
    const int32_t side = int32_t(std::lround(12 * wpp));
    const size_t before = symbols->GetShapes().GetCount();
    ui::DragSession& session = Start(kDocFormat, SymbolDocumentBytes(new kCfWrap(new cfRect(SPoint(0, 0), side, side, 0))));
    session.MoveTo(Screen(SPoint(4000, 2000)));
    ASSERT_TRUE(Target().DragShape() && Target().ShapeToAdd());
    EXPECT_NEAR(PixelsOf(Target().DragShape()->GetBounds()), 30.0, 1.0);
    EXPECT_NEAR(PixelsOf(Target().ShapeToAdd()->GetBounds()), 12.0, 1.0);
    ASSERT_EQ(Edit().Overlay().Items().size(), 1u);
    const RECT shown = Edit().Overlay().Bounds();
    // 30 px, its line and 2 px on each side.
    EXPECT_GE(shown.right - shown.left, 34);
    EXPECT_LE(shown.right - shown.left, 40);

    ASSERT_TRUE(session.DropAt(Screen(SPoint(4000, 2000))));
    ASSERT_EQ(symbols->GetShapes().GetCount(), before + 1);
    EXPECT_NEAR(PixelsOf(symbols->GetShapes().Shapes().back()->GetBounds()), 12.0, 1.0);
}

TEST_F(DropTarget, ASymbolWithADragImageShowsItWhileDraggedAndInsertsTheSymbol)
{
    ASSERT_EQ(scene->SetActiveLayer(L"Symbols", nullptr), 1);
    const size_t before = symbols->GetShapes().GetCount();
    auto* labelled = new kCfWrap(new cfRect(SPoint(0, 0), 9000, 9000, 0));
    labelled->SetProperty(12, L"1");  // a text position: not part of the image
    ui::DragSession& session =
        Start(kDocFormat, SymbolWithDragImageBytes(new kCfWrap(new cfRect(SPoint(0, 0), 1000, 1000, 0)),
                                                   {new kCfWrap(new cfRect(SPoint(0, 0), 2000, 2000, 0)), labelled,
                                                    new kCfWrap(new cfRect(SPoint(3000, 0), 2000, 2000, 0))}));
    session.MoveTo(Screen(SPoint(4000, 2000)));
    ASSERT_TRUE(Target().DragShape() && Target().ShapeToAdd());
    // The two image shapes without a text position, grouped; the symbol is what lands.
    EXPECT_TRUE(IsKindOfNamed(*Target().DragShape(), "kRSymb"));
    const WorldRect image = Target().DragShape()->GetBounds();
    EXPECT_NEAR(image.right - image.left, 5000, 50);
    EXPECT_NEAR(image.top - image.bottom, 2000, 50);
    const WorldRect symbol = Target().ShapeToAdd()->GetBounds();
    EXPECT_NEAR(symbol.right - symbol.left, 1000, 50);

    ASSERT_TRUE(session.DropAt(Screen(SPoint(4000, 2000))));
    ASSERT_EQ(symbols->GetShapes().GetCount(), before + 1);
    const WorldRect placed = symbols->GetShapes().Shapes().back()->GetBounds();
    EXPECT_NEAR(placed.right - placed.left, 1000, 50);
}

TEST_F(DropTarget, ADoorDroppedOnAWallGoesIntoIt)
{
    ASSERT_EQ(scene->SetActiveLayer(L"Symbols", nullptr), 1);
    auto* structure = ShapesOf<scStructure>(*symbols).at(0);
    auto elements = [&] {
        size_t n = 0;
        for (seWall* w : structure->CollectWalls())
            n += structure->CollectElementsOf(w->GetId()).size();
        return n;
    };
    ASSERT_EQ(elements(), 0u);
    ui::DragSession& session = Start(kCmdFormat, CommandBytes(L"doorStdAdd"));
    // Over the right wall the wall shows where the door would go.
    EXPECT_EQ(session.MoveTo(Screen(SPoint(22000, 6000))), ui::kDropEffectCopy);
    EXPECT_EQ(Target().CommandWord(), L"DOORSTDADD");
    EXPECT_FALSE(Edit().Overlay().Empty());
    ASSERT_TRUE(session.DropAt(Screen(SPoint(22000, 6000))));
    EXPECT_TRUE(Edit().Overlay().Empty());
    EXPECT_EQ(elements(), 1u);
    ASSERT_TRUE(frame->RouteCommand(57643));
    structure = ShapesOf<scStructure>(*symbols).at(0);
    EXPECT_EQ(elements(), 0u);
}

TEST_F(DropTarget, ALinkSendsOneCommandAndAReadOnlyCaseRefusesEverything)
{
    ASSERT_EQ(scene->SetActiveLayer(L"Evidence", nullptr), 1);
    ui::DragSession& link = Start(kCmdFormat, CommandBytes(L"LinkEv", L"{E-1}", L"camera"));
    for (int x = 2000; x <= 4000; x += 500)
        link.MoveTo(Screen(SPoint(x, 3000)));
    ASSERT_TRUE(link.DropAt(Screen(SPoint(4000, 3000))));
    EXPECT_EQ(links->links, 1);
    EXPECT_EQ(links->texts, (std::vector<std::wstring>{L"{E-1}", L"photo.jpg", L"CAMERA"}));

    doc->SetReadOnly(true);
    const size_t before = symbols->GetShapes().GetCount();
    const struct {
        const wchar_t* format;
        std::vector<uint8_t> bytes;
    } drags[] = {
        {kDocFormat, SymbolDocumentBytes(new kCfWrap(new cfRect(SPoint(0, 0), 500, 500, 0)))},
        {kCmdFormat, CommandBytes(L"LINKEV", L"{E-2}")},
        {kCmdFormat, CommandBytes(L"*dimline")},
    };
    for (const auto& d : drags) {
        ui::DragSession& s = Start(d.format, d.bytes);
        EXPECT_EQ(s.MoveTo(Screen(SPoint(4000, 3000))), ui::kDropEffectNone);
        EXPECT_FALSE(s.DropAt(Screen(SPoint(4000, 3000))));
    }
    EXPECT_EQ(links->links, 1);
    EXPECT_EQ(symbols->GetShapes().GetCount(), before);
    EXPECT_TRUE(Edit().Overlay().Empty());
}

TEST_F(DropTarget, APointerHeldStillSendsNoFurtherDragEvents)
{
    ASSERT_EQ(scene->SetActiveLayer(L"Evidence", nullptr), 1);
    const struct {
        const wchar_t* what;
        const wchar_t* format;
        std::vector<uint8_t> bytes;
    } drags[] = {
        {L"a tool word", kCmdFormat, CommandBytes(L"SomeTool")},
        {L"a symbol", kDocFormat, SymbolDocumentBytes(new kCfWrap(new cfRect(SPoint(0, 0), 500, 500, 0)))},
    };
    for (const auto& d : drags) {
        links->overs = 0;
        ui::DragSession& s = Start(d.format, d.bytes);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(s.MoveTo(Screen(SPoint(4000, 3000))), ui::kDropEffectCopy) << d.what;
        EXPECT_EQ(links->overs, 1) << d.what;
        s.MoveTo(Screen(SPoint(5000, 3000)));
        s.MoveTo(Screen(SPoint(5000, 3000)));
        EXPECT_EQ(links->overs, 2) << d.what;
        s.Cancel();
    }
}

TEST_F(DropTarget, ADropFromAnotherProgramIsDecidedAtTheDrop)
{
    // As the toolkit hands the block over at the drop: no enter before it, no picture.
    ASSERT_EQ(scene->SetActiveLayer(L"Symbols", nullptr), 1);
    ui::kDrawingEditWnd::SetDropFormats({kDocFormat, kCmdFormat});
    services.view->AttachScene(scene->GetId());
    auto* target = dynamic_cast<ui::CDropTargetBase*>(Edit().GetDropTarget());
    ASSERT_NE(target, nullptr);
    const size_t before = symbols->GetShapes().GetCount();
    const SDC& dc = Edit().GetSDC();
    const wxPoint at(dc.WorldToDeviceX(4000), dc.WorldToDeviceY(3000));
    EXPECT_TRUE(target->Deliver(kDocFormat, SymbolDocumentBytes(new kCfWrap(new cfRect(SPoint(0, 0), 800, 400, 0))), at));
    ASSERT_EQ(symbols->GetShapes().GetCount(), before + 1);
    const WorldRect b = symbols->GetShapes().Shapes().back()->GetBounds();
    EXPECT_NEAR((b.left + b.right) / 2.0, 4000, 2 + dc.GetWorldPerPixel());
    // A damaged block gives nothing; so does any block once the case is read-only.
    EXPECT_FALSE(target->Deliver(kDocFormat, {1, 2, 3, 4}, at));
    doc->SetReadOnly(true);
    EXPECT_FALSE(target->Deliver(kCmdFormat, CommandBytes(L"LINKEV", L"{E-3}"), at));
    EXPECT_EQ(symbols->GetShapes().GetCount(), before + 1);
    EXPECT_EQ(links->links, 0);
    EXPECT_TRUE(Edit().Overlay().Empty());
    ui::kDrawingEditWnd::SetDropFormats({});
}

TEST_F(DropTarget, AnIconNamingADocumentDragsItOutAndItDropsBackIn)
{
    ui::kDrawingEditWnd::SetDropFormats({kDocFormat, kCmdFormat});
    const std::vector<uint8_t> bytes = SymbolDocumentBytes(new kCfWrap(new cfRect(SPoint(0, 0), 800, 400, 0)));
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "dragged_symbol.vqs";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto* icons = new kIconLayer(L"Icons");
    icons->GetStyle().InheritFrom(scene->GetStyle());
    scene->Layers().AddTail(icons);
    auto* icon = new kCfWrap(new cfRect(SPoint(3000, 3000), 2000, 2000, 0));
    icon->SetProperty(8, file.wstring());
    icons->AddShape(icon, false);
    ASSERT_EQ(scene->SetActiveLayer(L"Icons", nullptr), 1);

    // Pressed on the icon and moved: the window hands the file's bytes to a drag.
    wxUIActionSimulator sim;
    sim.MouseMove(Screen(SPoint(3000, 3000)));
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    sim.MouseDown();
    for (int step = 1; step <= 5 && !ui::DragSession::Current(); ++step) {
        sim.MouseMove(Screen(SPoint(3000 + 400 * step, 3000)));
        WaitUntil([] { return ui::DragSession::Current() != nullptr; }, std::chrono::milliseconds(100));
    }
    ui::DragSession* session = ui::DragSession::Current();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->Data().format, kDocFormat);
    EXPECT_EQ(session->Data().bytes, bytes);
    EXPECT_TRUE(session->Data().cursorName.empty());

    ASSERT_EQ(scene->SetActiveLayer(L"Symbols", nullptr), 1);
    const size_t before = symbols->GetShapes().GetCount();
    EXPECT_TRUE(session->DropAt(Screen(SPoint(8000, 3000))));
    sim.MouseUp();
    EXPECT_EQ(symbols->GetShapes().GetCount(), before + 1);
    ui::kDrawingEditWnd::SetDropFormats({});
    std::filesystem::remove(file);
}

} // namespace
