// `y = sort(x)` and `[y, i] = sort(x)` of a variable x: the sorted copy
// (and the permutation) are made straight in y's (and i's) heap blocks, so
// that x is neither copied to the value stack nor are the results copied
// off it.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// The reference to x on top, opcode sort with one argument and two results,
// yWord and iWord the resolved slots of the two variables stored next
// (distinct). When x is a real double matrix of LargeOperandCells or more
// elements, the results are made in y's and i's blocks (reused when of the
// right size), two void values replace the reference for the stores to
// drop, and *done is true; otherwise nothing changes. Every block and the
// workspace are obtained before anything changes: an overflow leaves the
// variables and the reference as they were.
int sortIntoVariables(EngineContext* ctx, int32_t* yWord, int32_t* iWord, bool* done);
// The reference to x on top, opcode sort with one argument and one result,
// yWord the resolved slot of the variable stored next. When x is a real
// array of LargeOperandCells or more cells that sortValueInPlace takes
// (any numeric class; see engine/natives/sort.h), the sorted copy is made
// in y's block (reused when of the right size; y = sort(y) sorts in
// place), a void value replaces the reference for the store to drop, and
// *done is true; otherwise nothing changes. The block and the workspace
// are obtained before anything changes.
int sortIntoVariable(EngineContext* ctx, int32_t* yWord, bool* done);
