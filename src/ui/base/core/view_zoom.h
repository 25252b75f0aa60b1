#pragma once
// Zoom and scroll arithmetic of the drawing windows, free of any window: zoom steps with
// their limits and the scroll limits kept around a drawing.
#include <cstdint>

namespace ui::view {

// Default world coordinate limit (the largest world coordinate a device mapping takes).
inline constexpr int32_t kCoordinateMax = 16777216;
// A zoom step multiplies or divides the zoom factor by this.
inline constexpr double kZoomStep = 1.25;
// Zooming in stops once a pixel covers fewer world units than this.
inline constexpr double kMinUnitsPerPixel = 0.25;

// The zoom factor after one step in, or `factor` itself when a pixel already covers fewer
// than kMinUnitsPerPixel world units (`refused` then true). A factor past 1,000,000 comes
// back as 1.0, as does one that is not a finite positive number.
double ZoomInFactor(double factor, double unitsPerPixel, bool* refused = nullptr);
double ZoomOutFactor(double factor);

struct ScrollLimits {
    int64_t left = 0, top = 0, right = 0, bottom = 0;  // world units, y up: top > bottom
    bool operator==(const ScrollLimits&) const = default;
};

// Limits reach 4 x the larger side of the bounds on each side of their centre, held
// between coordMax / 10 and coordMax.
ScrollLimits ComputeScrollLimits(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 int32_t coordMax = kCoordinateMax);

// The scroll ranges of a form, in scroll positions (x, and minus world y): one paper
// unit (`unitLength` world units, rounded half away from zero) around the page, whose
// height grows to the drawing's when that is taller. Sizes are in paper units.
struct ScrollRange {
    int64_t low = 0, high = 0;
    bool operator==(const ScrollRange&) const = default;
};
void FormScrollRanges(double unitLength, double pageWidth, double pageHeight, double drawingHeight,
                      ScrollRange& horizontal, ScrollRange& vertical);

// A mapping taken from case data is used only when its zoom factor and world units per
// pixel are finite and positive and its origin lies inside the coordinate range.
bool IsUsableMapping(double zoom, double unitsPerPixel, double originX, double originY,
                     int32_t coordMax = kCoordinateMax);

} // namespace ui::view
