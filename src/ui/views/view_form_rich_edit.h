#pragma once
// CFormRichEditView: the case frame's client view of one rich-text form item. The item's
// text is edited in a full-size rich-edit control and written back to the item (SETTEXT)
// when the user leaves it, before the document saves and before the commands that need
// the stored text. Scripts of a "scriptlog" case write their log lines into it (1882).
#include <cstdint>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "platform/cmd/cmd_document.h"
#include "platform/cmd/msg_target.h"
#include "ui/views/print_view_commands.h"
#include "shapes/events.h"

class CDossekDoc;
class kDrawing;

namespace ui {

class CFrameCommon;
class CFormRichEditCtrl;

class CFormRichEditView : public wxPanel, public CMsgTarget, public CDocumentView {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr int kCtrlId = 0xE900;
    static constexpr UINT kMsgStoreText = 1836, kMsgScriptLog = 1882;

    CFormRichEditView(CFrameCommon& frame, wxWindow* parent, int id);
    ~CFormRichEditView() override;

    CFormRichEditCtrl* GetControl() const { return m_ctrl; }
    // Shows the item the frame made active (its id, the form id as the further text).
    void ShowItem();
    // Writes the control's RTF to the item as an attribute change (nothing without an
    // item, or when the text was not changed since it was shown).
    void StoreText();
    // Lets go of the case (it is closing): the text is stored first.
    void ReleaseDocument();
    int GetFormId() const { return m_formId; }
    // The form holding the shown item (null when none) and the context changes to it
    // are made with.
    kDrawing* GetForm() const { return FindForm(); }
    kToolContext& GetToolContext() { return m_tc; }
    int GetItemId() const { return m_itemId; }

    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
    LRESULT SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The commands before which the text is stored (saving, printing, exports).
    static bool StoresBefore(UINT id);
    // The face and size of new text on activation: Arial, and 12 points unless the
    // case's formset file is "scriptlog" (without extension, any case); 0: unchanged.
    static int ActivationPointSize(const std::wstring& formsetFileName);

private:
    LRESULT OnViewsRestart(WPARAM, LPARAM);
    LRESULT OnStoreText(WPARAM, LPARAM);
    LRESULT OnScriptLog(WPARAM level, LPARAM line);
    LRESULT OnIgnoreMessage(WPARAM, LPARAM) { return 0; }
    void OnCut();
    void OnCopy();
    void OnPaste();
    void OnUndo();
    void OnSelectAll();
    void OnIgnore(UINT) {}
    void OnUpdateLeave(CCmdUI*) {}
    void OnUpdateEnable(CCmdUI* ui);
    void FollowFrame();
    void Activated();
    CDossekDoc* Document() const;
    kDrawing* FindForm() const;

    CFrameCommon& m_frame;
    CDossekViewPrint m_print;
    CFormRichEditCtrl* m_ctrl = nullptr;
    int m_formId = 0;
    int m_itemId = 0;
    std::vector<uint32_t> m_itemPath;
    // The case this view is registered with (views of a document get 1836).
    CDossekDoc* m_registered = nullptr;
    kToolContext m_tc;
    bool m_released = false;
};

} // namespace ui
