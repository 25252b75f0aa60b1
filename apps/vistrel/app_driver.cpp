#include "app_driver.h"

#include "core/file_util.h"
#include "platform/win32/unicode.h"
#include "shell/message_box_types.h"
#include "ui/base/host_app.h"
#include "ui/base/splash_dlg.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_frame.h"

namespace {

ui::SplashInfo SplashInfoOf(CDossekApp& app)
{
    ui::SplashInfo info;
    info.appFolder = std::filesystem::path(Unicode::ToUtf8(app.GetGlobalsMgr().GetAppInstallFolder()));
    if (const CVersionInfo* v = app.GetVersionInfo())
        info.version = v->GetVersionText();
    info.centreOver = ui::CUiFrame::MainFrame();
    return info;
}

} // namespace

AppDriver::~AppDriver() { DestroySplash(); }

bool AppDriver::InitInstanceLate()
{
    SetAppCmdTarget(&m_app);
    m_app.SetSplashHost(this);
    m_app.SetAboutPresenter([this] { ShowAbout(); });
    m_app.SetMessageBoxOwnerCheck([](void* owner) { return ui::MessageBoxOwner(owner) != nullptr; });
    m_app.SetMessageBoxPresenter([](const MessageBoxRequest& r) -> intptr_t {
        ui::TaskDialogSpec spec{r.content, r.mainInstruction, r.expandedInformation, r.expandedControlText,
                                r.collapsedControlText, r.windowTitle, r.footer, r.type, r.owner, r.rightToLeft};
        return ui::PresentMessageBox(spec);
    });
    ui::SetAppMessageBox([this](const std::wstring& text, uint32_t type) { return m_app.DisplayMessageText(text, type); });
    return m_app.InitInstanceLate();
}

int32_t AppDriver::ExitInstance()
{
    DestroySplash();
    ui::DispatchWaiting();
    // The other frames close; the main-frame slot is forgotten.
    for (ui::CUiFrame* f : std::vector<ui::CUiFrame*>(ui::CUiFrame::Frames()))
        if (f != ui::CUiFrame::MainFrame())
            f->Close(true);
    ui::CUiFrame::SetMainFrame(nullptr);
    m_app.SetSplashHost(nullptr);
    m_app.SetAboutPresenter({});
    ui::SetAppMessageBox({});
    SetAppCmdTarget(nullptr);
    const int32_t code = m_app.ExitInstance();
    // Boxes of the exit sequence still show; afterwards they are logged only.
    m_app.SetMessageBoxPresenter({});
    m_app.SetMessageBoxOwnerCheck({});
    return code;
}

bool AppDriver::CreateSplash()
{
    DestroySplash();
    auto* splash = new ui::CSplashScreenDlg(SplashInfoOf(m_app));
    if (!splash->Ok()) {
        splash->Destroy();
        return false;
    }
    m_splash = splash;
    return true;
}

void AppDriver::DestroySplash()
{
    if (m_splash) {
        m_splash->Destroy();
        m_splash = nullptr;
    }
}

void AppDriver::ShowAbout()
{
    ui::AboutActions actions;
    actions.askYesNo = [this](const std::wstring& q) {
        return m_app.DisplayMessageText(q, MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    actions.toolXmlPath = [this](const std::string& section) {
        return ::ExpandFolderTokens(
            m_app.GetSettingsMgr().GetProfileStringW(Unicode::FromUtf8(section), L"ToolXml", L""));
    };
    actions.deleteProfile = [this] { return m_app.DeleteUserProfile(); };
    actions.closeMainWindow = [] {
        if (ui::CUiFrame* main = ui::CUiFrame::MainFrame())
            PostMsg(main->GetSafeHandle(), WM_CLOSE);
    };
    ui::CAboutBox box(SplashInfoOf(m_app), std::move(actions));
    box.DoModal();
}
