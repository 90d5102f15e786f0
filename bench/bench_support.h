// Shared setup of the benchmarks: an engine context in its own aligned block.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/core/context.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"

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

// Pushes a rows x columns matrix of uniform values in [-1, 1]; a square one
// gets a heavier diagonal, which keeps the systems well conditioned.
inline void pushRandomMatrix(EngineContext* ctx, int rows, int columns, std::mt19937& gen) {
  std::uniform_real_distribution<double> d(-1, 1);
  double* re;
  if (pushDoubleMatrix(ctx, rows, columns, &re, nullptr) != 0) std::abort();
  for (int i = 0; i < rows * columns; i++) re[i] = d(gen);
  if (rows == columns)
    for (int i = 0; i < rows; i++) re[i * columns + i] += rows;
}

// Times a built-in on copies of the nargin values on top (element-wise
// built-ins write into an argument), one result per call; items counts the
// elements of one call.
inline void runBuiltinOnCopies(benchmark::State& state, EngineContext* ctx, int nargin,
                               int (*fn)(EngineContext*, int, int, void*), void* data,
                               int64_t items) {
  for (auto _ : state) {
    if (copyValuesToTop(ctx, 0, nargin) != 0) std::abort();
    if (fn(ctx, nargin, 1, data) != 0) std::abort();
    popValues(ctx, 1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * items);
}
