#pragma once
// The application as the case document sees it: product identity, reader mode, the
// settings store, open documents, the quit request, the installed formsets and their
// masters, and the template folders. What the shell cannot answer keeps the default.
#include <functional>
#include <memory>

#include "document/dossek_doc_host.h"
#include "shell/shell_evid_link_host.h"
#include "shell/shell_form_globals.h"

class CAppCommon;
class CGlobalsMgr;

class CShellDocHost : public DossekDocHost {
public:
    explicit CShellDocHost(CAppCommon& app);

    std::wstring GetProductName() const override;
    std::wstring GetVersionText() const override;
    bool IsReaderMode() const override;
    bool HasUserInterface() const override;
    void DisplayMessageBox(const std::wstring& text) override;
    void DisplayTaskDialog(const std::wstring& instruction, const std::wstring& content) override;
    void UpdateBrowserDocumentState() override;
    int64_t GetPendingDocfileLifetime() const override;
    std::optional<kFormsetVersion> GetFormsetMasterVersion(CDossekDoc& doc, bool embedded) override;
    std::wstring GetFormsetsFolder() const override;
    int GetInstalledFormsetVersion(CDossekDoc& doc) override;
    int GetOpenDocCount() override;
    bool TemplateRequestsReadOnly(const CDossekDoc& doc) const override;
    std::wstring GetAppDataFolder() const override;
    void DestroyDocument(CDossekDoc& doc) override;
    void SendToDocumentFrames(UINT msg) override;
    WinHandle GetMainFrame(CDossekDoc& doc) override;
    void PostQuit(int exitCode) override;
    CSettingsMgr* GetUserSettings() override;
    std::wstring GetFormsetMasterProperty(CDossekDoc& doc, uint16_t id) override;
    std::unique_ptr<kDrawing> CloneFormsetMasterForm(CDossekDoc& doc, const std::wstring& formName) override;
    std::wstring GetSystemTableText(const std::wstring& table, const std::wstring& code) override;
    std::map<std::wstring, std::wstring> GetTemplateFolders() override;
    void ClearFormsets() override;
    std::vector<std::wstring> GetInstalledFormsetNames() override;
    // The custom settings of the case's formset master go into the user settings once
    // per formset version; settings that do not parse are shown (string 5153).
    void ApplyFormsetCustomSettings(CDossekDoc& doc) override;
    // Diagram image export needs the image export service, which is not built yet:
    // logged, and false (nothing written).
    bool ExportDiagramsToImages(const std::wstring& path, kWrkBk* workbook, const std::wstring& folder) override;

    // Ends the windowing layer's message loop (installed by it; unset in batch runs).
    void SetQuitHandler(std::function<void(int)> quit) { m_quit = std::move(quit); }
    // The template folders of the running template database; unset: none.
    using TemplateFolderSource = std::function<std::map<std::wstring, std::wstring>()>;
    void SetTemplateFolderSource(TemplateFolderSource source) { m_templateFolders = std::move(source); }

private:
    CGlobalsMgr& Globals() const;

    CAppCommon& m_app;
    std::function<void(int)> m_quit;
    TemplateFolderSource m_templateFolders;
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
};
