/*
 * Exercises the natives that compare, combine and classify values on the engine's value stack.
 * Tests push operands through the fixture's helpers, call a native, check its status (0, or an
 * error number) and read the result from the top of the stack. A successful call replaces its
 * operands by one value, while a refused one is expected to leave them there for the test to pop.
 * Results that are not popped stay below later operands, so most checks look at the top or at a
 * change in depth. Calls through host.run may grow the stack and retry, after which the context is
 * fetched again.
 */
#include "engine/natives/relop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace relop_test {

using namespace natives;

// Members are public because the case tables hold lambdas that receive a Relop pointer and push
// their operands through it.
class Relop : public ::testing::Test {
 public:
  TestHost host;
  // Cached for the helpers. After host.run a test must assign host.ctx() again before it uses a
  // helper, because growth may have replaced the context.
  EngineContext* c = host.ctx();
  // An offset and not a pointer, so it keeps its meaning when c is fetched again.
  int32_t base = c->descTop;

  // A value's descriptor takes three ints, so a descTop of base + 6 means two values.
  int depth() const { return (c->descTop - base) / 3; }

  // A double matrix of the given size (elements column-major), optionally complex.
  void matrix(int rows, int columns, const Reals& re, const Reals& im = {}) {
    // A failing ASSERT returns from this helper alone and the test goes on, here and in the other
    // push helpers.
    ASSERT_EQ(pushArray(c, "double", {rows, columns}, re, im), 0);
  }
  // No elements gives a 0 x 0 matrix, not 1 x 0, so row({}) stands for [].
  void row(const Reals& v) { matrix(v.empty() ? 0 : 1, int(v.size()), v); }
  void scalar(double x) { ASSERT_EQ(pushRealScalar(c, x), 0); }
  void complex(double re, double im) { ASSERT_EQ(pushComplexScalar(c, re, im), 0); }
  void text(const char* s) { ASSERT_EQ(pushText(c, s), 0); }
  // Takes raw 16-bit units in column-major order. The number of units must be a multiple of rows:
  // four units with rows = 2 make a 2 x 2 char matrix.
  void wide(std::vector<uint16_t> units, int rows = 1) {
    Dims dims = {rows, int32_t(units.size()) / rows};
    ASSERT_EQ(pushArray(c, "char", dims, Reals(units.begin(), units.end())), 0);
  }
  void logical(std::vector<uint8_t> v) {
    ASSERT_EQ(pushRow(c, "logical", Reals(v.begin(), v.end())), 0);
  }
  // Unsigned 64-bit values are passed as their signed bit pattern, so -1 with size 8 stands for
  // 2^64 - 1.
  void integers(int size, bool isUnsigned, std::vector<int64_t> v) {
    Dims dims = {1, int32_t(v.size())};
    ASSERT_EQ(pushIntegers(c, integerClassName(size, isUnsigned), dims, v), 0);
  }
  void single(std::vector<float> v) {
    ASSERT_EQ(pushRow(c, "single", Reals(v.begin(), v.end())), 0);
  }
  // The top n values into a list, or a cell array of the given shape.
  void list(int n) { ASSERT_EQ(buildListOrStruct(c, n, false, nullptr, 0), 0); }
  // The second argument is the number of rows: cell(2, 1) is 1 x 2 and cell(2, 2) is 2 x 1.
  void cell(int n, int rows) {
    list(n);
    int32_t dims[2] = {rows, n / rows};
    ASSERT_EQ(setContainerDimensions(c, 2, dims), 0);
  }
  // The top value as field `name` of a new struct, or of the struct below.
  void field(const char* name, bool append) {
    // The value has to be pushed before the call. With append false it starts a struct; with
    // append true it joins the struct directly below it.
    ASSERT_EQ(buildListOrStruct(c, 1, append, name, int(std::strlen(name))), 0);
  }

  // The top value as a logical array: its dimensions and elements.
  struct Logical {
    std::vector<int32_t> dims;
    std::vector<int> values;
    // Compares the dimensions as well as the elements, so a row and a column with equal elements
    // differ.
    bool operator==(const Logical&) const = default;
  };
  // Reads without popping. It uses EXPECT because gtest's ASSERT macros need a function that
  // returns void.
  Logical topLogical() {
    Value v = readValue(c);
    EXPECT_EQ(v.cls, "logical");
    return Logical{v.dims, std::vector<int>(v.ints.begin(), v.ints.end())};
  }
  std::vector<int> topValues() { return topLogical().values; }
  // An empty result gives -1, which matches neither truth value and avoids reading element 0 of an
  // empty vector.
  int topTruth() {
    Logical r = topLogical();
    EXPECT_EQ(r.values.size(), 1u);
    return r.values.empty() ? -1 : r.values[0];
  }
  std::string topText() { return readText(c); }
  // Runs a two-operand native and checks that its result replaced both.
  int binary(int (*fn)(EngineContext*, int), int op) {
    // The depth is checked on success alone: two operands in and one result out leave it one lower
    // than before.
    int before = depth();
    int st = fn(c, op);
    if (st == 0) {
      EXPECT_EQ(depth(), before - 1);
    }
    return st;
  }
};

// ---- relational operators ----

TEST_F(Relop, NaNComparesFalseExceptNe) {
  row({1, NaN, 3});
  row({1, NaN, 4});
  ASSERT_EQ(binary(compareElementwise, RelopEq), 0);
  EXPECT_EQ(topLogical(), (Logical{{1, 3}, {1, 0, 0}}));

  row({1, NaN, 3});
  row({1, NaN, 4});
  // Ne is the operator that is true for NaN: 1 != 1 gives 0, NaN != NaN gives 1 and 3 != 4 gives
  // 1.
  ASSERT_EQ(binary(compareElementwise, RelopNe), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{0, 1, 1}));

  // NaN < 1, NaN >= 1, 1 > NaN and NaN <= NaN: all false, on the scalar path
  // and on the general one (a 1 x 1 operand against a row).
  struct Case {
    double x, y;
    int op;
  } cases[] = {{NaN, 1, RelopLt}, {NaN, 1, RelopGe}, {1, NaN, RelopGt}, {NaN, NaN, RelopLe}};
  for (const Case& k : cases) {
    scalar(k.x);
    scalar(k.y);
    ASSERT_EQ(binary(compareElementwise, k.op), 0);
    // The operator codes are characters, so the cast makes a failure message show the operator
    // itself.
    EXPECT_EQ(topTruth(), 0) << char(k.op);
    scalar(k.x);
    // The two-element row forces the scalar to be expanded, which takes the comparison off the
    // scalar path.
    row({k.y, k.y});
    ASSERT_EQ(binary(compareElementwise, k.op), 0);
    EXPECT_EQ(topValues(), (std::vector<int>{0, 0})) << char(k.op);
  }
}

TEST_F(Relop, OperatorsAndOperandOrder) {
  // x op [1 2 3] with x = 2: gt and ge exchange their operands.
  struct Case {
    int op;
    std::vector<int> scalarFirst, scalarLast;
  } cases[] = {
      {RelopEq, {0, 1, 0}, {0, 1, 0}}, {RelopNe, {1, 0, 1}, {1, 0, 1}},
      {RelopLt, {0, 0, 1}, {1, 0, 0}}, {RelopGt, {1, 0, 0}, {0, 0, 1}},
      {RelopLe, {0, 1, 1}, {1, 1, 0}}, {RelopGe, {1, 1, 0}, {0, 1, 1}},
  };
  // For Lt, 2 < [1 2 3] gives 0 0 1 and [1 2 3] < 2 gives 1 0 0. Gt has the same two answers the
  // other way round, so a missing or doubled exchange of operands shows up here.
  for (const Case& k : cases) {
    scalar(2);
    row({1, 2, 3});
    ASSERT_EQ(binary(compareElementwise, k.op), 0);
    EXPECT_EQ(topValues(), k.scalarFirst) << char(k.op);
    row({1, 2, 3});
    scalar(2);
    ASSERT_EQ(binary(compareElementwise, k.op), 0);
    EXPECT_EQ(topValues(), k.scalarLast) << char(k.op);
    // The scalar fast path agrees with the general one.
    scalar(2);
    scalar(3);
    ASSERT_EQ(binary(compareElementwise, k.op), 0);
    // Element 2 of the row above is 3, so scalarFirst[2] is already the expected answer for 2 op
    // 3.
    EXPECT_EQ(topTruth(), k.scalarFirst[2]) << char(k.op);
  }
  // A code that is no operator is refused with 12, whatever operands the loop has left on the
  // stack.
  EXPECT_EQ(compareElementwise(c, 'x'), 12);
}

TEST_F(Relop, CharOperands) {
  text("abc");
  text("abd");
  ASSERT_EQ(binary(compareElementwise, RelopEq), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{1, 1, 0}));

  text("abc");
  text("ab");
  EXPECT_EQ(compareElementwise(c, RelopEq), 20);
  // Three values go: the two refused operands and the result of the first comparison.
  popValues(c, 3);

  text("abc");
  // A single character expands like a scalar number, where the two characters of "ab" above were a
  // size error.
  text("b");
  ASSERT_EQ(binary(compareElementwise, RelopEq), 0);
  EXPECT_EQ(topLogical(), (Logical{{1, 3}, {0, 1, 0}}));

  text("a");
  // 97 is the code of 'a'; characters compare with numbers by their code.
  scalar(97);
  ASSERT_EQ(binary(compareElementwise, RelopEq), 0);
  EXPECT_EQ(topTruth(), 1);
}

TEST_F(Relop, ComplexOperands) {
  // eq needs both parts; lt and le look at real parts only.
  struct Case {
    double re, im, y;
    int op, truth;
  } cases[] = {
      {1, 2, 2, RelopLt, 1}, {1, 2, 1, RelopEq, 0}, {1, 2, 1, RelopNe, 1},
      {1, 2, 1, RelopLe, 1}, {1, 2, 1, RelopGe, 1}, {1, 2, 1, RelopGt, 0},
  };
  // With 1+2i against 1, Le and Ge are both true because the real parts are equal, yet Eq is false
  // because the imaginary part 2 is not 0.
  for (const Case& k : cases) {
    complex(k.re, k.im);
    scalar(k.y);
    ASSERT_EQ(binary(compareElementwise, k.op), 0);
    EXPECT_EQ(topTruth(), k.truth) << k.re << "+" << k.im << "i " << char(k.op) << " " << k.y;
  }
  // 2+0i stored as a complex matrix equals 2.
  matrix(1, 2, {2, 2}, {0, 1});
  scalar(2);
  ASSERT_EQ(binary(compareElementwise, RelopEq), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{1, 0}));
}

TEST_F(Relop, IntegerAndSingleClasses) {
  // int64 values beyond double precision compare exactly.
  integers(8, false, {(int64_t(1) << 62) + 1, -5});
  integers(8, false, {int64_t(1) << 62, -5});
  ASSERT_EQ(binary(compareElementwise, RelopGt), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{1, 0}));
  // uint64 above 2^63 stays unsigned.
  integers(8, true, {int64_t(-1)});
  integers(1, false, {5});
  ASSERT_EQ(binary(compareElementwise, RelopGt), 0);
  EXPECT_EQ(topTruth(), 1);
  // int16 against uint8: int16.
  integers(2, false, {-3, 300});
  integers(1, true, {200, 200});
  ASSERT_EQ(binary(compareElementwise, RelopLt), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{1, 0}));
  // single NaN, and single against char.
  single({1.5f, NaN});
  scalar(1.5);
  ASSERT_EQ(binary(compareElementwise, RelopEq), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{1, 0}));
  single({97, 98});
  text("ab");
  ASSERT_EQ(binary(compareElementwise, RelopEq), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{1, 1}));
  logical({1, 0});
  scalar(1);
  ASSERT_EQ(binary(compareElementwise, RelopGe), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{1, 0}));
}

TEST_F(Relop, SizesAndWrongTypes) {
  // An empty operand with a scalar: an empty logical; a row with a column: 20.
  row({});
  scalar(1);
  ASSERT_EQ(binary(compareElementwise, RelopEq), 0);
  Logical empty = topLogical();
  // Expanding a scalar against no elements compares nothing, so the answer is empty and not false.
  EXPECT_TRUE(empty.values.empty());
  popValues(c, 1);
  row({1, 2, 3});
  matrix(3, 1, {1, 2, 3});
  EXPECT_EQ(compareElementwise(c, RelopEq), 20);
  popValues(c, 2);

  // A list operand: 46 with both operands as given.
  scalar(1);
  scalar(2);
  list(1);
  scalar(3);
  int32_t top = c->descTop, used = c->dataUsed;
  // The top four data cells are saved along with both stack offsets, so a refused call that had
  // already converted or moved an operand would be noticed.
  std::vector<uint64_t> before(c->dataBase + used - 4, c->dataBase + used);
  EXPECT_EQ(compareElementwise(c, RelopEq), 46);
  EXPECT_EQ(c->descTop, top);
  EXPECT_EQ(c->dataUsed, used);
  EXPECT_EQ(std::vector<uint64_t>(c->dataBase + used - 4, c->dataBase + used), before);
  // Index 0 is the top value, the number 3; index 1 is the list below it. Neither may have been
  // replaced by a partial result.
  EXPECT_FALSE(isLogicalValue(c, 0));
  EXPECT_EQ(valueFlags(c, 1), ValueFlagContainer);
}

// ---- logical operators and element tests ----

TEST_F(Relop, LogicalOperators) {
  // Any non-zero number counts as true, so 1 xor [0 2 0] is 1 0 1.
  scalar(1);
  row({0, 2, 0});
  ASSERT_EQ(binary(applyElementwiseLogical, LogicalXor), 0);
  EXPECT_EQ(topLogical(), (Logical{{1, 3}, {1, 0, 1}}));
  // NaN is not zero, so it counts as true here and raises no error.
  scalar(NaN);
  scalar(1);
  ASSERT_EQ(binary(applyElementwiseLogical, LogicalAnd), 0);
  EXPECT_EQ(topTruth(), 1);
  // A complex element is true when either part is non-zero; char and
  // integer operands take part.
  matrix(1, 3, {0, 0, 1}, {0, 1, 0});
  integers(4, false, {0, 0, 7});
  ASSERT_EQ(binary(applyElementwiseLogical, LogicalOr), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{0, 1, 1}));
  text("a");
  logical({0, 1});
  ASSERT_EQ(binary(applyElementwiseLogical, LogicalAnd), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{0, 1}));

  // Operands that have no truth per element: 45; sizes: 20.
  single({1});
  scalar(0);
  EXPECT_EQ(applyElementwiseLogical(c, LogicalOr), 45);
  popValues(c, 2);
  row({1, 0});
  list(1);
  EXPECT_EQ(applyElementwiseLogical(c, LogicalOr), 45);
  popValues(c, 2);
  row({1, 0});
  // Neither row is a scalar, so nothing expands and lengths 2 and 3 give the size error.
  row({1, 0, 1});
  EXPECT_EQ(applyElementwiseLogical(c, LogicalAnd), 20);
}

TEST_F(Relop, FiniteInfNan) {
  matrix(1, 4, {1, Inf, -Inf, NaN});
  ASSERT_EQ(testFiniteInfNan(c, FloatTestFinite), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{1, 0, 0, 0}));
  // One infinite part is enough: the real part is finite, yet the element counts as infinite.
  complex(1, Inf);
  ASSERT_EQ(testFiniteInfNan(c, FloatTestInf), 0);
  EXPECT_EQ(topTruth(), 1);
  // NaN sits in the imaginary part of the first element and in the real part of the second, so
  // each part is tested on its own.
  matrix(1, 3, {1, NaN, 1}, {NaN, 0, 0});
  ASSERT_EQ(testFiniteInfNan(c, FloatTestNan), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{1, 1, 0}));
  // An N-d argument keeps its dimensions.
  int32_t dims[3] = {1, 2, 2};
  double* re;
  ASSERT_EQ(pushDoubleArray(c, 3, dims, &re, nullptr), 0);
  // re points at the elements of the array just pushed, so they are filled in before the native
  // reads them.
  re[0] = re[1] = re[2] = 0;
  re[3] = NaN;
  ASSERT_EQ(testFiniteInfNan(c, FloatTestNan), 0);
  EXPECT_EQ(topLogical(), (Logical{{1, 2, 2}, {0, 0, 0, 1}}));
  row({});
  ASSERT_EQ(testFiniteInfNan(c, FloatTestFinite), 0);
  EXPECT_TRUE(topLogical().values.empty());
  int before = depth();
  single({NaN});
  EXPECT_EQ(testFiniteInfNan(c, FloatTestNan), 46);
  // The depth was taken before the push, so one more value means that the refused argument is
  // still there.
  EXPECT_EQ(depth(), before + 1);
}

// ---- character tests and case ----

TEST_F(Relop, CharacterClasses) {
  text("a_Z");
  ASSERT_EQ(testCharClass(c, CharTestLetter), 0);
  EXPECT_EQ(topLogical(), (Logical{{1, 3}, {1, 0, 1}}));
  // The first four characters are the direct neighbours of the ranges A-Z and a-z, which catches a
  // bound that is off by one.
  text("@[`{Az");
  ASSERT_EQ(testCharClass(c, CharTestLetter), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{0, 0, 0, 0, 1, 1}));
  // The low bytes of 0x0130 and 0x0139 are the codes of '0' and '9', so a test that dropped the
  // high byte would accept them. '/' is the character just before '0'.
  wide({'0', '9', 0x0130, 0x0139, '/'});
  ASSERT_EQ(testCharClass(c, CharTestDigit), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{1, 1, 0, 0, 0}));
  // Vertical tab and form feed do not count as space here, unlike in C's isspace. 0x0120 has the
  // low byte of a blank and must be refused as well.
  wide({' ', '\t', '\r', '\n', '\v', '\f', 0x0120});
  ASSERT_EQ(testCharClass(c, CharTestSpace), 0);
  EXPECT_EQ(topValues(), (std::vector<int>{1, 1, 1, 1, 0, 0, 0}));
  scalar(5);
  EXPECT_EQ(testCharClass(c, CharTestLetter), 46);
}

TEST_F(Relop, LetterCase) {
  text("aBz{");
  ASSERT_EQ(convertLetterCase(c, LetterCaseUpper), 0);
  EXPECT_EQ(topText(), "ABZ{");
  // '@', '[' and '`' border the letter ranges and must come through unchanged.
  text("@AZ[`az");
  ASSERT_EQ(convertLetterCase(c, LetterCaseLower), 0);
  EXPECT_EQ(topText(), "@az[`az");
  // Units beyond ASCII stay; a 2 x 2 matrix keeps its shape.
  wide({'A', 0x00C0, 'b', 'C'}, 2);
  ASSERT_EQ(convertLetterCase(c, LetterCaseLower), 0);
  int d, count;
  int32_t dims[MaxArrayDims];
  int size;
  bool isUnsigned;
  void* data;
  // Char data is read here as an integer array, which gives access to the raw 16-bit units and to
  // the dimensions.
  ASSERT_EQ(getIntegerArray(c, 0, &d, dims, &count, &size, &isUnsigned, &data), 0);
  EXPECT_TRUE(isCharValue(c, 0));
  EXPECT_EQ(std::vector<int32_t>(dims, dims + d), (std::vector<int32_t>{2, 2}));
  uint16_t units[4];
  // Four units of two bytes each make the 8 bytes copied.
  std::memcpy(units, data, 8);
  EXPECT_EQ(std::vector<uint16_t>(units, units + 4),
            (std::vector<uint16_t>{'a', 0x00C0, 'b', 'c'}));
  // 65 is the code of 'A', but a number is not text and is refused.
  scalar(65);
  EXPECT_EQ(convertLetterCase(c, LetterCaseLower), 46);
}

// ---- same and unsame ----

TEST_F(Relop, BitwiseIdentity) {
  // Identity covers class, dimensions and bits. Two equal NaN patterns are therefore the same,
  // while 0 and -0 differ in the sign bit although they compare equal.
  struct Case {
    const char* what;
    std::function<void(Relop*)> push;
    int same;
  } cases[] = {
      {"NaN, NaN", [](Relop* t) { t->scalar(NaN), t->scalar(NaN); }, 1},
      {"0, -0", [](Relop* t) { t->scalar(0), t->scalar(-0.0); }, 0},
      {"[1 2], [1; 2]",
       [](Relop* t) {
         t->row({1, 2}), t->matrix(2, 1, {1, 2});
       },
       0},
      {"1, true", [](Relop* t) { t->scalar(1), t->logical({1}); }, 0},
      {"1, int8 1", [](Relop* t) { t->scalar(1), t->integers(1, false, {1}); }, 0},
      {"[], []", [](Relop* t) { t->row({}), t->row({}); }, 1},
      // Values built by different routes: equal contents, identical cells.
      {"abc, abc",
       [](Relop* t) {
         // Three 2-byte units fill six bytes of an 8-byte cell, so the spare bytes have to agree
         // too when whole cells are compared.
         t->text("abc"), t->wide({'a', 'b', 'c'});
       },
       1},
      {"abc, abd", [](Relop* t) { t->text("abc"), t->text("abd"); }, 0},
      {"true, 1 == 1",
       [](Relop* t) {
         // Through the general path, whose result moves down over the operands.
         t->logical({1});
         // The comparison consumes these two values, which leaves the first logical and its result
         // as the pair to test.
         t->logical({1}), t->scalar(1);
         compareElementwise(t->c, RelopEq);
       },
       1},
      {"single [1 2 3], single [1 2 3]",
       [](Relop* t) {
         t->single({1, 2, 3}), t->single({1, 2, 3});
       },
       1},
      {"{1}, {1}",
       [](Relop* t) {
         t->scalar(1), t->list(1);
         t->scalar(1), t->list(1);
       },
       1},
  };
  for (const Case& k : cases) {
    for (int negate = 0; negate <= 1; negate++) {
      // The operands are pushed again for each pass because the native consumes them.
      k.push(this);
      ASSERT_EQ(depth(), 2) << k.what;
      ASSERT_EQ(testBitwiseIdentical(c, negate), 0) << k.what;
      EXPECT_EQ(depth(), 1);
      // same != negate is the expected answer for both forms: a same pair gives 1 plainly and 0
      // when negated.
      EXPECT_EQ(topTruth(), k.same != negate) << k.what << (negate ? " unsame" : " same");
      popValues(c, 1);
    }
  }
}

// ---- isequal ----

TEST_F(Relop, IsequalArrays) {
  // isequal compares numbers across classes but never expands a scalar, so 5 and [5 5] differ. A
  // lone NaN is equal because there is nothing to compare it with.
  struct Case {
    const char* what;
    std::function<void(Relop*)> push;
    int n, equal;
  } cases[] = {
      {"NaN, NaN", [](Relop* t) { t->scalar(NaN), t->scalar(NaN); }, 2, 0},
      {"1, true", [](Relop* t) { t->scalar(1), t->logical({1}); }, 2, 1},
      {"'a', 97", [](Relop* t) { t->text("a"), t->scalar(97); }, 2, 1},
      {"97, 'a'", [](Relop* t) { t->scalar(97), t->text("a"); }, 2, 1},
      {"[1 2], [1; 2]",
       [](Relop* t) {
         t->row({1, 2}), t->matrix(2, 1, {1, 2});
       },
       2, 0},
      {"[1 2] x3",
       [](Relop* t) {
         t->row({1, 2}), t->row({1, 2}), t->row({1, 2});
       },
       3, 1},
      {"[1 2], [1 2], [1 3]",
       [](Relop* t) {
         t->row({1, 2}), t->row({1, 2}), t->row({1, 3});
       },
       3, 0},
      {"[1 3], [1 2], [1 2]",
       [](Relop* t) {
         // The odd value comes first here and last in the case above, so comparing just one
         // neighbouring pair would miss one of them.
         t->row({1, 3}), t->row({1, 2}), t->row({1, 2});
       },
       3, 0},
      {"one argument", [](Relop* t) { t->scalar(NaN); }, 1, 1},
      {"2, 2+0i", [](Relop* t) { t->scalar(2), t->matrix(1, 1, {2}, {0}); }, 2, 1},
      {"1+2i, 1", [](Relop* t) { t->complex(1, 2), t->scalar(1); }, 2, 0},
      {"5, [5 5]",
       [](Relop* t) {
         t->scalar(5), t->row({5, 5});
       },
       2, 0},
      {"[], ''", [](Relop* t) { t->row({}), t->text(""); }, 2, 1},
      {"int8 [1 2], single [1 2]",
       [](Relop* t) {
         t->integers(1, false, {1, 2}), t->single({1, 2});
       },
       2, 1},
      {"int32 [1 2], uint8 [1 3]",
       [](Relop* t) {
         t->integers(4, false, {1, 2}), t->integers(1, true, {1, 3});
       },
       2, 0},
  };
  for (const Case& k : cases) {
    k.push(this);
    // The exact depth holds only because each pass pops its result at the end.
    ASSERT_EQ(depth(), k.n) << k.what;
    ASSERT_EQ(isequal(c, k.n), 0) << k.what;
    EXPECT_EQ(depth(), 1) << k.what;
    EXPECT_EQ(topTruth(), k.equal) << k.what;
    popValues(c, 1);
  }
}

TEST_F(Relop, IsequalContainers) {
  // s = (a=1, b='x'); the same fields in the other order.
  auto abStruct = [](Relop* t) {
    // Each value goes on the stack before the call that names it: 1 becomes a, then 'x' is added
    // as b.
    t->scalar(1), t->field("a", false);
    t->text("x"), t->field("b", true);
  };
  auto baStruct = [](Relop* t) {
    t->text("x"), t->field("b", false);
    t->scalar(1), t->field("a", true);
  };
  // {1, {2, 'x'}} as a list, or with 'y'.
  auto nested = [](const char* s) {
    // s is captured by value because the returned lambda runs after nested has returned.
    return [s](Relop* t) {
      t->scalar(1);
      // The inner list {2, s} is closed first; the outer list then takes it together with the 1
      // below it.
      t->scalar(2), t->text(s), t->list(2);
      t->list(2);
    };
  };
  // The two sides are kept apart so that the loop can push them in either order.
  struct Case {
    const char* what;
    std::function<void(Relop*)> first, second;
    int equal;
  } cases[] = {
      {"struct field order", abStruct, baStruct, 1},
      {"struct, other field value", abStruct,
       [](Relop* t) {
         t->text("x"), t->field("b", false);
         t->scalar(2), t->field("a", true);
       },
       0},
      {"struct, other field name", abStruct,
       [](Relop* t) {
         t->scalar(1), t->field("a", false);
         t->text("x"), t->field("c", true);
       },
       0},
      {"struct, fewer fields", abStruct, [](Relop* t) { t->scalar(1), t->field("a", false); }, 0},
      {"struct, list", abStruct,
       [](Relop* t) {
         t->scalar(1), t->text("x");
         t->list(2);
       },
       0},
      {"list, cell", [](Relop* t) { t->scalar(1), t->scalar(2), t->list(2); },
       [](Relop* t) { t->scalar(1), t->scalar(2), t->cell(2, 1); }, 0},
      {"nested lists", nested("x"), nested("x"), 1},
      {"nested lists, inner difference", nested("x"), nested("y"), 0},
      {"nested, element classes differ", nested("x"),
       [](Relop* t) {
         // Classes are ignored inside containers as well: logical 1 matches the number 1 in the
         // outer list.
         t->logical({1});
         t->scalar(2), t->wide({'x'}), t->list(2);
         t->list(2);
       },
       1},
      {"cells 1 x 2 and 2 x 1", [](Relop* t) { t->scalar(1), t->scalar(2), t->cell(2, 1); },
       [](Relop* t) { t->scalar(1), t->scalar(2), t->cell(2, 2); }, 0},
      {"cells 1 x 2", [](Relop* t) { t->scalar(1), t->scalar(2), t->cell(2, 1); },
       [](Relop* t) { t->scalar(1), t->scalar(2), t->cell(2, 1); }, 1},
      {"list, number", [](Relop* t) { t->scalar(1), t->list(1); }, [](Relop* t) { t->scalar(1); },
       0},
      {"number, list", [](Relop* t) { t->scalar(1); }, [](Relop* t) { t->scalar(1), t->list(1); },
       0},
      {"empty lists", [](Relop* t) { t->list(0); }, [](Relop* t) { t->list(0); }, 1},
  };
  for (const Case& k : cases) {
    // The answer must not depend on argument order. This matters for pairs such as a struct with
    // two fields against one with a single field.
    for (int order = 0; order < 2; order++) {
      (order ? k.second : k.first)(this);
      (order ? k.first : k.second)(this);
      ASSERT_EQ(depth(), 2) << k.what;
      ASSERT_EQ(isequal(c, 2), 0) << k.what;
      EXPECT_EQ(depth(), 1) << k.what;
      EXPECT_EQ(topTruth(), k.equal) << k.what << (order ? " (exchanged)" : "");
      popValues(c, 1);
    }
  }
}

TEST_F(Relop, IsequalStructArrays) {
  // Two 2 x 1 struct arrays of (a, b); the second element differs or not.
  auto structArray = [](double second) {
    return [second](Relop* t) {
      // append = false starts a new struct, so these two lines leave two separate structs for
      // list(2) to gather.
      t->scalar(1), t->field("a", false), t->scalar(2), t->field("b", true);
      t->scalar(second), t->field("a", false), t->scalar(2), t->field("b", true);
      t->list(2);
      ASSERT_EQ(convertStructListToStructArray(t->c), 0);
    };
  };
  structArray(3)(this);
  // Makes sure that the conversion gave a struct array; otherwise the test would merely compare
  // lists again.
  ASSERT_EQ(valueInfo(c, 0), ContainerKindStructArray);
  structArray(3)(this);
  ASSERT_EQ(isequal(c, 2), 0);
  EXPECT_EQ(topTruth(), 1);
  popValues(c, 1);
  structArray(3)(this);
  // The first elements are equal and only field a of the second one differs, 3 against 4, so the
  // comparison has to go past the first element.
  structArray(4)(this);
  ASSERT_EQ(isequal(c, 2), 0);
  EXPECT_EQ(topTruth(), 0);
}

TEST_F(Relop, IsequalWrongTypes) {
  // Function values compare as same does; a void value cannot be compared:
  // 45, arguments left as given.
  for (int k = 0; k < 2; k++) {
    void* p;
    ASSERT_EQ(pushTypedBlock(c, BlockKindFunctionReference, 8, &p), 0);
    // Both blocks get the same eight bytes, which makes the two function values identical.
    std::memset(p, 0, 8);
  }
  EXPECT_EQ(isequal(c, 2), 0);
  EXPECT_EQ(topTruth(), 1);
  popValues(c, 1);
  ASSERT_EQ(pushVoidValue(c), 0);
  ASSERT_EQ(pushVoidValue(c), 0);
  EXPECT_EQ(isequal(c, 2), 45);
  EXPECT_EQ(depth(), 2);
  popValues(c, 2);

  // An object argument: 46 before anything changes, so that its class can
  // answer; the same object inside a list cannot be compared (45).
  scalar(1);
  list(1);
  // Overwriting the third int of the list's descriptor is what makes isequal take it for an
  // object; the test needs no real class.
  descriptorAt(c, 0)[2] = -3;
  text("a");
  int32_t used = c->dataUsed;
  EXPECT_EQ(isequal(c, 2), 46);
  EXPECT_EQ(depth(), 2);
  EXPECT_EQ(c->dataUsed, used);
  // The text must still be char: the object has to be noticed before any argument is converted.
  EXPECT_TRUE(isCharValue(c, 0));
  // Removes the text so that the object is on top and can be wrapped in a list.
  popValues(c, 1);
  list(1);
  // Duplicates the list, so even an argument compared with its own copy is refused when it holds
  // an object.
  ASSERT_EQ(copyValuesToTop(c, 0, 1), 0);
  EXPECT_EQ(isequal(c, 2), 45);
  EXPECT_EQ(depth(), 2);
  popValues(c, 2);
  EXPECT_EQ(isequal(c, 0), 125);
}

TEST_F(Relop, IsequalDeepNesting) {
  // 2000 nested lists: the comparison uses no machine-stack recursion.
  auto wrap = [](EngineContext* x) { return buildListOrStruct(x, 1, false, nullptr, 0); };
  for (int pass = 0; pass < 2; pass++) {
    // Building goes through host.run because this many values may outgrow the stack. The lambdas
    // use the context handed to them, since it may change between attempts.
    ASSERT_EQ(host.run([](EngineContext* x) { return pushRealScalar(x, 7); }), 0);
    for (int i = 0; i < 2000; i++) ASSERT_EQ(host.run(wrap), 0);
  }
  ASSERT_EQ(host.run([](EngineContext* x) { return isequal(x, 2); }), 0);
  c = host.ctx();
  EXPECT_EQ(depth(), 1);
  EXPECT_EQ(topTruth(), 1);
}

TEST_F(Relop, IsequalRetriesAfterGrowth) {
  // Fill the data stack so that the copies of the elements do not fit: the
  // overflow leaves the three arguments in place and the retry answers.
  // Each argument takes 8 cells; 6 stay free, fewer than one pair of copies.
  int32_t freeCells = c->dataCapacity - c->dataUsed;
  // With 1000 free cells the filler takes 970 and the three arguments 24, which leaves 6. The sum
  // needs more than 30 free cells at the start.
  std::vector<double> big(size_t(freeCells - 24 - 6), 1.5);
  row(big);
  // Nothing but the arguments may lie above the filler for isequal to find
  // the same stack again.
  scalar(1), row({1, 2, 3}), list(2);
  scalar(1), row({1, 2, 3}), list(2);
  scalar(1), row({1, 2, 3}), list(2);
  int32_t before = depth();
  // Counts how often host.run calls the lambda. Without this the test could pass with no overflow
  // at all.
  int attempts = 0;
  int st = host.run([&attempts](EngineContext* x) {
    attempts++;
    return isequal(x, 3);
  });
  c = host.ctx();
  ASSERT_EQ(st, 0);
  EXPECT_GT(attempts, 1);
  // Three arguments became one result, and the filler is still below it.
  EXPECT_EQ(depth(), before - 2);
  EXPECT_EQ(topTruth(), 1);
}

}  // namespace relop_test

namespace relop_test {

TEST_F(Relop, FullStackKeepsArguments) {
  // Two [] and a data stack with two free cells: the 1 x 1 logical (three
  // cells) does not fit, the arguments stay, and the retry answers.
  struct Case {
    const char* what;
    std::function<int(EngineContext*)> fn;
  } cases[] = {
      {"same", [](EngineContext* x) { return testBitwiseIdentical(x, 0); }},
      {"isequal", [](EngineContext* x) { return isequal(x, 2); }},
      {"and", [](EngineContext* x) { return applyElementwiseLogical(x, LogicalAnd); }},
  };
  for (const Case& k : cases) {
    // A new host for each case, because the retry enlarges the stack of the one before.
    TestHost small;
    EngineContext* x = small.ctx();
    int32_t free = x->dataCapacity - x->dataUsed;
    double* p;
    // Leaves exactly two cells free; the two empty matrices that follow take none.
    ASSERT_EQ(pushDoubleMatrix(x, 1, free - 2, &p, nullptr), 0);
    ASSERT_EQ(pushEmptyMatrix(x), 0);
    ASSERT_EQ(pushEmptyMatrix(x), 0);
    int32_t top = x->descTop, used = x->dataUsed;
    // Called directly and not through host.run, so that the overflow status and the untouched
    // stack can be seen before anything grows.
    EXPECT_EQ(k.fn(x), ErrorDataOverflow) << k.what;
    EXPECT_EQ(x->descTop, top) << k.what;
    EXPECT_EQ(x->dataUsed, used) << k.what;
    ASSERT_EQ(small.run(k.fn), 0) << k.what;
    x = small.ctx();
    // One descriptor of three ints fewer: two arguments went and one result came.
    EXPECT_EQ(x->descTop, top - 3) << k.what;
    EXPECT_TRUE(isLogicalValue(x, 0)) << k.what;
  }
}

}  // namespace relop_test
