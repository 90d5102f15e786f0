// The services behind `switch` and `for`: the case test, the next value of a
// loop over an array, list or packed range, and the packing of range bounds
// into one loop value.
//
// A packed range is a plain real row [start, end] or [start, step, end]
// (complex when a bound was, iteration using the real parts), or for integer
// bounds a 1 x m integer array of their class: [start, end], [start, step,
// end], or [start, step, end, marker] for an unsigned range that counts down.
// A loop over a general value keeps its iteration count in the value's own
// descriptor flags above bit 6 (128 per step).
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Flags bits above the value's own seven: the loop counter.
constexpr int32_t LoopCounterUnit = 128;
constexpr int32_t ValueFlagBitsMask = LoopCounterUnit - 1;

// The case value on top is compared with the switch value below it and
// removed; *match tells whether the case applies.
int caseTest(EngineContext* ctx, bool* match);
// Pushes the next column or element of the loop value on top; 29 when the
// loop is exhausted.
int forNextElement(EngineContext* ctx);
// Pushes the next value of the packed range on top and advances it in
// place; 29 when it is exhausted (a step of 0 or a NaN bound never iterates).
int forNextRange(EngineContext* ctx);
// Replaces the n (2 or 3) bounds on top, start deepest, by a packed range.
int packForRange(EngineContext* ctx, int n);
