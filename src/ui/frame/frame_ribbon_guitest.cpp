// Windowed checks of the case frame's ribbon and File backstage, driven with synthetic
// input on a real kMainFrm.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "platform/resources/resource_library.h"
#include "tests/support/english_library.h"
#include "tests/support/temp_dir.h"
#include "ui/base/backstage_ctrl.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/menus.h"
#include "ui/base/ribbon_ctrl.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/backstage_pages.h"
#include "ui/frame/frame_common.h"

namespace {

using ui::test::WaitUntil;

// A client view with the zoom command.
class ZoomView : public wxPanel, public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    ZoomView(wxWindow* parent, int id) : wxPanel(parent, id) {}
    // Counts the zoom commands that arrived, which shows that the routing from the ribbon reached
    // this view.
    int zoomIns = 0;
    std::vector<int> brightness;
    void OnZoomIn() { ++zoomIns; }
    // Keeps the control id from the header, so a test can tell which slider sent the notification;
    // the slider's position is not looked at.
    void OnBrightness(NMHDR* header, LRESULT* result)
    {
        brightness.push_back(int(header->idFrom));
        *result = 1;
    }
};
// The update pass enables a ribbon command when something in the routing chain handles it, so
// these entries decide what can be clicked: 33419 becomes enabled while 33431, absent here, stays
// disabled.
BEGIN_MESSAGE_MAP(ZoomView, CMsgTarget)
    ON_COMMAND(33419, OnZoomIn)
    ON_NOTIFY(100, 40513, OnBrightness)
END_MESSAGE_MAP()

// The application: quick access New.
class RibbonApp : public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    // ZoomView has no entry for New, so a count here means that the command travelled past the
    // view to the application target.
    int news = 0;
    void OnNew() { ++news; }
};
BEGIN_MESSAGE_MAP(RibbonApp, CMsgTarget)
    ON_COMMAND(57600, OnNew)
END_MESSAGE_MAP()

struct RibbonServices : ui::IFrameAppServices {
    CSettingsMgr* settings = nullptr;
    std::vector<std::wstring> recent;
    std::vector<std::pair<std::wstring, bool>> opened;
    // Runs after the open has been recorded; a test sets it to make a second frame, as a real open
    // would.
    std::function<void(const std::wstring&)> open;
    // The answer to OpenDocumentCount; above 1 the Exit entry turns into Close.
    int documents = 1;
    // The latest view made for each child id. The pointers are borrowed: the parent window
    // destroys its children, so an entry is stale once its frame is gone.
    std::map<int, ZoomView*> views;
    bool reader = false;
    bool touch = false;
    std::vector<int> optionsShown;
    std::vector<ui::CFrameCommon*> managed;
    bool IsReaderMode() override { return reader; }
    bool IsTouchScreen() override { return touch; }
    void RunCaseManager(ui::CFrameCommon& frame) override { managed.push_back(&frame); }
    void ShowOptions(ui::CFrameCommon&, int startPage) override { optionsShown.push_back(startPage); }
    std::wstring AppTitle() override { return L"Vistrel 8.1"; }
    CSettingsMgr* UserSettings() override { return settings; }
    void OpenNewDocument(const std::wstring&) override {}
    std::optional<std::wstring> HelpDocumentPath(UINT) override { return std::nullopt; }
    int OpenDocumentCount() override { return documents; }
    wxWindow* CreateClientView(ui::CFrameCommon&, int childId, wxWindow* parent) override
    {
        auto* view = new ZoomView(parent, ui::WindowId(childId));
        views[childId] = view;
        return view;
    }
    std::vector<std::wstring> RecentFiles() override { return recent; }
    std::vector<std::wstring> recentFolders;
    std::wstring documentsFolder;
    std::vector<std::wstring> RecentFolders() override { return recentFolders; }
    std::wstring DocumentsFolder() override { return documentsFolder; }
    // The start paths the file prompt was given; it answers `promptAnswer` when set.
    std::vector<std::wstring> prompted;
    std::optional<std::wstring> promptAnswer;
    // The start path is recorded before the answer is decided, so a cancelled prompt is counted
    // too and one without a start folder leaves an empty string. With promptAnswer unset the
    // prompt acts like Cancel and path is unchanged.
    bool PromptFileName(std::wstring& path, bool open) override
    {
        prompted.push_back(path + (open ? L"" : L" (save)"));
        if (!promptAnswer)
            return false;
        path = *promptAnswer;
        return true;
    }
    void OpenDocumentFile(const std::wstring& path, bool addToRecent) override
    {
        opened.emplace_back(path, addToRecent);
        if (open)
            open(path);
    }
};

// Holds the services, settings and application target that the frames use through plain pointers.
// TearDown therefore destroys the frames and waits for them to go before it takes the services
// away; the members themselves live until the fixture ends.
struct RibbonFrames : test_resources::EnglishLibrarySuite {
    RibbonServices services;
    CSettingsMgr settings;
    RibbonApp app;
    TempDir dir{"ribbon_guitest"};

    void SetUp() override
    {
        services.settings = &settings;
        // An empty handler, so that the loss of the last frame, which several tests cause between
        // their rows, has no further effect on the test program.
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        ui::SetFrameAppServices(&services);
        SetAppCmdTarget(&app);
    }
    void TearDown() override
    {
        ui::SetAppMessageBox({});
        SetAppCmdTarget(nullptr);
        // Loops over a copy of the frame list, because destroying a frame may take it out of the
        // list being walked.
        for (ui::CUiFrame* f : std::vector<ui::CUiFrame*>(ui::CUiFrame::Frames())) {
            // The cases belong to the test bodies and are gone by now, so a frame must not find
            // one through its slot while it is destroyed. Tests normally clear the slot
            // themselves; this covers one left early by a failed assertion.
            if (auto* frame = dynamic_cast<ui::CFrameCommon*>(f))
                *frame->GetDocumentSlot() = nullptr;
            f->Destroy();
        }
        // wxWidgets puts off the deletion of a top-level window, so events are pumped until the
        // list is empty; the services pointer is cleared after that.
        WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
        ui::CUiFrame::SetMainFrame(nullptr);
        ui::SetFrameAppServices(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
    }

    // A case of one form and one legacy diagram.
    static std::unique_ptr<CDossekDoc> NewCase()
    {
        auto doc = std::make_unique<CDossekDoc>();
        // Property 82 holds the scene type: 1 for the form, 9 for the legacy diagram. The tests
        // rely on the order of adding, with the form at scene index 0 and the diagram at index 1.
        auto* form = new kDrawing(L"Page 1", DgmScale());
        form->SetProperty(82, L"1");
        doc->GetWorkbook()->Scenes().AddTail(form);
        auto* legacy = new kDrawing(L"Sketch", DgmScale());
        legacy->SetProperty(82, L"9");
        doc->GetWorkbook()->Scenes().AddTail(legacy);
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        return doc;
    }
    ui::kMainFrm* ShowFrame(CDossekDoc& doc, int width = 1600)
    {
        // The case goes into the slot before CreateChrome, because the quick access bar and the
        // Exit caption are worked out from it while the chrome is built. The caller keeps the
        // ownership of the case and has to clear the slot before the case ends.
        auto* frame = new ui::kMainFrm();
        *frame->GetDocumentSlot() = &doc;
        EXPECT_TRUE(frame->CreateChrome());
        ui::CUiFrame::SetMainFrame(frame);
        frame->SetSize(0, 0, width, 900);
        frame->Show();
        // Waits for a ribbon that has a real width, since the tab and control rectangles used for
        // clicks come from its layout.
        EXPECT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen() && frame->GetRibbonBar()->GetClientSize().x > 0; }));
        return frame;
    }
    static std::vector<int> VisibleTabs(ui::kRibbonBar& ribbon)
    {
        // Read from the current layout, so the list holds the tabs laid out for the present
        // context, in layout order.
        std::vector<int> out;
        for (const auto& t : ribbon.CurrentLayout().tabs)
            out.push_back(t.tab->id);
        return out;
    }
    static void Click(wxWindow& window, const wxRect& rect)
    {
        // A failed assertion leaves this helper but not the calling test, which then goes on to
        // its own wait for the effect of the click.
        ASSERT_FALSE(rect.IsEmpty());
        wxUIActionSimulator sim;
        sim.MouseMove(window.ClientToScreen(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)));
        // Lets the window handle the move before the button goes down, so that its hover state
        // matches the place of the click.
        wxYield();
        sim.MouseClick();
    }
};

TEST_F(RibbonFrames, TabsFollowTheClientKindAndZoomInReachesTheView)
{
    // Follows one frame through a form and a legacy scene, then checks the ways input leaves the
    // ribbon: a button to the view, quick access to the application and a slider notification to
    // the view.
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::kRibbonBar& ribbon = *frame->GetRibbonBar();
    EXPECT_EQ(ribbon.GetLabel(), wxString(L"Ribbon Bar"));
    EXPECT_EQ(VisibleTabs(ribbon), std::vector<int>{40641}); // no item yet
    EXPECT_EQ(ribbon.QuickAccess(), (std::vector<int>{57600, 57601, 57603, 40020, 57643, 57644}));

    kWrkBk* wb = doc->GetWorkbook();
    frame->ActivateScene(*wb->GetSceneAt(0));
    // Showing the form replaces the starting mask 0x4, the one without an item, by the sum of
    // these three bits.
    EXPECT_EQ(frame->GetRibbonContext(), 0x8 | 0x8000 | 0x80000);
    EXPECT_EQ(VisibleTabs(ribbon), (std::vector<int>{40203, 40207}));
    frame->ActivateScene(*wb->GetSceneAt(1));
    // The diagram's tabs replace the form's; 40207 is the one tab that both lists share.
    EXPECT_EQ(VisibleTabs(ribbon), (std::vector<int>{40202, 40207, 40211, 40649, 40213, 40209}));

    // The update pass enables what the chain handles; a click runs it on the view.
    ZoomView* view = services.views.at(ui::CFrameCommon::kLegacyViewId);
    // The update pass is run by hand instead of waiting for idle time, so the enabled states are
    // settled before they are read and before the click that needs an enabled button.
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    ASSERT_TRUE(ribbon.GetControl(33419)->enabled);
    EXPECT_FALSE(ribbon.GetControl(33431)->enabled); // Roundabout: no handler yet
    Click(ribbon, ribbon.ControlRect(33419));
    EXPECT_TRUE(WaitUntil([&] { return view->zoomIns == 1; }));

    // Another tab, then a quick access command reaching the application.
    Click(ribbon, ribbon.TabRect(40211));
    EXPECT_TRUE(WaitUntil([&] { return ribbon.ActiveTab() == 40211; }));
    Click(ribbon, ribbon.QuickAccessRect(57600));
    EXPECT_TRUE(WaitUntil([&] { return app.news == 1; }));

    // The image sliders of 195 notify the view with code 100.
    ui::CRibbonItem* modify = ribbon.GetControl(195);
    ASSERT_TRUE(modify);
    // The popup is opened directly with a made-up anchor rectangle. The slider exists once the
    // popup does, so it is looked up by its window name after the wait.
    ribbon.ActivateItem(*modify, wxRect(10, 10, 40, 60));
    ASSERT_TRUE(WaitUntil([&] { return ribbon.HasPopup() && wxWindow::FindWindowByName("slider40513"); }));
    auto* slider = wxWindow::FindWindowByName("slider40513");
    // The event is sent to the real slider control without dragging it. It then takes the ribbon's
    // slider callback, OnRibbonSlider and the routing chain, and ends in OnBrightness with id
    // 40513.
    wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
    moved.SetEventObject(slider);
    slider->ProcessWindowEvent(moved);
    EXPECT_EQ(view->brightness, std::vector<int>{40513});
    SendMsg(&ribbon, ui::kRibbonBar::kClosePopups);
    EXPECT_TRUE(WaitUntil([&] { return !ribbon.HasPopup(); }));

    // A double click on a tab minimises the ribbon to its top row.
    const wxRect tab = ribbon.TabRect(40211);
    wxUIActionSimulator sim;
    sim.MouseMove(ribbon.ClientToScreen(tab.GetPosition() + wxPoint(5, 5)));
    wxYield();
    sim.MouseDblClick();
    EXPECT_TRUE(WaitUntil([&] { return ribbon.IsMinimized(); }));
    // A minimised ribbon lays out no controls, so a control that had a rectangle before now has an
    // empty one.
    EXPECT_TRUE(ribbon.ControlRect(33419).IsEmpty());
    ribbon.SetMinimized(false);

    // While the frame's input is suspended the ribbon takes none.
    frame->SuspendFrameInput();
    EXPECT_FALSE(ribbon.IsEnabled());
    frame->ResumeFrameInput();
    *frame->GetDocumentSlot() = nullptr;
}

TEST_F(RibbonFrames, QuickAccessAndBackstageFollowTheCaseAndTheMode)
{
    struct Case {
        bool readOnly, reader;
        int kind;
        std::vector<int> quick;      // after the first client switch
        std::vector<int> disabledTabs; // by hand, whatever the updates say
    } cases[] = {
        {false, false, DocType_Case, {57600, 57601, 57603, 40020, 57643, 57644}, {}},
        {true, false, DocType_Case, {57600, 57601, 57643, 57644}, {}},
        {false, true, DocType_Case, {57600, 57601, 57603, 40020}, {}},
        {false, false, 8, {57600, 57601, 57603, 57643, 57644}, {8912, 8068, 821}},
    };
    // Each row needs its own frame: the quick access commands and the backstage entries are chosen
    // while the chrome is created, so the mode, the read-only flag and the kind are set before
    // ShowFrame.
    for (const Case& c : cases) {
        services.reader = c.reader;
        auto doc = NewCase();
        doc->SetReadOnly(c.readOnly);
        doc->SetDocPropertyInt(DocPropertyId::DocType, c.kind);
        ui::kMainFrm* frame = ShowFrame(*doc);
        // The client switch runs RibbonActiveViewContextChange, which is what removes 40020 and
        // disables the three tabs for kind 8. The lists are therefore compared after it and not
        // straight after creation.
        frame->ActivateScene(*doc->GetWorkbook()->GetSceneAt(1));
        EXPECT_EQ(frame->GetRibbonBar()->QuickAccess(), c.quick) << c.readOnly << c.reader << c.kind;
        for (int tab : c.disabledTabs) {
            const ui::CBackstageCtrl::Entry* e = frame->GetBackstage()->Find(tab);
            ASSERT_TRUE(e) << tab;
            EXPECT_FALSE(e->enabled) << tab;
            // Being disabled is not enough: without manual update the next update pass could
            // enable the tab again.
            EXPECT_TRUE(e->manualUpdate) << tab;
        }
        // Reader mode lists no New, Save, Save As or Import.
        EXPECT_EQ(frame->GetBackstage()->Find(ui::kBackstageImportTab) == nullptr, c.reader);
        EXPECT_EQ(frame->GetBackstage()->Find(ui::kBackstageSave) == nullptr, c.reader);
        *frame->GetDocumentSlot() = nullptr;
        frame->Destroy();
        // Waits for the old frame to be gone, so that the next row starts with an empty frame
        // list.
        ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    }
    services.reader = false;
}

TEST_F(RibbonFrames, NarrowWindowsCollapseGroupsFromTheRight)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc, 1600);
    frame->ActivateScene(*doc->GetWorkbook()->GetSceneAt(1));
    ui::kRibbonBar& ribbon = *frame->GetRibbonBar();
    // Writes one letter per group, left to right, by using the level's value as an index into
    // "FnC": levels 0, 1 and 2 give "FnC". The checks look for C alone: nowhere at 1600 pixels and
    // at the right end at 520.
    auto levels = [&] {
        std::string s;
        for (const auto& g : ribbon.CurrentLayout().groups)
            s += "FnC"[int(g.level)];
        return s;
    };
    const std::string wide = levels();
    EXPECT_EQ(wide.find('C'), std::string::npos);
    frame->SetSize(0, 0, 520, 900);
    // The new size reaches the ribbon through events, so the levels are read once its client width
    // has followed.
    EXPECT_TRUE(WaitUntil([&] { return ribbon.GetClientSize().x <= 520; }));
    const std::string narrow = levels();
    EXPECT_EQ(narrow.back(), 'C') << narrow;
    // A collapsed group opens as a popup holding its controls.
    const auto& last = ribbon.CurrentLayout().groups.back();
    // Aims at the upper 20 pixels of the collapsed group, so the click lands 10 pixels below its
    // top edge.
    Click(ribbon, wxRect(int(last.rc.left), int(last.rc.top), int(last.rc.right - last.rc.left), 20));
    EXPECT_TRUE(WaitUntil([&] { return ribbon.HasPopup(); }));
    SendMsg(&ribbon, ui::kRibbonBar::kClosePopups);
    EXPECT_TRUE(WaitUntil([&] { return !ribbon.HasPopup(); }));
    *frame->GetDocumentSlot() = nullptr;
}

TEST_F(RibbonFrames, LocationLabelShowsItsTextUngreyedAndHidesWhenEmpty)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc, 1600);
    ui::kRibbonBar& ribbon = *frame->GetRibbonBar();
    // The state is set on the ribbon directly, so the case needs no web diagram scene.
    ribbon.SetRibbonState(0x40 | 0x8000, true); // a web diagram's tabs
    ribbon.SelectTab(40213);
    wxWindow* label = ribbon.ChildOf(40019);
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->IsShown());
    // Labels take text whatever the update pass said of them; commands take none.
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    // This fixes the starting point: the command behind the label is disabled, so the enabled
    // label further down shows that labels do not follow the command's state.
    ASSERT_FALSE(ribbon.GetControl(40019)->enabled); // no handler
    EXPECT_TRUE(ribbon.SetLabelText(40019, L"Main St & 5th"));
    EXPECT_FALSE(ribbon.SetLabelText(40016, L"Set"));
    EXPECT_TRUE(label->IsShown());
    EXPECT_TRUE(label->IsEnabled());
    EXPECT_EQ(static_cast<wxStaticText*>(label)->GetLabelText(), "Main St & 5th");
    // An empty text is accepted like any other, hence true; its effect is to hide the label.
    EXPECT_TRUE(ribbon.SetLabelText(40019, L""));
    EXPECT_FALSE(label->IsShown());
    *frame->GetDocumentSlot() = nullptr;
}

// The map source box shows the library's hint in grey while no source is chosen, and the
// chosen source instead once there is one.
TEST_F(RibbonFrames, MapSourceBoxShowsItsHintWhileNoSourceIsChosen)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc, 1600);
    ui::kRibbonBar& ribbon = *frame->GetRibbonBar();
    ribbon.SetRibbonState(0x40 | 0x8000, true); // a web diagram's tabs
    ribbon.SelectTab(40213);
    auto* box = dynamic_cast<wxChoice*>(ribbon.ChildOf(40918));
    ASSERT_TRUE(box);
    ASSERT_TRUE(WaitUntil([&] { return box->IsShownOnScreen(); }));
    // The grey and the dark pixels of the box's text part.
    const wxColour grey = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    // Counts two kinds of pixels. Grey ones differ from the system's grey text by less than 40
    // summed over the three channels; dark ones have a channel sum below 200, so (60, 60, 60) with
    // 180 counts and (70, 70, 70) with 210 does not. The margins keep the border and the box's
    // right end out of the count.
    const auto look = [&] {
        box->Refresh();
        const wxImage shot = ui::test::golden::CaptureSettled(&ribbon);
        const wxRect rc = box->GetRect();
        std::pair<int, int> greyAndDark{0, 0};
        for (int x = rc.x + 2; x < rc.GetRight() - 28; ++x)
            for (int y = rc.y + 2; y < rc.GetBottom() - 1; ++y) {
                const int r = shot.GetRed(x, y), g = shot.GetGreen(x, y), b = shot.GetBlue(x, y);
                greyAndDark.first += std::abs(r - grey.Red()) + std::abs(g - grey.Green()) + std::abs(b - grey.Blue()) < 40;
                greyAndDark.second += r + g + b < 200;
            }
        return greyAndDark;
    };
    // The hint must be there and in grey alone: more than 20 grey pixels and not one dark pixel.
    const auto [hintGrey, hintDark] = look();
    EXPECT_GT(hintGrey, 20);
    EXPECT_EQ(hintDark, 0);

    // Enabled first, because a disabled box would draw even a chosen entry in grey and the dark
    // count would say nothing.
    box->Enable();
    box->Append("ESRI Custom");
    box->SetSelection(0);
    // The entry's text is drawn dark (its antialiased edges grey), the hint no more.
    const auto [chosenGrey, chosenDark] = look();
    EXPECT_GT(chosenDark, 5);
    (void)chosenGrey;
    // The list keeps its entry while the selection goes, so the hint's return shows that it
    // depends on the selection and not on an empty list.
    box->SetSelection(wxNOT_FOUND);
    const auto [againGrey, againDark] = look();
    EXPECT_GT(againGrey, 20);
    EXPECT_EQ(againDark, 0);
    *frame->GetDocumentSlot() = nullptr;
}

TEST_F(RibbonFrames, BackstageOpensFromFileAndEscapeCloses)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::kRibbonBar& ribbon = *frame->GetRibbonBar();
    Click(ribbon, ribbon.FileButtonRect());
    ASSERT_TRUE(WaitUntil([&] { return frame->IsBackstageShown(); }));
    ui::CBackstageCtrl& backstage = *frame->GetBackstage();
    // Nothing has chosen a tab so far, so this is the default tab that CreateBackstage set.
    EXPECT_EQ(backstage.ActiveTab(), ui::kBackstageOpenTab);
    EXPECT_FALSE(ribbon.IsShownOnScreen());
    // Exit is captioned for one case; Print waits for its page.
    EXPECT_EQ(backstage.Find(ui::kBackstageExit)->caption, L"E&xit");
    EXPECT_FALSE(backstage.Find(ui::kBackstagePrintTab)->enabled);
    // A changed count has no effect by itself; the broadcast makes the frame work out the caption
    // again.
    services.documents = 2;
    ui::CFrameCommon::BroadcastExitCaption();
    EXPECT_EQ(backstage.Find(ui::kBackstageExit)->caption, L"&Close");

    wxUIActionSimulator sim;
    // The key goes to the window with the focus, so this step also depends on the opened backstage
    // having taken it.
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !frame->IsBackstageShown(); }));
    EXPECT_TRUE(ribbon.IsShownOnScreen());
    *frame->GetDocumentSlot() = nullptr;
}

// An activated frame gives the keys back to its shown backstage, wherever in the window
// they were, so that Escape closes it.
TEST_F(RibbonFrames, AnActivatedFrameGivesTheKeysToItsBackstage)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    frame->ShowBackstage(true);
    ui::CBackstageCtrl& backstage = *frame->GetBackstage();
    // A text box outside the backstage takes the focus first. Without it the final check could
    // pass simply because the focus had been in the backstage since it opened.
    auto* other = new wxTextCtrl(frame, wxID_ANY, "", wxPoint(0, 0), wxSize(60, 24));
    other->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == other; }));
    // The activation event is sent straight to the frame, so the test does not depend on the
    // window manager switching between windows.
    wxActivateEvent activate(wxEVT_ACTIVATE, true);
    frame->ProcessWindowEvent(activate);
    EXPECT_TRUE(WaitUntil([&] {
        // The keys may land on the backstage itself or on a control inside its page; Escape has to
        // work from both.
        wxWindow* focus = wxWindow::FindFocus();
        return focus == &backstage || (focus && backstage.IsDescendant(focus));
    }));
    other->Destroy();
    *frame->GetDocumentSlot() = nullptr;
}

TEST_F(RibbonFrames, BackstageEntriesShowTheirCommandsDescriptionInTheirTooltip)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    frame->ShowBackstage(true);
    ui::CBackstageCtrl& backstage = *frame->GetBackstage();
    // A tip is the entry's caption without its "&", a newline and the description. Exit shows its
    // own caption, the one set by OnExitCaption, which for a single case is "E&xit" and so reads
    // "Exit".
    const struct {
        int id;
        const char* tip;
    } cases[] = {
        {ui::kBackstageNew, "New\nCreate a new file"},                     // a command
        {ui::kBackstageSaveAsTab, "Save As\nSave the active file with a new name"}, // a tab
        {ui::kBackstageExit, "Exit\nQuit the application; prompts to save drawings"}, // its own caption
    };
    // Sends a motion event in the backstage's own coordinates while the real pointer stays where
    // it is. The tooltip must therefore follow the position carried by the event.
    auto hover = [&](const wxPoint& at) {
        wxMouseEvent move(wxEVT_MOTION);
        move.SetPosition(at);
        backstage.GetEventHandler()->ProcessEvent(move);
    };
    for (const auto& c : cases) {
        const wxRect rc = backstage.EntryRect(c.id);
        ASSERT_FALSE(rc.IsEmpty()) << c.id;
        hover(wxPoint(rc.x + rc.width / 2, rc.y + rc.height / 2));
        EXPECT_EQ(backstage.GetToolTipText(), c.tip) << c.id;
    }
    // Below the last entry: no tooltip.
    hover(wxPoint(10, backstage.GetClientSize().y - 2));
    EXPECT_EQ(backstage.GetToolTipText(), "");
    *frame->GetDocumentSlot() = nullptr;
}

TEST_F(RibbonFrames, RibbonButtonsShowTheirCaptionAndDescriptionInTheirTooltip)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::kRibbonBar& ribbon = *frame->GetRibbonBar();
    // The rectangles below are read when the array is built, so the scene has to be active and its
    // tab laid out by then.
    frame->ActivateScene(*doc->GetWorkbook()->GetSceneAt(1));
    const struct {
        const char* what;
        wxRect rc;
        const char* tip;
    } cases[] = {
        {"File button", ribbon.FileButtonRect(), "File\nDisplay document options"},
        {"quick access", ribbon.QuickAccessRect(57600), "New\nCreate a new file."},
        {"control", ribbon.ControlRect(33419), "Zoom In\nIncrease the zoom level by a small amount."},
    };
    // As in the backstage test, the position comes with a made event and the real pointer does not
    // move.
    auto hover = [&](const wxPoint& at) {
        wxMouseEvent move(wxEVT_MOTION);
        move.SetPosition(at);
        ribbon.GetEventHandler()->ProcessEvent(move);
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.rc.IsEmpty()) << c.what;
        hover(wxPoint(c.rc.x + c.rc.width / 2, c.rc.y + c.rc.height / 2));
        // wxWidgets gives a null tooltip when none is set, so this is checked before the tip's
        // text is read.
        ASSERT_TRUE(ribbon.GetToolTip()) << c.what;
        EXPECT_EQ(ribbon.GetToolTip()->GetTip(), c.tip) << c.what;
    }
    *frame->GetDocumentSlot() = nullptr;
}

TEST_F(RibbonFrames, BackstageOptionsEntryOpensTheOptionsSheet)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    frame->ShowBackstage(true);
    ui::CBackstageCtrl& backstage = *frame->GetBackstage();
    backstage.UpdateCommandStates(*frame);
    const ui::CBackstageCtrl::Entry* options = backstage.Find(ui::kBackstageOptions);
    ASSERT_NE(options, nullptr);
    // Only a scene on screen has options to show.
    EXPECT_FALSE(options->enabled);
    frame->ActivateScene(*doc->GetWorkbook()->GetSceneAt(1));
    // Shows the backstage again in case the scene switch closed it; on an open one the call does
    // nothing.
    frame->ShowBackstage(true);
    backstage.UpdateCommandStates(*frame);
    EXPECT_TRUE(options->enabled);
    // What a click on the entry runs.
    backstage.onCommand(ui::kBackstageOptions);
    // OnBackstageEntry closes the backstage before it routes the command, so both effects can be
    // checked right after the callback.
    EXPECT_FALSE(frame->IsBackstageShown());
    EXPECT_EQ(services.optionsShown, std::vector<int>{0});
    // Template options: the sheet on its template page, for the legacy editor's scene
    // only; the form view has none.
    EXPECT_TRUE(frame->OnCommand(40654));
    // The second command adds start page 227 behind the 0 of the Options entry; the list grows by
    // one for each opened sheet.
    EXPECT_EQ(services.optionsShown, (std::vector<int>{0, 227}));
    frame->ActivateScene(*doc->GetWorkbook()->GetSceneAt(0));
    ASSERT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientForm);
    frame->OnCommand(40654);
    // The same command with the form view on screen leaves the list as it was, so no sheet was
    // opened.
    EXPECT_EQ(services.optionsShown, (std::vector<int>{0, 227}));
}

TEST_F(RibbonFrames, ManagerRunsTheCaseManagerOverTheFramesCase)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    // The command runs within the call, so the recorded frame can be compared without a wait.
    EXPECT_TRUE(frame->OnCommand(40020));
    EXPECT_EQ(services.managed, std::vector<ui::CFrameCommon*>{frame});
    *frame->GetDocumentSlot() = nullptr;
    frame->OnCommand(40020); // no case: nothing runs
    EXPECT_EQ(services.managed.size(), 1u);
}

TEST_F(RibbonFrames, SaveOfAReadOnlyCaseFileOpensSaveAsWhichRefusesReadOnlyCases)
{
    auto doc = NewCase();
    const std::filesystem::path file = dir.path() / "locked.vqs";
    std::ofstream(file) << "x";
    // Takes away the owner's write permission, the one bit RibbonReadOnlyFile looks at. The case
    // itself is not read-only at this point, so the switch to Save As comes from the file alone.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    doc->SetPathName(file.wstring(), false);
    doc->SetModifiedFlag(true);
    ui::kMainFrm* frame = ShowFrame(*doc);
    frame->ShowBackstage(true);
    ui::CBackstageCtrl& backstage = *frame->GetBackstage();
    ASSERT_TRUE(backstage.Find(ui::kBackstageSave)->enabled);
    Click(backstage, backstage.EntryRect(ui::kBackstageSave));
    EXPECT_TRUE(WaitUntil([&] { return backstage.ActiveTab() == ui::kBackstageSaveAsTab; }));
    EXPECT_TRUE(frame->IsBackstageShown());

    // Save As of a case opened read-only says so (string 221) and saves nothing.
    std::vector<std::wstring> messages;
    // Replaces the modal message box, which would block the test, by a function that keeps the
    // text and answers with button id 1.
    ui::SetAppMessageBox([&](const std::wstring& text, uint32_t) {
        messages.push_back(text);
        return intptr_t(1);
    });
    doc->SetReadOnly(true);
    auto* page = dynamic_cast<ui::CBackstagePageSaveAs*>(backstage.Find(ui::kBackstageSaveAsTab)->page);
    ASSERT_TRUE(page);
    ui::CBackstageListBox& targets = *page->Targets();
    ASSERT_EQ(targets.GetCount(), 3); // Computer, separator, Browse
    // Index 2 is Browse. The selection is set and the list's callback then called by hand, as a
    // user's pick would do.
    targets.SetCurSel(2);
    targets.onSelChange();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], LoadResString(221));
    *frame->GetDocumentSlot() = nullptr;
}

TEST_F(RibbonFrames, ARecentCaseOpensFromTheOpenPage)
{
    const std::filesystem::path kept = dir.path() / "kept.vqs";
    std::ofstream(kept) << "x";
    services.recent = {(dir.path() / "gone.vqs").wstring(), kept.wstring(), L""};
    auto doc = NewCase();
    // The second case is declared outside the callback, because the frame made there keeps using
    // it after the callback has returned.
    auto second = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::kMainFrm* opened = nullptr;
    // Plays the part of the application opening a file: it makes a second frame with its own case
    // but does not make it the main frame, so the first one keeps that place.
    services.open = [&](const std::wstring&) {
        opened = new ui::kMainFrm();
        *opened->GetDocumentSlot() = second.get();
        opened->CreateChrome();
        opened->Show();
    };
    frame->ShowBackstage(true);
    auto* page = dynamic_cast<ui::CBackstagePageOpen*>(frame->GetBackstage()->Find(ui::kBackstageOpenTab)->page);
    ASSERT_TRUE(page);
    ui::CBackstageListBox& list = *page->Recent().List();
    ASSERT_TRUE(WaitUntil([&] { return list.IsShownOnScreen(); }));
    ASSERT_EQ(list.GetCount(), 1); // the missing file and the empty slot are left out
    EXPECT_EQ(list.GetItem(0)->text, L"kept.vqs");
    Click(list, wxRect(0, 0, list.GetClientSize().x, 42));
    // The click works through events, so the test waits for the new frame before it looks at what
    // was recorded.
    ASSERT_TRUE(WaitUntil([&] { return opened != nullptr; }));
    // The flag is false for a file taken from the recent list, while a file chosen in the prompt
    // is opened with true, as the test of the Open page's targets shows.
    EXPECT_EQ(services.opened, (std::vector<std::pair<std::wstring, bool>>{{kept.wstring(), false}}));
    EXPECT_EQ(list.GetCurSel(), -1); // never keeps a selection
    EXPECT_FALSE(frame->IsBackstageShown());
    // The frame that opened the file stays: two frames are now registered.
    EXPECT_EQ(ui::FrameInfos().size(), 2u);
    *opened->GetDocumentSlot() = nullptr;
    *frame->GetDocumentSlot() = nullptr;
}

// The Open page's lists keep the width they were made with as the page grows, and take
// three quarters of their dialog's height less 36 pixels.
TEST_F(RibbonFrames, OpenPageListsKeepTheirWidthAndFollowTheHeight)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc, 1200);
    frame->ShowBackstage(true);
    auto* page = dynamic_cast<ui::CBackstagePageOpen*>(frame->GetBackstage()->Find(ui::kBackstageOpenTab)->page);
    ASSERT_TRUE(page);
    ASSERT_TRUE(WaitUntil([&] { return page->Recent().List()->IsShownOnScreen(); }));
    // The width is measured in the 1200-pixel frame and has to come out the same after the frame
    // has grown to 1600.
    const int made = page->Recent().List()->GetSize().x;
    frame->SetSize(0, 0, 1600, 1000);
    ASSERT_TRUE(WaitUntil([&] { return page->Recent().GetSize().x > 1000; }));
    // The Computer sub-dialog is not the one on screen, yet its list must have followed the new
    // size as well, so both are checked by the same rules.
    for (ui::CBackstagePageSubDialog* dialog :
         {static_cast<ui::CBackstagePageSubDialog*>(&page->Recent()), static_cast<ui::CBackstagePageSubDialog*>(&page->Computer())}) {
        wxWindow* list = dialog == &page->Recent() ? static_cast<wxWindow*>(page->Recent().List())
                                                   : static_cast<wxWindow*>(page->Computer().List());
        EXPECT_EQ(list->GetPosition(), wxPoint(0, 0));
        EXPECT_EQ(list->GetSize().x, made);
        EXPECT_LT(list->GetSize().x, dialog->GetSize().x);
        // The result is truncated, not rounded: a dialog 900 pixels high gives 675 - 36 = 639, and
        // one of 901 gives 639.75, which becomes 639 too.
        EXPECT_EQ(list->GetSize().y, int(float(dialog->GetSize().y) * 0.75f - 36.0f));
    }
    *frame->GetDocumentSlot() = nullptr;
}

TEST_F(RibbonFrames, ArrowKeysInTheRecentListOnlyMoveAndEnterOpens)
{
    const std::filesystem::path first = dir.path() / "first.vqs", second = dir.path() / "second.vqs";
    std::ofstream(first) << "x";
    std::ofstream(second) << "x";
    services.recent = {first.wstring(), second.wstring()};
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    frame->ShowBackstage(true);
    auto* page = dynamic_cast<ui::CBackstagePageOpen*>(frame->GetBackstage()->Find(ui::kBackstageOpenTab)->page);
    ASSERT_TRUE(page);
    ui::CBackstageListBox& list = *page->Recent().List();
    ASSERT_TRUE(WaitUntil([&] { return list.IsShownOnScreen(); }));
    ASSERT_EQ(list.GetCount(), 2);
    // Keys go to the focused window, so the list must hold the focus before the first one is sent.
    list.SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == &list; }));
    wxUIActionSimulator sim;
    // The list starts without a selection, so the first Down arrives at index 0 and the second at
    // index 1.
    sim.Char(WXK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return list.GetCurSel() == 0; }));
    sim.Char(WXK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return list.GetCurSel() == 1; }));
    // Neither move has opened anything and the backstage is still there; Return then opens the
    // entry the keys had reached, the second file.
    EXPECT_TRUE(services.opened.empty());
    EXPECT_TRUE(frame->IsBackstageShown());
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return !services.opened.empty(); }));
    EXPECT_EQ(services.opened, (std::vector<std::pair<std::wstring, bool>>{{second.wstring(), false}}));
    *frame->GetDocumentSlot() = nullptr;
}

TEST_F(RibbonFrames, HoverRepaintsExactlyTheTwoEntriesConcerned)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    frame->ShowBackstage(true);
    auto* page = dynamic_cast<ui::CBackstagePageOpen*>(frame->GetBackstage()->Find(ui::kBackstageOpenTab)->page);
    ASSERT_TRUE(page);
    ui::CBackstageListBox& targets = *page->Targets();
    ASSERT_TRUE(WaitUntil([&] { return targets.IsShownOnScreen(); }));
    std::vector<int> painted;
    // The hook receives the index of each entry that is painted, which makes the repainted area
    // checkable entry by entry.
    targets.paintHook = [&](int index) { painted.push_back(index); };
    wxUIActionSimulator sim;
    // Recent Documents (55 px), then Computer (the next entry).
    sim.MouseMove(targets.ClientToScreen(wxPoint(40, 20)));
    ASSERT_TRUE(WaitUntil([&] { return targets.GetItem(0)->hot && !painted.empty(); }));
    WaitUntil([] { return false; }, std::chrono::milliseconds(50)); // lets the first paint end
    painted.clear();
    sim.MouseMove(targets.ClientToScreen(wxPoint(40, 55 + 20)));
    // Leaving one entry and entering the next must repaint both, so at least two paints are
    // awaited before the list is judged.
    ASSERT_TRUE(WaitUntil([&] { return targets.GetItem(1)->hot && painted.size() >= 2; }));
    // A further 50 milliseconds give a surplus repaint the time to arrive; it would make the list
    // longer than the two expected entries.
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    // Sorted, because the order in which the two entries are painted does not matter here.
    std::sort(painted.begin(), painted.end());
    EXPECT_EQ(painted, (std::vector<int>{0, 1}));
    EXPECT_FALSE(targets.GetItem(0)->hot);
    targets.paintHook = {};
    // A click below the last entry selects nothing.
    const int before = targets.GetCurSel();
    // The middle of this rectangle lies 7 pixels above the lower edge of the list, which is below
    // the last entry.
    Click(targets, wxRect(10, targets.GetClientSize().y - 12, 10, 10));
    // There is no event to wait for when nothing should happen, so a wrong selection gets a fixed
    // time to show itself.
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(targets.GetCurSel(), before);
    *frame->GetDocumentSlot() = nullptr;
}

// Every icon pair is stored as the disabled look under the even number and the normal
// look under the odd one: each page and sub-dialog registers the odd number for its
// commands' normal state and the even one for their disabled state.
TEST_F(RibbonFrames, BackstagePagesShowTheNormalLookOfTheirIcons)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    frame->ShowBackstage(true);
    ui::CBackstageCtrl& backstage = *frame->GetBackstage();
    // IconIds gives the icon number for each pair of command and state. State 0 must have an odd
    // number and another state an even one: a command with icon 101 for state 0 and 100 for state
    // 1 passes. The count check keeps an empty registry from passing unnoticed.
    auto expectLooks = [](const ui::CIconRegistry& images, const std::string& where) {
        EXPECT_GT(images.Count(), 0u) << where;
        for (const auto& [key, icon] : images.IconIds())
            EXPECT_EQ(icon % 2, key.second == 0 ? 1u : 0u)
                << where << ": command " << key.first << ", state " << key.second << ", icon " << icon;
    };
    // Print is not in the list, since it has no built-in page and no factory is installed here.
    for (int tab : {ui::kBackstageOpenTab, ui::kBackstageSaveAsTab, ui::kBackstageShareTab,
                    ui::kBackstageImportTab, ui::kBackstageExportTab, ui::kBackstageHelpTab}) {
        ASSERT_TRUE(backstage.SetActiveTab(tab)) << tab;
        auto* page = dynamic_cast<ui::CBackstagePageBase*>(backstage.Find(tab)->page);
        ASSERT_TRUE(page) << tab;
        expectLooks(page->Images(), "tab " + std::to_string(tab));
    }
    auto* open = dynamic_cast<ui::CBackstagePageOpen*>(backstage.Find(ui::kBackstageOpenTab)->page);
    ASSERT_TRUE(open);
    // The two sub-dialogs keep registries of their own, which the check of the Open page above
    // does not cover.
    expectLooks(open->Recent().Images(), "recent documents");
    expectLooks(open->Computer().Images(), "computer");
    *frame->GetDocumentSlot() = nullptr;
}

// Only the Save As and Export pages know the case frame; the others close the backstage
// through it as the view.
TEST_F(RibbonFrames, OnlyThePagesThatActOnTheCaseKnowItsFrame)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    // The pages are made together with the chrome, so they can be asked without showing the
    // backstage.
    ui::CBackstageCtrl& backstage = *frame->GetBackstage();
    const struct {
        int tab;
        bool knowsFrame;
    } rows[] = {{ui::kBackstageOpenTab, false},  {ui::kBackstageSaveAsTab, true}, {ui::kBackstageShareTab, false},
                {ui::kBackstageImportTab, false}, {ui::kBackstageExportTab, true}, {ui::kBackstageHelpTab, false}};
    for (const auto& row : rows) {
        auto* page = dynamic_cast<ui::CBackstagePageBase*>(backstage.Find(row.tab)->page);
        ASSERT_TRUE(page) << row.tab;
        // Two checks for each row: the owner must be this very frame or null, so a page holding
        // some other frame would fail whichever way the row is written.
        EXPECT_EQ(page->OwnerFrame() == frame, row.knowsFrame) << row.tab;
        EXPECT_EQ(page->OwnerFrame() == nullptr, !row.knowsFrame) << row.tab;
    }
    *frame->GetDocumentSlot() = nullptr;
}

// An entry without a target still brings up the Import page's command; Share and Export
// leave their command as it was.
TEST_F(RibbonFrames, ImportShowsItsCommandForAnEntryWithoutTarget)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    frame->ShowBackstage(true);
    ui::CBackstageCtrl& backstage = *frame->GetBackstage();
    const struct {
        int tab;
        bool shown;
    } rows[] = {{ui::kBackstageImportTab, true}, {ui::kBackstageShareTab, false}, {ui::kBackstageExportTab, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tab);
        ASSERT_TRUE(backstage.SetActiveTab(row.tab));
        auto* page = dynamic_cast<ui::CBackstagePageCommandTargets*>(backstage.Find(row.tab)->page);
        ASSERT_TRUE(page && page->Targets());
        ui::CBackstageListBox& targets = *page->Targets();
        // The entry has just a kind and a text and no target set, which is the case the page has
        // to deal with.
        ui::CBackstageListBoxItem bare;
        bare.kind = ui::CBackstageListBoxItem::kLarge;
        bare.text = L"Bare";
        ASSERT_TRUE(targets.AddItem(bare));
        // Hidden beforehand, so that a visible command afterwards can come from the selection
        // alone.
        page->Command().Hide();
        targets.SetCurSel(targets.GetCount() - 1);
        // Runs the page's reaction to the new last entry by hand; Import then shows its command,
        // while Share and Export leave it hidden.
        targets.onSelChange();
        EXPECT_EQ(page->Command().IsShown(), row.shown);
        EXPECT_EQ(page->ShownSubDialog() == &page->Command(), row.shown);
    }
    *frame->GetDocumentSlot() = nullptr;
}

// A backstage page that cannot be made is logged and gets no tab; the items after it
// are still added. Without a Print page installed the Print tab stays, disabled.
TEST_F(RibbonFrames, ABackstagePageThatCannotBeMadeGetsNoTab)
{
    auto doc = NewCase();
    std::vector<std::string> lines;
    // The observer writes into a local vector, so it has to be taken off again before this test
    // ends.
    Log::GetLogger().SetLineObserver([&lines](std::string_view l) { lines.emplace_back(l); });
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing print page" : "no print page");
        lines.clear();
        if (failing)
            ui::SetBackstagePageFactory(ui::kBackstagePrintTab, [](ui::CFrameCommon&, wxWindow*) { return nullptr; });
        ui::kMainFrm* frame = ShowFrame(*doc);
        // The factory is used while ShowFrame builds the chrome and can go right after it. The
        // registry is shared by the whole program, so a factory left behind would make the Print
        // page fail in later tests too.
        ui::SetBackstagePageFactory(ui::kBackstagePrintTab, nullptr);
        ui::CBackstageCtrl& backstage = *frame->GetBackstage();
        const ui::CBackstageCtrl::Entry* print = backstage.Find(ui::kBackstagePrintTab);
        // The two rows separate the cases: with no factory the tab stays without a page, with a
        // factory that gives null there is no tab at all.
        EXPECT_EQ(print == nullptr, failing);
        if (print) {
            EXPECT_FALSE(print->enabled);
        }
        EXPECT_TRUE(backstage.Find(ui::kBackstageHelpTab));
        EXPECT_TRUE(backstage.Find(ui::kBackstageOptions));
        // find(...) == 0 demands that the line begins with the error mark, so the same text logged
        // at another level would not count.
        const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("[ERR]") == 0 &&
                   l.find("Failed to create 'print' ribbon backstage page") != std::string::npos;
        });
        EXPECT_EQ(logged, failing);
        *frame->GetDocumentSlot() = nullptr;
        frame->Destroy();
        EXPECT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    }
    Log::GetLogger().SetLineObserver({});
}

TEST_F(RibbonFrames, HelpPageButtonsSendTheirCommandsAndStayOpen)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    frame->ShowBackstage(true);
    ui::CBackstageCtrl& backstage = *frame->GetBackstage();
    Click(backstage, backstage.EntryRect(ui::kBackstageHelpTab));
    ASSERT_TRUE(WaitUntil([&] { return backstage.ActiveTab() == ui::kBackstageHelpTab; }));
    auto* help = dynamic_cast<ui::CBackstagePageHelp*>(backstage.Find(ui::kBackstageHelpTab)->page);
    ASSERT_TRUE(help);
    // No help documents installed: Product Information, Learning Center, Contact Us, About.
    std::vector<int> commands;
    for (auto* b : help->Buttons())
        commands.push_back(b->CommandId());
    // The order matters further down: the click on Buttons()[3] counts on 57664 being the last of
    // the four.
    EXPECT_EQ(commands, (std::vector<int>{40647, 41096, 40648, 57664}));
    EXPECT_EQ(help->Buttons()[0]->GetPosition(), wxPoint(33, 72));
    // The icons of the buttons not shown are loaded all the same.
    for (const uint32_t hidden : {33145u, 40157u, 40158u})
        EXPECT_TRUE(help->Images().GetBundle(hidden, 0).IsOk()) << hidden;
    // Caption and description sit in the middle of the button, beside the icon.
    {
        ui::COwnerDrawButton& button = *help->Buttons()[0];
        // The button is drawn through its own callback into a bitmap with state 0, so neither the
        // pointer nor the focus nor the screen's content influences the picture.
        const wxSize size = button.GetSize();
        wxBitmap canvas(size);
        wxMemoryDC dc(canvas);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetFont(button.GetFont());
        button.drawItem(dc, wxRect(size), 0);
        dc.SelectObject(wxNullBitmap);
        const wxImage drawn = canvas.ConvertToImage();
        // Looks for the first and the last row with a pixel whose channel sum is under 500, where
        // white has 765. The scan starts at x = 80, behind the 8-pixel margin, the 64-pixel icon
        // cell and another 8 pixels, so the icon does not count as text.
        int inkTop = -1, inkBottom = -1;
        for (int y = 1; y < size.y - 1; ++y)
            for (int x = 8 + 64 + 8; x < size.x - 1; ++x)
                if (drawn.GetRed(x, y) + drawn.GetGreen(x, y) + drawn.GetBlue(x, y) < 500) {
                    inkTop = inkTop < 0 ? y : inkTop;
                    inkBottom = y;
                    break;
                }
        ASSERT_GE(inkTop, 0);
        // The space above and below the text may differ by up to 6 pixels. In a button 80 pixels
        // high, ink from row 20 to row 55 leaves 20 rows above and 80 - 1 - 55 = 24 below, a
        // difference of 4.
        EXPECT_LE(std::abs(inkTop - (size.y - 1 - inkBottom)), 6) << inkTop << " " << inkBottom;
        // The icon fills most of its 64-pixel cell (its drawing spans 26 of 32 units).
        int iconLeft = -1, iconRight = -1;
        for (int x = 8; x < 8 + 64; ++x)
            for (int y = 8; y < 8 + 64; ++y)
                if (drawn.GetRed(x, y) + drawn.GetGreen(x, y) + drawn.GetBlue(x, y) < 600) {
                    iconLeft = iconLeft < 0 ? x : iconLeft;
                    iconRight = x;
                    break;
                }
        // At full size the drawing is 64 * 26 / 32 = 52 pixels wide; the bound of 44 leaves room
        // for faint edge pixels but rejects an icon drawn at half size.
        EXPECT_GT(iconRight - iconLeft, 44) << iconLeft << " " << iconRight;
    }
    int abouts = 0;
    // Behaves like the fixture's services except that it counts the requests for the About box, so
    // no dialog opens.
    struct AboutServices : RibbonServices {
        int* count = nullptr;
        void ShowAbout() override { ++*count; }
    };
    AboutServices about;
    about.count = &abouts;
    about.settings = &settings;
    ui::SetFrameAppServices(&about);
    Click(*help->Buttons()[3], help->Buttons()[3]->GetClientRect());
    EXPECT_TRUE(WaitUntil([&] { return abouts == 1; }));
    // The buttons of the Help page send their commands without going through OnBackstageEntry's
    // closing step, so the backstage remains.
    EXPECT_TRUE(frame->IsBackstageShown());
    // Puts the fixture's services back while the local ones still exist; the frame goes on asking
    // the registered services until it is destroyed.
    ui::SetFrameAppServices(&services);
    *frame->GetDocumentSlot() = nullptr;
}

} // namespace

// A caption written with "&&" shows one "&": the drawn text ends where the caption with
// one "&" ends, well short of where two would put it.
TEST_F(RibbonFrames, CaptionsShowOneAmpersandForTwo)
{
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    frame->ActivateScene(*doc->GetWorkbook()->GetSceneAt(1));
    ui::kRibbonBar& ribbon = *frame->GetRibbonBar();
    ribbon.SelectTab(40209); // MANAGE
    const wxRect rc = ribbon.ControlRect(33144); // "Erase && Start Over"
    ASSERT_FALSE(rc.IsEmpty());
    wxClientDC dc(&ribbon);
    dc.SetFont(ribbon.GetFont());
    // GetTextExtent measures the characters as given, without treating "&" specially, so two is
    // wider than one by the width of an ampersand.
    const int one = dc.GetTextExtent("Erase & Start Over").x, two = dc.GetTextExtent("Erase && Start Over").x;
    // The caption starts behind a 4-pixel margin, the small icon and a 4-pixel gap; starting the
    // scan here keeps the icon's own pixels out.
    const int start = rc.x + 4 + ribbon.Metrics().SmallIcon() + 4;
    ribbon.Refresh();
    ribbon.Update();
    const wxImage shot = ui::test::golden::CaptureSettled(&ribbon);
    // Ends as the last column that holds a pixel with a channel sum below 600, or stays -1 when
    // nothing is drawn. The scan stops two pixels after the wider text or at the edge of the
    // picture.
    int right = -1;
    for (int x = start; x < std::min(start + two + 2, shot.GetWidth()); ++x)
        for (int y = rc.y; y < rc.GetBottom(); ++y)
            if (shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y) < 600)
                right = x;
    // With one = 100 and two = 110 the last ink must lie between start + 92 and start + 105. A
    // caption drawn with both ampersands would end near start + 110 and fail the second check.
    EXPECT_GT(right, start + one - 8);
    EXPECT_LT(right, start + (one + two) / 2);
    *frame->GetDocumentSlot() = nullptr;
}

namespace {

// The box of the pixels of `cell` that differ from `background`; empty when none.
wxRect InkBox(const wxImage& shot, const wxRect& cell, const wxColour& background)
{
    wxRect box;
    // GetBottom and GetRight name the last row and column inside a wxRect, hence the + 1 to scan
    // the whole cell. The picture's own size limits the loops as well, so a cell that reaches past
    // the edge reads no pixel outside.
    for (int y = cell.y; y < cell.GetBottom() + 1 && y < shot.GetHeight(); ++y)
        for (int x = cell.x; x < cell.GetRight() + 1 && x < shot.GetWidth(); ++x) {
            // The differences of the three channels are added up and have to exceed 90: (200, 200,
            // 200) on (220, 220, 220) gives 60 and is still background, while black on the same
            // ground gives 660 and is ink.
            const int d = std::abs(shot.GetRed(x, y) - background.Red()) + std::abs(shot.GetGreen(x, y) - background.Green()) +
                          std::abs(shot.GetBlue(x, y) - background.Blue());
            if (d > 90)
                box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
        }
    return box;
}

wxRect WxRect(const RECT& r)
{
    // The right and bottom of a RECT lie just outside it, so their distance to left and top is the
    // size: left 10 and right 34 give a width of 24.
    return wxRect(int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top));
}

// The size of the box of the fairly opaque pixels of the icon rendered `size` pixels square.
wxSize OpaqueSize(const wxBitmapBundle& icon, int size)
{
    wxBitmap bmp = icon.GetBitmap(wxSize(size, size));
    const wxImage drawn = bmp.ConvertToImage();
    // The limits start reversed, so the first pixel that counts sets all four of them. If right is
    // still -1 at the end, no pixel did.
    int left = size, top = size, right = -1, bottom = -1;
    for (int y = 0; y < drawn.GetHeight(); ++y)
        for (int x = 0; x < drawn.GetWidth(); ++x)
            if (!drawn.HasAlpha() || drawn.GetAlpha(x, y) > 96) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // Both limits lie inside the box, hence the + 1: columns 3 to 20 are 18 pixels wide. An image
    // without an alpha channel counts as opaque throughout and gives its full size.
    return right < 0 ? wxSize() : wxSize(right - left + 1, bottom - top + 1);
}

} // namespace

// Every ribbon icon fills the cell it is given, whatever width its bundle was registered
// at: large and small buttons and the quick access bar on a touch screen, and a
// collapsed group's icon (registered small, shown large).
TEST_F(RibbonFrames, IconsFillTheirCells)
{
    struct Row {
        bool touch;
        int width;
        const char* what;
    } rows[] = {{true, 1600, "large"}, {true, 1600, "small"}, {true, 1600, "quick"}, {false, 520, "collapsed"}};
    ui::VectorIconCache::Shared().Clear(); // earlier suites ran without the library's icons
    for (const Row& row : rows) {
        // The touch setting is read when the ribbon is created, so it has to be set before
        // ShowFrame; each row gets a new frame for that reason.
        services.touch = row.touch;
        auto doc = NewCase();
        ui::kMainFrm* frame = ShowFrame(*doc, row.width);
        frame->ActivateScene(*doc->GetWorkbook()->GetSceneAt(1));
        ui::kRibbonBar& ribbon = *frame->GetRibbonBar();
        ribbon.SelectTab(40202); // HOME
        const ui::RibbonMetrics m = ribbon.Metrics();
        const ui::RibbonLayout& layout = ribbon.CurrentLayout();
        wxBitmapBundle icon;
        wxRect cell, place;
        int size = 0;
        const std::string what = row.what;
        if (what == "quick") {
            // The first command in the bar is enough, hence the break at the end of the loop body.
            for (const auto& [id, r] : layout.quickAccess) {
                place = WxRect(r);
                size = m.SmallIcon();
                cell = wxRect(place.x + 4, place.y + 4, size, size);
                // The disabled look is registered as state 1. The bundle has to be the one
                // actually drawn, or its size would be compared with another picture.
                icon = ribbon.Images().GetBundle(uint32_t(id), ribbon.IsQuickAccessEnabled(id) ? 0 : 1);
                break;
            }
        } else if (what == "collapsed") {
            for (const auto& g : layout.groups)
                if (g.level == ui::RibbonGroupLevel::Collapsed) {
                    place = WxRect(g.rc);
                    size = m.LargeIcon();
                    // A collapsed group shows its icon 6 pixels below the top and centred across:
                    // a 32-pixel icon in a group 60 pixels wide starts 14 pixels in.
                    cell = wxRect(place.x + (place.width - size) / 2, place.y + 6, size, size);
                    icon = ribbon.Images().GetBundle(g.group->groupId, 0);
                    break;
                }
        } else {
            const bool large = what == "large";
            for (const auto& g : layout.groups)
                for (const auto& c : g.controls) {
                    // Once a usable icon is found, icon.IsOk() makes the two loops skip the rest,
                    // so the first fitting button stays chosen. A button whose bundle is not
                    // usable is passed over for the next one.
                    if (icon.IsOk() || c.large != large || c.item->def->noIcon ||
                        c.item->def->kind != ui::RibbonControlKind::Button)
                        continue;
                    place = WxRect(c.rc);
                    size = large ? m.LargeIcon() : m.SmallIcon();
                    // A large button has its icon centred across and 3 pixels below the top; a
                    // small one has it 4 pixels from the left and centred in height.
                    cell = large ? wxRect(place.x + (place.width - size) / 2, place.y + 3, size, size)
                                 : wxRect(place.x + 4, place.y + (place.height - size) / 2, size, size);
                    icon = ribbon.Images().GetBundle(uint32_t(c.item->id), c.item->enabled ? 0 : 1);
                }
        }
        ASSERT_TRUE(icon.IsOk()) << what;
        // On the touch ribbon the large icon is 48 pixels and the small and quick access ones 24;
        // the collapsed row runs without touch and uses the large size of 32.
        EXPECT_EQ(size, row.touch ? (what == "large" ? 48 : 24) : 32) << what;
        const wxImage shot = ui::test::golden::CaptureSettled(&ribbon);
        // The background is sampled one pixel inside the corner of the whole button or group, a
        // place the icon does not cover, so the test needs no fixed theme colour.
        const wxColour background(shot.GetRed(place.x + 1, place.y + 1), shot.GetGreen(place.x + 1, place.y + 1),
                                  shot.GetBlue(place.x + 1, place.y + 1));
        const wxRect ink = InkBox(shot, cell, background);
        // The expected size comes from the icon's own opaque part at this size, because a drawing
        // need not reach the edges of its bitmap. The ribbon's picture is then compared with that
        // and not with the bare cell.
        const wxSize expected = OpaqueSize(icon, size);
        // Without this an icon that renders almost empty could match an almost empty cell and
        // pass.
        ASSERT_GT(expected.x, size / 2) << what;
        EXPECT_NEAR(ink.width, expected.x, 3) << what;
        EXPECT_NEAR(ink.height, expected.y, 3) << what;
        *frame->GetDocumentSlot() = nullptr;
        frame->Destroy();
        ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    }
    services.touch = false;
}

// The ribbon's popup menus show the icons registered for their commands at the small
// width; commands without a registration stay plain, and a bare menu load has none.
TEST_F(RibbonFrames, PopupMenusShowTheIconsRegisteredForTheirCommands)
{
    ui::VectorIconCache::Shared().Clear(); // earlier suites ran without the library's icons
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::kRibbonBar& ribbon = *frame->GetRibbonBar();
    const struct {
        int menu;
        int commands;
        std::vector<int> withIcons;
    } rows[] = {
        {202, 6, {33265, 33263, 33266, 33267, 33264, 33261}}, // align
        {196, 3, {40516, 40517, 40518}},                      // crop
        {211, 7, {33153, 33154, 33155, 33150, 33151, 33152, 33156}},
        {219, 3, {33160, 33159, 33158}},
        {817, 4, {}}, // GUID commands: no icons registered
    };
    for (const auto& row : rows) {
        // The same menu is loaded twice: through the ribbon, which adds the registered icons, and
        // plainly through LoadMenu, which must not. The test deletes both.
        std::unique_ptr<wxMenu> menu(ribbon.LoadPopupMenu(row.menu));
        std::unique_ptr<wxMenu> bare(ui::LoadMenu(row.menu));
        ASSERT_TRUE(menu && bare) << row.menu;
        int commands = 0;
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSeparator())
                continue;
            ++commands;
            // The items carry window ids; they are turned back into the template's command ids, in
            // which the table above is written.
            const int id = ui::TemplateIdOfWindow(item->GetId());
            // A row with an empty list, such as menu 817, thereby demands that none of its
            // commands has an icon.
            const bool expected = std::find(row.withIcons.begin(), row.withIcons.end(), id) != row.withIcons.end();
            const wxBitmapBundle icon = item->GetBitmapBundle();
            EXPECT_EQ(icon.IsOk(), expected) << row.menu << " " << id;
            if (expected) {
                EXPECT_EQ(icon.GetDefaultSize(), wxSize(16, 16)) << id;
            }
        }
        EXPECT_EQ(commands, row.commands) << row.menu;
        for (wxMenuItem* item : bare->GetMenuItems())
            EXPECT_FALSE(item->GetBitmapBundle().IsOk()) << row.menu;
    }
    *frame->GetDocumentSlot() = nullptr;
    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
}

// The one-shot targets go back to the recent documents before their prompt; the folder
// list remembers a chosen folder other than the default one and never keeps a selection.
TEST_F(RibbonFrames, OpenPageTargetsPromptFromTheirFolders)
{
    const std::wstring folder = (dir.path() / "Cases").wstring();
    std::filesystem::create_directories(dir.path() / "Cases");
    // The default folder is stored without a slash at its end and listed that way in the targets,
    // while the prompt is expected to start with the slash added.
    settings.WriteProfileStringW(L"Save", L"DefaultFolder", folder);
    services.recentFolders = {L"/srv/Other/", folder + L"/"};
    services.documentsFolder = L"/home/u/Documents";
    auto doc = NewCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    frame->ShowBackstage(true);
    auto* page = dynamic_cast<ui::CBackstagePageOpen*>(frame->GetBackstage()->Find(ui::kBackstageOpenTab)->page);
    ASSERT_TRUE(page);
    ui::CBackstageListBox& targets = *page->Targets();
    ASSERT_TRUE(WaitUntil([&] { return page->Recent().List()->IsShownOnScreen(); }));
    ASSERT_EQ(targets.GetCount(), 5);
    EXPECT_EQ(targets.GetItem(1)->detail, folder);
    // Selects a target and calls the page's reaction by hand. A one-shot target resets the
    // selection during that call.
    auto choose = [&](int index) {
        targets.SetCurSel(index);
        targets.onSelChange();
    };
    const std::wstring recentTitle = LoadResString(40530);
    const struct {
        int target;
        std::wstring started;
        int browse; // [Save] DefaultFolderBrowse afterwards
    } oneShots[] = {{1, folder + L"/", -1}, {4, L"", 1}};
    // Target 1, the default folder, starts there and leaves DefaultFolderBrowse unset, so the
    // fallback -1 is read. Target 4 starts with an empty path and sets the value to 1.
    for (const auto& row : oneShots) {
        SCOPED_TRACE(row.target);
        services.prompted.clear();
        choose(2); // Computer first, so the return shows
        EXPECT_EQ(page->SubTitle()->Text(), LoadResString(40531));
        EXPECT_EQ(page->ShownSubDialog(), &page->Computer());
        choose(row.target);
        EXPECT_EQ(services.prompted, (std::vector<std::wstring>{row.started}));
        // Back at index 0, together with the title and the sub-dialog of the recent documents,
        // although Computer was showing just before.
        EXPECT_EQ(targets.GetCurSel(), 0);
        EXPECT_EQ(page->SubTitle()->Text(), recentTitle);
        EXPECT_EQ(page->ShownSubDialog(), &page->Recent());
        EXPECT_EQ(settings.GetProfileInt(L"Save", L"DefaultFolderBrowse", -1), row.browse);
        // promptAnswer is unset, so these prompts end like Cancel, and a cancelled prompt leaves
        // the backstage open.
        EXPECT_TRUE(frame->IsBackstageShown());
    }
    // The separator shows the recent documents.
    choose(2);
    choose(3);
    EXPECT_EQ(page->ShownSubDialog(), &page->Recent());
    EXPECT_EQ(page->SubTitle()->Text(), recentTitle);

    // Folders: the recent ones, a separator, the documents folder.
    choose(2);
    ui::CBackstageListBox& folders = *page->Computer().List();
    ASSERT_EQ(folders.GetCount(), 4);
    EXPECT_EQ(folders.GetItem(0)->text, L"Other");
    EXPECT_EQ(folders.GetItem(1)->text, L"Cases");
    EXPECT_EQ(folders.GetItem(3)->detail, L"/home/u/Documents/");
    services.prompted.clear();
    // The third pick's default replaces the last five letters "Cases" by "CASES/". It still counts
    // as the folder of item 1 despite the other case and the slash, so the remembered folder stays
    // /srv/Other/. The fourth pick empties the default, and the same item is now remembered.
    const struct {
        int item;
        std::wstring defaultFolder;
        std::wstring otherAfter;
    } picks[] = {
        {0, folder, L"/srv/Other/"},
        {0, folder, L"/srv/Other/"}, // the same folder again prompts again
        {1, folder.substr(0, folder.size() - 5) + L"CASES/", L"/srv/Other/"}, // the default folder: not remembered
        {1, L"", folder + L"/"},
    };
    for (const auto& pick : picks) {
        settings.WriteProfileStringW(L"Save", L"DefaultFolder", pick.defaultFolder);
        folders.SetCurSel(pick.item);
        folders.onSelChange();
        // The selection is dropped after each pick; that is what lets the same folder be chosen
        // twice in a row.
        EXPECT_EQ(folders.GetCurSel(), -1);
        EXPECT_EQ(settings.GetProfileStringW(L"Save", L"DefaultOtherFolder", L""), pick.otherAfter) << pick.item;
    }
    // One prompt for each of the four picks, including the third, whose folder was not remembered:
    // remembering and prompting are separate steps.
    EXPECT_EQ(services.prompted, (std::vector<std::wstring>{L"/srv/Other/", L"/srv/Other/", folder + L"/", folder + L"/"}));
    EXPECT_TRUE(services.opened.empty());
    // Clicking the same folder twice prompts twice.
    services.prompted.clear();
    // Here real clicks replace the direct calls, so the wait after each one makes sure the first
    // prompt has come before the second click.
    for (int n = 1; n <= 2; ++n) {
        Click(folders, folders.GetItemRect(0));
        ASSERT_TRUE(WaitUntil([&] { return services.prompted.size() == size_t(n); })) << n;
        EXPECT_EQ(folders.GetCurSel(), -1);
    }

    // A confirmed prompt closes the backstage and opens the file, added to the recent list.
    services.promptAnswer = folder + L"/a.vqs";
    folders.SetCurSel(0);
    folders.onSelChange();
    // The answer of the prompt is opened, not the start folder, and the flag is true, so the file
    // joins the recent list.
    EXPECT_EQ(services.opened, (std::vector<std::pair<std::wstring, bool>>{{folder + L"/a.vqs", true}}));
    EXPECT_FALSE(frame->IsBackstageShown());
    *frame->GetDocumentSlot() = nullptr;
}

// A targets page made with items lists the non-null ones in order and starts on the
// first; made without, it has no selection and chooses nothing.
TEST_F(RibbonFrames, ATargetsPageMadeWithItemsStartsOnTheFirst)
{
    // A minimal page of its own, so that the base class's handling of the items is seen without
    // the behaviour of the real pages.
    struct Page : ui::CBackstagePageHasTargetsBase {
        std::vector<const ui::CBackstageListBoxItem*> items;
        std::vector<std::wstring> chosen;
        Page() : CBackstagePageHasTargetsBase(808) {}
        bool OnInitDialog() override
        {
            // The base has to be initialised before the labels and the list are added. This runs
            // as part of CreatePage, so the items must be assigned to the page before that call.
            CBackstagePageHasTargetsBase::OnInitDialog();
            CreateLabelsAndTargets(L"Title", L"Subtitle", items);
            return true;
        }
        // Notes each choice by its text; a page that chooses nothing is recognised by an empty
        // list.
        void OnTargetChanged(ui::CBackstageListBoxItem* item) override { chosen.push_back(item->text); }
    };
    ui::CBackstageListBoxItem first, second;
    first.kind = second.kind = ui::CBackstageListBoxItem::kLarge;
    first.text = L"First";
    second.text = L"Second";
    const struct {
        std::vector<const ui::CBackstageListBoxItem*> items;
        std::vector<std::wstring> listed;
        int selected;
    } rows[] = {
        {{nullptr, &first, nullptr, &second}, {L"First", L"Second"}, 0},
        {{}, {}, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.items.size());
        // A plain window is enough as the parent: the page needs neither a case nor a case frame.
        // Destroying it at the end of the row takes the page along as its child.
        auto* parent = new wxFrame(nullptr, wxID_ANY, "targets");
        auto* page = new Page;
        page->items = row.items;
        ASSERT_TRUE(page->CreatePage(parent));
        ui::CBackstageListBox& targets = *page->Targets();
        std::vector<std::wstring> listed;
        for (int i = 0; i < targets.GetCount(); ++i)
            listed.push_back(targets.GetItem(i)->text);
        EXPECT_EQ(listed, row.listed);
        EXPECT_EQ(targets.GetCurSel(), row.selected);
        // The expected choices are the first selected + 1 names. For selected 0 that is "First"
        // once, which shows that the starting selection is reported like a pick; for -1 the range
        // is empty.
        EXPECT_EQ(page->chosen, std::vector<std::wstring>(row.listed.begin(), row.listed.begin() + (row.selected + 1)));
        parent->Destroy();
    }
}
