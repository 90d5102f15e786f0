// The nvxfig tool: draws a script's figure into an image file.
#include <cstdio>

#include "tools/nvxfig/figure_tool.h"

int main(int argc, char** argv) {
  RunnerOptions options;
  options.write = writeToStandardStreams;
  int status = runNvxfigCommand(argc, argv, options);
  std::fflush(stdout);
  return status;
}
