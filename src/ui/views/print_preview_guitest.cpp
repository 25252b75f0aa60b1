// Windowed checks of the print preview: the preview view's pages, commands and scroll
// rule; the bar's captions and hidden buttons; and the backstage's Print page in a real
// case frame with a private print server as the default printer (or none).
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <gtk/gtk.h>

#include <wx/frame.h>

#include "core/log.h"
#include "core/res_string.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "forms/fi_rich_text.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/resources/resource_library.h"
#include "print/print_context.h"
#include "print/print_server_fixture.h"
#include "print/print_test_case.h"
#include "tests/support/english_library.h"
#include "ui/base/backstage_ctrl.h"
#include "ui/base/core/backstage_model.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/host_app.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_frame.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/frame_common.h"
#include "ui/views/print_preview_page.h"
#include "ui/views/print_preview_view.h"
#include "ui/views/form_rich_edit_ctrl.h"
#include "ui/views/view_dgm_editor.h"
#include "ui/views/view_form_rich_edit.h"
#include "ui/views/views_guitest_support.h"

namespace {

using ui::test::WaitUntil;
namespace Cmd = ui::PreviewCmd;

// Share of pixels of an image DC darker than near-white.
double PreviewInk(CDC& image)
{
    cairo_surface_t* s = image.GetImage()->Surface();
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    long ink = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
            ink += p[0] < 200 || p[1] < 200 || p[2] < 200;
        }
    return w * h ? double(ink) / (w * h) : 0;
}

struct ScopedPrintServer {
    print_test::PrivatePrintServer server;
    ScopedPrintServer()
    {
        if (server.Running() && server.AddQueue("Office", true))
            setenv("CUPS_SERVER", server.Socket().c_str(), 1);
    }
    ~ScopedPrintServer() { unsetenv("CUPS_SERVER"); }
};

} // namespace

TEST(PrintPreviewView, PagesCommandsAndTheRepeatedScrollRule)
{
    if (!print_test::PrivatePrintServer::Available())
        GTEST_SKIP() << "cupsd is not installed";
    ScopedPrintServer printer;
    ASSERT_TRUE(printer.server.Running());
    print_test::PrintCase c;
    c.AddDiagram(L"Scene");
    c.AddForm(L"Report", 8.5, 11, {L"Alpha"});
    c.AddForm(L"Card", 5, 7.5, {L"Bravo"}, true);

    auto* top = new wxFrame(nullptr, wxID_ANY, "preview", wxPoint(0, 0), wxSize(900, 700));
    auto* view = new ui::CDossekPrintPreviewView(top);
    view->SetSize(0, ui::CDossekPrintPreviewBar::kHeight, 900, 600);
    top->Show();
    ASSERT_TRUE(WaitUntil([&] { return view->IsShownOnScreen(); }));
    ASSERT_EQ(view->SetPrintView(c.document.get()), 1);
    ASSERT_EQ(view->PageCount(), 3);

    // Each page image is drawn by the job at the shown size, with the page's own paper.
    const int ppi = view->PixelsPerInch();
    EXPECT_GT(ppi, 20);
    for (int i = 0; i < 3; ++i) {
        CDC* image = view->PageImage(i);
        ASSERT_NE(image, nullptr);
        const kPaperSize size = view->Job()->GetPageSize(i);
        EXPECT_EQ(image->GetImage()->Surface() ? cairo_image_surface_get_width(image->GetImage()->Surface()) : 0,
                  int(size.widthInches * ppi));
        EXPECT_GT(PreviewInk(*image), 0.001) << "page " << i + 1;
    }

    // Commands as a table: command, then page, pages shown, zoom step, prev/next enabled.
    struct Step {
        int command;
        int page, shown, zoom;
        bool prev, next;
    } steps[] = {
        {Cmd::Next, 1, 1, 0, true, true},      {Cmd::Next, 2, 1, 0, true, false},
        {Cmd::Next, 2, 1, 0, true, false},     // disabled at the last page
        {Cmd::NumPage, 2, 1, 0, true, false},  // two pages where no second page follows
        {Cmd::Prev, 0, 2, 0, false, true},     {Cmd::Next, 2, 1, 0, true, false},
        {Cmd::Prev, 0, 2, 0, false, true},     {Cmd::ZoomIn, 0, 1, 1, false, true},
        {Cmd::ZoomIn, 0, 1, 2, false, true},   {Cmd::ZoomIn, 0, 1, 2, false, true},  // the last step
        {Cmd::ZoomOut, 0, 1, 1, false, true},  {Cmd::ZoomOut, 0, 2, 0, false, true},
    };
    int row = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(++row));
        EXPECT_TRUE(view->OnCommand(s.command));
        EXPECT_EQ(view->CurrentPage(), s.page);
        EXPECT_EQ(view->PagesShown(), s.shown);
        EXPECT_EQ(view->ZoomStep(), s.zoom);
        EXPECT_EQ(view->Bar()->Button(Cmd::Prev)->IsEnabled(), s.prev);
        EXPECT_EQ(view->Bar()->Button(Cmd::Next)->IsEnabled(), s.next);
    }
    EXPECT_FALSE(view->OnCommand(57607));
    // Two pages shown side by side, within the client area.
    const wxRect first = view->PageRect(0), second = view->PageRect(1);
    EXPECT_LT(first.GetRight(), second.x);
    EXPECT_LE(second.GetRight(), view->GetClientSize().x);

    view->OnCommand(Cmd::NumPage);
    // Scroll codes: the first 0 and a repeated code are dropped; an end of scroll in
    // between lets the next one through.
    struct Scroll {
        int code, page;
    } scrolls[] = {{0, 0}, {1, 1}, {1, 1}, {8, 1}, {1, 2}, {0, 1}, {0, 1}, {2, 0}};
    for (const Scroll& s : scrolls) {
        view->OnVScroll(s.code);
        EXPECT_EQ(view->CurrentPage(), s.page) << "code " << s.code;
    }

    // Closing the preview releases the job and tells its owner.
    int closed = 0;
    view->onClose = [&] { ++closed; };
    view->OnCommand(Cmd::Close);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(view->Job(), nullptr);
    top->Destroy();
    WaitUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

TEST(PrintPreviewView, BarCaptionsComeFromTheLocalisedStringsElseTheTemplate)
{
    auto* top = new wxFrame(nullptr, wxID_ANY, "bar");
    auto* view = new ui::CDossekPrintPreviewView(top);
    ui::CDossekPrintPreviewBar* bar = view->Bar();
    EXPECT_FALSE(bar->Button(Cmd::Close)->IsShown());
    EXPECT_FALSE(bar->Button(Cmd::Print)->IsShown());
    for (int id : {Cmd::NumPage, Cmd::Next, Cmd::Prev, Cmd::ZoomIn, Cmd::ZoomOut})
        EXPECT_TRUE(bar->Button(id)->IsShown()) << id;
    EXPECT_EQ(ui::CDossekPrintPreviewBar::Caption(Cmd::Next), L"&Next Page");
    SetLocalizedStringLoader([](std::wstring_view section, std::wstring_view key, std::wstring_view def) {
        if (section == L"PrintPreview" && key == L"NextPage")
            return std::wstring(L"Weiter");
        return std::wstring(def);
    });
    EXPECT_EQ(ui::CDossekPrintPreviewBar::Caption(Cmd::Next), L"Weiter");
    EXPECT_EQ(ui::CDossekPrintPreviewBar::Caption(Cmd::Prev), L"Pre&v Page");
    SetLocalizedStringLoader({});
    // Without a job only close is available.
    bar->UpdateButtons();
    EXPECT_FALSE(bar->Button(Cmd::Next)->IsEnabled());
    top->Destroy();
    WaitUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

namespace {

struct PrintPageServices : ui::IFrameAppServices {
    std::wstring AppTitle() override { return L"Vistrel 8.1"; }
    CSettingsMgr* UserSettings() override { return nullptr; }
    void OpenNewDocument(const std::wstring&) override {}
    std::optional<std::wstring> HelpDocumentPath(UINT) override { return std::nullopt; }
    wxWindow* CreateClientView(ui::CFrameCommon& frame, int childId, wxWindow* parent) override
    {
        if (childId == ui::CFrameCommon::kRichTextViewId)
            return new ui::CFormRichEditView(frame, parent, ui::WindowId(childId));
        if (childId != ui::CFrameCommon::kLegacyViewId)
            return nullptr;
        return new ui::CViewDgmEditor(frame, parent, ui::WindowId(childId));
    }
};

struct BackstagePrint : test_resources::EnglishLibrarySuite {
    PrintPageServices services;
    std::unique_ptr<CDossekDoc> doc;
    ui::kMainFrm* frame = nullptr;
    std::vector<std::wstring> messages;

    void SetUp() override
    {
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        ui::SetFrameAppServices(&services);
        ui::InstallBackstagePrintPage(true);
        ui::SetAppMessageBox([this](const std::wstring& text, uint32_t) -> intptr_t {
            messages.push_back(text);
            return 1;
        });
        doc = views_test::TwoSceneCase();
        frame = views_test::ShowMainFrame(*doc);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override
    {
        views_test::CloseAllFrames();
        ui::SetFrameAppServices(nullptr);
        ui::SetAppMessageBox({});
        ui::InstallBackstagePrintPage(false);
        ui::CUiFrame::SetOnLastFrameClosed({});
    }
    ui::CBackstagePagePrint* Page()
    {
        ui::CBackstageCtrl::Entry* e = frame->GetBackstage()->Find(ui::kBackstagePrintTab);
        return e ? dynamic_cast<ui::CBackstagePagePrint*>(e->page) : nullptr;
    }
    void OpenPrintTab()
    {
        frame->ShowBackstage(true);
        frame->GetBackstage()->SetActiveTab(ui::kBackstagePrintTab);
    }
};

} // namespace

TEST_F(BackstagePrint, PreviewsTheCaseAndPrintDirectLandsOneJob)
{
    if (!print_test::PrivatePrintServer::Available())
        GTEST_SKIP() << "cupsd is not installed";
    ScopedPrintServer printer;
    ASSERT_TRUE(printer.server.Running());
    ui::CBackstagePagePrint* page = Page();
    ASSERT_NE(page, nullptr);
    OpenPrintTab();
    ASSERT_NE(page->Preview(), nullptr);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(page->Preview()->PageCount(), 2);
    EXPECT_TRUE(WaitUntil([&] { return page->Preview()->IsShownOnScreen() && page->Preview()->PixelsDrawn() > 0; }));
    // Page commands reach the preview; every command counts as handled.
    EXPECT_TRUE(page->OnCommand(Cmd::Next));
    EXPECT_EQ(page->Preview()->CurrentPage(), 1);
    EXPECT_TRUE(page->OnCommand(57607));
    // Leaving the tab ends the preview; coming back builds it again.
    frame->GetBackstage()->SetActiveTab(ui::kBackstageHelpTab);
    EXPECT_EQ(page->Preview(), nullptr);
    frame->GetBackstage()->SetActiveTab(ui::kBackstagePrintTab);
    ASSERT_NE(page->Preview(), nullptr);
    EXPECT_EQ(page->Preview()->CurrentPage(), 0);
    // The preview's close command closes the backstage and the preview.
    page->OnCommand(Cmd::Close);
    EXPECT_FALSE(frame->IsBackstageShown());
    EXPECT_EQ(page->Preview(), nullptr);
    // Closing the backstage also ends it.
    OpenPrintTab();
    ASSERT_NE(page->Preview(), nullptr);
    frame->ShowBackstage(false);
    EXPECT_EQ(page->Preview(), nullptr);

    // Print Direct through the frame's view: one job on the default queue, the case's pages.
    GtkSettings* gtk = gtk_settings_get_default();
    gchar* backends = nullptr;
    g_object_get(gtk, "gtk-print-backends", &backends, nullptr);
    g_object_set(gtk, "gtk-print-backends", "cups", nullptr);
    frame->ActivateScene(*doc->GetWorkbook()->GetSceneAt(0));
    ASSERT_TRUE(WaitUntil([&] { return frame->GetActiveViewTarget() != nullptr; }));
    SendCommand(frame, 57608);
    EXPECT_TRUE(WaitUntil([&] { return printer.server.JobCount("Office") == 1; }));
    g_object_set(gtk, "gtk-print-backends", backends, nullptr);
    g_free(backends);
}

// The preview lays out what the rich-text view holds, edits not yet stored included.
TEST_F(BackstagePrint, ThePreviewTakesTheRichTextBeingEdited)
{
    if (!print_test::PrivatePrintServer::Available())
        GTEST_SKIP() << "cupsd is not installed";
    ScopedPrintServer printer;
    ASSERT_TRUE(printer.server.Running());
    kDrawing* scene = doc->GetWorkbook()->GetSceneAt(0);
    auto* narrative = new fiRichText(WorldRect{0, 2000, 1000, 1000}, L"Narrative");
    narrative->SetText(nullptr, {}, L"old");
    scene->AddLayer(L"Form Entry")->AddShape(narrative, false);
    frame->ActivateClientItem(ui::CFrameCommon::kClientRichText, std::to_wstring(narrative->GetId()), L"Narrative", 0,
                              std::to_wstring(scene->GetId()), L"");
    auto* view = dynamic_cast<ui::CFormRichEditView*>(frame->GetClientView(ui::CFrameCommon::kRichTextViewId));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return view->GetItemId() == narrative->GetId(); }));
    view->GetControl()->ReplaceSelNoUndo(L"Kim Lee");
    view->GetControl()->SetChanged(true);
    OpenPrintTab();
    ASSERT_NE(Page()->Preview(), nullptr);
    EXPECT_NE(narrative->GetText().find(L"Kim Lee"), std::wstring::npos) << narrative->GetText();
    frame->ShowBackstage(false);
    // As the case's close does before the frame goes.
    view->ReleaseDocument();
}

// The preview's own commands arrive at the page: close and print leave the backstage
// first; print then goes on to the main window's print command.
TEST_F(BackstagePrint, ThePreviewsCloseAndPrintLeaveTheBackstage)
{
    if (!print_test::PrivatePrintServer::Available())
        GTEST_SKIP() << "cupsd is not installed";
    ScopedPrintServer printer;
    ASSERT_TRUE(printer.server.Running());
    ui::CBackstagePagePrint* page = Page();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(ui::CUiFrame::MainFrame(), frame);
    std::vector<std::string> lines;
    Log::GetLogger().SetLineObserver([&](std::string_view line) { lines.emplace_back(line); });
    // A busy scope refuses the print command with a log line instead of opening the
    // print dialog, which shows whether the command was sent.
    auto printSent = [&] {
        for (const std::string& line : lines)
            if (line.find("Command 57607 refused") != std::string::npos)
                return true;
        return false;
    };
    struct Row {
        const char* how;
        int command;
        bool viaBar;
        bool prints;
    } rows[] = {
        {"bar close", Cmd::Close, true, false},
        {"bar print", Cmd::Print, true, true},
        {"page close", Cmd::Close, false, false},
        {"page print", Cmd::Print, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.how);
        lines.clear();
        OpenPrintTab();
        ASSERT_NE(page->Preview(), nullptr);
        {
            ui::CBusyScope busy;
            if (r.viaBar)
                page->Preview()->Bar()->Button(r.command)->onClick();
            else
                EXPECT_TRUE(page->OnCommand(r.command));
        }
        EXPECT_FALSE(frame->IsBackstageShown());
        EXPECT_EQ(page->Preview(), nullptr);
        EXPECT_EQ(printSent(), r.prints);
    }
    Log::GetLogger().SetLineObserver(nullptr);
}

TEST_F(BackstagePrint, WithoutAPrinterThePageSaysSoAndShowsNoPreview)
{
    TempDir dir;
    std::vector<std::string> lines;
    Log::GetLogger().SetLineObserver([&](std::string_view line) { lines.emplace_back(line); });
    cupsSetServer((dir / "none.sock").string().c_str());
    OpenPrintTab();
    cupsSetServer(nullptr);
    Log::GetLogger().SetLineObserver(nullptr);
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->Preview(), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], LoadResString(5047));
    // Shown, not logged.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("install a printer"), std::string::npos) << line;
}

// The "Print..." button shows its command's icon, the normal look of its pair, above the text.
TEST_F(BackstagePrint, ThePrintButtonShowsTheNormalLookOfItsIcon)
{
    TempDir dir;
    cupsSetServer((dir / "none.sock").string().c_str());
    OpenPrintTab();
    cupsSetServer(nullptr);
    ASSERT_NE(Page(), nullptr);
    ui::CBackstagePagePrintSidebarDlg& sidebar = Page()->Sidebar();
    const auto ids = sidebar.Images().IconIds();
    EXPECT_EQ(ids.count({41057u, 0}) ? ids.at({41057u, 0}) : 0u, 104053u);
    EXPECT_EQ(ids.count({41057u, 1}) ? ids.at({41057u, 1}) : 0u, 104052u);
    ui::COwnerDrawButton* button = sidebar.PrintButton();
    ASSERT_NE(button, nullptr);
    // The normal look draws in blue: its pixels show inside the button's upper half.
    const wxImage shot = ui::test::golden::CaptureSettled(frame);
    ASSERT_TRUE(shot.IsOk());
    gint ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(frame->m_widget), &ox, &oy);
    const wxPoint at = button->GetScreenPosition() - wxPoint(ox, oy);
    const wxSize size = button->GetSize();
    int blue = 0;
    for (int y = at.y; y < at.y + size.y / 2 && y < shot.GetHeight(); ++y)
        for (int x = at.x; x < at.x + size.x && x < shot.GetWidth(); ++x)
            blue += shot.GetBlue(x, y) > shot.GetRed(x, y) + 100;
    EXPECT_GT(blue, 10);
}

// In a right-to-left run the bar is mirrored (taken from the application, whatever its
// parent is), the pages are not, also under a mirrored parent.
TEST(PrintPreviewView, RightToLeftRunsMirrorTheBarNotThePages)
{
    struct RightToLeft : PrintPageServices {
        bool IsLayoutRightToLeft() override { return true; }
    } rtl;
    ui::IFrameAppServices* before = ui::SetFrameAppServices(&rtl);
    struct Row {
        wxLayoutDirection parent;
    } rows[] = {{wxLayout_LeftToRight}, {wxLayout_RightToLeft}};
    for (const Row& r : rows) {
        auto* top = new wxFrame(nullptr, wxID_ANY, "preview");
        top->SetLayoutDirection(r.parent);
        auto* view = new ui::CDossekPrintPreviewView(top);
        EXPECT_EQ(view->GetLayoutDirection(), wxLayout_LeftToRight) << int(r.parent);
        EXPECT_EQ(view->Bar()->GetLayoutDirection(), wxLayout_RightToLeft) << int(r.parent);
        top->Destroy();
        WaitUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
    ui::SetFrameAppServices(before);
}
