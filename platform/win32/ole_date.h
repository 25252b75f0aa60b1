#pragma once
// Automation dates: days since 30 December 1899 (the fraction is the time of day),
// and the reading of dates typed in the user's locale.
#include <string>
#include <string_view>

#include "platform/win32/win_types.h"

inline constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);

// Reads text as a date and time in the locale of the process's LC_TIME category:
// - ISO: YYYY-MM-DD, optionally followed by "T" or blanks and a time;
// - the locale's numeric date order (day, month, year as its date format puts
//   them), with "/", "-" or "." between the numbers; two numbers are day and month
//   of the current year; a year of one or two digits is 2000-2029 below 30, else
//   1930-1999;
// - dates with the locale's full or abbreviated month names (also English ones),
//   in any letter case: "5 March 2021", "March 5, 2021", "05-Mar-2021";
// - a time H:MM or H:MM:SS, optionally with the locale's AM/PM words (also "AM",
//   "PM"); a time alone is on 30 December 1899.
// S_OK with the date, or DISP_E_TYPEMISMATCH.
HRESULT VarDateFromStr(std::wstring_view text, double& date);

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    explicit COleDateTime(double date) : m_dt(date) {}
    COleDateTime(int year, int month, int day, int hour, int minute, int second);

    bool SetDateTime(int year, int month, int day, int hour, int minute, int second);
    // VarDateFromStr; an unreadable text makes the status invalid.
    bool ParseDateTime(std::wstring_view text);

    DateTimeStatus GetStatus() const { return m_status; }
    double m_dt = 0.0;

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;

    // wcsftime codes; empty when the status is not valid.
    std::wstring Format(const wchar_t* format) const;

private:
    struct Parts {
        int year, month, day, hour, minute, second;
    };
    bool Split(Parts& p) const;

    DateTimeStatus m_status = valid;
};
