/*
 * Checks that a timer starts at construction, moves forward and is independent of other timers.
 */
#include "core/perf_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(PerfTimer, MeasuresElapsedSecondsFromConstruction)
{
    EXPECT_GE(CPerfTimer::Frequency(), 1);
    EXPECT_GE(CPerfTimer::Overhead(), 0);
    CPerfTimer timer;
    const double first = timer.Elapsed();
    EXPECT_GE(first, 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double later = timer.Elapsed();
    // The bound sits 1 ms under the sleep, leaving room for the overhead taken off.
    EXPECT_GE(later, 0.029);
    EXPECT_LT(later, 5.0);
    EXPECT_GE(later, first);
    // A new timer starts again from zero.
    EXPECT_LT(CPerfTimer().Elapsed(), later);
}
