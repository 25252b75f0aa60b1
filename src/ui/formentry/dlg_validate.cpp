/*
 * Steps the user through the validation issues of a document and shows the message of the current
 * one. OnValidate collects the list and OnNext walks it, sending the entry view to each item; each
 * calls the other in one case, OnValidate when it found issues and OnNext when there are none. A
 * window state message makes the panel check the focused field again, apart from the collected
 * list. The path remembered after a clean run keeps that check from replacing the clean message at
 * once.
 */
#include "ui/formentry/dlg_validate.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/dcclient.h>

#include "core/res_string.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "forms/form_item.h"
#include "shapes/events.h"
#include "ui/base/small_controls.h"
#include "ui/formentry/form_entry_wnd.h"
#include "ui/formentry/view_form_entry.h"
#include "ui/frame/frame_common.h"

namespace ui {

namespace {
// The message of a validation without issues.
constexpr uint32_t kStrValidationClean = 8302;

// Red is the lowest byte, then green, then blue: 0x0000FF is pure red.
wxColour FromColorRef(int32_t c) { return wxColour(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)); }
} // namespace

BEGIN_MESSAGE_MAP(CDlgValidate, CMsgTarget)
    ON_COMMAND(CDlgValidate::kCmdNextIssue, OnNextCommand)
    ON_MESSAGE(FrameMsg::WindowState, OnWindowState)
END_MESSAGE_MAP()

CDlgValidate::CDlgValidate(CViewFormEntry& owner) : CUiPanel(kTemplateId), m_owner(owner) {}

bool CDlgValidate::Create(wxWindow* parent)
{
    if (!CreateFromTemplate(parent))
        return false;
    SetBackgroundColour(FromColorRef(kBackColor));
    // Events carry the toolkit's window ids, so they are mapped back to template ids before
    // comparing.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        const int id = TemplateIdOfWindow(e.GetId());
        if (id == kValidateId)
            OnValidate();
        else if (id == kNextId)
            OnNext();
        else
            e.Skip();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        LayoutMessage();
    });
    // The height LayoutMessage measures its first change against.
    m_lastClient = GetClientSize();
    return true;
}

void CDlgValidate::DeclareControls(ControlBinder& binder)
{
    binder.Bind(kMessageId, [this](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size,
                                   const DialogItem&) -> wxWindow* {
        m_message = new CColorStatic(p, wxId, pos, size);
        return m_message;
    });
}

// Initialisation fails without the message control, which DeclareControls creates.
bool CDlgValidate::OnInitDialog()
{
    if (!m_message)
        return false;
    m_message->m_textColor = kIssueColor;
    m_message->m_backColor = kBackColor;
    return true;
}

void CDlgValidate::LayoutMessage()
{
    const wxSize now = GetClientSize();
    if (m_message && GetParent()) {
        wxRect r = m_message->GetRect();
        // The bottom edge follows the panel's change in height: with the edge at 40 and the panel
        // growing from 50 to 70, it moves to 60. Top and left stay, the width comes from the
        // parent, and negative results are held at 0.
        const int bottom = std::max(0, r.GetBottom() + 1 + (now.y - m_lastClient.y));
        const int left = std::max(0, r.x);
        const int top = std::max(0, r.y);
        const int width = std::max(0, GetParent()->GetClientSize().x - kMessageRightGap);
        m_message->SetSize(left, top, width, std::max(top, bottom) - top);
        m_message->Refresh();
    }
    // Updated even when nothing was laid out, so a change is never counted twice.
    m_lastClient = now;
}

std::wstring CDlgValidate::MessageText() const { return m_message ? m_message->m_text : std::wstring(); }

int32_t CDlgValidate::MessageColor() const { return m_message ? m_message->m_textColor : 0; }

bool CDlgValidate::IsNextEnabled() const
{
    wxWindow* next = GetDlgItem(kNextId);
    return next && next->IsEnabled();
}

void CDlgValidate::SetMessage(const std::wstring& text, int32_t color)
{
    if (!m_message)
        return;
    m_message->m_text = text;
    m_message->m_textColor = color;
    m_message->Refresh();
}

void CDlgValidate::OnValidate()
{
    // Forgotten first, so that a clean field from an earlier run no longer silences
    // RefreshFieldMessage. Without a document the old issues and position remain.
    m_cleanPath.clear();
    if (m_message)
        m_message->Refresh();
    CDossekDoc* doc = m_owner.GetDocument();
    if (!doc)
        return;
    m_issues.clear();
    // One before the first issue, as OnNext steps forward before it shows.
    m_current = -1;
    doc->CollectValidationItems(32, m_issues);
    if (!m_issues.empty()) {
        OnNext();
        return;
    }
    if (wxWindow* next = GetDlgItem(kNextId))
        next->Enable(false);
    // The path stays empty when no item has the focus; then nothing is entered again below.
    if (kWndFormEntry* wnd = m_owner.GetEntryWnd())
        wnd->GetFocusedItemPath(m_cleanFormId, m_cleanPath);
    SetMessage(LoadResString(kStrValidationClean), kCleanColor);
    if (!m_cleanPath.empty()) {
        // The field being edited is entered again.
        const kValidationItem again{m_cleanFormId, m_cleanPath, {}};
        m_owner.GoToFormItem(again);
    }
}

void CDlgValidate::OnNext()
{
    // This cannot loop: OnValidate comes back here only with a list that is not empty.
    if (m_issues.empty()) {
        OnValidate();
        return;
    }
    const int last = int(m_issues.size()) - 1;
    std::wstring text;
    // With three issues m_current goes 0, 1, 2 and the button is disabled at 2. A further call
    // leaves m_current at 2, clears the message and goes to no item.
    if (m_current >= -1 && m_current < last) {
        ++m_current;
        text = m_issues[size_t(m_current)].message;
    }
    SetMessage(text, kIssueColor);
    if (wxWindow* next = GetDlgItem(kNextId))
        next->Enable(m_current < last);
    if (!text.empty())
        m_owner.GoToFormItem(m_issues[size_t(m_current)]);
}

void CDlgValidate::RefreshFieldMessage()
{
    kWndFormEntry* wnd = m_owner.GetEntryWnd();
    if (!wnd)
        return;
    int32_t formId = 0;
    std::vector<uint32_t> path;
    wnd->GetFocusedItemPath(formId, path);
    // The field focused at the clean validation keeps the clean message until the focus is on
    // another path.
    if (!path.empty() && path == m_cleanPath)
        return;
    std::wstring text;
    kDrawing* form = wnd->GetDrawing();
    // Text stays empty when there are no issues, nothing is focused or the path leads to something
    // other than a form item, and the old message is then cleared. The item is validated anew, so
    // the result follows its present value and not the message stored in m_issues.
    if (form && !path.empty() && !m_issues.empty())
        if (auto* item = dynamic_cast<formItem*>(form->FindByPath(path, 0, path.size()))) {
            kToolContext& tc = wnd->GetToolContext();
            const kParentResources resources(m_owner.GetDocument(), tc.workbook, form, &tc, static_cast<CMsgTarget*>(wnd));
            item->ValidateValue(&resources, text);
        }
    // Unchanged text is not set again, which spares a repaint on each window state message.
    if (text != MessageText()) {
        SetMessage(text, kIssueColor);
        Refresh();
    }
}

LRESULT CDlgValidate::OnWindowState(WPARAM, LPARAM)
{
    RefreshFieldMessage();
    return 0;
}

} // namespace ui
