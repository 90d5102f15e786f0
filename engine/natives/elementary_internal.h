// The in-place element loops of the elementary functions: the top value read
// as a double array, and its switch to a complex value.
#pragma once

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/elementary.h"
#include "engine/natives/elementary_complex.h"
#include "engine/natives/natives.h"

namespace elementary {

// The elements of the top value; im is null for a real value.
struct TopArray {
  int count;
  double* re;
  double* im;
};

// The top value as a double array (plain matrix or N-d, real or complex);
// any other value gives 46 with nothing changed.
inline int readTopArray(EngineContext* ctx, TopArray* a) {
  a->count = 0;
  a->re = a->im = nullptr;
  return toNativeStatus(getDoubleArray(ctx, 0, nullptr, nullptr, &a->count, &a->re, &a->im));
}

// A real value some of whose elements have complex results becomes complex
// (every imaginary part 0) before any element changes, so that a data stack
// overflow leaves the argument as it was and a retry gives the same result.
// needs(x) tells whether the real element x needs a complex result.
template <class Needs>
int makeComplexWhenNeeded(EngineContext* ctx, TopArray* a, Needs needs) {
  if (a->im) return StatusOk;
  for (int i = 0; i < a->count; i++) {
    if (!needs(a->re[i])) continue;
    void* im = nullptr;
    int st = makeTopValueComplex(ctx, &im);
    if (st) return toNativeStatus(st);
    a->im = static_cast<double*>(im);
    return StatusOk;
  }
  return StatusOk;
}

// One function element by element in place. F gives, for selector-fixed
// code: needsComplex(x) for a real element, ofReal(x) (the imaginary part is
// used only where needsComplex holds) and ofComplex(z).
template <class F>
int applyInPlace(EngineContext* ctx) {
  TopArray a;
  int st = readTopArray(ctx, &a);
  if (st) return st;
  const bool wasReal = a.im == nullptr;
  st = makeComplexWhenNeeded(ctx, &a, F::needsComplex);
  if (st) return st;
  if (!a.im) {
    for (int i = 0; i < a.count; i++) a.re[i] = F::ofReal(a.re[i]).re;
    return StatusOk;
  }
  for (int i = 0; i < a.count; i++) {
    const Complex r = wasReal ? F::ofReal(a.re[i]) : F::ofComplex({a.re[i], a.im[i]});
    a.re[i] = r.re;
    a.im[i] = r.im;
  }
  return StatusOk;
}

// The reciprocal forms of F: an inverse function of 1/x (asec, acsc, acot
// and their hyperbolic kin) or 1/result of a direct function (sec, csc, cot
// ...). Direct functions are real on real elements, so their reciprocal is
// taken on the real part alone there. F supplies f(1/x) of a real x
// (ofRealReciprocal, which need not form 1/x: it overflows for subnormal x)
// and 1/f(z) of a complex z (reciprocalOfComplex, which need not form f(z):
// it overflows where 1/f(z) is still a number).
template <class F, bool Inverse>
struct Reciprocal {
  static bool needsComplex(double x) { return F::needsComplex(Inverse ? 1 / x : x); }
  static Complex ofReal(double x) {
    if (Inverse) return F::ofRealReciprocal(x);
    // cosh and sinh overflow past 710.5, where sech and csch are still
    // numbers (subnormal ones): those come from the complex form.
    const double f = F::ofReal(x).re;
    if (std::isinf(f) && std::isfinite(x)) return {F::reciprocalOfComplex({x, 0}).re, 0};
    return {1 / f, 0};
  }
  static Complex ofComplex(Complex z) {
    if (Inverse) return F::ofComplex(reciprocal(z.re, z.im));
    return F::reciprocalOfComplex(z);
  }
};

// F itself or, with the reciprocal flag, its reciprocal form.
template <class F, bool Inverse>
int applyWithReciprocal(EngineContext* ctx, int reciprocalFlag) {
  if (reciprocalFlag) return applyInPlace<Reciprocal<F, Inverse>>(ctx);
  return applyInPlace<F>(ctx);
}

// Whether a selector of elementary.h names an inverse function (asin, acos,
// atan and their hyperbolic kin), whose reciprocal form takes 1/x.
constexpr bool isInverseSelector(int selector) {
  return selector == ElementaryAsin || selector == ElementaryAcos || selector == ElementaryAtan;
}

// The member Family<S> named by selector, among Selectors, or its reciprocal
// form; a selector outside the family is illegal.
template <template <int> class Family, int... Selectors>
int applySelected(EngineContext* ctx, int selector, int reciprocalFlag) {
  int st = ErrorIllegal;
  (void)((selector == Selectors &&
          (st = applyWithReciprocal<Family<Selectors>, isInverseSelector(Selectors)>(
               ctx, reciprocalFlag),
           true)) ||
         ...);
  return st;
}

}  // namespace elementary
