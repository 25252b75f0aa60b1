#pragma once
// The case windows of an interactive run: the case template's frame factory and what
// the frames ask of the application.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/doc_template.h"
#include "ui/frame/frame_common.h"

class CAppCommon;
class CDossekApp;
class CSymbolServices;

// The application's prompt for a case file (open, or save from a proposed name); the
// chosen file's folder becomes the first recent folder.
std::optional<std::wstring> PromptCaseFileName(CAppCommon& app, const std::wstring& start, bool open);

// The framework's save question of a case: "Save changes to <title>?".
std::wstring SaveQuestionText(const std::wstring& title);

class CaseFrames : public IDocFrameFactory, public ui::IFrameAppServices {
public:
    // While the frames exist, the rasterizer's notices for the main window reach its main frame.
    explicit CaseFrames(CDossekApp& app);
    ~CaseFrames() override;

    // IDocFrameFactory
    WinHandle CreateFrame(CDossekDoc& doc, WinHandle basedOn) override;
    void InitialUpdateFrame(WinHandle frame, CDossekDoc& doc, bool visible) override;
    void DestroyFrame(WinHandle frame) override;
    void ReleaseFrameViews(WinHandle frame) override;
    bool IsFrameVisible(WinHandle frame) override;
    void SetMainFrame(WinHandle frame) override;
    WinHandle GetMainFrame() override;

    // ui::IFrameAppServices
    std::wstring AppTitle() override;
    CSettingsMgr* UserSettings() override;
    void OpenNewDocument(const std::wstring& workbook) override;
    std::optional<std::wstring> HelpDocumentPath(UINT id) override;
    void FrameDestroyed(ui::CFrameCommon& frame) override;
    bool PrinterChosen(CDossekDoc& doc, const kPrinterRecord& printer) override;
    bool CurrentPrinter(CDossekDoc& doc, kPrinterRecord& printer) override;
    void ViewActivated(bool activate, wxWindow& view, CDossekDoc* doc) override;
    // The case frame of a view the application was told about (null when it has none).
    static WinHandle FrameOfView(const void* view);
    int OpenDocumentCount() override;
    bool SaveModified(CDossekDoc& doc) override;
    void CloseDocument(CDossekDoc& doc) override;
    void OpenCaseFile(const std::wstring& path) override;
    void SetPendingServiceCase(const std::wstring& path) override;
    bool OpenDocument(const std::wstring& path) override;
    bool OpenWebPage(const std::wstring& url) override;
    std::optional<std::wstring> WebPageAddress(UINT id) override;
    void ShowAbout() override;
    void RunCaseManager(ui::CFrameCommon& frame) override;
    bool ImportCaseFile(UINT id, const std::wstring& path, std::wstring& errorText) override;
    std::pair<std::wstring, std::wstring> MobileArchiveType() override;
    void ShowOptions(ui::CFrameCommon& frame, int startPage) override;
    void EditFormItemProperties(ui::CFrameCommon& frame, kDrawing& form) override;
    bool IsTouchScreen() override;
    bool IsLayoutRightToLeft() override;
    wxWindow* CreateClientView(ui::CFrameCommon& frame, int childId, wxWindow* parent) override;
    // SVG diagrams edit in the web editor once its pages are found.
    bool HasWebEditor() override;
    bool StartedForPrinting() override;
    // The symbol bar in the symbol pane (template 8655).
    wxWindow* CreatePaneContent(ui::CFrameCommon& frame, int templateId, wxWindow* parent) override;
    bool IsReaderMode() override;
    std::wstring UserLocale() override;
    std::vector<std::wstring> RecentFiles() override;
    std::vector<std::wstring> RecentFolders() override;
    std::wstring DocumentsFolder() override;
    void OpenDocumentFile(const std::wstring& path, bool addToRecent) override;
    void OpenTemplateWrittenForSession(const std::wstring& path) override;
    bool PromptFileName(std::wstring& path, bool open) override;
    std::wstring FormsetMasterProperty(CDossekDoc& doc, int id) override;
    std::vector<ui::CustomExportDefinition> CustomExports(CDossekDoc& doc) override;
    void CreatePowerPoint(CDossekDoc& doc) override;
    void RunCustomExport(CDossekDoc& doc, int position) override;
    void UploadToState(CDossekDoc& doc) override;
    void UpdateUploadToState(CDossekDoc& doc, CCmdUI& ui) override;

    void SetAboutBox(std::function<void()> about) { m_about = std::move(about); }
    // Shows the options sheet for a case (null: none); true when its settings changed.
    void SetOptionsSheet(std::function<bool(wxWindow*, int, CDossekDoc*, kDrawing*)> show) { m_options = std::move(show); }
    // Whether a frame may take a posted close (not while it is closing already).
    static bool CanCloseFrame(WinHandle frame);
    // Sizes a frame about to show: the saved placement with one case open, else the work
    // area; maximised unless [Visual] StartMaximized is 0 and the placement was not.
    void PlaceFrame(ui::CFrameCommon& frame);

private:
    void StorePlacement(ui::CFrameCommon& frame);

    // The symbol library's document loader, rings and paint scenes, and the symbol
    // windows' manager, installed with the first symbol bar.
    void InstallSymbolServices();

    CDossekApp& m_app;
    std::unique_ptr<CSymbolServices> m_symbolServices;
    std::function<void()> m_about;
    std::function<bool(wxWindow*, int, CDossekDoc*, kDrawing*)> m_options;
    bool m_webEditorChecked = false, m_webEditorFound = false;
};
