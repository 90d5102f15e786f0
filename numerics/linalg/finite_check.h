// Matrices with NaN or Inf elements have no singular value decomposition:
// the built-ins built on one give NaN values of the usual sizes (svd, cond,
// rank, pinv) or refuse when the size of the result depends on the rank
// (orth, null), the same with and without LAPACK.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// True when every element of re (and of im, unless null) is finite.
bool allFinite(const double* re, const double* im, int64_t count);
void fillWithNaN(double* x, int64_t count);
// The error of orth and null for such a matrix.
int refuseNonFiniteMatrix(EngineContext* ctx);
