// main() of windowed test executables: a fixed environment, one toolkit start, the
// host app with a scripted driver, then the tests.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "ui/base/gui_test_support.h"
#include "ui/base/host_app_wx.h"
#include "ui/base/ui_frame.h"

namespace ui::test {

// A local static is built on the first call, so main and the tests reach the same object, and it
// outlives the host app, which keeps a pointer to it.
ScriptedDriver& Driver()
{
    static ScriptedDriver d;
    return d;
}

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    std::unique_ptr<wxGUIEventLoop> own;
    // Declared after own, so it is destroyed first and the previously active loop is restored
    // before the temporary one goes.
    std::unique_ptr<wxEventLoopActivator> activate;
    if (!loop) {
        own = std::make_unique<wxGUIEventLoop>();
        activate = std::make_unique<wxEventLoopActivator>(own.get());
        loop = own.get();
    }
    // pred is tested before the clock, so a condition that already holds succeeds even with a
    // limit of zero.
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        loop->DispatchTimeout(10); // blocks until an event or 10 ms
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    return true;
}

void CloseEveryFrame()
{
    // Runs over a copy, since the list of frames empties as they are destroyed.
    for (CUiFrame* f : std::vector<CUiFrame*>(CUiFrame::Frames()))
        f->Destroy();
    WaitUntil([] { return CUiFrame::Frames().empty(); });
    CUiFrame::SetOnLastFrameClosed({});
}

} // namespace ui::test

int main(int argc, char** argv)
{
    const std::string data = std::getenv("VISTREL_TEST_DATA_DIR") ? std::getenv("VISTREL_TEST_DATA_DIR")
                                                                  : VISTREL_TEST_DATA_DIR;
    // GTK, GDK and fontconfig read these as they start, so they must be set before wxEntryStart.
    setenv("GTK_THEME", "Adwaita", 1);
    setenv("GDK_SCALE", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_OVERLAY_SCROLLING", "0", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("FONTCONFIG_FILE", (data + "/fonts.conf").c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    gtk_disable_setlocale();
    testing::InitGoogleTest(&argc, argv);

    auto* app = new ui::CHostApp(ui::test::Driver());
    wxApp::SetInstance(app);
    int count = argc;
    if (!wxEntryStart(count, argv)) {
        std::fprintf(stderr, "windowed tests need a display (run them under tools/with-xvfb)\n");
        return 1;
    }
    app->CallOnInit();
    const int rc = RUN_ALL_TESTS();
    // The services go while the toolkit still runs; the call in ~CHostApp then finds no host and
    // returns at once.
    ui::RemoveHostServices();
    wxEntryCleanup();
    return rc;
}
