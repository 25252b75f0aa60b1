/*
 * Checks how kResult builds, edits and joins its messages, using a small in-memory string table.
 * The fixture installs that table through SetResStringLoader before each test and removes it
 * afterwards, because the loader is state shared outside the result. The final test stands outside
 * the fixture and covers loading with no loader set.
 */
#include "core/k_result.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/res_string.h"
#include "platform/win32/storage_errors.h"

namespace {

class KResultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static storage lets the lambda below use table without a capture and after SetUp has
        // returned.
        static const std::map<uint32_t, std::wstring> table = {
            {5195, L"File open error: %1"},
            {6795, L"Activity (%1) failed in storage object: %2"},
            {7029, L"An error occurred loading a dynamic business rules edit table from XML."},
            {100, L"Copy %1 to %2   "},
        };
        SetResStringLoader([](uint32_t id) {
            auto it = table.find(id);
            return it == table.end() ? std::wstring() : it->second;
        });
    }
    void TearDown() override { SetResStringLoader(nullptr); }
};

} // namespace

TEST_F(KResultTest, LocationEntryAndMessages)
{
    // The expected number is this line's plus one, so KRESULT must stay directly below.
    const int line = __LINE__ + 1;
    kResult res = KRESULT(0);
    ASSERT_EQ(res.GetMessages().size(), 1u);
    EXPECT_FALSE(res.GetMessages()[0].userVisible);
    // GoogleTest derives the class name from the fixture and test names, so renaming either
    // changes this expected text.
    EXPECT_EQ(res.GetMessages()[0].text,
              L"[k_result_test : KResultTest_LocationEntryAndMessages_Test::TestBody : " + std::to_wstring(line) + L"]\n");
    EXPECT_TRUE(res.Failed());

    res.AddMessage(5195, true).ReplaceArg(L"/tmp/a.vqs", 1);
    res.AddMessageText(L"detail for the log", false);
    res.AddMessage(100).ReplaceArg(L"a", 1).ReplaceArgInt(7, 2);
    // Log-only entries are left out here, and the three blanks ending string 100 are trimmed.
    EXPECT_EQ(res.GetMessageText(), L"File open error: /tmp/a.vqs\nCopy a to 7");
    const std::wstring log = res.GetLogText();
    // The location entry brings its own line feed, so a single one separates it from the next
    // message.
    EXPECT_NE(log.find(L"]\nFile open error: /tmp/a.vqs\ndetail for the log\nCopy a to 7"), std::wstring::npos);
}

TEST_F(KResultTest, ReplaceArgWithoutPlaceholderAppends)
{
    struct Case {
        const wchar_t* message;
        int n;
        const wchar_t* arg;
        const wchar_t* want;
    };
    const Case cases[] = {
        {L"Error %1", 1, L"x", L"Error x"},
        {L"Error", 1, L"x", L"Error (x)"},
        {L"Error %1", 2, L"y", L"Error %1 (y)"},
        {L"%1 and %1", 1, L"z", L"z and z"},
    };
    for (const auto& c : cases) {
        kResult r;
        r.AddMessageText(c.message).ReplaceArg(c.arg, c.n);
        EXPECT_EQ(r.GetMessageText(), c.want);
    }
    // A default result has code 1 and no message to edit, so both calls leave it unchanged.
    kResult empty;
    empty.ReplaceArg(L"nothing").AppendToLastMessage(L"x");
    EXPECT_FALSE(empty.HasMessages());
    EXPECT_TRUE(empty.Succeeded());
}

TEST_F(KResultTest, StorageErrorsAndExceptions)
{
    kResult r(0);
    r.AddStorageError(STG_E_ACCESSDENIED, L"Contents", L"OpenStream");
    // The int constructor adds no location entry, so both messages come from AddStorageError.
    ASSERT_EQ(r.GetMessages().size(), 2u);
    EXPECT_EQ(r.GetMessages()[0].text, L"Activity (OpenStream) failed in storage object: Contents");
    EXPECT_EQ(r.GetMessages()[1].text, L"Document Storage - Acess Denied");
    EXPECT_FALSE(r.GetMessages()[0].userVisible);
    EXPECT_EQ(r.GetMessageText(), L"");
    EXPECT_EQ(kResult::StorageErrorText(STG_E_SHAREVIOLATION), L"Document Storage - Share Violation");
    EXPECT_EQ(kResult::StorageErrorText(HRESULT(0x80041234u)), L"Error 0x80041234");

    r.AddException(std::filesystem::filesystem_error("copy", "/x/y.vqs", std::make_error_code(std::errc::permission_denied)));
    EXPECT_NE(r.GetMessageText().find(L"/x/y.vqs"), std::wstring::npos);
    r.AppendToLastMessage(L" (retry)");
    EXPECT_NE(r.GetMessageText().find(L"(retry)"), std::wstring::npos);
}

TEST(ResString, EmptyWithoutLoader)
{
    // Plain TEST runs no fixture, so the loader is cleared here.
    SetResStringLoader(nullptr);
    EXPECT_EQ(LoadResString(5195), L"");
    kResult r;
    r.AddMessage(5195);
    EXPECT_EQ(r.GetMessageText(), L"");
}
