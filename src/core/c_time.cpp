/*
 * Turns local calendar fields into seconds since the epoch, checking their ranges before mktime
 * can normalize them.
 */
#include "core/c_time.h"

#include <cerrno>

CTime::CTime(int year, int month, int day, int hour, int minute, int second)
{
    // Failure is set first, so both early returns leave it in place and failed times compare
    // equal.
    m_valid = false;
    m_time = -1;
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    errno = 0;
    const std::time_t t = std::mktime(&tm);
    // -1 is also the second before the epoch: only an error of mktime counts.
    if (t == std::time_t(-1) && errno != 0)
        return;
    m_time = t;
    m_valid = true;
}
