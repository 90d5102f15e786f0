// Ranges: the range literal of compiled code, colon, and the two kernels
// that write a real or complex range onto the value stack. Elements are made
// by repeated addition (start, start + step, ...), each sum rounded, never
// as start + k x step, so a range has the same elements however it is made.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Largest number of elements of a range.
constexpr double MaxRangeCount = 2147483647;
// The count factor 1 + 1000 x 2^-52: a quotient a few units short of an
// integer still counts that integer.
constexpr double RangeCountFactor = 1 + 1000 * 0x1p-52;

// The number of points of the real range start:step:end: 0 when it has
// none, -1 when it has more than MaxRangeCount.
int64_t countRealRange(double start, double end, double step);
// Whether the n points of a range from start by step are whole numbers
// below 2^53: then point k is start + k x step exactly, the running sum's
// bits without the chain of additions.
bool isWholeRange(double start, double step, int64_t n);

// The real row start:step:end (single when the flag is set); [] when it has
// no element, 109 when its count passes MaxRangeCount.
int pushRangeVector(EngineContext* ctx, double start, double end, double step, bool single);

// The complex row from start by step while the points, projected on the
// segment from start to end, do not pass the end.
int pushComplexRangeVector(EngineContext* ctx, double startRe, double startIm, double endRe,
                           double endIm, double stepRe, double stepIm, bool single);

// The range literal instruction: its three signed 16-bit operands in the
// bytecode's order (start, step, end).
int pushRangeLiteral(EngineContext* ctx, int16_t start, int16_t step, int16_t end);

namespace natives {

// colon(start, end) and colon(start, step, end) of any numeric class.
int colon(EngineContext* ctx, int nargin);

}  // namespace natives
