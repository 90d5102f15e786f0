#include "kernel/command_prompt.h"

#include <cstring>

#include "engine/compiler/entry.h"
#include "engine/compiler/interp.h"
#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/text/streams.h"
#include "figures/plot_memory.h"
#include "kernel/builtin_context.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/kernel_status.h"
#include "kernel/live_plot_block.h"

int prepareCommand(KernelHandle* h) {
  KernelContext* k = h->kernel;
  int32_t id = k->currentInstanceId;
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr) return KernelErrorNoInstance;
  initBuiltinCallContext(k, id, 1);
  int st = beginPlotBlock(k, id, false);
  if (st != 0) return st;
  int32_t last = r->gridRows * r->gridColumns - 1;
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
    k->consoleText = text;
    k->consoleLength = length;
    k->consoleState = 2;
    st = StatusSuspended;
  } else {
    k->consoleState = 0;
    st = runCommandLine(getKernelEngine(k), text, length, true);
  }
  return finishCommand(h, st);
}

bool isCommandSuspended(KernelContext* k) {
  return getKernelEngine(k)->errorCode == StatusDebugging;
}

void writeCommandPrompt(KernelContext* k) {
  if (k->consoleState == 1) return;
  EngineContext* engine = getKernelEngine(k);
  if (isCommandSuspended(k)) {
    writeStreamText(engine, 3, "D> ", 3);
  } else {
    writeStreamText(engine, 3, "> ", 2);
  }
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
  for (int i = 0; i < n; i++) buffer[i] = k->consoleText[i] == '\r' ? '\n' : k->consoleText[i];
  *count = n;
  k->consoleState = 0;
  return 0;
}

void getKernelScratchSpace(KernelContext* k, void** address, int64_t* bytes) {
  getPlotScratchSpace(getPlotMemory(k), address, bytes);
}
