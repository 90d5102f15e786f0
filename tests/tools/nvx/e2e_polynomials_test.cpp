// End-to-end: poly, roots, polyval, polyder and polyint.
#include <gtest/gtest.h>

#include "engine/core/context.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e_polynomials_test {

using e2e::Case;
using e2e::Near;

// Near holds an expression, a second expression that gives its value, a tolerance and a flag. The
// reference is source text too, so a row can check one call against another, as roots([1 -3 2], 2)
// does below.
class PolynomialValues : public ::testing::TestWithParam<Near> {};
TEST_P(PolynomialValues, MatchReference) { e2e::expectNear(GetParam()); }

// A vector is taken as roots and a square matrix by its characteristic polynomial: [2 3] gives
// (x-2)(x-3) = x^2 - 5x + 6, and [1 2; 3 4] has trace 5 and determinant 4 - 6, hence [1 -5 -2].
// The empty product is 1. In the 3 x 3 row with 5 in the corner, (x^2 - x - 1i)(x - 5) gives [1,
// -6, 5-1i, 5i].
INSTANTIATE_TEST_SUITE_P(
    Poly, PolynomialValues,
    ::testing::Values(Near{"poly([2 3])", "[1 -5 6]", 0, false},
                      Near{"poly([2; 3])", "[1 -5 6]", 0, false}, Near{"poly([])", "1", 0, false},
                      Near{"poly(4)", "[1 -4]", 0, false},
                      Near{"poly([1 2; 3 4])", "[1 -5 -2]", 1e-12, false},
                      Near{"poly([2 0; 0 3])", "[1 -5 6]", 1e-14, false},
                      Near{"poly([1+2i 1-2i])", "[1 -2 5]", 0, false},
                      Near{"poly([1+2i 3-2i])", "[1, -4, 7+4i]", 0, false},
                      // Complex matrices by reduction to companion form; a column without
                      // a pivot splits the matrix into blocks.
                      Near{"poly([1 2i; 3 4])", "[1, -5, 4-6i]", 1e-14, false},
                      Near{"poly([1i 0; 0 2])", "[1, -2-1i, 2i]", 1e-15, false},
                      Near{"poly([1i 0 0; 0 2 1; 0 0 3])", "[1, -5-1i, 6+5i, -6i]", 1e-14, false},
                      Near{"poly([1 1i 0; 1 0 0; 0 0 5])", "[1, -6, 5-1i, 5i]", 1e-14, false},
                      Near{"poly(1i * eye(3))", "[1, -3i, -3, 1i]", 1e-14, false}));

// The result takes the shape of the points, and the coefficients may be a row or a column: [1 2 3]
// at 2 is 4 + 4 + 3 = 11. No coefficients mean the zero polynomial. At Inf, a Horner loop begun
// from 0 would form 0 * Inf and return NaN.
INSTANTIATE_TEST_SUITE_P(
    Polyval, PolynomialValues,
    ::testing::Values(Near{"polyval([1 2 3], [0 1; 2 3])", "[3 6; 11 18]", 0, false},
                      Near{"polyval([], [1 2])", "[0 0]", 0, false},
                      Near{"polyval([1; 2; 3], 2)", "11", 0, false},
                      Near{"polyval([1 1i], [1 2])", "[1+1i, 2+1i]", 0, false},
                      Near{"polyval([1 0 1], [1i 2i])", "[0 -3]", 0, false},
                      Near{"polyval([1i 2], 1i)", "1", 0, false},
                      Near{"polyval([1 2], Inf)", "Inf", 0, false},
                      Near{"isempty(polyval([1 2], []))", "true", 0, false},
                      Near{"polyval([1 2], ones(2, 2, 2))", "3 * ones(2, 2, 2)", 0, false}));

// With two arguments and one output polyder differentiates the product: (x^2+2x+3)(x+1) = [1 3 5
// 3], whose derivative is [3 6 5]. A constant has an empty derivative, not 0. The second argument
// of polyint is the constant term, 0 by default, yet polyint([]) stays empty.
INSTANTIATE_TEST_SUITE_P(PolyderPolyint, PolynomialValues,
                         ::testing::Values(Near{"polyder([1 2 3], [1 1])", "[3 6 5]", 0, false},
                                           Near{"polyder([1 2 3])", "[2 2]", 0, false},
                                           Near{"polyder([1; 2; 3])", "[2 2]", 0, false},
                                           Near{"isempty(polyder(5))", "true", 0, false},
                                           Near{"isempty(polyder([]))", "true", 0, false},
                                           Near{"polyder([1i 1], [1 -1i])", "[2i, 2]", 0, false},
                                           Near{"polyint([3 2 1], 4)", "[1 1 1 4]", 0, false},
                                           Near{"polyint([2 1])", "[1 1 0]", 0, false},
                                           Near{"polyint([2 1], 1i)", "[1, 1, 1i]", 0, false},
                                           Near{"polyint([2i 1])", "[1i, 1, 0]", 0, false},
                                           Near{"isempty(polyint([]))", "true", 0, false}));

// The columns of a matrix are separate polynomials: [1; -3] has root 3 and [2; -8] has root 4.
// Along dimension 2 a column is three constants, which have no roots. The sort calls keep those
// rows independent of the order in which roots returns its values.
INSTANTIATE_TEST_SUITE_P(
    Roots, PolynomialValues,
    ::testing::Values(Near{"sort(roots([1 -3 2]))", "[1; 2]", 1e-14, false},
                      Near{"roots([1 2; -3 -8])", "[3 4]", 1e-14, false},
                      Near{"roots([1 -3 2], 2)", "roots([1; -3; 2])", 0, false},
                      Near{"isempty(roots([1; -3; 2], 2))", "true", 0, false},
                      Near{"sort(imag(roots([1 0 1])))", "[-1; 1]", 1e-15, false},
                      Near{"isempty(roots(5))", "true", 0, false},
                      Near{"isempty(roots([]))", "true", 0, false},
                      Near{"sort(imag(roots([1 -3i -2])))", "[1; 2]", 1e-14, false},
                      Near{"roots([1 0 0])", "[0; 0]", 0, false}));

// Real or complex results, as displayed: conjugate roots make a real
// polynomial, real polynomials with real roots a real column.
TEST(PolynomialDisplay, RealOrComplex) {
  // These rows compare text, so they also fix what the numeric rows leave open: the order of the
  // roots (2 before 1, +1j before -1j) and the layout for real and complex arrays.
  const Case cases[] = {
      {"disp(poly([1+2i 1-2i]))", "         1        -2         5\n"},
      {"disp(poly([2i 2i]))", "       1                0 -      4j      -4         \n"},
      {"disp(roots([1 -3 2]))", "         2\n         1\n"},
      {"disp(roots([1 0 1]))", "       0 +      1j\n       0 -      1j\n"},
  };
  for (const Case& c : cases) e2e::expectWritesExactly(c);
}

// With two outputs polyder differentiates the quotient a/b as (b a' - a b') / b^2. For x^2/(x+1)
// that is 2x(x+1) - x^2 = x^2 + 2x over (x+1)^2. Common factors stay: (x+1)/3 gives 3 over 9, not
// 1 over 3.
TEST(PolynomialQuotient, TwoOutputs) {
  const Case cases[] = {
      {"[n, d] = polyder([1 0 0], [1 1]); disp(isequal(n, [1 2 0]) && isequal(d, [1 2 1]))",
       "true\n"},
      {"[n, d] = polyder([1 2 3]); disp(isequal(n, [2 2]) && isequal(d, 1))", "true\n"},
      {"[n, d] = polyder(2, [1 1]); disp(isequal(n, -2) && isequal(d, [1 2 1]))", "true\n"},
      {"[n, d] = polyder([1 1], 3); disp(isequal(n, 3) && isequal(d, 9))", "true\n"},
  };
  for (const Case& c : cases) e2e::expectWritesExactly(c);
}

class PolynomialErrors : public ::testing::TestWithParam<Case> {};
TEST_P(PolynomialErrors, Fail) { e2e::expectFailsWith(GetParam()); }

// A matrix that is not square, or an array of three dimensions, fails in poly as a bad vector. The
// constant of polyint must be a scalar, so a vector there is a wrong type instead.
INSTANTIATE_TEST_SUITE_P(Errors, PolynomialErrors,
                         ::testing::Values(Case{"roots([1 2], 3)", "Bad argument"},
                                           Case{"roots([1 2], 1.5)", "Bad argument"},
                                           Case{"roots({1})", "Wrong type"},
                                           Case{"polyval([1 2; 3 4], 1)", "Non-vector array"},
                                           Case{"polyval({1}, 1)", "Wrong type"},
                                           Case{"polyval([1 2], {1})", "Wrong type"},
                                           Case{"poly(ones(2, 3))", "Non-vector array"},
                                           Case{"poly(ones(2, 2, 2))", "Non-vector array"},
                                           Case{"poly({1})", "Wrong type"},
                                           Case{"polyder([1 2; 3 4])", "Non-vector array"},
                                           Case{"polyder([1 2], [1 2; 3 4])", "Non-vector array"},
                                           Case{"polyint([1 2], [1 2])", "Wrong type"},
                                           Case{"polyint([1 2; 3 4])", "Non-vector array"}));

// Results and workspaces at growing sizes, from the smallest block.
TEST(PolynomialGrowth, FromTheSmallestBlock) {
  // The roots of ones(1, n + 1) are the (n+1)th roots of unity except 1, so their magnitudes must
  // be 1. At n = 1 the derivatives are empty, which 2*n - 2 = 0 covers. The leading terms of u
  // cancel, but its length still counts that place: for (x+2)/(x+1), u has two elements though the
  // numerator is -1.
  const char* source =
      "ok = [];\n"
      "for n = [1 20 150 300]\n"
      "  q = roots(ones(1, n + 1)); p = poly(diag(1:n)); y = polyval(ones(1, n), 1:10*n);\n"
      "  z = polyder(ones(1, n), ones(1, n)); [u, v] = polyder(1:n, ones(1, n));\n"
      "  w = polyint(1:n); c = poly(1i * ones(1, n));\n"
      "  a = numel(q) == n && max(abs(abs(q) - 1)) < 1e-6 && numel(p) == n + 1;\n"
      "  b = numel(y) == 10*n && numel(z) == 2*n - 2 && numel(u) == 2*n - 2;\n"
      "  ok(end+1) = a && b && numel(v) == 2*n - 1 && numel(w) == n + 1 && numel(c) == n + 1;\n"
      "end\n"
      "disp(all(ok))\n";
  e2e::Outcome small = e2e::runTool({"-e", source}, nullptr, EngineMinimumAreaBytes);
  // A block this small is expected to grow; once those messages are removed, anything left on the
  // error stream is a failure.
  EXPECT_EQ(e2e::withoutGrowthMessages(small.err), "");
  EXPECT_EQ(small.out, "true\n");
}

// 40 seeded real polynomials of degrees 20-100 whose roots (real ones and
// conjugate pairs) spread over up to 1e6 in magnitude: the largest backward
// error |p(r)| / sum |p_k| |r|^(n-k) of roots' answer stays within 10x of
// that of the eigenvalues of the balanced companion matrix; and roots of
// multiplicity three to six stay within their rounding spread.
TEST(PolynomialRoots, BackwardErrorOfTheBalancedCompanionAtEveryDegree) {
  // The degree is 20 + floor(81 * rand), so 20 to 100, and np stays below n / 2, which leaves room
  // for real roots. ~(b1 <= 10 * b2) also counts a NaN as bad, which b1 > 10 * b2 would not. In
  // the second part the permitted distance grows with the multiplicity of the nearest true root: 8
  // * eps^(1/3) is about 5e-5 for a triple root, and 8 * eps^(1/6) about 0.02 for a sixfold one.
  const char* source =
      "bad = 0;\n"
      "for k = 1:40\n"
      "  rand('seed', 700 + k);\n"
      "  n = 20 + floor(81 * rand); spread = 10^(6 * rand); mags = spread .^ rand(1, n);\n"
      "  np = floor(n / 2 * rand); z = mags(1:np) .* exp(1i * pi * rand(1, np));\n"
      "  p = real(poly([z conj(z) mags(2*np+1:n) .* sign(rand(1, n - 2*np) - 0.5)]));\n"
      "  e1 = roots(p); C = diag(ones(1, n - 1), -1); C(1, :) = -p(2:end) / p(1); e2 = eig(C);\n"
      "  b1 = max(abs(polyval(p, e1)) ./ polyval(abs(p), abs(e1)));\n"
      "  b2 = max(abs(polyval(p, e2)) ./ polyval(abs(p), abs(e2)));\n"
      "  bad = bad + (numel(e1) ~= n || ~(b1 <= 10 * b2));\n"
      "end\n"
      "m = {[2 2 2 -1], [-0.5 -0.5 -0.5 -0.5 3], [1 1 1 1 1 1 -4], [3 3 3 1i -1i 7 7 7]};\n"
      "for k = 1:numel(m)\n"
      "  t = m{k}; p = real(poly(t)); r = roots(p);\n"
      "  for j = 1:numel(r)\n"
      "    [d, i] = min(abs(r(j) - t)); mult = sum(t == t(i));\n"
      "    bad = bad + (d > 8 * eps^(1 / mult) * max(1, abs(t(i))));\n"
      "  end\n"
      "  bad = bad + (max(abs(polyval(p, r)) ./ polyval(abs(p), abs(r))) > 1e-13);\n"
      "end\n"
      "fprintf('%d\\n', bad)\n";
  e2e::Outcome o = e2e::runTool({"-e", source});
  // No block size is passed here and the text is compared as it stands, so a growth message would
  // fail the test too.
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "0\n");
}

}  // namespace e2e_polynomials_test
