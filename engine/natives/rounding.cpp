// fix, floor, ceil and round: in place on each real and imaginary part.
#include "engine/natives/rounding.h"

#include <cmath>

#include "engine/natives/elementary_internal.h"
#include "engine/natives/scalar_functions.h"

namespace {

// The rounding function is a template argument, so each selector gets its own loop; a count of 0
// leaves the data alone.
template <double (*F)(double)>
void roundParts(double* x, int n) {
  for (int i = 0; i < n; i++) x[i] = F(x[i]);
}

template <double (*F)(double)>
void roundArray(const elementary::TopArray& a) {
  roundParts<F>(a.re, a.count);
  // A null im means there is no imaginary part to round; otherwise 1.5 + 2.5i under floorPart
  // becomes 1 + 2i.
  if (a.im) roundParts<F>(a.im, a.count);
}

double floorPart(double x) { return std::floor(x); }
double ceilPart(double x) { return std::ceil(x); }

}  // namespace

int natives::roundToInteger(EngineContext* ctx, int selector) {
  elementary::TopArray a;
  int st = elementary::readTopArray(ctx, &a);
  // A failed read returns before the selector is looked at, so its status wins over ErrorIllegal.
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
    // An unknown selector is refused before any element is written.
    default:
      return ErrorIllegal;
  }
}
