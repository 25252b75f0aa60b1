/*
 * Tests which formats are accepted, the text they produce and the row number templates. The
 * refused formats include text conversions, length modifiers, "*", positional arguments, two
 * conversions, none at all, and a width or precision above 512.
 */
#include "core/safe_format.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

TEST(SafeFormat, AcceptsOneNumericConversion)
{
    struct Case {
        const wchar_t* format;
        SafeFormat::Kind kind;
    };
    using K = SafeFormat::Kind;
    const Case cases[] = {
        {L"%d", K::Integer},     {L"%05d", K::Integer},    {L"%-+8i", K::Integer}, {L"%x", K::Integer},
        {L"%u items", K::Integer}, {L"%.2f", K::Real},     {L"%10.3e", K::Real},   {L"%G", K::Real},
        {L"100%% %d", K::Integer}, {L"%s", K::Invalid},    {L"%n", K::Invalid},    {L"%ld", K::Invalid},
        {L"%*d", K::Invalid},    {L"%d%d", K::Invalid},    {L"%d %f", K::Invalid}, {L"text", K::Invalid},
        {L"%", K::Invalid},      {L"%513d", K::Invalid},   {L"%.9999f", K::Invalid}, {L"%%", K::Invalid},
        {L"%1$d", K::Invalid},   {L"%c", K::Invalid},      {L"%p", K::Invalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeFormat::Classify(c.format), c.kind) << c.format;
}

TEST(SafeFormat, FormatsInTheCLocale)
{
    std::wstring out;
    EXPECT_TRUE(SafeFormat::FormatInt(L"No. %03d%%", 7, out));
    EXPECT_EQ(out, L"No. 007%");
    EXPECT_TRUE(SafeFormat::FormatInt(L"%x", -1, out));
    EXPECT_EQ(out, L"ffffffff");
    // A well-formed format is still refused when its conversion is of the other kind.
    EXPECT_FALSE(SafeFormat::FormatInt(L"%f", 1, out));
    EXPECT_FALSE(SafeFormat::FormatReal(L"%d", 1.0, out));
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the text that the pointer refers to.
    std::string keep = old ? old : "C";
    // Where this locale is not installed, setlocale changes nothing and the expected text is the
    // same.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a decimal comma must not leak in
    EXPECT_TRUE(SafeFormat::FormatReal(L"%.2f EUR", 3.14159, out));
    std::setlocale(LC_NUMERIC, keep.c_str());
    EXPECT_EQ(out, L"3.14 EUR");
    EXPECT_TRUE(SafeFormat::FormatReal(L"%f", 1e300, out));
    // 1e300 has 301 digits before the point, then come the point and six decimals.
    EXPECT_EQ(out.size(), 308u);
}

TEST(SafeFormat, RowNumbers)
{
    EXPECT_EQ(SafeFormat::RowNumber(L"Row", 3, 9), L"Row 3");
    EXPECT_EQ(SafeFormat::RowNumber(L"# of #", 3, 9), L"3 of 9");
    EXPECT_EQ(SafeFormat::RowNumber(L"100% #%s%n", 3, 9), L"100% 3%s%n");
    EXPECT_EQ(SafeFormat::RowNumber(L"#/#/#", 1, 2), L"1/2/#");
    EXPECT_EQ(SafeFormat::RowNumber(L"", 1, 2), L" 1");
}

} // namespace
