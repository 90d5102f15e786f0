// Saving and restoring the engine state: header, descriptor words, data
// cells, heap units, function table, compiled code, name pool and a trailer.
// Code offsets are stored relative to the end of the function table and names
// relative to the end of the code area, so a snapshot restores into a context
// of other area sizes and another table capacity.
#include "engine/core/snapshot.h"

#include <cstring>

#include "engine/core/element_walk.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/names.h"
#include "engine/core/snapshot_checks.h"
#include "engine/core/threads.h"

namespace {

constexpr int32_t VariableEntryKind = 1;

// Entries whose word 2 is a code offset: everything but variables, and only
// positive words (-1 and 0 mean "not located" and "not compiled").
bool holdsCodeOffset(const int32_t* entry) { return entry[0] != VariableEntryKind && entry[2] > 0; }

// Shifts the code offsets of the first n entries; wraps like the stored
// arithmetic instead of overflowing on damaged input.
void shiftCodeOffsets(EngineContext* ctx, int32_t n, int32_t delta) {
  for (int32_t i = 0; i < n; i++) {
    int32_t* entry = functionEntry(ctx, i);
    if (holdsCodeOffset(entry)) entry[2] = int32_t(uint32_t(entry[2]) + uint32_t(delta));
  }
}

// Code positions (bytes) of the threads that do not run, kept in the heap:
// each record's run position and the caller, try and debugging positions
// of the frames on its stacks, where they lie in the code area. A snapshot
// holds them relative to the function table's end, as it holds the
// functions' code offsets, so that they follow the code when the table is
// of another capacity where it is restored.
void shiftThreadCodePositions(EngineContext* ctx, int32_t deltaBytes) {
  auto shift = [deltaBytes](int32_t kind, int32_t* pc) {
    if (kind == CodeLocationCodeArea) *pc = int32_t(uint32_t(*pc) + uint32_t(deltaBytes));
  };
  int32_t seen = 0;
  for (int32_t block = ctx->threadList; block > 0 && block < ctx->heapUnits && seen < 65536;
       seen++) {
    ThreadRecord r = loadThreadRecord(ctx, block);
    shift(r.state.runKind, &r.state.runPc);
    storeThreadRecord(ctx, block, r);
    // Frames only where the record's stacks lie inside its block.
    const int64_t blockBytes = 8 * int64_t(variableBlockUnits(ctx, block));
    if (r.state.descOffset < 0 || r.state.descTop < 0 ||
        r.state.descOffset + 4 * int64_t(r.state.descTop) > blockBytes)
      r.state.frameIndex = -1;
    auto* origin = reinterpret_cast<uint8_t*>(variableBlockData(ctx, block));
    auto* desc = reinterpret_cast<int32_t*>(origin + r.state.descOffset);
    for (int32_t fi = r.state.frameIndex; fi >= 0 && fi + FrameHeaderWords <= r.state.descTop;) {
      int32_t* f = desc + fi;
      shift(f[FrameCallerKind], &f[FrameCallerPc]);
      shift(f[FrameTryKind], &f[FrameTryPc]);
      shift(f[FrameDebugKind], &f[FrameDebugPc]);
      int32_t link = f[FrameLink];
      fi = link > 0 && fi - link >= 0 ? fi - link : -1;
    }
    block = r.next;
  }
}

uint8_t* codeAreaEnd(EngineContext* ctx) {
  return reinterpret_cast<uint8_t*>(ctx->codeBase + ctx->codeUnits);
}

// Merges runs of free blocks and returns the units worth saving: the header
// index of a free block that ends the heap, else the whole heap.
int32_t compactHeapFreeSpace(EngineContext* ctx) {
  const int32_t units = ctx->heapUnits;
  int32_t unit = 0;
  while (unit < units) {
    uint32_t header = *heapHeaderAt(ctx, unit);
    int64_t end = int64_t(unit) + (header & HeapSizeMask) + 1;
    if (end > units) break;  // a damaged chain: keep everything
    if ((header & HeapInUse) == 0) {
      if (end == units) return unit;
      uint32_t next = *heapHeaderAt(ctx, int32_t(end));
      int64_t nextEnd = end + (next & HeapSizeMask) + 1;
      if ((next & HeapInUse) == 0 && nextEnd <= units) {
        writeFreeHeapHeader(ctx->heapBase + unit, int32_t(nextEnd - unit - 1));
        continue;  // the merged block may absorb the next one too
      }
    }
    unit = int32_t(end);
  }
  return units;
}

struct Writer {
  SnapshotWriteFn write;
  void* userData;
  bool ok = true;
  void put(const void* bytes, int64_t count) {
    if (ok) ok = write(bytes, count, userData);
  }
};

void fillHeader(EngineContext* ctx, int32_t heapUnits, EngineSnapshotHeader* h) {
  h->descWords = ctx->descTop;
  h->dataCells = ctx->dataUsed;
  h->heapUnits = heapUnits;
  h->tableEntries = ctx->funcTableEntries;
  h->codeUnits = ctx->codeUnitsUsed - ctx->funcTableCapacity * FunctionEntryUnits;
  h->namePoolBytes = -ctx->namePoolSize;
  h->frameIndex = ctx->frameIndex;
  h->runKind = ctx->runPosition.kind;
  h->runNested = ctx->runPosition.nestedRun != 0;
  h->runPc = ctx->runPosition.pc;
  h->threadList = ctx->threadList;
  h->nextThreadId = ctx->nextThreadId;
  h->semaphoreTable = ctx->semaphoreTable;
  h->semaphoreCapacity = ctx->semaphoreCapacity;
  h->lastSemaphoreId = ctx->lastSemaphoreId;
  h->displayDigits = ctx->format.digits;
  h->displayLetter = static_cast<signed char>(ctx->format.letter);
  h->imaginaryUnit = static_cast<signed char>(ctx->format.imaginaryUnit);
  h->loose = ctx->format.loose != 0;
  h->hostValue = ctx->format.hostValue;
  h->hostFlag = ctx->format.hostFlag >= 0;
}

}  // namespace

int saveEngineSnapshot(EngineContext* ctx, SnapshotWriteFn write, SnapshotPositionFn position,
                       void* userData) {
  // The main thread is the running one in a snapshot.
  switchEngineThread(ctx, 0);
  int32_t trailer = -1;
  if (position != nullptr && !position(0, &trailer, userData)) return ErrorIo;

  // The name index is no part of the state: it is made again when needed.
  dropNameIndex(ctx);
  dropRecordTable(ctx);
  EngineSnapshotHeader header{};
  fillHeader(ctx, compactHeapFreeSpace(ctx), &header);
  Writer out{write, userData};
  out.put(&header, sizeof header);
  out.put(ctx->descBase, 4 * int64_t(header.descWords));
  out.put(ctx->dataBase, 8 * int64_t(header.dataCells));
  const int32_t tableBytes = 2 * ctx->funcTableCapacity * FunctionEntryUnits;
  shiftThreadCodePositions(ctx, -tableBytes);
  out.put(ctx->heapBase, 8 * int64_t(header.heapUnits));
  shiftThreadCodePositions(ctx, tableBytes);
  if (out.ok) {
    // Offsets relative to the table's end, plus 1 so that they stay positive.
    int32_t delta = 1 - ctx->funcTableCapacity * FunctionEntryUnits;
    shiftCodeOffsets(ctx, header.tableEntries, delta);
    out.put(ctx->codeBase, 2 * FunctionEntryUnits * int64_t(header.tableEntries));
    shiftCodeOffsets(ctx, header.tableEntries, -delta);
  }
  out.put(ctx->codeBase + ctx->funcTableCapacity * FunctionEntryUnits,
          2 * int64_t(header.codeUnits));
  out.put(codeAreaEnd(ctx) - header.namePoolBytes, header.namePoolBytes);
  out.put(&trailer, sizeof trailer);
  return out.ok ? 0 : ErrorIo;
}

namespace {

// Nothing in a header may be negative, entry 0 must exist, and names must
// stay reachable by a NameKey.
bool headerIsSound(const EngineSnapshotHeader& h) {
  return h.descWords >= 0 && h.dataCells >= 0 && h.heapUnits >= 0 && h.tableEntries >= 1 &&
         h.codeUnits >= 0 && h.namePoolBytes >= 0 && h.namePoolBytes <= NamePoolLimit;
}

// The overflow code of the first area too small for the snapshot, else 0.
int roomCode(EngineContext* ctx, const EngineSnapshotHeader& h) {
  if (h.descWords > ctx->descCapacity) return ErrorStackOverflow;
  if (h.dataCells > ctx->dataCapacity) return ErrorDataOverflow;
  if (h.heapUnits > ctx->heapUnits) return ErrorHeapOverflow;
  int64_t capacity =
      h.tableEntries > ctx->funcTableCapacity ? h.tableEntries : ctx->funcTableCapacity;
  int64_t bytes = 2 * (FunctionEntryUnits * capacity + h.codeUnits) + h.namePoolBytes;
  if (bytes > 2 * int64_t(ctx->codeUnits)) return ErrorCodeOverflow;
  return 0;
}

void applyHeaderFields(EngineContext* ctx, const EngineSnapshotHeader& h) {
  ctx->frameIndex = h.frameIndex;
  ctx->depthCount = 0;
  forgetHeapHints(ctx);
  ctx->runPosition.kind = h.runKind;
  ctx->runPosition.nestedRun = h.runNested != 0;
  ctx->runPosition.pc = h.runPc;
  ctx->currentThread = 0;
  std::memset(ctx->mainThreadRecord, 0, sizeof ctx->mainThreadRecord);
  ctx->threadList = h.threadList;
  ctx->nextThreadId = h.nextThreadId;
  ctx->semaphoreTable = h.semaphoreTable;
  ctx->semaphoreCapacity = h.semaphoreCapacity;
  ctx->lastSemaphoreId = h.lastSemaphoreId;
  ctx->format.digits = h.displayDigits;
  ctx->format.letter = char(h.displayLetter);
  ctx->format.imaginaryUnit = char(h.imaginaryUnit);
  ctx->format.loose = h.loose != 0;
  ctx->format.hostValue = h.hostValue;
  ctx->format.hostFlag = h.hostFlag == 1 ? 0 : -1;
}

// The saved blocks must tile exactly the saved units.
bool heapChainEndsAt(EngineContext* ctx, int32_t units) {
  int64_t unit = 0;
  while (unit < units) unit += (*heapHeaderAt(ctx, int32_t(unit)) & HeapSizeMask) + 1;
  return unit == units;
}

// Every restored code offset must point into the restored code.
bool codeOffsetsInRange(EngineContext* ctx) {
  int32_t first = ctx->funcTableCapacity * FunctionEntryUnits;
  for (int32_t i = 0; i < ctx->funcTableEntries; i++) {
    const int32_t* entry = functionEntry(ctx, i);
    if (holdsCodeOffset(entry) && (entry[2] < first || entry[2] >= ctx->codeUnitsUsed))
      return false;
  }
  return true;
}

struct Reader {
  SnapshotReadFn read;
  void* userData;
  bool ok = true;
  void get(void* bytes, int64_t count) {
    if (ok) ok = read(bytes, count, userData);
  }
};

}  // namespace

int restoreEngineSnapshot(EngineContext* ctx, SnapshotReadFn read, void* userData) {
  switchEngineThread(ctx, 0);
  EngineSnapshotHeader h{};
  if (!read(&h, sizeof h, userData)) return ErrorEndOfFile;
  if (!headerIsSound(h) || !snapshotHeaderFieldsAreSound(h)) return ErrorInit;
  int code = roomCode(ctx, h);
  if (code != 0) return code;

  applyHeaderFields(ctx, h);
  forgetNameIndex(ctx);  // the heap and the pool are replaced
  forgetRecordTable(ctx);
  Reader in{read, userData};
  in.get(ctx->descBase, 4 * int64_t(h.descWords));
  ctx->descTop = h.descWords;
  in.get(ctx->dataBase, 8 * int64_t(h.dataCells));
  ctx->dataUsed = h.dataCells;
  in.get(ctx->heapBase, 8 * int64_t(h.heapUnits));
  forgetElementWalk(ctx);
  if (h.heapUnits < ctx->heapUnits)
    writeFreeHeapHeader(ctx->heapBase + h.heapUnits, ctx->heapUnits - h.heapUnits - 1);

  in.get(ctx->codeBase, 2 * FunctionEntryUnits * int64_t(h.tableEntries));
  if (h.tableEntries > ctx->funcTableCapacity) ctx->funcTableCapacity = h.tableEntries;
  ctx->funcTableEntries = h.tableEntries;
  noteFunctionTableChanged(ctx);
  int32_t tableUnits = ctx->funcTableCapacity * FunctionEntryUnits;
  shiftCodeOffsets(ctx, h.tableEntries, tableUnits - 1);
  ctx->codeUnitsUsed = h.codeUnits + tableUnits;
  in.get(ctx->codeBase + tableUnits, 2 * int64_t(h.codeUnits));

  ctx->namePoolSize = -h.namePoolBytes;
  in.get(codeAreaEnd(ctx) - h.namePoolBytes, h.namePoolBytes);
  int32_t trailer = 0;
  in.get(&trailer, sizeof trailer);
  if (!in.ok) return ErrorInit;
  if (!heapChainEndsAt(ctx, h.heapUnits) || !codeOffsetsInRange(ctx) ||
      !restoredStateIsSound(ctx, 2 * tableUnits))
    return ErrorInit;
  shiftThreadCodePositions(ctx, 2 * tableUnits);
  return 0;
}
