// ovpack under every address-space limit around where it starts (ulimit
// -v), its output to a file and through a pipe: it packs the application
// or ends with status 1 and one message. It once crashed after the TLS
// library's start-up failed, and said a write failed for "Input/output
// error" when the compressor was refused its memory. A sanitized program
// cannot start under such limits: the Release job runs this.
#include "tests/support/address_limit_sweep.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/address_sanitizer.h"
#include "tests/support/temp_path.h"

namespace {

TEST(AddressLimitSweep, OvpackPacksOrSaysWhyAtEveryLimit) {
  if (AddressSanitized) GTEST_SKIP() << "a sanitized program cannot start under a small limit";
  const std::string app = testsupport::tempPath("limits_counter.ov");
  std::ofstream(app) << "title \"Counter\"\nvariables n\ninit n = 1\nkeydown \"k\" n = n + 1\n"
                        "figure \"F\"\ndraw plot(1:n)\n";
  // Each limit packs a file of its own, gone once checked.
  const std::string command =
      "'" OVPACK_PATH "' '" OVRUNTIME_PATH "' '" + app + "' o$k.run; s=$?; rm -f o$k.run; exit $s";
  EXPECT_GT(testsupport::sweepAddressLimits(command, OVPACK_PATH,
                                            testsupport::tempPath("ovpack_limits"), "", 160),
            0);
}

}  // namespace
