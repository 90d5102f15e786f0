/*
 * Exercises the natives that classify a value by class or shape and those that convert it: to
 * double, single, logical or char, by byte swapping, or by a class name. A test pushes operands
 * onto the engine's value stack, runs a native on them, reads the result from the top and pops it
 * before the next case. The fixture holds the context that the helpers work on and counts depth
 * from where the stack stood at construction. Refused calls are checked by status code, and often
 * by comparing a snapshot of the operands taken before the call with one taken after it.
 */
#include "engine/natives/types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/memory.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace types_test {

using namespace natives;

using Ints = std::vector<int64_t>;

// GoogleTest builds a new fixture for each TEST_F, so values that a test leaves on the stack at
// its end do not reach the next test.
class Types : public ::testing::Test {
 public:
  // The declaration order matters: c is initialised from host and base from c, so moving one of
  // them up would read a member that is not yet constructed.
  TestHost host;
  EngineContext* c = host.ctx();
  int32_t base = c->descTop;

  // A value takes three descriptor cells, so descTop == base + 6 means two values pushed since the
  // fixture was built.
  int depth() const { return (c->descTop - base) / 3; }

  // ASSERT_EQ needs a function returning void, and its failure leaves only this helper. The
  // calling test goes on, so a failed push may show up again as later mismatches.
  void push(const std::string& cls, const Dims& dims, const Reals& re, const Reals& im = {}) {
    ASSERT_EQ(pushArray(c, cls, dims, re, im), 0);
  }
  void row(const std::string& cls, const Reals& re) { ASSERT_EQ(pushRow(c, cls, re), 0); }
  void scalar(double x) { ASSERT_EQ(pushRealScalar(c, x), 0); }
  void text(const char* s) { ASSERT_EQ(pushText(c, s), 0); }
  void list(const Reals& xs) { ASSERT_EQ(pushList(c, xs), 0); }

  // The 1 x 1 logical on top: 0 or 1, or -1 when the top is something else.
  int truth() {
    Value v = readValue(c);
    if (v.cls != "logical" || v.ints.size() != 1) return -1;
    return int(v.ints[0]);
  }
  // Runs a one-result native over the top nargin values and checks that its
  // result took their place.
  int call(const std::function<int(EngineContext*)>& fn, int nargin = 1) {
    // The depth is taken before the call because a native consumes its operands. With nargin 2 and
    // a depth of 2, success must leave 2 - 2 + 1 = 1.
    int before = depth();
    int st = fn(c);
    // Only success is held to the one-result rule. A failing status is handed back for the caller
    // to compare, since what stays on the stack depends on the error.
    if (st == 0) {
      EXPECT_EQ(depth(), before - nargin + 1);
    }
    return st;
  }
  // The raw bytes of the elements of the double value on top.
  std::vector<uint8_t> doubleBytes() {
    int count;
    double* re;
    EXPECT_EQ(getDoubleArray(c, 0, nullptr, nullptr, &count, &re, nullptr), 0);
    std::vector<uint8_t> b(size_t(count) * 8);
    std::memcpy(b.data(), re, b.size());
    return b;
  }
};

// Copies the object representation, so the bytes come in the machine's own order, the same order
// in which doubleBytes reads the stack.
std::vector<uint8_t> bytesOf(double x) {
  std::vector<uint8_t> b(8);
  std::memcpy(b.data(), &x, 8);
  return b;
}

// ---- class tests ----

TEST_F(Types, ClassTestsByValueKind) {
  using Fn = int (*)(EngineContext*);
  // The order here must match the columns of Case::expected, since both are indexed by t.
  const Fn tests[] = {ischar, islogical, isnumeric, isfloat, isinteger};
  struct Case {
    const char* what;
    std::function<void()> make;
    // The answers are not exclusive: char and logical rows expect isinteger to be 1 while
    // isnumeric is 0. Lists, structs and cells expect 0 from all five tests.
    int expected[5];  // ischar, islogical, isnumeric, isfloat, isinteger
  } cases[] = {
      {"double",
       [&] {
         row("double", {1, 2});
       },
       {0, 0, 1, 1, 0}},
      {"complex",
       [&] {
         push("double", {1, 1}, {1}, {2});
       },
       {0, 0, 1, 1, 0}},
      {"empty", [&] { ASSERT_EQ(pushEmptyMatrix(c), 0); }, {0, 0, 1, 1, 0}},
      {"nd double",
       [&] {
         push("double", {1, 1, 2}, {1, 2});
       },
       {0, 0, 1, 1, 0}},
      {"single", [&] { row("single", {1}); }, {0, 0, 1, 1, 0}},
      {"int8", [&] { row("int8", {1}); }, {0, 0, 1, 0, 1}},
      {"uint64", [&] { row("uint64", {1}); }, {0, 0, 1, 0, 1}},
      {"char", [&] { text("ab"); }, {1, 0, 0, 0, 1}},
      {"logical", [&] { row("logical", {1}); }, {0, 1, 0, 0, 1}},
      {"list",
       [&] {
         list({1, 2});
       },
       {0, 0, 0, 0, 0}},
      {"struct", [&] { ASSERT_EQ(pushStruct(c, {"a"}, {1}), 0); }, {0, 0, 0, 0, 0}},
      {"cell",
       [&] {
         ASSERT_EQ(pushCell(c, {1, 1}, {1}), 0);
       },
       {0, 0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    for (int t = 0; t < 5; t++) {
      // The value is built again for each test because a successful native replaces it with its
      // logical answer. Popping that answer brings the depth back for the next round.
      k.make();
      ASSERT_EQ(call(tests[t]), 0) << k.what << " test " << t;
      EXPECT_EQ(truth(), k.expected[t]) << k.what << " test " << t;
      popValues(c, 1);
    }
  }
  // Each round pushed one value and popped one, so any remainder means a native left something
  // extra behind.
  EXPECT_EQ(depth(), 0);
}

// ---- shape tests ----

TEST_F(Types, ShapeTests) {
  struct Case {
    std::string cls;
    Dims dims;
    // Expected answers per shape. An empty 0 x 0 is a matrix but not a vector, and 1 x 1 x 1
    // answers like 1 x 1, while 1 x 1 x 3 fails even the matrix test.
    int scalar, vector, column, row, matrix;
  } cases[] = {
      {"double", {0, 0}, 0, 0, 0, 0, 1},   {"double", {1, 1}, 1, 1, 1, 1, 1},
      {"double", {1, 3}, 0, 1, 0, 1, 1},   {"single", {3, 1}, 0, 1, 1, 0, 1},
      {"int16", {2, 3}, 0, 0, 0, 0, 1},    {"char", {1, 2}, 0, 1, 0, 1, 1},
      {"logical", {1, 1}, 1, 1, 1, 1, 1},  {"double", {2, 3, 4}, 0, 0, 0, 0, 0},
      {"uint8", {1, 1, 3}, 0, 0, 0, 0, 0}, {"double", {1, 1, 1}, 1, 1, 1, 1, 1},
  };
  for (const Case& k : cases) {
    int32_t count = 1;
    // The element count is the product of the dimensions: {2, 3, 4} gives 24, and {0, 0} gives 0
    // and so an empty data vector.
    for (int32_t d : k.dims) count *= d;
    Reals re(size_t(count), 1.0);
    // Selector -1 is local to this test and means isscalar, which has its own entry point. The
    // others are passed to testArrayShape.
    const std::pair<int, int> selectors[] = {{-1, k.scalar},
                                             {ShapeTestVector, k.vector},
                                             {ShapeTestColumn, k.column},
                                             {ShapeTestRow, k.row},
                                             {ShapeTestMatrix, k.matrix}};
    for (auto [selector, expected] : selectors) {
      push(k.cls, k.dims, re);
      // Before C++20 a lambda cannot capture a structured binding, so the selector is copied into
      // an ordinary variable first.
      const int shape = selector;
      int st = shape < 0 ? call(isscalar)
                         : call([&](EngineContext* x) { return testArrayShape(x, shape); });
      ASSERT_EQ(st, 0);
      EXPECT_EQ(truth(), expected) << k.cls << " " << k.dims.size() << "-d, selector " << selector;
      popValues(c, 1);
    }
  }
}

// A 1 x 1 cell, a struct and a one-element list are scalars and rows; a
// 2 x 1 cell is a column and no scalar.
TEST_F(Types, ShapeTestsAnswerForContainers) {
  const std::function<void()> makers[] = {
      [&] {
        ASSERT_EQ(pushCell(c, {1, 1}, {1}), 0);
      },
      [&] { ASSERT_EQ(pushStruct(c, {"a"}, {1}), 0); },
      [&] { list({1}); },
  };
  for (const auto& make : makers) {
    for (int shape : {-1, int(ShapeTestRow)}) {
      make();
      ASSERT_EQ(shape < 0 ? isscalar(c) : testArrayShape(c, shape), 0);
      EXPECT_EQ(truth(), 1);
      popValues(c, 1);
    }
  }
  // Of the three questions only the column one is true for 2 x 1, so the expected answer follows
  // from the selector.
  for (int shape : {-1, int(ShapeTestRow), int(ShapeTestColumn)}) {
    ASSERT_EQ(pushCell(c, {2, 1}, {1, 2}), 0);
    ASSERT_EQ(shape < 0 ? isscalar(c) : testArrayShape(c, shape), 0);
    EXPECT_EQ(truth(), shape == ShapeTestColumn ? 1 : 0) << shape;
    popValues(c, 1);
  }
  // A valid operand is pushed first, so the 12 can only come from the unknown selector.
  row("double", {1});
  EXPECT_EQ(testArrayShape(c, 'x'), 12);
}

// ---- double and single ----

TEST_F(Types, DoubleAndSingle) {
  push("int16", {2, 3}, {1, -2, 3, 4, 5, 6});
  ASSERT_EQ(call(nativeDouble), 0);
  EXPECT_TRUE(isPlainMatrix(c, 0));
  Value v = readValue(c);
  EXPECT_EQ(v.dims, (Dims{2, 3}));
  EXPECT_EQ(v.re, (Reals{1, -2, 3, 4, 5, 6}));

  text("A");
  ASSERT_EQ(call(nativeDouble), 0);
  EXPECT_EQ(readValue(c).re, (Reals{65}));

  // 0.1 has no exact binary form, so the expected value is the nearest float widened back to
  // double, not the double 0.1. The 3 is exact in both classes.
  row("double", {0.1, 3});
  ASSERT_EQ(call(nativeSingle), 0);
  v = readValue(c);
  EXPECT_EQ(v.cls, "single");
  EXPECT_EQ(v.re, (Reals{double(0.1f), 3}));

  ASSERT_EQ(pushCell(c, {1, 1}, {1}), 0);
  // One snapshot serves both refusals: if either native changed the cell before returning 46, the
  // comparison after them would fail.
  std::vector<uint64_t> before = snapshotTop(c, 1);
  EXPECT_EQ(nativeDouble(c), 46);
  EXPECT_EQ(nativeSingle(c), 46);
  EXPECT_EQ(snapshotTop(c, 1), before);
}

// ---- logical and not ----

TEST_F(Types, LogicalCountsNaNAsTrue) {
  // Rows are chosen for the edges of "nonzero": -0.0 is false, an element with real part 0 and
  // imaginary part 1 is true, and 4294967296 (2^32) is true although its low 32 bits are all zero.
  // A logical given as 2 comes out as 1.
  struct Case {
    std::string cls;
    Reals re, im;
    Ints logical;
  } cases[] = {
      {"double", {0, NaN, 3, -0.0}, {}, {0, 1, 1, 0}},
      {"double", {0, 0, 1}, {1, 0, 0}, {1, 0, 1}},
      {"int16", {0, 5, -1}, {}, {0, 1, 1}},
      {"uint64", {0, 4294967296.0}, {}, {0, 1}},
      {"logical", {0, 2}, {}, {0, 1}},
      {"char", {0, 97}, {}, {0, 1}},
  };
  for (const Case& k : cases) {
    for (int selector : {ConvertToLogical, ConvertToNot}) {
      push(k.cls, {1, int32_t(k.re.size())}, k.re, k.im);
      ASSERT_EQ(call([&](EngineContext* x) { return convertToLogicalOrNot(x, selector); }), 0);
      Value v = readValue(c);
      EXPECT_EQ(v.cls, "logical");
      EXPECT_EQ(v.dims, (Dims{1, int32_t(k.re.size())}));
      Ints expected = k.logical;
      // Not is the exact complement, so NaN, which counts as true, becomes 0 here: {0, NaN, 3,
      // -0.0} gives {1, 0, 0, 1}.
      if (selector == ConvertToNot)
        for (int64_t& b : expected) b = !b;
      EXPECT_EQ(v.ints, expected) << k.cls << " selector " << selector;
      popValues(c, 1);
    }
  }
  // N-d doubles keep their dimensions.
  push("double", {1, 2, 2}, {0, 1, NaN, 0});
  ASSERT_EQ(call([&](EngineContext* x) { return convertToLogicalOrNot(x, ConvertToLogical); }), 0);
  EXPECT_EQ(readValue(c).dims, (Dims{1, 2, 2}));
  EXPECT_EQ(readValue(c).ints, (Ints{0, 1, 1, 0}));
}

// Refusals with 46 leave the single bit for bit as it was. The last call meets a list, which gets
// 46 under a known selector but 12 under selector 2, so the selector's error wins over the
// operand's.
TEST_F(Types, LogicalRefusesSingleAndContainers) {
  row("single", {1});
  std::vector<uint64_t> before = snapshotTop(c, 1);
  EXPECT_EQ(convertToLogicalOrNot(c, ConvertToLogical), 46);
  EXPECT_EQ(convertToLogicalOrNot(c, ConvertToNot), 46);
  EXPECT_EQ(snapshotTop(c, 1), before);
  list({1});
  EXPECT_EQ(convertToLogicalOrNot(c, ConvertToNot), 46);
  EXPECT_EQ(convertToLogicalOrNot(c, 2), 12);
}

// ---- uplus and swapbytes ----

TEST_F(Types, UplusMakesCharAndLogicalNumeric) {
  // Text becomes uint16, wide enough for a 16-bit code unit, and logical becomes uint8. Classes
  // that are already numeric must come back with identical stack contents, which the loop below
  // compares by snapshot.
  text("ab");
  ASSERT_EQ(call(uplus), 0);
  Value v = readValue(c);
  EXPECT_EQ(v.cls, "uint16");
  EXPECT_EQ(v.re, (Reals{97, 98}));

  row("logical", {1, 0});
  ASSERT_EQ(call(uplus), 0);
  EXPECT_EQ(readValue(c).cls, "uint8");

  for (const char* cls : {"double", "single", "int32"}) {
    row(cls, {1, 2});
    std::vector<uint64_t> before = snapshotTop(c, 1);
    ASSERT_EQ(call(uplus), 0);
    EXPECT_EQ(snapshotTop(c, 1), before) << cls;
  }
  list({1});
  EXPECT_EQ(uplus(c), 46);
}

TEST_F(Types, SwapbytesReversesEachElement) {
  // The imaginary part goes first: the result is real.
  push("double", {1, 1}, {1}, {2});
  ASSERT_EQ(call(swapbytes), 0);
  EXPECT_TRUE(isPlainMatrix(c, 0));
  // The bytes are compared rather than the number, because reversing the bytes of 1.0 gives a
  // pattern with no handy decimal form.
  std::vector<uint8_t> expected = bytesOf(1);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(doubleBytes(), expected);
  EXPECT_FALSE(readValue(c).complex());

  ASSERT_EQ(pushIntegers(c, "uint16", {1, 2}, {0x0102, 0xFF00}), 0);
  ASSERT_EQ(call(swapbytes), 0);
  EXPECT_EQ(readValue(c).ints, (Ints{0x0201, 0x00FF}));

  ASSERT_EQ(pushIntegers(c, "int32", {1, 1}, {0x01020304}), 0);
  ASSERT_EQ(call(swapbytes), 0);
  EXPECT_EQ(readValue(c).ints, (Ints{0x04030201}));

  // One-byte elements have nothing to reverse, so the values, including the negative one, stay as
  // they are.
  row("int8", {-3, 7});
  ASSERT_EQ(call(swapbytes), 0);
  EXPECT_EQ(readValue(c).ints, (Ints{-3, 7}));

  // A complex single of three elements: the real parts, swapped.
  push("single", {1, 3}, {1, 2, 3}, {4, 5, 6});
  ASSERT_EQ(call(swapbytes), 0);
  Value v = readValue(c);
  ASSERT_EQ(v.cls, "single");
  EXPECT_FALSE(v.complex());
  for (int i = 0; i < 3; i++) {
    // The expected float is built by hand: 1.0f is 0x3F800000 and becomes 0x0000803F, a subnormal
    // number. It survives the widening to double in v.re and the narrowing back, so memcmp can
    // demand equal bits.
    float f = float(i + 1), g;
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    std::reverse(b, b + 4);
    std::memcpy(&g, b, 4);
    float got = float(v.re[size_t(i)]);
    EXPECT_EQ(std::memcmp(&got, &g, 4), 0) << i;
  }

  ASSERT_EQ(pushCell(c, {1, 1}, {1}), 0);
  EXPECT_EQ(swapbytes(c), 46);
}

// ---- cast ----

TEST_F(Types, CastConvertsAndWraps) {
  // Fractions are dropped toward zero and the integer then wraps to the target width: 300 - 256 =
  // 44, 200 - 256 = -56, and 300.5 gives 300 and then 44. NaN and Inf give 0 in the 16- and 32-bit
  // rows, but NaN to int64 gives INT64_MIN. Logical does not wrap: it tests for nonzero, so -4 and
  // NaN give 1.
  struct Case {
    std::string cls;
    double x;
    const char* target;
    std::string resultClass;
    int64_t value;
  } cases[] = {
      {"double", 300, "uint8", "uint8", 44},
      {"double", -1, "uint8", "uint8", 255},
      {"double", 200, "int8", "int8", -56},
      {"double", 2.9, "int16", "int16", 2},
      {"double", -2.9, "int16", "int16", -2},
      {"double", NaN, "int32", "int32", 0},
      {"double", Inf, "uint16", "uint16", 0},
      {"double", NaN, "int64", "int64", INT64_MIN},
      {"double", 65.7, "char", "char", 65},
      {"double", -1, "char", "char", 65535},
      {"single", 300.5, "uint8", "uint8", 44},
      {"uint8", 200, "int8", "int8", -56},
      {"uint8", 200, "int16", "int16", 200},
      {"int8", -1, "uint16", "uint16", 65535},
      {"int32", 70000, "int16", "int16", 70000 - 65536},
      {"char", 97, "uint8", "uint8", 97},
      {"logical", 1, "char", "char", 1},
      {"double", NaN, "logical", "logical", 1},
      {"double", 0, "logical", "logical", 0},
      {"int8", -4, "logical", "logical", 1},
  };
  for (const Case& k : cases) {
    // The value goes below and the class name on top; both are consumed, hence the 2 passed to
    // call.
    row(k.cls, {k.x});
    text(k.target);
    ASSERT_EQ(call([](EngineContext* x) { return castNumericClass(x, CastConvert); }, 2), 0)
        << k.cls << " " << k.x << " to " << k.target;
    Value v = readValue(c);
    EXPECT_EQ(v.cls, k.resultClass) << k.target;
    ASSERT_EQ(v.ints.size(), 1u) << k.target;
    EXPECT_EQ(v.ints[0], k.value) << k.cls << " " << k.x << " to " << k.target;
    popValues(c, 1);
  }
  // To the floating classes, with the dimensions kept.
  push("int8", {1, 2, 2}, {1, -2, 3, -4});
  text("single");
  ASSERT_EQ(call([](EngineContext* x) { return castNumericClass(x, CastConvert); }, 2), 0);
  Value v = readValue(c);
  EXPECT_EQ(v.cls, "single");
  EXPECT_EQ(v.dims, (Dims{1, 2, 2}));
  EXPECT_EQ(v.re, (Reals{1, -2, 3, -4}));
  // The single result of the previous cast is still on the stack and serves as the operand here.
  text("double");
  ASSERT_EQ(call([](EngineContext* x) { return castNumericClass(x, CastConvert); }, 2), 0);
  EXPECT_EQ(readValue(c).cls, "double");
  EXPECT_EQ(readValue(c).re, (Reals{1, -2, 3, -4}));
}

TEST_F(Types, CastAndTypecastErrors) {
  // An unknown name is popped: only the value stays, unchanged.
  for (const char* name : {"Int8", "int", "int128", "uint", "float", "", "doubles", "logical "}) {
    // Names must match whole and in case: "Int8", "doubles" and "logical " with its trailing blank
    // all fail. Both modes share the lookup result, 108.
    for (int mode : {CastConvert, CastReinterpret}) {
      row("double", {3});
      std::vector<uint64_t> before = snapshotTop(c, 1);
      text(name);
      EXPECT_EQ(castNumericClass(c, mode), 108) << '"' << name << '"';
      EXPECT_EQ(depth(), 1);
      EXPECT_EQ(snapshotTop(c, 1), before);
      popValues(c, 1);
    }
  }
  // A code unit above 255 whose low byte would spell a name does not match.
  row("double", {3});
  // '8' + 256 is 312, whose low byte is 56, the code of '8'. A comparison that narrowed the units
  // to bytes would wrongly read "int8".
  ASSERT_EQ(pushRow(c, "char", {'i', 'n', 't', '8' + 256}), 0);
  EXPECT_EQ(castNumericClass(c, CastConvert), 108);
  popValues(c, 1);

  // A single value to "logical" gives 45 (no overload).
  row("single", {1});
  text("logical");
  // The direct conversion reports 46 for a single, but through the cast it is 45. The depth of 1
  // shows that the class name has been popped by then.
  EXPECT_EQ(castNumericClass(c, CastConvert), 45);
  EXPECT_EQ(depth(), 1);
  popValues(c, 1);

  // Operands of the wrong kinds: 46 with both arguments in place.
  const std::function<void()> bad[] = {
      [&] {
        list({1});
        text("double");
      },
      [&] {
        row("double", {1});
        row("double", {1});
      },
      [&] {
        ASSERT_EQ(pushStruct(c, {"a"}, {1}), 0);
        text("int8");
      },
  };
  for (const auto& make : bad) {
    for (int mode : {CastConvert, CastReinterpret}) {
      make();
      std::vector<uint64_t> before = snapshotTop(c, 2);
      EXPECT_EQ(castNumericClass(c, mode), 46);
      EXPECT_EQ(snapshotTop(c, 2), before);
      popValues(c, 2);
    }
  }
  // Nothing from this test is on the stack at this point, so the unknown mode is refused with 12
  // without needing operands.
  EXPECT_EQ(castNumericClass(c, 7), 12);
}

// ---- typecast ----

TEST_F(Types, TypecastReinterpretsBytes) {
  // Expects the source value already on top and puts the target name over it. On success the
  // result replaces both, so calls can be chained on one value.
  auto typecast = [&](const char* target) {
    text(target);
    return call([](EngineContext* x) { return castNumericClass(x, CastReinterpret); }, 2);
  };
  // Four bytes make two 16-bit elements, low byte first: 1, 2 becomes 0x0201. A row source gives a
  // row.
  ASSERT_EQ(pushIntegers(c, "uint8", {1, 4}, {1, 2, 3, 4}), 0);
  ASSERT_EQ(typecast("uint16"), 0);
  Value v = readValue(c);
  EXPECT_EQ(v.cls, "uint16");
  EXPECT_EQ(v.dims, (Dims{1, 2}));
  EXPECT_EQ(v.ints, (Ints{0x0201, 0x0403}));
  popValues(c, 1);

  // Not a row: a column.
  ASSERT_EQ(pushIntegers(c, "uint8", {2, 2}, {1, 2, 3, 4}), 0);
  ASSERT_EQ(typecast("int16"), 0);
  EXPECT_EQ(readValue(c).dims, (Dims{2, 1}));
  popValues(c, 1);

  // Three bytes do not divide into 2-byte elements, so the status is 21. The name is gone but the
  // source stays and has to be popped.
  ASSERT_EQ(pushIntegers(c, "uint8", {1, 3}, {1, 2, 3}), 0);
  EXPECT_EQ(typecast("uint16"), 21);
  EXPECT_EQ(depth(), 1);
  popValues(c, 1);

  // The real part of a complex double, read back as bytes and as a double.
  push("double", {1, 1}, {1}, {5});
  ASSERT_EQ(typecast("uint8"), 0);
  v = readValue(c);
  EXPECT_EQ(v.dims, (Dims{1, 8}));
  // Eight bytes, not sixteen: the imaginary 5 is dropped, and the bytes must equal those of 1.0.
  // Casting them back to double then restores 1.
  std::vector<uint8_t> one = bytesOf(1);
  EXPECT_EQ(v.ints, Ints(one.begin(), one.end()));
  ASSERT_EQ(typecast("double"), 0);
  EXPECT_TRUE(isPlainMatrix(c, 0));
  EXPECT_EQ(readValue(c).re, (Reals{1}));
  popValues(c, 1);

  // Logical bytes are copied as they are.
  ASSERT_EQ(pushIntegers(c, "uint8", {1, 2}, {2, 0}), 0);
  ASSERT_EQ(typecast("logical"), 0);
  v = readValue(c);
  EXPECT_EQ(v.cls, "logical");
  EXPECT_EQ(v.ints, (Ints{2, 0}));
  popValues(c, 1);

  // A single's bits as uint32, and char units.
  row("single", {1});
  // The next casts run on one value: 1.0f is 0x3F800000 as uint32, splits into the char units
  // 0x0000 and 0x3F80, low half first, and joins again to 1.0f.
  ASSERT_EQ(typecast("uint32"), 0);
  EXPECT_EQ(readValue(c).ints, (Ints{0x3F800000}));
  ASSERT_EQ(typecast("char"), 0);
  EXPECT_EQ(readValue(c).cls, "char");
  EXPECT_EQ(readValue(c).ints, (Ints{0x0000, 0x3F80}));
  ASSERT_EQ(typecast("single"), 0);
  EXPECT_EQ(readValue(c).cls, "single");
  EXPECT_EQ(readValue(c).re, (Reals{1}));
  popValues(c, 1);

  // A 0 x 4 source gives 0 x 0.
  ASSERT_TRUE(hasDescriptorRoom(c));
  commitPush(c, 0, 0, 4);
  ASSERT_EQ(readValue(c).dims, (Dims{0, 4}));
  ASSERT_EQ(typecast("uint8"), 0);
  EXPECT_EQ(readValue(c).cls, "uint8");
  EXPECT_EQ(readValue(c).dims, (Dims{0, 0}));
}

// A result that does not fit gives the overflow code with both arguments as
// they were, so the grow-and-retry driver gets the same answer.
TEST_F(Types, CastRetriesAfterGrowth) {
  for (int mode : {CastReinterpret, CastConvert}) {
    // Growth in the previous round may have replaced the context, so c is fetched again before it
    // is used.
    c = host.ctx();
    int32_t start = c->descTop;
    // A uint8 source taking about 60% of the free data cells.
    int64_t freeCells = int64_t(c->dataCapacity) - c->dataUsed;
    // A cell holds 8 bytes, so 1000 free cells give n = 4800. Source and result cannot both fit:
    // reinterpreting needs another 4800 bytes and uint16 needs 9600, with only 8000 free. Clearing
    // the lowest bit keeps n even, as int16 elements require.
    int32_t n = int32_t(freeCells * 8 * 6 / 10) & ~1;
    ASSERT_GT(n, 16);
    std::vector<int64_t> elements(static_cast<size_t>(n));
    // The remainder stays within 0 to 250, so each element fits a uint8 and the expected results
    // can be computed from the index.
    for (int32_t i = 0; i < n; i++) elements[size_t(i)] = i % 251;
    ASSERT_EQ(pushIntegers(c, "uint8", {1, n}, elements), 0);
    text(mode == CastReinterpret ? "int16" : "uint16");
    int64_t size = host.size();
    ASSERT_EQ(host.run([&](EngineContext* x) { return castNumericClass(x, mode); }), 0);
    // A larger host proves that the first attempt overflowed; without this check the test could
    // pass with no retry at all.
    EXPECT_GT(host.size(), size);
    c = host.ctx();
    // Two operands became one result, so the stack top is three descriptor cells above the start,
    // even after the retry.
    EXPECT_EQ(c->descTop, start + 3);
    Value v = readValue(c);
    if (mode == CastReinterpret) {
      ASSERT_EQ(v.ints.size(), size_t(n / 2));
      // The second int16 is made of source bytes 2 and 3, low byte first: 2 + 3 * 256 = 770.
      EXPECT_EQ(v.ints[1], 2 + 3 * 256);
    } else {
      ASSERT_EQ(v.ints.size(), size_t(n));
      // The last element is checked because a result cut short by the growth would go wrong at its
      // end.
      EXPECT_EQ(v.ints[size_t(n - 1)], (n - 1) % 251);
    }
    popValues(c, 1);
  }
}

// ---- char and setstr ----

TEST_F(Types, CharOfOneValue) {
  scalar(65);
  ASSERT_EQ(call([](EngineContext* x) { return convertToChar(x, 1); }), 0);
  EXPECT_EQ(readText(c), "A");
  EXPECT_EQ(readValue(c).dims, (Dims{1, 1}));

  // Doubles truncate, negative ones wrap modulo 65536; N-d shapes stay.
  push("double", {1, 2, 2}, {-1, 66.9, 67, 0});
  ASSERT_EQ(call([](EngineContext* x) { return convertToChar(x, 1); }), 0);
  Value v = readValue(c);
  EXPECT_EQ(v.cls, "char");
  EXPECT_EQ(v.dims, (Dims{1, 2, 2}));
  EXPECT_EQ(v.ints, (Ints{65535, 66, 67, 0}));
  popValues(c, 1);

  // Code points above U+FFFF are surrogate pairs in a row; in other shapes,
  // whose rows would differ in length, they are refused (21), as is a code
  // past U+10FFFF.
  push("double", {1, 3}, {65, 65536 + 67, 0x10FFFF});
  ASSERT_EQ(call([](EngineContext* x) { return convertToChar(x, 1); }), 0);
  v = readValue(c);
  EXPECT_EQ(v.dims, (Dims{1, 5}));
  // 65536 + 67 leaves an offset of 0x43, giving 0xD800 and 0xDC00 + 0x43 = 0xDC43. 0x10FFFF gives
  // the last pair, 0xDBFF and 0xDFFF. Three codes thus become 1 + 2 + 2 = 5 units.
  EXPECT_EQ(v.ints, (Ints{65, 0xD800, 0xDC43, 0xDBFF, 0xDFFF}));
  popValues(c, 1);
  push("double", {1, 2, 2}, {-1, 66.9, 65536 + 67, 0});
  EXPECT_EQ(call([](EngineContext* x) { return convertToChar(x, 1); }), ErrorBadSize);
  popValues(c, 1);
  push("double", {1, 1}, {0x110000});
  EXPECT_EQ(call([](EngineContext* x) { return convertToChar(x, 1); }), ErrorBadArgument);

  // With no arguments nothing is consumed, so nargin is 0 and the depth must rise by one, for an
  // empty char value.
  ASSERT_EQ(call([](EngineContext* x) { return convertToChar(x, 0); }, 0), 0);
  v = readValue(c);
  EXPECT_EQ(v.cls, "char");
  EXPECT_TRUE(v.ints.empty());

  // A negative int8 wraps to 16 bits just as a negative double does: -1 becomes 65535.
  row("int8", {-1, 104});
  ASSERT_EQ(call([](EngineContext* x) { return convertToChar(x, 1); }), 0);
  EXPECT_EQ(readValue(c).ints, (Ints{65535, 104}));

  ASSERT_EQ(pushStruct(c, {"a"}, {1}), 0);
  std::vector<uint64_t> before = snapshotTop(c, 1);
  EXPECT_EQ(convertToChar(c, 1), 46);
  EXPECT_EQ(snapshotTop(c, 1), before);
}

TEST_F(Types, CharStacksRowsWithBlanks) {
  // The shorter row is padded on the right to the longest width, 3. readText returns the rows one
  // after another, so "ab " and "cde" read as "ab cde".
  text("ab");
  text("cde");
  ASSERT_EQ(call([](EngineContext* x) { return convertToChar(x, 2); }, 2), 0);
  Value v = readValue(c);
  EXPECT_EQ(v.cls, "char");
  EXPECT_EQ(v.dims, (Dims{2, 3}));
  EXPECT_EQ(readText(c), std::string("ab cde"));
  popValues(c, 1);

  // Numbers and a 2-row matrix; an empty argument adds no row.
  row("double", {72, 105});
  ASSERT_EQ(pushEmptyMatrix(c), 0);
  push("char", {2, 1}, {'x', 'y'});
  ASSERT_EQ(call([](EngineContext* x) { return convertToChar(x, 3); }, 3), 0);
  // Rows add up as 1 + 0 + 2 = 3, and the width 2 comes from the codes 72 and 105, "Hi". The
  // column x, y is padded to "x " and "y ".
  EXPECT_EQ(readValue(c).dims, (Dims{3, 2}));
  EXPECT_EQ(readText(c), std::string("Hix y "));
  popValues(c, 1);

  // An N-d array keeps its shape when it is the only argument, but cannot be stacked as rows with
  // others, so it gives 21 and both arguments stay for the pop.
  push("double", {2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8});
  text("a");
  EXPECT_EQ(convertToChar(c, 2), 21);
  popValues(c, 2);

  // A failure of an earlier argument is 45; of the last one, 46.
  list({1});
  text("a");
  EXPECT_EQ(convertToChar(c, 2), 45);
  popValues(c, 2);
  text("a");
  list({1});
  EXPECT_EQ(convertToChar(c, 2), 46);
}

}  // namespace types_test
