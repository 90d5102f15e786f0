// Host callbacks and settings: one assignment or one engine call each.
#include "engine/core/charset.h"
#include "engine/core/tables.h"
#include "engine/text/dump.h"
#include "engine/text/streams.h"
#include "kernel/instances.h"
#include "kernel/kernel_context.h"
#include "kernel/kernel_tables.h"

// The data pointer is stored as given and never copied here, so what it points to must stay valid
// for as long as the callback may be called.
void setMemoryGrowCallback(KernelContext* k, MemoryGrowFn callback, void* data) {
  k->memoryGrow = callback;
  k->memoryGrowData = data;
}

// One callback and its data go to two places: the kernel's own fields and the engine's interrupt
// poll. They must change together, since setting only the fields would leave the engine polling
// with the earlier function and data.
void setAbortPollCallback(KernelContext* k, KernelAbortPollFn callback, void* data) {
  k->abortPoll = callback;
  k->abortPollData = data;
  setInterruptPollCallback(getKernelEngine(k), callback, data);
}

// Only the address is kept, so the interface table must outlive its use by the kernel.
void setDrawingDriver(KernelContext* k, const DrawingInterface* interface) {
  k->drawingInterface = interface;
}

void setDrawingContext(KernelContext* k, void* pointer) { k->drawingContext = pointer; }

int setFigureWindowCallbacks(KernelContext* k, FigureCreateFn create, FigureNotifyFn notify,
                             void* data) {
  k->figureCreate = create;
  k->figureNotify = notify;
  k->figureData = data;
  return 0;
}

void setStatusTextCallback(KernelContext* k, StatusTextFn callback, void* data) {
  k->statusText = callback;
  k->statusTextData = data;
}

void setDialogCallback(KernelContext* k, DialogFn callback, void* data) {
  k->dialogCallback = callback;
  k->dialogData = data;
}

void setBusyCallback(KernelContext* k, BusyFn callback, void* data) {
  k->busy = callback;
  k->busyData = data;
}

void setVariableChangeCallback(KernelContext* k, VariableChangeFn callback, void* data) {
  k->variableChange = callback;
  k->variableChangeData = data;
}

// The host passes one array of clock states, each stateSize bytes long. The engine receives it
// from its start, while the kernel addresses its own clocks from the fourth state on.
void setTimerCallback(KernelContext* k, EngineClockFn clock, void* states, int32_t stateSize) {
  setEngineClockCallback(getKernelEngine(k), clock, states, stateSize);
  k->clockCallback = clock;
  // With a stateSize of 16 the kernel's clocks begin at byte 48. Null states give a null pointer
  // here, not a small offset from null, and readKernelClock tests for that.
  k->kernelClocks = states != nullptr ? static_cast<uint8_t*>(states) + 3 * stateSize : nullptr;
  k->clockStateSize = stateSize;
  // The resets come last because readKernelClock uses the three fields set just above.
  for (int c = KernelClockIdle; c <= KernelClockMouse; c++) readKernelClock(k, c, true);
}

// Returns 0.0 when the callback or the states are missing. Otherwise the index is scaled by the
// state size and not checked against a range, so the host's array must have room for three states
// plus the highest kernel clock.
double readKernelClock(KernelContext* k, int clock, bool reset) {
  if (k->clockCallback == nullptr || k->kernelClocks == nullptr) return 0.0;
  return double(k->clockCallback(k->kernelClocks + clock * k->clockStateSize, 0, reset ? 1 : 0));
}

void setMouseMoveInterval(KernelContext* k, double seconds) { k->minMouseInterval = seconds; }

int registerKernelBuiltinTable(KernelContext* k, const BuiltinRecord* table) {
  return registerBuiltinTable(getKernelEngine(k), table, true);
}

void setSourceCharset(KernelContext* k, char letter) {
  setEngineSourceCharset(getKernelEngine(k), letter);
}

void setCodeOptimization(KernelContext* k, int level, bool discardAssert) {
  setCompilerOptions(getKernelEngine(k), level, discardAssert);
}

// An unknown id is ignored without a status, and isInstanceSandboxed answers false for it.
void setInstanceSandboxed(KernelContext* k, int32_t id, bool flag) {
  if (InstanceRecord* r = findInstanceRecord(k, id)) r->sandboxed = flag ? 1 : 0;
}

bool isInstanceSandboxed(KernelContext* k, int32_t id) {
  InstanceRecord* r = findInstanceRecord(k, id);
  return r != nullptr && r->sandboxed != 0;
}

void setDisplayFormat(KernelContext* k, char letter, int digits, char imaginaryUnit, bool loose,
                      int value, bool flag) {
  setEngineDisplayFormat(getKernelEngine(k), letter, digits, imaginaryUnit, loose, value, flag);
}

void getDisplayFormat(KernelContext* k, char* letter, int* digits, char* imaginaryUnit, bool* loose,
                      int* value, bool* flag) {
  getEngineDisplayFormat(getKernelEngine(k), letter, digits, imaginaryUnit, loose, value, flag);
}

int32_t reserveKernelFileDescriptors(KernelContext* k, int32_t count) {
  return reserveFileDescriptorRange(getKernelEngine(k), count);
}

int dumpKernelVariables(KernelContext* k, int fd, bool withDeclarations, bool globalsOnly) {
  return dumpVariablesToStream(getKernelEngine(k), fd, withDeclarations, globalsOnly);
}
