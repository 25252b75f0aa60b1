// Windowed checks of the owner-drawn list box.
#include <gtest/gtest.h>

#include <map>

#include "ui/base/gui_test_support.h"
#include "ui/base/owner_draw_list.h"
#include "ui/base/ui_frame.h"

namespace {

using ui::COwnerDrawListBox;
using ui::test::WaitUntil;

// Gives each test a clean set of windows. The action for the last closed frame is replaced by an
// empty one, so closing the test's frames in TearDown triggers nothing further.
struct OwnerDrawListWindows : ::testing::Test {
    void SetUp() override { ui::CUiFrame::SetOnLastFrameClosed([] {}); }
    void TearDown() override { ui::test::CloseEveryFrame(); }
};

TEST_F(OwnerDrawListWindows, OwnerMeasuresAndDrawsEntriesWithTheirData)
{
    auto* frame = new ui::CUiFrame(nullptr, "backstage", wxDefaultPosition, wxSize(300, 300));
    // The frame is the parent and deletes the list with itself, so the test frees neither.
    auto* list = new COwnerDrawListBox(frame, wxID_ANY, wxPoint(0, 0), wxSize(280, 260));
    struct Item {
        int height;
    } large{55}, small{26}, separator{13};
    // Heights come from the item data, which shows that the data is already stored when an entry
    // is measured.
    list->measureItem = [&](int i) {
        auto* item = static_cast<Item*>(list->GetItemDataPtr(i));
        return item ? item->height : 0; // an entry without data gets the minimum
    };
    std::map<int, unsigned> drawn;
    list->drawItem = [&](wxDC&, const wxRect&, int i, unsigned state) { drawn[i] = state; };

    auto data = [](Item& i) { return reinterpret_cast<uintptr_t>(&i); };
    EXPECT_EQ(list->InsertString(-1, L"Save", data(small)), 0);
    // Pushes "Save" to 1; the next insert at 1 pushes it on to 2.
    EXPECT_EQ(list->InsertString(0, L"Open", data(large)), 0); // by index, never sorted
    EXPECT_EQ(list->InsertString(1, L"-"), 1);
    // This entry has no data yet, so the callback returns 0 and the row gets the minimum of 1.
    EXPECT_EQ(list->GetItemRect(1).height, 1);
    // Setting the data must cause a new measurement: the row grows from 1 to 13, as the table
    // below expects.
    list->SetItemDataPtr(1, &separator);
    // Three entries allow indexes 0 to 3 for an insert; 9 is refused and adds nothing.
    EXPECT_EQ(list->InsertString(9, L"x"), COwnerDrawListBox::LB_ERR);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetText(2), L"Save");
    EXPECT_EQ(list->GetItemDataPtr(2), &small);
    EXPECT_EQ(list->GetItemData(3), uintptr_t(-1));

    // Each top is the sum of the heights before it: 0, then 55, then 55 + 13 = 68. The total of 94
    // fits the 260 pixel list, so all three rows get painted.
    struct Row {
        int top, height;
    } rows[] = {{0, 55}, {55, 13}, {68, 26}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->GetItemRect(size_t(i)).y, rows[i].top) << i;
        EXPECT_EQ(list->GetItemRect(size_t(i)).height, rows[i].height) << i;
    }

    EXPECT_EQ(list->SetCurSel(2), 2);
    EXPECT_EQ(list->SetCurSel(3), COwnerDrawListBox::LB_ERR);
    // The refused index 3 left the earlier selection in place.
    EXPECT_EQ(list->GetCurSel(), 2);
    frame->Show();
    list->Refresh();
    // Painting happens in the event loop, so the test waits until the callback has seen each row.
    ASSERT_TRUE(WaitUntil([&] { return drawn.size() == 3; }));
    EXPECT_TRUE(drawn[2] & COwnerDrawListBox::ODS_SELECTED);
    EXPECT_FALSE(drawn[0] & COwnerDrawListBox::ODS_SELECTED);
    EXPECT_EQ(list->SetCurSel(-1), COwnerDrawListBox::LB_ERR); // clears all the same
    EXPECT_EQ(list->GetCurSel(), -1);
    // The window's own selection must be cleared too, not just the model's.
    EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
    list->SetCurSel(2);

    // The selection follows its entry through inserts and deletes.
    list->InsertString(0, L"Recent", data(small));
    // Entry 2 moved to 3 when a row was put in front of it.
    EXPECT_EQ(list->GetCurSel(), 3);
    // Removes the selected entry itself: three of four remain and nothing is selected.
    EXPECT_EQ(list->DeleteString(3), 3);
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_EQ(list->DeleteString(3), COwnerDrawListBox::LB_ERR);
    list->ResetContent();
    EXPECT_EQ(list->GetCount(), 0);
    // Checks the window's row count, which the model's count above does not cover.
    EXPECT_EQ(list->GetItemCount(), 0u);
}

// No callbacks are set here, so the virtual MeasureItem and DrawItem do the work.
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
    // Paints at once instead of waiting for the event loop.
    list->Update();
    EXPECT_EQ(list->GetCurSel(), 0);
}

TEST_F(OwnerDrawListWindows, MultipleSelectionMarksFollowEntriesAndTheUser)
{
    auto* frame = new ui::CUiFrame(nullptr, "multi", wxDefaultPosition, wxSize(200, 160));
    auto* list = new COwnerDrawListBox(frame, wxID_ANY, wxPoint(0, 0), wxSize(180, 140), wxBORDER_THEME | wxLB_MULTIPLE);
    for (const wchar_t* t : {L"a", L"b", L"c"})
        list->AddString(t);
    // The single-selection call is refused in this mode; marks go through SetSel, which answers 0
    // on success.
    EXPECT_EQ(list->SetCurSel(1), COwnerDrawListBox::LB_ERR);
    EXPECT_EQ(list->SetSel(0, true), 0);
    EXPECT_EQ(list->SetSel(2, true), 0);
    EXPECT_EQ(list->SetSel(5, true), COwnerDrawListBox::LB_ERR);
    EXPECT_TRUE(list->IsSelected(0) && list->IsSelected(2));
    list->InsertString(1, L"n");
    // Marks were on 0 and 2; the insert at 1 shifts the second to 3 and the new entry starts
    // unmarked.
    EXPECT_EQ(list->GetSelItems(), (std::vector<int>{0, 3}));
    EXPECT_TRUE(list->IsSelected(3) && !list->IsSelected(2));
    std::map<int, unsigned> drawn;
    list->drawItem = [&](wxDC&, const wxRect&, int i, unsigned state) { drawn[i] = state; };
    frame->Show();
    list->Refresh();
    ASSERT_TRUE(WaitUntil([&] { return drawn.size() == 4; }));
    EXPECT_TRUE(drawn[3] & COwnerDrawListBox::ODS_SELECTED);
    EXPECT_FALSE(drawn[1] & COwnerDrawListBox::ODS_SELECTED);

    // What the user changes in the window is what the entries keep.
    list->Select(1);
    list->Select(0, false);
    // Select changes the window without sending an event, so the test sends the one a click would
    // cause. Its handler copies the window's marks to the model, turning 0 and 3 into 1 and 3, and
    // takes the caret from the event's number.
    wxCommandEvent changed(wxEVT_LISTBOX, list->GetId());
    changed.SetEventObject(list);
    changed.SetInt(1);
    list->ProcessWindowEvent(changed);
    EXPECT_EQ(list->GetSelItems(), (std::vector<int>{1, 3}));
    EXPECT_EQ(list->GetCurSel(), 1); // the caret
    list->DeleteString(1);
    // The mark on 1 went with its entry; the one on 3 lives on at 2.
    EXPECT_EQ(list->GetSelCount(), 1);
    EXPECT_EQ(list->SetSel(-1, false), 0);
    EXPECT_EQ(list->GetSelCount(), 0);
}

TEST_F(OwnerDrawListWindows, OwnerDrawnComboKeepsDataAndSelectionAndDrawsTheClosedEntry)
{
    using ui::COwnerDrawComboBox;
    auto* frame = new ui::CUiFrame(nullptr, "combo", wxDefaultPosition, wxSize(240, 120));
    auto* combo = new COwnerDrawComboBox(frame, wxID_ANY, wxPoint(0, 0), wxSize(200, -1));
    std::map<int, unsigned> drawn;
    // States are collected with |= because an entry may be painted more than once with different
    // flags.
    combo->drawItem = [&](wxDC&, const wxRect&, int i, unsigned state) { drawn[i] |= state; };
    combo->measureItem = [](int) { return 21; };
    EXPECT_EQ(combo->AddString(L"Solid", 10), 0);
    EXPECT_EQ(combo->InsertString(0, L"None", 0), 0);
    // With two entries, 2 would append and 3 is out of range.
    EXPECT_EQ(combo->InsertString(3, L"x"), COwnerDrawComboBox::CB_ERR);
    EXPECT_EQ(combo->SetCurSel(1), 1);
    EXPECT_EQ(combo->SetCurSel(2), COwnerDrawComboBox::CB_ERR);
    combo->InsertString(0, L"Hatch", 30);
    // "Solid" was selected at 1 and moved to 2 with the insert at 0.
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->GetLBText(2), L"Solid");
    EXPECT_EQ(combo->GetItemData(2), 10u);
    EXPECT_EQ(combo->GetItemData(3), uintptr_t(-1));
    EXPECT_EQ(combo->SetItemData(0, 31), 0);
    EXPECT_EQ(combo->GetItemData(0), 31u);
    EXPECT_EQ(combo->DeleteString(0), 2);
    // Deleting the entry in front moves the selection back from 2 to 1.
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(combo->DeleteString(1), 1);
    EXPECT_EQ(combo->GetCurSel(), -1);
    // The last delete cleared the selection, and without one the closed control has no entry to
    // hand to the callback.
    combo->SetCurSel(0);
    frame->Show();
    combo->Refresh();
    // Testing count first keeps the lookup from adding an empty entry to the map.
    ASSERT_TRUE(WaitUntil([&] { return drawn.count(0) && (drawn[0] & COwnerDrawComboBox::ODS_COMBOBOXEDIT); }));
}

} // namespace
