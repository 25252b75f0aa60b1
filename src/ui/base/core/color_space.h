#pragma once
// Hue, saturation and luminance on the colour dialog's scale (hue 0-239, saturation and
// luminance 0-240) and back to COLORREFs (red in the low byte); the geometry of the
// dialog's hue/saturation field and luminance bar.
#include <cstdint>

namespace ui {

struct ColorHsl {
    int hue = 160; // the hue of greys
    int sat = 0;
    int lum = 0;
    bool operator==(const ColorHsl&) const = default;
};

inline constexpr int kHslMax = 240;
inline constexpr int kHueMax = 239;

ColorHsl HslOf(int32_t colorref);
// Components outside their ranges are clamped first.
int32_t ColorrefOf(ColorHsl hsl);
ColorHsl ClampHsl(ColorHsl hsl);

inline int32_t Rgb(int r, int g, int b) { return int32_t(uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16); }
inline int RedOf(int32_t c) { return int(c & 0xFF); }
inline int GreenOf(int32_t c) { return int((c >> 8) & 0xFF); }
inline int BlueOf(int32_t c) { return int((c >> 16) & 0xFF); }

// The field runs hue 0 to 239 left to right and saturation 240 to 0 top to bottom; the
// bar runs luminance 240 to 0 top to bottom. Points outside clamp to the edge.
struct FieldPoint {
    int x, y;
};
void HueSatAt(int x, int y, int width, int height, int& hue, int& sat);
FieldPoint PointOfHueSat(int hue, int sat, int width, int height);
int LumAt(int y, int height);
int YOfLum(int lum, int height);

} // namespace ui
