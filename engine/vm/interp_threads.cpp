// The interpreter's side of engine threads and of the call queue.
#include <cstdio>
#include <cstring>

#include "engine/core/frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/threads.h"
#include "engine/core/value_stack.h"
#include "engine/text/streams.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp_internal.h"

bool isMainThreadCurrent(EngineContext* ctx) { return ctx->currentThread == 0; }

// The scheduler picks the next thread, which starts a new slice; false when
// it has nothing to run (then the main thread is current again).
bool switchThreads(EngineContext* ctx) {
  switchEngineThread(ctx, -1);
  ThreadRecord record;
  if (getCurrentThreadRecord(ctx, &record)) {
    record.sliceTime = 0;
    storeThreadRecord(ctx, ctx->currentThread, record);
  } else {
    ctx->mainThreadSliceTime = 0;
  }
  if (ctx->runPosition.kind != CodeLocationNowhere) {
    if (ctx->sliceCallback == nullptr) ctx->sliceCallbackArg = 0;
    return true;
  }
  if (ctx->currentThread != 0) switchEngineThread(ctx, 0);
  return false;
}

void switchToMainThread(EngineContext* ctx) { switchEngineThread(ctx, 0); }

void removeCurrentThread(EngineContext* ctx) { removeEngineThread(ctx, ctx->currentThread); }

bool endFailedThread(EngineContext* ctx, int s) {
  // A run nested in a native returns its error to that native.
  if (isMainThreadCurrent(ctx) || ctx->runPosition.nestedRun != 0) return false;
  if (s <= 0 || isOverflowStatus(s) || isKernelOverflowStatus(s)) return false;
  if (s == StatusCancelled || (s >= StatusSuspended && s < ErrorInit)) return false;
  ThreadRecord record;
  getCurrentThreadRecord(ctx, &record);
  char line[48];
  int length = std::snprintf(line, sizeof line, "Thread %d ended by this error", int(record.id));
  writeStreamText(ctx, StreamFdError, line, length);
  writeStreamNewline(ctx, StreamFdError);
  removeCurrentThread(ctx);
  return true;
}

// Whether sandboxed code queued the call (the second word of cell 0).
static bool isQueuedBySandbox(const uint64_t* cells) {
  int32_t sandboxed = 0;
  std::memcpy(&sandboxed, reinterpret_cast<const uint8_t*>(cells) + 4, sizeof sandboxed);
  return sandboxed != 0;
}

// A PackedCallBuffer: cell 0 the argument count n, then the packed function
// value and the n packed arguments. They are pushed and called with no
// output, from a guard frame of their own whose catch is its end: an error
// of the call, whenever it comes, unwinds to that frame, which returns to
// the program that was running, the stack as it was. (The guard is not
// sandboxed, so that the error of a call sandboxed code queued stops there
// too.) A call that cannot start is unwound at once.
static void startPackedCall(EngineContext* ctx, const uint64_t* cells) {
  int32_t n = 0;
  std::memcpy(&n, cells, 4);
  int32_t mark = 0;
  getStackMark(ctx, &mark);
  const uint64_t* at = cells + 1;
  int st = n < 0 ? ErrorIllegal : 0;
  for (int32_t i = 0; st == 0 && i <= n; i++) {
    PackedValueHeader h;
    std::memcpy(&h, at, sizeof h);
    st = pushValueFromBuffer(ctx, at);
    at += 2 + h.cellCount;
  }
  RunPosition before = ctx->runPosition;
  int32_t scope = currentLibraryScope(ctx);
  if (st == 0) st = runCodeFragment(ctx, nullptr, 0, n + 1, 0, 0, scope, true);
  int32_t guard = ctx->frameIndex;
  if (st == 0) {
    int32_t* f = frameAt(ctx, guard);
    f[FrameTryKind] = ctx->runPosition.kind;
    f[FrameTryPc] = ctx->runPosition.pc;  // the fragment's end
    f[FrameTryKeep] = 0;
    st = callFevalOrBuiltin(ctx, 0, scope, n + 1, 0);
  }
  if (st == 0 && isQueuedBySandbox(cells) && ctx->frameIndex != guard)
    setCurrentFrameSandboxed(ctx);
  if (st == 0) return;
  unwindFramesToMark(ctx, mark);
  if (ctx->descTop > mark) popValues(ctx, (ctx->descTop - mark) / 3);
  ctx->runPosition = before;
}

void runCallQueueTurn(EngineContext* ctx) {
  if (ctx->callQueueLength <= 0) return;
  CallQueueEntry entry = ctx->callQueue[0];
  ctx->callQueueLength--;
  std::memmove(ctx->callQueue, ctx->callQueue + 1,
               sizeof(CallQueueEntry) * size_t(ctx->callQueueLength));
  // A native entry runs at once; a packed call is set up to run next.
  if (entry.callback != nullptr)
    entry.callback(ctx, entry.data);
  else if (entry.data != nullptr)
    startPackedCall(ctx, static_cast<const uint64_t*>(entry.data));
}
