// The call queue: extensions and the host post calls that the interpreter
// makes later, one per turn of its loop, oldest first. A post names its
// context through the interface record, so a host whose block moves keeps
// the record valid with a resolver.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

constexpr int CallQueueCapacity = 16;

using QueuedNativeFn = void (*)(EngineContext* ctx, void* data);

// Handed to extensions whole; the posting functions take it by value.
struct CallQueueInterface {
  CallQueueResolverFn resolver;  // null: argument is the context itself
  bool (*queueNativeCall)(CallQueueInterface iface, QueuedNativeFn callback, void* data);
  bool (*queuePackedCall)(CallQueueInterface iface, const void* buffer);
  void* argument;
};

void setCallQueueResolver(EngineContext* ctx, CallQueueResolverFn resolver, void* argument);
int getCallQueueInterface(EngineContext* ctx, CallQueueInterface* iface);
// False when the queue is full (nothing is appended).
bool queueNativeCall(CallQueueInterface iface, QueuedNativeFn callback, void* data);
bool queuePackedCall(CallQueueInterface iface, const void* buffer);

// A PackedCallBuffer: cell 0 the argument count (int32 in its low half; the
// high half 1 when sandboxed code packed it, so that it runs sandboxed), the
// packed function value, then the packed arguments from position n-1 to 0.
int measureQueuedCall(EngineContext* ctx, int functionPosition, int n, int* size);
int packQueuedCall(EngineContext* ctx, int functionPosition, int n, CallQueueInterface* iface,
                   void* buffer);
