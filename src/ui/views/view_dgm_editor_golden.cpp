// Golden screens of the legacy diagram editor in a case frame: a diagram with the rulers
// and the grid under its sheet, and a form on its grey desk. Only the editor's part of the
// frame is compared.
#include <gtest/gtest.h>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "ui/base/golden_support.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/frame_common.h"
#include "ui/views/drawing_edit_wnd.h"
#include "ui/views/grid_wnd.h"
#include "ui/views/view_dgm_editor.h"
#include "ui/views/views_guitest_support.h"

namespace {

using ui::test::WaitUntil;
using ui::test::golden::CaptureSettled;
using ui::test::golden::ExpectMatchesGolden;

struct GridServices : views_test::LegacyViewServices {
    CSettingsMgr settings;
    CSettingsMgr* UserSettings() override { return &settings; }
};

struct LegacyEditorGolden : ::testing::Test {
    static void SetUpTestSuite()
    {
        ui::test::golden::SetUpGoldenEnvironment();
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
    }
    static void TearDownTestSuite() { SetResStringLoader({}); }
    void TearDown() override
    {
        views_test::CloseAllFrames();
        ui::SetFrameAppServices(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
    }
};

// The editor's rectangle of the frame's picture.
wxImage EditorPart(ui::kMainFrm& frame, ui::CViewDgmEditor& view)
{
    const wxImage all = CaptureSettled(&frame);
    gint ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(frame.m_widget), &ox, &oy);
    const wxPoint at = view.GetScreenPosition() - wxPoint(ox, oy);
    const wxRect part = wxRect(at, view.GetSize()).Intersect(wxRect(all.GetSize()));
    return all.GetSubImage(part);
}

TEST_F(LegacyEditorGolden, DiagramWithRulersAndFormOnItsDesk)
{
    const struct {
        const char* name;
        bool form;
    } cases[] = {{"legacy-editor-rulers", false}, {"legacy-editor-form-desk", true}};
    for (const auto& c : cases) {
        GridServices services;
        services.settings.WriteProfileInt(L"Visual", L"ShowGrid", 1);
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        ui::SetFrameAppServices(&services);
        std::unique_ptr<CDossekDoc> doc = views_test::TwoSceneCase();
        kDrawing& scene = *doc->GetWorkbook()->GetSceneAt(c.form ? 1 : 0);
        if (c.form) {
            // A form's scale: an inch of paper is an inch, 1,000 units.
            scene.SetProperty(82, L"1");
            scene.SetScale(DgmScale(2, 4, 1.0, 1000));
        }
        ui::kMainFrm* frame = views_test::ShowMainFrame(*doc);
        ASSERT_NE(frame, nullptr);
        if (c.form)
            frame->SetFormEntryMode(false);  // forms show in the legacy editor
        frame->ActivateScene(scene);
        ASSERT_TRUE(WaitUntil([&] {
            return services.view && services.view->GetScene() == &scene &&
                   services.view->GetGridWnd()->IsShownOnScreen() && services.view->GetGridWnd()->GridBitmap();
        }));
        if (c.form)
            ::SendCommand(services.view, 33422);  // Zoom to Fit: the whole page on its desk
        ExpectMatchesGolden(c.name, EditorPart(*frame, *services.view));
        views_test::CloseAllFrames();
        ui::SetFrameAppServices(nullptr);
    }
}

} // namespace
