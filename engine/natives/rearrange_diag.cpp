// diag, tril and triu.
#include <algorithm>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "engine/natives/rearrange.h"
#include "engine/natives/rearrange_internal.h"

namespace {

// A vector becomes a square matrix with its elements on diagonal k.
int placeOnDiagonal(EngineContext* ctx, const ArrayView& v, int64_t k) {
  // The sum is made in 64 bits, so a large k reaches the size check instead of wrapping. Three
  // elements with k = -2 give order 5.
  const int64_t order = v.count + (k < 0 ? -k : k);
  if (order > INT32_MAX) return ErrorObjTooLarge;
  const int32_t dims[2] = {int32_t(order), int32_t(order)};
  uint8_t *re = nullptr, *im = nullptr;
  int st = pushArrayLike(ctx, v, 2, dims, &re, &im);
  if (st) return st;
  // pushArrayLike leaves the elements uninitialised and the loop writes just the diagonal, so the
  // rest must be zeroed first.
  const size_t bytes = size_t(order * order) * size_t(v.size);
  std::memset(re, 0, bytes);
  if (im) std::memset(im, 0, bytes);
  const int64_t r0 = k < 0 ? -k : 0, c0 = k > 0 ? k : 0;
  for (int64_t t = 0; t < v.count; t++) {
    // Elements lie row by row: with order 5 and k = -2, element t = 1 goes to row 3, column 1,
    // index 16.
    const int64_t to = ((r0 + t) * order + c0 + t) * v.size;
    std::memcpy(re + to, v.re + t * v.size, size_t(v.size));
    if (im) std::memcpy(im + to, v.im + t * v.size, size_t(v.size));
  }
  return StatusOk;
}

// A matrix gives the column of its diagonal k.
int takeDiagonal(EngineContext* ctx, const ArrayView& v, int64_t k) {
  const int64_t m = v.dims[0], n = v.dims[1];
  int64_t length = 0;
  // On a 3 x 4 matrix k = 1 gives min(3, 3) = 3 elements, k = -1 gives min(2, 4) = 2, and k = 4
  // lies outside and gives none.
  if (k < n && -k < m) length = k <= 0 ? std::min(m + k, n) : std::min(n - k, m);
  const int32_t dims[2] = {int32_t(length), length > 0 ? 1 : 0};
  uint8_t *re = nullptr, *im = nullptr;
  int st = pushArrayLike(ctx, v, 2, dims, &re, &im);
  if (st) return st;
  const int64_t r0 = k < 0 ? -k : 0, c0 = k > 0 ? k : 0;
  for (int64_t t = 0; t < length; t++) {
    const int64_t from = ((r0 + t) * n + c0 + t) * v.size;
    std::memcpy(re + t * v.size, v.re + from, size_t(v.size));
    if (im) std::memcpy(im + t * v.size, v.im + from, size_t(v.size));
  }
  return StatusOk;
}

void clearColumns(uint8_t* p, int size, int64_t n, int64_t row, int64_t from, int64_t to) {
  if (to > from) std::memset(p + (row * n + from) * size, 0, size_t((to - from) * size));
}

}  // namespace

int natives::diag(EngineContext* ctx, int nargin) {
  const int x = nargin - 1;
  if (isObjectValue(ctx, x)) return ErrorWrongType;
  ArrayView v;
  int st = readArrayView(ctx, x, &v);
  if (st) return st;  // 45: not an array, no overload
  int32_t k = 0;
  st = readOptionalInteger(ctx, nargin == 2, 0, &k);
  if (st) return st;
  // An empty x is its own result whatever its dimensions, so this comes before the test for two
  // dimensions.
  if (v.count == 0) {
    popValues(ctx, nargin - 1);
    return StatusOk;
  }
  if (v.d != 2) return ErrorBadDimension;
  // A 1 x 1 value counts as a vector: with k = 1 it becomes a 2 x 2 matrix.
  st = v.dims[0] == 1 || v.dims[1] == 1 ? placeOnDiagonal(ctx, v, k) : takeDiagonal(ctx, v, k);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

// Clears elements in x itself, so the checks that can fail come before the first write.
int natives::extractTriangle(EngineContext* ctx, int which, int nargin) {
  const int x = nargin - 1;
  if (isObjectValue(ctx, x)) return ErrorWrongType;
  ArrayView v;
  if (readArrayView(ctx, x, &v)) return ErrorWrongType;
  const bool plain = isPlainMatrix(ctx, x);
  if (v.cls == 'd' && !plain) return ErrorWrongType;  // N-d double arrays are not handled
  int32_t k = 0;
  int st = readOptionalInteger(ctx, nargin == 2, 0, &k);
  if (st) return st;
  if (v.d > 2) return ErrorBadDimension;
  const int64_t m = v.dims[0], n = v.dims[1];
  for (int64_t i = 0; i < m; i++) {
    int64_t from = 0, to = 0;
    if (which == 'l') {
      // Row i keeps columns up to i + k: with k = 0 and n = 4, row 1 clears columns 2 and 3.
      from = std::max<int64_t>(i + k + 1, 0);
      to = n;
    } else {
      // The columns before i + k are cleared; a bound of 0 or less clears nothing.
      to = std::min<int64_t>(i + k, n);
    }
    clearColumns(v.re, v.size, n, i, std::min(from, n), to);
    if (v.im) clearColumns(v.im, v.size, n, i, std::min(from, n), to);
  }
  popValues(ctx, nargin - 1);
  return StatusOk;
}
