#pragma once
// The one message pump of long operations. Inside a CBusyScope it lets paint and timers
// run; input only while a progress dialog holds the modal grab (then only that dialog
// takes it). Private messages stay queued until the scope ends.
#include <wx/toplevel.h>

#include "ui/base/host_app.h"

namespace ui {

class CBusyPump {
public:
    // One pass over the waiting toolkit events of the allowed kinds.
    static void Pump();
    // While a window holds the grab, user input is dispatched too (it reaches only it).
    static void SetGrabWindow(wxTopLevelWindow* window);
    static wxTopLevelWindow* GrabWindow();
};

// The command is refused while busy: logged, true.
bool RefuseWhileBusy(unsigned id);

} // namespace ui
