/*
 * Checks lists, structs, cell arrays and struct arrays on the engine's value stack. A value is a
 * descriptor of three words plus its cells in a shared data area, and building a container folds
 * the topmost values into one whose records hold a header and the element's cells. The tests push
 * values, build, reshape or explode them, then compare descriptors and raw cells. Several lower a
 * capacity in the context by hand to force an overflow, and check that the stack is unchanged so
 * that the same call can be repeated.
 */
#include "engine/core/containers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/memory.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace containers_test {

// A copy of a value's three descriptor words. For the real matrices here flags is 0, cells counts
// the elements and info is the column count, so 2 by 3 reads {0, 6, 3}; for containers info holds
// the kind.
struct Desc {
  int32_t flags, cells, info;
  bool operator==(const Desc&) const = default;
};

// Position 0 is the topmost value and k counts downwards. The words are copied out, so the result
// can still be compared after later pushes.
Desc top(EngineContext* c, int k = 0) {
  const int32_t* d = descriptorAt(c, k);
  return {d[0], d[1], d[2]};
}

// Record sizes (header included) of the container at position k.
std::vector<int> recordSizes(EngineContext* c, int k = 0) {
  // Records lie back to back and have no index, so the walk must read each header to learn where
  // the next one starts.
  int n = 0;
  ContainerElementHeader* first = nullptr;
  EXPECT_EQ(getContainerElements(c, k, &n, &first), 0);
  std::vector<int> sizes;
  const uint64_t* rec = reinterpret_cast<const uint64_t*>(first);
  for (int i = 0; i < n; i++) {
    ContainerElementHeader h;
    std::memcpy(&h, rec, sizeof h);
    sizes.push_back(2 + h.cellCount);
    // Two cells of header, then the data: a scalar's record takes 3 cells and an empty matrix's
    // only 2.
    rec += 2 + h.cellCount;
  }
  return sizes;
}

// The top value's data cells, to compare whole values.
std::vector<uint64_t> topCells(EngineContext* c) {
  // A copy and not a pointer, because the tests compare it after calls that may rewrite these
  // cells.
  const uint64_t* p = dataAt(c, 0);
  return std::vector<uint64_t>(p, p + valueCells(c, 0));
}

// Reads the top value without popping it; the caller still has to remove it.
double topScalar(EngineContext* c) {
  double x = -1;
  EXPECT_EQ(getRealScalar(c, 0, &x), 0);
  return x;
}

// Widens each character to one 16-bit unit. When the push fails its status is returned and u,
// which may not be set, is not touched.
int pushText(EngineContext* c, const char* text) {
  int n = int(std::strlen(text));
  uint16_t* u;
  int st = pushCharRow(c, n, &u);
  for (int i = 0; st == 0 && i < n; i++) u[i] = uint16_t(text[i]);
  return st;
}

// Pushes the list 1, 2, ..., n.
void pushNumberList(EngineContext* c, int n) {
  // A failed ASSERT in a helper returns from the helper only, so the calling test would carry on
  // with whatever is on the stack.
  for (int i = 1; i <= n; i++) ASSERT_EQ(pushRealScalar(c, i), 0);
  ASSERT_EQ(buildListOrStruct(c, n, false, nullptr, 0), 0);
}

// Pushes a struct with the given fields, each holding the given number.
void pushStruct(EngineContext* c, std::vector<std::string> names, double value) {
  // A name pointer that is not null asks for a struct, even with an empty name and no values;
  // nullptr asks for a list.
  ASSERT_EQ(buildListOrStruct(c, 0, false, "", 0), 0);
  for (const std::string& name : names) {
    ASSERT_EQ(pushRealScalar(c, value), 0);
    // Appending takes the number from the top and adds it, under the name, to the struct just
    // below, so one struct remains after each round.
    ASSERT_EQ(buildListOrStruct(c, 1, true, name.data(), int(name.size())), 0);
  }
}

// Leaves the stack as it found it, provided the field exists: the pop runs whatever the push
// returned, and would otherwise remove the struct itself.
double fieldOf(EngineContext* c, const char* name) {
  EXPECT_EQ(pushStructField(c, 0, name, int(std::strlen(name))), 0);
  double x = topScalar(c);
  popValues(c, 1);
  return x;
}

TEST(Containers, ListRecordsHoldHeaderAndData) {
  TestHost host;
  EngineContext* c = host.ctx();
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  ASSERT_EQ(pushText(c, "ab"), 0);
  ASSERT_EQ(pushEmptyMatrix(c), 0);
  int32_t usedBefore = c->dataUsed;
  ASSERT_EQ(buildListOrStruct(c, 3, false, nullptr, 0), 0);
  // The cells are the sum of the records: 2 + 1 for the scalar, 2 + 3 for the text and 2 + 0 for
  // the empty matrix, 10 in all.
  EXPECT_EQ(top(c), (Desc{ValueFlagContainer, 10, ContainerKindList}));
  EXPECT_EQ(recordSizes(c), (std::vector<int>{3, 5, 2}));
  // The elements' data already lay on the stack, so the list adds only three headers of two cells.
  EXPECT_EQ(c->dataUsed, usedBefore + 6);

  // The records carry the elements' descriptors and no key.
  ContainerElementHeader* first;
  int n;
  ASSERT_EQ(getContainerElements(c, 0, &n, &first), 0);
  ContainerElementHeader h;
  // Skips the scalar's record of 3 cells to reach the header of the text.
  std::memcpy(&h, reinterpret_cast<uint64_t*>(first) + 3, sizeof h);
  EXPECT_EQ(h.flags, ValueFlagTypedBlock);
  EXPECT_EQ(h.cellCount, 3);
  EXPECT_EQ(h.info, BlockKindCharArray);
  EXPECT_EQ(h.key, 0);
  ASSERT_EQ(pushContainerElement(c, 0, 1), 0);
  EXPECT_EQ(topScalar(c), 1);
  popValues(c, 1);

  // Appending to a list of 2 gives 5 elements.
  pushNumberList(c, 2);
  // The values 10, 11 and 12 join the list 1, 2 in push order, so element 5 is 12.
  for (int i = 0; i < 3; i++) ASSERT_EQ(pushRealScalar(c, 10 + i), 0);
  ASSERT_EQ(buildListOrStruct(c, 3, true, nullptr, 0), 0);
  EXPECT_EQ(recordSizes(c).size(), 5u);
  ASSERT_EQ(pushContainerElement(c, 0, 5), 0);
  EXPECT_EQ(topScalar(c), 12);
}

TEST(Containers, StructsAreFoundByKey) {
  TestHost host;
  EngineContext* c = host.ctx();
  ASSERT_EQ(buildListOrStruct(c, 0, false, "", 0), 0);
  EXPECT_EQ(top(c), (Desc{ValueFlagContainer, 0, ContainerKindStruct}));
  ASSERT_EQ(buildListOrStruct(c, 0, true, "x", 1), 0);  // appends nothing
  EXPECT_EQ(top(c), (Desc{ValueFlagContainer, 0, ContainerKindStruct}));
  popValues(c, 1);

  pushStruct(c, {"alpha", "beta"}, 0);
  ASSERT_EQ(pushRealScalar(c, 7), 0);
  // Adds a second field named alpha holding 7. Duplicates are accepted, and lookup still finds the
  // first one with 0.
  ASSERT_EQ(appendElementWithKey(c, lookupNameKey(c, "alpha", 5)), 0);
  EXPECT_TRUE(isStructOrStructArray(c, 0));
  EXPECT_FALSE(isListOrCell(c, 0));
  EXPECT_EQ(fieldOf(c, "beta"), 0);
  EXPECT_EQ(fieldOf(c, "alpha"), 0);  // the first field of that name

  EXPECT_EQ(pushStructField(c, 0, "gamma", 5), ErrorUndefinedField);  // never interned
  ASSERT_EQ(internName(c, "delta", 5, 32, nullptr), 0);
  // The name now has a key but the struct has no such field; the error is the same as for a name
  // without a key.
  EXPECT_EQ(pushStructField(c, 0, "delta", 5), ErrorUndefinedField);

  const char* name;
  int length;
  // Field numbers start at 1, so 2 is beta, and 4 is one past the three fields, duplicate
  // included.
  ASSERT_EQ(getStructFieldName(c, 0, 2, &name, &length), 0);
  EXPECT_EQ(std::string(name, size_t(length)), "beta");
  EXPECT_EQ(getStructFieldName(c, 0, 4, &name, &length), ErrorIndexOutOfRange);

  int d, count, fields;
  int32_t dims[16];
  ASSERT_EQ(getContainerShape(c, 0, 's', &d, dims, &count, &fields, nullptr), 0);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(fields, 3);
  // The letter states which kind the caller expects: 's' accepts a struct, while 'c' refuses it.
  EXPECT_EQ(getContainerShape(c, 0, 'c', &d, dims, &count, &fields, nullptr),
            ErrorWrongTypeInternal);

  // A name longer than the field-name limit is refused before anything moves.
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  std::string longName(33, 'n');
  EXPECT_EQ(buildListOrStruct(c, 1, true, longName.data(), 33), ErrorNameTooLong);
  EXPECT_EQ(top(c), (Desc{0, 1, 1}));
}

// An interning that overflows the code area leaves the values as they were,
// so the retry after growth builds the same struct.
TEST(Containers, BuildInternsBeforeMovingValues) {
  TestHost host;
  EngineContext* c = host.ctx();
  ASSERT_EQ(pushRealScalar(c, 4), 0);
  ASSERT_EQ(pushText(c, "xyz"), 0);
  // The descriptor top, the used count and the cells together show whether a failed build moved
  // anything.
  const int32_t descTop = c->descTop, used = c->dataUsed;
  std::vector<uint64_t> data(c->dataBase, c->dataBase + used);

  const int32_t codeUsed = c->codeUnitsUsed;
  c->codeUnitsUsed = c->codeUnits + c->namePoolSize / 2;  // no free byte left
  EXPECT_EQ(buildListOrStruct(c, 2, false, "field", 5), ErrorCodeOverflow);
  EXPECT_EQ(c->descTop, descTop);
  EXPECT_EQ(c->dataUsed, used);
  EXPECT_EQ(std::vector<uint64_t>(c->dataBase, c->dataBase + used), data);
  EXPECT_EQ(top(c, 1), (Desc{0, 1, 1}));

  // Giving the code area its room back stands for the growth that precedes a retry; the values
  // were not touched, so the same call now succeeds.
  c->codeUnitsUsed = codeUsed;
  ASSERT_EQ(buildListOrStruct(c, 2, false, "field", 5), 0);
  // One scalar record of 2 + 1 cells and one text record of 2 + 3, where the three characters fit
  // in one cell after two cells of block header.
  EXPECT_EQ(top(c), (Desc{ValueFlagContainer, 2 + 1 + 2 + 3, ContainerKindStruct}));
  EXPECT_EQ(fieldOf(c, "field"), 4);  // the first of two fields named alike
}

TEST(Containers, OverflowsLeaveTheStackUnchanged) {
  TestHost host;
  EngineContext* c = host.ctx();
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  ASSERT_EQ(pushRealScalar(c, 2), 0);
  const int32_t capacity = c->dataCapacity;
  // The two scalars' own cells are already counted as used; the room needed is for two headers of
  // two cells, so three free cells are one short.
  c->dataCapacity = c->dataUsed + 3;  // four cells are needed
  EXPECT_EQ(buildListOrStruct(c, 2, false, nullptr, 0), ErrorDataOverflow);
  EXPECT_EQ(top(c), (Desc{0, 1, 1}));
  EXPECT_EQ(topScalar(c), 2);
  c->dataCapacity = capacity;

  // The grow-and-retry driver builds a cell array larger than the block.
  int32_t dims[2] = {40, 40};
  // The 1600 empty elements take 2 cells each, plus 5 for the dimension element, 3205 in all.
  // After the run the context is asked for again instead of reusing c.
  ASSERT_EQ(host.run([&](EngineContext* e) { return pushCellArray(e, 2, dims); }), 0);
  int d, count;
  int32_t shape[16];
  ASSERT_EQ(getCellShape(host.ctx(), 0, &d, shape, &count, nullptr), 0);
  EXPECT_EQ(count, 1600);
}

TEST(Containers, AppendingToANonContainerDropsTheValues) {
  TestHost host;
  EngineContext* c = host.ctx();
  ASSERT_EQ(pushRealScalar(c, 9), 0);
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  ASSERT_EQ(pushRealScalar(c, 2), 0);
  const int32_t descTop = c->descTop;
  // The stack holds 9, 1, 2, so the value meant to be appended to is a number. Both new values are
  // dropped, two descriptors of three words, and the 9 stays on top.
  EXPECT_EQ(buildListOrStruct(c, 2, true, nullptr, 0), ErrorBadArgument);
  EXPECT_EQ(c->descTop, descTop - 6);
  EXPECT_EQ(topScalar(c), 9);
  ASSERT_EQ(pushRealScalar(c, 3), 0);
  EXPECT_EQ(appendElementWithKey(c, 0), ErrorBadArgument);
  EXPECT_EQ(topScalar(c), 9);
}

TEST(Containers, PushCellArrayShapes) {
  // What is asked for and what results: one dimension n gives n by n, a zero or negative size
  // gives 0 by 0, and trailing ones beyond two dimensions are trimmed, so {2, 3, 1} becomes {2, 3}
  // while the inner one of {2, 1, 2} stays.
  struct Case {
    std::vector<int32_t> dims;
    int d;
    std::vector<int32_t> shape;
    int count;
  } cases[] = {
      {{3}, 1, {3, 3}, 9},       {{2, 0}, 2, {0, 0}, 0},       {{}, 0, {0, 0}, 0},
      {{2, 3, 1}, 3, {2, 3}, 6}, {{2, 1, 2}, 3, {2, 1, 2}, 4}, {{-1, 4}, 2, {0, 0}, 0},
  };
  for (const Case& k : cases) {
    TestHost host;
    EngineContext* c = host.ctx();
    ASSERT_EQ(pushCellArray(c, k.d, k.dims.empty() ? nullptr : k.dims.data()), 0);
    int d = -1, count = -1;
    int32_t shape[16];
    ContainerElementHeader* first;
    ASSERT_EQ(getCellShape(c, 0, &d, shape, &count, &first), 0);
    EXPECT_EQ(std::vector<int32_t>(shape, shape + d), k.shape);
    EXPECT_EQ(count, k.count);
    // The dimension element takes 4 cells plus two dimensions to a cell, rounded up, and each
    // empty element is a bare header of 2 cells. For {2, 1, 2} that is 4 + 2 + 8 = 14.
    EXPECT_EQ(top(c).cells, 4 + int(k.shape.size() + 1) / 2 + 2 * k.count);
    if (k.count > 0) {
      ASSERT_EQ(pushContainerElement(c, 0, k.count), 0);
      EXPECT_EQ(top(c), (Desc{0, 0, 0}));
    }
  }
  TestHost host;
  // Sixteen dimensions is the limit, matching the shape arrays of 16 that the tests pass in; 17 is
  // refused.
  int32_t many[17] = {2, 2};
  EXPECT_EQ(pushCellArray(host.ctx(), 17, many), ErrorArgOutOfRange);
}

TEST(Containers, PushCellArrayRoom) {
  TestHost host;
  EngineContext* c = host.ctx();
  const int32_t descTop = c->descTop, used = c->dataUsed;
  // Three words are one descriptor. The scalar push refuses this last place but the cell array
  // takes it, so the two calls have different limits; after that the stack is full for both.
  c->descTop = c->descCapacity - 3;  // exactly three words free
  EXPECT_EQ(pushRealScalar(c, 1), ErrorStackOverflow);
  int32_t dims[2] = {1, 2};
  EXPECT_EQ(pushCellArray(c, 2, dims), 0);
  EXPECT_EQ(pushCellArray(c, 2, dims), ErrorStackOverflow);
  // Puts both counters back, which drops the cell array, before the data limit is tested alone.
  c->descTop = descTop;
  c->dataUsed = used;

  // The data may be filled to the last cell: 5 cells of dimension element
  // and 2 records of 2 cells.
  c->dataCapacity = c->dataUsed + 8;
  EXPECT_EQ(pushCellArray(c, 2, dims), ErrorDataOverflow);
  c->dataCapacity = c->dataUsed + 9;
  EXPECT_EQ(pushCellArray(c, 2, dims), 0);
  EXPECT_EQ(c->dataUsed, c->dataCapacity);
}

TEST(Containers, SetContainerDimensions) {
  TestHost host;
  EngineContext* c = host.ctx();
  pushNumberList(c, 6);
  const Desc list = top(c);
  const std::vector<uint64_t> listCells = topCells(c);
  int32_t dims[17] = {2, 3};
  ASSERT_EQ(setContainerDimensions(c, 2, dims), 0);
  // The six scalar records take 18 cells, and the dimension element in front of them adds 5.
  EXPECT_EQ(top(c), (Desc{ValueFlagContainer, list.cells + 5, ContainerKindCell}));
  int d, count;
  int32_t shape[16];
  ASSERT_EQ(getCellShape(c, 0, &d, shape, &count, nullptr), 0);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(shape[0], 2);
  EXPECT_EQ(shape[1], 3);
  EXPECT_EQ(count, 6);

  // Five dimensions: the dimension element grows, the elements stay.
  int32_t five[5] = {2, 3, 1, 1, 1};
  ASSERT_EQ(setContainerDimensions(c, 5, five), 0);
  // Five dimensions need three cells instead of one, so the dimension element grows from 5 to 7
  // cells. The ones at the end are kept here, unlike in pushCellArray.
  EXPECT_EQ(top(c).cells, list.cells + 7);
  ASSERT_EQ(getCellShape(c, 0, &d, shape, &count, nullptr), 0);
  EXPECT_EQ(d, 5);
  for (int n = 1; n <= 6; n++) {
    ASSERT_EQ(pushContainerElement(c, 0, n), 0);
    EXPECT_EQ(topScalar(c), n);
    popValues(c, 1);
  }

  // No dimensions means removing the dimension element, which gives back the original list, equal
  // in descriptor and in cells.
  ASSERT_EQ(setContainerDimensions(c, 0, nullptr), 0);
  EXPECT_EQ(top(c), list);
  EXPECT_EQ(topCells(c), listCells);
  EXPECT_EQ(setContainerDimensions(c, 17, dims), ErrorArgOutOfRange);
  EXPECT_EQ(top(c), list);

  ASSERT_EQ(pushRealScalar(c, 1), 0);
  // The top value is now a scalar; only containers can be given dimensions by this call.
  EXPECT_EQ(setContainerDimensions(c, 2, dims), ErrorWrongTypeInternal);
}

TEST(Containers, StructArrayFromStruct) {
  TestHost host;
  EngineContext* c = host.ctx();
  pushStruct(c, {"a", "b"}, 5);
  int32_t dims[2] = {1, 1};
  // One by one turns a single struct into a struct array of one element, with the same fields and
  // values.
  ASSERT_EQ(setContainerDimensions(c, 2, dims), 0);
  int d, count, fields;
  int32_t shape[16];
  ASSERT_EQ(getContainerShape(c, 0, 's', &d, shape, &count, &fields, nullptr), 0);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(fields, 2);
  ASSERT_EQ(pushStructArrayField(c, 0, 1, "b", 1), 0);
  EXPECT_EQ(topScalar(c), 5);
  popValues(c, 1);
  // There is one element, so number 2 is out of range even though field b exists; on element 1 the
  // unknown name is what fails.
  EXPECT_EQ(pushStructArrayField(c, 0, 2, "b", 1), ErrorIndexOutOfRange);
  EXPECT_EQ(pushStructArrayField(c, 0, 1, "zz", 2), ErrorUndefinedField);
  const char* name;
  int length;
  ASSERT_EQ(getStructFieldName(c, 0, 2, &name, &length), 0);
  EXPECT_EQ(std::string(name, size_t(length)), "b");
  EXPECT_EQ(getStructFieldName(c, 0, 3, &name, &length), ErrorIndexOutOfRange);

  // One element turns back into the struct.
  ASSERT_EQ(setContainerDimensions(c, 0, nullptr), 0);
  EXPECT_EQ(top(c).info, ContainerKindStruct);
  EXPECT_EQ(fieldOf(c, "a"), 5);
}

// A struct array without fields has no records: its dimensions give its
// element count.
TEST(Containers, FieldlessStructArrayCountsByDimensions) {
  TestHost host;
  EngineContext* c = host.ctx();
  ASSERT_EQ(buildListOrStruct(c, 0, false, "", 0), 0);
  int32_t dims[2] = {2, 3};
  ASSERT_EQ(setContainerDimensions(c, 2, dims), 0);
  int d, count, fields;
  int32_t shape[16];
  ASSERT_EQ(getContainerShape(c, 0, '?', &d, shape, &count, &fields, nullptr), 0);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(fields, 0);
  // The sixth and last element is pushed as a struct without fields; 7 is beyond 2 * 3.
  ASSERT_EQ(pushContainerElement(c, 0, 6), 0);
  EXPECT_EQ(top(c), (Desc{ValueFlagContainer, 0, ContainerKindStruct}));
  popValues(c, 1);
  EXPECT_EQ(pushContainerElement(c, 0, 7), ErrorIndexOutOfRange);
  EXPECT_EQ(pushStructArrayField(c, 0, 1, "a", 1), ErrorUndefinedField);
  // Six elements cannot become one struct, so the dimensions cannot be taken away, in contrast to
  // an array of one element.
  EXPECT_EQ(setContainerDimensions(c, 0, nullptr), ErrorBadSize);
  int k = -1;
  // With no records to unpack, exploding reports 0 values; the -1 set before shows that the count
  // is written.
  ASSERT_EQ(explodeContainer(c, &k), 0);
  EXPECT_EQ(k, 0);
}

TEST(Containers, ReshapePlainMatrix) {
  TestHost host;
  EngineContext* c = host.ctx();
  double* re;
  ASSERT_EQ(pushDoubleMatrix(c, 2, 3, &re, nullptr), 0);
  for (int i = 0; i < 6; i++) re[i] = i + 1;
  const std::vector<uint64_t> cells = topCells(c);

  int32_t dims[3] = {4, 2};
  // 4 * 2 is 8, not 6, and a reshape must keep the element count.
  EXPECT_EQ(reshapeValue(c, 2, dims), ErrorBadSize);
  EXPECT_EQ(top(c), (Desc{0, 6, 3}));

  dims[0] = 3;
  dims[1] = 2;
  ASSERT_EQ(reshapeValue(c, 2, dims), 0);
  // Between plain matrices only the column count in the descriptor changes; the cells stay as they
  // are.
  EXPECT_EQ(top(c), (Desc{0, 6, 2}));
  EXPECT_EQ(topCells(c), cells);

  dims[0] = 6;
  // A single dimension gives a column, here 6 by 1.
  ASSERT_EQ(reshapeValue(c, 1, dims), 0);
  EXPECT_EQ(top(c), (Desc{0, 6, 1}));

  int32_t three[3] = {1, 2, 3};
  ASSERT_EQ(reshapeValue(c, 3, three), 0);
  // A third dimension does not fit the plain descriptor, so the value becomes a typed block with 3
  // header cells in front of the 6 numbers.
  EXPECT_EQ(top(c), (Desc{ValueFlagTypedBlock, 3 + 6, BlockKindNumericArray}));
  int d, count;
  int32_t shape[16];
  double* p;
  ASSERT_EQ(getDoubleArray(c, 0, &d, shape, &count, &p, nullptr), 0);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(shape[2], 3);
  EXPECT_EQ(p[5], 6);

  // Back to two dimensions: a plain matrix with the same elements.
  int32_t two[3] = {2, 3, 1};
  // The trailing one is dropped, leaving 2 by 3, so the header goes away and the numbers move back
  // to the start.
  ASSERT_EQ(reshapeValue(c, 3, two), 0);
  EXPECT_EQ(top(c), (Desc{0, 6, 3}));
  EXPECT_EQ(topCells(c), cells);

  ASSERT_EQ(reshapeValue(c, 0, nullptr), 0);  // a column
  EXPECT_EQ(top(c), (Desc{0, 6, 1}));
}

// Growing a header or a dimension element needs room first; a refusal
// leaves the value as it was.
TEST(Containers, ReshapeOverflowKeepsTheValue) {
  TestHost host;
  EngineContext* c = host.ctx();
  double* re;
  ASSERT_EQ(pushDoubleMatrix(c, 2, 3, &re, nullptr), 0);
  for (int i = 0; i < 6; i++) re[i] = i;
  const std::vector<uint64_t> cells = topCells(c);
  const int32_t capacity = c->dataCapacity;
  // The header for three dimensions takes three cells, and with exactly three free the call still
  // reports an overflow.
  c->dataCapacity = c->dataUsed + 3;
  int32_t three[3] = {1, 2, 3};
  EXPECT_EQ(reshapeValue(c, 3, three), ErrorDataOverflow);
  EXPECT_EQ(top(c), (Desc{0, 6, 3}));
  EXPECT_EQ(topCells(c), cells);
  c->dataCapacity = capacity;

  pushNumberList(c, 6);
  const std::vector<uint64_t> list = topCells(c);
  // Two dimensions need 5 cells. Four are refused, and one more is enough, so here the room may be
  // used to the last cell.
  c->dataCapacity = c->dataUsed + 4;
  int32_t dims[2] = {2, 3};
  EXPECT_EQ(setContainerDimensions(c, 2, dims), ErrorDataOverflow);
  EXPECT_EQ(top(c).info, ContainerKindList);
  EXPECT_EQ(topCells(c), list);
  c->dataCapacity += 1;
  EXPECT_EQ(setContainerDimensions(c, 2, dims), 0);
}

TEST(Containers, ReshapeTypedBlocksAndContainers) {
  TestHost host;
  EngineContext* c = host.ctx();
  ASSERT_EQ(pushText(c, "abcdef"), 0);
  int32_t dims[4] = {1, 2, 1, 3};
  ASSERT_EQ(reshapeValue(c, 4, dims), 0);
  // Six 16-bit characters are 12 bytes, hence 2 cells, after a header of 3 cells for four
  // dimensions.
  EXPECT_EQ(top(c), (Desc{ValueFlagTypedBlock, 3 + 2, BlockKindCharArray}));
  int d, count, size;
  int32_t shape[16];
  bool isUnsigned;
  void* data;
  ASSERT_EQ(getIntegerArray(c, 0, &d, shape, &count, &size, &isUnsigned, &data), 0);
  EXPECT_EQ(d, 4);
  EXPECT_EQ(shape[3], 3);
  EXPECT_EQ(static_cast<uint16_t*>(data)[5], 'f');
  int32_t row[2] = {1, 6};
  ASSERT_EQ(reshapeValue(c, 2, row), 0);
  // Two dimensions need a header of only 2 cells, so the characters move down by one cell and
  // their address has to be fetched again below.
  EXPECT_EQ(top(c).cells, 2 + 2);
  char text[8];
  ASSERT_EQ(getIntegerArray(c, 0, &d, shape, &count, &size, &isUnsigned, &data), 0);
  for (int i = 0; i < 6; i++) text[i] = char(static_cast<uint16_t*>(data)[i]);
  EXPECT_EQ(std::string(text, 6), "abcdef");

  // A container reshape must keep its element count.
  pushNumberList(c, 6);
  int32_t bad[2] = {4, 2};
  EXPECT_EQ(reshapeValue(c, 2, bad), ErrorBadSize);
  EXPECT_EQ(top(c).info, ContainerKindList);
  int32_t col[1] = {6};
  // A list reshaped with one dimension becomes a cell array of 6 by 1.
  ASSERT_EQ(reshapeValue(c, 1, col), 0);
  ASSERT_EQ(getCellShape(c, 0, &d, shape, &count, nullptr), 0);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(shape[0], 6);
  EXPECT_EQ(shape[1], 1);

  ASSERT_EQ(pushVoidValue(c), 0);
  // A void value is neither a matrix, a typed block nor a container, so there is nothing to
  // reshape.
  EXPECT_EQ(reshapeValue(c, 1, col), ErrorWrongTypeInternal);
}

TEST(Containers, ElementsOfCellsAndLists) {
  TestHost host;
  EngineContext* c = host.ctx();
  pushNumberList(c, 4);
  int32_t dims[2] = {2, 2};
  ASSERT_EQ(setContainerDimensions(c, 2, dims), 0);
  EXPECT_TRUE(isListOrCell(c, 0));
  ASSERT_EQ(pushContainerElement(c, 0, 1), 0);  // not the dimension element
  EXPECT_EQ(topScalar(c), 1);
  // The element pushed before now lies on top, so the cell array has moved to position 1, and
  // after this push to position 2.
  ASSERT_EQ(pushContainerElement(c, 1, 4), 0);
  EXPECT_EQ(topScalar(c), 4);
  EXPECT_EQ(pushContainerElement(c, 2, 5), ErrorIndexOutOfRange);
  EXPECT_EQ(pushContainerElement(c, 2, 0), ErrorIndexOutOfRange);
  // Position 0 is a plain number here, which has no elements to push.
  EXPECT_EQ(pushContainerElement(c, 0, 1), ErrorWrongTypeInternal);
  popValues(c, 2);

  host.move();  // nothing keeps an address across calls
  c = host.ctx();
  int count = -1;
  // The container is replaced by its elements in order, so the last one ends on top and position k
  // holds 4 - k.
  ASSERT_EQ(explodeContainer(c, &count), 0);
  EXPECT_EQ(count, 4);
  for (int k = 0; k < 4; k++) {
    double x;
    ASSERT_EQ(getRealScalar(c, k, &x), 0);
    EXPECT_EQ(x, 4 - k);
  }
  // Element 1 is at position 3; the four one-cell values from there on end exactly at the used
  // limit, so no header cells are left between or after them.
  EXPECT_EQ(dataCellIndexAt(c, 3) + 4, c->dataUsed);
  EXPECT_EQ(explodeContainer(c, &count), ErrorWrongTypeInternal);

  pushNumberList(c, 2);
  EXPECT_EQ(pushContainerElement(c, 0, 3), ErrorIndexOutOfRange);
}

TEST(Containers, StructListBecomesStructArray) {
  TestHost host;
  EngineContext* c = host.ctx();
  pushStruct(c, {"p", "q"}, 1);
  pushStruct(c, {"p", "q"}, 2);
  ASSERT_EQ(buildListOrStruct(c, 2, false, nullptr, 0), 0);
  ASSERT_EQ(convertStructListToStructArray(c), 0);
  int d, count, fields;
  int32_t shape[16];
  ASSERT_EQ(getContainerShape(c, 0, 's', &d, shape, &count, &fields, nullptr), 0);
  // A list of structs becomes a column, one row for each struct: 2 by 1.
  EXPECT_EQ(std::vector<int32_t>(shape, shape + d), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(fields, 2);
  ASSERT_EQ(pushStructArrayField(c, 0, 2, "p", 1), 0);
  EXPECT_EQ(topScalar(c), 2);
  popValues(c, 2);

  // Different fields: the last struct's come first, missing ones are [].
  pushStruct(c, {"a", "b"}, 1);
  pushStruct(c, {"b", "c"}, 2);
  ASSERT_EQ(buildListOrStruct(c, 2, false, nullptr, 0), 0);
  // The last struct gives b and c, then a is added from the first, so the order is b, c, a.
  ASSERT_EQ(convertStructListToStructArray(c), 0);
  const char* expected[] = {"b", "c", "a"};
  for (int n = 1; n <= 3; n++) {
    const char* name;
    int length;
    ASSERT_EQ(getStructFieldName(c, 0, n, &name, &length), 0);
    EXPECT_EQ(std::string(name, size_t(length)), expected[n - 1]);
  }
  ASSERT_EQ(pushStructArrayField(c, 0, 1, "c", 1), 0);
  EXPECT_EQ(top(c), (Desc{0, 0, 0}));
  // The pushed results are left on the stack, so the array is one position deeper each time; the
  // pop of 4 below removes three results and the array.
  ASSERT_EQ(pushStructArrayField(c, 1, 2, "a", 1), 0);
  EXPECT_EQ(top(c), (Desc{0, 0, 0}));
  ASSERT_EQ(pushStructArrayField(c, 2, 1, "a", 1), 0);
  EXPECT_EQ(topScalar(c), 1);
  popValues(c, 4);

  ASSERT_EQ(buildListOrStruct(c, 0, false, nullptr, 0), 0);
  // An empty list holds no struct to take fields from and becomes an empty struct, not a struct
  // array.
  ASSERT_EQ(convertStructListToStructArray(c), 0);
  EXPECT_EQ(top(c), (Desc{ValueFlagContainer, 0, ContainerKindStruct}));

  pushStruct(c, {"a"}, 1);
  ASSERT_EQ(pushRealScalar(c, 3), 0);
  ASSERT_EQ(buildListOrStruct(c, 2, false, nullptr, 0), 0);
  const std::vector<uint64_t> before = topCells(c);
  // The number among the structs makes the conversion fail, and it is found before any cell of the
  // list is changed.
  EXPECT_EQ(convertStructListToStructArray(c), ErrorWrongTypeInternal);
  EXPECT_EQ(topCells(c), before);
}

TEST(Containers, StructJoinOverflowKeepsTheList) {
  TestHost host;
  EngineContext* c = host.ctx();
  pushStruct(c, {"a"}, 1);
  pushStruct(c, {"b"}, 2);
  ASSERT_EQ(buildListOrStruct(c, 2, false, nullptr, 0), 0);
  const Desc list = top(c);
  const std::vector<uint64_t> cells = topCells(c);
  const int32_t capacity = c->dataCapacity;
  // Leaves too little room for the joined array, whose two structs share no field, so that each
  // needs an extra empty one.
  c->dataCapacity = c->dataUsed + 4;
  EXPECT_EQ(convertStructListToStructArray(c), ErrorDataOverflow);
  EXPECT_EQ(top(c), list);
  EXPECT_EQ(topCells(c), cells);
  c->dataCapacity = capacity;
  // With the capacity restored the same call succeeds on the list the failed attempt left behind.
  ASSERT_EQ(convertStructListToStructArray(c), 0);
  EXPECT_EQ(top(c).info, ContainerKindStructArray);
}

TEST(Containers, InlineFunctionParts) {
  TestHost host;
  EngineContext* c = host.ctx();
  // Two code units, the text "x+1", padding to 16 bytes, then one cell.
  uint8_t* b;
  void* data;
  ASSERT_EQ(pushTypedBlock(c, BlockKindInlineFunction, 24, &data), 0);
  b = static_cast<uint8_t*>(data);
  // The unit count is at byte 0, the two units at 2 to 5, the text length at 6 and the text at 8.
  // It ends at 11, is padded to 16, and the remaining 8 bytes are the captured cell.
  const int16_t n = 2, length = 3;
  std::memcpy(b, &n, 2);
  std::memcpy(b + 2 + 4, &length, 2);
  std::memcpy(b + 8, "x+1", 3);
  const uint16_t* unit;
  const char* text;
  int textLength;
  const void* captured;
  ASSERT_EQ(getInlineFunctionParts(c, 0, &unit, &text, &textLength, &captured), 0);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(unit), b + 2);
  EXPECT_EQ(std::string(text, size_t(textLength)), "x+1");
  EXPECT_EQ(captured, b + 16);

  ASSERT_EQ(pushTypedBlock(c, BlockKindInlineFunction, 16, &data), 0);
  // The same first 16 bytes in a block of just that size: nothing follows the padded text, so the
  // captured pointer is null.
  std::memcpy(data, b, 16);
  ASSERT_EQ(getInlineFunctionParts(c, 0, &unit, &text, &textLength, &captured), 0);
  EXPECT_EQ(captured, nullptr);
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  EXPECT_EQ(getInlineFunctionParts(c, 0, &unit, &text, &textLength, &captured),
            ErrorWrongTypeInternal);
}

}  // namespace containers_test
