// Root-locus tracing checked by its properties: every point lies on the
// locus, branches start at the poles, break points sit on the real axis, and
// branches stop growing outside the window; root matching by its
// assignments.
#include "figures/root_locus_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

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

std::vector<Branch> trace(const Locus& sys, double window = 2, int64_t capacity = 60000,
                          double eps = 0.02, int64_t* used = nullptr) {
  std::vector<double> out(size_t(capacity), 0.0);
  const int64_t n = traceRootLocusBranches(sys.a.data(), int(sys.a.size()) - 1, sys.b.data(),
                                           int(sys.b.size()) - 1, eps, -window, window, -window,
                                           window, out.data(), capacity, 1 << 20);
  if (used != nullptr) *used = n;
  std::vector<Branch> branches;
  int64_t at = 0;
  while (out[size_t(at)] >= 0) {
    const int64_t c = int64_t(out[size_t(at)]);
    Branch br;
    for (int64_t k = 0; k < c; k++)
      br.emplace_back(out[size_t(at + 1 + k)], out[size_t(at + 1 + c + k)]);
    branches.push_back(br);
    at += 1 + 2 * c;
  }
  EXPECT_EQ(at + 1, n);
  return branches;
}

// s lies on the locus of A + K B when K = -A(s)/B(s) is real and not
// negative; zeros of B are the ends at infinite gain.
void expectOnLocus(const Locus& sys, Cx s) {
  const Cx bs = evaluate(sys.b, s);
  if (std::abs(bs) < 1e-9) return;
  const Cx k = -evaluate(sys.a, s) / bs;
  const double tol = 1e-6 * (1 + std::abs(k));
  EXPECT_LE(std::abs(k.imag()), tol) << "s = " << s << " K = " << k;
  EXPECT_GE(k.real(), -tol) << "s = " << s << " K = " << k;
}

TEST(RootLocusTrace, EveryPointIsOnTheLocusAndBranchesStartAtThePoles) {
  const Locus systems[] = {
      {{1, 2, 2}, {1}},               // complex poles, no zero
      {{1, 2, 0}, {1}},               // break-away at -1
      {{1, 1}, {1, 2}},               // equal degrees
      {{1, 3, 2, 0}, {1, 3}},         // three poles, one zero
      {{1, 6, 11, 6, 0}, {1, 2, 2}},  // four poles, complex zeros
      {{1, -2, 1.000001}, {1, 4}},    // nearly double complex pair
      {{1, 0, 0, 0}, {1}},            // triple pole at the origin
      {{1, 4, 8, 8, 4}, {1, 1}},      // repeated complex pair
  };
  for (const Locus& sys : systems) {
    SCOPED_TRACE(testing::PrintToString(sys.a));
    const auto branches = trace(sys);
    ASSERT_EQ(branches.size(), sys.a.size() - 1);
    for (const Branch& br : branches) {
      ASSERT_GE(br.size(), 1u);
      EXPECT_LT(std::abs(evaluate(sys.a, br[0])), 1e-5) << br[0];
      for (Cx s : br) {
        ASSERT_TRUE(std::isfinite(s.real()) && std::isfinite(s.imag()));
        expectOnLocus(sys, s);
      }
    }
  }
}

TEST(RootLocusTrace, ComplexPolesMoveVerticallyAndStopOutsideTheWindow) {
  const auto branches = trace({{1, 2, 2}, {1}});
  ASSERT_EQ(branches.size(), 2u);
  for (const Branch& br : branches) {
    EXPECT_GE(br.size(), 3u);
    int outside = 0;
    for (Cx s : br) {
      EXPECT_NEAR(s.real(), -1, 1e-6);
      EXPECT_GE(std::abs(s.imag()), 1 - 1e-9);
      if (std::abs(s.imag()) > 2) outside++;
    }
    // Once outside, the branch only replaces its last point.
    EXPECT_LE(outside, 2);
    EXPECT_GT(std::abs(br.back().imag()), 2);
  }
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
    expectOnLocus(sys, br.back());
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
  formGainPolynomial(a, 2, b, 1, 0.25, out);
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
