// End-to-end: inline and anonymous functions made and called from Nuvex
// source, with the exact text they display or the error they report.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tools/nvx/runner.h"

namespace inline_e2e_test {

// Runs one-line scripts that make and call inline and anonymous functions through the nvx command
// entry point, inside the test process. Each case goes to one shared routine, which hands the
// runner a write callback and a buffer pair, then compares both output streams and the exit status
// with the case. The buffers are new for every run, so no text carries over from one case to the
// next. Both fixtures use that routine and differ only in the scripts they group.
struct Captured {
  std::string out, err;
};

// The data pointer is the one runCase stores in writeData, so the cast holds only while the two
// agree on Captured. Text is appended by its given length, so output arriving in several pieces
// joins up and needs no terminator. A descriptor other than 1 counts as error output.
void capture(int fd, const char* text, int length, void* data) {
  auto* c = static_cast<Captured*>(data);
  (fd == 1 ? c->out : c->err).append(text, size_t(length));
}

struct Case {
  const char* source;
  const char* out;  // on descriptor 1
  const char* err;  // on descriptor 2; the run fails when it is not empty
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Case; a
// failing parameter is then shown as its script.
void PrintTo(const Case& c, std::ostream* os) { *os << c.source; }

// The checks are EXPECTs, so a failing case reports error text, status and output together.
void runCase(const Case& c) {
  Captured captured;
  RunnerOptions options;
  options.write = capture;
  // Must point at an object that outlives the run, as the local above does.
  options.writeData = &captured;
  const char* args[] = {"nvx", "-e", c.source};
  // The count 3 includes the program name in args[0].
  int exit = runNvxCommand(3, args, options, nullptr);
  EXPECT_EQ(captured.err, c.err);
  // The status follows from the expected error text: "" gives 0, anything else 1. This reads the
  // first character, so err must be "" and not null when no error is expected.
  EXPECT_EQ(exit, *c.err ? 1 : 0);
  EXPECT_EQ(captured.out, c.out);
}

class InlineFunctionValues : public ::testing::TestWithParam<Case> {};
TEST_P(InlineFunctionValues, DisplayExactlyThisText) { runCase(GetParam()); }

// In f(f(2)) the inner call gives 4 and the outer one 16.
INSTANTIATE_TEST_SUITE_P(
    Made, InlineFunctionValues,
    ::testing::Values(Case{"f = inline('x^2'); y = f(3)", "y =\n         9\n", ""},
                      Case{"f = inline('t*y', 't', 'y'); y = f(2,3)", "y =\n         6\n", ""},
                      Case{"f = inline('function y=f(x);y=x+1;'); y = f(1)", "y =\n         2\n",
                           ""},
                      Case{"f = @(a,b) a-b; y = f(5,2)", "y =\n         3\n", ""},
                      Case{"f = @(x) (x + 1) * 2; y = f(3)", "y =\n         8\n", ""},
                      Case{"f = @(x) x^2; y = f(f(2))", "y =\n        16\n", ""},
                      Case{"g = @(t) t*2", "g =\n<inline function>\n", ""}));

// The returned functions use only their own parameter, so g(3) is 6 whatever f was called with;
// captured variables have their own suite below.
INSTANTIATE_TEST_SUITE_P(
    PassedAndNested, InlineFunctionValues,
    ::testing::Values(Case{"g = @(t) t*2; y = feval(g, 4)", "y =\n         8\n", ""},
                      Case{"f = inline('sqrt(x)'); y = feval(f, 16)", "y =\n         4\n", ""},
                      Case{"f = @() @(y) y*2; g = feval(f); y = g(3)", "y =\n         6\n", ""},
                      Case{"f = @(a) @(b) b*2; g = f(1); y = g(3)", "y =\n         6\n", ""}));

// The expected output is empty even where the last statement lacks a semicolon: the error comes
// before anything is displayed.
INSTANTIATE_TEST_SUITE_P(
    Errors, InlineFunctionValues,
    ::testing::Values(
        Case{"f = @(x) x; y = f(1,2)", "",
             "Too many input arguments (2) for function '@<anonymous>': expects at most 1\n"},
        Case{"f = @(x) x; y = feval(f, 1, 2)", "",
             "Too many input arguments (2) for function '@<anonymous>': expects at most 1\n"},
        Case{"f = inline('x^2'); [a,b] = f(2)", "",
             "Too many output arguments (2) for function '@<anonymous>': expects at most 1\n"},
        Case{"f = inline('function y=f(x);y=x+1;', 'x')", "",
             "Too many input arguments 'inline'\n"},
        Case{"f = inline('  % nothing')", "", "Bad argument 'inline'\n"},
        Case{"f = inline(3)", "", "Wrong type 'inline'\n"},
        // Passing every output needs a call as the body.
        Case{"f = inline('g(x', true)", "", "Inline function error 'inline'\n"},
        Case{"f = inline('g(x,)', true)", "", "Inline function error ((inline);1) 'inline'\n"},
        Case{"f = inline('x+*')", "", "Unrecognized token '*'\n"}));

// Captured values arrive through struct (296) and, with several, deal
// (120); these run once both natives are installed.
class CapturedValues : public ::testing::TestWithParam<Case> {};
TEST_P(CapturedValues, DisplayExactlyThisText) { runCase(GetParam()); }
// A value is captured when the function is made: setting a = 0 afterwards leaves h(1) at 1 + 4 =
// 5. In the last case the outer function captures both f and k, so the call is f(2, 3) = 6.
INSTANTIATE_TEST_SUITE_P(
    Captured, CapturedValues,
    ::testing::Values(Case{"a = 4; h = @(x) x + a; a = 0; y = h(1)", "y =\n         5\n", ""},
                      Case{"a = 2; b = 3; h = @(x) a*x + b; y = h(5)", "y =\n        13\n", ""},
                      Case{"f = @(x) @(y) x+y; g = f(1); y = g(2)", "y =\n         3\n", ""},
                      Case{"k = 3; f = @(x,y) x*y; y = feval(@(x) f(x,k), 2)", "y =\n         6\n",
                           ""}));

}  // namespace inline_e2e_test
