// cal2julian and julian2cal. The day-number formulas run in 64-bit
// integers with floor division: the classic form's truncating division
// holds only while its shifted year stays positive (after 4800 BC), and its
// 32-bit products overflow beyond about +-1.4 million years. With floor
// division every term repeats each 400 years (146097 days), so the
// proleptic Gregorian calendar holds for every year, and every result of
// the classic form after 4800 BC is the same.
#include "engine/natives/calendar.h"

#include <cmath>
#include <limits>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"

namespace {

// Beyond this many days the day-number arithmetic would leave int64.
constexpr double JulianDayLimit = 1e15;

// Reads the fields of cal2julian's one-matrix form: 3 to 6 elements in
// storage order, the first five truncated to integers. A field that is NaN,
// infinite or beyond 32 bits has no date: *known is false.
int readDateMatrix(EngineContext* ctx, int32_t parts[5], double* second, bool* known) {
  int rows = 0, columns = 0;
  double* re = nullptr;
  int st = getDoubleMatrix(ctx, 0, &rows, &columns, &re, nullptr);
  if (st) return st;
  const int64_t count = int64_t(rows) * columns;
  if (count < 3 || count > 6) return ErrorBadSize;
  for (int i = 0; i < 5; i++) {
    parts[i] = i < count ? truncateToInt32(re[i]) : 0;
    if (i < count && !(re[i] > -2147483649.0 && re[i] < 2147483648.0)) *known = false;
  }
  *second = count == 6 ? re[5] : 0.0;
  return StatusOk;
}

// The scalar form: year and month, then optional day, hour, minute (all
// integers) and second; the first argument lies deepest. A NaN field is no
// integer but an unknown date (*known false), read as 0.
int readDateScalars(EngineContext* ctx, int nargin, int32_t parts[5], double* second, bool* known) {
  parts[2] = 1;
  parts[3] = parts[4] = 0;
  *second = 0.0;
  for (int i = 0; i < nargin && i < 5; i++) {
    double x = 0;
    if (getRealScalar(ctx, nargin - 1 - i, &x) == StatusOk && std::isnan(x)) {
      *known = false;
      parts[i] = 0;
      continue;
    }
    int st = getIntegerScalar(ctx, nargin - 1 - i, false, &parts[i]);
    if (st) return st;
  }
  return nargin == 6 ? getRealScalar(ctx, 0, second) : StatusOk;
}

// a / b rounded down, for b > 0.
int64_t floorDivide(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return a % b != 0 && a < 0 ? q - 1 : q;
}

}  // namespace

double calendarToJulianDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                            double second) {
  // A month outside 1..12 counts on from the year's (13 is January of the
  // next year, 0 December of the one before); c is -1 for January and
  // February, which count with the year before.
  const int64_t carry = floorDivide(int64_t(month) - 1, 12);
  const int64_t m = int64_t(month) - 12 * carry, c = m <= 2 ? -1 : 0;
  const int64_t y = int64_t(year) + carry + 4800 + c;
  const int64_t jdn = floorDivide(1461 * y, 4) + (m - 12 * c - 2) * 367 / 12 + day -
                      floorDivide(3 * floorDivide(y + 100, 100), 4) - 32075;
  return double(jdn) - 0.5 + (double(hour) + (double(minute) + second / 60) / 60) / 24;
}

bool julianDateToCalendar(double jd, double fields[6]) {
  double day = std::floor(jd + 0.5);
  if (!(std::fabs(day) < JulianDayLimit)) {
    for (int i = 0; i < 6; i++) fields[i] = std::numeric_limits<double>::quiet_NaN();
    return false;
  }
  // The time of day rounded to 0.1 ms before it is split, so that a second
  // that rounds up to 60 carries into the minute, the hour and the day
  // (23:59:59.99996 is midnight of the next day, not 23:59:60).
  double ticks = std::floor((jd - day + 0.5) * 86400 * 10000 + 0.5);
  if (ticks >= 864000000) {
    ticks -= 864000000;
    day += 1;
  }
  fields[3] = std::floor(ticks / 36000000);
  fields[4] = std::floor(std::fmod(ticks, 36000000) / 600000);
  fields[5] = std::fmod(ticks, 600000) * 0.0001;
  // The 400-year cycle q by floor division leaves l in [0, 146097), where
  // the remaining divisions have nonnegative operands.
  int64_t l = int64_t(day) + 68569;
  const int64_t q = floorDivide(4 * l, 146097);
  l = l - floorDivide(146097 * q + 3, 4);
  const int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  const int64_t j = 80 * l / 2447;
  fields[2] = double(l - 2447 * j / 80);
  const int64_t k = j / 11;
  fields[1] = double(j + 2 - 12 * k);
  fields[0] = double(100 * q + i + k - 4900);
  return true;
}

int natives::cal2julian(EngineContext* ctx, int nargin, int, void*) {
  int st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st) return st;
  int32_t parts[5];
  double second = 0.0;
  bool known = true;
  st = nargin == 1 ? readDateMatrix(ctx, parts, &second, &known)
                   : readDateScalars(ctx, nargin, parts, &second, &known);
  if (st) return st;
  popValues(ctx, nargin);
  // The arguments took at least one descriptor and one cell: the push fits.
  return pushRealScalar(
      ctx, known ? calendarToJulianDate(parts[0], parts[1], parts[2], parts[3], parts[4], second)
                 : std::numeric_limits<double>::quiet_NaN());
}

int natives::julian2cal(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin != 1) return ErrorWrongType;
  double jd = 0.0;
  int st = getRealScalar(ctx, 0, &jd);
  if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
  double fields[6];
  julianDateToCalendar(jd, fields);
  const int results = nargout > 1 ? (nargout < 6 ? nargout : 6) : 1;
  // Room for every result before the argument goes, so an overflow leaves
  // it in place: one descriptor per result and at most six cells.
  const int64_t words = int64_t(ctx->descTop) + 3 * (results - 1) + 4;
  if (words > ctx->descCapacity) {
    noteShortfall(ctx, ErrorStackOverflow, 4 * (words - ctx->descCapacity));
    return ErrorStackOverflow;
  }
  if (!hasDataRoom(ctx, 6)) return ErrorDataOverflow;
  popValues(ctx, 1);
  if (nargout == 1) {
    double* row = nullptr;
    st = pushDoubleMatrix(ctx, 1, 6, &row, nullptr);
    if (st) return st;
    for (int i = 0; i < 6; i++) row[i] = fields[i];
    return StatusOk;
  }
  for (int i = results - 1; i >= 0; i--) {
    st = pushRealScalar(ctx, fields[i]);
    if (st) return st;
  }
  return StatusOk;
}
