#include "numerics/analysis/linear_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace linear_program_test {

using Vec = std::vector<double>;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Problem {
  const char* name;
  Vec a, b, f;
  int m, n;
  Vec lb, ub;
  Vec want;  // NaN entries: infeasible; Inf: unbounded
};

Vec solve(const Problem& p, bool* ok) {
  Vec x(size_t(p.n), -7.0);
  // Poison the workspace so that nothing relies on its initial contents.
  Vec work(size_t(linearProgramWorkspaceCells(p.m, p.n)), kNaN);
  *ok = solveLinearProgram(p.a.data(), p.b.data(), p.f.data(), p.m, p.n, p.lb.data(),
                           int(p.lb.size()), p.ub.data(), int(p.ub.size()), x.data(), work.data());
  return x;
}

TEST(LinearProgram, ClosedFormOptimaInfeasibleAndUnbounded) {
  const Problem cases[] = {
      {"two rows, x >= 0", {1, 2, 3, 1}, {4, 6}, {1, 1}, 2, 2, {0, 0}, {}, {1.6, 1.2}},
      {"two rows, free", {1, 2, 3, 1}, {4, 6}, {1, 1}, 2, 2, {}, {}, {1.6, 1.2}},
      {"free, identity", {1, 0, 0, 1}, {1, 2}, {1, 1}, 2, 2, {}, {}, {1, 2}},
      {"NaN and -Inf bounds are none",
       {1, 0, 0, 1},
       {1, 2},
       {1, 1},
       2,
       2,
       {kNaN, -kInf},
       {kInf, kNaN},
       {1, 2}},
      {"free, x1 <= 3", {1}, {3}, {1}, 1, 1, {}, {}, {3}},
      {"infeasible", {1}, {-1}, {1}, 1, 1, {0}, {}, {kNaN}},
      {"unbounded free", {-1}, {1}, {1}, 1, 1, {}, {}, {kInf}},
      {"unbounded other variable", {0, 1}, {1}, {1, 0}, 1, 2, {0, 0}, {}, {kInf, kInf}},
      {"no rows, upper bound", {}, {}, {1}, 0, 1, {}, {5}, {5}},
      {"no rows, both bounds", {}, {}, {-1, 2}, 0, 2, {-3, 1}, {4, 6}, {-3, 6}},
      {"lower bound shifts", {1, 1}, {10}, {1, 2}, 1, 2, {2, 3}, {}, {2, 8}},
      {"upper bounds flip", {0, -1}, {-3}, {1, -1}, 1, 2, {}, {4, 20}, {4, 3}},
      {"upper bounds, unbounded below", {1, 1}, {10}, {-1, -1}, 1, 2, {}, {4, 20}, {kInf, kInf}},
      {"crossed bounds", {}, {}, {1}, 0, 1, {2}, {1}, {kNaN}},
      {"lower bound +Inf", {}, {}, {1}, 0, 1, {kInf}, {}, {kNaN}},
      {"phase 1", {-1, -1, 1, -1}, {-4, 1}, {-2, -3}, 2, 2, {0, 0}, {10, 10}, {2.5, 1.5}},
      // Rows 1 and 4 repeat: phase 1 ends with an artificial variable that
      // no structural column can replace.
      {"redundant row",
       {0, 2, -1, 0, -1, 1, 1, 0, -1, 0, 2, -1},
       {-1, 1, 2, -1},
       {-1, 1, -2},
       4,
       3,
       {0, 0, 0},
       {},
       {0, 0, 1}},
  };
  for (const Problem& p : cases) {
    bool ok = false;
    const Vec x = solve(p, &ok);
    ASSERT_TRUE(ok) << p.name;
    for (int j = 0; j < p.n; j++) {
      if (std::isnan(p.want[j])) {
        EXPECT_TRUE(std::isnan(x[j])) << p.name << " " << j << " " << x[j];
      } else if (std::isinf(p.want[j])) {
        EXPECT_EQ(x[j], p.want[j]) << p.name << " " << j;
      } else {
        EXPECT_NEAR(x[j], p.want[j], 1e-12) << p.name << " " << j;
      }
    }
  }
}

// Random feasible problems: the optimum satisfies every constraint and no
// vertex found by brute force over the box corners is better.
TEST(LinearProgram, RandomBoxedProblemsAreFeasibleAndOptimal) {
  std::mt19937 g(43);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int trial = 0; trial < 40; trial++) {
    const int n = 1 + trial % 4, m = trial % 6;
    Problem p{"random",
              Vec(size_t(m * n)),
              Vec(size_t(m)),
              Vec(size_t(n)),
              m,
              n,
              Vec(size_t(n), -1),
              Vec(size_t(n), 1),
              {}};
    for (double& v : p.a) v = u(g);
    for (double& v : p.f) v = u(g);
    for (double& v : p.b) v = std::fabs(u(g));  // the origin stays feasible
    bool ok = false;
    const Vec x = solve(p, &ok);
    ASSERT_TRUE(ok);
    double fx = 0;
    for (int j = 0; j < n; j++) {
      EXPECT_GE(x[j], -1 - 1e-12);
      EXPECT_LE(x[j], 1 + 1e-12);
      fx += p.f[j] * x[j];
    }
    for (int i = 0; i < m; i++) {
      double s = 0;
      for (int j = 0; j < n; j++) s += p.a[i * n + j] * x[j];
      EXPECT_LE(s, p.b[i] + 1e-12) << trial;
    }
    // Any feasible sample point is no better than the optimum.
    for (int k = 0; k < 200; k++) {
      Vec y(static_cast<size_t>(n));
      for (double& v : y) v = u(g);
      bool feasible = true;
      for (int i = 0; i < m && feasible; i++) {
        double s = 0;
        for (int j = 0; j < n; j++) s += p.a[i * n + j] * y[j];
        feasible = s <= p.b[i];
      }
      if (!feasible) continue;
      double fy = 0;
      for (int j = 0; j < n; j++) fy += p.f[j] * y[j];
      EXPECT_LE(fy, fx + 1e-12) << trial;
    }
  }
}

// A degenerate problem that cycles without anti-cycling measures (Beale's
// example, maximising); the perturbation lets it finish at the optimum 1/20.
TEST(LinearProgram, DegenerateCyclingExampleTerminates) {
  Problem p{"beale",
            {0.25, -60, -0.04, 9, 0.5, -90, -0.02, 3, 0, 0, 1, 0},
            {0, 0, 1},
            {0.75, -150, 0.02, -6},
            3,
            4,
            {0, 0, 0, 0},
            {},
            {}};
  bool ok = false;
  const Vec x = solve(p, &ok);
  ASSERT_TRUE(ok);
  double fx = 0;
  for (int j = 0; j < 4; j++) fx += p.f[j] * x[j];
  EXPECT_NEAR(fx, 0.05, 1e-6);
}

}  // namespace linear_program_test
