#pragma once
// viColor: a colour as styles keep it: a COLORREF value (-1 none, 0x1000000 not set),
// a brightness adjustment in percent (-100..100) and a flags byte (kInherited marks a
// colour taken from a container of the shape).
#include <cstdint>
#include <string>

#include "platform/win32/win_types.h"

class CArchive;
class XmlCursor;

class viColor {
public:
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kNotSet = 0x1000000;
    static constexpr uint8_t kInherited = 1;
    static constexpr uint8_t kSchema = 1;

    viColor() = default;
    viColor(int32_t color, int16_t brightness = 0) : m_color(color), m_brightness(brightness) {}

    int32_t GetColor() const { return m_color; }
    void SetColor(int32_t color) { m_color = color; }
    int16_t GetBrightness() const { return m_brightness; }
    void SetBrightness(int16_t brightness) { m_brightness = brightness; }
    uint8_t GetFlags() const { return m_flags; }
    void SetFlags(uint8_t flags) { m_flags = flags; }

    bool IsNone() const { return m_color == kNone; }
    bool IsSet() const { return m_color != kNotSet; }
    // A real colour: neither none nor not set.
    bool IsColor() const { return m_color != kNone && m_color != kNotSet; }

    // The colour with the brightness b applied to its HSL lightness L: L + b/100 * L for
    // b <= 0, L + b/100 * (1 - L) for b > 0 (b clamped to -100..100). Values that are no
    // colour (-1, 0x1000000) come back unchanged.
    int32_t GetEffectiveColor() const;
    static int32_t ApplyBrightness(int32_t color, int brightness);
    // SVG colour text: "transparent" for -1 and 0x1000000 (brightness not looked at),
    // else "#" and the effective colour's red, green, blue as upper-case hex pairs.
    std::wstring ToSvgColor() const;
    // The name of the effective colour among the SVG form's named colours ("other" when
    // its text cannot be loaded); the ToSvgColor text for any other colour.
    std::wstring GetColorName() const;
    // The weighted mix of two COLORREFs: each channel (a * weightA + b * weightB) /
    // (weightA + weightB), rounded half up, then the mix's HSL lightness multiplied by
    // luminanceRatio (clamped to 0..1). -1 when either colour is not a colour or the
    // weights are not positive.
    static int32_t SmartMixColors(int32_t a, int32_t b, double luminanceRatio, int weightA, int weightB);

    // Archive form: schema byte 1, int32 colour, int16 brightness, uint8 flags. Loading
    // an unknown schema throws the archive's badSchema exception.
    void Serialize(CArchive& ar);
    // XML form inside the current element of xml: "Version" (1), "Color" (XmlColorText),
    // "Brightness" and "Flags". Reading: a missing "Color" gives black, "TRANSPARENT" in
    // any case -1, "#RRGGBB" that colour; any other text keeps the colour; a missing
    // brightness or flags byte gives 0.
    void XmlSerialize(XmlCursor& xml, bool storing);
    // "TRANSPARENT" for -1, else "#" and the low three bytes as red, green, blue hex pairs.
    static std::wstring XmlColorText(int32_t color);

    friend bool operator==(const viColor&, const viColor&) = default;

private:
    int32_t m_color = kNotSet;
    int16_t m_brightness = 0;
    uint8_t m_flags = 0;
};
