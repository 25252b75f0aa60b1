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

TEST(Unicode, NativeBytesSurviveTheRoundTrip)
{
    // Names in a legacy encoding or broken UTF-8: every byte comes back unchanged.
    struct Case { std::string in; std::wstring wide; } cases[] = {
        {"caf\xE9.vqs", L"caf\xDCE9.vqs"},
        {"caf\xC3\xA9", L"caf\u00e9"},                  // valid UTF-8 decodes as usual
        {"\xC3", L"\xDCC3"},                            // truncated sequence
        {"\xC0\xAF/x", L"\xDCC0\xDCAF/x"},              // overlong form
        {"\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},        // encoded surrogate
        {"\xE2\x82" "a", L"\xDCE2\xDC82" L"a"},         // cut before an ASCII byte
        {"\xEF\xBF\xBD", L"\uFFFD"},                    // a real replacement character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Unicode::FromUtf8Escaped(c.in), c.wide) << c.in;
        EXPECT_EQ(Unicode::ToUtf8(Unicode::FromUtf8Escaped(c.in)), c.in) << c.in;
    }
    EXPECT_TRUE(Unicode::IsEscapedByte(L'\xDCE9'));
    EXPECT_FALSE(Unicode::IsEscapedByte(L'\xDC7F'));
    EXPECT_EQ(Unicode::FromUtf8("caf\xE9"), L"caf\uFFFD");  // the plain decoder still replaces
}
