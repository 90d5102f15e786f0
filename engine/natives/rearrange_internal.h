// Shared pieces of the rearrangement natives: one view over any array class,
// pushing a new array of the same class, the strided gather that permutes and
// tiles, and the detour of containers through their element positions.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/context.h"
#include "engine/core/value_stack.h"

// An array argument of any class, seen as elements of `size` bytes.
struct ArrayView {
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  uint8_t* re;
  uint8_t* im;  // null for real values and for integer classes
  int size;     // bytes per element
  char cls;     // 'd' double, 's' single, 'i' integer, 'c' char, 'l' logical
  bool isUnsigned;
};

// Reads the value at position as double, single or integer/char/logical
// (45 otherwise). At least two dimensions are reported.
int readArrayView(EngineContext* ctx, int position, ArrayView* v);
// Pushes an uninitialised array of v's class and complexity with the given
// dimensions; re and im (null for a real result) receive its parts.
int pushArrayLike(EngineContext* ctx, const ArrayView& v, int d, const int32_t* dims, uint8_t** re,
                  uint8_t** im);

// A list, cell array, struct or struct array (objects and value sequences
// are not rearranged).
bool isRearrangeableContainer(EngineContext* ctx, int position);

// Zero-based dimension reached j-th in element order (dimension 2 fastest).
inline int storageDim(int j) { return j == 0 ? 1 : (j == 1 ? 0 : j); }
// Element strides of every dimension of a value in element order.
void elementStrides(int d, const int32_t* dims, int64_t* strides);

// Fills dst, an array of d dimensions in element order, from src: a step
// along result dimension i moves the source by stride[i] and the source
// subscript wraps to 0 after period[i] steps (period[i] == dims[i] for a
// plain permutation).
void gatherElements(const uint8_t* src, uint8_t* dst, int size, int d, const int32_t* dims,
                    const int64_t* stride, const int32_t* period);

// Runs op (a native over nargin arguments) on the element positions of the
// container that is argument 1 of nargin, with copies of the other
// arguments, then replaces the arguments by the container rebuilt from the
// rearranged positions. Everything is built above the arguments, and on any
// failure the stack is put back as it was, so a retry after growth sees the
// arguments unchanged.
template <class Op>
int rearrangeContainer(EngineContext* ctx, int nargin, Op op);

int buildPositionsAndCopyArgs(EngineContext* ctx, int nargin);
int finishContainer(EngineContext* ctx, int nargin);

template <class Op>
int rearrangeContainer(EngineContext* ctx, int nargin, Op op) {
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  int st = buildPositionsAndCopyArgs(ctx, nargin);
  if (st == 0) st = op(ctx);
  if (st == 0) st = finishContainer(ctx, nargin);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
  }
  return st;
}

// Reads an optional integer argument at position 0 (nargin == 2 names it).
int readOptionalInteger(EngineContext* ctx, bool present, int32_t fallback, int32_t* k);
