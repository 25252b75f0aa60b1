/*
 * Edits the text of one shape on a form's "Form Entry" layer in a rich-edit control that fills the
 * panel. The view polls its frame: idle and show events compare the frame's active item and form
 * ids with the ones held here, and a difference loads the new shape. Text travels back as a
 * SETTEXT attribute event carrying RTF, sent only while an item path is held and the control
 * reports a change. Hiding the panel, a restart, message 1836, release and certain commands
 * trigger that write. After release the document reads as null, so nothing more is loaded or
 * stored.
 */
#include "ui/views/view_form_rich_edit.h"

#include <cwchar>

#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_rich_text.h"
#include "platform/win32/unicode.h"
#include "ui/frame/frame_common.h"
#include "ui/views/form_rich_edit_ctrl.h"

namespace ui {

namespace {
constexpr uint32_t kCaretToEndFlag = 0x20000;
// Laid out as 0x00BBGGRR, so the low byte is red.
constexpr uint32_t kLogColorRed = 0x0000FF;
// Levels 0 to 9 are logged in red, 10 and above in black.
constexpr int kLogLevelBlack = 10;
} // namespace

// clang-format off
BEGIN_MESSAGE_MAP(CFormRichEditView, CMsgTarget)
    ON_MESSAGE(FrameMsg::ViewsRestart, OnViewsRestart)
    ON_MESSAGE(kMsgStoreText, OnStoreText)
    ON_MESSAGE(kMsgScriptLog, OnScriptLog)
    ON_MESSAGE(kRichEditModel::kMsgChanged, OnIgnoreMessage)
    ON_MESSAGE(kRichEditModel::kMsgContextMenu, OnIgnoreMessage)
    ON_COMMAND(57635, OnCut)
    ON_COMMAND(57634, OnCopy)
    ON_COMMAND(57637, OnPaste)
    ON_COMMAND(57643, OnUndo)
    ON_COMMAND(57642, OnSelectAll)
    ON_COMMAND_RANGE(33006, 33006, OnIgnore)
    ON_COMMAND_RANGE(57644, 57644, OnIgnore)
    ON_COMMAND_RANGE(40063, 40064, OnIgnore)
    ON_COMMAND_RANGE(40074, 40074, OnIgnore)
    ON_COMMAND_RANGE(33382, 33382, OnIgnore)
    ON_COMMAND_RANGE(33384, 33385, OnIgnore)
    ON_COMMAND_RANGE(40053, 40055, OnIgnore)
    ON_COMMAND_RANGE(40068, 40070, OnIgnore)
    ON_COMMAND_RANGE(40072, 40073, OnIgnore)
    ON_COMMAND_RANGE(40077, 40077, OnIgnore)
    ON_UPDATE_COMMAND_UI_RANGE(57634, 57635, OnUpdateLeave)
    ON_UPDATE_COMMAND_UI(57637, OnUpdateLeave)
    ON_UPDATE_COMMAND_UI_RANGE(57643, 57644, OnUpdateLeave)
    ON_UPDATE_COMMAND_UI(33382, OnUpdateLeave)
    ON_UPDATE_COMMAND_UI_RANGE(33384, 33385, OnUpdateLeave)
    ON_UPDATE_COMMAND_UI_RANGE(40053, 40055, OnUpdateLeave)
    ON_UPDATE_COMMAND_UI_RANGE(40068, 40070, OnUpdateLeave)
    ON_UPDATE_COMMAND_UI_RANGE(40072, 40073, OnUpdateEnable)
    ON_UPDATE_COMMAND_UI_RANGE(40608, 40609, OnUpdateEnable)
END_MESSAGE_MAP()
// clang-format on

CFormRichEditView::CFormRichEditView(CFrameCommon& frame, wxWindow* parent, int id) : wxPanel(parent, id), m_frame(frame), m_print(frame)
{
    m_ctrl = new CFormRichEditCtrl(this, WindowId(kCtrlId));
    // Child ids are window ids, not commands.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        m_ctrl->SetSize(GetClientSize());
        e.Skip();
    });
    // The view follows the frame by polling here, so a change of active item is picked up at the
    // next idle while the panel is shown.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        FollowFrame();
        e.Skip();
    });
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        if (e.IsShown())
            FollowFrame();
        else
            StoreText();
        e.Skip();
    });
}

CFormRichEditView::~CFormRichEditView()
{
    // The registered pointer is followed only while the frame's slot still holds the same
    // document; otherwise it is merely compared.
    if (m_registered && !m_released && *m_frame.GetDocumentSlot() == m_registered)
        m_registered->RemoveView(this);
}

CDossekDoc* CFormRichEditView::Document() const { return m_released ? nullptr : m_frame.GetCaseDocument(); }

kDrawing* CFormRichEditView::FindForm() const
{
    CDossekDoc* doc = Document();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    // Form id 0 means no form, so it is not looked up.
    return wb && m_formId ? wb->FindSceneById(m_formId) : nullptr;
}

bool CFormRichEditView::StoresBefore(UINT id)
{
    switch (id) {
    case 57603: // save
    case 57604: // save as
    case 57607: // print
    case 57609: // print preview
    case 57612: // send mail
    case 40011: // PDF
    case 40049: // briefing
        return true;
    default: return id >= 40159 && id <= 40170; // custom exports
    }
}

int CFormRichEditView::ActivationPointSize(const std::wstring& formsetFileName)
{
    std::wstring stem = formsetFileName;
    // Only the last extension goes: "ScriptLog.abc" becomes "ScriptLog" and gives 0, while an
    // empty name stays empty and gives 12.
    if (const size_t dot = stem.rfind(L'.'); dot != std::wstring::npos)
        stem.erase(dot);
    return GlobalUtil::EqualsNoCase(stem, L"scriptlog") ? 0 : 12;
}

void CFormRichEditView::FollowFrame()
{
    if (m_released || !IsShown() || m_frame.GetClientKind() != CFrameCommon::kClientRichText)
        return;
    const int item = int(std::wcstol(m_frame.GetActiveItemId().c_str(), nullptr, 10));
    const int form = int(std::wcstol(m_frame.GetActiveItemText3().c_str(), nullptr, 10));
    // Ids that are empty or not numeric parse as 0. The last test covers an item whose shape was
    // not found: its ids already match, but the empty path makes the lookup run again at the next
    // idle.
    if (item != m_itemId || form != m_formId || (m_itemPath.empty() && item))
        ShowItem();
}

void CFormRichEditView::ShowItem()
{
    m_itemId = int(std::wcstol(m_frame.GetActiveItemId().c_str(), nullptr, 10));
    m_formId = int(std::wcstol(m_frame.GetActiveItemText3().c_str(), nullptr, 10));
    // Emptied before the control is cleared, because StoreText does nothing without a path and so
    // cannot write the blank control into an item.
    m_itemPath.clear();
    m_ctrl->Clear();
    CDossekDoc* doc = Document();
    // Showing further items of the same document does not register the view again.
    if (doc && m_registered != doc) {
        doc->AddView(this);
        m_registered = doc;
    }
    kDrawing* form = FindForm();
    if (form)
        form->UnpackLayers();
    kLayer* layer = form ? form->FindLayer(L"Form Entry") : nullptr;
    kShape* shape = layer ? layer->FindShape(m_itemId) : nullptr;
    if (!shape)
        return;
    m_itemPath = {uint32_t(layer->GetId()), uint32_t(shape->GetId())};
    bool toEnd = false;
    // The flag works once: it is reset here, so showing the item again leaves the caret alone
    // unless something sets it anew.
    if (dynamic_cast<fiRichText*>(shape) && shape->Qry_Flag(0, kCaretToEndFlag)) {
        shape->Exec_FlagSet(0, kCaretToEndFlag, false);
        toEnd = true;
    }
    m_tc = kToolContext();
    m_tc.document = doc;
    // The document cannot be null here, since a shape is found only through a form, and a form
    // only through a document.
    m_tc.workbook = doc->GetWorkbook();
    m_tc.drawing = form;
    m_tc.owner = this;
    const std::wstring text = shape->GetText();
    if (!text.empty())
        m_ctrl->SetText(text);
    if (toEnd)
        m_ctrl->CaretToEnd();
    // Runs after the text and caret are in place, so the font applies at the final selection.
    Activated();
    m_ctrl->SetFocus();
}

void CFormRichEditView::Activated()
{
    // New text is Arial, 12 points unless this is a script log.
    kRichEditModel& model = m_ctrl->Model();
    model.SetSelectionFontName(L"Arial");
    CDossekDoc* doc = Document();
    if (const int points = ActivationPointSize(doc ? doc->GetDocProperty(DocPropertyId::FormsetFileName) : L""))
        model.SetSelectionFontSize(points);
}

void CFormRichEditView::StoreText()
{
    if (!m_ctrl || m_itemPath.empty() || !m_ctrl->IsChanged())
        return;
    kDrawing* form = FindForm();
    CDossekDoc* doc = Document();
    if (!form || !doc)
        return;
    const std::wstring rtf = m_ctrl->Model().GetRtf();
    const int32_t length = int32_t(m_ctrl->Model().GetTextLength());
    // The event points at m_tc, which ShowItem fills in the same pass that sets the path; a path
    // that is not empty therefore implies a prepared context.
    event_shapeAttrib ev(&m_tc, L"SETTEXT", L"", rtf, L"", length, 0, 0);
    // The view's own operation: no tool context above it, its frame as the window.
    ev.context = std::make_unique<kParentResources>(doc, doc->GetWorkbook(), form, nullptr,
                                                    static_cast<CMsgTarget*>(&m_frame));
    form->Exec_ShapeAttrib(ev, m_itemPath);
    // Marks the text as stored, so a second trigger, such as release after hiding, returns early
    // instead of sending the same event again.
    m_ctrl->SetChanged(false);
    doc->SetModifiedFlag(true);
}

void CFormRichEditView::ReleaseDocument()
{
    // Must precede setting m_released: from then on Document() returns null and StoreText would
    // give up without writing.
    StoreText();
    if (m_registered && *m_frame.GetDocumentSlot() == m_registered)
        m_registered->RemoveView(this);
    m_registered = nullptr;
    m_itemPath.clear();
    m_formId = m_itemId = 0;
    m_released = true;
}

LRESULT CFormRichEditView::OnViewsRestart(WPARAM, LPARAM)
{
    // Stores while the path and form id still name the item. With the ids then zeroed, the next
    // idle sees a mismatch with the frame's active item and loads it afresh.
    StoreText();
    m_itemPath.clear();
    m_formId = m_itemId = 0;
    m_ctrl->Clear();
    return 0;
}

LRESULT CFormRichEditView::OnStoreText(WPARAM, LPARAM)
{
    StoreText();
    return 0;
}

LRESULT CFormRichEditView::OnScriptLog(WPARAM level, LPARAM line)
{
    // The message carries a pointer to a null-terminated wide string, which must stay valid until
    // this handler returns.
    const wchar_t* text = reinterpret_cast<const wchar_t*>(line);
    if (!text || !m_ctrl)
        return 0;
    m_ctrl->ReplaceSelNoUndo(text);
    // The format of what follows the line.
    kRichEditModel& model = m_ctrl->Model();
    model.SetSelectionFontSize(9);
    model.SetSelectionFontName(L"Arial");
    // Compared unsigned: a negative level is black.
    model.SetSelectionColor(uint32_t(level) < uint32_t(kLogLevelBlack) ? kLogColorRed : 0);
    return 0;
}

LRESULT CFormRichEditView::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return SendMsg(this, msg, wParam, lParam);
}

void CFormRichEditView::OnCut() { m_ctrl->Cut(); }
void CFormRichEditView::OnCopy() { m_ctrl->Copy(); }
void CFormRichEditView::OnPaste() { m_ctrl->Paste(); }
void CFormRichEditView::OnUndo() { m_ctrl->Undo(); }
void CFormRichEditView::OnSelectAll() { m_ctrl->SelectAll(); }
void CFormRichEditView::OnUpdateEnable(CCmdUI* ui) { ui->Enable(true); }

bool CFormRichEditView::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    // Only a real command stores; a call with info set merely asks for the handler. Storing comes
    // before routing, so whichever handler runs finds the current text in the item.
    if (code == CN_COMMAND && !info && StoresBefore(id))
        StoreText();
    // The view's own message map goes first, and the print commands see only what it leaves
    // unhandled.
    if (CMsgTarget::OnCmdMsg(id, code, extra, info))
        return true;
    return m_print.OnCmdMsg(id, code, extra, info);
}

} // namespace ui
