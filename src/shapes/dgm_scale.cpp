/*
 * Converts lengths between units, Lu and text, and fits drawings to printed pages. Input text is
 * trimmed, upper-cased and searched for unit words, read as a number in the first word's unit,
 * optionally stepped, then turned into Lu and formatted again. Word tables, measurement system and
 * US style come from the shared environment, with fixed defaults for parts that are unset.
 * Differing unit kinds are bridged through their sizes in metres.
 */
#include "shapes/dgm_scale.h"

#include "core/res_string.h"
#include "platform/gdi/device_context.h"
#include "shapes/drawing_context.h"

#include <algorithm>
#include <cwctype>

using GlobalUtil::FormatText;

namespace {

const kWorldUnitList& FixedWords()
{
    static const kWorldUnitList table = [] {
        kWorldUnitList t;
        auto add = [&](const wchar_t* w, int kind) { t.push_back(std::make_shared<kWorldUnit>(kWorldUnit{w, kind})); };
        // Among words that start at the same place the earlier entry wins, so 5 INCH is matched by
        // IN and leaves CH over. That is harmless because both carry kind 4.
        for (auto w : {L"IN", L"INCH", L"\""})
            add(w, 4);
        for (auto w : {L"FT", L"FOOT", L"FEET", L"'"})
            add(w, 2);
        for (auto w : {L"CM", L"CENTIMETER"})
            add(w, 5);
        for (auto w : {L"M", L"METER"})
            add(w, 3);
        for (auto w : {L"PT", L"PTS", L"POINT"})
            add(w, 6);
        return t;
    }();
    return table;
}

const std::vector<std::wstring>& FixedPointWords()
{
    static const std::vector<std::wstring> words{L"PT", L"PTS", L"POINT"};
    return words;
}

const kWorldUnitList& UserWords()
{
    const auto& env = DgmScale::Environment();
    // An installed but empty list counts as unset, since without words the parser could recognise
    // no unit.
    return env.userWords && !env.userWords->empty() ? *env.userWords : FixedWords();
}

const kWorldUnitList& SettingWords()
{
    const auto& env = DgmScale::Environment();
    if (env.userSettings && !env.userSettings->GetWorldUnits().empty())
        return env.userSettings->GetWorldUnits();
    return FixedWords();
}

bool IsMetric()
{
    const auto& env = DgmScale::Environment();
    return env.isMetric ? env.isMetric() : false;
}

int UsStyle()
{
    const auto& env = DgmScale::Environment();
    return env.usLinearStyle ? env.usLinearStyle() : 0;
}

// Leading number of a text: blanks, sign, digits, decimal point, digits; 0 when none.
double LeadingNumber(std::wstring_view s)
{
    // Reading stops at the first character that does not fit, so -12.5 FT gives -12.5 and 1E5
    // gives 1. A missing number and a real zero both give 0; ParseMeasurement tells them apart by
    // looking for a nonzero digit.
    size_t i = 0;
    while (i < s.size() && (s[i] == L' ' || s[i] == L'\t'))
        ++i;
    double sign = 1;
    if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) {
        sign = s[i] == L'-' ? -1 : 1;
        ++i;
    }
    double v = 0;
    bool any = false;
    while (i < s.size() && std::iswdigit(s[i])) {
        v = v * 10 + (s[i] - L'0');
        ++i;
        any = true;
    }
    if (i < s.size() && s[i] == L'.') {
        ++i;
        double f = 0.1;
        while (i < s.size() && std::iswdigit(s[i])) {
            v += (s[i] - L'0') * f;
            f /= 10;
            ++i;
            any = true;
        }
    }
    return any ? sign * v : 0.0;
}

struct WordHit {
    size_t pos = std::wstring::npos;
    size_t end = 0;
    int kind = 0;
};

// The table word found at the smallest position at or after from; on a tie the
// earlier table entry stays.
WordHit FindFirstWord(const std::wstring& upper, const kWorldUnitList& table, size_t from)
{
    // The comparison is case-sensitive, so callers upper-case the text first.
    WordHit best;
    for (const auto& w : table) {
        if (!w || w->word.empty())
            continue;
        size_t p = upper.find(w->word, from);
        if (p != std::wstring::npos && (best.pos == std::wstring::npos || p < best.pos)) {
            best.pos = p;
            best.end = p + w->word.size();
            best.kind = w->kind;
        }
    }
    return best;
}

// Trailing "0" characters, then trailing "." removed.
std::wstring TrimNumber(std::wstring s)
{
    // Without this test 100 would shrink to 1. With a point, 2.50 becomes 2.5 and 3.00 becomes 3.
    if (s.find(L'.') == std::wstring::npos)
        return s;
    while (!s.empty() && s.back() == L'0')
        s.pop_back();
    while (!s.empty() && s.back() == L'.')
        s.pop_back();
    return s;
}

bool OnlyZeroAndDot(const std::wstring& s)
{
    return !s.empty() && s.find_first_not_of(L"0.") == std::wstring::npos;
}

// A unit mark that begins with a letter gets a blank in front.
std::wstring Mark(const std::wstring& mark)
{
    return !mark.empty() && std::iswalpha(mark[0]) ? L" " + mark : mark;
}

std::wstring FootMark() { return Mark(LoadResString(6653)); }
std::wstring InchMark() { return Mark(LoadResString(6656)); }

} // namespace

int32_t DgmScale::UnitToLu(double v, int kind) const
{
    // With 100 Lu per foot, 6 inches give 6 * 0.0254 / 0.3048 * 100 = 50 Lu. A value already in
    // the world unit skips the division, so its factor is exactly 1.
    const double factor = kind == worldUnit ? 1.0 : WorldUnitSize(kind) / WorldUnitSize(worldUnit);
    return RoundHalfTowardZero(v * factor * unitsPerUnit);
}

double DgmScale::LuToUnit(int32_t lu, int kind) const
{
    return LuToWorld(lu) * WorldUnitSize(worldUnit) / WorldUnitSize(kind);
}

int DgmScale::LuToHimetric(int32_t lu) const
{
    // The length in metres times 100000 gives hundredths of a millimetre: 100 Lu at 100 Lu per
    // foot are 0.3048 m, or 30480.
    return RoundHalfTowardZero(LuToWorld(lu) * WorldUnitSize(worldUnit) / WorldUnitSize(3) * 100000.0);
}

double DgmScale::ScaleFactorTo(const DgmScale& other) const
{
    // Both sides are Lu per metre, so a change of unit and of resolution become one factor. From
    // 100 Lu per foot to 100 Lu per inch it is about 3937 / 328.1 = 12. A zero divisor is reported
    // and answers 1, which leaves lengths as they are.
    const double mine = unitsPerUnit / WorldUnitSize(worldUnit);
    if (mine == 0.0) {
        ReportDivisorZero(__FILE__, __LINE__);
        return 1.0;
    }
    return (other.unitsPerUnit / WorldUnitSize(other.worldUnit)) / mine;
}

double DgmScale::ConversionRatio(const DgmScale& oldScale, const DgmScale& newScale)
{
    return oldScale.ScaleFactorTo(newScale);
}

std::wstring DgmScale::GetUnitLabel(int kind)
{
    switch (kind) {
    case 1: return LoadResString(6658);
    case 2: return LoadResString(6652);
    case 3: return LoadResString(6650);
    case 4: return LoadResString(6655);
    case 5: return LoadResString(6651);
    default: return L"*";
    }
}

std::wstring DgmScale::Describe() const
{
    std::wstring s = LoadResString(6660);
    switch (paperUnit) {
    case 1: s += LoadResString(6637); break;
    case 2: s += LoadResString(6635); break;
    case 3: s += LoadResString(6636); break;
    default: s += L"*"; break;
    }
    s += std::fabs(ratio - std::round(ratio)) <= 0.001 ? FormatText(L" = %.0f ", ratio) : FormatText(L" = %.2f ", ratio);
    const std::wstring label = GetUnitLabel(worldUnit);
    s += label;
    std::wstring res = LoadResString(6661);
    GlobalUtil::ReplacePlaceholder(res, 1, FormatText(L"%d", int(unitsPerUnit)));
    return s + res + label;
}

// Reads one or two numbers with unit words, steps the value in the first word's unit, then clamps,
// range-checks and formats it. Any refusal leaves both texts empty and lu at 0.
bool DgmScale::ParseMeasurement(int step, const std::wstring& text, int defaultKind, std::wstring& withUnits,
                                std::wstring& withoutUnits, int32_t& lu, bool nonNegative, int* foundKind,
                                const kWorldUnitList& table, bool metric, int usStyle) const
{
    // The outputs are cleared before text is read, so text must not be the same string as either
    // of them.
    withUnits.clear();
    withoutUnits.clear();
    lu = 0;
    std::wstring t = GlobalUtil::Trim(text);
    if (t.empty() || t.find_first_of(L"0123456789") == std::wstring::npos)
        return false;
    const bool nonZeroDigit = t.find_first_of(L"123456789") != std::wstring::npos;
    t = GlobalUtil::ToUpper(t);

    const WordHit first = FindFirstWord(t, table, 0);
    if (foundKind)
        *foundKind = first.pos != std::wstring::npos ? first.kind : defaultKind;
    double v = 0;
    int unit = defaultKind;
    if (first.pos == std::wstring::npos) {
        // A default kind of 0 means that a unit word is required.
        if (defaultKind == 0)
            return false;
        const size_t blank = t.find(L' ');
        // A bare 5 6 is feet and inches: 5 + 6 / 12 = 5.5. This matches the blank-separated form
        // FormatLength writes without units.
        if (defaultKind == 2 && blank != std::wstring::npos)
            v = LeadingNumber(std::wstring_view(t).substr(0, blank)) +
                LeadingNumber(std::wstring_view(t).substr(blank + 1)) / 12.0;
        else
            v = LeadingNumber(t);
    } else {
        unit = first.kind;
        v = first.pos == 0 ? 0.0 : LeadingNumber(std::wstring_view(t).substr(0, first.pos));
        // One leftover character, such as the S of PTS, cannot hold both a number and a unit. For
        // 5' 6" the part in between gives 6, and 6 * 0.0254 / 0.3048 adds 0.5, so v is 5.5 feet.
        if (t.size() - first.end > 1) {
            const WordHit second = FindFirstWord(t, table, first.end);
            if (second.pos != std::wstring::npos) {
                const double between = LeadingNumber(std::wstring_view(t).substr(first.end, second.pos - first.end));
                v += between * WorldUnitSize(second.kind) / WorldUnitSize(first.kind);
            }
        }
    }
    // A nonzero digit with a zero result means the digits stood where no number is read, as in FT
    // 5. A plain 0 FT still passes.
    if (v == 0.0 && nonZeroDigit)
        return false;
    if (!std::isfinite(v))
        return false;

    const bool points = IsOneToOne() && unit == 6;
    switch (step) {
    // Steps 1 and 2 go to the next whole number: 2.3 goes up to 3 or down to 2, while 2 goes to 3
    // or 1.
    case 1: v = std::floor(v + 1); break;
    case 2: v = std::ceil(v - 1); break;
    case 3:
    case 4: {
        const bool up = step == 3;
        if (unit == 2) {
            // Decimal feet step by a tenth, other feet by whole inches: 5.5 feet are 66 inches,
            // and floor(67.001) gives 67. The extra 0.001 absorbs rounding error, so 65.9999 also
            // steps to 67 instead of stopping at 66.
            if (usStyle == 1 && !metric)
                v = up ? v + 0.1 : v - 0.1;
            else
                v = up ? std::floor(v * 12 + 1.001) / 12 : std::ceil(v * 12 - 1.001) / 12;
        } else if (unit == 3) {
            v = up ? v + 0.01 : v - 0.01;
        } else if (points) {
            v = up ? v + 0.1 : v - 0.1;
        } else {
            v = up ? std::floor(v + 1.001) : std::ceil(v - 1.001);
        }
        break;
    }
    // For 2.34, step 5 gives (23 + 1) / 10 = 2.4 and step 6 gives (24 - 1) / 10 = 2.3.
    case 5: v = (std::floor(v * 10) + 1) / 10; break;
    case 6: v = (std::ceil(v * 10) - 1) / 10; break;
    default: break;
    }
    // Clamping follows the stepping, so a step down from 0 stays at 0.
    if (nonNegative && v < 0)
        v = 0;

    // A length whose logical units do not fit 32 bits is refused like any other text the
    // scale cannot read (stepping may also have left the finite range).
    const double world = points ? v * WorldUnitSize(6) / WorldUnitSize(worldUnit)
                                : (unit != worldUnit ? v * WorldUnitSize(unit) / WorldUnitSize(worldUnit) : v);
    // With 100 Lu per foot the largest accepted length is 21474836.47 feet.
    const double units = world * unitsPerUnit;
    if (!std::isfinite(v) || !std::isfinite(world) || !std::isfinite(units) || std::fabs(units) > 2147483647.0)
        return false;

    if (points) {
        withUnits = FormatPoints(v, true);
        withoutUnits = FormatPoints(v, false);
        lu = RoundHalfTowardZero(units);
    } else {
        v = world;
        lu = RoundHalfTowardZero(units);
        withUnits = FormatLength(v, metric, true, usStyle);
        withoutUnits = FormatLength(v, metric, false, usStyle);
    }
    return true;
}

const kWorldUnitList& DgmScale::GetUserUnitWords() { return UserWords(); }
bool DgmScale::UserIsMetric() { return IsMetric(); }
int DgmScale::UserUsStyle() { return UsStyle(); }

bool DgmScale::ParseUserLength(const std::wstring& text, int32_t& lu) const
{
    std::wstring a, b;
    // A number without a unit word is read as feet. Because nonNegative is set, -3 succeeds with 0
    // Lu instead of being refused.
    return ParseMeasurement(0, text, 2, a, b, lu, true, nullptr, UserWords(), IsMetric(), UsStyle());
}

bool DgmScale::ParseSettingLength(const std::wstring& text, int32_t& lu) const
{
    std::wstring a, b;
    return ParseMeasurement(0, text, 2, a, b, lu, true, nullptr, SettingWords(), IsMetric(), UsStyle());
}

int32_t DgmScale::ReadLengthSetting(const std::wstring& section, const std::wstring& key, const std::wstring& defText,
                                    int32_t fallback) const
{
    CSettingsMgr* store = Environment().userSettings;
    const std::wstring text = store ? store->GetProfileStringW(section, key, defText) : defText;
    if (text.empty())
        return fallback;
    std::wstring a, b;
    int32_t lu = 0;
    // Default kind 0 makes a bare number fail, so a stored 12 yields the fallback. Without a
    // store, defText goes through the same parser.
    if (ParseMeasurement(0, text, 0, a, b, lu, true, nullptr, SettingWords(), IsMetric(), UsStyle()))
        return lu;
    return fallback;
}

int DgmScale::GetUnitKindOfText(const std::wstring& text, const kWorldUnitList& table,
                                const std::vector<std::wstring>& pointWords)
{
    const std::wstring upper = GlobalUtil::ToUpper(text);
    const WordHit hit = FindFirstWord(upper, table, 0);
    if (hit.pos != std::wstring::npos)
        return hit.kind;
    // The point words are tried only when the table has no match, because a user's table need not
    // contain them.
    for (const auto& w : pointWords)
        if (!w.empty() && upper.find(w) != std::wstring::npos)
            return 6;
    return 0;
}

const std::vector<std::wstring>& DgmScale::GetUserPointWords()
{
    const auto& env = Environment();
    return env.userPointWords && !env.userPointWords->empty() ? *env.userPointWords : FixedPointWords();
}

int DgmScale::GetUserUnitKindOfText(const std::wstring& text)
{
    return GetUnitKindOfText(text, UserWords(), GetUserPointWords());
}

std::wstring DgmScale::FormatLength(double v, bool metric, bool withUnits, int usStyle) const
{
    // From here v is in metres or feet instead of the world unit. A non-finite value or an unknown
    // US style ends in an empty text.
    v = v * WorldUnitSize(worldUnit) / WorldUnitSize(metric ? 3 : 2);
    if (!std::isfinite(v))
        return std::wstring();
    const double a = std::fabs(v);
    const int sign = v < 0 ? -1 : 1;
    if (metric) {
        const double m = (a - std::trunc(a)) * 100.0;
        const int c = RoundHalfTowardZero(m);
        const bool precise = a < 0.01;
        std::wstring s;
        if (a < 1 && withUnits) {
            // The tolerance is at least the size of 2 Lu, so detail finer than the drawing's
            // resolution is not spelled out. At 1000 Lu per metre that is 0.2 cm, so 0.004 m, off
            // by 0.4 from a whole centimetre, prints as 0.4 cm.
            const double tol = std::max(std::fabs(LuToUnit(2, 5)), precise ? 0.05 : 0.5);
            if (std::fabs(c - m) < tol) {
                // 0.997 m rounds to 100 cm, which is left out here, so s stays empty and the metre
                // form below prints 1.
                if (c >= 1 && c <= 99)
                    s = FormatText(L"%d", sign * c);
            } else {
                s = precise ? FormatText(L"%.1f", sign * m) : FormatText(L"%d", sign * c);
            }
            if (OnlyZeroAndDot(s))
                s.clear();
            if (!s.empty())
                return s + L" " + LoadResString(6651);
        }
        s = TrimNumber(FormatText(precise ? L"%.3f" : L"%.2f", v));
        if (withUnits)
            s += L" " + LoadResString(6650);
        return s;
    }
    if (usStyle == 1) {
        std::wstring s = TrimNumber(FormatText(L"%.1f", v));
        return withUnits ? s + FootMark() : s;
    }
    if (usStyle != 0 && usStyle != 2 && usStyle != 3)
        return std::wstring();
    const double m = (a - std::trunc(a)) * 12.0;
    const int i = RoundHalfTowardZero(m);
    std::wstring inch;
    if (std::abs(i) < 1) {
        // Under half an inch, tenths appear only beyond the tolerance. At 1000 Lu per foot, 5.02
        // feet leave 0.24 inch, above 0.067, so 0.2 is shown.
        if (!(std::fabs(i - m) < std::max(std::fabs(LuToUnit(2, 4)), 0.067)))
            inch = FormatText(L"%.1f", m);
    } else if (i >= 1 && i <= 11) {
        inch = FormatText(L"%d", i);
    }
    if (OnlyZeroAndDot(inch))
        inch.clear();
    if (!inch.empty() && withUnits)
        inch += InchMark();
    // No inches remain near a whole foot, also when they round up to 12: 5.98 feet leave 11.76
    // inches, so the feet are rounded to 6 instead of truncated to 5.
    if (inch.empty()) {
        std::wstring s = FormatText(L"%d", RoundHalfTowardZero(v));
        return withUnits ? s + FootMark() : s;
    }
    if (a < 1 && withUnits)
        return (v < 0 ? L"-" : L"") + inch;
    // The minus is written by hand because -0.5 feet truncate to 0, which would lose the sign.
    // Without units that value gives -0, two blanks and 6.
    std::wstring s = v < 0 ? FormatText(L"-%d", Truncate(a)) : FormatText(L"%d", Truncate(v));
    s += withUnits ? FootMark() + L" " : std::wstring(L"  ");
    return s + inch;
}

std::wstring DgmScale::FormatLu(int32_t lu) const
{
    return FormatLength(LuToWorld(lu), IsMetric(), true, UsStyle());
}

std::wstring DgmScale::FormatLuAsPoints(int32_t lu) const
{
    if (IsOneToOne()) {
        if (unitsPerUnit == 0) {
            ReportDivisorZero(__FILE__, __LINE__);
            return FormatPoints(0, true);
        }
        // On a one-to-one inch scale with 100 Lu per inch, 50 Lu are half an inch, so 36 points.
        const double pts = double(lu) / unitsPerUnit * (PaperUnitSize(paperUnit) / 0.0254) * 72.0;
        return FormatPoints(pts, true);
    }
    // Up to and including one metre or one foot the smaller unit is used, so exactly 1 foot prints
    // as 12 inches.
    if (IsMetric()) {
        if (LuToUnit(lu, 3) <= 1.0)
            return FormatCentimetres(LuToUnit(lu, 5));
    } else if (LuToUnit(lu, 2) <= 1.0) {
        return FormatInches(LuToUnit(lu, 4));
    }
    return FormatLu(lu);
}

std::wstring DgmScale::FormatInches(double v)
{
    const int r = RoundHalfTowardZero(v);
    // 5.97 prints as 6 and 5.9 as 5.9. Zero and negative values always keep one decimal.
    std::wstring s = r > 0 && std::fabs(r - v) < 0.05 ? FormatText(L"%d", r) : FormatText(L"%.1f", v);
    return s + InchMark();
}

std::wstring DgmScale::FormatCentimetres(double v)
{
    const int r = RoundHalfTowardZero(v);
    std::wstring s = r > 0 && std::fabs(r - v) < 0.05 ? FormatText(L"%d", r) : FormatText(L"%.1f", v);
    return s + L" " + LoadResString(6651);
}

std::wstring DgmScale::FormatPoints(double v, bool withUnit)
{
    const int r = RoundHalfTowardZero(v);
    std::wstring s = std::fabs(r - v) < 0.075 ? FormatText(L"%d", r) : FormatText(L"%.2f", v);
    if (OnlyZeroAndDot(s))
        s = L"0";
    return withUnit ? s + L" " + LoadResString(6659) : s;
}

bool DgmScale::StepPointSize(int step, const std::wstring& text, std::wstring& result, std::wstring& number,
                             const std::vector<std::wstring>& pointWords) const
{
    result.clear();
    number.clear();
    std::wstring t = GlobalUtil::Trim(text);
    if (t.empty())
        return false;
    t = GlobalUtil::ToUpper(t);
    size_t p = std::wstring::npos;
    // The first listed word that occurs anywhere in the text wins, not the leftmost one. A text
    // without a point word is refused, so lengths in other units are not stepped here.
    for (const auto& w : pointWords.empty() ? FixedPointWords() : pointWords) {
        if (w.empty())
            continue;
        p = t.find(w);
        if (p != std::wstring::npos)
            break;
    }
    if (p == std::wstring::npos)
        return false;
    std::wstring s;
    // Fractions survive only on a one-to-one scale and when the text has a decimal point.
    // Otherwise the size is truncated first, so 12.7 PT with step 1 becomes 13.
    if (IsOneToOne() && t.find(L'.') != std::wstring::npos) {
        double v = p == 0 ? 0.0 : LeadingNumber(std::wstring_view(t).substr(0, p));
        switch (step) {
        case 1: v += 1; break;
        case 2: v -= 1; break;
        case 3: v += 0.1; break;
        case 4: v -= 0.1; break;
        default: break;
        }
        v = std::clamp(v, 4.0, 72.0);
        // Adding 0.1 to 12.9 may miss 13 by a binary rounding error, and the 1e-9 margin still
        // prints it as whole. The trailing blank separates the unit and is cut off again for
        // number.
        s = std::fabs(v - std::round(v)) < 1e-9 ? FormatText(L"%1.0f ", v) : FormatText(L"%.1f ", v);
    } else {
        // Wide enough that a size saturated at the int limits still steps.
        int64_t n = p == 0 ? 0 : Truncate(LeadingNumber(std::wstring_view(t).substr(0, p)));
        if (step == 1 || step == 3)
            ++n;
        else if (step == 2 || step == 4)
            --n;
        n = std::clamp<int64_t>(n, 4, 72);
        s = FormatText(L"%d ", int(n));
    }
    number = s.substr(0, s.size() - 1);
    result = s + LoadResString(6659);
    return true;
}

std::pair<double, double> DgmScale::FitToPageZoom(const std::wstring& pageWidth, const std::wstring& pageHeight,
                                                  const WorldRect& bounds, const DgmScale& scale, CDC* printer)
{
    // World y grows upward, so the height is top minus bottom. One positive extent is enough,
    // which lets a straight line be fitted. The second value 0 marks that no fit was made; a fit
    // returns the same factor twice.
    if (!(bounds.right - bounds.left > 0) && !(bounds.top - bounds.bottom > 0))
        return {1.0, 0.0};
    if (!printer)
        return {1.0, 0.0};
    double w = LeadingNumber(pageWidth), h = LeadingNumber(pageHeight);
    // If either page size is missing or under 1.5 inches, both are replaced by 6.5 by 9, which the
    // settings store may override, but never below 1.5.
    if (pageWidth.empty() || pageHeight.empty() || w < 1.5 || h < 1.5) {
        w = 6.5;
        h = 9.0;
        if (CSettingsMgr* store = Environment().userSettings)
            store->GetPrintTextBoxSize(w, h);
        w = std::max(w, 1.5);
        h = std::max(h, 1.5);
    }
    RECT page{0, 0, Truncate(printer->GetDeviceCaps(LOGPIXELSX) * w), Truncate(printer->GetDeviceCaps(LOGPIXELSY) * h)};
    const int saved = printer->SaveDC();
    double zoom = 1.0;
    {
        // The inner scope destroys the SDC before RestoreDC runs, so it never works on a printer
        // state that has already been put back.
        SDC dc(printer, &scale, 1);
        dc.ZoomToRect(3, page, bounds);
        zoom = dc.GetZoom();
    }
    printer->RestoreDC(saved);
    // The negated comparison also catches NaN, for which zoom <= 0 would be false.
    if (!(zoom > 0) || !std::isfinite(zoom))
        return {1.0, 0.0};
    return {1.0 / zoom, 1.0 / zoom};
}

RECT DgmScale::ComputePrintableRect(CDC* dc, double left, double top, double right, double bottom)
{
    if (!dc)
        return RECT{};
    const int X = dc->GetDeviceCaps(LOGPIXELSX), Y = dc->GetDeviceCaps(LOGPIXELSY);
    const int offX = dc->GetDeviceCaps(PHYSICALOFFSETX), offY = dc->GetDeviceCaps(PHYSICALOFFSETY);
    const int physW = dc->GetDeviceCaps(PHYSICALWIDTH), physH = dc->GetDeviceCaps(PHYSICALHEIGHT);
    const int resW = dc->GetDeviceCaps(HORZRES), resH = dc->GetDeviceCaps(VERTRES);
    RECT r;
    // Device coordinates start at the corner of the printable area, so its offset is subtracted.
    // At 600 pixels per inch with an offset of 100, a 0.5 inch margin gives 300 - 100 = 200, and
    // 0.1 inch is clamped to 0.
    r.left = std::max(0, Truncate(X * left) - offX);
    r.top = std::max(0, Truncate(Y * top) - offY);
    // The larger of the wanted margin and the unprintable strip counts. With physW 5100, resW 4900
    // and offX 100 the strip is 100, so a margin of 300 pixels gives 5100 - 300 - 100 = 4700.
    r.right = physW - std::max(RoundHalfTowardZero(X * right), physW - offX - resW) - offX;
    r.bottom = physH - std::max(RoundHalfTowardZero(Y * bottom), physH - offY - resH) - offY;
    return r;
}
