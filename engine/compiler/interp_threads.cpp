// The interpreter's side of engine threads and of the call queue.
//
// The scheduler of the cooperative threads (switchEngineThread and
// removeEngineThread) is not part of the engine yet, and no built-in table
// registers the thread built-ins, so the thread list stays empty: the main
// thread is always current and a switch finds nothing else to run.
#include <cstring>

#include "engine/compiler/interp_internal.h"

bool isMainThreadCurrent(EngineContext* ctx) { return ctx->currentThread == 0; }

bool switchThreads(EngineContext* ctx) {
  if (ctx->sliceCallback == nullptr) ctx->sliceCallbackArg = 0;
  ctx->mainThreadSliceTime = 0;
  return ctx->runPosition.kind != CodeLocationNowhere;
}

void switchToMainThread(EngineContext*) {}

void removeCurrentThread(EngineContext*) {}

void runCallQueueTurn(EngineContext* ctx) {
  if (ctx->callQueueLength <= 0) return;
  CallQueueEntry entry = ctx->callQueue[0];
  ctx->callQueueLength--;
  std::memmove(ctx->callQueue, ctx->callQueue + 1,
               sizeof(CallQueueEntry) * size_t(ctx->callQueueLength));
  // A native entry runs at once. A packed call needs the call of a function
  // value (callFevalOrBuiltin), which is not installed yet: it is dropped.
  if (entry.callback != nullptr) entry.callback(ctx, entry.data);
}
