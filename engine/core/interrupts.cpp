// Interrupt polls, yield points and abort hooks.
#include "engine/core/interrupts.h"

#include "engine/core/tables.h"

using AbortHookFn = void (*)(EngineContext* ctx, void* data);

void runAbortHooks(EngineContext* ctx) {
  const BuiltinRecord* r = nullptr;
  while ((r = findBuiltinRecord(ctx, HookKindOnAbort, r, 0, nullptr)) != nullptr) {
    if (r->function == nullptr) continue;
    reinterpret_cast<AbortHookFn>(r->function)(ctx, getBuiltinRecordData(ctx, r));
  }
}

// Asks the host; no callback means the user never interrupts.
static bool userAskedToStop(EngineContext* ctx) {
  return ctx->interruptPoll != nullptr && ctx->interruptPoll(ctx, ctx->interruptPollData) != 0;
}

bool pollUserInterrupt(EngineContext* ctx) {
  if (!userAskedToStop(ctx)) return false;
  runAbortHooks(ctx);
  if (ctx->debugMode == 0) return true;
  // In debugging mode the first poll that sees the interrupt only defers it
  // (the next yield point suspends for debugging); the one after stops.
  ctx->deferredInterrupt = ctx->deferredInterrupt ? 0 : 1;
  return ctx->deferredInterrupt == 0;
}

int checkYieldPoint(EngineContext* ctx) {
  ctx->deferredInterrupt = 0;
  if (!userAskedToStop(ctx)) return StatusSuspended;
  runAbortHooks(ctx);
  if (ctx->debugMode == 0) return StatusHalted;
  int32_t frame = ctx->frameIndex;
  if (frame >= 0 && frame + FrameDebugStepWord < ctx->descTop)
    ctx->descBase[frame + FrameDebugStepWord] = DebugStepStop;
  return StatusDebugging;
}
