// End-to-end: reads by ranges, index vectors, logical masks, rows, columns
// and N-d subscripts, from variables and from values, of every class and
// shape (empty to 5000 elements, N-d), with every kind of bad index. The
// seeded table data/index_forms.nvx prints each result's class, size and
// values or the error's message; the expected text was written by the
// runner whose indexing converted and copied one element at a time. The
// same for reductions (data/reduction_forms.nvx), the points of ranges
// (data/range_points.nvx) and range subscripts (data/range_subscripts.nvx).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_index_forms_test {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs data/<name>.nvx and compares what it prints with
// data/<name>_expected.txt, reporting the first line that differs rather
// than two texts of thousands of lines.
void expectSameTextAsBefore(const std::string& name) {
  const std::string dir = std::string(NVX_SOURCE_DIR) + "/tests/tools/nvx/data/";
  const std::string expected = readFile(dir + name + "_expected.txt");
  ASSERT_FALSE(expected.empty());
  const std::string script = dir + name + ".nvx";
  const e2e::Outcome o = e2e::runTool({script.c_str()});
  EXPECT_EQ(o.exit, 0);
  std::istringstream want(expected), got(o.out);
  std::string w, g;
  int line = 0;
  for (;;) {
    const bool moreWant = bool(std::getline(want, w));
    const bool moreGot = bool(std::getline(got, g));
    line++;
    if (!moreWant && !moreGot) break;
    ASSERT_EQ(moreWant, moreGot) << name << " line " << line;
    ASSERT_EQ(w, g) << name << " line " << line;
  }
}

TEST(IndexForms, EveryFormClassAndShapeReadsAsBefore) { expectSameTextAsBefore("index_forms"); }

// sum, prod, mean, any, all, max, min and diff of rows (across the blocks
// of the truth test), columns and N-d arrays, with NaN, Inf and complex
// values: the same bits as when rows were reduced as columns of width 1.
TEST(IndexForms, ReductionsOfRowsAndColumnsGiveTheSameBits) {
  expectSameTextAsBefore("reduction_forms");
}

// The points of double, single and integer ranges, whole-number ones up to
// and past 2^53, fractional ones, a start of -0: the same bits as when
// every range was built by a running sum.
TEST(IndexForms, RangePointsAreTheRunningSumsBits) { expectSameTextAsBefore("range_points"); }

// x(a:s:b), A(a:b, :) and A(:, a:b) written out, read (and x(a:s:b) = v
// written) without building the range where they can be: every step, empty
// and bad bounds, every class and shape, from a variable and a field,
// seeded bounds and right-hand sides in compiled code, as when the range was
// built first.
TEST(IndexForms, RangeSubscriptsReadAsWhenTheRangeWasBuilt) {
  expectSameTextAsBefore("range_subscripts");
}

}  // namespace e2e_index_forms_test
