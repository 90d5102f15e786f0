// Built-ins of the integer classes in the "!Nuvex" section: map2int, intmax
// and intmin, inthist.
#pragma once

#include "engine/core/context.h"

namespace natives {

int map2intBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// intmax (data 'a') and intmin ('i').
int intLimitBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int inthistBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
