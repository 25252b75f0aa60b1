#include "parvex/ui/progress_bar.h"

#include "parvex/driver/error_class.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "tests/support/temp_dir.h"

#include <chrono>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace {

// A top-level window's own pixels. The X server keeps them off screen (Composite) for as
// long as the window lives, so other clients' windows on a shared display cannot cover
// what the window painted.
class WindowPixels {
public:
    explicit WindowPixels(wxWindow* w)
    {
        GdkWindow* window = gtk_widget_get_window(w->GetHandle());
        m_display = GDK_WINDOW_XDISPLAY(window);
        m_window = GDK_WINDOW_XID(window);
        int event = 0, error = 0;
        m_redirected = XCompositeQueryExtension(m_display, &event, &error);
        if (m_redirected)
            XCompositeRedirectWindow(m_display, m_window, CompositeRedirectAutomatic);
    }
    bool Redirected() const { return m_redirected; }

    // Pure green pixels in row y from x 0 to width, left and right of the middle.
    std::pair<int, int> Green(int y, int width) const
    {
        std::pair<int, int> n{0, 0};
        gdk_x11_display_error_trap_push(gdk_display_get_default());
        XImage* image = XGetImage(m_display, m_window, 0, y, unsigned(width), 1, AllPlanes, ZPixmap);
        gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
        if (image) {
            for (int i = 0; i < width; ++i)
                if ((XGetPixel(image, i, 0) & 0xFFFFFF) == 0x00FF00)
                    ++(i < width / 2 ? n.first : n.second);
            XDestroyImage(image);
        }
        return n;
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    bool m_redirected = false;
};

// Needs a display (xvfb-run); skipped without one.
TEST(ParvexWindow, ProgressWindowLifecycle)
{
    if (parvex::RunHeadless())
        GTEST_SKIP() << "no display";
    char name[] = "parvex_ui_tests";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(parvex::ui::InitGui(1, argv));
    TempDir dir("parvex_ui");
    parvex::ErrorClass log;
    log.LogFilePath = dir.path().string() + "/";
    log.LogFileName = "ui.log";
    auto pb = parvex::ui::MakeProgressWindow(&log);
    std::wstring title = L"Creating PowerPoint Presentation", rtl = L"1";
    pb->SetAutomationCaption(title);
    pb->SetRTLLayout(rtl);
    pb->Show();
    pb->UpdatePB(3, 0, 6, 10);
    pb->UpdatePB(1, 0, 0, 0);  // logged, not thrown
    pb->ClosePB();
    pb->UpdatePB(1, 0, 2, 0);  // loads the window again
    pb.reset();
    EXPECT_TRUE(std::filesystem::exists(dir / "ui.log"));

    // The painted fill: green pixels across the middle of the 233-pixel bar.
    auto green = [](int16_t value) {
        wxBitmap bmp(266, 55, 24);
        {
            wxMemoryDC dc(bmp);
            parvex::ui::DrawProgress(dc, *wxLIGHT_GREY, true, parvex::ProgressFillLeft(value, 0, 6));
        }
        const wxImage img = bmp.ConvertToImage();
        int n = 0;
        for (int x = 0; x < img.GetWidth(); ++x)
            n += img.GetRed(x, 26) == 0 && img.GetGreen(x, 26) == 255 && img.GetBlue(x, 26) == 0;
        return n;
    };
    EXPECT_NEAR(green(3), 116, 2) << "half the range fills the left half";
    EXPECT_NEAR(green(6), 231, 2);
    EXPECT_EQ(green(0), 0);
    parvex::ui::ExitGui();
}

// The window as it is on the screen: a plain fixed dialog in the middle of the screen that
// other windows may cover, its bar filling from the left, or from the right once mirrored.
// The bar is read back from the window's own pixels once painted, however slowly.
TEST(ParvexWindow, ProgressWindowOnScreen)
{
    if (parvex::RunHeadless())
        GTEST_SKIP() << "no display";
    char name[] = "parvex_ui_tests";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(parvex::ui::InitGui(1, argv));
    struct Case {
        std::wstring rtl;
        bool fromRight;
    };
    // Lets the window system map, paint or remove windows.
    const auto settle = [] {
        for (int i = 0; i < 10; ++i) {
            wxTheApp->Yield(true);
            wxTheApp->ProcessIdle();
            wxMilliSleep(20);
        }
    };
    for (const Case& c : {Case{L"0", false}, Case{L"1", true}, Case{L"", false}}) {
        auto pb = parvex::ui::MakeProgressWindow(nullptr);
        std::wstring rtl = c.rtl;
        pb->SetRTLLayout(rtl);
        pb->Show();
        wxTopLevelWindow* w = nullptr;
        for (wxWindow* t : wxTopLevelWindows)
            if (t->IsShown())
                w = dynamic_cast<wxTopLevelWindow*>(t);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->GetTitle(), "Creating PowerPoint Presentation");
        EXPECT_FALSE(w->HasFlag(wxSTAY_ON_TOP)) << "kept above every other window";
        EXPECT_FALSE(w->HasFlag(wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER));
        EXPECT_EQ(w->GetClientSize(), wxSize(266, 55));
        const wxRect r = w->GetScreenRect();
        const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
        EXPECT_NEAR(r.x + r.width / 2, screen.width / 2, 1);
        EXPECT_NEAR(r.y + r.height / 2, screen.height / 2, 1);

        // Half the range: green over one half of the bar. Until the window paints, its
        // pixels may still hold what was on the screen there.
        const WindowPixels pixels(w);
        ASSERT_TRUE(pixels.Redirected()) << "the X server has no Composite extension";
        pb->UpdatePB(3, 0, 6, 10);
        std::pair<int, int> green;
        const auto painted = [&] {
            green = pixels.Green(26, r.width);
            return green.first + green.second > 100 && (c.fromRight ? green.first : green.second) < 3;
        };
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             !painted() && std::chrono::steady_clock::now() < end;) {
            wxTheApp->Yield(true);
            wxTheApp->ProcessIdle();
            wxMilliSleep(10);
        }
        const auto [left, right] = green;
        EXPECT_GT(left + right, 100) << "rtl " << c.rtl.size();
        EXPECT_LT(c.fromRight ? left : right, 3) << "rtl \"" << std::string(c.rtl.begin(), c.rtl.end()) << "\"";
        pb->ClosePB();
        settle();
    }
    parvex::ui::ExitGui();
}

} // namespace

