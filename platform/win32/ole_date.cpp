/*
 * Turns typed text into a serial day number and turns that number back into calendar parts and
 * formatted text. Parsing cuts the text into tokens, takes out the time and the AM/PM words, then
 * matches the remaining numbers and month word against the forms of the current LC_TIME locale,
 * which are built once per locale name and cached. Both directions go through a day count from
 * 1970-01-01, shifted by kEpoch. A COleDateTime carries a status beside its number, and the
 * getters and Format give -1 or empty text unless that status is valid and the year lies in 100 to
 * 9999.
 */
#include "platform/win32/ole_date.h"

#include <clocale>
#include <cmath>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>
#include <locale.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/unicode.h"

namespace {

// What the parser needs from one locale. The parser indexes order at 0, 1 and 2, so it must keep
// three letters. Month and AM/PM words read from a locale are stored in lower case, because
// Tokenize lowers typed words and they are compared for equality.
struct LocaleForms {
    // 'D', 'M', 'Y' in the order of the locale's numeric dates.
    std::string order = "MDY";
    std::vector<std::wstring> months[2];  // full and abbreviated names, January first
    std::wstring am = L"AM", pm = L"PM";
};

std::wstring Lower(std::wstring s)
{
    for (auto& c : s)
        c = wchar_t(std::towlower(wint_t(c)));
    return s;
}

std::wstring Narrow(const char* s)
{
    return Unicode::FromUtf8(s ? s : "");
}

LocaleForms Build(const std::string& name)
{
    // Derives the forms from the C library's locale data. A name that newlocale refuses falls back
    // to the "C" locale, so parsing still has month names and an order.
    LocaleForms f;
    locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), locale_t(0));
    if (!loc)
        loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    std::string fmt = nl_langinfo_l(D_FMT, loc);
    std::string order;
    // Reduces the date format to the order of its fields: "%d.%m.%Y" gives "DMY". Stepping past
    // the character after '%' keeps the second half of "%%" from starting a directive.
    for (size_t i = 0; i + 1 < fmt.size(); ++i) {
        if (fmt[i] != '%')
            continue;
        char c = fmt[++i];
        // Skips modifiers between '%' and the letter, so "%-d" counts as 'D' and "%Ey" as 'Y'.
        while ((c == 'E' || c == 'O' || c == '-' || c == '0' || c == '_') && i + 1 < fmt.size())
            c = fmt[++i];
        if (c == 'd' || c == 'e')
            order += 'D';
        else if (c == 'm' || c == 'b' || c == 'B' || c == 'h')
            order += 'M';
        else if (c == 'y' || c == 'Y')
            order += 'Y';
        else if (c == 'D')
            order += "MDY";
        else if (c == 'F')
            order += "YMD";
    }
    // An order that is not three letters with a day and a month is dropped, and the default "MDY"
    // stays.
    if (order.size() == 3 && order.find('D') != std::string::npos && order.find('M') != std::string::npos)
        f.order = order;
    for (int m = 0; m < 12; ++m) {
        f.months[0].push_back(Lower(Narrow(nl_langinfo_l(nl_item(MON_1 + m), loc))));
        f.months[1].push_back(Lower(Narrow(nl_langinfo_l(nl_item(ABMON_1 + m), loc))));
    }
    std::wstring am = Narrow(nl_langinfo_l(AM_STR, loc)), pm = Narrow(nl_langinfo_l(PM_STR, loc));
    // Locales with a 24-hour clock may have empty AM/PM strings. The English words then stand in,
    // so that an empty string is not kept as a marker.
    if (!am.empty() && !pm.empty()) {
        f.am = Lower(am);
        f.pm = Lower(pm);
    } else {
        f.am = L"am";
        f.pm = L"pm";
    }
    // The strings from nl_langinfo_l may die with the locale object, so it is freed only after
    // they have been copied into f.
    freelocale(loc);
    return f;
}

const LocaleForms& Current()
{
    // Guards the cache during both lookup and insertion. The returned reference outlives the lock
    // because map nodes do not move and no entry is erased here.
    static std::mutex lock;
    static std::map<std::string, LocaleForms> cache;
    const char* name = std::setlocale(LC_TIME, nullptr);
    std::string key = name ? name : "C";
    std::lock_guard<std::mutex> g(lock);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, Build(key)).first;
    return it->second;
}

const wchar_t* const kEnglish[2][12] = {
    {L"january", L"february", L"march", L"april", L"may", L"june", L"july", L"august", L"september", L"october",
     L"november", L"december"},
    {L"jan", L"feb", L"mar", L"apr", L"may", L"jun", L"jul", L"aug", L"sep", L"oct", L"nov", L"dec"},
};

// Gives 1 to 12, or 0 for an unknown word. Trailing dots are dropped on both sides, so "jan" and
// "jan." match whichever form the locale uses. Locale names are tried before the English ones.
int MonthOf(const LocaleForms& f, std::wstring word)
{
    while (!word.empty() && word.back() == L'.')
        word.pop_back();
    for (int k = 0; k < 2; ++k)
        for (int m = 0; m < 12; ++m) {
            std::wstring name = f.months[k][m];
            while (!name.empty() && name.back() == L'.')
                name.pop_back();
            if (!name.empty() && name == word)
                return m + 1;
        }
    for (int k = 0; k < 2; ++k)
        for (int m = 0; m < 12; ++m)
            if (word == kEnglish[k][m])
                return m + 1;
    return 0;
}

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must already be known to be 1 to 12, since it indexes the table; callers test it
// earlier in the same condition.
int DaysIn(int y, int m)
{
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : d[m - 1];
}

// Days from 1970-01-01 (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of the year.
    y -= m <= 2;
    // Division rounded down, so negative years also land in the right 400-year block of 146097
    // days.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day within the March-based year, from 0: 5 March gives (0 + 2) / 5 + 4 = 4, and 1 April
    // gives (153 + 2) / 5 + 0 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant moves day 0 from 0000-03-01 to 1970-01-01, whose block, year and day parts add
    // up to exactly 719468.
    return era * 146097 + (long long)doe - 719468;
}

// The inverse of DaysFromCivil, with the same shift and the same March-based years. The two must
// be changed together.
void CivilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days gathered so far, so that the division by 365 gives the year within
    // the block, 0 to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March as 0, so 10 and 11 are January and February, which also need the
    // year raised by one below.
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

// Equals -25569. Subtracting it turns a count from 1970 into a serial number, and adding it does
// the reverse.
const long long kEpoch = DaysFromCivil(1899, 12, 30);

double Serial(int y, int mo, int d, int h, int mi, int s)
{
    long long days = DaysFromCivil(y, unsigned(mo), unsigned(d)) - kEpoch;
    double frac = (h * 3600 + mi * 60 + s) / 86400.0;
    // The time of day moves the number away from zero on both sides of the epoch: 06:00 on 29
    // December 1899 is day -1 with 0.25, giving -1.25 and not -0.75.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

// Number fills text and value, Word fills text in lower case, Sep fills sep. A number keeps its
// digits as typed because their count later tells a short year from a full one.
struct Token {
    enum Kind { Number, Word, Sep } kind;
    std::wstring text;
    long long value = 0;
    wchar_t sep = 0;
};

bool Tokenize(std::wstring_view s, std::vector<Token>& out)
{
    size_t i = 0;
    while (i < s.size()) {
        wchar_t c = s[i];
        if (c >= L'0' && c <= L'9') {
            Token t{Token::Number, {}, 0, 0};
            while (i < s.size() && s[i] >= L'0' && s[i] <= L'9') {
                // Accepts at most ten digits, which keeps value far inside its range. An eleventh
                // digit fails the whole text.
                if (t.text.size() > 9)
                    return false;
                t.text += s[i];
                t.value = t.value * 10 + (s[i] - L'0');
                ++i;
            }
            out.push_back(t);
        } else if (std::iswalpha(wint_t(c)) || c > 0x7F) {
            Token t{Token::Word, {}, 0, 0};
            while (i < s.size() && (std::iswalpha(wint_t(s[i])) || s[i] > 0x7F || s[i] == L'.')) {
                // Single dots stay in a word, as in "a.m."; a second dot in a row ends it and
                // becomes a separator.
                if (s[i] == L'.' && !t.text.empty() && t.text.back() == L'.')
                    break;
                t.text += wchar_t(std::towlower(wint_t(s[i])));
                ++i;
            }
            out.push_back(t);
        } else if (c == L' ' || c == L'\t') {
            ++i;
            // A run of blanks and tabs yields one blank separator.
            if (!out.empty() && out.back().kind == Token::Sep && out.back().sep == L' ')
                continue;
            out.push_back({Token::Sep, {}, 0, L' '});
        } else if (c == L'/' || c == L'-' || c == L'.' || c == L',' || c == L':') {
            out.push_back({Token::Sep, {}, 0, c});
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

int FullYear(const Token& t)
{
    // Goes by the digits typed, not the value: "21" is 2021 and "45" is 1945, but "0045" stays 45
    // and is refused later by the range check.
    if (t.text.size() <= 2)
        return int(t.value < 30 ? 2000 + t.value : 1900 + t.value);
    return int(t.value);
}

} // namespace

HRESULT VarDateFromStr(std::wstring_view text, double& date)
{
    // Works in passes: tokens, then time and AM/PM, then date fields, then one range check. The
    // output date is written only on success.
    const LocaleForms& f = Current();
    std::vector<Token> tokens;
    if (text.size() > 256 || !Tokenize(text, tokens))
        return DISP_E_TYPEMISMATCH;
    // ISO "T" between date and time.
    for (auto& t : tokens)
        if (t.kind == Token::Word && t.text == L"t")
            t = {Token::Sep, {}, 0, L' '};

    int hour = -1, minute = 0, second = 0;
    int ampm = 0;  // 1 am, 2 pm
    std::vector<Token> rest;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        // A number, a colon and a number directly in a row start a time; with blanks around the
        // colon they do not.
        if (t.kind == Token::Number && i + 2 < tokens.size() && tokens[i + 1].kind == Token::Sep &&
            tokens[i + 1].sep == L':' && tokens[i + 2].kind == Token::Number) {
            // An hour already set means a second time in the text, which is refused.
            if (hour >= 0)
                return DISP_E_TYPEMISMATCH;
            hour = int(t.value);
            minute = int(tokens[i + 2].value);
            i += 2;
            if (i + 2 < tokens.size() && tokens[i + 1].kind == Token::Sep && tokens[i + 1].sep == L':' &&
                tokens[i + 2].kind == Token::Number) {
                second = int(tokens[i + 2].value);
                i += 2;
            }
            // i now stands on the last part of the time, and more than two digits there are
            // refused.
            if (tokens[i].text.size() > 2 || minute > 59 || second > 59)
                return DISP_E_TYPEMISMATCH;
            continue;
        }
        if (t.kind == Token::Word) {
            std::wstring w = t.text;
            while (!w.empty() && w.back() == L'.')
                w.pop_back();
            if (w == f.am || w == L"am") {
                ampm = 1;
                continue;
            }
            if (w == f.pm || w == L"pm") {
                ampm = 2;
                continue;
            }
        }
        rest.push_back(t);
    }
    if (ampm) {
        // An AM/PM word without a time also fails here, because hour is still -1.
        if (hour < 1 || hour > 12)
            return DISP_E_TYPEMISMATCH;
        // The remainder turns 12 into 0 first: 12 am is 0, 12 pm is 12 and 2 pm is 14.
        hour = hour % 12 + (ampm == 2 ? 12 : 0);
    }
    if (hour > 23)
        return DISP_E_TYPEMISMATCH;

    std::vector<Token> numbers;
    int month = 0;
    bool monthFirst = false;
    // Separators are passed over, so they only keep the numbers apart. A word must be a month, and
    // a second one is refused.
    for (const Token& t : rest) {
        if (t.kind == Token::Number) {
            numbers.push_back(t);
        } else if (t.kind == Token::Word) {
            if (month)
                return DISP_E_TYPEMISMATCH;
            month = MonthOf(f, t.text);
            if (!month)
                return DISP_E_TYPEMISMATCH;
            monthFirst = numbers.empty();
        }
    }
    (void)monthFirst;
    int year = 0, day = 0;
    if (month) {
        if (numbers.size() != 2)
            return DISP_E_TYPEMISMATCH;
        const Token* y = &numbers[1];
        const Token* d = &numbers[0];
        // The day comes first in "5 March 2021" and "March 5, 2021" alike; a first number of three
        // or more digits, as in "2021 March 5", is the year instead.
        if (numbers[0].text.size() > 2) {
            y = &numbers[0];
            d = &numbers[1];
        }
        year = FullYear(*y);
        day = int(d->value);
    } else if (numbers.size() == 3) {
        // A long first number means year, month, day whatever the locale's order.
        if (numbers[0].text.size() > 2) {
            year = int(numbers[0].value);
            month = int(numbers[1].value);
            day = int(numbers[2].value);
        } else {
            for (size_t k = 0; k < 3; ++k) {
                char c = f.order[k];
                if (c == 'D')
                    day = int(numbers[k].value);
                else if (c == 'M')
                    month = int(numbers[k].value);
                else
                    year = FullYear(numbers[k]);
            }
        }
    } else if (numbers.size() == 2) {
        // Position of the day among the two numbers. With "MDY" it is 1, so "3/5" is 5 March; with
        // "DMY" it is 0, so the same text is 3 May.
        size_t di = f.order.find('D') < f.order.find('M') ? 0 : 1;
        day = int(numbers[di].value);
        month = int(numbers[1 - di].value);
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        year = tm.tm_year + 1900;
    } else if (numbers.empty() && hour >= 0) {
        // This is serial day 0, so the result is the bare fraction: "06:00" gives 0.25.
        year = 1899;
        month = 12;
        day = 30;
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    // The month is tested before DaysIn uses it as an index. With two numbers, 29 February passes
    // only if the current year is a leap year.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month))
        return DISP_E_TYPEMISMATCH;
    date = Serial(year, month, day, hour < 0 ? 0 : hour, minute, second);
    return S_OK;
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // The result is dropped, so a caller learns of bad values only from GetStatus.
    SetDateTime(year, month, day, hour, minute, second);
}

bool COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        // The number is reset to 0, which is also the valid moment 30 December 1899 at midnight;
        // only the status tells them apart.
        m_status = invalid;
        m_dt = 0;
        return false;
    }
    m_dt = Serial(year, month, day, hour, minute, second);
    m_status = valid;
    return true;
}

bool COleDateTime::ParseDateTime(std::wstring_view text)
{
    double d = 0;
    if (VarDateFromStr(text, d) != S_OK) {
        m_status = invalid;
        m_dt = 0;
        return false;
    }
    m_dt = d;
    m_status = valid;
    return true;
}

bool COleDateTime::Split(Parts& p) const
{
    // m_dt is public and may hold anything. NaN, infinities and huge values are stopped before the
    // conversions to integers below.
    if (m_status != valid || !std::isfinite(m_dt) || std::fabs(m_dt) > 3e6)
        return false;
    // Cutting towards zero mirrors Serial: -1.25 splits into day -1 and 0.25, which is 06:00 on 29
    // December 1899.
    double whole = std::trunc(m_dt);
    double frac = std::fabs(m_dt - whole);
    // Rounds to the nearest second, since most times have no exact binary fraction and cutting
    // could lose a second.
    long long secs = std::llround(frac * 86400.0);
    long long days = (long long)whole;
    if (secs >= 86400) {
        secs -= 86400;
        days += m_dt >= 0 ? 1 : -1;
    }
    CivilFromDays(days + kEpoch, p.year, p.month, p.day);
    // Tested after rounding, so 2958465.999999999, which rounds up into the year 10000, is refused
    // as well.
    if (p.year < 100 || p.year > 9999)
        return false;  // outside the date type's range
    p.hour = int(secs / 3600);
    p.minute = int(secs / 60 % 60);
    p.second = int(secs % 60);
    return true;
}

int COleDateTime::GetYear() const
{
    // Each getter splits the number afresh, so a direct change to m_dt shows at once.
    Parts p{};
    return Split(p) ? p.year : -1;
}
int COleDateTime::GetMonth() const
{
    Parts p{};
    return Split(p) ? p.month : -1;
}
int COleDateTime::GetDay() const
{
    Parts p{};
    return Split(p) ? p.day : -1;
}
int COleDateTime::GetHour() const
{
    Parts p{};
    return Split(p) ? p.hour : -1;
}
int COleDateTime::GetMinute() const
{
    Parts p{};
    return Split(p) ? p.minute : -1;
}
int COleDateTime::GetSecond() const
{
    Parts p{};
    return Split(p) ? p.second : -1;
}

std::wstring COleDateTime::Format(const wchar_t* format) const
{
    Parts p{};
    if (!format || !Split(p))
        return {};
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    long long days = DaysFromCivil(p.year, unsigned(p.month), unsigned(p.day));
    // The remainder may be negative, from -6 to 6; adding 11 makes it positive and puts day 0 on
    // 4, Thursday.
    tm.tm_wday = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    tm.tm_yday = int(days - DaysFromCivil(p.year, 1, 1));
    wchar_t buf[512];
    // wcsftime gives 0 when the text does not fit the buffer, so the result is then empty rather
    // than cut short.
    size_t n = std::wcsftime(buf, sizeof buf / sizeof buf[0], format, &tm);
    return std::wstring(buf, n);
}
