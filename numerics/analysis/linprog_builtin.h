// linprog of the engine's table: a thin built-in over the dense simplex
// solver.
#pragma once

#include "engine/core/context.h"

namespace natives {

// x = linprog(f, A, b [, lb [, ub]]): minimises f x subject to A x <= b and
// the bounds; x is n x 1 (NaN when infeasible, +Inf when unbounded).
int linprog(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
