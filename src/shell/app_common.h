#pragma once
// CAppCommon: the common application layer: logging start, globals manager, the two
// settings stores, message boxes, the batch failure report and the recent folders.
// An ordinary class: a batch run never needs a display. The windowing layer installs a
// message-box presenter for interactive runs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/settings_mgr.h"
#include "platform/cmd/cmd_target.h"
#include "print/printer_record.h"
#include "shell/globals_mgr.h"
#include "shell/message_box_types.h"
#include "shell/recent_folders.h"
#include "core/version_info.h"

class CSpellMgr;
class CTemplateDatabaseManager;
class CTemplateWorkItem;
class CWPDMgr;

// What a message box shows; handed to the presenter of the windowing layer.
class CSymbolMgr;
namespace Rasterizer { class RasterizerService; class CBusyPump; }

struct MessageBoxRequest {
    std::wstring content, mainInstruction, expandedInformation;
    std::wstring expandedControlText, collapsedControlText;
    std::wstring windowTitle, footer;
    uint32_t type = MB_OK;
    void* owner = nullptr;
    bool rightToLeft = false;
};

// The document manager's commands (File New, File Open, recent files); installed by the
// case-document layer. Without one these commands show disabled.
class IAppDocManager {
public:
    virtual ~IAppDocManager() = default;
    // The application's new-document entry with its workbook and case XML paths.
    virtual void OpenNewDocument(const std::wstring& workbook, const std::wstring& caseXml, std::wstring& message) = 0;
    virtual void FileOpen() = 0;
    // index 0 is the first recent file.
    virtual bool OpenRecentFile(unsigned index) = 0;
    virtual bool HasRecentFile(unsigned index) const = 0;
    // Documents of the case template: how many are open, and whether one has unsaved
    // changes.
    virtual int GetOpenDocumentCount() const { return 0; }
    virtual bool AnyDocumentModified() const { return false; }
    // Sends the message (no parameters) to the frame of every open case.
    virtual void SendToDocumentFrames(UINT msg) { (void)msg; }
    // Closes every open case without asking to save; with endSession the views are
    // detached first (the close of a session that ends).
    virtual void CloseAllDocuments(bool endSession) { (void)endSession; }
};
class CDocManagerEx;
class CDossekDocTemplate;
class IDocFrameFactory;
class CAppDiagramViewHost;

// Where the main frame's placement is kept in the user settings.
struct WindowPlacement {
    RECT normal{0, 0, 0, 0};
    UINT flags = 0;
    int showCmd = 1;
};

class CAppCommon : public CCmdTarget {
    DECLARE_MESSAGE_MAP()

public:
    CAppCommon();
    virtual ~CAppCommon();
    CAppCommon(const CAppCommon&) = delete;
    CAppCommon& operator=(const CAppCommon&) = delete;

    // The application object of the process (the last one built); null when none.
    static CAppCommon* GetApp();

    CGlobalsMgr& GetGlobalsMgr() { return m_globals; }
    CSettingsMgr& GetSettingsMgr() { return m_userSettings; }
    CSettingsMgr& GetAppSettingsMgr() { return m_appSettings; }
    const CVersionInfo* GetVersionInfo() const { return m_versionInfo.get(); }
    // The spell manager of the process; lives as long as the application object.
    CSpellMgr* GetSpellMgr() { return m_spellMgr.get(); }

    // ---- start-up -------------------------------------------------------------
    bool InitInstance();
    bool InitLogging();
    // False when the globals manager cannot be created; the caller ends the process
    // with status 1 (no exit sequence runs).
    bool InitGlobals();
    virtual void LoadVersionInfo();
    // Batch failure report: CmdException.xml beside the log while the exit code is set,
    // and the messages echoed to the parent's console.
    virtual void WriteCmdExceptionLog(const std::vector<std::wstring>& messages, bool toConsole);
    void InitRegistry();
    // Starts the spell start-up thread once per process (the start-up calls it in
    // interactive runs only). A thread that cannot start is logged (EXC) and the run
    // goes on without it.
    void InitSpellMgr();
    // The template database and its refresh (installed by the template layer); a
    // standard exception is shown and logged (EXC).
    using TemplateDbStarter = std::function<void(CAppCommon&)>;
    void SetTemplateDbStarter(TemplateDbStarter starter) { m_templateDbStarter = std::move(starter); }
    // Closes the template database at exit (interactive runs); installed with the starter.
    void SetTemplateDbCloser(std::function<void()> closer) { m_templateDbCloser = std::move(closer); }
    void InitTemplateDbMgr();
    // The template refresh work item, made with the application; null when it could not
    // be made. Its runs refresh the manager that the source gives (none without a source).
    CTemplateWorkItem* GetTemplateWork() { return m_templateWork.get(); }
    using TemplateManagerSource = std::function<std::shared_ptr<CTemplateDatabaseManager>()>;
    void SetTemplateManagerSource(TemplateManagerSource source);
    // No OLE libraries on this platform: nothing to initialise.
    bool InitOLE() { return true; }
    // Body of the spell start-up thread: initialises the spell manager; a failure is
    // logged and the run goes on without a dictionary. Returns 0.
    unsigned SpellMgrThreadProc(const std::wstring& language);
    // Waits for the spell start-up thread, then shows the messages it queued.
    void WaitSpellMgr();
    // Exit sequence of the common layer; the result of the framework part (0).
    int ExitInstance();

    // The attachments the implicit XML export writes: empty (all), "formOnly",
    // "imagesOnly" or "customImagesOnly", as the command line chose.
    virtual std::wstring GetAttachmentFilterType() const { return {}; }

    // ---- message boxes ----------------------------------------------------------
    intptr_t DisplayEnhancedMessageBox(std::wstring content, std::wstring mainInstruction,
                                       std::wstring expandedInformation, std::wstring expandedControlText,
                                       std::wstring collapsedControlText, std::wstring title,
                                       std::wstring footer, uint32_t type, void* owner);
    intptr_t DisplayMessageText(const std::wstring& text, uint32_t type);
    void DisplayMessageById(uint32_t stringId, uint32_t type);
    intptr_t AskMessageById(uint32_t stringId, uint32_t type);
    intptr_t DisplayMessageWithInstruction(const std::wstring& content, const std::wstring& instruction,
                                           uint32_t type);
    void DisplayMessageBox(const std::wstring& text);

    // Shows a message box in an interactive run and returns the chosen button; the
    // windowing layer installs it. Without one, every box is logged and answered as in
    // a batch run.
    using MessageBoxPresenter = std::function<intptr_t(const MessageBoxRequest&)>;
    void SetMessageBoxPresenter(MessageBoxPresenter presenter) { m_presenter = std::move(presenter); }
    // False when a box for `owner` has no window to belong to: the presenter then shows
    // the plain box and no kind line is logged.
    using MessageBoxOwnerCheck = std::function<bool(void* owner)>;
    void SetMessageBoxOwnerCheck(MessageBoxOwnerCheck check) { m_ownerCheck = std::move(check); }

    // ---- recent folders -----------------------------------------------------------
    virtual bool AddRecentFolder(const std::wstring& folder);
    virtual PersistentStringList GetRecentFolders() const;

    // ---- portable devices -----------------------------------------------------------
    // Creates the camera manager and starts its watch for device removals (both modes).
    void InitDeviceMgr();
    CWPDMgr* GetDeviceMgr() { return m_deviceMgr.get(); }

    // ---- symbol library ------------------------------------------------------------
    // The one symbol manager; never null.
    CSymbolMgr* GetSymbolMgr() { return m_symbolMgr.get(); }
    // Starts the symbol loader thread (interactive runs), once.
    void InitSymbolMgr();
    // Waits without a time-out for the symbol loader thread to end.
    void WaitForSymbolMgr();

    // ---- embedded browser and rasterizer ------------------------------------------
    // Starts the rendering library (through the installed hook) and the rasterizer on
    // headless Chromium. False when the library or the resource database fails.
    bool InitCef();
    // The rasterizer client; null before InitCef.
    Rasterizer::RasterizerService* GetRasterizer() { return m_rasterizer.get(); }
    // The windowing layer's round of the rasterizer client's reply waits (set before the start).
    void SetRasterizerWaitPump(Rasterizer::CBusyPump* pump) { m_rasterizerWaitPump = pump; }
    // Starts the rendering library; absent, the start is logged and skipped.
    std::function<bool(std::wstring& error)> m_initializeOmbrel;
    // Shuts the rendering library down at exit, after the rasterizer.
    std::function<void()> m_finalizeOmbrel;
    // Exit, after the waiting messages: closes every open frame but the main window and
    // forgets the main window (installed by the windowing layer).
    std::function<void()> m_closeFramesAtExit;
    // A batch run, as the command line asks: no toolkit, no frames. The user-interface
    // flag of the globals only says whether message boxes are shown.
    bool IsBatchRun() const { return m_batchRun; }
    void SetBatchRun(bool batch) { m_batchRun = batch; }

    // ---- documents and the embedded browser -------------------------------------------
    // True when a document of the case template has unsaved changes.
    bool AnyDocumentModified() const;
    // Tells the embedded browser's pages whether a case has unsaved changes, with the
    // program's title and string 40988.
    void UpdateBrowserDocumentState();
    // The product name, a blank and the major and minor version joined by ".".
    std::wstring GetAppTitle() const;
    using DocumentStateSink = std::function<void(bool modified, const std::wstring& title, const std::wstring& message)>;
    void SetDocumentStateSink(DocumentStateSink sink) { m_documentStateSink = std::move(sink); }
    // The rasterizer's reports (any thread): logged; "Rasterizer instance is online"
    // asks for a document-state update on the user-interface thread's next idle pass.
    void OnRasterizerException(const std::string& text);
    void OnRasterizerStatus(const std::string& text);
    // True once after OnRasterizerStatus asked for an update.
    bool TakeDocumentStateRequest() { return m_documentStateWanted.exchange(false); }
    // The main frame's saved placement, only when exactly one document is open.
    bool LoadWindowPlacement(WindowPlacement& placement);
    void StoreWindowPlacement(const WindowPlacement& placement);

    // ---- application commands -----------------------------------------------------
    void SetDocManager(IAppDocManager* docManager) { m_docManager = docManager; }
    // Start-up: the application's own document manager with the case template, when
    // none is installed yet.
    void CreateDocManager();
    // Closes the open documents and drops the own document manager.
    void ReleaseDocuments();
    // The case template of the application's own document manager; null without one.
    CDossekDocTemplate* GetDossekDocTemplate();
    CDocManagerEx* GetOwnDocManager() { return m_ownDocManager.get(); }
    // The case windows' maker an interactive run installs on the case template at
    // start-up (it must outlive the documents).
    void SetDocFrameFactory(IDocFrameFactory* factory) { m_frameFactory = factory; }
    IDocFrameFactory* GetDocFrameFactory() const { return m_frameFactory; }
    // A new case, importing a workbook or case XML when a path is given; message gets
    // what the import reports.
    void OpenNewDocument(const std::wstring& workbook, const std::wstring& caseXml, std::wstring& message);
    void SendToDocumentFrames(UINT msg);
    IAppDocManager* GetDocManager() const { return m_docManager; }
    // Shows the about box modally (installed by the program's interactive driver).
    void SetAboutPresenter(std::function<void()> show) { m_showAbout = std::move(show); }
    // The about box's maintenance key: deletes user.ini; true when it is gone, and the
    // exit sequence then does not write it again.
    bool DeleteUserProfile();
    // The one-line prompt (installed by the windowing layer): title, read-only message
    // line, text in and out; true on OK.
    using TextPrompt = std::function<bool(const std::wstring& title, const std::wstring& message, std::wstring& text)>;
    void SetTextPrompt(TextPrompt prompt) { m_textPrompt = std::move(prompt); }
    void OnAppAbout();
    // 40150: the feature-code prompt; no code is known, so an entered one is refused
    // (string 5654). The cached settings are read again afterwards.
    void OnFeatureCodePrompt();
    void OnUpdateFeatureCodePrompt(CCmdUI* ui);
    void OnFileNew();
    void OnFileOpen();
    void OnOpenRecentFile(UINT id);
    void OnAlwaysEnabled() {}
    void OnUpdateDocCommand(CCmdUI* ui);
    void OnUpdateRecentFile(CCmdUI* ui);

    // Action bits of the command line: 1 when no batch action is requested.
    int32_t m_actionBits = 1;

    // ---- the current printer (the printer every print, preview and PDF job uses) ----
    // Fills the default printer setup; false when the system has no printer.
    bool InitDefaultPrintSetup(std::wstring& text);
    // The printing system's default printer becomes the current one when there is none
    // yet; false when there is still none.
    bool FetchDefaultPrinter();
    const std::optional<kPrinterRecord>& GetCurrentPrinter() const { return m_printer; }
    // A printer the user chose (the print dialogs).
    void SetCurrentPrinter(std::optional<kPrinterRecord> printer) { m_printer = std::move(printer); }
    // The current printer's print-setup text; empty without one.
    std::wstring GetCurrentPrintSetupText() const;

protected:
    // Output to the console of the parent process: standard output when the process
    // has one open. False when there is none.
    static bool AttachParentConsole();

    CGlobalsMgr m_globals;
    std::optional<kPrinterRecord> m_printer;
    CSettingsMgr m_appSettings;
    CSettingsMgr m_userSettings;
    std::unique_ptr<CVersionInfo> m_versionInfo;
    PersistentStringList m_recentFolders;
    MessageBoxPresenter m_presenter;
    MessageBoxOwnerCheck m_ownerCheck;
    std::unique_ptr<Rasterizer::RasterizerService> m_rasterizer;
    Rasterizer::CBusyPump* m_rasterizerWaitPump = nullptr;
    // Diagram views rasterize through m_rasterizer while it runs.
    std::unique_ptr<CAppDiagramViewHost> m_diagramViewHost;
    std::unique_ptr<CSpellMgr> m_spellMgr;
    std::thread m_spellThread;
    bool m_spellStarted = false;
    bool m_frameworkInitialized = false;
    std::unique_ptr<CSymbolMgr> m_symbolMgr;
    std::unique_ptr<std::thread> m_symbolThread;
    std::unique_ptr<CWPDMgr> m_deviceMgr;
    DocumentStateSink m_documentStateSink;
    std::atomic<bool> m_documentStateWanted{false};
    TemplateDbStarter m_templateDbStarter;
    std::function<void()> m_templateDbCloser;
    std::mutex m_templateSourceLock;
    TemplateManagerSource m_templateSource;
    std::unique_ptr<CTemplateWorkItem> m_templateWork;
    IAppDocManager* m_docManager = nullptr;
    std::unique_ptr<CDocManagerEx> m_ownDocManager;
    IDocFrameFactory* m_frameFactory = nullptr;
    std::function<void()> m_showAbout;
    TextPrompt m_textPrompt;
    bool m_userProfileDeleted = false;
    bool m_batchRun = false;
};
