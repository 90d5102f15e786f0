// Growing and moving the engine's block: the six in-block pointers become
// offsets before the move and pointers again after it; the area named by the
// overflow code gets all new room.
#include "engine/core/growth.h"

#include <cstring>

#include "engine/core/block_memory.h"
#include "engine/core/context.h"
#include "engine/core/element_walk.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/tables.h"
#include "engine/core/threads.h"

static int64_t listRoom(size_t entrySize, int count) {
  return int64_t(entrySize * size_t(count) / 8 * 8 + 8);
}

int64_t getTableListRoom(int tables) { return listRoom(sizeof(RegisteredTableEntry), tables); }

int64_t getInBlockListRoom(int tables, int namedObjects) {
  return listRoom(sizeof(RegisteredTableEntry), tables) +
         listRoom(sizeof(NamedObjectEntry), namedObjects);
}

// Room the lists take in this context: none at all until a table or a named
// object is registered (the data stack then starts right after the header),
// so that the sizes computed here match the layout actually used.
static int64_t listsInUse(const EngineContext* ctx) {
  if (ctx->tableCount == 0 && ctx->namedObjectCount == 0) return 0;
  return getInBlockListRoom(ctx->tableCount, ctx->namedObjectCount);
}

template <typename T>
static void toOffset(EngineContext* ctx, T*& p) {
  if (p != nullptr)
    p = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(p) - reinterpret_cast<uint8_t*>(ctx));
}

template <typename T>
static void toPointer(EngineContext* ctx, T*& p) {
  if (p != nullptr)
    p = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(ctx) + reinterpret_cast<uintptr_t>(p));
}

// A thread's stacks lie in a heap block, not in the areas that move: the
// main thread's own stacks are made current first.
void makeContextPointersRelative(EngineContext* ctx) {
  switchEngineThread(ctx, 0);
  toOffset(ctx, ctx->descBase);
  toOffset(ctx, ctx->dataBase);
  toOffset(ctx, ctx->heapBase);
  toOffset(ctx, ctx->codeBase);
  toOffset(ctx, ctx->tableList);
  toOffset(ctx, ctx->namedObjectList);
}

void relocateVariableHeap(uint64_t* oldBase, int32_t oldUnits, uint64_t* newBase,
                          int32_t newUnits) {
  std::memmove(newBase, oldBase, 8 * size_t(oldUnits));
  if (newUnits > oldUnits) writeFreeHeapHeader(newBase + oldUnits, newUnits - oldUnits - 1);
}

// Moves the heap to newBase with newUnits: only the units up to the last
// block in use are copied, and everything after them becomes one free block
// (the same tiling as a copy of every unit, without touching free memory).
static void moveHeapInUse(EngineContext* ctx, uint64_t* newBase, int32_t newUnits) {
  const int32_t used = getHeapUnitsInUseEnd(ctx);
  if (newBase != ctx->heapBase) moveEngineBlockBytes(newBase, ctx->heapBase, 8 * int64_t(used));
  if (newUnits > used) writeFreeHeapHeader(newBase + used, newUnits - used - 1);
}

struct AreaSizes {
  int64_t data, heap, desc, code;
};

static AreaSizes newAreaSizes(EngineContext* ctx, int64_t newSize, int code) {
  int64_t r = newSize - EngineHeaderSize;
  int64_t lists = listsInUse(ctx);
  AreaSizes s{ctx->dataCapacity, ctx->heapUnits, ctx->descCapacity, ctx->codeUnits};
  switch (code) {
    case ErrorStackOverflow:
    case ErrorStackOverflowVar:
      s.desc = (r - 8 * s.data - 8 * s.heap - lists - 2 * s.code) / 4;
      break;
    case ErrorDataOverflow:
    case ErrorDataOverflowVar:
      s.data = (r - 8 * s.heap - 4 * s.desc - lists - 2 * s.code) / 8;
      break;
    case ErrorHeapOverflow:
      s.heap = (r - 8 * s.data - 4 * s.desc - lists - 2 * s.code) / 8;
      break;
    case ErrorCodeOverflow:
      s.code = (r - 8 * s.data - 8 * s.heap - lists - 4 * s.desc) / 2;
      break;
    default:
      s.data = r / 8 / 8;
      s.heap = 3 * r / 8 / 8;
      s.desc = r / 8 / 4;
      s.code = (r - 8 * s.data - 8 * s.heap - lists - 4 * s.desc) / 2;
      break;
  }
  return s;
}

static bool fitsAndGrows(const EngineContext* ctx, const AreaSizes& s) {
  auto grows = [](int64_t n, int32_t old) { return n >= old && n <= INT32_MAX; };
  return grows(s.data, ctx->dataCapacity) && grows(s.heap, ctx->heapUnits) &&
         grows(s.desc, ctx->descCapacity) && grows(s.code, ctx->codeUnits);
}

// The function table's capacity in a code area of newUnits: one entry per
// 256 units, never less than now. It stays as it is while anything may hold
// a program counter into the code area (a run, a suspended run, a debugging
// stop, another engine thread), since counters are offsets from the area's
// start and would no longer point at their instructions. It grows only into
// room that is free, so the shifted code never reaches the name pool.
static int32_t newTableCapacity(const EngineContext* ctx, int32_t newUnits) {
  int32_t oldCap = ctx->funcTableCapacity;
  if (ctx->runPosition.kind != 0 || ctx->threadList != 0) return oldCap;
  int64_t poolUnits = (int64_t(-ctx->namePoolSize) + 1) / 2;
  int64_t freeUnits = int64_t(newUnits) - ctx->codeUnitsUsed - poolUnits;
  int64_t cap = newUnits / 256;
  if (cap > oldCap + freeUnits / FunctionEntryUnits) cap = oldCap + freeUnits / FunctionEntryUnits;
  return cap > oldCap ? int32_t(cap) : oldCap;
}

// Moves the code area up to its new base: the name pool to the new end, the
// compiled code past a larger function table, then the table itself.
static void moveCodeArea(EngineContext* ctx, uint16_t* newBase, int32_t newUnits) {
  int32_t oldCap = ctx->funcTableCapacity;
  int32_t newCap = newTableCapacity(ctx, newUnits);
  int32_t shift = (newCap - oldCap) * FunctionEntryUnits;
  auto* oldEnd = reinterpret_cast<uint8_t*>(ctx->codeBase + ctx->codeUnits);
  auto* newEnd = reinterpret_cast<uint8_t*>(newBase + newUnits);
  moveEngineBlockBytes(newEnd + ctx->namePoolSize, oldEnd + ctx->namePoolSize,
                       -int64_t(ctx->namePoolSize));
  int32_t tableUnits = oldCap * FunctionEntryUnits;
  moveEngineBlockBytes(newBase + tableUnits + shift, ctx->codeBase + tableUnits,
                       2 * int64_t(ctx->codeUnitsUsed - tableUnits));
  std::memmove(newBase, ctx->codeBase, 2 * size_t(ctx->funcTableEntries * FunctionEntryUnits));
  ctx->codeBase = newBase;
  // Code offsets of functions, libraries' use lists and class lists follow
  // the code; a variable's word 2 is a heap index and stays.
  for (int i = 0; i < ctx->funcTableEntries; i++) {
    int32_t* entry = functionEntry(ctx, i);
    if (entry[0] != 1 && entry[2] > 0) entry[2] += shift;
  }
  ctx->codeUnits = newUnits;
  ctx->codeUnitsUsed += shift;
  ctx->funcTableCapacity = newCap;
}

// The lists keep their places at the start of the data region: the table
// list first, the named-object list after the table list's room.
static void placeLists(EngineContext* ctx, uint8_t* start) {
  if (ctx->namedObjectCount > 0) {
    auto* named = start + getTableListRoom(ctx->tableCount);
    std::memmove(named, ctx->namedObjectList,
                 sizeof(NamedObjectEntry) * size_t(ctx->namedObjectCount));
    ctx->namedObjectList = reinterpret_cast<NamedObjectEntry*>(named);
  } else {
    ctx->namedObjectList = nullptr;
  }
  if (ctx->tableCount > 0) {
    std::memmove(start, ctx->tableList, sizeof(RegisteredTableEntry) * size_t(ctx->tableCount));
    ctx->tableList = reinterpret_cast<RegisteredTableEntry*>(start);
  } else {
    ctx->tableList = nullptr;
  }
}

void rebaseAndResizeContext(EngineContext* ctx, int64_t newSize, int code) {
  toPointer(ctx, ctx->descBase);
  toPointer(ctx, ctx->dataBase);
  toPointer(ctx, ctx->heapBase);
  toPointer(ctx, ctx->codeBase);
  toPointer(ctx, ctx->tableList);
  toPointer(ctx, ctx->namedObjectList);
  forgetElementWalk(ctx);
  if (newSize <= 0) return;
  AreaSizes s = newAreaSizes(ctx, newSize, code);
  if (!fitsAndGrows(ctx, s)) return;  // an area would shrink: rebase only

  auto* start = reinterpret_cast<uint8_t*>(ctx) + EngineHeaderSize;
  auto* dataBase = start + listsInUse(ctx);
  auto* heapBase = dataBase + 8 * s.data;
  auto* descBase = heapBase + 8 * s.heap;
  auto* codeBase = descBase + 4 * s.desc;

  // No area shrinks, so every new place is at or above the old one: moving
  // the highest area first never overwrites one not yet moved.
  moveCodeArea(ctx, reinterpret_cast<uint16_t*>(codeBase), int32_t(s.code));
  moveEngineBlockBytes(descBase, ctx->descBase, 4 * int64_t(ctx->descTop));
  ctx->descBase = reinterpret_cast<int32_t*>(descBase);
  ctx->descCapacity = int32_t(s.desc);
  moveHeapInUse(ctx, reinterpret_cast<uint64_t*>(heapBase), int32_t(s.heap));
  ctx->heapBase = reinterpret_cast<uint64_t*>(heapBase);
  ctx->heapUnits = int32_t(s.heap);
  forgetHeapHints(ctx);
  moveEngineBlockBytes(dataBase, ctx->dataBase, 8 * int64_t(ctx->dataUsed));
  ctx->dataBase = reinterpret_cast<uint64_t*>(dataBase);
  ctx->dataCapacity = int32_t(s.data);
  placeLists(ctx, start);
}

// ---- shrinking ----

namespace {

// What each area holds now: data cells, heap units up to the last block in
// use, descriptor words, and code units with the name pool.
AreaSizes areasInUse(EngineContext* ctx) {
  return {ctx->dataUsed, getHeapUnitsInUseEnd(ctx), ctx->descTop,
          ctx->codeUnitsUsed + (int64_t(-ctx->namePoolSize) + 1) / 2};
}

int64_t blockBytes(const EngineContext* ctx, const AreaSizes& s) {
  return EngineHeaderSize + listsInUse(ctx) + 8 * s.data + 8 * s.heap + 4 * s.desc + 2 * s.code;
}

// Area sizes for a block of about target bytes: each area its share of the
// target as at creation, or half as much again as it holds, never more than
// it has now.
AreaSizes shrunkSizes(EngineContext* ctx, int64_t target) {
  const AreaSizes used = areasInUse(ctx);
  const int64_t r = target - EngineHeaderSize;
  auto pick = [](int64_t share, int64_t inUse, int64_t now) {
    int64_t n = inUse + inUse / 2 + 64;
    if (n < share) n = share;
    return n < now ? n : now;
  };
  AreaSizes s;
  s.data = pick(r / 64, used.data, ctx->dataCapacity);
  s.heap = pick(3 * r / 64, used.heap, ctx->heapUnits);
  s.desc = pick(r / 32, used.desc, ctx->descCapacity);
  s.code = pick(3 * r / 16, used.code, ctx->codeUnits);
  return s;
}

}  // namespace

int64_t getEngineShrinkSize(EngineContext* ctx, int64_t size) {
  if (size <= 2 * EngineShrinkFloorBytes) return 0;
  if (ctx->running || ctx->threadList != 0) return 0;
  // A run suspended between two statements of base level keeps only
  // offsets into the areas, which compaction preserves.
  if (ctx->runPosition.kind != 0 && !ctx->suspendedAtStatement) return 0;
  // The positions kept for random reads may lie last in the heap; they are
  // taken again when wanted.
  dropRecordTable(ctx);
  const int64_t used = blockBytes(ctx, areasInUse(ctx));
  if (8 * used >= size) return 0;
  return 4 * used > EngineShrinkFloorBytes ? 4 * used : EngineShrinkFloorBytes;
}

namespace {

// Moves the areas down to the sizes s, none larger than now and each
// holding what it holds (the heap with a free block after its last block
// in use).
void moveAreasDown(EngineContext* ctx, const AreaSizes& s) {
  auto* dataBase = reinterpret_cast<uint8_t*>(ctx->dataBase);
  auto* heapBase = reinterpret_cast<uint64_t*>(dataBase + 8 * s.data);
  auto* descBase = reinterpret_cast<int32_t*>(heapBase + s.heap);
  auto* codeBase = reinterpret_cast<uint16_t*>(descBase + s.desc);
  // Every new place is at or below the old one: the lowest area moves first.
  ctx->dataCapacity = int32_t(s.data);
  moveHeapInUse(ctx, heapBase, int32_t(s.heap));
  ctx->heapBase = heapBase;
  ctx->heapUnits = int32_t(s.heap);
  forgetHeapHints(ctx);
  std::memmove(descBase, ctx->descBase, 4 * size_t(ctx->descTop));
  ctx->descBase = descBase;
  ctx->descCapacity = int32_t(s.desc);
  // The table and code keep their offsets; the name pool moves to the new
  // end, below which its keys are counted.
  std::memmove(codeBase, ctx->codeBase, 2 * size_t(ctx->codeUnitsUsed));
  auto* oldEnd = reinterpret_cast<uint8_t*>(ctx->codeBase + ctx->codeUnits);
  auto* newEnd = reinterpret_cast<uint8_t*>(codeBase + s.code);
  std::memmove(newEnd + ctx->namePoolSize, oldEnd + ctx->namePoolSize, size_t(-ctx->namePoolSize));
  ctx->codeBase = codeBase;
  ctx->codeUnits = int32_t(s.code);
}

// Room an area keeps when another one takes what it does not use at the
// block's limit: what it holds and a sixteenth more, never more than it has.
int64_t keptRoom(int64_t inUse, int64_t now) {
  const int64_t n = inUse + inUse / 16 + 64;
  return n < now ? n : now;
}

}  // namespace

int64_t compactContextAreas(EngineContext* ctx, int64_t target) {
  const AreaSizes s = shrunkSizes(ctx, target);
  const AreaSizes used = areasInUse(ctx);
  // Every area keeps what it holds; the heap keeps a free block after it.
  if (s.heap < ctx->heapUnits && s.heap <= used.heap) return 0;
  moveAreasDown(ctx, s);
  return blockBytes(ctx, s);
}

bool reclaimRoomForArea(EngineContext* ctx, int64_t size, int code, int64_t needed) {
  // A thread's own stacks stand in for the context's while it runs.
  if (ctx->threadList != 0 || ctx->currentThread != 0) return false;
  dropRecordTable(ctx);
  const AreaSizes now{ctx->dataCapacity, ctx->heapUnits, ctx->descCapacity, ctx->codeUnits};
  const AreaSizes used = areasInUse(ctx);
  AreaSizes s{keptRoom(used.data, now.data), keptRoom(used.heap, now.heap),
              keptRoom(used.desc, now.desc), keptRoom(used.code, now.code)};
  // The area's share of the block, as creation cuts it, in bytes beyond
  // what it has.
  const AreaSizes share = newAreaSizes(ctx, size, 0);
  int64_t belowShare = 0;
  switch (code) {
    case ErrorStackOverflow:
    case ErrorStackOverflowVar:
      s.desc = now.desc;
      belowShare = 4 * (share.desc - now.desc);
      break;
    case ErrorDataOverflow:
    case ErrorDataOverflowVar:
      s.data = now.data;
      belowShare = 8 * (share.data - now.data);
      break;
    case ErrorHeapOverflow:
      s.heap = now.heap;
      belowShare = 8 * (share.heap - now.heap);
      break;
    case ErrorCodeOverflow:
      s.code = now.code;
      belowShare = 2 * (share.code - now.code);
      break;
    default:
      return false;
  }
  // Only a known shortfall tells whether the room would cure the overflow.
  const int64_t freed = blockBytes(ctx, now) - blockBytes(ctx, s);
  if (needed <= 0 || freed < needed) return false;
  // The area takes what it lacks and half as much again, not all the others
  // could give: an area emptied for it would lack that room at its own next
  // need, and take it back. An area below its share of the block (as at
  // creation) takes up to that share: an overflow records only its next
  // step (a formatter's output grows a few bytes at a time), and an area
  // emptied for another would otherwise come back for each step.
  int64_t wanted = needed + needed / 2;
  if (belowShare > wanted) wanted = belowShare;
  struct Giver {
    int64_t* size;
    int64_t now, unitBytes;
  };
  const Giver givers[] = {{&s.data, now.data, 8},
                          {&s.heap, now.heap, 8},
                          {&s.code, now.code, 2},
                          {&s.desc, now.desc, 4}};
  for (const Giver& g : givers) {
    if (*g.size == g.now) continue;  // the area that takes
    const int64_t spare = (g.now - *g.size) * g.unitBytes;
    const int64_t given = wanted < spare ? wanted : spare;
    *g.size = g.now - (given + g.unitBytes - 1) / g.unitBytes;
    wanted -= given;
    if (wanted <= 0) wanted = 0;
  }
  moveAreasDown(ctx, s);
  makeContextPointersRelative(ctx);
  rebaseAndResizeContext(ctx, size, code);
  return true;
}
