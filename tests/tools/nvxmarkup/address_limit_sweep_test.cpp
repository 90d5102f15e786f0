// nvxmarkup under every address-space limit around where it starts (ulimit
// -v), its output to a file and through a pipe: it converts the document or
// ends with status 1 and one message. It once aborted before main, the
// command-line library's objects refused their memory. A sanitized program
// cannot start under such limits: the Release job runs this.
#include "tests/support/address_limit_sweep.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/address_sanitizer.h"
#include "tests/support/temp_path.h"

namespace {

TEST(AddressLimitSweep, NvxmarkupConvertsOrSaysWhyAtEveryLimit) {
  if (AddressSanitized) GTEST_SKIP() << "a sanitized program cannot start under a small limit";
  const std::string document = testsupport::tempPath("limits_doc.txt");
  std::ofstream(document) << "a **b** c\n";
  EXPECT_GT(
      testsupport::sweepAddressLimits("exec '" NVXMARKUP_PATH "' -f 2 '" + document + "'",
                                      NVXMARKUP_PATH, testsupport::tempPath("nvxmarkup_limits"),
                                      "<doc>\n<p>a <b>b</b> c</p>\n</doc>\n", 40),
      0);
}

}  // namespace
