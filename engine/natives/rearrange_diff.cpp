// diff (forward differences along a dimension) and kron.
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/stack_poison.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "engine/natives/rearrange.h"
#include "engine/vm/subscripts.h"

namespace {

// The order argument: [] is 1, one element, not negative; truncated.
int readOrder(EngineContext* ctx, int position, int64_t* order) {
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double* re = nullptr;
  int st = getDoubleArray(ctx, position, &d, dims, &count, &re, nullptr);
  if (st) return toNativeStatus(st);
  if (count == 0) {
    *order = 1;
    return StatusOk;
  }
  if (count > 1) return ErrorBadSize;
  const double x = loadDouble(re);
  if (!(x >= 0)) return ErrorArgOutOfRange;  // negative, or NaN
  *order = x >= 2147483647.0 ? INT32_MAX : int64_t(std::trunc(x));
  return StatusOk;
}

// Differences of every slice of part in place, then the shortened slices
// copied into out. out may be part itself: each element then moves to a
// position at or before its own, among slices already done.
void differenceSlices(double* part, double* out, const int32_t s[3], int64_t order) {
  const int64_t stride = s[1], length = s[2], kept = length - order;
  for (int64_t o = 0; o < s[0]; o++) {
    for (int64_t r = 0; r < stride; r++) {
      double* a = part + o * length * stride + r;
      for (int64_t pass = 1; pass <= order; pass++)
        for (int64_t j = 0; j + pass < length; j++)
          storeDouble(a + j * stride,
                      loadDouble(a + (j + 1) * stride) - loadDouble(a + j * stride));
      double* b = out + o * kept * stride + r;
      for (int64_t j = 0; j < kept; j++) storeDouble(b + j * stride, loadDouble(a + j * stride));
    }
  }
}

}  // namespace

int natives::diff(EngineContext* ctx, int nargin) {
  const int x = nargin - 1;
  if (isObjectValue(ctx, x)) return ErrorWrongType;
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *re = nullptr, *im = nullptr;
  int st = toNativeStatus(getDoubleArray(ctx, x, &d, dims, &count, &re, &im));
  if (st) return st;
  int64_t order = 1;
  if (nargin >= 2) st = readOrder(ctx, nargin - 2, &order);
  if (st) return st;
  int dim = -1;
  if (nargin == 3) {
    int32_t k = 0;
    st = toNativeStatus(getIntegerScalar(ctx, 0, false, &k));
    if (st) return st;
    if (k < 1) return ErrorBadDimension;
    dim = k - 1;
  }
  int32_t s[3];
  getDimensionStrides(d, dims, &dim, s);
  if (order >= s[2]) {
    st = pushEmptyMatrix(ctx);
    if (st) return st;
    dropValuesBelowTop(ctx, 1, nargin);
    return StatusOk;
  }
  int32_t out[MaxArrayDims];
  std::memcpy(out, dims, sizeof(int32_t) * size_t(d));
  if (dim < d) out[dim] = int32_t(s[2] - order);
  if (valueFlags(ctx, x) == 0 && d == 2) {
    // A real matrix: its own cells, a private copy, take the differences
    // and keep the shortened slices, so no second array of its size is made.
    popValues(ctx, nargin - 1);
    differenceSlices(re, re, s, order);
    int32_t* desc = descriptorAt(ctx, 0);
    const int32_t kept = int32_t(int64_t(out[0]) * out[1]);
    ctx->dataUsed -= desc[1] - kept;
    poisonVacatedCells(ctx->dataBase + ctx->dataUsed, desc[1] - kept);
    desc[1] = kept;
    desc[2] = out[1];
    return StatusOk;
  }
  // The result is pushed before x is touched, so an overflow leaves x as it was.
  double *ore = nullptr, *oim = nullptr;
  st = pushDoubleArray(ctx, d, out, &ore, im ? &oim : nullptr);
  if (st) return st;
  differenceSlices(re, ore, s, order);
  if (im && oim) differenceSlices(im, oim, s, order);
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::kron(EngineContext* ctx) {
  int ma = 0, na = 0, mb = 0, nb = 0;
  double *ar = nullptr, *ai = nullptr, *br = nullptr, *bi = nullptr;
  int st = getDoubleMatrix(ctx, 1, &ma, &na, &ar, &ai);
  if (st == 0) st = getDoubleMatrix(ctx, 0, &mb, &nb, &br, &bi);
  if (st) return toNativeStatus(st);
  const int64_t rows = int64_t(ma) * mb, columns = int64_t(na) * nb;
  if (rows > INT32_MAX || columns > INT32_MAX) return ErrorObjTooLarge;
  const bool complex = ai || bi;
  double *re = nullptr, *im = nullptr;
  st = pushDoubleMatrix(ctx, int(rows), int(columns), &re, complex ? &im : nullptr);
  if (st) return st;
  for (int64_t ia = 0; ia < ma; ia++)
    for (int64_t ja = 0; ja < na; ja++) {
      const double xr = loadDouble(ar + ia * na + ja), xi = ai ? loadDouble(ai + ia * na + ja) : 0;
      for (int64_t ib = 0; ib < mb; ib++)
        for (int64_t jb = 0; jb < nb; jb++) {
          const int64_t to = (ia * mb + ib) * columns + ja * nb + jb;
          const double yr = loadDouble(br + ib * nb + jb),
                       yi = bi ? loadDouble(bi + ib * nb + jb) : 0;
          if (ai && bi) {
            storeDouble(re + to, xr * yr - xi * yi);
            storeDouble(im + to, xr * yi + xi * yr);
          } else if (ai) {
            storeDouble(re + to, xr * yr);
            storeDouble(im + to, xi * yr);
          } else if (bi) {
            storeDouble(re + to, xr * yr);
            storeDouble(im + to, xr * yi);
          } else {
            storeDouble(re + to, xr * yr);
          }
        }
    }
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}
