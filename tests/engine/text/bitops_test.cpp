// The bit built-ins from the smallest block: the argument conversions and
// the new result overflow first, and the retry after growth must give the
// same values; a refused call leaves its arguments alone.
#include "engine/text/bitops.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace bitops_test {

TEST(BitBuiltins, ExpandedScalarGrowsAndRetries) {
  TestHost host;
  // A scalar A against 3200 bit numbers and values: both convert (to int32
  // and logical) and the result is a new array of A's class.
  Reals bit, value, expected;
  for (int i = 0; i < 3200; i++) {
    bit.push_back(1 + i % 32);
    value.push_back(i % 3 == 0);
    expected.push_back(i % 3 == 0 ? double(5u | (1u << (i % 32))) : double(5u & ~(1u << (i % 32))));
  }
  ASSERT_EQ(host.run([](EngineContext* x) { return pushScalar(x, "double", 5); }), 0);
  ASSERT_EQ(host.run([&](EngineContext* x) { return pushRow(x, "double", bit); }), 0);
  ASSERT_EQ(host.run([&](EngineContext* x) { return pushRow(x, "double", value); }), 0);
  const int growths = host.growths;
  ASSERT_EQ(host.run([](EngineContext* x) { return bitset(x, 3, 1, nullptr); }), 0);
  EXPECT_GT(host.growths, growths);
  EngineContext* ctx = host.ctx();
  EXPECT_EQ(ctx->descTop, 3);
  Value v = readValue(ctx);
  EXPECT_EQ(v.cls, "double");
  EXPECT_EQ(v.re, expected);
}

TEST(BitBuiltins, RefusedCallsLeaveArgumentsAlone) {
  struct Case {
    const char* name;
    int (*fn)(EngineContext*, int, int, void*);
    int status;
  } cases[] = {
      {"bitget", bitget, 29},
      {"bitset", bitset, 29},
      {"bitcmp", bitcmp, 29},
      {"bitshift", bitshift, 29},
  };
  for (const Case& c : cases) {
    TestHost host;
    EngineContext* ctx = host.ctx();
    // Bit 40 of a uint8 array (for bitshift: shift by 40, keep 40 bits).
    ASSERT_EQ(pushRow(ctx, "uint8", {1, 2, 3}), 0);
    ASSERT_EQ(pushScalar(ctx, "int32", 40), 0);
    if (c.fn == bitshift) {
      ASSERT_EQ(pushScalar(ctx, "int32", 40), 0);
    }
    int n = c.fn == bitshift ? 3 : 2;
    std::vector<uint64_t> before = snapshotTop(ctx, n);
    EXPECT_EQ(c.fn(ctx, n, 1, nullptr), c.status) << c.name;
    EXPECT_EQ(snapshotTop(ctx, n), before) << c.name;
  }
}

}  // namespace bitops_test
