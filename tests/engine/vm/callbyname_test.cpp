// Calls by name or value: built-in records through the call fragment, user
// functions, feval and builtin of names, references, pending calls, and a
// native function that calls a function value and is entered again.
#include "engine/vm/callbyname.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/bytecode/opcodes.h"
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/vm/entry.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp.h"
#include "tests/support/test_host.h"

namespace callbyname_test {

// The native functions are plain function pointers without a fixture to write to, so they record
// in globals, which the fixture's constructor resets for each test.
int nooutCalls = 0;
std::vector<int> solverEntries;  // the input counts the solver saw

// Two outputs, the first (10) on top.
int pair(EngineContext* ctx, int, int, void*) {
  int st = pushRealScalar(ctx, 20);
  return st ? st : pushRealScalar(ctx, 10);
}

int noout(EngineContext*, int, int, void*) {
  nooutCalls++;
  return 0;
}

// solver(f): calls f(1) three times and returns the sum of its results. Its
// state (the running sum) lies above its argument while f runs.
int solver(EngineContext* ctx, int nargin, int, void*) {
  // Entered once with the real input count and again after each call of f with a negative one. It
  // does not run f itself: it prepares the call and returns, and the engine comes back here when f
  // is done.
  solverEntries.push_back(nargin);
  if (nargin >= 0) {
    int st = pushRealScalar(ctx, 0);
    if (st == 0) st = pushRealScalar(ctx, 1);
    // Counted from the top, the stack holds the argument 1 at 0, the running sum at 1 and the
    // function value at 2; hence the position 2, followed by one argument.
    return st ? st : prepareFunctionValueCall(ctx, 2, 1, 1, 1);
  }
  double result = 0, sum = 0;
  // The result of f has taken the place of its argument above the sum, so it must be popped first.
  popRealScalar(ctx, &result);
  popRealScalar(ctx, &sum);
  sum += result;
  // The first entry counts too: at sizes 2 and 3 another call is prepared, and at size 4 the third
  // result has been added.
  if (solverEntries.size() < 4) {
    pushRealScalar(ctx, sum);
    pushRealScalar(ctx, 1);
    return prepareFunctionValueCall(ctx, 2, 1, 1, 1);
  }
  // With the sum already popped, f is on top; it has to go so that the output alone remains.
  popValues(ctx, 1);  // the function value
  return pushRealScalar(ctx, sum);
}

// The numbers after each name agree with what the functions take and give: no inputs and two
// outputs for pair, one input and one output for solver. The row with the null function ends the
// table.
const BuiltinRecord callTable[] = {
    {reinterpret_cast<void*>(&pair), 0, 0, "pair", 0, 0, 2, 2},
    {reinterpret_cast<void*>(&noout), 0, 0, "noout", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&solver), 0, 0, "solver", 1, 1, 1, 1},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

class CallByName : public ::testing::Test {
 protected:
  // Many tests call engine functions directly, outside host.run, where an overflow would come back
  // as an error and not be retried. The block therefore starts larger than the smallest one.
  CallByName() : host(1 << 18) {
    nooutCalls = 0;
    solverEntries.clear();
    EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    EXPECT_EQ(host.registerTable(callTable), 0);
    resetToBaseFrame(ctx());
  }
  EngineContext* ctx() { return host.ctx(); }

  // Defines a function in library lib under the given name, which need not be the one in the
  // text's header, and returns its index, or -1 if nothing set it.
  int32_t define(const std::string& text, const char* name, int32_t lib = 0) {
    int32_t index = -1;
    EXPECT_EQ(defineFunctionFromText(ctx(), name, nullptr, lib, text.data(), int32_t(text.size()),
                                     1, false, &index),
              0);
    return index;
  }
  // The call functions only set a call up; this runs it, and results are on the stack after it.
  int execute() {
    return host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  }
  // Text at base level, run to its end.
  int runText(const std::string& text) {
    int st = host.run([&text](EngineContext* c) {
      return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false,
                               true, true, true, false, false);
    });
    return st ? st : execute();
  }
  // Position 0 is the top of the stack and higher positions lie below it. Meaningful only when the
  // top is a real scalar.
  double top() { return loadDouble(dataAt(ctx(), 0)); }

  TestHost host;
};

TEST_F(CallByName, SurplusOutputsOfABuiltinAreDropped) {
  int32_t before = ctx()->descTop;
  ASSERT_EQ(callFunctionByName(ctx(), "pair", 0, 0, 1, false, false, false), 0);
  host.move();  // the call is set up in the block, by offsets
  ASSERT_EQ(execute(), 0);
  // One value takes three descriptor words, so the rise by 3 means that exactly one result was
  // left.
  EXPECT_EQ(ctx()->descTop, before + 3);
  EXPECT_EQ(top(), 10);  // the first output stays
  ASSERT_EQ(callFunctionByName(ctx(), "pair", 0, 0, 2, false, false, false), 0);
  ASSERT_EQ(execute(), 0);
  EXPECT_EQ(top(), 10);
  EXPECT_EQ(loadDouble(dataAt(ctx(), 1)), 20);
}

TEST_F(CallByName, ABuiltinWithoutOutputsGivesTheVoidValue) {
  // Asking for -1 outputs accepts a function that gives none, while asking for 1 below is refused
  // during set-up, before noout runs.
  ASSERT_EQ(callFunctionByName(ctx(), "noout", 0, 0, -1, false, false, false), 0);
  ASSERT_EQ(execute(), 0);
  EXPECT_EQ(nooutCalls, 1);
  EXPECT_EQ(valueFlags(ctx(), 0), ValueFlagVoid);
  EXPECT_EQ(callFunctionByName(ctx(), "noout", 0, 0, 1, false, false, false), ErrorTooManyArgout);
}

TEST_F(CallByName, CoreFunctionsByName) {
  ASSERT_EQ(pushRealScalar(ctx(), 0), 0);
  ASSERT_EQ(callFunctionByName(ctx(), "cos", 0, 1, -1, false, false, false), 0);
  ASSERT_EQ(execute(), 0);
  EXPECT_EQ(top(), 1);
}

TEST_F(CallByName, UserFunctionsWithInputsAndOutputs) {
  define("function [s, d] = sd(a, b)\n  s = a + b;\n  d = a - b;\nendfunction\n", "sd");
  ASSERT_EQ(pushRealScalar(ctx(), 5), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 3), 0);
  ASSERT_EQ(callFunctionByName(ctx(), "sd", 0, 2, 2, false, false, false), 0);
  // The set-up has already moved the run position into the function's code; execute continues from
  // there.
  EXPECT_EQ(ctx()->runPosition.kind, CodeLocationCodeArea);
  ASSERT_EQ(execute(), 0);
  // For 5 and 3 the first output s = 8 is on top and d = 2 is below it.
  EXPECT_EQ(top(), 8);
  EXPECT_EQ(loadDouble(dataAt(ctx(), 1)), 2);
}

TEST_F(CallByName, UnknownNamesAndTheUserOnlyFlag) {
  EXPECT_EQ(callFunctionByName(ctx(), "ghost", 0, 0, 1, false, false, false),
            ErrorUndefinedFunction);
  // noout exists as a built-in, but the first flag restricts the search to user functions, and the
  // failure then has a different code from that of an unknown name.
  EXPECT_EQ(callFunctionByName(ctx(), "noout", 0, 0, -1, true, false, false),
            ErrorUndefinedFunOrVar);
}

TEST_F(CallByName, BuiltinReachesTheBuiltinThatAUserFunctionShadows) {
  define("function r = noout()\n  r = 5;\nendfunction\n", "noout");
  // The assignment needs an output, which only the user function gives; the count of 1 shows that
  // just the second statement reached the native one.
  ASSERT_EQ(runText("x = noout();\nbuiltin('noout');"), 0);
  EXPECT_EQ(nooutCalls, 1);
  EXPECT_EQ(host.err, "");
}

TEST_F(CallByName, AReferenceKeepsTheLibraryItWasMadeIn) {
  int32_t lib = -1;
  ASSERT_EQ(findOrAddLibrary(ctx(), "refs", -1, true, &lib), 0);
  define("function r = lf()\n  r = 7;\nendfunction\n", "lf", lib);
  ASSERT_EQ(pushFunctionReference(ctx(), "lf", 2, lib), 0);
  int32_t length = 0;
  const char* name = getFunctionReferenceName(dataAt(ctx(), 0), &length);
  EXPECT_EQ(std::string(name, size_t(length)), "lf");
  EXPECT_EQ(getFunctionReferenceLibrary(dataAt(ctx(), 0)), lib);
  // The argument count includes the function value itself, so 1 means a call without inputs.
  ASSERT_EQ(callFunctionArgument(ctx(), false, 0, 1, 1, false), 0);
  ASSERT_EQ(execute(), 0);
  EXPECT_EQ(top(), 7);
  // By name from the base library it is not visible.
  ASSERT_EQ(pushByteString(ctx(), 2, "lf"), 0);
  EXPECT_EQ(callFunctionArgument(ctx(), false, 0, 1, 1, false), ErrorUndefinedFunction);
}

TEST_F(CallByName, APendingCallPassesItsValueFirst) {
  define("function r = minus(a, b)\n  r = a - b;\nendfunction\n", "minus2");
  NameKey key = lookupNameKey(ctx(), "minus2", 6);
  ASSERT_LT(key, 0);
  // Builds a pending call by hand: the value 5 and a marker holding the function's key are packed
  // into a two-element list, whose descriptor is then relabelled as a pending call.
  ASSERT_EQ(pushRealScalar(ctx(), 5), 0);
  ASSERT_EQ(pushResumeMarker(ctx(), key), 0);
  ASSERT_EQ(buildListOrStruct(ctx(), 2, false, nullptr, 0), 0);
  int32_t* d = descriptorAt(ctx(), 0);
  d[0] = ValueFlagTypedBlock;
  d[2] = BlockKindPendingCall;
  ASSERT_EQ(pushRealScalar(ctx(), 3), 0);
  ASSERT_EQ(callFunctionArgument(ctx(), false, 0, 2, 1, false), 0);
  ASSERT_EQ(execute(), 0);
  // 5 - 3 = 2 shows that the stored value came first; the other order would give -2.
  EXPECT_EQ(top(), 2);
  // Anything else is not a pending call.
  char name[33];
  // The top is now the plain number 2 left by the call.
  EXPECT_EQ(takePendingCallName(ctx(), 0, name, &key), ErrorIllegal);
}

TEST_F(CallByName, FunctionValueErrors) {
  // With a count of 0 there is not even a function value to call.
  EXPECT_EQ(callFunctionArgument(ctx(), false, 0, 0, 1, false), ErrorTooFewArgin);
  ASSERT_EQ(pushRealScalar(ctx(), 3), 0);
  EXPECT_EQ(callFunctionArgument(ctx(), false, 0, 1, 1, false), ErrorWrongType);
  // A refused call leaves its function value on the stack, so each case removes it before pushing
  // the next.
  popValues(ctx(), 1);
  ASSERT_EQ(pushByteString(ctx(), 0, ""), 0);
  EXPECT_EQ(callFunctionArgument(ctx(), false, 0, 1, 1, false), ErrorNullName);
  EXPECT_EQ(prepareFunctionValueCall(ctx(), 0, 0, 1, 1), ErrorNullName);
  popValues(ctx(), 1);
  // 40 letters are more than a 32-byte name slot holds; the name must be reported as not found and
  // not be cut short.
  std::string longName(40, 'a');
  ASSERT_EQ(pushByteString(ctx(), int(longName.size()), longName.c_str()), 0);
  EXPECT_EQ(prepareFunctionValueCall(ctx(), 0, 0, 1, 1), ErrorFunctionNotFound);
  // builtin never takes a function reference.
  popValues(ctx(), 1);
  ASSERT_EQ(pushFunctionReference(ctx(), "cos", 3, 0), 0);
  EXPECT_EQ(callFunctionArgument(ctx(), true, 0, 1, 1, false), ErrorWrongType);
}

TEST_F(CallByName, ANativeIsEnteredAgainAfterEachCall) {
  define("function r = inc(x)\n  r = x + 1;\nendfunction\n", "inc");
  ASSERT_EQ(runText("y = solver('inc');"), 0);
  EXPECT_EQ(host.err, "");
  // The first entry sees the input count 1, the later ones its complement ~1, which is -2; the
  // sign is what solver tells them apart by. Each inc(1) gives 2, so y is 6.
  EXPECT_EQ(solverEntries, (std::vector<int>{1, ~1, ~1, ~1}));
  ASSERT_EQ(runText("disp(y)"), 0);
  EXPECT_EQ(host.out, "         6\n");
}

TEST_F(CallByName, AnOperatorOnAnObjectRunsItsClassMethod) {
  std::string text = "function r = pt::plus(a, b)\n  r = 40 + b;\nendfunction\n";
  int32_t index = -1;
  // Called directly because define() passes no class name, and here plus must belong to class pt.
  ASSERT_EQ(defineFunctionFromText(ctx(), "plus", "pt", 0, text.data(), int32_t(text.size()), 1,
                                   false, &index),
            0);
  NameKey pt = lookupNameKey(ctx(), "pt", 2);
  commitPush(ctx(), ValueFlagContainer, 0, pt);  // an object of class pt, no fields
  ASSERT_EQ(pushRealScalar(ctx(), 2), 0);
  // A fragment of one instruction, run with two operands from the stack and one result. 40 + 2 =
  // 42 can only come from the method, which ignores the object.
  const uint16_t code[] = {uint16_t(OpcodePlus)};
  ASSERT_EQ(runCodeFragment(ctx(), code, 1, 2, 1, 0, 0, false), 0);
  ASSERT_EQ(execute(), 0);
  EXPECT_EQ(host.err, "");
  EXPECT_EQ(top(), 42);
  // A class without the method: the operation is an undefined function.
  NameKey other = 0;
  ASSERT_EQ(internName(ctx(), "other", 5, 32, &other), 0);
  commitPush(ctx(), ValueFlagContainer, 0, other);
  ASSERT_EQ(pushRealScalar(ctx(), 2), 0);
  // Setting the fragment up succeeds even so; the method is looked up when the instruction
  // executes, and the message names class and operator.
  ASSERT_EQ(runCodeFragment(ctx(), code, 1, 2, 1, 0, 0, false), 0);
  EXPECT_EQ(execute(), ErrorUndefinedFunction);
  EXPECT_NE(host.err.find("other::plus"), std::string::npos) << host.err;
}

TEST_F(CallByName, AQueuedPackedCallRunsBeforeTheNextInstruction) {
  // The buffer: the count, then the packed function value (a name).
  ASSERT_EQ(pushByteString(ctx(), 5, "noout"), 0);
  int cells = 0;
  ASSERT_EQ(getPackedValueSize(ctx(), 0, &cells), 0);
  // One word more than the packed value needs; the leading count stays 0, as noout takes no
  // inputs.
  std::vector<uint64_t> buffer(size_t(cells) + 1, 0);
  ASSERT_EQ(copyValueToBuffer(ctx(), 0, buffer.data() + 1), 0);
  popValues(ctx(), 1);
  // The queue entry keeps a pointer to the buffer, so the vector must live until the queued call
  // has run. The stack value is already popped, so the call depends on the copy alone.
  ctx()->callQueue[0] = CallQueueEntry{nullptr, buffer.data()};
  ctx()->callQueueLength = 1;
  // The text does not mention noout; executing any statement gives the interpreter the chance to
  // take the queued call.
  ASSERT_EQ(runText("x = 1;"), 0);
  EXPECT_EQ(nooutCalls, 1);
  EXPECT_EQ(ctx()->callQueueLength, 0);
}

TEST_F(CallByName, Str2funMakesAReference) {
  ASSERT_EQ(pushByteString(ctx(), 4, "@sin"), 0);
  // Replaces the string at the given position by the reference; the leading @ is not part of the
  // name, hence the length 3 below.
  ASSERT_EQ(str2fun(ctx(), 0), 0);
  ASSERT_EQ(valueInfo(ctx(), 0), BlockKindFunctionReference);
  int32_t length = 0;
  EXPECT_EQ(std::string(getFunctionReferenceName(dataAt(ctx(), 0), &length), 3), "sin");
  EXPECT_EQ(length, 3);
  ASSERT_EQ(pushByteString(ctx(), 0, ""), 0);
  EXPECT_EQ(str2fun(ctx(), 0), ErrorNullName);
}

TEST_F(CallByName, DiscardingAnEvaluationFrame) {
  int32_t results = 0;
  // The expression is compiled but never executed: results is the number of values it would give,
  // and its evaluation frame stays open until it is discarded.
  ASSERT_EQ(host.run([&results](EngineContext* c) {
    return compileExpressionText(c, "1 + 2", -1, &results);
  }),
            0);
  EXPECT_EQ(results, 1);
  int32_t frames = ctx()->frameIndex;
  ASSERT_EQ(discardEvaluationFrame(ctx()), 0);
  EXPECT_LT(ctx()->frameIndex, frames);
}

}  // namespace callbyname_test
