#include "shell/dossek_app.h"

#include "core/file_util.h"
#include "core/log.h"
#include "core/text_util.h"
#include "shell/cmd_line_options.h"

namespace {
constexpr const char* kInitScope = "CDossekApp::InitInstance";
constexpr const char* kExitScope = "CDossekApp::ExitInstance";
} // namespace

CDossekApp::CDossekApp() : m_options(std::make_unique<CCmdLineOptions>()) {}

CDossekApp::~CDossekApp() = default;

void CDossekApp::SetProcessArgs(std::vector<std::wstring> args)
{
    m_processArgs = std::move(args);
}

// Hands the message list to the failure report with the run's exit code set, so that
// the report names the code the run ends with (an action's own code stays when set).
void CDossekApp::ReportStartupFailure(const std::wstring& message, int32_t exitCode)
{
    const std::wstring text = Masked(message);
    LOG_SCOPE(Log::FTL, kInitScope, text);
    m_cmdLineMessages.push_back(text);
    if (m_globals.exitCode == 0)
        m_globals.exitCode = exitCode;
    WriteCmdExceptionLog(m_cmdLineMessages, true);
    m_globals.exitCode = exitCode;
}

bool CDossekApp::InitInstance()
{
    CAppCommon::InitInstance();
    if (!InitGlobals())
        return false;

    InitRegistry();
    if (m_globals.GetProductNameForEdition() == L"DossekReader")
        m_globals.readerMode = 1;

    bool optionStyle = PreprocessCmdLine();
    ParseShellCommand();

    m_globals.exitCode = 0;
    bool openWithArgs = m_shellCmd.command == ShellCommandInfo::FileOpen && m_processArgs.size() > 2;
    if (openWithArgs || optionStyle) {
        if (!ParseCommandLineArgs(optionStyle)) {
            ReportStartupFailure(L"One or more errors occurred during command line parsing - Aborting!",
                                 kExitCmdLineRefused);
            return false;
        }
    }

    m_annotation = m_userSettings.GetProfileIntW(L"ShapeProperties", L"Annotation", 0) == 1;
    m_globals.symbolEditMode = m_userSettings.GetProfileIntW(L"User", L"SymbEdit", 0) == 1 ? 1 : 0;
    LOG_SCOPE(Log::INF, kInitScope,
              L"Enable Symbol Edit Mode: " + std::to_wstring(int(m_globals.symbolEditMode)));

    if (GlobalUtil::EqualsNoCase(m_action, L"help") || GlobalUtil::EqualsNoCase(m_action, L"version"))
        return false;

    if (m_actionBits >= 4) {
        if (!ProcessCmdLine()) {
            ReportStartupFailure(L"One or more errors occurred during command line processing - Aborting!",
                                 kExitCmdLineFailed);
            return false;
        }
        if (m_actionBits != kActionImportListFromXml && m_actionBits != kActionCreateDossek)
            return false; // the batch action has run; its exit code stands
    }
    return RunInteractiveStart();
}

// Opening or creating a case, printing, the hand-off and the message loop belong to the
// windowing layer.
bool CDossekApp::RunInteractiveStart()
{
    if (m_interactiveStart)
        return m_interactiveStart(*this);
    ReportStartupFailure(L"The user interface is not available in this build.", kExitCmdLineFailed);
    return false;
}

int32_t CDossekApp::ExitInstance()
{
    int32_t result = CAppCommon::ExitInstance();
    if (!dossekFilepathInCreate.empty()) {
        std::wstring path = FileUtil::NormalizePath(dossekFilepathInCreate);
        if (FileUtil::GetFileSize(path) == 0)
            FileUtil::Remove(path);
    }
    if (m_globals.exitCode == 0)
        return result;
    LOG_SCOPE(Log::FTL, kExitScope,
              L"Exiting with our internal exception code: " + std::to_wstring(m_globals.exitCode));
    return m_globals.exitCode;
}

int32_t CDossekApp::Run()
{
    InitInstance();
    if (!m_globals.IsCreated())
        return 1; // the globals manager could not be created: no exit sequence
    return ExitInstance();
}
