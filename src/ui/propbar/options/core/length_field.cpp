/*
 * Limits, checks and steps lengths entered in option controls. Tables keyed by control id hold
 * metric and US bounds, and LimitToRange converts a value in Lu to the bounds' unit, compares it
 * and converts a missed bound back. The clamp functions add the message for the user; the validate
 * and step functions parse the text with a scratch scale, clamp the result and rewrite the text.
 * Ordinary lengths use world units 3 (metric) and 2 (US), small ones 5 and 4, each kind with its
 * own table.
 */
#include "ui/propbar/options/core/length_field.h"

#include <cmath>
#include <limits>

#include "core/res_string.h"
#include "shapes/dgm_scale.h"

namespace options {

namespace {

struct LengthRow {
    int id;
    LengthRange range;
};

constexpr LengthRow kLengthRows[] = {
    {4100, {3, 50, 1, 15}},     {4102, {1, 50, 0.3, 15}}, {4101, {1, 50, 0.3, 15}},
    {4104, {1, 50, 0.3, 15}},   {4105, {1, 50, 0.3, 15}}, {40578, {1, 50, 0.3, 15}},
    {40574, {1, 50, 0.3, 15}},  {4103, {1, 50, 0.3, 15}}, {40576, {1, 20, 0.3, 6}},
    {4227, {0.008, 50, 0.003, 15.24}},
};

// Id 4227 stands in both tables with different bounds; which row applies depends on whether the
// ordinary or the small functions are called.
constexpr LengthRow kSmallLengthRows[] = {
    {40575, {1, 120, 2.5, 305}},
    {4227, {0.1, 600, 0.3, 1524}},
};

// Controls without a name of their own leave the field name empty.
std::wstring LengthFieldName(int controlId)
{
    if (controlId == 4104 || controlId == 4105 || controlId == 40576)
        return std::wstring();
    return LoadResString(uint32_t(controlId));
}

// Truncates, then one step away from zero when the dropped fraction is above 0.5.
int32_t RoundLengthAwayAboveHalf(double v)
{
    // An exact half is dropped: 2.5 gives 2 and -2.5 gives -2, while 2.6 gives 3 and -2.6 gives
    // -3.
    const double t = std::trunc(v);
    const double frac = std::fabs(v - t);
    double r = t;
    if (frac > 0.5)
        r += v < 0 ? -1.0 : 1.0;
    // Limited before the cast, because converting a double outside the range of int32_t is
    // undefined.
    if (r > double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r < double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}


// The value limited to its row's bounds, read in the world unit `unit`: none when it lies
// within them (or has no row); `low` and `high` receive the bounds that applied.
std::optional<int32_t> LimitToRange(const std::optional<LengthRange>& row, int32_t value, const DgmScale& scale,
                                    bool metric, int unit, double& low, double& high)
{
    // Without a row, or with a scale that would divide by zero, the value passes as it is and low
    // and high are not set.
    if (!row || scale.unitsPerUnit == 0)
        return std::nullopt;
    // Factor from the scale's world unit to the bounds' unit. With SmallScale and unit 4 it is 1,
    // so 7200 Lu is 7200 / 14400 = 0.5; against a low bound of 1 the result is 1 / 1 * 14400 =
    // 14400 Lu.
    const double toUnit = DgmScale::WorldUnitSize(scale.worldUnit) / DgmScale::WorldUnitSize(unit);
    const double v = double(value) / scale.unitsPerUnit * toUnit;
    low = metric ? row->metricLow : row->usLow;
    high = metric ? row->metricHigh : row->usHigh;
    if (v >= low && v <= high)
        return std::nullopt;
    return RoundLengthAwayAboveHalf((v < low ? low : high) / toUnit * scale.unitsPerUnit);
}
} // namespace

std::optional<LengthRange> LengthRangeOf(int controlId)
{
    for (const LengthRow& r : kLengthRows)
        if (r.id == controlId)
            return r.range;
    return std::nullopt;
}

std::optional<LengthRange> SmallLengthRangeOf(int controlId)
{
    for (const LengthRow& r : kSmallLengthRows)
        if (r.id == controlId)
            return r.range;
    return std::nullopt;
}

int32_t ClampLengthToRange(int controlId, int32_t value, const DgmScale& scale, bool metric, RangeMessage* message)
{
    double low = 0, high = 0;
    const std::optional<int32_t> limited =
        LimitToRange(LengthRangeOf(controlId), value, scale, metric, metric ? 3 : 2, low, high);
    if (!limited)
        return value;
    // A limited value can equal the given one, as the bound is rounded to whole Lu: at 10 Lu per
    // unit and factor 1, a low bound of 0.008 comes to 0.08, hence 0, and a value of 0 is
    // unchanged. No message is due then, and message keeps its content.
    if (*limited != value && message) {
        // The bounds in the unit of the system: a scale whose world unit is the bound's.
        const DgmScale shown(2, metric ? 3 : 2, 1.0, scale.unitsPerUnit);
        message->field = LengthFieldName(controlId);
        message->low = shown.FormatLength(low, metric, true, 0);
        message->high = shown.FormatLength(high, metric, true, 0);
    }
    return *limited;
}

bool ValidateLengthField(int controlId, std::wstring& text, bool metric, int usStyle, const kWorldUnitList& words,
                         RangeMessage* message)
{
    if (!LengthRangeOf(controlId))
        return false;
    // A scratch scale: the Lu it yields are compared and then dropped, never handed to the caller.
    const DgmScale scale(2, 2, 20.0, 100);
    std::wstring withUnits, withoutUnits;
    int32_t lu = 0;
    if (!scale.ParseMeasurement(0, text, metric ? 3 : 2, withUnits, withoutUnits, lu, true, nullptr, words, metric,
                                usStyle)) {
        // Called for the message alone. Zero lies below the row's low bound, so the bounds are
        // filled in when that bound rounds to at least 1 Lu.
        ClampLengthToRange(controlId, 0, scale, metric, message);
        return false;
    }
    // An out-of-range entry is refused, not corrected: text stays as typed and message holds the
    // bounds.
    if (ClampLengthToRange(controlId, lu, scale, metric, message) != lu)
        return false;
    text = withUnits;
    return true;
}

bool StepLengthField(int controlId, std::wstring& text, int delta, bool metric, int usStyle,
                     const kWorldUnitList& words)
{
    if (!LengthRangeOf(controlId))
        return false;
    const DgmScale scale(2, 2, 20.0, 762);
    std::wstring withUnits, withoutUnits;
    int32_t lu = 0;
    // Only the sign of delta counts: 1 steps up, also for a delta of 0, and 2 steps down.
    // ValidateLengthField passes 0 to parse without a step.
    if (!scale.ParseMeasurement(delta >= 0 ? 1 : 2, text, metric ? 3 : 2, withUnits, withoutUnits, lu, true, nullptr,
                                words, metric, usStyle))
        return false;
    RangeMessage bounds;
    const int32_t held = ClampLengthToRange(controlId, lu, scale, metric, &bounds);
    // A held value above lu means the step ended below the range, so the low bound is shown; one
    // below lu means it overshot the high bound. In both cases the clamp has filled bounds.
    text = held == lu ? withUnits : held > lu ? bounds.low : bounds.high;
    return true;
}

namespace {
// The inch-and-centimetre scratch scale: 14400 Lu per inch.
const DgmScale& SmallScale()
{
    static const DgmScale scale(2, 4, 1.0, 14400);
    return scale;
}

std::wstring FormatSmall(double v, bool metric)
{
    return metric ? DgmScale::FormatCentimetres(v) : DgmScale::FormatInches(v);
}
} // namespace

int32_t ClampSmallLengthToRange(int controlId, int32_t value, const DgmScale& scale, bool metric,
                                RangeMessage* message)
{
    double low = 0, high = 0;
    const std::optional<int32_t> limited =
        LimitToRange(SmallLengthRangeOf(controlId), value, scale, metric, metric ? 5 : 4, low, high);
    if (!limited)
        return value;
    if (*limited != value && message) {
        message->field = LoadResString(uint32_t(controlId));
        message->low = FormatSmall(low, metric);
        message->high = FormatSmall(high, metric);
    }
    return *limited;
}

bool StepSmallLengthField(int controlId, std::wstring& text, int delta, bool metric, int usStyle,
                          const kWorldUnitList& words)
{
    if (!SmallLengthRangeOf(controlId))
        return false;
    const bool up = delta >= 0;
    // Step codes come in pairs, up then down: 5 and 6 by default, 3 and 4 for control 40575.
    int step = up ? 5 : 6;
    if (controlId == 40575)
        step = up ? 3 : 4;
    // Styles 0, 2 and 3 are all parsed as style 0 here; others are passed on unchanged.
    if (usStyle == 0 || usStyle == 2 || usStyle == 3) {
        usStyle = 0;
        // The line width steps finely in US units, except in style 1.
        if (controlId == 4227 && !metric)
            step = up ? 3 : 4;
    }
    const DgmScale& scale = SmallScale();
    std::wstring withUnits, withoutUnits;
    int32_t v = 0;
    if (!scale.ParseMeasurement(step, text, metric ? 5 : 4, withUnits, withoutUnits, v, true, nullptr, words, metric,
                                usStyle))
        return false;
    // No message is asked for: a step past a bound is quietly replaced by that bound.
    const int32_t c = ClampSmallLengthToRange(controlId, v, scale, metric, nullptr);
    if (c != v)
        text = FormatSmall(scale.LuToUnit(c, metric ? 5 : 4), metric);
    else if (v == 0)
        text = FormatSmall(0, metric);
    else if (metric)
        text = FormatSmall(scale.LuToUnit(v, 5), true);
    else
        text = withUnits;
    return true;
}

// text is the last accepted width and changes only when typed is in range. shown receives what the
// field should display: the typed text if it does not parse, the old width if it is out of range,
// else the new one.
bool ValidateStripeWidth(std::wstring& text, const std::wstring& typed, bool metric, int usStyle,
                         const kWorldUnitList& words, RangeMessage* message, std::wstring* shown)
{
    const DgmScale& scale = SmallScale();
    std::wstring withUnits, withoutUnits;
    int32_t v = 0;
    if (!scale.ParseMeasurement(0, typed, metric ? 5 : 4, withUnits, withoutUnits, v, true, nullptr, words, metric,
                                usStyle)) {
        // The largest value is used to get the message: 2147483647 / 14400 is about 149130 inches,
        // far above either high bound of 40575, so the bounds are always filled in.
        ClampSmallLengthToRange(40575, std::numeric_limits<int32_t>::max(), scale, metric, message);
        if (shown)
            *shown = typed;
        return false;
    }
    const bool inside = ClampSmallLengthToRange(40575, v, scale, metric, message) == v;
    if (inside)
        text = v == 0 ? FormatSmall(0, metric) : metric ? FormatSmall(scale.LuToUnit(v, 5), true) : withUnits;
    if (shown)
        *shown = text;
    return inside;
}

bool ReformatSmallLength(std::wstring& text, bool metric, int usStyle, const kWorldUnitList& words,
                         const DgmScale* scale)
{
    std::wstring withUnits, withoutUnits;
    int32_t lu = 0;
    // A null scale means the shared small one. No range is checked, and text is left alone when it
    // does not parse.
    if (!(scale ? *scale : SmallScale()).ParseMeasurement(0, text, metric ? 5 : 4, withUnits, withoutUnits, lu, true, nullptr, words,
                                       metric, usStyle))
        return false;
    text = withUnits;
    return true;
}

} // namespace options
