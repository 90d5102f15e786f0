// Inline and anonymous functions: the generated definition, the parameter
// chosen from the text, captured values packed behind the text, argument
// errors, and calls of the values made.
#include "engine/vm/inline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/core/containers.h"
#include "engine/core/frames.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/interp.h"
#include "tests/support/test_host.h"

namespace inline_test {

TEST(InlineParameter, NearestStandaloneLetterToX) {
  struct Case {
    const char* text;
    const char* excluded;
    char chosen;
  };
  const Case cases[] = {
      {"sin(t)*y", nullptr, 'y'},                     // y is nearer to x than t
      {"x1+1", nullptr, 'x'},                         // a digit does not disqualify
      {"ab+c", nullptr, 'c'},                         // letters of a longer name are no candidates
      {"i+j*2", nullptr, 'x'},                        // i and j are the imaginary unit
      {"w+y", nullptr, 'w'},                          // a tie goes to the earlier one
      {"42", nullptr, 'x'},       {"a+1", "a", 'x'},  // a captured variable is taken already
      {"a*z+b", "a", 'z'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chooseInlineParameter(c.text, int32_t(std::strlen(c.text)), c.excluded), c.chosen)
        << c.text;
}

// Stand-ins that let the trailing-true form compile; never called here.
int stub(EngineContext*, int, int, void*) { return 1000; }
const BuiltinRecord stubTable[] = {
    {reinterpret_cast<void*>(&stub), 0, 0, "apply", 2, 3, 0, 64},
    {reinterpret_cast<void*>(&stub), 0, 0, "g", 0, 3, 0, 64},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

class InlineFunctions : public ::testing::Test {
 protected:
  explicit InlineFunctions(int64_t area = 1 << 18) : host(area) {
    EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    EXPECT_EQ(host.registerTable(stubTable), 0);
    resetToBaseFrame(ctx());
  }
  EngineContext* ctx() { return host.ctx(); }

  void text(const char* s) {
    ASSERT_EQ(host.run([s](EngineContext* c) { return pushByteString(c, int(std::strlen(s)), s); }),
              0);
  }
  // A struct of scalar fields, in order.
  void captured(const std::vector<std::pair<const char*, double>>& fields) {
    bool first = true;
    for (const auto& [name, value] : fields) {
      ASSERT_EQ(pushRealScalar(ctx(), value), 0);
      ASSERT_EQ(buildListOrStruct(ctx(), 1, !first, name, int(std::strlen(name))), 0);
      first = false;
    }
  }
  int make(int nargin) {
    return host.run([nargin](EngineContext* c) { return inlineBuiltin(c, 0, nargin); });
  }
  std::string storedText() {
    const char* t = nullptr;
    int length = 0;
    EXPECT_EQ(getInlineFunctionParts(ctx(), 0, nullptr, &t, &length, nullptr), 0);
    return t ? std::string(t, size_t(length)) : std::string();
  }
  bool hasCaptured() {
    const void* packed = nullptr;
    EXPECT_EQ(getInlineFunctionParts(ctx(), 0, nullptr, nullptr, nullptr, &packed), 0);
    return packed != nullptr;
  }
  // The packed captured value's header.
  PackedValueHeader capturedHeader() {
    const void* packed = nullptr;
    PackedValueHeader h{};
    EXPECT_EQ(getInlineFunctionParts(ctx(), 0, nullptr, nullptr, nullptr, &packed), 0);
    if (packed) std::memcpy(&h, packed, sizeof h);
    return h;
  }
  // Calls the function value below the top nargin values for one result.
  int call(int nargin) {
    int st = callFunctionArgument(ctx(), false, 0, nargin + 1, 1, false);
    if (st) return st;
    return host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  }
  double top() { return loadDouble(dataAt(ctx(), 0)); }

  TestHost host;
};

TEST_F(InlineFunctions, GeneratedDefinitions) {
  int32_t base = ctx()->descTop;
  text("x^2");
  ASSERT_EQ(make(1), 0);
  EXPECT_EQ(storedText(), "function y=f(x);y=x^2;");
  EXPECT_FALSE(hasCaptured());
  EXPECT_EQ(ctx()->descTop, base + 3);  // the arguments are replaced by the value
  popValues(ctx(), 1);

  text("t*y");
  text("t");
  text("y");
  ASSERT_EQ(make(3), 0);
  EXPECT_EQ(storedText(), "function y=f(t,y);y=t*y;");
  popValues(ctx(), 1);

  // Several captured values arrive as one list and are dealt out.
  text("a*x+b");
  text("x");
  captured({{"a", 2}, {"b", 3}});
  ASSERT_EQ(make(3), 0);
  EXPECT_EQ(storedText(), "function y=f(_,x);(a,b)=deal(_{:});y=a*x+b;");
  ASSERT_TRUE(hasCaptured());
  EXPECT_EQ(capturedHeader().flags, ValueFlagContainer);
  EXPECT_EQ(capturedHeader().info, ContainerKindList);
  popValues(ctx(), 1);

  // One captured value is a parameter of its own name: no deal line.
  text("a*x+2");
  text("x");
  captured({{"a", 2}});
  ASSERT_EQ(make(3), 0);
  EXPECT_EQ(storedText(), "function y=f(a,x);y=a*x+2;");
  EXPECT_EQ(capturedHeader().flags, 0);  // the plain scalar itself
  EXPECT_EQ(capturedHeader().cellCount, 1);
  popValues(ctx(), 1);

  // The last parameter named _N makes the captured values' parameter _N+1.
  text("a+b+_9");
  text("_");
  text("_9");
  captured({{"a", 1}, {"b", 1}});
  ASSERT_EQ(make(4), 0);
  EXPECT_EQ(storedText(), "function y=f(_10,_,_9);(a,b)=deal(_10{:});y=a+b+_9;");
  popValues(ctx(), 1);
  text("a+b");
  text("_3");
  text("_");
  captured({{"a", 1}, {"b", 1}});
  ASSERT_EQ(make(4), 0);
  EXPECT_EQ(storedText(), "function y=f(_1,_3,_);(a,b)=deal(_1{:});y=a+b;");
  popValues(ctx(), 1);

  // A struct without fields captures nothing.
  text("x+1");
  text("x");
  ASSERT_EQ(buildListOrStruct(ctx(), 0, false, "", 0), 0);
  ASSERT_EQ(make(3), 0);
  EXPECT_EQ(storedText(), "function y=f(x);y=x+1;");
  EXPECT_FALSE(hasCaptured());
  popValues(ctx(), 1);
  EXPECT_EQ(ctx()->descTop, base);
}

TEST_F(InlineFunctions, TrailingTruePassesEveryOutputOfTheCall) {
  text("g(x,1)");
  text("x");
  ASSERT_EQ(pushLogicalScalar(ctx(), 1), 0);
  ASSERT_EQ(make(3), 0);
  EXPECT_EQ(storedText(), "function varargout=f(x);varargout=apply(@g,{x,1},nargout);");
  popValues(ctx(), 1);

  // False asks for the plain form.
  text("g(x,1)");
  text("x");
  ASSERT_EQ(pushLogicalScalar(ctx(), 0), 0);
  ASSERT_EQ(make(3), 0);
  EXPECT_EQ(storedText(), "function y=f(x);y=g(x,1);");
  popValues(ctx(), 1);

  // A body without arguments calls its function with none.
  text("gg");
  ASSERT_EQ(pushLogicalScalar(ctx(), 1), 0);
  ASSERT_EQ(make(2), 0);
  EXPECT_EQ(storedText(), "function varargout=f(x);varargout=apply(@gg,{},nargout);");
  popValues(ctx(), 1);
}

TEST_F(InlineFunctions, ArgumentErrorsLeaveTheArguments) {
  struct Case {
    std::vector<const char*> texts;
    bool numberFirst;
    int status;
  };
  const Case cases[] = {
      {{"  % only a comment"}, false, ErrorBadArgument},
      {{""}, false, ErrorBadArgument},
      {{"function y=f(x);y=x;", "x"}, false, ErrorTooManyArgin},
      {{"x"}, true, ErrorWrongType},
  };
  for (const Case& c : cases) {
    int32_t base = ctx()->descTop;
    if (c.numberFirst) {
      ASSERT_EQ(pushRealScalar(ctx(), 3), 0);
    }
    for (const char* t : c.texts) text(t);
    int n = int(c.texts.size()) + (c.numberFirst ? 1 : 0);
    EXPECT_EQ(make(n), c.status);
    EXPECT_EQ(ctx()->descTop, base + 3 * n);
    popValues(ctx(), n);
  }
}

TEST_F(InlineFunctions, ACompileErrorOfTheTrailingTrueFormIsAnInlineError) {
  // Not a call: the arguments would be cut.
  for (const char* body : {"g(x", "g(x)+1"}) {
    text(body);
    ASSERT_EQ(pushLogicalScalar(ctx(), 1), 0);
    EXPECT_EQ(make(2), 151) << body;
    popValues(ctx(), 2);
  }
  text("g(x,)");
  ASSERT_EQ(pushLogicalScalar(ctx(), 1), 0);
  EXPECT_EQ(make(2), 151);
  popValues(ctx(), 2);
  text("x+*");
  EXPECT_NE(make(1), 0);
  popValues(ctx(), 1);
}

TEST_F(InlineFunctions, CallsPassCapturedValuesFirst) {
  text("x-a");
  text("x");
  captured({{"a", 4}});
  ASSERT_EQ(make(3), 0);
  host.move();  // the value is self-contained
  ASSERT_EQ(pushRealScalar(ctx(), 10), 0);
  ASSERT_EQ(call(1), 0);
  EXPECT_EQ(top(), 6);
  popValues(ctx(), 1);

  // A complete definition receives the captured struct as it was given.
  text("function y=f(s,x);y=s.k*x;");
  captured({{"k", 7}});
  ASSERT_EQ(make(2), 0);
  EXPECT_EQ(storedText(), "function y=f(s,x);y=s.k*x;");
  ASSERT_EQ(pushRealScalar(ctx(), 3), 0);
  ASSERT_EQ(call(1), 0);
  EXPECT_EQ(top(), 21);
}

TEST_F(InlineFunctions, WrongArgumentCounts) {
  text("x^2");
  ASSERT_EQ(make(1), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 1), 0);
  ASSERT_EQ(pushRealScalar(ctx(), 2), 0);
  EXPECT_EQ(callFunctionArgument(ctx(), false, 0, 3, 1, false), ErrorTooManyArgin);
  popValues(ctx(), 1);
  EXPECT_EQ(callFunctionArgument(ctx(), false, 0, 2, 2, false), ErrorTooManyArgout);
}

// From the smallest block: every overflow on the way is retried with the
// arguments as they were.
class InlineInASmallBlock : public InlineFunctions {
 protected:
  InlineInASmallBlock() : InlineFunctions(EngineMinimumAreaBytes) {}
};

TEST_F(InlineInASmallBlock, GrowsAndRetries) {
  std::string body = "a";
  for (int i = 0; i < 60; i++) body += "+x*" + std::to_string(i);
  text(body.c_str());
  text("x");
  captured({{"a", 3}});
  ASSERT_EQ(make(3), 0);
  EXPECT_EQ(storedText(), "function y=f(a,x);y=" + body + ";");
  ASSERT_EQ(pushRealScalar(ctx(), 0), 0);
  ASSERT_EQ(call(1), 0);
  EXPECT_EQ(top(), 3);
}

}  // namespace inline_test
