// Building options structs. The struct is assembled on top of the stack while
// the arguments below are only read; they are removed at the very end. Every
// name is checked (and interned) before anything is pushed, and a failure
// pops what was pushed, so an overflow leaves the arguments as they were and
// the retry after growth gives the same struct.
#include <cstring>
#include <string>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/options.h"
#include "engine/core/options_internal.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"

namespace {

bool isEndRecord(const OptionDescriptor& d) {
  return d.type == OptionTypeEnd || !d.name || !d.name[0];
}

bool isStructAt(EngineContext* ctx, int p) {
  return valueFlags(ctx, p) == ValueFlagContainer && valueInfo(ctx, p) == ContainerKindStruct;
}

// Name of the pair whose name lies at position p: a char value narrowed to
// 8-bit text (copied into buffer) or a named-argument marker's name.
int pairName(EngineContext* ctx, int p, char* buffer, int capacity, const char** name,
             int* length) {
  if (valueFlags(ctx, p) == ValueFlagNamedArgMarker)
    return getNameByKey(ctx, valueInfo(ctx, p), name, length);
  int st = getByteString(ctx, p, buffer, capacity, length);
  if (st == ErrorObjTooLarge) return ErrorUnknownOption;  // longer than any option
  if (st) return ErrorWrongType;
  *name = buffer;
  return StatusOk;
}

// The message names the option and the function it was given to.
int reportUnknownOption(EngineContext* ctx, const char* name, int length, const char* owner) {
  std::string text = "Unknown option '";
  text.append(name, size_t(length > FieldNameLimit ? FieldNameLimit : length));
  text.append("' for function '").append(owner).append("'");
  storePendingError(ctx, ErrorUnknownOption, text.data(), int(text.size()), true);
  return ErrorUnknownOption;
}

// Checks the pair names at positions first, first - 2, ... (count pairs)
// against the table and interns them.
int checkPairNames(EngineContext* ctx, int first, int count, const OptionDescriptor* table,
                   const char* owner) {
  for (int i = 0; i < count; i++) {
    char buffer[2 * FieldNameLimit];
    const char* name;
    int length;
    int st = pairName(ctx, first - 2 * i, buffer, sizeof buffer, &name, &length);
    if (st) return st;
    if (findOptionDescriptor(table, name, length) < 0)
      return owner != nullptr ? reportUnknownOption(ctx, name, length, owner) : ErrorUnknownOption;
    st = internName(ctx, name, length, FieldNameLimit, nullptr);
    if (st) return st;
  }
  return StatusOk;
}

// The fields of an options struct given as the first argument must be
// options too, as the names of the pairs must.
int checkStructFieldNames(EngineContext* ctx, int position, const OptionDescriptor* table,
                          const char* owner) {
  const char* name = nullptr;
  int length = 0;
  for (int f = 1; getStructFieldName(ctx, position, f, &name, &length) == StatusOk; f++)
    if (name != nullptr && findOptionDescriptor(table, name, length) < 0)
      return reportUnknownOption(ctx, name, length, owner);
  return StatusOk;
}

// Interns the names of the records that go into the default struct.
int internDefaultNames(EngineContext* ctx, const OptionDescriptor* table) {
  for (const OptionDescriptor* d = table; !isEndRecord(*d); d++) {
    if (d->hidden || d->type > OptionTypeEnd) continue;
    int st = internName(ctx, d->name, int(std::strlen(d->name)), FieldNameLimit, nullptr);
    if (st) return st;
  }
  return StatusOk;
}

// Key of a pair's name, interned by checkPairNames.
NameKey pairKey(EngineContext* ctx, int p) {
  if (valueFlags(ctx, p) == ValueFlagNamedArgMarker) return valueInfo(ctx, p);
  char buffer[2 * FieldNameLimit];
  const char* name;
  int length;
  if (pairName(ctx, p, buffer, sizeof buffer, &name, &length)) return 0;
  return lookupNameKey(ctx, name, length);
}

// Pushes a struct of the non-hidden defaults in table order.
int pushDefaultStruct(EngineContext* ctx, const OptionDescriptor* table) {
  int st = pushEmptyStruct(ctx);
  if (st) return st;
  for (const OptionDescriptor* d = table; !isEndRecord(*d); d++) {
    if (d->hidden || d->type > OptionTypeEnd) continue;
    st = pushOptionDefault(ctx, *d);
    if (!st) {
      st = appendElementWithKey(ctx, lookupNameKey(ctx, d->name, int(std::strlen(d->name))));
      if (st) popValues(ctx, 1);
    }
    if (st) {
      popValues(ctx, 1);
      return st;
    }
  }
  return StatusOk;
}

// Sets field key of the struct on top to a copy of the value at position p
// below it: replaced in place (the data after it moves by the difference) or
// appended. 3 when the data stack has no room for the change.
int setTopStructField(EngineContext* ctx, int p, NameKey key) {
  const int32_t* vd = descriptorAt(ctx, p);
  const ContainerElementHeader header = {vd[0], vd[1], vd[2], key};
  const uint64_t* value = dataAt(ctx, p);
  int32_t* sd = descriptorAt(ctx, 0);
  uint64_t* rec = dataAt(ctx, 0);
  uint64_t* end = rec + sd[1];
  while (rec < end && loadElementHeader(rec).key != key) rec += elementRecordCells(rec);
  int32_t oldCells = rec < end ? elementRecordCells(rec) : 0;
  int32_t delta = ContainerHeaderCells + header.cellCount - oldCells;
  if (delta > 0 && !hasDataRoom(ctx, delta)) return ErrorDataOverflow;
  uint64_t* after = rec + oldCells;
  if (after < end) std::memmove(after + delta, after, size_t(end - after) * 8);
  storeElementHeader(rec, header);
  if (header.cellCount > 0)
    std::memcpy(rec + ContainerHeaderCells, value, size_t(header.cellCount) * 8);
  sd[1] += delta;
  ctx->dataUsed += delta;
  return StatusOk;
}

}  // namespace

int findOptionDescriptor(const OptionDescriptor* table, const char* name, int length) {
  if (!table || !name) return -1;
  size_t n = length < 0 ? std::strlen(name) : size_t(length);
  for (int i = 0; !isEndRecord(table[i]); i++)
    if (std::strlen(table[i].name) == n && std::memcmp(table[i].name, name, n) == 0) return i;
  return -1;
}

int pushEmptyStruct(EngineContext* ctx) {
  // A field name (any) makes the empty container a struct.
  return buildListOrStruct(ctx, 0, false, "", 0);
}

int pushOptionDefault(EngineContext* ctx, const OptionDescriptor& d) {
  const double* x = d.defaults.numbers;
  switch (d.type) {
    case OptionTypeReal:
      return pushRealScalar(ctx, x[0]);
    case OptionTypeVector2:
    case OptionTypeVector3:
    case OptionTypeVector4: {
      int k = d.type + 1;
      double* re;
      int st = pushDoubleMatrix(ctx, 1, k, &re, nullptr);
      if (!st) std::memcpy(re, x, size_t(k) * sizeof(double));
      return st;
    }
    case OptionTypeLogical:
      return pushLogicalScalar(ctx, x[0] != 0.0);
    case OptionTypeEmpty:
      return pushEmptyMatrix(ctx);
    case OptionTypeEmptyList:
      return buildListOrStruct(ctx, 0, false, nullptr, 0);
    case OptionTypeString:
      return pushByteString(ctx, -1, d.defaults.text ? d.defaults.text : "");
    default:
      break;
  }
  if (d.type < OptionTypeShortString || d.type >= OptionTypeString) return ErrorIllegal;
  int k = d.type - OptionTypeShortString;
  uint16_t* chars;
  int st = pushCharRow(ctx, k, &chars);
  if (st) return st;
  for (int i = 0; i < k; i++) chars[i] = uint16_t(truncateToInt32(x[i]));
  return StatusOk;
}

namespace {

int buildOptions(EngineContext* ctx, int n, const OptionDescriptor* table, const char* owner,
                 bool structFields) {
  if (n < 0 || (n > 0 && !isValidPosition(ctx, n - 1)) || !table) return ErrorBadArgument;
  bool odd = n % 2 == 1;
  if (odd && !isEmptyPlainValue(ctx, n - 1) && !isStructAt(ctx, n - 1)) return ErrorWrongType;
  int pairs = n / 2;
  int st = checkPairNames(ctx, n - 1 - (odd ? 1 : 0), pairs, table, owner);
  // Callers that name themselves (optimset, odeset and the solvers that read
  // their structs) refuse an unknown field as they refuse an unknown name;
  // the gathering of other built-ins' options leaves such a struct alone.
  if (!st && odd && owner != nullptr && structFields && isStructAt(ctx, n - 1))
    st = checkStructFieldNames(ctx, n - 1, table, owner);
  if (!st && !odd) st = internDefaultNames(ctx, table);
  if (st) return st;

  if (!odd)
    st = pushDefaultStruct(ctx, table);
  else if (isStructAt(ctx, n - 1))
    st = copyValuesToTop(ctx, n - 1, 1);
  else
    st = pushEmptyStruct(ctx);
  if (st) return st;

  // With the struct on top, pair i has its name at first - 2 i.
  int first = n - (odd ? 1 : 0);
  for (int i = 0; i < pairs && !st; i++) {
    int q = first - 2 * i;
    st = setTopStructField(ctx, q - 1, pairKey(ctx, q));
  }
  if (st) {
    popValues(ctx, 1);
    return st;
  }
  dropValuesBelowTop(ctx, 1, n);
  return StatusOk;
}

}  // namespace

int buildOptionStruct(EngineContext* ctx, int n, const OptionDescriptor* table, const char* owner) {
  return buildOptions(ctx, n, table, owner, true);
}

int buildOptionStructKeepingFields(EngineContext* ctx, int n, const OptionDescriptor* table,
                                   const char* owner) {
  return buildOptions(ctx, n, table, owner, false);
}
