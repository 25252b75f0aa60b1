#pragma once
// CViewFormEntry: the case frame's client view of a form page: the form-entry window
// (child 4117) with its two scroll bars and, for cases, the validation bar along the
// bottom. It shows the form the frame makes active, ends editing before the frame
// switches pages, and offers every command to the window before its own map. Tab past
// the last item goes on to the next form page. Forms holding light-sequence fields show
// the icon palette of signal layouts and lamps on the right.
#include <memory>

#include <wx/panel.h>
#include <wx/scrolbar.h>

#include "platform/cmd/cmd_document.h"
#include "platform/cmd/msg_target.h"
#include "ui/views/print_view_commands.h"

class CDossekDoc;
class kDrawing;
class kWrkBk;
struct kValidationItem;

namespace ui {

class CDlgValidate;
class CFrameCommon;
class kWndFormEntry;
class kWndIcons;

class CViewFormEntry : public wxPanel, public CMsgTarget, public CDocumentView {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr int kEntryWndId = 4117, kHScrollId = 4124, kVScrollId = 4125, kIconsId = 1999;

    CViewFormEntry(CFrameCommon& frame, wxWindow* parent, int id);
    ~CViewFormEntry() override;

    kWndFormEntry* GetEntryWnd() const { return m_wnd; }
    CDlgValidate* GetValidationBar() const { return m_bar; }
    kWndIcons* GetIconPalette() const { return m_icons; }
    bool IconPaneShown() const { return m_iconPaneShown; }
    // The active layer of the form shown; empty while none is.
    const std::wstring& LayerName() const { return m_layerName; }
    // The palette's width while shown: a bar's width, the symbol icon cell and two thirds
    // of a bar's width.
    int IconPaneWidth() const;
    // The icons workbook of the signal palette, read from "&sysfldr\FormTools\ltseq" with
    // the symbol-file extension; its "*Icons*" scene is built when it has none. Null
    // when the file cannot be read.
    static std::unique_ptr<kWrkBk> LoadIconsWorkbook(const std::wstring& path);
    CDossekDoc* GetDocument() const;
    // Shows the item of an issue: the frame switches to its form first when another is
    // shown, then the item's field is edited.
    void GoToFormItem(const kValidationItem& item);
    // Shows the form with the id of the frame's case (0: none).
    void AttachForm(int sceneId);
    // Lets go of the form while the scenes still stand (before the case closes); the view
    // shows nothing afterwards.
    void ReleaseForm();
    // Lets go of the form when it is that scene (about to be deleted); the view takes up
    // the frame's form again when it is next shown.
    void LetGoOfScene(int sceneId);
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

    // CDocumentView: the case saved under a new name tells the shown form (its items
    // showing the case's name); any update repaints the form.
    LRESULT SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnUpdate(CDocumentView* sender, LPARAM hint) override;

private:
    LRESULT OnViewsRestart(WPARAM, LPARAM);
    LRESULT OnWindowState(WPARAM, LPARAM);
    LRESULT OnFormControls(WPARAM rebuilt, LPARAM);
    void OnIgnore() {}
    void OnNextIssue();
    // The bar is shown for cases except those of "birs" formsets.
    bool WantsValidationBar() const;
    void Place();
    void FollowFrame();
    void OpenViewport(int index);
    // Shows the palette when the form holds light-sequence fields, hides it otherwise.
    void ShowIconPalette(kDrawing* form);

    CFrameCommon& m_frame;
    kWndFormEntry* m_wnd = nullptr;
    wxScrollBar* m_hbar = nullptr;
    wxScrollBar* m_vbar = nullptr;
    CDlgValidate* m_bar = nullptr;
    kWndIcons* m_icons = nullptr;
    std::unique_ptr<kWrkBk> m_iconsBook;
    bool m_iconPaneShown = false;
    CDossekViewPrint m_print;
    int m_sceneId = 0;
    std::wstring m_layerName;
    bool m_released = false;
    CDossekDoc* m_registered = nullptr;  // the document this view is a view of
    CDossekDoc** m_docSlot = nullptr;     // the frame's document slot
    bool m_navigating = false;  // a go-to-item is switching the form
};

} // namespace ui
