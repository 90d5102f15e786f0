// Scalar operands of the LAPACK product and divisions, which take the
// element-wise path instead of a matrix routine.
#pragma once

#include "engine/core/context.h"

// A real 1 x 1 double at `scalar` scales the double array at `other` in
// place, by its value or (reciprocal) by 1 over it, and is dropped; false,
// with nothing changed, when the two are not of that form.
bool scaleByRealScalar(EngineContext* ctx, int scalar, int other, bool reciprocal);

// True when the value at `position` is a single-precision scalar.
bool isSingleScalar(EngineContext* ctx, int position);
