#pragma once
// CPerfTimer: a high-resolution timer. Constructing it starts it. The clock's
// frequency and the cost of one reading are measured once per process, on the first
// construction, and the reading cost is taken off every measurement.
#include <cstdint>

class CPerfTimer {
public:
    CPerfTimer();

    // Seconds since construction (never negative).
    double Elapsed() const;

    // Ticks per second of the underlying counter (1 when it reports none).
    static int64_t Frequency();
    // Ticks one reading of the counter costs, as measured on first construction.
    static int64_t Overhead();

private:
    int64_t m_start;
};
