// Shared by the array creators: reading a size list from size arguments and
// pushing an array of a chosen class. Element classes are given as in the
// class-name table: element size 0 double, -1 single, 1, 2, 4 or 8 an
// integer width in bytes with an unsigned flag.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/value_stack.h"

constexpr int ElementSizeDouble = 0;
constexpr int ElementSizeSingle = -1;

// Largest size that one scalar size argument (n for n x n) may ask for.
constexpr double MaxSquareSize = 16383;
// Largest element count of a created array.
constexpr double MaxCreatedElements = 2147483647;

// The creators read sizes alike; they differ in when a kind is tested and
// where the count of a size vector is limited.
enum SizeRules : int {
  SizeRulesFilled,   // plain doubles checked first; 16-element limit after positivity
  SizeRulesLogical,  // plain doubles checked first; 16-element limit first
  SizeRulesSpecial,  // no kind check (the accessors' 45); 16-element limit first
};

struct SizeList {
  int d;
  int32_t dims[MaxArrayDims];
  bool empty;     // a size not greater than 0 asked for the empty result
  bool oversize;  // a size past the int32 range (109 once read)
  int64_t count;  // product of the dimensions, a dimension below 1 counting 0
};

// Reads the n size arguments at positions top .. top + n - 1 (the last one
// at top) without changing them. With limitCount the element count must not
// pass MaxCreatedElements (109).
int readSizeList(EngineContext* ctx, int top, int n, SizeRules rules, bool limitCount,
                 SizeList* out);

// Pushes an array of the dimensions in the class (double with
// pushDoubleArray, single, or an integer class) and gives its elements; 109
// for an integer array larger than its pusher can hold.
int pushArrayOfClass(EngineContext* ctx, const SizeList& s, int elementSize, bool isUnsigned,
                     void** data);

// Element i of an array of the class becomes x (an integer class takes x
// truncated toward zero, wrapping at its width).
void storeElementOfClass(void* data, int elementSize, bool isUnsigned, int64_t i, double x);
