/*
 * Turns a moment, held as an automation date (whole days with the time of day as fraction), into
 * the texts the date buttons write, and finds the moment a date dialog opens at. The stamp
 * builders look names up through the caller's FindTarget, skip a name that is empty or has no
 * editor, and return pairs of editor and text; writing them is left to the caller. Time-zone
 * offsets are added on the way out and subtracted when a text is read back.
 */
#include "ui/formentry/core/date_stamp.h"

#include <cmath>
#include <cwctype>

#include "core/text_util.h"
#include "forms/fi_btn.h"
#include "platform/win32/ole_date.h"

namespace {

const wchar_t* const kStampFull = L"%d-%b-%Y %H:%M:%S";
const wchar_t* const kStampDay = L"%m/%d/%Y";

// Days added to an automation date, through a linear day count (dates before 1900 count
// their fraction forward from the negative day).
double StampAddDays(double dt, double days)
{
    // Below zero the fraction counts away from zero: -1.25 is 06:00 on day -1, which is -0.75 on a
    // straight line.
    auto linear = [](double v) {
        if (v >= 0)
            return v;
        const double day = std::trunc(v);
        return day + (day - v);
    };
    const double l = linear(dt) + days;
    if (l >= 0)
        return l;
    // The way back: -0.75 has the floor -1 and the fraction 0.25, giving -1.25 again. Half a day
    // added to -1.25 gives -1.75, 18:00 on the same day.
    const double day = std::floor(l);
    const double fraction = l - day;
    return fraction == 0 ? day : day - fraction;
}

std::wstring StampShortFormat(double value, const std::wstring& format)
{
    std::wstring text = DateStamp::Format(value, format);
    // Text over the limit is dropped whole, not cut: 127 characters pass, 128 give an empty text.
    return text.size() > DateStamp::kShortFormatLimit ? std::wstring() : text;
}

// Reads a date typed in the user's locale, after its time-zone suffix is taken off;
// the value back in local time.
bool StampReadBack(std::wstring text, double& local)
{
    std::wstring rest = text;
    // The part before the parenthesis is parsed first, because the suffix's offset is worked out
    // for a given date. Without a parenthesis the whole text is taken.
    const size_t open = rest.find(L'(');
    std::wstring name = rest.substr(0, open);
    double date = 0;
    if (VarDateFromStr(GlobalUtil::Trim(name), date) != S_OK)
        return false;
    const double offset = SplitTimeZoneSuffix(rest, date);
    // The offset leads from local time to the written zone, so it is subtracted: 04:05 (-1:00) is
    // 05:05 local.
    local = StampAddDays(date, -offset);
    return true;
}

} // namespace

namespace DateStamp {

const wchar_t* CalendarDefault(int slot)
{
    switch (slot) {
    case 1: return L"%m";
    case 2: return L"%d";
    case 3: return L"%Y";
    case 7: return L"%H:%M";
    default: return kStampDay;
    }
}

const wchar_t* DialogDefault(int slot)
{
    switch (slot) {
    case 1: return L"%m";
    case 2: return L"%d";
    case 3: return L"%Y";
    case 7: return L"%H:%M";
    default: return kStampFull;
    }
}

double DayValue(int year, int month, int day)
{
    COleDateTime d(year, month, day, 0, 0, 0);
    // Fields that form no valid date, such as 30 February, give 0.0.
    return d.GetStatus() == COleDateTime::valid ? d.m_dt : 0.0;
}

double LocalValue(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return COleDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec).m_dt;
}

std::wstring ApplyTextCase(std::wstring text, int32_t textCase)
{
    if (textCase == 1)
        return GlobalUtil::ToUpper(text);
    if (textCase == 2)
        return GlobalUtil::ToLower(text);
    return text;
}

std::wstring Format(double value, const std::wstring& format)
{
    if (format.empty())
        return {};
    return COleDateTime(value).Format(format.c_str());
}

std::vector<Stamp> CalendarStamps(const Destinations& d, double day, const FindTarget& find)
{
    std::vector<Stamp> out;
    // Stops before slot 7, the time, since a picked day carries none.
    for (int slot = 0; slot < 7; ++slot) {
        if (d.names[slot].empty())
            continue;
        const Target t = find(d.names[slot]);
        if (t.editor < 0)
            continue;
        const std::wstring format = t.format.empty() ? CalendarDefault(slot) : t.format;
        out.push_back({t.editor, ApplyTextCase(StampShortFormat(day, format), t.textCase)});
    }
    return out;
}

std::vector<Stamp> TimeStamps(const std::wstring& timeName, double now, const FindTarget& find)
{
    if (timeName.empty())
        return {};
    const Target t = find(timeName);
    if (t.editor < 0)
        return {};
    return {{t.editor, StampShortFormat(now, t.format.empty() ? std::wstring(L"%H:%M") : t.format)}};
}

std::vector<Stamp> DialogStamps(const Destinations& d, double value, const FindTarget& find)
{
    std::vector<Stamp> out;
    for (int slot = 0; slot < 8; ++slot) {
        std::wstring name = d.names[slot];
        if (name.empty())
            continue;
        // Takes the suffix off the name as well, so it must run before the lookup; the name is a
        // copy for that reason.
        const double offset = SplitTimeZoneSuffix(name, value);
        const Target t = find(name);
        if (t.editor < 0)
            continue;
        const double shifted = StampAddDays(value, offset);
        std::wstring format = t.format.empty() ? DialogDefault(slot) : t.format;
        // Minutes are filled in before the strftime codes are read, and counted from the shifted
        // moment, so they follow the year of the destination's zone.
        format = ExpandMinutesOfYear(format, MinutesSinceYearStart(shifted));
        out.push_back({t.editor, ApplyTextCase(Format(shifted, format), t.textCase)});
    }
    return out;
}

std::wstring LastPickedText(double value) { return Format(value, kStampFull); }

std::wstring DialogStartText(const std::wstring& fullDateName,
                             const std::function<bool(const std::wstring& name, std::wstring& text)>& itemText,
                             const std::wstring& lastPicked, const std::function<std::wstring()>& altDefValue)
{
    std::wstring name = fullDateName;
    // The item's date is not known before the suffix is off its name, so a fixed day serves for a
    // first offset.
    const double offset = SplitTimeZoneSuffix(name, DayValue(2000, 1, 1));
    std::wstring text;
    double date = 0;
    if (!name.empty() && itemText && itemText(name, text) && VarDateFromStr(text, date) == S_OK) {
        // The suffix's offset is taken at the value it was written for.
        std::wstring again = fullDateName;
        // In New York, 16:00 on 15 July under a (gmt) name first loses the winter offset of five
        // hours, giving 11:00. The offset at that moment is four hours, so the start is 12:00.
        const double at = SplitTimeZoneSuffix(again, StampAddDays(date, -offset));
        return Format(StampAddDays(date, -at), kStampFull);
    }
    // The text is parsed only to see that it is a date, and then returned unchanged.
    if (!lastPicked.empty() && VarDateFromStr(lastPicked, date) == S_OK)
        return lastPicked;
    double local = 0;
    const std::wstring alt = altDefValue ? altDefValue() : std::wstring();
    if (!alt.empty() && StampReadBack(alt, local))
        return Format(local, kStampFull);
    return {};
}

} // namespace DateStamp
