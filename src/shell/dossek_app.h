#pragma once
// CDossekApp: the application object of Vistrel: start-up, command line in both
// syntaxes, dispatch of batch actions and the web-page hand-off, and the exit code.
// Batch actions and the windowed start come from later layers through the two hooks
// below; without them a request that needs them fails with exit code 1702.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_common.h"

class CCmdLineOptions;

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

class CDossekApp : public CAppCommon {
public:
    // What the framework's own parse of the command line found.
    struct ShellCommandInfo {
        enum Command { FileNew = 0, FileOpen = 1, FilePrint = 2, FilePrintTo = 3, FileDDE = 4,
                       AppRegister = 5, AppUnregister = 6, FileNothing = 7 };
        Command command = FileNew;
        std::wstring fileName;
        bool showSplash = true;
    };

    // Runs a batch action; returns its result. Installed by the document layer.
    using BatchActionHandler = std::function<bool(CDossekApp&, int32_t action)>;
    // Carries an interactive start on from the shell-command handling (open or create a
    // case, print, hand-off, message loop); returns false to end the run. Installed by
    // the windowing layer.
    using InteractiveStart = std::function<bool(CDossekApp&)>;

    CDossekApp();
    ~CDossekApp() override;

    // The process arguments, program first (as the C run time gives them).
    void SetProcessArgs(std::vector<std::wstring> args);
    void SetBatchActionHandler(BatchActionHandler handler) { m_batchHandler = std::move(handler); }
    void SetInteractiveStart(InteractiveStart start) { m_interactiveStart = std::move(start); }

    // Start-up, exit, and both together: the process status to return (low byte taken
    // by the caller).
    bool InitInstance();
    int32_t ExitInstance();
    int32_t Run();

    bool PreprocessCmdLine();
    bool ParseCommandLineArgs(bool optionStyle);
    bool ProcessCmdLine();
    // The framework's parse of the process arguments into the shell command.
    void ParseShellCommand();

    // ---- command-line request -------------------------------------------------------
    std::vector<std::wstring> m_processArgs;
    std::wstring m_cmdLineText;
    bool m_protocol = false;
    ShellCommandInfo m_shellCmd;
    std::wstring m_action;
    std::wstring dossekFilepathIn, dossekFilepathInCreate, dossekFilepathOut, xsdLinkFilepathIn,
        formsetFilepathIn, pdfFilepathOut, xmlFilepathIn, xmlFilepathOut, imageFilepathOut,
        mobileFilepathIn, xmlListFilepathIn;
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

private:
    bool FailParse(const std::wstring& message);
    // message with every password value of the command line hidden (logged and reported
    // texts built from arguments).
    std::wstring Masked(const std::wstring& message) const;
    std::vector<std::wstring> m_secrets;
    bool CheckProtocolRequest();
    bool RunInteractiveStart();

    std::unique_ptr<CCmdLineOptions> m_options;
    BatchActionHandler m_batchHandler;
    InteractiveStart m_interactiveStart;
};
