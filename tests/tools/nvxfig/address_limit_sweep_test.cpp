// nvxfig under every address-space limit around where it starts (ulimit
// -v), its output to a file and through a pipe: it writes the whole picture
// (the same bytes as without a limit) or ends with status 1 and one
// message. It once crashed in the font configuration's parser, aborted on
// the platform's refused allocations, and wrote pictures whose title and
// tick labels were missing with status 0. A sanitized program cannot start
// under such limits: the Release job runs this.
#include "tests/support/address_limit_sweep.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/address_sanitizer.h"
#include "tests/support/temp_path.h"

namespace {

TEST(AddressLimitSweep, NvxfigDrawsTheWholePictureOrSaysWhyAtEveryLimit) {
  if (AddressSanitized) GTEST_SKIP() << "a sanitized program cannot start under a small limit";
  const std::string whole = testsupport::tempPath("limits_whole.png");
  const std::string draw = "'" NVXFIG_PATH "' -e \"plot(1:10); title('Hello world')\" --out ";
  ASSERT_EQ(std::system(("QT_QPA_PLATFORM=offscreen " + draw + "'" + whole + "'").c_str()), 0);
  // A picture that differs from the whole one ends the run with status 3.
  const std::string command = "export QT_QPA_PLATFORM=offscreen; " + draw +
                              "f$k.png || exit $?; cmp -s f$k.png '" + whole +
                              "' || exit 3; rm -f f$k.png";
  EXPECT_GT(testsupport::sweepAddressLimits(command, NVXFIG_PATH,
                                            testsupport::tempPath("nvxfig_limits"), "", 200),
            0);
}

}  // namespace
