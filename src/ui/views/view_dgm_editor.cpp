/*
 * Hosts the legacy diagram drawing in a panel: an editing window with its grid and scroll bars,
 * tied to the frame's symbol bar. While shown, the panel compares the frame's active item with the
 * scene it holds and attaches the new one when they differ. Attaching restores the zoom, centre
 * and layer the frame kept, then activates a layer, which also swaps the symbol dialog in the bar.
 * m_sceneId and m_layerName record what was last taken up; resetting them makes the next pass do
 * that work again.
 */
#include "ui/views/view_dgm_editor.h"

#include <algorithm>
#include <cwchar>

#include <wx/utils.h>

#include <wx/settings.h>

#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/lasso.h"
#include "print/print_context.h"
#include "shapes/shape_path.h"
#include "ui/base/core/ruler_layout.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/frame_common.h"
#include "ui/views/drawing_edit_wnd.h"
#include "ui/views/grid_wnd.h"
#include "ui/views/symbol_bar_link.h"

namespace ui {

namespace {
constexpr UINT kCmdClearSymbolSearch = 8693;
constexpr UINT kMsgSymbolShowHide = 1869;
// Indexed by the second argument of OnStartLayer: 0 posts 1740 and 1 posts 1742.
constexpr UINT kMsgSymbolStart[] = {1740, 1742};

// Null when the frame has no symbol bar window or that window does not implement the link, so
// callers test the result.
ISymbolBarLink* SymbolBarOf(CFrameCommon& frame) { return dynamic_cast<ISymbolBarLink*>(frame.GetSymbolBarWindow()); }

// The layer a scene opens on: the second when some layer is "Map", else the first.
std::wstring DefaultLayerName(kDrawing& scene)
{
    std::vector<std::wstring> names;
    scene.GetLayerNames(names);
    if (names.empty())
        return {};
    const bool map = std::find(names.begin(), names.end(), L"Map") != names.end();
    // For example, "Map", "Symbols" opens on "Symbols", while a scene whose only layer is "Map"
    // opens on "Map".
    return map && names.size() > 1 ? names[1] : names[0];
}
} // namespace

BEGIN_MESSAGE_MAP(CViewDgmEditor, CMsgTarget)
    ON_MESSAGE(FrameMsg::LegacyScene, OnLegacyScene)
    ON_MESSAGE(FrameMsg::ViewsRestart, OnViewsRestart)
    ON_MESSAGE(CViewDgmEditor::kMsgReleaseScene, OnReleaseScene)
    ON_MESSAGE(FrameMsg::LayerTabChanged, OnLayerTab)
    ON_MESSAGE(CViewDgmEditor::kMsgStartLayer, OnStartLayer)
    ON_MESSAGE(FrameMsg::PropertiesRefresh, OnDrawingChanged)
    ON_MESSAGE(CViewDgmEditor::kMsgPrintLasso, OnPrintLasso)
    ON_COMMAND(kCmdClearSymbolSearch, OnClearSearch)
    ON_COMMAND(kGrid::kCmdShowGrid, OnShowGrid)
    ON_UPDATE_COMMAND_UI(kGrid::kCmdShowGrid, OnUpdateShowGrid)
END_MESSAGE_MAP()

CViewDgmEditor::CViewDgmEditor(CFrameCommon& frame, wxWindow* parent, int id)
    : wxPanel(parent, id), m_frame(frame), m_print(frame)
{
    // A mirrored frame leaves the drawing and its rulers unmirrored; the children made
    // below take this direction.
    SetLayoutDirection(wxLayout_LeftToRight);
    // The rulers lie under the other children: made first.
    m_grid = new kGrid(this, nullptr);
    m_edit = new kDrawingEditWnd(this, WindowId(kEditWndId));
    m_hbar = new wxScrollBar(this, WindowId(kHScrollId), wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    m_vbar = new wxScrollBar(this, WindowId(kVScrollId), wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    m_edit->SetScrollBars(m_hbar, m_vbar);
    m_grid->SetEditWnd(m_edit);
    m_edit->SetGridWindow(m_grid);
    // The document is asked for at each call rather than captured, so the grid gets the settings
    // of whichever case is open then, or an empty string without one.
    m_grid->SetPrintSettingsSource([this] {
        CDossekDoc* doc = GetDossekDoc();
        return doc ? doc->GetDocProperty(27) : std::wstring();
    });
    // The ruler font's height with room around it, at least a scroll bar's width.
    m_grid->SetRulerThickness(view::RulerThickness(m_grid->FontSize(), FromDIP(96),
                                                   wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this),
                                                   wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this)));
    if (!m_grid->ShowGridOn())
        m_grid->Hide();
    // Child ids are window ids, not commands: the frame's update pass must not enable or
    // disable the view's windows by them.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Place();
        e.Skip();
    });
    // The frame switches scenes by its active item; the view follows it while shown.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        // Idle events come often; this stays cheap because FollowFrame does nothing more once the
        // scene id matches.
        FollowFrame();
        e.Skip();
    });
    // Showing the panel attaches the scene at once instead of waiting for the next idle event.
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        if (e.IsShown())
            FollowFrame();
        e.Skip();
    });
}

CViewDgmEditor::~CViewDgmEditor()
{
    // The child windows are destroyed by the base class after this body, so the drawing and the
    // grid link are cut while both windows still exist.
    m_edit->DetachDrawing();
    m_edit->SetGridWindow(nullptr);
}

void CViewDgmEditor::Place() { kGrid::PositionEditorWindows(this, m_edit, m_grid, m_hbar, m_vbar); }

void CViewDgmEditor::OnShowGrid()
{
    ::SendCommand(m_grid, kGrid::kCmdShowGrid);
    // The command sent above lets the grid change its own setting first; its visibility and the
    // layout then follow the new value.
    m_grid->Show(m_grid->ShowGridOn());
    Place();
}

void CViewDgmEditor::OnUpdateShowGrid(CCmdUI* ui)
{
    ui->Enable(m_edit->GetDrawing() != nullptr);
    ui->SetCheck(m_grid->ShowGridOn() ? 1 : 0);
}

CDossekDoc* CViewDgmEditor::GetDossekDoc() const { return m_frame.GetCaseDocument(); }

kDrawing* CViewDgmEditor::GetScene() const { return m_edit->GetDrawing(); }

void CViewDgmEditor::FollowFrame()
{
    // The active item is read as a scene id only while the frame shows its legacy client.
    if (!IsShown() || m_frame.GetClientKind() != CFrameCommon::kClientLegacy)
        return;
    // Item ids are text: "12" gives 12, and text without a leading number gives 0, which
    // AttachScene treats as no scene.
    const int id = int(std::wcstol(m_frame.GetActiveItemId().c_str(), nullptr, 10));
    if (id != m_sceneId)
        AttachScene(id);
}

kToolContext* CViewDgmEditor::GetDrawingToolContext() { return m_edit ? &m_edit->GetToolContext() : nullptr; }

// Hands out the layer, zoom and centre of a scene being left, the same values AttachScene later
// asks the frame for. When another scene or none is attached it returns false and leaves the
// output arguments untouched.
bool CViewDgmEditor::LeaveScene(int sceneId, int& layerId, double& zoom, double& centreX, double& centreY)
{
    kDrawing* drawing = m_edit ? m_edit->GetDrawing() : nullptr;
    if (!drawing || int(drawing->GetId()) != sceneId)
        return false;
    drawing->DeactivateActiveLayer(&m_edit->GetToolContext());
    layerId = int(drawing->GetActiveLayerId());
    m_edit->GetViewState(zoom, centreX, centreY);
    return true;
}

LRESULT CViewDgmEditor::OnDrawingChanged(WPARAM, MsgPayload* payload)
{
    const auto* record = dynamic_cast<ValuePayload<WorldRect>*>(payload);
    if (!m_edit || !record)
        return 0;
    const WorldRect& r = record->value;
    // Only a rectangle with all four sides zero is dropped as empty; one with a single side set is
    // still passed on.
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0)
        return 0;
    SendMsg(m_edit, kDrawingEditWnd::kMsgNewBounds, 0, 0, payload);
    return 0;
}

void CViewDgmEditor::AttachScene(int sceneId)
{
    CDossekDoc* doc = GetDossekDoc();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    kDrawing* scene = wb && sceneId ? wb->FindSceneById(sceneId) : nullptr;
    // Recorded even when no scene was found, so FollowFrame does not try the same missing id again
    // on every idle event.
    m_sceneId = sceneId;
    // The scene's layers are made ready for editing: its Field Measurements layer follows
    // [DrawingLayers] UseFieldMeasurements.
    if (scene)
        scene->UpgradeDiagramLayers();
    // Done for a null scene as well; the steps after the return below need a real one.
    m_edit->AttachDrawing(doc, wb, scene, this);
    SendMsg(m_grid, kGrid::kMsgRebuild, kGrid::kSceneShown);
    if (!scene)
        return;
    // A scene shown before comes back as the frame kept it when it was left; a zoom
    // beyond reason reads as 1.
    kLayer* active = scene->GetActiveLayer();
    int layerId = 0;
    double zoom = 1.0, centreX = 0, centreY = 0;
    if (m_frame.GetClientKind() == CFrameCommon::kClientLegacy &&
        m_frame.FindSceneViewState(sceneId, layerId, zoom, centreX, centreY)) {
        // A kept zoom of 2.5 is used as it is, while 2000000 becomes 1.
        m_edit->RestoreViewState(zoom > 1000000.0 ? 1.0 : zoom, centreX, centreY);
        // If the kept layer is no longer in the scene, the scene's own active layer stays the
        // choice.
        if (kLayer* kept = scene->FindLayerById(layerId))
            active = kept;
    }
    ActivateLayer(active ? active->GetName() : DefaultLayerName(*scene));
    // Properties and window state of the editing window.
    SendMsg(m_edit, kDrawingEditWnd::kMsgNewBounds);
    SendMsg(m_edit, kDrawingEditWnd::kMsgLayout);
}

wxWindow* CViewDgmEditor::GetSymbolDialog(const std::wstring& layer) const
{
    // The map holds weak references, so a dialog destroyed elsewhere reads as null, just like one
    // never made, and ActivateLayer then creates a new one.
    auto it = m_symbolDialogs.find(layer);
    return it == m_symbolDialogs.end() ? nullptr : it->second.get();
}

// Sets the layer on the scene at every call, but changes the symbol bar only when the layer's name
// differs from the last one. Moving between two scenes that both use "Symbols" therefore activates
// the layer in the new scene and keeps the dialog.
void CViewDgmEditor::ActivateLayer(std::wstring name)
{
    // The calls to the bar below may lead to another layer change; the flag drops it, so the swap
    // is not entered twice.
    if (m_activatingLayer)
        return;
    m_activatingLayer = true;
    kDrawing* scene = GetScene();
    if (scene) {
        scene->SetActiveLayer(name, &m_edit->GetToolContext());
        m_edit->Refresh();
    }
    if (name != m_layerName) {
        // The outgoing dialog gets the show/hide message with 1 before it is hidden; the incoming
        // one gets it with 0.
        if (wxWindow* old = m_currentDialog.get()) {
            if (auto* target = dynamic_cast<CMsgTarget*>(old))
                SendMsg(target, kMsgSymbolShowHide, 1, 0);
            old->Hide();
        }
        // Cleared first, so if no dialog can be made for the new layer, the old one does not
        // remain current.
        m_currentDialog = nullptr;
        m_layerName = name;
        ISymbolBarLink* bar = SymbolBarOf(m_frame);
        // The scene type is stored as text in property 82; no scene, or text that is not a number,
        // gives 0.
        const int sceneType = scene ? int(std::wcstol(scene->GetProperty(82).c_str(), nullptr, 10)) : 0;
        // Comes before the dialog is created, so the layer's filter is already set when a new
        // dialog is made.
        if (bar)
            bar->PrepareLayer(sceneType, name);
        wxWindow* dialog = GetSymbolDialog(name);
        // A dialog is made the first time its layer is needed and then reused under the layer's
        // name.
        if (!dialog && bar && GetDossekDoc()) {
            wxBusyCursor wait;
            dialog = bar->CreateSymbolDialog(*m_edit, sceneType, name);
            if (dialog)
                m_symbolDialogs[name] = dialog;
        }
        m_currentDialog = dialog;
        if (bar && dialog) {
            if (auto* target = dynamic_cast<CMsgTarget*>(dialog))
                SendMsg(target, kMsgSymbolShowHide, 0, 0);
            bar->SetActiveDialog(dialog);
            bar->SetLayer(name);
            bar->PopulateLayerTab();
            bar->ShowSearchBox(name == L"Symbols");
            if (name == L"Map")
                bar->RecalcLayout();
        }
    }
    m_activatingLayer = false;
}

LRESULT CViewDgmEditor::OnLayerTab(WPARAM index, LPARAM)
{
    // Ignores a tab message that arrives while an earlier one is still being handled.
    if (m_selectingTab)
        return 0;
    m_selectingTab = true;
    if (kDrawing* scene = m_edit->GetDrawing()) {
        std::vector<std::wstring> names;
        scene->GetLayerNames(names);
        // The tab index is a position in GetLayerNames, so the bar's tabs must keep that order.
        // WPARAM is unsigned, so an index of -1 becomes very large and fails this test too.
        if (index < names.size())
            ActivateLayer(names[index]);
    }
    m_selectingTab = false;
    return 0;
}

// Puts the scene on its starting layer and then tells the current symbol dialog to start. A zero
// first argument, or no attached scene, does nothing.
LRESULT CViewDgmEditor::OnStartLayer(WPARAM act, LPARAM which)
{
    kDrawing* scene = GetScene();
    if (!scene || !act || !m_sceneId)
        return 0;
    m_edit->ClearCommandButtons();
    std::vector<std::wstring> names;
    scene->GetLayerNames(names);
    if (!names.empty()) {
        std::wstring name = DefaultLayerName(*scene);
        // This is the scene's property 27, the name of its starting layer; the document's property
        // 27, used for the grid above, is the print setup.
        const std::wstring start = scene->GetProperty(27);
        if (!start.empty())
            name = start;
        // A starting layer that the scene does not have falls back to the first layer.
        if (std::find(names.begin(), names.end(), name) == names.end())
            name = names[0];
        ActivateLayer(name);
    }
    // Posted rather than sent, so the dialog acts after this handler has finished its layout.
    if (auto* dialog = dynamic_cast<CMsgTarget*>(m_currentDialog.get()); dialog && (which == 0 || which == 1))
        PostMsg(dialog->GetSafeHandle(), kMsgSymbolStart[which]);
    Place();
    return 0;
}

void CViewDgmEditor::OnClearSearch()
{
    if (ISymbolBarLink* bar = SymbolBarOf(m_frame))
        bar->ClearSearch();
}

bool CViewDgmEditor::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    // The editing window first, then the view.
    if (m_edit && m_edit->OnCmdMsg(id, code, extra, info))
        return true;
    // The first target that handles an id ends the search, so a command the editing window takes
    // never reaches the print commands or this view's own map.
    if (m_print.OnCmdMsg(id, code, extra, info))
        return true;
    return CMsgTarget::OnCmdMsg(id, code, extra, info);
}

LRESULT CViewDgmEditor::OnLegacyScene(WPARAM, LPARAM)
{
    // The drawing's address travels as the message result, and 0 means no drawing is attached.
    return LRESULT(reinterpret_cast<intptr_t>(m_edit->GetDrawing()));
}

LRESULT CViewDgmEditor::OnPrintLasso(WPARAM, MsgPayload* payload)
{
    const auto* record = dynamic_cast<ValuePayload<kShapePath>*>(payload);
    kDrawing* scene = GetScene();
    if (!record || !scene)
        return 0;
    const kShapePath& path = record->value;
    kShape* lasso = scene->GetShapeByPath(uint32_t(path.layerId), uint32_t(path.shapeId));
    CDossekDoc* doc = GetDossekDoc();
    // The cast fails for a missing shape as well as for one that is not a lasso, so a single test
    // covers both.
    if (!dynamic_cast<kLasso*>(lasso) || !doc || !doc->GetWorkbook())
        return 0;
    // Set before the command is posted: the command comes back through OnCmdMsg to m_print, whose
    // next print takes this area. The area names the scene and the lasso by id.
    m_print.SetPrintArea(kPrintArea{scene->GetId(), lasso->GetId()});
    PostCommand(GetSafeHandle(), CDossekViewPrint::kCmdPrint);
    return 0;
}

LRESULT CViewDgmEditor::OnViewsRestart(WPARAM, LPARAM)
{
    // With the name cleared, the next ActivateLayer call sets up the symbol bar again even for the
    // same layer.
    m_layerName.clear();
    return 0;
}

LRESULT CViewDgmEditor::OnReleaseScene(WPARAM, LPARAM)
{
    // The scene belongs to the old case's workbook; the frame's item is taken up again
    // once the new case is shown.
    m_edit->DetachDrawing();
    // If the old and the new case both have item 12 active, the ids would match and FollowFrame
    // would attach nothing; 0 makes them differ.
    m_sceneId = 0;
    return 0;
}

} // namespace ui
