/*
 * Allocates, measures and frees strings, covering cut, empty, null and oversized input.
 */
#include "platform/win32/bstr.h"

#include <gtest/gtest.h>

#include <string>

TEST(Bstr, HoldsLengthTextAndTerminator)
{
    // Explicit lengths keep the embedded NUL in the comparison, which a plain literal would end
    // at.
    struct Case { const wchar_t* text; uint32_t length; std::wstring expect; } cases[] = {
        {L"abc", 3, L"abc"},
        {L"abcdef", 2, L"ab"},
        {L"", 0, L""},
        {nullptr, 3, std::wstring(3, L'\0')},
        {L"a\0b", 3, std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        BSTR s = SysAllocStringLen(c.text, c.length);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(SysStringLen(s), c.length);
        EXPECT_EQ(std::wstring(s, c.length), c.expect);
        EXPECT_EQ(s[c.length], L'\0');
        SysFreeString(s);
    }
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    // The length is refused before the one-character text is read.
    EXPECT_EQ(SysAllocStringLen(L"x", 0xFFFFFFFFu), nullptr);
}
