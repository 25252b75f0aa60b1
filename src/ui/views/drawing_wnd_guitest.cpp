// Windowed checks of the drawing preview window.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "platform/win32/unicode.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "ui/views/drawing_wnd.h"

namespace {

using ui::test::WaitUntil;

// In a right-to-left window the preview still shows the drawing as drawn, not mirrored.
TEST(DrawingPreview, RightToLeftWindowsShowTheDrawingUnmirrored)
{
    // The unequal boxes make a mirrored picture differ from the plain one; a symmetric drawing
    // would pass either way.
    kDrawing drawing(L"Sketch", DgmScale(2, 2, 10.0, 100));
    kLayer* layer = drawing.AddLayer(L"Layer 1");
    // A large box on the left, a small one on the right.
    layer->AddShape(new kCfWrap(new cfRect(SPoint(0, 0), 2000, 2000, 0)), false);
    layer->AddShape(new kCfWrap(new cfRect(SPoint(3000, 500), 500, 500, 0)), false);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "preview", wxPoint(0, 0), wxSize(320, 200));
    // The frame owns the preview as its child window and deletes it with itself, so the test never
    // deletes it.
    auto* preview = new ui::kDrawingWnd(frame, wxID_ANY, wxPoint(0, 0), wxSize(320, 200));
    preview->m_drawing = &drawing;
    frame->Show();
    ASSERT_TRUE(WaitUntil([&] { return preview->IsShownOnScreen() && preview->Paints() > 0; }));
    // The reference picture, taken before either window is told to change direction.
    const wxImage ltr = ui::test::golden::CaptureSettled(frame);
    frame->SetLayoutDirection(wxLayout_RightToLeft);
    // Goes through the override, which hands left to right to the base class whatever the argument
    // is.
    preview->SetLayoutDirection(wxLayout_RightToLeft);
    preview->Refresh();
    const wxImage rtl = ui::test::golden::CaptureSettled(frame);
    EXPECT_TRUE(ui::test::golden::SamePixels(ltr, rtl));
    // The drawing lives on the stack and Destroy can delete the windows later, so the pointer is
    // cleared first to keep a late paint off a dead drawing.
    preview->m_drawing = nullptr;
    frame->Destroy();
    // Waits for the deferred deletion, so the next test starts without this frame.
    WaitUntil([] { return wxTopLevelWindows.empty(); });
}

// The background colour fills the window; only a drawing with shapes adds to it.
TEST(DrawingPreview, TheBackgroundColourShowsWhereTheDrawingDrawsNothing)
{
    kDrawing empty(L"Empty", DgmScale(2, 2, 10.0, 100));
    kDrawing drawing(L"Sketch", DgmScale(2, 2, 10.0, 100));
    drawing.AddLayer(L"Layer 1")->AddShape(new kCfWrap(new cfRect(SPoint(0, 0), 2000, 1000, 0)), false);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "preview", wxPoint(0, 0), wxSize(200, 120));
    auto* preview = new ui::kDrawingWnd(frame, wxID_ANY, wxPoint(0, 0), wxSize(200, 120));
    // A COLORREF holds red in its low byte, so 0x0000FF must read back as (255, 0, 0), the value
    // onlyBackground compares with.
    preview->m_background = 0x0000FF; // red
    frame->Show();
    ASSERT_TRUE(WaitUntil([&] { return preview->IsShownOnScreen() && preview->Paints() > 0; }));
    const auto onlyBackground = [](const wxImage& img) {
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                if (img.GetRed(x, y) != 255 || img.GetGreen(x, y) != 0 || img.GetBlue(x, y) != 0)
                    return false;
        return true;
    };
    // The last case expects other pixels, which shows that the check can tell a drawn shape from
    // bare background.
    const struct {
        kDrawing* drawing;
        bool plain;
    } cases[] = {{nullptr, true}, {&empty, true}, {&drawing, false}};
    for (const auto& c : cases) {
        // OnPaintScene reads the pointer at each paint, so one window serves all three cases with
        // just a refresh.
        preview->m_drawing = c.drawing;
        preview->Refresh();
        const wxImage shot = ui::test::golden::CaptureSettled(preview);
        EXPECT_EQ(onlyBackground(shot), c.plain) << (c.drawing ? Unicode::ToUtf8(c.drawing->GetName()) : "none");
    }
    preview->m_drawing = nullptr;
    frame->Destroy();
    WaitUntil([] { return wxTopLevelWindows.empty(); });
}

} // namespace
