// struct, deal and the field natives of plain structs. Records are moved as
// whole blocks; fields are matched by name key, never by comparing text.
#include "engine/natives/structs.h"

#include <cstring>
#include <string>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/structs_internal.h"

namespace {

// The struct at a position as a record run [*first, *end).
int structRecords(EngineContext* ctx, int position, uint64_t** first, uint64_t** end) {
  if (!isValidPosition(ctx, position)) return ErrorWrongTypeInternal;
  const int32_t* d = descriptorAt(ctx, position);
  if (!(d[0] & ValueFlagContainer) || d[2] != ContainerKindStruct) return ErrorWrongTypeInternal;
  int st = getContainerElements(ctx, position, nullptr, nullptr);
  if (st) return st;
  *first = dataAt(ctx, position);
  *end = *first + d[1];
  return StatusOk;
}

// First record of the run carrying key, or null.
uint64_t* findRecord(uint64_t* rec, const uint64_t* end, NameKey key) {
  for (; key && rec < end; rec += recordCells(rec))
    if (loadRecordHeader(rec).key == key) return rec;
  return nullptr;
}

int replaceResult(EngineContext* ctx, int nargin, bool truth) {
  int st = pushLogicalScalar(ctx, truth ? 1 : 0);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

// struct(x): an object becomes a plain struct with its fields; a struct
// stays. A cell or struct array is refused: its first record is a dimension
// row, not a field.
int structOfOne(EngineContext* ctx) {
  int32_t* d = descriptorAt(ctx, 0);
  if (!(d[0] & ValueFlagContainer)) return ErrorWrongType;
  if (d[2] == ContainerKindStruct) return StatusOk;
  if (d[2] >= 0) return ErrorWrongType;
  d[2] = ContainerKindStruct;
  return StatusOk;
}

}  // namespace

int natives::deal(EngineContext* ctx, int nargin, int nargout) {
  if (nargout < 0) {
    if (nargin == 0) return pushVoidValue(ctx);
    nargout = 1;
  }
  if (nargin != 1) {
    if (nargin < nargout) return ErrorTooManyArgout;
    popValues(ctx, nargin - nargout);
    reverseTopValues(ctx, nargout);
    return StatusOk;
  }
  if (nargout == 0) {
    popValues(ctx, 1);
    return StatusOk;
  }
  for (int i = 1; i < nargout; i++) {
    int st = copyValuesToTop(ctx, 0, 1);
    if (st) {
      popValues(ctx, i - 1);  // leave the input alone for a retry
      return st;
    }
  }
  return StatusOk;
}

int natives::nativeStruct(EngineContext* ctx, int nargin) {
  if (nargin == 0) return buildListOrStruct(ctx, 0, false, "", 0);
  if (nargin < 0 || !isValidPosition(ctx, nargin - 1)) return ErrorIllegal;
  if (nargin == 1) return structOfOne(ctx);
  if (nargin % 2) return ErrorTooFewArgin;
  const int k = nargin / 2;
  // Every name is checked and interned before anything moves.
  for (int i = 0; i < k; i++) {
    NameKey key;
    int st = internFieldNameAt(ctx, nargin - 1 - 2 * i, &key);
    if (st) return st;
  }
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (ctx->dataCapacity < int64_t(ctx->dataUsed) + 2 * int64_t(k)) return ErrorDataOverflow;
  // The values come to the top in argument order, the names stay below.
  for (int i = 0; i < k; i++) rotateTopValues(ctx, nargin - (i + 1), 1);
  int st = buildListOrStruct(ctx, k, false, "", 0);
  if (st) return st;
  uint64_t* rec = dataAt(ctx, 0);
  for (int j = 0; j < k; j++, rec += recordCells(rec)) {
    NameKey key = 0;
    internFieldNameAt(ctx, k - j, &key);  // already interned: a lookup
    storeRecordKey(rec, key);
  }
  dropValuesBelowTop(ctx, 1, k);
  return StatusOk;
}

int natives::isstruct(EngineContext* ctx) {
  if (!isValidPosition(ctx, 0)) return ErrorIllegal;
  return replaceResult(ctx, 1, isStructOrStructArray(ctx, 0));
}

int natives::testListOrCell(EngineContext* ctx, int flag) {
  if (!isValidPosition(ctx, 0)) return ErrorIllegal;
  const int32_t* d = descriptorAt(ctx, 0);
  bool container = (d[0] & ValueFlagContainer) != 0;
  bool truth = container && (d[2] == ContainerKindList || (flag && d[2] == ContainerKindCell));
  return replaceResult(ctx, 1, truth);
}

int natives::isfield(EngineContext* ctx) {
  int st = checkArgumentSignature(ctx, 2, "tS");
  if (st) return toNativeStatus(st);
  NameKey key = 0;
  uint64_t *first, *end;
  st = lookupFieldNameAt(ctx, 0, &key);
  if (st == 0) st = structRecords(ctx, 1, &first, &end);
  if (st) return toNativeStatus(st);
  return replaceResult(ctx, 2, findRecord(first, end, key) != nullptr);
}

// The missing field named by the text on top, as `s.name` names it.
static int reportUndefinedField(EngineContext* ctx) {
  char name[64];
  int length = 0;
  if (getByteString(ctx, 0, name, int(sizeof name), &length) != 0) return ErrorUndefinedField;
  std::string text = "Undefined structure field '";
  text.append(name, size_t(length));
  text += '\'';
  return reportErrorWithText(ctx, ErrorUndefinedField, text.c_str());
}

int natives::getfield(EngineContext* ctx) {
  int st = checkArgumentSignature(ctx, 2, "tS");
  if (st) return toNativeStatus(st);
  NameKey key = 0;
  uint64_t *first, *end;
  st = lookupFieldNameAt(ctx, 0, &key);
  if (st == 0) st = structRecords(ctx, 1, &first, &end);
  if (st == ErrorUndefinedField) return reportUndefinedField(ctx);
  if (st) return toNativeStatus(st);
  const uint64_t* rec = findRecord(first, end, key);
  if (!rec) return reportUndefinedField(ctx);
  ContainerElementHeader h = loadRecordHeader(rec);
  if (ctx->descTop + 3 > ctx->descCapacity) return ErrorStackOverflow;
  if (ctx->dataCapacity < int64_t(ctx->dataUsed) + h.cellCount) return ErrorDataOverflow;
  std::memcpy(ctx->dataBase + ctx->dataUsed, rec + ContainerHeaderCells, size_t(h.cellCount) * 8);
  commitPush(ctx, h.flags, h.cellCount, h.info);
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

// The struct with the record at rec replaced by the top value, written above
// the stack; then it replaces s, name and value.
static int replaceField(EngineContext* ctx, uint64_t* first, uint64_t* end, uint64_t* rec,
                        NameKey key) {
  const int32_t* v = descriptorAt(ctx, 0);
  const int64_t before = rec - first, after = end - (rec + recordCells(rec));
  const int64_t size = before + ContainerHeaderCells + v[1] + after;
  if (ctx->descTop + 3 > ctx->descCapacity) return ErrorStackOverflow;
  if (size > INT32_MAX || ctx->dataCapacity < int64_t(ctx->dataUsed) + size)
    return ErrorDataOverflow;
  uint64_t* to = ctx->dataBase + ctx->dataUsed;
  std::memcpy(to, first, size_t(before) * 8);
  const ContainerElementHeader h = {v[0], v[1], v[2], key};
  std::memcpy(to + before, &h, sizeof h);
  std::memcpy(to + before + ContainerHeaderCells, dataAt(ctx, 0), size_t(v[1]) * 8);
  std::memcpy(to + before + ContainerHeaderCells + v[1], end - after, size_t(after) * 8);
  commitPush(ctx, ValueFlagContainer, int32_t(size), ContainerKindStruct);
  dropValuesBelowTop(ctx, 1, 3);
  return StatusOk;
}

int natives::setfield(EngineContext* ctx) {
  int st = checkArgumentSignature(ctx, 3, "tS?");
  if (st) return toNativeStatus(st);
  NameKey key = 0;
  uint64_t *first, *end;
  st = structRecords(ctx, 2, &first, &end);
  if (st == 0) st = internFieldNameAt(ctx, 1, &key);
  if (st) return toNativeStatus(st);
  uint64_t* rec = findRecord(first, end, key);
  if (rec) return replaceField(ctx, first, end, rec, key);
  // A new last field: room is checked before the name is dropped.
  if (ctx->dataCapacity < int64_t(ctx->dataUsed) + ContainerHeaderCells) return ErrorDataOverflow;
  dropValuesBelowTop(ctx, 1, 1);
  return appendElementWithKey(ctx, key);
}

int natives::fieldnames(EngineContext* ctx) {
  int st = checkArgumentSignature(ctx, 1, "T");
  if (st) return toNativeStatus(st);
  int d = 0, count = 0, fields = 0;
  int32_t dims[MaxArrayDims + 1];
  ContainerElementHeader* first = nullptr;
  st = getContainerShape(ctx, 0, 's', &d, dims, &count, &fields, &first);
  if (st) return toNativeStatus(st);
  if (count == 0) fields = 0;  // no element carries the names
  // The names are the keys of the first records, visited in one walk: the
  // struct lies below the names pushed, so its records stay where they are
  // (kept as a cell offset, not a pointer).
  int64_t at = reinterpret_cast<uint64_t*>(first) - ctx->dataBase;
  for (int i = 0; i < fields; i++) {
    const uint64_t* rec = ctx->dataBase + at;
    at += recordCells(rec);
    const char* name = nullptr;
    int length = 0;
    const NameKey key = loadRecordHeader(rec).key;
    if (key) getNameByKey(ctx, key, &name, &length);
    st = pushByteString(ctx, length, name ? name : "");
    if (st) {
      popValues(ctx, i);
      return toNativeStatus(st);
    }
  }
  st = buildListOrStruct(ctx, fields, false, nullptr, 0);
  if (st) {
    popValues(ctx, fields);
    return st;
  }
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}
