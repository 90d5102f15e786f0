// The element functions of the rounding and elementary built-ins on one
// real double, shared by their array loops and by the interpreter's calls
// on a plain real scalar, so that both give the same bits.
#pragma once

#include <cmath>

// round: halves go up. Rounding the sum x + 0.5 would also carry
// 0.49999999999999994 up to 1 and odd integers beyond 2^52 to the next even
// one; the distance x - floor(x) is exact (or, for small negative x, rounds
// on the correct side of one half), so comparing it with 0.5 has neither
// fault. Adding +0 turns a -0 result into +0, as floor(x + 0.5) gives for
// -0.5 <= x < 0.5.
inline double roundHalfUp(double x) {
  double r = std::floor(x);
  if (x - r >= 0.5) r += 1;
  return r + 0.0;
}

// fix
inline double roundTowardZero(double x) { return x >= 0 ? std::floor(x) : std::ceil(x); }

// exp; +Inf stays +Inf.
inline double expOfReal(double x) { return x == HUGE_VAL ? HUGE_VAL : std::exp(x); }

// min and max of two real doubles, element by element: a NaN gives way to
// the other operand; a tie keeps x (the first operand).
inline double pairBestOfReals(bool isMax, double x, double y) {
  bool takeY;
  if (std::isnan(y)) {
    takeY = false;
  } else if (std::isnan(x)) {
    takeY = true;
  } else {
    takeY = isMax ? y > x : x > y;
  }
  return takeY ? y : x;
}
