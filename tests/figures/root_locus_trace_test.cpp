// Root-locus tracing checked by its properties: every point lies on the
// locus, branches start at the poles, break points sit on the real axis, and
// branches stop growing outside the window; root matching by its
// assignments.
#include "figures/root_locus_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "numerics/linalg/polynomial_roots.h"

namespace root_locus_trace_test {

using Cx = std::complex<double>;
using Branch = std::vector<Cx>;

struct Locus {
  std::vector<double> a, b;
};

Cx evaluate(const std::vector<double>& p, Cx s) {
  Cx v = 0;
  for (double c : p) v = v * s + c;
  return v;
}

// The segments of the tracer's output, which must take `used` doubles.
std::vector<Branch> readBranches(const std::vector<double>& out, int64_t used) {
  std::vector<Branch> branches;
  int64_t at = 0;
  while (at < used && out[size_t(at)] >= 0) {
    const int64_t c = int64_t(out[size_t(at)]);
    Branch br;
    for (int64_t k = 0; k < c; k++)
      br.emplace_back(out[size_t(at + 1 + k)], out[size_t(at + 1 + c + k)]);
    branches.push_back(br);
    at += 1 + 2 * c;
  }
  EXPECT_EQ(at + 1, used);
  return branches;
}

std::vector<Branch> trace(const Locus& sys, double window = 2, int64_t capacity = 60000,
                          double eps = 0.02, int64_t* used = nullptr) {
  std::vector<double> out(size_t(capacity), 0.0);
  const int64_t n = traceRootLocusBranches(sys.a.data(), int(sys.a.size()) - 1, sys.b.data(),
                                           int(sys.b.size()) - 1, eps, -window, window, -window,
                                           window, out.data(), capacity, 1 << 20);
  if (used != nullptr) *used = n;
  return readBranches(out, n);
}

double sizeAt(const std::vector<double>& p, double r) {
  double v = 0;
  for (double c : p) v = v * r + std::fabs(c);
  return v;
}

// The gain -A(s)/B(s) at s, not below 0 (infinite at a zero of B).
double gainAt(const Locus& sys, Cx s) {
  const Cx k = -evaluate(sys.a, s) / evaluate(sys.b, s);
  return std::isfinite(k.real()) ? std::max(0.0, k.real()) : INFINITY;
}

// How far s is from the locus of A + K B for a real K >= 0: |A(s) + K B(s)|
// over the size of its terms, sum |a_i||s|^i + K sum |b_i||s|^i.
double locusResidual(const Locus& sys, Cx s) {
  const double k = gainAt(sys, s), r = std::abs(s);
  if (!std::isfinite(k)) return std::abs(evaluate(sys.b, s)) / sizeAt(sys.b, r);
  const double size = sizeAt(sys.a, r) + k * sizeAt(sys.b, r);
  if (size == 0) return 0;
  return std::abs(evaluate(sys.a, s) + k * evaluate(sys.b, s)) /
         (sizeAt(sys.a, r) + k * sizeAt(sys.b, r));
}

double distanceToSegment(Cx p, Cx a, Cx b) {
  const Cx d = b - a;
  const double n = std::norm(d);
  const double u = n > 0 ? std::clamp(((p - a) * std::conj(d)).real() / n, 0.0, 1.0) : 0;
  return std::abs(p - (a + u * d));
}

// The chord between neighbouring points follows the branch: the root of
// A + K B at the gain halfway between theirs that lies nearest the chord's
// middle is within `tolerance` of the chord.
double worstChord(const Locus& sys, const std::vector<Branch>& branches) {
  const int n = int(sys.a.size()) - 1, m = int(sys.b.size()) - 1;
  double worst = 0;
  for (const Branch& br : branches)
    for (size_t k = 0; k + 1 < br.size(); k++) {
      const double k0 = gainAt(sys, br[k]), k1 = gainAt(sys, br[k + 1]);
      const double mid = std::isfinite(k1) ? (k0 + k1) / 2 : 2 * k0 + 1;
      std::vector<double> p = sys.a, re(n), im(n), work(size_t(n) * n + n);
      for (int i = 0; i <= m; i++) p[size_t(n - m + i)] += mid * sys.b[size_t(i)];
      findRealPolynomialRoots(p.data(), n, re.data(), im.data(), work.data());
      double nearest = INFINITY;
      const Cx middle = (br[k] + br[k + 1]) / 2.0;
      int at = 0;
      for (int i = 0; i < n; i++)
        if (std::abs(Cx(re[i], im[i]) - middle) < nearest)
          nearest = std::abs(Cx(re[i], im[i]) - middle), at = i;
      worst = std::max(worst, distanceToSegment(Cx(re[at], im[at]), br[k], br[k + 1]));
    }
  return worst;
}

bool onEdge(Cx s, double window) {
  return std::fabs(std::fabs(s.real()) - window) < 1e-9 * window ||
         std::fabs(std::fabs(s.imag()) - window) < 1e-9 * window;
}

// Every point lies on the locus to rounding and every chord follows its
// branch; each segment starts at a pole or comes in at the window's edge
// and stays inside the window.
TEST(RootLocusTrace, EveryPointIsOnTheLocusAndEveryChordFollowsItsBranch) {
  const Locus systems[] = {
      {{1, 2, 2}, {1}},                // complex poles, no zero
      {{1, 2, 0}, {1}},                // break-away at -1
      {{1, 1}, {1, 2}},                // equal degrees
      {{1, 3, 2, 0}, {1, 3}},          // three poles, one zero
      {{1, 6, 11, 6, 0}, {1, 2, 2}},   // four poles (one outside), complex zeros
      {{1, -2, 1.000001}, {1, 4}},     // nearly double complex pair
      {{1, 0, 0, 0}, {1}},             // triple pole at the origin
      {{1, 4, 8, 8, 4}, {1, 1}},       // repeated complex pair
      {{1, 1, 0}, {1, 2}},             // a circle of radius sqrt 2 about -2
      {{1, 3, 2}, {1, 4}},             // a circle about -4
      {{1, 6, 9, 4}, {-3, 6}},         // double pole at -1, a zero in the right half
      {{1, 0.2, 1.01, 0}, {1, 5, 8}},  // light damping, complex zeros
      // twelve poles on the unit circle (many branches, each step's roots
      // found from the last ones), one zero
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 2}},
  };
  const double window = 2;
  for (const Locus& sys : systems) {
    SCOPED_TRACE(testing::PrintToString(sys.a) + " / " + testing::PrintToString(sys.b));
    const auto branches = trace(sys, window);
    ASSERT_GE(branches.size(), 1u);
    for (const Branch& br : branches) {
      ASSERT_GE(br.size(), 1u);
      EXPECT_TRUE(std::abs(evaluate(sys.a, br[0])) < 1e-6 || onEdge(br[0], window)) << br[0];
      for (Cx s : br) {
        ASSERT_TRUE(std::isfinite(s.real()) && std::isfinite(s.imag()));
        EXPECT_LE(locusResidual(sys, s), 1e-9) << s;
        EXPECT_LE(std::max(std::fabs(s.real()), std::fabs(s.imag())), window * (1 + 1e-12)) << s;
      }
    }
    EXPECT_LE(worstChord(sys, branches), 0.01 * 2 * window);
  }
}

// s^2 + (1 + K) s + 2K: the complex part of the locus is the circle of
// radius sqrt 2 about -2, drawn whole, with the break points -2 +- sqrt 2.
TEST(RootLocusTrace, CircleAboutAZeroIsDrawnWhole) {
  const Locus sys{{1, 1, 0}, {1, 2}};
  const auto branches = trace(sys, 4);
  double top = 0, bottom = 0;
  bool breakAway = false, breakIn = false;
  for (const Branch& br : branches)
    for (Cx s : br) {
      if (s.imag() != 0) {
        EXPECT_NEAR(std::abs(s + 2.0), std::sqrt(2.0), 1e-9) << s;
      }
      top = std::max(top, s.imag());
      bottom = std::min(bottom, s.imag());
      breakAway = breakAway || std::abs(s - Cx(std::sqrt(2.0) - 2, 0)) < 1e-7;
      breakIn = breakIn || std::abs(s - Cx(-std::sqrt(2.0) - 2, 0)) < 1e-7;
    }
  EXPECT_GT(top, 0.99 * std::sqrt(2.0));
  EXPECT_LT(bottom, -0.99 * std::sqrt(2.0));
  EXPECT_TRUE(breakAway);
  EXPECT_TRUE(breakIn);
  EXPECT_LE(worstChord(sys, branches), 0.01 * 8);
}

// The same loop at s -> s/a in the window scaled alike: the same branches
// scaled, to rounding, at every time scale.
TEST(RootLocusTrace, ScaledLoopsGiveScaledBranches) {
  const Locus base{{1, 3, 2, 0}, {1, 3}};
  const auto reference = trace(base, 4, 60000, 0.02);
  for (double a : {0x1p-20, 0x1p-10, 0x1p10, 0x1p20}) {
    Locus sys = base;
    for (size_t i = 0; i < sys.a.size(); i++) sys.a[i] *= std::pow(a, double(i));
    for (size_t i = 0; i < sys.b.size(); i++) sys.b[i] *= std::pow(a, double(i));
    const auto branches = trace(sys, 4 * a, 60000, 0.02 * a);
    ASSERT_EQ(branches.size(), reference.size()) << a;
    for (size_t k = 0; k < branches.size(); k++) {
      ASSERT_EQ(branches[k].size(), reference[k].size()) << a;
      for (size_t p = 0; p < branches[k].size(); p++)
        EXPECT_LE(std::abs(branches[k][p] / a - reference[k][p]), 1e-9) << a;
    }
  }
}

TEST(RootLocusTrace, ComplexPolesMoveVerticallyAndEndOnTheWindowEdge) {
  const auto branches = trace({{1, 2, 2}, {1}});
  ASSERT_EQ(branches.size(), 2u);
  for (const Branch& br : branches) {
    EXPECT_GE(br.size(), 3u);
    for (Cx s : br) {
      EXPECT_NEAR(s.real(), -1, 1e-9);
      EXPECT_GE(std::abs(s.imag()), 1 - 1e-9);
      EXPECT_LE(std::abs(s.imag()), 2);
    }
    EXPECT_NEAR(std::abs(br.back().imag()), 2, 1e-9);
  }
}

// A branch that leaves the window and comes back is two segments, each cut
// at the edge, never a chord across the window: the circle of radius
// sqrt 2 about -2 in the window [-2.5, 2.5] x [-1, 1] (cut at its top and
// bottom).
TEST(RootLocusTrace, BranchesLeavingAndReturningAreCutAtTheEdge) {
  const Locus sys{{1, 1, 0}, {1, 2}};
  std::vector<double> out(60000);
  const int64_t used = traceRootLocusBranches(sys.a.data(), 2, sys.b.data(), 1, 0.01, -3.5, 0.5, -1,
                                              1, out.data(), 60000, 1 << 20);
  const std::vector<Branch> branches = readBranches(out, used);
  // Two branches, each cut once by the top or bottom edge: four segments.
  ASSERT_EQ(branches.size(), 4u);
  int cuts = 0;
  for (const Branch& br : branches) {
    for (Cx s : br) {
      EXPECT_LE(std::fabs(s.imag()), 1);
      EXPECT_LE(locusResidual(sys, s), 1e-9) << s;
    }
    cuts += std::fabs(std::fabs(br.front().imag()) - 1) < 1e-9;
    cuts += std::fabs(std::fabs(br.back().imag()) - 1) < 1e-9;
  }
  EXPECT_EQ(cuts, 4);
  EXPECT_LE(worstChord(sys, branches), 0.01 * 6);
}

TEST(RootLocusTrace, RealPolesBreakAwayAtTheirMidpoint) {
  const auto branches = trace({{1, 2, 0}, {1}});
  ASSERT_EQ(branches.size(), 2u);
  for (const Branch& br : branches) {
    size_t breakAt = br.size();
    for (size_t k = 0; k < br.size(); k++)
      if (std::abs(br[k] - Cx(-1, 0)) < 1e-3) breakAt = k;
    ASSERT_LT(breakAt, br.size()) << "no break-away point";
    for (size_t k = 0; k < breakAt; k++) EXPECT_EQ(br[k].imag(), 0);
    ASSERT_GT(br.size(), breakAt + 1);
    for (size_t k = breakAt + 1; k < br.size(); k++) {
      EXPECT_NEAR(br[k].real(), -1, 1e-6);
      EXPECT_NE(br[k].imag(), 0);
    }
  }
  EXPECT_LT(branches[0].back().imag() * branches[1].back().imag(), 0);
}

TEST(RootLocusTrace, RealBranchRunsFromPoleToZeroInTwoPoints) {
  const auto branches = trace({{1, 1}, {1, 2}});
  ASSERT_EQ(branches.size(), 1u);
  ASSERT_EQ(branches[0].size(), 2u);
  EXPECT_NEAR(branches[0][0].real(), -1, 1e-12);
  EXPECT_NEAR(branches[0][1].real(), -2, 1e-12);
}

TEST(RootLocusTrace, BreakInBeforeAZeroOnTheRealAxis) {
  // Poles -1 +- i and zeros -2, -3 (n = m): the pair comes back to the real
  // axis between the zeros and splits there.
  const Locus sys{{1, 2, 2}, {1, 5, 6}};
  const auto branches = trace(sys, 4);
  ASSERT_EQ(branches.size(), 2u);
  for (const Branch& br : branches) {
    bool breakIn = false;
    for (size_t k = 1; k < br.size(); k++)
      breakIn = breakIn || (br[k].imag() == 0 && br[k - 1].imag() != 0);
    EXPECT_TRUE(breakIn);
    EXPECT_LE(locusResidual(sys, br.back()), 1e-9);
    EXPECT_TRUE(std::abs(br.back() + 2.0) < 1e-6 || std::abs(br.back() + 3.0) < 1e-6) << br.back();
  }
}

TEST(RootLocusTrace, SmallBuffersGiveOnlyTheTerminator) {
  const std::vector<double> a{1, 2, 2}, b{1};
  // The working doubles and 5 per branch.
  const int64_t least = rootLocusWorkSize(2) + 2 * 5;
  for (int64_t capacity : {int64_t(1), int64_t(20), least - 10, least - 1}) {
    std::vector<double> out(size_t(capacity), 7.0);
    EXPECT_EQ(traceRootLocusBranches(a.data(), 2, b.data(), 0, 0.02, -2, 2, -2, 2, out.data(),
                                     capacity, 1000),
              1);
    EXPECT_EQ(out[0], -1);
  }
  int64_t used = 0;
  const auto branches = trace({a, b}, 2, least, 0.02, &used);
  ASSERT_EQ(branches.size(), 2u);
  EXPECT_LE(used, least);
  for (const Branch& br : branches) EXPECT_LE(br.size(), 2u);
}

TEST(RootLocusTrace, GainPolynomialBlendsAlignedAtTheConstantTerm) {
  const double a[] = {1, 3, 2}, b[] = {-2, 4};
  double out[3];
  formGainPolynomial(a, 2, b, 1, 0.25, 0.5, out);
  EXPECT_DOUBLE_EQ(out[0], 0.75);
  EXPECT_DOUBLE_EQ(out[1], 0.75 * 3 + 0.125 * -2);
  EXPECT_DOUBLE_EQ(out[2], 0.75 * 2 + 0.125 * 4);
}

struct MatchCase {
  std::vector<double> oldRe, oldIm, newRe, newIm;
  std::vector<double> greedy, best;
  double greedyCost, bestCost;
};

TEST(RootLocusMatch, AssignsEachNewRootToItsOwnBranch) {
  const MatchCase cases[] = {
      // Greedy takes the nearest pair first; the search finds the cheaper whole.
      {{0, 1}, {0, 0}, {0.9, 1.9}, {0, 0}, {1, 0}, {0, 1}, 2.0, 1.8},
      {{0, 1}, {0, 0}, {1.05, 0.1}, {0, 0}, {1, 0}, {1, 0}, 0.15, 0.15},
      // The sign rule first, then the pair it left over by distance.
      {{0, 5}, {0.001, -0.001}, {0, 5}, {-0.0001, -0.0005}, {0, 1}, {0, 1}, 0.0016, 0.0016},
      // Every remaining pair is excluded by the sign rule: the greedy start
      // takes the one it left; the least-cost assignment crosses the axis
      // once as well, where the whole is shorter.
      {{1, 1},
       {0.001, -0.001},
       {1, 1},
       {-1e-12, -0.002},
       {1, 0},
       {0, 1},
       0.001 - 1e-12 + 0.003,
       0.001 + 1e-12 + 0.001},
  };
  for (const MatchCase& c : cases) {
    const int n = int(c.oldRe.size());
    std::vector<double> assignment(2), work(locusMatchWorkSize(n));
    double move = -1;
    const double greedy =
        matchLocusRootsGreedy(c.oldRe.data(), c.oldIm.data(), n, c.newRe.data(), c.newIm.data(), n,
                              assignment.data(), work.data(), &move);
    EXPECT_NEAR(greedy, c.greedyCost, 1e-12);
    EXPECT_EQ(assignment, c.greedy);
    const double best = matchLocusRoots(c.oldRe.data(), c.oldIm.data(), n, c.newRe.data(),
                                        c.newIm.data(), n, assignment.data(), work.data(), &move);
    EXPECT_NEAR(best, c.bestCost, 1e-12);
    EXPECT_EQ(assignment, c.best);
  }
}

TEST(RootLocusMatch, LargestMoveConjugatesAndNaN) {
  // Two pairs swap places: the search keeps each new pair on one old pair.
  const double oldRe[] = {-1, -1, -3, -3}, oldIm[] = {1, -1, 1, -1};
  const double newRe[] = {-1.9, -1.9, -2.1, -2.1}, newIm[] = {1, -1, 1, -1};
  double assignment[4], move = 0;
  std::vector<double> room(size_t(locusMatchWorkSize(4)));
  double* work = room.data();
  const double cost = matchLocusRoots(oldRe, oldIm, 4, newRe, newIm, 4, assignment, work, &move);
  EXPECT_NEAR(cost, 4 * 0.9, 1e-12);
  EXPECT_NEAR(move, 0.9, 1e-12);
  EXPECT_EQ(assignment[0], 0);
  EXPECT_EQ(assignment[1], 1);
  EXPECT_EQ(assignment[2], 2);
  EXPECT_EQ(assignment[3], 3);

  const double nanRe[] = {std::nan(""), 0};
  EXPECT_TRUE(
      std::isnan(matchLocusRoots(oldRe, oldIm, 2, nanRe, newIm, 2, assignment, work, &move)));
  EXPECT_EQ(assignment[0], 0);
  EXPECT_EQ(assignment[1], 1);
  EXPECT_EQ(matchLocusRoots(oldRe, oldIm, 2, newRe, newIm, 0, assignment, work, &move), 0);
  EXPECT_EQ(move, 0);
}

}  // namespace root_locus_trace_test
