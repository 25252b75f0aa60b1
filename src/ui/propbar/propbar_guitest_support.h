#pragma once
// Windowed tests of the attribute panels: a case of two scenes in a main frame whose
// properties pane builds its panels from a given definition, with clicks in the drawing
// that select shapes.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <wx/uiaction.h>

#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "ui/base/gui_test_support.h"
#include "ui/frame/frame_common.h"
#include "ui/frame/properties_bar.h"
#include "ui/propbar/propbar_install.h"
#include "ui/propbar/propbar_panel.h"
#include "ui/views/drawing_edit_wnd.h"
#include "ui/views/view_dgm_editor.h"
#include "ui/views/views_guitest_support.h"

namespace propbar_test {

// The case and its frame; a test fixture derives from it and calls ShowCase in SetUp
// and CloseCase in TearDown.
struct PanelCase {
    views_test::LegacyViewServices services;
    std::unique_ptr<CDossekDoc> doc;
    ui::kMainFrm* frame = nullptr;

    // The panels built from `definition` (imperial measurements); `addShapes` puts more
    // shapes on the first scene's layer beside its rectangle before the frame shows.
    // The first scene is active once its drawing window has its size.
    void ShowCase(std::function<std::wstring()> definition, const std::function<void(kLayer&)>& addShapes = {})
    {
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        ui::SetFrameAppServices(&services);
        ui::InstallPropertyPanels(std::move(definition), [] { return false; });
        doc = views_test::TwoSceneCase();
        if (addShapes)
            addShapes(*Layer());
        frame = views_test::ShowMainFrame(*doc);
        ASSERT_NE(frame, nullptr);
        frame->ActivateScene(*Scene());
        ASSERT_TRUE(ui::test::WaitUntil([&] { return services.view && services.view->GetScene() == Scene() &&
                                                     Edit().GetClientSize().x > 100; }));
    }
    void CloseCase()
    {
        views_test::CloseAllFrames();
        ui::InstallPropertyPanels({}, {});
        ui::SetFrameAppServices(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
    }

    kDrawing* Scene() { return doc->GetWorkbook()->GetSceneAt(0); }
    kLayer* Layer() { return Scene()->GetLayers().front(); }
    ui::kDrawingEditWnd& Edit() { return *services.view->GetEditWnd(); }
    ui::CPropertiesBar& Pane() { return *frame->GetPropertiesBar(); }
    ui::kSAEngine* Engine() { return dynamic_cast<ui::kSAEngine*>(Pane().CurrentPanel()); }
    // A click at a world point in the drawing window (shift adds to the selection).
    void ClickWorld(SPoint p, bool shift = false)
    {
        SDC& dc = Edit().GetSDC();
        const wxPoint screen = Edit().ClientToScreen(wxPoint(dc.WorldToDeviceX(p.x), dc.WorldToDeviceY(p.y)));
        wxUIActionSimulator sim;
        sim.MouseMove(screen);
        ui::test::WaitUntil([] { return false; }, std::chrono::milliseconds(50));
        if (shift)
            sim.KeyDown(WXK_SHIFT);
        sim.MouseClick();
        if (shift)
            sim.KeyUp(WXK_SHIFT);
    }
};

} // namespace propbar_test
