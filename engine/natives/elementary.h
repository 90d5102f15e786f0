// Element-wise elementary functions of double arrays, run by opcode: the
// parts of a number (abs, angle, sign), exponentials, logarithms and square
// roots, trigonometric and hyperbolic functions with their inverses, and
// atan2. Each works in place on its one argument (atan2 pushes a new value)
// and accepts double arrays only, plain or N-d, real or complex: any other
// value gives 46 so that a class can supply its own version.
#pragma once

#include "engine/core/context.h"

// Selectors of computeExpLogSqrt.
enum ExpLogSelector : int {
  ExpLogExp = 'e',
  ExpLogExpm1 = 'E',
  ExpLogLog = 'l',
  ExpLogLog10 = '1',
  ExpLogLog1p = 'L',
  ExpLogLog2 = '2',
  ExpLogSqrt = 's',
};

// Selectors of computeTrigonometric and computeHyperbolic: lower case is the
// direct function, upper case its inverse; 'n' is sinc (trigonometric only).
// The reciprocal flag 1 selects sec, csc, cot (1/result) and asec, acsc,
// acot (the inverse of 1/x), and likewise for the hyperbolic ones.
enum ElementarySelector : int {
  ElementarySin = 's',
  ElementaryCos = 'c',
  ElementaryTan = 't',
  ElementaryAsin = 'S',
  ElementaryAcos = 'C',
  ElementaryAtan = 'T',
  ElementarySinc = 'n',
};

namespace natives {

// |x|; a complex value becomes real, its magnitudes computed without
// overflow.
int abs(EngineContext* ctx);
// The phase: atan2(y, x) of a complex element, 0 or pi of a real one
// (pi for NaN); the value becomes real.
int angle(EngineContext* ctx);
// 1, 0 or -1 (NaN gives -1); a complex element divided by its magnitude.
int sign(EngineContext* ctx);
// atan2(y, x) of two double arrays y (first) and x, a scalar combining with
// every element; imaginary parts are ignored; the result is real.
int atan2(EngineContext* ctx);

// exp, expm1, log, log10, log1p, log2 and sqrt; a real value whose
// logarithm or square root has a negative (or NaN) argument becomes complex.
int computeExpLogSqrt(EngineContext* ctx, int selector);
// reallog ('l') and realsqrt ('s'): the real part only, never complex
// (negative numbers give NaN).
int computeRealLogSqrt(EngineContext* ctx, int selector);

int computeTrigonometric(EngineContext* ctx, int selector, int reciprocal);
int computeHyperbolic(EngineContext* ctx, int selector, int reciprocal);

}  // namespace natives
