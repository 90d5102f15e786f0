// Narrowing variable references through fields and indices, and the growth
// of containers inside a variable's block when an assignment reaches past
// their end.
#include "engine/core/references.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/containers.h"
#include "engine/core/value_stack.h"
#include "tests/engine/vm/indexing_fixture.h"

namespace indexing_test {

using References = IndexingUnit;

// x {i...} = 7 for the variable in slot 0: 7, 113, indices, 105, 116.
void braceAssign(Assembler& a, std::initializer_list<int64_t> indices, int64_t value = 7) {
  // The value goes on the stack first, then the reference and the indices above it, which is the
  // operand order the assignment expects. For {2, 3} the program is push 7, create the reference
  // to slot 0, push 2, push 3, then index with a count of 2.
  a.op("PushSmallReal", {value}).op("VariableReferenceCreate", {0});
  for (int64_t i : indices) a.op("PushSmallReal", {i});
  a.op("IndexReference", {int64_t(indices.size()), 0}).op("AssignReference");
}

// Slot 0 starts undefined, so the first assignment has to make the struct itself and the second
// has to extend it. The expected name list follows the order of assignment, f before g.
TEST_F(References, FieldAssignmentCreatesStructs) {
  const NameKey f = key("f"), g = key("g");
  // s.f = 1 for an undefined s, then s.g = 2.
  Assembler a;
  a.op("PushSmallReal", {1}).op("VariableReferenceCreate", {0}).op("SelectField", {f});
  a.op("AssignReference");
  a.op("PushSmallReal", {2}).op("VariableReferenceCreate", {0}).op("SelectField", {g});
  a.op("AssignReference");
  ASSERT_EQ(run(a), 0) << host.err;
  EXPECT_EQ(readValue(ctx()).cls, "struct");
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"f", "g"}));
  EXPECT_EQ(fieldScalar(ctx(), 1, "g"), 2);
}

TEST_F(References, CellAssignmentGrowsTheCell) {
  makers[0] = [](EngineContext* c) { return pushCell(c, {1, 2}, {1, 2}); };
  // Elements are listed row by row. Index {2, 3} on the 1 x 2 cell {1, 2} gives 2 x 3: the first
  // row becomes 1, 2, [] and the second [], [], 7. Index {1} lies inside the cell, so the
  // dimensions stay and just the first element changes.
  struct Case {
    std::initializer_list<int64_t> indices;
    Dims dims;
    Reals elements;  // NaN for []
  } cases[] = {
      {{3}, {1, 3}, {1, 2, 7}},
      {{2, 3}, {2, 3}, {1, 2, NaN, NaN, NaN, 7}},
      {{1}, {1, 2}, {7, 2}},
  };
  for (const Case& c : cases) {
    Assembler a;
    makeVariable(a, 0, 0);
    braceAssign(a, c.indices);
    ASSERT_EQ(run(a), 0) << host.err;
    Value v = readValue(ctx());
    EXPECT_EQ(v.cls, "cell");
    EXPECT_EQ(v.dims, c.dims);
    Reals got = elementScalars(ctx());
    ASSERT_EQ(got.size(), c.elements.size());
    for (size_t i = 0; i < got.size(); i++) {
      // NaN compares unequal to itself, so a [] element needs its own test instead of EXPECT_EQ.
      if (std::isnan(c.elements[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << i;
      } else {
        EXPECT_EQ(got[i], c.elements[i]) << i;
      }
    }
    popValues(ctx(), 1);
  }
}

TEST_F(References, ListsGrowInPlaceAndReadsStayInRange) {
  makers[0] = [](EngineContext* c) { return pushList(c, {1, 2, 3}); };
  Assembler a;
  makeVariable(a, 0, 0);
  braceAssign(a, {5});
  ASSERT_EQ(run(a), 0) << host.err;
  EXPECT_EQ(readValue(ctx()).cls, "list");
  // Writing v{5} on three elements gives 1, 2, 3, [], 7. The skipped fourth element is [], which
  // reads as NaN.
  Reals got = elementScalars(ctx());
  ASSERT_EQ(got.size(), 5u);
  EXPECT_TRUE(std::isnan(got[3]));
  EXPECT_EQ(got[4], 7);
  popValues(ctx(), 1);
  // Reading v{5} of a 3-element list: 29 without the index part.
  host.err.clear();
  Assembler b;
  // The same maker fills slot 1 with a fresh list of three, so the growth in the first program
  // does not make v{5} valid here.
  makeVariable(b, 0, 1);
  b.op("VariableReference", {1}).op("PushSmallReal", {5}).op("IndexReference", {1, 0});
  b.op("ResolveReference").op("StoreVariable", {0});
  EXPECT_EQ(run(b), 29);
  EXPECT_NE(host.err.find("Index out of range for variable"), std::string::npos) << host.err;
}

TEST_F(References, StructIndexAssignmentMakesStructArrays) {
  const NameKey f = key("f"), g = key("g");
  makers[0] = [](EngineContext* c) { return pushStruct(c, {"f", "h"}, {1, 5}); };
  // s(3).f = 9 on a 1 x 1 struct: a 1 x 3 struct array, [] in new fields.
  Assembler a;
  makeVariable(a, 0, 0);
  a.op("PushSmallReal", {9}).op("VariableReferenceCreate", {0}).op("PushSmallReal", {3});
  a.op("IndexReferenceValue", {1, 0, f}).op("AssignReference");
  ASSERT_EQ(run(a), 0) << host.err;
  Value v = readValue(ctx());
  EXPECT_EQ(v.cls, "struct array");
  EXPECT_EQ(v.dims, (Dims{1, 3}));
  // Element 1 keeps what it had, element 2 exists because the array had to reach 3, and element 3
  // takes the assigned value.
  EXPECT_EQ(fieldScalar(ctx(), 1, "h"), 5);
  EXPECT_TRUE(std::isnan(fieldScalar(ctx(), 2, "f")));
  EXPECT_EQ(fieldScalar(ctx(), 3, "f"), 9);
  popValues(ctx(), 1);
  // s(2).g = 4 adds g to every element.
  Assembler b;
  makeVariable(b, 0, 0);
  b.op("PushSmallReal", {9}).op("VariableReferenceCreate", {0}).op("PushSmallReal", {2});
  b.op("IndexReferenceValue", {1, 0, f}).op("AssignReference");
  // By now s is a 1 x 2 struct array, so this assignment adds a field without changing the size.
  // The new name goes after the existing f and h, and element 1 gets [] for it.
  b.op("PushSmallReal", {4}).op("VariableReferenceCreate", {0}).op("PushSmallReal", {2});
  b.op("IndexReferenceValue", {1, 0, g}).op("AssignReference");
  ASSERT_EQ(run(b), 0) << host.err;
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"f", "h", "g"}));
  EXPECT_EQ(fieldScalar(ctx(), 2, "g"), 4);
  EXPECT_TRUE(std::isnan(fieldScalar(ctx(), 1, "g")));
  EXPECT_EQ(fieldScalar(ctx(), 2, "f"), 9);
}

TEST_F(References, NestedFieldOfACellElement) {
  const NameKey g = key("g");
  makers[0] = [](EngineContext* c) {
    // s carries the first failure code out of the maker; the later steps run only while it is 0.
    // The last call packs the two pushed values, 1 and the struct, into one container.
    int s = pushRealScalar(c, 1);
    if (!s) s = pushStruct(c, {"a"}, {3});
    if (!s) s = buildListOrStruct(c, 2, false, nullptr, 0);
    return s;
  };
  // z{2}.g = 1 keeps a and adds g; z{1} stays 1.
  Assembler a;
  makeVariable(a, 0, 0);
  a.op("PushSmallReal", {1}).op("VariableReferenceCreate", {0}).op("PushSmallReal", {2});
  // References narrow step by step: first to element 2 of the container, then to field g inside
  // that element, and the assignment lands there.
  a.op("IndexReference", {1, 0}).op("SelectField", {g}).op("AssignReference");
  a.op("VariableReference", {0}).op("PushSmallReal", {2}).op("IndexReference", {1, 0});
  a.op("ResolveReference").op("StoreVariable", {0});
  ASSERT_EQ(run(a), 0) << host.err;
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"a", "g"}));
  EXPECT_EQ(fieldScalar(ctx(), 1, "a"), 3);
}

TEST_F(References, ErrorCodes) {
  const NameKey f = key("f");
  makers[0] = [](EngineContext* c) { return pushRealScalar(c, 4); };
  // x.f of a numeric x: 37.
  Assembler a;
  makeVariable(a, 0, 1);
  a.op("VariableReference", {1}).op("SelectField", {f}).op("ResolveReference");
  a.op("StoreVariable", {0});
  EXPECT_EQ(run(a), 37);
  EXPECT_NE(host.err.find("Attempt to access field 'f'"), std::string::npos) << host.err;
  // x{1} of a numeric x: 38.
  Assembler b;
  makeVariable(b, 0, 1);
  b.op("VariableReference", {1}).op("PushSmallReal", {1}).op("IndexReference", {1, 0});
  b.op("ResolveReference").op("StoreVariable", {0});
  EXPECT_EQ(run(b), 38);
  // Seventeen indices: 34.
  makers[1] = [](EngineContext* c) { return pushCell(c, {1, 2}, {1, 2}); };
  Assembler d;
  makeVariable(d, 1, 1);
  d.op("VariableReference", {1});
  // Each index is 1, which is in range by itself, so the number of indices is what gets refused.
  // The program ends with IndexReference, which means the code comes from there and not from a
  // later read.
  for (int i = 0; i < 17; i++) d.op("PushSmallReal", {1});
  d.op("IndexReference", {17, 0});
  EXPECT_EQ(run(d), 34);
  // A struct value read as s.f where f is missing: 39.
  makers[2] = [](EngineContext* c) { return pushStruct(c, {"a"}, {1}); };
  Assembler e;
  make(e, 2);
  // The struct is on the stack as a plain value here, without a variable reference, so no
  // ResolveReference takes part in reporting the missing field.
  e.op("SelectField", {f}).op("StoreVariable", {0});
  EXPECT_EQ(run(e), 39);
}

TEST_F(References, EndOfReferencedParts) {
  makers[0] = [](EngineContext* c) { return pushCell(c, {2, 3}, {1, 2, 3, 4, 5, 6}); };
  Assembler a;
  makeVariable(a, 0, 1);
  // c{end, 1}: end of position 1 of 2 is the row count.
  a.op("VariableReference", {1}).op("IndexEnd", {0, 1, 2}).op("PushSmallReal", {1});
  // end resolves to 2, so the read is c{2, 1}. With elements kept row by row that is the fourth
  // one, 4.
  a.op("IndexReference", {2, 0}).op("ResolveReference").op("StoreVariable", {0});
  ASSERT_EQ(run(a), 0) << host.err;
  EXPECT_EQ(readValue(ctx()).re, (Reals{4}));
}

}  // namespace indexing_test

namespace indexing_test {

TEST_F(References, DynamicFieldNames) {
  makers[0] = [](EngineContext* c) { return pushStruct(c, {"a", "b"}, {1, 2}); };
  makers[1] = [](EngineContext* c) { return pushText(c, "b"); };
  makers[2] = [](EngineContext* c) { return pushText(c, "c"); };
  // s.('b') read through 103.
  Assembler a;
  makeVariable(a, 0, 1);
  a.op("VariableReference", {1});
  // The field name is a text value pushed above the reference, not a key in the instruction.
  make(a, 1);
  a.op("SelectDynamicField").op("ResolveReference").op("StoreVariable", {0});
  ASSERT_EQ(run(a), 0) << host.err;
  EXPECT_EQ(readValue(ctx()).re, (Reals{2}));
  popValues(ctx(), 1);
  // s(1).('b') = 9 through 107, then read back.
  Assembler b;
  makeVariable(b, 0, 0);
  b.op("PushSmallReal", {9}).op("VariableReferenceCreate", {0}).op("PushSmallReal", {1});
  make(b, 1);
  b.op("IndexDynamicField", {1, 0}).op("AssignReference");
  ASSERT_EQ(run(b), 0) << host.err;
  EXPECT_EQ(fieldScalar(ctx(), 1, "b"), 9);
  EXPECT_EQ(fieldScalar(ctx(), 1, "a"), 1);
  popValues(ctx(), 1);
  // A missing dynamic field reads as 39 and leaves both values in place.
  Assembler d;
  makeVariable(d, 0, 1);
  d.op("VariableReference", {1});
  make(d, 2);
  d.op("SelectDynamicField");
  EXPECT_EQ(run(d), 39);
}

}  // namespace indexing_test
