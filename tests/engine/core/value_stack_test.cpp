/*
 * Checks how values lie on the engine's two stacks, one of 32-bit descriptor words and one of
 * 8-byte data cells. The tests push values, then read back the descriptor, the block header and
 * the payload. A descriptor starts with a form word and a cell count; its third word depends on
 * the form, for instance the columns of a plain double matrix or the type of a block. Other tests
 * shrink the capacities or ask for huge dimensions and check which error comes back and that the
 * stack tops stay put.
 */
#include "engine/core/value_stack.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "tests/support/test_host.h"

namespace value_stack_test {

// k counts down from the top of the stack, so 0 is the newest value. Copying the three words into
// a vector lets a whole descriptor be compared in one step.
std::vector<int32_t> desc(EngineContext* c, int k = 0) {
  const int32_t* d = descriptorAt(c, k);
  return {d[0], d[1], d[2]};
}

std::vector<int32_t> words(const void* p, int n) {
  std::vector<int32_t> w(static_cast<size_t>(n));
  std::memcpy(w.data(), p, size_t(n) * 4);
  return w;
}

// Fills the free data stack with non-zero bytes so that zeroing shows.
void dirtyFreeData(EngineContext* c) {
  // dataUsed and dataCapacity count 8-byte cells, hence the factor. Only the part above dataUsed
  // is overwritten, so values already pushed stay intact.
  std::memset(c->dataBase + c->dataUsed, 0xFF, size_t(c->dataCapacity - c->dataUsed) * 8);
}

TEST(ValueStack, FixedDescriptorForms) {
  TestHost host(1 << 16, false);
  EngineContext* c = host.ctx();
  ASSERT_EQ(pushEmptyMatrix(c), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{0, 0, 0}));
  ASSERT_EQ(pushVoidValue(c), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{16, 0, 0}));
  ASSERT_EQ(pushNamedArgMarker(c, -20), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{32, 0, -20}));
  ASSERT_EQ(pushResumeMarker(c, 77), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{64, 0, 77}));
  int32_t state = 0;
  // Position 0 holds the resume marker just pushed; position 1 holds the named-argument marker,
  // whose form word is 32 and not 64, so the second call must answer false.
  EXPECT_TRUE(getResumeMarker(c, 0, &state));
  EXPECT_EQ(state, 77);
  EXPECT_FALSE(getResumeMarker(c, 1, &state));

  // 2 + 0i and 2 + NaNi are real scalars; 2 + 3i is complex.
  ASSERT_EQ(pushComplexScalar(c, 2, 0), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{0, 1, 1}));
  ASSERT_EQ(pushComplexScalar(c, 2, NAN), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{0, 1, 1}));
  ASSERT_EQ(pushComplexScalar(c, 2, 3), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{1, 2, 1}));
  EXPECT_EQ(loadDouble(dataAt(c, 0) + 1), 3.0);

  ASSERT_EQ(pushNaN(c), 0);
  EXPECT_EQ(std::bit_cast<uint64_t>(loadDouble(dataAt(c, 0))), 0xFFF8000000000000u);
  ASSERT_EQ(pushInfinity(c), 0);
  EXPECT_EQ(loadDouble(dataAt(c, 0)), INFINITY);
}

TEST(ValueStack, DoubleArraysAndMatrices) {
  TestHost host(1 << 16, false);
  EngineContext* c = host.ctx();
  double *re, *im;
  const int32_t d34[] = {3, 4, 1};
  ASSERT_EQ(pushDoubleArray(c, 3, d34, &re, nullptr), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{0, 12, 4}));
  const int32_t d302[] = {3, 0, 2};
  ASSERT_EQ(pushDoubleArray(c, 3, d302, &re, nullptr), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{0, 0, 0}));
  // A negative dimension counts as 0: still the empty matrix, not a block.
  const int32_t dneg[] = {2, -1, 3};
  ASSERT_EQ(pushDoubleArray(c, 3, dneg, &re, nullptr), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{0, 0, 0}));

  const int32_t d222[] = {2, 2, 2};
  int32_t before = c->dataUsed;
  ASSERT_EQ(pushDoubleArray(c, 3, d222, &re, nullptr), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{2, 11, 3}));
  // Six header words fill three cells: the type word, the dimension count, three dimensions and a
  // padding word. With 2 x 2 x 2 = 8 elements that makes the 3 + 8 = 11 cells above, and the data
  // begins at cell 3.
  EXPECT_EQ(words(c->dataBase + before, 6), (std::vector<int32_t>{64, 3, 2, 2, 2, 0}));
  EXPECT_EQ(reinterpret_cast<uint64_t*>(re), c->dataBase + before + 3);
  ASSERT_EQ(pushDoubleArray(c, 3, d222, &re, &im), 0);
  // The imaginary part follows the real one in the same block: 3 header cells + 8 + 8 = 19, and
  // the type word goes from 64 to 65.
  EXPECT_EQ(desc(c), (std::vector<int32_t>{2, 19, 3}));
  EXPECT_EQ(blockWord(dataAt(c, 0), 0), 65);
  EXPECT_EQ(im, re + 8);

  // Empty with an imaginary part requested stays {0, 0, 0}.
  ASSERT_EQ(pushDoubleMatrix(c, 0, 5, &re, &im), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{0, 0, 0}));
  ASSERT_EQ(pushDoubleMatrix(c, 2, 3, &re, &im), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{1, 12, 3}));
  EXPECT_EQ(im, re + 6);

  ASSERT_EQ(pushZeroMatrix(c, 2, 2, true), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{1, 8, 2}));
  for (int i = 0; i < 8; i++) EXPECT_EQ(loadDouble(dataAt(c, 0) + i), 0.0);
  ASSERT_EQ(pushZeroMatrix(c, 0, 3, false), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{0, 0, 0}));
}

TEST(ValueStack, IntegerCharLogicalAndSingleArrays) {
  TestHost host(1 << 16, false);
  EngineContext* c = host.ctx();
  void* data;
  // Five dimensions: a header of 4 cells whose padding word is 0.
  const int32_t d5[] = {2, 2, 2, 2, 2};
  dirtyFreeData(c);
  int32_t before = c->dataUsed;
  ASSERT_EQ(pushIntegerArray(c, 5, d5, 2, false, &data), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{2, 4 + 8, 3}));
  EXPECT_EQ(words(c->dataBase + before, 8), (std::vector<int32_t>{2, 5, 2, 2, 2, 2, 2, 0}));
  EXPECT_EQ(data, c->dataBase + before + 4);

  // Input dimensions against the two stored ones: a lone 5 becomes 5 x 1, a zero or negative
  // dimension makes the block 0 x 0, no dimensions means 1 x 1, and a trailing 1 is dropped.
  struct Case {
    int d;
    std::vector<int32_t> dims;
    std::vector<int32_t> stored;
  } cases[] = {
      {1, {5}, {5, 1}}, {1, {0}, {0, 0}},       {2, {4, -1}, {0, 0}},
      {0, {}, {1, 1}},  {3, {2, 3, 1}, {2, 3}},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(pushIntegerArray(c, k.d, k.dims.data(), 1, true, &data), 0);
    const void* block = dataAt(c, 0);
    EXPECT_EQ(blockWord(block, 0), 129);
    EXPECT_EQ(blockWord(block, 1), 2);
    EXPECT_EQ(words(static_cast<const int32_t*>(block) + 2, 2), k.stored);
  }
  EXPECT_EQ(pushIntegerArray(c, 1, d5, 3, false, &data), ErrorWrongTypeInternal);

  // A real 0 x 0 single block even when the imaginary part is asked for.
  float *fre, *fim;
  const int32_t d20[] = {2, 0};
  ASSERT_EQ(pushSingleArray(c, 2, d20, &fre, &fim), 0);
  EXPECT_EQ(words(dataAt(c, 0), 4), (std::vector<int32_t>{66, 2, 0, 0}));

  uint16_t* units;
  ASSERT_EQ(pushCharRow(c, 3, &units), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(words(dataAt(c, 0), 4), (std::vector<int32_t>{130, 2, 1, 3}));
  ASSERT_EQ(pushCharRow(c, 0, &units), 0);
  EXPECT_EQ(words(dataAt(c, 0), 4), (std::vector<int32_t>{130, 2, 0, 0}));

  dirtyFreeData(c);
  ASSERT_EQ(pushLogicalScalar(c, 1), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{2, 3, 5}));
  EXPECT_EQ(loadInt32(dataAt(c, 0) + 2), 1);
  // The scalar uses one byte of its cell. dirtyFreeData left 0xFF there, so reading 1 and then 0
  // from the two halves proves that the rest of the cell was cleared.
  EXPECT_EQ(loadInt32(reinterpret_cast<uint8_t*>(dataAt(c, 0) + 2) + 4), 0);
}

TEST(ValueStack, TypedBlocksZeroTheTailOfTheirLastCell) {
  TestHost host(1 << 16, false);
  EngineContext* c = host.ctx();
  dirtyFreeData(c);
  void* data;
  ASSERT_EQ(pushTypedBlock(c, BlockKindBinary, 13, &data), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{2, 2, 0}));
  const uint8_t* bytes = static_cast<uint8_t*>(data);
  EXPECT_EQ(bytes[13] | bytes[14] | bytes[15], 0);

  // Odd single and byte arrays: the bytes after the last element are zero.
  float* fre;
  const int32_t d13[] = {1, 3};
  ASSERT_EQ(pushSingleArray(c, 2, d13, &fre, nullptr), 0);
  EXPECT_EQ(loadInt32(fre + 3), 0);
  uint8_t* logical;
  ASSERT_EQ(pushLogicalArray(c, 2, d13, &logical), 0);
  for (int i = 3; i < 8; i++) EXPECT_EQ(logical[i], 0);

  int kind = -1, size = 0;
  // Position 2 is the binary block, under the single and logical arrays. Its size comes back as
  // 16, not the 13 asked for, because it is counted in whole cells; a caller that needs the exact
  // length must keep it elsewhere.
  ASSERT_EQ(getTypedBlock(c, 2, &kind, &size, &data), 0);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(data, bytes);
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  EXPECT_EQ(getTypedBlock(c, 0, &kind, &size, &data), ErrorWrongTypeInternal);
}

TEST(ValueStack, RoomTestsLeaveTheStacksUnchanged) {
  TestHost host(1 << 16, false);
  EngineContext* c = host.ctx();
  int32_t top = c->descTop;

  // Exactly three descriptor words free: one word always stays free.
  c->descCapacity = c->descTop + 3;
  EXPECT_EQ(pushRealScalar(c, 1), ErrorStackOverflow);
  EXPECT_EQ(pushEmptyMatrix(c), ErrorStackOverflow);
  EXPECT_EQ(c->descTop, top);
  c->descCapacity = c->descTop + 4;
  EXPECT_EQ(pushRealScalar(c, 1), 0);

  // pushDoubleMatrix may fill the data stack to the last cell; the others not.
  c->descCapacity += 60;
  // Six free cells are just what a 2 x 3 matrix needs. pushZeroMatrix refuses to use the last one,
  // while pushDoubleMatrix takes them all and brings dataUsed up to dataCapacity.
  c->dataCapacity = c->dataUsed + 6;
  EXPECT_EQ(pushZeroMatrix(c, 2, 3, false), ErrorDataOverflow);
  double* re;
  EXPECT_EQ(pushDoubleMatrix(c, 2, 3, &re, nullptr), 0);
  int32_t full = c->dataUsed;
  EXPECT_EQ(pushZeroMatrix(c, 1, 1, false), ErrorDataOverflow);
  EXPECT_EQ(pushRealScalar(c, 1), ErrorDataOverflow);
  EXPECT_EQ(pushComplexScalar(c, 1, 0), ErrorDataOverflow);
  EXPECT_EQ(c->dataUsed, full);
  EXPECT_EQ(pushEmptyMatrix(c), 0);
}

TEST(ValueStack, ElementCountLimits) {
  TestHost host(1 << 16, false);
  EngineContext* c = host.ctx();
  int32_t top = c->descTop;
  void* data;
  double* re;
  float* fre;
  // 1024 cubed is 2^30 elements. Double and single arrays report that as too large, integer arrays
  // as a data overflow, so the error depends on the kind of array.
  const int32_t big3[] = {1024, 1024, 1024};
  EXPECT_EQ(pushDoubleArray(c, 3, big3, &re, nullptr), ErrorObjTooLarge);
  EXPECT_EQ(pushSingleArray(c, 3, big3, &fre, nullptr), ErrorObjTooLarge);
  EXPECT_EQ(pushIntegerArray(c, 3, big3, 1, false, &data), ErrorDataOverflow);
  // The product is 2^48, whose low 32 bits are all zero. Counted in 32 bits it would look like an
  // empty array and be accepted.
  const int32_t wraps[] = {65536, 65536, 65536};
  EXPECT_EQ(pushDoubleArray(c, 3, wraps, &re, nullptr), ErrorObjTooLarge);
  EXPECT_EQ(pushIntegerArray(c, 3, wraps, 8, false, &data), ErrorDataOverflow);
  // Fits the element limit, not the data stack.
  const int32_t large[] = {16384, 16384};
  EXPECT_EQ(pushIntegerArray(c, 2, large, 1, false, &data), ErrorDataOverflow);
  EXPECT_EQ(pushDoubleMatrix(c, 65536, 65536, &re, nullptr), ErrorDataOverflow);
  EXPECT_EQ(c->descTop, top);
}

TEST(ValueStack, PositionsFindTheirData) {
  TestHost host(1 << 16, false);
  EngineContext* c = host.ctx();
  int32_t base = c->dataUsed;
  double* re;
  ASSERT_EQ(pushDoubleMatrix(c, 1, 3, &re, nullptr), 0);
  ASSERT_EQ(pushVoidValue(c), 0);
  ASSERT_EQ(pushRealScalar(c, 9), 0);
  EXPECT_EQ(dataAt(c, 2), c->dataBase + base);
  // A void value has no cells, so its address is where the next value starts: positions 1 and 0
  // both give base + 3.
  EXPECT_EQ(dataAt(c, 1), c->dataBase + base + 3);
  EXPECT_EQ(dataAt(c, 0), c->dataBase + base + 3);
  EXPECT_EQ(loadDouble(dataAt(c, 0)), 9.0);
}

TEST(ValueStack, ExtensionObjects) {
  TestHost host(1 << 16, true);
  EngineContext* c = host.ctx();
  static const BuiltinRecord types[] = {
      {nullptr, 0, 0, "plain", 0, 0, 0, 0},
      {nullptr, 0, -2, "shape", 0, 0, 0, 0},
      {nullptr, 0, 0, "", 0, 0, 0, 0},
  };
  ASSERT_EQ(host.registerTable(types), 0);
  c = host.ctx();
  // The newest table is searched first: id = 128 x 0 + |-2| + 7.
  EXPECT_STREQ(getExtensionTypeName(c, 9), "shape");
  EXPECT_STREQ(getExtensionTypeName(c, 7), "plain");
  EXPECT_STREQ(getExtensionTypeName(c, 135), "+write");
  // Ids come from the record's third field, not from its row: shape stands in row 1 yet answers to
  // 9, and 8 names nothing.
  EXPECT_EQ(getExtensionTypeName(c, 8), nullptr);
  EXPECT_EQ(getExtensionTypeName(c, 0), nullptr);

  // The running type tags the object pushed, and reading compares against it. 20 bytes are rounded
  // up to 3 cells, so the size read back is 24; once the running type is 10, the object tagged 9
  // is refused.
  c->runningExtensionType = 9;
  void* data;
  ASSERT_EQ(pushExtensionObject(c, 20, &data), 0);
  EXPECT_EQ(desc(c), (std::vector<int32_t>{2, 3, 9}));
  int size = 0;
  void* got;
  ASSERT_EQ(getExtensionObject(c, 0, &size, &got), 0);
  EXPECT_EQ(size, 24);
  EXPECT_EQ(got, data);
  c->runningExtensionType = 10;
  EXPECT_EQ(getExtensionObject(c, 0, &size, &got), ErrorWrongTypeInternal);
}

}  // namespace value_stack_test
