// Unevaluated sums of two doubles (about 106 bits): enough to keep the
// digits that a sum of coefficients of size 1 loses when it cancels to 1e-15
// (a loop sampled fast, its poles crowded at z = 1).
#pragma once

#include <cmath>

struct DoubleDouble {
  double hi = 0, lo = 0;
};

inline DoubleDouble ddTwoSum(double a, double b) {
  const double s = a + b;
  const double v = s - a;
  return {s, (a - (s - v)) + (b - v)};
}

inline DoubleDouble ddNormal(double hi, double lo) {
  const double s = hi + lo;
  return {s, lo - (s - hi)};
}

inline DoubleDouble ddAdd(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble s = ddTwoSum(a.hi, b.hi);
  const DoubleDouble t = ddTwoSum(a.lo, b.lo);
  const DoubleDouble u = ddNormal(s.hi, s.lo + t.hi);
  return ddNormal(u.hi, u.lo + t.lo);
}

inline DoubleDouble ddNegate(DoubleDouble a) { return {-a.hi, -a.lo}; }

inline DoubleDouble ddSub(DoubleDouble a, DoubleDouble b) { return ddAdd(a, ddNegate(b)); }

inline DoubleDouble ddMulDouble(DoubleDouble a, double b) {
  const double p = a.hi * b;
  const double e = std::fma(a.hi, b, -p);
  return ddNormal(p, e + a.lo * b);
}

inline DoubleDouble ddMul(DoubleDouble a, DoubleDouble b) {
  const double p = a.hi * b.hi;
  const double e = std::fma(a.hi, b.hi, -p);
  return ddNormal(p, e + (a.hi * b.lo + a.lo * b.hi));
}

inline DoubleDouble ddDiv(DoubleDouble a, DoubleDouble b) {
  const double q = a.hi / b.hi;
  const DoubleDouble r = ddSub(a, ddMulDouble(b, q));
  return ddNormal(q, r.hi / b.hi);
}

inline DoubleDouble ddFromDouble(double a) { return {a, 0}; }
