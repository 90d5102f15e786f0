// nvxfig run inside the test's process: its exit status and what it wrote to
// descriptors 1 and 2; and a test fixture with a folder for its pictures.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/nvxfig/figure_tool.h"

namespace nvxfig_runner {

struct ToolRun {
  int status = -1;
  std::string out, err;
};

inline void capture(int fd, const char* text, int length, void* data) {
  ToolRun* run = static_cast<ToolRun*>(data);
  (fd == 2 ? run->err : run->out).append(text, size_t(length));
}

// Runs nvxfig with the arguments (the program name is added), its block
// growing to maxBlockBytes at most.
inline ToolRun nvxfig(std::vector<const char*> args,
                      int64_t maxBlockBytes = RunnerOptions().maxBlockBytes) {
  ToolRun run;
  RunnerOptions options;
  options.write = capture;
  options.writeData = &run;
  options.maxBlockBytes = maxBlockBytes;
  args.insert(args.begin(), "nvxfig");
  run.status = runNvxfigCommand(int(args.size()), args.data(), options);
  return run;
}

// A test with a folder of its own (named after the test) for the files it
// writes, removed afterwards.
class PictureFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    dir = std::filesystem::temp_directory_path() /
          ("nvxfig_" + std::to_string(unit->random_seed()) + "_" +
           unit->current_test_info()->test_suite_name() + "_" + unit->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string file(const char* name) const { return (dir / name).string(); }
  std::filesystem::path dir;
};

}  // namespace nvxfig_runner
