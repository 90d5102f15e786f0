// The interpolation built-ins of the "!Nuvex" section: interp1 and interpn.
#pragma once

#include "engine/core/context.h"

namespace natives {

int interp1Builtin(EngineContext* ctx, int nargin, int nargout, void* data);
int interpnBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
