/*
 * Gives a host access by position to an instance's variables and runs its handlers from outside.
 * The numbered calls first turn n into a variable id through findNthVariableId, then hand that id
 * to the name table, the value stack or the variable store. Values travel over the engine's value
 * stack, so one must be pushed before a store and popped after a read. Calling a handler by name
 * uses the same stack and drives the engine until it stops. The remaining functions mostly forward
 * to the kernel or the engine.
 */
#include "kernel/instance_variables.h"

#include <cstring>

#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/locals.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/interp.h"
#include "engine/vm/lookup.h"
#include "kernel/base/kernel_status.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/special_variables.h"
#include "kernel/variable_store.h"

int findNthVariableId(KernelContext* k, int32_t instance, int32_t n, int32_t* id) {
  if (n < 0) return KernelErrorVariableNotFound;
  int32_t count = 0;
  const int32_t* pairs = getInstanceVariablePairs(getVariableStore(k), instance, &count);
  for (int32_t i = 0, seen = 0; pairs != nullptr && i < count; i++) {
    // Special variables are skipped before seen counts, so they take no position. With ids 101,
    // 105, 110 and 120 in the set, n = 1 passes over the first two, counts 110 as 0 and gives 120.
    if (pairs[2 * i] <= SpecialHelp) continue;
    if (seen++ == n) {
      *id = pairs[2 * i];
      return 0;
    }
  }
  return KernelErrorNoInstance;
}

int getNthVariableName(KernelContext* k, int32_t instance, int32_t n, const char** name,
                       int32_t* length) {
  int32_t id = 0;
  int status = findNthVariableId(k, instance, n, &id);
  if (status == 0) status = lookupNameById(getNameTable(k), id, name);
  if (status == 0) *length = nameTableNameLength(*name);
  return status;
}

int pushNthVariable(KernelContext* k, int32_t instance, int32_t n) {
  int32_t id = 0;
  int status = findNthVariableId(k, instance, n, &id);
  return status != 0 ? status : pushVariable(k, instance, false, id);
}

int setNthVariableFromStack(KernelContext* k, int32_t instance, int32_t n) {
  int32_t id = 0;
  int status = findNthVariableId(k, instance, n, &id);
  if (status == 0) status = storeHandlerOutput(k, instance, false, id, 0);
  if (status != 0) return status;
  // A failed lookup or store has returned before this pop. If the invalidation below fails, the
  // new value is already stored and popped.
  popValues(getKernelEngine(k), 1);
  return invalidateDependants(k, instance, id, true);
}

int openVariableUndoLevel(KernelContext* k, int32_t instance) {
  return openUndoLevel(getVariableStore(k), instance, 2);
}

int runMakeAndDropLevel(KernelHandle* handle, int32_t instance) {
  // A failed make pass returns here and leaves the undo levels as they are.
  int status = runMakeHandlers(handle, instance, -1, false, true);
  if (status != 0) return status;
  return removeUndoLevel(getVariableStore(handle->kernel), instance, 1);
}

void markInstanceForRedraw(KernelContext* k, int32_t instance) {
  if (InstanceRecord* r = findInstanceRecord(k, instance)) r->redrawPending = 1;
}

int callPublicHandlerByName(KernelContext* k, int32_t instance, const char* name, int32_t argc,
                            int32_t* nargout) {
  EngineContext* engine = getKernelEngine(k);
  int32_t length = int32_t(std::strlen(name));
  int32_t* record = nullptr;
  int status = findPublicHandler(k, instance, name, length, &record);
  if (status != 0) return status;
  // A negative count is replaced by the function's outputs less the handler's: 3 and 1 give 2, and
  // the result is never below 0. Other counts pass unchanged.
  if (*nargout < 0) {
    // Every output of the function beyond the handler's own.
    const char* function = nullptr;
    if (handlerFunction(record) < 0 ||
        lookupNameById(getNameTable(k), handlerFunction(record), &function) != 0)
      return ErrorIllegal;
    int32_t inputs = 0, outputs = 0;
    bool varargin = false, varargout = false;
    status = queryFunctionArgCounts(engine, function, nameTableNameLength(function), nullptr,
                                    getInstanceLibraryId(k, instance), true, &inputs, &outputs,
                                    &varargin, &varargout);
    if (status != 0) return status;
    *nargout = outputs > handlerOutputCount(record) ? outputs - handlerOutputCount(record) : 0;
  }
  // ovcall (instance, name, arguments ...).
  status = pushRealScalar(engine, double(instance));
  if (status != 0) return status;
  status = pushByteString(engine, length, name);
  if (status != 0) {
    // Takes the instance id off again, so the caller's arguments are back on top.
    popValues(engine, 1);
    return status;
  }
  // The arguments were pushed first but ovcall wants them last. With argc = 2 the stack a, b,
  // instance, name becomes instance, name, a, b.
  rotateTopValues(engine, argc + 2, argc);
  status = callFunctionByName(engine, "ovcall", 0, argc + 2, *nargout, false, true, false);
  // A call that was set up runs to its end.
  if (status == 0) status = StatusSuspended;
  while (status == StatusSuspended) status = executeBytecode(engine, 0);
  // The failure may come from setting up the call or from running it; both end here.
  if (status != 0) unwindFramesToMark(engine, -1);
  return status;
}

int getKernelFrameVariableName(KernelContext* k, int32_t n, const char** text, int* length) {
  return getFrameVariableName(getKernelEngine(k), n, text, length);
}

int pushKernelFrameVariableValue(KernelContext* k, int32_t n) {
  return pushFrameVariableValue(getKernelEngine(k), n);
}

int getKernelErrorLocation(KernelContext* k, char* location, int locationCapacity, char* operation,
                           int operationCapacity) {
  return getErrorLocation(getKernelEngine(k), location, locationCapacity, operation,
                          operationCapacity);
}

EngineContext* getEngineContextOfKernel(KernelContext* k) { return getKernelEngine(k); }
