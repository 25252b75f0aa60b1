// Windowed checks of the tool bar's update message and the background bitmap.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/panel.h>

#include "ui/base/gui_test_support.h"
#include "ui/base/tool_bar.h"
#include "ui/base/ui_dialog.h"
#include "ui/base/ui_frame.h"

namespace {

using ui::test::WaitUntil;

// The tests leave their frames open, so TearDown closes them; the empty callback replaces whatever
// would otherwise run when the last one goes.
struct ToolBarWindows : ::testing::Test {
    void SetUp() override { ui::CUiFrame::SetOnLastFrameClosed([] {}); }
    void TearDown() override { ui::test::CloseEveryFrame(); }
};

// Handles 57635, 33001 and 5100 but not 40999, which makes 40999 the command that an update must
// disable. Only 33001 has an update handler, so only its check mark follows a field.
class View : public CCmdTarget {
    DECLARE_MESSAGE_MAP()
public:
    bool bold = true;
    void OnCut() {}
    void OnBold() {}
    void OnUpdateBold(CCmdUI* ui) { ui->SetCheck(bold ? 1 : 0); }
    void OnReserved() {}
};
BEGIN_MESSAGE_MAP(View, CCmdTarget)
    ON_COMMAND(57635, OnCut)
    ON_COMMAND(33001, OnBold)
    ON_UPDATE_COMMAND_UI(33001, OnUpdateBold)
    ON_COMMAND(5100, OnReserved)
END_MESSAGE_MAP()

TEST_F(ToolBarWindows, UpdateMessageAsksTheParentFrameOnly)
{
    auto* frame = new ui::CUiFrame(nullptr, "editor", wxDefaultPosition, wxSize(400, 300));
    View view;
    frame->SetActiveViewTarget(&view);
    const wxBitmap icon(16, 16);
    const int cut = ui::WindowId(57635), bold = ui::WindowId(33001), none = ui::WindowId(40999);
    const int reserved = ui::WindowId(5100); // outside wx's own id range
    ASSERT_NE(reserved, 5100);

    auto* bar = new ui::kToolBar(frame, wxID_ANY);
    bar->AddTool(cut, "Cut", icon);
    bar->AddSeparator();
    bar->AddCheckTool(bold, "Bold", icon);
    bar->AddTool(none, "Nothing", icon);
    bar->AddTool(reserved, "Reserved", icon);
    bar->Realize();
    // Starts in the state opposite to the expected one, so finding the tool enabled later proves
    // that the message changed it.
    bar->EnableTool(cut, false);

    EXPECT_EQ(SendMsg(bar, ui::kToolBarUpdateMsg), 0);
    EXPECT_TRUE(bar->GetToolEnabled(cut));
    EXPECT_TRUE(bar->GetToolEnabled(bold));
    EXPECT_TRUE(bar->GetToolState(bold));
    EXPECT_FALSE(bar->GetToolEnabled(none));
    EXPECT_TRUE(bar->GetToolEnabled(reserved));
    // A second pass must ask the view again: the check mark set by the first pass has to go.
    view.bold = false;
    SendMsg(bar, ui::kToolBarUpdateMsg);
    EXPECT_FALSE(bar->GetToolState(bold));

    // On a panel there is no command target: nothing changes.
    auto* panel = new wxPanel(frame);
    auto* inner = new ui::kToolBar(panel, wxID_ANY);
    inner->AddTool(cut, "Cut", icon);
    inner->AddTool(none, "Nothing", icon);
    inner->Realize();
    // Both tools now stand opposite to what a refresh would give: the handled command is disabled
    // and the unhandled one enabled. Any update would therefore show in the two checks below.
    inner->EnableTool(cut, false);
    EXPECT_EQ(SendMsg(inner, ui::kToolBarUpdateMsg), 0);
    EXPECT_FALSE(inner->GetToolEnabled(cut));
    EXPECT_TRUE(inner->GetToolEnabled(none));
    // The view is a local and dies at the end of this test, while the frame lives until TearDown,
    // so the frame must let go of it here.
    frame->SetActiveViewTarget(nullptr);
}

TEST_F(ToolBarWindows, UpdatePassReachesEveryToolBarOfTheFrameButNotItsDialogs)
{
    auto* frame = new ui::CUiFrame(nullptr, "editor", wxDefaultPosition, wxSize(400, 300));
    View view;
    frame->SetActiveViewTarget(&view);
    const wxBitmap icon(16, 16);
    const int cut = ui::WindowId(57635), none = ui::WindowId(40999);
    auto* bar = new ui::kToolBar(frame, wxID_ANY);
    bar->AddTool(cut, "Cut", icon);
    bar->AddTool(none, "Nothing", icon);
    bar->Realize();
    bar->EnableTool(cut, false);
    // A tool bar of a dialog the frame owns keeps its own state.
    auto* dialog = new wxDialog(frame, wxID_ANY, "owned");
    auto* inDialog = new ui::kToolBar(dialog, wxID_ANY);
    inDialog->AddTool(none, "Nothing", icon);
    inDialog->Realize();

    ui::UpdateToolBars(frame);
    EXPECT_TRUE(bar->GetToolEnabled(cut));
    EXPECT_FALSE(bar->GetToolEnabled(none));
    // No handler exists for this command, so a pass that entered the dialog would have disabled
    // the tool.
    EXPECT_TRUE(inDialog->GetToolEnabled(none));
    ui::UpdateToolBars(nullptr); // nothing to do
    dialog->Destroy();
    frame->SetActiveViewTarget(nullptr);
}

TEST_F(ToolBarWindows, BackgroundBitmapDrawsAtTheOriginAndKeepsItsSize)
{
    CBitmap red;
    ASSERT_TRUE(red.CreateImage(4, 3, RGB(255, 0, 0)));
    ui::CTransBmp bmp(red);
    auto mask = std::make_unique<CBitmap>();
    ASSERT_TRUE(mask->CreateImage(4, 3));
    bmp.SetMask(std::move(mask));
    EXPECT_EQ(bmp.GetWidth(), 4);
    EXPECT_EQ(bmp.GetHeight(), 3);

    // At the context's origin in pixels, whatever the pixels held.
    CDC target;
    ASSERT_TRUE(target.CreateImageDC(10, 10));
    bmp.Draw(target);
    // The 4 by 3 bitmap covers x 0 to 3 and y 0 to 2. So (3, 2) is its last red pixel, while (4,
    // 0) and (0, 3) are the first ones past its right and lower edges and stay white.
    struct Case {
        int x, y;
        bool red;
    } cases[] = {{0, 0, true}, {3, 2, true}, {4, 0, false}, {0, 3, false}, {9, 9, false}};
    for (const Case& c : cases)
        EXPECT_EQ(target.GetImage()->GetPixel(c.x, c.y), c.red ? RGB(255, 0, 0) : RGB(255, 255, 255))
            << c.x << "," << c.y;

    // Without an image the size reads as 0 and drawing returns early, so the target keeps its
    // white corner.
    ui::CTransBmp empty;
    EXPECT_EQ(empty.GetWidth(), 0);
    empty.Draw(target); // nothing to copy
    EXPECT_EQ(target.GetImage()->GetPixel(9, 9), RGB(255, 255, 255));
}

} // namespace
