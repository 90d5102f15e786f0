// Stores into the elements of a container that already holds them, run as
// Nuvex source: filling a preallocated cell by c(k) = {x} and c{k} = x,
// the fields of a struct array, vectors inside a cell, new dynamic fields
// and cell2struct. Each store changes one element, so the time per store
// stays flat from 1e4 to 1e6 elements however large the container is.
// Two fills are quadratic and run to 1e5 only: a store that changes the
// size of a struct array's field (BM_StructArrayFieldStore) moves the
// empty named fields after it, whose records differ from one another, and
// a backward fill (BM_CellBraceStoreBackward) moves the filled elements
// after the stored one. Each store must rewrite them: the records after an
// element lie right after it in the block.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

struct StoreLoop {
  const char* name;
  const char* setup;
  const char* loop;
  int largest = 1000000;  // the largest element count run
};

const StoreLoop loops[] = {
    {"BM_CellParenStore", "", "c = cell(1, N); for k = 1:N, c(k) = {k}; end"},
    {"BM_CellBraceStore", "", "c = cell(1, N); for k = 1:N, c{k} = k; end"},
    // Strings of other lengths than the elements they replace.
    {"BM_CellBraceStoreText", "", "c = cell(1, N); for k = 1:N, c{k} = 'ÄÖÜ→ok'; end"},
    // The same size as the element it replaces: in place.
    {"BM_CellBraceStoreSameSize", "", "c = num2cell(zeros(1, N)); for k = 1:N, c{k} = k; end"},
    {"BM_CellBraceStoreBackward", "", "c = cell(1, N); for k = N:-1:1, c{k} = k; end", 100000},
    {"BM_StructArrayFieldStore", "", "clear s; s(N).f = []; for k = 1:N, s(k).f = k; end", 100000},
    // Preallocated by repmat: every store keeps the element's size.
    {"BM_StructArrayFieldStoreSameSize", "",
     "s = repmat(struct('f', 0), 1, N); for k = 1:N, s(k).f = k; end"},
    {"BM_CellElementElementStore", "", "c = cell(1, N); for k = 1:N, c{k}(2) = k; end"},
    {"BM_StructCellElementStore", "", "s.c = cell(1, N); for k = 1:N, s.c{k} = k; end"},
    // The names are made before the timing; each store adds a field.
    {"BM_DynamicFieldStore", "names = cell(1, N); for k = 1:N, names{k} = sprintf('f%d', k); end",
     "s = struct(); for k = 1:N, s.(names{k}) = k; end"},
    {"BM_Cell2struct",
     "names = cell(N, 1); for k = 1:N, names{k} = sprintf('g%d', k); end;"
     " values = num2cell(1:N)';",
     "s = cell2struct(values, names, 1);"},
};

// Each loop at 1e4, 1e5 and 1e6 elements (up to its largest).
const bool registered = [] {
  for (const StoreLoop& l : loops) {
    auto* b = benchmark::RegisterBenchmark(l.name, runSizedScriptBenchmark, l.setup, l.loop);
    for (int n = 10000; n <= l.largest; n *= 10) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
