#include "kernel/instance_builtins.h"

#include <cmath>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/vm/callbyname.h"
#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"

namespace {

KernelContext* kernelOf(void* data) { return static_cast<BuiltinCallContext*>(data)->kernel; }

// Values ovcall keeps under the call's arguments and results: the target
// id, the public name, the function reference, the input count and the
// handler's position from the target's header item.
constexpr int OvcallKeptValues = 5;

// An instance id argument: a real scalar that fits an id.
int readInstanceId(EngineContext* engine, int position, int32_t* id) {
  double x = 0;
  if (getRealScalar(engine, position, &x) != 0) return ErrorWrongType;
  *id = std::fabs(x) < 2147483648.0 ? int32_t(x) : -1;
  return 0;
}

// The target's handler record at `offset` words from its header item.
int32_t* handlerAt(KernelContext* k, int32_t target, int32_t offset) {
  int32_t header = 0;
  if (findInstanceHeaderItem(k, target, &header) != 0) return nullptr;
  return getItemStore(k) + header + offset;
}

// First entry: the handler's inputs from the target's variables, then the
// extra arguments, are given to its function; what ovcall needs again lies
// under them.
int startCall(EngineContext* engine, KernelContext* k, int nargin, int nargout) {
  int32_t target = 0;
  int st = readInstanceId(engine, nargin - 1, &target);
  if (st != 0) return st;
  char* name = nullptr;
  int length = 0;
  if (!isCharValue(engine, nargin - 2)) return ErrorWrongType;
  // The name is kept as a value: narrow a copy of it.
  st = copyValuesToTop(engine, nargin - 2, 1);
  if (st == 0) st = getByteStringInPlace(engine, 0, &name, &length);
  int32_t* record = nullptr;
  if (st == 0) {
    st = findInstanceRecord(k, target) == nullptr
             ? KernelErrorNoInstance
             : findPublicHandler(k, target, name, length, &record);
  }
  popValues(engine, 1);
  if (st != 0) return st;
  int32_t header = 0;
  findInstanceHeaderItem(k, target, &header);
  int32_t offset = int32_t(record - getItemStore(k)) - header;
  int32_t function = handlerFunction(record), inputs = handlerInputCount(record),
          outputs = handlerOutputCount(record);
  // Inline code takes no arguments and gives no further results: only a
  // handler that names its function can be called.
  if (function < 0)
    return reportErrorByIdentifier(engine, "Nuvex:illegal", -1,
                                   "A public handler that ovcall calls must be a call of a "
                                   "function of its application, with variables of the "
                                   "application or whole numbers as its arguments",
                                   -1);
  const char* stored = nullptr;
  st = lookupNameById(getNameTable(k), function, &stored);
  if (st != 0) return st;
  int extra = nargin - 2;
  int32_t pushed = 0;
  for (; pushed < inputs && st == 0; pushed++)
    st = pushVariable(k, target, false, handlerInputIds(handlerAt(k, target, offset))[pushed]);
  if (st != 0) {
    popValues(engine, pushed - 1);
    return st;
  }
  rotateTopValues(engine, extra + inputs, extra);
  int kept = 0;
  st = pushFunctionReference(engine, stored, nameTableNameLength(stored),
                             getInstanceLibraryId(k, target));
  if (st == 0) {
    kept = 1;
    st = pushRealScalar(engine, nargin);
  }
  if (st == 0) {
    kept = 2;
    st = pushRealScalar(engine, offset);
  }
  int arguments = inputs + extra;
  if (st == 0) {
    rotateTopValues(engine, arguments + 3, arguments);
    st = prepareFunctionValueCall(engine, arguments + 2, arguments,
                                  outputs + (nargout > 0 ? nargout : 0), 1);
    if (st == 0) return 0;
    rotateTopValues(engine, arguments + 3, 3);
    kept = 3;
  }
  // The arguments as they came, for a retry after growth.
  popValues(engine, kept);
  rotateTopValues(engine, arguments, inputs);
  popValues(engine, inputs);
  return st;
}

// Re-entry with the function's results (the first on top): the handler's
// outputs go to the target's variables, their dependants are made stale and
// the target is marked for redrawing; the rest are ovcall's outputs.
int finishCall(EngineContext* engine, KernelContext* k, int results, int nargout) {
  double offset = 0, target = 0;
  if (getRealScalar(engine, results, &offset) != 0 ||
      getRealScalar(engine, results + 4, &target) != 0)
    return ErrorIllegal;
  int32_t id = int32_t(target);
  int32_t* record = handlerAt(k, id, int32_t(offset));
  if (record == nullptr) return KernelErrorNoInstance;
  int32_t outputs = handlerOutputCount(record);
  if (results < outputs) return ErrorTooFewArgout;
  for (int32_t i = 0; i < outputs; i++) {
    record = handlerAt(k, id, int32_t(offset));
    int st = storeHandlerOutput(k, id, false, handlerOutputIds(record)[i], i);
    if (st != 0) return st;
  }
  if (outputs > 0) {
    int st = invalidateDependants(k, id, int32_t(offset), false);
    if (st != 0) return st;
    if (InstanceRecord* r = findInstanceRecord(k, id)) r->redrawPending = 1;
  }
  if (nargout < 0) {
    popValues(engine, results + OvcallKeptValues);
    return pushVoidValue(engine);
  }
  popValues(engine, outputs);
  dropValuesBelowTop(engine, results - outputs, OvcallKeptValues);
  return 0;
}

}  // namespace

int ovcallBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  KernelContext* k = kernelOf(data);
  if (nargin < 0) return finishCall(engine, k, ~nargin, nargout);
  return startCall(engine, k, nargin, nargout);
}

int ovcurrentinstanceBuiltin(EngineContext* engine, int, int, void* data) {
  return pushRealScalar(engine, static_cast<BuiltinCallContext*>(data)->instance);
}

int ovinstancesBuiltin(EngineContext* engine, int, int, void* data) {
  KernelContext* k = kernelOf(data);
  double* v = nullptr;
  int st = pushDoubleMatrix(engine, 1, k->instanceCount, &v, nullptr);
  if (st != 0) return st;
  for (int32_t i = 0; i < k->instanceCount; i++) v[i] = instanceRecordAt(k, i)->id;
  return 0;
}

int ovinstancetitleBuiltin(EngineContext* engine, int, int, void* data) {
  KernelContext* k = kernelOf(data);
  int32_t id = 0;
  int st = readInstanceId(engine, 0, &id);
  if (st != 0) return st;
  if (findInstanceRecord(k, id) == nullptr)
    return reportErrorByIdentifier(engine, "ov:badInstanceId", -1, "Bad OV instance ID", -1);
  st = pushInstanceText(k, id, 't', false);
  if (isOutOfMemoryStatus(st)) return st;
  if (st != 0)
    return reportErrorByIdentifier(engine, "ov:title", -1, "Cannot get title of OV instance", -1);
  dropValuesBelowTop(engine, 1, 1);
  return 0;
}
