// The calendar conversions over twenty million years: round trips of random
// dates, agreement with an independent day count (whole 400-year cycles of
// 146097 days, then the days of the cycle's years and months), and days that
// follow each other across 4800 BC, where the truncating division of the
// classic formulas used to break.
#include "engine/natives/calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace calendar_test {

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int64_t y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// The day number of a proleptic Gregorian date (astronomical years) counted
// from 1 January 2000 (JDN 2451545): the year brought into [2000, 2400) by
// whole cycles, then days added year by year and month by month.
int64_t referenceDayNumber(int64_t y, int m, int d) {
  const int64_t cycles = (y - 2000 >= 0 ? (y - 2000) / 400 : -((2399 - y) / 400));
  int64_t days = cycles * 146097;
  for (int64_t year = 2000; year < y - 400 * cycles; year++) days += isLeap(year) ? 366 : 365;
  for (int month = 1; month < m; month++) days += daysInMonth(y, month);
  return 2451545 + days + d - 1;
}

TEST(Calendar, RandomDatesOverTwentyMillionYearsComeBack) {
  std::mt19937_64 rng(20261217);
  std::uniform_int_distribution<int32_t> year(-10000000, 10000000);
  std::uniform_int_distribution<int> month(1, 12), second(0, 86399);
  for (int n = 0; n < 10000; n++) {
    const int32_t y = year(rng);
    const int m = month(rng);
    const int d = std::uniform_int_distribution<int>(1, daysInMonth(y, m))(rng);
    const int s = second(rng);
    const double jd = calendarToJulianDate(y, m, d, s / 3600, s / 60 % 60, s % 60);
    const int64_t jdn = referenceDayNumber(y, m, d);
    ASSERT_EQ(std::floor(jd + 0.5), double(jdn)) << y << "-" << m << "-" << d;
    double f[6];
    ASSERT_TRUE(julianDateToCalendar(jd, f));
    EXPECT_EQ(f[0], y);
    EXPECT_EQ(f[1], m);
    EXPECT_EQ(f[2], d);
    // The time of day within the rounding of a Julian date near 4e9 days
    // (an ulp is 2^-21 days, 0.04 s).
    EXPECT_NEAR(f[3] * 3600 + f[4] * 60 + f[5], s, 0.05) << y << "-" << m << "-" << d;
  }
}

// The weekday of a Julian date, 0 for Sunday, from the day number.
int64_t weekday(double jd) {
  const int64_t jdn = int64_t(std::floor(jd + 0.5));
  return ((jdn + 1) % 7 + 7) % 7;
}

// Every day from 4803 BC to 4797 BC: the next date's Julian day is one more,
// so the weekday advances by one, and each day number converts back to its
// date.
TEST(Calendar, DaysFollowEachOtherAcrossYearMinus4800) {
  double previous = calendarToJulianDate(-4803, 12, 31, 0, 0, 0);
  for (int32_t y = -4802; y <= -4797; y++)
    for (int m = 1; m <= 12; m++)
      for (int d = 1; d <= daysInMonth(y, m); d++) {
        const double jd = calendarToJulianDate(y, m, d, 0, 0, 0);
        ASSERT_EQ(jd, previous + 1) << y << "-" << m << "-" << d;
        EXPECT_EQ(weekday(jd), (weekday(previous) + 1) % 7);
        double f[6];
        julianDateToCalendar(jd, f);
        ASSERT_EQ(f[0], y);
        ASSERT_EQ(f[1], m);
        ASSERT_EQ(f[2], d);
        previous = jd;
      }
  // 1 January 2000 was a Saturday (weekday 6 counted from Sunday).
  EXPECT_EQ(weekday(calendarToJulianDate(2000, 1, 1, 0, 0, 0)), 6);
}

TEST(Calendar, MonthsOutsideTheYearCountOn) {
  EXPECT_EQ(calendarToJulianDate(1999, 13, 1, 0, 0, 0), calendarToJulianDate(2000, 1, 1, 0, 0, 0));
  EXPECT_EQ(calendarToJulianDate(2000, 0, 1, 0, 0, 0), calendarToJulianDate(1999, 12, 1, 0, 0, 0));
  EXPECT_EQ(calendarToJulianDate(-5000, -11, 1, 0, 0, 0),
            calendarToJulianDate(-5001, 1, 1, 0, 0, 0));
}

}  // namespace calendar_test
