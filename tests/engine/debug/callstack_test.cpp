#include "engine/debug/callstack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/names.h"
#include "engine/core/tables.h"
#include "engine/vm/functable.h"
#include "tests/support/test_host.h"

namespace callstack_test {

const BuiltinRecord errorRecords[] = {
    {const_cast<ErrorTableRow*>(engineErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

class CallStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host.registerTable(errorRecords), 0);
    EngineContext* c = ctx();
    resetToBaseFrame(c);
    ASSERT_EQ(findOrAddLibrary(c, "geom", -1, true, &geom), 0);
    ASSERT_EQ(addFunctionEntry(c, "f", 1, "Shape", 5, geom, false, false, 0, &f), 0);
    ASSERT_EQ(addFunctionEntry(c, "g", 1, nullptr, 0, geom, true, false, 0, &g), 0);
    ASSERT_EQ(addFunctionEntry(c, "h", 1, nullptr, 0, 0, false, false, 0, &h), 0);
    ASSERT_EQ(internName(c, "Shape", 5, 32, &shape), 0);
  }
  EngineContext* ctx() { return host.ctx(); }

  // Opens a frame by hand: its caller's location kind, the function it
  // runs (with its method class) and its current line.
  void pushFrame(int32_t callerKind, int32_t function, int32_t line, NameKey cls = 0) {
    EngineContext* c = ctx();
    int32_t fi = c->descTop;
    int32_t* w = frameAt(c, fi);
    std::memset(w, 0, 4 * FrameHeaderWords);
    w[FrameCallerKind] = callerKind;
    w[FrameLink] = fi - c->frameIndex;
    w[FrameMethodClass] = cls;
    w[FrameLine] = line;
    w[FrameFunction] = function;
    w[FrameNameTable] = -1;
    c->descTop = fi + FrameHeaderWords;
    c->frameIndex = fi;
  }
  // The text written after the message line.
  std::string callers() {
    size_t end = host.err.find('\n');
    return end == std::string::npos ? "" : host.err.substr(end + 1);
  }
  std::string message() { return host.err.substr(0, host.err.find('\n')); }

  TestHost host{int64_t(1) << 16};
  int32_t geom = 0, f = 0, g = 0, h = 0;
  NameKey shape = 0;
};

TEST_F(CallStackTest, RecursionIsCountedAndFramesAreQualified) {
  pushFrame(CodeLocationDataStack, h, 7);  // called from the command line
  pushFrame(CodeLocationCodeArea, g, 30);
  for (int k = 0; k < 10; k++) pushFrame(CodeLocationCodeArea, f, 12, shape);
  pushFrame(CodeLocationCodeArea, f, 14, shape);  // the failing frame
  printCallStackAfterError(ctx(), ErrorUndefinedFunction);
  EXPECT_EQ(message().rfind("Undefined function", 0), 0u) << message();
  EXPECT_EQ(callers(),
            "-> geom/Shape::f;12\n"
            "10 recursive calls\n"
            "-> geom/.g;30\n"
            "-> h;7\n");
}

TEST_F(CallStackTest, CodeEnteredFromTheHostShowsOnlyTheMessage) {
  pushFrame(CodeLocationCodeArea, h, 7);
  pushFrame(0, g, 3);
  printCallStackAfterError(ctx(), ErrorUndefinedFunction);
  EXPECT_EQ(message().rfind("Undefined function", 0), 0u) << message();
  EXPECT_EQ(callers(), "");
}

TEST_F(CallStackTest, AFrameEnteredFromTheHostIsTheLastShown) {
  pushFrame(CodeLocationCodeArea, g, 2);  // a caller the host knows nothing of
  pushFrame(0, h, 7);
  pushFrame(CodeLocationCodeArea, f, 5, shape);
  printCallStackAfterError(ctx(), ErrorUndefinedFunction);
  EXPECT_EQ(callers(), "-> h;7\n");
}

TEST_F(CallStackTest, InlineAndEvalFrames) {
  pushFrame(CodeLocationDataStack, h, 4);
  pushFrame(CodeLocationCodeArea, -2, 1);   // an inline function that h called
  pushFrame(CodeLocationDataStack, -1, 1);  // eval text inside it: no line
  pushFrame(CodeLocationDataStack, h, 4);   // the same function and line as below,
  pushFrame(CodeLocationCodeArea, -1, 1);   // but an eval frame lies between
  pushFrame(CodeLocationDataStack, h, 4);
  pushFrame(CodeLocationCodeArea, g, 9);  // the failing frame
  printCallStackAfterError(ctx(), ErrorUndefinedFunction);
  // The anonymous function stands on the line of h that called it: that
  // place is told once, by h.
  EXPECT_EQ(callers(),
            "-> h;4\n"
            "-> h;4\n"
            "-> h;4\n");
}

TEST_F(CallStackTest, FramesWithoutALineAreNeverRepeats) {
  pushFrame(0, -1, 3);                      // the command line
  pushFrame(CodeLocationDataStack, -1, 3);  // a code fragment it ran
  pushFrame(CodeLocationCodeArea, g, 9);    // the failing frame
  printCallStackAfterError(ctx(), ErrorUndefinedFunction);
  EXPECT_EQ(callers(), "");
}

TEST_F(CallStackTest, RecursionReachingTheBaseIsCountedAtTheEnd) {
  pushFrame(CodeLocationDataStack, h, 3);
  pushFrame(CodeLocationCodeArea, h, 3);
  pushFrame(CodeLocationCodeArea, h, 3);
  printCallStackAfterError(ctx(), ErrorUndefinedFunction);
  EXPECT_EQ(callers(), "-> h;3\n2 recursive calls\n");
}

}  // namespace callstack_test
