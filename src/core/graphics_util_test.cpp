#include "core/graphics_util.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/unicode.h"

TEST(GraphicsUtil, ParseHexColorSwapsToColorref)
{
    struct Case {
        const wchar_t* text;
        int32_t color;
    };
    const Case cases[] = {
        {L"#FF0000", 0x0000FF},  {L"#00ff00", 0x00FF00}, {L"#0000FF", 0xFF0000},
        {L"#123456", 0x563412},  {L"#fff", 0xFF0F00},    {L"#", 0},
        {L"#zz", 0},             {L"#12x4", 0x120000},   {L"FF0000", 0x1000000},
        {L"", 0x1000000},        {L" #FF0000", 0x1000000},
        {L"#1FF00FF00", 0xFFFFFF}, // more than 32 bits saturates
        {L"#AB123456", 0x563412}, // bits above 24 are dropped
    };
    for (const auto& c : cases)
        EXPECT_EQ(GraphicsUtil::ParseHexColor(c.text), c.color) << Unicode::ToUtf8(c.text);

    // Only 31 characters after the "#" are read: a 32nd digit is not.
    EXPECT_EQ(GraphicsUtil::ParseHexColor(L"#" + std::wstring(29, L'0') + L"FF"), 0xFF0000);
    EXPECT_EQ(GraphicsUtil::ParseHexColor(L"#" + std::wstring(30, L'0') + L"FF"), 0x0F0000);
}
