/*
 * Decides when the auto-scroll timer runs and how far a tick scrolls; m_running is the only state
 * and takes the answer of StartAutoScrollTimer, so after a refusal a tick does nothing and the
 * next move tries again.
 */
#include "shapes/auto_scroll.h"

#include "shapes/cmd.h"

void kAutoScroll::OnMouseMove(kToolContext& context, POINT pointer, const RECT& client, bool captured)
{
    if (!captured || m_running)
        return;
    const bool outside = pointer.x < client.left || pointer.x > client.right || pointer.y < client.top ||
                         pointer.y > client.bottom;
    // An x of 0 starts the timer even inside the rectangle. OnTimer tests x <= 0 to match;
    // otherwise the first tick would stop it again.
    if (outside || pointer.x == 0)
        m_running = CmdUi().StartAutoScrollTimer(context, kPeriodMs);
}

kAutoScroll::Tick kAutoScroll::OnTimer(kToolContext& context, POINT pointer, const RECT& client, bool captured)
{
    Tick t;
    if (!m_running)
        return t;
    if (!captured) {
        Stop(context);
        return t;
    }
    t.point = pointer;
    if (pointer.x <= 0) {
        t.dx = kStep;
        // However far out the pointer is, the reported point lies one step past the edge.
        t.point.x = -kStep;
    } else if (pointer.x > client.right) {
        t.dx = -kStep;
        t.point.x = client.right + kStep;
    }
    if (pointer.y < 0) {
        t.dy = kStep;
        t.point.y = -kStep;
    } else if (pointer.y > client.bottom) {
        t.dy = -kStep;
        t.point.y = client.bottom + kStep;
    }
    t.scrolled = t.dx != 0 || t.dy != 0;
    if (!t.scrolled) {
        Stop(context);
        t.point = pointer;
    }
    return t;
}

void kAutoScroll::Stop(kToolContext& context)
{
    if (m_running)
        CmdUi().StopAutoScrollTimer(context);
    m_running = false;
}
