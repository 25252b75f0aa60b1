/*
 * Checks the ComboList functions against small tables built by hand. Matching, drop-down rows and
 * arrow keys run through arrays of cases, each giving the input and the expected result. The
 * typing test is instead one sequence, in which last carries the state from call to call, so its
 * steps depend on their order.
 */
#include "ui/formentry/core/combo_list.h"

#include <gtest/gtest.h>

namespace {

// Codes and texts start with different letters where it matters: "b" finds row 3 by code (B1) but
// row 2 by text (Beta three), so a search in the wrong column shows up.
kEditTable ComboCodes()
{
    kEditTable t(L"codes");
    t.AddRow(L"A1", L"Alpha one", L"x");
    t.AddRow(L"A2", L"Alpha two", L"y");
    t.AddRow(L"A3", L"Beta three", L"z");
    t.AddRow(L"B1", L"Gamma", L"");
    return t;
}

TEST(ComboList, FindMatchByMode)
{
    const kEditTable t = ComboCodes();
    struct Row {
        const wchar_t* text;
        int length;
        int mode;
        int row;
        const wchar_t* matched;
    };
    // "g" in mode 3 begins no code and falls through to the texts. "alpha T" needs all 7
    // characters to tell "Alpha two" from "Alpha one". Length -1 accepts "a2" but not "a". Mode 7
    // is out of range and acts as 0, and "A1x" is longer than the code it starts with.
    const Row rows[] = {
        {L"a", 1, 1, 0, L"A1"},       {L"b", 1, 1, 3, L"B1"},         {L"b", 1, 2, 2, L"Beta three"},
        {L"g", 1, 3, 3, L"Gamma"},    {L"gam", 3, 1, -1, L""},        {L"alpha T", 7, 2, 1, L"Alpha two"},
        {L"a2", -1, 3, 1, L"A2"},     {L"a", -1, 1, -1, L""},         {L"a", 1, 0, -1, L""},
        {L"a", 1, 4, -1, L""},        {L"a", 1, 7, -1, L""},          {L"A1x", 3, 1, -1, L""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::wstring(r.text) + L" mode " + std::to_wstring(r.mode));
        // Fresh for each case, so an expected empty string proves that a miss leaves matched
        // untouched.
        std::wstring matched;
        EXPECT_EQ(ComboList::FindMatch(t, r.text, r.length, r.mode, &matched), r.row);
        EXPECT_EQ(matched, r.matched);
    }
}

TEST(ComboList, CompletesForwardTypingOnly)
{
    kEditTable t;
    t.AddRow(L"A1", L"one");
    t.AddRow(L"A2", L"two");
    t.AddRow(L"B1", L"three");
    // Must start empty; a previous text beginning with "a" would make the first step look like a
    // deletion.
    std::wstring last;
    // a -> A1 with the 1 selected.
    ComboList::Completion c = ComboList::CompleteTyping(t, 1, true, L"a", last);
    EXPECT_EQ(c.row, 0);
    EXPECT_EQ(c.editText, L"A1");
    EXPECT_EQ(c.code, L"A1");
    EXPECT_EQ(c.text, L"one");
    // One character was typed, so the selection covers 1 to 2, the added "1".
    EXPECT_EQ(c.selStart, 1);
    EXPECT_EQ(c.selEnd, 2);
    // Backspace removes the completion: no completing again.
    c = ComboList::CompleteTyping(t, 1, true, L"a", last);
    // last was "A1" after the completion and "a" begins it, so the typed text is handed on as
    // text, without a code.
    EXPECT_EQ(c.row, -1);
    EXPECT_EQ(c.editText, L"a");
    EXPECT_EQ(c.code, L"");
    EXPECT_EQ(c.text, L"a");
    // Cleared, then b -> B1.
    c = ComboList::CompleteTyping(t, 1, true, L"", last);
    // This step also resets last to empty, which lets "b" complete next.
    EXPECT_EQ(c.text, L"");
    c = ComboList::CompleteTyping(t, 1, true, L"b", last);
    EXPECT_EQ(c.editText, L"B1");
    // Trailing blanks: the entry equal to the text without them.
    last.clear();
    c = ComboList::CompleteTyping(t, 1, true, L"a2 ", last);
    // "a2 " as three characters matches nothing; without the blank it equals the code A2.
    EXPECT_EQ(c.row, 1);
    EXPECT_EQ(c.editText, L"A2");
    // Three characters were typed but "A2" has two, so the start is cut to 2 and nothing is
    // selected.
    EXPECT_EQ(c.selStart, 2);
    // Without a drop-down nothing completes and nothing is taken.
    last.clear();
    c = ComboList::CompleteTyping(t, 1, false, L"a", last);
    EXPECT_EQ(c.row, -1);
    // The typed "a" is not passed on as text either, unlike the case of a list with no match.
    EXPECT_EQ(c.text, L"");
}

TEST(ComboList, LimitToList)
{
    const kEditTable t = ComboCodes();
    EXPECT_TRUE(ComboList::IsTypable(t, 1, L"a"));
    // A complete entry counts as its own beginning, so the last character can still be typed.
    EXPECT_TRUE(ComboList::IsTypable(t, 1, L"A3"));
    EXPECT_FALSE(ComboList::IsTypable(t, 1, L"A4"));
    EXPECT_FALSE(ComboList::IsTypable(t, 0, L"A"));  // no completion: nothing can be typed
}

TEST(ComboList, ShortListKeepsListOrderAndCurrentValue)
{
    kEditTable full;
    full.AddRow(L"A1", L"one", L"e1");
    full.AddRow(L"A2", L"two", L"e2");
    full.AddRow(L"A3", L"three", L"e3");
    // The codes come in as A3, A1 with a blank after the comma, and A2 is the current value; the
    // result follows full's order.
    const kEditTable s = ComboList::BuildShortList(full, L"A3, A1", L"A2");
    EXPECT_EQ(s.GetCodes(), (std::vector<std::wstring>{L"A1", L"A2", L"A3"}));
    // The extra of each row has to travel with it.
    EXPECT_EQ(s.GetExtras(), (std::vector<std::wstring>{L"e1", L"e2", L"e3"}));
    // Blank pieces and repeated commas add no code.
    EXPECT_EQ(ComboList::BuildShortList(full, L" ,A3,, ", L"").GetCodes(), std::vector<std::wstring>{L"A3"});
    // An empty short list gives no rows even though the current code exists in full.
    EXPECT_EQ(ComboList::BuildShortList(full, L"", L"A2").GetCount(), 0);
    EXPECT_EQ(ComboList::BuildShortList(full, L"Z9", L"").GetCount(), 0);
}

TEST(ComboList, DropDownRowsAndHint)
{
    kEditTable t;
    t.AddRow(L"A1", L"one");
    t.AddRow(L"A2", L"two");
    const std::wstring hint = L"(F12 - Select & Go)";
    struct Row {
        int mode, suggested, columns;
        std::vector<std::wstring> first, second;
    };
    // Mode 0 behaves as the text mode. In mode 2 a suggestion opens a second column for the hint
    // alone. In modes 3 and 4 the hint follows the text, whichever column that is in.
    const Row rows[] = {
        {1, 1, 2, {L"A1", L"A2"}, {L"", L""}},
        {0, -1, 1, {L"one", L"two"}, {L"", L""}},
        {2, 0, 2, {L"one", L"two"}, {hint, L""}},
        {3, 0, 2, {L"A1", L"A2"}, {L"one  " + hint, L"two"}},
        {4, 1, 2, {L"one", L"two  " + hint}, {L"A1", L"A2"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        const ComboList::DropRows d = ComboList::FillRows(t, r.mode, r.suggested, hint);
        EXPECT_EQ(d.columns, r.columns);
        EXPECT_EQ(d.first, r.first);
        EXPECT_EQ(d.second, r.second);
    }
    // Built without a suggestion, so the second column holds the bare texts that SelectText
    // compares.
    const ComboList::DropRows d3 = ComboList::FillRows(t, 3, -1, hint);
    EXPECT_EQ(ComboList::SelectText(d3, 3, L"two"), 1);
    // A2 stands in the code column, which mode 3 does not search.
    EXPECT_EQ(ComboList::SelectText(d3, 3, L"A2"), -1);
    EXPECT_EQ(ComboList::SelectText(d3, 3, L""), -1);
    // Code and text point to different rows here, and the code wins.
    EXPECT_EQ(ComboList::FindCurrentRow(t, L"A2", L"one"), 1);
    EXPECT_EQ(ComboList::FindCurrentRow(t, L"", L"one"), 0);
    EXPECT_EQ(ComboList::ShownText(t, 1, 1, L"", L""), L"A2");
    EXPECT_EQ(ComboList::ShownText(t, 2, -1, L"Q", L"typed"), L"typed");
    // Without a row, mode 3 shows neither the code nor the text it was given.
    EXPECT_EQ(ComboList::ShownText(t, 3, -1, L"Q", L"typed"), L"");
}

TEST(ComboList, ArrowKeys)
{
    struct Row {
        bool down;
        int count;
        bool open, shortList;
        int current;
        ComboList::ArrowResult result;
        int after;
    };
    using R = ComboList::ArrowResult;
    // The last value is current after the call: Open, ShowFullList and Nothing must leave it
    // alone. The first case has no rows, so even the -1 stays.
    const Row rows[] = {
        {true, 0, true, false, -1, R::Nothing, -1},  {true, 3, false, false, -1, R::Move, 0},
        {false, 3, false, false, -1, R::Move, 2},    {true, 3, false, false, 1, R::Open, 1},
        {true, 3, true, false, 1, R::Move, 2},       {true, 3, true, false, 2, R::Nothing, 2},
        {true, 3, true, true, 2, R::ShowFullList, 2}, {false, 3, true, false, 0, R::Nothing, 0},
        {false, 3, true, false, 2, R::Move, 1},
    };
    for (const Row& r : rows) {
        // Arrow writes through its reference, so it gets a copy of the case's value.
        int current = r.current;
        EXPECT_EQ(ComboList::Arrow(r.down, r.count, r.open, r.shortList, current), r.result);
        EXPECT_EQ(current, r.after);
    }
}

} // namespace
