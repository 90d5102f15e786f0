// Semaphores: the slot table and the four built-ins.
#include "engine/core/semaphores.h"

#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/heap.h"
#include "engine/core/sandbox_session.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/threads.h"
#include "engine/core/value_stack.h"

namespace {

// Set in the ids of semaphores made by sandboxed code.
constexpr int32_t SandboxSemaphoreIdBit = 0x40000000;

struct SemaphoreSlot {
  int32_t id;
  int32_t lock;  // 0, or 1 + the id of the thread holding it
};
static_assert(sizeof(SemaphoreSlot) == 8);

SemaphoreSlot loadSlot(EngineContext* ctx, int32_t i) {
  SemaphoreSlot s;
  std::memcpy(&s, variableBlockData(ctx, ctx->semaphoreTable) + i, sizeof s);
  return s;
}

void storeSlot(EngineContext* ctx, int32_t i, SemaphoreSlot s) {
  std::memcpy(variableBlockData(ctx, ctx->semaphoreTable) + i, &s, sizeof s);
}

// The id argument on top: its slot, or 100 when no semaphore has it.
int takeSemaphoreArgument(EngineContext* ctx, int nargin, int32_t* slot) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  double x = 0;
  int st = getRealScalar(ctx, 0, &x);
  if (st) return st;
  *slot =
      x >= 1 && x <= 2147483647.0 && x == std::floor(x) ? findSemaphoreById(ctx, int32_t(x)) : -1;
  if (*slot < 0) return ErrorInvalidId;
  // Sandboxed code reaches only the semaphores that sandboxed code made.
  if (isRunningSandboxed(ctx) && (int32_t(x) & SandboxSemaphoreIdBit) == 0)
    return ErrorSecurityViolation;
  return 0;
}

// The id of the thread that runs: 0 for the main thread.
int32_t runningThreadId(EngineContext* ctx) {
  ThreadRecord record;
  return getCurrentThreadRecord(ctx, &record) ? record.id : 0;
}

// The result of a call that gives nothing: the void value for a negative
// output count.
int finishWithoutResult(EngineContext* ctx, int nargout) {
  return nargout < 0 ? pushVoidValue(ctx) : 0;
}

}  // namespace

int32_t findFreeSemaphoreSlot(EngineContext* ctx) {
  for (int32_t i = 0; ctx->semaphoreTable > 0 && i < ctx->semaphoreCapacity; i++)
    if (loadSlot(ctx, i).id == 0) return i;
  return -1;
}

int32_t findSemaphoreById(EngineContext* ctx, int32_t id) {
  if (id == 0) return -1;
  for (int32_t i = 0; ctx->semaphoreTable > 0 && i < ctx->semaphoreCapacity; i++)
    if (loadSlot(ctx, i).id == id) return i;
  return -1;
}

void releaseThreadSemaphores(EngineContext* ctx, int32_t threadId) {
  for (int32_t i = 0; ctx->semaphoreTable > 0 && i < ctx->semaphoreCapacity; i++) {
    SemaphoreSlot s = loadSlot(ctx, i);
    if (s.id != 0 && s.lock == threadId + 1) storeSlot(ctx, i, SemaphoreSlot{s.id, 0});
  }
}

int growSemaphoreTable(EngineContext* ctx) {
  const int32_t old = ctx->semaphoreTable > 0 ? ctx->semaphoreCapacity : 0;
  const int32_t count = old > 0 ? 2 * old : 8;
  int32_t block = 0;
  int st = allocVariableBlock(ctx, count + 1, &block);
  if (st) return st;
  uint64_t* slots = variableBlockData(ctx, block);
  std::memset(slots, 0, 8 * size_t(count));
  if (old > 0) {
    std::memcpy(slots, variableBlockData(ctx, ctx->semaphoreTable), 8 * size_t(old));
    freeVariableBlock(ctx, ctx->semaphoreTable);
  }
  ctx->semaphoreTable = block;
  ctx->semaphoreCapacity = count;
  return 0;
}

int createSemaphoreCommand(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 0) return ErrorTooManyArgin;
  int32_t slot = findFreeSemaphoreSlot(ctx);
  if (slot < 0) {
    int st = growSemaphoreTable(ctx);
    if (st) return st;
    slot = findFreeSemaphoreSlot(ctx);
  }
  const int32_t count = ctx->lastSemaphoreId + 1;
  const int32_t id = isRunningSandboxed(ctx) ? count | SandboxSemaphoreIdBit : count;
  int st = pushRealScalar(ctx, id);
  if (st) return st;  // the slot stays free and the id unused
  storeSlot(ctx, slot, SemaphoreSlot{id, 0});
  ctx->lastSemaphoreId = count;
  return 0;
}

int deleteSemaphoreCommand(EngineContext* ctx, int nargin, int nargout, void*) {
  int32_t slot = -1;
  int st = takeSemaphoreArgument(ctx, nargin, &slot);
  if (st) return st;
  popValues(ctx, 1);
  storeSlot(ctx, slot, SemaphoreSlot{0, 0});
  return finishWithoutResult(ctx, nargout);
}

// A locked semaphore with one output is a try-lock (false); with any other
// output count the call waits: it leaves its argument and returns 502, so
// that the interpreter runs it again later; unless the running thread holds
// it, which would wait for ever.
int lockSemaphoreCommand(EngineContext* ctx, int nargin, int nargout, void*) {
  int32_t slot = -1;
  int st = takeSemaphoreArgument(ctx, nargin, &slot);
  if (st) return st;
  SemaphoreSlot s = loadSlot(ctx, slot);
  if (s.lock != 0 && nargout != 1)
    return s.lock == 1 + runningThreadId(ctx) ? ErrorSemaphoreHeld : StatusBlockedRetry;
  popValues(ctx, 1);
  if (s.lock != 0) return pushLogicalScalar(ctx, 0);
  // Locked only once the result is in place, so a retry finds it unlocked.
  st = nargout == 1 ? pushLogicalScalar(ctx, 1) : finishWithoutResult(ctx, nargout);
  if (st) {
    repushPoppedValue(ctx);
    return st;
  }
  storeSlot(ctx, slot, SemaphoreSlot{s.id, 1 + runningThreadId(ctx)});
  return 0;
}

int unlockSemaphoreCommand(EngineContext* ctx, int nargin, int nargout, void*) {
  int32_t slot = -1;
  int st = takeSemaphoreArgument(ctx, nargin, &slot);
  if (st) return st;
  SemaphoreSlot s = loadSlot(ctx, slot);
  if (s.lock == 0) return ErrorSemaphoreUnlocked;
  popValues(ctx, 1);
  st = finishWithoutResult(ctx, nargout);
  if (st) {
    repushPoppedValue(ctx);
    return st;
  }
  storeSlot(ctx, slot, SemaphoreSlot{s.id, 0});
  return 0;
}
