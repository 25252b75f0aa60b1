/*
 * Turns edits in the attribute panel into commands and formats dimension values for display. A
 * planner reads the typed text, applies a spin step if there is one, compares the result with the
 * current value and fills a command just when the two differ. Plans that start with parsed false
 * keep it when the text is refused, so a parsed plan without a command means no change is needed.
 * The planners hold no state: the current values come in with the call, and the caller sends the
 * command.
 */
#include "ui/propbar/core/propbar_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>

#include "core/res_string.h"
#include "core/text_util.h"
#include "shapes/dgm_scale.h"

namespace propbar {

namespace {
constexpr uint32_t kStrDegree = 5722;

// Skips blanks, takes one optional sign and reads digits until something else appears, so "12.7"
// gives 12 and "abc" gives 0. The value is held at 0x7FFFFFFF after each digit, so long input
// can't overflow.
int LeadingIntegerPropBar(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    long long v = 0;
    for (; i < text.size() && std::iswdigit(wint_t(text[i])); ++i)
        v = std::min<long long>(v * 10 + (text[i] - L'0'), 0x7FFFFFFF);
    return int(negative ? -v : v);
}

// Halves round towards zero: 2.5 becomes ceil(2.0) = 2 and -2.5 becomes -2. Values that aren't
// finite give 0, and results are held within the int range before the cast.
int RoundDegreesPropBar(double radians)
{
    const double d = radians / 0.017453293;
    if (!std::isfinite(d))
        return 0;
    const double r = d < 0 ? -std::ceil(-d - 0.5) : std::ceil(d - 0.5);
    int deg = r > 2147483647.0 ? 2147483647 : r < -2147483647.0 ? -2147483647 : int(r);
    // Just the exact result 360 folds to 0; -360 and 720 stay as they are.
    if (deg == 360)
        deg = 0;
    return deg;
}

// A missing value and an empty one both yield the fallback, so callers can parse the result
// without a check.
std::wstring DimensionValue(const std::wstring& dims, const std::wstring& key, const wchar_t* fallback)
{
    std::wstring v = GlobalUtil::GetDelimitedValue(dims, key, L"");
    return v.empty() ? std::wstring(fallback) : v;
}

// The typed integer moved by one step, held within the int range.
int StepInteger(int value, int delta)
{
    // The sum is made in long long, so stepping up from 2147483647 stays there instead of
    // overflowing.
    return int(std::clamp<long long>(static_cast<long long>(value) + delta, -0x7FFFFFFFLL - 1, 0x7FFFFFFF));
}

bool OnlyBlanks(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c == L' ' || c == L'\t'; });
}

bool ParseLengthPropBar(const DgmScale& scale, int step, const std::wstring& text, int options, std::wstring& shown,
                        int32_t& lu)
{
    std::wstring bare;
    return scale.ParseMeasurement(step, text, options, shown, bare, lu, true, nullptr, DgmScale::GetUserUnitWords(),
                                  DgmScale::UserIsMetric(), DgmScale::UserUsStyle());
}
} // namespace

// Rotation is stored in radians and read as a real number; the other keys go through the integer
// reader, which drops a fraction. A key without a case of its own is shown as a length.
std::wstring FormatDimensionField(const std::wstring& key, const std::wstring& dims, const DgmScale& scale)
{
    wchar_t buf[64];
    if (key == L"_rotation_") {
        const double radians = std::wcstod(DimensionValue(dims, key, L"0.0").c_str(), nullptr);
        std::swprintf(buf, 64, L"%d", RoundDegreesPropBar(radians));
        return buf + LoadResString(kStrDegree);
    }
    const int value = LeadingIntegerPropBar(DimensionValue(dims, key, L"0"));
    if (key == L"_rows_") {
        std::swprintf(buf, 64, L"%d", value);
        return buf;
    }
    if (key == L"_pitch_") {
        std::swprintf(buf, 64, L"%d:12", value);
        return buf;
    }
    return scale.FormatLu(value);
}

PropBarPlan PlanDimension(const DimensionRequest& r, const DgmScale& scale)
{
    PropBarPlan plan;
    // Committing a blank field counts as parsed with nothing to send, so it isn't refused. A spin
    // step on a blank field goes on: for rows, blank reads as 0 and one step up gives 1.
    if (r.step == 0 && OnlyBlanks(r.text)) {
        plan.parsed = true;
        return plan;
    }
    auto every = [&](int32_t n1, int32_t n2) {
        PropBarCommand c{L"SETDIMENSION", L"", r.key, r.description, n1, n2, PropBarCommand::Target::Every};
        return c;
    };
    const int delta = r.step == 1 ? 1 : r.step == 2 ? -1 : 0;
    if (r.key == L"_rotation_") {
        plan.parsed = true;
        // The typed degrees are compared with the stored radians after rounding. With 1.5708
        // stored, current is 90, so committing "90" sends nothing and stepping up from it sends
        // 91.
        const int typed = StepInteger(LeadingIntegerPropBar(r.text), delta);
        const int current = RoundDegreesPropBar(std::wcstod(DimensionValue(r.dimensions, r.key, L"0.0").c_str(), nullptr));
        if (typed != current)
            plan.command = every(typed, 0);
        return plan;
    }
    if (r.key == L"_rows_") {
        plan.parsed = true;
        // The row count is at least 1, so "0" and a step down from "1" both give 1.
        const int typed = std::max(1, StepInteger(LeadingIntegerPropBar(r.text), delta));
        if (typed != LeadingIntegerPropBar(DimensionValue(r.dimensions, r.key, L"0")))
            plan.command = every(typed, 0);
        return plan;
    }
    if (r.key == L"_pitch_") {
        plan.parsed = true;
        // The field shows "6:12", so just the part before the colon is read; a plain "6" works
        // too. The rise stays within 0 to 12, and a step up from 12 changes nothing.
        const size_t colon = r.text.find(L':');
        const int rise = LeadingIntegerPropBar(colon == std::wstring::npos ? r.text : r.text.substr(0, colon));
        const int typed = std::clamp(StepInteger(rise, delta), 0, 12);
        if (typed != LeadingIntegerPropBar(DimensionValue(r.dimensions, r.key, L"0")))
            plan.command = every(typed, 0);
        return plan;
    }
    std::wstring shown;
    int32_t lu = 0;
    if (!ParseLengthPropBar(scale, r.step, r.text, r.lengthOptions, shown, lu))
        return plan;
    plan.parsed = true;
    const int current = LeadingIntegerPropBar(DimensionValue(r.dimensions, r.key, L"0"));
    // The formatted texts are compared, not the numbers, so a length that reads the same as the
    // current one sends nothing.
    if (shown == scale.FormatLu(current))
        return plan;
    // Dash and gap of a street component skip this branch and go to every target like ordinary
    // shapes. Its other dimensions need a single path with a parent; without one the text counts
    // as parsed but nothing is sent.
    if (r.streetComponent && r.key != L"_dash_" && r.key != L"_gap_") {
        if (!r.singlePathWithParent)
            return plan;
        // The two commands take their numbers in opposite order: SETREGIONWIDTH has the component
        // id first, SETDIMENSION the length first.
        if (r.key == L"_width_")
            plan.command = PropBarCommand{L"SETREGIONWIDTH", L"", L"", L"", r.componentId, lu,
                                          PropBarCommand::Target::Parent};
        else
            plan.command = PropBarCommand{L"SETDIMENSION", L"", r.key, r.description, lu, r.componentId,
                                          PropBarCommand::Target::Parent};
        return plan;
    }
    plan.command = every(lu, 0);
    return plan;
}

PropBarPlan PlanSmallLength(const std::wstring& word, const std::wstring& text, int step, int smallOptions,
                            const std::wstring& current, const DgmScale& scale, int multiplier)
{
    PropBarPlan plan;
    int32_t lu = 0;
    std::wstring shown;
    if (!ParseLengthPropBar(scale, step, text, smallOptions, shown, lu))
        return plan;
    // The display is set even when no command follows, so the caller can still show the normalised
    // text.
    plan.parsed = true;
    plan.display = scale.FormatLuAsPoints(lu);
    if (plan.display == current)
        return plan;
    // The product is widened before the clamp: 200000000 times 20 would overflow an int and is
    // sent as 2147483647. Negative lengths become 0.
    const long long value = static_cast<long long>(lu) * multiplier;
    plan.command = PropBarCommand{word, L"", L"", L"", int32_t(std::clamp<long long>(value, 0, 0x7FFFFFFF)), 0,
                                  PropBarCommand::Target::Every};
    return plan;
}

PropBarPlan PlanTextHeight(const std::wstring& text, int step, int lengthOptions, const std::wstring& current,
                           const DgmScale& scale)
{
    PropBarPlan plan;
    std::wstring display, number;
    // Points are tried first, and text accepted here never reaches the length parser below.
    if (scale.StepPointSize(step, text, display, number, DgmScale::GetUserPointWords())) {
        plan.parsed = true;
        plan.display = display;
        if (display != current) {
            // A point is 20 twips, so 10.5 points give 210. Halves round towards zero: 10.125
            // points make 202.5 and are sent as 202.
            const double points = std::wcstod(number.c_str(), nullptr) * 20.0;
            const int twips = int(points < 0 ? -std::ceil(-points - 0.5) : std::ceil(points - 0.5));
            plan.command = PropBarCommand{L"FONTHEIGHT", L"TWIPS", L"", L"", twips, 0, PropBarCommand::Target::Every};
        }
        return plan;
    }
    std::wstring shown;
    int32_t lu = 0;
    if (!ParseLengthPropBar(scale, step, text, lengthOptions, shown, lu))
        return plan;
    plan.parsed = true;
    // The height is raised to at least 1 before it is formatted, so the display matches the number
    // sent.
    lu = std::max<int32_t>(lu, 1);
    plan.display = scale.FormatLu(lu);
    if (plan.display != current)
        plan.command = PropBarCommand{L"FONTHEIGHT", L"LU", L"", L"", lu, 0, PropBarCommand::Target::Every};
    return plan;
}

std::optional<PropBarCommand> PlanColorPick(int kind, int32_t colour, int16_t fillPattern)
{
    auto make = [&](const wchar_t* word, int32_t n2) {
        return PropBarCommand{word, L"", L"", L"", colour, n2, PropBarCommand::Target::Every};
    };
    switch (kind) {
    case 0:
        // This value sends nothing for the fill picker alone; the other kinds pass it on.
        if (colour == 0x1000000)
            return std::nullopt;
        // The second number is the fill pattern: 0 for colour -1, otherwise the first path's
        // pattern, with 0 raised to 1.
        return make(L"FILLCOLOR", colour == -1 ? 0 : (fillPattern == 0 ? 1 : fillPattern));
    case 1: return make(L"LINECOLOR", 0);
    case 2: return make(L"TEXTCOLOR", 0);
    case 3: return make(L"FILLPTRNCOLOR", 0);
    case 10:
    case 11:
    // Kinds 10 to 12 become indexes 0 to 2.
    case 12: return make(L"CUSTOMCOLORSET", kind - 10);
    default: return std::nullopt;
    }
}

std::pair<int, int> SmallLengthSteps(int sceneType)
{
    return sceneType == 2 || sceneType == 5 ? std::pair{5, 6} : std::pair{3, 4};
}

int LengthOptions(bool metric) { return metric ? 3 : 2; }

int SmallLengthOptions(bool metric, int sceneType)
{
    // These scene types use one option whether or not the units are metric.
    if (sceneType == 1 || sceneType == 4)
        return 6;
    return metric ? 5 : 4;
}

} // namespace propbar
