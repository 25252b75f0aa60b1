#include "app_driver.h"

#include <cwchar>

#include <wx/filedlg.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "caseservice/dossek_cloud.h"
#include "core/display_metrics.h"
#include "core/file_util.h"
#include "core/log.h"
#include "document/dossek_doc.h"
#include "print/print_host.h"
#include "forms/cmd_recalc_form_rows.h"
#include "lines/link_symb.h"
#include "platform/secrets/secret_store.h"
#include "platform/win32/unicode.h"
#include "shapes/handles.h"
#include "shell/message_box_types.h"
#include "templates/template_database_manager.h"
#include "templates/template_work.h"
#include "ui/base/host_app.h"
#include "ui/base/progress_dlg.h"
#include "ui/base/small_controls.h"
#include "ui/base/small_dialogs.h"
#include "ui/base/splash_dlg.h"
#include "ui/base/task_dialog.h"
#include "ui/base/tool_bar.h"
#include "ui/base/ui_frame.h"
#include "ui/frame/frame_hosts.h"
#include "ui/propbar/options/options_sheet.h"

namespace {

// The case service's transfers: a wait cursor around every request, and the
// "Processing" progress dialog of a file transfer, which keeps input away from every
// frame while it pumps paint and timers.
class CaseServiceProgressUi : public ICaseServiceUi {
public:
    void BeginWaitCursor() override { wxBeginBusyCursor(); }
    void EndWaitCursor() override { wxEndBusyCursor(); }
    void OpenProgress() override
    {
        CloseProgress();
        m_busy = std::make_unique<ui::CBusyScope>();
        m_dialog = std::make_unique<ui::CProgressDlg>(ui::kProcessingStringId);
        if (!m_dialog->CreateModeless()) {
            m_dialog.reset();
            return;
        }
        m_dialog->SetRange(1, 100);
        m_dialog->SetStep(1);
    }
    void StepProgress(int) override
    {
        if (!m_dialog)
            return;
        m_dialog->PumpMessages();
        m_dialog->Step();
    }
    void CloseProgress() override
    {
        m_dialog.reset();
        m_busy.reset();
    }

private:
    std::unique_ptr<ui::CBusyScope> m_busy;
    std::unique_ptr<ui::CProgressDlg> m_dialog;
};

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

AppDriver::AppDriver(CDossekApp& app) : m_app(app), m_frames(app) {}

AppDriver::~AppDriver()
{
    m_app.GetDossekCloud().SetUi(nullptr);
    DestroySplash();
    FormRowCommands::SetDeleteConfirm({});
    SetImageHost(nullptr);
    if (CDossekDocTemplate* tmpl = m_app.GetDossekDocTemplate())
        tmpl->SetFrameFactory(nullptr);
    m_app.SetDocFrameFactory(nullptr);
    ui::SetFrameAppServices(nullptr);
}

bool AppDriver::InitInstanceLate()
{
    SetAppCmdTarget(&m_app);
    m_caseServiceUi = std::make_unique<CaseServiceProgressUi>();
    m_app.GetDossekCloud().SetUi(m_caseServiceUi.get());
    // Cases open in frames of their own.
    m_app.SetDocFrameFactory(&m_frames);
    ui::SetFrameAppServices(&m_frames);
    m_app.SetSplashHost(this);
    m_app.SetAboutPresenter([this] { ShowAbout(); });
    m_frames.SetAboutBox([this] { ShowAbout(); });
    m_frames.SetOptionsSheet([this](wxWindow* parent, int startPage) { ShowOptions(parent, startPage); });
    InstallCaseWindowHandlers();
    m_app.SetTextPrompt([](const std::wstring& title, const std::wstring& message, std::wstring& text) {
        return ui::PromptText(ui::CUiFrame::MainFrame(), title, text, message);
    });
    CSettingsMgr& user = m_app.GetSettingsMgr();
    ui::SetCustomColorsStore(
        [&user](const std::wstring& key, int def) {
            // Read as text: an empty entry (white) must stay empty in the store.
            const std::wstring v = user.GetProfileStringW(ui::CustomColors::kSection, key, L"");
            wchar_t* end = nullptr;
            const long n = v.empty() ? 0 : std::wcstol(v.c_str(), &end, 10);
            return v.empty() || *end != 0 ? def : int(n);
        },
        [&user](const std::wstring& key, const std::wstring& value) {
            user.WriteProfileStringW(ui::CustomColors::kSection, key, value);
        });
    m_app.SetMessageBoxOwnerCheck([](void* owner) { return ui::MessageBoxOwner(owner) != nullptr; });
    m_app.SetMessageBoxPresenter([](const MessageBoxRequest& r) -> intptr_t {
        ui::TaskDialogSpec spec{r.content, r.mainInstruction, r.expandedInformation, r.expandedControlText,
                                r.collapsedControlText, r.windowTitle, r.footer, r.type, r.owner, r.rightToLeft};
        return ui::PresentMessageBox(spec);
    });
    ui::SetAppMessageBox([this](const std::wstring& text, uint32_t type) { return m_app.DisplayMessageText(text, type); });
    // The navigator's row unit is the height of the system's horizontal scroll bar.
    DisplayMetricsProvider metrics;
    metrics.horizontalScrollBarHeight = [] { return wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y); };
    SetDisplayMetricsProvider(std::move(metrics));
    // What shapes and form rows ask of the windows.
    const ui::HostMessageBox box = [this](const std::wstring& text, uint32_t type) {
        return m_app.DisplayMessageText(text, type);
    };
    m_imageHost = std::make_unique<ui::CFrameImageHost>(box, &user, [this] {
        return m_app.GetGlobalsMgr().symbolEditMode != 0 || m_app.IsAnnotationMode();
    });
    SetImageHost(m_imageHost.get());
    // Print jobs: the PDF save dialog, progress and print dialog; the current printer's
    // change reaches the main window.
    m_printHost = std::make_unique<ui::CPrintHostUi>();
    SetPrintHost(m_printHost.get());
    m_app.SetPrinterViewHooks({nullptr, [](UINT msg) {
                                   if (ui::CUiFrame* main = ui::CUiFrame::MainFrame())
                                       SendMsg(main, msg);
                               }});
    // Link symbols open their targets and announce themselves through the main frame.
    kLinkSymbHost links = LinkSymbHost();
    links.openTarget = [](const std::wstring& target) {
        if (ui::CUiFrame* main = ui::CUiFrame::MainFrame())
            PostMsg(main->GetSafeHandle(), ui::FrameMsg::OpenLinkTarget, 0,
                    std::make_unique<ui::LinkTargetPayload>(target));
    };
    links.linkChanged = [](bool added, const std::wstring& target) {
        if (ui::CUiFrame* main = ui::CUiFrame::MainFrame()) {
            ui::LinkTargetPayload text(target);
            SendMsg(main, ui::FrameMsg::LinkChanged, added ? 1 : 0, 0, &text);
        }
    };
    SetLinkSymbHost(std::move(links));
    FormRowCommands::SetDeleteConfirm([box](const std::wstring& row, const std::vector<std::wstring>& diagrams) {
        return ui::ConfirmRowDelete(box, row, diagrams);
    });
    m_app.GetGlobalsMgr().SetWaitCursor([](bool on) {
        if (on)
            wxBeginBusyCursor();
        else
            wxEndBusyCursor();
    });
    m_app.SetTemplateDbStarter([this](CAppCommon& app) { StartTemplates(app); });
    m_app.SetTemplateDbCloser([this] { CloseTemplates(); });
    m_app.GetDocHost().SetTemplateFolderSource([this] {
        std::map<std::wstring, std::wstring> folders;
        if (auto templates = Templates())
            for (const auto& [folder, group] : templates->GetTemplateFolders())
                folders.emplace(Unicode::FromUtf8(folder), Unicode::FromUtf8(folder));
        return folders;
    });
    CDossekApp::IdleHooks idle;
    idle.mainWindowActive = [] {
        ui::CUiFrame* main = ui::CUiFrame::MainFrame();
        return main && main->IsShown() && main->IsActive();
    };
    idle.activeFrame = []() -> CMsgTarget* { return ui::CUiFrame::MainFrame(); };
    // wx's own idle updates are off; this pass asks every frame for its states.
    idle.updatePass = [] {
        for (ui::CUiFrame* f : std::vector<ui::CUiFrame*>(ui::CUiFrame::Frames()))
            if (f->IsShown()) {
                f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
                ui::UpdateToolBars(f);
            }
    };
    m_app.SetIdleHooks(std::move(idle));
    // A custom list named on the command line goes into the case of the active frame.
    m_app.SetCustomListImport([this](const std::wstring& path) {
        // The main frame's case; before a frame is named main, the case the start-up
        // has just opened (the newest one).
        auto* frame = dynamic_cast<ui::CFrameCommon*>(ui::CUiFrame::MainFrame());
        CDossekDoc* doc = frame ? frame->GetCaseDocument() : nullptr;
        if (CDossekDocTemplate* cases = m_app.GetDossekDocTemplate(); !doc && cases) {
            const std::vector<CDossekDoc*> open = cases->GetDocuments();
            doc = open.empty() ? nullptr : open.back();
        }
        if (!doc) {
            LOG_SCOPE(Log::ERR, "AppDriver::CustomListImport", L"No case window to import the list into: " + path);
            return false;
        }
        std::wstring shown;
        if (!doc->Attachments_ImportCustomListFile(path, L"", shown))
            return false;
        doc->SetModifiedFlag(true);
        return true;
    });
    const bool started = m_app.InitInstanceLate();
    InstallOpenPrompt();
    return started;
}

int32_t AppDriver::ExitInstance()
{
    DestroySplash();
    // After the template database, the rasterizer and the rendering library: the
    // waiting messages run, the other frames close and the main-frame slot is forgotten.
    m_app.m_closeFramesAtExit = [] {
        ui::DispatchWaiting();
        for (ui::CUiFrame* f : std::vector<ui::CUiFrame*>(ui::CUiFrame::Frames()))
            if (f != ui::CUiFrame::MainFrame())
                f->Close(true);
        ui::CUiFrame::SetMainFrame(nullptr);
    };
    m_app.SetSplashHost(nullptr);
    m_app.SetAboutPresenter({});
    m_frames.SetAboutBox({});
    m_frames.SetOptionsSheet({});
    m_app.SetTextPrompt({});
    ui::SetCustomColorsStore({}, {});
    ui::SetAppMessageBox({});
    SetDisplayMetricsProvider({});
    SetAppCmdTarget(nullptr);
    m_app.SetIdleHooks({});
    m_app.SetCustomListImport({});
    m_app.GetGlobalsMgr().SetWaitCursor({});
    const int32_t result = m_app.ExitInstance();
    m_app.m_closeFramesAtExit = {};
    m_app.SetTemplateDbStarter({});
    m_app.SetTemplateDbCloser({});
    m_app.GetDocHost().SetTemplateFolderSource({});
    FormRowCommands::SetDeleteConfirm({});
    FormRowCommands::SetFrameLookup({});
    SetImageHost(nullptr);
    SetPrintHost(nullptr);
    m_app.SetPrinterViewHooks({});
    m_app.GetDocHost().SetWindowHandlers({});
    if (CDocManagerEx* documents = m_app.GetOwnDocManager())
        documents->SetOpenPrompt({});
    m_moveProgress.reset();
    // Boxes of the exit sequence still show; afterwards they are logged only.
    m_app.SetMessageBoxPresenter({});
    m_app.SetMessageBoxOwnerCheck({});
    return result;
}

std::shared_ptr<CTemplateDatabaseManager> AppDriver::Templates()
{
    std::lock_guard lock(m_templatesLock);
    return m_templates;
}

void AppDriver::StartTemplates(CAppCommon& app)
{
    if (!m_templateWork)
        CTemplateThreadProc::InitTemplateWork(m_templateWork, [this] { return Templates(); });
    CGlobalsMgr& g = app.GetGlobalsMgr();
    auto manager = std::make_shared<CTemplateDatabaseManager>(g.GetTemplatesDBFolder(), g.GetAppDataFolder(),
                                                              app.GetSettingsMgr());
    {
        std::lock_guard lock(m_templatesLock);
        m_templates = manager;
    }
    // Exactly one refresh runs, and only on an open database.
    if (manager->CreateTemplateDatabase() && m_templateWork) {
        m_templateWork->WaitForCallbacks(true);
        m_templateWork->Submit();
    }
}

void AppDriver::CloseTemplates()
{
    CloseTemplateDbMgr(Templates().get(), m_templateWork.get());
    if (m_templateWork)
        m_templateWork->Close();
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
    LOG_SCOPE(Log::INF, "AppDriver::CreateSplash", L"Splash screen shown");
    return true;
}

void AppDriver::DestroySplash()
{
    if (m_splash) {
        m_splash->Destroy();
        m_splash = nullptr;
        LOG_SCOPE(Log::INF, "AppDriver::DestroySplash", L"Splash screen closed");
    }
}

void AppDriver::InstallCaseWindowHandlers()
{
    CShellDocHost::WindowHandlers windows;
    windows.canCloseFrame = [](WinHandle frame) { return CaseFrames::CanCloseFrame(frame); };
    windows.askSaveAsPath = [](CDossekDoc&, const std::wstring& proposed) { return ui::AskCaseSavePath(proposed); };
    // The "Saving" progress of a long move of a case file.
    windows.showMoveProgress = [this](int percent) {
        if (!m_moveProgress) {
            m_moveProgress = std::make_unique<ui::kPercentCompleteBarDlg>(ui::CUiFrame::MainFrame(), kSavingCaption);
            m_moveProgress->SetRange(0, 100);
        }
        m_moveProgress->SetPos(percent);
        m_moveProgress->ShowIfDue();
        m_moveProgress->PumpMessages();
    };
    windows.endMoveProgress = [this] { m_moveProgress.reset(); };
    windows.frameOf = [](kToolContext* context) {
        ui::CFrameCommon* frame = ui::FrameOfToolContext(context);
        return frame ? frame->GetSafeHandle() : WinHandle{};
    };
    FormRowCommands::SetFrameLookup([](kToolContext* context) -> CMsgTarget* { return ui::FrameOfToolContext(context); });
    m_app.GetDocHost().SetWindowHandlers(std::move(windows));
}

void AppDriver::InstallOpenPrompt()
{
    // Ctrl+O asks for the case to open.
    if (CDocManagerEx* documents = m_app.GetOwnDocManager())
        documents->SetOpenPrompt([] { return ui::AskCaseOpenPath(); });
}

namespace {

// The application behind the options sheet.
class AppOptionsHost : public options::IOptionsHost {
public:
    AppOptionsHost(CDossekApp& app, std::function<void()> runTemplateWork)
        : m_app(app), m_runTemplateWork(std::move(runTemplateWork))
    {
    }
    CSettingsMgr& Settings() override { return m_app.GetSettingsMgr(); }
    bool IsReaderMode() override { return m_app.GetDocHost().IsReaderMode(); }
    bool HasTouchScreen() override
    {
        return ::IsTouchScreen() != 0 || m_app.GetSettingsMgr().GetProfileIntW(L"TouchScreen", L"OverrideTouchScreen", 0) != 0;
    }
    std::wstring AppName() override { return m_app.GetGlobalsMgr().GetProductName(); }
    void LogoChanged() override { m_app.GetGlobalsMgr().ClearFormsets(); }
    void RunTemplateWork() override { m_runTemplateWork(); }
    void AskRestart() override { m_app.DisplayMessageById(41048, MB_ICONINFORMATION); }
    bool LookupMapKey(const std::wstring& name, std::wstring& value) override
    {
        return SecretStore::Lookup(L"MapSettings/" + name, value) == SecretStore::Status::Done;
    }
    bool StoreMapKey(const std::wstring& name, const std::wstring& value) override
    {
        const std::wstring key = L"MapSettings/" + name;
        if (value.empty()) {
            const SecretStore::Status st = SecretStore::Clear(key);
            return st != SecretStore::Status::NoService;
        }
        return SecretStore::Store(key, name, value) == SecretStore::Status::Done;
    }

private:
    CDossekApp& m_app;
    std::function<void()> m_runTemplateWork;
};

} // namespace

void AppDriver::ShowOptions(wxWindow* parent, int startPage)
{
    AppOptionsHost host(m_app, [this] {
        wxBusyCursor busy;
        if (m_templateWork)
            m_templateWork->WaitForCallbacks(true);
        if (std::shared_ptr<CTemplateDatabaseManager> templates = Templates())
            templates->RunTemplateWork();
    });
    options::ShowOptionsSheet(parent, host, startPage);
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
