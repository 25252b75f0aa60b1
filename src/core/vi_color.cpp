/*
 * Holds the colour arithmetic and the stored forms of viColor. Brightness and luminance changes go
 * from RGB to HSL, alter only the lightness and come back as a COLORREF. ToSvgColor and
 * GetColorName work on the effective colour, while Serialize and XmlSerialize carry the raw colour
 * and its brightness separately, so the adjustment is not baked in by saving.
 */
#include "core/vi_color.h"

#include "core/graphics_util.h"
#include "core/res_string.h"
#include "platform/archive/archive.h"
#include "platform/xml/xml_cursor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <utility>

namespace {

// All three run from 0 to 1; the hue is a fraction of a full turn, not degrees.
struct Hsl {
    double h, s, l;
};

// Expects channels in 0..1.
Hsl ToHsl(double r, double g, double b)
{
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    Hsl out{0, 0, (mx + mn) / 2};
    double d = mx - mn;
    // Greys have no hue or saturation. Leaving here also keeps the divisions below from meeting a
    // zero divisor, for black and white as well.
    if (d <= 0)
        return out;
    out.s = out.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // The largest channel picks the part of the colour circle, counted in sixths. Pure green gives
    // 0 + 2, then 2/6 = 1/3. The added 6 keeps reds that lean towards blue from getting a negative
    // hue.
    if (mx == r)
        out.h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g)
        out.h = (b - r) / d + 2;
    else
        out.h = (r - g) / d + 4;
    out.h /= 6;
    return out;
}

// Gives one channel from the hue t, with p as the lowest and q as the highest level. Callers shift
// the hue by at most a third, so a single wrap brings t back into 0..1.
double HueToRgb(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    // Over one turn the channel climbs from p to q, holds q until one half, falls back until two
    // thirds and then rests at p.
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// Clamping after rounding keeps small floating-point excesses from spilling into a neighbouring
// channel.
int ToByte(double v) { return std::clamp(int(std::lround(v * 255)), 0, 255); }

} // namespace

// Pure red 0x0000FF at +50 has lightness 0.5, which becomes 0.75; q is then 1 and p 0.5, giving
// 255, 128, 128, or 0x8080FF. Values with any bit above the low 24 are returned untouched.
int32_t viColor::ApplyBrightness(int32_t color, int brightness)
{
    // Black and white keep their value whatever the brightness.
    if (color == kNone || color == kNotSet || brightness == 0 || (uint32_t(color) & 0xFF000000u) || color == 0 ||
        color == 0xFFFFFF)
        return color;
    double b = std::clamp(brightness, -100, 100) / 100.0;
    COLORREF c = COLORREF(color);
    Hsl hsl = ToHsl(GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    hsl.l = b <= 0 ? hsl.l + b * hsl.l : hsl.l + b * (1 - hsl.l);
    double r, g, bl;
    if (hsl.s <= 0) {
        r = g = bl = hsl.l;
    } else {
        // p and q lie evenly around the lightness, and their distance grows with the saturation.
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
        // Loading reads the same fields in the same order, and the member types fix their widths,
        // so changing either changes the format.
        ar << kSchema << m_color << m_brightness << m_flags;
        return;
    }
    uint8_t schema = 0;
    ar >> schema;
    // Checked before any member is read, so a refused archive leaves the object as it was.
    if (schema != kSchema)
        throw ArchiveException(ArchiveException::badSchema, "viColor schema " + std::to_string(schema));
    ar >> m_color >> m_brightness >> m_flags;
}

std::wstring viColor::XmlColorText(int32_t color)
{
    if (color == kNone)
        return L"TRANSPARENT";
    // Seven characters and the terminator; the masks hold each channel to two digits.
    wchar_t buf[8];
    std::swprintf(buf, 8, L"#%02X%02X%02X", unsigned(color & 0xFF), unsigned((color >> 8) & 0xFF),
                  unsigned((color >> 16) & 0xFF));
    return buf;
}

void viColor::XmlSerialize(XmlCursor& xml, bool storing)
{
    // Nothing is read or written if the element cannot be entered. Once inside, both branches call
    // OutOfElem so the caller's cursor is back on its level.
    if (!xml.IntoElem())
        return;
    if (storing) {
        xml.AddElem(L"Version", std::to_wstring(unsigned(kSchema)));
        xml.AddElem(L"Color", XmlColorText(m_color));
        xml.AddElem(L"Brightness", std::to_wstring(m_brightness));
        xml.AddElem(L"Flags", std::to_wstring(unsigned(m_flags)));
        xml.OutOfElem();
        return;
    }
    // Restarting from the first child makes the order of the elements irrelevant; out changes only
    // when the element exists.
    auto value = [&xml](const wchar_t* name, std::wstring& out) {
        xml.ResetMainPos();
        if (!xml.FindElem(name))
            return false;
        out = xml.GetData();
        return true;
    };
    std::wstring t;
    if (!value(L"Color", t)) {
        m_color = 0;
    } else {
        std::wstring upper = t;
        for (wchar_t& c : upper)
            c = wchar_t(std::towupper(c));
        if (upper == L"TRANSPARENT")
            m_color = kNone;
        else if (!t.empty() && t[0] == L'#')
            m_color = GraphicsUtil::ParseHexColor(t);
    }
    // Clamped before narrowing, so 40000 becomes 32767 instead of wrapping to a negative number.
    // Text without a number gives 0.
    m_brightness = value(L"Brightness", t) ? int16_t(std::clamp(std::wcstol(t.c_str(), nullptr, 10), -32768L, 32767L)) : 0;
    m_flags = value(L"Flags", t) ? uint8_t(std::min(std::wcstoul(t.c_str(), nullptr, 10), 255UL)) : 0;
    xml.OutOfElem();
}

std::wstring viColor::ToSvgColor() const
{
    if (m_color == kNone || m_color == kNotSet)
        return L"transparent";
    const int32_t c = GetEffectiveColor();
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring out = L"#";
    // COLORREF keeps red in the low byte, so 0x0033FF comes out as "#FF3300".
    for (int channel : {GetRValue(COLORREF(c)), GetGValue(COLORREF(c)), GetBValue(COLORREF(c))}) {
        out.push_back(digits[(channel >> 4) & 15]);
        out.push_back(digits[channel & 15]);
    }
    return out;
}

int32_t viColor::SmartMixColors(int32_t a, int32_t b, double luminanceRatio, int weightA, int weightB)
{
    // One weight may be zero, which yields the other colour; the positive sum rules out a division
    // by zero below.
    if (a == kNone || a == kNotSet || b == kNone || b == kNotSet || weightA < 0 || weightB < 0 ||
        weightA + weightB <= 0 || (uint32_t(a) & 0xFF000000u) || (uint32_t(b) & 0xFF000000u))
        return kNone;
    const int total = weightA + weightB;
    // Half the total is added before dividing: 0 and 255 with equal weights of 1 give (255 + 1) /
    // 2 = 128.
    auto mix = [&](int x, int y) { return (x * weightA + y * weightB + total / 2) / total; };
    const COLORREF ca = COLORREF(a), cb = COLORREF(b);
    int r = mix(GetRValue(ca), GetRValue(cb));
    int g = mix(GetGValue(ca), GetGValue(cb));
    int bl = mix(GetBValue(ca), GetBValue(cb));
    // A ratio of 1 skips the HSL round trip and keeps the mixed bytes exact. A negative, infinite
    // or NaN ratio is ignored, and the plain mix is returned.
    if (luminanceRatio != 1.0 && std::isfinite(luminanceRatio) && luminanceRatio >= 0) {
        Hsl hsl = ToHsl(r / 255.0, g / 255.0, bl / 255.0);
        hsl.l = std::clamp(hsl.l * luminanceRatio, 0.0, 1.0);
        double rr, gg, bb;
        if (hsl.s <= 0) {
            rr = gg = bb = hsl.l;
        } else {
            const double q = hsl.l < 0.5 ? hsl.l * (1 + hsl.s) : hsl.l + hsl.s - hsl.l * hsl.s;
            const double p = 2 * hsl.l - q;
            rr = HueToRgb(p, q, hsl.h + 1.0 / 3);
            gg = HueToRgb(p, q, hsl.h);
            bb = HueToRgb(p, q, hsl.h - 1.0 / 3);
        }
        r = ToByte(rr);
        g = ToByte(gg);
        bl = ToByte(bb);
    }
    return int32_t(RGB(r, g, bl));
}

std::wstring viColor::GetColorName() const
{
    // Colours the SVG form names, with the string ids of their names.
    static const std::pair<int32_t, uint32_t> kNamed[] = {
        {0xFFFFFF, 5750}, {0xF0FBFF, 5751}, {0xF0F0F0, 5786}, {0xC0C0C0, 5752}, {0xA4A0A0, 5753},
        {0x808080, 5754}, {0x333333, 5755}, {0x000000, 5756}, {0xFF0000, 5757}, {0x800000, 5758},
        {0x660033, 5759}, {0xF0CAA6, 5760}, {0xFF9966, 5761}, {0xFFFF00, 5762}, {0x808000, 5763},
        {0x00FF00, 5764}, {0x008000, 5765}, {0x336600, 5766}, {0xC0DCC0, 5767}, {0x0000FF, 5768},
        {0x0033FF, 5769}, {0x000080, 5770}, {0x800080, 5771}, {0x990066, 5772}, {0xFF00FF, 5773},
        {0xCC99FF, 5774}, {0x330099, 5775}, {0x003366, 5776}, {0x336699, 5777}, {0x3399CC, 5778},
        {0x66CCFF, 5779}, {0xD1EFFF, 5787}, {0x99FFFF, 5780}, {0x00FFFF, 5781}, {0x00CCFF, 5782},
        {0x009FFF, 5783}, {0x008080, 5784}, {-1, 5785}, {0x1000000, 5788}
    };
    // The two special values pass through unchanged and match the last two table rows, so they get
    // names too. Matching is exact: a colour one step away falls through to the hex text. The keys
    // are COLORREFs, so 0xFF0000 is blue.
    const int32_t c = GetEffectiveColor();
    for (const auto& [colour, id] : kNamed)
        if (colour == c) {
            std::wstring name = LoadResString(id);
            return name.empty() ? std::wstring(L"other") : name;
        }
    return ToSvgColor();
}
