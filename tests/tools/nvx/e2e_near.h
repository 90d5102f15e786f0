// End-to-end checks of numerical results against reference values: the
// program computes v and the reference w and prints "ok" when they agree,
// else v in full precision.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e {

// Agreement exactly (tolerance 0, NaN equal to NaN, same size), within an
// absolute tolerance, or within a relative one.
struct Near {
  const char* expr;
  const char* expected;
  double tolerance;
  bool relative;
};

inline void PrintTo(const Near& c, std::ostream* os) { *os << c.expr; }

inline std::string nearProgram(const Near& c) {
  std::string test = "ok = isequal(size(v), size(w)) && ";
  if (c.tolerance == 0) {
    test += "all((v == w) | (isnan(v) & isnan(w)));";
  } else {
    char bound[40];
    snprintf(bound, sizeof bound, "%.3g", c.tolerance);
    test += std::string("all(abs(v - w) <= ") + bound + (c.relative ? " * abs(w));" : ");");
  }
  return std::string("v = ") + c.expr + "; w = " + c.expected + "; " + test +
         " if ok, disp('ok'), else, format long, v, end";
}

inline void expectNear(const Near& c) {
  Outcome o = runSource(nearProgram(c).c_str());
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "ok\n");
}

}  // namespace e2e
