/*
 * Checks element-wise arithmetic, unary minus and conj on values pushed to the engine's stack.
 * Most tests push x and then y, call the operator with a character as selector, read the result
 * from the top and pop it again. Operands lie next to each other on the stack and a result takes
 * their place, so many checks also look at descTop, dataUsed and the address of the data. When an
 * operation is refused the operands stay, and the test has to pop both. Two tests call the numeric
 * kernels directly, and one lets the memory block grow in the middle of an operation.
 */
#include "engine/natives/arith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/arith_kernels.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace arith_test {

using namespace natives;

// Every value read here is an array: one without a size fails the test.
Value readTop(EngineContext* ctx) {
  Value v = readValue(ctx);
  // EXPECT is used since the function returns a value, and the ASSERT macros need a void function.
  EXPECT_NE(v.cls, "other");
  return v;
}

// Each test gets its own host and so starts with an empty stack. Tests that reuse the stack must
// pop their values themselves.
class Arith : public ::testing::Test {
 protected:
  Arith() : host(1 << 16) {}
  EngineContext* ctx() { return host.ctx(); }
  // Pushes x and y, applies op and reads the result (leaving it on the stack).
  int apply(int op, const std::function<int(EngineContext*)>& pushOperands, Value* out) {
    // pushOperands has to leave x below y. The result stays on the stack for the caller to inspect
    // and pop.
    int st = pushOperands(ctx());
    EXPECT_EQ(st, 0);
    st = applyElementwiseArithmetic(ctx(), op);
    // *out is written on success alone. After a refusal it holds its former value and both
    // operands are still on the stack.
    if (st == 0) *out = readTop(ctx());
    return st;
  }
  // Shorthand for two scalars of given classes. The caller must still pop the result that remains
  // on the stack.
  Value scalars(const std::string& xc, double x, int op, const std::string& yc, double y) {
    Value v;
    int st = apply(
        op,
        [&](EngineContext* c) {
          int s = pushScalar(c, xc, x);
          // A failed first push is passed on at once, so y is not pushed without x under it. The
          // other operand lambdas follow the same pattern.
          return s ? s : pushScalar(c, yc, y);
        },
        &v);
    EXPECT_EQ(st, 0) << xc << " " << char(op) << " " << yc;
    return v;
  }
  TestHost host;
};

// ---- common class of two operands ----

TEST_F(Arith, CommonClassTableIsSymmetric) {
  // The rows of the class table, columns in the order of Classes.
  const std::vector<std::string> classes = {"double", "single", "int8",  "uint8",
                                            "int16",  "uint16", "int32", "uint32",
                                            "int64",  "uint64", "char",  "logical"};
  struct Row {
    const char* first;
    std::vector<std::string> results;
  };
  // Double wins over every class and single over all but double. Between integers the wider class
  // wins, and at equal width the unsigned one: int8 with uint8 gives uint8, int16 with uint8 gives
  // int16. Char behaves as uint16 and logical as uint8, so even logical plus logical is uint8.
  const std::vector<Row> table = {
      {"double",
       {"double", "double", "double", "double", "double", "double", "double", "double", "double",
        "double", "double", "double"}},
      {"single",
       {"double", "single", "single", "single", "single", "single", "single", "single", "single",
        "single", "single", "single"}},
      {"int8",
       {"double", "single", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64",
        "uint64", "uint16", "uint8"}},
      {"int16",
       {"double", "single", "int16", "int16", "int16", "uint16", "int32", "uint32", "int64",
        "uint64", "uint16", "int16"}},
      {"int32",
       {"double", "single", "int32", "int32", "int32", "int32", "int32", "uint32", "int64",
        "uint64", "int32", "int32"}},
      {"char",
       {"double", "single", "uint16", "uint16", "uint16", "uint16", "int32", "uint32", "int64",
        "uint64", "uint16", "uint16"}},
      {"logical",
       {"double", "single", "uint8", "uint8", "int16", "uint16", "int32", "uint32", "int64",
        "uint64", "uint16", "uint8"}},
  };
  for (const Row& row : table) {
    for (size_t j = 0; j < classes.size(); j++) {
      // Each pair is added in both orders, so the table needs no rows for the remaining classes to
      // cover their pairs with the listed ones.
      for (bool swapped : {false, true}) {
        std::string a = swapped ? classes[j] : row.first;
        std::string b = swapped ? row.first : classes[j];
        Value v = scalars(a, 1, '+', b, 1);
        EXPECT_EQ(v.cls, row.results[j]) << a << " + " << b;
        // 1 + 1 fits every class, so a wrong value here cannot come from wrapping.
        EXPECT_EQ(v.re, std::vector<double>{2}) << a << " + " << b;
        popValues(ctx(), 1);
      }
    }
  }
  // One result was popped per addition, so anything left over would mean that an operand had
  // stayed behind.
  EXPECT_EQ(ctx()->descTop, 0);
}

TEST_F(Arith, MixedClassesFollowTheCommonClass) {
  struct Case {
    const char* xc;
    double x;
    int op;
    const char* yc;
    double y;
    const char* cls;
    double result;
  };
  // The result is computed in the common class and wraps there: int8 100 + 100 is 200, which
  // becomes 200 - 256 = -56, and uint8 3 - 5 becomes 254. Two chars give the number 97 + 98 = 195
  // in uint16, not a char.
  const Case cases[] = {
      {"uint8", 200, '+', "int8", -100, "uint8", 100},  // int8 -100 is uint8 156; wraps
      {"char", 'a', '+', "char", 'b', "uint16", 195},
      {"char", 'a', '+', "double", 1, "double", 98},
      {"logical", 1, '+', "logical", 1, "uint8", 2},
      {"int32", 1, '+', "double", 2.5, "double", 3.5},
      {"int8", 1, '+', "single", 2, "single", 3},
      {"int8", 2, '^', "double", 3, "double", 8},
      {"int8", 100, '+', "int8", 100, "int8", -56},
      {"uint8", 3, '-', "uint8", 5, "uint8", 254},
  };
  for (const Case& c : cases) {
    Value v = scalars(c.xc, c.x, c.op, c.yc, c.y);
    EXPECT_EQ(v.cls, c.cls) << c.xc << char(c.op) << c.yc;
    // Checked with ASSERT because the next line reads element 0.
    ASSERT_EQ(v.re.size(), 1u);
    EXPECT_EQ(v.re[0], c.result) << c.xc << char(c.op) << c.yc;
    EXPECT_EQ(v.dims, (std::vector<int32_t>{1, 1}));
    popValues(ctx(), 1);
  }
}

// ---- sizes and operand kinds ----

TEST_F(Arith, SizesCombineOnlyWhenEqualOrScalar) {
  ASSERT_EQ(pushRow(ctx(), "double", {1, 2, 3}), 0);
  ASSERT_EQ(pushArray(ctx(), "double", {3, 1}, {1, 2, 3}), 0);
  // A row and a column of three elements are not expanded against each other. The refusal leaves
  // both operands, hence the two pops.
  EXPECT_EQ(applyElementwiseArithmetic(ctx(), '+'), ErrorIncompatibleSize);
  popValues(ctx(), 2);

  ASSERT_EQ(pushEmptyMatrix(ctx()), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  // A scalar is repeated as often as the other operand has elements. For an empty matrix that is
  // zero times, so the result is 0 by 0.
  ASSERT_EQ(applyElementwiseArithmetic(ctx(), '+'), 0);
  Value v = readTop(ctx());
  EXPECT_EQ(v.cls, "double");
  EXPECT_EQ(v.dims, (std::vector<int32_t>{0, 0}));
  // One value takes three steps of descTop, so 3 means that just the result is left.
  EXPECT_EQ(ctx()->descTop, 3);
  popValues(ctx(), 1);

  // An empty operand is not a scalar.
  ASSERT_EQ(pushEmptyMatrix(ctx()), 0);
  ASSERT_EQ(pushRow(ctx(), "double", {1, 2}), 0);
  EXPECT_EQ(applyElementwiseArithmetic(ctx(), '-'), ErrorIncompatibleSize);
  popValues(ctx(), 2);

  // N-d arrays keep their dimensions; the scalar is read for every element.
  ASSERT_EQ(pushArray(ctx(), "int16", {2, 1, 2}, {1, 2, 3, 4}), 0);
  ASSERT_EQ(pushScalar(ctx(), "int16", 10), 0);
  // Left division computes y ./ x, here 10 / [1 2 3 4]. In int16 the quotients 3.33 and 2.5 are
  // cut to 3 and 2.
  ASSERT_EQ(applyElementwiseArithmetic(ctx(), '\\'), 0);
  v = readTop(ctx());
  EXPECT_EQ(v.cls, "int16");
  EXPECT_EQ(v.dims, (std::vector<int32_t>{2, 1, 2}));
  EXPECT_EQ(v.re, (std::vector<double>{10, 5, 3, 2}));
  popValues(ctx(), 1);
  EXPECT_EQ(ctx()->descTop, 0);
  // The data area must be released together with the descriptors, otherwise cells would pile up
  // over many operations.
  EXPECT_EQ(ctx()->dataUsed, 0);
}

TEST_F(Arith, NonNumericOperandGives46WithOperandsUnchanged) {
  // The struct is tried as x and as y, since each operand has to be checked before anything is
  // written.
  for (bool structFirst : {true, false}) {
    if (!structFirst) {
      ASSERT_EQ(pushScalar(ctx(), "int8", 3), 0);
    }
    ASSERT_EQ(pushRow(ctx(), "double", {1, 2}), 0);
    // Takes the row just pushed as the value of field f, so the stack holds one struct in its
    // place.
    ASSERT_EQ(buildListOrStruct(ctx(), 1, false, "f", 1), 0);
    if (structFirst) {
      ASSERT_EQ(pushScalar(ctx(), "int8", 3), 0);
    }
    std::vector<uint64_t> before = snapshotTop(ctx(), 2);
    // All selectors run on the same two operands. That works because each refusal leaves
    // descriptors and data bit for bit as they were.
    for (int op : {'+', '-', '*', '/', '\\', '%', 'o', '^', 'r'}) {
      EXPECT_EQ(applyElementwiseArithmetic(ctx(), op), ErrorWrongType) << char(op);
      EXPECT_EQ(snapshotTop(ctx(), 2), before) << char(op);
    }
    popValues(ctx(), 2);
  }
  // A list operand, and a void one.
  ASSERT_EQ(buildListOrStruct(ctx(), 0, false, nullptr, 0), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  EXPECT_EQ(applyElementwiseArithmetic(ctx(), '+'), ErrorWrongType);
  popValues(ctx(), 2);
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  // A void value is no operand either, even though the other side is a plain number.
  ASSERT_EQ(pushVoidValue(ctx()), 0);
  EXPECT_EQ(applyElementwiseArithmetic(ctx(), '*'), ErrorWrongType);
  popValues(ctx(), 2);
  // An unknown selector.
  ASSERT_EQ(pushRow(ctx(), "double", {1, 2}), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  // Both operands are good here, so the status is due to the selector.
  EXPECT_EQ(applyElementwiseArithmetic(ctx(), 'x'), ErrorIllegal);
}

// ---- integer classes ----

TEST_F(Arith, IntegerDivisionRemainderAndModulus) {
  struct Case {
    const char* cls;
    double x;
    int op;
    double y;
    // Kept as int64_t because a double cannot hold INT64_MAX exactly. Results of class uint64 are
    // compared by their bits, so 2^64 - 1 is written as -1.
    int64_t result;
  };
  // Quotients are cut toward zero, and a division by zero gives 0. The smallest number divided by
  // -1 overflows, which C++ leaves undefined for int and int64, so the rows with -1 expect the
  // wrapped value and a remainder of 0. For mod the sign follows the divisor: -7 has remainder -1
  // by 2, and -1 + 2 = 1. A signed x mod 0 is x, an unsigned one 0.
  const Case cases[] = {
      {"int8", -7, '/', 2, -3},
      {"int8", 7, '/', 0, 0},
      {"int8", -128, '/', -1, -128},
      {"int16", -32768, '/', -1, -32768},
      {"int32", -2147483648.0, '/', -1, INT32_MIN},
      {"int64", -9223372036854775808.0, '/', -1, INT64_MIN},
      {"int64", -9223372036854775808.0, '%', -1, 0},
      {"int64", -9223372036854775808.0, 'o', -1, 0},
      {"int8", -128, '%', -1, 0},
      {"int8", -128, 'o', -1, 0},
      {"int8", -7, '%', 2, -1},
      {"int8", -7, 'o', 2, 1},
      {"int8", 7, 'o', -2, -1},
      {"int8", -6, 'o', 3, 0},
      {"int8", 5, '%', 0, 0},
      {"int8", 5, 'o', 0, 5},
      {"uint8", 5, 'o', 0, 0},  // unsigned classes as rem
      {"uint64", 5, 'o', 0, 0},
      {"uint8", 5, '%', 0, 0},
      {"uint32", 7, 'o', 3, 1},
      {"int8", -100, 'o', 127, 27},  // -100 + 127 without wrapping
      {"int32", 2147483646, 'o', 2147483647, 2147483646},
      {"int8", 8, '\\', 2, 0},           // y ./ x: 2 / 8
      {"uint16", 300, '*', 300, 24464},  // wraps at 16 bits, no promotion to int
      {"int64", 4611686018427387904.0, '*', 4, 0},
      {"int64", -9223372036854775808.0, '-', 1, INT64_MAX},
      {"uint64", 0, '-', 1, -1},  // 2^64 - 1
      {"int32", -2147483648.0, '-', 1, 2147483647},
  };
  for (const Case& c : cases) {
    // Through scalars, and through arrays (step 1 on both sides).
    for (bool arrays : {false, true}) {
      // Arrays hold the same pair twice, so both elements must equal the scalar result. That
      // catches a loop which does not step through one of the operands.
      Value v;
      int st = apply(
          c.op,
          [&](EngineContext* e) {
            int s = arrays ? pushRow(e, c.cls, {c.x, c.x}) : pushScalar(e, c.cls, c.x);
            return s ? s : (arrays ? pushRow(e, c.cls, {c.y, c.y}) : pushScalar(e, c.cls, c.y));
          },
          &v);
      ASSERT_EQ(st, 0);
      EXPECT_EQ(v.cls, c.cls);
      ASSERT_EQ(v.ints.size(), arrays ? 2u : 1u);
      // Compares the 64-bit integers and not v.re, where neighbouring large values would round to
      // the same double.
      for (int64_t r : v.ints) EXPECT_EQ(r, c.result) << c.cls << " " << c.x << char(c.op) << c.y;
      popValues(ctx(), 1);
    }
  }
}

// Logical with char has the common class uint16, so it is an integer power too and is refused like
// int8 with int8. Both '^' and 'r' answer this way.
TEST_F(Arith, IntegerPowerIsABadArgument) {
  for (int op : {'^', 'r'}) {
    ASSERT_EQ(pushScalar(ctx(), "int8", 2), 0);
    ASSERT_EQ(pushScalar(ctx(), "int8", 3), 0);
    EXPECT_EQ(applyElementwiseArithmetic(ctx(), op), ErrorBadArgument);
    popValues(ctx(), 2);
    ASSERT_EQ(pushScalar(ctx(), "logical", 1), 0);
    ASSERT_EQ(pushScalar(ctx(), "char", 3), 0);
    EXPECT_EQ(applyElementwiseArithmetic(ctx(), op), ErrorBadArgument);
    popValues(ctx(), 2);
  }
}

TEST_F(Arith, LeftDivisionExchangesOperandsInEveryClass) {
  for (const char* cls : {"double", "single", "int8"}) {
    Value v;
    ASSERT_EQ(apply(
                  '\\',
                  [&](EngineContext* e) {
                    int s = pushScalar(e, cls, 2);
                    return s ? s : pushRow(e, cls, {4, 8});
                  },
                  &v),
              0);
    EXPECT_EQ(v.cls, cls);
    EXPECT_EQ(v.re, (std::vector<double>{2, 4})) << cls;
    popValues(ctx(), 1);
  }
}

// ---- real double and single ----

TEST_F(Arith, RealFormulasOnTheFastAndGeneralPaths) {
  struct Case {
    double x;
    int op;
    double y;
    double result;
  };
  const double third = 1.0 / 3;
  // The remainder '%' keeps the sign of x and 'o' that of y: 5 and -3 give 2 and 2 - 3 = -1. By
  // zero, '%' is NaN but 'o' returns x. Selector 'r' gives NaN for a negative base with a
  // fractional exponent, where '^' would turn complex. Anything to the power 0 is 1, NaN included.
  const Case cases[] = {
      {5, '-', 7, -2},       {5, '+', 7, 12},
      {5, '*', 7, 35},       {1, '/', 0, Inf},
      {0, '/', 0, NaN},      {2, '\\', 8, 4},
      {5, '%', -3, 2},       {-5, '%', 3, -2},
      {5, '%', 0, NaN},      {5, 'o', -3, -1},
      {-6, 'o', 3, 0},       {5, 'o', 0, 5},
      {5, 'o', NaN, NaN},    {-5, 'o', 3, 1},
      {2, '^', 3, 8},        {-2, '^', 3, -8},
      {-2, '^', 2, 4},       {0, '^', 0, 1},
      {-8, 'r', third, NaN}, {2, 'r', 0.5, std::sqrt(2.0)},
      {-2, '^', Inf, Inf},   {-0.5, '^', Inf, 0},
      {NaN, '^', 0, 1},
  };
  for (const Case& c : cases) {
    for (const char* cls : {"double", "single"}) {
      for (bool arrays : {false, true}) {
        Value v;
        // Single elements and rows of three run the same formulas, so the way taken for scalars
        // cannot drift from the one for arrays.
        const size_t n = arrays ? 3 : 1;
        ASSERT_EQ(apply(
                      c.op,
                      [&](EngineContext* e) {
                        int s = pushRow(e, cls, std::vector<double>(n, c.x));
                        return s ? s : pushRow(e, cls, std::vector<double>(n, c.y));
                      },
                      &v),
                  0);
        EXPECT_EQ(v.cls, cls);
        // Negative bases occur with '^' here, but just with whole or infinite exponents, for which
        // the result must stay real.
        EXPECT_FALSE(v.complex());
        ASSERT_EQ(v.re.size(), n);
        for (double r : v.re) {
          if (std::isnan(c.result)) {
            EXPECT_TRUE(std::isnan(r)) << c.x << char(c.op) << c.y << " " << cls;
          } else {
            // Compares with float precision, since the cases run in single as well and values such
            // as the square root of 2 are rounded there.
            EXPECT_FLOAT_EQ(r, c.result) << c.x << char(c.op) << c.y << " " << cls;
          }
        }
        popValues(ctx(), 1);
      }
    }
  }
  EXPECT_EQ(ctx()->dataUsed, 0);
}

TEST_F(Arith, FastPathOverwritesInPlace) {
  ASSERT_EQ(pushRealScalar(ctx(), 5), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 7), 0);
  // Index 0 is the top of the stack, so index 1 is x. The result has to appear at this same
  // address.
  const uint64_t* x = dataAt(ctx(), 1);
  // dataUsed is also the index of the first free cell, which the test marks below.
  const int32_t used = ctx()->dataUsed;
  const int32_t top = ctx()->descTop;
  // Poison the free cell above: the fast path must not write there.
  ctx()->dataBase[used] = 0x5A5A5A5A5A5A5A5Au;
  ASSERT_EQ(applyElementwiseArithmetic(ctx(), '-'), 0);
  // Each scalar takes one data cell. Giving up the cell of y and one descriptor is the whole
  // change in stack size.
  EXPECT_EQ(ctx()->dataUsed, used - 1);
  EXPECT_EQ(ctx()->descTop, top - 3);
  EXPECT_EQ(dataAt(ctx(), 0), x);
  EXPECT_EQ(ctx()->dataBase[used], 0x5A5A5A5A5A5A5A5Au);
  EXPECT_EQ(readTop(ctx()).re, std::vector<double>{-2});
}

// An array result is written over an operand of its own size and kind:
// over x when it can, else over y, moved down over x; a real result over y
// with a scalar x is written from x's cell on (the scalar is read first).
TEST_F(Arith, ArrayResultTakesAnOperandsPlace) {
  using Push = std::function<int(EngineContext*)>;
  // Joins two pushes into one. The lambdas capture by value, since they are stored in the table
  // and called after these helpers have returned.
  auto two = [](Push x, Push y) -> Push {
    return [=](EngineContext* e) {
      int s = x(e);
      return s ? s : y(e);
    };
  };
  auto row = [](const char* cls, std::vector<double> re, std::vector<double> im = {}) -> Push {
    return [=](EngineContext* e) { return pushRow(e, cls, re, im); };
  };
  auto array = [](const char* cls, std::vector<int32_t> dims, std::vector<double> re) -> Push {
    return [=](EngineContext* e) { return pushArray(e, cls, dims, re); };
  };
  auto scalar = [](const char* cls, double x) -> Push {
    return [=](EngineContext* e) { return pushScalar(e, cls, x); };
  };
  // what names the case in failure messages. The tests on address and size below are the same for
  // all rows, whichever operand the result was written over.
  const struct {
    const char* what;
    Push push;
    int op;
    std::vector<int32_t> dims;
    std::vector<double> re, im;
  } cases[] = {
      {"two rows",
       two(row("double", {1, 2, 3}), row("double", {4, 5, 6})),
       '-',
       {1, 3},
       {-3, -3, -3},
       {}},
      // 6 is read before the first result is stored over it.
      {"scalar first",
       two(scalar("double", 6), row("double", {2, 4, 8})),
       '/',
       {1, 3},
       {3, 1.5, 0.75},
       {}},
      {"complex y over real x",
       two(row("double", {1, 2}), row("double", {3, 4}, {1, -1})),
       '*',
       {1, 2},
       {3, 8},
       {1, -2}},
      {"complex x",
       two(row("double", {1, 2}, {2, 0}), row("double", {3, 4})),
       '*',
       {1, 2},
       {3, 8},
       {6, 0}},
      {"left division",
       two(row("double", {1, 2, 4}), row("double", {2, 2, 2})),
       '\\',
       {1, 3},
       {2, 1, 0.5},
       {}},
      {"N-d blocks",
       two(array("double", {2, 1, 2}, {1, 2, 3, 4}), scalar("double", 1)),
       '+',
       {2, 1, 2},
       {2, 3, 4, 5},
       {}},
      {"single rows",
       two(row("single", {1, 2, 3}), row("single", {1, 1, 1})),
       '-',
       {1, 3},
       {0, 1, 2},
       {}},
      {"single block over y",
       two(scalar("single", 2), array("single", {2, 1, 2}, {1, 2, 3, 4})),
       '*',
       {2, 1, 2},
       {2, 4, 6, 8},
       {}},
  };
  for (const auto& t : cases) {
    ASSERT_EQ(t.push(ctx()), 0) << t.what;
    // x is the lower operand, so its address is where the result must begin, even when y was the
    // one overwritten and then moved down.
    const uint64_t* x = dataAt(ctx(), 1);
    Value v;
    // The operands were pushed above so that the address of x could be taken first. The push step
    // therefore has nothing to do.
    ASSERT_EQ(apply(
                  t.op, [](EngineContext*) { return 0; }, &v),
              0)
        << t.what;
    EXPECT_EQ(ctx()->descTop, 3) << t.what;
    EXPECT_EQ(dataAt(ctx(), 0), x) << t.what;
    // The stack holds the result alone, so the cells in use must equal its own size. A larger
    // number would mean a gap left by an operand.
    EXPECT_EQ(ctx()->dataUsed, valueCells(ctx(), 0)) << t.what;
    // Compared before the elements, as the loop below relies on the result having as many as
    // expected. For the third case they are [1, 2] .* [3+1i, 4-1i] = [3+1i, 8-2i].
    EXPECT_EQ(v.dims, t.dims) << t.what;
    for (size_t i = 0; i < t.re.size(); i++) EXPECT_DOUBLE_EQ(v.re[i], t.re[i]) << t.what;
    EXPECT_EQ(v.im, t.im) << t.what;
    popValues(ctx(), 1);
  }
  // A fresh single result has 0 after its last element; one written over
  // an operand too.
  ASSERT_EQ(two(row("single", {1, 2, 3}), row("single", {1, 1, 1}))(ctx()), 0);
  // Cells have 8 bytes and a single 4, so three elements leave the last half cell unused. It is
  // filled with ones in x, the value the result will be written over.
  std::memset(reinterpret_cast<uint8_t*>(dataAt(ctx(), 1)) + 8 * valueCells(ctx(), 1) - 4, 0xFF, 4);
  ASSERT_EQ(applyElementwiseArithmetic(ctx(), '+'), 0);
  uint32_t tail;
  std::memcpy(&tail, reinterpret_cast<uint8_t*>(dataAt(ctx(), 0)) + 8 * valueCells(ctx(), 0) - 4,
              4);
  // A zero shows that the operation cleared the rest of the last cell and did not let the old
  // bytes through.
  EXPECT_EQ(tail, 0u);
  popValues(ctx(), 1);
}

TEST_F(Arith, RealPowerOfNegativeBaseTurnsComplex) {
  Value v;
  ASSERT_EQ(apply(
                '^',
                [](EngineContext* e) {
                  // The principal root is taken: (-8) ^ (1/3) is 1 + 1.732i and not -2.
                  int s = pushRealScalar(e, -8);
                  return s ? s : pushRealScalar(e, 1.0 / 3);
                },
                &v),
            0);
  ASSERT_TRUE(v.complex());
  EXPECT_NEAR(v.re[0], 1.0, 1e-12);
  EXPECT_NEAR(v.im[0], std::sqrt(3.0), 1e-12);
  popValues(ctx(), 1);

  for (const char* cls : {"double", "single"}) {
    ASSERT_EQ(apply(
                  '^',
                  [&](EngineContext* e) {
                    // 4 has a real root and -8 has not. One such element is enough to make the
                    // whole result complex, giving [2, 2.83i].
                    int s = pushRow(e, cls, {4, -8});
                    return s ? s : pushScalar(e, cls, 0.5);
                  },
                  &v),
              0);
    EXPECT_EQ(v.cls, cls);
    ASSERT_TRUE(v.complex());
    EXPECT_EQ(v.dims, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(v.re[0], 2);
    EXPECT_EQ(v.im[0], 0);  // exactly: the first element stays real
    // The tolerance is wide enough for single, where the real part of the root may be a tiny
    // number instead of 0.
    EXPECT_NEAR(v.re[1], 0, 1e-6);
    EXPECT_NEAR(v.im[1], std::sqrt(8.0), 1e-6);
    popValues(ctx(), 1);
  }

  // Element-wise exponents: only the negative base with a fraction is complex.
  ASSERT_EQ(apply(
                '^',
                [](EngineContext* e) {
                  // The exponents decide element by element: (-2)^3 = -8 and 9^0.5 = 3 have an
                  // imaginary part of exactly 0, while (-2)^0.5 is 1.414i.
                  int s = pushRow(e, "double", {-2, -2, 9});
                  return s ? s : pushRow(e, "double", {3, 0.5, 0.5});
                },
                &v),
            0);
  ASSERT_TRUE(v.complex());
  EXPECT_EQ(v.re[0], -8);
  EXPECT_EQ(v.im[0], 0);
  EXPECT_NEAR(v.re[1], 0, 1e-15);
  EXPECT_NEAR(v.im[1], std::sqrt(2.0), 1e-15);
  EXPECT_EQ(v.re[2], 3);
  EXPECT_EQ(v.im[2], 0);
}

// ---- complex ----

TEST_F(Arith, ComplexPowers) {
  Value v;
  // (1i) .^ 2 is squared exactly.
  ASSERT_EQ(apply(
                '^',
                [](EngineContext* e) {
                  int s = pushComplexScalar(e, 0, 1);
                  return s ? s : pushRealScalar(e, 2);
                },
                &v),
            0);
  ASSERT_TRUE(v.complex());
  EXPECT_EQ(v.re[0], -1);
  EXPECT_EQ(v.im[0], 0);
  // Comparing with 0 would accept -0 as well, so the sign bit is tested on its own.
  EXPECT_FALSE(std::signbit(v.im[0]));
  popValues(ctx(), 1);
  // (1i) .^ 3 goes through the logarithm.
  ASSERT_EQ(apply(
                '^',
                [](EngineContext* e) {
                  int s = pushComplexScalar(e, 0, 1);
                  return s ? s : pushRealScalar(e, 3);
                },
                &v),
            0);
  EXPECT_NEAR(v.re[0], 0, 1e-15);
  // The exact value is 0. The small rounding error that remains shows that this power was not
  // formed by repeated multiplication, as the square above is.
  EXPECT_NE(v.re[0], 0);
  EXPECT_NEAR(v.im[0], -1, 1e-15);
  popValues(ctx(), 1);
  // 0 .^ (2 + 1i) is 0; realpow ignores imaginary parts.
  ASSERT_EQ(apply(
                '^',
                [](EngineContext* e) {
                  int s = pushRealScalar(e, 0);
                  return s ? s : pushComplexScalar(e, 2, 1);
                },
                &v),
            0);
  EXPECT_EQ(v.re, std::vector<double>{0});
  EXPECT_EQ(v.im, std::vector<double>{0});
  popValues(ctx(), 1);
  ASSERT_EQ(apply(
                'r',
                [](EngineContext* e) {
                  // Here (2 + 3i) realpow 2 counts as 2 ^ 2 = 4, and the result is real although
                  // an operand was complex.
                  int s = pushComplexScalar(e, 2, 3);
                  return s ? s : pushRealScalar(e, 2);
                },
                &v),
            0);
  EXPECT_FALSE(v.complex());
  EXPECT_EQ(v.re, std::vector<double>{4});
}

// Calls the kernel without a stack. Its arguments are the real and imaginary part of the base,
// then those of the exponent, then the two places for the result.
TEST(ArithComplexPower, RaiseComplexPowerCases) {
  double re, im;
  raiseComplexPower(0, 0, 0, 0, &re, &im);  // 0 ^ 0
  EXPECT_EQ(re, 1);
  EXPECT_EQ(im, 0);
  // A zero base gives 0 even with a negative real exponent. It does not become Inf, and 0 ^ 0 = 1
  // is the exception tested above.
  raiseComplexPower(0, 0, -1, 2, &re, &im);
  EXPECT_EQ(re, 0);
  EXPECT_EQ(im, 0);
  raiseComplexPower(-8, 0, 1.0 / 3, 0, &re, &im);
  EXPECT_NEAR(re, 1, 1e-12);
  EXPECT_NEAR(im, std::sqrt(3.0), 1e-12);
  raiseComplexPower(0, 1, 0, 1, &re, &im);  // i^i = e^(-pi/2)
  EXPECT_NEAR(re, std::exp(-std::numbers::pi / 2), 1e-15);
  EXPECT_NEAR(im, 0, 1e-15);
}

TEST_F(Arith, ComplexDivision) {
  Value v;
  // (1 + 2i) ./ [0, 1i]: the complex zero divides each part as a real zero.
  ASSERT_EQ(apply(
                '/',
                [](EngineContext* e) {
                  int s = pushComplexScalar(e, 1, 2);
                  return s ? s : pushRow(e, "double", {0, 0}, {0, 1});
                },
                &v),
            0);
  EXPECT_EQ(v.re[0], Inf);
  EXPECT_EQ(v.im[0], Inf);
  // (1 + 2i) / 1i equals (1 + 2i) * -1i = 2 - 1i.
  EXPECT_EQ(v.re[1], 2);
  EXPECT_EQ(v.im[1], -1);
  popValues(ctx(), 1);
  // 1 ./ [0, 1i]: a real dividend gives Inf + 0i there.
  ASSERT_EQ(apply(
                '/',
                [](EngineContext* e) {
                  int s = pushRealScalar(e, 1);
                  return s ? s : pushRow(e, "double", {0, 0}, {0, 1});
                },
                &v),
            0);
  EXPECT_EQ(v.re[0], Inf);
  // The real dividend has no imaginary part to divide by zero, so the result is 0 there and not
  // NaN.
  EXPECT_EQ(v.im[0], 0);
  // 1 / 1i is -1i, with a real part of exactly 0.
  EXPECT_EQ(v.re[1], 0);
  EXPECT_EQ(v.im[1], -1);
  popValues(ctx(), 1);
  // A real divisor divides each part: (1 + 2i) ./ 0 and (4 + 2i) ./ 2.
  ASSERT_EQ(apply(
                '/',
                [](EngineContext* e) {
                  int s = pushRow(e, "double", {1, 4}, {2, 2});
                  return s ? s : pushRow(e, "double", {0, 2});
                },
                &v),
            0);
  EXPECT_EQ(v.re, (std::vector<double>{Inf, 2}));
  EXPECT_EQ(v.im, (std::vector<double>{Inf, 1}));
  popValues(ctx(), 1);
  // Smith's method on both branches, and ldivide.
  ASSERT_EQ(apply(
                '\\',
                [](EngineContext* e) {
                  // x holds the divisors because of the left division. 25 / (3+4i) = 25 * (3-4i) /
                  // 25 = 3 - 4i, and 10 / (1+3i) = 10 * (1-3i) / 10 = 1 - 3i.
                  int s = pushRow(e, "single", {3, 1}, {4, 3});
                  return s ? s : pushRow(e, "single", {25, 10}, {0, 0});
                },
                &v),
            0);
  EXPECT_EQ(v.cls, "single");
  EXPECT_FLOAT_EQ(v.re[0], 3);
  EXPECT_FLOAT_EQ(v.im[0], -4);
  EXPECT_FLOAT_EQ(v.re[1], 1);
  EXPECT_FLOAT_EQ(v.im[1], -3);
}

TEST_F(Arith, ComplexSumsAndProducts) {
  Value v;
  // 1 - [2i, 3i]: the imaginary part of a real minuend is the negated v.
  ASSERT_EQ(apply(
                '-',
                [](EngineContext* e) {
                  int s = pushRealScalar(e, 1);
                  return s ? s : pushRow(e, "double", {0, 0}, {2, 3});
                },
                &v),
            0);
  EXPECT_EQ(v.re, (std::vector<double>{1, 1}));
  // The missing imaginary part of x counts as 0, so 0 - [2, 3] has to be formed and y's part must
  // not be copied unchanged.
  EXPECT_EQ(v.im, (std::vector<double>{-2, -3}));
  popValues(ctx(), 1);
  // Inf .* (1 + 2i): the real Inf never meets a missing imaginary part.
  ASSERT_EQ(apply(
                '*',
                [](EngineContext* e) {
                  int s = pushRealScalar(e, Inf);
                  return s ? s : pushComplexScalar(e, 1, 2);
                },
                &v),
            0);
  // The real factor multiplies each part by itself, Inf * 1 and Inf * 2, and no NaN comes out.
  EXPECT_EQ(v.re, std::vector<double>{Inf});
  EXPECT_EQ(v.im, std::vector<double>{Inf});
  popValues(ctx(), 1);
  ASSERT_EQ(apply(
                '*',
                [](EngineContext* e) {
                  int s = pushRow(e, "double", {1, 2}, {2, 0});
                  return s ? s : pushComplexScalar(e, 3, 4);
                },
                &v),
            0);
  // (1+2i)(3+4i) = (3 - 8) + (4 + 6)i = -5 + 10i, and 2 * (3+4i) = 6 + 8i. The scalar y must be
  // kept whole until the last element has been computed.
  EXPECT_EQ(v.re, (std::vector<double>{-5, 6}));
  EXPECT_EQ(v.im, (std::vector<double>{10, 8}));
  popValues(ctx(), 1);
  // An integer with a complex double is computed in complex double.
  ASSERT_EQ(apply(
                '+',
                [](EngineContext* e) {
                  int s = pushScalar(e, "int8", 5);
                  return s ? s : pushComplexScalar(e, 1, 1);
                },
                &v),
            0);
  EXPECT_EQ(v.cls, "double");
  EXPECT_EQ(v.re, std::vector<double>{6});
  EXPECT_EQ(v.im, std::vector<double>{1});
}

// The status differs from the one containers get, ErrorWrongTypeInternal instead of
// ErrorWrongType. One element with a nonzero imaginary part is enough here, although the second is
// real.
TEST_F(Arith, RemAndModOfComplexAreWrongTypeWithoutOverload) {
  for (int op : {'%', 'o'}) {
    for (const char* cls : {"double", "single"}) {
      ASSERT_EQ(pushRow(ctx(), cls, {1, 2}, {1, 0}), 0);
      ASSERT_EQ(pushScalar(ctx(), cls, 2), 0);
      EXPECT_EQ(applyElementwiseArithmetic(ctx(), op), ErrorWrongTypeInternal);
      popValues(ctx(), 2);
    }
  }
}

// ---- growth ----

TEST(ArithGrowth, OverflowIsPassedUpAndTheRetryGivesTheSameResult) {
  TestHost host;  // the smallest block
  // 300 doubles alone need 2400 bytes, and the check on host.size() below confirms that the
  // smallest block had to grow for them.
  const int n = 300;
  const int32_t base = host.ctx()->descTop;
  int status = host.run([&](EngineContext* c) {
    // After an overflow the function runs again from the start. This drops what the earlier
    // attempt left, since otherwise operands would pile up and the final depth would not be base +
    // 3.
    popValues(c, (c->descTop - base) / 3);
    std::vector<double> a(n), b(n);
    for (int i = 0; i < n; i++) {
      a[i] = i;
      b[i] = 2 * i;
    }
    int st = pushRow(c, "int8", a);
    // The overflow has to be returned unchanged, because host.run can enlarge the block only if it
    // gets to see the status.
    if (st) return st;
    st = pushRow(c, "double", b);
    if (st) return st;
    return applyElementwiseArithmetic(c, '+');
  });
  ASSERT_EQ(status, 0);
  // Proves that the growth really took place. Without it the test could pass with everything
  // fitting at once.
  EXPECT_GT(host.size(), EngineHeaderSize + EngineMinimumAreaBytes);
  Value v = readTop(host.ctx());
  EXPECT_EQ(v.cls, "double");
  ASSERT_EQ(v.re.size(), size_t(n));
  // The int8 operand wraps above 127. For i = 200 it holds -56, so the sum is -56 + 400 = 344.
  for (int i = 0; i < n; i++) EXPECT_EQ(v.re[i], double(int8_t(i)) + 2 * i);
  EXPECT_EQ(host.ctx()->descTop, base + 3);
}

// ---- uminus and conj ----

TEST_F(Arith, UnaryMinusInPlace) {
  struct Case {
    const char* cls;
    std::vector<double> x;
    const char* resultClass;
    std::vector<double> result;
  };
  // The result is negated in the integer class that replaces char or logical: 'a' is 97 and gives
  // 65536 - 97 = 65439, and true gives 256 - 1 = 255. The smallest signed number has no positive
  // counterpart and stays as it is.
  const Case cases[] = {
      {"char", {'a'}, "uint16", {65439}},
      {"logical", {1, 0}, "uint8", {255, 0}},
      {"int8", {-128, 5}, "int8", {-128, -5}},
      {"uint32", {1, 0}, "uint32", {4294967295.0, 0}},
      {"int64", {-9223372036854775808.0}, "int64", {-9223372036854775808.0}},
      {"single", {1.5, -2}, "single", {-1.5, 2}},
      {"double", {1.5, -2}, "double", {-1.5, 2}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(pushRow(ctx(), c.cls, c.x), 0);
    ASSERT_EQ(uminus(ctx()), 0);
    Value v = readTop(ctx());
    EXPECT_EQ(v.cls, c.resultClass) << c.cls;
    EXPECT_EQ(v.re, c.result) << c.cls;
    popValues(ctx(), 1);
  }
  ASSERT_EQ(pushEmptyMatrix(ctx()), 0);
  // There is no element to negate, and the size must come back as 0 by 0.
  ASSERT_EQ(uminus(ctx()), 0);
  EXPECT_EQ(readTop(ctx()).dims, (std::vector<int32_t>{0, 0}));
  popValues(ctx(), 1);
  // Complex plain matrix and N-d double block: both parts negated.
  ASSERT_EQ(pushRow(ctx(), "double", {1, 2}, {3, -4}), 0);
  ASSERT_EQ(uminus(ctx()), 0);
  Value v = readTop(ctx());
  EXPECT_EQ(v.re, (std::vector<double>{-1, -2}));
  EXPECT_EQ(v.im, (std::vector<double>{-3, 4}));
  popValues(ctx(), 1);
  // The third dimension makes this another storage form than the plain matrix above, so both parts
  // have to be found and negated there too.
  ASSERT_EQ(pushArray(ctx(), "double", {1, 1, 2}, {1, 2}, {3, 4}), 0);
  ASSERT_EQ(uminus(ctx()), 0);
  v = readTop(ctx());
  EXPECT_EQ(v.dims, (std::vector<int32_t>{1, 1, 2}));
  EXPECT_EQ(v.re, (std::vector<double>{-1, -2}));
  EXPECT_EQ(v.im, (std::vector<double>{-3, -4}));
  popValues(ctx(), 1);
}

TEST_F(Arith, ConjugateInPlace) {
  ASSERT_EQ(pushRow(ctx(), "char", {'a', 'b', 'c'}), 0);
  ASSERT_EQ(conj(ctx()), 0);
  Value v = readTop(ctx());
  // In contrast to unary minus, conj leaves a char a char, because nothing is computed on real
  // values.
  EXPECT_EQ(v.cls, "char");
  EXPECT_EQ(v.re, (std::vector<double>{'a', 'b', 'c'}));
  popValues(ctx(), 1);
  for (const char* cls : {"double", "single"}) {
    ASSERT_EQ(pushRow(ctx(), cls, {1, 2}, {3, -4}), 0);
    ASSERT_EQ(conj(ctx()), 0);
    v = readTop(ctx());
    EXPECT_EQ(v.re, (std::vector<double>{1, 2}));
    // Just the imaginary parts change sign, in place and in both floating classes.
    EXPECT_EQ(v.im, (std::vector<double>{-3, 4}));
    popValues(ctx(), 1);
  }
  ASSERT_EQ(pushRealScalar(ctx(), 5), 0);
  ASSERT_EQ(conj(ctx()), 0);
  EXPECT_EQ(readTop(ctx()).re, std::vector<double>{5});
  popValues(ctx(), 1);
}

TEST_F(Arith, UnaryNativesRefuseContainers) {
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  ASSERT_EQ(buildListOrStruct(ctx(), 1, false, "f", 1), 0);
  // One snapshot serves both calls, since neither may change the struct when it refuses it.
  std::vector<uint64_t> before = snapshotTop(ctx(), 1);
  EXPECT_EQ(uminus(ctx()), ErrorWrongType);
  EXPECT_EQ(conj(ctx()), ErrorWrongType);
  EXPECT_EQ(snapshotTop(ctx(), 1), before);
}

// mod and rem of whole numbers take integer arithmetic: every result, the
// sign of a zero included, is the bits of the fmod forms: rem is fmod, and
// mod fmod's remainder moved by one divisor when their signs differ, a zero
// taking the divisor's sign.
TEST(ArithKernels, IntegerRemaindersAreTheFmodBits) {
  const double big = 4503599627370496.0;  // 2^52
  // Zeros of both signs, whole numbers, fractions, infinities and NaN are paired with one another.
  // The values around 2^52 lie where doubles stop having fractions, which is where a shortcut
  // through integers is most likely to go wrong.
  const double values[] = {0.0,      -0.0,       1,   -1,   2,         -2,        3,
                           -3,       7,          -7,  10,   -10,       2.5,       -2.5,
                           big - 1,  -(big - 1), big, -big, big + 2,   1e300,     -1e300,
                           INFINITY, -INFINITY,  NAN, 0.5,  123456789, -987654321};
  // Comparing bytes tells 0.0 from -0.0, which == would treat as equal. Two NaNs count as the same
  // whatever their bits are.
  auto sameBits = [](double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
  };
  for (double a : values) {
    for (double u : values) {
      const double rem = std::fmod(a, u);
      const double r = std::fmod(a, u);
      // The expected mod is worked out from fmod. For -7 and 3 the remainder is -1, its sign
      // differs from the divisor's, and -1 + 3 = 2. For 7 and -3 it is 1 - 3 = -2, while 3 and -3
      // give -0. A zero divisor returns a itself.
      const double mod = u == 0   ? a
                         : r == 0 ? std::copysign(0.0, u)
                                  : ((r < 0) != (u < 0) ? r + u : r);
      EXPECT_TRUE(sameBits(remainderOf(a, u), rem)) << a << " rem " << u;
      EXPECT_TRUE(sameBits(modulusOf(a, u), mod)) << a << " mod " << u;
    }
  }
}

}  // namespace arith_test
