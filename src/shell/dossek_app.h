#pragma once
// CDossekApp: the application object of Vistrel: start-up, command line in both
// syntaxes, dispatch of batch actions and the web-page hand-off, and the exit code.
// A run is split by mode: InitInstanceEarly (no display needed), then RunBatch, or the
// windowing layer's host app calling InitInstanceLate. The batch actions (Process*)
// work on case files without a window; what they need of subsystems not yet built
// fails through shell/batch_services.h with the action's own text and code.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cmd/msg_target.h"
#include "shell/app_common.h"
#include "caseservice/hand_off.h"
#include "shell/idle_update.h"
#include "shell/shell_doc_host.h"
#include "ui/base/core/splash_model.h"

class CCmdLineOptions;
class CDossekCloud;

// Action bits of the command line.
enum CmdAction : int32_t {
    kActionNone = 1,
    kActionPrint = 2,
    kActionCreatePdf = 4,
    kActionExportDossekToXml = 8,
    kActionExportDrawingToImage = 16,
    kActionConvertDossek = 32,
    kActionConvertDossekFromXml = 64,
    kActionCreateDossekFromXml = 128,
    kActionCreateDossekFromMobile = 256,
    kActionImportListFromXml = 512,
    kActionAe2Brisko = 1024,
    kActionCreateDossek = 4096,
    kActionSaveTemplateAsDossek = 8192,
};

// Exit codes of the process (the process status holds their low byte).
constexpr int32_t kExitCmdLineRefused = 1701;
constexpr int32_t kExitCmdLineFailed = 1702;
constexpr int32_t kExitCreatePdfFailed = 1704;
constexpr int32_t kExitImportListFailed = 1705;
constexpr int32_t kExitExportXmlFailed = 1705;
constexpr int32_t kExitExportImageFailed = 1706;
constexpr int32_t kExitConvertFailed = 1707;
constexpr int32_t kExitCreateFromXmlFailed = 1708;
constexpr int32_t kExitSaveTemplateFailed = 1709;

class CDossekApp : public CAppCommon {
public:
    // What the framework's own parse of the command line found.
    struct ShellCommandInfo {
        enum Command { FileNew = 0, FileOpen = 1, FilePrint = 2, FilePrintTo = 3, FileDDE = 4,
                       AppRegister = 5, AppUnregister = 6, FileNothing = 7 };
        Command command = FileNew;
        std::wstring fileName;
        // Print to: the printer, driver and port named after the file.
        std::wstring printerName, driverName, portName;
        bool showSplash = true;
    };

    std::wstring GetAttachmentFilterType() const override { return m_attachmentFilterType; }

    // [ShapeProperties] Annotation was 1 at start-up.
    bool IsAnnotationMode() const { return m_annotation; }

    // Processes the shell command (open or create a case, print); false when it failed.
    // Installed by the document layer.
    using ShellCommandProcessor = std::function<bool(CDossekApp&)>;
    // The splash window of an interactive run, created and destroyed by the program's
    // driver.
    class ISplashHost {
    public:
        virtual ~ISplashHost() = default;
        virtual bool CreateSplash() = 0; // true when a splash window now exists
        virtual void DestroySplash() = 0;
    };

    CDossekApp();
    ~CDossekApp() override;

    // The process arguments, program first (as the C run time gives them).
    void SetProcessArgs(std::vector<std::wstring> args);
    void SetShellCommandProcessor(ShellCommandProcessor p) { m_processShellCommand = std::move(p); }
    void SetSplashHost(ISplashHost* host) { m_splashHost = host; }
    // The case service client of the process, created with the application; its
    // settings are read at the end of the globals start-up.
    CDossekCloud& GetDossekCloud() { return *m_cloud; }
    // The case service of the web-page hand-off: the application's client unless tests
    // install another (null: a hand-off request fails). Not owned.
    void SetCaseExchange(ICaseExchange* client) { m_caseExchange = client; }
    const HandOffRequest& GetHandOffRequest() const { return m_handOff; }
    // The active frame's import of a custom-list XML file into its case (installed by
    // the windowing layer).
    enum class ListImport { NoFrame, Failed, Imported };
    using CustomListImport = std::function<ListImport(const std::wstring& path)>;
    void SetCustomListImport(CustomListImport import) { m_customListImport = std::move(import); }
    // Imports xmlListFilepathIn into the case of the active frame; a failed import is
    // reported with exit code 1705. Without an active frame (none installed) it is false
    // and reports nothing.
    bool ProcessImportCustomListFromXmlToDossek();

    // The batch actions of the dispatcher: each logs its start, works through the case
    // document, and on failure logs its text at FTL, appends it to the message list and
    // sets its own exit code. The cases they load are released on every path.
    bool ProcessCreatePdf();
    bool ProcessExportDossekToXml();
    bool ProcessExportDrawingToImage();
    bool ProcessConvertDossek();
    bool ProcessConvertDossekFromXml();
    bool ProcessCreateDossekFromXml();
    bool ProcessCreateDossekFromMobile();
    bool ProcessSaveTemplateAsDossek();
    // Carries out the hand-off operation on the local case cache; for View and
    // CheckOut true names the downloaded copy as the file to open.
    bool ProcessAERequest();

    // Start-up up to the choice of mode (no display needed); false ends the run (with
    // ExitInstance, unless the globals manager could not be created: status 1).
    bool InitInstanceEarly();
    // Whether message boxes are shown (off for a batch run and by [Visual] MessageDisplay 0).
    bool UiFlag() const { return m_globals.userInterface != 0; }
    // The rest of a batch run, then the exit sequence: the exit code.
    int32_t RunBatch();
    // The rest of an interactive start, called by the host app: true runs the loop.
    bool InitInstanceLate();
    int32_t ExitInstance();
    // Idle processing of the loop; true while more idle passes are wanted.
    bool OnIdle(long count);
    // A key or mouse press: the splash becomes due sooner.
    void OnInputPress();
    bool HasSplash() const { return m_hasSplash; }

    // What the idle handler needs of the windows; installed by the windowing layer.
    struct IdleHooks {
        // The main window exists, is visible and is the system's active window.
        std::function<bool()> mainWindowActive;
        // The active main frame (null when there is none).
        std::function<CMsgTarget*()> activeFrame;
        // The update pass of the command states (tool bars, status indicators, panels).
        std::function<void()> updatePass;
    };
    void SetIdleHooks(IdleHooks hooks) { m_idleHooks = std::move(hooks); }
    // A command ran: the next idle update pass is wanted.
    void NoteCommand() { m_updateClock.NoteActivity(); }
    // Set when a case view has been active (the printer document); the frame's idle
    // message needs it.
    void SetPrinterDocument(void* doc) { m_printerDocument = doc; }
    void* GetPrinterDocument() const { return m_printerDocument; }

    // ---- printer per case -------------------------------------------------------------
    // What printer selection needs of the windows (installed by the windowing layer).
    struct PrinterViewHooks {
        // The frame a view belongs to (it becomes the main window when the view activates).
        std::function<WinHandle(const void* view)> frameOf;
        // Sends a message to the main window (1731 after the current printer changed).
        std::function<void(UINT msg)> sendToMainWindow;
    };
    void SetPrinterViewHooks(PrinterViewHooks hooks) { m_printerHooks = std::move(hooks); }
    // A case view was activated or deactivated (also when it refreshes itself).
    void OnViewActivated(bool activate, const void* view, CDossekDoc* document);
    // The document becomes the printer document and its printer the current one.
    void ApplyDocumentPrinter(CDossekDoc* document);
    // Copies the current printer into the case (property 27).
    void StorePrinterInDocument(CDossekDoc& document);
    // Records the current printer as the default of the case's formset ([PrintSetup]).
    void SavePrinterSetupForFormset(CDossekDoc& document);
    const void* GetActiveView() const { return m_activeView; }
    const std::wstring& GetAppliedPrintSetup() const { return m_printSetupText; }
    // The tick count the idle handler reads (tests).
    void SetTickSource(std::function<uint32_t()> tick) { m_tick = std::move(tick); }

    // Whether these process arguments make a batch run (no window at all), as the
    // preprocessing of the command line decides it.
    static bool IsBatchCommandLine(const std::vector<std::wstring>& args);
    bool PreprocessCmdLine();
    bool ParseCommandLineArgs(bool optionStyle);
    bool ProcessCmdLine();
    // The framework's parse of the process arguments into the shell command.
    void ParseShellCommand();
    // The framework's processing of the shell command through the case template: a
    // new case, or the named file opened; false when that failed.
    bool ProcessShellCommand();
    // Print and print to: the named case's pages on the default printer, or on the
    // printer the command line names; false (reason logged) when nothing was printed.
    bool ProcessPrintShellCommand();
    // For a create or list-import request: the case to open or create, logged, as the
    // shell command and its file.
    void ChooseCaseToOpen();
    // Processes the shell command, then logs a failure; false when it failed. An exception
    // of printing is logged and ends the run as a failed print does.
    bool RunShellCommand();

    // ---- command-line request -------------------------------------------------------
    std::vector<std::wstring> m_processArgs;
    std::wstring m_cmdLineText;
    bool m_protocol = false;
    ShellCommandInfo m_shellCmd;
    std::wstring m_action;
    std::wstring dossekFilepathIn, dossekFilepathInCreate, dossekFilepathOut, xsdLinkFilepathIn,
        formsetFilepathIn, pdfFilepathOut, xmlFilepathIn, xmlFilepathOut, imageFilepathOut,
        mobileFilepathIn, xmlListFilepathIn;
    // The empty file this run made at dossekFilepathInCreate; only it is removed at exit.
    std::wstring m_createdPlaceholder;
    std::wstring m_attachmentFilterType;
    std::wstring m_mobile;
    std::wstring m_xmlOutputType;
    std::vector<std::wstring> m_cmdLineMessages;
    bool m_annotation = false;

    // The parsed option values: the value given to an option, and whether it was given.
    bool HasOption(const std::string& name) const;
    std::wstring GetOption(const std::string& name) const;
    // "Vistrel 8.1 (64-bit) - Version: " and the version text, as --version prints it.
    std::wstring GetVersionLine() const;

    // Logs a start-up failure at FTL, appends it to the message list, writes the failure
    // report (carrying an action's own code when one is set, else exitCode) and sets the
    // run's exit code.
    void ReportStartupFailure(const std::wstring& message, int32_t exitCode);

    // The application as case documents see it (installed while the object lives).
    CShellDocHost& GetDocHost() { return m_docHost->Host(); }

private:
    bool FailParse(const std::wstring& message);
    // message with every password value of the command line hidden (logged and reported
    // texts built from arguments).
    std::wstring Masked(const std::wstring& message) const;
    std::vector<std::wstring> m_secrets;
    bool CheckProtocolRequest();
    enum class Stage { Failed, Finished, Continue };
    // Steps shared by both modes, from the worker threads to the batch action.
    Stage InitInstanceMiddle(bool interactive);
    // Shell-command handling up to the loop; false ends the run.
    bool InitInstanceShellCommand();

    bool ProcessHandOffCmdLine();
    // The common failure of a batch action: FTL line, message list, exit code.
    void FailAction(const char* scope, const std::wstring& text, int32_t code);
    // One template of savetemplateasdossek saved as a case at outPath; true when saved.
    bool SaveOneTemplateAsDossek(const std::wstring& templatePath, const std::wstring& outPath);
    // The action of the batch row named by bits (not the two the start-up continues with).
    bool RunCmdLineAction(int32_t bits);
    std::unique_ptr<CCmdLineOptions> m_options;
    std::unique_ptr<CDossekCloud> m_cloud;
    ICaseExchange* m_caseExchange = nullptr;
    bool m_curlStarted = false;
    CustomListImport m_customListImport;
    HandOffRequest m_handOff;
    ShellCommandProcessor m_processShellCommand;
    ISplashHost* m_splashHost = nullptr;
    bool m_optionStyle = false;
    bool m_hasSplash = false;
    ui::SplashClock m_splashClock;
    IdleHooks m_idleHooks;
    IdleUpdateClock m_updateClock;
    void* m_printerDocument = nullptr;
    const void* m_activeView = nullptr;
    std::wstring m_printSetupText;
    PrinterViewHooks m_printerHooks;
    std::function<uint32_t()> m_tick;
    std::unique_ptr<ShellDocHostInstall> m_docHost;
};

// Sent to the active main frame on idle once a case has been shown.
constexpr UINT kMsgFrameIdle = 1725;
