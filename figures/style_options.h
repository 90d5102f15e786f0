// The option table of style structures, the gathering of style arguments of
// plot commands into one options struct, and the plotset built-in.
#pragma once

#include "engine/core/context.h"
#include "engine/core/options.h"

extern const OptionDescriptor styleOptionTable[];

int collectStyleOptions(EngineContext* ctx, int* argumentCount);
// plotset(name, value, ...): an options struct of the style options; without
// inputs the struct of defaults.
int plotset(EngineContext* ctx, int nargin, int nargout, void* data);
