#pragma once
// What the host application asks of the program object in an interactive run. The
// program's adapter implements it, so the windowing layer never names the program.
#include <cstdint>

namespace ui {

class IAppDriver {
public:
    virtual ~IAppDriver() = default;
    // Start-up from the point where the display exists; true runs the message loop.
    virtual bool InitInstanceLate() = 0;
    // The exit sequence while the toolkit is alive; returns the exit code.
    virtual int32_t ExitInstance() = 0;
    // A key or mouse-button press reached the application.
    virtual void OnInputPress() {}
    // Idle processing; count is the number of idle passes since the last other event.
    // True asks for another pass soon.
    virtual bool OnIdle(long count) { (void)count; return false; }
};

} // namespace ui
