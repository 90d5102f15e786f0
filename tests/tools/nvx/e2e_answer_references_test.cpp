// End-to-end: answers that looked right and were not. Moments whose powers
// overflowed at large and small scales, fsolve handing back a non-root
// without a word, unbounded programs with a finite point, minima exactly at
// an end of a large interval, end singularities x^-a up to a = 0.95, roots
// of a polynomial with an infinite coefficient. The reproducers run in both
// modes of the runner (LAPACK and the engine's own kernels), and so do the
// seeded tables beside them, whose references (mpmath, scipy's HiGHS) are
// stored with the test: data/make_answer_references.py writes the two
// tables of data/, the integrals' references are below.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_answer_references_test {

using e2e::Case;

using e2e::expectInBothModes;

class AnswerReproducers : public ::testing::TestWithParam<Case> {};
TEST_P(AnswerReproducers, WriteThisTextInBothModes) {
  expectInBothModes(GetParam().source, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    ScaleFreeMoments, AnswerReproducers,
    ::testing::Values(
        Case{"fprintf('%.7f\\n', skewness(1e90 * [0 0 1 0.5 3]))", "1.1210847\n"},
        Case{"fprintf('%.7f\\n', skewness(1e-60 * [0 0 1 0.5 3]))", "1.1210847\n"},
        Case{"fprintf('%.7f\\n', kurtosis(1e90 * [0 0 1 0.5 3]))", "2.7036941\n"},
        Case{"fprintf('%.7f\\n', kurtosis(1e-300 * [0 0 1 0.5 3]))", "2.7036941\n"},
        Case{"fprintf('%.7f\\n', kurtosis(1e300 * [0 0 1 0.5 3]'))", "2.7036941\n"},
        // Along either dimension, and of complex lines.
        Case{"fprintf('%.7f ', skewness(1e200 * [0 0; 0 0; 1 1; 0.5 0.5; 3 3])); fprintf('\\n')",
             "1.1210847 1.1210847 \n"},
        Case{"z = [1+2i 3-1i 0 2i 5]; disp(abs(skewness(1e150 * z) - skewness(z)) < 1e-12)",
             "true\n"},
        // A constant line has no skewness, whatever its scale.
        Case{"disp(isnan([skewness([5 5 5]) kurtosis(1e300 * [1 1])]))", " T T\n"}));

INSTANTIATE_TEST_SUITE_P(
    SolversThatFindNoAnswerSaySo, AnswerReproducers,
    ::testing::Values(
        Case{"try, x = fsolve(@(x) x^2 + 1, 1), catch e, disp(e.message), end",
             "Algorithm does not converge 'fsolve'\n"},
        Case{"try, x = fsolve(@(x) [x(1) + x(2) - 1; x(1) + x(2) - 3], [0; 0]), catch e, "
             "disp(e.message), end",
             "Algorithm does not converge 'fsolve'\n"},
        Case{"[x, f, ok] = fsolve(@(x) x^2 + 1, 1); disp(ok)", "false\n"},
        Case{"x = fsolve(@(x) x^3 - 8, 1); fprintf('%.6f\\n', x)", "2.000000\n"},
        // A root of a function of large values is still a root.
        Case{"x = fsolve(@(x) 1e6 * (x - pi), 3); fprintf('%.6f\\n', x)", "3.141593\n"},
        Case{"x = linprog([-1.4123812154717754 0.770322082794496 -0.7010998004334262], "
             "[-1.1705426351003028 -0.43798807560230063 -0.20689292471224427; "
             "-0.33372600380413486 0.05668995489379499 -0.2931022193567212; "
             "0.7532114084393808 -0.3231959257858299 -0.13664959629588416; "
             "-0.6647813359958524 -0.526514840115237 -1.2644927908197123; "
             "0.5187849208779641 -1.142518017652492 -0.7458563981883249], "
             "[0.006526957919837687; 0.005471421874569702; 0.004634532266852579; "
             "0.005796088778619253; 0.006423822151100173], [0; 0; 0], [6.261826861091993; Inf; "
             "Inf]); disp(x')",
             "       inf       inf       inf\n"},
        Case{"x = linprog([-1.41 0.77 -0.7], [-1.17 -0.44 -0.21; -0.33 0.06 -0.29; 0.75 -0.32 "
             "-0.14; -0.66 -0.53 -1.26; 0.52 -1.14 -0.75], [0.0065; 0.0055; 0.0046; 0.0058; "
             "0.0064], [0; 0; 0], [6.26; Inf; Inf]); disp(x')",
             "       inf       inf       inf\n"},
        Case{"x = fminbnd(@(x) abs(x - 251018784.9440969) + 1, [-185056834.8747138, "
             "251018784.9440969]); disp(x == 251018784.9440969)",
             "true\n"},
        Case{"[x, f, ok] = fminbnd(@(x) abs(x + 1e15) + 1, [-1e15, 3e14]); disp([x == -1e15, f "
             "== 1, ok])",
             " T T T\n"},
        Case{"fprintf('%.7f\\n', quad(@(x) x^(-0.75), 0, 1))", "4.0000000\n"},
        Case{"fprintf('%.7f\\n', quad(@(x) x^(-0.8), 0, 1))", "5.0000000\n"},
        Case{"fprintf('%.5f\\n', quad(@(x) x^(-0.95), 0, 1))", "20.00000\n"},
        Case{"try, roots([1 Inf 2]), catch e, disp(e.message), end",
             "Polynomial with NaN or Inf coefficients\n"},
        Case{"try, roots([1 2; NaN 1]), catch e, disp(e.identifier), end", "Nuvex:badArg\n"},
        Case{"disp(roots([0 0 1 -2])')", "         2\n"},
        // The sizes agree: it is the class that has no matrix product.
        Case{"try, single([1 2; 3 4]) * single([5 6; 7 8]), catch e, disp(e.message), end",
             "Matrix product of a matrix that is not double: convert both with double\n"},
        Case{"try, int8([1 2; 3 4]) * [1 2; 3 4], catch e, disp(e.identifier), end",
             "Nuvex:badSize\n"},
        Case{"disp(single(2) * single([1 2]))", "1x2 single array\n     2     4\n"}));

INSTANTIATE_TEST_SUITE_P(FarRoots, AnswerReproducers,
                         ::testing::Values(
                             // Probes towards an infinite end double their distance: stepping by
                             // 1 would take 1e12 evaluations here.
                             Case{"fprintf('%.6g\\n', fzero(@(x) 1e12 - x, [0 Inf]))", "1e12\n"},
                             Case{"fprintf('%.6g\\n', fzero(@(x) x + 1e12, [-Inf 0]))", "-1e12\n"},
                             Case{"fprintf('%.6g\\n', fzero(@(x) 3e15 - x, [-Inf Inf]))", "3e15\n"},
                             Case{"fprintf('%.6g\\n', fzero(@(x) atan(x - 1e200), [5 Inf]))",
                                  "1e200\n"}));

// Skewness and kurtosis of forty seeded samples (one symmetric: skewness
// 0), each multiplied by 10^k for k = -300, -290, ..., 300, against mpmath
// at 50 digits.
TEST(AnswerTables, MomentsAtScalesFrom1e300Down) {
  std::ifstream in(std::string(NVX_SOURCE_DIR) + "/tests/tools/nvx/data/moments_reference.tsv");
  ASSERT_TRUE(in.good());
  std::string source = "xs = {}; r = [];\n";
  int rows = 0;
  for (std::string line; std::getline(in, line); rows++) {
    std::istringstream cells(line);
    std::string values, skew, kurt;
    std::getline(cells, values, '\t');
    std::getline(cells, skew, '\t');
    std::getline(cells, kurt, '\t');
    source += "xs{end+1} = [" + values + "]; r(end+1, :) = [" + skew + " " + kurt + "];\n";
  }
  ASSERT_EQ(rows, 40);
  source +=
      "bad = 0;\n"
      "for i = 1:numel(xs)\n"
      "  for k = -300:10:300\n"
      "    x = xs{i} * 10^k; got = [skewness(x) kurtosis(x') kurtosis(x, 2)];\n"
      "    err = abs(got - r(i, [1 2 2])) ./ max(1, abs(r(i, [1 2 2])));\n"
      "    if ~all(err < 1e-12), bad = bad + 1; fprintf('%d %d: %.17g %.17g\\n', i, k, got(1:2)); "
      "end\n"
      "  end\n"
      "end\n"
      "disp(bad)";
  expectInBothModes(source, "         0\n");
}

// 400 seeded linear programs (200 with an optimum, 100 unbounded, 100
// infeasible, none decided by rounding) against scipy's HiGHS: x of Inf or
// NaN where the reference says so, else a feasible x whose cost is the
// optimal one.
TEST(AnswerTables, FourHundredLinearPrograms) {
  std::ifstream in(std::string(NVX_SOURCE_DIR) + "/tests/tools/nvx/data/linprog_reference.tsv");
  ASSERT_TRUE(in.good());
  std::string source = "P = {};\n";
  int rows = 0;
  for (std::string line; std::getline(in, line); rows++) {
    std::vector<std::string> c;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) c.push_back(cell);
    ASSERT_EQ(c.size(), 9u) << line;
    source += "P{end+1} = struct('A', reshape([" + c[2] + "], " + c[0] + ", " + c[1] + "), 'b', [" +
              c[3] + "]', 'f', [" + c[4] + "], 'lb', [" + c[5] + "]', 'ub', [" + c[6] +
              "]', 's', '" + c[7] + "', 'v', " + c[8] + ");\n";
  }
  ASSERT_EQ(rows, 400);
  source +=
      "bad = 0;\n"
      "for i = 1:numel(P)\n"
      "  p = P{i}; x = linprog(p.f, p.A, p.b, p.lb, p.ub);\n"
      "  switch p.s\n"
      "    case 'u', ok = all(x == Inf);\n"
      "    case 'i', ok = all(isnan(x));\n"
      "    otherwise\n"
      "      scale = abs(p.f) * abs(x) + abs(p.v);\n"
      "      ok = all(isfinite(x)) && abs(p.f * x - p.v) <= 1e-9 * scale + 1e-14 && ...\n"
      "           all(p.A * x - p.b <= 1e-9 * (abs(p.A) * abs(x) + abs(p.b))) && ...\n"
      "           all(x >= p.lb - 1e-12) && all(x <= p.ub + 1e-9 * abs(p.ub));\n"
      "  end\n"
      "  if ~ok, bad = bad + 1; fprintf('%d %s: %s\\n', i, p.s, mat2str(x')); end\n"
      "end\n"
      "disp(bad)";
  expectInBothModes(source, "         0\n");
}

// Thirty seeded systems with a root (flag true, within 1e-6 of it, and the
// one-output form gives it) and thirty without one (sums of squares plus a
// positive constant, and inconsistent linear systems): flag false, and the
// one-output form says "Algorithm does not converge".
TEST(AnswerTables, FsolveOnSystemsWithAndWithoutRoots) {
  const char* source =
      "rand('seed', 150); bad = 0;\n"
      "for k = 1:30\n"
      "  n = 1 + mod(k, 3); c = 4 * rand(n, 1) - 2; A = eye(n) + 0.3 * (rand(n) - 0.5);\n"
      "  f = @(x) A * (x - c) + 0.1 * (x - c).^3; x0 = c + rand(n, 1) - 0.5;\n"
      "  [x, fx, ok] = fsolve(f, x0); y = fsolve(f, x0);\n"
      "  if ~(ok && max(abs(x - c)) < 1e-6 && isequal(x, y)), bad = bad + 1; disp([k x']), end\n"
      "end\n"
      "for k = 1:30\n"
      "  n = 1 + mod(k, 3); c = 4 * rand(n, 1) - 2; d = 0.1 + rand();\n"
      "  if mod(k, 2), f = @(x) [sum((x - c).^2) + d; x - c];\n"
      "  else, v = rand(1, n) + 0.5; f = @(x) [v * x - 1; 2 * v * x - 2 - d]; end\n"
      "  x0 = c + rand(n, 1) - 0.5; [x, fx, ok] = fsolve(f, x0);\n"
      "  try, fsolve(f, x0); said = false; catch e, said = ~isempty(strfind(e.message, "
      "'Algorithm does not converge')); end\n"
      "  if ok || ~said, bad = bad + 1; disp(k), end\n"
      "end\n"
      "disp(bad)";
  expectInBothModes(source, "         0\n");
}

// Minima exactly at an end of intervals at scales from 1 to 1e15, on
// either side of 0, with the other end anywhere from a tenth of the width
// to the other side of 0: the end itself, its value and flag true, and the
// one-output form gives it too.
TEST(AnswerTables, FminbndWithMinimaAtEitherEnd) {
  const char* source =
      "rand('seed', 151); bad = 0;\n"
      "for k = 0:15\n"
      "  for j = 1:10\n"
      "    s = 10^k; a = s * (4 * rand() - 2); b = a + s * (0.1 + 3 * rand());\n"
      "    if mod(j, 2), e = b; else, e = a; end\n"
      "    switch mod(j, 3)\n"
      "      case 0, f = @(x) abs(x - e) + 1;\n"
      "      case 1, f = @(x) ((x - e) / s)^2 - 2;\n"
      "      otherwise, f = @(x) sign(e - a - 0.5 * (b - a)) * (a - x) / s;\n"
      "    end\n"
      "    [x, fx, ok] = fminbnd(f, [a b]); y = fminbnd(f, [a b]);\n"
      "    if ~(ok && x == e && y == e && fx == f(e)), bad = bad + 1; fprintf('%d %d: %.17g "
      "%.17g %.17g\\n', k, j, a, b, x); end\n"
      "  end\n"
      "end\n"
      "disp(bad)";
  expectInBothModes(source, "         0\n");
}

struct Integral {
  const char* function;
  double a, b;
  double reference;
};

// x^-a for a from 0.05 to 0.95 (with the singularity at either end, scaled
// by 1e-20 to 1e20, times exp(-x) and cos(x)) and log singularities at
// either end, against mpmath at 40 digits.
const Integral singular[] = {
    {"@(x) 1e-20*x^-0.05", 0, 1, 1.0526315789473684211e-20},
    {"@(x) 1e-20*(-x)^-0.05", -1, 0, 1.0526315789473684211e-20},
    {"@(x) x^-0.05*exp(-x)", 0, 3, 9.8493812696738059114e-1},
    {"@(x) cos(x)*abs(x)^-0.05", -2, 0, 9.6060461097222963435e-1},
    {"@(x) 1e-8*x^-0.15", 0, 1, 1.1764705882352941176e-8},
    {"@(x) 1e-8*(-x)^-0.15", -1, 0, 1.1764705882352941176e-8},
    {"@(x) x^-0.15*exp(-x)", 0, 3, 1.071867313359619034},
    {"@(x) cos(x)*abs(x)^-0.15", -2, 0, 1.0813001823374759822},
    {"@(x) 1*x^-0.25", 0, 1, 1.3333333333333333333},
    {"@(x) 1*(-x)^-0.25", -1, 0, 1.3333333333333333333},
    {"@(x) x^-0.25*exp(-x)", 0, 3, 1.1899349665451461976},
    {"@(x) cos(x)*abs(x)^-0.25", -2, 0, 1.2343397234476338321},
    {"@(x) 1e8*x^-0.35", 0, 1, 1.5384615384615384615e+8},
    {"@(x) 1e8*(-x)^-0.35", -1, 0, 1.5384615384615384615e+8},
    {"@(x) x^-0.35*exp(-x)", 0, 3, 1.3537852715043380218},
    {"@(x) cos(x)*abs(x)^-0.35", -2, 0, 1.43493395661235462},
    {"@(x) 1e20*x^-0.45", 0, 1, 1.8181818181818181818e+20},
    {"@(x) 1e20*(-x)^-0.45", -1, 0, 1.8181818181818181818e+20},
    {"@(x) x^-0.45*exp(-x)", 0, 3, 1.5890110886972854087},
    {"@(x) cos(x)*abs(x)^-0.45", -2, 0, 1.7093697334292690262},
    {"@(x) 1e-20*x^-0.5", 0, 1, 2.0e-20},
    {"@(x) 1e-20*(-x)^-0.5", -1, 0, 2.0e-20},
    {"@(x) x^-0.5*exp(-x)", 0, 3, 1.7470973415820525841},
    {"@(x) cos(x)*abs(x)^-0.5", -2, 0, 1.8882490336945141522},
    {"@(x) 1e-8*x^-0.55", 0, 1, 2.2222222222222222222e-8},
    {"@(x) 1e-8*(-x)^-0.55", -1, 0, 2.2222222222222222222e-8},
    {"@(x) x^-0.55*exp(-x)", 0, 3, 1.9444202960776494403},
    {"@(x) cos(x)*abs(x)^-0.55", -2, 0, 2.1073250872280188111},
    {"@(x) 1*x^-0.6", 0, 1, 2.5},
    {"@(x) 1*(-x)^-0.6", -1, 0, 2.5},
    {"@(x) x^-0.6*exp(-x)", 0, 3, 2.1959754569078905788},
    {"@(x) cos(x)*abs(x)^-0.6", -2, 0, 2.3817412443157433617},
    {"@(x) 1e8*x^-0.65", 0, 1, 2.8571428571428571429e+8},
    {"@(x) 1e8*(-x)^-0.65", -1, 0, 2.8571428571428571429e+8},
    {"@(x) x^-0.65*exp(-x)", 0, 3, 2.5253938518775651038},
    {"@(x) cos(x)*abs(x)^-0.65", -2, 0, 2.7352979583912758789},
    {"@(x) 1e20*x^-0.7", 0, 1, 3.3333333333333333333e+20},
    {"@(x) 1e20*(-x)^-0.7", -1, 0, 3.3333333333333333333e+20},
    {"@(x) x^-0.7*exp(-x)", 0, 3, 2.9721525900024335498},
    {"@(x) cos(x)*abs(x)^-0.7", -2, 0, 3.2076677027571652975},
    {"@(x) 1e-20*x^-0.74", 0, 1, 3.8461538461538461538e-20},
    {"@(x) 1e-20*(-x)^-0.74", -1, 0, 3.8461538461538461538e-20},
    {"@(x) x^-0.74*exp(-x)", 0, 3, 3.460039871304527781},
    {"@(x) cos(x)*abs(x)^-0.74", -2, 0, 3.7172552629922963841},
    {"@(x) 1e-8*x^-0.75", 0, 1, 4.0e-8},
    {"@(x) 1e-8*(-x)^-0.75", -1, 0, 4.0e-8},
    {"@(x) x^-0.75*exp(-x)", 0, 3, 3.6074423542212024509},
    {"@(x) cos(x)*abs(x)^-0.75", -2, 0, 3.8702678835812718854},
    {"@(x) 1*x^-0.8", 0, 1, 5.0},
    {"@(x) 1*(-x)^-0.8", -1, 0, 5.0},
    {"@(x) x^-0.8*exp(-x)", 0, 3, 4.5738430288367626895},
    {"@(x) cos(x)*abs(x)^-0.8", -2, 0, 4.8659432623596743872},
    {"@(x) 1e8*x^-0.85", 0, 1, 6.6666666666666666667e+8},
    {"@(x) 1e8*(-x)^-0.85", -1, 0, 6.6666666666666666667e+8},
    {"@(x) x^-0.85*exp(-x)", 0, 3, 6.2043625923704980475},
    {"@(x) cos(x)*abs(x)^-0.85", -2, 0, 6.528013441076553415},
    {"@(x) 1e20*x^-0.9", 0, 1, 1.0e+21},
    {"@(x) 1e20*(-x)^-0.9", -1, 0, 1.0e+21},
    {"@(x) x^-0.9*exp(-x)", 0, 3, 9.4986164738520507756},
    {"@(x) cos(x)*abs(x)^-0.9", -2, 0, 9.8564631850702862749},
    {"@(x) 1e-20*x^-0.95", 0, 1, 2.0e-19},
    {"@(x) 1e-20*(-x)^-0.95", -1, 0, 2.0e-19},
    {"@(x) x^-0.95*exp(-x)", 0, 3, 1.9456146571435207348e+1},
    {"@(x) cos(x)*abs(x)^-0.95", -2, 0, 1.9851275580296471018e+1},
    {"@(x) 1e-20*log(x)", 0, 1, -1.0e-20},
    {"@(x) 1e-20*log(1 - x)", 0, 1, -1.0e-20},
    {"@(x) 1e-8*log(x)", 0, 1, -1.0e-8},
    {"@(x) 1e-8*log(1 - x)", 0, 1, -1.0e-8},
    {"@(x) 1*log(x)", 0, 1, -1.0},
    {"@(x) 1*log(1 - x)", 0, 1, -1.0},
    {"@(x) 1e8*log(x)", 0, 1, -1.0e+8},
    {"@(x) 1e8*log(1 - x)", 0, 1, -1.0e+8},
    {"@(x) 1e20*log(x)", 0, 1, -1.0e+20},
    {"@(x) 1e20*log(1 - x)", 0, 1, -1.0e+20},
    {"@(x) log(x)*cos(x)", 0, 1, -9.4608307036718301494e-1},
    {"@(x) log(-x)*exp(x)", -2, 0, -7.1992344561533369736e-1},
    {"@(x) log(x)^2", 0, 1, 2.0},
    {"@(x) log(2 - x)", 0, 2, -6.1370563888010938117e-1},
    {"@(x) log(x)/sqrt(x)", 0, 1, -4.0},
};

TEST(AnswerTables, QuadOfEndSingularitiesWithinTheTolerance) {
  std::string source = "fs = {}; ab = zeros(0, 2); r = [];\n";
  for (const Integral& i : singular) {
    char row[128];
    std::snprintf(row, sizeof row, "; ab(end+1, :) = [%.17g %.17g]; r(end+1) = %.17g;\n", i.a, i.b,
                  i.reference);
    source += std::string("fs{end+1} = ") + i.function + row;
  }
  source +=
      "for i = 1:numel(fs)\n"
      "  try, q = quad(fs{i}, ab(i, 1), ab(i, 2)); catch e, q = NaN; end\n"
      "  err = abs(q - r(i)) / abs(r(i));\n"
      "  if ~(err <= 2^-26), fprintf('%d: %.17g (%g)\\n', i, q, err); end\n"
      "end\n"
      "disp('done')";
  expectInBothModes(source, "done\n");
}

}  // namespace e2e_answer_references_test
