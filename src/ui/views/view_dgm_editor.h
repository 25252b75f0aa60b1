#pragma once
// CViewDgmEditor: the case frame's client view of a legacy diagram: the editing window
// (child 4116) with its two scroll bars (4124, 4125). It shows the scene the frame makes
// active, remembers each scene's zoom and centre while the case is open, and offers every
// command to the editing window before its own map.
#include <map>

#include <wx/panel.h>
#include <wx/scrolbar.h>

#include "platform/cmd/msg_target.h"

class CDossekDoc;
class kDrawing;

namespace ui {

class CFrameCommon;
class kDrawingEditWnd;

class CViewDgmEditor : public wxPanel, public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr int kEditWndId = 4116, kHScrollId = 4124, kVScrollId = 4125;

    CViewDgmEditor(CFrameCommon& frame, wxWindow* parent, int id);
    ~CViewDgmEditor() override;

    // ---- document access ----
    CDossekDoc* GetDossekDoc() const;
    kDrawing* GetScene() const;
    kDrawingEditWnd* GetEditWnd() const { return m_edit; }
    // Shows the scene with the id of the frame's case (0: none).
    void AttachScene(int sceneId);

    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

private:
    LRESULT OnLegacyScene(WPARAM, LPARAM);
    LRESULT OnViewsRestart(WPARAM, LPARAM);
    void Place();
    void FollowFrame();
    void StoreViewState();

    struct ViewState {
        double zoom = 1.0, centreX = 0, centreY = 0;
    };
    CFrameCommon& m_frame;
    kDrawingEditWnd* m_edit = nullptr;
    wxScrollBar* m_hbar = nullptr;
    wxScrollBar* m_vbar = nullptr;
    int m_sceneId = 0;
    std::map<int, ViewState> m_states;
};

} // namespace ui
