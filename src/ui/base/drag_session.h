#pragma once
// Drags inside the program: the source starts a session with its data; the window under
// the pointer at the release that implements IDropTarget (or its nearest such parent)
// receives the data at that point. The source's window holds the mouse meanwhile.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace ui {

struct DragData {
    std::wstring format;  // registered format name
    std::vector<uint8_t> bytes;
};

class IDropTarget {
public:
    virtual ~IDropTarget() = default;
    // The data dropped at a screen point; true when taken (a copy).
    virtual bool OnDragDrop(const DragData& data, const wxPoint& screen) = 0;
};

class DragSession {
public:
    // The session in progress, or null.
    static DragSession* Current();
    const DragData& Data() const { return m_data; }
    // Ends the session with a drop at the screen point: true when a target took it.
    bool DropAt(const wxPoint& screen);
    // Ends the session without a drop.
    void Cancel();
    ~DragSession();

    DragSession(wxWindow* source, DragData data);

private:
    friend bool StartDrag(wxWindow* source, DragData data, std::function<void(bool)> onEnd);
    void Begin();
    // Lets go of the source; the session object is destroyed by the caller after.
    std::unique_ptr<DragSession> Release();
    void OnSourceUp(class wxMouseEvent& e);
    void OnSourceCaptureLost(class wxMouseCaptureLostEvent& e);
    void OnSourceKey(class wxKeyEvent& e);
    wxWeakRef<wxWindow> m_source;  // a source destroyed meanwhile ends nothing of its own
    DragData m_data;
    std::function<void(bool)> m_onEnd;
};

// Starts a session; false when one is already running or there is no source window.
// The session ends at the next release of the left button (a drop where it happens),
// at Escape or when the mouse capture is lost; onEnd then hears whether a target took it.
bool StartDrag(wxWindow* source, DragData data, std::function<void(bool dropped)> onEnd = {});

// The drop target at a screen point: the window there or its nearest parent that takes
// drops; null when none does.
IDropTarget* FindDropTarget(const wxPoint& screen);

} // namespace ui
