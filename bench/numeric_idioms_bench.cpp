// Idioms over numbers where users wait: membership, sorting, unique and the
// set operations, counts of each value, early answers of any and all, find,
// run as Nuvex source at 1e5, 1e6 and 4e6 elements (cells of strings at
// 3e4, 1e5 and 3e5). Each should grow linearly (n log n for sorting).
#include <benchmark/benchmark.h>

#include "bench/script_bench.h"

namespace {

struct Idiom {
  const char* name;
  const char* setup;
  const char* body;
  bool strings;
};

#define NUMBERS "rand('seed', 1); x = floor(rand(1, N) * 1000); "
#define REALS "rand('seed', 1); x = rand(1, N); "
#define LABELS "c = cell(1, N); for k = 1:N, c{k} = sprintf('k%d', mod(k*7919, N)); end; "

const Idiom idioms[] = {
    {"BM_IsmemberOfNumbers", NUMBERS, "m = ismember(x, [3 17 400]);", false},
    {"BM_IsmemberInHalfTheNumbers", REALS "s = x(1:2:end);", "m = ismember(x, s);", false},
    {"BM_SortOfNumbers", REALS, "y = sort(x);", false},
    {"BM_SortWithIndices", REALS, "[y, i] = sort(x);", false},
    {"BM_UniqueOfIntegers", NUMBERS, "u = unique(x);", false},
    {"BM_UniqueWithIndices", NUMBERS, "[u, i, j] = unique(x);", false},
    {"BM_SetdiffOfNumbers", REALS "s = x(1:3:end);", "d = setdiff(x, s);", false},
    {"BM_CountsOfValues", NUMBERS, "s = sort(x); [u, i] = unique(s); h = diff([i numel(s) + 1]);",
     false},
    {"BM_AnyOfOnes", "x = ones(1, N);", "a = any(x);", false},
    {"BM_AllOfZeros", "x = zeros(1, N);", "a = all(x);", false},
    {"BM_FindAboveLevel", REALS, "f = find(x > 0.7);", false},
    {"BM_IsmemberOfStrings", LABELS "u = unique(c);", "m = ismember(c, u(1:10));", true},
};

const bool registered = [] {
  for (const Idiom& i : idioms) {
    auto* b = benchmark::RegisterBenchmark(i.name, runSizedScriptBenchmark, i.setup, i.body);
    if (i.strings)
      b->Arg(30000)->Arg(100000)->Arg(300000);
    else
      b->Arg(100000)->Arg(1000000)->Arg(4000000);
    b->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  return true;
}();

}  // namespace
