/*
 * Checks how a command line is cut into program and arguments, how folder tokens are filled in and
 * how the result is started. The first two tests feed tables of strings to the splitters alone;
 * the later ones go through Prepare, which fills a Launch, and the last hands that Launch to
 * Start. Started programs are watched from outside: a script writes the arguments it received to a
 * file, and the test polls for that file.
 */
#include "ui/formentry/core/command_line.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/desktop_open.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(EntryCommand, ProgramAndParameters)
{
    struct Row {
        const wchar_t* value;
        const wchar_t* program;
        const wchar_t* parameters;
    };
    // The program keeps its quotes, and the blanks and tabs between it and the parameters are
    // dropped. A quote that is never closed makes the whole rest the program, with no parameters.
    const Row rows[] = {
        {L"notepad a.txt", L"notepad", L"a.txt"},
        {L"notepad", L"notepad", L""},
        {L"\"/opt/my tools/run\"   -x \"y z\"", L"\"/opt/my tools/run\"", L"-x \"y z\""},
        {L"\"/opt/unterminated -x", L"\"/opt/unterminated -x", L""},
        {L"run \t\t-a", L"run", L"-a"},
        {L"", L"", L""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        std::wstring program, parameters;
        EntryCommand::SplitProgram(r.value, program, parameters);
        EXPECT_EQ(program, r.program);
        EXPECT_EQ(parameters, r.parameters);
    }
}

TEST(EntryCommand, ArgumentsByDesktopRules)
{
    struct Row {
        const wchar_t* parameters;
        std::vector<std::wstring> args;
    };
    // A quote inside a word does not end the word, and a doubled quote inside quotes stands for
    // one quote. An empty pair of quotes is one empty argument, while blanks alone give none.
    const Row rows[] = {
        {L"a b\tc", {L"a", L"b", L"c"}},
        {L"\"a b\" c", {L"a b", L"c"}},
        {L"a\"b c\"d", {L"ab cd"}},
        {L"\\\\\\\"x", {L"\\\"x"}},           // 3 backslashes + quote: one backslash, a quote
        {L"\"\\\\\" y", {L"\\", L"y"}},       // 2 backslashes + quote: one backslash, quote closes
        {L"a\\\\b", {L"a\\\\b"}},             // backslashes not before a quote stay
        {L"\"he said \"\"hi\"\"\"", {L"he said \"hi\""}},
        {L"\"\"", {L""}},
        {L"; rm -rf / $(x) `y` | z", {L";", L"rm", L"-rf", L"/", L"$(x)", L"`y`", L"|", L"z"}},
        {L"   ", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.parameters);
        EXPECT_EQ(EntryCommand::SplitArguments(r.parameters), r.args);
    }
}

TEST(EntryCommand, FolderTokensPerArgument)
{
    EntryCommand::Launch l;
    // The folder holds a blank, yet the unquoted token at the end stays one argument, so a
    // folder's blanks must not split arguments.
    ASSERT_TRUE(EntryCommand::Prepare(L"\"&PgmFldr/bin tool\" \"&AppDataPath/x y.txt\" &PgmFldr", L"/p q", L"/d",
                                      l));
    EXPECT_EQ(l.program, "/p q/bin tool");
    EXPECT_EQ(l.args, (std::vector<std::string>{"/d/x y.txt", "/p q"}));
    // Without a data folder the token stays.
    ASSERT_TRUE(EntryCommand::Prepare(L"run &AppDataPath", L"/p", L"", l));
    EXPECT_EQ(l.args, std::vector<std::string>{"&AppDataPath"});
    EXPECT_FALSE(EntryCommand::Prepare(L"", L"/p", L"/d", l));
}

std::string CommandWaitForFile(const std::filesystem::path& path)
{
    // Waits about ten seconds at most. If the file never appears the result is empty, so the
    // caller's comparison fails instead of hanging.
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(EntryCommand, StartsWithoutShell)
{
    TempDir dir("entry_command");
    const auto record = dir / "args.txt";
    const auto script = dir / "rec ord.sh";
    {
        // The script writes under another name and then renames, so the poll cannot see a
        // half-written record. The stream is a temporary that closes at the end of the statement,
        // because a file still open for writing cannot be executed.
        std::ofstream(script) << "#!/bin/sh\nprintf '[%s]' \"$@\" > '" << record.string() << ".tmp'\nmv '"
                              << record.string() << ".tmp' '" << record.string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    EntryCommand::Launch l;
    // A shell would act on the substitution, the semicolon, the backquotes and the redirection;
    // here they must arrive as plain words, seven arguments in all.
    ASSERT_TRUE(EntryCommand::Prepare(L"\"&PgmFldr/rec ord.sh\" \"a b\" $(touch x) ; `id` > f", dir.File(), L"", l));
    EXPECT_FALSE(l.document);
    ASSERT_TRUE(EntryCommand::Start(l));
    EXPECT_EQ(CommandWaitForFile(record), "[a b][$(touch][x)][;][`id`][>][f]");
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "f"));

    // A program that does not exist fails without a message box.
    ASSERT_TRUE(EntryCommand::Prepare(L"/nonexistent/program -a", L"", L"", l));
    EXPECT_FALSE(EntryCommand::Start(l));

    // A document goes to the desktop opener.
    const auto doc = dir / "report.pdf";
    std::ofstream(doc) << "%PDF";
    const auto opened = dir / "opened.txt";
    const auto opener = dir / "opener.sh";
    {
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << opened.string() << ".tmp'\nmv '"
                              << opened.string() << ".tmp' '" << opened.string() << "'\n";
    }
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    ASSERT_TRUE(EntryCommand::Prepare(L"&PgmFldr/report.pdf", dir.File(), L"", l));
    EXPECT_TRUE(l.document);
    // Has to be set before Start, and is reset at the end so that later tests do not run this
    // script.
    SetDesktopOpener(opener.string());
    EXPECT_TRUE(EntryCommand::Start(l));
    // The script puts a bar after each argument, so a single bar at the end shows that the path
    // was the only one.
    EXPECT_EQ(CommandWaitForFile(opened), doc.string() + "|");
    SetDesktopOpener({});
}

} // namespace
