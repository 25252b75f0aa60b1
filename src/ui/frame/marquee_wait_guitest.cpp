// The wait window of scoped busy indicators: it appears after its delay over a frame
// that keeps activation, focus and input, takes no input itself, and goes with the scope.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "document/marquee_scope.h"
#include "platform/cmd/msg_target.h"
#include "tests/support/english_library.h"
#include "ui/base/busy_pump.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/progress_dlg.h"
#include "ui/base/ui_frame.h"
#include "document/commit_worker.h"
#include "ui/frame/marquee_wait.h"

namespace {

using ui::test::WaitUntil;

struct MarqueeWait : test_resources::EnglishLibrarySuite {
    void SetUp() override { ui::CUiFrame::SetOnLastFrameClosed([] {}); }
    void TearDown() override
    {
        ui::SetProgressTickSource({});
        ui::test::CloseEveryFrame();
    }
};

wxTopLevelWindow* WindowTitled(const wxString& title)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(w); top && top->GetTitle() == title && top->IsShown())
            return top;
    return nullptr;
}

// The close button of the title bar, as the window manager reports it.
void CloseFromWindowManager(wxWindow& frame)
{
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(frame.GetHandle())));
    event->any.send_event = TRUE;
    gdk_event_put(event);
    gdk_event_free(event);
}

TEST_F(MarqueeWait, ShowsAfterTheDelayWithoutTakingFocusOrInputAndGoesWithTheScope)
{
    auto* frame = new ui::CUiFrame(nullptr, "case", wxPoint(40, 40), wxSize(400, 300));
    auto* edit = new wxTextCtrl(frame, wxID_ANY, "", wxPoint(10, 10), wxSize(200, 30));
    wxWeakRef<wxWindow> alive(frame);
    frame->Show();
    edit->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return edit->IsShownOnScreen() && wxWindow::FindFocus() == edit; }));

    struct Target : CMsgTarget {
        std::vector<UINT> got;
        LRESULT WindowProc(UINT msg, WPARAM, LPARAM, MsgPayload*) override
        {
            got.push_back(msg);
            return 0;
        }
    } target;

    uint32_t now = 100;
    ui::SetProgressTickSource([&] { return now; });
    kMarqueeSlot slot;
    slot.SetUserInterfaceQuery([] { return true; });
    slot.SetDialogFactory(ui::MarqueeWaitFactory());
    wxUIActionSimulator sim;
    {
        kMarqueeScope scope(slot, kCaptionOpeningDossek);
        ASSERT_TRUE(slot.GetDialog());
        slot.PumpBusy();
        EXPECT_FALSE(slot.GetDialog()->HasWindow()); // not yet due: a wait cursor only
        EXPECT_TRUE(wxIsBusy());
        now += kMarqueeScope::kShowDelayMs;
        slot.PumpBusy();
        ASSERT_TRUE(slot.GetDialog()->HasWindow());
        EXPECT_FALSE(wxIsBusy());
        wxTopLevelWindow* wait = WindowTitled("Opening Dossek");
        ASSERT_TRUE(wait);
        EXPECT_FALSE(dynamic_cast<wxDialog&>(*wait).IsModal());
        EXPECT_NE(ui::CBusyPump::GrabWindow(), wait);
        {
            kMarqueeScope inner(slot, kCaptionSavingDossek); // shares the outer window
            EXPECT_FALSE(WindowTitled("Saving Dossek"));
        }
        ASSERT_TRUE(slot.GetDialog());

        // Keys typed and messages posted meanwhile wait for the operation's end; a close
        // from the window manager is refused.
        PostMsg(target.GetSafeHandle(), 1500);
        sim.Char('q');
        CloseFromWindowManager(*frame);
        for (int i = 0; i < 40 && !wait->IsShownOnScreen(); ++i) {
            now += 20;
            slot.PumpBusy();
            wxMilliSleep(5);
        }
        for (int i = 0; i < 20; ++i) {
            slot.PumpBusy();
            wxMilliSleep(5);
        }
        EXPECT_TRUE(wait->IsShownOnScreen());
        ASSERT_TRUE(alive);
        EXPECT_TRUE(frame->IsShown());
        EXPECT_TRUE(frame->IsEnabled());
        EXPECT_EQ(wxWindow::FindFocus(), edit);
        EXPECT_TRUE(frame->IsActive());
        EXPECT_EQ(edit->GetValue(), "");
        EXPECT_TRUE(target.got.empty());
    }
    EXPECT_FALSE(slot.GetDialog());
    EXPECT_FALSE(slot.HasBusyPump());
    EXPECT_FALSE(WindowTitled("Opening Dossek"));
    EXPECT_FALSE(wxIsBusy());
    EXPECT_TRUE(WaitUntil([&] { return edit->GetValue() == "q" && target.got.size() == 1; }));
    EXPECT_EQ(wxWindow::FindFocus(), edit);
}

TEST_F(MarqueeWait, ShortOperationsShowNothing)
{
    uint32_t now = 100;
    ui::SetProgressTickSource([&] { return now; });
    kMarqueeSlot slot;
    slot.SetUserInterfaceQuery([] { return true; });
    slot.SetDialogFactory(ui::MarqueeWaitFactory());
    {
        kMarqueeScope scope(slot, kCaptionSavingDossek);
        now += kMarqueeScope::kShowDelayMs - 1;
        slot.PumpBusy();
        EXPECT_FALSE(slot.GetDialog()->HasWindow());
    }
    EXPECT_FALSE(WindowTitled("Saving Dossek"));
    EXPECT_FALSE(wxIsBusy());
}

// The "Saving" progress of a case file's move: nothing within half a second, nothing once
// the move is half done; a slow move less than half done shows it, and it follows on.
TEST_F(MarqueeWait, MoveProgressShowsOnlyWhenSlowAndLessThanHalfDone)
{
    auto* frame = new ui::CUiFrame(nullptr, "case", wxPoint(40, 40), wxSize(400, 300));
    frame->Show();
    uint32_t now = 100;
    ui::SetProgressTickSource([&] { return now; });
    const struct {
        uint32_t after;  // ms since the move began
        int percent;
        bool shown;
    } reports[] = {{0, 0, false}, {400, 10, false}, {500, 20, false}, {501, 50, false}, {900, 70, false}};
    {
        ui::CMoveProgress move(5458);
        for (const auto& r : reports) {
            now = 100 + r.after;
            move.Report(r.percent);
            EXPECT_EQ(move.HasWindow(), r.shown) << r.after << " ms, " << r.percent << " %";
        }
        EXPECT_FALSE(WindowTitled("Saving"));
        EXPECT_TRUE(frame->IsEnabled());
    }
    {
        ui::CMoveProgress move(5458);
        now += 501;
        move.Report(49);
        EXPECT_TRUE(move.HasWindow());
        EXPECT_TRUE(WindowTitled("Saving"));
        EXPECT_FALSE(frame->IsEnabled());
        move.Report(80);
        EXPECT_EQ(move.Position(), 80);
    }
    EXPECT_FALSE(WindowTitled("Saving"));
    EXPECT_TRUE(frame->IsEnabled());
}

// A case commit's wait: no frame takes input until it ends, while paint and timers run; a
// dialog that started the save keeps its input and its focus.
TEST_F(MarqueeWait, CommitWaitLocksEveryFrameAndLetsTimersRun)
{
    auto* first = new ui::CUiFrame(nullptr, "case one", wxPoint(40, 40), wxSize(300, 200));
    auto* second = new ui::CUiFrame(nullptr, "case two", wxPoint(360, 40), wxSize(300, 200));
    first->Show();
    second->Show();
    auto* wizard = new wxDialog(first, wxID_ANY, "wizard", wxPoint(80, 300), wxSize(240, 120));
    auto* field = new wxTextCtrl(wizard, wxID_ANY, "", wxPoint(10, 10), wxSize(200, 30));
    wizard->Show();
    field->SetFocus();
    ASSERT_TRUE(WaitUntil([&] {
        return first->IsShownOnScreen() && second->IsShownOnScreen() && wxWindow::FindFocus() == field;
    }));
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });

    ICommitWaitUi& wait = ui::CommitWaitUi();
    wait.LockInput();
    EXPECT_FALSE(first->IsEnabled());
    EXPECT_FALSE(second->IsEnabled());
    EXPECT_TRUE(wizard->IsEnabled());
    wait.LockInput(); // a nested wait keeps the lock until the outer one ends
    wait.UnlockInput();
    EXPECT_FALSE(first->IsEnabled());
    timer.Start(5);
    for (int i = 0; i < 200 && ticks == 0; ++i) {
        wxMilliSleep(5);
        wait.Poll();
    }
    timer.Stop();
    EXPECT_GT(ticks, 0);
    wait.UnlockInput();
    EXPECT_TRUE(first->IsEnabled());
    EXPECT_TRUE(second->IsEnabled());
    EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == field; }));
    wizard->Destroy();
}

} // namespace
