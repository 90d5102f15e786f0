// End-to-end: movezero moves one root of a polynomial; the result's roots
// are checked, as well as its errors and the size of the block it starts in.
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_movezero_test {

class MoveZero : public testing::TestWithParam<e2e::Case> {};

TEST_P(MoveZero, WritesExactly) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Roots, MoveZero,
    testing::Values(
        // A real root moves along the axis.
        e2e::Case{"disp(movezero([1 -3 2], 1, 0.5))", "         1      -2.5         1\n"},
        // Moved off the axis, it takes the nearest other real root along.
        e2e::Case{"[p, r] = movezero([1 -3 2], 1, 1+1i); disp(p); disp(r)",
                  "         1        -2         2\n       1 +      1j\n"},
        // A pair moves together; across the axis it splits at the old and
        // new real parts.
        e2e::Case{"disp(movezero([1 2 5], -1+2i, -3+1i))", "         1         6        10\n"},
        e2e::Case{"[p, r] = movezero([1 2 5 0], -1-2i, -3+1i); disp(p); disp(r)",
                  "         1         4         3         0\n        -3\n"},
        // A real root moved below the axis stays real; without a second real
        // root the linear move applies too.
        e2e::Case{"disp(movezero([1 -1], 1, 2-1i))", "         1        -2\n"},
        e2e::Case{"disp(movezero([1 0 1 0], 0, 2+1i))",
                  "         1        -2         1        -2\n"},
        // Columns stay columns; negligible imaginary parts are dropped; empty
        // stays empty.
        e2e::Case{"disp(movezero([1; -3; 2], 2, 4))", "         1\n        -5\n         4\n"},
        e2e::Case{"disp(movezero([1 -3+1e-9i 2], 2, 4))", "         1        -5         4\n"},
        e2e::Case{"disp(size(movezero([], 1, 2)))", "         0         0\n"}));

TEST(MoveZero, Errors) {
  const e2e::Case cases[] = {
      {"movezero([1 2; 3 4], 1, 2)", "Non-vector array"},
      {"movezero([1 -3+1i 2], 1, 2)", "Wrong type"},
      {"movezero([1 -3 2], [1 2], 2)", "Bad argument"},
      {"movezero([1 -3 2], 1, 'a')", "Bad argument"},
      {"movezero(5, 1+1i, 2+1i)", "Bad argument"},
  };
  for (const e2e::Case& c : cases) {
    SCOPED_TRACE(c.source);
    e2e::expectFailsWith(c);
  }
}

TEST(MoveZero, RunsAgainFromTheSmallestBlock) {
  e2e::Outcome o = e2e::runTool(
      {"-e", "[p, r] = movezero([1 -3 2 zeros(1, 37)], 1, 1+1i); disp(p(1:4)); disp(r)"}, nullptr,
      EngineMinimumAreaBytes);
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "         1        -2         2         0\n       1 +      1j\n");
}

}  // namespace e2e_movezero_test
