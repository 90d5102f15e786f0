// The element-wise call of the bit built-ins: kinds checked before anything
// changes, arguments converted in place, scalar expansion and the place of
// the result.
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "engine/text/bitops_internal.h"

namespace bits {

int readBitArray(EngineContext* ctx, int position, BitArray* a) {
  *a = BitArray{};
  if (readArrayView(ctx, position, &a->view) != StatusOk) return ErrorWrongType;
  if (a->view.cls == 's') return ErrorWrongTypeInternal;
  a->view.im = nullptr;
  a->isDouble = a->view.cls == 'd';
  a->bits = a->isDouble ? 32 : 8 * a->view.size;
  a->data = a->view.re;
  return StatusOk;
}

namespace {

// Bit numbers, shifts and widths are whole numbers: a fraction, NaN or an
// infinity is refused (truncated, NaN shifted by nothing and -Inf by the
// lowest 32-bit number).
int checkWholeNumbers(EngineContext* ctx, int position) {
  ArrayView v;
  if (readArrayView(ctx, position, &v) != StatusOk) return ErrorWrongType;
  if (v.cls != 'd' && v.cls != 's') return StatusOk;
  for (int i = 0; i < v.count; i++) {
    double x;
    if (v.cls == 'd') {
      std::memcpy(&x, v.re + 8 * i, 8);
    } else {
      float f;
      std::memcpy(&f, v.re + 4 * i, 4);
      x = f;
    }
    if (!(std::floor(x) == x) || std::fabs(x) > 2147483647.0) return ErrorNonIntegerArg;
  }
  return StatusOk;
}

}  // namespace

int prepareBitCall(EngineContext* ctx, int nargin, const char* kinds, BitCall* c) {
  *c = BitCall{};
  c->nargin = nargin;
  if (nargin < 1 || nargin > 3 || !isValidPosition(ctx, nargin - 1)) return ErrorWrongType;
  if (checkArgumentSignature(ctx, nargin, nullptr) != StatusOk) return ErrorWrongType;
  const int first = nargin - 1;
  int st = readBitArray(ctx, first, &c->a);
  if (st) return st;
  for (int p = first - 1; p >= 0; p--) {
    ArrayView v;
    if (readArrayView(ctx, p, &v) != StatusOk) return ErrorWrongType;
  }
  // A char or logical A works on its stored bits, and its result could not
  // be a valid char or logical value: it takes the unsigned class of its
  // width.
  if (c->a.view.cls == 'c' || c->a.view.cls == 'l') {
    st = convertArgToIntegerType(ctx, first, c->a.view.size, true, false);
    if (st) return toNativeStatus(st);
  }
  for (int k = 0; k < first; k++) {
    int p = first - 1 - k;
    if (kinds[k] == BitArgInt32) {
      st = checkWholeNumbers(ctx, p);
      if (st) return st;
    }
    st = kinds[k] == BitArgLogical ? convertArgToLogical(ctx, p)
                                   : convertArgToIntegerType(ctx, p, 4, false, false);
    if (st) return toNativeStatus(st);
  }
  double* re[3];
  void* data[3];
  int size[3];
  bool isUnsigned[3], nonScalar[3];
  st = getArgsWithCommonSize(ctx, nargin, &c->d, c->dims, &c->count, re, nullptr, nullptr, nullptr,
                             data, size, isUnsigned, nonScalar);
  if (st) return toNativeStatus(st);
  st = readBitArray(ctx, first, &c->a);
  if (st) return st;
  c->aScalar = c->a.view.count == 1;
  for (int k = 0; k < first; k++) {
    int p = first - 1 - k;
    c->arg[k] = static_cast<const uint8_t*>(data[p]);
    c->argScalar[k] = !nonScalar[p];
  }
  return StatusOk;
}

int checkBitNumbers(const BitCall& c, int k, int limit) {
  int64_t n = c.argScalar[k] ? 1 : c.count;
  for (int64_t i = 0; i < n; i++) {
    int32_t bit = argInt32(c, k, i);
    if (bit < 1 || bit > limit) return ErrorIndexOutOfRange;
  }
  return StatusOk;
}

int placeBitResult(EngineContext* ctx, BitCall* c) {
  c->inPlace = c->a.view.count == c->count;
  if (c->inPlace) {
    c->out = c->a.data;
    return StatusOk;
  }
  return pushArrayLike(ctx, c->a.view, c->d, c->dims, &c->out, nullptr);
}

int finishBitCall(EngineContext* ctx, const BitCall& c) {
  if (c.inPlace) {
    popValues(ctx, c.nargin - 1);
  } else {
    dropValuesBelowTop(ctx, 1, c.nargin);
  }
  return c.a.isDouble ? dropImaginaryPart(ctx) : StatusOk;
}

}  // namespace bits
