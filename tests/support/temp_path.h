// Temporary files of a test process: the test binaries of several builds
// (and ctest's processes) run at once and share the temporary folder, so
// each name carries the process id.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace testsupport {

inline std::string tempPath(const std::string& name) {
  return ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

}  // namespace testsupport
