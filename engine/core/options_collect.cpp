// Gathering a native function's option arguments: a struct of options among
// its arguments and the trailing named arguments whose names are options
// become one options struct. The struct is built from copies on top of the
// stack; only when that succeeded are the originals removed, so a failure
// (an overflow in particular) leaves the arguments as they were.
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/options.h"
#include "engine/core/options_internal.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"

namespace {

// Number of marker/value pairs at the top of the n arguments.
int trailingNamedPairs(EngineContext* ctx, int n) {
  int t = 0;
  while (2 * t + 1 < n && valueFlags(ctx, 2 * t + 1) == ValueFlagNamedArgMarker) t++;
  return t;
}

bool isOptionKey(EngineContext* ctx, NameKey key, const OptionDescriptor* table) {
  const char* name;
  int length;
  return key && getNameByKey(ctx, key, &name, &length) == StatusOk &&
         findOptionDescriptor(table, name, length) >= 0;
}

// A struct or struct array all of whose fields are options; *fields counts
// its field records (the dimension element of a struct array has no key).
bool isOptionStruct(EngineContext* ctx, int p, const OptionDescriptor* table, int* fields) {
  *fields = 0;
  int records;
  ContainerElementHeader* first;
  if (!isStructOrStructArray(ctx, p) || getContainerElements(ctx, p, &records, &first))
    return false;
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(first);
  for (int i = 0; i < records; i++, rec += 8 * elementRecordCells(rec)) {
    NameKey key = loadElementHeader(rec).key;
    if (!key) continue;
    if (!isOptionKey(ctx, key, table)) return false;
    ++*fields;
  }
  return true;
}

// Position of the candidate options struct among the n arguments above
// which `named` values of named arguments lie; -1 for none.
int findCandidate(EngineContext* ctx, int n, int named, int mode, const OptionDescriptor* table,
                  bool* moveBelowNamed) {
  *moveBelowNamed = false;
  if (mode >= 0) return mode >= named && mode < n ? mode : -1;
  if (mode == OptionCollectAnyOptionStruct) {
    for (int p = named; p < n; p++) {
      int fields;
      if (isOptionStruct(ctx, p, table, &fields) && fields > 0) {
        *moveBelowNamed = true;
        return p;
      }
    }
    return -1;
  }
  if (named >= n) return -1;
  if (mode == OptionCollectStruct || mode == OptionCollectStructOrEmpty) {
    if (isStructOrStructArray(ctx, named)) return named;
    if (mode == OptionCollectStructOrEmpty && isEmptyPlainValue(ctx, named)) return named;
  }
  return -1;
}

}  // namespace

int collectOptionArguments(EngineContext* ctx, int* n, int mode, const OptionDescriptor* table) {
  int count = *n;
  if (count < 0 || (count > 0 && !isValidPosition(ctx, count - 1)) || !table)
    return ErrorBadArgument;
  int named = 2 * trailingNamedPairs(ctx, count);
  bool moveBelowNamed;
  int c = findCandidate(ctx, count, named, mode, table, &moveBelowNamed);
  if (c < 0 && named == 0) {
    int st = pushEmptyStruct(ctx);
    if (!st) *n = count + 1;
    return st;
  }
  int fields;
  if (c >= 0 && !isEmptyPlainValue(ctx, c) && !isOptionStruct(ctx, c, table, &fields)) c = -1;

  // The struct (a copy of the candidate or a new one), then copies of the
  // named arguments that are options, in their order.
  int st = c >= 0 ? copyValuesToTop(ctx, c, 1) : pushEmptyStruct(ctx);
  if (st) return st;
  int pushed = 1;
  int moved = 0;
  for (int q = named - 1; q >= 1; q -= 2) {
    if (!isOptionKey(ctx, valueInfo(ctx, q + pushed), table)) continue;
    st = copyValuesToTop(ctx, q - 1 + pushed, 2);
    if (st) break;
    pushed += 2;
    moved += 2;
  }
  if (!st) st = buildOptionStruct(ctx, pushed, table);
  if (st) {
    popValues(ctx, pushed);
    return st;
  }

  // Remove the originals (deepest first, so the shallower keep their
  // places), then put the struct at the candidate's place.
  for (int q = 1; q < named; q += 2) {
    int p = named - q;  // marker positions from the deepest
    if (isOptionKey(ctx, valueInfo(ctx, p + 1), table)) dropValuesBelowTop(ctx, p, 2);
  }
  int target = named - moved;
  if (c >= 0) {
    dropValuesBelowTop(ctx, c + 1 - moved, 1);
    if (!moveBelowNamed) target = c - moved;
  }
  sinkTopValue(ctx, target + 1);
  *n = count + (c >= 0 ? 0 : 1) - moved;
  return StatusOk;
}
