// fliplr, flipud, flipdim and rot90.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "engine/natives/rearrange.h"
#include "engine/natives/rearrange_internal.h"
#include "engine/vm/subscripts.h"

namespace {

// Reverses the top list in place through a copy in the free data space.
int reverseList(EngineContext* ctx) {
  const int32_t total = valueCells(ctx, 0);
  // The copy lies past dataUsed without being claimed, so there is nothing to release afterwards,
  // and a failure here leaves the list untouched.
  if (!hasDataRoom(ctx, total)) return ErrorDataOverflow;
  uint64_t* list = dataAt(ctx, 0);
  uint64_t* copy = ctx->dataBase + ctx->dataUsed;
  for (int32_t at = 0; at < total;) {
    ContainerElementHeader h;
    std::memcpy(&h, list + at, sizeof h);
    const int32_t cells = ContainerHeaderCells + h.cellCount;
    // Elements differ in size, so each moves whole with its header to the mirrored offset: of two
    // elements with 3 and 5 cells, the first goes to cell 5 and the second to cell 0.
    std::memcpy(copy + (total - at - cells), list + at, size_t(cells) * 8);
    at += cells;
  }
  std::memcpy(list, copy, size_t(total) * 8);
  return StatusOk;
}

// s holds the number of outer blocks, the stride and the length along the flipped dimension.
// Element j of slice r in block o lies at (o * length + j) * stride + r, and each slice is
// reversed by swapping from both ends.
template <int S>
void reverseSlices(uint8_t* p, const int32_t s[3]) {
  const int64_t stride = s[1], length = s[2];
  uint8_t tmp[S];
  for (int64_t o = 0; o < s[0]; o++) {
    for (int64_t r = 0; r < stride; r++) {
      uint8_t* base = p + (o * length * stride + r) * S;
      // The indices stop when they meet, so the middle element of an odd length stays where it is.
      for (int64_t j = 0, k = length - 1; j < k; j++, k--) {
        std::memcpy(tmp, base + j * stride * S, S);
        std::memcpy(base + j * stride * S, base + k * stride * S, S);
        std::memcpy(base + k * stride * S, tmp, S);
      }
    }
  }
}

void reverseAll(uint8_t* p, int size, const int32_t s[3]) {
  switch (size) {
    case 1:
      reverseSlices<1>(p, s);
      break;
    case 2:
      reverseSlices<2>(p, s);
      break;
    case 4:
      reverseSlices<4>(p, s);
      break;
    default:
      reverseSlices<8>(p, s);
      break;
  }
}

// Gives the one-based dimension. A nonzero argument is used as it is without reading the stack; 0
// takes the value at position 0, which must be at least 1.
int readFlipDimension(EngineContext* ctx, int dimension, int32_t* k) {
  *k = dimension;
  if (dimension != 0) return StatusOk;
  int st = toNativeStatus(getIntegerScalar(ctx, 0, false, k));
  if (st) return st;
  return *k < 1 ? ErrorBadDimension : StatusOk;
}

// A list reports one dimension but is 1 x n.
int32_t lengthAlong(int d, const int32_t* dims, int32_t k) {
  // A dimension past the last has length 1, so flipping a 2 x 4 matrix along dimension 3 changes
  // nothing.
  return k <= (d < 2 ? 2 : d) ? dims[k - 1] : 1;
}

// Page rotation: m x n pages, elements row by row, q = k & 3 in 1..3.
template <int S>
void rotatePages(const uint8_t* src, uint8_t* dst, int64_t pages, int64_t m, int64_t n, int q) {
  const int64_t page = m * n;
  for (int64_t g = 0; g < pages; g++) {
    const uint8_t* a = src + g * page * S;
    uint8_t* b = dst + g * page * S;
    for (int64_t i = 0; i < m; i++) {
      for (int64_t j = 0; j < n; j++) {
        int64_t to;
        if (q == 1) {
          // A quarter turn counterclockwise gives n x m pages: in a 2 x 3 page the element at row
          // 0, column 2 goes to index 0.
          to = (n - 1 - j) * m + i;
        } else if (q == 2) {
          to = page - 1 - (i * n + j);
        } else {
          // Three quarter turns put row i in column m - 1 - i: in a 2 x 3 page the first element
          // goes to index 1, the end of the first row.
          to = j * m + (m - 1 - i);
        }
        std::memcpy(b + to * S, a + (i * n + j) * S, S);
      }
    }
  }
}

void rotateAll(const uint8_t* src, uint8_t* dst, int size, int64_t pages, int64_t m, int64_t n,
               int q) {
  switch (size) {
    case 1:
      rotatePages<1>(src, dst, pages, m, n, q);
      break;
    case 2:
      rotatePages<2>(src, dst, pages, m, n, q);
      break;
    case 4:
      rotatePages<4>(src, dst, pages, m, n, q);
      break;
    default:
      rotatePages<8>(src, dst, pages, m, n, q);
      break;
  }
}

}  // namespace

int natives::fliplr(EngineContext* ctx) {
  if (valueFlags(ctx, 0) == ValueFlagContainer && valueInfo(ctx, 0) == ContainerKindList)
    return reverseList(ctx);
  return flipAlongDimension(ctx, 2);
}

int natives::flipAlongDimension(EngineContext* ctx, int dimension) {
  const int nargin = dimension == 0 ? 2 : 1;
  const int x = nargin - 1;
  if (isObjectValue(ctx, x)) return ErrorWrongType;
  int32_t k = 0;
  if (isRearrangeableContainer(ctx, x)) {
    int d = 0, count = 0;
    int32_t dims[MaxArrayDims];
    int st = getValueSize(ctx, x, &d, dims, &count);
    // The dimension is checked before the detour, so a bad one fails before element positions are
    // built.
    if (st == 0) st = readFlipDimension(ctx, dimension, &k);
    if (st) return toNativeStatus(st);
    if (lengthAlong(d, dims, k) <= 1) {
      popValues(ctx, nargin - 1);  // nothing to reverse: the container as it is
      return StatusOk;
    }
    // The nested call meets an int32 array of positions in place of the container, so it takes the
    // array path below.
    return rearrangeContainer(
        ctx, nargin, [dimension](EngineContext* c) { return flipAlongDimension(c, dimension); });
  }
  ArrayView v;
  if (readArrayView(ctx, x, &v)) return ErrorWrongType;
  int st = readFlipDimension(ctx, dimension, &k);
  if (st) return st;
  if (lengthAlong(v.d, v.dims, k) > 1) {
    int dim = k - 1;
    int32_t s[3];
    getDimensionStrides(v.d, v.dims, &dim, s);
    // The flip is done in x's own storage and needs no second array; the imaginary part gets the
    // same swaps to stay paired with the real one.
    reverseAll(v.re, v.size, s);
    if (v.im) reverseAll(v.im, v.size, s);
  }
  popValues(ctx, nargin - 1);
  return StatusOk;
}

int natives::rot90(EngineContext* ctx, int nargin) {
  const int x = nargin - 1;
  if (isObjectValue(ctx, x)) return ErrorWrongType;
  int32_t k = 1;
  int st = readOptionalInteger(ctx, nargin == 2, 1, &k);
  if (st) return st;
  // The low two bits of the unsigned value give the turns modulo 4 for negative k too: -1 becomes
  // 3 and 5 becomes 1.
  const int q = int(uint32_t(k) & 3u);
  if (isRearrangeableContainer(ctx, x)) {
    int d = 0, count = 0;
    int32_t dims[MaxArrayDims];
    st = getValueSize(ctx, x, &d, dims, &count);
    if (st) return toNativeStatus(st);
    if (count == 0 || q == 0) {
      popValues(ctx, nargin - 1);
      return StatusOk;
    }
    return rearrangeContainer(ctx, nargin, [nargin](EngineContext* c) { return rot90(c, nargin); });
  }
  ArrayView v;
  if (readArrayView(ctx, x, &v)) return ErrorWrongType;
  // Returning here for an empty array also keeps m * n from being zero in the page count below.
  if (v.count == 0 || q == 0) {
    popValues(ctx, nargin - 1);
    return StatusOk;
  }
  int32_t dims[MaxArrayDims];
  std::memcpy(dims, v.dims, sizeof(int32_t) * size_t(v.d));
  if (q & 1) {
    dims[0] = v.dims[1];
    dims[1] = v.dims[0];
  }
  uint8_t *re = nullptr, *im = nullptr;
  // The result is built above x, which is dropped after both parts have been read.
  st = pushArrayLike(ctx, v, v.d, dims, &re, &im);
  if (st) return st;
  const int64_t m = v.dims[0], n = v.dims[1];
  const int64_t pages = v.count / (m * n);
  rotateAll(v.re, re, v.size, pages, m, n, q);
  if (v.im && im) rotateAll(v.im, im, v.size, pages, m, n, q);
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
