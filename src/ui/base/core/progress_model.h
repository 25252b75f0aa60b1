#pragma once
// The arithmetic of the progress dialogs: 32-bit tick deadlines that survive the
// counter's wrap, when a slow operation earns a dialog, and the percent texts.
#include <cstdint>
#include <optional>
#include <string>

namespace ui {

// Milliseconds since an arbitrary start, wrapping like GetTickCount.
uint32_t TickCount();

// A pending appearance: due at start + delay; 0 means nothing is pending.
class DueTick {
public:
    void Arm(uint32_t now, uint32_t delay)
    {
        m_due = now + delay;
        if (m_due == 0)
            m_due = 1; // 0 stands for "nothing pending"
    }
    void Clear() { m_due = 0; }
    bool Pending() const { return m_due != 0; }
    // Signed difference: right across the wrap of the tick counter.
    bool Due(uint32_t now) const { return m_due != 0 && int32_t(now - m_due) >= 0; }

private:
    uint32_t m_due = 0;
};

// The determinate dialog appears only when the operation has run longer than the delay
// (unsigned difference) and is less than half done (position < upper / 2, integer).
bool SlowEnoughToShow(uint32_t now, uint32_t start, uint32_t delay, int32_t position, int32_t upper);

// Percent of the percent-complete bar: position * 100 / (upper - lower), truncated and
// clamped to 0..100; nothing when the range is empty.
std::optional<int> PercentOfRange(double lower, double upper, double position);
// "%d%%" of it.
std::wstring PercentCompleteText(int percent);

// The determinate dialog's text: nothing for position 0 (the template's " 0 %" stays);
// (position - lower) * 100 / (upper - lower), taken modulo 100 unless it is exactly 100
// ("150" shows 50 %, as the bar starts over); nothing for an empty range.
std::optional<std::wstring> ProgressPercentText(int32_t position, int32_t lower, int32_t upper);

} // namespace ui
