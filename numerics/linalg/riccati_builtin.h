// care and dare of the engine's table: the continuous and discrete algebraic
// Riccati equations from the ordered Schur form of the Hamiltonian or
// symplectic matrix of twice the order (data word 'c' or 'd').
#pragma once

#include "engine/core/context.h"

namespace natives {

// X = care(A, B, Q [, R [, S]]), care(A, G, Q, true); X = dare(A, B, Q [, R]);
// [X, L, K]: the closed-loop eigenvalues and the gain.
int riccatiEquation(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
