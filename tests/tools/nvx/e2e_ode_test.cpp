// End-to-end: ode45, ode23 and odeset. The native path (plain integration)
// and the precompiled driver (events, event times), their options, errors
// and messages, and runs from the smallest block that must match a run in a
// large one.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_solver_support.h"

namespace e2e_ode_test {

using e2e::Case;

class OdePrograms : public ::testing::TestWithParam<Case> {};
TEST_P(OdePrograms, WriteExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    NativePath, OdePrograms,
    ::testing::Values(
        // 28 steps of 4 rows plus t0; the last step ends exactly at tend.
        Case{"[t, y] = ode45(@(t,y) -y, [0 1], 1);\n"
             "fprintf('%d %d %d %d\\n', size(t, 1), size(y, 1), t(end) == 1, "
             "abs(y(end) - exp(-1)) < 1e-8)",
             "113 113 1 1\n"},
        Case{"[t, y] = ode23(@(t,y) -y, [0 1], 1);\n"
             "fprintf('%d %d %d\\n', size(t, 1), t(end) == 1, abs(y(end) - exp(-1)) < 1e-4)",
             "29 1 1\n"},
        Case{"[t, y] = ode45(@(t,y) -y, [0 1], 1, odeset('Refine', 1));\n"
             "fprintf('%d\\n', size(t, 1))",
             "29\n"},
        // The dense output between the steps follows the solution.
        Case{"[t, y] = ode45(@(t,y) -y, [0 1], 1);\n"
             "fprintf('%d\\n', max(abs(y - exp(-t))) < 1e-6)",
             "1\n"},
        Case{"t = ode45(@(t,y) -y, [0 1], 1);\nfprintf('%d %d\\n', size(t))", "113 1\n"},
        Case{"[t, y] = ode45(@(t,y) [y(2); -y(1)], [0 2*pi], [1; 0], "
             "odeset('RelTol', 1e-8, 'AbsTol', 1e-10));\n"
             "fprintf('%d %d\\n', size(y, 2), norm(y(end, :) - [1 0]) < 1e-7)",
             "2 1\n"},
        Case{"[t, y] = ode45(@(t,y) 1i*y, [0 pi], 1);\n"
             "fprintf('%d %d\\n', abs(imag(y(end - 20))) > 0.1, abs(y(end) + 1) < 1e-4)",
             "1 1\n"},
        // A complex initial state keeps y complex even with a real derivative.
        Case{"[t, y] = ode23(@(t,y) 0*real(y), [0 1], 1 + 2i);\n"
             "fprintf('%g %g\\n', real(y(end)), imag(y(end)))",
             "1 2\n"},
        // Extra arguments follow t and y in every call; PreArg comes first.
        Case{"[t, y] = ode45(@(t, y, a) -a*y, [0 1], 1, [], 2);\n"
             "fprintf('%d\\n', abs(y(end) - exp(-2)) < 1e-6)",
             "1\n"},
        Case{"[t, y] = ode45(@(p, t, y, a) -p*a*y, [0 1], 1, odeset('PreArg', {3}), 1);\n"
             "fprintf('%d\\n', abs(y(end) - exp(-3)) < 1e-6)",
             "1\n"},
        // An options struct and named arguments give the same steps.
        Case{"f = @(t,y) -y + sin(t);\n"
             "[t1, y1] = ode45(f, [0 3], 1, odeset('RelTol', 1e-6));\n"
             "[t2, y2] = ode45(f, [0 3], 1, RelTol=1e-6);\n"
             "[t3, y3] = ode45(f, [0 3], 1);\n"
             "fprintf('%d %d %d\\n', isequal(t1, t2), isequal(y1, y2), isequal(t1, t3))",
             "1 1 0\n"},
        // An empty span: no call, t0 and y0.'.
        Case{"[t, y, te, ye, ie] = ode45(@(t,y) error('called'), [1 1], [2; 3]);\n"
             "fprintf('%g | %g %g | %d %d %d\\n', t, y, isempty(te), isempty(ye), isempty(ie))",
             "1 | 2 3 | 1 1 1\n"},
        // An initial step beyond the span is cut to end at tend.
        Case{"[t, y] = ode45(@(t,y) -y, [0 1], 1, InitialStep=5, Refine=1);\n"
             "fprintf('%d %d\\n', all(t <= 1), t(end) == 1)",
             "1 1\n"},
        // Negative times and a span ending at zero.
        Case{"[t, y] = ode23(@(t,y) -y, [-1 0], 1);\n"
             "fprintf('%d %d\\n', t(end) == 0, abs(y(end) - exp(-1)) < 1e-3)",
             "1 1\n"},
        Case{"o = odeset('RelTol', 1e-4);\nfprintf('%d %d %d\\n', o.RelTol == 1e-4, "
             "o.AbsTol == 1e-6, isempty(o.Events))",
             "1 1 1\n"}));

// An output function that stops after the first step; Stats on fd 2.
TEST(Ode, OutputFunctionStopsAndStatsReportsWhy) {
  e2e::Outcome o = e2e::runSource(
      "[t, y] = ode45(@(t,y) -y, [0 1], 1, OutputFcn=@(t, y) true, Stats=true);\n"
      "fprintf('%d %d\\n', size(t, 1), size(y, 1))");
  EXPECT_EQ(o.out, "5 5\n") << o.err;
  EXPECT_EQ(o.err,
            "Number of function evaluations: 7\nSuccessful steps: 1\n"
            "Failed steps (error too large): 0\nIntegration stoppped by output function\n");
  o = e2e::runSource("ode45(@(t,y) -y, [0 10], 1, MinStep=0.5, RelTol=1e-10, Stats=true);");
  EXPECT_EQ(o.exit, 0);
  EXPECT_NE(o.err.find("Failed steps (error too large): "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("\nError too large (MinStep violation)\n"), std::string::npos) << o.err;
}

// Steps below MinStep end the integration without an error, with what was
// computed so far, and a warning that names the time reached and the reason.
TEST(Ode, MinStepEndReturnsThePartResultWithAWarning) {
  e2e::Outcome o = e2e::runSource(
      "[t, y] = ode45(@(t,y) -y, [0 10], 1, MinStep=0.5, RelTol=1e-10);\n"
      "fprintf('%d %g\\n', size(t, 1), y)");
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, "1 1\n");
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err),
            "Warning: integration stopped at t = 0: Error too large (MinStep violation)\n");
  // A problem that turns stiff at t = 2 stops there: the warning gives the
  // last time reached.
  o = e2e::runSource(
      "[t, y] = ode45(@(t,y) -y*(1 + 1e7*(t > 2)), [0 10], 1);\n"
      "fprintf('%d %.6f\\n', numel(t) > 100, t(end))");
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, "1 1.999997\n");
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err).substr(0, 44),
            "Warning: integration stopped at t = 1.999996");
  o = e2e::runSource("[t, y] = ode45(@(t,y) -1e6*(y-cos(t)), [0 10], 0); disp(size(t))");
  EXPECT_EQ(o.out, "         1         1\n");
  EXPECT_NE(o.err.find("stopped at t = 0: Error too large (MinStep violation)"), std::string::npos);
  // The same through the driver that handles events.
  o = e2e::runSource(
      "[t, y] = ode45(@(t,y) -1e6*(y-cos(t)), [0 10], 0, "
      "Events=@(t, y) deal(y - 2, false, 0)); disp(size(t))");
  EXPECT_EQ(o.out, "         1         1\n");
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err),
            "Warning: integration stopped at t = 0: Error too large (MinStep violation)\n");
}

// The output function sees each step's new times as a row and states as
// rows; PreArg comes first.
TEST(Ode, OutputFunctionReceivesTheStepsRows) {
  e2e::Outcome o = e2e::runSource(
      "global n\nn = 0;\n"
      "function stop = show(tag, t, y)\n  global n\n  n = n + 1;\n"
      "  if n == 2, fprintf('%s %d %d %d\\n', tag, size(t), size(y, 1)); end\n"
      "  stop = false;\nendfunction\n"
      "[t, y] = ode45(@(tag, t, y) [-y(1); y(1)], [0 1], [1; 0], OutputFcn=@show, PreArg={'s'});\n"
      "fprintf('%d\\n', n == (size(t, 1) - 1) / 4)");
  EXPECT_EQ(o.out, "s 1 4 4\n1\n") << o.err;
}

class OdeErrors : public ::testing::TestWithParam<Case> {};
TEST_P(OdeErrors, FailWithThisMessage) {
  std::string out = e2e::caughtMessage(GetParam().source);
  EXPECT_NE(out.find(GetParam().out), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, OdeErrors,
    ::testing::Values(Case{"odeset('Bogus', 1)", "Unknown option"},
                      Case{"ode45(@(t,y) -y, [0 1], 1, Bogus=1)", "Unknown option"},
                      Case{"ode45(@(t,y) -y, [0 1], [1 2])", "Not a column vector"},
                      Case{"ode45(@(t,y) -y, [0 1 2], 1)", "Bad size"},
                      Case{"ode45(@(t,y) [y; y], [0 1], 1)", "Bad size"},
                      Case{"ode23(@(t,y) -y', [0 1], [1; 2])", "Bad size"},
                      Case{"ode45(@(t,y) 'a', [0 1], 1)", "Wrong type"},
                      Case{"ode45(@(t,y) y > 0, [0 1], 1)", "Wrong type"},
                      Case{"ode45(@(t,y) -y, [0 1], 1, OutputFcn=@(t,y) [1 2])", "Wrong type"}));

// An error inside the derivative reaches the script's catch; the script
// goes on.
TEST(Ode, ErrorInsideTheDerivativeReachesTheCatch) {
  e2e::Outcome o = e2e::runSource(
      "function d = f(t, y)\n  if t > 0.5, error('my:id', 'deriv failed'); end\n  d = -y;\n"
      "endfunction\n"
      "try, ode45(@f, [0 1], 1); catch e, disp(e.message); end; disp(7)");
  EXPECT_NE(o.out.find("deriv failed"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.out.find("7\n"), std::string::npos) << o.out << o.err;
}

TEST(Ode, FiftyStates) {
  e2e::Outcome o = e2e::runSource(
      "[t, y] = ode45(@(t,y) -y, [0 1], ones(50, 1));\n"
      "fprintf('%d %d %d\\n', size(y), max(abs(y(end, :) - exp(-1))) < 1e-8)");
  EXPECT_EQ(o.out, "113 50 1\n") << o.err;
}

// Each program from the smallest block against a large one: the output
// table grows and the block moves during the integration; t and y stay
// the same bit for bit.
TEST(Ode, SmallestBlockMatchesLargeBlock) {
  const std::string programs[] = {
      "[t, y] = ode45(@(t,y) -y + 0*sum(zeros(1, 1e4)), [0 2], ones(40, 1));\n"
      "fprintf('%.17g %.17g %d\\n', sum(t), sum(y(:)), size(t, 1))",
      "[t, y] = ode23(@(t,y) [y(2); -y(1)], [0 20], [1; 0], OutputFcn=@(t,y) false);\n"
      "fprintf('%.17g %.17g %d\\n', sum(t), sum(y(:)), size(t, 1))",
      "[t, y] = ode45(@(t,y) 1i*y, [0 30], ones(20, 1), Refine=8);\n"
      "fprintf('%.17g %.17g %d\\n', sum(t), sum(abs(y(:))), size(t, 1))",
  };
  for (const std::string& p : programs) e2e::expectSameFromSmallestBlock(p);
}

}  // namespace e2e_ode_test
