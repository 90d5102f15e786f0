#include "numerics/analysis/integer_functions.h"

#include <cmath>

#include "numerics/analysis/special_functions.h"

double computeBinomial(double n, double k) {
  if (n - k < k) k = n - k;
  // C(m + j, j) = C(m + j - 1, j - 1) (m + j) / j grows with j. Dividing j's
  // share out of each factor first keeps every step exact in 128 bits; past
  // that the product goes on in extended precision, rounded once at the end.
  constexpr double MostSteps = 1e7;
  if (n < 1.8e19 && k <= MostSteps) {
    using Wide = unsigned __int128;
    constexpr Wide Limit = Wide(1) << 120;
    const uint64_t m = uint64_t(n - k), steps = uint64_t(k);
    Wide c = 1;
    uint64_t j = 1;
    long double wide = 0;
    for (; j <= steps; j++) {
      const uint64_t r = uint64_t(c % j);
      const uint64_t g = r == 0 ? j : computeGcd(j, r);
      const Wide factor = (Wide(m) + j) / (j / g);
      c /= g;
      if (c >= Limit / factor) {
        wide = static_cast<long double>(c) * static_cast<long double>(factor);
        break;
      }
      c *= factor;
    }
    if (j > steps) return double(c);
    for (j++; j <= steps; j++) wide = wide * (static_cast<long double>(m) + j) / j;
    return double(wide);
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
