// sqrtm, logm and funm of the engine's table: functions of a square matrix
// from its complex Schur form (data word 's', 'l' or 'f').
#pragma once

#include "engine/core/context.h"

namespace natives {

// F = sqrtm(A), logm(A) or funm(A, fun); [F, e] adds the error estimate.
// funm calls fun once per eigenvalue and is re-entered with ~1 inputs.
int matrixFunction(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives

// The warning of sqrtm (either table's) when the square root does not exist.
void warnNoSquareRoot(EngineContext* ctx);
