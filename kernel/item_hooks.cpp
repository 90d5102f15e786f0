// The two hooks through which compiled application code reaches the
// kernel: "+genericFun" (names that are variables of the running instance)
// and "+readlib" (the source of an application's library "_OV_" + name).
#include <cstring>

#include "engine/core/context.h"
#include "engine/core/frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"

namespace {

// The library of the innermost call frame.
int32_t libraryOfRunningCode(EngineContext* engine) {
  return engine->frameIndex >= 0 ? frameAt(engine, engine->frameIndex)[FrameLibrary] : 0;
}

// The handler record the parser is building inline code for, or null.
int32_t* recordUnderConstruction(KernelContext* k, int32_t instance, InstanceRecord* r) {
  int32_t header;
  if (r->compilingHandler <= 0 || findInstanceHeaderItem(k, instance, &header) != 0) return nullptr;
  return getItemStore(k) + header + r->compilingHandler;
}

// Run mode: the name among the inputs of the inline code that runs, found
// by id (the whole table is searched only when it is not there).
int lookupRunningInput(KernelContext* k, int32_t instance, const char* name, int length,
                       int32_t* id) {
  int32_t header;
  int32_t pos = k->runningInlineHandler;
  if (pos > 0 && findInstanceHeaderItem(k, instance, &header) == 0 &&
      int64_t(header) + pos + 3 <= k->itemWordCount) {
    int32_t* record = getItemStore(k) + header + pos;
    if (handlerInputCount(record) >= 0 &&
        int64_t(header) + pos + 3 + handlerInputCount(record) + handlerOutputCount(record) <=
            k->itemWordCount) {
      for (int32_t i = 0; i < handlerInputCount(record); i++) {
        int32_t candidate = handlerInputIds(record)[i];
        const char* stored = nullptr;
        if (lookupNameById(getNameTable(k), candidate, &stored) == 0 &&
            nameTableNameLength(stored) == length &&
            std::memcmp(stored, name, size_t(length)) == 0) {
          *id = candidate;
          return 0;
        }
      }
    }
  }
  return lookupIdByName(getNameTable(k), name, length, id);
}

}  // namespace

int applicationVariableHook(EngineContext* engine, const char* name, int length, int library,
                            int mode, int nargin, int, void* data) {
  auto* call = static_cast<BuiltinCallContext*>(data);
  KernelContext* k = call->kernel;
  int32_t instance = call->instance;
  // Run mode: the name string lies below the arguments.
  char text[NameTableNameBytes + 1] = {};
  if (name == nullptr) {
    int n = 0;
    if (nargin < 1 || getByteString(engine, nargin - 1, text, sizeof text, &n) != 0) {
      return KernelErrorVariableNotFound;
    }
    name = text;
    length = n;
  }
  if (library == 0) library = libraryOfRunningCode(engine);
  if (library != getInstanceLibraryId(k, instance) || library == 0) {
    return KernelErrorVariableNotFound;
  }
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return 400;
  int32_t id;
  int status = mode != 0 ? lookupRunningInput(k, instance, name, length, &id)
                         : lookupIdByName(getNameTable(k), name, length, &id);
  if (status != 0) return status;
  // Event values have built-ins of their own; the layout variables and the
  // instance texts (ids 100 to 105) are read like any variable. Otherwise
  // only the instance's own variables: other names (functions that are also
  // handler references, other instances' variables) go on to the compiler's
  // function lookup.
  bool layoutOrText = id >= SpecialLayout && id <= SpecialHelp;
  if (id < SpecialLayout ||
      (!layoutOrText && !hasInstanceVariable(getVariableStore(k), instance, id))) {
    return KernelErrorVariableNotFound;
  }
  if (mode != 0) {
    // The value first, then the arguments below it go: a push short of room
    // leaves them for the instruction run again after growth.
    status = pushVariable(k, instance, r->inlinePreviousLevel != 0, id);
    if (status == 0) dropValuesBelowTop(engine, 1, nargin);
    return status;
  }
  // Compiling inline handler code: the name becomes an input of the handler
  // record being built.
  int32_t* record = recordUnderConstruction(k, instance, r);
  if (record == nullptr) return KernelErrorVariableNotFound;
  int32_t* inputs = handlerInputIds(record);
  for (int32_t i = 0; i < handlerInputCount(record); i++) {
    if (inputs[i] == id) return 0;
  }
  // The record is the last item: the new input takes the word after it,
  // when the store has one.
  if (inputs + handlerInputCount(record) - getItemStore(k) >= itemStoreCapacity(k))
    return KernelErrorItemStoreFull;
  inputs[handlerInputCount(record)] = id;
  record[1]++;  // the input count
  return 0;
}

namespace {

// Whether the suffix is one of the engine's library-source suffixes (a
// list of NUL-terminated entries ended by an empty one).
bool isLibrarySuffix(EngineContext* engine, const char* suffix) {
  if (suffix == nullptr) return false;
  if (suffix[0] == '.') suffix++;
  const char* list = getSourceSuffixList(engine, 'l');
  for (const char* e = list; e != nullptr && *e != 0; e += std::strlen(e) + 1) {
    if (std::strcmp(e, suffix) == 0) return true;
  }
  return false;
}

}  // namespace

int applicationLibraryReadHook(EngineContext* engine, const char* name, const char* suffix,
                               const char*, char* buffer, int32_t capacity, int32_t* count,
                               int32_t* firstLine, uint8_t* sandboxed, void* data) {
  if (!isLibrarySuffix(engine, suffix)) return StatusHookNotMine;
  if (name == nullptr || std::strncmp(name, "_OV_", 4) != 0) return StatusHookNotMine;
  KernelContext* k = static_cast<BuiltinCallContext*>(data)->kernel;
  int32_t instance = findInstanceByLibraryName(k, name + 4);
  if (instance < 0) return StatusHookNotMine;
  int32_t n = 0;
  if (count != nullptr) *count = 0;
  if (firstLine != nullptr) *firstLine = 0;
  if (sandboxed != nullptr) *sandboxed = isInstanceSandboxed(k, instance) ? 1 : 0;
  bool first = true;
  for (int32_t pos = -1; findNextItemOfKind(k, instance, &pos, ItemKindFunctionSource) == 0;) {
    int32_t* w = getItemStore(k) + pos;
    int32_t offset = w[2], blockLength = w[3], textLength = w[5];
    if (blockLength < 0 || offset < 0 || int64_t(offset) + blockLength > textLength) continue;
    if (first && firstLine != nullptr) *firstLine = w[4];
    first = false;
    const char* text = reinterpret_cast<const char*>(w + 6) + offset;
    if (buffer != nullptr) {
      if (int64_t(n) + blockLength > capacity) return 3;
      std::memcpy(buffer + n, text, size_t(blockLength));
    }
    n += blockLength;
  }
  if (count != nullptr) *count = n;
  return 0;
}
