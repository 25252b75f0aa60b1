/*
 * Connects the application object to the wx windowing layer: dialogs, frames, message boxes,
 * print, templates, the options sheet and the About box all reach the application through
 * callbacks set here. InitInstanceLate installs the callbacks and then runs the application's own
 * start; ExitInstance removes them in two groups around the application's own exit, and the
 * destructor clears many of them again. Most callbacks capture the driver or point at its members,
 * so they must be gone before it is destroyed. The template manager is shared state: it arrives
 * through a callback and is read and written under a lock. The options sheet sees the application
 * only through small adapter objects that live as long as one showing of the sheet.
 */
#include "app_driver.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "case_wizard_setup.h"
#include "caseservice/case_search.h"
#include "caseservice/dossek_cloud.h"
#include "core/diagram_util.h"
#include "core/display_metrics.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/private_profile.h"
#include "core/safe_path.h"
#include "core/text_util.h"
#include "document/commit_worker.h"
#include "document/dossek_doc.h"
#include "document/marquee_scope.h"
#include "drawing/workbook.h"
#include "figures/figure_ui.h"
#include "forms/cmd_recalc_form_rows.h"
#include "interchange/briefing_command.h"
#include "interchange/custom_exports.h"
#include "interchange/formset_localization.h"
#include "lines/crater.h"
#include "lines/link_symb.h"
#include "shapes/events.h"
#include "platform/secrets/secret_store.h"
#include "platform/win32/unicode.h"
#include "src/rasterizer/rasterizer_service.h"
#include "shell/case_custom_lists.h"
#include "print/print_host.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "shapes/dgm_scale.h"
#include "shapes/handles.h"
#include "shell/app_hosts.h"
#include "shell/formsets.h"
#include "shell/shell_form_globals.h"
#include "shell/ombrel_hooks.h"
#include "shell/message_box_types.h"
#include "symbols/symbol_groups.h"
#include "symbols/symbol_mgr.h"
#include "templates/template_database_manager.h"
#include "templates/template_host.h"
#include "templates/template_work.h"
#include "ui/base/busy_pump.h"
#include "ui/base/canvas_wnd.h"
#include "ui/base/host_app.h"
#include "ui/base/progress_dlg.h"
#include "ui/base/small_controls.h"
#include "ui/base/small_dialogs.h"
#include "ui/base/splash_dlg.h"
#include "ui/base/task_dialog.h"
#include "ui/base/tool_bar.h"
#include "ui/base/toolkit_catalog.h"
#include "ui/base/ui_frame.h"
#include "ui/formentry/form_entry_wnd.h"
#include "ui/formentry/form_row_hooks.h"
#include "ui/base/ui_dialog.h"
#include "ui/views/grid_wnd.h"
#include "ui/formentry/form_editor_dialogs.h"
#include "ui/frame/frame_common.h"
#include "ui/frame/frame_hosts.h"
#include "ui/frame/marquee_wait.h"
#include "ui/propbar/core/propbar_definition.h"
#include "ui/propbar/options/options_sheet.h"
#include "ui/propbar/propbar_install.h"
#include "ui/propbar/shape_text_dialogs.h"
#include "ui/spelling/spell_edit.h"
#include "ui/templates/template_props_dlg.h"
#include "ui/views/print_preview_page.h"
#include "ui/webeditor/svg_editor_manager.h"
#include "ui/webeditor/svg_editor_view.h"

namespace {

// The save prompt of the export commands: title, start folder, proposed name, one
// filter of the description and "*" + the extension, which a name without one gets.
std::optional<std::wstring> AskExportSave(const ExportSaveRequest& r)
{
    return ui::AskExportSaveFile(r.title, r.startFolder, r.fileName, r.defaultExtension, r.filterDescription);
}

// An empty heading falls back to wx's own prompt text. Cancelling and an empty path both give
// nullopt, so a caller that gets a value has a non-empty folder.
std::optional<std::wstring> AskExportFolder(const std::wstring& heading, const std::wstring& start)
{
    wxDirDialog dialog(ui::CUiFrame::MainFrame(), heading.empty() ? wxString(wxDirSelectorPromptStr) : wxString(heading),
                       wxString(start), wxDD_DEFAULT_STYLE);
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty())
        return std::nullopt;
    return dialog.GetPath().ToStdWstring();
}
// The template library's windows: message boxes, the user-interface thread and the busy
// pump of a running marquee.
class AppTemplateHost : public ITemplateHost {
public:
    explicit AppTemplateHost(CDossekApp& app) : m_app(app) {}
    // The whole value must equal 1; with a further bit set, as in 3, the run does not count as
    // interactive.
    bool IsInteractive() override { return m_app.m_actionBits == 1; }
    bool IsUiThread() override { return wxIsMainThread(); }
    void PostToUiThread(std::function<void()> task) override
    {
        // CallAfter queues the task for the main event loop and returns at once, so the caller
        // must not count on it having run. Without an application object the task is dropped.
        if (wxTheApp)
            wxTheApp->CallAfter(std::move(task));
    }
    void DisplayMessageById(uint32_t stringId, uint32_t type) override { m_app.DisplayMessageById(stringId, type); }
    intptr_t DisplayMessageText(const std::wstring& text, uint32_t type) override
    {
        return m_app.DisplayMessageText(text, type);
    }
    intptr_t DisplayEnhancedMessageBox(const std::wstring& content, const std::wstring& mainInstruction,
                                       const std::wstring& expandedInformation, uint32_t type) override
    {
        return m_app.DisplayEnhancedMessageBox(content, mainInstruction, expandedInformation, L"", L"", L"", L"", type,
                                               nullptr);
    }
    void MarqueeTick() override { BusyPump(); }

private:
    CDossekApp& m_app;
};

} // namespace

namespace {

// The case service's transfers: a wait cursor around every request, and the
// "Processing" progress dialog of a file transfer, which keeps input away from every
// frame while it pumps paint and timers.
class CaseServiceProgressUi : public ICaseServiceUi {
public:
    // wx counts nested busy cursors, so each Begin needs its own End; one left out keeps the wait
    // cursor on for the rest of the run.
    void BeginWaitCursor() override { wxBeginBusyCursor(); }
    void EndWaitCursor() override { wxEndBusyCursor(); }
    void OpenProgress() override
    {
        // Closing first keeps at most one busy scope and dialog. Without it, make_unique would
        // build the new scope while the old one still exists, and the old one would end after the
        // new one began.
        CloseProgress();
        m_busy = std::make_unique<ui::CBusyScope>();
        m_dialog = std::make_unique<ui::CProgressDlg>(ui::kProcessingStringId);
        // A dialog that cannot be created is not an error for the transfer: StepProgress then does
        // nothing. The busy scope stays until CloseProgress, so the caller still has to call that.
        if (!m_dialog->CreateModeless()) {
            m_dialog.reset();
            return;
        }
        m_dialog->SetRange(1, 100);
        m_dialog->SetStep(1);
    }
    // The argument is ignored: each call moves the bar by the step of 1 set in OpenProgress, so
    // three calls move it by 3 whatever values they pass. Messages are pumped first, which lets
    // the dialog paint during the transfer.
    void StepProgress(int) override
    {
        if (!m_dialog)
            return;
        m_dialog->PumpMessages();
        m_dialog->Step();
    }
    // Takes things down in the reverse order of OpenProgress, the dialog before the scope that
    // holds input back. With nothing open it does nothing, which OpenProgress relies on.
    void CloseProgress() override
    {
        m_dialog.reset();
        m_busy.reset();
    }

private:
    std::unique_ptr<ui::CBusyScope> m_busy;
    std::unique_ptr<ui::CProgressDlg> m_dialog;
};

// Shared by the splash screen and the About box. Without version information the version field
// keeps its default.
ui::SplashInfo SplashInfoOf(CDossekApp& app)
{
    ui::SplashInfo info;
    info.appFolder = std::filesystem::path(Unicode::ToUtf8(app.GetGlobalsMgr().GetAppInstallFolder()));
    if (const CVersionInfo* v = app.GetVersionInfo())
        info.version = v->GetVersionText();
    info.rightToLeft = app.GetGlobalsMgr().IsLayoutRTL();
    info.centreOver = ui::CUiFrame::MainFrame();
    return info;
}

// The application whose cached settings a settings change reloads.
CDossekApp* g_settingsApp = nullptr;

} // namespace

// Only binds the references; no callback is installed until InitInstanceLate. The application must
// outlive the driver, because the destructor still calls it.
AppDriver::AppDriver(CDossekApp& app) : m_app(app), m_frames(app) {}

// Repeats many of ExitInstance's resets, so that a driver destroyed without that call leaves no
// callback pointing at it. Clearing one twice does no harm. The waits come while the members that
// running work may use still exist.
AppDriver::~AppDriver()
{
    // The refresh never outlives the manager source it runs through.
    if (CTemplateWorkItem* work = m_app.GetTemplateWork())
        work->WaitForCallbacks(true);
    m_app.SetTemplateManagerSource({});
    kCmdSettingsChange::Store = nullptr;
    kCmdSettingsChange::Refresh = nullptr;
    g_settingsApp = nullptr;
    // The cloud object was given a raw pointer to m_caseServiceUi, which goes with this driver's
    // members after the body, so the pointer is taken back here.
    m_app.GetDossekCloud().SetUi(nullptr);
    m_caseWizard.reset();
    CThreadSearchDosseks::WaitForAll();
    DestroySplash();
    FormRowCommands::SetDeleteConfirm({});
    SetImageHost(nullptr);
    SetSheetAnnotationSwitch({});
    SetSymbolEditSwitch({});
    SetTemplateHost(nullptr);
    SetTemplatePropertiesDialog(nullptr);
    ui::SetTemplateEditFactory({});
    ui::CSpellEditCtrl::SetSpellMgr(nullptr);
    if (CDossekDocTemplate* tmpl = m_app.GetDossekDocTemplate())
        tmpl->SetFrameFactory(nullptr);
    // The document template, the application and the frame services were given m_frames or its
    // address. It is a member and goes after this body, so these pointers are cleared first.
    m_app.SetDocFrameFactory(nullptr);
    ui::SetFrameAppServices(nullptr);
    ui::InstallFormRowHooks({});
    SetDiagramViewWindowHook({});
    SetReadyDiagramEditorQuery({});
    kMarqueeSlot::Default().SetDialogFactory({});
    kMarqueeSlot::Default().SetUserInterfaceQuery({});
    SetCommitWaitUi(nullptr);
    SetExportSaveDialog({});
    SetExportFolderDialog({});
}

namespace {
// Each round of a rasterizer reply wait runs the timers that are due.
struct RasterizerTimerPump : Rasterizer::CBusyPump {
    void Round() override { ui::CBusyPump::PumpTimers(); }
};
// A global rather than a member, so the pointer handed to SetRasterizerWaitPump stays valid even
// after the driver is gone.
RasterizerTimerPump g_rasterizerTimerPump;
} // namespace

// Installs everything first and starts the application last, because its start may already open
// cases, show the splash screen or import a list and needs the callbacks for that. They stay
// installed even when the start returns false; ExitInstance or the destructor removes them.
bool AppDriver::InitInstanceLate()
{
    // Before the first window: the toolkit's own texts in the locale that has them.
    ui::UseToolkitCatalog(m_app.GetGlobalsMgr().GetToolkitResourceFile(), m_app.GetGlobalsMgr().GetLocale());
    SetAppCmdTarget(&m_app);
    m_app.SetRasterizerWaitPump(&g_rasterizerTimerPump);
    // Kept in a member because SetUi takes a raw pointer; a local object would be gone when this
    // method returns.
    m_caseServiceUi = std::make_unique<CaseServiceProgressUi>();
    m_app.GetDossekCloud().SetUi(m_caseServiceUi.get());
    m_caseWizard = std::make_unique<CaseWizardSetup>(m_app);
    // Cases open in frames of their own.
    m_app.SetDocFrameFactory(&m_frames);
    ui::SetFrameAppServices(&m_frames);
    m_app.SetSplashHost(this);
    m_app.SetAboutPresenter([this] { ShowAbout(); });
    m_frames.SetAboutBox([this] { ShowAbout(); });
    m_frames.SetOptionsSheet(
        [this](wxWindow* parent, int startPage, CDossekDoc* doc, kDrawing* drawing) {
            return ShowOptions(parent, startPage, doc, drawing);
        });
    // A settings change recorded on a drawing undoes and redoes in the user settings,
    // and the cached settings follow.
    g_settingsApp = &m_app;
    kCmdSettingsChange::Store = &m_app.GetSettingsMgr();
    // The lambda captures nothing and finds the application through g_settingsApp, which the
    // destructor clears. The cached settings are reloaded before the grid is told to rebuild, so
    // it draws with the new values. A context whose window is no wx window, or has no grid beside
    // it, gets the reload only.
    kCmdSettingsChange::Refresh = [](kToolContext& context) {
        if (g_settingsApp)
            g_settingsApp->GetGlobalsMgr().LoadCachedSettings();
        // The editor's grid and rulers beside the view redraw with the settings.
        if (auto* view = dynamic_cast<wxWindow*>(context.window))
            if (wxWindow* parent = view->GetParent())
                if (auto* grid = dynamic_cast<ui::kGrid*>(parent->FindWindow(ui::WindowId(ui::kGrid::kId))))
                    SendMsg(grid, ui::kGrid::kMsgRebuild, ui::kGrid::kForced);
    };
    InstallCaseWindowHandlers();
    InstallPropertyBar();
    // The application passes title, message, text, whereas PromptText takes the text before the
    // message; keep the swap. The text is passed by reference and carries the answer back.
    m_app.SetTextPrompt([](const std::wstring& title, const std::wstring& message, std::wstring& text) {
        return ui::PromptText(ui::CUiFrame::MainFrame(), title, text, message);
    });
    CSettingsMgr& user = m_app.GetSettingsMgr();
    // Both lambdas hold the settings manager by reference. ExitInstance empties the store before
    // the application's own exit, so neither is called on a manager that is gone.
    ui::SetCustomColorsStore(
        [&user](const std::wstring& key, int def) {
            // Read as text: an empty entry (white) must stay empty in the store.
            const std::wstring v = user.GetProfileStringW(ui::CustomColors::kSection, key, L"");
            wchar_t* end = nullptr;
            const long n = v.empty() ? 0 : std::wcstol(v.c_str(), &end, 10);
            // The whole text must be a number: "255" gives 255, while "12x" leaves end at the x
            // and gives def. The empty test comes first because end is still null for an empty
            // text and must not be read.
            return v.empty() || *end != 0 ? def : int(n);
        },
        [&user](const std::wstring& key, const std::wstring& value) {
            user.WriteProfileStringW(ui::CustomColors::kSection, key, value);
        });
    m_app.SetMessageBoxOwnerCheck([](void* owner) { return ui::MessageBoxOwner(owner) != nullptr; });
    // The spec is filled by position, so a change in the field order of TaskDialogSpec has to be
    // followed here; most of the fields are texts, and the compiler would not notice two of them
    // swapped.
    m_app.SetMessageBoxPresenter([](const MessageBoxRequest& r) -> intptr_t {
        ui::TaskDialogSpec spec{r.content, r.mainInstruction, r.expandedInformation, r.expandedControlText,
                                r.collapsedControlText, r.windowTitle, r.footer, r.type, r.owner, r.rightToLeft};
        return ui::PresentMessageBox(spec);
    });
    ui::SetAppMessageBox([this](const std::wstring& text, uint32_t type) { return m_app.DisplayMessageText(text, type); });
    // The navigator's row unit is the height of the system's horizontal scroll bar; the
    // display's resolution is the windows'. The drawing scale took its copy of the
    // resolution when the globals started, before there was a display to measure.
    SetDisplayMetricsProvider(ui::DisplayMetricsOfWindows());
    // Has to follow SetDisplayMetricsProvider, so that the resolution asked for here is the one of
    // the windows.
    DgmScale::SetDisplayDpi(GetDisplayLogPixelsY());
    // What shapes and form rows ask of the windows.
    const ui::HostMessageBox box = [this](const std::wstring& text, uint32_t type) {
        return m_app.DisplayMessageText(text, type);
    };
    // The query is true while symbols are edited or annotation mode is on, and is evaluated at
    // each call, so a change of mode needs no new host. The member owns the host; SetImageHost
    // only gets a pointer.
    m_imageHost = std::make_unique<ui::CFrameImageHost>(box, &user, [this] {
        return m_app.GetGlobalsMgr().symbolEditMode != 0 || m_app.IsAnnotationMode();
    });
    SetImageHost(m_imageHost.get());
    SetSheetAnnotationSwitch([this] { return m_app.IsAnnotationMode(); });
    SetSymbolEditSwitch([this] { return m_app.GetGlobalsMgr().symbolEditMode != 0; });
    ui::InstallFormRowHooks(box);
    // A diagram view's rendering request starts its form-entry window's polling.
    SetDiagramViewWindowHook([](SDC& dc) { ui::kWndFormEntry::PostImageRequested(dc); });
    // The navigator's marks ask whether the case's first frame has the diagram's editor ready.
    SetReadyDiagramEditorQuery([](CDossekDoc& doc, int32_t sceneId) {
        // The first frame that shows the case decides: its answer is returned even when it is
        // false, and later frames of the same case are not asked. A frame without an editor
        // manager, or a case without a frame, counts as not ready.
        for (ui::CUiFrame* f : ui::CUiFrame::Frames()) {
            auto* frame = dynamic_cast<ui::CFrameCommon*>(f);
            if (!frame || frame->GetCaseDocument() != &doc)
                continue;
            bool ready = false;
            // The visit goes through the ready editors without stopping, so the flag is combined
            // with its old value. For ready diagrams 3 and 7 and a sceneId of 3, it turns true at
            // 3 and must stay true at 7.
            if (ui::CSvgEditorManager* editors = ui::CSvgEditorManager::Find(*frame))
                editors->ForEachReadyEditor([&](int id, ui::CSvgEditorHostView&) { ready = ready || id == sceneId; });
            return ready;
        }
        return false;
    });
    // Long case operations show their wait window after its delay.
    kMarqueeSlot::Default().SetUserInterfaceQuery([this] { return m_app.UiFlag(); });
    kMarqueeSlot::Default().SetDialogFactory(ui::MarqueeWaitFactory());
    kMarqueeSlot::Default().SetStepProgressFactory(ui::StepProgressWaitFactory());
    // No window takes input while a case commits.
    SetCommitWaitUi(&ui::CommitWaitUi());
    // Handed over as a shared pointer with no copy kept here. The host refers to the application,
    // so SetTemplateHost(nullptr) has to run before that goes.
    SetTemplateHost(std::make_shared<AppTemplateHost>(m_app));
    // The template library's properties dialog; spell-checking edits in the templates'
    // dialogs, on the application's spell manager.
    SetTemplatePropertiesDialog(std::make_shared<ui::CTemplatePropertiesDialogHost>());
    // The spell manager and the layout direction are set on the class, not on one control, so they
    // are in place before the factory below makes its first edit.
    ui::CSpellEditCtrl::SetSpellMgr(m_app.GetSpellMgr());
    ui::CSpellEditCtrl::SetLayoutRightToLeft(m_app.GetGlobalsMgr().IsLayoutRTL());
    // The new control is owned by its parent window; callers must not delete the returned pointer.
    ui::SetTemplateEditFactory([](wxWindow* parent, int id, const wxString& text, const wxPoint& pos,
                                  const wxSize& size, long style) -> wxTextCtrl* {
        return new ui::CSpellEditCtrl(parent, id, text, pos, size, style);
    });
    // Print jobs: the PDF save dialog, progress and print dialog.
    m_printHost = std::make_unique<ui::CPrintHostUi>();
    // A raw pointer to a member. ExitInstance clears it, before the driver and its print host are
    // destroyed.
    SetPrintHost(m_printHost.get());
    // The backstage's Print page previews the case in every case frame.
    ui::InstallBackstagePrintPage(true);
    // Link symbols open their targets in, and announce themselves to, the frame of their view.
    ui::InstallLinkSymbolFrameHooks();
    // The lambda copies box, which is a local of this method; a reference would dangle as soon as
    // InitInstanceLate returns.
    FormRowCommands::SetDeleteConfirm([box](const std::wstring& row, const std::vector<std::wstring>& diagrams) {
        return ui::ConfirmRowDelete(box, row, diagrams);
    });
    // Calls with true and false must come in pairs, since wx counts the busy cursors.
    m_app.GetGlobalsMgr().SetWaitCursor([](bool on) {
        if (on)
            wxBeginBusyCursor();
        else
            wxEndBusyCursor();
    });
    // Only stored here. The application decides when the template database starts and closes,
    // which keeps these steps in its own start and exit order.
    m_app.SetTemplateDbStarter([this](CAppCommon& app) { StartTemplates(app); });
    m_app.SetTemplateDbCloser([this] { CloseTemplates(); });
    // Each folder is both key and value of the map and its group is left out. The local shared
    // pointer keeps the manager alive during the loop; without a manager the map is empty.
    m_app.GetDocHost().SetTemplateFolderSource([this] {
        std::map<std::wstring, std::wstring> folders;
        if (auto templates = Templates())
            for (const auto& [folder, group] : templates->GetTemplateFolders())
                folders.emplace(Unicode::FromUtf8(folder), Unicode::FromUtf8(folder));
        return folders;
    });
    m_app.GetDocHost().SetTemplateGroupSource([this](const std::wstring& path) {
        auto templates = Templates();
        return templates ? templates->GroupOfTemplateFile(path) : std::wstring();
    });
    // A template file written only to edit a legacy-backed template goes when its case
    // closes, while the file may be changed and the legacy twin still holds the template.
    m_app.GetDocHost().SetTemplateTwinCheck([this](const std::wstring& path) {
        auto templates = Templates();
        std::wstring message;
        // Editable means both a true result and no message: a call that returns true but fills in
        // a message still counts as not editable. The legacy twin is looked for last, only when
        // the other tests have passed.
        return templates && templates->IsTemplateFileEditable(path, message) && message.empty() &&
               CTemplateDatabaseManager::HasLegacyTwin(path);
    });
    // A template saved from its own window (its metadata written by the save) replaces its
    // legacy files once it is stored.
    m_app.GetDocHost().SetTemplateFileSink([this](const std::wstring& path) {
        // Without a manager the sink answers false, so the caller can tell that the template was
        // not stored.
        auto templates = Templates();
        return templates && templates->PutSvgTemplate(path, false);
    });
    CDossekApp::IdleHooks idle;
    idle.mainWindowActive = [] {
        ui::CUiFrame* main = ui::CUiFrame::MainFrame();
        return main && main->IsShown() && main->IsActive();
    };
    idle.activeFrame = []() -> CMsgTarget* { return ui::CFrameCommon::GetActiveFrame(); };
    // wx's own idle updates are off; this pass asks every frame for its states.
    idle.updatePass = [] {
        // Walks a copy of the list, because an update handler may open or close a frame and would
        // otherwise change the list under the loop.
        for (ui::CUiFrame* f : std::vector<ui::CUiFrame*>(ui::CUiFrame::Frames()))
            if (f->IsShown()) {
                f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
                ui::UpdateToolBars(f);
            }
    };
    m_app.SetIdleHooks(std::move(idle));
    // A custom list named on the command line goes into the case of the active frame.
    m_app.SetCustomListImport([this](const std::wstring& path) -> CDossekApp::ListImport {
        // The main frame; before a frame is named main, the frame of the case the
        // start-up has just opened (the newest one).
        ui::CFrameCommon* frame = ui::CFrameCommon::GetActiveFrame();
        // The active frame is used only if it shows a case. If it does not, the search below looks
        // for the frame of the newest document.
        if (CDossekDocTemplate* cases = m_app.GetDossekDocTemplate(); !(frame && frame->GetCaseDocument()) && cases) {
            const std::vector<CDossekDoc*> open = cases->GetDocuments();
            frame = nullptr;
            // Looks for the frame whose case is the last in the document list. With cases A and B
            // open in that order and no active case frame, the list goes to the frame of B. An
            // empty list is tested before back(), which may not be called on it.
            for (ui::CUiFrame* f : ui::CUiFrame::Frames())
                if (auto* c = dynamic_cast<ui::CFrameCommon*>(f); c && !open.empty() && c->GetCaseDocument() == open.back())
                    frame = c;
        }
        // No frame and a failed import are separate results, so the caller can tell a missing case
        // window from a list that could not be read in.
        if (!frame || !frame->GetCaseDocument()) {
            LOG_SCOPE(Log::ERR, "AppDriver::CustomListImport", L"No case window to import the list into: " + path);
            return CDossekApp::ListImport::NoFrame;
        }
        if (!frame->ImportCustomListFile(path))
            return CDossekApp::ListImport::Failed;
        LOG_SCOPE(Log::INF, "AppDriver::CustomListImport", L"Custom list imported into the case: " + path);
        return CDossekApp::ListImport::Imported;
    });
    // The result is held back, so the open prompt is installed whatever the start reports. The
    // prompt goes on the application's own document manager, which is asked for only after the
    // start has run.
    const bool started = m_app.InitInstanceLate();
    InstallOpenPrompt();
    return started;
}

// Works in three stages. First go the callbacks the application's exit does not need, then
// m_app.ExitInstance runs with the template, document and message box callbacks still in place,
// and then those go too. Moving a reset across that call changes what the exit can still do.
int32_t AppDriver::ExitInstance()
{
    DestroySplash();
    // After the template database, the rasterizer and the rendering library: the
    // waiting messages run, the other frames close and the main-frame slot is forgotten.
    m_app.m_closeFramesAtExit = [] {
        ui::DispatchWaiting();
        // Goes over a copy, since closing a frame can take it out of the list. Close(true) does
        // not let a frame refuse. The main frame is not closed here; only its slot is cleared.
        for (ui::CUiFrame* f : std::vector<ui::CUiFrame*>(ui::CUiFrame::Frames()))
            if (f != ui::CUiFrame::MainFrame())
                f->Close(true);
        ui::CUiFrame::SetMainFrame(nullptr);
    };
    m_app.SetSplashHost(nullptr);
    m_app.SetAboutPresenter({});
    m_frames.SetAboutBox({});
    m_frames.SetOptionsSheet({});
    ui::InstallPropertyPanels({}, {});
    ui::InstallShapeDialogs(false);
    kCrater::SetMaxLabelLengthSource({});
    m_app.SetTextPrompt({});
    ui::SetCustomColorsStore({}, {});
    ui::SetAppMessageBox({});
    SetDisplayMetricsProvider({});
    SetAppCmdTarget(nullptr);
    m_app.SetIdleHooks({});
    m_app.SetCustomListImport({});
    m_app.GetGlobalsMgr().SetWaitCursor({});
    // The template closer must still be installed at this point, as the application's exit closes
    // the template database through it. The result is kept until the remaining callbacks are gone.
    const int32_t result = m_app.ExitInstance();
    m_app.m_closeFramesAtExit = {};
    m_app.SetTemplateDbStarter({});
    m_app.SetTemplateDbCloser({});
    m_app.SetTemplateManagerSource({});
    m_app.GetDocHost().SetTemplateFolderSource({});
    m_app.GetDocHost().SetTemplateGroupSource({});
    m_app.GetDocHost().SetTemplateFileSink({});
    m_app.GetDocHost().SetTemplateTwinCheck({});
    FormRowCommands::SetDeleteConfirm({});
    FormRowCommands::SetFrameLookup({});
    SetImageHost(nullptr);
    SetSheetAnnotationSwitch({});
    SetSymbolEditSwitch({});
    SetTemplateHost(nullptr);
    SetTemplatePropertiesDialog(nullptr);
    ui::SetTemplateEditFactory({});
    ui::CSpellEditCtrl::SetSpellMgr(nullptr);
    SetPrintHost(nullptr);
    ui::InstallBackstagePrintPage(false);
    m_app.GetDocHost().SetWindowHandlers({});
    m_app.SetDocumentStateSink({});
    ui::SetWebEditorHooks({});
    if (CDocManagerEx* documents = m_app.GetOwnDocManager())
        documents->SetOpenPrompt({});
    // Comes after the window handlers are emptied, since those create and report to this progress
    // window.
    m_moveProgress.reset();
    // Boxes of the exit sequence still show; afterwards they are logged only.
    m_app.SetMessageBoxPresenter({});
    m_app.SetMessageBoxOwnerCheck({});
    return result;
}

// Returns a copy of the shared pointer, so the manager stays alive for the caller even if the
// member is replaced meanwhile, and the lock is held only for the copy. The result is null until
// the database has delivered its manager; callers have to test it.
std::shared_ptr<CTemplateDatabaseManager> AppDriver::Templates()
{
    std::lock_guard lock(m_templatesLock);
    return m_templates;
}

// The manager does not come back as a result but through the callback. Until that has run,
// Templates() gives null and the template sources answer with empty values or false.
void AppDriver::StartTemplates(CAppCommon& app)
{
    // The application's refresh work item runs on this driver's manager.
    app.SetTemplateManagerSource([this] { return Templates(); });
    CGlobalsMgr& g = app.GetGlobalsMgr();
    InitTemplateDbMgr(g.GetTemplatesDBFolder(), g.GetAppDataFolder(), app.GetSettingsMgr(), app.GetTemplateWork(),
                      [this, &g](const std::shared_ptr<CTemplateDatabaseManager>& manager) {
                          // A legacy template of a read-only folder converts into a temporary
                          // file of the configured medium lifetime.
                          manager->SetTempFileLifetime(g.tempLifetimeMedium);
                          // The lifetime is set before the manager is stored, so nobody can get it
                          // from Templates() without that setting. The lock covers the assignment
                          // only.
                          std::lock_guard lock(m_templatesLock);
                          m_templates = manager;
                      });
}

void AppDriver::CloseTemplates()
{
    CTemplateWorkItem* work = m_app.GetTemplateWork();
    // The temporary shared pointer lives to the end of this statement and so keeps the manager
    // alive during the call. A null manager or work item is passed on as it is.
    CloseTemplateDbMgr(Templates().get(), work);
    m_app.SetTemplateManagerSource({});
}

// Returns false when no splash is shown, either because the case window is already closed or
// because the dialog could not be set up. An earlier splash goes first, so m_splash never loses
// track of a window.
bool AppDriver::CreateSplash()
{
    DestroySplash();
    if (ui::CUiFrame::ClosedBeforeMainLoop())
        return false;  // the case window is already closed: the run ends
    auto* splash = new ui::CSplashScreenDlg(SplashInfoOf(m_app));
    if (!splash->Ok()) {
        // A wx window is taken down with Destroy, not delete, also when it was never shown.
        // m_splash is set only after the check and so never points at a failed dialog.
        splash->Destroy();
        return false;
    }
    m_splash = splash;
    LOG_SCOPE(Log::INF, "AppDriver::CreateSplash", L"Splash screen shown");
    return true;
}

// Can be called any number of times: the pointer is cleared with the window, so the calls from
// CreateSplash, ExitInstance and the destructor do not destroy it twice.
void AppDriver::DestroySplash()
{
    if (m_splash) {
        m_splash->Destroy();
        m_splash = nullptr;
        LOG_SCOPE(Log::INF, "AppDriver::DestroySplash", L"Splash screen closed");
    }
}

void AppDriver::InstallPropertyBar()
{
    // The attribute panels and the crater's label limit read the one localised definition.
    ui::InstallPropertyPanels([this] { return m_app.GetGlobalsMgr().GetPropBarDefinition(); },
                              [] { return DgmScale::UserIsMetric(); });
    // Properties, the text and point dialogs and the crater's label editor.
    ui::InstallShapeDialogs(true);
    // The cached value sits behind a shared pointer, so copies of this function share one cache
    // and the lambda need not be mutable. 0 means not read yet. A definition that does not parse
    // leaves 0 there, so the next call tries again.
    kCrater::SetMaxLabelLengthSource([this, cached = std::make_shared<int>(0)] {
        if (*cached == 0) {
            propbar::PropBarDefinition definition;
            if (definition.Parse(m_app.GetGlobalsMgr().GetPropBarDefinition()))
                {
                // A limit of 40 is stored as 40. A result of 0 is stored as -1, which differs from
                // the "not read" 0 and so stops the definition from being parsed at each call.
                const int n = definition.ClassMaxLength(L"kcrater");
                *cached = n > 0 ? n : -1; // -1: read, no limit given
            }
        }
        return *cached;
    });
}

// Collects the document host's window callbacks in one structure and hands it over whole.
// Callbacks for the exports, the form rows, the document state and the web editors have setters of
// their own. Those that capture this must be cleared before the driver goes, which ExitInstance
// does.
void AppDriver::InstallCaseWindowHandlers()
{
    CShellDocHost::WindowHandlers windows;
    windows.canCloseFrame = [](WinHandle frame) { return CaseFrames::CanCloseFrame(frame); };
    // The last argument tells saving from opening: false asks for a name to save under, while
    // InstallOpenPrompt passes true for the case to open.
    windows.askSaveAsPath = [this](CDossekDoc&, const std::wstring& proposed) {
        return PromptCaseFileName(m_app, proposed, false);
    };
    SetExportSaveDialog(AskExportSave);
    SetExportFolderDialog(AskExportFolder);
    windows.askSaveFilePath = [](const std::wstring& proposed, const std::wstring& extension,
                                 const std::wstring& description) {
        return ui::AskSaveFilePath(proposed, extension, description);
    };
    windows.askTitledSaveFilePath = [](const std::wstring& title, const std::wstring& proposed,
                                       const std::wstring& extension, const std::wstring& description) {
        // The same prompt as above; here the title moves from first to last place.
        return ui::AskSaveFilePath(proposed, extension, description, title);
    };
    // Formset Properties and Custom Settings edit their values in the modal form editor.
    windows.formEditorDialog = [this](CDossekDoc& tools, const std::wstring& title, XmlCursor& xml) {
        return ui::RunModalFormEditor(tools, title, xml, m_app.GetGlobalsMgr().IsLayoutRTL());
    };
    // Without frame services there is nobody to ask, and true lets the caller go on. With them,
    // their SaveModified decides.
    windows.saveModified = [](CDossekDoc& doc) {
        ui::IFrameAppServices* services = ui::FrameAppServices();
        return !services || services->SaveModified(doc);
    };
    windows.pickLocalizationFile = [](const std::wstring& folder) { return ui::PickLocalizationFile(folder); };
    windows.pickLocalizedFormsetPath = [](const std::wstring& folder, const std::wstring& proposed) {
        return ui::PickLocalizedFormsetPath(folder, proposed);
    };
    // The "Saving" progress of a long move of a case file.
    windows.beginMoveProgress = [this] { m_moveProgress = std::make_unique<ui::CMoveProgress>(kSavingCaption); };
    // Makes the window itself when beginMoveProgress was not called, so a report of progress never
    // meets a null pointer. endMoveProgress drops the window, and a later report would open a new
    // one.
    windows.showMoveProgress = [this](int percent) {
        if (!m_moveProgress)
            m_moveProgress = std::make_unique<ui::CMoveProgress>(kSavingCaption);
        m_moveProgress->Report(percent);
    };
    windows.endMoveProgress = [this] { m_moveProgress.reset(); };
    // A context without a frame gives an empty handle. The form row lookup below returns the frame
    // object itself instead, or null.
    windows.frameOf = [](kToolContext* context) {
        ui::CFrameCommon* frame = ui::FrameOfToolContext(context);
        return frame ? frame->GetSafeHandle() : WinHandle{};
    };
    FormRowCommands::SetFrameLookup([](kToolContext* context) -> CMsgTarget* { return ui::FrameOfToolContext(context); });
    // Before a save, every ready diagram editor of the case hands its changed diagram over.
    windows.storeAllDiagrams = [](CDossekDoc& doc) { ui::CSvgEditorHostView::StoreEditorsOf(doc, "StoreAllDiagrams"); };
    m_app.SetDocumentStateSink([](bool modified, const std::wstring& title, const std::wstring& message) {
        ui::CSvgEditorHostView::SendDocumentState(modified, title, message);
    });
    // The structure is moved out here, so every handler has to be assigned above this line; one
    // set later would not reach the document host.
    m_app.GetDocHost().SetWindowHandlers(std::move(windows));
    // The editors' image export draws through the rasterizer; favourites go to the user's file.
    ui::WebEditorHooks editors;
    // The service is looked up at each export. When there is none, the page gets the same kind of
    // error text and code as from a rasterizer failure. The extra output of the call is not passed
    // on.
    editors.rasterize = [this](const std::string& svg, const std::string& path, const std::string& request,
                               std::string& error, const std::function<void()>& progress) -> int {
        Rasterizer::RasterizerService* service = m_app.GetRasterizer();
        if (!service) {
            error = Rasterizer::GetRasterizerErrorText(Rasterizer::kRasterizerError);
            return Rasterizer::kRasterizerError;
        }
        std::string extra;
        return service->Proxy().diagramRasterize(svg, path, request, extra, error, progress, 10000);
    };
    editors.settings = [this] { return &m_app.GetSettingsMgr(); };
    // This path and the build version below are copied once, at installation. The settings and the
    // templates are callbacks instead and give the current object at each call.
    editors.favoritesPath = m_app.GetGlobalsMgr().GetSymbolFavoritesPath();
    editors.buildVersion = Unicode::ToUtf8(m_app.GetGlobalsMgr().GetBuildVersion());
    // Without a symbol manager both lists stay as the caller passed them.
    editors.inactiveSymbolGroups = [this](std::vector<std::wstring>& collections, std::vector<std::wstring>& regions) {
        if (CSymbolMgr* symbols = m_app.GetSymbolMgr()) {
            collections = symbols->GetInactiveCollectionIds();
            regions = symbols->GetInactiveRegionIds();
        }
    };
    editors.customListsJson = [](CDossekDoc& doc) { return Unicode::ToUtf8(CustomListMgr::ExportCustomListsToJson(doc)); };
    // A page's legacy document comes back as SVG through the rendering library.
    editors.convertLegacyDiagram = ConvertLegacyDiagramText;
    editors.templates = [this] { return Templates(); };
    // The title suffix is the caller's fourth argument but the sixth of DisplayEnhancedMessageBox;
    // the empty texts between them hold the places of the arguments not used here.
    editors.enhancedMessage = [this](const std::wstring& content, const std::wstring& instruction,
                                     const std::wstring& expanded, const std::wstring& titleSuffix, uint32_t type) {
        return m_app.DisplayEnhancedMessageBox(content, instruction, expanded, L"", L"", titleSuffix, L"", type, nullptr);
    };
    ui::SetWebEditorHooks(std::move(editors));
}

// Does nothing when the application has no document manager of its own. The empty name means that
// no case is proposed.
void AppDriver::InstallOpenPrompt()
{
    // Ctrl+O asks for the case to open.
    if (CDocManagerEx* documents = m_app.GetOwnDocManager())
        documents->SetOpenPrompt([this] { return PromptCaseFileName(m_app, {}, true); });
}

namespace {

// The symbol manager's collections or regions for the options sheet.
template <class Set>
class AppSymbolChoices : public options::ISymbolChoices {
public:
    // The flag has to agree with the type argument: Items picks the set by type, whereas Save and
    // RestoreDefaults go by the flag. AppOptionsHost pairs true with the collection set and false
    // with the region set.
    AppSymbolChoices(CDossekApp& app, bool collections) : m_app(app), m_collections(collections) {}
    // The rows come in the order of the set, and SetActive takes its index in that same order:
    // index 2 is the third item listed here. The set must therefore not change between the two
    // calls.
    std::vector<options::SymbolChoice> List() override
    {
        std::vector<options::SymbolChoice> out;
        const std::wstring locale = m_app.GetGlobalsMgr().GetUserLocale();
        if (const Set* set = Items())
            for (const auto& item : *set) {
                options::SymbolChoice c;
                c.id = item->GetId();
                c.label = item->GetLabel(locale);
                c.active = item->active;
                // Decided at compile time, so the region set can use this template although only
                // the collection branch reads a hidden member.
                if constexpr (std::is_same_v<Set, SymbolCollectionSet>)
                    c.hidden = item->hidden;
                out.push_back(std::move(c));
            }
        return out;
    }
    // Changes only the flag in memory; Save writes it to the configuration. An index past the end,
    // or a missing set, is ignored.
    void SetActive(size_t index, bool active) override
    {
        // std::next works for sets without indexed access too. The set is const but its elements
        // are pointers, so the item's flag can still be changed.
        if (const Set* set = Items(); set && index < set->size())
            (*std::next(set->begin(), std::ptrdiff_t(index)))->active = active;
    }
    bool Save() override
    {
        CSymbolMgr* m = m_app.GetSymbolMgr();
        const std::wstring& version = m_app.GetGlobalsMgr().GetBuildVersion();
        // Without a symbol manager nothing is written and the result is false.
        return m && (m_collections ? m->SaveSymbolCollectionConfig(version) : m->SaveSymbolRegionConfig(version));
    }
    // The saved configuration is removed before loading, so that the load no longer finds the
    // user's choices. In the other order the old choices would stay in memory until the next load.
    void RestoreDefaults() override
    {
        CSymbolMgr* m = m_app.GetSymbolMgr();
        if (!m)
            return;
        if (m_collections) {
            m->RemoveSymbolCollectionConfig();
            m->LoadSymbolCollectionConfig();
        } else {
            m->RemoveSymbolRegionConfig();
            m->LoadSymbolRegionConfig();
        }
    }

private:
    // Asks for the manager and its set at each call instead of keeping a pointer, so a set
    // replaced by a reload is picked up. Null when there is no manager or no set.
    const Set* Items() const
    {
        CSymbolMgr* m = m_app.GetSymbolMgr();
        if (!m)
            return nullptr;
        if constexpr (std::is_same_v<Set, SymbolCollectionSet>)
            return m->m_collections.get();
        else
            return m->m_regions.get();
    }
    CDossekApp& m_app;
    bool m_collections;
};

// "<stem>_v<version digits>_[custom_]<locale>.xml" of an installed formset.
std::wstring OptionsLabelFileName(const IFormsetMaster& master, const std::wstring& locale, bool custom)
{
    const std::wstring file = master.GetDocProperty(1);
    std::wstring digits;
    for (wchar_t c : master.GetDocProperty(3))
        if (c >= L'0' && c <= L'9')
            digits += c;
    // A formset file "tools.xml" with version text "4.10" and locale "en-US" gives
    // "tools_v410_en-US.xml", or "tools_v410_custom_en-US.xml" for the custom file. Only digits of
    // the version are kept. A name without a dot is used whole, as substr then takes everything.
    return file.substr(0, file.rfind(L'.')) + L"_v" + digits + (custom ? L"_custom_" : L"_") + locale + L".xml";
}

// The application behind the options sheet.
class AppOptionsHost : public options::IOptionsHost {
public:
    // runTemplateWork(rebuild): waits for the refresh work item, rebuilds the template
    // database when asked, then runs a refresh.
    AppOptionsHost(CDossekApp& app, std::function<void(bool rebuild)> runTemplateWork,
                   std::shared_ptr<CTemplateDatabaseManager> templates, CDossekDoc* doc, kDrawing* drawing)
        : m_app(app), m_runTemplateWork(std::move(runTemplateWork)), m_templates(std::move(templates)), m_doc(doc),
          m_drawing(drawing),
          m_collections(app, true), m_regions(app, false)
    {
    }
    // Null when the sheet was opened without a drawing.
    const DgmScale* EditedDrawingScale() override { return m_drawing ? &m_drawing->GetScale() : nullptr; }
    options::ISymbolChoices* SymbolCollections() override
    {
        // Null tells the sheet that there are no collections to choose from. The pointer is to a
        // member of this host and is valid only as long as the host.
        return m_app.GetSymbolMgr() && m_app.GetSymbolMgr()->m_collections ? &m_collections : nullptr;
    }
    options::ISymbolChoices* SymbolRegions() override
    {
        return m_app.GetSymbolMgr() && m_app.GetSymbolMgr()->m_regions ? &m_regions : nullptr;
    }
    std::vector<options::LocaleChoice> InstalledLocales() override
    {
        CGlobalsMgr& g = m_app.GetGlobalsMgr();
        // The locales are loaded on first use and only while the list is empty, so opening the
        // sheet again does not read them again.
        if (g.GetInstalledLocales().empty())
            g.LoadInstalledLocales();
        std::vector<options::LocaleChoice> out;
        for (const std::wstring& code : g.GetInstalledLocales())
            out.push_back({code, g.GetLocaleDisplayName(code)});
        return out;
    }
    std::wstring UserLocale() override { return m_app.GetGlobalsMgr().GetUserLocale(); }
    intptr_t EnhancedMessage(const std::wstring& content, const std::wstring& mainInstruction, uint32_t type) override
    {
        return m_app.DisplayEnhancedMessageBox(content, mainInstruction, {}, {}, {}, {}, {}, type, nullptr);
    }
    void UnitsChanged(const options::AppUnits& units) override
    {
        m_app.GetGlobalsMgr().SetMeasurementUnits(units.measurementSystem, units.usLinear, units.metricLinear);
    }
    bool DigitSubstitution() override { return DiagramUtil::GetDigitSubstitution(m_app.GetSettingsMgr()); }
    void SetDigitSubstitution(int mode) override { DiagramUtil::SetDigitSubstitution(m_app.GetSettingsMgr(), mode); }
    std::wstring LocalizedString(const std::wstring& section, const std::wstring& key, const std::wstring& def) override
    {
        return m_app.GetGlobalsMgr().GetLocalizedString(section, key, def);
    }
    std::vector<ImageFormat> ExportFormats() override
    {
        std::vector<ImageFormat> out;
        for (const CGlobalsMgr::ImageExportFilter& f : m_app.GetGlobalsMgr().imageExportFilters)
            out.push_back({f.name, f.mimeType, f.pattern});
        return out;
    }
    std::vector<options::FormsetInfo> InstalledFormsets() override
    {
        CGlobalsMgr& g = m_app.GetGlobalsMgr();
        g.GetFormsets().EnsureFormsetsLoaded();
        std::vector<options::FormsetInfo> out;
        // The list can hold null entries, which are passed over here and in LabelFormsets.
        for (const auto& f : g.GetFormsets().GetInstalledFormsets())
            if (f)
                out.push_back({f->GetDocProperty(1), f->GetDocProperty(2), f->GetDocProperty(19)});
        return out;
    }
    std::vector<options::LabelFormset> LabelFormsets() override
    {
        CGlobalsMgr& g = m_app.GetGlobalsMgr();
        g.GetFormsets().EnsureFormsetsLoaded();
        const std::wstring locale = g.GetUserLocale();
        const std::wstring forms = g.GetFormsets().GetFormsFolder();
        const std::wstring common = g.GetAppDataFolder();
        std::vector<options::LabelFormset> out;
        for (const auto& f : g.GetFormsets().GetInstalledFormsets()) {
            CDossekDoc* doc = f ? f->GetDocument() : nullptr;
            // Only a formset with a loaded document whose EnableCustomLabeling setting is "true",
            // in upper or lower case, offers its labels.
            if (!doc || !GlobalUtil::EqualsNoCase(g.GetFormsetMasterSetting(*doc, L"EnableCustomLabeling"), L"true"))
                continue;
            const std::wstring file = f->GetDocProperty(1);
            // The file name becomes part of two paths, so a formset whose name CheckedFileName
            // turns into nothing is left out. An empty data folder is refused as well, since the
            // custom path would then start at the root.
            if (FileUtil::CheckedFileName(file).empty() || common.empty())
                continue;
            options::LabelFormset l;
            l.fileName = file;
            // A formset without a title is listed under its file name.
            l.title = f->GetDocProperty(2).empty() ? file : f->GetDocProperty(2);
            // The custom file lies in the application data folder and the plain one, used below,
            // in the formsets folder; only the first carries "_custom_" in its name.
            l.customPath = common + L"/" + OptionsLabelFileName(*f, locale, true);
            // The document is passed as a function that writes its localization XML, so the XML is
            // built only if the callee asks for it.
            l.texts = options::LocalisationLabelTexts(forms + L"/" + OptionsLabelFileName(*f, locale, false),
                                                      [doc] { return WriteLocalizationXml(*doc); });
            out.push_back(std::move(l));
        }
        return out;
    }
    void MarkTemplateFolderRemoved(const std::wstring& folder) override
    {
        // Without a manager, or with an empty folder name, there is nothing to mark and the call
        // does nothing.
        if (m_templates && !folder.empty())
            m_templates->AddDroppedFolder(folder);
    }
    void UnmarkTemplateFolderRemoved(const std::wstring& folder) override
    {
        if (m_templates && !folder.empty())
            m_templates->RemoveDroppedFolder(folder);
    }
    void RefreshTemplateDatabase() override { m_runTemplateWork(true); }
    CSettingsMgr& Settings() override { return m_app.GetSettingsMgr(); }
    // Clamped before the cast so that the value fits 16 bits and is never zero or negative: 0
    // becomes 1 and 40000 becomes 32767, where a plain cast would turn it negative.
    int16_t WorldUnitsPerFoot() override { return int16_t(std::clamp(m_app.GetGlobalsMgr().luPerFoot, 1, 32767)); }
    bool IsReaderMode() override { return m_app.GetDocHost().IsReaderMode(); }
    std::wstring AppName() override { return m_app.GetGlobalsMgr().GetProductName(); }
    bool IsLayoutRightToLeft() override { return m_app.GetGlobalsMgr().IsLayoutRTL(); }
    void LogoChanged() override
    {
        // The formsets are dropped before the test for a case, so a new logo also takes effect
        // when the sheet was opened without one.
        m_app.GetGlobalsMgr().ClearFormsets();
        // Images drawn with the old logo are dropped by the case and its attachments.
        if (!m_doc)
            return;
        // Holds borrowed pointers, the case's own workbook first and then those of its
        // attachments. The first can be null when the case has no workbook yet, which is why the
        // loop tests each.
        std::vector<kWrkBk*> books{m_doc->PeekWorkbook()};
        for (const auto& book : m_doc->Attachments().Workbooks())
            books.push_back(book.get());
        for (kWrkBk* book : books)
            if (book) {
                kBroadcastResources record;
                book->Ntfy_Broadcast(L"UNCACHE_IMAGE", L"", record);
            }
    }
    void RunTemplateWork() override { m_runTemplateWork(false); }
    void AskRestart() override { m_app.DisplayMessageById(41048, MB_ICONINFORMATION); }
    bool LookupMapKey(const std::wstring& name, std::wstring& value) override
    {
        // Only Done counts as found; any other status, including a missing service, reads as no
        // key.
        return SecretStore::Lookup(MapKeySecretName(name), value) == SecretStore::Status::Done;
    }
    bool StoreMapKey(const std::wstring& name, const std::wstring& value) override
    {
        const std::wstring key = MapKeySecretName(name);
        // An empty value means removing the key. Clearing then fails only when there is no secret
        // service, while storing a value succeeds only with Done.
        if (value.empty()) {
            const SecretStore::Status st = SecretStore::Clear(key);
            return st != SecretStore::Status::NoService;
        }
        return SecretStore::Store(key, name, value) == SecretStore::Status::Done;
    }

private:
    // The "Name" of [Locale] in the locale's strings file; the code without one.
    CDossekApp& m_app;
    std::function<void(bool rebuild)> m_runTemplateWork;
    // The manager as it was when the sheet opened, kept alive until the sheet closes. Used for
    // marking folders only; the template work asks the driver for the current one.
    std::shared_ptr<CTemplateDatabaseManager> m_templates;
    // Borrowed from the caller and possibly null, like the drawing below; both must stay open as
    // long as the sheet does.
    CDossekDoc* m_doc;
    kDrawing* m_drawing;
    AppSymbolChoices<SymbolCollectionSet> m_collections;
    AppSymbolChoices<SymbolRegionSet> m_regions;
};

} // namespace

// The host lives on this stack frame, so the sheet must be finished with it when ShowOptionsSheet
// returns. The work function captures the driver and runs while the sheet is open.
bool AppDriver::ShowOptions(wxWindow* parent, int startPage, CDossekDoc* doc, kDrawing* drawing)
{
    AppOptionsHost host(m_app, [this](bool rebuild) {
        wxBusyCursor busy;
        // A running refresh ends before the database is deleted or refreshed again.
        if (CTemplateWorkItem* work = m_app.GetTemplateWork())
            work->WaitForCallbacks(true);
        // Asked for again at each run instead of using the host's copy. Without a manager the
        // function has only waited for the running work.
        if (std::shared_ptr<CTemplateDatabaseManager> templates = Templates()) {
            if (rebuild)
                templates->RefreshTemplateDatabase(false);
            // Runs in both cases; after a rebuild it has to come last, so that the refresh works
            // on the rebuilt database.
            templates->RunTemplateWork();
        }
    }, Templates(), doc, drawing);
    return options::ShowOptionsSheet(parent, host, startPage);
}

// Serves both the application's About command and the one of the case frames, and returns when the
// box is closed.
void AppDriver::ShowAbout()
{
    ui::AboutActions actions;
    actions.askYesNo = [this](const std::wstring& q) {
        // Only an explicit Yes counts; any other result is a no.
        return m_app.DisplayMessageText(q, MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    actions.toolXmlPath = [this](const std::string& section) {
        // For other sections the name is the settings section and "ToolXml" the key. For the
        // property bar it is the other way round: section "ToolXml", key "PropBar".
        if (section != "PropBar")
            return ::ExpandFolderTokens(
                m_app.GetSettingsMgr().GetProfileStringW(Unicode::FromUtf8(section), L"ToolXml", L""));
        // The property bar definition the panels read: the setting's file, else the shipped one.
        std::wstring path = ::ExpandFolderTokens(m_app.GetSettingsMgr().GetProfileStringW(L"ToolXml", L"PropBar", L""));
        // With no setting and an install folder /opt/app, the path is /opt/app/System/propbar.xml.
        if (path.empty())
            path = FileUtil::JoinPath(FileUtil::JoinPath(m_app.GetGlobalsMgr().GetAppInstallFolder(), L"System"),
                                      L"propbar.xml");
        return path;
    };
    actions.deleteProfile = [this] { return m_app.DeleteUserProfile(); };
    actions.closeMainWindow = [] {
        // The close is posted, not carried out here, so the main window goes only after this
        // callback has returned and not underneath it.
        if (ui::CUiFrame* main = ui::CUiFrame::MainFrame())
            PostMsg(main->GetSafeHandle(), WM_CLOSE);
    };
    // The box takes over the actions, which capture the driver. It is a local and modal, so they
    // are gone again when this method returns.
    ui::CAboutBox box(SplashInfoOf(m_app), std::move(actions));
    box.DoModal();
}
