// cdf, pdf and icdf (data 'c', 'p', 'i'): cdf(name, x, p1, p2) evaluates the
// named distribution per element of x and its parameters.
#pragma once

#include "engine/core/context.h"

namespace natives {

int cdfBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
