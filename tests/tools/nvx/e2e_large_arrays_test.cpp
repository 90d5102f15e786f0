// Arrays of hundreds of megabytes with the runner's default limits: the
// heap takes the room that the data stack held for a large temporary.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e {

TEST(LargeArrays, TwoVariablesOfHalfAGigabyteEachFitTheBlock) {
  Outcome o = runSource("x = zeros(8000); y = x + 1; disp(y(1)); disp(size(y)); clear x y");
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(lines(o.out).size(), 2u) << o.out;
  EXPECT_EQ(tokens(o.out), (std::vector<std::string>{"1", "8000", "8000"})) << o.out;
}

}  // namespace e2e
