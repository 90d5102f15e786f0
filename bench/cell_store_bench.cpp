// Stores into the elements of a container that already holds them, run as
// Nuvex source: filling a preallocated cell by c(k) = {x} and c{k} = x,
// the fields of a struct array, vectors inside a cell, new dynamic fields
// and cell2struct. Each store changes one element, so the time per store
// stays flat from 1e4 to 1e6 elements however large the container is;
// the exception is a store that changes the size of a struct array's
// field (BM_StructArrayFieldStore), which moves the named records of the
// elements after it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

// The setup and the loop with N replaced by the element count; the setup
// runs before the timing, the loop (which builds its container first) in it.
void runStores(benchmark::State& state, const char* setup, const char* loop) {
  const std::string n = std::to_string(state.range(0));
  auto expand = [&](std::string text) {
    for (size_t at = text.find('N'); at != std::string::npos; at = text.find('N', at + n.size()))
      text.replace(at, 1, n);
    return text;
  };
  runScriptBenchmark(state, expand(setup), expand(loop), EngineMinimumAreaBytes, true);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CellParenStore(benchmark::State& state) {
  runStores(state, "", "c = cell(1, N); for k = 1:N, c(k) = {k}; end");
}

void BM_CellBraceStore(benchmark::State& state) {
  runStores(state, "", "c = cell(1, N); for k = 1:N, c{k} = k; end");
}

// Strings of other lengths than the elements they replace.
void BM_CellBraceStoreText(benchmark::State& state) {
  runStores(state, "", "c = cell(1, N); for k = 1:N, c{k} = 'ÄÖÜ→ok'; end");
}

// The same size as the element it replaces: in place.
void BM_CellBraceStoreSameSize(benchmark::State& state) {
  runStores(state, "", "c = num2cell(zeros(1, N)); for k = 1:N, c{k} = k; end");
}

void BM_StructArrayFieldStore(benchmark::State& state) {
  runStores(state, "", "clear s; s(N).f = []; for k = 1:N, s(k).f = k; end");
}

// Preallocated by repmat: every store keeps the element's size.
void BM_StructArrayFieldStoreSameSize(benchmark::State& state) {
  runStores(state, "", "s = repmat(struct('f', 0), 1, N); for k = 1:N, s(k).f = k; end");
}

void BM_CellElementElementStore(benchmark::State& state) {
  runStores(state, "", "c = cell(1, N); for k = 1:N, c{k}(2) = k; end");
}

void BM_StructCellElementStore(benchmark::State& state) {
  runStores(state, "", "s.c = cell(1, N); for k = 1:N, s.c{k} = k; end");
}

// The names are made before the timing; each store adds a field.
void BM_DynamicFieldStore(benchmark::State& state) {
  runStores(state, "names = cell(1, N); for k = 1:N, names{k} = sprintf('f%d', k); end",
            "s = struct(); for k = 1:N, s.(names{k}) = k; end");
}

void BM_Cell2struct(benchmark::State& state) {
  runStores(state,
            "names = cell(N, 1); for k = 1:N, names{k} = sprintf('g%d', k); end;"
            " values = num2cell(1:N)';",
            "s = cell2struct(values, names, 1);");
}

#define CELL_STORE_SIZES ->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)

}  // namespace

BENCHMARK(BM_CellParenStore) CELL_STORE_SIZES;
BENCHMARK(BM_CellBraceStore) CELL_STORE_SIZES;
BENCHMARK(BM_CellBraceStoreText) CELL_STORE_SIZES;
BENCHMARK(BM_CellBraceStoreSameSize) CELL_STORE_SIZES;
BENCHMARK(BM_StructArrayFieldStore) CELL_STORE_SIZES;
BENCHMARK(BM_StructArrayFieldStoreSameSize) CELL_STORE_SIZES;
BENCHMARK(BM_CellElementElementStore) CELL_STORE_SIZES;
BENCHMARK(BM_StructCellElementStore) CELL_STORE_SIZES;
BENCHMARK(BM_DynamicFieldStore) CELL_STORE_SIZES;
BENCHMARK(BM_Cell2struct) CELL_STORE_SIZES;
