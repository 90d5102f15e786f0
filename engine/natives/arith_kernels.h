// Element loops of the element-wise arithmetic, shared by its dispatcher.
// Every loop reads a scalar operand through step 0 and an array through step
// 1; the result arrays are fresh or are an array operand's own elements,
// so every loop reads element i of its operands before it stores element i.
#pragma once

#include <cmath>
#include <cstdint>

// One operand of a floating-point loop: its real parts, its imaginary parts
// (null for a real operand) and its step.
template <class T>
struct FloatOperand {
  const T* re;
  const T* im;
  int step;
};

// True (with the integers) when a and u are whole numbers below 2^52 in
// magnitude and u is not 0: fmod of such numbers, and the sums below, are
// exact in integer arithmetic, which is much faster than the library's fmod.
inline bool areSmallIntegers(double a, double u, int64_t* ia, int64_t* iu) {
  constexpr double Limit = 4503599627370496.0;  // 2^52
  if (!(a > -Limit && a < Limit && u > -Limit && u < Limit) || u == 0) return false;
  *ia = int64_t(a);
  *iu = int64_t(u);
  return double(*ia) == a && double(*iu) == u;
}

// rem: the remainder with the sign of the dividend; a zero divisor gives NaN.
inline double remainderOf(double a, double u) {
  int64_t ia, iu;
  if (areSmallIntegers(a, u, &ia, &iu)) {
    const int64_t r = ia % iu;
    return r != 0 ? double(r) : std::copysign(0.0, a);  // fmod's zero has a's sign
  }
  return std::fmod(a, u);
}

// mod: the remainder with the sign of the divisor; a zero divisor gives the
// dividend, a NaN divisor NaN. fmod is exact, so the remainder is fmod's,
// moved by one divisor when its sign differs: mod(1e-20, 3) is 1e-20,
// mod(0.1, 1e10) is 0.1 and mod(5, Inf) is 5, where fmod(fmod(a, u) + u, u)
// would lose a against u. A zero result has the divisor's sign.
inline double modulusOf(double a, double u) {
  if (u == 0) return a;
  int64_t ia, iu;
  if (areSmallIntegers(a, u, &ia, &iu)) {
    const int64_t t = ia % iu + iu, m = t % iu;
    return m != 0 ? double(m) : (t < 0 ? -0.0 : 0.0);
  }
  const double r = std::fmod(a, u);
  if (r == 0) return std::copysign(0.0, u);
  return (r < 0) != (u < 0) ? r + u : r;
}

// An exponent counts as an integer when rounding leaves it unchanged (so the
// infinities do too).
inline bool isIntegerValued(double u) { return std::floor(u + 0.5) == u; }
// Odd among integer values; the infinities count as even, as they do for pow.
inline bool isOddInteger(double u) { return std::fabs(std::fmod(u, 2.0)) == 1.0; }

// True when some element of x .^ y has a negative base and a non-integer
// exponent, so that the real power needs a complex result.
template <class T>
bool realPowerNeedsComplex(FloatOperand<T> x, FloatOperand<T> y, int n);

// x op y on real operands ('+', '-', '*', '/', '%', 'o', '^', 'r'). im is
// given only for a power whose result is complex (its parts start at 0).
template <class T>
void computeRealElements(int op, FloatOperand<T> x, FloatOperand<T> y, T* re, T* im, int n);

// x op y when at least one operand is complex ('+', '-', '*', '/', '^').
template <class T>
void computeComplexElements(int op, FloatOperand<T> x, FloatOperand<T> y, T* re, T* im, int n);

// x op y on integers of one class ('+', '-', '*', '/', '%', 'o'), wrapping at
// the class width.
void computeIntegerElements(int op, int elementSize, bool isUnsigned, const void* x, int sx,
                            const void* y, int sy, void* r, int n);
