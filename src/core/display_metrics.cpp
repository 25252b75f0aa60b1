/*
 * Answers questions about the display through callbacks in one shared, mutex-guarded state, with a
 * default for each missing or unusable answer. Only the vertical resolution is cached; the other
 * two are asked for again on each call.
 */
#include "core/display_metrics.h"

#include <mutex>

namespace {

struct State {
    std::mutex mutex;
    DisplayMetricsProvider provider;
    int logPixelsY = 0; // 0 until measured
};

State& Shared()
{
    static State state;
    return state;
}

} // namespace

void SetDisplayMetricsProvider(DisplayMetricsProvider provider)
{
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    s.provider = std::move(provider);
    s.logPixelsY = 0;
}

int GetDisplayLogPixelsY()
{
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    if (s.logPixelsY == 0) {
        // The callback runs with the mutex held, so it must not call back into these functions.
        const int measured = s.provider.logPixelsY ? s.provider.logPixelsY() : 0;
        s.logPixelsY = measured > 0 ? measured : 120;
    }
    return s.logPixelsY;
}

bool IsTrueColorDisplay()
{
    State& s = Shared();
    std::function<int()> bits;
    {
        std::lock_guard lock(s.mutex);
        // Copied out so that the callback runs without the lock.
        bits = s.provider.bitsPerPixel;
    }
    const int value = bits ? bits() : 0;
    return value <= 0 || value > 23;
}

int GetHorizontalScrollBarHeight()
{
    State& s = Shared();
    std::function<int()> height;
    {
        std::lock_guard lock(s.mutex);
        height = s.provider.horizontalScrollBarHeight;
    }
    const int value = height ? height() : 0;
    return value > 0 ? value : 17;
}
