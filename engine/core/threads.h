// Cooperative engine threads: several Nuvex functions run side by side in
// one context, each on its own data and descriptor stacks carved from a heap
// block. A switch exchanges the context's stack bounds, run position, random
// states and error state; the interpreter switches after time slices, when a
// thread sleeps and when an instruction blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/context.h"

// What a switch saves and restores (25 words). The stack bases are byte
// offsets: from the context in the main thread's record (its stacks are the
// context's own areas), from the record itself in a thread's heap block, so
// that they stay valid when the heap moves or a snapshot is restored.
struct ThreadSavedState {
  int32_t descOffset;
  int32_t descCapacity;
  int32_t descTop;
  int32_t frameIndex;
  int32_t dataOffset;
  int32_t dataCapacity;
  int32_t dataUsed;
  uint32_t randState[2];
  uint32_t randnState[2];
  int32_t runKind;  // 0: the thread has nothing to run
  int32_t runNested;
  int32_t runPc;
  int32_t errorCode;
  int32_t errorFunction;
  int32_t errorLine;
  char errorIdentifier[32];
};
static_assert(sizeof(ThreadSavedState) == 100);
static_assert(offsetof(ThreadSavedState, runKind) == 44);
static_assert(offsetof(ThreadSavedState, errorIdentifier) == 68);

// A thread's record: at the start of its heap block, followed by its clock
// state (whole cells), its data stack and its descriptor stack.
struct ThreadRecord {
  ThreadSavedState state;
  int32_t next;  // heap block of the next record; 0 ends the list
  int32_t id;
  int32_t sandboxOwned;  // 1: started by sandboxed code, ends with its sandbox
  double sliceTime;
  double totalTime;
  int32_t accumulator;  // scheduling credit
  int32_t weight;       // priority + 21, 1 .. 41
  int32_t clockState;   // byte offset of the clock state from the record
  int32_t unused2;
  double wakeTime;  // -1: not sleeping
  double sleepPeriod;
};
static_assert(sizeof(ThreadRecord) == ThreadRecordBytes);
static_assert(offsetof(ThreadRecord, next) == 100);
static_assert(offsetof(ThreadRecord, sliceTime) == 112);
static_assert(offsetof(ThreadRecord, totalTime) == 120);
static_assert(offsetof(ThreadRecord, accumulator) == 128);
static_assert(offsetof(ThreadRecord, clockState) == 136);
static_assert(offsetof(ThreadRecord, wakeTime) == 144);
static_assert(offsetof(ThreadRecord, sleepPeriod) == 152);

constexpr int MainThreadWeight = 21;
constexpr int MinimumThreadStackBytes = 1024;

// Records are copied in and out of their heap block (block 0: the main
// record in the context).
ThreadRecord loadThreadRecord(EngineContext* ctx, int32_t block);
void storeThreadRecord(EngineContext* ctx, int32_t block, const ThreadRecord& record);

// The running thread's record (a copy), false for the main thread.
bool getCurrentThreadRecord(EngineContext* ctx, ThreadRecord* record);

// Makes a thread current: its record's block (0 the main thread), or -1 to
// let the scheduler choose. Nothing happens when it is current already.
void switchEngineThread(EngineContext* ctx, int32_t thread);
// The thread the scheduler would run next (credits updated as it chooses).
int32_t scheduleEngineThread(EngineContext* ctx);

void saveThreadState(EngineContext* ctx, ThreadSavedState* state, const uint8_t* origin);
void loadThreadState(EngineContext* ctx, const ThreadSavedState* state, uint8_t* origin);

// id 0 gives block 0; false when no thread has the id.
bool findThreadById(EngineContext* ctx, int32_t id, int32_t* blockIndex);
// Unlinks and frees a thread (switching to the main thread first when it
// runs); 0 and blocks not in the list are left alone.
void removeEngineThread(EngineContext* ctx, int32_t blockIndex);
// Starts the function value below the n arguments on top of the stack in a
// new thread; the n + 1 values are removed on success. 0, 5 when the heap
// has no room, or the error of starting the call.
int createEngineThread(EngineContext* ctx, double stackSize, int32_t libraryScope, int n,
                       bool sandboxed, int32_t weight, int32_t* id);
// Sleeps the running thread: 0 (nothing happens) or 504.
int sleepEngineThread(EngineContext* ctx, double seconds, bool periodic);

// The clock state of a thread (the main one: the host's own).
void* threadClockState(EngineContext* ctx, int32_t block);

// Back to the main thread's own stacks with no thread and no semaphore left
// (the resets of the context; the heap blocks go with the heap).
void forgetEngineThreads(EngineContext* ctx);

// Weight of a priority: truncated, plus 21, clamped to 1 .. 41.
int32_t threadWeightOfPriority(double priority);

// The built-ins (native-function conventions).
// No table registers these yet: services of the engine's interface; their
// tests call them directly.
int createThreadCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int killThreadCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int sleepThreadCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int threadOptionsCommand(EngineContext* ctx, int nargin, int nargout, void* data);
