#include "shell/dossek_app.h"
#include "shell/app_hosts.h"

#include <chrono>

#include "caseservice/dossek_cloud.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "shell/message_box_types.h"
#include "core/text_util.h"
#include "document/attach_icons.h"
#include "document/doc_image_host.h"
#include "shell/cmd_line_options.h"
#include "shell/doc_template.h"
#include "rasterizer/rasterizer_service.h"

namespace {
constexpr const char* kInitScope = "CDossekApp::InitInstance";
constexpr const char* kExitScope = "CDossekApp::ExitInstance";
} // namespace

CDossekApp::CDossekApp()
    : m_options(std::make_unique<CCmdLineOptions>()), m_cloud(std::make_unique<CDossekCloud>()),
      m_caseExchange(m_cloud.get()), m_docHost(std::make_unique<ShellDocHostInstall>(*this))
{
    SetDossekCloud(m_cloud.get());
}

// The documents close while the application's host still answers them.
CDossekApp::~CDossekApp()
{
    ReleaseDocuments();
    if (::GetDossekCloud() == m_cloud.get())
        SetDossekCloud(nullptr);
    if (m_curlStarted)
        CDossekCloud::GlobalCleanup();
}

void CDossekApp::SetProcessArgs(std::vector<std::wstring> args)
{
    m_processArgs = std::move(args);
}

// Hands the message list to the failure report before the run's exit code is set: the
// report file is written only when an action has set its own code (1704 to 1709), which
// it carries; other failures are echoed to the console and logged.
void CDossekApp::ReportStartupFailure(const std::wstring& message, int32_t exitCode)
{
    const std::wstring text = Masked(message);
    LOG_SCOPE(Log::FTL, kInitScope, text);
    m_cmdLineMessages.push_back(text);
    WriteCmdExceptionLog(m_cmdLineMessages, true);
    m_globals.exitCode = exitCode;
}

namespace {
uint32_t TickCount()
{
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch()).count());
}
} // namespace

bool CDossekApp::InitInstanceEarly()
{
    CAppCommon::InitInstance();
    if (!InitGlobals())
        return false;
    m_globals.RunFirstRunCopy();
    CDossekCloud::GlobalInit();
    m_curlStarted = true;
    m_cloud->SetSettings(&m_userSettings);
    m_cloud->LoadSettings();

    InitRegistry();
    if (m_globals.GetProductNameForEdition() == L"DossekReader")
        m_globals.readerMode = 1;

    m_optionStyle = PreprocessCmdLine();
    return true;
}

CDossekApp::Stage CDossekApp::InitInstanceMiddle(bool interactive)
{
    if (interactive) {
        InitSymbolMgr();
        InitSpellMgr();
        // The default printer setup: only windowed runs ask the printing system.
        InitDefaultPrintSetup(m_globals.defaultPrintSetup);
    }
    InitDeviceMgr();
    InstallLinkSymbHost(*this);
    InstallLayerResourceFolder(m_globals.GetSystemFolder());
    InstallSecretCredentials();
    InstallDxfImportHook();
    InstallImageImportHook();
    InstallIconCaseWriter();
    InstallAttachmentCopyPump();
    InstallAttachmentIcons();
    InstallLinkIconScenes();
    CreateDocManager();
    InitOLE();
    // The recent-file list and the case template.
    if (CDocManagerEx* documents = GetOwnDocManager()) {
        documents->LoadStdProfileSettings();
        documents->GetTemplate().SetFramesRequired(interactive);
        if (interactive)
            documents->GetTemplate().SetFrameFactory(GetDocFrameFactory());
    }
    if (interactive) {
        WaitForSymbolMgr();
        WaitSpellMgr();
    }
    ParseShellCommand();
    if (interactive)
        InitTemplateDbMgr();

    m_globals.exitCode = 0;
    bool openWithArgs = m_shellCmd.command == ShellCommandInfo::FileOpen && m_processArgs.size() > 2;
    if (openWithArgs || m_optionStyle) {
        if (!ParseCommandLineArgs(m_optionStyle)) {
            ReportStartupFailure(L"One or more errors occurred during command line parsing - Aborting!",
                                 kExitCmdLineRefused);
            return Stage::Failed;
        }
    }

    m_annotation = m_userSettings.GetProfileIntW(L"ShapeProperties", L"Annotation", 0) == 1;
    m_globals.symbolEditMode = m_userSettings.GetProfileIntW(L"User", L"SymbEdit", 0) == 1 ? 1 : 0;
    LOG_SCOPE(Log::INF, kInitScope,
              L"Enable Symbol Edit Mode: " + std::to_wstring(int(m_globals.symbolEditMode)));

    if (GlobalUtil::EqualsNoCase(m_action, L"help") || GlobalUtil::EqualsNoCase(m_action, L"version"))
        return Stage::Finished;

    InitCef();
    // Batch actions and the hand-off need images: wait for a rasterizer browser.
    if (m_actionBits != kActionNone) {
        const int r = m_rasterizer ? m_rasterizer->Proxy().WaitForBrowsersReady() : Rasterizer::kSocketInitError;
        if (r != 0) {
            ReportStartupFailure(L"Rasterizer Initialization Error: " + std::to_wstring(r) + L" - Aborting!",
                                 kExitCmdLineFailed);
            return Stage::Failed;
        }
    }

    if (m_actionBits >= 4) {
        if (!ProcessCmdLine()) {
            ReportStartupFailure(L"One or more errors occurred during command line processing - Aborting!",
                                 kExitCmdLineFailed);
            return Stage::Failed;
        }
        // A hand-off with an operation goes on with the start-up, which carries it out;
        // one whose word named none ends here like any other batch action.
        if (m_actionBits != kActionImportListFromXml && m_actionBits != kActionCreateDossek &&
            m_handOff.operation == HandOffRequest::None)
            return Stage::Finished; // the batch action has run; its exit code stands
    }
    return Stage::Continue;
}

// Opening or creating a case and printing belong to the document layer.
void CDossekApp::ChooseCaseToOpen()
{
    const bool create = m_actionBits == kActionCreateDossek;
    const bool importList = m_actionBits == kActionImportListFromXml &&
                            GlobalUtil::FindNoCase(m_cmdLineText, L"xmlListFilepathIn") != std::wstring::npos;
    if (!create && !importList)
        return;
    const std::wstring after = importList ? L" opened after importing XML list: " + xmlListFilepathIn : L" opened";
    // The command-line check leaves an empty file at a new create path; an empty file
    // holds no case to open, so it is created anew there.
    const bool createPathHoldsCase =
        FileUtil::FileExists(dossekFilepathInCreate) && FileUtil::GetFileSize(dossekFilepathInCreate) != 0;
    if (createPathHoldsCase) {
        LOG_SCOPE(Log::INF, kInitScope, Masked(L"Dossek: " + dossekFilepathInCreate + (create ? L" opened created" : after)));
        m_shellCmd.command = ShellCommandInfo::FileOpen;
        m_shellCmd.fileName = dossekFilepathInCreate;
    } else if (!dossekFilepathIn.empty() && FileUtil::FileExists(dossekFilepathIn)) {
        LOG_SCOPE(Log::INF, kInitScope, Masked(L"Dossek: " + dossekFilepathIn + after));
        m_shellCmd.command = ShellCommandInfo::FileOpen;
        m_shellCmd.fileName = dossekFilepathIn;
    } else {
        LOG_SCOPE(Log::INF, kInitScope,
                  Masked(create ? L"New Dossek created: " + dossekFilepathInCreate
                                : L"New Dossek created after importing XML list: " + xmlListFilepathIn));
        m_shellCmd.command = ShellCommandInfo::FileNew;
        m_shellCmd.fileName = dossekFilepathInCreate;
    }
}

bool CDossekApp::RunShellCommand()
{
    const bool print =
        m_shellCmd.command == ShellCommandInfo::FilePrint || m_shellCmd.command == ShellCommandInfo::FilePrintTo;
    bool processed = false;
    try {
        processed = m_processShellCommand ? m_processShellCommand(*this) : ProcessShellCommand();
    } catch (...) {
        LOG_SCOPE(Log::EXC, kInitScope,
                  L"Error - Exception caught while trying to process a command line operation: " +
                      std::to_wstring(int(m_shellCmd.command)));
        if (print)
            return false;
    }
    if (processed)
        return true;
    if (m_shellCmd.command == ShellCommandInfo::FileOpen && !FileUtil::FileExists(m_shellCmd.fileName)) {
        ReportStartupFailure(L"Cannot open file: " + m_shellCmd.fileName, kExitCmdLineFailed);
    } else {
        LOG_SCOPE(Log::FTL, kInitScope, L"Failure during ProcessShellCommand");
        // Scripts must not read a failed start as success.
        if (m_globals.exitCode == 0)
            m_globals.exitCode = kExitCmdLineFailed;
    }
    return false;
}

bool CDossekApp::InitInstanceShellCommand()
{
    // The p action names its case as an option: it is the print command's file.
    if (m_actionBits == kActionPrint) {
        m_shellCmd.command = ShellCommandInfo::FilePrint;
        m_shellCmd.fileName = dossekFilepathIn;
    }
    // Print and print to end the run once the case is printed.
    if (m_shellCmd.command == ShellCommandInfo::FilePrint || m_shellCmd.command == ShellCommandInfo::FilePrintTo) {
        RunShellCommand();
        return false;
    }
    if (m_shellCmd.command == ShellCommandInfo::FileDDE)
        m_shellCmd.showSplash = false;
    switch (m_handOff.operation) {
    case HandOffRequest::View:
    case HandOffRequest::CheckOut:
        // No splash on this road. A request that brought no copy ends the run like
        // Cancel and CheckIn: no window would open.
        if (!ProcessAERequest() || !RunShellCommand())
            return false;
        break;
    case HandOffRequest::Cancel:
    case HandOffRequest::CheckIn:
        // Nothing opens on this road: the run ends once the request is carried out
        // (what failed was shown), instead of idling without a window.
        ProcessAERequest();
        return false;
    default:
        ChooseCaseToOpen();
        if (!RunShellCommand())
            return false;
        if (m_shellCmd.showSplash && m_splashHost && m_splashHost->CreateSplash()) {
            m_hasSplash = true;
            m_splashClock.Start(TickCount());
        }
        break;
    }
    if (!xmlListFilepathIn.empty()) {
        ProcessImportCustomListFromXmlToDossek();
        xmlListFilepathIn.clear();
    }
    return true;
}

bool CDossekApp::ProcessImportCustomListFromXmlToDossek()
{
    const ListImport imported = m_customListImport ? m_customListImport(xmlListFilepathIn) : ListImport::NoFrame;
    if (imported != ListImport::Failed)
        return imported == ListImport::Imported;
    FailAction("CDossekApp::ProcessImportCustomListFromXmlToDossek",
               L"Failed to load document for XML creation: " + xmlListFilepathIn, kExitImportListFailed);
    return false;
}

bool CDossekApp::ProcessAERequest()
{
    const bool fetches = m_handOff.operation == HandOffRequest::View || m_handOff.operation == HandOffRequest::CheckOut;
    if (!m_caseExchange)
        return !fetches;
    std::wstring openPath;
    const bool result = ProcessHandOffRequest(
        m_handOff, *m_caseExchange, m_globals.GetUserDataFolder(),
        [this](const std::wstring& text) { DisplayMessageText(text, MB_ICONERROR); }, openPath);
    if (!openPath.empty()) {
        m_shellCmd.command = ShellCommandInfo::FileOpen;
        m_shellCmd.fileName = openPath;
    }
    return result;
}

bool CDossekApp::ProcessShellCommand()
{
    CDossekDocTemplate* documents = GetDossekDocTemplate();
    switch (m_shellCmd.command) {
    case ShellCommandInfo::FileNew: {
        if (!documents)
            return false;
        const size_t before = documents->GetDocumentCount();
        std::wstring message;
        OpenNewDocument(L"", L"", message);
        return documents->GetDocumentCount() > before;
    }
    case ShellCommandInfo::FileOpen:
        return documents && documents->OpenDocumentFile(m_shellCmd.fileName, true) != nullptr;
    case ShellCommandInfo::FileNothing:
    case ShellCommandInfo::FileDDE:
    case ShellCommandInfo::AppRegister:
    case ShellCommandInfo::AppUnregister:
        return true;
    case ShellCommandInfo::FilePrint:
    case ShellCommandInfo::FilePrintTo:
        return ProcessPrintShellCommand();
    }
    return false;
}

int32_t CDossekApp::RunBatch()
{
    // Without a display there is no loop: a run that gets past the batch action ends
    // once the shell command is processed. Pictures of the cases it prints or exports
    // read their bytes from the case's attachments (a windowed run installs its own host).
    kDocImageHost images;
    kImageHost* previous = SetImageHost(&images);
    if (InitInstanceMiddle(false) == Stage::Continue)
        InitInstanceShellCommand();
    const int32_t result = ExitInstance();
    SetImageHost(previous);
    return result;
}

bool CDossekApp::InitInstanceLate()
{
    if (InitInstanceMiddle(true) != Stage::Continue)
        return false;
    return InitInstanceShellCommand();
}

bool CDossekApp::OnIdle(long count)
{
    (void)count;
    const uint32_t now = m_tick ? m_tick() : TickCount();
    if (TakeDocumentStateRequest())
        UpdateBrowserDocumentState();
    bool more = false;
    if (m_idleHooks.updatePass && m_updateClock.Pending()) {
        if (m_updateClock.Due(now)) {
            m_idleHooks.updatePass();
            m_updateClock.Ran(now);
        } else {
            more = true; // the gap has not passed yet
        }
    }
    if (m_hasSplash) {
        if (m_splashClock.Due(now)) {
            if (m_splashHost)
                m_splashHost->DestroySplash();
            m_hasSplash = false;
        }
        return true;
    }
    if (m_printerDocument && m_idleHooks.mainWindowActive && m_idleHooks.activeFrame &&
        m_idleHooks.mainWindowActive()) {
        if (CMsgTarget* frame = m_idleHooks.activeFrame())
            SendMsg(frame, kMsgFrameIdle);
    }
    return more;
}

void CDossekApp::OnInputPress()
{
    m_updateClock.NoteActivity();
    if (m_hasSplash)
        m_splashClock.OnPress();
}

int32_t CDossekApp::ExitInstance()
{
    int32_t result = CAppCommon::ExitInstance();
    RemoveLinkSymbHost();
    RemoveSecretCredentials();
    // The placeholder this run made and nothing was saved into; a file the user had
    // before the run is never removed.
    if (!m_createdPlaceholder.empty() && FileUtil::GetFileSize(m_createdPlaceholder) == 0)
        FileUtil::Remove(m_createdPlaceholder);
    m_createdPlaceholder.clear();
    if (m_globals.exitCode == 0)
        return result;
    LOG_SCOPE(Log::FTL, kExitScope,
              L"Exiting with our internal exception code: " + std::to_wstring(m_globals.exitCode));
    return m_globals.exitCode;
}
