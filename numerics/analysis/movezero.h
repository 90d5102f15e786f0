// movezero: moves one root of a real polynomial, so that an application can
// let the user drag poles and zeros. The polynomial keeps its length.
#pragma once

#include "engine/core/context.h"

// Moves the root (oldRe, oldIm) of the n coefficients p (highest power
// first) to (newRe, newIm) in place: a complex root moves with its
// conjugate (split into two real roots when it crosses the real axis), and
// a real root moved off the axis takes the nearest other real root along as
// its conjugate. work: 3n - 2 doubles. The root actually placed goes to
// *placedRe, *placedIm. False, with p unchanged, when p is too short for the
// factor to remove.
bool moveRealPolynomialRoot(double* p, int n, double oldRe, double oldIm, double newRe,
                            double newIm, double* work, double* placedRe, double* placedIm);

// movezero(p, old, new) -> p with old moved to new [, the root placed].
int movezeroBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
