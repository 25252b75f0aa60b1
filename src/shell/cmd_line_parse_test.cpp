// The command line through the real option library: both syntaxes, the checks of each
// action, batch-mode detection and web-page requests.
#include <gtest/gtest.h>

#include "shell/dossek_app.h"
#include "shell/shell_test_util.h"

namespace {

constexpr const wchar_t* kExe = L"/opt/vistrel/Vistrel";

// What one run of the parser left behind. The application object lives only inside Parse, so the
// values a test looks at are copied out here before it goes away.
struct Outcome {
    bool optionStyle = false;
    bool result = false;
    int32_t bits = 0;
    bool ui = true;
    bool protocol = false;
    std::vector<std::wstring> messages;
    std::wstring action, cmdLineText, filter, xmlType, mobile;
    bool hasDossekFilepath = false;
    CDossekApp::ShellCommandInfo::Command shellCommand = CDossekApp::ShellCommandInfo::FileNew;
};

// Runs one command line through a new application object, so no state of an earlier parse leaks
// into the next. The arguments come without the program name, which is put in front here.
Outcome Parse(std::vector<std::wstring> args, bool readerMode = false)
{
    CDossekApp app;
    // Reader mode has to be set before the parse, because it can turn an accepted request into a
    // refused one.
    app.GetGlobalsMgr().readerMode = readerMode ? 1 : 0;
    args.insert(args.begin(), kExe);
    app.SetProcessArgs(args);
    Outcome o;
    // The order matters: preprocessing looks at the raw arguments and tells which of the two
    // syntaxes is used, and the parser takes that answer as its parameter.
    o.optionStyle = app.PreprocessCmdLine();
    o.result = app.ParseCommandLineArgs(o.optionStyle);
    o.bits = app.m_actionBits;
    o.ui = app.GetGlobalsMgr().userInterface != 0;
    o.protocol = app.m_protocol;
    o.messages = app.m_cmdLineMessages;
    o.action = app.m_action;
    o.cmdLineText = app.m_cmdLineText;
    o.filter = app.m_attachmentFilterType;
    o.xmlType = app.m_xmlOutputType;
    o.mobile = app.m_mobile;
    o.hasDossekFilepath = app.HasOption("dossekFilepath");
    o.shellCommand = app.m_shellCmd.command;
    return o;
}

// Start of the messages that pass on the option library's own text. Tests spell that text out for
// an unrecognised option and otherwise compare only this prefix.
const std::wstring kLibError = L"Exception thrown during Boost program_options handling: ";
// Carries no detail of the cause. The table below expects it for the shortened name "--pdf" and
// for "--mobile" with no word after it.
const std::wstring kUnidentified = L"Unidentified exception thrown during Boost program_options handling";

// Gives each test its own folder with one existing case file and one path that is never created.
// The folder must stay the first member: members are initialised in the order of declaration, and
// both paths are made from it.
class CmdLineParse : public ::testing::Test {
protected:
    TempDir dir{"cmd_line_parse_test"};
    std::wstring caseFile = Unicode::FromUtf8(dir.Write("case.vqs", "x").string());
    std::wstring missing = dir.File("missing.vqs");
};

} // namespace

// Runs a table of command lines in both syntaxes and compares the result, the action bits and the
// messages. Action words match in either case, so "CreatePDF" gives 4, while option names do not:
// "--Action" is unrecognised.
TEST_F(CmdLineParse, RequestsAndTheirRefusals)
{
    struct Case {
        std::vector<std::wstring> args;
        bool ok;
        // Shows how far the parse came. It is 1 while no action has been taken on, and the
        // action's own bit afterwards, even if a later check fails: createpdf with a missing input
        // file is refused with 4, but with the unknown option "--pdf" it stays at 1.
        int32_t bits;
        std::vector<std::wstring> messages; // exact list; a text ending in "*" is a prefix
    };
    const std::wstring out = dir.File("out.pdf");
    // This folder is never made, so the check of the output folder must fail. A bare name such as
    // "bare.vqs" passes that check and the parse goes on to the next required option.
    const std::wstring missingFolderOut = dir.File("nofolder/out.vqs");
    // A request stops at its first failed check, so a refusal by the action checks has one
    // message. The convertdossek rows show the order: output folder, then the xsd link, then the
    // formset. An earlier fault must be put right in a row before a later one can show.
    const Case cases[] = {
        // option style
        {{L"--action", L"CreatePDF", L"--dossekFilepathIn", caseFile, L"--pdfFilepathOut", out}, true, 4, {}},
        {{L"--action=createpdf", L"--dossekFilepathIn=" + caseFile, L"--pdfFilepathOut", out}, true, 4, {}},
        {{L"--Action", L"createpdf"}, false, 1, {kLibError + L"unrecognised option '--Action'"}},
        {{L"--action", L"createpdf", L"--pdf", out}, false, 1, {kUnidentified}},
        // an option name holding the library's own placeholder must not hang the parse
        {{L"--u%original_token%x"}, false, 1, {kLibError + L"unrecognised option '--u%original_token%x'"}},
        {{L"--action", L"createpdf", L"--action", L"createpdf"}, false, 1, {kLibError + L"*"}},
        {{L"--action", L"bogus"}, false, 1, {L"CmdLine: --action: bogus is not a recognized command."}},
        {{L"--dossekFilepathIn", caseFile}, false, 1, {L"CmdLine: --action was not specified and is required."}},
        {{L"--action", L"createpdf", L"--dossekFilepathIn", missing, L"--pdfFilepathOut", out},
         false, 4, {L"CmdLine: --dossekFilepathIn File doesn't exist."}},
        {{L"--action", L"createpdf", L"--pdfFilepathOut", out},
         false, 4, {L"CmdLine: --dossekFilepathIn was not specified and is required."}},
        {{L"--action", L"exportdossektoxml", L"--dossekFilepathIn", caseFile},
         false, 8, {L"CmdLine: --xmlFilepathOut was not specified and is required."}},
        {{L"--action", L"exportdrawingtoimage"}, false, 16,
         {L"CmdLine: --imageFilepathOut was not specified and is required."}},
        {{L"--action", L"convertdossek", L"--dossekFilepathIn", caseFile, L"--dossekFilepathOut", missingFolderOut},
         false, 32, {L"CmdLine: --dossekFilepathOut Folder doesn't exist. (" + dir.File("nofolder") + L")"}},
        {{L"--action", L"convertdossek", L"--dossekFilepathIn", caseFile, L"--dossekFilepathOut", L"bare.vqs"},
         false, 32, {L"CmdLine: --xsdLinkFilepathIn was not specified and is required."}},
        {{L"--action", L"convertdossek", L"--dossekFilepathIn", caseFile, L"--dossekFilepathOut", L"b.vqs",
          L"--xsdLinkFilepathIn", L"x.xsd"},
         false, 32, {L"CmdLine: --formsetFilepathIn was not specified and is required."}},
        {{L"--action", L"createdossekfromxml", L"--dossekFilepathOut", L"b.vqs"}, false, 128,
         {L"CmdLine: --xmlFilepathIn was not specified and is required."}},
        {{L"--action", L"createdossekfrommobile"}, false, 256,
         {L"CmdLine: --mobileFilepathIn was not specified and is required."}},
        {{L"--action", L"createdossekfrommobile", L"--mobileFilepathIn", L"m.json"}, true, 256, {}},
        {{L"--action", L"importlistfromxml"}, false, 512,
         {L"CmdLine: --xmlListFilepathIn was not specified and is required."}},
        {{L"--action", L"savetemplateasdossek"}, true, 8192, {}},
        {{L"--action", L"p", L"--dossekFilepathIn", caseFile}, true, 2, {}},
        {{L"--action", L"createpdf", L"--dossekFilepathIn", caseFile, L"--mobile"}, false, 1, {kUnidentified}},
        {{L"--action", L"createdossekfrommobile", L"--mobileFilepathIn", L"m", L"--dossekFilepathInCreate", L""},
         false, 256, {L"CmdLine: --dossekFilepathInCreate was not specified and is required."}},
        // positional style
        {{L"createpdf", caseFile, out}, true, 4, {}},
        {{L"-createpdf", caseFile, out}, true, 4, {}},
        {{L"/CREATEPDF", caseFile, out}, true, 4, {}},
        {{L"createpdf", caseFile}, false, 4, {L"CmdLine: --pdfFilepathOut was not specified and is required."}},
        {{L"createpdf", missing, out}, false, 4, {L"CmdLine: --dossekFilepathIn File doesn't exist."}},
        {{L"createpdf", caseFile, out, L"extra"}, false, 4, {kLibError + L"*"}},
        {{L"convertdossek", caseFile, missingFolderOut, L"x.xsd", L"f.zkvt"}, false, 32,
         {L"CmdLine: --dossekFilepathOut Folder doesn't exist. (" + dir.File("nofolder") + L")"}},
        {{L"/ae2brisko", L"x"}, false, 1, {}},
        {{L"ae2brisko", L"x"}, false, 1, {}},
        {{L"-xyz", L"a"}, false, 1, {}},
        {{L"/p", caseFile}, false, 1, {}},
        {{caseFile, caseFile}, true, 1, {kLibError + L"*"}},
        {{caseFile}, true, 1, {}},
    };
    for (const auto& c : cases) {
        std::wstring label;
        for (const auto& a : c.args)
            label += a + L" ";
        // The checks below are shared by all rows, so the joined arguments are what tells a
        // failing row from the others.
        SCOPED_TRACE(Unicode::ToUtf8(label));
        Outcome o = Parse(c.args);
        // Result and messages are checked apart because neither follows from the other:
        // "/ae2brisko x" is refused without a message, while two file names in a row are accepted
        // although the library error is recorded.
        EXPECT_EQ(o.result, c.ok);
        EXPECT_EQ(o.bits, c.bits);
        // Must be an ASSERT: the loop below uses the expected count to index the actual messages,
        // and would read past their end if fewer had come.
        ASSERT_EQ(o.messages.size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) {
            const std::wstring& want = c.messages[i];
            // The empty test comes first because back() on an empty string is undefined. For a
            // text ending in "*" the star is cut off both lengths, so a want of 10 characters
            // compares the first 9.
            if (!want.empty() && want.back() == L'*')
                EXPECT_EQ(o.messages[i].substr(0, want.size() - 1), want.substr(0, want.size() - 1));
            else
                EXPECT_EQ(o.messages[i], want);
        }
    }
}

// An unsuitable optional value does not fail the request. It is reported in the same message list
// that carries errors, and the stored value is cleared so that later code does not act on it.
TEST_F(CmdLineParse, IgnoredOptionsWarnAndAreEmptied)
{
    const std::wstring xml = dir.File("out.xml");
    // Only the filter is bad here. The output type in capitals is accepted and kept as typed, not
    // turned into a standard spelling.
    Outcome a = Parse({L"--action", L"exportdossektoxml", L"--dossekFilepathIn", caseFile, L"--xmlFilepathOut", xml,
                       L"--attachmentFilterType", L"formonly", L"--xmlOutputType", L"SAVEASXML"});
    EXPECT_TRUE(a.result);
    EXPECT_EQ(a.messages, std::vector<std::wstring>{
                              L"CmdLine: --attachmentFilterType was not a valid type - Option will be ignored: formonly"});
    EXPECT_EQ(a.filter, L"");
    EXPECT_EQ(a.xmlType, L"SAVEASXML");

    // Both options belong to exportdossektoxml, so with createpdf each is dropped with a message
    // of its own, filter first, and the request still succeeds.
    Outcome b = Parse({L"--action", L"createpdf", L"--dossekFilepathIn", caseFile, L"--pdfFilepathOut",
                       dir.File("o.pdf"), L"--attachmentFilterType", L"formOnly", L"--xmlOutputType", L"implicit"});
    EXPECT_TRUE(b.result);
    EXPECT_EQ(b.messages,
              (std::vector<std::wstring>{L"CmdLine: --attachmentFilterType was specified when --action "
                                         L"exportdossektoxml was not - Option will be ignored",
                                         L"CmdLine: --xmloutputtype was specified when --action exportdossektoxml "
                                         L"was not - Option will be ignored"}));
    EXPECT_EQ(b.filter, L"");
    EXPECT_EQ(b.xmlType, L"");

    // The reverse of the first case: the filter is valid and stays, and only the output type is
    // reported.
    Outcome c = Parse({L"--action", L"exportdossektoxml", L"--dossekFilepathIn", caseFile, L"--xmlFilepathOut", xml,
                       L"--attachmentFilterType", L"imagesOnly", L"--xmlOutputType", L"bogus"});
    EXPECT_EQ(c.filter, L"imagesOnly");
    EXPECT_EQ(c.messages, std::vector<std::wstring>{
                              L"CmdLine: --XmlOutputType was not a valid type - Option will be ignored: bogus"});
}

TEST_F(CmdLineParse, OptionValuesAndSwitches)
{
    // An empty word after "--mobile" is stored as "yes". The word itself is needed: the table of
    // refusals above has the same option with nothing after it.
    Outcome m = Parse({L"--action", L"createdossekfrommobile", L"--mobileFilepathIn", L"m", L"--mobile", L"",
                       L"--dossekFilepath", L"d.vqs"});
    EXPECT_TRUE(m.result);
    EXPECT_EQ(m.mobile, L"yes");
    EXPECT_TRUE(m.hasDossekFilepath); // the exact name wins over the longer names it starts

    // Help wins over version although version was typed first. Neither is an action with a bit, so
    // the bits stay at 1.
    Outcome h = Parse({L"--version", L"--help"});
    EXPECT_TRUE(h.result);
    EXPECT_EQ(h.action, L"help");
    EXPECT_EQ(h.bits, 1);
    Outcome v = Parse({L"--version"});
    EXPECT_EQ(v.action, L"version");

    // The request names an action, an input file and an output file, yet reader mode turns it down
    // with a single message of its own.
    Outcome r = Parse({L"--action", L"createpdf", L"--dossekFilepathIn", caseFile, L"--pdfFilepathOut", L"o.pdf"},
                      true);
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.messages, std::vector<std::wstring>{L"Dossek Reader does not support the specified operation."});
    // Asking for help still works in reader mode.
    EXPECT_TRUE(Parse({L"--help"}, true).result);
}

// The parse itself touches the disk: for createdossek it tries to create the named file, which
// shows at once whether the path can be used.
TEST_F(CmdLineParse, CreatePathIsProvedByCreatingAnEmptyFile)
{
    std::wstring fresh = dir.File("new.vqs");
    // Positional form of the request. Parse never calls ExitInstance, so the new file is still
    // there to be examined afterwards.
    Outcome a = Parse({L"createdossek", fresh});
    EXPECT_TRUE(a.result);
    EXPECT_EQ(a.bits, 4096);
    // Unlike createpdf, this action keeps the user interface.
    EXPECT_TRUE(a.ui);
    ASSERT_TRUE(std::filesystem::exists(dir / "new.vqs"));
    EXPECT_EQ(std::filesystem::file_size(dir / "new.vqs"), 0u);

    // A file that already exists must come through the check with its content unchanged, so the
    // check may not truncate it.
    dir.Write("kept.vqs", "content");
    EXPECT_TRUE(Parse({L"--action", L"createdossek", L"--dossekFilepathInCreate", dir.File("kept.vqs")}).result);
    EXPECT_EQ(ReadText(dir / "kept.vqs"), "content");

    std::wstring bad = dir.File("nofolder/new.vqs");
    Outcome b = Parse({L"--action", L"createdossek", L"--dossekFilepathInCreate", bad});
    EXPECT_FALSE(b.result);
    // The comparison is exact, including the blank after the closing parenthesis.
    EXPECT_EQ(b.messages, std::vector<std::wstring>{L"CmdLine: --dossekFilepathInCreate is not a valid filename. (" +
                                                    bad + L") "});
}

// Removal at exit needs both conditions, and the rows separate them: being empty is not enough, as
// the user's own file shows, and being made by this run is not enough once a case has been saved
// into it.
TEST_F(CmdLineParse, ExitRemovesOnlyThePlaceholderThisRunMade)
{
    // An empty file the user had, the placeholder of a new path, and a placeholder that
    // received a saved case.
    dir.Write("had.vqs", "");
    const struct {
        const char* name;
        bool saveIntoIt;
        bool survives;
    } cases[] = {{"had.vqs", false, true}, {"fresh.vqs", false, false}, {"saved.vqs", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parse cannot be used here: the object that made the placeholder is the one that must run
        // ExitInstance.
        CDossekApp app;
        app.SetProcessArgs({kExe, L"--action", L"createdossek", L"--dossekFilepathInCreate", dir.File(c.name)});
        ASSERT_TRUE(app.ParseCommandLineArgs(app.PreprocessCmdLine()));
        // The file is there before the exit in each row, so if it is gone afterwards, ExitInstance
        // removed it.
        ASSERT_TRUE(std::filesystem::exists(dir / c.name));
        if (c.saveIntoIt)
            dir.Write(c.name, "case");
        app.ExitInstance();
        EXPECT_EQ(std::filesystem::exists(dir / c.name), c.survives);
    }
}

// Checks the decision between a batch run and the user interface. Only the preprocessing runs, so
// the file names need not exist and option names are not yet checked: the create option in
// capitals passes here.
TEST_F(CmdLineParse, BatchModeDetection)
{
    struct Case {
        std::vector<std::wstring> args;
        bool optionStyle;
        bool ui;
    };
    // A known action alone does not mean batch: createpdf, /p and savetemplateasdossek turn the
    // user interface off, while createdossek, createdossekfrommobile and ae2brisko keep it. A
    // plain file name or no argument at all keeps it too.
    const Case cases[] = {
        {{L"createpdf", L"a.vqs", L"b.pdf"}, false, false},
        {{L"/p", L"a.vqs"}, false, false},
        {{L"-SaveTemplateAsDossek"}, false, false},
        {{L"createdossek", L"a.vqs"}, false, true},
        {{L"createdossekfrommobile", L"a", L"b"}, false, true},
        {{L"a.vqs"}, false, true},
        {{}, false, true},
        {{L"--action", L"createpdf"}, true, false},
        {{L"--action", L"createdossek", L"--DOSSEKFILEPATHINCREATE", L"x"}, true, true},
        {{L"--action", L"ae2brisko"}, true, true},
    };
    for (const auto& c : cases) {
        CDossekApp app;
        std::vector<std::wstring> args = c.args;
        args.insert(args.begin(), kExe);
        app.SetProcessArgs(args);
        EXPECT_EQ(app.PreprocessCmdLine(), c.optionStyle) << app.m_cmdLineText.size();
        EXPECT_EQ(app.GetGlobalsMgr().userInterface != 0, c.ui) << Unicode::ToUtf8(app.m_cmdLineText);
        // IsBatchRun must be the exact opposite of the user interface flag after preprocessing.
        EXPECT_EQ(app.IsBatchRun(), !c.ui) << Unicode::ToUtf8(app.m_cmdLineText);
    }
}

// Covers requests that arrive as one text behind a URL scheme. What they may ask for is much
// narrower than on an ordinary command line.
TEST_F(CmdLineParse, WebPageRequests)
{
    // Real blanks after the scheme: option style, the user interface stays.
    Outcome a = Parse({L"vistrel://--action ae2brisko --operation View --userId u/"});
    EXPECT_TRUE(a.protocol);
    EXPECT_TRUE(a.optionStyle);
    EXPECT_TRUE(a.ui);
    // The scheme is cut off and the slash at the end stays part of the user id. The text does not
    // end in a quote, so one is added, as CleanseUrlText does.
    EXPECT_EQ(a.cmdLineText, L"--action ae2brisko --operation View --userId u/\"");
    EXPECT_TRUE(a.result);
    EXPECT_EQ(a.bits, 1024);

    // Words separated by "%20" only: empty first word, nothing is parsed.
    Outcome b = Parse({L"vistrel://--action%20ae2brisko%20--operation%20View"});
    EXPECT_TRUE(b.protocol);
    // CleanseUrlText takes the first word before it turns "%20" into blanks. This text has no real
    // blank, so that word stays empty and the request does not count as option style.
    EXPECT_FALSE(b.optionStyle);
    EXPECT_TRUE(b.ui);
    EXPECT_TRUE(b.result);
    // The hand-off action would have given 1024, so 1 shows that it was not taken on.
    EXPECT_EQ(b.bits, 1);

    // Without options: the page asks for a plain start.
    Outcome c = Parse({L"zwp://", L"more"});
    EXPECT_TRUE(c.result);
    EXPECT_EQ(c.bits, 1);

    // A page may not run batch actions or name files, whatever else the text holds.
    const std::vector<std::wstring> refused[] = {
        {L"vistrel://--action createpdf --dossekFilepathIn " + caseFile + L" --pdfFilepathOut o --userId ae2brisko"},
        {L"vistrel://--action ae2brisko --dossekFilepathInCreate " + dir.File("evil.vqs")},
        {L"vistrel://--action ae2brisko --help"},
        {L"vistrel://--action ae2brisko --pdfFilepath p"},
        {L"tesly://createpdf " + caseFile + L" out.pdf ae2brisko", L"x"},
        // Options without the hand-off action are refused, not ignored.
        {L"zwp://--action createpdf --dossekFilepathIn x --pdfFilepathOut y", L"more"},
    };
    for (const auto& args : refused) {
        // The rows put the allowed action name in places where it must not help: as the user id,
        // as a trailing word, or next to a file option. Searching the text for the name would let
        // them through.
        Outcome r = Parse(args);
        EXPECT_FALSE(r.result) << Unicode::ToUtf8(args[0]);
        ASSERT_EQ(r.messages.size(), 1u);
        // rfind with position 0 matches only at the start of the message, so its remaining text is
        // left open.
        EXPECT_EQ(r.messages[0].rfind(L"CmdLine: a request from a web page may only carry --action ae2brisko", 0), 0u);
    }
    // The refusal must come before the create check, which would have made this file as a side
    // effect.
    EXPECT_FALSE(std::filesystem::exists(dir / "evil.vqs"));

    // The reader refuses a page's refused request too, and says so.
    for (const auto& args : {refused[0], refused[4], refused[5]}) {
        Outcome r = Parse(args, true);
        EXPECT_FALSE(r.result) << Unicode::ToUtf8(args[0]);
        // The page refusal is recorded first and the reader's message is added after it. The count
        // is asserted because the next line reads the second entry.
        ASSERT_EQ(r.messages.size(), 2u) << Unicode::ToUtf8(args[0]);
        EXPECT_EQ(r.messages[1], L"Dossek Reader does not support the specified operation.");
    }
}

// After the file, up to three words are taken by position as printer, driver and port. Words that
// are not given leave their fields empty, and "-" and "/" introduce the flag alike.
TEST(ShellCommand, PrintToNamesPrinterDriverAndPortAfterTheFile)
{
    using Info = CDossekApp::ShellCommandInfo;
    struct Case {
        std::vector<std::wstring> args;
        Info::Command command;
        std::wstring file, printer, driver, port;
    } cases[] = {
        {{L"-pt", L"c.vqs", L"Lab", L"drv", L"lpt"}, Info::FilePrintTo, L"c.vqs", L"Lab", L"drv", L"lpt"},
        {{L"/pt", L"c.vqs", L"Lab"}, Info::FilePrintTo, L"c.vqs", L"Lab", L"", L""},
        {{L"-pt", L"c.vqs"}, Info::FilePrintTo, L"c.vqs", L"", L"", L""},
        // Print takes no printer: later words are not kept.
        {{L"-p", L"c.vqs", L"Lab"}, Info::FilePrint, L"c.vqs", L"", L"", L""},
    };
    for (const Case& c : cases) {
        CDossekApp app;
        std::vector<std::wstring> args = c.args;
        args.insert(args.begin(), kExe);
        app.SetProcessArgs(args);
        // Called without PreprocessCmdLine or ParseCommandLineArgs: the shell command is read from
        // the process arguments on its own.
        app.ParseShellCommand();
        EXPECT_EQ(app.m_shellCmd.command, c.command);
        EXPECT_EQ(app.m_shellCmd.fileName, c.file);
        EXPECT_EQ(app.m_shellCmd.printerName, c.printer);
        EXPECT_EQ(app.m_shellCmd.driverName, c.driver);
        EXPECT_EQ(app.m_shellCmd.portName, c.port);
    }
}

// Checks which words count as flags and which one becomes the file to open. No file is created,
// since only the words are examined.
TEST(ShellCommand, FlagsAndTheFileToOpen)
{
    using Info = CDossekApp::ShellCommandInfo;
    struct Case {
        std::vector<std::wstring> args;
        Info::Command command;
        std::wstring file;
        bool splash;
    };
    // A leading slash alone does not make a flag: "/home/u/case.vqs" is the file to open, while
    // "/p" and "/nologo" are flags. An option name such as "--action" is passed over, so the word
    // after it, "createpdf", ends up as the file name.
    const Case cases[] = {
        {{}, Info::FileNew, L"", true},
        {{L"/home/u/case.vqs"}, Info::FileOpen, L"/home/u/case.vqs", true},
        {{L"/p", L"/home/u/case.vqs"}, Info::FilePrint, L"/home/u/case.vqs", true},
        {{L"-dde"}, Info::FileDDE, L"", true},
        {{L"--action", L"createpdf"}, Info::FileOpen, L"createpdf", true},
        {{L"/nologo", L"c.vqs"}, Info::FileOpen, L"c.vqs", false},
    };
    for (const auto& c : cases) {
        CDossekApp app;
        std::vector<std::wstring> args = c.args;
        args.insert(args.begin(), kExe);
        app.SetProcessArgs(args);
        app.ParseShellCommand();
        EXPECT_EQ(app.m_shellCmd.command, c.command);
        EXPECT_EQ(app.m_shellCmd.fileName, c.file);
        // The splash screen is on unless "/nologo" is given, and that flag does not stop the file
        // after it from being opened.
        EXPECT_EQ(app.m_shellCmd.showSplash, c.splash);
    }
}
