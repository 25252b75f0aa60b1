#pragma once
// The application as the case document sees it: product identity, reader mode, the
// settings store, open documents, the quit request, the installed formsets and their
// masters, and the template folders. What the shell cannot answer keeps the default.
#include <functional>
#include <memory>

#include "document/dossek_doc_host.h"
#include "interchange/html_report.h"
#include "shell/shell_briefing_host.h"
#include "shell/shell_evid_link_host.h"
#include "shell/shell_form_globals.h"
#include "shell/shell_print_book.h"

class CAppCommon;
class CGlobalsMgr;

class CShellDocHost : public DossekDocHost {
public:
    explicit CShellDocHost(CAppCommon& app);

    std::wstring GetProductName() const override;
    std::wstring GetNewDocumentName() const override;
    std::wstring GetVersionText() const override;
    std::wstring GetAppTitle() const override;
    bool IsReaderMode() const override;
    bool HasUserInterface() const override;
    void DisplayMessageBox(const std::wstring& text) override;
    void DisplayErrorBox(const std::wstring& text) override;
    void DisplayWarningBox(const std::wstring& text) override;
    void DisplayTaskDialog(const std::wstring& instruction, const std::wstring& content,
                           const std::wstring& expanded = {}) override;
    void UpdateBrowserDocumentState() override;
    int64_t GetPendingDocfileLifetime() const override;
    std::optional<kFormsetVersion> GetFormsetMasterVersion(CDossekDoc& doc, bool embedded) override;
    std::wstring GetFormsetMasterFileName(CDossekDoc& doc, bool embedded) override;
    std::optional<kFormsetVersion> GetInstalledFormsetMasterVersion(CDossekDoc& doc) override;
    std::wstring GetFormsetsFolder() const override;
    int GetInstalledFormsetVersion(CDossekDoc& doc) override;
    int GetOpenDocCount() override;
    bool TemplateRequestsReadOnly(const CDossekDoc& doc) const override;
    std::wstring GetAppDataFolder() const override;
    void DestroyDocument(CDossekDoc& doc) override;
    // The case's frame lets its views release the scenes.
    void DocumentClosing(CDossekDoc& doc) override;
    void SendToDocumentFrames(UINT msg) override;
    WinHandle GetMainFrame(CDossekDoc& doc) override;
    void PostQuit(int exitCode) override;
    CSettingsMgr* GetUserSettings() override;
    // The current printer's print-setup text (empty without a printer).
    std::wstring GetCurrentPrintSetup() override;
    uint32_t GetStartupTickCount() const override;
    std::wstring GetFormsetMasterProperty(CDossekDoc& doc, uint16_t id) override;
    // The scene's "Streets" layer recalculates with "legacyIsect" at the scene's scale.
    void RecalcLegacyStreets(kDrawing& scene) override;
    std::unique_ptr<kDrawing> CloneFormsetMasterForm(CDossekDoc& doc, const std::wstring& formName) override;
    // The formula over the case's workbook, through a temporary form holding one text
    // item with the formula; false with the formula's messages.
    bool EvaluateNameFormula(CDossekDoc& doc, const std::wstring& formula, std::wstring& value,
                             std::wstring& errors) override;
    std::wstring GetSystemTableText(const std::wstring& table, const std::wstring& code) override;
    std::map<std::wstring, std::wstring> GetTemplateFolders() override;
    bool PutTemplateFile(const std::wstring& path) override { return m_templateFile && m_templateFile(path); }
    bool TemplateHasEditableLegacyTwin(const std::wstring& path) override
    {
        return m_templateTwin && m_templateTwin(path);
    }
    std::wstring GetTemplateFileGroup(const std::wstring& path) override
    {
        return m_templateGroup ? m_templateGroup(path) : std::wstring();
    }
    void ClearFormsets() override;
    std::vector<std::wstring> GetInstalledFormsetNames() override;
    std::optional<std::wstring> GetInstalledFormsetProperty(const std::wstring& formsetFile, uint16_t id) override;
    bool AskYesNo(const std::wstring& text) override;
    // Applies the installed localisation (flag 1), the customer's texts (flag 2), or
    // both to inserted forms (flag 8); files already applied are skipped.
    void SyncFormset(CDossekDoc& doc, int flags) override;
    // The custom settings of the case's formset master go into the user settings once
    // per formset version; settings that do not parse are shown (string 5153).
    void ApplyFormsetCustomSettings(CDossekDoc& doc) override;
    // Diagram image export needs the image export service, which is not built yet:
    // logged, and false (nothing written).
    bool ExportDiagramsToImages(const std::wstring& path, kWrkBk* workbook, const std::wstring& folder) override;

    // A document without forms becomes a case of the workbook formset ([WorkbookFormsets]
    // workbook) through its workbook transform.
    bool ConvertDiagramWorkbookToDossek(CDossekDoc& doc, std::wstring& errorText) override;
    // The rendering library converts the archived drawing: its code and text.
    int ConvertSingleDiagram(const std::vector<uint8_t>& block, bool withTemplateMetadata,
                             std::wstring& text) override;
    // The text GUID report beside a saved formset file, and the HTML GUID report.
    void WriteFormsetGuidReport(CDossekDoc& doc) override;
    void CreateFormsetGuidReport(CDossekDoc& doc) override;
    // The validation report of a case or of a formset master.
    void ValidateDocument(CDossekDoc& doc) override;
    // The case document's commands: Export To XML, Create Schema XML, the formset
    // properties and custom settings editors, the localisation XML and the localised copy.
    void ExportCaseXml(CDossekDoc& doc) override;
    void CreateFormsetSchemaXml(CDossekDoc& doc) override;
    void EditFormsetSettings(CDossekDoc& doc, bool custom) override;
    void CreateLocalizationXml(CDossekDoc& doc) override;
    void SaveLocalizedCopy(CDossekDoc& doc) override;
    // Where the HTML reports find the install's report files, and their file lifetime.
    kReportEnvironment ReportEnvironment() const;

    bool CanCloseFrame(WinHandle frame) override;
    std::optional<std::wstring> AskSaveAsPath(CDossekDoc& doc, const std::wstring& proposedName) override;
    std::optional<std::wstring> AskXmlExportPath(CDossekDoc& doc, const std::wstring& proposedName) override;
    void BeginMoveProgress() override;
    void ShowMoveProgress(int percent) override;
    void EndMoveProgress() override;
    void TickBusy() override;
    void StoreAllDiagrams(CDossekDoc& doc) override;

    // Ends the windowing layer's message loop (installed by it; unset in batch runs).
    void SetQuitHandler(std::function<void(int)> quit) { m_quit = std::move(quit); }
    // What the windows answer for the case document; unset members keep the default.
    struct WindowHandlers {
        std::function<bool(WinHandle)> canCloseFrame;
        std::function<std::optional<std::wstring>(CDossekDoc&, const std::wstring&)> askSaveAsPath;
        std::function<void()> beginMoveProgress;
        std::function<void(int)> showMoveProgress;
        std::function<void()> endMoveProgress;
        std::function<void()> tickBusy;
        // The frame holding a tool context's window (evidence links post 1763 there).
        std::function<WinHandle(kToolContext*)> frameOf;
        // A save-file dialog: proposed name, default extension, filter description.
        std::function<std::optional<std::wstring>(const std::wstring&, const std::wstring&, const std::wstring&)>
            askSaveFilePath;
        // The same with a dialog title: title, proposed name, default extension, filter description.
        std::function<std::optional<std::wstring>(const std::wstring&, const std::wstring&, const std::wstring&,
                                                   const std::wstring&)>
            askTitledSaveFilePath;
        // The modal form editor over a loaded form document with its XML data; true: OK.
        std::function<bool(CDossekDoc&, const std::wstring&, XmlCursor&)> formEditorDialog;
        // Save Localized Copy: the case's save question (false: cancelled), the prompt
        // of the localisation XML (formsets folder) and of the copy (formsets folder,
        // proposed path).
        std::function<bool(CDossekDoc&)> saveModified;
        std::function<std::optional<std::wstring>(const std::wstring&)> pickLocalizationFile;
        std::function<std::optional<std::wstring>(const std::wstring&, const std::wstring&)> pickLocalizedFormsetPath;
        // The diagram editors of the case hand their diagrams to it before a save.
        std::function<void(CDossekDoc&)> storeAllDiagrams;
    };
    void SetWindowHandlers(WindowHandlers handlers) { m_windows = std::move(handlers); }
    WinHandle FrameOf(kToolContext* context) const { return m_windows.frameOf ? m_windows.frameOf(context) : WinHandle{}; }
    // The template folders of the running template database; unset: none.
    using TemplateFolderSource = std::function<std::map<std::wstring, std::wstring>()>;
    void SetTemplateFolderSource(TemplateFolderSource source) { m_templateFolders = std::move(source); }
    // Takes a saved template file into the running template database; unset: refused.
    using TemplateFileSink = std::function<bool(const std::wstring&)>;
    void SetTemplateFileSink(TemplateFileSink sink) { m_templateFile = std::move(sink); }
    // The group of a template file at a path; unset: none.
    using TemplateGroupSource = std::function<std::wstring(const std::wstring&)>;
    void SetTemplateGroupSource(TemplateGroupSource source) { m_templateGroup = std::move(source); }
    // Whether a template file may be changed and a legacy twin beside it still holds the
    // template; unset: never.
    using TemplateTwinCheck = std::function<bool(const std::wstring&)>;
    void SetTemplateTwinCheck(TemplateTwinCheck check) { m_templateTwin = std::move(check); }

private:
    CGlobalsMgr& Globals() const;

    CAppCommon& m_app;
    std::function<void(int)> m_quit;
    TemplateFolderSource m_templateFolders;
    TemplateFileSink m_templateFile;
    TemplateGroupSource m_templateGroup;
    TemplateTwinCheck m_templateTwin;
    WindowHandlers m_windows;
};

// Installs the host of the application and the tables' view of case documents; the
// returned object uninstalls both when it goes.
class ShellDocHostInstall {
public:
    explicit ShellDocHostInstall(CAppCommon& app);
    ~ShellDocHostInstall();
    ShellDocHostInstall(const ShellDocHostInstall&) = delete;
    ShellDocHostInstall& operator=(const ShellDocHostInstall&) = delete;
    CShellDocHost& Host() { return m_host; }

private:
    CAppCommon& m_app;
    CShellDocHost m_host;
    CShellFormGlobals m_formGlobals;
    kFormGlobals* m_previousFormGlobals = nullptr;
    kFormDocumentSource* m_previousFormDocuments = nullptr;
    CShellEvidLinkHost m_evidLinks;
    kEvidLinkHost* m_previousEvidLinks = nullptr;
    CShellPrintBookHost m_printBook;
    kPrintBookHost* m_previousPrintBook = nullptr;
    CShellBriefingHost m_briefing;
    BriefingHost* m_previousBriefing = nullptr;
};
