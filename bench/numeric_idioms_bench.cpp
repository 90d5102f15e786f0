// Idioms over numbers where users wait: membership, sorting, unique and the
// set operations, counts of each value, early answers of any and all, find,
// max with its index, cumsum, filter, conv, random reads of a large cell and
// nesting a cell in itself, run as Nuvex source at three sizes. Each should
// grow linearly (n log n for sorting; conv as the product of its lengths).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

// Sizes: numbers 1e5, 1e6 and 4e6 (the set operations also 1.6e7, where
// their peak memory shows); strings and cells 3e4, 1e5 and 3e5; conv's two
// vectors and nested levels 3e3, 1e4 and 3e4.
enum Sizes { Numbers, NumbersToLarge, Strings, Short };

struct Idiom {
  const char* name;
  const char* setup;
  const char* body;
  Sizes sizes;
};

#define NUMBERS "rand('seed', 1); x = floor(rand(1, N) * 1000); "
#define REALS "rand('seed', 1); x = rand(1, N); "
#define LABELS "c = cell(1, N); for k = 1:N, c{k} = sprintf('k%d', mod(k*7919, N)); end; "

const Idiom idioms[] = {
    {"BM_IsmemberOfNumbers", NUMBERS, "m = ismember(x, [3 17 400]);", Numbers},
    {"BM_IsmemberInHalfTheNumbers", REALS "s = x(1:2:end);", "m = ismember(x, s);", Numbers},
    {"BM_SortOfNumbers", REALS, "y = sort(x);", Numbers},
    {"BM_SortWithIndices", REALS, "[y, i] = sort(x);", Numbers},
    {"BM_UniqueOfIntegers", NUMBERS, "u = unique(x);", Numbers},
    {"BM_UniqueWithIndices", NUMBERS, "[u, i, j] = unique(x);", Numbers},
    {"BM_SetdiffOfNumbers", REALS "s = x(1:3:end);", "d = setdiff(x, s);", NumbersToLarge},
    {"BM_IntersectOfNumbers", REALS "s = x(1:3:end);", "c = intersect(x, s);", NumbersToLarge},
    {"BM_UnionOfNumbers", REALS "s = rand(1, floor(N / 3));", "u = union(x, s);", NumbersToLarge},
    {"BM_SetdiffWithIndex", REALS "s = x(1:3:end);", "[d, i] = setdiff(x, s);", NumbersToLarge},
    {"BM_IntersectWithIndices", REALS "s = x(1:3:end);", "[c, ia, ib] = intersect(x, s);",
     NumbersToLarge},
    {"BM_UnionWithIndices", REALS "s = rand(1, floor(N / 3));", "[u, ia, ib] = union(x, s);",
     NumbersToLarge},
    {"BM_CountsOfValues", NUMBERS, "s = sort(x); [u, i] = unique(s); h = diff([i numel(s) + 1]);",
     Numbers},
    {"BM_AnyOfOnes", "x = ones(1, N);", "a = any(x);", Numbers},
    {"BM_AllOfZeros", "x = zeros(1, N);", "a = all(x);", Numbers},
    {"BM_FindAboveLevel", REALS, "f = find(x > 0.7);", Numbers},
    {"BM_IsmemberOfStrings", LABELS "u = unique(c);", "m = ismember(c, u(1:10));", Strings},
    {"BM_MaxWithIndex", REALS, "[m, i] = max(x);", Numbers},
    {"BM_Cumsum", REALS, "y = cumsum(x);", Numbers},
    {"BM_FilterOfOrderFour", REALS "b = [0.1 0.2 0.3 0.2 0.1]; a = [1 -0.5 0.2 -0.1 0.05];",
     "y = filter(b, a, x);", Numbers},
    {"BM_ConvOfTwoVectors", REALS "y = rand(1, N);", "z = conv(x, y);", Short},
    {"BM_ConvWithAShortKernel", REALS "y = rand(1, 100);", "z = conv(x, y);", Numbers},
    {"BM_RandomCellReads", "c = num2cell(1:N); rand('seed', 1); [~, p] = sort(rand(1, N));",
     "s = 0; for k = 1:N, s = s + c{p(k)}; end", Strings},
    {"BM_NestedCells", "", "c = {}; for k = 1:N, c = {c}; end", Short},
};

// The same idioms at the ends of the range: small sizes repeated in a loop
// inside one text, so that the per-call cost of each builtin shows, and the
// largest size once. The "call" counter is the time of one idiom.
void runRepeatedIdiom(benchmark::State& state, const char* setup, const char* body) {
  const std::string reps = std::to_string(state.range(1));
  const std::string loop = std::string("for rr = 1:") + reps + ", " + body + "\nend";
  runSizedScriptBenchmark(state, setup, loop.c_str());
  state.counters["call"] =
      benchmark::Counter(double(state.range(1)), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

const bool registeredEnds = [] {
  for (const Idiom& i : idioms) {
    const std::string name = std::string(i.name) + "AtTheEnds";
    auto* b = benchmark::RegisterBenchmark(name.c_str(), runRepeatedIdiom, i.setup, i.body);
    if (i.sizes == Short && std::string(i.name) == "BM_ConvOfTwoVectors")
      b->Args({1000, 100})->Args({10000, 3});
    else if (i.sizes == Numbers)
      b->Args({1000, 1000})->Args({10000, 100})->Args({16000000, 1});
    else
      b->Args({1000, 100})->Args({10000, 10})->Args({1000000, 1});
    b->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  return true;
}();

const bool registered = [] {
  for (const Idiom& i : idioms) {
    auto* b = benchmark::RegisterBenchmark(i.name, runSizedScriptBenchmark, i.setup, i.body);
    if (i.sizes == Numbers)
      b->Arg(100000)->Arg(1000000)->Arg(4000000);
    else if (i.sizes == NumbersToLarge)
      b->Arg(100000)->Arg(1000000)->Arg(4000000)->Arg(16000000);
    else if (i.sizes == Strings)
      b->Arg(30000)->Arg(100000)->Arg(300000);
    else
      b->Arg(3000)->Arg(10000)->Arg(30000);
    b->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  return true;
}();

}  // namespace
