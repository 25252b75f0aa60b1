/*
 * Runs outside names through the three checking functions and then tests the join with a folder.
 * The expected values show where the functions differ: "../a.jpg" is refused as a bare name and as
 * a relative path, yet reduces to "a.jpg".
 */
#include "core/safe_path.h"

#include <gtest/gtest.h>

#include <string>

TEST(SafePath, OutsideNames)
{
    // One character over the component limit; maxName is exactly at it.
    const std::wstring longName(256, L'a');
    const std::wstring maxName(255, L'a');
    const std::wstring longUtf8(128, L'\u00e9');  // 256 bytes in UTF-8
    // Put together in steps, because a string made from a literal would end at the NUL.
    std::wstring nul = L"a";
    nul += L'\0';
    nul += L"b.jpg";
    struct Case {
        std::wstring name;
        std::wstring bare;     // CheckedFileName
        std::wstring reduced;  // ReduceToFileName
        std::wstring relative; // CheckedRelativePath
    };
    const Case cases[] = {
        {L"a.jpg", L"a.jpg", L"a.jpg", L"a.jpg"},
        {L"..", L"", L"", L""},
        {L".", L"", L"", L""},
        {L"", L"", L"", L""},
        {L"../a.jpg", L"", L"a.jpg", L""},
        {L"img/../../etc/passwd", L"", L"passwd", L""},
        {L"img\\..\\a.jpg", L"", L"a.jpg", L""},
        {L"img\\sub\\a.jpg", L"", L"a.jpg", L"img/sub/a.jpg"},
        {L"./img//a.jpg", L"", L"a.jpg", L"img/a.jpg"},
        {L"a..b.jpg", L"a..b.jpg", L"a..b.jpg", L"a..b.jpg"},
        {L"/etc/passwd", L"", L"passwd", L""},
        {L"\\Windows\\win.ini", L"", L"win.ini", L""},
        {L"C:\\Data\\a.jpg", L"", L"a.jpg", L""},
        {L"C:a.jpg", L"", L"a.jpg", L""},
        {L"c:/a.jpg", L"", L"a.jpg", L""},
        {L"a.jpg:stream", L"", L"", L""},
        {L"\\\\server\\share\\a.jpg", L"", L"a.jpg", L""},
        {nul, L"", L"", L""},
        {L"a\tb", L"", L"", L""},
        {L"dir/", L"", L"", L"dir"},
        {maxName, maxName, maxName, maxName},
        {longName, L"", L"", L""},
        {longUtf8, L"", L"", L""},
        {L"d/" + longName, L"", L"", L""},
    };
    // The name is printed with a failure, as the cases share the same three checks.
    for (const auto& c : cases) {
        EXPECT_EQ(FileUtil::CheckedFileName(c.name), c.bare) << c.name;
        EXPECT_EQ(FileUtil::ReduceToFileName(c.name), c.reduced) << c.name;
        EXPECT_EQ(FileUtil::CheckedRelativePath(c.name), c.relative) << c.name;
    }
    // Twenty components of 250 characters are each short enough, but joined by 19 separators they
    // make 5019 bytes, above the limit of 4095.
    std::wstring deep;
    for (int i = 0; i < 20; ++i)
        deep += std::wstring(250, L'd') + L"/";
    EXPECT_EQ(FileUtil::CheckedRelativePath(deep), L"");  // over the whole-path limit
}

TEST(SafePath, JoinStaysInFolder)
{
    EXPECT_EQ(FileUtil::JoinCheckedPath(L"/forms/set", L"img\\logo.png"), L"/forms/set/img/logo.png");
    // A folder that already ends in a separator gets no second one.
    EXPECT_EQ(FileUtil::JoinCheckedPath(L"/forms/set/", L"logo.png"), L"/forms/set/logo.png");
    // Neither climbing out with ".." nor starting at the root gives a path; the result is empty,
    // not the folder.
    EXPECT_EQ(FileUtil::JoinCheckedPath(L"/forms/set", L"..\\..\\home\\u\\.ssh\\id_rsa"), L"");
    EXPECT_EQ(FileUtil::JoinCheckedPath(L"/forms/set", L"/etc/passwd"), L"");
    EXPECT_EQ(FileUtil::JoinCheckedPath(L"", L"logo.png"), L"");
}
