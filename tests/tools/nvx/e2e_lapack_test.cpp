// The LAPACK-based solvers through nvx, and the engine's versions of the
// same names with --no-lapack.
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e {
namespace e2e_lapack_test {

// Checks linear solvers and their relatives by the results that small programs print, and by the
// messages they fail with. Single results go through a table, factors with several outputs through
// an expectNearAfter that also takes command-line flags. Those flags let the same statement run
// with and without --no-lapack, so both implementations can be held to one expectation or told
// apart by their error text.
class LapackValues : public testing::TestWithParam<Near> {};

TEST_P(LapackValues, AgreeWithTheReference) { expectNear(GetParam()); }

// A singular matrix gives Inf in every element instead of an error, in real and complex form
// alike. One-output lu packs both factors into one matrix: 1/3 is the multiplier below the
// diagonal and 2/3 = 2 - 4/3 the last pivot. In the pinv rows the tolerance 0.5 drops the singular
// value 1e-3, which would otherwise be inverted to 1000.
INSTANTIATE_TEST_SUITE_P(
    Solvers, LapackValues,
    testing::Values(Near{"lu([1 2; 3 4])", "[3 4; 1/3 2/3]", 1e-15, false},
                    Near{"inv([1 2; 2 4])", "[Inf Inf; Inf Inf]", 0, false},
                    Near{"inv([1 2; 2 4] * (1 + 1i))", "[Inf Inf; Inf Inf]", 0, false},
                    Near{"inv([4 7; 2 6])", "[0.6 -0.7; -0.2 0.4]", 1e-15, false},
                    Near{"det([0 1; 1 0])", "-1", 0, false}, Near{"det([])", "1", 0, false},
                    Near{"det([1 2; 3 4] * 1i)", "2", 1e-15, false},
                    Near{"rcond([])", "1", 0, false},
                    Near{"rcond([1 0; 0 1e-8])", "1e-8", 1e-15, true},
                    Near{"pinv([1 2])", "[0.2; 0.4]", 1e-15, false},
                    Near{"pinv([1 0; 0 1e-3])", "[1 0; 0 1000]", 1e-12, true},
                    Near{"pinv([1 0; 0 1e-3], 0.5)", "[1 0; 0 0]", 1e-15, false},
                    Near{"mldivide([1 1; 1 1], [1; 2])", "[Inf; Inf]", 0, false},
                    Near{"mrdivide([1 2], [1 1; 1 1])", "[Inf Inf]", 0, false},
                    Near{"mldivide([2i 0; 0 2i], [2; 4])", "[-1i; -2i]", 1e-15, false},
                    Near{"mldivide(2, [2 4 6])", "[1 2 3]", 0, false},
                    Near{"mldivide(2i, [2 4])", "[-1i -2i]", 1e-15, false},
                    Near{"[1 2; 3 4; 5 6] \\ [1; 2; 3]", "[0; 0.5]", 1e-12, false},
                    Near{"mldivide([1 2; 3 4; 5 6], [1; 2; 3])", "[0; 0.5]", 1e-12, false},
                    Near{"mrdivide([1 2 3], [1 1 1; 1 2 3])", "[0 1]", 1e-12, false},
                    Near{"mrdivide([1 2; 3 4], [1 2; 3 4])", "eye(2)", 1e-15, false},
                    Near{"size(mldivide(zeros(0, 3), zeros(0, 2)))", "[0 0]", 0, false}));

// Several outputs: the statement before the check assigns them.
void expectNearAfter(std::vector<const char*> flags, const char* statement, const Near& c) {
  // flags holds bare pointers, so this string has to stay alive and unchanged until runTool
  // returns.
  const std::string program = std::string(statement) + " " + nearProgram(c);
  // flags is a copy, so the caller's list stays as it was; the program text must directly follow
  // -e.
  flags.push_back("-e");
  flags.push_back(program.c_str());
  Outcome o = runTool(flags);
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "ok\n") << program;
}

TEST(LapackFactors, OutputsOfLu) {
  // Row 2 is the pivot row because 3 > 1, so P swaps the rows and L * U equals P * A.
  expectNearAfter({}, "[L, U, P] = lu([1 2; 3 4]);",
                  Near{"[L U P]", "[1 0 3 4 0 1; 1/3 1 0 2/3 1 0]", 1e-15, false});
  // Without P the row swap is folded into L, which is then no longer triangular, and L * U gives A
  // itself: its first row is 1/3 * [3 4] + [0 2/3] = [1 2].
  expectNearAfter({}, "[L, U] = lu([1 2; 3 4]);",
                  Near{"[L U]", "[1/3 1 3 4; 1 0 0 2/3]", 1e-15, false});
  expectNearAfter({}, "[L, U, P] = lu([]);",
                  Near{"[size(L) size(U) size(P)]", "zeros(1, 6)", 0, false});
  // The factors of a tall matrix, 3 x 2 and 2 x 2, in both modes (the
  // LAPACK record hands a rectangular matrix to the engine's LU).
  for (std::vector<const char*> mode : {std::vector<const char*>{}, {"--no-lapack"}})
    expectNearAfter(mode, "[L, U] = lu(ones(3, 2));",
                    Near{"[size(L) size(U)]", "[3 2 2 2]", 0, false});
}

TEST(LapackErrors, MessagesOfTheSolvers) {
  // The two divisions compare different dimensions: mldivide needs equal row counts (2 against 3
  // here), mrdivide equal column counts (2 against 3).
  const Case cases[] = {
      {"det(ones(2, 3))", "Bad size"},
      {"inv(ones(2, 3))", "Bad size"},
      {"rcond(ones(2, 3))", "Bad size"},
      {"mldivide(ones(2, 3), ones(3, 1))", "Incompatible size"},
      {"mrdivide(ones(1, 2), ones(2, 3))", "Incompatible size"},
  };
  for (const Case& c : cases) expectFailsWith(c);
}

TEST(LapackErrors, TheEngineAnswersWithoutTheLapackTable) {
  // The LAPACK route reports "Bad size" for this same call in the test above, so the different
  // text shows that the flag really switched implementations.
  Outcome o = runTool({"--no-lapack", "-e", "det(ones(2, 3))"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("Incompatible size"), std::string::npos) << o.err;
}

}  // namespace e2e_lapack_test

}  // namespace e2e
