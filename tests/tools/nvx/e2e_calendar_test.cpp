// End-to-end: cal2julian and julian2cal. Reference day numbers count
// 146097 days per 400 proleptic Gregorian years from JDN 2451545 (noon of
// 1 January 2000).
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_calendar_test {

using e2e::Case;

class CalendarOutput : public ::testing::TestWithParam<Case> {};
TEST_P(CalendarOutput, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

class CalendarErrors : public ::testing::TestWithParam<Case> {};
TEST_P(CalendarErrors, FailWithMessage) { e2e::expectFailsWith(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    ToJulian, CalendarOutput,
    ::testing::Values(
        Case{"sprintf('%.1f %.1f', cal2julian(2000, 1, 1, 12), cal2julian(2000, 1, 1))",
             "ans =\n2451545.0 2451544.5\n"},
        Case{"sprintf('%.1f %.1f', cal2julian([1970 1 1]), cal2julian(1970, 1))",
             "ans =\n2440587.5 2440587.5\n"},
        // Proleptic Gregorian before the calendar reform.
        Case{"sprintf('%.1f', cal2julian(1582, 10, 4, 12))", "ans =\n2299150.0\n"},
        // A 2 x 3 matrix: the date in its first row, the time in its second.
        Case{"sprintf('%.8f', cal2julian([2000 1 1; 12 0 30]))", "ans =\n2451545.00034722\n"},
        Case{"sprintf('%.8f', cal2julian(2000, 1, 1, 12, 0, 30))", "ans =\n2451545.00034722\n"},
        Case{"sprintf('%.1f', cal2julian([2000.9 1.9 1 12]))", "ans =\n2451545.0\n"},
        // Years whose day products pass 32 bits.
        Case{"sprintf('%.1f %.1f', cal2julian(3000000, 1, 1, 12), cal2julian(-2000000, 1, 1))",
             "ans =\n1097448560.0 -728763940.5\n"},
        // Before 4800 BC (year -4799) the proleptic Gregorian calendar goes on.
        Case{"sprintf('%.1f %.1f', cal2julian(-4801, 6, 15), cal2julian([-4801 3 1]))",
             "ans =\n-32304.5 -32410.5\n"},
        // A month outside 1..12 counts on from the year.
        Case{"sprintf('%.1f %.1f', cal2julian(1999, 13, 1), cal2julian(2000, 0, 1))",
             "ans =\n2451544.5 2451513.5\n"},
        // NaN in, NaN out; a field that no integer holds has no date either.
        Case{"[cal2julian([NaN 1 1]) cal2julian(2000, NaN) cal2julian([2000 1 NaN 12]) "
             "cal2julian([2000 1 1 0 0 NaN]) cal2julian([Inf 1 1]) cal2julian([1e10 1 1])]",
             "ans =\n       nan       nan       nan       nan       nan       nan\n"}));

INSTANTIATE_TEST_SUITE_P(
    ToCalendar, CalendarOutput,
    ::testing::Values(
        Case{"sprintf('%g ', julian2cal(2451545))", "ans =\n2000 1 1 12 0 0 \n"},
        Case{"[y, m, d] = julian2cal(2460369.5); sprintf('%g ', [y m d])", "ans =\n2024 2 29 \n"},
        Case{
            "[y, m, d, h, mi, s] = julian2cal(2440587.5 + 1/86400); sprintf('%g ', [y m d h mi s])",
            "ans =\n1970 1 1 0 0 1 \n"},
        Case{"[y, m] = julian2cal(2299150); sprintf('%g ', [y m])", "ans =\n1582 10 \n"},
        Case{"sprintf('%g ', julian2cal(1097448560.75))", "ans =\n3000000 1 2 6 0 0 \n"},
        Case{"sprintf('%g ', julian2cal(cal2julian(2024, 12, 31, 23, 59, 59.5)))",
             "ans =\n2024 12 31 23 59 59.5 \n"},
        Case{"sprintf('%g ', julian2cal(cal2julian(-2000000, 1, 1)), "
             "julian2cal(cal2julian(-5000, 3, 1)), julian2cal(cal2julian(-5004, 2, 29)))",
             "ans =\n-2000000 1 1 0 0 0 -5000 3 1 0 0 0 -5004 2 29 0 0 0 \n"},
        Case{"[y, m, d] = julian2cal(-32304.5); sprintf('%g ', [y m d])", "ans =\n-4801 6 15 \n"},
        // A second that rounds to 60 carries into the next day.
        Case{"sprintf('%g ', julian2cal(cal2julian(2024, 12, 31, 23, 59, 59.99996)))",
             "ans =\n2025 1 1 0 0 0 \n"},
        Case{"sprintf('%g ', julian2cal(NaN)), sprintf('%g ', julian2cal(Inf))",
             "ans =\nnan nan nan nan nan nan \nans =\nnan nan nan nan nan nan \n"}));

INSTANTIATE_TEST_SUITE_P(Errors, CalendarErrors,
                         ::testing::Values(Case{"cal2julian([2000 1])", "Bad size"},
                                           Case{"cal2julian(1:7)", "Bad size"},
                                           Case{"cal2julian({1})", "Wrong type"},
                                           Case{"cal2julian(2000, 1.5)", "Non-integer argument"},
                                           Case{"cal2julian(2000, [1 2])", "Wrong type"},
                                           Case{"julian2cal({1})", "Wrong type"},
                                           Case{"julian2cal([1 2])", "Non-scalar argument"}));

}  // namespace e2e_calendar_test
