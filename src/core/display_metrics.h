#pragma once
// Display facts the model needs without a window system: the windowing layer installs a
// provider; without one (batch runs, tests) the defaults hold.
#include <functional>

struct DisplayMetricsProvider {
    std::function<int()> logPixelsY;   // vertical pixels per inch; <= 0 when unknown
    std::function<int()> bitsPerPixel; // colour planes x bits per pixel; <= 0 when unknown
    std::function<int()> horizontalScrollBarHeight; // pixels; <= 0 when unknown
};
// Installs the provider and forgets what was measured before.
void SetDisplayMetricsProvider(DisplayMetricsProvider provider);

// Vertical pixels per inch of the display, measured once on first use; 120 when it
// cannot be measured.
int GetDisplayLogPixelsY();
// Height of a horizontal scroll bar in pixels; 17 when it cannot be measured.
int GetHorizontalScrollBarHeight();
// The display shows more than 23 bits per pixel (true when it cannot be measured).
bool IsTrueColorDisplay();
