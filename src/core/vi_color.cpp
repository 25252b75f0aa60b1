#include "core/vi_color.h"

#include "platform/archive/archive.h"

#include <algorithm>
#include <cmath>

namespace {

struct Hsl {
    double h, s, l;
};

Hsl ToHsl(double r, double g, double b)
{
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    Hsl out{0, 0, (mx + mn) / 2};
    double d = mx - mn;
    if (d <= 0)
        return out;
    out.s = out.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    if (mx == r)
        out.h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g)
        out.h = (b - r) / d + 2;
    else
        out.h = (r - g) / d + 4;
    out.h /= 6;
    return out;
}

double HueToRgb(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

int ToByte(double v) { return std::clamp(int(std::lround(v * 255)), 0, 255); }

} // namespace

int32_t viColor::ApplyBrightness(int32_t color, int brightness)
{
    if (color == kNone || color == kNotSet || brightness == 0 || (uint32_t(color) & 0xFF000000u))
        return color;
    double b = std::clamp(brightness, -100, 100) / 100.0;
    COLORREF c = COLORREF(color);
    Hsl hsl = ToHsl(GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    hsl.l = b <= 0 ? hsl.l + b * hsl.l : hsl.l + b * (1 - hsl.l);
    double r, g, bl;
    if (hsl.s <= 0) {
        r = g = bl = hsl.l;
    } else {
        double q = hsl.l < 0.5 ? hsl.l * (1 + hsl.s) : hsl.l + hsl.s - hsl.l * hsl.s;
        double p = 2 * hsl.l - q;
        r = HueToRgb(p, q, hsl.h + 1.0 / 3);
        g = HueToRgb(p, q, hsl.h);
        bl = HueToRgb(p, q, hsl.h - 1.0 / 3);
    }
    return int32_t(RGB(ToByte(r), ToByte(g), ToByte(bl)));
}

int32_t viColor::GetEffectiveColor() const { return ApplyBrightness(m_color, m_brightness); }

void viColor::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kSchema << m_color << m_brightness << m_flags;
        return;
    }
    uint8_t schema = 0;
    ar >> schema;
    if (schema != kSchema)
        throw ArchiveException(ArchiveException::badSchema, "viColor schema " + std::to_string(schema));
    ar >> m_color >> m_brightness >> m_flags;
}
