// Windowed checks of the owner-drawn list box.
#include <gtest/gtest.h>

#include <map>

#include "ui/base/gui_test_support.h"
#include "ui/base/owner_draw_list.h"
#include "ui/base/ui_frame.h"

namespace {

using ui::COwnerDrawListBox;
using ui::test::WaitUntil;

struct OwnerDrawListWindows : ::testing::Test {
    void SetUp() override { ui::CUiFrame::SetOnLastFrameClosed([] {}); }
    void TearDown() override
    {
        for (ui::CUiFrame* f : std::vector<ui::CUiFrame*>(ui::CUiFrame::Frames()))
            f->Destroy();
        WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
        ui::CUiFrame::SetOnLastFrameClosed({});
    }
};

TEST_F(OwnerDrawListWindows, OwnerMeasuresAndDrawsEntriesWithTheirData)
{
    auto* frame = new ui::CUiFrame(nullptr, "backstage", wxDefaultPosition, wxSize(300, 300));
    auto* list = new COwnerDrawListBox(frame, wxID_ANY, wxPoint(0, 0), wxSize(280, 260));
    struct Item {
        int height;
    } large{55}, small{26}, separator{13};
    list->measureItem = [&](int i) {
        auto* item = static_cast<Item*>(list->GetItemDataPtr(i));
        return item ? item->height : 0; // an entry without data gets the minimum
    };
    std::map<int, unsigned> drawn;
    list->drawItem = [&](wxDC&, const wxRect&, int i, unsigned state) { drawn[i] = state; };

    auto data = [](Item& i) { return reinterpret_cast<uintptr_t>(&i); };
    EXPECT_EQ(list->InsertString(-1, L"Save", data(small)), 0);
    EXPECT_EQ(list->InsertString(0, L"Open", data(large)), 0); // by index, never sorted
    EXPECT_EQ(list->InsertString(1, L"-"), 1);
    EXPECT_EQ(list->GetItemRect(1).height, 1);
    list->SetItemDataPtr(1, &separator);
    EXPECT_EQ(list->InsertString(9, L"x"), COwnerDrawListBox::LB_ERR);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetText(2), L"Save");
    EXPECT_EQ(list->GetItemDataPtr(2), &small);
    EXPECT_EQ(list->GetItemData(3), uintptr_t(-1));

    struct Row {
        int top, height;
    } rows[] = {{0, 55}, {55, 13}, {68, 26}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->GetItemRect(size_t(i)).y, rows[i].top) << i;
        EXPECT_EQ(list->GetItemRect(size_t(i)).height, rows[i].height) << i;
    }

    EXPECT_EQ(list->SetCurSel(2), 2);
    EXPECT_EQ(list->SetCurSel(3), COwnerDrawListBox::LB_ERR);
    EXPECT_EQ(list->GetCurSel(), 2);
    frame->Show();
    list->Refresh();
    ASSERT_TRUE(WaitUntil([&] { return drawn.size() == 3; }));
    EXPECT_TRUE(drawn[2] & COwnerDrawListBox::ODS_SELECTED);
    EXPECT_FALSE(drawn[0] & COwnerDrawListBox::ODS_SELECTED);

    // The selection follows its entry through inserts and deletes.
    list->InsertString(0, L"Recent", data(small));
    EXPECT_EQ(list->GetCurSel(), 3);
    EXPECT_EQ(list->DeleteString(3), 3);
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_EQ(list->DeleteString(3), COwnerDrawListBox::LB_ERR);
    list->ResetContent();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetItemCount(), 0u);
}

TEST_F(OwnerDrawListWindows, DefaultDrawingShowsTheText)
{
    auto* frame = new ui::CUiFrame(nullptr, "plain", wxDefaultPosition, wxSize(200, 120));
    auto* list = new COwnerDrawListBox(frame, wxID_ANY, wxPoint(0, 0), wxSize(180, 100));
    list->AddString(L"Crash");
    list->AddString(L"Scene");
    EXPECT_EQ(list->GetItemRect(1).height, list->GetCharHeight() + 4);
    list->SetCurSel(0);
    frame->Show();
    list->Refresh();
    list->Update();
    EXPECT_EQ(list->GetCurSel(), 0);
}

} // namespace
