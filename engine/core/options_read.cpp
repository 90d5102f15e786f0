// Reading one option from an options struct, with the table's default when
// the struct does not set it. Names are looked up without interning: a name
// never interned cannot be a field.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/convert.h"
#include "engine/core/options.h"
#include "engine/core/options_internal.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"

namespace {

// Same test as isEmptyPlainValue, but on a header stored inside a container record instead of a
// value on the stack.
bool isEmptyPlainHeader(const ContainerElementHeader& h) {
  return isPlainFlags(h.flags) && h.cellCount == 0;
}

// Pushes a copy of the field key of the container at depth when it holds a
// value other than []; *found tells whether it did.
int pushSetField(EngineContext* ctx, int depth, NameKey key, bool* found) {
  *found = false;
  int records;
  ContainerElementHeader* first;
  int st = getContainerElements(ctx, depth, &records, &first);
  if (st) return st;
  uint8_t* rec = reinterpret_cast<uint8_t*>(first);
  // elementRecordCells counts 8-byte cells while rec is a byte pointer, hence the factor 8.
  for (int i = 0; i < records; i++, rec += 8 * elementRecordCells(rec)) {
    ContainerElementHeader h = loadElementHeader(rec);
    if (h.key != key) continue;
    // A field holding [] counts as unset: *found stays false and the caller goes on to the table's
    // default.
    if (isEmptyPlainHeader(h)) return StatusOk;
    // Both room checks come before the first write, so an overflow leaves the stack as it was.
    if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
    if (!hasDataRoom(ctx, h.cellCount)) return ErrorDataOverflow;
    std::memcpy(ctx->dataBase + ctx->dataUsed, rec + sizeof h, size_t(h.cellCount) * 8);
    commitPush(ctx, h.flags, h.cellCount, h.info);
    *found = true;
    return StatusOk;
  }
  return StatusOk;
}

}  // namespace

int pushOptionValue(EngineContext* ctx, int depth, const char* name,
                    const OptionDescriptor* table) {
  if (!isValidPosition(ctx, depth) || !name) return ErrorBadArgument;
  // With [] as the options, the lookup is skipped and the table alone decides.
  if (!isEmptyPlainValue(ctx, depth)) {
    NameKey key = lookupNameKey(ctx, name, int(std::strlen(name)));
    // Key 0 must not be searched for: the dimension element of a struct array has no key and would
    // match it.
    if (key) {
      bool found;
      int st = pushSetField(ctx, depth, key, &found);
      if (st || found) return st;
    }
  }
  // Reached only when the struct gave no value, so a set field is returned even if the table lacks
  // its name.
  int i = findOptionDescriptor(table, name, -1);
  if (i < 0) return ErrorUndefinedField;
  return pushOptionDefault(ctx, table[i]);
}

int popOptionScalar(EngineContext* ctx, double defaultValue, double* out) {
  if (!isValidPosition(ctx, 0)) return ErrorBadArgument;
  if (!isPlainFlags(valueFlags(ctx, 0))) {
    int st = convertArgsToFloat(ctx, 0, false, nullptr);
    if (st) return st;
  }
  int32_t cells = valueCells(ctx, 0);
  int32_t columns = valueInfo(ctx, 0);
  bool complex = valueFlags(ctx, 0) & ValueFlagComplex;
  // A complex element takes two cells: one complex scalar has cells = 2, count = 1, and its first
  // cell, the real part, is read.
  int64_t count = complex ? cells / 2 : cells;
  double x = defaultValue;
  // Only 1-by-1 is accepted; an empty value keeps defaultValue, and other sizes are popped and
  // refused.
  if (count == 1 && columns == 1)
    x = loadDouble(dataAt(ctx, 0));
  else if (count != 0) {
    popValues(ctx, 1);
    return ErrorBadSize;
  }
  popValues(ctx, 1);
  *out = x;
  return StatusOk;
}

int getOptionReal(EngineContext* ctx, int depth, const char* name, const OptionDescriptor* table,
                  double defaultValue, double* out) {
  // Unlike pushOptionValue, this refuses a name outside the table even when the struct has such a
  // field.
  int i = findOptionDescriptor(table, name, -1);
  if (i < 0) return ErrorUndefinedField;
  int type = table[i].type;
  // Other types keep the caller's default: an OptionTypeEmpty record pushes [], so a defaultValue
  // of 5 comes back as 5.
  if (type == OptionTypeReal || type == OptionTypeLogical)
    defaultValue = table[i].defaults.numbers[0];
  int st = pushOptionValue(ctx, depth, name, table);
  if (st) return st;
  return popOptionScalar(ctx, defaultValue, out);
}

// Goes through getOptionReal as a double, so its errors and table defaults apply here too; *out is
// written only on success.
int getOptionLogical(EngineContext* ctx, int depth, const char* name, const OptionDescriptor* table,
                     uint8_t defaultValue, uint8_t* out) {
  double x;
  int st = getOptionReal(ctx, depth, name, table, double(defaultValue), &x);
  if (st) return st;
  *out = differsFromZero(x) ? 1 : 0;  // NaN counts as false
  return StatusOk;
}
