// orderfields: the fields of a struct in name order or in a given order.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/structs.h"
#include "engine/natives/structs_internal.h"
#include "numerics/linalg/sorting.h"

int compareFieldNames(int32_t a, int32_t b, void* userData) {
  const FieldRecords* f = static_cast<const FieldRecords*>(userData);
  const char *x = nullptr, *y = nullptr;
  int nx = 0, ny = 0;
  const NameKey ka = loadRecordHeader(f->first + f->offset[a]).key;
  const NameKey kb = loadRecordHeader(f->first + f->offset[b]).key;
  if (ka) getNameByKey(f->ctx, ka, &x, &nx);
  if (kb) getNameByKey(f->ctx, kb, &y, &ny);
  for (int i = 0; i < nx && i < ny; i++) {
    int8_t cx = int8_t(x[i]), cy = int8_t(y[i]);
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return nx == ny ? 0 : (nx < ny ? -1 : 1);
}

namespace {

// The fields of s as (key, record number) pairs sorted, so that the first
// field carrying a key is found by a binary search.
void tableFieldKeys(const uint64_t* rec, int fields, uint64_t* pairs) {
  for (int i = 0; i < fields; i++, rec += recordCells(rec))
    pairs[i] = uint64_t(uint32_t(loadRecordHeader(rec).key)) << 32 | uint32_t(i);
  std::sort(pairs, pairs + fields);
}

// Record number (from 0) of the first field carrying key; -1 if none.
int fieldIndex(const uint64_t* pairs, int fields, NameKey key) {
  if (!key) return -1;
  const uint64_t want = uint64_t(uint32_t(key)) << 32;
  const uint64_t* at = std::lower_bound(pairs, pairs + fields, want);
  return at < pairs + fields && (*at >> 32) == uint32_t(key) ? int(uint32_t(*at)) : -1;
}

// Fills idx from the order argument at position (s at position s); pairs
// is scratch for one word per field.
int readOrderWith(EngineContext* ctx, int position, int s, int32_t* idx, int fields,
                  uint64_t* pairs) {
  const int32_t* d = descriptorAt(ctx, position);
  if (d[0] & ValueFlagContainer) {
    int records = 0;
    if (getContainerElements(ctx, position, &records, nullptr)) return ErrorWrongTypeInternal;
    if (d[2] != ContainerKindStruct && d[2] != ContainerKindList) return ErrorWrongTypeInternal;
    if (records != fields) return ErrorBadSize;
    tableFieldKeys(dataAt(ctx, s), fields, pairs);
    containerRecordSteps += fields;
    // The records stay where they are while each name is read on top.
    const uint64_t* rec = dataAt(ctx, position);
    for (int k = 0; k < fields; k++, rec += recordCells(rec)) {
      NameKey key = 0;
      if (d[2] == ContainerKindStruct) {
        key = loadRecordHeader(rec).key;
      } else {
        int st = pushElementRecord(ctx, rec);
        if (st) return st;
        st = lookupFieldNameAt(ctx, 0, &key);
        popValues(ctx, 1);
        if (st) return toNativeStatus(st);
      }
      idx[k] = fieldIndex(pairs, fields, key);
      if (idx[k] < 0) return ErrorBadArgument;
    }
    return StatusOk;
  }
  int n = 0, dd = 0;
  int32_t dims[MaxArrayDims];
  double *re = nullptr, *im = nullptr;
  int st = getDoubleArray(ctx, position, &dd, dims, &n, &re, &im);
  if (st) return st;
  if (n != fields) return ErrorBadSize;
  for (int k = 0; k < n; k++) {
    if (std::floor(re[k]) != re[k]) return ErrorNonIntegerArg;  // NaN too
    if (!(re[k] >= 1 && re[k] <= fields)) return ErrorBadArgument;
    idx[k] = int32_t(re[k]) - 1;
  }
  // Every position once: n positions in range, none seen twice.
  std::memset(pairs, 0, size_t(n) * 8);
  for (int k = 0; k < n; k++) {
    if (pairs[idx[k]]) return ErrorBadArgument;
    pairs[idx[k]] = 1;
  }
  return StatusOk;
}

// The same with the scratch pushed around it and taken back whatever the
// outcome, so that an overflow leaves the arguments as they were.
int readOrder(EngineContext* ctx, int position, int s, int32_t* idx, int fields) {
  const int32_t dims[2] = {fields, 1};
  void* scratch = nullptr;
  int st = pushIntegerArray(ctx, 2, dims, 8, true, &scratch);
  if (st) return st;
  st = readOrderWith(ctx, position + 1, s + 1, idx, fields, static_cast<uint64_t*>(scratch));
  popValues(ctx, 1);
  return st;
}

int orderFieldsAbove(EngineContext* ctx, int nargin, int nargout) {
  const int s = nargin - 1;
  int fields = 0;
  int st = getContainerElements(ctx, s, &fields, nullptr);
  if (st) return toNativeStatus(st);
  const int32_t dims[2] = {fields, 1};
  void* p = nullptr;
  st = pushIntegerArray(ctx, 2, dims, 4, false, &p);
  if (st) return st;
  int32_t* idx = static_cast<int32_t*>(p);
  // Where each record starts (cells from the struct's first), in the tail:
  // a record is then found without walking the ones before it.
  const int32_t tailCells = cellsForBytes(4 * fields);
  void* tail = nullptr;
  st = getDataStackTail(ctx, tailCells, &tail);
  if (st) return st;
  int32_t* offset = static_cast<int32_t*>(tail);
  auto tableRecords = [&](int position) {
    uint64_t* first = dataAt(ctx, position);
    int64_t at = 0;
    for (int k = 0; k < fields; k++) {
      offset[k] = int32_t(at);
      at += recordCells(first + at);
    }
    containerRecordSteps += fields;
    return first;
  };
  if (nargin == 1) {
    FieldRecords records{ctx, tableRecords(s + 1), offset};
    sortIndicesWithComparator(fields, compareFieldNames, idx, &records, false);
  } else if ((st = readOrder(ctx, 1, s + 1, idx, fields)) != 0) {
    return st;
  }
  if (nargout >= 2) {
    double* re = nullptr;
    st = pushDoubleMatrix(ctx, fields, 1, &re, nullptr);
    if (st) return st;
    for (int k = 0; k < fields; k++) re[k] = idx[k] + 1.0;
  }
  const int at = s + (nargout >= 2 ? 2 : 1);
  const int32_t cells = valueCells(ctx, at);
  if (ctx->descTop + 3 > ctx->descCapacity) return ErrorStackOverflow;
  if (ctx->dataCapacity < int64_t(ctx->dataUsed) + cells + tailCells) return ErrorDataOverflow;
  uint64_t* to = ctx->dataBase + ctx->dataUsed;
  const uint64_t* first = tableRecords(at);
  for (int k = 0; k < fields; k++) {
    const uint64_t* rec = first + offset[idx[k]];
    std::memcpy(to, rec, size_t(recordCells(rec)) * 8);
    to += recordCells(rec);
  }
  commitPush(ctx, ValueFlagContainer, cells, ContainerKindStruct);
  const int results = nargout >= 2 ? 2 : 1;
  dropValuesBelowTop(ctx, results, nargin + 1);
  return StatusOk;
}

}  // namespace

int natives::orderfields(EngineContext* ctx, int nargin, int nargout) {
  if (nargin < 1 || nargin > 2 || !isValidPosition(ctx, nargin - 1)) return ErrorIllegal;
  int st = checkArgumentSignature(ctx, nargin, nargin == 2 ? "t?" : "t");
  if (st) return toNativeStatus(st);
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  st = orderFieldsAbove(ctx, nargin, nargout);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
  }
  return st;
}
