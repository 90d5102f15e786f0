// The owner's side of growth: the size policy and the move with realloc.
#include <cstdlib>
#include <cstring>

#include "engine/core/block_memory.h"
#include "engine/core/growth.h"

namespace {

// The area an overflow code names (the code that records it), or 0.
int overflowArea(int code) {
  switch (code) {
    case ErrorStackOverflow:
    case ErrorStackOverflowVar:
      return ErrorStackOverflow;
    case ErrorDataOverflow:
    case ErrorDataOverflowVar:
      return ErrorDataOverflow;
    case ErrorHeapOverflow:
    case ErrorCodeOverflow:
      return code;
    default:
      return 0;
  }
}

// Bytes added beyond a recorded shortfall, so that the retry does not stop
// short again a little later. A large value that did not fit on the data
// stack is mostly the argument of an operation whose result and work arrays
// follow it there: room for twice as much again, so that one growth serves
// the whole operation (untouched room costs nothing in a reserved block).
constexpr int64_t LargeShortfall = int64_t(1) << 20;
int64_t growthMargin(int area, int64_t shortfall) {
  if (area == ErrorDataOverflow && shortfall >= LargeShortfall) return 2 * shortfall;
  return shortfall / 4;
}

// The shortfall recorded for the area of `code`, or 0.
int64_t recordedShortfall(const EngineContext* ctx, int code) {
  const int area = overflowArea(code);
  if (area == 0 || ctx->shortfallCode != area || ctx->shortfallBytes <= 0) return 0;
  return ctx->shortfallBytes;
}

// Moves the block to newSize bytes and rebases the context
// (with `code`, or only rebased when code is negative). Null when the
// allocator refuses; the context is then usable where it was.
EngineContext* reallocateEngineBlock(EngineContext* ctx, int64_t size, int64_t newSize, int code,
                                     int fillByte) {
  makeContextPointersRelative(ctx);
  void* moved = resizeEngineBlockMemory(ctx, size, newSize);
  if (moved == nullptr) {
    rebaseAndResizeContext(ctx, 0, 0);
    return nullptr;
  }
  if (fillByte >= 0 && newSize > size)
    std::memset(static_cast<uint8_t*>(moved) + size, fillByte, size_t(newSize - size));
  auto* fresh = static_cast<EngineContext*>(moved);
  rebaseAndResizeContext(fresh, code < 0 ? 0 : newSize, code < 0 ? 0 : code);
  return fresh;
}

}  // namespace

uint8_t* allocateEngineBlock(int64_t size) {
  return static_cast<uint8_t*>(reserveEngineBlock(size));
}

void freeEngineBlock(void* block) { releaseEngineBlockMemory(block); }

int64_t getEngineGrowthSize(const EngineContext* ctx, int64_t size, int code) {
  int64_t added = size / 2;
  const int64_t shortfall = recordedShortfall(ctx, code);
  const int64_t wanted = shortfall + growthMargin(overflowArea(code), shortfall);
  if (wanted > added) added = wanted;
  return size + roundGrowthToPages(added);
}

int64_t getEngineShortfall(const EngineContext* ctx, int code) {
  return recordedShortfall(ctx, code);
}

bool growEngineBlock(EngineContext** ctx, int64_t* size, int64_t maxSize, int code, int fillByte) {
  int64_t newSize = getEngineGrowthSize(*ctx, *size, code);
  // Near the limit, a known shortfall that still fits takes what is left.
  const int64_t shortfall = recordedShortfall(*ctx, code);
  if (newSize > maxSize && shortfall > 0 && *size + shortfall <= maxSize) newSize = maxSize;
  EngineContext* moved = nullptr;
  if (newSize <= maxSize && newSize > *size)
    moved = reallocateEngineBlock(*ctx, *size, newSize, code, fillByte);
  if (moved == nullptr) {
    // The block stays as it is: what other areas do not use may do.
    if (!reclaimRoomForArea(*ctx, *size, code, shortfall)) return false;
    (*ctx)->shortfallCode = 0;
    (*ctx)->shortfallBytes = 0;
    return true;
  }
  moved->shortfallCode = 0;
  moved->shortfallBytes = 0;
  *ctx = moved;
  *size = newSize;
  return true;
}

bool shrinkEngineBlock(EngineContext** ctx, int64_t* size) {
  const int64_t target = getEngineShrinkSize(*ctx, *size);
  if (target == 0) return false;
  const int64_t newSize = compactContextAreas(*ctx, target);
  if (newSize == 0 || newSize >= *size) return false;
  // Shrinking in place is the allocator's usual answer; when it refuses,
  // the compacted areas still fit the old block.
  EngineContext* moved = reallocateEngineBlock(*ctx, *size, newSize, -1, -1);
  if (moved == nullptr) return false;
  *ctx = moved;
  *size = newSize;
  return true;
}
