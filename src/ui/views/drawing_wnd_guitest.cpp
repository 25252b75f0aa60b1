// Windowed checks of the drawing preview window.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "ui/views/drawing_wnd.h"

namespace {

using ui::test::WaitUntil;

// In a right-to-left window the preview still shows the drawing as drawn, not mirrored.
TEST(DrawingPreview, RightToLeftWindowsShowTheDrawingUnmirrored)
{
    kDrawing drawing(L"Sketch", DgmScale(2, 2, 10.0, 100));
    kLayer* layer = drawing.AddLayer(L"Layer 1");
    // A large box on the left, a small one on the right.
    layer->AddShape(new kCfWrap(new cfRect(SPoint(0, 0), 2000, 2000, 0)), false);
    layer->AddShape(new kCfWrap(new cfRect(SPoint(3000, 500), 500, 500, 0)), false);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "preview", wxPoint(0, 0), wxSize(320, 200));
    auto* preview = new ui::kDrawingWnd(frame, wxID_ANY, wxPoint(0, 0), wxSize(320, 200));
    preview->m_drawing = &drawing;
    frame->Show();
    ASSERT_TRUE(WaitUntil([&] { return preview->IsShownOnScreen() && preview->Paints() > 0; }));
    const wxImage ltr = ui::test::golden::CaptureSettled(frame);
    frame->SetLayoutDirection(wxLayout_RightToLeft);
    preview->SetLayoutDirection(wxLayout_RightToLeft);
    preview->Refresh();
    const wxImage rtl = ui::test::golden::CaptureSettled(frame);
    EXPECT_TRUE(ui::test::golden::SamePixels(ltr, rtl));
    preview->m_drawing = nullptr;
    frame->Destroy();
    WaitUntil([] { return wxTopLevelWindows.empty(); });
}

} // namespace
