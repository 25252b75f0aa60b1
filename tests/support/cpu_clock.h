#pragma once
// CPU time of the calling thread: a bound on work that a loaded machine does not stretch,
// unlike the wall clock.
#include <chrono>
#include <ctime>

namespace test_support {

inline std::chrono::nanoseconds ThreadCpuTime()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

} // namespace test_support
