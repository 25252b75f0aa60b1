#include "platform/win32/unicode.h"

#include <gtest/gtest.h>

TEST(Unicode, RoundTripsAcrossEncodings)
{
    const std::wstring text = L"a\u00e9\u20ac\U0001F600z";
    EXPECT_EQ(Unicode::FromUtf8(Unicode::ToUtf8(text)), text);
    EXPECT_EQ(Unicode::FromUtf16(Unicode::ToUtf16(text)), text);
    EXPECT_EQ(Unicode::FromUtf16LEBytes(Unicode::ToUtf16LEBytes(text)), text);
    EXPECT_EQ(Unicode::ToUtf16(text).size(), 6u); // the emoji is a surrogate pair
    EXPECT_EQ(Unicode::ToUtf8(L"\u20ac"), "\xE2\x82\xAC");
}

TEST(Unicode, MalformedInputBecomesReplacementCharacter)
{
    struct Case { std::string in; std::wstring out; } cases[] = {
        {"\xC3", L"\uFFFD"},             // truncated sequence
        {"\xC0\xAF", L"\uFFFD"},         // overlong form
        {"\xED\xA0\x80", L"\uFFFD"},     // encoded surrogate
        {"a\xFF" "b", L"a\uFFFDb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unicode::FromUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(Unicode::FromUtf16(u"\xD800x"), L"\uFFFDx"); // lone high surrogate
}

TEST(Unicode, Windows1252)
{
    EXPECT_EQ(Unicode::FromWindows1252("\x80\xE9\x93"), L"\u20ac\u00e9\u201c");
    EXPECT_EQ(Unicode::ToWindows1252(L"\u20ac\u00e9\u4e00"), "\x80\xE9?");
}
