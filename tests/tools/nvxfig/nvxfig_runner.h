// nvxfig run inside the test's process: its exit status and what it wrote to
// descriptors 1 and 2.
#pragma once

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

// Runs nvxfig with the arguments (the program name is added).
inline ToolRun nvxfig(std::vector<const char*> args) {
  ToolRun run;
  RunnerOptions options;
  options.write = capture;
  options.writeData = &run;
  args.insert(args.begin(), "nvxfig");
  run.status = runNvxfigCommand(int(args.size()), args.data(), options);
  return run;
}

}  // namespace nvxfig_runner
