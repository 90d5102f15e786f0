/*
 * Tests how the engine checks and reads arguments that lie on its value stack. Helper functions
 * push matrices, integers, singles and lists; a test then checks a signature, reads a value in
 * place or pops it, and compares the status, where 0 is success. Stack index 0 is the value pushed
 * last, so arguments pushed left to right are read back in reverse. The fixture holds the context
 * the tests share, and table-driven tests empty the stack between rows so that one row cannot
 * affect the next.
 */
#include "engine/core/args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/containers.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace args_test {

// Copies v in linear order into a new real matrix. v may be shorter than rows * columns, as in the
// size tests that pass an empty list and look only at dimensions, but a longer v would write past
// the matrix. The helper returns void because ASSERT_EQ can only be used in such functions.
void pushMatrix(EngineContext* c, int rows, int columns, const std::vector<double>& v) {
  double* re;
  ASSERT_EQ(pushDoubleMatrix(c, rows, columns, &re, nullptr), 0);
  for (size_t i = 0; i < v.size(); i++) re[i] = v[i];
}

// Pushes a 1 x n integer array with elements of size bytes. Each value goes through uint64_t, so
// -56 arrives as its two's complement bits, and isUnsigned alone sets how the array's type reads
// them. An empty v gives a 1 x 0 array.
void pushInt(EngineContext* c, int size, bool isUnsigned, const std::vector<int64_t>& v) {
  int32_t dims[2] = {1, int32_t(v.size())};
  void* data;
  ASSERT_EQ(pushIntegerArray(c, 2, dims, size, isUnsigned, &data), 0);
  for (size_t i = 0; i < v.size(); i++) storeIntegerElement(data, size, int64_t(i), uint64_t(v[i]));
}

void pushSingles(EngineContext* c, const std::vector<float>& v) {
  int32_t dims[2] = {1, int32_t(v.size())};
  float* re;
  ASSERT_EQ(pushSingleArray(c, 2, dims, &re, nullptr), 0);
  for (size_t i = 0; i < v.size(); i++) re[i] = v[i];
}

// Pushes a scalar and builds a one-item list from it, so callers count the result as a single
// argument.
void pushList(EngineContext* c) {
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  ASSERT_EQ(buildListOrStruct(c, 1, false, nullptr, 0), 0);
}

// Members are initialized in the order declared: c needs host, and baseTop needs c. GoogleTest
// builds a new fixture for each test, so values left at the end of one test do not reach another.
struct Args : ::testing::Test {
  TestHost host{1 << 16, false};
  EngineContext* c = host.ctx();
  int32_t baseTop = c->descTop;
  // A value takes three descriptor slots, so the distance from baseTop divided by 3 is the number
  // of values to pop.
  void clear() { popValues(c, (c->descTop - baseTop) / 3); }
};

TEST_F(Args, Signatures) {
  using Push = std::function<void()>;
  Push real = [&] { pushMatrix(c, 1, 2, {1, 2}); };
  Push three = [&] { pushMatrix(c, 1, 1, {3}); };
  Push text = [&] {
    uint16_t* u;
    ASSERT_EQ(pushCharRow(c, 2, &u), 0);
  };
  Push marker = [&] { ASSERT_EQ(pushNamedArgMarker(c, -20), 0); };
  Push list = [&] { pushList(c); };
  // Status 46 is a mismatch. "R[R" accepts one argument because codes after the bracket are
  // optional, while "R+" needs at least one and applies R to each further one, so a text in the
  // middle fails. With "$", the two codes of "$C[r" fit four arguments: the marker and its value
  // use up no code, and r is tested against the last argument. Without "$" the same arguments are
  // refused.
  struct Case {
    const char* signature;
    std::vector<Push> args;
    int expected;
  } cases[] = {
      {"RR", {real}, 46},
      {"R[R", {real}, 0},
      {"R+", {real, real, three}, 0},
      {"R+", {real, text, real}, 46},
      {"R+", {}, 46},
      {"$CC*", {real, real, text, marker}, 0},
      {"$C[r", {real, marker, real, three}, 0},
      {"$C[r", {real, marker, real, text}, 46},
      {"C[r", {real, marker, real, three}, 46},
      {"r", {real}, 46},
      {"Sl", {text, list}, 0},
      {"E", {list}, 0},
      {"T", {list}, 46},
      {"x", {real}, 46},
      {"", {real, text}, 0},
  };
  for (const Case& k : cases) {
    for (const Push& p : k.args) p();
    EXPECT_EQ(checkArgumentSignature(c, int(k.args.size()), k.signature), k.expected)
        << k.signature;
    clear();
  }
}

TEST_F(Args, IntegerSignatureCodes) {
  // Both codes want whole numbers within the int32_t range, so 2147483647 passes and 2147483648
  // does not. NaN passes here, although getIntegerScalar refuses it with 102.
  struct Case {
    double x;
    int expected;
  } cases[] = {{3.5, 46},           {2147483648.0, 46}, {2147483647.0, 0}, {-2147483648.0, 0},
               {-2147483649.0, 46}, {NAN, 0},           {1e300, 46}};
  for (const Case& k : cases) {
    ASSERT_EQ(pushRealScalar(c, k.x), 0);
    EXPECT_EQ(checkArgumentSignature(c, 1, "i"), k.expected) << k.x;
    EXPECT_EQ(checkArgumentSignature(c, 1, "I"), k.expected) << k.x;
    clear();
  }
  // Only "i" insists on a scalar; "I" also takes an array of whole numbers.
  pushMatrix(c, 1, 2, {1, 2});
  EXPECT_EQ(checkArgumentSignature(c, 1, "i"), 46);
  EXPECT_EQ(checkArgumentSignature(c, 1, "I"), 0);
}

TEST_F(Args, NullSignatureRejectsObjects) {
  pushMatrix(c, 1, 1, {1});
  EXPECT_EQ(checkArgumentSignature(c, 1, nullptr), 0);
  void* data;
  ASSERT_EQ(pushTypedBlock(c, 8, 8, &data), 0);
  // The matrix passed on its own above, so the 46 for both arguments comes from the typed block.
  EXPECT_EQ(checkArgumentSignature(c, 2, nullptr), 46);
}

TEST_F(Args, RealAndComplexScalars) {
  double x = 0, im = 0;
  ASSERT_EQ(pushComplexScalar(c, 2, 1), 0);
  // Build 2+0i by hand: pushComplexScalar would make it real.
  double *re, *imp;
  ASSERT_EQ(pushDoubleMatrix(c, 1, 1, &re, &imp), 0);
  *re = 2, *imp = 0;
  // An imaginary part that is present but zero still counts as real. Index 1 is the 2+1i beneath,
  // which only the complex getter accepts.
  EXPECT_EQ(getRealScalar(c, 0, &x), 0);
  EXPECT_EQ(x, 2.0);
  EXPECT_EQ(getRealScalar(c, 1, &x), ErrorWrongTypeInternal);
  EXPECT_EQ(getComplexScalar(c, 1, &x, &im), 0);
  EXPECT_EQ(im, 1.0);
  pushMatrix(c, 1, 2, {1, 2});
  EXPECT_EQ(getRealScalar(c, 0, &x), ErrorNonScalarArg);
  EXPECT_EQ(getComplexScalar(c, 0, &x, &im), ErrorNonScalarArg);

  // A refused pop must leave the value on the stack, so that the caller can report it or try
  // another type.
  int32_t top = c->descTop;
  EXPECT_EQ(popRealScalar(c, &x), ErrorNonScalarArg);
  EXPECT_EQ(c->descTop, top);
  popValues(c, 1);
  ASSERT_EQ(popRealScalar(c, &x), 0);
  // Two values are gone, one through popValues and one through popRealScalar, at three slots each.
  EXPECT_EQ(c->descTop, top - 6);
  // 2+1i is refused as real and stays in place, which lets popComplexScalar take it next.
  EXPECT_EQ(popRealScalar(c, &x), ErrorWrongTypeInternal);
  ASSERT_EQ(popComplexScalar(c, &x, &im), 0);
  EXPECT_EQ(x, 2.0);
  EXPECT_EQ(im, 1.0);
}

TEST_F(Args, IntegerScalars) {
  using Push = std::function<void()>;
  // Integer inputs are widened by their own type, not by the isUnsigned flag: the byte 200 stays
  // 200 in a signed read, and an int16 -2 passes an unsigned one. A 64-bit input keeps its low 32
  // bits, so 0x100000005 gives 5. Doubles are range-checked by the flag instead: 4294967295 fails
  // as signed with 102, but as unsigned gives the bits of -1.
  struct Case {
    Push push;
    bool isUnsigned;
    int status;
    int32_t value;
  } cases[] = {
      {[&] { pushInt(c, 1, true, {200}); }, false, 0, 200},
      {[&] { pushInt(c, 1, false, {-56}); }, false, 0, -56},
      {[&] { pushMatrix(c, 1, 1, {2.5}); }, false, 102, 0},
      {[&] {
         // A double matrix with several elements gives 45, whereas integer and single arrays with
         // two elements give 104.
         pushMatrix(c, 2, 2, {1, 2, 3, 4});
       },
       false, 45, 0},
      {[&] {
         pushInt(c, 4, false, {1, 2});
       },
       false, 104, 0},
      // NaN is no integer: a count or offset of NaN is refused, not read as 0.
      {[&] { pushMatrix(c, 1, 1, {NAN}); }, false, 102, 0},
      {[&] { pushMatrix(c, 1, 1, {-1}); }, true, 102, 0},
      {[&] { pushMatrix(c, 1, 1, {4294967295.0}); }, true, 0, -1},
      {[&] { pushMatrix(c, 1, 1, {4294967295.0}); }, false, 102, 0},
      {[&] { pushSingles(c, {7}); }, false, 0, 7},
      {[&] {
         pushSingles(c, {7, 8});
       },
       false, 104, 0},
      {[&] { pushInt(c, 8, true, {0x100000005}); }, false, 0, 5},
      {[&] { pushInt(c, 2, false, {-2}); }, true, 0, -2},
      {[&] { pushList(c); }, false, 45, 0},
  };
  int row = 0;
  for (const Case& k : cases) {
    k.push();
    // No row expects 12345, so a getter that reports success without writing its result fails the
    // test.
    int32_t out = 12345;
    EXPECT_EQ(getIntegerScalar(c, 0, k.isUnsigned, &out), k.status) << "row " << row;
    if (k.status == 0) {
      EXPECT_EQ(out, k.value) << "row " << row;
    }
    clear();
    row++;
  }
}

TEST_F(Args, LogicalScalarsAndConditions) {
  bool truth = true;
  pushSingles(c, {1, 2});
  EXPECT_EQ(getLogicalScalar(c, 0, &truth), ErrorWrongTypeInternal);
  // The two functions differ on NaN: getLogicalScalar gives false, isValueTrue gives true.
  pushMatrix(c, 1, 1, {NAN});
  ASSERT_EQ(getLogicalScalar(c, 0, &truth), 0);
  EXPECT_FALSE(truth);
  ASSERT_EQ(isValueTrue(c, 0, &truth), 0);
  EXPECT_TRUE(truth);
  // The low 32 bits of 1 << 40 are zero, so a truth test on a truncated value would give false.
  pushInt(c, 8, false, {int64_t(1) << 40});
  ASSERT_EQ(getLogicalScalar(c, 0, &truth), 0);
  EXPECT_TRUE(truth);
  clear();

  using Push = std::function<void()>;
  // A condition holds when the value has elements and none of them is zero: {1, 2} is true, {1, 0}
  // and empty arrays are false. 0+1i is true through its imaginary part. Lists and void values
  // have no truth value and give 44.
  struct Case {
    Push push;
    int status;
    bool truth;
  } cases[] = {
      {[&] { pushMatrix(c, 0, 0, {}); }, 0, false},
      {[&] {
         pushMatrix(c, 1, 2, {1, 0});
       },
       0, false},
      {[&] {
         pushMatrix(c, 1, 2, {1, 2});
       },
       0, true},
      {[&] { ASSERT_EQ(pushComplexScalar(c, 0, 1), 0); }, 0, true},
      {[&] {
         pushInt(c, 1, false, {1, 0});
       },
       0, false},
      {[&] { pushInt(c, 2, true, {}); }, 0, false},
      {[&] {
         pushSingles(c, {1, NAN});
       },
       0, true},
      {[&] {
         pushSingles(c, {1, 0});
       },
       0, false},
      {[&] { pushList(c); }, 44, false},
      {[&] { ASSERT_EQ(pushVoidValue(c), 0); }, 44, false},
  };
  int row = 0;
  for (const Case& k : cases) {
    k.push();
    EXPECT_EQ(isValueTrue(c, 0, &truth), k.status) << "row " << row;
    if (k.status == 0) {
      EXPECT_EQ(truth, k.truth) << "row " << row;
    }
    clear();
    row++;
  }

  pushMatrix(c, 1, 2, {1, 2});
  ASSERT_EQ(popConditionValue(c, &truth), 0);
  // popConditionValue removes the value it tested, so the stack is back at its starting level.
  EXPECT_EQ(c->descTop, baseTop);
}

TEST_F(Args, SizesAndArrays) {
  int d = 0, count = 0;
  int32_t dims[16];
  const int32_t d234[] = {2, 3, 4};
  float *fre, *fim;
  ASSERT_EQ(pushSingleArray(c, 3, d234, &fre, &fim), 0);
  ASSERT_EQ(getValueSize(c, 0, &d, dims, &count), 0);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(count, 24);
  float *r2, *i2;
  // The getter returns pointers to the elements on the stack, not to a copy, so they equal those
  // from the push.
  ASSERT_EQ(getSingleArray(c, 0, &d, dims, &count, &r2, &i2), 0);
  EXPECT_EQ(r2, fre);
  EXPECT_EQ(i2, fim);
  double *re, *im;
  // Singles are not converted to double; the caller has to ask for the type that is stored.
  EXPECT_EQ(getDoubleArray(c, 0, &d, dims, &count, &re, &im), ErrorWrongTypeInternal);

  uint16_t* units;
  ASSERT_EQ(pushCharRow(c, 4, &units), 0);
  int size = 0;
  bool isUnsigned = false;
  void* data;
  // Text can be read as an integer array of unsigned 2-byte units, so isCharValue is what tells it
  // apart from numbers.
  ASSERT_EQ(getIntegerArray(c, 0, &d, dims, &count, &size, &isUnsigned, &data), 0);
  EXPECT_EQ(size, 2);
  EXPECT_TRUE(isUnsigned);
  EXPECT_EQ(data, units);
  EXPECT_TRUE(isCharValue(c, 0));
  EXPECT_FALSE(isLogicalValue(c, 0));

  const int32_t cellDims[] = {2, 3};
  ASSERT_EQ(pushCellArray(c, 2, cellDims), 0);
  ASSERT_EQ(getValueSize(c, 0, &d, dims, &count), 0);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(dims[0], 2);
  EXPECT_EQ(dims[1], 3);
  // A list reports one dimension with the values [1, n].
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  ASSERT_EQ(pushRealScalar(c, 2), 0);
  ASSERT_EQ(buildListOrStruct(c, 2, false, nullptr, 0), 0);
  ASSERT_EQ(getValueSize(c, 0, &d, dims, &count), 0);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(dims[0], 1);
  EXPECT_EQ(dims[1], 2);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(pushVoidValue(c), 0);
  EXPECT_EQ(getValueSize(c, 0, &d, dims, &count), ErrorWrongTypeInternal);

  int rows = 0, columns = 0;
  ASSERT_EQ(pushDoubleMatrix(c, 2, 3, &re, &im), 0);
  double *re2, *im2;
  // The pop hands back the same element pointers that the push gave.
  ASSERT_EQ(popDoubleMatrix(c, &rows, &columns, &re2, &im2), 0);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(re2, re);
  EXPECT_EQ(im2, im);
}

TEST_F(Args, CommonSize) {
  pushMatrix(c, 2, 3, {1, 2, 3, 4, 5, 6});
  pushMatrix(c, 1, 1, {7});
  int d = 0, count = 0;
  int32_t dims[16];
  double* re[2];
  bool nonScalar[2];
  // The scalar takes on the 2 x 3 size of the other argument. Outputs are indexed from the top of
  // the stack, so re[0] is the 7 pushed last and nonScalar[1] belongs to the matrix.
  ASSERT_EQ(getArgsWithCommonSize(c, 2, &d, dims, &count, re, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nonScalar),
            0);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(dims[0], 2);
  EXPECT_EQ(dims[1], 3);
  EXPECT_EQ(count, 6);
  EXPECT_FALSE(nonScalar[0]);
  EXPECT_TRUE(nonScalar[1]);
  EXPECT_EQ(*re[0], 7.0);

  // Integer arguments are taken only when data[] is given.
  clear();
  pushMatrix(c, 2, 3, {});
  pushInt(c, 1, false, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(getArgsWithCommonSize(c, 2, &d, dims, &count, re, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nonScalar),
            ErrorWrongTypeInternal);
  void* data[2];
  int sizes[2];
  // 1 x 6 and 2 x 3: the same count, not the same size.
  EXPECT_EQ(getArgsWithCommonSize(c, 2, &d, dims, &count, re, nullptr, nullptr, nullptr, data,
                                  sizes, nullptr, nonScalar),
            ErrorIncompatibleSize);

  clear();
  // Both matrices are real doubles with six elements, so only the order of the dimensions can
  // cause the refusal.
  pushMatrix(c, 2, 3, {});
  pushMatrix(c, 3, 2, {});
  EXPECT_EQ(getArgsWithCommonSize(c, 2, &d, dims, &count, re, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nonScalar),
            ErrorIncompatibleSize);
}

}  // namespace args_test
