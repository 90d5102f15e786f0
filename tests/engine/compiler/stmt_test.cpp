// Statement code generation: the code shapes of control flow, assignments,
// display and declarations (compiled code is stored in packed applications,
// so the shapes are part of the format), and the statement-level errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile.h"
#include "engine/compiler/scan.h"
#include "engine/compiler/split.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/names.h"
#include "engine/core/tables.h"
#include "engine/vm/entry.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp.h"
#include "tests/support/assembler.h"
#include "tests/support/test_host.h"

namespace stmt_test {

const BuiltinRecord ErrorTableRecords[] = {
    {const_cast<ErrorTableRow*>(engineErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

using Code = std::vector<uint16_t>;

struct Compiled {
  int status = -1;
  Code code;  // after the header, if any
};

class StmtTest : public ::testing::Test {
 protected:
  StmtTest() : host(1 << 20) {
    host.registerTable(ErrorTableRecords);
    ctx()->lineMarkers = 0;
    ctx()->optimizationLevel = 0;
    ctx()->errorFunction = -1;
    setVariables({"c", "d", "a", "k", "x"});
  }

  EngineContext* ctx() { return host.ctx(); }

  // The caller's variable table of an eval text.
  void setVariables(std::initializer_list<const char*> list) {
    names.assign(size_t(32 * MaxVariables), 0);
    variableCount = 0;
    for (const char* n : list) std::memcpy(names.data() + 32 * variableCount++, n, strlen(n));
  }

  // Compiles text as a command line (kind -1) or, with a unit kind of 0 and
  // up or -2, as a function: split, pass 2, then jump threading at level 2
  // and above, as the compile driver does.
  Compiled compile(const std::string& source, int32_t unitKind = UnitKindEvalText,
                   bool assignAns = false, int32_t nargout = 0,
                   int32_t* expressionCount = nullptr) {
    std::unique_ptr<char[]> text(new char[source.size() + 1]);
    source.copy(text.get(), source.size());
    std::vector<int32_t> records(1 << 18);
    std::vector<int32_t> blocks(BlockWords);
    bool hasHeader = unitKind >= 0 || unitKind == UnitKindInlineSource;
    int32_t length = 0;
    int32_t words = 0;
    Compiled c;
    c.status = splitStatements(ctx(), records.data(), int32_t(records.size()), &words, text.get(),
                               int32_t(source.size()), false, buffer.get(), Capacity, &length,
                               hasHeader ? nullptr : names.data(), &variableCount,
                               hasHeader ? 0 : MaxVariables, hasHeader, false, 1);
    if (c.status != 0) return c;
    int32_t headerLength = length;
    const char* unitNames = names.data();
    int32_t unitVariables = variableCount;
    if (hasHeader) {
      unitNames = getCompiledUnitNameTable(buffer.get());
      unitVariables = int16_t(buffer[UnitWordVariableCount]);
    }
    c.status =
        generateStatementCode(ctx(), records.data(), words, {buffer.get(), Capacity, &length},
                              {.blockStack = blocks.data(),
                               .blockCapacity = BlockWords,
                               .unitKind = unitKind,
                               .nargout = nargout,
                               .expressionCount = expressionCount,
                               .variableNames = unitNames,
                               .variableCount = unitVariables,
                               .assignAns = assignAns});
    if (c.status != 0) return c;
    if (ctx()->optimizationLevel >= 2)
      threadJumps(buffer.get() + headerLength, length - headerLength,
                  ctx()->optimizationLevel >= 3);
    c.code.assign(buffer.get() + headerLength, buffer.get() + length);
    return c;
  }

  Code code(const std::string& source, int32_t unitKind = UnitKindEvalText) {
    Compiled c = compile(source, unitKind);
    EXPECT_EQ(c.status, 0) << source;
    return c.code;
  }

  std::string message(int code) {
    char text[200];
    int length = formatErrorMessage(ctx(), code, true, text, sizeof text, nullptr);
    return std::string(text, size_t(length));
  }

  static constexpr int32_t MaxVariables = 64;
  static constexpr int32_t Capacity = 1 << 17;
  static constexpr int32_t BlockWords = 7 * 32 + 7 * 40;
  TestHost host;
  std::vector<char> names;
  int32_t variableCount = 0;
  std::unique_ptr<uint16_t[]> buffer{new uint16_t[Capacity]()};
};

// Variables of the fixture's table.
constexpr int64_t C = 0, D = 1, A = 2, K = 3, X = 4;

// a = n; (silent)
Assembler& assign(Assembler& as, int64_t n) {
  return as.op("PushSmallReal", {n}).op("StoreVariable", {A});
}

TEST_F(StmtTest, IfElseifElse) {
  Assembler as;
  as.op("LoadVariable", {C}).jump("JumpIfFalse", "L1");
  assign(as, 5).jump("Jump", "END").label("L1");
  as.op("LoadVariable", {D}).jump("JumpIfFalse", "L2");
  assign(as, 6).jump("Jump", "END").label("L2");
  assign(as, 7).label("END").op("End");
  EXPECT_EQ(code("if c, a=5; elseif d, a=6; else a=7; end"), as.code());

  Assembler plain;
  plain.op("LoadVariable", {C}).jump("JumpIfFalse", "END");
  assign(plain, 5).label("END").op("End");
  EXPECT_EQ(code("if c\n a=5;\nend"), plain.code());
}

TEST_F(StmtTest, ConstantConditionsFromLevelOne) {
  // Level 0 tests the literal; level 1 jumps over the branch.
  Assembler tested;
  tested.op("PushZero").jump("JumpIfFalse", "END");
  assign(tested, 5).label("END").op("End");
  EXPECT_EQ(code("if 0, a=5; end"), tested.code());

  ctx()->optimizationLevel = 1;
  Assembler skipped;
  skipped.jump("Jump", "END");
  assign(skipped, 5).label("END").op("End");
  EXPECT_EQ(code("if 0, a=5; end"), skipped.code());
  EXPECT_EQ(code("if false(), a=5; end"), skipped.code());

  // A true condition never skips: the skip's operand is never read.
  Assembler taken;
  taken.jump("Skip", "END");
  assign(taken, 5).label("END").op("End");
  EXPECT_EQ(code("if 1, a=5; end"), taken.code());

  // while 1 loops without a test; break leaves it.
  Assembler loop;
  loop.label("HEAD").jump("Skip", "OUT");
  assign(loop, 5).jump("Jump", "OUT").jump("Jump", "HEAD").label("OUT").op("End");
  EXPECT_EQ(code("while 1, a=5; break; end"), loop.code());
}

TEST_F(StmtTest, Switch) {
  Assembler full;
  full.op("LoadVariable", {C}).jump("Jump", "T1").jump("Jump", "END").label("T1");
  full.op("PushOne").jump("CaseTest", "N1");
  assign(full, 5).jump("Jump", "END").label("N1");
  full.op("PushSmallReal", {2}).jump("CaseTest", "N2");
  assign(full, 6).jump("Jump", "END").label("N2");
  assign(full, 7).label("END").op("Pop").op("End");
  EXPECT_EQ(code("switch c\ncase 1\na=5;\ncase 2\na=6;\notherwise\na=7;\nend"), full.code());

  // Without otherwise the last test lands on the pop of the switch value.
  Assembler bare;
  bare.op("LoadVariable", {C}).jump("Jump", "T1").jump("Jump", "END").label("T1");
  bare.op("PushOne").jump("CaseTest", "END");
  assign(bare, 5).label("END").op("Pop").op("End");
  EXPECT_EQ(code("switch c, case 1, a=5; end"), bare.code());
}

TEST_F(StmtTest, WhileAndRepeat) {
  Assembler loop;
  loop.label("HEAD").op("LoadVariable", {C}).jump("JumpIfFalse", "OUT");
  assign(loop, 5).jump("Jump", "HEAD").label("OUT").op("End");
  EXPECT_EQ(code("while c, a=5; end"), loop.code());

  Assembler rep;
  rep.label("HEAD");
  assign(rep, 5).op("LoadVariable", {C}).jump("JumpIfFalse", "HEAD").op("End");
  EXPECT_EQ(code("repeat\na=5;\nuntil c"), rep.code());

  // continue goes to the until test, break past it.
  Code got = code("repeat, if d, continue, end, break, until c");
  // The if's own end chain and pending jump land right after the continue.
  Assembler expect;
  expect.label("HEAD").op("LoadVariable", {D}).jump("JumpIfFalse", "E1");
  expect.jump("Jump", "TEST").label("E1").jump("Jump", "OUT");
  expect.label("TEST").op("LoadVariable", {C}).jump("JumpIfFalse", "HEAD").label("OUT");
  expect.op("End");
  EXPECT_EQ(got, expect.code());
}

TEST_F(StmtTest, ForLoopsOverRangesAndValues) {
  Assembler range;
  range.op("PushOne").op("PushSmallReal", {3}).op("ForRange", {2});
  range.label("HEAD").jump("ForNextRange", "OUT").op("StoreVariable", {K});
  assign(range, 5).jump("Jump", "HEAD").label("OUT").op("Pop").op("End");
  EXPECT_EQ(code("for k = 1:3, a=5; end"), range.code());

  // A step gives three bounds.
  Code stepped = code("for k = 1:2:9, end");
  ASSERT_GE(stepped.size(), 8u);
  EXPECT_EQ(stepped[5], OpcodeForRange);
  EXPECT_EQ(stepped[6], 3);

  Assembler values;
  values.op("PushOne").op("PushSmallReal", {2}).op("PushSmallReal", {3}).op("horzcat", {3});
  values.label("HEAD").jump("ForNextElement", "OUT").op("StoreVariable", {K});
  values.jump("Jump", "HEAD").label("OUT").op("Pop").op("End");
  EXPECT_EQ(code("for k = [1 2 3], end"), values.code());

  // 87 as an operand word is not the colon call.
  Assembler sum;
  sum.op("LoadVariable", {X}).op("PushSmallReal", {87}).op("plus");
  sum.label("HEAD").jump("ForNextElement", "OUT").op("StoreVariable", {K});
  sum.jump("Jump", "HEAD").label("OUT").op("Pop").op("End");
  EXPECT_EQ(code("for k = x + 87, end"), sum.code());
}

TEST_F(StmtTest, TryCatch) {
  Assembler as;
  as.jump("Try", "H", 0);
  assign(as, 5).op("Try", {0, 0}).jump("Jump", "END").label("H").op("Try", {0, 0});
  as.op("PushCaughtError").op("StoreVariable", {X});
  assign(as, 6).label("END").op("End");
  EXPECT_EQ(code("try\na=5;\ncatch x\na=6;\nend"), as.code());

  // catch ~ stores nothing.
  Assembler tilde;
  tilde.jump("Try", "H", 0);
  assign(tilde, 5).op("Try", {0, 0}).jump("Jump", "END").label("H").op("Try", {0, 0});
  tilde.label("END").op("End");
  EXPECT_EQ(code("try, a=5; catch ~, end"), tilde.code());
  EXPECT_EQ(code("try, a=5; catch, end"), tilde.code());

  // Without catch an error resumes after end, where the handler goes.
  Assembler bare;
  bare.jump("Try", "H", 0);
  assign(bare, 5).label("H").op("Try", {0, 0}).op("End");
  EXPECT_EQ(code("try, a=5; end"), bare.code());
}

TEST_F(StmtTest, NestedTryRestoresTheEnclosingHandler) {
  // Inside a for and a switch, unwinding to the handler keeps their two
  // values; the inner try's exits put the outer handler back.
  Assembler as;
  as.op("PushOne").op("PushSmallReal", {2}).op("ForRange", {2});
  as.label("HEAD").jump("ForNextRange", "OUT").op("StoreVariable", {K});
  as.op("LoadVariable", {C}).jump("Jump", "T1").jump("Jump", "SEND").label("T1");
  as.op("PushOne").jump("CaseTest", "SEND");
  as.jump("Try", "H1", 2);
  as.jump("Try", "H2", 2);
  assign(as, 5).jump("Try", "H1", 2).jump("Jump", "E2").label("H2").jump("Try", "H1", 2);
  as.label("E2").op("Try", {0, 0}).jump("Jump", "E1").label("H1").op("Try", {0, 0});
  as.label("E1").label("SEND").op("Pop").jump("Jump", "HEAD").label("OUT").op("Pop").op("End");
  EXPECT_EQ(code("for k=1:2, switch c, case 1, try, try, a=5; catch, end, catch, end, end, end"),
            as.code());
}

TEST_F(StmtTest, BreakAndContinueLeaveSwitchesAndTries) {
  // break inside a switch pops its value, then jumps to the loop's pop.
  Assembler sw;
  sw.op("PushOne").op("PushSmallReal", {3}).op("ForRange", {2});
  sw.label("HEAD").jump("ForNextRange", "OUT").op("StoreVariable", {K});
  sw.op("LoadVariable", {C}).jump("Jump", "T1").jump("Jump", "SEND").label("T1");
  sw.op("PushOne").jump("CaseTest", "SEND").op("Pop").jump("Jump", "OUT");
  sw.label("SEND").op("Pop").jump("Jump", "HEAD").label("OUT").op("Pop").op("End");
  EXPECT_EQ(code("for k = 1:3, switch c, case 1, break; end, end"), sw.code());

  // Leaving a try inside the loop removes its handler (no try outside)...
  Assembler alone;
  alone.label("HEAD").op("LoadVariable", {C}).jump("JumpIfFalse", "OUT");
  alone.jump("Try", "H", 0).op("Try", {0, 0}).jump("Jump", "OUT");
  alone.op("Try", {0, 0}).jump("Jump", "E").label("H").op("Try", {0, 0});
  alone.label("E").jump("Jump", "HEAD").label("OUT").op("End");
  EXPECT_EQ(code("while c, try, break; catch, end, end"), alone.code());

  // ...or restores the handler of the try around the loop. continue goes
  // back to the loop head.
  Assembler outer;
  outer.jump("Try", "H1", 0);
  outer.label("HEAD").op("LoadVariable", {C}).jump("JumpIfFalse", "OUT");
  outer.jump("Try", "H2", 0).jump("Try", "H1", 0).jump("Jump", "HEAD");
  outer.jump("Try", "H1", 0).jump("Jump", "E2").label("H2").jump("Try", "H1", 0);
  outer.label("E2").jump("Jump", "HEAD").label("OUT");
  outer.op("Try", {0, 0}).jump("Jump", "E1").label("H1").op("Try", {0, 0}).label("E1");
  outer.op("End");
  EXPECT_EQ(code("try, while c, try, continue; catch, end, end, catch, end"), outer.code());

  // In the catch part the handler is already gone: nothing to restore.
  Code inCatch = code("while c, try, catch, break; end, end");
  Assembler plain;
  plain.label("HEAD").op("LoadVariable", {C}).jump("JumpIfFalse", "OUT");
  plain.jump("Try", "H", 0).op("Try", {0, 0}).jump("Jump", "E").label("H").op("Try", {0, 0});
  plain.jump("Jump", "OUT").label("E").jump("Jump", "HEAD").label("OUT").op("End");
  EXPECT_EQ(inCatch, plain.code());
}

TEST_F(StmtTest, ExpressionStatementsAndDisplay) {
  setVariables({"ans", "x", "m", "a"});
  // A variable on its own is displayed under its name; other values by disp.
  EXPECT_EQ(code("x"), (Code{OpcodeLoadVariable, 1, OpcodeDisplayResult, 1, OpcodeEnd}));
  EXPECT_EQ(code("x + 1"),
            (Code{OpcodeLoadVariable, 1, OpcodePushOne, OpcodePlus, OpcodeDisp, 1, OpcodeEnd}));
  EXPECT_EQ(code("x + 1;"),
            (Code{OpcodeLoadVariable, 1, OpcodePushOne, OpcodePlus, OpcodePop, OpcodeEnd}));
  // Assignments store, and display the variable without ';'.
  EXPECT_EQ(code("x = 5"), (Code{OpcodePushSmallReal, 5, OpcodeStoreVariable, 1,
                                 OpcodeDisplayVariable, 1, OpcodeEnd}));
  EXPECT_EQ(code("x = 5;"), (Code{OpcodePushSmallReal, 5, OpcodeStoreVariable, 1, OpcodeEnd}));

  // With assignAns, values go to ans (variable 0).
  Compiled shown = compile("x + 1", UnitKindEvalText, true);
  EXPECT_EQ(shown.code, (Code{OpcodeLoadVariable, 1, OpcodePushOne, OpcodePlus, OpcodeStoreDisplay,
                              0, OpcodeEnd}));
  Compiled silent = compile("x + 1;", UnitKindEvalText, true);
  EXPECT_EQ(silent.code, (Code{OpcodeLoadVariable, 1, OpcodePushOne, OpcodePlus,
                               OpcodeStoreVariable, 0, OpcodeEnd}));
}

TEST_F(StmtTest, MultipleTargets) {
  setVariables({"m", "a", "b"});
  // [a, ~] = size(m): the first value (on top) goes to a, the second is
  // popped; displayed targets are shown after each store.
  Code silent = code("[a, ~] = size(m);");
  ASSERT_GE(silent.size(), 4u);
  EXPECT_EQ(Code(silent.end() - 4, silent.end()),
            (Code{OpcodeStoreVariable, 1, OpcodePop, OpcodeEnd}));
  Code shown = code("[a b] = size(m)");
  ASSERT_GE(shown.size(), 9u);
  EXPECT_EQ(Code(shown.end() - 9, shown.end()),
            (Code{OpcodeStoreVariable, 1, OpcodeDisplayVariable, 1, OpcodeStoreVariable, 2,
                  OpcodeDisplayVariable, 2, OpcodeEnd}));
  // A compile listener hears of each variable stored (b = 0; the expression
  // compiler reports the names it reads with b = 1).
  std::vector<std::string> stored;
  setCompileListener(
      ctx(),
      [](EngineContext*, int event, int, int b, const char* text, int length, void* data) {
        if (event == 118 && b == 0)
          static_cast<std::vector<std::string>*>(data)->emplace_back(text, size_t(length));
      },
      &stored);
  code("[a, ~] = size(m); for b = 1:2, end");
  setCompileListener(ctx(), nullptr, nullptr);
  EXPECT_EQ(stored, (std::vector<std::string>{"a", "$discard", "b"}));
  // A target that is no variable.
  EXPECT_EQ(compile("[a, b+1] = size(m);").status, CompileErrorBadAsgnVar);
}

TEST_F(StmtTest, SideEffectFreeStatementsDroppedAtLevelFour) {
  setVariables({"x"});
  ctx()->optimizationLevel = 4;
  EXPECT_EQ(code("x + 1;"), (Code{OpcodeEnd}));
  // Displayed values and calls with effects stay.
  EXPECT_EQ(code("x + 1"),
            (Code{OpcodeLoadVariable, 0, OpcodePushOne, OpcodePlus, OpcodeDisp, 1, OpcodeEnd}));
  Code call = code("disp(x);");
  EXPECT_GT(call.size(), 1u);
  ctx()->optimizationLevel = 3;
  EXPECT_EQ(code("x + 1;"),
            (Code{OpcodeLoadVariable, 0, OpcodePushOne, OpcodePlus, OpcodePop, OpcodeEnd}));
}

TEST_F(StmtTest, LineMarkers) {
  ctx()->lineMarkers = 1;
  ctx()->errorFunction = 7;
  Assembler as;
  as.op("Line", {7, 1});
  assign(as, 5).op("Line", {7, 2}).op("LoadVariable", {C}).jump("JumpIfFalse", "L1");
  as.op("Line", {7, 3});
  assign(as, 6).jump("Jump", "END").label("L1").op("Line", {7, 4});
  as.op("LoadVariable", {D}).jump("JumpIfFalse", "END").op("Line", {7, 5}).label("END");
  as.op("End");
  EXPECT_EQ(code("a=5;\nif c\na=6;\nelseif d\nend"), as.code());

  // The marker of a while runs on every iteration, at the loop head.
  Assembler loop;
  loop.label("HEAD").op("Line", {7, 1}).op("LoadVariable", {C}).jump("JumpIfFalse", "OUT");
  loop.op("Line", {7, 2});
  assign(loop, 5).op("Line", {7, 3}).jump("Jump", "HEAD").label("OUT").op("End");
  EXPECT_EQ(code("while c\na=5;\nend"), loop.code());
}

TEST_F(StmtTest, FunctionUnitsEndWithReturn) {
  Code body = code("function r = f(a)\nr = a;\nif a, return, end\n", 0);
  Assembler as;
  as.op("LoadVariable", {1}).op("StoreVariable", {0}).op("LoadVariable", {1});
  as.jump("JumpIfFalse", "END").op("Return").label("END").op("Return");
  EXPECT_EQ(body, as.code());
  // In a text unit return jumps to the unit's final end, where code added
  // before that end (a sandbox's struct of variables) runs for it too.
  EXPECT_EQ(code("if c, return, end"),
            (Code{OpcodeLoadVariable, 0, OpcodeJumpIfFalse, 2, OpcodeJump, 0, OpcodeEnd}));
}

TEST_F(StmtTest, ExpressionUnits) {
  setVariables({"x"});
  Compiled one = compile("x + 1", UnitKindEvalText, false, 1);
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.code, (Code{OpcodeLoadVariable, 0, OpcodePushOne, OpcodePlus, OpcodeEnd}));
  EXPECT_EQ(compile("x + 1;", UnitKindEvalText, false, 1).status, CompileErrorUnexpectedStatement);
  EXPECT_EQ(compile("x = 1", UnitKindEvalText, false, 1).status, CompileErrorUnexpectedStatement);
  EXPECT_EQ(compile("", UnitKindEvalText, false, 1).status, CompileErrorUnexpectedStatement);
  int32_t count = -1;
  Compiled list = compile("x, 2, x + 1", UnitKindEvalText, false, 1, &count);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(list.code.back(), OpcodeEnd);
  // An empty statement text is one End.
  EXPECT_EQ(code(""), (Code{OpcodeEnd}));
}

TEST_F(StmtTest, MisplacedStatements) {
  struct Case {
    const char* text;
    int status;
  };
  const Case cases[] = {
      {"if c, else, else, end", CompileErrorUnexpectedElse},
      {"if c, else, elseif d, end", CompileErrorUnexpectedElse},
      {"else", CompileErrorUnexpectedElse},
      {"while c, else, end", CompileErrorUnexpectedElse},
      {"until c", CompileErrorUnexpectedUntil},
      {"while c, until c", CompileErrorUnexpectedUntil},
      {"case 1", CompileErrorUnexpectedCase},
      {"otherwise", CompileErrorUnexpectedCase},
      {"try, catch, catch, end", CompileErrorUnexpectedCatch},
      {"catch", CompileErrorUnexpectedCatch},
      {"end", CompileErrorUnexpectedEnd},
      {"repeat, end", CompileErrorUnexpectedEnd},
      {"break", CompileErrorUnexpectedBreak},
      {"if c, continue, end", CompileErrorUnexpectedBreak},
      {"parfor k = 1:3, break, end", CompileErrorIllegalParBreak},
      {"spmd, continue, end", CompileErrorIllegalParBreak},
      {"for k(1) = 1:3, end", CompileErrorBadForVar},
      {"try, catch x(1), end", CompileErrorBadCatchVar},
  };
  for (const Case& c : cases) EXPECT_EQ(compile(c.text).status, c.status) << c.text;
}

TEST_F(StmtTest, UnclosedBlockNamesItsKeywordAndLine) {
  Compiled c = compile("a = 1;\nwhile c\na = 2;\n");
  EXPECT_EQ(c.status, CompileErrorUnboundedConstruct);
  EXPECT_EQ(ctx()->errorLine, 2);
  EXPECT_NE(message(c.status).find("while"), std::string::npos) << message(c.status);
  EXPECT_EQ(compile("if c, for k = 1:2, a = 1;\n").status, CompileErrorUnboundedConstruct);
  EXPECT_NE(message(CompileErrorUnboundedConstruct).find("for"), std::string::npos);
}

TEST_F(StmtTest, NestingDepthIsBounded) {
  std::string deep;
  for (int i = 0; i < 80; i++) deep += "try\n";
  EXPECT_EQ(compile(deep).status, CompileErrorTooManyNestedBlocks);
}

TEST_F(StmtTest, LongUnits) {
  // Blocks late in a unit longer than 32767 units still compile...
  std::string text;
  for (int i = 0; i < 9000; i++) text += "a=5;\n";
  Compiled late = compile(text + "if c, a=6; else a=7; end\n");
  ASSERT_EQ(late.status, 0);
  EXPECT_GT(late.code.size(), 36000u);
  // ...but a loop whose back jump leaves the 16-bit range does not: it
  // fails as too large (no overflow), named with its line.
  Compiled loop = compile("a=1;\nfor k = 1:2\n" + text + "end\n");
  EXPECT_EQ(loop.status, ErrorObjTooLarge);
  EXPECT_EQ(ctx()->errorLine, 2);
  EXPECT_NE(message(loop.status).find("'for' block of line 2 too long"), std::string::npos)
      << message(loop.status);
}

TEST_F(StmtTest, CodeOverflowIsReported) {
  // Each prefix of the buffer either fits or reports code overflow.
  std::string text = "for k = 1:3, if c, a=5; end, end";
  Compiled full = compile(text);
  ASSERT_EQ(full.status, 0);
  std::vector<int32_t> records(4096);
  std::vector<int32_t> blocks(BlockWords);
  int32_t words = 0;
  int32_t unused = 0;
  ASSERT_EQ(splitStatements(ctx(), records.data(), 4096, &words, text.data(), int32_t(text.size()),
                            false, nullptr, 0, &unused, names.data(), &variableCount, MaxVariables,
                            false, false, 1),
            0);
  for (int32_t capacity = 0; capacity < int32_t(full.code.size()) + 2; capacity++) {
    int32_t length = 0;
    int status =
        generateStatementCode(ctx(), records.data(), words, {buffer.get(), capacity, &length},
                              {.blockStack = blocks.data(),
                               .blockCapacity = BlockWords,
                               .unitKind = UnitKindEvalText,
                               .variableNames = names.data(),
                               .variableCount = variableCount});
    EXPECT_TRUE(status == 0 || status == 6) << capacity << ": " << status;
    EXPECT_LE(length, capacity);
  }
}

TEST_F(StmtTest, GlobalAndPersistentDeclarations) {
  EXPECT_EQ(code("global x c"),
            (Code{OpcodeDeclareGlobal, X, 0, OpcodeDeclareGlobal, C, 0, OpcodeEnd}));
  NameKey key = lookupNameKey(ctx(), "x", 1);
  ASSERT_NE(key, 0);
  EXPECT_GE(findVariableEntry(ctx(), key, -1), 0);

  // persistent: an entry owned by the function compiled, added once.
  ctx()->lineMarkers = 1;
  int32_t f = -1;
  ASSERT_EQ(addFunctionEntry(ctx(), "f", 1, nullptr, 0, 0, false, false, 0, &f), 0);
  ctx()->errorFunction = f;
  std::string text = "function f\npersistent p\np = 1;\n";
  Code body = code(text, f);
  EXPECT_EQ(Code(body.begin(), body.begin() + 6),
            (Code{OpcodeLine, uint16_t(f), 2, OpcodeDeclareGlobal, 0, 1}));
  NameKey p = lookupNameKey(ctx(), "p", 1);
  ASSERT_NE(p, 0);
  int32_t entry = findVariableEntry(ctx(), p, f);
  EXPECT_GE(entry, 0);
  EXPECT_LT(findVariableEntry(ctx(), p, -1), 0);
  int32_t entries = ctx()->funcTableEntries;
  code(text, f);
  EXPECT_EQ(ctx()->funcTableEntries, entries);
}

TEST_F(StmtTest, JumpThreadingOverGeneratedLoops) {
  // Level 3 collapses a loop over a range with nothing in its body.
  ctx()->optimizationLevel = 3;
  Code c = code("for k = 1:10, end");
  bool collapsed = false;
  for (size_t i = 0; i < c.size(); i++) collapsed |= c[i] == OpcodeRangeLastValue;
  EXPECT_TRUE(collapsed);
  ctx()->optimizationLevel = 2;
  // A break inside an if jumps straight out of the loop.
  Assembler as;
  as.label("HEAD").op("LoadVariable", {C}).jump("JumpIfFalse", "OUT");
  as.op("LoadVariable", {D}).jump("JumpIfFalse", "HEAD").jump("Jump", "OUT");
  as.jump("Jump", "HEAD").label("OUT").op("End");
  EXPECT_EQ(code("while c, if d, break, end, end"), as.code());
}

// ---- through the compile driver, and run ----

TEST_F(StmtTest, DriverCompilesStatementsFromText) {
  // if 0, A, end is one jump over A at level 1.
  ctx()->optimizationLevel = 1;
  std::string text = "if 0, a = 5; end";
  int32_t length = 0;
  int status =
      compileUnit(ctx(), text.data(), int32_t(text.size()), {buffer.get(), Capacity, &length},
                  {.names = names.data(),
                   .variableCount = &variableCount,
                   .maxVariables = MaxVariables,
                   .unitKind = UnitKindEvalText});
  ASSERT_EQ(status, 0);
  Assembler as;
  as.jump("Jump", "END");
  assign(as, 5).label("END").op("End");
  EXPECT_EQ(Code(buffer.get(), buffer.get() + length), as.code());
}

class StmtRun : public ::testing::Test {
 protected:
  StmtRun() : host(1 << 18) {
    EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    resetToBaseFrame(ctx());
  }
  EngineContext* ctx() { return host.ctx(); }

  // Compiles and runs text at base level; its status.
  int run(const std::string& text) {
    int status = host.run([&text](EngineContext* c) {
      return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false,
                               true, true, true, false, false);
    });
    return status != 0 ? status : host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  }

  // The value of a real scalar base variable; NaN when there is none.
  double scalar(const std::string& name) {
    const int32_t* f = frameAt(ctx(), 0);
    const char* table = reinterpret_cast<const char*>(f + FrameHeaderWords + f[FrameNamedSlots]);
    for (int32_t i = 0; i < f[FrameSlotCount]; i++) {
      if (name != std::string(table + 32 * i, strnlen(table + 32 * i, 32))) continue;
      int32_t block = f[FrameHeaderWords + i];
      if (block <= 0) return NAN;
      return loadDouble(variableBlockData(ctx(), block) + 2);
    }
    return NAN;
  }

  TestHost host;
};

TEST_F(StmtRun, LoopsBranchesAndJumps) {
  for (int level : {0, 1, 2, 3, 4}) {
    ctx()->optimizationLevel = level;
    ASSERT_EQ(run("s = 0; for k = 1:6, if k == 3, continue, end, if k == 5, break, end, "
                  "s = s + k; end"),
              0)
        << level;
    EXPECT_EQ(scalar("s"), 7) << level;
    EXPECT_EQ(scalar("k"), 5) << level;
    ASSERT_EQ(run("s = 0; for k = [4 5 6], s = s * 10 + k; end"), 0);
    EXPECT_EQ(scalar("s"), 456) << level;
    ASSERT_EQ(run("n = 0; while 1, n = n + 1; if n >= 4, break, elseif n == 2, n = n + 10; "
                  "else n = n + 0; end, end"),
              0);
    EXPECT_EQ(scalar("n"), 13) << level;
    ASSERT_EQ(run("n = 0; repeat, n = n + 1; if n < 3, continue, end, n = n + 100; until n > 2"),
              0);
    EXPECT_EQ(scalar("n"), 103) << level;
    // break inside a switch leaves the switch value and the loop value.
    ASSERT_EQ(run("s = 0; for k = 1:4, switch k, case 2, s = s + 10; case 3, break; "
                  "otherwise s = s + 1; end, end, t = 1;"),
              0);
    EXPECT_EQ(scalar("s"), 11) << level;
    EXPECT_EQ(scalar("k"), 3) << level;
    ASSERT_EQ(run("for k = 1:10, end"), 0);
    EXPECT_EQ(scalar("k"), 10) << level;
  }
}

TEST_F(StmtRun, TryAndCatch) {
  ASSERT_EQ(run("r = 0; try, error('x'); r = 1; catch e, r = 2; end"), 0);
  EXPECT_EQ(scalar("r"), 2);
  // Without catch an error continues after end.
  ASSERT_EQ(run("r = 0; try, error('x'); r = 1; end, r = r + 5;"), 0);
  EXPECT_EQ(scalar("r"), 5);
  // Errors inside a loop and a switch keep their values when caught.
  ASSERT_EQ(run("s = 0; for k = 1:3, switch k, case 2, try, error('q'); catch, s = s + 10; end, "
                "otherwise s = s + k; end, end"),
            0);
  EXPECT_EQ(scalar("s"), 14);
  // Leaving a try by break removes its handler: a later error is not caught.
  EXPECT_NE(run("r = 0; for k = 1:3, try, break; catch, r = 99; end, end, error('z')"), 0);
  EXPECT_EQ(scalar("r"), 0);
  // ...and restores the handler of the try around the loop.
  ASSERT_EQ(run("r = 0; try, for k = 1:3, try, break; catch, r = 99; end, end, error('z'); "
                "catch, r = r + 1; end"),
            0);
  EXPECT_EQ(scalar("r"), 1);
}

// Compiles text as eval text against a table of eight names; its status.
int compileEvalText(EngineContext* ctx, const std::string& text) {
  std::vector<uint16_t> unit(256);
  std::vector<char> table(32 * 8);
  int32_t count = 0;
  int32_t length = 0;
  return compileUnit(ctx, text.data(), int32_t(text.size()), {unit.data(), 256, &length},
                     {.names = table.data(),
                      .variableCount = &count,
                      .maxVariables = 8,
                      .unitKind = UnitKindEvalText});
}

TEST_F(StmtRun, FailureLineGoesToTheFrame) {
  EXPECT_EQ(run("a = 1;\nb = 2;\nif a\nelse\nelse\nend"), CompileErrorUnexpectedElse);
  EXPECT_EQ(ctx()->errorLine, 5);
  // Compiled while the base frame is current, the frame shows the line.
  ASSERT_EQ(ctx()->frameIndex, 0);
  EXPECT_EQ(compileEvalText(ctx(), "x = 1;\nwhile x\n"), CompileErrorUnboundedConstruct);
  EXPECT_EQ(frameAt(ctx(), 0)[FrameLine], 2);
  EXPECT_EQ(frameAt(ctx(), 0)[FrameFunction], UnitKindEvalText);
  // The message stored while the statement compiles carries its line.
  const char* pending = getErrorRecordText(ctx(), ctx()->pendingErrorRecord);
  ASSERT_NE(pending, nullptr);
  EXPECT_STREQ(pending, "Unbounded language construct 'while' (2)");
  EXPECT_EQ(compileEvalText(ctx(), "x = 1;\ny = 2;\nz = (x + ;\n"), CompileErrorUnrecognizedToken);
  EXPECT_EQ(ctx()->errorLine, 3);
  pending = getErrorRecordText(ctx(), ctx()->pendingErrorRecord);
  ASSERT_NE(pending, nullptr);
  EXPECT_STREQ(pending, "Unrecognized token ';' (3)");
}

// A unit that compiles leaves the current frame's line and function as they
// were: only a failure marks them.
TEST_F(StmtRun, CompiledUnitLeavesTheFrame) {
  int32_t* frame = frameAt(ctx(), 0);
  frame[FrameLine] = 7;
  frame[FrameFunction] = -1;
  ASSERT_EQ(compileEvalText(ctx(), "x = 1;\nif x\n y = (x + 2);\nend\n"), 0);
  EXPECT_EQ(frameAt(ctx(), 0)[FrameLine], 7);
  EXPECT_EQ(frameAt(ctx(), 0)[FrameFunction], -1);
}

}  // namespace stmt_test
