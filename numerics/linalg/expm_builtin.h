// The built-in expm: the matrix exponential of a plain double matrix.
#pragma once

#include "engine/core/context.h"

namespace natives {

int expm(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
