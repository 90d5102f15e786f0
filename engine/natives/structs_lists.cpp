// rmfield, struct2cell, list2num and replist: containers changed in place by
// moving whole element records.
#include <algorithm>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "engine/natives/natives.h"
#include "engine/natives/rearrange.h"
#include "engine/natives/structs.h"
#include "engine/natives/structs_internal.h"

namespace {

// The struct array's dimension element: m values, the last the field count.
uint8_t* dimBlock(uint64_t* data) {
  return reinterpret_cast<uint8_t*>(data + ContainerHeaderCells);
}
int dimValues(uint64_t* data) { return loadInt32(dimBlock(data) + 12); }

// Removes, in place, every record carrying one of the n keys (sorted) from
// the struct or struct array on top (validated by the caller), in one pass.
void removeFieldRecords(EngineContext* ctx, const NameKey* keys, int n) {
  int32_t* d = descriptorAt(ctx, 0);
  uint64_t* data = dataAt(ctx, 0);
  uint64_t* const end = data + d[1];
  const bool array = d[2] == ContainerKindStructArray;
  uint64_t* rec = array ? data + recordCells(data) : data;
  int32_t fields = array ? loadInt32(dimBlock(data) + 12 + 4 * dimValues(data)) : 0;
  int32_t removedInFirst = 0;
  uint64_t* out = rec;
  int64_t walked = 0;
  for (int32_t i = 0; rec < end; i++, walked++) {
    int64_t cells = recordCells(rec);
    if (std::binary_search(keys, keys + n, loadRecordHeader(rec).key)) {
      if (i < fields) removedInFirst++;
    } else {
      if (out != rec) std::memmove(out, rec, size_t(cells) * 8);
      out += cells;
    }
    rec += cells;
  }
  containerRecordSteps += walked;
  if (array) storeInt32(dimBlock(data) + 12 + 4 * dimValues(data), fields - removedInFirst);
  ctx->dataUsed -= int32_t(end - out);
  d[1] = int32_t(out - data);
}

}  // namespace

int natives::rmfield(EngineContext* ctx) {
  if (!isValidPosition(ctx, 1)) return ErrorIllegal;
  int fields = 0;
  int st = getContainerShape(ctx, 1, 's', nullptr, nullptr, nullptr, &fields, nullptr);
  if (st) return toNativeStatus(st);
  if (!isListOrCell(ctx, 0)) {
    if (checkArgumentSignature(ctx, 1, "S")) return ErrorWrongType;
    NameKey key = 0;
    st = lookupFieldNameAt(ctx, 0, &key);
    if (st) return toNativeStatus(st);
    // s comes above its name and shrinks on top.
    rotateTopValues(ctx, 2, 1);
    if (key) removeFieldRecords(ctx, &key, 1);
    dropValuesBelowTop(ctx, 1, 1);
    return StatusOk;
  }
  // Names are checked before anything moves.
  int records = 0;
  ContainerElementHeader* first = nullptr;
  st = getContainerElements(ctx, 0, &records, &first);
  if (st) return toNativeStatus(st);
  uint64_t* rec = reinterpret_cast<uint64_t*>(first);
  if (descriptorAt(ctx, 0)[2] == ContainerKindCell) {
    rec += recordCells(rec);
    records--;
  }
  for (int i = 0; i < records; i++, rec += recordCells(rec)) {
    ContainerElementHeader h = loadRecordHeader(rec);
    if (h.flags != ValueFlagTypedBlock || h.info != BlockKindCharArray) return ErrorWrongType;
  }
  if (records == 0) {
    popValues(ctx, 1);
    return StatusOk;
  }
  // The keys of all the names under them, then every record carrying one
  // goes in one pass: [s, keys, names] -> [s, keys] -> [keys, s].
  const int32_t dims[2] = {records, 1};
  void* scratch = nullptr;
  st = pushIntegerArray(ctx, 2, dims, 4, false, &scratch);
  if (st) return st;
  const int64_t header = static_cast<uint64_t*>(scratch) - dataAt(ctx, 0);
  rotateTopValues(ctx, 2, 1);
  int k = 0;
  st = explodeContainer(ctx, &k);
  if (st) return toNativeStatus(st);
  NameKey* keys = reinterpret_cast<NameKey*>(dataAt(ctx, k) + header);
  int n = 0;
  for (int i = 0; i < k; i++) {
    NameKey key = 0;
    st = lookupFieldNameAt(ctx, 0, &key);
    if (st) return toNativeStatus(st);
    if (key) keys[n++] = key;
    popValues(ctx, 1);
  }
  std::sort(keys, keys + n);
  rotateTopValues(ctx, 2, 1);
  removeFieldRecords(ctx, reinterpret_cast<const NameKey*>(dataAt(ctx, 1) + header), n);
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

namespace {

// A struct array of d1 x d2 x ... becomes an F x d1 x d2 x ... cell: read as
// a cell [d2, F, d1, ...], then permuted.
int structArrayToCell(EngineContext* ctx) {
  if (!hasDescriptorRoom(ctx) || !hasDataRoom(ctx, 4)) return ErrorDataOverflow;
  int st = exchangeCellAndStructArray(ctx, 0, true);
  if (st) return st;
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  double* re = nullptr;
  st = pushDoubleMatrix(ctx, 1, 3, &re, nullptr);
  if (st == 0) {
    re[0] = 3, re[1] = 1, re[2] = 2;
    st = natives::permuteDimensions(ctx, 1);
  }
  if (st) {
    // The argument goes back to a struct array for a retry.
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    exchangeCellAndStructArray(ctx, 0, false);
    return st;
  }
  int records = 0;
  ContainerElementHeader* first = nullptr;
  st = getContainerElements(ctx, 0, &records, &first);
  if (st) return st;
  uint64_t* rec = reinterpret_cast<uint64_t*>(first);
  for (int i = 0; i < records; i++, rec += recordCells(rec)) storeRecordKey(rec, 0);
  return StatusOk;
}

}  // namespace

int natives::struct2cell(EngineContext* ctx) {
  if (checkArgumentSignature(ctx, 1, "T")) return ErrorWrongType;
  if (descriptorAt(ctx, 0)[2] == ContainerKindStructArray) return structArrayToCell(ctx);
  int records = 0;
  ContainerElementHeader* first = nullptr;
  int st = getContainerElements(ctx, 0, &records, &first);
  if (st) return toNativeStatus(st);
  // The dimensions' record is the one thing that takes room: it is found
  // before the struct becomes a list, so a full stack leaves the struct.
  if (!hasDataRoom(ctx, ContainerHeaderCells + 2)) return ErrorDataOverflow;
  uint64_t* rec = reinterpret_cast<uint64_t*>(first);
  for (int i = 0; i < records; i++, rec += recordCells(rec)) storeRecordKey(rec, 0);
  descriptorAt(ctx, 0)[2] = ContainerKindList;
  // A column keeps the list's element order.
  const int32_t dims[2] = {records, 1};
  return setContainerDimensions(ctx, 2, dims);
}

int natives::list2num(EngineContext* ctx) {
  // A copy of the list is spread and joined: a join that runs short drops
  // the elements and leaves the list as it was given.
  int st = copyValuesToTop(ctx, 0, 1);
  if (st) return st;
  int k = 0;
  st = explodeContainer(ctx, &k);
  if (st == 0) {
    st = concatenateValues(ctx, k, 2);
    if (st == 0) dropValuesBelowTop(ctx, 1, 1);
    if (st == 0) return StatusOk;
    popValues(ctx, k);
    return st;
  }
  popValues(ctx, 1);
  return st;
}

int natives::replist(EngineContext* ctx) {
  int st = checkArgumentSignature(ctx, 2, "li");
  if (st) return toNativeStatus(st);
  int32_t n = 0;
  st = getIntegerScalar(ctx, 0, false, &n);
  if (st) return toNativeStatus(st);
  const int64_t cells = valueCells(ctx, 1);
  const int64_t total = n > 0 ? cells * n : 0;
  if (total > INT32_MAX) return ErrorArgOutOfRange;
  if (ctx->dataCapacity < int64_t(ctx->dataUsed) - valueCells(ctx, 0) + (total - cells))
    return ErrorDataOverflow;
  popValues(ctx, 1);
  uint64_t* data = dataAt(ctx, 0);
  for (int32_t i = 1; i < n; i++) std::memcpy(data + i * cells, data, size_t(cells) * 8);
  ctx->dataUsed += int32_t(total - cells);
  descriptorAt(ctx, 0)[1] = int32_t(total);
  return StatusOk;
}
