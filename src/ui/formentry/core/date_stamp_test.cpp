/*
 * Checks the texts the date buttons write and the start of the date dialog, using a map of made-up
 * items in place of a form. The tests fill Destinations by slot, run a stamp builder and compare
 * the texts by editor. Tests that involve time zones set the zone first, since offsets to
 * universal time depend on it. The universal times are checked twice, against a fixed table and
 * against a Python script run by the test, which therefore needs python3 with zoneinfo.
 */
#include "ui/formentry/core/date_stamp.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_time_zone.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/text_util.h"
#include "platform/win32/ole_date.h"

namespace {

// A form's destination items by lower-case name: editor index, format, text case.
DateStamp::FindTarget StampItems(const std::map<std::wstring, DateStamp::Target>& items)
{
    // The finder keeps its own copy of the map, so it may outlive the argument. An unknown name
    // gives a default Target, whose editor -1 means none.
    return [items](const std::wstring& name) {
        const auto it = items.find(GlobalUtil::ToLower(name));
        return it == items.end() ? DateStamp::Target{} : it->second;
    };
}

// Keyed by editor so that comparisons do not depend on the order of the stamps; of two stamps for
// one editor the later one stays.
std::map<int, std::wstring> ByEditor(const std::vector<DateStamp::Stamp>& stamps)
{
    std::map<int, std::wstring> out;
    for (const auto& s : stamps)
        out[s.editor] = s.text;
    return out;
}

TEST(DateStamp, CalendarAndDialogDefaults)
{
    // An empty format asks for the slot's default, which differs between calendar and dialog.
    const auto find = StampItems({{L"full", {0, L"", 0}},
                                  {L"month", {1, L"", 0}},
                                  {L"year", {2, L"%y", 0}},
                                  {L"upper", {3, L"%d-%b", 1}},
                                  {L"time", {4, L"", 0}}});
    DateStamp::Destinations d;
    d.names[0] = L"FULL";  // names match without regard to case
    d.names[1] = L"month";
    d.names[3] = L"year";
    d.names[4] = L"upper";
    d.names[5] = L"nowhere";
    d.names[7] = L"time";
    const double day = DateStamp::DayValue(2026, 3, 7);
    // Slot 5 names no item and gives no stamp. Slot 7 is missing here, as the calendar stops
    // before it, but appears in the dialog's result below.
    EXPECT_EQ(ByEditor(DateStamp::CalendarStamps(d, day, find)),
              (std::map<int, std::wstring>{{0, L"03/07/2026"}, {1, L"03"}, {2, L"26"}, {3, L"07-MAR"}}));
    const double moment = COleDateTime(2026, 3, 7, 14, 5, 9).m_dt;
    EXPECT_EQ(ByEditor(DateStamp::DialogStamps(d, moment, find)),
              (std::map<int, std::wstring>{
                  {0, L"07-Mar-2026 14:05:09"}, {1, L"03"}, {2, L"26"}, {3, L"07-MAR"}, {4, L"14:05"}}));
    EXPECT_EQ(DateStamp::LastPickedText(moment), L"07-Mar-2026 14:05:09");
    // A day before 1900 is that day, not the calendar-time origin.
    EXPECT_EQ(ByEditor(DateStamp::CalendarStamps(d, DateStamp::DayValue(1850, 12, 31), find))[0], L"12/31/1850");
}

TEST(DateStamp, ShortFormatsWriteNothingWhenTooLong)
{
    // 130 letters and a two-digit hour make 132 characters, over the limit of 127. The stamp is
    // still returned, with an empty text, unlike the unknown names below, which give no stamp.
    const auto find = StampItems({{L"t", {5, std::wstring(130, L'x') + L"%H", 0}}});
    const auto stamps = DateStamp::TimeStamps(L"t", COleDateTime(2026, 1, 1, 9, 30, 0).m_dt, find);
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_EQ(stamps[0].text, L"");
    EXPECT_TRUE(DateStamp::TimeStamps(L"", 0, find).empty());
    EXPECT_TRUE(DateStamp::TimeStamps(L"other", 0, find).empty());
}

TEST(DateStamp, TimeZoneSuffixesAndMinutesOfYear)
{
    ScopedTimeZone zone("America/New_York");
    const auto find = StampItems({{L"a", {0, L"%Y-%m-%d %H:%M", 0}}, {L"b", {1, L"%H:%M %EM(%06d)", 0}}});
    // The (gmt) rows lie on both sides of the clock changes of 2026. At 01:30 on 8 March the
    // offset is still five hours, a day later four; at 00:30 on 1 November it is four, a day later
    // five.
    struct Row {
        const wchar_t* name;
        int y, mo, d, h, mi;
        const wchar_t* a;
    };
    // The universal times were computed by Python's zoneinfo for America/New_York.
    const Row rows[] = {
        {L"a (gmt)", 2026, 1, 15, 12, 0, L"2026-01-15 17:00"},
        {L"a(GMT)", 2026, 7, 15, 12, 0, L"2026-07-15 16:00"},
        {L"a (gmt)", 2026, 3, 8, 1, 30, L"2026-03-08 06:30"},
        {L"a (gmt)", 2026, 3, 9, 1, 30, L"2026-03-09 05:30"},
        {L"a (gmt)", 2026, 11, 1, 0, 30, L"2026-11-01 04:30"},
        {L"a (gmt)", 2026, 11, 2, 0, 30, L"2026-11-02 05:30"},
        {L"a (+2:00)", 2026, 7, 15, 12, 0, L"2026-07-15 14:00"},
        {L"a ( -5:30 )", 2026, 7, 15, 12, 0, L"2026-07-15 06:30"},
        {L"a (-5)", 2026, 1, 1, 3, 0, L"2025-12-31 22:00"},
        {L"A", 2026, 7, 15, 12, 0, L"2026-07-15 12:00"},
    };
    // The script prints one line for each (gmt) row, in table order; the comparison below relies
    // on that order.
    std::string script = "from datetime import datetime,timezone\nfrom zoneinfo import ZoneInfo\nz=ZoneInfo('America/New_York')\n";
    for (const Row& r : rows)
        if (std::wstring(r.name).find(L"gmt") != std::wstring::npos ||
            std::wstring(r.name).find(L"GMT") != std::wstring::npos) {
            char line[160];
            // The doubled percent signs come out single, as the codes for Python's strftime.
            std::snprintf(line, sizeof line,
                          "print(datetime(%d,%d,%d,%d,%d,tzinfo=z).astimezone(timezone.utc).strftime('%%Y-%%m-%%d %%H:%%M'))\n",
                          r.y, r.mo, r.d, r.h, r.mi);
            script += line;
        }
    // The shell gets the script inside double quotes, so the script itself must keep to single
    // quotes.
    FILE* p = ::popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    // Reads to the end of the output before closing; an exit code other than 0 then fails the
    // test, for instance when Python lacks the module.
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    ASSERT_EQ(::pclose(p), 0);
    size_t at = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DateStamp::Destinations d;
        d.names[0] = r.name;
        const double v = COleDateTime(r.y, r.mo, r.d, r.h, r.mi, 0).m_dt;
        const auto stamps = DateStamp::DialogStamps(d, v, find);
        ASSERT_EQ(stamps.size(), 1u);
        EXPECT_EQ(stamps[0].text, r.a);
        const std::wstring name = r.name;
        if (name.find(L"gmt") != std::wstring::npos || name.find(L"GMT") != std::wstring::npos) {
            // Takes the next unread line. The condition above must match the one that built the
            // script, or rows and lines drift apart.
            const size_t nl = out.find('\n', at);
            ASSERT_NE(nl, std::string::npos);
            EXPECT_EQ(GlobalUtil::ToUtf8(stamps[0].text), out.substr(at, nl - at));
            at = nl + 1;
        }
    }
    // Minutes since the start of the year, in the given number format.
    DateStamp::Destinations d;
    d.names[7] = L"b";
    // One full day of 1440 minutes and 30 more make 1470, padded to six digits.
    EXPECT_EQ(DateStamp::DialogStamps(d, COleDateTime(2026, 1, 2, 0, 30, 0).m_dt, find)[0].text, L"00:30 001470");
    // A format with anything but one number conversion writes the number plain.
    const auto plain = StampItems({{L"b", {1, L"%EM(%s)", 0}}});
    EXPECT_EQ(DateStamp::DialogStamps(d, COleDateTime(2026, 1, 1, 1, 0, 0).m_dt, plain)[0].text, L"60");
}

TEST(DateStamp, DialogStartText)
{
    ScopedTimeZone zone("UTC");
    // Matches the exact name only, so the "Full (+2)" case passes only if the suffix is removed
    // before the item is asked for.
    const auto itemText = [](const std::wstring& name, std::wstring& text) {
        if (name != L"Full")
            return false;
        text = L"2026-05-04 10:00";
        return true;
    };
    // The fallback is looked up only when neither the item nor the last pick gives a start.
    int asked = 0;
    // Builds a callback that returns the given text and counts its calls in the shared counter.
    const auto alt = [&asked](const wchar_t* value) {
        return [&asked, value] {
            ++asked;
            return std::wstring(value);
        };
    };
    // With "Full (+2)" the item's 10:00 is two hours ahead of local time, so the dialog starts at
    // 08:00. A last pick that is no date is passed over, and the fallback's 04:05 at -1:00 becomes
    // 05:05.
    struct Case {
        const wchar_t* full;
        const wchar_t* last;
        const wchar_t* alt;
        const wchar_t* start;
        int asked;
    } cases[] = {
        {L"Full", L"01-Jan-2020 00:00:00", L"2021-02-03", L"04-May-2026 10:00:00", 0},
        {L"Full (+2)", L"", L"2021-02-03", L"04-May-2026 08:00:00", 0},
        {L"Other", L"01-Jan-2020 00:00:00", L"2021-02-03", L"01-Jan-2020 00:00:00", 0},
        {L"", L"garbage", L"2021-02-03 04:05 (-1:00)", L"03-Feb-2021 05:05:00", 1},
        {L"", L"", L"not a date", L"", 1},
    };
    for (const Case& c : cases) {
        // The counter is shared by all cases, so each starts from zero.
        asked = 0;
        EXPECT_EQ(DateStamp::DialogStartText(c.full, itemText, c.last, alt(c.alt)), c.start) << Unicode::ToUtf8(c.full);
        EXPECT_EQ(asked, c.asked) << Unicode::ToUtf8(c.full);
    }
}

} // namespace
