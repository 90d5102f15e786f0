// End-to-end: the minimisers that call a user function back (fminbnd, and
// fminsearch with fsolve, lsqnonlin, lsqcurvefit and fmincon) and their
// options; reference values are closed forms. Each solver also runs from the
// smallest block against a large one: same results, same number of calls.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/context.h"
#include "engine/core/status.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e_minimisers_test {

using e2e::Case;
using e2e::Near;

class MinimiserValues : public ::testing::TestWithParam<Near> {};
TEST_P(MinimiserValues, AgreeWithTheReference) { e2e::expectNear(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Minima, MinimiserValues,
    ::testing::Values(
        Near{"fminbnd(@cos, [3 4])", "pi", 1e-7, false},
        Near{"fminbnd(@sin, 1)", "-pi/2", 1e-7, false},  // bracket searched from a point
        Near{"fminbnd(@(x, a) (x - a)^2, [0 10], [], 7)", "7", 1e-7, false},
        Near{"fminsearch(@(x) 100*(x(2) - x(1)^2)^2 + (1 - x(1))^2, [-1.2 1])", "[1 1]", 1e-6,
             false},
        Near{"fminsearch(@(x) sum(sum((x - [1 2; 3 4]).^2)), zeros(2))", "[1 2; 3 4]", 1e-6, false},
        Near{"fminsearch(@(x, a, b) (x - a*b)^2, 1, [], 2, 3)", "6", 1e-6, false},
        Near{"fminsearch('cos', 3)", "pi", 1e-6, false},
        Near{"fminsearch(inline('(x - 1)^2'), 3)", "1", 1e-6, false},
        Near{"lsqcurvefit(@(p, xd) p(1)*xd + p(2), [0 0], [1 2 3], [3 5 7])", "[2 1]", 1e-6, false},
        // xdata, then the extra arguments after the options.
        Near{"lsqcurvefit(@(p, xd, c) p*xd + c, 1, [1 2], [5 7], [], 3)", "2", 1e-6, false},
        Near{"lsqnonlin(@(x) [x(1) - 1; x(2) + 2], [0 0])", "[1 -2]", 1e-6, false},
        // An active upper bound, an active lower bound, an inactive inequality.
        Near{"fmincon(@(x) (x - 3)^2, 0, [], [], [], [], [], 1)", "1", 1e-6, false},
        Near{"fmincon(@(x) (x + 2)^2, 0, [], [], [], [], -1)", "-1", 1e-6, false},
        Near{"fmincon(@(x) sum((x - [1 2]).^2), [0 0], [1 1], 10)", "[1 2]", 1e-6, false}));

class MinimiserPrograms : public ::testing::TestWithParam<Case> {};
TEST_P(MinimiserPrograms, WriteExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// A script function g that counts its calls in the global n.
#define COUNTED(body)                                                          \
  "global n\nn = 0;\nfunction y = g(x)\n  global n\n  n = n + 1;\n  y = " body \
  ";\n"                                                                        \
  "endfunction\n"

INSTANTIATE_TEST_SUITE_P(
    Results, MinimiserPrograms,
    ::testing::Values(
        Case{"[x, f, flag] = fminbnd(@cos, [3 4]); fprintf('%.15g %d\\n', f, flag)", "-1 1\n"},
        // The minimum at an end: that end, flag true, no Brent step.
        Case{"[x, f, flag] = fminbnd(@(x) x, [1 3]); fprintf('%.15g %.15g %d\\n', x, f, flag)",
             "1 1 1\n"},
        Case{"f = @(x) (x - 3.5)^2 + x;\nfprintf('%d\\n', fminbnd(f, [2 2]) == fminbnd(f, 2))",
             "1\n"},
        // Limits with three results: the best point so far, its value, flag false.
        Case{"[x, f, flag] = fminbnd(@(x) x^2, [-3 4], MaxIter=2);\n"
             "fprintf('%d %d\\n', flag, f == x^2)",
             "0 1\n"},
        Case{"[x, f, flag] = fminbnd(@(x) x^2, 3, MaxFunEvals=1);\n"
             "fprintf('%.15g %.15g %d\\n', x, f, flag)",
             "3 9 0\n"},
        // A widened end falling to minus infinity is returned as it is.
        Case{"[x, f, flag] = fminbnd(@(x) -exp(x), 0); fprintf('%g %d\\n', f, flag)", "-inf 0\n"},
        Case{COUNTED("x") "[x, f, flag] = fminsearch(@g, []);\n"
                          "fprintf('%d %d %g %d\\n', isempty(x), n, f, flag)",
             "1 0 0 1\n"},
        // MaxIter 0: the best initial vertex after the first test fails (3.95^2
        // is 15.602500000000001 in doubles).
        Case{COUNTED("(x - 5)^2") "[x, f, flag] = fminsearch(@g, 1, MaxIter=0);\n"
                                  "fprintf('%.15g %.15g %d %d\\n', x, f, flag, n)",
             "1.05 15.602500000000001 0 2\n"},
        Case{"[x, f, flag] = fsolve(@(x) x^2 - 4, 1);\n"
             "fprintf('%d %d %d\\n', abs(x - 2) < 1e-8, f == x^2 - 4, flag)",
             "1 1 1\n"},
        // The second result is the user function's result at x.
        Case{"[x, r, flag] = lsqnonlin(@(x) [x(1) - 1; x(2)^2 + 1], [0 2]);\n"
             "fprintf('%d %d %d\\n', isequal(r, [x(1) - 1; x(2)^2 + 1]), flag, abs(x(2)) < 1e-6)",
             "1 1 1\n"},
        // fsolve's flag needs a small residual: x^2 + 1 has no zero.
        Case{"[x, f, flag] = fsolve(@(x) x^2 + 1, 1); fprintf('%d %d\\n', abs(x) < 1e-6, flag)",
             "1 0\n"},
        Case{"[x, f, flag] = fmincon(@(x) (x - 3)^2, 0, [], [], [], [], [], 6);\n"
             "fprintf('%d %d\\n', abs(x - 3) < 1e-6, flag)",
             "1 1\n"},
        // Constrained optima away from the start: an equation, an active
        // inequality, two active bounds among three. The flag holds only at
        // a point that meets the constraints.
        Case{"[x, f, flag] = fmincon(@(x) x(1)^2 + x(2)^2, [3 3], [], [], [1 1], 1);\n"
             "fprintf('%d %d %d\\n', max(abs(x - 0.5)) < 1e-4, abs(f - 0.5) < 1e-4, flag)",
             "1 1 1\n"},
        Case{"[x, f, flag] = fmincon(@(x) (x(1) - 1)^2 + (x(2) - 2)^2, [0 0], [1 1], 1);\n"
             "fprintf('%d %d %d\\n', max(abs(x - [0 1])) < 1e-4, abs(f - 2) < 1e-4, flag)",
             "1 1 1\n"},
        Case{"[x, f, flag] = fmincon(@(x) (x(1) - 2)^2 + (x(2) - 1)^2 + x(3)^2, [0.5 0.5 1], "
             "[], [], [], [], [0 0 0.5], [1 5 5]);\n"
             "fprintf('%d %d\\n', max(abs(x - [1 1 0.5])) < 1e-4, flag)",
             "1 1\n"},
        // x <= 0 and x >= 1 cannot both hold.
        Case{"[x, f, flag] = fmincon(@(x) x^2, 0.5, [1; -1], [0; -1]); fprintf('%d\\n', flag)",
             "0\n"},
        // An objective unbounded below outside the box: every point the
        // function sees lies within the bounds, and the optimum is found.
        Case{"global lo hi\nlo = Inf(1, 3); hi = -Inf(1, 3);\n"
             "function y = box(x)\n  global lo hi\n  lo = min(lo, x); hi = max(hi, x);\n"
             "  y = -x(1)*x(2)*x(3);\nendfunction\n"
             "[x, f, flag] = fmincon(@box, [1 1 1], [1 2 2], 72, [], [], [0 0 0], [30 30 30]);\n"
             "fprintf('%d %d %d %d\\n', max(abs(x - [24 12 12])) < 1e-3, abs(f + 3456) < 1e-2, "
             "flag, all(lo >= 0) && all(hi <= 30))",
             "1 1 1 1\n"},
        Case{"x = fmincon(@(x) -x(1)*x(2)*x(3), [1 1 1], [1 2 2], 72, [], [], [0 0 0], "
             "[30 30 30]);\nfprintf('%d\\n', max(abs(x - [24 12 12])) < 1e-3)",
             "1\n"}));

// Options: the same through a named argument or a struct; [] leaves the
// solver's default.
INSTANTIATE_TEST_SUITE_P(
    Options, MinimiserPrograms,
    ::testing::Values(
        Case{"f = fieldnames(optimset()); fprintf('%s ', f{:}); fprintf('\\n')",
             "Display MaxFunEvals MaxIter TolX \n"},
        Case{"f = @(x) cos(x) - x;\n"
             "a = fzero(f, 0, TolX=1e-3); b = fzero(f, 0, optimset('TolX', 1e-3));\n"
             "fprintf('%d %d\\n', a == b, a ~= fzero(f, 0))",
             "1 1\n"},
        Case{"f = @(x) (x - 2)^4;\n"
             "a = fminbnd(f, 0, TolX=1e-3); b = fminbnd(f, 0, optimset('TolX', 1e-3));\n"
             "fprintf('%d %d %d\\n', a == b, a ~= fminbnd(f, 0),\n"
             "        fminbnd(f, 0, optimset('TolX', [])) == fminbnd(f, 0))",
             "1 1 1\n"},
        Case{"f = @(x) sum((x - [1 2]).^2);\n"
             "[a, fa, ka] = fminsearch(f, [0 0], MaxIter=5);\n"
             "[b, fb, kb] = fminsearch(f, [0 0], optimset('MaxIter', 5));\n"
             "fprintf('%d %d %d\\n', isequal(a, b), fa == fb, ka)",
             "1 1 0\n"},
        // Options struct and named arguments together: the named one wins.
        Case{"f = @(x) (x - 2)^4;\n"
             "fprintf('%d\\n', fminbnd(f, 0, optimset('TolX', 1), TolX=1e-3) == "
             "fminbnd(f, 0, TolX=1e-3))",
             "1\n"}));

// Failures and the text of their messages.
class MinimiserErrors : public ::testing::TestWithParam<Case> {};
TEST_P(MinimiserErrors, FailWithThisMessage) {
  std::string source =
      std::string("try\n  ") + GetParam().source + ";\ncatch e\n  disp(e.message);\nend\n";
  e2e::Outcome o = e2e::runSource(source.c_str());
  EXPECT_NE(o.out.find(GetParam().out), std::string::npos) << o.out << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MinimiserErrors,
    ::testing::Values(Case{"optimset('Bogus', 1)", "Unknown option"},
                      Case{"fzero(@(x) x, 1, TolX=[1 2; 3 4])", "Bad size"},
                      Case{"fminsearch(@(x) x^2, 1, TolX=[1 2; 3 4])", "Bad size"},
                      Case{"fminbnd(@(x) x, [2 1])", "Bad argument"},
                      Case{"fminbnd(@(x) x, [1 2 3])", "Bad size"},
                      Case{"fminbnd(@(x) x, 1, 5)", "Wrong type"},
                      Case{"fminbnd(@(x) 0/0, [0 1])", "Algorithm does not converge"},
                      Case{"fminbnd(@(x) [x x], [0 1])", "Non-scalar argument"},
                      Case{"fminbnd(@(x) x^2, [-3 4], MaxIter=2)", "Algorithm does not converge"},
                      Case{"fminbnd(@(x) -exp(x), 0)", "Algorithm does not converge"},
                      Case{"fminsearch(@(x) x^2, 1, MaxIter=0)", "Algorithm does not converge"},
                      Case{"fminsearch(@(x) 0/0, 1)", "Algorithm does not converge"},
                      Case{"fminsearch(@(x) x, int8(1))", "Wrong type"},
                      Case{"fminsearch(@(x) x, 1i)", "Wrong type"},
                      Case{"fminsearch(@(x) [x x], 1)", "Non-scalar argument"},
                      Case{"fsolve(@(x) 'ab', 1)", "Wrong type"},
                      Case{"lsqcurvefit(@(p, xd) p*xd, 0, [1 2 3], [3 5])", "Incompatible size"},
                      Case{"fmincon(@(x) (x - 3)^2, 0, [], [], [], [], [], 1, 5)", "Not supported"},
                      Case{"fmincon(@(x) x^2, 0.5, [1; -1], [0; -1])",
                           "Algorithm does not converge"},
                      Case{"fmincon(@(x) x, 0, [1 1], 1)", "Bad size"},
                      Case{"fmincon(@(x) x, 0, [1; 1], [1 2 3]')", "Incompatible size"},
                      Case{"fmincon(@(x) x, 0, 1, [1 2])", "Bad size"},
                      Case{"fmincon(@(x) x, 0, [], [], [], [], [1 2])", "Bad size"},
                      Case{"fmincon(@(x) x, 0, 'a')", "Wrong type"}));

// An error raised inside the user function unwinds the built-in and the
// script goes on in its catch.
TEST(Minimisers, ErrorInsideTheFunctionReachesTheCatch) {
  const char* calls[] = {"fminbnd(@h, [0 1])",       "fminbnd(@h, 1)",
                         "fminsearch(@h, [1 2])",    "fsolve(@h, 1)",
                         "lsqcurvefit(@h, 1, 2, 3)", "fmincon(@h, 1, [], [], [], [], 0)"};
  for (const char* call : calls) {
    std::string source =
        std::string("function y = h(x, varargin)\n  error('my:id', 'inner boom');\nendfunction\n") +
        "try, " + call + "; catch, disp(lasterr); end; disp(7)";
    e2e::Outcome o = e2e::runSource(source.c_str());
    EXPECT_EQ(o.out, "inner boom (h;2)\n         7\n") << call << o.err;
  }
}

// With Display, every evaluation of the simplex writes one "Iteration"
// line to descriptor 2.
TEST(Minimisers, DisplayTracesEveryEvaluation) {
  e2e::Outcome t = e2e::runSource(COUNTED(
      "sum((x - [1 2]).^2)") "[x, f, flag] = fminsearch(@g, [0 0], Display=true, MaxIter=3);\n"
                             "fprintf('%d\\n', n)");
  size_t lines = 0;
  for (size_t at = t.err.find("Iteration "); at != std::string::npos;
       at = t.err.find("Iteration ", at + 1))
    lines++;
  EXPECT_EQ(std::to_string(lines) + "\n", t.out) << t.err;
  EXPECT_NE(t.err.find("Too many iterations (4)"), std::string::npos) << t.err;
}

// fminbnd's trace: the ends (or the point) and the bracket, then one line
// per Brent step with a, v and b.
TEST(Minimisers, FminbndTracesTheBracketAndEachStep) {
  e2e::Outcome o = e2e::runSource("x = fminbnd(@(x) (x - 1)^2, [0 3], Display=true);");
  EXPECT_EQ(o.err.rfind("Calculating f(xmin)=1\nCalculating f(xmax)=4\n"
                        "Initial bracketing: 0,1.5,3\nGolden section: 0,1.5,3\n"
                        "Golden section: 0,1.5,1.5\n",
                        0),
            0u)
      << o.err;
  o = e2e::runSource("x = fminbnd(@(x) (x - 1)^2, 4, Display=true);");
  EXPECT_EQ(o.err.rfind("Calculating f(x0)=9\nExtending bracketing to 3.9935\n", 0), 0u) << o.err;
}

// A break during a minimisation ends it with "Execution halted", uncaught;
// the stack is unwound as after any other statement, and the next search
// runs as usual.
int pollsLeft = 0;
int breakAfterSomePolls(EngineContext*, void*) { return --pollsLeft < 0 ? 1 : 0; }

TEST(Minimisers, BreakStopsTheSearchAndUnwindsTheStack) {
  e2e::Captured c;
  ScriptRunner runner;
  ASSERT_EQ(openScriptRunner(&runner, e2e::optionsFor(&c)), 0);
  auto run = [&](const std::string& text) {
    return runScriptText(&runner, text.c_str(), int32_t(text.size()));
  };
  ASSERT_EQ(run("f = @(x) sum((x - [1 2]).^2);"), 0);
  int32_t before = runner.ctx->descTop;
  ASSERT_EQ(run("y = 1;"), 0);
  int32_t statement = runner.ctx->descTop - before;  // what one statement leaves
  before = runner.ctx->descTop;
  pollsLeft = 40;
  setInterruptPollCallback(runner.ctx, breakAfterSomePolls, nullptr);
  EXPECT_EQ(run("try\n  x = fminsearch(f, [0 0]);\ncatch\n  disp('caught');\nend"), StatusHalted);
  setInterruptPollCallback(runner.ctx, nullptr, nullptr);
  EXPECT_EQ(runner.ctx->descTop - before, statement);
  EXPECT_NE(c.err.find("Execution halted"), std::string::npos) << c.err;
  EXPECT_EQ(run("disp(isequal(round(fminsearch(f, [0 0])), [1 2]))"), 0) << c.err;
  EXPECT_EQ(c.out, "true\n");
  closeScriptRunner(&runner);
}

// The program from the smallest block against an 8 MB one, in which these
// programs never grow: same text.
void expectSameInBothBlocks(const std::string& p) {
  e2e::Outcome big = e2e::runTool({"-e", p.c_str()}, nullptr, int64_t(8) << 20);
  e2e::Outcome small = e2e::runTool({"-e", p.c_str()}, nullptr, EngineMinimumAreaBytes);
  EXPECT_EQ(big.exit, 0) << p << big.err;
  EXPECT_EQ(big.err, "") << p;
  EXPECT_FALSE(big.out.empty()) << p;
  EXPECT_EQ(small.out, big.out) << p << small.err;
}

// A script function that counts its calls in the global n.
const char* const counter =
    "global n\nn = 0;\nfunction y = c(y)\n  global n\n  n = n + 1;\nendfunction\n";

// Each program from the smallest block against a large one: the block grows
// and moves during the calls, and neither results nor call counts change.
TEST(Minimisers, SmallestBlockMatchesLargeBlock) {
  const char* const bodies[] = {
      "[x, f, k] = fminbnd(@(x) c(cos(x)), [3 4]); fprintf('%.17g %.17g %d %d\\n', x, f, k, n)",
      "[x, f, k] = fminbnd(@(x, a) c((x - a)^2 + 0*sum(zeros(1, 1e4))), 1, [], 4);\n"
      "fprintf('%.17g %.17g %d %d\\n', x, f, k, n)",
      "[x, f, k] = fminsearch(@(x, a) c(sum(sum((x - a).^2)) + 0*sum(zeros(1, 1e4))), zeros(2), "
      "[], [1 2; 3 4]);\nfprintf('%.17g ', x, f, k, n)",
      "[x, f, k] = fsolve(@(x) c([x(1)^2 - 4; x(2) - 1; zeros(200, 1)]), [1 0]);\n"
      "fprintf('%.17g ', x, f(1:2), k, n)",
      "[x, f, k] = lsqcurvefit(@(p, xd) c(p(1)*xd + p(2)), [0 0], 1:300, 2*(1:300) + 1);\n"
      "fprintf('%.17g ', x, f, k, n)",
      "[x, f, k] = fmincon(@(x) c((x - 3)^2), 0, [], [], [], [], [], 1);\n"
      "fprintf('%.17g ', x, f, k, n)"};
  for (const char* body : bodies) expectSameInBothBlocks(std::string(counter) + body);
}

// A large extra argument (or xdata, or result) whose copy for the next call
// does not fit when the built-in runs: the call waits behind a marker for
// the growth and is then made once. The two sizes make the block fall short
// at such a point for every solver.
TEST(Minimisers, DeferredCallsAfterGrowthRepeatNothing) {
  const char* const bodies[] = {
      "[x, f, k] = fminsearch(@(x, a) c(sum((x - [1 2]).^2) + a(1)), [0 0], [], big);\n"
      "fprintf('%.17g ', x, f, k, n)",
      "[x, f, k] = fminbnd(@(x, a) c((x - 2)^2 + a(1)), 1, [], big);\n"
      "fprintf('%.17g ', x, f, k, n)",
      "x = fzero(@(x, a) c(x - 2 + a(1)), 1, [], big); fprintf('%.17g ', x, n)",
      "x = quad(@(x, a) c(x + a(1)), 0, 1, [], [], big); fprintf('%.17g ', x, n)",
      "[x, f, k] = lsqcurvefit(@(p, xd) c(p * xd), 1, big + 1, 2 * big + 2);\n"
      "fprintf('%.17g ', x, f, k, n)",
      "[x, r, k] = fsolve(@(x) c([x - 2, big]), 1); fprintf('%.17g ', x, r(1), numel(r), k, n)"};
  for (const char* size : {"590", "10703"})
    for (const char* body : bodies)
      expectSameInBothBlocks(std::string(counter) + "big = zeros(1, " + size + ");\n" + body);
}

}  // namespace e2e_minimisers_test
