// The integer-function built-ins of the "!Nuvex" section: nchoosek, factor,
// isprime, gcd and lcm.
#pragma once

#include "engine/core/context.h"

namespace natives {

int nchoosekBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int factorBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int isprimeBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// gcd (data 'd') and lcm ('m').
int gcdBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
