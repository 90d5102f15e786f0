// End-to-end: V \ y and y' / V' for tall V (a cubic's Vandermonde columns
// at 1e3 to 1e6 points, y with noise) against numpy's QR solution of the
// same data, in both modes of the runner, with the engine's block held to
// a few times the matrix; pinv of tall and wide matrices agrees with its
// transpose's. The data are exact in doubles (integer arithmetic), so the
// references below were computed from the very same numbers:
//   x = mod(i 4001, 65537) / 65537, noise = mod(i m, 10007) / 10007 - 0.5,
//   y = 1 + 2 x - x^2 / 2 + x^3 / 4 + noise / 100, V = [x^3 x^2 x 1].
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/sanitizer_share.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_tall_least_squares_test {

struct Fit {
  int n, multiplier;
  double p[4];
};

// numpy.linalg.qr(V), then solve(R, Q' y).
const Fit fits[] = {
    {1000,
     7919,
     {0.26011848169677371, -0.51507390966723121, 2.006557823863337, 0.99922249654528672}},
    {3000,
     104729,
     {0.25081199193978643, -0.50089875970346476, 2.0001835366882941, 0.99999747872822764}},
    {10000,
     7907,
     {0.24985160592791905, -0.49976997665742751, 1.9998948127123888, 1.0000136085639753}},
    {30000,
     2221,
     {0.24986954942132103, -0.49980012396409201, 1.9999125219764935, 1.0000095958724424}},
    {100000,
     6007,
     {0.25003373136898077, -0.50005247439210565, 2.0000210312042137, 0.99999751059122699}},
    {1000000,
     9001,
     {0.25011558488699753, -0.5001743693351306, 2.0000752299121811, 0.99999115631979252}},
};

// The program for one fit: both divisions to 1e-10 relative, coefficient
// by coefficient.
std::string fitProgram(const Fit& f) {
  char text[1024];
  std::snprintf(text, sizeof text,
                "n = %d; i = (1:n)'; x = mod(i * 4001, 65537) / 65537;\n"
                "y = 1 + 2 * x - 0.5 * x.^2 + 0.25 * x.^3 + 0.01 * (mod(i * %d, 10007) / 10007 - "
                "0.5);\n"
                "V = [x.^3, x.^2, x, ones(n, 1)]; clear i x\n"
                "r = [%.17g %.17g %.17g %.17g];\n"
                "p = V \\ y; q = y' / V';\n"
                "e = max([abs(p' - r), abs(q - r)] ./ [abs(r), abs(r)]);\n"
                "if e < 1e-10 && isequal(size(p), [4 1]), disp('ok'), else, disp(e), end",
                f.n, f.multiplier, f.p[0], f.p[1], f.p[2], f.p[3]);
  return text;
}

class TallFits : public ::testing::TestWithParam<Fit> {};

// The block may grow to 12 times the matrix (V, y and the solver's copy of
// both fit in 3; growth by halves and the temporaries of building V take
// the rest). A solve against an identity would need n^2 doubles.
TEST_P(TallFits, MatchTheQrSolutionWithinAFewTimesTheMatrix) {
  const Fit& f = GetParam();
  const int64_t limit = std::max<int64_t>(int64_t(12) * 32 * f.n, int64_t(64) << 20);
  const std::string program = fitProgram(f);
  e2e::Outcome lapack = e2e::runLimited({"-e", program.c_str()}, limit);
  EXPECT_EQ(lapack.out, "ok\n") << lapack.err;
  // The engine's instrumented SVD at a million rows would cost the
  // sanitizer build several seconds: there it runs only in Release.
  if (f.n > 100000 && testsupport::cutDownUnderSanitizers()) return;
  e2e::Outcome own = e2e::runLimited({"--no-lapack", "-e", program.c_str()}, limit);
  EXPECT_EQ(own.out, "ok\n") << "--no-lapack\n" << own.err;
}

INSTANTIATE_TEST_SUITE_P(Sizes, TallFits, ::testing::ValuesIn(fits));

// pinv of a tall and of a wide matrix, real and complex, from the SVD of
// the matrix itself or its transpose: pinv(A) = pinv(A')', A pinv(A) A = A,
// and a rank-deficient A (a repeated column) keeps its minimum-norm answer.
TEST(TallLeastSquares, PseudoInversesOfTallAndWideMatrices) {
  const char* program =
      "rand('seed', 8); worst = 0;\n"
      "for k = 1:6\n"
      "  m = 200 + 37 * k; A = rand(m, 3 + mod(k, 3)); if k > 3, A = A + 1i * rand(size(A)); end\n"
      "  P = pinv(A); W = pinv(A');\n"
      "  worst = max([worst, norm(P - W', 1) / norm(P, 1), norm(A * P * A - A, 1) / norm(A, 1)]);\n"
      "end\n"
      "B = [ones(5, 1), (1:5)', (1:5)']; z = B \\ (1:5)'; w = (1:5) / B';\n"
      "if worst < 1e-12 && max(abs(z' - [0 0.5 0.5])) < 1e-12 && max(abs(w - [0 0.5 0.5])) < "
      "1e-12, disp('ok'), else, disp([worst z']), end";
  e2e::Outcome lapack = e2e::runTool({"-e", program});
  EXPECT_EQ(lapack.out, "ok\n") << lapack.err;
  e2e::Outcome own = e2e::runTool({"--no-lapack", "-e", program});
  EXPECT_EQ(own.out, "ok\n") << "--no-lapack\n" << own.err;
}

}  // namespace e2e_tall_least_squares_test
