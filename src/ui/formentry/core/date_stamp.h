#pragma once
// What the date buttons write: the picked day, the current time or the chosen moment,
// each destination in its own format, text case and time zone.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace DateStamp {

// A destination item as the window finds it by name (editor -1: none).
struct Target {
    int editor = -1;
    std::wstring format;   // the item's own format, empty for the default
    int32_t textCase = 0;  // 1 upper, 2 lower
};
using FindTarget = std::function<Target(const std::wstring& name)>;

struct Stamp {
    int editor = -1;
    std::wstring text;
};

// Destination names of a button by property: full date, month, day, year, three others,
// time (the calendar writes the first seven).
struct Destinations {
    std::wstring names[8];
};

// The default formats of a destination slot (0..7).
const wchar_t* CalendarDefault(int slot);
const wchar_t* DialogDefault(int slot);

// Longest text the calendar and the time button write; longer results write nothing.
inline constexpr size_t kShortFormatLimit = 127;

// The automation date of local midnight of a day, built from the fields (any year the
// calendar offers, also before 1900).
double DayValue(int year, int month, int day);
// The automation date of a calendar time in local time.
double LocalValue(std::time_t t);

std::wstring ApplyTextCase(std::wstring text, int32_t textCase);
// The value in a format of strftime codes; empty when the format is empty or the value
// invalid.
std::wstring Format(double value, const std::wstring& format);

// The calendar's stamps for a picked day (names as given, no time zones).
std::vector<Stamp> CalendarStamps(const Destinations& d, double day, const FindTarget& find);
// The time button's stamp for now (no text case), or none.
std::vector<Stamp> TimeStamps(const std::wstring& timeName, double now, const FindTarget& find);
// The dialog's stamps for the chosen moment: each name's time-zone suffix is an offset
// added to the value, "%EM(...)" in a format writes minutes of the year.
std::vector<Stamp> DialogStamps(const Destinations& d, double value, const FindTarget& find);

// What a button's 1306 keeps of the chosen moment.
std::wstring LastPickedText(double value);

// Where the date dialog starts: the full-date destination's text (read back to local
// time), else the button's last picked text, else the referenced item's value (which
// may carry a time-zone suffix; asked for only then). Empty: the dialog's own default.
std::wstring DialogStartText(const std::wstring& fullDateName, const std::function<bool(const std::wstring& name, std::wstring& text)>& itemText,
                             const std::wstring& lastPicked, const std::function<std::wstring()>& altDefValue);

} // namespace DateStamp
