#include "parvex/ui/progress_bar.h"

#include "parvex/driver/error_class.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "tests/support/temp_dir.h"

namespace {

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

} // namespace
