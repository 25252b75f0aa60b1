// The case frame's ribbon, quick access bar and File backstage: built with the frame,
// following the client kind and the case.
#include <algorithm>
#include <map>

#include <filesystem>

#include <wx/sizer.h>

#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "platform/win32/unicode.h"
#include "ui/base/backstage_ctrl.h"
#include "ui/base/busy_pump.h"
#include "ui/base/message_bar.h"
#include "ui/base/ribbon_ctrl.h"
#include "ui/frame/backstage_pages.h"
#include "ui/frame/frame_common.h"

namespace ui {

namespace {

// The caption ids go through RibbonCommandCaption for the File button and straight through
// LoadResString for the ribbon's title and the Exit entry.
constexpr UINT kStrFileCaption = 40628, kStrClose = 6461, kStrExit = 6462, kStrRibbonTitle = 10053;
// Quick access commands. CreateRibbonBar picks from them by the case and the reader mode;
// RibbonActiveViewContextChange takes kQuickManager out again for document kind 8.
constexpr int kQuickNew = 57600, kQuickOpen = 57601, kQuickSave = 57603, kQuickManager = 40020, kQuickUndo = 57643,
              kQuickRedo = 57644;
// A non-zero value makes OnExitCaption show the close caption even while one document is open.
constexpr uint16_t kDocPropertyCloseOnly = 28;

// The map is a function-local static, built at the first call, so registering a factory does not
// depend on the order in which static objects are initialised.
std::map<int, BackstagePageFactory>& BackstagePageFactories()
{
    static std::map<int, BackstagePageFactory> factories;
    return factories;
}

// The caption of a command's string (after its first newline, up to a second one).
std::wstring RibbonCommandCaption(UINT id)
{
    return CommandStringCaption(LoadResString(id));
}

// The attachment view shows an image when the attachment's scene type (property 82) is
// 10, as the view itself decides.
bool RibbonShowsImageAttachment(CDossekDoc& doc, const std::wstring& guid)
{
    // An unknown id gives null and counts as no image. An empty or non-numeric property reads as 0
    // through wcstol and does so too.
    const kWrkBk* wb = doc.Attachments().FindByGuid(guid);
    return wb && std::wcstol(wb->GetProperty(82).c_str(), nullptr, 10) == 10;
}

// The file's read-only attribute: no write permission for its owner.
bool RibbonReadOnlyFile(const std::wstring& path)
{
    // A case that has no file yet counts as writable, so OnBackstageEntry goes on with the save
    // command.
    if (path.empty() || !FileUtil::IsFile(path))
        return false;
    // With the error code a failed status query does not throw; it reads as not read-only.
    std::error_code ec;
    const auto perms = std::filesystem::status(std::filesystem::path(Unicode::ToUtf8(path)), ec).permissions();
    // Mode 0444 gives true and 0644 false; 0464 gives true as well, since the group's write bit is
    // not looked at.
    return !ec && (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

} // namespace

// CreateBackstage reads the factories while a frame is built, so a change here reaches frames made
// afterwards and leaves the existing ones as they are. An empty factory removes the entry.
void SetBackstagePageFactory(int tabId, BackstagePageFactory factory)
{
    if (factory)
        BackstagePageFactories()[tabId] = std::move(factory);
    else
        BackstagePageFactories().erase(tabId);
}

// Makes the bar, wires its callbacks to this frame and builds the backstage before the ribbon's
// content. When that content fails the result is false and the quick access bar is left unfilled,
// but the bar still gets its first state.
bool CFrameCommon::CreateRibbonBar()
{
    constexpr const char* kScope = "CFrameCommon::CreateRibbonBar";
    IFrameAppServices* services = FrameAppServices();
    // A frame can run without services: it then gets the non-touch ribbon, evidence off, and undo
    // and redo in the quick access bar.
    const bool touch = services && services->IsTouchScreen();
    m_ribbon = new kRibbonBar(m_ribbonSlot, touch);
    m_ribbon->SetLabel(wxString(LoadResString(kStrRibbonTitle))); // the bar's title
    m_ribbonSlot->GetSizer()->Add(m_ribbon, 1, wxEXPAND);
    m_ribbonSlot->Show();
    CSettingsMgr* settings = services ? services->UserSettings() : nullptr;
    const bool evidence = settings && settings->GetProfileIntW(L"Evidence", L"EvidenceEnabled", 0) != 0;
    m_ribbon->SetFileCaption(RibbonCommandCaption(kStrFileCaption));
    m_ribbon->SetCommandTarget(this);
    // The four callbacks capture this frame, so the ribbon must not call them once the frame is
    // gone.
    m_ribbon->onCommand = [this](int id) { RouteFrameCommand(UINT(id)); };
    m_ribbon->onNotify = [this](int id, int code) { OnRibbonNotify(id, code); };
    m_ribbon->onSliderNotify = [this](int id, int& pos) { OnRibbonSlider(id, pos); };
    m_ribbon->onFileButton = [this] { ShowBackstage(true); };
    bool ok = CreateBackstage();
    if (!m_ribbon->CreateRibbon(evidence)) {
        LOG_SCOPE(Log::ERR, kScope, "Failed to create ribbon bar");
        ok = false;
    }
    if (ok) {
        std::vector<int> quick{kQuickNew, kQuickOpen};
        CDossekDoc* doc = GetCaseDocument();
        // Save and the manager need a case that may be written. The order of the pushes is the
        // order in the bar.
        if (doc && !doc->GetReadOnly()) {
            quick.push_back(kQuickSave);
            quick.push_back(kQuickManager);
        }
        // Reader mode drops undo and redo alone; a writable case in reader mode still gets 57600,
        // 57601, 57603 and 40020.
        if (!services || !services->IsReaderMode()) {
            quick.push_back(kQuickUndo);
            quick.push_back(kQuickRedo);
        }
        m_ribbon->SetQuickAccess(std::move(quick));
    }
    // The first context: no item.
    m_ribbonContext = 0x4;
    // Without settings the second argument is true, so a frame that has no settings store is
    // treated as if the scheme were set.
    m_ribbon->SetRibbonState(m_ribbonContext, !settings || settings->IsGeoCodeSchemeSet());
    return ok;
}

// Fills a hidden backstage in the order BackstageEntries gives. A page that fails is logged and
// left out, and the result stays true.
bool CFrameCommon::CreateBackstage()
{
    IFrameAppServices* services = FrameAppServices();
    const bool reader = services && services->IsReaderMode();
    m_backstage = new CBackstageCtrl(this);
    m_backstage->Hide();
    m_sizer->Add(m_backstage, 1, wxEXPAND);
    m_backstage->onCommand = [this](int id) { OnBackstageEntry(id); };
    m_backstage->onClose = [this] { ShowBackstage(false); };
    m_backstage->onTabActivate = [this](int, wxWindow* page) {
        // Pages being left hear OnKillActive before the entered one hears OnSetActive. The call
        // goes to each other page, active before or not, so OnKillActive must bear being called
        // repeatedly.
        for (const CBackstageCtrl::Entry& e : m_backstage->Entries())
            if (e.page && e.page != page)
                if (auto* other = dynamic_cast<CBackstagePageBase*>(e.page))
                    other->OnKillActive();
        if (auto* p = dynamic_cast<CBackstagePageBase*>(page))
            p->OnSetActive();
    };
    // Entry states are refreshed in the update pass while the backstage shows; ShowBackstage does
    // it once itself on opening.
    m_backstage->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) {
        if (m_backstage->IsShown())
            m_backstage->UpdateCommandStates(*this);
    });
    for (const BackstageEntry& e : BackstageEntries(reader)) {
        switch (e.kind) {
        case BackstageEntry::Kind::Separator: m_backstage->AddSeparator(); break;
        case BackstageEntry::Kind::Command:
            // Exit starts without a caption, because its text depends on the number of open
            // documents; the broadcast at the end of this method sets it.
            m_backstage->AddCommand(e.id, e.id == kBackstageExit ? std::wstring() : RibbonCommandCaption(UINT(e.id)),
                                    e.enabled);
            m_backstage->SetDescription(e.id, CommandStringDescription(LoadResString(UINT(e.id))));
            break;
        case BackstageEntry::Kind::Tab: {
            // A null page has two meanings here, which failed tells apart: a page was tried and
            // could not be made, or nobody offers one for this tab.
            wxWindow* page = nullptr;
            CBackstagePageBase* own = nullptr;
            bool failed = false;
            switch (e.id) {
            case kBackstageOpenTab: own = new CBackstagePageOpen(); break;
            case kBackstageSaveAsTab: own = new CBackstagePageSaveAs(); break;
            case kBackstageShareTab:
            case kBackstageImportTab:
            case kBackstageExportTab: own = new CBackstagePageCommandTargets(e.templateId); break;
            case kBackstageHelpTab: own = new CBackstagePageHelp(); break;
            default: break;
            }
            if (own) {
                // Only the pages that act on the case know its frame.
                if (e.id == kBackstageSaveAsTab || e.id == kBackstageExportTab)
                    own->SetOwnerFrame(this);
                // The view and, where needed, the frame are set before CreatePage, so the page
                // already knows them while it builds its controls.
                own->SetBackstageView(m_backstage);
                if (own->CreatePage(m_backstage))
                    page = own;
                else
                    delete own;
                failed = !page;
            } else if (auto it = BackstagePageFactories().find(e.id); it != BackstagePageFactories().end()) {
                // Ids without a built-in page ask the registered factory. A null result counts as
                // a failure; having no factory does not.
                page = it->second(*this, m_backstage);
                failed = !page;
            }
            // A page that could not be made gets no tab.
            if (failed) {
                LOG_SCOPE(Log::ERR, "CFrameCommon::CreateRibbonBackstageControls", e.failText);
                // This break leaves the switch on the entry's kind, not the loop, so the entries
                // that follow are still added.
                break;
            }
            // Print is the one tab kept without a page; the condition passed to AddTab below then
            // makes it disabled.
            if (!page && e.id != kBackstagePrintTab)
                break;
            m_backstage->AddTab(e.id, RibbonCommandCaption(UINT(e.id)), page, e.enabled && page);
            m_backstage->SetDescription(e.id, CommandStringDescription(LoadResString(UINT(e.id))));
            break;
        }
        }
        if (e.manualUpdate)
            m_backstage->SetManualUpdate(e.id, true);
    }
    // Print stays disabled until its page is installed.
    if (CBackstageCtrl::Entry* print = m_backstage->Find(kBackstagePrintTab); print && !print->page)
        m_backstage->SetManualUpdate(kBackstagePrintTab, true);
    m_backstage->SetDefaultTab(kBackstageOpenTab);
    BroadcastExitCaption();
    return true;
}

// A second document turns Exit into Close in frames that were already open, so the message goes to
// each listed frame and not just to the caller.
void CFrameCommon::BroadcastExitCaption()
{
    for (const CFrameInfo& info : FrameInfos())
        if (info.frame)
            SendMsg(info.frame, FrameMsg::ExitCaption);
}

LRESULT CFrameCommon::OnExitCaption(WPARAM, LPARAM)
{
    // The broadcast may reach a frame whose backstage has not been made yet.
    if (!m_backstage)
        return 0;
    CDossekDoc* doc = GetCaseDocument();
    IFrameAppServices* services = FrameAppServices();
    std::wstring caption;
    if (doc) {
        // One open document gives Exit and two give Close; a non-zero property gives Close
        // whatever the count. Without a document the caption stays empty.
        const bool closeOnly = doc->GetDocPropertyInt(kDocPropertyCloseOnly) != 0 ||
                               (services && services->OpenDocumentCount() > 1);
        caption = LoadResString(closeOnly ? kStrClose : kStrExit);
    }
    m_backstage->SetCaption(kBackstageExit, caption);
    return 0;
}

void CFrameCommon::RibbonActiveViewContextChange(int clientKind)
{
    CDossekDoc* doc = GetCaseDocument();
    if (!doc || !m_ribbon)
        return;
    const int kind = doc->GetDocType();
    if (m_backstage) {
        // Manual update is set before disabling, so that the update pass does not enable these
        // tabs again for kind 8.
        if (kind == 8) {
            for (int id : {kBackstageImportTab, kBackstageExportTab, kBackstagePrintTab}) {
                m_backstage->SetManualUpdate(id, true);
                m_backstage->SetEnabled(id, false);
            }
        } else {
            m_backstage->SetDefaultTab(kBackstageOpenTab);
        }
    }
    RibbonContext context;
    context.clientKind = clientKind;
    // The attachment is looked up just for the attachment client; for other kinds m_itemId is not
    // read as an attachment's id.
    context.imageAttachment = clientKind == kClientAttachment && RibbonShowsImageAttachment(*doc, m_itemId);
    context.docKind = kind;
    context.readOnly = doc->GetReadOnly();
    context.formEntryMode = m_formEntryMode;
    // An unknown document kind is reported through this flag and logged; the mask that came back
    // is applied all the same.
    bool valid = true;
    m_ribbonContext = RibbonContextMask(context, &valid);
    if (!valid)
        LOG_SCOPE(Log::ERR, "CFrameCommon::RibbonActiveViewContextChange", "Invalid document type");
    IFrameAppServices* services = FrameAppServices();
    CSettingsMgr* settings = services ? services->UserSettings() : nullptr;
    m_ribbon->SetRibbonState(m_ribbonContext, !settings || settings->IsGeoCodeSchemeSet());
    // CreateRibbonBar fills the bar without looking at the kind, so the manager goes at the first
    // client switch.
    if (kind == 8)
        m_ribbon->RemoveQuickAccess(kQuickManager);
}

bool CFrameCommon::IsBackstageShown() const { return m_backstage && m_backstage->IsShown(); }

// Swaps the ribbon slot, message bar and client area for the backstage and back. The early return
// also protects m_messageBarBeforeBackstage: a second show would otherwise record the bar as
// hidden and it would not come back.
void CFrameCommon::ShowBackstage(bool show)
{
    if (!m_backstage || show == IsBackstageShown())
        return;
    // Frozen until the layout is done, so the half-swapped window is not painted.
    Freeze();
    if (show) {
        if (m_ribbon)
            m_ribbon->ClosePopups();
        m_messageBarBeforeBackstage = m_messageBar && m_messageBar->IsShown();
        m_ribbonSlot->Hide();
        if (m_messageBar)
            m_messageBar->Hide();
        m_clientArea->Hide();
        m_backstage->Show();
        if (m_ribbon)
            m_ribbon->ShowQuickAccess(false);
    } else {
        // Closing picks no other tab, so the page being left is told here.
        if (CBackstageCtrl::Entry* active = m_backstage->Find(m_backstage->ActiveTab()))
            if (auto* page = dynamic_cast<CBackstagePageBase*>(active->page))
                page->OnKillActive();
        m_backstage->Hide();
        m_ribbonSlot->Show();
        if (m_messageBar && m_messageBarBeforeBackstage)
            m_messageBar->Show();
        m_clientArea->Show();
        if (m_ribbon)
            m_ribbon->ShowQuickAccess(true);
    }
    Layout();
    Thaw();
    // Done after the layout and the thaw, when the backstage has its final size and is visible.
    if (show) {
        m_backstage->UpdateCommandStates(*this);
        m_backstage->OnShown();
    }
}

// Save is checked while the backstage is still open: without a case, or when validation fails,
// nothing runs and the backstage stays.
void CFrameCommon::OnBackstageEntry(int id)
{
    if (id == kBackstageSave) {
        CDossekDoc* doc = GetCaseDocument();
        if (!doc || !doc->ValidateBeforeSave())
            return;
        const std::wstring path = doc->GetPathName();
        // A read-only case (or file) opens Save As instead.
        if (doc->GetReadOnly() || RibbonReadOnlyFile(path)) {
            m_backstage->SetActiveTab(kBackstageSaveAsTab);
            return;
        }
    }
    // A command closes the backstage, then runs.
    ShowBackstage(false);
    RouteFrameCommand(UINT(id));
}

void CFrameCommon::OnRibbonNotify(int id, int code)
{
    if (RefuseWhileBusy(unsigned(id)))
        return;
    // The combo boxes send their control notification with the selected item's data (the
    // sliders their own).
    RibbonComboPick pick;
    // Without a ribbon the pick keeps its initial values and the notification is still sent.
    if (m_ribbon)
        pick.selected = m_ribbon->ComboSelection(id, pick.data);
    OnCmdMsg(UINT(id), code, &pick, nullptr);
    // After a pick the keys go back to the view, as after a ribbon button (which never
    // takes the focus); later, once the box's list has closed.
    if (code == CRibbonCtrl::kComboSelChange)
        CallAfter([this] { ReturnFocusFromRibbon(); });
}

void CFrameCommon::ReturnFocusFromRibbon()
{
    // The box's own focus (the toolkit's entry in it) may be no window of ours: no focus.
    wxWindow* focus = wxWindow::FindFocus();
    // A focus outside the ribbon, such as in a window the command has just opened, is left where
    // it is.
    if (!m_ribbon || (focus && focus != m_ribbon && !m_ribbon->IsDescendant(focus)))
        return;
    // This runs later through CallAfter, so the view may have been hidden or disabled in the
    // meantime.
    if (wxWindow* view = GetClientView(m_shownViewId); view && view->IsShown() && view->IsEnabled())
        view->SetFocus();
}

void CFrameCommon::OnRibbonSlider(int id, int& pos)
{
    // On refusal pos stays as the slider sent it and no handler sees the move.
    if (RefuseWhileBusy(unsigned(id)))
        return;
    // WM_NOTIFY code 100; the header carries the slider's position, which the receiver
    // may round.
    NMRIBBONSLIDER header;
    header.hwndFrom = m_ribbon ? m_ribbon->GetSafeHandle().Value() : 0;
    header.idFrom = uintptr_t(id);
    header.code = CRibbonCtrl::kSliderNotify;
    header.pos = pos;
    // Handlers receive the common NMHDR part; one that needs the position casts back to
    // NMRIBBONSLIDER.
    OnCmdMsg(UINT(id), NotifyCode(CRibbonCtrl::kSliderNotify), static_cast<NMHDR*>(&header), nullptr);
    pos = header.pos;
}

} // namespace ui
