// Variables, reference chains, ( ) and { } indexing, fields and the index
// words in expressions and assignment targets: the emitted code shapes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile.h"
#include "engine/compiler/expr_internal.h"
#include "engine/compiler/scan.h"
#include "engine/core/names.h"
#include "tests/engine/compiler/expr_fixture.h"

namespace exprvars_test {

// Marks a unit to be replaced by the key of the field name of the case.
constexpr int32_t K = 0x7FFFFFF;

class ExprVarsTest : public ExprFixture {
 protected:
  // Slots follow the order of this list: x is 0, y 1, c 2, s 3, v 4 and f 5. The expected codes
  // below hold these numbers, so a new name belongs at the end.
  ExprVarsTest() { setVariables({"x", "y", "c", "s", "v", "f"}); }

  // Calls compileExpression directly because the chain must be compiled with asTarget set. The
  // code then opens with 113 and the slot, and ends in a store where a read would end in 114 or
  // 115.
  ExprResult compileTarget(const std::string& text, int32_t requested = 1) {
    ExprResult r;
    int32_t length = 0;
    r.status = compileExpression(host.ctx(), text.data(), &r.position, int32_t(text.size()),
                                 {code, CodeCapacity, &length},
                                 {.library = library,
                                  .operatorStack = stack,
                                  .stackCapacity = StackWords,
                                  .requestedCount = requested,
                                  .variableNames = names.data(),
                                  .variableCount = variableCount,
                                  .resultCount = &r.results,
                                  .lastLoad = &r.lastLoad,
                                  .asTarget = true});
    // The units are copied out of the shared buffer whatever the status, since the "s.a,y" case
    // below checks the code of a compile that returns an error. The copy also survives the next
    // compile.
    r.code.assign(code, code + length);
    return r;
  }

  // Builds the expected units, narrowing each to 16 bits. K is wider than a unit, so it can't be
  // mistaken for a real one. Call this after the compile, as the key is looked up in the same
  // context at that moment. Without a field the key is 0, so such a list must not contain K.
  Code withKey(std::initializer_list<int32_t> list, const char* field) {
    NameKey key = field != nullptr ? lookupNameKey(host.ctx(), field, int(std::strlen(field))) : 0;
    Code c;
    for (int32_t v : list) c.push_back(uint16_t(v == K ? key : v));
    return c;
  }
};

// For cases where only part of the code matters. The match may start at an operand as well as at
// an opcode, so a run needs enough units to be distinctive.
bool containsRun(const Code& code, const Code& run) {
  return std::search(code.begin(), code.end(), run.begin(), run.end()) != code.end();
}

// The list only refers to the array made from its braces, which lives as long as the case table
// initialised with it. A copy of a case must not outlive that table.
struct ShapeCase {
  const char* text;
  std::initializer_list<int32_t> code;
  const char* field;  // the name whose key stands for K
};

// A read starts with 112 and the slot. A final ( ) index ends it with 115, the index count, a mask
// of the ':' positions and the output count; other chains end with 114. A ':' pushes no value and
// sets its bit instead: x(:,end) gives 109 0 2 2 for the end, then 115 2 1 1, two indices with bit
// 0 set for the first.
TEST_F(ExprVarsTest, ReadChainsAndIndexShapes) {
  const ShapeCase cases[] = {
      {"x(end)", {112, 0, 109, 0, 1, 1, 115, 1, 0, 1}, nullptr},
      {"x(:,end)", {112, 0, 109, 0, 2, 2, 115, 2, 1, 1}, nullptr},
      {"x(2)", {112, 0, 13, 2, 115, 1, 0, 1}, nullptr},
      {"x(:)", {112, 0, 115, 1, 1, 1}, nullptr},
      {"x(matrixrow)", {112, 0, 110, 0, 1, 1, 115, 1, 0, 1}, nullptr},
      {"x(1,matrixcol)", {112, 0, 2, 111, 1, 2, 2, 115, 2, 0, 1}, nullptr},
      {"x(beginning)", {112, 0, 108, 0, 1, 1, 115, 1, 0, 1}, nullptr},
      {"x(2).f", {112, 0, 13, 2, 106, 1, 0, K, 114}, "f"},
      {"x(1).(y)", {112, 0, 2, 92, 1, 107, 1, 0, 114}, nullptr},
      {"v{:}", {112, 4, 105, 1, 1, 114}, nullptr},
      {"c{1}(2)", {112, 2, 2, 105, 1, 0, 13, 2, 115, 1, 0, 1}, nullptr},
      {"s.a", {112, 3, 102, K, 114}, "a"},
      {"s.(y)", {112, 3, 92, 1, 103, 114}, nullptr},
      {"s.(y)(2)", {112, 3, 92, 1, 103, 13, 2, 115, 1, 0, 1}, nullptr},
      {"x(1)(2)", {112, 0, 2, 115, 1, 0, 1, 13, 2, 104, 1, 0, 1}, nullptr},
      // The value is called: the reference is resolved, then fevaled.
      {"f()", {112, 5, 114, 314, 1, 1}, nullptr},
      {"s.f()", {112, 3, 102, K, 114, 314, 1, 1}, "f"},
      {"f(2)", {112, 5, 13, 2, 115, 1, 0, 1}, nullptr},
      // A ( ) index of a value that is no variable.
      {"(y)(2)", {92, 1, 13, 2, 104, 1, 0, 1}, nullptr},
      // A transpose resolves the chain first; 115 already gives a value.
      {"x.f'", {112, 0, 102, K, 114, OpcodeCtranspose}, "f"},
      {"x(1)'", {112, 0, 2, 115, 1, 0, 1, OpcodeCtranspose}, nullptr},
  };
  for (const ShapeCase& c : cases) {
    ExprResult r = compile(c.text);
    ASSERT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(r.code, withKey(c.code, c.field)) << c.text;
    EXPECT_EQ(r.results, 1) << c.text;
  }
  // Two different keys don't fit the single K of a ShapeCase. Both 102 steps extend the same
  // reference, and one 114 at the end resolves it.
  ExprResult deep = compile("s.a.b");
  NameKey a = lookupNameKey(host.ctx(), "a", 1);
  NameKey b = lookupNameKey(host.ctx(), "b", 1);
  EXPECT_EQ(deep.code, units({112, 3, 102, a, 102, b, 114}));
}

TEST_F(ExprVarsTest, IndexWordDepthCountsValuesAboveTheIndexed) {
  // After 109 come the depth, the position of this index and the number of indices. In x(1,2:end)
  // the values 1 and 2 already lie above x, which gives 109 2 2 2. In x(:,:,end) the colons push
  // nothing, so the depth stays 0 at position 3 of 3.
  const struct {
    const char* text;
    Code word;
  } cases[] = {
      {"x(2,end-1)", units({109, 1, 2, 2})},
      {"x(1+end)", units({109, 1, 1, 1})},
      {"x(:,:,end)", units({109, 0, 3, 3})},
      {"x(1,2:end)", units({109, 2, 2, 2})},
      {"c{end}", units({109, 0, 1, 1})},
      // A call is no index: end refers to y.
      {"y(sin(end))", units({109, 0, 1, 1})},
  };
  for (const auto& c : cases) {
    ExprResult r = compile(c.text);
    ASSERT_EQ(r.status, 0) << c.text;
    EXPECT_TRUE(containsRun(r.code, c.word)) << c.text;
  }
}

TEST_F(ExprVarsTest, OutputCountOfAFinalIndex) {
  // Nested or followed by more text: one value.
  EXPECT_TRUE(containsRun(compile("x(1)+1", 3).code, units({115, 1, 0, 1})));
  // The wanted count becomes the last operand of 115, and results reports it back to the caller.
  ExprResult two = compile("x(1)", 2);
  EXPECT_EQ(two.code, units({112, 0, 2, 115, 1, 0, 2}));
  EXPECT_EQ(two.results, 2);
  // With no count wanted, the third argument decides: true gives -1 as the operand but still
  // reports one result, while false gives 0 for both.
  ExprResult ans = compile("x(1)", 0, true);
  EXPECT_EQ(ans.code, units({112, 0, 2, 115, 1, 0, -1}));
  EXPECT_EQ(ans.results, 1);
  ExprResult none = compile("x(1)", 0, false);
  EXPECT_EQ(none.code, units({112, 0, 2, 115, 1, 0, 0}));
  EXPECT_EQ(none.results, 0);
  // (expr)(args) wanted with several values becomes feval(expr, args).
  // f() passes on the values wanted.
  EXPECT_EQ(compile("f()", 2).code, units({112, 5, 114, 314, 1, 2}));
  ExprResult called = compile("(y)(1,2)", 2);
  // feval counts the called value among its arguments: y, 1 and 2 make three, with two outputs
  // wanted.
  EXPECT_EQ(called.code, units({92, 1, 2, 13, 2, 314, 3, 2}));
}

TEST_F(ExprVarsTest, BracesAndFieldsTurnAnEnclosingCallIntoACallByName) {
  for (const char* text : {"sin(c{1})", "sin(s.a)", "sin(x(1).a)", "sin(y.(c))"}) {
    ExprResult r = compile(text);
    ASSERT_EQ(r.status, 0) << text;
    // The checks below index back from the end. With fewer than three units the unsigned
    // subtraction would wrap around, so the test has to stop here.
    ASSERT_GE(r.code.size(), 3u) << text;
    EXPECT_EQ(r.code[r.code.size() - 3], OpcodeCallValue) << text;
    EXPECT_EQ(r.code[r.code.size() - 2], 2) << text;  // the argument and the name
  }
  // A ( ) index alone keeps the call.
  ExprResult plain = compile("sin(x(1))");
  // A one-unit run is also compared with operands, so no unit of this code at all may equal the
  // opcode.
  EXPECT_FALSE(containsRun(plain.code, units({OpcodeCallValue})));
}

// A target opens with 113 and its slot. When the last step is a ( ) index it ends with 117, the
// index count and the colon mask, but no output count; a last step of { } or a field ends with
// 116. So x(:,2) closes with 117 2 1, and x{1}.f indexes with 105, adds the field with 102 and
// stores with 116.
TEST_F(ExprVarsTest, AssignmentTargets) {
  const ShapeCase cases[] = {
      {"x(3)", {113, 0, 13, 3, 117, 1, 0}, nullptr},
      {"x.f(3)", {113, 0, 102, K, 13, 3, 117, 1, 0}, "f"},
      {"x{1}.f", {113, 0, 2, 105, 1, 0, 102, K, 116}, "f"},
      {"x(1).f", {113, 0, 2, 106, 1, 0, K, 116}, "f"},
      {"x(:,2)", {113, 0, 13, 2, 117, 2, 1}, nullptr},
      {"s.(y)", {113, 3, 92, 1, 103, 116}, nullptr},
  };
  for (const ShapeCase& c : cases) {
    ExprResult r = compileTarget(c.text);
    ASSERT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(r.code, withKey(c.code, c.field)) << c.text;
    // It is 0 even for s.(y), where y is loaded at unit 2; the chain's own 113 stands at unit 0.
    EXPECT_EQ(r.lastLoad, 0) << c.text;
  }
  // Inside a target's index, variables are read by value or reference.
  ExprResult nested = compileTarget("x(y(1))");
  // Only the outer chain uses 113 and 117. The inner y(1) is an ordinary read, 112 1 2 115 1 0 1,
  // that leaves one value as the index.
  EXPECT_EQ(nested.code, units({113, 0, 112, 1, 2, 115, 1, 0, 1, 117, 1, 0}));
  // x(end+1): end of the target before the assignment.
  ExprResult grow = compileTarget("x(end+1)");
  ASSERT_EQ(grow.status, 0);
  EXPECT_TRUE(containsRun(grow.code, units({113, 0, 109, 0, 1, 1, 2})));
  // 117 is followed by just the index count and the mask, so it stands third from the end.
  EXPECT_EQ(grow.code[grow.code.size() - 3], 117);
  // A target of several ends at its ',' (209 for the statement pass).
  ExprResult first = compileTarget("s.a,y", 2);
  // The status is an error, yet the chain is already complete and the position is 3, the index of
  // the ',' in "s.a,y". The caller can continue from there with the next target.
  EXPECT_EQ(first.status, CompileErrorUnexpectedExprEnd);
  EXPECT_EQ(first.code, withKey({113, 3, 102, K, 116}, "a"));
  EXPECT_EQ(first.position, 3);
}

TEST_F(ExprVarsTest, Errors) {
  // Both texts place a ':' last, as index 16 or 17. The mask gives the first index bit 0, so the
  // sixteenth takes bit 15, the last one in a 16-bit unit, and a seventeenth has no bit left. The
  // longer text must be derived before ":)" is added to the shorter one.
  std::string sixteen = "x(";
  for (int i = 0; i < 15; i++) sixteen += "1,";
  std::string seventeen = sixteen + "1,:)";
  sixteen += ":)";
  // matrixrow is refused as a second index while matrixcol is accepted as a first one. A ':' must
  // be a whole index of a variable, so it fails alone, in a call, inside a sum and when the
  // bracket stays open.
  const struct {
    std::string text;
    int status;
  } cases[] = {
      {"end", CompileErrorMisplacedEnd},
      {"sin(end)", CompileErrorMisplacedEnd},
      {"1+beginning", CompileErrorMisplacedBeginning},
      {"matrixrow", CompileErrorMisplacedMatrixrow},
      {"matrixcol", CompileErrorMisplacedMatrixcol},
      {"x(1,matrixrow)", CompileErrorWrongIndex},
      {"x(matrixcol)", 0},
      {":", CompileErrorUnexpectedColon},
      {"x(:", CompileErrorUnexpectedColon},
      {"sin(:)", CompileErrorUnexpectedColon},
      {"x(1+:)", CompileErrorUnexpectedColon},
      {seventeen, 29},
      {sixteen, 0},
      {"x(1", CompileErrorIncompleteExpr},
  };
  for (const auto& c : cases) EXPECT_EQ(compile(c.text).status, c.status) << c.text;
}

TEST_F(ExprVarsTest, CountIndexArguments) {
  // The text starts just after the opening bracket. The count is one more than the commas found
  // outside nested brackets and strings, so an immediate ")" still counts as 1. The scan ends at
  // the first unmatched closing bracket of whichever kind, which is why "1,2},3)" gives 2.
  const struct {
    const char* text;
    int32_t count;
  } cases[] = {
      {")", 1},        {"1,2)", 2},  {"a(1,2),3)", 2}, {"[1,2],{3,4},5)", 3},
      {"'a,b',c)", 2}, {"x',y)", 2},  // a transpose, not a string
      {"'\\'',1)", 2},                // an escaped quote inside the string
      {"1,2", 1},                     // no closing bracket
      {"1,2},3)", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(countIndexArguments(c.text, int32_t(std::strlen(c.text))), c.count) << c.text;
}

TEST_F(ExprVarsTest, LongFieldNameFailsAndFullCodeGives6) {
  std::string name(33, 'a');
  EXPECT_NE(compile("s." + name).status, 0);
  for (const char* text : {"x(2)", "c{1}", "s.a", "x(2).a"}) {
    // Four units are too few for each text: the shortest, s.a, needs five, namely 112, the slot,
    // 102, the key and 114.
    ExprResult r = compile(text, 1, false, 4);
    EXPECT_EQ(r.status, 6) << text;
  }
}

// Whole statements: the statement pass stores through the target's chain.
TEST_F(ExprVarsTest, StatementsAssignThroughReferences) {
  EngineContext* ctx = host.ctx();
  // The comparisons below are exact, so line markers and optimisation are switched off to leave
  // just the units of the statements.
  ctx->lineMarkers = 0;
  ctx->optimizationLevel = 0;
  auto unit = [&](const char* text) {
    // Sixteen names of 32 bytes each. The zero fill terminates the one-letter names copied in, and
    // h, x and y get slots 0, 1 and 2.
    std::vector<char> table(32 * 16, 0);
    int32_t count = 0;
    for (const char* n : {"h", "x", "y"}) std::memcpy(table.data() + 32 * count++, n, 1);
    int32_t length = 0;
    int status = compileUnit(ctx, text, int32_t(std::strlen(text)), {code, CodeCapacity, &length},
                             {.names = table.data(),
                              .variableCount = &count,
                              .maxVariables = 16,
                              .unitKind = UnitKindEvalText});
    EXPECT_EQ(status, 0) << text;
    // A failed compile yields empty code, so that units left in the buffer by an earlier call
    // can't match by accident.
    return Code(code, code + (status == 0 ? length : 0));
  };
  NameKey f = 0;
  EXPECT_EQ(unit("x(2)=7;"), units({13, 7, 113, 1, 13, 2, 117, 1, 0, OpcodeEnd}));
  Code field = unit("x.f=7");
  // Looked up only after the statement has been compiled, then placed in the expected units.
  // Without a ';' the statement also displays variable 1.
  f = lookupNameKey(host.ctx(), "f", 1);
  EXPECT_EQ(field, units({13, 7, 113, 1, 102, f, 116, OpcodeDisplayVariable, 1, OpcodeEnd}));
  // The index of a variable h gives both values.
  EXPECT_EQ(unit("[x,y]=h(1);"), units({112, 0, 2, 115, 1, 0, 2, OpcodeStoreVariable, 1,
                                        OpcodeStoreVariable, 2, OpcodeEnd}));
  // h(1) leaves two values. The targets take them from left to right: the first goes into x(1)
  // through 113 and 117, the second is popped for '~'.
  EXPECT_EQ(unit("[x(1),~]=h(1);"),
            units({112, 0, 2, 115, 1, 0, 2, 113, 1, 2, 117, 1, 0, OpcodePop, OpcodeEnd}));
  EXPECT_EQ(unit("[y,x{2}]=h(1);"), units({112, 0, 2, 115, 1, 0, 2, OpcodeStoreVariable, 2, 113, 1,
                                           13, 2, 105, 1, 0, 116, OpcodeEnd}));
}

}  // namespace exprvars_test
