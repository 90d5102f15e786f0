// Sequences of coefficients: 1-D and 2-D convolution, polynomial division
// and sums, and the rational digital filter. All work on plain double
// matrices (filter also on single data) and compute in double.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

namespace natives {

// conv(a, b [, dim or shape]): columns (dim 1) or rows (dim 2) convolved.
int conv(EngineContext* ctx, int nargin);
// conv2(a, k [, shape]).
int conv2(EngineContext* ctx, int nargin);
// [q, r] = deconv(a, b): a = conv(b, q) + r.
int deconv(EngineContext* ctx, int nargout);
// [y, zf] = filter(b, a, x [, z0 [, dim]]).
int filter(EngineContext* ctx, int nargin, int nargout);
// addpol(p, q): aligned on the last row and column.
int addpol(EngineContext* ctx);

}  // namespace natives

// y = filter(b, a, x) of a real rows x columns matrix x along its first
// dimension above 1, from zero state, from in into out (which may be in
// itself): b and a real rows of lb1 and la1 coefficients; work holds
// filterWorkCells doubles. The same operations as the native's.
int64_t filterWorkCells(int lb1, int la1, int32_t rows, int32_t columns);
void filterRealMatrix(const double* b, int lb1, const double* a, int la1, int32_t rows,
                      int32_t columns, const double* in, double* out, double* work);

// The full convolution of two contiguous real vectors x and y into out
// (lx + ly - 1 elements), with the native's operations: work holds
// convolutionWorkCells(ly) doubles (none when that is 0). False on a user
// break.
int64_t convolutionWorkCells(int64_t ly);
bool convolveRealVectors(EngineContext* ctx, const double* x, int64_t lx, const double* y,
                         int64_t ly, double* out, double* work);
