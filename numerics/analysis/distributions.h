// Probability distributions: the element functions (callbacks) that cdf, pdf
// and icdf apply per point, and the Newton inverses of the incomplete gamma
// and beta functions. Callbacks return false when the value cannot be
// computed (an iteration that does not settle, a uniform with b < a).
#pragma once

using DistributionFn1 = bool (*)(double x, double p1, double* result);
using DistributionFn2 = bool (*)(double x, double p1, double p2, double* result);

// One distribution: its names, its parameter count and, for those that have
// them, the defaults of omitted parameters. A null function does not exist.
// Bit k of nonNegative marks parameter k + 1 as a scale or shape, which
// has no law below 0.
struct DistributionRow {
  const char* names[2];
  int parameters;
  bool hasDefaults;
  double defaults[2];
  void* pdf;
  void* cdf;
  void* icdf;
  unsigned nonNegative;
};

// The row named exactly (with case) by text, or null.
const DistributionRow* findDistribution(const char* text, int length);

bool computeBetaIcdf(double p, double a, double b, double* result);
// x with I_x(a, b) = p, and y = 1 - x, given p and q = 1 - p; each of x, y
// and each of p, q to full precision.
bool computeBetaIcdfPair(double p, double q, double a, double b, double* x, double* y);
bool computeGammaIcdf(double p, double k, double theta, double* result);
