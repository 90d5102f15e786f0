// End-to-end: rlocus through nvx, as the branches it returns, as the record
// that `nvx --list` prints, and as error messages.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/figures/locus_reference.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_rlocus_test {

using e2e::lines;
using e2e::listing;
using e2e::tokens;

class RlocusBranches : public testing::TestWithParam<e2e::Case> {};

TEST_P(RlocusBranches, PrintsExactly) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Loci, RlocusBranches,
    testing::Values(
        // Poles -1 +- i, no zero: two vertical branches.
        e2e::Case{"r = rlocus(1, [1 2 2]); ok = numel(r) >= 2;\n"
                  "for k = 1:numel(r)\n"
                  "  b = r{k};\n"
                  "  ok = ok && size(b, 1) == 1 && all(abs(real(b) + 1) < 1e-6);\n"
                  "  ok = ok && all(abs(imag(b)) >= 1 - 1e-9);\n"
                  "end\n"
                  "fprintf('%d %d\\n', numel(r), ok)",
                  "2 1\n"},
        // s (s + 2): along the real axis to the break-away point -1, then
        // -1 +- iy, one branch above and one below.
        e2e::Case{"r = rlocus(1, [1 2 0]); ok = true; starts = []; sides = 0;\n"
                  "for k = 1:numel(r)\n"
                  "  b = r{k}; j = find(abs(b + 1) < 1e-6 & imag(b) == 0, 1);\n"
                  "  ok = ok && numel(j) == 1 && j < numel(b) && all(imag(b(1:j)) == 0);\n"
                  "  after = b(j+1:end);\n"
                  "  ok = ok && all(abs(real(after) + 1) < 1e-6) && all(imag(after) ~= 0);\n"
                  "  starts(k) = real(b(1)); sides = sides + sign(imag(b(end)));\n"
                  "end\n"
                  "fprintf('%d %d %g %g %d\\n', numel(r), ok, sort(starts), sides)",
                  "2 1 -2 0 0\n"},
        // (s + 2)/(s + 1): one branch along the real axis, two points.
        e2e::Case{"r = rlocus([1 2], [1 1]); b = r{1};\n"
                  "fprintf('%d %d %g %g %g %g\\n', numel(r), numel(b), real(b), imag(b))",
                  "1 2 -1 -2 0 0\n"}));

// Recorded: the system record, then the locus of kind 9 whose data end with
// -1 and whose length counts them and the short style.
TEST(RlocusListing, KindNineRecordAfterTheSystemRecord) {
  e2e::Outcome o = listing("rlocus(1, [1 2 2])");
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> l = lines(o.out);
  ASSERT_EQ(l.size(), 3u) << o.out;
  EXPECT_EQ(l[1], "47 -1 1 6 0 2 1 1 2 2");
  std::vector<std::string> t = tokens(l[2]);
  ASSERT_GE(t.size(), 6u) << l[2];
  EXPECT_EQ(t[0], "9");
  EXPECT_EQ(t[1], "-1");
  EXPECT_EQ(t[2], "1");
  EXPECT_EQ(t.back(), "-1");
  // Header, the short style as one token, then S data values; the length
  // is S + 4.
  EXPECT_EQ(t[4].front(), '{');
  EXPECT_EQ(std::stoul(t[3]), t.size() - 5 + 4) << l[2];
}

// A kernel that starts from the smallest block grows and runs the call
// again: the same records.
TEST(RlocusListing, SameRecordsFromTheSmallestBlock) {
  e2e::Outcome big = listing("rlocus([1 3], [1 4 8 0])");
  e2e::Outcome small = listing("rlocus([1 3], [1 4 8 0])", EngineMinimumAreaBytes);
  ASSERT_EQ(big.exit, 0) << big.err;
  ASSERT_EQ(small.exit, 0) << small.err;
  EXPECT_EQ(small.out, big.out);
}

// The loci of loops whose branches lie on the real axis or one vertical
// line, leave the view of poles and zeros and come back, run to infinity
// under equal scales, or arc to a break-in at the largest gains, as
// `nvx --list` records them: one segment per branch, and every chord within
// 1% of the branches' extent of a dense reference locus.
TEST(RlocusListing, BranchesFollowTheLocusAndStayWhole) {
  const struct {
    const char* setup;
    std::vector<double> num, den;
  } loops[] = {
      {"", {1}, {1, 1}},
      {"", {1, 2}, {1, 3, 0}},
      {"", {1}, {1, 0.2, 1}},
      {"", {1, 0.2, 4}, {1, 0.02, 1, 0}},
      {"scale('equal'); ", {1}, {1, 3, 2, 0}},
      {"",
       {3.6775566885846693, 160.06977989869819, 1469.4025091129779, 2042.2895872288709,
        -4079.6180288264613},
       {1, 0.013961353850296218, 0.36450240359105629, 0, 0}},
  };
  auto row = [](const std::vector<double>& p) {
    std::string r = "[";
    for (double c : p) {
      char b[40];
      std::snprintf(b, sizeof b, "%.17g ", c);
      r += b;
    }
    return r + "]";
  };
  for (const auto& loop : loops) {
    const std::string script =
        std::string(loop.setup) + "rlocus(" + row(loop.num) + ", " + row(loop.den) + ")";
    e2e::Outcome o = listing(script.c_str());
    ASSERT_EQ(o.exit, 0) << o.err;
    const std::vector<std::string> t = tokens(lines(o.out).back());
    ASSERT_EQ(t.at(0), "9") << script;
    std::vector<double> data;
    for (size_t i = 5; i < t.size(); i++) data.push_back(std::stod(t[i]));
    const auto segments = locus_reference::segmentsOf(data.data(), data.size());
    EXPECT_EQ(segments.size(), loop.den.size() - 1) << script;
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    for (const auto& seg : segments)
      for (const auto& p : seg) {
        xlo = std::min(xlo, p.x), xhi = std::max(xhi, p.x);
        ylo = std::min(ylo, p.y), yhi = std::max(yhi, p.y);
      }
    const locus_reference::Reference reference(loop.den, loop.num, xlo, xhi, ylo, yhi);
    EXPECT_LT(reference.worstChord(segments), 0.01) << script;
  }
}

class RlocusErrors : public testing::TestWithParam<e2e::Case> {};

TEST_P(RlocusErrors, FailWithThisMessage) {
  e2e::Outcome o = listing(GetParam().source);
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find(GetParam().out), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
}

INSTANTIATE_TEST_SUITE_P(Messages, RlocusErrors,
                         testing::Values(e2e::Case{"rlocus(1, 1, 1, 1)", "Bad argument"},
                                         e2e::Case{"rlocus([1; 2], [1 1])", "Incompatible size"},
                                         e2e::Case{"r = rlocus([1; 1], [1 1; 1 2])", "Bad size"},
                                         e2e::Case{"rlocus(1, [1 1], 'r', 'b')", "Bad argument"},
                                         e2e::Case{"rlocus(1, [1 1], Range=[1 2])",
                                                   "Unknown named argument"}));

}  // namespace e2e_rlocus_test
