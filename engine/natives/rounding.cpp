// fix, floor, ceil and round: in place on each real and imaginary part.
#include "engine/natives/rounding.h"

#include <cmath>

#include "engine/natives/elementary_internal.h"

namespace {

// Halves go up. Rounding the sum x + 0.5 would also carry 0.49999999999999994
// up to 1 and odd integers beyond 2^52 to the next even one; the distance
// x - floor(x) is exact (or, for small negative x, rounds on the correct side
// of one half), so comparing it with 0.5 has neither fault. Adding +0 turns
// a -0 result into +0, as floor(x + 0.5) gives for -0.5 <= x < 0.5.
double roundHalfUp(double x) {
  double r = std::floor(x);
  if (x - r >= 0.5) r += 1;
  return r + 0.0;
}

double roundTowardZero(double x) { return x >= 0 ? std::floor(x) : std::ceil(x); }

template <double (*F)(double)>
void roundParts(double* x, int n) {
  for (int i = 0; i < n; i++) x[i] = F(x[i]);
}

template <double (*F)(double)>
void roundArray(const elementary::TopArray& a) {
  roundParts<F>(a.re, a.count);
  if (a.im) roundParts<F>(a.im, a.count);
}

double floorPart(double x) { return std::floor(x); }
double ceilPart(double x) { return std::ceil(x); }

}  // namespace

int roundToInteger(EngineContext* ctx, int selector) {
  elementary::TopArray a;
  int st = elementary::readTopArray(ctx, &a);
  if (st) return st;
  switch (selector) {
    case RoundTowardZero:
      roundArray<roundTowardZero>(a);
      return StatusOk;
    case RoundDown:
      roundArray<floorPart>(a);
      return StatusOk;
    case RoundUp:
      roundArray<ceilPart>(a);
      return StatusOk;
    case RoundNearest:
      roundArray<roundHalfUp>(a);
      return StatusOk;
    default:
      return ErrorIllegal;
  }
}
