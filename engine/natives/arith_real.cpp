// Element loops on real double and single operands. Single elements are
// computed in double precision and rounded to single when stored, so one
// template serves both classes.
#include <cmath>

#include "engine/natives/arith.h"
#include "engine/natives/arith_kernels.h"

namespace {

// r[i] = f(x, y) element by element; a scalar y is read once.
template <class T, class F>
void mapReal(F f, FloatOperand<T> x, FloatOperand<T> y, T* r, int n) {
  const T* a = x.re;
  const T* u = y.re;
  if (y.step == 0) {
    const double v = double(*u);
    for (int i = 0; i < n; i++, a += x.step) r[i] = T(f(double(*a), v));
  } else {
    for (int i = 0; i < n; i++, a += x.step, u++) r[i] = T(f(double(*a), double(*u)));
  }
}

// One element of x .^ y on real operands. A negative base with an integer
// exponent keeps a real result (pow of the magnitude, negated for an odd
// exponent); with any other exponent it takes the complex power, which only
// happens when the caller gave the result imaginary parts.
template <class T>
void storePower(double a, double u, T* re, T* im, int i) {
  if (!(a < 0)) {
    re[i] = T(std::pow(a, u));
  } else if (isIntegerValued(u)) {
    const double p = std::pow(-a, u);
    re[i] = T(isOddInteger(u) ? -p : p);
  } else {
    double pr, pi;
    raiseComplexPower(a, 0, u, 0, &pr, &pi);
    re[i] = T(pr);
    im[i] = T(pi);
  }
}

// x .^ y; a scalar exponent is read once, and squares are plain products.
template <class T>
void realPower(FloatOperand<T> x, FloatOperand<T> y, T* re, T* im, int n) {
  const T* a = x.re;
  const T* u = y.re;
  if (y.step == 0) {
    const double v = double(*u);
    if (v == 2.0) {
      for (int i = 0; i < n; i++, a += x.step) re[i] = T(double(*a) * double(*a));
    } else {
      for (int i = 0; i < n; i++, a += x.step) storePower(double(*a), v, re, im, i);
    }
    return;
  }
  for (int i = 0; i < n; i++, a += x.step, u++) storePower(double(*a), double(*u), re, im, i);
}

}  // namespace

template <class T>
bool realPowerNeedsComplex(FloatOperand<T> x, FloatOperand<T> y, int n) {
  const T* a = x.re;
  const T* u = y.re;
  if (y.step == 0 && isIntegerValued(double(*u))) return false;
  for (int i = 0; i < n; i++, a += x.step, u += y.step)
    if (double(*a) < 0 && !isIntegerValued(double(*u))) return true;
  return false;
}

template <class T>
void computeRealElements(int op, FloatOperand<T> x, FloatOperand<T> y, T* re, T* im, int n) {
  switch (op) {
    case '+':
      mapReal([](double a, double u) { return a + u; }, x, y, re, n);
      break;
    case '-':
      mapReal([](double a, double u) { return a - u; }, x, y, re, n);
      break;
    case '*':
      mapReal([](double a, double u) { return a * u; }, x, y, re, n);
      break;
    case '/':
      mapReal([](double a, double u) { return a / u; }, x, y, re, n);
      break;
    case '%':
      mapReal(remainderOf, x, y, re, n);
      break;
    case 'o':
      mapReal(modulusOf, x, y, re, n);
      break;
    case '^':
      realPower(x, y, re, im, n);
      break;
    case 'r':
      mapReal([](double a, double u) { return std::pow(a, u); }, x, y, re, n);
      break;
    default:
      break;
  }
}

template bool realPowerNeedsComplex<double>(FloatOperand<double>, FloatOperand<double>, int);
template bool realPowerNeedsComplex<float>(FloatOperand<float>, FloatOperand<float>, int);
template void computeRealElements<double>(int, FloatOperand<double>, FloatOperand<double>, double*,
                                          double*, int);
template void computeRealElements<float>(int, FloatOperand<float>, FloatOperand<float>, float*,
                                         float*, int);
