/*
 * Checks the struct, cell and list natives by pushing arguments on a real value stack, calling the
 * native directly and reading back what it leaves. On success the arguments are replaced by the
 * results; on failure they stay, which many tests confirm by comparing snapshots taken before and
 * after. Most tests share one roomy host from the fixture and count values relative to where its
 * stack began. The retry tests instead start a small host, whose run() calls the work again after
 * an overflow, so that work has to rebuild its arguments from a known stack position. Expected
 * array values are written row by row.
 */
#include "engine/natives/structs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/containers.h"
#include "engine/core/names.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/subsref.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace structs_test {

using namespace natives;

// Holds a host and the stack position it started from. GoogleTest builds a new fixture for each
// test, so a test may end with values still on the stack without disturbing the next one.
class Structs : public ::testing::Test {
 protected:
  Structs() : host(1 << 16) { base = ctx()->descTop; }
  // Asked of the host at every use instead of being kept in a member, since a run that grows the
  // block can leave an older context pointer out of date.
  EngineContext* ctx() { return host.ctx(); }
  // One value takes three units of descTop, hence the division: a descTop 6 above base means two
  // values.
  int depth() { return (ctx()->descTop - base) / 3; }
  // Uses EXPECT because GoogleTest's ASSERT macros need a function returning void. If interning
  // fails the test is marked failed and goes on with whatever is in key, which starts at 0.
  NameKey intern(const std::string& s) {
    NameKey key = 0;
    EXPECT_EQ(internName(ctx(), s.data(), int(s.size()), FieldNameLimit, &key), 0);
    return key;
  }
  TestHost host;
  // descTop before the test pushes anything. depth() subtracts it, so values already on the stack
  // at start are not counted.
  int32_t base;
};

// ---- struct ----

TEST_F(Structs, StructBuildsFieldsInArgumentOrder) {
  // Six arguments make three name and value pairs, names first.
  pushText(ctx(), "b");
  pushScalar(ctx(), "double", 2);
  pushText(ctx(), "a");
  pushRow(ctx(), "double", {1, 5});
  pushText(ctx(), "b");  // repeated names are not merged
  pushScalar(ctx(), "double", 3);
  ASSERT_EQ(nativeStruct(ctx(), 6), 0);
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(readValue(ctx()).cls, "struct");
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"b", "a", "b"}));
  // With two fields called b holding 2 and 3, the lookup by name gives the earlier one.
  EXPECT_EQ(fieldScalar(ctx(), 1, "b"), 2);
  // getfield consumes the struct and the name and leaves the field's value, so this has to be the
  // last look at the struct.
  pushText(ctx(), "a");
  ASSERT_EQ(getfield(ctx()), 0);
  EXPECT_EQ(readValue(ctx()).re, (Reals{1, 5}));
}

TEST_F(Structs, StructAcceptsNamedArgumentMarkers) {
  // The marker stands where a text name would and counts as an argument of its own, so one field
  // still makes nargin 2.
  pushNamedArgMarker(ctx(), intern("x"));
  pushScalar(ctx(), "double", 7);
  ASSERT_EQ(nativeStruct(ctx(), 2), 0);
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"x"}));
  EXPECT_EQ(fieldScalar(ctx(), 1, "x"), 7);
}

TEST_F(Structs, StructOfNothingIsTheEmptyStructAndOfAStructItself) {
  ASSERT_EQ(nativeStruct(ctx(), 0), 0);
  EXPECT_EQ(readValue(ctx()).cls, "struct");
  EXPECT_TRUE(fieldNames(ctx()).empty());
  pushStruct(ctx(), {"p"}, {4});
  // The snapshot compares the stored words, a stricter test than comparing names and values: a
  // single struct argument must come back exactly as it was. The empty struct from the first call
  // lies below and is not covered.
  auto before = snapshotTop(ctx(), 1);
  ASSERT_EQ(nativeStruct(ctx(), 1), 0);
  EXPECT_EQ(snapshotTop(ctx(), 1), before);
}

TEST_F(Structs, StructRejectsBadArgumentsBeforeChangingThem) {
  // One bad call: names has one entry per pair, and nargin may cut the last pair short. With names
  // a, b and nargin 3, b is pushed without a value.
  struct Case {
    std::vector<std::string> names;  // "#" pushes a number in the name's place
    int nargin;
    int code;
  };
  const std::string longName(33, 'n');
  const std::vector<Case> cases = {
      {{"a", "b"}, 3, ErrorTooFewArgin},
      {{"", ""}, 2, ErrorNullName},
      {{longName}, 2, ErrorNameTooLong},
      {{"a", "#"}, 4, ErrorWrongTypeInternal},
  };
  for (const Case& c : cases) {
    int32_t top = ctx()->descTop;
    // Even positions are names and odd ones values, so i / 2 picks the pair. For a, # and nargin 4
    // the stack gets "a", 1, 9, 3: the first pair is valid and the fault shows up only in the
    // second, where the snapshot can reveal a first pair already altered.
    for (int i = 0; i < c.nargin; i++) {
      const std::string& name = c.names[size_t(i / 2)];
      if (i % 2)
        pushScalar(ctx(), "double", i);
      else if (name == "#")
        pushScalar(ctx(), "double", 9);
      else
        pushText(ctx(), name);
    }
    auto before = snapshotTop(ctx(), c.nargin);
    EXPECT_EQ(nativeStruct(ctx(), c.nargin), c.code) << c.nargin;
    EXPECT_EQ(snapshotTop(ctx(), c.nargin), before);
    popValues(ctx(), (ctx()->descTop - top) / 3);
  }
  // A single argument must be a struct. Refused arguments are not popped here; with nargin 1 the
  // next call looks only at the value just pushed on top.
  pushText(ctx(), "a");
  EXPECT_EQ(nativeStruct(ctx(), 1), ErrorWrongType);
  pushList(ctx(), {1, 2});
  EXPECT_EQ(nativeStruct(ctx(), 1), ErrorWrongType);
  pushCell(ctx(), {1, 2}, {1, 2});
  EXPECT_EQ(nativeStruct(ctx(), 1), ErrorWrongType);
}

TEST_F(Structs, StructRetriesAfterGrowth) {
  // Built without a size, unlike the fixture's host, so that the arguments below do not fit at
  // first.
  TestHost small;
  int32_t start = small.ctx()->descTop;
  int code = small.run([&](EngineContext* c) {
    // run() may call this more than once. Without the reset, a second attempt would push its 80
    // arguments above those left by the first.
    c->descTop = start;
    c->dataUsed = 0;
    for (int i = 0; i < 40; i++) {
      std::string field = "f";  // appended: g++ 12 warns of "f" + a temporary
      field += std::to_string(i);
      pushText(c, field);
      // Forty rows of 30 doubles come to 1200 numbers, or 9600 bytes before names and headers. The
      // overflow may strike here rather than in nativeStruct, so the status is returned at once
      // for run() to act on.
      int st = pushArray(c, "double", {1, 30}, Reals(30, double(i)));
      if (st) return st;
    }
    return nativeStruct(c, 80);
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(fieldNames(small.ctx()).size(), 40u);
  // Without this check the test could pass with everything fitting at the first attempt and no
  // retry exercised.
  EXPECT_GT(small.size(), int64_t(EngineMinimumAreaBytes)) << "the work must have grown the block";
  pushText(small.ctx(), "f39");
  ASSERT_EQ(getfield(small.ctx()), 0);
  EXPECT_EQ(readValue(small.ctx()).re, Reals(30, 39));
}

// ---- deal ----

TEST_F(Structs, DealPassesOrCopiesValues) {
  struct Case {
    int nargin, nargout, code;
    Reals tops;  // the outputs from the top down
  };
  // Arguments are pushed as 1, 2, 3, so 3 is on top before the call, but the first output ends on
  // top afterwards: three in and three out reads 1, 2, 3 downwards. One argument is copied to all
  // outputs, and surplus arguments are dropped. The refused call keeps its arguments, hence 2
  // above 1. A nargout of -1 still yields one output.
  const std::vector<Case> cases = {
      {1, 3, 0, {1, 1, 1}}, {3, 2, 0, {1, 2}},
      {3, 3, 0, {1, 2, 3}}, {2, 3, ErrorTooManyArgout, {2, 1}},
      {1, 0, 0, {}},        {2, -1, 0, {1}},
  };
  for (const Case& c : cases) {
    int32_t top = ctx()->descTop;
    for (int i = 1; i <= c.nargin; i++) pushScalar(ctx(), "double", i);
    EXPECT_EQ(deal(ctx(), c.nargin, c.nargout), c.code);
    // Fatal on a mismatch, because the loop below reads exactly this many positions.
    ASSERT_EQ((ctx()->descTop - top) / 3, int(c.tops.size())) << c.nargin << " " << c.nargout;
    for (size_t k = 0; k < c.tops.size(); k++)
      EXPECT_EQ(readValue(ctx(), int(k)).re, (Reals{c.tops[k]}));
    popValues(ctx(), (ctx()->descTop - top) / 3);
  }
  // With no arguments, -1 outputs leaves one value flagged void, while 0 outputs leaves nothing at
  // all.
  ASSERT_EQ(deal(ctx(), 0, -1), 0);
  EXPECT_TRUE(valueFlags(ctx(), 0) & ValueFlagVoid);
  popValues(ctx(), 1);
  ASSERT_EQ(deal(ctx(), 0, 0), 0);
  EXPECT_EQ(depth(), 0);
}

// ---- fields ----

TEST_F(Structs, GetfieldFindsOrReports39) {
  pushStruct(ctx(), {"a", "b"}, {1, 2});
  pushText(ctx(), "b");
  ASSERT_EQ(getfield(ctx()), 0);
  EXPECT_EQ(readValue(ctx()).re, (Reals{2}));
  EXPECT_EQ(depth(), 1);
  popValues(ctx(), 1);
  // A name can be missing in two ways: unknown to the name table, or known there but not a field
  // of this struct. Both must give the same error, with struct and name left for the pop of 2.
  for (const std::string name : {"never_interned_name", "a_b"}) {
    if (name == "a_b") intern(name);  // interned but not a field
    pushStruct(ctx(), {"a"}, {1});
    pushText(ctx(), name);
    EXPECT_EQ(getfield(ctx()), ErrorUndefinedField) << name;
    popValues(ctx(), 2);
  }
  pushCell(ctx(), {1, 1}, {1});
  pushText(ctx(), "a");
  EXPECT_EQ(getfield(ctx()), ErrorWrongType);
}

TEST_F(Structs, SetfieldReplacesInPlaceOrAppends) {
  pushStruct(ctx(), {"a", "b", "c"}, {1, 2, 3});
  pushText(ctx(), "b");
  // The new value is longer than the scalar it replaces. The checks that follow make sure the
  // order of the names and the later field c survive the change of size.
  pushRow(ctx(), "double", {7, 8, 9});
  ASSERT_EQ(setfield(ctx()), 0);
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(fieldScalar(ctx(), 1, "c"), 3);
  // getfield would consume the struct, so it works on a copy; popping its result uncovers the
  // original for the append below.
  ASSERT_EQ(copyValuesToTop(ctx(), 0, 1), 0);
  pushText(ctx(), "b");
  ASSERT_EQ(getfield(ctx()), 0);
  EXPECT_EQ(readValue(ctx()).re, (Reals{7, 8, 9}));
  popValues(ctx(), 1);

  pushText(ctx(), "z");
  pushScalar(ctx(), "double", 5);
  ASSERT_EQ(setfield(ctx()), 0);
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"a", "b", "c", "z"}));
  EXPECT_EQ(fieldScalar(ctx(), 1, "z"), 5);

  pushText(ctx(), std::string(33, 'n'));
  pushScalar(ctx(), "double", 5);
  EXPECT_EQ(setfield(ctx()), ErrorNameTooLong);
}

TEST_F(Structs, SetfieldRetriesAfterGrowth) {
  TestHost small;
  int32_t start = small.ctx()->descTop;
  int code = small.run([&](EngineContext* c) {
    c->descTop = start;
    c->dataUsed = 0;
    int st = pushStruct(c, {"a", "b"}, {1, 2});
    if (st == 0) st = pushText(c, "a");
    // The 600 doubles take 4800 bytes as an argument, and setfield then needs room for a struct
    // that holds them. Field b comes after the enlarged one and must still read 2.
    if (st == 0) st = pushArray(c, "double", {1, 600}, Reals(600, 4));
    return st ? st : setfield(c);
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(fieldNames(small.ctx()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fieldScalar(small.ctx(), 1, "b"), 2);
  EXPECT_GT(small.size(), int64_t(EngineMinimumAreaBytes)) << "the work must have grown the block";
}

TEST_F(Structs, TestsOfKindAndFields) {
  pushStruct(ctx(), {"a"}, {1});
  pushText(ctx(), "a");
  ASSERT_EQ(isfield(ctx()), 0);
  EXPECT_EQ(readValue(ctx()).ints, (std::vector<int64_t>{1}));
  popValues(ctx(), 1);
  pushStruct(ctx(), {"a"}, {1});
  // An overlong name is simply not a field here: the answer is 0, whereas setfield and
  // nativeStruct report an error for a name of 33 characters.
  pushText(ctx(), std::string(40, 'q'));
  ASSERT_EQ(isfield(ctx()), 0);
  EXPECT_EQ(readValue(ctx()).ints, (std::vector<int64_t>{0}));
  popValues(ctx(), 1);

  struct Case {
    int kind;  // 0 list, 1 cell, 2 struct, 3 number
    bool islist, iscell, isstruct;
  };
  // The relation is one-sided: a list also passes as a cell, but a cell does not pass as a list.
  for (const Case& c : std::vector<Case>{{0, true, true, false},
                                         {1, false, true, false},
                                         {2, false, false, true},
                                         {3, false, false, false}}) {
    // Tests 0 and 1 are the selectors of testListOrCell, and 2 stands for isstruct. The value is
    // pushed anew for each test because the answer replaces it. A failure prints kind and test as
    // two digits, so 12 is a cell given to isstruct.
    for (int test = 0; test < 3; test++) {
      if (c.kind == 0) pushList(ctx(), {1});
      if (c.kind == 1) pushCell(ctx(), {1, 1}, {1});
      if (c.kind == 2) pushStruct(ctx(), {"a"}, {1});
      if (c.kind == 3) pushScalar(ctx(), "double", 1);
      ASSERT_EQ(test == 2 ? isstruct(ctx()) : testListOrCell(ctx(), test), 0);
      bool expected = test == 0 ? c.islist : test == 1 ? c.iscell : c.isstruct;
      EXPECT_EQ(readValue(ctx()).ints, (std::vector<int64_t>{expected})) << c.kind << test;
      popValues(ctx(), 1);
    }
  }
}

TEST_F(Structs, FieldnamesIsAListOfNames) {
  pushStruct(ctx(), {"alpha", "b"}, {1, 2});
  ASSERT_EQ(fieldnames(ctx()), 0);
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(readValue(ctx()).cls, "list");
  // Elements are numbered from 1. The element is pushed above the list, which stays, so two values
  // are popped afterwards.
  ASSERT_EQ(pushContainerElement(ctx(), 0, 1), 0);
  EXPECT_EQ(readText(ctx()), "alpha");
  popValues(ctx(), 2);
  pushList(ctx(), {1});
  EXPECT_EQ(fieldnames(ctx()), ErrorWrongType);
}

TEST_F(Structs, SubsasgnDotSetsAField) {
  pushStruct(ctx(), {"a"}, {1});
  // Builds the index struct with type "." and subs "b". The stack then holds target, index and
  // value from the bottom up, and the missing field b is appended.
  for (const char* text : {"type", ".", "subs", "b"}) pushText(ctx(), text);
  ASSERT_EQ(nativeStruct(ctx(), 4), 0);
  pushScalar(ctx(), "double", 6);
  ASSERT_EQ(subsasgn(ctx()), 0);
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fieldScalar(ctx(), 1, "b"), 6);
}

// ---- taking containers apart ----

TEST_F(Structs, RmfieldRemovesFromStructsAndStructArrays) {
  pushStruct(ctx(), {"a", "b", "c"}, {1, 2, 3});
  // Each append moves the text on top into the list beneath it, leaving struct and name list as
  // the two arguments of rmfield.
  pushList(ctx(), {});
  pushText(ctx(), "a");
  ASSERT_EQ(appendElementWithKey(ctx(), 0), 0);
  pushText(ctx(), "c");
  ASSERT_EQ(appendElementWithKey(ctx(), 0), 0);
  ASSERT_EQ(rmfield(ctx()), 0);
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"b"}));
  auto before = snapshotTop(ctx(), 1);
  // Removing a name the struct lacks is not an error; the struct must come back word for word.
  pushText(ctx(), "nosuchname");
  ASSERT_EQ(rmfield(ctx()), 0);
  EXPECT_EQ(snapshotTop(ctx(), 1), before);
  popValues(ctx(), 1);

  // Element i, counted from 0, gets a = i and b = 10 + i, so b of the third element is 12 once a
  // is gone.
  for (int i = 0; i < 3; i++) pushStruct(ctx(), {"a", "b"}, {double(i), 10.0 + i});
  ASSERT_EQ(buildListOrStruct(ctx(), 3, false, nullptr, 0), 0);
  ASSERT_EQ(convertStructListToStructArray(ctx()), 0);
  // The shape is recorded rather than fixed in the test: two dimensions with product 3 are enough,
  // and rmfield has to keep them.
  const Dims dims = readValue(ctx()).dims;
  ASSERT_EQ(dims.size(), 2u);
  EXPECT_EQ(dims[0] * dims[1], 3);
  pushText(ctx(), "a");
  ASSERT_EQ(rmfield(ctx()), 0);
  EXPECT_EQ(readValue(ctx()).cls, "struct array");
  EXPECT_EQ(readValue(ctx()).dims, dims);
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"b"}));
  EXPECT_EQ(fieldScalar(ctx(), 3, "b"), 12);
  pushScalar(ctx(), "double", 1);
  EXPECT_EQ(rmfield(ctx()), ErrorWrongType);
}

TEST_F(Structs, Struct2cellList2numReplist) {
  pushStruct(ctx(), {"a", "b"}, {1, 2});
  ASSERT_EQ(struct2cell(ctx()), 0);
  Value v = readValue(ctx());
  EXPECT_EQ(v.cls, "cell");
  EXPECT_EQ(v.dims, (Dims{2, 1}));
  EXPECT_EQ(elementScalars(ctx()), (Reals{1, 2}));
  popValues(ctx(), 1);

  pushScalar(ctx(), "double", 1);
  pushRow(ctx(), "double", {2, 3});
  ASSERT_EQ(buildListOrStruct(ctx(), 2, false, nullptr, 0), 0);
  ASSERT_EQ(list2num(ctx()), 0);
  EXPECT_EQ(readValue(ctx()).re, (Reals{1, 2, 3}));
  // The argument is now the joined row from the call above, which is no list. It stays on the
  // stack and is popped next.
  EXPECT_EQ(list2num(ctx()), ErrorWrongTypeInternal);
  popValues(ctx(), 1);

  pushList(ctx(), {1, 2});
  pushScalar(ctx(), "double", 3);
  ASSERT_EQ(replist(ctx()), 0);
  EXPECT_EQ(readValue(ctx()).cls, "list");
  EXPECT_EQ(elementScalars(ctx()), (Reals{1, 2, 1, 2, 1, 2}));
  // The six-element list from the previous call serves as the argument here; repeating it 0 times
  // gives an empty list.
  pushScalar(ctx(), "double", 0);
  ASSERT_EQ(replist(ctx()), 0);
  EXPECT_TRUE(elementScalars(ctx()).empty());
  popValues(ctx(), 1);
  pushScalar(ctx(), "double", 5);
  pushScalar(ctx(), "double", 2);
  EXPECT_EQ(replist(ctx()), ErrorWrongType);
}

// ---- cells and struct arrays ----

void pushNames(EngineContext* ctx, const std::vector<std::string>& names) {
  for (const std::string& n : names) pushText(ctx, n);
  // A failed ASSERT in this helper returns only from the helper, and the calling test carries on.
  ASSERT_EQ(buildListOrStruct(ctx, int(names.size()), false, nullptr, 0), 0);
}

TEST_F(Structs, Cell2structFollowsTheDimension) {
  struct Case {
    Dims cellDims;
    Reals values;
    int dim;  // 0: no dim argument
    Dims structDims;
    std::vector<double> a, b;  // field values of elements 1, 2 ...
  };
  // The chosen dimension runs over the fields and the other over the elements. In the 3 x 2 case
  // the rows are 1 2, 3 4 and 5 6, so dimension 2 gives a the first column, 1 3 5, and b the
  // second, 2 4 6. In the 2 x 3 case dimension 1 gives a the first row, 1 2 3. Without a dim
  // argument the result is that of dimension 1.
  const std::vector<Case> cases = {
      {{2, 1}, {1, 2}, 0, {1, 1}, {1}, {2}},
      {{1, 2}, {1, 2}, 2, {1, 1}, {1}, {2}},
      {{3, 2}, {1, 2, 3, 4, 5, 6}, 2, {3, 1}, {1, 3, 5}, {2, 4, 6}},
      {{2, 3}, {1, 2, 3, 4, 5, 6}, 1, {3, 1}, {1, 2, 3}, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    pushCell(ctx(), c.cellDims, c.values);
    pushNames(ctx(), {"a", "b"});
    if (c.dim) pushScalar(ctx(), "double", c.dim);
    ASSERT_EQ(cell2struct(ctx(), c.dim ? 3 : 2), 0) << c.dim;
    ASSERT_EQ(depth(), 1);
    Value v = readValue(ctx());
    EXPECT_EQ(v.cls, "struct array");
    EXPECT_EQ(v.dims, c.structDims);
    EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"a", "b"}));
    for (size_t i = 0; i < c.a.size(); i++) {
      EXPECT_EQ(fieldScalar(ctx(), int(i) + 1, "a"), c.a[i]);
      EXPECT_EQ(fieldScalar(ctx(), int(i) + 1, "b"), c.b[i]);
    }
    popValues(ctx(), 1);
  }
  pushCell(ctx(), {2, 1}, {1, 2});
  pushNames(ctx(), {"a"});
  auto before = snapshotTop(ctx(), 2);
  EXPECT_EQ(cell2struct(ctx(), 2), ErrorIncompatibleSize);
  EXPECT_EQ(snapshotTop(ctx(), 2), before);
  // Added above the two arguments the failed call left behind. They still do not match in size,
  // yet the error is about the dimension, so the dimension is checked first.
  pushScalar(ctx(), "double", 0);
  EXPECT_EQ(cell2struct(ctx(), 3), ErrorBadDimension);
}

// A full stack in the middle of the work must leave the arguments as they
// were, or the retry after growth sees other values.
TEST_F(Structs, Cell2structAndStruct2cellRetryAfterGrowth) {
  TestHost small;
  int32_t start = small.ctx()->descTop;
  int code = small.run([&](EngineContext* c) {
    c->descTop = start;
    c->dataUsed = 0;
    // 700 doubles are 5600 bytes. They stay below the other values throughout, leaving little room
    // for the two conversions.
    int st = pushArray(c, "double", {1, 700}, Reals(700, 1));  // fills most of the area
    if (st) return st;
    st = pushCell(c, {3, 2}, {1, 2, 3, 4, 5, 6});
    if (st == 0) st = pushText(c, "a");
    if (st == 0) st = pushText(c, "b");
    if (st == 0) st = buildListOrStruct(c, 2, false, nullptr, 0);
    if (st == 0) st = pushScalar(c, "double", 2);
    if (st == 0) st = cell2struct(c, 3);
    if (st == 0) st = struct2cell(c);
    return st;
  });
  ASSERT_EQ(code, 0);
  EXPECT_GT(small.size(), int64_t(EngineMinimumAreaBytes));
  Value v = readValue(small.ctx());
  EXPECT_EQ(v.cls, "cell");
  EXPECT_EQ(v.dims, (Dims{2, 3}));
  EXPECT_EQ(elementScalars(small.ctx()), (Reals{1, 3, 5, 2, 4, 6}));
}

TEST_F(Structs, Struct2cellOfAStructArray) {
  // The same round trip as above on the roomy host, so a failure here points at the conversion and
  // not at the retry.
  pushCell(ctx(), {3, 2}, {1, 2, 3, 4, 5, 6});
  pushNames(ctx(), {"a", "b"});
  pushScalar(ctx(), "double", 2);
  ASSERT_EQ(cell2struct(ctx(), 3), 0);  // 3 x 1
  ASSERT_EQ(struct2cell(ctx()), 0);
  Value v = readValue(ctx());
  EXPECT_EQ(v.cls, "cell");
  // Fields run down the rows and elements along the columns: two fields by three elements. The
  // trailing 1 of the 3 x 1 struct array does not appear.
  EXPECT_EQ(v.dims, (Dims{2, 3}));
  EXPECT_EQ(elementScalars(ctx()), (Reals{1, 3, 5, 2, 4, 6}));
}

TEST_F(Structs, StructarrayGathersValuesPerElement) {
  pushText(ctx(), "a");
  pushList(ctx(), {1, 2});
  pushText(ctx(), "b");
  pushList(ctx(), {3, 4});
  ASSERT_EQ(structarray(ctx(), 4), 0);
  ASSERT_EQ(depth(), 1);
  Value v = readValue(ctx());
  EXPECT_EQ(v.cls, "struct array");
  EXPECT_EQ(v.dims, (Dims{1, 2}));
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fieldScalar(ctx(), 2, "a"), 2);
  EXPECT_EQ(fieldScalar(ctx(), 2, "b"), 4);
  popValues(ctx(), 1);

  pushText(ctx(), "a");
  // A cell passes its own shape on to the struct array, whereas a list of two gave 1 x 2. Element
  // 3 is the first of the second row, value 3.
  pushCell(ctx(), {2, 2}, {1, 2, 3, 4});
  ASSERT_EQ(structarray(ctx(), 2), 0);
  EXPECT_EQ(readValue(ctx()).dims, (Dims{2, 2}));
  EXPECT_EQ(fieldScalar(ctx(), 3, "a"), 3);
  popValues(ctx(), 1);

  struct Case {
    int second;  // 0: list of 1, 1: number, 2: 1 x 1 x 2 cell
    int code;
  };
  // Field a always has two values, and b is wrong in one way per case: too few values, not a
  // container, or the right number of values in a cell of three dimensions.
  for (const Case& c :
       std::vector<Case>{{0, ErrorIncompatibleSize}, {1, ErrorWrongType}, {2, ErrorBadSize}}) {
    pushText(ctx(), "a");
    pushList(ctx(), {1, 2});
    pushText(ctx(), "b");
    if (c.second == 0) pushList(ctx(), {3});
    if (c.second == 1) pushScalar(ctx(), "double", 3);
    if (c.second == 2) pushCell(ctx(), {1, 1, 2}, {3, 4});
    auto before = snapshotTop(ctx(), 4);
    EXPECT_EQ(structarray(ctx(), 4), c.code) << c.second;
    EXPECT_EQ(snapshotTop(ctx(), 4), before);
    popValues(ctx(), 4);
  }
  pushText(ctx(), "a");
  EXPECT_EQ(structarray(ctx(), 1), ErrorTooFewArgin);
}

TEST_F(Structs, OrderfieldsByNameOrGivenOrder) {
  pushStruct(ctx(), {"b", "a", "c"}, {1, 2, 3});
  ASSERT_EQ(orderfields(ctx(), 1, 2), 0);
  ASSERT_EQ(depth(), 2);
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(fieldScalar(ctx(), 1, "b"), 1);
  // The second output lies below the struct. Its entry i is the old position of the field now at
  // i: a was second, b first and c third, giving 2, 1, 3.
  Value perm = readValue(ctx(), 1);
  EXPECT_EQ(perm.dims, (Dims{3, 1}));
  EXPECT_EQ(perm.re, (Reals{2, 1, 3}));
  popValues(ctx(), 2);

  struct Case {
    int kind;  // 0 numbers, 1 names, 2 struct
    std::vector<std::string> names;
    Reals numbers;
    int code;
    std::vector<std::string> result;
  };
  // The struct's fields are b, a, c, so the order 3, 1, 2 gives c, b, a. An order must name every
  // field once: a repeat, a fraction, a short row and an unknown name are each refused.
  const std::vector<Case> cases = {
      {0, {}, {3, 1, 2}, 0, {"c", "b", "a"}},       {0, {}, {1, 1, 2}, ErrorBadArgument, {}},
      {0, {}, {1, 2.5, 3}, ErrorNonIntegerArg, {}}, {0, {}, {1, 2}, ErrorBadSize, {}},
      {1, {"c", "b", "a"}, {}, 0, {"c", "b", "a"}}, {1, {"c", "b", "zz"}, {}, ErrorBadArgument, {}},
      {2, {"a", "c", "b"}, {}, 0, {"a", "c", "b"}},
  };
  for (const Case& c : cases) {
    pushStruct(ctx(), {"b", "a", "c"}, {1, 2, 3});
    if (c.kind == 0) pushRow(ctx(), "double", c.numbers);
    if (c.kind == 1) pushNames(ctx(), c.names);
    // Only the field names of the second struct matter. Its values are 0, so a field a reading 2
    // proves the data came from the first.
    if (c.kind == 2) pushStruct(ctx(), c.names, {0, 0, 0});
    auto before = snapshotTop(ctx(), 2);
    ASSERT_EQ(orderfields(ctx(), 2, 1), c.code);
    if (c.code == 0) {
      EXPECT_EQ(fieldNames(ctx()), c.result);
      EXPECT_EQ(fieldScalar(ctx(), 1, "a"), 2);
      popValues(ctx(), 1);
    } else {
      EXPECT_EQ(snapshotTop(ctx(), 2), before);
      popValues(ctx(), 2);
    }
  }
}

// ---- arrays to lists and cells ----

TEST_F(Structs, Num2cellAndNum2listTakeOneValuePerElement) {
  pushArray(ctx(), "double", {2, 2}, {1, 2, 3, 4});
  ASSERT_EQ(num2cell(ctx(), 1), 0);
  Value v = readValue(ctx());
  EXPECT_EQ(v.cls, "cell");
  EXPECT_EQ(v.dims, (Dims{2, 2}));
  EXPECT_EQ(elementScalars(ctx()), (Reals{1, 2, 3, 4}));
  popValues(ctx(), 1);

  pushArray(ctx(), "double", {2, 2}, {1, 2, 3, 4});
  ASSERT_EQ(num2list(ctx(), 1), 0);
  EXPECT_EQ(readValue(ctx()).cls, "list");
  EXPECT_EQ(elementScalars(ctx()), (Reals{1, 2, 3, 4}));
  popValues(ctx(), 1);

  // An array without elements becomes an empty list, even though num2cell otherwise returns a
  // cell.
  pushRow(ctx(), "double", {});
  ASSERT_EQ(num2cell(ctx(), 1), 0);
  EXPECT_EQ(readValue(ctx()).cls, "list");
  EXPECT_TRUE(elementScalars(ctx()).empty());
  popValues(ctx(), 1);

  // Each element keeps its class: char, integer, complex.
  pushText(ctx(), "ab");
  ASSERT_EQ(num2cell(ctx(), 1), 0);
  ASSERT_EQ(pushContainerElement(ctx(), 0, 2), 0);
  EXPECT_EQ(readText(ctx()), "b");
  popValues(ctx(), 2);
  // -300 is negative and does not fit in 8 bits, so a wrong width or a lost sign would change it.
  pushIntegers(ctx(), "int16", {1, 2}, {7, -300});
  ASSERT_EQ(num2list(ctx(), 1), 0);
  ASSERT_EQ(pushContainerElement(ctx(), 0, 2), 0);
  EXPECT_EQ(readValue(ctx()).cls, "int16");
  EXPECT_EQ(readValue(ctx()).ints, (std::vector<int64_t>{-300}));
  popValues(ctx(), 2);
  // The values are 1+2i and 3. The first is read because its imaginary part is not zero.
  pushRow(ctx(), "double", {1, 3}, {2, 0});
  ASSERT_EQ(num2list(ctx(), 1), 0);
  ASSERT_EQ(pushContainerElement(ctx(), 0, 1), 0);
  EXPECT_EQ(readValue(ctx()).im, (Reals{2}));
  popValues(ctx(), 2);

  pushList(ctx(), {1});
  EXPECT_EQ(num2cell(ctx(), 1), ErrorWrongType);
}

TEST_F(Structs, Num2listSlicesAlongADimension) {
  struct Case {
    int dim;
    std::vector<Dims> dims;
    std::vector<Reals> slices;
  };
  // The matrix has rows 1 2 and 3 4. Dimension 1 gives its rows, dimension 2 its columns as 2 x 1
  // values, and dimension 3, beyond those it has, the whole matrix as one slice.
  const std::vector<Case> cases = {
      {1, {{1, 2}, {1, 2}}, {{1, 2}, {3, 4}}},
      {2, {{2, 1}, {2, 1}}, {{1, 3}, {2, 4}}},
      {3, {{2, 2}}, {{1, 2, 3, 4}}},
  };
  for (const Case& c : cases) {
    pushArray(ctx(), "double", {2, 2}, {1, 2, 3, 4});
    pushScalar(ctx(), "double", c.dim);
    ASSERT_EQ(num2list(ctx(), 2), 0) << c.dim;
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(readValue(ctx()).cls, "list");
    for (size_t i = 0; i < c.slices.size(); i++) {
      ASSERT_EQ(pushContainerElement(ctx(), 0, int(i) + 1), 0);
      EXPECT_EQ(readValue(ctx()).dims, c.dims[i]) << c.dim;
      EXPECT_EQ(readValue(ctx()).re, c.slices[i]) << c.dim;
      popValues(ctx(), 1);
    }
    popValues(ctx(), 1);
  }
  // Three columns of two show that slices are counted along the chosen dimension: the third holds
  // 3 and 6, and keeps the integer class.
  pushIntegers(ctx(), "uint8", {2, 3}, {1, 2, 3, 4, 5, 6});
  pushScalar(ctx(), "double", 2);
  ASSERT_EQ(num2list(ctx(), 2), 0);
  ASSERT_EQ(pushContainerElement(ctx(), 0, 3), 0);
  EXPECT_EQ(readValue(ctx()).cls, "uint8");
  EXPECT_EQ(readValue(ctx()).ints, (std::vector<int64_t>{3, 6}));
  popValues(ctx(), 2);
  pushRow(ctx(), "double", {1, 2});
  pushScalar(ctx(), "double", 0);
  EXPECT_EQ(num2list(ctx(), 2), ErrorBadDimension);
}

}  // namespace structs_test
