// lyap and dlyap of the engine's table: continuous Lyapunov and Sylvester
// equations and the discrete Lyapunov equation.
#pragma once

#include "engine/core/context.h"

namespace natives {

// X = lyap(A, W): A X + X A' + W = 0; X = lyap(A, B, W): A X + X B + W = 0.
int lyap(EngineContext* ctx, int nargin, int nargout, void* data);
// X = dlyap(A, W): A X A' - X + W = 0.
int dlyap(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
