// Windowed checks of the legacy diagram editor in a real case frame: the scene shows
// fitted, the wheel zooms about the pointer, commands reach the editing window through
// the view, and a scene shown again comes back at the zoom it was left at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <tuple>

#include <unistd.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/mstream.h>
#include <wx/scrolbar.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "core/res_string.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/layer_tools.h"
#include "shapes/cmd_machine.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"
#include "figures/figure_ui.h"
#include "drawing/layer.h"
#include "drawing/tools/figure_tools.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "figures/cf_wrap.h"
#include "capture/measure/station_ln.h"
#include "figures/closed_figures.h"
#include "figures/lasso.h"
#include "print/print_context.h"
#include "print/printer_record.h"
#include "figures/poly.h"
#include "lines/callout.h"
#include "lines/image.h"
#include "lines/line_tools.h"
#include "lines/link_symb.h"
#include "lines/r_symb.h"
#include "platform/resources/resource_library.h"
#include "tests/support/english_library.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/task_dialog.h"
#include "ui/base/icons.h"
#include "ui/base/ribbon_ctrl.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/frame_common.h"
#include "ui/frame/properties_bar.h"
#include "ui/views/drawing_edit_wnd.h"
#include "ui/views/grid_wnd.h"
#include "ui/views/view_dgm_editor.h"
#include "ui/views/views_guitest_support.h"

namespace {

using ui::test::WaitUntil;

// The mapping keeps whole-number extents, so a zoom factor comes back within a small
// share of what was asked for.
void ExpectZoom(double got, double want)
{
    EXPECT_NEAR(got, want, want * 0.005);
}

using EditorServices = views_test::LegacyViewServices;

struct LegacyEditor : test_resources::EnglishLibrarySuite {
    EditorServices services;
    std::unique_ptr<CDossekDoc> doc;
    ui::kMainFrm* frame = nullptr;

    void SetUp() override
    {
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        ui::SetFrameAppServices(&services);
        // Two legacy diagrams, each holding one rectangle.
        doc = views_test::TwoSceneCase();
        frame = views_test::ShowMainFrame(*doc);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(services.view, nullptr);
    }
    void TearDown() override
    {
        views_test::CloseAllFrames();
        ui::SetFrameAppServices(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
    }
    kDrawing* Scene(int i) { return doc->GetWorkbook()->GetSceneAt(i); }
    ui::kDrawingEditWnd& Edit() { return *services.view->GetEditWnd(); }
    bool Show(int i)
    {
        frame->ActivateScene(*Scene(i));
        return WaitUntil([&] { return services.view->GetScene() == Scene(i) && Edit().GetClientSize().x > 100; });
    }
};

TEST_F(LegacyEditor, TheSceneShowsFittedAndTheFrameAsksTheViewForIt)
{
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    EXPECT_EQ(edit.GetZoomMode(), ui::kDrawingEditWnd::kZoomFit);
    // Fitted: the rectangle's sides lie inside the client area, one pair within a few
    // pixels of its edges.
    const WorldRect b = Scene(0)->GetBounds();
    SDC& dc = edit.GetSDC();
    const RECT c = edit.ClientRect();
    const int l = dc.WorldToDeviceX(b.left), r = dc.WorldToDeviceX(b.right);
    const int t = dc.WorldToDeviceY(b.top), bo = dc.WorldToDeviceY(b.bottom);
    EXPECT_GE(l, c.left);
    EXPECT_LE(r, c.right);
    EXPECT_GE(t, c.top);
    EXPECT_LE(bo, c.bottom);
    EXPECT_TRUE(std::min(l - c.left, c.right - r) <= 6 || std::min(t - c.top, c.bottom - bo) <= 6);
    EXPECT_EQ(::SendMsg(frame, ui::FrameMsg::LegacyScene), LRESULT(reinterpret_cast<intptr_t>(Scene(0))));
    // Scroll limits: four times the larger side around the centre, at least a tenth of
    // the coordinate range.
    EXPECT_EQ(edit.GetScrollLimits().right - edit.GetScrollLimits().left, 2 * 1677721);
}

// The coordinate limit of the settings bounds the scroll limits ([GDI] CoordinateMax).
TEST_F(LegacyEditor, ScrollLimitsFollowTheConfiguredCoordinateLimit)
{
    kCmdSettings& settings = CmdSettings();
    const int32_t saved = settings.coordinateMax;
    struct Restore {
        kCmdSettings& s;
        int32_t v;
        ~Restore() { s.coordinateMax = v; }
    } restore{settings, saved};
    settings.coordinateMax = 1000000;
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    const WorldRect b = Scene(0)->GetBounds();
    ASSERT_LT(4 * std::max(b.right - b.left, b.top - b.bottom), 100000);
    const auto& limits = edit.GetScrollLimits();
    EXPECT_EQ(limits.right - limits.left, 2 * 100000);
    EXPECT_EQ(limits.top - limits.bottom, 2 * 100000);
}

// A two-finger tap reaches the window as a right-button release at the tap.
TEST_F(LegacyEditor, ATwoFingerTapIsARightRelease)
{
    struct Probe : ui::kDrawingEditWnd {
        using kDrawingEditWnd::kDrawingEditWnd;
        std::vector<std::tuple<uint32_t, int, int>> releases;
        void OnRButtonUp(uint32_t flags, POINT p) override { releases.emplace_back(flags, p.x, p.y); }
    };
    auto* probe = new Probe(frame, wxID_ANY);
    wxTwoFingerTapEvent tap(probe->GetId());
    tap.SetEventObject(probe);
    tap.SetPosition(wxPoint(30, 40));
    probe->ProcessWindowEvent(tap);
    EXPECT_EQ(probe->releases, (std::vector<std::tuple<uint32_t, int, int>>{{ui::canvas::MK_RBUTTON, 30, 40}}));
    probe->Destroy();
}

// The window gives its drawing context the workbook and the id of the scene it shows, so
// shapes drawn there find their scene again; a scene shown instead takes their place.
TEST_F(LegacyEditor, TheContextNamesTheWorkbookAndTheSceneShown)
{
    ASSERT_TRUE(Show(0));
    SDC& dc = Edit().GetSDC();
    EXPECT_EQ(dc.m_workbook, doc->GetWorkbook());
    EXPECT_EQ(dc.m_sceneId, int32_t(Scene(0)->GetId()));
    ASSERT_TRUE(Show(1));
    EXPECT_EQ(dc.m_sceneId, int32_t(Scene(1)->GetId()));
    ASSERT_NE(dc.m_workbook, nullptr);
    EXPECT_EQ(dc.m_workbook->FindSceneById(dc.m_sceneId), Scene(1));
    EXPECT_EQ(dc.m_document, doc.get());
}

// A street scene shown in the legacy editor gets its Field Measurements layer and its
// "Sat Image" layer becomes "Map"; its scale stays as it is.
TEST_F(LegacyEditor, AStreetSceneShownGetsItsLayersReadyForEditing)
{
    auto* scene = new kDrawing(L"Crossing", DgmScale(2, 2, 10.0, 100));
    scene->SetProperty(82, L"9");  // a scene the legacy editor shows
    scene->AddLayer(L"Streets");
    scene->AddLayer(L"Sat Image");
    scene->AddLayer(L"Symbols")->AddShape(new kCfWrap(new cfRect(SPoint(1000, 500), 2000, 1000, 0)), false);
    doc->GetWorkbook()->Scenes().AddTail(scene);
    ASSERT_TRUE(Show(2));
    std::vector<std::wstring> names;
    scene->GetLayerNames(names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Streets", L"Map", L"Symbols", L"Field Measurements"}));
    EXPECT_EQ(scene->GetScale(), DgmScale(2, 2, 10.0, 100));
    // The other scenes, without streets, keep their layers.
    ASSERT_TRUE(Show(0));
    Scene(0)->GetLayerNames(names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Layer 1"}));
}

TEST_F(LegacyEditor, WheelZoomKeepsThePointUnderThePointer)
{
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    const wxPoint at(edit.GetClientSize().x / 4, edit.GetClientSize().y / 3);
    const SPoint before = edit.ToWorld(POINT{at.x, at.y});
    const double zoom = edit.GetSDC().GetZoom();
    auto notch = [&](int rotation) {
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.SetEventObject(&edit);
        wheel.m_x = at.x, wheel.m_y = at.y;
        wheel.m_wheelRotation = rotation;
        wheel.m_wheelDelta = 120;
        wheel.m_linesPerAction = 3;
        edit.GetEventHandler()->ProcessEvent(wheel);
    };
    for (int rotation : {120, 120, -120}) {
        notch(rotation);
        const SPoint now = edit.ToWorld(POINT{at.x, at.y});
        // Within a pixel's worth of world units.
        const double tol = std::max(1.0, edit.GetSDC().GetWorldPerPixel());
        EXPECT_LE(std::abs(now.x - before.x), tol) << rotation;
        EXPECT_LE(std::abs(now.y - before.y), tol) << rotation;
    }
    ExpectZoom(edit.GetSDC().GetZoom(), zoom * 1.25);
    // With wheel zoom switched off a notch changes nothing.
    edit.SetWheelZoomOff(true);
    notch(120);
    edit.SetWheelZoomOff(false);
    ExpectZoom(edit.GetSDC().GetZoom(), zoom * 1.25);
}

TEST_F(LegacyEditor, ZoomCommandsReachTheEditingWindowAndSceneStatesComeBack)
{
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    const double fitted = edit.GetSDC().GetZoom();
    ::SendCommand(services.view, 33419);  // Zoom In, through the view
    ExpectZoom(edit.GetSDC().GetZoom(), fitted * 1.25);
    EXPECT_EQ(edit.GetZoomMode(), ui::kDrawingEditWnd::kZoomIn);
    const double zoomed = edit.GetSDC().GetZoom();
    ASSERT_TRUE(Show(1));
    EXPECT_EQ(edit.GetZoomMode(), ui::kDrawingEditWnd::kZoomFit);
    ASSERT_TRUE(Show(0));
    ExpectZoom(edit.GetSDC().GetZoom(), zoomed);
    ::SendCommand(services.view, 33422);  // Zoom to Fit
    ExpectZoom(edit.GetSDC().GetZoom(), fitted);
}

// The zoom a scene comes back at is the one the frame kept when the scene was left: a
// scene whose state the frame let go of (the case manager removed it) shows fitted, and
// a frame reset for another case keeps none.
TEST_F(LegacyEditor, ASceneComesBackAsTheFrameKeptIt)
{
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    const double fitted = edit.GetSDC().GetZoom();
    const int first = int(Scene(0)->GetId()), second = int(Scene(1)->GetId());
    int layerId = 0;
    double zoom = 0, x = 0, y = 0;
    EXPECT_FALSE(frame->FindSceneViewState(first, layerId, zoom, x, y));
    ::SendCommand(services.view, 33419); // Zoom In
    const double zoomed = edit.GetSDC().GetZoom();
    ASSERT_TRUE(Show(1));
    ASSERT_TRUE(frame->FindSceneViewState(first, layerId, zoom, x, y));
    ExpectZoom(zoom, zoomed);
    EXPECT_EQ(uint32_t(layerId), Scene(0)->GetActiveLayerId());
    ASSERT_TRUE(Show(0));
    ExpectZoom(edit.GetSDC().GetZoom(), zoomed);
    ASSERT_TRUE(Show(1));
    frame->ForgetSceneViewState(first);
    ASSERT_TRUE(Show(0));
    EXPECT_EQ(edit.GetZoomMode(), ui::kDrawingEditWnd::kZoomFit);
    ExpectZoom(edit.GetSDC().GetZoom(), fitted);
    ASSERT_TRUE(frame->FindSceneViewState(second, layerId, zoom, x, y));
    ::SendMsg(frame, ui::FrameMsg::FrameReset);
    EXPECT_FALSE(frame->FindSceneViewState(second, layerId, zoom, x, y));
}

// A zoom command leaves the bars' thumbs as wide as the area now shown.
TEST_F(LegacyEditor, ZoomCommandsResizeTheScrollBarThumbs)
{
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    auto* hbar = dynamic_cast<wxScrollBar*>(services.view->FindWindow(ui::WindowId(ui::CViewDgmEditor::kHScrollId)));
    auto* vbar = dynamic_cast<wxScrollBar*>(services.view->FindWindow(ui::WindowId(ui::CViewDgmEditor::kVScrollId)));
    ASSERT_TRUE(hbar && vbar);
    for (UINT id : {33419u, 33419u, 33420u, 33423u}) {  // Zoom In twice, Zoom Out, Zoom to 100%
        ::SendCommand(services.view, id);
        const RECT c = edit.ClientRect();
        SDC& dc = edit.GetSDC();
        const int64_t w = std::llabs(int64_t(dc.DeviceToWorldX(c.right)) - dc.DeviceToWorldX(c.left));
        const int64_t h = std::llabs(int64_t(dc.DeviceToWorldY(c.top)) - dc.DeviceToWorldY(c.bottom));
        EXPECT_EQ(hbar->GetThumbSize(), w) << id;
        EXPECT_EQ(vbar->GetThumbSize(), h) << id;
    }
}

// Before a frame's case is replaced (1747) the view lets go of its scene and of the
// scenes' remembered zoom; the frame's item is then shown afresh.
TEST_F(LegacyEditor, ReleasingTheCaseLetsGoOfTheSceneAndItsZoom)
{
    ASSERT_TRUE(Show(0));
    ::SendCommand(services.view, 33419); // Zoom In
    ASSERT_EQ(Edit().GetZoomMode(), ui::kDrawingEditWnd::kZoomIn);
    ::SendMsg(services.view, 1747);
    EXPECT_EQ(services.view->GetScene(), nullptr);
    EXPECT_EQ(::SendMsg(frame, ui::FrameMsg::LegacyScene), LRESULT(0));
    ASSERT_TRUE(WaitUntil([&] { return services.view->GetScene() == Scene(0); }));
    EXPECT_EQ(Edit().GetZoomMode(), ui::kDrawingEditWnd::kZoomFit);
}

// Zoom to Fit and Zoom to Width fit what the shapes draw past their bounds (a text too
// long for its box here) as well; a circuit keeps half an inch of screen free on every side.
TEST_F(LegacyEditor, FitAndWidthTakeTheDrawnExtentAndACircuitKeepsHalfAnInchFree)
{
    auto* rect = new kCfWrap(new cfRect(SPoint(1900, 1000), 200, 100, 0));
    LOGFONTW font;
    InitDefaultLogFont(font);
    font.lfHeight = -240;
    rect->GetStyle().FindOrAddText(font, 1, 1);
    rect->GetTextElement()->SetText(L"a_label_far_wider_than_its_box and taller too");
    Scene(0)->FindLayer(L"Layer 1")->AddShape(rect, false);
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    SDC& dc = edit.GetSDC();
    const RECT c = edit.ClientRect();
    struct Case {
        const char* scene;
        UINT command;
        int inset;  // pixels kept free on every side
        bool height;  // the extent's height must fit too
    };
    const int half = edit.GetDPI().x / 2;
    for (const Case& k : {Case{"9", 33422, 0, true}, Case{"9", 33421, 0, false}, Case{"4", 33422, half, true}}) {
        SCOPED_TRACE(std::string(k.scene) + " " + std::to_string(k.command));
        Scene(0)->SetProperty(82, wxString(k.scene).ToStdWstring());
        ::SendCommand(services.view, k.command);
        const WorldRect e = Scene(0)->GetExtent(dc, true);
        const WorldRect bounds = Scene(0)->GetBounds();
        ASSERT_TRUE(e.right > bounds.right || e.top > bounds.top)
            << e.left << " " << e.top << " " << e.right << " " << e.bottom << " / " << bounds.left << " "
            << bounds.top << " " << bounds.right << " " << bounds.bottom;
        const int l = dc.WorldToDeviceX(e.left), r = dc.WorldToDeviceX(e.right);
        const int t = dc.WorldToDeviceY(e.top), b = dc.WorldToDeviceY(e.bottom);
        EXPECT_GE(l, c.left + k.inset);
        EXPECT_LE(r, c.right - k.inset);
        if (k.height) {
            EXPECT_GE(t, c.top + k.inset);
            EXPECT_LE(b, c.bottom - k.inset);
            EXPECT_TRUE(std::min(l - c.left, c.right - r) <= k.inset + 6 ||
                        std::min(t - c.top, c.bottom - b) <= k.inset + 6);
        } else {
            EXPECT_LE(std::min(l - c.left, c.right - r), 6);
        }
    }
}

// Leaving a legacy scene, for another scene or another kind of item, tells its active layer
// that it is deactivated: the selection goes, the layer stays active.
TEST_F(LegacyEditor, LeavingASceneDeactivatesItsActiveLayer)
{
    for (const int otherKind : {ui::CFrameCommon::kClientLegacy, ui::CFrameCommon::kClientWeb}) {
        SCOPED_TRACE(otherKind);
        ASSERT_TRUE(Show(0));
        kLayer* layer = Scene(0)->GetActiveLayer();
        ASSERT_TRUE(layer && layer->GetShapes().GetCount() > 0);
        const uint32_t active = Scene(0)->GetActiveLayerId();
        layer->GetShapes().SelectAll(Edit().GetToolContext());
        ASSERT_FALSE(layer->GetShapes().Selection().empty());
        frame->ActivateClientItem(otherKind, std::to_wstring(Scene(1)->GetId()), Scene(1)->GetName(), 0, L"", L"");
        EXPECT_TRUE(layer->GetShapes().Selection().empty());
        EXPECT_EQ(Scene(0)->GetActiveLayerId(), active);
    }
}

TEST_F(LegacyEditor, ToolVariantsCarryTheirArgumentsAndRotateAllIsOneStep)
{
    ASSERT_TRUE(Show(0));
    kDrawing& scene = *Scene(0);
    kLayer* active = scene.GetActiveLayer();
    ASSERT_NE(active, nullptr);
    // Crop pressed twice: the Crop tool, then the selection pointer again.
    ::SendCommand(services.view, 40516);
    EXPECT_EQ(active->GetToolId(), 33830);
    ::SendCommand(services.view, 40517);
    EXPECT_NE(active->GetToolId(), 33830);
    // Message 1766 starts a tool with its argument.
    ::SendMsg(&Edit(), ui::kDrawingEditWnd::kMsgRunTool, 33803, 1);
    EXPECT_EQ(active->GetToolId(), 33803);
    ::SendCommand(services.view, 33001);
    // The callout's argument: 1 once the scene has a "Map" layer.
    EXPECT_EQ(ui::kDrawingEditWnd::CalloutArgument(scene), 0);
    scene.AddLayer(L"Map");
    EXPECT_EQ(ui::kDrawingEditWnd::CalloutArgument(scene), 1);
    scene.SetActiveLayer(active->GetName(), &Edit().GetToolContext());

    // Rotate all (a quarter turn) turns every shape of the layer, nothing selected: one
    // undo step.
    kShape* rect = active->GetShapes().Shapes().front();
    auto bytes = [&] {
        auto b = SaveObjectToMemory(*active->GetShapes().Shapes().front());
        return std::vector<uint8_t>(b->begin(), b->end());
    };
    const auto before = bytes();
    const WorldRect bounds = rect->GetBounds();
    const size_t history = scene.History().Count();
    ::SendCommand(services.view, 33159);
    ASSERT_EQ(scene.History().Count(), history + 1);
    const WorldRect turned = active->GetShapes().Shapes().front()->GetBounds();
    EXPECT_EQ(turned.right - turned.left, bounds.top - bounds.bottom);
    ::SendCommand(services.view, 57643); // Undo
    ASSERT_TRUE(WaitUntil([&] { return bytes() == before; }));
}

// A 4 by 4 picture as PNG bytes.
std::vector<uint8_t> SmallPng()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage image(4, 4);
    image.SetRGB(wxRect(0, 0, 4, 4), 200, 40, 40);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::vector<uint8_t> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

TEST_F(LegacyEditor, ImageSlidersAdjustThePictureInStepsOfFiveAndMergeARunOfMoves)
{
    ASSERT_TRUE(Show(0));
    kDrawing& scene = *Scene(0);
    kLayer* layer = scene.GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    // The picture lies behind the layer's rectangle: the sliders find it all the same.
    auto* image = new kImage(SmallPng(), WorldRect{0, 400, 400, 0});
    layer->AddShape(image, false);
    ui::kRibbonBar& ribbon = *frame->GetRibbonBar();
    auto popup = [&] {
        SendMsg(&ribbon, ui::kRibbonBar::kClosePopups);
        WaitUntil([&] { return !ribbon.HasPopup(); });
        ribbon.ActivateItem(*ribbon.GetControl(195), wxRect(10, 10, 40, 60));
        return WaitUntil([&] { return ribbon.HasPopup() && wxWindow::FindWindowByName("slider40515"); });
    };
    auto slider = [](int id) { return static_cast<wxSlider*>(wxWindow::FindWindowByName(wxString::Format("slider%d", id))); };
    auto move = [&](int id, int to) {
        wxSlider* s = slider(id);
        s->SetValue(to);
        wxCommandEvent moved(wxEVT_SLIDER, s->GetId());
        moved.SetEventObject(s);
        s->ProcessWindowEvent(moved);
        return s->GetValue();
    };
    auto values = [&] {
        int16_t b = 0, c = 0, m = 0;
        image->GetAdjustments(b, c, m);
        return std::vector<int>{b, c, m};
    };
    const size_t history = scene.History().Count();
    ASSERT_TRUE(popup());
    EXPECT_EQ(slider(40513)->GetValue(), 0);
    EXPECT_TRUE(slider(40513)->IsEnabled());
    // Positions round towards 0 to a step of 5; the slider shows the rounded one.
    const struct { int id, to, shown; std::vector<int> after; size_t steps; } moves[] = {
        {40513, 37, 35, {35, 0, 0}, 1},
        {40513, 22, 20, {20, 0, 0}, 1},    // the same slider again: merged
        {40514, -13, -10, {20, -10, 0}, 2}, // another slider: a new step
        {40515, 4, 0, {20, -10, 0}, 3},
    };
    for (const auto& m : moves) {
        EXPECT_EQ(move(m.id, m.to), m.shown) << m.id << " " << m.to;
        EXPECT_EQ(values(), m.after) << m.id << " " << m.to;
        EXPECT_EQ(scene.History().Count(), history + m.steps) << m.id << " " << m.to;
    }
    // Opened again, the sliders show the picture's values.
    ASSERT_TRUE(popup());
    EXPECT_EQ(slider(40513)->GetValue(), 20);
    EXPECT_EQ(slider(40514)->GetValue(), -10);

    // Undo says what it would take back, in the ribbon's and the quick access bar's
    // description.
    ribbon.UpdateCommandStates();
    std::wstring undo = LoadResString(5691) + L" " + LoadResString(5177);
    undo.erase(std::remove(undo.begin(), undo.end(), L'&'), undo.end());
    EXPECT_EQ(ribbon.QuickAccessDescription(57643), undo);
    EXPECT_EQ(ribbon.GetControl(57643)->description, undo);
    ::SendCommand(services.view, 57643);
    ::SendCommand(services.view, 57643);
    EXPECT_EQ(values(), (std::vector<int>{20, 0, 0}));
    ::SendCommand(services.view, 57643);
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 0}));
    ribbon.UpdateCommandStates();
    std::wstring redo = LoadResString(5692) + L" " + LoadResString(5175);
    redo.erase(std::remove(redo.begin(), redo.end(), L'&'), redo.end());
    EXPECT_EQ(ribbon.QuickAccessDescription(57644), redo);
    SendMsg(&ribbon, ui::kRibbonBar::kClosePopups);
}

TEST_F(LegacyEditor, AFormShowsItsShapesAcrossTheWidthAndZoomToFitShowsItsPage)
{
    kDrawing& form = *Scene(1);
    form.SetProperty(82, L"1");
    frame->SetFormEntryMode(false);  // Unprotect: forms show in the legacy editor
    ASSERT_TRUE(Show(1));
    ui::kDrawingEditWnd& edit = Edit();
    SDC& dc = edit.GetSDC();
    const RECT c = edit.ClientRect();
    // Shown: the shapes' width across the window, their top at the window's top.
    const WorldRect b = form.GetBounds();
    EXPECT_NEAR(dc.WorldToDeviceX(b.left), c.left + 3, 2);
    EXPECT_NEAR(dc.WorldToDeviceX(b.right), c.right - 3, 2);
    EXPECT_NEAR(dc.WorldToDeviceY(b.top), c.top + 3, 2);
    EXPECT_EQ(edit.GetZoomMode(), ui::kDrawingEditWnd::kZoomFormWidth);
    // Zoom to Fit: the whole 8.5 by 11 inch page, its top-left corner at the origin.
    ::SendCommand(services.view, 33422);
    const DgmScale& scale = *form.GetDrawingScale();
    const int32_t pw = scale.TwipsToLu(int(8.5 * 1440)), ph = scale.TwipsToLu(11 * 1440);
    const int l = dc.WorldToDeviceX(0), r = dc.WorldToDeviceX(pw), t = dc.WorldToDeviceY(0), bo = dc.WorldToDeviceY(-ph);
    EXPECT_GE(l, c.left);
    EXPECT_LE(r, c.right);
    EXPECT_GE(t, c.top);
    EXPECT_LE(bo, c.bottom);
    EXPECT_LE(std::min(t - c.top, c.bottom - bo), 6);  // a page is taller than the window is wide
    // The bars scroll over the page with an inch around it.
    const int64_t inch = std::llround(scale.ratio * scale.unitsPerUnit);
    auto* hbar = dynamic_cast<wxScrollBar*>(services.view->FindWindow(ui::WindowId(ui::CViewDgmEditor::kHScrollId)));
    auto* vbar = dynamic_cast<wxScrollBar*>(services.view->FindWindow(ui::WindowId(ui::CViewDgmEditor::kVScrollId)));
    ASSERT_TRUE(hbar && vbar);
    EXPECT_EQ(hbar->GetRange(), std::llround(inch * 8.5) + 2 * inch);
    EXPECT_EQ(vbar->GetRange(), 13 * inch);
}

// Shapes hand the window command texts after their event; an "import:" text adds the
// file to the case as an attachment (shown by an icon at the pointer), only in person,
// incident and vehicle scenes; the image importer is never asked.
TEST_F(LegacyEditor, ImportTextsAttachTheFileOnlyInPersonIncidentAndVehicleScenes)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vistrel-import-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path jpeg = folder / "photo.jpg";
    std::filesystem::copy_file(std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz/fuzz_image_read/grey.jpg", jpeg,
                               std::filesystem::copy_options::overwrite_existing);
    const ImportHook before = GetImportHook(40809) ? *GetImportHook(40809) : ImportHook();
    std::vector<std::wstring> paths;
    SetImportHook(40809, [&](int32_t, const std::wstring& path, kLayer&, kToolContext&, std::wstring&) -> kShape* {
        paths.push_back(path);
        return new kCfWrap(new cfRect(SPoint(0, 0), 100, 100, 0.0));
    });
    ASSERT_TRUE(Show(0));
    const struct {
        const wchar_t* type;
        size_t added;
    } cases[] = {{L"3", 1}, {L"0", 0}, {L"1", 0}, {L"5", 1}, {L"2", 1}, {L"9", 0}};
    for (const auto& c : cases) {
        Scene(0)->SetProperty(82, c.type);
        const size_t count = doc->Attachments().Workbooks().size();
        DrawingUi().RunCommandText(static_cast<kViewWindow*>(&Edit()), L"import:" + jpeg.wstring());
        WaitUntil([&] { return doc->Attachments().Workbooks().size() > count; },
                  std::chrono::milliseconds(c.added ? 5000 : 300));
        EXPECT_EQ(doc->Attachments().Workbooks().size(), count + c.added) << c.type;
    }
    EXPECT_TRUE(paths.empty());
    SetImportHook(40809, before);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// A command text "CMDID:" and an id (an icon's double-click hands such texts over) runs
// that command in the window, as Select All does here; other texts do not.
TEST_F(LegacyEditor, ACommandIdTextRunsTheCommandWhoseIdFollows)
{
    ASSERT_TRUE(Show(0));
    kLayer* active = Scene(0)->GetActiveLayer();
    ASSERT_NE(active, nullptr);
    ASSERT_FALSE(active->GetShapes().Shapes().empty());
    active->GetShapes().DeselectAll(Edit().GetToolContext());
    DrawingUi().RunCommandText(static_cast<kViewWindow*>(&Edit()), L"CMDIDX 57642");
    WaitUntil([&] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(active->GetShapes().Selection().empty());
    DrawingUi().RunCommandText(static_cast<kViewWindow*>(&Edit()), L"CMDID: 57642");
    EXPECT_TRUE(WaitUntil(
        [&] { return active->GetShapes().Selection().size() == active->GetShapes().Shapes().size(); }));
}

// A command text is routed from the arrow at cursor priority 0, whatever the last event left.
TEST_F(LegacyEditor, ACommandTextStartsFromTheArrowAtPriorityZero)
{
    ASSERT_TRUE(Show(0));
    kToolContext& tc = Edit().GetToolContext();
    tc.cursorPriority = 7;
    tc.cursor = kCursorCross;
    DrawingUi().RunCommandText(static_cast<kViewWindow*>(&Edit()), L"no such command");
    WaitUntil([&] { return tc.cursor == kCursorArrow; }, std::chrono::milliseconds(2000));
    EXPECT_EQ(tc.cursor, kCursorArrow);
    EXPECT_EQ(tc.cursorPriority, 0);
}

TEST_F(LegacyEditor, TheSnapMarkerShowsOverAnEmptyOverlayUntilThePointerMoves)
{
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    const int32_t radius = int32_t(std::ceil(15 * edit.GetSDC().GetWorldPerPixel()));
    const SPoint centre = edit.ToWorld(POINT{120, 90});
    DrawingUi().ShowSnapMarker(static_cast<kViewWindow*>(&edit), centre, radius);
    // The context's marker: a cyan circle of 15 pixels about the point, drawn with the
    // scene (the overlay stays free for rubber bands).
    EXPECT_TRUE(edit.Overlay().Empty());
    auto* marker = dynamic_cast<const kCfWrap*>(edit.SnapMarker());
    ASSERT_NE(marker, nullptr);
    auto* circle = dynamic_cast<const cfCirc*>(marker->GetFigure());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->GetRadius(), radius);
    EXPECT_EQ(circle->GetBoxCenter(), centre);
    viColor line;
    ASSERT_TRUE(marker->GetStyle().GetLineColor(line));
    EXPECT_EQ(line.GetColor(), 0xFFFF00);  // cyan: blue and green, no red

    const wxPoint origin = edit.ClientToScreen(wxPoint(0, 0));
    wxUIActionSimulator sim;
    sim.MouseMove(origin + wxPoint(200, 150));
    EXPECT_TRUE(WaitUntil([&] { return edit.SnapMarker() == nullptr && !edit.SnapMarkerShown(); }));

    // Over a rubber band the marker stays away.
    FeedbackOverlay::Item band;
    band.points = {POINT{10, 10}, POINT{60, 40}};
    edit.Overlay().Toggle(band);
    DrawingUi().ShowSnapMarker(static_cast<kViewWindow*>(&edit), centre, radius);
    EXPECT_EQ(edit.SnapMarker(), nullptr);
    ASSERT_EQ(edit.Overlay().Items().size(), 1u);
    EXPECT_EQ(edit.Overlay().Items()[0].kind, FeedbackOverlay::Kind::kPolyline);
    edit.Overlay().Clear();
}

// A "Symbol" layer with nothing selected gives instructions: they rise into the pane from
// its lower edge, with the drawing's scale below them in scenes of type 9 only.
TEST_F(LegacyEditor, ToolInstructionsRiseIntoThePaneWithTheScaleInScenesOfType9)
{
    ASSERT_TRUE(Show(0));
    kDrawing& scene = *Scene(0);
    scene.AddLayer(L"Symbol");
    ASSERT_EQ(scene.SetActiveLayer(L"Symbol", &Edit().GetToolContext()), 1);
    ui::CPropertiesBar* pane = frame->GetPropertiesBar();
    ASSERT_NE(pane, nullptr);
    pane->SetTarget(doc.get(), scene.GetId(), &Edit().GetToolContext());
    ui::kToolMsgsWnd& window = *pane->ToolMessages();
    window.Hide();
    pane->RefreshPane();
    EXPECT_EQ(window.Message(), LoadResString(6450) + L"\n" + scene.GetScale().Describe());
    EXPECT_TRUE(window.IsShown());
    EXPECT_TRUE(window.Sliding());
    const int start = window.GetPosition().y;
    ASSERT_TRUE(WaitUntil([&] { return !window.Sliding(); }));
    EXPECT_LT(window.GetPosition().y, start);
    const int placed = window.GetPosition().y;
    pane->Layout();
    EXPECT_EQ(window.GetPosition().y, placed);  // it came to rest where the pane puts it

    scene.SetProperty(82, L"3");
    pane->RefreshPane();
    EXPECT_EQ(window.Message(), LoadResString(6450));
    EXPECT_FALSE(window.Sliding());  // already shown: it stays
}

// A link symbol shows the exhibit label of the photo it names: the window draws its
// shapes with the case's attachments.
TEST_F(LegacyEditor, ALinkSymbolShowsTheExhibitLabelOfItsPhoto)
{
    struct RestoreHost {
        kLinkSymbHost saved = LinkSymbHost();
        ~RestoreHost() { SetLinkSymbHost(saved); }
    } restore;
    kLinkSymbHost host;
    host.exhibitLabel = [](kAttachColl* attachments, const std::wstring& target) {
        return attachments ? attachments->GetExhibitLabel(target, false) : std::wstring();
    };
    SetLinkSymbHost(host);
    for (const wchar_t* guid : {L"{photo-1}", L"{photo-2}"}) {
        auto* photo = new kWrkBk();
        photo->SetProperty(60, guid);
        photo->SetProperty(82, L"10");
        doc->Attachments().InsertAt(photo, 99);
    }
    std::vector<kShape*> parts{new kCfWrap(new cfRect(SPoint(1000, 500), 400, 400, 0))};
    auto* link = new kLinkSymb(kRSymb(parts), L"{photo-2}");
    LOGFONTW font;
    InitDefaultLogFont(font);
    font.lfHeight = -240;
    link->GetStyle().FindOrAddText(font, 1, 1);
    link->GetTextElement()->SetText(L"stale");
    Scene(0)->FindLayer(L"Layer 1")->AddShape(link, false);
    ASSERT_TRUE(Show(0));
    Edit().Refresh();
    EXPECT_TRUE(WaitUntil([&] { return link->GetSymbolText() == L"2"; })) << link->GetSymbolText();
}

// An empty diagram takes the default text height ([Fonts] TextHeight, 10 pts) when it is
// first shown, once; a diagram with shapes keeps its own. An empty vehicle diagram opens
// at zoom factor 3 about the origin.
TEST_F(LegacyEditor, AnEmptyDiagramTakesTheDefaultTextHeightOnceAndAVehicleOpensAtThreeTimes)
{
    auto textHeight = [](kDrawing& d) {
        const auto* t = dynamic_cast<const ksText*>(d.GetStyle().FindText());
        return t ? t->Font.lfHeight : 0;
    };
    LOGFONTW twelve{};
    twelve.lfHeight = -240;
    auto* blank = new kDrawing(L"Blank", DgmScale(2, 2, 10.0, 100));
    blank->SetProperty(82, L"9");
    blank->AddLayer(L"Layer 1");
    doc->GetWorkbook()->Scenes().AddTail(blank);
    auto setTwelve = [&](kDrawing& d) { d.GetStyle().FindOrAddText(twelve, 0, 0)->SetFont(twelve); };
    for (kDrawing* d : {blank, Scene(0)})
        setTwelve(*d);

    frame->ActivateScene(*blank);
    ASSERT_TRUE(WaitUntil([&] { return services.view->GetScene() == blank; }));
    EXPECT_EQ(textHeight(*blank), -200);
    EXPECT_NE(blank->Qry_Flag(2, 0x1), 0u);
    setTwelve(*blank);
    ::SendMsg(&Edit(), ui::kDrawingEditWnd::kMsgLayout);
    EXPECT_EQ(textHeight(*blank), -240);  // applied once only
    ASSERT_TRUE(Show(0));
    EXPECT_EQ(textHeight(*Scene(0)), -240);

    // Empty, a vehicle diagram opens at three times about the origin; another at once.
    // (The frame shows vehicle diagrams elsewhere: the window is given it directly.)
    for (const auto& [type, zoom] : {std::pair{L"5", 3.0}, std::pair{L"9", 1.0}}) {
        blank->SetProperty(82, type);
        Edit().AttachDrawing(doc.get(), doc->GetWorkbook(), blank, services.view);
        ExpectZoom(Edit().GetSDC().GetZoom(), zoom);
        const RECT c = Edit().ClientRect();
        EXPECT_NEAR(Edit().GetSDC().WorldToDeviceX(0), (c.left + c.right) / 2, 1) << type;
        EXPECT_NEAR(Edit().GetSDC().WorldToDeviceY(0), (c.top + c.bottom) / 2, 1) << type;
    }
}

// A scene with shapes takes the page-fit text zoom of that drawing when the window
// attaches it; a form keeps its text at its size.
TEST_F(LegacyEditor, AnAttachedSceneTakesItsPageFitTextZoom)
{
    ASSERT_TRUE(Show(0));
    struct PageFit : kCmdObserver {
        std::vector<kShape*> asked;
        bool PageFitZoom(kShape& drawing, kToolContext&, double& zoom) override
        {
            asked.push_back(&drawing);
            zoom = 0.5;
            return true;
        }
    } fit;
    struct Restore {
        kCmdObserver* before;
        ~Restore() { SetCmdObserver(before); }
    } restore{SetCmdObserver(&fit)};
    Edit().AttachDrawing(doc.get(), doc->GetWorkbook(), Scene(0), services.view);
    EXPECT_EQ(Edit().GetSDC().GetTextZoomX(), 0.5);
    EXPECT_EQ(Edit().GetSDC().GetTextZoomY(), 0.5);
    EXPECT_EQ(fit.asked, std::vector<kShape*>{Scene(0)});
    Scene(1)->SetProperty(82, L"1");
    Edit().AttachDrawing(doc.get(), doc->GetWorkbook(), Scene(1), services.view);
    EXPECT_EQ(Edit().GetSDC().GetTextZoomX(), 1.0);
    EXPECT_EQ(fit.asked.size(), 1u);
}

// New bounds move the scroll limits.
TEST_F(LegacyEditor, NewBoundsMoveTheScrollLimits)
{
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    const ui::view::ScrollLimits before = edit.GetScrollLimits();
    ::SendMsg(&edit, ui::kDrawingEditWnd::kMsgNewBounds);
    EXPECT_EQ(edit.GetScrollLimits(), before);
    ValuePayload<WorldRect> wide(WorldRect{-500000, 1000, 500000, -1000});
    ::SendMsg(&edit, ui::kDrawingEditWnd::kMsgNewBounds, 0, 0, &wide);
    EXPECT_EQ(edit.GetScrollLimits().right - edit.GetScrollLimits().left, 8000000);
    EXPECT_EQ(edit.GetScrollLimits().top, 4000000);
}

// A lasso placed in the shown scene gets its "Print" and "Export" buttons just above its
// top edge; they hide and show with its selection. Print asks the view to print the
// lasso's area (the area is kept for the print command the view posts to itself);
// Export posts its own message to the view. Removing the lasso removes its buttons.
TEST_F(LegacyEditor, ALassoShowsPrintAndExportButtonsThatReachTheView)
{
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    kToolContext& tc = edit.GetToolContext();
    kLayer* layer = Scene(0)->GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    const WorldRect box = Scene(0)->GetBounds();
    auto* lasso = new kLasso(new cfRect(box));
    layer->AddShape(lasso, false);
    const kShapePath print(Scene(0)->GetId(), {uint32_t(layer->GetId()), uint32_t(lasso->GetId())});
    kShapePath exportPath = print;
    exportPath.partId = 1;
    lasso->Ntfy_AddedToDocument(tc, print);

    wxWindow* printButton = edit.FindOverlayButton(print);
    wxWindow* exportButton = edit.FindOverlayButton(exportPath);
    ASSERT_NE(printButton, nullptr);
    ASSERT_NE(exportButton, nullptr);
    EXPECT_EQ(printButton->GetLabel(), wxString(LoadResString(124)));
    EXPECT_EQ(exportButton->GetLabel(), wxString(LoadResString(122)));
    EXPECT_EQ(printButton->GetToolTipText(), wxString(LoadResString(126)));
    EXPECT_EQ(exportButton->GetToolTipText(), wxString(LoadResString(125)));
    EXPECT_TRUE(printButton->IsShown());
    EXPECT_TRUE(exportButton->IsShown());
    // Print 3 pixels in from the lasso's left edge and ending 6 above its top edge;
    // Export (stacked) 3 pixels past Print's right edge, on the same line.
    SDC& dc = edit.GetSDC();
    const int top = std::min(dc.WorldToDeviceY(box.top), dc.WorldToDeviceY(box.bottom));
    const int left = std::min(dc.WorldToDeviceX(box.left), dc.WorldToDeviceX(box.right));
    const wxRect printRect = printButton->GetRect(), exported = exportButton->GetRect();
    EXPECT_EQ(printRect.x, left + 3);
    EXPECT_EQ(printRect.y + printRect.height, top - 6);
    EXPECT_EQ(exported.x, printRect.x + printRect.width + 3);
    EXPECT_EQ(exported.y + exported.height, top - 6);

    lasso->Ntfy_Deselected(tc);
    EXPECT_FALSE(printButton->IsShown());
    EXPECT_FALSE(exportButton->IsShown());
    lasso->Ntfy_Select(tc);
    EXPECT_TRUE(printButton->IsShown());

    // The clicks are handled before any message is drained, so the posted print command
    // can be taken off the queue before it opens the print dialog.
    const auto click = [](wxWindow* button) {
        wxCommandEvent e(wxEVT_BUTTON, button->GetId());
        e.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(e);
    };
    const WinHandle view = services.view->GetSafeHandle();
    click(printButton);
    EXPECT_EQ(DrainMessagesIf([](UINT m) { return m == 1816; }), 1u);
    const std::optional<kPrintArea>& area = services.view->GetPrintCommands().GetPrintArea();
    ASSERT_TRUE(area.has_value());
    EXPECT_EQ(area->sceneId, Scene(0)->GetId());
    EXPECT_EQ(area->shapeId, lasso->GetId());
    // The print command the view posted to itself prints that area once; without a
    // printer the job stops at the application's message box.
    struct NoPrinter : kPrinterSystem {
        std::unique_ptr<CDC> CreateDefaultDC() override { return nullptr; }
        std::optional<kPrinterRecord> DefaultPrinter() override { return std::nullopt; }
    } noPrinter;
    kPrinterSystem* printersBefore = SetPrinterSystem(&noPrinter);
    int boxes = 0;
    ui::SetAppMessageBox([&](const std::wstring&, uint32_t) -> intptr_t { return ++boxes, 1; });
    EXPECT_EQ(DrainMessagesIf([](UINT m) { return m == WM_COMMAND; }), 1u);
    ui::SetAppMessageBox({});
    SetPrinterSystem(printersBefore);
    EXPECT_EQ(boxes, 1);
    EXPECT_FALSE(services.view->GetPrintCommands().GetPrintArea().has_value());
    click(exportButton);
    EXPECT_EQ(RemoveMessages(view, 1817), 1u);

    lasso->RemoveCompanionShape(tc);
    EXPECT_EQ(edit.FindOverlayButton(print), nullptr);
    EXPECT_EQ(edit.FindOverlayButton(exportPath), nullptr);
}

// Errors the figure shapes report (a picture pasted over a bitmap that cannot be read)
// reach the application's error box.
TEST(EditWndFigureUi, ErrorsGoToTheApplicationBox)
{
    std::vector<std::pair<std::wstring, uint32_t>> shown;
    ui::SetAppMessageBox([&](const std::wstring& text, uint32_t type) -> intptr_t {
        shown.emplace_back(text, type);
        return 1;
    });
    const std::wstring text = LoadResString(5184);
    FigureUi().ShowError(text);
    ui::SetAppMessageBox({});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, text);
    EXPECT_EQ(shown[0].second, 0x10u);
}

// Text a shape copies (a fill's XML) reaches other programs as Unicode text.
TEST(EditWndFigureUi, TextGoesToTheClipboard)
{
    const std::wstring text = L"<Fill Colour=\"#FF0000\"/> \u00e9";
    ASSERT_TRUE(FigureUi().SetClipboardText(text));
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    wxTheClipboard->Close();
    EXPECT_EQ(data.GetText().ToStdWstring(), text);
}

} // namespace

namespace {

// Presses the left button at the first point of the window, moves through the others and
// lets go, giving the window time to take each step.
void DragPointer(wxWindow& window, std::initializer_list<wxPoint> path)
{
    const wxPoint origin = window.ClientToScreen(wxPoint(0, 0));
    wxUIActionSimulator sim;
    auto point = path.begin();
    sim.MouseMove(origin + *point);
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    sim.MouseDown();
    while (++point != path.end()) {
        sim.MouseMove(origin + *point);
        WaitUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    sim.MouseUp();
}

TEST_F(LegacyEditor, ARectangleDrawnWithThePointerIsOneUndoableShape)
{
    InstallFigureTools();
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    kLayer* layer = Scene(0)->GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->GetShapes().GetCount(), 1u);
    ::SendCommand(services.view, 33818);  // the rectangle tool, through the view to the drawing
    ASSERT_EQ(Scene(0)->Qry_HasActiveTool(), 1);
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    ASSERT_TRUE(edit.IsEnabled());  // the frame's update pass leaves the view's windows alone

    DragPointer(edit, {{100, 100}, {150, 130}, {200, 160}, {250, 190}, {300, 220}});
    ASSERT_TRUE(WaitUntil([&] { return layer->GetShapes().GetCount() == 2u; }));
    EXPECT_EQ(Scene(0)->Qry_HasActiveTool(), 0);
    EXPECT_FALSE(edit.HasCapture());
    EXPECT_TRUE(edit.Overlay().Empty());  // the rubber band is gone

    ::SendCommand(services.view, 57643);  // undo
    EXPECT_EQ(layer->GetShapes().GetCount(), 1u);
    ::SendCommand(services.view, 57644);  // redo
    EXPECT_EQ(layer->GetShapes().GetCount(), 2u);
}

// Ctrl with Right turns the selection (the layer posts the turn command) instead of
// nudging it: the key state reaches the layer with the key.
TEST_F(LegacyEditor, CtrlRightTurnsTheSelectedShape)
{
    InstallFigureTools();
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    kLayer* layer = Scene(0)->GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    ::SendCommand(services.view, 33818);  // the rectangle tool
    DragPointer(edit, {{100, 100}, {200, 130}, {300, 160}});
    ASSERT_TRUE(WaitUntil([&] { return layer->GetShapes().GetCount() == 2u; }));
    ASSERT_EQ(layer->GetShapes().Selection().size(), 1u);
    kShape* drawn = layer->FindShape(layer->GetShapes().Selection().front());
    ASSERT_NE(drawn, nullptr);
    const WorldRect before = drawn->GetBounds();
    edit.SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return edit.HasFocus(); }));
    wxUIActionSimulator sim;
    sim.Char(WXK_RIGHT, wxMOD_CONTROL);
    // A turn changes the rectangle's extent; a nudge would only move it.
    EXPECT_TRUE(WaitUntil([&] {
        const WorldRect now = drawn->GetBounds();
        return now.right - now.left != before.right - before.left;
    }));
}

// Ctrl held with the characters '$' and '#' turns a blend fill of the selected shape by
// a degree each way: the key state reaches the shape with the character.
TEST_F(LegacyEditor, CtrlDollarAndHashTurnTheBlendOfTheSelectedShape)
{
    InstallFigureTools();
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    kLayer* layer = Scene(0)->GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    ::SendCommand(services.view, 33818);  // the rectangle tool
    DragPointer(edit, {{100, 100}, {200, 130}, {300, 160}});
    ASSERT_TRUE(WaitUntil([&] { return layer->GetShapes().GetCount() == 2u; }));
    ASSERT_EQ(layer->GetShapes().Selection().size(), 1u);
    auto* drawn = dynamic_cast<kCfWrap*>(layer->FindShape(layer->GetShapes().Selection().front()));
    ASSERT_NE(drawn, nullptr);
    drawn->GetStyle().SetFillColorRGB(0xFF, 5, 0);  // an axis blend at 0 degrees
    ASSERT_NE(drawn->GetFill(), nullptr);
    auto type = [&](wchar_t c, bool ctrl) {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = c;
        key.m_uniChar = c;
        key.SetShiftDown(true);
        key.SetControlDown(ctrl);
        key.SetEventObject(&edit);
        edit.GetEventHandler()->ProcessEvent(key);
        return std::lround(drawn->GetFill()->GetFillAngle() * 180 / std::numbers::pi);
    };
    EXPECT_EQ(type(L'$', true), 1);
    EXPECT_EQ(type(L'$', true), 2);
    EXPECT_EQ(type(L'#', true), 1);
    EXPECT_EQ(type(L'$', false), 1);  // without Ctrl the blend stays
}

// The pointer shows the cursor the tool asks for (the rectangle's drawing cursor of the
// resource library) on every move, and the window's own cursor while Shift and Ctrl are held.
TEST_F(LegacyEditor, ThePointerShowsTheToolsCursorAndTheShiftCtrlCursor)
{
    InstallFigureTools();
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    ::SendCommand(services.view, 33818);  // the rectangle tool
    ASSERT_EQ(Scene(0)->Qry_HasActiveTool(), 1);
    const wxCursor rectangle = ui::LoadCursor(4293), shiftCtrl = ui::LoadCursor(2443);
    ASSERT_TRUE(rectangle.IsOk() && shiftCtrl.IsOk());
    ASSERT_FALSE(rectangle.IsSameAs(shiftCtrl));

    const wxPoint origin = edit.ClientToScreen(wxPoint(0, 0));
    wxUIActionSimulator sim;
    for (int step = 0; step < 3; ++step) {  // each move asks again
        sim.MouseMove(origin + wxPoint(100 + 20 * step, 100));
        EXPECT_TRUE(WaitUntil([&] { return edit.GetCursor().IsSameAs(rectangle); })) << step;
    }
    sim.KeyDown(WXK_SHIFT);
    sim.KeyDown(WXK_CONTROL, wxMOD_SHIFT);
    sim.MouseMove(origin + wxPoint(180, 110));
    EXPECT_TRUE(WaitUntil([&] { return edit.GetCursor().IsSameAs(shiftCtrl); }));
    sim.KeyUp(WXK_CONTROL, wxMOD_SHIFT);
    sim.KeyUp(WXK_SHIFT);
    sim.MouseMove(origin + wxPoint(190, 110));
    EXPECT_TRUE(WaitUntil([&] { return edit.GetCursor().IsSameAs(rectangle); }));
}

} // namespace

namespace {

// The text the frame's status command shows (the command is always enabled).
template <class Frame>
std::wstring StatusCommandText(Frame* frame)
{
    CCmdUI ui(33134);
    ui.DoUpdate(frame, true);
    EXPECT_TRUE(ui.m_enabled);
    return ui.Text();
}

// The text a selected shape gives a command becomes the command's text in the update
// pass. The shipped table has no text for the symbol's outline command, so the caption
// stays; a table that has one shows it.
TEST_F(LegacyEditor, ACommandTakesTheTextTheSelectedShapeGivesIt)
{
    ASSERT_TRUE(Show(0));
    kLayer* layer = Scene(0)->GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    kToolContext ctx;
    ctx.drawing = Scene(0);
    layer->GetShapes().DeselectAll(ctx);
    layer->AddShape(new kRSymb({new kCfWrap(new cfRect(SPoint(0, 0), 800, 300, 0))}), true);
    auto outline = [&] {
        CCmdUI ui(33352);
        ui.DoUpdate(frame, true);
        EXPECT_TRUE(ui.m_enabled);
        return ui.Text();
    };
    EXPECT_EQ(outline(), L"");
    struct Loader {
        Loader()
        {
            SetResStringLoader([](uint32_t id) {
                return id == 33352 ? std::wstring(L"Outline only") : ResourceLibrary::LoadCurrentString(id);
            });
        }
        ~Loader() { SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); }); }
    } loader;
    EXPECT_EQ(outline(), L"Outline only");
}

TEST_F(LegacyEditor, TheStatusTextFollowsTheShapeBeingDrawnThenTheSelectedOne)
{
    InstallFigureTools();
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    kLayer* layer = Scene(0)->GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    const DgmScale& scale = Scene(0)->GetScale();
    auto statusCommand = [&] { return StatusCommandText(frame); };
    ui::CPropertiesBar* pane = frame->GetPropertiesBar();
    ASSERT_NE(pane, nullptr);
    // The frame bound the pane to the scene shown and to the editor's drawing window;
    // without a drawing window the pane refreshes nothing.
    EXPECT_EQ(pane->GetTargetDrawing(), Scene(0));
    EXPECT_EQ(pane->GetToolContext(), &Edit().GetToolContext());
    pane->SetTarget(doc.get(), Scene(0)->GetId());
    const std::wstring before = pane->HintText();
    doc->SetReadOnly(!doc->GetReadOnly());
    pane->RefreshPane();
    EXPECT_EQ(pane->HintText(), before);
    doc->SetReadOnly(!doc->GetReadOnly());
    pane->SetTarget(doc.get(), Scene(0)->GetId(), &Edit().GetToolContext());
    EXPECT_EQ(statusCommand(), L"");  // nothing drawn or selected

    ::SendCommand(services.view, 33818);  // the rectangle tool
    const wxPoint origin = edit.ClientToScreen(wxPoint(0, 0));
    wxUIActionSimulator sim;
    sim.MouseMove(origin + wxPoint(100, 100));
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    sim.MouseDown();
    sim.MouseMove(origin + wxPoint(200, 160));
    ASSERT_TRUE(WaitUntil([&] { return layer->GetToolShape() && layer->GetToolShape()->Qry_IsBeingDrawn(); }));
    sim.MouseMove(origin + wxPoint(260, 200));
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    // While the button is held: the rectangle's own status, in the command and the pane.
    std::wstring drawn;
    layer->GetToolShape()->AppendStatusText(drawn, scale);
    EXPECT_FALSE(drawn.empty());
    EXPECT_EQ(statusCommand(), drawn);
    pane->RefreshPane();
    EXPECT_EQ(pane->HintText(), drawn);
    // The rectangle tool's drawing prompt is its tool message, shown 2 pixels below the
    // status line down to the pane's lower edge.
    std::wstring hint;
    EXPECT_TRUE(layer->Qry_ToolMessage(hint));
    EXPECT_EQ(hint, LoadResString(4903));
    ui::kToolMsgsWnd& window = *pane->ToolMessages();
    EXPECT_EQ(window.Message().rfind(hint, 0), 0u);
    ASSERT_TRUE(window.IsShown());
    ASSERT_TRUE(WaitUntil([&] { return !window.Sliding(); }));
    wxWindow* status = nullptr;
    for (wxWindow* child : pane->GetChildren())
        if (dynamic_cast<wxStaticText*>(child) && child->GetLabel() == wxString(drawn))
            status = child;
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(status->IsShown());
    EXPECT_EQ(window.GetPosition().y, status->GetRect().GetBottom() + 1 + 2);
    EXPECT_EQ(window.GetRect().GetBottom() + 1, pane->GetClientSize().y);
    sim.MouseUp();
    ASSERT_TRUE(WaitUntil([&] { return layer->GetShapes().GetCount() == 2u; }));

    // Afterwards the one selected shape gives it; the pane shows its hint again.
    ASSERT_EQ(layer->GetShapes().Selection().size(), 1u);
    std::wstring selected;
    layer->FindShape(layer->GetShapes().Selection().front())->AppendStatusText(selected, scale);
    EXPECT_EQ(statusCommand(), selected);
    pane->RefreshPane();
    if (!pane->CurrentPanel()) {
        EXPECT_EQ(pane->HintText(), LoadResString(5460));
    }
}

TEST_F(LegacyEditor, WhileAPolygonIsDrawnTheStatusTextIsItsRubberBands)
{
    InstallFigureTools();
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    kLayer* layer = Scene(0)->GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    auto statusCommand = [&] { return StatusCommandText(frame); };
    ::SendCommand(services.view, 33817);  // the closed-shape tool
    const wxPoint origin = edit.ClientToScreen(wxPoint(0, 0));
    wxUIActionSimulator sim;
    auto segments = [&]() -> size_t {
        auto* wrap = dynamic_cast<kCfWrap*>(layer->GetToolShape());
        auto* polygon = wrap ? dynamic_cast<cfPolyg*>(wrap->GetBaseFigure()) : nullptr;
        return polygon ? polygon->Segments().size() : 0;
    };
    sim.MouseMove(origin + wxPoint(100, 100));
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return segments() == 1; }));
    sim.MouseMove(origin + wxPoint(220, 100));
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return segments() == 2; }));
    sim.MouseMove(origin + wxPoint(220, 190));
    // The rubber band: the figure's last segment, rebuilt as the pointer moves.
    auto band = [&]() -> const olArc* {
        auto* wrap = dynamic_cast<kCfWrap*>(layer->GetToolShape());
        auto* polygon = wrap ? dynamic_cast<cfPolyg*>(wrap->GetBaseFigure()) : nullptr;
        return polygon && !polygon->Segments().empty() ? polygon->Segments().back().get() : nullptr;
    };
    ASSERT_TRUE(WaitUntil([&] { return band() && !(band()->PtStop == band()->PtStart); }));
    std::wstring expected;
    band()->AppendStatusText(expected, Scene(0)->GetScale());
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(statusCommand(), expected);
    // Escape twice ends the drawing without a polygon.
    for (int i = 0; i < 2; ++i) {
        sim.Char(WXK_ESCAPE);
        WaitUntil([&] { return Scene(0)->Qry_HasActiveTool() == 0; }, std::chrono::milliseconds(500));
    }
}

TEST_F(LegacyEditor, BasicDrawingToolsIsCheckedWhileABasicToolDrawsAndEndsIt)
{
    InstallFigureTools();
    ASSERT_TRUE(Show(0));
    auto state = [&] {
        CCmdUI ui(33004);
        ui.DoUpdate(frame, true);
        return std::pair{ui.m_enabled, ui.m_check};
    };
    EXPECT_EQ(state(), (std::pair{true, 0}));
    ::SendCommand(services.view, 33818);  // Rectangle, a basic tool
    EXPECT_EQ(state(), (std::pair{true, 1}));
    ::SendCommand(services.view, 33810);  // Lasso Zoom is not one
    EXPECT_EQ(state(), (std::pair{true, 0}));
    ::SendCommand(services.view, 33818);
    ASSERT_TRUE(frame->RouteCommand(33004));  // ends the tool
    EXPECT_EQ(Scene(0)->Qry_HasActiveTool(), 0);
    EXPECT_EQ(state(), (std::pair{true, 0}));
}

TEST_F(LegacyEditor, LassoZoomFitsTheDraggedRectangle)
{
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    const double before = edit.GetSDC().GetWorldPerPixel();
    ::SendCommand(services.view, 33810);  // Lasso Zoom
    ASSERT_EQ(Scene(0)->Qry_HasActiveTool(), 1);
    const wxPoint origin = edit.ClientToScreen(wxPoint(0, 0));
    const SPoint a = edit.ToWorld(POINT{60, 60}), b = edit.ToWorld(POINT{460, 330});
    wxUIActionSimulator sim;
    sim.MouseMove(origin + wxPoint(60, 60));
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    sim.MouseDown();
    for (int step = 1; step <= 4; ++step) {
        sim.MouseMove(origin + wxPoint(60 + 100 * step, 60 + 67 * step + (step == 4 ? 2 : 0)));
        WaitUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    sim.MouseUp();
    // The posted record zooms the window onto the dragged rectangle.
    ASSERT_TRUE(WaitUntil([&] { return edit.GetZoomMode() == ui::kDrawingEditWnd::kZoomRect; }));
    SDC& dc = edit.GetSDC();
    EXPECT_LT(dc.GetWorldPerPixel(), before / 1.5);
    const RECT c = edit.ClientRect();
    const int l = dc.WorldToDeviceX(a.x), r = dc.WorldToDeviceX(b.x), t = dc.WorldToDeviceY(a.y), bo = dc.WorldToDeviceY(b.y);
    EXPECT_GE(l, c.left);
    EXPECT_LE(r, c.right);
    EXPECT_GE(t, c.top);
    EXPECT_LE(bo, c.bottom);
    // One side fills the window (3 pixels of margin).
    EXPECT_LE(std::min(l - c.left + c.right - r, t - c.top + c.bottom - bo), 8);
}

TEST_F(LegacyEditor, ADragPastTheLeftEdgeScrollsUntilThePointerComesBack)
{
    InstallFigureTools();
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    ::SendCommand(services.view, 33818);
    const wxPoint origin = edit.ClientToScreen(wxPoint(0, 0));
    wxUIActionSimulator sim;
    sim.MouseMove(origin + wxPoint(150, 120));
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    sim.MouseDown();
    sim.MouseMove(origin + wxPoint(100, 130));
    ASSERT_TRUE(WaitUntil([&] { return edit.HasPointerGrab(); }));
    const int left = edit.ToWorld(POINT{0, 0}).x;
    sim.MouseMove(origin + wxPoint(-30, 130));
    // The content moves right: the world x at the left edge falls, several steps over.
    ASSERT_TRUE(WaitUntil([&] { return edit.ToWorld(POINT{0, 0}).x < left - 3 * 5 * edit.GetSDC().GetWorldPerPixel(); }));
    EXPECT_TRUE(edit.TimerRunning(0));
    sim.MouseMove(origin + wxPoint(100, 130));
    // Back inside: the next tick stops the timer.
    EXPECT_TRUE(WaitUntil([&] { return !edit.TimerRunning(0); }));
    sim.MouseUp();
    ASSERT_TRUE(WaitUntil([&] { return !edit.HasPointerGrab(); }));
}

} // namespace

namespace {

// The same editor with a user settings store, where Show Grid keeps its choice.
struct SettingsServices : views_test::LegacyViewServices {
    CSettingsMgr settings;
    CSettingsMgr* UserSettings() override { return &settings; }
};

struct LegacyEditorRulers : test_resources::EnglishLibrarySuite {
    SettingsServices services;
    std::unique_ptr<CDossekDoc> doc;
    ui::kMainFrm* frame = nullptr;

    void SetUp() override
    {
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        ui::SetFrameAppServices(&services);
        doc = views_test::TwoSceneCase();
        frame = views_test::ShowMainFrame(*doc);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(services.view, nullptr);
        frame->ActivateScene(*doc->GetWorkbook()->GetSceneAt(0));
        ASSERT_TRUE(WaitUntil([&] { return services.view->GetScene() && Edit().GetClientSize().x > 100; }));
    }
    void TearDown() override
    {
        views_test::CloseAllFrames();
        ui::SetFrameAppServices(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
    }
    ui::kDrawingEditWnd& Edit() { return *services.view->GetEditWnd(); }
    ui::kGrid& Grid() { return *services.view->GetGridWnd(); }
};

TEST_F(LegacyEditorRulers, ShowGridPutsRulersBesideTheSheetAndTheGridUnderIt)
{
    ui::kGrid& grid = Grid();
    EXPECT_FALSE(grid.IsShown());
    EXPECT_EQ(grid.GridBitmap(), nullptr);
    EXPECT_EQ(Edit().GetPosition().y, -3);

    ::SendCommand(services.view, 33121);  // Show Grid, through the view
    EXPECT_EQ(services.settings.GetProfileIntW(L"Visual", L"ShowGrid", 0), 1);
    ASSERT_TRUE(WaitUntil([&] { return grid.IsShownOnScreen() && grid.GridBitmap(); }));
    const int g = grid.RulerThickness();
    EXPECT_GE(g, 18);
    EXPECT_EQ(Edit().GetPosition(), wxPoint(g + 1, g + 1));
    // Feet on a diagram; a foot is wide enough for a label at every unit, and the zero
    // is labelled with its unit.
    EXPECT_EQ(grid.UnitKind(), 2);
    const ui::view::RulerPicture& h = grid.HorizontalRuler();
    ASSERT_FALSE(h.ticks.empty());
    bool zero = false;
    for (const auto& l : h.labels)
        zero |= l.text == L"0 " + LoadResString(6652) && l.pos == Edit().GetSDC().WorldToDeviceX(0);
    EXPECT_TRUE(zero);
    EXPECT_FALSE(grid.VerticalRuler().ticks.empty());
    // The grid picture: white with grey lines where the ruler's lines fall.
    const CBitmap* bmp = grid.GridBitmap();
    const auto inside = std::find_if(h.gridLines.begin(), h.gridLines.end(),
                                     [&](int x) { return x > 0 && x < bmp->GetSize().cx; });
    ASSERT_NE(inside, h.gridLines.end());
    EXPECT_EQ(bmp->GetPixel(*inside, 5), RGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(bmp->GetPixel(*inside + 2, 5), RGB(0xFF, 0xFF, 0xFF));
    // A station line on the "Field Measurements" layer moves the zero of both rulers to
    // its base point.
    auto* station = new kStationLn();
    station->Origin = SPoint(1000, 500);
    doc->GetWorkbook()->GetSceneAt(0)->AddLayer(L"Field Measurements")->AddShape(station, false);
    ::SendMsg(&grid, ui::kGrid::kMsgRebuild, ui::kGrid::kForced);
    auto zeroAt = [&](const ui::view::RulerPicture& r, int pos) {
        return std::any_of(r.labels.begin(), r.labels.end(),
                           [&](const auto& l) { return l.text == L"0 " + LoadResString(6652) && l.pos == pos; });
    };
    EXPECT_TRUE(zeroAt(grid.HorizontalRuler(), Edit().GetSDC().WorldToDeviceX(1000)));
    EXPECT_TRUE(zeroAt(grid.VerticalRuler(), Edit().GetSDC().WorldToDeviceY(500)));
    // Zooming rebuilds the rulers at the new scale.
    const auto before = h.ticks.size();
    ::SendCommand(services.view, 33420);  // Zoom Out
    EXPECT_NE(grid.HorizontalRuler().ticks.size(), before);

    // The pointer over the sheet reaches the editing window (not the rulers' window
    // under it) and is marked on both rulers.
    wxUIActionSimulator sim;
    sim.MouseMove(Edit().ClientToScreen(wxPoint(120, 90)));
    EXPECT_TRUE(WaitUntil([&] { return grid.MarkerPosition().x == 120 && grid.MarkerPosition().y == 90; }))
        << "pointer seen by the editing window: " << Edit().MouseTracked();

    ::SendCommand(services.view, 33121);
    EXPECT_EQ(services.settings.GetProfileIntW(L"Visual", L"ShowGrid", 1), 0);
    EXPECT_FALSE(grid.IsShown());
    EXPECT_EQ(Edit().GetPosition().y, -3);
}

// The rulers' window answers both Show Grid commands: each toggles and keeps the setting
// and builds or drops the pictures.
TEST_F(LegacyEditorRulers, BothShowGridCommandsToggleTheRulers)
{
    ui::kGrid& grid = Grid();
    struct {
        UINT command;
        int expected;
    } rows[] = {{33121, 1}, {4159, 0}, {4159, 1}, {33121, 0}};
    for (const auto& r : rows) {
        ::SendCommand(&grid, r.command);
        EXPECT_EQ(services.settings.GetProfileIntW(L"Visual", L"ShowGrid", -1), r.expected) << r.command;
        EXPECT_EQ(grid.ShowGridOn(), r.expected == 1) << r.command;
        EXPECT_EQ(grid.GridBitmap() != nullptr, r.expected == 1) << r.command;
    }
}

// An action on the shown scene hands the drawing's new extent through the frame to the
// editing window: its scroll range follows a shape moved far out.
TEST_F(LegacyEditor, AnActionsNewExtentMovesTheScrollRange)
{
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    const ui::view::ScrollLimits before = edit.GetScrollLimits();
    kDrawing* scene = Scene(0);
    kLayer* layer = scene->FindLayer(L"Layer 1");
    ASSERT_NE(layer, nullptr);
    const std::vector<uint32_t> path{uint32_t(layer->GetId()), uint32_t(layer->GetShapes().Shapes().front()->GetId())};
    auto m = std::make_unique<kCmdMachine>(scene);
    m->AddCommand(new kCmdOffset(scene, path, 3000000, 0));
    ASSERT_EQ(m->Execute(edit.GetToolContext()), 1);
    EXPECT_TRUE(WaitUntil([&] { return edit.GetScrollLimits().right > before.right; }));
}

} // namespace

// Under a right-to-left layout the frame is mirrored, the legacy view is not: its
// drawing, rulers and scroll bars keep their left-to-right places.
struct RightToLeftServices : views_test::LegacyViewServices {
    bool IsLayoutRightToLeft() override { return true; }
};

TEST_F(LegacyEditorRulers, ARightToLeftFrameLeavesTheViewLeftToRight)
{
    views_test::CloseAllFrames();
    RightToLeftServices rtl;
    ui::SetFrameAppServices(&rtl);
    ui::kMainFrm* mirrored = views_test::ShowMainFrame(*doc);
    ASSERT_NE(mirrored, nullptr);
    ASSERT_NE(rtl.view, nullptr);
    EXPECT_EQ(mirrored->GetLayoutDirection(), wxLayout_RightToLeft);
    EXPECT_EQ(rtl.view->GetLayoutDirection(), wxLayout_LeftToRight);
    EXPECT_EQ(rtl.view->GetEditWnd()->GetLayoutDirection(), wxLayout_LeftToRight);
    views_test::CloseAllFrames();
}

// A press's point stays the anchor of the moves that follow it, also when a move snaps:
// a rectangle drawn with Ctrl (snapped to the diagonal from the press) is a square.
TEST_F(LegacyEditor, ASnappedMoveLeavesThePressAsTheAnchor)
{
    struct Probe : ui::kDrawingEditWnd {
        using kDrawingEditWnd::kDrawingEditWnd;
        using kDrawingEditWnd::OnLButtonDown;
        using kDrawingEditWnd::OnLButtonUp;
        using kDrawingEditWnd::OnMouseMove;
    };
    InstallFigureTools();
    auto* probe = new Probe(frame, wxID_ANY);
    probe->SetSize(0, 0, 400, 300);
    probe->AttachDrawing(doc.get(), doc->GetWorkbook(), Scene(1), nullptr);
    kLayer* layer = Scene(1)->GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    const size_t before = layer->GetShapes().GetCount();
    ASSERT_TRUE(probe->RunToolCommand(33818));
    using ui::canvas::MK_CONTROL, ui::canvas::MK_LBUTTON;
    probe->OnLButtonDown(MK_LBUTTON | MK_CONTROL, POINT{100, 100});
    for (const POINT p : {POINT{150, 120}, POINT{200, 150}, POINT{260, 170}})
        probe->OnMouseMove(MK_LBUTTON | MK_CONTROL, p);
    probe->OnLButtonUp(MK_CONTROL, POINT{260, 170});
    ASSERT_EQ(layer->GetShapes().GetCount(), before + 1);
    const WorldRect b = layer->GetShapes().Shapes().back()->GetBounds();
    EXPECT_GT(b.right - b.left, 0);
    EXPECT_NEAR(double(b.right - b.left), double(b.top - b.bottom), 2.0 * probe->GetSDC().GetWorldPerPixel() + 1);
    probe->DetachDrawing();
    probe->Destroy();
}

// A callout drawn with the pointer posts the window-state message (wParam 0) to the
// frame of its window when the gesture ends, so the frame brings its panes up to date.
TEST_F(LegacyEditor, ADrawnCalloutPostsTheWindowStateToItsFrame)
{
    struct Probe : ui::kDrawingEditWnd {
        using kDrawingEditWnd::kDrawingEditWnd;
        using kDrawingEditWnd::OnLButtonDown;
        using kDrawingEditWnd::OnLButtonUp;
        using kDrawingEditWnd::OnMouseMove;
    };
    InstallLineTools();
    auto* probe = new Probe(frame, wxID_ANY);
    probe->SetSize(0, 0, 400, 300);
    probe->AttachDrawing(doc.get(), doc->GetWorkbook(), Scene(1), nullptr);
    kLayer* layer = Scene(1)->GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    const size_t before = layer->GetShapes().GetCount();
    ASSERT_TRUE(probe->RunToolCommand(33803));
    using ui::canvas::MK_LBUTTON;
    probe->OnLButtonDown(MK_LBUTTON, POINT{100, 100});
    for (const POINT p : {POINT{150, 120}, POINT{200, 150}, POINT{260, 170}})
        probe->OnMouseMove(MK_LBUTTON, p);
    const WinHandle target = frame->GetSafeHandle();
    RemoveMessages(target, ui::FrameMsg::WindowState);
    probe->OnLButtonUp(0, POINT{260, 170});
    WPARAM w = 1;
    LPARAM l = 1;
    EXPECT_TRUE(TakeLastMessage(target, ui::FrameMsg::WindowState, w, l));
    EXPECT_EQ(w, WPARAM(0));
    ASSERT_EQ(layer->GetShapes().GetCount(), before + 1);
    EXPECT_NE(dynamic_cast<kCallout*>(layer->GetShapes().Shapes().back()), nullptr);
    probe->DetachDrawing();
    probe->Destroy();
}

namespace {

// The rulers' window, noting each layout message it is sent.
struct RulersHearing : ui::kGrid {
    DECLARE_MESSAGE_MAP()
public:
    using kGrid::kGrid;
    std::vector<WPARAM> heard;
    std::function<void(WPARAM)> onHeard;
    LRESULT OnHeard(WPARAM event, LPARAM)
    {
        heard.push_back(event);
        if (onHeard)
            onHeard(event);
        return 0;
    }
};

BEGIN_MESSAGE_MAP(RulersHearing, ui::kGrid)
    ON_MESSAGE(ui::kGrid::kMsgRebuild, OnHeard)
END_MESSAGE_MAP()

} // namespace

// The pointer leaving the window is told to the rulers also when no drawing is shown,
// and the window no longer counts the pointer as tracked.
TEST_F(LegacyEditor, ThePointerLeavingReachesTheRulersAlsoWithoutADrawing)
{
    struct Probe : ui::kDrawingEditWnd {
        using kDrawingEditWnd::kDrawingEditWnd;
        using kDrawingEditWnd::OnMouseLeave;
        using kDrawingEditWnd::OnMouseMove;
    };
    auto* probe = new Probe(frame, wxID_ANY);
    probe->SetSize(0, 0, 400, 300);
    auto* rulers = new RulersHearing(frame, probe);
    probe->SetGridWindow(rulers);
    probe->AttachDrawing(doc.get(), doc->GetWorkbook(), Scene(1), nullptr);
    probe->OnMouseMove(0, POINT{50, 50});
    EXPECT_TRUE(probe->MouseTracked());
    probe->DetachDrawing();
    rulers->heard.clear();
    probe->OnMouseLeave();
    EXPECT_EQ(rulers->heard, std::vector<WPARAM>{WPARAM(ui::kGrid::kMouseLeft)});
    EXPECT_FALSE(probe->MouseTracked());
    probe->SetGridWindow(nullptr);
    rulers->Destroy();
    probe->Destroy();
}

// Every pointer event starts with the tool context's hint number at 0, and so does the
// context the pointer leaving resets; the editing window is no form-entry window.
TEST_F(LegacyEditor, PointerEventsStartWithTheHintNumberAtZero)
{
    struct Probe : ui::kDrawingEditWnd {
        using kDrawingEditWnd::kDrawingEditWnd;
        using kDrawingEditWnd::OnLButtonDown;
        using kDrawingEditWnd::OnLButtonUp;
        using kDrawingEditWnd::OnMouseLeave;
        using kDrawingEditWnd::OnMouseMove;
    };
    auto* probe = new Probe(frame, wxID_ANY);
    probe->SetSize(0, 0, 400, 300);
    EXPECT_EQ(probe->IsFormEntryWindow(), 0);
    EXPECT_EQ(probe->GetToolContext().formEntry, 0);
    probe->AttachDrawing(doc.get(), doc->GetWorkbook(), Scene(1), nullptr);
    kToolContext& tc = probe->GetToolContext();
    const std::function<void()> events[] = {
        [&] { probe->OnMouseMove(0, POINT{50, 50}); },
        [&] { probe->OnLButtonDown(ui::canvas::MK_LBUTTON, POINT{60, 60}); },
        [&] { probe->OnLButtonUp(0, POINT{60, 60}); },
        [&] { probe->OnMouseLeave(); },
    };
    for (size_t i = 0; i < std::size(events); ++i) {
        tc.hintNumber = 7;
        events[i]();
        EXPECT_EQ(tc.hintNumber, 0) << i;
    }
    probe->DetachDrawing();
    probe->Destroy();
}

// Zoom In and Zoom Out tell the drawing and the rulers of the new view first; the scroll
// range and the bars follow it.
TEST_F(LegacyEditor, ZoomInAndOutTellTheRulersBeforeTheBarsMove)
{
    ASSERT_TRUE(Show(0));
    ui::kDrawingEditWnd& edit = Edit();
    auto* hbar = dynamic_cast<wxScrollBar*>(services.view->FindWindow(ui::WindowId(ui::CViewDgmEditor::kHScrollId)));
    ASSERT_NE(hbar, nullptr);
    auto* rulers = new RulersHearing(frame, &edit);
    edit.SetGridWindow(rulers);
    for (UINT id : {33419u, 33420u}) {
        const int thumbBefore = hbar->GetThumbSize();
        int thumbHeard = -1;
        rulers->onHeard = [&](WPARAM event) {
            if (event == WPARAM(ui::kGrid::kViewChanged))
                thumbHeard = hbar->GetThumbSize();
        };
        ::SendCommand(services.view, id);
        EXPECT_EQ(thumbHeard, thumbBefore) << id;
        EXPECT_NE(hbar->GetThumbSize(), thumbBefore) << id;
    }
    edit.SetGridWindow(services.view->GetGridWnd());
    rulers->Destroy();
}
