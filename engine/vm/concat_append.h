// Concatenation onto a variable in place: `x = [x, a, ...]` and
// `x = [x; a]`, compiled with a reference to x as the first value.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// OpcodeHorzcat and OpcodeVertcat with a reference to a variable as the deepest of their
// n values: when `next` (the following instruction) stores into that
// variable and the result only adds elements after the variable's, they
// are written into its heap block and a void value is left for the store;
// otherwise the reference becomes a copy of the variable and the values
// are joined as usual.
int concatenateOntoReference(EngineContext* ctx, bool vertical, int n, const uint16_t* next);
