#pragma once
// The one message pump of long operations. Inside a CBusyScope it lets paint and timers
// run; input only while a progress dialog holds the modal grab (then only that dialog
// takes it). Private messages stay queued until the scope ends, but for the ones a pass
// allows.
#include <vector>

#include <wx/toplevel.h>

#include "platform/cmd/msg_target.h"

#include "ui/base/host_app.h"

namespace ui {

class CBusyPump {
public:
    // Page events: the private message editor waits let through.
    static constexpr UINT kPageEventMsg = 0x7FFF;
    // One pass over the waiting toolkit events of the allowed kinds, then the waiting
    // private messages whose ids are in `allow` (none for saves), in posting order.
    static void Pump(const std::vector<UINT>& allow = {});
    // A pass for a wait that takes no input: window (paint, layout) events only, under
    // a CBusyScope, so input, timers and private messages wait for the loop.
    static void PumpPaint();
    // A pass that runs only the timers that are due, under a CBusyScope: paint, input and
    // private messages wait (the round of a rasterizer wait).
    static void PumpTimers();
    // While a window holds the grab, user input is dispatched too (it reaches only it).
    static void SetGrabWindow(wxTopLevelWindow* window);
    static wxTopLevelWindow* GrabWindow();
};

// The command is refused while busy: logged, true.
bool RefuseWhileBusy(unsigned id);

} // namespace ui
