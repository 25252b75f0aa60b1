#include "core/version_info.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "platform/win32/unicode.h"

TEST(VersionInfo, FromText)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* version;
    };
    const Case cases[] = {
        {L"8.1.6.36462", L"8.1.6.36462"},
        {L"8.1.6.36462 beta", L"8.1.6.36462"},
        {L"8.1.6", L"0.0.0.0"},
        {L"8,1,6,0", L"0.0.0.0"},
        {L"", L"0.0.0.0"},
    };
    const std::string invalid = "Invalid format: Expected four integers separated by periods but found: ";
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        Log::GetLogger().SetLineObserver([&](std::string_view l) { lines.emplace_back(l); });
        const std::wstring version = CVersionInfo(c.text).GetVersionText();
        Log::GetLogger().SetLineObserver({});
        EXPECT_EQ(version, c.version) << c.text;
        // One line: the converted version, or the refusal ending with the text as given.
        const std::string expected = version == L"0.0.0.0" ? invalid + Unicode::ToUtf8(c.text)
                                                           : "Converted version: " + Unicode::ToUtf8(version);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].ends_with(expected)) << lines[0];
    }
    EXPECT_EQ(CVersionInfo(L"8.1.6.36462").GetVersionText3(), L"8.1.6");
}

TEST(VersionInfo, ReadsBuiltBlockWithTwoTables)
{
    const DWORD file[4] = {8, 1, 6, 36462};
    const DWORD product[4] = {8, 1, 7, 1};
    std::string block = VersionBlockWriter::Build(
        file, product,
        {{L"040904b0", {{L"ProductName", L"Vistrel"}, {L"FileVersion", L"8.1.6.36462"}, {L"Empty", L""}}},
         {L"040704b0", {{L"ProductName", L"Vistrel DE"}}}});
    CVersionInfo v;
    v.ReadVersionBlock(block.data(), block.size());
    EXPECT_EQ(v.read, 1);
    EXPECT_EQ(v.fileVersionText, L"8.1.6.36462");
    EXPECT_EQ(v.GetVersionText(), L"8.1.7.1");
    EXPECT_EQ(v.fileRevision, 36462u);
    ASSERT_EQ(v.stringTables.size(), 2u);
    EXPECT_EQ(v.stringTables[0].first, L"040904b0");
    EXPECT_EQ(v.stringTables[0].second.language, 0x0409);
    EXPECT_EQ(v.stringTables[0].second.codePage, 0x04B0);
    EXPECT_EQ(v.stringTables[1].second.language, 0x0407);
    EXPECT_EQ(v.GetString(L"Empty"), L"");
    EXPECT_EQ(v.GetStringTablesText(),
              L"Map: 040904b0\nProductName = Vistrel\nFileVersion = 8.1.6.36462\nEmpty = \n"
              L"Map: 040704b0\nProductName = Vistrel DE\n");

    CVersionInfo copy;
    copy = v;
    EXPECT_EQ(copy.GetVersionText(), v.GetVersionText());
    EXPECT_EQ(copy.GetStringTablesText(), v.GetStringTablesText());
}

TEST(VersionInfo, TruncatedBlockNeverReadsPastItsEnd)
{
    const DWORD ver[4] = {1, 2, 3, 4};
    std::string block = VersionBlockWriter::Build(ver, ver, {{L"040904b0", {{L"A", L"B"}}}});
    for (size_t n = 0; n < block.size(); ++n) {
        std::string cut = block.substr(0, n); // exact-size copy so ASan sees overruns
        CVersionInfo v;
        v.ReadVersionBlock(cut.data(), cut.size());
        EXPECT_EQ(v.read, 1);
    }
}
