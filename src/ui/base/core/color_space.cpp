/*
 * Converts between COLORREFs and hue, saturation and luminance in integer arithmetic, and maps
 * those values to pixels of the colour field and luminance bar. Divisions add half the divisor
 * first, so results round to nearest instead of drifting down. Inputs are clamped before use,
 * which keeps the products small and the hue within one turn of the circle.
 */
#include "ui/base/core/color_space.h"

#include <algorithm>

namespace ui {

namespace {

constexpr int kRgbMax = 255;
constexpr int kGreyHue = kHslMax * 2 / 3;

// Gives one channel for a hue: it climbs from n1 to n2 over 0-40, stays at n2 to 120, falls back
// by 160 and rests at n1. One wrap is enough, as callers pass a hue at most 80 outside 0-239.
int HueToChannel(int n1, int n2, int hue)
{
    if (hue < 0)
        hue += kHslMax;
    if (hue > kHslMax)
        hue -= kHslMax;
    if (hue < kHslMax / 6)
        return n1 + ((n2 - n1) * hue + kHslMax / 12) / (kHslMax / 6);
    if (hue < kHslMax / 2)
        return n2;
    if (hue < kHslMax * 2 / 3)
        return n1 + ((n2 - n1) * (kHslMax * 2 / 3 - hue) + kHslMax / 12) / (kHslMax / 6);
    return n1;
}

// A field one pixel wide gives a `from` of 0, which must not reach the division.
int Scale(int v, int from, int to) { return from <= 1 ? 0 : (v * to + from / 2) / from; }

} // namespace

ColorHsl ClampHsl(ColorHsl c)
{
    c.hue = std::clamp(c.hue, 0, kHueMax);
    c.sat = std::clamp(c.sat, 0, kHslMax);
    c.lum = std::clamp(c.lum, 0, kHslMax);
    return c;
}

ColorHsl HslOf(int32_t colorref)
{
    const int r = RedOf(colorref), g = GreenOf(colorref), b = BlueOf(colorref);
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    ColorHsl c;
    c.lum = ((hi + lo) * kHslMax + kRgbMax) / (2 * kRgbMax);
    // Greys leave here, so span and both saturation divisors below are above zero.
    if (hi == lo) {
        c.hue = kGreyHue;
        c.sat = 0;
        return c;
    }
    const int span = hi - lo;
    if (c.lum <= kHslMax / 2)
        c.sat = (span * kHslMax + (hi + lo) / 2) / (hi + lo);
    else
        c.sat = (span * kHslMax + (2 * kRgbMax - hi - lo) / 2) / (2 * kRgbMax - hi - lo);
    // How far a channel lies below the highest, from 0 to 40, a sixth of the circle.
    auto delta = [&](int v) { return ((hi - v) * (kHslMax / 6) + span / 2) / span; };
    int h;
    if (r == hi)
        h = delta(b) - delta(g);
    else if (g == hi)
        h = kHslMax / 3 + delta(r) - delta(b);
    else
        h = kHslMax * 2 / 3 + delta(g) - delta(r);
    // Magenta gives 0 - 40 = -40, which wraps to 200.
    if (h < 0)
        h += kHslMax;
    if (h >= kHslMax)
        h -= kHslMax;
    c.hue = h;
    return ClampHsl(c);
}

int32_t ColorrefOf(ColorHsl c)
{
    c = ClampHsl(c);
    if (c.sat == 0) {
        const int v = (c.lum * kRgbMax + kHslMax / 2) / kHslMax;
        return Rgb(v, v, v);
    }
    const int m2 = c.lum <= kHslMax / 2 ? (c.lum * (kHslMax + c.sat) + kHslMax / 2) / kHslMax
                                         : c.lum + c.sat - (c.lum * c.sat + kHslMax / 2) / kHslMax;
    // m1 and m2 lie evenly about the luminance. Pure red has luminance 120, so m2 is 240 and m1 is
    // 0.
    const int m1 = 2 * c.lum - m2;
    auto channel = [&](int hue) {
        return std::clamp((HueToChannel(m1, m2, hue) * kRgbMax + kHslMax / 2) / kHslMax, 0, kRgbMax);
    };
    return Rgb(channel(c.hue + kHslMax / 3), channel(c.hue), channel(c.hue - kHslMax / 3));
}

void HueSatAt(int x, int y, int width, int height, int& hue, int& sat)
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    x = std::clamp(x, 0, std::max(width - 1, 0));
    y = std::clamp(y, 0, std::max(height - 1, 0));
    hue = Scale(x, width - 1, kHueMax);
    sat = kHslMax - Scale(y, height - 1, kHslMax);
}

FieldPoint PointOfHueSat(int hue, int sat, int width, int height)
{
    hue = std::clamp(hue, 0, kHueMax);
    sat = std::clamp(sat, 0, kHslMax);
    return {Scale(hue, kHueMax, width - 1), Scale(kHslMax - sat, kHslMax, height - 1)};
}

int LumAt(int y, int height)
{
    y = std::clamp(y, 0, std::max(height - 1, 0));
    return kHslMax - Scale(y, height - 1, kHslMax);
}

int YOfLum(int lum, int height) { return Scale(kHslMax - std::clamp(lum, 0, kHslMax), kHslMax, height - 1); }

} // namespace ui
