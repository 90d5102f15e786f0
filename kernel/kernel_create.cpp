// Creating and resetting the kernel in the host's block.
#include <algorithm>
#include <cstring>

#include "engine/core/callqueue.h"
#include "engine/core/tables.h"
#include "engine/vm/functable.h"
#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/kernel_context.h"
#include "kernel/kernel_tables.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "records/drawing_interface.h"
#include "records/plot_memory.h"

namespace {

// The interface the kernel draws with until the host installs its own: no
// operations, the printer's margins, unit pixel scales.
const DrawingInterface builtinDrawingInterface = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // slots
    5.0,     0.5,     1.5,     1.5,                        // margins
    1.0,     1.0,                                          // device scales
    8.0,     8.0,                                          // layout units
    20.0,                                                  // hit distance
    0,       0,
};

// 8 zero bytes, 5F 00 01 00, then black line, fill and edge, white face.
PlotStyle defaultCurrentStyle() {
  PlotStyle s{};
  s.lineStyle = 0x5F;
  s.marker = 0;
  s.flags = 1;
  s.hint = 0;
  s.lineColor = 0xFF000000u;
  s.fillColor = 0xFF000000u;
  s.edgeColor = 0xFF000000u;
  s.faceColor = 0xFFFFFFFFu;
  return s;
}

// Grey line (CC CC CC): the two styles kept in packed applications.
PlotStyle defaultSavedStyle() {
  PlotStyle s = defaultCurrentStyle();
  s.lineColor = 0xFFCCCCCCu;
  return s;
}

void clearInteractionState(KernelContext* k) {
  k->cornerCode = 0;
  k->anchorX = k->anchorY = k->currentX = k->currentY = 0.0;
  k->dragSelectionMask = 0;
  k->rubberBandShown = 0;
  k->lastTargetCell = -1;
  k->outlineShown = 0;
  k->outlineDx = k->outlineDy = 0.0;
}

void setCreationFields(KernelContext* k, const char* charsetName, int32_t lineEndMode) {
  k->itemWordCount = 0;
  k->handlerRunning = 0;
  k->charsetName = charsetName;
  k->lineEndMode = lineEndMode;
  k->instanceCount = 1;
  k->nextInstanceId = 1;
  k->currentInstanceId = 0;
  k->plotBlockOwner = -1;
  k->plotBlockStart = k->plotBlockCapacity = k->plotBlockFill = 0;
  k->currentSubplot = -1;
  k->drawingInterface = &builtinDrawingInterface;
  k->drawingContext = nullptr;
  k->defaultSandbox = 0;
  k->mouseMode = 1;
  k->currentStyle = defaultCurrentStyle();
  k->savedStyleA = k->savedStyleB = defaultSavedStyle();
  k->interactiveHighlight = 1;
  k->grabbedSubplot = -1;
  std::memset(&k->event, 0, sizeof k->event);
  k->manipulationCursor = 1;
  k->cursorSubplot = -1;
  k->drawFailureSubplot = -1;
  k->menuFailureHash = 0;
  k->paintFailureSubplot = -1;
  clearInteractionState(k);
}

// Engine tables, the kernel's table in front, hook data and engine settings.
int registerKernelTables(KernelContext* k, KernelHandle* handle) {
  EngineContext* engine = getKernelEngine(k);
  int status = registerEngineTables(engine);
  if (status == 0) status = registerBuiltinTable(engine, kernelBuiltinTable, true);
  // The figure-window built-ins are there in every host, so that a host
  // without figure windows answers them "Not supported" rather than
  // leaving them undefined. They go last: the records of the tables before
  // them keep their places, which compiled code of packed applications
  // names.
  if (status == 0 && kernelFigureTable[0].name[0] != 0)
    status = registerBuiltinTable(engine, kernelFigureTable, false);
  if (status != 0) return status;
  setDefaultHookUserData(engine, &k->builtinCall);
  setBuiltinSectionTrusted(engine, "Orvane", true);
  setCallQueueResolver(engine, &getEngineContextAddress, handle);
  setLineMarkersEnabled(engine, true);
  setCompilerOptions(engine, 4, false);
  resetToBaseFrame(engine);
  return 0;
}

}  // namespace

bool isOutOfMemoryStatus(int status) {
  switch (status) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 185:
    case 205:
    case KernelErrorExhaustedResources:
    case KernelErrorPlotOverflow:
    case KernelErrorNoMoreNameSlot:
    case KernelErrorItemStoreFull:
    case KernelErrorTooManyVariables:
    case KernelErrorVariableTooLarge:
      return true;
    default:
      return false;
  }
}

EngineContext* getEngineContextAddress(void* handle) {
  return getKernelEngine(static_cast<KernelHandle*>(handle)->kernel);
}

int createKernel(KernelHandle* handle, void* block, int64_t size, const char* charsetName,
                 int32_t lineEndMode) {
  handle->kernel = nullptr;
  if (block == nullptr || size < KernelMinimumBlockBytes) return KernelErrorBlockTooSmall;
  auto* k = static_cast<KernelContext*>(block);
  std::memset(k, 0, sizeof(KernelContext));
  // Sizes are int32 fields: a block beyond 2 GiB is used up to that.
  int64_t usable = (std::min<int64_t>(size, INT32_MAX) - KernelHeaderSize - 8) / 2048 * 2048;
  k->engineBytes = int32_t(usable / 8 * 3);
  k->plotRegionBytes = k->engineBytes;
  k->itemStoreBytes = int32_t(usable / 32);
  k->nameTableBytes = k->itemStoreBytes;
  k->variableStoreBytes = int32_t(usable) - 2 * k->engineBytes - 2 * k->itemStoreBytes;
  k->blockBytes = size;

  EngineContext* engine = nullptr;
  int status = createEngineContext(getKernelEngine(k), k->engineBytes, &engine);
  if (status != 0) return status;
  // The plot region must hold the default instance's record and a plot
  // memory; a smaller block would put the record over the engine's memory.
  if (plotMemoryUnits(k->plotRegionBytes, 1) < PlotMemoryMinimumUnits) {
    return KernelErrorBlockTooSmall;
  }
  handle->kernel = k;
  initBuiltinCallContext(k, 0, 0);
  status = registerKernelTables(k, handle);
  if (status == 0) {
    setCreationFields(k, charsetName, lineEndMode);
    resetDefaultInstance(k);
    k->commandSubplot = 0;
    k->minMouseInterval = 0;
    status = resetKernel(k, true);
  }
  if (status != 0) handle->kernel = nullptr;
  return status;
}

int resetKernel(KernelContext* k, bool resetFunctions) {
  int status = initNameTable(getNameTable(k), k->nameTableBytes);
  int storeStatus = initVariableStore(getVariableStore(k), k->variableStoreBytes);
  if (status == 0) status = storeStatus;
  for (const SpecialVariableSeed* s = specialVariableSeeds; status == 0 && s->id != -1; s++) {
    status = addNameWithId(getNameTable(k), s->id, s->name, 0);
  }
  k->currentInstanceId = 0;
  k->instanceCount = 1;
  k->nextInstanceId = 1;
  initPlotMemory(getPlotMemory(k), plotMemoryUnits(k->plotRegionBytes, 1));
  k->plotBlockOwner = -1;
  int layoutStatus = resetInstanceLayout(k, 0, true);
  if (status == 0) status = layoutStatus;
  k->itemWordCount = 0;
  if (resetFunctions) resetFunctionTable(getKernelEngine(k));
  k->handlerRunning = 0;
  k->grabbedSubplot = -1;
  k->manipulationCursor = 1;
  k->cursorSubplot = -1;
  k->drawFailureSubplot = -1;
  k->menuFailureHash = 0;
  k->paintFailureSubplot = -1;
  clearInteractionState(k);
  return status;
}
