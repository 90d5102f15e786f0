// Joining lists, cells, structs and struct arrays. Each container is stood
// in for by an int32 array shaped like it (a list as 1 x n, a struct as
// 1 x 1) holding where each of its elements starts on the data stack; those
// arrays are joined as arrays are, so containers obey exactly the same shape
// rules, and the joined array then names the elements of the result in
// order. Structs first get the union of all field names, in one order.
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "engine/natives/concat_internal.h"
#include "engine/natives/concat_records.h"
#include "engine/vm/subscripts.h"

namespace {

// ---- field union of structs ----

// Field records of the first element of the struct or struct array at a
// position (none when it has no element).
int firstElementFields(EngineContext* ctx, int position, const uint64_t** fields, int* f) {
  int count;
  ContainerElementHeader* first;
  int st = getContainerShape(ctx, position, 's', nullptr, nullptr, &count, f, &first);
  if (st) return st;
  if (count == 0) *f = 0;
  *fields = reinterpret_cast<const uint64_t*>(first);
  return StatusOk;
}

// Appends to keys[0..*u) the field names of the values at positions from..to,
// visited from the top down, each one's fields in order; names met before
// are skipped. The result's fields are therefore the last value's, then the
// names only earlier values have.
void gatherFieldUnion(EngineContext* ctx, int from, int to, uint8_t* keys, int* u) {
  for (int p = from; p <= to; p++) {
    const uint64_t* rec;
    int f;
    if (firstElementFields(ctx, p, &rec, &f)) continue;
    for (int i = 0; i < f; i++, rec += recordCells(rec)) {
      const NameKey key = loadRecordHeader(rec).key;
      bool seen = false;
      for (int j = 0; j < *u && !seen; j++) seen = loadInt32(keys + 4 * j) == key;
      if (!seen) storeInt32(keys + 4 * (*u)++, key);
    }
  }
}

int countFields(EngineContext* ctx, int k, int64_t* total) {
  *total = 0;
  for (int p = 0; p < k; p++) {
    const uint64_t* rec;
    int f;
    int st = firstElementFields(ctx, p, &rec, &f);
    if (st) return st;
    *total += f;
  }
  return StatusOk;
}

// True when the value at position p has exactly the u fields of keys.
bool hasFieldsInOrder(EngineContext* ctx, int p, const uint8_t* keys, int u) {
  const uint64_t* rec;
  int f;
  if (firstElementFields(ctx, p, &rec, &f) || f != u) return false;
  for (int i = 0; i < u; i++, rec += recordCells(rec))
    if (loadRecordHeader(rec).key != loadInt32(keys + 4 * i)) return false;
  return true;
}

// Conforms the value at position p (>= 1) to the union, which lies on top:
// the value is brought over it, conformed and put back. A value that already
// matches is not moved.
int conformAt(EngineContext* ctx, int p, int u) {
  if (hasFieldsInOrder(ctx, p, blockElements(dataAt(ctx, 0)), u)) return StatusOk;
  rotateTopValues(ctx, p + 1, 1);
  const void* block = dataAt(ctx, 1);
  int st = conformStructFields(ctx, reinterpret_cast<const NameKey*>(blockElements(block)), u);
  rotateTopValues(ctx, p + 1, p);
  return st;
}

// Gives the top k structs the union of their fields; *u receives its size.
int conformToFieldUnion(EngineContext* ctx, int k, int* u) {
  *u = 0;
  int64_t total;
  int st = countFields(ctx, k, &total);
  if (st || total == 0) return st;
  if (total > MaxIntegerArrayCount) return ErrorObjTooLarge;
  const int32_t dims[2] = {1, int32_t(total)};
  void* keys;
  st = pushIntegerArray(ctx, 2, dims, 4, false, &keys);
  if (st) return st;
  gatherFieldUnion(ctx, 1, k, static_cast<uint8_t*>(keys), u);
  for (int p = 1; p <= k && !st; p++) st = conformAt(ctx, p, *u);
  popValues(ctx, 1);
  return st;
}

}  // namespace

int joinContainersOnTop(EngineContext* ctx, int k, int d) {
  int fields = -1;
  if (isStructOrStructArray(ctx, 0)) {
    int st = conformToFieldUnion(ctx, k, &fields);
    if (st) return st;
  }
  // The values are walked from the deepest up with their descriptors and
  // data side by side (finding each by its position would walk all the
  // values above it), each one's array pushed above them all. On failure
  // the arrays are discarded, so that the values (already conformed) are
  // again the top k.
  const int32_t descTop = ctx->descTop;
  const int32_t dataUsed = ctx->dataUsed;
  const int32_t* desc = descriptorAt(ctx, k - 1);
  const uint64_t* data = dataAt(ctx, k - 1);
  int st = StatusOk;
  for (int i = 0; i < k && !st; i++, data += desc[1], desc += 3)
    st = buildListElementOffsetsOf(ctx, desc, data, true);
  if (!st) st = joinArraysOnTop(ctx, k, d);
  if (!st) st = selectContainerElements(ctx, -1, 0, fields);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  dropValuesBelowTop(ctx, 1, k + 1);
  return StatusOk;
}
