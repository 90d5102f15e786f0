// Element loops with at least one complex operand, and the complex power.
// A real operand has no imaginary parts and is never multiplied by them, so
// that an infinite part of the other operand does not turn into NaN.
#include <cmath>

#include "engine/natives/arith.h"
#include "engine/natives/arith_kernels.h"
#include "engine/natives/elementary_complex.h"

namespace {

struct Parts {
  double re;
  double im;
};

// (a + bi) / (u + vi) by Smith's division, scaled so that no intermediate
// value overflows or underflows. The complex zero divides each part as a
// real zero would, except that a zero imaginary part stays 0.
Parts divideComplex(double a, double b, double u, double v) {
  const elementary::Complex q = elementary::divideByComplex({a, b}, {u, v});
  return {q.re, q.im};
}

// One operation on x = a + bi and y = u + vi, where XC and YC say which
// operands have imaginary parts (b and v are 0 otherwise, and unused).
template <int OP, bool XC, bool YC>
Parts combine(double a, double b, double u, double v) {
  if constexpr (OP == '+') {
    return {a + u, XC && YC ? b + v : XC ? b : v};
  } else if constexpr (OP == '-') {
    return {a - u, XC && YC ? b - v : XC ? b : -v};
  } else if constexpr (OP == '*') {
    if (XC && YC) return {a * u - b * v, a * v + b * u};
    if (XC) return {a * u, b * u};
    return {a * u, a * v};
  } else if constexpr (OP == '/') {
    if (YC) return divideComplex(a, b, u, v);
    return {a / u, b / u};
  } else {
    Parts p;
    raiseComplexPower(a, b, u, v, &p.re, &p.im);
    return p;
  }
}

template <class T, int OP, bool XC, bool YC>
void mapComplex(FloatOperand<T> x, FloatOperand<T> y, T* re, T* im, int n) {
  const T* a = x.re;
  const T* b = x.im;
  const T* u = y.re;
  const T* v = y.im;
  for (int i = 0; i < n; i++) {
    const Parts p =
        combine<OP, XC, YC>(double(*a), XC ? double(*b) : 0.0, double(*u), YC ? double(*v) : 0.0);
    re[i] = T(p.re);
    im[i] = T(p.im);
    a += x.step;
    u += y.step;
    if (XC) b += x.step;
    if (YC) v += y.step;
  }
}

// Picks the loop for the operands' complexity; at least one is complex.
template <class T, int OP>
void mapComplexOperands(FloatOperand<T> x, FloatOperand<T> y, T* re, T* im, int n) {
  if (x.im && y.im)
    mapComplex<T, OP, true, true>(x, y, re, im, n);
  else if (x.im)
    mapComplex<T, OP, true, false>(x, y, re, im, n);
  else
    mapComplex<T, OP, false, true>(x, y, re, im, n);
}

// A complex base squared exactly: (a a - b b) + (2 a b)i.
template <class T>
void squareComplex(FloatOperand<T> x, T* re, T* im, int n) {
  const T* a = x.re;
  const T* b = x.im;
  for (int i = 0; i < n; i++, a += x.step, b += x.step) {
    const double ar = double(*a);
    const double bi = double(*b);
    re[i] = T(ar * ar - bi * bi);
    im[i] = T(2 * ar * bi);
  }
}

}  // namespace

void raiseComplexPower(double a, double b, double g, double h, double* re, double* im) {
  if (g == 0 && h == 0) {
    *re = 1;
    *im = 0;
    return;
  }
  if (a == 0 && b == 0) {
    *re = 0;
    *im = 0;
    return;
  }
  double r, t;
  if (b != 0 || std::isnan(b)) {
    r = std::log(a * a + b * b) / 2;
    t = std::atan2(b, a);
  } else {
    r = std::log(std::fabs(a));
    t = a >= 0 ? 0 : 3.141592653589793;
  }
  const double m = std::exp(g * r - h * t);
  const double q = h * r + g * t;
  *re = m * std::cos(q);
  *im = m * std::sin(q);
}

template <class T>
void computeComplexElements(int op, FloatOperand<T> x, FloatOperand<T> y, T* re, T* im, int n) {
  switch (op) {
    case '+':
      return mapComplexOperands<T, '+'>(x, y, re, im, n);
    case '-':
      return mapComplexOperands<T, '-'>(x, y, re, im, n);
    case '*':
      return mapComplexOperands<T, '*'>(x, y, re, im, n);
    case '/':
      return mapComplexOperands<T, '/'>(x, y, re, im, n);
    case '^':
      if (x.im && !y.im && y.step == 0 && double(*y.re) == 2.0) return squareComplex(x, re, im, n);
      return mapComplexOperands<T, '^'>(x, y, re, im, n);
    default:
      return;
  }
}

template void computeComplexElements<double>(int, FloatOperand<double>, FloatOperand<double>,
                                             double*, double*, int);
template void computeComplexElements<float>(int, FloatOperand<float>, FloatOperand<float>, float*,
                                            float*, int);
