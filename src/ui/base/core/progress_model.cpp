/*
 * Supplies the tick count, the test for showing a progress dialog and two percent calculations,
 * one clamped and one starting over past 100.
 */
#include "ui/base/core/progress_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ui {

uint32_t TickCount()
{
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool SlowEnoughToShow(uint32_t now, uint32_t start, uint32_t delay, int32_t position, int32_t upper)
{
    // Unsigned subtraction survives that wrap: start 0xFFFFFFF0 and now 0x10 give 32.
    return uint32_t(now - start) > delay && position < upper / 2;
}

std::optional<int> PercentOfRange(double lower, double upper, double position)
{
    const double span = upper - lower;
    // Written as a negation so that NaN is rejected too.
    if (!(span > 0))
        return std::nullopt;
    const double p = std::trunc(position * 100 / span);
    if (!std::isfinite(p))
        return std::nullopt;
    return int(std::clamp(p, 0.0, 100.0));
}

std::wstring PercentCompleteText(int percent)
{
    return std::to_wstring(percent) + L"%";
}

std::optional<std::wstring> ProgressPercentText(int32_t position, int32_t lower, int32_t upper)
{
    if (position == 0 || upper == lower)
        return std::nullopt;
    // 64-bit operands keep the differences and the product from overflowing.
    int64_t percent = (int64_t(position) - lower) * 100 / (int64_t(upper) - lower);
    if (percent != 100)
        percent %= 100;
    return std::to_wstring(percent) + L"%";
}

} // namespace ui
