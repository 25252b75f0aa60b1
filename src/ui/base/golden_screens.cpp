// Golden screens: gallery views captured from their windows and compared with stored
// pictures in tests/data/golden/. A pixel differs when a channel is off by more than
// kChannelTolerance; a screen fails when more than kDifferingShare of its pixels differ
// or its size changed. A failure leaves <build>/golden-diff/<name>.actual.png and
// <name>.diff.png. VISTREL_REFRESH_GOLDENS=1 (tools/refresh-goldens) rewrites the
// stored pictures instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <wx/calctrl.h>
#include <wx/datectrl.h>
#include <wx/frame.h>
#include <wx/generic/calctrlg.h>
#include <wx/image.h>
#include <wx/timectrl.h>
#include <wx/timer.h>

#include "platform/resources/resource_library.h"
#include "ui/base/gallery_views.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/menus.h"
#include "ui/base/ui_frame.h"
#include "ui/base/small_controls.h"
#include "ui/base/ui_dialog.h"

namespace {

using ui::test::WaitUntil;
namespace fs = std::filesystem;

struct GoldenScreens : ::testing::Test {
    static void SetUpTestSuite() { ui::test::golden::SetUpGoldenEnvironment(); }
};

using ui::test::golden::CaptureSettled;
using ui::test::golden::ExpectMatchesGolden;
using ui::test::golden::DrawWatch;
using ui::test::golden::FromPixbuf;
using ui::test::golden::Grab;
using ui::test::golden::SamePixels;

// Pickers and calendars show a fixed day instead of today.
void FixDates(wxWindow* w)
{
    const wxDateTime fixed(15, wxDateTime::Mar, 2001, 10, 30, 0);
    if (auto* cal = dynamic_cast<wxGenericCalendarCtrl*>(w))
        cal->SetDate(fixed);
    else if (auto* cal2 = dynamic_cast<wxCalendarCtrlBase*>(w))
        cal2->SetDate(fixed);
    else if (auto* time = dynamic_cast<wxTimePickerCtrl*>(w))
        time->SetValue(fixed);
    else if (auto* date = dynamic_cast<wxDatePickerCtrl*>(w))
        date->SetValue(fixed);
    for (wxWindow* child : w->GetChildren())
        FixDates(child);
}

std::vector<int> TemplateIds()
{
    std::vector<int> ids;
    for (const ResourceDirectory::Entry& e : ResourceLibrary::Current()->Directory().Entries())
        if (!e.type.IsName() && e.type.Number() == RT_DIALOG && !e.id.IsName())
            ids.push_back(int(e.id.Number()));
    return ids;
}

// Every template as the gallery shows it, bare with its init records.
TEST_F(GoldenScreens, EveryTemplate)
{
    const std::vector<int> ids = TemplateIds();
    ASSERT_FALSE(ids.empty());
    for (int id : ids) {
        SCOPED_TRACE(id);
        const size_t before = wxTopLevelWindows.GetCount();
        wxWindow* top = ui::ShowTemplateWindow(nullptr, id);
        if (!top) {
            ADD_FAILURE() << "template " << id << " does not build";
            continue;
        }
        top->Move(0, 0);
        FixDates(top);
        const wxImage shot = CaptureSettled(top);
        top->Destroy();
        WaitUntil([before] { return wxTopLevelWindows.GetCount() == before; });
        ExpectMatchesGolden("template-" + std::to_string(id), shot);
    }
}

TEST_F(GoldenScreens, IconSheet)
{
    const size_t before = wxTopLevelWindows.GetCount();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Icons", wxPoint(0, 0));
    new ui::CIconSheet(frame);
    frame->SetClientSize(ui::CIconSheet::kRowWidth, 2 * ui::CIconSheet::kRowHeight);
    frame->Show();
    const wxImage shot = CaptureSettled(frame);
    frame->Destroy();
    WaitUntil([before] { return wxTopLevelWindows.GetCount() == before; });
    ExpectMatchesGolden("icon-sheet", shot);
}

TEST_F(GoldenScreens, ColourDialog)
{
    std::array<int32_t, 16> custom;
    custom.fill(ui::CustomColors::kWhite);
    custom[0] = 0x4080FF;
    const size_t before = wxTopLevelWindows.GetCount();
    auto* dlg = new ui::KCPColorDialog(nullptr, 0x0000FF, custom);
    dlg->Move(0, 0);
    dlg->Show();
    const wxImage shot = CaptureSettled(dlg);
    dlg->Destroy();
    WaitUntil([before] { return wxTopLevelWindows.GetCount() == before; });
    ExpectMatchesGolden("colour-dialog", shot);
}

// Grabs a pop-up menu from inside its own loop once it is drawn and two grabs agree,
// then closes it.
class MenuGrabber : public wxTimer {
public:
    explicit MenuGrabber(wxMenu& menu) : m_menu(menu), m_watch(gtk_widget_get_toplevel(menu.m_menu)) {}
    wxImage shot;

    void Notify() override
    {
        GtkWidget* top = gtk_widget_get_toplevel(m_menu.m_menu);
        if (++m_rounds > 80 || (gtk_widget_get_mapped(top) && m_watch.draws > 0 && Settled(top))) {
            Stop();
            gtk_menu_shell_cancel(GTK_MENU_SHELL(m_menu.m_menu));
        }
    }

private:
    bool Settled(GtkWidget* top)
    {
        GdkWindow* gw = gtk_widget_get_window(top);
        GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
        if (!pb)
            return false;
        wxImage now = FromPixbuf(pb);
        g_object_unref(pb);
        const bool same = SamePixels(now, shot);
        shot = now;
        return same;
    }
    wxMenu& m_menu;
    DrawWatch m_watch;
    int m_rounds = 0;
};

std::vector<int> MenuIds()
{
    std::vector<int> ids;
    for (const ResourceDirectory::Entry& e : ResourceLibrary::Current()->Directory().Entries())
        if (!e.type.IsName() && e.type.Number() == RT_MENU && !e.id.IsName())
            ids.push_back(int(e.id.Number()));
    return ids;
}

// Every menu as the gallery pops it up, with the states the frame gives its items.
TEST_F(GoldenScreens, Menus)
{
    ui::CUiFrame::SetOnLastFrameClosed([] {});
    auto* frame = new ui::CUiFrame(nullptr, "Menus", wxPoint(0, 0), wxSize(300, 200));
    frame->Show();
    ASSERT_TRUE(WaitUntil([frame] { return frame->IsShownOnScreen(); }));
    const std::vector<int> ids = MenuIds();
    ASSERT_FALSE(ids.empty());
    for (int id : ids) {
        SCOPED_TRACE(id);
        std::unique_ptr<wxMenu> menu(ui::LoadMenu(id));
        ASSERT_TRUE(menu);
        MenuGrabber grab(*menu);
        grab.Start(30);
        EXPECT_EQ(ui::TrackPopupMenu(*menu, wxPoint(10, 10), *frame, *frame), 0);
        grab.Stop();
        ExpectMatchesGolden("menu-" + std::to_string(id), grab.shot);
    }
    frame->Destroy();
    WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
    ui::CUiFrame::SetOnLastFrameClosed({});
}

} // namespace
