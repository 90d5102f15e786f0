// The compile driver, the code emitter, jump threading and the lookup of
// visible user functions.
#include "engine/compiler/compile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile_emit.h"
#include "engine/compiler/scan.h"
#include "engine/vm/functable.h"
#include "engine/vm/lookup.h"
#include "tests/engine/compiler/expr_fixture.h"

namespace compile_test {

// ---- emitter ----

TEST(CompileEmit, PatchedJumpsMustFitSixteenBits) {
  // The buffer is longer than a 16-bit jump can span, so both limits can be tried. An offset
  // counts from the unit after the operand: operand 1 with target 32769 stores 32769 - 2 = 32767,
  // the largest that fits.
  std::vector<uint16_t> code(70000, 0);
  EXPECT_EQ(patchJumpOperand(code.data(), 1, 32769), 0);
  EXPECT_EQ(int16_t(code[1]), 32767);
  EXPECT_EQ(patchJumpOperand(code.data(), 32767, 0), 0);
  EXPECT_EQ(int16_t(code[32767]), -32768);
  // Too far is no overflow: more memory would not make it fit.
  EXPECT_EQ(patchJumpOperand(code.data(), 32768, 0), ErrorObjTooLarge);
  // A known value shows whether a refused patch touches the operand. The offset here is 32769 - 1
  // = 32768, one above the range; the next call gives 7232 - 40001 = -32769, one below it.
  code[5] = 77;
  EXPECT_EQ(patchJumpOperand(code.data(), 5, 5 + 32769), ErrorObjTooLarge);
  EXPECT_EQ(patchJumpOperand(code.data(), 40000, 40000 - 32768), ErrorObjTooLarge);
  EXPECT_EQ(code[5], 77);  // nothing written on failure
}

TEST(CompileEmit, AlignmentAndRoom) {
  alignas(8) uint16_t code[16] = {};
  int32_t length = 0;
  // The last argument is the room needed, an opcode and four operand units. From 0, three units of
  // padding put the opcode at 3 and the operand at 4, which is byte 8.
  ASSERT_EQ(alignFor64BitOperand(code, 16, &length, 5), 0);
  EXPECT_EQ(length, 3);  // the unit after the opcode (4) is 8-byte aligned
  length = 3;
  ASSERT_EQ(alignFor64BitOperand(code, 16, &length, 5), 0);
  EXPECT_EQ(length, 3);
  length = 0;
  // Padding and instruction are checked together: 3 + 5 = 8 units do not fit in 7, so the call
  // returns 6 and leaves the length alone.
  EXPECT_EQ(alignFor64BitOperand(code, 7, &length, 5), 6);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(emitCode(code, 2, &length, 1, 2, 3), 6);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(emitCode(code, 3, &length, 1, 2, 3), 0);
  EXPECT_EQ(length, 3);
}

// ---- threadJumps ----

using Code = std::vector<uint16_t>;

// Takes the code by value, so callers keep their original for comparison. Threading rewrites in
// place and has no way to report a new length.
Code threaded(Code code, bool aggressive = false) {
  threadJumps(code.data(), int32_t(code.size()), aggressive);
  return code;
}

TEST(ThreadJumps, JumpToJumpGoesToTheFinalTarget) {
  // 0: jump to 4; 4: jump to 8; 8: end.
  Code code = units({320, 2, 335, 335, 320, 2, 335, 335, 335});
  Code out = threaded(code);
  // The operand at 1 counts from 2, so the offset grows from 2 to 6.
  EXPECT_EQ(1 + 1 + int16_t(out[1]), 8);
  EXPECT_EQ(out[4], 320);
  EXPECT_EQ(5 + 1 + int16_t(out[5]), 8);
  // Conditional jumps and loop steps are threaded too.
  out = threaded(units({322, 2, 335, 335, 320, 2, 335, 335, 335}));
  EXPECT_EQ(out[0], 322);
  EXPECT_EQ(1 + 1 + int16_t(out[1]), 8);
}

// A return takes one unit and a jump two, so the operand unit is cleared to 0, a no-op, and the
// other code keeps its positions.
TEST(ThreadJumps, JumpToReturnBecomesReturn) {
  Code out = threaded(units({320, 1, 335, 334}));
  EXPECT_EQ(out, units({334, 0, 335, 334}));
  // Through a chain: the jump first reaches the return, then becomes it.
  out = threaded(units({320, 2, 335, 335, 320, 0, 334}));
  EXPECT_EQ(out, units({334, 0, 335, 335, 334, 0, 334}));
  // A conditional jump to a return stays a conditional jump.
  out = threaded(units({322, 1, 335, 334}));
  EXPECT_EQ(out, units({322, 1, 335, 334}));
}

TEST(ThreadJumps, NopsSkipsAndLineMarkers) {
  // Over a no-op, then a skip, to the end instruction at 7.
  Code out = threaded(units({322, 0, 0, 323, 5, 335, 335, 335}));
  // The jump leads to 2. The no-op there and the skip at 3 with its operand are passed, which
  // lands at 5 and makes the offset 3.
  EXPECT_EQ(1 + 1 + int16_t(out[1]), 5);
  // A line marker followed by a jump is passed; one before code is kept.
  out = threaded(units({320, 0, 343, 1, 9, 320, 1, 335, 335}));
  EXPECT_EQ(1 + 1 + int16_t(out[1]), 8);
  out = threaded(units({322, 0, 343, 1, 9, 2, 335}));
  EXPECT_EQ(out[1], 0);
}

TEST(ThreadJumps, JumpToItselfIsLeftAlone) {
  // The jump at 2 stores -2, which counts from 4 and leads back to 2. Following it would not end,
  // so the code must come out unchanged.
  Code code = units({322, 0, 320, 0xFFFE, 335});
  EXPECT_EQ(threaded(code), code);
  // A cycle of two jumps ends as jumps to themselves, without hanging.
  Code out = threaded(units({320, 1, 335, 320, 0xFFFB}));
  EXPECT_EQ(out[0], 320);
}

TEST(ThreadJumps, EmptyRangeLoopCollapsesOnlyWhenAggressive) {
  // for k = 1:10, end  (k is variable 3)
  Code code = units({2, 13, 10, 327, 2, 326, 4, 94, 3, 320, 0xFFFA, 39, 335});
  EXPECT_EQ(threaded(code, false), code);
  // The step at 5 becomes the one-unit 328, and the store to variable 3 stays, so k still gets a
  // value. The jump at 8 counts from 10 and leads to 12, past two no-ops that keep the length the
  // same.
  Code out = threaded(code, true);
  EXPECT_EQ(out, units({2, 13, 10, 327, 2, 328, 94, 3, 320, 2, 0, 0, 335}));
  // A loop with a body is kept.
  Code body = units({2, 13, 10, 327, 2, 326, 6, 94, 3, 92, 3, 39, 320, 0xFFF8, 39, 335});
  EXPECT_EQ(threaded(body, true)[5], 326);
}

// ---- findVisibleFunction ----

class LookupTest : public ExprFixture {
 protected:
  // These helpers use EXPECT because a fatal gtest check needs a function returning void.
  int32_t library(const char* name) {
    int32_t index = -1;
    EXPECT_EQ(findOrAddLibrary(host.ctx(), name, -1, true, &index), 0);
    return index;
  }
  int32_t function(const char* name, int32_t lib, bool isPrivate = false,
                   const char* cls = nullptr) {
    int32_t index = -1;
    EXPECT_EQ(
        addFunctionEntry(host.ctx(), name, int32_t(std::strlen(name)), cls,
                         cls ? int32_t(std::strlen(cls)) : 0, lib, isPrivate, false, 0, &index),
        0);
    return index;
  }
  // Fills the slots from the front, so the library listed last is the one searched first. A failed
  // ASSERT leaves this helper, not the test.
  void use(int32_t lib, std::initializer_list<int32_t> used) {
    int16_t* slots = nullptr;
    int32_t count = 0;
    ASSERT_EQ(growLibraryUseList(host.ctx(), lib, &slots, &count, nullptr), 0);
    int32_t k = 0;
    for (int32_t u : used) slots[k++] = int16_t(u);
  }
  // A classLength of 0 asks for no class, -1 with a null cls also finds methods, and a positive
  // length goes with the class named in cls.
  int32_t find(const char* name, int32_t scope, int32_t classLength = 0,
               const char* cls = nullptr) {
    return findVisibleFunction(host.ctx(), name, int32_t(std::strlen(name)), cls, classLength,
                               scope, true, nullptr);
  }
};

TEST_F(LookupTest, ScopeThenUsedLibrariesFromTheLast) {
  int32_t la = library("la"), lb = library("lb"), lc = library("lc");
  int32_t fb = function("f", lb);
  int32_t fc = function("f", lc);
  use(la, {lb, lc});
  EXPECT_EQ(find("f", la), fc);
  EXPECT_EQ(find("f", lb), fb);
  // Once la has its own f, that one is found before those of the libraries it uses.
  int32_t fa = function("f", la);
  EXPECT_EQ(find("f", la), fa);
  EXPECT_EQ(findVisibleFunction(host.ctx(), "f", 1, nullptr, 0, la, false, nullptr), fa);
  EXPECT_EQ(find("nosuch", la), -1);
  // The base library's functions are seen only from the base library.
  int32_t g = function("g", 0);
  EXPECT_EQ(find("g", 0), g);
  EXPECT_EQ(find("g", la), -1);
}

TEST_F(LookupTest, PrivateFunctionsAndClasses) {
  int32_t la = library("la"), lb = library("lb");
  int32_t p = function("p", lb, true);
  use(la, {lb});
  EXPECT_EQ(find("p", la), -1);
  EXPECT_EQ(find("p", lb), p);
  // A private function is found from its own library but not from one that uses it, unless
  // showPrivate is set. It is reset so that the class checks run under the normal rule.
  host.ctx()->showPrivate = 1;
  EXPECT_EQ(find("p", la), p);
  host.ctx()->showPrivate = 0;
  int32_t m = function("m", la, false, "Cls");
  EXPECT_EQ(find("m", la), -1);  // no class asked: methods are not seen
  EXPECT_EQ(find("m", la, -1), m);
  EXPECT_EQ(find("m", la, 3, "Cls"), m);
  // A constructor answers its bare name.
  int32_t ctor = function("Cls", la, false, "Cls");
  EXPECT_EQ(find("Cls", la), ctor);
}

// ---- compileUnit ----

class CompileUnitTest : public ExprFixture {
 protected:
  void SetUp() override {
    host.ctx()->lineMarkers = 0;
    host.ctx()->optimizationLevel = 1;
  }
  // The caller must first size names to 32 * 8 bytes, to match maxVariables. The length restarts
  // at 0, so each call writes from the start of the buffer, while variables carry over from one
  // call to the next.
  int text(const std::string& source, int32_t nargout, int32_t* count = nullptr) {
    length = 0;
    return compileUnit(host.ctx(), source.data(), int32_t(source.size()),
                       {buffer, Capacity, &length},
                       {.names = names.data(),
                        .variableCount = &variableCount,
                        .maxVariables = 8,
                        .unitKind = UnitKindEvalText,
                        .nargout = nargout,
                        .expressionCount = count});
  }
  int unit(const std::string& source, int32_t kind, bool dropNames = false, int32_t nargout = 0) {
    length = 0;
    return compileUnit(host.ctx(), source.data(), int32_t(source.size()),
                       {buffer, Capacity, &length},
                       {.unitKind = kind,
                        .line = 7,
                        .nargout = nargout,
                        .declareUnknownFunctions = true,
                        .dropNames = dropNames});
  }
  Code output(int32_t from = 0) { return Code(buffer + from, buffer + length); }

  static constexpr int32_t Capacity = 4096;
  alignas(8) uint16_t buffer[Capacity] = {};
  int32_t length = 0;
};

TEST_F(CompileUnitTest, TextUnits) {
  names.assign(32 * 8, 0);
  variableCount = 0;
  ASSERT_EQ(text("", 0), 0);
  EXPECT_EQ(output(), units({335}));
  ASSERT_EQ(text("1+2", 1), 0);
  EXPECT_EQ(output(), units({2, 13, 2, 243, 335}));
  // With a result requested, a closing semicolon, an assignment or empty text gives 210, since
  // none of them leaves a value.
  EXPECT_EQ(text("1+2;", 1), 210);
  EXPECT_EQ(text("x = 1", 1), 210);
  EXPECT_EQ(text("", 1), 210);
  int32_t count = 0;
  ASSERT_EQ(text("1, 2, 3", 1, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(output(), units({2, 13, 2, 13, 3, 335}));
  EXPECT_EQ(text("size(1)", 3), 0);
}

TEST_F(CompileUnitTest, TextAssignmentsAddVariables) {
  names.assign(32 * 8, 0);
  variableCount = 0;
  ASSERT_EQ(text("x = 2; y = x", 0), 0);
  EXPECT_EQ(variableCount, 2);
  // Variables are numbered in order of first assignment, x as 0 and y as 1. The statement without
  // a semicolon adds 96 with its variable.
  EXPECT_EQ(output(), units({13, 2, 94, 0, 92, 0, 94, 1, 96, 1, 335}));
  ASSERT_EQ(text("[x, ~, z] = size(y); 1 + x;", 0), 0);
  EXPECT_EQ(variableCount, 3);
  // x and y remain from the call before, so z alone is new and gets 2. The result for ~ is dropped
  // by 39, as is the value of the last statement.
  EXPECT_EQ(output(), units({92, 1, 73, 1, 3, 94, 0, 39, 94, 2, 2, 92, 0, 243, 39, 335}));
}

TEST_F(CompileUnitTest, FunctionUnitHeaderAndDroppedNames) {
  int32_t f = -1;
  ASSERT_EQ(addFunctionEntry(host.ctx(), "f", 1, nullptr, 0, 0, false, false, 0, &f), 0);
  const std::string source = "function y = f(x)\n  y = x + 1;\n";
  ASSERT_EQ(unit(source, f), 0);
  // Two names of 32 bytes take 32 units. After five header units and one more they start at 6 and
  // 22, and the code at 38. With dropped names the code starts at 6.
  ASSERT_EQ(length, 5 + 1 + 32 + 7);
  EXPECT_EQ(Code(buffer, buffer + 6), units({0, 2, 1, 1, 7, 1}));
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer + 6), "y");
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer + 22), "x");
  EXPECT_EQ(output(38), units({92, 1, 2, 243, 94, 0, 334}));
  ASSERT_EQ(unit(source, f, true), 0);
  EXPECT_EQ(length, 5 + 1 + 7);
  EXPECT_EQ(buffer[0], 0x10);
  EXPECT_EQ(output(6), units({92, 1, 2, 243, 94, 0, 334}));
  EXPECT_EQ(unit("", f), 218);
}

TEST_F(CompileUnitTest, PragmasWithoutTheirWordOrNumberFail) {
  names.assign(32 * 8, 0);
  variableCount = 0;
  EXPECT_EQ(text("_pragma\nx = 1", 0), CompileErrorUnrecognizedToken);
  EXPECT_EQ(text("_pragma line\nx = 1", 0), CompileErrorUnrecognizedToken);
  EXPECT_EQ(text("_pragma line;x = 1", 0), CompileErrorUnrecognizedToken);
  host.ctx()->lineMarkers = 1;
  host.ctx()->errorFunction = -1;
  ASSERT_EQ(text("_pragma line 40\nx = 1", 0), 0);
  EXPECT_EQ(output(), units({343, 0xFFFF, 41, 2, 94, 0, 96, 0, 335}));
  ASSERT_EQ(text("_pragma other\nx = 1", 0), 0);
}

TEST_F(CompileUnitTest, SourceTextThroughTheDriver) {
  names.assign(32 * 8, 0);
  variableCount = 0;
  ASSERT_EQ(text("[1, 2; 3, 4]", 1), 0);
  EXPECT_EQ(output(), units({2, 13, 2, 64, 2, 13, 3, 13, 4, 64, 2, 65, 2, 335}));
  ASSERT_EQ(text("[1 -2\n 3 - 4]", 1), 0);
  // Inside brackets, a sign with a space before it but none after starts a new element, so the
  // first row has two. With spaces on both sides it subtracts, so the second row has one.
  EXPECT_EQ(output(), units({2, 13, 2, 123, 64, 2, 13, 3, 13, 4, 244, 64, 1, 65, 2, 335}));
  ASSERT_EQ(text("-2 ^ 2  % comment", 1), 0);
  EXPECT_EQ(output(), units({13, 2, 13, 2, 258, 123, 335}));
  EXPECT_EQ(text("sin(a = 1)", 1), CompileErrorNamedArg);
  EXPECT_EQ(text("'abc", 1), CompileErrorUnterminatedString);
}

TEST_F(CompileUnitTest, InlineExpressionUnit) {
  ASSERT_EQ(unit("sin(1)", UnitKindInlineExpression, false, 1), 0);
  EXPECT_EQ(output(), units({0x10, 0, 0, 1, 7, 2, 155, 335}));
}

TEST_F(CompileUnitTest, ErrorsOfTheExpressionPassThrough) {
  names.assign(32 * 8, 0);
  variableCount = 0;
  EXPECT_EQ(text("'abc", 1), CompileErrorUnterminatedString);
  EXPECT_EQ(text("1 +", 1), CompileErrorIncompleteExpr);
  EXPECT_EQ(text("09", 1), CompileErrorUnrecognizedToken);
}

TEST_F(CompileUnitTest, InstalledAsTheFunctionTableCompiler) {
  FunctionCompilerHooks saved = getFunctionCompilerHooks();
  installCompileUnit();
  int32_t g = -1;
  const std::string source = "function r = g(a)\nr = a * 2;\n";
  int status = defineFunctionFromText(host.ctx(), "g", nullptr, 0, source.data(),
                                      int32_t(source.size()), 1, false, &g);
  // The hooks belong to no context, so they are restored before the first ASSERT; a failure then
  // cannot leave this compiler installed for later tests.
  setFunctionCompilerHooks(saved);
  ASSERT_EQ(status, 0);
  int32_t offset = functionEntry(host.ctx(), g)[2];
  ASSERT_GT(offset, 0);
  const uint16_t* u = host.ctx()->codeBase + offset;
  EXPECT_EQ(Code(u, u + 5), units({0, 2, 1, 1, 1}));
}

}  // namespace compile_test
