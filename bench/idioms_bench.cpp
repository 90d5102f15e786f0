// Common idioms over cells of strings, structs with many fields, joins
// that convert, and deletion in a loop, run as Nuvex source at 1e4, 4e4 and
// 1.6e5 elements. Each should grow about linearly (n log n for sorting):
// a native that finds the k-th element by walking the values before it
// shows here as a quadratic curve.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

struct Idiom {
  const char* name;
  const char* setup;
  const char* body;
};

// Labels k0 ... in a scrambled order, all distinct.
#define LABELS "c = cell(1, N); for k = 1:N, c{k} = sprintf('k%d', mod(k*7919, N)); end; "

const Idiom idioms[] = {
    {"BM_SortCellOfStrings", LABELS, "s = sort(c);"},
    {"BM_UniqueCellOfStrings", LABELS, "u = unique(c);"},
    {"BM_IsmemberCellOfStrings", LABELS "u = unique(c);", "m = ismember(c, u(1:10));"},
    {"BM_SetdiffCellOfStrings", LABELS "u = c(1:2:end);", "d = setdiff(c, u);"},
    {"BM_UnionCellOfStrings", LABELS "u = c(1:2:end);", "[d, ia, ib] = union(c, u);"},
    {"BM_IntersectCellOfStrings", LABELS "u = c(1:2:end);", "[d, ia, ib] = intersect(c, u);"},
    {"BM_MapNonUniform", "c = num2cell(1:N);", "r = map(@(x) [x x], c);"},
    {"BM_Cellfun", "c = num2cell(1:N);", "r = cellfun(@(x) x * 2, c);"},
    {"BM_Fieldnames", "s = struct(); for k = 1:N, s.(sprintf('f%d', k)) = k; end;",
     "f = fieldnames(s);"},
    {"BM_Struct2cell", "s = struct(); for k = 1:N, s.(sprintf('f%d', k)) = k; end;",
     "v = struct2cell(s);"},
    {"BM_JoinConverting", "c = num2cell(1:N);", "x = [int8(0) c{:}];"},
    {"BM_DeleteLast", "", "x = 1:N; for k = 1:N/2, x(end) = []; end"},
    {"BM_DeleteLastOfCell", "", "c = num2cell(1:N); for k = 1:N/2, c(end) = []; end"},
    {"BM_DeleteFirst", "", "x = 1:N; for k = 1:N/2, x(1) = []; end"},
    {"BM_DeleteLastOfCellOfStrings", LABELS, "for k = 1:N/2, c(end) = []; end"},
    {"BM_MapTwoOutputs", "c = num2cell(1:N);", "[a, b] = map(@(x) deal(x, x), c);"},
    {"BM_OrderfieldsWithOrder",
     "s = struct(); for k = 1:N, s.(sprintf('f%d', k)) = k; end; p = N:-1:1;",
     "t = orderfields(s, p);"},
    {"BM_DumpvarOfStruct", "s = struct(); for k = 1:N, s.(sprintf('f%d', k)) = k; end;",
     "d = dumpvar(s);"},
    {"BM_DumpvarOfCell", "c = num2cell(1:N);", "d = dumpvar(c);"},
};

const bool registered = [] {
  for (const Idiom& i : idioms) {
    auto* b = benchmark::RegisterBenchmark(i.name, runSizedScriptBenchmark, i.setup, i.body);
    b->Arg(10000)->Arg(40000)->Arg(160000);
    b->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  return true;
}();

}  // namespace
