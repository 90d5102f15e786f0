// End-to-end: expm and a scalar raised to a matrix power. Reference values of
// expm([1 2; 3 4]) were computed independently at 30 digits.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_engine_check.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e_matrix_exponential_test {

using e2e::Case;
using e2e::Near;

class ExponentialValues : public ::testing::TestWithParam<Near> {};
TEST_P(ExponentialValues, MatchReference) { e2e::expectNear(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Expm, ExponentialValues,
    ::testing::Values(
        Near{"expm(zeros(2))", "eye(2)", 0, false}, Near{"size(expm([]))", "[0 0]", 0, false},
        Near{"expm([1 2; 3 4])",
             "[51.968956198705 74.736564567003; 112.104846850505 164.07380304921]", 1e-12, true},
        Near{"expm([0 1; -1 0])", "[cos(1) sin(1); -sin(1) cos(1)]", 1e-15, false},
        Near{"expm([0 1i; 1i 0])", "[cos(1) 1i*sin(1); 1i*sin(1) cos(1)]", 1e-15, false},
        Near{"expm(-3)", "exp(-3)", 1e-15, true},
        Near{"expm(diag([1 -2 30]))", "diag(exp([1 -2 30]))", 1e-13, true},
        // Large norms are scaled down and squared back.
        Near{"expm([0 200; -200 0])", "[cos(200) sin(200); -sin(200) cos(200)]", 1e-11, false},
        Near{"expm([1 2 0; -1 0 3; 2 1 1] / 3) * expm([-1 -2 0; 1 0 -3; -2 -1 -1] / 3)", "eye(3)",
             1e-14, false},
        Near{"all(all(isnan(expm([1 NaN; 0 1]))))", "true", 0, false}));

INSTANTIATE_TEST_SUITE_P(
    ScalarToMatrix, ExponentialValues,
    ::testing::Values(Near{"2^[1 0; 0 1]", "[2 0; 0 2]", 1e-15, false},
                      Near{"2^[0 1; 0 0]", "[1 log(2); 0 1]", 1e-15, false},
                      Near{"(-2)^eye(2)", "[NaN NaN; NaN NaN]", 0, false},
                      Near{"1i^eye(2)", "1i*eye(2)", 1e-15, false},
                      Near{"2^(1i*eye(2))", "exp(1i*log(2))*eye(2)", 1e-15, false},
                      // The power keeps its own (6,6) approximant; expm chooses
                      // its degree: the two agree to rounding.
                      Near{"3^[1 2; 3 4]", "expm(log(3)*[1 2; 3 4])", 1e-13, true},
                      Near{"size(3^zeros(0, 0))", "[0 0]", 0, false},
                      // Not plain: element by element.
                      Near{"2^int8([1 2; 3 4])", "int8([2 4; 8 16])", 0, false}));

class ExponentialErrors : public ::testing::TestWithParam<Case> {};
TEST_P(ExponentialErrors, Fail) { e2e::expectFailsWith(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Errors, ExponentialErrors,
                         ::testing::Values(Case{"expm(ones(2, 3))", "Non-square matrix"},
                                           Case{"2^ones(2, 3)", "Non-square matrix"},
                                           Case{"expm({1})", "Wrong type"}));

// data/expm_reference.txt: companion matrices and exp(A) to 60 digits,
// each with a bound of ten times scipy's forward error. Many squarings of a
// matrix whose norm is far above its spectral radius lose digits; the
// degree and the squarings come from the norms of A's powers instead.
struct ReferenceCase {
  std::string name, bound, program;
};

std::vector<ReferenceCase> readReferenceCases() {
  std::ifstream in(NVX_SOURCE_DIR "/data/expm_reference.txt");
  std::vector<ReferenceCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("case ", 0) == 0) {
      std::istringstream words(line.substr(5));
      cases.emplace_back();
      words >> cases.back().name >> cases.back().bound;
    } else if (!cases.empty() && (line.rfind("A = ", 0) == 0 || line.rfind("X = ", 0) == 0)) {
      cases.back().program += line + "\n";
    }
  }
  return cases;
}

TEST(ExponentialReference, CompanionMatricesWithinTenTimesScipy) {
  const std::vector<ReferenceCase> cases = readReferenceCases();
  ASSERT_EQ(cases.size(), 2u);
  for (const ReferenceCase& c : cases) {
    const std::string program = c.program +
                                "e = norm(expm(A) - X, 1) / norm(X, 1);\n"
                                "if e < " +
                                c.bound + ", disp('ok'), else, disp(e), end";
    e2e::Outcome lapack = e2e::runSource(program.c_str());
    EXPECT_EQ(lapack.out, "ok\n") << c.name;
    e2e::Outcome engine = e2e::runEngineOnly(program);
    EXPECT_EQ(engine.out, "ok\n") << c.name << " (engine)";
  }
}

// exp(A) = exp(A/2)^2 over random real and complex matrices whose norms
// (1e-5 .. 30) reach every degree of the approximant and the squarings.
TEST(ExponentialReference, HalvingPropertyOverEveryDegree) {
  const std::string program =
      "rand('seed', 2); worst = 0;\n"
      "for t = 10 .^ (-5:0.25:1.5), for c = [0 1], A = t * randn(5);\n"
      "  if c, A = A + 1i * t * randn(5); end\n"
      "  E = expm(A); F = expm(A / 2); worst = max(worst, norm(E - F * F, 1) / norm(E, 1));\n"
      "end, end\n"
      "if worst < 1e-13, disp('ok'), else, disp(worst), end";
  EXPECT_EQ(e2e::runSource(program.c_str()).out, "ok\n");
  EXPECT_EQ(e2e::runEngineOnly(program).out, "ok\n");
}

}  // namespace e2e_matrix_exponential_test
