// Natives that move elements without computing new values (flips, rotation,
// diagonal and triangular parts, tiling, grids, reshaping, permutation,
// subscript conversion) and the two that compute along a dimension (diff,
// kron). Every array class is handled by element size; lists, cells, structs
// and struct arrays are rearranged through an int32 array of their element
// positions and rebuilt from it.
#pragma once

#include "engine/core/context.h"

namespace natives {

// fliplr: a list is reversed as a list; anything else flips along dimension 2.
int fliplr(EngineContext* ctx);
// dimension 1 (flipud), 2, or 0: the dimension is the second argument.
int flipAlongDimension(EngineContext* ctx, int dimension);
int rot90(EngineContext* ctx, int nargin);
int diag(EngineContext* ctx, int nargin);
// which is 'l' (tril) or 'u' (triu).
int extractTriangle(EngineContext* ctx, int which, int nargin);
int repmat(EngineContext* ctx, int nargin);
// meshgrid is 1 for meshgrid, 0 for ndgrid.
int makeGridArrays(EngineContext* ctx, int nargin, int nargout, int meshgrid);
// nargin, or -1 for squeeze.
int reshapeOrSqueeze(EngineContext* ctx, int nargin);
// inverse is 1 for ipermute.
int permuteDimensions(EngineContext* ctx, int inverse);
int sub2ind(EngineContext* ctx, int nargin);
int ind2sub(EngineContext* ctx, int nargout);
int diff(EngineContext* ctx, int nargin);
int kron(EngineContext* ctx);

}  // namespace natives
