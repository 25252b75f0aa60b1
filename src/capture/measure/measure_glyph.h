#pragma once
// What every field-measurement shape draws alike: the marker half-size of constant
// paper size, the point glyph, the label box and font, the output line weight, and
// the print-inclusion setting. Rounding goes through the two named functions here.
#include <cstdint>
#include <string>

#include "platform/win32/win_types.h"
#include "shapes/spoint.h"
#include "shapes/world_rect.h"

class SDC;
class kShape;

namespace MeasureRules {

// Half away from zero; non-finite values give 0, others saturate to 32 bits.
int32_t RoundHalfAway(double v);
// Toward zero; non-finite values give 0, others saturate to 32 bits.
int32_t Truncate(double v);
// Integer halving as the marks use it (a / 2 toward zero).
inline int32_t HalfWeight(int32_t w) { return w / 2; }

// An integer setting of the user's store (the default without a store).
int SettingInt(const wchar_t* section, const wchar_t* key, int def);
// [PrintMeasurements] InclFmMarkers is not 0.
bool MarkersIncluded();

// Marker half-size of N points in the context's world units.
int32_t MarkerHalfSize(SDC& dc, int points);

// Enclosure kinds 0..3 and marker kinds 0..3 of a point P with half-size h.
void DrawGlyph(SDC& dc, const SPoint& p, int32_t h, int markerKind, int enclosureKind);
// The plus mark: vertical stroke through the box centre, then the horizontal one.
void DrawPlusMark(SDC& dc, const WorldRect& box);

// The text's extent in the current font; 1 x 1 when it cannot be measured.
SIZE MeasureLabel(SDC& dc, const std::wstring& text);
// The label box of a label anchored at P; empty for an empty label.
WorldRect LabelBox(SDC& dc, const SPoint& p, int32_t h, const std::wstring& label);
// The label centred on its box.
void DrawLabelText(SDC& dc, const WorldRect& box, const std::wstring& label);
// Label centred on its box, a leader from `from` to the box's bottom centre and the
// underline along the bottom edge (stations and marker points).
void DrawLabelWithLeader(SDC& dc, const SPoint& from, const WorldRect& box, const std::wstring& label);

// Selects the label font (height from `section` FontHeightPts, default 7) with both
// alignments centred, the foreground colour as text colour and no background;
// restores the context when it ends.
class LabelStyleScope {
public:
    LabelStyleScope(SDC& dc, const wchar_t* section);
    ~LabelStyleScope();
    LabelStyleScope(const LabelStyleScope&) = delete;
    LabelStyleScope& operator=(const LabelStyleScope&) = delete;

private:
    SDC& m_dc;
    LOGFONTW m_font;
    uint8_t m_hAlign, m_vAlign;
    COLORREF m_textBk;
};
// The label font's twips height (negative) for the context.
int32_t LabelFontTwips(SDC& dc, const wchar_t* section);

// Line weight of the print and export pass when the style has none of its own.
int32_t OutputLineWeight(SDC& dc);

// Grows a rectangle by g on every side (saturating).
WorldRect GrowRect(const WorldRect& r, int32_t g);
// The square p +- h.
WorldRect SquareAround(const SPoint& p, int32_t h);
bool RectHolds(const WorldRect& r, const SPoint& p);

} // namespace MeasureRules
