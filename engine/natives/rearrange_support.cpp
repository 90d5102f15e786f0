// The class view, same-class pushes, strided gather and container detour
// shared by the rearrangement natives.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "engine/natives/rearrange_internal.h"
#include "engine/vm/subscripts.h"

namespace {

// Appends sizes of 1, so a view with one dimension {5} becomes {5, 1}. The element count stays
// right because only factors of 1 are added.
void padToTwoDims(ArrayView* v) {
  while (v->d < 2) v->dims[v->d++] = 1;
}

}  // namespace

// Tries the double, single and integer getters in turn. A refusal by the first two only means the
// next is tried, so the status a caller sees on failure is that of the integer getter. The view
// borrows the element pointers and owns nothing.
int readArrayView(EngineContext* ctx, int position, ArrayView* v) {
  double *dre = nullptr, *dim = nullptr;
  if (getDoubleArray(ctx, position, &v->d, v->dims, &v->count, &dre, &dim) == 0) {
    v->re = reinterpret_cast<uint8_t*>(dre);
    v->im = reinterpret_cast<uint8_t*>(dim);
    v->size = 8;
    v->cls = 'd';
    v->isUnsigned = false;
    padToTwoDims(v);
    return StatusOk;
  }
  float *sre = nullptr, *sim = nullptr;
  if (getSingleArray(ctx, position, &v->d, v->dims, &v->count, &sre, &sim) == 0) {
    v->re = reinterpret_cast<uint8_t*>(sre);
    v->im = reinterpret_cast<uint8_t*>(sim);
    v->size = 4;
    v->cls = 's';
    v->isUnsigned = false;
    padToTwoDims(v);
    return StatusOk;
  }
  void* data = nullptr;
  int st =
      getIntegerArray(ctx, position, &v->d, v->dims, &v->count, &v->size, &v->isUnsigned, &data);
  if (st) return st;
  v->re = static_cast<uint8_t*>(data);
  v->im = nullptr;
  // Text and logicals are also read through the integer getter, so their class has to be asked for
  // separately; without it pushArrayLike would give back a plain integer array.
  v->cls = isCharValue(ctx, position) ? 'c' : (isLogicalValue(ctx, position) ? 'l' : 'i');
  padToTwoDims(v);
  return StatusOk;
}

// Pushes a new array of v's class but with the shape in d and dims, and hands back byte pointers
// for gatherElements to fill. The pointers are of use only when the status is zero.
int pushArrayLike(EngineContext* ctx, const ArrayView& v, int d, const int32_t* dims, uint8_t** re,
                  uint8_t** im) {
  // Cleared up front because the char, logical and integer cases never touch it, and tileArray
  // tests it before gathering an imaginary part.
  if (im) *im = nullptr;
  switch (v.cls) {
    case 'd': {
      double *r = nullptr, *i = nullptr;
      int st = pushDoubleArray(ctx, d, dims, &r, v.im ? &i : nullptr);
      *re = reinterpret_cast<uint8_t*>(r);
      if (im) *im = reinterpret_cast<uint8_t*>(i);
      return st;
    }
    case 's': {
      float *r = nullptr, *i = nullptr;
      int st = pushSingleArray(ctx, d, dims, &r, v.im ? &i : nullptr);
      *re = reinterpret_cast<uint8_t*>(r);
      if (im) *im = reinterpret_cast<uint8_t*>(i);
      return st;
    }
    case 'c': {
      uint16_t* r = nullptr;
      int st = pushCharArray(ctx, d, dims, &r);
      *re = reinterpret_cast<uint8_t*>(r);
      return st;
    }
    case 'l': {
      uint8_t* r = nullptr;
      int st = pushLogicalArray(ctx, d, dims, &r);
      *re = r;
      return st;
    }
    default: {
      void* r = nullptr;
      int st = pushIntegerArray(ctx, d, dims, v.size, v.isUnsigned, &r);
      *re = static_cast<uint8_t*>(r);
      return st;
    }
  }
}

bool isRearrangeableContainer(EngineContext* ctx, int position) {
  return isListOrCell(ctx, position) || isStructOrStructArray(ctx, position);
}

// Steps are counted in elements, not bytes. With dims {2, 3} the columns vary fastest, so strides
// become {3, 1}.
void elementStrides(int d, const int32_t* dims, int64_t* strides) {
  int64_t s = 1;
  for (int j = 0; j < d; j++) {
    const int k = storageDim(j);
    // A one-dimensional shape can be told of a dimension it lacks; the skip avoids using it, and
    // strides[0] is then set after the loop.
    if (k >= d) continue;
    strides[k] = s;
    s *= dims[k];
  }
  if (d == 1) strides[0] = 1;
}

namespace {

// Fills dst front to back while src is read by strides. After period[k] steps along dimension k
// the source returns to its start, which is how tileArray repeats an array without copying it
// first.
template <int S>
void gatherBySize(const uint8_t* src, uint8_t* dst, int d, const int32_t* dims,
                  const int64_t* stride, const int32_t* period) {
  // The innermost loop runs along the dimension that varies fastest.
  const int inner = d > 1 ? 1 : 0;
  const int32_t length = dims[inner];
  const int64_t step = stride[inner];
  const int32_t wrap = period[inner];
  int32_t subs[MaxArrayDims] = {};
  int32_t srcSubs[MaxArrayDims] = {};
  int64_t base = 0;
  int64_t outer = 1;
  for (int k = 0; k < d; k++)
    if (k != inner) outer *= dims[k];
  for (int64_t o = 0; o < outer; o++) {
    int64_t s = base;
    int32_t w = 0;
    for (int32_t j = 0; j < length; j++) {
      std::memcpy(dst, src + s * S, S);
      dst += S;
      s += step;
      // With length 6, wrap 3 and step 1 the offsets from base are 0, 1, 2, 0, 1, 2.
      if (++w == wrap) {
        w = 0;
        s = base;
      }
    }
    // Next position of the outer dimensions, in element order.
    for (int jj = 1; jj < d; jj++) {
      const int k = storageDim(jj);
      if (k == inner) continue;
      subs[k]++;
      srcSubs[k]++;
      base += stride[k];
      // The source subscript wraps apart from the result's: with size 4, period 2 and stride 3,
      // base moves by 3, 0, 3 and 0 again.
      if (srcSubs[k] == period[k]) {
        base -= int64_t(period[k]) * stride[k];
        srcSubs[k] = 0;
      }
      if (subs[k] < dims[k]) break;
      // Takes off what this dimension still adds to base before carrying into the next one; this
      // is zero when the size is a multiple of the period.
      base -= int64_t(srcSubs[k]) * stride[k];
      subs[k] = 0;
      srcSubs[k] = 0;
    }
  }
}

}  // namespace

void gatherElements(const uint8_t* src, uint8_t* dst, int size, int d, const int32_t* dims,
                    const int64_t* stride, const int32_t* period) {
  // An empty result returns before src or dst is touched.
  for (int k = 0; k < d; k++)
    if (dims[k] <= 0) return;
  switch (size) {
    case 1:
      gatherBySize<1>(src, dst, d, dims, stride, period);
      break;
    case 2:
      gatherBySize<2>(src, dst, d, dims, stride, period);
      break;
    case 4:
      gatherBySize<4>(src, dst, d, dims, stride, period);
      break;
    default:
      gatherBySize<8>(src, dst, d, dims, stride, period);
      break;
  }
}

// Leaves the original arguments in place and adds the positions and copies of the other arguments
// above them, so a native can run on the positions as if they were the container. The copy starts
// at 1 to step over the positions just pushed.
int buildPositionsAndCopyArgs(EngineContext* ctx, int nargin) {
  int st = buildListElementOffsets(ctx, nargin - 1, false);
  if (st == 0 && nargin > 1) st = copyValuesToTop(ctx, 1, nargin - 1);
  return st;
}

int finishContainer(EngineContext* ctx, int nargin) {
  // Stack: container, the other arguments, the rearranged positions.
  int st = selectContainerElements(ctx, nargin, 0, 0);
  if (st) return st;
  // Keeps the selected result and drops the container, the nargin - 1 other arguments and the
  // positions, nargin + 1 values in all.
  dropValuesBelowTop(ctx, 1, nargin + 1);
  return StatusOk;
}

// Reads the top of the stack when present is set; otherwise k keeps the fallback and the stack is
// not looked at.
int readOptionalInteger(EngineContext* ctx, bool present, int32_t fallback, int32_t* k) {
  *k = fallback;
  if (!present) return StatusOk;
  return toNativeStatus(getIntegerScalar(ctx, 0, false, k));
}
