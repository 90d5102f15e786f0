// The engine snapshot: the saved engine state of a packed application. A
// fixed header, then the used parts of the four areas, each written or read
// by one callback call so that the caller chooses the framing.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/core/context.h"

// Stored format: 21 little-endian int32 words.
struct EngineSnapshotHeader {
  int32_t descWords;      // descriptor-stack words in use (D)
  int32_t dataCells;      // data-stack cells in use (M)
  int32_t heapUnits;      // heap units saved (H), the free tail left out
  int32_t tableEntries;   // function-table entries (E)
  int32_t codeUnits;      // code units after the function table (K)
  int32_t namePoolBytes;  // name-pool bytes (P)
  int32_t frameIndex;
  int32_t runKind;
  int32_t runNested;  // 0 or 1
  int32_t runPc;      // bytes
  int32_t threadList;
  int32_t nextThreadId;
  int32_t semaphoreTable;
  int32_t semaphoreCapacity;
  int32_t lastSemaphoreId;
  int32_t displayDigits;
  int32_t displayLetter;  // character code, sign-extended
  int32_t imaginaryUnit;
  int32_t loose;  // 0 or 1
  int32_t hostValue;
  int32_t hostFlag;  // 1 set, 0 not
};
static_assert(sizeof(EngineSnapshotHeader) == 84);
static_assert(offsetof(EngineSnapshotHeader, frameIndex) == 24);
static_assert(offsetof(EngineSnapshotHeader, runPc) == 36);
static_assert(offsetof(EngineSnapshotHeader, threadList) == 40);
static_assert(offsetof(EngineSnapshotHeader, displayDigits) == 60);
static_assert(offsetof(EngineSnapshotHeader, hostFlag) == 80);
// Parts are the area contents as they lie in memory.
static_assert(std::endian::native == std::endian::little);

// write returns true when it took all bytes; position (optional) gives the
// trailer value; read returns true when it delivered exactly byteCount bytes.
using SnapshotWriteFn = bool (*)(const void* buffer, int64_t byteCount, void* userData);
using SnapshotPositionFn = bool (*)(int32_t selector, int32_t* value, void* userData);
using SnapshotReadFn = bool (*)(void* buffer, int64_t byteCount, void* userData);

// 0, or 302 (ErrorIo) when a callback fails.
int saveEngineSnapshot(EngineContext* ctx, SnapshotWriteFn write, SnapshotPositionFn position,
                       void* userData);
// 0; 305 on a short header; 1, 3, 5 or 6 when an area is too small (nothing
// changed: grow the block with that code and restore again from the start);
// 600 when a later read fails or the snapshot is damaged (the context is then
// partly overwritten and must be reset).
int restoreEngineSnapshot(EngineContext* ctx, SnapshotReadFn read, void* userData);
