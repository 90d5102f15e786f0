// structarray(name1, values1, ...): the value containers are joined along a
// new dimension, permuted so that the values of one element come together,
// and read as a struct array.
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "engine/natives/natives.h"
#include "engine/natives/rearrange.h"
#include "engine/natives/structs.h"
#include "engine/natives/structs_internal.h"

namespace {

// Dimension count of a list or cell array (a list counts two); 0 otherwise.
int containerRank(EngineContext* ctx, int position) {
  if (!isListOrCell(ctx, position)) return 0;
  int d = 0;
  if (getContainerShape(ctx, position, 'c', &d, nullptr, nullptr, nullptr, nullptr)) return 0;
  return d < 2 ? 2 : d;
}

// The work above the arguments; any failure is undone by the caller.
int buildStructArray(EngineContext* ctx, int nargin, int k, int rank) {
  int st = pushRealScalar(ctx, rank + 1);
  for (int i = 0; i < k && st == 0; i++) st = copyValuesToTop(ctx, nargin - 1 - i, 1);
  int joined = k;
  if (st == 0 && k == 1) {
    st = buildListOrStruct(ctx, 0, false, nullptr, 0);
    joined = 2;
  }
  if (st == 0) st = concatenateValues(ctx, joined + 1, ConcatDimensionFromArgument);
  double* re = nullptr;
  if (st == 0) st = pushDoubleMatrix(ctx, 1, rank + 1, &re, nullptr);
  if (st) return st;
  re[0] = 3;
  re[1] = 1;
  for (int i = 2; i < rank; i++) re[i] = i + 2;
  re[rank] = 2;
  st = natives::permuteDimensions(ctx, 1);
  if (st) return st;
  if (!isListOrCell(ctx, 0)) return ErrorWrongType;
  int records = 0;
  ContainerElementHeader* first = nullptr;
  st = getContainerElements(ctx, 0, &records, &first);
  if (st) return st;
  uint64_t* rec = reinterpret_cast<uint64_t*>(first);
  if (valueInfo(ctx, 0) == ContainerKindList) {
    // A joined result that stayed a list holds no element yet.
    if (records) return ErrorBadSize;
    const int32_t dims[3] = {0, k, 0};
    st = setContainerDimensions(ctx, 3, dims);
    return st ? st : exchangeCellAndStructArray(ctx, 0, false);
  }
  rec += recordCells(rec);  // the dimension element
  for (int j = 1; j < records; j++, rec += recordCells(rec)) {
    NameKey key = 0;
    internFieldNameAt(ctx, nargin - 2 * ((j - 1) % k), &key);  // interned before
    storeRecordKey(rec, key);
  }
  return exchangeCellAndStructArray(ctx, 0, false);
}

// structarray(): a 0 x 0 struct array without fields.
int pushEmptyStructArray(EngineContext* ctx) {
  int st = buildListOrStruct(ctx, 0, false, nullptr, 0);
  if (st) return st;
  descriptorAt(ctx, 0)[2] = ContainerKindStruct;
  const int32_t dims[2] = {0, 0};
  st = setContainerDimensions(ctx, 2, dims);
  if (st) popValues(ctx, 1);
  return st;
}

}  // namespace

int natives::structarray(EngineContext* ctx, int nargin) {
  if (nargin == 0) return pushEmptyStructArray(ctx);
  if (nargin < 0 || !isValidPosition(ctx, nargin - 1)) return ErrorIllegal;
  if (nargin % 2) return ErrorTooFewArgin;
  const int k = nargin / 2;
  int rank = 0;
  for (int i = 0; i < k; i++) {
    const int name = nargin - 1 - 2 * i;
    const bool text =
        valueFlags(ctx, name) == ValueFlagTypedBlock && valueInfo(ctx, name) == BlockKindCharArray;
    if (!text && !isNamedArgMarker(ctx, name)) return ErrorWrongType;
    int r = containerRank(ctx, name - 1);
    if (r == 0) return ErrorWrongType;
    if (rank && r != rank) return ErrorBadSize;
    rank = r;
  }
  for (int i = 0; i < k; i++) {
    NameKey key = 0;
    int st = internFieldNameAt(ctx, nargin - 1 - 2 * i, &key);
    if (st) return st;
  }
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  int st = buildStructArray(ctx, nargin, k, rank);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
