// The nvxfig tool: draws a script's figure into an image file.
#include "host/files/program_start.h"
#include "host/files/standard_output.h"
#include "tools/nvxfig/figure_tool.h"

NVX_GUARD_PROGRAM_START("nvxfig");

int main(int argc, char** argv) {
  RunnerOptions options;
  options.write = writeToStandardStreams;
  int status = runNvxfigCommand(argc, argv, options);
  return finishStandardOutput("nvxfig", status);
}
