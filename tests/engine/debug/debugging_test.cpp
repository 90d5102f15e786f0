// Breakpoints, the profiler, tracing and the debugger commands, driven from
// Nuvex source with a fake clock.
#include "engine/debug/debugging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "engine/vm/functable.h"
#include "tests/engine/vm/session_fixture.h"

namespace debugging_test {

using namespace session_test;

// Ten lines; line 2 takes 0.25 s and line 3 0.75 s of the fake clock.
constexpr char TimedSource[] =
    "function timed\n"
    "advance(0.25);\n"
    "advance(0.75);\n"
    "x = 1;\n"
    "x = x + 1;\n"
    "x = x + 2;\n"
    "x = x + 3;\n"
    "x = x + 4;\n"
    "y = x;\n"
    "z = y;\n";

// Each test gets a fresh Session in which timed and g have already run once. Sources are found by
// name in functionSources, so a test adds a function by setting its text before the first use. The
// members timed and g hold the functions' table indexes, which breakpoints, frames and profiler
// fields refer to.
class Debugging : public ::testing::Test {
 protected:
  Debugging() {
    functionSources["timed"] = TimedSource;
    functionSources["g"] = "function g\ntimed();\nw = 2;\n";
    // Makes the functions known to the table.
    EXPECT_EQ(s.run("timed(); g();"), 0) << s.host.err;
    timed = entry("timed");
    g = entry("g");
  }
  int32_t entry(const char* name) {
    int32_t f = -1;
    EXPECT_EQ(findNamedFunction(s.ctx(), name, int32_t(std::strlen(name)), &f), 0) << name;
    return f;
  }
  std::vector<std::pair<int32_t, int32_t>> breakpoints() {
    std::vector<std::pair<int32_t, int32_t>> list;
    int32_t f = 0, line = 0;
    for (int32_t i = 0; getBreakpoint(s.ctx(), i, &f, &line); i++) list.emplace_back(f, line);
    return list;
  }
  // The innermost frame that runs a function: its function and line.
  std::pair<int32_t, int32_t> stoppedAt() {
    // Walks outward from the current frame and skips those with a negative function index, such as
    // the command line; {-1, -1} means that no function is running.
    for (int32_t fi = s.ctx()->frameIndex; fi >= 0; fi = previousFrameIndex(s.ctx(), fi)) {
      const int32_t* f = frameAt(s.ctx(), fi);
      if (f[FrameFunction] >= 0) return {f[FrameFunction], f[FrameLine]};
    }
    return {-1, -1};
  }

  Session s;
  int32_t timed = -1, g = -1;
};

using Breakpoints = Debugging;
using Profiler = Debugging;
using DebuggerCommands = Debugging;

TEST_F(Breakpoints, TheListGrowsByEightAndKeepsItsOrder) {
  for (int32_t line = 1; line <= 8; line++) ASSERT_EQ(addBreakpoint(s.ctx(), "timed", 5, line), 0);
  EXPECT_EQ(variableBlockUnits(s.ctx(), s.ctx()->breakpointList), 8);
  ASSERT_EQ(addBreakpoint(s.ctx(), "g", 1, 2), 0);
  EXPECT_EQ(variableBlockUnits(s.ctx(), s.ctx()->breakpointList), 16);
  std::vector<std::pair<int32_t, int32_t>> expected;
  for (int32_t line = 1; line <= 8; line++) expected.emplace_back(timed, line);
  expected.emplace_back(g, 2);
  EXPECT_EQ(breakpoints(), expected);

  // One function's go; the others keep their order.
  ASSERT_EQ(addBreakpoint(s.ctx(), "g", 1, 5), 0);
  ASSERT_EQ(removeBreakpoints(s.ctx(), "timed", 5, -1), 0);
  EXPECT_EQ(breakpoints(), (std::vector<std::pair<int32_t, int32_t>>{{g, 2}, {g, 5}}));
  // With a null name the last argument is a position in the list. Two entries are left, so 2 is
  // just past the end. Together with a name, the -1 above took out all of that function's
  // breakpoints.
  EXPECT_EQ(removeBreakpoints(s.ctx(), nullptr, 0, 2), ErrorArgOutOfRange);
  ASSERT_EQ(removeBreakpoints(s.ctx(), nullptr, 0, 0), 0);
  EXPECT_EQ(breakpoints(), (std::vector<std::pair<int32_t, int32_t>>{{g, 5}}));
  // Index 0 of a list of one: the list is freed.
  ASSERT_EQ(removeBreakpoints(s.ctx(), nullptr, 0, 0), 0);
  EXPECT_EQ(s.ctx()->breakpointList, -1);
  EXPECT_EQ(getBreakpointCount(s.ctx()), 0);
}

TEST_F(Breakpoints, BadNamesAndLinesAddNothing) {
  EXPECT_EQ(addBreakpoint(s.ctx(), "nosuch", 6, 3), ErrorUndefinedFunction);
  EXPECT_EQ(s.run("dbstop('nosuch', 3)"), ErrorUndefinedFunction);
  EXPECT_NE(s.host.err.find("nosuch"), std::string::npos) << s.host.err;
  // A line may be given as text, but the whole text must be a number; negative and fractional
  // lines are refused as well.
  for (const char* line : {"dbstop('timed', '12a')", "dbstop('timed', -1)", "dbstop('timed', 2.5)"})
    EXPECT_EQ(s.run(line), ErrorBadArgument) << line;
  EXPECT_EQ(s.run("dbstop('-interrupt', 3)"), ErrorTooManyArgin);
  EXPECT_EQ(getBreakpointCount(s.ctx()), 0);
}

TEST_F(Breakpoints, StopsAtTheLineOrAtTheFirstLineForLineZero) {
  ASSERT_EQ(s.run("dbstop('timed')"), 0);
  EXPECT_EQ(s.run("timed()"), StatusDebugging);
  EXPECT_EQ(stoppedAt(), std::make_pair(timed, 2));
  EXPECT_NE(s.host.err.find("<timed:2> advance(0.25);"), std::string::npos) << s.host.err;
  EXPECT_TRUE(isSuspendedInDebugger(s.ctx()));
  char text[64];
  int32_t line = 0;
  ASSERT_EQ(describeBreakpoint(s.ctx(), -1, true, text, sizeof text, &line), 0);
  EXPECT_STREQ(text, "timed;2");
  ASSERT_EQ(describeBreakpoint(s.ctx(), 0, true, text, sizeof text, &line), 0);
  EXPECT_STREQ(text, "timed");  // a line-0 breakpoint shows no line
  ASSERT_EQ(s.run("dbquit"), 0);
  EXPECT_FALSE(isSuspendedInDebugger(s.ctx()));

  ASSERT_EQ(s.run("dbclear('timed'); dbstop('timed', '5')"), 0);
  EXPECT_EQ(s.run("g()"), StatusDebugging);
  EXPECT_EQ(stoppedAt(), std::make_pair(timed, 5));
  ASSERT_EQ(s.run("dbcont"), 0) << s.host.err;
  EXPECT_FALSE(isSuspendedInDebugger(s.ctx()));
}

TEST_F(Profiler, TheReportShowsEachLinesTimeAndShare) {
  ASSERT_EQ(s.run("profile('function', 'timed'); timed();"), 0) << s.host.err;
  ASSERT_EQ(s.run("profile('report')"), 0);
  const std::string& out = s.host.out;
  EXPECT_NE(out.find("   2    0.250  25.0% advance(0.25);\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   3    0.750  75.0% advance(0.75);\n"), std::string::npos) << out;
  // Lines below the threshold show blanks for the share and its sign.
  EXPECT_NE(out.find("   4    0.000        x = 1;\n"), std::string::npos) << out;
  const std::string last = "  10    0.000        z = y;\n\n";
  EXPECT_EQ(out.rfind(last), out.size() - last.size()) << out;

  ASSERT_EQ(s.run("profile('report', '%l:%5.2p%%|%.3s\n')"), 0);
  EXPECT_EQ(s.host.out.substr(0, 30), "1:      |fun\n2:25.00%|adv\n3:75") << s.host.out;

  // A line holding 0.5 % of the time.
  ASSERT_EQ(s.run("profile('reset'); advance(0); timed();"), 0);
  uint64_t* counters = variableBlockData(s.ctx(), s.ctx()->profileCounters);
  storeDouble(counters + 3, 0.005);
  storeDouble(counters + 1, 0.995 - 0.25);
  storeDouble(counters + 2, 0.25);
  ASSERT_EQ(s.run("profile('report')"), 0);
  EXPECT_NE(s.host.out.find("   4    0.005        x = 1;\n"), std::string::npos) << s.host.out;
}

TEST_F(Profiler, TheBuiltInsWordsAndErrors) {
  ASSERT_EQ(s.run("profile('report')"), 0);
  EXPECT_EQ(s.host.out, "No profile data is available.\n");
  ASSERT_EQ(s.run("profile('timed')"), 0);  // a name alone is the function to profile
  EXPECT_EQ(s.ctx()->profiledFunction, timed);
  EXPECT_EQ(s.ctx()->profiledFirstLine, 1);
  EXPECT_EQ(s.ctx()->profiledLineCount, 10);
  ASSERT_EQ(s.run("profile('off')"), 0);
  EXPECT_EQ(s.ctx()->profilingOn, 0);
  EXPECT_EQ(s.shown("profile()"), "false");
  EXPECT_EQ(s.run("profile('on', 1)"), ErrorTooManyArgin);
  EXPECT_EQ(s.run("profile('function')"), ErrorTooFewArgin);
  EXPECT_EQ(s.run("profile(3)"), ErrorWrongType);
  EXPECT_EQ(s.run("profile('nosuch')"), ErrorUndefinedFunction);
  ASSERT_EQ(s.run("profile('done')"), 0);
  EXPECT_EQ(s.ctx()->profileCounters, -1);
  EXPECT_EQ(s.ctx()->profiledFunction, -1);

  // Without a clock callback there is nothing to measure with, so both the built-in and the direct
  // call fail with ErrorInit.
  setEngineClockCallback(s.ctx(), nullptr, nullptr, 0);
  EXPECT_EQ(s.run("profile('timed')"), ErrorInit);
  EXPECT_EQ(startProfiler(s.ctx(), "timed", 5), ErrorInit);
}

TEST_F(DebuggerCommands, SourceListingMarksTheCurrentLineAndBreakpoints) {
  ASSERT_EQ(s.run("dbstop('timed', 7)"), 0);
  ASSERT_EQ(s.run("timed()"), StatusDebugging);
  ASSERT_EQ(s.run("dbtype"), 0) << s.host.err;
  EXPECT_TRUE(isSuspendedInDebugger(s.ctx()));
  EXPECT_NE(s.host.out.find("\n>#   7 x = x + 3;\n"), std::string::npos) << s.host.out;
  EXPECT_EQ(s.host.out.substr(0, 21), "     1 function timed") << s.host.out;
  ASSERT_EQ(s.run("dbquit"), 0);

  functionSources["far"] = "function far\n% line 1235\nfunction other\n";
  // Numbering starts from this first line instead of 1. The listing ends where the next function
  // begins, so function other must not appear.
  functionFirstLines["far"] = 1234;
  ASSERT_EQ(s.run("dbtype('far')"), 0) << s.host.err;
  EXPECT_EQ(s.host.out, "  1234 function far\n  1235 % line 1235\n");
}

TEST_F(DebuggerCommands, CallStackAsStructArraySkipsTheCommandLineFrame) {
  functionSources["inner"] = "function inner\nglobal st\nst = dbstack;\n";
  functionSources["outer"] = "function outer\neval('inner');\n";
  ASSERT_EQ(s.run("global st; outer();"), 0) << s.host.err;
  EXPECT_EQ(s.shown("numel(st)"), "2");
  EXPECT_EQ(s.shown("[st(1).name ';' st(2).name]"), "inner;outer");
  EXPECT_EQ(s.shown("[st.line]"), "3 2");
  functionSources["lister"] = "function lister\ndbstack;\n";
  ASSERT_EQ(s.run("lister();"), 0);
  EXPECT_EQ(s.host.out, "lister;2\n");
  EXPECT_EQ(s.run("dbstack('some')"), ErrorUnknownOption);
}

TEST_F(DebuggerCommands, TraceOnTracesEveryFunctionOnDescriptorTwo) {
  ASSERT_EQ(s.run("dbtrace('ON'); g(); dbtrace(false);"), 0);
  EXPECT_NE(s.host.err.find("g                   2 timed();\n"), std::string::npos) << s.host.err;
  EXPECT_NE(s.host.err.find("timed               2 advance(0.25);\n"), std::string::npos);
  EXPECT_EQ(s.ctx()->traceFunction, -1);
  // The third argument picks the descriptor: 1 sends the trace to out, while the run above wrote
  // to err. Only timed is traced, so no line of g may show up.
  ASSERT_EQ(s.run("dbtrace('timed', 'on', 1); g();"), 0);
  EXPECT_EQ(s.host.out.find("g "), std::string::npos) << s.host.out;
  EXPECT_NE(s.host.out.find("timed               9 y = x;\n"), std::string::npos) << s.host.out;
  EXPECT_EQ(s.run("dbtrace('maybe')"), ErrorUnknownOption);
  EXPECT_EQ(s.run("dbtrace('nosuch', 'on')"), ErrorUndefinedFunction);
}

TEST_F(DebuggerCommands, StepInOverAndOut) {
  ASSERT_EQ(s.run("dbstop('g', 2)"), 0);
  ASSERT_EQ(s.run("g()\nafter = 1;"), StatusDebugging);
  EXPECT_EQ(stoppedAt(), std::make_pair(g, 2));
  // In: the next line inside the call.
  ASSERT_EQ(s.run("dbstep('in')"), StatusDebugging) << s.host.err;
  EXPECT_EQ(stoppedAt(), std::make_pair(timed, 2));
  // An empty line steps one line.
  ASSERT_EQ(s.run(""), StatusDebugging) << s.host.err;
  EXPECT_EQ(stoppedAt(), std::make_pair(timed, 3));
  // Out of timed: the next line of g; out of g: the command-line frame
  // gets no step, so the run goes to its end.
  ASSERT_EQ(s.run("dbstep('out')"), StatusDebugging) << s.host.err;
  EXPECT_EQ(stoppedAt(), std::make_pair(g, 3));
  ASSERT_EQ(s.run("dbstep('out')"), 0) << s.host.err;
  EXPECT_EQ(s.shown("after"), "1");
  EXPECT_EQ(s.run("dbstep('sideways')"), ErrorUnknownOption);
  EXPECT_EQ(s.run("dbcont"), ErrorBadContext);
}

// With no breakpoint left, a call is entered by its short way, which may
// pass over the callee's first line marker: stepping in still stops there.
TEST_F(DebuggerCommands, StepInStopsAtTheFirstLineWithNoBreakpointLeft) {
  ASSERT_EQ(s.run("g();"), 0) << s.host.err;  // the call from g is remembered
  ASSERT_EQ(s.run("dbstop('g', 2)"), 0);
  ASSERT_EQ(s.run("g()"), StatusDebugging);
  // Cleared only after the stop, since the breakpoint is needed to get there. The count of 0 then
  // lets the call to timed take its short way.
  ASSERT_EQ(s.run("dbclear"), 0);
  ASSERT_EQ(s.ctx()->breakpointCount, 0);
  ASSERT_EQ(s.run("dbstep('in')"), StatusDebugging) << s.host.err;
  EXPECT_EQ(stoppedAt(), std::make_pair(timed, 2));
  ASSERT_EQ(s.run("dbstep('out')"), StatusDebugging) << s.host.err;
  EXPECT_EQ(stoppedAt(), std::make_pair(g, 3));
}

TEST_F(DebuggerCommands, BreakpointListingAndInterruptMode) {
  ASSERT_EQ(s.run("dbstop('timed', '3'); dbstop('g'); dbstop('-interrupt')"), 0);
  EXPECT_TRUE(isDebugMode(s.ctx()));
  ASSERT_EQ(s.run("dbstatus"), 0);
  EXPECT_EQ(s.host.out, "Interrupt key enters debugging mode\ntimed;3\ng;0\n");
  ASSERT_EQ(s.run("dbstatus('g')"), 0);
  EXPECT_EQ(s.host.out, "g;0\n");
  // A name alone clears its line-0 breakpoint only.
  ASSERT_EQ(s.run("dbstop('g', 2); dbclear('g'); dbclear('-interrupt')"), 0);
  EXPECT_FALSE(isDebugMode(s.ctx()));
  EXPECT_EQ(breakpoints(), (std::vector<std::pair<int32_t, int32_t>>{{timed, 3}, {g, 2}}));
  ASSERT_EQ(s.run("dbclear"), 0);
  EXPECT_EQ(getBreakpointCount(s.ctx()), 0);
}

TEST_F(DebuggerCommands, HaltSuspendsAfterTheCall) {
  functionSources["halting"] = "function halting\nz = 1;\ndbhalt;\nz = 2;\n";
  ASSERT_EQ(s.run("halting()"), StatusDebugging);
  EXPECT_EQ(stoppedAt().second, 3);
  ASSERT_EQ(s.run("dbcont"), 0) << s.host.err;
}

// Runs without the fixture, whose constructor would add timed and g and make the count 4.
// Numbering starts at 0, so 2 is the first bad index.
TEST(DebuggingNames, FunctionsAreCountedAndNamedFromZero) {
  Session s;
  functionSources["p"] = "function p\n";
  functionSources["q"] = "function q\n";
  ASSERT_EQ(s.run("p(); q();"), 0) << s.host.err;
  EXPECT_EQ(countFunctions(s.ctx()), 2);
  char name[40];
  ASSERT_EQ(getNthUserFunctionName(s.ctx(), 0, name, sizeof name), 0);
  EXPECT_STREQ(name, "p");
  ASSERT_EQ(getNthUserFunctionName(s.ctx(), 1, name, sizeof name), 0);
  EXPECT_STREQ(name, "q");
  EXPECT_EQ(getNthUserFunctionName(s.ctx(), 2, name, sizeof name), ErrorBadArgument);
}

}  // namespace debugging_test
