// The engine's own LU decomposition: in-place kernels with partial pivoting
// by physical row exchanges, and the built-in lu of the engine's table.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Factors the m x n matrix A (row by row; complex as two separate blocks) in
// place into compact form: U on and above the diagonal, the multipliers of
// the unit lower-triangular L below it, rows in pivot order. perm (m entries)
// receives the input row of every output row, so that P A = L U with P(i,
// perm[i]) = 1. A zero or NaN pivot leaves its column without elimination.
void decomposeLuReal(double* a, int m, int n, int32_t* perm);
void decomposeLuComplex(double* re, double* im, int m, int n, int32_t* perm);

namespace natives {

// Y = lu(A), [L, U] = lu(A) (L row-permuted, A = L U) and [L, U, P] = lu(A)
// (P A = L U) on a plain double matrix; the first output ends on top.
int lu(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
