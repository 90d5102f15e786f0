// Size lists of the array creators. Sizes come from no argument (1 x 1), one
// argument (a scalar n for n x n, a size vector, or [] for no dimension) or
// several scalar arguments, one per dimension; doubles truncate toward zero.
// A NaN size is no size at all: an error, never an empty array.
#include "engine/natives/create_sizes.h"

#include <cmath>

#include "engine/core/args.h"

namespace {

// A positive size truncated to int32; a size past the int32 range fits no
// array and marks the list as too large.
int32_t truncateSize(double x, SizeList* out) {
  double t = std::trunc(x);
  if (t <= 2147483647.0) return int32_t(t);
  out->oversize = true;
  return INT32_MAX;
}

void setEmpty(SizeList* out) {
  out->empty = true;
  out->d = 2;
  out->dims[0] = out->dims[1] = 0;
  out->count = 0;
}

// One argument: a scalar n, a size vector or [].
int readOneSizeArgument(EngineContext* ctx, int top, SizeRules rules, SizeList* out) {
  int rows = 0, columns = 0;
  double* re = nullptr;
  int st = getDoubleMatrix(ctx, top, &rows, &columns, &re, nullptr);
  if (st) return st;
  int count = rows * columns;
  if (count == 1) {
    double n = re[0];
    if (std::isnan(n)) return ErrorNonIntegerArg;
    if (n > MaxSquareSize) return ErrorObjTooLarge;
    if (!(n > 0)) {
      setEmpty(out);
      return StatusOk;
    }
    out->d = 2;
    out->dims[0] = out->dims[1] = truncateSize(n, out);
    return StatusOk;
  }
  if (rules != SizeRulesFilled && count > MaxArrayDims) return ErrorObjTooLarge;
  for (int i = 0; i < count; i++)
    if (std::isnan(re[i])) return ErrorNonIntegerArg;
  for (int i = 0; i < count; i++) {
    if (!(std::trunc(re[i]) >= 1)) {
      setEmpty(out);
      return StatusOk;
    }
  }
  if (count > MaxArrayDims) return ErrorObjTooLarge;
  out->d = count;
  for (int i = 0; i < count; i++) out->dims[i] = truncateSize(re[i], out);
  return StatusOk;
}

// Several scalar arguments, the last one read first; a size not greater than
// 0 ends the reading with the empty result.
int readSizeArguments(EngineContext* ctx, int top, int n, SizeList* out) {
  if (n > MaxArrayDims) return ErrorObjTooLarge;
  out->d = n;
  for (int i = 0; i < n; i++) {
    double x = 0;
    int st = getRealScalar(ctx, top + i, &x);
    if (st) return st;
    if (std::isnan(x)) return ErrorNonIntegerArg;
    if (!(x > 0)) {
      setEmpty(out);
      return StatusOk;
    }
    out->dims[n - 1 - i] = truncateSize(x, out);
  }
  return StatusOk;
}

}  // namespace

int readSizeList(EngineContext* ctx, int top, int n, SizeRules rules, bool limitCount,
                 SizeList* out) {
  if (rules != SizeRulesSpecial) {
    for (int p = top; p < top + n; p++)
      if (!isPlainMatrix(ctx, p)) return ErrorWrongType;
  }
  out->empty = false;
  out->oversize = false;
  int st = StatusOk;
  if (n == 0) {
    out->d = 2;
    out->dims[0] = out->dims[1] = 1;
  } else if (n == 1) {
    st = readOneSizeArgument(ctx, top, rules, out);
  } else {
    st = readSizeArguments(ctx, top, n, out);
  }
  if (st || out->empty) return st;
  if (out->oversize) return ErrorObjTooLarge;
  // The count as a double cannot wrap; as an integer it is taken only when
  // it is in range. A dimension of 0 (a size below 1) makes it 0.
  double product = 1;
  for (int i = 0; i < out->d; i++) product *= out->dims[i];
  if (limitCount && product > MaxCreatedElements) return ErrorObjTooLarge;
  out->count = product > MaxCreatedElements ? int64_t(MaxCreatedElements) + 1 : int64_t(product);
  return StatusOk;
}

int pushArrayOfClass(EngineContext* ctx, const SizeList& s, int elementSize, bool isUnsigned,
                     void** data) {
  if (elementSize == ElementSizeDouble) {
    double* re = nullptr;
    int st = pushDoubleArray(ctx, s.d, s.dims, &re, nullptr);
    if (!st) *data = re;
    return st;
  }
  if (elementSize == ElementSizeSingle) {
    float* re = nullptr;
    int st = pushSingleArray(ctx, s.d, s.dims, &re, nullptr);
    if (!st) *data = re;
    return st;
  }
  // The integer pusher answers a count past its limit with a data overflow
  // that no growth can cure.
  if (s.count > MaxIntegerArrayCount) return ErrorObjTooLarge;
  return pushIntegerArray(ctx, s.d, s.dims, elementSize, isUnsigned, data);
}

void storeElementOfClass(void* data, int elementSize, bool isUnsigned, int64_t i, double x) {
  if (elementSize == ElementSizeDouble) {
    storeDouble(static_cast<uint8_t*>(data) + 8 * i, x);
  } else if (elementSize == ElementSizeSingle) {
    float f = float(x);
    std::memcpy(static_cast<uint8_t*>(data) + 4 * i, &f, 4);
  } else {
    bool big =
        isUnsigned && elementSize == 8 && x >= 9223372036854775808.0 && x < 18446744073709551616.0;
    uint64_t bits = big ? uint64_t(x) : uint64_t(truncateToInt64(x));
    storeIntegerElement(data, elementSize, i, bits);
  }
}
