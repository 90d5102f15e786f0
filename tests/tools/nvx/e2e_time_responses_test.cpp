// End-to-end: step, impulse and initial-condition responses, simulated and
// hybrid responses through nvx, as returned values checked against the
// analytic responses, as the display list that `nvx --list` prints, and as
// error messages.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_time_responses_test {

#define STYLE                                                                                \
  "{lw=0,ls=_,flags=0x01,color=0xFF000000,fill=0xFF000000,ms=0,marker=none,edge=0xFF000000," \
  "face=0xFFFFFFFF}"
#define MARKER "76 -1 -1 1 0\n"

class TimeResponseValues : public testing::TestWithParam<e2e::Case> {};

TEST_P(TimeResponseValues, PrintsExactly) {
  e2e::Outcome o = e2e::runSource(GetParam().source);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, TimeResponseValues,
    testing::Values(
        // 1/(s+1) over its estimated span 10: two leading points, then 201
        // samples, each 1 - e^-t.
        e2e::Case{"[y, t] = step(1, [1 1]);\n"
                  "fprintf('%d %g %g %g %.15g %g %g %g %.12g %d\\n', numel(t), t(1:3), t(end),\n"
                  "        y(1:3), y(end), max(abs(y - (1 - exp(-t)))) < 1e-9)",
                  "203 0 0 0 10 0 0 0 0.99995460007 1\n"},
        // The impulse response of 1/(s(s+1)) is that step response.
        e2e::Case{"[y, t] = step(1, [1 1]); [z, u] = impulse(1, [1 1 0]);\n"
                  "fprintf('%d\\n', isequal([y t], [z u]))",
                  "1\n"},
        // A second-order system and its impulse response, and an offset.
        e2e::Case{"[y, t] = step(1, [1 2 1]); [g, u] = impulse(1, [1 2 1]);\n"
                  "o = step(1, [1 2 1], Offset=3);\n"
                  "fprintf('%d %d %d\\n', max(abs(y - (1 - (1 + t) .* exp(-t)))) < 1e-9,\n"
                  "        max(abs(g - u .* exp(-u))) < 1e-9, max(abs(o - y - 3)) < 1e-12)",
                  "1 1 1\n"},
        // A delay: 0 up to t = 2, then the undelayed response, to t = 12.
        e2e::Case{"[y, t] = step(1, [1 1], Delay=2, Range=[0 10]);\n"
                  "fprintf('%g %g %g %g %g %d\\n', t(1:2), y(1:2), t(end),\n"
                  "        max(abs(y(3:end) - (1 - exp(-(t(3:end) - 2))))) < 1e-9)",
                  "0 2 0 0 12 1\n"},
        // Poles all at the origin: the span 10.
        e2e::Case{"[y, t] = step(1, [1 0]); fprintf('%.12g %.12g\\n', t(end), y(end))", "10 10\n"},
        // State space: x' = -x + u, y = x, and a second output 2x + 1 (after the
        // leading points).
        e2e::Case{"[y, t] = step(-1, 1, [1; 2], [0; 1]);\n"
                  "t = t(3:end); e = y(3:end, :) - [1 - exp(-t), 3 - 2 * exp(-t)];\n"
                  "fprintf('%d %d\\n', size(y, 2), max(abs(e(:))) < 1e-9)",
                  "2 1\n"},
        // Discrete: a line starts with one point at t0.
        e2e::Case{"[y, t] = dstep(1, [1 -0.5], 1, Range=[0 3]); fprintf('%g ', t, y)",
                  "0 0 1 2 3 0 0 1 1.5 1.75 "},
        e2e::Case{"[y, t] = dstep(1, [1 -0.5], 1, 's', Range=[0 2]); fprintf('%g ', t, y)",
                  "0 0 0 1 1 2 2 0 0 0 0 1 1 1.5 "},
        e2e::Case{"[y, t] = dstep(1, [1 -0.5], 1, 'o', Range=[-2 2]); fprintf('%g ', t, y)",
                  "-2 -1 0 1 2 0 0 0 1 1.5 "},
        e2e::Case{"[y, t] = dimpulse([2 0], [1 -0.5], 1, Range=[0 2]); fprintf('%g ', y)",
                  "0 2 1 0.5 "},
        e2e::Case{"y = dimpulse(0.5, 1, 1, 0, 1, Range=[0 2]); fprintf('%g ', y)", "0 0 1 0.5 "},
        // Initial conditions: after the two leading points C e^(At) x0.
        e2e::Case{"[y, t] = dinitial(0.5, 1, 1, 1, Range=[0 3]); fprintf('%g ', t, y)",
                  "0 0 1 2 3 0 1 0.5 0.25 0.125 "},
        e2e::Case{"[y, t] = initial(-1, 1, 2); [z, u] = initial(-1, 0, 1, 0, 2);\n"
                  "fprintf('%g %g %d %d %g\\n', y(1:2), max(abs(y(3:end) - 2 * exp(-t(3:end)))) < "
                  "1e-9,\n"
                  "        isequal(y, z), t(end))",
                  "0 0 1 1 10\n"},
        // Proper systems: dimpulse takes equal degrees.
        e2e::Case{"y = dimpulse(1, 1, 1, Range=[0 2]); fprintf('%g ', y)", "0 1 0 0 "},
        // Simulations.
        e2e::Case{"y = dlsim(1, [1 -0.5], [1 1 1], 1); fprintf('%g ', y)", "0 1 1.5 "},
        e2e::Case{"t = (0:299)' * 0.02; [y, s] = lsim(1, [1 1], ones(300, 1), t);\n"
                  "fprintf('%d %d\\n', isequal(s, t), max(abs(y - (1 - exp(-t)))) < 1e-9)",
                  "1 1\n"},
        // Samples from t = 1: the response starts there.
        e2e::Case{"t = 1 + (0:299)' * 0.02; [y, s] = lsim(1, [1 1], ones(300, 1), t);\n"
                  "fprintf('%d %d\\n', max(abs(s - t)) < 1e-12, max(abs(y - (1 - exp(1 - s)))) < "
                  "1e-9)",
                  "1 1\n"},
        e2e::Case{"t = (0:49) * 0.1; [y, s] = lsim(1, [1 1], ones(1, 50), t);\n"
                  "k = s <= 4.9 + 1e-9;\n"
                  "fprintf('%d %d %d\\n', numel(y) >= 201, s(end) > 4.89,\n"
                  "        max(abs(y(k) - (1 - exp(-s(k))))) < 1e-9)",
                  "1 1 1\n"},
        e2e::Case{"t = (0:49) * 0.1; [y, s] = lsim(1, [1 1], ones(1, 50), t, tOnly=true);\n"
                  "fprintf('%d %d %d\\n', numel(y), isequal(s, t'), max(abs(y - (1 - exp(-s)))) < "
                  "1e-4)",
                  "50 1 1\n"},
        e2e::Case{"t = (0:49) * 0.1; u = sin(t);\n"
                  "fprintf('%d\\n', isequal(lsim(1, [0 1 1], u, t), lsim(1, [1 1], u, t)))",
                  "1\n"},
        // No input: C e^(At) x0 from time 0, each instant once.
        e2e::Case{"t = (0:49) * 0.1; [y, s] = lsim(-1, 1, 3, 0, zeros(50, 1), t, 2);\n"
                  "fprintf('%g %d %d\\n', s(1), all(diff(s) > 0), max(abs(y - 6 * exp(-s))) < "
                  "1e-9)",
                  "0 1 1\n"}));

class TimeResponseListing : public testing::TestWithParam<e2e::Case> {};

TEST_P(TimeResponseListing, PrintsExactly) {
  e2e::Outcome o = e2e::listing(GetParam().source);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Records, TimeResponseListing,
    testing::Values(
        // The system record before its curve, both with the id.
        e2e::Case{"dstep(1, [1 -0.5], 1, 7, Range=[0 1])",
                  MARKER "38 7 1 6 1 0 1 1 1 -0.5\n1 7 1 15 " STYLE " 3 0 0 1 0 0 1\n"},
        e2e::Case{"dinitial(0.5, 1, 1, 1, Range=[0 1])",
                  MARKER "44 -1 1 6 1 1 1 0.5 1 1\n1 -1 1 15 " STYLE " 3 0 0 1 0 1 0.5\n"},
        // A period of 0 gives an empty curve.
        e2e::Case{"dlsim(1, [1 -0.5], [1 1 1], 0)", MARKER "1 -1 1 9 " STYLE " 0\n"}));

TEST(TimeResponseListing, StepRecordsTheSystemAndItsCurveWithTheId) {
  e2e::Outcome o = e2e::listing("step(1, [1 1], 7)");
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> l = e2e::lines(o.out);
  ASSERT_EQ(l.size(), size_t(3));
  EXPECT_EQ(l[1], "36 7 1 5 0 1 1 1 1");
  EXPECT_EQ(l[2].rfind("1 7 1 415 " STYLE " 203 0 0 0 0.05 ", 0), size_t(0)) << l[2];
}

// The controller 1 at period 0.5 before 1/(s+1): two leading points, then
// 1 - e^-t at k 0.5 / q with q at least 6.
TEST(TimeResponseListing, HybridStep) {
  e2e::Outcome o = e2e::listing("hstep(1, 1, 0.5, 1, [1 1])");
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> l = e2e::lines(o.out);
  ASSERT_EQ(l.size(), size_t(2));
  std::vector<std::string> tokens = e2e::tokens(l[1]);
  ASSERT_GT(tokens.size(), size_t(6));
  size_t n = size_t(std::stoul(tokens[5]));
  ASSERT_EQ(tokens.size(), 6 + 2 * n);
  std::vector<double> v;
  for (size_t k = 6; k < tokens.size(); k++) v.push_back(std::stod(tokens[k]));
  const double* x = v.data();
  const double* y = x + n;
  EXPECT_EQ(x[0], 0.0);
  EXPECT_EQ(x[1], 0.0);
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[1], 0.0);
  double step = x[3] - x[2];
  EXPECT_LE(step, 0.5 / 6 + 1e-15);
  EXPECT_NEAR(0.5 / step, std::round(0.5 / step), 1e-9);
  for (size_t k = 2; k < n; k++) {
    EXPECT_NEAR(x[k], double(k - 2) * step, 1e-12) << k;
    EXPECT_NEAR(y[k], 1 - std::exp(-x[k]), 1e-9) << k;
  }
}

// A plant of time constant 1e4 s behind a controller at 0.1 s: the span
// of the plant (1e5 s) would need 6e6 substeps; the default span stops
// where the 1e5 substeps run out (1e5 x 0.1 / 6 s) instead of failing, and
// the curve is the plant's response there.
TEST(TimeResponseListing, HybridStepOfASlowPlantSampledFast) {
  e2e::Outcome o = e2e::listing("hstep(1, 1, 0.1, 1e-4, [1 1e-4])");
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> l = e2e::lines(o.out);
  ASSERT_EQ(l.size(), size_t(2));
  const std::vector<double> v = e2e::numbersIn(l[1].substr(l[1].find('}') + 1));
  ASSERT_GT(v.size(), size_t(1));
  const size_t n = size_t(v[0]);
  ASSERT_EQ(v.size(), 1 + 2 * n);
  const double end = v[n], last = v[2 * n];
  EXPECT_NEAR(end, 1e5 * 0.1 / 6, 1e-6);
  EXPECT_NEAR(last, 1 - std::exp(-1e-4 * end), 1e-9);
}

// Plants of orders 7-20 behind the controller 1 (the plant's own step
// response) and behind a controller with a zero: the substeps crowd the
// poles at z = 1, where the sampled polynomials of the series system could
// not hold them (the order-20 plant peaked at 1e100 and more); the plant
// now runs as the state recursion of its balanced sampled form. The
// all-real-pole plant's step rises monotonically to 1; the order-7 plant
// with zeros ends at its DC gain behind the controller's 0.5 and peaks at
// 3.60 (lsim of the same held input on a grid of 1/30 s).
TEST(TimeResponseListing, HybridStepOfHighOrderPlants) {
  const struct {
    const char* source;
    bool monotone;
    double end, peak;
  } cases[] = {
      {"p = poly(-(1:20) / 4); hstep(1, 1, 0.5, p(end), p)", true, 1, 1},
      {"p = poly(-(1:12) * 3e3); hstep(1, 1, 1e-4, p(end), p)", true, 1, 1},
      {"hstep([1 -0.5], [1 0], 0.2, [0.1476 8.184 56.25 74.5 24.62 0.5522], "
       "[1 6.718 829.1 70.17 285.5 14.95 24.34 0.5522])",
       false, 0.5, 3.61},
  };
  for (const auto& c : cases) {
    e2e::Outcome o = e2e::listing(c.source);
    ASSERT_EQ(o.exit, 0) << o.err;
    std::vector<std::string> l = e2e::lines(o.out);
    ASSERT_EQ(l.size(), size_t(2)) << c.source;
    const std::vector<double> v = e2e::numbersIn(l[1].substr(l[1].find('}') + 1));
    ASSERT_GT(v.size(), size_t(1));
    const size_t n = size_t(v[0]);
    ASSERT_EQ(v.size(), 1 + 2 * n);
    const double* y = v.data() + 1 + n;
    double peak = 0;
    for (size_t k = 0; k < n; k++) {
      peak = std::fmax(peak, std::fabs(y[k]));
      if (c.monotone && k > 0) {
        EXPECT_GE(y[k], y[k - 1] - 1e-12) << c.source << " " << k;
      }
    }
    EXPECT_LE(peak, c.peak * (1 + 1e-9)) << c.source;
    EXPECT_NEAR(y[n - 1], c.end, 2e-2 * c.end) << c.source;
  }
}

class TimeResponseErrors : public testing::TestWithParam<e2e::Case> {};

TEST_P(TimeResponseErrors, FailWithThisMessage) {
  e2e::Outcome o = e2e::listing(GetParam().source);
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find(GetParam().out), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Messages, TimeResponseErrors,
    testing::Values(e2e::Case{"impulse(1, 1)", "Incompatible size"},
                    e2e::Case{"impulse(-1, 1, 1, 1)", "Bad argument"},
                    e2e::Case{"step([1 2 3], [0 0 1 1])", "Incompatible size"},
                    e2e::Case{"dstep(1, [1 -0.5], 1, Range=[0 1e7])", "Object too large"},
                    e2e::Case{"dstep(1, [1 -0.5], 1, 'o', Range=[-1e300 -1e299])",
                              "Object too large"},
                    e2e::Case{"step(1, [1 1], Range=[0 Inf])", "Bad argument"},
                    e2e::Case{"dstep(1, [1 -0.5], 0)", "Bad argument"},
                    e2e::Case{"dimpulse(1, [1 -0.5], -1)", "Bad argument"},
                    e2e::Case{"dinitial(0.5, 1, NaN, 1)", "Bad argument"},
                    e2e::Case{"hstep(1, 1, Inf, 1, [1 1])", "Bad argument"},
                    e2e::Case{"initial(-1, 1, [2 3])", "Not a column vector"},
                    e2e::Case{"initial([-1 0; 0 -2], [1 1], [1; 2; 3])", "Incompatible size"},
                    e2e::Case{"initial(-1, [1 2], 3, 0, 1)", "Incompatible size"},
                    e2e::Case{"lsim(1, [1 1], [1 1 1], [0 1])", "Incompatible size"},
                    e2e::Case{"lsim([1 2 3], [1 1], [1 1], [0 1])", "Incompatible size"},
                    e2e::Case{"lsim(-1, 1, 1, 0, [1 1], [0 1], [1; 2])", "Incompatible size"},
                    e2e::Case{"[y, t] = lsim([1; 1], [1 1; 1 2], [1 1], [0 1])", "Bad size"},
                    e2e::Case{"lsim(1, [1 1], [1 1], [0 1], Bogus=1)", "Unknown named argument"},
                    e2e::Case{"hstep(1, 1, [0.5 1], 1, [1 1])", "Bad argument"},
                    e2e::Case{"hstep(1, 1, 0.5, [1; 1], [1 1])", "Incompatible size"},
                    e2e::Case{"hstep(1, 1, 0.5, [1 0 0], [1 1])", "Incompatible size"}));

// initial needs the current subplot even with outputs; step with outputs
// works outside a draw handler.
TEST(TimeResponseContext, InitialNeedsASubplot) {
  auto run = [](const std::string& code) {
    std::string path = e2e::tempPath("responses.ov");
    std::ofstream(path, std::ios::binary)
        << "figure \"a\"\ndraw plot(1)\ninit t\nfunctions {@\nfunction t\n"
        << code << "\nendfunction\n@}\n";
    return e2e::runTool({"--app", "--list", path.c_str()});
  };
  e2e::Outcome o = run("[y, t] = initial(-1, 1, 2);");
  EXPECT_NE(o.err.find("Bad context"), std::string::npos) << o.err;
  o = run("[y, t] = step(1, [1 1]); [z, s] = lsim(1, [1 1], [1 1], [0 1]);");
  EXPECT_EQ(o.exit, 0) << o.err;
}

}  // namespace e2e_time_responses_test
