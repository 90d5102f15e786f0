// Engine threads: saving and loading a thread's state, the scheduler, and
// creating, removing and sleeping threads. There is one OS thread; nothing
// is locked.
#include "engine/core/threads.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "engine/core/containers.h"
#include "engine/core/element_walk.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/semaphores.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/lookup.h"

namespace {

uint8_t* recordAddress(EngineContext* ctx, int32_t block) {
  return block == 0 ? ctx->mainThreadRecord
                    : reinterpret_cast<uint8_t*>(variableBlockData(ctx, block));
}

// What the saved stack bases of a record are relative to.
uint8_t* stateOrigin(EngineContext* ctx, int32_t block) {
  return block == 0 ? reinterpret_cast<uint8_t*>(ctx) : recordAddress(ctx, block);
}

// Stack caches hold cell positions of the stacks that run now.
void forgetStackCaches(EngineContext* ctx) {
  forgetElementWalk(ctx);
  forgetStackCursorsFrom(ctx, 0);
}

void saveCurrentThread(EngineContext* ctx) {
  int32_t block = ctx->currentThread;
  ThreadRecord r = loadThreadRecord(ctx, block);
  saveThreadState(ctx, &r.state, stateOrigin(ctx, block));
  storeThreadRecord(ctx, block, r);
}

void loadThread(EngineContext* ctx, int32_t block) {
  ThreadRecord r = loadThreadRecord(ctx, block);
  loadThreadState(ctx, &r.state, stateOrigin(ctx, block));
  ctx->currentThread = block;
  forgetStackCaches(ctx);
}

// Seconds on a thread's clock since its last reset.
double readThreadClock(EngineContext* ctx, int32_t block, bool reset) {
  return double(ctx->clockCallback(threadClockState(ctx, block), 0, reset ? 1 : 0));
}

bool isAwake(EngineContext* ctx, int32_t block, const ThreadRecord& r) {
  if (r.wakeTime < 0 || ctx->clockCallback == nullptr) return true;
  return readThreadClock(ctx, block, false) >= r.wakeTime;
}

int32_t runKindOf(EngineContext* ctx, int32_t block, const ThreadRecord& r) {
  return block == ctx->currentThread ? ctx->runPosition.kind : r.state.runKind;
}

int32_t clampCredit(int64_t credit) {
  if (credit > INT32_MAX / 2) return INT32_MAX / 2;
  if (credit < INT32_MIN / 2) return INT32_MIN / 2;
  return int32_t(credit);
}

}  // namespace

ThreadRecord loadThreadRecord(EngineContext* ctx, int32_t block) {
  ThreadRecord r;
  std::memcpy(&r, recordAddress(ctx, block), sizeof r);
  return r;
}

void storeThreadRecord(EngineContext* ctx, int32_t block, const ThreadRecord& record) {
  std::memcpy(recordAddress(ctx, block), &record, sizeof record);
}

bool getCurrentThreadRecord(EngineContext* ctx, ThreadRecord* record) {
  if (ctx->currentThread == 0) return false;
  *record = loadThreadRecord(ctx, ctx->currentThread);
  return true;
}

void* threadClockState(EngineContext* ctx, int32_t block) {
  if (block == 0) return ctx->clockUserData;
  ThreadRecord r = loadThreadRecord(ctx, block);
  return recordAddress(ctx, block) + r.clockState;
}

void saveThreadState(EngineContext* ctx, ThreadSavedState* s, const uint8_t* origin) {
  s->descOffset = int32_t(reinterpret_cast<uint8_t*>(ctx->descBase) - origin);
  s->descCapacity = ctx->descCapacity;
  s->descTop = ctx->descTop;
  s->frameIndex = ctx->frameIndex;
  s->dataOffset = int32_t(reinterpret_cast<uint8_t*>(ctx->dataBase) - origin);
  s->dataCapacity = ctx->dataCapacity;
  s->dataUsed = ctx->dataUsed;
  std::memcpy(s->randState, ctx->randState.words, 8);
  std::memcpy(s->randnState, ctx->randnState.words, 8);
  s->runKind = ctx->runPosition.kind;
  s->runNested = ctx->runPosition.nestedRun;
  s->runPc = ctx->runPosition.pc;
  s->errorCode = ctx->errorCode;
  s->errorFunction = ctx->errorFunction;
  s->errorLine = ctx->errorLine;
  std::memcpy(s->errorIdentifier, ctx->errorIdentifier, 32);
}

void loadThreadState(EngineContext* ctx, const ThreadSavedState* s, uint8_t* origin) {
  ctx->descBase = reinterpret_cast<int32_t*>(origin + s->descOffset);
  ctx->descCapacity = s->descCapacity;
  ctx->descTop = s->descTop;
  ctx->frameIndex = s->frameIndex;
  ctx->depthCount = 0;  // another thread's frames
  ctx->dataBase = reinterpret_cast<uint64_t*>(origin + s->dataOffset);
  ctx->dataCapacity = s->dataCapacity;
  ctx->dataUsed = s->dataUsed;
  std::memcpy(ctx->randState.words, s->randState, 8);
  std::memcpy(ctx->randnState.words, s->randnState, 8);
  ctx->runPosition.kind = s->runKind;
  ctx->runPosition.nestedRun = uint8_t(s->runNested);
  ctx->runPosition.pc = s->runPc;
  ctx->errorCode = s->errorCode;
  ctx->errorFunction = s->errorFunction;
  ctx->errorLine = s->errorLine;
  std::memcpy(ctx->errorIdentifier, s->errorIdentifier, 32);
}

// Weighted turns: every thread that can run (the main thread with weight 21
// included) gains its weight at each choice, and the chosen one gives up
// the sum of what was gained, so that turns follow the weights. Threads with
// nothing to run and sleeping threads take no part. Ties keep the earlier
// candidate, the main thread before any other.
int32_t scheduleEngineThread(EngineContext* ctx) {
  ThreadRecord main = loadThreadRecord(ctx, 0);
  int32_t candidate = 0;
  int64_t best = INT64_MIN;
  int64_t gained = 0;
  if (runKindOf(ctx, 0, main) != 0) {
    best = main.accumulator;
    main.accumulator = clampCredit(int64_t(main.accumulator) + MainThreadWeight);
    gained += MainThreadWeight;
  }
  storeThreadRecord(ctx, 0, main);
  for (int32_t block = ctx->threadList; block != 0;) {
    ThreadRecord r = loadThreadRecord(ctx, block);
    if (runKindOf(ctx, block, r) != 0 && isAwake(ctx, block, r)) {
      if (r.accumulator > best) {
        best = r.accumulator;
        candidate = block;
      }
      r.accumulator = clampCredit(int64_t(r.accumulator) + r.weight);
      gained += r.weight;
      storeThreadRecord(ctx, block, r);
    }
    block = r.next;
  }
  ThreadRecord chosen = loadThreadRecord(ctx, candidate);
  chosen.accumulator = clampCredit(int64_t(chosen.accumulator) - gained);
  if (candidate != 0) chosen.wakeTime = -1;
  storeThreadRecord(ctx, candidate, chosen);
  return candidate;
}

void switchEngineThread(EngineContext* ctx, int32_t thread) {
  if (thread < 0) {
    if (ctx->threadList == 0) return;
    thread = scheduleEngineThread(ctx);
  }
  if (thread == ctx->currentThread) return;
  saveCurrentThread(ctx);
  loadThread(ctx, thread);
  if (thread == 0) {
    ctx->mainThreadSliceTime = 0;
  } else {
    ThreadRecord r = loadThreadRecord(ctx, thread);
    r.sliceTime = 0;
    storeThreadRecord(ctx, thread, r);
  }
}

bool findThreadById(EngineContext* ctx, int32_t id, int32_t* blockIndex) {
  if (id == 0) {
    *blockIndex = 0;
    return true;
  }
  for (int32_t block = ctx->threadList; block != 0;) {
    ThreadRecord r = loadThreadRecord(ctx, block);
    if (r.id == id) {
      *blockIndex = block;
      return true;
    }
    block = r.next;
  }
  return false;
}

namespace {

// The variables of a thread that does not run: the slots of every frame on
// its stacks, freed with the thread's stacks in view for the time being.
void freeThreadVariables(EngineContext* ctx, int32_t block) {
  ThreadRecord r = loadThreadRecord(ctx, block);
  if (r.state.frameIndex < 0) return;
  ThreadRecord running = loadThreadRecord(ctx, ctx->currentThread);
  saveThreadState(ctx, &running.state, stateOrigin(ctx, ctx->currentThread));
  loadThreadState(ctx, &r.state, stateOrigin(ctx, block));
  for (int32_t fi = ctx->frameIndex; fi >= 0; fi = previousFrameIndex(ctx, fi))
    freeFrameSlots(ctx, fi, 0);
  loadThreadState(ctx, &running.state, stateOrigin(ctx, ctx->currentThread));
}

}  // namespace

void removeEngineThread(EngineContext* ctx, int32_t blockIndex) {
  if (blockIndex <= 0) return;
  int32_t previous = 0;
  int32_t block = ctx->threadList;
  while (block != 0 && block != blockIndex) {
    previous = block;
    block = loadThreadRecord(ctx, block).next;
  }
  if (block == 0) return;
  if (ctx->currentThread == blockIndex) switchEngineThread(ctx, 0);
  // Killed, or ended by an error: what its frames hold goes with it, and
  // the locks it holds are given back.
  freeThreadVariables(ctx, blockIndex);
  releaseThreadSemaphores(ctx, loadThreadRecord(ctx, blockIndex).id);
  int32_t next = loadThreadRecord(ctx, blockIndex).next;
  if (previous == 0) {
    ctx->threadList = next;
  } else {
    ThreadRecord p = loadThreadRecord(ctx, previous);
    p.next = next;
    storeThreadRecord(ctx, previous, p);
  }
  freeVariableBlock(ctx, blockIndex);
}

int32_t threadWeightOfPriority(double priority) {
  if (std::isnan(priority)) return MainThreadWeight;
  double w = std::trunc(priority) + MainThreadWeight;
  if (w < 1) return 1;
  if (w > 41) return 41;
  return int32_t(w);
}

namespace {

// The layout of a new thread's block for a stack of `bytes`: the record,
// its clock state in whole cells, the data stack and the descriptor stack
// (as many bytes as the data stack had before the clock state took its
// cells).
struct ThreadLayout {
  int32_t units;
  int32_t clockCells;
  int32_t dataCells;
  int32_t descWords;
};

ThreadLayout layoutThread(EngineContext* ctx, int64_t bytes) {
  ThreadLayout l;
  l.units = int32_t((bytes + ThreadRecordBytes) / 8 + 1);
  int32_t cells = int32_t(bytes / 2 / 8);
  l.clockCells = ctx->clockStateSize > 0 ? (ctx->clockStateSize + 7) / 8 : 0;
  l.dataCells = cells - l.clockCells;
  l.descWords = 8 * cells / 4;
  return l;
}

// The thread's own stacks cannot grow: their overflow is an ordinary error.
int threadStackError(int st) {
  return st >= ErrorStackOverflow && st <= ErrorDataOverflowVar ? int(ErrorOutOfMemory) : st;
}

}  // namespace

int createEngineThread(EngineContext* ctx, double stackSize, int32_t libraryScope, int n,
                       bool sandboxed, int32_t weight, int32_t* id) {
  if (n < 0 || ctx->descTop < 3 * (n + 1)) return ErrorBadArgument;
  int64_t bytes = stackSize >= MinimumThreadStackBytes ? int64_t(std::fmin(stackSize, 1 << 30))
                                                       : MinimumThreadStackBytes;
  const ThreadLayout l = layoutThread(ctx, bytes);
  const int32_t words = 3 * (n + 1);
  const int32_t firstCell = dataCellIndexAt(ctx, n);
  const int32_t cells = ctx->dataUsed - firstCell;
  if (l.dataCells <= 0 || cells > l.dataCells || words > l.descWords) return ErrorOutOfMemory;
  // A user function is compiled on the caller's stacks, which can grow: the
  // compiler's room would not fit in the thread's own.
  int32_t inputs = 0, outputs = 0;
  int st = getCalleeArgCounts(ctx, n, 0, libraryScope, &inputs, &outputs);
  if (isOverflowStatus(st)) return st;
  int32_t block = 0;
  st = allocVariableBlock(ctx, l.units, &block);
  if (st) return st;

  auto* record = recordAddress(ctx, block);
  std::memset(record, 0, ThreadRecordBytes + 8 * size_t(l.clockCells));
  ThreadRecord r{};
  r.clockState = ThreadRecordBytes;
  r.state.dataOffset = ThreadRecordBytes + 8 * l.clockCells;
  r.state.dataCapacity = l.dataCells;
  r.state.descOffset = ThreadRecordBytes + 8 * (l.clockCells + l.dataCells);
  r.state.descCapacity = l.descWords;
  r.state.frameIndex = -1;
  r.weight = weight;
  r.wakeTime = -1;
  storeThreadRecord(ctx, block, r);

  // Onto the new thread's stacks: the function value and its arguments.
  const int32_t caller = ctx->currentThread;
  const int32_t* fromDesc = ctx->descBase + ctx->descTop - words;
  const uint64_t* fromData = ctx->dataBase + firstCell;
  saveCurrentThread(ctx);
  loadThread(ctx, block);
  resetExecutionState(ctx);
  std::memcpy(ctx->descBase, fromDesc, 4 * size_t(words));
  std::memcpy(ctx->dataBase, fromData, 8 * size_t(cells));
  ctx->descTop = words;
  ctx->dataUsed = cells;
  st = callFevalOrBuiltin(ctx, 0, libraryScope, n + 1, 0);
  if (st == 0 && sandboxed && ctx->frameIndex >= 0) setCurrentFrameSandboxed(ctx);
  saveCurrentThread(ctx);
  loadThread(ctx, caller);
  if (st) {
    freeVariableBlock(ctx, block);
    return threadStackError(st);
  }

  r = loadThreadRecord(ctx, block);
  r.next = ctx->threadList;
  r.id = ctx->nextThreadId++;
  storeThreadRecord(ctx, block, r);
  ctx->threadList = block;
  if (ctx->clockCallback != nullptr) readThreadClock(ctx, block, true);
  popValues(ctx, n + 1);
  *id = r.id;
  return 0;
}

int sleepEngineThread(EngineContext* ctx, double seconds, bool periodic) {
  if (!(seconds > 0) || ctx->currentThread == 0 || ctx->clockCallback == nullptr) return 0;
  const int32_t block = ctx->currentThread;
  ThreadRecord r = loadThreadRecord(ctx, block);
  if (periodic) {
    r.wakeTime = seconds + r.sleepPeriod - readThreadClock(ctx, block, true);
  } else {
    r.wakeTime = seconds;
    readThreadClock(ctx, block, true);
  }
  r.sleepPeriod = seconds;
  storeThreadRecord(ctx, block, r);
  return StatusThreadSleeping;
}

void forgetEngineThreads(EngineContext* ctx) {
  if (ctx->currentThread != 0) loadThread(ctx, 0);
  std::memset(ctx->mainThreadRecord, 0, sizeof ctx->mainThreadRecord);
  ctx->threadList = 0;
  ctx->mainThreadSliceTime = 0;
  ctx->semaphoreTable = -1;
  ctx->semaphoreCapacity = 0;
  ctx->lastSemaphoreId = 0;
}
