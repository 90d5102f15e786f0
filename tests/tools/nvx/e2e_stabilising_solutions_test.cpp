// End-to-end: care, dare, lyap and dlyap answer or say why, run through nvx
// with and without the LAPACK section. care's Schur answer is refined by
// Newton's method and given only when it solves the equation to rounding
// level and stabilises the loop; otherwise "No stabilising solution". The
// references are scipy's solve_continuous_are answers refined by Newton
// steps in numpy (scipy's own is up to 1.6e-5 off on the hardest seeded
// problem below, whose residual it leaves at 7e-6).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "tests/tools/nvx/e2e_engine_check.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e {
namespace e2e_stabilising_solutions_test {

Outcome runIn(bool lapack, const std::string& program) {
  return lapack ? runSource(program.c_str()) : runEngineOnly(program);
}

// The program prints "ok" in both paths, with nothing on the error stream.
void expectOkInBothPaths(const std::string& program) {
  for (bool lapack : {true, false}) {
    const Outcome o = runIn(lapack, program);
    EXPECT_EQ(withoutGrowthMessages(o.err), "") << (lapack ? "LAPACK" : "engine");
    EXPECT_EQ(o.out, "ok\n") << (lapack ? "LAPACK" : "engine") << "\n" << program;
  }
}

// The residual of care normalised as norm(Res) / (norm(Q) + 2 norm(A)
// norm(X) + norm(X B R^-1 B' X)), with X B formed first (X B R^-1 B' X
// rounds to noise where X is large and X B small).
const char* const careChecks =
    "M = X * B; Res = A' * X + X * A - M / R * M' + Q;\n"
    "nr = norm(Res) / (norm(Q) + 2 * norm(A) * norm(X) + norm(M / R * M'));\n"
    "ab = max(real(eig(A - B / R * M')));\n";

struct Reproducer {
  const char* problem;  // defines A, B, Q, R
  const char* reference;
};

void PrintTo(const Reproducer& r, std::ostream* os) { *os << r.problem; }

class IssueRiccati : public ::testing::TestWithParam<Reproducer> {};

// Problems that were refused with "Algorithm does not converge" (the first
// two) or answered 1.8e-3 off (the third) now match the reference.
TEST_P(IssueRiccati, SolvedToTheReference) {
  const Reproducer& r = GetParam();
  expectOkInBothPaths(std::string(r.problem) + "\nX = care(A, B, Q, R);\n" + careChecks + "Xr = [" +
                      r.reference + "];\n" +
                      "if nr < 1e-10 && ab < 0 && norm(X - Xr) <= 1e-12 * norm(Xr) && "
                      "isequal(X, X'), disp('ok'), else, disp([nr ab norm(X - Xr) / norm(Xr)]), "
                      "end");
}

INSTANTIATE_TEST_SUITE_P(
    Care, IssueRiccati,
    ::testing::Values(
        Reproducer{"A = [-0.1 -0.4 0.3 0; -0.1 0.3 -0.4 0.1; 0.9 0.3 0.2 0.8; 0.5 0.7 -0.2 -0.2];"
                   " B = [-0.7; -1.1; 1.7; -0.3]; Q = 6e4 * eye(4); R = 0.004;",
                   "31228378.128544744 761190.48961408029 15945935.352143282 14704336.456224328; "
                   "761190.48961408029 102941.80597742103 445076.62619768281 368651.14267963968; "
                   "15945935.352143282 445076.62619768281 8181831.7757322891 7525234.2308598319; "
                   "14704336.456224328 368651.14267963968 7525234.2308598319 6981800.4375177873"},
        Reproducer{"A = [0 1; -2 -3]; B = [0; 1]; Q = 1e-8 * eye(2); R = 1;",
                   "1.2499999998437502e-08 2.4999999984375001e-09; "
                   "2.4999999984375001e-09 2.4999999984375001e-09"},
        Reproducer{"A = [-0.1 -0.1 -0.1; 0 0.1 0.1; 0 0.4 0.2]; "
                   "B = [0 -0.8; 0.3 -2; -0.7 -0.6]; Q = 5.3e9 * eye(3); R = 0.0094 * eye(2);",
                   "17624119482.602467 -6246524148.6833696 -2677084704.6505842; "
                   "-6246524148.6833696 2213962217.6411371 948838812.11082554; "
                   "-2677084704.6505842 948838812.11082554 406655224.8811456"}));

// care for q = 1e-9, 1e-8 and 1e-7 alike (1e-8 alone was refused).
TEST(StabilisingSolutions, CareAcrossSmallWeights) {
  expectOkInBothPaths(
      "ok = true; A = [0 1; -2 -3]; B = [0; 1]; R = 1;\n"
      "for q = [1e-9 1e-8 1e-7], Q = q * eye(2); X = care(A, B, Q, R);\n" +
      std::string(careChecks) +
      "ok = ok && nr < 1e-13 && ab < 0 && abs(X(1, 1) / (1.25 * q) - 1) < 1e-6; end\n"
      "if ok, disp('ok'), end");
}

// dare of a pure delay (A singular: the symplectic matrix cannot be formed)
// by the doubling iteration: scipy's diag(1, 2), a zero gain and closed-loop
// eigenvalues 0; dare(0, 1, 1) is Q.
TEST(StabilisingSolutions, DareWithSingularA) {
  expectOkInBothPaths(
      "[X, L, K] = dare([0 1; 0 0], [0; 1], eye(2), 1); [Y, M] = dare(0, 1, 1);\n"
      "if max(max(abs(X - diag([1 2])))) < 1e-14 && isequal(L, [0; 0]) && "
      "max(abs(K)) < 1e-14 && Y == 1 && M == 0, disp('ok'), end");
  // A singular 3 x 3 loop against scipy's solve_discrete_are (to the 9
  // digits kept).
  expectOkInBothPaths(
      "A = [0 0.5 0.2; 0 0.9 -0.3; 0 0.1 0.4]; B = [1 0; 0 1; 0.5 0.5]; Q = diag([1 2 3]);\n"
      "R = [2 0.5; 0.5 1]; [X, L, K] = dare(A, B, Q, R);\n"
      "Xr = [1 0 0; 0 3.07709029 -0.489145585; 0 -0.489145585 3.67226523];\n"
      "if norm(X - Xr) < 1e-8 * norm(Xr) && all(abs(L) < 1) && "
      "norm(K - (R + B' * X * B) \\ (B' * X * A)) < 1e-12, disp('ok'), end");
}

struct Refusal {
  const char* call;
  const char* message;
};

// The call fails with the message (and its place) in both paths.
void expectRefusal(const Refusal& c) {
  for (bool lapack : {true, false}) {
    const Outcome o = runIn(
        lapack, std::string("try, X = ") + c.call + "; disp(X), catch e, disp(e.message), end");
    EXPECT_EQ(o.out.rfind(c.message, 0), 0u) << c.call << (lapack ? " LAPACK " : " ") << o.out;
  }
}

// Refusals name the cause: an imaginary-axis eigenvalue of the Hamiltonian
// (an undamped mode no input reaches) or an unstable mode no input reaches
// (the equation has solutions, none stabilising); dare alike.
TEST(StabilisingSolutions, RefusalsSayNoStabilisingSolutionExists) {
  const Refusal cases[] = {
      {"care([0 1; -1 0], [0; 0], eye(2))",
       "No stabilising solution: the Hamiltonian matrix has eigenvalues on the imaginary axis"},
      {"care([1 0; 0 -1], [0; 1], eye(2))",
       "No stabilising solution: A - B K cannot be made stable"},
      {"dare([1 0; 0 0.5], [0; 1], eye(2))",
       "No stabilising solution: the symplectic matrix has eigenvalues on the unit circle"},
      {"dare([2 0; 0 0], [0; 1], eye(2))",
       "No stabilising solution: A - B K cannot be made stable"},
  };
  for (const Refusal& c : cases) expectRefusal(c);
}

// lyap and dlyap without a unique solution: an error naming the cause, not
// a matrix of NaN.
TEST(StabilisingSolutions, LyapunovWithoutUniqueSolutionSaysWhy) {
  const Refusal cases[] = {
      {"lyap([1 0; 0 -1], eye(2))",
       "No unique solution: A has eigenvalues with lambda_i + lambda_j = 0"},
      {"lyap([0 1; 0 0], eye(2))",
       "No unique solution: A has eigenvalues with lambda_i + lambda_j = 0"},
      {"lyap([1 2; 0 3], [-3 0; 1 5], eye(2))",
       "No unique solution: eigenvalues of A and B with lambda_i + mu_j = 0"},
      {"lyap([0 1; -1 0], [0 2; -0.5 0], ones(2))",
       "No unique solution: eigenvalues of A and B with lambda_i + mu_j = 0"},
      {"dlyap([1 0; 0 0.5], eye(2))",
       "No unique solution: A has eigenvalues with lambda_i * lambda_j = 1"},
      {"dlyap([2 0; 0 0.5], eye(2))",
       "No unique solution: A has eigenvalues with lambda_i * lambda_j = 1"},
      {"dlyap([0 1; -1 0], eye(2))",
       "No unique solution: A has eigenvalues with lambda_i * lambda_j = 1"},
      {"dlyap(-1, 1)", "No unique solution: A has eigenvalues with lambda_i * lambda_j = 1"},
  };
  for (const Refusal& c : cases) expectRefusal(c);
}

// NaN or Inf elements: "Algorithm does not converge", as where the Schur
// iteration meets them, also where it would not (a triangular A, dare's
// doubling iteration).
TEST(StabilisingSolutions, NonFiniteElementsDoNotConverge) {
  const Refusal cases[] = {
      {"care([1 2; 3 4], [1; 1], [Inf 0; 0 1])", "Algorithm does not converge"},
      {"dare([1 2; 3 4], [NaN; 1], eye(2))", "Algorithm does not converge"},
      {"dare([0 1; 0 0], [0; 1], eye(2), NaN)", "Algorithm does not converge"},
      {"lyap([Inf 1; 0 1], eye(2))", "Algorithm does not converge"},
      {"dlyap([NaN 1; 0 1], eye(2))", "Algorithm does not converge"},
  };
  for (const Refusal& c : cases) expectRefusal(c);
}

// A seeded random problem: SplitMix64 from 1000 + k; n in 2..6, m in
// 1..min(n, 3), A and B uniform in [-1, 1), Q = q I and R = r I with q and
// r = 10^u, u uniform in [-8, 8).
struct Rng {
  uint64_t x;
  uint64_t next() {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return double(next() >> 11) * 0x1p-53; }
};

std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string randomMatrix(Rng& g, int rows, int columns) {
  std::string s = "[";
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++)
      s += number(2 * g.uniform() - 1) + (j + 1 < columns ? " " : "");
    s += i + 1 < rows ? "; " : "]";
  }
  return s;
}

std::string careProblem(int k) {
  Rng g{uint64_t(1000 + k)};
  const int n = 2 + int(g.uniform() * 5);
  const int m = 1 + int(g.uniform() * std::min(n, 3));
  const std::string a = randomMatrix(g, n, n), b = randomMatrix(g, n, m);
  const double q = std::pow(10.0, 16 * g.uniform() - 8), r = std::pow(10.0, 16 * g.uniform() - 8);
  return "A = " + a + "; B = " + b + "; Q = " + number(q) + " * eye(" + std::to_string(n) +
         "); R = " + number(r) + " * eye(" + std::to_string(m) + ");";
}

// References for some of the seeded problems (problem 4 is the one scipy
// leaves 1.6e-5 off).
const std::map<int, const char*> careReferences = {
    {0,
     "23169.141687753705 -6432.3865325347242 -3806.7986541040382; -6432.3865325347242 "
     "2261.4773185975755 -895.77343170211441; -3806.7986541040382 -895.77343170211441 "
     "33537.474007530443"},
    {3,
     "702.33158708342319 102.07875603523492 522.87799825773936 -146.63572586491028 "
     "-1017.9691295532155; 102.07875603523492 230.92552754918046 12.198942346260806 "
     "190.1125421110178 -195.18477784723854; 522.87799825773936 12.198942346260806 "
     "625.53227917026447 -36.934405619205769 -1097.9593800765535; -146.63572586491028 "
     "190.1125421110178 -36.934405619205769 373.68051581360209 -71.503176985683154; "
     "-1017.9691295532155 -195.18477784723854 -1097.9593800765535 -71.503176985683154 "
     "2118.9758562246589"},
    {4,
     "83336903714.757996 -31564127360.106468 41236463836.335678 -8278159964.2758961 "
     "5931591582.4784584; -31564127360.106468 11959666361.045887 -15621851504.067562 "
     "3143014728.5137463 -2243409107.209671; 41236463836.335678 -15621851504.067562 "
     "20408677197.337646 -4106392715.6871204 2932044037.6720672; -8278159964.2758961 "
     "3143014728.5137463 -4106392715.6871204 847412479.67550743 -582157736.04038978; "
     "5931591582.4784584 -2243409107.209671 2932044037.6720672 -582157736.04038978 "
     "424646565.03604752"},
    {7,
     "63567931.57027375 -21987325.958072674 112408230.85394478 45745507.119455479 "
     "97486319.175528437 25542681.581297632; -21987325.958072674 11282120.27539802 "
     "-48591921.855491251 -15357973.427096481 -36024577.028178684 -13563544.462617338; "
     "112408230.85394478 -48591921.855491251 250843562.72470465 75471120.446628511 "
     "191913421.43325102 66480669.571461476; 45745507.119455479 -15357973.427096481 "
     "75471120.446628511 34627358.579567544 68095786.294281721 16442634.702142544; "
     "97486319.175528437 -36024577.028178684 191913421.43325102 68095786.294281721 "
     "158146132.0497461 46772131.315616846; 25542681.581297632 -13563544.462617338 "
     "66480669.571461476 16442634.702142544 46772131.315616846 19364715.015536103"},
    {20,
     "537302465.97022414 -117647322.9717468 -221330757.40975252 499138717.22120446; "
     "-117647322.9717468 26341731.637024678 49643954.781009659 -109993741.6068393; "
     "-221330757.40975252 49643954.781009659 93611059.895253778 -206655647.56162387; "
     "499138717.22120446 -109993741.6068393 -206655647.56162387 468295707.87194896"},
    {50,
     "27725.597877501943 -19423.972667546073 -31355.965543185215; -19423.972667546073 "
     "15478.232859212951 23207.41095875383; -31355.965543185215 23207.41095875383 "
     "37742.694129690251"},
};

// 100 seeded problems (Q and R from 1e-8 to 1e8): each solved to a
// normalised residual below 1e-9 with a stable closed loop and a symmetric
// X (stabilising and solving, which determines X), and within 1e-7 of the
// reference where one is stored; or refused as having no stabilising
// solution, which the Hamiltonian's eigenvalues must confirm (one within
// 1e-6 of the imaginary axis, or the closed loop of every solution
// unstable: none of these problems has either).
TEST(StabilisingSolutions, HundredSeededCareProblems) {
  std::string program;
  for (int k = 0; k < 100; k++) {
    const auto ref = careReferences.find(k);
    program +=
        careProblem(k) + "\ntry, X = care(A, B, Q, R);\n" + careChecks + "rel = " +
        (ref == careReferences.end() ? std::string("0")
                                     : "norm(X - [" + std::string(ref->second) + "]) / norm(X)") +
        ";\nfprintf('%d solved %d\\n', " + std::to_string(k) +
        ", nr < 1e-9 && ab < 0 && isequal(X, X') && rel < 1e-7);\n"
        "catch e, h = eig([A, -B / R * B'; -Q, -A']);\n"
        "fprintf('%d refused %d\\n', " +
        std::to_string(k) +
        ", ~isempty(strfind(e.message, 'No stabilising solution')) && "
        "min(abs(real(h))) <= 1e-6 * max(abs(h))); end\n";
  }
  for (bool lapack : {true, false}) {
    const Outcome o = runIn(lapack, program);
    EXPECT_EQ(withoutGrowthMessages(o.err), "");
    const std::vector<std::string> got = lines(o.out);
    ASSERT_EQ(got.size(), 100u) << o.out;
    int solved = 0;
    for (int k = 0; k < 100; k++) {
      const std::vector<std::string> t = tokens(got[k]);
      ASSERT_EQ(t.size(), 3u) << got[k];
      EXPECT_EQ(t[0], std::to_string(k));
      EXPECT_EQ(t[2], "1") << careProblem(k) << (lapack ? " LAPACK" : " engine");
      solved += t[1] == "solved";
    }
    EXPECT_EQ(solved, 100);
  }
}

// Seed 893: the Hamiltonian's eigenvalues +-0.1757 lie 2e8 times closer to
// the imaginary axis than its largest, and its Schur form (like numpy's
// eig) puts them on it (+-0.2115i); scipy answers with a closed loop at
// -0.1616. The Schur answer fails, and Newton's method from Bass's
// stabilising gain finds the closed loop's slowest eigenvalue at -0.1757
// (mpmath at 60 digits: -0.175728660952038).
TEST(StabilisingSolutions, CloseToTheAxisFromAStabilisingStart) {
  expectOkInBothPaths(careProblem(893) + "\nX = care(A, B, Q, R);\n" + careChecks +
                      "if nr < 1e-9 && abs(ab + 0.175728660952038) < 1e-7 && isequal(X, X'), "
                      "disp('ok'), else, disp([nr ab]), end");
}

}  // namespace e2e_stabilising_solutions_test
}  // namespace e2e
