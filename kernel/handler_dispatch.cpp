#include "kernel/handler_dispatch.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/dump.h"
#include "engine/text/streams.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/interp.h"
#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/command_prompt.h"
#include "kernel/exchange_data.h"
#include "kernel/growth_request.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/special_builtins.h"
#include "kernel/special_variables.h"
#include "kernel/variable_store.h"

namespace {

int32_t levelBack(bool previousLevel) { return previousLevel ? 1 : 0; }

// Stored outputs change the document and make the cached menu flags stale.
void markContentsChanged(InstanceRecord* r) {
  r->contentsChanged = 1;
  r->menuStateValid = 0;
}

// Outputs that are no variables: the subplot parameter and the handler's
// messages to the kernel.
bool isSpecialOutput(int32_t id) { return id == SpecialParam || (id >= SpecialXdata && id <= 43); }

int32_t* handlerRecord(KernelContext* k, int32_t header, int32_t handlerPos) {
  return getItemStore(k) + header + handlerPos;
}

void writeText(KernelContext* k, int fd, const char* text) {
  writeStreamText(getKernelEngine(k), fd, text, int(std::strlen(text)));
}

// Pops values down to `depth` descriptor words.
void popTo(EngineContext* engine, int32_t depth) {
  while (engine->descTop > depth) popValues(engine, 1);
}

// One input of the handler: an event value (empty unless the event is a
// mouse one), a special variable, a literal or a stored variable.
int pushInput(KernelContext* k, int32_t instance, int32_t id, const HandlerRun& run) {
  EngineContext* engine = getKernelEngine(k);
  const EventRecord& e = k->event;
  bool eventValue = (id >= SpecialZ && id <= SpecialIx) || (id == SpecialParam && run.subplot < 0);
  if (eventValue && !run.mouse) return pushEmptyMatrix(engine);
  if (id < SpecialZ || id > SpecialIdleAmount)
    return pushVariable(k, instance, run.previousLevel, id);
  k->event.subplotIndex = run.subplot;
  switch (id) {
    case SpecialEvent:
      return pushEventName(k, instance);
    case SpecialKey:
      return pushKeyText(k, e.key);
    case SpecialFd:
      return pushRealScalar(engine, e.fd);
    case SpecialPath:
      return pushByteString(engine, 14, "notimplemented");
    case SpecialWidth:
    case SpecialHeight:
      return pushFigureExtent(k, instance, id == SpecialHeight);
    case SpecialXdata:
    case SpecialXdataType:
      return pushExchangeData(k, id);
    default:
      return pushSpecialVariable(k, instance, id, run.previousLevel);
  }
}

// Inputs in declaration order; 10045 gives the empty matrix.
int pushInputs(KernelContext* k, int32_t instance, int32_t* record, const HandlerRun& run) {
  EngineContext* engine = getKernelEngine(k);
  int32_t nIn = handlerInputCount(record);
  for (int32_t i = 0; i < nIn; i++) {
    int32_t id = handlerInputIds(record)[i];
    int status = pushInput(k, instance, id, run);
    if (status == KernelErrorNoUndoSet) status = pushEmptyMatrix(engine);
    if (status != 0) return status;
  }
  return 0;
}

// Prepares the call; 500 when code is ready to run, 0 when no call is
// made (-1: the inputs stand as the results).
int setUpCall(KernelContext* k, int32_t instance, int32_t* record, bool previousLevel) {
  EngineContext* engine = getKernelEngine(k);
  int32_t function = handlerFunction(record), nIn = handlerInputCount(record),
          nOut = handlerOutputCount(record);
  int32_t library = getInstanceLibraryId(k, instance);
  int status;
  if (function == HandlerInlineCode) {
    if (InstanceRecord* r = findInstanceRecord(k, instance)) {
      r->inlinePreviousLevel = previousLevel ? 1 : 0;
    }
    status = pushValueFromBuffer(engine, getHandlerInlineCode(record));
    if (status == 0) status = callFunctionArgument(engine, false, library, 1, nOut, false);
  } else if (function == HandlerNoFunction) {
    // The inputs stand as the results, the first output topmost.
    reverseTopValues(engine, nIn);
    return 0;
  } else {
    const char* stored;
    status = lookupNameById(getNameTable(k), function, &stored);
    if (status != 0) return status;
    char name[NameTableNameBytes + 1] = {};
    std::memcpy(name, stored, size_t(nameTableNameLength(stored)));
    status = callFunctionByName(engine, name, library, nIn, nOut, false, false, false);
  }
  return status == 0 ? StatusSuspended : status;
}

// Runs the code from where it stands to its end, resuming while it yields,
// with the abort poll and the busy indicator.
int resumeCall(KernelContext* k) {
  EngineContext* engine = getKernelEngine(k);
  int status = StatusSuspended;
  while (status == StatusSuspended) {
    status = executeBytecode(engine, 0);
    if (status != StatusSuspended) break;
    if (k->abortPoll != nullptr && k->abortPoll(engine, k->abortPollData)) break;
    if (k->busy != nullptr && k->clockCallback != nullptr) {
      double elapsed = readKernelClock(k, KernelClockBusy, false);
      if (elapsed >= k->nextBusyTime) {
        k->busy(1, elapsed, k->busyData);
        k->nextBusyTime = elapsed + 0.1;
      }
    }
  }
  return status;
}

// Runs prepared code: the instance's sandbox applies to its frame.
int runCall(KernelContext* k, int32_t instance) {
  if (isInstanceSandboxed(k, instance)) setCurrentFrameSandboxed(getKernelEngine(k));
  return resumeCall(k);
}

// After a failed run: the error's report (with the handler's kind, or the
// local variables of a run stopped for debugging), then its frames go.
void reportFailure(KernelContext* k, int status, const char* name) {
  EngineContext* engine = getKernelEngine(k);
  if (status == StatusSuspended) {
    setErrorLocation(engine, StatusSuspended, 0);
    printEngineError(engine, StatusSuspended, true);
  }
  if (status == StatusDebugging) {
    writeText(k, 2, "Cannot step in OV handlers.");
    writeKernelLineEnd(k, 2);
    writeText(k, 2, "Local variables:");
    writeKernelLineEnd(k, 2);
    dumpVariablesToStream(engine, 2, false, false);
    unwindFramesToMark(engine, 0);
  } else if (status != KernelStatusCancelled && name != nullptr) {
    writeText(k, 2, "in ");
    writeText(k, 2, name);
    writeText(k, 2, " handler");
    writeKernelLineEnd(k, 2);
  }
  unwindFramesToMark(engine, -1);
}

struct OutputPlan {
  std::vector<int32_t> ids;     // ordinary outputs and _ppl
  std::vector<int32_t> depths;  // their stack positions once all are pushed
};

// The outputs, all or none: the values of the ordinary outputs and the new
// _ppl list of a _param output are stored only after room for all of them
// was made; then the special outputs take effect. The nOut results are on
// top, the first output topmost, and stay there for the caller to pop (a
// store short of room is made again after growth).
int storeOutputs(KernelContext* k, int32_t instance, int32_t* record, const HandlerRun& run,
                 bool* storedAny) {
  EngineContext* engine = getKernelEngine(k);
  int32_t nOut = handlerOutputCount(record);
  int32_t* outputs = handlerOutputIds(record);
  int32_t back = run.nested ? levelBack(run.previousLevel) : 0;
  int32_t extra = 0;  // values pushed above the results
  OutputPlan plan;
  int status = 0;
  for (int32_t i = 0; i < nOut && status == 0; i++) {
    int32_t id = outputs[i];
    if (id == SpecialParam) {
      if (run.subplot < 0) continue;
      // [v] -> [v, L] -> [v, L, L'] ; only L' stays above the results.
      status = copyValuesToTop(engine, extra + i, 1);
      if (status != 0) break;
      status = buildSubplotParamList(k, instance, run.subplot);
      if (status != 0) {
        popValues(engine, 1);
        break;
      }
      extra++;
      plan.ids.push_back(SpecialSubplotParams);
      plan.depths.push_back(-extra);  // from the top of the extras
    } else if (!isSpecialOutput(id)) {
      plan.ids.push_back(id);
      plan.depths.push_back(i);
    }
  }
  // Depths from the top once every extra value is pushed.
  for (int32_t& depth : plan.depths) depth += extra;
  int32_t total = 0;
  std::vector<int32_t> cells(plan.ids.size());
  for (size_t j = 0; j < plan.ids.size() && status == 0; j++) {
    status = getPackedValueSize(engine, plan.depths[j], &cells[j]);
    total += cells[j] + 1;
  }
  VariableStore* store = getVariableStore(k);
  if (status == 0 && !plan.ids.empty()) status = reserveValueRoom(store, instance, back, total);
  for (size_t j = 0; j < plan.ids.size() && status == 0; j++) {
    void* data = nullptr;
    status = storeVariableValue(store, instance, back, plan.ids[j], cells[j], &data);
    if (status == 0 && data != nullptr) status = copyValueToBuffer(engine, plan.depths[j], data);
    if (status == 0 && plan.ids[j] != SpecialSubplotParams) *storedAny = true;
  }
  popValues(engine, extra);
  if (status == 0 && !plan.ids.empty()) {
    if (InstanceRecord* r = findInstanceRecord(k, instance)) markContentsChanged(r);
  }
  // Exchange data is source text when a type line is or will be written.
  bool typed = false;
  for (int32_t i = 0; i < nOut; i++) typed = typed || outputs[i] == SpecialXdataType;
  // The exchange data first: it alone may run short of room, and the
  // outputs are then stored again, so the messages are shown once.
  for (int32_t i = 0; i < nOut && status == 0; i++) {
    int32_t id = outputs[i];
    if (id == SpecialXdata || id == SpecialXdataType)
      status = writeExchangeOutput(k, instance, id, i, typed, run.linkId, run.buffer, run.capacity,
                                   run.length);
  }
  for (int32_t i = 0; i < nOut && status == 0; i++) {
    int32_t id = outputs[i];
    if (id != SpecialXdata && id != SpecialXdataType)
      status =
          applySpecialOutput(k, instance, id, i, run.linkId, run.buffer, run.capacity, run.length);
  }
  return status;
}

void endOfHandler(KernelContext* k) {
  int32_t flags = k->builtinCall.flags;
  initBuiltinCallContext(k, 0, 0);
  k->builtinCall.flags = flags;
  k->currentSubplot = -1;
  k->event.eventKind = 0;
}

void hideBusy(KernelContext* k) {
  if (k->busy != nullptr && k->clockCallback != nullptr && k->nextBusyTime > 0.5) {
    k->busy(0, 0.0, k->busyData);
  }
}

}  // namespace

int pushVariable(KernelContext* k, int32_t instance, bool previousLevel, int32_t id) {
  EngineContext* engine = getKernelEngine(k);
  if (isLiteralInputWord(id)) return pushRealScalar(engine, literalInputValue(id));
  return pushStoredValue(k, instance, levelBack(previousLevel), id);
}

int storeHandlerOutput(KernelContext* k, int32_t instance, bool previousLevel, int32_t id,
                       int32_t stackPosition) {
  int status = storeStackValue(k, instance, levelBack(previousLevel), id, stackPosition);
  if (status == 0) {
    if (InstanceRecord* r = findInstanceRecord(k, instance)) markContentsChanged(r);
  }
  return status;
}

namespace {

// Runs prepared code to its end as the script runner does: an overflow
// grows the block and the run goes on from the instruction that met it, so
// that what the handler did before (files written, text printed, calls to
// other instances) is done once. When the block cannot grow, the
// instruction runs once more with its overflow raised as an ordinary error,
// which the handler's try catches; its catch block, meeting the block
// still full, may then take a little of the headroom kept beside it. The
// status the run ended with.
int runCallWithGrowth(KernelHandle* handle, int32_t instance, bool retry) {
  RunPosition last{-1, 0, -1};
  GrowthRequest growth;
  bool raised = false, granted = false;
  int status = runCall(handle->kernel, instance);
  for (;;) {
    EngineContext* engine = getKernelEngine(handle->kernel);
    // Still set: the overflow came from no instruction, so no try can see it.
    const bool unraised = engine->overflowAtLimit != 0;
    engine->overflowAtLimit = 0;
    if (!retry || !isOutOfMemoryStatus(status)) return status;
    // An overflow somewhere else: the instruction before it got its room,
    // and its moves of room between areas no longer count.
    const RunPosition& at = engine->runPosition;
    if (at.kind != last.kind || at.pc != last.pc) growth = GrowthRequest{};
    last = at;
    bool grown = growKernelMemoryForRequest(handle, status, &growth);
    // The code that caught a raised overflow gets its room once.
    if (!grown && raised && !unraised && !granted) {
      granted = true;
      grown = growKernelMemoryIntoHeadroom(handle, status);
    }
    if (!grown) {
      if (unraised) return status;
      getKernelEngine(handle->kernel)->overflowAtLimit = 1;
      raised = true;
    }
    status = resumeCall(handle->kernel);
  }
}

// What growth cannot cure ends the handler as the program's own error.
void reportUncuredOverflow(KernelContext* k, const char* name) {
  EngineContext* engine = getKernelEngine(k);
  engine->errorCode = ErrorOutOfMemory;
  printEngineError(engine, ErrorOutOfMemory, true);
  reportFailure(k, ErrorOutOfMemory, name);
}

// The handler's results, on top of the stack, stored; an overflow grows the
// block and stores them again (storing leaves the results in place until it
// succeeds). The exchange buffer is the scratch space as it lies now.
int storeResults(KernelHandle* handle, int32_t instance, int32_t handlerPos, int32_t header,
                 const HandlerRun& run, bool* storedAny) {
  GrowthRequest growth;
  for (;;) {
    KernelContext* k = handle->kernel;
    HandlerRun exchange = run;
    if (run.scratch != nullptr) {
      void* address = nullptr;
      int64_t bytes = 0;
      getKernelScratchSpace(k, &address, &bytes);
      exchange.buffer = *run.scratch = static_cast<char*>(address);
      exchange.capacity = bytes > INT32_MAX ? INT32_MAX : int32_t(bytes);
    }
    if (run.length != nullptr) *run.length = 0;
    int status =
        storeOutputs(k, instance, handlerRecord(k, header, handlerPos), exchange, storedAny);
    if (!run.retry || !isOutOfMemoryStatus(status)) return status;
    if (!growKernelMemoryForRequest(handle, status, &growth)) return status;
  }
}

void setUpEvent(KernelContext* k, int32_t instance, const HandlerRun& run) {
  initBuiltinCallContext(k, instance, 0);
  k->currentSubplot = run.subplot;
  k->event.eventKind = run.kind;
  k->event.key = run.key;
  k->event.fd = run.fd;
  k->event.xdata = run.buffer;
  k->event.xdataLength = run.length == nullptr ? run.capacity : 0;
}

}  // namespace

int runApplicationHandler(KernelHandle* handle, int32_t instance, int32_t handlerPos,
                          const HandlerRun& run) {
  KernelContext* k = handle->kernel;
  const bool previousLevel = run.previousLevel, retry = run.retry, nested = run.nested;
  if (!nested) {
    if (k->busy != nullptr && k->clockCallback != nullptr) {
      readKernelClock(k, KernelClockBusy, true);
      k->nextBusyTime = 0.5;
    }
    int status = k->handlerRunning ? KernelStatusCancelled : 0;
    if (status == 0) {
      status = runMakeHandlers(handle, instance, handlerPos, previousLevel, retry);
      k = handle->kernel;
    }
    if (status != 0) {
      hideBusy(k);
      return status;
    }
    k->handlerRunning = 1;
  }
  int32_t fill = k->plotBlockFill;
  int status;
  // Only work done before the handler's code runs (its inputs, the call's
  // set-up) starts again after growth; the code itself grows as it runs.
  GrowthRequest growth;
  for (;;) {
    k = handle->kernel;
    EngineContext* engine = getKernelEngine(k);
    int32_t base = engine->descTop;
    int32_t header;
    status = findInstanceHeaderItem(k, instance, &header);
    if (status != 0) break;
    k->plotBlockFill = fill;
    setUpEvent(k, instance, run);
    int32_t* record = handlerRecord(k, header, handlerPos);
    int32_t nOut = handlerOutputCount(record);
    // A handler that cannot be called ends at once.
    if (handlerFunction(record) == HandlerNotCallable) {
      status = ErrorIllegal;
      break;
    }
    status =
        handlerFunction(record) == HandlerInlineCode ? 0 : pushInputs(k, instance, record, run);
    // The hook through which inline code reads variables finds them among
    // the record's inputs first.
    int32_t outerInline = k->runningInlineHandler;
    if (handlerFunction(record) == HandlerInlineCode) k->runningInlineHandler = handlerPos;
    if (status == 0)
      status = setUpCall(k, instance, handlerRecord(k, header, handlerPos), previousLevel);
    bool ran = status == StatusSuspended;
    if (ran) status = runCallWithGrowth(handle, instance, retry);
    k = handle->kernel;
    engine = getKernelEngine(k);  // the block may have moved
    k->runningInlineHandler = outerInline;
    const bool overflow = isOutOfMemoryStatus(status);
    if (!ran && status != 0 && !overflow) printEngineError(engine, status, true);
    if (status != 0) {
      // An overflow stores no message: its place is kept before the frames
      // go, for the text told. One the run met could not be cured; one of
      // the set-up (nothing of the handler ran yet) is cured by growth and
      // the set-up made again.
      if (ran && overflow) setErrorLocation(engine, status, 0);
      const bool uncured = retry && overflow;
      if (uncured && ran) reportUncuredOverflow(k, run.name);
      if (!uncured) reportFailure(k, status, run.name);
      unwindFramesToMark(engine, -1);
      popTo(engine, base);
      if (uncured && !ran) {
        if (growKernelMemoryForRequest(handle, status, &growth)) continue;
        reportUncuredOverflow(handle->kernel, run.name);
      }
      if (uncured) status = ErrorOutOfMemory;
    }
    k = handle->kernel;
    engine = getKernelEngine(k);
    if (run.mouse) k->cursorSubplot = k->grabbedSubplot;
    record = handlerRecord(k, header, handlerPos);
    if (status != 0) {
      for (int32_t i = 0; i < nOut; i++) {
        if (handlerOutputIds(record)[i] == SpecialCursor) k->manipulationCursor = 0;
      }
      if (isCancellation(k, status)) status = 0;
      break;
    }
    bool storedAny = false;
    status = storeResults(handle, instance, handlerPos, header, run, &storedAny);
    k = handle->kernel;
    engine = getKernelEngine(k);
    popTo(engine, base);
    if (retry && isOutOfMemoryStatus(status)) {
      reportUncuredOverflow(k, run.name);
      status = ErrorOutOfMemory;
    }
    if (!nested && nOut > 0) {
      int invalidated = invalidateDependants(k, instance, handlerPos, false);
      if (status == 0) status = invalidated;
    }
    if (status == 0 && !nested && storedAny && k->variableChange != nullptr) {
      k->variableChange(handle, instance, k->variableChangeData);
      k = handle->kernel;
    }
    break;
  }
  k = handle->kernel;
  endOfHandler(k);
  if (!nested) {
    k->handlerRunning = 0;
    hideBusy(k);
  }
  return status;
}
int runHandlersOfKind(KernelHandle* handle, int32_t instance, int32_t kind, const char* name) {
  int32_t pos = -1;
  for (;;) {
    KernelContext* k = handle->kernel;
    int32_t header;
    int status = findInstanceHeaderItem(k, instance, &header);
    if (status == 0) status = findNextItemOfKind(k, instance, &pos, kind);
    if (status == KernelErrorUndefinedElement) return 0;
    if (status != 0) return status;
    int32_t handlerPos = pos + 2 - header;
    int32_t itemKind = kind == ItemKindCurrentLanguageInit ? ItemKindInit : kind;
    status = runApplicationHandler(handle, instance, handlerPos, {.kind = itemKind, .name = name});
    if (status != 0) return status;
  }
}
