// recursionlimit: the setting that ends runaway recursion.
#pragma once

#include "engine/core/context.h"

namespace natives {

// recursionlimit gives the number of frames a chain of calls may nest;
// recursionlimit(n) sets it to the positive integer n (0: the default) and
// gives the previous setting.
int recursionlimit(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
