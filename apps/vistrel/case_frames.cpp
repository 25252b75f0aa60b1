#include "case_frames.h"
#include "case_wizard_setup.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/stdpaths.h>

#include <filesystem>

#include "caseservice/dossek_cloud.h"
#include "core/desktop_open.h"
#include "core/log.h"
#include "platform/win32/unicode.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "caseservice/case_archive.h"
#include "interchange/briefing_command.h"
#include "interchange/mobile_archive.h"
#include "interchange/xml_reader_writer.h"
#include "interchange/custom_exports.h"
#include "platform/win32/unicode.h"
#include "rasterizer/rasterizer_pool.h"
#include "rasterizer/rasterizer_service.h"
#include "drawing/workbook.h"
#include "shapes/broadcast.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shell/dossek_app.h"
#include "shell/message_box_types.h"
#include "symbols/symbol_doc_loader.h"
#include "ui/base/ui_dialog.h"
#include "ui/formentry/form_editor_dialogs.h"
#include "ui/formentry/form_entry_wnd.h"
#include "ui/formentry/view_evidence.h"
#include "ui/formentry/view_form_entry.h"
#include "ui/views/wnd_icons.h"
#include "ui/frame/frame_hosts.h"
#include "ui/navigator/navigator_dialog.h"
#include "ui/views/drawing_edit_wnd.h"
#include "ui/symbols/symbol_bar.h"
#include "ui/symbols/symbol_dialog.h"
#include "ui/symbols/symbol_list_ctrl.h"
#include "ui/views/view_dgm_editor.h"
#include "ui/views/view_form_rich_edit.h"
#include "ui/webeditor/svg_editor_view.h"
#include "core/fs_path.h"

namespace {

constexpr int kAcceleratorTable = 154;
constexpr int kShowNormal = 1, kShowMaximized = 3;
constexpr UINT kImportMobileCommand = 40979, kImportDiagramArchiveCommand = 41020;

ui::CFrameCommon* FrameOf(WinHandle h) { return dynamic_cast<ui::CFrameCommon*>(CMsgTarget::FromHandle(h)); }

} // namespace

WinHandle CaseFrames::CreateFrame(CDossekDoc& doc, WinHandle basedOn)
{
    (void)basedOn;
    auto* frame = new ui::kMainFrm();
    *frame->GetDocumentSlot() = &doc;
    if (!frame->CreateChrome()) {
        frame->Destroy();
        return {};
    }
    // The frame's keys: accelerator table 154 of the resource library.
    frame->LoadAccelerators(kAcceleratorTable);
    frame->OnUpdateFrameTitle();
    return frame->GetSafeHandle();
}

void CaseFrames::InitialUpdateFrame(WinHandle h, CDossekDoc& doc, bool visible)
{
    ui::CFrameCommon* frame = FrameOf(h);
    if (!frame)
        return;
    *frame->GetDocumentSlot() = &doc;
    frame->OnUpdateFrameTitle();
    // A new, empty case first asks what it is to hold: beside an open one, or as the
    // case of a plain start. A command-line action's case opens as the script asked
    // (a modal question would stop the script).
    const bool offer = OpenDocumentCount() > 1 || m_app.m_actionBits == kActionNone;
    const CaseWizardSetup::Outcome wizard = visible && offer ? CaseWizardSetup::OfferForNewCase(doc, nullptr)
                                                             : CaseWizardSetup::Outcome::NotShown;
    if (visible) {
        PlaceFrame(*frame);
        frame->Show();
        frame->Raise();
        // The frame's activation shows the case's first scene.
        frame->ActivateFrame();
    }
    // A case of a formset with scripts gets them ready (their ready event registers the
    // handlers) as its window first shows.
    doc.EnsureScriptReady();
    // The empty case gives way to a case the wizard opened, and goes on Cancel when
    // other cases are open.
    if (wizard == CaseWizardSetup::Outcome::Opened ||
        (wizard == CaseWizardSetup::Outcome::Cancelled && OpenDocumentCount() > 1))
        frame->CallAfter([this, h] {
            ui::CFrameCommon* f = FrameOf(h);
            CDossekDoc* d = f ? *f->GetDocumentSlot() : nullptr;
            if (d && d->GetPathName().empty() && !d->IsModified())
                CloseDocument(*d);
        });
}

void CaseFrames::PlaceFrame(ui::CFrameCommon& frame)
{
    // The saved placement with exactly one case open; otherwise the display's work area,
    // maximised (a display without a window manager keeps the size).
    const bool startMaximized = m_app.GetSettingsMgr().GetProfileIntW(L"Visual", L"StartMaximized", 1) != 0;
    const std::optional<ui::WindowPlacement> saved =
        ui::LoadWindowPlacement(m_app.GetSettingsMgr(), OpenDocumentCount());
    const wxRect work = wxDisplay(wxDisplay::GetFromWindow(&frame) == wxNOT_FOUND
                                      ? 0u
                                      : unsigned(wxDisplay::GetFromWindow(&frame)))
                            .GetClientArea();
    if (saved) {
        wxRect r(saved->left, saved->top, saved->right - saved->left, saved->bottom - saved->top);
        // A window saved on a display that is gone comes back on this one.
        if (!work.Intersects(r))
            r.SetPosition(work.GetPosition());
        frame.SetSize(r);
        if (startMaximized || saved->showCmd == kShowMaximized)
            frame.Maximize();
        return;
    }
    frame.SetSize(work);
    frame.Maximize();
}

void CaseFrames::StorePlacement(ui::CFrameCommon& frame)
{
    ui::WindowPlacement p;
    // A minimised window keeps the placement saved before.
    const wxRect r = frame.GetRect();
    if (frame.IsIconized() || r.IsEmpty())
        return;
    p.left = r.GetLeft();
    p.top = r.GetTop();
    p.right = r.GetRight() + 1;
    p.bottom = r.GetBottom() + 1;
    p.showCmd = frame.IsMaximized() ? kShowMaximized : kShowNormal;
    ui::StoreWindowPlacement(m_app.GetSettingsMgr(), p);
}

void CaseFrames::DestroyFrame(WinHandle h)
{
    if (ui::CFrameCommon* frame = FrameOf(h)) {
        // The main window's placement is kept for the next start.
        if (ui::CUiFrame::MainFrame() == frame)
            StorePlacement(*frame);
        *frame->GetDocumentSlot() = nullptr; // the document goes first
        frame->Destroy();
    }
}

void CaseFrames::ReleaseFrameViews(WinHandle h)
{
    // The legacy editor lets go of its scene while the scenes still stand.
    if (ui::CFrameCommon* frame = FrameOf(h)) {
        if (auto* view = dynamic_cast<ui::CViewDgmEditor*>(frame->GetClientView(ui::CFrameCommon::kLegacyViewId)))
            view->GetEditWnd()->DetachDrawing();
        // The form view too, and it takes no value from its form after that.
        if (auto* form = dynamic_cast<ui::CViewFormEntry*>(frame->GetClientView(ui::CFrameCommon::kFormViewId)))
            form->ReleaseForm();
        if (auto* rich = dynamic_cast<ui::CFormRichEditView*>(frame->GetClientView(ui::CFrameCommon::kRichTextViewId)))
            rich->ReleaseDocument();
        if (auto* evidence = dynamic_cast<ui::CViewEvidence*>(frame->GetClientView(ui::CFrameCommon::kAttachmentViewId)))
            evidence->Clear();
    }
}

bool CaseFrames::IsFrameVisible(WinHandle h)
{
    ui::CFrameCommon* frame = FrameOf(h);
    return frame && frame->IsShown();
}

void CaseFrames::SetMainFrame(WinHandle h)
{
    if (ui::CFrameCommon* frame = FrameOf(h))
        ui::CUiFrame::SetMainFrame(frame);
}

WinHandle CaseFrames::GetMainFrame()
{
    ui::CUiFrame* main = ui::CUiFrame::MainFrame();
    return main ? main->GetSafeHandle() : WinHandle{};
}

std::wstring CaseFrames::AppTitle() { return m_app.GetAppTitle(); }

CSettingsMgr* CaseFrames::UserSettings() { return &m_app.GetSettingsMgr(); }

void CaseFrames::OpenNewDocument(const std::wstring& workbook)
{
    std::wstring message;
    m_app.OpenNewDocument(workbook, L"", message);
}

std::optional<std::wstring> CaseFrames::HelpDocumentPath(UINT id)
{
    using Kind = CGlobalsMgr::DocumentKind;
    const CGlobalsMgr& g = m_app.GetGlobalsMgr();
    switch (id) {
    case 57667: return g.helpFile;
    case 33130: return g.GetDocumentLauncher(Kind::UserGuide);
    case 33145: return g.GetDocumentLauncher(Kind::QuickStart);
    case 33131: return g.GetDocumentLauncher(Kind::TipSheet);
    case 40157: return g.GetDocumentLauncher(Kind::ReleaseNotes);
    case 40158: return g.GetDocumentLauncher(Kind::Attribution);
    default: return std::nullopt;
    }
}

std::wstring SaveQuestionText(const std::wstring& title) { return L"Save changes to " + title + L"?"; }

int CaseFrames::OpenDocumentCount()
{
    CDossekDocTemplate* tmpl = m_app.GetDossekDocTemplate();
    return tmpl ? int(tmpl->GetDocumentCount()) : 0;
}

bool CaseFrames::SaveModified(CDossekDoc& doc)
{
    // A read-only case cannot be saved by any road: asking would only come back.
    if (!doc.IsModified() || doc.GetReadOnly())
        return true;
    const intptr_t answer = m_app.DisplayMessageText(SaveQuestionText(doc.GetTitle()), MB_YESNOCANCEL | MB_ICONWARNING);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDNO)
        return true;
    // Yes: the diagram editors hand over their diagrams; a save that fails (or is
    // refused) keeps the case open.
    if (!ui::CSvgEditorHostView::StoreEditorsOf(doc, "SaveModified"))
        return false;
    return doc.DoFileSave();
}

void CaseFrames::CloseDocument(CDossekDoc& doc)
{
    // The document goes with its frame; the last one ends the application.
    doc.AutoDelete = true;
    doc.OnCloseDocument();
}

bool CaseFrames::CanCloseFrame(WinHandle h)
{
    ui::CFrameCommon* frame = FrameOf(h);
    return frame && !ui::CFrameCommon::IsCloseInProgress();
}

void CaseFrames::SetPendingServiceCase(const std::wstring& path) { m_app.GetDossekCloud().SetCaseToAdd(path); }

void CaseFrames::OpenCaseFile(const std::wstring& path)
{
    if (CDossekDocTemplate* tmpl = m_app.GetDossekDocTemplate())
        tmpl->OpenDocumentFile(path, true);
}

bool CaseFrames::OpenDocument(const std::wstring& path) { return OpenWithDesktop(path); }

bool CaseFrames::OpenWebPage(const std::wstring& url) { return OpenUrlWithDesktop(url); }

std::optional<std::wstring> CaseFrames::WebPageAddress(UINT id)
{
    // The hosts are installation values kept in the settings; without them nothing opens.
    CSettingsMgr& s = m_app.GetSettingsMgr();
    auto page = [&s](const wchar_t* hostKey, const wchar_t* path) -> std::wstring {
        const std::wstring host = s.GetProfileStringW(L"HelpLinks", hostKey, L"");
        if (host.empty())
            return {};
        const bool hasScheme = host.rfind(L"http://", 0) == 0 || host.rfind(L"https://", 0) == 0;
        return (hasScheme ? host : L"https://" + host) + path;
    };
    switch (id) {
    case 40647: return page(L"ProductHost", L"");
    case 40704: return page(L"TrainingHost", L"/package/Pages/Vistrel8/QWZ8/");
    case 41096: return page(L"MakerHost", L"/learning-center");
    case 40648: return page(L"MakerHost", L"/contact.php");
    case 40199: {
        const std::wstring video = s.GetProfileStringW(L"ProductVideo", L"ProductVideoUrl", L"");
        if (!video.empty()) {
            if (!IsWebAddress(video))
                LOG_SCOPE(Log::WRN, "CFrameCommon::OnHelpProductVideo", L"ProductVideoUrl is not a web address: " + video);
            return video;
        }
        return page(L"MakerHost", L"/videos-page.html");
    }
    default: return std::nullopt;
    }
}

void CaseFrames::ShowAbout()
{
    if (m_about)
        m_about();
}

void CaseFrames::RunCaseManager(ui::CFrameCommon& frame) { RunCaseManagerFor(m_app, frame); }

std::pair<std::wstring, std::wstring> CaseFrames::MobileArchiveType()
{
    const std::wstring extension = L".vqsm";
    return {m_app.GetGlobalsMgr().GetProductName() + L" Mobile (*" + extension + L")", extension};
}

bool CaseFrames::ImportCaseFile(UINT id, const std::wstring& path, std::wstring& errorText)
{
    // Archives are turned into case XML in a temporary file. A diagram editor archive's goes
    // once the case has been read from it; a mobile archive's is left to the temporary-file
    // clean-up, as when a case is created from one.
    std::wstring xml = path;
    bool converted = false;
    if (id == kImportMobileCommand) {
        xml.clear();
        ExtractArchiveExportXml(path, xml, errorText);
    } else if (id == kImportDiagramArchiveCommand) {
        xml.clear();
        CXmlWriter writer;
        ConvertCaseArchive(writer, path, xml, errorText);
        converted = true;
    }
    if (errorText.empty()) {
        std::wstring message;
        m_app.OpenNewDocument(L"", xml, message);
    }
    if (converted && !xml.empty()) {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(Unicode::ToUtf8(xml)), ec);
    }
    return errorText.empty();
}

namespace {
struct OptionsTarget {
    kDrawing* drawing = nullptr;
    kToolContext* context = nullptr;
};

// The drawing whose undo history takes a change of the options, with the context it is
// recorded in: the diagram, form or attachment on screen, the shown rich-text item's
// form, or the web editor's scene.
OptionsTarget OptionsTargetOf(ui::CFrameCommon& frame)
{
    auto shown = [&frame](int id) {
        wxWindow* view = frame.GetClientView(id);
        return view && view->IsShown() ? view : nullptr;
    };
    auto of = [](ui::kDrawingEditWnd* wnd) {
        return wnd && wnd->GetDrawing() ? OptionsTarget{wnd->GetDrawing(), &wnd->GetToolContext()} : OptionsTarget{};
    };
    if (auto* view = dynamic_cast<ui::CViewDgmEditor*>(shown(ui::CFrameCommon::kLegacyViewId)))
        return of(view->GetEditWnd());
    if (auto* view = dynamic_cast<ui::CViewFormEntry*>(shown(ui::CFrameCommon::kFormViewId)))
        return of(view->GetEntryWnd());
    if (auto* view = dynamic_cast<ui::CViewEvidence*>(shown(ui::CFrameCommon::kAttachmentViewId))) {
        const OptionsTarget image = of(view->GetImageWnd());
        return image.drawing ? image : of(view->GetMetadataWnd());
    }
    if (auto* view = dynamic_cast<ui::CFormRichEditView*>(shown(ui::CFrameCommon::kRichTextViewId)))
        if (kDrawing* form = view->GetForm())
            return {form, &view->GetToolContext()};
    for (int id = ui::CFrameCommon::kFirstWebViewId; id <= ui::CFrameCommon::kLastWebViewId; ++id)
        if (auto* view = dynamic_cast<ui::CSvgEditorHostView*>(shown(id)))
            if (kDrawing* scene = view->GetScene())
                return {scene, nullptr};
    return {};
}
} // namespace

void CaseFrames::ShowOptions(ui::CFrameCommon& frame, int startPage)
{
    if (!m_options)
        return;
    CDossekDoc* doc = nullptr;
    if (CDossekDocTemplate* tmpl = m_app.GetDossekDocTemplate())
        for (CDossekDoc* d : tmpl->GetDocuments())
            if (tmpl->GetFrame(*d) == frame.GetSafeHandle())
                doc = d;
    // The change is one undoable step of the drawing on screen: no drawing, or no settings
    // to restore, no sheet.
    const OptionsTarget target = OptionsTargetOf(frame);
    const CSettingsTreePtr before = target.drawing ? m_app.GetSettingsMgr().ClonePropertyTree() : nullptr;
    if (!before || !m_options(&frame, startPage, doc, target.drawing))
        return;
    if (target.drawing == OptionsTargetOf(frame).drawing) {
        event_settingsChange change(target.context, before);
        // Every case window's editors take the changed settings (the drawing tells them).
        target.drawing->RecordSettingsChange(change);
    }
    // The editor pages render with the changed settings.
    if (Rasterizer::RasterizerService* rasterizer = m_app.GetRasterizer())
        rasterizer->Proxy().setProperties(Unicode::ToUtf8(m_app.GetSettingsMgr().GetEditorUserSettings()));
    // The user settings file holds them now, settings imported by a sheet then cancelled
    // too (a store never loaded is not written over the real file).
    CSettingsMgr& settings = m_app.GetSettingsMgr();
    if (const std::wstring path = settings.GetFilePath(); !path.empty()) {
        std::wstring error;
        if (!settings.WritePropertyTree(path, &error))
            LOG_SCOPE(Log::ERR, "CaseFrames::ShowOptions", error);
    }
    // The case's shapes take the changed options.
    if (doc)
        if (kWrkBk* book = doc->PeekWorkbook()) {
            kBroadcastResources record;
            book->Ntfy_Broadcast(L"OPTCHANGE", L"", record);
        }
}

void CaseFrames::FrameDestroyed(ui::CFrameCommon& frame)
{
    CDossekDocTemplate* tmpl = m_app.GetDossekDocTemplate();
    if (!tmpl)
        return;
    const WinHandle h = frame.GetSafeHandle();
    for (CDossekDoc* doc : tmpl->GetDocuments())
        if (tmpl->GetFrame(*doc) == h) {
            // The window went without the close protocol (the application's end): the
            // document closes without it.
            tmpl->SetFrame(*doc, {});
            tmpl->DestroyDocument(*doc);
            return;
        }
}

bool CaseFrames::IsTouchScreen() { return ::IsTouchScreen() != 0; }

bool CaseFrames::IsLayoutRightToLeft() { return m_app.GetGlobalsMgr().IsLayoutRTL(); }

bool CaseFrames::PrinterChosen(CDossekDoc& doc, const kPrinterRecord& printer)
{
    m_app.SetCurrentPrinter(printer);
    m_app.StorePrinterInDocument(doc);
    m_app.SavePrinterSetupForFormset(doc);
    return true;
}

bool CaseFrames::CurrentPrinter(CDossekDoc& doc, kPrinterRecord& printer)
{
    if (m_app.GetPrinterDocument() != &doc)
        m_app.ApplyDocumentPrinter(&doc);
    const std::optional<kPrinterRecord>& current = m_app.GetCurrentPrinter();
    if (!current)
        return false;
    printer = *current;
    return true;
}

void CaseFrames::ViewActivated(bool activate, wxWindow& view, CDossekDoc* doc)
{
    m_app.OnViewActivated(activate, &view, doc);
}

WinHandle CaseFrames::FrameOfView(const void* view)
{
    // The views handed to the application are the case windows' views (ViewActivated).
    auto* window = static_cast<wxWindow*>(const_cast<void*>(view));
    auto* frame = window ? dynamic_cast<ui::CFrameCommon*>(wxGetTopLevelParent(window)) : nullptr;
    return frame ? frame->GetSafeHandle() : WinHandle{};
}

namespace {

// Notices for the application's main window that come from another thread (the
// rasterizer's server): posted on the user-interface thread to the main frame of that moment.
class MainWindowPoster final : public Rasterizer::IMainWindowSink {
public:
    void PostToMainWindow(uint32_t message, uint64_t wParam, int64_t lParam) override
    {
        if (!wxTheApp)
            return;
        wxTheApp->CallAfter([message, wParam, lParam] {
            if (ui::CUiFrame* main = ui::CUiFrame::MainFrame())
                PostMsg(main->GetSafeHandle(), UINT(message), WPARAM(wParam), LPARAM(lParam));
        });
    }
};

// Never destroyed: a server thread may still hold it while the frames go.
MainWindowPoster& Poster()
{
    static MainWindowPoster* poster = new MainWindowPoster;
    return *poster;
}

} // namespace

CaseFrames::CaseFrames(CDossekApp& app) : m_app(app)
{
    Rasterizer::SetMainWindowSink(&Poster());
    // A case view that becomes active makes its frame the main window; the current
    // printer's change reaches the main window.
    m_app.SetPrinterViewHooks({&CaseFrames::FrameOfView, [](UINT msg) {
                                   if (ui::CUiFrame* main = ui::CUiFrame::MainFrame())
                                       SendMsg(main, msg);
                               }});
}

CaseFrames::~CaseFrames()
{
    m_app.SetPrinterViewHooks({});
    Rasterizer::SetMainWindowSink(nullptr);
    ui::CNavigatorDialog::SetDeviceManager(nullptr);
    if (m_symbolServices) {
        ui::SetSymbolWindowServices({});
        m_symbolServices.reset();
    }
}

void CaseFrames::InstallSymbolServices()
{
    CSymbolMgr* mgr = m_app.GetSymbolMgr();
    if (m_symbolServices || !mgr)
        return;
    m_app.WaitForSymbolMgr();
    m_symbolServices = std::make_unique<CSymbolServices>(*mgr);
    ui::SymbolWindowServices services;
    services.mgr = mgr;
    services.appCode = m_app.GetGlobalsMgr().GetProductAcronym();
    ui::SetSymbolWindowServices(services);
    ui::CSymbolListCtrl::SetRightToLeft(IsLayoutRightToLeft());
}

wxWindow* CaseFrames::CreatePaneContent(ui::CFrameCommon& frame, int templateId, wxWindow* parent)
{
    if (templateId == ui::CFrameCommon::kNavigatorTemplate) {
        // Camera pictures reach the pane that asked for them as message 1881; the panes
        // list the manager's cameras.
        CWPDMgr* devices = m_app.GetDeviceMgr();
        if (devices)
            devices->SetMessagePoster(ui::NavigatorCapturePoster());
        ui::CNavigatorDialog::SetDeviceManager(devices);
        // Attachments drag evidence links in the program's command format.
        ui::CNavigatorDialog::SetCommandDragFormat(m_app.GetGlobalsMgr().GetProductAcronym() + L"163_Cmd");
        auto* navigator = new ui::CNavigatorDialog(frame);
        if (!navigator->Create(parent)) {
            delete navigator;
            return nullptr;
        }
        return navigator;
    }
    if (templateId != ui::CFrameCommon::kSymbolBarTemplate)
        return nullptr;
    InstallSymbolServices();
    auto* bar = new ui::CSymbolBar();
    if (!bar->Create(parent)) {
        delete bar;
        return nullptr;
    }
    return bar;
}

wxWindow* CaseFrames::CreateClientView(ui::CFrameCommon& frame, int childId, wxWindow* parent)
{
    if (childId == ui::CFrameCommon::kLegacyViewId) {
        // Drags from other programs carry the program's registered formats.
        const std::wstring code = m_app.GetGlobalsMgr().GetProductAcronym();
        ui::kDrawingEditWnd::SetDropFormats({code + L"163_Doc", code + L"163_Cmd"});
        return new ui::CViewDgmEditor(frame, parent, ui::WindowId(childId));
    }
    if (childId >= ui::CFrameCommon::kFirstWebViewId && childId <= ui::CFrameCommon::kLastWebViewId && HasWebEditor()) {
        const int sceneId = int(std::wcstol(frame.GetActiveItemId().c_str(), nullptr, 10));
        auto* view = new ui::CSvgEditorHostView(frame, parent, ui::WindowId(childId), sceneId);
        view->StartEditor();
        return view;
    }
    if (childId == ui::CFrameCommon::kFormViewId) {
        // The signal palette drags in the program's registered formats.
        const std::wstring code = m_app.GetGlobalsMgr().GetProductAcronym();
        ui::kWndIcons::SetDragFormats(code + L"163_Doc", code + L"163_Cmd");
        return new ui::CViewFormEntry(frame, parent, ui::WindowId(childId));
    }
    if (childId == ui::CFrameCommon::kRichTextViewId)
        return new ui::CFormRichEditView(frame, parent, ui::WindowId(childId));
    if (childId == ui::CFrameCommon::kAttachmentViewId)
        return new ui::CViewEvidence(frame, parent, ui::WindowId(childId));
    return nullptr;
}

void CaseFrames::EditFormItemProperties(ui::CFrameCommon& frame, kDrawing& form)
{
    if (CDossekDoc* doc = frame.GetCaseDocument())
        ui::RunFormItemPropEditor(*doc, form);
}

bool CaseFrames::HasWebEditor()
{
    if (m_webEditorChecked)
        return m_webEditorFound;
    m_webEditorChecked = true;
    const std::wstring name =
        m_app.GetSettingsMgr().GetProfileStringW(L"CEFSettings", L"EditorResourceDB", L"editor_resource_prod.db");
    const std::string path = Unicode::ToUtf8(m_app.GetGlobalsMgr().GetSystemFolder() + L"/" + name);
    std::string error;
    m_webEditorFound = ui::SetWebEditorResourceDb(path, error);
    if (!m_webEditorFound)
        LOG_SCOPE(Log::ERR, "CaseFrames::HasWebEditor", error + " (" + path + ")");
    return m_webEditorFound;
}

bool CaseFrames::StartedForPrinting() { return m_app.m_actionBits == kActionPrint; }

bool CaseFrames::IsReaderMode() { return m_app.GetDocHost().IsReaderMode(); }

std::wstring CaseFrames::UserLocale() { return m_app.GetGlobalsMgr().GetUserLocale(); }

std::vector<std::wstring> CaseFrames::RecentFiles()
{
    std::vector<std::wstring> names;
    if (CDocManagerEx* documents = m_app.GetOwnDocManager()) {
        const CRecentFileList& recent = documents->GetRecentFiles();
        for (size_t i = 0; i < recent.GetSize(); ++i)
            names.push_back(recent[i]);
    }
    return names;
}

std::vector<std::wstring> CaseFrames::RecentFolders()
{
    const PersistentStringList folders = m_app.GetRecentFolders();
    return {folders.begin(), folders.end()};
}

std::wstring CaseFrames::DocumentsFolder()
{
    // The XDG documents folder, created when missing.
    const std::wstring folder = wxStandardPaths::Get().GetDocumentsDir().ToStdWstring();
    if (folder.empty())
        return {};
    std::error_code ec;
    std::filesystem::create_directories(FileUtil::FsPathOf(folder), ec);
    return std::filesystem::is_directory(FileUtil::FsPathOf(folder), ec) ? folder : std::wstring();
}

void CaseFrames::OpenDocumentFile(const std::wstring& path, bool addToRecent)
{
    if (CDossekDocTemplate* tmpl = m_app.GetDossekDocTemplate())
        tmpl->OpenDocumentFile(path, addToRecent);
}

void CaseFrames::OpenTemplateWrittenForSession(const std::wstring& path)
{
    if (CDossekDocTemplate* tmpl = m_app.GetDossekDocTemplate())
        if (CDossekDoc* doc = tmpl->OpenDocumentFile(path, true))
            doc->NoteSessionWrittenFile(doc->GetPathName());
}

std::optional<std::wstring> PromptCaseFileName(CAppCommon& app, const std::wstring& start, bool open)
{
    std::optional<std::wstring> chosen = open ? ui::AskCaseOpenPath(start) : ui::AskCaseSavePath(start);
    if (chosen)
        app.AddRecentFolder(Unicode::FromUtf8(std::filesystem::path(Unicode::ToUtf8(*chosen)).parent_path().string()));
    return chosen;
}

bool CaseFrames::PromptFileName(std::wstring& path, bool open)
{
    // The backstage's prompts: open a case, or a save name, starting from the path.
    const std::optional<std::wstring> chosen = PromptCaseFileName(m_app, path, open);
    if (!chosen)
        return false;
    path = *chosen;
    return true;
}

std::wstring CaseFrames::FormsetMasterProperty(CDossekDoc& doc, int id)
{
    return m_app.GetGlobalsMgr().GetFormsetMasterProperty(doc, uint16_t(id));
}

std::vector<ui::CustomExportDefinition> CaseFrames::CustomExports(CDossekDoc& doc)
{
    std::vector<std::shared_ptr<kFormsetExport>> definitions;
    GetCustomExportDefinitions(doc, definitions);
    std::vector<ui::CustomExportDefinition> out;
    for (const auto& d : definitions)
        out.push_back({d->menuText, d->promptKind == 3 || d->promptKind == 4 ? d->promptKind : 0,
                       d->saveAsDescription, d->saveAsExtension});
    return out;
}

void CaseFrames::CreatePowerPoint(CDossekDoc& doc) { ::CreatePowerPoint(doc, true); }

void CaseFrames::RunCustomExport(CDossekDoc& doc, int position) { ::OnCustomExport(doc, position); }

void CaseFrames::UploadToState(CDossekDoc& doc) { ::OnUploadToState(doc); }

void CaseFrames::UpdateUploadToState(CDossekDoc& doc, CCmdUI& ui)
{
    const UploadCommandState state = ::OnUpdateUploadToState(doc);
    ui.SetText(state.text);
    ui.Enable(state.enabled);
}
