/*
 * Checks the conversion from local calendar fields and the refusal of fields out of range. Each
 * test fixes the time zone first, because mktime works in the local zone of the process.
 */
#include "core/c_time.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_time_zone.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

TEST(CTime, LocalTimeWithDaylightSavingDecidedByTheLibrary)
{
    ScopedTimeZone zone("America/New_York");
    // 12:00 summer time is 16:00 UTC, 12:00 winter time 17:00 UTC.
    EXPECT_EQ(CTime(2021, 7, 1, 12, 0, 0).GetTime(), std::time_t(1625155200));
    EXPECT_EQ(CTime(2021, 1, 15, 12, 0, 0).GetTime(), std::time_t(1610730000));
    // A day past the month's end rolls over.
    EXPECT_EQ(CTime(2021, 2, 31, 12, 0, 0).GetTime(), CTime(2021, 3, 3, 12, 0, 0).GetTime());
}

TEST(CTime, OutOfRangeFieldsFail)
{
    ScopedTimeZone zone("UTC");
    EXPECT_EQ(CTime(1970, 1, 1, 0, 0, 0).GetTime(), 0);
    EXPECT_TRUE(CTime(1970, 1, 1, 0, 0, 0).IsValid());
    // Each row puts one field just outside its range. The first is the second before the epoch,
    // whose true value in UTC is -1; the year check refuses it before mktime is called.
    const int bad[][6] = {{1969, 12, 31, 23, 59, 59}, {2020, 0, 1, 0, 0, 0}, {2020, 13, 1, 0, 0, 0},
                          {2020, 1, 0, 0, 0, 0},      {2020, 1, 32, 0, 0, 0}, {2020, 1, 1, 24, 0, 0},
                          {2020, 1, 1, 0, 60, 0},     {2020, 1, 1, 0, 0, 60}, {2020, 1, 1, -1, 0, 0}};
    for (const auto& b : bad) {
        CTime t(b[0], b[1], b[2], b[3], b[4], b[5]);
        EXPECT_FALSE(t.IsValid()) << b[0] << "-" << b[1] << "-" << b[2] << " " << b[3] << ":" << b[4] << ":" << b[5];
        EXPECT_EQ(t.GetTime(), -1);
    }
}
