/*
 * Runs the PowerPoint command on a fixture case, with a shell script as the generator and a preset
 * answer for the save dialog. Each run leaves traces that the tests compare: the recorded dialog
 * requests, the host's messages and error boxes, the control file in the utility folder and the
 * args.txt the script writes beside itself. The command returns before the program ends, so a test
 * that reads args.txt creates an ExitWatch before the command and waits on it afterwards. The last
 * test needs no case and feeds command lines straight to the splitter.
 */
#include "interchange/briefing_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <condition_variable>
#include <mutex>
#include <regex>
#include <set>

#include "core/private_profile.h"
#include "interchange/briefing_fixture.h"
#include "interchange/program_launch.h"

namespace {

namespace fs = std::filesystem;

// Waits for the started programs to end (the launcher's reaping thread reports them).
class ExitWatch {
public:
    ExitWatch()
    {
        SetProgramExitObserver([this](pid_t pid, int status) {
            std::lock_guard lock(m_lock);
            m_ended[pid] = status;
            m_changed.notify_all();
        });
    }
    // The installed observer captures this, so it is taken out before the lock and the map it uses
    // are destroyed.
    ~ExitWatch() { SetProgramExitObserver({}); }
    // The count of programs that have ended once n have.
    int WaitFor(size_t n)
    {
        std::unique_lock lock(m_lock);
        // The predicate also covers a program that ended before the wait began. There is no
        // timeout: with fewer than n programs started, the call blocks.
        m_changed.wait(lock, [&] { return m_ended.size() >= n; });
        return int(m_ended.size());
    }
    size_t Ended()
    {
        std::lock_guard lock(m_lock);
        return m_ended.size();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<pid_t, int> m_ended;
};

// A generator that records its argument vector beside itself, one argument a line.
void InstallFakeProgram(const fs::path& program)
{
    // The script empties args.txt before it loops over its arguments, so the file exists even
    // after a start without arguments. Its presence therefore shows that the program ran.
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\nout=\"$(dirname \"$0\")/args.txt\"\n: > \"$out\"\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n";
    ::chmod(program.c_str(), 0755);
}

std::vector<std::string> ReadLinesOf(const fs::path& p)
{
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// A missing folder counts as no control files: with the error code the iterator is simply at its
// end and does not throw. The refusal rows delete the folder and rely on this.
std::vector<fs::path> ControlFiles(const fs::path& util)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(util, ec))
        if (e.path().extension() == ".ini")
            out.push_back(e.path());
    return out;
}

class CreatePowerPointTest : public briefing_test::BriefingTest {
protected:
    std::vector<ExportSaveRequest> asked;
    // What the dialog returns on the next prompt; without a value the prompt counts as cancelled.
    std::optional<std::wstring> answer;
    fs::path generator;

    void SetUp() override
    {
        BriefingTest::SetUp();
        generator = briefing.install / "Forms" / "utils" / "Parvex";
        InstallFakeProgram(generator);
        SetExportSaveDialog([this](const ExportSaveRequest& r) {
            asked.push_back(r);
            return answer;
        });
    }
    void TearDown() override
    {
        // The dialog function captures the fixture, so it must not outlive the test.
        SetExportSaveDialog({});
        BriefingTest::TearDown();
    }
};

TEST_F(CreatePowerPointTest, GeneratorGetsOneLiteralArgumentAndTheControlFile)
{
    ExitWatch watch;
    auto doc = NewCase();
    doc->SetTitle(L"Case 12.B.vqs");
    // Spaces, quotes, a semicolon, $(x) and backticks would be split or expanded if the path
    // passed through a shell; it must arrive unchanged as one argument.
    const fs::path out = dir / "out dir" / "it's \"q\"; $(x) `y`.pptx";
    answer = out.wstring();
    CreatePowerPoint(*doc, true);
    ASSERT_EQ(asked.size(), 1u);
    // Just the last extension of the title is replaced: "Case 12.B.vqs" proposes "Case 12.B.pptx",
    // and the inner dot stays.
    EXPECT_EQ(asked[0].fileName, L"Case 12.B.pptx");
    EXPECT_EQ(asked[0].title, L"Export To PowerPoint");
    EXPECT_EQ(asked[0].defaultExtension, L"pptx");
    EXPECT_EQ(asked[0].filterDescription, L"PowerPoint Documents");
    EXPECT_TRUE(host.messages.empty()) << Unicode::ToUtf8(host.messages.front());
    watch.WaitFor(1);
    const auto controls = ControlFiles(briefing.util);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_TRUE(std::regex_match(controls[0].filename().string(),
                                 std::regex("tmp_PowerPointControlFile_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                            "[0-9A-F]{4}-[0-9A-F]{12}\\.ini")))
        << controls[0];
    // No templates folder: exactly one "|".
    EXPECT_EQ(ReadLinesOf(generator.parent_path() / "args.txt"),
              (std::vector<std::string>{out.string() + "|" + controls[0].string()}));
    EXPECT_EQ(GetPrivateProfileStringW(L"HostApp", L"PPPFileName", L"", controls[0].wstring()), out.wstring());
}

TEST_F(CreatePowerPointTest, TemplatesFolderIsRedirectedToTheUtilityCopy)
{
    ExitWatch watch;
    auto doc = NewCase();
    const fs::path copy = briefing.util / "Forms" / "Traffic" / "ppt";
    fs::create_directories(copy);
    // The setting spells the folder "FORMS" while the copy lies under "Forms", so the redirection
    // has to match regardless of case and still give the copy's own spelling.
    briefing.templatesSetting = (briefing.install / "FORMS").wstring() + L"/Traffic/ppt";
    answer = (dir / "b.pptx").wstring();
    CreatePowerPoint(*doc, true);
    watch.WaitFor(1);
    const auto args = ReadLinesOf(generator.parent_path() / "args.txt");
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0].substr(args[0].rfind('|') + 1), copy.string());
}

TEST_F(CreatePowerPointTest, RefusalsStartNothing)
{
    struct Row {
        const char* name;
        std::optional<std::wstring> answer;
        std::wstring templates;
        bool removeGenerator;
        bool controlWritten;
        std::string message; // "" none; "@" the generator path; else a path under dir
    };
    // The rows follow the order of the command's checks: a cancelled prompt or a bar in a path
    // stops it before the control file is written, a missing folder or generator afterwards. A bar
    // is refused because it separates the parts of the argument. The row that removes the
    // generator stands last, as the loop does not put it back.
    const Row rows[] = {
        {"cancelled", std::nullopt, L"", false, false, ""},
        {"bar in the chosen path", (dir / "a|b.pptx").wstring(), L"", false, false, (dir / "a|b.pptx").string()},
        {"bar in the templates folder", (dir / "c.pptx").wstring(), (dir / "t|x").wstring(), false, false,
         (dir / "t|x").string()},
        {"templates folder missing", (dir / "d.pptx").wstring(), (dir / "nothing").wstring(), false, true,
         (dir / "nothing").string()},
        {"generator missing", (dir / "e.pptx").wstring(), L"", true, true, "@"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts without the utility folder, so the count below includes just this row's
        // control file.
        fs::remove_all(briefing.util);
        host.messages.clear();
        host.errorBoxes.clear();
        if (r.removeGenerator)
            fs::remove(generator);
        answer = r.answer;
        briefing.templatesSetting = r.templates;
        auto doc = NewCase();
        CreatePowerPoint(*doc, true);
        EXPECT_EQ(ControlFiles(briefing.util).size(), r.controlWritten ? 1u : 0u);
        if (r.message.empty()) {
            EXPECT_TRUE(host.messages.empty());
        } else {
            ASSERT_EQ(host.messages.size(), 1u);
            const std::string path = r.message == "@" ? generator.string() : r.message;
            EXPECT_EQ(Unicode::ToUtf8(host.messages[0]), "Unable to open " + path);
            EXPECT_EQ(host.errorBoxes, host.messages); // shown with the error icon
        }
        EXPECT_FALSE(fs::exists(generator.parent_path() / "args.txt"));
    }

    // A generator that cannot be started: the launch failure is an error box too.
    InstallFakeProgram(generator);
    ::chmod(generator.c_str(), 0644);
    host.messages.clear();
    host.errorBoxes.clear();
    answer = (dir / "f.pptx").wstring();
    briefing.templatesSetting.clear();
    auto doc = NewCase();
    CreatePowerPoint(*doc, true);
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    // Searching backwards from position 0 tests for a prefix, which leaves the code after "="
    // open.
    EXPECT_EQ(host.errorBoxes[0].rfind(L"Failed to launch PowerPoint generator (ShellExecute code=", 0), 0u)
        << Unicode::ToUtf8(host.errorBoxes[0]);
    EXPECT_EQ(host.errorBoxes, host.messages);
}

TEST(ProgramLaunch, WindowsCommandLineRules)
{
    struct Row {
        const wchar_t* line;
        std::vector<std::wstring> args;
    };
    // Backslashes count as escapes just before a quote. Three and a quote give one backslash and a
    // literal quote; two and a quote give one backslash and open a quoted part, so the blank in "b
    // c" does not split.
    const Row rows[] = {
        {L"a b\tc", {L"a", L"b", L"c"}},
        {L"  \"a b\" c ", {L"a b", L"c"}},
        {L"\"&Destination\" -x", {L"&Destination", L"-x"}},
        {L"a\\\\\\\"b", {L"a\\\"b"}},
        {L"a\\\\\"b c\"", {L"a\\b c"}},
        {L"a\\b", {L"a\\b"}},
        {L"\"a\"\"b\"", {L"a\"b"}},
        {L"\"\"", {L""}},
        {L"", {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SplitWindowsCommandLine(r.line), r.args) << Unicode::ToUtf8(r.line);
}

} // namespace
