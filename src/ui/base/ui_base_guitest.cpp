// Windowed checks of the host app, frames, splash and about box.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "core/display_metrics.h"
#include "core/log.h"
#include "core/res_string.h"
#include "platform/resources/resource_library.h"
#include "tests/support/english_library.h"
#include "tests/support/temp_dir.h"
#include "ui/base/clipboard_watch.h"
#include "ui/base/core/splash_model.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/host_app.h"
#include "ui/base/host_app_wx.h"
#include "ui/base/splash_dlg.h"
#include "ui/base/ui_frame.h"

namespace {

using ui::test::Driver;
using ui::test::WaitUntil;

// A 24-bit bitmap file of w x h pixels.
void WriteBmp(const std::filesystem::path& path, int w, int h)
{
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) &
    // ~3 gives 16. A width of 420 needs 1260, which is already a multiple.
    const int row = (w * 3 + 3) & ~3;
    // The pixels follow a 14-byte file header and a 40-byte info header, hence the offset 54 here
    // and in the header fields below.
    const uint32_t size = 54 + uint32_t(row * h);
    std::vector<uint8_t> b(size, 0);
    // Writes the low byte first, as the format demands, whatever the byte order of the machine: 54
    // becomes 36 00 00 00 in hexadecimal.
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i)); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1;
    b[28] = 24;
    // Only the first byte of each pixel, the blue one, is set, which gives a horizontal gradient;
    // the rest stays zero from the vector's construction.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b[54 + size_t(y * row + x * 3)] = uint8_t(x);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Tests hang lambdas on the driver and on the frame class that capture their own locals. Both are
// cleared in TearDown so that none of them is called after its test has ended.
struct Gui : test_resources::EnglishLibrarySuite {
    void SetUp() override { Driver().Reset(); }
    void TearDown() override
    {
        Driver().Reset();
        ui::CUiFrame::SetOnLastFrameClosed({});
    }
    TempDir dir;
};

std::wstring Label(wxWindow* w) { return w ? w->GetLabel().ToStdWstring() : L"<none>"; }

TEST_F(Gui, SplashShowsVersionAndClosesOnTheFirstIdleAfterTheMinimum)
{
    WriteBmp(dir.path() / "AppSplash.bmp", 420, 300);
    auto* splash = new ui::CSplashScreenDlg({dir.path(), L"8.1.0.7"});
    ASSERT_TRUE(splash->Ok());
    EXPECT_TRUE(splash->IsShown());
    EXPECT_TRUE(splash->HasPicture());
    EXPECT_EQ(splash->GetClientSize(), wxSize(420, 300));
    EXPECT_EQ(Label(splash->GetDlgItem(ui::kSplashVersionId)), L"8.1.0.7 (64-bit)");

    // The clock moves 100 ms an idle pass, so the pass that closes is known exactly.
    ui::SplashClock clock;
    // 256 below the wrap of 32 bits: the third step of 100 takes the clock from 0xFFFFFFC8 to 44.
    // Elapsed time must come from unsigned subtraction, which still gives 300 there.
    const uint32_t shown = 0xFFFFFF00u; // wraps while the splash is up
    uint32_t now = shown;
    clock.Start(now);
    uint32_t closedAt = 0;
    Driver().idle = [&](long) {
        if (!splash)
            return false;
        // Due is asked before the clock moves, so closedAt is the first step at which the splash
        // was due. As steps are 100 ms, the exact comparison below needs a minimum that is a
        // multiple of 100.
        if (clock.Due(now)) {
            splash->Destroy();
            // Clearing the pointer keeps later idle passes off the destroyed window and is also
            // the signal that the wait below looks for.
            splash = nullptr;
            closedAt = now;
            return true;
        }
        now += 100;
        return true; // keep idling while the splash waits
    };
    ASSERT_TRUE(WaitUntil([&] { return splash == nullptr; }));
    EXPECT_EQ(closedAt - shown, ui::kSplashMinimumMs);
}

TEST_F(Gui, KeyPressClosesTheSplashAtOnce)
{
    auto* splash = new ui::CSplashScreenDlg({dir.path(), L""}); // no picture here
    ASSERT_TRUE(splash->Ok());
    EXPECT_FALSE(splash->HasPicture());
    EXPECT_EQ(splash->GetClientSize(), wxSize(360, 180));
    EXPECT_EQ(Label(splash->GetDlgItem(ui::kSplashVersionId)), L"?.?.?.? (64-bit)");
    for (int id : {ui::kSplashNoticeId, ui::kSplashMakerId, ui::kSplashVersionId}) {
        const wxRect r = splash->GetDlgItem(id)->GetRect();
        EXPECT_LE(r.GetBottom(), 180) << id; // the three lines stay inside the plain window
    }
    // The clock stands still: only the press can make the splash due.
    ui::SplashClock clock;
    const uint32_t now = 5000;
    clock.Start(now);
    // Stands in for the application's reaction to input: the press reaches the clock, and the next
    // idle pass finds the splash due although no time has passed.
    Driver().inputPress = [&] { clock.OnPress(); };
    Driver().idle = [&](long) {
        if (splash && clock.Due(now)) {
            splash->Destroy();
            splash = nullptr;
        }
        return splash != nullptr;
    };
    splash->SetFocus();
    // The result is ignored on purpose, because a display without a window manager may never grant
    // focus; the fallback further down covers that case.
    WaitUntil([&] { return splash && splash->HasFocus(); }, std::chrono::milliseconds(500));
    wxUIActionSimulator sim;
    sim.Char(WXK_SHIFT);
    if (!WaitUntil([&] { return splash == nullptr; }, std::chrono::milliseconds(1000))) {
        // Without keyboard focus under a bare X server the key went elsewhere: send it
        // through the window's handler, which the application filter sees the same way.
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = WXK_SHIFT;
        key.SetEventObject(splash);
        splash->GetEventHandler()->ProcessEvent(key);
    }
    ASSERT_TRUE(WaitUntil([&] { return splash == nullptr; }));
    EXPECT_NE(std::find(Driver().log.begin(), Driver().log.end(), "OnInputPress"), Driver().log.end());
}

TEST_F(Gui, EveryKeyPressCountsOnceAlsoWhenTheFrameUsesItAsAnAccelerator)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "keys");
    // A hook handler that does not skip counts as having handled the event. For N, ProcessEvent
    // then returns true and no key-down follows, so the press can be counted from the hook alone.
    frame->Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
        if (e.GetKeyCode() != 'N') // the frame's accelerator takes N
            e.Skip();
    });
    // As the toolkit delivers a key: the hook event, then the key-down when it was left alone.
    auto deliver = [&](int code, long timestamp) {
        wxKeyEvent hook(wxEVT_CHAR_HOOK);
        hook.m_keyCode = code;
        hook.SetTimestamp(timestamp);
        hook.SetEventObject(frame);
        // For a key left alone, the key-down is a copy of the hook event with the same code and
        // timestamp. The application sees both and must still count one press.
        if (!frame->GetEventHandler()->ProcessEvent(hook)) {
            wxKeyEvent down(hook);
            down.SetEventType(wxEVT_KEY_DOWN);
            frame->GetEventHandler()->ProcessEvent(down);
        }
    };
    const struct {
        int code;
        long timestamp;
        int deliveries; // nested native windows pass a key on again
    } keys[] = {{'N', 100, 1}, {'A', 200, 1}, {'A', 230, 1}, {WXK_SHIFT, 300, 1}, {WXK_RETURN, 400, 3}}; // 230: repeat
    // The log is cleared for each entry, so each must add exactly one press. The two A entries
    // differ only in timestamp and count separately, while the three deliveries of Return share
    // code and timestamp and count once.
    for (const auto& k : keys) {
        Driver().log.clear();
        for (int i = 0; i < k.deliveries; ++i)
            deliver(k.code, k.timestamp);
        EXPECT_EQ(std::count(Driver().log.begin(), Driver().log.end(), "OnInputPress"), 1)
            << k.code << " " << k.timestamp;
    }
    // A key-down of its own (no hook event before it) still counts.
    Driver().log.clear();
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = 'B';
    down.SetTimestamp(500);
    frame->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(std::count(Driver().log.begin(), Driver().log.end(), "OnInputPress"), 1);
    frame->Destroy();
}

TEST_F(Gui, SplashCentresOverTheMainWindowWhenThereIsOne)
{
    auto* main = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(40, 60), wxSize(700, 500));
    main->Show();
    ASSERT_TRUE(WaitUntil([&] { return main->IsShownOnScreen(); }));
    // Runs once over the frame and once with null, where the splash is expected in the middle of
    // the display.
    for (wxWindow* over : {static_cast<wxWindow*>(main), static_cast<wxWindow*>(nullptr)}) {
        ui::CSplashScreenDlg splash({dir.path(), L"1", false, over});
        ASSERT_TRUE(splash.Ok());
        const wxRect around = over ? over->GetScreenRect() : wxRect(wxPoint(0, 0), wxGetDisplaySize());
        const wxPoint centre = splash.GetScreenRect().GetPosition() + splash.GetSize() / 2;
        const wxPoint expected = around.GetPosition() + around.GetSize() / 2;
        // Halving odd sizes drops a half pixel on either side of the comparison, so a difference
        // of one pixel is accepted.
        EXPECT_LE(std::abs(centre.x - expected.x), 1) << (over ? "main" : "screen");
        EXPECT_LE(std::abs(centre.y - expected.y), 1) << (over ? "main" : "screen");
        splash.Hide();
    }
    main->Destroy();
}

// A file that exists but cannot be decoded must end in the same 360 by 180 window as a missing
// one.
TEST_F(Gui, DamagedPictureGivesThePlainWindow)
{
    std::ofstream(dir.path() / "AppSplash.bmp", std::ios::binary) << "BM\x10\0\0\0garbage";
    ui::CSplashScreenDlg splash({dir.path(), L"1"});
    ASSERT_TRUE(splash.Ok());
    EXPECT_FALSE(splash.HasPicture());
    EXPECT_EQ(splash.GetClientSize(), wxSize(360, 180));
}

// The interactive run's assertion handler logs the toolkit's assertion and returns at once.
TEST_F(Gui, ToolkitAssertionsAreLoggedWithoutABox)
{
    // The handler is global to the process, so it is saved here and put back before the checks, as
    // is the line observer, which holds a reference to the local vector.
    const wxAssertHandler_t before = wxTheAssertHandler;
    std::vector<std::string> lines;
    Log::GetLogger().SetLineObserver([&](std::string_view l) { lines.emplace_back(l); });
    ui::InstallAssertLog();
    wxFAIL_MSG("probe assertion");
    wxSetAssertHandler(before);
    Log::GetLogger().SetLineObserver({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Toolkit assertion"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("probe assertion"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("ui_base_guitest.cpp"), std::string::npos) << lines[0];
}

// The main frame closes first, yet the loop must go on until the second frame is gone; the
// recorded order shows both that and that the callback runs before the loop returns.
TEST_F(Gui, ClosingTheLastFrameEndsTheLoop)
{
    std::vector<std::string> order;
    auto* a = new ui::CUiFrame(nullptr, "a");
    auto* b = new ui::CUiFrame(nullptr, "b");
    EXPECT_EQ(ui::CUiFrame::MainFrame(), a);
    ui::CUiFrame::SetOnLastFrameClosed([&] {
        order.push_back("last frame closed");
        wxTheApp->ExitMainLoop();
    });
    a->Show();
    b->Show();
    // Both closes are queued before the loop starts and run inside it in this order, so ending the
    // loop is really the work of the last close.
    wxTheApp->CallAfter([&] { order.push_back("close a"); a->Close(); });
    wxTheApp->CallAfter([&] { order.push_back("close b"); b->Close(); });
    // If the callback never came, OnRun would not return. The timer ends the loop after 2000 ms,
    // and its flag tells that way out from the proper one.
    wxTimer guard; // the loop must end well before this
    bool guardFired = false;
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { guardFired = true; wxTheApp->ExitMainLoop(); });
    guard.StartOnce(2000);
    wxTheApp->OnRun();
    order.push_back("loop ended");
    guard.Stop();
    EXPECT_FALSE(guardFired);
    EXPECT_EQ(order, (std::vector<std::string>{"close a", "close b", "last frame closed", "loop ended"}));
    EXPECT_TRUE(ui::CUiFrame::Frames().empty());
    EXPECT_EQ(ui::CUiFrame::MainFrame(), nullptr);
}

// Neither command has an update handler. Having a command handler is enough for 57664 and 40088 to
// be enabled, while 40150, absent from the map, is disabled.
class AppTarget : public CCmdTarget {
    DECLARE_MESSAGE_MAP()
public:
    int about = 0;
    void OnAbout() { ++about; }
    void OnAlways() {}
};
BEGIN_MESSAGE_MAP(AppTarget, CCmdTarget)
    ON_COMMAND(57664, OnAbout)
    ON_COMMAND(40088, OnAlways)
END_MESSAGE_MAP()

class PostSink : public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    std::vector<std::string> got;
    // Copies the text out, so nothing of the payload is needed after the handler returns.
    LRESULT OnPath(WPARAM, TextPayload* p) { got.push_back(p->value); return 0; }
};
BEGIN_MESSAGE_MAP(PostSink, CMsgTarget)
    ON_MESSAGE(1881, OnPath)
END_MESSAGE_MAP()

TEST_F(Gui, FrameRoutesMenusUpdatesPostsAndTimers)
{
    AppTarget app;
    SetAppCmdTarget(&app);
    ui::CUiFrame::SetOnLastFrameClosed([] {});
    auto* frame = new ui::CUiFrame(nullptr, "f");

    wxCommandEvent menu(wxEVT_MENU, 57664);
    frame->GetEventHandler()->ProcessEvent(menu);
    EXPECT_EQ(app.about, 1);
    struct Case {
        int id;
        bool enabled;
    } cases[] = {{57664, true}, {40088, true}, {40150, false}};
    for (const Case& c : cases) {
        wxUpdateUIEvent up(c.id);
        frame->GetEventHandler()->ProcessEvent(up);
        EXPECT_EQ(up.GetEnabled(), c.enabled) << c.id;
    }

    // A worker's post wakes the loop; the UI thread handles it.
    PostSink sink;
    // The thread gets the handle by value and never touches the sink itself. It is joined before
    // the wait, so the message is already posted when WaitUntil lets the loop deliver it.
    std::thread([h = sink.GetSafeHandle()] {
        PostMsg(h, 1881, 0, std::make_unique<TextPayload>("/tmp/picture.jpg"));
    }).join();
    ASSERT_TRUE(WaitUntil([&] { return !sink.got.empty(); }));
    EXPECT_EQ(sink.got, (std::vector<std::string>{"/tmp/picture.jpg"}));

    int ticks = 0;
    // The callback kills its own timer on the third tick, which must be allowed while the timer is
    // being served. KillTimer returning false afterwards shows that nothing was left to kill.
    ASSERT_TRUE(sink.SetTimer(7, 20, [&](CMsgTarget& t, UINT id) {
        if (++ticks == 3)
            t.KillTimer(id);
    }));
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }));
    EXPECT_FALSE(sink.KillTimer(7));

    frame->Destroy();
    // The target is a local of this test, so the application must forget it before it goes out of
    // scope.
    SetAppCmdTarget(nullptr);
    // Destroying a frame is deferred to the loop, so the test waits until the frame has left the
    // list and the next one starts without frames.
    WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
}

TEST_F(Gui, AboutBoxKeys)
{
    std::vector<std::string> did;
    // Each action only records its call, so the order of the steps can be compared and no real
    // file or profile is touched. Questions are answered with the value the current case sets.
    ui::AboutActions actions;
    bool answer = false;
    actions.askYesNo = [&](const std::wstring& q) { did.push_back("ask " + Unicode::ToUtf8(q)); return answer; };
    actions.toolXmlPath = [&](const std::string& section) { return L"/x/" + Unicode::FromUtf8(section) + L".xml"; };
    actions.deleteProfile = [&] { did.push_back("delete"); return true; };
    actions.closeMainWindow = [&] { did.push_back("close main"); };
    actions.open = [&](const std::wstring& p) { did.push_back("open " + Unicode::ToUtf8(p)); return true; };
    ui::CAboutBox box({dir.path(), L"8.1"}, actions);
    // A refusal does not keep the box open: F8 answered with no opens nothing but still closes it.
    // Ctrl+Shift+F11 closes the main window with either answer, and yes puts the deletion before
    // that. With Ctrl alone F11 asks nothing and the box stays.
    struct Case {
        int key;
        bool ctrl, shift, yes;
        bool closes;
        std::vector<std::string> did;
    } cases[] = {
        {WXK_F7, false, false, true, true, {"ask Open shape properties file?", "open /x/PropBar.xml"}},
        {WXK_F8, false, false, false, true, {"ask Open symbol directory file?"}},
        {WXK_F11, true, true, false, true, {"ask Delete configuration file?", "close main"}},
        {WXK_F11, true, true, true, true, {"ask Delete configuration file?", "delete", "close main"}},
        {WXK_F11, true, false, true, false, {}},
        {'A', false, false, true, false, {}},
    };
    for (const Case& c : cases) {
        did.clear();
        answer = c.yes;
        EXPECT_EQ(box.HandleKey(c.key, c.ctrl, c.shift), c.closes) << c.key;
        EXPECT_EQ(did, c.did) << c.key;
    }
}

TEST_F(Gui, AboutBoxClosesOnClick)
{
    WriteBmp(dir.path() / "AppSplash.bmp", 300, 200);
    ui::CAboutBox box({dir.path(), L"8.1"}, {});
    // DoModal blocks until the box ends, so the click has to be queued beforehand; it is then
    // handled inside the modal loop.
    wxTheApp->CallAfter([&] {
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetEventObject(&box);
        box.GetEventHandler()->ProcessEvent(up);
    });
    EXPECT_EQ(box.DoModal(), wxID_OK);
    EXPECT_TRUE(box.HasPicture());
}

// The about box shows its picture on a true-colour display only; the splash always does.
TEST_F(Gui, AboutBoxPictureNeedsATrueColourDisplay)
{
    WriteBmp(dir.path() / "AppSplash.bmp", 300, 200);
    // The values 23 and 24 sit on both sides of the limit: the box has a picture from 24 bits up,
    // while the splash has one at every depth tried.
    for (int bits : {8, 16, 23, 24, 32}) {
        SCOPED_TRACE(bits);
        SetDisplayMetricsProvider({{}, [bits] { return bits; }, {}});
        ui::CAboutBox box({dir.path(), L"8.1"}, {});
        EXPECT_EQ(box.HasPicture(), bits > 23);
        ui::CSplashScreenDlg splash({dir.path(), L"8.1"});
        EXPECT_TRUE(splash.HasPicture());
    }
    SetDisplayMetricsProvider({});
    // Without a picture the box is the plain window of the texts.
    SetDisplayMetricsProvider({{}, [] { return 8; }, {}});
    ui::CAboutBox plain({dir.path(), L"8.1"}, {});
    // The provider is put back as soon as the box is built; the box must still open as the plain
    // window when it is shown later.
    SetDisplayMetricsProvider({});
    wxTheApp->CallAfter([&] {
        EXPECT_EQ(plain.GetClientSize(), wxSize(360, 180));
        plain.EndModal(wxID_OK);
    });
    EXPECT_EQ(plain.DoModal(), wxID_OK);
}

// Escape cancels the box, Enter ends it with OK; other keys leave it open.
TEST_F(Gui, AboutBoxClosesOnEscapeAndEnter)
{
    // 4321 is a result only this test hands out, so getting it for A means that the key left the
    // box open.
    const std::pair<int, int> cases[] = {
        {WXK_ESCAPE, wxID_CANCEL}, {WXK_RETURN, wxID_OK}, {WXK_NUMPAD_ENTER, wxID_OK}, {'A', 4321}};
    for (const auto& [code, result] : cases) {
        SCOPED_TRACE(code);
        ui::CAboutBox box({dir.path(), L"8.1"}, {});
        // Calls queued this way run in order, so the key is handled before the second call looks
        // whether the box is still modal. Without that second call, the A case would never return
        // from DoModal.
        wxTheApp->CallAfter([&box, code = code] {
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = code;
            key.SetEventObject(&box);
            box.GetEventHandler()->ProcessEvent(key);
        });
        // Ends a box that stayed open, after the key was handled.
        wxTheApp->CallAfter([&box] {
            // Escape and Enter may already have ended the box, and EndModal is valid only for a
            // modal dialog.
            if (box.IsModal())
                box.EndModal(4321);
        });
        EXPECT_EQ(box.DoModal(), result);
    }
}

} // namespace

namespace {
// Checks positions given in dialog units, which scale with the dialog font, against the pixels the
// splash really uses.
TEST_F(Gui, SplashTemplateGeometry)
{
    ui::CSplashScreenDlg splash({dir.path(), L"1"});
    ASSERT_TRUE(splash.Ok());
    const ui::DialogBaseUnits u = splash.BaseUnits();
    EXPECT_GE(u.x, 5);
    EXPECT_GE(u.y, 11);
    const RECT r = ui::MapDialogItem(0, 0, 346, 192, u);
    // The three lines sit inside the template's own frame.
    EXPECT_LE(splash.ItemRect(ui::kSplashVersionId)->bottom, r.bottom);
    // A vertical dialog unit is an eighth of the base height. With a base height of 16, for
    // example, the notice starts at 161 * 16 / 8 = 322 pixels.
    EXPECT_EQ(splash.ItemRect(ui::kSplashNoticeId)->top, ui::MulDiv(161, u.y, 8));
    // The program's own picture decodes and holds the template's frame under test fonts.
    const auto shipped = ui::LoadPicture(std::filesystem::path(VISTREL_TEST_DATA_DIR) / ".." / ".." / "apps" /
                                         "vistrel" / "install" / "AppSplash.bmp");
    ASSERT_TRUE(shipped.has_value());
    // The picture has a fixed pixel size while the frame grows with the font, so this equality
    // depends on the fonts the tests run with.
    EXPECT_EQ(shipped->GetSize(), wxSize(r.right, r.bottom));
}

// The clipboard's listener hears of this program's own offers at once and of another
// owner once the new owner's targets are known.
TEST(ClipboardWatchListener, HearsOwnOffersAndNewOwners)
{
    int heard = 0;
    ui::ClipboardWatch::SetChangeListener([&] { ++heard; });
    // The count is checked with no loop running in between, so the listener must be called from
    // within Offered itself.
    ui::ClipboardWatch::Offered({});
    EXPECT_EQ(heard, 1);
    const int before = heard;
    auto* owner = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // Takes the clipboard through GTK directly, past the program's own offers, so that the watch
    // sees a foreign owner; -1 lets GTK measure the text.
    gtk_clipboard_set_text(owner, "other owner", -1);
    // The new owner's formats arrive only while the loop runs. The wait therefore asks for both a
    // further notification and the text format, since one without the other would not show that
    // the targets are known.
    EXPECT_TRUE(WaitUntil([&] { return heard > before && ui::ClipboardWatch::Offers(wxDataFormat(wxDF_UNICODETEXT)); }));
    // The listener refers to a local counter, so it is removed before the clean-up calls below,
    // which change the clipboard again.
    ui::ClipboardWatch::SetChangeListener({});
    gtk_clipboard_clear(owner);
    ui::ClipboardWatch::Offered({});
}
} // namespace
