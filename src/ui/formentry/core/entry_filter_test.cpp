#include "ui/formentry/core/entry_filter.h"

#include <gtest/gtest.h>


namespace {

TEST(EntryFilter, CharactersAllowedByMode)
{
    struct Row {
        int mode;
        const wchar_t* accepted;
        const wchar_t* refused;
    };
    const Row rows[] = {
        {0, L"a\t\n\r-/\x00e9", L""},
        {1, L"a -/\x00e9", L"\t\n\r"},
        {2, L"0189", L"a-,./ "},
        {3, L"azAZ", L"0\x00e9 -"},
        {4, L"aZ09", L" -_."},
        {5, L"09,.", L"-/ a+"},
        {6, L"", L"a0 ,\t"},
        {9, L"a\t-", L""},  // an unknown mode counts as any character
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        for (const wchar_t* c = r.accepted; *c; ++c)
            EXPECT_TRUE(EntryFilter::IsAllowed(r.mode, *c)) << int(*c);
        for (const wchar_t* c = r.refused; *c; ++c)
            EXPECT_FALSE(EntryFilter::IsAllowed(r.mode, *c)) << int(*c);
    }
    EXPECT_TRUE(EntryFilter::IsTextAllowed(5, L"1,234.5"));
    EXPECT_FALSE(EntryFilter::IsTextAllowed(5, L"-1"));
    EXPECT_FALSE(EntryFilter::IsTextAllowed(6, L""));
}

// Typing key by key into a field with capitalised words, the caret at the end.
std::wstring TypeCapitalised(const std::wstring& keys)
{
    std::wstring text;
    for (wchar_t k : keys) {
        const int caret = int(text.size());
        text += EntryFilter::Capitalise(text, caret, caret, k);
    }
    return text;
}

TEST(EntryFilter, CapitalisedWords)
{
    EXPECT_EQ(TypeCapitalised(L"ab cd"), L"Ab Cd");
    EXPECT_EQ(TypeCapitalised(L"1a b\x00e9"), L"1a B\x00e9");
    // A letter typed after a blank in the middle of the text stays as typed.
    EXPECT_EQ(EntryFilter::Capitalise(L"ab cd", 3, 3, L'x'), L'x');
    // The whole text selected, or the selection given backwards.
    EXPECT_EQ(EntryFilter::Capitalise(L"ab", 0, 2, L'q'), L'Q');
    EXPECT_EQ(EntryFilter::Capitalise(L"ab", 2, 0, L'q'), L'Q');
    EXPECT_EQ(EntryFilter::Capitalise(L"ab", 1, 2, L'q'), L'q');
    EXPECT_EQ(EntryFilter::Prospective(L"abcd", 1, 3, L'X'), L"aXd");
    EXPECT_EQ(EntryFilter::Prospective(L"ab", 9, -4, L'X'), L"X");
}

TEST(EntryFilter, OnlyControlXCuts)
{
    EXPECT_TRUE(EntryFilter::IsCutKey(true, false, 'X'));
    EXPECT_FALSE(EntryFilter::IsCutKey(false, false, 'T'));
    EXPECT_FALSE(EntryFilter::IsCutKey(true, false, 'T'));
    EXPECT_FALSE(EntryFilter::IsCutKey(false, true, 'X'));
}

} // namespace
