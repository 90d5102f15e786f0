// Comma lists in subscripts: m(c{:}) and q.m(c{:}) index with the elements
// of the list, as f(c{:}) calls with them.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// The work of an indexing instruction on n indices (colonMask: the ':'
// positions, which have no value on the stack).
using IndexWork = int (*)(EngineContext* ctx, int n, int32_t colonMask, void* data);

// Runs work with the comma lists among the indices on top of the stack
// spread into their elements, n and the mask grown to match. When the work
// fails with the values as they were, the lists are put back, so that the
// instruction run again (after growth, or by the overload the error path
// looks for) finds the values it was compiled with.
int runWithSpreadIndices(EngineContext* ctx, int n, int32_t colonMask, IndexWork work, void* data);
