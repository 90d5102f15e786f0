// End-to-end: the control plots of one loop at every time scale. Forty
// seeded random loops (orders 1 to 6, integrators, zeros, lightly damped
// and unstable open loops) at s -> s/a for a = 1e-6 ... 1e6: their roots are
// the roots at a = 1 times a, every root-locus point lies on the locus for a
// real gain K >= 0 (|D + K N| within 1e-9 of its terms), the branches reach
// as far (scaled) and the Bode magnitude peaks at the same height, within
// 0.1% of a 50-digit reference where the loop has a resonance peak (0 where
// it has none). Both with LAPACK and with the engine's own kernels.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_engine_check.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e {
namespace e2e_control_scales_test {

// The loops at a = 1: numerator, denominator and the reference peak of
// |G(jw)| (mpmath at 50 digits, golden-section search after a dense grid).
const char* const Loops =
    "N{1} = [3.66]; D{1} = [1.0 0.711]; P(1) = 0;\n"
    "N{2} = [3.24]; D{2} = [1.0 1.13 0.0]; P(2) = 0;\n"
    "N{3} = [4.14 -15.8355 7.057250999999999]; D{3} = [1.0 2.1588000000000003 3.8462323599999997 "
    "7.9796298832]; P(3) = 147.38859839136511096;\n"
    "N{4} = [3.97 29.171560000000003 85.89906865 130.5022915875]; D{4} = [1.0 -4.99 2.3784 "
    "18.825076 -23.02928992]; P(4) = 0;\n"
    "N{5} = [1.31 2.0829 13.247068460000003]; D{5} = [1.0 4.4173800000000005 5.9414133561 "
    "2.8313209277771003 0.60640640104715 0.23868708403667152]; P(5) = 2453.6424677923129974;\n"
    "N{6} = [0.944 -0.010950400000000051 2.5923756441599997 -12.281714723635199]; D{6} = [1.0 "
    "10.526 43.906435 92.48952455 103.65914890900001 58.80885507896 13.260749070744001]; P(6) = "
    "0;\n"
    "N{7} = [1.12]; D{7} = [1.0 0.0]; P(7) = 0;\n"
    "N{8} = [0.66]; D{8} = [1.0 0.024 5.7601439999999995]; P(8) = 11.458333333333334145;\n"
    "N{9} = [0.532 1.05868 -3.0282504000000006]; D{9} = [1.0 0.5526000000000001 3.8346990400000007 "
    "-3.6917769039200006]; P(9) = 0.94308529183248298441;\n"
    "N{10} = [2.45]; D{10} = [1.0 0.6214 2.52727725 0.13969700829999998 0.25228799003645]; P(10) = "
    "101.30683988489743707;\n"
    "N{11} = [2.84 -1.9368800000000002 -25.839456 22.569529984 -3.82938947584]; D{11} = [1.0 7.158 "
    "20.785762000000002 32.685988 29.299470151200005 11.433513281760002]; P(11) = "
    "2.5122323342464245064;\n"
    "N{12} = [2.78 3.9298079999999995 22.5810705272]; D{12} = [1.0 7.492 23.208645 38.267173844 "
    "30.744438954379998 5.7513708719508 0.0]; P(12) = 0;\n"
    "N{13} = [3.37]; D{13} = [1.0 0.556]; P(13) = 0;\n"
    "N{14} = [1.16]; D{14} = [1.0 -0.0583 0.33992301250000007]; P(14) = 34.169816328400209087;\n"
    "N{15} = [2.52]; D{15} = [1.0 5.97 11.7599 7.650123]; P(15) = 0;\n"
    "N{16} = [3.38 1.5886000000000007 5.369768820000002 -42.0773443272]; D{16} = [1.0 3.92 "
    "8.536225 19.67856075 15.836769675]; P(16) = 31.678362306858336805;\n"
    "N{17} = [1.26 4.3034040000000005 8.9978459508 7.632052278379201 4.687745054856318]; D{17} = "
    "[1.0 1.2044000000000001 4.839642690000001 5.422822938470001 1.0744559759278802 0.0]; P(17) = "
    "0;\n"
    "N{18} = [2.53 -3.1624999999999996 -6.025448]; D{18} = [1.0 0.22731 12.193556166525001 "
    "1.8175342708421627 34.28073215029179 0.7409172223461948 10.21796445981411]; P(18) = "
    "79.909073882127665079;\n"
    "N{19} = [1.77]; D{19} = [1.0 -2.25]; P(19) = 0;\n"
    "N{20} = [1.64 -4.247599999999999]; D{20} = [1.0 1.287 0.34466]; P(20) = 0;\n"
    "N{21} = [3.24 -3.6612]; D{21} = [1.0 3.0232 8.335856560000002 23.298753669600003]; P(21) = "
    "7.5937804940992755828;\n"
    "N{22} = [1.58]; D{22} = [1.0 5.67 10.099099999999998 5.479496999999999 0.0]; P(22) = 0;\n"
    "N{23} = [1.34]; D{23} = [1.0 0.8174 8.70451594 6.719012245000001 8.842973209712753 "
    "5.673355238853714]; P(23) = 1.516427998720678348;\n"
    "N{24} = [4.0 -19.148 -5.244119999999997 138.7754216 -198.39109407999996 71.14326911999999]; "
    "D{24} = [1.0 2.4988 5.335836260000001 13.454963851560002 5.334713455241293 8.725366636011003 "
    "-4.196354339899903]; P(24) = 90.269331488836654755;\n"
    "N{25} = [1.76]; D{25} = [1.0 0.481]; P(25) = 0;\n"
    "N{26} = [3.15 -0.8977499999999999]; D{26} = [1.0 5.35 7.1466]; P(26) = "
    "0.59215982155305938901;\n"
    "N{27} = [2.36 -6.843999999999999]; D{27} = [1.0 1.405 3.31254725 0.0]; P(27) = 0;\n"
    "N{28} = [1.71]; D{28} = [1.0 0.37520000000000003 13.530537759999998 2.332769376 "
    "44.41088356092415]; P(28) = 3.3323745671523145477;\n"
    "N{29} = [1.24 1.8178400000000001 2.13417144 -10.358617095360001 1.3255942208256004]; D{29} = "
    "[1.0 1.03864 1.9518159844000003 2.2132775212478406 0.2869342894846992 0.3692113784171089]; "
    "P(29) = 324.73672249289866449;\n"
    "N{30} = [1.43 -3.0316]; D{30} = [1.0 2.61312 4.1734285016 9.39206310085808 3.2715546548265877 "
    "3.6531866043075807 0.6757266913115025]; P(30) = 76.429374586763536155;\n"
    "N{31} = [1.84]; D{31} = [1.0 1.99]; P(31) = 0;\n"
    "N{32} = [2.12]; D{32} = [1.0 1.04 0.0]; P(32) = 0;\n"
    "N{33} = [4.12 14.214]; D{33} = [1.0 0.25532 0.4065462856 0.09216621768800001]; P(33) = "
    "1339.5881821671786612;\n"
    "N{34} = [1.25 2.9675000000000002 2.9036273 0.3168047852]; D{34} = [1.0 0.030000000000000193 "
    "-0.8987749999999995 -0.3997279999999994 -12.1314318825]; P(34) = 10.369219293472202873;\n"
    "N{35} = [3.67]; D{35} = [1.0 2.2171600000000002 2.1474109164 2.0352759762244 "
    "0.38178229322115437 0.29396189561761393]; P(35) = 354.31666848290703961;\n"
    "N{36} = [1.08 3.5532000000000004]; D{36} = [1.0 3.7102000000000004 15.96630116 41.25447672404 "
    "68.95245585168928 110.42167825299609 57.892775014309485]; P(36) = 0.49790197284378335733;\n"
    "N{37} = [4.29]; D{37} = [1.0 0.0]; P(37) = 0;\n"
    "N{38} = [4.06]; D{38} = [1.0 0.253 6.401731250000001]; P(38) = 6.3503881401026999378;\n"
    "N{39} = [1.52]; D{39} = [1.0 -0.9100000000000001 -4.3197 2.0370150000000002]; P(39) = 0;\n"
    "N{40} = [2.57 7.97214 11.660606569999999]; D{40} = [1.0 1.6932800000000001 8.8197537896 "
    "1.5448210468 6.645116226407124]; P(40) = 98.50586947650920889;\n";

// One line per loop: "k ok", or the columns that failed.
const char* const Table =
    "scales = [1 1e-6 1e-4 1e-2 1e2 1e4 1e6];\n"
    "for k = 1:numel(D)\n"
    "  num = N{k}; den = D{k}; n = numel(den) - 1; m = numel(num) - 1;\n"
    "  r1 = roots(den); scalefree = all(r1 == 0) && all(roots(num) == 0);\n"
    "  bad = '';\n"
    "  for a = scales\n"
    "    da = den .* a .^ (0:n); na = num .* a .^ (n-m:n);\n"
    "    % roots: the loop's roots times a\n"
    "    ra = roots(da) / a;\n"
    "    for i = 1:n\n"
    "      if min(abs(ra(i) - r1)) > 1e-9 * max(abs(ra(i)), 1e-300), bad = [bad ' roots']; break; "
    "end\n"
    "    end\n"
    "    % root-locus points on the locus for a real gain K >= 0\n"
    "    L = rlocus(na, da); z = [L{:}];\n"
    "    K = max(0, real(-polyval(da, z) ./ polyval(na, z)));\n"
    "    res = abs(polyval(da, z) + K .* polyval(na, z)) ./ max(polyval(abs(da), abs(z)) + K .* "
    "polyval(abs(na), abs(z)), realmin);\n"
    "    % the branches' ends at the zeros (K infinite)\n"
    "    res = min(res, abs(polyval(na, z)) ./ polyval(abs(na), abs(z)));\n"
    "    if any(res > 1e-9), bad = [bad ' locus']; end\n"
    "    top = max(abs(imag(z))) / a; left = min(real(z)) / a;\n"
    "    if a == 1, top1 = top; left1 = left; segs1 = numel(L);\n"
    "    elseif scalefree\n"
    "    elseif abs(top - top1) > 0.01 * max(abs(top1), abs(left1)) || abs(left - left1) > 0.01 * "
    "abs(left1) || numel(L) ~= segs1\n"
    "      bad = [bad ' extent']; \n"
    "    end\n"
    "    % Bode peak: scale-invariant, within 0.1% of the reference\n"
    "    [mg, w] = bodemag(na, da); pk = max(mg);\n"
    "    if a == 1, pk1 = pk; elseif abs(pk - pk1) > 1e-3 * pk1, bad = [bad ' peakscale']; end\n"
    "    if P(k) > 0 && abs(pk - P(k)) > 1e-3 * P(k), bad = [bad ' peak']; end\n"
    "  end\n"
    "  if isempty(bad), fprintf('%d ok\\n', k); else fprintf('%d%s\\n', k, bad); end\n"
    "end\n";

std::string expectedTable() {
  std::string out;
  for (int k = 1; k <= 40; k++) out += std::to_string(k) + " ok\n";
  return out;
}

TEST(ControlScales, FortyRandomLoopsAtSevenScales) {
  const std::string program = std::string(Loops) + Table;
  Outcome o = runSource(program.c_str());
  EXPECT_EQ(withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, expectedTable());
  o = runEngineOnly(program);
  EXPECT_EQ(withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, expectedTable());
}

// The locus record of each loop with a zero (a circle of radius r about the
// zero c) as `nvx --list` prints it: every complex point on the circle, the
// circle's top and bottom present.
TEST(ControlScales, CirclesInTheDisplayList) {
  const struct {
    const char* source;
    double c, r;
  } loops[] = {{"rlocus([1 2], [1 1 0])", 2, std::sqrt(2.0)},
               {"rlocus([1 3], [1 1 0])", 3, std::sqrt(6.0)},
               {"rlocus([1 4], [1 3 2])", 4, std::sqrt(6.0)},
               {"rlocus([1 5], [1 2 0])", 5, std::sqrt(15.0)},
               {"rlocus([1 2], [1 0 0])", 2, 2}};
  for (const auto& l : loops) {
    Outcome o = listing(l.source);
    ASSERT_EQ(o.exit, 0) << o.err;
    double top = 0, bottom = 0;
    int circle = 0;
    for (const std::string& line : lines(o.out)) {
      if (line.rfind("9 ", 0) != 0) continue;
      std::vector<double> v;
      for (const std::string& t : tokens(line.substr(line.find('}') + 1)))
        v.push_back(std::stod(t));
      for (size_t at = 0; at < v.size() && v[at] >= 0; at += 1 + 2 * size_t(v[at])) {
        const size_t m = size_t(v[at]);
        for (size_t i = 0; i < m; i++) {
          const double x = v[at + 1 + i], y = v[at + 1 + m + i];
          if (y == 0) continue;
          circle++;
          EXPECT_NEAR(std::hypot(x + l.c, y), l.r, 1e-9 * l.r) << l.source;
          top = std::max(top, y);
          bottom = std::min(bottom, y);
        }
      }
    }
    EXPECT_GT(circle, 20) << l.source;
    EXPECT_GT(top, 0.99 * l.r) << l.source;
    EXPECT_LT(bottom, -0.99 * l.r) << l.source;
  }
}

// The reproducers of the faults mended: the same text with LAPACK and with
// the engine's own kernels.
class ControlScaleFaults : public testing::TestWithParam<Case> {};

TEST_P(ControlScaleFaults, WriteTheRightFigures) {
  expectWritesExactly(GetParam());
  expectEngineWrites(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Reproducers, ControlScaleFaults,
    testing::Values(
        // Loops with a zero whose loci are circles about it, drawn whole;
        // 1/s^2 along the imaginary axis to the default window.
        Case{"nums = {[1 2], [1 3], [1 4], [1 5], [1 2]}; dens = {[1 1 0], [1 1 0], [1 3 2], [1 2 "
             "0], [1 0 0]};\n"
             "cs = [2 3 4 5 2]; rs = sqrt([2 6 6 15 4]);\n"
             "for k = 1:5\n"
             "  L = rlocus(nums{k}, dens{k}); z = [L{:}]; z = z(imag(z) ~= 0);\n"
             "  fprintf('%d', all(abs(abs(z + cs(k)) - rs(k)) < 1e-9 * rs(k)) && max(imag(z)) > "
             "0.99 * rs(k));\n"
             "end\n"
             "L = rlocus(1, [1 0 0]); z = [L{:}]; fprintf(' %d %d\\n', all(real(z) == 0), "
             "max(abs(imag(z))) > 1.9);\n",
             "11111 1 1\n"},
        // A slow loop s (s + a)(s + 2a) under equal scales: no point off the
        // locus, none on the positive real axis, the a = 1 picture scaled.
        Case{"for a = [1e-3 1e-2 1]\n"
             "  den = conv([1 0], conv([1 a], [1 2*a])); scale('equal', [-3*a a -2*a 2*a]); L = "
             "rlocus(1, den); z = [L{:}];\n"
             "  K = max(0, real(-polyval(den, z))); res = abs(polyval(den, z) + K) ./ "
             "max(polyval(abs(den), abs(z)) + K, realmin);\n"
             "  fprintf('%d %d %.4f\\n', sum(res > 1e-9), sum(imag(z) == 0 & real(z) > 0), "
             "max(imag(z)) / a);\n"
             "end\n",
             "0 0 4.4000\n0 0 4.4000\n0 0 4.4000\n"},
        // Bode resonances of slow loops at their height (811.37 and
        // 353.55 by 50-digit references) and the phase continuous to -3 pi/2.
        Case{"a = 1e-4; [m, w] = bodemag(2.25*a^4, conv([1 2e-3*a a^2], [1 0.6*a 2.25*a^2])); "
             "fprintf('%.2f\\n', max(m));\n"
             "a = 1e-5; [m, w] = bodemag(a^3, conv([1 2e-3*a a^2], [1 a])); fprintf('%.2f\\n', "
             "max(m));\n"
             "[p, w] = bodephase(a^3, conv([1 2e-3*a a^2], [1 a])); fprintf('%d %d\\n', "
             "max(abs(diff(p))) < 0.5, round(p(end) / (pi / 2)));\n",
             "811.37\n353.55\n1 -3\n"},
        // Under scale('equal', ...) the break-in at -2 - sqrt 2 and the
        // real branch beyond the left edge; 2(1 - s)/((s + 1)(s + 3)) without a
        // chord across the window.
        Case{"scale('equal', [-3 1 -2 2]); L = rlocus([1 2], [1 1 0]); z = [L{:}];\n"
             "fprintf('%d %d %d\\n', any(abs(z + 2 + sqrt(2)) < 1e-7), min(real(z)) < -4, "
             "numel(L));\n"
             "num = [-2 2]; den = [1 4 3];\n"
             "scale('equal', [-4 3 -3 3]); L = rlocus(num, den); jump = 0; bad = 0;\n"
             "for k = 1:numel(L)\n"
             "  b = L{k};\n"
             "  K = max(0, real(-polyval(den, b) ./ polyval(num, b)));\n"
             "  res = abs(polyval(den, b) + K .* polyval(num, b)) ./ max(polyval(abs(den), abs(b)) "
             "+ K .* polyval(abs(num), abs(b)), realmin);\n"
             "  res = min(res, abs(polyval(num, b)) ./ polyval(abs(num), abs(b)));\n"
             "  bad = bad + sum(res > 1e-9);\n"
             "  for i = 2:numel(b)\n"
             "    if imag(b(i)) ~= 0 || imag(b(i-1)) ~= 0, jump = max(jump, abs(b(i) - b(i-1))); "
             "end\n"
             "  end\n"
             "end\n"
             "fprintf('%d %d\\n', bad, jump < 0.3);\n",
             "1 1 2\n0 1\n"},
        // Branches leaving a double pole take no point of the K < 0 locus.
        Case{"num = 1.5 * [-1 2]; den = conv(conv([1 1], [1 1]), [1 4]); L = rlocus(num, den); z = "
             "[L{:}];\n"
             "K = max(0, real(-polyval(den, z) ./ polyval(num, z)));\n"
             "res = abs(polyval(den, z) + K .* polyval(num, z)) ./ max(polyval(abs(den), abs(z)) + "
             "K .* polyval(abs(num), abs(z)), realmin);\n"
             "res = min(res, abs(polyval(num, z)) ./ polyval(abs(num), abs(z)));\n"
             "fprintf('%d\\n', sum(res > 1e-9));\n",
             "0\n"}));

}  // namespace e2e_control_scales_test
}  // namespace e2e
