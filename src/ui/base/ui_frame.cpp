#include "ui/base/ui_frame.h"

#include <algorithm>

#include <wx/app.h>

namespace ui {

namespace {

std::vector<CUiFrame*> g_frames;
CUiFrame* g_main = nullptr;
std::function<void()> g_onLast;

void ForEachTarget(wxWindow* w, const std::function<void(CMsgTarget&)>& fn)
{
    for (wxWindow* child : w->GetChildren()) {
        if (auto* t = dynamic_cast<CMsgTarget*>(child))
            fn(*t);
        else
            ForEachTarget(child, fn); // plain wx windows pass through to their children
    }
}

} // namespace

CUiFrame::CUiFrame(wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, wxID_ANY, title, pos, size, style)
{
    g_frames.push_back(this);
    if (!g_main)
        g_main = this;
    Bind(wxEVT_MENU, &CUiFrame::OnMenu, this, 1, 0xFFFF);
    Bind(wxEVT_UPDATE_UI, &CUiFrame::OnUpdateUI, this, 1, 0xFFFF);
}

CUiFrame::~CUiFrame()
{
    std::erase(g_frames, this);
    if (g_main == this)
        g_main = g_frames.empty() ? nullptr : g_frames.front();
    if (g_frames.empty()) {
        if (g_onLast)
            g_onLast();
        else if (wxTheApp)
            wxTheApp->ExitMainLoop();
    }
}

const std::vector<CUiFrame*>& CUiFrame::Frames() { return g_frames; }
CUiFrame* CUiFrame::MainFrame() { return g_main; }
void CUiFrame::SetMainFrame(CUiFrame* frame) { g_main = frame; }
void CUiFrame::SetOnLastFrameClosed(std::function<void()> fn) { g_onLast = std::move(fn); }

void CUiFrame::ForEachChild(const std::function<void(CMsgTarget&)>& fn) { ForEachTarget(this, fn); }

void CUiFrame::OnMenu(wxCommandEvent& event)
{
    if (!RouteCommand(UINT(event.GetId())))
        event.Skip();
}

void CUiFrame::OnUpdateUI(wxUpdateUIEvent& event)
{
    CWxUpdateCmdUI ui(UINT(event.GetId()), event);
    ui.DoUpdate(this, true);
}

void CWxUpdateCmdUI::Enable(bool on)
{
    CCmdUI::Enable(on);
    m_event.Enable(on);
}

void CWxUpdateCmdUI::SetCheck(int check)
{
    CCmdUI::SetCheck(check);
    m_event.Check(check != 0);
}

void CWxUpdateCmdUI::SetText(const std::wstring& text)
{
    CCmdUI::SetText(text);
    m_event.SetText(wxString(text));
}

} // namespace ui
