// Reading by ranges, index vectors, masks, rows and columns, and the
// reductions of rows and columns, run as Nuvex source at 1e6, 4e6 and
// 1.6e7 elements. Each should be a few streaming passes over the data: a
// range built in full, an index converted one value at a time or an
// element copied through a per-element walk shows as a multiple of
// fliplr's time.
#include <benchmark/benchmark.h>

#include "bench/script_bench.h"

namespace {

struct Idiom {
  const char* name;
  const char* setup;
  const char* body;
};

#define ROW "x = rand(1, N); "
#define SQUARE "q = round(sqrt(N)); A = rand(q); "

const Idiom idioms[] = {
    {"BM_Fliplr", ROW, "r = fliplr(x);"},
    {"BM_ReverseRange", ROW, "r = x(end:-1:1);"},
    {"BM_StepRange", ROW, "r = x(2:2:end);"},
    {"BM_Permutation", ROW "[s, p] = sort(rand(1, N));", "r = x(p);"},
    {"BM_LogicalMask", ROW "m = x > 0.5;", "r = x(m);"},
    {"BM_ColumnRange", SQUARE, "c = A(:, 2:end-1);"},
    {"BM_RowRange", SQUARE, "c = A(end-1:-1:2, :);"},
    {"BM_StepAssign", ROW, "x(2:2:end) = 0.5;"},
    {"BM_Columns", SQUARE, "for j = 1:q, c = A(:, j); end"},
    {"BM_Rows", SQUARE, "for i = 1:q, c = A(i, :); end"},
    {"BM_SumOfRow", ROW, "s = sum(x);"},
    {"BM_ProdOfRow", ROW, "s = prod(x);"},
    {"BM_AnyOfRow", "x = zeros(1, N);", "s = any(x);"},
    {"BM_AllOfRow", "x = ones(1, N);", "s = all(x);"},
    {"BM_SumOfColumns", SQUARE, "s = sum(A);"},
    {"BM_MaxOfColumns", SQUARE, "[m, i] = max(A);"},
    {"BM_Diff", ROW, "d = diff(x);"},
};

const bool registered = [] {
  for (const Idiom& i : idioms) {
    auto* b = benchmark::RegisterBenchmark(i.name, runSizedScriptBenchmark, i.setup, i.body);
    b->Arg(1000000)->Arg(4000000)->Arg(16000000);
    b->Unit(benchmark::kMillisecond)->MinTime(0.2);
  }
  return true;
}();

}  // namespace
