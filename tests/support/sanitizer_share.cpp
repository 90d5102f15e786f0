/*
 * Tells a test whether the build is address-sanitized and, if so, records a property on that test.
 */
#include "tests/support/sanitizer_share.h"

#include <gtest/gtest.h>

#include "engine/core/address_sanitizer.h"

namespace testsupport {

bool cutDownUnderSanitizers() {
  if (!AddressSanitized) return false;
  testing::Test::RecordProperty("release_whole", "1");
  return true;
}

}  // namespace testsupport
