// Power-of-two scaling of matrices whose magnitudes are so large or so small
// that the squares in the SVD iterations overflow or underflow. Scaling by a
// power of two is exact, and matrices in the ordinary range are left alone,
// so their results do not change in any bit.
#pragma once

#include <cmath>
#include <cstdint>

namespace svdscaling {

// The exponent e that brings the largest finite magnitude of x (and y, when
// not null) near 1 by a factor 2^-e, or 0 when it lies in [2^-300, 2^300] or
// the matrix is zero.
inline int exponentFor(const double* x, const double* y, int64_t count) {
  double largest = 0;
  for (int64_t i = 0; i < count; i++) {
    const double a = std::fabs(x[i]), b = y ? std::fabs(y[i]) : 0;
    if (a > largest && a <= 1.7976931348623157e308) largest = a;
    if (b > largest && b <= 1.7976931348623157e308) largest = b;
  }
  if (largest == 0 || (largest >= 0x1p-300 && largest <= 0x1p300)) return 0;
  return std::ilogb(largest);
}

inline void scale(double* x, int64_t count, int e) {
  for (int64_t i = 0; i < count; i++) x[i] = std::ldexp(x[i], e);
}

}  // namespace svdscaling
