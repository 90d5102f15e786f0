// Tests that run a smaller share of their cases under the sanitizers.
#pragma once

namespace testsupport {

// True in the sanitizer build. A test that cuts its cases down there calls
// this from its body: in that build it also records the property
// "release_whole", which tells scripts/test.sh to run the test whole in the
// Release job (the Release job runs only such tests and those the sanitizer
// job skipped).
bool cutDownUnderSanitizers();

}  // namespace testsupport
