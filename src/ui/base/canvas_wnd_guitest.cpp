// Windowed checks of the canvas: the scene cache and scrolling, feedback drawn twice, and
// pointer input arriving as window calls.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include "ui/base/canvas_wnd.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"

namespace {

using ui::test::WaitUntil;

// Vertical stripes 7 pixels wide in logical coordinates, a colour per stripe, so a
// picture moved by the wrong amount shows.
class StripeCanvas : public ui::CCanvasWnd {
public:
    using CCanvasWnd::CCanvasWnd;
    using CCanvasWnd::Dispatch;
    int paints = 0;
    std::vector<std::string> calls;

protected:
    void OnPaintScene(CDC& dc, const RECT& r) override
    {
        // Each scene draw adds one, whether it covers the whole window or just a strip.
        ++paints;
        POINT lt{r.left, r.top}, rb{r.right, r.bottom};
        dc.DPtoLP(&lt);
        dc.DPtoLP(&rb);
        // Division truncates towards zero, so the extra stripe on the left is what covers negative
        // positions: for lt.x = -10, -10 / 7 is -1, and the loop starts at -14 instead of -7,
        // which would leave three columns undrawn.
        for (int x = (lt.x / 7 - 1) * 7; x <= rb.x; x += 7) {
            // The remainder of a negative stripe number is negative, so 5 is added before the
            // second remainder: x = -14 gives -2, then 3. The index stays in 0..4 and the colour
            // parts stay within a byte.
            const int k = ((x / 7) % 5 + 5) % 5;
            dc.FillSolidRect(RECT{x, lt.y, x + 7, rb.y}, RGB(40 * k, 255 - 50 * k, 30 + 20 * k));
        }
    }
    void Note(const char* what, uint32_t flags, POINT p)
    {
        calls.push_back(std::string(what) + " " + std::to_string(flags) + " " + std::to_string(p.x) + "," +
                        std::to_string(p.y));
    }
    void OnLButtonDown(uint32_t f, POINT p) override
    {
        CaptureMouse();
        Note("down", f, p);
    }
    void OnLButtonUp(uint32_t f, POINT p) override
    {
        if (HasCapture())
            ReleaseMouse();
        Note("up", f, p);
    }
    void OnMouseMove(uint32_t f, POINT p) override
    {
        // Moves without the left button are not recorded, so the move that places the pointer
        // before a press leaves the list empty.
        if (f & ui::canvas::MK_LBUTTON)
            Note("move", f, p);
    }
};

struct CanvasWindows : ::testing::Test {
    wxFrame* frame = nullptr;
    StripeCanvas* canvas = nullptr;
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "canvas", wxPoint(0, 0), wxSize(320, 240));
        canvas = new StripeCanvas(frame, wxID_ANY);
        frame->Show();
        // The tests draw and click at fixed points, so they start only once the canvas is on
        // screen and has been laid out.
        ASSERT_TRUE(WaitUntil([&] { return canvas->IsShownOnScreen() && canvas->GetClientSize().x > 100; }));
    }
    void TearDown() override
    {
        frame->Destroy();
        // Destroying a frame is deferred to the event loop; waiting here keeps the old window out
        // of the next test.
        WaitUntil([] { return wxTopLevelWindows.empty(); });
    }
    wxImage Picture() { return ui::test::golden::CaptureSettled(frame); }
};

TEST_F(CanvasWindows, CachedScrollDrawsOnlyTheStripAndMatchesAFullRepaint)
{
    canvas->SetSceneCache(true);
    // The first picture fills the cache, so the count taken below leaves out that full draw.
    Picture();
    const int h = canvas->GetClientSize().y;
    const uint64_t before = canvas->PixelsDrawn();
    // The origin moves by the same 10 pixels as the image, and before it, so that the exposed
    // strip is drawn with the new mapping and joins the shifted stripes.
    canvas->DC().OffsetViewportOrg(10, 0);
    canvas->ScrollContent(10, 0);
    const wxImage scrolled = Picture();
    EXPECT_EQ(canvas->PixelsDrawn() - before, uint64_t(10) * h);
    canvas->InvalidateRect(nullptr);
    const wxImage full = Picture();
    EXPECT_TRUE(ui::test::golden::SamePixels(scrolled, full));
    // The same picture without the cache.
    canvas->SetSceneCache(false);
    EXPECT_TRUE(ui::test::golden::SamePixels(Picture(), full));
}

TEST_F(CanvasWindows, FeedbackDrawnTwiceLeavesThePixelsUnchanged)
{
    for (bool cache : {false, true}) {
        canvas->SetSceneCache(cache);
        const wxImage clean = Picture();
        // Inverting the same line twice restores the pixels. The old raster operation is put back
        // because the device context keeps its state between calls.
        auto band = [&] {
            CDC& dc = canvas->DC();
            const int old = dc.SetROP2(R2_NOT);
            dc.MoveTo(20, 20);
            dc.LineTo(200, 150);
            dc.SetROP2(old);
            canvas->SyncOverlay();
        };
        band();
        const wxImage with = Picture();
        EXPECT_FALSE(ui::test::golden::SamePixels(with, clean)) << cache;
        band();
        EXPECT_TRUE(canvas->Overlay().Empty());
        EXPECT_TRUE(ui::test::golden::SamePixels(Picture(), clean)) << cache;
    }
}

TEST_F(CanvasWindows, PointerInputArrivesAsWindowCalls)
{
    canvas->SetFocus();
    const wxPoint origin = canvas->ClientToScreen(wxPoint(0, 0));
    wxUIActionSimulator sim;
    sim.MouseMove(origin + wxPoint(50, 60));
    // The condition never holds, so this simply runs events for 50 ms and lets the move arrive
    // before the press.
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    sim.MouseDown();
    ASSERT_TRUE(WaitUntil([&] { return !canvas->calls.empty(); }));
    sim.MouseMove(origin + wxPoint(52, 61));  // inside the drag threshold
    sim.MouseMove(origin + wxPoint(90, 61));
    ASSERT_TRUE(WaitUntil([&] { return canvas->calls.size() >= 2; }));
    sim.MouseUp();
    ASSERT_TRUE(WaitUntil([&] { return canvas->calls.size() >= 3; }));
    // The small move to 52,61 must leave no entry. The flags are 1 while the left button is held
    // and 0 in the release call, which no longer counts that button.
    const std::vector<std::string> want{"down 1 50,60", "move 1 90,61", "up 0 90,61"};
    EXPECT_EQ(canvas->calls, want);
}

// The display's resolution is the one the windows draw with: a pixel-scale drawing's
// twips then come out in the windows' own pixels.
TEST_F(CanvasWindows, DisplayMetricsAreTheWindowsOwn)
{
    SetDisplayMetricsProvider(ui::DisplayMetricsOfWindows());
    EXPECT_EQ(GetDisplayLogPixelsY(), canvas->DC().GetDeviceCaps(LOGPIXELSY));
    EXPECT_EQ(GetHorizontalScrollBarHeight(), wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y));
    // The provider is global, so it is emptied again for the tests that follow.
    SetDisplayMetricsProvider({});
}

} // namespace
