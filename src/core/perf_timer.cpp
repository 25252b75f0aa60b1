/*
 * Measures time as steady-clock ticks, less the cost of one reading, divided by the tick rate.
 * Rate and cost come from one calibration, run on first use and shared by all timers.
 */
#include "core/perf_timer.h"

#include <algorithm>
#include <chrono>
#include <ratio>

namespace {

using Clock = std::chrono::steady_clock;

int64_t Now() { return int64_t(Clock::now().time_since_epoch().count()); }

struct Calibration {
    int64_t frequency = 1;
    int64_t overhead = 0;
};

const Calibration& Calibrate()
{
    static const Calibration c = [] {
        Calibration r;
        const int64_t den = Clock::period::num;
        // A clock with period 1/1000000000 gives 1000000000 ticks per second.
        r.frequency = den > 0 ? std::max<int64_t>(1, Clock::period::den / den) : 1;
        // The cheapest of a few back-to-back readings is what one reading costs.
        int64_t best = INT64_MAX;
        for (int i = 0; i < 16; ++i) {
            const int64_t a = Now();
            const int64_t b = Now();
            best = std::min(best, b - a);
        }
        r.overhead = std::max<int64_t>(0, best);
        return r;
    }();
    return c;
}

} // namespace

CPerfTimer::CPerfTimer()
{
    // Calibrating before the start is taken keeps its 32 readings out of the first timer's result.
    Calibrate();
    m_start = Now();
}

double CPerfTimer::Elapsed() const
{
    const Calibration& c = Calibrate();
    // Taking off the overhead could push a very short interval below zero, hence the clamp.
    const int64_t ticks = std::max<int64_t>(0, Now() - m_start - c.overhead);
    return double(ticks) / double(c.frequency);
}

int64_t CPerfTimer::Frequency() { return Calibrate().frequency; }
int64_t CPerfTimer::Overhead() { return Calibrate().overhead; }
