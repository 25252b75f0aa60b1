// Windowed checks of the form view's signal palette: the shipped palette file gives an
// icon scene whose icons drag the signal commands, and the palette lays them out one
// under another.
#include <gtest/gtest.h>

#include <string>

#include <wx/frame.h>
#include <wx/panel.h>

#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/icon_layer.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "platform/win32/unicode.h"
#include "shapes/cmd_machine.h"
#include "ui/base/gui_test_support.h"
#include "ui/formentry/view_form_entry.h"
#include "ui/views/wnd_icons.h"

void InstallSceneShapeMakers();

namespace {

using ui::test::WaitUntil;

std::wstring PaletteFile()
{
    return Unicode::FromUtf8(std::string(VISTREL_BINARY_DIR) + "/bin/System/FormTools/ltseq.qlms");
}

TEST(FormViewPalette, ShippedFileGivesDraggableSignalIcons)
{
    InstallSceneShapeMakers();
    std::unique_ptr<kWrkBk> book = ui::CViewFormEntry::LoadIconsWorkbook(PaletteFile());
    ASSERT_TRUE(book);
    kDrawing* icons = book->FindSceneByName(L"*Icons*");
    ASSERT_NE(icons, nullptr);
    auto* layer = dynamic_cast<kIconLayerEx*>(icons->FindLayer(L"IconLayer1"));
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 12u);

    auto* top = new wxFrame(nullptr, wxID_ANY, "palette", wxPoint(0, 0), wxSize(300, 900));
    auto* panel = new wxPanel(top);
    auto* wnd = new ui::kWndIcons(panel, wxID_ANY, true, wxPoint(0, 0), wxSize(90, 800));
    top->Show();
    ASSERT_TRUE(WaitUntil([&] { return top->IsShownOnScreen(); }));
    wnd->SetIconDrawing(icons, nullptr, 62, nullptr, true);
    wnd->Relayout();
    EXPECT_EQ(wnd->GetColumnCount(), 1);
    // One column: each icon lies wholly below the one before it (front to back).
    const auto& list = layer->GetShapes().Shapes();
    std::vector<kShape*> shapes(list.rbegin(), list.rend());
    for (size_t i = 1; i < shapes.size(); ++i)
        EXPECT_LT(shapes[i]->GetBounds().top, shapes[i - 1]->GetBounds().bottom) << i;

    // The first drawing's icon (three lamps) stands in front, at the top; the last (a
    // lamp type) at the back, at the bottom.
    EXPECT_GT(shapes.front()->GetBounds().top - shapes.front()->GetBounds().bottom,
              shapes.back()->GetBounds().top - shapes.back()->GetBounds().bottom);
    EXPECT_GT(shapes.front()->GetBounds().top, shapes.back()->GetBounds().top);

    // Pressing the first icon and moving with the button held gives the layout command.
    kToolContext context;
    kCmdMachine machine(icons);
    const SPoint at = shapes[0]->GetCenter();
    event_mouse press(&context, MouseKind::LeftDown, 0x1, at, at);
    layer->Ntfy_mouse(press, machine);
    event_mouse move(&context, MouseKind::Move, 0x1, at, at);
    layer->Ntfy_mouse(move, machine);
    ASSERT_TRUE(context.dragData);
    EXPECT_EQ(context.dragFormat, ClipFormat::Command);
    kCommandRecord record;
    ASSERT_TRUE(kCommandRecord::Read(*context.dragData, record));
    EXPECT_EQ(record.cmd, L"TRSIG_LAYOUT");
    EXPECT_EQ(record.subCmd, L"V3");
    top->Destroy();
    WaitUntil([] { return wxTopLevelWindows.empty(); });
}

} // namespace
