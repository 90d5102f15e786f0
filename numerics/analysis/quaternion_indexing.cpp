// Indexing of quaternion arrays: q(...) through the engine's subsref on each
// component, the fields w, x, y, z and v, assignment to a field in place,
// indexed assignment by a compiled fragment that assigns into each
// component and calls the constructor through builtin, and the values of
// beginning and end inside an index.
#include <cstdint>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/vm/entry.h"
#include "engine/vm/subsref.h"
#include "numerics/analysis/quaternion_array.h"
#include "numerics/analysis/quaternion_builtins.h"

namespace {

// The assignment fragment: nine inputs (s, the components of q, those of
// the value), one output. 40 a b copies the b values from depth a - b up,
// 41 a b brings the b deepest of the top a to the top, 95 is subsasgn, 33
// pushes a 16-bit string and 315 calls builtin.
constexpr uint16_t AssignFragment[] = {
    41, 8,  1,   40,  9,   1,   41,  6,   1,   95,                 // w
    41, 8,  7,   41,  6,   1,   40,  7,   1,   41,  5,   1,   95,  // x
    41, 6,  5,   41,  4,   1,   40,  5,   1,   41,  4,   1,   95,  // y
    41, 4,  3,   41,  2,   1,   41,  3,   2,   95,                 // z
    33, 10, 'q', 'u', 'a', 't', 'e', 'r', 'n', 'i', 'o', 'n', 41, 5, 4, 315, 5, 1};
static_assert(sizeof AssignFragment / sizeof AssignFragment[0] == 64);

enum class IndexKind { Paren, Dot, Other };

// The "type" field of the index struct at position.
int readIndexKind(EngineContext* ctx, int position, IndexKind* kind) {
  int st = pushStructField(ctx, position, "type", 4);
  if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
  char text[4];
  int length = 0;
  st = getByteString(ctx, 0, text, sizeof text, &length);
  popValues(ctx, 1);
  *kind = IndexKind::Other;
  if (st == 0 && length == 2 && text[0] == '(' && text[1] == ')') *kind = IndexKind::Paren;
  if (st == 0 && length == 1 && text[0] == '.') *kind = IndexKind::Dot;
  return StatusOk;
}

// The field named by "subs" of the index struct at position: 0 to 3 for
// w, x, y, z, 4 for v, -1 for any other.
int readFieldIndex(EngineContext* ctx, int position, int* field) {
  int st = pushStructField(ctx, position, "subs", 4);
  if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
  char text[4];
  int length = 0;
  st = getByteString(ctx, 0, text, sizeof text, &length);
  popValues(ctx, 1);
  *field = -1;
  if (st != 0 || length != 1) return StatusOk;
  const char* names = "wxyzv";
  const char* at = std::strchr(names, text[0]);
  if (at != nullptr && text[0] != 0) *field = int(at - names);
  return StatusOk;
}

int readField(EngineContext* ctx, int nargin, const QuaternionParts& q) {
  int field = -1;
  int st = readFieldIndex(ctx, 0, &field);
  if (st) return st;
  if (field < 0) return ErrorUndefinedField;
  if (field == 4) {
    st = pushStackedComponents(ctx, q, 1, 3);
  } else {
    // One component keeps q's dimensions.
    double* out = nullptr;
    st = pushDoubleArray(ctx, q.ndims, q.dims, &out, nullptr);
    if (st == 0 && q.count > 0) std::memcpy(out, q.c[field], sizeof(double) * size_t(q.count));
  }
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int assignField(EngineContext* ctx, int nargin, const QuaternionParts& q) {
  int field = -1;
  int st = readFieldIndex(ctx, 1, &field);
  if (st) return st;
  if (field < 0 || field > 3) return ErrorUndefinedField;
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *re = nullptr, *im = nullptr;
  if (getDoubleArray(ctx, 0, &d, dims, &count, &re, &im) != 0) return ErrorWrongType;
  if (count != 1) {
    if (d != q.ndims) return ErrorIncompatibleSize;
    for (int i = 0; i < d; i++)
      if (dims[i] != q.dims[i]) return ErrorIncompatibleSize;
  }
  double* c = q.c[field];
  for (int i = 0; i < q.count; i++) c[i] = re[count == 1 ? 0 : i];
  popValues(ctx, nargin - 1);
  return StatusOk;
}

// s, the components of q and of the value go to the fragment in place of
// the arguments; the room for all of it is checked before the arguments go.
int assignIndexed(EngineContext* ctx) {
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  int st = copyValuesToTop(ctx, 1, 1);
  if (st == 0) st = pushQuaternionComponents(ctx, 3);
  if (st == 0) st = pushQuaternionComponents(ctx, 5);
  constexpr int32_t units = sizeof AssignFragment / sizeof AssignFragment[0];
  if (st == 0) st = checkCodeFragmentRoom(ctx, units, 0);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
  }
  dropValuesBelowTop(ctx, 9, 3);
  return runCodeFragment(ctx, AssignFragment, units, 9, 1, 0, 0, true);
}

}  // namespace

int natives::quaternionSubsref(EngineContext* ctx, int nargin, int, void*) {
  QuaternionParts q;
  if (getQuaternionParts(ctx, 1, &q) != 0) return ErrorWrongType;
  IndexKind kind;
  int st = readIndexKind(ctx, 0, &kind);
  if (st) return st;
  if (kind == IndexKind::Dot) return readField(ctx, nargin, q);
  if (kind != IndexKind::Paren) return ErrorWrongVariableType;
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  st = pushQuaternionComponents(ctx, 1);
  for (int k = 0; k < 4 && st == 0; k++) {
    rotateTopValues(ctx, 4, 1);
    st = copyValuesToTop(ctx, 4, 1);
    if (st == 0) st = subsref(ctx);
  }
  if (st == 0) st = joinQuaternionComponents(ctx);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::quaternionSubsasgn(EngineContext* ctx, int nargin, int, void*) {
  QuaternionParts q;
  if (getQuaternionParts(ctx, 2, &q) != 0) return ErrorWrongType;
  IndexKind kind;
  int st = readIndexKind(ctx, 1, &kind);
  if (st) return st;
  if (kind == IndexKind::Dot) return assignField(ctx, nargin, q);
  if (kind != IndexKind::Paren) return ErrorWrongVariableType;
  return assignIndexed(ctx);
}

int natives::quaternionBeginning(EngineContext* ctx, int nargin, int, void* data) {
  QuaternionParts q;
  if (getQuaternionParts(ctx, 2, &q) != 0) return ErrorWrongType;
  double value = 1;
  if (reinterpret_cast<intptr_t>(data) == 'e') {
    int32_t n = 0, k = 0;
    int st = getIntegerScalar(ctx, 0, false, &n);
    if (st == 0) st = getIntegerScalar(ctx, 1, false, &k);
    if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
    if (n == 1)
      value = q.count;
    else if (k < 1)
      return ErrorBadDimension;
    else
      value = k > q.ndims ? (q.count > 0 ? 1 : 0) : q.dims[k - 1];
  }
  int st = pushRealScalar(ctx, value);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
