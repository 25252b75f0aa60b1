/*
 * Keeps a process-wide list of open frames and turns their menu, key, update and close events into
 * routed commands. Menu ids are mapped back to template ids and keys are looked up in the frame's
 * accelerator table; both pass a busy check before RouteCommand. Update events are answered
 * through CWxUpdateCmdUI, which passes each result on to the wx event. The constructor registers a
 * frame and the destructor removes it; the last one to go runs the installed callback, ends the
 * main loop or leaves a flag for start-up.
 */
#include "ui/base/ui_frame.h"

#include <algorithm>

#include <wx/app.h>

#include "core/log.h"
#include "platform/resources/resource_library.h"
#include "ui/base/busy_pump.h"
#include "ui/base/core/id_map.h"
#include "ui/base/core/vk_map.h"
#include "ui/base/ui_dialog.h"

namespace ui {

namespace {

std::vector<CUiFrame*> g_frames;
CUiFrame* g_main = nullptr;
std::function<void()> g_onLast;
bool g_closedBeforeLoop = false;

// The walk stops at the first target on each branch: with a plain panel holding target A, which
// holds target B, `fn` gets A only.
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
    // A new frame gives the loop something to run for again, so an earlier close during start-up
    // no longer counts.
    g_closedBeforeLoop = false;
    if (!g_main)
        g_main = this;
    // Every id: commands wx cannot take as they are come with reserved (negative) ids.
    Bind(wxEVT_MENU, &CUiFrame::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &CUiFrame::OnUpdateUI, this);
    Bind(wxEVT_CHAR_HOOK, &CUiFrame::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CUiFrame::OnClose, this);
}

CUiFrame::~CUiFrame()
{
    // Removal comes first, so front() below cannot hand the main slot to the frame being
    // destroyed.
    std::erase(g_frames, this);
    if (g_main == this)
        g_main = g_frames.empty() ? nullptr : g_frames.front();
    if (g_frames.empty()) {
        if (g_onLast)
            g_onLast();
        else if (wxTheApp && !wxApp::IsMainLoopRunning())
            g_closedBeforeLoop = true;  // an exit asked for now would be lost
        else if (wxTheApp)
            wxTheApp->ExitMainLoop();
    }
}

const std::vector<CUiFrame*>& CUiFrame::Frames() { return g_frames; }
CUiFrame* CUiFrame::MainFrame() { return g_main; }
void CUiFrame::SetMainFrame(CUiFrame* frame) { g_main = frame; }
void CUiFrame::SetOnLastFrameClosed(std::function<void()> fn) { g_onLast = std::move(fn); }
bool CUiFrame::ClosedBeforeMainLoop() { return g_closedBeforeLoop; }

void CUiFrame::ForEachChild(const std::function<void(CMsgTarget&)>& fn) { ForEachTarget(this, fn); }

bool CUiFrame::RouteFrameCommand(UINT id)
{
    if (RefuseWhileBusy(id))
        return false;
    return RouteCommand(id);
}

bool CUiFrame::LoadAccelerators(int id)
{
    const ResourceLibrary* lib = ResourceLibrary::Current();
    std::optional<std::vector<AccelEntry>> entries = lib ? lib->LoadAccelerators(id) : std::nullopt;
    // Covers both no current library and a missing table; the table loaded before stays in use.
    if (!entries) {
        LOG_SCOPE(Log::ERR, "CUiFrame::LoadAccelerators", "Accelerator table " + std::to_string(id) + " not available");
        return false;
    }
    m_accel = AccelChordMap(*entries);
    return true;
}

std::optional<uint16_t> CUiFrame::CommandOfKey(const wxKeyEvent& event) const
{
    if (m_inputSuspended)
        return std::nullopt;
    const uint16_t vk = VkFromKeysym(event.GetRawKeyCode(), event.GetRawKeyFlags());
    if (!vk)
        return std::nullopt;
    uint8_t mods = 0;
    if (event.ControlDown())
        mods |= kModCtrl;
    if (event.ShiftDown())
        mods |= kModShift;
    if (event.AltDown())
        mods |= kModAlt;
    return m_accel.Find(vk, mods);
}

void CUiFrame::OnCharHook(wxKeyEvent& event)
{
    if (std::optional<uint16_t> cmd = CommandOfKey(event)) {
        RouteFrameCommand(*cmd);
        return; // the key is used, also when refused
    }
    // Without Skip, wx would send no further key events and the focused control would never get
    // the typing.
    event.Skip();
}

void CUiFrame::OnClose(wxCloseEvent& event)
{
    // A close that cannot be vetoed goes on to OnFrameClose even during an operation.
    if (CBusyScope::Active() && event.CanVeto()) {
        LOG_SCOPE(Log::WRN, "CUiFrame::OnClose", "Close refused while an operation is running");
        event.Veto();
        return;
    }
    OnFrameClose(event);
}

bool CloseFrame(CUiFrame& frame, bool force)
{
    // The old value is restored rather than false, so a nested CloseFrame leaves the flag set for
    // the outer one. Writing to the frame after Close relies on wx deleting top-level windows
    // later, not inside the call.
    const bool before = frame.m_programClose;
    frame.m_programClose = true;
    const bool closed = frame.Close(force);
    frame.m_programClose = before;
    return closed;
}

void CUiFrame::OnMenu(wxCommandEvent& event)
{
    const int wxId = event.GetId();
    const UINT id = UINT(TemplateIdOfWindow(wxId));
    if (wxId == wxID_ANY || int(id) <= 0) {
        event.Skip();
        return;
    }
    // Checked here instead of through RouteFrameCommand, whose false does not tell a refused
    // command from an unhandled one: a refused command ends here, an unhandled one is skipped on
    // to other handlers.
    if (RefuseWhileBusy(id))
        return;
    if (!RouteCommand(id))
        event.Skip();
}

void CUiFrame::OnUpdateUI(wxUpdateUIEvent& event)
{
    const int id = TemplateIdOfWindow(event.GetId());
    if (id <= 0) {
        event.Skip();
        return;
    }
    CWxUpdateCmdUI ui(UINT(id), event);
    // While an operation runs the item is greyed without asking the command's handlers.
    if (CBusyScope::Active())
        ui.Enable(false);
    else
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
    // The wx event takes a bool here, so a check of 2 shows the same as 1.
    m_event.Check(check != 0);
}

void CWxUpdateCmdUI::SetText(const std::wstring& text)
{
    CCmdUI::SetText(text);
    m_event.SetText(wxString(text));
}

} // namespace ui
