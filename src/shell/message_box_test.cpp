/*
 * Checks how the application answers, titles and logs its message boxes by putting a lambda in
 * place of the real dialog. With the user interface off, the presenter must stay untouched and the
 * answer must follow from the button set; with it on, the presenter receives the finished request
 * and its return value is the caller's answer. The logger and the string-table loader are global,
 * so the tests that set them also close or reset them.
 */
#include <gtest/gtest.h>

#include "core/log.h"
#include "shell/app_common.h"
#include "shell/shell_test_util.h"

TEST(MessageBox, WithoutUserInterfaceEveryBoxIsAnsweredAndLogged)
{
    TempDir dir("message_box_test");
    // The log goes into the temporary directory so that the test can read back just its own
    // entries.
    Log::GetLogger().InitLogFile(dir.File("logs"), 0, L"mbx");
    CAppCommon app;
    app.GetGlobalsMgr().userInterface = 0;
    bool shown = false;
    app.SetMessageBoxPresenter([&shown](const MessageBoxRequest&) {
        shown = true;
        return IDYES;
    });
    struct Case {
        uint32_t type;
        intptr_t answer;
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_ICONERROR, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDNO},
        {MB_YESNOCANCEL, IDNO},
        {MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_CANCELTRYCONTINUE, IDCANCEL},
    };
    // The cautious button is expected: No where the set has one, otherwise Cancel, and OK only for
    // a plain box. A failure prints the type in decimal, so MB_YESNO with the question icon shows
    // as 36.
    for (const auto& c : cases)
        EXPECT_EQ(app.DisplayMessageText(L"Question text", c.type), c.answer) << c.type;
    EXPECT_FALSE(shown);
    // The path is fetched while the log is still open, and the file is read only after Close, so
    // that the read doesn't depend on buffered output.
    std::wstring logPath = Log::GetLogger().GetLogFilePath();
    Log::GetLogger().Close();
    std::string log = ReadText(Unicode::ToUtf8(logPath));
    EXPECT_NE(log.find("Logging a MessageBox() invocation made when the UI was disabled:"), std::string::npos);
    EXPECT_NE(log.find("Content: Question text"), std::string::npos);
    // 7 is IDNO from the yes/no sets, 1 is IDOK from the first two cases.
    EXPECT_NE(log.find("Response: 7"), std::string::npos);
    EXPECT_NE(log.find("Response: 1"), std::string::npos);
}

TEST(MessageBox, InteractiveBoxesGoToThePresenterWithTheirTitle)
{
    CAppCommon app;
    MessageBoxRequest seen;
    app.SetMessageBoxPresenter([&seen](const MessageBoxRequest& r) {
        seen = r;
        return IDYES;
    });
    // The presenter's IDYES comes back unchanged.
    EXPECT_EQ(app.DisplayMessageText(L"Sure?", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(seen.content, L"Sure?");
    EXPECT_EQ(seen.windowTitle, L"Vistrel");
    app.DisplayEnhancedMessageBox(L"c", L"i", L"", L"", L"", L"Export", L"", MB_ICONERROR, nullptr);
    // The given title replaces the suffix that MB_ICONERROR would otherwise bring.
    EXPECT_EQ(seen.windowTitle, L"Vistrel - Export");
    EXPECT_EQ(seen.mainInstruction, L"i");
}

// The kind of a box: its title, its log line and that line's severity; the default texts
// come from the string table.
TEST(MessageBox, KindsTitlesAndDefaultTextsOfInteractiveBoxes)
{
    SetResStringLoader([](uint32_t id) -> std::wstring {
        switch (id) {
        case 2786: return L"Warning";
        case 40964: return L"Error";
        case 40965: return L"Unknown message";
        case 40966: return L"More";
        case 40967: return L"Less";
        case 777: return L"Known message";
        default: return L"";
        }
    });
    TempDir dir("message_box_kinds");
    Log::GetLogger().InitLogFile(dir.File("logs"), 0, L"mbk");
    CAppCommon app;
    std::vector<MessageBoxRequest> seen;
    intptr_t answer = IDOK;
    // Captures by reference, so a later change of answer affects the boxes shown after it.
    app.SetMessageBoxPresenter([&](const MessageBoxRequest& r) {
        seen.push_back(r);
        return answer;
    });
    struct Case {
        uint32_t type;
        const wchar_t* title;
        const char* severity;
        const char* kind;
    };
    // The icon is a value, not a set of flags: 0x30 for a warning contains the bits of both error
    // (0x10) and question (0x20), and must still count as a warning only. The last row, 0x90, must
    // be a user message, without the error title.
    const Case cases[] = {
        {MB_OK, L"Vistrel", "WRN", "an unspecified message"},
        {MB_ICONERROR, L"Vistrel - Error", "ERR", "an error message"},
        {MB_ICONWARNING, L"Vistrel - Warning", "WRN", "a warning message"},
        {MB_YESNO | MB_ICONQUESTION, L"Vistrel", "INF", "a question message"},
        {MB_ICONINFORMATION, L"Vistrel", "INF", "an information message"},
        {MB_USERICON | MB_ICONERROR, L"Vistrel", "WRN", "a user message"},
    };
    for (const Case& c : cases)
        app.DisplayMessageText(L"kind test", c.type);
    // Fatal on a mismatch, because the loop below indexes seen by case.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(seen[i].windowTitle, cases[i].title) << cases[i].type;

    // An id without text shows the fallback; a known id its text.
    app.DisplayMessageById(12345, MB_ICONERROR);
    EXPECT_EQ(seen.back().content, L"Unknown message");
    EXPECT_EQ(app.AskMessageById(777, MB_YESNO), IDOK);
    EXPECT_EQ(seen.back().content, L"Known message");
    // Expanded information gets the default control texts; control texts are passed on
    // without it too; the caller's title replaces the kind's suffix.
    app.DisplayEnhancedMessageBox(L"c", L"", L"details", L"", L"", L"", L"", MB_ICONERROR, nullptr);
    // The expanded text labels the open state, so it offers "Less", and the collapsed one offers
    // "More".
    EXPECT_EQ(seen.back().expandedControlText, L"Less");
    EXPECT_EQ(seen.back().collapsedControlText, L"More");
    app.DisplayEnhancedMessageBox(L"c", L"", L"", L"open", L"shut", L"Save", L"foot", MB_ICONERROR, nullptr);
    EXPECT_EQ(seen.back().expandedControlText, L"open");
    EXPECT_EQ(seen.back().collapsedControlText, L"shut");
    EXPECT_EQ(seen.back().windowTitle, L"Vistrel - Save");
    EXPECT_EQ(seen.back().footer, L"foot");
    // A box closed without a button writes no response; the log-only box never shows.
    const size_t shown = seen.size();
    answer = 0;
    EXPECT_EQ(app.DisplayMessageText(L"no answer", MB_OK), 0);
    app.DisplayMessageBox(L"only logged");
    // Just the box without an answer reached the presenter: 10 requests before, 11 now.
    EXPECT_EQ(seen.size(), shown + 1);

    std::wstring logPath = Log::GetLogger().GetLogFilePath();
    Log::GetLogger().Close();
    SetResStringLoader({});
    const std::string log = ReadText(Unicode::ToUtf8(logPath));
    for (const Case& c : cases) {
        const std::string line = std::string("Logging ") + c.kind + " that we sent to a MessageBox():";
        const size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        // When the match is on the first line, rfind gives npos, and npos + 1 wraps to 0, the
        // start of the log.
        const size_t start = log.rfind('\n', at) + 1;
        // Only the part of the line before the message is searched, so the message's own words
        // can't satisfy the severity check.
        EXPECT_NE(log.substr(start, at - start).find(c.severity), std::string::npos) << line;
        EXPECT_NE(log.substr(start, at - start).find("CAppCommon::DisplayEnhancedMessageBox (AppCommon:"),
                  std::string::npos)
            << line;
    }
    for (const char* text : {"Content: no answer", "Response: ", "when there is no UI: only logged"}) {
        const size_t at = log.find(text);
        ASSERT_NE(at, std::string::npos) << text;
        const size_t start = log.rfind('\n', at) + 1;
        EXPECT_NE(log.substr(start, at - start).find("(AppCommon:"), std::string::npos) << text;
    }
    EXPECT_NE(log.find("Logging a message sent to a MessageBox when there is no UI: only logged"), std::string::npos);
    // Earlier boxes did log responses, so the search for one starts at the last box shown.
    const size_t last = log.find("Content: no answer");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(log.find("Response: ", last), std::string::npos);
}
