// The log mask and the encoding of query values.
#include <gtest/gtest.h>

#include "caseservice/service_text.h"

namespace {

// Each row pairs an input with the exact text expected. In the second row the mask covers p%26w
// whole, since an encoded ampersand does not end a password as a literal one does. The rows
// "trailing|" and "Invalid password" come back unchanged: nothing follows the marker there, so
// there is nothing to hide.
TEST(ServiceText, PasswordsAreMaskedWhereverTheyStand)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* masked;
    } cases[] = {
        {L"https://s/Op?clientInfo=bob|pw&x=1", L"https://s/Op?clientInfo=bob|********&x=1"},
        {L"https://s/Op?caseGuid=g&clientInfo=bob%7Cp%26w", L"https://s/Op?caseGuid=g&clientInfo=bob%7C********"},
        {L"GET /Op?clientInfo=bob%7cpw HTTP/1.1\r\nHost: s", L"GET /Op?clientInfo=bob%7c******** HTTP/1.1\r\nHost: s"},
        {L"PASS secret words\r\nTYPE I", L"PASS ********\r\nTYPE I"},
        {L"> PASS x", L"> PASS ********"},
        {L"no secrets here", L"no secrets here"},
        {L"trailing|", L"trailing|"},
        {L"--password=s3 --userId bob", L"--password=******** --userId bob"},
        {L"--password%20s3%20--userId", L"--password%20********%20--userId"},
        {L"--Password%3ds3&x", L"--Password%3d********&x"},
        {L"Invalid password", L"Invalid password"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaseService::MaskServiceText(std::wstring_view(c.text)), c.masked);
}

TEST(ServiceText, QueryValuesArePercentEncoded)
{
    EXPECT_EQ(CaseService::PercentEncode(L"a b&c|d#e=f"), L"a%20b%26c%7Cd%23e%3Df");
    // The letter U+00E9 is two bytes in UTF-8, C3 and A9, and each gets its own %XX; the
    // characters after it pass through as they are.
    EXPECT_EQ(CaseService::PercentEncode(L"\u00e9-._~Z9"), L"%C3%A9-._~Z9");
}

} // namespace
