// End-to-end: reads of a large cell at random positions, interleaved with
// every kind of change to it (rewrites that resize an element, deletion,
// growth, nested assignment, copies changed apart, the cell held in a
// struct field), compared against a plain model of what each element holds;
// and x = {x}, which wraps x where it lies, giving what a copy would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_large_cells_test {

using e2e::Case;

// Element k of c is {v(k) * ones(1, len(k)), w(k)}; after each change a few
// elements read at random must agree with v, w and len. Prints the number of
// disagreements and whether the counts agree.
const char* const modelProgram = R"(rand('seed', @SEED@); n = @N@;
v = rand(1, n); w = floor(rand(1, n) * 100); len = 1 + floor(rand(1, n) * 4);
c = cell(1, n);
for k = 1:n, c{k} = {v(k) * ones(1, len(k)), w(k)}; end
bad = 0;
for m = 1:@M@
  op = floor(rand * 7); k = 1 + floor(rand * numel(v));
  if op == 0
    len(k) = 1 + floor(rand * 6); v(k) = rand; c{k} = {v(k) * ones(1, len(k)), w(k)};
  elseif op == 1 && numel(v) > n - 50
    c(k) = []; v(k) = []; w(k) = []; len(k) = [];
  elseif op == 2
    v(end + 1) = rand; w(end + 1) = m; len(end + 1) = 2; c{end + 1} = {[v(end) v(end)], m};
  elseif op == 3
    len(k) = 1 + floor(rand * 6); v(k) = rand; c{k}{1} = v(k) * ones(1, len(k));
    w(k) = -m; c{k}{2} = -m;
  elseif op == 4
    d = c; d{k} = {7, 8};
    bad = bad + (d{k}{1} ~= 7) + (c{k}{2} ~= w(k));
    j = 1 + floor(rand * numel(v)); bad = bad + (d{j}{2} ~= w(j)) * (j ~= k);
  elseif op == 5
    s = struct(); s.f = c; j = 1 + floor(rand * numel(v));
    bad = bad + (s.f{j}{2} ~= w(j)) + (s.f{j}{1}(end) ~= v(j));
    s.f{k}{2} = m; w(k) = m; c = s.f;
  end
  for r = 1:5
    j = 1 + floor(rand * numel(v)); e = c{j};
    bad = bad + (numel(e{1}) ~= len(j)) + (e{1}(1) ~= v(j)) + (e{2} ~= w(j));
  end
end
for j = numel(v):-97:1, bad = bad + (c{j}{2} ~= w(j)); end
fprintf('%d %d\n', bad, numel(c) == numel(v));
)";

struct Run {
  int seed, n, changes;
};

std::string programFor(const Run& r) {
  std::string text = modelProgram;
  const std::pair<const char*, int> values[] = {
      {"@SEED@", r.seed}, {"@N@", r.n}, {"@M@", r.changes}};
  for (const auto& [name, value] : values)
    text.replace(text.find(name), std::strlen(name), std::to_string(value));
  return text;
}

class CellReads : public ::testing::TestWithParam<Run> {};

TEST_P(CellReads, AgreeWithAPlainModelAcrossChanges) {
  const std::string source = programFor(GetParam());
  const e2e::Outcome o = e2e::runSource(source.c_str());
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, "0 1\n");
}

// Small cells keep their positions in the context; large ones in a heap
// block of their own.
INSTANTIATE_TEST_SUITE_P(Sizes, CellReads,
                         ::testing::Values(Run{1, 300, 600}, Run{2, 3000, 1200},
                                           Run{3, 5000, 1200}));

class Wrapping : public ::testing::TestWithParam<Case> {};

TEST_P(Wrapping, DisplaysExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Values, Wrapping,
    ::testing::Values(
        Case{"x = 5; x = {x}; x = {x}; a = x{1}{1}, c = class(x{1})",
             "a =\n         5\nc =\nlist\n"},
        Case{"x = 'abc'; x = {x}; y = x{1}", "y =\nabc\n"},
        Case{"s.a = 1; s.b = 'q'; s = {s}; t = s{1}.b", "t =\nq\n"},
        Case{"f = @(v) v * 2; f = {f}; y = f{1}(4)", "y =\n         8\n"},
        Case{"x = {1, 'two'}; x = {x}; n = numel(x), m = x{1}{2}", "n =\n         1\nm =\ntwo\n"},
        Case{"x = {}; x = {x}; e = isempty(x), f = isempty(x{1})", "e =\nfalse\nf =\ntrue\n"},
        Case{"x = 1; x = {x}\nx = {x}", "x =\n {1}\nx =\n {list}\n"},
        // A copy taken before keeps its own value; a global is wrapped in
        // its own block; a function's variable too.
        Case{"x = int8([1 2]); y = x; x = {x}; y(1) = 7; z = x{1}",
             "z =\n1x2 int8 array\n    1    2\n"},
        Case{"global g; g = [1 2]; g = {g}; h = g{1}", "h =\n         1         2\n"},
        Case{"r = nest(3); a = r{1}{1}{1}\nfunction r = nest(n)\n  r = 'in';\n"
             "  for k = 1:n, r = {r}; end\nendfunction\n",
             "a =\nin\n"}));

// From a small block the heap is short again and again while the nest
// grows: each wrap that overflowed runs again once the block has grown.
TEST(Wrapping, NestsToTheRightDepthThroughGrowth) {
  const e2e::Outcome o =
      e2e::runTool({"-e",
                    "c = {}; for k = 1:5000, c = {c}; d = c{1}; end\n"
                    "n = 0; while ~isempty(c), c = c{1}; n = n + 1; end; disp(n)"},
                   nullptr, int64_t(64) << 10);
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.err.find("OV memory expanded"), std::string::npos);
  EXPECT_EQ(o.out, "      5000\n");
}

}  // namespace e2e_large_cells_test
