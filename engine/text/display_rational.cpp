// Rational approximations: the continued fraction behind the rational display
// format and the rat built-in, and the rational text of a display element.
#include <cmath>

#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "engine/text/display.h"
#include "engine/text/numformat.h"

namespace {

// Turns a double, or a complex pair, into text such as 13/4 by cutting its continued fraction
// short. formatRationalText picks the tolerance and term limit, approximates the real part and a
// non-zero imaginary part, and has the two put helpers append the results at *position. The
// approximation keeps its list of terms and folds the whole list again after each new term, until
// the quotient is close enough.
constexpr int MaxContinuedFractionTerms = 21;
constexpr int DisplayRationalTerms = 9;
constexpr int SingleRationalTerms = 7;

// The convergent of terms[0..n-1] by the backward recurrence.
void evaluateConvergent(const double* terms, int n, double* numerator, double* denominator) {
  // Needs n of at least 1. Terms 3 and 4 start as 4/1, then give 3 * 4 + 1 = 13 over 4, so 3.25
  // becomes 13/4.
  double num = terms[n - 1], den = 1;
  for (int k = n - 2; k >= 0; k--) {
    double next = terms[k] * num + den;
    den = num;
    num = next;
  }
  *numerator = num;
  *denominator = den;
}

}  // namespace

// tol is an absolute distance from |x|. The terms are taken from |x| and the sign is put back on
// the numerator, so the denominator stays positive.
void approximateByContinuedFraction(double x, double tol, int maxTerms, double* numerator,
                                    double* denominator) {
  // Infinity and NaN come back unchanged over 1, and -0 comes back as plain 0.
  if (x == 0 || !std::isfinite(x)) {
    *numerator = x == 0 ? 0 : x;
    *denominator = 1;
    return;
  }
  // The term array has a fixed size, so a larger request is cut to it; at least one term is needed
  // for a first convergent.
  if (maxTerms > MaxContinuedFractionTerms) maxTerms = MaxContinuedFractionTerms;
  if (maxTerms < 1) maxTerms = 1;
  double terms[MaxContinuedFractionTerms];
  double a = std::fabs(x), e = a, num = 0, den = 1;
  for (int n = 0; n < maxTerms; n++) {
    double t = std::floor(e);
    terms[n] = t;
    evaluateConvergent(terms, n + 1, &num, &den);
    // An exact remainder ends the fraction: a further term would be infinite.
    if (std::fabs(num / den - a) <= tol || e == t) break;
    e = 1 / (e - t);
  }
  *numerator = x < 0 ? -num : num;
  *denominator = den;
}

static void putRationalNumber(char* buffer, int* position, double value, bool spaceSign,
                              bool singleMode, int capacity) {
  if (singleMode)
    formatInt32Decimal(buffer, position, truncateToInt32(value), false, 0, false, false, spaceSign,
                       1, capacity);
  else
    formatDoubleText(buffer, position, value, {.style = 'f', .spaceSign = spaceSign}, capacity);
}

static void putDenominator(char* buffer, int* position, double den, bool singleMode, int capacity) {
  if (den == 1) return;
  appendBytes(buffer, position, "/", 1, capacity);
  putRationalNumber(buffer, position, den, false, singleMode, capacity);
}

void formatRationalText(char* buffer, int* position, double re, double im, double tol,
                        bool spaceSign, char unitLetter, bool singleMode, int capacity) {
  // Both parts share one tolerance, so a part that is tiny beside the other may round to 0: with
  // 1000 and 0.0005 it is about 0.001.
  if (tol < 0) tol = 1e-6 * (std::fabs(re) + std::fabs(im));
  int terms = singleMode ? SingleRationalTerms : DisplayRationalTerms;
  double rn, rd, in = 0, id = 1;
  approximateByContinuedFraction(re, tol, terms, &rn, &rd);
  bool hasImaginary = im != 0;  // NaN counts as non-zero
  if (hasImaginary) approximateByContinuedFraction(im, tol, terms, &in, &id);
  bool writeReal = singleMode || !hasImaginary || re != 0;
  if (writeReal) {
    putRationalNumber(buffer, position, rn, spaceSign, singleMode, capacity);
    putDenominator(buffer, position, rd, singleMode, capacity);
  }
  if (!hasImaginary) return;
  // A negative numerator brings its own minus sign; a NaN is not below 0 and gets the plus.
  if (writeReal && !(in < 0)) appendBytes(buffer, position, "+", 1, capacity);
  // The sign space belongs to the leading number only, so it is dropped once a real part stands in
  // front.
  putRationalNumber(buffer, position, in, spaceSign && !writeReal, singleMode, capacity);
  // The unit letter goes between numerator and denominator: in single mode 0.5 and -0.25 with
  // letter i give 1/2-1i/4.
  appendBytes(buffer, position, &unitLetter, 1, capacity);
  putDenominator(buffer, position, id, singleMode, capacity);
}
