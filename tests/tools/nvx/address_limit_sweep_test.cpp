// nvx under every address-space limit around where it starts (ulimit -v),
// its output to a file and through a pipe: it runs the line or ends with
// status 1 and one message. It once died before main (the Fortran
// runtime's out-of-memory report recursing) and aborted on an allocation
// the compiler's name index was refused. A sanitized program cannot start
// under such limits: the Release job runs this.
#include "tests/support/address_limit_sweep.h"

#include <gtest/gtest.h>

#include "engine/core/address_sanitizer.h"
#include "tests/support/temp_path.h"

namespace {

TEST(AddressLimitSweep, NvxRunsOrSaysWhyAtEveryLimit) {
  if (AddressSanitized) GTEST_SKIP() << "a sanitized program cannot start under a small limit";
  const std::string folder = testsupport::tempPath("nvx_limits");
  EXPECT_GT(testsupport::sweepAddressLimits("exec '" NVX_PATH "' -e 'x = 1:3; disp(sum(x))'",
                                            NVX_PATH, folder, "6", 120),
            0);
}

}  // namespace
