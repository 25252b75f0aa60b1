#include "ui/frame/frame_common.h"

#include <sstream>

#include <wx/statusbr.h>

#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "drawing/workbook.h"
#include "ui/frame/frame_drawing_ui.h"

namespace ui {

namespace {
IFrameAppServices* g_services = nullptr;

// The drawing's window services are the frames' while any frame lives.
CFrameDrawingUi g_drawingUi;
kDrawingUi* g_drawingUiBefore = nullptr;
int g_liveFrames = 0;

constexpr UINT kStrProtect = 40659, kStrUnprotect = 40660;
} // namespace

IFrameAppServices* SetFrameAppServices(IFrameAppServices* services)
{
    IFrameAppServices* old = g_services;
    g_services = services;
    return old;
}

IFrameAppServices* FrameAppServices() { return g_services; }

// clang-format off
BEGIN_MESSAGE_MAP(CFrameCommon, CUiFrame)
    ON_MESSAGE(FrameMsg::WindowState, OnWindowStateUpdate)
    ON_MESSAGE(FrameMsg::LayerTabRebuild, OnLayerTabRebuild)
    ON_MESSAGE(FrameMsg::NewFromWorkbook, OnNewFromWorkbook)
    ON_MESSAGE(FrameMsg::WizardReset, OnWizardReset)
    ON_MESSAGE(FrameMsg::FrameReset, OnFrameReset)
    ON_UPDATE_COMMAND_UI(57667, OnUpdateHelpDocument)
    ON_UPDATE_COMMAND_UI(33131, OnUpdateHelpDocument)
    ON_UPDATE_COMMAND_UI(33130, OnUpdateHelpDocument)
    ON_UPDATE_COMMAND_UI(40157, OnUpdateHelpDocument)
    ON_UPDATE_COMMAND_UI(40158, OnUpdateHelpDocument)
    ON_UPDATE_COMMAND_UI(33145, OnUpdateHelpDocument)
    ON_UPDATE_COMMAND_UI(40088, OnUpdateHelpDocument)
    ON_UPDATE_COMMAND_UI(40007, OnUpdateFormEntryMode)
    ON_UPDATE_COMMAND_UI(40087, OnUpdateHasActiveDocument)
    ON_UPDATE_COMMAND_UI(32811, OnUpdateHasActiveDocument)
    ON_UPDATE_COMMAND_UI(40090, OnUpdateHasActiveDocument)
    ON_UPDATE_COMMAND_UI(817, OnUpdateHasActiveDocument)
    ON_UPDATE_COMMAND_UI(32802, OnUpdateGuidCommands)
    ON_UPDATE_COMMAND_UI(32803, OnUpdateGuidCommands)
    ON_UPDATE_COMMAND_UI(32808, OnUpdateGuidCommands)
    ON_UPDATE_COMMAND_UI(40512, OnUpdateSave)
    ON_UPDATE_COMMAND_UI(57603, OnUpdateSave)
    ON_UPDATE_COMMAND_UI(40420, OnUpdateWritable)
    ON_UPDATE_COMMAND_UI(57604, OnUpdateWritable)
    ON_UPDATE_COMMAND_UI(8068, OnUpdateWritable)
    ON_UPDATE_COMMAND_UI(821, OnUpdateHasKind)
    ON_UPDATE_COMMAND_UI(8913, OnUpdateHasKind)
    ON_UPDATE_COMMAND_UI(40020, OnUpdateManager)
    ON_UPDATE_COMMAND_UI(191, OnUpdateHasActiveDocument)
    ON_UPDATE_COMMAND_UI(40654, OnUpdateHasActiveDocument)
    ON_UPDATE_COMMAND_UI(40634, OnUpdateAttachment)
    ON_UPDATE_COMMAND_UI(33016, OnUpdateCaseOnly)
    ON_UPDATE_COMMAND_UI(33017, OnUpdateCaseOnly)
    ON_UPDATE_COMMAND_UI(219, OnUpdateUnlessReadOnly)
    ON_UPDATE_COMMAND_UI(196, OnUpdateUnlessReadOnly)
    ON_UPDATE_COMMAND_UI(195, OnUpdateUnlessReadOnly)
    ON_UPDATE_COMMAND_UI(33015, OnUpdateUnlessReadOnly)
    ON_UPDATE_COMMAND_UI(33135, OnUpdateUnlessReadOnly)
    ON_UPDATE_COMMAND_UI(9616, OnUpdateRemoveFromMenu)
    ON_UPDATE_COMMAND_UI(57600, OnUpdateLeaveAsIs)
    ON_UPDATE_COMMAND_UI(40418, OnUpdateLeaveAsIs)
END_MESSAGE_MAP()
// clang-format on

CFrameCommon::CFrameCommon() : CUiFrame(nullptr, wxString())
{
    if (g_liveFrames++ == 0)
        g_drawingUiBefore = SetDrawingUi(&g_drawingUi);
}

CFrameCommon::~CFrameCommon()
{
    if (g_services)
        g_services->FrameDestroyed(*this);
    if (--g_liveFrames == 0)
        SetDrawingUi(g_drawingUiBefore);
}

bool CFrameCommon::CreateChrome()
{
    // Framework bar ids lie above what the toolkit takes as a window id.
    auto* status = new wxStatusBar(this, wxID_ANY);
    // A separator pane and the Caps Lock, Num Lock and Scroll Lock indicators.
    const int widths[] = {-1, 60, 60, 60};
    status->SetFieldsCount(4, widths);
    SetStatusBar(status);
    LoadAllPaneStates();
    m_frameCreated = true;
    std::ostringstream address;
    address << std::hex << reinterpret_cast<uintptr_t>(this);
    LOG_SCOPE(Log::INF, "CFrameCommon::OnCreate", "Frame created (hex address): " + address.str());
    return true;
}

CDossekDoc* CFrameCommon::GetCaseDocument()
{
    CDossekDoc** slot = GetDocumentSlot();
    return slot ? *slot : nullptr;
}

bool CFrameCommon::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    if (CMsgTarget* pane = CMsgTarget::FromHandle(m_propertiesPane))
        if (pane->OnCmdMsg(id, code, extra, info))
            return true;
    return CUiFrame::OnCmdMsg(id, code, extra, info);
}

void CFrameCommon::OnUpdateFrameTitle()
{
    std::wstring title;
    if (CDossekDoc* doc = GetCaseDocument())
        title = doc->GetTitle();
    if (!title.empty())
        title += L" - ";
    if (g_services)
        title += g_services->AppTitle();
    SetTitle(wxString(title));
}

// ---- docking pane states ------------------------------------------------------------

int CFrameCommon::GetPaneState(int paneId) const
{
    auto it = m_paneStates.find(paneId);
    return it == m_paneStates.end() ? 1 : it->second;
}

void CFrameCommon::SaveAllPaneStates()
{
    for (const auto& [id, state] : m_paneStates)
        SerializeDockingPaneState(id, state);
}

void CFrameCommon::LoadAllPaneStates()
{
    for (auto& [id, state] : m_paneStates)
        state = ReadDockingPaneState(id);
}

void CFrameCommon::SerializeDockingPaneState(int paneId, int state)
{
    if (CSettingsMgr* settings = g_services ? g_services->UserSettings() : nullptr)
        settings->WriteProfileInt(kPaneSection, std::to_wstring(paneId), state);
}

int CFrameCommon::ReadDockingPaneState(int paneId)
{
    CSettingsMgr* settings = g_services ? g_services->UserSettings() : nullptr;
    return settings ? settings->GetProfileIntW(kPaneSection, std::to_wstring(paneId), 1) : 1;
}

// ---- private messages ---------------------------------------------------------------

LRESULT CFrameCommon::OnWindowStateUpdate(WPARAM, LPARAM)
{
    if (m_clientKind != kClientNone)
        SendToDescendants(this, FrameMsg::WindowState, 0, 0, true);
    return 0;
}

LRESULT CFrameCommon::OnWizardReset(WPARAM, LPARAM)
{
    m_wizardCancelled = false;
    return 0;
}

LRESULT CFrameCommon::OnLayerTabRebuild(WPARAM, LPARAM lParam)
{
    m_layerTabForwarding = lParam != 0;
    return 0;
}

LRESULT CFrameCommon::OnNewFromWorkbook(WPARAM, WorkbookPathPayload* path)
{
    if (!path)
        return 0;
    const std::wstring file = path->value;
    if (FileUtil::FileExists(file)) {
        if (g_services)
            g_services->OpenNewDocument(file);
    } else {
        LOG_SCOPE(Log::ERR, "CFrameCommon::OnNewFromWorkbook", L"Failed to import workbook " + file + L"; file does not exist");
    }
    return 0;
}

LRESULT CFrameCommon::OnFrameReset(WPARAM, LPARAM)
{
    m_firstActivationDone = false;
    m_clientKind = kClientNone;
    return 0;
}

// ---- update states ------------------------------------------------------------------

void CFrameCommon::OnUpdateHelpDocument(CCmdUI* ui)
{
    const std::optional<std::wstring> path = g_services ? g_services->HelpDocumentPath(ui->m_nID) : std::nullopt;
    if (ui->m_nID != 40088 && (!path || path->empty() || !FileUtil::FileExists(*path)))
        ui->RemoveFromMenu();
}

void CFrameCommon::OnUpdateFormEntryMode(CCmdUI* ui)
{
    ui->Enable(GetCaseDocument() != nullptr);
    ui->SetText(LoadResString(m_formEntryMode ? kStrUnprotect : kStrProtect));
    ui->SetCheck(m_formEntryMode ? 0 : 1);
}

void CFrameCommon::OnUpdateHasActiveDocument(CCmdUI* ui) { ui->Enable(GetCaseDocument() != nullptr); }

void CFrameCommon::OnUpdateGuidCommands(CCmdUI* ui) { ui->Enable(GetCaseDocument() != nullptr && !m_formEntryMode); }

void CFrameCommon::OnUpdateSave(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    ui->Enable(doc && doc->IsModified() && !doc->IsReadOnly() && doc->GetDocType() != 0);
}

void CFrameCommon::OnUpdateWritable(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    ui->Enable(doc && !doc->IsReadOnly() && doc->GetDocType() != 0);
}

void CFrameCommon::OnUpdateHasKind(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    ui->Enable(doc && doc->GetDocType() != 0);
}

void CFrameCommon::OnUpdateManager(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    ui->Enable(doc && !doc->IsReadOnly() && wb && wb->CountForms() > 0);
}

void CFrameCommon::OnUpdateAttachment(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    const int kind = doc ? doc->GetDocType() : 0;
    ui->Enable(kind == 7 || kind == 1);
}

void CFrameCommon::OnUpdateCaseOnly(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    ui->Enable(doc && doc->GetDocType() == 7);
}

void CFrameCommon::OnUpdateUnlessReadOnly(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    ui->Enable(!doc || !doc->IsReadOnly());
}

void CFrameCommon::OnUpdateRemoveFromMenu(CCmdUI* ui) { ui->RemoveFromMenu(); }

void CFrameCommon::OnUpdateLeaveAsIs(CCmdUI*) {}

} // namespace ui
