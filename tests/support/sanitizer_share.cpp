#include "tests/support/sanitizer_share.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define NVX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NVX_TEST_SANITIZED 1
#endif
#endif

namespace testsupport {

bool cutDownUnderSanitizers() {
#if defined(NVX_TEST_SANITIZED)
  testing::Test::RecordProperty("release_whole", "1");
  return true;
#else
  return false;
#endif
}

}  // namespace testsupport
