// Reading a variable by a range subscript without building the range:
// [reference x] [start] [step] [end] [colon] [index] as one step, when x is
// a real double, single, integer, char or logical array and every point of
// the range is a whole index within it; and x(a:s:b) = v written in place
// the same way into a real double x, v a real double scalar or holding one
// element per point. Anything else (complex values, containers, non-whole
// or out-of-range points, empty ranges, a stack without room) is left to
// the two instructions, which give every error and every other result.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// The colon instruction at pc (its operand first) followed by an index
// instruction: true when both were done here, the result in place of the
// reference and the colon's arguments; false with nothing changed.
bool indexByRangeSubscript(EngineContext* ctx, const uint16_t* pc);

// The same for the colon followed by an indexed assignment x(range) = v:
// true when v's elements were written over x's and the assignment's values
// dropped; false with nothing changed.
bool assignByRangeSubscript(EngineContext* ctx, const uint16_t* pc);
