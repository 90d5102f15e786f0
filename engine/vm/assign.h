// Indexed assignment v(i1, ..., in) = x (OpcodeAssignIndexed): grows, changes and
// deletes elements of arrays, lists, cells and struct arrays inside a
// variable's heap block, reached through a VariableReference.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Stack, from the deepest: the right-hand side, a reference made for
// assignment, and the non-colon indices. Leaves nothing on success; any
// failure for room leaves the stack and the variable as they were.
int assignIndexed(EngineContext* ctx, int n, int colonMask);
