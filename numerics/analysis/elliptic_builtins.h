// The dilogarithm and elliptic-function built-ins of the "!Nuvex" section.
#pragma once

#include "engine/core/context.h"

namespace natives {

int dilnBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// ellipam (data 'a') and ellipj ('j'): u, m and an optional tolerance.
int ellipjBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// ellipe (data 'e') and ellipf ('f') of phi and m.
int ellipfBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int ellipkeBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
