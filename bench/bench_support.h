// Shared setup of the benchmarks: an engine context in its own aligned block.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/context.h"

// A context with areaBytes after the header, freed with the fixture; a
// failed creation aborts the benchmark program.
struct BenchEngine {
  explicit BenchEngine(int64_t areaBytes) {
    size = EngineHeaderSize + areaBytes;
    block = std::aligned_alloc(64, size_t(size));
    std::memset(block, 0, size_t(size));
    if (createEngineContext(block, size, &ctx) != 0) std::abort();
  }
  ~BenchEngine() { std::free(block); }
  BenchEngine(const BenchEngine&) = delete;
  BenchEngine& operator=(const BenchEngine&) = delete;
  int64_t size;
  void* block;
  EngineContext* ctx = nullptr;
};
