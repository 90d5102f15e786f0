// End-to-end: plotroots and erlocus typed at instance 0's prompt, checked
// on the display list that `nvx --list` prints after the run.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_root_plots_test {

using e2e::lines;
using e2e::listing;
using e2e::tokens;

// Passing position 0 to rfind lets it match only at the start, so a prefix found later in the line
// does not count.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  // The size test comes first because s.size() - n is unsigned and would wrap for a line shorter
  // than the suffix.
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

TEST(RootPlots, PlotrootsRecordsEachRowAndItsRoots) {
  e2e::Outcome o = listing("plotroots([0 0 1 2])");
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> l = lines(o.out);
  ASSERT_EQ(l.size(), 3u) << o.out;
  // After the id (-1 when none is given) and the row number comes the count of values that follow:
  // here 3, the degree 1 and the coefficients 1 2. The two leading zeros of the input are gone.
  EXPECT_EQ(l[1], "45 -1 1 3 1 1 2");
  EXPECT_TRUE(startsWith(l[2], "1 -1 1 11 ")) << l[2];
  // The roots end their record as a count, the real parts, then the imaginary parts: s + 2 gives
  // 1, -2, 0.
  EXPECT_TRUE(endsWith(l[2], " 1 -2 0")) << l[2];

  // 'x' markers and no line; both roots, in any order.
  o = listing("plotroots([1 0 -1])");
  ASSERT_EQ(o.exit, 0) << o.err;
  l = lines(o.out);
  ASSERT_EQ(l.size(), 3u) << o.out;
  EXPECT_EQ(l[1], "45 -1 1 4 2 1 0 -1");
  EXPECT_NE(l[2].find("ls=none"), std::string::npos) << l[2];
  EXPECT_NE(l[2].find("marker=x"), std::string::npos) << l[2];
  EXPECT_TRUE(endsWith(l[2], " 2 1 -1 0 0") || endsWith(l[2], " 2 -1 1 0 0")) << l[2];

  // Complex rows, a style per row and the id.
  o = listing("plotroots([1 2i; 0 1], 'rg', 7)");
  ASSERT_EQ(o.exit, 0) << o.err;
  l = lines(o.out);
  ASSERT_EQ(l.size(), 5u) << o.out;
  // Complex coefficients are written as pairs, so degree 1 with 1+0i and 0+2i makes 5 values.
  EXPECT_EQ(l[1], "46 7 1 5 1 1 0 0 2");
  EXPECT_TRUE(startsWith(l[2], "1 7 1 11 ")) << l[2];
  // The root is -2i; its real part may print as either signed zero.
  EXPECT_TRUE(endsWith(l[2], " 1 -0 -2") || endsWith(l[2], " 1 0 -2")) << l[2];
  EXPECT_EQ(l[3], "46 7 2 3 0 1 0");
  // Row [0 1] drops to degree 0 but still gets both records. Its second one counts 9 values where
  // row 1 has 11, the difference being the one root's two coordinates.
  EXPECT_TRUE(startsWith(l[4], "1 7 2 9 ")) << l[4];
  EXPECT_NE(l[2].find("color=0xFF0000FF"), std::string::npos) << l[2];
  EXPECT_NE(l[4].find("color=0xFF008000"), std::string::npos) << l[4];
}

TEST(RootPlots, PlotrootsOfAScalarRecordsNothingAndErrors) {
  e2e::Outcome o = listing("plotroots(5)");
  EXPECT_EQ(o.exit, 0) << o.err;
  // Unlike a constant row within a matrix, a lone scalar leaves the listing wholly empty.
  EXPECT_EQ(lines(o.out).size(), 0u) << o.out;
  const e2e::Case errors[] = {
      {"plotroots([1 2], 'x', 1, 2)", "Too many input arguments"},
      {"plotroots([1 2], 'x', [1 2])", "Bad argument"},
  };
  for (const e2e::Case& c : errors) {
    o = listing(c.source);
    EXPECT_EQ(o.exit, 1) << c.source;
    // In these cases the out field holds a part of the expected error text, not of the output.
    EXPECT_NE(o.err.find(c.out), std::string::npos) << c.source << ": " << o.err;
  }
}

TEST(RootPlots, ErlocusRecordsPolynomialMatrixLevelsAndColourBytes) {
  e2e::Outcome o = listing("erlocus([1 2], 3, [0.1 0.2], [1 0 0; 0 1 0])");
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> l = lines(o.out);
  ASSERT_EQ(l.size(), 2u) << o.out;
  std::vector<std::string> t = tokens(l[1]);
  // Four leading fields and the 8 values that t[3] announces.
  ASSERT_EQ(t.size(), 12u) << l[1];
  EXPECT_EQ(t[0], "48");
  EXPECT_EQ(t[1], "-1");
  EXPECT_EQ(t[2], "1");
  EXPECT_EQ(t[3], "8");
  EXPECT_EQ(t[4], "1");  // degree
  EXPECT_EQ(t[5], "1");
  EXPECT_EQ(t[6], "2");
  EXPECT_EQ(t[7], "3");
  EXPECT_EQ(t[8], "2");  // levels, squared
  // The levels 0.1 and 0.2 are squared in floating point, hence a tolerance instead of equality.
  EXPECT_NEAR(std::strtod(t[9].c_str(), nullptr), 0.01, 1e-15);
  EXPECT_NEAR(std::strtod(t[10].c_str(), nullptr), 0.04, 1e-15);
  // The two colour rows are packed as bytes into one double, row by row with 1 scaled to 255. Only
  // the 6 bytes in use are compared.
  const double cell = std::strtod(t[11].c_str(), nullptr);
  uint8_t bytes[8];
  std::memcpy(bytes, &cell, 8);
  const uint8_t expected[6] = {255, 0, 0, 0, 255, 0};
  for (int i = 0; i < 6; i++) EXPECT_EQ(bytes[i], expected[i]) << i;
}

TEST(RootPlots, ErlocusErrors) {
  const e2e::Case errors[] = {
      {"erlocus([1 2], 3, [0.1 0.2; 0.3 0.4], [1 0 0; 0 1 0; 0 0 1; 1 1 1])", "Non-vector array"},
      {"erlocus([1 2 3], 3)", "Incompatible size"},
      {"erlocus([1; 2], 3)", "Not a row vector"},
      {"erlocus([1 2], [1 2])", "Incompatible size"},
      {"erlocus([1 2], 3, [0.1 0.2], [1 0 0])", "Incompatible size"},
      {"erlocus([1 2], 3, [0.1 0.2], [1 0; 0 1])", "Bad size"},
      {"erlocus([1 2], 3, 0.1)", "Too many input arguments"},
      {"erlocus([1 2], [])", "Incompatible size"},
  };
  for (const e2e::Case& c : errors) {
    e2e::Outcome o = listing(c.source);
    EXPECT_EQ(o.exit, 1) << c.source;
    EXPECT_NE(o.err.find(c.out), std::string::npos) << c.source << ": " << o.err;
  }
  // An empty matrix with a one-coefficient polynomial records nothing.
  e2e::Outcome o = listing("erlocus(1, [])");
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(lines(o.out).size(), 0u) << o.out;
}

// A call that does not fit grows the kernel and runs again: one record set.
TEST(RootPlots, GrowthRecordsOnce) {
  for (const char* source : {"plotroots(1:30)", "erlocus(1:21, eye(20), 1:3, rand(3, 3))"}) {
    e2e::Outcome big = listing(source);
    e2e::Outcome small = listing(source, EngineMinimumAreaBytes);
    ASSERT_EQ(big.exit, 0) << big.err;
    ASSERT_EQ(small.exit, 0) << small.err;
    // Only line counts are compared, so a record kept from before the growth would show as an
    // extra line. The exit checks come first because two failed runs with empty listings would
    // also agree.
    EXPECT_EQ(lines(small.out).size(), lines(big.out).size()) << source;
  }
}

}  // namespace e2e_root_plots_test
