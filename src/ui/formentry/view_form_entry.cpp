#include "ui/formentry/view_form_entry.h"

#include <algorithm>
#include <cwchar>

#include <wx/settings.h>

#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "forms/fi_rich_text.h"
#include "ui/base/ui_dialog.h"
#include "ui/formentry/form_entry_wnd.h"
#include "ui/frame/frame_common.h"

namespace ui {

namespace {
constexpr int kFormSceneType = 1;
}

BEGIN_MESSAGE_MAP(CViewFormEntry, CMsgTarget)
    ON_MESSAGE(FrameMsg::ViewsRestart, OnViewsRestart)
END_MESSAGE_MAP()

CViewFormEntry::CViewFormEntry(CFrameCommon& frame, wxWindow* parent, int id) : wxPanel(parent, id), m_frame(frame)
{
    m_wnd = new kWndFormEntry(this, WindowId(kEntryWndId));
    m_hbar = new wxScrollBar(this, WindowId(kHScrollId), wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    m_vbar = new wxScrollBar(this, WindowId(kVScrollId), wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    m_wnd->SetScrollBars(m_hbar, m_vbar);
    m_wnd->onPageEnd = [this](bool next) { GoToPage(next); };
    m_wnd->onOpenViewport = [this](int index) { OpenViewport(index); };
    // Child ids are window ids, not commands.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Place();
        e.Skip();
    });
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        FollowFrame();
        e.Skip();
    });
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        if (e.IsShown())
            FollowFrame();
        else
            m_wnd->EndEditing();
        e.Skip();
    });
}

CViewFormEntry::~CViewFormEntry()
{
    if (!m_released)
        m_wnd->DetachForm();
}

void CViewFormEntry::Place()
{
    const wxSize s = GetClientSize();
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    const int hbar = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
    m_wnd->SetSize(0, 0, std::max(0, s.x - bar), std::max(0, s.y - hbar));
    m_hbar->SetSize(0, std::max(0, s.y - hbar), std::max(0, s.x - bar), hbar);
    m_vbar->SetSize(std::max(0, s.x - bar), 0, bar, std::max(0, s.y - hbar));
}

void CViewFormEntry::FollowFrame()
{
    if (m_released || !IsShown() || m_frame.GetClientKind() != CFrameCommon::kClientForm)
        return;
    const int id = int(std::wcstol(m_frame.GetActiveItemId().c_str(), nullptr, 10));
    if (id != m_sceneId || (id && !m_wnd->GetDrawing()))
        AttachForm(id);
}

void CViewFormEntry::ReleaseForm()
{
    m_wnd->DetachForm();
    m_released = true;
}

void CViewFormEntry::AttachForm(int sceneId)
{
    m_sceneId = sceneId;
    m_wnd->SetForm(m_frame.GetCaseDocument(), sceneId, 1, this);
}

void CViewFormEntry::GoToPage(bool next)
{
    CDossekDoc* doc = m_frame.GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    if (!wb)
        return;
    const int n = wb->GetSceneCount();
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (wb->GetSceneAt(i)->GetId() == m_sceneId)
            at = i;
    if (at < 0)
        return;
    for (int i = at + (next ? 1 : -1); i >= 0 && i < n; i += next ? 1 : -1) {
        kDrawing* scene = wb->GetSceneAt(i);
        if (int(std::wcstol(scene->GetProperty(82).c_str(), nullptr, 10)) == kFormSceneType) {
            m_frame.ActivateScene(*scene);
            return;
        }
    }
}

void CViewFormEntry::OpenViewport(int index)
{
    // A rich-text field is edited in the frame's rich-text view.
    auto* rich = dynamic_cast<fiRichText*>(m_wnd->ItemOf(index));
    if (rich && !rich->Qry_NotEditable())
        m_frame.ActivateClientItem(CFrameCommon::kClientRichText, std::to_wstring(rich->GetId()), rich->GetName(), 0,
                                   std::to_wstring(m_sceneId), L"");
}

LRESULT CViewFormEntry::OnViewsRestart(WPARAM, LPARAM)
{
    m_wnd->EndEditing();
    return 0;
}

bool CViewFormEntry::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    if (m_wnd && m_wnd->OnCmdMsg(id, code, extra, info))
        return true;
    return CMsgTarget::OnCmdMsg(id, code, extra, info);
}

} // namespace ui
