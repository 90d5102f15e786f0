// Calendar dates and Julian dates in the proleptic Gregorian calendar for
// every year (astronomical numbering: year 0 is 1 BC), with the integer
// day-number formulas of Fliegel and Van Flandern, their divisions rounding
// down.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// The Julian date of a date and time of day (the day starts at JDN - 0.5).
// Computed in 64-bit integers, so every 32-bit year is exact; a month
// outside 1..12 counts on from the given year.
double calendarToJulianDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                            double second);

// Year, month, day, hour, minute and second (rounded to 0.0001 s) of a
// Julian date; false (fields NaN) for a date without a day number: NaN,
// infinite, or beyond 10^15 days.
bool julianDateToCalendar(double jd, double fields[6]);

namespace natives {

// cal2julian([y m d h mi s]) or cal2julian(y, m [, d [, h [, mi [, s]]]]).
int cal2julian(EngineContext* ctx, int nargin, int nargout, void* data);
// julian2cal(jd): one output the row [y m d h mi s]; n outputs the first n
// fields; none the year.
int julian2cal(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
