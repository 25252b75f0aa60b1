#pragma once
// The arithmetic of the shape settings sheet's pages, free of windows: reaching the
// edited copy and the values in force along its id path, the interior page's fill
// reading, writing and colour rules, the line width and the text size entries.
#include <cstdint>
#include <string>
#include <vector>

#include "core/vi_color.h"
#include "platform/win32/win_types.h"

class DgmScale;
class kShape;
class ksText;

namespace propbar {

// The edited copy: the preview drawing (null when the sheet edits a lone clone), the id
// path inside it and the target itself.
struct SheetTarget {
    kShape* drawing = nullptr;
    std::vector<uint32_t> path;
    kShape* target = nullptr;

    // The object `depth` ids down the path (0: the drawing); the target at full depth.
    kShape* At(size_t depth) const;
    // The object one level up; null for a target without one.
    kShape* Parent() const { return path.empty() ? nullptr : At(path.size() - 1); }
};

// ---- line page ----
// The line colour in force (black when none answers or the colour is unset).
int32_t SheetLineColorInForce(const SheetTarget& t);
int SheetLinePatternInForce(const SheetTarget& t);
// The weight of the first object outward whose style gives its own weight; 0 when none.
uint16_t SheetWeightInForce(const SheetTarget& t);

struct SheetWidthEntry {
    bool parsed = false;
    std::wstring shown;    // the normalised text for the box
    bool write = false;    // the target's weight changes
    uint16_t weight = 0;   // the weight to write
};
// A typed or stepped width: never below 0; written only when its display text differs
// from the weight in force and the weight from the target's own.
SheetWidthEntry PlanSheetLineWidth(const DgmScale& scale, int step, const std::wstring& text, int defaultKind,
                                   bool metric, int usStyle, uint16_t inForce, uint16_t own);
// Writes the weight and propagates; the text box then shows the weight in force.
void WriteSheetLineWidth(const SheetTarget& t, uint16_t weight);
// The line page's default unit: 6 (point) on form and circuit scenes, else 5 in metric
// and 4 otherwise.
int SheetLineUnit(const SheetTarget& t, bool metric);

// ---- interior page ----
struct SheetFill {
    int pattern = 1;
    viColor main{0xFFFFFF, 0};
    viColor second;  // unset
    int angle = 0;   // whole degrees
    bool operator==(const SheetFill&) const = default;
};

// The fill in force (main colour flagged 1 when it comes from above the target).
SheetFill ReadSheetFill(const SheetTarget& t);
// The blend rows the Interior page lists: the two-colour patterns 5 to 7 and the
// gradients 21 and 22 (the Symbol layer and closed-figure shapes offer both; other
// shapes offer what their queries answer).
struct SheetBlendRows {
    bool twoColour = false;
    bool gradients = false;
};
SheetBlendRows SheetBlendRowsFor(const SheetTarget& t);
// Writes the fill into the target's own fill element and propagates the style.
void WriteSheetFill(const SheetTarget& t, const SheetFill& fill);
// The colour a new fill starts from: the main fill colour in force along the parent
// path (white when none; unset for an empty path).
int32_t SheetFallbackColor(const SheetTarget& t);
// Class "Unit" and Subclass "side": blends start at 90 degrees.
bool SheetIsUnitSide(const SheetTarget& t);
// The fill after choosing pattern `chosen` over the fill in force.
SheetFill ChooseSheetPattern(const SheetFill& current, int chosen, int32_t fallback, bool unitSide);
// The fill after a picker (kind 0 main, 3 second) chose `color`.
SheetFill ChooseSheetColor(const SheetFill& current, int kind, int32_t color);
// A trackbar position cut to a multiple of 5 toward 0.
int CutSheetBrightness(int position);
// The angle after an arrow step (5 degrees, sign kept modulo 360; focus-point fills
// kept within 15..120).
int StepSheetAngle(int angle, bool up, int pattern);
// Whether a brightness means something for the colour (a colour, neither black nor white).
bool SheetBrightnessApplies(const viColor& c);
// Captions of the two colour groups and whether the second picker and the angle
// controls take part, by pattern.
struct SheetFillLabels {
    int mainCaption = 5928;
    int secondCaption = 5929;
    bool secondEnabled = true;
    bool angleShown = false;
};
SheetFillLabels SheetFillLabelsFor(int pattern);
// The pattern of the target's own fill element; -1 without one.
int SheetOwnFillPattern(const SheetTarget& t);
// The angle text's string id for the target's own fill (0: empty).
int SheetAngleTextId(const SheetTarget& t);
// Removes the target's own fill; the parent's fill shows again.
void RestoreSheetFill(const SheetTarget& t);

// ---- text page ----
struct SheetTextInForce {
    LOGFONTW font{};
    uint8_t horizontal = 1;
    uint8_t vertical = 1;
    int32_t textColor = 0;
    int32_t backColor = 0;
};
// Font, alignments and colours in force for `path` (defaults when nothing gives them).
SheetTextInForce SheetTextFor(kShape* drawing, const std::vector<uint32_t>& path, kShape* target);
// The target's own text element, made from the values in force when it has none.
ksText* EnsureSheetText(const SheetTarget& t);

struct SheetFontSize {
    bool parsed = false;
    int32_t height = 0;     // LOGFONT height: -twentieths of a point, or world units
    std::wstring shown;
};
// A typed or stepped size: a point size (4..72) or a length (at least 1 world unit).
SheetFontSize PlanSheetFontSize(const DgmScale& scale, int step, const std::wstring& text, bool metric, int usStyle);
// The size box text of a font height: "12 Pts", "12.5 Pts" or a length.
std::wstring FormatSheetFontSize(const DgmScale& scale, int32_t height, bool metric, int usStyle);
// Bold 700 <-> 400 (any other weight becomes 700).
int32_t ToggleSheetBold(int32_t weight);
// A face name cut to the 31 characters a font keeps.
std::wstring CutSheetFaceName(const std::wstring& face);

// ---- formatting text dialog ----
// The size box text of a font height: whole points "%d", else "%.1f".
std::wstring EditTextPointText(int32_t height);
// Where a size that no item begins with goes: before the first item whose number is
// larger, at the end when none is.
size_t EditTextSizeInsertAt(const std::vector<std::wstring>& items, const std::wstring& text);
// What the dialog's OK stores: the whole text as typed unless it is only blanks and
// line breaks (then empty).
std::wstring EditTextStoredText(const std::wstring& typed);

struct EditBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const EditBox&) const = default;
};
// The box the in-place editor may take: the shape's box (pixels) centred in the preview
// (client pixels, left edge at 0), kept inside it.
EditBox EditTextBox(const EditBox& preview, int boxWidth, int boxHeight);
// The editor's rectangle for `lines` lines: placed by the vertical alignment (0 top,
// 1 centre, 2 bottom) in the text box, 3 pixels more above and below, inside the preview.
EditBox FitEditBox(const EditBox& textBox, const EditBox& preview, int vertical, int lines, int lineHeight);

} // namespace propbar
