// complex, imag, isempty and the integer literals of compiled code.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/create.h"

namespace {

// A double argument (plain matrix or N-d double array) and its shape.
struct DoubleArg {
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  // Points at the elements where they lie on the value stack, so it holds only while the argument
  // stays there.
  double* re;
};

int readDoubleArg(EngineContext* ctx, int position, DoubleArg* a) {
  if (getDoubleArray(ctx, position, &a->d, a->dims, &a->count, &a->re, nullptr))
    return ErrorWrongType;
  return StatusOk;
}

// The dimension counts are compared first, so the loop reads only the entries of dims that both
// shapes use.
bool sameShape(const DoubleArg& a, const DoubleArg& b) {
  if (a.d != b.d) return false;
  for (int i = 0; i < a.d; i++)
    if (a.dims[i] != b.dims[i]) return false;
  return true;
}

}  // namespace

int natives::complex(EngineContext* ctx) {
  DoubleArg x, y;
  // Position 0 is the last argument, so the real part, given first, is at position 1.
  int st = readDoubleArg(ctx, 1, &x);
  if (!st) st = readDoubleArg(ctx, 0, &y);
  if (st) return st;
  // A one-element argument is a scalar; other shapes must agree.
  bool xScalar = x.count == 1, yScalar = y.count == 1;
  // Equal counts are not enough: a 1 x 3 and a 3 x 1 argument both have 3 elements but are
  // refused.
  if (!xScalar && !yScalar && !sameShape(x, y)) return ErrorIncompatibleSize;
  // With a scalar x the shape is y's, even when y is scalar too or empty; an empty y gives an
  // empty result and the loop below does not run.
  const DoubleArg& shape = xScalar ? y : x;
  double *re = nullptr, *im = nullptr;
  st = pushDoubleArray(ctx, shape.d, shape.dims, &re, &im);
  if (st) return st;
  // The pushes above may not move the arguments: they lie below.
  for (int i = 0; i < shape.count; i++) {
    storeDouble(re + i, loadDouble(x.re + (xScalar ? 0 : i)));
    storeDouble(im + i, loadDouble(y.re + (yScalar ? 0 : i)));
  }
  // Both arguments go only now, since the loop reads them in place; a failed push returns earlier
  // and leaves them.
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

int natives::imag(EngineContext* ctx) {
  int count = 0;
  double *re = nullptr, *im = nullptr;
  if (getDoubleArray(ctx, 0, nullptr, nullptr, &count, &re, &im)) return ErrorWrongType;
  if (im) {
    // The imaginary elements overwrite the real ones, so dropping the imaginary part afterwards
    // leaves them as a real array of the same shape.
    std::memmove(re, im, size_t(count) * 8);
    return dropImaginaryPart(ctx);
  }
  // A real argument has imaginary part 0 throughout, and all bits clear is 0.0.
  std::memset(re, 0, size_t(count) * 8);
  return StatusOk;
}

int natives::isempty(EngineContext* ctx) {
  if (!isValidPosition(ctx, 0)) return ErrorWrongType;
  int32_t flags = valueFlags(ctx, 0), info = valueInfo(ctx, 0);
  bool empty = false;
  if (isPlainFlags(flags)) {
    // Cells can stand in for elements here: a complex matrix uses two cells per element, but none
    // when it is empty.
    empty = valueCells(ctx, 0) == 0;
  } else if (isArrayBlock(flags, info)) {
    int count = 0;
    if (getValueSize(ctx, 0, nullptr, nullptr, &count)) return ErrorWrongType;
    empty = count == 0;
  } else if (flags == ValueFlagContainer &&
             (info == ContainerKindList || info == ContainerKindStruct)) {
    // A list without elements, a struct without fields: no data at all.
    empty = valueCells(ctx, 0) == 0;
  } else if (flags == ValueFlagContainer && info == ContainerKindCell) {
    int count = 0;
    if (getCellShape(ctx, 0, nullptr, nullptr, &count, nullptr)) return ErrorWrongType;
    empty = count == 0;
  } else if (flags == ValueFlagContainer && info == ContainerKindStructArray) {
    int count = 0;
    if (getValueSize(ctx, 0, nullptr, nullptr, &count)) return ErrorWrongType;
    empty = count == 0;
  } else {
    return ErrorWrongType;
  }
  // The answer is pushed above the argument first, so a failed push leaves the argument in place.
  int st = pushLogicalScalar(ctx, empty ? 1 : 0);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

int pushIntegerLiteral(EngineContext* ctx, int elementSize, bool isUnsigned, int32_t value) {
  static constexpr int32_t one[2] = {1, 1};
  void* data = nullptr;
  int st = pushIntegerArray(ctx, 2, one, elementSize, isUnsigned, &data);
  if (st) return st;
  // Sign extension comes before the cut to the width: -1 becomes 255 as uint8 and
  // 18446744073709551615 as uint64, while 300 as uint8 keeps its low byte, 44.
  storeIntegerElement(data, elementSize, 0, uint64_t(int64_t(value)));
  return StatusOk;
}
