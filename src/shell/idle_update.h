#pragma once
// When the idle update pass of the command states runs: after input or a command, at
// most once every 100 ms.
#include <cstdint>

class IdleUpdateClock {
public:
    static constexpr uint32_t kMinimumGapMs = 100;

    // A key, a mouse press or a command: the states may have changed.
    void NoteActivity() { m_pending = true; }
    bool Pending() const { return m_pending; }
    // True when a pass should run now; the caller then runs it and calls Ran.
    bool Due(uint32_t now) const { return m_pending && (!m_ran || uint32_t(now - m_last) >= kMinimumGapMs); }
    void Ran(uint32_t now)
    {
        m_pending = false;
        m_ran = true;
        m_last = now;
    }

private:
    bool m_pending = true; // the first pass shows the initial states
    bool m_ran = false;
    uint32_t m_last = 0;
};
