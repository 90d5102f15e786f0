// Instance records: creation, lookup, deletion and the layout reset.
#include "kernel/instances.h"

#include <cstring>

#include "kernel/base/kernel_status.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/plot_choice.h"
#include "kernel/variable_store.h"
#include "records/plot_memory.h"

namespace {

// The seven default styles as their 28 bytes.
const uint8_t defaultStyleBytes[InstanceStyleCount][28] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0x5F, 0, 1, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0,    0,    0,    0,    0, 0, 0, 0, 4, 0, 0, 0,
     0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},
    {0,    0,    0, 0, 0, 0, 0, 0, 0x5F, 0, 0, 0, 0xCC, 0xCC,
     0xCC, 0xFF, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0,    0},
    {0,    0,    0, 0, 0, 0, 0, 0, 0x5F, 0, 0, 0, 0xCC, 0xCC,
     0xCC, 0xFF, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0,    0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0x5F, 0, 1, 3, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0x5F, 0, 1, 3, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0,    0,    0,    0,    0,    0, 0, 0x5F, 0, 5, 3, 0, 0,
     0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,    0, 0, 0, 0, 0},
};

// The header values of a fresh record: no flags, one grid cell, the
// default styles, idle handlers allowed.
void initRecordHeader(KernelContext* k, InstanceRecord* r, int32_t id) {
  // Clears the padding too, so records written out byte for byte hold no leftover memory. Only
  // fields whose start value is not zero need a line below.
  std::memset(r, 0, sizeof(InstanceRecord));
  r->id = id;
  r->sandboxed = k->defaultSandbox;
  r->idleAllowed = 1;
  r->idleLastStart = -1.0;
  initInstanceStyles(r);
  r->subplotCapacity = InstanceSubplotCapacity;
  r->gridRows = 1;
  r->gridColumns = 1;
  r->figureRight = 1.0;
  r->figureBottom = 1.0;
  // Zero is a valid subplot index, so "none" has to be set as -1 after the clearing.
  r->mouseOverSubplot = -1;
  r->editSubplot = -1;
  r->editRecordOffset = -1;
  r->contentsChanged = 1;
  r->currentLanguage = -2;
}

// An index holds only until a deletion: the records behind the deleted one each move down by one
// index.
int32_t recordIndex(KernelContext* k, int32_t id) {
  for (int32_t i = 0; i < k->instanceCount; i++) {
    if (instanceRecordAt(k, i)->id == id) return i;
  }
  return -1;
}

// The variable set of an instance with its language, layout and text
// variables.
int addInstanceVariables(VariableStore* store, int32_t id) {
  int status = addInstanceVariableSet(store, id);
  // Relies on the special ids being consecutive. The first failure stops the loop and leaves a
  // partial set, which newInstance removes.
  for (int32_t v = SpecialLanguage; status == 0 && v <= SpecialHelp; v++) {
    status = addInstanceVariable(store, id, v, 0);
  }
  return status;
}

}  // namespace

void initInstanceStyles(InstanceRecord* record) {
  // Copies 7 x 28 = 196 bytes, just the span from offset 52 to subplotCapacity at 248.
  std::memcpy(record->styles, defaultStyleBytes, sizeof record->styles);
}

InstanceRecord* findInstanceRecord(KernelContext* k, int32_t id) {
  int32_t i = recordIndex(k, id);
  return i < 0 ? nullptr : instanceRecordAt(k, i);
}

void freeInstancePlotBlock(KernelContext* k, int32_t id) {
  freePlotBlock(getPlotMemory(k), id);
  // The owner mark must not go on naming an instance whose block is gone.
  if (k->plotBlockOwner == id) k->plotBlockOwner = -1;
}

int newInstance(KernelContext* k, int32_t* id) {
  VariableStore* store = getVariableStore(k);
  // Id 0 is used again, so the old block and variable set must go before new ones are made under
  // it.
  if (id == nullptr) {
    freeInstancePlotBlock(k, 0);
    removeInstanceVariableSet(store, 0);
  }
  int32_t records = id != nullptr ? k->instanceCount + 1 : k->instanceCount;
  int32_t units = plotMemoryUnits(k->plotRegionBytes, records);
  // No room for another record below the plot memory's minimum.
  if (units < PlotMemoryMinimumUnits) return KernelErrorExhaustedResources;
  // The plot memory must give way before the record is written. With two records present, a third
  // takes the bytes from 72480 to 48320 below the top of the region.
  int status = resizePlotMemory(getPlotMemory(k), units);
  if (status != 0) return status;
  int32_t newId = id != nullptr ? k->nextInstanceId : 0;
  status = addInstanceVariables(store, newId);
  if (status != 0) {
    removeInstanceVariableSet(store, newId);
    // Give back the room taken for the record that is not made.
    resizePlotMemory(getPlotMemory(k), plotMemoryUnits(k->plotRegionBytes, k->instanceCount));
    return status;
  }
  InstanceRecord* r = instanceRecordAt(k, 0);
  if (id != nullptr) {
    // The id and the count are taken only now, so the failures above use up neither.
    k->nextInstanceId++;
    k->instanceCount++;
    r = instanceRecordAt(k, k->instanceCount - 1);
    *id = newId;
  }
  // Must come before the layout reset, which finds the record by the id written here.
  initRecordHeader(k, r, newId);
  return resetInstanceLayout(k, newId, true);
}

// The other records are dropped by the count alone. Variable sets, plot blocks, the plot memory's
// size and nextInstanceId are not touched here.
void resetDefaultInstance(KernelContext* k) {
  k->instanceCount = 1;
  InstanceRecord* r = instanceRecordAt(k, 0);
  initRecordHeader(k, r, 0);
  r->figureFlag = 1;
  resetInstanceLayout(k, 0, true);
}

int resetInstanceLayout(KernelContext* k, int32_t id, bool resetRectangle) {
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr) return KernelErrorNoInstance;
  r->gridRows = 1;
  r->gridColumns = 1;
  r->freeLayout = 0;
  // Without this flag the figure keeps its rectangle while grid and subplot 0 start afresh.
  if (resetRectangle) {
    r->figureLeft = 0.0;
    r->figureRight = 1.0;
    r->figureTop = 0.0;
    r->figureBottom = 1.0;
  }
  r->mouseOverSubplot = -1;
  r->editSubplot = -1;
  SubplotRecord* s = &r->subplots[0];
  s->plotRef = -1;
  s->drawHandler = -1;
  for (int32_t& h : s->mouseHandlers) h = -1;
  // This field belongs to the kernel, not the record, so resetting one instance's layout changes
  // it for all.
  k->commandSubplot = 0;
  resetSubplotRecord(s);
  return setSubplotsPlot(k, id, 0, 0, PlotRefNone, true);
}

void moveInstanceRecords(uint8_t* oldTop, uint8_t* newTop, int32_t count) {
  if (oldTop == newTop || count <= 0) return;
  // Records grow downwards, so the block starts count records below its top. Source and target may
  // overlap, as when two records move by one, hence memmove.
  size_t bytes = size_t(count) * InstanceRecordBytes;
  std::memmove(newTop - bytes, oldTop - bytes, bytes);
}

void deleteInstance(KernelContext* k, int32_t id) {
  removeInstanceVariableSet(getVariableStore(k), id);
  freeInstancePlotBlock(k, id);
  int32_t i = recordIndex(k, id);
  // The default instance loses its variables and plot block but keeps record 0. For an unknown id
  // there is no record to close up.
  if (id == 0 || i < 0) return;
  // The records after it (lower in memory) move up by one record.
  int32_t after = k->instanceCount - 1 - i;
  // The start of record i is also the end of record i + 1, and so the top of the block to move.
  // Deleting index 1 of 4 gives after = 2: records 2 and 3 become 1 and 2.
  uint8_t* top = reinterpret_cast<uint8_t*>(instanceRecordAt(k, i));
  moveInstanceRecords(top, top + InstanceRecordBytes, after);
  k->instanceCount--;
  // Comes after the move and the new count: the freed record's bytes now lie at the low end of the
  // records, next to the plot memory that takes them back.
  resizePlotMemory(getPlotMemory(k), plotMemoryUnits(k->plotRegionBytes, k->instanceCount));
}

int32_t findInstanceByLibraryName(KernelContext* k, const char* name) {
  size_t n = std::strlen(name);
  for (int32_t i = 0; i < k->instanceCount; i++) {
    int32_t id = instanceRecordAt(k, i)->id;
    int32_t length = 0;
    const char* stored = getInstanceName(k, id, &length);
    if (length > InstanceNameBytes) length = InstanceNameBytes;
    if (size_t(length) == n && std::memcmp(stored, name, n) == 0) return id;
    // A name also matches up to a dot in the stored one: "a" and "a.b" both find "a.b.c", but "a"
    // does not find "ab". An empty name matches only an empty stored name. The first match in
    // record order wins.
    if (n > 0 && size_t(length) > n && std::memcmp(stored, name, n) == 0 && stored[n] == '.') {
      return id;
    }
  }
  return -1;
}
