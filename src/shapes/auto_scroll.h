#pragma once
// Scrolling a drawing window while a captured drag leaves its client area. The window
// runs the timer through kCmdUi; this class decides when it runs and how far each tick
// scrolls.
#include "platform/win32/win_types.h"

class kToolContext;

class kAutoScroll {
public:
    static constexpr int kPeriodMs = 40;
    static constexpr int kStep = 5;

    struct Tick {
        bool scrolled = false;
        int dx = 0, dy = 0;
        POINT point{0, 0}; // the pointer to move to after the scroll
    };

    // After a mouse move: starts the timer when the window has the capture, no timer
    // runs and the pointer lies outside the client rectangle or on its left edge.
    void OnMouseMove(kToolContext& context, POINT pointer, const RECT& client, bool captured);
    // One timer tick with the pointer in client coordinates. Stops the timer when the
    // capture is gone or the pointer is back inside; otherwise the window scrolls by
    // (dx, dy) and handles a move to `point`.
    Tick OnTimer(kToolContext& context, POINT pointer, const RECT& client, bool captured);
    void Stop(kToolContext& context);
    bool IsRunning() const { return m_running; }

private:
    bool m_running = false;
};
