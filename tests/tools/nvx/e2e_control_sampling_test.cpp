// End-to-end: continuous models sampled fast and slow. c2dm against a
// table of 50-digit references (data/make_c2dm_reference.py) for every
// method and sampling times from 1e-6 to 1; pole-zero matching with poles
// or zeros at s = 0; Riccati equations whose Hamiltonian (symplectic)
// matrix has eigenvalues on the stability boundary; step responses whose
// grid must resolve a fast lightly damped mode, against the exact peak.
// Each reproducer runs with and without the LAPACK section.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/analysis/double_double.h"
#include "tests/tools/nvx/e2e_engine_check.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e {
namespace e2e_control_sampling_test {

Outcome runIn(bool lapack, const std::string& program) {
  return lapack ? runSource(program.c_str()) : runEngineOnly(program);
}

class SamplingReproducers : public ::testing::TestWithParam<Near> {};

TEST_P(SamplingReproducers, MatchReferenceInBothModes) {
  const std::string program = nearProgram(GetParam());
  for (bool lapack : {true, false}) {
    const Outcome o = runIn(lapack, program);
    EXPECT_EQ(withoutGrowthMessages(o.err), "") << (lapack ? "LAPACK" : "engine");
    EXPECT_EQ(o.out, "ok\n") << (lapack ? "LAPACK" : "engine");
  }
}

// A fast-sampled numerator of relative degree 3 (its exact coefficients
// are near T^3/3 [1 4 1]), and the gain margin of the loop it makes.
INSTANTIATE_TEST_SUITE_P(FastSampling, SamplingReproducers,
                         ::testing::Values(Near{
                             "0; [nd, dd] = c2dm(2, [1 3 3 1], 1e-5); v = [nd dd]",
                             "[3.3333083334333338736e-16 1.3333133334883328355e-15 "
                             "3.3332583341833276792e-16 1 -2.9999700001499995 2.999940000599996 "
                             "-0.99997000044999550003]",
                             1e-9, true}));

// Pole-zero matching with a pole at s = 0 (1/(s(s+1)), and (s+2)/(s(s+3))):
// finite, the gains matched as the frequency goes to 0, so that the
// discrete response at a low frequency is the continuous one.
INSTANTIATE_TEST_SUITE_P(
    MatchedAtTheOrigin, SamplingReproducers,
    ::testing::Values(
        Near{"0; [nd, dd] = c2dm(1, [1 1 0], 0.1, 'matched'); v = [nd dd]",
             "[0.0047581290982020218571 0.0047581290982020218571 1 -1.9048374180359595681 "
             "0.90483741803595956814]",
             1e-13, true},
        Near{"0; [nd, dd] = c2dm([1 2], [1 3 0], 0.1, 'matched'); v = [nd dd]",
             "[0.095321107034326642333 -0.078042321746441164956 1 -1.7408182206817178537 "
             "0.74081822068171785373]",
             1e-13, true},
        Near{"0; [nd, dd] = c2dm([1 0], [1 3], 0.1, 'matched'); w = 1e-4; z = exp(0.1i * w); "
             "v = abs(polyval(nd, z) / polyval(dd, z) / (1i * w / (1i * w + 3)))",
             "1", 1e-6, true}));

// The step response of a resonance at 100 rad/s with damping 1e-3 beside a
// pole at 1 rad/s: the grid samples its period of 0.0628 s 50 times (it
// took a step of 0.051 s and showed a false ripple), and the peak is the
// exact one (mpmath, from the residues).
INSTANTIATE_TEST_SUITE_P(
    FastModes, SamplingReproducers,
    ::testing::Values(
        Near{"0; [y, t] = step(conv([1 1.2], 1e4/1.2), conv([1 1], [1 0.2 1e4])); v = max(y)",
             "1.6944198588701869652", 2e-3, true},
        Near{"0; [y, t] = step(conv([1 1.2], 1e4/1.2), conv([1 1], [1 0.2 1e4])); "
             "v = max(diff(t(3:end))) <= 2 * pi / 1e4^0.5 / 40",
             "true", 0, false},
        // A loop without such a mode keeps its 203 points; its span is
        // 10 / |p| for each pole (|p| = 1), which covers the settling of the
        // mode (5 / 0.5).
        Near{"0; [y, t] = step(1, [1 1 1]); v = [numel(t) t(end)]", "[203 20]", 0, false}));

// Time responses at every time scale, delayed phases, model conversion and
// discrete margins: each with its exact value (mpmath where no closed form).
INSTANTIATE_TEST_SUITE_P(
    TimeScalesAndDelays, SamplingReproducers,
    ::testing::Values(
        // Slow plants get their own settling time (the span stopped at 10 s,
        // 0.1% of the response): 10 / |p|, and 1 - e^-10 at its end.
        Near{"0; [y, t] = step(1e-4, [1 1e-4]); v = [t(end) y(end)]", "[1e5 1 - exp(-10)]", 1e-9,
             true},
        Near{"0; [y, t] = step(1e-6, [1 1e-6]); v = [t(end) y(end)]", "[1e7 1 - exp(-10)]", 1e-9,
             true},
        Near{"0; [y, t] = step(1e3, [1 1e3]); v = [t(end) y(end)]", "[1e-2 1 - exp(-10)]", 1e-9,
             true},
        // A lightly damped pair is followed until it has settled to 1%
        // (5 / (zeta w) = 1000 s; the poles alone gave 20 s).
        Near{"0; [y, t] = step(1, [1 0.01 1]); v = t(end)", "1000", 1e-12, true},
        // Small coefficients are no integrator: t e^-t, whatever the scale of
        // the coefficients; a process loop with poles at 1, 2 and 3 mrad/s.
        Near{"0; [y, t] = impulse(1e-9, [1e-9 2e-9 1e-9]); v = [max(y) y(end)]",
             "[exp(-1) t(end) * exp(-t(end))]", 2e-3, true},
        Near{"0; [y, t] = impulse(1e-9, [1e-9 2e-9 1e-9]); v = y(end)", "t(end) * exp(-t(end))",
             1e-12, false},
        // (Peak 7.4e4: within 1e-11 of it.)
        Near{"0; [y, t] = impulse(1, [1 0.006 1.1e-5 6e-9]); v = y(end)",
             "5e5 * exp(-1e-3 * t(end)) - 1e6 * exp(-2e-3 * t(end)) + 5e5 * exp(-3e-3 * t(end))",
             1e-6, false},
        // A fast pair of damping 0.5 that has died out before the grid's
        // second sample: its peak (0.42283 at t = 6.35e-4) within 0.2%.
        Near{"0; [y, t] = impulse(11879339.08451077, [1 5716.197727726634 32672838.00908158 "
             "11879339.08451077]); v = max(y)",
             "0.42283092722743736", 2e-3, true},
        // Delayed phases unwrapped before the delay is taken off, on a list
        // and on a grid of steps of 5 rad/s (w T = 5 rad a step) where the
        // phase of G itself turns slowly.
        Near{"0; w = 10.^(-1:0.08:3); ph = bodephase(4, [1 3 3 1], w, Delay=0.3); "
             "v = max(abs(ph' + 3 * atan(w) + 0.3 * w))",
             "0", 1e-9, false},
        Near{"0; w = 10.^(-1:0.08:3); [p, m] = nichols(4, [1 3 3 1], w, Delay=0.3); "
             "v = max(abs(p' + 3 * atan(w) + 0.3 * w))",
             "0", 1e-9, false},
        Near{"0; [ph, w] = bodephase(4, [1 3 3 1], Delay=1, Range=[10 1000]); "
             "v = max(abs(ph + 3 * atan(w) + w))",
             "0", 1e-9, false},
        // nyquist at a list honours the delay: G(jw) e^(-jwT).
        Near{"0; [re, im] = nyquist(1, [1 1], [1 2], Delay=0.5); v = [re im]",
             "[real(1 ./ (1 + [1; 2] * 1i) .* exp(-0.5i * [1; 2])) "
             "imag(1 ./ (1 + [1; 2] * 1i) .* exp(-0.5i * [1; 2]))]",
             1e-12, false},
        // The phase at w = 0 is the limit from above: -pi/2 per integrator,
        // on a list, in nichols and on the traced Nichols curve.
        Near{"0; v = bodephase(1, [1 1 0], [0 1e-6 1])'", "-pi / 2 - atan([0 1e-6 1])", 1e-12,
             false},
        Near{"0; v = bodephase(1, [1 0 0], [0 1])'", "[-pi -pi]", 1e-12, false},
        Near{"0; [p, m] = nichols(1, [1 1 0 0], [0 1]); v = p'", "[-pi, -pi - pi / 4]", 1e-12,
             false},
        Near{"0; v = dbodephase(1, [1 -1], 1, [0 0.1])'", "-pi / 2 - [0 0.05]", 1e-12, false},
        // (The point at infinite frequency, of magnitude 0, keeps the phase
        // before it.)
        Near{"0; [p, m, w] = nichols(2, [1 1 0 0]); k = 1:numel(w) - 1; "
             "v = max(abs(p(k) + pi + atan(w(k))))",
             "0", 1e-9, false},
        // c2dm's denominator from the mapped poles e^(p T): e^48 and e^-5.
        Near{"0; [n, d] = c2dm(1, conv([1 -4.8], [1 0.5]), 10); v = sort(abs(roots(d)))'",
             "[exp(-5) exp(48)]", 1e-12, true},
        // No gain destabilises these loops: the upper gain margin is Inf, not
        // the end of the search (|z|^2 = (0.56 + k) / (1 + k); a sampled
        // third-order loop whose zeros lie inside the unit circle).
        Near{"0; gm = dmargin([1 -2 1], [1 -1.5 0.56]); v = gm(2)", "Inf", 0, false},
        Near{"0; gm = dmargin([955.2459091037776 -2865.677995501638 2865.6182638043265 "
             "-955.186177406466], [1 -2.9947268767790374 2.989528998638931 "
             "-0.9948021218598934]); v = gm(2)",
             "Inf", 0, false}));

// State-space phases at w = 0 take the limit from above that the equal
// transfer function gives (-pi/2 per integrator, pi/2 per zero at the
// origin, pi for a negative gain), and the curve runs on from there alike:
// integrators single, double and triple, with zeros, with a direct term,
// cancelled, at a fast time scale, two outputs, and sampled integrators at
// z = 1.
INSTANTIATE_TEST_SUITE_P(
    StateSpacePhaseAtZero, SamplingReproducers,
    ::testing::Values(
        Near{"0; f = [0 1e-6 0.1 1 10]; v = bodephase(0, 1, 1, 0, f)", "bodephase(1, [1 0], f)",
             1e-9, false},
        Near{"0; f = [0 1e-6 0.1 1 10]; v = bodephase(0, 1, -1, 0, f)", "bodephase(-1, [1 0], f)",
             1e-9, false},
        Near{"0; f = [0 1e-6 0.1 1 10]; v = bodephase(0, 1, 1, 1, f)", "bodephase([1 1], [1 0], f)",
             1e-9, false},
        Near{"0; f = [0 1e-6 0.1 1 10]; v = bodephase([0 1; 0 0], [0; 1], [1 0], 0, f)",
             "bodephase(1, [1 0 0], f)", 1e-9, false},
        Near{"0; f = [0 1e-6 0.1 1 10]; v = bodephase([0 1; 0 0], [0; 1], [1 1], 0, f)",
             "bodephase([1 1], [1 0 0], f)", 1e-9, false},
        Near{"0; f = [0 1e-6 0.1 1 10]; v = bodephase([0 1 0; 0 0 1; 0 0 0], [0; 0; 1], "
             "[1 0 0], 0, f)",
             "bodephase(1, [1 0 0 0], f)", 1e-9, false},
        Near{"0; f = [0 1e-6 0.1 1 10]; v = bodephase([0 1 0; 0 0 1; 0 0 -2], [0; 0; 1], "
             "[3 -1 0], 0, f)",
             "bodephase([-1 3], [1 2 0 0], f)", 1e-9, false},
        Near{"0; f = [0 1e-6 0.1 1 10]; v = bodephase([0 1; 0 -1], [0; 1], [2 1], 0, f)",
             "bodephase([1 2], [1 1 0], f)", 1e-9, false},
        Near{"0; f = [0 1e-6 0.1 1 10]; v = bodephase([0 1; 0 -1], [0; 1], [0 1], 0, f)",
             "bodephase([1 0], [1 1 0], f)", 1e-9, false},
        Near{"0; f = [0 1e-6 0.1 1 10]; v = bodephase(-1, 1, -1, 1, f)",
             "bodephase([1 0], [1 1], f)", 1e-9, false},
        Near{"0; f = [0 1e-6 1 1e3 1e5]; v = bodephase([0 1; 0 -1e3], [0; 1e3], [1 0], 0, f)",
             "bodephase(1e3, [1 1e3 0], f)", 1e-9, false},
        Near{"0; f = [0 1e-6 0.1 1 10]; v = bodephase([0 1; 0 0], [0; 1], eye(2), [0; 0], f)",
             "[bodephase(1, [1 0 0], f) bodephase([1 0], [1 0 0], f)]", 1e-9, false},
        Near{"0; f = [0 1e-4 1 10]; v = dbodephase(1, 1, 1, 0, 0.1, f)",
             "dbodephase(1, [1 -1], 0.1, f)", 1e-9, false},
        Near{"0; f = [0 1e-4 1 10]; v = dbodephase(1, 1, -1, 0, 0.1, f)",
             "dbodephase(-1, [1 -1], 0.1, f)", 1e-9, false},
        Near{"0; f = [0 1e-4 1 10]; v = dbodephase([1 1; 0 1], [0; 1], [1 0], 0, 0.1, f)",
             "dbodephase(1, [1 -2 1], 0.1, f)", 1e-9, false},
        Near{"0; f = [0 1e-4 1 10]; v = dbodephase([1 1; 0 1], [0; 1], [1.5 1], 0, 0.1, f)",
             "dbodephase([1 0.5], [1 -2 1], 0.1, f)", 1e-9, false},
        Near{"0; f = [0 1e-4 1 10]; v = dbodephase(0.5, 1, -0.5, 1, 0.1, f)",
             "dbodephase([1 -1], [1 -0.5], 0.1, f)", 1e-9, false},
        // The limits themselves.
        Near{"0; v = [bodephase([0 1 0; 0 0 1; 0 0 0], [0; 0; 1], [1 0 0], 0, 0) "
             "bodephase(-1, 1, -1, 1, 0) dbodephase([1 1; 0 1], [0; 1], [1 0], 0, 0.1, 0)]",
             "[-3 * pi / 2, pi / 2, -pi]", 1e-12, false}));

// The delayed phase on the logarithmic grid of a drawn Bode plot (the
// points crowd at low frequency, 0.3 w grows by up to 22 rad a step at the
// top): every point on -3 atan(w) - 0.3 w, in both modes.
TEST(DelayedPhase, LogarithmicGridThroughTheDisplayList) {
  const char* source = "scale('loglin'); bodephase(4, [1 3 3 1], Delay=0.3, Range=[0.1 1000])";
  for (bool lapack : {true, false}) {
    const Outcome o = lapack ? runTool({"--list", "-e", source})
                             : runTool({"--list", "--no-lapack", "-e", source});
    ASSERT_EQ(o.exit, 0) << o.err;
    const std::vector<std::string> l = lines(o.out);
    // The section marker, the system record, then the curve.
    ASSERT_EQ(l.size(), 3u) << o.out;
    const std::vector<double> v = numbersIn(l[2].substr(l[2].find('}') + 1));
    ASSERT_GT(v.size(), 1u);
    const size_t n = size_t(v[0]);
    ASSERT_EQ(v.size(), 1 + 2 * n);
    for (size_t k = 1; k <= n; k++) {
      const double w = v[k];
      EXPECT_NEAR(v[n + k], -3 * std::atan(w) - 0.3 * w, 1e-9) << "w=" << w << " lapack " << lapack;
    }
  }
}

// No stabilising solution: the Hamiltonian of the double integrator with
// Q = 0 has all its eigenvalues at 0, the symplectic matrix of its
// sampled form all at 1.
TEST(RiccatiBoundary, RefusedInBothModes) {
  const char* cases[][2] = {
      {"[X, L, K] = care([0 1; 0 0], [0; 1], zeros(2))",
       "No stabilising solution: the Hamiltonian matrix has eigenvalues on the imaginary axis"},
      {"X = care(0, 1, 0)",
       "No stabilising solution: the Hamiltonian matrix has eigenvalues on the imaginary axis"},
      {"[X, L, K] = dare([1 1; 0 1], [0; 1], zeros(2))",
       "No stabilising solution: the symplectic matrix has eigenvalues on the unit circle"},
      {"X = dare(1, 1, 0)",
       "No stabilising solution: the symplectic matrix has eigenvalues on the unit circle"},
  };
  for (const auto& c : cases)
    for (bool lapack : {true, false}) {
      const Outcome o = runIn(lapack, c[0]);
      EXPECT_EQ(o.exit, 1) << c[0] << (lapack ? " LAPACK" : " engine");
      EXPECT_NE(o.err.find(c[1]), std::string::npos) << c[0] << ": " << o.err;
    }
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

std::string row(const std::string& coefficients) {
  std::string out = "[";
  for (char ch : coefficients) out += ch;
  return out + "]";
}

// A discrete polynomial (highest power first) judged in y = z - 1, where
// poles crowded at z = 1 keep their digits: its coefficients in y, shifted
// exactly (double-double) from the doubles c2dm gave.
struct ShiftedPolynomial {
  std::vector<double> z;
  std::vector<long double> y;
};

ShiftedPolynomial shiftedToY(const std::vector<double>& z) {
  std::vector<DoubleDouble> q;
  for (double c : z) q.push_back(ddFromDouble(c));
  const size_t n = q.size() - 1;
  for (size_t k = 0; k < n; k++)
    for (size_t i = 1; i <= n - k; i++) q[i] = ddAdd(q[i], q[i - 1]);
  ShiftedPolynomial p{z, {}};
  for (const DoubleDouble& c : q) p.y.push_back((long double)c.hi + c.lo);
  return p;
}

// Whether y is a root of p to 1e-9 of itself, beside what rounding each z
// coefficient to a double moves it (a backward test, so that roots that
// no double polynomial can tell apart, and multiple ones, are judged by
// the residual they leave): |p(y)| <= 1e-9 |y| |p'(y)| + 8 (n + 1) eps
// sum |c_k| |z|^k.
bool holdsRoot(const ShiftedPolynomial& p, std::complex<long double> y) {
  std::complex<long double> value = 0, slope = 0;
  for (long double c : p.y) {
    slope = slope * y + value;
    value = value * y + c;
  }
  const long double z = std::abs(y + (long double)1);
  long double size = 0, power = 1;
  for (size_t k = p.z.size(); k-- > 0;) {
    size += std::fabs((long double)p.z[k]) * power;
    power *= z;
  }
  const long double rounding = 8.0L * p.z.size() * 0x1p-52L * size;
  return std::abs(value) <= 1e-9L * std::abs(y) * std::abs(slope) + rounding;
}

std::vector<std::complex<long double>> roots(const std::string& text) {
  std::vector<std::complex<long double>> out;
  std::istringstream in(text);
  std::string pair;
  while (in >> pair) {
    const size_t comma = pair.find(',');
    out.emplace_back(std::strtold(pair.substr(0, comma).c_str(), nullptr),
                     std::strtold(pair.substr(comma + 1).c_str(), nullptr));
  }
  return out;
}

// Every method at T = 1e-6 ... 1 against 80-digit references: the poles and
// zeros in y = z - 1 (a coefficient within 1e-6 of itself lets a pole at
// T = 1e-6 be off by half its distance from 1), and the gain (the ratio of
// the leading coefficients) to 1e-9.
TEST(ConversionReference, PolesZerosAndGainInZMinusOne) {
  const std::string path = std::string(NVX_SOURCE_DIR) + "/tests/tools/nvx/data/c2dm_reference.tsv";
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr) << path;
  std::vector<std::vector<std::string>> rows;
  std::string program;
  char line[8192];
  while (std::fgets(line, sizeof line, f)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::vector<std::string> r = fields(text);
    if (r.size() != 8) continue;
    program +=
        "[nd, dd] = c2dm(" + row(r[2]) + ", " + row(r[3]) + ", " + r[1] + ", '" + r[0] +
        "'); fprintf('%.17g ', nd); fprintf('\\n'); fprintf('%.17g ', dd); fprintf('\\n');\n";
    rows.push_back(r);
  }
  std::fclose(f);
  ASSERT_EQ(rows.size(), 560u);
  const Outcome o = runSource(program.c_str());
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> got = lines(o.out);
  ASSERT_EQ(got.size(), 2 * rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    const std::string where =
        rows[i][0] + " T=" + rows[i][1] + " num=" + rows[i][2] + " den=" + rows[i][3];
    const std::vector<double> nd = numbersIn(got[2 * i]), dd = numbersIn(got[2 * i + 1]);
    const std::vector<double> refNum = numbersIn(rows[i][4]), refDen = numbersIn(rows[i][5]);
    ASSERT_EQ(nd.size(), refNum.size()) << where;
    ASSERT_EQ(dd.size(), refDen.size()) << where;
    const ShiftedPolynomial num = shiftedToY(nd), den = shiftedToY(dd);
    for (const auto& y : roots(rows[i][6]))
      EXPECT_TRUE(holdsRoot(num, y)) << where << " zero y=" << double(y.real()) << ","
                                     << double(y.imag()) << " of " << got[2 * i];
    for (const auto& y : roots(rows[i][7]))
      EXPECT_TRUE(holdsRoot(den, y)) << where << " pole y=" << double(y.real()) << ","
                                     << double(y.imag()) << " of " << got[2 * i + 1];
    const double gain = nd[0] / dd[0], refGain = refNum[0] / refDen[0];
    EXPECT_NEAR(gain, refGain, 1e-9 * std::fabs(refGain)) << where;
  }
}

// The exact unit-step response of num/den with distinct poles, from the
// residues of G(s)/s.
struct ExactStep {
  std::vector<std::complex<double>> poles, residues;
  double gain = 0;
  double at(double t) const {
    std::complex<double> y = gain;
    for (size_t i = 0; i < poles.size(); i++) y += residues[i] * std::exp(poles[i] * t);
    return y.real();
  }
};

// Plants with a resonance at w (1e-2 to 1e4 rad/s, damping 1e-3 to 0.1)
// beside a real pole and a zero on either side of it: step's peak within
// 0.2% of the exact one, found by a fine scan and golden sections.
TEST(StepPeaks, FastAndSlowResonancesReachTheirPeak) {
  std::mt19937_64 rng(113);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 16; i++) {
    const double w = std::pow(10, -2 + 6 * unit(rng)), zeta = std::pow(10, -3 + 2 * unit(rng));
    const double a = w * std::pow(10, -2 + 2.5 * unit(rng)),
                 b = w * std::pow(10, -2 + 3 * unit(rng));
    // G = (a w^2 / b) (s + b) / ((s + a)(s^2 + 2 zeta w s + w^2)), gain 1 at s = 0.
    char source[512];
    std::snprintf(source, sizeof source,
                  "[y, t] = step(%.17g * [1 %.17g], conv([1 %.17g], [1 %.17g %.17g])); "
                  "fprintf('%%.17g %%.17g %%d\\n', max(y), t(end), numel(t));",
                  a * w * w / b, b, a, 2 * zeta * w, w * w);
    const Outcome o = runSource(source);
    ASSERT_EQ(o.exit, 0) << o.err;
    const std::vector<double> got = numbersIn(o.out);
    ASSERT_EQ(got.size(), 3u) << o.out;
    ExactStep g;
    const std::complex<double> wd(-zeta * w, w * std::sqrt(1 - zeta * zeta));
    g.poles = {-a, wd, std::conj(wd)};
    g.gain = 1;
    for (size_t k = 0; k < 3; k++) {
      const std::complex<double> p = g.poles[k];
      std::complex<double> r = a * w * w / b * (p + b) / p;
      for (size_t j = 0; j < 3; j++)
        if (j != k) r /= p - g.poles[j];
      g.residues.push_back(r);
    }
    // Scan the range 200 times a period, then refine the best point.
    const double end = got[1], step = 6.283185307179586 / w / 200;
    double best = 0, bestT = 0;
    for (double t = 0; t <= end; t += step) {
      const double y = g.at(t);
      if (y > best) best = y, bestT = t;
    }
    double lo = std::fmax(0, bestT - step), hi = bestT + step;
    for (int k = 0; k < 100; k++) {
      const double m1 = lo + (hi - lo) * 0.382, m2 = lo + (hi - lo) * 0.618;
      if (g.at(m1) < g.at(m2))
        lo = m1;
      else
        hi = m2;
    }
    const double peak = std::fmax(best, g.at((lo + hi) / 2));
    EXPECT_NEAR(got[0], peak, 2e-3 * peak)
        << "w=" << w << " zeta=" << zeta << " a=" << a << " b=" << b << " points " << got[2];
  }
}

}  // namespace e2e_control_sampling_test
}  // namespace e2e
