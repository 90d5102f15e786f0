// Quaternion array blocks: pushing, reading, and the split into and join of
// the four double components that the array methods work on.
#include "numerics/analysis/quaternion_array.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"

namespace {

// Largest element count whose block size in bytes fits an int.
constexpr int64_t MaxQuaternionCount = (INT32_MAX / 8 - 16) / 4;

// Dimensions with trailing 1s beyond the second dropped; null: 1 x 1.
int normaliseDims(int ndims, const int32_t* dims, int32_t* out) {
  // Both entries start at 1 so that a null shape reads as 1 x 1 and a single dimension of 5
  // becomes 5 x 1.
  out[0] = out[1] = 1;
  if (dims == nullptr || ndims <= 0) return 2;
  if (ndims > MaxArrayDims) ndims = MaxArrayDims;
  for (int i = 0; i < ndims; i++) out[i] = dims[i];
  // With 3 x 4 x 1 x 1, n falls from 4 to 2; 3 x 4 x 1 x 2 keeps all four, as only trailing 1s go.
  int n = ndims < 2 ? 2 : ndims;
  while (n > 2 && out[n - 1] == 1) n--;
  return n;
}

// Undoes every push made since the two marks were read; both must go back together.
void restoreStack(EngineContext* ctx, int32_t descTop, int32_t dataUsed) {
  ctx->descTop = descTop;
  ctx->dataUsed = dataUsed;
}

}  // namespace

// Writes only the header and sets the pointers in q; the caller has to fill the four components.
int pushQuaternionParts(EngineContext* ctx, int ndims, const int32_t* dims, QuaternionParts* q) {
  int32_t shape[MaxArrayDims];
  int n = normaliseDims(ndims, dims, shape);
  int64_t count = 1;
  // Testing after each factor keeps the running product small enough that the next 32-bit factor
  // cannot overflow 64 bits, and the byte size below fits an int. A zero dimension gives a block
  // with a header and no elements.
  for (int i = 0; i < n; i++) {
    if (shape[i] < 0) return ErrorBadSize;
    count *= shape[i];
    if (count > MaxQuaternionCount) return ErrorObjTooLarge;
  }
  const int32_t headerCells = quaternionHeaderCells(n);
  void* data = nullptr;
  int st = pushExtensionObject(ctx, int(8 * (headerCells + 4 * count)), &data);
  if (st) return st;
  QuaternionArray h{};
  h.ndims = n;
  h.count = int32_t(count);
  h.headerCells = headerCells;
  std::memcpy(h.dims, shape, sizeof(int32_t) * size_t(n));
  std::memcpy(data, &h, size_t(8 * headerCells));
  q->ndims = n;
  std::memcpy(q->dims, shape, sizeof(int32_t) * size_t(n));
  q->count = int(count);
  auto* cells = static_cast<double*>(data) + headerCells;
  // The components lie end to end: with count 3, x starts 3 doubles after w and z 9 after.
  // pushStackedComponents relies on this.
  for (int k = 0; k < 4; k++) q->c[k] = cells + k * count;
  return StatusOk;
}

int pushQuaternionArray(EngineContext* ctx, int ndims, const int32_t* dims, double** w, double** x,
                        double** y, double** z) {
  QuaternionParts q;
  int st = pushQuaternionParts(ctx, ndims, dims, &q);
  if (st) return st;
  double** out[4] = {w, x, y, z};
  for (int k = 0; k < 4; k++)
    if (out[k] != nullptr) *out[k] = q.c[k];
  return StatusOk;
}

// The pointers returned lead into the stack value's own block, so writing through them changes
// that value in place. Any failure is reported as ErrorWrongTypeInternal.
int getQuaternionParts(EngineContext* ctx, int position, QuaternionParts* q) {
  int bytes = 0;
  void* data = nullptr;
  int st = getExtensionObject(ctx, position, &bytes, &data);
  if (st) return ErrorWrongTypeInternal;
  QuaternionArray h;
  if (bytes < 24) return ErrorWrongTypeInternal;
  // Only the fixed fields ahead of the dimensions are read first; ndims must pass the range check
  // before it sizes the copy of dims.
  std::memcpy(&h, data, 12);
  if (h.ndims < 2 || h.ndims > MaxArrayDims || h.headerCells != quaternionHeaderCells(h.ndims) ||
      int64_t(8) * (h.headerCells + 4 * int64_t(h.count)) > bytes)
    return ErrorWrongTypeInternal;
  q->ndims = h.ndims;
  std::memcpy(q->dims, static_cast<const uint8_t*>(data) + 12, sizeof(int32_t) * size_t(h.ndims));
  q->count = h.count;
  auto* cells = static_cast<double*>(data) + h.headerCells;
  for (int k = 0; k < 4; k++) q->c[k] = cells + int64_t(k) * h.count;
  return StatusOk;
}

// Any output pointer may be null when its value is not wanted; a dims array needs room for the
// value's ndims entries.
int getQuaternionArray(EngineContext* ctx, int position, int* ndims, int32_t* dims, int* count,
                       double** w, double** x, double** y, double** z) {
  QuaternionParts q;
  int st = getQuaternionParts(ctx, position, &q);
  if (st) return st;
  if (ndims != nullptr) *ndims = q.ndims;
  if (dims != nullptr) std::memcpy(dims, q.dims, sizeof(int32_t) * size_t(q.ndims));
  if (count != nullptr) *count = q.count;
  double** out[4] = {w, x, y, z};
  for (int k = 0; k < 4; k++)
    if (out[k] != nullptr) *out[k] = q.c[k];
  return StatusOk;
}

bool isQuaternionValue(EngineContext* ctx, int position) {
  QuaternionParts q;
  return getQuaternionParts(ctx, position, &q) == StatusOk;
}

// Entries past ndims are never read, so they may be unset. Equal counts are not enough: 2 x 3
// differs from 3 x 2.
bool sameQuaternionShape(const QuaternionParts& a, const QuaternionParts& b) {
  if (a.ndims != b.ndims) return false;
  for (int i = 0; i < a.ndims; i++)
    if (a.dims[i] != b.dims[i]) return false;
  return true;
}

int pushQuaternionComponents(EngineContext* ctx, int position) {
  // Marks taken before the first push, so that a failure at a later component also removes the
  // ones already pushed.
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  bool isQuaternion = isQuaternionValue(ctx, position);
  for (int k = 0; k < 4; k++) {
    // The source moves one position down with every component pushed.
    QuaternionParts q;
    double* im = nullptr;
    int st = isQuaternion
                 ? getQuaternionParts(ctx, position + k, &q)
                 : getDoubleArray(ctx, position + k, &q.ndims, q.dims, &q.count, &q.c[0], &im);
    double* out = nullptr;
    if (st == 0) st = pushDoubleArray(ctx, q.ndims, q.dims, &out, nullptr);
    if (st) {
      restoreStack(ctx, descTop, dataUsed);
      return st;
    }
    if (q.count == 0) continue;
    // A double array supplies w alone; its x, y and z are written as zeros.
    if (isQuaternion || k == 0)
      std::memcpy(out, q.c[isQuaternion ? k : 0], sizeof(double) * size_t(q.count));
    else
      std::memset(out, 0, sizeof(double) * size_t(q.count));
  }
  return StatusOk;
}

int joinQuaternionComponents(EngineContext* ctx) {
  QuaternionParts in[4];
  for (int k = 0; k < 4; k++) {
    double* im = nullptr;
    QuaternionParts& p = in[k];
    // w was pushed first and lies deepest, at position 3, with z on top at 0.
    int st = getDoubleArray(ctx, 3 - k, &p.ndims, p.dims, &p.count, &p.c[0], &im);
    if (st) return st;
    if (k > 0 && !sameQuaternionShape(in[0], p)) return ErrorIncompatibleSize;
  }
  QuaternionParts q;
  int st = pushQuaternionParts(ctx, in[0].ndims, in[0].dims, &q);
  if (st) return st;
  for (int k = 0; k < 4; k++)
    if (q.count > 0) std::memcpy(q.c[k], in[k].c[0], sizeof(double) * size_t(q.count));
  // The inputs go only now, since the copies above read from their data.
  dropValuesBelowTop(ctx, 1, 4);
  return StatusOk;
}

// The caller must keep first + n within the four components; first = 1 with n = 3 selects x, y and
// z.
int pushStackedComponents(EngineContext* ctx, const QuaternionParts& q, int first, int n) {
  if (q.ndims >= MaxArrayDims) return ErrorObjTooLarge;
  if (q.count == 0) return pushEmptyMatrix(ctx);
  int32_t dims[MaxArrayDims];
  int d = q.ndims;
  std::memcpy(dims, q.dims, sizeof(int32_t) * size_t(d));
  // An m x 1 q gives one row per element; otherwise the components are the
  // slices along the new last dimension, which lie one after the other.
  const bool rows = d == 2 && dims[1] == 1 && dims[0] > 1;
  // A 1 x 1 q gives an n x 1 column, while a 2 x 3 q with n = 4 gives 2 x 3 x 4.
  if (d == 2 && dims[1] == 1) {
    dims[1] = dims[0] == 1 ? 1 : n;
    if (dims[0] == 1) dims[0] = n;
  } else {
    dims[d++] = n;
  }
  double* out = nullptr;
  int st = pushDoubleArray(ctx, d, dims, &out, nullptr);
  if (st) return st;
  if (!rows) {
    // One copy spans all n components because they are adjacent: a 2 x 3 q with n = 3 moves 18
    // doubles.
    std::memcpy(out, q.c[first], sizeof(double) * size_t(n) * size_t(q.count));
    return StatusOk;
  }
  for (int i = 0; i < q.count; i++)
    for (int k = 0; k < n; k++) out[int64_t(n) * i + k] = q.c[first + k][i];
  return StatusOk;
}
