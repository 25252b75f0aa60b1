// The command line of the application: preprocessing, the two syntaxes, the checks of
// each action and the dispatch.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "core/file_util.h"
#include "core/log.h"
#include "core/text_util.h"
#include "platform/win32/unicode.h"
#include "shell/cmd_line_options.h"
#include "shell/cmd_line_util.h"
#include "shell/dossek_app.h"

namespace po = boost::program_options;
using GlobalUtil::EqualsNoCase;

namespace {

// One row per action word. FindAction looks rows up by word, and the parser builds its positional
// list from a row whose positional flag is set.
struct ActionEntry {
    const wchar_t* word;
    // Later checks test this value with bit masks, so one condition can cover several actions at
    // once.
    int32_t bits;
    bool positional;                  // accepted as the first word of positional style
    // The order is the positional syntax itself: the first word after the action goes to the first
    // name, and so on. Each name must match an option described in CCmdLineOptions::Build.
    // Swapping two names changes which word ends up in which path.
    std::vector<const char*> options; // words after the action word, in order
};

const std::vector<ActionEntry>& ActionTable()
{
    // Built on the first call and kept until the program ends, so the row pointers that FindAction
    // hands out stay valid.
    static const std::vector<ActionEntry> table = {
        {L"p", kActionPrint, false, {}},
        {L"createpdf", kActionCreatePdf, true, {"dossekFilepathIn", "pdfFilepathOut"}},
        {L"exportdossektoxml", kActionExportDossekToXml, true, {"dossekFilepathIn", "xmlFilepathOut"}},
        {L"exportdrawingtoimage", kActionExportDrawingToImage, true, {"dossekFilepathIn", "imageFilepathOut"}},
        {L"convertdossek", kActionConvertDossek, true,
         {"dossekFilepathIn", "dossekFilepathOut", "xsdLinkFilepathIn", "formsetFilepathIn"}},
        {L"convertdossekfromxml", kActionConvertDossekFromXml, true,
         {"xmlFilepathIn", "dossekFilepathOut", "xsdLinkFilepathIn", "formsetFilepathIn"}},
        {L"createdossekfromxml", kActionCreateDossekFromXml, true,
         {"xmlFilepathIn", "dossekFilepathOut", "formsetFilepathIn"}},
        {L"createdossekfrommobile", kActionCreateDossekFromMobile, true, {"mobileFilepathIn", "dossekFilepathOut"}},
        {L"importlistfromxml", kActionImportListFromXml, false, {}},
        {L"ae2brisko", kActionAe2Brisko, false, {}},
        {L"createdossek", kActionCreateDossek, true, {"dossekFilepathInCreate"}},
        {L"savetemplateasdossek", kActionSaveTemplateAsDossek, true, {"dossekFilepathIn", "dossekFilepathOut"}},
    };
    return table;
}

// Compares without regard to case and gives null for an unknown word. The word must come without
// its "-" or "/", because the table holds bare words.
const ActionEntry* FindAction(std::wstring_view word)
{
    for (const auto& a : ActionTable())
        if (EqualsNoCase(word, a.word))
            return &a;
    return nullptr;
}

// Words of positional style that make the run a batch run.
bool IsBatchWord(std::wstring_view word)
{
    // Kept apart from ActionTable: createdossek and createdossekfrommobile are positional actions
    // there but are absent here, so they do not make a batch run. A new action that must run
    // without windows needs an entry in both lists.
    static const std::array<const wchar_t*, 8> words = {
        L"p", L"createpdf", L"exportdossektoxml", L"exportdrawingtoimage", L"convertdossek",
        L"createdossekfromxml", L"convertdossekfromxml", L"savetemplateasdossek"};
    for (const auto* w : words)
        if (EqualsNoCase(word, w))
            return true;
    return false;
}

// The folder part of a path given on the command line ("\" or "/" separated); empty
// when the path holds no separator.
std::wstring FolderPart(const std::wstring& path)
{
    // The last separator of either kind counts: "C:\cases\out.dsk" gives "C:\cases", and "out.dsk"
    // gives an empty string. "/out.dsk" gives an empty string too, because its separator stands at
    // position 0.
    size_t pos = path.find_last_of(L"\\/");
    return pos == std::wstring::npos ? std::wstring() : path.substr(0, pos);
}

// Proves a path usable by creating it as a new, empty file; an existing file is never
// touched.
bool CreateNewEmptyFile(const std::wstring& path)
{
    std::string native = Unicode::ToUtf8(FileUtil::NormalizePath(path));
    // O_EXCL makes the open fail when the file already exists, even if it appeared after the
    // caller's own check, so no content can be lost. The mode 0666 is still reduced by the process
    // umask.
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    // The empty file stays on disk after this; removing it or filling it is up to others.
    return true;
}

// A leading "-" or "/" of an action word. An absolute path is no prefixed word: "/"
// counts only when no other separator follows.
bool HasActionPrefix(std::wstring_view word)
{
    // Needed before word[0] is read, since an empty argument is possible.
    if (word.empty())
        return false;
    if (word[0] == L'-')
        return true;
    // "/createpdf" holds no further separator and counts as prefixed, while "/home/case.dsk" holds
    // one at position 5 and is taken as a path.
    return word[0] == L'/' && word.find_first_of(L"/\\", 1) == std::wstring_view::npos;
}

// A batch run: an action word that runs without windows, or options without the two that
// keep the user interface. firstWord and text are the command line after URL cleansing.
bool IsBatchLine(const std::wstring& firstWord, const std::wstring& text)
{
    // rfind with position 0 is a starts-with test. Option style has to be sorted out first,
    // because HasActionPrefix would also accept the first dash of "--action".
    if (firstWord.rfind(L"--", 0) != 0) {
        std::wstring_view word = firstWord;
        if (HasActionPrefix(word))
            word.remove_prefix(1);
        return IsBatchWord(word);
    }
    // The search covers the whole line, not just the value of --action. "--action createpdf
    // --dossekFilepathIn a.dsk" holds neither text and is a batch run; a line with
    // --dossekFilepathInCreate keeps the windows.
    const bool keepUi = text.find(L"ae2brisko") != std::wstring::npos ||
                        GlobalUtil::ContainsText(text, L"dossekFilepathInCreate", false);
    return !keepUi;
}

constexpr const char* kParseScope = "CDossekApp::ParseCommandLineArgs";
constexpr const char* kPreprocessScope = "CDossekApp::PreprocessCmdLine";
constexpr const char* kProcessScope = "CDossekApp::ProcessCmdLine";

} // namespace

// ---- option descriptions -------------------------------------------------------------

CCmdLineOptions::CCmdLineOptions()
    : visible("Command line options", 80, 40), hidden("Hidden options", 80, 40), combined("", 80, 40)
{
}

// Fills the three descriptions in a fixed order: combined copies what visible and hidden hold at
// that moment, so an option added to either of them later would not be known to positional
// parsing.
void CCmdLineOptions::Build()
{
    // A second pass would add every option again, and duplicate names make the lookup in the
    // parser ambiguous.
    if (m_built)
        return;
    m_built = true;
    // Apart from the flags help and version, each option is typed std::string. GetOption relies on
    // this: it reads values with as<std::string>(), which throws for another type. The parser also
    // accepts a shortened name as long as it fits one option, so a new name can make an
    // abbreviation ambiguous that worked before.
    visible.add_options()
        ("help", "display help message")
        ("version", "display application version information")
        ("action", po::value<std::string>(), "specify the action to perform")
        ("dossekFilepathIn", po::value<std::string>(), "specify the dossek filepath in")
        ("dossekFilepathInCreate", po::value<std::string>(), "specify the dossek filepath in create")
        ("dossekFilepathOut", po::value<std::string>(), "specify the dossek filepath out")
        ("xsdLinkFilepathIn", po::value<std::string>(), "specify the XSD link filepath in")
        ("formsetFilepathIn", po::value<std::string>(), "specify the formset filepath in")
        ("pdfFilepathOut", po::value<std::string>(), "specify the PDF filepath out")
        ("xmlFilepathOut", po::value<std::string>(), "specify the XML filepath out")
        ("xmlFilepathIn", po::value<std::string>(), "specify the XML filepath in")
        ("imageFilepathOut", po::value<std::string>(), "specify the image filepath out")
        ("attachmentFilterType", po::value<std::string>(),
         "specify what attachments should be exported to xml: [formOnly, imagesOnly, customImagesOnly]")
        ("mobileFilepathIn", po::value<std::string>(), "specify the mobile filepath in")
        ("mobile", po::value<std::string>(), "specify if xml is coming from a mobile app")
        ("xmlOutputType", po::value<std::string>(), "specify the xml file type to be output")
        ("xmlListFilepathIn", po::value<std::string>(), "specify the XML list filepath in")
        ("operation", po::value<std::string>(), "specify the QX operation")
        ("serverId", po::value<std::string>(), "specify the QX server Id")
        ("userId", po::value<std::string>(), "specify the QX user Id")
        ("password", po::value<std::string>(), "specify the QX password")
        ("caseGuid", po::value<std::string>(), "specify the QX case guid")
        ("incidentName", po::value<std::string>(), "specify the QX incident name")
        ("formsetName", po::value<std::string>(), "specify the QX formset name")
        ("dossekFilepath", po::value<std::string>(), "specify the QX dossek filepath")
        ("uploadFilepath", po::value<std::string>(), "specify the QX upload filepath")
        ("pdfFilepath", po::value<std::string>(), "specify the QX pdf filepath");
    // Gives the program path, the first word of the line, a name it can be stored under in
    // positional style. The help text prints visible alone, so this option does not show up there.
    hidden.add_options()
        ("executable", po::value<std::string>(), "the name of the invoked application executable");
    combined.add(visible).add(hidden);
}

// The allow list for requests from a web page, used by CheckProtocolRequest. An option missing
// here is refused in such a request even if Build describes it; pdfFilepath is one of those. The
// comparison is exact, which works because the parser stores abbreviated options under their full
// names.
bool IsHandOffOption(const std::string& name)
{
    static const std::array<const char*, 9> names = {"operation", "serverId", "userId",
                                                     "password",  "caseGuid", "incidentName",
                                                     "formsetName", "dossekFilepath", "uploadFilepath"};
    for (const auto* n : names)
        if (name == n)
            return true;
    return false;
}

// ---- option values -------------------------------------------------------------------

bool CDossekApp::HasOption(const std::string& name) const
{
    // Tells whether the option was given at all; an option given with an empty value still counts.
    return m_options->values.count(name) != 0;
}

std::wstring CDossekApp::GetOption(const std::string& name) const
{
    // An absent option and one with an empty value both come back as an empty string. Callers that
    // must tell them apart ask HasOption first.
    auto it = m_options->values.find(name);
    if (it == m_options->values.end() || it->second.empty())
        return {};
    // The parser worked on UTF-8 words, so the value is turned back into a wide string here.
    return Unicode::FromUtf8Escaped(it->second.as<std::string>());
}

std::wstring CDossekApp::GetVersionLine() const
{
    std::wstring version = m_versionInfo ? m_versionInfo->GetVersionText() : std::wstring();
    // Covers both a missing version object and one that has no text to offer.
    if (version.empty())
        version = L"?.?.?.?";
    return L"Vistrel 8.1 (64-bit) - Version: " + version;
}

// ---- preprocessing -------------------------------------------------------------------

bool CDossekApp::IsBatchCommandLine(const std::vector<std::wstring>& args)
{
    // Reaches the same answer as PreprocessCmdLine from the arguments alone, without touching the
    // application's members. Both cleanse a URL in the same way and then ask IsBatchLine, so a
    // change to the cleansing steps in one belongs in the other as well.
    std::wstring text = CmdLineUtil::JoinWinCmdLine(args);
    const std::wstring scheme = CmdLineUtil::FindUrlScheme(text);
    std::wstring firstWord = args.size() > 1 ? args[1] : std::wstring();
    if (!scheme.empty()) {
        // Cleansing starts right behind the scheme: a scheme of 7 characters found at position 10
        // gives a start of 17. This needs FindUrlScheme to return the scheme exactly as it stands
        // in the text, because find() respects case.
        CmdLineUtil::CleansedUrl cleansed =
            CmdLineUtil::CleanseUrlText(std::wstring_view(text).substr(text.find(scheme) + scheme.size()));
        firstWord = cleansed.firstWord;
        text = cleansed.text;
    }
    return IsBatchLine(firstWord, text);
}

// Prepares the state that ParseCommandLineArgs works on: the joined text, the secrets to mask, the
// protocol mark and the batch mode. The result tells whether the line is in option style ("--name
// value") and is meant for the optionStyle parameter there.
bool CDossekApp::PreprocessCmdLine()
{
    m_cmdLineText = CmdLineUtil::JoinWinCmdLine(m_processArgs);
    // Secrets are collected before the first log line below, since Masked can hide only what
    // m_secrets already holds.
    m_secrets = CmdLineUtil::PasswordValues(m_cmdLineText);
    for (size_t i = 1; i + 1 < m_processArgs.size(); ++i) {
        const std::wstring& a = m_processArgs[i];
        // The parser takes abbreviated names, so a password may follow "--pa" or "--passw" as
        // well. Four characters is the lower limit because "--p" also fits the pdf options,
        // whereas "--pa" fits password alone. For "--pass" the compared piece of "--password" is
        // its first 6 characters.
        if (a.size() >= 4 && a.rfind(L"--", 0) == 0 && std::wstring_view(L"--password").substr(0, a.size()) == a)
            m_secrets.push_back(m_processArgs[i + 1]);
    }
    LOG_SCOPE(Log::INF, kPreprocessScope, L"Command Line: " + Masked(m_cmdLineText));

    std::wstring scheme = CmdLineUtil::FindUrlScheme(m_cmdLineText);
    // From here on the line counts as a request from a web page, and ParseCommandLineArgs accepts
    // far less from it.
    m_protocol = !scheme.empty();
    std::wstring firstWord;
    if (!m_protocol) {
        firstWord = m_processArgs.size() > 1 ? m_processArgs[1] : std::wstring();
        if (!firstWord.empty())
            LOG_SCOPE(Log::INF, kPreprocessScope, L"First argument: " + Masked(firstWord));
    } else {
        LOG_SCOPE(Log::INF, kPreprocessScope,
                  L"Dossek tool was invoked from Dossek Explorer via the protocol: " + scheme);
        size_t at = m_cmdLineText.find(scheme);
        CmdLineUtil::CleansedUrl cleansed = CmdLineUtil::CleanseUrlText(
            std::wstring_view(m_cmdLineText).substr(at + scheme.size()));
        // The first word now comes from inside the URL, not from the argument list, so the style
        // and batch decisions below judge what the page sent.
        firstWord = cleansed.firstWord;
        m_cmdLineText = cleansed.text;
        // Cleansing can bring out a password that was not recognisable in the raw URL, so the
        // search is repeated before the cleansed text is logged.
        for (auto& v : CmdLineUtil::PasswordValues(m_cmdLineText))
            m_secrets.push_back(std::move(v));
        LOG_SCOPE(Log::INF, kPreprocessScope, L"Command Line (cleansed): " + Masked(m_cmdLineText));
    }

    const bool optionStyle = firstWord.rfind(L"--", 0) == 0;
    if (IsBatchLine(firstWord, m_cmdLineText)) {
        // Happens during preprocessing, ahead of any parsing, so even a line that is later refused
        // has already been marked as a batch run.
        SetBatchRun(true);
        m_globals.userInterface = 0;
        LOG_SCOPE(Log::INF, kPreprocessScope,
                  L"Running in command line mode with no support for GUI and some other frameworks.");
    }
    return optionStyle;
}

// ---- parsing -------------------------------------------------------------------------

std::wstring CDossekApp::Masked(const std::wstring& message) const
{
    // Hides the values known at the moment of the call; a secret added to m_secrets later does not
    // change messages already written or queued.
    return CmdLineUtil::MaskSecrets(message, m_secrets);
}

// Logs and queues the message, then returns false in every case. Callers build on that constant:
// they return the call directly, or write FailParse(...) || x to record a message and still decide
// the result with x.
bool CDossekApp::FailParse(const std::wstring& message)
{
    const std::wstring text = Masked(message);
    LOG_SCOPE(Log::FTL, kParseScope, text);
    m_cmdLineMessages.push_back(text);
    return false;
}

// A request from a web page may carry only the hand-off action and its options: it
// must never run a batch action or name files to create.
bool CDossekApp::CheckProtocolRequest()
{
    // Walks the parsed values, not the raw text, so abbreviations are already resolved. It stops
    // at the first name that is not allowed: a request with --action, --serverId and
    // --xmlFilepathIn is refused for xmlFilepathIn.
    for (const auto& [name, value] : m_options->values) {
        if (name == "action" || IsHandOffOption(name))
            continue;
        return FailParse(L"CmdLine: a request from a web page may only carry --action ae2brisko and its "
                         L"hand-off options; refused: --" + Unicode::FromUtf8(name));
    }
    // Also catches a request without --action, because GetOption then returns an empty string.
    if (!EqualsNoCase(GetOption("action"), L"ae2brisko"))
        return FailParse(L"CmdLine: a request from a web page may only carry --action ae2brisko and its "
                         L"hand-off options; refused: --action " + GetOption("action"));
    return true;
}

// Reads the prepared line into m_options, settles the action and checks that action's paths and
// options, stopping at the first failure. PreprocessCmdLine must have run before. A true result
// does not mean that no message was queued: ignored options and plain file names leave messages
// behind and still succeed.
bool CDossekApp::ParseCommandLineArgs(bool optionStyle)
{
    CCmdLineOptions& o = *m_options;
    o.Build();

    // Step 8: reader mode refuses everything but help and version.
    auto finish = [this](bool result) {
        // The argument of finish is evaluated before the call, so in reader mode a specific
        // failure is queued first and this general text follows it. A result that was true becomes
        // false here.
        if (m_globals.readerMode) {
            return FailParse(L"Dossek Reader does not support the specified operation.");
        }
        return result;
    };

    // The program alone, or with a single word such as "case.dsk", carries no action to check. It
    // leaves without finish, so reader mode can still open a file this way.
    if (m_processArgs.size() <= 2 && !optionStyle)
        return true;
    if (m_protocol && m_cmdLineText.find(L"ae2brisko") == std::wstring::npos) {
        // A web page may hand over only the hand-off: any other option is refused.
        if (m_cmdLineText.find(L"--") != std::wstring::npos)
            return finish(FailParse(L"CmdLine: a request from a web page may only carry --action ae2brisko and "
                                    L"its hand-off options."));
        // Not a command-line request: the page asks for the program to start.
        m_shellCmd.fileName.clear();
        // The name is cleared so that the URL is not taken for a file to open. ParseShellCommand
        // must not run after this, since it rebuilds m_shellCmd from the raw arguments.
        m_shellCmd.command = ShellCommandInfo::FileNew;
        return finish(true);
    }

    // Splits the cleansed text, not m_processArgs, so a URL request and a local line go through
    // the same parser. The words are UTF-8 because the parser works on narrow strings.
    std::vector<std::string> words = CmdLineUtil::SplitWinCmdLine(Unicode::ToUtf8(m_cmdLineText));
    std::wstring firstArg = m_processArgs.size() > 1 ? m_processArgs[1] : std::wstring();
    bool succeedAnyway = false;
    try {
        po::parsed_options parsed(nullptr);
        if (optionStyle) {
            // No positional list is given here, so the program path gets no option name and
            // po::store skips it. With visible alone, the hidden option "executable" is refused as
            // unknown.
            parsed = po::command_line_parser(words).options(o.visible).run();
        } else {
            if (m_protocol)
                return finish(FailParse(L"CmdLine: a request from a web page may only carry --action ae2brisko "
                                        L"and its hand-off options."));
            std::wstring word = firstArg;
            bool prefixed = HasActionPrefix(word);
            if (prefixed) {
                // Left in place, a dash would make the parser read "-createpdf" as a short option
                // instead of the action word.
                word.erase(0, 1);
                // The parser sees the action word without its prefix, as the positional
                // list takes it.
                if (words.size() > 1)
                    words[1].erase(0, 1);
            }
            po::positional_options_description positional;
            // Each name takes one word, in order. "app createpdf in.dsk out.pdf" fills executable,
            // action, dossekFilepathIn and pdfFilepathOut; a fifth plain word raises
            // too_many_positional_options_error. Values may also follow by name, as the combined
            // description is used for the parse.
            positional.add("executable", 1);
            const ActionEntry* entry = FindAction(word);
            if (entry && entry->positional) {
                positional.add("action", 1);
                for (const char* name : entry->options)
                    positional.add(name, 1);
                // Set here because the action step further down looks up the bits only for
                // --action; for positional style it just takes over the word.
                m_actionBits = entry->bits;
            } else if (EqualsNoCase(word, L"ae2brisko")) {
                LOG_SCOPE(Log::FTL, kParseScope, Masked(L"AE2BRISKO action only allows posix command line" + word));
                return false;
            } else if (prefixed) {
                LOG_SCOPE(Log::FTL, kParseScope, Masked(L"Unknown command specified: " + word));
                return false;
            } else {
                // An unknown word without a prefix may simply be a file name. With two such words
                // the positional list has room for the program path alone, so the parse throws;
                // the message is kept, but the program may start as usual.
                succeedAnyway = true;
            }
            parsed = po::command_line_parser(words).options(o.combined).positional(positional).run();
        }
        po::store(parsed, o.values);
        po::notify(o.values);
        // Adds the password in its decoded form, before any of the checks below can put option
        // values into a message.
        if (HasOption("password"))
            m_secrets.push_back(GetOption("password"));
    } catch (const po::unknown_option& e) {
        // The library's own what() never ends for an option name that holds one of its
        // placeholders ("%canonical_option%"): the texts are built here from the name.
        return finish(FailParse(L"Exception thrown during Boost program_options handling: unrecognised option '" +
                                Unicode::FromUtf8(e.get_option_name()) + L"'") || succeedAnyway);
    } catch (const po::multiple_occurrences& e) {
        return finish(FailParse(L"Exception thrown during Boost program_options handling: option '" +
                                Unicode::FromUtf8(e.get_option_name()) + L"' cannot be specified more than once") ||
                      succeedAnyway);
    } catch (const po::too_many_positional_options_error&) {
        return finish(FailParse(L"Exception thrown during Boost program_options handling: too many positional "
                                L"options have been specified on the command line") ||
                      succeedAnyway);
    } catch (...) {
        // Takes whatever the handlers above do not, such as an option without its value or an
        // ambiguous abbreviation. FailParse is false, so the outcome is that of succeedAnyway,
        // which finish can still turn into a refusal.
        return finish(FailParse(L"Unidentified exception thrown during Boost program_options handling") ||
                      succeedAnyway);
    }

    // Comes before help and version, so a web page cannot ask for those either: neither name is on
    // the hand-off list.
    if (m_protocol && !CheckProtocolRequest())
        return finish(false);

    // Step 5: help and version.
    if (HasOption("help")) {
        // Returns without finish, which is what lets reader mode answer help and version. Without
        // a parent console nothing is printed, but the run still counts as successful.
        m_action = L"help";
        if (AttachParentConsole()) {
            std::cout << "\n\n" << o.visible << "\n";
            std::cout.flush();
        }
        return true;
    }
    if (HasOption("version")) {
        m_action = L"version";
        if (AttachParentConsole()) {
            std::cout << "\n\n" << Unicode::ToUtf8(GetVersionLine()) << "\n";
            std::cout.flush();
        }
        return true;
    }

    // Step 6: the action word.
    if (optionStyle || firstArg.empty()) {
        if (HasOption("action")) {
            m_action = GetOption("action");
            // An unknown word leaves m_actionBits as it was, and the check against kActionNone
            // below then reports it by name.
            const ActionEntry* entry = FindAction(m_action);
            if (entry)
                m_actionBits = entry->bits;
        }
    } else {
        m_action = firstArg;
        if (HasActionPrefix(m_action))
            m_action.erase(0, 1);
    }
    if (m_action.empty())
        return finish(FailParse(L"CmdLine: --action was not specified and is required."));
    if (m_actionBits == kActionNone)
        return finish(FailParse(L"CmdLine: --action: " + m_action + L" is not a recognized command."));

    // Step 7: what each action needs.
    const int32_t bits = m_actionBits;
    // Leaves the member alone when the option was not given. The checks that follow test the
    // member for emptiness, so a missing option and an empty value are refused with the same
    // message.
    auto take = [this](const char* name, std::wstring& member) {
        if (HasOption(name))
            member = GetOption(name);
    };

    take("dossekFilepathIn", dossekFilepathIn);
    // bits holds the one action of this run and the mask names those that need an existing input
    // file. To give a new action the same check, add it to the mask.
    if (bits & (kActionPrint | kActionCreatePdf | kActionExportDossekToXml | kActionConvertDossek)) {
        if (dossekFilepathIn.empty())
            return finish(FailParse(L"CmdLine: --dossekFilepathIn was not specified and is required."));
        if (!FileUtil::FileExists(FileUtil::NormalizePath(dossekFilepathIn)))
            return finish(FailParse(L"CmdLine: --dossekFilepathIn File doesn't exist."));
    }

    // Depends on the option being given, not on the action.
    if (HasOption("dossekFilepathInCreate")) {
        take("dossekFilepathInCreate", dossekFilepathInCreate);
        if (dossekFilepathInCreate.empty())
            return finish(FailParse(L"CmdLine: --dossekFilepathInCreate was not specified and is required."));
        if (!FileUtil::FileExists(FileUtil::NormalizePath(dossekFilepathInCreate))) {
            if (!CreateNewEmptyFile(dossekFilepathInCreate))
                return finish(FailParse(L"CmdLine: --dossekFilepathInCreate is not a valid filename. (" +
                                        dossekFilepathInCreate + L") "));
            // Remembers the file this run made itself; for a file that already existed the member
            // stays untouched. Checks further down can still fail after this point, and the empty
            // file is then already on disk.
            m_createdPlaceholder = FileUtil::NormalizePath(dossekFilepathInCreate);
        }
    }

    take("dossekFilepathOut", dossekFilepathOut);
    if (bits & (kActionConvertDossek | kActionConvertDossekFromXml | kActionCreateDossekFromXml)) {
        if (dossekFilepathOut.empty())
            return finish(FailParse(L"CmdLine: --dossekFilepathOut was not specified and is required."));
        // A bare file name such as "out.dsk" has no folder part and passes; for "C:\cases\out.dsk"
        // the folder "C:\cases" must exist. The output file itself is not looked at.
        std::wstring folder = FolderPart(dossekFilepathOut);
        if (!folder.empty() && !FileUtil::IsDirectoryAttr(FileUtil::NormalizePath(folder)))
            return finish(FailParse(L"CmdLine: --dossekFilepathOut Folder doesn't exist. (" + folder + L")"));
    }

    take("xsdLinkFilepathIn", xsdLinkFilepathIn);
    // Required for convertdossek alone. The two actions that read XML and also list these options
    // may leave them out.
    if ((bits & kActionConvertDossek) && xsdLinkFilepathIn.empty())
        return finish(FailParse(L"CmdLine: --xsdLinkFilepathIn was not specified and is required."));
    take("formsetFilepathIn", formsetFilepathIn);
    if ((bits & kActionConvertDossek) && formsetFilepathIn.empty())
        return finish(FailParse(L"CmdLine: --formsetFilepathIn was not specified and is required."));
    take("pdfFilepathOut", pdfFilepathOut);
    if ((bits & kActionCreatePdf) && pdfFilepathOut.empty())
        return finish(FailParse(L"CmdLine: --pdfFilepathOut was not specified and is required."));
    take("xmlFilepathOut", xmlFilepathOut);
    if ((bits & kActionExportDossekToXml) && xmlFilepathOut.empty())
        return finish(FailParse(L"CmdLine: --xmlFilepathOut was not specified and is required."));
    take("imageFilepathOut", imageFilepathOut);
    if ((bits & kActionExportDrawingToImage) && imageFilepathOut.empty())
        return finish(FailParse(L"CmdLine: --imageFilepathOut was not specified and is required."));

    // Works like FailParse but does not end the parse: the caller clears the option concerned and
    // goes on.
    auto warn = [this](const std::wstring& message) {
        const std::wstring text = Masked(message);
        LOG_SCOPE(Log::WRN, kParseScope, text);
        m_cmdLineMessages.push_back(text);
    };
    take("attachmentFilterType", m_attachmentFilterType);
    // An empty value passes in silence whatever the action is. With exportdossektoxml, "formOnly"
    // is kept while "formonly" is dropped with a warning, because this comparison respects case.
    // With another action any value is dropped, so later code sees no filter.
    if (bits == kActionExportDossekToXml || m_attachmentFilterType.empty()) {
        const auto& v = m_attachmentFilterType;
        if (!v.empty() && v != L"formOnly" && v != L"imagesOnly" && v != L"customImagesOnly") {
            warn(L"CmdLine: --attachmentFilterType was not a valid type - Option will be ignored: " + v);
            m_attachmentFilterType.clear();
        }
    } else {
        warn(L"CmdLine: --attachmentFilterType was specified when --action exportdossektoxml was not - "
             L"Option will be ignored");
        m_attachmentFilterType.clear();
    }

    take("xmlFilepathIn", xmlFilepathIn);
    if ((bits & (kActionConvertDossekFromXml | kActionCreateDossekFromXml)) && xmlFilepathIn.empty())
        return finish(FailParse(L"CmdLine: --xmlFilepathIn was not specified and is required."));
    take("mobileFilepathIn", mobileFilepathIn);
    if ((bits & kActionCreateDossekFromMobile) && mobileFilepathIn.empty())
        return finish(FailParse(L"CmdLine: --mobileFilepathIn was not specified and is required."));
    // The presence of the option is what matters: given with an empty value it becomes "yes", and
    // when it is absent m_mobile keeps its earlier content.
    if (HasOption("mobile")) {
        m_mobile = GetOption("mobile");
        if (m_mobile.empty())
            m_mobile = L"yes";
    }

    take("xmlOutputType", m_xmlOutputType);
    // Same pattern as the attachment filter, except that the accepted words are compared without
    // regard to case, so "IMPLICIT" is kept as typed.
    if (bits == kActionExportDossekToXml || m_xmlOutputType.empty()) {
        const auto& v = m_xmlOutputType;
        if (!v.empty() && !EqualsNoCase(v, L"allTypes") && !EqualsNoCase(v, L"implicit") &&
            !EqualsNoCase(v, L"saveAsXml")) {
            warn(L"CmdLine: --XmlOutputType was not a valid type - Option will be ignored: " + v);
            m_xmlOutputType.clear();
        }
    } else {
        warn(L"CmdLine: --xmloutputtype was specified when --action exportdossektoxml was not - Option will be "
             L"ignored");
        m_xmlOutputType.clear();
    }

    take("xmlListFilepathIn", xmlListFilepathIn);
    if ((bits & kActionImportListFromXml) && xmlListFilepathIn.empty())
        return finish(FailParse(L"CmdLine: --xmlListFilepathIn was not specified and is required."));

    return finish(true);
}

// ---- dispatch ------------------------------------------------------------------------

bool CDossekApp::ProcessCmdLine()
{
    const int32_t bits = m_actionBits;
    // These two leave before the documents are closed below; otherwise the case they are meant to
    // open could not stay open.
    if (bits == kActionImportListFromXml || bits == kActionCreateDossek)
        return true;  // the start-up opens the case
    // The result is held back so that the documents are closed after a failed action as well as
    // after a successful one.
    const bool result = RunCmdLineAction(bits);
    // Whatever the action left open closes as at the end of a session: nothing asks to save.
    if (IAppDocManager* documents = GetDocManager())
        documents->CloseAllDocuments(true);
    return result;
}

bool CDossekApp::RunCmdLineAction(int32_t bits)
{
    // The first two cases repeat what ProcessCmdLine has already sorted out, so a direct call
    // gives the same answer. Actions without a case, kActionPrint among them, do nothing here and
    // report success.
    switch (bits) {
    case kActionImportListFromXml:
    case kActionCreateDossek:
        return true;
    case kActionAe2Brisko:
        return ProcessHandOffCmdLine();
    case kActionCreatePdf:
        return ProcessCreatePdf();
    case kActionExportDossekToXml:
        return ProcessExportDossekToXml();
    case kActionExportDrawingToImage:
        return ProcessExportDrawingToImage();
    case kActionConvertDossek:
        return ProcessConvertDossek();
    case kActionConvertDossekFromXml:
        return ProcessConvertDossekFromXml();
    case kActionCreateDossekFromXml:
        return ProcessCreateDossekFromXml();
    case kActionCreateDossekFromMobile:
        return ProcessCreateDossekFromMobile();
    case kActionSaveTemplateAsDossek:
        return ProcessSaveTemplateAsDossek();
    default:
        return true;
    }
}

bool CDossekApp::ProcessHandOffCmdLine()
{
    // Without an exchange object there is nobody to pass the request to, so the action fails
    // before any option is read.
    if (!m_caseExchange) {
        std::wstring text = L"The web-page hand-off is not available in this build.";
        LOG_SCOPE(Log::FTL, kProcessScope, text);
        m_cmdLineMessages.push_back(text);
        return false;
    }
    // Kept apart from the request, because the request is stored in m_handOff and passed on, while
    // the password is needed for the one call below.
    std::wstring password;
    HandOffRequest request;
    // The parser gets the options through a callback and adds its own messages to
    // m_cmdLineMessages, so the failure branch only logs.
    if (!ParseCloudToDesktopCmdLine(request, password, m_cmdLineMessages,
                                    [this](const std::string& name) { return GetOption(name); })) {
        LOG_SCOPE(Log::FTL, kProcessScope, L"Error parsing AE2BRISKO Command Line");
        return false;
    }
    LOG_SCOPE(Log::INF, kProcessScope, L"Parsed AE2BRISKO Command Line");
    m_handOff = request;
    // The request is handed over before the user is authenticated, and both it and m_handOff stay
    // set when authentication fails. The return value alone tells whether the hand-off may go
    // ahead.
    m_caseExchange->SetHandOffRequest(request);
    const bool authenticated = m_caseExchange->AuthenticateUser(request.serverId, request.userId, password);
    // Overwrites this local copy once it has been used; m_secrets goes on holding the value, as
    // Masked needs it.
    std::fill(password.begin(), password.end(), L'\0');
    return authenticated;
}

// The framework's own reading of the arguments: flags begin with "-" or "/", the first
// other word is the file to open.
void CDossekApp::ParseShellCommand()
{
    // Starts from defaults, so a repeated call does not add to an earlier result. The raw
    // arguments are read here, not the cleansed text of a URL.
    m_shellCmd = ShellCommandInfo{};
    for (size_t i = 1; i < m_processArgs.size(); ++i) {
        const std::wstring& arg = m_processArgs[i];
        // A "/" word counts as a flag when no second "/" follows: "/p" is a flag, "/home/case.dsk"
        // is a file. Flags that match none of the names below, such as "--action", are passed over
        // without a message.
        bool flag = !arg.empty() && (arg[0] == L'-' || (arg[0] == L'/' && arg.find(L'/', 1) == std::wstring::npos));
        if (flag) {
            std::wstring name = arg.substr(1);
            if (EqualsNoCase(name, L"p"))
                m_shellCmd.command = ShellCommandInfo::FilePrint;
            else if (EqualsNoCase(name, L"pt"))
                m_shellCmd.command = ShellCommandInfo::FilePrintTo;
            else if (EqualsNoCase(name, L"dde"))
                m_shellCmd.command = ShellCommandInfo::FileDDE;
            else if (EqualsNoCase(name, L"nologo") || EqualsNoCase(name, L"embedding") ||
                     EqualsNoCase(name, L"automation"))
                m_shellCmd.showSplash = false;
            else if (EqualsNoCase(name, L"register") || EqualsNoCase(name, L"regserver"))
                m_shellCmd.command = ShellCommandInfo::AppRegister;
            else if (EqualsNoCase(name, L"unregister") || EqualsNoCase(name, L"unregserver"))
                m_shellCmd.command = ShellCommandInfo::AppUnregister;
        } else if (m_shellCmd.fileName.empty()) {
            // FileOpen replaces the default FileNew only, so "/p case.dsk" remains a print
            // command. With "/pt case.dsk printer driver port" the first word lands here and the
            // next three fill the printer fields in that order. For other commands, further words
            // are ignored.
            m_shellCmd.fileName = arg;
            if (m_shellCmd.command == ShellCommandInfo::FileNew)
                m_shellCmd.command = ShellCommandInfo::FileOpen;
        } else if (m_shellCmd.command == ShellCommandInfo::FilePrintTo) {
            // Print to: printer, driver and port follow the file.
            if (m_shellCmd.printerName.empty())
                m_shellCmd.printerName = arg;
            else if (m_shellCmd.driverName.empty())
                m_shellCmd.driverName = arg;
            else if (m_shellCmd.portName.empty())
                m_shellCmd.portName = arg;
        }
    }
}
