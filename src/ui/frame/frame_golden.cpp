// Golden screens of the case frame: the ribbon's HOME tab at 1600 and 800 pixels, the
// backstage Open page, the Help page and the Print page previewing two pages.
#include <gtest/gtest.h>

#include "core/res_string.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "ui/base/backstage_ctrl.h"
#include "ui/base/golden_support.h"
#include "ui/base/ribbon_ctrl.h"
#include "ui/frame/frame_common.h"
#include <wx/statusbr.h>
#include "ui/base/pane_manager.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "drawing/layer.h"
#include "print/print_server_fixture.h"
#include "ui/views/print_preview_page.h"
#include "ui/views/print_preview_view.h"

namespace {

using ui::test::WaitUntil;
using ui::test::golden::CaptureSettled;
using ui::test::golden::ExpectMatchesGolden;

// Fixed answers for what the frame asks of the program, so that the title, user settings and help
// document cannot vary the pictures between machines.
struct GoldenServices : ui::IFrameAppServices {
    std::wstring AppTitle() override { return L"Vistrel 8.1"; }
    CSettingsMgr* UserSettings() override { return nullptr; }
    void OpenNewDocument(const std::wstring&) override {}
    std::optional<std::wstring> HelpDocumentPath(UINT) override { return std::nullopt; }
};

// The fixture owns the document, while each frame only gets a pointer to it in its slot. The frame
// is a bare pointer because wx windows are ended with Destroy, not delete.
struct FrameGolden : ::testing::Test {
    GoldenServices services;
    std::unique_ptr<CDossekDoc> doc;
    ui::kMainFrm* frame = nullptr;

    static void SetUpTestSuite()
    {
        ui::test::golden::SetUpGoldenEnvironment();
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
    }
    static void TearDownTestSuite() { SetResStringLoader({}); }
    void SetUp() override
    {
        // An empty callback: closing the last frame must have no further effect while the tests
        // run.
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        ui::SetFrameAppServices(&services);
        doc = std::make_unique<CDossekDoc>();
        auto* legacy = new kDrawing(L"Sketch", DgmScale());
        legacy->SetProperty(82, L"9");
        doc->GetWorkbook()->Scenes().AddTail(legacy);
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    }
    void TearDown() override
    {
        // Detaches the document first, so the dying frame no longer refers to what the fixture
        // will free.
        if (frame)
            *frame->GetDocumentSlot() = nullptr;
        // Loops over a copy, since destroying frames may change the list being walked.
        for (ui::CUiFrame* f : std::vector<ui::CUiFrame*>(ui::CUiFrame::Frames()))
            f->Destroy();
        // wx deletes top-level windows later, from the event loop. The services are withdrawn only
        // after this wait, as a frame may use them until it is gone.
        WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
        ui::CUiFrame::SetMainFrame(nullptr);
        ui::SetFrameAppServices(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
    }
    // A case frame of the width with its legacy diagram shown (HOME first).
    void ShowFrame(int width)
    {
        frame = new ui::kMainFrm();
        *frame->GetDocumentSlot() = doc.get();
        // The document is in the slot before the chrome is built, so the parts created here can
        // already find it.
        ASSERT_TRUE(frame->CreateChrome());
        ui::CUiFrame::SetMainFrame(frame);
        frame->SetSize(0, 0, width, 600);
        frame->Show();
        // Showing a window can take effect only after events have run, so the scene is activated
        // once the frame is really on screen.
        ASSERT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen(); }));
        frame->ActivateScene(*doc->GetWorkbook()->GetSceneAt(0));
    }
};

TEST_F(FrameGolden, HomeTabAtTwoWidths)
{
    // Each width gets a new frame on the same document, giving the pictures ribbon-home-1600 and
    // ribbon-home-800.
    for (int width : {1600, 800}) {
        ShowFrame(width);
        ui::kRibbonBar* ribbon = frame->GetRibbonBar();
        ribbon->SelectTab(40202);
        ExpectMatchesGolden("ribbon-home-" + std::to_string(width), CaptureSettled(ribbon));
        *frame->GetDocumentSlot() = nullptr;
        // Repeats the order of TearDown; the pointer is then cleared so that TearDown does not
        // write through a destroyed frame.
        frame->Destroy();
        frame = nullptr;
        WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
    }
}

TEST_F(FrameGolden, BackstageOpenAndHelp)
{
    ShowFrame(1024);
    frame->ShowBackstage(true);
    ui::CBackstageCtrl* backstage = frame->GetBackstage();
    // No tab is selected before this capture, so it also fixes which page the backstage opens on.
    ExpectMatchesGolden("backstage-open", CaptureSettled(backstage));
    backstage->SetActiveTab(ui::kBackstageHelpTab);
    ExpectMatchesGolden("backstage-help", CaptureSettled(backstage));
}

TEST_F(FrameGolden, CaseWindowWithItsPanesAndAMapMessage)
{
    // The navigator pinned, the symbol pane unpinned to its strip, the properties
    // pane's hint line, "Ready" and a map message with its button.
    ShowFrame(1024);
    frame->GetPaneManager()->SetPinned(ui::CFrameCommon::kSymbolPaneId, false);
    frame->ShowMessage(3, L"The map could not be loaded.");
    // The state is asserted before the picture is compared, so a wrong pane or status text fails
    // by name and not merely as differing pixels.
    ASSERT_TRUE(frame->GetPaneManager()->IsPinned(ui::CFrameCommon::kNavigatorPaneId));
    ASSERT_TRUE(frame->GetPaneManager()->StripOf(ui::CFrameCommon::kSymbolPaneId)->IsShown());
    ASSERT_EQ(frame->GetStatusBar()->GetStatusText(0).ToStdWstring(), LoadResString(57345));
    // Captures the parent of the client area, because the panes and the message lie outside the
    // client area itself.
    ExpectMatchesGolden("case-window-panes", CaptureSettled(frame->GetClientArea()->GetParent()));
}

TEST_F(FrameGolden, BackstagePrintWithTwoPages)
{
    // Without a print server to start, the test is skipped rather than failed.
    if (!print_test::PrivatePrintServer::Available())
        GTEST_SKIP() << "cupsd is not installed";
    // A local object, so the server lasts for the whole test body, including the capture.
    print_test::PrivatePrintServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(server.AddQueue("Office", true));
    // The case's diagram holds a rectangle; a second diagram a wider one.
    kDrawing* first = doc->GetWorkbook()->GetSceneAt(0);
    first->AddLayer(L"Layer 1")->AddShape(new kCfWrap(new cfRect(SPoint(1000, 500), 2000, 1000, 0)), false);
    auto* second = new kDrawing(L"Detail", DgmScale());
    second->SetProperty(82, L"9");
    second->AddLayer(L"Layer 1")->AddShape(new kCfWrap(new cfRect(SPoint(1000, 500), 3000, 800, 0)), false);
    // Added before the frame is shown; the two diagrams give the preview its two pages.
    doc->GetWorkbook()->Scenes().AddTail(second);
    // Installed before the frame and its backstage exist, and taken back at the end so that later
    // tests start without the page.
    ui::InstallBackstagePrintPage(true);
    ShowFrame(1024);
    frame->ShowBackstage(true);
    ui::CBackstageCtrl* backstage = frame->GetBackstage();
    backstage->SetActiveTab(ui::kBackstagePrintTab);
    // The tab holds a general page pointer; the cast and the two checks after it guard the preview
    // calls that follow.
    auto* page = dynamic_cast<ui::CBackstagePagePrint*>(backstage->Find(ui::kBackstagePrintTab)->page);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->Preview(), nullptr);
    page->OnCommand(ui::PreviewCmd::NumPage);
    // Confirms that the command switched the preview to two pages before the picture is taken.
    ASSERT_EQ(page->Preview()->PagesShown(), 2);
    ExpectMatchesGolden("backstage-print", CaptureSettled(backstage));
    // The backstage is closed before its print page is uninstalled.
    frame->ShowBackstage(false);
    ui::InstallBackstagePrintPage(false);
}

} // namespace
