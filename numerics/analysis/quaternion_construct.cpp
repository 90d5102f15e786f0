// The constructors quaternion and rpy2q, the type test isquaternion and the
// conversion double.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/element_args.h"
#include "numerics/analysis/quaternion_array.h"
#include "numerics/analysis/quaternion_builtins.h"
#include "numerics/analysis/quaternion_math.h"

namespace {

// A double argument: its shape and its real part.
struct DoubleArg {
  int ndims;
  int32_t dims[MaxArrayDims];
  int count;
  double* re;
  double* im;
};

int readDoubleArg(EngineContext* ctx, int position, DoubleArg* a) {
  return getDoubleArray(ctx, position, &a->ndims, a->dims, &a->count, &a->re, &a->im);
}

bool sameShape(const DoubleArg& a, const DoubleArg& b) {
  if (a.ndims != b.ndims) return false;
  for (int i = 0; i < a.ndims; i++)
    if (a.dims[i] != b.dims[i]) return false;
  return true;
}

void copyOrZero(double* out, const double* in, int count) {
  if (count <= 0) return;
  if (in != nullptr)
    std::memcpy(out, in, sizeof(double) * size_t(count));
  else
    std::memset(out, 0, sizeof(double) * size_t(count));
}

// Where the x, y and z parts of quaternion(s, v) lie in v: element i of
// part k is v[offset[k] + stride * i].
struct VectorLayout {
  int offset[3];
  int stride;
};

int vectorLayout(const DoubleArg& s, const DoubleArg& v, VectorLayout* l) {
  if (v.ndims == 2) {
    // A matrix: s has at most one column, v three elements per element of s.
    if (s.ndims != 2 || s.dims[1] > 1 || int64_t(v.count) != 3 * int64_t(s.count) ||
        (v.dims[0] != s.dims[0] && s.dims[0] != 1))
      return ErrorIncompatibleSize;
    if (v.dims[1] == 3) {
      // Row i of v holds the vector part of element i (rows are stored
      // one after the other).
      *l = {{0, 1, 2}, 3};
      return StatusOk;
    }
    *l = {{0, s.count, 2 * s.count}, 1};
    return StatusOk;
  }
  // One dimension more than s, of size 3: the three slices along it.
  if (v.ndims != s.ndims + 1) return ErrorIncompatibleSize;
  if (v.dims[v.ndims - 1] != 3) return ErrorBadSize;
  for (int i = 0; i < s.ndims; i++)
    if (v.dims[i] != s.dims[i]) return ErrorIncompatibleSize;
  *l = {{0, s.count, 2 * s.count}, 1};
  return StatusOk;
}

int constructFromScalarAndVector(EngineContext* ctx) {
  DoubleArg s, v;
  int st = readDoubleArg(ctx, 1, &s);
  if (st == 0) st = readDoubleArg(ctx, 0, &v);
  if (st) return toNativeStatus(st);
  VectorLayout l;
  st = vectorLayout(s, v, &l);
  if (st) return st;
  QuaternionParts q;
  st = pushQuaternionParts(ctx, s.ndims, s.dims, &q);
  if (st) return st;
  copyOrZero(q.c[0], s.re, q.count);
  for (int k = 0; k < 3; k++)
    for (int i = 0; i < q.count; i++) q.c[k + 1][i] = v.re[l.offset[k] + int64_t(l.stride) * i];
  return StatusOk;
}

// Three inputs x, y, z or four w, x, y, z of one shape.
int constructFromComponents(EngineContext* ctx, int nargin) {
  DoubleArg a[4];
  for (int k = 0; k < nargin; k++) {
    int st = readDoubleArg(ctx, nargin - 1 - k, &a[k]);
    if (st) return toNativeStatus(st);
    if (k > 0 && !sameShape(a[0], a[k])) return ErrorIncompatibleSize;
  }
  QuaternionParts q;
  int st = pushQuaternionParts(ctx, a[0].ndims, a[0].dims, &q);
  if (st) return st;
  int first = 4 - nargin;
  for (int k = 0; k < 4; k++) copyOrZero(q.c[k], k < first ? nullptr : a[k - first].re, q.count);
  return StatusOk;
}

int constructFromOne(EngineContext* ctx) {
  DoubleArg a;
  int st = readDoubleArg(ctx, 0, &a);
  if (st) return toNativeStatus(st);
  QuaternionParts q;
  st = pushQuaternionParts(ctx, a.ndims, a.dims, &q);
  if (st) return st;
  copyOrZero(q.c[0], a.re, q.count);
  copyOrZero(q.c[1], a.im, q.count);
  copyOrZero(q.c[2], nullptr, q.count);
  copyOrZero(q.c[3], nullptr, q.count);
  return StatusOk;
}

}  // namespace

int natives::quaternion(EngineContext* ctx, int nargin, int, void*) {
  if (nargin == 1 && isQuaternionValue(ctx, 0)) return StatusOk;
  int st = checkArgumentSignature(ctx, nargin, "[AAAA");
  if (st) return ErrorWrongType;
  switch (nargin) {
    case 0: {
      QuaternionParts q;
      st = pushQuaternionParts(ctx, 0, nullptr, &q);
      if (st == 0)
        for (int k = 0; k < 4; k++) q.c[k][0] = 0;
      return st;
    }
    case 1:
      st = constructFromOne(ctx);
      break;
    case 2:
      st = constructFromScalarAndVector(ctx);
      break;
    default:
      st = constructFromComponents(ctx, nargin);
      break;
  }
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::isquaternion(EngineContext* ctx, int nargin, int, void*) {
  int st = pushLogicalScalar(ctx, isQuaternionValue(ctx, 0) ? 1 : 0);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::rpy2q(EngineContext* ctx, int nargin, int, void*) {
  ElementArgs a;
  int st = readElementArgs(ctx, 3, &a);
  if (st) return st;
  QuaternionParts q;
  st = pushQuaternionParts(ctx, a.d, a.dims, &q);
  if (st) return st;
  for (int i = 0; i < q.count; i++) {
    Quaternion r = convertRpyToQuaternion(a.at(2, i), a.at(1, i), a.at(0, i));
    q.c[0][i] = r.w;
    q.c[1][i] = r.x;
    q.c[2][i] = r.y;
    q.c[3][i] = r.z;
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::quaternionDouble(EngineContext* ctx, int nargin, int, void*) {
  QuaternionParts q;
  int st = getQuaternionParts(ctx, 0, &q);
  if (st) return ErrorWrongType;
  st = pushStackedComponents(ctx, q, 0, 4);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
