#pragma once
// Length fields of the option pages: ranges per control and measurement system, the
// clamp and the check on leaving a field.
#include <optional>
#include <string>

#include "core/settings_mgr.h"

class DgmScale;

namespace options {

struct LengthRange {
    double usLow, usHigh;         // feet (inches for the small family)
    double metricLow, metricHigh; // metres (centimetres for the small family)
};

// The feet-and-metres family and the inch-and-centimetre family; nullopt for other
// controls.
std::optional<LengthRange> LengthRangeOf(int controlId);
std::optional<LengthRange> SmallLengthRangeOf(int controlId);

// Texts the range message needs: the field's name and the two bounds.
struct RangeMessage {
    std::wstring field, low, high;
};

// value (world units of scale) held inside the control's range; `message` set when the
// value changed.
int32_t ClampLengthToRange(int controlId, int32_t value, const DgmScale& scale, bool metric, RangeMessage* message);

// The check of a feet-and-metres field: true with `text` reformatted when it parses and
// lies in range; false with `message` otherwise (text left as typed).
bool ValidateLengthField(int controlId, std::wstring& text, bool metric, int usStyle, const kWorldUnitList& words,
                         RangeMessage* message);

// The spin of a feet-and-metres field: `text` stepped one unit up (delta >= 0) or down,
// and the nearer bound of the control's range when the step leaves it; false (text kept)
// when the text does not parse or the control has no range.
bool StepLengthField(int controlId, std::wstring& text, int delta, bool metric, int usStyle,
                     const kWorldUnitList& words);

// The inch-and-centimetre family: the clamp, the spin step and the stripe width check.
int32_t ClampSmallLengthToRange(int controlId, int32_t value, const DgmScale& scale, bool metric,
                                RangeMessage* message);
bool StepSmallLengthField(int controlId, std::wstring& text, int delta, bool metric, int usStyle,
                          const kWorldUnitList& words);
// true with `text` reformatted when it parses inside the stripe width's range; false with
// `message` otherwise. `shown` is what the field shows afterwards: the accepted text, the
// last accepted one (`text` as passed) for a value out of range, the typed one when it does
// not parse.
bool ValidateStripeWidth(std::wstring& text, const std::wstring& typed, bool metric, int usStyle,
                         const kWorldUnitList& words, RangeMessage* message, std::wstring* shown);

// A short length reformatted in the system and US style (default unit inch or centimetre,
// negative values taken as 0) by `scale`, or by the inch scratch scale when it is null;
// false (text kept) when it does not parse.
bool ReformatSmallLength(std::wstring& text, bool metric, int usStyle, const kWorldUnitList& words,
                         const DgmScale* scale = nullptr);

} // namespace options
