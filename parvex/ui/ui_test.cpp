#include "parvex/ui/progress_bar.h"

#include "parvex/driver/error_class.h"

#include <gtest/gtest.h>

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
    parvex::ui::ExitGui();
}

} // namespace
