/*
 * Runs text typed at a prompt against the current instance, either as a command line or as one
 * expression whose display goes to a callback. Both entry points bracket the run: prepareCommand
 * sets up the call context and plot list, and finishCommand resumes, cleans up and chooses the
 * result. A console read spans two commands through consoleState: the read hook sets 1 and stops
 * the run, the next command line sets 2 and resumes it, and the read then takes the text and sets
 * 0.
 */
#include "kernel/command_prompt.h"

#include <cstring>

#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/text/display.h"
#include "engine/text/streams.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/live_plot_block.h"
#include "records/plot_memory.h"

int prepareCommand(KernelHandle* h) {
  KernelContext* k = h->kernel;
  int32_t id = k->currentInstanceId;
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr) return KernelErrorNoInstance;
  initBuiltinCallContext(k, id, 1);
  int st = beginPlotBlock(k, id, false);
  if (st != 0) return st;
  int32_t last = r->gridRows * r->gridColumns - 1;
  // A negative or too large subplot becomes the last one: in a 2 by 3 grid last is 5, so both -1
  // and 7 give 5.
  if (k->commandSubplot < 0 || k->commandSubplot > last) k->commandSubplot = last;
  setCurrentSubplot(k, k->commandSubplot);
  return 0;
}

int finishCommand(KernelHandle* h, int status) {
  KernelContext* k = h->kernel;
  EngineContext* engine = getKernelEngine(k);
  if (status == StatusSuspended) {
    clearBuiltinCallFlags(k);
    if (k->abortPoll != nullptr) {
      // The poll is asked only while the run is still suspended. When it asks to stop, the status
      // stays StatusSuspended, so the frames are not unwound below and the caller gets that
      // status.
      do {
        status = executeBytecode(engine, 1);
      } while (status == StatusSuspended && !k->abortPoll(engine, k->abortPollData));
    } else {
      status = executeBytecode(engine, 0);
    }
  }
  int result = status;
  if (status == 0 || status == StatusInputPending || status == StatusDebugging) {
    if (isRedrawRequested(k)) {
      endPlotBlock(k);
      int id = k->currentInstanceId;
      int st = redrawInstance(h, id);
      // The kernel pointer is read again from the handle, so the steps below don't depend on the
      // one held before the redraw.
      k = h->kernel;
      result = st != 0 ? st : KernelStatusRedraw;
    } else if (hasContentsChanged(k)) {
      endPlotBlock(k);
      result = KernelStatusRedraw;
    }
  } else if (status != StatusSuspended) {
    unwindFramesToMark(engine, -1);
  }
  endPlotBlock(k);
  initBuiltinCallContext(k, 0, 0);
  if (isOutOfMemoryStatus(status)) growKernelMemoryAfterError(h, status);
  return result;
}

int runCommandText(KernelHandle* h, const char* text, int32_t length) {
  int st = prepareCommand(h);
  if (st != 0) return st;
  KernelContext* k = h->kernel;
  if (k->consoleState == 1) {
    // Only the pointer is kept, so the text must stay valid until the resumed read has copied it
    // during finishCommand.
    k->consoleText = text;
    k->consoleLength = length;
    k->consoleState = 2;
    st = StatusSuspended;
  } else {
    // Drops a line that was handed over but that no read took, so a later read can't pick up its
    // old pointer.
    k->consoleState = 0;
    st = runCommandLine(getKernelEngine(k), text, length, true);
  }
  return finishCommand(h, st);
}

int evaluateCommandText(KernelHandle* h, const char* text, int32_t length, CommandOutputFn output,
                        void* data) {
  int st = prepareCommand(h);
  if (st != 0) return st;
  EngineContext* engine = getKernelEngine(h->kernel);
  const int32_t top = engine->descTop;
  int32_t results = 0;
  st = compileExpressionText(engine, text, length, &results);
  if (st == 0 && results > 1) {
    discardEvaluationFrame(engine);
    st = ErrorTooManyArgout;
  }
  // The compiled expression runs as a suspended command resumes.
  st = finishCommand(h, st == 0 ? StatusSuspended : st);
  KernelContext* k = h->kernel;
  engine = getKernelEngine(k);
  // A value left by a run whose figure was redrawn or changed is dropped.
  bool valueLeft = engine->descTop > top;
  if (st != 0 || results != 1 || !valueLeft) {
    if (valueLeft) popValues(engine, 1);
    return st;
  }
  // The display, captured in the largest free part of the plot memory;
  // nothing may move the block while the engine points there.
  void* scratch = nullptr;
  int64_t bytes = 0;
  getKernelScratchSpace(k, &scratch, &bytes);
  int32_t shown = 0;
  setCaptureBuffer(engine, static_cast<char*>(scratch),
                   int32_t(bytes < INT32_MAX ? bytes : INT32_MAX), &shown);
  st = displayAndPopValue(engine, StreamFdCapture);
  // Capture is switched off before the overflow path grows the memory, since the engine must not
  // keep a pointer into a block that may move.
  setCaptureBuffer(engine, nullptr, 0, nullptr);
  if (st == ErrorDataOverflow) {
    growKernelMemoryAfterError(h, KernelErrorPlotOverflow);
    return KernelErrorPlotOverflow;
  }
  if (st != 0) return st;
  return output == nullptr ? 0 : output(engine, 1, static_cast<const char*>(scratch), shown, data);
}

int consoleInputReadHook(EngineContext*, int fd, char* buffer, int size, int* count, void* data) {
  if (fd != 0) return StatusHookNotMyFile;
  auto* call = static_cast<BuiltinCallContext*>(data);
  if (call == nullptr || call->interactive == 0) return ErrorBadContext;
  KernelContext* k = call->kernel;
  if (k->consoleState != 2) {
    k->consoleState = 1;
    return StatusInputPending;
  }
  int n = k->consoleLength < size ? k->consoleLength : size;
  // Each carriage return becomes a newline, so a line ending in one reaches the reader with a
  // newline at its end.
  for (int i = 0; i < n; i++) buffer[i] = k->consoleText[i] == '\r' ? '\n' : k->consoleText[i];
  *count = n;
  k->consoleState = 0;
  return 0;
}

void getKernelScratchSpace(KernelContext* k, void** address, int64_t* bytes) {
  getPlotScratchSpace(getPlotMemory(k), address, bytes);
}
