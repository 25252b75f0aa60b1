/*
 * Carries the application from start-up to exit: it connects settings, globals, documents,
 * spelling, symbols, templates and the embedded browser, and handles the application-wide
 * commands. The symbol and spelling libraries start on their own threads, and callers join these
 * through the wait methods before using the results. Document commands go to the current document
 * manager and do nothing without one. Optional features are reached through installed hooks that
 * are tested before each call. Message texts and string ids end in one message box method, which
 * also logs them and answers by itself when there is no user interface. ExitInstance takes the
 * services down and then saves the settings.
 */
#include "shell/app_common.h"

#include <cwchar>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "capture/wpd_mgr.h"
#include "core/file_util.h"
#include "core/json_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "platform/cmd/msg_target.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "rasterizer/rasterizer_service.h"
#include "shell/app_hosts.h"
#include "shell/doc_template.h"
#include "spelling/spell_mgr.h"
#include "symbols/symbol_mgr.h"
#include "templates/template_work.h"

namespace {

// The application object constructed last. The destructor clears it only when it still points to
// the object being destroyed, so a newer one stays registered.
CAppCommon* g_app = nullptr;

// The version of this program: the block its version resource holds.
const DWORD kProductVersion[4] = {8, 1, 6, 36462};

// readlink adds no terminating zero, so the text is built from the returned length. A failed or
// empty read gives an empty path.
std::wstring ExecutablePath()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    return Unicode::FromUtf8(std::string(buf, size_t(n)));
}

} // namespace

CAppCommon::CAppCommon() : m_symbolMgr(std::make_unique<CSymbolMgr>())
{
    m_userSettings.SetFallback(&m_appSettings);
    m_globals.Attach(this, &m_appSettings, &m_userSettings);
    m_spellMgr = std::make_unique<CSpellMgr>();
    // This callback and the template one below capture this, so the object must stay at its
    // address while they can be called. The destructor ends the template work and removes the
    // message sink before the members go.
    m_spellMgr->SetMessageSink([this](const std::wstring& text, uint32_t type) { DisplayMessageText(text, type); });
    // The source is called with the lock held, and without a source the template work gets null.
    CTemplateThreadProc::InitTemplateWork(m_templateWork, [this] {
        std::lock_guard lock(m_templateSourceLock);
        return m_templateSource ? m_templateSource() : nullptr;
    });
    g_app = this;
}

CAppCommon::~CAppCommon()
{
    // A running refresh ends before anything it reaches goes.
    m_templateWork.reset();
    // The registered view host is global. It is withdrawn only if it is this object's own, so a
    // host set by someone else stays in place.
    if (m_diagramViewHost && DiagramViewHost() == m_diagramViewHost.get())
        SetDiagramViewHost(nullptr);
    ReleaseDocuments();
    // The symbol thread works directly on the symbol manager this object owns, so it has to finish
    // first. Destroying a std::thread that is still joinable would also end the program.
    WaitForSymbolMgr();
    if (m_spellThread.joinable())
        m_spellThread.join();
    // The word lists save as the manager goes; no message box is left to show their failures.
    m_spellMgr->SetMessageSink({});
    m_spellMgr.reset();
    m_userSettings.SetFallback(nullptr);
    if (g_app == this)
        g_app = nullptr;
}

CAppCommon* CAppCommon::GetApp()
{
    return g_app;
}

// Starts the loading thread at most once: after a successful start the thread object stays, even
// when joined, and further calls return at once.
void CAppCommon::InitSymbolMgr()
{
    if (m_symbolThread)
        return;
    // The thread works on copies; the user interface thread waits for it before it
    // uses the library.
    const std::wstring product = m_globals.GetProductAcronym();
    const std::wstring locale = m_globals.GetUserLocale();
    const std::wstring program = m_globals.GetAppInstallFolder();
    const std::wstring common = m_globals.GetAppDataFolder();
    const std::wstring user = m_globals.GetUserDataFolder();
    // The thread captures this pointer and the copied strings, not the application object. The
    // pointer stays valid because the destructor joins the thread before the manager goes.
    CSymbolMgr* mgr = m_symbolMgr.get();
    // If the thread cannot be created, m_symbolThread stays null: WaitForSymbolMgr then has
    // nothing to wait for, and a later call may try again.
    try {
        m_symbolThread = std::make_unique<std::thread>(
            [=] { SymbolMgrThreadProc(*mgr, product, locale, program, common, user); });
    } catch (const std::exception&) {
        LOG_EXC(L"Failure initializing thread for SymbolMgr - Symbols will be disabled");
    }
}

// Takes the same lock under which the source is called, so this returns only when a call through
// the old source has finished. After replacing the source, its owner can release what the old one
// used.
void CAppCommon::SetTemplateManagerSource(TemplateManagerSource source)
{
    std::lock_guard lock(m_templateSourceLock);
    m_templateSource = std::move(source);
}

// May be called repeatedly: once joined, the thread is no longer joinable and the call returns at
// once.
void CAppCommon::WaitForSymbolMgr()
{
    if (m_symbolThread && m_symbolThread->joinable())
        m_symbolThread->join();
}

// ---- start-up ------------------------------------------------------------------------

bool CAppCommon::InitInstance()
{
    m_frameworkInitialized = true;
    // The version data is loaded before logging starts because its string tables go into the first
    // lines of the log.
    LoadVersionInfo();
    InitLogging();
    std::wstring line(80, L'-');
    if (Log::IsEnabled(Log::INF, __FILE__))
        Log::WriteLines(Log::INF, "CAppCommon::InitInstance", __FILE__, __LINE__,
                        L"VersionInfo: \n" + line + L"\n" +
                            (m_versionInfo ? m_versionInfo->GetStringTablesText() : L"") + line + L"\n");
    LOG_SCOPE(Log::INF, "CAppCommon::InitInstance", L"InitInstance complete");
    // Keeps just the language part of the locale name: "en-US" is logged as "en".
    LOG_SCOPE(Log::INF, "CAppCommon::InitInstance",
              L"Sys Locale: " + GlobalUtil::GetUserLocaleName().substr(0, 2));
    return true;
}

bool CAppCommon::InitLogging()
{
    Log::Logger& logger = Log::GetLogger();
    logger.EnableMask(Log::kDefaultMask);
    // Asked through the class, not the globals object, because logging starts before InitGlobals
    // has to have run. If no user folder is found, the logs go to a product folder under the
    // temporary one.
    std::wstring base = CGlobalsMgr::ResolveUserDataFolder();
    if (base.empty())
        base = FileUtil::JoinPath(FileUtil::GetDefaultTempFolder(), m_globals.GetProductFolderName());
    logger.SetAppName(L"Vistrel");
    logger.InitLogFile(FileUtil::JoinPath(base, L"logs"), 0, L"");
    LOG_SCOPE(Log::INF, "CAppCommon::InitLogging", L"Log initialization complete");
    Log::LogMemoryReport(L"Application Startup");
    return true;
}

// Can be called again without harm, since created globals are left alone. On failure the log is
// flushed at once, because the caller is expected to end the program and the reason must be on
// disk by then.
bool CAppCommon::InitGlobals()
{
    if (!m_globals.IsCreated()) {
        if (m_globals.Create() == 0) {
            LOG_SCOPE(Log::FTL, "CAppCommon::InitGlobals", L"Unable to initialize global variables - Exiting...");
            Log::GetLogger().Flush();
            return false;
        }
    }
    return true;
}

// Builds a version block in memory and reads it back through the ordinary block reader, so the
// rest of the program sees the same structure as from a version resource. The version stands here
// as text and in kProductVersion as numbers; change both together.
void CAppCommon::LoadVersionInfo()
{
    auto info = std::make_unique<CVersionInfo>();
    info->modulePath = ExecutablePath();
    std::wstring version = L"8.1.6.36462";
    std::string block = VersionBlockWriter::Build(kProductVersion, kProductVersion,
                                            {{L"040904b0",
                                              {{L"FileDescription", L"Vistrel"},
                                               {L"FileVersion", version},
                                               {L"InternalName", L"Vistrel"},
                                               {L"OriginalFilename", L"Vistrel"},
                                               {L"ProductName", L"Vistrel"},
                                               {L"ProductVersion", version}}}});
    info->ReadVersionBlock(block.data(), block.size());
    m_versionInfo = std::move(info);
}

void CAppCommon::InitRegistry()
{
    std::wstring path = m_globals.GetRecentFoldersStorePath();
    // Emptied first, so that a repeated call does not list the folders twice.
    m_recentFolders.clear();
    if (!path.empty()) {
        m_recentFolders.SetKey(RegistryKey{path, L"RecentFolders"});
        m_recentFolders._ForEachValue([this](const std::wstring&, const std::wstring& data) {
            if (!data.empty())
                m_recentFolders.push_back(data);
        });
    }
    // An empty list is reported as well as a missing store; the logged number tells them apart, 2
    // for no path and 0 for a store without folders.
    if (path.empty() || m_recentFolders.empty())
        LOG_SCOPE(Log::WRN, "CAppCommon::InitRegistry",
                  L"Unable to load recent folders list from registry! Error: " +
                      std::to_wstring(path.empty() ? 2 : 0));
}

void CAppCommon::InitSpellMgr()
{
    if (m_spellStarted)
        return; // started once per process, also after the wait
    // Settings are read here, not on the thread.
    std::wstring language = m_globals.GetUserLocale();
    try {
        m_spellThread = std::thread([this, language] { SpellMgrThreadProc(language); });
        // Set only after the thread has started, so a failed start leaves the way open for another
        // call.
        m_spellStarted = true;
    } catch (...) {
        LOG_SCOPE(Log::EXC, "CAppCommon::InitSpellMgr",
                  L"Failure initializing thread for SpellCheck - SpellCheck will be disabled");
    }
}

void CAppCommon::InitTemplateDbMgr()
{
    if (!m_templateDbStarter)
        return;
    // A standard exception from the starter ends here: it is shown and logged, and start-up goes
    // on without the template database.
    try {
        m_templateDbStarter(*this);
    } catch (const std::exception& e) {
        const std::wstring text = Unicode::FromUtf8(e.what());
        DisplayMessageText(text, MB_ICONERROR);
        LOG_SCOPE(Log::EXC, "CAppCommon::InitTemplateDbMgr", text);
    }
}

// ---- application commands ----------------------------------------------------------

BEGIN_MESSAGE_MAP(CAppCommon, CCmdTarget)
    ON_COMMAND(57664, OnAppAbout)
    ON_COMMAND(40150, OnFeatureCodePrompt)
    ON_UPDATE_COMMAND_UI(40150, OnUpdateFeatureCodePrompt)
    ON_COMMAND(57600, OnFileNew)
    ON_COMMAND(40418, OnFileNew)
    ON_COMMAND(40088, OnAlwaysEnabled)
    ON_COMMAND(57601, OnFileOpen)
    ON_COMMAND(40419, OnFileOpen)
    ON_COMMAND_RANGE(57616, 57631, OnOpenRecentFile)
    ON_UPDATE_COMMAND_UI(57600, OnUpdateDocCommand)
    ON_UPDATE_COMMAND_UI(40418, OnUpdateDocCommand)
    ON_UPDATE_COMMAND_UI(57601, OnUpdateDocCommand)
    ON_UPDATE_COMMAND_UI(40419, OnUpdateDocCommand)
    ON_UPDATE_COMMAND_UI_RANGE(57616, 57631, OnUpdateRecentFile)
END_MESSAGE_MAP()

bool CAppCommon::DeleteUserProfile()
{
    // With no path, or when the file cannot be removed, nothing else changes: the store keeps its
    // file and the exit still saves it.
    const std::wstring path = m_globals.GetUserIniPath();
    if (path.empty() || !FileUtil::Remove(path))
        return false;
    // ExitInstance writes to the path from the globals, which still names the deleted file, so
    // redirecting the store is not enough and this flag makes it skip the write.
    m_userProfileDeleted = true;
    // Later writes of the store go to a scratch profile beside it, never to the deleted file.
    const std::wstring scratch = FileUtil::JoinPath(FileUtil::GetParentPath(path), L"_halvorix.tmp");
    // Clears a scratch file left by an earlier deletion, so its old contents are not taken for
    // this run's.
    FileUtil::Remove(scratch, false);
    m_userSettings.SetFilePath(scratch);
    return true;
}

void CAppCommon::OnAppAbout()
{
    if (m_showAbout)
        m_showAbout();
}

void CAppCommon::OnFeatureCodePrompt()
{
    if (!m_textPrompt)
        return;
    const std::wstring message = LoadLocalizedString(L"FeatureDlg", L"FeatureMessage", L"Enter a feature code");
    std::wstring code;
    if (!m_textPrompt(L"Feature Activation", message, code))
        return;
    // Every code that is not blank gets the same error message; none is accepted here. A blank
    // entry shows nothing. Both go on to reload the cached settings, while a cancelled prompt has
    // already returned.
    if (!GlobalUtil::Trim(code).empty())
        DisplayMessageById(5654, MB_ICONERROR);
    m_globals.LoadCachedSettings();
}

void CAppCommon::OnUpdateFeatureCodePrompt(CCmdUI* ui) { ui->Enable(bool(m_textPrompt)); }

void CAppCommon::OnFileNew()
{
    std::wstring message;
    OpenNewDocument(L"", L"", message);
}

// Forgets the current manager only when it is the one owned here; a manager installed from outside
// stays in use. The plain pointer is cleared before the owned object is destroyed, so no command
// can reach a manager that is going away.
void CAppCommon::ReleaseDocuments()
{
    if (m_docManager == m_ownDocManager.get())
        m_docManager = nullptr;
    m_ownDocManager.reset();
}

// A manager that is already installed takes precedence, and no own one is created beside it.
void CAppCommon::CreateDocManager()
{
    if (m_docManager)
        return;
    m_ownDocManager = std::make_unique<CDocManagerEx>(*this);
    m_docManager = m_ownDocManager.get();
}

// Null when the current manager came from outside, because only the manager created here gives
// access to its template.
CDossekDocTemplate* CAppCommon::GetDossekDocTemplate()
{
    return m_ownDocManager ? &m_ownDocManager->GetTemplate() : nullptr;
}

// Without a document manager nothing happens and message keeps the caller's text.
void CAppCommon::OpenNewDocument(const std::wstring& workbook, const std::wstring& caseXml, std::wstring& message)
{
    if (m_docManager)
        m_docManager->OpenNewDocument(workbook, caseXml, message);
}

void CAppCommon::SendToDocumentFrames(UINT msg)
{
    if (m_docManager)
        m_docManager->SendToDocumentFrames(msg);
}

void CAppCommon::OnFileOpen()
{
    if (m_docManager)
        m_docManager->FileOpen();
}

// The command range covers 16 ids, from index 0 for 57616 to 15 for 57631; 57618 opens entry 2.
// OnUpdateRecentFile subtracts the same base, so both must change together.
void CAppCommon::OnOpenRecentFile(UINT id)
{
    if (m_docManager)
        m_docManager->OpenRecentFile(id - 57616);
}

void CAppCommon::OnUpdateDocCommand(CCmdUI* ui)
{
    ui->Enable(m_docManager != nullptr);
}

void CAppCommon::OnUpdateRecentFile(CCmdUI* ui)
{
    ui->Enable(m_docManager && m_docManager->HasRecentFile(ui->m_nID - 57616));
}

unsigned CAppCommon::SpellMgrThreadProc(const std::wstring& language)
{
    // An exception that leaves a thread function ends the whole program, so a failed engine start
    // is logged here and spelling continues without a dictionary.
    try {
        m_spellMgr->InitEngine(m_globals.GetAppInstallFolder(), m_globals.GetAppDataFolder(),
                               m_globals.GetUserDataFolder(), language);
    } catch (const std::exception& e) {
        LOG_SCOPE(Log::EXC, "CAppCommon::SpellMgrThreadProc",
                  L"SpellCheck runs without a dictionary: " + Unicode::FromUtf8(e.what()));
    }
    return 0;
}

// Waits for the engine to start, then shows the messages the manager queued, on the calling thread
// and not on the spelling thread. Call this before using the spelling engine.
void CAppCommon::WaitSpellMgr()
{
    if (m_spellThread.joinable())
        m_spellThread.join();
    for (auto& [text, type] : m_spellMgr->TakeQueuedMessages())
        DisplayMessageText(text, type);
}

bool CAppCommon::InitCef()
{
    constexpr const char* scope = "CAppCommon::InitCef";
    // A missing start hook is only a warning and the browser still starts; a hook that is present
    // and fails stops the method before any rasterizer exists.
    if (!m_initializeOmbrel) {
        LOG_SCOPE(Log::WRN, scope, L"Ombrel is not available in this build; its start is skipped");
    } else {
        std::wstring error;
        if (!m_initializeOmbrel(error)) {
            LOG_SCOPE(Log::ERR, scope, L"Error: Failed to initialize Ombrel");
            return false;
        }
    }
    Rasterizer::RasterizerServiceConfig config;
    config.proxySetting = Unicode::ToUtf8(m_userSettings.GetProfileStringW(L"MapSettings", L"ProxyServer", L"System"));
    config.logSeverity = m_userSettings.GetProfileIntW(L"CEFSettings", L"LogSeverity", 2);
    config.locale = Unicode::ToUtf8(m_globals.GetUserLocale());
    // [CEFSettings] DebugPort is not honoured: the browser is driven over a pipe only.
    config.resourceDb = Unicode::ToUtf8(
        m_userSettings.GetProfileStringW(L"CEFSettings", L"EditorResourceDB", L"editor_resource_prod.db"));
    config.systemFolder = Unicode::ToUtf8(m_globals.GetSystemFolder());
    const std::wstring logPath = Log::GetLogger().GetLogFilePath();
    if (!logPath.empty()) {
        const std::wstring folder = FileUtil::GetParentPath(logPath);
        // Derives the browser's log name from the program's own: "/data/logs/run.log" has the
        // folder "/data/logs", the name "run.log" and the stem "run", which gives
        // "/data/logs/run_cef.log". A name without a dot is kept whole.
        std::wstring stem = logPath.substr(folder.size() + (folder.empty() ? 0 : 1));
        stem = stem.substr(0, stem.rfind(L'.'));
        config.cefLogPath = Unicode::ToUtf8(FileUtil::JoinPath(folder, stem + L"_cef.log"));
    }
    JsonDocument options;
    const std::wstring base = Unicode::FromUtf8(Rasterizer::CSvgRasterizerProxy::BuildRasterizerOptions());
    // The user's visual settings are laid over the rasterizer's default options. If the defaults
    // do not parse, createOptions stays as the configuration object initialised it.
    if (JsonUtil::ParseJson(base, options)) {
        m_userSettings.GetEditorVisualSettings(options);
        config.createOptions = Unicode::ToUtf8(JsonUtil::ToJsonString(options));
    }
    config.properties = Unicode::ToUtf8(m_userSettings.GetEditorUserSettings());
    // Both sinks capture this, so the service must be shut down while the application object still
    // exists; ExitInstance does so.
    config.exceptionSink = [this](const std::string& text) { OnRasterizerException(text); };
    config.statusSink = [this](const std::string& text) { OnRasterizerStatus(text); };
    config.waitPump = m_rasterizerWaitPump;
    m_rasterizer = std::make_unique<Rasterizer::RasterizerService>();
    std::string error;
    // After a failed start the service object stays in place and ExitInstance shuts it down like a
    // running one; no view host is registered.
    if (!m_rasterizer->Start(config, error)) {
        const std::wstring text = Unicode::FromUtf8(error);
        LOG_SCOPE(Log::ERR, scope, L"Failed to open the resource database:" + text);
        DisplayMessageText(text, MB_ICONERROR);
        return false;
    }
    // Created only once the service runs. The registration is a plain pointer, so it is withdrawn
    // before the host is destroyed.
    m_diagramViewHost = std::make_unique<CAppDiagramViewHost>(*this);
    SetDiagramViewHost(m_diagramViewHost.get());
    return true;
}

// The order matters: the database closes first, the view host is withdrawn before the rasterizer
// behind it stops, Ombrel ends after the rasterizer, and waiting messages run before the frames
// close. Settings are saved last, so changes made by these steps are still included.
int CAppCommon::ExitInstance()
{
    if (!m_batchRun && m_templateDbCloser)
        m_templateDbCloser();
    if (m_diagramViewHost && DiagramViewHost() == m_diagramViewHost.get())
        SetDiagramViewHost(nullptr);
    m_diagramViewHost.reset();
    if (m_rasterizer) {
        m_rasterizer->Shutdown();  // close, join the server, stop Chromium, context last
        m_rasterizer.reset();
    }
    if (m_finalizeOmbrel)
        m_finalizeOmbrel();
    DrainMessages();
    if (m_closeFramesAtExit)
        m_closeFramesAtExit();
    m_recentFolders.SaveToRegistry();
    // The word lists are written while their failures can still be shown (the causes are
    // texts of the resource library).
    if (m_spellThread.joinable())
        m_spellThread.join();
    // The spelling thread has been joined above, so the lists are no longer being loaded while
    // they are written.
    m_spellMgr->SaveChangedWordLists();
    m_globals.FreeResourceLibrary();
    // A store that was never loaded would write an empty file over the real one.
    bool saved = true;
    if (!m_appSettings.GetFilePath().empty())
        saved = m_appSettings.WritePropertyTree(m_globals.GetAppIniPath()) && saved;
    // The write stands before "&& saved", so this store is written even when the application's
    // store has failed; one failure of either is enough for the log line.
    if (!m_userSettings.GetFilePath().empty() && !m_userProfileDeleted)
        saved = m_userSettings.WritePropertyTree(m_globals.GetUserIniPath()) && saved;
    if (!saved)
        LOG_SCOPE(Log::ERR, "CAppCommon::ExitInstance", L"The settings of this run could not be saved.");
    m_recentFolders.CloseKey();
    return 0;
}

// ---- portable devices ------------------------------------------------------------------

void CAppCommon::InitDeviceMgr()
{
    // The manager is created once, but each call initialises it again, so a failed attempt can be
    // repeated. After a failure the object remains.
    if (!m_deviceMgr)
        m_deviceMgr = std::make_unique<CWPDMgr>();
    if (!m_deviceMgr->Initialize())
        LOG_SCOPE(Log::ERR, "CWPDMgr::Initialize", L"Unable to initialize Windows Portable Device Manager");
}

// ---- documents and the embedded browser --------------------------------------------------

bool CAppCommon::AnyDocumentModified() const
{
    return m_docManager && m_docManager->AnyDocumentModified();
}

std::wstring CAppCommon::GetAppTitle() const
{
    return m_globals.GetProductName() + L" " + m_globals.GetMajorVersion() + L"." + m_globals.GetMinorVersion();
}

void CAppCommon::UpdateBrowserDocumentState()
{
    const bool modified = AnyDocumentModified();
    const std::wstring title = GetAppTitle();
    const std::wstring message = LoadResString(40988);
    if (m_documentStateSink)
        m_documentStateSink(modified, title, message);
}

void CAppCommon::OnRasterizerException(const std::string& text)
{
    LOG_SCOPE(Log::ERR, "OnRasterizerException", text);
}

void CAppCommon::OnRasterizerStatus(const std::string& text)
{
    LOG_SCOPE(Log::INF, "OnRasterizerStatus", text);
    // The exact text is the signal, so the rasterizer's wording and this comparison must stay
    // equal. Only a flag is set here; the document state itself is sent by
    // UpdateBrowserDocumentState.
    if (text == "Rasterizer instance is online")
        m_documentStateWanted = true;
}

bool CAppCommon::LoadWindowPlacement(WindowPlacement& placement)
{
    // The stored placement is used only with exactly one open document; in every false case
    // placement is left untouched.
    if (!m_docManager || m_docManager->GetOpenDocumentCount() != 1)
        return false;
    const std::wstring rect = m_userSettings.GetProfileStringW(L"MainFrame", L"MainWindowRect", L"");
    long v[4];
    // All four numbers must be read and the rectangle must have a positive size: "100,100,900,700"
    // is accepted, "100,100,100,700" is not, as right equals left. The count is tested first, so
    // unread values are not looked at.
    if (std::swscanf(rect.c_str(), L"%ld,%ld,%ld,%ld", &v[0], &v[1], &v[2], &v[3]) != 4 || v[2] <= v[0] || v[3] <= v[1])
        return false;
    placement.normal = RECT{LONG(v[0]), LONG(v[1]), LONG(v[2]), LONG(v[3])};
    placement.flags = UINT(m_userSettings.GetProfileIntW(L"MainFrame", L"Flags", 0));
    placement.showCmd = m_userSettings.GetProfileIntW(L"MainFrame", L"ShowCmd", 1);
    return true;
}

// Writes the left,top,right,bottom form that LoadWindowPlacement parses; the order and the commas
// must match there.
void CAppCommon::StoreWindowPlacement(const WindowPlacement& p)
{
    m_userSettings.WriteProfileStringW(L"MainFrame", L"MainWindowRect",
                                       std::to_wstring(p.normal.left) + L"," + std::to_wstring(p.normal.top) + L"," +
                                           std::to_wstring(p.normal.right) + L"," + std::to_wstring(p.normal.bottom));
    m_userSettings.WriteProfileStringW(L"MainFrame", L"Flags", std::to_wstring(p.flags));
    m_userSettings.WriteProfileStringW(L"MainFrame", L"ShowCmd", std::to_wstring(p.showCmd));
}

// ---- batch failure report ------------------------------------------------------------

bool CAppCommon::AttachParentConsole()
{
    // Reading the descriptor flags fails only for a descriptor that is not open, so this answers
    // whether standard output exists; nothing is attached.
    return ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

// Two independent outputs: the XML report depends on a non-zero exit code, the console text on
// toConsole, at least one message and an open standard output. Either can happen without the
// other.
void CAppCommon::WriteCmdExceptionLog(const std::vector<std::wstring>& messages, bool toConsole)
{
    // The report's lines carry the common layer's own source name.
    auto logError = [](int line, const std::wstring& text) {
        if (Log::IsEnabled(Log::ERR))
            Log::Write(Log::ERR, "CAppCommon::WriteCmdExceptionLog", "AppCommon", line, text);
    };
    if (m_globals.exitCode != 0) {
        std::wstring folder = FileUtil::GetParentPath(Log::GetLogger().GetLogFilePath());
        std::wstring path = FileUtil::JoinPath(folder, L"CmdException.xml");
        // An empty folder means that logging has no file, so there is no place for the report
        // either; the error goes to the log instead.
        if (folder.empty() || !FileUtil::EnsureDir(folder)) {
            logError(__LINE__, L"Unable to create CmdExceptionLogFolder: " + folder);
        } else {
            XmlCursor xml;
            xml.SetDoc(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
            xml.AddElem(L"CmdException");
            // Going into an element makes the following ones its children: Code, LogFile and
            // Messages lie under CmdException, each Message under Messages. The two steps out at
            // the end undo the two steps in.
            xml.IntoElem();
            xml.AddElem(L"Code", m_globals.exitCode);
            xml.AddElem(L"LogFile", path);
            xml.AddElem(L"Messages");
            xml.IntoElem();
            if (messages.empty())
                xml.AddElem(L"Message", L"(No messages}");
            for (const auto& m : messages)
                xml.AddElem(L"Message", m);
            xml.OutOfElem();
            xml.OutOfElem();
            std::wstring reason;
            if (!FileUtil::WriteFileAtomic(path, xml.GetDocUtf8(), &reason))
                logError(__LINE__, L"XML parser save error: " + reason + L" saving: " + path);
        }
    }
    if (toConsole && !messages.empty() && AttachParentConsole()) {
        std::string out = "\n";
        for (const auto& m : messages)
            out += Unicode::ToUtf8(m) + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
}

// ---- message boxes -------------------------------------------------------------------

// Message-box lines carry the class name as their source stem.
#define BOX_LOG(severity, scope, text)                                                     \
    do {                                                                                   \
        if (Log::IsEnabled((severity), "AppCommon"))                                       \
            Log::Write((severity), (scope), "AppCommon", __LINE__, (text));                \
    } while (0)

// Shows a box through the presenter, or only logs it when the user interface is off or no
// presenter is installed. Both ways log the instruction, content, expanded text and footer that
// are not empty, so the log shows what a silent run would have asked.
intptr_t CAppCommon::DisplayEnhancedMessageBox(std::wstring content, std::wstring mainInstruction,
                                               std::wstring expandedInformation,
                                               std::wstring expandedControlText,
                                               std::wstring collapsedControlText, std::wstring title,
                                               std::wstring footer, uint32_t type, void* owner)
{
    constexpr const char* scope = "CAppCommon::DisplayEnhancedMessageBox";
    intptr_t result = 0;
    if (!m_globals.userInterface || !m_presenter) {
        BOX_LOG(Log::WRN, scope, L"Logging a MessageBox() invocation made when the UI was disabled:");
        // The low four bits of type hold the button set. Without a user the answer is the
        // declining one: No where there is a No button, Cancel for the other sets, and OK only
        // when it is the sole choice.
        uint32_t buttons = type & 0xF;
        if (buttons == MB_OK)
            result = IDOK;
        else if (buttons == MB_YESNOCANCEL || buttons == MB_YESNO)
            result = IDNO;
        else
            result = IDCANCEL;
    } else {
        MessageBoxRequest request;
        std::wstring kindTitle = L"Vistrel";
        int severity = Log::WRN;
        const wchar_t* kindLine = L"Logging an unspecified message that we sent to a MessageBox():";
        // The warning icon, 0x30, consists of the bits of the error icon, 0x10, and the question
        // icon, 0x20. It is therefore compared as a whole and before those two; otherwise a type
        // such as 0x34, a warning with Yes and No, would count as a question.
        if (type & MB_USERICON) {
            kindLine = L"Logging a user message that we sent to a MessageBox():";
        } else if (type & MB_ICONINFORMATION) {
            severity = Log::INF;
            kindLine = L"Logging an information message that we sent to a MessageBox():";
        } else if ((type & MB_ICONWARNING) == MB_ICONWARNING) {
            kindLine = L"Logging a warning message that we sent to a MessageBox():";
            kindTitle += L" - " + LoadResString(2786);
        } else if (type & MB_ICONQUESTION) {
            severity = Log::INF;
            kindLine = L"Logging a question message that we sent to a MessageBox():";
        } else if (type & MB_ICONERROR) {
            severity = Log::ERR;
            kindLine = L"Logging an error message that we sent to a MessageBox():";
            kindTitle += L" - " + LoadResString(40964);
        }
        // A refused owner suppresses only this introductory line; the box is still shown and its
        // texts are still logged.
        if (!m_ownerCheck || m_ownerCheck(owner))
            BOX_LOG(severity, scope, kindLine);
        // The labels for opening and closing the details matter only when there are details.
        // Labels given by the caller are kept, and empty ones come from the resources.
        if (!expandedInformation.empty()) {
            if (expandedControlText.empty())
                expandedControlText = LoadResString(40967);
            if (collapsedControlText.empty())
                collapsedControlText = LoadResString(40966);
        }
        request.content = content;
        request.mainInstruction = mainInstruction;
        request.expandedInformation = expandedInformation;
        request.expandedControlText = expandedControlText;
        request.collapsedControlText = collapsedControlText;
        // A caller's title replaces the one chosen by kind: "Import" becomes "Vistrel - Import",
        // even for a warning or an error.
        request.windowTitle = title.empty() ? kindTitle : L"Vistrel - " + title;
        request.footer = footer;
        request.type = type;
        request.owner = owner;
        request.rightToLeft = m_globals.IsLayoutRTL();
        result = m_presenter(request);
    }
    if (!mainInstruction.empty())
        BOX_LOG(Log::INF, scope, L"Instruction: " + mainInstruction);
    if (!content.empty())
        BOX_LOG(Log::INF, scope, L"Content: " + content);
    if (!expandedInformation.empty())
        BOX_LOG(Log::INF, scope, L"ExpandedInformation: " + expandedInformation);
    if (!footer.empty())
        BOX_LOG(Log::INF, scope, L"Footer: " + footer);
    // Zero means that no answer was given, so it is not logged as one.
    if (result != 0)
        BOX_LOG(Log::INF, scope, L"Response: " + std::to_wstring(result));
    return result;
}

intptr_t CAppCommon::DisplayMessageText(const std::wstring& text, uint32_t type)
{
    return DisplayEnhancedMessageBox(text, {}, {}, {}, {}, {}, {}, type, nullptr);
}

// A string id without a text falls back to a general message, so the box does not come up empty.
// The pressed button is returned, which DisplayMessageById drops.
intptr_t CAppCommon::AskMessageById(uint32_t stringId, uint32_t type)
{
    std::wstring text = LoadResString(stringId);
    if (text.empty())
        text = LoadResString(40965);
    return DisplayMessageText(text, type);
}

void CAppCommon::DisplayMessageById(uint32_t stringId, uint32_t type)
{
    AskMessageById(stringId, type);
}

intptr_t CAppCommon::DisplayMessageWithInstruction(const std::wstring& content, const std::wstring& instruction,
                                                   uint32_t type)
{
    return DisplayEnhancedMessageBox(content, instruction, {}, {}, {}, {}, {}, type, nullptr);
}

// Only writes to the log, whatever the state of the user interface; the presenter is not called.
void CAppCommon::DisplayMessageBox(const std::wstring& text)
{
    BOX_LOG(Log::WRN, "CAppCommon::DisplayMessageBox",
              L"Logging a message sent to a MessageBox when there is no UI: " + text);
}
