// The element kind of a numeric, char or logical array, as arrayfun and
// fevalx read, build and copy them: double and single (real or complex) and
// integer-like blocks (integer classes, char, logical) by element size,
// signedness and block kind. Element data are addressed as bytes so that
// one copy loop serves every kind.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/value_stack.h"

struct ArrayKind {
  char type = 0;      // 'd' double, 's' single, 'i' integer-like
  int32_t block = 0;  // integer-like: BlockKindNumericArray, Char or Logical
  int size = 0;       // bytes per real element
  bool isUnsigned = false;
  bool complex = false;  // an imaginary part follows the real parts
  int d = 0;
  int32_t dims[MaxArrayDims] = {};
  int count = 0;
  uint8_t* re = nullptr;
  uint8_t* im = nullptr;
};

// Reads the array at `position`: 0, or the status of reading it as an
// integer array (45 for values that are no such array).
int readArrayKind(EngineContext* ctx, int position, ArrayKind* k);

// True when values of kind a can be stored in an array of kind b.
bool sameElementKind(const ArrayKind& a, const ArrayKind& b);

// Pushes an array of kind k (complex for double and single when `complex`)
// with the given dimensions; *out describes it.
int pushArrayOfKind(EngineContext* ctx, const ArrayKind& k, int d, const int32_t* dims,
                    bool complex, ArrayKind* out);

// Pushes element `index` of the array at `position` as a 1 x 1 value of the
// array's own kind (a double as a double scalar).
int pushArrayElement(EngineContext* ctx, int position, int index);

// Copies element `from` of src to element `to` of dst (same kind); a real
// source gives a zero imaginary part in a complex destination.
void copyArrayElement(const ArrayKind& src, int from, const ArrayKind& dst, int to);
