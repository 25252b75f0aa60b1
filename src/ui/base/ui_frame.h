#pragma once
// A top-level frame that routes commands through the standard chain (active view,
// frame, application) and keeps the registry of open frames. When the last frame goes
// the message loop ends.
#include <functional>
#include <vector>

#include <wx/frame.h>

#include "platform/cmd/cmd_routing.h"
#include "ui/base/core/accel_map.h"

namespace ui {

class CUiFrame : public wxFrame, public CFrameCmdTarget {
public:
    CUiFrame(wxWindow* parent, const wxString& title, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxDEFAULT_FRAME_STYLE);
    ~CUiFrame() override;

    static const std::vector<CUiFrame*>& Frames();
    // The main-frame slot: the first frame registered, moved by the program.
    static CUiFrame* MainFrame();
    static void SetMainFrame(CUiFrame* frame);
    // Run when the registry becomes empty; by default the main loop is asked to end.
    static void SetOnLastFrameClosed(std::function<void()> fn);
    // True when, by default, the last frame closed while the main loop was not running yet
    // (during start-up): the loop must not start, nothing would end it.
    static bool ClosedBeforeMainLoop();

    void ForEachChild(const std::function<void(CMsgTarget&)>& fn) override;

    // Routes a command from a key, menu, ribbon or post; refused (logged, false) while an
    // operation pumps messages.
    bool RouteFrameCommand(UINT id);
    // The accelerator table the frame's key hook looks keys up in.
    void SetAccelerators(AccelChordMap map) { m_accel = std::move(map); }
    // Loads table `id` of the resource library; false when it is missing.
    bool LoadAccelerators(int id);
    // Suspended input: an empty table stands in until resumed.
    void SuspendFrameInput(bool suspend) { m_inputSuspended = suspend; }
    const AccelChordMap& Accelerators() const { return m_accel; }
    // The command of a key event, if the table has one.
    std::optional<uint16_t> CommandOfKey(const wxKeyEvent& event) const;

    // Whether the close being handled was asked by the program (CloseFrame) rather than
    // by the window manager or the user's close button.
    bool IsProgramClose() const { return m_programClose; }

protected:
    // A close the busy rule let through; by default the window goes.
    virtual void OnFrameClose(wxCloseEvent& event) { event.Skip(); }

private:
    friend bool CloseFrame(CUiFrame& frame, bool force);
    void OnMenu(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

    AccelChordMap m_accel;
    bool m_inputSuspended = false;
    bool m_programClose = false;
};

// Closes the frame as the program asks it (not a system close); the frame's close
// handling may still keep it open. True when the close went through.
bool CloseFrame(CUiFrame& frame, bool force = false);

// A CCmdUI writing to a wx update event.
class CWxUpdateCmdUI : public CCmdUI {
public:
    CWxUpdateCmdUI(UINT id, wxUpdateUIEvent& event) : CCmdUI(id), m_event(event) {}
    void Enable(bool on) override;
    void SetCheck(int check) override;
    void SetText(const std::wstring& text) override;

private:
    wxUpdateUIEvent& m_event;
};

} // namespace ui
