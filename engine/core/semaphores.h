// Semaphores of the engine threads: simple locks in a heap block of 8-byte
// slots {int32 id, int32 lock word}; id 0 marks a free slot. Ids are 1, 2,
// 3 ... from the context's last id. The lock word is 0 when unlocked, else
// 1 + the id of the thread that locked it (1 for the main thread), so that
// a thread that ends, is killed or fails gives its locks back.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

constexpr int ErrorInvalidId = 100;          // "invalidID"
constexpr int ErrorSemaphoreUnlocked = 101;  // "semAlrdyUnlocked"
// A waiting lock of a semaphore that the running thread holds would never
// end: it is an error.
constexpr int ErrorSemaphoreHeld = 111;  // "semAlrdyLocked"

// Index of a free slot, -1 when none (or no table).
int32_t findFreeSemaphoreSlot(EngineContext* ctx);
// Index of the slot of id, -1 when no semaphore has it.
int32_t findSemaphoreById(EngineContext* ctx, int32_t id);
// Doubles the table (8 slots at first), keeping the slots in use; the
// allocation's code (the table as it was) when the heap has no room.
int growSemaphoreTable(EngineContext* ctx);

// Unlocks every semaphore that the thread with this id holds.
void releaseThreadSemaphores(EngineContext* ctx, int32_t threadId);

// The built-ins (native-function conventions).
// No table registers these yet: services of the engine's interface; their
// tests call them directly.
int createSemaphoreCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int deleteSemaphoreCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int lockSemaphoreCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int unlockSemaphoreCommand(EngineContext* ctx, int nargin, int nargout, void* data);
