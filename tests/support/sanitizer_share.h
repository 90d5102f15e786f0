// Tests that run a smaller share of their cases under the sanitizers.
#pragma once

namespace testsupport {

// True in the sanitizer build. A test that cuts its cases down there calls
// this from its body: in that build it also records the property
// "release_whole", which tells scripts/test.sh to run the test whole in the
// Release job (the Release job runs only such tests and those the sanitizer
// job skipped). That job compiles only the test files that call this or
// test AddressSanitized (with the folder's files that hold no test): a
// test skipped under the sanitizers another way runs in no job, and the
// summary fails the run.
bool cutDownUnderSanitizers();

}  // namespace testsupport
