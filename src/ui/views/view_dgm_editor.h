#pragma once
// CViewDgmEditor: the case frame's client view of a legacy diagram: the editing window
// (child 4116) with its two scroll bars (4124, 4125). It shows the scene the frame makes
// active, remembers each scene's zoom and centre while the case is open, and offers every
// command to the editing window before its own map.
#include <map>
#include <string>

#include <wx/weakref.h>

#include <wx/panel.h>
#include <wx/scrolbar.h>

#include "platform/cmd/msg_target.h"
#include "ui/frame/frame_common.h"
#include "ui/views/print_view_commands.h"

class CDossekDoc;
class kDrawing;

namespace ui {

class CFrameCommon;
class kDrawingEditWnd;
class kGrid;

class CViewDgmEditor : public wxPanel, public CMsgTarget, public ILegacySceneLeave, public ILegacyDrawingWindow {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr int kEditWndId = 4116, kHScrollId = 4124, kVScrollId = 4125;
    // Posted by a lasso's Print button with its path (ValuePayload<kShapePath>).
    static constexpr UINT kMsgPrintLasso = 1816;
    static constexpr UINT kMsgReleaseScene = 1747;
    // wParam non-zero: the shown scene starts again on its start layer (property 27, else
    // the layer it opens on); lParam 0 or 1 is passed to the layer's symbol dialog as 1740
    // or 1742.
    static constexpr UINT kMsgStartLayer = 1733;

    CViewDgmEditor(CFrameCommon& frame, wxWindow* parent, int id);
    ~CViewDgmEditor() override;

    // ---- document access ----
    CDossekDoc* GetDossekDoc() const;
    kDrawing* GetScene() const;
    kDrawingEditWnd* GetEditWnd() const { return m_edit; }
    kToolContext* GetDrawingToolContext() override;
    kGrid* GetGridWnd() const { return m_grid; }
    // Shows the scene with the id of the frame's case (0: none).
    void AttachScene(int sceneId);

    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

    // Makes a layer of the shown scene the active one and switches the symbol bar to
    // that layer's symbol dialog (made on first use).
    void ActivateLayer(std::wstring name);
    const std::wstring& GetLayerName() const { return m_layerName; }
    // The dialog of a layer while it lives (null otherwise).
    wxWindow* GetSymbolDialog(const std::wstring& layer) const;
    wxWindow* GetCurrentSymbolDialog() const { return m_currentDialog.get(); }
    const CDossekViewPrint& GetPrintCommands() const { return m_print; }
    bool LeaveScene(int sceneId, int& layerId, double& zoom, double& centreX, double& centreY) override;

private:
    LRESULT OnLayerTab(WPARAM index, LPARAM);
    LRESULT OnStartLayer(WPARAM act, LPARAM which);
    void OnClearSearch();
    void OnShowGrid();
    void OnUpdateShowGrid(CCmdUI* ui);
    LRESULT OnLegacyScene(WPARAM, LPARAM);
    LRESULT OnViewsRestart(WPARAM, LPARAM);
    // 1747: the case's document is about to be replaced; the scene is let go first.
    LRESULT OnReleaseScene(WPARAM, LPARAM);
    // 1816: the lasso at the path of the shown scene becomes the area of the next print,
    // which the view then starts (57607).
    LRESULT OnPrintLasso(WPARAM, MsgPayload* payload);
    // 1726 from the frame: the drawing's new extent moves the editing window's scroll
    // range; none, or an all-zero one (a change that measured nothing), leaves it.
    LRESULT OnDrawingChanged(WPARAM, MsgPayload* payload);
    void Place();
    void FollowFrame();

    CFrameCommon& m_frame;
    kDrawingEditWnd* m_edit = nullptr;
    kGrid* m_grid = nullptr;
    wxScrollBar* m_hbar = nullptr;
    wxScrollBar* m_vbar = nullptr;
    int m_sceneId = 0;
    CDossekViewPrint m_print;
    // One symbol dialog per layer name; a dialog dies with its window.
    std::map<std::wstring, wxWeakRef<wxWindow>> m_symbolDialogs;
    wxWeakRef<wxWindow> m_currentDialog;
    std::wstring m_layerName;
    bool m_activatingLayer = false;
    bool m_selectingTab = false;
};

} // namespace ui
