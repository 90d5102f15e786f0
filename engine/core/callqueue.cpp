// Posting to the call queue and packing calls for it. The interpreter takes
// the entries (interp_threads.cpp).
#include "engine/core/callqueue.h"

#include <cstring>

#include "engine/core/sandbox_session.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"

namespace {

// The resolver runs again at each post, so the record never has to hold a context address that
// could go stale.
EngineContext* resolve(const CallQueueInterface& iface) {
  if (iface.resolver) return iface.resolver(iface.argument);
  return static_cast<EngineContext*>(iface.argument);
}

// Posting fails on a null context or a length outside 0 to 15; at 15 the last slot is filled and
// the length becomes 16. Only the pointer is stored, so what data points to must outlive the call
// until its turn.
bool append(const CallQueueInterface& iface, QueuedNativeFn callback, void* data) {
  EngineContext* ctx = resolve(iface);
  if (!ctx || ctx->callQueueLength < 0 || ctx->callQueueLength >= CallQueueCapacity) return false;
  ctx->callQueue[ctx->callQueueLength++] = CallQueueEntry{callback, data};
  return true;
}

}  // namespace

void setCallQueueResolver(EngineContext* ctx, CallQueueResolverFn resolver, void* argument) {
  ctx->callQueueResolver = resolver;
  ctx->callQueueResolverArg = argument;
}

int getCallQueueInterface(EngineContext* ctx, CallQueueInterface* iface) {
  iface->resolver = ctx->callQueueResolver;
  iface->queueNativeCall = &queueNativeCall;
  iface->queuePackedCall = &queuePackedCall;
  // Without a resolver the record holds the context's present address and is good only while the
  // context stays there.
  iface->argument = ctx->callQueueResolver ? ctx->callQueueResolverArg : ctx;
  return StatusOk;
}

bool queueNativeCall(CallQueueInterface iface, QueuedNativeFn callback, void* data) {
  return callback && append(iface, callback, data);
}

bool queuePackedCall(CallQueueInterface iface, const void* buffer) {
  // A null callback marks the entry as a packed call, which is why queueNativeCall refuses one.
  return buffer && append(iface, nullptr, const_cast<void*>(buffer));
}

int measureQueuedCall(EngineContext* ctx, int functionPosition, int n, int* size) {
  if (n < 0) return ErrorBadArgument;
  int cells = 0;
  int st = getPackedValueSize(ctx, functionPosition, &cells);
  // Summed in 64 bits so that the limit check below sees the true total. Values of 3, 2 and 2
  // cells give 7, hence 224 bytes, while packing fills 8 cells, 64 bytes.
  int64_t total = cells;
  for (int p = 0; st == StatusOk && p < n; p++) {
    st = getPackedValueSize(ctx, p, &cells);
    total += cells;
  }
  if (st) return st;
  // Four times the cells, in bytes: room for the count cell to spare.
  if (32 * total > INT32_MAX) return ErrorObjTooLarge;
  *size = int(32 * total);
  return StatusOk;
}

int packQueuedCall(EngineContext* ctx, int functionPosition, int n, CallQueueInterface* iface,
                   void* buffer) {
  if (n < 0) return ErrorBadArgument;
  getCallQueueInterface(ctx, iface);
  auto* cells = static_cast<uint64_t*>(buffer);
  int32_t count = n;
  cells[0] = 0;
  std::memcpy(cells, &count, sizeof count);
  // A call queued by sandboxed code runs sandboxed whenever its turn comes.
  int32_t sandboxed = isRunningSandboxed(ctx) ? 1 : 0;
  std::memcpy(reinterpret_cast<uint8_t*>(cells) + 4, &sandboxed, sizeof sandboxed);
  uint64_t* at = cells + 1;
  // The function goes first at i = -1; with n = 3 the arguments follow from positions 2, 1, 0.
  for (int i = -1; i < n; i++) {
    int position = i < 0 ? functionPosition : n - 1 - i;
    int size;
    int st = getPackedValueSize(ctx, position, &size);
    if (!st) st = copyValueToBuffer(ctx, position, at);
    // A failure here leaves the buffer partly written, so it must not be posted.
    if (st) return st;
    at += size;
  }
  return StatusOk;
}
