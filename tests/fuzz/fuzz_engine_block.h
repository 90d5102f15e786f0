// An engine context in a block of its own for the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine/core/context.h"

struct FuzzEngineBlock {
  void* memory = nullptr;
  EngineContext* ctx = nullptr;  // null when the context could not be made
  explicit FuzzEngineBlock(int64_t areaBytes) {
    int64_t size = getEngineContextHeaderSize() + areaBytes;
    memory = std::aligned_alloc(64, size_t((size + 63) / 64 * 64));
    if (createEngineContext(memory, size, &ctx) != 0) ctx = nullptr;
  }
  ~FuzzEngineBlock() { std::free(memory); }
  FuzzEngineBlock(const FuzzEngineBlock&) = delete;
  FuzzEngineBlock& operator=(const FuzzEngineBlock&) = delete;
};
