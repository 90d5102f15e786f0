// The services extensions reach through the API table: posting to the call
// queue, packed calls, named objects, and the safe-code check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/bytecode/opcodes.h"
#include "engine/core/args.h"
#include "engine/core/callqueue.h"
#include "engine/core/frames.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/entry.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp.h"
#include "tests/support/test_host.h"

namespace extension_test {

std::vector<double> received;          // arguments seen by "take2", in order
std::vector<EngineContext*> contexts;  // contexts the queued callback ran in

int take2(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 2) return ErrorBadArgument;
  double a = 0, b = 0;
  popRealScalar(ctx, &b);
  popRealScalar(ctx, &a);
  received.push_back(a);
  received.push_back(b);
  return 0;
}

int one(EngineContext* ctx, int, int, void*) { return pushRealScalar(ctx, 1); }

void note(EngineContext* ctx, void*) { contexts.push_back(ctx); }

const BuiltinRecord extensionTable[] = {
    {reinterpret_cast<void*>(&take2), 0, 0, "take2", 2, 2, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// Records around section markers, and a restricted record that shadows a
// whitelisted core function.
const BuiltinRecord sectionTable[] = {
    {reinterpret_cast<void*>(&one), 0, -1, "early", 0, 1, 1, 1},
    {nullptr, 0, 0, "!Open", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&one), 0, -1, "late", 0, 1, 1, 1},
    {nullptr, 0, 0, "@Host", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&one), 0, 0, "zeros", 0, 2, 1, 1},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

class Extension : public ::testing::Test {
 protected:
  Extension() : host(1 << 18) {
    received.clear();
    contexts.clear();
    EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    EXPECT_EQ(host.registerTable(extensionTable), 0);
    resetToBaseFrame(ctx());
  }
  EngineContext* ctx() { return host.ctx(); }

  int runText(const std::string& text) {
    int st = host.run([&text](EngineContext* c) {
      return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false,
                               true, true, true, false, false);
    });
    return st ? st : host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  }

  // Whether the text, compiled ready to run, is safe; the code goes again.
  // An expression is compiled in a frame of its own, a statement at base
  // level (where variables are seen).
  bool safe(const char* text, bool statement = false) {
    int32_t before = ctx()->descTop;
    int32_t results = 0;
    EXPECT_EQ(host.run([text, statement, &results](EngineContext* c) {
      if (!statement) return compileExpressionText(c, text, -1, &results);
      return compileAndRunText(c, text, int32_t(std::strlen(text)), 0, false, false, 0, false, true,
                               true, true, false, false);
    }),
              0)
        << text;
    bool answer = isCompiledCodeSafe(ctx());
    EXPECT_EQ(ctx()->runPosition.nestedRun, answer ? 1 : 0) << text;
    if (statement) {
      unwindFramesToMark(ctx(), 0);  // the base frame may have gained "ans"
    } else {
      EXPECT_EQ(discardEvaluationFrame(ctx()), 0);
      EXPECT_EQ(ctx()->descTop, before) << text;
    }
    return answer;
  }

  TestHost host;
};

TEST_F(Extension, EveryApiSlotIsSet) {
  for (int i = 0; i < EngineApiSlotCount; i++) EXPECT_NE(ctx()->api[i], nullptr) << i;
  EXPECT_EQ(ctx()->api[8], reinterpret_cast<EngineApiFn>(&isCompiledCodeSafe));
  EXPECT_EQ(ctx()->api[117], reinterpret_cast<EngineApiFn>(&findNamedObject));
  EXPECT_EQ(ctx()->api[118], reinterpret_cast<EngineApiFn>(&getCallQueueInterface));
  EXPECT_EQ(ctx()->api[119], reinterpret_cast<EngineApiFn>(&measureQueuedCall));
  EXPECT_EQ(ctx()->api[120], reinterpret_cast<EngineApiFn>(&packQueuedCall));
}

TEST_F(Extension, SixteenPostsThenFullUntilATurnTakesOne) {
  CallQueueInterface iface;
  ASSERT_EQ(getCallQueueInterface(ctx(), &iface), 0);
  for (int i = 0; i < CallQueueCapacity; i++)
    EXPECT_TRUE(iface.queueNativeCall(iface, note, nullptr)) << i;
  EXPECT_FALSE(iface.queueNativeCall(iface, note, nullptr));
  EXPECT_EQ(ctx()->callQueueLength, CallQueueCapacity);
  // One instruction: the turn before it takes the oldest entry.
  const uint16_t code[] = {uint16_t(OpcodeNop)};
  ASSERT_EQ(runCodeFragment(ctx(), code, 1, 0, 0, 0, 0, false), 0);
  ASSERT_EQ(executeBytecode(ctx(), 0), 0);
  EXPECT_LT(ctx()->callQueueLength, CallQueueCapacity);
  EXPECT_TRUE(iface.queueNativeCall(iface, note, nullptr));
}

EngineContext* resolvedContext = nullptr;
EngineContext* resolveToOther(void*) { return resolvedContext; }

TEST_F(Extension, APostThroughAResolverRunsInTheContextItNames) {
  TestHost other(1 << 16);
  resolvedContext = other.ctx();
  setCallQueueResolver(ctx(), resolveToOther, nullptr);
  CallQueueInterface iface;
  ASSERT_EQ(getCallQueueInterface(ctx(), &iface), 0);
  EXPECT_EQ(iface.resolver, &resolveToOther);
  ASSERT_TRUE(iface.queueNativeCall(iface, note, nullptr));
  EXPECT_EQ(ctx()->callQueueLength, 0);
  ASSERT_EQ(other.ctx()->callQueueLength, 1);
  const uint16_t code[] = {uint16_t(OpcodeNop)};
  ASSERT_EQ(runCodeFragment(other.ctx(), code, 1, 0, 0, 0, 0, false), 0);
  ASSERT_EQ(executeBytecode(other.ctx(), 0), 0);
  EXPECT_EQ(contexts, std::vector<EngineContext*>{other.ctx()});
}

TEST_F(Extension, APackedCallRunsAtTheNextTurn) {
  // take2(3, 4) packed from the stack: the function value and two arguments.
  int32_t before = ctx()->descTop;
  ASSERT_EQ(pushFunctionReference(ctx(), "take2", 5, 0), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 3), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 4), 0);
  int size = 0;
  ASSERT_EQ(measureQueuedCall(ctx(), 2, 2, &size), 0);
  int cells = 0, total = 0;
  for (int p = 0; p < 3; p++) {
    ASSERT_EQ(getPackedValueSize(ctx(), p, &cells), 0);
    total += cells;
  }
  EXPECT_EQ(size, 32 * total);
  std::vector<uint64_t> buffer(size_t(size) / 8, 0xAAAAAAAAAAAAAAAAu);
  CallQueueInterface iface{};
  ASSERT_EQ(packQueuedCall(ctx(), 2, 2, &iface, buffer.data()), 0);
  EXPECT_EQ(buffer[0], 2u);  // the count, an int32 in the low half
  popValues(ctx(), 3);
  ASSERT_TRUE(iface.queuePackedCall(iface, buffer.data()));
  ASSERT_EQ(runText("x = 1;"), 0);
  EXPECT_EQ(received, (std::vector<double>{3, 4}));

  // A call that cannot start (one argument too few) is unwound: the program goes on with its
  // stack intact.
  ASSERT_EQ(pushByteString(ctx(), 5, "take2"), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  std::vector<uint64_t> failing(64, 0);
  ASSERT_EQ(packQueuedCall(ctx(), 1, 1, &iface, failing.data()), 0);
  popValues(ctx(), 2);
  ASSERT_TRUE(iface.queuePackedCall(iface, failing.data()));
  before = ctx()->descTop;
  const uint16_t code[] = {uint16_t(OpcodeNop)};
  ASSERT_EQ(runCodeFragment(ctx(), code, 1, 0, 0, 0, 0, false), 0);
  ASSERT_EQ(executeBytecode(ctx(), 0), 0);
  EXPECT_EQ(ctx()->callQueueLength, 0);
  EXPECT_EQ(ctx()->descTop, before);
}

// Packs a call of the function `name` with the scalar arguments and posts it.
void postPackedCall(EngineContext* ctx, const char* name, std::vector<double> args,
                    std::vector<uint64_t>* buffer) {
  ASSERT_EQ(pushFunctionReference(ctx, name, int(std::strlen(name)), 0), 0);
  for (double a : args) ASSERT_EQ(pushRealScalar(ctx, a), 0);
  int n = int(args.size()), size = 0;
  ASSERT_EQ(measureQueuedCall(ctx, n, n, &size), 0);
  buffer->assign(size_t(size) / 8, 0);
  CallQueueInterface iface{};
  ASSERT_EQ(packQueuedCall(ctx, n, n, &iface, buffer->data()), 0);
  popValues(ctx, n + 1);
  ASSERT_TRUE(iface.queuePackedCall(iface, buffer->data()));
}

// A queued call of a Nuvex function that fails, at any depth of its calls,
// unwinds to where it started: the program that was running goes on with
// its values, and its own try never sees the error.
TEST_F(Extension, AFailingQueuedFunctionLeavesTheProgramRunning) {
  const char* const functions[][2] = {
      {"boom", "function boom(x)\n  error('queued %d', x);\n"},
      {"deeper", "function deeper(x)\n  y = x + 1;\n  boom(y);\n"},
      {"fine", "function fine(x)\n  disp(x);\n"},
  };
  for (const auto& f : functions)
    ASSERT_EQ(defineFunctionFromText(ctx(), f[0], nullptr, 0, f[1], int32_t(std::strlen(f[1])), 1,
                                     false, nullptr),
              0);
  struct Case {
    const char* function;
    const char* program;
    const char* out;
  };
  const Case cases[] = {
      {"boom", "x = 1; y = 2; z = x + y; disp(z)", "         3\n"},
      {"deeper", "x = 1; y = 2; z = x + y; disp(z)", "         3\n"},
      // The program's own handler is not the queued call's.
      {"boom", "try, z = 5; disp(z), catch, disp('caught'), end", "         5\n"},
      {"deeper", "for k = 1:3, s(k) = k; end, disp(sum(s))", "         6\n"},
      // A call that succeeds runs as before.
      {"fine", "x = 1; y = 2; disp(x + y)", "         7\n         3\n"},
  };
  for (const Case& c : cases) {
    host.out.clear();
    host.err.clear();
    std::vector<uint64_t> buffer;
    postPackedCall(ctx(), c.function, {7}, &buffer);
    EXPECT_EQ(runText(c.program), 0) << c.function << ": " << c.program;
    EXPECT_EQ(host.out, c.out) << c.function << ": " << c.program;
    EXPECT_EQ(host.err, "");
    EXPECT_EQ(ctx()->callQueueLength, 0);
    EXPECT_EQ(ctx()->frameIndex, 0);  // nothing but the base frame is left
  }
  // The failure is the last error, as a caught one would be.
  host.out.clear();
  ASSERT_EQ(runText("disp(lasterr)"), 0);
  EXPECT_EQ(host.out, "queued 8\n");
}

TEST_F(Extension, NamedObjects) {
  int first = 1, second = 2;
  ASSERT_EQ(registerNamedObject(ctx(), "first", &first), 0);
  EXPECT_EQ(registerNamedObject(ctx(), "first", &second), ErrorInit);
  EXPECT_EQ(registerNamedObject(ctx(), "nothing", nullptr), 0);
  EXPECT_EQ(findNamedObject(ctx(), "nothing"), nullptr);
  EXPECT_EQ(findNamedObject(ctx(), "First"), nullptr);
  ASSERT_EQ(registerNamedObject(ctx(), "second", &second), 0);
  // A later table and a move of the block keep them findable.
  ASSERT_EQ(host.registerTable(sectionTable), 0);
  host.move();
  EXPECT_EQ(findNamedObject(ctx(), "first"), &first);
  EXPECT_EQ(findNamedObject(ctx(), "second"), &second);
  ASSERT_TRUE(host.grow(ErrorDataOverflow));
  EXPECT_EQ(findNamedObject(ctx(), "second"), &second);
  // The data stack still works where it now begins.
  ASSERT_EQ(runText("z = 40 + 2;"), 0);
}

TEST_F(Extension, SafeCompiledCode) {
  const std::string text = "function y = userfn(x)\ny = x;\n";
  ASSERT_EQ(defineFunctionFromText(ctx(), "userfn", nullptr, 0, text.data(), int32_t(text.size()),
                                   1, false, nullptr),
            0);
  ASSERT_EQ(runText("x = 3;"), 0);
  struct Case {
    const char* text;
    bool statement;
    bool safe;
  };
  const Case cases[] = {
      {"1 + 2*pi", false, true},   {"zeros(2)'", false, true},   {"int8([1 2])", false, true},
      {"[1 2; 3 4]", false, true}, {"disp(1)", true, false},     {"x + 1;", true, false},
      {"userfn(1)", false, false}, {"take2(1, 2)", true, false}, {"rand(2)", false, false},
  };
  for (const Case& k : cases) EXPECT_EQ(safe(k.text, k.statement), k.safe) << k.text;

  // Records are judged by their sections; one shadowing a core function is
  // not that function.
  ASSERT_EQ(host.registerTable(sectionTable), 0);
  EXPECT_TRUE(safe("late(1)"));
  EXPECT_FALSE(safe("early(1)"));
  EXPECT_FALSE(safe("zeros(2)"));
}

}  // namespace extension_test
