// The briefing command with the real generator, the deck opened by LibreOffice.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "interchange/briefing_command.h"
#include "interchange/briefing_fixture.h"
#include "interchange/program_launch.h"
#include "platform/ooxml/presentation/deck_test_util.h"

namespace {

namespace fs = std::filesystem;

// Runs the briefing command end to end: the test builds a case and a small template deck, the
// export starts the generator as a separate process, and the finished deck is turned into PDF text
// that the assertions search. The fixture installs an exit observer before the command runs, and
// that observer and the test body share the exit status under a mutex.
class BriefingLive : public briefing_test::BriefingTest {
protected:
    std::mutex lock;
    std::condition_variable ended;
    // Stays -1 until an exit is reported, then holds the raw wait status, which must be read
    // through WIFEXITED and WEXITSTATUS.
    int status = -1;
    std::string oldHeadless;
    bool hadHeadless = false;

    void SetUp() override
    {
        BriefingTest::SetUp();
        if (const char* v = std::getenv("PARVEX_HEADLESS")) {
            hadHeadless = true;
            // Copied, because the setenv below can invalidate the pointer that getenv returned.
            oldHeadless = v;
        }
        ::setenv("PARVEX_HEADLESS", "1", 1);
        SetProgramExitObserver([this](pid_t, int s) {
            std::lock_guard g(lock);
            status = s;
            ended.notify_all();
        });
    }
    void TearDown() override
    {
        // Both hooks must go here: the observer captures this, and the dialog refers to a path
        // local to the test body.
        SetProgramExitObserver({});
        SetExportSaveDialog({});
        if (hadHeadless)
            ::setenv("PARVEX_HEADLESS", oldHeadless.c_str(), 1);
        else
            ::unsetenv("PARVEX_HEADLESS");
        BriefingTest::TearDown();
    }
};

TEST_F(BriefingLive, DeckFromTheCaseOpensInLibreOffice)
{
    // The build places the generator in the install folder's Forms/utils.
    briefing.install = fs::path(VISTREL_BINARY_DIR) / "bin";
    briefing.stringFile = L"";
    ASSERT_TRUE(fs::exists(briefing.install / "Forms" / "utils" / "Parvex"));
    const fs::path templates = dir / "templates";
    fs::create_directories(templates);
    ASSERT_TRUE(decktest::Make(templates / "Form.pptx", R"({"slides":[{"shapes":[
      {"name":"Title","ph":{"type":"title"},"text":"Case"},
      {"name":"Narr","box":[40,110,600,300],"text":"","size":16}]}]})"));
    briefing.templatesSetting = templates.wstring();

    auto doc = NewCase();
    kDrawing& form = *doc->GetWorkbook()->FindSceneByName(L"Page 1");
    AddItem(form, L"SlideSelector", L"Slide", L"Form.pptx", 5);
    AddItem(form, L"Title", L"Title", L"Crash on Route 9", 5);
    AddItem(form, L"Narr", L"Narrative", L"Driver stopped\r\nWitness called\n[FormItem1]\r\nName=Title", 5);
    // The space, semicolon and quotes check that the path reaches the generator as one unaltered
    // argument.
    const fs::path out = dir / "out put" / "brief; 'one'.pptx";
    fs::create_directories(out.parent_path());
    SetExportSaveDialog([&](const ExportSaveRequest&) { return std::optional<std::wstring>(out.wstring()); });
    CreatePowerPoint(*doc, true);
    ASSERT_TRUE(host.messages.empty()) << Unicode::ToUtf8(host.messages.front());
    {
        std::unique_lock g(lock);
        // The predicate also covers a generator that ended before the wait began, when the
        // notification has already passed.
        ended.wait(g, [&] { return status != -1; });
    }
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(fs::exists(out));
    const fs::path pdf = decktest::ToPdf(out, dir.path());
    ASSERT_FALSE(pdf.empty());
    const std::string text = decktest::PdfText(pdf);
    EXPECT_NE(text.find("Crash on Route 9"), std::string::npos) << text;
    EXPECT_NE(text.find("Driver stopped"), std::string::npos) << text;
    EXPECT_NE(text.find("Witness called"), std::string::npos) << text;
    // The injected lines stayed inside the narrative: the title kept its value.
    EXPECT_NE(text.find("Name=Title"), std::string::npos) << text;
}

} // namespace
