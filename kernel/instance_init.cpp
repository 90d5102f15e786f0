// Initialising, terminating and closing an instance.
#include "engine/core/errors.h"
#include "kernel/base/kernel_status.h"
#include "kernel/declarations.h"
#include "kernel/embedded_files.h"
#include "kernel/growth_request.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/plot_choice.h"
#include "kernel/saved_data.h"
#include "kernel/variable_store.h"
#include "records/plot_memory.h"

namespace {

// The first figure declaration is shown in subplot 0.
int showFirstFigure(KernelContext* k, int32_t id) {
  int32_t header, pos = -1;
  int status = findInstanceHeaderItem(k, id, &header);
  if (status != 0) return status;
  if (findNextItemOfKind(k, id, &pos, ItemKindFigure) != 0) return 0;
  return setSubplotsPlot(k, id, -1, -1, pos - header, true);
}

// The text of the application's data block, null without one. It lies in
// the item store, which moves when the block grows.
const char* dataBlockText(KernelContext* k, int32_t id, int32_t* length) {
  int32_t pos = -1;
  if (findNextItemOfKind(k, id, &pos, ItemKindData) != 0) return nullptr;
  return readItemString(k, pos + 2, length);
}

// The application's data block, read as saved data into its variables:
// its warnings said once, its text found again before every attempt. What
// growth cannot cure is the application's "Not enough memory", as in a
// handler.
int readDataBlock(KernelHandle* handle, int32_t id) {
  int32_t length = 0;
  const char* text = dataBlockText(handle->kernel, id, &length);
  if (text == nullptr) return 0;
  warnUndeclaredDataNames(handle->kernel, id, text, length);
  int status = runWithGrowth(handle, [handle, id]() -> int {
    int32_t length = 0;
    const char* text = dataBlockText(handle->kernel, id, &length);
    return text == nullptr ? 0 : readSavedDataValues(handle, id, text, length);
  });
  if (isOutOfMemoryStatus(status)) {
    EngineContext* engine = getKernelEngine(handle->kernel);
    status = engine->errorCode = ErrorOutOfMemory;
    printEngineError(engine, status, true);
  }
  return status;
}

}  // namespace

int runTerminateHandlers(KernelHandle* handle, int32_t id) {
  KernelContext* k = handle->kernel;
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr || !r->running) return 0;
  int32_t header;
  int status = findInstanceHeaderItem(k, id, &header);
  if (status != 0) return status;
  r->running = 0;
  r->idleState = 0;
  return runHandlersOfKind(handle, id, ItemKindTerminate, "terminate");
}

int initInstance(KernelHandle* handle, int32_t id) {
  KernelContext* k = handle->kernel;
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr) return KernelErrorNoInstance;
  if (isScriptInstance(k, id)) {
    r->applicationFlag = 0;
    r->firstRun = 1;
    return resetInstanceLayout(k, id, false);
  }
  r->applicationFlag = 1;
  int32_t header;
  int status = findInstanceHeaderItem(k, id, &header);
  if (status != 0) return status;
  r->idleState = 1;
  r->idleNext = -1.0;
  r->idleLastStart = -1.0;
  // A terminate handler that fails does not stop the reset: its status is
  // answered once the instance runs again (an init failure comes first).
  int terminated = 0;
  if (r->running) {
    terminated = runTerminateHandlers(handle, id);
    k = handle->kernel;
    r = findInstanceRecord(k, id);
    if (r == nullptr) return KernelErrorNoInstance;
    if (isOutOfMemoryStatus(terminated)) return terminated;
  }
  r->selection = 0;
  status = resetInstanceVariables(getVariableStore(k), id);
  if (status == 0) status = recordInstanceLanguage(k, id);
  if (status == 0) status = resetInstanceLayout(k, id, false);
  if (status == 0) status = showFirstFigure(k, id);
  int32_t pos = -1;
  if (status == 0 && findNextItemOfKind(k, id, &pos, ItemKindUserInterface) == 0) {
    r->uiOptions = getItemStore(k)[pos + 2];
  }
  if (status == 0) status = runHandlersOfKind(handle, id, ItemKindInit, "init");
  k = handle->kernel;
  // What init handlers drew is dropped.
  freeInstancePlotBlock(k, id);
  if (status == 0) status = readDataBlock(handle, id);
  k = handle->kernel;
  r = findInstanceRecord(k, id);
  if (r == nullptr) return KernelErrorNoInstance;
  if (status == 0) {
    r->running = 1;
    r->idleState = hasIdleHandler(k, id) ? 2 : 0;
  } else {
    r->idleState = 0;
  }
  r->idleMode = 0;
  return status != 0 ? status : terminated;
}

bool isInstanceRunning(KernelContext* context, int32_t id) {
  InstanceRecord* r = findInstanceRecord(context, id);
  return r != nullptr && r->running != 0;
}

int closeInstance(KernelHandle* handle, int32_t id) {
  if (findInstanceRecord(handle->kernel, id) == nullptr) return KernelErrorNoInstance;
  int status = runTerminateHandlers(handle, id);
  KernelContext* k = handle->kernel;
  closeInstanceEmbeddedFiles(k, id);
  removeInstanceItems(k, id);
  deleteInstance(k, id);
  return status;
}
