#pragma once
// Drags inside the program: the source starts a session with its data; the window under
// the pointer that implements IDropTarget (or its nearest such parent) hears the drag
// enter, move over and leave it, and receives the data at the release point. The source's
// window holds the mouse meanwhile and shows the effect the target answers as its cursor.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/cursor.h>
#include <wx/gdicmn.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace ui {

struct DragData {
    std::wstring format;  // registered format name
    std::vector<uint8_t> bytes;
    std::wstring cursorName;  // cursor shown for the whole drag; empty (or not in the library): the default
};

// Effects a target answers.
inline constexpr int kDropEffectNone = 0, kDropEffectCopy = 1;

class IDropTarget {
public:
    virtual ~IDropTarget() = default;
    // The drag came over the target at a screen point: the effect a drop would have.
    virtual int OnDragEnter(const DragData& data, const wxPoint& screen)
    {
        (void)data, (void)screen;
        return kDropEffectCopy;
    }
    // The pointer moved over the target.
    virtual int OnDragOver(const wxPoint& screen)
    {
        (void)screen;
        return kDropEffectCopy;
    }
    // The drag left the target or was given up.
    virtual void OnDragLeave() {}
    // The data dropped at a screen point; true when taken (a copy).
    virtual bool OnDragDrop(const DragData& data, const wxPoint& screen) = 0;
};

class DragSession {
public:
    // The session in progress, or null.
    static DragSession* Current();
    const DragData& Data() const { return m_data; }
    // Moves the drag to a screen point: the target there hears enter (when it is a new
    // one, after the previous one heard leave) and over. Answers the effect.
    int MoveTo(const wxPoint& screen);
    int Effect() const { return m_effect; }
    // The feedback the source shows: the data's named cursor whatever the effect, else the
    // default one for copy or for a refusal.
    enum class Feedback { Named, Copy, Refused };
    Feedback ShownFeedback() const { return m_feedback; }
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
    void OnSourceMotion(class wxMouseEvent& e);
    // The target under the drag hears leave; none is under it after.
    void LeaveTarget();
    void ShowEffectCursor();
    void OnSourceCaptureLost(class wxMouseCaptureLostEvent& e);
    void OnSourceKey(class wxKeyEvent& e);
    wxWeakRef<wxWindow> m_source;  // a source destroyed meanwhile ends nothing of its own
    DragData m_data;
    std::function<void(bool)> m_onEnd;
    wxWeakRef<wxWindow> m_overWindow;  // the window of the target under the drag
    IDropTarget* m_over = nullptr;
    int m_effect = kDropEffectNone;
    wxCursor m_named;  // the data's cursor, loaded once
    Feedback m_feedback = Feedback::Copy;
};

// Starts a session; false when one is already running or there is no source window.
// The session ends at the next release of the left button (a drop where it happens),
// at Escape or when the mouse capture is lost; onEnd then hears whether a target took it.
bool StartDrag(wxWindow* source, DragData data, std::function<void(bool dropped)> onEnd = {});

// The drop target at a screen point: the window there or its nearest parent that takes
// drops; null when none does. `window` receives the target's window.
IDropTarget* FindDropTarget(const wxPoint& screen, wxWindow** window = nullptr);

} // namespace ui
