#include "ui/base/drag_session.h"

#include <wx/window.h>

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

IDropTarget* FindDropTarget(const wxPoint& screen)
{
    for (wxWindow* w = wxFindWindowAtPoint(screen); w; w = w->GetParent()) {
        if (auto* target = dynamic_cast<IDropTarget*>(w))
            return target;
        if (w->IsTopLevel())
            break;
    }
    return nullptr;
}

void DragSession::Begin()
{
    m_source->Bind(wxEVT_LEFT_UP, &DragSession::OnSourceUp, this);
    m_source->Bind(wxEVT_MOUSE_CAPTURE_LOST, &DragSession::OnSourceCaptureLost, this);
    m_source->Bind(wxEVT_KEY_DOWN, &DragSession::OnSourceKey, this);
    if (!m_source->HasCapture())
        m_source->CaptureMouse();
    m_source->SetCursor(wxCursor(wxCURSOR_HAND));
}

std::unique_ptr<DragSession> DragSession::Release()
{
    if (wxWindow* source = m_source.get()) {
        source->Unbind(wxEVT_LEFT_UP, &DragSession::OnSourceUp, this);
        source->Unbind(wxEVT_MOUSE_CAPTURE_LOST, &DragSession::OnSourceCaptureLost, this);
        source->Unbind(wxEVT_KEY_DOWN, &DragSession::OnSourceKey, this);
        if (source->HasCapture())
            source->ReleaseMouse();
        source->SetCursor(wxNullCursor);
    }
    std::unique_ptr<DragSession> self = std::move(ActiveDragSession());
    return self;
}

bool DragSession::DropAt(const wxPoint& screen)
{
    std::unique_ptr<DragSession> self = Release();
    IDropTarget* target = FindDropTarget(screen);
    const bool taken = target && target->OnDragDrop(m_data, screen);
    if (m_onEnd)
        m_onEnd(taken);
    return taken;
}

void DragSession::Cancel()
{
    std::unique_ptr<DragSession> self = Release();
    if (m_onEnd)
        m_onEnd(false);
}

void DragSession::OnSourceUp(wxMouseEvent& e)
{
    if (wxWindow* source = m_source.get())
        DropAt(source->ClientToScreen(e.GetPosition()));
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
    if (!source || ActiveDragSession())
        return false;
    ActiveDragSession() = std::make_unique<DragSession>(source, std::move(data));
    ActiveDragSession()->m_onEnd = std::move(onEnd);
    ActiveDragSession()->Begin();
    return true;
}

} // namespace ui
