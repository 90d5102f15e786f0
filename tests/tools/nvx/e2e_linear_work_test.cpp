// End-to-end: idioms over containers do work that grows linearly with the
// element count (n log n for sorting). The engine counts the values its
// natives step over on the value stack, the cells they move and the
// container records they walk; each idiom runs at n and 4n and its count
// may grow at most about 4 times (times the growth of log n for sorts).
// A native that finds the k-th element by walking the ones before it grows
// 16 times here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/core/value_stack.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_linear_work_test {

struct Idiom {
  const char* name;
  const char* setup;  // N stands for the element count
  const char* body;
  bool sorts;
};

std::string withCount(std::string text, int64_t n) {
  const std::string count = std::to_string(n);
  for (size_t at = text.find('N'); at != std::string::npos; at = text.find('N', at + count.size()))
    text.replace(at, 1, count);
  return text;
}

// The work count of the body after the setup, in a fresh runner.
int64_t workOf(const Idiom& idiom, int64_t n) {
  e2e::Captured c;
  ScriptRunner runner;
  EXPECT_EQ(openScriptRunner(&runner, e2e::optionsFor(&c)), 0);
  const std::string setup = withCount(idiom.setup, n), body = withCount(idiom.body, n);
  EXPECT_EQ(runScriptText(&runner, setup.c_str(), int32_t(setup.size())), 0) << c.err;
  // Once before counting, so that growth of the block is not counted.
  EXPECT_EQ(runScriptText(&runner, body.c_str(), int32_t(body.size())), 0) << c.err;
  const int64_t before = engineWorkCount(runner.ctx);
  EXPECT_EQ(runScriptText(&runner, body.c_str(), int32_t(body.size())), 0) << c.err;
  const int64_t work = engineWorkCount(runner.ctx) - before;
  closeScriptRunner(&runner);
  return work;
}

#define LABELS "c = cell(1, N); for k = 1:N, c{k} = sprintf('k%d', mod(k*7919, N)); end; "
#define FIELDS "s = struct(); for k = 1:N, s.(sprintf('f%d', k)) = k; end; "

const Idiom idioms[] = {
    {"sort", LABELS, "s = sort(c);", true},
    {"sortDescending", LABELS, "[s, i] = sort(c, 'd');", true},
    {"unique", LABELS, "[u, i, j] = unique(c);", true},
    {"uniqueOfRepeats", "c = cell(1, N); for k = 1:N, c{k} = sprintf('r%d', mod(k, 7)); end;",
     "u = unique(c);", true},
    {"ismember", LABELS "u = unique(c);", "m = ismember(c, u(1:10));", true},
    {"setdiff", LABELS "u = c(1:2:end);", "d = setdiff(c, u);", true},
    {"union", LABELS "u = c(1:2:end);", "d = union(c, u);", true},
    {"intersect", LABELS "u = c(1:2:end);", "d = intersect(c, u);", true},
    {"map", "c = num2cell(1:N);", "r = map(@(x) x + 1, c);", false},
    {"cellfunUniform", "c = num2cell(1:N);", "r = cellfun(@(x) x * 2, c);", false},
    {"arrayfun", "x = 1:N;", "r = arrayfun(@(v) v + 1, x);", false},
    {"fieldnames", FIELDS, "f = fieldnames(s);", false},
    {"struct2cell", FIELDS, "v = struct2cell(s);", false},
    {"orderfields", FIELDS, "[t, p] = orderfields(s);", true},
    {"joinConverting", "c = num2cell(1:N);", "x = [int8(0) c{:}];", false},
    {"joinToSingle", "c = num2cell(1:N);", "x = [single(0) c{:}];", false},
    // Deleting at the end moves nothing; elsewhere it moves what follows once.
    {"deleteLast", "x = 1:N;", "y = x; for k = 1:N/2, y(end) = []; end", false},
    {"deleteFirstTenTimes", "x = 1:N;", "y = x; for k = 1:10, y(1) = []; end", false},
    {"joinToChar", "c = num2cell(65 + mod(1:N, 26));", "x = ['a' c{:}];", false},
    // The count and the cut of a cell are found without walking the records
    // kept (grew 16x before).
    {"deleteLastOfCell", "c = num2cell(1:N);", "d = c; for k = 1:N/2, d(end) = []; end", false},
    {"deleteLastOfCellOfStrings", LABELS, "d = c; for k = 1:N/2, d{end} = []; d(end) = []; end",
     false},
    {"deleteLastOfGlobalCell", "global g",
     "global g; g = num2cell(1:N); for k = 1:N/2, g(end) = []; end", false},
    {"deleteLastInAFunction", "",
     "r = cutHalf(N);\nfunction r = cutHalf(n)\n  r = num2cell(1:n);\n"
     "  for k = 1:n/2, r(end) = []; end\nendfunction\n",
     false},
    // Results of several outputs go to one list, split at the end.
    {"mapTwoOutputs", "c = num2cell(1:N);", "[a, b] = map(@(x) deal(x, x), c);", false},
    // A name or position of the order is found without a search.
    {"orderfieldsByPositions", FIELDS "p = N:-1:1;", "t = orderfields(s, p);", true},
    {"orderfieldsByNames", FIELDS "f = fieldnames(s); g = {f{end:-1:1}};", "t = orderfields(s, g);",
     true},
    {"orderfieldsByStruct", FIELDS "o = orderfields(s, N:-1:1);", "t = orderfields(s, o);", true},
    // Each field name is read where the last one ended.
    {"dumpvarOfStruct", FIELDS, "d = dumpvar(s);", false},
    {"dumpvarOfCell", LABELS, "d = dumpvar(c);", false},
    {"dumpvarOfStructArray", FIELDS "a = repmat(s, 1, 2);", "d = dumpvar(a);", false},
    {"rmfieldOfManyNames", FIELDS "f = fieldnames(s); g = {f{1:2:end}};", "t = rmfield(s, g);",
     true},
    // Records behind the walk position are found from positions kept.
    {"indexBackwards", LABELS, "d = c(end:-1:1);", false},
    {"readBackwardsInALoop", LABELS, "for k = N:-1:1, e = c{k}; end", false},
    {"readBothEndsInTurn", LABELS, "for k = 1:N/2, e = c{k}; f = c{N + 1 - k}; end", false},
    {"mapThreeOutputsOfStrings", LABELS, "[a, b, e] = map(@(x) deal(x, [x x], 1), c);", false},
    // Each cell read at random keeps its own positions (grew 16x when the
    // two took the one table in turn).
    {"randomReadsOfTwoCells",
     "rand('seed', 4); a = num2cell(1:N); b = num2cell(1:N); [~, p] = sort(rand(1, N));",
     "s = 0; for k = 1:N, s = s + a{p(k)} + b{p(k)}; end", false},
};

class LinearWork : public ::testing::TestWithParam<Idiom> {};

TEST_P(LinearWork, GrowsAboutFourTimesFromNToFourN) {
  const Idiom& idiom = GetParam();
  const int64_t n = 1500;
  const int64_t small = workOf(idiom, n), large = workOf(idiom, 4 * n);
  ASSERT_GT(small, 0);
  double limit = 5;
  if (idiom.sorts) limit *= std::log2(4.0 * n) / std::log2(double(n));
  EXPECT_LE(double(large) / double(small), limit)
      << idiom.name << ": " << small << " at " << n << ", " << large << " at " << 4 * n;
}

INSTANTIATE_TEST_SUITE_P(Idioms, LinearWork, ::testing::ValuesIn(idioms),
                         [](const ::testing::TestParamInfo<Idiom>& info) {
                           return std::string(info.param.name);
                         });

// Numbers at sizes where a Shell sort's n^1.25 and a search of the stacked
// sets show: the kernels count their comparisons and the elements they
// visit. An early answer of any or all must not grow at all.
struct SizedIdiom {
  Idiom idiom;
  int64_t n;
  double limit;  // growth allowed from n to 4n (times the log's for sorts)
};

#define NUMBERS "rand('seed', 7); x = floor(rand(1, N) * N); "
#define SHORT_LABELS "c = cell(1, N); for k = 1:N, c{k} = sprintf('k%d', mod(k*7919, N)); end; "

const SizedIdiom sizedIdioms[] = {
    {{"ismemberOfNumbers", NUMBERS, "m = ismember(x, [3 17 400]);", false}, 100000, 4.5},
    {{"ismemberInManyNumbers", NUMBERS "s = x(1:2:end);", "m = ismember(x, s);", true},
     100000,
     4.5},
    {{"uniqueOfNumbers", NUMBERS, "[u, i, j] = unique(x);", true}, 100000, 4.5},
    {{"uniqueOfFewNumbers", "x = mod(1:N, 7) - 3;", "u = unique(x);", true}, 100000, 4.5},
    {{"sortOfNumbers", NUMBERS, "s = sort(x);", true}, 100000, 4.5},
    {{"sortWithIndices", "rand('seed', 3); x = rand(N, 1);", "[s, i] = sort(x, 'descend');", true},
     100000,
     4.5},
    {{"sortOfNegativeZeros", "x = -mod(1:N, 3) * 0;", "[s, i] = sort(x);", true}, 100000, 4.5},
    {{"setdiffOfNumbers", NUMBERS "y = x(1:3:end);", "[d, i] = setdiff(x, y);", true}, 100000, 4.5},
    {{"setdiffOfNumbersAlone", NUMBERS "y = x(1:3:end);", "d = setdiff(x, y);", true}, 100000, 4.5},
    {{"intersectAndUnionOfNumbers", NUMBERS "y = x(1:3:end) + 0.5;",
      "c = intersect(x, y); u = union(x, y);", true},
     100000,
     4.5},
    {{"countsOfValues", "rand('seed', 5); x = floor(rand(1, N) * 100);",
      "s = sort(x); [u, i] = unique(s); h = diff([i numel(s) + 1]);", true},
     100000,
     4.5},
    {{"anyEarly", "x = ones(1, N); y = zeros(1, N);", "a = any(x); b = all(y); c = any(x, 2);",
      false},
     100000,
     1.01},
    {{"allEarlyOfColumns", "x = zeros(N, 2); y = ones(N, 2);", "b = all(x); c = any(y);", false},
     100000,
     1.01},
    {{"ismemberOfStrings", SHORT_LABELS "u = unique(c);", "m = ismember(c, u(1:10));", false},
     10000,
     4.5},
    {{"ismemberInManyStrings", SHORT_LABELS "u = c(1:2:end);", "m = ismember(c, u);", true},
     10000,
     4.5},
    // Each read of a large cell at random is a few records from the last
    // checkpoint (grew 16x, a walk of up to n/256 records each).
    {{"randomCellReads", "rand('seed', 9); c = num2cell(1:N); [~, p] = sort(rand(1, N));",
      "s = 0; for k = 1:N, s = s + c{p(k)}; end", false},
     100000,
     4.5},
    // The cell wraps the old value where it lies (grew 16x, a copy of the
    // whole value each time).
    {{"nestedCells", "", "c = {}; for k = 1:N, c = {c}; end", false}, 100000, 4.5},
};

class SizedWork : public ::testing::TestWithParam<SizedIdiom> {};

TEST_P(SizedWork, GrowsAtMostAsAllowedFromNToFourN) {
  const SizedIdiom& s = GetParam();
  const int64_t small = workOf(s.idiom, s.n), large = workOf(s.idiom, 4 * s.n);
  ASSERT_GT(small, 0);
  double limit = s.limit;
  if (s.idiom.sorts) limit *= std::log2(4.0 * s.n) / std::log2(double(s.n));
  EXPECT_LE(double(large) / double(small), limit)
      << s.idiom.name << ": " << small << " at " << s.n << ", " << large << " at " << 4 * s.n;
}

INSTANTIATE_TEST_SUITE_P(Numbers, SizedWork, ::testing::ValuesIn(sizedIdioms),
                         [](const ::testing::TestParamInfo<SizedIdiom>& info) {
                           return std::string(info.param.idiom.name);
                         });

}  // namespace e2e_linear_work_test
