#pragma once
// CTime: a calendar time as seconds since 1970-01-01 00:00 UTC.
#include <ctime>

class CTime {
public:
    CTime() = default;
    explicit CTime(std::time_t t) : m_time(t), m_valid(true) {}
    // The local calendar time through mktime with daylight saving left to the C library.
    // Fails (IsValid false, GetTime -1) for a year below 1970, a month outside 1..12, a
    // day outside 1..31, an hour outside 0..23, a minute or second outside 0..59, or a
    // time the C library cannot represent. A day past the month's end rolls over.
    CTime(int year, int month, int day, int hour, int minute, int second);

    bool IsValid() const { return m_valid; }
    std::time_t GetTime() const { return m_valid ? m_time : std::time_t(-1); }

    friend bool operator==(const CTime&, const CTime&) = default;

private:
    std::time_t m_time = 0;
    bool m_valid = true;
};
