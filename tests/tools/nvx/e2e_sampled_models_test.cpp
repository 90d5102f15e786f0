// End-to-end: discrete models of any order at any sampling. c2dm's holds of
// transfer functions of orders 1 to 20 with poles over decades, sampled at
// 0.01 to 300 time constants, against the exact sampled model (mpmath,
// data/make_c2dm_hold_reference.py) on the unit circle and at z = 1; the
// Tustin map of state-space models whose I - A T/2 has condition numbers
// up to 1e12 against the exact map (data/make_tustin_conditioned_reference.py);
// denominators written with leading zeros; sampling times that are no
// sampling times. Every case runs with and without the LAPACK section.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_sampled_models_test {

using e2e::Case;
using e2e::expectInBothModes;
using e2e::runTool;

class SampledReproducers : public ::testing::TestWithParam<Case> {};
TEST_P(SampledReproducers, WriteThisTextInBothModes) {
  expectInBothModes(GetParam().source, GetParam().out);
}

// The servo of the report (a double integrator, a pole at -300 and three
// pairs from 2 to 70 rad/s) sampled at T = 3: the numerator formed as
// charpoly(Ad - bd c) - den gave a gain of 346,958 at z = e^0.01i; the
// exact one is 89,999.435 (zero-order hold) and 89,999.060 (first-order).
INSTANTIATE_TEST_SUITE_P(
    SlowlySampledServo, SampledReproducers,
    ::testing::Values(Case{
        "z = [-3; -40]; p = [0; 0; -1; -0.05+2i; -0.05-2i; -0.2+15i; -0.2-15i; -0.8+70i; "
        "-0.8-70i; -300];\n"
        "den = real(poly(p)); k = den(9) / 120; num = k * real(poly(z)); w = exp(0.01i);\n"
        "[nd, dd] = c2dm(num, den, 3); g = polyval(nd, w) / polyval(dd, w);\n"
        "r = -89997.076212862556452 + 651.61575465410005226i; disp(abs(g - r) / abs(r) < "
        "1e-10)\n"
        "[nd, dd] = c2dm(num, den, 3, 'foh'); g = polyval(nd, w) / polyval(dd, w);\n"
        "r = -89998.834195435933813 + 201.62317673699252589i; disp(abs(g - r) / abs(r) < "
        "1e-10)",
        "true\ntrue\n"}));

// Rows written with leading zeros (lower degrees in one matrix) are
// converted at their own degree, their results padded in front: they gave
// rows of NaN, and tf2ss(1, [0 1 1]) -Inf.
INSTANTIATE_TEST_SUITE_P(
    LeadingZeros, SampledReproducers,
    ::testing::Values(
        Case{"[n, d] = c2dm([0 1; 0 1], [1 3 2; 0 1 1], 0.1); [n1, d1] = c2dm(1, [1 1], 0.1);\n"
             "[n2, d2] = c2dm(1, [1 3 2], 0.1); disp(isequal(n, [n2; 0 n1]) && isequal(d, [d2; 0 "
             "d1]))",
             "true\n"},
        Case{"for m = 'zftm', [n, d] = c2dm([0 1; 0 1], [1 3 2; 0 1 1], 0.1, m);\n"
             "[n1, d1] = c2dm(1, [1 1], 0.1, m); [n2, d2] = c2dm(1, [1 3 2], 0.1, m);\n"
             "k = size(n, 2) - numel(n1); disp([isequal(n(1, :), n2), isequal(n(2, :), "
             "[zeros(1, k) n1]), isequal(d(2, :), [0 d1]), all(isfinite([n(:); d(:)]))]), end",
             " T T T T\n T T T T\n T T T T\n T T T T\n"},
        Case{
            "[n, d] = d2cm([0 1; 0 1], [1 -1.2 0.35; 0 1 -0.5], 0.1); [n1, d1] = d2cm(1, [1 -0.5], "
            "0.1);\n"
            "disp(isequal(n(2, :), [0 n1]) && isequal(d(2, :), [0 d1]))",
            "true\n"},
        Case{"[a, b, c, d] = tf2ss(1, [0 1 1]); disp([a b c d])",
             "        -1         1         1         0\n"},
        Case{"[a, b, c, d] = tf2ss([0 2 1; 0 0 3], [0 1 4]); disp([a b c' d'])",
             "        -4         1        -7         3         2         0\n"},
        Case{"[n, d] = c2dm(1, [0 0 1 2], 0.5); disp(size(d))", "         1         2\n"}));

// Zeros everywhere in a denominator, and sampling times that are none:
// refused with their own message instead of NaN (or a negative T turning
// a stable plant into an unstable one).
TEST(SampledErrors, RefusedWithTheirOwnMessage) {
  const char* cases[][2] = {
      {"c2dm(1, [1 1], -1)", "The sampling time T must be positive and finite"},
      {"c2dm(1, [1 1], 0)", "The sampling time T must be positive and finite"},
      {"c2dm(1, [1 1], NaN, 'tustin')", "The sampling time T must be positive and finite"},
      {"c2dm(1, [1 1], Inf, 'foh')", "The sampling time T must be positive and finite"},
      {"c2dm(-1, 1, 1, 0, -0.1)", "The sampling time T must be positive and finite"},
      {"d2cm(1, [1 1], 0)", "The sampling time T must be positive and finite"},
      {"d2cm(0.5, 1, 1, 0, NaN)", "The sampling time T must be positive and finite"},
      {"c2dm(1, [0 0], 0.1)", "Denominator without a non-zero coefficient"},
      {"c2dm([1; 1], [1 1; 0 0], 0.1, 'm')", "Denominator without a non-zero coefficient"},
      {"tf2ss(1, [0 0 0])", "Denominator without a non-zero coefficient"},
      // A row whose own numerator degree exceeds its denominator's.
      {"c2dm([1 1; 1 1], [1 1; 0 1], 0.1)", "Incompatible size"},
  };
  for (const auto& c : cases)
    for (const char* mode : {"--lapack", "--no-lapack"}) {
      std::vector<const char*> args;
      if (std::string(mode) == "--no-lapack") args.push_back(mode);
      args.push_back("-e");
      args.push_back(c[0]);
      const e2e::Outcome o = runTool(args);
      EXPECT_EQ(o.exit, 1) << c[0] << " " << mode;
      EXPECT_NE(o.err.find(c[1]), std::string::npos) << c[0] << " " << mode << ": " << o.err;
    }
}

// Orders 1 to 20, poles over up to four decades (pairs of damping 0.003 to
// 0.9, some integrators), sampled at 0.01 to 300 time constants of the
// slowest, the middle or the fastest pole, by zero-order and first-order
// hold: the discrete model at z = e^(iw) for w from 1e-4 to 3 against the
// exact one, and at z = 1 against the gain at s = 0, which both holds keep.
// The error is judged against what rounding the exact coefficients to
// doubles would cost there, the table's condition sum |n_k| / |N(z)| +
// sum |d_k| / |D(z)| (points where no double coefficients tell the value
// are left out of the table), with a floor for the sampled model's own
// rounding (its exponential over a period in which modes decay by up to
// e^-1e5 beside modes that hardly move). The numerator formed as
// charpoly(Ad - bd c) - den was off by 5% at z = 1 and by factors at other
// points from order 8.
TEST(SampledTables, HoldsOfOrdersOneToTwentyAgainstTheExactMap) {
  const auto rows = e2e::readDataTable("c2dm_hold_reference.tsv", 8);
  ASSERT_EQ(rows.size(), 240u);
  std::string source = "bad = 0;\n";
  for (const auto& c : rows) {
    std::string refs = c[6];
    for (char& ch : refs)
      if (ch == ';') ch = '\n';
    source += "name = '" + c[0] + "'; [nd, dd] = c2dm([" + c[3] + "], [" + c[4] + "], " + c[2] +
              ", '" + c[1] + "'); w = [" + c[5] + "]; R = [" + refs + "];\n";
    source +=
        "for k = 1:numel(w), z = exp(1i * w(k)); r = R(k, 1) + 1i * R(k, 2);\n"
        "  e = abs(polyval(nd, z) / polyval(dd, z) - r) / abs(r);\n"
        "  if ~(e < 1e-9 + 2e4 * eps * R(k, 3)), bad = bad + 1; fprintf('%s %d %g\\n', name, k, "
        "e); end\n"
        "end\n";
    if (c[7] != "-") {
      std::istringstream dc(c[7]);
      std::string gain, cond;
      dc >> gain >> cond;
      source += "e = abs(polyval(nd, 1) / polyval(dd, 1) - " + gain + ") / abs(" + gain +
                ");\n"
                "if ~(e < 1e-9 + 2e4 * eps * " +
                cond + "), bad = bad + 1; fprintf('%s dc %g\\n', name, e); end\n";
    }
  }
  source += "disp(bad)";
  expectInBothModes(source, "         0\n");
}

// The response of nvx's Tustin model, Cd (zI - Ad)^-1 Bd + Dd, in long
// double from the printed matrices (so that evaluating an ill-conditioned
// model does not hide the map's own error).
std::complex<long double> responseAt(const std::vector<double>& ad, const std::vector<double>& bd,
                                     const std::vector<double>& cd, double dd, int n,
                                     std::complex<long double> z) {
  using C = std::complex<long double>;
  std::vector<C> m(size_t(n) * n), x(n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) m[i * n + j] = (i == j ? z : C(0)) - C(ad[i * n + j]);
    x[i] = bd[i];
  }
  for (int k = 0; k < n; k++) {
    int p = k;
    for (int i = k + 1; i < n; i++)
      if (std::abs(m[i * n + k]) > std::abs(m[p * n + k])) p = i;
    for (int j = 0; j < n; j++) std::swap(m[k * n + j], m[p * n + j]);
    std::swap(x[k], x[p]);
    for (int i = k + 1; i < n; i++) {
      const C f = m[i * n + k] / m[k * n + k];
      for (int j = k; j < n; j++) m[i * n + j] -= f * m[k * n + j];
      x[i] -= f * x[k];
    }
  }
  for (int k = n - 1; k >= 0; k--) {
    for (int j = k + 1; j < n; j++) x[k] -= m[k * n + j] * x[j];
    x[k] /= m[k * n + k];
  }
  C g = dd;
  for (int i = 0; i < n; i++) g += C(cd[i]) * x[i];
  return g;
}

// Models of orders 4 to 14 with a real pole at (2/T)(1 - d), d from 1e-1
// to 1e-10, beside pairs and real poles over three decades, through a
// random similarity: cond(I - A T/2) from 10 to 6e12. Tustin's model at
// z = e^(iw) against the exact map, to a few units of rounding times the
// map's sensitivity. The explicit (I - A T/2)^-1 times I + A T/2 was off by
// up to 100% here.
TEST(SampledTables, TustinOfIllConditionedStateSpaceModels) {
  const auto rows = e2e::readDataTable("tustin_conditioned_reference.tsv", 10);
  ASSERT_EQ(rows.size(), 24u);
  for (const auto& c : rows) {
    // reshape fills row by row, the table's order.
    const std::string program = "A = reshape([" + c[3] + "], " + c[1] + ", " + c[1] +
                                "); [Ad, Bd, Cd, Dd] = c2dm(A, [" + c[4] + "]', [" + c[5] + "], " +
                                c[6] + ", " + c[2] +
                                ", 'tustin'); fprintf('%.17g ', Ad, Bd, Cd, Dd);";
    const int n = std::stoi(c[1]);
    const double cond = std::stod(c[7]);
    std::vector<double> ws = e2e::numbersIn(c[8]);
    std::vector<std::complex<double>> refs;
    {
      std::string cells = c[9];
      for (char& ch : cells)
        if (ch == ';') ch = ' ';
      const std::vector<double> v = e2e::numbersIn(cells);
      for (size_t k = 0; k + 1 < v.size(); k += 2) refs.emplace_back(v[k], v[k + 1]);
    }
    ASSERT_EQ(refs.size(), ws.size()) << c[0];
    for (const char* mode : {"--lapack", "--no-lapack"}) {
      std::vector<const char*> args;
      if (std::string(mode) == "--no-lapack") args.push_back(mode);
      args.push_back("-e");
      args.push_back(program.c_str());
      const e2e::Outcome o = runTool(args);
      ASSERT_EQ(o.exit, 0) << c[0] << " " << o.err;
      const std::vector<double> v = e2e::numbersIn(o.out);
      ASSERT_EQ(v.size(), size_t(n) * n + 2 * n + 1) << c[0];
      const std::vector<double> ad(v.begin(), v.begin() + n * n),
          bd(v.begin() + n * n, v.begin() + n * n + n),
          cd(v.begin() + n * n + n, v.begin() + n * n + 2 * n);
      const double dd = v.back();
      for (size_t k = 0; k < ws.size(); k++) {
        const std::complex<long double> z = std::polar<long double>(1, ws[k]);
        const std::complex<long double> g = responseAt(ad, bd, cd, dd, n, z);
        const std::complex<long double> r(refs[k].real(), refs[k].imag());
        const double e = double(std::abs(g - r) / std::abs(r));
        // The map's sensitivity: its conditioning, the order, and the
        // bilinear map's 2 / |z^2 - 1| near z = 1.
        const double tol =
            1e-11 + 4 * 0x1p-52 * cond * n * 2 / std::abs(std::polar(1.0, 2 * ws[k]) - 1.0);
        EXPECT_LT(e, tol) << c[0] << " " << mode << " w=" << ws[k];
      }
    }
  }
}

}  // namespace e2e_sampled_models_test
