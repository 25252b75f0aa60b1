// Button items: row targets by action, the row-tag check, and the date and time
// destinations (formats, time-zone suffixes, minutes of the year) checked against
// Python's datetime.
#include <gtest/gtest.h>

#include "tests/support/scoped_time_zone.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>

#include "forms/fi_btn.h"
#include "forms/fi_form_row.h"
#include "platform/xml/xml_cursor.h"
#include "forms/form_test_world.h"
#include "shapes/broadcast.h"
#include "platform/cmd/msg_target.h"
#include "platform/win32/ole_date.h"
#include "platform/win32/unicode.h"
#include "shapes/row_key.h"
#include "tests/support/temp_dir.h"

using namespace form_test;

namespace {

// Rows by key for the row-target choice.
struct Rows {
    // The map owns the rows and the pointers given out by Add are borrowed. Adding the same key
    // again destroys the row stored before, so a pointer kept from the first call would dangle.
    std::map<std::wstring, std::unique_ptr<kCfWrap>> byKey;
    // Add increments before use, so the first row gets 101. No row can then have an id equal to
    // the 0 or -1 that Target returns for its special cases.
    int32_t nextId = 100;
    kCfWrap* Add(const std::wstring& key, int type, int count, int max = 0, const std::wstring& tag = {})
    {
        auto row = std::make_unique<kCfWrap>(WorldRect{0, 10, 10, 0});
        row->SetProperty(ItemProp::RowKey, key);
        row->SetPropertyInt(ItemProp::FormRowType, type);
        row->SetPropertyInt(ItemProp::RowCount1907, count);
        row->SetPropertyInt(BtnProp::RowOccursMax, max);
        row->SetProperty(ItemProp::FormsetName, tag);
        row->SetId(++nextId);
        kCfWrap* raw = row.get();
        byKey[key] = std::move(row);
        return raw;
    }
    // An empty key gives no row here even if the map had an entry for its text. The test for
    // top-level rows wraps this method to get the opposite answer.
    kShape* Find(const CRowKey& k)
    {
        auto it = byKey.find(k.Format());
        return it == byKey.end() || k.IsEmpty() ? nullptr : it->second.get();
    }
};

// 0 for "no row", -1 for "no element", else the row's id.
int32_t Target(fiBtn& b, Rows& rows, const CRowKey* repeatingFor = nullptr, kShape* repeating = nullptr)
{
    // The id starts at 0, so a button that gets an element without any row leaves it at 0, which
    // is how Target reports "no row".
    int32_t id = 0;
    // The first callback looks a row up by its key, the second answers with the repeating row for
    // a key. Unless the caller passes repeatingFor, the second one finds nothing.
    const bool element = b.ChooseRowTarget([&](const CRowKey& k) { return rows.Find(k); },
                                           [&](const CRowKey& k) {
                                               return repeatingFor && k.IsSameKey(*repeatingFor) ? repeating
                                                                                                 : nullptr;
                                           },
                                           id);
    return element ? id : -1;
}

} // namespace

// One button is taken through the actions in sequence and keeps its properties from step to step.
// The row key, the tag and the counts set earlier decide the later results, so the steps can't be
// reordered freely.
TEST(Button, RowTargetsByAction)
{
    fiBtn b(WorldRect{0, 10, 10, 0}, L"Btn");
    Rows rows;
    // Key 1 is the parent of key 1.2. The outer row is of type 10 with three occurrences, the
    // button's own row is of type 5 with one, so each expected id shows which of the two was
    // chosen.
    kCfWrap* outer = rows.Add(L"1", 10, 3, 0, L"Vehicles");
    kCfWrap* own = rows.Add(L"1.2", 5, 1);

    b.SetPropertyInt(BtnProp::Action, 16);
    EXPECT_EQ(Target(b, rows), 0) << "no Row Key: a plain element";
    b.SetProperty(ItemProp::RowKey, L"1.2");

    b.SetPropertyInt(BtnProp::Action, 6);
    EXPECT_EQ(Target(b, rows), 0);  // own row does not repeat: plain button
    b.SetPropertyInt(BtnProp::Action, 14);
    EXPECT_EQ(Target(b, rows), outer->GetId());  // the parent repeats
    b.SetPropertyInt(BtnProp::Action, 16);
    EXPECT_EQ(Target(b, rows), -1);  // own row is no repeating row
    // The tag is written in another case than the row's "Vehicles" and must still match.
    b.SetProperty(BtnProp::RowTag, L"VEHICLES");
    EXPECT_EQ(Target(b, rows), outer->GetId());  // the tagged ancestor has 3 occurrences

    // Insert at bottom: the repeating row while it can grow, else the tagged row.
    b.SetPropertyInt(BtnProp::Action, 15);
    const CRowKey key(L"1.2");
    // Key 9 is no ancestor of 1.2, so this row can be reached only through the second callback.
    // Its count of 2 equals its maximum of 2, which makes it full.
    kCfWrap* repeating = rows.Add(L"9", 10, 2, 2, L"Vehicles");
    EXPECT_EQ(Target(b, rows, &key, repeating), outer->GetId());  // full: the tagged row
    // With a maximum of 5 and a count of 2 the row can grow again, so it takes precedence over the
    // tagged ancestor.
    repeating->SetPropertyInt(BtnProp::RowOccursMax, 5);
    EXPECT_EQ(Target(b, rows, &key, repeating), repeating->GetId());
    // Room to grow is not enough: 2 is still below 5, but the row's tag is "Vehicles". As no
    // ancestor has the tag "Persons" either, no element is made.
    b.SetProperty(BtnProp::RowTag, L"Persons");  // tag differs, no tagged row
    EXPECT_EQ(Target(b, rows, &key, repeating), -1);

    // Now the button's own row repeats. With the tag cleared, action 16 picks that row, where the
    // same action without a tag gave -1 before.
    own->SetPropertyInt(ItemProp::FormRowType, 10);
    own->SetPropertyInt(ItemProp::RowCount1907, 2);
    b.SetProperty(BtnProp::RowTag, L"");
    b.SetPropertyInt(BtnProp::Action, 16);
    EXPECT_EQ(Target(b, rows), own->GetId());
    b.SetPropertyInt(BtnProp::Action, 4);  // other actions have no row target
    EXPECT_EQ(Target(b, rows), 0);
}

// Expanding looks for the parent of the button's row, and the parent of key 3 is an empty key. The
// test makes the lookup answer that key with a usable-looking row and checks that it is not taken.
TEST(Button, ExpandButtonOnATopLevelRowHasNoParentRow)
{
    // The layer answers an empty key with a row that has no Row Key; a top-level
    // row's parent is none the less no row.
    fiBtn b(WorldRect{0, 10, 10, 0}, L"Btn");
    Rows rows;
    kCfWrap* own = rows.Add(L"3", 5, 1);
    // This row stays outside the Rows map. Its type 10 makes it look like a repeating row, so only
    // the empty key can rule it out.
    kCfWrap keyless(WorldRect{0, 10, 10, 0});
    keyless.SetPropertyInt(ItemProp::FormRowType, 10);
    keyless.SetId(7);
    b.SetProperty(ItemProp::RowKey, L"3");
    b.SetPropertyInt(BtnProp::Action, 14);
    // Imitates the layer's answer: the empty key yields the keyless row, and other keys go to the
    // map.
    auto find = [&](const CRowKey& k) -> kShape* { return k.IsEmpty() ? &keyless : rows.Find(k); };
    // Starting from -1 lets the last check prove that the successful call really wrote the id.
    int32_t id = -1;
    EXPECT_FALSE(b.ChooseRowTarget(find, [](const CRowKey&) -> kShape* { return nullptr; }, id));
    // Once the own row has type 0 it becomes the target itself, and the parent no longer matters.
    own->SetPropertyInt(ItemProp::FormRowType, 0);
    EXPECT_TRUE(b.ChooseRowTarget(find, [](const CRowKey&) -> kShape* { return nullptr; }, id));
    EXPECT_EQ(id, own->GetId());
}

TEST(Button, RowTagCheckFlagsRowsFromDifferentFormsetRows)
{
    Rows rows;
    // Each row gets its own row key, while the formset key, stored at a fixed offset from the row
    // key's property id, says which formset row it was copied from. The pointers stay owned by
    // rows, which must outlive the vector.
    auto keyed = [&](const std::wstring& key, const std::wstring& formsetKey, const std::wstring& tag) {
        kCfWrap* r = rows.Add(key, 10, 1, 0, tag);
        r->SetProperty(uint16_t(ItemProp::RowKey + ItemProp::FormsetOffset), formsetKey);
        return static_cast<kShape*>(r);
    };
    // The two Person rows share formset key 1, so they are copies of one row and don't conflict.
    // The third has another formset key, but its tag "x" keeps it out of the comparison.
    std::vector<kShape*> copies{keyed(L"1", L"1", L"Person"), keyed(L"2", L"1", L"person"), keyed(L"3", L"4", L"x")};
    EXPECT_FALSE(fiBtn::RowTagIsAmbiguous(copies, L"PERSON"));
    // A Person row from formset row 2 joins those from row 1, so the tag no longer names a single
    // formset row.
    copies.push_back(keyed(L"5", L"2", L"Person"));
    EXPECT_TRUE(fiBtn::RowTagIsAmbiguous(copies, L"person"));
}

TEST(Button, SuffixesAndMinutesOfTheYear)
{
    // The sign covers hours and minutes together: "-2:15" is -(2 * 60 + 15) = -135, and "-0:30"
    // stays negative although its hour is zero. A suffix that can't be read is still cut off the
    // name and counts as zero.
    struct Case {
        const wchar_t* name;
        const wchar_t* stripped;
        double minutes;
    } cases[] = {
        {L"Due (-0:30)", L"Due", -30},  {L"Due(+2)", L"Due", 120},     {L"Due (+5:30) ", L"Due", 330},
        {L"Due (abc)", L"Due", 0},      {L"Due", L"Due", 0},           {L"Due (-2:15)", L"Due", -135},
    };
    for (const Case& c : cases) {
        std::wstring name = c.name;
        // The call shortens name in place and returns the offset in days, so "+5:30" comes back as
        // 330 / 1440. None of these suffixes is "(GMT)", whose offset depends on the date, so one
        // fixed date serves all cases.
        const double days = SplitTimeZoneSuffix(name, 45000.0);
        EXPECT_EQ(name, c.stripped) << Unicode::ToUtf8(c.name);
        // The comparison allows a small error because most minute counts divided by 1440 have no
        // exact binary form.
        EXPECT_NEAR(days * 1440, c.minutes, 1e-6) << Unicode::ToUtf8(c.name);
    }
    // 2 February 2024 01:05: 32 days and 65 minutes into the year.
    const COleDateTime d(2024, 2, 2, 1, 5, 0);
    EXPECT_EQ(MinutesSinceYearStart(d.m_dt), 32 * 1440 + 65);
    EXPECT_EQ(ExpandMinutesOfYear(L"%EM(%u)", 44705), L"44705");
    // Just the minutes part is replaced. The text around it and "%Y" come through unchanged, so
    // that the date formatting can still expand them.
    EXPECT_EQ(ExpandMinutesOfYear(L"T-%EM(%06d) %Y", 7), L"T-000007 %Y");
    EXPECT_EQ(ExpandMinutesOfYear(L"%EM(%s)", 7), L"7");       // not a numeric conversion
    EXPECT_EQ(ExpandMinutesOfYear(L"%EM(%u", 7), L"%EM(%u");   // no closing parenthesis
    double date = 0;
    EXPECT_TRUE(ReadIsoBasicTime(L"20240202T010500", date));
    EXPECT_EQ(date, d.m_dt);
    for (const wchar_t* bad : {L"", L"20241302T010500", L"20240230T000000", L"2024020T010500", L"not-a-date-time",
                               L"+infinity", L"-infinity", L"maximum-date-time", L"Minimum-date-time"})
        EXPECT_FALSE(ReadIsoBasicTime(bad, date)) << Unicode::ToUtf8(bad);
    // The earliest special value reads as the first moment of 1400.
    for (const wchar_t* earliest : {L"minimum-date-time", L"mINIMUM-DATE-TIME"}) {
        // The date is reset so that the value left by the previous round can't make the comparison
        // pass. The accepted spellings start with a small m and ignore case after it;
        // "Minimum-date-time" is among the failing texts above.
        date = 0;
        EXPECT_TRUE(ReadIsoBasicTime(earliest, date)) << Unicode::ToUtf8(earliest);
        EXPECT_EQ(date, COleDateTime(1400, 1, 1, 0, 0, 0).m_dt);
    }
}

namespace {

// A world with one form and one button that the date tests share. The form must stay declared
// before the button, because members are initialised in that order and the button is added to the
// form.
struct DateWorld : World {
    kDrawing* form = AddForm(L"Times");
    fiBtn* button = Add<fiBtn>(form, L"Pick");
    std::map<std::wstring, fiText*> items;

    // Points one of the button's destination properties at a new text item. The setting is an item
    // name with an optional offset suffix and is passed apart from the real item name, so a test
    // can also name an item that does not exist.
    fiText* Dest(uint16_t id, const std::wstring& setting, const std::wstring& itemName,
                 const std::wstring& format = {})
    {
        button->SetProperty(id, setting);
        fiText* t = Add<fiText>(form, itemName);
        if (!format.empty())
            t->SetProperty(ItemProp::Format, format);
        return items[itemName] = t;
    }
    void Run()
    {
        // Runs the date step directly, without a click, with resources fetched for this run.
        const kParentResources res = Res(form);
        button->Exec_SetDateTimeFormats(res);
    }
};

// Writes the script to the temporary directory, runs it and returns what it printed. If the
// interpreter can't be started the result is empty, so the comparison fails instead of passing
// unnoticed.
std::string Python(const TempDir& dir, const std::string& script)
{
    // The stream is a temporary that closes at the end of this statement, so the script is
    // completely written before the interpreter opens it.
    std::ofstream(dir / "dates.py") << script;
    std::string out;
    if (FILE* p = ::popen(("/usr/bin/python3 " + (dir / "dates.py").string()).c_str(), "r")) {
        char buf[512];
        // Append gets the exact byte count, so the buffer needs no terminator. The loop ends at
        // the first read that returns nothing.
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

} // namespace

// The first run takes its moment from the button's last selection, the second from a date already
// in the full-date item. Python computes the expected texts, so the offsets and the daylight
// saving rules are checked by an independent source.
TEST(Button, DateDestinationsMatchPython)
{
    // Fixes the local zone, so the result of "(GMT)" doesn't depend on the machine. In July New
    // York is four hours behind UTC, so 23:15 on the 5th becomes 03:15 on the 6th.
    ScopedTimeZone tz("America/New_York");
    TempDir dir;
    DateWorld w;
    w.button->SetPropertyInt(BtnProp::Action, 11);
    // The quarter second is dropped: the stored moment and the texts end at whole seconds.
    w.button->SetProperty(BtnProp::LastSelected, L"20240705T231500.250");
    w.Dest(BtnProp::DestDateFull, L"Full", L"Full");
    w.Dest(BtnProp::DestDateM, L"Month (+2)", L"Month");
    w.Dest(BtnProp::DestDateOth1, L"Utc (GMT)", L"Utc");
    // The offset applies before formatting, so 23:15 less 30 minutes is written as 22:45.
    w.Dest(BtnProp::DestDateOth2, L"Early (-0:30)", L"Early", L"%H:%M");
    // 5 July is 186 days into the leap year 2024, so the value is 186 * 1440 + 1395 = 269235
    // minutes.
    w.Dest(BtnProp::DestDateOth3, L"Minutes", L"Minutes", L"%EM(%u) min");
    w.Dest(BtnProp::DestTime, L"Time", L"Time")->SetPropertyInt(ItemProp::TextCase, 2);
    w.Run();
    // The run writes the moment back in another notation than it was set in. That is why the tests
    // set the property again before a further run.
    EXPECT_EQ(w.button->GetProperty(BtnProp::LastSelected), L"2024-Jul-05 23:15:00");

    std::string got;
    for (const char* n : {"Full", "Month", "Utc", "Early", "Minutes", "Time"})
        got += Unicode::ToUtf8(w.items[Unicode::FromUtf8(n)]->GetText()) + "|";
    const std::string expected = Python(dir, R"(
from datetime import datetime, timedelta
from zoneinfo import ZoneInfo
d = datetime(2024, 7, 5, 23, 15, 0)
utc = d - d.replace(tzinfo=ZoneInfo("America/New_York")).utcoffset()
minutes = int((d - datetime(2024, 1, 1)).total_seconds() // 60)
print("|".join([d.strftime("%d-%b-%Y %H:%M:%S"), (d + timedelta(hours=2)).strftime("%m"),
                utc.strftime("%d-%b-%Y %H:%M:%S"), (d - timedelta(minutes=30)).strftime("%H:%M"),
                "%u min" % minutes, d.strftime("%H:%M").lower()]) + "|")
)");
    // Python's print ends its line with a line feed, which the collected text lacks.
    EXPECT_EQ(got + "\n", expected);

    // A winter date in the full-date destination wins, less its own offset; "(gmt)"
    // then uses the offset of that date, not today's.
    w.button->SetProperty(BtnProp::LastSelected, L"20240705T231500.0");
    w.button->SetProperty(BtnProp::DestDateFull, L"Full (+1)");
    // The item shows 09:00 with an offset of +1, so the moment itself is 08:00. In UTC that is
    // 13:00, five hours ahead of New York in winter, and the full-date item gets 09:00 again.
    w.items[L"Full"]->SetText(nullptr, {}, L"2024-01-10 09:00:00");
    w.Run();
    const std::string winter = Python(dir, R"(
from datetime import datetime, timedelta
from zoneinfo import ZoneInfo
d = datetime(2024, 1, 10, 8, 0, 0)
utc = d - d.replace(tzinfo=ZoneInfo("America/New_York")).utcoffset()
print(utc.strftime("%d-%b-%Y %H:%M:%S"), (d + timedelta(hours=1)).strftime("%d-%b-%Y %H:%M:%S"))
)");
    EXPECT_EQ(Unicode::ToUtf8(w.items[L"Utc"]->GetText() + L" " + w.items[L"Full"]->GetText()) + "\n", winter);
}

// Action 1 writes dates but no times, unlike action 11. The second half feeds the button moments
// it can't read and checks that neither its property nor the destination is touched.
TEST(Button, DateButtonSkipsTimeAndInvalidMomentChangesNothing)
{
    DateWorld w;
    w.button->SetPropertyInt(BtnProp::Action, 1);
    w.button->SetProperty(BtnProp::LastSelected, L"20231231T120000.0");
    w.Dest(BtnProp::DestDateFull, L"Full", L"Full");
    // The setting names an item the form doesn't have. The run must pass over it and still fill
    // the other destinations, and "Other" stays empty.
    w.Dest(BtnProp::DestDateY, L"Missing item", L"Other");
    w.Dest(BtnProp::DestTime, L"Time", L"Time");
    w.Run();
    EXPECT_EQ(w.items[L"Full"]->GetText(), L"12/31/2023");
    EXPECT_EQ(w.items[L"Time"]->GetText(), L"");
    EXPECT_EQ(w.items[L"Other"]->GetText(), L"");

    for (const wchar_t* bad : {L"2023-12-31", L"20231331T120000.0", L"garbage"}) {
        w.button->SetProperty(BtnProp::LastSelected, bad);
        // Any write by the run would replace this marker. It is no date itself, so the full-date
        // item can't supply a moment either.
        w.items[L"Full"]->SetText(nullptr, {}, L"unchanged");
        w.Run();
        EXPECT_EQ(w.button->GetProperty(BtnProp::LastSelected), bad);
        EXPECT_EQ(w.items[L"Full"]->GetText(), L"unchanged");
    }
    w.button->SetProperty(BtnProp::LastSelected, L"minimum-date-time");
    w.Run();
    EXPECT_EQ(w.button->GetProperty(BtnProp::LastSelected), L"1400-Jan-01 00:00:00");
    EXPECT_EQ(w.items[L"Full"]->GetText(), L"01/01/1400");
}

// A destination offset that leaves the years 100 to 9999 writes an invalid date.
TEST(Button, DatesShiftedOutOfRangeAreInvalid)
{
    // Both destinations shift by two hours: 23:00 on the last day of 9999 would pass into year
    // 10000, and 01:00 on the first day of 100 would fall back into year 99. The third case shows
    // that ordinary dates still work in both directions.
    DateWorld w;
    w.button->SetPropertyInt(BtnProp::Action, 11);
    fiText* full = w.Dest(BtnProp::DestDateFull, L"Full", L"Full");
    fiText* later = w.Dest(BtnProp::DestDateOth1, L"Later (+2)", L"Later");
    fiText* earlier = w.Dest(BtnProp::DestDateOth2, L"Earlier (-2)", L"Earlier");
    const struct {
        const wchar_t* shown;  // text of the full-date destination before the run
        const wchar_t* later;
        const wchar_t* earlier;
    } cases[] = {
        {L"12/31/9999 23:00:00", L"Invalid DateTime", L"31-Dec-9999 21:00:00"},
        {L"1/1/0100 01:00:00", L"01-Jan-100 03:00:00", L"Invalid DateTime"},
        {L"6/1/2024 12:00:00", L"01-Jun-2024 14:00:00", L"01-Jun-2024 10:00:00"},
    };
    for (const auto& c : cases) {
        // The last selection is reset for every case to a day that appears in none of the expected
        // texts. A pass therefore shows that the moment came from the full-date item.
        w.button->SetProperty(BtnProp::LastSelected, L"20240101T000000.0");
        full->SetText(nullptr, {}, c.shown);
        w.Run();
        SCOPED_TRACE(Unicode::ToUtf8(c.shown));
        EXPECT_EQ(later->GetText(), c.later);
        EXPECT_EQ(earlier->GetText(), c.earlier);
    }
}

// A text longer than the 255 characters a formatted date holds is written empty, not as
// an invalid date; one that fits is written whole.
TEST(Button, DateTextsThatDoNotFitAreEmpty)
{
    DateWorld w;
    w.button->SetPropertyInt(BtnProp::Action, 1);
    w.button->SetProperty(BtnProp::LastSelected, L"20231231T120000.0");
    const struct {
        // The length of the formatted text, not of the format. "%Y" grows from two characters to
        // four, so the case of 256 uses a format of only 254 characters and must still fail.
        size_t letters;
        bool fits;
    } cases[] = {{255, true}, {256, false}, {300, false}, {600, false}};
    fiText* item = w.Dest(BtnProp::DestDateOth1, L"Long", L"Long");
    for (const auto& c : cases) {
        item->SetProperty(ItemProp::Format, L"%Y" + std::wstring(c.letters - 4, L'x'));
        w.Run();
        SCOPED_TRACE(c.letters);
        EXPECT_EQ(item->GetText(), c.fits ? L"2023" + std::wstring(c.letters - 4, L'x') : L"");
        // The run has rewritten the moment in its own notation, so the next case starts again from
        // the readable one.
        w.button->SetProperty(BtnProp::LastSelected, L"20231231T120000.0");
    }
}

// A case built from XML: a date button with a chosen moment re-applies it and runs its
// click handler before the row and change handlers every item runs.
TEST(Button, CaseFromXmlRunsClickOfDateButtonsBeforeRowAndChangeEvents)
{
    // Stands in for the document and records which handler was asked for, by item name and event
    // id, without running a script. The order of the entries is the order of the calls.
    struct ScriptDocument : form_test::FakeDocument {
        std::vector<std::pair<std::wstring, int32_t>> events;
        bool EnsureScriptReady() override { return true; }
        bool FireItemEvent(int32_t id, std::shared_ptr<kParentResources>, kShape& s, const std::wstring&) override
        {
            events.emplace_back(s.GetProperty(ItemProp::Name), id);
            return true;
        }
    };
    struct Row {
        int32_t action;
        const wchar_t* moment;
        bool click;
    };
    // The click needs both a date action and a chosen moment. The third row has no moment, and the
    // fourth has an action that is not one of the date actions.
    const Row rows[] = {{11, L"20231231T120000.0", true}, {1, L"20231231T120000.0", true},
                        {11, L"", false},                  {2, L"20231231T120000.0", false}};
    for (const Row& row : rows) {
        DateWorld w;
        ScriptDocument doc;
        doc.main = &w.workbook;
        w.button->SetPropertyInt(BtnProp::Action, row.action);
        w.button->SetProperty(BtnProp::LastSelected, row.moment);
        fiText* full = w.Dest(BtnProp::DestDateFull, L"Full", L"Full");
        // Both items get a handler for each of the three events. If "Full" never shows event 5,
        // that is because the click isn't fired for it, not because a handler was absent.
        for (formItem* item : {static_cast<formItem*>(w.button), static_cast<formItem*>(full)})
            for (int32_t id : {5, 7, 9})
                item->ScriptEvents()[id] = L"handler";
        kBroadcastResources record;
        record.document = &doc;
        record.workbook = &w.workbook;
        w.form->Ntfy_Broadcast(L"CREATING_DOSSEK_FROM_XML", L"", record);
        std::vector<std::pair<std::wstring, int32_t>> expected;
        if (row.click)
            expected.emplace_back(L"Pick", 5);
        // After the optional click, each item runs event 9 before event 7, and the button comes
        // before the text item.
        expected.insert(expected.end(), {{L"Pick", 9}, {L"Pick", 7}, {L"Full", 9}, {L"Full", 7}});
        EXPECT_EQ(doc.events, expected) << row.action;
        // The destination is filled exactly in the cases where the click ran, so the re-applied
        // date and the event go together.
        EXPECT_EQ(full->GetText().empty(), !row.click) << row.action;
    }
}

// A recalculation sends the button's formula value to its target and tells the controls
// of the window showing the form; with no window the button is left alone.
TEST(Button, RecalculationAppliesFormulaInTheFormWindow)
{
    // Keeps each message number it receives, so the test can check both which messages arrived and
    // how many.
    struct Control : CMsgTarget {
        std::vector<UINT> got;
        LRESULT WindowProc(UINT msg, WPARAM, LPARAM, MsgPayload*) override
        {
            got.push_back(msg);
            return 0;
        }
    };
    // Serves as the view window and as a message target at once, and offers a single child
    // control.
    struct Window : kViewWindow, CMsgTarget {
        Control control;
        void InvalidateDeviceRect(const RECT&, bool) override {}
        void ForEachChild(const std::function<void(CMsgTarget&)>& fn) override { fn(control); }
    };
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    auto* button = w.Add<fiBtn>(form, L"Go");
    button->SetProperty(ItemProp::Formula, L"prop(BtnToolTip)=\"Press\"");
    std::wstring message;
    // The formula names its own target, the tooltip. The test stops here if it doesn't compile,
    // since the later checks would mean nothing.
    ASSERT_TRUE(button->CompileFormula(w.Res(form), message)) << message;

    formItem& item = *button;
    // These resources have no tool context and so no window, and the tooltip must stay empty.
    item.Recalculate(w.Res(form));
    EXPECT_EQ(button->GetProperty(BtnProp::ToolTip), L"");

    Window window;
    kToolContext context;
    context.window = &window;
    item.Recalculate(w.Res(form, &context));
    EXPECT_EQ(button->GetProperty(BtnProp::ToolTip), L"Press");
    // Comparing the whole list also proves that the control was told just once.
    EXPECT_EQ(window.control.got, std::vector<UINT>{1806});
}

// On a real form: a hidden button gets no element; a row-menu button on a plain row is a
// plain button; the row-tag check reports two different formset rows once.
TEST(Button, EntryElementsAndRowTagCheckOnAForm)
{
    World w;
    kDrawing* form = w.AddForm(L"Rows");
    kLayer* entry = form->FindLayer(L"Form Entry");
    // Adds a form row tagged Person to the entry layer. The row key differs on every call, while
    // the formset key decides whether two rows count as copies of each other.
    auto row = [&](const wchar_t* key, const wchar_t* formsetKey) {
        auto* r = new fiFormRow(WorldRect{0, 1000, 10000, 0}, L"Person");
        r->SetProperty(ItemProp::RowKey, key);
        r->SetProperty(ItemProp::FormsetName, L"Person");
        r->SetProperty(uint16_t(ItemProp::RowKey + ItemProp::FormsetOffset), formsetKey);
        entry->AddShape(r, false);
    };
    row(L"1", L"1");
    auto* b = w.Add<fiBtn>(form, L"Menu");
    b->SetPropertyInt(BtnProp::Action, 6);
    b->SetProperty(ItemProp::RowKey, L"1");
    const uint32_t layerId = World::LayerId(form);

    std::unique_ptr<feItem> element = b->CreateEntryEditor(*form, layerId);
    auto* btn = dynamic_cast<feBtnEntry*>(element.get());
    ASSERT_NE(btn, nullptr);
    // Zero means that the element has no row target, since row 1 was not set up to repeat.
    EXPECT_EQ(btn->rowTargetId, 0);
    b->FlagWord |= ItemShapeFlag::HideInFrmEditor;
    EXPECT_EQ(b->CreateEntryEditor(*form, layerId), nullptr);

    // Each call validates into a new XML document and counts how often the message occurs, so
    // earlier calls don't add to the result.
    auto issues = [&] {
        XmlCursor xml;
        xml.AddElem(L"Issues");
        xml.IntoElem();
        kBroadcastResources rec;
        rec.issues = &xml;
        rec.drawing = form;
        b->ValidateProperties(rec);
        const std::wstring doc = xml.GetDoc();
        size_t n = 0;
        for (size_t at = doc.find(L"Multiple rows have this tag name"); at != std::wstring::npos;
             at = doc.find(L"Multiple rows have this tag name", at + 1))
            ++n;
        return n;
    };
    b->SetProperty(BtnProp::RowTag, L"PERSON");
    row(L"2", L"1");  // a copy of the same formset row
    EXPECT_EQ(issues(), 0u);
    row(L"3", L"5");
    row(L"4", L"6");
    // The tag now covers the formset keys 1, 5 and 6, yet the message must appear once, not once
    // for each differing row.
    EXPECT_EQ(issues(), 1u);
}
