// Kernels of the integer functions: binomial coefficients, trial-division
// factorization and the greatest common divisor.
#pragma once

#include <cstdint>

// C(n, k) for integers 0 <= k <= n (checked by the caller): the exact value
// rounded once while it fits 120 bits, an extended-precision product beyond,
// and log-gamma only for very large k.
double computeBinomial(double n, double k);

// The prime factors of n in increasing order, repeated by multiplicity,
// into out (room for 33) unless out is null; returns their count (0 for
// n <= 1). The square test d x d <= n is made in 64 bits, so divisors near
// 2^16 never wrap.
int factorizeInteger(uint32_t n, uint32_t* out);

// Euclid's algorithm by remainders; 0 when either is 0.
uint64_t computeGcd(uint64_t a, uint64_t b);
