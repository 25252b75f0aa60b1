// The case a create or list-import request opens or creates, and its log line.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/file_util.h"
#include "core/log.h"
#include "shell/dossek_app.h"
#include "tests/support/temp_dir.h"

// These tests fill in the fields of an app object by hand, as a parsed command line would, and
// call one start-up step at a time. The first checks which case a create or import request
// selects, the second what a list import reports once the case is open, and the third what happens
// when the command handler throws. Results are read from the shell command, the exit code, the
// collected messages and the log. The logger is shared by the whole test program, so a test that
// changes it puts it back at the end.
TEST(CaseChoice, CreateAndImportRequestsChooseTheExistingCaseFirst)
{
    TempDir dir("case_choice_test");
    const uint32_t mask = Log::GetLogger().GetMask();
    ASSERT_TRUE(Log::GetLogger().InitLogFile(dir.File("logs"), 0, L"choice"));
    dir.Write("made.vqs", "x");
    dir.Write("open.vqs", "x");
    dir.Write("placeholder.vqs", "");  // what the command-line check leaves at a new path
    const std::wstring made = dir.File("made.vqs"), open = dir.File("open.vqs"), none = dir.File("none.vqs");
    const std::wstring placeholder = dir.File("placeholder.vqs");
    const std::wstring list = dir.File("list.xml");
    using Cmd = CDossekApp::ShellCommandInfo;
    // The create path wins if a file with content is there, then the open path; otherwise a new
    // case is made at the create path. An empty file counts as not existing, so the placeholder
    // leads to FileNew. An import request takes part only when the command line contains the
    // option's name, compared without regard to case and with or without a dash.
    const struct {
        int32_t action;
        std::wstring cmdLine, create, open;
        Cmd::Command command;
        std::wstring file, logLine;
    } cases[] = {
        {kActionCreateDossek, L"", made, open, Cmd::FileOpen, made, L"Dossek: " + made + L" opened created"},
        {kActionCreateDossek, L"", none, open, Cmd::FileOpen, open, L"Dossek: " + open + L" opened"},
        {kActionCreateDossek, L"", none, none, Cmd::FileNew, none, L"New Dossek created: " + none},
        {kActionCreateDossek, L"", placeholder, none, Cmd::FileNew, placeholder, L"New Dossek created: " + placeholder},
        {kActionImportListFromXml, L"-XMLLISTFILEPATHIN x", made, open, Cmd::FileOpen, made,
         L"Dossek: " + made + L" opened after importing XML list: " + list},
        {kActionImportListFromXml, L"xmlListFilepathIn", none, open, Cmd::FileOpen, open,
         L"Dossek: " + open + L" opened after importing XML list: " + list},
        {kActionImportListFromXml, L"xmlListFilepathIn", none, L"", Cmd::FileNew, none,
         L"New Dossek created after importing XML list: " + list},
        // Without the option's name in the command line, and for other actions, the
        // framework's own parse stands.
        {kActionImportListFromXml, L"-other", made, open, Cmd::FilePrint, L"parsed", L""},
        {kActionPrint, L"", made, open, Cmd::FilePrint, L"parsed", L""},
    };
    for (const auto& c : cases) {
        CDossekApp app;
        app.m_actionBits = c.action;
        app.m_cmdLineText = c.cmdLine;
        app.dossekFilepathInCreate = c.create;
        app.dossekFilepathIn = c.open;
        app.xmlListFilepathIn = list;
        // Preset to a command and a name that the choice itself does not produce, so the last two
        // rows can show that both were left untouched.
        app.m_shellCmd.command = Cmd::FilePrint;
        app.m_shellCmd.fileName = L"parsed";
        app.ChooseCaseToOpen();
        EXPECT_EQ(app.m_shellCmd.command, c.command) << c.logLine;
        EXPECT_EQ(app.m_shellCmd.fileName, c.file) << c.logLine;
        if (!c.logLine.empty()) {
            Log::GetLogger().Flush();
            std::string text;
            std::wstring reason;
            FileUtil::ReadSmallFile(Log::GetLogger().GetLogFilePath(), text, reason);
            const std::string line = Unicode::ToUtf8(c.logLine);
            // The log holds the lines of earlier rows as well. The line feed pins the end, so that
            // a line ending in opened is not matched by a longer one that goes on with the import
            // text.
            EXPECT_NE(text.find(line + "\n"), std::string::npos) << line;
            app.dossekFilepathInCreate.clear(); // the exit must not remove the fixture
        }
    }
    Log::GetLogger().SetMask(mask);
    Log::GetLogger().Close();
}

TEST(CaseChoice, ListImportAfterTheCaseOpens)
{
    using Import = CDossekApp::ListImport;
    struct Case {
        bool installed;
        Import answer;
        bool result;
        int32_t exitCode;
        size_t messages;
    };
    // Only a failed import is reported; without a frame to import into nothing is.
    const Case cases[] = {
        {false, Import::NoFrame, false, 0, 0},
        {true, Import::NoFrame, false, 0, 0},
        {true, Import::Failed, false, kExitImportListFailed, 1},
        {true, Import::Imported, true, 0, 0},
    };
    for (const Case& c : cases) {
        // Makes the trace number distinct: the answer's own value, plus 10 when an importer is
        // installed.
        SCOPED_TRACE(int(c.answer) + (c.installed ? 10 : 0));
        CDossekApp app;
        app.xmlListFilepathIn = L"/lists/evidence.xml";
        std::vector<std::wstring> imported;
        // Without this call the app has no importer at all, which must end like an importer that
        // finds no frame: false, with no message and no exit code.
        if (c.installed)
            app.SetCustomListImport([&](const std::wstring& path) {
                imported.push_back(path);
                return c.answer;
            });
        // The observer holds a reference to this vector and is therefore removed before the vector
        // goes out of scope at the end of the pass. It keeps only lines that name the method, so
        // other logging does not disturb the count.
        std::vector<std::string> lines;
        Log::GetLogger().SetLineObserver([&lines](std::string_view line) {
            if (line.find("ProcessImportCustomListFromXmlToDossek") != std::string_view::npos)
                lines.emplace_back(line);
        });
        EXPECT_EQ(app.ProcessImportCustomListFromXmlToDossek(), c.result);
        Log::GetLogger().SetLineObserver(nullptr);
        // Stops the test here on a mismatch, because the checks below take the last element and
        // would fail on an empty vector.
        ASSERT_EQ(lines.size(), c.messages);
        if (c.messages) {
            EXPECT_NE(lines.back().find("CDossekApp::ProcessImportCustomListFromXmlToDossek (DossekDesktop:"),
                      std::string::npos)
                << lines.back();
        }
        EXPECT_EQ(app.GetGlobalsMgr().exitCode, c.exitCode);
        // An installed importer is called exactly once whatever it answers; a failure is not tried
        // again.
        EXPECT_EQ(imported.size(), c.installed ? 1u : 0u);
        ASSERT_EQ(app.m_cmdLineMessages.size(), c.messages);
        if (c.messages) {
            // The message names the list file and not the case, and it is collected for the
            // command line in addition to the log line.
            EXPECT_EQ(app.m_cmdLineMessages.back(), L"Failed to load document for XML creation: /lists/evidence.xml");
        }
    }
}

TEST(CaseChoice, AnExceptionWhilePrintingIsLoggedAndEndsThePrint)
{
    TempDir dir("print_throw_test");
    const uint32_t mask = Log::GetLogger().GetMask();
    ASSERT_TRUE(Log::GetLogger().InitLogFile(dir.File("logs"), 0, L"print"));
    CDossekApp app;
    app.m_shellCmd.command = CDossekApp::ShellCommandInfo::FilePrint;
    app.m_shellCmd.fileName = dir.File("case.vqs");
    // The return type has to be written out, since a body that only throws would be deduced as
    // void and would not fit a handler returning bool.
    app.SetShellCommandProcessor([](CDossekApp&) -> bool { throw std::runtime_error("printer gone"); });
    // The exception must not leave RunShellCommand; it is turned into a false result.
    EXPECT_FALSE(app.RunShellCommand());
    // The exit code stays at zero, so the failed print shows in the return value and the log
    // alone.
    EXPECT_EQ(app.GetGlobalsMgr().exitCode, 0);
    Log::GetLogger().Flush();
    std::string text;
    std::wstring reason;
    FileUtil::ReadSmallFile(Log::GetLogger().GetLogFilePath(), text, reason);
    // The text ends with a line feed, so the number is checked in full and not as the start of a
    // longer one.
    EXPECT_NE(text.find("Error - Exception caught while trying to process a command line operation: 2\n"),
              std::string::npos);
    Log::GetLogger().SetMask(mask);
    Log::GetLogger().Close();
}
