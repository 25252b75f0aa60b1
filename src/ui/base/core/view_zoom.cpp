/*
 * Computes zoom steps, scroll ranges and limits, and the check of a stored mapping, as functions
 * without shared state. Both zoom directions pass their result through one range check. Scroll
 * results are 64-bit, so sums and differences of 32-bit coordinates fit.
 */
#include "ui/base/core/view_zoom.h"

#include <algorithm>
#include <cmath>

namespace ui::view {

namespace {
constexpr double kZoomFactorCeiling = 1000000.0;

// An unusable factor is reset, not clamped: 900,000 stepped in gives 1,125,000 and so returns 1.0.
double ZoomFactorWithinCeiling(double factor)
{
    if (!std::isfinite(factor) || factor <= 0 || factor > kZoomFactorCeiling)
        return 1.0;
    return factor;
}
} // namespace

double ZoomInFactor(double factor, double unitsPerPixel, bool* refused)
{
    // Exactly 0.25 units per pixel still allows a step.
    const bool no = unitsPerPixel < kMinUnitsPerPixel;
    if (refused)
        *refused = no;
    if (no)
        return factor;
    return ZoomFactorWithinCeiling(factor * kZoomStep);
}

double ZoomOutFactor(double factor)
{
    return ZoomFactorWithinCeiling(factor / kZoomStep);
}

void FormScrollRanges(double unitLength, double pageWidth, double pageHeight, double drawingHeight,
                      ScrollRange& horizontal, ScrollRange& vertical)
{
    auto round = [](double v) {
        // Held inside the coordinate range: the sizes come from case data.
        if (!std::isfinite(v))
            return int64_t(0);
        return int64_t(std::llround(std::clamp(v, -double(kCoordinateMax) * 64, double(kCoordinateMax) * 64)));
    };
    // The unit is rounded before it scales the page: a length of 100 and a width of 8.5 give -100
    // to 950.
    const int64_t k = round(unitLength);
    const double height = std::max(pageHeight, drawingHeight);
    horizontal = {-k, round(double(k) * pageWidth) + k};
    vertical = {-k, round(double(k) * height) + k};
}

ScrollLimits ComputeScrollLimits(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t coordMax)
{
    const int64_t width = std::llabs(int64_t(right) - left);
    const int64_t height = std::llabs(int64_t(top) - bottom);
    // This is the reach from the centre to each side: bounds 2,000,000 wide and 1,000,000 high
    // give 8,000,000, while empty bounds get coordMax / 10.
    int64_t e = 4 * std::max(width, height);
    if (e >= coordMax)
        e = coordMax;
    if (e <= coordMax / 10)
        e = coordMax / 10;
    const int64_t cx = left + (int64_t(right) - left) / 2;
    const int64_t cy = bottom + (int64_t(top) - bottom) / 2;
    return {cx - e, cy + e, cx + e, cy - e};
}

bool IsUsableMapping(double zoom, double unitsPerPixel, double originX, double originY, int32_t coordMax)
{
    auto finitePositive = [](double v) { return std::isfinite(v) && v > 0; };
    return finitePositive(zoom) && finitePositive(unitsPerPixel) && std::isfinite(originX) &&
           std::isfinite(originY) && std::fabs(originX) <= coordMax && std::fabs(originY) <= coordMax;
}

} // namespace ui::view
