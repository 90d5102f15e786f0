// Sequences of coefficients: 1-D and 2-D convolution, polynomial division
// and sums, and the rational digital filter. All work on plain double
// matrices (filter also on single data) and compute in double.
#pragma once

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
