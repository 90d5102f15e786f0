/*
 * Checks the natives that fill arrays with uniform, normal and integer random numbers, and the
 * two-word generator states that they advance. A test pushes arguments on the value stack, passes
 * their count to the native, and lets take check and pop the one result. Expected numbers are
 * constants that hold after a reset, or come from a RandomGeneratorState stepped beside the engine
 * with nextUniformRandom. The uniform and the normal state live in the context and carry over from
 * call to call, so the order of calls within a test decides its numbers.
 */
#include "engine/natives/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/create.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace random_test {

using namespace natives;

class Random : public ::testing::Test {
 protected:
  // The fixture's tests call natives directly, without host.run, so nothing would grow the block
  // and retry after an overflow. The starting size has to be enough for them.
  Random() : host(1 << 16) {}
  EngineContext* ctx() { return host.ctx(); }
  // A fatal assertion ends only the helper it stands in, so after a failed push the test itself
  // still goes on.
  void num(double x) { ASSERT_EQ(pushRealScalar(ctx(), x), 0); }
  void row(const Reals& xs) { ASSERT_EQ(pushRow(ctx(), "double", xs), 0); }
  void text(const char* s) { ASSERT_EQ(pushText(ctx(), s), 0); }
  // The elements of the top value as doubles (any numeric class), its
  // dimensions and class; the value is popped.
  Reals take(Dims* dims = nullptr, std::string* cls = nullptr) {
    // A value takes three descriptor slots, so 3 means that the native consumed its arguments and
    // left exactly one result. A leftover from an earlier step fails here too.
    EXPECT_EQ(ctx()->descTop, 3);
    Value v = readValue(ctx());
    EXPECT_NE(v.cls, "other");
    if (dims) *dims = v.dims;
    if (cls) *cls = v.cls;
    popValues(ctx(), 1);
    return v.re;
  }
  void reset() { resetExecutionState(ctx()); }
  TestHost host;
};

TEST_F(Random, UniformSequenceAfterAReset) {
  reset();
  num(1);
  num(3);
  ASSERT_EQ(createFilledArray(ctx(), 'r', 2), 0);
  EXPECT_EQ(take(), (Reals{0.2360050375573337, 0.26306433673016727, 0.2968806130811572}));
  // rand with no argument is one number, the next of the sequence.
  RandomGeneratorState copy = ctx()->randState;
  // Stepping a copy predicts the next number without advancing the context's own state.
  double next = nextUniformRandom(&copy);
  ASSERT_EQ(createFilledArray(ctx(), 'r', 0), 0);
  EXPECT_EQ(take(), Reals{next});
  EXPECT_GE(next, 0);
  EXPECT_LT(next, 1);
}

TEST_F(Random, NormalDrawUsesTheSineForm) {
  reset();
  ASSERT_EQ(createFilledArray(ctx(), 'n', 0), 0);
  Reals x = take();
  // From the first two uniform numbers: sqrt(-2 ln 0.236005) = 1.699354, times sin(2 pi 0.263064)
  // = 0.996633, gives 1.693632.
  EXPECT_NEAR(x[0], 1.6936321, 1e-7);
  // Two uniform numbers of the randn state per element; rand is untouched.
  RandomGeneratorState expected{{0, 1}};
  nextUniformRandom(&expected);
  nextUniformRandom(&expected);
  EXPECT_EQ(ctx()->randnState.words[0], expected.words[0]);
  EXPECT_EQ(ctx()->randnState.words[1], expected.words[1]);
  EXPECT_EQ(ctx()->randState.words[0], 0u);
  // The expected state now stands before its third number, so equality shows that a single draw
  // continues the stream that randn used.
  EXPECT_EQ(drawRandomNumber(ctx(), 'n'), drawNormalRandom(&expected));
}

TEST_F(Random, NormalDrawRedrawsAZeroUniformNumber) {
  // A state whose next uniform number is exactly 0: the xorshift word 0 and
  // the congruential word one step before 0.
  uint32_t inverse = 1;  // 1664525^-1 mod 2^32 by Newton's iteration
  // A round doubles the number of correct low bits in wrapping unsigned arithmetic. The start
  // value 1 is right to two bits because 1664525 leaves 1 modulo 4, so four rounds reach 32 bits
  // and the fifth changes nothing.
  for (int i = 0; i < 5; i++) inverse *= 2 - 1664525u * inverse;
  // Solves 1664525 * w0 + 1013904223 = 0 modulo 2^32.
  uint32_t w0 = (0u - 1013904223u) * inverse;
  RandomGeneratorState state{{w0, 0}};
  RandomGeneratorState probe = state;
  ASSERT_EQ(nextUniformRandom(&probe), 0.0);
  // Only the zero is skipped: the draw must use the second and third numbers of the stream. Taking
  // the logarithm of 0 would give an infinite result.
  double u1 = nextUniformRandom(&probe), u2 = nextUniformRandom(&probe);
  double expected = std::sqrt(-2 * std::log(u1)) * std::sin(6.283185307179586 * u2);

  text("s");
  // A double holds any 32-bit word exactly, so the state passes through the stack unchanged.
  row({double(w0), 0});
  ASSERT_EQ(createFilledArray(ctx(), 'n', 2), 0);
  popValues(ctx(), 1);
  ASSERT_EQ(createFilledArray(ctx(), 'n', 0), 0);
  Reals x = take();
  EXPECT_TRUE(std::isfinite(x[0]));
  EXPECT_EQ(x[0], expected);
}

TEST_F(Random, StateForms) {
  reset();
  text("state");
  ASSERT_EQ(createFilledArray(ctx(), 'r', 1), 0);
  Dims dims;
  EXPECT_EQ(take(&dims), (Reals{0, 1}));
  EXPECT_EQ(dims, (Dims{2, 1}));

  text("x");
  num(5);
  ASSERT_EQ(createFilledArray(ctx(), 'r', 2), 0);
  EXPECT_EQ(take(&dims), Reals{});
  // A scalar sets word 0 and puts a default in word 1: 1 for the uniform state, 2 for the normal
  // state further down.
  EXPECT_EQ(ctx()->randState.words[1], 1u);
  ASSERT_EQ(createFilledArray(ctx(), 'r', 0), 0);
  EXPECT_EQ(take(), Reals{0.2379427852574736});

  text("s");
  row({7, 9});
  ASSERT_EQ(createFilledArray(ctx(), 'n', 2), 0);
  take();
  EXPECT_EQ(ctx()->randnState.words[0], 7u);
  EXPECT_EQ(ctx()->randnState.words[1], 9u);
  text("s");
  num(7);
  ASSERT_EQ(createFilledArray(ctx(), 'n', 2), 0);
  take();
  EXPECT_EQ(ctx()->randnState.words[1], 2u);

  text("x");
  num(-1);
  ASSERT_EQ(createFilledArray(ctx(), 'r', 2), 0);
  take();
  // The value wraps modulo 2^32, and reading the state back gives the unsigned word, not -1.
  EXPECT_EQ(ctx()->randState.words[0], 4294967295u);
  text("x");
  ASSERT_EQ(createFilledArray(ctx(), 'r', 1), 0);
  EXPECT_EQ(take(), (Reals{4294967295.0, 1}));
}

TEST_F(Random, StateFormErrorsLeaveTheState) {
  reset();
  // These words differ from the reset state, so an unwanted reset shows up as well as a partial
  // write.
  ctx()->randState = RandomGeneratorState{{11, 12}};
  text("x");
  row({1, 2, 3});
  EXPECT_EQ(createFilledArray(ctx(), 'r', 2), 21);
  // A refused call leaves its arguments, so they are popped before the next case.
  popValues(ctx(), 2);
  text("x");
  num(1);
  num(2);
  EXPECT_EQ(createFilledArray(ctx(), 'r', 3), 124);
  popValues(ctx(), 3);
  text("x");
  text("y");
  EXPECT_EQ(createFilledArray(ctx(), 'r', 2), 45);
  popValues(ctx(), 2);
  EXPECT_EQ(ctx()->randState.words[0], 11u);
  EXPECT_EQ(ctx()->randState.words[1], 12u);
}

TEST_F(Random, AStateReadBackContinuesTheSequence) {
  num(4);
  ASSERT_EQ(createFilledArray(ctx(), 'r', 1), 0);  // move away from the reset state
  take();
  text("s");
  ASSERT_EQ(createFilledArray(ctx(), 'r', 1), 0);
  Reals saved = take();
  num(1);
  num(5);
  ASSERT_EQ(createFilledArray(ctx(), 'r', 2), 0);
  Reals first = take();
  text("s");
  row(saved);
  ASSERT_EQ(createFilledArray(ctx(), 'r', 2), 0);
  take();
  num(1);
  num(5);
  ASSERT_EQ(createFilledArray(ctx(), 'r', 2), 0);
  EXPECT_EQ(take(), first);
}

TEST_F(Random, SeedsAndDistributionDraws) {
  setRandomGeneratorSeed(ctx(), 'r', 5);
  EXPECT_EQ(ctx()->randState.words[0], 5u);
  EXPECT_EQ(ctx()->randState.words[1], 1u);
  setRandomGeneratorSeed(ctx(), 'n', -1);
  EXPECT_EQ(ctx()->randnState.words[0], 4294967295u);
  EXPECT_EQ(ctx()->randnState.words[1], 2u);
  // A distribution's draw and rand advance the same state.
  reset();
  EXPECT_EQ(drawRandomNumber(ctx(), 'r'), 0.2360050375573337);
  ASSERT_EQ(createFilledArray(ctx(), 'r', 0), 0);
  EXPECT_EQ(take(), Reals{0.26306433673016727});
}

TEST_F(Random, Randi) {
  reset();
  num(10);
  ASSERT_EQ(randi(ctx(), 1), 0);
  // floor(10 * 0.2360) + 1 = 3. The second number of the sequence, 0.2630, also gives 3, hence the
  // pair below.
  EXPECT_EQ(take(), Reals{3});
  reset();
  num(10);
  num(1);
  num(2);
  ASSERT_EQ(randi(ctx(), 3), 0);
  EXPECT_EQ(take(), (Reals{3, 3}));

  row({5, 5});
  num(2);
  ASSERT_EQ(randi(ctx(), 2), 0);
  Dims dims;
  EXPECT_EQ(take(&dims), Reals(4, 5));
  EXPECT_EQ(dims, (Dims{2, 2}));

  // randi(0) gives ones; a reversed range gives values below imin.
  num(0);
  ASSERT_EQ(randi(ctx(), 1), 0);
  EXPECT_EQ(take(), Reals{1});
  // The span is 3 - 5 + 1 = -1, so floor(-u) is -1, or 0 when u is 0, and the result is 4 or 5.
  row({5, 3});
  num(1);
  num(50);
  ASSERT_EQ(randi(ctx(), 3), 0);
  for (double x : take()) EXPECT_TRUE(x == 5 || x == 4) << x;

  num(10);
  num(2);
  text("uint8");
  std::string cls;
  ASSERT_EQ(randi(ctx(), 3), 0);
  Reals x = take(&dims, &cls);
  EXPECT_EQ(cls, "uint8");
  EXPECT_EQ(dims, (Dims{2, 2}));
  for (double v : x) EXPECT_TRUE(v >= 1 && v <= 10);

  for (const char* name : {"single", "int64", "double", ""}) {
    num(10);
    text(name);
    ASSERT_EQ(randi(ctx(), 2), 0) << name;
    take(nullptr, &cls);
    EXPECT_EQ(cls, *name == 0 ? "double" : name);
  }
  // Values beyond the class wrap.
  row({300, 300});
  text("uint8");
  ASSERT_EQ(randi(ctx(), 2), 0);
  EXPECT_EQ(take(), Reals{44});
}

TEST_F(Random, RandiErrorsLeaveTheState) {
  reset();
  struct Case {
    const char* name;
    Reals range;
    const char* className;
    int status;
  };
  // Bounds must be whole numbers that fit 32 signed bits, the range has one or two elements, and
  // class names are case-sensitive.
  const Case cases[] = {
      {"randi(2.5)", {2.5}, nullptr, 102},           {"randi([1 2.5])", {1, 2.5}, nullptr, 102},
      {"randi(2^31)", {2147483648.0}, nullptr, 102}, {"randi(NaN)", {NAN}, nullptr, 102},
      {"randi([1 2 3])", {1, 2, 3}, nullptr, 21},    {"randi(10, 'int128')", {10}, "int128", 108},
      {"randi(10, 'Int8')", {10}, "Int8", 108},
  };
  for (const Case& c : cases) {
    row(c.range);
    int n = 1;
    if (c.className) {
      text(c.className);
      n++;
    }
    EXPECT_EQ(randi(ctx(), n), c.status) << c.name;
    popValues(ctx(), n);
  }
  text("x");
  EXPECT_EQ(randi(ctx(), 1), 46);
  popValues(ctx(), 1);
  EXPECT_EQ(ctx()->randState.words[0], 0u);
  EXPECT_EQ(ctx()->randState.words[1], 1u);
}

TEST_F(Random, FullStacksLeaveArgumentsAndState) {
  // From the smallest block: every retry starts from the reset state, so the
  // array is the plain sequence.
  TestHost small;
  EngineContext* c = small.ctx();
  ASSERT_EQ(pushRealScalar(c, 40), 0);
  ASSERT_EQ(pushRealScalar(c, 30), 0);
  ASSERT_EQ(small.run([](EngineContext* x) { return createFilledArray(x, 'r', 2); }), 0);
  // A growth may have replaced the block, so the context is fetched again before its data is read.
  c = small.ctx();
  RandomGeneratorState fresh{{0, 1}};
  double* re;
  ASSERT_EQ(getDoubleMatrix(c, 0, nullptr, nullptr, &re, nullptr), 0);
  // A failed try that had advanced the state would shift the whole array against the plain
  // sequence.
  for (int i = 0; i < 1200; i++) ASSERT_EQ(re[i], nextUniformRandom(&fresh)) << i;
  popValues(c, 1);

  // The first array used up 1200 numbers, so the state must go back for the second comparison.
  resetExecutionState(c);
  ASSERT_EQ(pushRealScalar(c, 10), 0);
  ASSERT_EQ(pushRealScalar(c, 60), 0);
  ASSERT_EQ(pushRealScalar(c, 60), 0);
  ASSERT_EQ(small.run([](EngineContext* x) { return randi(x, 3); }), 0);
  c = small.ctx();
  fresh = RandomGeneratorState{{0, 1}};
  ASSERT_EQ(getDoubleMatrix(c, 0, nullptr, nullptr, &re, nullptr), 0);
  for (int i = 0; i < 3600; i++)
    ASSERT_EQ(re[i], std::floor(10 * nextUniformRandom(&fresh)) + 1) << i;
}

}  // namespace random_test
