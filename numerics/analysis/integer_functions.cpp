#include "numerics/analysis/integer_functions.h"

#include <cmath>

#include "numerics/analysis/special_functions.h"

double computeBinomial(double n, double k) {
  constexpr double Exact = 9007199254740992.0;  // 2^53
  if (n - k < k) k = n - k;
  if (n < Exact) {
    // C(m + j, j) = C(m + j - 1, j - 1) (m + j) / j grows with j, so once a
    // step reaches 2^53 so does the result. Dividing j's share out of each
    // factor first keeps every step exact in 64 bits.
    constexpr uint64_t Limit = uint64_t(1) << 53;
    const uint64_t m = uint64_t(n - k), steps = uint64_t(k);
    uint64_t c = 1, j = 1;
    for (; j <= steps && c < Limit; j++) {
      const uint64_t g = computeGcd(c, j);
      const uint64_t factor = (m + j) / (j / g);
      c /= g;
      c = factor > (Limit - 1) / c ? Limit : c * factor;
    }
    if (c < Limit) return double(c);
  }
  const double l = computeLogGamma(n + 1) - computeLogGamma(k + 1) - computeLogGamma(n - k + 1);
  if (std::isinf(l) && l > 0) return l;
  return std::floor(std::exp(l) + 0.5);
}

int factorizeInteger(uint32_t n, uint32_t* out) {
  constexpr int MaxFactors = 33;
  int count = 0;
  uint64_t d = 2;
  while (n > 1 && d * d <= n && count < MaxFactors) {
    while (n % d == 0 && count < MaxFactors) {
      if (out) out[count] = uint32_t(d);
      count++;
      n /= uint32_t(d);
    }
    // 2, 3, then the numbers 6i - 1 and 6i + 1.
    if (d < 5)
      d = d == 2 ? 3 : 5;
    else
      d += (d + 2) % 3 == 0 ? 4 : 2;
  }
  if (n > 1 && count < MaxFactors) {
    if (out) out[count] = n;
    count++;
  }
  return count;
}

uint64_t computeGcd(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  while (b != 0) {
    const uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}
