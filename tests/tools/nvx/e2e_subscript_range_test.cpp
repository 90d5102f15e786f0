// End-to-end: sub2ind and ind2sub inside and outside the array they name,
// through the script runner: fixed cases, then random sizes and subscripts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_subscript_range_test {

using e2e::Case;

class SubscriptsInRange : public ::testing::TestWithParam<Case> {};

TEST_P(SubscriptsInRange, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Conversions, SubscriptsInRange,
    ::testing::Values(Case{"sub2ind([2 3], 2, 3)", "ans =\n         6\n"},
                      Case{"sub2ind([2 3], [1 2], [3 1])", "ans =\n         3         4\n"},
                      Case{"sub2ind(3, 3, 3)", "ans =\n         9\n"},
                      Case{"sub2ind([2 3], 6)", "ans =\n         6\n"},
                      Case{"sub2ind([2 3], 2, 3, 1)", "ans =\n         6\n"},
                      Case{"[i, j] = ind2sub([2 3], 6)", "i =\n         2\nj =\n         3\n"},
                      Case{"[i, j, k] = ind2sub([2 3], 4)",
                           "i =\n         2\nj =\n         1\nk =\n         1\n"},
                      Case{"[i, j] = ind2sub([2 3], [1 5])",
                           "i =\n         1         2\nj =\n         1         2\n"}));

class SubscriptsOutOfRange : public ::testing::TestWithParam<Case> {};

TEST_P(SubscriptsOutOfRange, FailWithTheIndexingMessage) { e2e::expectFailsWith(GetParam()); }

// The messages are those of x(0), x(7) and x(1.5) for a 2 x 3 x.
INSTANTIATE_TEST_SUITE_P(
    Errors, SubscriptsOutOfRange,
    ::testing::Values(Case{"sub2ind([2 3], 3, 1)", "Index out of range"},
                      Case{"sub2ind([2 3], 1, 4)", "Index out of range"},
                      Case{"sub2ind([2 3], 0, 1)", "Index out of range"},
                      Case{"sub2ind([2 3], [1 2], [1 -1])", "Index out of range"},
                      Case{"sub2ind([2 3], 1, 1, 2)", "Index out of range"},
                      Case{"sub2ind([2 3], 7)", "Index out of range"},
                      Case{"sub2ind([2 3], NaN, 1)", "Non-integer index"},
                      Case{"sub2ind([2 3], 1.5, 1)", "Non-integer index"},
                      Case{"sub2ind([2 3], 1, Inf)", "Index out of range"},
                      Case{"[i, j] = ind2sub([2 3], 7)", "Index out of range"},
                      Case{"[i, j] = ind2sub([2 3], 0)", "Index out of range"},
                      Case{"[i, j] = ind2sub([2 3], [2 2.5])", "Non-integer index"},
                      Case{"[i, j] = ind2sub([0 3], 1)", "Index out of range"}));

// "name =\n" and a whole number in the display's field of ten.
std::string shown(const std::string& name, int64_t v) {
  std::string digits = std::to_string(v);
  return name + " =\n" + std::string(10 - digits.size(), ' ') + digits + "\n";
}

std::string list(const std::vector<int64_t>& v) {
  std::string text;
  for (size_t k = 0; k < v.size(); k++) text += (k ? ", " : "") + std::to_string(v[k]);
  return text;
}

// Random sizes of 2 to 4 dimensions: a subscript inside gives the index
// of the engine's element order (dimension 2 fastest, then 1, 3, 4) and
// ind2sub gives it back; one subscript or the index moved outside fails.
TEST(SubscriptProperty, RoundTripInsideErrorOutside) {
  std::mt19937 random(20261215);
  for (int trial = 0; trial < 40; trial++) {
    const int nd = 2 + int(random() % 3);
    std::vector<int64_t> sizes(static_cast<size_t>(nd)), subs(static_cast<size_t>(nd));
    int64_t total = 1;
    for (int k = 0; k < nd; k++) {
      sizes[k] = 1 + int64_t(random() % 6);
      subs[k] = 1 + int64_t(random() % uint32_t(sizes[k]));
      total *= sizes[k];
    }
    int64_t index = 0;
    for (int k = nd - 1; k >= 2; k--) index = index * sizes[k] + subs[k] - 1;
    index = (index * sizes[0] + subs[0] - 1) * sizes[1] + subs[1];

    const std::string sz = "[" + list(sizes) + "]";
    std::string outs, expected = shown("k", index);
    for (int k = 0; k < nd; k++) {
      std::string name = "s";  // appended: g++ 12 warns of "s" + a temporary
      name += std::to_string(k + 1);
      if (k) outs += ", ";
      outs += name;
      expected += shown(name, subs[k]);
    }
    const std::string source =
        "k = sub2ind(" + sz + ", " + list(subs) + ")\n[" + outs + "] = ind2sub(" + sz + ", k)";
    e2e::Outcome o = e2e::runSource(source.c_str());
    ASSERT_EQ(o.exit, 0) << source << "\n" << o.err;
    EXPECT_EQ(o.out, expected) << source;

    // One subscript past its size, or the index past the whole array.
    std::vector<int64_t> beyond = subs;
    const size_t k = random() % size_t(nd);
    beyond[k] = random() % 2 ? sizes[k] + 1 + int64_t(random() % 3) : -int64_t(random() % 2);
    for (const std::string& bad :
         {"sub2ind(" + sz + ", " + list(beyond) + ")",
          "[" + outs + "] = ind2sub(" + sz + ", " + std::to_string(total + 1) + ")"}) {
      o = e2e::runSource(bad.c_str());
      EXPECT_EQ(o.exit, 1) << bad;
      EXPECT_NE(o.err.find("Index out of range"), std::string::npos) << bad << "\n" << o.err;
    }
  }
}

}  // namespace e2e_subscript_range_test
