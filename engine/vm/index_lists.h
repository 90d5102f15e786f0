// Comma lists in subscripts: m(c{:}) and q.m(c{:}) index with the elements
// of the list, as f(c{:}) calls with them, and m(c{:}) = x assigns through
// them.
#pragma once

#include <cstdint>

#include "engine/core/containers.h"
#include "engine/core/context.h"
#include "engine/core/value_stack.h"

// The work of an indexing instruction on n indices (colonMask: the ':'
// positions, which have no value on the stack).
using IndexWork = int (*)(EngineContext* ctx, int n, int32_t colonMask, void* data);

// Runs work with the comma lists among the indices on top of the stack
// spread into their elements, n and the mask grown to match. When the work
// fails with the values as they were, the lists are put back, so that the
// instruction run again (after growth, or by the overload the error path
// looks for) finds the values it was compiled with. An empty list may leave
// no index at all: work then receives n = 0.
int runWithSpreadIndices(EngineContext* ctx, int n, int32_t colonMask, IndexWork work, void* data);

// True when a comma list stands among the count values from the top (or
// below the running frame's values, which the work then refuses). Inline
// and without the frame's bound: the indexing instructions ask it before
// anything else, and the plain ones (no list) pay only this look.
inline bool hasIndexLists(EngineContext* ctx, int count) {
  for (int p = 0; p < count && 3 * (p + 1) <= ctx->descTop; p++) {
    const int32_t* d = descriptorAt(ctx, p);
    if (d[0] == ValueFlagContainer && d[2] == ContainerKindValueSequence) return true;
  }
  return false;
}

// The value at position (or the element a reference there designates) is
// data that indexing selects from itself: an array, list, struct, cell or
// struct array. Objects, function values and values of extension types
// take no subscripts as a method's or a call's.
bool isPlainIndexedData(EngineContext* ctx, int position);

// m(e{:}) with e empty reads the whole value, as subsref with no
// subscripts: the value or reference on top becomes the value, kept for
// nargout 1 or -1, dropped for 0; other counts give 126 or 127.
int takeWholeValue(EngineContext* ctx, int nargout);

// An assignment through the reference at position with no subscript at
// all (m(e{:}) = x with e empty): 32 naming the variable, with the count 0.
int noSubscriptsToAssign(EngineContext* ctx, int position);

// A brace or struct array selection (c{e{:}}, s(e{:}).f) with no subscript
// left on the value or reference on top: a read takes every element, as
// one ':' (*n and *colonMask become it); an assignment is refused as
// above. Objects keep no subscript for their method.
int takeEveryElementWithoutSubscripts(EngineContext* ctx, int* n, int32_t* colonMask);
