/*
 * Exercises the in-place conversions of values on the engine's stack: to a common type, to
 * integers, floats and logicals, and adding or dropping imaginary parts. The helpers push typed
 * values, and a conversion is addressed by position, where 0 is the top. Results are read back
 * both through the typed getters and as raw flags, element codes and cell counts. Where a
 * conversion must fail, a snapshot of descriptors and data taken before the call is compared with
 * one taken after it, since callers may retry or report with the stack unchanged.
 */
#include "engine/core/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace convert_test {

// Values go in by linear index, so v must not hold more than rows * columns of them. With an empty
// v nothing is written.
void pushMatrix(EngineContext* c, int rows, int columns, const std::vector<double>& v) {
  double* re;
  ASSERT_EQ(pushDoubleMatrix(c, rows, columns, &re, nullptr), 0);
  for (size_t i = 0; i < v.size(); i++) re[i] = v[i];
}

// The column count follows from the number of values: six values with rows = 2 give a 2 x 3 array.
// The size of v has to be a multiple of rows, or the division drops a rest and the loop writes
// past the array.
void pushInts(EngineContext* c, int size, bool isUnsigned, const std::vector<int64_t>& v,
              int rows = 1) {
  int32_t dims[2] = {rows, int32_t(v.size()) / rows};
  void* data;
  ASSERT_EQ(pushIntegerArray(c, 2, dims, size, isUnsigned, &data), 0);
  for (size_t i = 0; i < v.size(); i++) storeIntegerElement(data, size, int64_t(i), uint64_t(v[i]));
}

// For a complex array v lists the real parts first and then the imaginary parts: {1, 2, -3, -4} is
// two elements, 1-3i and 2-4i. The loop fills both through re alone, which relies on the imaginary
// parts lying directly behind the real ones.
void pushSingles(EngineContext* c, const std::vector<float>& v, bool complex = false) {
  int32_t dims[2] = {1, int32_t(v.size()) / (complex ? 2 : 1)};
  float *re, *im;
  ASSERT_EQ(pushSingleArray(c, 2, dims, &re, complex ? &im : nullptr), 0);
  for (size_t i = 0; i < v.size(); i++) re[i] = v[i];
}

// Class of the value at position k: element code of a block, 0 for plain.
int32_t codeAt(EngineContext* c, int k) {
  return isPlainFlags(valueFlags(c, k)) ? 0 : blockWord(dataAt(c, k), 0);
}

std::vector<int64_t> intsAt(EngineContext* c, int k) {
  int d, count, size;
  int32_t dims[16];
  bool isUnsigned;
  void* data;
  // A fatal assertion cannot be used in a function that returns a value, so a failure is recorded
  // here and the function goes on.
  EXPECT_EQ(getIntegerArray(c, k, &d, dims, &count, &size, &isUnsigned, &data), 0);
  std::vector<int64_t> out;
  for (int i = 0; i < count; i++) out.push_back(loadIntegerElement(data, size, isUnsigned, i));
  return out;
}

// The descriptors and data of the whole stack, to show that nothing changed.
struct Snapshot {
  // Copies, not pointers: the conversion under test may rewrite the same memory. The vector
  // lengths also catch a changed descTop or dataUsed.
  std::vector<int32_t> words;
  std::vector<uint64_t> cells;
  explicit Snapshot(EngineContext* c)
      : words(c->descBase, c->descBase + c->descTop),
        cells(c->dataBase, c->dataBase + c->dataUsed) {}
  bool operator==(const Snapshot&) const = default;
};

// The members are initialised in the order they are declared, so host has to stay before c, and c
// before baseTop.
struct Convert : ::testing::Test {
  TestHost host{1 << 16, false};
  EngineContext* c = host.ctx();
  int32_t baseTop = c->descTop;
  // A value has three descriptor words, hence the division by 3. Cleaning down to baseTop instead
  // of to zero keeps whatever the host had on the stack at the start.
  void clear() { popValues(c, (c->descTop - baseTop) / 3); }
};

// The first value pushed ends at position 2. Neither 8-bit type holds both 200 and negative
// numbers, so int8, uint8 and int16 together have to meet in int16.
TEST_F(Convert, CommonType) {
  pushInts(c, 1, false, {1, 2});
  pushInts(c, 1, true, {200});
  pushInts(c, 2, false, {-5});
  ASSERT_EQ(convertArgsToCommonType(c, 3), 0);
  for (int k = 0; k < 3; k++) EXPECT_EQ(codeAt(c, k), ElementCodeInt16);
  EXPECT_EQ(intsAt(c, 2), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(intsAt(c, 1), (std::vector<int64_t>{200}));
  EXPECT_EQ(intsAt(c, 0), (std::vector<int64_t>{-5}));
  clear();

  // The pushes are wrapped in functions so that they run inside the loop, on a stack just cleared,
  // and not while the table is being built. Expected code 0 stands for a plain double.
  struct Case {
    std::vector<std::function<void()>> push;
    int32_t code;
  } cases[] = {
      {{[&] { pushInts(c, 1, true, {3}); }, [&] { ASSERT_EQ(pushLogicalScalar(c, 1), 0); }},
       ElementCodeUint8},
      {{[&] { pushInts(c, 4, false, {3}); }, [&] { pushMatrix(c, 1, 1, {2}); }}, 0},
      {{[&] { pushSingles(c, {1.5f}); }, [&] { pushInts(c, 1, false, {-3}); }}, ElementCodeSingle},
  };
  for (const Case& k : cases) {
    for (auto& p : k.push) p();
    ASSERT_EQ(convertArgsToCommonType(c, 2), 0);
    EXPECT_EQ(codeAt(c, 0), k.code);
    EXPECT_EQ(codeAt(c, 1), k.code);
    clear();
  }

  // Anything that is not numeric: 45 before anything changes.
  pushInts(c, 1, false, {1});
  ASSERT_EQ(pushVoidValue(c), 0);
  Snapshot before(c);
  EXPECT_EQ(convertArgsToCommonType(c, 2), ErrorWrongTypeInternal);
  EXPECT_TRUE(Snapshot(c) == before);
}

TEST_F(Convert, DoubleToInteger) {
  // Unchecked conversion cuts toward zero and then keeps the low bits: 2.7 gives 2, -2.7 gives -2,
  // and 300 - 256 = 44. NaN becomes 0.
  pushMatrix(c, 1, 4, {2.7, -2.7, 300, NAN});
  ASSERT_EQ(convertArgToIntegerType(c, 0, 1, false, false), 0);
  EXPECT_EQ(codeAt(c, 0), ElementCodeInt8);
  EXPECT_EQ(intsAt(c, 0), (std::vector<int64_t>{2, -2, 44, 0}));
  clear();

  // With checking, 103 reports a value outside the range and 102 one that is not whole. NaN counts
  // as out of range.
  struct Case {
    double x;
    int size;
    bool isUnsigned;
    int status;
    // Signed results are compared as 64-bit patterns after sign extension, so -128 in an int8 is
    // expected as uint64_t(-128).
    uint64_t value;
  } cases[] = {
      {255, 1, true, 0, 255},
      {256, 1, true, 103, 0},
      {-1, 1, true, 103, 0},
      {1.5, 1, true, 102, 0},
      {NAN, 1, true, 103, 0},
      {-128, 1, false, 0, uint64_t(-128)},
      {-129, 1, false, 103, 0},
      // 2^63 - 1 and 2^64 - 1 round up to the power of two; that power is
      // out of range and must not wrap.
      {9223372036854775808.0, 8, false, 103, 0},
      {18446744073709551616.0, 8, false, 103, 0},
      {18446744073709551616.0, 8, true, 103, 0},
      {-9223372036854775808.0, 8, false, 0, uint64_t(1) << 63},
      {9223372036854775808.0, 8, true, 0, uint64_t(1) << 63},
      {1e19, 8, true, 0, 10000000000000000000u},
      {4294967295.0, 4, true, 0, 4294967295u},
      {4294967296.0, 4, true, 103, 0},
  };
  int row = 0;
  for (const Case& k : cases) {
    pushMatrix(c, 1, 1, {k.x});
    Snapshot before(c);
    EXPECT_EQ(convertArgToIntegerType(c, 0, k.size, k.isUnsigned, true), k.status) << row;
    if (k.status == 0) {
      EXPECT_EQ(uint64_t(intsAt(c, 0)[0]), k.value) << row;
    } else {
      EXPECT_TRUE(Snapshot(c) == before) << row;
    }
    clear();
    row++;
  }

  // The same bounds in single precision.
  pushSingles(c, {9223372036854775808.0f});
  EXPECT_EQ(convertArgToIntegerType(c, 0, 8, false, true), ErrorArgOutOfRange);
  ASSERT_EQ(convertArgToIntegerType(c, 0, 8, true, true), 0);
  EXPECT_EQ(uint64_t(intsAt(c, 0)[0]), uint64_t(1) << 63);
  clear();
  // Unchecked uint64 keeps values of [2^63, 2^64) exactly.
  pushMatrix(c, 1, 1, {1e19});
  ASSERT_EQ(convertArgToIntegerType(c, 0, 8, true, false), 0);
  EXPECT_EQ(uint64_t(intsAt(c, 0)[0]), 10000000000000000000u);
}

TEST_F(Convert, IntegerToInteger) {
  // The source is given by size, signedness and x, whose low bytes are stored. An x of -1 in a
  // uint64 is therefore 2^64 - 1, which unchecked conversion to uint32 turns into 4294967295. From
  // int8 the sign is extended first, so -1 becomes 65535 as uint16.
  struct Case {
    int fromSize;
    bool fromUnsigned;
    int64_t x;
    int size;
    bool isUnsigned;
    bool checked;
    int status;
    int64_t value;
  } cases[] = {
      {1, false, -1, 1, true, true, 103, 0},        {1, false, -1, 1, true, false, 0, 255},
      {4, true, 300, 1, true, true, 103, 0},        {4, true, 200, 1, true, true, 0, 200},
      {2, true, 200, 1, false, true, 103, 0},       {1, false, -1, 2, true, false, 0, 65535},
      {1, false, -1, 2, true, true, 103, 0},        {8, true, -1, 4, true, true, 103, 0},
      {8, true, -1, 4, true, false, 0, 4294967295}, {2, false, -300, 8, false, true, 0, -300},
  };
  int row = 0;
  for (const Case& k : cases) {
    pushInts(c, k.fromSize, k.fromUnsigned, {k.x});
    // The value being converted lies below this one, so a change of its size has to leave the
    // value above it intact.
    pushMatrix(c, 1, 1, {42});
    Snapshot before(c);
    EXPECT_EQ(convertArgToIntegerType(c, 1, k.size, k.isUnsigned, k.checked), k.status) << row;
    if (k.status == 0) {
      // The element code is the size in bytes plus 128 for unsigned types: uint16 is 2 + 128 =
      // 130.
      EXPECT_EQ(codeAt(c, 1), k.size + (k.isUnsigned ? 128 : 0)) << row;
      EXPECT_EQ(intsAt(c, 1)[0], k.value) << row;
      EXPECT_EQ(loadDouble(dataAt(c, 0)), 42.0);
    } else {
      EXPECT_TRUE(Snapshot(c) == before) << row;
    }
    clear();
    row++;
  }
  // A char array relabelled as uint16 becomes numeric.
  uint16_t* units;
  ASSERT_EQ(pushCharRow(c, 2, &units), 0);
  ASSERT_EQ(convertArgToIntegerType(c, 0, 2, true, true), 0);
  EXPECT_FALSE(isCharValue(c, 0));
  EXPECT_EQ(valueInfo(c, 0), BlockKindNumericArray);
}

TEST_F(Convert, ToFloat) {
  pushInts(c, 2, false, {1, -2, 3, 4, 5, 6}, 2);
  pushMatrix(c, 1, 1, {42});
  bool changed = false;
  ASSERT_EQ(convertArgsToFloat(c, 1, false, &changed), 0);
  EXPECT_TRUE(changed);
  // A two-dimensional real double array is stored plain: no flags, no header cells, just 2 * 3 = 6
  // cells. The info word matches the 3 columns.
  EXPECT_EQ(valueFlags(c, 1), 0);
  EXPECT_EQ(valueCells(c, 1), 6);
  EXPECT_EQ(valueInfo(c, 1), 3);
  double* re;
  int rows, columns;
  ASSERT_EQ(getDoubleMatrix(c, 1, &rows, &columns, &re, nullptr), 0);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(std::vector<double>(re, re + 6), (std::vector<double>{1, -2, 3, 4, 5, 6}));
  EXPECT_EQ(loadDouble(dataAt(c, 0)), 42.0);
  // A negative count addresses that many values from the top, while 0 or a positive number names a
  // single position. Both values are double by now, so nothing is reported as changed.
  ASSERT_EQ(convertArgsToFloat(c, -2, false, &changed), 0);
  EXPECT_FALSE(changed);
  clear();

  const int32_t d222[] = {2, 2, 2};
  void* data;
  // Three dimensions do not fit the plain form, so the result stays a block: 3 header cells and 8
  // elements. Element 7 starts at byte 7 * 8 = 56.
  ASSERT_EQ(pushIntegerArray(c, 3, d222, 1, true, &data), 0);
  static_cast<uint8_t*>(data)[7] = 250;
  ASSERT_EQ(convertArgsToFloat(c, 0, false, nullptr), 0);
  EXPECT_EQ(codeAt(c, 0), ElementCodeDouble);
  EXPECT_EQ(valueCells(c, 0), 3 + 8);
  EXPECT_EQ(loadDouble(blockElements(dataAt(c, 0)) + 56), 250.0);
  clear();

  // Complex single to double; uint64 and int64 to single.
  pushSingles(c, {1, 2, -3, -4}, true);
  // -1 is stored as 2^64 - 1, which single precision cannot hold and rounds up to 2^64.
  pushInts(c, 8, true, {-1, 3, 5});
  pushInts(c, 8, false, {-7});
  ASSERT_EQ(convertArgsToFloat(c, -3, true, nullptr), 0);
  ASSERT_EQ(convertArgsToFloat(c, 2, false, nullptr), 0);
  EXPECT_EQ(valueFlags(c, 2), ValueFlagComplex);
  double* im;
  ASSERT_EQ(getDoubleMatrix(c, 2, &rows, &columns, &re, &im), 0);
  EXPECT_EQ(std::vector<double>(re, re + 4), (std::vector<double>{1, 2, -3, -4}));
  float *fre, *fim;
  int d, count;
  int32_t dims[16];
  ASSERT_EQ(getSingleArray(c, 1, &d, dims, &count, &fre, &fim), 0);
  EXPECT_EQ(std::vector<float>(fre, fre + 3), (std::vector<float>{18446744073709551616.0f, 3, 5}));
  EXPECT_EQ(loadInt32(fre + 3), 0);  // tail of the last cell
  ASSERT_EQ(getSingleArray(c, 0, &d, dims, &count, &fre, &fim), 0);
  EXPECT_EQ(*fre, -7.0f);
  clear();

  // Double to single pushes a new array.
  pushMatrix(c, 1, 3, {1.5, 1e300, -0.25});
  // 1e300 is beyond single precision and becomes infinity without an error.
  ASSERT_EQ(convertArgsToFloat(c, 0, true, nullptr), 0);
  ASSERT_EQ(getSingleArray(c, 0, &d, dims, &count, &fre, &fim), 0);
  EXPECT_EQ(std::vector<float>(fre, fre + 3), (std::vector<float>{1.5f, INFINITY, -0.25f}));
}

TEST_F(Convert, FailedConversionsLeaveTheStackAsItWas) {
  // In place: the room is checked before the value moves to the top.
  pushInts(c, 2, false, {1, 2, 3, 4, 5, 6});
  pushMatrix(c, 1, 1, {42});
  // The six doubles of the result need 6 free cells, counted without what the integer block gives
  // back. So 5 free cells must fail and 6 succeed.
  c->dataCapacity = c->dataUsed + 5;
  Snapshot before(c);
  EXPECT_EQ(convertArgsToFloat(c, 1, false, nullptr), ErrorDataOverflow);
  EXPECT_TRUE(Snapshot(c) == before);
  c->dataCapacity = c->dataUsed + 6;
  ASSERT_EQ(convertArgsToFloat(c, 1, false, nullptr), 0);
  EXPECT_EQ(loadDouble(dataAt(c, 1) + 5), 6.0);
  EXPECT_EQ(loadDouble(dataAt(c, 0)), 42.0);

  // Through a new array: nothing moves when it does not fit.
  c->dataCapacity = c->dataUsed + 1;
  Snapshot again(c);
  // One free cell cannot take a new block for six elements, as its header comes on top of the
  // element data.
  EXPECT_EQ(convertArgToIntegerType(c, 1, 1, false, false), ErrorDataOverflow);
  EXPECT_EQ(convertArgToLogical(c, 1), ErrorDataOverflow);
  EXPECT_EQ(makeTopValueComplex(c, nullptr), ErrorDataOverflow);
  EXPECT_TRUE(Snapshot(c) == again);
}

TEST_F(Convert, ToLogical) {
  // NaN differs from zero: true, as in the condition of `if`.
  pushMatrix(c, 1, 3, {0, NAN, 3});
  ASSERT_EQ(convertArgToLogical(c, 0), 0);
  EXPECT_TRUE(isLogicalValue(c, 0));
  EXPECT_EQ(intsAt(c, 0), (std::vector<int64_t>{0, 1, 1}));
  pushInts(c, 1, false, {0, -5});
  ASSERT_EQ(convertArgToLogical(c, 0), 0);
  EXPECT_EQ(intsAt(c, 0), (std::vector<int64_t>{0, 1}));
  // The low 32 bits of 2^33 are zero, so a test of half the element would wrongly give false.
  pushInts(c, 8, false, {int64_t(1) << 33, 0});
  ASSERT_EQ(convertArgToLogical(c, 0), 0);
  EXPECT_EQ(intsAt(c, 0), (std::vector<int64_t>{1, 0}));
  pushSingles(c, {1});
  EXPECT_EQ(convertArgToLogical(c, 0), ErrorWrongTypeInternal);
}

TEST_F(Convert, ImaginaryParts) {
  const int32_t d22[] = {2, 2};
  float* re;
  ASSERT_EQ(pushSingleArray(c, 2, d22, &re, nullptr), 0);
  void* made = nullptr;
  ASSERT_EQ(makeTopValueComplex(c, &made), 0);
  // The imaginary parts are added right behind the four real ones, without moving these. Two
  // header cells and 8 floats of 4 bytes make 2 + 4 cells.
  EXPECT_EQ(made, re + 4);
  EXPECT_EQ(valueCells(c, 0), 2 + 4);
  EXPECT_EQ(codeAt(c, 0), ElementCodeComplexSingle);
  for (int i = 0; i < 4; i++) EXPECT_EQ(static_cast<float*>(made)[i], 0.0f);
  void* again = nullptr;
  // On a value that is already complex the call changes nothing and returns the same place.
  ASSERT_EQ(makeTopValueComplex(c, &again), 0);
  EXPECT_EQ(again, made);
  clear();

  // Dropping the imaginary part of 3 single elements frees one cell and
  // clears the half cell that held the first imaginary part.
  pushSingles(c, {1, 2, 3, 4, 5, 6}, true);
  // Six floats fill 3 cells. The three that remain take 12 bytes, so 2 cells with a half cell to
  // spare.
  int32_t used = c->dataUsed;
  ASSERT_EQ(dropImaginaryPart(c), 0);
  EXPECT_EQ(c->dataUsed, used - 1);
  EXPECT_EQ(codeAt(c, 0), ElementCodeSingle);
  float* elements = reinterpret_cast<float*>(blockElements(dataAt(c, 0)));
  EXPECT_EQ(elements[2], 3.0f);
  EXPECT_EQ(loadInt32(elements + 3), 0);
  clear();

  pushMatrix(c, 0, 0, {});
  // An empty matrix has no cells to add, so the complex flag is the sole trace of the change.
  ASSERT_EQ(makeTopValueComplex(c, nullptr), 0);
  EXPECT_EQ(valueFlags(c, 0), ValueFlagComplex);
  EXPECT_EQ(valueCells(c, 0), 0);
  pushMatrix(c, 1, 2, {1, 2});
  ASSERT_EQ(makeTopValueComplex(c, &made), 0);
  EXPECT_EQ(made, dataAt(c, 0) + 2);
  // Writing through the returned pointer and then dropping the part shows that the real cells are
  // what remains counted.
  static_cast<double*>(made)[1] = 9;
  ASSERT_EQ(dropImaginaryPart(c), 0);
  EXPECT_EQ(valueFlags(c, 0), 0);
  EXPECT_EQ(valueCells(c, 0), 2);

  const int32_t d222[] = {2, 2, 2};
  double* dre;
  ASSERT_EQ(pushDoubleArray(c, 3, d222, &dre, nullptr), 0);
  ASSERT_EQ(makeTopValueComplex(c, &made), 0);
  EXPECT_EQ(made, dre + 8);
  EXPECT_EQ(valueCells(c, 0), 3 + 16);
  ASSERT_EQ(dropImaginaryPart(c), 0);
  EXPECT_EQ(valueCells(c, 0), 3 + 8);

  ASSERT_EQ(pushVoidValue(c), 0);
  EXPECT_EQ(dropImaginaryPart(c), ErrorWrongTypeInternal);
  EXPECT_EQ(makeTopValueComplex(c, &made), ErrorWrongTypeInternal);
}

}  // namespace convert_test
