#include <gtest/gtest.h>

#include "core/log.h"
#include "shell/app_common.h"
#include "shell/shell_test_util.h"

TEST(MessageBox, WithoutUserInterfaceEveryBoxIsAnsweredAndLogged)
{
    TempDir dir("message_box_test");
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
    for (const auto& c : cases)
        EXPECT_EQ(app.DisplayMessageText(L"Question text", c.type), c.answer) << c.type;
    EXPECT_FALSE(shown);
    std::wstring logPath = Log::GetLogger().GetLogFilePath();
    Log::GetLogger().Close();
    std::string log = ReadText(Unicode::ToUtf8(logPath));
    EXPECT_NE(log.find("Logging a MessageBox() invocation made when the UI was disabled:"), std::string::npos);
    EXPECT_NE(log.find("Content: Question text"), std::string::npos);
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
    EXPECT_EQ(app.DisplayMessageText(L"Sure?", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(seen.content, L"Sure?");
    EXPECT_EQ(seen.windowTitle, L"Vistrel");
    app.DisplayEnhancedMessageBox(L"c", L"i", L"", L"", L"", L"Export", L"", MB_ICONERROR, nullptr);
    EXPECT_EQ(seen.windowTitle, L"Vistrel - Export");
    EXPECT_EQ(seen.mainInstruction, L"i");
}
