/*
 * Carries a drag between windows of the program, with one session at a time held in a
 * function-local static. StartDrag stores the session and ties it to the source's mouse and key
 * events; motion goes through MoveTo, and a button release, Escape or lost capture ends the drag
 * through DropAt or Cancel. Both endings begin with Release, which hands ownership to a local, so
 * the object outlives the callbacks it still has to make. The target is a raw pointer kept beside
 * a weak reference to its window, which tells whether the pointer may still be used.
 */
#include "ui/base/drag_session.h"

#include <wx/cursor.h>
#include <wx/image.h>
#include <wx/window.h>

#include "ui/base/icons.h"

namespace ui {

namespace {
std::unique_ptr<DragSession>& ActiveDragSession()
{
    static std::unique_ptr<DragSession> session;
    return session;
}
} // namespace

DragSession* DragSession::Current() { return ActiveDragSession().get(); }

DragSession::DragSession(wxWindow* source, DragData data) : m_source(source), m_data(std::move(data)) {}

DragSession::~DragSession() = default;

IDropTarget* FindDropTarget(const wxPoint& screen, wxWindow** window)
{
    if (window)
        *window = nullptr;
    // Each window is tested before its parent, so the innermost target wins.
    for (wxWindow* w = wxFindWindowAtPoint(screen); w; w = w->GetParent()) {
        if (auto* target = dynamic_cast<IDropTarget*>(w)) {
            if (window)
                *window = w;
            return target;
        }
        // The top-level window has itself been tested by now. Going further would let a dialog
        // pass the drop on to the window that owns it.
        if (w->IsTopLevel())
            break;
    }
    return nullptr;
}

void DragSession::Begin()
{
    // Release must unbind these same methods with the same object, or the source would call into a
    // destroyed session.
    m_source->Bind(wxEVT_LEFT_UP, &DragSession::OnSourceUp, this);
    m_source->Bind(wxEVT_MOTION, &DragSession::OnSourceMotion, this);
    m_source->Bind(wxEVT_MOUSE_CAPTURE_LOST, &DragSession::OnSourceCaptureLost, this);
    m_source->Bind(wxEVT_KEY_DOWN, &DragSession::OnSourceKey, this);
    // With the capture, the source goes on getting motion and the button release while the pointer
    // is over other windows.
    if (!m_source->HasCapture())
        m_source->CaptureMouse();
    wxImage image;
    if (!m_data.cursorName.empty() && LoadCursorImage(std::string(m_data.cursorName.begin(), m_data.cursorName.end()), 32, image))
        m_named = wxCursor(image);
    m_feedback = m_named.IsOk() ? Feedback::Named : Feedback::Copy;
    m_source->SetCursor(m_named.IsOk() ? m_named : wxCursor(wxCURSOR_HAND));
}

std::unique_ptr<DragSession> DragSession::Release()
{
    if (wxWindow* source = m_source.get()) {
        source->Unbind(wxEVT_LEFT_UP, &DragSession::OnSourceUp, this);
        source->Unbind(wxEVT_MOTION, &DragSession::OnSourceMotion, this);
        source->Unbind(wxEVT_MOUSE_CAPTURE_LOST, &DragSession::OnSourceCaptureLost, this);
        source->Unbind(wxEVT_KEY_DOWN, &DragSession::OnSourceKey, this);
        if (source->HasCapture())
            source->ReleaseMouse();
        source->SetCursor(wxNullCursor);
    }
    // Emptying the static before the ending's callbacks makes Current() null in them and lets
    // onEnd start another drag.
    std::unique_ptr<DragSession> self = std::move(ActiveDragSession());
    return self;
}

void DragSession::LeaveTarget()
{
    // The fields are copied and cleared first, so a call back into the session from OnDragLeave
    // finds no target. A target whose window is gone is dropped without a call.
    IDropTarget* over = m_over;
    const bool alive = m_overWindow.get() != nullptr;
    m_over = nullptr;
    m_overWindow = nullptr;
    m_effect = kDropEffectNone;
    if (over && alive)
        over->OnDragLeave();
}

int DragSession::MoveTo(const wxPoint& screen)
{
    wxWindow* window = nullptr;
    IDropTarget* target = FindDropTarget(screen, &window);
    // The window test also catches a target destroyed in mid-drag: a new one at the same address
    // still hears enter.
    if (target != m_over || !m_overWindow.get()) {
        LeaveTarget();
        if (target) {
            m_over = target;
            m_overWindow = window;
            m_effect = target->OnDragEnter(m_data, screen);
        }
    }
    // Tested again because OnDragEnter may have destroyed the window. The answer to over replaces
    // the answer to enter.
    if (m_over && m_overWindow.get())
        m_effect = m_over->OnDragOver(screen);
    ShowEffectCursor();
    return m_effect;
}

void DragSession::ShowEffectCursor()
{
    wxWindow* source = m_source.get();
    if (!source)
        return;
    // A named cursor the library has replaces the default feedback, refusals included.
    if (m_named.IsOk()) {
        m_feedback = Feedback::Named;
        source->SetCursor(m_named);
    } else if (m_effect == kDropEffectNone) {
        m_feedback = Feedback::Refused;
        source->SetCursor(wxCursor(wxCURSOR_NO_ENTRY));
    } else {
        m_feedback = Feedback::Copy;
        source->SetCursor(wxCursor(wxCURSOR_HAND));
    }
}

bool DragSession::DropAt(const wxPoint& screen)
{
    std::unique_ptr<DragSession> self = Release();
    wxWindow* window = nullptr;
    IDropTarget* target = FindDropTarget(screen, &window);
    // A target the drag did not enter before (a drop without moves) hears enter first.
    if (target && (target != m_over || !m_overWindow.get())) {
        LeaveTarget();
        m_over = target;
        m_overWindow = window;
        m_effect = target->OnDragEnter(m_data, screen);
    }
    bool taken = false;
    // The last effect answered decides: a refusing target hears leave in place of the drop.
    if (target && m_effect != kDropEffectNone)
        taken = target->OnDragDrop(m_data, screen);
    else if (target)
        target->OnDragLeave();
    m_over = nullptr;
    m_overWindow = nullptr;
    if (m_onEnd)
        m_onEnd(taken);
    return taken;
}

void DragSession::Cancel()
{
    std::unique_ptr<DragSession> self = Release();
    LeaveTarget();
    if (m_onEnd)
        m_onEnd(false);
}

void DragSession::OnSourceUp(wxMouseEvent& e)
{
    // The session is destroyed when DropAt returns, so nothing after the call may touch a member.
    if (wxWindow* source = m_source.get())
        DropAt(source->ClientToScreen(e.GetPosition()));
}

void DragSession::OnSourceMotion(wxMouseEvent& e)
{
    e.Skip();
    if (wxWindow* source = m_source.get())
        MoveTo(source->ClientToScreen(e.GetPosition()));
}

void DragSession::OnSourceCaptureLost(wxMouseCaptureLostEvent&) { Cancel(); }

void DragSession::OnSourceKey(wxKeyEvent& e)
{
    if (e.GetKeyCode() == WXK_ESCAPE)
        Cancel();
    else
        e.Skip();
}

bool StartDrag(wxWindow* source, DragData data, std::function<void(bool)> onEnd)
{
    // On this path onEnd is never called; the false result is the only notice.
    if (!source || ActiveDragSession())
        return false;
    ActiveDragSession() = std::make_unique<DragSession>(source, std::move(data));
    ActiveDragSession()->m_onEnd = std::move(onEnd);
    ActiveDragSession()->Begin();
    return true;
}

} // namespace ui
