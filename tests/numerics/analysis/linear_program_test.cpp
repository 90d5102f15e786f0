#include "numerics/analysis/linear_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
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

// One program of the scaled table: the fields of a line, lists of
// space-separated numbers ("-" for none).
struct ScaledCase {
  std::string name;
  Problem p{};
  int status = 0;
  Vec x;
};

Vec parseList(const std::string& field) {
  Vec v;
  if (field == "-") return v;
  std::istringstream in(field);
  std::string word;
  while (in >> word) v.push_back(std::strtod(word.c_str(), nullptr));
  return v;
}

std::vector<ScaledCase> readScaledTable() {
  std::vector<ScaledCase> cases;
  const std::string path =
      std::string(NVX_SOURCE_DIR) + "/tests/numerics/analysis/data/linprog_scaled.tsv";
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return cases;
  char buffer[1 << 14];
  while (std::fgets(buffer, sizeof buffer, file)) {
    std::vector<std::string> fields;
    std::istringstream line(buffer);
    std::string field;
    while (std::getline(line, field, '\t')) fields.push_back(field);
    if (fields.size() != 10) continue;
    ScaledCase c;
    c.name = fields[0];
    c.p.name = "scaled";
    c.p.m = std::atoi(fields[1].c_str());
    c.p.n = std::atoi(fields[2].c_str());
    c.p.a = parseList(fields[3]);
    c.p.b = parseList(fields[4]);
    // The table minimises; the solver maximises.
    c.p.f = parseList(fields[5]);
    for (double& v : c.p.f) v = -v;
    c.p.lb = parseList(fields[6]);
    c.p.ub = parseList(fields[7]);
    c.status = std::atoi(fields[8].c_str());
    c.x = parseList(fields[9]);
    cases.push_back(c);
  }
  std::fclose(file);
  return cases;
}

// Programs whose rows are scaled by 1e-8 .. 1e8 (some columns by 1e-4 ..
// 1e4) against HiGHS on the same program unscaled: the outcome, and the
// optimum to the accuracy of the reference. A coefficient judged against
// the largest of its column, not its own row, wrongly drops small rows.
TEST(LinearProgram, RowsScaledOverSixteenDecadesMatchReference) {
  const std::vector<ScaledCase> cases = readScaledTable();
  ASSERT_EQ(cases.size(), 40u);
  for (const ScaledCase& c : cases) {
    bool ok = false;
    const Vec x = solve(c.p, &ok);
    ASSERT_TRUE(ok) << c.name;
    for (int j = 0; j < c.p.n; j++) {
      if (c.status == 2) {
        EXPECT_TRUE(std::isnan(x[j])) << c.name << " " << j << " " << x[j];
      } else if (c.status == 3) {
        EXPECT_EQ(x[j], kInf) << c.name << " " << j;
      } else {
        EXPECT_NEAR(x[j], c.x[j], 1e-7 * (std::fabs(c.x[j]) + std::fabs(c.p.ub[j] - c.p.lb[j])))
            << c.name << " " << j;
      }
    }
  }
}

}  // namespace linear_program_test

namespace linear_program_test {

struct EqualityCase {
  std::string name;
  Problem p{};
  int status = 0;
  double value = 0;  // the optimum of f x (minimised)
};

std::vector<EqualityCase> readEqualityTable() {
  std::vector<EqualityCase> cases;
  const std::string path =
      std::string(NVX_SOURCE_DIR) + "/tests/numerics/analysis/data/linprog_equalities.tsv";
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return cases;
  char buffer[1 << 15];
  while (std::fgets(buffer, sizeof buffer, file)) {
    std::vector<std::string> fields;
    std::istringstream line(buffer);
    std::string field;
    while (std::getline(line, field, '\t')) fields.push_back(field);
    if (fields.size() != 11) continue;
    EqualityCase c;
    c.name = fields[0];
    c.p.name = "equalities";
    c.p.m = std::atoi(fields[1].c_str());
    c.p.n = std::atoi(fields[2].c_str());
    c.p.a = parseList(fields[3]);
    c.p.b = parseList(fields[4]);
    c.p.f = parseList(fields[5]);
    for (double& v : c.p.f) v = -v;  // the table minimises
    c.p.lb = parseList(fields[6]);
    c.p.ub = parseList(fields[7]);
    c.status = std::atoi(fields[8].c_str());
    c.value = std::strtod(fields[9].c_str(), nullptr);
    cases.push_back(c);
  }
  std::fclose(file);
  return cases;
}

// Equations written as pairs of inequalities, some repeated or combinations
// of others, unscaled and with rows scaled by 1e-8 .. 1e8: after phase 1 an
// artificial variable sits at 0 in such a row, and taking it out by a pivot
// on the rounding of a zero left the basis wrong (the solve refused
// feasible programs). The optimum of f x is HiGHS's; the constraints hold.
TEST(LinearProgram, EquationsWrittenAsPairsMatchReference) {
  const std::vector<EqualityCase> cases = readEqualityTable();
  ASSERT_EQ(cases.size(), 60u);
  for (const EqualityCase& c : cases) {
    bool ok = false;
    const Vec x = solve(c.p, &ok);
    ASSERT_TRUE(ok) << c.name;
    if (c.status == 2) {
      for (int j = 0; j < c.p.n; j++) EXPECT_TRUE(std::isnan(x[j])) << c.name << " " << j;
      continue;
    }
    double value = 0, size = 0;
    for (int j = 0; j < c.p.n; j++) {
      value -= c.p.f[j] * x[j];
      size += std::fabs(c.p.f[j] * x[j]);
      const double width = c.p.ub[j] - c.p.lb[j];
      EXPECT_GE(x[j], c.p.lb[j] - 1e-9 * width) << c.name << " " << j;
      EXPECT_LE(x[j], c.p.ub[j] + 1e-9 * width) << c.name << " " << j;
    }
    EXPECT_NEAR(value, c.value, 1e-8 * (size + 1)) << c.name;
    for (int i = 0; i < c.p.m; i++) {
      double sum = -c.p.b[i], terms = std::fabs(c.p.b[i]);
      for (int j = 0; j < c.p.n; j++) {
        sum += c.p.a[size_t(i) * c.p.n + j] * x[j];
        terms += std::fabs(c.p.a[size_t(i) * c.p.n + j] * x[j]);
      }
      EXPECT_LE(sum, 1e-9 * terms) << c.name << " row " << i;
    }
  }
}

}  // namespace linear_program_test
