/*
 * Checks the list model through its public calls: insertion order and error results, the selection
 * index under changes, and the marks of a multiple-selection list. Entries are mostly one-letter
 * texts, so an expected order can be read as a word. The first two tests run tables of steps or
 * cases, the third one longer sequence.
 */
#include <gtest/gtest.h>

#include "ui/base/core/owner_draw_list_model.h"

namespace {

using ui::OwnerDrawListModel;

// Joins the texts in order, so one comparison checks both content and order.
std::wstring Texts(const OwnerDrawListModel& m)
{
    std::wstring s;
    for (int i = 0; i < m.Count(); ++i)
        s += m.Text(i);
    return s;
}

TEST(OwnerDrawList, InsertsByIndexWithoutSortingAndRejectsBadIndexes)
{
    OwnerDrawListModel m;
    struct Step {
        int index;
        const wchar_t* text;
        int result;
        const wchar_t* after;
    } steps[] = {
        {-1, L"c", 0, L"c"},  {0, L"a", 0, L"ac"}, {1, L"b", 1, L"abc"}, {3, L"d", 3, L"abcd"},
        {5, L"x", OwnerDrawListModel::kErr, L"abcd"}, {-2, L"x", OwnerDrawListModel::kErr, L"abcd"},
    };
    // The steps share one model, so each starts from the list the previous step left. Index 3
    // succeeds because it equals the count then, while 5 is past the four entries.
    for (const Step& s : steps) {
        // The first letter doubles as item data, which lets the check on Data(1) show that data
        // stays with its text.
        EXPECT_EQ(m.Insert(s.index, s.text, uintptr_t(s.text[0])), s.result) << s.index;
        EXPECT_EQ(Texts(m), s.after) << s.index;
    }
    EXPECT_EQ(m.Data(1), uintptr_t(L'b'));
    EXPECT_EQ(m.Data(4), OwnerDrawListModel::kErrData);
    EXPECT_EQ(m.Data(-1), OwnerDrawListModel::kErrData);
    EXPECT_EQ(m.SetData(4, 1), OwnerDrawListModel::kErr);
    EXPECT_EQ(m.SetData(0, 0), 0);
    EXPECT_EQ(m.Data(0), 0u); // zero data is a valid entry, not an error
    EXPECT_EQ(m.Delete(4), OwnerDrawListModel::kErr);
    EXPECT_EQ(m.Delete(1), 3);
    EXPECT_EQ(Texts(m), L"acd");
    m.Reset();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Insert(0, L"z"), 0); // index 0 of an empty list
}

TEST(OwnerDrawList, SelectionFollowsItsEntry)
{
    struct Case {
        const char* op;
        int index;
        int selectionAfter; // selection starts on "c" at 2 of "abcd"
    } cases[] = {
        {"insert", 0, 3}, {"insert", 2, 3}, {"insert", 3, 2}, {"insert", -1, 2},
        {"delete", 0, 1}, {"delete", 2, -1}, {"delete", 3, 2}, {"delete", 9, 2},
        {"select", -1, -1}, {"select", 4, 2}, {"select", 3, 3},
    };
    // Each case gets a fresh "abcd", so no operation affects the next.
    for (const Case& c : cases) {
        OwnerDrawListModel m;
        for (const wchar_t* t : {L"a", L"b", L"c", L"d"})
            m.Insert(-1, t);
        // An assertion, since every expected value below assumes this starting selection.
        ASSERT_EQ(m.SetSelection(2), 2);
        const std::string op = c.op;
        if (op == "insert")
            m.Insert(c.index, L"n");
        else if (op == "delete")
            m.Delete(c.index);
        else
            m.SetSelection(c.index);
        EXPECT_EQ(m.Selection(), c.selectionAfter) << c.op << " " << c.index;
    }
}

TEST(OwnerDrawList, MarksOfAMultipleSelectionListMoveWithTheirEntries)
{
    OwnerDrawListModel m;
    for (const wchar_t* t : {L"a", L"b", L"c", L"d"})
        m.Insert(-1, t);
    // Marks are refused until SetMultiple(true); after it SetSelection is refused instead.
    EXPECT_EQ(m.SetSel(1, true), OwnerDrawListModel::kErr); // single selection
    EXPECT_EQ(m.SelCount(), OwnerDrawListModel::kErr);
    m.SetMultiple(true);
    EXPECT_EQ(m.SetSelection(1), OwnerDrawListModel::kErr);
    EXPECT_EQ(m.SetSel(1, true), 0);
    EXPECT_EQ(m.SetSel(3, true), 0);
    EXPECT_EQ(m.SetSel(4, true), OwnerDrawListModel::kErr);
    EXPECT_EQ(m.SelItems(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(m.SetCaret(1));
    EXPECT_FALSE(m.SetCaret(4));
    // Moves the marks from 1 and 3 to 2 and 4, and the caret from 1 to 2.
    m.Insert(0, L"n");
    EXPECT_EQ(m.Selection(), 2); // the caret follows "b"
    // "b" takes its mark and the caret with it; the mark of "d" drops from 4 to 3.
    m.Delete(2); // "b"
    EXPECT_EQ(m.Selection(), -1);
    EXPECT_EQ(m.SelItems(), (std::vector<int>{3}));
    EXPECT_EQ(Texts(m), L"nacd");
    EXPECT_EQ(m.GetSel(3), 1);
    EXPECT_EQ(m.GetSel(9), OwnerDrawListModel::kErr);
    EXPECT_EQ(m.SetSel(-1, true), 0);
    EXPECT_EQ(m.SelCount(), 4);
    EXPECT_EQ(m.SetSel(-1, false), 0);
    EXPECT_EQ(m.SelCount(), 0);
}

} // namespace
