// The nvxfig tool: draws a script's figure into an image file.
#include <cstdio>

#include "tools/nvxfig/figure_tool.h"

namespace {

void writeToStandardStreams(int fd, const char* text, int length, void*) {
  if (fd == 2) {
    std::fflush(stdout);
    std::fwrite(text, 1, size_t(length), stderr);
  } else {
    std::fwrite(text, 1, size_t(length), stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RunnerOptions options;
  options.write = writeToStandardStreams;
  int status = runNvxfigCommand(argc, argv, options);
  std::fflush(stdout);
  return status;
}
