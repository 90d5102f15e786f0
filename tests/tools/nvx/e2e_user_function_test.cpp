// End-to-end: built-ins that call a user function back (fzero, quad), with
// function names, references and inline functions, extra arguments, errors
// raised inside the function, and runs from the smallest block that must
// match a run in a large one (same results, same number of calls).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/context.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_user_function_test {

using e2e::Case;

class CallbackPrograms : public ::testing::TestWithParam<Case> {};
TEST_P(CallbackPrograms, WriteExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// A script function that counts its calls in a global.
const char* const counted =
    "global n\nn = 0;\nfunction y = f3(x)\n  global n\n  n = n + 1;\n  y = x.^3;\nendfunction\n";

INSTANTIATE_TEST_SUITE_P(
    Fzero, CallbackPrograms,
    ::testing::Values(
        Case{"fprintf('%d\\n', abs(fzero(@(x) x^2 - 2, [0 2]) - sqrt(2)) < 1e-12)", "1\n"},
        // Zeros beside a pole keep being found.
        Case{"fprintf('%d %d\\n', fzero(@tan, [-1 1]) == 0, "
             "abs(fzero(@(x) tan(x) - 1, [0 1.5]) - pi/4) < 1e-12)",
             "1 1\n"},
        Case{"fprintf('%d\\n', abs(fzero(@(x) cos(x) - x, 0) - 0.7390851332151607) < 1e-12)",
             "1\n"},
        // A name, a reference and an inline function give the same zero.
        Case{"z = [fzero('cos', [1 2]), fzero(@cos, [1 2]), fzero(inline('cos(x)'), [1 2])];\n"
             "fprintf('%d\\n', all(abs(z - pi/2) < 1e-12))",
             "1\n"},
        // Extra arguments follow the point; [] stands for the options.
        Case{"fprintf('%.15g\\n', fzero(@(x, a) x - a, [0 5], [], 3))", "3\n"},
        Case{"fprintf('%.15g\\n', fzero(@(x, a, b) x - a*b, 1, [], 2, 3))", "6\n"},
        // f(a) = 0 ends the search after one call; [1 1] is the point 1.
        Case{"global n\nn = 0;\nfunction y = g(x)\n  global n\n  n = n + 1;\n  y = x - 1;\n"
             "endfunction\nfprintf('%g %d\\n', fzero(@g, [1 3]), n)",
             "1 1\n"},
        Case{"fprintf('%d\\n', fzero(@(x) x - 5, [1 1]) == fzero(@(x) x - 5, 1))", "1\n"}));

// Failures and the text of their messages.
class CallbackErrors : public ::testing::TestWithParam<Case> {};
TEST_P(CallbackErrors, FailWithThisMessage) {
  std::string source =
      std::string("try\n  ") + GetParam().source + ";\ncatch e\n  disp(e.message);\nend\n";
  e2e::Outcome o = e2e::runSource(source.c_str());
  EXPECT_NE(o.out.find(GetParam().out), std::string::npos) << o.out << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, CallbackErrors,
    ::testing::Values(Case{"fzero(@(x) x, [2 1])", "Bad argument"},
                      Case{"fzero(@(x) x^2 + 1, [0 1])", "Algorithm does not converge"},
                      Case{"fzero(@(x) 1, 0)", "Algorithm does not converge"},
                      Case{"fzero(@(x) 1/x, [0 2])", "Algorithm does not converge"},
                      // A sign change across a pole is not a zero.
                      Case{"fzero(@tan, [1 2])", "Algorithm does not converge"},
                      Case{"fzero(@(x) 1/(x - 1), [0 3])", "Algorithm does not converge"},
                      Case{"fzero(@(x) -1/x, 0.5)", "Algorithm does not converge"},
                      Case{"fzero(@(x) x, [1 2 3])", "Bad size"},
                      Case{"fzero(@(x) [x x], [-1 2])", "Non-scalar argument"},
                      Case{"fzero(@(x) x, 1, 5)", "Wrong type"},
                      // Not integrable: the adaptive scheme runs out of pieces.
                      Case{"quad(@(x) 1./x, 0, 1)", "Algorithm does not converge"},
                      Case{"quad(@(x) x, 0, 1, [1 2])", "Bad size"},
                      Case{"quad(@(x) x, [0 1], 1)", "Non-scalar argument"}));

// One Kronrod rule of 21 points integrates a cubic exactly, and its Gauss
// rule agrees: no refinement.
TEST(Quad, CubicIsExactAfterOneRule) {
  std::string source = std::string(counted) + "fprintf('%.15g %d\\n', quad(@f3, 0, 2), n)";
  e2e::Outcome o = e2e::runSource(source.c_str());
  EXPECT_EQ(o.out, "4 21\n") << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Quad, CallbackPrograms,
    ::testing::Values(
        Case{"fprintf('%d\\n', abs(quad(@exp, 0, 1) - (exp(1) - 1)) < 1e-8)", "1\n"},
        Case{"fprintf('%d\\n', abs(quad(@(x) x.^2, 1, 0) + 1/3) < 1e-12)", "1\n"},
        Case{"fprintf('%g\\n', quad(@(x) x, 2, 2))", "0\n"},
        Case{"fprintf('%d\\n', abs(quad(@(x) x.^2, 0, 1, int32(0)) - 1/3) < 1e-12)", "1\n"},
        Case{"fprintf('%d\\n', abs(quad(@(x, a) a*x, 0, 1, [], 0, 4) - 2) < 1e-12)", "1\n"}));

// An error inside the user function unwinds the built-in; the script goes
// on in its catch.
TEST(Callback, ErrorInsideTheFunctionReachesTheCatch) {
  e2e::Outcome o = e2e::runSource(
      "function y = h(x)\n  error('my:id', 'inner boom');\nendfunction\n"
      "try, fzero(@h, 1); catch, disp(lasterr); end; disp(7)");
  EXPECT_EQ(o.out, "inner boom (h;2)\n         7\n") << o.err;
}

// Each program from the smallest block against a large one: the block grows
// and moves during the calls, and neither results nor call counts change.
TEST(Callback, SmallestBlockMatchesLargeBlock) {
  const std::string programs[] = {
      std::string(counted) + "fprintf('%.17g %d\\n', quad(@(x) f3(x) + exp(x), 0, 1), n)",
      std::string(counted) + "fprintf('%.17g %d\\n', fzero(@(x) f3(x) - 2, 0), n)",
      std::string(counted) + "fprintf('%.17g %d\\n', fzero(@(x, a) f3(x) - a, [0 3], [], 5), n)",
      "fprintf('%.17g\\n', quad(@(x) x.^2 + 0*sum(zeros(1, 1e5)), 0, 1))"};
  for (const std::string& p : programs) {
    e2e::Outcome big = e2e::runTool({"-e", p.c_str()}, nullptr, int64_t(64) << 20);
    e2e::Outcome small = e2e::runTool({"-e", p.c_str()}, nullptr, EngineMinimumAreaBytes);
    EXPECT_EQ(big.exit, 0) << p << big.err;
    EXPECT_FALSE(big.out.empty()) << p;
    EXPECT_EQ(small.out, big.out) << p << small.err;
  }
  e2e::Outcome o = e2e::runTool(
      {"-e", "fprintf('%d\\n', abs(quad(@(x) x.^2 + 0*sum(zeros(1, 1e6)), 0, 1) - 1/3) < 1e-12)"},
      nullptr, EngineMinimumAreaBytes);
  EXPECT_EQ(o.out, "1\n") << o.err;
}

}  // namespace e2e_user_function_test
