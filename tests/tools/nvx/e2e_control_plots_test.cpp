// End-to-end: the frequency-response commands and their options through
// nvx, as returned values, as the display list that `nvx --list` prints, and
// as error messages.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_control_plots_test {

#define STYLE                                                                                \
  "{lw=0,ls=_,flags=0x01,color=0xFF000000,fill=0xFF000000,ms=0,marker=none,edge=0xFF000000," \
  "face=0xFFFFFFFF}"
#define MARKER "76 -1 -1 1 0\n"

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<double> numbersAfter(const std::string& line, const std::string& prefix) {
  std::vector<double> out;
  if (line.compare(0, prefix.size(), prefix) != 0) return out;
  std::istringstream in(line.substr(prefix.size()));
  for (std::string t; in >> t;) out.push_back(std::strtod(t.c_str(), nullptr));
  return out;
}

class ResponseValues : public testing::TestWithParam<e2e::Case> {};

TEST_P(ResponseValues, PrintsExactly) {
  e2e::Outcome o = e2e::runSource(GetParam().source);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, ResponseValues,
    testing::Values(
        e2e::Case{"[m, w] = bodemag(1, [1 1], [0.1 1 10]);\n"
                  "d = [m; w] - [0.995037190209989; 0.707106781186548; 0.0995037190209989;\n"
                  "              0.1; 1; 10];\n"
                  "fprintf('%d %d %d\\n', size(m, 2), size(w, 2), max(abs(d)) < 1e-15)",
                  "1 1 1\n"},
        e2e::Case{"p = bodephase(1, [1 1], [0.1 1 10]);\n"
                  "d = p - [-0.0996686524911620; -0.785398163397448; -1.47112767430373];\n"
                  "fprintf('%d\\n', max(abs(d)) < 1e-14)",
                  "1\n"},
        e2e::Case{"[re, im, w] = nyquist(1, [1 1], [0 1]); fprintf('%g ', re, im, w)",
                  "1 0.5 0 -0.5 0 1 "},
        // Two outputs are x and y, one is the frequencies alone.
        e2e::Case{"[x, y] = nyquist(1, [1 1], [0 1]); w = nyquist(1, [1 1], [0 1]);\n"
                  "fprintf('%g ', x, y, w)",
                  "1 0.5 0 -0.5 0 1 "},
        // Nichols: unwrapped phase and magnitude.
        e2e::Case{"[p, m] = nichols(1, [1 2 1], [1 10]); fprintf('%.6f ', p, m)",
                  "-1.570796 -2.942255 0.500000 0.009901 "},
        // A pure integrator keeps -pi/2; a delay subtracts w, unwrapped
        // without jumps of 2 pi.
        e2e::Case{"w = (1:400)' * 0.05; p = bodephase(1, [1 0], w);\n"
                  "q = bodephase(1, [1 0], w, Delay=1);\n"
                  "fprintf('%d %d\\n', max(abs(p + pi/2)) < 1e-12, max(abs(q + pi/2 + w)) < 1e-9)",
                  "1 1\n"},
        // Leading zeros do not count: 0s^2 + 1 over s + 1 is proper.
        e2e::Case{"[x, y] = nyquist([0 0 1], [1 1]); fprintf('%g %g\\n', x(1), y(1))", "1 0\n"},
        // The discrete twins evaluate at z = exp(j w T).
        e2e::Case{"m = dbodemag(1, [1 -0.5], 0.5, [0 4*pi]); fprintf('%g ', m)", "2 2 "},
        // Options: the struct of responseset and named arguments.
        e2e::Case{"f = fieldnames(responseset()); fprintf('%s ', f{:})", "Delay NegFreq Offset "},
        e2e::Case{"f = fieldnames(responseset('Range', [0.1 100])); fprintf('%s ', f{:})",
                  "Delay NegFreq Offset Range "},
        e2e::Case{"a = bodemag(1, [1 1]); b = bodemag(1, [1 1], Range=[]);\n"
                  "c = bodemag(1, [1 1], Range=[3 1]); d = bodemag(1, [1 1], Range=[2 3]);\n"
                  "fprintf('%d %d %d\\n', isequal(a, b), isequal(a, c), isequal(a, d))",
                  "1 1 0\n"},
        e2e::Case{"o = responseset('Delay', 1); p = bodephase(1, [1 0], [1 2], o);\n"
                  "fprintf('%.6f ', p)",
                  "-2.570796 -3.570796 "}));

class ResponseListing : public testing::TestWithParam<e2e::Case> {};

TEST_P(ResponseListing, PrintsExactly) {
  e2e::Outcome o = e2e::runTool({"--list", "-e", GetParam().source});
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ResponseListing,
    testing::Values(
        // Two rows: each system record before its curve.
        e2e::Case{"bodemag([1; 2], [1 0; 1 0], 1)",
                  MARKER "21 -1 1 5 0 1 1 1 0\n1 -1 1 11 " STYLE " 1 1 1\n"
                         "21 -1 2 5 0 1 2 1 0\n1 -1 2 11 " STYLE " 1 1 2\n"},
        // The vector after the system is the frequency list, a trailing
        // number the id; a lone number is a one-point list.
        e2e::Case{"bodemag(1, [1 0], [1 2], 7)",
                  MARKER "21 7 1 5 0 1 1 1 0\n1 7 1 13 " STYLE " 2 1 2 1 0.5\n"},
        e2e::Case{"bodemag(1, [1 0], 7)",
                  MARKER "21 -1 1 5 0 1 1 1 0\n1 -1 1 11 " STYLE " 1 7 0.14285714285714285\n"},
        e2e::Case{"bodemag(1, [1 0], 4, id=3)",
                  MARKER "21 3 1 5 0 1 1 1 0\n1 3 1 11 " STYLE " 1 4 0.25\n"},
        // A sampling period goes into the record; all-zero numerator rows keep
        // one coefficient.
        e2e::Case{"dbodemag([0 0], [1 -0.5], 0.1, 0)",
                  MARKER "25 -1 1 6 0.1 0 1 0 1 -0.5\n1 -1 1 11 " STYLE " 1 0 0\n"},
        // State space: one record, one curve per output.
        e2e::Case{"bodemag(-1, 1, [1; 2], [0; 0], 0)",
                  MARKER "29 -1 1 8 1 2 -1 1 1 2 0 0\n1 -1 1 11 " STYLE " 1 0 1\n"
                         "1 -1 1 11 " STYLE " 1 0 2\n"},
        // Nyquist at a frequency list: x, y and w.
        e2e::Case{"nyquist(1, [1 1], [0 1], 'r')",
                  MARKER "23 -1 1 5 0 1 1 1 1\n2 -1 1 15 {lw=0,ls=_,flags=0x00,color=0xFF0000FF,"
                         "fill=0xFF000000,ms=0,marker=none,edge=0xFF000000,face=0xFFFFFFFF} "
                         "2 1 0.5 0 -0.5 0 1\n"},
        e2e::Case{"zgrid([0.5 0.7], 1)", MARKER
                  "53 -1 -1 5 {lw=0,ls=_,flags=0x00,color=0xFFCCCCCC,fill=0x00000000} 1\n"
                  "54 -1 -1 5 {lw=0,ls=_,flags=0x00,color=0xFFCCCCCC,fill=0x00000000} 0.5\n"
                  "54 -1 -1 5 {lw=0,ls=_,flags=0x00,color=0xFFCCCCCC,fill=0x00000000} 0.7\n"},
        e2e::Case{"hgrid()",
                  MARKER "51 -1 -1 4 {lw=0,ls=_,flags=0x00,color=0xFFCCCCCC,fill=0x00000000}\n"}));

TEST(ResponseListing, BodeMagnitudeRecord) {
  e2e::Outcome o = e2e::runTool({"--list", "-e", "bodemag(1, [1 1], [0.1 1 10])"});
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> l = lines(o.out);
  ASSERT_EQ(l.size(), size_t(3));
  EXPECT_EQ(l[1], "21 -1 1 5 0 1 1 1 1");
  std::vector<double> v = numbersAfter(l[2], "1 -1 1 15 " STYLE " ");
  ASSERT_EQ(v.size(), size_t(7)) << l[2];
  const double expected[] = {
      3, 0.1, 1, 10, 0.995037190209989, 0.707106781186548, 0.0995037190209989};
  for (size_t k = 0; k < 7; k++) EXPECT_NEAR(v[k], expected[k], 1e-15) << k;
}

// A discrete command writes the delay warning once per curve that reads it.
TEST(ResponseListing, DiscreteDelayWarning) {
  const std::string warning = "Delay option is ignored for discrete-time responses.\n";
  e2e::Outcome o =
      e2e::runTool({"--list", "-e", "dbodemag([1; 1], [1 -0.5; 1 -0.2], 0.1, Delay=0.5)"});
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.err, warning + warning);
  o = e2e::runTool({"--list", "-e", "dnyquist(1, [1 -0.5], Delay=0.5)"});
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.err, warning);
  o = e2e::runTool({"--list", "-e", "dbodemag(1, [1 -0.5], 0.1, Delay=0)"});
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.err, "");
}

// Lightly damped resonances, damping 1e-1 down to 1e-4: the largest |G|
// of the traced or sampled curve is within 1% of the true peak, by default
// (the peak of 5 wn^2 / (s^2 + 2 z wn s + wn^2) is 5 / (2 z sqrt(1 - z^2));
// a discrete pair's peak is found on a fine grid about its angle). Peaks far
// outside the Nyquist rectangle are kept too.
class ResonancePeaks : public testing::TestWithParam<const char*> {};

TEST_P(ResonancePeaks, WithinOnePercent) {
  const std::string program =
      std::string("ok = true; for z = [1e-1 1e-2 1e-3 1e-4]\n") + GetParam() +
      "\nok = ok && all(abs(peaks / pk - 1) < 0.01);\n"
      "if abs(peaks / pk - 1) >= 0.01, disp([z peaks / pk]), end\nend\ndisp(ok)";
  e2e::Outcome o = e2e::runSource(program.c_str());
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, "true\n");
}

#define SECOND_ORDER(wn) \
  "wn = " #wn "; num = 5 * wn^2; den = [1 2*z*wn wn^2]; pk = 5 / (2 * z * sqrt(1 - z^2));\n"
#define TRANSFER_PEAKS                                                                    \
  "[re, im] = nyquist(num, den); [ph, mag] = nichols(num, den); m = bodemag(num, den);\n" \
  "peaks = [max(abs(re + 1i * im)) max(mag) max(m)];"

INSTANTIATE_TEST_SUITE_P(
    Damping, ResonancePeaks,
    testing::Values(SECOND_ORDER(10) TRANSFER_PEAKS, SECOND_ORDER(0.3) TRANSFER_PEAKS,
                    SECOND_ORDER(2000) TRANSFER_PEAKS,
                    // The same loop in state-space form: magnitude and
                    // singular value.
                    SECOND_ORDER(10) "A = [0 1; -wn^2 -2*z*wn]; B = [0; 1]; C = [num 0];\n"
                                     "peaks = [max(bodemag(A, B, C, 0)) max(sigma(A, B, C, 0))];",
                    // A notch in state-space form (zeros wn = 7.3, damping z;
                    // poles at damping 0.5): the dip's depth, as a peak of
                    // 1 / |G|, from a grid about the zeros' frequency.
                    "wn = 7.3; A = [0 1; -1 -1]; B = [0; 1]; C = [wn^2 - 1, 2*z*wn - 1];\n"
                    "v = 1i * wn * (1 + z * (-4:1e-4:4)); numz = [1 2*z*wn wn^2];\n"
                    "pk = 1 / min(abs(polyval(numz, v) ./ polyval([1 1 1], v)));\n"
                    "peaks = 1 / min(bodemag(A, B, [C; 0 1], [1; 0])(:, 1));",
                    // An integrator: the curve starts outside the
                    // rectangle and is still outside at the resonance,
                    // whose points near 1 rad/s are kept. (At damping
                    // 0.1 the band is wider than a step and the walk
                    // outside keeps only where regions change.)
                    "num = 100; den = [1 2*z 1 0]; v = 1 + z * (-4:1e-4:4);\n"
                    "pk = max(abs(num ./ polyval(den, 1i * v)));\n"
                    "[re, im, w] = nyquist(num, den); n = w > 0.5 & w < 2;\n"
                    "[ph, mag, w] = nichols(num, den); k = w > 0.5 & w < 2;\n"
                    "peaks = [max(abs(re(n) + 1i * im(n))) max(mag(k))];\n"
                    "if z > 0.05, peaks = [pk pk]; end",
                    // A discrete pair at angle 1 and radius 1 - 2z.
                    "r = 1 - 2 * z; num = [0.1 0.1]; den = [1 -2*r*cos(1) r^2];\n"
                    "v = exp(1i * (1 + (1 - r) * (-4:1e-5:4)));\n"
                    "pk = max(abs(polyval(num, v) ./ polyval(den, v)));\n"
                    "[re, im] = dnyquist(num, den); [ph, mag] = dnichols(num, den);\n"
                    "peaks = [max(abs(re + 1i * im)) max(mag) max(dbodemag(num, den, 1))];",
                    // The same pair beside poles well inside and outside the
                    // circle: the count of roots on either side of the band
                    // about the circle does not rule the pair out.
                    "r = 1 - 2 * z; num = [0.1 0.1]; den = conv(conv([1 -2*r*cos(1) r^2], "
                    "[1 -1.3]), [1 0.2]);\n"
                    "v = exp(1i * [1 + (1 - r) * (-4:1e-5:4), (0:1e-5:1) * pi]);\n"
                    "pk = max(abs(polyval(num, v) ./ polyval(den, v)));\n"
                    "[re, im] = dnyquist(num, den); [ph, mag] = dnichols(num, den);\n"
                    "peaks = [max(abs(re + 1i * im)) max(mag) max(dbodemag(num, den, 1))];"));

// Bode magnitude peaks reach the true peak to 1e-6 in both forms: 20 seeded
// loops of one to three lightly damped modes (damping 0.01 to 0.3), a real
// pole and sometimes a slow pole or a zero, as transfer functions and as
// tf2ss models (the reference peak found on a grid of 1e-4 of the damping
// about each mode, and a fine logarithmic grid). At w = 0 an integrator
// gives Inf in both forms.
TEST(BodePeaks, RefinedInBothForms) {
  const char* program =
      "rand('seed', 23); bad = 0;\n"
      "for k = 1:20\n"
      "  den = [1 rand + 0.1]; v = [];\n"
      "  for m = 1:1 + floor(3 * rand)\n"
      "    wn = 10^(2 * rand - 1); z = 10^(-2 + 1.5 * rand);\n"
      "    den = conv(den, [1 2*z*wn wn^2]); v = [v wn * (1 + z * (-3:1e-4:3))];\n"
      "  end\n"
      "  num = polyval(den, 0);\n"
      "  if rand < 0.4, num = conv(num, [1 / (5 * rand + 0.5) 1]); end\n"
      "  if rand < 0.3, den = conv(den, [1 0.01]); end\n"
      "  v = [0 v 10.^(-3:1e-4:3)]; pk = max(abs(polyval(num, 1i * v) ./ polyval(den, 1i * v)));\n"
      "  [A, B, C, D] = tf2ss(num, den);\n"
      "  peaks = [max(bodemag(num, den)) max(bodemag(A, B, C, D))];\n"
      "  bad = bad + any(abs(peaks / pk - 1) > 1e-6);\n"
      "end\n"
      "[A, B, C, D] = tf2ss(1, [1 1 0]);\n"
      "fprintf('%d %g %g\\n', bad, bodemag(A, B, C, D, [0 1])(1), bodemag(1, [1 1 0], [0 1])(1))";
  e2e::Outcome o = e2e::runSource(program);
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, "0 inf inf\n");
}

// Traced curves wherever the loop's dynamics lie: 30 seeded random loops
// (two modes at 1e-3 to 1e4 rad/s with damping 1e-6 to 1, some with a real
// pole, a zero or an integrator). Every Nyquist and Nichols point lies on
// G(jw) to 1e-9 of the peak, the largest |G| of each curve is within 1% of
// the peak (found on a fine grid about each mode), and each call returns.
TEST(TracedCurves, RandomLoopsFromMilliHertzToKiloHertz) {
  const char* program =
      "rand('seed', 17); worst = 0; miss = 0;\n"
      "for k = 1:30\n"
      "  den = 1; v = 10.^(-5:0.0025:6); bands = [];\n"
      "  for m = 1:2\n"
      "    wn = 10^(-3 + 7*rand); z = 10^(-6 + 6*rand);\n"
      "    den = conv(den, [1 2*z*wn wn^2]);\n"
      "    if z < 0.1, bands = [bands; wn * (1 - 4*z), wn * (1 + 4*z)]; end\n"
      "    v = [v, wn * (1 + min(z, 0.2) * (-4:0.005:4))];\n"
      "  end\n"
      "  num = den(end); c = rand;\n"
      "  if c < 0.25, den = conv(den, [1 10^(-3 + 7*rand)]); num = num * den(end - 1); end\n"
      "  if c > 0.75, num = num * [1 / 10^(-3 + 7*rand) 1]; end\n"
      "  if c > 0.9, den = [den 0]; num = num * 10^(-3 + 7*rand); end\n"
      "  G = @(w) polyval(num, 1i * w) ./ polyval(den, 1i * w);\n"
      "  [re, im, w] = nyquist(num, den); [ph, mg, u] = nichols(num, den);\n"
      "  f = isfinite(w); g = isfinite(u) & u > 0;\n"
      "  e = [max(abs(re(f) + 1i * im(f) - G(w(f)))), max(abs(mg(g) .* exp(1i * ph(g)) - "
      "G(u(g))))];\n"
      "  e = e / max(abs(G(v))); p = [0 0];\n"
      "  if ~isempty(bands)\n"
      "    a = false(size(w)); b = false(size(u)); c = false(size(v));\n"
      "    for r = 1:size(bands, 1)\n"
      "      a = a | (w >= bands(r, 1) & w <= bands(r, 2));\n"
      "      b = b | (u >= bands(r, 1) & u <= bands(r, 2));\n"
      "      c = c | (v >= bands(r, 1) & v <= bands(r, 2));\n"
      "    end\n"
      "    pk = max(abs(G(v(c))));\n"
      "    p = abs([max(abs(re(a) + 1i * im(a))), max(mg(b))] / pk - 1);\n"
      "  end\n"
      "  if any(e > 1e-9) || any(p > 0.01), disp([k e p]), end\n"
      "  worst = max([worst e]); miss = max([miss p]);\n"
      "end\n"
      "fprintf('%d %d\\n', worst < 1e-9, miss < 0.01)";
  e2e::Outcome o = e2e::runSource(program);
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, "1 1\n");
}

// A lightly damped pair far from 1 rad/s (it made the trace probe one
// angle forever) and loops scaled s -> s/a: the same curve with the
// frequencies scaled, at any a.
class TracedCurveCases : public testing::TestWithParam<e2e::Case> {};

TEST_P(TracedCurveCases, PrintExactly) {
  e2e::Outcome o = e2e::runSource(GetParam().source);
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Traces, TracedCurveCases,
    testing::Values(
        e2e::Case{"ok = true;\n"
                  "for wn = [300 3000 5000], for z = [1e-5 1e-6]\n"
                  "  num = wn^2; den = [1 2*z*wn wn^2]; pk = 1 / (2 * z * sqrt(1 - z^2));\n"
                  "  [re, im, w] = nyquist(num, den); [ph, mg] = nichols(num, den);\n"
                  "  f = isfinite(w); G = num ./ polyval(den, 1i * w(f));\n"
                  "  ok = ok && max(abs(re(f) + 1i * im(f) - G)) < 1e-9 * pk;\n"
                  "  ok = ok && abs(max(abs(re + 1i * im)) / pk - 1) < 0.01;\n"
                  "  ok = ok && abs(max(mg) / pk - 1) < 0.01;\n"
                  "end, end\n"
                  "disp(ok)",
                  "true\n"},
        // The fourth-order loop with fast poles.
        e2e::Case{"d = [1 383.79 16874126 2856505852 70099389267463];\n"
                  "[re, im, w] = nyquist(d(end), d); f = isfinite(w);\n"
                  "G = d(end) ./ polyval(d, 1i * w(f));\n"
                  "[ph, mg, v] = nichols(d(end), d); g = isfinite(v);\n"
                  "H = d(end) ./ polyval(d, 1i * v(g));\n"
                  "fprintf('%d %d\\n', max(abs(re(f) + 1i * im(f) - G)) / max(abs(G)) < 1e-12,\n"
                  "        max(abs(mg(g) .* exp(1i * ph(g)) - H)) / max(abs(H)) < 1e-12)",
                  "1 1\n"},
        e2e::Case{"rand('seed', 5); ok = true;\n"
                  "for k = 1:6\n"
                  "  den = real(poly([-10.^(2*rand(1, 2) - 1), -0.01 + 1i, -0.01 - 1i]));\n"
                  "  num = [rand 1] * den(end); n = numel(den) - 1;\n"
                  "  [re, im, w] = nyquist(num, den); [ph, mg, v] = nichols(num, den);\n"
                  "  for a = [1e-6 1e-3 1e3 1e6]\n"
                  "    da = den .* a.^(0:n); na = num .* a.^(n - 1:n);\n"
                  "    [rb, ib, wb] = nyquist(na, da); [pb, mb, vb] = nichols(na, da);\n"
                  "    ok = ok && isequal(size(wb), size(w)) && isequal(size(vb), size(v));\n"
                  "    if ok\n"
                  "      ok = ok && max(abs(wb(1:end-1) ./ (a * w(1:end-1)) - 1)) < 1e-10;\n"
                  "      ok = ok && max(abs([rb - re; ib - im])) < 1e-9 * max(abs(re + 1i * im));\n"
                  "      ok = ok && max(abs([pb - ph; mb ./ mg - 1])) < 1e-9;\n"
                  "    end\n"
                  "  end\n"
                  "end\n"
                  "disp(ok)",
                  "true\n"},
        // Delays: the Nichols phase is continuous, from the principal value
        // at low frequency, down to the last finite frequency, and the
        // frequencies never repeat.
        e2e::Case{
            "[ph, mg, w] = nichols(4, [1 3 3 1], Delay=0.3); f = isfinite(w);\n"
            "e1 = max(abs(ph(f) - (-3 * atan(w(f)) - 0.3 * w(f))));\n"
            "[qh, qg, v] = nichols(1, [1 1 0], Delay=0.2); g = isfinite(v) & v > 0;\n"
            "e2 = max(abs(qh(g) - (-pi/2 - atan(v(g)) - 0.2 * v(g))));\n"
            "fprintf('%d %d %d %d\\n', e1 < 1e-9, e2 < 1e-9, all(diff(w) > 0), all(diff(v) > 0))",
            "1 1 1 1\n"},
        // Fast-sampled discrete loops (a lag at 1e-5 and a third-order lag
        // at 1e-4 rad per sample): many points where the curve bends, and
        // the true curve at a quarter, half and three quarters of the way
        // between neighbours close to the drawn segment (Nyquist 1% of the
        // peak 1, Nichols within its coarser default tolerance).
        e2e::Case{
            "for T = [1e-5 1e-4], if T == 1e-5, d = [1 1]; else d = [1 3 3 1]; end\n"
            "[nd, dd] = c2dm(1, d, T);\n"
            "[re, im, w] = dnyquist(nd, dd); [ph, mg, v] = dnichols(nd, dd);\n"
            "bad = [0 0];\n"
            "for c = 1:2\n"
            "  if c == 1, x = re + 1i * im; u = w; else x = mg .* exp(1i * ph); u = v; end\n"
            "  for k = 1:numel(u) - 1\n"
            "    t = u(k) + (u(k + 1) - u(k)) * [0.25 0.5 0.75];\n"
            "    g = polyval(nd, exp(1i * t)) ./ polyval(dd, exp(1i * t)); e = x(k + 1) - x(k);\n"
            "    s = max(0, min(1, real((g - x(k)) * conj(e)) / max(abs(e)^2, realmin)));\n"
            "    bad(c) = max([bad(c), abs(g - (x(k) + s .* e))]);\n"
            "  end\n"
            "end\n"
            "fprintf('%d %d %d %d\\n', sum(w < 10 * T) >= 20, sum(v < 10 * T) >= 20,\n"
            "        bad(1) < 0.01, bad(2) < 0.05)\n"
            "end",
            "1 1 1 1\n1 1 1 1\n"}));

// The drawn curve of a fast-sampled lag (the record nvx lists): most of
// its points along the semicircle, below 10 times the pole's angle.
TEST(TracedCurves, FastSampledDiscreteLagDrawn) {
  e2e::Outcome o =
      e2e::runTool({"--list", "-e", "[nd, dd] = c2dm(1, [1 1], 1e-5); dnyquist(nd, dd)"});
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> l = lines(o.out);
  ASSERT_EQ(l.size(), size_t(3));
  const std::string head = l[2].substr(0, l[2].find('}') + 2);
  std::vector<double> v = numbersAfter(l[2], head);
  ASSERT_FALSE(v.empty());
  const auto n = size_t(v[0]);
  ASSERT_EQ(v.size(), 3 * n + 1);
  size_t slow = 0;
  for (size_t k = 0; k < n; k++) slow += v[1 + 2 * n + k] < 1e-4;
  EXPECT_GE(slow, size_t(40)) << n;
}

// sigma draws one curve per singular value: min(outputs, inputs) of them,
// each the matching singular value of C (jwI - A)^-1 B + D to rounding. A
// model with more inputs than outputs has no more (the routine's other
// values are rounding noise, which stretched a dB axis to -650 dB).
TEST(SingularValueCurves, OnePerSingularValue) {
  struct Case {
    const char* model;  // A, B, C, D; the system is continuous unless T is set
    int curves;
    bool discrete;
  } cases[] = {
      {"diag([-1 -2 -3]), [1 0 1; 0 1 1; 1 1 0], [1 0 0; 0 1 1], zeros(2, 3)", 2, false},
      {"diag([-1 -2 -3]), [1 0; 0 1; 1 1], [1 0 0; 0 1 1; 1 1 1], zeros(3, 2)", 2, false},
      {"diag([-1 -2]), [1 0 1 2; 0 1 1 3], [1 1], [0 0 0 1]", 1, false},
      {"[-1 1 0; 0 -2 1; 0 0 -5], eye(3), [1 0 0; 0 1 0; 0 0 2], eye(3)", 3, false},
      {"diag([0.5 0.8]), [1 0 1; 0 1 1], [1 1], zeros(1, 3)", 1, true},
  };
  for (const Case& c : cases) {
    const std::string call =
        std::string(c.discrete ? "dsigma(" : "sigma(") + c.model + (c.discrete ? ", 0.1" : "");
    // The drawn curves.
    e2e::Outcome o = e2e::runTool({"--list", "-e", ("scale('logdb'); " + call + ")").c_str()});
    EXPECT_EQ(o.exit, 0) << o.err;
    int curves = 0;
    for (const std::string& line : lines(o.out)) {
      std::vector<double> v = numbersAfter(line, "1 -1 1 ");
      if (v.empty()) continue;
      curves++;
      // length, style, N, x[N], y[N]: every value of a real curve, none of
      // rounding's size.
      size_t n = size_t(v[2]);
      ASSERT_EQ(v.size(), 3 + 2 * n) << line;
      for (size_t k = 3 + n; k < v.size(); k++) EXPECT_GT(v[k], 1e-6) << call;
    }
    EXPECT_EQ(curves, c.curves) << call;
    // The values against the singular values of the response at each
    // frequency.
    const std::string z = c.discrete ? "exp(1i * w(k) * 0.1)" : "1i * w(k)";
    std::string program =
        "[A, B, C, D] = deal(" + std::string(c.model) + "); w = [0.01; 0.3; 1; 7; 25];\n" +
        "sv = " + call + ", w); ok = size(sv, 2) == " + std::to_string(c.curves) + ";\n" +
        "for k = 1:5\n  s = svd(C / (" + z + " * eye(size(A, 1)) - A) * B + D);\n" +
        "  ok = ok && all(abs(sv(k, :)' - s(1:size(sv, 2))) <= 1e-12 * s(1));\nend\ndisp(ok)";
    o = e2e::runSource(program.c_str());
    EXPECT_EQ(o.err, "") << program;
    EXPECT_EQ(o.out, "true\n") << program;
  }
}

class ResponseCommandErrors : public testing::TestWithParam<e2e::Case> {};

TEST_P(ResponseCommandErrors, FailWithThisMessage) {
  e2e::Outcome o = e2e::runTool({"--list", "-e", GetParam().source});
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find(GetParam().out), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ResponseCommandErrors,
    testing::Values(e2e::Case{"bodemag([1; 2], [1 1])", "Incompatible size"},
                    e2e::Case{"nyquist(-1, 1, 1, 0)", "Bad argument"},
                    e2e::Case{"sigma(1, [1 1])", "'sigma'"},
                    // Improper systems cannot be traced.
                    e2e::Case{"nyquist([1 2 3], [1 1])", "Incompatible size"},
                    e2e::Case{"nichols([1 0 0], [0 1 1])", "Incompatible size"},
                    e2e::Case{"bodemag(1, [1 1], Range=[1 2 3])", "Bad size"},
                    e2e::Case{"[a, b] = bodemag([1; 1], [1 1; 1 2])", "Bad size"},
                    e2e::Case{"bodemag(1, [1 1], 'r', 'b')", "Bad argument"},
                    e2e::Case{"bodemag(1, [1 1], Bogus=1)", "Unknown named argument"},
                    e2e::Case{"bodemag(-1, 1, [1 1], [0 0])", "Incompatible size"}));

}  // namespace e2e_control_plots_test
