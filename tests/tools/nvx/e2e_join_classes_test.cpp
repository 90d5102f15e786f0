// [x c{:}] of every pair of classes, from a small count to millions of
// values: the join takes the first value's class, keeps every element in its
// place, and a failed attempt that the block's growth retries leaves nothing
// behind (the loop around it goes on with its own variables).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_join_classes_test {

const std::vector<std::string> classes = {"double", "single", "int8",  "uint8",
                                          "int16",  "uint16", "int32", "uint32",
                                          "int64",  "uint64", "char",  "logical"};

// The values joined: v(i) = mod(7 i, 101), whole numbers every class holds.
int64_t valueAt(int64_t i) { return (7 * i) % 101; }

// One line per pair: the classes, the result's class and size, and the
// digest sum(k * w(k)), computed here from the rule (the first value's class;
// a logical one on either side makes every element 0 or 1).
std::string expectedLine(const std::string& a, const std::string& b, int64_t n) {
  const bool truth = a == "logical" || b == "logical";
  int64_t digest = 1;  // w(1) = 1
  for (int64_t i = 1; i <= n; i++) {
    const int64_t v = valueAt(i);
    digest += (i + 1) * (truth ? (v != 0) : v);
  }
  return a + " " + b + " " + a + " 1 " + std::to_string(n + 1) + " " + std::to_string(digest) +
         "\n";
}

// The program: for each pair, the join, then a loop of its own whose
// variables must read as set; finally the pair loop's own counter.
std::string program(const std::vector<std::pair<std::string, std::string>>& pairs, int64_t n) {
  std::string a = "{", b = "{";
  for (size_t i = 0; i < pairs.size(); i++) {
    a += (i ? ", '" : "'") + pairs[i].first + "'";
    b += (i ? ", '" : "'") + pairs[i].second + "'";
  }
  a += "}";
  b += "}";
  return "as = " + a + "; bs = " + b + "; n = " + std::to_string(n) +
         "; v = mod(7 * (1:n), 101); count = 0;\n"
         "for p = 1:numel(as)\n"
         "  x = feval(as{p}, 1); c = num2cell(feval(bs{p}, v)); w = [x c{:}];\n"
         "  t = 0; for q = [3 4], t = t + q; end\n"
         "  if t ~= 7 || n ~= " +
         std::to_string(n) +
         ", error('loop variables lost'); end\n"
         "  fprintf('%s %s %s %d %d %d\\n', as{p}, bs{p}, class(w), size(w), "
         "sum(double(w) .* (1:numel(w))));\n"
         "  count = count + 1; clear c w\n"
         "end\n"
         "fprintf('%d\\n', count);\n";
}

void expectJoins(const std::vector<std::pair<std::string, std::string>>& pairs, int64_t n) {
  std::string expected;
  for (const auto& [a, b] : pairs) expected += expectedLine(a, b, n);
  expected += std::to_string(pairs.size()) + "\n";
  e2e::Outcome o = e2e::runSource(program(pairs, n).c_str());
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, expected);
}

// One pair in a fresh run, the join the first thing to need more room
// (as the values of a script's first large join lie).
void expectFirstJoin(const std::string& a, const std::string& b, int64_t n) {
  const std::string source =
      "n = " + std::to_string(n) + "; c = num2cell(feval('" + b +
      "', mod(7 * (1:n), 101))); w = [feval('" + a +
      "', 1) c{:}];\nt = 0; for q = [3 4], t = t + q; end\n"
      "fprintf('%s %s %s %d %d %d\\n', '" +
      a + "', '" + b +
      "', class(w), size(w), sum(double(w) .* (1:numel(w))));\nfprintf('%d %d\\n', t, n);\n";
  e2e::Outcome o = e2e::runSource(source.c_str());
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, expectedLine(a, b, n) + "7 " + std::to_string(n) + "\n");
}

TEST(JoinClasses, EveryPairAtAThousand) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& a : classes)
    for (const auto& b : classes) pairs.emplace_back(a, b);
  expectJoins(pairs, 1000);
}

// Past the size at which the join first had to grow the block while the
// comma list was already spread (it gave a 1 x 2 double and left values on
// the stack that later reads took for variables). A few pairs only: each
// costs seconds under the sanitizers; single is joined at this size below.
TEST(JoinClasses, ConvertingPairsAtSixHundredThousand) {
  for (const char* a : {"int8", "char"}) expectFirstJoin(a, "double", 600000);
}

TEST(JoinClasses, ConvertingPairAtTwoMillion) { expectFirstJoin("int8", "double", 2000000); }

// The same comma lists in a list literal and after a join in a loop whose
// counts differ from pass to pass.
TEST(JoinClasses, LoopsOverSizesKeepTheirVariables) {
  e2e::Outcome o = e2e::runSource(
      "for n = [600000 1000 3]\n"
      "  v = num2cell(ones(1, n)); w = [single(0) v{:}]; l = {int8(0), v{:}};\n"
      "  fprintf('%d %s %d %d %d\\n', n, class(w), numel(w), numel(l), sum(w));\n"
      "end\n");
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out,
            "600000 single 600001 600001 600000\n1000 single 1001 1001 1000\n3 single 4 4 3\n");
}

}  // namespace e2e_join_classes_test
