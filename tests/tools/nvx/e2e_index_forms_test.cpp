// End-to-end: reads by ranges, index vectors, logical masks, rows, columns
// and N-d subscripts, from variables and from values, of every class and
// shape (empty to 5000 elements, N-d), with every kind of bad index. The
// seeded table data/index_forms.nvx prints each result's class, size and
// values or the error's message; the expected text was written by the
// runner whose indexing converted and copied one element at a time.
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

TEST(IndexForms, EveryFormClassAndShapeReadsAsBefore) {
  const std::string dir = std::string(NVX_SOURCE_DIR) + "/tests/tools/nvx/data/";
  const std::string expected = readFile(dir + "index_forms_expected.txt");
  ASSERT_FALSE(expected.empty());
  const std::string script = dir + "index_forms.nvx";
  const e2e::Outcome o = e2e::runTool({script.c_str()});
  EXPECT_EQ(o.exit, 0);
  // The first line that differs, rather than two texts of 40,000 lines.
  std::istringstream want(expected), got(o.out);
  std::string w, g;
  int line = 0;
  for (;;) {
    const bool moreWant = bool(std::getline(want, w));
    const bool moreGot = bool(std::getline(got, g));
    line++;
    if (!moreWant && !moreGot) break;
    ASSERT_EQ(moreWant, moreGot) << "line " << line;
    ASSERT_EQ(w, g) << "line " << line;
  }
}

}  // namespace e2e_index_forms_test
