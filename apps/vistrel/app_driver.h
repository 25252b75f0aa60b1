#pragma once
// The interactive run's adapter between the host app and the program object.
#include <memory>
#include <mutex>

#include "case_frames.h"
#include "shell/dossek_app.h"
#include "ui/base/core/app_driver.h"
#include "ui/frame/frame_hosts.h"
#include "ui/views/print_host_ui.h"

class CTemplateDatabaseManager;
class ICaseServiceUi;
class CaseWizardSetup;
class CTemplateWorkItem;

namespace ui {
class CSplashScreenDlg;
class CMoveProgress;
}

class CDossekDoc;

class AppDriver : public ui::IAppDriver, public CDossekApp::ISplashHost {
public:
    explicit AppDriver(CDossekApp& app);
    ~AppDriver() override;

    bool InitInstanceLate() override;
    int32_t ExitInstance() override;
    void OnInputPress() override { m_app.OnInputPress(); }
    bool OnIdle(long count) override { return m_app.OnIdle(count); }

    bool CreateSplash() override;
    void DestroySplash() override;
    void ShowAbout();
    // The options sheet over the user settings (template id of the first page, 0 none).
    // The options sheet over the user settings, for a case (null: none); true when the
    // settings changed (OK, an import or an export).
    bool ShowOptions(wxWindow* parent, int startPage, CDossekDoc* doc = nullptr, kDrawing* drawing = nullptr);

private:
    // The template database of an interactive run and its refresh work.
    void StartTemplates(CAppCommon& app);
    void CloseTemplates();
    // Save-as prompt, Open prompt, move progress and the frames' close answer.
    void InstallCaseWindowHandlers();
    void InstallPropertyBar();
    void InstallOpenPrompt();
    static constexpr unsigned kSavingCaption = 5458;
    std::shared_ptr<CTemplateDatabaseManager> Templates();

    CDossekApp& m_app;
    std::mutex m_templatesLock;
    std::shared_ptr<CTemplateDatabaseManager> m_templates;
    ui::CSplashScreenDlg* m_splash = nullptr;
    CaseFrames m_frames;
    std::unique_ptr<ui::CFrameImageHost> m_imageHost;
    std::unique_ptr<ui::CPrintHostUi> m_printHost;
    std::unique_ptr<ui::CMoveProgress> m_moveProgress;
    // The case service client's wait cursor and transfer progress.
    std::unique_ptr<ICaseServiceUi> m_caseServiceUi;
    std::unique_ptr<CaseWizardSetup> m_caseWizard;
};
