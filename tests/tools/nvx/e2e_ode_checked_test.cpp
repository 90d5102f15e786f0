// End-to-end: ode45 and ode23 far from t = 0, where t + h is rounded (the
// state must move by the step the time takes), options and spans that make
// no sense refused by name, Events functions that cannot be read, and
// blow-ups that must stop where the time can no longer resolve a step.
// Every case runs through the native path and through the driver that
// handles events (an Events function that never fires).
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_solver_support.h"

namespace e2e_ode_checked_test {

using e2e::Case;

class OdeAnswers : public ::testing::TestWithParam<Case> {};
TEST_P(OdeAnswers, WriteExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// y' = -2 (t - c) y from y(c) = 1 is exp(-(t - c)^2). Near t = 1e9 a step
// of 0.02 moves t by a rounded amount; stepping y by the unrounded h left
// a relative error of 1.6e-6 at RelTol 1e-8 (ode23 1.2e-5), and the rows
// between steps were interpolated at times other than those written.
// Every row is judged, forwards and backwards, at +-1e9 and near 0.
INSTANTIATE_TEST_SUITE_P(
    FarFromZero, OdeAnswers,
    ::testing::Values(
        Case{"for s = {{'ode45', 1e-7}, {'ode23', 1e-6}}\n"
             "  for c = [1e9 -1e9 1e6 0], for dir = [1 -1]\n"
             "    o = odeset('RelTol', 1e-8, 'AbsTol', 1e-14);\n"
             "    e = odeset(o, 'Events', @(t, y) deal(1, false, 0));\n"
             "    f = @(t, y) -2 * (t - c) * y;\n"
             "    [t, y] = feval(s{1}, f, [c c + 3 * dir], 1, o);\n"
             "    [t2, y2] = feval(s{1}, f, [c c + 3 * dir], 1, e);\n"
             "    r = exp(-(t - c).^2); r2 = exp(-(t2 - c).^2);\n"
             "    fprintf('%d', max(abs(y ./ r - 1)) < s{2}, max(abs(y2 ./ r2 - 1)) < s{2}, "
             "t(end) == c + 3 * dir);\n"
             "  end, end\n"
             "  fprintf('\\n');\n"
             "end",
             "111111111111111111111111\n111111111111111111111111\n"},
        // The reproducer as given, its end value against the exact one.
        Case{"[t, y] = ode45(@(t, y) -2*(t-1e9)*y, [1e9 1e9+3], 1, odeset('RelTol', 1e-8, "
             "'AbsTol', 1e-14));\n"
             "fprintf('%d %d\\n', numel(t) > 100, abs(y(end) / exp(-9) - 1) < 5e-8)",
             "1 1\n"}));

// Options and spans that make no sense are refused by name, by odeset as
// by the solvers (a struct edited after odeset, named arguments, the
// driver's path). A MaxStep of 0 was raised to MinStep and took four
// million steps; a NaN or infinite end returned t0 alone with status 0.
// Zeros of the tolerances, MinStep and InitialStep stay allowed.
INSTANTIATE_TEST_SUITE_P(
    Refusals, OdeAnswers,
    ::testing::Values(
        Case{"for v = [0 NaN -1], try, odeset('MaxStep', v), catch e, disp(e.message), end, end",
             "Bad argument 'odeset': option MaxStep must be a number above 0, not 0\n"
             "Bad argument 'odeset': option MaxStep must be a number above 0, not NaN\n"
             "Bad argument 'odeset': option MaxStep must be a number above 0, not -1\n"},
        Case{"for n = {'RelTol', 'AbsTol'}, for v = [-1e-3 NaN Inf], "
             "try, odeset(n, v), catch e, disp(e.message), end, end, end",
             "Bad argument 'odeset': option RelTol must be a finite number, 0 or more, not -1e-3\n"
             "Bad argument 'odeset': option RelTol must be a finite number, 0 or more, not NaN\n"
             "Bad argument 'odeset': option RelTol must be a finite number, 0 or more, not Inf\n"
             "Bad argument 'odeset': option AbsTol must be a finite number, 0 or more, not -1e-3\n"
             "Bad argument 'odeset': option AbsTol must be a finite number, 0 or more, not NaN\n"
             "Bad argument 'odeset': option AbsTol must be a finite number, 0 or more, not Inf\n"},
        Case{"for n = {'InitialStep', 'MinStep'}, for v = [-2 NaN], "
             "try, odeset(n, v), catch e, disp(e.message), end, end, end",
             "Bad argument 'odeset': option InitialStep must be a number, 0 or more, not -2\n"
             "Bad argument 'odeset': option InitialStep must be a number, 0 or more, not NaN\n"
             "Bad argument 'odeset': option MinStep must be a number, 0 or more, not -2\n"
             "Bad argument 'odeset': option MinStep must be a number, 0 or more, not NaN\n"},
        Case{"try, odeset('RelTol', [1 2]), catch e, disp(e.message), end, "
             "try, ode23(@(t, y) -y, [0 1], 1, AbsTol='abc'), catch e, disp(e.message), end",
             "Bad size 'odeset': option RelTol must be a real scalar\n"
             "Bad size 'ode23': option AbsTol must be a real scalar\n"},
        Case{"o = odeset; o.MaxStep = 0; "
             "try, ode45(@(t, y) -y, [0 1], 1, o), catch e, disp(e.message), end, "
             "try, ode45(@(t, y) -y, [0 1], 1, o, Events=@(t, y) deal(1, false, 0)), "
             "catch e, disp(e.message), end, "
             "try, ode23(@(t, y) -y, [0 1], 1, MinStep=-1e-9), catch e, disp(e.message), end, "
             "try, ode23(@(t, y) -y, [0 1], 1, RelTol=NaN, Past=true), catch e, "
             "disp(e.message), end",
             "Bad argument 'ode45': option MaxStep must be a number above 0, not 0\n"
             "Bad argument 'ode45': option MaxStep must be a number above 0, not 0\n"
             "Bad argument 'ode23': option MinStep must be a number, 0 or more, not -1e-9\n"
             "Bad argument 'ode23': option RelTol must be a finite number, 0 or more, not NaN\n"},
        Case{"for s = {[0 NaN], [0 Inf], [NaN 1], [-Inf 0]}, "
             "try, ode45(@(t, y) -y, s, 1), catch e, disp(e.message), end, "
             "try, ode23(@(t, y) -y, s, 1, Events=@(t, y) deal(1, false, 0)), catch e, "
             "disp(e.message), end, end",
             "Bad argument 'ode45': tspan must be two finite times, not [0 NaN]\n"
             "Bad argument 'ode23': tspan must be two finite times, not [0 NaN]\n"
             "Bad argument 'ode45': tspan must be two finite times, not [0 Inf]\n"
             "Bad argument 'ode23': tspan must be two finite times, not [0 Inf]\n"
             "Bad argument 'ode45': tspan must be two finite times, not [NaN 1]\n"
             "Bad argument 'ode23': tspan must be two finite times, not [NaN 1]\n"
             "Bad argument 'ode45': tspan must be two finite times, not [-Inf 0]\n"
             "Bad argument 'ode23': tspan must be two finite times, not [-Inf 0]\n"},
        // The limits themselves are taken: zeros act as 2^-52, MaxStep Inf
        // does not limit, and an empty span still returns t0 and y0.
        Case{"o = odeset('MaxStep', Inf, 'MinStep', 0, 'RelTol', 0, 'AbsTol', 0, 'InitialStep', "
             "0);\n"
             "[t, y] = ode45(@(t, y) -y, [0 1], 1, o);\n"
             "[t2, y2] = ode45(@(t, y) -y, [1 1], 5, o);\n"
             "fprintf('%d %g %g\\n', abs(y(end) - exp(-1)) < 1e-12, t2, y2)",
             "1 1 5\n"}));

// An Events function must give [value, isterminal, direction]; one that
// gives a single value (NaN, [] or a number) failed with "Index out of
// range for variable " and no name. A NaN value can never change sign, so
// its event would be missed without a word.
INSTANTIATE_TEST_SUITE_P(
    EventsResults, OdeAnswers,
    ::testing::Values(
        Case{"for ev = {@(t, y) NaN, @(t, y) [], @(t, y) y - 0.5}, "
             "try, ode45(@(t, y) -y, [0 1], 1, Events=ev), catch e, "
             "disp(e.message), disp(e.identifier), end, end",
             "ODE Events function result is not the three values [value, isterminal, "
             "direction]\nNuvex:incorrectNargout\n"
             "ODE Events function result is not the three values [value, isterminal, "
             "direction]\nNuvex:incorrectNargout\n"
             "ODE Events function result is not the three values [value, isterminal, "
             "direction]\nNuvex:incorrectNargout\n"},
        Case{"try, ode23(@(t, y) -y, [0 1], 1, Events=@(t, y) deal([y - 0.5; 1 + 0 / (t < 0.3)], "
             "[true; true], [0; 0]), InitialStep=0.25, MaxStep=0.25), catch e, disp(e.message), "
             "end, "
             "try, ode45(@(t, y) -y, [0 1], 1, Events=@(t, y) deal(NaN, true, 0), MaxStep=0.25, "
             "InitialStep=0.25), catch e, disp(e.message), end",
             "ODE Events function value is NaN at t = 0.5\n"
             "ODE Events function value is NaN at t = 0.25\n"},
        // Three values, none NaN: the event is found.
        Case{"[t, y, te] = ode45(@(t, y) -y, [0 1], 1, Events=@(t, y) deal(y - 0.5, true, 0));\n"
             "fprintf('%.6f %d\\n', te, t(end) == te)",
             "0.693147 1\n"}));

// y' = y^2 blows up at t* = 1 - 1/y0 ... here at 1 (from y(0) = 1), 1e-3
// (from y(0) = 1000) and -999; y' = -y^2 backwards at -1. With MinStep 0
// the run ends where a step of the floor (|t| + 1) 2^-48 fails, a distance
// d before t* that depends only on the floor and the method: it is checked
// within a factor 3. A floor of 2^-30 stops 1e-8..1e-3 early; a floor of
// |t| 2^-48, without the 1, runs 7 to 20 times closer to a pole near 0.
// The native path takes both solvers, the driver ode45 (the driver's
// ode23 costs seconds here under the sanitizers).
class OdeBlowUpStops : public ::testing::TestWithParam<Case> {};
TEST_P(OdeBlowUpStops, StopAtTheFloorBeforeThePole) {
  const e2e::Outcome o = e2e::runSource(GetParam().source);
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, GetParam().out) << GetParam().source;
  EXPECT_NE(o.err.find("Error too large (MinStep violation)"), std::string::npos) << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    TightTolerances, OdeBlowUpStops,
    ::testing::Values(
        // Each case: the pole, f, the span, y0, then the bands of d for
        // ode45 and ode23 (ode23 may end just past the pole).
        Case{"o = odeset('MinStep', 0, 'RelTol', 1e-10, 'AbsTol', 1e-12);\n"
             "e = odeset(o, 'Events', @(t, y) deal(1, false, 0));\n"
             "cases = {{1, @(t, y) y^2, [0 2], 1, [3e-12 3e-11], [4e-11 4e-10]}, ...\n"
             "  {1e-3, @(t, y) y^2, [0 1], 1e3, [5e-14 5e-13], [1.2e-12 1.2e-11]}, ...\n"
             "  {-999, @(t, y) y^2, [-1000 -990], 1, [5e-11 5e-10], [1.2e-9 1.2e-8]}, ...\n"
             "  {-1, @(t, y) -y^2, [0 -2], 1, [3e-12 3e-11], [4e-11 4e-10]}};\n"
             "for k = 1:numel(cases)\n"
             "  c = cases{k};\n"
             "  runs = {{'ode45', o, c{5}}, {'ode23', o, c{6}}, {'ode45', e, c{5}}};\n"
             "  for j = 1:numel(runs)\n"
             "    r = runs{j};\n"
             "    [t, y] = feval(r{1}, c{2}, c{3}, c{4}, r{2});\n"
             "    d = abs(c{1} - t(end)); b = r{3};\n"
             "    fprintf('%d', d > b(1) && d < b(2));\n"
             "  end\n"
             "  fprintf('\\n');\n"
             "end",
             "111\n111\n111\n111\n"}));

// The warning names the time reached in one style on both paths.
TEST(OdeWarning, SameTimeTextOnBothPaths) {
  const char* const spans[][2] = {{"[0 1], 1e5", "9.999198813823618e-6"},
                                  {"[-2e9 0], 1e5", "-2e9"}};
  for (const auto& s : spans) {
    for (const char* events : {"", ", Events=@(t, y) deal(1, false, 0)"}) {
      const std::string source =
          std::string("[t, y] = ode45(@(t, y) y^2, ") + s[0] + ", MinStep=0" + events + ");";
      const e2e::Outcome o = e2e::runSource(source.c_str());
      EXPECT_EQ(e2e::withoutGrowthMessages(o.err),
                std::string("Warning: integration stopped at t = ") + s[1] +
                    ": Error too large (MinStep violation)\n")
          << source;
    }
  }
}

}  // namespace e2e_ode_checked_test
